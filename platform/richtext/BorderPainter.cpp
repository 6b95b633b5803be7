/*
 * Paints border lines with a QPainter: one routine strokes a single line according to its type,
 * the other calls it for each edge a format has switched on. The painter's pen is left changed
 * after a line is drawn.
 */
#include "platform/richtext/BorderPainter.h"

#include "platform/richtext/RichFormats.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace platform::richtext {

void drawBorderLine(
    QPainter *painter, QPointF from, QPointF to, qreal width, int type, const QColor &color)
{
    if (width <= 0 || type == btNone || type < 0)
        return;
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap);
    if (type == btDotted)
        pen.setStyle(Qt::DotLine);
    else if (type == btDashed)
        pen.setStyle(Qt::DashLine);
    // Both double types look the same. At width 6 the pen is 2 wide and shifted by 2 to either
    // side, covering -3 to -1 and 1 to 3, so the pair fills exactly the full width.
    if (type == btDouble || type == btDoubleWide) {
        pen.setWidthF(width / 3);
        painter->setPen(pen);
        const bool horizontal = std::abs(from.y() - to.y()) < 0.01;
        const QPointF shift = horizontal ? QPointF(0, width / 3) : QPointF(width / 3, 0);
        painter->drawLine(QLineF(from - shift, to - shift));
        painter->drawLine(QLineF(from + shift, to + shift));
        return;
    }
    painter->setPen(pen);
    painter->drawLine(QLineF(from, to));
}

void drawParagraphBorders(
    QPainter *painter, const QRectF &rect, const QTextFormat &format, qreal pixelsPerTwip)
{
    // Indexed by Side value: left, top, right, bottom.
    const QPointF corners[4][2] = {
        { rect.topLeft(), rect.bottomLeft() },
        { rect.topLeft(), rect.topRight() },
        { rect.topRight(), rect.bottomRight() },
        { rect.bottomLeft(), rect.bottomRight() },
    };
    for (int side = 0; side < 4; ++side) {
        if (const std::optional<BorderLine> line = border(format, Side(side))) {
            drawBorderLine(painter, corners[side][0], corners[side][1], line->Width * pixelsPerTwip,
                line->Type, line->Color);
        }
    }
}

} // namespace platform::richtext
