/*
 * Runs the queries stored in a report design on the application server and offers their rows to
 * the report engine as data sources. registrarConsultas walks the design, builds a TTlFrxDataSet
 * for each query object and hands it to the report. When the run starts, beginReport settles the
 * server, evaluates the parameters and opens the client dataset; the walking methods then forward
 * to the DatasetSource wrapped around it. A query without a server takes the default of the
 * current TTlFrxDBComponents, kept in one slot shared by the process.
 */
#include "reports/dynamic/TTlFrxDBComponents.h"

#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "data/Params.h"
#include "reports/MontoEscrito.h"
#include "reports/engine/Expression.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>

namespace orv::reports::dynamic {

using transport::FieldType;

namespace {

// Returned by reference because the constructor and destructor write to the slot. Being a
// QPointer, it reads null once the instance it points to is gone.
QPointer<TTlFrxDBComponents>& actual()
{
    static QPointer<TTlFrxDBComponents> p;
    return p;
}

bool esFecha(FieldType t)
{
    return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime;
}

// The keys are lower case because the lookup trims and lowers its input: " ftSmallInt " finds
// SmallInt. An empty or unknown type gives String.
FieldType tipoDeDiseno(const QString& t)
{
    static const QHash<QString, FieldType> tipos = {
        {QStringLiteral("ftstring"), FieldType::String},
        {QStringLiteral("ftwidestring"), FieldType::WideString},
        {QStringLiteral("ftsmallint"), FieldType::SmallInt},
        {QStringLiteral("ftinteger"), FieldType::Integer},
        {QStringLiteral("ftlargeint"), FieldType::LargeInt},
        {QStringLiteral("ftfloat"), FieldType::Float},
        {QStringLiteral("ftcurrency"), FieldType::Currency},
        {QStringLiteral("ftbcd"), FieldType::BCD},
        {QStringLiteral("ftdate"), FieldType::Date},
        {QStringLiteral("fttime"), FieldType::Time},
        {QStringLiteral("ftdatetime"), FieldType::DateTime},
        {QStringLiteral("ftboolean"), FieldType::Boolean},
    };
    return tipos.value(t.trimmed().toLower(), FieldType::String);
}

// Names, fields and functions of the report for the parameters' expressions.
class Alcance final : public engine::ExpressionScope
{
public:
    // Both arguments are held by reference, so a scope must not outlive the report or the handler.
    // registrarConsultas builds it as a temporary for a single evaluation.
    Alcance(const engine::Report& r, const engine::Report::GetValue& v) : m_report(r), m_valores(v)
    {}
    QVariant field(const QString& dataset, const QString& field) const override
    {
        engine::ReportDataSource* s = m_report.source(dataset);
        if (!s)
            throw engine::EExpressionError(
                QString::fromUtf8("El conjunto de datos \"%1\" no está registrado en el reporte.")
                    .arg(dataset));
        return s->value(field);
    }
    QVariant name(const QString& name) const override
    {
        // An invalid QVariant means the handler does not know the name; a typed null is still
        // valid and is returned as the value. Without a handler, names all end in the error.
        const QVariant v = m_valores ? m_valores(name) : QVariant();
        if (!v.isValid())
            throw engine::EExpressionError(QStringLiteral("Nombre desconocido \"%1\".").arg(name));
        return v;
    }
    QVariant call(const QString& function, const QVariantList& args) const override
    {
        // The argument count is part of the match, so ValorEscrito with two arguments is reported
        // as an unknown function.
        if (function.compare(QLatin1String("ValorEscrito"), Qt::CaseInsensitive) == 0 &&
            args.size() == 1)
            return ValorEscrito(args[0].toDouble());
        throw engine::EExpressionError(
            QString::fromUtf8("Función desconocida \"%1\".").arg(function));
    }

private:
    const engine::Report& m_report;
    const engine::Report::GetValue& m_valores;
};

} // namespace

TTlFrxDBComponents::TTlFrxDBComponents(QObject* owner) : QObject(owner)
{
    FOldComponents = actual();
    actual() = this;
}

TTlFrxDBComponents::~TTlFrxDBComponents()
{
    // An instance that is no longer the newest leaves the slot alone; otherwise its end would
    // displace the one in use.
    if (actual() == this)
        actual() = FOldComponents;
}

TTlFrxDBComponents* TTlFrxDBComponents::current()
{
    return actual().data();
}

// FQuery must exist before m_fuente, which keeps working on its raw pointer. The member order in
// the class also destroys m_fuente first.
TTlFrxDataSet::TTlFrxDataSet() : FQuery(std::make_unique<data::PClientDataSet>())
{
    FQuery->setProviderName(QStringLiteral("DtsPTemporal"));
    m_fuente = std::make_unique<engine::DatasetSource>(FQuery.get());
    setDataBase(nullptr);
    setSQL(QString());
}

// Defined here because the header only forward-declares PClientDataSet, and unique_ptr needs the
// complete type to delete it.
TTlFrxDataSet::~TTlFrxDataSet() = default;

void TTlFrxDataSet::setDataBase(data::PDCOMConnection* server)
{
    if (!server)
        if (TTlFrxDBComponents* c = TTlFrxDBComponents::current())
            server = c->DefaultDatabase();
    if (FQuery->remoteServer() != server)
        FQuery->setRemoteServer(server);
}

data::PDCOMConnection* TTlFrxDataSet::DataBase() const
{
    return FQuery->remoteServer();
}

bool TTlFrxDataSet::connected() const
{
    return FQuery->remoteServer() != nullptr;
}

// One pass over the text. In "SELECT ':X', A::text FROM T WHERE B = :P_1 OR C = :p_1" the quoted
// :X and the cast are skipped, and the result is just P_1: repeats are compared in upper case and
// the first spelling stays.
QStringList parametrosDeSql(const QString& sql)
{
    QStringList out;
    QSet<QString> vistos;
    QChar comilla;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!comilla.isNull()) {
            if (c == comilla)
                comilla = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            comilla = c;
            continue;
        }
        if (c != QLatin1Char(':'))
            continue;
        if (i + 1 < sql.size() && sql[i + 1] == QLatin1Char(':')) {
            ++i; // a cast, "::text"
            continue;
        }
        qsizetype j = i + 1;
        while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
            ++j;
        const QString nombre = sql.mid(i + 1, j - i - 1);
        if (!nombre.isEmpty() && !vistos.contains(nombre.toUpper())) {
            vistos.insert(nombre.toUpper());
            out << nombre;
        }
        // Steps back one so that the loop's ++i lands on the character that ended the name. In
        // ":A:B" that is the second colon, which would otherwise be missed.
        i = j - 1;
    }
    return out;
}

