#pragma once

#include "controls/Colors.h"

#include <QPointer>
#include <QStyledItemDelegate>

#include <optional>

namespace orv::controls {

class TOrvaneDBgrid;

/// Paints and edits the cells of a TOrvaneDBgrid. The background of a cell is ColorFoco on the
/// dataset's current row (text in the highlight-text colour), otherwise ColorFilaA on odd and
/// ColorFilaB on even record numbers (text in the column's font colour); a column coloured with
/// one of the fixed column colours keeps its colour in every row, the current one with the
/// window-text colour. The editor is a line edit (a drop-down of the lookup values for a lookup
/// column) whose typing starts editing the record.
class OrvaneGridDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit OrvaneGridDelegate(TOrvaneDBgrid* grid);

    /// Background and text colour of a cell, by the rules above.
    struct CellColors
    {
        QColor background;
        QColor text;
    };
    CellColors cellColors(int row, int column) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    /// The open editor, if any.
    QWidget* currentEditor() const { return m_editor; }
    /// Makes the open editor read-only unless the record is being edited or may start editing.
    void updateEditorState() const;
    /// Writes the open editor's text into the record (before a post).
    void commitCurrent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// What the editor held when the user's typing started the record's edit.
    struct TypedInput
    {
        int row = -1;
        int column = -1;
        QString text;
        int cursor = 0;
    };
    void editorTyped() const;
    void restoreTyped(QWidget* editor) const;
    TOrvaneDBgrid* m_grid;
    mutable QPointer<QWidget> m_editor;
    mutable bool m_loading = false;
    mutable std::optional<TypedInput> m_typed; // while the typing starts the edit
};

} // namespace orv::controls
