/*
 * Chooses the database engine from a text and gathers chunked reads into one packet. openBackend
 * goes by the prefix alone: a PostgreSQL URL gets limits filled from the schema's own lists,
 * anything else is a SQLite path. queryAll drives query() with a sink that joins the chunks in
 * order, so the whole result sits in memory.
 */
#include "appserver/SqlBackend.h"

#include "appserver/Schema.h"
#include "appserver/SqliteBackend.h"
#include "platform/Exceptions.h"

#ifdef ORV_HAVE_PG
#include "appserver/postgres/PgBackend.h"
#include "appserver/postgres/PgConnection.h"
#endif

namespace orv::appserver {

transport::DataPacket SqlConnection::queryAll(const QString& sql,
                                              const transport::ParamList& params)
{
    transport::DataPacket all;
    bool first = true;
    query(sql, params, 4096, [&](transport::DataPacket&& chunk) {
        if (first) {
            // Moved in whole because the first chunk carries the fields, even when no row follows;
            // later chunks append to it.
            all = std::move(chunk);
            first = false;
        } else {
            all.appendPacket(chunk);
        }
    });
    return all;
}

std::unique_ptr<SqlBackend> openBackend(const QString& database)
{
    const QString d = database.trimmed();
    if (d.startsWith(u"postgresql://", Qt::CaseInsensitive) ||
        d.startsWith(u"postgres://", Qt::CaseInsensitive)) {
#ifdef ORV_HAVE_PG
        PgClientLimits limits;
        for (const TableDef* t : companyTables())
            limits.companyTables << t->name;
        limits.secretColumns = secretColumns();
        limits.serverWrittenTables = serverWrittenTables();
        limits.notesTable = QLatin1String(kNotesTable);
        limits.notePartTables = notePartTables();
        limits.auditLogTable = QString::fromLatin1(kAuditLogTable);
        limits.schemaVersion = latestSchemaVersion();
        return openPostgresBackend(d, limits);
#else
        throw EDatabaseError(QStringLiteral("Este servidor se compiló sin PostgreSQL"));
#endif
    }
    // mid(7) drops the prefix: "sqlite:/data/a.db" opens "/data/a.db".
    if (d.startsWith(u"sqlite:", Qt::CaseInsensitive))
        return std::make_unique<SqliteBackend>(d.mid(7));
    return std::make_unique<SqliteBackend>(d);
}

} // namespace orv::appserver
