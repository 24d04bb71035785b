/*
 * Converts loosely typed values to the type of their field and stores them by column in typed
 * vectors. A row enters through DataPacket::appendRow, which passes each value through coerceValue
 * and hands the results to Column::appendCoerced; value and row turn the stored form back into
 * variants. The typed append methods skip the conversion where the value already fits the column's
 * storage. Each column keeps its null flags and values in step, so row i is at index i in both,
 * and text and blobs share one byte arena cut up by end offsets.
 */
#include "transport/DataPacket.h"

#include "platform/ConversionTexts.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "transport/NaiveDateTime.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace orv::transport {

namespace {

// Empty text and empty byte arrays count as null, so an empty string given to coerceValue is
// stored as null in a text column too. The types are tested one by one because QVariant::isNull
// does not look inside a contained string.
bool isNullInput(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString().isEmpty();
    case QMetaType::QByteArray:
        return v.toByteArray().isEmpty();
    case QMetaType::Nullptr:
        return true;
    default:
        return false;
    }
}

// Bool counts as a number, so true becomes 1 in an integer column and 1.0 in a float column.
bool isNumeric(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Takes the function that builds the message, so each caller picks the wording for its type. Being
// noreturn, it lets toBoolean end in it without a return value.
[[noreturn]] void invalid(const QVariant& v, QString (*text)(const QString&))
{
    throw EConvertError(text(v.toString()));
}

// Fractions are rounded when the value is a floating-point number but refused when it is text:
// 12.5 gives 13, while "12.5" raises EConvertError. The limits are those of the target field.
qint64 toInteger(const QVariant& v, qint64 min, qint64 max)
{
    qint64 result = 0;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        // Halves round away from zero before the range is checked. For a SmallInt, 32767.4 becomes
        // 32767 and fits, while 32767.5 becomes 32768 and is refused.
        const double d = std::round(v.toDouble());
        if (!std::isfinite(d) || d < double(min) || d > double(max))
            invalid(v, platform::invalidIntegerText);
        result = qint64(d);
    } else if (isNumeric(v)) {
        bool ok = false;
        result = v.toLongLong(&ok);
        if (!ok)
            invalid(v, platform::invalidIntegerText);
    } else {
        bool ok = false;
        result = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            invalid(v, platform::invalidIntegerText);
    }
    if (result < min || result > max)
        invalid(v, platform::invalidIntegerText);
    return result;
}

double toFloat(const QVariant& v)
{
    if (isNumeric(v))
        return v.toDouble();
    QString text = v.toString().trimmed();
    bool ok = false;
    double d = text.toDouble(&ok);
    // The comma is tried after the plain reading fails. "3,5" gives 3.5 and "1,234" gives 1.234,
    // since the comma is not a thousands separator here; "1.234,5" turns into "1.234.5" and is
    // refused.
    if (!ok) {
        // A decimal comma, as typed on a Spanish workstation.
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        d = text.toDouble(&ok);
    }
    if (!ok)
        invalid(v, platform::invalidNumberText);
    return d;
}

