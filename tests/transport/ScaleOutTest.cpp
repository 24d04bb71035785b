// Two daemons on one PostgreSQL database and a client whose server text lists both: the calls
// spread over them, the session is served by either, and a daemon killed in the middle of the
// applies loses no change and doubles none (an apply in doubt goes again, with its idempotency
// key, to whichever daemon answers).
#include "appserver/SqlBackend.h"
#include "db/GradesDelta.h"
#include "db/TempPgDatabase.h"
#include "platform/Exceptions.h"
#include "transport/AppServerApi.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/byte_buffer.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

using namespace orv::transport;
using orv::ETransportError;
using orv::testsupport::TempPgDatabase;

namespace {

QString executable()
{
    const QString dir = qEnvironmentVariable("ORV_BIN_DIR");
    return QDir(dir.isEmpty() ? QStringLiteral(".") : dir)
        .filePath(QStringLiteral("orvane-appserver"));
}

int runCommand(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(executable(), args);
    if (!p.waitForStarted(10000))
        return -1;
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A daemon in a child process, on a port of its choosing the first time and on the same port
// when it starts again.
class DaemonProcess
{
public:
    DaemonProcess(const QTemporaryDir& dir, const QString& name, const QString& database)
        : m_config(dir.filePath(name + QStringLiteral(".ini"))), m_database(database)
    {
        start();
    }
    ~DaemonProcess() { stop(); }

    void start()
    {
        QFile f(m_config);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("[server]\nlisten = 127.0.0.1:%1\nthreads = 4\ntrace = true\n"
                               "database = %2\n")
                    .arg(m_port)
                    .arg(m_database)
                    .toUtf8());
        f.close();
        m_process = std::make_unique<QProcess>();
        m_process->start(executable(),
                         {QStringLiteral("serve"), QStringLiteral("--config"), m_config});
        const QRegularExpression listening(QStringLiteral("escuchando en 127\\.0\\.0\\.1:(\\d+)"));
        QString log;
        while (m_process->state() != QProcess::NotRunning) {
            m_process->waitForReadyRead(200);
            log += QString::fromUtf8(m_process->readAllStandardError());
            if (const auto m = listening.match(log); m.hasMatch()) {
                m_port = m.captured(1).toInt();
                break;
            }
        }
        m_log += log;
        m_pid = m_process->processId();
    }
    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        collect();
    }
    // What it logged so far (its trace names every call it served).
    QString log()
    {
        collect();
        return m_log;
    }
    qint64 pid() const { return m_pid; }
    // Stops it as systemd does (SIGTERM); true when it ended within `ms`.
    bool terminate(int ms)
    {
        ::kill(pid_t(m_pid), SIGTERM);
        const bool ended = m_process->waitForFinished(ms);
        collect();
        return ended;
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // Running and listening (a daemon killed from outside is seen only after a wait for it).
    bool up()
    {
        if (m_process->state() == QProcess::Running)
            m_process->waitForFinished(10);
        return m_port != 0 && m_process->state() == QProcess::Running;
    }

private:
    void collect()
    {
        if (!m_process)
            return;
        // Without an event loop the child's output is read only while waiting for it.
        while (m_process->state() == QProcess::Running && m_process->waitForReadyRead(100))
            m_log += QString::fromUtf8(m_process->readAllStandardError());
        m_log += QString::fromUtf8(m_process->readAllStandardError());
    }

    QString m_config;
    QString m_database;
    std::unique_ptr<QProcess> m_process;
    QString m_log;
    int m_port = 0;
    qint64 m_pid = 0;
};

Delta oneGrade(int n)
{
    return orv::testsupport::newGradeDelta(1, 7, QStringLiteral("K%1").arg(n),
                                           QStringLiteral("Grado %1").arg(n));
}

int traced(DaemonProcess& d, const QString& call)
{
    return int(d.log().count(QStringLiteral("traza: ") + call));
}

// The standard health check, as a balancing client asks it: the whole server (service "")
// answered SERVING (field 1 = 1).
// The standard health check's answer (the bytes of the message), as a balancing client asks it
// for the whole server (service "").
std::string healthCheck(const std::shared_ptr<grpc::Channel>& channel)
{
    grpc::GenericStub stub(channel);
    grpc::CompletionQueue cq;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
    // service = "" (the whole server), written out: an empty buffer is no message to gRPC.
    grpc::Slice whole(std::string("\x0a\x00", 2));
    const grpc::ByteBuffer request(&whole, 1);
    auto call = stub.PrepareUnaryCall(&context, "/grpc.health.v1.Health/Check", request, &cq);
    call->StartCall();
    grpc::ByteBuffer response;
    grpc::Status status;
    call->Finish(&response, &status, &status);
    void* tag = nullptr;
    bool ok = false;
    std::string bytes;
    std::vector<grpc::Slice> slices;
    if (cq.Next(&tag, &ok) && status.ok() && response.Dump(&slices).ok())
        for (const grpc::Slice& slice : slices)
            bytes.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    cq.Shutdown();
    while (cq.Next(&tag, &ok)) {
    }
    return bytes;
}

TEST(ScaleOut, TheDaemonAnswersTheStandardHealthCheckAsServing)
{
    TempPgDatabase pg;
    if (!pg.available())
        GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
    ASSERT_EQ(runCommand({QStringLiteral("init"), pg.uri()}), 0);
    QTemporaryDir dir;
    DaemonProcess daemon(dir, QStringLiteral("salud"), pg.uri());
    ASSERT_TRUE(daemon.up()) << daemon.log().toStdString();
    const auto channel =
        grpc::CreateChannel(daemon.address().toStdString(), grpc::InsecureChannelCredentials());
    EXPECT_EQ(healthCheck(channel), std::string("\x08\x01", 2));
}

// A health watch as a balancing client keeps it: the request, then the statuses as they come.
class HealthWatch
{
public:
    HealthWatch(const std::shared_ptr<grpc::Channel>& channel, const std::string& service)
        : m_stub(channel)
    {
        m_context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(60));
        m_call = m_stub.PrepareCall(&m_context, "/grpc.health.v1.Health/Watch", &m_cq);
        m_call->StartCall(tag(1));
        std::string request;
        if (!service.empty())
            request = std::string("\x0a", 1) + char(service.size()) + service;
        else
            request = std::string("\x0a\x00", 2);
        grpc::Slice slice(request);
        grpc::ByteBuffer buffer(&slice, 1);
        m_started = next(1) && (m_call->Write(buffer, tag(2)), next(2)) &&
                    (m_call->WritesDone(tag(3)), next(3));
    }
    ~HealthWatch()
    {
        m_context.TryCancel();
        m_cq.Shutdown();
        void* t = nullptr;
        bool ok = false;
        while (m_cq.Next(&t, &ok)) {
        }
    }
    bool started() const { return m_started; }
    // The next status sent (the bytes of the message), or "" when the stream ended.
    std::string read()
    {
        grpc::ByteBuffer buffer;
        m_call->Read(&buffer, tag(4));
        if (!next(4))
            return {};
        std::vector<grpc::Slice> slices;
        (void)buffer.Dump(&slices);
        std::string bytes;
        for (const grpc::Slice& s : slices)
            bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
        return bytes;
    }
    grpc::Status finish()
    {
        grpc::Status status;
        m_call->Finish(&status, tag(5));
        (void)next(5);
        return status;
    }

private:
    static void* tag(std::intptr_t n) { return reinterpret_cast<void*>(n); }
    bool next(std::intptr_t expected)
    {
        void* t = nullptr;
        bool ok = false;
        return m_cq.Next(&t, &ok) && t == tag(expected) && ok;
    }

