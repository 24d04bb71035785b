/*
 * Turns stored colour values into QColor and back, and picks text colours that stay legible. The
 * high byte decides how fromTColor() reads a value: a system colour is resolved by its index at
 * the time of the call, so a later palette change needs a new conversion, while a plain one is
 * unpacked byte by byte. readableOn() works apart from that on QColor values, using the two
 * helpers in the unnamed namespace.
 */
#include "controls/Colors.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPalette>

namespace orv::controls {

bool isSystemColor(TColor color)
{
    return (quint32(color) & 0xFF000000u) == 0xFF000000u;
}

QColor fromTColor(TColor color)
{
    if (!isSystemColor(color)) {
        // Red is the low byte: 0x800000 gives red 0, green 0, blue 128, which is navy.
        const quint32 v = quint32(color) & 0xFFFFFFu;
        return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
    }
    const QPalette pal = QGuiApplication::palette();
    switch (quint32(color) & 0xFFu) {
    case 0x00:
        return QColor(0xC8, 0xC8, 0xC8); // scroll bar: no palette role
    case 0x02:
        return QColor(0x99, 0xB4, 0xD1); // active caption
    case 0x03:
        return QColor(0xBF, 0xCD, 0xDB); // inactive caption
    case 0x05:
        return pal.color(QPalette::Active, QPalette::Base);
    case 0x08:
        return pal.color(QPalette::Active, QPalette::Text);
    case 0x0D:
        return pal.color(QPalette::Active, QPalette::Highlight);
    case 0x0E:
        return pal.color(QPalette::Active, QPalette::HighlightedText);
    case 0x0F:
        return pal.color(QPalette::Active, QPalette::Button);
    case 0x17:
        return pal.color(QPalette::Active, QPalette::ToolTipText);
    case 0x18:
        return pal.color(QPalette::Active, QPalette::ToolTipBase);
    // An index not listed above gets the window background, so the result is a valid colour.
    default:
        return pal.color(QPalette::Active, QPalette::Window);
    }
}

TColor toTColor(const QColor& color)
{
    // The alpha channel has no place in the result and is dropped.
    const QColor c = color.toRgb();
    return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}

bool isFixedColumnColor(TColor color)
{
    // Compares the stored values, so a plain colour that merely looks like the inactive caption
    // does not count.
    return color == colors::LightGray || color == colors::Gray ||
           color == colors::InactiveCaption || color == colors::ScrollBar;
}

namespace {

double luminance(const QColor& c)
{
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so argument order does not matter; the ratio runs from 1
    // (equal) to 21 (black on white).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

QColor readableOn(const QColor& background, const QColor& text)
{
    if (contrast(background, text) >= 3.0)
        return text;
    const QColor hsl = text.toHsl();
    // Navy has lightness 64 and becomes 191, a light blue. A mid-tone hardly moves, hence the
    // second check.
    QColor turned = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), 255 - hsl.lightness());
    if (contrast(background, turned) >= 3.0)
        return turned;
    // Near luminance 0.18 black and white contrast equally with the background; above it black
    // wins, below it white.
    return luminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace orv::controls
