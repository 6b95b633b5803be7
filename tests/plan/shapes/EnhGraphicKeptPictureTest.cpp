// Enhanced pictures read from a plan file are kept as file bytes and decoded on first need:
// over random pictures of every kind and their damaged forms, whatever is touched first, the
// shape gives what decoding at once gave (the same error while reading, the same pixels and
// thumbnails, the same saved items).
#include "PictureShapeFixture.h"

#include "plan/core/CompressText.h"
#include "plan/core/PlanValueStream.h"
#include "plan/shapes/EnhGraphicObject.h"
#include "platform/pictures/PictureFiles.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Streams.h"

#include <QRandomGenerator>

#include <memory>
#include <typeinfo>

using namespace plan;
using namespace picturetest;
using platform::rtl::TMemoryStream;

namespace {

struct Loaded
{
    std::unique_ptr<TEnhGraphicObject> shape;
    QString error; // the class of the exception the reading raised, else empty
};

struct EnhGraphicKeptPicture : PictureFixture
{
    TEnhGraphicObject *source = nullptr;

    void SetUp() override
    {
        PictureFixture::SetUp();
        source = frame<TEnhGraphicObject>({ 20, 20 }, { 120, 20 }, { 20, 70 });
    }

    // The shape's plan-file items with the MIME type and the picture item's text.
    QByteArray items(const QString &mime, const QString &pictureText)
    {
        TMemoryStream out;
        source->TBaseShape::SaveToRaw(out, 2, 1, 0);
        WriteRawValue(out, 24501, TRawVariant(mime));
        WriteRawValue(out, 24502, TRawVariant(pictureText));
        WriteRawValue(out, 24500, TRawVariant(std::int32_t(2)));
        return out.Data();
    }

    // The items read into the shape (a new one without it).
    Loaded load(const QByteArray &bytes, std::unique_ptr<TEnhGraphicObject> into = nullptr)
    {
        Loaded r;
        r.shape = into ? std::move(into)
                       : std::unique_ptr<TEnhGraphicObject>(
                             dynamic_cast<TEnhGraphicObject *>(cad.NewShape(soEnhGraphic)));
        TMemoryStream in(bytes);
        std::int32_t id = 0;
        TRawVariant value;
        ReadRawValue(in, id, value); // the record's head
        try {
            r.shape->LoadFromRaw(in, 2, 0);
        } catch (const platform::rtl::Exception &e) {
            r.error = QString::fromLatin1(typeid(e).name());
        }
        return r;
    }
};

// Reading as it was before pictures were kept: the picture decoded at once, then the
// thumbnails built.
Loaded loadDecodingAtOnce(EnhGraphicKeptPicture &t, const QString &mime, const QString &text)
{
    Loaded r = t.load(t.items(mime, QString()));
    if (!r.error.isEmpty())
        return r;
    try {
        const QImage picture = text.isEmpty() ? QImage()
                                              : platform::pictures::DecodePictureBounded(ZDecompress(
                                                    platform::rtl::StringToCp1252(text)));
        r.shape->SetPicture(picture);
        r.shape->BuildThumbnails();
    } catch (const platform::rtl::Exception &e) {
        r.error = QString::fromLatin1(typeid(e).name());
    }
    return r;
}

QByteArray savedItems(TEnhGraphicObject &s)
{
    TMemoryStream out;
    s.SaveToRaw(out, 2, s.DetailSaveMode(), 0);
    return out.Data();
}

// A random picture file: PNG, JPEG or bitmap, of sizes from 1 x 1 up, often damaged.
QByteArray randomPictureFile(QRandomGenerator &rng, QString &mime)
{
    const int w = rng.bounded(10) == 0 ? 9 : 1 + rng.bounded(160);
    const int h = rng.bounded(10) == 0 ? 1 : 1 + rng.bounded(120);
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, rng.bounded(4) == 0 ? qRgba(x * 7, y * 5, 90, 128) : qRgb(x, y, 200));
    static const char *const formats[] = { "PNG", "JPEG", "BMP" };
    static const char *const mimes[] = { "image/png", "image/jpeg", "image/bmp", "image/gif", "" };
    const char *format = formats[rng.bounded(3)];
    mime = QString::fromLatin1(mimes[rng.bounded(5)]);
    QByteArray file = encoded(image, format);
    switch (rng.bounded(8)) {
    case 0: // cut off anywhere
        file.truncate(rng.bounded(int(file.size())));
        break;
    case 1: { // a byte changed anywhere
        const int at = rng.bounded(int(file.size()));
        file[at] = char(file[at] ^ (1 + rng.bounded(255)));
        break;
    }
    case 2: // a header announcing a size, garbage after it
        file = rng.bounded(2) ? pngHeader(40000, 40000) : jpegHeader(quint16(w), quint16(h));
        break;
    case 3: // no picture at all
        file = QByteArray(1 + rng.bounded(64), char(rng.bounded(256)));
        break;
    default:
        break;
    }
    return file;
}

