#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace orv::platform {

/// The process-wide format settings of the application, the toolkit's ShortDateFormat and
/// friends. Formats are kept in the system's own notation ("dd/mm/yyyy", "hh:nn:ss"), which the
/// login sends and the stored queries use; toQtFormat() turns one into Qt's notation.
/// The login changes the short date format for the whole process; so does the date picker when
/// it finds it blank. Thread-safe.
QString shortDateFormat();
void setShortDateFormat(const QString& format);
QString longTimeFormat(); // "hh:nn:ss" by default
void setLongTimeFormat(const QString& format);
QChar dateSeparator();    // the first non-letter of the short date format, "/" by default
QChar decimalSeparator(); // "." by default
void setDecimalSeparator(QChar c);

/// "dd/mm/yyyy" -> "dd/MM/yyyy"; "hh:nn:ss" -> "HH:mm:ss"; "d/m/yy" -> "d/M/yy".
QString toQtFormat(const QString& systemFormat);

/// Date and date-time text in the current settings, and parsing of such text (strict: an
/// invalid text gives an invalid value).
QString formatDate(const QDate& date);
QString formatDateTime(
    const QDateTime& dateTime); // short date, a blank, long time; time omitted at midnight
QDate parseDate(const QString& text);
QDateTime parseDateTime(const QString& text); // accepts a date alone (midnight)

} // namespace orv::platform
