#include "appserver/postgres/PgBackend.h"

#include "appserver/NoteVisibility.h"
#include "appserver/postgres/PgConnection.h"
#include "platform/Exceptions.h"

#include <cstdio>
#include <cstdlib>

namespace orv::appserver {

namespace {

// Row-level security on every company table for orv_app: a client's text sees, updates and
// deletes the rows of the companies in the setting orv.empresas (an array literal such as
// "{1,2}", which the server sets before each client statement and a client cannot set: SET is
// refused and set_config is not callable), and may not write a row into any other company.
// Without the setting no row is visible. The setting is read once per statement (the scalar
// sub-select is an init plan), so that the filter costs no call per row and the company's
// index still serves it.
QStringList companyPolicyStatements(const QStringList& tables)
{
    QStringList s;
    const QString visible = QStringLiteral(
        "cod_empr = ANY ((SELECT current_setting('orv.empresas', true))::smallint[])");
    for (const QString& name : tables) {
        const QString table = name.toLower();
        s << QStringLiteral("ALTER TABLE public.%1 ENABLE ROW LEVEL SECURITY").arg(table);
        s << QStringLiteral("DROP POLICY IF EXISTS orv_empresa ON public.%1").arg(table);
        s << QStringLiteral("CREATE POLICY orv_empresa ON public.%1 TO orv_app USING (%2) "
                            "WITH CHECK (%2)")
                 .arg(table, visible);
    }
    return s;
}

// Row-level security on the notes for orv_app: a client's text sees the notes the session's
// user (the setting orv.usuario, set by the server like orv.empresas) may read: his own, the
// generic ones and those whose alternate user he is; nobody's session sees none. Of a note's
// files and mail details it sees the rows whose note it sees (the sub-select is itself under
// the notes' policy), found as the notes form finds them: the form name in upper case without
// trailing blanks, and the number. On a company table that policy narrows the company's
// (restrictive); elsewhere it is the table's only one. No client's text writes these tables.
QStringList notePolicyStatements(const PgClientLimits& limits)
{
    if (limits.notesTable.isEmpty())
        return {};
    QStringList s;
    const QString user = QStringLiteral("upper((SELECT current_setting('orv.usuario', true)))");
    const QString notes = limits.notesTable.toLower();
    const QString visible = pgReadableNoteCondition(user);
    s << QStringLiteral("ALTER TABLE public.%1 ENABLE ROW LEVEL SECURITY").arg(notes);
    s << QStringLiteral("DROP POLICY IF EXISTS orv_nota ON public.%1").arg(notes);
    s << QStringLiteral(
             "CREATE POLICY orv_nota ON public.%1 TO orv_app USING (%2) WITH CHECK (false)")
             .arg(notes, visible);
    for (const QString& name : limits.notePartTables) {
        const QString table = name.toLower();
        const bool company = limits.companyTables.contains(name, Qt::CaseInsensitive);
        s << QStringLiteral("ALTER TABLE public.%1 ENABLE ROW LEVEL SECURITY").arg(table);
        s << QStringLiteral("DROP POLICY IF EXISTS orv_nota ON public.%1").arg(table);
        s << QStringLiteral("CREATE POLICY orv_nota ON public.%1 AS %2 TO orv_app USING (EXISTS "
                            "(SELECT 1 FROM public.%3 n WHERE upper(rtrim(n.for_nota)) = "
                            "upper(rtrim(%1.for_nota)) AND n.rmt_nota = %1.rmt_nota)) WITH "
                            "CHECK (false)")
                 .arg(table, company ? QStringLiteral("RESTRICTIVE") : QStringLiteral("PERMISSIVE"),
                      notes);
    }
    return s;
}

// The audit log for orv_app: rows only for a session of an auditor (orv.auditor "on"), and of
// those only the entries of the session's companies and the entries tied to no company. No
// policy lets orv_app write a row (nor has it the privilege).
QStringList auditLogPolicyStatements(const QString& name)
{
    if (name.isEmpty())
        return {};
    const QString table = name.toLower();
    return {
        QStringLiteral("ALTER TABLE public.%1 ENABLE ROW LEVEL SECURITY").arg(table),
        QStringLiteral("DROP POLICY IF EXISTS orv_auditor ON public.%1").arg(table),
        QStringLiteral(
            "CREATE POLICY orv_auditor ON public.%1 FOR SELECT TO orv_app USING ((SELECT "
            "current_setting('orv.auditor', true)) = 'on' AND (cod_empr IS NULL OR cod_empr = "
            "ANY ((SELECT current_setting('orv.empresas', true))::smallint[])))")
            .arg(table),
    };
}

// Secret columns: orv_app reads every other column of their tables and writes none of them.
QStringList secretColumnStatements(const QList<QPair<QString, QStringList>>& secrets)
{
    QStringList s;
    for (const auto& [name, columns] : secrets) {
        const QString table = name.toLower();
        QStringList quoted;
        for (const QString& c : columns)
            quoted << QStringLiteral("'%1'").arg(c.toLower());
        s << QStringLiteral("REVOKE ALL ON public.%1 FROM orv_app").arg(table);
        s << QStringLiteral("DO $$DECLARE c record; BEGIN FOR c IN SELECT column_name FROM "
                            "information_schema.columns WHERE table_schema = 'public' AND "
                            "table_name = '%1' AND column_name <> ALL (ARRAY[%2]) LOOP "
                            "EXECUTE format('GRANT SELECT (%I) ON public.%1 TO orv_app', "
                            "c.column_name); END LOOP; END$$")
                 .arg(table, quoted.join(u','));
    }
    return s;
}

// Prepares the least-privilege role on a database that has its schema: orv_app may read and
// write the rows of the system's tables and nothing else (not the server's own orv_* tables,
// not the schema); set_config, which could switch the role back or lift the statement timeout
// from inside a query, is taken from PUBLIC. Needs a superuser, or a role with CREATEROLE that
// owns the tables and set_config. Runs again on every backend, so tables added by a later
// migration are granted too.
bool sealDatabase(PgConnection& owner, const PgClientLimits& limits, QString* why)
{
    static const char* const statements[] = {
        "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'orv_app') THEN "
        "CREATE ROLE orv_app NOLOGIN; END IF; END$$",
        "GRANT orv_app TO CURRENT_USER",
        "GRANT USAGE ON SCHEMA public TO orv_app",
        "DO $$DECLARE t record; BEGIN "
        "FOR t IN SELECT tablename FROM pg_tables WHERE schemaname = 'public' LOOP "
        "IF t.tablename LIKE 'orv\\_%' THEN "
        "EXECUTE format('REVOKE ALL ON public.%I FROM orv_app', t.tablename); "
        "ELSE "
        "EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON public.%I TO orv_app', "
        "t.tablename); "
        "END IF; END LOOP; END$$",
        "GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO orv_app",
        // The server's own sequences (the change log's operation numbers) are no client's to
        // take or set.
        "DO $$DECLARE q record; BEGIN "
        "FOR q IN SELECT sequencename FROM pg_sequences WHERE schemaname = 'public' "
        "AND sequencename LIKE 'orv\\_%' LOOP "
        "EXECUTE format('REVOKE ALL ON SEQUENCE public.%I FROM orv_app', q.sequencename); "
        "END LOOP; END$$",
        "REVOKE CREATE ON SCHEMA public FROM PUBLIC",
        // Once a superuser has taken these from PUBLIC, an owner who is not one holds no right
        // on them at all, and his REVOKE is refused rather than ignored: the check below says
        // whether they are taken, whoever took them.
        "DO $$BEGIN "
        "REVOKE EXECUTE ON FUNCTION pg_catalog.set_config(text, text, boolean) FROM PUBLIC; "
        "EXCEPTION WHEN insufficient_privilege THEN NULL; END$$",
        // A session-level advisory lock taken by a client's text would outlive its call on the
        // pooled connection and hold up whoever's call comes next; the transaction-level ones
        // end with the call.
        "DO $$BEGIN "
        "REVOKE EXECUTE ON FUNCTION pg_catalog.pg_advisory_lock(bigint), "
        "pg_catalog.pg_advisory_lock(integer, integer), "
        "pg_catalog.pg_advisory_lock_shared(bigint), "
        "pg_catalog.pg_advisory_lock_shared(integer, integer), "
        "pg_catalog.pg_try_advisory_lock(bigint), "
        "pg_catalog.pg_try_advisory_lock(integer, integer), "
        "pg_catalog.pg_try_advisory_lock_shared(bigint), "
        "pg_catalog.pg_try_advisory_lock_shared(integer, integer) FROM PUBLIC; "
        "EXCEPTION WHEN insufficient_privilege THEN NULL; END$$",
    };
    try {
        owner.begin();
        for (const char* sql : statements)
            owner.run(sql);
        for (const QString& sql : companyPolicyStatements(limits.companyTables))
            owner.run(sql.toUtf8().constData());
        for (const QString& sql : notePolicyStatements(limits))
            owner.run(sql.toUtf8().constData());
        for (const QString& sql : secretColumnStatements(limits.secretColumns))
            owner.run(sql.toUtf8().constData());
        for (const QString& sql : auditLogPolicyStatements(limits.auditLogTable))
            owner.run(sql.toUtf8().constData());
        for (const QString& table : limits.serverWrittenTables)
            owner.run(QStringLiteral("REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON public.%1 FROM "
                                     "orv_app")
                          .arg(table.toLower())
                          .toUtf8()
                          .constData());
        owner.commit();
    } catch (const EDatabaseNotWritable&) {
        owner.rollback();
        throw; // not now: sealed once the database takes writes again
    } catch (const Exception& e) {
        owner.rollback();
        *why = e.message();
        return false;
    }
    // A REVOKE by someone who may not grant the function only warns: check that it took.
    PGresult* r = PQexecParams(owner.handle(),
                               "SELECT has_function_privilege('orv_app', "
                               "'pg_catalog.set_config(text, text, boolean)', 'EXECUTE') OR "
                               "has_function_privilege('orv_app', "
                               "'pg_catalog.pg_advisory_lock(bigint)', 'EXECUTE')",
                               0, nullptr, nullptr, nullptr, nullptr, 0);
    const bool callable =
        PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1 || PQgetvalue(r, 0, 0)[0] != 'f';
    PQclear(r);
    if (callable) {
        *why = QStringLiteral("set_config o pg_advisory_lock siguen disponibles para orv_app; un "
                              "superusuario debe quitar EXECUTE a PUBLIC");
        return false;
    }
    return true;
}

// Whether the server is a standby (in recovery): it takes no writes, and needs none to be
// prepared, since the role, its grants and its policies come from the primary with the rest.
bool inRecovery(PgConnection& c)
{
    PGresult* r = PQexecParams(c.handle(), "SELECT pg_is_in_recovery()", 0, nullptr, nullptr,
                               nullptr, nullptr, 0);
    const bool yes =
        PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
    return yes;
}

// Whether the least-privilege role is there and held to what sealDatabase leaves it: checked on
// a standby, which cannot prepare it itself.
bool preparedAlready(PgConnection& c)
{
    PGresult* r = PQexecParams(
        c.handle(),
        "SELECT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'orv_app') AND NOT "
        "has_function_privilege('orv_app', 'pg_catalog.set_config(text, text, boolean)', "
        "'EXECUTE') AND NOT has_function_privilege('orv_app', "
        "'pg_catalog.pg_advisory_lock(bigint)', 'EXECUTE')",
        0, nullptr, nullptr, nullptr, nullptr, 0);
    const bool yes =
        PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
    return yes;
}

// Whether the database has the schema the policies name, at `version` or later.
bool hasSchema(PgConnection& c, int version)
{
    PGresult* r = PQexecParams(c.handle(), "SELECT to_regclass('public.orv_schema_version')", 0,
                               nullptr, nullptr, nullptr, nullptr, 0);
    bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0);
    PQclear(r);
    if (!ok || version <= 0)
        return ok;
    r = PQexecParams(c.handle(), "SELECT COALESCE(MAX(version), 0) FROM orv_schema_version", 0,
                     nullptr, nullptr, nullptr, nullptr, 0);
    ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 &&
         std::atoi(PQgetvalue(r, 0, 0)) >= version;
    PQclear(r);
    return ok;
}

class PgBackend final : public SqlBackend
{
public:
    PgBackend(QByteArray conninfo, QString database, QString server, PgClientLimits limits)
        : m_conninfo(conninfo), m_database(std::move(database)), m_server(std::move(server)),
          m_roles(std::make_shared<PgRoleState>(std::move(conninfo), std::move(limits)))
    {}