// The session's short date format first (what the user types), then ISO and the usual
// day-first forms.
QDate parseDateText(const QString& text)
{
    const QDate session = platform::parseDate(text);
    if (session.isValid())
        return session;
    static const char* const formats[] = {"yyyy-MM-dd", "dd/MM/yyyy", "d/M/yyyy", "dd-MM-yyyy"};
    for (const char* f : formats) {
        const QDate d = QDate::fromString(text, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    // An invalid date means that no form fitted; raising the error is left to coerceValue, which
    // knows the field type.
    return {};
}

// Seconds and milliseconds are optional, so "9:05" gives 09:05:00. The whole text has to match a
// form; otherwise the result is an invalid time.
QTime parseTimeText(const QString& text)
{
    static const char* const formats[] = {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm", "H:mm:ss", "H:mm"};
    for (const char* f : formats) {
        const QTime t = QTime::fromString(text, QLatin1String(f));
        if (t.isValid())
            return t;
    }
    return {};
}

QDateTime parseDateTimeText(const QString& text)
{
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    // Rebuilding from date and time drops any zone offset and keeps the clock reading:
    // "2024-03-05T10:00:00Z" becomes 10:00 local time and is not shifted.
    if (dt.isValid())
        return QDateTime(dt.date(), dt.time());
    const QDateTime session = platform::parseDateTime(t);
    if (session.isValid())
        return session;
    // Splits at the first space or T so that each half can use its own list of forms. Text without
    // a separator is a date alone and gets midnight; a good date with a bad time makes the whole
    // value invalid.
    const qsizetype sep = t.indexOf(QRegularExpression(QStringLiteral("[ T]")));
    if (sep < 0) {
        const QDate d = parseDateText(t);
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    const QDate d = parseDateText(t.left(sep));
    const QTime tm = parseTimeText(t.mid(sep + 1).trimmed());
    return d.isValid() && tm.isValid() ? QDateTime(d, tm) : QDateTime();
}

// Any number other than zero is true. Text has to be one of the listed words, in any case; an
// unlisted word raises an error and does not count as false.
bool toBoolean(const QVariant& v)
{
    if (isNumeric(v))
        return v.toDouble() != 0.0;
    const QString t = v.toString().trimmed().toLower();
    if (t == u"true" || t == u"t" || t == u"1" || t == u"s" || t == u"si" || t == u"sí" ||
        t == u"y" || t == u"yes")
        return true;
    if (t == u"false" || t == u"f" || t == u"0" || t == u"n" || t == u"no")
        return false;
    invalid(v, platform::invalidBooleanText);
}

} // namespace

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Unknown:
        return QStringLiteral("Unknown");
    case FieldType::String:
        return QStringLiteral("String");
    case FieldType::WideString:
        return QStringLiteral("WideString");
    case FieldType::SmallInt:
        return QStringLiteral("SmallInt");
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::LargeInt:
        return QStringLiteral("LargeInt");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::Currency:
        return QStringLiteral("Currency");
    case FieldType::BCD:
        return QStringLiteral("BCD");
    case FieldType::Date:
        return QStringLiteral("Date");
    case FieldType::Time:
        return QStringLiteral("Time");
    case FieldType::DateTime:
        return QStringLiteral("DateTime");
    case FieldType::Boolean:
        return QStringLiteral("Boolean");
    case FieldType::Memo:
        return QStringLiteral("Memo");
    case FieldType::WideMemo:
        return QStringLiteral("WideMemo");
    case FieldType::Blob:
        return QStringLiteral("Blob");
    case FieldType::AutoInc:
        return QStringLiteral("AutoInc");
    }
    // Reached for a value outside the enumeration. The switch has no default, so a compiler can
    // warn when a new type is not handled.
    return QStringLiteral("Unknown");
}

// Blob is left out although kindOf stores it the same way as text: its bytes are not to be read as
// characters.
bool isTextType(FieldType type)
{
    return type == FieldType::String || type == FieldType::WideString || type == FieldType::Memo ||
           type == FieldType::WideMemo;
}

// Tells the meaning of the type and not its storage: Boolean, Date and Time are also kept as
// 32-bit integers but are not integer types.
bool isIntegerType(FieldType type)
{
    return type == FieldType::SmallInt || type == FieldType::Integer ||
           type == FieldType::LargeInt || type == FieldType::AutoInc;
}

bool isFloatType(FieldType type)
{
    return type == FieldType::Float || type == FieldType::Currency || type == FieldType::BCD;
}

// Answers an invalid QVariant for null input, otherwise a value in the form that appendCoerced
// expects for the type. Input that cannot be converted raises EConvertError with the text for that
// type.
QVariant coerceValue(const QVariant& value, FieldType type)
{
    if (isNullInput(value))
        return {};
    switch (type) {
    case FieldType::SmallInt:
        return QVariant(qint32(toInteger(value, -32768, 32767)));
    case FieldType::Integer:
    case FieldType::AutoInc:
        return QVariant(qint32(toInteger(value, std::numeric_limits<qint32>::min(),
                                         std::numeric_limits<qint32>::max())));
    case FieldType::LargeInt:
        return QVariant(qint64(toInteger(value, std::numeric_limits<qint64>::min(),
                                         std::numeric_limits<qint64>::max())));
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        return QVariant(toFloat(value));
    case FieldType::Boolean:
        return QVariant(toBoolean(value));
    case FieldType::Date: {
        // An invalid QDate becomes null and raises no error, whereas unreadable text does raise
        // one. A QDateTime loses its time of day.
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().isValid() ? value : QVariant();
        if (value.typeId() == QMetaType::QDateTime)
            return QVariant(value.toDateTime().date());
        const QDate d = parseDateText(value.toString().trimmed());
        if (!d.isValid())
            invalid(value, platform::invalidDateText);
        return QVariant(d);
    }
    case FieldType::Time: {
        if (value.typeId() == QMetaType::QTime)
            return value.toTime().isValid() ? value : QVariant();
        if (value.typeId() == QMetaType::QDateTime)
            return QVariant(value.toDateTime().time());
        const QTime t = parseTimeText(value.toString().trimmed());
        if (!t.isValid())
            invalid(value, platform::invalidTimeText);
        return QVariant(t);
    }
    case FieldType::DateTime: {
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            if (!dt.isValid())
                return {};
            // Values are local wall-clock times. One that already is comes back as it is:
            // building it again asks the C library for the zone's offset (mktime, which
            // looks at the zone file), and every value of every post and apply goes through
            // here.
            if (dt.timeSpec() == Qt::LocalTime)
                return value;
            // A time in UTC or another zone keeps its clock reading: 10:00 UTC is stored as 10:00
            // local.
            return QVariant(QDateTime(dt.date(), dt.time()));
        }
        if (value.typeId() == QMetaType::QDate)
            return QVariant(QDateTime(value.toDate(), QTime(0, 0)));
        const QDateTime dt = parseDateTimeText(value.toString());
        // A colon shows that a time was meant and picks the message: "05/03/2024 25:00" gets the
        // date-time text, "31/02/2024" the date text.
        if (!dt.isValid())
            invalid(value, value.toString().contains(u':') ? platform::invalidDateTimeText
                                                           : platform::invalidDateText);
        return QVariant(dt);
    }
    case FieldType::Blob:
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        return QVariant(value.toString().toUtf8());
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::WideMemo:
    case FieldType::Unknown:
        // Bytes are read as UTF-8. Dates and date-times get a fixed notation that does not depend
        // on the session's format, and the milliseconds of a date-time are dropped.
        if (value.typeId() == QMetaType::QByteArray)
            return QVariant(QString::fromUtf8(value.toByteArray()));
        if (value.typeId() == QMetaType::QDate)
            return QVariant(value.toDate().toString(Qt::ISODate));
        if (value.typeId() == QMetaType::QDateTime)
            return QVariant(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        if (!value.canConvert<QString>())
            invalid(value, platform::invalidTextText);
        return QVariant(value.toString());
    }
    return value;
}

// ---------------------------------------------------------------------------------- Column

Column::Kind Column::kindOf(FieldType t)
{
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Boolean:
    case FieldType::Date:
    case FieldType::Time:
        return Kind::I32;
    case FieldType::LargeInt:
    case FieldType::DateTime:
        return Kind::I64;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        return Kind::F64;
    default:
        return Kind::Bytes;
    }
}

