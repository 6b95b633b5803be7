// The joins of crossing wall sets drawn in one pass of the document: a plan of crossing rooms,
// a room with a door, a hidden room, a group of crossing sets with sets above it, sets
// spanning the plan and far beyond it, a far set and a broken one. The pass paints exactly the calls and pixels
// that were reviewed for this plan, and those of drawing each shape on its own outside a pass.
#include "ShapeDrawFixture.h"

#include "plan/shapes/CompoundMove.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"

#include <QFile>
#include <QTextStream>

#include <functional>
#include <limits>

using namespace plan;

namespace {

struct WallPaintIndexTest : ShapeDrawFixture
{
    TWallSet *set(const QList<QPointF> &corners, double thickness, bool inPlan = true)
    {
        auto *s = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
        for (qsizetype i = 0; i + 1 < corners.size(); ++i) {
            auto *w = NewShapeObject<TWall>(&cad);
            w->FDicke = thickness;
            w->AddPoint(at(corners[i].x(), corners[i].y()));
            w->AddPoint(at(corners[i + 1].x(), corners[i + 1].y()));
            s->AddWall(w, false);
        }
        s->FColorIndex = 0;
        s->FBrushColorIndex = 0;
        if (inPlan)
            cad.AddShape(s);
        return s;
    }
    TWallSet *room(double x, double y, double side, double thickness)
    {
        return set({ { x, y }, { x + side, y }, { x + side, y + side }, { x, y + side }, { x, y } },
            thickness);
    }
    void addDoor(TWall &w, double distance, double length)
    {
        std::unique_ptr<TBaseShape> d(cad.NewShape(soDoor));
        d->AddPoint(MyPoint(0, 0));
        d->AddPoint(MyPoint(float(length), 0));
        d->FCenterPointMode = cpmManual;
        d->FCenterPoint = MyPoint(0, 0);
        d->FTemp = 1;
        d->FDistToPivot = distance;
        d->FLaenge = length;
        w.AddShapeOnWall(d.get());
    }

    void buildCrossingPlan()
    {
        // Rooms of 50 px on a 40 px grid: each crosses its neighbours on all sides. The
        // colours change from room to room so that a join painted by the wrong set shows.
        int n = 0;
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 7; ++c, ++n) {
                TWallSet *s = room(12 + 40 * c, 12 + 40 * r, 50, 0.24);
                s->FBrush.Color = 0x404040 + 0x0B0700 * TColor(n % 9);
            }
        }
        addDoor(*dynamic_cast<TWallSet &>(*cad.Shapes[9]).Walls[2], 0.3, 0.6);
        cad.Shapes[17]->FVisible = false;
        // A thin set reaching far beyond the rooms on both sides.
        set({ { -150, -150 }, { 550, 450 } }, 0.05)->FBrush.Color = 0x600060;
        // A group of three crossing sets, one reaching into the rooms below it.
        TWallSet *a = set({ { 280, 60 }, { 390, 60 } }, 0.4, false);
        TWallSet *b = set({ { 350, 20 }, { 350, 130 } }, 0.4, false);
        TWallSet *d = set({ { 310, 20 }, { 390, 120 } }, 0.3, false);
        a->FBrush.Color = 0x00A000;
        b->FBrush.Color = 0xA00000;
        d->FBrush.Color = 0x0000A0;
        auto *group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
        group->AddShape(a);
        group->AddShape(b);
        group->AddShape(d);
        cad.AddShape(group);
        // Above the group: a set down the whole plan crossing rooms and the group's sets, one
        // across the plan, a set far away and one with a broken point.
        set({ { 330, 5 }, { 330, 295 } }, 0.3)->FBrush.Color = 0x808000;
        set({ { 5, 240 }, { 395, 240 }, { 395, 290 } }, 0.5)->FBrush.Color = 0x008080;
        set({ { 4.0e7, 4.0e7 }, { 4.0e7 + 100, 4.0e7 } }, 0.3);
        TWallSet *broken = set({ { 100, 270 }, { 200, 270 } }, 0.3);
        broken->Walls[0]->Points[1].X = std::numeric_limits<float>::quiet_NaN();
        // The last set crosses everything, far beyond the view.
        set({ { -1000, 1100 }, { 1400, -800 } }, 0.05)->FBrush.Color = 0x006060;
        cad.FTriggerVisibilityCheck = true;
    }

    // Every call with its arguments, text, pen and brush.
    QStringList calls() const
    {
        QStringList out;
        for (const auto &call : canvas.Calls()) {
            QStringList args;
            for (int v : call.Args)
                args << QString::number(v);
            out << QStringLiteral("%1(%2%3) pen %4/%5/%6/%7 brush %8/%9")
                       .arg(call.Name, args.join(u','),
                           call.Text.isNull() ? QString() : u',' + call.Text)
                       .arg(call.Pen.Color, 0, 16)
                       .arg(call.Pen.Width)
                       .arg(int(call.Pen.Style))
                       .arg(int(call.Pen.Mode))
                       .arg(call.Brush.Color, 0, 16)
                       .arg(int(call.Brush.Style));
        }
        return out;
    }
    QString referencePath(const QString &name) const
    {
        return testsupport::sourceDir() + QStringLiteral("/tests/plan/shapes/reference/") + name;
    }
    QString artifactPath(const QString &name) const
    {
        return QDir(testsupport::artifactsDir(QStringLiteral("plan"))).filePath(name);
    }
    static QStringList readLines(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    static void writeLines(const QString &path, const QStringList &lines)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        file.write((lines.join(u'\n') + u'\n').toUtf8());
    }
    static int differingPixels(const QImage &a, const QImage &b)
    {
        if (a.size() != b.size())
            return -1;
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                differing += a.pixel(x, y) != b.pixel(x, y);
        return differing;
    }
};

