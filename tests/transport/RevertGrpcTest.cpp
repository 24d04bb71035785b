// Undoing an operation through the gRPC API over loopback, on both engines: the server alone
// decides who may revert what, whatever a client sends. A user without the delete right cannot
// revert an insert, a user of another company cannot even preview it, and the revert a user may
// make is written once, with the entries and the origin of his session.
#include "LoopbackDaemonFixture.h"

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

using Engine = testsupport::LoopbackEngine;

const QString kMachine = QStringLiteral("PUESTO-7");

class RevertGrpc : public testsupport::LoopbackDaemonTest
{
protected:
    void SetUp() override
    {
        start({{"UNO", "C", 1, "SSSSSSSSS"},
               {"SINBORRA", "C", 1, "SSNSSSSSS"},
               {"OTRA", "C", 2, "SSSSSSSSS"}});
    }

    std::unique_ptr<AppServerApi> session(const QString& user, int company = 1)
    {
        return LoopbackDaemonTest::session(user, company, kMachine);
    }

    // A remote function's outputs after the leading error text, and whether it failed.
    static std::pair<bool, QVariantList> generic(AppServerApi& api, const QVariantList& input)
    {
        const MethodResult r = api.call(QStringLiteral("Generic"), {input, QVariant()});
        const QVariantList out = r.args.value(1).toList();
        return {r.result.toInt() == 0, r.result.toInt() == 0 ? out.mid(1) : out};
    }

    DataPacket read(const QString& sql) { return own->queryAll(sql, {}); }
    qint64 count(const QString& sql) { return read(sql).value(0, 0).toLongLong(); }
};

TEST_P(RevertGrpc, OnlyWhatTheSessionMayDoIsReverted)
{
    auto uno = session(QStringLiteral("UNO"));
    ASSERT_EQ(uno->applyUpdates(QStringLiteral("DtsPBeDNive"),
                                testsupport::newGradeDelta(1, 2, QStringLiteral("Z1"),
                                                           QStringLiteral("Nuevo")),
                                {})
                  .errorCount,
              0);
    const qint64 op = count(QStringLiteral("SELECT MAX(op_id) FROM orv_change_op"));
    const QString grade = QStringLiteral(
        "SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE = 'Z1'");
    ASSERT_EQ(count(grade), 1);

    // Without the delete right: the preview says why, the revert is refused.
    auto sinBorra = session(QStringLiteral("SINBORRA"));
    const auto [previewed, preview] =
        generic(*sinBorra, {QStringLiteral("VistaPreviaDeshacer"), op});
    ASSERT_TRUE(previewed);
    EXPECT_EQ(preview.value(1).toString(),
              QStringLiteral("No tiene permiso para borrar registros"));
    const auto [reverted, refusal] =
        generic(*sinBorra, {QStringLiteral("Deshacer"), op, QStringLiteral("Intento")});
    EXPECT_FALSE(reverted);
    EXPECT_EQ(refusal.value(0).toString(),
              QStringLiteral("No tiene permiso para borrar registros"));

    // Another company's user: not even the preview, and the list does not show it.
    auto otra = session(QStringLiteral("OTRA"), 2);
    for (const char* f : {"VistaPreviaDeshacer", "Deshacer"}) {
        const auto [ok, out] = generic(*otra, {QString::fromLatin1(f), op, QString()});
        EXPECT_FALSE(ok) << f;
        EXPECT_TRUE(out.value(0).toString().contains(QStringLiteral("no tiene acceso"))) << f;
    }
    const auto [listed, ops] = generic(*otra, {QStringLiteral("OperacionesRecientes")});
    ASSERT_TRUE(listed);
    EXPECT_TRUE(ops.isEmpty());
    EXPECT_EQ(count(grade), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM orv_change_op WHERE op_kind = 'R'")), 0);

    // The user with the rights: reverted once, with his session's entry and origin.
    const auto [done, outcome] =
        generic(*uno, {QStringLiteral("Deshacer"), op, QStringLiteral("Grado de prueba")});
    ASSERT_TRUE(done) << outcome.value(0).toString().toStdString();
    EXPECT_EQ(outcome.value(1).toInt(), 1);
    EXPECT_EQ(count(grade), 0);
    const DataPacket r =
        read(QStringLiteral("SELECT cod_usua, reverts, reason, machine FROM orv_change_op WHERE "
                            "op_id = %1")
                 .arg(outcome.value(0).toLongLong()));
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.value(0, 0).toString(), QStringLiteral("UNO"));
    EXPECT_EQ(r.value(0, 1).toLongLong(), op);
    EXPECT_EQ(r.value(0, 2).toString(), QStringLiteral("Grado de prueba"));
    EXPECT_EQ(r.value(0, 3).toString(), kMachine);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GN_LOGBO WHERE LOG_TIPO = 'D' AND "
                                   "LOG_USUA = 'UNO' AND LOG_MAQU = 'PUESTO-7'")),
              1);
    const auto [again, twice] = generic(*uno, {QStringLiteral("Deshacer"), op, QString()});
    EXPECT_FALSE(again);
    EXPECT_TRUE(twice.value(0).toString().contains(QStringLiteral("ya fue deshecha")));
}

INSTANTIATE_TEST_SUITE_P(Engines, RevertGrpc, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine>& i) {
                             return i.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
