/*
 * Converts one column's value in the current record between the stored variant, typed C++ values,
 * display text and editing text. The value itself lives in the dataset: the typed getters start
 * from value() and the typed setters end in setValue(), with null handling and coercion on the
 * way. formatDisplay() applies the display format, while text() ignores it and gives a plain form
 * meant to be parsed back by setText(). The decimal separator and the default date and time
 * formats come from the platform helpers, so the text of a value depends on those settings.
 */
#include "data/Field.h"

#include "data/Dataset.h"
#include "platform/ConversionTexts.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace orv::data {

namespace {

bool isFormatChar(QChar c)
{
    return c == u'#' || c == u'0' || c == u',' || c == u'.';
}

/// Formats a number with a display format of the toolkit's kind ("#,##0.00", "$ 0.0 %"):
/// the digits after the decimal point fix the decimals, a comma asks for thousands groups,
/// text around the pattern is kept.
QString formatNumber(double v, const QString& format)
{
    // A negative value takes the second section when there is one, and its magnitude is formatted,
    // so any sign must come from that section's own text. With "0.0;(0.0)", -2.5 picks "(0.0)" and
    // gives "(2.5)".
    const QString fmt = format.section(u';', v < 0 && format.contains(u';') ? 1 : 0,
                                       v < 0 && format.contains(u';') ? 1 : 0);
    int first = -1, last = -1;
    for (int i = 0; i < fmt.size(); ++i) {
        if (isFormatChar(fmt[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A section without pattern characters is plain text and replaces the number altogether.
    if (first < 0)
        return fmt;
    const QString pattern = fmt.mid(first, last - first + 1);
    const int dot = int(pattern.indexOf(u'.'));
    int decimals = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < pattern.size(); ++i)
            decimals += (pattern[i] == u'0' || pattern[i] == u'#') ? 1 : 0;
    const bool group = pattern.left(dot < 0 ? pattern.size() : dot).contains(u',');
    const QChar dec = platform::decimalSeparator();
    // The group mark must differ from the decimal one: a decimal comma gives dots, anything else
    // gives commas.
    const QChar thousands = dec == u',' ? u'.' : u',';
    const double a = format.contains(u';') && v < 0 ? -v : v;
    // QString::number writes a dot whatever the locale, so the split below looks for '.', and the
    // platform's separator goes in only when the parts are joined.
    QString digits = QString::number(a, 'f', decimals);
    QString intPart = digits, frac;
    const int p = int(digits.indexOf(u'.'));
    if (p >= 0) {
        intPart = digits.left(p);
        frac = digits.mid(p + 1);
    }
    // The sign is set aside so that the zero test and the grouping see digits only.
    bool negative = intPart.startsWith(u'-');
    if (negative)
        intPart.remove(0, 1);
    // Optional digits: a pattern like "#.##" drops trailing zeros beyond the required ones.
    if (dot >= 0) {
        // The last '0' after the point fixes how many decimals must stay. With "0.0#", 2 is first
        // written "2.00"; required is 1, so one zero is dropped and "2.0" remains.
        int required = 0;
        for (int i = dot + 1; i < pattern.size(); ++i)
            if (pattern[i] == u'0')
                required = i - dot;
        while (frac.size() > required && frac.endsWith(u'0'))
            frac.chop(1);
    }
    // Without a '0' before the point a lone zero is left out: 0.5 in "#.##" gives ".5".
    const bool leadingZero = pattern.left(dot < 0 ? pattern.size() : dot).contains(u'0');
    if (intPart == u"0" && !leadingZero)
        intPart.clear();
    // Marks go in from the right, so an insertion does not shift the positions still to come:
    // 1234567 becomes 1234,567 and then 1,234,567.
    if (group && intPart.size() > 3)
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, thousands);
    QString out = intPart;
    if (!frac.isEmpty())
        out += dec + frac;
    // A value that rounds to zero loses its sign: -0.001 in "0.00" gives "0.00", not "-0.00".
    if (negative && out.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        out.prepend(u'-');
    return fmt.left(first) + out + fmt.mid(last + 1);
}

// Fifteen significant digits hide binary noise, so 0.1 + 0.2 gives "0.3". No group marks are
// written, and very large values switch to an exponent, as in "1e+20".
QString plainFloat(double v)
{
    QString s = QString::number(v, 'g', 15);
    if (platform::decimalSeparator() != u'.')
        s.replace(u'.', platform::decimalSeparator());
    return s;
}

} // namespace

// The dataset pointer is kept unguarded and used without a check, so it must not be null and must
// outlive the field.
Field::Field(Dataset* dataset, QString name, FieldType type, int size, FieldKind kind)
    : m_dataset(dataset), m_name(std::move(name)), m_type(type), m_size(size), m_kind(kind)
{}

Field::~Field() = default;

// Null both when no list was set and after the list has been destroyed, so test the result before
// use. Defined here because QPointer needs the complete Dataset type, which the header only
// declares.
Dataset* Field::lookupDataSet() const
{
    return m_lookupDataSet.data();
}
void Field::setLookupDataSet(Dataset* v)
{
    m_lookupDataSet = v;
}

// Searches the list on each call, so the result follows reordering; -1 when the field is not in
// the list.
int Field::index() const
{
    return int(m_dataset->fields().indexOf(const_cast<Field*>(this)));
}

void Field::setVisible(bool v)
{
    if (m_visible == v)
        return;
    m_visible = v;
    // Only a real change on an active dataset raises the layout event; on an inactive one the flag
    // is just stored.
    if (m_dataset->active())
        m_dataset->dataEvent(DataEvent::LayoutChange);
}

// A positive explicit width wins; zero or less falls back to the type. The integer defaults leave
// room for the sign: "-32768" takes 6 characters and "-2147483648" takes 11.
int Field::displayWidth() const
{
    if (m_displayWidth > 0)
        return m_displayWidth;
    switch (m_type) {
    case FieldType::String:
    case FieldType::WideString:
        return m_size > 0 ? m_size : 20;
    case FieldType::SmallInt:
        return 6;
    case FieldType::Integer:
    case FieldType::AutoInc:
        return 11;
    case FieldType::LargeInt:
        return 15;
    case FieldType::Date:
    case FieldType::Time:
        return 10;
    case FieldType::DateTime:
        return 18;
    case FieldType::Boolean:
        return 5;
    default:
        return 10;
    }
}

QVariant Field::value() const
{
    return m_dataset->currentValue(this);
}
void Field::setValue(const QVariant& value)
{
    m_dataset->setCurrentValue(this, value);
}
QVariant Field::oldValue() const
{
    return m_dataset->currentOldValue(this);
}
bool Field::isNull() const
{
    return value().isNull();
}
void Field::clear()
{
    setValue(QVariant());
}

// Gives the editing text, so the display format has no effect here.
QString Field::asString() const
{
    return text();
}
void Field::setAsString(const QString& v)
{
    setText(v);
}

// Null reads as 0, so use isNull() to tell the two apart. Doubles are rounded with halves away
// from zero, 2.5 to 3 and -2.5 to -3, instead of being cut off.
qint64 Field::asInteger() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    return transport::coerceValue(v, FieldType::LargeInt).toLongLong();
}

void Field::setAsInteger(qint64 v)
{
    setValue(v);
}

double Field::asFloat() const
{
    const QVariant v = value();
    return v.isNull() ? 0.0 : transport::coerceValue(v, FieldType::Float).toDouble();
}

void Field::setAsFloat(double v)
{
    setValue(v);
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    // A bare time needs some date to form a QDateTime; the filter comparison uses this same base
    // day.
    case QMetaType::QTime:
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QDateTime:
        return v.toDateTime();
    default:
        return v.isNull() ? QDateTime()
                          : transport::coerceValue(v, FieldType::DateTime).toDateTime();
    }
}

// Date and Time columns store only their own part, so the other half of the argument is dropped.
// An invalid argument stores null.
void Field::setAsDateTime(const QDateTime& v)
{
    if (m_type == FieldType::Date)
        setValue(v.isValid() ? QVariant(v.date()) : QVariant());
    else if (m_type == FieldType::Time)
        setValue(v.isValid() ? QVariant(v.time()) : QVariant());
    else
        setValue(v.isValid() ? QVariant(v) : QVariant());
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    return !v.isNull() && transport::coerceValue(v, FieldType::Boolean).toBool();
}

void Field::setAsBoolean(bool v)
{
    setValue(v);
}

QString Field::formatDisplay(const QVariant& v) const
{
    if (v.isNull())
        return {};
    switch (m_type) {
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        if (!m_displayFormat.isEmpty())
            return formatNumber(v.toDouble(), m_displayFormat);
        if (m_type == FieldType::Currency)
            return formatNumber(v.toDouble(), QStringLiteral("#,##0.00"));
        return plainFloat(v.toDouble());
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        if (!m_displayFormat.isEmpty())
            return formatNumber(double(v.toLongLong()), m_displayFormat);
        return QString::number(v.toLongLong());
    case FieldType::Date:
        if (!m_displayFormat.isEmpty())
            return v.toDate().toString(platform::toQtFormat(m_displayFormat));
        return platform::formatDate(v.toDate());
    case FieldType::Time:
        return v.toTime().toString(platform::toQtFormat(
            m_displayFormat.isEmpty() ? platform::longTimeFormat() : m_displayFormat));
    case FieldType::DateTime:
        if (!m_displayFormat.isEmpty())
            return v.toDateTime().toString(platform::toQtFormat(m_displayFormat));
        return platform::formatDateTime(v.toDateTime());
    // The display format holds the true text, then the false text: "Yes;No" shows "No" for false.
    // A format without a semicolon is ignored.
    case FieldType::Boolean:
        if (!m_displayFormat.isEmpty() && m_displayFormat.contains(u';'))
            return m_displayFormat.section(u';', v.toBool() ? 0 : 1, v.toBool() ? 0 : 1);
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Blob:
        return QStringLiteral("(BLOB)");
    default:
        return v.toString();
    }
}

QString Field::displayText() const
{
    return formatDisplay(value());
}

// Null gives empty text, which setText() turns back into null.
QString Field::text() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    switch (m_type) {
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        return plainFloat(v.toDouble());
    case FieldType::Date:
        return platform::formatDate(v.toDate());
    case FieldType::DateTime:
        return platform::formatDateTime(v.toDateTime());
    case FieldType::Time:
        return v.toTime().toString(platform::toQtFormat(platform::longTimeFormat()));
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Blob:
        return QString::fromLatin1(v.toByteArray());
    default:
        return v.toString();
    }
}