Column::Column(FieldType type) : m_type(type), m_kind(kindOf(type)) {}

void Column::reserve(qsizetype rows)
{
    const auto n = size_t(rows);
    m_null.reserve(n);
    switch (m_kind) {
    case Kind::I32:
        m_i32.reserve(n);
        break;
    case Kind::I64:
        m_i64.reserve(n);
        break;
    case Kind::F64:
        m_f64.reserve(n);
        break;
    case Kind::Bytes:
        // The arena is not reserved, since the number of rows does not tell the length of the
        // texts.
        m_end.reserve(n);
        break;
    }
}

// A null row still takes its slot in the value vector (zero or an empty text), so that row i
// is always at index i.
void Column::appendNull()
{
    switch (m_kind) {
    case Kind::I32:
        m_i32.push_back(0);
        break;
    case Kind::I64:
        m_i64.push_back(0);
        break;
    case Kind::F64:
        m_f64.push_back(0.0);
        break;
    case Kind::Bytes:
        // Repeating the current end gives the null row a length of zero.
        m_end.push_back(quint32(m_arena.size()));
        break;
    }
    m_null.push_back(1);
}

// Skips coerceValue, so the caller has to keep v within the column's range and in its stored form:
// a Julian day for Date, 0 or 1 for Boolean.
void Column::appendInt(qint64 v)
{
    switch (m_kind) {
    case Kind::I32:
        m_i32.push_back(qint32(v));
        break;
    case Kind::I64:
        m_i64.push_back(v);
        break;
    case Kind::F64:
        m_f64.push_back(double(v));
        break;
    case Kind::Bytes: {
        const QByteArray text = QByteArray::number(v);
        m_arena.append(text);
        m_end.push_back(quint32(m_arena.size()));
        break;
    }
    }
    m_null.push_back(0);
}

