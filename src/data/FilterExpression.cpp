/*
 * Turns a filter text into a tree once and evaluates that tree against records whose values come
 * from a callback. tokenize() cuts the text into tokens, and Parser, a recursive descent parser,
 * builds the nodes, binding NOT tighter than AND and AND tighter than OR. Field names are
 * collected in a list during parsing; nodes keep only the index, which evaluation passes to the
 * callback. evalNode() walks the tree and leaves ordering to compareValues(), which copes with
 * operands of different types. Malformed text raises EDatabaseError while parsing.
 */
#include "data/FilterExpression.h"

#include "platform/Exceptions.h"
#include "platform/NestingGuard.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <vector>

namespace orv::data {

namespace detail {

// Bool is left out on purpose of this list, so compareValues() handles it in a branch of its own.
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
        return true;
    default:
        return false;
    }
}

namespace {

bool isDateLike(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime;
}

// Brings dates, times and text to one type so they can be ordered. A date counts as midnight and a
// time is placed on a fixed base day. Text is tried as ISO first and then day first, so
// "03/04/2024" is 3 April; the result is invalid when nothing fits.
QDateTime toDateTime(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QDateTime:
        return v.toDateTime();
    default: {
        const QString s = v.toString().trimmed();
        QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s, Qt::ISODate), QTime(0, 0));
        if (!dt.isValid())
            dt = QDateTime::fromString(s, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s, QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
        return dt;
    }
    }
}

