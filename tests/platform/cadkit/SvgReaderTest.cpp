// SVG drawings into the kit's drawing: each basic element, path commands absolute and
// relative, nested transforms, the viewport's units, stroke and fill, layers by group, the
// pixels Qt Svg draws as an outside oracle, and files made to hurt.
#include "platform/cadkit/SvgReader.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::cadkit;

namespace {

// The lines as one text, for readable failures.
std::string text(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

QString num(double v)
{
    // A tiny negative such as -1e-9 would round to negative zero. Setting it to plain zero first
    // keeps a stray sign out of the text.
    if (std::fabs(v) < 5e-7)
        v = 0;
    return QString::number(std::round(v * 1e3) / 1e3, 'g', 10);
}

// Up to eight points are written out one by one. A longer run is reduced to its count and its box,
// so it is compared by number and extent, not point by point.
QString points(const std::vector<TFPoint> &p)
{
    if (p.size() > 8) {
        TFRect box;
        for (const TFPoint &q : p)
            box.Add(q);
        return QStringLiteral("%1 points (%2,%3)-(%4,%5)")
            .arg(p.size())
            .arg(num(box.Left), num(box.Bottom), num(box.Right), num(box.Top));
    }
    QStringList out;
    for (const TFPoint &q : p)
        out << QStringLiteral("(%1,%2)").arg(num(q.X), num(q.Y));
    return out.join(QLatin1Char(' '));
}

// One line per entity: element, layer, colour ($BBGGRR), kind and geometry in mm. A flattened
// curve shows its count of points and its box, which lies within the flattening tolerance
// (0.01 mm) inside the curve's own.
QStringList describe(const TCadDrawing &d)
{
    QStringList out;
    for (const TCadEntity *e : d.GetLayout(0)->Entities) {
        // The colour is padded to six hex digits with red in the lowest byte, so red prints as
        // 0000ff and #123456 as 563412.
        QString s = QStringLiteral("%1 %2 %3 | ")
                        .arg(e->EntName, e->Layer)
                        .arg(e->Color, 6, 16, QLatin1Char('0'));
        switch (e->EntType) {
        case cePolyline: {
            std::vector<TFPoint> p;
            for (const TCadVertex &v : e->Vertices)
                p.push_back(v.Point);
            // Bit 0 of the flags marks a closed polyline. The start point is not repeated at the
            // end: a path closed with Z lists its four corners and then the word closed.
            s += points(p) + (e->Flags & 1 ? QStringLiteral(" closed") : QString());
            break;
        }
        case ceCurvePolygon:
            s += QStringLiteral("fill");
            // Each boundary path is taken to carry its whole outline in its first edge. front()
            // needs at least one edge there, and a second edge would go unprinted.
            for (const TCadBoundaryPath &path : e->Details().Paths)
                s += QStringLiteral(" [%1]").arg(points(path.Edges.front().Vertices));
            break;
        case ceCircle:
            s += QStringLiteral("circle (%1,%2) r%3")
                     .arg(num(e->Point.X), num(e->Point.Y), num(e->Radius));
            break;
        case ceText:
            s += QStringLiteral("'%1' (%2,%3) h%4 rot%5")
                     .arg(e->Text, num(e->Point.X), num(e->Point.Y), num(e->Height),
                         num(e->Rotation));
            break;
        default:
            s += QStringLiteral("kind %1").arg(int(e->EntType));
            break;
        }
        out << s;
    }
    return out;
}

// A drawing of 100 x 100 mm in which a user unit is a millimetre: (x, y) lands at (x, 100 - y).
QByteArray mm(const QByteArray &body)
{
    // Raw strings in these tests use ~ in the delimiter because SVG attributes can hold a bracket
    // followed by a quote, as in fill="rgb(255,0,0)", which would end a plain raw string early.
    return R"~(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">)~"
        + body + "</svg>";
}

} // namespace