void Column::appendDouble(double v)
{
    switch (m_kind) {
    case Kind::I32:
        m_i32.push_back(qint32(std::llround(v)));
        break;
    case Kind::I64:
        m_i64.push_back(qint64(std::llround(v)));
        break;
    case Kind::F64:
        m_f64.push_back(v);
        break;
    case Kind::Bytes: {
        // 17 significant digits are enough to read back exactly the same double.
        m_arena.append(QByteArray::number(v, 'g', 17));
        m_end.push_back(quint32(m_arena.size()));
        break;
    }
    }
    m_null.push_back(0);
}

// Adds len bytes as they are, so blobs with zero bytes inside are kept whole. Unlike append, it
// stores an empty text in a text column as an empty value and not as null.
void Column::appendText(const char* utf8, qsizetype len)
{
    if (m_kind != Kind::Bytes) {
        // Other columns parse the text: "12" in an Integer column is stored as the number 12.
        append(QVariant(QString::fromUtf8(utf8, len)));
        return;
    }
    // The offsets are 32-bit, so one column holds at most 4294967295 bytes of text. The check
    // comes before the first change, so a refused text leaves the column as it was.
    if (quint64(m_arena.size()) + quint64(len) > std::numeric_limits<quint32>::max())
        throw EOutOfMemory(QStringLiteral("Columna demasiado grande"));
    m_arena.append(utf8, len);
    m_end.push_back(quint32(m_arena.size()));
    m_null.push_back(0);
}

void Column::appendText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    appendText(utf8.constData(), utf8.size());
}

void Column::appendDate(const QDate& d)
{
    if (!d.isValid())
        return appendNull();
    if (m_kind == Kind::I32) {
        m_i32.push_back(qint32(d.toJulianDay()));
        m_null.push_back(0);
    } else {
        // In a DateTime column the conversion gives that day at midnight; in a text column it
        // gives the date as yyyy-MM-dd.
        append(QVariant(d));
    }
}

void Column::appendTime(const QTime& t)
{
    if (!t.isValid())
        return appendNull();
    if (m_kind == Kind::I32) {
        m_i32.push_back(t.msecsSinceStartOfDay());
        m_null.push_back(0);
    } else {
        append(QVariant(t));
    }
}

void Column::appendDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return appendNull();
    // The kind alone is not enough, because LargeInt is stored as 64-bit too. Such a column goes
    // through append, which refuses a date-time instead of storing its milliseconds.
    if (m_kind == Kind::I64 && m_type == FieldType::DateTime) {
        m_i64.push_back(naiveMsecs(dt));
        m_null.push_back(0);
    } else {
        append(QVariant(dt));
    }
}

// Takes the two parts separately, so filling a DateTime column does not have to build a QDateTime
// for each row. If either part is invalid the row is null.
void Column::appendDateTime(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid())
        return appendNull();
    if (m_kind == Kind::I64 && m_type == FieldType::DateTime) {
        m_i64.push_back(naiveMsecs(date, time));
        m_null.push_back(0);
    } else {
        append(QVariant(QDateTime(date, time)));
    }
}

void Column::append(const QVariant& value)
{
    // The conversion runs before anything is stored, so a value it refuses adds no row.
    appendCoerced(coerceValue(value, m_type));
}