    grpc::GenericStub m_stub;
    grpc::ClientContext m_context;
    grpc::CompletionQueue m_cq;
    std::unique_ptr<grpc::GenericClientAsyncReaderWriter> m_call;
    bool m_started = false;
};

// A watch is answered "serving" (or "service unknown" for another service) and stays open
// without keeping a worker; when the daemon stops it says "not serving" and ends the stream,
// and open watches (one of a client that went away) do not hold the stop up to its deadline.
TEST(ScaleOut, HealthWatchesStayOpenAndHearNotServingWhenTheDaemonStops)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("salud.db"));
    ASSERT_EQ(runCommand({QStringLiteral("init"), database}), 0);
    DaemonProcess daemon(dir, QStringLiteral("salud"), database);
    ASSERT_TRUE(daemon.up()) << daemon.log().toStdString();

    const auto channel =
        grpc::CreateChannel(daemon.address().toStdString(), grpc::InsecureChannelCredentials());
    // More watches than the daemon has worker threads (4): none of them keeps one.
    std::vector<std::unique_ptr<HealthWatch>> watches;
    for (int i = 0; i < 6; ++i) {
        watches.push_back(std::make_unique<HealthWatch>(channel, std::string()));
        ASSERT_TRUE(watches.back()->started());
        EXPECT_EQ(watches.back()->read(), std::string("\x08\x01", 2)) << i;
    }
    HealthWatch other(channel, "otro.Servicio");
    EXPECT_EQ(other.read(), std::string("\x08\x03", 2));
    {
        // A client that goes away with its watch open.
        const auto gone =
            grpc::CreateCustomChannel(daemon.address().toStdString(),
                                      grpc::InsecureChannelCredentials(), grpc::ChannelArguments());
        HealthWatch w(gone, std::string());
        EXPECT_EQ(w.read(), std::string("\x08\x01", 2));
    }
    // The daemon still answers calls while the watches are open (this one has no session).
    auto api = connect(QStringLiteral("DCOM"), daemon.address());
    EXPECT_THROW(api->call(QStringLiteral("BuscarFechaServidor"), {QVariant()}),
                 orv::EInvalidOperation);

    // The watches are read while the daemon stops, as a client's own threads would.
    std::vector<std::string> heard;
    std::thread reader([&] {
        for (auto& w : watches) {
            heard.push_back(w->read());
            heard.push_back(w->read());
            heard.push_back(w->finish().ok() ? "ok" : "error");
        }
    });
    // Its drain deadline is 30 s: ending well before says the watches did not wait for it.
    const bool ended = daemon.terminate(15000);
    reader.join();
    ASSERT_TRUE(ended) << daemon.log().toStdString();
    for (size_t i = 0; i < watches.size(); ++i) {
        EXPECT_EQ(heard[3 * i], std::string("\x08\x02", 2)) << i;
        EXPECT_EQ(heard[3 * i + 1], std::string()) << i;
        EXPECT_EQ(heard[3 * i + 2], "ok") << i;
    }
}

