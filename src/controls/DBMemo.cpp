/*
 * Binds a multi-line edit to a field's text. Keys that change the text must first get the record
 * into editing through the binding; the text goes back to the field when the binding asks for it,
 * and leaving the memo triggers that.
 */
#include "controls/DBMemo.h"

#include "data/Field.h"

#include <QKeyEvent>

namespace orv::controls {

DBMemo::DBMemo(QWidget* parent) : BoundWidget(parent)
{
    m_binding.setOnEditingChange([this] { updateReadOnly(); });
    m_binding.setOnUpdateData([this] {
        if (data::Field* f = field())
            f->setText(toPlainText());
    });
    showField();
}

void DBMemo::updateReadOnly()
{
    setReadOnly(!field() || !m_binding.link().canModify());
}

void DBMemo::showField()
{
    const QString text = field() ? field()->text() : QString();
    // Setting the same text again would reset the cursor and the undo history.
    if (toPlainText() != text)
        setPlainText(text);
    updateReadOnly();
}

void DBMemo::keyPressEvent(QKeyEvent* event)
{
    if (!field()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_binding.reset();
        event->accept();
        return;
    }
    // Unlike a line edit, Return types a line break into the text.
    const bool newLine = event->text().startsWith(QLatin1Char('\r')) &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // If editing cannot start, the key is dropped and the text stays unchanged.
    if ((isTextEditKey(*event) || newLine) && !m_binding.editForKey(*event))
        return;
    QPlainTextEdit::keyPressEvent(event);
}

void DBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The text was not accepted, so the focus returns for the user to correct it.
    if (!m_binding.updateRecord())
        setFocus();
}

} // namespace orv::controls
