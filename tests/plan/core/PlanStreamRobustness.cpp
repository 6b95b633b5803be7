// Damaged plan files: every truncation and many seeded byte flips of files written by the
// plan streams must load or raise the format's error, never crash, hang or read outside
// their bytes. Built into the plan tests and again into a sanitizer-instrumented program.
#include "plan/core/CachedFileStream.h"
#include "plan/core/ComponentText.h"
#include "plan/core/PlanGraphics.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/RecordCanvas.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <random>

#ifndef PLAN_ROBUSTNESS_SUITE
// A build can define its own suite name first; otherwise the tests run under this one.
#define PLAN_ROBUSTNESS_SUITE PlanStreamRobustness
#endif

using namespace plan;
using platform::rtl::TMemoryStream;

namespace {

// Each seededFlips call loads this many damaged copies. Three tests call it, which makes 4500
// loads.
constexpr int FlipRounds = 1500;

// The picture is tiny because everyTruncation loads a fixture once for each of its bytes, so the
// run time grows much faster than the fixture does.
QByteArray smallPng()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::unique_ptr<TGraphic> pngGraphic()
{
    auto g = std::make_unique<TPngImage>();
    g->LoadFromBytes(smallPng());
    return g;
}

// The items carry the ids 1 to 24, and loadValues assigns by the same numbers. An item added here
// needs a matching assign call and a place in the state text there, or its value is not compared.
QByteArray valueFixture()
{
    TMemoryStream s;
    WriteRawValue(s, 1, TRawVariant::Int16(-2));
    WriteRawValue(s, 2, TRawVariant(123456));
    WriteRawValue(s, 3, TRawVariant::Single(1.5f));
    WriteRawValue(s, 4, TRawVariant(2.25));
    WriteRawValue(s, 5, TRawVariant::Currency(10000));
    WriteRawValue(s, 6, TRawVariant(QStringLiteral("Fluchtweg")));
    WriteRawValue(s, 7, TRawVariant(true));
    WriteRawValue(s, 8, TRawVariant::Byte(7));
    // No assign call in loadValues asks for id 9, so this item checks that the reader steps over
    // it and finds the next head.
    s.WriteInt32(9); // a kind without value bytes
    s.WriteUInt16(300);
    WriteRawPoint(s, 10, TPoint(1, 2));
    WriteRawBrush(s, 11, platform::canvas::TBrush());
    WriteRawPen(s, 12, platform::canvas::TPen());
    WriteRawFont(s, 13, platform::canvas::TFont());
    WriteRawRect(s, 14, platform::canvas::Rect(1, 2, 3, 4));
    WriteRawMyPoint(s, 15, MyPoint(1, 2));
    const TArrMyPoint points { MyPoint(1, 2), MyPoint(3, 4) };
    // The same two points are stored once for each last argument 0, 1 and 2. loadValues reads all
    // three items into one list.
    WriteRawPointArray(s, 16, points, 0);
    WriteRawPointArray(s, 17, points, 1);
    WriteRawPointArray(s, 18, points, 2);
    TSchraffur hatch;
    hatch.Name = QStringLiteral("H");
    hatch.LinienSegs = { 1, -1 };
    WriteRawSchraffur(s, 19, { hatch });
    WriteRawIntList(s, 20, { 1, 2, 3 });
    const QByteArray zlib = ZCompress(smallPng(), TCompressionLevel::clDefault);
    // This block item is written by hand: id, kind, a 64-bit length of the compressed bytes, then
    // those bytes.
    s.WriteInt32(21);
    s.WriteUInt16(rkBlock);
    s.WriteInt64(zlib.size());
    s.WriteBytes(zlib);
    auto png = pngGraphic();
    WriteRawGraphic(s, 22, png.get());
    WriteRawGdiPlusImage(s, 23, png->ToImage(), QStringLiteral("image/png"));
    WriteRawValue(s, 24, TRawVariant(ComponentToText(png.get())));
    return s.Data();
}

// What a load gave: whether it ran to the end (false: it raised one of the format's own
// errors), and the reader's state after each item or block, as text.
struct Load
{
    // Set after read has returned, so it stays false when one of the listed errors is raised.
    bool Loaded = false;
    QStringList States;
};

// Runs read and turns the format's own errors into a load that did not finish; any other
// exception (out of memory, a logic error) goes on and fails the test.
template <typename Read> Load guarded(Read read)
{
    Load load;
    try {
        // The states are filled by reference, so those gathered before an error are kept. A failed
        // ASSERT inside read returns normally: Loaded then becomes true, but the test has already
        // failed.
        read(load.States);
        load.Loaded = true;
    } catch (const platform::rtl::EStreamError &) {
    } catch (const EZDecompressionError &) {
    } catch (const EInvalidGraphic &) {
    } catch (const EParserError &) {
    } catch (const EVariantTypeCastError &) {
    } catch (const EVariantOverflowError &) {
    } catch (const platform::rtl::EConvertError &) {
        // A damaged date or time stamp: the date's own conversion error.
    }
    return load;
}

QString describe(const QImage &image)
{
    // A null image has no pixel (0, 0) to ask for. One pixel is enough for the fixture's picture,
    // which is filled with a single colour.
    if (image.isNull())
        return QStringLiteral("none");
    return QStringLiteral("%1x%2:%3").arg(image.width()).arg(image.height()).arg(image.pixel(0, 0));
}

// Reads a plan value file as a plan object reader does.
Load loadValues(platform::rtl::TStream &s, qsizetype size)
{
    return guarded([&](QStringList &states) {
        // Calls such as AssignRawPoint and AssignRawGraphicStream get no value and depend on what
        // the item read left in the shared additional values, so these are set up before the first
        // read.
        CreateAdditionalValues();
        // These variables live outside the loop, so each state shows what all items so far have
        // set. A value put in the wrong place therefore also shows in the states that follow.
        std::int32_t id = 0;
        TRawVariant value;
        std::int32_t i32 = 0;
        std::int16_t i16 = 0;
        float f = 0;
        double d = 0;
        bool b = false;
        QString text;
        TPoint point;
        platform::canvas::TRect rect;
        platform::canvas::TBrush brush;
        platform::canvas::TPen pen;
        platform::canvas::TFont font;
        TMyPoint myPoint;
        TArrMyPoint points;
        TArrSchraffur hatch;
        TArrIntList ints;
        std::unique_ptr<TGraphic> graphic;
        QImage image;
        while (!IsStreamEnd(s)) {
            // An item takes at least one byte, so there can't be more items than bytes. A reader
            // that stands still fails here instead of looping forever.
            ASSERT_LT(states.size(), size) << "the item loop does not move on";
            ReadRawValue(s, id, value);
            // A head is a 4-byte id and a 2-byte kind. With 5 bytes left the load ends normally;
            // without the break it would add a state for id -1 that the whole fixture does not
            // have, and everyTruncation would fail.
            if (id == -1) // fewer bytes left than an item's head: the end of the items
                break;
            // Every item is offered to all the assign calls, and the id picks the one that takes
            // it. After a flip in an id, a value can meet an assign of another type, which is
            // where the variant cast and overflow errors come in. Items 5 and 8 check conversions:
            // a currency value goes into a double and a byte into an integer.
            AssignRawSmallInt(1, i16, id, value);
            AssignRawInteger(2, i32, id, value);
            AssignRawSingle(3, f, id, value);
            AssignRawDouble(4, d, id, value);
            AssignRawDouble(5, d, id, value);
            AssignRawString(6, text, id, value);
            AssignRawBoolean(7, b, id, value);
            AssignRawInteger(8, i32, id, value);
            AssignRawPoint(10, point, id);
            AssignRawBrush(11, brush, id);
            AssignRawPen(12, pen, id);
            AssignRawFont(13, font, id);
            AssignRawRect(14, rect, id);
            AssignRawMyPoint(15, myPoint, id);
            for (int listId : { 16, 17, 18 })
                AssignRawPointArray(listId, points, id);
            AssignRawSchraffur(19, hatch, id);
            AssignRawIntList(20, ints, id);
            // Items 21, 22 and 24 share one graphic, so the later ones also run with a target that
            // is already filled.
            AssignRawGraphicStream(21, graphic, id);
            AssignRawGraphic(22, graphic, id, value);
            AssignRawGdiPlusImage(23, image, id, value);
            AssignRawGraphicText(24, graphic, id, value);
            QString state = QStringLiteral("id %1: %2 %3 %4 %5 %6 %7 (%8,%9) [%10,%11,%12,%13]")
                                .arg(id)
                                .arg(i16)
                                .arg(i32)
                                .arg(f)
                                .arg(d)
                                .arg(text)
                                .arg(b)
                                .arg(point.x())
                                .arg(point.y())
                                .arg(rect.Left)
                                .arg(rect.Top)
                                .arg(rect.Right)
                                .arg(rect.Bottom);
            state += QStringLiteral(" pen %1/%2 brush %3 font %4/%5 my %6,%7 points")
                         .arg(pen.Color)
                         .arg(pen.Width)
                         .arg(brush.Color)
                         .arg(font.Name)
                         .arg(font.Size())
                         .arg(myPoint.X)
                         .arg(myPoint.Y);
            for (const TMyPoint &p : std::as_const(points))
                state += QStringLiteral(" %1,%2,%3").arg(p.X).arg(p.Y).arg(p.bulge);
            for (const TSchraffur &h : std::as_const(hatch))
                state += QStringLiteral(" hatch %1/%2").arg(h.Name).arg(h.LinienSegs.size());
            for (const std::int32_t i : std::as_const(ints))
                state += QStringLiteral(" i%1").arg(i);
            state += QStringLiteral(" graphic %1 %2 image %3")
                         .arg(graphic ? graphic->ClassName() : QStringLiteral("none"))
                         .arg(graphic ? describe(graphic->ToImage()) : QString())
                         .arg(describe(image));
            states << state;
        }
    });
}

Load loadValueBytes(const QByteArray &bytes)
{
    TMemoryStream s(bytes);
    return loadValues(s, bytes.size());
}

QByteArray deviceFixture()
{
    TMemoryStream s;
    // These three values take 4 + 2 + 4 = 10 bytes, the offset at which loadDevice starts. The
    // tagged blocks follow in the same stream.
    s.WriteInt32(1002);
    s.WriteUInt16(3);
    s.WriteInt32(21121979);
    TTaggedWriter w(1.0f, s);
    auto png = pngGraphic();
    w.AddBlock(1000);
    w.WriteUInt16(4);
    w.AddBlock(10000);
    w.WriteString(QStringLiteral("{GUID-ÄÖÜ}"));
    w.WriteInt32(-1);
    w.WriteDouble(1.5);
    w.WriteBool(true);
    w.WriteTimeStamp(platform::rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    w.WriteDateTime(45000.25);
    w.AddBlock(10001);
    w.WriteTPoint(QPoint(3, 4));
    w.WriteTRect(platform::canvas::Rect(1, 2, 3, 4));
    w.WriteTFont(platform::canvas::TFont());
    w.AddBlock(10004);
    w.WriteByte(1);
    // The count is in pairs: 2 stands for the four floats that follow, and loadDevice reads two
    // for each count.
    w.WriteInt32(2);
    for (float v : { 1.0f, 2.0f, 3.0f, 4.0f })
        w.WriteSingle(v);
    w.AddBlock(10006);
    w.WriteGraphic(png.get(), TCompressionLevel::clDefault);
    w.WriteJpgOrPng(png.get());
    TMemoryStream payload(QByteArray("payload bytes"));
    w.WriteZiped(payload, TCompressionLevel::clDefault);
    TRecordCanvas canvas(10, QPoint(0, 0));
    canvas.Polygon({ QPoint(0, 0), QPoint(10, 0), QPoint(10, 10) });
    w.AddBlock(10007);
    canvas.Write(w);
    // The last block is empty and reaches the default case in loadDevice.
    w.AddBlock(1001);
    return s.Data();
}

Load loadDevice(const QByteArray &bytes)
{
    TMemoryStream s(bytes);
    return guarded([&](QStringList &states) {
        // The ten head bytes are skipped unread, so damage to them does not change the states.
        s.Seek(10, platform::rtl::TSeekOrigin::soBeginning);
        TTaggedReader r(s);
        while (r.NextBlock()) {
            ASSERT_LT(states.size(), bytes.size()) << "the block walk does not move on";
            r.PeekTag();
            QStringList values { QString::number(r.BlockTag()) };
            switch (r.BlockTag()) {
            case 1000:
                values << QString::number(r.ReadUInt16());
                break;
            case 10000:
                // The reads must run in the order of the writes in deviceFixture. C++17 evaluates
                // a chain of << from left to right, so they can stand in one expression; as
                // arguments of one call their order would be open. The 17 digits tell any two
                // different doubles apart.
                values << r.ReadString() << QString::number(r.ReadInt32())
                       << QString::number(r.ReadDouble()) << QString::number(r.ReadBool())
                       << QString::number(r.ReadTimeStamp(), 'g', 17)
                       << QString::number(r.ReadDateTime(), 'g', 17);
                break;
            case 10001: {
                const QPoint p = r.ReadTPoint();
                const platform::canvas::TRect rect = r.ReadTRect();
                std::unique_ptr<platform::canvas::TFont> font;
                r.ReadTFont(font);
                values << QString::number(p.x()) << QString::number(p.y())
                       << QString::number(rect.Left) << QString::number(rect.Bottom)
                       << (font ? font->Name : QString());
                break;
            }
            case 10004: {
                values << QString::number(r.ReadByte());
                const std::int32_t n = r.ReadInt32();
                // The count comes from the file and can be damaged. The block position ends the
                // loop when the count is too large, and a negative count gives no pass at all.
                for (std::int32_t i = 0; i < n && r.BlockPosition() < r.BlockSize(); ++i)
                    values << QString::number(r.ReadSingle()) << QString::number(r.ReadSingle());
                break;
            }
            case 10006: {
                // All three results can be null, and a missing one is recorded as none.
                const auto graphic = r.ReadGraphic();
                const auto jpgOrPng = r.ReadJpgOrPng();
                const auto zipped = r.ReadZiped();
                values << (graphic ? describe(graphic->ToImage()) : QStringLiteral("none"))
                       << (jpgOrPng ? describe(jpgOrPng->ToImage()) : QStringLiteral("none"))
                       << (zipped ? QString::fromLatin1(zipped->Data()) : QStringLiteral("none"));
                break;
            }
            case 10007: {
                // Both counts, of records and of points in a record, are bounded by the block's
                // end, as in block 10004. A huge inner count therefore can't hold the loop either.
                const std::int32_t n = r.ReadInt32();
                for (std::int32_t i = 0; i < n && r.BlockPosition() < r.BlockSize(); ++i) {
                    values << QString::number(r.ReadInt16());
                    const std::int32_t m = r.ReadInt32();
                    for (std::int32_t k = 0; k < m && r.BlockPosition() < r.BlockSize(); ++k)
                        values << QString::number(r.ReadSingle())
                               << QString::number(r.ReadSingle());
                }
                break;
            }
            default:
                break;
            }
            states << values.join(QLatin1Char(' '));
        }
    });
}

Load loadComponent(const QByteArray &bytes)
{
    return guarded([&](QStringList &states) {
        // Latin-1 gives each of the 256 byte values a character, so a flipped byte reaches the
        // parser as exactly one character.
        const auto graphic = ComponentFromText(QString::fromLatin1(bytes));
        states << (graphic ? graphic->ClassName() + QLatin1Char(' ') + describe(graphic->ToImage())
                           : QStringLiteral("none"));
    });
}

// Every cut of the fixture either loads to what was written, as far as it goes (the state
// after each item is the one the whole fixture has after that item), or raises the format's
// own error.
template <typename Loader> void everyTruncation(const QByteArray &fixture, Loader loader)
{
    // The undamaged load is the yardstick. It must finish and give states, or the comparisons
    // below would pass without checking anything.
    const Load whole = loader(fixture);
    ASSERT_TRUE(whole.Loaded) << "the whole fixture loads";
    ASSERT_FALSE(whole.States.isEmpty());
    int refused = 0;
    for (qsizetype cut = 0; cut < fixture.size(); ++cut) {
        const Load load = loader(fixture.left(cut));
        if (!load.Loaded) {
            ++refused;
            continue;
        }
        // A cut may end the load early but must not add items. This check also keeps the index
        // below within the whole fixture's states.
        ASSERT_LE(load.States.size(), whole.States.size()) << "cut at " << cut;
        for (qsizetype i = 0; i < load.States.size(); ++i)
            ASSERT_EQ(load.States[i], whole.States[i]) << "cut at " << cut << ", item " << i;
    }
    // At least one cut must raise, or the loader would be taking incomplete items for complete
    // ones.
    EXPECT_GT(refused, 0);
}

// Damaged bytes either load (to whatever the damage made of the values) or raise the
// format's own error; both happen over the rounds.
template <typename Loader> void seededFlips(const QByteArray &fixture, Loader loader, unsigned seed)
{
    // A fixed seed repeats the same damage on each run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(seed);
    std::uniform_int_distribution<qsizetype> position(0, fixture.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> flips(1, 4);
    int loaded = 0, refused = 0;
    for (int round = 0; round < FlipRounds; ++round) {
        // Each round starts from a fresh copy, so damage does not pile up. A chosen byte gets a
        // random value, which can equal the old one, and a position can come up twice; a round may
        // thus change nothing.
        QByteArray damaged = fixture;
        for (int i = flips(random); i > 0; --i)
            damaged[position(random)] = char(byte(random));
        (loader(damaged).Loaded ? loaded : refused) += 1;
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

} // namespace

TEST(PLAN_ROBUSTNESS_SUITE, ValueStreamTruncations)
{
    everyTruncation(valueFixture(), loadValueBytes);
}

TEST(PLAN_ROBUSTNESS_SUITE, ValueStreamByteFlips)
{
    seededFlips(valueFixture(), loadValueBytes, 2501);
}

TEST(PLAN_ROBUSTNESS_SUITE, DeviceFormatTruncations)
{
    everyTruncation(deviceFixture(), loadDevice);
}

TEST(PLAN_ROBUSTNESS_SUITE, DeviceFormatByteFlips)
{
    seededFlips(deviceFixture(), loadDevice, 2502);
}

TEST(PLAN_ROBUSTNESS_SUITE, ComponentTextDamage)
{
    // The text ends with the word end and a line break, and the parser wants end as the last word,
    // so cuts inside that break still load while earlier ones raise. Flips can load too, for
    // example in a digit of the Width line, which the picture does not depend on.
    const QByteArray text = ComponentToText(pngGraphic().get()).toLatin1();
    everyTruncation(text, loadComponent);
    seededFlips(text, loadComponent, 2503);
}

TEST(PLAN_ROBUSTNESS_SUITE, ValueStreamTruncationsThroughCachedFiles)
{
    QTemporaryDir dir;
    const QByteArray fixture = valueFixture();
    // The yardstick comes from memory, so a difference below points to the file streams and not to
    // the item readers.
    const Load whole = loadValueBytes(fixture);
    ASSERT_TRUE(whole.Loaded);
    const QString file = dir.filePath(QStringLiteral("plan.zokcad"));
    // Each cut writes and reads a real file, so the lengths go up in steps of 37 instead of one.
    for (qsizetype cut = 0; cut <= fixture.size(); cut += 37) {
        {
            // The inner scope destroys the writer before the reader opens the same file. The size
            // check that follows shows that all bytes arrived.
            TWriteCachedFileStream out(file, 64);
            out.WriteBytes(fixture.left(cut));
            out.Close();
        }
        TReadOnlyCachedFileStream in(file, 29);
        EXPECT_EQ(in.Size(), cut);
        const Load load = loadValues(in, cut);
        // An error is a valid outcome for a cut file; the states are compared when the load
        // finished.
        if (!load.Loaded)
            continue;
        ASSERT_LE(load.States.size(), whole.States.size()) << "cut at " << cut;
        for (qsizetype i = 0; i < load.States.size(); ++i)
            ASSERT_EQ(load.States[i], whole.States[i]) << "cut at " << cut << ", item " << i;
    }
}
