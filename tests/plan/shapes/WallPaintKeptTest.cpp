// What wall sets keep from one drawing pass to the next: a plan of crossing rooms, open sets,
// a room with a door and a group of crossing sets is edited at random between passes (points,
// thicknesses, openings, input modes, colours, visibility, order, sets replaced, faces
// overwritten, the view scrolled and zoomed). Each pass paints the calls and pixels, and leaves the
// faces, of the same plan drawn with nothing kept.
#include "ShapeDrawFixture.h"

#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/WallSetJoinIndex.h"

#include <limits>
#include <random>

using namespace plan;

namespace {

struct WallPaintKeptTest : ShapeDrawFixture
{
    // The control drawn with nothing kept, built and edited as the fixture's.
    TZokCad fresh { &density96 };
    platform::canvas::TRecordingCanvas freshCanvas { 400, 300 };

    void SetUp() override
    {
        ShapeDrawFixture::SetUp();
        fresh.SetRatio(100);
    }

    TWallSet *addSet(TZokCad &ACad, const QList<QPointF> &corners, double thickness, TColor brush,
        TGroupedObject *group = nullptr)
    {
        auto *s = dynamic_cast<TWallSet *>(ACad.NewShape(soWallset));
        for (qsizetype i = 0; i + 1 < corners.size(); ++i) {
            auto *w = NewShapeObject<TWall>(&ACad);
            w->FDicke = thickness;
            w->AddPoint(at(corners[i].x(), corners[i].y()));
            w->AddPoint(at(corners[i + 1].x(), corners[i + 1].y()));
            s->AddWall(w, false);
        }
        s->FColorIndex = 0;
        s->FBrushColorIndex = 0;
        s->FBrush.Color = brush;
        if (group)
            group->AddShape(s);
        else
            ACad.AddShape(s);
        return s;
    }
    TWallSet *addRoom(TZokCad &ACad, double x, double y, double side, TColor brush)
    {
        return addSet(ACad,
            { { x, y }, { x + side, y }, { x + side, y + side }, { x, y + side }, { x, y } }, 0.24,
            brush);
    }
    static void addDoor(TZokCad &ACad, TWall &w, double distance, double length)
    {
        std::unique_ptr<TBaseShape> d(ACad.NewShape(soDoor));
        d->AddPoint(MyPoint(0, 0));
        d->AddPoint(MyPoint(float(length), 0));
        d->FCenterPointMode = cpmManual;
        d->FCenterPoint = MyPoint(0, 0);
        d->FTemp = 1;
        d->FDistToPivot = distance;
        d->FLaenge = length;
        w.AddShapeOnWall(d.get());
    }

