#include "platform/Exceptions.h"
#include "session/SessionTexts.h"

#include <gtest/gtest.h>

using namespace orv::session;

namespace {

struct PermissionCase
{
    const char* name;
    QString text;
    QString company;
    QString type;
    bool auditor;
    bool applied;
    const char* flags; // effective flags, 1..9
};

void PrintTo(const PermissionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Permissions : public ::testing::TestWithParam<PermissionCase>
{};

// The load-time text gives company and type; the server's text, read at the same letter
// position, gives the rights.
TEST_P(Permissions, CompanyTypeAndRights)
{
    const PermissionCase& c = GetParam();
    TParamSesion s;
    s.gStPermisos = c.text;
    applyPermissionText(s);
    EXPECT_EQ(s.gStEmprUsuario, c.company);
    EXPECT_EQ(s.gStEmprActual, c.company);
    EXPECT_EQ(s.gStTipoUsua, c.type);
    EXPECT_EQ(s.gBoAuditor, c.auditor);

    applyServerPermissions(s, c.text);
    EXPECT_EQ(s.gStPermisos, c.text);
    EXPECT_EQ(s.rights.applied, c.applied);
    QString flags;
    for (QChar f : s.rights.flags)
        flags += f;
    EXPECT_EQ(flags, QString::fromLatin1(c.flags));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Permissions,
    ::testing::Values(
        // Type C with five flags: nothing restricted, even the written "N".
        PermissionCase{"ShortC", "12CNNSSS", "12", "C", false, false, "SSSSSSSSS"},
        PermissionCase{"FullC", "12CSNSNSSNSN", "12", "C", false, true, "SNSNSSNSN"},
        // Type D: 1..5 granted whatever is written; 6..9 as written.
        PermissionCase{"D", "7DSSSSSNSNS", "7", "D", false, true, "SSSSSNSNS"},
        PermissionCase{"DWritesN", "7DNNNNNSSSS", "7", "D", false, true, "SSSSSSSSS"},
        // Missing group flags of a D user count as refused.
        PermissionCase{"DShort", "7DSS", "7", "D", false, true, "SSSSSNNNN"},
        PermissionCase{"A", "5A", "5", "A", true, true, "NNNSSNNNN"},
        // The first C wins over an earlier D or A; anything after the flags is ignored.
        PermissionCase{"CAfterD", "1DCSSSSSSSSSxyz", "1D", "C", false, true, "SSSSSSSSS"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PermissionsRights, ServerTextReadAtTheLoadPosition)
{
    TParamSesion s;
    s.gStPermisos = "12C";
    applyPermissionText(s);
    ASSERT_EQ(s.userTypePosition, 2);
    // The server answers another company (one digit) but the flags are read from position 3.
    applyServerPermissions(s, "12CSNSSSSSSS");
    EXPECT_TRUE(s.rights.refused(Right::Insert));
    EXPECT_TRUE(s.rights.granted(Right::Edit));
    EXPECT_EQ(s.rights.flag(Right::Insert), "N");
}

TEST(PermissionsRights, NoTypeLetterIsRefused)
{
    TParamSesion s;
    s.gStPermisos = "3X";
    try {
        applyPermissionText(s);
        FAIL() << "3X accepted";
    } catch (const orv::Exception& e) {
        EXPECT_EQ(e.message(), "Tipo de Usuario Invalido");
    }
    EXPECT_TRUE(s.gStTipoUsua.isEmpty());
}

TEST(PermissionsRights, EmptyTextIsNotParsed)
{
    TParamSesion s;
    EXPECT_NO_THROW(applyPermissionText(s));
    EXPECT_TRUE(s.gStEmprUsuario.isEmpty());
    EXPECT_EQ(s.userTypePosition, -1);
}

TEST(LoginRequest, ElementsInOrder)
{
    TParamSesion s;
    s.gStDatoSesion = "opaque";
    s.gStCodUsua = "ADMIN";
    s.gStClave = "secret";
    s.gStPermisos = "12C";
    s.gStNomProg = "QBeNives";
    s.gStIPLocal = "10.0.0.5";
    s.gStProtocolo = "EMBEDDED";
    applyPermissionText(s);
    qputenv("COMPUTERNAME", "PUESTO-7");
    const QVariantList r = buildLoginRequest(s);
    qunsetenv("COMPUTERNAME");
    ASSERT_EQ(r.size(), 9);
    EXPECT_EQ(r[0], "opaque");
    EXPECT_EQ(r[1], "ADMIN");
    EXPECT_EQ(r[2], "secret");
    EXPECT_EQ(r[3], "C");
    EXPECT_EQ(r[4].typeId(), QMetaType::Int);
    EXPECT_EQ(r[4].toInt(), 12);
    EXPECT_EQ(r[5], "QBeNives");
    EXPECT_EQ(r[6], "10.0.0.5");
    EXPECT_EQ(r[7], "EMBEDDED");
    EXPECT_EQ(r[8], "PUESTO-7");
}

TEST(LoginRequest, AUserCodeWithAControlCharacterIsRefused)
{
    for (const QString& codigo : {QStringLiteral("ADMIN") + QChar(0), QStringLiteral("AD\tMIN")}) {
        TParamSesion s;
        s.gStCodUsua = codigo;
        s.gStPermisos = "12C";
        applyPermissionText(s);
        try {
            buildLoginRequest(s);
            ADD_FAILURE() << "accepted " << codigo.toStdString();
        } catch (const orv::Exception& e) {
            EXPECT_EQ(e.message(),
                      "El código del usuario no puede contener caracteres de control.");
        }
    }
}

TEST(LoginRequest, EmptyCompanyIsAConversionError)
{
    TParamSesion s; // empty permission text: never parsed, no company
    applyPermissionText(s);
    try {
        buildLoginRequest(s);
        FAIL() << "empty company accepted";
    } catch (const orv::EConvertError& e) {
        EXPECT_EQ(e.message(), "'' no es un número entero válido");
    }
}

} // namespace
