// The common record of a plan object in the plan file and in the device format.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// Two pairs of helpers take a shape through a format and back: raw and readRaw for the plan file,
// device and readDevice for the tagged device format. The readers return a newly made shape, so
// whatever the bytes leave out keeps its starting value, which several tests rely on.
struct ShapeRecords : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    std::unique_ptr<TBaseShape> fresh() { return std::unique_ptr<TBaseShape>(cad.NewShape(0)); }

    // The id ends up in the closing item 4001. readRaw must be given the same number, because
    // LoadFromRaw reads on past an end item with a different id.
    QByteArray raw(TBaseShape &s, int id = 5, int mode = 0, int count = 0)
    {
        TMemoryStream stream;
        s.SaveToRaw(stream, id, mode, count);
        return stream.Data();
    }

    std::unique_ptr<TBaseShape> readRaw(const QByteArray &bytes, int id = 5)
    {
        CreateAdditionalValues();
        auto s = fresh();
        TMemoryStream stream(bytes);
        s->LoadFromRaw(stream, id, 2015);
        return s;
    }

    QByteArray device(TBaseShape &s, bool appMode = false)
    {
        TMemoryStream stream;
        TTaggedWriter writer(1.0f, stream);
        writer.SetOptions(TTaggedOptions { 1.0f, appMode });
        s.SaveFile(writer, 1000);
        writer.EndBlock();
        return stream.Data();
    }

    std::unique_ptr<TBaseShape> readDevice(const QByteArray &bytes)
    {
        TMemoryStream stream(bytes);
        TTaggedReader reader(stream);
        // The first block, tag 1000, holds the two-byte shape class, so the reader has to stand on
        // it before LoadShapeFromFile can choose the class to create.
        EXPECT_TRUE(reader.NextBlock());
        return cad.LoadShapeFromFile(reader);
    }
};

TEST_F(ShapeRecords, FreshShapeWritesTheAlwaysItemsInOrder)
{
    auto s = fresh();
    const QList<int> expected = { 3998, 4003, 4009, 4011, 4010, 4019, 4020, 4021, 4022, 4018, 4026,
        4027, 4028, 4024, 4032, 4033, 4041, 4050, 4001 };
    EXPECT_EQ(itemIds(raw(*s)), expected);
}

TEST_F(ShapeRecords, ConditionalItemsAppearWhereTheirConditionHolds)
{
    auto s = fresh();
    s->FArrowPoints = 2;
    s->FAngle = 30;
    s->FLocked = true;
    s->FSelectable = false;
    s->FVisible = false;
    s->FLaenge = 4;
    s->F_SP[9] = QStringLiteral("Sprache 10");
    s->FPen.Style = platform::canvas::TPenStyle::psDot;
    s->Points.append(MyPoint(1, 2));
    // Twelve ids join the 19 of a fresh shape, slotted in between them rather than added at the
    // end. FArrowPoints alone brings all three arrow items 4043 to 4045, though 4043 is still 0.
    const QList<int> ids = itemIds(raw(*s));
    const QList<int> expected = { 3998, 4003, 4004, 4005, 4009, 4011, 4010, 4008, 4019, 4020, 4021,
        4022, 4012, 4014, 4016, 4018, 4026, 4027, 4028, 4023, 4024, 4032, 4033, 4049, 4041, 4042,
        4043, 4044, 4045, 4050, 4001 };
    EXPECT_EQ(ids, expected);

    // Arrow items: 4043 = 0, 4044 = 2, 4045 = 2.5.
    TMemoryStream stream(raw(*s));
    std::int32_t id = 0;
    TRawVariant value;
    QMap<int, TRawVariant> values;
    while (!IsStreamEnd(stream)) {
        ReadRawValue(stream, id, value, AdditionalValues());
        values[id] = value;
    }
    EXPECT_EQ(values[4043].AsInteger(), 0);
    EXPECT_EQ(values[4044].AsInteger(), 2);
    EXPECT_DOUBLE_EQ(values[4045].AsDouble(), 2.5);
    // The type word is stored with the type code of a 16-bit word.
    TMemoryStream head(raw(*s));
    EXPECT_EQ(head.ReadInt32(), 3998);
    EXPECT_EQ(head.ReadUInt16(), varWord);
    EXPECT_EQ(values[4001].AsInteger(), 5);
}

