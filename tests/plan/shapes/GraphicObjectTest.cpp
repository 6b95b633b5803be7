// Picture shapes: where the picture lands for each class and frame, the reduced copy, the
// hit test, copies by class, the records of both formats (also for large and damaged
// pictures) and the picture dialog.
#include "PictureShapeFixture.h"
#include "tests/platform/pictures/MetafileSamples.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/ComponentText.h"
#include "plan/core/CompressText.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/files/PlanDialogHooks.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Streams.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <limits>
#include <tuple>

using namespace plan;
using namespace picturetest;
using metafilesamples::redRectangleEmf;
using platform::rtl::TMemoryStream;

namespace {

// The tests put frames down by pixel corners and read the canvas back by pixel, so a picture is
// judged both by the recorded transfer and by the colours that arrive.
struct GraphicObjectTest : PictureFixture
{
    // Alpha is forced to opaque, so a comparison with a constant such as red depends on the colour
    // channels alone.
    QRgb at32(int x, int y) const { return canvas.Picture().pixel(x, y) | 0xFF000000; }
    // The quadrant centres of a w x h picture put on the corners carry the quadrant colours.
    void expectQuadrants(QPointF d0, QPointF d1, QPointF d3, int w, int h, int tolerance,
        const char *name)
    {
        // The quarter points lie as far as possible from the quadrant borders, so a rounding step
        // of one pixel does not land in a neighbour's colour. For a 40 x 30 picture the blue
        // sample is the picture point (10, 22.5).
        const struct
        {
            double u, v;
            QRgb colour;
        } centres[] = { { 0.25, 0.25, red }, { 0.75, 0.25, green }, { 0.25, 0.75, blue },
            { 0.75, 0.75, yellow } };
        for (const auto &c : centres) {
            // The sample point is given in picture units and mapped onto the parallelogram of the
            // three corners, so the same four samples serve upright, turned and slanted frames.
            const QPoint p = onFrame(d0, d1, d3, w, h, c.u * w, c.v * h);
            const QRgb got = at32(p.x(), p.y());
            // The tolerance applies per channel: 0 demands the exact colour, while the JPEG cases
            // pass 40 because lossy compression and smoothing shift the values.
            EXPECT_LE(std::abs(qRed(got) - qRed(c.colour)), tolerance) << name << " " << p.x() << "," << p.y();
            EXPECT_LE(std::abs(qGreen(got) - qGreen(c.colour)), tolerance) << name;
            EXPECT_LE(std::abs(qBlue(got) - qBlue(c.colour)), tolerance) << name;
        }
    }
    // lrint follows the current rounding mode, by default ties to even, so 2.5 becomes 2 and 3.5
    // becomes 4. The expected corners must be rounded this way before they are compared with the
    // integer arguments of a transfer.
    static QPointF rounded(QPointF p) { return QPointF(std::lrint(p.x()), std::lrint(p.y())); }
};

// The image goes through BMP bytes instead of being handed over directly, so the picture is built
// by the class's own reader, like the JPEG and PNG pictures of these tests.
std::unique_ptr<TGraphic> bitmapOf(const QImage &image)
{
    return graphic<TBitmapGraphic>(encoded(image, "BMP"));
}

} // namespace

// Four colours, by quadrant: a bitmap turns with its frame (upright, 90 and 30 degrees,
// slanted); a JPEG too, smoothly; a PNG stays upright in the box of D0, D1.x and D3.y.
TEST_F(GraphicObjectTest, PicturesLandByClassAndFrame)
{
    // The tolerance is 0 wherever pixels are copied unchanged and 40 for the two JPEG cases. The
    // PNG case is the single one with uprightBox set: its frame is turned by 30 degrees, but its
    // picture is not.
    struct Case
    {
        const char *name;
        double angle;
        bool slanted;
        const char *format;
        bool uprightBox; // drawn into the upright box although the frame is turned
        int tolerance;
    } cases[] = {
        { "bitmap upright", 0, false, "BMP", false, 0 },
        { "bitmap 90", 90, false, "BMP", false, 0 },
        { "bitmap 30", 30, false, "BMP", false, 0 },
        { "bitmap slanted", 0, true, "BMP", false, 0 },
        { "JPEG upright", 0, false, "JPEG", false, 40 },
        { "JPEG 30", 30, false, "JPEG", false, 40 },
        { "PNG 30", 30, false, "PNG", true, 0 },
    };
    // Canvas and plan are emptied per case, since the check below expects exactly one transfer and
    // must not count one from the case before.
    for (const Case &c : cases) {
        clear();
        cad.Clear();
        QPointF p0, p1, p3;
        turnedFrame(150, 100, 80, 60, c.angle, p0, p1, p3);
        // Moving D3 alone by 30 pixels makes the left edge lean while the top edge and the angle
        // of 0 stay. The bitmap must therefore follow the corners and not just the angle.
        if (c.slanted)
            p3 += QPointF(30, 0);
        TGraphicObject *s = frame(p0, p1, p3, float(c.angle));
        const QImage picture = quadrants(40, 30);
        if (QByteArray(c.format) == "BMP")
            s->SetGraphic(bitmapOf(picture));
        else if (QByteArray(c.format) == "PNG")
            s->SetGraphic(graphic<TPngImage>(encoded(picture, "PNG")));
        else
            s->SetGraphic(graphic<TJPEGImage>(encoded(picture, "JPEG", 95)));
        s->Draw(canvas, false, false, false, false, false, true);
        // The corners are rounded one by one and not derived from a rounded size, because the
        // transfer is expected to carry these very integers.
        const QPointF d0 = rounded(p0), d1 = rounded(p1), d3 = rounded(p3);
        // The first six arguments of PlgBlt are x and y of the upper left, upper right and lower
        // left corner. The fourth corner follows from them, which is why D2 does not appear in the
        // expectations.
        const auto calls = canvas.CallsNamed(QStringLiteral("PlgBlt"));
        ASSERT_EQ(calls.size(), 1) << c.name;
        // The upright box takes its x range from D0 and D1 and its y range from D0 and D3. The y
        // of D1 and the x of D3, which the turn has moved, are ignored.
        if (c.uprightBox) {
            EXPECT_EQ(calls[0].Args.mid(0, 6),
                (QList<int> { int(d0.x()), int(d0.y()), int(d1.x()), int(d0.y()), int(d0.x()),
                    int(d3.y()) }))
                << c.name;
            expectQuadrants(d0, QPointF(d1.x(), d0.y()), QPointF(d0.x(), d3.y()), 40, 30,
                c.tolerance, c.name);
        } else {
            EXPECT_EQ(calls[0].Args.mid(0, 6),
                (QList<int> { int(d0.x()), int(d0.y()), int(d1.x()), int(d1.y()), int(d3.x()),
                    int(d3.y()) }))
                << c.name;
            expectQuadrants(d0, d1, d3, 40, 30, c.tolerance, c.name);
        }
        // Of the cases with a screenshot one is a BMP and one a JPEG, so the format alone gives
        // distinct file names. The slanted bitmap also has angle 0 and would overwrite the upright
        // one without the second condition.
        if (c.angle == 0 && !c.slanted)
            screenshot(QStringLiteral("picture-%1.png").arg(QString::fromLatin1(c.format)));
    }
}

