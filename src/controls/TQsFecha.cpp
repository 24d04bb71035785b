/*
 * Opens the calendar on click, stores the picked date in Fecha and, when bound, passes it to the
 * field. The click enters clickedByUser, which runs pick and then the click handler. The field
 * link resolves the data source and field for pick.
 */
#include "controls/TQsFecha.h"

#include "controls/TOrvaneDate.h"
#include "data/DataSource.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "platform/Application.h"
#include "platform/FormatSettings.h"

#include <QIcon>

namespace orv::controls {

using data::DataSetState;

TQsFecha::TQsFecha(QWidget* parent)
    : QToolButton(parent), m_link(std::make_unique<data::FieldDataLink>())
{
    setFixedSize(28, 28);
    setAutoRaise(true);
    setIcon(QIcon(QStringLiteral(":/controls/Fecha.png")));
    setIconSize(QSize(16, 16));
    // Connected first, so that every other clicked() receiver runs after the pick.
    connect(this, &QToolButton::clicked, this, [this] { clickedByUser(); });
}

TQsFecha::~TQsFecha()
{
    m_link->setDataSource(nullptr);
}

QString TQsFecha::datField() const
{
    return m_link->fieldName();
}

void TQsFecha::setDatField(const QString& name)
{
    m_link->setFieldName(name);
}

data::DataSource* TQsFecha::dataSource() const
{
    return m_link->dataSource();
}

void TQsFecha::setDataSource(data::DataSource* source)
{
    m_link->setDataSource(source);
}

data::Field* TQsFecha::field() const
{
    return m_link->field();
}

void TQsFecha::pick()
{
    if (platform::shortDateFormat().trimmed().isEmpty())
        platform::setShortDateFormat(QStringLiteral("dd/MM/yyyy"));

    data::DataSource* src = m_link->dataSource();
    // A bound button starts from the field's text and ignores Fecha; an unbound one starts from
    // its last Fecha. Empty text or Unknown opens the calendar on today.
    QString start = src ? (field() ? field()->displayText() : QString()) : m_fecha;
    if (start.isEmpty() || start == Unknown)
        start = platform::formatDate(QDate::currentDate());

    QString result;
    {
        TOrvaneDate calendar(parentWidget());
        result = calendar.GetDate(start);
    }
    // Stored before the checks below, so an unbound button and a closed calendar update Fecha too.
    m_fecha = result;

    if (!src || result == Unknown || !field())
        return;
    data::Dataset* ds = src->dataSet();
    if (!ds || !ds->active())
        return;
    if (src->autoEdit()) {
        if (ds->state() == DataSetState::Browse)
            ds->edit();
        field()->setText(result);
    } else if (src->state() == DataSetState::Insert) {
        field()->setText(result);
    }
}

void TQsFecha::clickedByUser()
{
    // Pick and handler share one guarded call: an exception in pick skips the handler.
    platform::Application::instance().guard([this] {
        pick();
        if (m_onClick)
            m_onClick(*this);
    });
}

} // namespace orv::controls
