/*
 * Turns a client's group DELETE or UPDATE into the texts the server runs and logs.
 * planGroupStatement classifies the text, has splitCondition cut it at its outer WHERE, adds the
 * company restriction to the condition and checks through assignedColumns what the SET list
 * assigns. The same WHERE then goes into the statement, its count, its list of companies and its
 * row select, so that they speak of the same rows. The code works on text alone, and a refusal is
 * an EInvalidOperation. withoutComments and insertedColumns stand apart from that path.
 */
#include "appserver/GroupStatements.h"

#include "appserver/Schema.h"
#include "platform/Exceptions.h"

#include <QRegularExpression>

namespace orv::appserver {

namespace {

// The keyword searches test the neighbours of a match with this, so the WHERE in SOMEWHERE or
// WHERE_1 is read as part of a name.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// A text that carries this needs kUserParam bound. The companies are looked up when the text runs,
// not listed in it.
QString companyRestriction()
{
    return QStringLiteral("COD_EMPR IN (SELECT COD_EMPR FROM GN_UEMPR WHERE COD_USUA = :") +
           QString::fromUtf16(kUserParam) + QLatin1Char(')');
}

} // namespace

QString splitCondition(const QString& sql, QString& head)
{
    const qsizetype n = sql.size();
    // Parentheses are counted so that the WHERE of a subselect is passed over: in UPDATE T SET A =
    // (SELECT B FROM C WHERE D = 1) WHERE E = 2 the first one stands at depth 1, and the condition
    // is E = 2.
    int depth = 0;
    qsizetype where = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            // Constants and quoted names: a doubled quote stays inside.
            for (++i; i < n; ++i) {
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            continue;
        }
        // A comment would swallow what the caller appends: after WHERE A = 1 -- x, the closing
        // parenthesis and the company restriction would fall inside it.
        if ((c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') ||
            (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*'))
            throw EInvalidOperation(QStringLiteral("La sentencia en grupo no admite comentarios"));
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u';') {
            if (!sql.mid(i + 1).trimmed().isEmpty())
                throw EInvalidOperation(
                    QStringLiteral("La sentencia en grupo debe ser una sola sentencia"));
        } else if (depth == 0 && where < 0 && (c == u'W' || c == u'w') &&
                   sql.mid(i, 5).compare(QLatin1String("WHERE"), Qt::CaseInsensitive) == 0 &&
                   (i == 0 || !isWordChar(sql.at(i - 1))) &&
                   (i + 5 >= n || !isWordChar(sql.at(i + 5)))) {
            where = i;
        }
    }
    if (where < 0) {
        head = sql.trimmed();
        if (head.endsWith(u';'))
            head.chop(1);
        return {};
    }
    head = sql.left(where).trimmed();
    QString condition = sql.mid(where + 5).trimmed();
    if (condition.endsWith(u';'))
        condition.chop(1);
    // Trimmed again because a blank may have stood before the semicolon.
    return condition.trimmed();
}

QStringList assignedColumns(const QString& head)
{
    const qsizetype n = head.size();
    qsizetype set = -1;
    int depth = 0;
    QStringList parts;
    qsizetype start = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = head.at(i);
        // A doubled quote needs no care here: 'it''s' is skipped as two constants in a row. After
        // SET a double quote is not skipped, since it may enclose the column name wanted; it is
        // removed from the name below.
        if (c == u'\'' || (c == u'"' && set < 0)) {
            for (++i; i < n && head.at(i) != c; ++i) {
            }
            continue;
        }
        if (set < 0) {
            if ((c == u'S' || c == u's') &&
                head.mid(i, 3).compare(QLatin1String("SET"), Qt::CaseInsensitive) == 0 &&
                (i == 0 || !isWordChar(head.at(i - 1))) &&
                (i + 3 >= n || !isWordChar(head.at(i + 3)))) {
                set = i + 3;
                start = set;
                // Leaves i on the last letter of SET; the loop's own step moves past it.
                i += 2;
            }
            continue;
        }
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            // Only a comma outside parentheses ends an assignment: SET A = F(1, 2), T.B = 3 gives
            // two parts, and from them the names A and B.
            parts << head.mid(start, i - start);
            start = i + 1;
        }
    }
    if (set < 0)
        return {};
    parts << head.mid(start);
    QStringList out;
    for (const QString& part : parts) {
        QString name = part.section(u'=', 0, 0).trimmed();
        name = name.section(u'.', -1).trimmed();
        name.remove(u'"');
        if (!name.isEmpty())
            out << name.toUpper();
    }
    return out;
}

QString withoutComments(const QString& sql)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            const qsizetype start = i;
            for (++i; i < n; ++i)
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        ++i;
                        continue;
                    }
                    break;
                }
            out += sql.mid(start, i - start + 1);
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            // Stops just before the line break, which the next step copies. A comment with no line
            // break after it runs to the end of the text.
            i = end < 0 ? n : end - 1;
            out += u' ';
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