// A bitmap shown smaller than it is goes through a copy of exactly the shown size; shown
// larger it is transferred directly (fast while not printing, smooth when printing).
TEST_F(GraphicObjectTest, ABitmapShownSmallerIsReducedFirst)
{
    // The picture is 400 x 300 throughout. The size in the tail tells which source was
    // transferred: the shown size means the reduced copy, 400 x 300 means the original.
    const struct
    {
        int w, h;
        bool print;
        QList<int> tail; // picture size and smooth flag of the transfer
    } cases[] = {
        { 100, 50, false, { 100, 50, 0 } },
        { 100, 50, true, { 100, 50, 0 } },
        { 380, 290, false, { 380, 290, 0 } },
        { 380, 320, false, { 400, 300, 0 } }, // not smaller both ways: not reduced
        { 500, 400, false, { 400, 300, 0 } },
        { 500, 400, true, { 400, 300, 1 } },
    };
    // At 380 x 290 both sides are below 400 x 300, so a copy of 380 x 290 is transferred. At 380 x
    // 320 the height exceeds 300 and the original goes out. The smooth flag stays 0 for a reduced
    // copy even when printing, and is 1 just for the enlarged print.
    for (const auto &c : cases) {
        clear();
        cad.Clear();
        // Both far corners are the near corner plus the wanted size, so the shown size is exactly
        // w x h pixels with no rounding to blur the border between reduced and direct.
        TGraphicObject *s = frame({ 10, 10 }, { 10.0 + c.w, 10 }, { 10, 10.0 + c.h });
        s->SetGraphic(bitmapOf(quadrants(400, 300)));
        // The fourth flag of Draw is the printing flag, and it is the one that varies here.
        s->Draw(canvas, false, false, false, c.print, false, true);
        const auto calls = canvas.CallsNamed(QStringLiteral("PlgBlt"));
        ASSERT_EQ(calls.size(), 1);
        // Skipping the six corner coordinates leaves the source width, the source height and the
        // smooth flag.
        EXPECT_EQ(calls[0].Args.mid(6), c.tail) << c.w << "x" << c.h;
        // The colours are checked with tolerance 0, so the reduction must not mix colours at the
        // quadrant centres. The first sample, (100, 75) in the picture, is shown at about (35,
        // 22.5) on the canvas.
        if (c.w == 100 && !c.print) {
            expectQuadrants({ 10, 10 }, { 110, 10 }, { 10, 60 }, 400, 300, 0, "reduced");
            screenshot(QStringLiteral("picture-reduced.png"));
        }
    }
}

// Drawing clears Selected and Moveable of every corner; a selected frame gets its marks.
TEST_F(GraphicObjectTest, DrawingClearsTheCornerFlagsAndMarksTheSelection)
{
    TGraphicObject *s = frame({ 50, 50 }, { 150, 50 }, { 50, 120 });
    // Both flags are set by hand first; otherwise the check after Draw would also pass if Draw
    // left them alone and they were false from the start.
    for (TMyPoint &p : s->Points) {
        p.Selected = true;
        p.Moveable = true;
    }
    // The shape has no picture here, so the flags must be cleared on a path that transfers
    // nothing.
    s->Draw(canvas, true, false, false, false, false, true);
    for (const TMyPoint &p : s->Points)
        EXPECT_FALSE(p.Selected || p.Moveable);
    EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("PlgBlt")).isEmpty()) << "no picture";
}