// Expects a value that coerceValue already converted to m_type. It does not check again: a
// QVariant that cannot be converted would be stored as zero without an error.
void Column::appendCoerced(const QVariant& v)
{
    if (!v.isValid())
        return appendNull();
    switch (m_type) {
    case FieldType::Date:
        m_i32.push_back(qint32(v.toDate().toJulianDay()));
        break;
    case FieldType::Time:
        m_i32.push_back(v.toTime().msecsSinceStartOfDay());
        break;
    case FieldType::DateTime:
        m_i64.push_back(naiveMsecs(v.toDateTime()));
        break;
    case FieldType::Boolean:
        m_i32.push_back(v.toBool() ? 1 : 0);
        break;
    case FieldType::Blob: {
        const QByteArray b = v.toByteArray();
        appendText(b.constData(), b.size());
        // appendText has already added the null flag. Going on to the end of the method would add
        // a second one and shift the flags of all later rows; the Bytes case below returns for the
        // same reason.
        return;
    }
    default:
        switch (m_kind) {
        case Kind::I32:
            m_i32.push_back(v.toInt());
            break;
        case Kind::I64:
            m_i64.push_back(v.toLongLong());
            break;
        case Kind::F64:
            m_f64.push_back(v.toDouble());
            break;
        case Kind::Bytes:
            appendText(v.toString());
            return;
        }
    }
    m_null.push_back(0);
}

void Column::appendColumn(const Column& other)
{
    if (other.m_type != m_type)
        throw EInvalidOperation(QStringLiteral("Tipos de columna distintos"));
    m_null.insert(m_null.end(), other.m_null.begin(), other.m_null.end());
    switch (m_kind) {
    case Kind::I32:
        m_i32.insert(m_i32.end(), other.m_i32.begin(), other.m_i32.end());
        break;
    case Kind::I64:
        m_i64.insert(m_i64.end(), other.m_i64.begin(), other.m_i64.end());
        break;
    case Kind::F64:
        m_f64.insert(m_f64.end(), other.m_f64.begin(), other.m_f64.end());
        break;
    case Kind::Bytes: {
        // The other column's offsets start at zero, so they are moved by the bytes already here:
        // with 10 bytes in the arena, ends 3 and 7 become 13 and 17.
        const quint64 base = quint64(m_arena.size());
        if (base + quint64(other.m_arena.size()) > std::numeric_limits<quint32>::max())
            throw EOutOfMemory(QStringLiteral("Columna demasiado grande"));
        m_arena.append(other.m_arena);
        m_end.reserve(m_end.size() + other.m_end.size());
        for (quint32 e : other.m_end)
            m_end.push_back(quint32(base + e));
        break;
    }
    }
}

// Does not look at the null flag: a null row reads as 0, the filler that appendNull stored.
// Callers that need the difference ask isNull first. The row must exist, as the index is not
// checked.
qint64 Column::intAt(qsizetype row) const
{
    switch (m_kind) {
    case Kind::I32:
        return m_i32[size_t(row)];
    case Kind::I64:
        return m_i64[size_t(row)];
    case Kind::F64:
        // Rounds to the nearest integer, halves away from zero: 2.5 reads as 3.
        return qint64(std::llround(m_f64[size_t(row)]));
    case Kind::Bytes:
        return bytesAt(row).toLongLong();
    }
    return 0;
}

double Column::doubleAt(qsizetype row) const
{
    switch (m_kind) {
    case Kind::I32:
        return m_i32[size_t(row)];
    case Kind::I64:
        return double(m_i64[size_t(row)]);
    case Kind::F64:
        return m_f64[size_t(row)];
    case Kind::Bytes:
        return bytesAt(row).toDouble();
    }
    return 0.0;
}

QByteArray Column::bytesAt(qsizetype row) const
{
    // Other kinds are formatted through value. The two methods do not call each other endlessly,
    // because value comes back here for Blob alone, which is of kind Bytes.
    if (m_kind != Kind::Bytes)
        return value(row).toString().toUtf8();
    // A row runs from the previous row's end to its own. With ends 3, 3 and 7, row 0 has bytes 0
    // to 2, row 1 is empty and row 2 has bytes 3 to 6.
    const quint32 begin = row == 0 ? 0 : m_end[size_t(row) - 1];
    const quint32 end = m_end[size_t(row)];
    return m_arena.mid(qsizetype(begin), qsizetype(end - begin));
}

QString Column::textAt(qsizetype row) const
{
    if (m_kind != Kind::Bytes)
        return value(row).toString();
    const quint32 begin = row == 0 ? 0 : m_end[size_t(row) - 1];
    const quint32 end = m_end[size_t(row)];
    // Decodes straight from the arena, without the temporary copy that bytesAt makes.
    return QString::fromUtf8(m_arena.constData() + begin, qsizetype(end - begin));
}

