/*
 * Checks that typed values, pictures and polygons survive a trip through a tagged stream, partly
 * by value and partly as exact bytes. A stream starts with the version as a 4-byte single,
 * followed by blocks made of an Int32 tag, an Int32 size and the payload, all little-endian. Plain
 * values carry no type mark, so reads must follow the order of the writes, while moves between
 * blocks rely on the size in the header. The expected hex pins the layout, so changing writer and
 * reader together still fails here. Hand-made streams cover defaults, damaged sizes and cut-off
 * data.
 */
#include "plan/core/PlanGraphics.h"
#include "plan/core/RecordCanvas.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

using namespace plan;
using platform::rtl::TMemoryStream;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The single red pixel on green lets a test tell a real copy of the picture from a blank or
// uniformly filled one.
QImage sample()
{
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    image.setPixel(1, 1, qRgb(255, 0, 0));
    return image;
}

// Loading goes through the concrete class G, but the result is held as TGraphic, the type the
// writer and reader work with.
template <typename G> std::unique_ptr<TGraphic> graphicOf(const QByteArray &bytes)
{
    auto g = std::make_unique<G>();
    g->LoadFromBytes(bytes);
    return g;
}

// Blocks 1, 2, 3 with an Int32 each, then 9 (end).
QByteArray threeBlocks()
{
    TMemoryStream stream;
    TTaggedWriter writer(1.0f, stream);
    // The value is ten times the tag, so a read shows which block it came from. Tag 2 appears
    // twice on purpose, to exercise repeated tags.
    for (int tag : { 1, 2, 2, 3 }) {
        writer.AddBlock(tag);
        writer.WriteInt32(tag * 10);
    }
    writer.AddBlock(9);
    // The bytes are copied while the writer still exists, so the sizes must already be in place
    // after the last AddBlock, without help from the writer's destructor.
    return stream.Data();
}

} // namespace

TEST(TaggedStream, BlockHeadersAndSizes)
{
    TMemoryStream stream;
    {
        TTaggedWriter writer(1.0f, stream);
        writer.AddBlock(1400);
        writer.WriteInt32(7);
        writer.AddBlock(1401);
    }
    // Version 1.0 is 0000803F, 1400 is 0x578 and so 78050000, and the size 4 covers the one Int32.
    // Block 1401 has a header only, with size 0.
    EXPECT_EQ(stream.Data().toHex(),
        hex("0000803F 78050000 04000000 07000000 79050000 00000000").toHex());

    // A value before any block lands in block 0; AddBlock after AddBlock leaves size 0.
    TTaggedWriter own(2.5f);
    own.WriteByte(5);
    own.AddBlock(10);
    own.AddBlock(11);
    own.WriteInt16(-1);
    own.EndBlock();
    // This is a reference into the writer's own stream, so the writer must outlive its use below.
    auto &data = static_cast<TMemoryStream &>(own.Stream()).Data();
    // Here 2.5 is 00002040, block 0 holds the single byte 05, block 10 is empty, and block 11
    // holds -1 as FFFF with size 2.
    EXPECT_EQ(data.toHex(),
        hex("00002040 00000000 01000000 05 0A000000 00000000 0B000000 02000000 FFFF").toHex());

    TMemoryStream in(data);
    TTaggedReader reader(in);
    EXPECT_EQ(reader.Version(), 2.5f);
    EXPECT_EQ(reader.ReadByte(), 5) << "the first read enters block 0";
    EXPECT_EQ(reader.BlockTag(), 0);
    ASSERT_TRUE(reader.NextBlock());
    EXPECT_EQ(reader.BlockTag(), 10);
    EXPECT_EQ(reader.BlockSize(), 0);
    ASSERT_TRUE(reader.NextBlock());
    EXPECT_EQ(reader.BlockTag(), 11);
    EXPECT_EQ(reader.ReadInt16(), -1);
    EXPECT_FALSE(reader.NextBlock());
}

