/*
 * Small generated pictures go out through the plan item writers, come back through the readers,
 * and are compared by class, file bytes, size or single pixels. A written item is rewound, read by
 * ReadRawValue into an id and a value, then handed to an assign function that fills the target.
 * Text pictures travel inside the value, while block pictures wait in the shared AdditionalValues
 * stream, so their read must come directly before the assign. Damaged input is sorted by outcome:
 * it raises, or it leaves the target alone.
 */
#include "plan/core/PlanGraphics.h"
#include "plan/core/ComponentText.h"
#include "plan/core/PlanValueStream.h"

#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

using namespace plan;
using platform::rtl::TMemoryStream;

namespace {

// Colours differ from pixel to pixel so that a shifted pixel shows. The factors keep the channels
// within a byte up to 7 x 5, the largest size used here: 6 * 40 and 4 * 60 are both 240.
QImage sample(int w = 6, int h = 4)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 40, y * 60, 128));
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An enhanced metafile header of a 30 x 20 pixel picture and an end record.
QByteArray emf()
{
    // A 108-byte header and a 20-byte end record make 128 bytes, the size stored at 48; the two
    // records are counted at 52.
    QByteArray bytes(108 + 20, '\0');
    auto put = [&](int at, std::int32_t v) { qToLittleEndian(v, bytes.data() + at); };
    put(0, 1);
    put(4, 108);
    put(8, 0);
    put(12, 0);
    // The right and bottom bounds are inclusive: 0 to 29 and 0 to 19 give 30 x 20 pixels.
    put(16, 29);
    put(20, 19);
    bytes.replace(40, 4, " EMF");
    put(44, 0x10000);
    put(48, bytes.size());
    put(52, 2);
    put(108, 14); // EMR_EOF
    put(112, 20);
    return bytes;
}

std::unique_ptr<TGraphic> loaded(std::unique_ptr<TGraphic> graphic, const QByteArray &bytes)
{
    graphic->LoadFromBytes(bytes);
    return graphic;
}

// Writes the graphic as a picture item and reads it back into target.
void roundTrip(const TGraphic *graphic, std::unique_ptr<TGraphic> &target)
{
    // Writing leaves the position at the end, hence the rewind before the read. A failed ASSERT
    // leaves just this helper, so callers must still check target.
    TMemoryStream stream;
    WriteRawGraphic(stream, 4100, graphic);
    stream.SetPosition(0);
    std::int32_t id = 0;
    TRawVariant value;
    ReadRawValue(stream, id, value);
    ASSERT_EQ(value.VType(), varUString);
    AssignRawGraphic(4100, target, id, value);
}

} // namespace

TEST(PlanGraphics, PicturesKeepTheirClassAndFileBytes)
{
    struct Case
    {
        const char *className;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "TBitmap", encoded(sample(), "BMP") },
        { "TJPEGImage", encoded(sample(), "JPEG") },
        { "TPngImage", encoded(sample(), "PNG") },
        { "TMetafile", emf() },
    };
    for (const Case &c : cases) {
        std::unique_ptr<TGraphic> graphic = NewGraphicForContent(c.bytes);
        ASSERT_TRUE(graphic) << c.className;
        EXPECT_EQ(graphic->ClassName(), QLatin1String(c.className));
        graphic->LoadFromBytes(c.bytes);

        std::unique_ptr<TGraphic> back;
        roundTrip(graphic.get(), back);
        ASSERT_TRUE(back) << c.className;
        EXPECT_EQ(back->ClassName(), QLatin1String(c.className));
        EXPECT_EQ(back->SaveToBytes(), c.bytes) << c.className << ": never re-encoded";
    }
}

TEST(PlanGraphics, AGraphicAlreadyThereTakesThePicture)
{
    auto png = loaded(std::make_unique<TPngImage>(), encoded(sample(5, 3), "PNG"));
    // The target's own class wins: the PNG's pixels are converted to a bitmap inside the same
    // object, so pointers to it stay valid.
    std::unique_ptr<TGraphic> target = std::make_unique<TBitmapGraphic>();
    TGraphic *before = target.get();
    roundTrip(png.get(), target);
    ASSERT_EQ(target.get(), before);
    EXPECT_TRUE(target->SaveToBytes().startsWith("BM"));
    EXPECT_EQ(target->ToImage().pixel(4, 2), sample(5, 3).pixel(4, 2));

    // A metafile cannot take pixels: the target is left empty.
    target = loaded(std::make_unique<TMetafile>(), emf());
    roundTrip(png.get(), target);
    EXPECT_FALSE(target);
}

