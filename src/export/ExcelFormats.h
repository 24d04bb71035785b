#pragma once

#include "data/Field.h"
#include "platform/Exceptions.h"

#include <QString>

namespace orv::exporting {

/// The column count of the workbook format was passed (message "El número máximo de columnas
/// (N) ha sido alcanzado.").
ORV_DECLARE_EXCEPTION(EMaxColumnsReached, Exception)

/// The limits of a spreadsheet file format, by the version of the program that wrote it.
struct ExcelRestrictions
{
    int MaxNumRows = 1048576;
    int MaxNumCols = 16384;
    int MaxStringLength = 99999;
};
/// Versions up to 11 have the old format's 65 536 rows and 256 columns; later versions (and
/// 99, the current file format) 1 048 576 rows and 16 384 columns.
ExcelRestrictions restrictionsForVersion(int version);

/// The letters of column `n` (1-based): 1 -> "A", 26 -> "Z", 27 -> "AA", 53 -> "BA". A column
/// above `maxColumns` raises EMaxColumnsReached.
QString columnLetters(int n, int maxColumns);

/// A text as it goes into a cell so that a reader gets it back unchanged. The file format
/// stores a character it cannot hold in XML (a control character) as "_xHHHH_" with the
/// character's code in hexadecimal, and readers turn every such sequence back into its
/// character; a value that holds one literally ("_x0001_" typed by a user) therefore gets its
/// underscore written as "_x005F_" (the code of "_"), which reads back as the text typed.
/// The writer itself escapes the control characters.
QString escapeCellText(const QString& text);

/// The session's number and date settings that the workbook formats are built from.
struct ExportFormatSettings
{
    QString shortDateFormat; // "dd/mm/yyyy" (the system's notation)
    QString shortTimeFormat; // "hh:nn"
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
    QString currencyString = QStringLiteral("$");
    int currencyDecimals = 2;
    /// The process's current settings.
    static ExportFormatSettings current();
};

/// The workbook's codes for the parts of a date and time pattern.
struct WorkbookDateCodes
{
    QString hour = QStringLiteral("h"), minute = QStringLiteral("m"), second = QStringLiteral("s");
    QString year = QStringLiteral("y"), month = QStringLiteral("m"), day = QStringLiteral("d");
    QString dateSeparator = QStringLiteral("/"), timeSeparator = QStringLiteral(":");
};

/// A date or time pattern of the system ("dd/mm/yyyy hh:nn AMPM") in the workbook's codes
/// ("dd/mm/yyyy hh:mm AM/PM"): upper-cased, the AM/PM marker cut and put back at the end, the
/// hour, minute ("n") and second letters, the user's separators, then the year, month and day
/// letters replaced by the workbook's codes.
QString translateDateTimePattern(const QString& pattern, const ExportFormatSettings& settings,
                                 const WorkbookDateCodes& codes = {});

/// Whether a floating-point column keeps plain digits ("0"): the code fields COD_EMPL,
/// COD_RESP and COD_FREP, and any field whose label speaks of identification.
bool isCodeLikeField(const data::Field& field);

/// What a column of a field looks like in the workbook.
struct ColumnFormat
{
    enum class Kind
    {
        None,     // no format (booleans, blobs, ...)
        Text,     // "@"
        Number,   // numeric code
        DateTime, // a date and time code
    };
    Kind kind = Kind::None;
    QString code; // the workbook's format code
};

/// The number format of a field's column. `currentHasTime` says whether the record current at
/// the start of the export has a time part (date-time fields without a display format show
/// the time only then). Codes are in the workbook's own notation: "." decimal point and ","
/// thousands separator, which the spreadsheet program shows with the user's separators.
ColumnFormat columnFormat(const data::Field& field, bool currentHasTime,
                          const ExportFormatSettings& settings);

/// The code of a currency column: the currency symbol, quoted so that a symbol such as "Bs."
/// stays text, then " #,##0." and the currency decimals' zeros ("\"$\" #,##0.00").
QString currencyCode(const ExportFormatSettings& settings);

} // namespace orv::exporting
