/*
 * Drives the gRPC client API against a real AppServerService over loopback TCP. The GrpcLoopback
 * fixture builds one demo database and one service for the whole suite, and its tests open their
 * own api objects with connect() and log in where they need a session. Refused logins come back as
 * result 1 with a text, while other failures arrive as exceptions whose class, message and outcome
 * flag are checked. Since the database is shared, the test that inserts a row deletes it before
 * ending. The GrpcConnect tests use no service, only a bad protocol name or a bare socket.
 */
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/grpc/AppServerService.h"
#include "db/TempSqliteDatabase.h"
#include "platform/Exceptions.h"
#include "transport/AppServerApi.h"

#include <gtest/gtest.h>

#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orv;
using namespace orv::transport;
using orv::testsupport::TempSqliteDatabase;

namespace {

// The server reads the login by position, so the order matters: the user at index 1, the password
// at 2 and the company at 4.
QVariantList loginRequest(const QString& user, const QString& password)
{
    return {QStringLiteral("host"),
            user,
            password,
            QStringLiteral("C"),
            1,
            QStringLiteral("QBeNives"),
            QStringLiteral("127.0.0.1"),
            QStringLiteral("DCOM")};
}

// The two trailing arguments are slots for the answer: tests read the response list from args[1]
// and the error text from args[2]. The outcome is returned unchecked, so a test can expect a
// refusal as well as a success.
MethodResult login(AppServerApi& api, const QString& password = QStringLiteral("secreto"))
{
    return api.call(QStringLiteral("ProgramLogin"),
                    {loginRequest(QStringLiteral("ADMIN"), password), QVariant(), QString()});
}

// A socket bound to a loopback port: listening without ever accepting (a server that hangs),
// or closed again (a port where nothing listens).
class LoopbackSocket
{
public:
    explicit LoopbackSocket(bool listening)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroing the address leaves sin_port at 0, which makes bind() pick a free port;
        // getsockname() then reads back which one it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // With a backlog the kernel completes incoming connections by itself, so a client connects
        // to the listening socket and then waits for bytes that never come. After the close, the
        // port number is still known but connecting to it is refused.
        if (listening) {
            ::listen(m_fd, 16);
        } else {
            ::close(m_fd);
            // Keeps the destructor from closing the same descriptor number a second time, when it
            // may already belong to something else.
            m_fd = -1;
        }
    }
    ~LoopbackSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};

// The real server on a demo SQLite database, served over gRPC on a free loopback port.
class GrpcLoopback : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The demo command sets the password that
    // login() uses by default, so the two texts must stay equal.
    static void SetUpTestSuite()
    {
        db = new TempSqliteDatabase;
        ASSERT_EQ(appserver::commandDemo(db->path(), 0, QStringLiteral("secreto")), 0);
        auto server = appserver::Server::open({.database = db->path(), .workerThreads = 4});
        // These 4 threads are what CallsBeyondTheThreadsWaitTheirTurn counts on: its 12 clients
        // are three times as many. Change both together.
        service = new appserver::AppServerService(server, 4, false);
        grpc::ServerBuilder builder;
        // Port 0 asks for a free port, and gRPC writes the chosen one through the pointer when the
        // server starts. Until then address() would give port 0.
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        ASSERT_TRUE(service->start(builder));
        ASSERT_NE(port, 0);
    }

    // The order matters: running calls first get up to five seconds to end, then the service goes,
    // and the database it works on goes last.
    static void TearDownTestSuite()
    {
        service->shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
        delete service;
        delete db;
    }

    static QString address() { return QStringLiteral("127.0.0.1:%1").arg(port); }

    // Static because GoogleTest makes a new fixture object for each test, while the server has to
    // outlive them all.
    static inline TempSqliteDatabase* db = nullptr;
    static inline appserver::AppServerService* service = nullptr;
    static inline int port = 0;
};

