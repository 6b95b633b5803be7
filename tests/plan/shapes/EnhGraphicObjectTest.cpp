// Enhanced pictures: thumbnails and which one is drawn, MIME types and encoders, taking over
// platform graphics, the picture on its frame, the records and the open dialog.
#include "PictureShapeFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/files/PlanDialogHooks.h"
#include "plan/shapes/EnhGraphicObject.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Streams.h"

#include <QFile>
#include <QTemporaryDir>

#include <tuple>

using namespace plan;
using namespace picturetest;
using platform::rtl::TMemoryStream;

namespace {

// Tests TEnhGraphicObject from choosing a thumbnail to saving and loading. picture() supplies the
// common start: a framed shape whose image is set first and whose ten thumbnails are then built
// from it. The tests read these through Thumbnail and ThumbnailState, by a zero-based index, or
// let GetThumbnail choose one, which reports a one-based number or -1 for the full picture.
// Drawing is checked on the fixture's recording canvas, by its calls as well as its pixels. The
// storage test replaces the plan's shapes with each load, so it fetches the shape again before
// looking at it.
struct EnhGraphic : PictureFixture
{
    // The three corners are the start of the frame, the end of its top edge and the end of its
    // left edge; the defaults give an upright frame 100 pixels wide and 50 high. A null image is
    // allowed and gives a shape without a picture. The MIME type is set by hand because SetPicture
    // receives pixels only.
    TEnhGraphicObject *picture(const QImage &image, QPointF p0 = { 20, 20 },
        QPointF p1 = { 120, 20 }, QPointF p3 = { 20, 70 })
    {
        auto *s = frame<TEnhGraphicObject>(p0, p1, p3);
        s->SetPicture(image);
        s->FMIMETYPE = QStringLiteral("image/png");
        s->BuildThumbnails();
        return s;
    }
};

// The class ids of the PNG and JPEG encoders in GDI+. They differ only in the last digit of the
// first group, so a mix-up is easy to overlook.
const QUuid pngEncoder = QUuid::fromString(QLatin1String("{557CF406-1A04-11D3-9A73-0000F81EF32E}"));
const QUuid jpegEncoder = QUuid::fromString(QLatin1String("{557CF401-1A04-11D3-9A73-0000F81EF32E}"));

} // namespace

// A 1000 pixels wide picture: thumbnail k is 100 k wide; a width on a boundary takes the
// larger one; beyond 1000 and when printing the full picture. 9 pixels wide: no thumbnails.
TEST_F(EnhGraphic, TheThumbnailByTheShownWidth)
{
    TEnhGraphicObject *s = picture(quadrants(1000, 500));
    for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(s->Thumbnail(k - 1).size(), QSize(100 * k, 50 * k)) << k;
        EXPECT_EQ(s->ThumbnailState(k - 1), TEnhGraphicObject::tsBuilt);
    }
    // The expected number is the width divided by a tenth of the picture, rounded down, plus one:
    // 250 / 100 gives 2, hence thumbnail 3. For 1000 the same sum would give 11, but there are
    // ten, so it stays at 10.
    const struct
    {
        double width;
        bool print;
        int id;
    } cases[] = { { 250, false, 3 }, { 300, false, 4 }, { 0, false, 1 }, { 999, false, 10 },
        { 1000, false, 10 }, { 1200, false, -1 }, { 250, true, -1 } };
    for (const auto &c : cases) {
        // Zero is a result no case expects, so a call that leaves id untouched fails.
        int id = 0;
        const QImage &image = s->GetThumbnail(c.width, c.print, false, id);
        EXPECT_EQ(id, c.id) << c.width;
        EXPECT_EQ(image.width(), c.id > 0 ? 100 * c.id : 1000) << c.width;
    }
    // Marked out of date, a thumbnail is rebuilt on its next use.
    s->SetPicture(quadrants(500, 250));
    // Building again over existing thumbnails does not scale them at once, it only leaves them
    // marked. The next line relies on that, and GetThumbnail then does the scaling for the one it
    // needs: a tenth of 500 is 50, and 140 / 50 gives 2, so number 3 at 150 by 75.
    s->BuildThumbnails();
    EXPECT_EQ(s->ThumbnailState(2), TEnhGraphicObject::tsOutOfDate);
    int id = 0;
    EXPECT_EQ(s->GetThumbnail(140, false, false, id).size(), QSize(150, 75));
    EXPECT_EQ(id, 3);

    // A tenth of 9 pixels is less than one pixel, so there is no usable step. Each width, zero and
    // those beyond the picture included, has to end at the full picture.
    TEnhGraphicObject *narrow = picture(quadrants(9, 9));
    for (const double w : { 0.0, 1.0, 5.0, 9.0, 20.0 }) {
        EXPECT_EQ(narrow->GetThumbnail(w, false, false, id).width(), 9) << w;
        EXPECT_EQ(id, -1) << w;
    }
    TEnhGraphicObject *none = picture(QImage());
    EXPECT_TRUE(none->GetThumbnail(10, false, false, id).isNull());
    EXPECT_EQ(id, -1);
}