QStringList insertedColumns(const QString& sql)
{
    // The pattern also takes the blanks after the table name, so the match ends right at the
    // parenthesis of a column list. In INSERT INTO T VALUES (1) it ends at the V, which gives "*".
    static const QRegularExpression kInto(
        QStringLiteral("^\\s*INSERT\\s+(?:OR\\s+\\w+\\s+)?INTO\\s+[\\w.\"]+\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = kInto.match(sql);
    if (!m.hasMatch())
        return {};
    const qsizetype open = m.capturedEnd();
    if (open >= sql.size() || sql.at(open) != u'(')
        return {QStringLiteral("*")};
    const qsizetype close = sql.indexOf(u')', open);
    QStringList out;
    for (QString name : sql.mid(open + 1, close < 0 ? -1 : close - open - 1).split(u',')) {
        name = name.trimmed().remove(u'"');
        if (!name.isEmpty())
            out << name.toUpper();
    }
    return out;
}

GroupStatement planGroupStatement(const QString& sql, const QVariantList& entry)
{
    GroupStatement g;
    const QString text = withDeleteFrom(sql.trimmed());
    g.kind = classifyStatement(text);
    if (g.kind != StatementKind::Delete && g.kind != StatementKind::Update)
        throw EInvalidOperation(
            QStringLiteral("Solo se ejecutan sentencias de borrado o actualización en grupo"));
    g.table = targetTable(text);
    QString head;
    const QString condition = splitCondition(text, head);

    // Only the companies the user works in: the rows of any other stay out of reach, whatever
    // the condition says.
    QString where;
    // Null for a table the schema does not define, so each use below tests it first.
    const TableDef* def = findTable(g.table);
    const bool byCompany = def && def->column(QStringLiteral("COD_EMPR"));
    // The parentheses hold the client's condition together: AND binds tighter than OR, so A = 1 OR
    // B = 2 followed by a bare AND would leave the rows with A = 1 unrestricted.
    if (!condition.isEmpty() && byCompany)
        where = QStringLiteral(" WHERE (") + condition + QStringLiteral(") AND ") +
                companyRestriction();
    else if (!condition.isEmpty())
        where = QStringLiteral(" WHERE ") + condition;
    else if (byCompany)
        where = QStringLiteral(" WHERE ") + companyRestriction();
    static const QRegularExpression kEmpresa(QStringLiteral("\\bCOD_EMPR\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Searches the whole head, so an update that merely reads COD_EMPR in an assigned value is
    // refused too. The word boundaries let a longer name such as COD_EMPR2 pass.
    if (g.kind == StatementKind::Update && kEmpresa.match(head).hasMatch())
        throw EInvalidOperation(
            QStringLiteral("Una actualización en grupo no puede cambiar la empresa"));
    if (g.kind == StatementKind::Update) {
        g.assigned = assignedColumns(head);
        // The key names each row: changed as a group it would merge or move rows the screens
        // keep apart (a level's grades, a level's own row).
        for (const QString& column : g.assigned)
            if (def && def->isKey(column))
                throw EInvalidOperation(
                    QStringLiteral("Una actualización en grupo no puede cambiar la columna clave "
                                   "%1 de la tabla %2")
                        .arg(column, def->name));
    }
    g.statement = head + where;
    // This and the selects below describe the rows only until the statement runs: afterwards
    // deleted rows are gone, and updated ones may no longer meet the condition.
    g.countStatement = QStringLiteral("SELECT COUNT(*) FROM ") + g.table + where;
    if (byCompany)
        g.companiesStatement = QStringLiteral("SELECT DISTINCT COD_EMPR FROM ") + g.table + where;
    if (def) {
        QStringList columns;
        for (const ColumnDef& c : def->columns)
            columns << c.name;
        g.rowsStatement = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                          QStringLiteral(" FROM ") + g.table + where;
    }

    g.logKind = g.kind == StatementKind::Delete ? QStringLiteral("D") : QStringLiteral("E");
    g.logTable = g.table.toUpper();
    g.logText = sql;
    if (!entry.isEmpty()) {
        // The proposed text is compared with the one the client sent, not with the narrowed
        // statement, which the client does not have.
        const QString kind = entry.value(0).toString().trimmed().toUpper();
        const QString table = entry.value(1).toString().trimmed();
        if (kind != g.logKind || table.compare(g.table, Qt::CaseInsensitive) != 0 ||
            entry.value(2).toString().trimmed() != sql.trimmed())
            throw EInvalidOperation(
                QStringLiteral("La pista general no corresponde a la sentencia en grupo"));
        g.logTable = table;
        g.logText = entry.value(2).toString();
    }
    return g;
}

} // namespace orv::appserver