TEST_F(GrpcLoopback, LoginOpensASessionAndReturnsTheResponse)
{
    auto api = connect(QStringLiteral("DCOM"), address());
    // connect() alone opens no session; only a successful ProgramLogin does.
    EXPECT_FALSE(api->hasSession());
    const MethodResult r = login(*api);
    // A fatal check, because the response list below has a meaning only after an accepted login;
    // on failure it prints the server's error text.
    ASSERT_NE(r.result.toInt(), 1) << r.args.value(2).toString().toStdString();
    EXPECT_TRUE(api->hasSession());
    const QVariantList response = r.args.value(1).toList();
    ASSERT_GE(response.size(), 16);
    EXPECT_EQ(response[0].toString(), QStringLiteral("SQLITE"));
    EXPECT_EQ(response[14].toInt(), 4);
    // The session now opens the providers.
    const DataPacket p = api->getRecords(QStringLiteral("DtsPGnEmpre"),
                                         QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE"), {});
    EXPECT_GE(p.rowCount(), 2);
}

TEST_F(GrpcLoopback, WrongPasswordGivesResultOneAndNoSession)
{
    auto api = connect(QStringLiteral("DCOM"), address());
    const MethodResult r = login(*api, QStringLiteral("otra"));
    // A wrong password is an ordinary answer, not an exception: result 1, the reason in args[2],
    // and the api still without a session.
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(r.args.value(2).toString(), QStringLiteral("Usuario o clave inválidos"));
    EXPECT_FALSE(api->hasSession());
}

TEST_F(GrpcLoopback, CallsWithoutSessionAreRefusedWithTheServersError)
{
    auto api = connect(QStringLiteral("DCOM"), address());
    try {
        api->getRecords(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT 1 AS X"), {});
        // FAIL() returns from the test instead of throwing, so the catch below cannot swallow it.
        FAIL() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Sesión no válida"));
    }
    // The refusal covers plain remote calls as well as record requests. After a login this same
    // call serves the other tests as a cheap probe that the session still works.
    EXPECT_THROW(api->call(QStringLiteral("BuscarFechaServidor"), {}), EInvalidOperation);
}

// An error that quotes a huge client value still comes back as itself, cut short.
TEST_F(GrpcLoopback, ErrorsQuotingAHugeValueComeBackCutShort)
{
    auto api = connect(QStringLiteral("DCOM"), address());
    login(*api);
    // 262,144 characters, sent as the provider name because the error message quotes that name.
    const QString huge(256 * 1024, u'p');
    try {
        api->getRecords(huge, QStringLiteral("SELECT 1 AS X"), {});
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Proveedor desconocido: ppp")));
        // The start of the message survives and the rest is dropped: a text that would exceed
        // 262,144 characters must arrive with fewer than 2,100.
        EXPECT_LT(e.message().size(), 2100);
    }
    // The error ends only its own call; the same session goes on answering.
    EXPECT_EQ(api->call(QStringLiteral("BuscarFechaServidor"), {}).result.typeId(),
              QMetaType::QDateTime);
}

TEST_F(GrpcLoopback, DatabaseErrorsKeepTheirClassMessageAndDetails)
{
    auto api = connect(QStringLiteral("DCOM"), address());
    login(*api);
    try {
        api->getRecords(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT * FROM NO_TABLA"),
                        {});
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        // The clerk's words travel as the message, the engine's as the details.
        EXPECT_EQ(e.message(), QStringLiteral("La consulta no es válida; revise los criterios."));
        // Only the table name is looked for, in either case, so the test does not depend on the
        // engine's exact wording.
        EXPECT_TRUE(e.details().contains(QLatin1String("NO_TABLA"), Qt::CaseInsensitive))
            << e.details().toStdString();
    }
    // The connection is fine afterwards.
    EXPECT_EQ(api->call(QStringLiteral("BuscarFechaServidor"), {}).result.typeId(),
              QMetaType::QDateTime);
}

// 200,000 rows are several messages: they come streamed and joined, every row in order.
TEST_F(GrpcLoopback, LargeResultIsStreamedAndJoined)
{
    auto api = connect(QStringLiteral("DCOM"), address());
    login(*api);
    const DataPacket p = api->getRecords(
        QStringLiteral("DtsPTemporal"),
        QStringLiteral("WITH RECURSIVE c(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM c "
                       "WHERE N < 200000) SELECT N, 'fila número ' || N AS T FROM c"),
        {});
    ASSERT_EQ(p.rowCount(), 200000);
    // N starts at 1 while rows count from 0, so row i holds i + 1: row 123456 must read 123457. A
    // lost, repeated or swapped message would shift these values.
    EXPECT_EQ(p.value(0, 0).toInt(), 1);
    EXPECT_EQ(p.value(199999, 0).toInt(), 200000);
    EXPECT_EQ(p.value(123456, 1).toString(), QStringLiteral("fila número 123457"));

    // One value larger than the default message limit of gRPC.
    const DataPacket big =
        api->getRecords(QStringLiteral("DtsPTemporal"),
                        QStringLiteral("SELECT printf('%.*c', 5242880, 'x') AS T"), {});
    // 5,242,880 characters are 5 MiB, above the 4 MiB that gRPC accepts by default. With a single
    // row, splitting the result between rows cannot bring it under the limit.
    ASSERT_EQ(big.rowCount(), 1);
    EXPECT_EQ(big.value(0, 0).toString().size(), 5242880);
}

TEST_F(GrpcLoopback, ParamsExecuteAndIdempotentApplyTravel)
{
    auto api = connect(QStringLiteral("DCOM"), address());
    login(*api);
    // A fixed moment in the past, despite its name. It must lie well before the real clock, since
    // the checks below tell the sent time from the server's stamp.
    const QDateTime now = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    Delta d;
    d.tableName = QStringLiteral("BE_NIVES");
    d.fields = {{"COD_EMPR", FieldType::SmallInt, 0, true, true},
                {"COD_NIVE", FieldType::Integer, 0, true, true},
                {"COD_GRAE", FieldType::String, 16, true, true},
                {"NOM_GRAE", FieldType::String, 128, true},
                {"ACT_USUA", FieldType::String, 8},
                {"ACT_HORA", FieldType::DateTime},
                {"ACT_ESTA", FieldType::String, 1}};
    // An insert leaves the old values empty and gives the new ones, one for each entry of d.fields
    // and in that order.
    d.rows = {{UpdateKind::Insert,
               {},
               {2, 9, QStringLiteral("G1"), QStringLiteral("Grado gRPC"), QStringLiteral("ADMIN"),
                now, QStringLiteral("A")},
               {}}};
    // The key identifies the request, not its content. Sending the same delta with the same key
    // again is reported as replayed, and the single row found below shows that it was not inserted
    // twice.
    const QByteArray key = QUuid::createUuid().toRfc4122();
    const ApplyResult first = api->applyUpdates(QStringLiteral("DtsPBeNives"), d, key);
    EXPECT_EQ(first.errorCount, 0)
        << (first.errors.isEmpty() ? std::string() : first.errors[0].message.toStdString());
    EXPECT_FALSE(first.replayed);
    const ApplyResult again = api->applyUpdates(QStringLiteral("DtsPBeNives"), d, key);
    EXPECT_TRUE(again.replayed);

    const ParamList params = {{"PSM_COD_EMPR", FieldType::SmallInt, 2},
                              {"P_COD_GRAE", FieldType::String, QStringLiteral("G1")}};
    const DataPacket rows = api->getRecords(
        QStringLiteral("DtsPBeNives"),
        QStringLiteral("SELECT NOM_GRAE, ACT_HORA FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR "
                       "AND COD_GRAE = :P_COD_GRAE"),
        params);
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0).toString(), QStringLiteral("Grado gRPC"));
    // The row is stamped with the server's clock, not the time it was sent with; a time
    // travels as a parameter.
    EXPECT_LT(qAbs(rows.value(0, 1).toDateTime().secsTo(QDateTime::currentDateTime())), 60);
    // The row carries today's stamp, so it is later than 2024-05-06 (one row) and earlier than the
    // same day in 2124 (none). A time lost or garbled on the way would break one of the two cases.
    for (const auto& [since, found] : {std::pair{now, 1}, std::pair{now.addYears(100), 0}})
        EXPECT_EQ(api->getRecords(QStringLiteral("DtsPBeNives"),
                                  QStringLiteral("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = "
                                                 ":PSM_COD_EMPR AND COD_GRAE = :P_COD_GRAE AND "
                                                 "ACT_HORA > :PDT_DESDE"),
                                  {params[0], params[1], {"PDT_DESDE", FieldType::DateTime, since}})
                      .rowCount(),
                  found);
    // Checks the affected-row count that execute() returns and also removes the inserted row from
    // the shared database.
    EXPECT_EQ(api->execute(QStringLiteral("DtsPBeNives"),
                           QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR "
                                          "AND COD_GRAE = :P_COD_GRAE"),
                           params),
              1);
}

