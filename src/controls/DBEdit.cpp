#include "controls/DBEdit.h"

#include "data/Field.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace orv::controls {

DBEdit::DBEdit(QWidget* parent) : BoundWidget(parent)
{
    m_binding.setOnEditingChange([this] {
        updateReadOnly();
        showField();
    });
    m_binding.setOnUpdateData([this] {
        if (data::Field* f = field())
            f->setText(text());
    });
    connect(this, &QLineEdit::textEdited, this, &DBEdit::textEditedByUser);
    showField();
}

void DBEdit::textEditedByUser()
{
    if (m_showing || !field())
        return;
    // Text that reached the edit another way (a paste from the menu) starts editing too.
    const QString typed = text();
    if (!m_binding.edit()) {
        showField();
        return;
    }
    if (text() != typed)
        setText(typed);
    m_binding.link().modified();
}

void DBEdit::setReadOnlyBinding(bool v)
{
    m_binding.link().setReadOnly(v);
    updateReadOnly();
}

void DBEdit::updateReadOnly()
{
    setReadOnly(!field() || !m_binding.link().canModify());
}

void DBEdit::showField()
{
    m_showing = true;
    data::Field* f = field();
    if (!m_binding.link().isModified())
        m_refused = QString();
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
        const QString shown =
            m_focused || m_binding.link().editing() ? f->text() : f->displayText();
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
        m_binding.reset();
        selectAll();
        event->accept();
        return;
    }
    if (isPrintableKey(*event) && !f->isValidChar(event->text().at(0))) {
        QApplication::beep();
        event->accept();
        return;
    }
    if (isTextEditKey(*event) && !m_binding.editForKey(*event))
        return;
    QLineEdit::keyPressEvent(event);
}

void DBEdit::focusInEvent(QFocusEvent* event)
{
    m_focused = true;
    if (field() && !m_binding.link().isModified())
        showField(); // the edit text (not the display text) while the edit has the focus
    QLineEdit::focusInEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    m_focused = false;
    if (!field())
        return;
    // Another window taking the focus (the error box itself, a menu) is no leaving of the
    // edit: writing then would show the refusal again from inside its own box.
    if (m_writing || event->reason() == Qt::ActiveWindowFocusReason ||
        event->reason() == Qt::PopupFocusReason)
        return;
    // A text already refused waits, as typed, for its correction; the post refuses it again.
    if (!m_refused.isNull() && text() == m_refused && m_binding.link().isModified())
        return;
    m_writing = true;
    const bool written = m_binding.updateRecord();
    m_writing = false;
    if (!written) {
        // The text does not fit the field: the user corrects it here.
        m_refused = text();
        m_focused = true;
        setFocus();
        selectAll();
        return;
    }
    m_refused = QString();
    if (!m_binding.link().isModified())
        showField();
}

} // namespace orv::controls
