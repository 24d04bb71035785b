/*
 * Turns the before and after images of changed rows into canonical texts and into the INSERTs that
 * store them as one operation. add() compares two images column by column and queues what is worth
 * keeping; statements() renders the queue as one orv_change_op INSERT followed by multi-row
 * orv_change INSERTs, and write() runs them in that order. The order matters, because the
 * orv_change rows find their operation's number through the operation row inserted just before
 * them. The canonical text is shared by the comparison, the row key and the stored values, so a
 * change to its format also affects what is already stored.
 */
#include "appserver/ChangeLog.h"

#include "transport/Unassigned.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace orv::appserver {

using transport::FieldType;

namespace {

// Rows of orv_change per INSERT: two parameters each and two a changed row, well under either
// engine's limit.
constexpr int kRowsPerInsert = 64;

// Null and the empty string both come out empty here, so a caller that must tell them apart
// compares isNull() as well, as add() does.
QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull() || transport::isUnassigned(v);
}

// Without the sequence, the next number comes from a subquery inside the INSERT itself; COALESCE
// makes the first operation of an empty table number 1.
QString operationNumber(Dialect dialect)
{
    return dialect == Dialect::Postgres
               ? QStringLiteral("nextval('orv_change_op_seq')")
               : QStringLiteral("(SELECT COALESCE(MAX(op_id), 0) + 1 FROM orv_change_op)");
}

// currval() is per session, so other connections drawing numbers do not disturb it, but it raises
// an error until this session has called nextval(). The MAX() form relies on no other writer
// getting in between, which holds within one SQLite write transaction.
QString currentOperation(Dialect dialect)
{
    return dialect == Dialect::Postgres ? QStringLiteral("currval('orv_change_op_seq')")
                                        : QStringLiteral("(SELECT MAX(op_id) FROM orv_change_op)");
}

} // namespace

QVariant canonicalValue(const QVariant& value, FieldType type)
{
    if (isNull(value))
        return {};
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        return QString::number(value.toLongLong());
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Date:
        return value.toDate().toString(Qt::ISODate);
    case FieldType::DateTime: {
        const QDateTime t = value.toDateTime();
        // Joined by hand so that the milliseconds are there and no zone suffix appears: ISODate on
        // the whole QDateTime would drop the first and could add the second. valueFromCanonical()
        // parses exactly this layout.
        return t.date().toString(Qt::ISODate) + QLatin1Char('T') +
               t.time().toString(QStringLiteral("HH:mm:ss.zzz"));
    }
    case FieldType::Time:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case FieldType::Blob:
        return QString::fromLatin1(value.toByteArray().toBase64());
    default:
        return value.toString();
    }
}

// `type` must be the one the text was written with. Text that does not parse raises nothing: a
// number becomes 0 and a date or time an invalid value.
QVariant valueFromCanonical(const QVariant& stored, FieldType type)
{
    if (isNull(stored))
        return {};
    const QString t = stored.toString();
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        return t.toInt();
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        return t.toLongLong();
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        return t.toDouble();
    case FieldType::Date:
        return QDate::fromString(t, Qt::ISODate);
    case FieldType::DateTime:
        return QDateTime::fromString(t, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case FieldType::Time:
        return QTime::fromString(t, QStringLiteral("HH:mm:ss.zzz"));
    case FieldType::Boolean:
        return t == u"1";
    case FieldType::Blob:
        return QByteArray::fromBase64(t.toLatin1());
    default:
        return t;
    }
}

QString rowKeyText(const TableDef& table, const QVariantList& row)
{
    QJsonArray key;
    // Walking the columns rather than primaryKey gives the table's order. Numbers go in as strings
    // too: an integer 1 and a text "A2" give ["1","A2"].
    for (int i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& c = table.columns[i];
        if (!table.isKey(c.name))
            continue;
        const QVariant v = canonicalValue(row.value(i), c.type);
        key.append(v.isNull() ? QJsonValue() : QJsonValue(v.toString()));
    }
    return QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact));
}

ChangeRecorder::ChangeRecorder(QString kind, QString user, QString table)
    : m_kind(std::move(kind)), m_user(std::move(user)), m_table(std::move(table))
{}