TEST_F(ShapeRecords, PlanFileRoundTripKeepsEveryField)
{
    fillPlan(cad, 12);
    for (TBaseShape *s : cad.Shapes) {
        s->FCloseLastPoints = true;
        s->FDistToPivot = 0.75;
        s->F_SP[7] = QStringLiteral("acht");
        s->FSolidFuellung = s->FSymbolID % 2;
        const auto back = readRaw(raw(*s, 5, 0), 5);
        EXPECT_EQ(describe(*back, false).toStdString(), describe(*s, false).toStdString())
            << "shape " << s->FSymbolID;
    }
}

TEST_F(ShapeRecords, MissingPenStyleItemGivesSolidPen)
{
    platform::canvas::TPen dashed;
    dashed.Style = platform::canvas::TPenStyle::psDash;
    dashed.Color = 0x0000FF;
    TMemoryStream stream;
    // The pen goes in dashed, but the record holds nothing else besides its end item. The reader
    // then falls back to psSolid, while the colour proves that item 4016 itself was taken in.
    WriteRawPen(stream, 4016, dashed);
    WriteRawValue(stream, 4001, TRawVariant(std::int32_t(5)));
    const auto s = readRaw(stream.Data());
    EXPECT_EQ(s->FPen.Style, platform::canvas::TPenStyle::psSolid);
    EXPECT_EQ(s->FPen.Color, 0x0000FFu);
}

TEST_F(ShapeRecords, ReadingStopsAtItsOwnEndItemOnly)
{
    TMemoryStream stream;
    WriteRawValue(stream, 4001, TRawVariant(std::int32_t(4))); // another shape's end
    WriteRawValue(stream, 4011, TRawVariant(QStringLiteral("mine")));
    WriteRawValue(stream, 4001, TRawVariant(std::int32_t(5)));
    WriteRawValue(stream, 4011, TRawVariant(QStringLiteral("next")));
    const QByteArray bytes = stream.Data();
    CreateAdditionalValues();
    auto s = fresh();
    TMemoryStream in(bytes);
    // Item 4001 with id 4 must not stop the reading, or the name would not become "mine"; the one
    // with id 5 must, or "next" would replace it. The unread rest leaves the stream short of its
    // end, ready for the next record.
    s->LoadFromRaw(in, 5, 2015);
    EXPECT_EQ(s->FName, QStringLiteral("mine"));
    EXPECT_FALSE(IsStreamEnd(in));
}

TEST_F(ShapeRecords, NonFiniteNumbersKeepTheDefaultsAndPointsFollowTheirRule)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TMemoryStream stream;
    WriteRawValue(stream, 4004, TRawVariant(nan));
    WriteRawValue(stream, 4014, TRawVariant(inf));
    WriteRawValue(stream, 4025, TRawVariant(-inf));
    WriteRawValue(stream, 4045, TRawVariant(nan));
    // In this format a non-finite coordinate becomes 1 while its finite partner is kept, so (inf,
    // 2) reads as (1, 2). In the device format a NaN becomes 0 instead, so the two readers cannot
    // share one rule.
    TArrMyPoint points(2);
    points[0].X = float(inf);
    points[0].Y = 2;
    points[1].X = 3;
    points[1].Y = float(-inf);
    WriteRawPointArray(stream, 4023, points, 0);
    WriteRawValue(stream, 4001, TRawVariant(std::int32_t(5)));
    const auto s = readRaw(stream.Data());
    EXPECT_EQ(s->FAngle, 0.0f);
    EXPECT_EQ(s->FLaenge, 0.0);
    EXPECT_EQ(s->LineWidthMM(), 0.0);
    EXPECT_EQ(s->FArrowLengthMM, 2.5);
    ASSERT_EQ(s->Points.size(), 2);
    EXPECT_EQ(s->Points[0].X, 1.0f);
    EXPECT_EQ(s->Points[0].Y, 2.0f);
    EXPECT_EQ(s->Points[1].Y, 1.0f);
}

