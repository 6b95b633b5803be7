#pragma once

#include "plan/core/MyPoint.h"

#include <cstdint>

namespace plan {

// Where the reference line of CalcOffsetOutline lies: in the middle of the band, on the edge
// of side A (upper) or on the edge of side B (lower).
enum class TMakeParLinesInputMode : std::uint8_t { imCenterLine, imUpperLine, imLowerLine };

// Outlines of a band drawn along a polyline with one width per point (the distance from the
// reference line to one outline; the width of point i belongs to the segment ending there).
// Side A (the left outline) is the left of the direction of travel on the screen, side B the
// right.

// Two points on the segment's offset line, reaching beyond the segment; input for line
// intersections only.
void ExtendedOffsetLine(double x1, double y1, double x2, double y2, double distance, int side,
    double &ex1, double &ey1, double &ex2, double &ey2);

// Joins the offset lines of neighbouring segments at their crossings. An open polyline gives
// n points per outline; a closed one (first point equal to the last) gives n - 1 with
// closeOutline, else n. Only X and Y of the output points are set.
void CalcParallelOutline(const TArrMyPoint &points, const TArrDouble &widths,
    TArrMyPoint &leftOutline, TArrMyPoint &rightOutline, bool closeOutline);
void CalcParallelOutlineS(const TArrMySPoint &points, const TArrDouble &widths,
    TArrMySPoint &leftOutline, TArrMySPoint &rightOutline, bool closeOutline);

// Both sides of every segment as a start and an end point, trimmed against the neighbours
// (and across the closing vertex when the ends lie closer than half the first width). An
// empty point list leaves both outputs as they are.
void CalcOffsetOutline(const TArrMySPoint &points, const TArrDouble &widths,
    TMakeParLinesInputMode mode, TArrMySPoint &sideA, TArrMySPoint &sideB);

} // namespace plan
