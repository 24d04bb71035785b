#include "appserver/postgres/PgBackend.h"

#include "appserver/postgres/PgConnection.h"
#include "platform/Exceptions.h"

#include <QUrl>

#include <atomic>
#include <cstdio>

namespace orv::appserver {

namespace {

std::atomic<bool> g_schemaChanges{false};

// Sets up the least-privilege role on a migrated database: orv_app may read and write the rows
// of the tables (present and future) and nothing else; set_config, which could switch the role
// back or lift the statement timeout from inside a query, is taken from PUBLIC. Needs a
// superuser or a role with CREATEROLE that owns the tables; answers false when it cannot.
bool sealDatabase(PgConnection& owner, QString* why)
{
    static const char* const statements[] = {
        "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'orv_app') THEN "
        "CREATE ROLE orv_app NOLOGIN; END IF; END$$",
        "GRANT orv_app TO CURRENT_USER",
        "GRANT USAGE ON SCHEMA public TO orv_app",
        "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO orv_app",
        "GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO orv_app",
        "ALTER DEFAULT PRIVILEGES IN SCHEMA public "
        "GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO orv_app",
        "ALTER DEFAULT PRIVILEGES IN SCHEMA public "
        "GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO orv_app",
        "REVOKE CREATE ON SCHEMA public FROM PUBLIC",
        "REVOKE EXECUTE ON FUNCTION pg_catalog.set_config(text, text, boolean) FROM PUBLIC",
    };
    try {
        owner.begin();
        for (const char* sql : statements)
            owner.run(sql);
        owner.commit();
        return true;
    } catch (const Exception& e) {
        owner.rollback();
        *why = e.message();
        return false;
    }
}

bool hasSchema(PgConnection& c)
{
    PGresult* r = PQexecParams(c.handle(), "SELECT to_regclass('public.orv_schema_version')", 0,
                               nullptr, nullptr, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                 && !PQgetisnull(r, 0, 0);
    PQclear(r);
    return ok;
}

class PgBackend final : public SqlBackend
{
public:
    PgBackend(QByteArray conninfo, QString database, QString server)
        : m_conninfo(std::move(conninfo)), m_database(std::move(database)),
          m_server(std::move(server))
    {
    }

    QString engineName() const override { return QStringLiteral("PG"); }
    QString databaseName() const override { return m_database; }
    QString serverName() const override { return m_server; }
    std::unique_ptr<SqlConnection> connect() override
    {
        return std::make_unique<PgConnection>(m_conninfo, m_restricted.load());
    }

    void seal()
    {
        if (g_schemaChanges.load()) {
            m_restricted = false;
            return;
        }
        PgConnection owner(m_conninfo, false);
        if (!hasSchema(owner)) {
            std::fprintf(stderr, "orvane-appserver: la base %s no tiene esquema todavía; "
                                 "ejecute 'orvane-appserver init' antes de servirla\n",
                         qPrintable(m_database));
            return;
        }
        QString why;
        if (sealDatabase(owner, &why)) {
            m_restricted = true;
        } else {
            std::fprintf(stderr,
                         "orvane-appserver: no se pudo preparar el rol orv_app en %s (%s); "
                         "las sentencias se ejecutan con el usuario de la conexión\n",
                         qPrintable(m_database), qPrintable(why));
        }
    }

    bool restricted() const { return m_restricted.load(); }

private:
    QByteArray m_conninfo;
    QString m_database;
    QString m_server;
    std::atomic<bool> m_restricted{false};
};

} // namespace

void allowPostgresSchemaChanges(bool allow)
{
    g_schemaChanges = allow;
}

bool sealPostgresSchema(SqlBackend& backend)
{
    auto* pg = dynamic_cast<PgBackend*>(&backend);
    if (!pg)
        return false;
    pg->seal();
    return pg->restricted();
}

bool isPostgresRestricted(const SqlBackend& backend)
{
    const auto* pg = dynamic_cast<const PgBackend*>(&backend);
    return pg && pg->restricted();
}

std::unique_ptr<SqlBackend> openPostgresBackend(const QString& uri)
{
    const QUrl url(uri);
    if (!url.isValid()
        || (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres"))) {
        throw EDatabaseError(QStringLiteral("Dirección de PostgreSQL no válida"));
    }
    QByteArray conninfo = uri.toUtf8();
    // Probe once, so that a wrong address fails here with the server's reason; the message of
    // libpq never contains the password.
    PgConnection probe(conninfo, false);
    const QString database = QString::fromUtf8(PQdb(probe.handle()));
    const QString server = QStringLiteral("%1:%2").arg(QString::fromUtf8(PQhost(probe.handle())),
                                                       QString::fromUtf8(PQport(probe.handle())));
    auto backend = std::make_unique<PgBackend>(std::move(conninfo), database, server);
    backend->seal();
    return backend;
}

} // namespace orv::appserver