// IsClicked is given a tolerance of 50, yet a point 3 pixels beyond the edge must miss: the shape
// ignores the tolerance and tests the turned frame itself, not its bounding box.
TEST_F(GraphicObjectTest, HitsInsideTheFrameOnlyWithoutTolerance)
{
    QPointF p0, p1, p3;
    turnedFrame(100, 100, 100, 60, 30, p0, p1, p3);
    TGraphicObject *s = frame(p0, p1, p3, 30);
    const QPointF centre(150, 130);
    // The plan's y runs downwards on the canvas, so adding 3 to the middle of the top edge moves
    // inside and subtracting 3 moves outside. With the edge turned by 30 degrees this is about 2.6
    // pixels measured at right angles to it.
    const struct
    {
        QPointF p;
        bool hit;
    } cases[] = {
        { centre, true },
        { (p0 + p1) / 2 + QPointF(0, 3), true }, // just inside the turned top edge
        { (p0 + p1) / 2 - QPointF(0, 3), false }, // just outside it
        { QPointF(100, 100), false }, // the upright box's corner, outside the turned frame
        { QPointF(300, 130), false },
    };
    for (const auto &c : cases) {
        // The result starts as a non-null dummy pointer that is compared but not dereferenced. A
        // miss must therefore write null itself; starting from null would hide a call that leaves
        // the result untouched.
        TBaseShape *hit = reinterpret_cast<TBaseShape *>(1);
        EXPECT_EQ(s->IsClicked(at(c.p.x(), c.p.y()), &canvas, hit, 50), c.hit)
            << c.p.x() << "," << c.p.y();
        EXPECT_EQ(hit, c.hit ? s : nullptr);
    }
}

// The region is the frame's inside, through the base shape's outline; the creation preview
// shows the outline and, once there are four points, the control's placeholder picture.
TEST_F(GraphicObjectTest, RegionAndCreationPreview)
{
    QPointF p0, p1, p3;
    turnedFrame(100, 100, 100, 60, 30, p0, p1, p3);
    TGraphicObject *s = frame(p0, p1, p3, 30);
    s->SetGraphic(bitmapOf(quadrants(40, 30)));
    // The region is asked in canvas pixels. The two probes tell the turned frame from its box:
    // (101, 101) lies inside the upright 100 x 60 box but outside the turned outline.
    const auto region = s->GetRegionOfShape(canvas, false);
    ASSERT_TRUE(region);
    EXPECT_TRUE(region->PtInRegion(150, 130));
    EXPECT_FALSE(region->PtInRegion(101, 101)) << "the upright box's corner";
    // The outline is built as a path on the canvas. A path left open would swallow the drawing
    // that follows, so it must be ended when the region is returned.
    EXPECT_FALSE(canvas.InPath());

    clear();
    s->DrawWhileCreating(canvas, 0);
    // The shape already has a picture of its own at this point, so this also shows that the
    // preview takes its picture from the control and not from the shape.
    EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("PlgBlt")).isEmpty()) << "the placeholder is empty";
    cad.FGraphicWhileCreating = bitmapOf(quadrants(20, 20));
    clear();
    s->DrawWhileCreating(canvas, 0);
    const auto calls = canvas.CallsNamed(QStringLiteral("PlgBlt"));
    ASSERT_EQ(calls.size(), 1);
    const QPoint a = rounded(p0).toPoint(), b = rounded(p1).toPoint();
    // In a parallelogram the corner opposite D0 is D1 + D3 - D0. The preview spans the upright box
    // from D0 to this corner, with D1 giving the right edge, so its lower edge differs from that
    // of a finished PNG, which uses D3.
    const QPoint c = rounded(p1 + p3 - p0).toPoint();
    EXPECT_EQ(calls[0].Args.mid(0, 6), (QList<int> { a.x(), a.y(), b.x(), a.y(), a.x(), c.y() }));
    cad.FGraphicWhileCreating.reset();
}