// Undoes the storage form by field type and not by kind, since one 32-bit slot may be a number, a
// flag, a day or a time. Null comes back as an invalid QVariant, so it can be told from a stored
// zero.
QVariant Column::value(qsizetype row) const
{
    if (isNull(row))
        return {};
    const auto r = size_t(row);
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::AutoInc:
        return QVariant(qint32(m_i32[r]));
    case FieldType::Boolean:
        return QVariant(m_i32[r] != 0);
    case FieldType::Date:
        return QVariant(QDate::fromJulianDay(m_i32[r]));
    case FieldType::Time:
        return QVariant(QTime::fromMSecsSinceStartOfDay(m_i32[r]));
    case FieldType::LargeInt:
        return QVariant(qint64(m_i64[r]));
    case FieldType::DateTime:
        return QVariant(fromNaiveMsecs(m_i64[r]));
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        return QVariant(m_f64[r]);
    case FieldType::Blob:
        return QVariant(bytesAt(row));
    default:
        return QVariant(textAt(row));
    }
}

qsizetype Column::storageBytes() const
{
    // Counts capacity and not size, so space set aside by reserve is included.
    return qsizetype(m_i32.capacity() * sizeof(qint32) + m_i64.capacity() * sizeof(qint64) +
                     m_f64.capacity() * sizeof(double) + m_end.capacity() * sizeof(quint32) +
                     m_null.capacity()) +
           m_arena.capacity();
}

// Null rows compare equal because appendNull gives them the same filler. A NaN makes a column
// differ even from its own copy.
bool operator==(const Column& a, const Column& b)
{
    return a.m_type == b.m_type && a.m_null == b.m_null && a.m_i32 == b.m_i32 &&
           a.m_i64 == b.m_i64 && a.m_f64 == b.m_f64 && a.m_end == b.m_end && a.m_arena == b.m_arena;
}

// ------------------------------------------------------------------------------ DataPacket

DataPacket::DataPacket(QList<FieldDesc> fields) : m_fields(std::move(fields))
{
    // One column per field in the same order; the other methods use one index for both lists.
    m_columns.reserve(size_t(m_fields.size()));
    for (const FieldDesc& f : m_fields)
        m_columns.emplace_back(f.type);
}

// Names are compared without regard to case. If a name occurs twice the first field wins; -1 means
// there is none.
int DataPacket::indexOf(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariantList DataPacket::row(qsizetype row) const
{
    QVariantList values;
    values.reserve(fieldCount());
    for (const Column& c : m_columns)
        values.append(c.value(row));
    return values;
}

void DataPacket::appendRow(const QVariantList& values)
{
    if (values.size() != m_fields.size()) {
        throw EListError(QStringLiteral("Fila de %1 valores para %2 campos")
                             .arg(values.size())
                             .arg(m_fields.size()));
    }
    // Convert every value first, so that a bad value leaves the packet unchanged.
    QVariantList coerced;
    coerced.reserve(values.size());
    for (int i = 0; i < values.size(); ++i)
        coerced.append(coerceValue(values[i], m_fields[i].type));
    // The values are already converted, so appendCoerced is used and the conversion does not run
    // twice.
    for (int i = 0; i < values.size(); ++i)
        m_columns[size_t(i)].appendCoerced(coerced[i]);
}

void DataPacket::appendPacket(const DataPacket& other)
{
    if (other.m_fields.size() != m_fields.size())
        throw EInvalidOperation(
            QStringLiteral("Los paquetes de datos no tienen los mismos campos"));
    // All types are compared before the first column grows, so packets that do not match are
    // refused with this one unchanged. Names are not compared: the columns are joined by position.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (other.m_fields[i].type != m_fields[i].type)
            throw EInvalidOperation(
                QStringLiteral("Los paquetes de datos no tienen los mismos campos"));
    }
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i].appendColumn(other.m_columns[i]);
}

void DataPacket::reserve(qsizetype rows)
{
    for (Column& c : m_columns)
        c.reserve(rows);
}

qsizetype DataPacket::storageBytes() const
{
    qsizetype total = 0;
    for (const Column& c : m_columns)
        total += c.storageBytes();
    return total;
}

// Fields and columns have to agree in order as well, so the same data with two columns swapped is
// not equal.
bool operator==(const DataPacket& a, const DataPacket& b)
{
    return a.m_fields == b.m_fields && a.m_columns == b.m_columns;
}

} // namespace orv::transport