// The stored text of a picture file, now and then damaged as a zlib stream.
QString randomPictureText(QRandomGenerator &rng, const QByteArray &file)
{
    QByteArray zlib = ZCompress(file, TCompressionLevel::clDefault);
    switch (rng.bounded(12)) {
    case 0:
        zlib.truncate(rng.bounded(int(zlib.size())));
        break;
    case 1: {
        const int at = rng.bounded(int(zlib.size()));
        zlib[at] = char(zlib[at] ^ (1 + rng.bounded(255)));
        break;
    }
    case 2:
        return QString();
    default:
        break;
    }
    return platform::rtl::Cp1252ToString(zlib);
}

} // namespace

TEST_F(EnhGraphicKeptPicture, ReadsAsDecodingAtOnceDid)
{
    QRandomGenerator rng(20261220);
    int raised = 0, undecodable = 0, decoded = 0;
    for (int i = 0; i < 400; ++i) {
        QString mime;
        const QByteArray file = randomPictureFile(rng, mime);
        const QString text = randomPictureText(rng, file);
        const QByteArray bytes = items(mime, text);
        const Loaded expected = loadDecodingAtOnce(*this, mime, text);
        Loaded got = load(bytes);
        ASSERT_EQ(got.error, expected.error) << i;
        if (!got.error.isEmpty()) {
            ++raised;
            continue;
        }
        TEnhGraphicObject &s = *got.shape;
        // Whatever is asked for first decodes the picture.
        const int k = rng.bounded(10);
        switch (rng.bounded(7)) {
        case 0:
            EXPECT_EQ(savedItems(s), savedItems(*expected.shape)) << i;
            break;
        case 1:
            EXPECT_EQ(s.Thumbnail(k), expected.shape->Thumbnail(k)) << i;
            break;
        case 2:
            EXPECT_EQ(s.ThumbnailState(k), expected.shape->ThumbnailState(k)) << i;
            break;
        case 3: {
            int id = 0, expectedId = 0;
            const double width = rng.bounded(200.0);
            const bool print = rng.bounded(2) == 1;
            const QImage shown = s.GetThumbnail(width, print, false, id);
            EXPECT_EQ(shown, expected.shape->GetThumbnail(width, print, false, expectedId))
                << i;
            EXPECT_EQ(id, expectedId) << i;
            break;
        }
        case 4: {
            TArrMyPoint points = s.Points, expectedPoints = s.Points;
            s.SetImgRatioByWidth(points);
            expected.shape->SetImgRatioByWidth(expectedPoints);
            EXPECT_EQ(points, expectedPoints) << i;
            break;
        }
        case 5: {
            std::unique_ptr<TEnhGraphicObject> copy(
                dynamic_cast<TEnhGraphicObject *>(cad.NewShape(soEnhGraphic)));
            copy->Assign(&s);
            EXPECT_EQ(copy->Picture(), expected.shape->Picture()) << i;
            EXPECT_EQ(savedItems(*copy), savedItems(*expected.shape)) << i;
            break;
        }
        default:
            break;
        }
        EXPECT_EQ(s.Picture(), expected.shape->Picture()) << i;
        for (int t = 0; t < TEnhGraphicObject::ThumbnailCount; ++t) {
            EXPECT_EQ(s.Thumbnail(t), expected.shape->Thumbnail(t))
                << i << " " << t;
            EXPECT_EQ(s.ThumbnailState(t), expected.shape->ThumbnailState(t)) << i << " " << t;
        }
        EXPECT_EQ(savedItems(s), savedItems(*expected.shape)) << i;
        ++(s.Picture().isNull() ? undecodable : decoded);
    }
    // The mix reaches every outcome.
    EXPECT_GT(raised, 10);
    EXPECT_GT(undecodable, 10);
    EXPECT_GT(decoded, 100);
}

// A picture taken over before the kept bytes were decoded is not replaced by them later.
TEST_F(EnhGraphicKeptPicture, NewPixelsReplaceKeptBytes)
{
    const QByteArray file = encoded(quadrants(40, 20), "PNG");
    const QByteArray bytes = items(QStringLiteral("image/png"),
        platform::rtl::Cp1252ToString(ZCompress(file, TCompressionLevel::clDefault)));
    Loaded got = load(bytes);
    ASSERT_TRUE(got.error.isEmpty());
    got.shape->SetPicture(quadrants(10, 10));
    got.shape->BuildThumbnails();
    EXPECT_EQ(got.shape->Picture().size(), QSize(10, 10));
    EXPECT_EQ(got.shape->Thumbnail(9).size(), QSize(10, 10));
    got.shape->Create();
    EXPECT_TRUE(got.shape->Picture().isNull());

    got = load(items(QStringLiteral("image/png"), QString()), load(bytes).shape);
    ASSERT_TRUE(got.error.isEmpty());
    EXPECT_TRUE(got.shape->Picture().isNull()) << "a later empty picture item clears it";
    EXPECT_EQ(got.shape->Thumbnail(9).size(), QSize(40, 20))
        << "the first reading's thumbnails stay, as after decoding at once";
}
