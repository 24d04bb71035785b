#include "appserver/SqliteIsolation.h"

#include <QList>

namespace orv::appserver {

namespace {

// One token of a statement: a name (bare or quoted, given unquoted), a punctuation character,
// or anything else that matters only as "not a name" (numbers, strings, operators).
struct Token
{
    enum Kind
    {
        Name,
        Punct,
        Other
    };
    Kind kind = Other;
    QString text;
    qsizetype start = 0;
};

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

// Reads a run quoted by `close`, where a doubled `close` stands for itself; answers the
// position after it (the end of the text when it is not closed).
qsizetype quoted(const QString& s, qsizetype i, QChar close, QString* text)
{
    const qsizetype n = s.size();
    ++i;
    while (i < n) {
        if (s[i] == close) {
            if (close != u']' && i + 1 < n && s[i + 1] == close) {
                if (text)
                    *text += close;
                i += 2;
                continue;
            }
            return i + 1;
        }
        if (text)
            *text += s[i];
        ++i;
    }
    return n;
}

QList<Token> tokens(const QString& s)
{
    QList<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            const qsizetype j = s.indexOf(QLatin1Char('\n'), i);
            i = j < 0 ? n : j + 1;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype j = s.indexOf(QStringLiteral("*/"), i + 2);
            i = j < 0 ? n : j + 2;
        } else if (c == u'\'') {
            out.push_back({Token::Other, {}, i});
            i = quoted(s, i, u'\'', nullptr);
        } else if (c == u'"' || c == u'`' || c == u'[') {
            Token t{Token::Name, {}, i};
            i = quoted(s, i, c == u'[' ? QChar(u']') : c, &t.text);
            out.push_back(t);
        } else if (isNameChar(c)) {
            const qsizetype start = i;
            while (i < n && isNameChar(s[i]))
                ++i;
            // A run that starts with a digit is a number (or a blob literal's prefix).
            out.push_back(
                {c.isDigit() ? Token::Other : Token::Name, s.mid(start, i - start), start});
        } else {
            out.push_back({Token::Punct, QString(c), i});
            ++i;
        }
    }
    return out;
}

bool is(const Token& t, const char* word)
{
    return t.kind == Token::Name && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

} // namespace

QString otherCompanyMessage()
{
    return QStringLiteral("No tiene permiso para registros de otra empresa");
}

QStringList sqliteIsolationStatements(const TableDef& table)
{
    const QString& t = table.name;
    const QString f = QLatin1String(kVisibleCompanyFunction);
    const QString note = QLatin1String(kVisibleNoteFunction);
    const bool company = isCompanyTable(table);
    QStringList visible;
    if (company)
        visible << QStringLiteral("%1(COD_EMPR)").arg(f);
    if (t.compare(QLatin1String(kNotesTable), Qt::CaseInsensitive) == 0)
        visible << QStringLiteral("%1(USU_NOTA, TIP_ALER, USU_ALTE)").arg(note);
    if (notePartTables().contains(t, Qt::CaseInsensitive))
        // The note is found as the notes form finds its files: by the form name in upper case
        // without trailing blanks, and the number. The server's own statements (no session
        // user, not even nobody's) see every row.
        visible << QStringLiteral("(%1() IS NULL OR EXISTS (SELECT 1 FROM main.%2 AS n WHERE "
                                  "UPPER(RTRIM(n.FOR_NOTA)) = UPPER(RTRIM(p.FOR_NOTA)) AND "
                                  "n.RMT_NOTA = p.RMT_NOTA AND %3(n.USU_NOTA, n.TIP_ALER, "
                                  "n.USU_ALTE)))")
                       .arg(QLatin1String(kSessionAuditorFunction), QLatin1String(kNotesTable),
                            note);
    if (visible.isEmpty())
        return {};
    QStringList out{QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM main.%1 AS p WHERE %2")
                        .arg(t, visible.join(QStringLiteral(" AND ")))};
    if (!company)
        return out; // no client's text writes these tables (the authorizer refuses it)
    const QString refuse = QStringLiteral("SELECT RAISE(ABORT, '%1') WHERE NOT %2(NEW.COD_EMPR);")
                               .arg(otherCompanyMessage(), f);
    const QString skip = QStringLiteral("SELECT RAISE(IGNORE) WHERE NOT %1(OLD.COD_EMPR);").arg(f);
    out << QStringLiteral(
               "CREATE TEMP TRIGGER orv_iso_%1_ins BEFORE INSERT ON main.%1 BEGIN %2 END")
               .arg(t, refuse)
        << QStringLiteral(
               "CREATE TEMP TRIGGER orv_iso_%1_upd BEFORE UPDATE ON main.%1 BEGIN %2 %3 END")
               .arg(t, skip, refuse)
        << QStringLiteral(
               "CREATE TEMP TRIGGER orv_iso_%1_del BEFORE DELETE ON main.%1 BEGIN %2 END")
               .arg(t, skip);
    return out;
}

