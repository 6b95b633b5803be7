/*
 * Checks how metafile bytes are classified, drawn and refused. The bytes come from builders that
 * put one red rectangle on a 200 x 100 frame, so the expected pixels follow from known
 * coordinates. One test tells the kinds apart, one draws valid forms and probes points inside and
 * outside the rectangle, and one cuts files short or overwrites single fields and expects an empty
 * result with an error text. The damage goes in at fixed byte offsets, so a change of record order
 * or size in the builders has to be followed here.
 */
#include "platform/pictures/Metafiles.h"

#include "tests/platform/pictures/MetafileSamples.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace platform::pictures;
using metafilesamples::redRectangleEmf;
using metafilesamples::redRectangleWmf;

namespace {

bool isRed(QRgb p)
{
    return qAlpha(p) > 250 && qRed(p) > 250 && qGreen(p) < 5 && qBlue(p) < 5;
}

// Red inside the rectangle's part of a 200 x 100 picture and nothing (transparent) around it.
void expectRedRectangle(const QImage &image, const char *what)
{
    // A fatal failure leaves only this helper, so the caller's loop still goes on to its next
    // case.
    ASSERT_FALSE(image.isNull()) << what;
    ASSERT_EQ(image.size(), QSize(200, 100)) << what;
    // The rectangle covers x 50 to 150 and y 20 to 80. The probes stay at least five pixels from
    // its edges, so blended or rounded edge pixels don't decide the result.
    const QPoint inside[] = { { 100, 50 }, { 55, 25 }, { 145, 75 } };
    for (QPoint p : inside)
        EXPECT_TRUE(isRed(image.pixel(p))) << what << " at " << p.x() << "," << p.y();
    const QPoint outside[]
        = { { 5, 5 }, { 44, 50 }, { 156, 50 }, { 100, 14 }, { 100, 86 }, { 195, 95 } };
    for (QPoint p : outside)
        EXPECT_EQ(qAlpha(image.pixel(p)), 0) << what << " at " << p.x() << "," << p.y();
}

} // namespace

TEST(MetafilesTest, KindByHeader)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // With 108 bytes this is longer than the 88-byte EMF header, so shortness can't be why it is
    // refused.
    png.append(QByteArray(100, '\0'));
    QByteArray emfWithoutSignature = redRectangleEmf();
    // Type, size, bounds and frame take 4 + 4 + 16 + 16 bytes, so byte 40 is the first of the
    // signature.
    emfWithoutSignature[40] = 'X';
    // The cut at 17 is one byte short of the 18-byte WMF header; the cut at 30 keeps the 22-byte
    // placeable header and only 8 bytes of the WMF header.
    const struct
    {
        const char *name;
        QByteArray bytes;
        TMetafileKind kind;
    } cases[] = {
        { "EMF", redRectangleEmf(), TMetafileKind::Emf },
        { "placeable WMF", redRectangleWmf(true), TMetafileKind::PlaceableWmf },
        { "plain WMF", redRectangleWmf(false), TMetafileKind::Wmf },
        { "PNG", png, TMetafileKind::None },
        { "empty", QByteArray(), TMetafileKind::None },
        { "WMF header cut short", redRectangleWmf(false).left(17), TMetafileKind::None },
        { "placeable key without a WMF header", redRectangleWmf(true).left(30),
            TMetafileKind::None },
        { "EMF without its signature", emfWithoutSignature, TMetafileKind::None },
    };
    for (const auto &c : cases)
        EXPECT_EQ(MetafileKind(c.bytes), c.kind) << c.name;
}

