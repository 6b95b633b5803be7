// The paint leaves out the drawing of plain shapes that lie wholly beside the back buffer
// (the undo of a large deletion repaints every restored, selected shape). Seeded plans of
// mixed kinds, painted with and without that, must give the same pixels, the same places of
// the operation marks, and the same canvas state to every shape drawn after such shapes.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/OperationMark.h"
#include "plan/shapes/PolyLine.h"
#include "plan/shapes/Rectangle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <random>

using namespace plan;
using namespace plantest;
using platform::canvas::TCanvas;
using platform::canvas::TPenStyle;

namespace {

// A rectangle of its own kind (always drawn) that writes the canvas state it finds.
class TStateWitness : public TRectangle
{
public:
    TStateWitness(TZokCad *AOwner, QStringList *ALog)
        : TRectangle(AOwner)
        , FLog(ALog)
    {
    }
    void Draw(TCanvas &ACanvas, bool ASel, bool ACentre, bool AQuick, bool APrint, bool ANoMove,
        bool ACheck) override
    {
        const auto &pen = ACanvas.Pen();
        const auto &brush = ACanvas.Brush();
        FLog->append(QStringLiteral("%1 %2 %3 %4 | %5 %6 | %7,%8 | %9 %10")
                         .arg(pen.Color)
                         .arg(pen.Width)
                         .arg(int(pen.Style))
                         .arg(int(pen.Mode))
                         .arg(brush.Color)
                         .arg(int(brush.Style))
                         .arg(ACanvas.PenPos().x())
                         .arg(ACanvas.PenPos().y())
                         .arg(ACanvas.Font().Name)
                         .arg(ACanvas.Font().Height()));
        TRectangle::Draw(ACanvas, ASel, ACentre, AQuick, APrint, ANoMove, ACheck);
    }

private:
    QStringList *FLog;
};

struct Painted
{
    QImage Back, Surface;
    QList<QList<int>> Marks;
    QStringList States;
};

struct OffImagePaint : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    QStringList log;
    std::mt19937 rng { 93 };

    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    int pick(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

    // A rectangle or polyline with varied pens, centre points, selected points and the
    // settings that keep a shape from being left out (fill, arrow heads, bulges).
    void addPlain(double x, double y)
    {
        const float w = float(uniform(0.05, 3)), h = float(uniform(0.05, 3));
        TBaseShape *shape = nullptr;
        if (chance(0.5)) {
            shape = cad.AddShape(soRectangle, { MyPoint(float(x), float(y)),
                MyPoint(float(x) + w, float(y) + h) });
            shape->FSolidFuellung = chance(0.1);
        } else {
            QList<TMyPoint> points;
            for (int k = 0, n = pick(2, 5); k < n; ++k)
                points.append(MyPoint(float(x + uniform(0, w)), float(y + uniform(0, h))));
            if (chance(0.1))
                points[0].bulge = 0.5f;
            shape = cad.AddShape(soPolyLine, points);
            if (chance(0.1))
                shape->FArrowType = 1;
        }
        shape->FPen.Width = chance(0.2) ? pick(2, 40) : 1;
        shape->FPen.Style = chance(0.2) ? TPenStyle::psDash : TPenStyle::psSolid;
        if (chance(0.1))
            shape->SetLineWidthMM(uniform(0.1, 3));
        if (chance(0.15)) {
            shape->FCenterPointMode = cpmManual;
            shape->SetCenterPoint(MyPoint(float(x + uniform(-20, 20)), float(y + uniform(-20, 20))));
        }
        if (chance(0.1) && !shape->Points.isEmpty())
            shape->Points[0].Selected = true;
        if (chance(0.1))
            shape->FLayer = lockedLayer;
    }
    void addWitness(double x, double y)
    {
        auto *shape = new TStateWitness(&cad, &log);
        shape->Points = { MyPoint(float(x), float(y)), MyPoint(float(x) + 1, float(y) + 1) };
        cad.AddShape(shape);
    }

    QString lockedLayer;

    void buildPlan()
    {
        cad.SetRatio(100);
        TLayer *layer = cad.AddLayer(cad.Layers, QStringLiteral("locked"), QString());
        layer->Locked = true;
        lockedLayer = layer->GUID;
        for (int block = 0; block < 6; ++block) {
            const float dx = float(uniform(-10, 30)), dy = float(uniform(-10, 20));
            addBasicShapes(cad, dx, dy);
            addAnnotationShapes(cad, dx, dy);
            addWallShapes(cad, dx, dy);
            addGroupShapes(cad, dx, dy);
            for (int i = 0; i < 150; ++i) {
                if (chance(0.08))
                    addWitness(uniform(-15, 45), uniform(-15, 35));
                addPlain(uniform(-15, 45), uniform(-15, 35));
            }
        }
    }

    void resetMarks()
    {
        for (TBaseShape *shape : std::as_const(cad.Shapes)) {
            for (int i = 0; i < 10; ++i) {
                TOperationMark &mark = shape->OperationMark(i);
                mark.X = -12345;
                mark.Y = -54321;
                mark.Position = 77;
            }
        }
    }

    Painted paint(bool skip)
    {
        cad.SkipOffImageShapes = skip;
        resetMarks();
        log.clear();
        cad.Paint();
        Painted p;
        p.Back = cad.BackBitmap().copy();
        p.Surface = cad.ControlSurface().copy();
        for (const TBaseShape *shape : std::as_const(cad.Shapes)) {
            QList<int> marks;
            for (int i = 0; i < 10; ++i) {
                const TOperationMark &mark = shape->OperationMark(i);
                marks << mark.X << mark.Y << mark.Position;
            }
            p.Marks.append(marks);
        }
        p.States = log;
        return p;
    }

    // Scrolls, zooms, moves and (de)selects between the paints.
    void edit(int round)
    {
        cad.SetZoom(float(uniform(0.3, 3)));
        cad.SetTopLeft(pick(-300, 1500), pick(-300, 1100));
        cad.ShowCenterPoint = chance(0.7);
        // Drawing by layer reorders the shapes, so the runs left out fall elsewhere.
        cad.DrawOrder_ByLayer = round % 4 == 3;
        // Some rounds keep at most 100 shapes selected, so that names and labels show.
        const double selected = round % 3 == 0 ? 0.0 : (round % 3 == 1 ? 0.9 : 0.3);
        int count = 0;
        for (TBaseShape *shape : std::as_const(cad.Shapes)) {
            bool on = chance(selected);
            if (round % 3 == 0 && count < 60 && chance(0.05))
                on = true;
            shape->SetSelected(on);
            count += on;
            if (chance(0.05))
                cad.MoveShape(shape, float(uniform(-5, 5)), float(uniform(-5, 5)));
        }
        cad.DoPreCalc_VisibilityAndModifiableCheck();
    }
};

TEST_F(OffImagePaint, SeededPlansPaintTheSameWithAndWithoutLeavingShapesOut)
{
    buildPlan();
    cad.SetClientSize(420, 310);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        edit(round);
        const Painted all = paint(false);
        const Painted left = paint(true);
        ASSERT_EQ(all.Back, left.Back);
        ASSERT_EQ(all.Surface, left.Surface);
        ASSERT_EQ(all.States.join(u'\n').toStdString(), left.States.join(u'\n').toStdString());
        for (qsizetype i = 0; i < all.Marks.size(); ++i)
            ASSERT_EQ(all.Marks[i], left.Marks[i]) << "shape " << i;
        if (round == 7 && qEnvironmentVariableIsSet("ZOK_ARTIFACTS_DIR")) {
            const QString dir = qEnvironmentVariable("ZOK_ARTIFACTS_DIR");
            QDir().mkpath(dir);
            left.Back.save(dir + QStringLiteral("/off-image-paint.png"));
        }
    }
}