void ChangeRecorder::setReason(const QString& reason)
{
    // Trimmed before it is cut, so blanks at the start use up none of the length; a blank reason
    // ends empty and is stored as NULL.
    m_reason = reason.trimmed().left(255);
}

void ChangeRecorder::setReverts(qint64 opId)
{
    m_reverts = opId;
}

void ChangeRecorder::setOrigin(const QString& address, const QString& machine)
{
    m_address = address.left(255);
    m_machine = machine.left(60);
}

void ChangeRecorder::setCompany(const QVariant& company)
{
    m_company = company;
    // A flag of its own, because null is a valid company to set: without it statements() would
    // derive one from the rows instead.
    m_companySet = true;
}

void ChangeRecorder::add(const TableDef& table, const QVariantList& before,
                         const QVariantList& after)
{
    Row row;
    row.kind = before.isEmpty()  ? QStringLiteral("I")
               : after.isEmpty() ? QStringLiteral("D")
                                 : QStringLiteral("E");
    row.table = table.name;
    // An edited row is named by its new key, which is the one it can be found under afterwards;
    // loggedKey() reads the same side.
    const QVariantList& identity = after.isEmpty() ? before : after;
    row.key = rowKeyText(table, identity);
    for (int i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& c = table.columns[i];
        if (c.secret)
            continue; // a stored password never goes to the log, not even hashed
        const QVariant old =
            before.isEmpty() ? QVariant() : canonicalValue(before.value(i), c.type);
        const QVariant now = after.isEmpty() ? QVariant() : canonicalValue(after.value(i), c.type);
        // Taken before the tests below drop unchanged columns, so an edit that leaves the company
        // alone still records it. A deleted row has no new value and gives its old one.
        if (c.name.compare(QLatin1String("COD_EMPR"), Qt::CaseInsensitive) == 0)
            row.company = valueFromCanonical(now.isNull() ? old : now, c.type);
        // The canonical texts are compared, not the QVariants: 5 and 5.0 in a Float column are
        // both "5" and count as unchanged, while null against an empty text counts as a change.
        const bool changed = old.isNull() != now.isNull() || text(old) != text(now);
        // Key columns stay in an edit even when unchanged, since a revert finds the row through
        // them.
        if (row.kind == u"E" && !changed && !table.isKey(c.name))
            continue;
        if (row.kind == u"I" && now.isNull())
            continue;
        if (row.kind == u"D" && old.isNull())
            continue;
        row.columns.push_back({c.name, c.type, old, now});
    }
    // Because the key columns were kept regardless, a non-empty list does not prove a change; one
    // column must really differ.
    if (row.kind == u"E") {
        bool any = false;
        for (const Row::Column& c : row.columns)
            any = any || c.before.isNull() != c.after.isNull() || text(c.before) != text(c.after);
        if (!any)
            return;
    }
    m_rows.push_back(std::move(row));
}

