#pragma once

#include "data/PDCOMConnection.h"
#include "reports/engine/Report.h"
#include "reports/engine/ReportDataSource.h"
#include "transport/DataPacket.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace orv::data {
class PClientDataSet;

} // namespace orv::data

namespace orv::reports::dynamic {

/// Tells the report queries (TTlFrxDataSet) which application server to use when their design
/// names none. The newest instance is the current one; when it goes, the one that was current
/// before it is current again.
///
///     TTlFrxDBComponents componentes(form);
///     componentes.setDefaultDatabase(DCOMCnction);
class TTlFrxDBComponents final : public QObject
{
    Q_OBJECT
public:
    explicit TTlFrxDBComponents(QObject* owner = nullptr);
    ~TTlFrxDBComponents() override;

    data::PDCOMConnection* DefaultDatabase() const { return m_default; }
    void setDefaultDatabase(data::PDCOMConnection* connection) { m_default = connection; }

    /// The current instance, or null.
    static TTlFrxDBComponents* current();
    static QString description() { return QStringLiteral("Tessaline FrxDBComponents"); }

private:
    QPointer<data::PDCOMConnection> m_default;
    QPointer<TTlFrxDBComponents> FOldComponents;
};

/// A parameter of a report query as the design declares it.
struct ParametroReporte
{
    QString nombre;
    transport::FieldType tipo = transport::FieldType::String;
    QString expresion; // evaluated with the report before each run, when not empty
    QVariant valor;
};

/// A query of a report design that runs its SQL on the application server (provider
/// "DtsPTemporal") through the suite's client dataset, as a data source of the report. Its
/// parameters take their values from the design: an expression evaluated with the report, or a
/// fixed value.
///
///     auto q = std::make_shared<TTlFrxDataSet>();
///     q->setSQL("SELECT * FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR");
///     q->Params() = {{"PSM_COD_EMPR", FieldType::SmallInt, "<gSmCodEmpr>", {}}};
///     report.registerSource("QryNiveles", q);
class TTlFrxDataSet final : public engine::ReportDataSource
{
public:
    TTlFrxDataSet();
    ~TTlFrxDataSet() override;

    static QString description() { return QStringLiteral("Tessaline FrxDataset"); }

    /// The server to run on; null takes the current TTlFrxDBComponents' default (none when
    /// there is no current instance).
    void setDataBase(data::PDCOMConnection* server);
    data::PDCOMConnection* DataBase() const;
    bool connected() const;

    QString SQL() const { return m_sql; }
    /// Sets the statement (the internal dataset's command text) and its parameters: one per
    /// distinct :NAME of the text, in order.
    void setSQL(const QString& sql);
    QList<ParametroReporte>& Params() { return m_params; }
    const QList<ParametroReporte>& Params() const { return m_params; }
    data::PClientDataSet& query() { return *FQuery; }

    /// Gives the internal dataset's parameters the values of the report parameters of the same
    /// name. `evaluar` evaluates an expression with the report; while `disenando` expressions are
    /// not evaluated. Dates, times and date-times keep their value; every other type is
    /// assigned through its text.
    void UpdateParams(const std::function<QVariant(const QString&)>& evaluar, bool disenando);
    /// The evaluator UpdateParams uses when the report runs (set by registrarConsultas).
    void setEvaluador(std::function<QVariant(const QString&)> evaluar)
    {
        m_evaluar = std::move(evaluar);
    }

    // The report walks the query: before the run its server is set again (a missing one falls
    // back to the default), its parameters are updated and it is opened.
    void first() override;
    void next() override;
    bool eof() const override;
    QVariant value(const QString& field) const override;
    bool active() const override;
    void beginReport() override;
    void endReport() override;

private:
    std::unique_ptr<data::PClientDataSet> FQuery;
    std::unique_ptr<engine::DatasetSource> m_fuente;
    QString m_sql;
    QList<ParametroReporte> m_params;
    std::function<QVariant(const QString&)> m_evaluar;
};

/// The names of the parameters of a statement: each :NAME once, in order (text in quotes and
/// "::" casts are not parameters).
QStringList parametrosDeSql(const QString& sql);

/// Registers, for every query object (class "TTlFrxDataSet") of the report's design, a
/// TTlFrxDataSet under its UserName (or Name), with its SQL ("SQL.Text") and its parameters
/// (child objects "TfrxParamItem" with Name, DataType, Expression and Value). Expressions are
/// evaluated with `valores` (the report's value-request handler), the report's data sources and
/// ValorEscrito.
void registrarConsultas(engine::Report& report, engine::Report::GetValue valores);

} // namespace orv::reports::dynamic
