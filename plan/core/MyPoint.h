#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cmath>
#include <cstdint>

namespace plan {

// Pixel points of the view.
using TPoint = QPoint;

// A point of a plan object's outline: metres (X right, Y down) and the point's marks.
// bulge 0 makes the segment to the next point straight; any other value makes it an arc
// (tangent of a quarter of the included angle, the sign choosing the side).
struct TMyPoint
{
    float X = 0;
    float Y = 0;
    bool Selected = false;
    bool Moveable = false;
    std::int32_t PTType = 0;
    std::int32_t Tag = 0;
    double bulge = 0;

    friend bool operator==(const TMyPoint &, const TMyPoint &) = default;
};

// A bare plan point (help points of shapes).
struct TMySPoint
{
    float X = 0;
    float Y = 0;

    friend bool operator==(const TMySPoint &, const TMySPoint &) = default;
};

// Dynamic arrays; elements added by growing are all zero.
using TArrMyPoint = QList<TMyPoint>;
using TArrMySPoint = QList<TMySPoint>;
using TArrDouble = QList<double>;

// A centre point and two offsets kept by undo steps.
struct TScaleInfoEntry
{
    double CenterX = 0;
    double CenterY = 0;
    double XDiff = 0;
    double YDiff = 0;

    friend bool operator==(const TScaleInfoEntry &, const TScaleInfoEntry &) = default;
};

// One line family of a hatch pattern. XOffset 1398261.0 marks a diagonal colour hatch.
struct TSchraffur
{
    QString Name;
    double Angle = 0;
    double XOffset = 0;
    double YOffset = 0;
    double Scale = 0;
    TMyPoint InsP;
    bool RotateWithShape = false;
    QList<double> LinienSegs; // dash > 0, gap < 0, dot 0 (metres before scaling)

    friend bool operator==(const TSchraffur &, const TSchraffur &) = default;
};

// One hatch pattern: its line families in order.
using TArrSchraffur = QList<TSchraffur>;

// Pixel coordinates stay within +-2^27: far enough off any view that what is drawn there
// never shows, near enough that sums and differences of two of them never overflow.
constexpr int MaxPixelCoordinate = 1 << 27;

// A pixel coordinate: rounded, halves to the even neighbour, and saturated at
// +-MaxPixelCoordinate; NaN gives 0. Never raises. Inline, since every point of a paint
// goes through it; lrint rounds halves to even in the default rounding mode.
inline int PixelCoordinate(double value)
{
    if (!(value == value))
        return 0;
    constexpr double limit = MaxPixelCoordinate;
    return int(std::lrint(value < -limit ? -limit : (value > limit ? limit : value)));
}
// Whether both coordinates are finite; a point that is not is never drawn.
bool IsDrawable(const TMyPoint &p);

// Pixel conversions round halves to the even neighbour and saturate as PixelCoordinate.
inline TPoint RoundPoint(float x, float y)
{
    return TPoint(PixelCoordinate(x), PixelCoordinate(y));
}
inline TPoint MyPointToPoint(const TMyPoint &p)
{
    return RoundPoint(p.X, p.Y);
}

// The band around a canvas of the given size in which pixel lines and outlines are handed
// to the canvas: whatever lies outside it never shows, and inside it every coordinate fits
// the canvas's integers.
QRectF PixelBand(const QSize &canvasSize);
// Clips the segment (x1, y1)-(x2, y2), in pixels, to band in double precision, so that the
// part that remains keeps the segment's direction however far its ends lie; false when
// nothing of it lies in the band or an end is not finite.
bool ClipSegmentToBand(double &x1, double &y1, double &x2, double &y2, const QRectF &band);
// Pixel polylines of the points (already in pixels, as doubles): each run of segments that
// crosses the band, clipped to it; non-finite points break the line.
QList<QList<TPoint>> PixelPolylines(const QList<QPointF> &points, const QRectF &band);
// The pixel outline of a polygon clipped to the band (its inside stays the same within the
// band); empty when nothing is left. Non-finite points are left out.
QList<TPoint> PixelPolygon(const QList<QPointF> &points, const QRectF &band);
// The same, appended to result.
void PixelPolygonInto(const QList<QPointF> &points, const QRectF &band, QList<TPoint> &result);
// The pixel values as metres; every other field zero.
TMyPoint PointToMyPoint(const TPoint &p);
TMySPoint MyPointToSPoint(const TMyPoint &p);
// An unselected, moveable, straight point.
TMyPoint MyPointFromSPoint(const TMySPoint &p);
TMyPoint MyPoint(float x, float y);
TMySPoint MySPoint(float x, float y);
TScaleInfoEntry ScaleInfoEntry(double centerX, double centerY, double xDiff, double yDiff);
TScaleInfoEntry ScaleInfoEntryFromPoint(const TMyPoint &p);

} // namespace plan
