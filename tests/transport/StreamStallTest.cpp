#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/grpc/AppServerService.h"
#include "db/TempSqliteDatabase.h"
#include "transport/WireCodec.h"
#include "transport/appserver.grpc.pb.h"

#include <gtest/gtest.h>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/channel_arguments.h>

#include <thread>

using namespace orv;
using namespace orv::transport;
using orv::testsupport::TempSqliteDatabase;

namespace {

std::chrono::system_clock::time_point in(std::chrono::milliseconds ms)
{
    return std::chrono::system_clock::now() + ms;
}

// Logs ADMIN in on a channel of its own; answers the session token (empty on failure).
std::string login(rpc::AppServer::Stub& stub, std::chrono::milliseconds deadline)
{
    rpc::CallRequest request;
    request.set_method("ProgramLogin");
    encodeVariantList(
        {QVariantList{QStringLiteral("host"), QStringLiteral("ADMIN"), QStringLiteral("secreto"),
                      QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")},
         QVariant(), QString()},
        request.mutable_args());
    grpc::ClientContext context;
    context.set_deadline(in(deadline));
    rpc::CallResponse response;
    if (!stub.Call(&context, request, &response).ok())
        return {};
    return response.session_token();
}

} // namespace

// One worker thread, and a client that starts a 40 MB read, takes one message and stops
// reading: the thread serves the next login at once (well before the stall deadline, which a
// thread waiting on the write would have had to reach first), and the stream is ended once
// its reader has taken nothing for the stall timeout.
TEST(StreamStall, AReaderThatStopsReadingDoesNotHoldTheWorker)
{
    TempSqliteDatabase db;
    ASSERT_EQ(appserver::commandDemo(db.path(), 0, QStringLiteral("secreto")), 0);
    constexpr auto kStall = std::chrono::seconds(3);
    auto server = appserver::Server::open(
        {.database = db.path(), .workerThreads = 1, .streamStallTimeout = kStall});
    appserver::AppServerService service(server, 1, false);
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    ASSERT_TRUE(service.start(builder));
    const std::string address = "127.0.0.1:" + std::to_string(port);

    auto slowStub =
        rpc::AppServer::NewStub(grpc::CreateChannel(address, grpc::InsecureChannelCredentials()));
    const std::string token = login(*slowStub, std::chrono::seconds(10));
    ASSERT_FALSE(token.empty());
    rpc::GetRecordsRequest request;
    request.set_provider("DtsPTemporal");
    request.set_command_text(
        "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 400) "
        "SELECT n, printf('%.*c', 100000, 'x') AS t FROM r");
    grpc::ClientContext slow;
    slow.set_deadline(in(std::chrono::seconds(120)));
    slow.AddMetadata(kSessionMetadata, QByteArray::fromStdString(token).toHex().toStdString());
    auto reader = slowStub->GetRecords(&slow, request);
    rpc::Packet first;
    ASSERT_TRUE(reader->Read(&first));

    // Another client, on its own connection, logs in while the first one reads no further.
    auto stub =
        rpc::AppServer::NewStub(grpc::CreateChannel(address, grpc::InsecureChannelCredentials()));
    EXPECT_FALSE(login(*stub, kStall - std::chrono::seconds(1)).empty());

    // The stalled stream is ended by the server with a status, not left hanging.
    std::this_thread::sleep_for(kStall + std::chrono::seconds(1));
    rpc::Packet more;
    int read = 0;
    while (reader->Read(&more))
        ++read;
    const grpc::Status status = reader->Finish();
    EXPECT_FALSE(status.ok());
    EXPECT_LT(read, 399);
    service.shutdown(in(std::chrono::seconds(5)));
}

// A session may hold a few reads open at once, not more: one stopped reader cannot open
// statements (and take connections) without end. The others' sessions are not counted with it.
TEST(StreamStall, ASessionHoldsOnlyAFewReadsOpenAtOnce)
{
    TempSqliteDatabase db;
    ASSERT_EQ(appserver::commandDemo(db.path(), 0, QStringLiteral("secreto")), 0);
    auto server = appserver::Server::open({.database = db.path(),
                                           .workerThreads = 2,
                                           .streamStallTimeout = std::chrono::seconds(30)});
    appserver::AppServerService service(server, 2, false);
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    ASSERT_TRUE(service.start(builder));
    const std::string address = "127.0.0.1:" + std::to_string(port);
    // Each read on a connection of its own, as a stopped reader's window fills its connection.
    const auto ownConnection = [&] {
        grpc::ChannelArguments args;
        args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
        return rpc::AppServer::NewStub(
            grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), args));
    };
    auto stub = ownConnection();
    const std::string token = login(*stub, std::chrono::seconds(10));
    ASSERT_FALSE(token.empty());

    rpc::GetRecordsRequest big;
    big.set_provider("DtsPTemporal");
    big.set_command_text(
        "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 400) "
        "SELECT n, printf('%.*c', 100000, 'x') AS t FROM r");
    std::vector<std::unique_ptr<rpc::AppServer::Stub>> stubs;
    const auto open = [&](grpc::ClientContext& context, const std::string& session) {
        context.set_deadline(in(std::chrono::seconds(60)));
        context.AddMetadata(kSessionMetadata,
                            QByteArray::fromStdString(session).toHex().toStdString());
        stubs.push_back(ownConnection());
        return stubs.back()->GetRecords(&context, big);
    };
    constexpr int kAllowed = appserver::AppServerService::kMaxStreamsPerSession;
    std::vector<std::unique_ptr<grpc::ClientContext>> contexts;
    std::vector<std::unique_ptr<grpc::ClientReader<rpc::Packet>>> readers;
    for (int i = 0; i < kAllowed; ++i) {
        contexts.push_back(std::make_unique<grpc::ClientContext>());
        readers.push_back(open(*contexts.back(), token));
        rpc::Packet first;
        ASSERT_TRUE(readers.back()->Read(&first)) << i;
    }
    // A small read's outcome: its status alone (a refused call sends no message to read).
    const auto smallRead = [&](const std::string& session) {
        grpc::ClientContext context;
        context.set_deadline(in(std::chrono::seconds(20)));
        context.AddMetadata(kSessionMetadata,
                            QByteArray::fromStdString(session).toHex().toStdString());
        rpc::GetRecordsRequest small;
        small.set_provider("DtsPTemporal");
        small.set_command_text("SELECT 1 AS uno");
        auto reader = stub->GetRecords(&context, small);
        // Initial metadata first: a refused call answers with its status alone.
        reader->WaitForInitialMetadata();
        rpc::Packet packet;
        while (reader->Read(&packet)) {
        }
        return reader->Finish();
    };
    const grpc::Status refused = smallRead(token);
    EXPECT_EQ(refused.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
    EXPECT_NE(refused.error_message().find("Demasiadas consultas abiertas"), std::string::npos);
    // Another session reads as usual.
    EXPECT_TRUE(smallRead(login(*stub, std::chrono::seconds(10))).ok());

    // A read that ends gives its place back.
    contexts.front()->TryCancel();
    rpc::Packet rest;
    while (readers.front()->Read(&rest)) {
    }
    bool opened = false;
    for (int attempt = 0; attempt < 50 && !opened; ++attempt) {
        opened = smallRead(token).ok();
        if (!opened)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(opened);
    for (auto& c : contexts)
        c->TryCancel();
    for (auto& r : readers) {
        while (r->Read(&rest)) {
        }
    }
    service.shutdown(in(std::chrono::seconds(5)));
}