// ---- Device format ----

// The style block as the apps expect it, written field by field.
QByteArray styleBlock()
{
    // The numbers carry no tags of their own, so order and width are the whole contract: one field
    // too many shifts all that follow. Neighbouring values mostly differ, so that a swapped pair
    // is noticed.
    TMemoryStream s;
    s.WriteUtf8String(QStringLiteral("{LAYER}"));
    s.WriteBoolean(true); // Visible
    s.WriteSingle(12.5f); // Angle
    s.WriteByte(1); // centre point manual
    s.WriteSingle(3.0f);
    s.WriteSingle(-4.0f);
    s.WriteBoolean(true); // CloseLastPoints
    s.WriteByte(1); // colour by layer
    s.WriteInt32(0x00AABB); // brush colour
    s.WriteInt32(6); // brush style cross
    s.WriteInt32(0x0000FF); // pen colour
    s.WriteInt16(4); // pen width
    s.WriteInt32(0x10002); // FPenStyle
    s.WriteUtf8String(QStringLiteral("Verdana")); // font: name, size, colour, B, I, U
    s.WriteInt32(14);
    s.WriteInt32(0x123456);
    s.WriteBoolean(true);
    s.WriteBoolean(false);
    s.WriteBoolean(true);
    s.WriteInt32(3); // ColorIndex
    s.WriteInt32(9); // BrushColorIndex
    s.WriteBoolean(true); // SolidFuellung
    s.WriteSingle(0.5f); // LineWidthMM
    s.WriteInt32(2); // ArrowType
    s.WriteInt32(3); // ArrowPoints
    s.WriteDouble(4.5); // ArrowLengthMM
    s.WriteDouble(1.25); // DistanceToPivot
    s.WriteDouble(7.75); // Laenge
    return s.Data();
}

QByteArray identityBlock()
{
    TMemoryStream s;
    s.WriteUtf8String(QStringLiteral("{GUID-1}"));
    s.WriteUtf8String(QStringLiteral("Tür 1"));
    s.WriteInt32(42); // SymbolID
    s.WriteBoolean(true); // ShowInLegende
    s.WriteInt32(6); // SymbolGrpID
    s.WriteUtf8String(QStringLiteral("Brandschutz"));
    s.WriteInt32(8); // FGrpTempID
    s.WriteUtf8String(QStringLiteral("{GRP}"));
    for (bool b : { true, false, false, false, true, true }) // Locked .. KeepRatio
        s.WriteBoolean(b);
    // The texts are numbered from 1 but stored from 0, so L6 lands in F_SP[5].
    for (int i = 1; i <= 6; ++i)
        s.WriteUtf8String(QStringLiteral("L%1").arg(i));
    return s.Data();
}

QByteArray pointsBlock(int mode)
{
    TMemoryStream s;
    // The mode tells how much a point carries after X and Y: mode 0 adds two flags, two integers
    // and the bulge, mode 2 the bulge alone, mode 1 nothing. A point thus takes 8 bytes in mode 1
    // and 16 in mode 2.
    s.WriteByte(std::uint8_t(mode));
    s.WriteInt32(2);
    for (int i = 0; i < 2; ++i) {
        s.WriteSingle(float(i) + 0.5f);
        s.WriteSingle(i ? std::numeric_limits<float>::quiet_NaN() : 2.0f);
        if (mode == 0) {
            s.WriteBoolean(true);
            s.WriteBoolean(false);
            s.WriteInt32(5);
            s.WriteInt32(6);
        }
        if (mode != 1)
            s.WriteDouble(0.25);
    }
    return s.Data();
}

