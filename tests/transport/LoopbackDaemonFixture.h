#pragma once

#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/SqlBackend.h"
#include "appserver/grpc/AppServerService.h"
#include "db/TempPgDatabase.h"
#include "db/TempSqliteDatabase.h"
#include "transport/AppServerApi.h"

#include <grpcpp/security/credentials.h>
#include <grpcpp/server_builder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>

namespace orv::testsupport {

enum class LoopbackEngine
{
    Sqlite,
    Postgres
};

/// The demo database on the engine of the test's parameter (PostgreSQL only when
/// ORV_TEST_PG_URI names a server), users of the test's own, and the daemon's service on a
/// loopback port of its own; sessions log in through the gRPC API as a client program does, and
/// `own` reads the database behind the server's back.
///
///     void SetUp() override { start({{"UNO", "C", 1, "SSSSSSSSS"}}); }
///     auto api = session("UNO", 1, QStringLiteral("PUESTO-7"));
class LoopbackDaemonTest : public ::testing::TestWithParam<LoopbackEngine>
{
protected:
    static inline const QString kPassword = QStringLiteral("clave de prueba");

    struct User
    {
        const char* code;
        const char* type;
        int company; // the user's company, the only one he is linked to
        const char* rights;
    };

    // Skips the test on PostgreSQL without a server; a fatal failure or a skip leaves the
    // service unstarted, so callers end their SetUp with it.
    void start(std::initializer_list<User> users)
    {
        if (GetParam() == LoopbackEngine::Postgres) {
            pg.emplace();
            if (!pg->available())
                GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
            database = pg->uri();
        } else {
            database = sqlite.path();
        }
        ASSERT_EQ(appserver::commandDemo(database, 0, kPassword), 0);
        for (const User& u : users)
            ASSERT_EQ(appserver::commandUser(database, QString::fromLatin1(u.code),
                                             QString::fromLatin1(u.type), u.company,
                                             QString::number(u.company),
                                             QString::fromLatin1(u.rights), kPassword),
                      0);
        server = appserver::Server::open({.database = database, .workerThreads = 2});
        service = std::make_unique<appserver::AppServerService>(server, 2, false);
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        ASSERT_TRUE(service->start(builder));
        own = appserver::openBackend(database)->connect();
    }

    void TearDown() override
    {
        if (service)
            service->shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
    }

    // A session of a user in a company over gRPC; `machine` is the workstation's name its login
    // reports (none when empty).
    std::unique_ptr<transport::AppServerApi> session(const QString& user, int company,
                                                     const QString& machine = {})
    {
        auto api =
            transport::connect(QStringLiteral("DCOM"), QStringLiteral("127.0.0.1:%1").arg(port));
        QVariantList request{QString(),
                             user,
                             kPassword,
                             QStringLiteral("C"),
                             company,
                             QStringLiteral("QBeNives"),
                             QStringLiteral("127.0.0.1"),
                             QStringLiteral("DCOM")};
        if (!machine.isEmpty())
            request << machine;
        const transport::MethodResult r =
            api->call(QStringLiteral("ProgramLogin"), {request, QVariant(), QString()});
        EXPECT_NE(r.result.toInt(), 1) << r.args.value(2).toString().toStdString();
        return api;
    }

    TempSqliteDatabase sqlite;
    std::optional<TempPgDatabase> pg;
    QString database;
    std::shared_ptr<appserver::Server> server;
    std::unique_ptr<appserver::AppServerService> service;
    std::unique_ptr<appserver::SqlConnection> own;
    int port = 0;
};

} // namespace orv::testsupport
