/*
 * Maps declared column types to field types, and converts dates and times to and from ISO text.
 * Writing goes through putDigits into strings sized beforehand; reading goes through digits and
 * timeAt, which take a pointer and a length and need no terminator. The parsers of a combined
 * stamp read the date first, then the separator, then the time, and a part that does not fit fails
 * the whole text. The functions share no state.
 */
#include "appserver/SqlTypes.h"

#include "transport/NaiveDateTime.h"

namespace orv::appserver {

using transport::FieldType;

// The comparison ignores case and outer spaces. An empty or unknown type answers a default
// DeclaredType rather than an error.
DeclaredType fieldTypeFromDeclared(const QString& declared)
{
    const QString d = declared.trimmed().toUpper();
    if (d.isEmpty())
        return {};
    int size = 0;
    QString base = d;
    const qsizetype open = d.indexOf(QLatin1Char('('));
    // Splits off the length: "VARCHAR(40)" gives base VARCHAR and size 40, and of "NUMERIC(15,2)"
    // only the 15 is read. Text after the parenthesis is dropped, so "TIMESTAMP(3) WITH TIME ZONE"
    // is matched as TIMESTAMP. Without a closing parenthesis the rest of the text counts as
    // inside.
    if (open >= 0) {
        base = d.left(open).trimmed();
        const qsizetype close = d.indexOf(QLatin1Char(')'), open);
        const QString inside = d.mid(open + 1, close < 0 ? -1 : close - open - 1);
        size = inside.section(QLatin1Char(','), 0, 0).trimmed().toInt();
    }
    // A character type with no usable length becomes a Memo: plain VARCHAR keeps size 0, and so
    // does a length that toInt cannot read.
    if (base == u"VARCHAR" || base == u"CHARACTER VARYING" || base == u"CHAR" ||
        base == u"CHARACTER" || base == u"NVARCHAR" || base == u"NCHAR" || base == u"VARCHAR2" ||
        base == u"BPCHAR")
        return {size > 0 ? FieldType::String : FieldType::Memo, size};
    if (base == u"TEXT" || base == u"CLOB" || base == u"LONG VARCHAR")
        return {FieldType::Memo, 0};
    if (base == u"SMALLINT" || base == u"INT2" || base == u"TINYINT")
        return {FieldType::SmallInt, 0};
    if (base == u"INTEGER" || base == u"INT" || base == u"INT4" || base == u"MEDIUMINT")
        return {FieldType::Integer, 0};
    if (base == u"BIGINT" || base == u"INT8")
        return {FieldType::LargeInt, 0};
    if (base == u"DOUBLE PRECISION" || base == u"DOUBLE" || base == u"FLOAT" || base == u"FLOAT8" ||
        base == u"REAL" || base == u"FLOAT4")
        return {FieldType::Float, 0};
    if (base == u"NUMERIC" || base == u"DECIMAL")
        return {FieldType::BCD, 0};
    if (base == u"MONEY")
        return {FieldType::Currency, 0};
    if (base == u"TIMESTAMP" || base == u"DATETIME" || base.startsWith(u"TIMESTAMP "))
        return {FieldType::DateTime, 0};
    if (base == u"DATE")
        return {FieldType::Date, 0};
    if (base == u"TIME" || base.startsWith(u"TIME "))
        return {FieldType::Time, 0};
    if (base == u"BLOB" || base == u"BYTEA" || base == u"BINARY" || base == u"VARBINARY")
        return {FieldType::Blob, 0};
    if (base == u"BOOLEAN" || base == u"BOOL")
        return {FieldType::Boolean, 0};
    return {};
}

namespace {

// Writes `value` as `width` decimal digits, zeros first.
QChar* putDigits(QChar* p, int value, int width)
{
    // Fills from the right, since value % 10 yields the last digit first: 7 in width 2 gives "07".
    // Digits beyond the width would be lost, so callers pass values that fit. The answer points
    // just past the field, where the separator goes.
    for (int i = width - 1; i >= 0; --i) {
        p[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    return p + width;
}

} // namespace

// Written digit by digit: every date a statement binds passes here, and a format string is
// parsed again on each toString().
QString isoDate(const QDate& date)
{
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // Only years 1 to 9999 fit the four digits written below; other dates are left to Qt.
    if (!date.isValid() || y < 1 || y > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    // The buffer starts uninitialized, so each of its ten characters must be written: 4 + 1 + 2 +
    // 1 + 2.
    QString s(10, Qt::Uninitialized);
    QChar* p = putDigits(s.data(), y, 4);
    *p++ = u'-';
    p = putDigits(p, m, 2);
    *p++ = u'-';
    putDigits(p, d, 2);
    return s;
}

QString isoTime(const QTime& time)
{
    if (!time.isValid())
        return time.toString(QStringLiteral("HH:mm:ss"));
    const int ms = time.msec();
    // A fraction is written only when there is one: 08:05:09 takes 8 characters, 08:05:09.007
    // takes 12.
    QString s(ms ? 12 : 8, Qt::Uninitialized);
    QChar* p = putDigits(s.data(), time.hour(), 2);
    *p++ = u':';
    p = putDigits(p, time.minute(), 2);
    *p++ = u':';
    p = putDigits(p, time.second(), 2);
    if (ms) {
        *p++ = u'.';
        putDigits(p, ms, 3);
    }
    return s;
}

// Writes the date and time as the value holds them; its zone or offset is not recorded.
QString isoDateTime(const QDateTime& dateTime)
{
    return isoDate(dateTime.date()) + QLatin1Char(' ') + isoTime(dateTime.time());
}

namespace {

// Reads `count` decimal digits at `p`; -1 when one of them is not a digit.
int digits(const char* p, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = p[i];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Answers an invalid QTime for a text of another shape, a trailing "Z" or offset included. The
// length is checked before each character is read. Values out of range, such as hour 25, pass the
// digit checks and are rejected by QTime itself.
QTime timeAt(const char* p, qsizetype n)
{
    // HH:MM[:SS[.fff]]
    if (n < 5 || p[2] != ':')
        return {};
    const int h = digits(p, 2), m = digits(p + 3, 2);
    int s = 0, ms = 0;
    if (h < 0 || m < 0)
        return {};
    if (n >= 8) {
        if (p[5] != ':' || (s = digits(p + 6, 2)) < 0)
            return {};
        if (n > 8) {
            if (p[8] != '.')
                return {};
            // The scale runs 100, 10, 1, then 0, so ".25" gives 250 ms. Once it is 0, the fourth
            // digit (index 12) alone decides the rounding: ".1236" gives 123 and rounds to 124.
            // Later digits must still be digits but change nothing. addMSecs wraps at midnight, so
            // a rounded time smaller than the original reveals the wrap and the unrounded one is
            // kept.
            int scale = 100;
            bool roundUp = false;
            for (qsizetype i = 9; i < n; ++i) {
                if (p[i] < '0' || p[i] > '9')
                    return {};
                if (scale > 0)
                    ms += (p[i] - '0') * scale;
                else if (i == 12)
                    roundUp = p[i] >= '5';
                scale /= 10;
            }
            // Digits past the millisecond round to the nearest one, as SQLite's own date
            // functions do: the old-value check of an update compares through them, so a stamp
            // another program wrote with microseconds still names its row. (The last
            // half-millisecond of a day stays in it.)
            if (roundUp)
                return QTime(h, m, s, ms).addMSecs(1) < QTime(h, m, s, ms)
                           ? QTime(h, m, s, ms)
                           : QTime(h, m, s, ms).addMSecs(1);
        }
    } else if (n != 5) {
        return {};
    }
    return QTime(h, m, s, ms);
}

} // namespace

// Reads only the first ten characters; whatever follows is left for the caller to check. A day
// that does not exist, such as 2023-02-30, comes back as an invalid QDate.
QDate parseIsoDate(const char* text, qsizetype length)
{
    if (length < 10 || text[4] != '-' || text[7] != '-')
        return {};
    const int y = digits(text, 4), m = digits(text + 5, 2), d = digits(text + 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return {};
    return QDate(y, m, d);
}

QTime parseIsoTime(const char* text, qsizetype length)
{
    return timeAt(text, length);
}

// Leaves `msecs` untouched when it answers false. A date alone counts as midnight, but a separator
// with no valid time after it fails.
bool parseIsoNaiveMsecs(const char* text, qsizetype length, qint64& msecs)
{
    const QDate date = parseIsoDate(text, length);
    if (!date.isValid())
        return false;
    QTime time(0, 0);
    if (length > 10) {
        if (text[10] != ' ' && text[10] != 'T')
            return false;
        time = timeAt(text + 11, length - 11);
        if (!time.isValid())
            return false;
    }
    msecs = transport::naiveMsecs(date, time);
    return true;
}

QDateTime parseIsoDateTime(const char* text, qsizetype length)
{
    const QDate date = parseIsoDate(text, length);
    if (!date.isValid())
        return {};
    if (length == 10)
        return QDateTime(date, QTime(0, 0));
    if (text[10] != ' ' && text[10] != 'T')
        return {};
    const QTime time = timeAt(text + 11, length - 11);
    if (!time.isValid())
        return {};
    // With no time zone given, Qt takes the date and time as local time.
    return QDateTime(date, time);
}

} // namespace orv::appserver
