// The basic shapes as they land on a 96 dpi canvas, pixel for pixel: each case is compared
// with a reviewed reference picture under tests/plan/shapes/reference, and saved under
// build/artifacts/plan for a person to look at.
#include "ShapeDrawFixture.h"

#include "plan/shapes/Arc.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/Rectangle.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/ShapeFactory.h"

#include <QFile>

#include <functional>

using namespace plan;
using platform::canvas::clWhite;

namespace {

// Paints shapes on the canvas of the base fixture and compares the result with stored pictures.
// make() creates a shape and hands it to cad, draw() paints that one shape, and expectReference()
// judges whatever the canvas holds at that moment, so the canvas has to be cleared between
// pictures.
struct BasicShapePixels : ShapeDrawFixture
{
    void SetUp() override
    {
        ShapeDrawFixture::SetUp();
        clear();
    }

    // Returns a plain pointer for setting further fields: the shape has been given to cad with
    // AddShape and is not deleted here. The points may be left out for shapes that get theirs from
    // BuildArc or AddBezierPoint.
    template <typename T> T *make(TShapeObject code, const QList<QPointF> &pixels = {})
    {
        auto *s = dynamic_cast<T *>(cad.NewShape(code));
        EXPECT_NE(s, nullptr);
        s->FColorIndex = 0;
        for (const QPointF &p : pixels)
            s->AddPoint(at(p.x(), p.y()));
        cad.AddShape(s);
        return s;
    }

    void draw(TBaseShape &s) { s.Draw(canvas, false, false, false, false, false, false); }

    // The picture against its reference; the picture is saved whatever the outcome.
    void expectReference(const QString &name)
    {
        // Both pictures are brought to RGB32, so the pixel values compare as plain colours
        // whatever format the file was stored in.
        const QImage actual = canvas.Picture().convertToFormat(QImage::Format_RGB32);
        const QString artifact = QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                                     .filePath(QStringLiteral("basic-") + name);
        // Saving comes before the reference is loaded, because the assertions below leave the
        // function early and the picture is needed most when they fail.
        EXPECT_TRUE(actual.save(artifact));
        const QString path = testsupport::sourceDir()
            + QStringLiteral("/tests/plan/shapes/reference/basic-") + name;
        QImage reference(path);
        // A failed ASSERT returns from this function alone, so the calling loop still goes on to
        // the next shape.
        ASSERT_FALSE(reference.isNull()) << "no reference picture " << path.toStdString()
                                         << "; this run's is " << artifact.toStdString();
        reference = reference.convertToFormat(QImage::Format_RGB32);
        // The loop below reads both pictures at the same coordinates, so a different size has to
        // end the comparison first.
        ASSERT_EQ(reference.size(), actual.size());
        int differing = 0;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x)
                differing += actual.pixel(x, y) != reference.pixel(x, y);
        EXPECT_EQ(differing, 0) << name.toStdString() << " differs from " << path.toStdString()
                                << "; this run's picture: " << artifact.toStdString();
    }
};

