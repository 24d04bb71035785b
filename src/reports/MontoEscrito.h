#pragma once

#include <QString>

namespace orv::data {
class Dataset;
}

namespace orv::reports {

/// Money amounts in words, in upper-case Spanish, as cheques and certificates print them:
/// "CIENTO  VEINTITRES PESOS CON CUARENTA Y CINCO CENTAVOS  MCTE *****". The currency words come
/// from the company row (GN_EMPRE), else from the settings file's [MONTO0] section, else they
/// keep what the last successful load gave.
///
///     MontoEscrito monto;
///     monto.cargarTextos(empresa, &cdsTemporal);
///     QString texto = monto.convertir(123.45);
class MontoEscrito final
{
public:
    struct Textos
    {
        QString unidad, unidades, centavos, terminal, formatoCentavo;
    };

    /// Loads the currency texts for `codEmpresa` through `dataset` (a client dataset gets the
    /// statement as its command text; another dataset through its "SQL" property); when that
    /// fails, from the settings file "c:\Orvane\Version\textos.ini"; when both fail the texts
    /// stay as they were.
    void cargarTextos(int codEmpresa, data::Dataset* dataset);
    const Textos& textos() const { return m_textos; }
    void setTextos(const Textos& t) { m_textos = t; }

    /// The amount in words, after loading the texts for `codEmpresa` (company 0 and no dataset:
    /// the settings file). Raises orv::EConvertError for amounts whose integer part has more
    /// than fifteen digits.
    QString convertir(double monto, int codEmpresa = 0, data::Dataset* dataset = nullptr);

    /// The integer spelled in words with a trailing blank ("CIENTO  UN "); 0 gives "".
    static QString deletrear(qint64 numero);

    /// The section of the settings file that holds the currency texts.
    static QString seccionMonto(int perfil);

private:
    bool cargarDeEmpresa(int codEmpresa, data::Dataset* dataset);
    bool cargarDeArchivo();

    Textos m_textos;
    int m_perfil = 0; // currency profile: section "MONTO" for 1, "MONTO<n>" otherwise
};

/// ValorEscrito(x) of the report scripts: the amount in words with the settings file's texts.
QString ValorEscrito(double monto);

} // namespace orv::reports