TEST(TaggedStream, TypedValuesRoundTrip)
{
    TMemoryStream stream;
    platform::canvas::TFont font;
    font.Name = QStringLiteral("Grüße");
    font.SetSize(11);
    font.Color = 0x0000FF;
    font.Style = platform::canvas::fsItalic;
    // The 500 ms separate the two date formats: WriteDateTime keeps them, WriteTimeStamp drops
    // them.
    const platform::rtl::TDateTime when = platform::rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 500);
    {
        TTaggedWriter w(1.0f, stream);
        w.AddBlock(1);
        w.WriteByte(250);
        w.WriteInt16(-2);
        // 65000 and, below, 4000000000 lie beyond the signed maxima 32767 and 2147483647, so a
        // signed read would come back negative.
        w.WriteUInt16(65000);
        w.WriteInt32(-3);
        w.WriteUInt32(4000000000u);
        w.WriteInt64(-5);
        w.WriteUInt64(~0ull);
        // 1.5 and -2.25 are exact in binary, so they can be compared with plain equality.
        w.WriteSingle(1.5f);
        w.WriteDouble(-2.25);
        w.WriteBool(true);
        w.WriteDateTime(when);
        w.WriteDateTime(-3);
        w.WriteTimeStamp(when);
        w.WriteString(QStringLiteral("Grüße"));
        w.WriteString(QString());
        w.WriteTPoint(QPoint(-1, 2));
        w.WriteTRect(platform::canvas::Rect(1, 2, 3, 4));
        w.WriteTFont(font);
        // Starting another block ends block 1, whose size is checked at the very end of the test.
        w.AddBlock(2);
        EXPECT_EQ(w.BlockTag(), 2);
    }
    TMemoryStream in(stream.Data());
    TTaggedReader r(in);
    EXPECT_EQ(r.ReadByte(), 250);
    EXPECT_EQ(r.ReadInt16(), -2);
    EXPECT_EQ(r.ReadUInt16(), 65000);
    EXPECT_EQ(r.ReadInt32(), -3);
    EXPECT_EQ(r.ReadUInt32(), 4000000000u);
    EXPECT_EQ(r.ReadInt64(), -5);
    EXPECT_EQ(r.ReadUInt64(), ~0ull);
    EXPECT_EQ(r.ReadSingle(), 1.5f);
    EXPECT_EQ(r.ReadDouble(), -2.25);
    EXPECT_TRUE(r.ReadBool());
    EXPECT_EQ(r.ReadDateTime(), when);
    EXPECT_EQ(r.ReadDateTime(), 0) << "a negative date-time reads as 0";
    // Stream positions are absolute and both streams hold the same bytes, so this position also
    // serves as an offset into stream.Data().
    const std::int64_t stampAt = r.Stream().Position();
    EXPECT_EQ(r.ReadTimeStamp(), platform::rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    // Seven bytes: the year 2024 as e807, then month 03, day 05, hour 0e (14), minute 07 and
    // second 09.
    EXPECT_EQ(stream.Data().mid(stampAt, 7).toHex(), QByteArray("e80703050e0709"));
    const std::int64_t stringAt = r.Stream().Position();
    EXPECT_EQ(r.ReadString(), QStringLiteral("Grüße"));
    // The count is in bytes, not characters: the five letters of "Grüße" take 7 bytes, as ü and ß
    // need two each.
    EXPECT_EQ(stream.Data().mid(stringAt, 4).toHex(), QByteArray("07000000")) << "UTF-8 bytes";
    const std::int64_t emptyAt = r.Stream().Position();
    EXPECT_EQ(r.ReadString(), QString());
    EXPECT_EQ(r.Stream().Position(), emptyAt + 4) << "empty text is a count of 0 alone";
    EXPECT_EQ(r.ReadTPoint(), QPoint(-1, 2));
    EXPECT_EQ(r.ReadTRect(), platform::canvas::Rect(1, 2, 3, 4));
    std::unique_ptr<platform::canvas::TFont> back;
    r.ReadTFont(back);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Name, font.Name);
    EXPECT_EQ(back->Size(), 11);
    EXPECT_EQ(back->Color, 0x0000FF);
    EXPECT_EQ(back->Style, platform::canvas::fsItalic);
    EXPECT_EQ(r.BlockPosition(), r.BlockSize()) << "the size covers every value";
}