TEST(PlanGraphics, NoGraphicIsStoredAsEmptyTextAndReadsBackAsNone)
{
    TMemoryStream stream;
    WriteRawGraphic(stream, 1, nullptr);
    stream.SetPosition(0);
    std::int32_t id = 0;
    TRawVariant value;
    ReadRawValue(stream, id, value);
    // Eight characters hold a whole zlib stream without content: two header bytes, a two-byte
    // empty deflate block and a four-byte checksum.
    EXPECT_EQ(value.AsString().size(), 8) << "compressed empty text";
    // The target starts filled, so a null afterwards proves that the item cleared it.
    std::unique_ptr<TGraphic> target = std::make_unique<TPngImage>();
    AssignRawGraphic(1, target, id, value);
    EXPECT_FALSE(target);
}

TEST(PlanGraphics, TheReaderFindsThePictureByItsSignature)
{
    // A block that is not in this program's own form: the class name, unknown bytes, then
    // the PNG file.
    const QByteArray png = encoded(sample(), "PNG");
    QByteArray data;
    // The length byte 9 counts the letters of TPngImage. The three bytes behind the name move the
    // file away from its usual offset, so the reader has to search for the PNG signature.
    data.append(char(9));
    data.append("TPngImage");
    data.append("\x01\x02\x03", 3);
    data.append(png);
    QString text = QStringLiteral("object TImage\r\n  Picture.Data = {\r\n");
    const QByteArray hexed = data.toHex().toUpper();
    for (qsizetype at = 0; at < hexed.size(); at += 64)
        text += QStringLiteral("    ") + QString::fromLatin1(hexed.mid(at, 64))
            + QStringLiteral("\r\n");
    text += QStringLiteral("  }\r\nend\r\n");
    std::unique_ptr<TGraphic> picture = ComponentFromText(text);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->ClassName(), QStringLiteral("TPngImage"));
    EXPECT_EQ(picture->SaveToBytes(), png);

    std::unique_ptr<TGraphic> target;
    AssignRawGraphicText(1, target, 1, TRawVariant(text));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->SaveToBytes(), png);
}

TEST(PlanGraphics, DamagedComponentTextsRaise)
{
    const QString good
        = ComponentToText(loaded(std::make_unique<TPngImage>(), encoded(sample(), "PNG")).get());
    ASSERT_TRUE(good.startsWith(QLatin1String("object TImage\r\n")));
    ASSERT_TRUE(ComponentFromText(good));

    QString badHex = good;
    // A line break and four spaces follow the brace, so offset 8 is the second hex digit, and Z is
    // not one.
    badHex.replace(good.indexOf(QLatin1String("{")) + 8, 1, QLatin1Char('Z'));
    EXPECT_THROW(ComponentFromText(badHex), EParserError);
    EXPECT_THROW(ComponentFromText(QStringLiteral("garbage")), EParserError);
    QString noClose = good;
    noClose.remove(QLatin1Char('}'));
    EXPECT_THROW(ComponentFromText(noClose), EParserError);

    // Picture bytes that are not a picture.
    QString broken = good;
    // Forty characters on lies the PNG header chunk, behind the signature. The signature is still
    // found and the hex still decodes, so the picture load fails and not the parser.
    const qsizetype pngAt = good.indexOf(QLatin1String("89504E47"));
    broken.replace(pngAt + 40, 8, QStringLiteral("00000000"));
    EXPECT_THROW(ComponentFromText(broken), EInvalidGraphic);

    // Compressed text that is not zlib raises the decompression error.
    std::unique_ptr<TGraphic> target;
    // The zlib header check fails: x and y give 0x7879, which is 30841 and leaves 27 when divided
    // by 31, where zlib needs 0.
    EXPECT_THROW(
        AssignRawGraphic(1, target, 1, TRawVariant(QStringLiteral("xyz"))), EZDecompressionError);
}

