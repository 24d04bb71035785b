// The expression language of report texts and conditions.

#include "reports/engine/Expression.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

using orv::reports::engine::EExpressionError;
using orv::reports::engine::Expression;
using orv::reports::engine::ExpressionScope;
using orv::reports::engine::TextTemplate;

// A scope with one dataset "Ds" (FIELD = 'abc', N = 7), LINE# = 3, PAGE# = 2 and a function
// Twice(x); other names are unknown.
class Scope final : public ExpressionScope
{
public:
    // The dataset name is matched without regard to case but the field name exactly, so <ds."N">
    // is found and <Ds."n"> ends in the last throw.
    QVariant field(const QString& ds, const QString& f) const override
    {
        if (ds.compare("Ds", Qt::CaseInsensitive) != 0)
            throw EExpressionError("sin conjunto " + ds);
        if (f == "FIELD")
            return QString("abc");
        if (f == "N")
            return 7;
        throw EExpressionError("sin campo " + f);
    }
    QVariant name(const QString& n) const override
    {
        if (n.compare("LINE#", Qt::CaseInsensitive) == 0)
            return 3;
        if (n.compare("PAGE#", Qt::CaseInsensitive) == 0)
            return 2;
        if (n == "gStNomProg")
            return QString("QBeNives");
        // Unknown reaches this throw, which is what gives the short-circuit cases their meaning:
        // had the engine looked at the skipped operand, the evaluation would have failed instead
        // of giving a value.
        throw EExpressionError("Nombre desconocido \"" + n + "\".");
    }
    QVariant call(const QString& f, const QVariantList& a) const override
    {
        // The argument count is part of the match, so Twice with none or two arguments is refused
        // like a function that does not exist. Twice(<Page#>) + 1 gives 2 * 2 + 1 = 5.
        if (f.compare("Twice", Qt::CaseInsensitive) == 0 && a.size() == 1)
            return a[0].toLongLong() * 2;
        throw EExpressionError("Función desconocida " + f);
    }
};

// One row of the value table. The name becomes the suffix of the generated test, so it must be
// unique in the suite and hold only letters, digits and underscores.
struct Case
{
    const char* name;
    const char* text;
    QVariant expected;
};

class Evaluates : public ::testing::TestWithParam<Case>
{};

TEST_P(Evaluates, ToTheExpectedValue)
{
    const Case& c = GetParam();
    const Expression e = Expression::parse(QString::fromUtf8(c.text));
    // An invalid expression throws when evaluated, so the test stops here and reports the parser's
    // message instead.
    ASSERT_TRUE(e.valid()) << e.error().toStdString();
    const QVariant v = e.evaluate(Scope());
    // Both sides go through toText, so a case checks the value a reader would see and not the
    // QVariant type: an int 14 in the table matches a 64-bit 14 from the engine.
    EXPECT_EQ(Expression::toText(v), Expression::toText(c.expected)) << c.text;
}

