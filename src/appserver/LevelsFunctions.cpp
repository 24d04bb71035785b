#include "appserver/LevelsFunctions.h"

#include "appserver/Schema.h"
#include "platform/Exceptions.h"
#include "platform/NameKey.h"

#include <QDateTime>

#include <algorithm>

namespace orv::appserver {

using transport::FieldType;

namespace {

const QString kLevelsTable = QStringLiteral("BE_NIVES");
const QString kLevelMark = QStringLiteral("-1"); // COD_GRAE of a level's own row

// The company the session works in, which it must be linked to: the rows of no other company
// are answered, whatever the call names.
int sessionCompany(const RemoteCallContext& context, const char* function)
{
    if (context.company == 0 || !context.companies.contains(context.company))
        throw EInvalidOperation(QStringLiteral("%1: la sesión no tiene una empresa asignada")
                                    .arg(QString::fromLatin1(function)));
    return context.company;
}

bool sameUser(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QVariantList registraVisita(RemoteCallContext& context, const QVariantList&)
{
    const int company = sessionCompany(context, "RegistraVisita");
    const QString program = context.program.trimmed().left(20);
    const transport::ParamList key{{QStringLiteral("U"), FieldType::String, context.user},
                                   {QStringLiteral("P"), FieldType::String, program},
                                   {QStringLiteral("E"), FieldType::SmallInt, company}};
    SqlConnection& c = context.connection;
    const transport::DataPacket before = c.queryAll(
        QStringLiteral("SELECT visit_time FROM orv_last_visit WHERE cod_usua = :U AND cod_prog = "
                       ":P AND cod_empr = :E"),
        key);
    const QVariant previous = before.rowCount() > 0 ? before.value(0, 0) : QVariant();
    // The server's clock, as in the audit columns it stamps: the two are compared.
    const QDateTime now = QDateTime::currentDateTime();
    transport::ParamList params = key;
    params.push_back({QStringLiteral("T"), FieldType::DateTime, now});
    c.exec(QStringLiteral("INSERT INTO orv_last_visit (cod_usua, cod_prog, cod_empr, visit_time) "
                          "VALUES (:U, :P, :E, :T) ON CONFLICT (cod_usua, cod_prog, cod_empr) "
                          "DO UPDATE SET visit_time = excluded.visit_time"),
           params);
    return {previous.isNull() ? QVariant() : QVariant(previous.toDateTime()), now};
}

QVariantList cambiosDeOtros(RemoteCallContext& context, const QVariantList& inputs)
{
    const int company = sessionCompany(context, "CambiosDeOtros");
    const QDateTime since = inputs.value(0).toDateTime();
    if (!since.isValid())
        return {}; // a first visit: nothing is new to the user yet
    const transport::ParamList params{{QStringLiteral("E"), FieldType::SmallInt, company},
                                      {QStringLiteral("T"), FieldType::DateTime, since}};
    struct Change
    {
        QDateTime when;
        QVariantList values;
        // Changes of one moment (an apply of several rows) in the order of their keys.
        bool operator<(const Change& other) const
        {
            if (when != other.when)
                return when < other.when;
            const int level = values[1].toInt(), otherLevel = other.values[1].toInt();
            if (level != otherLevel)
                return level < otherLevel;
            return values[2].toString() < other.values[2].toString();
        }
    };
    QList<Change> changes;
    transport::DataPacket rows;
    {
        // As the client's own read: only the session's companies.
        ClientStatementScope scope(context.connection, context.companies, context.statementUser());
        rows = context.connection.queryAll(
            QStringLiteral("SELECT ACT_ESTA, COD_NIVE, COD_GRAE, NOM_GRAE, ACT_USUA, ACT_HORA "
                           "FROM BE_NIVES WHERE COD_EMPR = :E AND ACT_HORA > :T"),
            params);
    }
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const QString user = rows.value(i, 4).toString().trimmed();
        if (sameUser(user, context.user))
            continue;
        const QString mark = rows.value(i, 0).toString().trimmed().toUpper();
        const QDateTime when = rows.value(i, 5).toDateTime();
        changes.push_back(
            {when,
             {mark == u"A" ? QStringLiteral("A") : QStringLiteral("M"), rows.value(i, 1).toInt(),
              rows.value(i, 2).toString().trimmed(), rows.value(i, 3).toString(), user, when}});
    }

    // Deleted rows are gone from the table: the change log keeps them, and every way a row
    // goes (record by record, a group delete, a statement, a revert, a move of studies), as
    // the server's own table that only the server reads. Operations are numbered as they
    // commit, so the ones after the moment follow the last one stamped at or before it, which
    // the operations' key finds reading back from the newest.
    const transport::DataPacket lastBefore = context.connection.queryAll(
        QStringLiteral("SELECT op_id FROM orv_change_op WHERE op_time <= :T ORDER BY op_id DESC "
                       "LIMIT 1"),
        {params[1]});
    const qint64 after = lastBefore.rowCount() > 0 ? lastBefore.value(0, 0).toLongLong() : 0;
    const transport::DataPacket deleted = context.connection.queryAll(
        QStringLiteral("SELECT o.cod_usua, o.op_time, c.op_id, c.seq, c.col, c.old_value "
                       "FROM orv_change c JOIN orv_change_op o ON o.op_id = c.op_id WHERE "
                       "c.op_id > :F AND o.op_time > :T AND c.kind = 'D' AND c.tabl = "
                       "'BE_NIVES' AND c.cod_empr = :E AND c.col IN ('COD_NIVE', "
                       "'COD_GRAE', 'NOM_GRAE') ORDER BY c.op_id, c.seq"),
        {params[0], params[1], {QStringLiteral("F"), FieldType::LargeInt, after}});
    // One row of the answer per column: a deleted row's columns follow one another.
    QHash<QString, QString> row;
    for (qsizetype i = 0; i < deleted.rowCount(); ++i) {
        row.insert(deleted.value(i, 4).toString().toUpper(), deleted.value(i, 5).toString());
        const bool last = i + 1 == deleted.rowCount() ||
                          deleted.value(i + 1, 2) != deleted.value(i, 2) ||
                          deleted.value(i + 1, 3) != deleted.value(i, 3);
        if (!last)
            continue;
        const QString user = deleted.value(i, 0).toString().trimmed();
        bool numeric = false;
        const int level = row.value(QStringLiteral("COD_NIVE")).toInt(&numeric);
        if (numeric && !sameUser(user, context.user)) {
            const QDateTime when = deleted.value(i, 1).toDateTime();
            changes.push_back(
                {when,
                 {QStringLiteral("D"), level, row.value(QStringLiteral("COD_GRAE")).trimmed(),
                  row.value(QStringLiteral("NOM_GRAE")), user, when}});
        }
        row.clear();
    }
    std::stable_sort(changes.begin(), changes.end());
    QVariantList out;
    out.reserve(changes.size());
    for (const Change& c : changes)
        out.push_back(c.values);
    return out;
}

QVariantList nombreParecido(RemoteCallContext& context, const QVariantList& inputs)
{
    const int company = sessionCompany(context, "NombreParecido");
    bool numeric = false;
    const int level = inputs.value(0).toInt(&numeric);
    if (!numeric)
        throw EConvertError(
            QStringLiteral("NombreParecido: nivel no válido: %1").arg(inputs.value(0).toString()));
    const QString own = inputs.value(1).toString().trimmed();
    const QString key = platform::nameComparisonKey(inputs.value(2).toString());
    if (key.isEmpty())
        return {};
    transport::DataPacket grades;
    {
        ClientStatementScope scope(context.connection, context.companies, context.statementUser());
        grades = context.connection.queryAll(
            QStringLiteral("SELECT COD_GRAE, NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = :E AND "
                           "COD_NIVE = :N AND COD_GRAE <> :L ORDER BY COD_GRAE"),
            {{QStringLiteral("E"), FieldType::SmallInt, company},
             {QStringLiteral("N"), FieldType::Integer, level},
             {QStringLiteral("L"), FieldType::String, kLevelMark}});
    }
    for (qsizetype i = 0; i < grades.rowCount(); ++i) {
        const QString code = grades.value(i, 0).toString().trimmed();
        if (code == own) // the key compares codes as they are written
            continue;
        const QString name = grades.value(i, 1).toString();
        if (platform::nameComparisonKey(name) == key)
            return {code, name};
    }
    return {};
}

} // namespace

void addLevelsFunctions(RemoteFunctionRegistry& registry)
{
    registry.add(QStringLiteral("RegistraVisita"), &registraVisita);
    registry.add(QStringLiteral("CambiosDeOtros"), &cambiosDeOtros);
    registry.add(QStringLiteral("NombreParecido"), &nombreParecido);
}

} // namespace orv::appserver
