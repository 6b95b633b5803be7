// Fences: the crosses along the segments at any zoom and spacing, drawing, and both stored
// forms.
#include "ShapeDrawFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/shapes/Fence.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/rtl/Streams.h"

#include <chrono>
#include <cmath>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// Checks where TFence puts its crosses and what it paints and stores. Construct turns the spacing
// and arm length from millimetres into plan metres for a canvas and fills FencePtsArr; Draw does
// this placement by itself, so it needs no Construct before it. spacing() measures the result on a
// long probe fence, which lets the tests state lengths in spacings whatever the zoom. The fences
// are not added to the plan but belong to the test, and take zoom and scale from the shared cad.
struct FenceFixture : ShapeDrawFixture
{
    std::unique_ptr<TFence> fence(std::initializer_list<QPointF> points)
    {
        std::unique_ptr<TFence> f(dynamic_cast<TFence *>(cad.NewShape(soFence)));
        f->FColorIndex = 0;
        for (const QPointF &p : points)
            f->AddPoint(MyPoint(float(p.x()), float(p.y())));
        return f;
    }
    // The spacing of the crosses in plan metres at the current zoom.
    double spacing(TFence &f, bool print = false)
    {
        // A probe of 1000 m leaves room for two crosses even when the view is zoomed far out. Only
        // the spacing of the given fence is used; its points do not matter.
        std::unique_ptr<TFence> probe = fence({ { 0, 0 }, { 1000, 0 } });
        probe->FCrossDistanceMM = f.FCrossDistanceMM;
        probe->Construct(canvas, print);
        // With fewer than two crosses there is no distance to measure; the callers' checks for
        // more than zero catch this.
        if (probe->FencePtsArr.size() < 2)
            return 0;
        return double(probe->FencePtsArr[1].Ct.X) - probe->FencePtsArr[0].Ct.X;
    }
};

TEST_F(FenceFixture, CrossesAlongEachSegment)
{
    std::unique_ptr<TFence> f = fence({ { 0, 0 }, { 1, 0 } });
    EXPECT_DOUBLE_EQ(f->FCrossDistanceMM, 4.0);
    EXPECT_DOUBLE_EQ(f->FCrossLengthMM, 1.0);
    const double s = spacing(*f);
    ASSERT_GT(s, 0);
    struct Case
    {
        const char *name;
        double length; // in spacings
        int crosses;
    };
    // The first cross sits one spacing in, and none is put on the end point. One spacing therefore
    // gives no cross, while 2.5 spacings give two, at 1 and 2.
    for (const Case &k : { Case { "one spacing", 1.0, 0 }, Case { "just below", 0.9, 0 },
             Case { "2.5 spacings", 2.5, 2 }, Case { "ten and a half", 10.5, 10 } }) {
        std::unique_ptr<TFence> g = fence({ { 0, 0 }, { 0, k.length * s } });
        g->Construct(canvas, false);
        EXPECT_EQ(g->FencePtsArr.size(), k.crosses) << k.name;
    }
    // Each cross: an X of two strokes at 45 degrees about its centre, one spacing in.
    std::unique_ptr<TFence> g = fence({ { 0, 0 }, { 3 * s, 0 }, { 3 * s, 3 * s } });
    // Each leg is three spacings long and gets crosses at one and two, since the third would fall
    // on its end. That makes four, with index 2 the first on the second leg.
    g->Construct(canvas, false);
    ASSERT_EQ(g->FencePtsArr.size(), 4);
    const TFencePointsType &c = g->FencePtsArr[0];
    EXPECT_NEAR(c.Ct.X, s, 1e-5);
    // Ends 0 and 1 form one stroke, 2 and 3 the other. Both have the centre as their midpoint, and
    // equal extents in X and Y make the 45 degrees.
    for (int i : { 0, 2 }) {
        EXPECT_NEAR((c.CrossP[i].X + c.CrossP[i + 1].X) / 2, c.Ct.X, 1e-5);
        EXPECT_NEAR((c.CrossP[i].Y + c.CrossP[i + 1].Y) / 2, c.Ct.Y, 1e-5);
        EXPECT_NEAR(std::abs(c.CrossP[i].X - c.CrossP[i + 1].X),
            std::abs(c.CrossP[i].Y - c.CrossP[i + 1].Y), 1e-5);
    }
    EXPECT_NEAR(g->FencePtsArr[2].Ct.Y, s, 1e-5) << "the second segment starts again";

    // An arm longer than the first spacing reaches before the start; the cross is whole.
    g->FCrossLengthMM = 10;
    // The crosses keep their old shape until Construct runs again, so a changed arm length needs
    // this call.
    g->Construct(canvas, false);
    float leftmost = g->FencePtsArr[0].CrossP[0].X;
    for (const TMyPoint &p : g->FencePtsArr[0].CrossP)
        leftmost = std::min(leftmost, p.X);
    EXPECT_LT(leftmost, 0);
    // The stroke still has its midpoint at the centre, so it was not cut off at the start of the
    // fence.
    EXPECT_NEAR(g->FencePtsArr[0].CrossP[0].X + g->FencePtsArr[0].CrossP[1].X,
        2 * g->FencePtsArr[0].Ct.X, 1e-4);
}

