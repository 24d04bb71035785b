#include "appserver/LevelsFunctions.h"

#include "appserver/AuditTrail.h"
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

// The key columns and the name of a row deleted from BE_NIVES, read back from the description
// of its "D" entry ("label = value" lines, labelled as the dataset it was deleted through
// names the columns). Empty when the text is not such a description (a group delete's entry
// holds its statement instead).
QHash<QString, QString> deletedRow(const QString& text)
{
    const AuditedTable* audited = findAuditedTable(kLevelsTable);
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    static const QStringList wanted{QStringLiteral("COD_EMPR"), QStringLiteral("COD_NIVE"),
                                    QStringLiteral("COD_GRAE"), QStringLiteral("NOM_GRAE")};
    for (const AuditLabels& labels : audited ? audited->labels : QList<AuditLabels>()) {
        QHash<QString, QString> row;
        for (const QString& line : lines)
            for (const auto& [column, label] : labels.columns) {
                const QString head = label + QStringLiteral(" = ");
                if (wanted.contains(column) && line.startsWith(head))
                    row.insert(column, line.mid(head.size()));
            }
        if (row.size() == wanted.size())
            return row;
    }
    return {};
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

    // Deleted rows are gone from the table: their "D" entries in the audit log, which the server
    // reads itself (a client's statement reads it only for an auditor), of this company alone.
    const transport::DataPacket deleted = context.connection.queryAll(
        QStringLiteral("SELECT LOG_USUA, LOG_FECH, LOG_REGI FROM GN_LOGBO WHERE LOG_TIPO = 'D' "
                       "AND LOG_TABL = 'BE_NIVES' AND COD_EMPR = :E AND LOG_FECH > :T"),
        params);
    for (qsizetype i = 0; i < deleted.rowCount(); ++i) {
        const QString user = deleted.value(i, 0).toString().trimmed();
        if (sameUser(user, context.user))
            continue;
        const QHash<QString, QString> row = deletedRow(deleted.value(i, 2).toString());
        bool numeric = false;
        const int level = row.value(QStringLiteral("COD_NIVE")).toInt(&numeric);
        if (!numeric || row.value(QStringLiteral("COD_EMPR")).toInt() != company)
            continue;
        const QDateTime when = deleted.value(i, 1).toDateTime();
        changes.push_back(
            {when,
             {QStringLiteral("D"), level, row.value(QStringLiteral("COD_GRAE")).trimmed(),
              row.value(QStringLiteral("NOM_GRAE")), user, when}});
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
        if (code.compare(own, Qt::CaseInsensitive) == 0)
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
