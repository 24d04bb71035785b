// The copy of levels between companies through the gRPC API over loopback on both engines, as a
// client program that skips the screen would call it: users without the links or the rights are
// refused whatever they send, and a copy that goes through names the client's address and
// workstation in its entries and its operation.
#include "LoopbackDaemonFixture.h"

#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/SqlBackend.h"
#include "appserver/grpc/AppServerService.h"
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

using Engine = testsupport::LoopbackEngine;

const QString kMachine = QStringLiteral("PUESTO-7");

class CompanyLevelsGrpc : public testsupport::LoopbackDaemonTest
{
protected:
    void SetUp() override { start({{"UNO", "C", 1, "SSSSSSSSS"}}); }

    std::unique_ptr<AppServerApi> session(const QString& user)
    {
        return LoopbackDaemonTest::session(user, 1, kMachine);
    }

    // The function's answer: its error text first, then its values.
    QVariantList copy(AppServerApi& api, int from, int to, bool dryRun)
    {
        const QVariantList selection{QVariant(QVariantList{1, QStringLiteral("PJ")}),
                                     QVariant(QVariantList{1, QStringLiteral("JA")})};
        const MethodResult r =
            api.call(QStringLiteral("Generic"),
                     {QVariant(QVariantList{QStringLiteral("CopiarNivelesEmpresas"), from, to,
                                            QVariant(selection), false, dryRun}),
                      QVariant()});
        return r.args.value(1).toList();
    }

    QString scalar(const QString& sql) { return own->queryAll(sql, {}).value(0, 0).toString(); }
    QString company2() { return scalar("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 2"); }
};

TEST_P(CompanyLevelsGrpc, RefusesUsersWithoutTheLinksOrTheRights)
{
    const QString before = company2();
    const struct
    {
        const char* user;
        int from, to;
        const char* message;
    } cases[] = {
        {"UNO", 1, 2, "El usuario UNO no está vinculado a la empresa 2"},
        {"UNO", 2, 1, "El usuario UNO no está vinculado a la empresa 2"},
        {"CONSULTA", 1, 2, "No tiene permiso para insertar registros"},
    };
    for (const auto& c : cases) {
        const auto api = session(QString::fromLatin1(c.user));
        for (bool dryRun : {true, false})
            EXPECT_EQ(copy(*api, c.from, c.to, dryRun).value(0).toString(),
                      QString::fromUtf8(c.message))
                << c.user;
    }
    EXPECT_EQ(company2(), before);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM GN_LOGBO"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM orv_change_op"), "0");
}

TEST_P(CompanyLevelsGrpc, ACopyNamesTheClientsAddressAndWorkstation)
{
    const auto api = session(QStringLiteral("ADMIN"));
    const QVariantList out = copy(*api, 1, 2, false);
    ASSERT_EQ(out.value(0).toString(), QString());
    EXPECT_EQ(out.mid(1, 3), (QVariantList{3, 0, 0})); // the two grades and their level
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM GN_LOGBO WHERE LOG_TIPO = 'I' AND LOG_IPAD = "
                     "'127.0.0.1' AND LOG_MAQU = 'PUESTO-7' AND COD_EMPR = 2"),
              "3");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM orv_change_op WHERE op_kind = 'C' AND address = "
                     "'127.0.0.1' AND machine = 'PUESTO-7' AND cod_empr = 2"),
              "1");
}

INSTANTIATE_TEST_SUITE_P(Engines, CompanyLevelsGrpc,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine>& i) {
                             return i.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
