#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orv::importing {

/// A row of a file read as a table: its number in the file (the spreadsheet's row number, or
/// the record's number in a text file, the header being 1) and its cells as texts.
struct TableRow
{
    int line = 0;
    QStringList cells;
};

/// A file read as a table: the header (the first row that is not empty) and the rows after it.
/// Rows with no text in any cell are left out.
struct TableFile
{
    QStringList header;
    QList<TableRow> rows;
    QString format; // what was read, for the user: "Libro de Excel", "Texto UTF-8 separado por ;"
};

/// What reading a file may take at most, so that a hostile file (a zip bomb, a part of a
/// million shared strings, a text of a gigabyte) is refused with a clear message instead of
/// taking the memory or the time of the workstation.
struct TableFileLimits
{
    qint64 fileBytes = 32 * 1024 * 1024; // the file itself
    // A sheet of the most rows an import takes, a few columns wide, is a few megabytes of XML.
    qint64 partBytes = 24 * 1024 * 1024;         // one part of a workbook, uncompressed
    qint64 uncompressedBytes = 48 * 1024 * 1024; // every part read, uncompressed
    int rows = 20001;                            // the header and the rows after it
    int columns = 256;
    int sharedStrings = 200000;
    int zipEntries = 10000;
};

/// Reads an .xlsx workbook (its first sheet) or a text file (comma, semicolon or tab separated,
/// in UTF-8 or Latin-1, found by its contents) as a table. The kind is told by the file's first
/// bytes, not by its name. Raises orv::EInOutError with the reason in Spanish when the file
/// cannot be read, is not one of those kinds or passes a limit; a cell with a formula is refused
/// too (its value would be whatever the program that saved it computed last).
///
///     TableFile t = readTableFile(path);
///     for (const TableRow& r : t.rows) ... r.cells.value(column) ...
TableFile readTableFile(const QString& path, const TableFileLimits& limits = {});

/// The same for each kind, on the file's bytes.
TableFile readWorkbook(const QString& path, const TableFileLimits& limits = {});
TableFile readDelimitedText(const QByteArray& bytes, const TableFileLimits& limits = {});

} // namespace orv::importing
