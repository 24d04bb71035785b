#include "appserver/RecordHistory.h"

#include "appserver/ChangeLog.h"
#include "appserver/RemoteFunctions.h"
#include "platform/Exceptions.h"

#include <QHash>

#include <algorithm>

namespace orv::appserver {

using transport::FieldType;

QVariantList HistoryEntry::toVariant() const
{
    QVariantList changed;
    for (const HistoryChange& c : changes)
        changed.push_back(QVariantList{c.label, c.before, c.after});
    return {operation.opId,   operation.time,
            operation.user,   operationText(operation.kind, rowKind, operation.reverts),
            operation.reason, operation.machine,
            changed};
}

QString operationText(const QString& opKind, QChar rowKind, qint64 reverts)
{
    const QString row = rowKind == u'I'   ? QStringLiteral("Alta")
                        : rowKind == u'D' ? QStringLiteral("Borrado")
                                          : QStringLiteral("Modificación");
    const QChar op = opKind.isEmpty() ? QChar(u'A') : opKind[0].toUpper();
    const auto with = [&](const QString& name) { return name + " (" + row.toLower() + ')'; };
    switch (op.unicode()) {
    case u'A':
        return row;
    case u'G':
        return QStringLiteral("Actualización en grupo");
    case u'B':
        return QStringLiteral("Borrado en grupo");
    case u'S':
        return with(QStringLiteral("Sentencia SQL"));
    case u'R':
        return with(reverts > 0 ? QStringLiteral("Reversión de la operación %1").arg(reverts)
                                : QStringLiteral("Reversión"));
    case u'C':
        return with(QStringLiteral("Copia entre empresas"));
    case u'I':
        return with(QStringLiteral("Importación"));
    case u'T':
        return with(QStringLiteral("Traslado de estudios"));
    default:
        return with(QStringLiteral("Operación %1").arg(op));
    }
}

namespace {

bool isAuditColumn(const QString& column)
{
    static const QStringList audit{QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"),
                                   QStringLiteral("ACT_ESTA")};
    return audit.contains(column, Qt::CaseInsensitive);
}

QString shown(const QVariant& text, FieldType type, const QString& dateFormat)
{
    return text.isNull()
               ? QString()
               : auditValueText(valueFromCanonical(text.toString(), type), type, dateFormat);
}

} // namespace

HistoryEntry historyEntry(const HistoryOperation& operation, const LoggedRowChange& row,
                          const TableDef& table, const AuditedTable& audited,
                          const QString& provider, const QString& dateFormat)
{
    HistoryEntry e{operation, row.kind, {}};
    for (const ColumnDef& c : table.columns) {
        const LoggedValue* v = row.value(c.name);
        if (!v || isAuditColumn(c.name))
            continue;
        if (row.kind == u'E' && v->oldText == v->newText)
            continue;
        e.changes.push_back({audited.label(provider, c.name), shown(v->oldText, c.type, dateFormat),
                             shown(v->newText, c.type, dateFormat)});
    }
    return e;
}

namespace {

// The function's name opens each of its errors, as the other remote functions write them.
[[noreturn]] void fail(const char* function, const QString& text)
{
    throw EDatabaseError(QString::fromLatin1(function) + QStringLiteral(": ") + text);
}

void requireCompany(const RemoteCallContext& context, const QVariant& company)
{
    bool ok = false;
    const int code = company.toInt(&ok);
    if (!ok || !context.companies.contains(code))
        throw EDatabaseError(QStringLiteral("El usuario %1 no tiene permiso para la empresa %2")
                                 .arg(context.user, company.toString()));
}

// The log rows of one table: the changed rows' columns, then their operation's.
const QString kLogColumns =
    QStringLiteral("c.op_id, c.seq, c.kind, c.row_key, c.col, c.col_type, c.old_value, "
                   "c.new_value, o.op_kind, o.cod_usua, o.op_time, o.reason, o.reverts, "
                   "o.machine");

QVariantList historiaRegistro(RemoteCallContext& context, const QVariantList& inputs)
{
    const char* name = "HistoriaRegistro";
    const TableDef* table = findTable(inputs.value(0).toString());
    const AuditedTable* audited = findAuditedTable(inputs.value(0).toString());
    if (!table || table->internal || !audited)
        fail(name, QStringLiteral("tabla desconocida %1").arg(inputs.value(0).toString()));
    QVariantList key = inputs.value(1).toList();
    if (key.size() != table->primaryKey.size())
        fail(name, QStringLiteral("se esperaban %1 valores de la clave de %2")
                       .arg(table->primaryKey.size())
                       .arg(table->name));
    const QString provider = inputs.value(2).toString();

    QVariantList row(table->columns.size());
    for (int k = 0; k < key.size(); ++k) {
        const QString& column = table->primaryKey[k];
        if (key[k].isNull() || !key[k].isValid())
            fail(name, QStringLiteral("falta el valor de %1").arg(column));
        if (column.compare(QLatin1String("COD_EMPR"), Qt::CaseInsensitive) == 0)
            requireCompany(context, key[k]);
        for (int i = 0; i < table->columns.size(); ++i)
            if (table->columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
                row[i] = key[k];
    }
    if (isCompanyTable(*table) && !table->isKey(QStringLiteral("COD_EMPR")))
        fail(name, QStringLiteral("la tabla %1 no tiene historia por registro").arg(table->name));

    QList<HistoryEntry> entries;
    QString rowKey = rowKeyText(*table, row);
    qint64 before = 0; // 0: no bound
    // An edit of the key column leaves the record's older changes under its old key; follow
    // it back (a bounded number of times: a key edited back and forth forever is a broken log).
    for (int keys = 0; keys < 64 && !rowKey.isEmpty(); ++keys) {
        transport::ParamList params{{QStringLiteral("T"), FieldType::String, table->name},
                                    {QStringLiteral("K"), FieldType::Memo, rowKey}};
        QString sql = QStringLiteral("SELECT %1 FROM orv_change c JOIN orv_change_op o ON "
                                     "o.op_id = c.op_id WHERE c.tabl = :T AND c.row_key = :K")
                          .arg(kLogColumns);
        if (before > 0) {
            sql += QStringLiteral(" AND c.op_id < :B");
            params.push_back({QStringLiteral("B"), FieldType::LargeInt, before});
        }
        sql += QStringLiteral(" ORDER BY c.op_id DESC, c.seq DESC");
        const transport::DataPacket rows = context.connection.queryAll(sql, params);
        QHash<qint64, HistoryOperation> operations;
        for (qsizetype r = 0; r < rows.rowCount(); ++r) {
            const qint64 op = rows.value(r, 0).toLongLong();
            if (!operations.contains(op))
                operations.insert(op,
                                  {op, rows.value(r, 8).toString(), rows.value(r, 9).toString(),
                                   rows.value(r, 10).toDateTime(), rows.value(r, 11).toString(),
                                   rows.value(r, 12).toLongLong(), rows.value(r, 13).toString()});
        }
        LoggedRowReader reader;
        reader.add(rows);
        rowKey.clear();
        for (const LoggedRowChange& change : reader.take()) {
            entries.push_back(historyEntry(operations.value(change.opId), change, *table, *audited,
                                           provider, context.dateFormat));
            if (change.kind != u'E')
                continue;
            QVariantList oldKey(table->columns.size());
            bool keyChanged = false;
            for (int i = 0; i < table->columns.size(); ++i) {
                const ColumnDef& c = table->columns[i];
                if (!table->isKey(c.name))
                    continue;
                const LoggedValue* v = change.value(c.name);
                if (!v)
                    continue;
                oldKey[i] = v->oldText.isNull() ? QVariant()
                                                : valueFromCanonical(v->oldText.toString(), c.type);
                keyChanged = keyChanged || v->oldText != v->newText;
            }
            if (keyChanged) {
                rowKey = rowKeyText(*table, oldKey);
                before = change.opId;
                break;
            }
        }
    }
    QVariantList out;
    for (const HistoryEntry& e : entries)
        out.push_back(e.toVariant());
    return out;
}

} // namespace

qint64 firstOperationAfter(SqlConnection& c, const QDateTime& moment)
{
    // Operations are numbered as they commit: those after the moment are the newest ones. They
    // are read back from the newest until the times fall clearly before the moment, a few
    // seconds, since two operations that commit together may have taken their times in the
    // other order.
    const QDateTime stop = moment.addSecs(-5);
    qint64 first = 0;
    const std::unique_ptr<RowCursor> rows = c.openQuery(
        QStringLiteral("SELECT op_id, op_time FROM orv_change_op ORDER BY op_id DESC"), {}, 2000);
    for (transport::DataPacket chunk; rows->next(chunk);)
        for (qsizetype r = 0; r < chunk.rowCount(); ++r) {
            const QDateTime time = chunk.value(r, 1).toDateTime();
            if (time > moment)
                first = chunk.value(r, 0).toLongLong();
            else if (time < stop)
                return first;
        }
    return first;
}

// Undoing needs the old values alone: the new ones are not read. The table is told apart by
// the reader (LoggedRowReader), not in the condition: the range of numbers is what narrows the
// read, and a condition on the table would lead SQLite to the history's index of tables and
// keys, all of the table's changes and a sort. The operations are narrowed by their number too,
// so that PostgreSQL reads their range rather than every operation's time.
const char* const kChangesAfter =
    "SELECT c.op_id, c.seq, c.kind, c.row_key, c.col, c.col_type, c.old_value, NULL AS "
    "new_value, c.tabl FROM orv_change c JOIN orv_change_op o ON o.op_id = c.op_id WHERE "
    "c.cod_empr = :E AND c.op_id >= :F AND o.op_id >= :F AND o.op_time > :M ORDER BY c.op_id "
    "DESC, c.seq DESC";

namespace {

QVariantList nivelesALaFecha(RemoteCallContext& context, const QVariantList& inputs)
{
    const char* name = "NivelesALaFecha";
    requireCompany(context, inputs.value(0));
    const int company = inputs.value(0).toInt();
    const QDateTime moment = inputs.value(1).toDateTime();
    if (!moment.isValid())
        fail(name, QStringLiteral("fecha y hora no válidas: %1").arg(inputs.value(1).toString()));
    const TableDef& table = *findTable(QStringLiteral("BE_NIVES"));

    // The rows now first, the log after them, each in a statement of its own and no
    // transaction held (on SQLite it would hold the write lock): a change committed between
    // the two reads is in the log and not in the rows, and undoing it still gives the rows
    // before it, since undoing writes the old values themselves (an edit's old values over
    // the same ones, a delete's row over itself, an insert's row that is not there).
    QStringList columns;
    for (const ColumnDef& c : table.columns)
        columns << c.name;
    const transport::ParamList byCompany{{QStringLiteral("E"), FieldType::SmallInt, company}};
    CanonicalRows rows;
    context.connection.query(QStringLiteral("SELECT %1 FROM BE_NIVES WHERE COD_EMPR = :E")
                                 .arg(columns.join(QStringLiteral(", "))),
                             byCompany, 4000, [&](transport::DataPacket&& chunk) {
                                 for (qsizetype r = 0; r < chunk.rowCount(); ++r) {
                                     QVariantList canonical(table.columns.size());
                                     for (int i = 0; i < table.columns.size(); ++i) {
                                         const QVariant v = chunk.value(r, i);
                                         if (!v.isNull())
                                             canonical[i] =
                                                 canonicalValue(v, table.columns[i].type);
                                     }
                                     rows.insert(canonicalRowKey(table, canonical), canonical);
                                 }
                             });

    const qint64 first = firstOperationAfter(context.connection, moment);
    LoggedRowReader reader(table.name);
    if (first > 0)
        context.connection.query(QString::fromLatin1(kChangesAfter),
                                 {byCompany.front(),
                                  {QStringLiteral("F"), FieldType::LargeInt, first},
                                  {QStringLiteral("M"), FieldType::DateTime, moment}},
                                 4000, [&](transport::DataPacket&& chunk) { reader.add(chunk); });
    undoChanges(table, rows, reader.take());

    QList<QVariantList> typed;
    typed.reserve(rows.size());
    for (const QVariantList& canonical : std::as_const(rows)) {
        QVariantList r(table.columns.size());
        for (int i = 0; i < table.columns.size(); ++i)
            if (!canonical[i].isNull())
                r[i] = valueFromCanonical(canonical[i].toString(), table.columns[i].type);
        typed.push_back(r);
    }
    const auto position = [&](const char* column) {
        for (int i = 0; i < table.columns.size(); ++i)
            if (table.columns[i].name == QLatin1String(column))
                return i;
        return 0;
    };
    const int level = position("COD_NIVE");
    const int grade = position("COD_GRAE");
    std::sort(typed.begin(), typed.end(), [&](const QVariantList& a, const QVariantList& b) {
        const int la = a[level].toInt(), lb = b[level].toInt();
        return la != lb ? la < lb : a[grade].toString() < b[grade].toString();
    });
    QVariantList out;
    for (QVariantList& r : typed)
        out.push_back(std::move(r));
    QVariantList names;
    for (const QString& c : columns)
        names << c;
    return {names, out};
}

} // namespace

void addHistoryFunctions(RemoteFunctionRegistry& registry)
{
    registry.add(QStringLiteral("HistoriaRegistro"), &historiaRegistro);
    registry.add(QStringLiteral("NivelesALaFecha"), &nivelesALaFecha);
}

} // namespace orv::appserver
