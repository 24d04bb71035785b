// A client that skips the import window and sends rows of its own making to "ImportaNiveles"
// through the gRPC API on loopback gets them judged as the window's: its rights, the session's
// company and the limits of the columns hold whatever it claims about the rows.
#include "ServerFixture.h"

#include "appserver/SqlBackend.h"
#include "appserver/grpc/AppServerService.h"
#include "transport/AppServerApi.h"

#include <grpcpp/security/credentials.h>
#include <grpcpp/server_builder.h>

namespace orv::appserver::test {
namespace {

using transport::AppServerApi;
using transport::MethodResult;

class LevelImportGrpc : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(commandUser(database, QStringLiteral("INSERTA"), QStringLiteral("C"), 1,
                              QStringLiteral("1"), QStringLiteral("NSNSSNNNN"), kDemoPassword),
                  0);
        service = std::make_unique<AppServerService>(server, 4, false);
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        ASSERT_TRUE(service->start(builder));
    }
    void TearDown() override
    {
        if (service)
            service->shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
    }

    std::unique_ptr<AppServerApi> connectAs(const char* user)
    {
        auto api =
            transport::connect(QStringLiteral("DCOM"), QStringLiteral("127.0.0.1:%1").arg(port));
        const MethodResult r = api->call(
            QStringLiteral("ProgramLogin"),
            {QVariantList{QStringLiteral("host"), QString::fromLatin1(user), kDemoPassword,
                          QStringLiteral("C"), 1, QStringLiteral("QBeNives"),
                          QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")},
             QVariant(), QString()});
        EXPECT_EQ(r.result.toInt(), 0) << user;
        return api;
    }
    // The verdict of each row: "code reason".
    static QStringList importar(AppServerApi& api, const QVariantList& rows)
    {
        const MethodResult r =
            api.call(QStringLiteral("Generic"),
                     {QVariantList{QStringLiteral("ImportaNiveles"), QStringLiteral("A"), true,
                                   QStringLiteral("hecho a mano"), rows},
                      QVariant()});
        EXPECT_EQ(r.result.toInt(), 0)
            << r.args.value(1).toList().value(0).toString().toStdString();
        QStringList out;
        for (const QVariant& v : r.args.value(1).toList().value(3).toList())
            out << (v.toList().value(1).toString() + u' ' + v.toList().value(2).toString())
                       .trimmed();
        return out;
    }
    QString snapshot()
    {
        const transport::DataPacket p = openBackend(database)->connect()->queryAll(
            QStringLiteral("SELECT COD_EMPR, COD_NIVE, COD_GRAE, NOM_GRAE FROM BE_NIVES ORDER BY "
                           "COD_EMPR, COD_NIVE, COD_GRAE"),
            {});
        QStringList out;
        for (qsizetype i = 0; i < p.rowCount(); ++i)
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(p.value(i, 0).toString(), p.value(i, 1).toString(),
                            p.value(i, 2).toString(), p.value(i, 3).toString());
        return out.join(u'\n');
    }

    std::unique_ptr<AppServerService> service;
    int port = 0;
};

TEST_P(LevelImportGrpc, CraftedRowsAreJudgedByTheSessionNotByWhatTheyClaim)
{
    const QString before = snapshot();
    // A user who may only query: nothing goes in, whatever the rows say they saw.
    auto consulta = connectAs("CONSULTA");
    const QVariantList seenAbsent{false, QString()};
    EXPECT_EQ(importar(*consulta, {QVariantList{2, "2", "06", "Sexto", "", seenAbsent},
                                   QVariantList{3, "3", "01", "Primero"}}),
              (QStringList{"R No tiene permiso para insertar registros",
                           "R No tiene permiso para insertar registros"}));
    EXPECT_EQ(snapshot(), before);

    // A user who may insert but not edit: a rename is refused even when the row claims to have
    // seen no such grade, an oversized name is refused, a new grade goes in.
    auto inserta = connectAs("INSERTA");
    EXPECT_EQ(
        importar(*inserta,
                 {QVariantList{2, "2", "02", "Cambiado", "", QVariantList{true, "Segundo"}},
                  QVariantList{3, "2", "07", QString(500, u'x')},
                  QVariantList{4, "2", "06", "Sexto", "", QVariantList{}, 2, "extra"}}),
        (QStringList{"R No tiene permiso para modificar registros",
                     "R Nombre del grado demasiado largo: 500 caracteres (máximo 128)", "N"}));
    const QString after = snapshot();
    EXPECT_TRUE(after.contains(u"1|2|06|Sexto"));
    EXPECT_TRUE(after.contains(u"1|2|02|Segundo\n"));
    EXPECT_FALSE(after.contains(u"2|2|06|")) << "the session's company only";
}

INSTANTIATE_TEST_SUITE_P(Engines, LevelImportGrpc,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
} // namespace orv::appserver::test
