#include "controls/DBMemo.h"

#include "data/DataSource.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "platform/Application.h"

#include <QKeyEvent>

namespace orv::controls {

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent), m_link(std::make_unique<data::FieldDataLink>())
{
    m_link->setOnDataChange([this] { showField(); });
    m_link->setOnActiveChange([this] { showField(); });
    m_link->setOnEditingChange([this] { setReadOnly(!field() || !m_link->canModify()); });
    m_link->setOnUpdateData([this] {
        if (data::Field* f = field())
            f->setText(toPlainText());
    });
    showField();
}

DBMemo::~DBMemo()
{
    m_link->setDataSource(nullptr);
}

data::DataSource* DBMemo::dataSource() const
{
    return m_link->dataSource();
}

void DBMemo::setDataSource(data::DataSource* source)
{
    m_link->setDataSource(source);
    showField();
}

QString DBMemo::dataField() const
{
    return m_link->fieldName();
}

void DBMemo::setDataField(const QString& name)
{
    m_link->setFieldName(name);
    showField();
}

data::Field* DBMemo::field() const
{
    return m_link->field();
}

void DBMemo::showField()
{
    m_showing = true;
    const QString text = field() ? field()->text() : QString();
    if (toPlainText() != text)
        setPlainText(text);
    setReadOnly(!field() || !m_link->canModify());
    m_showing = false;
}

void DBMemo::keyPressEvent(QKeyEvent* event)
{
    if (!field()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_link->reset();
        showField();
        event->accept();
        return;
    }
    const QString t = event->text();
    const bool editKey = (!t.isEmpty() && (t.at(0).isPrint() || t.at(0) == QLatin1Char('\r')) &&
                          !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) ||
                         event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                         event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    if (editKey) {
        bool ok = false;
        platform::Application::instance().guard([&] { ok = m_link->edit(); });
        if (!ok) {
            event->accept();
            return;
        }
        m_link->modified();
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (field() && m_link->editing() && m_link->isModified()) {
        if (!platform::Application::instance().guard([&] { m_link->updateRecord(); }))
            setFocus();
    }
}

} // namespace orv::controls
