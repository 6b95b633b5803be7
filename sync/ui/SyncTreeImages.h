#pragma once

#include <QRect>

class QPainter;

// The comparison tree's pictures, drawn at run time: the state images (22, 16 x 16, the last
// a vector picture drawn at any size) and the small node images of the data types.
namespace synchronisation {

// The number of state images; indexes outside 0 .. count - 1 draw nothing.
constexpr int TreeStateImageCount = 22;

// State images used by the cells: 8 warning triangle (conflicts below), 17 waste bin (marked
// for deletion), 18 funnel (ignored rows below), 19 tick (selected), 20 tick with waste bin
// (deletion marks below), 21 speech bubble with a question mark (more information). 0 is the
// loading hourglass, 12 a failed row, 13 failed rows below; 1 is empty.
void DrawTreeStateImage(QPainter &Painter, const QRect &Target, int Index);
// A node image by its index (a data type's icon); negative draws nothing.
void DrawTreeNodeImage(QPainter &Painter, const QRect &Target, int Index);

} // namespace synchronisation