// The request reached the server and the deadline passed while it ran: the client cannot know
// whether it took effect, and says so.
TEST_F(GrpcLoopback, DeadlineAfterSendingLeavesTheOutcomeUnknown)
{
    auto api = connect(QStringLiteral("DCOM"), address());
    login(*api);
    // Set after the login, so that only the long statement runs under the short limit. Counting
    // 5,000,000 generated rows is meant to outlast 100 ms.
    api->setCallTimeout(std::chrono::milliseconds(100));
    try {
        api->getRecords(QStringLiteral("DtsPTemporal"),
                        QStringLiteral("WITH RECURSIVE c(N) AS (SELECT 1 UNION ALL SELECT N + 1 "
                                       "FROM c WHERE N < 5000000) SELECT COUNT(*) AS T FROM c"),
                        {});
        FAIL() << "no error";
    } catch (const ETransportError& e) {
        EXPECT_TRUE(e.outcomeUnknown());
    }
    // The timeout belongs to the api object and would also cut the probe, which may have to wait
    // while the server is still busy with the abandoned statement.
    api->setCallTimeout(std::chrono::seconds(30));
    EXPECT_EQ(api->call(QStringLiteral("BuscarFechaServidor"), {}).result.typeId(),
              QMetaType::QDateTime);
}

