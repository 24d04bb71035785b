#pragma once

#include "data/Dataset.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace orv::dialogs {
class TFrmEspera;
}

namespace orv::exporting {

/// The wait form of one export and its progress: the message, the clock, the rows done and
/// the stop button. step() is called after each block of rows; it lets events run now and
/// then (so that the form and the screen stay alive without slowing the export down) and
/// raises EAbort once the user pressed "&Detener". The form goes with the object.
class ExportProgress final
{
public:
    using ProgressEvent = std::function<void(qint64 rowsDone)>;

    /// `delayMs` 0 shows the form at once; otherwise it shows at the first step after that
    /// time, so that a quick export never flashes it.
    ExportProgress(QWidget* parent, const QString& mensaje, qint64 total, int delayMs = 0);
    ~ExportProgress();
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    /// Reports the rows done; calls the progress event; raises EAbort when the user stopped.
    void step(qint64 rowsDone);
    void setOnProgress(ProgressEvent e) { m_onProgress = std::move(e); }
    dialogs::TFrmEspera* form() const { return m_form.get(); }

private:
    std::unique_ptr<dialogs::TFrmEspera> m_form;
    ProgressEvent m_onProgress;
    QElapsedTimer m_sinceStart, m_sinceYield;
    qint64 m_total = 0;
    int m_delayMs = 0;
    bool m_shown = false;
};

/// Keeps a dataset still while an export reads it: its controls disabled and its scroll
/// handlers (and, when asked, its calculation handler) detached; everything given back when
/// the object goes, whatever path leaves the export (then, when asked, the dataset moves to
/// its first record before its controls come back).
class DatasetFreeze final
{
public:
    DatasetFreeze(data::Dataset& dataset, bool calcFieldsToo, bool firstAtEnd = false);
    ~DatasetFreeze();
    DatasetFreeze(const DatasetFreeze&) = delete;
    DatasetFreeze& operator=(const DatasetFreeze&) = delete;

private:
    data::Dataset& m_ds;
    data::Dataset::Event m_beforeScroll, m_afterScroll, m_calcFields;
    bool m_calc;
    bool m_firstAtEnd;
};

} // namespace orv::exporting