TEST_F(WallPaintIndexTest, OnePassPaintsTheReviewedJoins)
{
    buildCrossingPlan();
    clear();
    cad.DrawDocument(canvas, false);
    const QStringList pass = calls();
    const QImage picture = canvas.Picture().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(picture.scaled(picture.size() * 2)
                    .save(artifactPath(QStringLiteral("wall-paint-index-crossing.png"))));
    writeLines(artifactPath(QStringLiteral("wall-paint-index-crossing.txt")), pass);

    int joins = 0;
    for (const QString &line : pass)
        joins += line.startsWith(QStringLiteral("Polygon(")) && line.contains(QStringLiteral(" pen "))
                && line.section(u' ', -3, -3).section(u'/', 1, 1) == QStringLiteral("3");
    EXPECT_GE(joins, 60) << "the rooms' crossings, the group's and those of the long sets";

    const QStringList reference
        = readLines(referencePath(QStringLiteral("wall-paint-index-crossing.txt")));
    ASSERT_FALSE(reference.isEmpty()) << "no reference calls";
    EXPECT_EQ(pass, reference) << "this run's calls: "
                               << artifactPath(QStringLiteral("wall-paint-index-crossing.txt"))
                                      .toStdString();
    const QImage reviewed(referencePath(QStringLiteral("wall-paint-index-crossing.png")));
    ASSERT_FALSE(reviewed.isNull()) << "no reference picture";
    EXPECT_EQ(differingPixels(picture.scaled(picture.size() * 2),
                  reviewed.convertToFormat(QImage::Format_RGB32)),
        0);
}

// The same plan drawn shape by shape outside a pass (each set walks the shapes below it)
// paints the pass's calls and pixels; so does a second pass after one room moved and another
// was hidden, and a pass after the view scrolled.
TEST_F(WallPaintIndexTest, APassPaintsAsEachShapeOnItsOwn)
{
    buildCrossingPlan();
    const auto alone = [this] {
        clear();
        cad.DoPreCalc_VisibilityAndModifiableCheck();
        for (TBaseShape *s : std::as_const(cad.Shapes)) {
            if (s->FPreCalcVisible)
                s->Draw(canvas, true, true, false, false, false, true);
        }
        return std::pair(calls(), canvas.Picture().convertToFormat(QImage::Format_RGB32));
    };
    const auto inOnePass = [this] {
        clear();
        cad.DrawDocument(canvas, false);
        return std::pair(calls(), canvas.Picture().convertToFormat(QImage::Format_RGB32));
    };
    const auto polygonsOf = [](const QStringList &lines) {
        QStringList out;
        for (const QString &line : lines) {
            if (line.startsWith(QStringLiteral("Polygon(")) || line.startsWith(QStringLiteral("LineTo(")))
                out << line;
        }
        return out;
    };
    const std::function<void()> changes[] = {
        [] {},
        [this] {
            MoveShapeSteps(*cad.Shapes[8], 4, 3);
            cad.Shapes[20]->FVisible = false;
            cad.Shapes[17]->FVisible = true;
            cad.FTriggerVisibilityCheck = true;
        },
        [this] { cad.SetTopLeft(30, 20); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        changes[i]();
        const auto [passCalls, passPicture] = inOnePass();
        const auto [aloneCalls, alonePicture] = alone();
        ASSERT_FALSE(polygonsOf(passCalls).isEmpty()) << i;
        EXPECT_EQ(polygonsOf(passCalls), polygonsOf(aloneCalls)) << i;
        EXPECT_EQ(differingPixels(passPicture, alonePicture), 0) << i;
    }
}

} // namespace