TEST(TaggedStream, DefaultsAndOddValues)
{
    // Only the version: the defaults.
    TMemoryStream versionOnly(hex("0000803F"));
    // With no block to enter, reads give defaults instead of raising; note that the default
    // rectangle is 1 by 1, not empty.
    TTaggedReader empty(versionOnly);
    EXPECT_EQ(empty.ReadTRect(), platform::canvas::Rect(0, 0, 1, 1));
    EXPECT_EQ(empty.ReadInt32(), 0);
    EXPECT_EQ(empty.ReadString(), QString());
    EXPECT_FALSE(empty.ReadGraphic());
    EXPECT_EQ(empty.PeekTag(), -1);

    // A negative string count is empty text and reads nothing more; year 0x8000 is date 0.
    TMemoryStream odd(hex("0000803F 01000000 0F000000 FEFFFFFF 0080 0101000000 2A000000"));
    // The payload is 4 + 7 + 4 = 15 bytes (0F): the count -2, a time stamp with year 0x8000, and
    // the Int32 42. Reading 42 at the end proves that the two odd values consumed exactly their
    // own bytes.
    TTaggedReader r(odd);
    EXPECT_EQ(r.ReadString(), QString());
    EXPECT_EQ(r.ReadTimeStamp(), 0);
    EXPECT_EQ(r.ReadInt32(), 42);

    // A date that does not exist raises.
    TMemoryStream badDate(hex("0000803F 01000000 07000000 E8070D01000000"));
    // The stamp holds year 2024 (E807), month 13 (0D) and day 1.
    TTaggedReader d(badDate);
    EXPECT_THROW(d.ReadTimeStamp(), platform::rtl::EConvertError);

    // Reading beyond the end raises the read error; the stream in a block reads the bytes
    // of the next header, as blocks do not fence their reads.
    TMemoryStream shortBlock(hex("0000803F 01000000 02000000 0102"));
    TTaggedReader s(shortBlock);
    // The stream ends after the two payload bytes, so a 4-byte read runs out of data.
    EXPECT_THROW(s.ReadInt32(), platform::rtl::EReadError);
}

TEST(TaggedStream, Navigation)
{
    const QByteArray data = threeBlocks();
    {
        // Partly read block, then NextBlock continues at the next header.
        TMemoryStream in(data);
        TTaggedReader r(in);
        ASSERT_TRUE(r.NextBlock());
        // Only the low half of the Int32 10 is read, which leaves two payload bytes that NextBlock
        // has to skip.
        EXPECT_EQ(r.ReadInt16(), 10);
        ASSERT_TRUE(r.NextBlock());
        EXPECT_EQ(r.BlockTag(), 2);
        EXPECT_EQ(r.ReadInt32(), 20);
        ASSERT_TRUE(r.PrevBlock());
        EXPECT_EQ(r.BlockTag(), 1);
        // Going back lands at the start of the payload, not where the earlier read stopped, so the
        // full Int32 can be read again.
        EXPECT_EQ(r.BlockPosition(), 0);
        EXPECT_EQ(r.ReadInt32(), 10);
        EXPECT_FALSE(r.PrevBlock()) << "on the first block";
        EXPECT_EQ(r.BlockNum(), 0);
    }
    {
        TMemoryStream in(data);
        TTaggedReader r(in);
        EXPECT_EQ(r.PeekTag(), 2) << "enters the first block and peeks at the second";
        EXPECT_EQ(r.BlockTag(), 1);
        EXPECT_EQ(r.ReadInt32(), 10);
        EXPECT_FALSE(r.TryNext(3));
        EXPECT_EQ(r.BlockTag(), 1) << "TryNext steps back";
        // The 12 bytes are the version (4) and the first header (8). Position 16 is the end of
        // block 1, where ReadInt32 had left it before the failed TryNext.
        EXPECT_EQ(r.Stream().Position(), r.BlockSize() + 12);
        // This enters the first of the two blocks with tag 2, and SkipTill(3) below has to pass
        // over the second.
        EXPECT_TRUE(r.TryNext(2));
        EXPECT_TRUE(r.SkipTill(2, true)) << "the current block has the tag";
        EXPECT_TRUE(r.SkipTill(3));
        EXPECT_EQ(r.ReadInt32(), 30);
        EXPECT_EQ(r.PeekTag(), 9);
        ASSERT_TRUE(r.NextBlock());
        EXPECT_EQ(r.PeekTag(), -1) << "nothing after the end block";
        EXPECT_FALSE(r.SkipTill(5));
    }
    {
        // TryNext before any block leaves the reader before the first block.
        TMemoryStream in(data);
        TTaggedReader r(in);
        EXPECT_FALSE(r.TryNext(2));
        EXPECT_EQ(r.BlockNum(), -1);
        // Success shows that the failed attempt did not use up the first block.
        EXPECT_TRUE(r.TryNext(1));
    }
}

