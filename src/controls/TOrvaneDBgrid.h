#pragma once

#include "controls/Colors.h"
#include "controls/GridColumns.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTableView>
#include <QVariant>

#include <functional>
#include <memory>

class QKeyEvent;
class QMouseEvent;

namespace orv::data {
class DataSource;
class Field;
} // namespace orv::data

namespace orv::controls {

class DataSetTableModel;
class OrvaneGridDelegate;

/// The data grid of every maintenance screen: a table over a data source whose rows are painted
/// in two alternating colours by record number (ColorFilaA for odd, ColorFilaB for even), the
/// current row in ColorFoco with the highlight text, and columns coloured $E9E9E9, $808080,
/// inactive-caption or scroll-bar kept in their colour in every row. Rows are read lazily from
/// the dataset (only the rows on screen), so large datasets scroll smoothly; the current row
/// follows the dataset's cursor and the other way round. The current cell of a grid on screen
/// always shows its editor; typing starts editing the record when the data source allows it.
/// A grid that is not on screen has no editor and takes no keys: hiding it drops its editor
/// without writing what was typed. A new record starts in its first editable column. While the
/// grid has the focus its current cell is framed.
///
/// Column titles can be made links (CrearVinculos): hovering shows them blue and underlined, a
/// right-click on one opens its target (a program or a web address) filtered by the current
/// record's value.
///
///     TOrvaneDBgrid grid;
///     grid.setObjectName("DBGFrm");
///     grid.setDataSource(&dtsFrm);
///     grid.columns().add("DtfNmbNive").setWidth(350);
///     grid.EstablecerColores(false, 'F', QVariant(0xFF8000));
class TOrvaneDBgrid : public QTableView
{
    Q_OBJECT
public:
    explicit TOrvaneDBgrid(QWidget* parent = nullptr);
    ~TOrvaneDBgrid() override;

    data::DataSource* dataSource() const;
    void setDataSource(data::DataSource* source);

    /// The defined columns; empty means one default column per visible field.
    GridColumns& columns();
    /// Number of columns on screen and the column shown at a position (defined or default).
    int visibleColumnCount() const;
    GridColumn* visibleColumn(int viewColumn) const;
    /// The field of a column on screen; null when the dataset has no such field.
    data::Field* columnField(int viewColumn) const;
    /// The field of the current column.
    data::Field* selectedField() const;

    TColor ColorFilaA() const { return m_colorFilaA; }
    void setColorFilaA(TColor c);
    TColor ColorFilaB() const { return m_colorFilaB; }
    void setColorFilaB(TColor c);
    TColor ColorFoco() const { return m_colorFoco; }
    void setColorFoco(TColor c);

    /// "A", "B", "F" set the odd-row, even-row and focus colour to pColor; "G" resets them
    /// (pBoDefault: both rows info background; otherwise white, info background, highlight).
    /// Any other letter changes nothing. The grid is repainted.
    void EstablecerColores(bool pBoDefault, QChar pChItem, const QVariant& pColor);

    /// Makes the titles of the given fields links to the matching targets (command lines or web
    /// addresses). Nothing happens unless both lists have the same length.
    void CrearVinculos(const QStringList& campos, const QVariantList& paths);
    bool linksActive() const { return m_vincular; }
    const QStringList& linkFields() const { return m_campos; }
    const QStringList& linkTargets() const { return m_paths; }
    /// Opens the link of a column on screen, as a right-click on its title does.
    void openLink(int viewColumn);

    /// The application-wide company number, used for web links when the dataset has no
    /// COD_EMPR field. The session installs it; 0 until then.
    static void setCompanyNumberSource(std::function<int()> source);

    // Events. A key handler returns true when it consumed the key (the grid then does nothing
    // more with it); key events typed into the cell editor reach the same handlers.
    using KeyHandler = std::function<bool(TOrvaneDBgrid&, QKeyEvent&)>;
    using MouseHandler = std::function<void(TOrvaneDBgrid&, QMouseEvent&)>;
    KeyHandler onKeyDown() const { return m_onKeyDown; }
    void setOnKeyDown(KeyHandler h) { m_onKeyDown = std::move(h); }
    KeyHandler onKeyPress() const { return m_onKeyPress; }
    void setOnKeyPress(KeyHandler h) { m_onKeyPress = std::move(h); }
    /// Fired after the grid's own title handling, over the cells and the titles alike.
    MouseHandler onMouseMove() const { return m_onMouseMove; }
    void setOnMouseMove(MouseHandler h) { m_onMouseMove = std::move(h); }
    /// The column-cell drawing event: runs for every data cell before the grid paints it, with
    /// the text colour and font the cell would get (the column's). The grid then paints the
    /// background by its own rules (row alternation, current row, fixed column colours) and,
    /// except on the current row (highlight text), the text in the colour and font the handler
    /// left: that is how a screen colours its own cells.
    struct CellStyle
    {
        QColor text;
        QFont font;
        bool current = false; // the dataset's current row
    };
    using DrawColumnCellHandler = std::function<void(TOrvaneDBgrid&, const QRect& rect, int row,
                                                     GridColumn& column, CellStyle& style)>;
    DrawColumnCellHandler onDrawColumnCell() const { return m_onDrawColumnCell; }
    void setOnDrawColumnCell(DrawColumnCellHandler h)
    {
        m_onDrawColumnCell = std::move(h);
        refreshPaint();
    }
    /// Double click on a cell.
    using Handler = std::function<void(TOrvaneDBgrid&)>;
    Handler onDblClick() const { return m_onDblClick; }
    void setOnDblClick(Handler h) { m_onDblClick = std::move(h); }

    /// The model and the cell delegate behind the view (for other views and tests).
    DataSetTableModel* dataModel() const { return m_model; }
    OrvaneGridDelegate* cellDelegate() const { return m_delegate; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class OrvaneGridDelegate;
    friend class DataSetTableModel;
    bool dispatchKey(QKeyEvent& event);
    void baseKeyPress(QKeyEvent* event) { QTableView::keyPressEvent(event); }
    bool headerEvent(QEvent* event);
    void titleHover();
    void applyColumnWidths();
    void followDataset();
    void openEditorOnCurrent(bool byTheUser = false);
    void refreshEditor();
    void dropEditor();
    void startAtFirstEditableColumn();
    void refreshPaint();

    GridColumns m_columns;
    DataSetTableModel* m_model;
    OrvaneGridDelegate* m_delegate;
    TColor m_colorFilaA;
    TColor m_colorFilaB;
    TColor m_colorFoco;
    bool m_vincular = false;
    QStringList m_campos;
    QStringList m_paths;
    bool m_syncing = false;
    bool m_resetting = false; // the model is rebuilding its rows
    int m_column = 0;         // the column of the last current cell, kept when the rows are rebuilt
    bool m_destroying = false;
    bool m_inserting = false; // the dataset was inserting at the last state change
    KeyHandler m_onKeyDown;
    KeyHandler m_onKeyPress;
    MouseHandler m_onMouseMove;
    Handler m_onDblClick;
    DrawColumnCellHandler m_onDrawColumnCell;
};

} // namespace orv::controls
