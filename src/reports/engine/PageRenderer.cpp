/*
 * Turns the primitives of a prepared page into painter calls and searches the text among them. One
 * routine draws for whatever device the painter is on; the image version only prepares a white
 * bitmap of matching pixel size and passes its painter on. Search draws nothing, so its boxes are
 * in page units, not pixels.
 */
#include "reports/engine/PageRenderer.h"

#include <QPainter>

namespace orv::reports::engine {

void paintPage(QPainter& painter, const PreparedPage& page, double dotsPerInch)
{
    painter.save();
    const double scale = dotsPerInch / 96.0;
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Remembers the last font and ink to skip repeated state changes. The pointer refers into
    // page.items, so the items must not change while painting.
    const QFont* lastFont = nullptr;
    QColor lastInk;
    for (const PagePrimitive& p : page.items) {
        switch (p.kind) {
        case PagePrimitive::Kind::Text:
            if (!lastFont || !(*lastFont == p.font)) {
                painter.setFont(p.font);
                lastFont = &p.font;
            }
            if (p.color != lastInk || painter.pen().style() == Qt::NoPen) {
                painter.setPen(p.color);
                lastInk = p.color;
            }
            painter.drawText(p.baseline, p.text);
            break;
        case PagePrimitive::Kind::Box: {
            if (p.color.isValid())
                painter.fillRect(p.rect, p.color);
            if (p.frameSides) {
                QPen pen(p.frameColor, p.penWidth);
                // Square caps run half the pen width past each end: width 2 adds 1 unit, so two
                // framed sides meet in a filled corner.
                pen.setCapStyle(Qt::SquareCap);
                painter.setPen(pen);
                // The frame pen has replaced the text ink; without this reset, later text in the
                // remembered colour would keep the frame's pen.
                lastInk = QColor();
                const QRectF& r = p.rect;
                if (p.frameSides & 1)
                    painter.drawLine(r.topLeft(), r.bottomLeft());
                if (p.frameSides & 2)
                    painter.drawLine(r.topRight(), r.bottomRight());
                if (p.frameSides & 4)
                    painter.drawLine(r.topLeft(), r.topRight());
                if (p.frameSides & 8)
                    painter.drawLine(r.bottomLeft(), r.bottomRight());
            }
            break;
        }
        case PagePrimitive::Kind::Line: {
            QPen pen(p.color, p.penWidth);
            painter.setPen(pen);
            lastInk = QColor();
            painter.drawLine(p.line);
            break;
        }
        case PagePrimitive::Kind::Image:
            painter.drawImage(p.rect, p.image);
            break;
        }
    }
    painter.restore();
}

QImage pageImage(const PreparedPage& page, double dotsPerInch)
{
    const double scale = dotsPerInch / 96.0;
    // Adding 0.5 rounds to the nearest pixel: 793.7 units at 96 dpi give 794, not 793.
    QImage image(QSize(int(page.size.width() * scale + 0.5), int(page.size.height() * scale + 0.5)),
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(int(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(int(dotsPerInch / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page, dotsPerInch);
    return image;
}

QList<QRectF> findOnPage(const PreparedPage& page, const QString& needle)
{
    QList<QRectF> hits;
    // contains() accepts an empty needle, which would make every text a hit.
    if (needle.isEmpty())
        return hits;
    for (const PagePrimitive& p : page.items)
        if (p.kind == PagePrimitive::Kind::Text && p.text.contains(needle, Qt::CaseInsensitive))
            hits << p.rect;
    return hits;
}

} // namespace orv::reports::engine
