// The quick menus on the control: the workspace bitmap they are drawn into, the tree menu
// shown and hidden by the switch and drawn after every paint, and pictures of both menus.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/QuickMenu.h"
#include "plan/document/QuickMenu2.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace plan;
using namespace plantest;

namespace {

struct ControlQuickMenus : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TQuickMenu2 &tree = cad.QuickMenu2();

    void SetUp() override
    {
        cad.SetClientSize(900, 640);
        cad.SetZoom(0.5f);
        cad.SetRatio(100);
    }
    void save(const QString &AName)
    {
        const int s = cad.GetScrollBarSize();
        EXPECT_TRUE(cad.ControlSurface()
                        .copy(0, 0, cad.Width() - s, cad.Height() - s)
                        .save(QDir(testsupport::artifactsDir(QStringLiteral("plan"))).filePath(AName)));
    }
    void keys(const char *AKeys)
    {
        tree.FSETHOTBYMOUSE = false;
        for (const char *k = AKeys; *k; ++k) {
            std::uint8_t result = 0;
            tree.HandleKeyDown(std::uint16_t(*k), result);
        }
        tree.FSETHOTBYMOUSE = true;
    }
};

// The workspace bitmap takes the last rendered plan pixel for pixel; only its drawing area
// (right of and below the rulers, less the scroll bars) goes back onto the surface, and
// neither copy paints the plan again.
TEST_F(ControlQuickMenus, WorkspaceBitmapCopiesTheDrawingArea)
{
    addBasicShapes(cad, 1, 1);
    cad.Paint();
    cad.CopyCanvasToWorkspaceBack();
    EXPECT_EQ(cad.WorkSpaceBack().size(), cad.WorkSpaceBackSize());
    EXPECT_EQ(cad.WorkSpaceBack(), cad.CanvasCopy());

    QImage &work = const_cast<QImage &>(cad.WorkSpaceBack());
    work.fill(Qt::red);
    const QImage before = cad.ControlSurface().copy();
    cad.CopyWorkspaceToScreen();
    const QImage &after = cad.ControlSurface();
    const int s = cad.GetScrollBarSize(), r = cad.RulerOffset, W = cad.Width(), H = cad.Height();
    const QPoint inside[] = { { r, r }, { W - s - 1, H - s - 1 }, { 400, 300 } };
    for (const QPoint &p : inside)
        EXPECT_EQ(after.pixel(p), qRgb(255, 0, 0)) << p.x() << "," << p.y();
    const QPoint outside[] = { { r - 1, 300 }, { 400, r - 1 }, { W - s, 300 }, { 400, H - s } };
    for (const QPoint &p : outside)
        EXPECT_EQ(after.pixel(p), before.pixel(p)) << p.x() << "," << p.y();
    EXPECT_NE(cad.CanvasCopy().pixel(400, 300), qRgb(255, 0, 0));
}

// Hovering draws over the clean copy of the plan: a moved hover leaves no trace of the
// button hot before, and the plan is not painted for it.
TEST_F(ControlQuickMenus, HoverNeverRendersThePlanAgain)
{
    cad.Paint();
    int repaints = 0;
    cad.OnRepaint = [&] { ++repaints; };
    cad.FSnapPt = cad.LogicalFromDrawPoint(MyPoint(450, 320));
    cad.SwitchQuickMenu();
    TQuickMenu &ring = cad.QuickMenu();
    const QImage copy = cad.CanvasCopy().copy();
    cad.CopyCanvasToWorkspaceBack();
    cad.DrawQuickMenuHover(ring.Entries()[2].X, ring.Entries()[2].Y);
    const QImage hot3 = cad.WorkSpaceBack().copy();
    cad.CopyCanvasToWorkspaceBack();
    cad.DrawQuickMenuHover(ring.Entries()[7].X, ring.Entries()[7].Y);
    cad.CopyCanvasToWorkspaceBack();
    cad.DrawQuickMenuHover(ring.Entries()[2].X, ring.Entries()[2].Y);
    EXPECT_EQ(cad.WorkSpaceBack(), hot3);
    EXPECT_EQ(cad.CanvasCopy(), copy);
    EXPECT_EQ(repaints, 0);
    cad.OnRepaint = nullptr;
}

