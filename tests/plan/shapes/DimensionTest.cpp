// Chain dimensions: measure points and their order, captions, the parts drawn at every
// measure point, the hit test and exact pixels of a chain.
#include "ShapeDrawFixture.h"

#include "plan/shapes/Dimension.h"
#include "plan/shapes/ShapeFactory.h"

#include <cmath>

using namespace plan;
using platform::canvas::TRecordingCanvas;

namespace {

struct DimensionTest : ShapeDrawFixture
{
    TDimension *dimension(const QList<TMyPoint> &points)
    {
        auto *d = dynamic_cast<TDimension *>(cad.NewShape(soDimension));
        for (const TMyPoint &p : points)
            d->AddPoint(p);
        cad.AddShape(d);
        return d;
    }
    void draw(TDimension &d)
    {
        clear();
        d.Draw(canvas, false, false, false, false, false, false);
    }
    QStringList captions() const
    {
        QStringList texts;
        for (const auto &call : canvas.CallsNamed(QStringLiteral("TextOut")))
            texts << call.Text;
        return texts;
    }
    static QString chain(const TDimension &d)
    {
        QStringList parts;
        for (const TDimensionMP &m : d.DimPoints)
            parts << QStringLiteral("(%1,%2)").arg(m.mp.X).arg(m.mp.Y);
        return parts.join(QLatin1Char(' '));
    }
};

TEST_F(DimensionTest, MeasurePointsCaptionsAndTheirOrder)
{
    struct Case
    {
        const char *what;
        QList<TMyPoint> points;
        QString chain;
        QStringList captions;
        std::function<void(TDimension &)> set = [](TDimension &) {};
    };
    const Case cases[] = {
        { "one section", { MyPoint(0, 0), MyPoint(4, 0), MyPoint(2, 1) },
            QStringLiteral("(4,1) (0,1)"), { QStringLiteral("4") } },
        { "a further point splits the chain",
            { MyPoint(0, 0), MyPoint(4, 0), MyPoint(2, 1), MyPoint(1, 5) },
            QStringLiteral("(4,1) (1,1) (0,1)"), { QStringLiteral("3"), QStringLiteral("1") } },
        { "below a metre in centimetres", { MyPoint(0, 0), MyPoint(0.75f, 0), MyPoint(0.25f, -1) },
            QStringLiteral("(0.75,-1) (0,-1)"), { QStringLiteral("75") } },
        { "the fixed caption for every section",
            { MyPoint(0, 0), MyPoint(4, 0), MyPoint(2, 1), MyPoint(3, 2) },
            QStringLiteral("(4,1) (3,1) (0,1)"), { QStringLiteral("ca."), QStringLiteral("ca.") },
            [](TDimension &d) {
                d.FAutoCaption = false;
                d.FCaption = QStringLiteral("ca.");
            } },
        { "P2 on the base line", { MyPoint(0, 0), MyPoint(4, 0), MyPoint(2, 0) },
            QStringLiteral("(4,0) (0,0)"), { QStringLiteral("4") } },
        // The foot of the fourth point is P0: its measure point lies on the dimension line.
        { "a further point whose foot is P0",
            { MyPoint(0, 0), MyPoint(4, 0), MyPoint(2, 1), MyPoint(0, 3) },
            QStringLiteral("(4,1) (0,1) (0,1)"), { QStringLiteral("4"), QStringLiteral("0") } },
        { "a further point beyond P0",
            { MyPoint(0, 0), MyPoint(4, 0), MyPoint(2, 1), MyPoint(-1, 3) },
            QStringLiteral("(4,1) (0,1) (-1,1)"), { QStringLiteral("4"), QStringLiteral("1") } },
    };
    for (const Case &c : cases) {
        TDimension &d = *dimension(c.points);
        c.set(d);
        draw(d);
        EXPECT_EQ(chain(d), c.chain) << c.what;
        EXPECT_EQ(captions(), c.captions) << c.what;
        EXPECT_EQ(d.HelpPoints.size(), 2 * d.DimPoints.size()) << c.what;
    }
    // A horizontal chain writes its captions unturned.
    TDimension &h = *dimension({ MyPoint(0, 0), MyPoint(4, 0), MyPoint(2, 1) });
    draw(h);
    EXPECT_EQ(canvas.CallsNamed(QStringLiteral("TextOut")).first().Escapement, 0);
}

TEST_F(DimensionTest, HelpLinesAreDrawnAndHitUnlessSwitchedOff)
{
    TDimension &d = *dimension({ MyPoint(0, 0), MyPoint(4, 0), MyPoint(2, 3) });
    draw(d);
    // Dimension line, two overhangs, and per measure point extension line, tick, help line.
    EXPECT_EQ(canvas.CallsNamed(QStringLiteral("LineTo")).size(), 9);
    // Halfway along the help line over P0.
    const TMyPoint onHelpLine = MyPoint(0, 1.5f);
    TBaseShape *hit = nullptr;
    EXPECT_TRUE(d.IsClicked(onHelpLine, &canvas, hit, 3));
    EXPECT_EQ(hit, &d);
    d.FHelpLineDist = -1;
    draw(d);
    EXPECT_EQ(canvas.CallsNamed(QStringLiteral("LineTo")).size(), 7);
    EXPECT_FALSE(d.IsClicked(onHelpLine, &canvas, hit, 3));
    EXPECT_TRUE(d.IsClicked(MyPoint(2, 3), &canvas, hit, 3)) << "the dimension line";
}

TEST_F(DimensionTest, DegenerateChainsDrawLittleAndStayHittable)
{
    // Coinciding base points: nothing drawn; the hit test falls back to the segment.
    TDimension &same = *dimension({ MyPoint(1, 1), MyPoint(1, 1), MyPoint(3, 3) });
    draw(same);
    EXPECT_TRUE(canvas.Calls().isEmpty() || canvas.CallsNamed(QStringLiteral("LineTo")).isEmpty());
    EXPECT_TRUE(same.DimPoints.isEmpty());
    TBaseShape *hit = nullptr;
    EXPECT_TRUE(same.IsClicked(MyPoint(2, 2), &canvas, hit, 3));

    // Two points: the base line only.
    TDimension &two = *dimension({ MyPoint(0, 2), MyPoint(4, 2) });
    draw(two);
    EXPECT_EQ(canvas.CallsNamed(QStringLiteral("LineTo")).size(), 1);
    EXPECT_TRUE(two.IsClicked(MyPoint(2, 2), &canvas, hit, 3));
    EXPECT_FALSE(two.IsClicked(MyPoint(2, 4), &canvas, hit, 3));
    const TMyPoint tl = two.GetTopLeft(), rb = two.GetRightBottom();
    EXPECT_TRUE(std::isfinite(tl.X) && std::isfinite(rb.Y));

    // Many points: a chain of 9,999 sections, bounds over the dimension line.
    QList<TMyPoint> many { MyPoint(0, 0), MyPoint(100, 0), MyPoint(50, -1) };
    for (int k = 1; k < 9998; ++k)
        many << MyPoint(float(k) / 100, 2);
    TDimension &chainOf = *dimension(many);
    cad.SetZoom(0.05f);
    draw(chainOf);
    EXPECT_EQ(chainOf.DimPoints.size(), 9999);
    EXPECT_EQ(canvas.CallsNamed(QStringLiteral("TextOut")).size(), 9998);
    EXPECT_FLOAT_EQ(chainOf.GetTopLeft().Y, -1);
    EXPECT_TRUE(chainOf.IsClicked(MyPoint(50, -1), &canvas, hit, 3));
}

TEST_F(DimensionTest, ExportAddsTheLinesAndCaptionsInPlanMetres)
{
    TDimension &d = *dimension({ MyPoint(0, 0), MyPoint(4, 0), MyPoint(2, 1) });
    d.CreateExportItems();
    const auto &items = cad.ExportUtil.ExportItems;
    ASSERT_EQ(items.size(), 10); // 9 lines and one caption
    EXPECT_EQ(items.first().ItemType, epLine);
    EXPECT_EQ(items.first().P1, (TMyExPoint { 4, 1 }));
    EXPECT_EQ(items.first().P2, (TMyExPoint { 0, 1 }));
    const TExportItem &caption = items[5]; // after the first measure point's four lines
    EXPECT_EQ(caption.ItemType, epText);
    EXPECT_EQ(caption.FText, QStringLiteral("4"));
    EXPECT_EQ(caption.FFontName, QStringLiteral("Arial"));
    EXPECT_EQ(caption.FFontHeight, 0);
    TDimension &flat = *dimension({ MyPoint(1, 1), MyPoint(1, 1), MyPoint(3, 3) });
    flat.CreateExportItems();
    EXPECT_TRUE(cad.ExportUtil.ExportItems.isEmpty());
}

// The chain drawn by hand from its construction: dimension line, overhangs, extension lines,
// ticks and help lines, compared pixel for pixel.
TEST_F(DimensionTest, ChainPixelsWithTicksAndOverhangs)
{
    TDimension &d = *dimension({ MyPoint(1, 1), MyPoint(8, 1), MyPoint(4, 3), MyPoint(3.5f, 6) });
    d.FAutoCaption = false; // no caption text: only lines
    d.FColorIndex = 0;
    d.FPen.Color = 0;
    draw(d);
    screenshot(QStringLiteral("dimension-chain.png"));

    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    platform::canvas::TCanvas expected(&image);
    const double m = cad.GetMeterFromPixel(std::abs(cad.GetFontSize(2.0, expected, false)));
    auto line = [&](double x1, double y1, double x2, double y2) {
        const TPoint a = MyPointToPoint(cad.DrawPointFromLogical(MyPoint(float(x1), float(y1))));
        const TPoint b = MyPointToPoint(cad.DrawPointFromLogical(MyPoint(float(x2), float(y2))));
        expected.MoveTo(a.x(), a.y());
        expected.LineTo(b.x(), b.y());
    };
    const double y = 3; // the dimension line; the base line is at y = 1
    line(8, y, 1, y);
    line(8 + m, y, 8, y);
    line(1 - m, y, 1, y);
    const double s = m / std::sqrt(2.0);
    for (double x : { 8.0, 3.5, 1.0 }) {
        line(x, y - m, x, y + m);
        line(x + s, y - s, x - s, y + s);
        line(x, 1 + m, x, y);
    }
    expected.FinishPainting();
    const QImage actual = canvas.Picture();
    int differences = 0;
    for (int py = 0; py < 300; ++py)
        for (int px = 0; px < 400; ++px)
            differences
                += (actual.pixel(px, py) != 0xFFFFFFFF) != (image.pixel(px, py) != 0xFFFFFFFF);
    EXPECT_EQ(differences, 0);

    // The same chain as the user sees it, with its captions (checked as calls above).
    d.FAutoCaption = true;
    draw(d);
    EXPECT_EQ(captions().size(), 2);
    screenshot(QStringLiteral("dimension-chain-captions.png"));
}

} // namespace
