/*
 * Checks how PDCOMConnection keeps a server's name and class identifier in step, and how it
 * reports a connection that fails. Setting one half of a known pair updates the other, while an
 * unknown half leaves its partner empty or unchanged, depending on which was set. Failures surface
 * as EDatabaseError with a fixed text: connection name, computer, server name, then the underlying
 * error. The connection reads as closed afterwards.
 */
#include "data/PDCOMConnection.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::data;

namespace {

// Well formed, but it belongs to no registered server, so a lookup by it finds no name.
const QString kOtherGuid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

TEST(PDCOMConnectionIdentity, BridgeIdentifiersFollowEachOtherThroughTheRegistry)
{
    PDCOMConnection cn;
    cn.setServerNameNet(PDCOMConnection::kBridgeProgId);
    EXPECT_EQ(cn.serverGUIDNet(), PDCOMConnection::kBridgeClassId);

    cn.setServerNameNet("Desconocido.Servidor"); // unknown name: the identifier is zeroed
    EXPECT_EQ(cn.serverGUIDNet(), "");
    EXPECT_EQ(cn.serverNameNet(), "Desconocido.Servidor");

    cn.setServerGUIDNet(PDCOMConnection::kServerClassId.toLower()); // any case reads back upper
    EXPECT_EQ(cn.serverGUIDNet(), PDCOMConnection::kServerClassId);
    EXPECT_EQ(cn.serverNameNet(), PDCOMConnection::kServerProgId);

    cn.setServerGUIDNet(kOtherGuid); // unknown class: the old name stays
    EXPECT_EQ(cn.serverGUIDNet(), kOtherGuid);
    EXPECT_EQ(cn.serverNameNet(), PDCOMConnection::kServerProgId);

    cn.setServerGUIDNet(""); // empty zeroes the identifier and keeps the name
    EXPECT_EQ(cn.serverGUIDNet(), "");
    EXPECT_EQ(cn.serverNameNet(), PDCOMConnection::kServerProgId);

    // Text that is neither empty nor an identifier is refused, whereas empty text is a valid way
    // to clear the value.
    EXPECT_THROW(cn.setServerGUIDNet("no es un guid"), EConvertError);
    cn.setPublicKeyToken("0123456789abcdef");
    EXPECT_EQ(cn.publicKeyToken(), "0123456789abcdef");
}

TEST(PDCOMConnectionIdentity, ServerNameAndClassIdentifierAgree)
{
    PDCOMConnection cn;
    // The pair without the Net suffix follows the same lookup in both directions.
    cn.setServerName(PDCOMConnection::kServerProgId);
    EXPECT_EQ(cn.serverGUID(), PDCOMConnection::kServerClassId);
    cn.setServerGUID(PDCOMConnection::kBridgeClassId);
    EXPECT_EQ(cn.serverName(), PDCOMConnection::kBridgeProgId);
    // An unknown class gives an empty name instead of an exception.
    EXPECT_EQ(PDCOMConnection::progIdFromClassId(QUuid(kOtherGuid)), "");
    // Program names are matched without regard to case: the all-lowercase spelling still finds the
    // bridge class.
    EXPECT_TRUE(PDCOMConnection::classIdFromProgId("qbenivesbd.qbenives") ==
                QUuid(PDCOMConnection::kBridgeClassId));
}

struct FailureCase
{
    const char* name;
    QString computer;
    // The line expected in the message, which differs from the computer name when that is blank.
    QString computerLine;
};

class ConnectionFailure : public ::testing::TestWithParam<FailureCase>
{};

TEST_P(ConnectionFailure, ReportsTheDiagnosticText)
{
    PDCOMConnection cn;
    cn.setObjectName("DCOMCnction");
    cn.setServerName(PDCOMConnection::kServerProgId);
    cn.setComputerName(GetParam().computer);
    try {
        cn.setConnected(true);
        // An empty computer name means this machine: only a daemon on the default port makes
        // the connection succeed, which is not the case under test.
        if (GetParam().computer.isEmpty())
            GTEST_SKIP() << "an application server listens on this machine's default port";
        FAIL() << "connected to a server that is not there";
    } catch (const EDatabaseError& e) {
        // Only the fixed part is compared exactly, with carriage returns alone as line breaks.
        // What follows comes from the transport and can differ between systems, so the test just
        // requires that it is not empty.
        const QString prefix = QStringLiteral("PDCOM DCOMCnction. Non successful connection "
                                              "Server!\r\r") +
                               GetParam().computerLine +
                               QStringLiteral("\rServer Name: QBeNives.QBeNivesDmr\r\r"
                                              "Error message:\r");
        EXPECT_TRUE(e.message().startsWith(prefix)) << e.message().toStdString();
        EXPECT_GT(e.message().size(), prefix.size()); // the transport's own message follows
    }
    EXPECT_FALSE(cn.connected());
    // Asking for the server after the failure raises an error; no null or stale object is handed
    // out.
    EXPECT_THROW(cn.appServer(), EDatabaseError);
}

// A name made only of spaces counts as blank, so both of the first two cases report LocalMachine.
// A real name is reported as typed, port included.
INSTANTIATE_TEST_SUITE_P(
    Computers, ConnectionFailure,
    ::testing::Values(FailureCase{"Blank", QString(), "ComputerName: LocalMachine"},
                      FailureCase{"Spaces", QStringLiteral("   "), "ComputerName: LocalMachine"},
                      // Port 1 of loopback: nothing listens there, the refusal is immediate.
                      FailureCase{"Named", QStringLiteral("127.0.0.1:1"),
                                  QStringLiteral("ComputerName: 127.0.0.1:1")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PDCOMConnectionFailure, UnknownServerFailsWithTheSameDiagnostic)
{
    PDCOMConnection cn;
    cn.setObjectName("DCOMCnction");
    cn.setServerName("Otro.Servidor");
    try {
        // open() has to fail in the same way as setConnected(true), with the same message layout.
        cn.open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("Server Name: Otro.Servidor\r\rError message:\r"));
    }
}

TEST(PDCOMConnectionFailure, BindingTheBridgeToAnUnknownProtocolIsAFailedConnection)
{
    PDCOMConnection cn;
    cn.setObjectName("DCOMCnction");
    cn.setServerName(PDCOMConnection::kBridgeProgId);
    // Opening the bridge succeeds by itself because no protocol has been named yet. The protocol
    // is examined only in Set_Appserver.
    cn.open();
    EXPECT_TRUE(cn.connected());
    try {
        cn.Set_Appserver("PATITO", "servidor");
        FAIL() << "bound the bridge to an unknown protocol";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "PDCOM DCOMCnction. Non successful connection Server!\r\r"
                               "ComputerName: LocalMachine\rServer Name: QBeNivesBD.QBeNives\r\r"
                               "Error message:\rProtocolo desconocido: PATITO");
    }
    // The refused protocol also drops the connection that open() had established, so a caller must
    // open it again before another attempt.
    EXPECT_FALSE(cn.connected());
}

TEST(PDCOMConnectionFailure, FailureTextIsExact)
{
    PDCOMConnection cn;
    cn.setObjectName("DCOMCnction");
    cn.setServerName(PDCOMConnection::kBridgeProgId);
    cn.setComputerName("servidor");
    // The text can be built without attempting a connection, from the current properties and the
    // reason passed in.
    EXPECT_EQ(cn.failureText("sin red"),
              "PDCOM DCOMCnction. Non successful connection Server!\r\rComputerName: "
              "servidor\rServer Name: QBeNivesBD.QBeNives\r\rError message:\rsin red");
}

} // namespace
