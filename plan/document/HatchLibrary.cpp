#include "plan/document/HatchLibrary.h"

#include "plan/document/ZokCad.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>

// The predefined hatch patterns. Values are plan metres at 1:100 (one unit is 10 mm on
// paper); a family's lines run along Angle (Y down), one line to the next is displaced by
// (-XOffset, YOffset), and the dash values repeat along every line. The first patterns are
// kept value for value as users know them; the rest are built by small generators, one per
// kind of drawing (bricks, scattered stones, wood grain, parquet ...).

namespace plan {

namespace {

struct Family
{
    double Angle;
    double X;
    double Y;
    double XOffset;
    double YOffset;
    QList<double> Segs;
};

using Families = QList<Family>;

// Every solid line of the library is drawn as dashes of this length.
constexpr double solid = 0.2;
constexpr double sqrt2 = 1.4142135623730951;

// A repeatable sequence of numbers in [0, 1), so that generated patterns never change.
class Dice
{
public:
    explicit Dice(std::uint32_t seed)
        : FState(seed * 2654435761u + 1u)
    {
    }
    double Next()
    {
        FState = FState * 1664525u + 1013904223u;
        return static_cast<double>(FState >> 8) / static_cast<double>(1u << 24);
    }
    double Between(double low, double high) { return low + (high - low) * Next(); }

private:
    std::uint32_t FState;
};

// A line family whose dashes sit on a square lattice of the given cell: the family's lines
// run along a multiple of 45 degrees through the lattice points, so that several families
// together draw one closed outline repeated on the lattice.
Family LatticeEdge(double angle, double x, double y, double length, double cell)
{
    const long quarter = std::lround(angle / 45.0);
    const bool diagonal = quarter % 2 != 0;
    const bool horizontal = quarter % 4 == 0;
    const double period = diagonal ? cell * sqrt2 : cell;
    const double xOffset = diagonal ? -cell : (horizontal ? 0.0 : cell);
    const double yOffset = diagonal ? 0.0 : (horizontal ? cell : 0.0);
    return { angle, x, y, xOffset, yOffset, { length, -(period - length) } };
}

// A family of short strokes (or dots, for length 0) along angle, one per cell along each
// line and one line per cell across, so that every family draws a lattice of strokes.
Family Strokes(double angle, double x, double y, double length, double cell)
{
    const double r = angle * 0.017453292519943295;
    return { angle, x, y, cell * std::sin(r), cell * std::cos(r), { length, -(cell - length) } };
}

// Bricks in running bond: two bed-joint lines and two head-joint lines per course, the head
// joints of one course half a brick off those of the next. Turned by angle (0 or -90).
Families Bricks(double length, double height, double joint, bool upright)
{
    const double course = height + joint;
    if (!upright)
        return { { 0, 0, 0, length / 2, course, { length - joint, -joint } },
            { 0, 0, -height, length / 2, course, { length - joint, -joint } },
            { -90, 0, 0, -length / 2, course, { height, -joint } },
            { -90, -joint, 0, -length / 2, course, { height, -joint } } };
    return { { 90, 0, 0, course, length / 2, { length - joint, -joint } },
        { 90, height, 0, course, length / 2, { length - joint, -joint } },
        { 0, 0, 0, length / 2, course, { height, -joint } },
        { 0, 0, -joint, length / 2, course, { height, -joint } } };
}

// Square tiles with wide joints: each joint is a band of lines close together, in both
// directions (turned by 45 degrees for diagonal tiles).
Families Tiles(int count, double cell, double lineGap, double angle)
{
    Families result;
    const int perDirection = count / 2;
    const double r = angle * 0.017453292519943295;
    for (int i = 0; i < perDirection; ++i) {
        const double d = i * lineGap;
        // Across the first direction the lines are displaced along its normal.
        result.append({ angle, -d * std::sin(r), d * std::cos(r), cell * std::sin(r),
            cell * std::cos(r), { solid } });
    }
    for (int i = 0; i < count - perDirection; ++i) {
        const double d = i * lineGap;
        const double a = angle + 90;
        const double ra = a * 0.017453292519943295;
        result.append({ a, -d * std::sin(ra), d * std::cos(ra), cell * std::sin(ra),
            cell * std::cos(ra), { solid } });
    }
    return result;
}

// Chequer plate: raised ridges, alternately leaning left and right in a chequerboard of
// the cell; each ridge is drawn as count / 2 strokes side by side, so more families give
// bolder ridges.
Families Chequer(int count, double cell, double ridge)
{
    Families result;
    const double across = 0.012; // between the strokes of one ridge
    for (int k = 0; k < count / 2; ++k) {
        const double d = k * across / sqrt2;
        result.append(LatticeEdge(45, -d, d, ridge, cell));
        result.append(LatticeEdge(135, cell / 2 + ridge / sqrt2 + d, cell / 2 + d, ridge, cell));
    }
    return result;
}

// Scattered dots and short strokes at varied angles: concrete, rain, decoration.
Families Scatter(int count, double cell, double minLength, double maxLength, double dotShare,
    double fixedAngle, std::uint32_t seed)
{
    Dice dice(seed);
    Families result;
    for (int i = 0; i < count; ++i) {
        const bool dot = dice.Next() < dotShare;
        const double angle
            = std::isnan(fixedAngle) ? std::round(dice.Between(-180, 0) * 10) / 10 : fixedAngle;
        const double length = dot ? 0.0 : dice.Between(minLength, maxLength);
        result.append(Strokes(
            angle, dice.Between(-cell / 2, cell / 2), dice.Between(-cell / 2, 0), length, cell));
    }
    return result;
}

// Rounded stones or pebbles: rectangles of varied size with some corners cut off, laid out
// in a grid of slotsPerRow in one lattice cell. A stone has 4 to 8 edges, one family each.
Families Stones(int count, double cell, std::uint32_t seed)
{
    Dice dice(seed);
    QList<int> edges;
    for (int remaining = count; remaining > 0;) {
        int e = 4 + static_cast<int>(dice.Next() * 5);
        if (remaining - e < 4)
            e = remaining <= 8 ? remaining : remaining - 4;
        edges.append(e);
        remaining -= e;
    }
    const int slotsPerRow
        = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(edges.size()))));
    const double slot = cell / slotsPerRow;
    Families result;
    for (int s = 0; s < edges.size(); ++s) {
        const double w = slot * dice.Between(0.55, 0.85);
        const double h = slot * dice.Between(0.45, 0.8);
        // The slots are centred on the origin, so that every edge's line starts near it.
        const double x0 = (s % slotsPerRow) * slot - cell / 2 + dice.Between(0, slot - w);
        const double y0 = (s / slotsPerRow) * slot - cell / 2 + dice.Between(0, slot - h);
        // Corners cut, clockwise from the top left; as many as the stone has edges past 4.
        double cut[4] = { 0, 0, 0, 0 };
        for (int c = 0; c < edges[s] - 4; ++c)
            cut[(c * 3 + s) % 4] = std::min(w, h) * dice.Between(0.15, 0.3);
        const double x1 = x0 + w, y1 = y0 + h;
        auto edge = [&](double angle, double x, double y, double length) {
            if (length > 1e-9)
                result.append(LatticeEdge(angle, x, y, length, cell));
        };
        edge(0, x0 + cut[0], y0, w - cut[0] - cut[1]);
        edge(45, x1 - cut[1], y0, cut[1] * sqrt2);
        edge(90, x1, y0 + cut[1], h - cut[1] - cut[2]);
        edge(135, x1, y1 - cut[2], cut[2] * sqrt2);
        edge(-180, x1 - cut[2], y1, w - cut[2] - cut[3]);
        edge(-135, x0 + cut[3], y1, cut[3] * sqrt2);
        edge(-90, x0, y1 - cut[3], h - cut[3] - cut[0]);
        edge(-45, x0, y0 + cut[0], cut[0] * sqrt2);
    }
    return result;
}