QList<SqlStatement> ChangeRecorder::statements(Dialect dialect, const QDateTime& when) const
{
    if (m_rows.isEmpty())
        return {};
    QVariant company = m_company;
    if (!m_companySet) {
        // Rows of companies 1, 1, 1 give 1; rows of 1, 1, 2 give null, and once null it stays so
        // whatever rows follow.
        company = m_rows.front().company;
        for (const Row& r : m_rows)
            if (r.company != company)
                company = QVariant();
    }
    const auto orNull = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    QList<SqlStatement> out;
    out.push_back(
        {QStringLiteral("INSERT INTO orv_change_op (op_id, op_kind, cod_usua, op_time, cod_empr, "
                        "tabl, reason, reverts, address, machine) VALUES (%1, :K, :U, :T, :E, :B, "
                        ":M, :R, :I, :Q)")
             .arg(operationNumber(dialect)),
         {{QStringLiteral("K"), FieldType::String, m_kind},
          {QStringLiteral("U"), FieldType::String, m_user},
          {QStringLiteral("T"), FieldType::DateTime, when},
          {QStringLiteral("E"), FieldType::SmallInt, company},
          {QStringLiteral("B"), FieldType::String, m_table},
          {QStringLiteral("M"), FieldType::String, orNull(m_reason)},
          {QStringLiteral("R"), FieldType::LargeInt,
           m_reverts > 0 ? QVariant(m_reverts) : QVariant()},
          {QStringLiteral("I"), FieldType::String, orNull(m_address)},
          {QStringLiteral("Q"), FieldType::String, orNull(m_machine)}}});

    // The names of the schema's tables and columns, the kinds and the types go into the text
    // (they are the server's, never a client's); the values go as parameters, the row's number,
    // company and key once for all the columns of their row, so that the operations that change
    // rows alike send the same text and find it prepared.
    const QString op = currentOperation(dialect);
    // Doubles single quotes, so a name containing one still forms a valid SQL literal.
    const auto literal = [](const QString& t) {
        return QLatin1Char('\'') + QString(t).replace(u'\'', QStringLiteral("''")) +
               QLatin1Char('\'');
    };
    // Parameters are numbered within their statement: the statements of chunks alike are one
    // text.
    QString values;
    transport::ParamList params;
    int pending = 0; // column rows in the statement
    int rowsIn = 0;  // changed rows named in the statement
    // Emits the pending column rows as one statement and resets the counters, so the next
    // statement numbers its parameters from 0 again.
    const auto flush = [&] {
        if (pending == 0)
            return;
        out.push_back({QStringLiteral("INSERT INTO orv_change (op_id, seq, kind, tabl, cod_empr, "
                                      "row_key, col, col_type, old_value, new_value) VALUES ") +
                           values,
                       std::move(params)});
        values.clear();
        params = {};
        pending = 0;
        rowsIn = 0;
    };
    for (int seq = 0; seq < m_rows.size(); ++seq) {
        const Row& r = m_rows[seq];
        QString rowParams;
        for (const Row::Column& c : r.columns) {
            if (rowParams.isEmpty()) {
                // A row's three shared parameters are added at its first column in a statement.
                // seq is stored from 1.
                rowParams = QString::number(rowsIn++);
                params << transport::Param{QStringLiteral("q") + rowParams, FieldType::Integer,
                                           seq + 1}
                       << transport::Param{QStringLiteral("e") + rowParams, FieldType::SmallInt,
                                           r.company}
                       << transport::Param{QStringLiteral("r") + rowParams, FieldType::Memo, r.key};
            }
            const QString p = QString::number(pending);
            if (pending > 0)
                values += QStringLiteral(", ");
            // Column row 5 of a statement, belonging to its first changed row, uses :q0, :e0, :r0,
            // :o5 and :n5. The multi-argument arg() substitutes in one pass, so a % inside a name
            // is not taken for a placeholder.
            values += QStringLiteral("(%1, :q%2, %3, %4, :e%2, :r%2, %5, %6, :o%7, :n%7)")
                          .arg(op, rowParams, literal(r.kind), literal(r.table), literal(c.name),
                               QString::number(int(c.type)), p);
            params << transport::Param{QStringLiteral("o") + p, FieldType::Memo, c.before}
                   << transport::Param{QStringLiteral("n") + p, FieldType::Memo, c.after};
            if (++pending == kRowsPerInsert) {
                flush();
                // A row may straddle two statements, and its shared parameters must then be added
                // again. With two rows of 40 columns, the first statement takes 40 and 24; the
                // second takes the remaining 16 under a new :q0.
                rowParams.clear();
            }
        }
    }
    // Sends the last, partly filled statement; nothing is pending when the column rows were an
    // exact multiple of 64.
    flush();
    return out;
}

// Opens and commits no transaction: the caller's must span both the changes and this call, or the
// log could disagree with the tables.
qint64 ChangeRecorder::write(SqlConnection& c, const QDateTime& when) const
{
    if (m_rows.isEmpty())
        return 0;
    for (const SqlStatement& s : statements(dialectOf(c), when))
        c.exec(s.sql, s.params);
    return lastOperation(c);
}

qint64 lastOperation(SqlConnection& c)
{
    const transport::DataPacket p =
        c.queryAll(QStringLiteral("SELECT ") + currentOperation(dialectOf(c)), {});
    return p.rowCount() > 0 ? p.value(0, 0).toLongLong() : 0;
}

} // namespace orv::appserver
