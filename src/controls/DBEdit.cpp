#include "controls/DBEdit.h"

#include "data/DataSource.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "platform/Application.h"

#include <QApplication>
#include <QKeyEvent>

namespace orv::controls {

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent), m_link(std::make_unique<data::FieldDataLink>())
{
    m_link->setOnDataChange([this] { showField(); });
    m_link->setOnActiveChange([this] { showField(); });
    m_link->setOnEditingChange([this] {
        updateReadOnly();
        showField();
    });
    m_link->setOnUpdateData([this] {
        if (data::Field* f = field())
            f->setText(text());
    });
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (m_showing || !field())
            return;
        // Text that reached the edit another way (a paste from the menu) starts editing too.
        const QString typed = text();
        bool ok = false;
        platform::Application::instance().guard([&] { ok = m_link->edit(); });
        if (!ok) {
            showField();
            return;
        }
        if (text() != typed)
            setText(typed);
        m_link->modified();
    });
    showField();
}

DBEdit::~DBEdit()
{
    m_link->setDataSource(nullptr);
}

data::DataSource* DBEdit::dataSource() const
{
    return m_link->dataSource();
}

void DBEdit::setDataSource(data::DataSource* source)
{
    m_link->setDataSource(source);
    showField();
}

QString DBEdit::dataField() const
{
    return m_link->fieldName();
}

void DBEdit::setDataField(const QString& name)
{
    m_link->setFieldName(name);
    showField();
}

data::Field* DBEdit::field() const
{
    return m_link->field();
}

bool DBEdit::isReadOnlyBinding() const
{
    return m_link->readOnly();
}

void DBEdit::setReadOnlyBinding(bool v)
{
    m_link->setReadOnly(v);
    updateReadOnly();
}

void DBEdit::updateReadOnly()
{
    setReadOnly(!field() || !m_link->canModify());
}

void DBEdit::showField()
{
    m_showing = true;
    data::Field* f = field();
    // Assigning the maximum length rewrites the text and drops the selection: only on change.
    auto limit = [this](int n) {
        if (maxLength() != n)
            setMaxLength(n);
    };
    if (!f) {
        limit(32767);
        setText(QString());
    } else {
        const bool textType = transport::isTextType(f->dataType());
        limit(textType && f->size() > 0 ? f->size() : 32767);
        // Setting the same text again would drop the user's selection (starting an edit
        // announces the record as changed).
        const QString shown = m_focused || m_link->editing() ? f->text() : f->displayText();
        if (text() != shown)
            setText(shown);
    }
    updateReadOnly();
    m_showing = false;
}

void DBEdit::keyPressEvent(QKeyEvent* event)
{
    data::Field* f = field();
    if (!f) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_link->reset();
        showField();
        selectAll();
        event->accept();
        return;
    }
    const QString t = event->text();
    const bool printable = !t.isEmpty() && t.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool editKey = printable || event->key() == Qt::Key_Backspace ||
                         event->key() == Qt::Key_Delete || event->matches(QKeySequence::Paste) ||
                         event->matches(QKeySequence::Cut);
    if (printable && !f->isValidChar(t.at(0))) {
        QApplication::beep();
        event->accept();
        return;
    }
    if (editKey) {
        bool ok = false;
        platform::Application::instance().guard([&] { ok = m_link->edit(); });
        if (!ok) {
            event->accept();
            return;
        }
        m_link->modified();
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::focusInEvent(QFocusEvent* event)
{
    m_focused = true;
    if (field() && !m_link->isModified())
        showField(); // the edit text (not the display text) while the edit has the focus
    QLineEdit::focusInEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    m_focused = false;
    if (!field())
        return;
    if (m_link->editing() && m_link->isModified()) {
        const bool ok = platform::Application::instance().guard([&] { m_link->updateRecord(); });
        if (!ok) {
            // The text does not fit the field: the user corrects it here.
            m_focused = true;
            setFocus();
            selectAll();
            return;
        }
    }
    if (!m_link->isModified())
        showField();
}

} // namespace orv::controls
