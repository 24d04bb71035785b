#pragma once

// Runs an executable's benchmarks against the application server daemon on a PostgreSQL
// database of their own: creates the database on the server named by ORV_TEST_PG_URI, fills it
// with the server's own init and demo commands, starts `orvane-appserver serve` (found beside
// the benchmark) on a free loopback port, runs the benchmarks, stops the daemon and drops the
// database. Without ORV_TEST_PG_URI it says so and runs nothing.
//
// ORV_BENCH_PG_SET ("synchronous_commit=off", several separated by commas) sets those settings
// on the benchmark's database, for every connection to it: the daemon's and the floors' alike.
// The run's context (the JSON's "context", the console's header) says with which settings of
// the server the figures were taken: postgresql_settings, e.g. "fsync=on synchronous_commit=off
// full_page_writes=on".

#include "appserver/Commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <csignal>
#include <cstdio>
#include <functional>

namespace orv::bench {

struct DaemonOnPostgres
{
    QByteArray databasePrefix;   // the database is this plus a random suffix
    int demoRows = 0;            // grade rows of the demo data
    QString password;            // of the demo users
    int threads = 8;             // daemon worker threads
    qint64* daemonPid = nullptr; // set to the daemon's process id once it listens
};

namespace detail {

inline bool runAdmin(PGconn* c, const QByteArray& sql)
{
    PGresult* r = PQexec(c, sql.constData()); // our own constant statements only
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        std::fprintf(stderr, "%s", PQresultErrorMessage(r));
    PQclear(r);
    return ok;
}

/// The settings that decide what a write costs, as the benchmark's database sees them.
inline QByteArray writeSettings(const QByteArray& uri)
{
    PGconn* c = PQconnectdb(uri.constData());
    PGresult* r = PQexec(c, "SELECT 'fsync=' || current_setting('fsync') || ' synchronous_commit=' "
                            "|| current_setting('synchronous_commit') || ' full_page_writes=' || "
                            "current_setting('full_page_writes')");
    const QByteArray text = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                                ? QByteArray(PQgetvalue(r, 0, 0))
                                : QByteArray("?");
    PQclear(r);
    PQfinish(c);
    return text;
}

/// ORV_BENCH_PG_SET as ALTER DATABASE statements; false (with a message) when a setting is not
/// of the form name=value.
inline bool databaseSettings(const QByteArray& database, QList<QByteArray>& statements)
{
    const QRegularExpression form(QStringLiteral("^([a-z_]+)=([A-Za-z0-9_.-]+)$"));
    for (const QByteArray& item : qgetenv("ORV_BENCH_PG_SET").split(',')) {
        if (item.trimmed().isEmpty())
            continue;
        const auto m = form.match(QString::fromLatin1(item.trimmed()));
        if (!m.hasMatch()) {
            std::fprintf(stderr, "ORV_BENCH_PG_SET: '%s' no es NOMBRE=VALOR\n", item.constData());
            return false;
        }
        statements << "ALTER DATABASE " + database + " SET " + m.captured(1).toLatin1() + " = '" +
                          m.captured(2).toLatin1() + "'";
    }
    return true;
}

} // namespace detail

/// Sets `dbUri` and `daemon` (host:port) for the benchmarks and runs them; `beforeStop` runs
/// after the benchmarks, before the daemon is stopped. Answers the process exit code.
inline int runWithDaemonOnPostgres(int& argc, char** argv, const DaemonOnPostgres& options,
                                   QByteArray& dbUri, QString& daemonAddress,
                                   const std::function<void()>& beforeStop = {})
{
    const QByteArray server = qgetenv("ORV_TEST_PG_URI");
    if (server.isEmpty()) {
        std::fprintf(stderr, "ORV_TEST_PG_URI no definida: se omiten las pruebas del daemon "
                             "(arranque un PostgreSQL con scripts/pg-throwaway.sh start)\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);

    const QByteArray name =
        options.databasePrefix + QByteArray::number(QRandomGenerator::global()->generate(), 16);
    QList<QByteArray> settings;
    if (!detail::databaseSettings(name, settings))
        return 2;
    PGconn* admin = PQconnectdb(server.constData());
    if (PQstatus(admin) != CONNECTION_OK || !detail::runAdmin(admin, "CREATE DATABASE " + name)) {
        std::fprintf(stderr, "no se pudo crear la base de pruebas: %s", PQerrorMessage(admin));
        return 1;
    }
    for (const QByteArray& statement : settings) {
        if (!detail::runAdmin(admin, statement)) {
            detail::runAdmin(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
            PQfinish(admin);
            return 1;
        }
    }
    QUrl url(QString::fromUtf8(server));
    url.setPath(QLatin1Char('/') + QString::fromLatin1(name));
    dbUri = url.toString().toUtf8();
    benchmark::AddCustomContext("postgresql_settings", detail::writeSettings(dbUri).toStdString());
    const QString database = QString::fromUtf8(dbUri);
    int rc = 1;
    QTemporaryDir dir;
    QProcess daemon;
    if (orv::appserver::commandInit(database) == 0 &&
        orv::appserver::commandDemo(database, options.demoRows, options.password) == 0) {
        const QString config = dir.filePath(QStringLiteral("appserver.ini"));
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        // ORV_BENCH_THREADS, when set, overrides the worker threads: to compare settings.
        const int threads = qEnvironmentVariableIntValue("ORV_BENCH_THREADS") > 0
                                ? qEnvironmentVariableIntValue("ORV_BENCH_THREADS")
                                : options.threads;
        f.write("[server]\nlisten = 127.0.0.1:0\nthreads = " + QByteArray::number(threads) +
                "\ntrace = false\ndatabase = " + dbUri + "\n");
        f.close();
        daemon.start(QDir(QCoreApplication::applicationDirPath())
                         .filePath(QStringLiteral("orvane-appserver")),
                     {QStringLiteral("serve"), QStringLiteral("--config"), config});
        QString log;
        const QRegularExpression listening(QStringLiteral("escuchando en (127\\.0\\.0\\.1:\\d+)"));
        while (daemon.state() != QProcess::NotRunning && daemonAddress.isEmpty()) {
            daemon.waitForReadyRead(200);
            log += QString::fromUtf8(daemon.readAllStandardError());
            const auto m = listening.match(log);
            if (m.hasMatch())
                daemonAddress = m.captured(1);
        }
        if (!daemonAddress.isEmpty()) {
            if (options.daemonPid)
                *options.daemonPid = daemon.processId();
            benchmark::RunSpecifiedBenchmarks();
            rc = 0;
        } else {
            std::fprintf(stderr, "el daemon no arrancó:\n%s\n", qPrintable(log));
        }
        if (beforeStop)
            beforeStop();
        ::kill(pid_t(daemon.processId()), SIGTERM);
        daemon.waitForFinished(30000);
    }
    benchmark::Shutdown();
    detail::runAdmin(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    PQfinish(admin);
    return rc;
}

} // namespace orv::bench