TEST(TaggedStream, Enumerations)
{
    const QByteArray data = threeBlocks();
    TMemoryStream in(data);
    TTaggedReader r(in);
    ASSERT_TRUE(r.NextBlock());
    QList<int> values;
    QList<int> indexes;
    // Without the second argument the walk starts after the current block 1. The index counts
    // passes from 0 and is not the block number.
    for (int i : r.AllNext(2)) {
        indexes << i;
        values << r.ReadInt32();
    }
    EXPECT_EQ(indexes, QList<int>({ 0, 1 }));
    EXPECT_EQ(values, QList<int>({ 20, 20 }));
    EXPECT_EQ(r.BlockTag(), 2) << "stops on the last matching block";

    QList<int> tags;
    // The walk starts behind the second block 2, so only block 3 reaches the body; the block with
    // the end tag becomes current without a pass.
    for (int i : r.AllTill(9)) {
        Q_UNUSED(i);
        tags << r.BlockTag();
    }
    EXPECT_EQ(tags, QList<int>({ 3 }));
    EXPECT_EQ(r.BlockTag(), 9) << "the end block is current";

    // Include current: the current block takes part, read again from its start.
    TMemoryStream again(data);
    TTaggedReader a(again);
    ASSERT_TRUE(a.NextBlock());
    // Consumes the payload of block 1 first, so that the walk below has to rewind it to get 10
    // again.
    a.ReadInt32();
    tags.clear();
    for (int i : a.AllTill(9, true)) {
        Q_UNUSED(i);
        // Tag and value are packed into one number: block 1 with value 10 gives 1 * 100 + 10 =
        // 110.
        tags << a.BlockTag() * 100 + a.ReadInt32();
    }
    EXPECT_EQ(tags, QList<int>({ 110, 220, 220, 330 }));

    TMemoryStream next(data);
    TTaggedReader n(next);
    ASSERT_TRUE(n.NextBlock());
    int count = 0;
    // The current block 1 matches and the following block has tag 2, so there is one pass with
    // index 0.
    for (int i : n.AllNext(1, true))
        count = i + 1;
    EXPECT_EQ(count, 1);
}

TEST(TaggedStream, DamagedBlockSizesEndTheWalkWithTheReadError)
{
    for (const char *h :
        { "0000803F 01000000 FCFFFFFF 00000000", "0000803F 01000000 10000000 00" }) {
        TMemoryStream in(hex(h));
        TTaggedReader r(in);
        // The sizes are -4, and 16 with a single byte left. The error comes from NextBlock itself,
        // before any value is read.
        EXPECT_THROW(r.NextBlock(), platform::rtl::EReadError) << h;
    }
    // A header cut short ends the walk quietly.
    TMemoryStream cut(hex("0000803F 01000000 00000000 0200"));
    // After the empty block 1 only two of the eight header bytes remain, which counts as the end
    // of the stream and not as damage.
    TTaggedReader c(cut);
    EXPECT_TRUE(c.NextBlock());
    EXPECT_FALSE(c.NextBlock());
    // A picture length beyond the bytes left, or a negative one.
    for (const char *h : { "0000803F 01000000 09000000 04 FF00000000000000",
             "0000803F 01000000 09000000 04 FFFFFFFFFFFFFFFF" }) {
        TMemoryStream in(hex(h));
        TTaggedReader r(in);
        // Kind 4 is followed by an Int64 length of 255 or -1 and no data. The block size 9 is
        // right (1 + 8), so the length check of the picture has to catch it.
        EXPECT_THROW(r.ReadGraphic(), platform::rtl::EReadError) << h;
    }
}

