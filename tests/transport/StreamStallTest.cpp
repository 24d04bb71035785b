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
// reading: the stream is ended after the stall deadline and the thread serves the next login.
TEST(StreamStall, AReaderThatStopsReadingDoesNotHoldTheWorker)
{
    TempSqliteDatabase db;
    ASSERT_EQ(appserver::commandDemo(db.path(), 0, QStringLiteral("secreto")), 0);
    auto server = appserver::Server::open({.database = db.path(),
                                           .workerThreads = 1,
                                           .streamStallTimeout = std::chrono::milliseconds(300)});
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
    EXPECT_FALSE(login(*stub, std::chrono::seconds(20)).empty());

    // The stalled stream was ended by the server with a status, not left hanging.
    rpc::Packet more;
    int read = 0;
    while (reader->Read(&more))
        ++read;
    const grpc::Status status = reader->Finish();
    EXPECT_FALSE(status.ok());
    EXPECT_LT(read, 399);
    service.shutdown(in(std::chrono::seconds(5)));
}