// The switch shows the tree at its position and draws it over the plan after every paint;
// the second switch collapses every group and repaints without it.
TEST_F(ControlQuickMenus, TreeMenuIsSwitchedAndDrawnAfterPaint)
{
    cad.QuickMenuType = 1;
    cad.Paint();
    const QImage plan = cad.ControlSurface().copy();
    const QImage planCopy = cad.CanvasCopy().copy();
    tree.PositionX = 100;
    tree.PositionY = 120;
    cad.SwitchQuickMenu();
    ASSERT_TRUE(tree.Visible());
    EXPECT_TRUE(cad.QuickMenuVisible);
    EXPECT_FALSE(cad.QuickMenu().Visible());
    const auto &first = tree.Elements().GetItem(0)->FArea;
    EXPECT_EQ(QPoint(first.Left, first.Top), QPoint(100, 120));
    EXPECT_NE(cad.ControlSurface(), plan);
    // The row of the focused first element, in its colour.
    EXPECT_EQ(cad.ControlSurface().pixel(first.Left + 1, first.Bottom - 1), qRgb(0x0D, 0x3C, 0x14));

    keys("O");
    cad.Paint();
    const QImage open = cad.ControlSurface().copy();
    EXPECT_EQ(cad.CanvasCopy(), planCopy) << "the copy of the plan stays clean";
    EXPECT_NE(open, plan);

    int repaints = 0;
    cad.OnRepaint = [&] {
        ++repaints;
        cad.Paint();
    };
    cad.SwitchQuickMenu();
    EXPECT_FALSE(tree.Visible());
    EXPECT_FALSE(cad.QuickMenuVisible);
    EXPECT_EQ(repaints, 1);
    EXPECT_FALSE(tree.Elements().GetItem(1)->FExpanded);
    EXPECT_EQ(cad.ControlSurface(), plan);
    cad.OnRepaint = nullptr;
}

TEST_F(ControlQuickMenus, TreeScreenshots)
{
    addBasicShapes(cad, 1, 1);
    addAnnotationShapes(cad, 8, 1);
    cad.QuickMenuType = 1;
    cad.Paint();

    // Three levels open, the keyboard's focus on the deepest column.
    tree.PositionX = 60;
    tree.PositionY = 80;
    cad.SwitchQuickMenu();
    keys("OFF");
    const auto *inner = tree.Elements().FindByName(QStringLiteral("Fluchtbereich"));
    tree.FocusedNode = const_cast<TQuickMenu2ElementBase *>(inner);
    keys("\x28"); // down: the second row of "Fluchtwege" > "Fluchtwege"
    tree.FSETHOTBYMOUSE = false;
    cad.Paint();
    tree.FSETHOTBYMOUSE = true;
    EXPECT_EQ(tree.FocusedNode->FText, QStringLiteral("Fluchtbereich Polygon"));
    save(QStringLiteral("quickmenu-tree-open.png"));

    // At the right edge: the columns open to the left.
    cad.SwitchQuickMenu();
    tree.PositionX = cad.Width() - 100;
    tree.PositionY = 200;
    cad.SwitchQuickMenu();
    keys("OK");
    tree.FSETHOTBYMOUSE = false;
    cad.Paint();
    tree.FSETHOTBYMOUSE = true;
    const auto *objekt = tree.Elements().GetItem(1)->AsList();
    EXPECT_LT(objekt->GetItem(0)->FArea.Right, tree.Elements().GetItem(0)->FArea.Left);
    save(QStringLiteral("quickmenu-tree-right-edge.png"));
}

} // namespace