QByteArray hatchBlock()
{
    TMemoryStream s;
    // The name is stored once for the whole block, followed by the number of lines. Line i then
    // has i segment lengths: the first has a zero count and no data, the second a count of 1 and
    // the value -0.5, so both cases are covered.
    s.WriteUtf8String(QStringLiteral("ANSI31"));
    s.WriteInt32(2);
    for (int i = 0; i < 2; ++i) {
        for (double v : { 45.0 + i, 2.0, 0.1, 0.2, 1.5, 2.5 }) // Angle, Scale, X/YOffset, InsP
            s.WriteDouble(v);
        s.WriteBoolean(i == 1);
        s.WriteInt32(i);
        for (int k = 0; k < i; ++k)
            s.WriteDouble(-0.5);
    }
    return s.Data();
}

QByteArray block(std::int32_t tag, const QByteArray &content)
{
    TMemoryStream s;
    s.WriteInt32(tag);
    // The length lets a reader step over a block whose tag it does not know.
    s.WriteInt32(std::int32_t(content.size()));
    s.WriteBytes(content);
    return s.Data();
}

QByteArray shapeFile(const QList<QByteArray> &commonBlocks)
{
    // Builds the frame around the common blocks: the leading float, block 1000 with class code 0
    // in two bytes, then 10000 and 10003 around the common part and 1001 to end the shape.
    TMemoryStream s;
    s.WriteSingle(1.0f);
    QByteArray code;
    code.append(char(0)).append(char(0));
    QByteArray bytes = s.Data() + block(1000, code) + block(10000, {});
    for (const QByteArray &b : commonBlocks)
        bytes += b;
    return bytes + block(10003, {}) + block(1001, {});
}

TEST_F(ShapeRecords, DeviceBlocksFromTheirLayoutRead)
{
    for (int mode = 0; mode <= 2; ++mode) {
        SCOPED_TRACE(mode);
        const QByteArray bytes
            = shapeFile({ block(10001, styleBlock()), block(10002, identityBlock()),
                block(10004, pointsBlock(mode)), block(10005, hatchBlock()) });
        const auto s = readDevice(bytes);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->FLayer, QStringLiteral("{LAYER}"));
        EXPECT_EQ(s->FAngle, 12.5f);
        EXPECT_EQ(s->FCenterPointMode, cpmManual);
        EXPECT_EQ(s->FCenterPoint.X, 3.0f);
        EXPECT_TRUE(s->FCenterPoint.Moveable);
        EXPECT_EQ(s->FColorMode, cmLAYERDefinesColor);
        EXPECT_EQ(s->FBrush.Style, platform::canvas::TBrushStyle::bsCross);
        EXPECT_EQ(s->FPen.Width, 4);
        EXPECT_EQ(s->PenStyleBits(), 0x10002u);
        EXPECT_EQ(s->FFont.Name, QStringLiteral("Verdana"));
        EXPECT_EQ(s->FFont.Size(), 14);
        EXPECT_EQ(s->FFont.Style, platform::canvas::fsBold | platform::canvas::fsUnderline);
        EXPECT_EQ(s->FBrushColorIndex, 9);
        EXPECT_EQ(s->LineWidthMM(), 0.5);
        EXPECT_EQ(s->FArrowPoints, 3);
        EXPECT_EQ(s->FLaenge, 7.75);
        EXPECT_EQ(s->FGUID, QStringLiteral("{GUID-1}"));
        EXPECT_EQ(s->FName, QStringLiteral("Tür 1"));
        EXPECT_EQ(s->FSymbolName, QStringLiteral("Brandschutz"));
        EXPECT_TRUE(s->FLocked);
        EXPECT_TRUE(s->KeepRatio());
        EXPECT_EQ(s->F_SP[5], QStringLiteral("L6"));
        ASSERT_EQ(s->Points.size(), 2);
        EXPECT_EQ(s->Points[1].Y, 0.0f) << "NaN coordinates become 0";
        // Mode 0 stores Selected as true and Moveable as false, the opposite of what a point gets
        // when the flags are missing, so a reader that ignores them fails here.
        EXPECT_EQ(s->Points[0].Selected, mode == 0);
        EXPECT_EQ(s->Points[0].Moveable, mode != 0);
        EXPECT_EQ(s->Points[0].PTType, mode == 0 ? 5 : 0);
        EXPECT_EQ(s->Points[0].bulge, mode == 1 ? 0.0 : 0.25);
        ASSERT_EQ(s->Schraffur.size(), 2);
        EXPECT_EQ(s->Schraffur[1].Angle, 46.0);
        EXPECT_EQ(s->Schraffur[1].Scale, 2.0);
        EXPECT_EQ(s->Schraffur[1].InsP.Y, 2.5f);
        EXPECT_EQ(s->Schraffur[1].Name, QStringLiteral("ANSI31"));
        EXPECT_EQ(s->Schraffur[1].LinienSegs, QList<double> { -0.5 });
    }
}