    void build(TZokCad &ACad)
    {
        int n = 0;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c, ++n)
                addRoom(ACad, 20 + 40 * c, 20 + 40 * r, 50, 0x404040 + 0x0B0700 * TColor(n % 9));
        }
        addDoor(ACad, *dynamic_cast<TWallSet &>(*ACad.Shapes[5]).Walls[1], 0.2, 0.5);
        addSet(ACad, { { 10, 150 }, { 300, 30 } }, 0.1, 0x600060);
        addSet(ACad, { { 60, 10 }, { 90, 160 }, { 200, 170 } }, 0.4, 0x008080);
        auto *group = dynamic_cast<TGroupedObject *>(ACad.NewShape(soGroup));
        addSet(ACad, { { 230, 60 }, { 330, 60 } }, 0.4, 0x00A000, group);
        addSet(ACad, { { 300, 20 }, { 300, 140 } }, 0.3, 0xA00000, group);
        ACad.AddShape(group);
        addSet(ACad, { { 250, 30 }, { 250, 200 } }, 0.3, 0x808000);
        ACad.FTriggerVisibilityCheck = true;
    }

    template <typename F> static void forEachSet(TZokCad &ACad, F AVisit)
    {
        for (TBaseShape *shape : std::as_const(ACad.Shapes)) {
            if (auto *set = dynamic_cast<TWallSet *>(shape))
                AVisit(*set);
            else if (auto *group = dynamic_cast<TGroupedObject *>(shape)) {
                for (TBaseShape *child : group->Childs()) {
                    if (auto *set = dynamic_cast<TWallSet *>(child))
                        AVisit(*set);
                }
            }
        }
    }

    // A set of the plan chosen by two numbers; a group gives one of its sets.
    static TWallSet *pick(TZokCad &ACad, std::uint32_t AShape, std::uint32_t AChild)
    {
        TBaseShape *shape = ACad.Shapes[qsizetype(AShape % std::uint32_t(ACad.Shapes.size()))];
        if (auto *group = dynamic_cast<TGroupedObject *>(shape)) {
            const TArrMyShapes &children = group->Childs();
            return dynamic_cast<TWallSet *>(
                children[qsizetype(AChild % std::uint32_t(children.size()))]);
        }
        return dynamic_cast<TWallSet *>(shape);
    }

    // One edit, given by its kind and random numbers, made the same way on either control.
    void edit(TZokCad &ACad, int AKind, const std::uint32_t (&R)[6])
    {
        TWallSet *set = pick(ACad, R[0], R[1]);
        if (!set || set->Walls.isEmpty())
            return;
        const qsizetype wi = qsizetype(R[2] % std::uint32_t(set->Walls.size()));
        TWall &wall = *set->Walls[wi];
        const float step = float(metres(double(int(R[3] % 21) - 10)));
        switch (AKind) {
        case 0: { // a corner moved, the neighbouring wall's end with it
            const bool closed = set->IsClosed();
            const qsizetype pi = qsizetype(R[4] % 2);
            if (wall.Points.size() <= pi)
                return;
            const TMyPoint old = wall.Points[pi];
            // Across, down or both.
            const float dx = R[5] % 3 != 1 ? step : 0, dy = R[5] % 3 != 0 ? step / 2 : 0;
            const auto move = [&](TMyPoint &p) {
                if (p.X == old.X && p.Y == old.Y) {
                    p.X += dx;
                    p.Y -= dy;
                }
            };
            move(wall.Points[pi]);
            const qsizetype n = set->Walls.size();
            const qsizetype other = pi == 1 ? (wi + 1 < n ? wi + 1 : (closed ? 0 : -1))
                                            : (wi > 0 ? wi - 1 : (closed ? n - 1 : -1));
            if (other >= 0 && other != wi && set->Walls[other]->Points.size() == 2)
                move(set->Walls[other]->Points[pi == 1 ? 0 : 1]);
            break;
        }
        case 1: { // a thickness, now and then none or not a number
            const double values[] = { 0.0, std::numeric_limits<double>::quiet_NaN(), 0.05, 0.5 };
            wall.FDicke = R[4] % 3 == 0 ? values[R[5] % 4] : 0.05 + double(R[5] % 50) / 100;
            break;
        }
        case 2:
            wall.Enabled = !wall.Enabled;
            break;
        case 3:
            set->FWallInputMode = TMakeParLinesInputMode(R[4] % 3);
            break;
        case 4: { // an opening added, or one of the plan's moved, widened or taken away
            QList<TWall *> withDoors;
            forEachSet(ACad, [&withDoors](TWallSet &ASet) {
                for (TWall *w : std::as_const(ASet.Walls)) {
                    if (!w->ShapesOnWall.isEmpty())
                        withDoors << w;
                }
            });
            if (withDoors.isEmpty() || R[4] % 4 == 0) {
                addDoor(ACad, wall, double(R[5] % 30) / 100, 0.2 + double(R[3] % 30) / 100);
                break;
            }
            TWall &at = *withDoors[qsizetype(R[2] % std::uint32_t(withDoors.size()))];
            TBaseShape &door = *at.ShapesOnWall[0];
            if (R[4] % 4 == 1)
                door.FDistToPivot = double(R[5] % 40) / 100;
            else if (R[4] % 4 == 2)
                door.FLaenge = 0.1 + double(R[3] % 40) / 100;
            else
                at.DeleteShapeonWall(0);
            break;
        }
        case 5:
            set->FBrush.Color = 0x102030 * TColor(1 + R[4] % 7);
            break;
        case 6:
            set->FVisible = !set->FVisible;
            ACad.FTriggerVisibilityCheck = true;
            break;
        case 7: // a shape drawn last
            ACad.Shapes.move(
                qsizetype(R[0] % std::uint32_t(ACad.Shapes.size())), ACad.Shapes.size() - 1);
            break;
        case 8: { // a top-level set replaced by a new room (whose storage may be the freed one's)
            const qsizetype i = ACad.Shapes.indexOf(set);
            if (i < 0)
                return;
            ACad.FastDeleteShape(int(i));
            addRoom(ACad, 10 + double(R[4] % 300), 10 + double(R[5] % 200), 30 + double(R[3] % 40),
                0x305070);
            ACad.FTriggerVisibilityCheck = true;
            break;
        }
        case 9:
            ACad.SetTopLeft(int(R[4] % 31), int(R[5] % 21));
            break;
        case 10:
            ACad.SetZoom(0.75f + float(R[4] % 4) / 4);
            break;
        case 11: // the faces written by something other than the drawing
            set->HelpPoints.clear();
            set->FOuterPoints.clear();
            set->FInnerPoints.clear();
            break;
        default:
            break;
        }
    }

    static QStringList calls(const platform::canvas::TRecordingCanvas &ACanvas)
    {
        QStringList out;
        for (const auto &call : ACanvas.Calls()) {
            QStringList args;
            for (int v : call.Args)
                args << QString::number(v);
            out << QStringLiteral("%1(%2) pen %3/%4/%5/%6 brush %7/%8")
                       .arg(call.Name, args.join(u','))
                       .arg(call.Pen.Color, 0, 16)
                       .arg(call.Pen.Width)
                       .arg(int(call.Pen.Style))
                       .arg(int(call.Pen.Mode))
                       .arg(call.Brush.Color, 0, 16)
                       .arg(int(call.Brush.Style));
        }
        return out;
    }
    static void clearCanvas(platform::canvas::TRecordingCanvas &ACanvas)
    {
        ACanvas.ClearCalls();
        ACanvas.Brush().Color = platform::canvas::clWhite;
        ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsSolid;
        ACanvas.FillRect(platform::canvas::TRect { 0, 0, 400, 300 });
        ACanvas.ClearCalls();
    }
    // Every set's faces as their bits (a face of a thickness that is not a number compares).
    static QStringList faces(const TZokCad &ACad)
    {
        QStringList out;
        const auto points = [](const TArrMySPoint &APoints) {
            return QByteArray(reinterpret_cast<const char *>(APoints.constData()),
                qsizetype(APoints.size() * qsizetype(sizeof(TMySPoint))))
                .toHex();
        };
        const auto add = [&](const TBaseShape *AShape) {
            if (const auto *set = dynamic_cast<const TWallSet *>(AShape))
                out << QString::fromLatin1(points(set->HelpPoints) + ' ' + points(set->FInnerPoints)
                    + ' ' + points(set->FOuterPoints));
        };
        for (const TBaseShape *shape : ACad.Shapes) {
            add(shape);
            if (const auto *group = dynamic_cast<const TGroupedObject *>(shape)) {
                for (const TBaseShape *child : group->Childs())
                    add(child);
            }
        }
        return out;
    }
};