TEST_F(EnhGraphic, MimeTypesAndEncoders)
{
    // The extension is matched without regard to case. An unlisted one (webp) and a missing one
    // both fall back to image/bmp, so callers get a usable type in either case.
    const struct
    {
        const char *file, *mime;
    } cases[] = { { "a.bmp", "image/bmp" }, { "b.JPG", "image/jpeg" }, { "c.jpeg", "image/jpeg" },
        { "d.gif", "image/gif" }, { "e.TIF", "image/tiff" }, { "f.tiff", "image/tiff" },
        { "g.png", "image/png" }, { "h.webp", "image/bmp" }, { "noext", "image/bmp" } };
    for (const auto &c : cases)
        EXPECT_EQ(TEnhGraphicObject::GetMimeTypFromFileName(QLatin1String(c.file)),
            QLatin1String(c.mime))
            << c.file;
    // The lookup ignores case as well. An unknown type gives a null id instead of an error, which
    // is why no entry in the encoder list may have a null id itself.
    EXPECT_EQ(TEnhGraphicObject::GetEncoderCLSIDSafe(QStringLiteral("IMAGE/PNG")), pngEncoder);
    EXPECT_EQ(TEnhGraphicObject::GetEncoderCLSIDSafe(QStringLiteral("image/jpeg")), jpegEncoder);
    EXPECT_TRUE(TEnhGraphicObject::GetEncoderCLSIDSafe(QStringLiteral("image/x-none")).isNull());
    for (const TImageEncoder &e : ImageEncoders())
        EXPECT_FALSE(e.Clsid.isNull()) << e.MimeType.toStdString();
}

// Taking over a platform graphic: the MIME type by its class, the pixels, new thumbnails.
TEST_F(EnhGraphic, TakesOverPlatformGraphics)
{
    // The last case wraps BMP data in a TWICImage and still expects image/tiff: the class of the
    // graphic decides the type, not the format of its bytes.
    const struct
    {
        std::function<std::unique_ptr<TGraphic>()> make;
        const char *mime;
    } cases[] = {
        { [] { return graphic<TBitmapGraphic>(encoded(quadrants(40, 20), "BMP")); }, "image/bmp" },
        { [] { return graphic<TPngImage>(encoded(quadrants(40, 20), "PNG")); }, "image/png" },
        { [] { return graphic<TJPEGImage>(encoded(quadrants(40, 20), "JPEG")); }, "image/jpeg" },
        { [] { return graphic<TWICImage>(encoded(quadrants(40, 20), "BMP")); }, "image/tiff" },
    };
    for (const auto &c : cases) {
        TEnhGraphicObject *s = picture(QImage());
        // A made-up extension that no graphic could produce, to show that taking over a graphic
        // leaves the field alone.
        s->FFILEEXT = QStringLiteral(".x");
        // The graphic is a temporary and is destroyed at the end of this statement, so the checks
        // below need the shape to hold pixels of its own.
        EXPECT_TRUE(s->GetImageFromGraphic(c.make().get()));
        EXPECT_EQ(s->FMIMETYPE, QLatin1String(c.mime));
        EXPECT_EQ(s->Picture().size(), QSize(40, 20));
        // Index 9 is the tenth thumbnail, ten tenths of the width, so it is as wide as the new
        // picture.
        EXPECT_EQ(s->Thumbnail(9).width(), 40);
        EXPECT_EQ(s->FFILEEXT, QStringLiteral(".x"));
    }
    TEnhGraphicObject *s = picture(quadrants(10, 10));
    EXPECT_FALSE(s->GetImageFromGraphic(nullptr));
    EXPECT_EQ(s->Picture().size(), QSize(10, 10)) << "the picture stays";
}