// The millimetre spacing is the same at every zoom but for rounding; only where it falls
// below one pixel does the pixel minimum make it grow as the view zooms out.
TEST_F(FenceFixture, ZoomAndTheOnePixelMinimum)
{
    std::unique_ptr<TFence> f = fence({ { 0, 0 }, { 1, 0 } });
    const double at1 = spacing(*f);
    cad.SetZoom(2);
    const double at2 = spacing(*f);
    EXPECT_NEAR(at2, at1, at1 * 0.1);
    // At 1:100 and 96 dpi one pixel is now about 26.5 m, so the probe still holds enough crosses
    // to measure.
    cad.SetZoom(0.001f);
    const double far = spacing(*f);
    EXPECT_NEAR(far, cad.GetMeterFromPixel(1), 1e-6 * far) << "one pixel";
    EXPECT_GT(far, 1.5 * at1) << "without the minimum it would be the same as at zoom 1";
}

TEST_F(FenceFixture, DegenerateSpacingsEndInTime)
{
    struct Case
    {
        const char *name;
        double mm;
        bool print;
        QPointF end;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Spacings without a usable value, on screen and printed, and then fences so long that the
    // count would explode. The square of 1e30 no longer fits into a float, which a length computed
    // in float would run into.
    const QList<Case> cases {
        { "0 on screen", 0, false, { 5, 0 } },
        { "0 printed", 0, true, { 5, 0 } },
        { "-1 printed", -1, true, { 5, 0 } },
        { "1e-9 printed", 1e-9, true, { 5, 0 } },
        { "NaN", nan, false, { 5, 0 } },
        { "infinite", inf, false, { 5, 0 } },
        { "fence 1e6 m long", 4, false, { 1e6, 0 } },
        { "fence at 1e30 m", 4, false, { 1e30, 0 } },
    };
    for (const Case &k : cases) {
        std::unique_ptr<TFence> f = fence({ { 0, 0 }, k.end });
        f->FCrossDistanceMM = k.mm;
        const auto start = std::chrono::steady_clock::now();
        f->Construct(canvas, k.print);
        clear();
        f->Draw(canvas, false, false, false, k.print, false, false);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << k.name;
        // The cap on the number of crosses is what keeps time and memory bounded for the long
        // fences.
        EXPECT_LE(f->FencePtsArr.size(), MaxFenceCrosses) << k.name;
    }
    // Below 0.01 mm the spacing is that of 0.01 mm.
    std::unique_ptr<TFence> zero = fence({ { 0, 0 }, { 1, 0 } });
    // The probe in spacing() copies this -3 unchanged, so the lower limit has to be applied inside
    // Construct. Both fences then work with the same number, which is why exact equality is
    // expected.
    zero->FCrossDistanceMM = -3;
    std::unique_ptr<TFence> hundredth = fence({ { 0, 0 }, { 1, 0 } });
    hundredth->FCrossDistanceMM = 0.01;
    EXPECT_EQ(spacing(*zero, true), spacing(*hundredth, true));
    EXPECT_GT(spacing(*zero, true), 0);
}

TEST_F(FenceFixture, DrawsTheLineAndItsCrosses)
{
    const TMyPoint a = at(40, 150), b = at(360, 150), c = at(360, 40);
    std::unique_ptr<TFence> f = fence({ { a.X, a.Y }, { b.X, b.Y }, { c.X, c.Y } });
    clear();
    f->Draw(canvas, false, false, false, false, false, false);
    screenshot(QStringLiteral("fence.png"));
    EXPECT_TRUE(inked(200, 150));
    EXPECT_TRUE(inked(360, 100));
    // Construct was not called here: the crosses come from Draw.
    ASSERT_GT(f->FencePtsArr.size(), 10);
    for (const TFencePointsType &cross : f->FencePtsArr) {
        // The strokes start at ends 0 and 2 (a line leaves out its last pixel).
        for (const TMyPoint *p : { &cross.CrossP[0], &cross.CrossP[2] }) {
            // Plan metres become a fractional view position and then a whole pixel, so the test
            // looks at the pixel where the stroke begins.
            const QPointF px = ViewPixel(cad, *p);
            EXPECT_TRUE(inked(PixelCoordinate(px.x()), PixelCoordinate(px.y())));
        }
    }

    // One point: no line and no cross.
    std::unique_ptr<TFence> one = fence({ { a.X, a.Y } });
    clear();
    one->Draw(canvas, false, false, false, false, false, false);
    EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("LineTo")).isEmpty());
    EXPECT_EQ(inkedCount(QRect(0, 0, 400, 300)), 0);
}