    QString engineName() const override { return QStringLiteral("PG"); }
    QString databaseName() const override { return m_database; }
    QString serverName() const override { return m_server; }
    std::unique_ptr<SqlConnection> connect() override
    {
        return std::make_unique<PgConnection>(m_conninfo, m_roles);
    }
    bool available() const override { return m_roles->available(); }

    PgRoleState& roles() { return *m_roles; }

private:
    QByteArray m_conninfo;
    QString m_database;
    QString m_server;
    std::shared_ptr<PgRoleState> m_roles;
};

} // namespace

bool PgRoleState::ensureSealed()
{
    std::lock_guard lock(m_mutex);
    if (m_attempted)
        return m_restricted;
    PgConnection owner(m_conninfo, nullptr);
    if (!hasSchema(owner, m_limits.schemaVersion))
        return false; // not yet: the server migrates before any client statement
    // A standby of a primary that prepared the role serves client statements as it is; of one
    // that has not yet, none (asked again at the next statement).
    if (inRecovery(owner)) {
        m_restricted = preparedAlready(owner);
        m_attempted = m_restricted;
        return m_restricted;
    }
    QString why;
    // A database that takes no writes now refuses the client's statement rather than let it run
    // with the owner's rights; the role is prepared at a later statement.
    m_restricted = sealDatabase(owner, m_limits, &why);
    m_attempted = true;
    if (!m_restricted) {
        // Client statements are refused from now on (they would run with the owner's rights);
        // say why the role is missing.
        std::fprintf(stderr,
                     "orvane-appserver: no se pudo preparar el rol orv_app (%s); se rechazan las "
                     "sentencias de los clientes\n",
                     qPrintable(why));
    }
    return m_restricted;
}

