/*
 * Starts the built server executable as a child process and checks it from outside, by its exit
 * codes, its log and what clients get over the network. runCommand handles commands that end by
 * themselves, while Daemon keeps a `serve` process alive and learns its port from the log. The
 * DaemonServe fixture prepares a database and a configuration file, which a test may change before
 * it starts a daemon, since the daemon gets them at start. The TLS tests share one environment
 * variable that selects the client's trusted root, so it must be cleared after use. Only the
 * configuration defaults are read in-process, through loadDaemonConfig.
 */
#include "appserver/grpc/Daemon.h"
#include "db/TempPgDatabase.h"
#include "db/TempSqliteDatabase.h"
#include "platform/Exceptions.h"
#include "transport/AppServerApi.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <thread>

using namespace orv::transport;
using orv::ETransportError;
using orv::testsupport::TempPgDatabase;
using orv::testsupport::TempSqliteDatabase;

namespace {

// Without ORV_BIN_DIR the executable is looked for in the current directory.
QString executable()
{
    const QString dir = qEnvironmentVariable("ORV_BIN_DIR");
    return QDir(dir.isEmpty() ? QStringLiteral(".") : dir)
        .filePath(QStringLiteral("orvane-appserver"));
}

// Runs one administration command to its end; answers its exit code.
int runCommand(const QStringList& args, const QByteArray& input = {}, QString* errors = nullptr,
               QString* output = nullptr)
{
    QProcess p;
    p.start(executable(), args);
    // -1 stands for a program that did not start or that crashed, which keeps both apart from the
    // exit codes 0, 1 and 2 the tests expect.
    if (!p.waitForStarted(10000))
        return -1;
    p.write(input);
    // Closing the input gives the command an end of file, so one that reads a password gets an
    // answer even when `input` is empty.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (errors)
        *errors = QString::fromUtf8(p.readAllStandardError());
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The daemon in a child process on a free loopback port of its own choosing.
class Daemon
{
public:
    // Blocks until the log names the port or the process ends. In the second case the port stays
    // 0, so a test must check port() before it connects.
    explicit Daemon(const QString& configFile)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(executable(),
                        {QStringLiteral("serve"), QStringLiteral("--config"), configFile});
        const QRegularExpression listening(QStringLiteral("escuchando en 127\\.0\\.0\\.1:(\\d+)"));
        while (m_process.state() != QProcess::NotRunning && m_port == 0) {
            // This waits on standard output, the default read channel, while the line sought comes
            // on standard error; the 200 ms timeout is what paces the reading.
            m_process.waitForReadyRead(200);
            // The text is gathered and searched as a whole, because the line may arrive in pieces.
            m_log += QString::fromUtf8(m_process.readAllStandardError());
            const auto m = listening.match(m_log);
            if (m.hasMatch())
                m_port = m.captured(1).toInt();
        }
    }
    // Covers tests that leave early on a failed assertion or never call terminate(). Waiting after
    // the kill keeps the child from outliving the temporary files it uses.
    ~Daemon()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    int port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // SIGTERM, then the exit code of a normal exit (-1 for a crash or a hang).
    int terminate()
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(60000))
            return -1;
        // What the daemon wrote after it began listening is read only here, so log() shows the
        // traces and the stop message only after terminate().
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString log() const { return m_log; }

private:
    QProcess m_process;
    QString m_log;
    int m_port = 0;
};

// `name` becomes the suffix of the test's name, so it may hold only letters, digits and
// underscores.
struct Backend
{
    const char* name;
    bool postgres;
};

