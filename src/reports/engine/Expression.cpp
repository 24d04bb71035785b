/*
 * Turns expression text into a tree and evaluates it against an ExpressionScope, which supplies
 * fields, names, calls and aggregate results. Parser works by recursive descent, one method per
 * precedence level, and Expression holds the finished tree as shared and const, so copies of an
 * expression point at the same nodes. Syntax errors are stored while parsing and thrown on
 * evaluation. An aggregate is identified by its node's address: forEachAggregate hands that
 * address out as the key and evaluation passes the same one to the scope. TextTemplate splits a
 * text into literal pieces and bracketed expressions, parsed the same way.
 */
#include "reports/engine/Expression.h"

#include "platform/NestingGuard.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <functional>
#include <limits>

namespace orv::reports::engine {

// One node of the tree. The kind decides which of the other members carry meaning; a
// default-constructed node is a Literal, so the parser makes a constant by setting only `value`.
struct Expression::Node
{
    enum Kind
    {
        Literal,
        Field,
        Name,
        Call,
        Unary,
        Binary,
        Aggregate // SUM(expr, Band[, flags]), MIN, MAX, AVG, COUNT(Band)
    } kind = Literal;
    QVariant value;             // Literal; Aggregate: the flags
    QString name, field;        // Field (dataset, field), Name, Call and Aggregate (function);
                                // Aggregate: field holds the band
    QString op;                 // Unary (upper case)
    // Holds one entry fewer than `children`: 10 - 3 + 2 has the operators -, + and the children
    // 10, 3, 2.
    QStringList ops;            // Binary: the operator between children[i] and children[i + 1]
    std::vector<Node> children; // operands or arguments
};

namespace {

using Node = Expression::Node;

// An expression's text as a message quotes it: a stored text may be many kilobytes long.
QString shown(const QString& text)
{
    // Counts characters, not bytes; a longer text is cut here and ends in an ellipsis.
    constexpr qsizetype kShown = 120;
    return text.size() <= kShown ? text : text.left(kShown) + QStringLiteral("…");
}

// The longest text that joining texts with + may make: past it the design is taken as hostile
// (variables that each join the next with itself double the text per level).
constexpr qsizetype kMaxJoinedText = 4 * 1024 * 1024;

// Each parse method starts at the cursor `p`, consumes what it recognises and leaves `p` behind
// it. Looser operators call tighter ones: or/xor, and, not, comparison, + -, * / div mod, sign,
// operand. A failure leaves by exception, so no method returns a partial node.
class Parser
{
public:
    explicit Parser(const QString& text) : t(text) {}

    // Parses the whole text as one expression. Whatever is left after a complete expression is an
    // error: in "1 2" the tree ends after 1 and the message reports the 2 at position 3.
    Node parseAll()
    {
        Node n = parseOr();
        skip();
        if (p < t.size())
            fail(QStringLiteral("sobra \"%1\"").arg(t.mid(p)));
        return n;
    }

private:
    // A reference, not a copy: the text must outlive the parser.
    const QString& t;
    qsizetype p = 0;
    int depth = 0; // parentheses, unary operators and call arguments open at the cursor

