// A door placed with the mouse opens to the face of the wall the mouse is on: in the preview
// under the mouse, on the wall after the press, and in the plan file read back.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"
#include "tests/support/TestSupport.h"

#include "plan/document/ZokCadEvents.h"
#include "plan/shapes/Wall.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

struct Ink
{
    int Outside = 0; // above the top wall (y < 2)
    int Inside = 0;  // below it, in the room
};

struct DoorSide : ::testing::Test
{
    // A control with the view geometry of every plan of the test, for pixel positions.
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override { prepare(cad); }
    static void prepare(TZokCad &ACad)
    {
        ACad.SetRatio(100);
        ACad.ShowCrossHair = false;
        ACad.DrawOperationMode = false;
        ACad.SnapWidth = 0.5;
        ACad.UseGrid = false;
        ACad.UseObjectSnap = false;
        ACad.ShowReferenceLines = false;
        ACad.SetOperationMode(omSelecting);
        ACad.SetClientSize(700, 500);
    }
    QPoint px(const TZokCad &ACad, float x, float y) const
    {
        const TMyPoint p = ACad.DrawPointFromLogical(MyPoint(x, y));
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    }
    // Pixels that differ from the plan without the door, in the two bands 0.25 to 0.62 m
    // from the top wall's line on either face, between 0.15 and 0.97 m along a door from
    // x = 4: the outer part of the leaf's reach, clear of the wall's faces, of the length
    // dimensions and of the coordinate label.
    // AFrom is where the door's leaf starts along the wall, ATo where it ends.
    Ink inkBeside(const TZokCad &ACad, const QImage &AImage, const QImage &APlain,
        float AFrom = 4.15f, float ATo = 4.97f) const
    {
        const float x1 = std::min(AFrom, ATo), x2 = std::max(AFrom, ATo);
        const QRect outside(px(ACad, x1, 1.38f), px(ACad, x2, 1.75f));
        const QRect inside(px(ACad, x1, 2.25f), px(ACad, x2, 2.62f));
        auto ink = [&](const QRect &r) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    n += AImage.pixel(x, y) != APlain.pixel(x, y);
            return n;
        };
        return { ink(outside), ink(inside) };
    }
    void save(const QImage &AImage, const QString &AName) const
    {
        EXPECT_TRUE(AImage.save(
            QDir(testsupport::artifactsDir(QStringLiteral("plan"))).filePath(AName)));
    }
};

TEST_F(DoorSide, PreviewAndPlacedDoorOpenToTheMouseSide)
{
    // Each side on a fresh plan: its preview, then its door placed, saved and read back.
    struct Result
    {
        QImage Plain, Preview, Placed;
        int Doors = 0;
    };
    // The room drawn clockwise on the screen (the top wall runs from (2, 2) to (8, 2), the
    // door from x = 4 to the right) and anticlockwise (the top wall from (8, 2) to (2, 2),
    // the door from x = 4 to the left).
    for (const bool clockwise : { true, false }) {
        SCOPED_TRACE(clockwise ? "clockwise" : "anticlockwise");
        const QString winding = clockwise ? QString() : QStringLiteral("-anticlockwise");
        auto place = [&](float AMouseY, const QString &AName) {
            Result r;
            ConverterFixture g;
            TZokCad &c = *g.cad;
            prepare(c);
            const QList<TMyPoint> room = clockwise
                ? QList<TMyPoint> { MyPoint(2, 2), MyPoint(8, 2), MyPoint(8, 6), MyPoint(2, 6),
                      MyPoint(2, 2) }
                : QList<TMyPoint> { MyPoint(8, 2), MyPoint(2, 2), MyPoint(2, 6), MyPoint(8, 6),
                      MyPoint(8, 2) };
            TWallSet *set = AddWallSet(c, room);
            c.Paint();
            r.Plain = c.ControlSurface().copy();
            c.SetOperationMode(omDoor);
            const QPoint at = px(c, 4, AMouseY);
            c.MouseMove(0, at.x(), at.y());
            r.Preview = c.ControlSurface().copy();
            save(r.Preview, QStringLiteral("door-side-preview-%1%2.png").arg(AName, winding));
            c.MouseDown(mbLeft, ssLeft, at.x(), at.y());
            c.MouseUp(mbLeft, 0, at.x(), at.y());
            r.Doors = int(set->Walls[0]->ShapesOnWall.size());
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("door.zokcad"));
            c.SaveToFileRAW(file);
            ConverterFixture back;
            EXPECT_TRUE(back.cad->LoadFromFileRAW(file));
            prepare(*back.cad);
            back.cad->Paint();
            r.Placed = back.cad->ControlSurface().copy();
            save(r.Placed, QStringLiteral("door-side-placed-%1%2.png").arg(AName, winding));
            return r;
        };
        const Result in = place(2.08f, QStringLiteral("inside"));
        const Result out = place(1.92f, QStringLiteral("outside"));
        ASSERT_EQ(in.Doors, 1);
        ASSERT_EQ(out.Doors, 1);
        // The leaf's arc, hinged at x = 4 and closing 1 m along the wall, passes through the
        // bands; the previews also show the coordinate label below the mouse, in the room
        // below y = 2.7.
        const float from = clockwise ? 4.15f : 3.85f;
        const float to = clockwise ? 4.97f : 3.03f;
        const Ink inPreview = inkBeside(cad, in.Preview, in.Plain, from, to);
        const Ink outPreview = inkBeside(cad, out.Preview, out.Plain, from, to);
        // The preview's length dimensions lie on the wall's left, so for the anticlockwise room
        // they cross the inner band in both previews: only the leaf's own pixels tell them
        // apart there.
        EXPECT_GT(inPreview.Inside, outPreview.Inside + (clockwise ? 8 : 2));
        EXPECT_GT(outPreview.Outside, inPreview.Outside + 8);
        // Read back, the wall set draws each door on the face chosen, and nothing on the other.
        const Ink inPlaced = inkBeside(cad, in.Placed, in.Plain, from, to);
        const Ink outPlaced = inkBeside(cad, out.Placed, out.Plain, from, to);
        EXPECT_GT(inPlaced.Inside, 8);
        EXPECT_EQ(inPlaced.Outside, 0);
        EXPECT_GT(outPlaced.Outside, 8);
        EXPECT_EQ(outPlaced.Inside, 0);
    }
}

} // namespace
