/*
 * Decides whether a change must carry a reason, and finds rows by the reasons already logged.
 * requireReason() is the gate for changes: a reason that is not blank passes without a query,
 * otherwise the companies involved are looked up in orv_company_rule and the first that requires
 * one is named in the exception. The remote functions offer the same check and the search to
 * clients, held to the companies of the calling session.
 */
#include "appserver/ChangeReasons.h"

#include "appserver/RemoteFunctions.h"
#include "appserver/Schema.h"
#include "platform/Exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace orv::appserver {

using transport::FieldType;

QString normalizedReason(const QString& reason)
{
    // A reason of blanks alone becomes empty here, which is how requireReason() recognises a
    // missing one.
    return reason.trimmed().left(kReasonLength);
}

QList<int> companiesRequiringReason(SqlConnection& c, const QList<QVariant>& companies)
{
    QList<int> asked;
    for (const QVariant& v : companies) {
        bool ok = false;
        const int n = v.toInt(&ok);
        // Null and non-numeric companies are passed over and repeats dropped, so callers may hand
        // in the companies of their rows as they come.
        if (ok && !v.isNull() && !asked.contains(n))
            asked << n;
    }
    // An empty IN () is not valid SQL on PostgreSQL, and with no company there is nothing to ask.
    if (asked.isEmpty())
        return {};
    QStringList numbers;
    for (int n : asked)
        numbers << QString::number(n);
    // The numbers can go into the text because they were converted to int above. A company without
    // a row in the table requires no reason.
    const transport::DataPacket p =
        c.queryAll(QStringLiteral("SELECT cod_empr FROM orv_company_rule WHERE reason_required = "
                                  "'S' AND cod_empr IN (%1) ORDER BY cod_empr")
                       .arg(numbers.join(u',')),
                   {});
    QList<int> out;
    for (qsizetype i = 0; i < p.rowCount(); ++i)
        out << p.value(i, 0).toInt();
    return out;
}

bool reasonRequired(SqlConnection& c, int company)
{
    return !companiesRequiringReason(c, {company}).isEmpty();
}

QString reasonRefusal(int company)
{
    return QStringLiteral("La empresa %1 exige un motivo para borrar registros, actualizarlos o "
                          "borrarlos en grupo y revertir cambios: indique el motivo del cambio.")
        .arg(company);
}

void requireReason(SqlConnection& c, const QList<QVariant>& companies, const QString& reason)
{
    if (!normalizedReason(reason).isEmpty())
        return;
    const QList<int> requiring = companiesRequiringReason(c, companies);
    // The list is ascending, so the refusal names the lowest company number that requires a
    // reason.
    if (!requiring.isEmpty())
        throw EInvalidOperation(reasonRefusal(requiring.front()));
}

void setReasonRequired(SqlConnection& c, int company, bool required)
{
    const transport::ParamList key{{QStringLiteral("E"), FieldType::SmallInt, company}};
    // Deleting first makes the INSERT work whether or not the company had a rule, without an
    // upsert. No transaction is opened here, so the pair is atomic only inside the caller's.
    c.exec(QStringLiteral("DELETE FROM orv_company_rule WHERE cod_empr = :E"), key);
    c.exec(QStringLiteral("INSERT INTO orv_company_rule (cod_empr, reason_required) VALUES (:E, "
                          ":R)"),
           {key.front(),
            {QStringLiteral("R"), FieldType::String,
             required ? QStringLiteral("S") : QStringLiteral("N")}});
}

QString reasonContainsPattern(const QString& text)
{
    QString escaped;
    // The text 50%_a becomes %50\%\_a%, which finds those characters literally. A blank text would
    // give %%, matching any reason that is not NULL, so buscarMotivo() turns blanks away first.
    for (const QChar ch : text.trimmed()) {
        if (ch == u'%' || ch == u'_' || ch == u'\\')
            escaped += u'\\';
        escaped += ch;
    }
    return u'%' + escaped + u'%';
}

namespace {

QVariantList motivoObligatorio(RemoteCallContext& context, const QVariantList& inputs)
{
    int company = context.company;
    if (!inputs.isEmpty() && !inputs[0].isNull()) {
        bool ok = false;
        company = inputs[0].toInt(&ok);
        // A company given explicitly must be one of the session's; text that is not a number is
        // refused with the same message.
        if (!ok || !context.companies.contains(company))
            throw EInvalidOperation(
                QStringLiteral("El usuario %1 no tiene permiso para la empresa %2")
                    .arg(context.user, inputs[0].toString()));
    }
    // Company 0 stands for no company here and answers false without a query.
    return {company != 0 && reasonRequired(context.connection, company)};
}

QVariantList buscarMotivo(RemoteCallContext& context, const QVariantList& inputs)
{
    const TableDef* table = findTable(inputs.value(0).toString());
    // An internal table gets the same error as one that does not exist.
    if (!table || table->internal)
        throw EDatabaseError(
            QStringLiteral("BuscarMotivo: tabla desconocida %1").arg(inputs.value(0).toString()));
    const QString text = inputs.value(1).toString().trimmed();
    if (text.isEmpty())
        throw EConvertError(QStringLiteral("Indique el texto del motivo que busca"));
    if (context.companies.isEmpty())
        return {};
    QStringList companies;
    for (int n : context.companies)
        companies << QString::number(n);
    // The server's own statement over its change log: only the keys are answered, and only
    // of the session's companies.
    const transport::DataPacket p = context.connection.queryAll(
        QStringLiteral("SELECT DISTINCT ch.row_key FROM orv_change ch JOIN orv_change_op op ON "
                       "op.op_id = ch.op_id WHERE UPPER(op.reason) LIKE UPPER(:M) ESCAPE '\\' AND "
                       "UPPER(ch.tabl) = :T AND ch.cod_empr IN (%1) ORDER BY ch.row_key")
            .arg(companies.join(u',')),
        {{QStringLiteral("M"), FieldType::String, reasonContainsPattern(text)},
         {QStringLiteral("T"), FieldType::String, table->name.toUpper()}});
    QVariantList keys;
    for (qsizetype i = 0; i < p.rowCount(); ++i) {
        // Undoes rowKeyText(): ["1",null] becomes the text "1" and a null value. A key that does
        // not parse as an array yields no values and is left out.
        const QJsonArray key = QJsonDocument::fromJson(p.value(i, 0).toString().toUtf8()).array();
        QVariantList values;
        for (const QJsonValue& v : key)
            values << (v.isNull() ? QVariant() : QVariant(v.toVariant().toString()));
        if (!values.isEmpty())
            keys << QVariant(values);
    }
    return keys;
}

} // namespace

void addReasonFunctions(RemoteFunctionRegistry& registry)
{
    registry.add(QStringLiteral("MotivoObligatorio"), &motivoObligatorio);
    registry.add(QStringLiteral("BuscarMotivo"), &buscarMotivo);
}

} // namespace orv::appserver