// Precedence works out as 1 + 6 - 2 = 5, since 8 div 3 drops the remainder, and
// MixedRunsKeepPrecedence as 1 - 6 + 4 - 1 = -2. Folding from the right would give 10 - (2 - 3) =
// 11 and 100 div (10 div 5) = 50 instead. NegatingTheSmallest builds -2^63, whose positive
// counterpart does not fit a signed 64-bit number. DivOfTheLargest has to stay in whole numbers:
// as a double, 9223372036854775807 rounds up to 2^63 and its half would end in 904, not 903.
INSTANTIATE_TEST_SUITE_P(
    Expressions, Evaluates,
    ::testing::Values(
        Case{"BareField", "Ds.\"FIELD\"", QString("abc")}, Case{"AngleField", "<Ds.\"N\"> * 2", 14},
        Case{"LineModHighlight", "<LINE#>mod 2", 1},
        Case{"LineModEquals", "<Line#> mod 2 = 0", false},
        Case{"Variable", "gStNomProg + ' x'", QString("QBeNives x")},
        Case{"Precedence", "1 + 2 * 3 - 8 div 3", 5}, Case{"Parentheses", "(1 + 2) * 3", 9},
        Case{"Division", "7 / 2", 3.5}, Case{"Comparison", "<Ds.\"N\"> >= 7", true},
        Case{"NotEqual", "'a' <> 'b'", true},
        Case{"LogicShortCircuits", "(1 = 2) and (Unknown = 1)", false},
        Case{"NotOperator", "not (1 = 2)", true}, Case{"FunctionCall", "Twice(<Page#>) + 1", 5},
        Case{"QuotedQuote", "'it''s'", QString("it's")}, Case{"UnaryMinus", "-3 + 1", -2},
        Case{"NumberPlusText", "'Página: ' + <PAGE#>", QString("Página: 2")},
        // A run of operators of one precedence folds from the left, whatever its operators.
        Case{"LeftAssociativeMinus", "10 - 2 - 3", 5},
        Case{"LeftAssociativeDiv", "100 div 10 div 5", 2},
        Case{"MixedRunsKeepPrecedence", "1 - 2 * 3 + 8 / 4 * 2 - 1", -2},
        Case{"ParenthesisedLeftOperand", "(2 * 3) - (1 + 1) * 2", 2},
        Case{"XorThenOr", "true xor true or false", false},
        Case{"ComparisonAfterARun", "1 + 2 + 3 = 6", true},
        // Whole numbers past 64 bits go on as floats rather than wrap around.
        Case{"SumPast64Bits", "9223372036854775807 + 1", 9223372036854775808.0},
        Case{"ProductPast64Bits", "99 * 99999999999999991", 99.0 * 99999999999999991.0},
        Case{"NegatingTheSmallest", "-(-9223372036854775807 - 1)", 9223372036854775808.0},
        Case{"DivOfTheLargest", "9223372036854775807 div 2", 4611686018427387903LL}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A syntax error is held as state in the expression: parse returns normally, valid() is false, and
// the exception comes only when somebody evaluates it.
TEST(Expression, MalformedTextIsKeptWithAClearMessageAndNeverThrowsWhenRead)
{
    for (const char* text : {"(1 + 2", "Ds.\"FIELD", "1 +", "<Ds.\"N\"", "1 2", "@"}) {
        Expression e;
        ASSERT_NO_THROW(e = Expression::parse(QString::fromUtf8(text))) << text;
        EXPECT_FALSE(e.valid()) << text;
        // For texts this short the message quotes the source whole. The nesting test below sets a
        // bound on the message size for long ones.
        EXPECT_TRUE(e.error().contains(QString::fromUtf8(text))) << e.error().toStdString();
        EXPECT_THROW(e.evaluate(Scope()), EExpressionError) << text;
    }
}

QString repeated(const char* piece, int times)
{
    return QString::fromUtf8(piece).repeated(times);
}

struct DeepCase
{
    const char* name;
    QString text;
};

// Parentheses, NOT, unary signs and calls count as nesting; past the limit the text is refused
// with the limit named, however much deeper it goes, and the message stays short.
TEST(Expression, NestingPastTheLimitIsRefusedWithAShortMessage)
{
    // The texts run to about 140000 characters, so a parser that recursed once per level without
    // counting could exhaust the stack. UnclosedParentheses must report the nesting and not the
    // missing brackets, which means the limit acts before the end of the text is reached.
    // JustPastTheLimit, with 101 levels, pairs with HundredParentheses in the next test to fix the
    // boundary at exactly 100.
    const DeepCase cases[] = {
        {"TenThousandParentheses", repeated("(", 10000) + "1" + repeated(")", 10000)},
        {"UnclosedParentheses", repeated("(", 100000)},
        {"ThirtyThousandNot", repeated("NOT ", 30000) + "true"},
        {"NotWithoutBlanks", repeated("not(", 5000) + "1" + repeated(")", 5000)},
        {"UnaryMinus", repeated("-", 50000) + "1"},
        {"UnaryPlus", repeated("+ ", 50000) + "1"},
        {"NestedCalls", repeated("Twice(", 20000) + "1" + repeated(")", 20000)},
        {"NestedAggregates", repeated("SUM(", 5000) + "1" + repeated(", MasterData1)", 5000)},
        {"JustPastTheLimit", repeated("(", 101) + "1" + repeated(")", 101)},
    };
    for (const DeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Expression e;
        ASSERT_NO_THROW(e = Expression::parse(c.text));
        EXPECT_FALSE(e.valid());
        EXPECT_TRUE(e.error().startsWith(
            QString::fromUtf8("Expresión demasiado compleja: más de 100 niveles de anidamiento")))
            << e.error().toStdString();
        // The size bound keeps the source text, far longer than this, from being copied whole into
        // the message.
        EXPECT_LT(e.error().size(), 300);
        EXPECT_THROW(e.evaluate(Scope()), EExpressionError);
    }
}

TEST(Expression, NestingUpToTheLimitAndRunsOfAnyLengthEvaluate)
{
    // An even number of NOTs gives the operand back, so HundredNot stays false, and ten nested
    // calls double 1 into 2^10 = 1024. In LongProductOfParenthesisedSums the brackets close before
    // the next ones open, so the depth stays at one level through 50000 factors.
    // LongOrShortCircuits must not look up a single Unknown, as the scope would throw.
    const struct
    {
        const char* name;
        QString text;
        QVariant expected;
    } cases[] = {
        {"HundredParentheses", repeated("(", 100) + "7" + repeated(")", 100), 7},
        {"HundredNot", repeated("not ", 100) + "false", false},
        {"TenCalls", repeated("Twice(", 10) + "1" + repeated(")", 10), 1024},
        // Long runs are no nesting: they evaluate without one stack frame per operand.
        {"LongSum", repeated("1 + ", 200000) + "1", 200001},
        {"LongAnd", repeated("(1 = 1) and ", 50000) + "<LINE#> = 3", true},
        {"LongOrShortCircuits", "true" + repeated(" or Unknown", 50000), true},
        {"LongProductOfParenthesisedSums", repeated("(1 + 0) * ", 50000) + "2", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both this expression and its copy end with the loop pass, so the release of a tree with
        // 200001 operands is exercised here as well as its evaluation.
        const Expression e = Expression::parse(c.text);
        ASSERT_TRUE(e.valid()) << e.error().left(300).toStdString();
        EXPECT_EQ(Expression::toText(e.evaluate(Scope())), Expression::toText(c.expected));
        // A copy shares the tree; both are freed without trouble.
        const Expression copy = e;
        EXPECT_EQ(copy.text(), e.text());
    }
}

// The unknown names, field, dataset and function fail in the scope; division by zero, text times a
// number and the 20-digit operands, too large for 64 bits, fail in the engine. Callers see the
// same exception type in both situations.
TEST(Expression, RuntimeFailuresRaiseTheExpressionError)
{
    for (const char* text : {"Unknown", "Ds.\"NOPE\"", "Other.\"FIELD\"", "1 div 0", "Nope(1)",
                             "'a' * 2", "99999999999999999999 div 2", "5 mod 99999999999999999999"})
        EXPECT_THROW(Expression::parse(QString::fromUtf8(text)).evaluate(Scope()), EExpressionError)
            << text;
}

TEST(Expression, AggregatesNameTheirBandAndAreAskedOfTheScope)
{
    const Expression e =
        Expression::parse("SUM(<Ds.\"N\"> * 2, MasterData1) + COUNT(MasterData1, 1)");
    ASSERT_TRUE(e.valid()) << e.error().toStdString();
    QStringList seen;
    e.forEachAggregate([&](const orv::reports::engine::AggregateCall& a) {
        // COUNT has no expression to add up, so its argument is empty and shows as a dash. The 1
        // after its band is not taken for an argument.
        seen << a.function + " " + a.band + " " + (a.argument.isEmpty() ? "-" : "arg");
        if (!a.argument.isEmpty()) {
            // The argument can be evaluated by itself against a row: N is 7, so N * 2 is 14.
            EXPECT_EQ(Expression::toText(a.argument.evaluate(Scope())), "14");
        }
    });
    EXPECT_EQ(seen, (QStringList{"SUM MasterData1 arg", "COUNT MasterData1 -"}));
    // A scope without aggregates refuses them with a message.
    EXPECT_THROW(e.evaluate(Scope()), EExpressionError);
    // An aggregate needs a band name in its place, and a number does not serve as one. These are
    // refused while parsing, before a scope is involved.
    for (const char* bad : {"SUM(1)", "SUM(1, 2)", "COUNT()", "COUNT(1)", "SUM(1, Band, 1, 2)"})
        EXPECT_FALSE(Expression::parse(bad).valid()) << bad;
}

TEST(TextTemplate, SplitsLiteralsAndBracketsRespectingQuotesAndNesting)
{
    // The seven pieces alternate text and expression: "NIT: ", the field, " - ", the Copy call, a
    // blank, Date, and the tail. The bracket inside 'a]b' is quoted and [x] is a nested pair, so
    // neither closes the Copy piece early.
    const TextTemplate t = TextTemplate::parse(
        QString::fromUtf8("NIT: [Ds.\"FIELD\"] - [Copy('a]b', 1, [x])] [Date #ddd/mm/yyyy] end ["));
    ASSERT_EQ(t.pieces.size(), 7u);
    EXPECT_EQ(t.pieces[0].literal, "NIT: ");
    EXPECT_TRUE(t.pieces[1].isExpression);
    EXPECT_EQ(t.pieces[1].expression.text(), "Ds.\"FIELD\"");
    EXPECT_EQ(t.pieces[3].expression.text(), "Copy('a]b', 1, [x])");
    EXPECT_EQ(t.pieces[5].expression.text(), "Date");
    // The format is split off at "#d", so "#ddd/mm/yyyy" leaves "dd/mm/yyyy", and the expression
    // keeps no trailing blank.
    EXPECT_EQ(t.pieces[5].format, "dd/mm/yyyy");
    // An unclosed bracket is text.
    EXPECT_EQ(t.pieces[6].literal, " end [");
}

} // namespace
