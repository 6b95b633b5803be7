// Wall sets partly and wholly outside the image: drawn in one pass of the document onto a
// plain canvas, a plan of crossing rooms reaching far beyond the view paints the same pixels
// as each shape drawn on its own outside a pass, wherever the view is scrolled to.
#include "ShapeDrawFixture.h"

#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"
#include "platform/canvas/Canvas.h"

#include <QImage>

using namespace plan;

namespace {

struct WallPaintCullTest : ShapeDrawFixture
{
    TWallSet *set(const QList<QPointF> &corners, double thickness, TColor brush)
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
        s->FBrush.Color = brush;
        cad.AddShape(s);
        return s;
    }

    // Rooms of 50 px on a 40 px grid over three times the view each way, so that the rooms
    // at the view's edges cross rooms wholly outside it; a thick set and a sharp corner whose
    // point reaches out beyond the walls' box, and long thin sets across everything.
    void buildPlan()
    {
        int n = 0;
        for (int r = 0; r < 22; ++r) {
            for (int c = 0; c < 30; ++c, ++n)
                set({ { -400.0 + 40 * c, -300.0 + 40 * r }, { -350.0 + 40 * c, -300.0 + 40 * r },
                        { -350.0 + 40 * c, -250.0 + 40 * r }, { -400.0 + 40 * c, -250.0 + 40 * r },
                        { -400.0 + 40 * c, -300.0 + 40 * r } },
                    0.24, 0x404040 + 0x0B0700 * TColor(n % 9));
        }
        set({ { -200, 150 }, { 600, 150 } }, 1.2, 0x600060);
        set({ { 380, 40 }, { 440, 20 }, { 380, 0 } }, 0.4, 0x00A000);
        set({ { -600, -450 }, { 1000, 750 } }, 0.05, 0x006060);
        set({ { -600, 750 }, { 1000, -450 } }, 0.05, 0x606000);
        cad.FTriggerVisibilityCheck = true;
    }

    QImage inOnePass()
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        platform::canvas::TCanvas plain(&image);
        cad.DrawDocument(plain, false);
        plain.FinishPainting();
        return image;
    }

    QImage shapeByShape()
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        platform::canvas::TCanvas plain(&image);
        cad.DoPreCalc_VisibilityAndModifiableCheck();
        for (TBaseShape *s : std::as_const(cad.Shapes)) {
            if (s->FPreCalcVisible)
                s->Draw(plain, true, true, false, false, false, true);
        }
        plain.FinishPainting();
        return image;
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

TEST_F(WallPaintCullTest, APassPaintsAsEachShapeOnItsOwnWhereverTheViewIs)
{
    buildPlan();
    const QPoint views[] = { { 0, 0 }, { 23, 17 }, { 400, 300 }, { -400, -300 }, { 560, -20 },
        { -13, 290 }, { 5000, 5000 } };
    for (const QPoint &v : views) {
        cad.SetTopLeft(v.x(), v.y());
        const QImage pass = inOnePass();
        const QImage alone = shapeByShape();
        EXPECT_EQ(differingPixels(pass, alone), 0) << v.x() << "," << v.y();
        if (v != QPoint(5000, 5000)) {
            int inked = 0;
            for (int y = 0; y < pass.height(); ++y)
                for (int x = 0; x < pass.width(); ++x)
                    inked += pass.pixel(x, y) != QColor(Qt::white).rgb();
            EXPECT_GT(inked, 1000) << v.x() << "," << v.y();
        }
    }
}

} // namespace