// A daemon whose database takes no writes (here one made read-only with its sessions ended,
// which is what a standby looks like to a daemon that asks for a writable server) answers the
// health service "not serving", and its open watches hear it, so that balancing clients leave
// it; once the database takes writes again the same watches hear "serving".
TEST(ScaleOut, ADaemonWithoutAWritableDatabaseIsNotServingUntilItHasOneAgain)
{
    TempPgDatabase pg;
    if (!pg.available())
        GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
    ASSERT_EQ(runCommand({QStringLiteral("init"), pg.uri()}), 0);
    QTemporaryDir dir;
    DaemonProcess daemon(dir, QStringLiteral("primario"),
                         pg.uri() + QStringLiteral("?target_session_attrs=read-write"));
    ASSERT_TRUE(daemon.up()) << daemon.log().toStdString();
    const auto channel =
        grpc::CreateChannel(daemon.address().toStdString(), grpc::InsecureChannelCredentials());
    HealthWatch watch(channel, std::string());
    ASSERT_TRUE(watch.started());
    ASSERT_EQ(watch.read(), std::string("\x08\x01", 2));

    const auto setReadOnly = [&](bool on) {
        pg.exec(QStringLiteral("BEGIN READ WRITE; ALTER DATABASE %1 %2; COMMIT")
                    .arg(pg.name(), on ? QStringLiteral("SET default_transaction_read_only = on")
                                       : QStringLiteral("RESET default_transaction_read_only")));
    };
    setReadOnly(true);
    pg.endSessions(QStringLiteral("orvane-appserver"));
    // Its probe finds the database gone within a second or two (no client call needed).
    EXPECT_EQ(watch.read(), std::string("\x08\x02", 2)) << daemon.log().toStdString();
    EXPECT_EQ(healthCheck(channel), std::string("\x08\x02", 2));

    setReadOnly(false);
    EXPECT_EQ(watch.read(), std::string("\x08\x01", 2)) << daemon.log().toStdString();
    EXPECT_EQ(healthCheck(channel), std::string("\x08\x01", 2));
    const QString log = daemon.log();
    EXPECT_TRUE(log.contains(QStringLiteral("la base de datos no admite escrituras")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("la base de datos vuelve a admitir escrituras")))
        << log.toStdString();
}

