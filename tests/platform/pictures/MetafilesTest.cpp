#include "platform/pictures/Metafiles.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace platform::pictures;

namespace {

// Little-endian records as the metafile formats write them.
struct Bytes
{
    QByteArray Data;
    Bytes &u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        Data.append(b, 2);
        return *this;
    }
    Bytes &u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        Data.append(b, 4);
        return *this;
    }
    Bytes &i16(qint16 v) { return u16(quint16(v)); }
    Bytes &i32(qint32 v) { return u32(quint32(v)); }
};

constexpr quint32 Red = 0x000000FF; // COLORREF: 0x00BBGGRR

// A WMF of a 200 x 100 window at (OriginX, OriginY) with a red rectangle from (50, 20) to
// (150, 80) of the window, drawn with a red brush and no pen. Placeable: with the header that
// gives the frame, in twips (1440 a inch).
QByteArray redRectangleWmf(bool Placeable, int OriginX = 0, int OriginY = 0)
{
    Bytes r;
    r.u32(5).u16(0x020B).i16(qint16(OriginY)).i16(qint16(OriginX)); // SETWINDOWORG
    r.u32(5).u16(0x020C).i16(100).i16(200); // SETWINDOWEXT
    r.u32(7).u16(0x02FC).u16(0).u32(Red).u16(0); // CREATEBRUSHINDIRECT, solid
    r.u32(4).u16(0x012D).u16(0); // SELECTOBJECT brush
    r.u32(8).u16(0x02FA).u16(5).i16(0).i16(0).u32(0); // CREATEPENINDIRECT, PS_NULL
    r.u32(4).u16(0x012D).u16(1); // SELECTOBJECT pen
    r.u32(7)
        .u16(0x041B)
        .i16(qint16(OriginY + 80))
        .i16(qint16(OriginX + 150))
        .i16(qint16(OriginY + 20))
        .i16(qint16(OriginX + 50)); // RECTANGLE bottom right top left
    r.u32(3).u16(0x0000); // EOF
    Bytes h;
    h.u16(1).u16(9).u16(0x0300).u32(quint32(18 + r.Data.size()) / 2).u16(2).u32(8).u16(0);
    QByteArray file = h.Data + r.Data;
    if (Placeable) {
        Bytes p;
        p.u32(0x9AC6CDD7)
            .u16(0)
            .i16(qint16(OriginX))
            .i16(qint16(OriginY))
            .i16(qint16(OriginX + 200))
            .i16(qint16(OriginY + 100))
            .u16(1440)
            .u32(0);
        quint16 sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum ^= qFromLittleEndian<quint16>(p.Data.constData() + i);
        p.u16(sum);
        file = p.Data + file;
    }
    return file;
}

// An EMF of 200 x 100 device units with the same red rectangle, selected with the stock
// null pen.
QByteArray redRectangleEmf(quint32 ClaimedRecords = 0)
{
    Bytes r;
    r.u32(39).u32(24).u32(1).u32(0).u32(Red).u32(0); // CREATEBRUSHINDIRECT
    r.u32(37).u32(12).u32(1); // SELECTOBJECT brush
    r.u32(37).u32(12).u32(0x80000008); // SELECTOBJECT NULL_PEN
    r.u32(43).u32(24).i32(50).i32(20).i32(150).i32(80); // RECTANGLE
    r.u32(14).u32(20).u32(0).u32(16).u32(20); // EOF
    const quint32 size = 88 + quint32(r.Data.size());
    Bytes h;
    h.u32(1).u32(88);
    h.i32(0).i32(0).i32(200).i32(100); // bounds
    h.i32(0).i32(0).i32(5292).i32(2646); // frame, 0.01 mm
    h.u32(0x464D4520).u32(0x10000).u32(size).u32(ClaimedRecords ? ClaimedRecords : 6);
    h.u16(2).u16(0).u32(0).u32(0).u32(0);
    h.i32(1024).i32(768).i32(270).i32(203);
    return h.Data + r.Data;
}

bool isRed(QRgb p)
{
    return qAlpha(p) > 250 && qRed(p) > 250 && qGreen(p) < 5 && qBlue(p) < 5;
}

// Red inside the rectangle's part of a 200 x 100 picture and nothing (transparent) around it.
void expectRedRectangle(const QImage &image, const char *what)
{
    ASSERT_FALSE(image.isNull()) << what;
    ASSERT_EQ(image.size(), QSize(200, 100)) << what;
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
    png.append(QByteArray(100, '\0'));
    QByteArray emfWithoutSignature = redRectangleEmf();
    emfWithoutSignature[40] = 'X';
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
    EXPECT_EQ(qAlpha(large.pixel(90, 41)), 0);
    EXPECT_TRUE(MetafileToSvg(redRectangleWmf(true)).contains("<svg"));
}

TEST(MetafilesTest, DamagedFilesFailWithAReason)
{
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
    const qsizetype emfRectangle = 88 + 24 + 12 + 12, wmfRectangle = 18 + 10 + 10 + 14 + 8 + 16 + 8;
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
        QString error;
        EXPECT_TRUE(RenderMetafile(c.bytes, QSize(200, 100), &error).isNull()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    QString error;
    EXPECT_TRUE(RenderMetafile(emf, QSize(100000, 100000), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(RenderMetafile(emf, QSize(0, 10)).isNull());
    QByteArray huge = emf;
    huge.resize(MaxMetafileBytes + 1);
    EXPECT_TRUE(MetafileToSvg(huge, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}