// A copy gets a picture of its own: of the same class, except a PNG that is not kept
// transparent and unrotatable, which becomes a bitmap (its alpha goes).
TEST_F(GraphicObjectTest, CopiesKeepTheClassExceptAPngBecomesABitmap)
{
    // A fully transparent ARGB image makes the encoded PNG carry an alpha channel, so its loss in
    // the bitmap copy can be observed.
    QImage alpha(8, 8, QImage::Format_ARGB32);
    alpha.fill(Qt::transparent);
    const struct
    {
        // A factory is used instead of a picture because SetGraphic takes ownership: a picture
        // could be handed over once, while the loop also needs a second one to ask for the
        // source's class.
        std::function<std::unique_ptr<TGraphic>()> make;
        bool transparent;
        const char *copyClass;
    } cases[] = {
        { [] { return bitmapOf(quadrants(8, 8)); }, false, "TBitmap" },
        { [] { return graphic<TJPEGImage>(encoded(quadrants(8, 8), "JPEG")); }, false, "TJPEGImage" },
        { [&] { return graphic<TPngImage>(encoded(alpha, "PNG")); }, false, "TBitmap" },
        { [&] { return graphic<TPngImage>(encoded(alpha, "PNG")); }, true, "TPngImage" },
    };
    for (const auto &c : cases) {
        TGraphicObject *s = frame({ 0, 0 }, { 10, 0 }, { 0, 10 });
        s->SetGraphic(c.make());
        // The flag must be set before Assign, since it decides there whether a PNG stays a PNG.
        // The same PNG gives a TBitmap with false and a TPngImage with true.
        s->FTransparentAndunrotateable = c.transparent;
        // The copy is not added to the plan, so the test owns it and has to delete it.
        std::unique_ptr<TGraphicObject> copy(
            dynamic_cast<TGraphicObject *>(cad.NewShape(soGraphic)));
        copy->Assign(s);
        ASSERT_TRUE(copy->Graphic());
        // Source and copy must not share one picture object, as both shapes own theirs and would
        // otherwise delete it twice.
        EXPECT_NE(copy->Graphic(), s->Graphic());
        EXPECT_EQ(copy->Graphic()->ClassName(), QLatin1String(c.copyClass));
        // The rotation flag of the copy is the opposite of the source's transparent flag, so the
        // two must be kept in step.
        EXPECT_EQ(copy->FCanRotate, !c.transparent);
        // This selects the one case in which a PNG turned into a bitmap; the plain bitmap case has
        // the same copy class but says nothing about alpha.
        if (QLatin1String(c.copyClass) == QLatin1String("TBitmap")
            && c.make()->ClassName() == QLatin1String("TPngImage")) {
            EXPECT_FALSE(copy->Graphic()->ToImage().hasAlphaChannel());
        }
    }
    std::unique_ptr<TGraphicObject> empty(dynamic_cast<TGraphicObject *>(cad.NewShape(soGraphic)));
    TGraphicObject *withPicture = frame({ 0, 0 }, { 10, 0 }, { 0, 10 });
    withPicture->SetGraphic(bitmapOf(quadrants(4, 4)));
    std::unique_ptr<TGraphicObject> target(dynamic_cast<TGraphicObject *>(cad.NewShape(soGraphic)));
    // The target gets a picture first so that the second Assign has something to remove. Skipping
    // the picture when the source has none would leave the old one behind.
    target->Assign(withPicture);
    target->Assign(empty.get());
    EXPECT_FALSE(target->Graphic()) << "a source without a picture leaves the copy without one";
}

TEST_F(GraphicObjectTest, DefaultOptionsAndTheErrorDump)
{
    // The defaults must be set before NewShape, because a new shape takes its flags from them when
    // it is created.
    cad.DefaultGraphicObjectOptions = { true, true };
    std::unique_ptr<TGraphicObject> s(dynamic_cast<TGraphicObject *>(cad.NewShape(soGraphic)));
    EXPECT_TRUE(s->FTransparentAndunrotateable);
    EXPECT_FALSE(s->FCanRotate);
    EXPECT_TRUE(s->FCloseLastPoints);
    EXPECT_EQ(s->DetailSaveMode(), 1);
    QStringList lines;
    s->Dump_Error(&lines);
    // Without a picture the dump ends in a single line, with one it ends in two, for the class and
    // the size. The list is not emptied between the calls, so both checks look at its end.
    EXPECT_EQ(lines.last(), QStringLiteral(" FGraphic = nil"));
    s->SetGraphic(bitmapOf(quadrants(7, 5)));
    s->Dump_Error(&lines);
    EXPECT_EQ(lines.mid(lines.size() - 2),
        (QStringList { QStringLiteral(" image type :TBitmap"), QStringLiteral(" image size : 7x5") }));
    // A null list is accepted: the call must simply return.
    s->Dump_Error(nullptr);
}

// ---- records ----

namespace {

// The item ids are filtered but neither sorted nor made unique, so comparing the result also
// checks the order in which a record is written and that no item appears twice. Ids of other items
// are left out so that they do not disturb the comparison.
QList<int> ownItems(const QByteArray &bytes)
{
    QList<int> ids;
    for (const int id : plantest::itemIds(bytes))
        if (id == 3998 || id == 4001 || (id >= 24000 && id <= 24010))
            ids << id;
    return ids;
}

} // namespace

TEST_F(GraphicObjectTest, PlanFileItemsWithAndWithoutAPicture)
{
    TGraphicObject *s = frame({ 0, 0 }, { 40, 0 }, { 0, 30 });
    TMemoryStream without;
    s->SaveToRaw(without, 5, s->DetailSaveMode(), 0);
    // A shape without a picture omits item 24005 altogether instead of writing an empty one; 24006
    // and 24000 are written either way, with 24000 last.
    EXPECT_EQ(ownItems(without.Data()), (QList<int> { 3998, 4001, 24006, 24000 }));
    s->SetGraphic(graphic<TPngImage>(encoded(quadrants(8, 6), "PNG")));
    s->FTransparentAndunrotateable = true;
    TMemoryStream with;
    s->SaveToRaw(with, 5, s->DetailSaveMode(), 0);
    EXPECT_EQ(ownItems(with.Data()), (QList<int> { 3998, 4001, 24005, 24006, 24000 }));

    // The stream stands at its end after writing, so it is rewound first. The leading item 3998
    // must then be consumed here, because LoadFromRaw expects to start behind it.
    with.SetPosition(0);
    std::int32_t id = 0;
    TRawVariant value;
    ReadRawValue(with, id, value); // 3998
    std::unique_ptr<TGraphicObject> back(dynamic_cast<TGraphicObject *>(cad.NewShape(soGraphic)));
    back->LoadFromRaw(with, 5, 0);
    ASSERT_TRUE(back->Graphic());
    // Comparing the saved bytes shows that the picture was stored as it was and not decoded and
    // encoded again.
    EXPECT_EQ(back->Graphic()->SaveToBytes(), s->Graphic()->SaveToBytes());
    EXPECT_TRUE(back->FTransparentAndunrotateable);
    EXPECT_EQ(back->Points.size(), 4);
}