// A selected plain shape far beside the view followed by a shape in it: the shape in the
// view finds the pen, brush and pen position that drawing the far one leaves, and the far
// one's marks are placed for the mouse.
TEST_F(OffImagePaint, FarSelectedShapeHandsOnItsStateAndPlacesItsMarks)
{
    cad.SetRatio(100);
    cad.SetClientSize(300, 200);
    std::vector<TBaseShape *> far;
    for (int i = 0; i < 120; ++i) {
        TBaseShape *s = cad.AddShape(soRectangle,
            { MyPoint(200 + float(i), 200), MyPoint(200.5f + float(i), 200.5f) });
        s->SetSelected(true);
        far.push_back(s);
    }
    // An unselected shape of the other kind ends the run.
    cad.AddShape(soPolyLine, { MyPoint(400, 200), MyPoint(401, 201) });
    addWitness(1, 1);
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    // A paint starts from the state the last one left: the first starts from a new canvas.
    paint(false);
    const Painted all = paint(false);
    const Painted left = paint(true);
    EXPECT_EQ(all.Back, left.Back);
    ASSERT_EQ(all.States.size(), 1);
    EXPECT_EQ(all.States.join(u'\n').toStdString(), left.States.join(u'\n').toStdString());
    EXPECT_EQ(all.Marks, left.Marks);
    EXPECT_NE(left.Marks[0][0], -12345);
}

} // namespace
