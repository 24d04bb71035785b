#pragma once

#include "controls/BoundWidget.h"

#include <QComboBox>
#include <QStringList>

class QLineEdit;

namespace orv::controls {

/// A data-aware combo box whose field stores the code of the chosen item: items show
/// descriptions, Codigos holds the code of each (item i has code Codigos[i]).
///
/// The box shows the item whose code equals the field's text (none when the text is empty or
/// not among the codes); posting the record stores the current item's code (empty when none).
/// Choosing or typing starts editing the record (automatic edit); Escape restores the field's
/// value; a character the field does not accept is refused with a beep; leaving the box writes
/// the value to the record, and when that fails the box keeps the focus and shows the error.
///
///     TDBCmbCodigoBox box;
///     box.addItems({"Alta", "Media", "Baja"});
///     box.setCodigos({"0", "1", "2"});
///     box.setDataSource(&dts);
///     box.setDataField("PRI_NOTA");
class TDBCmbCodigoBox : public BoundWidget<QComboBox>
{
    Q_OBJECT
public:
    /// Simple and DropDown have an editable text part; DropDownList only chooses from the list.
    enum class Style
    {
        Simple,
        DropDown,
        DropDownList
    };

    explicit TDBCmbCodigoBox(QWidget* parent = nullptr);

    bool readOnly() const { return m_binding.link().readOnly(); }
    void setReadOnly(bool v);

    Style style() const { return m_style; }
    void setStyle(Style style);

    const QStringList& Codigos() const { return m_codigos; }
    /// Copies the list and shows the field's value again.
    void setCodigos(const QStringList& codigos);
    /// Replaces the items and shows the field's value again.
    void setItems(const QStringList& items);
    /// The code of the current item; empty when none.
    QString currentCodigo() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showPopup() override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void showField() override;
    void editingChange();
    void userChose(int index);
    void userTyped();
    bool handleKey(QKeyEvent* event);
    void showValue(const QString& code);
    QStringList m_codigos;
    Style m_style = Style::DropDown;
    bool m_showing = false;
    QLineEdit* m_watchedEdit = nullptr;
};

} // namespace orv::controls