TEST(PlanGraphics, PictureBlocksAreRecognisedByContent)
{
    const QByteArray jpeg = encoded(sample(), "JPEG");
    for (std::uint16_t kind : { rkBlock, rkBlock2 }) {
        const QByteArray zlib = ZCompress(jpeg, TCompressionLevel::clDefault);
        TMemoryStream stream;
        stream.WriteInt32(7);
        stream.WriteUInt16(kind);
        stream.WriteInt64(zlib.size());
        stream.WriteBytes(zlib);
        stream.SetPosition(0);
        std::int32_t id = 0;
        TRawVariant value;
        ReadRawValue(stream, id, value);
        std::unique_ptr<TGraphic> target;
        AssignRawGraphicStream(7, target, 7);
        ASSERT_TRUE(target) << kind;
        EXPECT_EQ(target->ClassName(), QStringLiteral("TJPEGImage"));
        EXPECT_EQ(target->SaveToBytes(), jpeg);
    }

    // A block that does not inflate to a picture leaves the target as it was.
    std::unique_ptr<TGraphic> target
        = loaded(std::make_unique<TPngImage>(), encoded(sample(), "PNG"));
    TGraphic *before = target.get();
    for (const QByteArray &block : { QByteArray("garbage"),
             ZCompress(QByteArray("not a picture"), TCompressionLevel::clDefault) }) {
        // The bytes go straight into the shared stream. Without Clear the first block would still
        // lie before the second. A damaged text item raises, but a damaged block is ignored.
        AdditionalValues()._mStream.Clear();
        AdditionalValues()._mStream.WriteBytes(block);
        AssignRawGraphicStream(7, target, 7);
        EXPECT_EQ(target.get(), before);
    }
}

TEST(PlanGraphics, ImagesTravelByMimeType)
{
    const QImage image = sample(7, 5);
    struct Case
    {
        const char *mime;
        const char *stored; // signature of the stored bytes
    };
    // Qt writes TIFF only where its image plugin is installed, so the expected signature is chosen
    // at run time.
    const bool tiff = !QImageWriter::imageFormatsForMimeType("image/tiff").isEmpty();
    const Case cases[] = {
        { "image/png", "\x89PNG" },
        { "IMAGE/JPEG", "\xFF\xD8\xFF" },
        { "image/bmp", "BM" },
        { "image/gif", "\x89PNG" }, // no encoder here: stored as PNG, not as empty text
        { "image/tiff", tiff ? "II*" : "\x89PNG" },
        { "image/x-unknown", "\x89PNG" },
    };
    for (const Case &c : cases) {
        TMemoryStream stream;
        WriteRawGdiPlusImage(stream, 3, image, QLatin1String(c.mime));
        stream.SetPosition(0);
        std::int32_t id = 0;
        TRawVariant value;
        ReadRawValue(stream, id, value);
        // The item is compressed text with one character per stored byte; undoing both steps gives
        // the file bytes. JPEG alters pixels, so the read back compares sizes.
        const QByteArray bytes = platform::rtl::StringToCp1252(DecompressText(value.AsString()));
        EXPECT_TRUE(bytes.startsWith(c.stored)) << c.mime;
        QImage back;
        AssignRawGdiPlusImage(3, back, id, value);
        EXPECT_EQ(back.size(), image.size()) << c.mime;
    }
}

TEST(PlanGraphics, CorruptOrForeignBytesAreRefused)
{
    QByteArray png = encoded(sample(), "PNG");
    // The PNG signature takes 8 bytes and the header chunk 25, so a cut at 30 keeps the signature
    // and breaks the chunk's checksum.
    png.truncate(30);
    EXPECT_THROW(TPngImage().LoadFromBytes(png), EInvalidGraphic);
    EXPECT_THROW(TJPEGImage().LoadFromBytes(encoded(sample(), "PNG")), EInvalidGraphic);
    EXPECT_THROW(TMetafile().LoadFromBytes(QByteArray(200, 'x')), EInvalidGraphic);
    EXPECT_FALSE(NewGraphicForContent(QByteArray("hello")));
    auto metafile = loaded(std::make_unique<TMetafile>(), emf());
    EXPECT_EQ(metafile->Width(), 30);
    EXPECT_EQ(metafile->Height(), 20);
}