TEST_F(ShapeRecords, DeviceWriterProducesTheLayout)
{
    // Read the hand-made blocks, write the shape again: the same bytes come out.
    const QByteArray bytes = shapeFile({ block(10001, styleBlock()), block(10002, identityBlock()),
        block(10004, pointsBlock(1)), block(10005, hatchBlock()) });
    auto s = readDevice(bytes);
    ASSERT_TRUE(s);
    // The layout was built with points in mode 1; under another mode the writer would produce a
    // longer block and the byte comparison would mean nothing.
    ASSERT_EQ(s->DetailSaveMode(), 1);
    // Reading turned this NaN into 0, so it has to be put back or the bytes would differ.
    s->Points[1].Y = std::numeric_limits<float>::quiet_NaN(); // as in the layout
    EXPECT_EQ(device(*s).toHex(), bytes.toHex());
}

TEST_F(ShapeRecords, AppModeLeavesIdentityOutAndTheReaderKeepsItsOwn)
{
    fillPlan(cad, 1);
    TBaseShape &source = *cad.Shapes[0];
    const QByteArray bytes = device(source, true);
    // Without block 10002 the GUID is not in the stream, so the new shape keeps the one it was
    // made with; style, points and hatch still come across.
    EXPECT_FALSE(tagsOf(QByteArray(10, '\0') + bytes).contains(10002));
    const auto back = readDevice(bytes);
    ASSERT_TRUE(back);
    EXPECT_NE(back->FGUID, source.FGUID);
    EXPECT_EQ(back->FName, QStringLiteral("Objekt 1"));
    EXPECT_EQ(back->FAngle, source.FAngle);
    EXPECT_EQ(back->Points, source.Points);
    EXPECT_EQ(back->Schraffur.size(), source.Schraffur.size());
}

TEST_F(ShapeRecords, DetailModeOneDropsPointFlagsAndHatchTakesTheFirstName)
{
    auto s = fresh();
    TMyPoint p = MyPoint(1, 2);
    p.Selected = true;
    p.Moveable = false;
    p.PTType = 3;
    p.Tag = 4;
    p.bulge = 0.5;
    s->Points.append(p);
    // Two hatch lines with different names share one block with room for one name, that of the
    // first, so B comes back as A.
    s->AddSchraffur(1, 0, MyPoint(0, 0), 0, 0, false, {}, QStringLiteral("A"), stUserDefined, 0);
    s->AddSchraffur(1, 90, MyPoint(0, 0), 0, 0, false, {}, QStringLiteral("B"), stUserDefined, 0);
    const auto back = readDevice(device(*s));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Points.size(), 1);
    const TMyPoint &q = back->Points[0];
    EXPECT_EQ(q.X, 1.0f);
    EXPECT_FALSE(q.Selected);
    EXPECT_TRUE(q.Moveable);
    EXPECT_EQ(q.PTType, 0);
    EXPECT_EQ(q.Tag, 0);
    EXPECT_EQ(q.bulge, 0.0);
    ASSERT_EQ(back->Schraffur.size(), 2);
    EXPECT_EQ(back->Schraffur[1].Name, QStringLiteral("A"));
}

