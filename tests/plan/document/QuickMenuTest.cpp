// The ring quick menu: its pictures, the layout of the buttons on the ring, hovering,
// clamping the centre to the control, showing it at the snap point, the click that picks a
// tool and the captions that follow the language.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/QuickMenu.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <numbers>

using namespace plan;
using namespace plantest;

namespace {

struct RingMenu : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TQuickMenu &ring = cad.QuickMenu();

    void SetUp() override
    {
        cad.SetClientSize(900, 700);
        cad.SetZoom(0.5f);
    }
    // Where a button at the angle lies on the ring about c.
    static QPoint onRing(QPoint c, double degrees)
    {
        const double r = degrees * std::numbers::pi / 180;
        return QPoint(int(std::lround(c.x() - 162 * std::cos(r))),
            int(std::lround(c.y() - 162 * std::sin(r))));
    }
    // Shows the ring with its centre at the pixel (as far as the control allows).
    void showAt(QPoint pixel)
    {
        cad.FSnapPt = cad.LogicalFromDrawPoint(MyPoint(float(pixel.x()), float(pixel.y())));
        cad.SwitchQuickMenu();
        ASSERT_TRUE(ring.Visible());
    }
    // Pixels of the colour inside the square of half-size h about p, in the control surface.
    int pixelsOf(TColor AColor, QPoint p, int h) const
    {
        const QImage &img = cad.ControlSurface();
        const QRgb want = qRgb(int(AColor & 0xFF), int((AColor >> 8) & 0xFF), int(AColor >> 16));
        int n = 0;
        for (int y = p.y() - h; y <= p.y() + h; ++y)
            for (int x = p.x() - h; x <= p.x() + h; ++x)
                n += (img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF) ? 1 : 0;
        return n;
    }
};

TEST(RingMenuPictures, AreFoundWithoutRegardToCaseAndHaveTheirSizes)
{
    const struct
    {
        const char *Name;
        int Size;
    } pictures[] = { { "RING3", 400 }, { "ring3", 400 }, { "BackPattern", 135 },
        { "BACKPATTERNHOT", 135 }, { "PolyLine", 135 }, { "polygon", 135 }, { "Rectangle", 135 },
        { "Kreis", 135 }, { "Ellipse", 135 }, { "Neck", 135 }, { "Bogen", 135 }, { "Bezier", 135 },
        { "Schlauch", 135 }, { "Text", 135 }, { "Image", 135 } };
    for (const auto &p : pictures) {
        SCOPED_TRACE(p.Name);
        const QImage picture = LoadQuickMenuPicture(QString::fromLatin1(p.Name));
        EXPECT_EQ(picture.size(), QSize(p.Size, p.Size));
    }
    EXPECT_THROW(LoadQuickMenuPicture(QStringLiteral("NoSuchButton")), EResNotFound);
}

// The eleven buttons the control adds, in order, with their tools and German captions.
TEST_F(RingMenu, ControlAddsTheElevenButtonsHidden)
{
    const struct
    {
        TOperationMode Mode;
        const char *Caption;
    } buttons[] = { { omPolyLine, "Poly-Linie" }, { omPolygon, "Polygon" },
        { omRectangle, "Rechteck" }, { omCircle, "Kreis" }, { omEllipse, "Ellipse" },
        { omPolyangle, "N-Eck" }, { omArc, "Bogen" }, { omBezier, "Bezierkurve" },
        { omTubular, "Schlauch" }, { omTextObject, "Text" }, { omGraphic, "Grafik" } };
    EXPECT_FALSE(ring.Visible());
    ASSERT_EQ(ring.Entries().size(), 11);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ring.Entries()[i].OperationMode, buttons[i].Mode);
        EXPECT_EQ(ring.Entries()[i].FText, QString::fromUtf8(buttons[i].Caption));
        EXPECT_FALSE(ring.Entries()[i].Hot || ring.Entries()[i].Selected);
        EXPECT_EQ(ring.Entries()[i].PngImg.size(), QSize(135, 135));
    }
}