// Wood grain: long broken lines of varied dash and gap, bunched like annual rings.
Families WoodGrain(int count, double spacing, double dash, double angle, std::uint32_t seed)
{
    Dice dice(seed);
    Families result;
    const double band = count * spacing;
    const double r = angle * 0.017453292519943295;
    for (int i = 0; i < count; ++i) {
        const double d = i * spacing * dice.Between(0.7, 1.3);
        const double a = dash * dice.Between(0.6, 1.8);
        const double b = dash * dice.Between(0.1, 0.6);
        const double c = dash * dice.Between(0.3, 1.0);
        result.append({ angle, -d * std::sin(r) + dice.Between(0, dash), d * std::cos(r) * -1,
            band * std::sin(r), band * std::cos(r), { a, -b, c, -b / 2 } });
    }
    return result;
}

// Parquet in basket weave: square blocks of planks, alternately lying and standing, in a
// chequerboard. A block of n planks needs n + 1 lines.
Families Parquet(int lyingPlanks, int standingPlanks, double block)
{
    Families result;
    for (int j = 0; j <= lyingPlanks; ++j)
        result.append({ 0, 0, -j * block / lyingPlanks, -block, block, { block, -block } });
    for (int j = 0; j <= standingPlanks; ++j)
        result.append(
            { 90, block + j * block / standingPlanks, -block, -block, block, { block, -block } });
    return result;
}