TEST(SvgReader, Elements)
{
    struct Case
    {
        const char *what;
        QByteArray svg;
        QStringList entities;
    };
    // Curve figures can be checked by hand. The quadratic with its control point at y 10 peaks at
    // half of that, so its true lowest Y is 95 and the flattened one reads 95.009; the cubic with
    // both control points at 10 peaks at 7.5, hence 92.507 for 92.5. An arc of radius 1 cannot
    // span a chord of 20, so its radii grow to 10 and it matches the arc given with radius 10. Y
    // is turned over, so rotate(-90) reads as rot90, and rotate(90) sends (10,0) to (0,10), which
    // lands at (0,90).
    const Case cases[] = {
        { "line", mm(R"~(<line x1="10" y1="10" x2="20" y2="10" stroke="red"/>)~"),
            { "line 0 0000ff | (10,90) (20,90)" } },
        { "a line is never filled", mm(R"~(<line x1="10" y1="10" x2="20" y2="10" fill="red"/>)~"),
            {} },
        { "polyline", mm(R"~(<polyline points="0,0 10,0 10,10" stroke="#00f" fill="none"/>)~"),
            { "polyline 0 ff0000 | (0,100) (10,100) (10,90)" } },
        { "polygon filled by default", mm(R"~(<polygon points="0 0,10 0 10 10"/>)~"),
            { "polygon 0 000000 | fill [(0,100) (10,100) (10,90)]" } },
        { "rect filled and stroked",
            mm(R"~(<rect x="10" y="20" width="30" height="10" fill="rgb(255,0,0)" stroke="black"/>)~"),
            { "rect 0 0000ff | fill [(10,80) (40,80) (40,70) (10,70)]",
                "rect 0 000000 | (10,80) (40,80) (40,70) (10,70) closed" } },
        { "rounded rect",
            mm(R"~(<rect x="10" y="20" width="30" height="10" rx="5" fill="none" stroke="#0f0"/>)~"),
            { "rect 0 00ff00 | 56 points (10,70)-(40,80) closed" } },
        { "rect of no width", mm(R"~(<rect x="10" y="20" width="0" height="10"/>)~"), {} },
        { "stroked circle", mm(R"~(<circle cx="50" cy="50" r="10" stroke="blue" fill="none"/>)~"),
            { "circle 0 ff0000 | circle (50,50) r10" } },
        { "filled circle", mm(R"~(<circle cx="50" cy="50" r="10" fill="#123456"/>)~"),
            { "circle 0 563412 | fill [70 points (40.01,40.002)-(59.961,59.998)]" } },
        { "ellipse",
            mm(R"~(<ellipse cx="50" cy="50" rx="20" ry="10" stroke="black" fill="none"/>)~"),
            { "ellipse 0 000000 | 99 points (30,40)-(69.961,60) closed" } },
        { "path lines", mm(R"~(<path d="M10 10 L20 10 H30 V20 Z" stroke="black" fill="none"/>)~"),
            { "path 0 000000 | (10,90) (20,90) (30,90) (30,80) closed" } },
        { "path lines relative",
            mm(R"~(<path d="m10 10 l10 0 h10 v10 z" stroke="black" fill="none"/>)~"),
            { "path 0 000000 | (10,90) (20,90) (30,90) (30,80) closed" } },
        { "implicit lines after a move",
            mm(R"~(<path d="M10,10 20,10 m0,10 10,0" stroke="black" fill="none"/>)~"),
            { "path 0 000000 | (10,90) (20,90)", "path 0 000000 | (20,80) (30,80)" } },
        { "cubic and its smooth follower",
            mm(R"~(<path d="M0 0 C0 10 10 10 10 0 S20 -10 20 0" stroke="black" fill="none"/>)~"),
            { "path 0 000000 | 67 points (0,92.507)-(20,107.493)" } },
        { "relative cubic",
            mm(R"~(<path d="m0 0 c0 10 10 10 10 0 s10 -10 10 0" stroke="black" fill="none"/>)~"),
            { "path 0 000000 | 67 points (0,92.507)-(20,107.493)" } },
        { "quadratic and its smooth follower",
            mm(R"~(<path d="M0 0 Q5 10 10 0 T20 0" stroke="black" fill="none"/>)~"),
            { "path 0 000000 | 47 points (0,95.009)-(20,104.991)" } },
        { "relative quadratic",
            mm(R"~(<path d="m0 0 q5 10 10 0 t10 0" stroke="black" fill="none"/>)~"),
            { "path 0 000000 | 47 points (0,95.009)-(20,104.991)" } },
        { "arc", mm(R"~(<path d="M0 0 A10 10 0 0 1 20 0" stroke="black" fill="none"/>)~"),
            { "path 0 000000 | 37 points (0,100)-(20,110)" } },
        { "relative arc the other way, flags without separators",
            mm(R"~(<path d="m0 0 a10 10 0 0020 0" stroke="black" fill="none"/>)~"),
            { "path 0 000000 | 37 points (0,90)-(20,100)" } },
        { "arc with radii too small grows",
            mm(R"~(<path d="M0 0 A1 1 0 0 1 20 0" stroke="black" fill="none"/>)~"),
            { "path 0 000000 | 37 points (0,100)-(20,110)" } },
        { "text", mm(R"~(<text x="10" y="20" font-size="5">Hi <tspan>there</tspan></text>)~"),
            { "text 0 000000 | 'Hi there' (10,80) h5 rot0" } },
        { "nested transforms",
            mm(R"~(<g transform="translate(10,10)"><g transform="scale(2)"><line x1="0" y1="0" x2="5" y2="0" stroke="black"/></g></g>)~"),
            { "line 0 000000 | (10,90) (20,90)" } },
        { "rotate, matrix and skew",
            mm(R"~(<line transform="rotate(90)" x1="0" y1="0" x2="10" y2="0" stroke="black"/>)~"
               R"~(<line transform="matrix(1 0 0 1 5 5)" x1="0" y1="0" x2="10" y2="0" stroke="black"/>)~"
               R"~(<line transform="rotate(90 10 10) skewX(0)" x1="10" y1="10" x2="20" y2="10" stroke="black"/>)~"),
            { "line 0 000000 | (0,100) (0,90)", "line 0 000000 | (5,95) (15,95)",
                "line 0 000000 | (10,90) (10,80)" } },
        { "rotated text",
            mm(R"~(<text transform="rotate(-90 10 20)" x="10" y="20" font-size="5">Up</text>)~"),
            { "text 0 000000 | 'Up' (10,80) h5 rot90" } },
        { "styles inherit, the style attribute wins",
            mm(R"~(<g fill="#00ff00" stroke="red"><rect x="0" y="0" width="10" height="10" style="stroke: none"/>)~"
               R"~(<g color="#0000ff"><polygon points="0,0 1,0 1,1" fill="currentColor" stroke="none"/></g></g>)~"),
            { "rect 0 00ff00 | fill [(0,100) (10,100) (10,90) (0,90)]",
                "polygon 0 ff0000 | fill [(0,100) (1,100) (1,99)]" } },
        { "nothing to draw, hidden and gradients",
            mm(R"~(<rect width="5" height="5" fill="none"/><rect width="5" height="5" display="none"/>)~"
               R"~(<g style="display:none"><rect width="5" height="5"/></g>)~"
               R"~(<rect width="5" height="5" fill="url(#g)"/><rect width="5" height="5" fill="url(#g) #fff" stroke="none"/>)~"),
            { "rect 0 ffffff | fill [(0,100) (5,100) (5,95) (0,95)]" } },
        { "layers from the outermost group's id",
            mm(R"~(<g id="Walls"><g id="inner"><line x1="0" y1="0" x2="1" y2="0" stroke="black"/></g></g>)~"
               R"~(<line x1="0" y1="0" x2="1" y2="0" stroke="black"/><g><line x1="0" y1="0" x2="1" y2="0" stroke="black"/></g>)~"),
            { "line Walls 000000 | (0,100) (1,100)", "line 0 000000 | (0,100) (1,100)",
                "line 0 000000 | (0,100) (1,100)" } },
    };
    for (const Case &c : cases) {
        std::unique_ptr<TCadDrawing> d;
        try {
            d = LoadSvg(c.svg);
        } catch (const ECadError &e) {
            // A refused drawing is recorded as a failure and the loop goes on, since the remaining
            // cases do not depend on it.
            ADD_FAILURE() << c.what << ": " << e.Message().toStdString();
            continue;
        }
        EXPECT_EQ(text(describe(*d)), text(c.entities)) << c.what;
        EXPECT_EQ(d->HeadVarStruct.InsUnits, 4);
    }
}

TEST(SvgReader, ViewportUnits)
{
    // At 96 user units to the inch this line is 25.4 mm long, so a viewport that scales or shifts
    // shows directly in its end points.
    const QByteArray line = R"~(<line x1="0" y1="0" x2="96" y2="0" stroke="black"/>)~";
    struct Case
    {
        const char *what;
        QByteArray svg;
        QString entity;
    };
    // Where a viewBox is scaled evenly, the smaller ratio decides. For 200 x 100 mm and a box of
    // 96 x 96 that is 100/96, so the picture is 100 mm wide and the rest is split into 50 on
    // either side. With preserveAspectRatio none the line spans all 200 mm. With the box starting
    // at x 48 and one pixel per unit, x 0 lands at -48 pixels, or -12.7 mm: what lies outside the
    // viewport is kept. In the last case 1cm is 37.795 user units, each drawn as a millimetre.
    const Case cases[] = {
        { "pixels, a user unit is 1/96 inch",
            R"~(<svg width="96px" height="96">)~" + line + "</svg>",
            "line 0 000000 | (0,25.4) (25.4,25.4)" },
        { "no size at all", "<svg>" + line + "</svg>", "line 0 000000 | (0,0) (25.4,0)" },
        { "viewBox in millimetres, centred",
            R"~(<svg width="200mm" height="100mm" viewBox="0 0 96 96">)~" + line + "</svg>",
            "line 0 000000 | (50,100) (150,100)" },
        { "viewBox stretched",
            R"~(<svg width="200mm" height="100mm" viewBox="0 0 96 96" preserveAspectRatio="none">)~"
                + line + "</svg>",
            "line 0 000000 | (0,100) (200,100)" },
        { "viewBox at the left, with an origin",
            R"~(<svg width="2in" height="1in" viewBox="48 0 96 96" preserveAspectRatio="xMinYMin meet">)~"
                + line + "</svg>",
            "line 0 000000 | (-12.7,25.4) (12.7,25.4)" },
        { "viewBox alone", R"~(<svg viewBox="0 0 96 48">)~" + line + "</svg>",
            "line 0 000000 | (0,12.7) (25.4,12.7)" },
        { "lengths in units",
            R"~(<svg width="100mm" height="100mm" viewBox="0 0 100 100"><line x1="1cm" y1="0" x2="1in" y2="0" stroke="black"/></svg>)~",
            "line 0 000000 | (37.795,100) (96,100)" },
    };
    for (const Case &c : cases) {
        const auto d = LoadSvg(c.svg);
        EXPECT_EQ(text(describe(*d)), c.entity.toStdString()) << c.what;
    }
}

// Qt Svg draws each drawing without antialiasing; our entities drawn alike on the same
// pixels differ in no pixel beyond a one-pixel seam.
TEST(SvgReader, DrawsLikeQtSvg)
{
    // The set covers plain shapes in pixels, a viewBox that doubles each unit around a turned
    // group, curves with an arc, and a star whose outline crosses itself. Strokes appear only
    // where a user unit is one pixel, because our side draws them with a pen of fixed width 1.
    const QByteArray drawings[] = {
        R"~(<svg width="200" height="160"><rect x="20" y="20" width="120" height="80" fill="#c00000"/>)~"
        R"~(<polyline points="10,150 60,110 110,150 160,110" fill="none" stroke="#0000c0"/>)~"
        R"~(<circle cx="150" cy="50" r="30" fill="none" stroke="black"/></svg>)~",
        R"~(<svg width="200" height="160" viewBox="0 0 100 80"><g transform="translate(50 40) rotate(30)">)~"
        R"~(<rect x="-30" y="-15" width="60" height="30" rx="8" fill="#00a000"/></g>)~"
        R"~(<ellipse cx="20" cy="20" rx="15" ry="8" fill="#2040ff"/></svg>)~",
        R"~(<svg width="200" height="160"><path d="M20 140 C20 20 180 20 180 140 Z" fill="#a0a000"/>)~"
        R"~(<path d="M10 80 Q50 10 100 80 T190 80" fill="none" stroke="#ff00ff"/>)~"
        R"~(<path d="M30 30 a40 25 20 1 1 60 30 z" fill="#00c0c0"/></svg>)~",
        R"~(<svg width="200" height="160"><polygon points="100,10 40,150 190,60 10,60 160,150" fill="#8000ff" fill-rule="evenodd"/></svg>)~",
    };
    // Must equal the width and height written in each of the drawings; px() below also turns Y
    // over by this height.
    const QSize size(200, 160);
    // Only the presence of ink is compared, not its colour; the Elements cases are what checks
    // colours.
    auto ink = [](const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 250; };
    int index = 0;
    for (const QByteArray &svg : drawings) {
        QImage theirs(size, QImage::Format_RGB32);
        theirs.fill(Qt::white);
        {
            QSvgRenderer renderer(svg);
            ASSERT_TRUE(renderer.isValid());
            QPainter p(&theirs);
            p.setRenderHint(QPainter::Antialiasing, false);
            renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        QImage ours(size, QImage::Format_RGB32);
        ours.fill(Qt::white);
        {
            const auto d = LoadSvg(svg);
            QPainter p(&ours);
            p.setRenderHint(QPainter::Antialiasing, false);
            // Millimetres back to the pixels: 96 per inch, Y down from the drawing's height.
            const double k = 96 / 25.4;
            // Undoes the reader's mapping: 25.4 mm becomes 96 pixels, and a point at the drawing's
            // full height of 42.333 mm (160 pixels) comes back to row 0.
            auto px = [&](const TFPoint &q) { return QPointF(q.X * k, size.height() - q.Y * k); };
            // Handles just the three kinds these drawings call for. Another kind, such as text,
            // would stay undrawn and show up as ink missing from our picture.
            for (const TCadEntity *e : d->GetLayout(0)->Entities) {
                const QColor colour(
                    e->Color & 0xFF, (e->Color >> 8) & 0xFF, (e->Color >> 16) & 0xFF);
                if (e->EntType == ceCurvePolygon) {
                    QPainterPath path;
                    path.setFillRule(Qt::OddEvenFill);
                    // All boundary paths of one entity go into a single painter path, because the
                    // odd-even rule can only leave a hole where they are filled together. The star
                    // relies on the same rule: its outline winds around the middle twice, so the
                    // middle stays empty.
                    for (const TCadBoundaryPath &b : e->Details().Paths) {
                        QPolygonF polygon;
                        for (const TFPoint &q : b.Edges.front().Vertices)
                            polygon << px(q);
                        path.addPolygon(polygon);
                        path.closeSubpath();
                    }
                    p.fillPath(path, colour);
                } else if (e->EntType == ceCircle) {
                    p.setPen(QPen(colour, 1));
                    p.setBrush(Qt::NoBrush);
                    p.drawEllipse(px(e->Point), e->Radius * k, e->Radius * k);
                } else if (e->EntType == cePolyline) {
                    QPolygonF polygon;
                    for (const TCadVertex &v : e->Vertices)
                        polygon << px(v.Point);
                    p.setPen(QPen(colour, 1));
                    if (e->Flags & 1)
                        p.drawPolygon(polygon);
                    else
                        p.drawPolyline(polygon);
                }
            }
        }
        // A pixel inked in one picture must have ink of the other within one pixel.
        int differing = 0, inked = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                // Each picture is tested against the other, since one direction is not enough: a
                // blank result of ours has no ink to look up, and extra ink of ours is not met
                // when starting from theirs.
                for (const auto &[a, b] :
                    { std::pair { &theirs, &ours }, std::pair { &ours, &theirs } }) {
                    if (!ink(*a, x, y))
                        continue;
                    ++inked;
                    bool near = false;
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        for (int dx = -1; dx <= 1 && !near; ++dx) {
                            const int u = x + dx, v = y + dy;
                            // The bounds come first, as QImage::pixel() must not be asked for a
                            // position outside the image; a neighbour beyond the edge counts as no
                            // ink.
                            near = u >= 0 && v >= 0 && u < size.width() && v < size.height()
                                && ink(*b, u, v);
                        }
                    differing += near ? 0 : 1;
                }
            }
        }
        // Two blank pictures would agree perfectly, so this demands real content. The count is the
        // ink of both pictures together.
        EXPECT_GT(inked, 1000) << "drawing " << index;
        EXPECT_EQ(differing, 0) << "drawing " << index;
        if (differing) {
            theirs.save(QStringLiteral("/tmp/svg-theirs-%1.png").arg(index));
            ours.save(QStringLiteral("/tmp/svg-ours-%1.png").arg(index));
        }
        ++index;
    }
}

TEST(SvgReader, FilesMadeToHurt)
{
    struct Case
    {
        const char *what;
        QByteArray svg;
        bool limit; // ECadLimit rather than ECadFormatError
    };
    // Entity a is 15 characters, and each of the ten from b to k names the one before it ten
    // times, so &k; would unfold to 15 times 10^10, or 150 billion, characters. The file itself
    // stays tiny, so its size gives no warning.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"lollollollollol\">";
    for (char c = 'b'; c <= 'k'; ++c)
        laughs += QByteArray("<!ENTITY ") + c + " \"" + QByteArray("&") + char(c - 1) + ";"
            + QByteArray("&") + char(c - 1) + ";&" + char(c - 1) + ";&" + char(c - 1) + ";&"
            + char(c - 1) + ";&" + char(c - 1) + ";&" + char(c - 1) + ";&" + char(c - 1) + ";&"
            + char(c - 1) + ";&" + char(c - 1) + ";\">";
    laughs += "]><svg><text>&k;</text></svg>";
    // One group more than the depth bound, with each group closed again, so the document is
    // well-formed and depth is the only ground for refusing it.
    QByteArray deep = "<svg>";
    for (int i = 0; i < svglimits::MaxDepth + 1; ++i)
        deep += "<g>";
    deep += "<line x2=\"1\" stroke=\"black\"/>";
    for (int i = 0; i < svglimits::MaxDepth + 1; ++i)
        deep += "</g>";
    deep += "</svg>";
    // Polylines each within the command bound, together beyond the vertex bound.
    QByteArray many = "<svg>";
    const long long perPolyline = svglimits::MaxPathCommands - 1;
    many.reserve(qsizetype(svglimits::MaxVertices + perPolyline) * 4 + 256);
    // n is the number of vertices already written, and the loop runs while that is not above the
    // bound, so the total ends beyond it: with a bound of 10 and 4 per polyline it stops after 12.
    for (long long n = 0; n <= svglimits::MaxVertices; n += perPolyline) {
        many += "<polyline stroke=\"black\" points=\"";
        for (long long i = 0; i < perPolyline; ++i)
            many += "1 1 ";
        many += "\"/>";
    }
    many += "</svg>";
    // The two kinds of refusal are kept apart: text that is not usable SVG gives a format error,
    // while a well-formed file that nests or holds too much gives a limit error. A numeral of 80
    // digits and the entity expansion count as the first kind.
    const Case cases[] = {
        { "empty", "", false },
        { "not XML", "0\nSECTION\n2\nHEADER\n", false },
        { "not well-formed", "<svg><g></svg>", false },
        { "cut short", "<svg><line x1=\"0\"", false },
        { "another root", "<html><svg/></html>", false },
        { "a billion laughs", laughs, false },
        { "a number too long",
            "<svg><line x1=\"" + QByteArray(80, '1') + "\" stroke=\"red\"/></svg>", false },
        { "a path number too long", "<svg><path d=\"M0 0L" + QByteArray(80, '1') + " 0\"/></svg>",
            false },
        { "groups nested too deep", deep, true },
        { "more vertices than the limit", many, true },
    };
    for (const Case &c : cases) {
        try {
            LoadSvg(c.svg);
            ADD_FAILURE() << c.what << " was read";
        } catch (const ECadLimit &) {
            EXPECT_TRUE(c.limit) << c.what;
        } catch (const ECadFormatError &) {
            EXPECT_FALSE(c.limit) << c.what;
        }
    }
}

TEST(SvgReader, SkipsWhatItCannotUse)
{
    // Outside files and addresses are never opened: pictures and references are skipped,
    // external entities are not read.
    const QByteArray outside
        = R"~(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/passwd">]>)~"
          R"~(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><image xlink:href="file:///etc/passwd" width="9" height="9"/>)~"
          R"~(<use xlink:href="http://127.0.0.1:9/x.svg#a"/><foreignObject><p>x</p></foreignObject>)~"
          R"~(<text x="1" y="1">a&x;b</text><defs><rect id="r" width="9" height="9"/></defs></svg>)~";
    // Two outcomes pass: the file loads with the entity left unread, or it is refused with a
    // format error. Other exceptions fail the test.
    try {
        const auto d = LoadSvg(outside);
        // The three are the image, the use and the foreignObject; the text and the defs do not
        // count as unknown.
        EXPECT_EQ(d->Skipped.UnknownEntities, 3);
        for (const auto &e : d->Entities)
            EXPECT_FALSE(e->Text.contains(QLatin1String("root"))) << e->Text.toStdString();
    } catch (const ECadFormatError &) {
        // Refusing the entity is as good as not reading it.
    }

    // Values that are no numbers, infinite or too large skip their element.
    const auto d = LoadSvg(
        mm(R"~(<line x1="1e999" x2="1" stroke="red"/><line x1="nan" x2="1" stroke="red"/>)~"
           R"~(<rect width="1e300" height="1" transform="scale(1e300)"/>)~"
           R"~(<path d="M0 0 L1e20 0" stroke="red"/><line x2="1" stroke="red"/>)~"));
    // Of the five elements three are skipped and two are drawn. The two lines are the last one and
    // one of the pair with a bad x1, which comes out starting at 0. The rect, whose width
    // overflows a double once scaled, and the path leave nothing behind.
    EXPECT_EQ(d->Skipped.InvalidValues, 3);
    EXPECT_EQ(text(describe(*d)),
        text(
            QStringList({ "line 0 0000ff | (0,100) (1,100)", "line 0 0000ff | (0,100) (1,100)" })));
}

TEST(SvgReader, FileProgressAndTheMissingFile)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("plan.svg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(mm(R"~(<line x2="1" stroke="red"/>)~"));
    // Closing flushes the buffered bytes, which must happen before the reader opens the file by
    // name.
    file.close();
    QList<TProgressStage> stages;
    const auto d = LoadSvgFile(file.fileName(), [&](TProgressStage s, int percent) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
        stages << s;
    });
    EXPECT_EQ(d->Entities.size(), 1u);
    // Must stop the test when it fails, as first() and last() below need a list that is not empty.
    ASSERT_GE(stages.size(), 2);
    EXPECT_EQ(stages.first(), psStarting);
    EXPECT_EQ(stages.last(), psEnding);
    // A file that is not there raises the same type as malformed content, so a caller needs one
    // handler for both. The call also shows that the progress callback may be left out.
    EXPECT_THROW(LoadSvgFile(dir.filePath(QStringLiteral("missing.svg"))), ECadFormatError);
}
