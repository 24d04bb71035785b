/*
 * Writes the chosen fields of a dataset to an .xlsx workbook through libxlsxwriter.
 * ExportDataSet() rejects what cannot be exported, settles the sheet limits and the file name, has
 * writeWorkbook() fill a temporary file, and then reports or opens the result as its flags ask.
 * writeWorkbook() works out each column's format, writes the titles, then moves the rows in small
 * blocks: cellOf() turns values into plain Cell records and a second pass writes them. The library
 * runs in its constant-memory mode, so rows have to be written from top to bottom.
 */
#include "export/TvxExcelExport.h"

#include "data/Dataset.h"
#include "export/ExportFiles.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <xlsxwriter.h>

#include <cmath>
#include <malloc.h>
#include <vector>

namespace orv::exporting {

using transport::FieldType;

namespace {

constexpr int kBlockRows = 20;       // rows collected before they go to the sheet
constexpr int kTrimRows = 40000;     // rows between two returns of freed memory to the system
constexpr int kMemoChars = 30000;    // a memo is cut to this before trimming
constexpr int kCellMaxChars = 32767; // what a cell of the file format can hold
constexpr double kMaxColumnWidth = 255;

const QDate kSerialOrigin(1899, 12, 30);

void check(lxw_error err)
{
    if (err != LXW_NO_ERROR)
        throw EInOutError(QString::fromUtf8(lxw_strerror(err)));
}

/// The workbook's serial number of a date and time (days since 1899-12-30, time as fraction).
double serial(const QDate& date, const QTime& time)
{
    // 2024-01-01 at 18:00 gives 45292 + 0.75. A missing date counts as day 0, which lets a time
    // alone become a pure fraction, 06:00 being 0.25.
    double v = date.isValid() ? double(kSerialOrigin.daysTo(date)) : 0.0;
    if (time.isValid())
        v += time.msecsSinceStartOfDay() / 86400000.0;
    return v;
}

bool isBlobClass(const data::Field& f)
{
    return f.dataType() == FieldType::Blob;
}

bool hasTimePart(const QVariant& v)
{
    // Midnight counts as no time, since a value that holds only a date reads as 00:00.
    if (v.isNull() || !v.canConvert<QDateTime>())
        return false;
    const QDateTime dt = v.toDateTime();
    return dt.isValid() && dt.time().isValid() && dt.time() != QTime(0, 0);
}

/// One column of the sheet: its field and its cell format.
struct Column
{
    const data::Field* field = nullptr;
    lxw_format* format = nullptr;
};

/// A value as it goes into the cell buffer.
struct Cell
{
    enum class Kind : quint8
    {
        Blank,
        Number,
        Text,
        Boolean
    };
    Kind kind = Kind::Blank;
    double number = 0;
    QByteArray text;
};

// Converts one value without touching the sheet. Blank stands for null, for empty text and for
// values that do not convert to a valid date, time or number. The Date and DateTime cases leave
// the switch with break so that the check after it sees them; the others return at once, because a
// time of day or a plain number below 1 is a legitimate value.
Cell cellOf(const Column& col, const QVariant& v)
{
    Cell c;
    if (v.isNull() || !v.isValid())
        return c;
    switch (col.field->dataType()) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::WideMemo: {
        QString s = v.toString();
        if (col.field->dataType() == FieldType::Memo ||
            col.field->dataType() == FieldType::WideMemo)
            s.truncate(kMemoChars);
        s = s.trimmed();
        // The library refuses longer strings, and check() would then end the whole export.
        if (s.size() > kCellMaxChars)
            s.truncate(kCellMaxChars);
        if (s.isEmpty())
            return c;
        c.kind = Cell::Kind::Text;
        c.text = escapeCellText(s).toUtf8();
        return c;
    }
    case FieldType::Date: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return c;
        c.kind = Cell::Kind::Number;
        c.number = serial(d, {});
        break;
    }
    case FieldType::Time: {
        const QTime t = v.toTime();
        if (!t.isValid())
            return c;
        c.kind = Cell::Kind::Number;
        c.number = serial({}, t);
        return c;
    }
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return c;
        c.kind = Cell::Kind::Number;
        c.number = serial(dt.date(), dt.time());
        break;
    }
    case FieldType::Boolean:
        c.kind = Cell::Kind::Boolean;
        c.number = v.toBool() ? 1 : 0;
        return c;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Infinity and NaN have no numeric form in the file, so they leave the cell blank.
        if (!ok || !std::isfinite(d))
            return c;
        c.kind = Cell::Kind::Number;
        c.number = d;
        return c;
    }
    default: {
        const QString s = v.toString().left(kCellMaxChars);
        if (s.isEmpty())
            return c;
        c.kind = Cell::Kind::Text;
        c.text = escapeCellText(s).toUtf8();
        return c;
    }
    }
    // A date before the workbook's first day has no serial number: it goes as its text.
    if (c.number < 1) {
        // 1899-12-30 at 08:00 is 0.33 and takes this path, while 1899-12-31 is 1 and stays a
        // number.
        c.kind = Cell::Kind::Text;
        c.text = escapeCellText(col.field->formatDisplay(v)).toUtf8();
    }
    return c;
}

} // namespace