// Gives each test its own database, filled with demo data, and a configuration with port 0. Tests
// that need a fixed port or another setting edit the file at `config` first.
class DaemonServe : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        if (GetParam().postgres) {
            pg = std::make_unique<TempPgDatabase>();
            // Skipping in SetUp also keeps the test body from running, so the tests need no check
            // of their own.
            if (!pg->available())
                GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
            database = pg->uri();
        } else {
            database = sqlite.path();
        }
        ASSERT_EQ(runCommand({QStringLiteral("init"), database}), 0);
        // The command reads the administrator's password from its standard input. Its output is
        // kept so that a test can check that the database password is masked in it.
        ASSERT_EQ(runCommand({QStringLiteral("demo"), database}, "secreto\n", nullptr, &demoOutput),
                  0);
        config = dir.filePath(QStringLiteral("appserver.ini"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The login test looks for these values again: the date format, the 3 threads and the
        // trace flag come back in the login answer. Tests that pin the port replace the `listen`
        // text literally, so its spelling here must match theirs. The file is closed when SetUp
        // returns, before a daemon reads it.
        f.write("[server]\nlisten = 127.0.0.1:0\nthreads = 3\ntrace = true\n"
                "date_format = dd/mm/yyyy\nstatement_timeout_ms = 20000\ndatabase = " +
                database.toUtf8() + "\n");
    }

    TempSqliteDatabase sqlite;
    // Null in the SQLite runs; the database is created only when the parameter asks for it.
    std::unique_ptr<TempPgDatabase> pg;
    QTemporaryDir dir;
    QString database;
    QString config;
    QString demoOutput;
};

TEST_P(DaemonServe, ServesLoginAndQueriesAndStopsCleanlyOnSigterm)
{
    // The file asks for port 0, so the real port is known only from the daemon's log.
    Daemon daemon(config);
    ASSERT_NE(daemon.port(), 0) << daemon.log().toStdString();
    {
        auto api = connect(QStringLiteral("DCOM"), daemon.address());
        const MethodResult r =
            api->call(QStringLiteral("ProgramLogin"),
                      {QVariantList{QStringLiteral("host"), QStringLiteral("ADMIN"),
                                    QStringLiteral("secreto"), QStringLiteral("C"), 1,
                                    QStringLiteral("QBeNives"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("DCOM")},
                       QVariant(), QString()});
        // A result of 1 means the login was refused; the reason is then in the third argument and
        // the answer's list in the second.
        ASSERT_NE(r.result.toInt(), 1) << r.args.value(2).toString().toStdString();
        const QVariantList response = r.args.value(1).toList();
        ASSERT_GE(response.size(), 16);
        // The list is read by position: 0 is the database kind, 13 the date format, 14 the threads
        // and 15 the trace flag. The size check before it keeps these reads in range.
        EXPECT_EQ(response[0].toString(), GetParam().postgres ? "PG" : "SQLITE");
        EXPECT_EQ(response[13].toString(), QStringLiteral("dd/mm/yyyy"));
        EXPECT_EQ(response[14].toInt(), 3);
        EXPECT_EQ(response[15].toBool(), true);
        const DataPacket levels =
            api->getRecords(QStringLiteral("DtsPBeNives"),
                            QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR"),
                            {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, 1}});
        EXPECT_GT(levels.rowCount(), 0);
        EXPECT_GE(levels.indexOf(QStringLiteral("NOM_GRAE")), 0);
        if (GetParam().postgres) {
            // Client texts run as the least-privilege role, which may not call set_config.
            const DataPacket who = api->getRecords(QStringLiteral("DtsPTemporal"),
                                                   QStringLiteral("SELECT current_user AS U"), {});
            EXPECT_EQ(who.value(0, 0).toString(), QStringLiteral("orv_app"));
            EXPECT_THROW(api->getRecords(QStringLiteral("DtsPTemporal"),
                                         QStringLiteral("SELECT set_config('role', 'orv', false)"),
                                         {}),
                         orv::EDatabaseError);
        }
    }
    // The client went out of scope above, so no connection of this test is open when the daemon is
    // told to stop.
    EXPECT_EQ(daemon.terminate(), 0) << daemon.log().toStdString();
    EXPECT_TRUE(daemon.log().contains(QLatin1String("detenido")));
    EXPECT_TRUE(daemon.log().contains(QLatin1String("traza: Call ProgramLogin")));
    // Neither the users' password nor the database's ever reaches the log.
    EXPECT_FALSE(daemon.log().contains(QLatin1String("secreto")));
    // A SQLite path has no password part, so these checks take effect only for a database URI that
    // carries one.
    const QString dbPassword = QUrl(database).password();
    if (!dbPassword.isEmpty()) {
        EXPECT_FALSE(daemon.log().contains(dbPassword));
        EXPECT_FALSE(demoOutput.contains(dbPassword)) << demoOutput.toStdString();
        // Proves that the URI was printed with its password masked, and not merely left out.
        EXPECT_TRUE(demoOutput.contains(QLatin1String(":****@"))) << demoOutput.toStdString();
    }
}

