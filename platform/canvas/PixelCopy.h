// Copies of pixel areas between two images of one 32-bit format: one rectangle, or a list
// of boxes that may overlap and repeat.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>

namespace platform::canvas {

// The rectangle (x0, y0)-(x1, y1), right and bottom exclusive, clipped to both images.
void CopyPixelRect(QImage &ATarget, const QImage &ASource, int x0, int y0, int x1, int y1);

// The source's rectangle AFrom onto the target with its top-left at ATo, the part that lies
// on both images.
void CopyPixelRect(QImage &ATarget, const QImage &ASource, const QRect &AFrom, QPoint ATo);

// Every pixel of the boxes that lies within AWithin and on both images, copied once however
// many boxes hold it (a mark restored and drawn again at the same place, the overlapping
// pieces along a line): row by row, one copy per run of the boxes' union. Narrow boxes down
// many rows (a vertical line's) go as columns of their own, so that the few pixels they
// share with other boxes are copied twice.
void CopyPixelBoxes(
    QImage &ATarget, const QImage &ASource, const QList<QRect> &ABoxes, const QRect &AWithin);

} // namespace platform::canvas
