// The reason a company requires and the preview of a group statement, through the gRPC API over
// loopback on both engines: a user of company 2 alone sends the raw requests a client program
// could send, without the screens' questions, and the server refuses or keeps what it must.
#include "LoopbackDaemonFixture.h"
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

using Engine = testsupport::LoopbackEngine;

// Uses the same conditions as the count in the first test, so counting before and after shows
// exactly what this statement removed.
const QString kDelete =
    QStringLiteral("DELETE FROM BE_NIVES WHERE COD_NIVE = 3 AND COD_GRAE <> '-1'");

class ReasonsGrpc : public testsupport::LoopbackDaemonTest
{
protected:
    void SetUp() override
    {
        // Both users belong to company 2 and differ only in the seventh and ninth letters of their
        // rights. SINGRUPO is the one refused the group delete.
        start({{"DOS", "C", 2, "SSSSSSSSS"}, {"SINGRUPO", "C", 2, "SSSSSSNSN"}});
    }

    // Hides the fixture's session() and fixes the company to 2. The call must name the base class,
    // because the unqualified name would find only this one-parameter version.
    std::unique_ptr<AppServerApi> session(const QString& user)
    {
        return LoopbackDaemonTest::session(user, 2);
    }
    static MethodResult group(AppServerApi& api, const char* method, const QString& sql,
                              const QString& reason = {})
    {
        // The request is one nested list, wrapped so that it travels as a single argument. The
        // statement appears twice, at index 0 and inside the description of the operation, and the
        // reason comes last, empty when the caller gives none. The other two arguments receive the
        // output list and the error text.
        return api.call(
            QString::fromLatin1(method),
            {QVariant(QVariantList{
                 sql, QVariant(), QVariant(), QVariant(),
                 QVariantList{QStringLiteral("D"), QStringLiteral("BE_NIVES"), sql}, reason}),
             QVariant(), QString()});
    }
    // Reads through the fixture's own connection, so the check does not rely on the API under
    // test. The query must give a single number.
    qint64 count(const QString& sql) { return own->queryAll(sql, {}).value(0, 0).toLongLong(); }
    // The row serves as the old values of a delete, so the columns must stay in the order of the
    // delta's fields. An empty list means that no such grade exists, which is how the test sees
    // that a delete worked.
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
};

TEST_P(ReasonsGrpc, AClientThatSkipsTheQuestionIsRefusedAndAGivenReasonIsKept)
{
    auto dos = session(QStringLiteral("DOS"));
    const QString grades =
        QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE COD_NIVE = 3 AND COD_GRAE <> '-1'");

    // The preview answers, changes nothing, and tells that the run needs a reason.
    MethodResult r = group(*dos, "VistaPreviaSQL", kDelete);
    ASSERT_EQ(r.result.toInt(), 0) << r.args.value(2).toString().toStdString();
    // The preview announces two rows, the same number that the count on the database finds.
    EXPECT_EQ(r.args[1].toList().value(1).toLongLong(), 2);
    EXPECT_TRUE(r.args[1].toList().value(5).toBool());
    EXPECT_EQ(count(grades), 2);

    // A group statement without a reason is refused through result 1 and a text, not through an
    // exception, and both rows must still be there.
    r = group(*dos, "EjecutarSQL", kDelete);
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(r.args.value(2).toString(), appserver::reasonRefusal(2));
    EXPECT_EQ(count(grades), 2);

    // A delete of a record without its reason: refused; with it, kept with the change.
    Delta d = testsupport::gradesDelta();
    // A delete is the reverse of an insert: the old values are filled and the new ones stay empty.
    d.rows = {DeltaRow{UpdateKind::Delete, grade(8, QStringLiteral("MA")), {}, {}}};
    ApplyResult applied = dos->applyUpdates(QStringLiteral("DtsPBeDNive"), d, "sin-motivo");
    ASSERT_EQ(applied.errorCount, 1);
    EXPECT_EQ(applied.errors[0].message, appserver::reasonRefusal(2));
    d.reason = QStringLiteral("Programa cerrado");
    // The second attempt carries its own key, so it counts as a new request and not as a repeat of
    // the refused one.
    applied = dos->applyUpdates(QStringLiteral("DtsPBeDNive"), d, "con-motivo");
    EXPECT_EQ(applied.errorCount, 0);
    EXPECT_TRUE(grade(8, QStringLiteral("MA")).isEmpty());

    r = group(*dos, "EjecutarSQL", kDelete, QStringLiteral("Nivel reorganizado"));
    ASSERT_EQ(r.result.toInt(), 0) << r.args.value(2).toString().toStdString();
    EXPECT_EQ(count(grades), 0);
    const DataPacket ops = own->queryAll(
        QStringLiteral("SELECT op_kind, reason FROM orv_change_op ORDER BY op_id"), {});
    // Two operations in all: the preview and both refused attempts left no record. Ordered by
    // op_id, the record's delete comes first and the group statement second.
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
    // The searched text is CERRADO and the stored reason says "cerrado", so case does not matter.
    // The key found is company 2, level 8, grade MA, the record deleted above.
    EXPECT_EQ(r.args[1].toList()[1].toList(), (QVariantList{"2", "8", "MA"}));
}

TEST_P(ReasonsGrpc, WithoutTheGroupRightThereIsNoPreview)
{
    auto sinGrupo = session(QStringLiteral("SINGRUPO"));
    // A reason is given on purpose, so that the refusal can only come from the missing right.
    const MethodResult r = group(*sinGrupo, "VistaPreviaSQL", kDelete, QStringLiteral("x"));
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(r.args.value(2).toString(), QStringLiteral("Usuario No Tiene Permiso De Borrado"));
    EXPECT_TRUE(r.args.value(1).toList().isEmpty()) << "no row of the preview comes back";
}

INSTANTIATE_TEST_SUITE_P(Engines, ReasonsGrpc, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine>& i) {
                             // The returned text becomes the end of the test's name, where
                             // GoogleTest accepts only letters, digits and underscores.
                             return i.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