    QString quotedText() const { return shown(t); }
    // Throws with the cursor's position counted from 1, so callers should leave `p` at the
    // offending character before calling it.
    [[noreturn]] void fail(const QString& what) const
    {
        throw EExpressionError(QStringLiteral("Expresión no válida \"%1\": %2 (posición %3).")
                                   .arg(quotedText(), what)
                                   .arg(p + 1));
    }
    // Every rule that recurses opens one level; beyond the limit the text is refused before
    // the recursion can reach the end of the stack.
    void checkDepth(const platform::NestingGuard& guard) const
    {
        // The message's last character is cut off so that the position can be appended to the
        // sentence.
        if (guard.tooDeep())
            throw EExpressionError(QStringLiteral("%1 (posición %2 de \"%3\").")
                                       .arg(platform::nestingTooDeepMessage().chopped(1))
                                       .arg(p + 1)
                                       .arg(quotedText()));
    }
    void skip()
    {
        while (p < t.size() && t[p].isSpace())
            ++p;
    }
    static bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool identChar(QChar c)
    {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#');
    }
    // The keyword at the cursor (a whole word, any case), consumed when it matches.
    bool keyword(const char* word)
    {
        // Blanks are skipped even when the word then fails to match; this is harmless because the
        // next token would skip them too.
        skip();
        const QLatin1String w(word);
        if (p + w.size() > t.size() ||
            QStringView(t).mid(p, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        // Without this test a name such as "order" would be read as the operator "or" followed by
        // "der".
        if (p + w.size() < t.size() && identChar(t[p + w.size()]))
            return false;
        p += w.size();
        return true;
    }
    // Matches a plain prefix, with no check of what follows. Callers must therefore try a longer
    // operator before a shorter one that begins it.
    bool symbol(const char* s)
    {
        skip();
        const QLatin1String w(s);
        if (QStringView(t).mid(p).startsWith(w)) {
            p += w.size();
            return true;
        }
        return false;
    }
    // `a op b`. Operators are left-associative, so a run such as 1 + 2 - 3 + ... is one node
    // that evaluation folds from the left: the tree's depth follows the nesting of the text,
    // never the length of a run. Appending to any binary `a` keeps that meaning, since
    // ((x op1 y) op2 b) folds the same whatever op1 is.
    static Node binary(const QString& op, Node a, Node b)
    {
        // (2 + 3) * 4 becomes one node with the operators +, * and the children 2, 3, 4, which
        // folds to 20. In 2 + 3 * 4 the product is the right operand, so it stays a node of its
        // own and the result is 14.
        if (a.kind == Node::Binary) {
            a.ops << op;
            a.children.push_back(std::move(b));
            return a;
        }
        Node n;
        n.kind = Node::Binary;
        n.ops << op;
        n.children.push_back(std::move(a));
        n.children.push_back(std::move(b));
        return n;
    }

    // OR and XOR share the lowest level and group from the left. Parentheses and call arguments
    // start again here.
    Node parseOr()
    {
        Node a = parseAnd();
        for (;;) {
            if (keyword("or"))
                a = binary(QStringLiteral("OR"), std::move(a), parseAnd());
            else if (keyword("xor"))
                a = binary(QStringLiteral("XOR"), std::move(a), parseAnd());
            else
                return a;
        }
    }
    Node parseAnd()
    {
        Node a = parseNot();
        while (keyword("and"))
            a = binary(QStringLiteral("AND"), std::move(a), parseNot());
        return a;
    }
    // NOT binds more loosely than a comparison: "not a = 1" negates the result of a = 1. It
    // recurses into itself, so "not not a" is accepted and each NOT counts as one level of depth.
    Node parseNot()
    {
        if (keyword("not")) {
            const platform::NestingGuard guard(depth);
            checkDepth(guard);
            Node n;
            n.kind = Node::Unary;
            n.op = QStringLiteral("NOT");
            n.children.push_back(parseNot());
            return n;
        }
        return parseCompare();
    }
    Node parseCompare()
    {
        Node a = parseAdd();
        // The two-character operators come first; otherwise "<=" would match as "<" and leave "="
        // where an operand is expected. Just one comparison is read per level, so "a < b < c"
        // stops before the second "<" and ends as an error unless parentheses are used.
        for (const char* op : {"<>", "<=", ">=", "=", "<", ">"})
            if (symbol(op))
                return binary(QString::fromLatin1(op), std::move(a), parseAdd());
        return a;
    }
    Node parseAdd()
    {
        Node a = parseMul();
        for (;;) {
            if (symbol("+"))
                a = binary(QStringLiteral("+"), std::move(a), parseMul());
            else if (symbol("-"))
                a = binary(QStringLiteral("-"), std::move(a), parseMul());
            else
                return a;
        }
    }
    Node parseMul()
    {
        Node a = parseUnary();
        for (;;) {
            if (symbol("*"))
                a = binary(QStringLiteral("*"), std::move(a), parseUnary());
            else if (symbol("/"))
                a = binary(QStringLiteral("/"), std::move(a), parseUnary());
            else if (keyword("div"))
                a = binary(QStringLiteral("DIV"), std::move(a), parseUnary());
            else if (keyword("mod"))
                a = binary(QStringLiteral("MOD"), std::move(a), parseUnary());
            else
                return a;
        }
    }
    // A sign binds tighter than * and /, so -2 * 3 is (-2) * 3. The sign is a node of its own and
    // not part of a number literal.
    Node parseUnary()
    {
        if (symbol("-")) {
            const platform::NestingGuard guard(depth);
            checkDepth(guard);
            Node n;
            n.kind = Node::Unary;
            n.op = QStringLiteral("-");
            n.children.push_back(parseUnary());
            return n;
        }
        // A leading plus adds no node and converts nothing, but it still counts as a level because
        // it recurses.
        if (symbol("+")) {
            const platform::NestingGuard guard(depth);
            checkDepth(guard);
            return parseUnary();
        }
        return parsePrimary();
    }
    QString identifier()
    {
        skip();
        if (p >= t.size() || !identStart(t[p]))
            fail(QStringLiteral("se esperaba un nombre"));
        const qsizetype start = p;
        while (p < t.size() && identChar(t[p]))
            ++p;
        return t.mid(start, p - start);
    }
    // Reads both '...' texts and "..." field names. 'it''s' gives it's; reaching the end of the
    // text before a closing quote is an error.
    QString quoted(QChar q)
    {
        // At the opening quote; a doubled quote stands for one.
        ++p;
        QString s;
        for (;;) {
            if (p >= t.size())
                fail(QStringLiteral("falta cerrar el texto"));
            if (t[p] == q) {
                if (p + 1 < t.size() && t[p + 1] == q) {
                    s.append(q);
                    p += 2;
                    continue;
                }
                ++p;
                return s;
            }
            s.append(t[p++]);
        }
    }
    // A name, optionally followed by ."FIELD" (a field) or by (arguments) (a call).
    Node reference(bool allowCall)
    {
        Node n;
        n.name = identifier();
        skip();
        // The dot counts only when a double quote follows directly. In "a.b" the name ends at a,
        // and the remaining ".b" is then reported as an error.
        if (p + 1 < t.size() && t[p] == QLatin1Char('.') && t[p + 1] == QLatin1Char('"')) {
            ++p;
            n.kind = Node::Field;
            n.field = quoted(QLatin1Char('"'));
            return n;
        }
        if (allowCall && symbol("(")) {
            const platform::NestingGuard guard(depth);
            checkDepth(guard);
            n.kind = Node::Call;
            // An empty argument list is allowed; otherwise arguments are full expressions
            // separated by commas, so a trailing comma fails for want of an operand.
            if (!symbol(")")) {
                do
                    n.children.push_back(parseOr());
                while (symbol(","));
                if (!symbol(")"))
                    fail(QStringLiteral("se esperaba \")\""));
            }
            // These five names are taken as aggregates in any letter case and do not reach the
            // scope's call(). Min(3, 4) is thus an error, since its second argument is not a band
            // name.
            const QString f = n.name.toUpper();
            if (f == QLatin1String("SUM") || f == QLatin1String("MIN") ||
                f == QLatin1String("MAX") || f == QLatin1String("AVG") ||
                f == QLatin1String("COUNT"))
                aggregate(n);
            return n;
        }
        n.kind = Node::Name;
        return n;
    }
    // An aggregate over the rows of a data band: the value expression (none for COUNT), the
    // band's name and optional flags.
    void aggregate(Node& n)
    {
        const bool count = n.name.toUpper() == QLatin1String("COUNT");
        // Index of the band among the arguments: first for COUNT, second for the others, with room
        // for one flags argument after it.
        const size_t bandAt = count ? 0 : 1;
        if (n.children.size() < bandAt + 1 || n.children.size() > bandAt + 2 ||
            n.children[bandAt].kind != Node::Name)
            fail(QStringLiteral("%1 espera %2el nombre de una banda de datos")
                     .arg(n.name, count ? QString() : QStringLiteral("una expresión y ")));
        n.kind = Node::Aggregate;
        n.name = n.name.toUpper();
        n.field = n.children[bandAt].name;
        if (n.children.size() == bandAt + 2)
            n.value = n.children[bandAt + 1].value;
        // Must come last: it drops the band and flags nodes, whose name and value were copied out
        // just above. The band is thus not left in the tree to be looked up as an ordinary name.
        n.children.resize(count ? 0 : 1);
    }
    Node parsePrimary()
    {
        skip();
        if (p >= t.size())
            fail(QStringLiteral("falta un operando"));
        const QChar c = t[p];
        if (c == QLatin1Char('(')) {
            const platform::NestingGuard guard(depth);
            checkDepth(guard);
            ++p;
            Node n = parseOr();
            if (!symbol(")"))
                fail(QStringLiteral("se esperaba \")\""));
            return n;
        }
        // At the start of an operand "<" opens a bracketed reference, while after an operand
        // parseCompare takes it as "less than"; the position alone tells them apart. Calls are not
        // accepted inside the brackets.
        if (c == QLatin1Char('<')) {
            ++p;
            Node n = reference(false);
            if (!symbol(">"))
                fail(QStringLiteral("se esperaba \">\""));
            return n;
        }
        if (c == QLatin1Char('\'')) {
            Node n;
            n.value = quoted(QLatin1Char('\''));
            return n;
        }
        // A number has at most one dot and no exponent: in "1.2.3" it ends after 1.2 and the rest
        // is an error. Without a dot it is a 64-bit integer, or a float when it does not fit.
        if (c.isDigit() || (c == QLatin1Char('.') && p + 1 < t.size() && t[p + 1].isDigit())) {
            const qsizetype start = p;
            bool dot = false;
            while (p < t.size() && (t[p].isDigit() || (t[p] == QLatin1Char('.') && !dot))) {
                dot = dot || t[p] == QLatin1Char('.');
                ++p;
            }
            Node n;
            const QString digits = t.mid(start, p - start);
            bool ok = false;
            const qlonglong i = digits.toLongLong(&ok);
            n.value = (!dot && ok) ? QVariant(i) : QVariant(digits.toDouble());
            return n;
        }
        // Tested before names, so true and false cannot be names of the scope; a longer word such
        // as "trueness" still can.
        if (keyword("true")) {
            Node n;
            n.value = true;
            return n;
        }
        if (keyword("false")) {
            Node n;
            n.value = false;
            return n;
        }
        if (identStart(c))
            return reference(true);
        fail(QStringLiteral("carácter inesperado \"%1\"").arg(c));
    }
};

// Bool counts as a number, so True = 1 holds and True + True is 2. Code that must treat booleans
// apart tests for Bool itself.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isInteger(const QVariant& v)
{
    return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

bool isText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}

// Null or invalid counts as 0, and a text that reads as a number is converted, so '12' * 2 gives
// 24. Other values throw, quoting both the expression and the value.
double toNumber(const QVariant& v, const QString& text)
{
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw EExpressionError(QStringLiteral("Expresión \"%1\": \"%2\" no es un número.")
                                   .arg(shown(text), shown(Expression::toText(v))));
    return d;
}

// A number as the whole operand of div and mod (truncated); one beyond 64 bits is refused.
qlonglong toWhole(const QVariant& v, const QString& text)
{
    const double d = toNumber(v, text);
    // Integers are returned directly because a double would lose digits beyond 53 bits.
    if (isInteger(v))
        return v.toLongLong();
    // The bound lies just below 2^63, so the cast that follows stays in range. Writing the test as
    // a negation also refuses NaN, for which every comparison is false. Within range the fraction
    // is dropped: 7.9 gives 7 and -7.9 gives -7.
    if (!(std::fabs(d) < 9.2e18))
        throw EExpressionError(QStringLiteral("Expresión \"%1\": %2 no cabe en un número entero.")
                                   .arg(shown(text), shown(Expression::toText(v))));
    return qlonglong(d);
}

QVariant evaluateNode(const Node& n, const ExpressionScope& scope, const QString& text);

// `a op right`, evaluating `right` only when the result needs it.
QVariant evaluateBinary(const QString& op, const QVariant& a, const Node& right,
                        const ExpressionScope& scope, const QString& text)
{
    // Only a real Bool on the left can settle the result; an integer may need the right operand
    // for a bitwise result. In "x <> 0 and y / x > 1" with x = 0 the division is not evaluated, so
    // it raises no error.
    if (op == QLatin1String("AND") && a.typeId() == QMetaType::Bool && !a.toBool())
        return false;
    if (op == QLatin1String("OR") && a.typeId() == QMetaType::Bool && a.toBool())
        return true;
    const QVariant b = evaluateNode(right, scope, text);
    if (op == QLatin1String("AND") || op == QLatin1String("OR") || op == QLatin1String("XOR")) {
        // Two integers combine bit by bit: 6 and 3 is 2, and 2 and 1 is 0. As soon as one side is
        // a Bool or not an integer, both are reduced to truth values, so 2 and True is True.
        if (isInteger(a) && isInteger(b) && a.typeId() != QMetaType::Bool &&
            b.typeId() != QMetaType::Bool) {
            const qlonglong x = a.toLongLong(), y = b.toLongLong();
            return op == QLatin1String("AND")  ? (x & y)
                   : op == QLatin1String("OR") ? (x | y)
                                               : (x ^ y);
        }
        const bool x = Expression::truth(a), y = Expression::truth(b);
        return op == QLatin1String("AND")  ? (x && y)
               : op == QLatin1String("OR") ? (x || y)
                                           : (x != y);
    }
    // One text operand is enough to join, so '1' + 2 is '12'. The fold from the left matters here:
    // 1 + 2 + 'a' is '3a'. A null operand joins as an empty text.
    if (op == QLatin1String("+") && (isText(a) || isText(b))) {
        const QString x = Expression::toText(a), y = Expression::toText(b);
        if (x.size() + y.size() > kMaxJoinedText)
            throw EExpressionError(
                QStringLiteral("Expresión \"%1\": el texto pasa de %2 caracteres.")
                    .arg(shown(text))
                    .arg(kMaxJoinedText));
        return x + y;
    }
    if (op.size() <= 2 &&
        (op[0] == QLatin1Char('=') || op[0] == QLatin1Char('<') || op[0] == QLatin1Char('>'))) {
        int cmp = 0;
        // Numeric comparison needs at least one number, and the other side may be null, which
        // counts as 0. A number against a text is compared as text, where 10 sorts before '9'; two
        // nulls compare as equal empty texts.
        if ((isNumber(a) || a.isNull() || !a.isValid()) &&
            (isNumber(b) || b.isNull() || !b.isValid()) && (isNumber(a) || isNumber(b))) {
            const double x = toNumber(a, text), y = toNumber(b, text);
            cmp = x < y ? -1 : x > y ? 1 : 0;
        } else if (a.typeId() == QMetaType::QDate || a.typeId() == QMetaType::QDateTime) {
            const QDateTime x = a.toDateTime(), y = b.toDateTime();
            cmp = x < y ? -1 : x > y ? 1 : 0;
        } else {
            cmp = Expression::toText(a).compare(Expression::toText(b));
            cmp = cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
        }
        if (op == QLatin1String("="))
            return cmp == 0;
        if (op == QLatin1String("<>"))
            return cmp != 0;
        if (op == QLatin1String("<"))
            return cmp < 0;
        if (op == QLatin1String(">"))
            return cmp > 0;
        if (op == QLatin1String("<="))
            return cmp <= 0;
        return cmp >= 0;
    }
    if (op == QLatin1String("DIV") || op == QLatin1String("MOD")) {
        const qlonglong x = toWhole(a, text), y = toWhole(b, text);
        if (y == 0)
            throw EExpressionError(
                QStringLiteral("Expresión \"%1\": división por cero.").arg(shown(text)));
        // The quotient is truncated toward zero and the remainder takes the sign of the left
        // operand: -7 div 2 is -3 and -7 mod 2 is -1.
        return op == QLatin1String("DIV") ? x / y : x % y;
    }
    // Division is left out because / yields a float even for whole operands: 1 / 2 is 0.5.
    if (isInteger(a) && isInteger(b) && op != QLatin1String("/")) {
        // Whole numbers stay whole while they fit; past 64 bits the result is a float.
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        qlonglong r = 0;
        const bool overflow = op == QLatin1String("+")   ? __builtin_add_overflow(x, y, &r)
                              : op == QLatin1String("-") ? __builtin_sub_overflow(x, y, &r)
                                                         : __builtin_mul_overflow(x, y, &r);
        if (!overflow)
            return r;
    }
    const double x = toNumber(a, text), y = toNumber(b, text);
    if (op == QLatin1String("+"))
        return x + y;
    if (op == QLatin1String("-"))
        return x - y;
    if (op == QLatin1String("*"))
        return x * y;
    // Only / is left at this point. A zero divisor is reported as an error instead of producing an
    // infinity that would end up printed.
    if (y == 0)
        throw EExpressionError(
            QStringLiteral("Expresión \"%1\": división por cero.").arg(shown(text)));
    return x / y;
}

// Evaluation recurses over the tree, and an expression may evaluate others inside it (a report
// variable names another variable): the levels open on this thread, over all of them. One
// expression read within the nesting limit is far shallower than this.
thread_local int t_evaluationDepth = 0;
// One pair of parentheses can hold a chain of five binary nodes, one per precedence level (or,
// and, =, +, *), so the tree may be several times deeper than the nesting counted while parsing.
// The factor leaves room for that.
constexpr int kMaxEvaluationDepth = 8 * platform::kMaxNesting;

QVariant evaluateNode(const Node& n, const ExpressionScope& scope, const QString& text)
{
    const platform::NestingGuard guard(t_evaluationDepth, kMaxEvaluationDepth);
    if (guard.tooDeep())
        throw EExpressionError(platform::nestingTooDeepMessage());
    switch (n.kind) {
    case Node::Literal:
        return n.value;
    case Node::Field:
        return scope.field(n.name, n.field);
    case Node::Name:
        return scope.name(n.name);
    case Node::Aggregate:
        // Passes the node's address, not its contents; the scope has to match it with the key it
        // got from forEachAggregate on the same tree.
        return scope.aggregate(&n);
    case Node::Call: {
        QVariantList args;
        args.reserve(qsizetype(n.children.size()));
        // Arguments are all evaluated, in order, before the call; a function cannot leave one
        // unevaluated.
        for (const Node& c : n.children)
            args << evaluateNode(c, scope, text);
        return scope.call(n.name, args);
    }
    case Node::Unary: {
        const QVariant a = evaluateNode(n.children[0], scope, text);
        // For an integer NOT flips the bits, so not 5 is -6; for a Bool or another value it
        // negates the truth, so not of a null is True.
        if (n.op == QLatin1String("NOT"))
            return isInteger(a) && a.typeId() != QMetaType::Bool ? QVariant(~a.toLongLong())
                                                                 : QVariant(!Expression::truth(a));
        // The smallest 64-bit integer has no positive counterpart, so it falls through and is
        // negated as a float.
        if (isInteger(a) && a.toLongLong() != std::numeric_limits<qlonglong>::min())
            return -a.toLongLong();
        return -toNumber(a, text);
    }
    case Node::Binary:
        break;
    }
    // Folds the run from the left with `a` as the running result: 10 - 3 - 2 goes 10, 7, 5. Right
    // operands are passed unevaluated so that AND and OR can skip them.
    QVariant a = evaluateNode(n.children[0], scope, text);
    for (size_t i = 1; i < n.children.size(); ++i)
        a = evaluateBinary(n.ops[qsizetype(i) - 1], a, n.children[i], scope, text);
    return a;
}

} // namespace

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(const Expression&) = default;
Expression& Expression::operator=(const Expression&) = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

// Does not throw for invalid text: the message is kept and evaluate() raises it. A blank text
// gives neither tree nor error, which is what isEmpty() reports.
Expression Expression::parse(const QString& text)
{
    Expression e;
    e.m_text = text;
    if (text.trimmed().isEmpty())
        return e;
    try {
        Parser parser(text);
        e.m_root = std::make_shared<const Node>(parser.parseAll());
    } catch (const EExpressionError& error) {
        e.m_error = error.message();
    }
    return e;
}

namespace {

// Visits an aggregate before the ones inside its argument. The key is the node's own address, so
// it stays valid only while the tree is alive.
void collectAggregates(const std::shared_ptr<const Expression::Node>& root,
                       const Expression::Node& n, const QString& text,
                       const std::function<void(const AggregateCall&)>& visit,
                       const std::function<Expression(const Expression::Node*)>& wrap)
{
    if (n.kind == Expression::Node::Aggregate) {
        AggregateCall call;
        call.key = &n;
        call.function = n.name;
        call.band = n.field;
        if (!n.children.empty())
            call.argument = wrap(&n.children[0]);
        visit(call);
    }
    for (const auto& c : n.children)
        collectAggregates(root, c, text, visit, wrap);
}

} // namespace

void Expression::forEachAggregate(const std::function<void(const AggregateCall&)>& visit) const
{
    if (!m_root)
        return;
    collectAggregates(m_root, *m_root, m_text, visit, [this](const Node* sub) {
        // The argument keeps the whole expression's text, so an error in it quotes what the report
        // contains. Sharing ownership of the root lets the argument outlive the expression it came
        // from.
        Expression e;
        e.m_text = m_text;
        e.m_root = std::shared_ptr<const Node>(m_root, sub); // shares the tree it lives in
        return e;
    });
}

// False for an invalid text, so that its error is not taken for a blank expression.
bool Expression::isEmpty() const
{
    return !m_root && m_error.isEmpty();
}

// A blank expression gives an invalid QVariant, which truth() reads as false and toText() as an
// empty text.
QVariant Expression::evaluate(const ExpressionScope& scope) const
{
    if (!m_error.isEmpty())
        throw EExpressionError(m_error);
    if (!m_root)
        return QVariant();
    return evaluateNode(*m_root, scope, m_text);
}

// Null is false, a number is true unless it is 0, and anything else is true only when its text is
// "True" in any letter case; the text '1' is therefore false.
bool Expression::truth(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0;
    return value.toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

QString Expression::toText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // Below 1e15 a whole float fits a qint64 and prints without decimals: 1200.0 gives 1200.
        // Otherwise 15 significant digits hide binary rounding, so 0.1 + 0.2 prints as 0.3.
        const double d = value.toDouble();
        // As the system prints a float: no exponent and no trailing zeros for usual amounts.
        if (std::fabs(d) < 1e15 && d == std::floor(d))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// Splits "Total: [x] EUR" into a literal, an expression and a literal, in text order. An error
// inside the brackets stays in that piece's expression, so the rest of the template is still
// parsed.
TextTemplate TextTemplate::parse(const QString& text)
{
    TextTemplate tpl;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != QLatin1Char('[')) {
            literal.append(text[i++]);
            continue;
        }
        // Find the matching bracket, skipping quoted strings and nested brackets.
        int depth = 0;
        qsizetype j = i;
        QChar quote;
        for (; j < text.size(); ++j) {
            const QChar c = text[j];
            // Inside quotes only the same quote character matters, so the bracket in [F('a]b')]
            // does not end the expression. A doubled quote closes and reopens at once, which
            // leaves the state right.
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                quote = c;
            else if (c == QLatin1Char('['))
                ++depth;
            else if (c == QLatin1Char(']') && --depth == 0)
                break;
        }
        // With no matching bracket, the rest of the text, including the opening bracket, is kept
        // as literal text.
        if (j >= text.size()) {
            literal.append(text.mid(i));
            break;
        }
        // Flushed before the expression is added to keep the pieces in order; adjacent expressions
        // such as [a][b] get no empty literal between them.
        if (!literal.isEmpty()) {
            Piece piece;
            piece.literal = literal;
            tpl.pieces.push_back(std::move(piece));
            literal.clear();
        }
        QString inner = text.mid(i + 1, j - i - 1);
        Piece piece;
        piece.isExpression = true;
        // "[Date #dd/mm/yyyy]": a format after a blank and "#" outside quotes.
        const qsizetype hash = inner.lastIndexOf(QLatin1String(" #"));
        // An apostrophe after the " #" means it lies within a quoted text, as in [F('No #1')], and
        // is no format. A position of 0 is refused because no expression would be left before it.
        if (hash > 0 && !inner.mid(hash).contains(QLatin1Char('\''))) {
            // The first letter names the kind of format ("d" date, "n" number).
            piece.format = inner.mid(hash + 2);
            // "[Total #n0.00]" leaves the format "0.00" and the expression "Total". A format of a
            // single letter is kept as it is.
            if (piece.format.size() > 1 && QStringLiteral("dnb").contains(piece.format[0]))
                piece.format = piece.format.mid(1);
            inner = inner.left(hash);
        }
        piece.expression = Expression::parse(inner);
        tpl.pieces.push_back(std::move(piece));
        tpl.hasExpressions = true;
        i = j + 1;
    }
    if (!literal.isEmpty()) {
        Piece piece;
        piece.literal = literal;
        tpl.pieces.push_back(std::move(piece));
    }
    return tpl;
}

} // namespace orv::reports::engine
