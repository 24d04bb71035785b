/*
 * Tests one value against its column's type and words the refusal. columnValueError picks the rule
 * by type and gathers the reason in `why`, adding the column's name and SQL type at the end;
 * integer columns hand their limits to integerError. An empty text means the value fits, at both
 * levels. Absent values leave before the type is looked at, so a null passes for any column, and
 * types without a case are accepted.
 */
#include "appserver/ColumnValues.h"

#include "transport/Unassigned.h"

#include <QDate>
#include <QDateTime>
#include <QStringDecoder>

#include <cmath>
#include <limits>

namespace orv::appserver {

using transport::FieldType;

namespace {

constexpr qsizetype kShownCharacters = 40;

bool isAbsent(const QVariant& v)
{
    return !v.isValid() || v.isNull() || transport::isUnassigned(v);
}

bool validYear(const QDate& d)
{
    return d.isValid() && d.year() >= 1 && d.year() <= 9999;
}

QString integerError(const QVariant& v, qint64 min, qint64 max)
{
    qint64 n = 0;
    bool ok = false;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // trunc leaves a whole number alone, so 3.0 goes on to the range test and 3.5 is refused.
        // Infinity equals its own truncation, which is why finiteness is asked first.
        if (!std::isfinite(d) || d != std::trunc(d))
            return QStringLiteral("%1 no es un número entero").arg(shownValue(v));
        if (d < double(min) || d > double(max))
            return QStringLiteral("%1 está fuera del rango %2 a %3")
                .arg(shownValue(v))
                .arg(min)
                .arg(max);
        return {};
    }
    case QMetaType::Bool:
        return {};
    // Compared as unsigned, because a value above the signed maximum could turn negative in a
    // qint64 and slip past the upper limit. The lower limit needs no test: the callers' minimums
    // are all below zero.
    case QMetaType::ULongLong:
        if (v.toULongLong() > quint64(max))
            return QStringLiteral("%1 está fuera del rango %2 a %3")
                .arg(shownValue(v))
                .arg(min)
                .arg(max);
        return {};
    default:
        // Text may carry blanks around it, so " 12 " reads as 12, while "12.0" or an empty text
        // leaves `ok` false and is reported as not a whole number.
        n = v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray
                ? v.toString().trimmed().toLongLong(&ok)
                : v.toLongLong(&ok);
        break;
    }
    if (!ok)
        return QStringLiteral("%1 no es un número entero").arg(shownValue(v));
    if (n < min || n > max)
        return QStringLiteral("%1 está fuera del rango %2 a %3")
            .arg(shownValue(v))
            .arg(min)
            .arg(max);
    return {};
}

} // namespace

QString shownValue(const QVariant& value)
{
    // Bytes are cut before the hex conversion, so a large blob is never converted whole. Each byte
    // gives two digits: 20 bytes show in full as 40 characters, 21 give 42 and are cut with the
    // dots.
    QString text = value.typeId() == QMetaType::QByteArray
                       ? QString::fromLatin1(value.toByteArray().left(kShownCharacters).toHex())
                       : value.toString();
    if (text.size() > kShownCharacters)
        text = text.left(kShownCharacters) + QStringLiteral("...");
    return QStringLiteral("'%1'").arg(text);
}

QString columnValueError(const ColumnDef& c, const QVariant& v)
{
    if (isAbsent(v))
        return {};
    QString why;
    switch (c.type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::WideMemo: {
        QString text;
        if (v.typeId() == QMetaType::QByteArray) {
            // Stateless makes a sequence broken off at the end of the bytes an error; otherwise
            // the decoder would keep it, waiting for a further call.
            auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            text = decode(v.toByteArray());
            if (decode.hasError()) {
                why = QStringLiteral("los bytes enviados no son texto UTF-8");
                break;
            }
        } else {
            text = v.toString();
        }
        // A column size of 0 sets no limit on the length.
        if (c.size > 0 && text.size() > c.size)
            why = QStringLiteral("tiene %1 caracteres").arg(text.size());
        break;
    }
    case FieldType::SmallInt:
        why = integerError(v, -32768, 32767);
        break;
    case FieldType::Integer:
    case FieldType::AutoInc:
        why =
            integerError(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        break;
    case FieldType::LargeInt:
        why =
            integerError(v, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        break;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD: {
        bool ok = false;
        const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok)
                                                          : v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            why = QStringLiteral("%1 no es un número").arg(shownValue(v));
        break;
    }
    case FieldType::Date:
    case FieldType::DateTime:
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
            const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
            if (!validYear(d))
                why = QStringLiteral("la fecha está fuera de los años 1 a 9999");
        } else if (v.typeId() != QMetaType::QString) {
            why = QStringLiteral("%1 no es una fecha").arg(shownValue(v));
        }
        break;
    default:
        break;
    }
    if (why.isEmpty())
        return {};
    // The type is spelled in the Postgres dialect whichever engine runs, which keeps the message
    // identical on both.
    return QStringLiteral("Valor no válido para %1 (%2): %3")
        .arg(c.name, columnTypeSql(c, Dialect::Postgres), why);
}

} // namespace orv::appserver
