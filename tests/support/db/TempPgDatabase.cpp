/*
 * Creates a randomly named PostgreSQL database for a test and drops it in the destructor. Creating
 * and dropping go through the server's own URI, while exec, value and endSessions each open a
 * short connection to the new database, so no session state carries over from one call to the
 * next. Failed connections and statements come out as std::runtime_error, except in the
 * destructor, which swallows them.
 */
#include "TempPgDatabase.h"

#include <QRandomGenerator>
#include <QUrl>

#include <libpq-fe.h>

#include <memory>
#include <stdexcept>

namespace orv::testsupport {

namespace {

struct PgCloser
{
    void operator()(PGconn* c) const { PQfinish(c); }
};
using PgPtr = std::unique_ptr<PGconn, PgCloser>;

PgPtr open(const QString& uri)
{
    // PQconnectdb normally returns an object even when connecting fails; owning it before the
    // status check means the throw also releases it.
    PgPtr c(PQconnectdb(uri.toUtf8().constData()));
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(c.get()));
    return c;
}

void run(PGconn* c, const QString& sql)
{
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const auto status = PQresultStatus(r);
    // Copied before PQclear, which frees the text it comes from.
    std::string error = PQresultErrorMessage(r);
    PQclear(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("PostgreSQL: " + error);
}

QString withDatabase(const QString& uri, const QString& name)
{
    QUrl url(uri);
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

} // namespace

QString TempPgDatabase::serverUri()
{
    return qEnvironmentVariable("ORV_TEST_PG_URI");
}

TempPgDatabase::TempPgDatabase()
{
    const QString server = serverUri();
    if (server.isEmpty())
        return;
    m_name = QStringLiteral("orv_test_%1")
                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    auto c = open(server);
    run(c.get(), QStringLiteral("CREATE DATABASE %1").arg(m_name));
    // Set last, so a URI exists only for a database that was created; when CREATE fails the
    // constructor throws and no destructor runs.
    m_uri = withDatabase(server, m_name);
}

TempPgDatabase::~TempPgDatabase()
{
    if (m_uri.isEmpty())
        return;
    try {
        auto c = open(serverUri());
        run(c.get(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    } catch (...) {
        // A database left behind dies with the throwaway cluster.
    }
}

void TempPgDatabase::exec(const QString& sql) const
{
    auto c = open(m_uri);
    run(c.get(), sql);
}

QString TempPgDatabase::value(const QString& sql) const
{
    auto c = open(m_uri);
    PGresult* r = PQexec(c.get(), sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string error = PQresultErrorMessage(r);
    const QString v = ok && PQntuples(r) > 0 && PQnfields(r) > 0
                          ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                          : QString();
    PQclear(r);
    if (!ok)
        throw std::runtime_error("PostgreSQL: " + error);
    return v;
}

void TempPgDatabase::endSessions(const QString& applicationName) const
{
    const QString sessions =
        QStringLiteral("FROM pg_stat_activity WHERE datname = "
                       "current_database() AND application_name = '%1'")
            .arg(QString(applicationName).replace(QStringLiteral("'"), QStringLiteral("''")));
    // A session can briefly outlive the terminate call, so up to 200 checks 0.02 s apart wait
    // about 4 s. PostgreSQL may cache pg_stat_activity within a transaction, hence the snapshot
    // cleared before each check.
    exec(QStringLiteral("DO $$BEGIN PERFORM pg_terminate_backend(pid) %1; FOR i IN 1..200 LOOP "
                        "PERFORM pg_stat_clear_snapshot(); EXIT WHEN NOT EXISTS (SELECT 1 %1); "
                        "PERFORM pg_sleep(0.02); END LOOP; END$$")
             .arg(sessions));
}

} // namespace orv::testsupport