TEST_F(ShapeRecords, UnknownBlockInsideTheCommonPartIsSkipped)
{
    // Skipping must go by the length stored in the block, 3 bytes here. The identity block comes
    // after it, so a wrong step would lose the name.
    const QByteArray bytes = shapeFile(
        { block(10001, styleBlock()), block(17777, "xyz"), block(10002, identityBlock()) });
    const auto s = readDevice(bytes);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->FName, QStringLiteral("Tür 1"));
}

TEST_F(ShapeRecords, CountsBeyondTheBlockRaiseBeforeSizing)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        std::int32_t tag;
    };
    // The count asks for 2147483647 points with 4 bytes left in the block. It has to be checked
    // against what is left, since even 8 bytes a point would need about 16 GB.
    TMemoryStream points;
    points.WriteByte(1);
    points.WriteInt32(0x7FFFFFFF);
    points.WriteSingle(1);
    TMemoryStream hatch;
    hatch.WriteUtf8String(QStringLiteral("H"));
    hatch.WriteInt32(50000000);
    TMemoryStream negative;
    negative.WriteByte(0);
    negative.WriteInt32(-1);
    // The count is 0, so nothing but the unknown mode 7 can raise here.
    TMemoryStream mode;
    mode.WriteByte(7);
    mode.WriteInt32(0);
    const Case cases[] = {
        { "points", points.Data(), 10004 },
        { "hatch", hatch.Data(), 10005 },
        { "negative", negative.Data(), 10004 },
        { "mode", mode.Data(), 10004 },
    };
    for (const Case &c : cases) {
        const QByteArray bytes = shapeFile({ block(c.tag, c.content) });
        EXPECT_THROW(readDevice(bytes), platform::rtl::EReadError) << c.name;
    }
}

TEST_F(ShapeRecords, ShapesNestedWithoutEndRaise)
{
    // A shape class that reads a child shape from each of its blocks 10006.
    struct Nesting : TBaseShape
    {
        using TBaseShape::TBaseShape;
        void LoadFile(TTaggedReader &AFile) override
        {
            // The 100 blocks lie one after another in the stream, not inside each other. The
            // nesting comes from this loop: a child reads the next block as its own, which makes
            // another child, and so on down, until the reader refuses to go deeper.
            while (AFile.NextBlock()) {
                if (AFile.BlockTag() == 10006)
                    LoadShapeFromFile(AFile);
            }
        }
    };
    // The container kind comes back afterwards, for the later suites.
    const TShapeClassEntry container = *FindShapeClass(soContainer);
    // The destructor puts the entry back on whatever way the test leaves, a failed check or a
    // stray exception included. It works from a copy, since registering Nesting replaces the entry
    // for soContainer, and the copy is declared first so that it outlives the guard.
    struct TRestore
    {
        const TShapeClassEntry &Entry;
        ~TRestore() { RegisterShapeClass(Entry); }
    } restore { container };
    RegisterShapeClass(ShapeClassEntry<Nesting>(soContainer));
    TMemoryStream s;
    s.WriteSingle(1.0f);
    s.WriteInt32(1000);
    s.WriteInt32(2);
    s.WriteUInt16(soContainer);
    QByteArray child;
    child.append(char(soContainer)).append(char(0));
    QByteArray bytes = s.Data();
    for (int i = 0; i < 100; ++i)
        bytes += block(10006, child);
    EXPECT_THROW(readDevice(bytes), platform::rtl::EReadError);
    // The depth count must fall back to 0 while the exception unwinds the nested calls; otherwise
    // later reads from the same cad would start partway to the limit.
    EXPECT_EQ(cad.FShapeReadDepth, 0);
}

} // namespace
