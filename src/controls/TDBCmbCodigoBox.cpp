#include "controls/TDBCmbCodigoBox.h"

#include "data/DataSource.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "platform/Application.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace orv::controls {

TDBCmbCodigoBox::TDBCmbCodigoBox(QWidget* parent)
    : QComboBox(parent), m_link(std::make_unique<data::FieldDataLink>())
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_link->setOnDataChange([this] { dataChange(); });
    m_link->setOnEditingChange([this] { editingChange(); });
    m_link->setOnUpdateData([this] { updateData(); });
    m_link->setOnActiveChange([this] { dataChange(); });
    connect(this, &QComboBox::activated, this, [this](int index) { userChose(index); });
    setStyle(Style::DropDown);
    dataChange();
}

TDBCmbCodigoBox::~TDBCmbCodigoBox()
{
    m_link->setDataSource(nullptr);
}

data::DataSource* TDBCmbCodigoBox::dataSource() const
{
    return m_link->dataSource();
}

void TDBCmbCodigoBox::setDataSource(data::DataSource* source)
{
    m_link->setDataSource(source);
    dataChange();
}

QString TDBCmbCodigoBox::dataField() const
{
    return m_link->fieldName();
}

void TDBCmbCodigoBox::setDataField(const QString& name)
{
    m_link->setFieldName(name);
    dataChange();
}

data::Field* TDBCmbCodigoBox::field() const
{
    return m_link->field();
}

bool TDBCmbCodigoBox::readOnly() const
{
    return m_link->readOnly();
}

void TDBCmbCodigoBox::setReadOnly(bool v)
{
    m_link->setReadOnly(v);
    editingChange();
}

void TDBCmbCodigoBox::setStyle(Style style)
{
    m_style = style;
    setEditable(style != Style::DropDownList);
    if (QLineEdit* le = lineEdit(); le && le != m_watchedEdit) {
        m_watchedEdit = le;
        connect(le, &QLineEdit::textEdited, this, [this] { userTyped(); });
        // Typing goes to the text part, not to the box: its keys pass through handleKey too.
        le->installEventFilter(this);
    }
    editingChange();
    dataChange();
}

void TDBCmbCodigoBox::setCodigos(const QStringList& codigos)
{
    m_codigos = codigos;
    dataChange();
}

void TDBCmbCodigoBox::setItems(const QStringList& items)
{
    m_showing = true;
    clear();
    addItems(items);
    m_showing = false;
    dataChange();
}

QString TDBCmbCodigoBox::currentCodigo() const
{
    const int i = currentIndex();
    if (i < 0 || i >= m_codigos.size())
        return {};
    // With an editable text part the item counts only while its text is what the box shows.
    if (isEditable() && currentText() != itemText(i))
        return {};
    return m_codigos.at(i);
}

void TDBCmbCodigoBox::dataChange()
{
    editingChange();
    showValue(field() ? field()->text() : QString());
}

void TDBCmbCodigoBox::showValue(const QString& code)
{
    const int index = code.isEmpty() ? -1 : int(m_codigos.indexOf(code));
    if (index == currentIndex() && currentCodigo() == code &&
        (index >= 0 || currentText().isEmpty()))
        return;
    const bool suspend = m_style != Style::Simple;
    if (suspend)
        setUpdatesEnabled(false);
    m_showing = true;
    setCurrentIndex(index);
    if (index < 0 && isEditable())
        setEditText(QString());
    m_showing = false;
    if (suspend)
        setUpdatesEnabled(true);
}

void TDBCmbCodigoBox::editingChange()
{
    // The text part only takes typing while the record is being edited.
    if (QLineEdit* le = lineEdit())
        le->setReadOnly(!m_link->editing() && m_link->active() && m_link->field());
}

void TDBCmbCodigoBox::updateData()
{
    if (data::Field* f = field())
        f->setText(currentCodigo());
}

bool TDBCmbCodigoBox::beginEdit()
{
    if (!field() || m_link->readOnly())
        return false;
    bool ok = false;
    platform::Application::instance().guard([&] { ok = m_link->edit(); });
    return ok;
}

void TDBCmbCodigoBox::userChose(int index)
{
    if (m_showing || !field())
        return;
    if (!beginEdit()) {
        dataChange(); // the record cannot change: show its value again
        return;
    }
    setCurrentIndex(index);
    m_link->modified();
}

void TDBCmbCodigoBox::userTyped()
{
    if (m_showing || !field())
        return;
    const QString typed = currentText();
    if (!beginEdit()) {
        dataChange();
        return;
    }
    // The typed text selects the item of that text, when there is one.
    const int index = findText(typed, Qt::MatchFixedString);
    m_showing = true;
    if (index >= 0 && index != currentIndex())
        setCurrentIndex(index);
    if (currentText() != typed)
        setEditText(typed);
    m_showing = false;
    m_link->modified();
}

bool TDBCmbCodigoBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event));
    return QComboBox::eventFilter(watched, event);
}

bool TDBCmbCodigoBox::handleKey(QKeyEvent* event)
{
    if (!field())
        return false;
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        m_link->reset();
        dataChange();
        if (QLineEdit* le = lineEdit())
            le->selectAll();
        event->accept();
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        if (!beginEdit()) {
            event->accept(); // the record cannot be edited: the arrows do nothing
            return true;
        }
        m_link->modified();
        return false;
    }
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool editKey = printable || key == Qt::Key_Backspace ||
                         event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    if (printable && !field()->isValidChar(text.at(0))) {
        QApplication::beep();
        event->accept();
        return true;
    }
    if (editKey && !beginEdit()) {
        event->accept();
        return true;
    }
    return false;
}

void TDBCmbCodigoBox::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QComboBox::keyPressEvent(event);
}

void TDBCmbCodigoBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (!field() || !m_link->editing())
        return;
    const bool ok = platform::Application::instance().guard([&] { m_link->updateRecord(); });
    if (!ok) {
        // The value could not be written: stay here so that the user can correct it.
        setFocus();
        if (QLineEdit* le = lineEdit())
            le->selectAll();
    }
}

void TDBCmbCodigoBox::showPopup()
{
    if (field() && !m_link->editing() && !beginEdit()) {
        // Not editable: the list opens, but choosing from it changes nothing (userChose).
    }
    QComboBox::showPopup();
}

void TDBCmbCodigoBox::wheelEvent(QWheelEvent* event)
{
    if (field() && !beginEdit())
        return;
    QComboBox::wheelEvent(event);
    if (field())
        m_link->modified();
}

} // namespace orv::controls