// Nothing hot or selected: 18 degrees apart from 99 to 279, 45 px. Hovering button 3 makes
// it 68 px at 140 degrees and moves buttons 4 to 11 by 10 degrees; the first two stay.
TEST_F(RingMenu, ButtonsLieOnTheRingAndMakeRoomForTheHotOne)
{
    showAt(QPoint(450, 350));
    const QPoint c = ring.CenterPoint();
    ASSERT_EQ(c, QPoint(450, 350));
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        const TQuickMenuEntry &e = ring.Entries()[i];
        EXPECT_EQ(QPoint(e.X, e.Y), onRing(c, 99 + 18 * i));
        EXPECT_EQ(e.Radius, 45);
    }
    EXPECT_EQ(onRing(c, 99).x(), c.x() + 25) << "the first button lies just right of the top";

    const QPoint third(ring.Entries()[2].X, ring.Entries()[2].Y);
    cad.CopyCanvasToWorkspaceBack();
    cad.DrawQuickMenuHover(third.x(), third.y());
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        const TQuickMenuEntry &e = ring.Entries()[i];
        EXPECT_EQ(e.Hot, i == 2);
        const double angle = i < 2 ? 99 + 18 * i : (i == 2 ? 140 : 99 + 18 * i + 10);
        EXPECT_EQ(QPoint(e.X, e.Y), onRing(c, angle));
        EXPECT_EQ(e.Radius, i == 2 ? 68 : 45);
    }

    // A pixel beside every button keeps the hot one.
    cad.DrawQuickMenuHover(c.x(), c.y());
    EXPECT_TRUE(ring.Entries()[2].Hot);
}

// Only the hot button's caption is written, centred on the ring, in the layer-7 colour.
TEST_F(RingMenu, HotCaptionIsWrittenInTheCentre)
{
    cad.SetWorkspaceColor(0xFFFFFF); // layer-7 colour black
    cad.Paint();
    showAt(QPoint(450, 350));
    const QPoint c = ring.CenterPoint();
    EXPECT_EQ(pixelsOf(cad.Layer7Color(), c, 30), 0);

    cad.CopyCanvasToWorkspaceBack();
    cad.DrawQuickMenuHover(ring.Entries()[2].X, ring.Entries()[2].Y);
    cad.CopyWorkspaceToScreen();
    EXPECT_GT(pixelsOf(cad.Layer7Color(), c, 30), 20);
    EXPECT_EQ(pixelsOf(cad.Layer7Color(), c + QPoint(0, 60), 8), 0) << "one line of text only";
}

// Each axis separately: at least 50 px more than half the ring off the left and top edge,
// the far edges on the control's; on a control too small the far edge wins.
TEST_F(RingMenu, CentreIsClampedToTheControl)
{
    const struct
    {
        QSize Control;
        QPoint Wanted;
        QPoint Got;
    } cases[] = {
        { { 450, 700 }, { 10, 300 }, { 250, 300 } },
        { { 900, 700 }, { 890, 690 }, { 700, 500 } },
        { { 900, 700 }, { 0, 0 }, { 250, 250 } },
        { { 900, 700 }, { 400, 260 }, { 400, 260 } },
        { { 300, 200 }, { 150, 100 }, { 100, 0 } },
        { { 300, 200 }, { -500, 900 }, { 100, 0 } },
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(::testing::Message() << k.Control.width() << "x" << k.Control.height()
                                          << " at " << k.Wanted.x() << "," << k.Wanted.y());
        cad.SetClientSize(k.Control.width(), k.Control.height());
        ring.SetCenterPoint(k.Wanted);
        EXPECT_EQ(ring.CenterPoint(), k.Got);
    }
}