// The design limit of the configuration holds over the wire: a design above it comes back to the
// client as the server's refusal, whole, and one below it is stored.
TEST_P(DaemonServe, RefusesADesignAboveTheConfiguredLimitOverTheWire)
{
    // The file has a single section, so a line added at its end still belongs to [server].
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("max_design_kb = 64\n");
    f.close();
    Daemon daemon(config);
    ASSERT_NE(daemon.port(), 0) << daemon.log().toStdString();
    auto api = connect(QStringLiteral("DCOM"), daemon.address());
    const MethodResult r = api->call(
        QStringLiteral("ProgramLogin"),
        {QVariantList{QStringLiteral("host"), QStringLiteral("ADMIN"), QStringLiteral("secreto"),
                      QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")},
         QVariant(), QString()});
    ASSERT_NE(r.result.toInt(), 1) << r.args.value(2).toString().toStdString();

    // Builds a delta that inserts one report. The number is part of the row, which lets the query
    // at the end tell which of the two designs was stored.
    const auto report = [](int number, const QByteArray& design) {
        Delta d;
        d.tableName = QStringLiteral("GN_DREPO");
        d.fields = {{QStringLiteral("FOR_DREP"), FieldType::String, 20, true, true},
                    {QStringLiteral("RMT_DREP"), FieldType::Integer, 0, true, true},
                    {QStringLiteral("NOM_DREP"), FieldType::String, 50},
                    {QStringLiteral("REP_PLAN"), FieldType::Blob}};
        d.rows = {{UpdateKind::Insert,
                   {},
                   {QStringLiteral("QBeNives"), number, QStringLiteral("Listado"), design},
                   {}}};
        return d;
    };
    // 100 KB is 102,400 bytes against a limit of 64 * 1024 = 65,536. The transport error is caught
    // first because it would mean the message was lost on the way, whereas the test wants the
    // server's own words.
    try {
        api->applyUpdates(QStringLiteral("DtsPDRepo"), report(1, QByteArray(100 * 1024, 'x')),
                          "clave-grande");
        ADD_FAILURE() << "a design of 100 KB was stored";
    } catch (const ETransportError& e) {
        ADD_FAILURE() << "the refusal is no transport failure: " << e.message().toStdString();
    } catch (const orv::Exception& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("El diseño guardado en REP_PLAN ocupa 100 KB; "
                                                 "el servidor admite diseños de hasta 64 KB."));
    }
    // 60 * 1024 = 61,440 bytes is under the limit, so the same connection can store this one after
    // the refusal.
    EXPECT_EQ(api->applyUpdates(QStringLiteral("DtsPDRepo"), report(2, QByteArray(60 * 1024, 'x')),
                                "clave-chica")
                  .errorCount,
              0);
    const DataPacket stored =
        api->getRecords(QStringLiteral("DtsPTemporal"),
                        QStringLiteral("SELECT RMT_DREP, LENGTH(REP_PLAN) AS L FROM GN_DREPO"), {});
    // A single row, numbered 2 and with its full length, shows that the refused design left
    // nothing behind.
    ASSERT_EQ(stored.rowCount(), 1);
    EXPECT_EQ(stored.value(0, 0).toInt(), 2);
    EXPECT_EQ(stored.value(0, 1).toLongLong(), 60 * 1024);
    EXPECT_EQ(daemon.terminate(), 0) << daemon.log().toStdString();
}

// SIGTERM while a call runs: the daemon stops taking new calls but answers the running one
// before it exits.
TEST_P(DaemonServe, ASecondDaemonOnATakenPortRefusesToStart)
{
    Daemon first(config);
    ASSERT_NE(first.port(), 0) << first.log().toStdString();
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    // The second daemon gets the same configuration except for the port, so the taken port is what
    // stops it.
    text.replace("listen = 127.0.0.1:0", "listen = 127.0.0.1:" + QByteArray::number(first.port()));
    const QString second = dir.filePath(QStringLiteral("second.ini"));
    QFile g(second);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(text);
    g.close();

    QProcess p;
    p.start(executable(), {QStringLiteral("serve"), QStringLiteral("--config"), second});
    // The process has to end by itself. It is killed only after 30 seconds, so that a failing run
    // leaves no daemon behind.
    const bool ended = p.waitForFinished(30000);
    if (!ended)
        p.kill();
    ASSERT_TRUE(ended) << "the second daemon started on a taken port";
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(u"no se puede escuchar"));
}

