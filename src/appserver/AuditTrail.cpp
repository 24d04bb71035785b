/*
 * Renders deleted and edited rows as readable text and builds the statement that stores an audit
 * entry. A table's label sets come from a fixed list; the two description functions walk the
 * table's columns, pair each label with its formatted value and join the lines. Values are taken
 * by column position, so rows must follow the column order of the TableDef.
 */
#include "appserver/AuditTrail.h"

#include "platform/AuditLines.h"

namespace orv::appserver {

using transport::FieldType;

namespace {

QList<AuditedTable> buildAuditedTables()
{
    // The labels hold accented letters, so the literals are decoded as UTF-8.
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    // The levels and the grades datasets of the levels screen name the same columns apart.
    const QList<std::pair<QString, QString>> levels = {
        {s("ACT_USUA"), s("Usuario")},
        {s("ACT_HORA"), s("Hora")},
        {s("ACT_ESTA"), s("Operación")},
        {s("COD_EMPR"), s("Cód. Empresa")},
        {s("CAS_CONT"), s("Secuencial WorkFlow")},
        {s("COD_NIVE"), s("Cód. Nivel Escolaridad")},
        {s("COD_GRAE"), s("Cód. Grado Escolaridad")},
        {s("NOM_GRAE"), s("Nombre Grado Escolaridad")},
    };
    // The overrides below go by position (5 is COD_NIVE, 6 COD_GRAE, 7 NOM_GRAE), so inserting or
    // reordering entries in the shared list means adjusting them.
    QList<std::pair<QString, QString>> grades = levels;
    grades[5].second = s("Cód. Nivel");
    grades[6].second = s("Código");
    grades[7].second = s("Nombre");
    return {
        {s("BE_NIVES"), {{s("DtsPBeNives"), levels}, {s("DtsPBeDNive"), grades}}},
    };
}

// Keeps a date format of the toolkit ("dd/mm/yyyy") in Qt's notation ("dd/MM/yyyy").
QString qtDate(const QString& format)
{
    // Every lowercase m becomes a month letter, minutes included, so only pure date formats may
    // pass through here.
    QString f = format.isEmpty() ? QStringLiteral("dd/mm/yyyy") : format;
    for (QChar& c : f)
        if (c == u'm')
            c = u'M';
    return f;
}

QString number(double v)
{
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads 0.3, not
    // 0.30000000000000004.
    return QString::number(v, 'g', 15);
}

} // namespace

QString AuditedTable::label(const QString& provider, const QString& column) const
{
    // The first label set serves as fallback for an unknown provider. A column without a label
    // shows its own name.
    const AuditLabels* chosen = labels.isEmpty() ? nullptr : &labels.front();
    for (const AuditLabels& l : labels)
        if (l.provider.compare(provider.trimmed(), Qt::CaseInsensitive) == 0)
            chosen = &l;
    if (chosen)
        for (const auto& [name, text] : chosen->columns)
            if (name.compare(column, Qt::CaseInsensitive) == 0)
                return text;
    return column;
}

const QList<AuditedTable>& auditedTables()
{
    // Built once on first use and kept until the program ends, so the pointers findAuditedTable()
    // hands out stay valid.
    static const QList<AuditedTable> tables = buildAuditedTables();
    return tables;
}

const AuditedTable* findAuditedTable(const QString& table)
{
    // Null means that the table is not in the audited list; callers must check before using the
    // result.
    for (const AuditedTable& a : auditedTables())
        if (a.table.compare(table.trimmed(), Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

QString auditValueText(const QVariant& value, FieldType type, const QString& dateFormat)
{
    // Null and an empty string both give empty text, so an edit from one to the other does not
    // count as a change.
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        return number(value.toDouble());
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        return QString::number(value.toLongLong());
    case FieldType::Date:
        return value.toDate().toString(qtDate(dateFormat));
    case FieldType::DateTime: {
        const QDateTime t = value.toDateTime();
        // A value that does not convert to a date and time keeps its own text instead of becoming
        // blank.
        if (!t.isValid())
            return value.toString();
        const QString date = t.date().toString(qtDate(dateFormat));
        // Midnight is dropped: a value at 00:00:00 shows the date alone, one at 14:30 shows the
        // date and 14:30:00.
        return t.time() == QTime(0, 0)
                   ? date
                   : date + QLatin1Char(' ') + t.time().toString(QStringLiteral("HH:mm:ss"));
    }
    case FieldType::Time:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

QString deleteDescription(const AuditedTable& audited, const QString& provider,
                          const TableDef& table, const QVariantList& row, const QString& dateFormat)
{
    QString text;
    for (int i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& c = table.columns[i];
        // A row shorter than the column list yields empty values for the rest, and each column
        // still gets its line.
        text += platform::auditDeleteLine(audited.label(provider, c.name),
                                          auditValueText(row.value(i), c.type, dateFormat));
    }
    return text;
}

QString editDescription(const AuditedTable& audited, const QString& provider, const TableDef& table,
                        const QVariantList& before, const QVariantList& after,
                        const QString& dateFormat)
{
    QString text;
    for (int i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& c = table.columns[i];
        const QString old = auditValueText(before.value(i), c.type, dateFormat);
        const QString now = auditValueText(after.value(i), c.type, dateFormat);
        // Comparing the formatted texts ignores differences that would not show, such as 2.5
        // against 2.50 in a numeric column. Key columns are written even when unchanged, so the
        // entry tells which row was edited.
        if (old != now || table.isKey(c.name))
            text += platform::auditEditLine(audited.label(provider, c.name), old, now);
    }
    return text;
}

SqlStatement insertEntryStatement(const AuditEntry& e)
{
    // Empty addresses and machine names are stored as NULL. Both are cut first, to 255 and 60
    // characters.
    const auto orNull = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    return {QStringLiteral("INSERT INTO GN_LOGBO (LOG_TIPO, LOG_USUA, LOG_FECH, LOG_TABL, "
                           "LOG_REGI, LOG_IPAD, LOG_MAQU, COD_EMPL, COD_EMPR) VALUES (:T, :U, "
                           ":F, :B, :R, :I, :M, :L, :E)"),
            {{QStringLiteral("T"), FieldType::String, e.kind},
             {QStringLiteral("U"), FieldType::String, e.user},
             {QStringLiteral("F"), FieldType::DateTime, e.when},
             {QStringLiteral("B"), FieldType::String, e.table},
             {QStringLiteral("R"), FieldType::Memo, e.text},
             {QStringLiteral("I"), FieldType::String, orNull(e.addresses.left(255))},
             {QStringLiteral("M"), FieldType::String, orNull(e.machine.left(60))},
             {QStringLiteral("L"), FieldType::Float, e.employee},
             {QStringLiteral("E"), FieldType::SmallInt, e.company}}};
}

QVariant columnValue(const TableDef& table, const QVariantList& row, const char* column)
{
    // An unknown column and a row too short to hold it both give an invalid QVariant, so the
    // caller cannot tell them apart.
    for (int i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].name.compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
            return row.value(i);
    return {};
}

} // namespace orv::appserver
