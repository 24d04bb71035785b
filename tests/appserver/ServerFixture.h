/*
 * Seeds a demo database and opens a server on it for every test, once per engine given as the test
 * parameter. SetUp has to finish seeding before it opens the server, and login then uses the demo
 * password the seeding was given. Tests reach the same database directly through the database
 * member.
 */
#pragma once

#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "db/GradesDelta.h"
#include "db/TempPgDatabase.h"
#include "db/TempSqliteDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace orv::appserver::test {

enum class Engine
{
    Sqlite,
    Postgres
};

inline std::string engineName(const ::testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

inline const QString kDemoPassword = QStringLiteral("clave de prueba");

using testsupport::gradesDelta;

/// A demo database on the engine of the test's parameter (PostgreSQL only when
/// ORV_TEST_PG_URI names a server), with a server open on it.
class ServerFixture : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once, leaving server null; GoogleTest then does not run
        // the test body.
        if (GetParam() == Engine::Postgres) {
            pg.emplace();
            if (!pg->available())
                GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
            database = pg->uri();
        } else {
            database = sqlite.path();
        }
        ASSERT_EQ(commandDemo(database, 0, kDemoPassword), 0);
        ServerConfig config;
        config.database = database;
        server = Server::open(config);
    }

    static QVariantList loginRequest(const QString& user, const QString& password,
                                     const QString& type = QStringLiteral("C"), int company = 1)
    {
        return {QStringLiteral("host"),
                user,
                password,
                type,
                company,
                QStringLiteral("QBeNives"),
                QStringLiteral("127.0.0.1"),
                QStringLiteral("EMBEDDED")};
    }

    /// Logs a demo user in; answers the session token (empty on failure).
    QByteArray login(const QString& user, transport::MethodResult* out = nullptr)
    {
        // call() takes the token by reference and fills it on a successful login; a refused login
        // leaves it empty.
        QByteArray token;
        transport::MethodResult r =
            server->call(token, QStringLiteral("ProgramLogin"),
                         {loginRequest(user, kDemoPassword), QVariant(), QString()});
        if (out)
            *out = r;
        return token;
    }

    // Members are destroyed in reverse order, so the server reference goes before the databases it
    // works on.
    testsupport::TempSqliteDatabase sqlite;
    std::optional<testsupport::TempPgDatabase> pg;
    QString database;
    std::shared_ptr<Server> server;
};

} // namespace orv::appserver::test