QList<const TableDef*> sqliteShadowedTables()
{
    QList<const TableDef*> out = companyTables();
    QStringList notes = notePartTables();
    notes.prepend(QLatin1String(kNotesTable));
    for (const QString& name : notes)
        if (const TableDef* t = findTable(name); t && !out.contains(t))
            out.push_back(t);
    return out;
}

QStringList sqliteAuditLogIsolationStatements()
{
    // orv_session_auditor() is NULL in the server's own statements, 1 or 0 in a client's.
    return {QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM main.%1 WHERE %2() IS NULL OR "
                           "(%2() = 1 AND (COD_EMPR IS NULL OR %3(COD_EMPR)))")
                .arg(QLatin1String(kAuditLogTable), QLatin1String(kSessionAuditorFunction),
                     QLatin1String(kVisibleCompanyFunction))};
}

QString schemaQualifier(const QString& sql)
{
    const QList<Token> t = tokens(sql);
    for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Name || t[i + 1].kind != Token::Punct || t[i + 1].text != u".")
            continue;
        if (is(t[i], "main") || is(t[i], "temp") || is(t[i], "temporary"))
            return t[i].text;
    }
    return {};
}

QualifiedWrite qualifyWriteTarget(const QString& sql)
{
    const QList<Token> t = tokens(sql);
    qsizetype i = 0;
    while (i < t.size() && t[i].kind == Token::Punct && t[i].text == u"(")
        ++i;
    const auto skipConflict = [&] {
        if (i + 1 < t.size() && is(t[i], "OR"))
            i += 2; // OR ROLLBACK, OR REPLACE, ...
    };
    if (i >= t.size())
        return {sql, {}};
    if (is(t[i], "INSERT") || is(t[i], "REPLACE")) {
        ++i;
        skipConflict();
        if (i >= t.size() || !is(t[i], "INTO"))
            return {sql, {}};
        ++i;
    } else if (is(t[i], "UPDATE")) {
        ++i;
        skipConflict();
    } else if (is(t[i], "DELETE")) {
        ++i;
        if (i >= t.size() || !is(t[i], "FROM"))
            return {sql, {}};
        ++i;
    } else {
        return {sql, {}};
    }
    if (i >= t.size() || t[i].kind != Token::Name)
        return {sql, {}};
    // A qualified target keeps its text; the caller refuses schema names anyway.
    if (i + 1 < t.size() && t[i + 1].kind == Token::Punct && t[i + 1].text == u".")
        return {sql, {}};
    QString out = sql;
    out.insert(t[i].start, QStringLiteral("main."));
    return {out, t[i].text};
}

QString guardWriteRows(const QString& sql, const QList<int>& companies)
{
    const QList<Token> t = tokens(sql);
    qsizetype i = 0;
    while (i < t.size() && t[i].kind == Token::Punct && t[i].text == u"(")
        ++i;
    if (i >= t.size() || !(is(t[i], "UPDATE") || is(t[i], "DELETE")))
        return sql;
    // The statement's own WHERE and where its condition ends (RETURNING, ORDER BY, LIMIT or
    // the end), outside parentheses, so that a sub-select's WHERE is not taken for it.
    qsizetype where = -1;
    qsizetype end = sql.size();
    int depth = 0;
    for (qsizetype k = i; k < t.size(); ++k) {
        const Token& tok = t[k];
        if (tok.kind == Token::Punct) {
            if (tok.text == u"(") {
                ++depth;
            } else if (tok.text == u")") {
                --depth;
            } else if (tok.text == u";" && depth == 0) {
                end = tok.start;
                break;
            }
            continue;
        }
        if (depth != 0)
            continue;
        if (is(tok, "WHERE") && where < 0) {
            where = k;
        } else if (is(tok, "RETURNING") || is(tok, "ORDER") || is(tok, "LIMIT")) {
            end = tok.start;
            break;
        }
    }
    const QString guard =
        QStringLiteral("%1(COD_EMPR)").arg(QLatin1String(kVisibleCompanyFunction));
    // The companies as a term of their own, which the index on COD_EMPR serves (the CASE is
    // opaque to the planner, which would scan the whole table for it); it only narrows the
    // rows, the CASE still decides, so the order of the terms tells nothing.
    QStringList numbers;
    for (const int c : companies)
        numbers << QString::number(c);
    const QString narrow = QStringLiteral("COD_EMPR IN (%1) AND ").arg(numbers.join(u','));
    QString out = sql;
    if (where < 0) {
        out.insert(end, QStringLiteral(" WHERE %1%2 ").arg(narrow, guard));
        return out;
    }
    const qsizetype from = t[where].start + 5; // after "WHERE"
    const QString condition = sql.mid(from, end - from);
    // The inner CASE keeps the condition a test, whose ANDs and ORs stop at their first
    // answer as in a plain WHERE (as a value they would evaluate every operand).
    out.replace(
        from, end - from,
        QStringLiteral(" %1CASE WHEN %2 THEN CASE WHEN (%3\n) THEN 1 ELSE 0 END ELSE 0 END ")
            .arg(narrow, guard, condition));
    return out;
}

} // namespace orv::appserver
