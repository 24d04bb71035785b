#pragma once

#include "controls/Colors.h"

#include <QFont>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orv::controls {

class GridColumns;

/// One column of a TOrvaneDBgrid: the field it shows and how. Setters repaint the grid.
///
///     grid.columns().add("COD_GRAE").setTitle("Código").setWidth(80);
///     grid.columns().byFieldName("DtfNmbNive")->setReadOnly(true).setColor(colors::LightGray);
class GridColumn final
{
public:
    const QString& fieldName() const { return m_fieldName; }
    GridColumn& setFieldName(const QString& name);
    /// The title text; empty means the field's display label.
    const QString& title() const { return m_title; }
    GridColumn& setTitle(const QString& title);
    /// Width in pixels; 0 means from the field's display width.
    int width() const { return m_width; }
    GridColumn& setWidth(int width);
    /// Background of the column's cells (see the grid's painting rules); Window by default.
    TColor color() const { return m_color; }
    GridColumn& setColor(TColor color);
    /// Text colour of the column's cells; WindowText by default.
    TColor fontColor() const { return m_fontColor; }
    GridColumn& setFontColor(TColor color);
    /// Font of the column's cells; the grid's font until one is set.
    bool hasFont() const { return m_font.has_value(); }
    QFont font(const QFont& gridFont) const { return m_font.value_or(gridFont); }
    GridColumn& setFont(const QFont& font);
    bool readOnly() const { return m_readOnly; }
    GridColumn& setReadOnly(bool readOnly);
    bool visible() const { return m_visible; }
    GridColumn& setVisible(bool visible);
    /// Title font and colour (the link titles change them on hover).
    QFont titleFont() const { return m_titleFont; }
    GridColumn& setTitleFont(const QFont& font);
    TColor titleColor() const { return m_titleColor; }
    GridColumn& setTitleColor(TColor color);

private:
    friend class GridColumns;
    explicit GridColumn(GridColumns* owner, QString fieldName);
    void changed(bool layout);
    GridColumns* m_owner;
    QString m_fieldName;
    QString m_title;
    int m_width = 0;
    TColor m_color = colors::Window;
    TColor m_fontColor = colors::WindowText;
    std::optional<QFont> m_font;
    bool m_readOnly = false;
    bool m_visible = true;
    QFont m_titleFont;
    TColor m_titleColor = colors::WindowText;
};

/// The column collection of a grid. While it is empty the grid shows one default column per
/// visible field of its dataset; once a column is added only the defined columns show.
class GridColumns final
{
public:
    GridColumns() = default;
    GridColumns(const GridColumns&) = delete;
    GridColumns& operator=(const GridColumns&) = delete;

    GridColumn& add(const QString& fieldName);
    int count() const { return int(m_items.size()); }
    GridColumn& at(int index) { return *m_items[index]; }
    const GridColumn& at(int index) const { return *m_items[index]; }
    GridColumn* byFieldName(const QString& fieldName); // case-insensitive; null when absent
    void removeAt(int index);
    void clear();

    /// Called after any change; `layout` tells whether columns were added, removed, shown or
    /// hidden (as opposed to a repaint-only change).
    void setOnChanged(std::function<void(bool layout)> callback)
    {
        m_onChanged = std::move(callback);
    }

private:
    friend class GridColumn;
    void changed(bool layout)
    {
        if (m_onChanged)
            m_onChanged(layout);
    }
    QList<std::shared_ptr<GridColumn>> m_items;
    std::function<void(bool)> m_onChanged;
};

} // namespace orv::controls
