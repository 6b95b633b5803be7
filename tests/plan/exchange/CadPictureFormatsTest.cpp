// Plotter and SVG drawings through the exchange into the plan: which shapes each element
// becomes, the layers of pens and groups with their colours, and a small floor plan in each
// format imported into a range and drawn (pictures under build/artifacts/plan).
#include "tests/plan/exchange/CadImportFixture.h"
#include "tests/plan/exchange/FloorPlanDrawings.h"

#include "plan/exchange/CadImportEntry.h"
#include "plan/shapes/Arc.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/Layer.h"
#include "plan/shapes/PolyLine.h"
#include "plan/shapes/TextObject.h"
#include "platform/canvas/RecordingCanvas.h"
#include "tests/support/TestSupport.h"

#include <QDir>

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;

namespace {

// The casts run in order and the first match names the shape; a null pointer matches none and
// gives "other".
QString kindOf(const TBaseShape *s)
{
    if (dynamic_cast<const THatch *>(s))
        return QStringLiteral("fill");
    if (dynamic_cast<const TTextObject *>(s))
        return QStringLiteral("text");
    if (dynamic_cast<const TArc *>(s))
        return QStringLiteral("arc");
    if (dynamic_cast<const TEllipse *>(s))
        return QStringLiteral("ellipse");
    if (dynamic_cast<const TPolyLinie *>(s))
        return QStringLiteral("polyline");
    return QStringLiteral("other");
}

// Per shape: kind, layer name, pen colour and colour mode.
QStringList shapesOf(const TZokCad &cad)
{
    QStringList out;
    for (const TBaseShape *s : cad.Shapes) {
        // A shape whose layer GUID is not among the plan's layers shows as "?".
        QString layer = QStringLiteral("?");
        for (const TLayer *l : cad.Layers)
            if (l->GUID == s->FLayer)
                layer = l->Name;
        // Colours hold red in the lowest byte, so an SVG stroke of #0000ff prints as ff0000. Six
        // digits are a minimum: a larger value such as 2fffffff prints in full.
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(kindOf(s), layer)
                   .arg(s->FPen.Color, 6, 16, QLatin1Char('0'))
                   .arg(s->FColorMode == cmLAYERDefinesColor ? QStringLiteral("by layer")
                                                             : QStringLiteral("own"));
    }
    return out;
}

std::string text(const QStringList &lines)
{
    // One string with line breaks lets a failed comparison show which shape lines differ.
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST_F(CadImport, PlotterFilesIntoThePlan)
{
    // Plotter units are 1/40 mm. Pen 2 draws a run of 4000 units (100 mm) and a circle of radius
    // 400 (10 mm, or 0.01 m); pen 1 draws an edged rectangle, a filled one, a quarter arc about
    // the origin and a label ended by the byte 03. The six shapes below come in that order.
    const QString file = write(QStringLiteral("plan.plt"),
        "IN;PC2,255,0,0;PW0.5,2;SP2;PD4000,0;PU;CI400;SP1;PU0,0;EA4000,4000;RA2000,2000;"
        "PU2000,0;PD;AA0,0,90;PU0,4000;LBRoom\x03");
    run(readRecord(file));
    // Everything but the text leaves its colour to the layer of its pen; the text carries its own.
    EXPECT_EQ(text(shapesOf(cad)),
        text({ "polyline Pen 2 2fffffff by layer", "ellipse Pen 2 2fffffff by layer",
            "polyline Pen 1 2fffffff by layer", "fill Pen 1 2fffffff by layer",
            "arc Pen 1 2fffffff by layer", "text Pen 1 000000 own" }));
    const TLayer *pen2 = cad.GetLayerByName(QStringLiteral("Pen 2"));
    ASSERT_TRUE(pen2);
    // PC2,255,0,0 makes pen 2 red, which sits in the lowest byte, and PW0.5,2 sets its width.
    EXPECT_EQ(pen2->Pen.Color, 0x0000FF);
    EXPECT_DOUBLE_EQ(pen2->LineWidth, 0.5);
    // Millimetres into metres, own coordinates from the drawing's upper left corner: the
    // first run goes 100 mm along X.
    const TBaseShape *run = cad.Shapes[0];
    ASSERT_EQ(run->Points.size(), 2);
    EXPECT_NEAR(run->Points[1].X - run->Points[0].X, 0.1, 1e-6);
    EXPECT_NEAR(run->Points[1].Y - run->Points[0].Y, 0, 1e-6);
    EXPECT_NEAR(dynamic_cast<const TEllipse *>(cad.Shapes[1])->FRadiusX, 0.01, 1e-6);
    // Four corners, then the first one again.
    EXPECT_EQ(cad.Shapes[2]->Points.size(), 5) << "an edged rectangle is closed";
    EXPECT_EQ(dynamic_cast<const TTextObject *>(cad.Shapes[5])->Text(), QStringLiteral("Room"));
}

TEST_F(CadImport, SvgFilesIntoThePlan)
{
    // The view box maps 100 user units onto 100 mm, so one unit is 1 mm, or 0.001 m in the plan:
    // width 100 gives 0.1, height 50 gives 0.05 and r 5 gives 0.005.
    const QString file = write(QStringLiteral("plan.svg"),
        R"~(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">)~"
        R"~(<g id="Walls" stroke="#0000ff" fill="none"><rect x="0" y="0" width="100" height="50"/>)~"
        R"~(<line x1="50" y1="0" x2="50" y2="50"/></g>)~"
        R"~(<g id="Furniture"><circle cx="20" cy="20" r="5" stroke="red" fill="none"/>)~"
        R"~(<rect x="70" y="10" width="10" height="10" fill="#00ff00" stroke="black"/></g>)~"
        R"~(<text x="5" y="45" font-size="4">Hall</text></svg>)~");
    run(readRecord(file));
    // A group's id becomes the layer name, and the text outside both groups lands on layer 0. The
    // rectangle with fill and stroke makes two shapes, the fill before its outline.
    EXPECT_EQ(text(shapesOf(cad)),
        text({ "polyline Walls ff0000 own", "polyline Walls ff0000 own",
            "ellipse Furniture 0000ff own", "fill Furniture 00ff00 own",
            "polyline Furniture 000000 own", "text 0 000000 own" }));
    ASSERT_TRUE(cad.GetLayerByName(QStringLiteral("Walls")));
    const TBaseShape *wall = cad.Shapes[0];
    ASSERT_EQ(wall->Points.size(), 5);
    EXPECT_NEAR(wall->Points[1].X - wall->Points[0].X, 0.1, 1e-6);
    EXPECT_NEAR(wall->Points[2].Y - wall->Points[1].Y, 0.05, 1e-6) << "Y keeps the SVG's way down";
    EXPECT_NEAR(dynamic_cast<const TEllipse *>(cad.Shapes[2])->FRadiusX, 0.005, 1e-6);
}

// One floor plan in each format, fitted into the range (2, 1)-(12, 8) and drawn.
TEST_F(CadImport, FloorPlansIntoARange)
{
    const QByteArray plot = floorplans::plotterFloorPlan();
    const QByteArray svg = floorplans::svgFloorPlan();
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *picture;
        int shapes;
    };
    const Case cases[] = {
        { "floor.plt", plot, "exchange-floorplan-hpgl.png", 12 },
        { "floor.svg", svg, "exchange-floorplan-svg.png", 12 },
    };
    for (const Case &c : cases) {
        // One plan serves both formats, so the previous shapes have to go before the count below
        // can hold.
        cad.Clear();
        cad.SetRatio(100);
        const QString file = write(QString::fromLatin1(c.name), c.bytes);
        // The entry named after DXF takes plotter and SVG files as well.
        ImportFromDXF(cad, file, MyPoint(2, 1), MyPoint(12, 8), true, false, false, false, false);
        EXPECT_EQ(int(cad.Shapes.size()), c.shapes) << c.name;
        // Everything lies in the range.
        for (const TBaseShape *s : cad.Shapes)
            for (const TMyPoint &p : s->Points) {
                // Plan units are metres, so the tolerance is 1 mm.
                EXPECT_GE(p.X, 2 - 1e-3) << c.name;
                EXPECT_LE(p.X, 12 + 1e-3) << c.name;
                EXPECT_GE(p.Y, 1 - 1e-3) << c.name;
                EXPECT_LE(p.Y, 8 + 1e-3) << c.name;
            }
        platform::canvas::TRecordingCanvas canvas(560, 360);
        // The ground is painted solid white first, so that a pixel of another colour counts as
        // drawn.
        canvas.Brush().Color = platform::canvas::clWhite;
        canvas.Brush().Style = platform::canvas::TBrushStyle::bsSolid;
        canvas.FillRect(platform::canvas::TRect { 0, 0, 560, 360 });
        cad.DrawDocument(canvas, false);
        int inked = 0;
        const QImage &picture = canvas.Picture();
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                inked += (picture.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        // The picture has 560 x 360 = 201600 pixels, so 2000 is about one percent: enough to tell
        // a drawn plan from an empty page.
        EXPECT_GT(inked, 2000) << c.name;
        EXPECT_TRUE(picture.save(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                                     .filePath(QString::fromLatin1(c.picture))))
            << c.picture;
    }
}
