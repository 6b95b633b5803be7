#pragma once

#include "platform/canvas/Canvas.h"
#include "platform/canvas/Graphics.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace plan {

// A point of an export item, in plan metres (X right, Y down).
struct TMyExPoint
{
    float X = 0;
    float Y = 0;
    friend bool operator==(const TMyExPoint &, const TMyExPoint &) = default;
};

using tExpPointArray = QList<TMyExPoint>;

namespace exportclip {
// One piece of a line that the boundary clipping keeps.
struct TwoPoint
{
    TMyExPoint m;
    TMyExPoint n;
};
} // namespace exportclip

// One crossing found while clipping: where, how far from the line's start, and its rank.
struct TMySPInfo
{
    float x = 0;
    float y = 0;
    float dist = 0;
    std::int32_t id = 0;
};

enum exportItemType : std::uint8_t { epLine, epCircle, epText, epFillPoly, epMultiFillPoly };

// One drawing primitive handed to the CAD export. Which fields count depends on ItemType:
// line P1-P2, circle centre P1 and Radius, text at P1 with font, colour, angle and height
// (FFontHeight in view pixels, 0: from the text metrics), quadrilateral P1..P4 in FColor, or
// the MultiPoints boundary in FColor.
struct TExportItem
{
    exportItemType ItemType = epLine;
    TMyExPoint P1, P2, P3, P4;
    tExpPointArray MultiPoints;
    float Radius = 0;
    double Angle = 0;
    platform::canvas::TColor FColor = 0;
    QString FFontName;
    double FFontHeight = 0;
    QString FText; // lines separated by CR LF
};

// The list of primitives that plan objects fill for the CAD export. Producers clear it first;
// the exporter reads it right after. Lines, circles and texts carry no colour: the exporter
// draws them in the object's colour.
class TExportUtils
{
public:
    // Text metrics of the font with which the last text producer measured its text.
    platform::canvas::TTextMetric m_currTextMetric;
    QList<TExportItem> ExportItems;

    void ClearItems() { ExportItems.clear(); }
    void AddLinie(float ax, float ay, float bx, float by);
    void AddCircle(float ax, float ay, float r);
    void AddFont(double x1, double y1, const QString &fontName, platform::canvas::TColor fontColor,
        const QString &text, double angle, double fontHeight);
    void AddFillPoly(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
        double y4, platform::canvas::TColor color);
    void AddMultiPoly(platform::canvas::TColor color);
    // Adds the point to the last item when that is a multi-polygon; otherwise nothing.
    void AddLastMultiPolyPoint(float ax, float ay);
    // steps + 1 lines along the arc that starts at (x1, y1) and turns about (xc, yc) by winkel
    // degrees, the first of zero length; nothing for fewer than one step.
    void AddArc(double x1, double y1, double xc, double yc, double winkel, int steps);
    // The outline of an arrow head at (bx, by) coming from (ax, ay), as three lines.
    void AddTriangle(float ax, float ay, float bx, float by, double arrowOffset, double arrowAngle,
        double arrowLength);
    // Keeps the parts of the line items that lie inside the boundary polygon. The list is
    // replaced by those parts (items of other kinds are dropped), also when none is left.
    void PatternGridSchnittfläche(const tExpPointArray &aUmrandung);
};

} // namespace plan