TEST(MetafilesTest, DrawsRedRectangleAtTheRequestedSize)
{
    // An origin of (300, -40) moves the window and the rectangle together, so the same pixels must
    // come out. The claimed record count must not stop a file whose records are in order.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "EMF", redRectangleEmf() },
        { "placeable WMF", redRectangleWmf(true) },
        { "plain WMF, frame from its window", redRectangleWmf(false) },
        { "plain WMF with the window away from the origin", redRectangleWmf(false, 300, -40) },
        { "placeable WMF away from the origin", redRectangleWmf(true, 300, -40) },
        { "EMF whose header claims 2^31 records", redRectangleEmf(0x80000000u) },
    };
    const QString folder = testsupport::artifactsDir(QStringLiteral("pictures"));
    int number = 0;
    for (const auto &c : cases) {
        QString error;
        const QImage image = RenderMetafile(c.bytes, QSize(200, 100), &error);
        EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
        expectRedRectangle(image, c.name);
        image.save(folder + QStringLiteral("/metafile-%1.png").arg(++number));
    }
    // twice the size: the drawing scales, it is not cut
    const QImage large = RenderMetafile(redRectangleEmf(), QSize(400, 200));
    ASSERT_FALSE(large.isNull());
    EXPECT_TRUE(isRed(large.pixel(110, 41)));
    // Doubled, the rectangle starts at x 100. Drawn unscaled it would cover x 50 to 150, and this
    // point would be red.
    EXPECT_EQ(qAlpha(large.pixel(90, 41)), 0);
    EXPECT_TRUE(MetafileToSvg(redRectangleWmf(true)).contains("<svg"));
}

TEST(MetafilesTest, DamagedFilesFailWithAReason)
{
    // Takes the bytes by value, so each case damages its own copy and the whole sample stays
    // intact.
    auto with32 = [](QByteArray b, qsizetype at, quint32 v) {
        qToLittleEndian(v, b.data() + at);
        return b;
    };
    auto with16 = [](QByteArray b, qsizetype at, quint16 v) {
        qToLittleEndian(v, b.data() + at);
        return b;
    };
    const QByteArray emf = redRectangleEmf(), wmf = redRectangleWmf(false),
                     placeable = redRectangleWmf(true);
    // Offsets of the RECTANGLE records, as the sizes of the header and the records before them:
    // 136 in the EMF, 84 in the WMF.
    const qsizetype emfRectangle = 88 + 24 + 12 + 12, wmfRectangle = 18 + 10 + 10 + 14 + 8 + 16 + 8;
    // An EMF record keeps its size in bytes at offset 4, a WMF record in 16-bit words at offset 0.
    // Offset 16 of the EMF header is the right edge of its bounds; in the placeable header 10 is
    // the right edge and 14 the units per inch.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "EMF cut in its records", emf.left(emf.size() - 30) },
        { "EMF without its end record", emf.left(emf.size() - 20) },
        { "EMF record of size 0", with32(emf, emfRectangle + 4, 0) },
        { "EMF record of size 2^32 - 4", with32(emf, emfRectangle + 4, 0xFFFFFFFCu) },
        { "EMF record of an odd size", with32(emf, emfRectangle + 4, 22) },
        { "EMF header larger than the file", with32(emf, 4, 0x7FFFFFF0u) },
        { "EMF of an absurd frame", with32(emf, 16, 0x7FFFFFFFu) },
        { "EMF of an empty frame", with32(emf, 16, 0) },
        { "EMF with a second header", with32(emf, emfRectangle, 1) },
        { "WMF cut in its records", wmf.left(wmf.size() - 9) },
        { "WMF without its end record", wmf.left(wmf.size() - 6) },
        { "WMF record of size 0", with32(wmf, wmfRectangle, 0) },
        { "WMF record of 2^32 - 1 words", with32(wmf, wmfRectangle, 0xFFFFFFFFu) },
        { "placeable WMF of zero units a inch", with16(placeable, 14, 0) },
        { "placeable WMF of an empty frame", with16(placeable, 10, 0) },
        { "no metafile", QByteArray("not a picture") },
    };
    for (const auto &c : cases) {
        // Fresh for each case, so a text left by an earlier one can't pass for this one's reason.
        QString error;
        EXPECT_TRUE(RenderMetafile(c.bytes, QSize(200, 100), &error).isNull()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    QString error;
    EXPECT_TRUE(RenderMetafile(emf, QSize(100000, 100000), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(RenderMetafile(emf, QSize(0, 10)).isNull());
    QByteArray huge = emf;
    // The valid records stay at the front, so it is the length, one byte over the limit, that is
    // tested.
    huge.resize(MaxMetafileBytes + 1);
    EXPECT_TRUE(MetafileToSvg(huge, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}
