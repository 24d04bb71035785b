#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

namespace orv::reports::engine {

/// One positioned thing to draw on a prepared page. Coordinates are engine units (1/96 inch)
/// from the top-left corner of the paper.
struct PagePrimitive
{
    enum class Kind : quint8
    {
        Text,
        Box,
        Line,
        Image
    };
    Kind kind = Kind::Text;
    QRectF rect; // Text: the line's box; Box: the box; Image: where the picture goes
    // Text: one line, drawn from `baseline` (left end of its base line).
    QString text;
    QPointF baseline;
    QFont font;
    QColor color; // Text: ink; Box: fill (invalid: none); Line: pen
    // Box: the sides to frame (1 left, 2 right, 4 top, 8 bottom) and the frame's pen.
    int frameSides = 0;
    QColor frameColor;
    double penWidth = 1; // Box frame and Line, in engine units
    QLineF line;
    QImage image;
};

/// A page of a prepared report: its paper size and what is drawn on it, in drawing order.
struct PreparedPage
{
    QSizeF size; // engine units
    bool landscape = false;
    std::vector<PagePrimitive> items;
};

/// The result of preparing a report: the pages, ready to be shown, printed or exported, and the
/// messages about expressions or objects that could not be printed as designed.
struct PreparedReport
{
    std::vector<PreparedPage> pages;
    QStringList messages;
    bool cancelled = false; // stopped by the progress callback; the pages so far are kept
};

} // namespace orv::reports::engine
