#pragma once

#include "data/Field.h"
#include "export/ExportFiles.h"
#include "export/ExportProgress.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace orv::data {
class Dataset;
}

namespace orv::exporting {

/// Copies the rows of a dataset into a new desktop database file: one table named after the
/// dataset, one typed column per chosen data field. The file is a SQLite database, which any
/// desktop database tool opens; the table is created with the column types below and the
/// values keep their types (numbers as numbers, dates as "yyyy-MM-dd HH:mm:ss" text).
///
///     TQAccessExport mdb;
///     mdb.Dataset = form.mainDataset();
///     mdb.Campos = {"COD_NIVE", "NOM_GRAE"};
///     mdb.ExportarDataSet(); // asks for the file; raises the database's own message on failure
///
/// Fields of other types (booleans, currency, ...) and calculated or lookup fields get no
/// column. The database is built under a temporary name and renamed at the end.
class TQAccessExport final : public QObject
{
    Q_OBJECT
public:
    explicit TQAccessExport(QObject* owner = nullptr);
    ~TQAccessExport() override;

    QStringList Campos;
    QPointer<data::Dataset> Dataset;
    SaveDialogOptions FSaveDialog;

    void ExportarDataSet();
    void setOnProgress(ExportProgress::ProgressEvent e) { m_onProgress = std::move(e); }

    /// The column definition of a field ("COD_NIVE" INTEGER), empty when its type gets none.
    static QString columnDefinition(const data::Field& field);
    /// "CREATE TABLE <name> (<definitions>)" for the data fields of `campos`.
    static QString createTableStatement(const data::Dataset& dataset, const QStringList& campos);

private:
    void writeDatabase(const QString& path);

    ExportProgress::ProgressEvent m_onProgress;
};

} // namespace orv::exporting
