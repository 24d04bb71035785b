/*
 * Builds a demo database through the server's own demo command, then lets tests query it directly
 * or log in to it. The constructor points ORVANE_ROOT at its temporary folder before that command
 * runs, and the destructor puts the variable back. exec() and scalar() open a fresh connection for
 * each SQLite call, while loadTexts() goes through the host login with the generated password.
 */
#include "support/host/DemoDatabase.h"

#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "db/TempPgDatabase.h"
#include "host/HostLogin.h"
#include "platform/Exceptions.h"

#include <QDateTime>
#include <QFile>
#include <QUuid>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace orv::testsupport {

DemoDatabase::DemoDatabase(DemoBackend backend, int rows)
    : m_backend(backend), m_password(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // Saved ahead of the first early return, because the destructor restores the variable even
    // when construction stopped halfway. The flag tells a variable set to nothing from one that
    // was not set.
    m_hadRoot = qEnvironmentVariableIsSet("ORVANE_ROOT");
    m_previousRoot = qgetenv("ORVANE_ROOT");
    if (!m_dir.isValid())
        return;
    qputenv("ORVANE_ROOT", m_dir.path().toUtf8());
    if (backend == DemoBackend::Postgres) {
        m_pg = std::make_unique<TempPgDatabase>();
        m_available = m_pg->available();
        // Leaves m_valid false and m_path empty, so a test has to check available() before using
        // the database.
        if (!m_available)
            return;
        m_path = m_pg->uri();
    } else {
        m_path = m_dir.filePath(QStringLiteral("demo.sqlite"));
    }
    appserver::installEmbeddedBridge();
    m_valid = appserver::commandDemo(m_path, rows, m_password) == 0;
}

DemoDatabase::~DemoDatabase()
{
    if (m_hadRoot)
        qputenv("ORVANE_ROOT", m_previousRoot);
    else
        qunsetenv("ORVANE_ROOT");
}

void DemoDatabase::exec(const QString& sql) const
{
    if (m_pg) {
        m_pg->exec(sql);
        return;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(m_path).constData(), &db) != SQLITE_OK) {
        // SQLite hands back a handle even when opening fails, and it still has to be closed.
        sqlite3_close(db);
        throw EDatabaseError(QStringLiteral("No se pudo abrir %1").arg(m_path));
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // Copied before sqlite3_free() releases the buffer; error stays null on success, which both
    // calls accept.
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw EDatabaseError(message);
}

QString DemoDatabase::scalar(const QString& sql) const
{
    QString value;
    if (m_pg) {
        PGconn* c = PQconnectdb(m_path.toUtf8().constData());
        PGresult* r = PQstatus(c) == CONNECTION_OK ? PQexec(c, sql.toUtf8().constData()) : nullptr;
        const bool ok = r && PQresultStatus(r) == PGRES_TUPLES_OK;
        if (ok && PQntuples(r) > 0)
            value = QString::fromUtf8(PQgetvalue(r, 0, 0));
        // The message belongs to the connection, so it is copied before PQfinish(). PQclear()
        // accepts the null result left by a failed connection.
        const QString error = QString::fromUtf8(PQerrorMessage(c));
        PQclear(r);
        PQfinish(c);
        if (!ok)
            throw EDatabaseError(error);
        // A query without rows gives a null string and does not throw.
        return value;
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(m_path).constData(), &db) == SQLITE_OK &&
                    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK;
    const QString error = QString::fromUtf8(sqlite3_errmsg(db));
    if (ok && sqlite3_step(st) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // The statement goes first, since sqlite3_close() refuses a connection that still has one
    // open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (!ok)
        throw EDatabaseError(error);
    return value;
}

host::LoadTexts DemoDatabase::loadTexts(const QString& user, const QString& filter) const
{
    const host::HostSession s =
        host::hostLogin(QStringLiteral("EMBEDDED"), m_path, user, m_password);
    host::LoadTexts t;
    t.protocol = s.protocol;
    t.session = s.sessionValue;
    t.server = s.server;
    t.user = user;
    t.password = m_password;
    t.permisos = s.permisos;
    t.filter = filter;
    t.version = QStringLiteral("14.0.1;") +
                QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    return t;
}

} // namespace orv::testsupport