// Three times more clients than the service has threads, each running a statement that keeps
// its thread busy a while: the calls beyond the threads wait their turn, and every one is
// answered with its own rows.
TEST_F(GrpcLoopback, CallsBeyondTheThreadsWaitTheirTurn)
{
    constexpr int kClients = 12;
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    // One slot per client: each thread writes only its own, so no lock is needed, and the slots
    // are read after the joins.
    std::vector<std::string> failures(kClients);
    for (int i = 0; i < kClients; ++i) {
        // The index is copied because the loop changes it while the threads run. The rest is
        // captured by reference, which holds because every thread is joined before the test ends.
        clients.emplace_back([&, i] {
            try {
                auto api = connect(QStringLiteral("DCOM"), address());
                login(*api);
                // Adding the client's index makes each answer unique: client 3 must get 300003, so
                // an answer delivered to the wrong client is noticed.
                const DataPacket p = api->getRecords(
                    QStringLiteral("DtsPTemporal"),
                    QStringLiteral("WITH RECURSIVE c(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM c "
                                   "WHERE N < 300000) SELECT COUNT(*) + %1 AS T FROM c")
                        .arg(i),
                    {});
                if (p.rowCount() == 1 && p.value(0, 0).toInt() == 300000 + i)
                    ++answered;
                else
                    failures[size_t(i)] = "filas inesperadas";
            } catch (const Exception& e) {
                // An exception leaving a thread's function would end the whole test program, so
                // the error is kept as text and checked after the joins.
                failures[size_t(i)] = e.message().toStdString();
            }
        });
    }
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(answered.load(), kClients);
    for (const std::string& f : failures)
        EXPECT_EQ(f, std::string());
}

