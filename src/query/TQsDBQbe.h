#pragma once

#include "query/TArCampos.h"

#include <QStringList>
#include <QToolButton>

#include <functional>
#include <optional>

namespace orv::data {
class Dataset;
}

namespace orv::query {

/// What the query-by-example button hands to the query dialog, and what the dialog writes
/// back when the user accepts (the references).
struct TQbeDialogo
{
    bool boBiEmple = false;     // BI_EMPLE already in the base FROM list
    bool boNmContr = false;     // NM_CONTR already in the base FROM list
    bool permiteFiltro = false; // the "Consultas" tab with the extra filters
    QString stTabla;            // first table or its alias
    bool& filtroAdicionalContr;
    bool& filtroAdicionalEmple;
    TQbeFiltrosAdicionales& filtros;
    QString& stValorIndicador; // status letters, at most 255 characters
    TArCamposList& campos;     // lStValoCampo updated by the dialog
    int cantCampos = 0;
    bool abrirConWhere = false; // the first condition must open a WHERE clause
    QString& consulta;          // receives the criteria text
    bool restingir = false;
    bool pregTodo = false;
    QString formatoFecha;
};

/// The query dialog's entry: shows the dialog owned by `owner`, answers true when the user
/// accepted. The default entry is the query dialog (TQQBE); a caller that drives the button
/// without a dialog (a script, a test of the statement building) may put its own in place.
using TFboGnLlamarQBE = std::function<bool(QWidget* owner, TQbeDialogo& dialogo)>;
TFboGnLlamarQBE FboGn_LlamarQBE();
void setFboGn_LlamarQBE(TFboGnLlamarQBE entry); // an empty function restores the default

/// The query-by-example button: a flat 28 × 28 tool button bound to one client dataset. A click
/// analyses the dataset's base statement (captured once), lists the searchable fields, asks the
/// query dialog for criteria and reopens the dataset with base statement + company clause +
/// criteria. The master form also reopens the dataset empty through Qquery(" AND 1=0").
///
///     auto* qbe = new TQsDBQbe(form);
///     qbe->setDataset(cds); qbe->setTag(1);
///     qbe->FCodEmpr = "1";
///     qbe->Inicializar(false);
///     qbe->Qquery(" and (COD_NIVE=3)");
class TQsDBQbe : public QToolButton
{
    Q_OBJECT
public:
    using TSetupParametros = std::function<void()>;

    explicit TQsDBQbe(QWidget* parent = nullptr);
    ~TQsDBQbe() override;

    // Configuration.
    data::Dataset* Dataset() const { return m_dataset; }
    void SetDataset(data::Dataset* dataset);
    void setDataset(data::Dataset* dataset) { SetDataset(dataset); }
    QStringList ExcluirCampos() const { return FCamposExcluir; }
    void SetExcluirCampos(const QStringList& campos) { FCamposExcluir = campos; }
    bool PermiteFiltro = false;
    QString FormatoFecha;
    bool Refrescar = false;
    bool Restingir = false;
    bool PregTodo = false;
    bool SQLUpperCase = false;
    TSetupParametros OnSetupParametros;
    /// The owner's click handler; runs first on every click.
    std::function<void()> OnClick;
    /// 0: the base statement has no WHERE clause; any other value: it has one.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // State kept between runs.
    QString FCodEmpr;
    QStringList FSQLOrig;
    TArCamposList gArCampos;
    qint16 gSiCantCampos = 0;
    QString GStTabEmpr;
    QStringList FCampos;
    QStringList FCamposExcluir;
    bool FExJoin = false;
    bool FExAlias = false;
    bool FBoNmContr = false;
    bool FBoBiEmple = false;
    bool FInicializo = false;
    bool FAuditor = false;
    QString FStValorIndicador;
    bool FBoFiltroAdicionalContr = false;
    bool FBoFiltroAdicionalEmple = false;
    TQbeFiltrosAdicionales FFiltros;
    QString FStTabla;
    QString FMensajeError;

    /// Called by the master form at its first data load.
    void Inicializar(bool Auditor);
    /// Reads the dataset's current command text (the base statement) into GStTabEmpr,
    /// FExJoin, FExAlias, FBoBiEmple, FBoNmContr and FCampos.
    void AnalizarSQLBase();
    /// Rebuilds gArCampos from the dataset's fields, keeping the criteria typed before.
    void ArmarCampos();
    /// Reopens the dataset with the base statement, the company clause and pStConsulta.
    /// A database error while opening raises orv::Exception with FMensajeError.
    void Qquery(const QString& pStConsulta);
    /// Reopens the dataset with the join of the base statement with the contract and biodata
    /// tables that the extra filters and status letters need, followed by pStConsulta.
    void QqueryJoin(const QString& pStConsulta);
    /// Runs one query-by-example cycle.
    void Click();

    /// The dataset's command text, or empty when it is no client dataset.
    QString commandText() const;

private:
    void setCommandText(const QString& text);
    void capturarBase();
    /// Opens the dataset with the statement built from `criterios`.
    void abrir(const QString& criterios);
    QWidget* propietario() const;

    void enviarPendientes();

    data::Dataset* m_dataset = nullptr;
    std::optional<QString> m_indice; // the dataset's own index, taken at the first query
    int m_tag = 0;
};

} // namespace orv::query
