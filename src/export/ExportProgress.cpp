#include "export/ExportProgress.h"

#include "dialogs/TFrmEspera.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

namespace orv::exporting {

namespace {
// Events run at most this often during an export: often enough for the clock and the stop
// button, rarely enough that a large export spends its time writing.
constexpr int kYieldMs = 40;
} // namespace

ExportProgress::ExportProgress(QWidget* parent, const QString& mensaje, qint64 total, int delayMs)
    : m_form(std::make_unique<dialogs::TFrmEspera>(parent)), m_total(total), m_delayMs(delayMs)
{
    m_form->setMensaje(mensaje);
    m_form->setDetenible(true);
    m_sinceStart.start();
    m_sinceYield.start();
    if (delayMs <= 0) {
        m_form->mostrar();
        m_shown = true;
    }
}

ExportProgress::~ExportProgress() = default;

void ExportProgress::step(qint64 rowsDone)
{
    if (m_onProgress)
        m_onProgress(rowsDone);
    if (!m_shown && m_sinceStart.elapsed() >= m_delayMs) {
        m_form->mostrar();
        m_shown = true;
    }
    if (m_shown && (m_sinceYield.elapsed() >= kYieldMs || m_onProgress)) {
        m_form->setAvance(rowsDone, m_total);
        m_sinceYield.restart();
    }
    if (m_form->stopRequested())
        Abort();
}

DatasetFreeze::DatasetFreeze(data::Dataset& dataset, bool calcFieldsToo, bool firstAtEnd)
    : m_ds(dataset), m_beforeScroll(dataset.beforeScroll()), m_afterScroll(dataset.afterScroll()),
      m_calc(calcFieldsToo), m_firstAtEnd(firstAtEnd)
{
    m_ds.disableControls();
    m_ds.setBeforeScroll({});
    m_ds.setAfterScroll({});
    if (m_calc) {
        m_calcFields = m_ds.onCalcFields();
        m_ds.setOnCalcFields({});
    }
}

DatasetFreeze::~DatasetFreeze()
{
    if (m_beforeScroll)
        m_ds.setBeforeScroll(m_beforeScroll);
    if (m_afterScroll)
        m_ds.setAfterScroll(m_afterScroll);
    if (m_calc && m_calcFields)
        m_ds.setOnCalcFields(m_calcFields);
    if (m_firstAtEnd && m_ds.active()) {
        try {
            m_ds.first();
        } catch (...) {
            // A screen's scroll handler that refuses the move leaves the record where it is.
        }
    }
    m_ds.enableControls();
}

} // namespace orv::exporting