void TTlFrxDataSet::setSQL(const QString& sql)
{
    m_sql = sql;
    FQuery->close();
    FQuery->setCommandText(sql);
    // The dataset's parameters follow the text; the report parameters are brought in line.
    FQuery->params().clear();
    // Type, expression and value survive a change of text when the name is still there. Going from
    // ":A, :B" to ":b, :C" drops A, keeps the settings of B and adds C as an empty String, in the
    // order of the new text.
    QList<ParametroReporte> antes = m_params;
    m_params.clear();
    for (const QString& n : parametrosDeSql(sql)) {
        FQuery->params().add(n);
        ParametroReporte p{n, FieldType::String, {}, {}};
        for (const ParametroReporte& a : antes)
            if (a.nombre.compare(n, Qt::CaseInsensitive) == 0)
                p = a;
        m_params.push_back(p);
    }
}

void TTlFrxDataSet::UpdateParams(const std::function<QVariant(const QString&)>& evaluar,
                                 bool disenando)
{
    for (int i = 0; i < FQuery->params().count(); ++i) {
        data::Param& p = FQuery->params().at(i);
        ParametroReporte* r = nullptr;
        for (ParametroReporte& c : m_params)
            if (c.nombre.compare(p.name(), Qt::CaseInsensitive) == 0)
                r = &c;
        if (!r)
            continue;
        // Cleared before the checks below, so a parameter that ends up without a value does not go
        // out with the one from the previous run.
        p.clear();
        p.setDataType(r->tipo);
        // The result replaces the stored value, even a fixed one from the design. While designing,
        // or without an evaluator, the stored value is used as it is.
        if (!r->expresion.trimmed().isEmpty() && !disenando && evaluar)
            r->valor = evaluar(r->expresion);
        if (r->valor.isNull() || !r->valor.isValid() ||
            (r->valor.typeId() == QMetaType::QString && r->valor.toString().isEmpty()))
            continue;
        if (esFecha(r->tipo))
            p.setValue(r->valor);
        else
            p.setValue(r->valor.toString());
    }
}

void TTlFrxDataSet::beginReport()
{
    // Passing the present server back looks up the default again when it is null, which covers a
    // default set after this object was built.
    setDataBase(DataBase());
    // Must come before open(), which sends the query with these values.
    UpdateParams(m_evaluar, false);
    if (connected() && !m_sql.trimmed().isEmpty()) {
        FQuery->close();
        FQuery->open();
    }
    m_fuente->beginReport();
}

void TTlFrxDataSet::endReport()
{
    m_fuente->endReport();
}

void TTlFrxDataSet::first()
{
    m_fuente->first();
}

void TTlFrxDataSet::next()
{
    m_fuente->next();
}

bool TTlFrxDataSet::eof() const
{
    return m_fuente->eof();
}

QVariant TTlFrxDataSet::value(const QString& field) const
{
    return m_fuente->value(field);
}

bool TTlFrxDataSet::active() const
{
    return m_fuente->active();
}

void registrarConsultas(engine::Report& report, engine::Report::GetValue valores)
{
    std::function<void(const engine::ReportObject&)> recorrer = [&](const engine::ReportObject& o) {
        if (o.className() == QLatin1String("TTlFrxDataSet")) {
            auto q = std::make_shared<TTlFrxDataSet>();
            // Has to precede the parameter loop: setSQL creates the entries that the design's
            // items are matched against. An item whose name is not in the SQL finds no entry and
            // is ignored.
            q->setSQL(o.text(QStringLiteral("SQL.Text")));
            for (const auto& c : o.children()) {
                if (c->className() != QLatin1String("TfrxParamItem"))
                    continue;
                for (ParametroReporte& p : q->Params())
                    if (p.nombre.compare(c->name(), Qt::CaseInsensitive) == 0) {
                        p.tipo = tipoDeDiseno(c->text(QStringLiteral("DataType")));
                        p.expresion = c->text(QStringLiteral("Expression"));
                        if (c->has(QStringLiteral("Value")))
                            p.valor = c->text(QStringLiteral("Value"));
                    }
            }
            // The handler is copied because the argument ends with this function, while the report
            // is captured by reference and must outlive the query. Parsing happens on each
            // evaluation, so a malformed expression shows up when the report runs, not here.
            q->setEvaluador([&report, valores](const QString& texto) {
                const engine::Expression e = engine::Expression::parse(texto);
                return e.evaluate(Alcance(report, valores));
            });
            const QString nombre = o.text(QStringLiteral("UserName"), o.name());
            report.registerSource(nombre, std::move(q));
        }
        // Descends into query objects too, so queries are found at any depth.
        for (const auto& c : o.children())
            recorrer(*c);
    };
    recorrer(report.design());
}

} // namespace orv::reports::dynamic
