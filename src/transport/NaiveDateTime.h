#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace orv::transport {

// Date-times travel and are stored as the milliseconds of their naive (wall-clock) value read
// as UTC, so that a value written in one time zone reads back with the same digits in another.

inline constexpr qint64 kUnixEpochJulianDay = 2440588;
inline constexpr qint64 kMsecsPerDay = 86400000;

inline qint64 naiveMsecs(const QDate& d, const QTime& t)
{
    return (d.toJulianDay() - kUnixEpochJulianDay) * kMsecsPerDay + t.msecsSinceStartOfDay();
}

inline qint64 naiveMsecs(const QDateTime& dt)
{
    return naiveMsecs(dt.date(), dt.time());
}

inline QDateTime fromNaiveMsecs(qint64 ms)
{
    qint64 day = ms / kMsecsPerDay;
    qint64 rest = ms % kMsecsPerDay;
    if (rest < 0) {
        rest += kMsecsPerDay;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day + kUnixEpochJulianDay),
                     QTime::fromMSecsSinceStartOfDay(int(rest)));
}

} // namespace orv::transport
