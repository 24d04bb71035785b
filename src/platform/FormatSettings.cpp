/*
 * Keeps one process-wide set of date, time and decimal formats and uses it to write and read
 * dates. Formatting translates the stored notation into Qt's in a left-to-right scan and hands the
 * result to a fixed Spanish locale. Parsing splits a numeric short date by hand on its separator,
 * while a format with month or day names goes to Qt. The shared state sits behind one read-write
 * lock, and callers work on copies, so the lock is not held while text is converted.
 */
#include "platform/FormatSettings.h"

#include <QLocale>
#include <QReadWriteLock>

namespace orv::platform {

namespace {

struct Settings
{
    QReadWriteLock lock;
    QString shortDate = QStringLiteral("dd/mm/yyyy");
    QString longTime = QStringLiteral("hh:nn:ss");
    QChar decimal = QLatin1Char('.');
};

Settings& settings()
{
    static Settings s;
    return s;
}

// Takes the first character that is neither a letter nor a quote, so "dd-mm-yyyy" gives "-". An
// empty format, or one of letters alone, falls back to "/".
QChar separatorOf(const QString& format)
{
    for (const QChar c : format) {
        if (!c.isLetter() && c != QLatin1Char('\'') && c != QLatin1Char('"'))
            return c;
    }
    return QLatin1Char('/');
}

const QLocale& spanish()
{
    static const QLocale locale(QLocale::Spanish, QLocale::Spain);
    return locale;
}

// Counts how many characters from `i` on equal `c` in either case; `c` itself must already be
// lower case.
int countRun(const QString& s, qsizetype i, QChar c)
{
    int n = 0;
    while (i + n < s.size() && s.at(i + n).toLower() == c)
        ++n;
    return n;
}

void appendLiteral(QString& out, const QString& literal)
{
    // An empty literal must add nothing, because Qt reads two adjacent quotes as one printed
    // quote.
    if (literal.isEmpty())
        return;
    QString escaped = literal;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    out += QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

bool isQtSpecial(QChar c)
{
    static const QString specials = QStringLiteral("dMyhHmszaApPt");
    return specials.contains(c);
}

// Converts one format; `shortDate` and `dateSep` come from the caller so that no lock is taken
// twice.
QString convert(const QString& f, const QString& shortDate, const QString& longTime, QChar dateSep,
                int depth)
{
    const QString lower = f.toLower();
    // Decided before the scan because the hour comes before the marker: "hh:nn am/pm" must already
    // yield "hh" instead of "HH" when the hour is reached.
    const bool twelveHour = lower.contains(QStringLiteral("am/pm")) ||
                            lower.contains(QStringLiteral("a/p")) ||
                            lower.contains(QStringLiteral("ampm"));
    QString out;
    // Tells minutes from months: set by an hour and cleared by the next date or time field, so
    // "hh:mm" gives "HH:mm" but "dd/mm" gives "dd/MM".
    bool lastWasHour = false;
    qsizetype i = 0;
    while (i < f.size()) {
        const QChar c = f.at(i);
        const QChar lc = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = f.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? f.size() : end;
            appendLiteral(out, f.mid(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        if (lower.mid(i, 5) == QLatin1String("am/pm")) {
            out += QStringLiteral("AP");
            i += 5;
            continue;
        }
        if (lower.mid(i, 3) == QLatin1String("a/p")) {
            out += QStringLiteral("AP");
            i += 3;
            continue;
        }
        if (lower.mid(i, 4) == QLatin1String("ampm")) {
            out += QStringLiteral("AP");
            i += 4;
            continue;
        }
        const int n = countRun(f, i, lc);
        switch (lc.unicode()) {
        case 'd':
            // Six or more letters give the long Spanish date, as in "lunes, 1 de enero de 2024";
            // five stand for the short date format. On the inner level five become a fixed
            // pattern, so a short date format containing "ddddd" cannot recurse without end.
            if (n >= 6)
                out += QStringLiteral("dddd', 'd' de 'MMMM' de 'yyyy");
            else if (n == 5)
                out += depth == 0 ? convert(shortDate, shortDate, longTime, dateSep, 1)
                                  : QStringLiteral("dd/MM/yyyy");
            else
                out += QString(n, QLatin1Char('d'));
            lastWasHour = false;
            break;
        case 'm':
            // One or two letters after an hour are minutes; three or more are a month name even
            // there. Runs longer than four are cut to four, Qt's longest month form.
            if (lastWasHour && n <= 2)
                out += QString(n, QLatin1Char('m'));
            else
                out += QString(qMin(n, 4), QLatin1Char('M'));
            lastWasHour = false;
            break;
        case 'n':
            out += QString(qMin(n, 2), QLatin1Char('m'));
            lastWasHour = false;
            break;
        case 'y':
            out += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            lastWasHour = false;
            break;
        case 'h':
            // Qt's "H" counts 0..23 while "h" follows the AP marker, so 15:00 is "15" with the one
            // and "3" with the other.
            out += QString(qMin(n, 2), twelveHour ? QLatin1Char('h') : QLatin1Char('H'));
            lastWasHour = true;
            break;
        case 's':
            out += QString(qMin(n, 2), QLatin1Char('s'));
            lastWasHour = false;
            break;
        case 'z':
            out += n >= 3 ? QStringLiteral("zzz") : QStringLiteral("z");
            lastWasHour = false;
            break;
        case 't':
            // Two or more letters insert the long time format, one gives hours and minutes. On the
            // inner level the run adds nothing, which ends the recursion at depth 1.
            if (depth == 0)
                out += n >= 2 ? convert(longTime, shortDate, longTime, dateSep, 1)
                              : QStringLiteral("HH:mm");
            lastWasHour = false;
            break;
        case 'c':
            if (depth == 0) {
                out += convert(shortDate, shortDate, longTime, dateSep, 1);
                out += QLatin1Char(' ');
                out += convert(longTime, shortDate, longTime, dateSep, 1);
            }
            lastWasHour = false;
            break;
        default:
            // A slash stands for the date separator: with a short date of "dd-mm-yyyy" the format
            // "dd/mm" becomes "dd-MM". Other letters are quoted so that Qt prints them instead of
            // reading them as fields.
            if (c == QLatin1Char('/')) {
                if (dateSep.isLetter() || isQtSpecial(dateSep) || dateSep == QLatin1Char('\''))
                    appendLiteral(out, QString(n, dateSep));
                else
                    out += QString(n, dateSep);
            } else if (c.isLetter() || isQtSpecial(c))
                appendLiteral(out, QString(n, c));
            else
                out += QString(n, c);
            // A separator keeps "hh:mm" reading mm as minutes.
            if (c.isLetter())
                lastWasHour = false;
            break;
        }
        i += n;
    }
    return out;
}

enum class Order
{
    DMY,
    MDY,
    YMD
};

// Looks only at where each letter first appears: "yyyy-mm-dd" is YMD and "mm/dd/yyyy" is MDY. An
// empty format counts as DMY.
Order orderOf(const QString& format)
{
    const QString l = format.toLower();
    const qsizetype d = l.indexOf(QLatin1Char('d'));
    const qsizetype m = l.indexOf(QLatin1Char('m'));
    const qsizetype y = l.indexOf(QLatin1Char('y'));
    if (y >= 0 && (d < 0 || y < d) && (m < 0 || y < m))
        return Order::YMD;
    if (m >= 0 && d >= 0 && m < d)
        return Order::MDY;
    return Order::DMY;
}

// Accepts ASCII digits alone and refuses empty text, which keeps signs, blanks and empty parts,
// such as the middle of "12//2024", away from toInt().
bool allDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Two-digit years fall in the hundred years that start fifty years before today.
int expandYear(int year, qsizetype digits)
{
    if (digits > 2)
        return year;
    // With 2024 as the current year the base is 1974, so 74 becomes 1974, while 73 becomes first
    // 1973 and then 2073.
    const int base = QDate::currentDate().year() - 50;
    int full = base - base % 100 + year;
    if (full < base)
        full += 100;
    return full;
}

QDate parseNumericDate(const QString& text, const QString& format, QChar sep)
{
    const QStringList parts = text.split(sep);
    if (parts.size() < 2 || parts.size() > 3)
        return {};
    for (const QString& p : parts)
        if (!allDigits(p))
            return {};
    const Order order = orderOf(format);
    // Positions of day, month and year among the parts; with two parts the year is this one.
    int di = 0, mi = 1, yi = 2;
    if (order == Order::MDY) {
        mi = 0;
        di = 1;
    } else if (order == Order::YMD) {
        // With two parts the year-first order loses its year, so "05-12" under "yyyy-mm-dd" is 12
        // May.
        if (parts.size() == 3) {
            yi = 0;
            mi = 1;
            di = 2;
        } else {
            mi = 0;
            di = 1;
        }
    }
    if (parts[di].size() > 2 || parts[mi].size() > 2)
        return {};
    int year = QDate::currentDate().year();
    if (parts.size() == 3) {
        const QString& y = parts[yi];
        if (y.size() == 3 || y.size() > 4)
            return {};
        year = expandYear(y.toInt(), y.size());
    }
    const QDate date(year, parts[mi].toInt(), parts[di].toInt());
    return date.isValid() ? date : QDate();
}

// A run of three or more "m" or "d" can print a name in place of a number, which the digit-only
// parser cannot read, so parseDate() sends such formats to Qt.
bool formatHasNames(const QString& format)
{
    const QString l = format.toLower();
    return l.contains(QStringLiteral("mmm")) || l.contains(QStringLiteral("ddd"));
}

QTime parseTime(const QString& text)
{
    QString t = text.trimmed().toLower();
    int addHours = 0;
    bool twelve = false;
    for (const auto& [suffix, add] :
         {std::pair{QStringLiteral("a.m."), 0}, std::pair{QStringLiteral("p.m."), 12},
          std::pair{QStringLiteral("am"), 0}, std::pair{QStringLiteral("pm"), 12}}) {
        if (t.endsWith(suffix)) {
            t = t.left(t.size() - suffix.size()).trimmed();
            addHours = add;
            twelve = true;
            break;
        }
    }
    const QStringList parts = t.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return {};
    int ms = 0;
    QString secText = parts.size() == 3 ? parts[2] : QStringLiteral("0");
    const qsizetype dot = secText.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString frac = secText.mid(dot + 1);
        if (!allDigits(frac) || frac.size() > 3)
            return {};
        // Pads the fraction on the right to milliseconds: "5" becomes "500" and "05" becomes
        // "050", that is 50 ms.
        ms = QString(frac + QStringLiteral("00")).left(3).toInt();
        secText = secText.left(dot);
    }
    if (!allDigits(parts[0]) || !allDigits(parts[1]) || !allDigits(secText) ||
        parts[0].size() > 2 || parts[1].size() > 2 || secText.size() > 2)
        return {};
    int h = parts[0].toInt();
    if (twelve) {
        if (h < 1 || h > 12)
            return {};
        // 12 wraps to 0 before the offset is added: 12:05 am is 00:05, 12:05 pm is 12:05 and 2:30
        // pm is 14:30.
        h = h % 12 + addHours;
    }
    const QTime time(h, parts[1].toInt(), secText.toInt(), ms);
    return time.isValid() ? time : QTime();
}

} // namespace

QString shortDateFormat()
{
    Settings& s = settings();
    QReadLocker lock(&s.lock);
    return s.shortDate;
}

void setShortDateFormat(const QString& format)
{
    Settings& s = settings();
    QWriteLocker lock(&s.lock);
    s.shortDate = format;
}

QString longTimeFormat()
{
    Settings& s = settings();
    QReadLocker lock(&s.lock);
    return s.longTime;
}

void setLongTimeFormat(const QString& format)
{
    Settings& s = settings();
    QWriteLocker lock(&s.lock);
    s.longTime = format;
}

QChar dateSeparator()
{
    return separatorOf(shortDateFormat());
}

QChar decimalSeparator()
{
    Settings& s = settings();
    QReadLocker lock(&s.lock);
    return s.decimal;
}

void setDecimalSeparator(QChar c)
{
    Settings& s = settings();
    QWriteLocker lock(&s.lock);
    s.decimal = c;
}

QString toQtFormat(const QString& systemFormat)
{
    // The separator comes from the same copy that is expanded, so both agree even if another
    // thread changes the format in between.
    const QString shortDate = shortDateFormat();
    return convert(systemFormat, shortDate, longTimeFormat(), separatorOf(shortDate), 0);
}

QString formatDate(const QDate& date)
{
    if (!date.isValid())
        return {};
    return spanish().toString(date, toQtFormat(shortDateFormat()));
}

QString formatDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return {};
    const QString date = formatDate(dateTime.date());
    const QTime time = dateTime.time();
    if (time == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + spanish().toString(time, toQtFormat(longTimeFormat()));
}

QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QString format = shortDateFormat();
    if (formatHasNames(format))
        return spanish().toDate(t, toQtFormat(format));
    return parseNumericDate(t, format, separatorOf(format));
}

QDateTime parseDateTime(const QString& text)
{
    const QString t = text.trimmed();
    // Only the first blank divides date from time, so "12/05/2024 2:30 pm" keeps "2:30 pm" whole
    // for parseTime().
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        const QDate date = parseDate(t);
        // Midnight here matches formatDateTime(), which leaves that time out.
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    }
    const QDate date = parseDate(t.left(blank));
    const QTime time = parseTime(t.mid(blank + 1));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

} // namespace orv::platform