TEST(TaggedStream, Pictures)
{
    const QByteArray png = encoded(sample(), "PNG");
    const QByteArray jpeg = encoded(sample(), "JPEG");
    const QByteArray bmp = encoded(sample(), "BMP");
    auto pngG = graphicOf<TPngImage>(png);
    auto jpegG = graphicOf<TJPEGImage>(jpeg);
    auto bmpG = graphicOf<TBitmapGraphic>(bmp);
    QByteArray gif
        = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    auto wic = graphicOf<TWICImage>(gif);

    TMemoryStream stream;
    {
        TTaggedWriter w(1.0f, stream);
        w.AddBlock(1);
        // Several pictures share one block; each has a kind byte and an Int64 length, which lets
        // the reader find the next item.
        w.WriteGraphic(pngG.get(), TCompressionLevel::clDefault);
        w.WriteGraphic(jpegG.get(), TCompressionLevel::clDefault);
        w.WriteGraphic(bmpG.get(), TCompressionLevel::clMax);
        w.WriteGraphic(wic.get(), TCompressionLevel::clDefault);
        w.WriteGraphic(nullptr, TCompressionLevel::clDefault);
        w.WriteJpgOrPng(jpegG.get());
        w.WriteJpgOrPng(bmpG.get());
        TMemoryStream plain(QByteArray("some bytes to pack"));
        w.WriteZiped(plain, TCompressionLevel::clDefault);
        w.AddBlock(2);
    }
    TMemoryStream in(stream.Data());
    TTaggedReader r(in);
    auto a = r.ReadGraphic();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ClassName(), QStringLiteral("TPngImage"));
    // Equal bytes mean that the picture was stored as encoded and not compressed anew.
    EXPECT_EQ(a->SaveToBytes(), png);
    auto b = r.ReadGraphic();
    EXPECT_EQ(b->SaveToBytes(), jpeg) << "JPEG bytes unchanged";
    auto c = r.ReadGraphic();
    EXPECT_EQ(c->ClassName(), QStringLiteral("TBitmap"));
    EXPECT_EQ(c->SaveToBytes(), bmp);
    const std::int64_t wicAt = r.Stream().Position();
    EXPECT_FALSE(r.ReadGraphic()) << "a WIC picture is written as kind 0";
    // One byte for the kind and eight for the length, all zero: even an omitted picture takes 9
    // bytes, which keeps later reads aligned.
    EXPECT_EQ(stream.Data().mid(wicAt, 9).toHex(), QByteArray("000000000000000000"));
    EXPECT_FALSE(r.ReadGraphic());
    auto d = r.ReadJpgOrPng();
    EXPECT_EQ(d->SaveToBytes(), jpeg);
    const std::int64_t pngAt = r.Stream().Position();
    auto e = r.ReadJpgOrPng();
    EXPECT_EQ(static_cast<unsigned char>(stream.Data().at(qsizetype(pngAt))), 4)
        << "a bitmap goes as PNG";
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ClassName(), QStringLiteral("TPngImage"));
    // The bitmap was converted, so pixels are compared instead of bytes; PNG is lossless and the
    // red must be exact.
    EXPECT_EQ(e->ToImage().pixel(1, 1), qRgb(255, 0, 0));
    auto z = r.ReadZiped();
    EXPECT_EQ(z->Data(), QByteArray("some bytes to pack"));
    // The unpacked stream is left at its end, so a caller that wants to read from it must first
    // set the position back.
    EXPECT_EQ(z->Position(), z->Size());
    EXPECT_EQ(r.BlockPosition(), r.BlockSize());
}

