#pragma once

#include <QColor>

namespace orv::controls {

/// A colour as the system stores it: $BBGGRR in the low 24 bits (so 0xFF0000 is blue), or one of
/// the system colours below (high byte 0xFF, low byte the system colour index). Settings files
/// and screens keep colours in this form; fromTColor() turns one into a QColor for painting.
using TColor = qint32;

namespace colors {
inline constexpr TColor Black = 0x000000;
inline constexpr TColor White = 0xFFFFFF;
inline constexpr TColor Gray = 0x808080;
inline constexpr TColor Silver = 0xC0C0C0;
inline constexpr TColor LightGray = 0xE9E9E9; // 15329769: read-only columns of the screens
inline constexpr TColor Navy = 0x800000;
inline constexpr TColor Blue = 0xFF0000;
inline constexpr TColor Red = 0x0000FF;
inline constexpr TColor Green = 0x008000;
inline constexpr TColor Yellow = 0x00FFFF;

// System colours: resolved against the application palette (or the classic desktop values
// where Qt has no matching palette role).
inline constexpr TColor ScrollBar = TColor(0xFF000000);
inline constexpr TColor ActiveCaption = TColor(0xFF000002);
inline constexpr TColor InactiveCaption = TColor(0xFF000003);
inline constexpr TColor Window = TColor(0xFF000005);
inline constexpr TColor WindowText = TColor(0xFF000008);
inline constexpr TColor Highlight = TColor(0xFF00000D);
inline constexpr TColor HighlightText = TColor(0xFF00000E);
inline constexpr TColor BtnFace = TColor(0xFF00000F);
inline constexpr TColor InfoText = TColor(0xFF000017);
inline constexpr TColor InfoBk = TColor(0xFF000018);
} // namespace colors

/// The QColor of a system colour value ($BBGGRR or a system colour).
QColor fromTColor(TColor color);
/// The $BBGGRR value of a QColor (always a plain colour, never a system colour).
TColor toTColor(const QColor& color);
/// Whether the value names a system colour rather than a plain $BBGGRR one.
bool isSystemColor(TColor color);

/// The four column colours the grid keeps in every row, the current one included: $E9E9E9,
/// $808080, the inactive-caption colour and the scroll-bar colour.
bool isFixedColumnColor(TColor color);

/// `text` when it reads on `background` (a contrast of at least 3:1), else the same hue with its
/// lightness turned over, so that a fixed colour meant for a light desktop palette (navy on the
/// info colour, the palette's text on a white row) stays readable on a dark one and the other
/// way round.
QColor readableOn(const QColor& background, const QColor& text);

} // namespace orv::controls
