#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;
class QTextFormat;

namespace platform::richtext {

// Draws one border line of a BorderType kind from `from` to `to` (a horizontal or a
// vertical line), `width` in device units: double lines as two lines of a third of the
// width a third apart, dotted and dashed with the pen's pattern. Nothing for width <= 0.
// The print layout, the editor and the borders dialog draw with it, so all three agree.
void drawBorderLine(
    QPainter *painter, QPointF from, QPointF to, qreal width, int type, const QColor &color);

// Draws the borders a paragraph's block format switches on, centred on the edges of rect;
// widths are scaled by pixelsPerTwip.
void drawParagraphBorders(
    QPainter *painter, const QRectF &rect, const QTextFormat &format, qreal pixelsPerTwip);

} // namespace platform::richtext