// Showing with the snap point 10 px from the left edge puts the centre at x = 250; hiding
// repaints the plan without the ring.
TEST_F(RingMenu, SwitchShowsAtTheSnapPointAndHides)
{
    cad.SetClientSize(450, 700);
    cad.Paint();
    const QImage plan = cad.ControlSurface().copy();
    showAt(QPoint(10, 400));
    EXPECT_EQ(ring.CenterPoint(), QPoint(250, 400));
    EXPECT_NE(cad.ControlSurface(), plan) << "the ring is on the surface";

    int repaints = 0;
    cad.OnRepaint = [&] {
        ++repaints;
        cad.Paint();
    };
    cad.SwitchQuickMenu();
    EXPECT_FALSE(ring.Visible());
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(cad.ControlSurface(), plan);
    cad.OnRepaint = nullptr;
}

// A click on a button picks its tool and hides the ring; the next showing draws that button
// at 135 px. A click beside the buttons is not consumed and leaves the ring shown.
TEST_F(RingMenu, ClickPicksATool)
{
    cad.Paint();
    showAt(QPoint(450, 350));
    const QPoint c = ring.CenterPoint();
    EXPECT_FALSE(cad.QuickMenuClick(c.x(), c.y()));
    EXPECT_TRUE(ring.Visible());
    EXPECT_NE(cad.OperationMode(), omRectangle);

    const TQuickMenuEntry third = ring.Entries()[2];
    EXPECT_TRUE(cad.QuickMenuClick(third.X, third.Y));
    EXPECT_FALSE(ring.Visible());
    EXPECT_EQ(cad.OperationMode(), omRectangle);
    EXPECT_FALSE(cad.QuickMenuClick(third.X, third.Y)) << "a hidden ring takes no click";

    showAt(QPoint(450, 350));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(ring.Entries()[i].Selected, i == 2) << i;
    EXPECT_EQ(ring.Entries()[2].Radius, 135);
    // The selected button takes 50 degrees: the next one is at 90 + 18 + 18 + 50 + 9.
    EXPECT_EQ(QPoint(ring.Entries()[3].X, ring.Entries()[3].Y), onRing(c, 185));

    cad.QuickMenuType = 1;
    EXPECT_FALSE(cad.QuickMenuClick(ring.Entries()[0].X, ring.Entries()[0].Y))
        << "the ring takes clicks only as the current menu";
}

TEST_F(RingMenu, LanguageSetterGivesTheCaptionsOfThatLanguage)
{
    const char *english[] = { "Polyline", "Polygon", "Rectangle", "Circle", "Ellipse",
        "N-Sided Polygon", "Arc", "Bezier Curve", "Tube", "Text", "Graphic" };
    cad.SetLanguage(lgEnglish);
    EXPECT_EQ(cad.Language(), lgEnglish);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(ring.Entries()[i].FText, QString::fromLatin1(english[i])) << i;
    cad.SetLanguage(lgGerman);
    EXPECT_EQ(ring.Entries()[5].FText, QStringLiteral("N-Eck"));
}

// The ring over a plan, with button 5 selected and button 3 hot.
TEST_F(RingMenu, Screenshot)
{
    cad.SetRatio(100);
    addBasicShapes(cad, 2, 2);
    addAnnotationShapes(cad, 10, 2);
    cad.Paint();
    showAt(QPoint(450, 350));
    ASSERT_TRUE(cad.QuickMenuClick(ring.Entries()[4].X, ring.Entries()[4].Y));
    showAt(QPoint(450, 350));
    cad.CopyCanvasToWorkspaceBack();
    cad.DrawQuickMenuHover(ring.Entries()[2].X, ring.Entries()[2].Y);
    cad.CopyWorkspaceToScreen();
    const int s = cad.GetScrollBarSize();
    EXPECT_TRUE(cad.ControlSurface()
                    .copy(0, 0, cad.Width() - s, cad.Height() - s)
                    .save(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                              .filePath(QStringLiteral("quickmenu-ring.png"))));
}

} // namespace
