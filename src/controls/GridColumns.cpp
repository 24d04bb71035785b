/*
 * Holds the column definitions of a grid and reports each effective change through one callback on
 * the collection. A column's setters pass through its owner pointer, and the flag they send
 * separates layout changes, which alter which fields are shown, from changes of appearance.
 */
#include "controls/GridColumns.h"

namespace orv::controls {

GridColumn::GridColumn(GridColumns* owner, QString fieldName)
    : m_owner(owner), m_fieldName(std::move(fieldName))
{}

void GridColumn::changed(bool layout)
{
    // Null once the column has been taken out of its collection; setters then change the column
    // and notify nobody.
    if (m_owner)
        m_owner->changed(layout);
}

GridColumn& GridColumn::setFieldName(const QString& name)
{
    m_fieldName = name;
    // Counts as layout because the field behind the column has to be looked up again.
    changed(true);
    return *this;
}

GridColumn& GridColumn::setTitle(const QString& title)
{
    m_title = title;
    changed(false);
    return *this;
}

GridColumn& GridColumn::setWidth(int width)
{
    m_width = width;
    changed(false);
    return *this;
}

GridColumn& GridColumn::setColor(TColor color)
{
    m_color = color;
    changed(false);
    return *this;
}

GridColumn& GridColumn::setFontColor(TColor color)
{
    m_fontColor = color;
    changed(false);
    return *this;
}

GridColumn& GridColumn::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    changed(false);
    return *this;
}

GridColumn& GridColumn::setVisible(bool visible)
{
    if (m_visible == visible)
        return *this;
    m_visible = visible;
    changed(true);
    return *this;
}

GridColumn& GridColumn::setFont(const QFont& font)
{
    m_font = font;
    changed(false);
    return *this;
}

GridColumn& GridColumn::setTitleFont(const QFont& font)
{
    m_titleFont = font;
    changed(false);
    return *this;
}

GridColumn& GridColumn::setTitleColor(TColor color)
{
    m_titleColor = color;
    changed(false);
    return *this;
}

GridColumn& GridColumns::add(const QString& fieldName)
{
    // Uses new because GridColumn's constructor is private, which std::make_shared could not
    // reach.
    m_items.append(std::shared_ptr<GridColumn>(new GridColumn(this, fieldName)));
    // The callback runs before chained setters: add("A").setTitle("T") reports a layout change
    // first, then a repaint.
    changed(true);
    return *m_items.last();
}

GridColumn* GridColumns::byFieldName(const QString& fieldName)
{
    for (auto& c : m_items)
        if (c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

// The index must lie between 0 and count() - 1.
void GridColumns::removeAt(int index)
{
    m_items[index]->m_owner = nullptr;
    m_items.removeAt(index);
    changed(true);
}

void GridColumns::clear()
{
    if (m_items.isEmpty())
        return;
    for (auto& c : m_items)
        c->m_owner = nullptr;
    m_items.clear();
    changed(true);
}

} // namespace orv::controls
