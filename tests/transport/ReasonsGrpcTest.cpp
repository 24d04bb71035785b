// The reason a company requires and the preview of a group statement, through the gRPC API over
// loopback on both engines: a user of company 2 alone sends the raw requests a client program
// could send, without the screens' questions, and the server refuses or keeps what it must.
#include "appserver/ChangeReasons.h"
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/SqlBackend.h"
#include "appserver/grpc/AppServerService.h"
#include "db/GradesDelta.h"
#include "db/TempPgDatabase.h"
#include "db/TempSqliteDatabase.h"
#include "transport/AppServerApi.h"

#include <gtest/gtest.h>

#include <grpcpp/security/credentials.h>
#include <grpcpp/server_builder.h>

#include <memory>
#include <optional>

using namespace orv;
using namespace orv::transport;

namespace {

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

enum class Engine
{
    Sqlite,
    Postgres
};

const QString kPassword = QStringLiteral("clave de prueba");
const QString kDelete =
    QStringLiteral("DELETE FROM BE_NIVES WHERE COD_NIVE = 3 AND COD_GRAE <> '-1'");

class ReasonsGrpc : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::Postgres) {
            pg.emplace();
            if (!pg->available())
                GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
            database = pg->uri();
        } else {
            database = sqlite.path();
        }
        ASSERT_EQ(appserver::commandDemo(database, 0, kPassword), 0);
        // Company 2 alone: one user with every right, one without the group rights.
        for (const auto& [code, rights] :
             {std::pair{"DOS", "SSSSSSSSS"}, std::pair{"SINGRUPO", "SSSSSSNSN"}})
            ASSERT_EQ(appserver::commandUser(database, QString::fromLatin1(code),
                                             QStringLiteral("C"), 2, QStringLiteral("2"),
                                             QString::fromLatin1(rights), kPassword),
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

    std::unique_ptr<AppServerApi> session(const QString& user)
    {
        auto api = connect(QStringLiteral("DCOM"), QStringLiteral("127.0.0.1:%1").arg(port));
        const MethodResult r =
            api->call(QStringLiteral("ProgramLogin"),
                      {QVariantList{QString(), user, kPassword, QStringLiteral("C"), 2,
                                    QStringLiteral("QBeNives"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("DCOM")},
                       QVariant(), QString()});
        EXPECT_NE(r.result.toInt(), 1) << r.args.value(2).toString().toStdString();
        return api;
    }
    static MethodResult group(AppServerApi& api, const char* method, const QString& sql,
                              const QString& reason = {})
    {
        return api.call(
            QString::fromLatin1(method),
            {QVariant(QVariantList{
                 sql, QVariant(), QVariant(), QVariant(),
                 QVariantList{QStringLiteral("D"), QStringLiteral("BE_NIVES"), sql}, reason}),
             QVariant(), QString()});
    }
    qint64 count(const QString& sql) { return own->queryAll(sql, {}).value(0, 0).toLongLong(); }
    QVariantList grade(int level, const QString& code)
    {
        const DataPacket p = own->queryAll(
            QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, COD_GRAE, "
                           "NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 2 AND COD_NIVE = :N AND "
                           "COD_GRAE = :G"),
            {{QStringLiteral("N"), FieldType::Integer, level},
             {QStringLiteral("G"), FieldType::String, code}});
        return p.rowCount() == 1 ? p.row(0) : QVariantList();
    }

    testsupport::TempSqliteDatabase sqlite;
    std::optional<testsupport::TempPgDatabase> pg;
    QString database;
    std::shared_ptr<appserver::Server> server;
    std::unique_ptr<appserver::AppServerService> service;
    std::unique_ptr<appserver::SqlConnection> own;
    int port = 0;
};

TEST_P(ReasonsGrpc, AClientThatSkipsTheQuestionIsRefusedAndAGivenReasonIsKept)
{
    auto dos = session(QStringLiteral("DOS"));
    const QString grades =
        QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE COD_NIVE = 3 AND COD_GRAE <> '-1'");

    // The preview answers, changes nothing, and tells that the run needs a reason.
    MethodResult r = group(*dos, "VistaPreviaSQL", kDelete);
    ASSERT_EQ(r.result.toInt(), 0) << r.args.value(2).toString().toStdString();
    EXPECT_EQ(r.args[1].toList().value(1).toLongLong(), 2);
    EXPECT_TRUE(r.args[1].toList().value(5).toBool());
    EXPECT_EQ(count(grades), 2);

    r = group(*dos, "EjecutarSQL", kDelete);
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(r.args.value(2).toString(), appserver::reasonRefusal(2));
    EXPECT_EQ(count(grades), 2);

    // A delete of a record without its reason: refused; with it, kept with the change.
    Delta d = testsupport::gradesDelta();
    d.rows = {DeltaRow{UpdateKind::Delete, grade(8, QStringLiteral("MA")), {}, {}}};
    ApplyResult applied = dos->applyUpdates(QStringLiteral("DtsPBeDNive"), d, "sin-motivo");
    ASSERT_EQ(applied.errorCount, 1);
    EXPECT_EQ(applied.errors[0].message, appserver::reasonRefusal(2));
    d.reason = QStringLiteral("Programa cerrado");
    applied = dos->applyUpdates(QStringLiteral("DtsPBeDNive"), d, "con-motivo");
    EXPECT_EQ(applied.errorCount, 0);
    EXPECT_TRUE(grade(8, QStringLiteral("MA")).isEmpty());

    r = group(*dos, "EjecutarSQL", kDelete, QStringLiteral("Nivel reorganizado"));
    ASSERT_EQ(r.result.toInt(), 0) << r.args.value(2).toString().toStdString();
    EXPECT_EQ(count(grades), 0);
    const DataPacket ops = own->queryAll(
        QStringLiteral("SELECT op_kind, reason FROM orv_change_op ORDER BY op_id"), {});
    ASSERT_EQ(ops.rowCount(), 2);
    EXPECT_EQ(ops.value(0, 1).toString(), "Programa cerrado");
    EXPECT_EQ(ops.value(1, 0).toString(), "B");
    EXPECT_EQ(ops.value(1, 1).toString(), "Nivel reorganizado");

    // The search answers the keys of the session's company only.
    r = dos->call(QStringLiteral("Generic"),
                  {QVariant(QVariantList{QStringLiteral("BuscarMotivo"), QStringLiteral("BE_NIVES"),
                                         QStringLiteral("CERRADO")}),
                   QVariant()});
    ASSERT_EQ(r.result.toInt(), 0);
    ASSERT_EQ(r.args[1].toList().size(), 2);
    EXPECT_EQ(r.args[1].toList()[1].toList(), (QVariantList{"2", "8", "MA"}));
}

TEST_P(ReasonsGrpc, WithoutTheGroupRightThereIsNoPreview)
{
    auto sinGrupo = session(QStringLiteral("SINGRUPO"));
    const MethodResult r = group(*sinGrupo, "VistaPreviaSQL", kDelete, QStringLiteral("x"));
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(r.args.value(2).toString(), QStringLiteral("Usuario No Tiene Permiso De Borrado"));
    EXPECT_TRUE(r.args.value(1).toList().isEmpty()) << "no row of the preview comes back";
}

INSTANTIATE_TEST_SUITE_P(Engines, ReasonsGrpc, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine>& i) {
                             return i.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