// An apply whose database connection breaks while its commit runs (a deferred trigger holds the
// commit, and the session is ended meanwhile, as a crash of the primary would) is in doubt on
// the daemon; the client sends it again at once under the same key, and it lands once.
TEST(ScaleOut, AnApplyWhoseCommitWasCutIsSentAgainUnderItsKeyAndLandsOnce)
{
    TempPgDatabase pg;
    if (!pg.available())
        GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
    ASSERT_EQ(runCommand({QStringLiteral("init"), pg.uri()}), 0);
    ASSERT_EQ(runCommand({QStringLiteral("demo"), pg.uri()}, "secreto\n"), 0);
    pg.exec(QStringLiteral("CREATE TABLE slow_flag (on_ boolean)"));
    pg.exec(QStringLiteral("INSERT INTO slow_flag VALUES (true)"));
    pg.exec(QStringLiteral("GRANT SELECT ON slow_flag TO PUBLIC"));
    pg.exec(QStringLiteral(
        "CREATE FUNCTION slow_commit() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN IF EXISTS "
        "(SELECT 1 FROM slow_flag) THEN PERFORM pg_sleep(30); END IF; RETURN NULL; END$$"));
    pg.exec(QStringLiteral("CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON be_nives "
                           "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION "
                           "slow_commit()"));
    QTemporaryDir dir;
    DaemonProcess one(dir, QStringLiteral("uno"), pg.uri());
    DaemonProcess two(dir, QStringLiteral("dos"), pg.uri());
    ASSERT_TRUE(one.up()) << one.log().toStdString();
    ASSERT_TRUE(two.up()) << two.log().toStdString();
    auto api = connect(QStringLiteral("DCOM"), one.address() + QLatin1Char(',') + two.address());
    const MethodResult login = api->call(
        QStringLiteral("ProgramLogin"),
        {QVariantList{QStringLiteral("host"), QStringLiteral("ADMIN"), QStringLiteral("secreto"),
                      QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")},
         QVariant(), QString()});
    ASSERT_NE(login.result.toInt(), 1) << login.args.value(2).toString().toStdString();

    std::thread admin([&] {
        // Once the commit sleeps: the next commits do not, and this one's session ends.
        pg.exec(QStringLiteral(
            "DO $$BEGIN FOR i IN 1..1000 LOOP PERFORM pg_stat_clear_snapshot(); EXIT WHEN "
            "EXISTS (SELECT 1 FROM pg_stat_activity WHERE datname = current_database() AND "
            "wait_event = 'PgSleep' AND application_name = 'orvane-appserver'); PERFORM "
            "pg_sleep(0.02); END LOOP; END$$"));
        pg.exec(QStringLiteral("DELETE FROM slow_flag"));
        pg.exec(QStringLiteral(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
            "current_database() AND application_name = 'orvane-appserver' AND wait_event = "
            "'PgSleep'"));
    });
    const ApplyResult r =
        api->applyUpdates(QStringLiteral("DtsPBeDNive"), oneGrade(1), QByteArray("en-duda-1"));
    admin.join();
    EXPECT_EQ(r.errorCount, 0);
    EXPECT_EQ(pg.value(QStringLiteral("SELECT COUNT(*) FROM be_nives WHERE cod_empr = 1 AND "
                                      "cod_nive = 7 AND cod_grae = 'K1'")),
              QStringLiteral("1"));
    // Sent twice: the first attempt was answered in doubt, the second applied it.
    EXPECT_EQ(traced(one, QStringLiteral("ApplyUpdates")) +
                  traced(two, QStringLiteral("ApplyUpdates")),
              2);
    // One apply answered in doubt (its trace line; the engine's words have a line of their own).
    const QString logs = one.log() + two.log();
    EXPECT_EQ(
        logs.count(QRegularExpression(QStringLiteral("traza: ApplyUpdates .*EDatabaseInDoubt"))), 1)
        << logs.toStdString();
}

TEST(ScaleOut, TwoDaemonsShareTheSessionAndAKilledOneLosesAndDoublesNoApply)
{
    TempPgDatabase pg;
    if (!pg.available())
        GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
    ASSERT_EQ(runCommand({QStringLiteral("init"), pg.uri()}), 0);
    ASSERT_EQ(runCommand({QStringLiteral("demo"), pg.uri()}, "secreto\n"), 0);
    QTemporaryDir dir;
    DaemonProcess one(dir, QStringLiteral("uno"), pg.uri());
    DaemonProcess two(dir, QStringLiteral("dos"), pg.uri());
    ASSERT_TRUE(one.up()) << one.log().toStdString();
    ASSERT_TRUE(two.up()) << two.log().toStdString();

    auto api = connect(QStringLiteral("DCOM"), one.address() + QLatin1Char(',') + two.address());
    const MethodResult login = api->call(
        QStringLiteral("ProgramLogin"),
        {QVariantList{QStringLiteral("host"), QStringLiteral("ADMIN"), QStringLiteral("secreto"),
                      QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")},
         QVariant(), QString()});
    ASSERT_NE(login.result.toInt(), 1) << login.args.value(2).toString().toStdString();

    // Logged in on one of them; the queries that follow go to both with that session (the
    // second daemon takes the calls once the channel has connected to it too).
    for (int batch = 0; batch < 50; ++batch) {
        for (int i = 0; i < 4; ++i)
            ASSERT_GT(api->getRecords(QStringLiteral("DtsPBeNives"),
                                      QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1"),
                                      {})
                          .rowCount(),
                      0);
        if (traced(one, QStringLiteral("GetRecords")) > 0 &&
            traced(two, QStringLiteral("GetRecords")) > 0)
            break;
    }
    EXPECT_EQ(traced(one, QStringLiteral("Call ProgramLogin")) +
                  traced(two, QStringLiteral("Call ProgramLogin")),
              1);
    EXPECT_GT(traced(one, QStringLiteral("GetRecords")), 0);
    EXPECT_GT(traced(two, QStringLiteral("GetRecords")), 0);

    // 1,000 applies, each under its own key; the first daemon is killed at the 300th (while an
    // apply may be running on it), started again at the 500th, and the second one is killed at
    // the 700th. An apply whose outcome is unknown goes again under the same key.
    constexpr int kApplies = 1000;
    std::atomic<int> done{0};
    const qint64 pidOne = one.pid(), pidTwo = two.pid();
    std::thread killer([&] {
        while (done < 300)
            std::this_thread::yield();
        ::kill(pid_t(pidOne), SIGKILL);
        while (done < 700)
            std::this_thread::yield();
        ::kill(pid_t(pidTwo), SIGKILL);
    });
    int inDoubt = 0, replayed = 0, failures = 0;
    for (int n = 0; n < kApplies && failures == 0; ++n) {
        if (n == 500) {
            one.stop();
            one.start();
            ASSERT_TRUE(one.up()) << one.log().toStdString();
        }
        const QByteArray key = QByteArray("scale-out-") + QByteArray::number(n);
        for (int attempt = 0;; ++attempt) {
            try {
                const ApplyResult r =
                    api->applyUpdates(QStringLiteral("DtsPBeDNive"), oneGrade(n), key);
                EXPECT_EQ(r.errorCount, 0) << "apply " << n;
                replayed += r.replayed ? 1 : 0;
                break;
            } catch (const ETransportError& e) {
                inDoubt += e.outcomeUnknown() ? 1 : 0;
                if (attempt == 100) {
                    ADD_FAILURE() << "apply " << n << ": " << e.message().toStdString();
                    ++failures;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        ++done;
    }
    done = kApplies;
    killer.join();

    const auto owner = orv::appserver::openBackend(pg.uri())->connect();
    const DataPacket counts = owner->queryAll(
        QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT COD_GRAE) FROM BE_NIVES "
                       "WHERE COD_EMPR = 1 AND COD_NIVE = 7 AND COD_GRAE LIKE 'K%'"),
        {});
    EXPECT_EQ(counts.value(0, 0).toInt(), kApplies);
    EXPECT_EQ(counts.value(0, 1).toInt(), kApplies);
    // Both daemons served applies of the one session, each while the other was down.
    EXPECT_GT(traced(one, QStringLiteral("ApplyUpdates")), 0);
    EXPECT_GT(traced(two, QStringLiteral("ApplyUpdates")), 0);
    std::cout << "aplicaciones en duda: " << inDoubt << ", respondidas del registro: " << replayed
              << "\n";

    // With both up again, a daemon that dies while the client waits costs the client nothing:
    // a read and an apply under a key go again to the other daemon (the client's RR pick may
    // still be the dead one, whose end it has not seen yet). Once for each kind of call.
    const auto read = [&] {
        return api->getRecords(QStringLiteral("DtsPBeNives"),
                               QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1"), {});
    };
    int extra = 0;
    const std::function<void()> nextCalls[] = {
        [&] {
            for (int i = 0; i < 4; ++i)
                EXPECT_NO_THROW(read()) << "lectura " << i;
        },
        [&] {
            for (int i = 0; i < 4; ++i) {
                const int n = kApplies + extra++;
                EXPECT_NO_THROW(api->applyUpdates(QStringLiteral("DtsPBeDNive"), oneGrade(n),
                                                  QByteArray("scale-out-") + QByteArray::number(n)))
                    << "aplicación " << i;
            }
        }};
    for (const auto& calls : nextCalls) {
        for (DaemonProcess* d : {&one, &two}) {
            if (!d->up()) {
                d->stop();
                d->start();
                ASSERT_TRUE(d->up()) << d->log().toStdString();
            }
            const int before = traced(*d, QStringLiteral("GetRecords"));
            for (int i = 0; i < 200 && traced(*d, QStringLiteral("GetRecords")) == before; ++i)
                read();
            ASSERT_GT(traced(*d, QStringLiteral("GetRecords")), before);
        }
        ::kill(pid_t(one.pid()), SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        calls();
    }
    const DataPacket total = owner->queryAll(
        QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_GRAE LIKE 'K%'"),
        {});
    EXPECT_EQ(total.value(0, 0).toInt(), kApplies + extra);
}

} // namespace