TEST(TaggedStream, JpgOrPngOfOtherKindsTriesPngAndMetafilesGoAsBlankPng)
{
    // Kind 1 with PNG bytes: loaded as PNG.
    const QByteArray png = encoded(sample(), "PNG");
    TMemoryStream stream;
    {
        TTaggedWriter w(1.0f, stream);
        w.AddBlock(1);
        // Writes by hand the layout of a stored picture: kind, Int64 length, then the bytes.
        w.WriteByte(1);
        w.WriteInt64(png.size());
        for (char ch : png)
            w.WriteByte(std::uint8_t(ch));
        w.AddBlock(2);
    }
    TMemoryStream in(stream.Data());
    TTaggedReader r(in);
    auto g = r.ReadJpgOrPng();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->SaveToBytes(), png);

    // A bare EMF header: record type 1, the right and bottom bounds at offsets 16 and 20, and the
    // signature at 40. The bounds are inclusive, so 0 to 39 and 0 to 9 give the 40 by 10 pixels
    // expected below.
    QByteArray emf(108, '\0');
    qToLittleEndian<std::int32_t>(1, emf.data());
    qToLittleEndian<std::int32_t>(39, emf.data() + 16);
    qToLittleEndian<std::int32_t>(9, emf.data() + 20);
    emf.replace(40, 4, " EMF");
    auto metafile = graphicOf<TMetafile>(emf);
    TMemoryStream out;
    {
        TTaggedWriter w(1.0f, out);
        // No block was started, so the picture lands in block 0, which the reader enters with its
        // first read.
        w.WriteJpgOrPng(metafile.get());
        w.AddBlock(2);
    }
    TMemoryStream back(out.Data());
    TTaggedReader br(back);
    auto blank = br.ReadJpgOrPng();
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->ClassName(), QStringLiteral("TPngImage"));
    EXPECT_EQ(blank->ToImage().size(), QSize(40, 10));
    EXPECT_EQ(blank->ToImage().pixel(5, 5), qRgb(255, 255, 255));
}

TEST(TaggedStream, RecordCanvasKeepsPolygonsInPlanMetres)
{
    // A pixel p becomes (p + origin) / 100: 120 gives (120 - 20) / 100 = 1.0 and 45 gives (45 -
    // 20) / 100 = 0.25.
    TRecordCanvas canvas(100, QPoint(-20, -20));
    canvas.Polygon({ QPoint(120, 220), QPoint(20, 20), QPoint(70, 45) });
    ASSERT_EQ(canvas.ActionCount(), 1);
    const auto &polygon = dynamic_cast<const TRecordCanvas::TPolygon &>(canvas.Action(0));
    EXPECT_EQ(polygon.Points[0], (TRecordCanvas::TPointF { 1.0f, 2.0f }));
    EXPECT_EQ(polygon.Points[1], (TRecordCanvas::TPointF { 0.0f, 0.0f }));
    EXPECT_EQ(polygon.Points[2], (TRecordCanvas::TPointF { 0.5f, 0.25f }));
    EXPECT_THROW(canvas.Action(1), platform::rtl::EArgumentOutOfRangeException);
    EXPECT_THROW(canvas.Action(-1), platform::rtl::EArgumentOutOfRangeException);

    TMemoryStream stream;
    {
        TTaggedWriter w(1.0f, stream);
        w.AddBlock(5);
        canvas.Write(w);
        w.AddBlock(6);
    }
    // Offset 12 skips the version and the block header. The 34 bytes are 4 + 2 + 4 plus three
    // points of two singles (24); the third number is the point count.
    EXPECT_EQ(stream.Data().mid(12, 34).toHex(),
        hex("01000000 0300 03000000 0000803F 00000040 00000000 00000000 0000003F 0000803E")
            .toHex());
    // The size field of the block at offset 8: 0x22 is 34.
    EXPECT_EQ(stream.Data().mid(8, 4).toHex(), QByteArray("22000000"));
}