TEST_F(WallPaintKeptTest, EditedPlansPaintAsWithNothingKept)
{
    build(cad);
    build(fresh);
    std::mt19937 random(89);
    int rounds = 0, differentRounds = 0;
    QStringList before;
    for (; rounds < 150; ++rounds) {
        // Up to three edits a round; a round without any paints from what was kept alone.
        const int edits = int(random() % 4);
        QStringList made;
        for (int e = 0; e < edits; ++e) {
            const int kind = int(random() % 13);
            std::uint32_t r[6];
            for (std::uint32_t &v : r)
                v = std::uint32_t(random());
            edit(cad, kind, r);
            edit(fresh, kind, r);
            made << QString::number(kind);
        }
        clearCanvas(canvas);
        cad.DrawDocument(canvas, false);
        fresh.FWallJoinIndex.reset();
        clearCanvas(freshCanvas);
        fresh.DrawDocument(freshCanvas, false);

        const QStringList kept = calls(canvas), computed = calls(freshCanvas);
        const QString where
            = QStringLiteral("round %1 after edits %2").arg(rounds).arg(made.join(u','));
        ASSERT_EQ(kept, computed) << where.toStdString();
        ASSERT_TRUE(canvas.Picture() == freshCanvas.Picture()) << where.toStdString();
        ASSERT_EQ(faces(cad), faces(fresh)) << where.toStdString();
        differentRounds += kept != before;
        before = kept;
    }
    // The edits show: most rounds paint something other than the round before.
    EXPECT_GT(differentRounds, rounds / 2);
    screenshot(QStringLiteral("wall-paint-kept-edited.png"));
}

} // namespace
