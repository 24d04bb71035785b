/*
 * Checks, without a database, how named `:name` parameters in SQL text become the numbered `$n`
 * placeholders of PostgreSQL. A table of cases feeds one parameterized test, which compares both
 * the rewritten text and the list of names found. Many cases hide a colon where it is no
 * parameter, such as in a literal, comment, cast or slice, and place a real one after it to show
 * that scanning resumes at the right spot. Two plain tests cover the helpers that find a
 * statement's first keyword and trim its end.
 */
#include "appserver/postgres/PgParamRewriter.h"

#include <gtest/gtest.h>

using orv::appserver::leadingKeyword;
using orv::appserver::rewriteNamedParams;
using orv::appserver::withoutTrailingSemicolons;

namespace {

struct RewriteCase
{
    const char* name;
    const char* sql;
    const char* expected;
    // Position gives the number: the first name belongs to $1, the second to $2. A repeated name
    // appears once, in the spelling met first.
    QStringList names;
};

class RewriteNamedParams : public ::testing::TestWithParam<RewriteCase>
{};

TEST_P(RewriteNamedParams, RewritesOnlyRealParameters)
{
    const RewriteCase& c = GetParam();
    const auto st = rewriteNamedParams(QString::fromUtf8(c.sql));
    EXPECT_EQ(st.text.toStdString(), c.expected);
    EXPECT_EQ(st.names, c.names);
}

// In "repeatedAnyCase", :A takes $1 and :b takes $2; :a and :B then match them regardless of case
// and reuse those numbers, so four uses leave two names.
INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteNamedParams,
    ::testing::Values(
        RewriteCase{"plain",
                    "SELECT * FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR",
                    "SELECT * FROM BE_NIVES WHERE COD_EMPR = $1",
                    {"PSM_COD_EMPR"}},
        RewriteCase{
            "repeatedAnyCase", "SELECT :A, :b, :a, :B", "SELECT $1, $2, $1, $2", {"A", "b"}},
        RewriteCase{
            "cast", "SELECT x::int, :P::text FROM t", "SELECT x::int, $1::text FROM t", {"P"}},
        RewriteCase{
            "literal", "SELECT ':NO', 'it''s :NO', :YES", "SELECT ':NO', 'it''s :NO', $1", {"YES"}},
        RewriteCase{"escapeLiteral", "SELECT E'\\' :NO', :YES", "SELECT E'\\' :NO', $1", {"YES"}},
        RewriteCase{"identifier",
                    "SELECT \"a:NO\" FROM t WHERE c = :YES",
                    "SELECT \"a:NO\" FROM t WHERE c = $1",
                    {"YES"}},
        RewriteCase{"lineComment", "SELECT 1 -- :NO\n, :YES", "SELECT 1 -- :NO\n, $1", {"YES"}},
        RewriteCase{"nestedComment",
                    "SELECT /* a /* :NO */ :NO */ :YES",
                    "SELECT /* a /* :NO */ :NO */ $1",
                    {"YES"}},
        RewriteCase{"dollarQuote",
                    "SELECT $q$ :NO $q$, $$ :NO $$, :YES",
                    "SELECT $q$ :NO $q$, $$ :NO $$, $1",
                    {"YES"}},
        RewriteCase{
            "arraySliceAndTime", "SELECT a[1:2], '10:30', :P", "SELECT a[1:2], '10:30', $1", {"P"}},
        RewriteCase{"unterminatedLiteral", "SELECT ':NO", "SELECT ':NO", {}},
        RewriteCase{"accentedName", "SELECT :PST_AÑO", "SELECT $1", {QStringLiteral("PST_AÑO")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatementText, LeadingKeywordSkipsBlanksCommentsAndParentheses)
{
    EXPECT_EQ(leadingKeyword("  /* x */ -- y\n (select 1)"), "SELECT");
    EXPECT_EQ(leadingKeyword("reset role"), "RESET");
    EXPECT_EQ(leadingKeyword("   "), "");
}

TEST(StatementText, TrailingSemicolonsAreDropped)
{
    // Blanks between and after the semicolons go too, while a semicolon inside a literal stays.
    EXPECT_EQ(withoutTrailingSemicolons("SELECT 1 ; ;\n"), "SELECT 1");
    EXPECT_EQ(withoutTrailingSemicolons("SELECT ';'"), "SELECT ';'");
}

} // namespace