// Needs only operator<, and returns exactly -1, 0 or 1.
template <typename T> int cmp(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// Orders two values of possibly different types, returning -1, 0 or 1. The branches run from the
// most specific pairing to plain text, and a pairing that cannot be converted falls through to the
// next, so their order decides the result.
int compareValues(const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    const bool an = a.isNull(), bn = b.isNull();
    // Null sorts before any value, and two nulls are equal.
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (isNumber(a) && isNumber(b)) {
        // Two integers are compared as integers because a double cannot hold them all:
        // 9007199254740993 and 9007199254740992 would come out equal as doubles.
        if (a.typeId() != QMetaType::Double && a.typeId() != QMetaType::Float &&
            b.typeId() != QMetaType::Double && b.typeId() != QMetaType::Float)
            return cmp(a.toLongLong(), b.toLongLong());
        return cmp(a.toDouble(), b.toDouble());
    }
    // A number against text is compared by value when both parse, so 9 is below '10', although as
    // text it would come after.
    if (isNumber(a) || isNumber(b)) {
        bool ok = false;
        const double x = a.toString().toDouble(&ok);
        bool ok2 = false;
        const double y = b.toString().toDouble(&ok2);
        if (ok && ok2)
            return cmp(x, y);
    }
    // One date is enough to try both sides as dates, so a date column holding 3 May 2024 equals
    // the text '03/05/2024'.
    if (isDateLike(a) || isDateLike(b)) {
        const QDateTime x = toDateTime(a), y = toDateTime(b);
        if (x.isValid() && y.isValid())
            return cmp(x, y);
    }
    if (a.typeId() == QMetaType::Bool && b.typeId() == QMetaType::Bool)
        return cmp(a.toBool(), b.toBool());
    if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool) {
        const auto asBool = [](const QVariant& v) {
            if (v.typeId() == QMetaType::Bool)
                return v.toBool();
            // Against a Bool, only the word TRUE, in any case, counts as true; other text counts
            // as false.
            return v.toString().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
        };
        return cmp(asBool(a), asBool(b));
    }
    // Bytes are compared as they are, so caseInsensitive has no effect on them.
    if (a.typeId() == QMetaType::QByteArray && b.typeId() == QMetaType::QByteArray)
        return cmp(a.toByteArray(), b.toByteArray());
    const int c = a.toString().compare(b.toString(),
                                       caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    // QString::compare promises only the sign, so the result is reduced to the same three values
    // as cmp().
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace detail

// ---------------------------------------------------------------------------------------------

struct FilterExpression::Node
{
    enum class Kind
    {
        Or,
        And,
        Not,
        Compare,
        IsNull,
        Field,
        Literal
    } kind;
    enum class Op
    {
        Eq,
        Ne,
        Lt,
        Gt,
        Le,
        Ge
    } op = Op::Eq;
    bool negate = false; // IS NOT NULL
    // Index into the expression's field name list, handed to the getter; -1 on nodes that are not
    // fields.
    int fieldRef = -1;
    // Stays null for the keyword NULL.
    QVariant literal;
    std::unique_ptr<Node> left, right;
    // Or, And: every operand of a run such as A OR B OR C, so that a long run is one node and
    // neither evaluation nor destruction recurses once per operand.
    std::vector<std::unique_ptr<Node>> terms;
};

namespace {

using Node = FilterExpression::Node;

struct Token
{
    enum class Type
    {
        End,
        Ident,
        String,
        Number,
        Op,
        LParen,
        RParen
    } type = Type::End;
    // Strings come without their quotes and with doubled quotes reduced to one; bracketed names
    // come without the brackets.
    QString text;
    // Zero-based offset in the filter text; messages add 1.
    int pos = 0;
};

// Being noreturn, it lets callers such as parseOperand() end a branch without returning a node.
[[noreturn]] void syntaxError(const QString& text, int pos, const QString& what)
{
    // A filter may be many kilobytes long: the message quotes its start.
    constexpr qsizetype kShown = 120;
    // The filter text is substituted last, so a "%1" inside it is not taken for a placeholder.
    throw EDatabaseError(
        QStringLiteral("Expresión de filtro no válida (%1, posición %2): %3")
            .arg(what)
            .arg(pos + 1)
            .arg(text.size() <= kShown ? text : text.left(kShown) + QStringLiteral("…")));
}

// The list is closed by an End token placed at the text's length, so the parser can look at the
// next token without a bounds check and can report errors at the end.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        if (c == u'(' || c == u')') {
            t.type = c == u'(' ? Token::Type::LParen : Token::Type::RParen;
            ++i;
        } else if (c == u'\'' || c == u'"') {
            const QChar q = c;
            ++i;
            QString v;
            bool closed = false;
            while (i < n) {
                if (s[i] == q) {
                    // A doubled quote stands for one quote inside the string: 'O''Hara' gives
                    // O'Hara. The other kind of quote needs no doubling.
                    if (i + 1 < n && s[i + 1] == q) {
                        v += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                v += s[i++];
            }
            if (!closed)
                syntaxError(s, t.pos, QStringLiteral("comilla sin cerrar"));
            t.type = Token::Type::String;
            t.text = v;
        } else if (c == u'[') {
            const int end = int(s.indexOf(u']', i + 1));
            if (end < 0)
                syntaxError(s, t.pos, QStringLiteral("corchete sin cerrar"));
            t.type = Token::Type::Ident;
            t.text = s.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c.isDigit() || ((c == u'-' || c == u'.') && i + 1 < n && s[i + 1].isDigit())) {
            int j = i + 1;
            while (j < n && (s[j].isDigit() || s[j] == u'.'))
                ++j;
            t.type = Token::Type::Number;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c == u'=' || c == u'<' || c == u'>') {
            // Takes the longer operator when it fits, so "<=" is one token and not "<" followed by
            // "=".
            int j = i + 1;
            if (j < n &&
                ((c == u'<' && (s[j] == u'>' || s[j] == u'=')) || (c == u'>' && s[j] == u'=')))
                ++j;
            t.type = Token::Type::Op;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c.isLetter() || c == u'_') {
            int j = i + 1;
            // Dots are part of a name, so a qualified name such as T.CODE stays one token.
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_' || s[j] == u'.'))
                ++j;
            t.type = Token::Type::Ident;
            t.text = s.mid(i, j - i);
            i = j;
        } else {
            syntaxError(s, i, QStringLiteral("carácter inesperado '%1'").arg(c));
        }
        out.push_back(t);
    }
    Token end;
    end.pos = n;
    out.push_back(end);
    return out;
}

// Each parse method consumes the tokens of its own rule and leaves the cursor on the first one
// after it. The text and the name list are held by reference, so both must outlive the parser.
class Parser
{
public:
    Parser(const QString& text, QStringList& names) : m_text(text), m_names(names)
    {
        m_tokens = tokenize(text);
    }

    std::unique_ptr<Node> parseAll()
    {
        auto n = parseOr();
        // Leftover tokens are an error; otherwise "A = 1 B = 2" would be accepted with its second
        // half ignored.
        if (peek().type != Token::Type::End)
            syntaxError(m_text, peek().pos, QStringLiteral("se esperaba el fin"));
        return n;
    }

private:
    const Token& peek() const { return m_tokens[m_pos]; }
    // May consume the End token, but only parseOperand() does so, and it then throws, so the
    // cursor is not read past the list.
    Token take() { return m_tokens[m_pos++]; }
    // Keywords are ordinary identifiers matched without regard to case. A quoted 'OR' is a String
    // token and so does not match.
    bool isKeyword(const Token& t, const char* kw) const
    {
        return t.type == Token::Type::Ident &&
               t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }

    std::unique_ptr<Node> binary(Node::Kind k, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
    {
        auto n = std::make_unique<Node>();
        n->kind = k;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    // Each rule that recurses opens one level; past the limit the text is refused before the
    // recursion can reach the end of the stack.
    void checkDepth(const platform::NestingGuard& guard) const
    {
        if (guard.tooDeep())
            throw EDatabaseError(QStringLiteral("%1 (posición %2 del filtro).")
                                     .arg(platform::nestingTooDeepMessage().chopped(1))
                                     .arg(peek().pos + 1));
    }

    // A run of one operator: a single node holding every operand.
    template <typename Operand>
    std::unique_ptr<Node> run(Node::Kind kind, const char* keyword, Operand operand)
    {
        // A single operand is returned bare, without a wrapping node. For A OR B AND C, the first
        // operand is A and the second is an And node holding B and C.
        auto first = operand();
        if (!isKeyword(peek(), keyword))
            return first;
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->terms.push_back(std::move(first));
        while (isKeyword(peek(), keyword)) {
            take();
            n->terms.push_back(operand());
        }
        return n;
    }
    std::unique_ptr<Node> parseOr()
    {
        return run(Node::Kind::Or, "OR", [this] { return parseAnd(); });
    }
    std::unique_ptr<Node> parseAnd()
    {
        return run(Node::Kind::And, "AND", [this] { return parseNot(); });
    }
    std::unique_ptr<Node> parseNot()
    {
        if (isKeyword(peek(), "NOT")) {
            // The guard must stay a named local: it keeps the level open for as long as the nested
            // parseNot() runs.
            const platform::NestingGuard guard(m_depth);
            checkDepth(guard);
            take();
            // Binds to the next comparison only, so NOT A = 1 AND B = 2 reads as (NOT A = 1) AND B
            // = 2.
            return binary(Node::Kind::Not, parseNot(), nullptr);
        }
        return parseComparison();
    }
    std::unique_ptr<Node> parseComparison()
    {
        // A parenthesis opens a whole condition, not an operand, so (A = 1 OR B = 2) is accepted
        // but (A) = 1 is not.
        if (peek().type == Token::Type::LParen) {
            const platform::NestingGuard guard(m_depth);
            checkDepth(guard);
            take();
            auto n = parseOr();
            if (peek().type != Token::Type::RParen)
                syntaxError(m_text, peek().pos, QStringLiteral("se esperaba ')'"));
            take();
            return n;
        }
        auto l = parseOperand();
        if (isKeyword(peek(), "IS")) {
            take();
            auto n = binary(Node::Kind::IsNull, std::move(l), nullptr);
            if (isKeyword(peek(), "NOT")) {
                take();
                n->negate = true;
            }
            if (!isKeyword(peek(), "NULL"))
                syntaxError(m_text, peek().pos, QStringLiteral("se esperaba NULL"));
            take();
            return n;
        }
        if (peek().type != Token::Type::Op)
            syntaxError(m_text, peek().pos, QStringLiteral("se esperaba un operador"));
        const QString op = take().text;
        auto n = binary(Node::Kind::Compare, std::move(l), parseOperand());
        // The tokenizer produces just six operator texts, so the final else can only be ">=".
        if (op == u"=")
            n->op = Node::Op::Eq;
        else if (op == u"<>")
            n->op = Node::Op::Ne;
        else if (op == u"<")
            n->op = Node::Op::Lt;
        else if (op == u">")
            n->op = Node::Op::Gt;
        else if (op == u"<=")
            n->op = Node::Op::Le;
        else
            n->op = Node::Op::Ge;
        return n;
    }
    std::unique_ptr<Node> parseOperand()
    {
        const Token t = take();
        auto n = std::make_unique<Node>();
        switch (t.type) {
        case Token::Type::String:
            n->kind = Node::Kind::Literal;
            n->literal = t.text;
            return n;
        case Token::Type::Number: {
            n->kind = Node::Kind::Literal;
            bool ok = false;
            // Whole numbers stay 64-bit integers so that comparison with integer columns is exact.
            // One too large for that, such as 99999999999999999999, falls through and becomes a
            // double.
            if (!t.text.contains(u'.')) {
                const qint64 v = t.text.toLongLong(&ok);
                if (ok) {
                    n->literal = v;
                    return n;
                }
            }
            const double d = t.text.toDouble(&ok);
            if (!ok)
                syntaxError(m_text, t.pos, QStringLiteral("número no válido"));
            n->literal = d;
            return n;
        }
        case Token::Type::Ident:
            if (t.text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
                n->kind = Node::Kind::Literal;
                return n;
            }
            // Stops a keyword from being taken as a field name, so "A = AND B = 1" is reported at
            // the AND.
            for (const char* kw : {"AND", "OR", "NOT", "IS"})
                if (t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0)
                    syntaxError(m_text, t.pos, QStringLiteral("se esperaba un operando"));
            n->kind = Node::Kind::Field;
            n->fieldRef = refOf(t.text);
            return n;
        default:
            syntaxError(m_text, t.pos, QStringLiteral("se esperaba un operando"));
        }
    }
    // Gives each name one index whatever its case, keeping the first spelling: in Code = 1 OR CODE
    // = 2 both refer to index 0.
    int refOf(const QString& name)
    {
        for (int i = 0; i < m_names.size(); ++i)
            if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        m_names.append(name);
        return int(m_names.size()) - 1;
    }

    const QString& m_text;
    QStringList& m_names;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    int m_depth = 0; // parentheses and NOTs open at the cursor
};

QVariant operandValue(const Node& n, const FilterExpression::Getter& get)
{
    return n.kind == Node::Kind::Field ? get(n.fieldRef) : n.literal;
}

// Logic has two values, not SQL's three: a comparison with null is simply false, so NOT (A = 1) is
// true for a null A. Or and And stop at the first operand that settles the result, and later
// fields are then not fetched.
bool evalNode(const Node& n, const FilterExpression::Getter& get, bool ci)
{
    switch (n.kind) {
    case Node::Kind::Or:
        for (const auto& t : n.terms)
            if (evalNode(*t, get, ci))
                return true;
        return false;
    case Node::Kind::And:
        for (const auto& t : n.terms)
            if (!evalNode(*t, get, ci))
                return false;
        return true;
    case Node::Kind::Not:
        return !evalNode(*n.left, get, ci);
    case Node::Kind::IsNull:
        // The inequality flips the test for IS NOT NULL: a null value with negate set gives true
        // != true, which is false.
        return operandValue(*n.left, get).isNull() != n.negate;
    case Node::Kind::Compare: {
        const QVariant a = operandValue(*n.left, get);
        QVariant b = operandValue(*n.right, get);
        // Applies to every operator, so a null field satisfies neither A = 1 nor A <> 1; only IS
        // NULL finds it.
        if (a.isNull() || b.isNull())
            return false;
        // A trailing star makes a prefix test, but only for = and <> with a literal on the right;
        // a star in a field's own value is compared as text. 'Ma*' matches Mario, and '*' alone
        // matches any value that is not null.
        if ((n.op == Node::Op::Eq || n.op == Node::Op::Ne) &&
            n.right->kind == Node::Kind::Literal && b.typeId() == QMetaType::QString) {
            const QString pattern = b.toString();
            if (pattern.endsWith(u'*')) {
                const bool match = a.toString().startsWith(
                    pattern.chopped(1), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
                return n.op == Node::Op::Eq ? match : !match;
            }
        }
        const int c = detail::compareValues(a, b, ci);
        switch (n.op) {
        case Node::Op::Eq:
            return c == 0;
        case Node::Op::Ne:
            return c != 0;
        case Node::Op::Lt:
            return c < 0;
        case Node::Op::Gt:
            return c > 0;
        case Node::Op::Le:
            return c <= 0;
        case Node::Op::Ge:
            return c >= 0;
        }
        return false;
    }
    case Node::Kind::Field:
    case Node::Kind::Literal: {
        const QVariant v = operandValue(n, get);
        return !v.isNull() && v.toBool();
    }
    }
    return false;
}

} // namespace

// Defined here because destroying the tree needs the complete Node type.
FilterExpression::~FilterExpression() = default;

// Empty text is a syntax error, not a filter that accepts everything, because an operand is
// required. If parsing throws, the half-built expression is released by its unique_ptr.
std::unique_ptr<FilterExpression> FilterExpression::parse(const QString& text)
{
    std::unique_ptr<FilterExpression> e(new FilterExpression);
    Parser p(text, e->m_fieldNames);
    e->m_root = p.parseAll();
    return e;
}

// The getter receives an index into the collected field names and may be called several times for
// one field in a single evaluation. Without a tree the result is false.
bool FilterExpression::evaluate(const Getter& get, bool caseInsensitive) const
{
    return m_root && evalNode(*m_root, get, caseInsensitive);
}

} // namespace orv::data
