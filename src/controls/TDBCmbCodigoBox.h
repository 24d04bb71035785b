#pragma once

#include "controls/BoundWidget.h"

#include <QComboBox>
#include <QStringList>
#include <QStyle>

#include <functional>

class QLineEdit;
class QPainter;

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
    /// The code of the current item; empty when none. An item without a code raises
    /// EListError.
    QString currentCodigo() const;

    /// Sorted: the items are kept in alphabetical order (Codigos is not reordered).
    bool sorted() const { return m_sorted; }
    void setSorted(bool sorted);

    /// Owner-drawn items: when set, the list's items are painted (and measured) by these.
    using DrawItemEvent =
        std::function<void(TDBCmbCodigoBox&, int index, QPainter&, const QRect&, QStyle::State)>;
    using MeasureItemEvent = std::function<void(TDBCmbCodigoBox&, int index, int& height)>;
    DrawItemEvent onDrawItem() const { return m_onDrawItem; }
    void setOnDrawItem(DrawItemEvent e) { m_onDrawItem = std::move(e); }
    MeasureItemEvent onMeasureItem() const { return m_onMeasureItem; }
    void setOnMeasureItem(MeasureItemEvent e) { m_onMeasureItem = std::move(e); }

    /// A widget holding replicated copies of data-aware controls sets this property to true;
    /// the simple style is refused inside it ("Valor no asignado").
    static constexpr const char* kReplicatedGridProperty = "orvReplicatedControlsGrid";

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void showField() override;
    void editingChange();
    void userChose(int index);
    void userTyped();
    bool handleKey(QKeyEvent* event);
    void showValue(const QString& code);
    int shownIndex() const;
    void itemsChanged();
    void sortItems();
    bool inReplicatedGrid() const;
    QStringList m_codigos;
    bool m_sorted = false;
    bool m_itemsChanging = false;
    DrawItemEvent m_onDrawItem;
    MeasureItemEvent m_onMeasureItem;
    Style m_style = Style::DropDown;
    bool m_showing = false;
    QLineEdit* m_watchedEdit = nullptr;
};

} // namespace orv::controls
