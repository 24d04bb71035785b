/*
 * Runs the server inside the test process behind a real gRPC port and checks what reaches the
 * client when a limit is hit: a message that is too big, or a database that refuses writes.
 * LoopbackService owns the service for one test, so the calls go through the wire encoding and the
 * status mapping. The size test uses the application's own client, while the database test uses a
 * bare stub to see the raw status code and trailers. The log limiter is tested alone, with made-up
 * times.
 */
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/grpc/AppServerService.h"
#include "appserver/grpc/LogLimiter.h"
#include "db/GradesDelta.h"
#include "db/TempPgDatabase.h"
#include "db/TempSqliteDatabase.h"
#include "platform/Exceptions.h"
#include "transport/AppServerApi.h"
#include "transport/WireCodec.h"
#include "transport/appserver.grpc.pb.h"

#include <gtest/gtest.h>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <QStringList>

using namespace orv;
using namespace orv::transport;

namespace {

const QString kPassword = QStringLiteral("secreto");

// The password must be the one given to commandDemo, or the login is refused. The two empty values
// after the list hold the places of the answer's list and error text.
QVariantList loginArgs()
{
    return {QVariantList{QStringLiteral("host"), QStringLiteral("ADMIN"), kPassword,
                         QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")},
            QVariant(), QString()};
}

// A service over `server` on a free loopback port, with the daemon's receive limit.
struct LoopbackService
{
    // Port 0 lets the system pick a free one. The builder only keeps the pointer and writes the
    // number when the server starts, so address() is meaningful only once `started` is true.
    LoopbackService(std::shared_ptr<appserver::Server> server, int maxReceiveBytes)
        : service(std::move(server), 2, false)
    {
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        builder.SetMaxReceiveMessageSize(maxReceiveBytes);
        started = service.start(builder);
    }
    // The deadline lets calls still running go on for five seconds at most.
    ~LoopbackService()
    {
        if (started)
            service.shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port); }

    appserver::AppServerService service;
    int port = 0;
    bool started = false;
};

} // namespace

TEST(DaemonLimits, AMessageAboveTheReceiveLimitIsRefusedInSpanishAndTheNextCallsWork)
{
    // Declared before the daemon so that it is destroyed after it: the server must let go of the
    // database before its file goes.
    testsupport::TempSqliteDatabase db;
    ASSERT_EQ(appserver::commandDemo(db.path(), 0, kPassword), 0);
    LoopbackService daemon(appserver::Server::open({.database = db.path()}), 1 << 20);
    ASSERT_TRUE(daemon.started);
    auto api = connect(QStringLiteral("DCOM"), daemon.address());
    ASSERT_EQ(api->call(QStringLiteral("ProgramLogin"), loginArgs()).result.toInt(), 0);

    // 1,048,576 letters already fill the limit of 1 << 20 bytes, and the SQL text in front takes
    // the message over it. The letters sit behind a `--` comment, so the statement itself is valid
    // and size is the only ground for refusal.
    const QString huge(1 << 20, QLatin1Char('x'));
    try {
        api->getRecords(QStringLiteral("DtsPBeNives"), QStringLiteral("SELECT 1 -- ") + huge, {});
        FAIL() << "no error";
    } catch (const ETransportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no acepta un mensaje tan grande")))
            << e.message().toStdString();
    }
    // Uses the same connection and session: the refusal must cost neither.
    EXPECT_EQ(api->call(QStringLiteral("BuscarFechaServidor"), {}).result.typeId(),
              QMetaType::QDateTime);
}

