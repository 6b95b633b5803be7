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
#define PLAN_ROBUSTNESS_SUITE PlanStreamRobustness
#endif

using namespace plan;
using platform::rtl::TMemoryStream;

namespace {

constexpr int FlipRounds = 1500;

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
    s.WriteInt32(9); // a kind without value bytes
    s.WriteUInt16(300);
    WriteRawPoint(s, 10, TPoint(1, 2));
    WriteRawBrush(s, 11, platform::canvas::TBrush());
    WriteRawPen(s, 12, platform::canvas::TPen());
    WriteRawFont(s, 13, platform::canvas::TFont());
    WriteRawRect(s, 14, platform::canvas::Rect(1, 2, 3, 4));
    WriteRawMyPoint(s, 15, MyPoint(1, 2));
    const TArrMyPoint points { MyPoint(1, 2), MyPoint(3, 4) };
    WriteRawPointArray(s, 16, points, 0);
    WriteRawPointArray(s, 17, points, 1);
    WriteRawPointArray(s, 18, points, 2);
    TSchraffur hatch;
    hatch.Name = QStringLiteral("H");
    hatch.LinienSegs = { 1, -1 };
    WriteRawSchraffur(s, 19, { hatch });
    WriteRawIntList(s, 20, { 1, 2, 3 });
    const QByteArray zlib = ZCompress(smallPng(), TCompressionLevel::clDefault);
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

// Reads a plan value file as a plan object reader does. True when it loaded, false when it
// raised the format's error.
bool loadValues(platform::rtl::TStream &s, qsizetype size)
{
    CreateAdditionalValues();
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
    qsizetype rounds = 0;
    try {
        while (!IsStreamEnd(s)) {
            EXPECT_LE(++rounds, size) << "the item loop does not move on";
            if (rounds > size)
                return false;
            ReadRawValue(s, id, value);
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
            AssignRawGraphicStream(21, graphic, id);
            AssignRawGraphic(22, graphic, id, value);
            AssignRawGdiPlusImage(23, image, id, value);
            AssignRawGraphicText(24, graphic, id, value);
        }
    } catch (const platform::rtl::Exception &) {
        return false;
    }
    return true;
}

bool loadValueBytes(const QByteArray &bytes)
{
    TMemoryStream s(bytes);
    return loadValues(s, bytes.size());
}

QByteArray deviceFixture()
{
    TMemoryStream s;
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
    w.AddBlock(1001);
    return s.Data();
}

bool loadDevice(const QByteArray &bytes)
{
    TMemoryStream s(bytes);
    try {
        s.Seek(10, platform::rtl::TSeekOrigin::soBeginning);
        TTaggedReader r(s);
        qsizetype rounds = 0;
        while (r.NextBlock()) {
            EXPECT_LE(++rounds, bytes.size()) << "the block walk does not move on";
            if (rounds > bytes.size())
                return false;
            r.PeekTag();
            switch (r.BlockTag()) {
            case 1000:
                r.ReadUInt16();
                break;
            case 10000:
                r.ReadString();
                r.ReadInt32();
                r.ReadDouble();
                r.ReadBool();
                r.ReadTimeStamp();
                r.ReadDateTime();
                break;
            case 10001: {
                r.ReadTPoint();
                r.ReadTRect();
                std::unique_ptr<platform::canvas::TFont> font;
                r.ReadTFont(font);
                break;
            }
            case 10004: {
                r.ReadByte();
                const std::int32_t n = r.ReadInt32();
                for (std::int32_t i = 0; i < n && r.BlockPosition() < r.BlockSize(); ++i) {
                    r.ReadSingle();
                    r.ReadSingle();
                }
                break;
            }
            case 10006:
                r.ReadGraphic();
                r.ReadJpgOrPng();
                r.ReadZiped();
                break;
            case 10007: {
                const std::int32_t n = r.ReadInt32();
                for (std::int32_t i = 0; i < n && r.BlockPosition() < r.BlockSize(); ++i) {
                    r.ReadInt16();
                    const std::int32_t m = r.ReadInt32();
                    for (std::int32_t k = 0; k < m && r.BlockPosition() < r.BlockSize(); ++k) {
                        r.ReadSingle();
                        r.ReadSingle();
                    }
                }
                break;
            }
            default:
                break;
            }
        }
    } catch (const platform::rtl::Exception &) {
        return false;
    }
    return true;
}

bool loadComponent(const QByteArray &bytes)
{
    try {
        ComponentFromText(QString::fromLatin1(bytes));
    } catch (const platform::rtl::Exception &) {
        return false;
    }
    return true;
}

template <typename Load> void everyTruncation(const QByteArray &fixture, Load load)
{
    ASSERT_TRUE(load(fixture)) << "the whole fixture loads";
    for (qsizetype cut = 0; cut < fixture.size(); ++cut)
        load(fixture.left(cut));
}

template <typename Load> void seededFlips(const QByteArray &fixture, Load load, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<qsizetype> position(0, fixture.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> flips(1, 4);
    for (int round = 0; round < FlipRounds; ++round) {
        QByteArray damaged = fixture;
        for (int i = flips(random); i > 0; --i)
            damaged[position(random)] = char(byte(random));
        load(damaged);
    }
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
    const QByteArray text = ComponentToText(pngGraphic().get()).toLatin1();
    everyTruncation(text, loadComponent);
    seededFlips(text, loadComponent, 2503);
}

TEST(PLAN_ROBUSTNESS_SUITE, ValueStreamTruncationsThroughCachedFiles)
{
    QTemporaryDir dir;
    const QByteArray fixture = valueFixture();
    const QString file = dir.filePath(QStringLiteral("plan.zokcad"));
    for (qsizetype cut = 0; cut <= fixture.size(); cut += 37) {
        {
            TWriteCachedFileStream out(file, 64);
            out.WriteBytes(fixture.left(cut));
            out.Close();
        }
        TReadOnlyCachedFileStream in(file, 29);
        EXPECT_EQ(in.Size(), cut);
        const bool loaded = loadValues(in, cut);
        if (cut == fixture.size()) {
            EXPECT_TRUE(loaded);
        }
    }
}
