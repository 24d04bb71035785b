/*
 * Turns a dataset field and the session's settings into a workbook column's format, and supplies
 * sheet limits, column letters and escaped cell text. columnFormat is the centre: it picks a kind
 * from the field's type, then takes the code from the field's display format, from currencyCode or
 * from translateDateTimePattern. The functions keep no state between calls. Settings travel as an
 * argument, so a caller that takes ExportFormatSettings::current() once gives all its columns the
 * same separators and defaults.
 */
#include "export/ExcelFormats.h"

#include "platform/FormatSettings.h"

namespace orv::exporting {

using transport::FieldType;

ExcelRestrictions restrictionsForVersion(int version)
{
    // There is no lower bound, so 0 or a negative version also gets the old limits. Version 9 gets
    // 99999 characters, 11 gets 910, and 12 falls through to the struct's defaults.
    if (version <= 11)
        return {65536, 256, version == 9 ? 99999 : 910};
    return {};
}

QString columnLetters(int n, int maxColumns)
{
    if (n > maxColumns)
        throw EMaxColumnsReached(
            QStringLiteral("El número máximo de columnas (%1) ha sido alcanzado.").arg(maxColumns));
    QString letters;
    while (n > 0) {
        // There is no zero digit in column letters, hence the n - 1 in both steps. For 53, 52 % 26
        // = 0 gives "A" and 52 / 26 leaves 2, which puts "B" in front: "BA". Zero or a negative n
        // skips the loop and gives an empty text.
        const int r = (n - 1) % 26;
        letters.prepend(QChar(u'A' + r));
        n = (n - 1) / 26;
    }
    return letters;
}

QString escapeCellText(const QString& text)
{
    // "_x", four hexadecimal digits (either case) and "_": what readers decode. Only a lower-case
    // "x" starts one, so "_X0041_" stays as it is.
    auto isHex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    QString out;
    qsizetype copied = 0;
    bool escaped = false;
    // The step stays at one character after a match because a closing underscore can open the next
    // sequence: "_x0041_x0042_" becomes "_x005F_x0041_x005F_x0042_".
    for (qsizetype i = 0; i + 7 <= text.size(); ++i) {
        if (text[i] != u'_' || text[i + 1] != u'x' || text[i + 6] != u'_')
            continue;
        if (!(isHex(text[i + 2]) && isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5])))
            continue;
        out += QStringView(text).mid(copied, i - copied);
        out += QStringLiteral("_x005F");
        copied = i; // the underscore itself follows its escape
        escaped = true;
    }
    if (!escaped)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

ExportFormatSettings ExportFormatSettings::current()
{
    // The currency symbol and decimals are not read here; they keep the struct's "$" and 2 unless
    // the caller sets them.
    ExportFormatSettings s;
    s.shortDateFormat = platform::shortDateFormat();
    // The short time format is the long one without its seconds ("hh:nn:ss" -> "hh:nn",
    // "hh:nn:ss AMPM" -> "hh:nn AMPM").
    QString time = platform::longTimeFormat();
    const qsizetype s0 = time.indexOf(u's', 0, Qt::CaseInsensitive);
    if (s0 > 0) {
        qsizetype s1 = s0;
        while (s1 < time.size() && time[s1].toLower() == u's')
            ++s1;
        // The separator before the seconds goes with them: in "hh:nn:ss AMPM" the cut moves back
        // from 6 to 5, leaving "hh:nn" and " AMPM".
        qsizetype cut = s0;
        while (cut > 0 && !time[cut - 1].isLetter())
            --cut;
        time = time.left(cut) + time.mid(s1);
    }
    s.shortTimeFormat = time.trimmed();
    s.dateSeparator = platform::dateSeparator();
    // The first character that is neither a letter nor a blank is the separator; a format without
    // one keeps ':'.
    for (QChar c : platform::longTimeFormat())
        if (!c.isLetter() && c != u' ') {
            s.timeSeparator = c;
            break;
        }
    return s;
}

