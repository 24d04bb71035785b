/*
 * Stores a known mailbox and mail password in ADMIN's row of GN_USUAR and checks who can get the
 * password back. The fixture writes the values through a direct backend connection, then logs
 * ADMIN in, and the tests talk to the server with that session's token. One test shows that client
 * statements can neither read nor change PAS_MBOX; the other shows that CuentaCorreo answers with
 * the account of the calling session.
 */
#include "ServerFixture.h"

#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::EDatabaseError;
using orv::Exception;
using orv::transport::DataPacket;
using orv::transport::MethodResult;

namespace {

class ClientSecretsTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be tested here
        // before the database is opened.
        if (IsSkipped())
            return;
        // The values go in past the server, which refuses a client statement that sets PAS_MBOX.
        std::unique_ptr<SqlConnection> c = openBackend(database)->connect();
        c->exec(QStringLiteral("UPDATE GN_USUAR SET USU_MBOX = 'admin@orvane.test', "
                               "PAS_MBOX = 'clave-del-correo' WHERE COD_USUA = 'ADMIN'"),
                {});
        token = login(QStringLiteral("ADMIN"));
        ASSERT_FALSE(token.isEmpty());
    }

    DataPacket read(const char* provider, const char* sql)
    {
        return server->getRecords(token, QString::fromLatin1(provider), QString::fromUtf8(sql), {});
    }

    QByteArray token;
};

} // namespace

TEST_P(ClientSecretsTest, TheMailPasswordIsNeverReadableByAClientStatement)
{
    // However the text reaches the column: named, through *, in a condition or a sub-select.
    for (const char* sql :
         {"SELECT PAS_MBOX FROM GN_USUAR", "SELECT * FROM GN_USUAR",
          "SELECT U.* FROM GN_USUAR U JOIN GN_EMPRE E ON E.COD_EMPR = U.COD_EMPR",
          "SELECT COUNT(*) FROM GN_USUAR WHERE PAS_MBOX LIKE 'c%'",
          "SELECT COD_EMPR FROM GN_EMPRE WHERE EXISTS (SELECT 1 FROM GN_USUAR WHERE "
          "PAS_MBOX = 'clave-del-correo')",
          "SELECT MAX(LENGTH(PAS_MBOX)) FROM GN_USUAR"}) {
        // The trace names the statement and the streamed provider names the pass, so a failure
        // points at one of the 18 combinations.
        SCOPED_TRACE(sql);
        for (const char* provider : {"DtsPTemporal", "DtsPBeNives", "DtsPExpExcel"})
            EXPECT_THROW(read(provider, sql), EDatabaseError) << provider;
    }
    // call() can write to its token argument, as a login does, so it gets a copy and the fixture's
    // token stays as it was.
    QByteArray t = token;
    const MethodResult r =
        server->call(t, QStringLiteral("Generic"),
                     {QVariantList{QStringLiteral("ExisteRegistro"), QStringLiteral("GN_USUAR"),
                                   QStringLiteral("PAS_MBOX"), QStringLiteral("clave-del-correo")},
                      QVariant()});
    // A result of 1 is the refusal; the reply must not repeat the value that was searched for.
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_FALSE(r.args[1].toList().value(0).toString().contains(u"clave-del-correo"));
    EXPECT_THROW(server->execute(token, QStringLiteral("DtsPTemporal"),
                                 QStringLiteral("UPDATE GN_USUAR SET PAS_MBOX = 'x'"), {}),
                 Exception);

    // Everything else of the users' table stays readable, the users' list first of all.
    EXPECT_GT(read("DtsPGnUsuar", "").rowCount(), 0);
    const DataPacket mine =
        read("DtsPTemporal", "SELECT COD_USUA, NOM_USUA, USU_MBOX, TIP_USUA FROM GN_USUAR "
                             "WHERE COD_USUA = 'ADMIN'");
    ASSERT_EQ(mine.rowCount(), 1);
    EXPECT_EQ(mine.value(0, 2).toString(), QStringLiteral("admin@orvane.test"));
}

TEST_P(ClientSecretsTest, EachUserGetsTheirOwnMailboxAndNoOneElses)
{
    // Returns the reply without its first element: three values, with the mailbox at index 1 and
    // the password at index 2.
    const auto account = [&](QByteArray t) {
        const MethodResult r =
            server->call(t, QStringLiteral("Generic"),
                         {QVariantList{QStringLiteral("CuentaCorreo")}, QVariant()});
        EXPECT_EQ(r.result.toInt(), 0);
        return r.args[1].toList().mid(1);
    };
    const QVariantList mine = account(token);
    ASSERT_EQ(mine.size(), 3);
    EXPECT_EQ(mine[1].toString(), QStringLiteral("admin@orvane.test"));
    EXPECT_EQ(mine[2].toString(), QStringLiteral("clave-del-correo"));
    // The function takes no user: another session gets its own (empty) account, never ADMIN's,
    // whatever it adds to the call.
    QByteArray other = login(QStringLiteral("CONSULTA"));
    ASSERT_FALSE(other.isEmpty());
    // The extra ADMIN argument must have no effect on whose account comes back.
    const MethodResult r = server->call(
        other, QStringLiteral("Generic"),
        {QVariantList{QStringLiteral("CuentaCorreo"), QStringLiteral("ADMIN")}, QVariant()});
    const QVariantList theirs = r.args[1].toList().mid(1);
    ASSERT_EQ(theirs.size(), 3);
    EXPECT_NE(theirs[1].toString(), QStringLiteral("admin@orvane.test"));
    EXPECT_TRUE(theirs[2].toString().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, ClientSecretsTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);