TEST_P(DaemonServe, SigtermLetsTheRunningCallFinish)
{
    // The database kind makes no difference to this check, so it runs on SQLite alone.
    if (GetParam().postgres)
        GTEST_SKIP() << "una vez basta";
    Daemon daemon(config);
    ASSERT_NE(daemon.port(), 0) << daemon.log().toStdString();
    auto api = connect(QStringLiteral("DCOM"), daemon.address());
    api->call(
        QStringLiteral("ProgramLogin"),
        {QVariantList{QStringLiteral("host"), QStringLiteral("ADMIN"), QStringLiteral("secreto"),
                      QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")},
         QVariant(), QString()});
    ASSERT_TRUE(api->hasSession());
    // Written by the thread and read only after join(), so they need no lock. -1 cannot be
    // mistaken for a count.
    qint64 counted = -1;
    std::string failure;
    std::thread call([&] {
        // An exception that left the thread would end the whole test program, so it is kept as
        // text and compared after the join.
        try {
            // The query counts from 1 to 3,000,000 inside the database, which keeps the call busy
            // without sending more than one row.
            const DataPacket p = api->getRecords(
                QStringLiteral("DtsPTemporal"),
                QStringLiteral("WITH RECURSIVE c(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM c "
                               "WHERE N < 3000000) SELECT COUNT(*) AS T FROM c"),
                {});
            counted = p.value(0, 0).toLongLong();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the call is on its way
    // The signal must go out before the join, while the query may still be running. From the
    // thread's start to the join there is no ASSERT, because an early return would destroy a
    // running thread and abort the program.
    const int exitCode = daemon.terminate();
    call.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(counted, 3000000);
    EXPECT_EQ(exitCode, 0) << daemon.log().toStdString();
}

// The daemon goes away and comes back on the same port: the connection refuses at once while it
// is gone (nothing sent) and reaches the new daemon without waiting out a long backoff. The new
// daemon does not know the old session.
TEST_P(DaemonServe, ConnectionFindsARestartedDaemon)
{
    if (GetParam().postgres)
        GTEST_SKIP() << "no depende de la base de datos";
    // Held by pointer so that it can be destroyed in the middle of the test, while the client
    // connection stays alive.
    auto first = std::make_unique<Daemon>(config);
    ASSERT_NE(first->port(), 0) << first->log().toStdString();
    const int port = first->port();
    auto api = connect(QStringLiteral("DCOM"), first->address());
    api->call(
        QStringLiteral("ProgramLogin"),
        {QVariantList{QStringLiteral("host"), QStringLiteral("ADMIN"), QStringLiteral("secreto"),
                      QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")},
         QVariant(), QString()});
    ASSERT_TRUE(api->hasSession());
    ASSERT_EQ(first->terminate(), 0);
    first.reset();

    // FAIL() returns from the test and does not throw, so it never lands in the handler below.
    try {
        api->call(QStringLiteral("BuscarFechaServidor"), {});
        FAIL() << "no error";
    } catch (const orv::ETransportError& e) {
        // The client must know that nothing was sent, which tells the caller that the call can be
        // repeated without doing its work twice.
        EXPECT_FALSE(e.outcomeUnknown()) << e.message().toStdString();
    }

    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    // The client keeps the address it was given, so the new daemon has to listen on the old port
    // and not on a free one.
    text.replace("listen = 127.0.0.1:0", "listen = 127.0.0.1:" + QByteArray::number(port));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    Daemon second(config);
    ASSERT_EQ(second.port(), port) << second.log().toStdString();
    try {
        api->call(QStringLiteral("BuscarFechaServidor"), {});
        FAIL() << "no error";
    } catch (const orv::EInvalidOperation& e) {
        // This refusal can only come from a daemon that answered, so it also proves the
        // reconnection. A transport error is of another class and would escape the handler and
        // fail the test.
        EXPECT_EQ(e.message(), QStringLiteral("Sesión no válida"));
    }
    EXPECT_EQ(second.terminate(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, DaemonServe,
                         ::testing::Values(Backend{"sqlite", false}, Backend{"postgres", true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A self-signed certificate for 127.0.0.1 and its key, made now; false when openssl is missing.
bool makeCertificate(const QString& cert, const QString& key)
{
    QProcess openssl;
    // The address goes into subjectAltName because the clients connect by IP address and the name
    // check needs a match. `-nodes` leaves the key without a passphrase, which a daemon started by
    // a test could not type in.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    // Tells a missing openssl from a failing one only by the path taken: both give false, and the
    // tests are then skipped.
    if (!openssl.waitForStarted(5000))
        return false;
    openssl.waitForFinished(60000);
    return openssl.exitCode() == 0;
}

// Logs in through a fresh connection trusting the root in `ca` (none: plain text).
void loginThrough(const QString& address, const QString& ca)
{
    // The variable has to be set before connect(), whose connection is to use it.
    if (ca.isEmpty())
        qunsetenv("ORV_APPSERVER_CA");
    else
        qputenv("ORV_APPSERVER_CA", ca.toUtf8());
    // Runs also when the login throws, as several callers expect it to. It removes the variable
    // instead of putting an earlier value back.
    const auto restore = qScopeGuard([] { qunsetenv("ORV_APPSERVER_CA"); });
    auto api = connect(QStringLiteral("DCOM"), address, std::chrono::milliseconds(3000));
    api->call(
        QStringLiteral("ProgramLogin"),
        {QVariantList{QStringLiteral("host"), QStringLiteral("ADMIN"), QStringLiteral("secreto"),
                      QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")},
         QVariant(), QString()});
}

} // namespace

// With a certificate configured the daemon speaks TLS only: a client that trusts the
// certificate's root logs in, a plain-text client gets a transport error.
TEST(DaemonTls, ServesTlsWhenCertificateAndKeyAreSet)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("server.crt"));
    if (!makeCertificate(cert, dir.filePath(QStringLiteral("server.key"))))
        GTEST_SKIP() << "openssl no disponible";

    TempSqliteDatabase db;
    ASSERT_EQ(runCommand({QStringLiteral("demo"), db.path()}, "secreto\n"), 0);
    const QString config = dir.filePath(QStringLiteral("tls.ini"));
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The certificate and key names are relative, and the child runs in the test's own working
    // directory. The daemon therefore has to look for them beside the configuration file.
    f.write("[server]\nlisten = 127.0.0.1:0\ntls_cert = server.crt\ntls_key = server.key\n"
            "database = " +
            db.path().toUtf8() + "\n");
    f.close();
    Daemon daemon(config);
    ASSERT_NE(daemon.port(), 0) << daemon.log().toStdString();
    EXPECT_TRUE(daemon.log().contains(QLatin1String("TLS")));

    // The trust variable is not set yet, so this client speaks plain text to a TLS port.
    EXPECT_THROW(
        {
            auto plain =
                connect(QStringLiteral("DCOM"), daemon.address(), std::chrono::milliseconds(2000));
            plain->call(QStringLiteral("BuscarFechaServidor"), {});
        },
        ETransportError);

    qputenv("ORV_APPSERVER_CA", cert.toUtf8());
    try {
        auto api = connect(QStringLiteral("DCOM"), daemon.address());
        const MethodResult r =
            api->call(QStringLiteral("ProgramLogin"),
                      {QVariantList{QStringLiteral("host"), QStringLiteral("ADMIN"),
                                    QStringLiteral("secreto"), QStringLiteral("C"), 1,
                                    QStringLiteral("QBeNives"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("DCOM")},
                       QVariant(), QString()});
        EXPECT_NE(r.result.toInt(), 1);
        EXPECT_TRUE(api->hasSession());
    } catch (...) {
        // Clears the variable before passing the exception on, or later tests in this process
        // would connect with TLS to plain daemons.
        qunsetenv("ORV_APPSERVER_CA");
        throw;
    }
    qunsetenv("ORV_APPSERVER_CA");
    EXPECT_EQ(daemon.terminate(), 0);
}

// A client that does not trust the daemon's certificate (another self-signed one, or the
// system's roots only) gets no session, and a client configured for TLS never falls back to
// plain text with a daemon that speaks it.
TEST(DaemonTls, UntrustedCertificatesAndPlainTextAreRefused)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("server.crt"));
    const QString other = dir.filePath(QStringLiteral("other.crt"));
    if (!makeCertificate(cert, dir.filePath(QStringLiteral("server.key"))) ||
        !makeCertificate(other, dir.filePath(QStringLiteral("other.key"))))
        GTEST_SKIP() << "openssl no disponible";
    TempSqliteDatabase db;
    ASSERT_EQ(runCommand({QStringLiteral("demo"), db.path()}, "secreto\n"), 0);
    // Both daemons use the same database, so the TLS keys are the only difference between their
    // configurations. The file is closed when the lambda returns, before the daemon reads it.
    const auto configFile = [&](const char* name, bool tls) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[server]\nlisten = 127.0.0.1:0\ndatabase = " + db.path().toUtf8() + "\n");
        if (tls)
            f.write("tls_cert = server.crt\ntls_key = server.key\n");
        return path;
    };
    Daemon secure(configFile("tls.ini", true));
    ASSERT_NE(secure.port(), 0) << secure.log().toStdString();
    EXPECT_THROW(loginThrough(secure.address(), other), ETransportError);
    const QString system = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
    // The system's bundle is not at this path on each distribution, so the check is left out where
    // it is missing.
    if (QFile::exists(system)) {
        EXPECT_THROW(loginThrough(secure.address(), system), ETransportError);
    }
    // The counterpart of the refusals above: the same daemon accepts the right root, so trust was
    // what they failed on.
    EXPECT_NO_THROW(loginThrough(secure.address(), cert));

    Daemon plain(configFile("plain.ini", false));
    ASSERT_NE(plain.port(), 0) << plain.log().toStdString();
    // The root is the valid one for the other daemon, but this one has no TLS. The plain login
    // that follows shows that the daemon itself works.
    EXPECT_THROW(loginThrough(plain.address(), cert), ETransportError);
    EXPECT_NO_THROW(loginThrough(plain.address(), QString()));
}

// `text` is the whole configuration file and `message` a fragment that the error output must
// contain.
struct BadConfig
{
    const char* name;
    const char* text;
    const char* message;
};

class DaemonConfigRefused : public ::testing::TestWithParam<BadConfig>
{};

TEST_P(DaemonConfigRefused, ExitsWithOneAndSaysWhy)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bad.ini"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().text);
    f.close();
    QString errors;
    // The exit code alone would not show which setting was refused, so the error text is checked
    // too.
    EXPECT_EQ(runCommand({QStringLiteral("serve"), QStringLiteral("--config"), file}, {}, &errors),
              1);
    EXPECT_TRUE(errors.contains(QString::fromUtf8(GetParam().message))) << errors.toStdString();
}

// Each case breaks one thing and is otherwise plain, so that the message points at it. For
// example, 4096 MB is 4,294,967,296 bytes, more than a 32-bit size can hold, and `COD NIVE` has a
// space that a simple SQL name cannot have.
INSTANTIATE_TEST_SUITE_P(
    Cases, DaemonConfigRefused,
    ::testing::Values(
        BadConfig{"noDatabase", "[server]\nlisten = 127.0.0.1:0\n", "Falta 'database'"},
        BadConfig{"badThreads", "[server]\ndatabase = x.sqlite\nthreads = cero\n", "'threads'"},
        BadConfig{"zeroIdle", "[server]\ndatabase = x.sqlite\nsession_idle_minutes = 0\n",
                  "'session_idle_minutes'"},
        BadConfig{"wordIdle", "[server]\ndatabase = x.sqlite\nsession_idle_minutes = ocho\n",
                  "'session_idle_minutes'"},
        BadConfig{"zeroStall", "[server]\ndatabase = x.sqlite\nstream_stall_timeout_ms = 0\n",
                  "'stream_stall_timeout_ms'"},
        BadConfig{"hugeMessages", "[server]\ndatabase = x.sqlite\nmax_message_mb = 4096\n",
                  "'max_message_mb'"},
        BadConfig{"standbyNotPostgres",
                  "[server]\ndatabase = x.sqlite\nstandby_database = otra.sqlite\n",
                  "'standby_database'"},
        BadConfig{"halfTls", "[server]\ndatabase = x.sqlite\ntls_cert = a.crt\n",
                  "'tls_cert' y 'tls_key'"},
        BadConfig{"badListen", "[server]\ndatabase = x.sqlite\nlisten = 999.1.1.1:1\n",
                  "no se puede escuchar"},
        BadConfig{"studiesNameNotPlain",
                  "[server]\ndatabase = x.sqlite\nstudies_level = COD NIVE\n",
                  "'studies_level' debe ser un nombre SQL simple"},
        BadConfig{"studiesTableMissing",
                  "[server]\ndatabase = x.sqlite\nstudies_table = HV_ESTUDIOS\n",
                  "No existe en la base de datos la tabla de estudios HV_ESTUDIOS "
                  "('studies_table')"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DaemonConfig, ReadsWorkersAndSessionExpiryWithTheirDefaults)
{
    QTemporaryDir dir;
    // Rewrites the same file on each call, so no setting is carried over from the load before.
    const auto load = [&](const QByteArray& text) {
        const QString file = dir.filePath(QStringLiteral("appserver.ini"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[server]\ndatabase = x.sqlite\n" + text);
        f.close();
        return orv::appserver::loadDaemonConfig(file);
    };
    const auto defaults = load({});
    EXPECT_EQ(defaults.server.workerThreads, 1);
    EXPECT_EQ(defaults.server.sessionIdleTimeout, std::chrono::hours(8));
    EXPECT_EQ(defaults.server.sessionCacheTime, std::chrono::seconds(2));
    EXPECT_EQ(defaults.server.streamStallTimeout, std::chrono::seconds(10));
    // The units differ by key: the idle time is in minutes, the cache and stall times in
    // milliseconds.
    const auto set = load("threads = 24\nsession_idle_minutes = 15\nsession_cache_ms = 500\n"
                          "stream_stall_timeout_ms = 2500\n");
    EXPECT_EQ(set.server.workerThreads, 24);
    EXPECT_EQ(set.server.sessionIdleTimeout, std::chrono::minutes(15));
    EXPECT_EQ(set.server.sessionCacheTime, std::chrono::milliseconds(500));
    EXPECT_EQ(set.server.streamStallTimeout, std::chrono::milliseconds(2500));
    for (const char* bad : {"0", "60001", "dos"})
        EXPECT_THROW(load(QByteArray("session_cache_ms = ") + bad), orv::EConvertError) << bad;

    // The setting is in KB and the field in bytes: 512 becomes 524,288, and the largest value,
    // 65536, becomes 67,108,864.
    EXPECT_EQ(defaults.server.maxDesignBytes, 4 * 1024 * 1024);
    EXPECT_EQ(load("max_design_kb = 512\n").server.maxDesignBytes, 512 * 1024);
    EXPECT_EQ(load("max_design_kb = 65536\n").server.maxDesignBytes, 64 * 1024 * 1024);
    // 63 and 65537 lie just outside the range on either side. A word and a negative number must
    // give the same message, which is why the text is compared and not only the class.
    for (const char* bad : {"63", "65537", "cuatro", "-1"}) {
        try {
            load(QByteArray("max_design_kb = ") + bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const orv::EConvertError& e) {
            EXPECT_EQ(e.message(), "'max_design_kb' debe ser un número entre 64 y 65536");
        }
    }
}

TEST(DaemonCommands, UsageErrorsAreInSpanish)
{
    QString errors;
    // Exit code 2 means the command line was wrong, while 1 means a well-formed command that could
    // not do its work, as with the missing password below.
    EXPECT_EQ(runCommand({QStringLiteral("borrar")}, {}, &errors), 2);
    EXPECT_TRUE(errors.contains(QStringLiteral("orden desconocida: borrar")));
    EXPECT_EQ(runCommand({QStringLiteral("user"), QStringLiteral("x.sqlite"), QStringLiteral("U"),
                          QStringLiteral("--type"), QStringLiteral("Z"),
                          QStringLiteral("--company"), QStringLiteral("1")},
                         {}, &errors),
              2);
    EXPECT_TRUE(errors.contains(QStringLiteral("--type debe ser C, D o A")));
    TempSqliteDatabase db;
    EXPECT_EQ(runCommand({QStringLiteral("demo"), db.path()}, "", &errors), 1);
    EXPECT_TRUE(errors.contains(QStringLiteral("falta la clave")));
    // The password has to be checked before the database is created, so a failed demo leaves no
    // file behind.
    EXPECT_FALSE(QFile::exists(db.path()));
}

} // namespace