// Older forms of the picture: 24004 as plain component text, 24007 as a zlib picture stream.
TEST_F(GraphicObjectTest, OlderPictureItemsAreRead)
{
    const QByteArray jpeg = encoded(quadrants(8, 6), "JPEG");
    auto picture = graphic<TJPEGImage>(jpeg);
    for (const int form : { 24004, 24007 }) {
        TGraphicObject *s = frame({ 0, 0 }, { 40, 0 }, { 0, 30 });
        TMemoryStream items;
        // The qualified call bypasses the override, so the stream receives the base shape's items
        // and no current picture item. The older item can then be appended by hand as a former
        // record would hold it.
        s->TBaseShape::SaveToRaw(items, 2, 1, 0);
        if (form == 24004) {
            WriteRawValue(items, 24004, TRawVariant(ComponentToText(picture.get())));
        } else {
            // The block is laid out by hand as a 32-bit id, a 16-bit kind, a 64-bit length and
            // then the compressed bytes. The length is that of the compressed data, not of the
            // JPEG; a wrong width or order would shift everything read after it.
            const QByteArray zlib = ZCompress(jpeg, TCompressionLevel::clDefault);
            items.WriteInt32(24007);
            items.WriteUInt16(rkBlock);
            items.WriteInt64(zlib.size());
            items.WriteBytes(zlib);
        }
        // Item 24000 comes last, as in the records the shape writes itself.
        WriteRawValue(items, 24000, TRawVariant(std::int32_t(2)));
        items.SetPosition(0);
        std::int32_t id = 0;
        TRawVariant value;
        ReadRawValue(items, id, value);
        std::unique_ptr<TGraphicObject> back(dynamic_cast<TGraphicObject *>(cad.NewShape(soGraphic)));
        back->LoadFromRaw(items, 2, 0);
        ASSERT_TRUE(back->Graphic()) << form;
        EXPECT_EQ(back->Graphic()->ClassName(), QStringLiteral("TJPEGImage")) << form;
        EXPECT_EQ(back->Graphic()->SaveToBytes(), jpeg) << form;
        // The reader must stop exactly behind the last item. In a whole plan, bytes left over or
        // read too far would damage the shape that follows.
        EXPECT_TRUE(plan::IsStreamEnd(items)) << form;
    }
}

namespace {

// The picture read back from the whole plan in each format.
struct ReadBack
{
    QString format;
    std::unique_ptr<TGraphic> picture;
};

// Tag 10007 is the picture block of the plain device form and 10008 that of app mode. Repeats are
// kept, so comparing with a list of one tag also shows that exactly one block was written.
QList<int> blockTags(const QByteArray &device)
{
    QList<int> tags;
    for (const int tag : plantest::tagsOf(device))
        if (tag == 10007 || tag == 10008)
            tags << tag;
    return tags;
}

} // namespace

// JPEG and PNG come back byte for byte from the plan file and both device forms; in app mode
// a bitmap or metafile travels as PNG. A plan without the picture writes no picture block.
TEST_F(GraphicObjectTest, PicturesTravelThroughBothFormats)
{
    const QByteArray png = encoded(quadrants(12, 8), "PNG");
    const QByteArray jpeg = encoded(quadrants(12, 8), "JPEG");
    const struct
    {
        std::function<std::unique_ptr<TGraphic>()> make;
        // The class expected after the app form. It differs from the source's class for the bitmap
        // alone, and this difference selects the pixel comparison below.
        const char *appClass;
    } cases[] = {
        { [&] { return graphic<TPngImage>(png); }, "TPngImage" },
        { [&] { return graphic<TJPEGImage>(jpeg); }, "TJPEGImage" },
        { [] { return bitmapOf(quadrants(12, 8)); }, "TPngImage" },
    };
    for (const auto &c : cases) {
        cad.Clear();
        TGraphicObject *s = frame({ 0, 0 }, { 40, 0 }, { 0, 30 });
        s->SetGraphic(c.make());
        // Bytes, class name and all three forms are taken before the first load, because loading
        // replaces the plan's shapes and s must not be used afterwards.
        const QByteArray original = s->Graphic()->SaveToBytes();
        const QString cls = s->Graphic()->ClassName();
        const QByteArray plan = plantest::planFileBytes(cad);
        const QByteArray device = plantest::deviceBytes(cad, false);
        const QByteArray app = plantest::deviceBytes(cad, true);
        EXPECT_EQ(blockTags(device), QList<int> { 10007 });
        EXPECT_EQ(blockTags(app), QList<int> { 10008 });
        for (const int form : { 0, 1, 2 }) {
            const QByteArray &bytes = form == 0 ? plan : form == 1 ? device : app;
            TMemoryStream in(bytes);
            ASSERT_TRUE(cad.LoadFromStream(in));
            ASSERT_EQ(cad.Shapes.size(), 1);
            auto *read = dynamic_cast<TGraphicObject *>(cad.Shapes[0]);
            ASSERT_TRUE(read && read->Graphic()) << cls.toStdString();
            // A converted bitmap has other bytes than its source, so its pixels are compared
            // instead. They are brought to RGB32 first, since comparing two QImages also depends
            // on their pixel format.
            if (form == 2 && QLatin1String(c.appClass) != cls) {
                EXPECT_EQ(read->Graphic()->ClassName(), QLatin1String(c.appClass));
                EXPECT_EQ(read->Graphic()->ToImage().convertToFormat(QImage::Format_RGB32),
                    quadrants(12, 8));
            } else {
                EXPECT_EQ(read->Graphic()->ClassName(), cls);
                EXPECT_EQ(read->Graphic()->SaveToBytes(), original) << cls.toStdString();
            }
        }
    }
    // A new shape without a picture stands in the emptied plan, so a block found here could not
    // come from the earlier cases.
    cad.Clear();
    frame({ 0, 0 }, { 40, 0 }, { 0, 30 });
    EXPECT_TRUE(blockTags(plantest::deviceBytes(cad, false)).isEmpty());
    EXPECT_TRUE(blockTags(plantest::deviceBytes(cad, true)).isEmpty());
}