void Field::setText(const QString& input)
{
    // Spaces are content in a text column but noise elsewhere, so blank input clears a number or
    // date, while a text column keeps it.
    const QString text = transport::isTextType(m_type) ? input : input.trimmed();
    if (text.isEmpty()) {
        clear();
        return;
    }
    switch (m_type) {
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD: {
        QString t = text;
        const QChar dec = platform::decimalSeparator();
        if (dec != u'.') {
            t.remove(u'.');
            t.replace(dec, u'.');
        } else {
            t.remove(u',');
        }
        bool ok = false;
        const double v = t.toDouble(&ok);
        // Throwing before setValue() leaves the stored value as it was; the date and time cases do
        // the same.
        if (!ok)
            throw EConvertError(platform::invalidNumberText(text));
        setValue(v);
        return;
    }
    case FieldType::Date: {
        QDate date = platform::parseDate(text);
        if (!date.isValid())
            date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            throw EConvertError(platform::invalidDateText(text));
        setValue(date);
        return;
    }
    case FieldType::DateTime: {
        QDateTime dt = platform::parseDateTime(text);
        if (!dt.isValid())
            dt = QDateTime::fromString(text, Qt::ISODate);
        if (!dt.isValid())
            // A clerk who typed a date alone reads about a date.
            throw EConvertError(text.contains(u':') ? platform::invalidDateTimeText(text)
                                                    : platform::invalidDateText(text));
        setValue(dt);
        return;
    }
    case FieldType::Time: {
        // Tries the platform's long format, then hours and minutes alone, then ISO, and stops at
        // the first that parses.
        QTime t = QTime::fromString(text, platform::toQtFormat(platform::longTimeFormat()));
        if (!t.isValid())
            t = QTime::fromString(text, QStringLiteral("H:mm"));
        if (!t.isValid())
            t = QTime::fromString(text, Qt::ISODate);
        if (!t.isValid())
            throw EConvertError(platform::invalidTimeText(text));
        setValue(t);
        return;
    }
    case FieldType::Blob:
        setValue(text.toLatin1());
        return;
    default:
        // Integer and Boolean input is handed over as text; nothing is parsed or refused at this
        // point.
        setValue(text);
    }
}

// Judges a single character without its position, so "1-2" passes here. Group marks are refused
// for floats, while 'e' is allowed because plainFloat() can write an exponent.
bool Field::isValidChar(QChar c) const
{
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        return c.isDigit() || c == u'+' || c == u'-';
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        return c.isDigit() || c == u'+' || c == u'-' || c == platform::decimalSeparator() ||
               c == u'e' || c == u'E';
    default:
        return true;
    }
}

bool Field::canModify() const
{
    return !m_readOnly && m_kind == FieldKind::Data && m_dataset->canModify();
}

} // namespace orv::data
