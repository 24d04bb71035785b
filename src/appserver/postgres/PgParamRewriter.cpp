/*
 * Turns `:NAME` parameters into `$n` and offers two small text helpers, all by scanning characters
 * and without parsing SQL. The rewriter asks skipQuoted at every position whether a literal,
 * quoted identifier or comment starts there, copies such a stretch whole and looks for parameters
 * only in what lies between. The keyword search uses the same scanner to pass leading comments.
 * The functions keep no state between calls.
 */
#include "appserver/postgres/PgParamRewriter.h"

namespace orv::appserver {

namespace {

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Index just past the literal or comment that starts at i, or i when none starts there.
qsizetype skipQuoted(const QString& s, qsizetype i)
{
    const qsizetype n = s.size();
    const QChar c = s[i];
    // The E is a prefix only when it stands alone: in DATE'2024-01-01' it ends a longer word, so a
    // backslash in that literal is an ordinary character.
    if (c == QLatin1Char('\'')) {
        // E'...' accepts backslash escapes; a standard literal doubles its quotes.
        const bool escapes = i > 0 &&
                             (s[i - 1] == QLatin1Char('E') || s[i - 1] == QLatin1Char('e')) &&
                             (i < 2 || !isIdentChar(s[i - 2]));
        qsizetype j = i + 1;
        while (j < n) {
            // Stepping over the pair keeps the quote in \' from ending the literal. A backslash as
            // the last character takes j past n, which ends the loop and returns n.
            if (escapes && s[j] == QLatin1Char('\\')) {
                j += 2;
                continue;
            }
            if (s[j] == QLatin1Char('\'')) {
                if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        // An unterminated literal runs to the end of the text, so nothing after its opening quote
        // is taken for a parameter.
        return n;
    }
    if (c == QLatin1Char('"')) {
        qsizetype j = i + 1;
        while (j < n) {
            if (s[j] == QLatin1Char('"')) {
                if (j + 1 < n && s[j + 1] == QLatin1Char('"')) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
        const qsizetype eol = s.indexOf(QLatin1Char('\n'), i);
        return eol < 0 ? n : eol + 1;
    }
    if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
        int depth = 1;
        qsizetype j = i + 2;
        while (j < n && depth > 0) {
            if (s[j] == QLatin1Char('/') && j + 1 < n && s[j + 1] == QLatin1Char('*')) {
                ++depth;
                j += 2;
            } else if (s[j] == QLatin1Char('*') && j + 1 < n && s[j + 1] == QLatin1Char('/')) {
                --depth;
                j += 2;
            } else {
                ++j;
            }
        }
        return j;
    }
    if (c == QLatin1Char('$') && (i == 0 || !isIdentChar(s[i - 1]))) {
        // $tag$ ... $tag$ (the tag may be empty); "$1" is a positional parameter, not a quote.
        qsizetype j = i + 1;
        // A digit right after the $ stops the scan at once, so $1 finds no closing $ and falls
        // through as ordinary text.
        while (j < n && isIdentChar(s[j]) && !(j == i + 1 && s[j].isDigit()))
            ++j;
        if (j < n && s[j] == QLatin1Char('$')) {
            // The tag keeps both dollar signs and the search starts after it. For $$a$$ the tag is
            // $$, found again at 3, and the result is 5.
            const QString tag = s.mid(i, j - i + 1);
            const qsizetype close = s.indexOf(tag, j + 1);
            return close < 0 ? n : close + tag.size();
        }
    }
    return i;
}

} // namespace

// Copies the text while replacing parameters, numbering names in order of first appearance: "A =
// :X AND B = :x OR C = :Y" becomes "A = $1 AND B = $1 OR C = $2" with names {"X", "Y"}.
PgStatement rewriteNamedParams(const QString& sql)
{
    PgStatement out;
    out.text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = skipQuoted(sql, i);
        if (skipped != i) {
            out.text += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = sql[i];
        if (c == QLatin1Char(':')) {
            // Both colons are consumed together; otherwise the second one in x::int would start a
            // parameter named int.
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) { // a cast: x::int
                out.text += QLatin1String("::");
                i += 2;
                continue;
            }
            if (i + 1 < n && isIdentStart(sql[i + 1])) {
                qsizetype j = i + 1;
                while (j < n && isIdentChar(sql[j]))
                    ++j;
                const QString name = sql.mid(i + 1, j - i - 1);
                qsizetype index = -1;
                for (qsizetype k = 0; k < out.names.size(); ++k) {
                    if (out.names[k].compare(name, Qt::CaseInsensitive) == 0) {
                        index = k;
                        break;
                    }
                }
                if (index < 0) {
                    out.names.append(name);
                    index = out.names.size() - 1;
                }
                // names counts from 0 and $n from 1, hence the + 1.
                out.text += QLatin1Char('$') + QString::number(index + 1);
                i = j;
                continue;
            }
        }
        // A colon not followed by a letter or underscore also lands here, so the slice [1:2] stays
        // as it is.
        out.text += c;
        ++i;
    }
    return out;
}

QString leadingKeyword(const QString& sql)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        if (sql[i].isSpace() || sql[i] == QLatin1Char('(')) {
            ++i;
            continue;
        }
        // Only comments may be skipped here: a leading quoted literal or identifier must stop the
        // search and give an empty keyword. A lone - or / is no comment, so skipQuoted returns i
        // and the loop ends.
        const bool comment = (sql[i] == QLatin1Char('-') || sql[i] == QLatin1Char('/'));
        const qsizetype skipped = comment ? skipQuoted(sql, i) : i;
        if (skipped != i) {
            i = skipped;
            continue;
        }
        break;
    }
    qsizetype j = i;
    while (j < n && sql[j].isLetter())
        ++j;
    return sql.mid(i, j - i).toUpper();
}

QString withoutTrailingSemicolons(const QString& sql)
{
    qsizetype end = sql.size();
    while (end > 0 && (sql[end - 1].isSpace() || sql[end - 1] == QLatin1Char(';')))
        --end;
    return sql.left(end);
}

} // namespace orv::appserver