TEST_F(FenceFixture, BothStoredForms)
{
    std::unique_ptr<TFence> f = fence({ { 1, 2 }, { 3, 4 } });
    f->FCrossDistanceMM = 6.5;
    f->FCrossLengthMM = 0.75;
    TMemoryStream s;
    f->SaveToRaw(s, 2, f->DetailSaveMode(), 0);
    QList<int> own;
    for (int id : itemIds(s.Data()))
        if (id >= 70000 && id < 71000)
            own << id;
    // The order counts as well: 70001 comes after the two values of the fence.
    EXPECT_EQ(own, (QList<int> { 70002, 70003, 70001 }));
    // A second plan for reading, so nothing can come from the plan the fence was made in.
    ConverterFixture conv;
    {
        TMemoryStream in(s.Data());
        std::int32_t id = -1;
        TRawVariant v;
        // Takes the first value off the stream; LoadFromRaw goes on from the one after it.
        ReadRawValue(in, id, v, AdditionalValues());
        TFence back(conv.cad.get());
        back.LoadFromRaw(in, 2, 1);
        EXPECT_EQ(back.FCrossDistanceMM, 6.5);
        EXPECT_EQ(back.FCrossLengthMM, 0.75);
        EXPECT_EQ(back.Points, f->Points);
    }
    // Runs the device record in both variants, which have to give back the same spacing, arm
    // length and points.
    for (bool app : { false, true }) {
        std::unique_ptr<TBaseShape> back = readDeviceRecord(*conv.cad, deviceRecord(*f, app));
        auto *g = dynamic_cast<TFence *>(back.get());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->FCrossDistanceMM, 6.5);
        EXPECT_EQ(g->FCrossLengthMM, 0.75);
        EXPECT_EQ(g->Points, f->Points);
    }
    TFence copy(&cad);
    copy.Assign(f.get());
    EXPECT_EQ(copy.FCrossDistanceMM, 6.5);
}

} // namespace