// The thumbnail about as wide as the frame goes onto the frame's parallelogram, turned.
TEST_F(EnhGraphic, DrawsTheThumbnailOntoTheFrame)
{
    QPointF p0, p1, p3;
    // The frame is 250 by 125, the same 2:1 as the picture, so the quadrants are not distorted. A
    // width of 250 falls between thumbnails 2 and 3 and takes the 300 pixel one.
    turnedFrame(120, 100, 250, 125, 30, p0, p1, p3);
    TEnhGraphicObject *s = picture(quadrants(1000, 500), p0, p1, p3);
    s->FAngle = 30;
    clear();
    s->Draw(canvas, true, true, false, false, false, true);
    const auto calls = canvas.CallsNamed(QStringLiteral("PlgBlt"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].Args.mid(6, 2), (QList<int> { 300, 150 })) << "thumbnail 3";
    // The blit takes whole pixels, so the sample points are computed from the rounded corners, not
    // from the exact ones.
    const QPointF d0(std::lrint(p0.x()), std::lrint(p0.y())), d1(std::lrint(p1.x()), std::lrint(p1.y())),
        d3(std::lrint(p3.x()), std::lrint(p3.y()));
    // The samples are the centres of the four quadrants, far from the seams where scaling and
    // turning mix the colours.
    for (const auto &[u, v, colour] : { std::tuple { 0.25, 0.25, red }, std::tuple { 0.75, 0.25, green },
             std::tuple { 0.25, 0.75, blue }, std::tuple { 0.75, 0.75, yellow } }) {
        const QPoint p = onFrame(d0, d1, d3, 1, 1, u, v);
        // The alpha byte is forced to opaque, so only the colour is compared.
        EXPECT_EQ(canvas.Picture().pixel(p) | 0xFF000000, colour) << u << "," << v;
    }
    EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("Rectangle")).isEmpty()) << "no marks";
    screenshot(QStringLiteral("enhanced-picture.png"));

    // Without a picture, or with a collapsed frame, nothing.
    TEnhGraphicObject *empty = picture(QImage());
    clear();
    empty->Draw(canvas, false, false, false, false, false, true);
    EXPECT_TRUE(canvas.Calls().isEmpty());
    TEnhGraphicObject *flat = picture(quadrants(9, 9), { 50, 50 }, { 50, 50 }, { 50, 50 });
    clear();
    flat->Draw(canvas, false, false, false, false, false, true);
    // Only ink counts for the collapsed frame; unlike the shape without a picture, it may still
    // make canvas calls.
    EXPECT_EQ(inkedCount(QRect(0, 0, 400, 300)), 0);
}

TEST_F(EnhGraphic, FrameHeightFollowsThePictureAndHitsStayInside)
{
    TEnhGraphicObject *s = picture(quadrants(400, 100));
    TArrMyPoint pts = s->Points;
    s->SetImgRatioByWidth(pts);
    // The picture is 4:1, so the height becomes a quarter of the width: the 100 pixel frame goes
    // from 50 pixels high to 25. The first point and the width stay.
    EXPECT_NEAR(pts[2].Y - pts[1].Y, (pts[1].X - pts[0].X) / 4, 1e-5);
    EXPECT_EQ(pts[3].Y, pts[2].Y);
    EXPECT_EQ(pts[0], s->Points[0]);
    TBaseShape *hit = nullptr;
    EXPECT_TRUE(s->IsClicked(at(60, 40), &canvas, hit, 8));
    EXPECT_EQ(hit, s);
    // The click is 5 pixels right of the edge at 120, well within the 50 passed in, and still has
    // to miss. The miss also has to reset hit, which holds the shape from the click before.
    EXPECT_FALSE(s->IsClicked(at(125, 40), &canvas, hit, 50)) << "no tolerance";
    EXPECT_EQ(hit, nullptr);
}