// 8000 x 6000 photos are beyond the image readers' default limit: they load, draw and come
// back byte for byte, also through the app's device form.
TEST_F(GraphicObjectTest, LargePhotosKeepTheirBytes)
{
    // At four bytes per pixel this image takes 192 million bytes. A single colour keeps the
    // encoded files small and gives one known value to look for after the reduction.
    QImage large(8000, 6000, QImage::Format_RGB32);
    large.fill(qRgb(30, 120, 200));
    const struct
    {
        const char *format;
        std::function<std::unique_ptr<TGraphic>(const QByteArray &)> make;
    } cases[] = {
        { "JPEG", [](const QByteArray &b) { return graphic<TJPEGImage>(b); } },
        { "PNG", [](const QByteArray &b) { return graphic<TPngImage>(b); } },
    };
    for (const auto &c : cases) {
        const QByteArray bytes = encoded(large, c.format, 80);
        cad.Clear();
        // The frame is 80 x 60 pixels, a reduction of 100 to 1, and (50, 40) is its centre.
        TGraphicObject *s = frame({ 10, 10 }, { 90, 10 }, { 10, 70 });
        ASSERT_NO_THROW(s->SetGraphic(c.make(bytes))) << c.format;
        EXPECT_EQ(s->Graphic()->Width(), 8000);
        clear();
        s->Draw(canvas, false, false, false, false, false, true);
        const QRgb shown = at32(50, 40);
        // The three channel differences are added up, so 6 is the limit for the whole colour. It
        // leaves room for JPEG rounding but not for a blank or wrongly decoded picture.
        EXPECT_LE(std::abs(qRed(shown) - 30) + std::abs(qGreen(shown) - 120)
                + std::abs(qBlue(shown) - 200),
            6)
            << c.format;
        // The second pass writes the plan that the first one loaded, so the bytes must survive two
        // trips in a row.
        for (const bool app : { false, true }) {
            const QByteArray device = plantest::deviceBytes(cad, app);
            TMemoryStream in(device);
            ASSERT_TRUE(cad.LoadFromStream(in));
            auto *read = dynamic_cast<TGraphicObject *>(cad.Shapes.value(0));
            ASSERT_TRUE(read && read->Graphic()) << c.format << app;
            EXPECT_EQ(read->Graphic()->SaveToBytes(), bytes) << c.format << app;
        }
    }
}

