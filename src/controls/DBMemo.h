#pragma once

#include "controls/BoundWidget.h"

#include <QPlainTextEdit>

namespace orv::controls {

/// A multi-line text edit bound to a text or memo field, with the edit rules of DBEdit
/// (automatic edit on typing, written before a post and on leaving, Escape restores).
class DBMemo : public BoundWidget<QPlainTextEdit>
{
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField() override;
    void updateReadOnly();
};

} // namespace orv::controls