// The plan file keeps MIME type and picture and rebuilds the thumbnails; extension and
// encoder are not stored. The device format carries the frame only.
TEST_F(EnhGraphic, RecordsOfBothFormats)
{
    TEnhGraphicObject *s = picture(quadrants(200, 100));
    s->FFILEEXT = QStringLiteral(".png");
    // Extension and encoder get real values here, so finding them empty after the load shows that
    // they were not stored.
    s->FENCODERCLSID = pngEncoder;
    TMemoryStream out;
    s->SaveToRaw(out, 3, s->DetailSaveMode(), 0);
    QList<int> own;
    // Ids outside these ranges are dropped. The list compared below fixes the order too: 24500
    // comes last, after 24501 and 24502.
    for (const int id : plantest::itemIds(out.Data()))
        if (id == 3998 || id == 4001 || (id >= 24500 && id <= 24510))
            own << id;
    EXPECT_EQ(own, (QList<int> { 3998, 4001, 24501, 24502, 24500 }));

    TMemoryStream plan(plantest::planFileBytes(cad));
    ASSERT_TRUE(cad.LoadFromStream(plan));
    // value(0) gives null for an empty list and the cast passes null on, so a failed load stops at
    // the assertion instead of crashing.
    auto *read = dynamic_cast<TEnhGraphicObject *>(cad.Shapes.value(0));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->FMIMETYPE, QStringLiteral("image/png"));
    // Images of different pixel formats never compare equal, so the decoded one is converted
    // first. PNG is lossless, which allows an exact comparison.
    EXPECT_EQ(read->Picture().convertToFormat(QImage::Format_RGB32), quadrants(200, 100));
    EXPECT_TRUE(read->FFILEEXT.isEmpty());
    EXPECT_TRUE(read->FENCODERCLSID.isNull());
    // The fifth thumbnail is half of 200 pixels wide.
    EXPECT_EQ(read->Thumbnail(4).width(), 100);
    EXPECT_EQ(read->ThumbnailState(4), TEnhGraphicObject::tsBuilt);

    TMemoryStream device(plantest::deviceBytes(cad, true));
    ASSERT_TRUE(cad.LoadFromStream(device));
    read = dynamic_cast<TEnhGraphicObject *>(cad.Shapes.value(0));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Points.size(), 4);
    EXPECT_TRUE(read->Picture().isNull()) << "no picture in the device format";

    // A stored photo beyond the readers' default limit comes back whole.
    cad.Clear();
    QImage large(8000, 6000, QImage::Format_RGB32);
    // Decoded, the picture takes 8000 * 6000 * 4 = 192 million bytes, while a single colour keeps
    // the encoded data small. Only the size is compared later, since JPEG does not keep exact
    // pixels.
    large.fill(qRgb(200, 40, 40));
    TEnhGraphicObject *photo = picture(large);
    photo->FMIMETYPE = QStringLiteral("image/jpeg");
    TMemoryStream photoPlan(plantest::planFileBytes(cad));
    ASSERT_TRUE(cad.LoadFromStream(photoPlan));
    read = dynamic_cast<TEnhGraphicObject *>(cad.Shapes.value(0));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Picture().size(), QSize(8000, 6000));
}

TEST_F(EnhGraphic, TheOpenDialogTakesTheFile)
{
    // The scripted service answers each dialog with the next queued path. The test keeps a share
    // of it so that it can read the recorded calls at the end.
    auto dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    InstallPlanDialogHooks();
    platform::dialogs::SetDialogService(dialogs);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.JPG"));
    {
        // The block closes the file, so its data is written out before the dialog code opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encoded(quadrants(60, 40), "JPEG"));
    }
    TEnhGraphicObject *s = picture(QImage());
    dialogs->AddPath(path);
    EXPECT_TRUE(s->GetImageOpenDialog());
    EXPECT_EQ(s->Picture().size(), QSize(60, 40));
    // The extension keeps its spelling from the file name, while type and encoder are found
    // regardless of case.
    EXPECT_EQ(s->FFILEEXT, QStringLiteral(".JPG"));
    EXPECT_EQ(s->FMIMETYPE, QStringLiteral("image/jpeg"));
    EXPECT_EQ(s->FENCODERCLSID, jpegEncoder);
    EXPECT_EQ(s->Thumbnail(9).width(), 60);
    // The second answer stands for a cancelled dialog. It is still recorded, hence two calls
    // below.
    dialogs->AddPath(QString());
    EXPECT_FALSE(s->GetImageOpenDialog());
    EXPECT_EQ(s->Picture().size(), QSize(60, 40)) << "cancelling changes nothing";
    const auto calls = dialogs->Calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].filter, PictureDialogFilter);
    EXPECT_EQ(calls[0].filterIndex, 4);
    // The service is global, so it is taken out again before other tests run.
    platform::dialogs::SetDialogService(nullptr);
}