// Damaged pictures: a truncated photo and one whose header announces 40000 x 40000 load
// with their bytes kept and draw nothing but the frame's marks, in time; a damaged EMF too.
TEST_F(GraphicObjectTest, DamagedPicturesLoadKeepTheirBytesAndDrawInTime)
{
    // The pattern changes from pixel to pixel, so the compressed scan is long and half of the file
    // still ends inside it. The mask wraps each sum into a channel: at (255, 255) the red sum 5100
    // becomes 236.
    QImage noisy(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            noisy.setPixel(x, y, qRgb((x * 7 + y * 13) & 0xFF, (x * y) & 0xFF, (x ^ y) & 0xFF));
    QByteArray truncated = encoded(noisy, "JPEG", 90); // cut in the middle of its scan
    truncated.truncate(truncated.size() / 2);
    // The record claims 65535 bytes while 120 are present, so the size must be checked against the
    // data before it is followed. The signature is kept intact, so the class still accepts the
    // header and the damage is met later.
    QByteArray emf(120, '\0');
    emf[0] = 1; // EMR_HEADER with a size beyond the bytes
    emf[4] = char(0xFF);
    emf[5] = char(0xFF);
    for (int i = 16; i < 24; i += 4)
        emf[i] = 100;
    emf.replace(40, 4, " EMF");
    const struct
    {
        const char *name;
        std::function<std::unique_ptr<TGraphic>()> make;
    } cases[] = {
        { "truncated JPEG", [&] { return graphic<TJPEGImage>(truncated); } },
        { "40000 JPEG", [] { return graphic<TJPEGImage>(jpegHeader(40000, 40000)); } },
        { "40000 PNG", [] { return graphic<TPngImage>(pngHeader(40000, 40000)); } },
        { "damaged EMF", [&] { return graphic<TMetafile>(emf); } },
    };
    // The announced 40000 x 40000 pixels would need 6.4 billion bytes at four bytes each. The time
    // limit per case covers loading, two drawings and two trips through a stream, so no step may
    // try to decode that size.
    for (const auto &c : cases) {
        cad.Clear();
        QElapsedTimer timer;
        timer.start();
        TGraphicObject *s = frame({ 10, 10 }, { 90, 10 }, { 10, 70 });
        ASSERT_NO_THROW(s->SetGraphic(c.make())) << c.name;
        const QByteArray kept = s->Graphic()->SaveToBytes();
        // The angle alone changes while the corners stay, so both the upright and the turned way
        // of drawing are taken and the same probe pixels remain valid.
        for (const float angle : { 0.0f, 30.0f }) {
            s->FAngle = angle;
            clear();
            s->SetSelected(true);
            s->Draw(canvas, true, false, false, false, false, true);
            EXPECT_NE(at32(50, 40), red) << c.name;
            // The frame runs from (10, 10) to (90, 70): the first two probes are the middles of
            // its top and left edges, the third is its centre, where a picture would show.
            EXPECT_TRUE(inked(50, 10) && inked(10, 40)) << c.name << ": the frame is drawn";
            EXPECT_FALSE(inked(50, 40)) << c.name << ": nothing inside it";
        }
        for (const bool app : { false, true }) {
            // Here the flag chooses between the plan file and the device form, not the app mode.
            const QByteArray plan = app ? plantest::planFileBytes(cad) : plantest::deviceBytes(cad);
            TMemoryStream in(plan);
            ASSERT_TRUE(cad.LoadFromStream(in)) << c.name;
            auto *read = dynamic_cast<TGraphicObject *>(cad.Shapes.value(0));
            ASSERT_TRUE(read && read->Graphic()) << c.name;
            EXPECT_EQ(read->Graphic()->SaveToBytes(), kept) << c.name;
        }
        EXPECT_LT(timer.elapsed(), 5000) << c.name;
    }
    // Bytes without a readable header of the class are refused by the class.
    EXPECT_THROW(graphic<TPngImage>(QByteArray("\x89PNG\r\n\x1A\n", 8)), EInvalidGraphic);
}

// Degenerate frames and views: nothing drawn, nothing raised, bounded work.
TEST_F(GraphicObjectTest, DegenerateFramesAndViews)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The corners are plan coordinates in metres, so values such as NaN, infinity or a missing
    // fourth corner reach the shape directly.
    const struct
    {
        const char *name;
        QList<TMyPoint> points;
        float zoom;
        float angle;
    } cases[] = {
        { "zero size", { MyPoint(1, 1), MyPoint(1, 1), MyPoint(1, 1), MyPoint(1, 1) }, 1, 0 },
        { "1e6 m", { MyPoint(0, 0), MyPoint(1e6f, 0), MyPoint(1e6f, 1e6f), MyPoint(0, 1e6f) }, 1, 0 },
        { "turned at zoom 400000", { MyPoint(0.1f, 0.1f), MyPoint(0.9f, 0.3f), MyPoint(0.7f, 1.1f),
                                       MyPoint(-0.1f, 0.9f) },
            400000, 30 },
        { "NaN", { MyPoint(float(nan), 0), MyPoint(1, 0), MyPoint(1, 1), MyPoint(0, 1) }, 1, 30 },
        { "infinite", { MyPoint(0, 0), MyPoint(float(inf), 0), MyPoint(1, 1), MyPoint(0, 1) }, 1, 30 },
        { "three points", { MyPoint(0, 0), MyPoint(1, 0), MyPoint(1, 1) }, 1, 0 },
    };
    for (const auto &c : cases) {
        // The three formats are drawn in different ways, so each degenerate frame is tried with
        // all of them.
        for (const char *format : { "BMP", "JPEG", "PNG" }) {
            cad.Clear();
            cad.SetZoom(c.zoom);
            // The shape is built point by point because the fixture's frame helper takes three
            // pixel corners and could not make a shape of three points.
            auto *s = dynamic_cast<TGraphicObject *>(cad.NewShape(soGraphic));
            for (const TMyPoint &p : c.points)
                s->AddPoint(p);
            s->FAngle = c.angle;
            cad.AddShape(s);
            const QByteArray bytes = encoded(quadrants(40, 30), format);
            s->SetGraphic(QByteArray(format) == "BMP" ? graphic<TBitmapGraphic>(bytes)
                    : QByteArray(format) == "PNG"     ? graphic<TPngImage>(bytes)
                                                      : graphic<TJPEGImage>(bytes));
            clear();
            QElapsedTimer timer;
            timer.start();
            ASSERT_NO_THROW(s->Draw(canvas, true, true, false, false, false, true)) << c.name;
            EXPECT_LT(timer.elapsed(), 3000) << c.name << " " << format;
            TBaseShape *hit = nullptr;
            // The results are ignored on purpose: with NaN or infinite corners there is no
            // meaningful answer, and the calls merely have to return.
            s->IsClicked(at(200, 150), &canvas, hit, 8);
            s->GetTopLeft();
            s->GetRightBottom();
        }
    }
    cad.SetZoom(1);
}

