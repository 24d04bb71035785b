#pragma once

#include "transport/DataPacket.h"

#include <QDateTime>
#include <QString>

namespace orv::appserver {

/// A field type with its size, as a declared column type describes it.
struct DeclaredType
{
    transport::FieldType type = transport::FieldType::Unknown;
    int size = 0;
};

/// Maps a declared SQL column type ("VARCHAR(16)", "SMALLINT", "TIMESTAMP", "DOUBLE
/// PRECISION", ...) to the packet's field type. Unknown declarations give FieldType::Unknown.
DeclaredType fieldTypeFromDeclared(const QString& declared);

/// Dates travel as ISO text in SQLite: "YYYY-MM-DD" for dates and "YYYY-MM-DD HH:MM:SS" (with
/// ".zzz" only when there are milliseconds) for date-times, so that text comparison orders them.
QString isoDate(const QDate& date);
QString isoDateTime(const QDateTime& dateTime);
QString isoTime(const QTime& time);

/// Parses the ISO texts above (also accepts a "T" separator and a date without time). Answers
/// an invalid value when the text is not such a date.
QDateTime parseIsoDateTime(const char* text, qsizetype length);
QDate parseIsoDate(const char* text, qsizetype length);
QTime parseIsoTime(const char* text, qsizetype length);

/// The packet's storage of an ISO date-time text: milliseconds since the epoch of the naive
/// date-time read as UTC (no time-zone work, so that reading many rows stays cheap). False when
/// the text is not such a date-time.
bool parseIsoNaiveMsecs(const char* text, qsizetype length, qint64& msecs);

} // namespace orv::appserver
