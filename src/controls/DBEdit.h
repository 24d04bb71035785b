#pragma once

#include "controls/BoundWidget.h"

#include <QLineEdit>

namespace orv::controls {

/// A line edit bound to a field: shows the field's text (its display text while the dataset is
/// not editing), starts editing the record when the user types (automatic edit), writes the
/// text into the field before a post and when the user leaves the edit, and restores the field's
/// value on Escape. The maximum length follows the field's size; the edit is read-only while
/// the field cannot be modified. A character the field does not accept is refused with a beep.
///
///     DBEdit edt;
///     edt.setObjectName("EdtNomGrae");
///     edt.setDataSource(&dts);
///     edt.setDataField("NOM_GRAE");
class DBEdit : public BoundWidget<QLineEdit>
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    /// Read-only by choice of the screen (the link never edits).
    bool isReadOnlyBinding() const { return m_binding.link().readOnly(); }
    void setReadOnlyBinding(bool v);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField() override;
    void updateReadOnly();
    void textEditedByUser();
    bool m_focused = false;
    bool m_showing = false;
    bool m_writing = false;
    // The text the field last refused: the clerk was told once and corrects it at leisure.
    QString m_refused;
};

} // namespace orv::controls
