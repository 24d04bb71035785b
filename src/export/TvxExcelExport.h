#pragma once

#include "export/ExcelFormats.h"
#include "export/ExportProgress.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace orv::data {
class Dataset;
}

namespace orv::exporting {

/// Writes the rows of a dataset to a spreadsheet workbook (.xlsx): one worksheet named after
/// the dataset (or WorkSheetTitle), the display labels in row 1, then one row per record with
/// a number format per column and the wide columns widened. Fields are those of Campos, in
/// order. The rows are read by position, so the dataset's cursor does not move.
///
///     TvxExcelExport xls;
///     xls.Dataset = form.mainDataset();
///     xls.Campos = {"COD_NIVE", "NOM_GRAE"};
///     xls.FileName = "/home/ana/niveles.xlsx"; // empty: a save dialog asks for it
///     xls.ExportDataSet();                      // shows the wait form; raises on failure
///
/// The workbook is written under a temporary name beside FileName and renamed at the end: a
/// failure or a stop leaves any old file of that name as it was. When ShowExcelAfterExport is
/// set, the desktop's spreadsheet program opens the new file.
class TvxExcelExport final : public QObject
{
    Q_OBJECT
public:
    explicit TvxExcelExport(QObject* owner = nullptr);
    ~TvxExcelExport() override;

    QPointer<data::Dataset> Dataset;
    QStringList Campos;
    bool ExcelVisible = false; // kept for stored forms; there is no program window to show
    QString FileName;
    QString WorkSheetTitle;
    bool ShowExcelAfterExport = true;
    /// The closing "Se ha generado el archivo Excel correctamente." box (off for a workbook
    /// written as an attachment, which the user never opens here).
    bool ShowSuccessMessage = true;
    /// The file format's version (99: the current one) and its limits.
    int FIntExcelVersion = 99;
    ExcelRestrictions FRecExcelRestrictions;
    /// The number and date settings the formats are built from (the session's by default).
    ExportFormatSettings Formatos = ExportFormatSettings::current();

    /// The export. Errors: the messages of a missing dataset, no fields, no rows, binary fields
    /// (as they are), and "Se produjo un error durante la exportación: " + the cause for what
    /// fails while writing. A cancelled save dialog or a stop ends it without a file.
    void ExportDataSet();

    /// Called after each block of rows with the rows written so far.
    void setOnProgress(ExportProgress::ProgressEvent e) { m_onProgress = std::move(e); }

    /// The worksheet name: WorkSheetTitle trimmed, else "Orvane - " and the dataset's name;
    /// characters a sheet name may not hold become "_" and it is cut to 31 characters.
    QString sheetName() const;

private:
    void writeWorkbook(const QString& path);

    ExportProgress::ProgressEvent m_onProgress;
};

/// The message of a selection with binary fields, which a workbook cannot hold.
QString binaryFieldsMessage();

} // namespace orv::exporting