// A roof covered in courses: course lines and the joints between the slates, eleven joints
// per course over two courses; irregular slates have joints at varied places.
Families Roof(int count, int courseLines, double course, bool irregular, std::uint32_t seed)
{
    Dice dice(seed);
    Families result;
    for (int i = 0; i < courseLines; ++i)
        result.append({ 0, 0, i * 0.03, 0, course, { solid } });
    const int joints = count - courseLines;
    const int perCourse = (joints + 1) / 2;
    const double width = 0.3;
    const double repeat = perCourse * width;
    for (int i = 0; i < joints; ++i) {
        const int row = i < perCourse ? 0 : 1;
        const int k = i - row * perCourse;
        // Centred on the first family, so that every joint's line starts near the area.
        double x = (k + row * 0.5) * width - repeat / 2;
        if (irregular)
            x += dice.Between(-0.4, 0.4) * width;
        result.append({ 90, x, -row * course, repeat, 0, { course, -course } });
    }
    return result;
}

// Small crosses, one or more side by side in each cell.
Families Crosses(int crosses, double cell, double arm)
{
    Families result;
    for (int i = 0; i < crosses; ++i) {
        const double x = i * 0.35;
        result.append({ 0, x - arm / 2, 0, 0, cell, { arm, -(cell - arm) } });
        result.append({ 90, x, -arm / 2, cell, 0, { arm, -(cell - arm) } });
    }
    return result;
}

Families Concat(Families a, const Families &b)
{
    a.append(b);
    return a;
}

// A line family at angle with the given spacing, of solid or dashed lines.
Families Parallel(double angle, double spacing, QList<double> segs = { solid })
{
    const double r = angle * 0.017453292519943295;
    const double xOffset = std::abs(std::sin(r)) < 1e-12 ? 0.0 : spacing * std::sin(r);
    const double yOffset = std::abs(std::cos(r)) < 1e-12 ? 0.0 : spacing * std::cos(r);
    return { { angle, 0, 0, xOffset, yOffset, segs } };
}

const double NaN = std::nan("");

struct Pattern
{
    QString Name;
    Families Lines;
};

