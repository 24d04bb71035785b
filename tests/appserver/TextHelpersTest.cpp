#include "appserver/CommaText.h"
#include "appserver/DatabaseText.h"
#include "appserver/DateLiterals.h"
#include "appserver/Providers.h"
#include "appserver/Rights.h"
#include "appserver/SqlTypes.h"
#include "appserver/StatementText.h"
#include "platform/Exceptions.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

using namespace orv::appserver;
using orv::transport::FieldType;

namespace {

struct DateCase
{
    const char* sql;
    const char* format;
    const char* expected;
};

class DateLiteralTest : public ::testing::TestWithParam<DateCase>
{};

TEST_P(DateLiteralTest, RewritesOnlyExactDatesOfTheSessionFormat)
{
    const DateCase& c = GetParam();
    EXPECT_EQ(normalizeDateLiterals(QString::fromUtf8(c.sql), QString::fromUtf8(c.format)),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateLiteralTest,
    ::testing::Values(
        DateCase{"SELECT * FROM T WHERE F >= '01/02/2020'", "dd/mm/yyyy",
                 "SELECT * FROM T WHERE F >= '2020-02-01'"},
        // Month-first formats and single-digit parts.
        DateCase{"F = '2/1/2020'", "m/d/yyyy", "F = '2020-02-01'"},
        DateCase{"F = '01/02/2020'", "mm/dd/yyyy", "F = '2020-01-02'"},
        DateCase{"F = '01-02-20'", "dd-mm-yy", "F = '2020-02-01'"},
        // The Qt spelling of the month letter works too.
        DateCase{"F = '31/12/1999'", "dd/MM/yyyy", "F = '1999-12-31'"},
        // A time after the date is kept, with seconds.
        DateCase{"F < '01/02/2020 10:30'", "dd/mm/yyyy", "F < '2020-02-01 10:30:00'"},
        DateCase{"F < '01/02/2020 10:30:15'", "dd/mm/yyyy", "F < '2020-02-01 10:30:15'"},
        // Not dates of the format: left alone.
        DateCase{"F = '31/02/2020'", "dd/mm/yyyy", "F = '31/02/2020'"},
        DateCase{"F = '2020-02-01'", "dd/mm/yyyy", "F = '2020-02-01'"},
        DateCase{"F = 'x 01/02/2020'", "dd/mm/yyyy", "F = 'x 01/02/2020'"},
        DateCase{"F = '1/2/2020'", "dd/mm/yyyy", "F = '1/2/2020'"},
        DateCase{"F = '01/02/2020 25:00'", "dd/mm/yyyy", "F = '01/02/2020 25:00'"},
        // Identifiers, comments and escaped quotes are not literals.
        DateCase{"SELECT \"01/02/2020\" FROM T", "dd/mm/yyyy", "SELECT \"01/02/2020\" FROM T"},
        DateCase{"F = 1 -- '01/02/2020'\nAND G = '02/02/2020'", "dd/mm/yyyy",
                 "F = 1 -- '01/02/2020'\nAND G = '2020-02-02'"},
        DateCase{"F = 'it''s' AND G = '03/04/2021'", "dd/mm/yyyy",
                 "F = 'it''s' AND G = '2021-04-03'"},
        DateCase{"F = 'unterminated 01/02/2020", "dd/mm/yyyy", "F = 'unterminated 01/02/2020"},
        // A format without day, month and year changes nothing.
        DateCase{"F = '01/02/2020'", "", "F = '01/02/2020'"},
        DateCase{"F = '01/02/2020'", "dd/mmm/yyyy", "F = '01/02/2020'"}),
    [](const auto& info) {
        return orv::testsupport::caseName(info.index,
                                          std::string(info.param.sql) + " " + info.param.format);
    });

TEST(CommaTextTest, QuotesItemsWithBlanksCommasAndQuotes)
{
    EXPECT_EQ(commaText({}), QString());
    EXPECT_EQ(commaText({QString()}), QStringLiteral("\"\""));
    EXPECT_EQ(commaText({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("99")}),
              QStringLiteral("1,2,99"));
    EXPECT_EQ(commaText({QStringLiteral("ORVANE DEMO S.A."), QStringLiteral("A,B"),
                         QStringLiteral("Dice \"hola\""), QStringLiteral("Ñandú")}),
              QStringLiteral("\"ORVANE DEMO S.A.\",\"A,B\",\"Dice \"\"hola\"\"\",Ñandú"));
    // An empty item among others stays empty, as the toolkit writes it.
    EXPECT_EQ(commaText({QStringLiteral("a"), QString(), QStringLiteral("b")}),
              QStringLiteral("a,,b"));
}

struct RightsCase
{
    char type;
    const char* flags;
    Rights expected;
};

class RightsTest : public ::testing::TestWithParam<RightsCase>
{};

TEST_P(RightsTest, FollowsTheClientRules)
{
    const RightsCase& c = GetParam();
    EXPECT_EQ(effectiveRights(QChar(c.type), QString::fromLatin1(c.flags)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RightsTest,
    ::testing::Values(
        RightsCase{'C', "SSSSSSSSS", {true, true, true, true, true, true, true, true, true}},
        RightsCase{'C', "NNNSSNNNN", {false, false, false, true, true, false, false, false, false}},
        // Query refused takes edit and print with it.
        RightsCase{'C', "SSSNSSSSS", {false, true, true, false, false, true, true, true, true}},
        // A short text restricts nothing.
        RightsCase{'C', "SSNNS", {true, true, true, true, true, true, true, true, true}},
        RightsCase{'D', "NNNNNNSNS", {true, true, true, true, true, false, true, false, true}},
        RightsCase{'D', "", {true, true, true, true, true, false, false, false, false}},
        RightsCase{'A', "SSSSSSSSS", {false, false, false, true, true, false, false, false, false}},
        RightsCase{'X', "SSSSSSSSS", {}}),
    [](const auto& info) {
        return orv::testsupport::caseName(info.index,
                                          std::string(1, info.param.type) + " " + info.param.flags);
    });

TEST(RightsTest, PermissionTextAndFlagValidation)
{
    EXPECT_EQ(permissionText(12, u'c', QStringLiteral("NNNSSNNNN")),
              QStringLiteral("12CNNNSSNNNN"));
    EXPECT_TRUE(isValidFlags(QStringLiteral("SNSNSNSNS")));
    EXPECT_FALSE(isValidFlags(QStringLiteral("SNSNSNSN")));
    EXPECT_FALSE(isValidFlags(QStringLiteral("SNSNSNSNX")));
}

// What a session without the query right runs for a text it sends: never the text itself, only
// the server's own empty opening, the columns of a table, or a free read; else the refusal.
struct WithoutQueryCase
{
    const char* provider;
    const char* sql;
    const char* runs; // nullptr: refused
};

class ReadWithoutQueryTest : public ::testing::TestWithParam<WithoutQueryCase>
{};

TEST_P(ReadWithoutQueryTest, RunsOnlyTheServersOwnStatement)
{
    const WithoutQueryCase& c = GetParam();
    const ProviderDef* p = findProvider(QString::fromLatin1(c.provider));
    ASSERT_NE(p, nullptr);
    const Rights none = effectiveRights(u'C', QStringLiteral("NSNNNNNNN"));
    const orv::transport::ParamList user{
        {QStringLiteral("P_COD_USUA"), FieldType::String, QStringLiteral(" consulta ")}};
    if (!c.runs) {
        EXPECT_THROW(
            readStatement(*p, none, QStringLiteral("CONSULTA"), QString::fromUtf8(c.sql), user),
            orv::EInvalidOperation);
        return;
    }
    EXPECT_EQ(readStatement(*p, none, QStringLiteral("CONSULTA"), QString::fromUtf8(c.sql), user)
                  .simplified()
                  .toUpper(),
              QString::fromUtf8(c.runs).simplified().toUpper());
    // With the right the text is the client's own.
    const Rights all = effectiveRights(u'C', QStringLiteral("SSSSSSSSS"));
    if (p->fixedStatement.isEmpty() && *c.sql) {
        EXPECT_EQ(
            readStatement(*p, all, QStringLiteral("CONSULTA"), QString::fromUtf8(c.sql), user),
            QString::fromUtf8(c.sql));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadWithoutQueryTest,
    ::testing::Values(
        WithoutQueryCase{"DtsPBeNives", "SELECT * FROM BE_NIVES WHERE X = 1 AND 1=0",
                         "SELECT * FROM BE_NIVES WHERE 1=0"},
        WithoutQueryCase{"DtsPBeNives", "select * from be_nives\r\n where x = 1\r\n and 1 = 0 ",
                         "SELECT * FROM BE_NIVES WHERE 1=0"},
        WithoutQueryCase{"DtsPBeNives", "SELECT * FROM BE_NIVES WHERE 1=0",
                         "SELECT * FROM BE_NIVES WHERE 1=0"},
        WithoutQueryCase{"DtsPBeNives", "SELECT * FROM BE_NIVES WHERE 1=0 OR 1=1", nullptr},
        WithoutQueryCase{"DtsPBeNives", "SELECT * FROM BE_NIVES WHERE X = 1 AND 1=01", nullptr},
        WithoutQueryCase{"DtsPBeNives", "SELECT * FROM BE_NIVES WHERE X = 1 AND 11=0", nullptr},
        WithoutQueryCase{"DtsPBeNives", "SELECT * FROM GN_USUAR WHERE 1=0",
                         "SELECT * FROM GN_USUAR WHERE 1=0"},
        WithoutQueryCase{"DtsPTemporal", "SELECT * FROM BI_EMPLE WHERE X = 1 AND 1=0", nullptr},
        WithoutQueryCase{"DtsPTemporal", "SELECT * FROM NO_TABLA WHERE 1=0", nullptr},
        WithoutQueryCase{"DtsPTemporal", "SELECT * FROM orv_session WHERE 1=0", nullptr},
        WithoutQueryCase{"DtsPBeDNive", "SELECT * FROM GN_USUAR",
                         "SELECT * FROM BE_NIVES WHERE 1=0"},
        WithoutQueryCase{"DtsGnEmpre", "", "SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"},
        WithoutQueryCase{"DtsGnEmpre", "select *  from gn_empre\n where cod_empr = :psm_cod_empr",
                         "SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"},
        WithoutQueryCase{"DtsGnEmpre", "SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR;",
                         nullptr},
        WithoutQueryCase{"DtsPGnUempr", "SELECT * FROM GN_UEMPR WHERE COD_USUA = :P_COD_USUA",
                         "SELECT * FROM GN_UEMPR WHERE COD_USUA = :P_COD_USUA"},
        WithoutQueryCase{"DtsPGnUempr", "SELECT * FROM GN_UEMPR WHERE COD_USUA <> :P_COD_USUA",
                         nullptr}),
    [](const auto& info) { return orv::testsupport::caseName(info.index, info.param.sql); });

// The user parameter of a free read must name the session's own user.
TEST(ReadWithoutQueryTest, AFreeReadOfTheUsersOwnRowsNeedsItsOwnCode)
{
    const ProviderDef* p = findProvider(QStringLiteral("DtsPGnUempr"));
    ASSERT_NE(p, nullptr);
    const Rights none = effectiveRights(u'C', QStringLiteral("NNNNNNNNN"));
    const QString sql = QStringLiteral("SELECT * FROM GN_UEMPR WHERE COD_USUA = :P_COD_USUA");
    for (const orv::transport::ParamList& params :
         {orv::transport::ParamList{},
          orv::transport::ParamList{
              {QStringLiteral("P_COD_USUA"), FieldType::String, QStringLiteral("ADMIN")}},
          orv::transport::ParamList{{QStringLiteral("P_COD_USUA"), FieldType::String, QVariant()}}})
        EXPECT_THROW(readStatement(*p, none, QStringLiteral("CONSULTA"), sql, params),
                     orv::EInvalidOperation);
}

TEST(StatementTextTest, ClassifiesByFirstWord)
{
    EXPECT_EQ(classifyStatement(QStringLiteral("  -- c\n /* x */ (SELECT 1)")),
              StatementKind::Select);
    EXPECT_EQ(classifyStatement(QStringLiteral("with x as (select 1) select * from x")),
              StatementKind::Select);
    EXPECT_EQ(classifyStatement(QStringLiteral("insert into T values (1)")), StatementKind::Insert);
    EXPECT_EQ(classifyStatement(QStringLiteral("Update T set A = 1")), StatementKind::Update);
    EXPECT_EQ(classifyStatement(QStringLiteral(" DELETE \r\nBE_NIVES WHERE 1=1")),
              StatementKind::Delete);
    EXPECT_EQ(classifyStatement(QStringLiteral("DROP TABLE T")), StatementKind::Other);
    EXPECT_EQ(classifyStatement(QStringLiteral("  ")), StatementKind::Empty);
}

TEST(StatementTextTest, FindsTheTargetTableAndAddsTheMissingFrom)
{
    EXPECT_EQ(targetTable(QStringLiteral("INSERT INTO GN_LOGBO (A) VALUES (1)")),
              QStringLiteral("GN_LOGBO"));
    EXPECT_EQ(targetTable(QStringLiteral("update be_nives set A = 1")), QStringLiteral("be_nives"));
    EXPECT_EQ(targetTable(QStringLiteral(" DELETE \r\nBE_NIVES WHERE X = 1")),
              QStringLiteral("BE_NIVES"));
    EXPECT_EQ(targetTable(QStringLiteral("DELETE FROM \"BE_NIVES\" WHERE 1=1")),
              QStringLiteral("BE_NIVES"));
    EXPECT_EQ(targetTable(QStringLiteral("SELECT 1")), QString());

    EXPECT_EQ(withDeleteFrom(QStringLiteral(" DELETE \r\nBE_NIVES WHERE COD_EMPR = 1\r\n")),
              QStringLiteral(" DELETE FROM \r\nBE_NIVES WHERE COD_EMPR = 1\r\n"));
    EXPECT_EQ(withDeleteFrom(QStringLiteral("DELETE FROM BE_NIVES")),
              QStringLiteral("DELETE FROM BE_NIVES"));
    EXPECT_EQ(withDeleteFrom(QStringLiteral("UPDATE BE_NIVES SET A = 1")),
              QStringLiteral("UPDATE BE_NIVES SET A = 1"));
}

TEST(SqlTypesTest, MapsDeclaredTypes)
{
    struct Case
    {
        const char* decl;
        FieldType type;
        int size;
    };
    const Case cases[] = {{"VARCHAR(16)", FieldType::String, 16},
                          {"character varying(128)", FieldType::String, 128},
                          {"TEXT", FieldType::Memo, 0},
                          {"SMALLINT", FieldType::SmallInt, 0},
                          {"INTEGER", FieldType::Integer, 0},
                          {"BIGINT", FieldType::LargeInt, 0},
                          {"DOUBLE PRECISION", FieldType::Float, 0},
                          {"NUMERIC(18,4)", FieldType::BCD, 0},
                          {"TIMESTAMP", FieldType::DateTime, 0},
                          {"timestamp without time zone", FieldType::DateTime, 0},
                          {"DATE", FieldType::Date, 0},
                          {"BLOB", FieldType::Blob, 0},
                          {"BYTEA", FieldType::Blob, 0},
                          {"WHATEVER", FieldType::Unknown, 0}};
    for (const Case& c : cases) {
        const DeclaredType d = fieldTypeFromDeclared(QString::fromLatin1(c.decl));
        EXPECT_EQ(d.type, c.type) << c.decl;
        EXPECT_EQ(d.size, c.size) << c.decl;
    }
}

TEST(SqlTypesTest, IsoDateTextRoundTrips)
{
    const QDateTime dt(QDate(2020, 2, 1), QTime(10, 30, 15, 250));
    const QByteArray text = isoDateTime(dt).toLatin1();
    EXPECT_EQ(text, QByteArray("2020-02-01 10:30:15.250"));
    EXPECT_EQ(parseIsoDateTime(text.constData(), text.size()), dt);
    EXPECT_EQ(isoDateTime(QDateTime(QDate(2020, 2, 1), QTime(10, 0))),
              QStringLiteral("2020-02-01 10:00:00"));
    // Zeros where the toolkit's formats put them, also in early years and at midnight.
    EXPECT_EQ(isoDateTime(QDateTime(QDate(987, 12, 31), QTime(0, 0, 0, 7))),
              QStringLiteral("0987-12-31 00:00:00.007"));
    EXPECT_EQ(isoDate(QDate(9999, 1, 9)), QStringLiteral("9999-01-09"));
    EXPECT_EQ(isoDate(QDate()), QString());
    EXPECT_EQ(isoTime(QTime()), QString());
    for (const QDate& d : {QDate(1, 1, 1), QDate(987, 12, 31), QDate(2024, 2, 29)})
        EXPECT_EQ(isoDate(d), d.toString(QStringLiteral("yyyy-MM-dd")));
    for (const QTime& t : {QTime(0, 0), QTime(23, 59, 59, 999), QTime(9, 5, 3, 40)})
        EXPECT_EQ(isoTime(t), t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz")
                                                  : QStringLiteral("HH:mm:ss")));
    const char* dateOnly = "2020-02-01";
    EXPECT_EQ(parseIsoDateTime(dateOnly, 10), QDateTime(QDate(2020, 2, 1), QTime(0, 0)));
    const char* bad = "2020/02/01";
    EXPECT_FALSE(parseIsoDate(bad, 10).isValid());
}

struct DatabaseTextCase
{
    const char* name;
    const char* database;
    const char* printed;
};

class PrintableDatabaseTest : public ::testing::TestWithParam<DatabaseTextCase>
{};

TEST_P(PrintableDatabaseTest, HidesEveryPasswordAndKeepsTheRest)
{
    const DatabaseTextCase& c = GetParam();
    EXPECT_EQ(printableDatabase(QString::fromUtf8(c.database)).toStdString(), c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintableDatabaseTest,
    ::testing::Values(
        DatabaseTextCase{"userAndPassword", "postgresql://orv:s3cr3t@127.0.0.1:55432/orvane",
                         "postgresql://orv:****@127.0.0.1:55432/orvane"},
        DatabaseTextCase{"userOnly", "postgresql://orv@db/orvane", "postgresql://orv@db/orvane"},
        DatabaseTextCase{"noUser", "postgres://db:5432/orvane", "postgres://db:5432/orvane"},
        DatabaseTextCase{"emptyUser", "postgres://:s3cr3t@db/orvane", "postgres://:****@db/orvane"},
        DatabaseTextCase{"upperScheme", "POSTGRESQL://orv:s3cr3t@db", "POSTGRESQL://orv:****@db"},
        // A password holding the characters that end the user information elsewhere.
        DatabaseTextCase{"atAndSlash", "postgresql://orv:a@b/c:d@db/orvane",
                         "postgresql://orv:****@db/orvane"},
        DatabaseTextCase{"encodedAt", "postgresql://orv:a%40b@db/orvane",
                         "postgresql://orv:****@db/orvane"},
        DatabaseTextCase{"queryPassword",
                         "postgresql://db/orvane?sslmode=require&PassWord=s3cr3t&user=orv",
                         "postgresql://db/orvane?sslmode=require&PassWord=****&user=orv"},
        DatabaseTextCase{"both", "postgresql://orv:one@db/x?password=two",
                         "postgresql://orv:****@db/x?password=****"},
        // libpq's list of hosts, as the daemons of a replicated database name it.
        DatabaseTextCase{"severalHosts",
                         "postgresql://orv:s3cr3t@10.0.0.11:5432,10.0.0.12:5432/orvane"
                         "?target_session_attrs=read-write&password=otra",
                         "postgresql://orv:****@10.0.0.11:5432,10.0.0.12:5432/orvane"
                         "?target_session_attrs=read-write&password=****"},
        DatabaseTextCase{"sqlitePath", "/var/lib/orvane/a:b@c.sqlite",
                         "/var/lib/orvane/a:b@c.sqlite"},
        DatabaseTextCase{"sqlitePrefix", "sqlite:/tmp/demo.sqlite", "sqlite:/tmp/demo.sqlite"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