// A database that takes no writes is a state of the server: a generic client reads it from the
// status code (not UNKNOWN), ours from the class and the Spanish message beside it.
TEST(DaemonLimits, AFullOrReadOnlyDatabaseIsAnsweredWithItsOwnStatus)
{
    testsupport::TempPgDatabase pg;
    if (!pg.available())
        GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
    ASSERT_EQ(appserver::commandDemo(pg.uri(), 0, kPassword), 0);
    LoopbackService daemon(appserver::Server::open({.database = pg.uri()}), 64 << 20);
    ASSERT_TRUE(daemon.started);

    auto stub = rpc::AppServer::NewStub(
        grpc::CreateChannel(daemon.address().toStdString(), grpc::InsecureChannelCredentials()));
    rpc::CallRequest login;
    login.set_method("ProgramLogin");
    encodeVariantList(loginArgs(), login.mutable_args());
    rpc::CallResponse answer;
    {
        grpc::ClientContext context;
        ASSERT_TRUE(stub->Call(&context, login, &answer).ok());
    }
    // The token comes as raw bytes in the answer, but the session metadata carries it as hex text.
    const std::string session =
        QByteArray::fromStdString(answer.session_token()).toHex().toStdString();
    // An OK status alone does not prove the login worked; without a token the calls below would
    // fail for another reason.
    ASSERT_FALSE(session.empty());

    struct Case
    {
        const char* sqlstate;
        grpc::StatusCode code;
        const char* text;
    };
    const Case cases[] = {
        {"disk_full", grpc::StatusCode::RESOURCE_EXHAUSTED, "La base de datos está llena"},
        {"read_only_sql_transaction", grpc::StatusCode::FAILED_PRECONDITION,
         "La base de datos está en modo de solo lectura"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sqlstate);
        // PL/pgSQL takes a condition name as ERRCODE, so the trigger can imitate a full disk or a
        // read-only transaction without either being real.
        pg.exec(QStringLiteral("CREATE OR REPLACE FUNCTION orv_test_refuse() RETURNS trigger "
                               "LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'sin escritura' USING "
                               "ERRCODE = '%1'; END$$")
                    .arg(QLatin1String(c.sqlstate)));
        // The second case finds the trigger of the first still there, and creating it again would
        // fail.
        pg.exec(QStringLiteral("DROP TRIGGER IF EXISTS orv_test_refuse ON be_nives"));
        pg.exec(QStringLiteral("CREATE TRIGGER orv_test_refuse BEFORE INSERT ON be_nives FOR EACH "
                               "ROW EXECUTE FUNCTION orv_test_refuse()"));
        rpc::ApplyRequest apply;
        apply.set_provider("DtsPBeDNive");
        encodeDelta(testsupport::newGradeDelta(1, 1, QStringLiteral("Z%1").arg(++n),
                                               QStringLiteral("Nuevo")),
                    apply.mutable_delta());
        grpc::ClientContext context;
        context.AddMetadata(kSessionMetadata, session);
        rpc::ApplyResult result;
        const grpc::Status status = stub->ApplyUpdates(&context, apply, &result);
        EXPECT_EQ(status.error_code(), c.code);
        const auto& trailers = context.GetServerTrailingMetadata();
        const auto message = trailers.find(kErrorMessageMetadata);
        ASSERT_NE(message, trailers.end());
        // The trailer's value is not zero-terminated, so its size has to be passed along.
        EXPECT_TRUE(QString::fromUtf8(message->second.data(), qsizetype(message->second.size()))
                        .startsWith(QString::fromUtf8(c.text)));
    }
}

TEST(LogLimiter, LetsAFewLinesThroughAMinuteAndCountsTheRest)
{
    // Times are passed in, so a minute goes by without waiting. The loop covers 0 to 999 ms: three
    // lines pass and 1000 - 3 = 997 are held back.
    QStringList written;
    appserver::LogLimiter limiter(3, [&](const QString& line) { written << line; });
    const auto start = appserver::LogLimiter::Clock::now();
    for (int i = 0; i < 1000; ++i)
        limiter.log(QStringLiteral("mal formado %1").arg(i), start + std::chrono::milliseconds(i));
    EXPECT_EQ(written,
              (QStringList{QStringLiteral("mal formado 0"), QStringLiteral("mal formado 1"),
                           QStringLiteral("mal formado 2")}));
    // The next minute says how many were left out, then goes on.
    limiter.log(QStringLiteral("otro"), start + std::chrono::seconds(61));
    ASSERT_EQ(written.size(), 5);
    EXPECT_EQ(written[3], QStringLiteral("(997 mensajes parecidos omitidos en el último minuto)"));
    EXPECT_EQ(written[4], QStringLiteral("otro"));
    // The summary has already been written and nothing was dropped since, so flushing adds no
    // line.
    limiter.flush();
    EXPECT_EQ(written.size(), 5);
}
