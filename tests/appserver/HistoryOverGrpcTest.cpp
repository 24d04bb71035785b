// The history functions through the gRPC API over loopback, as a client that skips the screen
// calls them: the answers travel whole (nested arrays, date-times), and the server refuses a
// session without the query right and another company's rows; on SQLite and PostgreSQL.
#include "ServerFixture.h"

#include "appserver/grpc/AppServerService.h"
#include "transport/AppServerApi.h"

#include <grpcpp/security/credentials.h>
#include <grpcpp/server_builder.h>

namespace orv::appserver::test {
namespace {

using transport::AppServerApi;
using transport::MethodResult;

// Puts the fixture's server behind a real gRPC service on loopback and adds two users who each
// lack one thing: SOLOUNO has all nine flags as S but only company 1, NADA has companies 1 and 2
// but all nine flags as N. The test logs in through client() and asks its questions through
// generic().
class HistoryOverGrpc : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // A skip raised in the base SetUp only leaves that function, so without this check the
        // setup would go on with a skipped fixture.
        if (IsSkipped())
            return;
        ASSERT_EQ(commandUser(database, QStringLiteral("SOLOUNO"), QStringLiteral("C"), 1,
                              QStringLiteral("1"), QStringLiteral("SSSSSSSSS"), kDemoPassword),
                  0);
        ASSERT_EQ(commandUser(database, QStringLiteral("NADA"), QStringLiteral("C"), 1,
                              QStringLiteral("1,2"), QStringLiteral("NNNNNNNNN"), kDemoPassword),
                  0);
        service = std::make_unique<AppServerService>(server, 2, false);
        grpc::ServerBuilder builder;
        // Port 0 lets the system pick a free port; gRPC writes the number into port when the
        // server starts, so it can be read only after start().
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        ASSERT_TRUE(service->start(builder));
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        // service is still null when SetUp was skipped or stopped early.
        if (service)
            service->shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
        service.reset();
    }

    // Connects and logs in, so later calls on the returned object run with that user's session. A
    // failed login is recorded but does not stop the test, and the caller gets the connection
    // anyway.
    std::unique_ptr<AppServerApi> client(const QString& user)
    {
        auto api =
            transport::connect(QStringLiteral("DCOM"), QStringLiteral("127.0.0.1:%1").arg(port));
        const MethodResult r =
            api->call(QStringLiteral("ProgramLogin"),
                      {loginRequest(user, kDemoPassword), QVariant(), QString()});
        // Result 1 is a refused login; its text comes back in the third argument, sent as an empty
        // string.
        EXPECT_NE(r.result.toInt(), 1) << r.args.value(2).toString().toStdString();
        return api;
    }
    // The answer comes back in the second argument as a list: the data when the result is 0, the
    // error message when it is 1.
    static MethodResult generic(AppServerApi& api, const QVariantList& input)
    {
        return api.call(QStringLiteral("Generic"), {QVariant(input), QVariant()});
    }

    std::unique_ptr<AppServerService> service;
    int port = 0;
};

TEST_P(HistoryOverGrpc, AnswersTravelWholeAndRefusalsHold)
{
    // A grade of company 2 renamed through the API.
    const auto admin = client(QStringLiteral("ADMIN"));
    // One second back, so the moment lies before the rename for the as-of question and the entry's
    // time cannot fall below it through lost fractions of a second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString sql = QStringLiteral(
        "UPDATE BE_NIVES SET NOM_GRAE = 'Primero A', ACT_USUA = :PST_COD_USUA, ACT_HORA = "
        ":PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE COD_EMPR = 2 AND COD_NIVE = 2 AND "
        "COD_GRAE = '01'");
    // The last text, "Corrección", is the reason for the change and must come back as field 4 of
    // the history entry.
    const MethodResult renamed = admin->call(
        QStringLiteral("EjecutarSQL"),
        {QVariantList{sql, QVariant(), QVariant(), QVariant(),
                      QVariantList{QStringLiteral("E"), QStringLiteral("BE_NIVES"), sql},
                      QStringLiteral("Corrección")},
         QVariant(), QString()});
    ASSERT_EQ(renamed.result.toInt(), 0) << renamed.args.value(2).toString().toStdString();

    // The key is company, level and grade, the same three values as in the WHERE of the update.
    const QVariantList history{QStringLiteral("HistoriaRegistro"), QStringLiteral("BE_NIVES"),
                               QVariantList{2, 2, QStringLiteral("01")},
                               QStringLiteral("DtsPBeDNive")};
    const MethodResult ok = generic(*admin, history);
    ASSERT_EQ(ok.result.toInt(), 0) << ok.args.value(1).toList().value(0).toString().toStdString();
    const QVariantList out = ok.args.value(1).toList();
    ASSERT_EQ(out.size(), 2);
    const QVariantList entry = out[1].toList();
    EXPECT_GE(entry.value(1).toDateTime(), before);
    EXPECT_EQ(entry.value(3).toString(), QStringLiteral("Actualización en grupo"));
    EXPECT_EQ(entry.value(4).toString(), QStringLiteral("Corrección"));
    // One changed column gives one triple of label, old value and new value: a list inside a list
    // inside the entry, which shows that nesting survives the trip.
    EXPECT_EQ(entry.value(6).toList(),
              (QVariantList{QVariantList{QStringLiteral("Nombre"), QStringLiteral("Primero"),
                                         QStringLiteral("Primero A")}}));
    const MethodResult asOf = generic(*admin, {QStringLiteral("NivelesALaFecha"), 2, before});
    ASSERT_EQ(asOf.result.toInt(), 0);
    // Without this flag an answer lacking the grade would pass, since the loop would check
    // nothing.
    bool found = false;
    for (const QVariant& r : asOf.args.value(1).toList().value(2).toList()) {
        const QVariantList row = r.toList();
        if (row.value(5).toInt() == 2 && row.value(6).toString() == u"01") {
            found = true;
            EXPECT_EQ(row.value(7).toString(), QStringLiteral("Primero"));
        }
    }
    EXPECT_TRUE(found);

    const auto nada = client(QStringLiteral("NADA"));
    const auto soloUno = client(QStringLiteral("SOLOUNO"));
    // Each user fails a single check: NADA may enter company 2 but not query, SOLOUNO may query
    // but not enter company 2. Both questions must be stopped by both checks.
    const struct
    {
        AppServerApi* api;
        QVariantList input;
        const char* error;
    } refused[] = {
        {nada.get(), history, "No tiene permiso para consultar registros"},
        {nada.get(),
         {QStringLiteral("NivelesALaFecha"), 2, before},
         "No tiene permiso para consultar registros"},
        {soloUno.get(), history, "El usuario SOLOUNO no tiene permiso para la empresa 2"},
        {soloUno.get(),
         {QStringLiteral("NivelesALaFecha"), 2, before},
         "El usuario SOLOUNO no tiene permiso para la empresa 2"},
    };
    for (const auto& c : refused) {
        const MethodResult r = generic(*c.api, c.input);
        EXPECT_EQ(r.result.toInt(), 1) << c.error;
        // The message must be the whole answer, so no rows travel along with a refusal.
        EXPECT_EQ(r.args.value(1).toList(), QVariantList{QString::fromUtf8(c.error)});
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, HistoryOverGrpc,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
} // namespace orv::appserver::test
