#pragma once

#include "plan/core/MyPoint.h"
#include "platform/cadkit/CadColors.h"
#include "platform/canvas/Graphics.h"
#include "platform/rtl/FloatFormat.h"

namespace platform::canvas {
class TCanvas;
class TBitmap;
} // namespace platform::canvas

namespace plan {

using platform::canvas::TBrushStyle;
using platform::canvas::TColor;
using platform::canvas::TPenStyle;
using platform::canvas::TRect;
using TCanvas = platform::canvas::TCanvas;
using TBitmap = platform::canvas::TBitmap;

// Small drawing routines of the plan view on a canvas, in pixels. They keep no state and
// leave the pen, brush and font as they set them; a float coordinate is rounded (halves to
// even) where the canvas needs an integer.

// A font size that gives the same pixel height at any screen density.
int FontSizeAt96Dpi(int size);
// The colour of a CAD colour index: the CAD kit's palette, so plan and import share one table.
using platform::cadkit::AciToColor;
TColor InvertColor(TColor color);
// HLS lightness 0..1 of the colour (system colours resolved first).
double ColorLightness(TColor color);
// Red, green and blue in 0..1 to hue, lightness and saturation in 0..1.
void RgbToHls(double r, double g, double b, double &h, double &l, double &s);
void SetCanvasPen(TCanvas &canvas, TColor color, int width, TPenStyle style);
void SetCanvasBrush(TCanvas &canvas, TColor color, TBrushStyle style);

// 360 is added to a negative angle, or subtracted from one above 360, until it lies in 0..360.
int FoldAngle360(int angle);
// The text at (x, y) turned counterclockwise by angle degrees, background clear.
void TextOutRotated(TCanvas &canvas, int x, int y, const QString &text, int angle);
// The same, but turned half round about its box when it would read upside down.
void TextOutRotatedReadable(TCanvas &canvas, int x, int y, const QString &text, int angle);

void DrawLine(TCanvas &canvas, int x1, int y1, int x2, int y2);
// steps + 1 lines along the arc that starts at (x, y) and turns about (cx, cy) by sweep
// degrees, the first of zero length; nothing for fewer than one step.
void DrawArcPolyline(
    TCanvas &canvas, double x, double y, double cx, double cy, double sweep, int steps);
void DrawCross(TCanvas &canvas, const TPoint &p, int size);
void DrawRectFrame(TCanvas &canvas, const TRect &r);
void DrawRoundFrame(TCanvas &canvas, const TRect &r, int corner);
// The frame of a CAD reference that cannot be drawn, with corner brackets when it is larger
// than 50 pixels both ways.
void DrawCadPlaceholder(TCanvas &canvas, const TRect &r);
void DrawHandleBox(TCanvas &canvas, const TMyPoint &p);
void DrawSnapCircle(TCanvas &canvas, const TMyPoint &p);
void DrawSnapCirclePlus(TCanvas &canvas, const TMyPoint &p);
void DrawPerpendicularTick(TCanvas &canvas, const TMyPoint &a, const TMyPoint &b, double distance);
void DrawDiamond(TCanvas &canvas, const TMyPoint &p);
void DrawCircleAt(TCanvas &canvas, const TMyPoint &p, int radius);
void DrawCenterMark(TCanvas &canvas, const TMyPoint &p);
void DrawRotateMarkIcon(TCanvas &canvas, const TMyPoint &p);
void DrawTwoSquareMark(TCanvas &canvas, const TMyPoint &p, bool framed, bool hot);

// The point distance from p towards q, and the two wing points length from p at +-angle
// (radians) about the direction towards q; the arrow head geometry of the view and export.
TMyPoint ArrowBasePoint(const TMyPoint &p, const TMyPoint &q, double distance);
void ArrowWingPoints(const TMyPoint &p, const TMyPoint &q, float angle, double length,
    TMyPoint &wing1, TMyPoint &wing2);
// A filled arrow head with its tip offset pixels from tip towards from; halfAngle in degrees.
void DrawArrowHead(TCanvas &canvas, const TMyPoint &tip, const TMyPoint &from, double offset,
    double halfAngle, std::uint8_t length);
void DrawSideTriangle(
    TCanvas &canvas, const TPoint &p1, const TPoint &p2, int size, int quarterTurns);

void DrawFillCursor(TCanvas &canvas, const TMyPoint &p);
void DrawFillCursorColor(TCanvas &canvas, const TMyPoint &p, TColor color);
void DrawPipetteCursor(TCanvas &canvas, const TMyPoint &p, TColor color);

// The angle at b between the legs to a and c while it is being drawn: arc and label (two
// decimals in the number format fs, then " °"); nothing below 1 or above 359 degrees.
void DrawAngleInfo(TCanvas &canvas, const TMyPoint &a, const TMyPoint &b, const TMyPoint &c,
    const platform::rtl::TFormatSettings &fs = platform::rtl::TFormatSettings::German());
// A dimension of the segment a-b beside it (left, or right with otherSide) labelled with
// value in metres rounded to decimals.
void DrawLengthDimension(TCanvas &canvas, const TMyPoint &a, const TMyPoint &b, double value,
    bool otherSide, double offset, std::uint8_t decimals,
    const platform::rtl::TFormatSettings &fs = platform::rtl::TFormatSettings::German());

// Copies r of the canvas into the bitmap at (0, 0), resizing the bitmap to r's size.
void CopyCanvasToBitmap(TCanvas &canvas, const TRect &r, TBitmap &bitmap);
// Copies the bitmap from (0, 0) onto r.
void DrawBitmapToRect(TCanvas &canvas, const TRect &r, TBitmap &bitmap);
// Lines from colourFrom to colourTo across r: left to right when vertical, else top down.
void DrawGradient(TCanvas &canvas, const TRect &r, TColor colorFrom, TColor colorTo, bool vertical);

} // namespace plan