bool PgRoleState::restricted()
{
    std::lock_guard lock(m_mutex);
    return m_restricted;
}

bool sealPostgresSchema(SqlBackend& backend)
{
    auto* pg = dynamic_cast<PgBackend*>(&backend);
    return pg && pg->roles().ensureSealed();
}

bool isPostgresRestricted(const SqlBackend& backend)
{
    auto* pg = dynamic_cast<PgBackend*>(const_cast<SqlBackend*>(&backend));
    return pg && pg->roles().restricted();
}

std::unique_ptr<SqlBackend> openPostgresBackend(const QString& uri)
{
    return openPostgresBackend(uri, PgClientLimits{});
}

std::unique_ptr<SqlBackend> openPostgresBackend(const QString& uri, const PgClientLimits& limits)
{
    // libpq reads the URI itself, in every form it knows: several hosts
    // ("postgresql://h1:5432,h2:5432/db?target_session_attrs=read-write"), a socket folder, its
    // parameters. Its own parser judges the text (a generic URL parser refuses the host list);
    // its message is not passed on, as it may quote a piece of the password.
    QByteArray conninfo = uri.trimmed().toUtf8();
    const bool scheme = conninfo.startsWith("postgresql://") || conninfo.startsWith("postgres://");
    char* parseError = nullptr;
    PQconninfoOption* options =
        scheme ? PQconninfoParse(conninfo.constData(), &parseError) : nullptr;
    PQfreemem(parseError);
    if (!options)
        throw EDatabaseError(QStringLiteral(
            "Dirección de PostgreSQL no válida (se espera postgresql://usuario@servidor[:puerto]"
            "[,servidor2[:puerto]...]/base[?parámetros])"));
    PQconninfoFree(options);
    // Probe once, so that a wrong address fails here with the server's reason; libpq's message
    // never contains the password. With several hosts this is the one the probe reached.
    PgConnection probe(conninfo, nullptr);
    const QString database = QString::fromUtf8(PQdb(probe.handle()));
    const QString server = QStringLiteral("%1:%2").arg(QString::fromUtf8(PQhost(probe.handle())),
                                                       QString::fromUtf8(PQport(probe.handle())));
    auto backend = std::make_unique<PgBackend>(std::move(conninfo), database, server, limits);
    backend->roles().ensureSealed();
    return backend;
}

} // namespace orv::appserver
