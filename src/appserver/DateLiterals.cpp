#include "appserver/DateLiterals.h"

#include <QDate>
#include <QRegularExpression>

namespace orv::appserver {

namespace {

enum class Part
{
    Day,
    Month,
    Year2,
    Year4
};

struct DatePattern
{
    QRegularExpression regex;
    QList<Part> order;
    bool valid = false;
};

DatePattern compile(const QString& format)
{
    DatePattern p;
    QString rx = QStringLiteral("^");
    bool day = false, month = false, year = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run].toLower() == c)
            ++run;
        if (c == u'd' && run <= 2) {
            rx += run == 2 ? QStringLiteral("(\\d{2})") : QStringLiteral("(\\d{1,2})");
            p.order << Part::Day;
            day = true;
        } else if (c == u'm' && run <= 2) {
            rx += run == 2 ? QStringLiteral("(\\d{2})") : QStringLiteral("(\\d{1,2})");
            p.order << Part::Month;
            month = true;
        } else if (c == u'y' && (run == 2 || run == 4)) {
            rx += run == 4 ? QStringLiteral("(\\d{4})") : QStringLiteral("(\\d{2})");
            p.order << (run == 4 ? Part::Year4 : Part::Year2);
            year = true;
        } else if (c == u'd' || c == u'm' || c == u'y') {
            return {}; // day or month names, odd year lengths: not a numeric date format
        } else {
            rx += QRegularExpression::escape(format.mid(i, run));
        }
        i += run;
    }
    rx += QStringLiteral("(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$");
    p.valid = day && month && year;
    p.regex = QRegularExpression(rx);
    return p;
}

// The ISO text of a literal that is a date of the pattern, or a null string.
QString isoOf(const DatePattern& p, const QString& literal)
{
    const QRegularExpressionMatch m = p.regex.match(literal);
    if (!m.hasMatch())
        return {};
    int d = 0, mo = 0, y = 0;
    for (int i = 0; i < p.order.size(); ++i) {
        const int v = m.captured(i + 1).toInt();
        switch (p.order[i]) {
        case Part::Day:
            d = v;
            break;
        case Part::Month:
            mo = v;
            break;
        case Part::Year4:
            y = v;
            break;
        case Part::Year2:
            y = v < 50 ? 2000 + v : 1900 + v;
            break;
        }
    }
    const QDate date(y, mo, d);
    if (!date.isValid())
        return {};
    QString iso = date.toString(QStringLiteral("yyyy-MM-dd"));
    const int timeGroup = int(p.order.size()) + 1;
    if (m.capturedLength(timeGroup) > 0) {
        const int h = m.captured(timeGroup).toInt();
        const int mi = m.captured(timeGroup + 1).toInt();
        const int s = m.capturedLength(timeGroup + 2) > 0 ? m.captured(timeGroup + 2).toInt() : 0;
        const QTime t(h, mi, s);
        if (!t.isValid())
            return {};
        iso += QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
    }
    return iso;
}

} // namespace

QString normalizeDateLiterals(const QString& sql, const QString& dateFormat)
{
    const DatePattern pattern = compile(dateFormat.trimmed());
    if (!pattern.valid || !sql.contains(QLatin1Char('\'')))
        return sql;
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'') {
            // A string literal; '' inside it is one quote.
            qsizetype j = i + 1;
            QString value;
            bool closed = false;
            while (j < n) {
                if (sql[j] == u'\'') {
                    if (j + 1 < n && sql[j + 1] == u'\'') {
                        value += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                value += sql[j++];
            }
            if (!closed) {
                out += QStringView(sql).mid(i);
                break;
            }
            const QString iso = isoOf(pattern, value);
            if (iso.isEmpty())
                out += QStringView(sql).mid(i, j - i + 1);
            else
                out += QLatin1Char('\'') + iso + QLatin1Char('\'');
            i = j + 1;
        } else if (c == u'"') {
            const qsizetype j = sql.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = j < 0 ? n : j + 1;
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype end = j < 0 ? n : j + 1;
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype end = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace orv::appserver