TEST_F(BasicShapePixels, ShapesMatchTheirReviewedPictures)
{
    // The closures are stored here and run later, one at a time, in the loop at the end, after the
    // canvas has been cleared.
    struct Case
    {
        QString name;
        std::function<void()> paint;
    };
    const Case cases[] = {
        { QStringLiteral("polyline-bulge-arrows.png"),
            [&] {
                auto *s = make<TBaseShape>(soPolyLine, { { 40, 200 }, { 160, 200 }, { 260, 120 } });
                s->Points[0].bulge = 0.6;
                s->FArrowType = 1;
                s->FArrowPoints = 2;
                s->FArrowLengthMM = 4;
                draw(*s);
            } },
        { QStringLiteral("polygon-self-crossing.png"),
            [&] {
                auto *s = make<TPolygon>(soPolygon,
                    { { 60, 60 }, { 300, 60 }, { 60, 240 }, { 300, 240 }, { 180, 20 } });
                s->FBrush.Color = 0x80C0FF;
                s->FBrush.Style = platform::canvas::TBrushStyle::bsSolid;
                draw(*s);
            } },
        { QStringLiteral("rectangle-solid.png"),
            [&] {
                auto *s = make<TRectangle>(
                    soRectangle, { { 80, 70 }, { 320, 70 }, { 320, 230 }, { 80, 230 } });
                s->FSolidFuellung = true;
                s->FBrush.Color = 0x40A040;
                s->SetLineWidthMM(0.5);
                // The fill goes first so that the outline lies on top of it; in the other order
                // the fill would cover the inner half of the line.
                s->DrawSolidFuellung(canvas, false, false);
                draw(*s);
            } },
        { QStringLiteral("circle.png"),
            [&] {
                // Just the centre and the radii are set. Construct is not called after that, so
                // Draw itself has to lay out the outline from the current radii.
                auto *s = make<TEllipse>(soEllipse, { { 200, 150 } });
                s->FRadiusX = metres(100);
                s->FRadiusY = metres(100);
                draw(*s);
            } },
        { QStringLiteral("ellipse-turned.png"),
            [&] {
                auto *s = make<TEllipse>(soEllipse, { { 200, 150 } });
                s->FRadiusX = metres(150);
                s->FRadiusY = metres(60);
                s->FAngle = 30;
                draw(*s);
            } },
        { QStringLiteral("arc-full.png"),
            [&] {
                auto *s = make<TArc>(soArc);
                s->BuildArc(at(200, 150), metres(120), metres(80), 45, 45);
                draw(*s);
            } },
        { QStringLiteral("arc-pie.png"),
            [&] {
                auto *s = make<TArc>(soArc);
                s->FDrawFromMittelPunkt = true;
                s->BuildArc(at(200, 170), metres(120), metres(120), 20, 160);
                draw(*s);
            } },
        { QStringLiteral("bezier-smoothed.png"),
            [&] {
                auto *s = make<TBezier>(soBezier);
                for (const QPointF &p : { QPointF(40, 250), QPointF(120, 60), QPointF(220, 220),
                         QPointF(360, 50) })
                    s->AddBezierPoint(at(p.x(), p.y()), false);
                draw(*s);
            } },
        { QStringLiteral("curved-polygon.png"),
            [&] {
                auto *s = make<TCurvedPolygon>(soCurvedPolygon,
                    { { 60, 240 }, { 120, 40 }, { 260, 80 }, { 340, 260 } });
                s->FBrush.Color = 0xC0C0FF;
                s->FBrush.Style = platform::canvas::TBrushStyle::bsSolid;
                // Builds the smoothed outline from the four control points before it is painted.
                s->Construct();
                draw(*s);
            } },
        { QStringLiteral("revision-cloud.png"),
            [&] {
                auto *s = make<TRevisionCloud>(
                    soRevisionCloud, { { 60, 60 }, { 340, 60 }, { 340, 240 }, { 60, 240 } });
                s->FSegCount = 12;
                draw(*s);
            } },
    };
    for (const Case &c : cases) {
        // Wipes the previous case's picture. Its shape stays in cad, but draw() paints just the
        // shape it is given, so the earlier ones do not show up again.
        clear();
        c.paint();
        expectReference(c.name);
    }
}

// The four anchors of a circle lie on it: their pixels are inked.
TEST_F(BasicShapePixels, CircleInksItsFourAnchorPixels)
{
    auto *s = make<TEllipse>(soEllipse, { { 200, 150 } });
    s->FRadiusX = metres(100);
    s->FRadiusY = metres(100);
    draw(*s);
    // The centre (200, 150) plus or minus 100 pixels: right, top, left and bottom. The centre
    // itself must stay blank, as the circle has no fill.
    for (const QPoint &p : { QPoint(300, 150), QPoint(200, 50), QPoint(100, 150), QPoint(200, 250) })
        EXPECT_TRUE(inked(p.x(), p.y())) << p.x() << "," << p.y();
    EXPECT_FALSE(inked(200, 150));
}

// Clockwise the arc's outline runs backwards: the same curve, only the pixels where a stroke
// starts and ends may differ.
TEST_F(BasicShapePixels, QuarterArcLooksTheSameInBothDirections)
{
    QImage pictures[2];
    for (bool ccw : { true, false }) {
        clear();
        auto *s = make<TArc>(soArc);
        s->FCounterClockWise = ccw;
        s->BuildArc(at(150, 200), metres(140), metres(140), 0, 90);
        draw(*s);
        // copy() makes an independent picture; the canvas is cleared and painted again in the next
        // round.
        pictures[ccw ? 0 : 1] = canvas.Picture().copy();
        canvas.Picture().save(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                                  .filePath(ccw ? QStringLiteral("basic-arc-quarter-ccw.png")
                                                : QStringLiteral("basic-arc-quarter-cw.png")));
    }
    int inkedCount = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            inkedCount += pictures[0].pixel(x, y) != QColor(Qt::white).rgb();
            if (pictures[0].pixel(x, y) == pictures[1].pixel(x, y))
                continue;
            // The quarter has its centre at (150, 200) and a radius of 140, so it runs between
            // (290, 200) and (150, 60). Differences are allowed within one pixel of these two
            // ends, a block of 3 by 3 each.
            const bool nearEnd = (std::abs(x - 290) <= 1 && std::abs(y - 200) <= 1)
                || (std::abs(x - 150) <= 1 && std::abs(y - 60) <= 1);
            EXPECT_TRUE(nearEnd) << "differs at " << x << "," << y;
        }
    // Two blank pictures would agree everywhere, so there has to be ink. The arc is 140 * pi / 2,
    // about 220 pixels long, and a thin line along it inks roughly 200, well above the limit.
    EXPECT_GT(inkedCount, 150);
}

} // namespace
