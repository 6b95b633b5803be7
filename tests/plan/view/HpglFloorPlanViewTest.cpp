// The plotter and SVG floor plans imported into a range of the plan view window offscreen:
// the window's picture shows the outer walls on the range's edges, the door and furniture in
// their pens' colours, and nothing outside the range (pictures under build/artifacts/plan).
#include "tests/plan/exchange/CadImportFixture.h"
#include "tests/plan/exchange/FloorPlanDrawings.h"

#include "plan/exchange/CadImportEntry.h"
#include "plan/view/PlanViewWidget.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTest>

#include <cmath>

using namespace plan;
using namespace plan::exchange;

namespace {

class StillPointer : public PointerService
{
public:
    QPoint pos() const override { return {}; }
    void setPos(const QPoint &) override {}
};

struct FloorPlanView : cadimport::CadImport
{
    std::unique_ptr<PlanViewWidget> view;

    void SetUp() override
    {
        CadImport::SetUp();
        cad.SetRatio(100);
        view = std::make_unique<PlanViewWidget>(cad, nullptr, std::make_unique<StillPointer>());
        view->resize(620, 440);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        view.reset();
        CadImport::TearDown();
    }
    QPoint onView(double x, double y) const
    {
        const TMyPoint p = cad.DrawPointFromLogical(MyPoint(float(x), float(y)));
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    }
};

bool near(const QColor &a, int r, int g, int b)
{
    return std::abs(a.red() - r) < 60 && std::abs(a.green() - g) < 60 && std::abs(a.blue() - b) < 60;
}

TEST_F(FloorPlanView, BothFloorPlansShowInTheirRange)
{
    const struct
    {
        const char *File;
        QByteArray Bytes;
        const char *Picture;
        QColor Door, Furniture;
    } cases[] = {
        { "floor.plt", floorplans::plotterFloorPlan(), "plan_view_floorplan_hpgl.png",
            QColor(200, 0, 0), QColor(0, 0, 200) },
        { "floor.svg", floorplans::svgFloorPlan(), "plan_view_floorplan_svg.png",
            QColor(200, 0, 0), QColor(0, 0, 200) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        cad.Clear();
        cad.SetRatio(100);
        cad.ShowGrid = false; // its lines would be ink beside the range
        ImportFromDXF(cad, write(QString::fromLatin1(c.File), c.Bytes), MyPoint(2, 1),
            MyPoint(12, 8), true, false, false, false, false);
        ASSERT_EQ(cad.Shapes.size(), 12);
        view->repaint();
        const QImage shot = view->grab().toImage();
        ASSERT_TRUE(shot.save(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                                  .filePath(QString::fromLatin1(c.Picture))));

        const QRect range = QRect(onView(2, 1), onView(12, 8)).normalized();
        ASSERT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(range.adjusted(-20, -20, 20, 20)))
            << "the range lies inside the window";
        const QColor paper = shot.pixelColor(range.right() + 40, range.center().y());
        auto inkNear = [&](QPoint p) {
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (shot.pixelColor(p + QPoint(dx, dy)) != paper)
                        return true;
            return false;
        };
        // The outer walls run along the range's four edges.
        int bare = 0;
        for (int i = 1; i < 20; ++i) {
            const int x = range.left() + range.width() * i / 20;
            const int y = range.top() + range.height() * i / 20;
            bare += !inkNear({ x, range.top() }) + !inkNear({ x, range.bottom() });
            bare += !inkNear({ range.left(), y }) + !inkNear({ range.right(), y });
        }
        EXPECT_EQ(bare, 0) << "points of the outer walls without ink";
        // Nothing lies in a band right of and below the range (the page's origin mark sits at
        // its upper left); the door's and the furniture's pens show inside.
        int outside = 0, door = 0, furniture = 0;
        const QRect band = range.adjusted(0, 0, 16, 16);
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) {
                const QColor px = shot.pixelColor(x, y);
                if (!range.adjusted(0, 0, 5, 5).contains(x, y)) {
                    outside += px != paper;
                    continue;
                }
                door += near(px, c.Door.red(), c.Door.green(), c.Door.blue());
                furniture += near(px, c.Furniture.red(), c.Furniture.green(), c.Furniture.blue());
            }
        EXPECT_EQ(outside, 0) << "ink right of or below the range";
        EXPECT_GT(door, 20) << "the door in its pen's colour";
        EXPECT_GT(furniture, 100) << "the furniture in its pen's colour";
    }
}

} // namespace
