/*
 * Connects one control to one field through m_link and calls the control's show callback when the
 * link reports a change or the binding itself is altered. Calls that may fail on user input run
 * inside the application's guard, so an error becomes a return value or a fresh display instead of
 * an exception in the control's event code.
 */
#include "controls/FieldBinding.h"

#include "platform/Application.h"

#include <QKeyEvent>

namespace orv::controls {

FieldBinding::FieldBinding(std::function<void()> show) : m_show(std::move(show))
{
    m_link.setOnDataChange([this] { m_show(); });
    m_link.setOnActiveChange([this] { m_show(); });
}

void FieldBinding::setDataSource(data::DataSource* source)
{
    m_link.setDataSource(source);
    m_show();
}

void FieldBinding::setFieldName(const QString& name)
{
    m_link.setFieldName(name);
    m_show();
}

bool FieldBinding::edit()
{
    if (!field())
        return false;
    // Stays false if edit() throws, because guard then ends before the assignment.
    bool ok = false;
    platform::Application::instance().guard([&] { ok = m_link.edit(); });
    return ok;
}

bool FieldBinding::editForKey(QKeyEvent& event)
{
    if (!edit()) {
        event.accept();
        return false;
    }
    // Marking the control modified is what lets updateRecord write later; without it that method
    // returns early.
    m_link.modified();
    return true;
}

void FieldBinding::write(const std::function<void(data::Field&)>& assign)
{
    data::Field* f = field();
    if (!f)
        return;
    platform::Application::instance().guard([&] {
        if (m_link.canModify() && m_link.edit())
            assign(*f);
    });
    // Runs after a refused or failed assignment too, so the control shows what the field really
    // holds.
    m_show();
}

bool FieldBinding::updateRecord()
{
    // Without a change the link writes nothing, so there is nothing that could fail either.
    if (!field() || !m_link.editing() || !m_link.isModified())
        return true;
    return platform::Application::instance().guard([&] { m_link.updateRecord(); });
}

bool isPrintableKey(const QKeyEvent& event)
{
    const QString t = event.text();
    return !t.isEmpty() && t.at(0).isPrint() &&
           !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool isTextEditKey(const QKeyEvent& event)
{
    return isPrintableKey(event) || event.key() == Qt::Key_Backspace ||
           event.key() == Qt::Key_Delete || event.matches(QKeySequence::Paste) ||
           event.matches(QKeySequence::Cut);
}

} // namespace orv::controls
