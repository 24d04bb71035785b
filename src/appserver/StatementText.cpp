/*
 * Reads the leading words of an SQL text to tell its kind, to find the table it writes, or to add
 * the FROM a DELETE lacks. Each function walks the text with a Words cursor of its own, and since
 * every call to next() moves that cursor on, the order of the calls is the grammar. Only the first
 * word is sought behind opening parentheses; what follows the words read is not examined.
 */
#include "appserver/StatementText.h"

namespace orv::appserver {

namespace {

// Walks a statement word by word, skipping blanks and comments.
class Words
{
public:
    explicit Words(const QString& s) : m_s(s) {}

    void skipBlank(bool parentheses = false)
    {
        const qsizetype n = m_s.size();
        while (m_i < n) {
            const QChar c = m_s[m_i];
            if (c.isSpace() || (parentheses && c == u'(')) {
                ++m_i;
            } else if (c == u'-' && m_i + 1 < n && m_s[m_i + 1] == u'-') {
                const qsizetype j = m_s.indexOf(QLatin1Char('\n'), m_i);
                m_i = j < 0 ? n : j + 1;
            } else if (c == u'/' && m_i + 1 < n && m_s[m_i + 1] == u'*') {
                const qsizetype j = m_s.indexOf(QStringLiteral("*/"), m_i + 2);
                // An unclosed comment swallows the rest of the text, so the next word comes back
                // empty.
                m_i = j < 0 ? n : j + 2;
            } else {
                break;
            }
        }
    }

    // The next word (letters, digits, "_", "$", "."; or a double-quoted name with its quotes).
    QString next(bool parentheses = false)
    {
        skipBlank(parentheses);
        const qsizetype start = m_i;
        const qsizetype n = m_s.size();
        if (m_i < n && m_s[m_i] == u'"') {
            const qsizetype j = m_s.indexOf(QLatin1Char('"'), m_i + 1);
            m_i = j < 0 ? n : j + 1;
            return m_s.mid(start, m_i - start);
        }
        // The dot keeps a qualified name such as main.BE_NIVES in one word. Any other character
        // gives an empty word and does not move the cursor, so a text that starts with ";"
        // classifies as Empty.
        while (m_i < n && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == u'_' || m_s[m_i] == u'$' ||
                           m_s[m_i] == u'.'))
            ++m_i;
        return m_s.mid(start, m_i - start);
    }

    qsizetype position() const { return m_i; }

private:
    // Held by reference, so the text must outlive the cursor.
    const QString& m_s;
    qsizetype m_i = 0;
};

QString unquoted(QString name)
{
    // The length test leaves a lone quote as it is, since that one character both starts and ends
    // the name.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    return name;
}

} // namespace

StatementKind classifyStatement(const QString& sql)
{
    Words w(sql);
    const QString first = w.next(true).toUpper();
    if (first.isEmpty())
        return StatementKind::Empty;
    if (first == u"SELECT" || first == u"WITH" || first == u"VALUES")
        return StatementKind::Select;
    if (first == u"INSERT")
        return StatementKind::Insert;
    if (first == u"UPDATE")
        return StatementKind::Update;
    if (first == u"DELETE")
        return StatementKind::Delete;
    return StatementKind::Other;
}

QString targetTable(const QString& sql)
{
    Words w(sql);
    const QString first = w.next(true).toUpper();
    QString name;
    if (first == u"INSERT") {
        if (w.next().toUpper() != u"INTO")
            return {};
        name = w.next();
    } else if (first == u"UPDATE") {
        name = w.next();
    } else if (first == u"DELETE") {
        name = w.next();
        // FROM is optional here: in "DELETE BE_NIVES WHERE" the second word is already the table.
        if (name.toUpper() == u"FROM")
            name = w.next();
    } else {
        return {};
    }
    return unquoted(name);
}

QString withDeleteFrom(const QString& sql)
{
    Words w(sql);
    if (w.next(true).toUpper() != u"DELETE")
        return sql;
    // Taken before the next word is read, because that read moves the cursor past the place where
    // FROM goes. "DELETE BE_NIVES" splits after its sixth character and becomes "DELETE FROM
    // BE_NIVES".
    const qsizetype afterDelete = w.position();
    if (w.next().toUpper() == u"FROM")
        return sql;
    return sql.left(afterDelete) + QStringLiteral(" FROM") + sql.mid(afterDelete);
}

} // namespace orv::appserver
