#pragma once

#include "reports/engine/PreparedReport.h"

class QPainter;

namespace orv::reports::engine {

/// Draws a prepared page on any painter: screen image, printer or PDF. The painter's
/// coordinates are taken as device pixels at `dotsPerInch`; the page's top-left corner goes to
/// the painter's origin.
void paintPage(QPainter& painter, const PreparedPage& page, double dotsPerInch);

/// The page as an image at `dotsPerInch` on white paper (the preview and tests use it).
QImage pageImage(const PreparedPage& page, double dotsPerInch);

/// Where `needle` occurs on a page (case-insensitive): the boxes of the text lines holding it.
QList<QRectF> findOnPage(const PreparedPage& page, const QString& needle);

} // namespace orv::reports::engine