// A method the service does not know is refused at once, and the thread that took it serves
// the next call.
TEST_F(GrpcLoopback, UnknownMethodIsRefused)
{
    // Goes around AppServerApi and uses a generic stub, which can name a method that the service
    // does not define.
    auto channel = grpc::CreateChannel(address().toStdString(), grpc::InsecureChannelCredentials());
    grpc::GenericStub stub(channel);
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
    grpc::Slice empty("", 0);
    grpc::ByteBuffer request(&empty, 1);
    grpc::ByteBuffer response;
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    grpc::Status status;
    stub.UnaryCall(&context, "/orv.rpc.AppServer/NoExiste", grpc::StubOptions(), &request,
                   &response, [&](grpc::Status s) {
                       // The callback runs on a gRPC thread. Notifying under the lock keeps the
                       // test from waking and destroying the condition variable while notify_one()
                       // is still using it.
                       const std::lock_guard lock(m);
                       status = std::move(s);
                       finished = true;
                       done.notify_one();
                   });
    std::unique_lock lock(m);
    // The predicate covers a callback that ran before the wait began, whose notification would
    // otherwise be missed.
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return finished; }));
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNIMPLEMENTED);

    auto api = connect(QStringLiteral("DCOM"), address());
    EXPECT_NE(login(*api).result.toInt(), 1);
}

TEST_F(GrpcLoopback, BridgeBindsThroughSetAppserver)
{
    auto api = connect(QStringLiteral("BRIDGE"), QString());
    // A BRIDGE api starts without a server, so a call fails as a transport error until
    // Set_Appserver gives it a protocol and an address.
    EXPECT_THROW(login(*api), ETransportError);
    try {
        api->call(QStringLiteral("Set_Appserver"), {QStringLiteral("COM+"), address()});
        FAIL() << "no error";
    } catch (const ETransportError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Protocolo desconocido: COM+"));
    }
    // The refused protocol does not spoil the object: the same api can still be bound and then
    // logs in as usual.
    api->call(QStringLiteral("Set_Appserver"), {QStringLiteral("DCOM"), address()});
    EXPECT_NE(login(*api).result.toInt(), 1);
    EXPECT_TRUE(api->hasSession());
}

TEST(GrpcConnect, UnknownProtocolIsRefused)
{
    try {
        connect(QStringLiteral("SOAP"), QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const ETransportError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Protocolo desconocido: SOAP"));
    }
}

TEST(GrpcConnect, PortWithoutServerFailsBeforeSending)
{
    const LoopbackSocket closed(false);
    try {
        connect(QStringLiteral("DCOM"), closed.address());
        FAIL() << "no error";
    } catch (const ETransportError& e) {
        // Nothing listens on the port, so no request was sent and the failure must not be reported
        // as an unknown outcome. DeadlineAfterSendingLeavesTheOutcomeUnknown checks the opposite
        // case.
        EXPECT_FALSE(e.outcomeUnknown());
    }
}

// A server that takes the connection and never answers: the call's deadline ends it.
TEST(GrpcConnect, ServerThatNeverAnswersEndsAtTheDeadline)
{
    const LoopbackSocket hanging(true);
    try {
        // Both the connection and the later calls are limited to 300 ms. The error may come from
        // connect() or from login(), so both stand inside the try.
        auto api =
            connect(QStringLiteral("DCOM"), hanging.address(), std::chrono::milliseconds(300));
        api->setCallTimeout(std::chrono::milliseconds(300));
        login(*api);
        FAIL() << "no error";
    } catch (const ETransportError&) {
        SUCCEED();
    }
}

} // namespace
