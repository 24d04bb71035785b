#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orv::query {

/// The saved queries of one form: profile files "<name>.qqb" in the folder
/// "c:\Orvane\Consultas\<owner class>", with an SQL section (column = expression) and an ORDER
/// section (position = "COLUMN - ASC" / "COLUMN - DESC").
///
///     ConsultasGuardadas c(QStringLiteral("TFrmBeNives"));
///     const QString nombre = c.nombreNuevo(int(c.nombres().size()));
///     c.GuardarExpresion(nombre, {{"COD_NIVE", "3"}});
class ConsultasGuardadas
{
public:
    explicit ConsultasGuardadas(const QString& clasePropietario);

    /// The mapped folder (may not exist yet).
    const QString& carpeta() const { return m_carpeta; }
    /// Names of the saved queries (file names without ".qqb"), in name order.
    QStringList nombres() const;
    QString archivo(const QString& nombre) const;

    /// "SQL" + a number of at least three digits, the first from `cantidad` + 1 on that no
    /// saved query uses.
    QString nombreNuevo(int cantidad) const;

    struct Fila
    {
        QString columna;
        QString expresion;
    };
    /// Writes the SQL section: one key per row with a non-empty expression, the expression
    /// trimmed and every run of line breaks turned into one blank. Creates the folder.
    void GuardarExpresion(const QString& nombre, const QList<Fila>& filas) const;
    /// Writes the ORDER section: "0", "1", ... for the items in order.
    void GuardarOrdenamiento(const QString& nombre, const QStringList& items) const;
    /// The SQL section's lines, in file order.
    QList<Fila> leerExpresiones(const QString& nombre) const;
    /// The ORDER section's values, in file order.
    QStringList leerOrdenamiento(const QString& nombre) const;
    /// Deletes the file; false when it could not be deleted.
    bool BorraConsulta(const QString& nombre) const;
    /// Renames a saved query. Raises orv::Exception for a name that is not allowed or that
    /// another saved query has, and EInOutError when the file system refuses.
    void renombrar(const QString& anterior, const QString& nuevo) const;

    /// Raises orv::Exception "Nombre de consulta no válido" for an empty name or one holding
    /// "..", "/", "\" or NUL (a name must not leave the folder).
    static void validarNombre(const QString& nombre);

private:
    QString m_carpeta;
};

/// Each run of carriage returns and line feeds replaced by one blank.
QString unirLineas(const QString& texto);

} // namespace orv::query