QList<Pattern> DefaultPatterns()
{
    const double h30 = 0.8660254037844386; // height of a hexagon's half
    QList<Pattern> p;
    // Line hatches, and the same at half the spacing.
    p.append({ QStringLiteral("Horizontal"), { { 0, 0, 0, 0, 0.2, { 0.2 } } } });
    p.append({ QStringLiteral("Horizontal (eng)"), { { 0, 0, 0, 0, 0.1, { 0.2 } } } });
    p.append({ QStringLiteral("Vertikal"), { { 90, 0, 0, 0.2, 0, { 0.2 } } } });
    p.append({ QStringLiteral("Vertikal (eng)"), { { 90, 0, 0, 0.1, 0, { 0.2 } } } });
    p.append({ QStringLiteral("Diagonal absteigend"), { { 45, 0, 0, 0, 0.2, { 0.2 } } } });
    p.append({ QStringLiteral("Diagonal absteigend (eng)"), { { 45, 0, 0, 0, 0.1, { 0.2 } } } });
    p.append({ QStringLiteral("Diagonal aufsteigend"), { { 135, 0, 0, 0, 0.2, { 0.2 } } } });
    p.append({ QStringLiteral("Diagonal aufsteigend (eng)"), { { 135, 0, 0, 0, 0.1, { 0.2 } } } });
    p.append({ QStringLiteral("Diagonal Gekreuzt"),
        { { 45, 0, 0, 0, 0.2, { 0.2 } }, { 135, 0, 0, 0, 0.2, { 0.2 } } } });
    p.append({ QStringLiteral("Diagonal Gekreuzt (eng)"),
        { { 45, 0, 0, 0, 0.1, { 0.2 } }, { 135, 0, 0, 0, 0.1, { 0.2 } } } });
    p.append({ QStringLiteral("Gekreuzt"),
        { { 0, 0, 0, 0, 0.2, { 0.2 } }, { 90, 0, 0, 0.2, 0, { 0.2 } },
            { 45, 0, 0, 0, 0.2, { 0.2 } }, { 135, 0, 0, 0, 0.2, { 0.2 } } } });
    p.append({ QStringLiteral("Fließen"), Tiles(12, 0.4, 0.01, 0) });
    const QList<double> twoStonesLong = { 0.45, -0.05, 0.2, -0.05, 0.2, -0.05 };
    const QList<double> twoStonesStanding = { 0.2, -0.05, 0.2, -0.05, 0.45, -0.05 };
    p.append({ QStringLiteral("2 Steine"),
        { { 0, 0, 0, 0.5, 0.5, twoStonesLong }, { 0, 0, -0.2, 0.5, 0.5, { 0.45, -0.55 } },
            { 0, 0, -0.25, 0.5, 0.5, { 0.45, -0.55 } }, { 0, 0, -0.45, 0.5, 0.5, twoStonesLong },
            { -90, 0, 0, -0.5, 0.5, twoStonesStanding },
            { -90, 0.45, 0, -0.5, 0.5, twoStonesStanding },
            { -90, 0.7, 0, -0.5, 0.5, { 0.45, -0.55 } },
            { -90, 0.75, 0, -0.5, 0.5, { 0.45, -0.55 } } } });
    p.append({ QStringLiteral("Ziegelwand"),
        { { 0, 0, 0, 0.25, 0.2, { 0.47, -0.03 } }, { 0, 0, -0.17, 0.25, 0.2, { 0.47, -0.03 } },
            { -90, 0, 0, -0.25, 0.2, { 0.17, -0.23 } },
            { -90, -0.03, 0, -0.25, 0.2, { 0.17, -0.23 } } } });
    p.append({ QStringLiteral("Raupenblech"), Chequer(14, 0.6, 0.25) });
    p.append({ QStringLiteral("feiner Beton"), Scatter(13, 0.6, 0.05, 0.15, 0.5, NaN, 15) });
    p.append({ QStringLiteral("grober Beton"), Scatter(7, 0.9, 0.15, 0.35, 0.3, NaN, 16) });
    p.append({ QStringLiteral("4 Kacheln"),
        { { 0, 0, 0, 0.3, 0.1, { 0.4, -0.1 } }, { -90, 0, 0.1, -0.1, 0.3, { 0.4, -0.1 } } } });
    p.append({ QStringLiteral("Wand Dekoriert"),
        Concat(Bricks(0.5, 0.25, 0.03, false), Scatter(20, 0.75, 0, 0, 1.0, NaN, 18)) });
    p.append({ QStringLiteral("Diamant"), Concat(Parallel(30, 0.4), Parallel(-30, 0.4)) });
    p.append({ QStringLiteral("Raupenblech 2"), Chequer(2, 0.5, 0.3) });
    p.append({ QStringLiteral("Raupenblech 3"), Chequer(8, 0.8, 0.2) });
    p.append({ QStringLiteral("Fließen 2"), Tiles(12, 0.4, 0.01, 45) });
    p.append({ QStringLiteral("Gitterzaun"),
        Concat(Concat(Parallel(45, 0.6), { { 45, 0.05, 0, 0, 0.6, { solid } } }),
            Concat(Parallel(135, 0.6), { { 135, -0.05, 0, 0, 0.6, { solid } } })) });
    p.append({ QStringLiteral("Ziegelwand 2"),
        Concat(Bricks(0.5, 0.25, 0.03, false), Concat(Parallel(45, 0.12), Parallel(45, 0.5))) });
    // A meander band on a base line: one turn of the key per unit along the band, bands
    // 1.4 units apart; the key climbs at its left, runs along the top, turns down and in.
    p.append({ QStringLiteral("Griechische Verzierung"),
        { { 0, 0, -0.8, 0, 1.4, { 0.8, -0.2 } }, { 90, 0, -0.8, 1, 0, { 0.8, -0.6 } },
            { 90, 0.8, -0.8, 1, 0, { 0.6, -0.8 } }, { 0, 0.4, -0.2, 0, 1.4, { 0.4, -0.6 } },
            { 90, 0.4, -0.4, 1, 0, { 0.2, -1.2 } }, { 0, 0, 0, 0, 1.4, { 1.0 } } } });
    p.append({ QStringLiteral("Punktraster (eng)"), { { 0, 0, 0, 0, 0.5, { 0, -0.5 } } } });
    p.append({ QStringLiteral("Punktraster (weit)"), { { 0, 0, 0, 0, 0.8, { 0, -1 } } } });
    const QList<double> hexSide = { 0.5, -1.232051 };
    p.append({ QStringLiteral("Sechseck"),
        { { 0, 0.25, 0, h30, 0.5, hexSide }, { 0, 0.25, -h30, h30, 0.5, hexSide },
            { -60, 0.75, 0, 0, 1, hexSide }, { -60, 0, -h30 / 2, 0, 1, hexSide },
            { -120, 0.25, 0, -h30, 0.5, hexSide }, { -120, 1, -h30 / 2, -h30, 0.5, hexSide } } });
    p.append({ QStringLiteral("ungeordnetes Dach"), Roof(23, 1, 0.3, true, 29) });
    p.append({ QStringLiteral("Eiche"), WoodGrain(38, 0.1, 0.5, 0, 30) });
    p.append({ QStringLiteral("Kiefer"), WoodGrain(53, 0.12, 0.8, 0, 31) });
    p.append({ QStringLiteral("Holz"), WoodGrain(3, 0.25, 0.6, 0, 32) });
    p.append({ QStringLiteral("Birke"), WoodGrain(10, 0.15, 0.3, 0, 33) });
    p.append({ QStringLiteral("Horizontal unterbrochen"),
        { { 0, 0, 0, 0.2, 0.1, { 0.3, -0.06, 0.2, -0.09, 0.27, -0.08 } } } });
    p.append({ QStringLiteral("Parkett 1"), Parquet(6, 6, 0.6) });
    p.append({ QStringLiteral("Parkett 2"), Parquet(9, 9, 0.9) });
    p.append({ QStringLiteral("Parkett 3"), Parquet(7, 6, 0.7) });
    // Boards standing side by side: a double joint line and grain within each board.
    p.append({ QStringLiteral("Holzvertäfelung"),
        Concat({ { 90, 0, 0, 0.8, 0, { solid } }, { 90, 0.03, 0, 0.8, 0, { solid } } },
            WoodGrain(6, 0.11, 0.6, 90, 38)) });
    p.append({ QStringLiteral("Pflastersteine"), Bricks(0.6, 0.4, 0.05, false) });
    p.append({ QStringLiteral("Regentropfen"), Scatter(5, 0.7, 0.1, 0.2, 0, 70, 40) });
    p.append({ QStringLiteral("Steine"), Stones(98, 2.0, 41) });
    p.append({ QStringLiteral("Kies"), Stones(89, 1.2, 42) });
    p.append({ QStringLiteral("Kies klein"), Stones(80, 0.8, 43) });
    p.append({ QStringLiteral("Wand Dekoriert 2"),
        Concat(Bricks(0.6, 0.3, 0.03, false), Scatter(16, 0.9, 0.06, 0.12, 0, 45, 44)) });
    p.append({ QStringLiteral("Dachziegel"), Roof(24, 2, 0.3, false, 45) });
    p.append({ QStringLiteral("Überlagerte Kreuze"),
        Concat(Crosses(1, 0.5, 0.3),
            { { 45, -0.1, -0.1, -0.5, 0, { 0.2 * sqrt2, -0.6 * sqrt2 } },
                { 135, 0.1, -0.1, -0.5, 0, { 0.2 * sqrt2, -0.6 * sqrt2 } } }) });
    // Equilateral triangles: three families through common points.
    p.append({ QStringLiteral("Dreiecke"),
        Concat(
            Parallel(0, 0.5 * h30), Concat(Parallel(60, 0.5 * h30), Parallel(120, 0.5 * h30))) });
    // A pole with a small flag at its top and the flag's slanted edge.
    p.append({ QStringLiteral("Fähnchen"),
        { { 90, 0, -0.3, 0.6, 0, { 0.3, -0.3 } }, { 0, 0, -0.3, 0, 0.6, { 0.15, -0.45 } },
            { 135, 0.15, -0.3, -0.6, 0, { 0.1 * sqrt2, -(0.6 * sqrt2 - 0.1 * sqrt2) } } } });
    // A cross and a right angle in each cell, as two families.
    p.append({ QStringLiteral("Kreuze und Winkel"),
        { { 0, -0.1, 0, 0, 0.6, { 0.2, -0.2, 0.2, -0.2 } },
            { 90, 0, -0.1, 0.3, 0, { 0.2, -0.4 } } } });
    p.append({ QStringLiteral("Winkel"),
        { { 0, 0, 0, 0, 0.6, { 0.25, -0.35 } }, { 90, 0, 0, 0.6, 0, { 0.25, -0.35 } } } });
    p.append({ QStringLiteral("Kreuze"), Crosses(1, 0.6, 0.25) });
    p.append({ QStringLiteral("2 Winkel"),
        { { 0, 0, 0, 0, 0.6, { 0.2, -0.1, 0.2, -0.1 } }, { 90, 0, 0, 0.6, 0, { 0.2, -0.4 } },
            { 90, 0.3, 0, 0.6, 0, { 0.2, -0.4 } } } });
    p.append({ QStringLiteral("Diagonales Liniensegment"), Scatter(3, 0.6, 0.2, 0.3, 0, 45, 53) });
    p.append({ QStringLiteral("Vertikale Ziegel"), Bricks(0.5, 0.25, 0.03, true) });
    // Waves as a flattened zigzag on a lattice of 2 by 0.5 units: slopes of 1 in 2 and
    // flat crests and troughs, with a dot of spray behind each crest.
    const double slope = std::atan(0.5) * 57.29577951308232;
    const double slant = std::sqrt(1.25) / 2;
    const double slantPeriod = std::sqrt(5.0);
    p.append({ QStringLiteral("Wellen"),
        { { slope, 0, 0, 0, 0.5, { slant, -(slantPeriod - slant) } },
            { 0, 0.5, 0.25, 0, 0.5, { 0.5, -1.5 } },
            { -slope, 1.0, 0.25, 0, 0.5, { slant, -(slantPeriod - slant) } },
            { 0, 1.5, 0, 0, 0.5, { 0.5, -1.5 } }, { 0, 1.75, -0.1, 0, 0.5, { 0, -2 } } } });
    p.append({ QStringLiteral("Kreuze beieinander"), Crosses(2, 0.7, 0.2) });
    p.append({ QStringLiteral("Stahlbeton"),
        { { 135, 0, 0.2, 0, 0.4, { 0.2 } }, { 135, 0, 0, 0, 0.4, { 0.2, -0.2 } } } });
    return p;
}

} // namespace

void FillDefaultSchraffLibrary(TZokCad &AControl)
{
    AControl.ClearSchraffLibrary();
    for (const Pattern &pattern : DefaultPatterns()) {
        AControl.AddNewLibSchraffur();
        for (const Family &f : pattern.Lines)
            AControl.AddToCurLibSchraffur(1, f.Angle,
                MyPoint(static_cast<float>(f.X), static_cast<float>(f.Y)), f.XOffset, f.YOffset,
                true, f.Segs, pattern.Name);
    }
}

} // namespace plan