QString binaryFieldsMessage()
{
    return QStringLiteral("La consulta tiene campos Binarios los cuales no pueden ser exportados "
                          "a MS Excel.\nValide por favor.");
}

TvxExcelExport::TvxExcelExport(QObject* owner) : QObject(owner) {}

TvxExcelExport::~TvxExcelExport() = default;

QString TvxExcelExport::sheetName() const
{
    QString name = WorkSheetTitle.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Orvane - ") + (Dataset ? Dataset->objectName() : QString());
    // Excel rejects these characters in sheet names: Ventas 05/2024 becomes Ventas 05_2024.
    for (QChar& c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = u'_';
    if (name.startsWith(u'\''))
        name[0] = u'_';
    // Sheet names end at 31 characters. The closing apostrophe is tested after the cut, because
    // the cut can expose one that stood in the middle.
    name.truncate(31);
    if (name.endsWith(u'\''))
        name[name.size() - 1] = u'_';
    return name.isEmpty() ? QStringLiteral("Orvane") : name;
}

void TvxExcelExport::ExportDataSet()
{
    if (!Dataset)
        throw Exception(QStringLiteral("Propiedad Dataset no ha sido asignada."));
    if (Campos.isEmpty())
        throw Exception(QStringLiteral("Los campos a Exportar no han sido asignados."));
    if (!Dataset->active() || Dataset->isEmpty())
        throw Exception(QStringLiteral("La consulta no contiene registros para exportar."));
    for (const QString& name : Campos) {
        const data::Field* f = Dataset->findField(name);
        if (f && isBlobClass(*f))
            throw Exception(binaryFieldsMessage());
    }
    // Set before writeWorkbook(), which takes its row and column limits from here.
    FRecExcelRestrictions = restrictionsForVersion(FIntExcelVersion);

    if (FileName.trimmed().isEmpty()) {
        const QString chosen =
            askSaveFileName(platform::Application::instance().dialogParent(),
                            {QStringLiteral("Libro de Excel (*.xlsx)|*.xlsx"),
                             QStringLiteral("xlsx"), QStringLiteral("Guardar Como")});
        if (chosen.isEmpty())
            return;
        // Kept in the property, so a second call on the same object writes to this file again
        // without asking.
        FileName = chosen;
    }

    try {
        TargetFile target(FileName);
        writeWorkbook(target.tempPath());
        target.commit();
    } catch (const EAbort&) {
        // An abort passes through unchanged; the handler below would wrap it in an error message.
        throw;
    } catch (const std::exception& e) {
        const auto* ex = dynamic_cast<const Exception*>(&e);
        throw Exception(QStringLiteral("Se produjo un error durante la exportación: ") +
                        (ex ? ex->message() : QString::fromLocal8Bit(e.what())));
    }

    if (ShowSuccessMessage)
        platform::MessageService::messageBox(
            QStringLiteral("Se ha generado el archivo Excel correctamente.\nValide por favor."),
            platform::Application::instance().title(),
            platform::MB_OK | platform::MB_ICONINFORMATION);
    if (ShowExcelAfterExport) {
        // A desktop without a spreadsheet program leaves the file where it is, unopened: the
        // user hears why and where it is.
        QString error;
        if (!platform::openDocument(FileName, &error))
            platform::MessageService::messageBox(error, platform::Application::instance().title(),
                                                 platform::MB_OK | platform::MB_ICONINFORMATION);
    }
}

void TvxExcelExport::writeWorkbook(const QString& path)
{
    data::Dataset& ds = *Dataset;
    const int rows = ds.recordCount();
    // The title takes one row, so a limit of 65536 rows admits 65535 records. The sum is done in
    // 64 bits to avoid overflow.
    if (qint64(rows) + 1 > FRecExcelRestrictions.MaxNumRows)
        throw Exception(QStringLiteral(
            "Se ha sobrepasado la cantidad de registros permitidos para la versión de Excel."));

    ExportProgress progress(platform::Application::instance().dialogParent(),
                            QStringLiteral("Exportando a Excel, espere por favor."), rows);
    progress.setOnProgress(m_onProgress);
    DatasetFreeze freeze(ds, false);

    const QByteArray file = QFile::encodeName(path);
    QByteArray tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options{};
    // Each finished row is flushed to a temporary file instead of staying in memory; in return, a
    // row cannot be revisited once a later one has begun.
    options.constant_memory = LXW_TRUE;
    // The library's working files go beside the target rather than into the system's temporary
    // directory.
    options.tmpdir = tmpdir.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
    if (!wb)
        throw EInOutError(QStringLiteral("No se puede crear el libro %1").arg(path));
    // The workbook is closed on every path: closing writes it, and frees it in any case.
    struct Closer
    {
        lxw_workbook* wb;
        bool closed = false;
        // Does its work when an exception leaves the function. The result of closing is ignored,
        // as throwing during unwinding would end the program.
        ~Closer()
        {
            if (!closed)
                workbook_close(wb);
        }
    } closer{wb};

    const QByteArray sheet = sheetName().toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.constData());
    if (!ws)
        throw EInOutError(QStringLiteral("Nombre de hoja no válido: %1").arg(sheetName()));

    // Columns: a field each, in the order of Campos; its title in row 1.
    std::vector<Column> columns;
    QHash<QString, lxw_format*> formats;
    const int curRow = ds.currentRow();
    int c = 0;
    for (const QString& name : Campos) {
        const data::Field* f = ds.fieldByName(name);
        columnLetters(c + 1, FRecExcelRestrictions.MaxNumCols);
        // Only the current record is looked at for a time of day; with no current record the
        // answer is no.
        const bool currentHasTime = curRow >= 0 && hasTimePart(ds.valueAt(curRow, f));
        const ColumnFormat cf = columnFormat(*f, currentHasTime, Formatos);
        Column col;
        col.field = f;
        if (!cf.code.isEmpty()) {
            // Columns with the same format code share one workbook format. operator[] adds a null
            // entry for a new code, and the reference lets the new format be stored in it.
            lxw_format*& fmt = formats[cf.code];
            if (!fmt) {
                fmt = workbook_add_format(wb);
                const QByteArray code = cf.code.toUtf8();
                format_set_num_format(fmt, code.constData());
            }
            col.format = fmt;
        }
        check(worksheet_write_string(
            ws, 0, lxw_col_t(c), escapeCellText(f->displayLabel()).toUtf8().constData(), nullptr));
        // Sizes up to 30 keep the default width, 31 to 255 become the width itself, and larger
        // ones get 30: 60 gives 60, 400 gives 30.
        if (f->size() > 30)
            check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c),
                                       f->size() <= kMaxColumnWidth ? f->size() : 30, nullptr));
        columns.push_back(col);
        ++c;
    }

    // Rows, a block at a time: read the block's values, then write its cells.
    const int ncol = int(columns.size());
    // One buffer serves all blocks. 45 rows are taken as 20, 20 and 5, and n keeps the last pass
    // away from cells left over from the block before.
    std::vector<Cell> block(size_t(kBlockRows) * size_t(ncol));
    for (int first = 0; first < rows; first += kBlockRows) {
        const int n = std::min(kBlockRows, rows - first);
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < ncol; ++k)
                block[size_t(r) * ncol + k] =
                    cellOf(columns[size_t(k)], ds.valueAt(first + r, columns[size_t(k)].field));
        for (int r = 0; r < n; ++r) {
            const lxw_row_t row = lxw_row_t(first + r + 1);
            for (int k = 0; k < ncol; ++k) {
                const Cell& cell = block[size_t(r) * ncol + k];
                const Column& col = columns[size_t(k)];
                switch (cell.kind) {
                case Cell::Kind::Blank:
                    // A blank is written only to carry a format; the library ignores one without.
                    if (col.format)
                        check(worksheet_write_blank(ws, row, lxw_col_t(k), col.format));
                    break;
                case Cell::Kind::Number:
                    check(worksheet_write_number(ws, row, lxw_col_t(k), cell.number, col.format));
                    break;
                case Cell::Kind::Text:
                    check(worksheet_write_string(ws, row, lxw_col_t(k), cell.text.constData(),
                                                 col.format));
                    break;
                case Cell::Kind::Boolean:
                    check(worksheet_write_boolean(ws, row, lxw_col_t(k), int(cell.number),
                                                  col.format));
                    break;
                }
            }
        }
        // Hand the memory of the finished blocks back to the system now and then, so that a
        // long export does not keep the peak it reached.
        if ((first + n) % kTrimRows == 0)
            ::malloc_trim(0);
        progress.step(first + n);
    }

    // Set before the call because workbook_close() frees the workbook even when it fails: if
    // check() throws, the Closer must not close it again.
    closer.closed = true;
    check(workbook_close(wb));
    ::malloc_trim(0);
}

} // namespace orv::exporting