// A metafile plays through the metafile reader: its red rectangle (the middle half of its
// width, 20 to 80 percent of its height) shows upright and turned; app mode sends it as PNG.
TEST_F(GraphicObjectTest, AMetafilePlaysInItsFrame)
{
    for (const float angle : { 0.0f, 30.0f }) {
        clear();
        cad.Clear();
        QPointF p0, p1, p3;
        turnedFrame(100, 80, 200, 100, angle, p0, p1, p3);
        TGraphicObject *s = frame(p0, p1, p3, angle);
        s->SetGraphic(graphic<TMetafile>(redRectangleEmf()));
        s->Draw(canvas, false, false, false, false, false, true);
        const QPointF d0 = rounded(p0), d1 = rounded(p1), d3 = rounded(p3);
        // At angle 0 the metafile plays into the upright box, otherwise between the turned
        // corners, so the samples are mapped onto whichever of the two applies.
        const QPointF box1 = angle == 0 ? QPointF(d1.x(), d0.y()) : d1;
        const QPointF box3 = angle == 0 ? QPointF(d0.x(), d3.y()) : d3;
        // In the 200 x 100 frame the red rectangle covers x from 50 to 150 and y from 20 to 80.
        // The samples are its centre, a point 10 units inside its corner, one 30 units to its left
        // and one 10 units above it.
        for (const auto &[u, v, isRed] : { std::tuple { 100.0, 50.0, true },
                 std::tuple { 60.0, 30.0, true }, std::tuple { 20.0, 50.0, false },
                 std::tuple { 100.0, 10.0, false } }) {
            const QPoint p = onFrame(d0, box1, box3, 200, 100, u, v);
            EXPECT_EQ(at32(p.x(), p.y()) == red, isRed) << angle << " " << u << "," << v;
        }
        screenshot(QStringLiteral("picture-emf-%1.png").arg(int(angle)));
    }
    // The plan still holds the metafile of the last pass, turned by 30 degrees. The sent picture
    // is sampled at its own centre, which is red whatever size was chosen for the PNG.
    const QByteArray app = plantest::deviceBytes(cad, true);
    TMemoryStream in(app);
    ASSERT_TRUE(cad.LoadFromStream(in));
    auto *read = dynamic_cast<TGraphicObject *>(cad.Shapes.value(0));
    ASSERT_TRUE(read && read->Graphic());
    EXPECT_EQ(read->Graphic()->ClassName(), QStringLiteral("TPngImage"));
    const QImage sent = read->Graphic()->ToImage();
    EXPECT_EQ(sent.pixel(sent.width() / 2, sent.height() / 2) | 0xFF000000, red)
        << "the picture, not a blank";
}

// ---- the picture dialog ----

struct PictureDialogTest : GraphicObjectTest
{
    // The dialog service is shared with the platform, while the test keeps its own reference to
    // queue answers and to read the recorded calls afterwards.
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs
        = std::make_shared<platform::dialogs::TScriptedDialogService>();
    // The directory and the files in it are removed when the fixture is destroyed.
    QTemporaryDir dir;
    void SetUp() override
    {
        GraphicObjectTest::SetUp();
        InstallPlanDialogHooks();
        platform::dialogs::SetDialogService(dialogs);
    }
    // The service is taken away again so that a later test is not answered from this script.
    void TearDown() override { platform::dialogs::SetDialogService(nullptr); }
    // The file object goes out of scope on return, which closes it and flushes the bytes before
    // the dialog code opens the path.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(PictureDialogTest, ConfirmCancelAndAFailingFile)
{
    const QByteArray png = encoded(quadrants(8, 6), "PNG");
    TGraphicObject *s = frame({ 0, 0 }, { 40, 0 }, { 0, 30 });
    // Each queued path answers one dialog, in order, so it must be added before the call that
    // opens the dialog. An empty path stands for cancelling.
    dialogs->AddPath(file(QStringLiteral("photo.png"), png));
    EXPECT_TRUE(s->OpenImageFromFile());
    ASSERT_TRUE(s->Graphic());
    EXPECT_EQ(s->Graphic()->ClassName(), QStringLiteral("TPngImage"));
    EXPECT_EQ(s->Graphic()->SaveToBytes(), png);

    dialogs->AddPath(QString());
    EXPECT_FALSE(s->OpenImageFromFile()) << "cancelled";
    ASSERT_TRUE(s->Graphic()) << "cancelling keeps the picture";

    // The shape still holds the picture of photo.png here. Unlike cancelling, a failed load
    // removes it, so the caller cannot mistake the old picture for the new one.
    dialogs->AddPath(file(QStringLiteral("broken.PNG"), QByteArray("not a picture")));
    EXPECT_FALSE(s->OpenImageFromFile());
    EXPECT_FALSE(s->Graphic()) << "a file that fails leaves no picture";

    // The feature flag is read when the dialog is opened, so setting it now affects the fourth
    // dialog and not the first three.
    cad.FEATURE_IMPORT_FROM_EXCEL = true;
    dialogs->AddPath(QString());
    EXPECT_FALSE(s->OpenImageFromFile());
    const auto calls = dialogs->Calls();
    // A cancelled dialog and one whose file failed are recorded too, which makes four calls. With
    // the flag set the filter text and the preselected index change together, from 4 to 5, and
    // must stay matched.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0].filter, PictureDialogFilter);
    EXPECT_EQ(calls[0].filterIndex, 4);
    EXPECT_EQ(calls[3].filter, PictureAndWorkbookDialogFilter);
    EXPECT_EQ(calls[3].filterIndex, 5);
}