QString translateDateTimePattern(const QString& pattern, const ExportFormatSettings& settings,
                                 const WorkbookDateCodes& codes)
{
    QString p = pattern.toUpper();
    bool ampm = false;
    // The marker has to go before the letter walk, which would turn its "M" into a month code.
    // Text after the marker is dropped too.
    for (const char* marker : {"AM/PM", "AMPM"}) {
        const qsizetype at = p.indexOf(QLatin1String(marker));
        if (at >= 0) {
            p = p.left(at).trimmed();
            ampm = true;
            break;
        }
    }
    // Letter by letter, so that a code written in may not be replaced again by a later rule
    // (the workbook's minute and month codes are both "m").
    QString out;
    out.reserve(p.size() * 2);
    for (QChar c : p) {
        switch (c.toLower().unicode()) {
        case u'h':
            out += codes.hour;
            continue;
        case u'n':
            out += codes.minute;
            continue;
        case u's':
            out += codes.second;
            continue;
        case u'y':
            out += codes.year;
            continue;
        case u'm':
            out += codes.month;
            continue;
        case u'd':
            out += codes.day;
            continue;
        default:
            break;
        }
        // When both separators are the same character, the date's code wins.
        if (c == settings.dateSeparator)
            out += codes.dateSeparator;
        else if (c == settings.timeSeparator)
            out += codes.timeSeparator;
        else
            out += c;
    }
    if (ampm)
        out += QStringLiteral(" AM/PM");
    return out;
}

bool isCodeLikeField(const data::Field& field)
{
    const QString name = field.fieldName().toUpper();
    if (name == QLatin1String("COD_EMPL") || name == QLatin1String("COD_RESP") ||
        name == QLatin1String("COD_FREP"))
        return true;
    const QString label = field.displayLabel().toUpper();
    return label.contains(QStringLiteral("IDENTIFICACIÓN")) ||
           label.contains(QStringLiteral("IDENTIFICACION"));
}

namespace {

QString decimals(int n)
{
    // No decimal point at all when there are no decimals: "#,##0." would show "1,234.".
    return n > 0 ? QStringLiteral(".") + QString(n, u'0') : QString();
}

} // namespace

QString currencyCode(const ExportFormatSettings& settings)
{
    QString symbol = settings.currencyString;
    symbol.replace(u'"', QStringLiteral("\\\""));
    // Both values go in through one arg call, so a "%2" inside the symbol is not taken for a
    // placeholder.
    return QStringLiteral("\"%1\" #,##0%2").arg(symbol, decimals(settings.currencyDecimals));
}

ColumnFormat columnFormat(const data::Field& field, bool currentHasTime,
                          const ExportFormatSettings& settings)
{
    using K = ColumnFormat::Kind;
    const QString display = field.displayFormat();
    switch (field.dataType()) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::WideMemo:
        return {K::Text, QStringLiteral("@")};
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        // Code-like fields skip the currency and thousands formats: an employee code 12345 shows
        // as "12345", not "12,345.00".
        if (!isCodeLikeField(field)) {
            if (field.dataType() == FieldType::Currency)
                return {K::Number, currencyCode(settings)};
            return {K::Number, !display.isEmpty()
                                   ? display
                                   : QStringLiteral("#,##0") + decimals(settings.currencyDecimals)};
        }
        return {K::Number, display.isEmpty() ? QStringLiteral("0") : display};
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        return {K::Number, display.isEmpty() ? QStringLiteral("0") : display};
    // Date and time display formats are translated, while numeric ones above pass unchanged.
    case FieldType::Date:
        return {K::DateTime, translateDateTimePattern(
                                 display.isEmpty() ? settings.shortDateFormat : display, settings)};
    case FieldType::Time:
        return {K::DateTime, translateDateTimePattern(
                                 display.isEmpty() ? settings.shortTimeFormat : display, settings)};
    case FieldType::DateTime: {
        QString p = display;
        if (p.isEmpty())
            p = currentHasTime ? settings.shortDateFormat + u' ' + settings.shortTimeFormat
                               : settings.shortDateFormat;
        return {K::DateTime, translateDateTimePattern(p, settings)};
    }
    default:
        return {};
    }
}

} // namespace orv::exporting
