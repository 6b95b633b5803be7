/*
 * Checks the binary item format of plan values: an Int32 ID, a UInt16 kind and then the bytes that
 * kind calls for. Items are written to a memory stream, compared with bytes or sizes, and read
 * back. Simple kinds return in a variant, while structured kinds land in a per-thread record, from
 * which the assign routines hand them to a target when the IDs match. That record has to be
 * created before use and is shared by successive reads on a thread, so the order of read and
 * assign matters. Damaged input and values that cannot be written are covered too.
 */
#include "plan/core/PlanValueStream.h"

#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cmath>
#include <functional>
#include <limits>

using namespace plan;
using platform::rtl::TMemoryStream;

namespace {

// Spaces in the expected texts only group the fields for the eye; they are removed before decoding
// and stand for no bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Runs the callback on an empty stream and hands back what it wrote, so the result starts at
// offset 0 with the item's ID.
template <typename Write> QByteArray written(Write write)
{
    TMemoryStream stream;
    write(stream);
    return stream.Data();
}

// Reads every item of the bytes; returns the last ID and value.
struct ReadBack
{
    std::int32_t id = 0;
    TRawVariant value;
    std::int64_t position = 0;
};

// Reads a single item from the start of the bytes and leaves what follows alone, so position tells
// how far the reader went. For a structured kind the content is left in AdditionalValues(), which
// is why many callers below drop the result and go on to an assign routine or look at the record.
ReadBack readOne(const QByteArray &bytes)
{
    TMemoryStream stream(bytes);
    ReadBack r;
    ReadRawValue(stream, r.id, r.value);
    r.position = stream.Position();
    return r;
}

// Installs process-wide state for each test and removes it again: the dialog service and the write
// error handler. The record for structured values is renewed as well, so a list left there by one
// test cannot reach the next.
class PlanValueStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
        // As the plan files do: the messages of values that cannot be written are shown.
        SetValueWriteErrorHandler([](const QString &AMessage) {
            // The service is looked up when the message is raised, so the call ends in the
            // scripted service installed above, where tests can count it.
            platform::dialogs::DialogService()->ShowMessage(
                AMessage, QString(), platform::dialogs::TMessageKind::Error);
        });
        CreateAdditionalValues();
    }
    void TearDown() override
    {
        // The handler goes first because it calls the dialog service; removed the other way round,
        // it would for a moment be installed without one.
        SetValueWriteErrorHandler(nullptr);
        platform::dialogs::SetDialogService(nullptr);
    }

    // Kept here as the scripted type, so that tests can reach Calls() and ClearCalls() on the same
    // object the handler uses.
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
};

} // namespace

TEST_F(PlanValueStream, SimpleKindsAsExactBytesAndReadBack)
{
    struct Case
    {
        const char *name;
        TRawVariant value;
        const char *bytes; // ID 4003 = A3 0F 00 00
        // Kind and value after reading are listed apart from the written ones because several
        // kinds are not restored as themselves: a Date returns as a double, and all text kinds
        // return as varUString.
        std::uint16_t readKind;
        TRawVariant readValue;
    };
    // Int64, UInt64, Word and LongWord all take four value bytes and read back as varInteger. Word
    // 65535 fits and stays 65535, while LongWord 0xFFFFFFFF keeps its bits and so becomes -1. Text
    // is a count of UTF-16 units followed by two bytes per unit, even for the AnsiString kind: one
    // character gives count 1 and two bytes.
    const Case cases[] = {
        { "Int16", TRawVariant::Int16(-2), "A30F0000 0200 FEFF", varSmallint,
            TRawVariant::Int16(-2) },
        { "Int32", TRawVariant(-5), "A30F0000 0300 FBFFFFFF", varInteger, TRawVariant(-5) },
        { "Word", TRawVariant::Word(65535), "A30F0000 1200 FFFF0000", varInteger,
            TRawVariant(65535) },
        { "LongWord keeps 32 bits", TRawVariant::LongWord(0xFFFFFFFFu), "A30F0000 1300 FFFFFFFF",
            varInteger, TRawVariant(-1) },
        { "Int64", TRawVariant::Int64(5), "A30F0000 1400 05000000", varInteger, TRawVariant(5) },
        { "UInt64", TRawVariant::UInt64(7), "A30F0000 1500 07000000", varInteger, TRawVariant(7) },
        { "Single", TRawVariant::Single(1.5f), "A30F0000 0400 0000C03F", varSingle,
            TRawVariant::Single(1.5f) },
        { "Double", TRawVariant(0.1), "A30F0000 0500 9A9999999999B93F", varDouble,
            TRawVariant(0.1) },
        { "Currency", TRawVariant::Currency(12345), "A30F0000 0600 3930000000000000", varCurrency,
            TRawVariant::Currency(12345) },
        { "Date reads as double", TRawVariant::Date(45356.5), "A30F0000 0700 000000009025E640",
            varDouble, TRawVariant(45356.5) },
        { "OleStr reads as UString", TRawVariant::Text(QStringLiteral("A\u20AC"), varOleStr),
            "A30F0000 0800 02000000 4100AC20", varUString, TRawVariant(QStringLiteral("A\u20AC")) },
        { "AnsiString reads as UString", TRawVariant::Text(QStringLiteral("\u00C4"), varString),
            "A30F0000 0001 01000000 C400", varUString, TRawVariant(QStringLiteral("\u00C4")) },
        { "empty text", TRawVariant(QString()), "A30F0000 0201 00000000", varUString,
            TRawVariant(QString()) },
        { "Boolean", TRawVariant(true), "A30F0000 0B00 01", varBoolean, TRawVariant(true) },
        { "ShortInt", TRawVariant::Int8(-3), "A30F0000 1000 FD", varShortInt,
            TRawVariant::Int8(-3) },
        { "Byte", TRawVariant::Byte(200), "A30F0000 1100 C8", varByte, TRawVariant::Byte(200) },
    };
    for (const Case &c : cases) {
        const QByteArray bytes
            = written([&](TMemoryStream &s) { WriteRawValue(s, 4003, c.value); });
        // Both sides are turned into hex text so that a failure prints readable bytes.
        EXPECT_EQ(bytes.toHex(), hex(c.bytes).toHex()) << c.name;
        const ReadBack r = readOne(bytes);
        EXPECT_EQ(r.id, 4003) << c.name;
        EXPECT_EQ(r.value.VType(), c.readKind) << c.name;
        EXPECT_EQ(r.value, c.readValue) << c.name;
        // The reader must stop exactly at the end of the item; one byte more or less and the next
        // ID would be read from the wrong place.
        EXPECT_EQ(r.position, bytes.size()) << c.name;
    }
    // Every kind in the table is writable, so the error handler must not have been called once.
    EXPECT_TRUE(dialogs->Calls().isEmpty());
}

TEST_F(PlanValueStream, KindsWithoutValueBytesAreHeaderOnlyWithAMessage)
{
    for (std::uint16_t kind : { 9, 300, 0 }) {
        // Cleared per kind, so that the count of one below belongs to this write alone.
        dialogs->ClearCalls();
        const QByteArray bytes
            = written([&](TMemoryStream &s) { WriteRawValue(s, 77, TRawVariant::OfKind(kind)); });
        // Four bytes of ID and two of kind make 6. The write does not throw for such a kind; it
        // leaves the bare header and reports through the handler.
        ASSERT_EQ(bytes.size(), 6) << kind;
        // An assertion rather than an expectation, since the next check indexes the first call.
        ASSERT_EQ(dialogs->Calls().size(), 1);
        EXPECT_EQ(dialogs->Calls()[0].text,
            QStringLiteral("Error saving value ID:77  variant type :%1").arg(kind));

        // The reader reads nothing more and keeps the value; the next item follows.
        const QByteArray next
            = written([](TMemoryStream &s) { WriteRawValue(s, 78, TRawVariant(9)); });
        // A complete item directly behind the bare header shows whether the reader stays aligned:
        // had it taken any value bytes, ID 78 would not come out.
        TMemoryStream stream(bytes + next);
        std::int32_t id = 0;
        // Preset to a recognisable text, because reading a bare header must leave the caller's
        // variant as it was.
        TRawVariant value(QStringLiteral("kept"));
        ReadRawValue(stream, id, value);
        EXPECT_EQ(id, 77);
        EXPECT_EQ(value, TRawVariant(QStringLiteral("kept")));
        ReadRawValue(stream, id, value);
        EXPECT_EQ(id, 78);
        EXPECT_EQ(value.AsInteger(), 9);
        EXPECT_TRUE(IsStreamEnd(stream));
    }
}

TEST_F(PlanValueStream, SixtyFourBitValuesOutsideTheInt32RangeAreRefused)
{
    // Both Int64 values lie one step outside the range: 2^31 = 2147483648 is one above the largest
    // Int32, and -2147483649 is one below the smallest. The UInt64 values are that same upper step
    // and the largest possible number.
    const TRawVariant refused[] = { TRawVariant::Int64(std::int64_t(1) << 31),
        TRawVariant::Int64(-(std::int64_t(1) << 31) - 1), TRawVariant::UInt64(1ull << 31),
        TRawVariant::UInt64(~0ull) };
    for (const TRawVariant &v : refused) {
        TMemoryStream stream;
        EXPECT_THROW(WriteRawValue(stream, 1, v), platform::rtl::EArgumentOutOfRangeException);
        // The range is checked before the ID goes out. A header already written would leave a half
        // item in the plan stream after the exception.
        EXPECT_EQ(stream.Size(), 0) << "nothing written";
    }
    // The lower limit itself, -2147483648, is still accepted and survives the way through four
    // bytes.
    const QByteArray min = written([](TMemoryStream &s) {
        WriteRawValue(s, 1, TRawVariant::Int64(-(std::int64_t(1) << 31)));
    });
    EXPECT_EQ(readOne(min).value.AsInteger(), std::numeric_limits<std::int32_t>::min());
}

TEST_F(PlanValueStream, AnyNonZeroBooleanByteIsTrue)
{
    const ReadBack r = readOne(hex("01000000 0B00 7F"));
    EXPECT_EQ(r.value, TRawVariant(true));
}

TEST_F(PlanValueStream, StructuredKindsHaveTheirSizes)
{
    // The points differ from the defaults in selected fields, so that each field lost by a mode
    // shows up as a default after reading.
    TArrMyPoint points { MyPoint(1, 2), MyPoint(3, 4), MyPoint(5, 6) };
    points[0].Moveable = false;
    points[1].Selected = true;
    points[1].PTType = 7;
    points[1].Tag = -8;
    points[1].bulge = 0.5;
    struct Case
    {
        int mode;
        std::uint16_t kind;
        int valueBytes;
    };
    // Each size is a 4-byte count plus three points. Mode 0 takes 26 bytes a point: two floats
    // (8), two flag bytes (2), two 4-byte integers (8) and the bulge as a double (8). Mode 1
    // stores only X and Y, 8 bytes; mode 2 adds the bulge, 16 bytes.
    const Case cases[] = { { 0, 2006, 4 + 3 * 26 }, { 1, 2007, 4 + 24 }, { 2, 2009, 4 + 48 } };
    for (const Case &c : cases) {
        const QByteArray bytes
            = written([&](TMemoryStream &s) { WriteRawPointArray(s, 10, points, c.mode); });
        EXPECT_EQ(bytes.size(), 6 + c.valueBytes) << c.mode;
        // The kind sits at offset 4, right behind the ID, and tells the reader which of the three
        // layouts follows.
        EXPECT_EQ(bytes.mid(4, 2), written([&](TMemoryStream &s) { s.WriteUInt16(c.kind); }));
        readOne(bytes);
        TArrMyPoint back;
        // The first argument is the wanted ID and the last the one just read; both are 10, so the
        // list is handed over.
        AssignRawPointArray(10, back, 10);
        ASSERT_EQ(back.size(), 3);
        EXPECT_EQ(back[1].X, 3);
        EXPECT_EQ(back[1].Y, 4);
        // Selected, PTType and Tag exist only in mode 0; the other modes give defaults. The bulge
        // survives in modes 0 and 2 and is lost in mode 1 alone.
        EXPECT_EQ(back[1].Selected, c.mode == 0);
        EXPECT_EQ(back[1].PTType, c.mode == 0 ? 7 : 0);
        EXPECT_EQ(back[1].Tag, c.mode == 0 ? -8 : 0);
        EXPECT_EQ(back[1].bulge, c.mode == 1 ? 0.0 : 0.5);
        EXPECT_EQ(back[0].Moveable, c.mode != 0) << "read points of modes 1 and 2 are moveable";
        EXPECT_TRUE(AdditionalValues()._ptArray.isEmpty()) << "emptied after assigning";
    }

    // Mode 1 with count 2 of 5 points: n = 2 and the first two points.
    const TArrMyPoint five { MyPoint(1, 1), MyPoint(2, 2), MyPoint(3, 3), MyPoint(4, 4),
        MyPoint(5, 5) };
    // The optional count limits the output to the first points of the list; without it the whole
    // list is written, as in the loop above.
    const QByteArray two
        = written([&](TMemoryStream &s) { WriteRawPointArray(s, 10, five, 1, 2); });
    EXPECT_EQ(
        two.toHex(), hex("0A000000 D707 02000000 0000803F 0000803F 00000040 00000040").toHex());
    TMemoryStream sink;
    // A count of 6 for 5 points and the mode 3 are both refused with an exception instead of being
    // cut down to something valid.
    EXPECT_THROW(
        WriteRawPointArray(sink, 10, five, 1, 6), platform::rtl::EArgumentOutOfRangeException);
    EXPECT_THROW(
        WriteRawPointArray(sink, 10, five, 3), platform::rtl::EArgumentOutOfRangeException);
}

TEST_F(PlanValueStream, NanCoordinatesOfPointLists)
{
    TMyPoint nanPoint = MyPoint(std::numeric_limits<float>::quiet_NaN(), 2);
    const TArrMyPoint points { nanPoint };
    // The two short layouts replace a NaN coordinate while reading, so the record already holds 0
    // before anything is assigned.
    for (int mode : { 1, 2 }) {
        readOne(written([&](TMemoryStream &s) { WriteRawPointArray(s, 5, points, mode); }));
        EXPECT_EQ(AdditionalValues()._ptArray[0].X, 0.0f) << "read as 0 in mode " << mode;
    }
    // In the full layout NaN passes through the reader and is replaced only on assignment, and by
    // 1.0 rather than 0. Code that looks at the record directly must therefore expect NaN here.
    readOne(written([&](TMemoryStream &s) { WriteRawPointArray(s, 5, points, 0); }));
    EXPECT_TRUE(std::isnan(AdditionalValues()._ptArray[0].X)) << "mode 0 keeps the stored value";
    TArrMyPoint target;
    AssignRawPointArray(5, target, 5);
    EXPECT_EQ(target[0].X, 1.0f) << "reaches the target as 1.0";
    EXPECT_EQ(target[0].Y, 2.0f);
}

TEST_F(PlanValueStream, PenBrushFontRectPointAndPlanPoint)
{
    platform::canvas::TPen pen;
    pen.Color = 0x123456;
    pen.Width = 3;
    pen.Style = platform::canvas::TPenStyle::psDash;
    const QByteArray penBytes = written([&](TMemoryStream &s) { WriteRawPen(s, 1, pen); });
    EXPECT_EQ(penBytes.toHex(), hex("01000000 D207 56341200 0300 01000000").toHex());
    readOne(penBytes);
    platform::canvas::TPen penBack;
    // Preset to a third style: ending at psSolid proves that the assignment sets the style itself,
    // neither leaving the target's nor taking the psDash from the bytes.
    penBack.Style = platform::canvas::TPenStyle::psDot;
    AssignRawPen(1, penBack, 1);
    EXPECT_EQ(penBack.Color, 0x123456);
    EXPECT_EQ(penBack.Width, 3);
    EXPECT_EQ(penBack.Style, platform::canvas::TPenStyle::psSolid) << "stored style is not applied";

    platform::canvas::TBrush brush { 0x00CA00, platform::canvas::TBrushStyle::bsCross };
    readOne(written([&](TMemoryStream &s) { WriteRawBrush(s, 2, brush); }));
    platform::canvas::TBrush brushBack;
    AssignRawBrush(2, brushBack, 2);
    EXPECT_FALSE(BrushDiffers(brush, brushBack));

    platform::canvas::TFont font;
    font.Name = QStringLiteral("Segoe");
    font.SetSize(14);
    font.Color = 0xFF;
    font.Style
        = platform::canvas::fsBold | platform::canvas::fsUnderline | platform::canvas::fsStrikeOut;
    const QByteArray fontBytes = written([&](TMemoryStream &s) { WriteRawFont(s, 3, font); });
    // The name is a count of 5 units and 10 bytes, followed by size and colour in four bytes each
    // and three one-byte style flags. Bold and underline set two of these; strike-out has no byte.
    EXPECT_EQ(fontBytes.toHex(),
        hex("03000000 D307 05000000 530065006700 6F006500 0E000000 FF000000 01 00 01").toHex());
    readOne(fontBytes);
    platform::canvas::TFont fontBack;
    AssignRawFont(3, fontBack, 3);
    EXPECT_EQ(fontBack.Name, font.Name);
    EXPECT_EQ(fontBack.Size(), 14);
    EXPECT_EQ(fontBack.Color, 0xFF);
    EXPECT_EQ(fontBack.Style, platform::canvas::fsBold | platform::canvas::fsUnderline)
        << "strike-out is not kept";
    // Name, size and colour agree, so the missing strike-out alone makes the fonts differ.
    EXPECT_TRUE(FontDiffers(font, fontBack));

    readOne(
        written([](TMemoryStream &s) { WriteRawRect(s, 4, platform::canvas::Rect(1, -2, 3, 4)); }));
    platform::canvas::TRect rect;
    AssignRawRect(4, rect, 4);
    EXPECT_EQ(rect, platform::canvas::Rect(1, -2, 3, 4));

    readOne(written([](TMemoryStream &s) { WriteRawPoint(s, 5, TPoint(-7, 9)); }));
    TPoint point;
    AssignRawPoint(5, point, 5);
    EXPECT_EQ(point, TPoint(-7, 9));

    TMyPoint stored = MyPoint(1.25f, -2.5f);
    stored.Tag = 9;
    readOne(written([&](TMemoryStream &s) { WriteRawMyPoint(s, 6, stored); }));
    TMyPoint myBack;
    // Set beforehand to show that assignment replaces the whole point: Selected falls back to
    // false, and the Tag of 9 does not travel because only X and Y are stored.
    myBack.Selected = true;
    AssignRawMyPoint(6, myBack, 6);
    EXPECT_EQ(myBack.X, 1.25f);
    EXPECT_EQ(myBack.Y, -2.5f);
    EXPECT_FALSE(myBack.Selected);
    EXPECT_TRUE(myBack.Moveable);
    EXPECT_EQ(myBack.Tag, 0);
}

TEST_F(PlanValueStream, HatchAndIntegerLists)
{
    TSchraffur s;
    s.Name = QStringLiteral("ANSI31");
    s.Angle = 45;
    s.XOffset = 0.1;
    s.YOffset = 0.2;
    s.Scale = 2;
    s.InsP = MyPoint(1.5f, 2.5f);
    s.InsP.Tag = 4; // not stored
    s.RotateWithShape = true;
    s.LinienSegs = { 0.5, -0.25, 0 };
    const TArrSchraffur hatch { s, TSchraffur() };
    const QByteArray bytes = written([&](TMemoryStream &st) { WriteRawSchraffur(st, 8, hatch); });
    // Header 6 and list count 4, then 93 bytes for the first hatch: name count 4, six characters
    // 12, six doubles 48, the flag 1, segment count 4 and three segments 24. The empty hatch still
    // needs 4 + 48 + 1 + 4 = 57, so the total is 160.
    EXPECT_EQ(bytes.size(), 6 + 4 + (4 + 12 + 48 + 1 + 4 + 24) + (4 + 48 + 1 + 4));
    readOne(bytes);
    TArrSchraffur back;
    AssignRawSchraffur(8, back, 8);
    TArrSchraffur expected = hatch;
    // Only the coordinates of InsP are stored, so the expected point is a default one with X and Y
    // filled in.
    expected[0].InsP = TMyPoint();
    expected[0].InsP.X = 1.5f;
    expected[0].InsP.Y = 2.5f;
    EXPECT_EQ(back, expected);
    EXPECT_TRUE(AdditionalValues()._schr.isEmpty());

    readOne(written([](TMemoryStream &st) { WriteRawIntList(st, 9, { 1, -2, 300000 }); }));
    TArrIntList ints;
    AssignRawIntList(9, ints, 9);
    EXPECT_EQ(ints, TArrIntList({ 1, -2, 300000 }));
    // Unlike the point and hatch lists, which are emptied on assignment, this one remains in the
    // record until something replaces it.
    EXPECT_EQ(AdditionalValues()._intArray.size(), 3) << "the integer list stays";
}

TEST_F(PlanValueStream, AssignRoutinesConvertBetweenKinds)
{
    std::int32_t i = 0;
    // Arguments are the wanted ID, the target, the ID read and the value. Ties round to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4.
    AssignRawInteger(1, i, 1, TRawVariant(2.5));
    EXPECT_EQ(i, 2) << "half to even";
    AssignRawInteger(1, i, 1, TRawVariant(3.5));
    EXPECT_EQ(i, 4);
    // A true variant converts to the integer -1, not 1.
    AssignRawInteger(1, i, 1, TRawVariant(true));
    EXPECT_EQ(i, -1);
    AssignRawInteger(1, i, 1, TRawVariant(QStringLiteral(" 12 ")));
    EXPECT_EQ(i, 12);
    AssignRawInteger(1, i, 2, TRawVariant(99));
    EXPECT_EQ(i, 12) << "another ID changes nothing";
    EXPECT_THROW(
        AssignRawInteger(1, i, 1, TRawVariant(QStringLiteral("x"))), EVariantTypeCastError);
    // Text that is no number is a cast error, whereas 3e10, far above 2147483647, and NaN count as
    // overflow; callers that catch these must tell the two apart.
    EXPECT_THROW(AssignRawInteger(1, i, 1, TRawVariant(3e10)), EVariantOverflowError);
    EXPECT_THROW(AssignRawInteger(1, i, 1, TRawVariant(std::nan(""))), EVariantOverflowError);

    bool b = false;
    AssignRawBoolean(1, b, 1, TRawVariant(QStringLiteral("true")));
    EXPECT_TRUE(b);
    AssignRawBoolean(1, b, 1, TRawVariant(0));
    EXPECT_FALSE(b);

    QString text;
    AssignRawString(1, text, 1, TRawVariant(5));
    EXPECT_EQ(text, QStringLiteral("5"));
    // The comma is the decimal separator in both directions: 1.5 becomes "1,5" here, and "2,25" is
    // read as 2.25 below.
    AssignRawString(1, text, 1, TRawVariant(1.5));
    EXPECT_EQ(text, QStringLiteral("1,5"));
    AssignRawString(1, text, 1, TRawVariant::Date(45356.5));
    EXPECT_EQ(text, QStringLiteral("05.03.2024 12:00:00"));

    float f = 0;
    AssignRawSingle(1, f, 1, TRawVariant(0.1));
    EXPECT_EQ(f, 0.1f);
    // Too large for a float, the value becomes infinity; no overflow error is raised here, unlike
    // in the integer conversion.
    AssignRawSingle(1, f, 1, TRawVariant(1e300));
    EXPECT_TRUE(std::isinf(f));
    double d = 0;
    AssignRawDouble(1, d, 1, TRawVariant(QStringLiteral("2,25")));
    EXPECT_EQ(d, 2.25);
    // Currency holds ten-thousandths, so the raw 15000 stands for 1.5.
    AssignRawDouble(1, d, 1, TRawVariant::Currency(15000));
    EXPECT_EQ(d, 1.5);

    std::int16_t small = 0;
    AssignRawSmallInt(1, small, 1, TRawVariant::Int16(-300));
    EXPECT_EQ(small, -300);
    platform::canvas::TColor color = 0;
    AssignRawColor(1, color, 1, TRawVariant(0x00CA00));
    EXPECT_EQ(color, 0x00CA00);

    enum class Mode : std::uint8_t { a, b, c, d };
    Mode mode = Mode::a;
    // The enumeration is one byte wide, so of 0x1203 just 0x03 remains, which is the fourth value,
    // d.
    AssignRawEnum(1, mode, 1, TRawVariant(0x1203));
    EXPECT_EQ(mode, Mode::d) << "the low byte";
}

TEST_F(PlanValueStream, ASectionSkipsItemsNobodyExpects)
{
    TMemoryStream stream;
    WriteRawValue(stream, 4003, TRawVariant(QStringLiteral("Layer")));
    // An item that no assign routine asks for must still be read in full, or the IDs behind it
    // would be taken from the middle of its points.
    WriteRawPointArray(stream, 9999, { MyPoint(1, 1) }, 0); // unknown structured item
    WriteRawValue(stream, 9998, TRawVariant(3.25)); // unknown simple item
    WriteRawValue(stream, 4004, TRawVariant(42));
    WriteRawValue(stream, 4001, TRawVariant(7)); // end item with the object number
    WriteRawValue(stream, 4004, TRawVariant(43)); // beyond the section
    stream.SetPosition(0);

    QString layer;
    std::int32_t number = 0;
    std::int32_t id = 0;
    TRawVariant value;
    // Each item read is offered to every assign routine and the ID decides which one takes it, so
    // the order of items within a section does not matter.
    while (!IsStreamEnd(stream)) {
        ReadRawValue(stream, id, value);
        AssignRawString(4003, layer, id, value);
        AssignRawInteger(4004, number, id, value);
        // The end needs both the end ID and the matching object number. Without this break, the
        // later item 4004 would overwrite 42 with 43.
        if (id == 4001 && value.AsInteger() == 7)
            break;
    }
    EXPECT_EQ(layer, QStringLiteral("Layer"));
    EXPECT_EQ(number, 42);
}

// A file cut inside an item does not hand the previous item's value on as the cut one's:
// the cut item raises the read error. Cut between items, the items before load.
TEST_F(PlanValueStream, EndOfStreamInsideAnItemRaisesTheReadError)
{
    QByteArray bytes = written([](TMemoryStream &s) {
        WriteRawValue(s, 1, TRawVariant(5));
        WriteRawValue(s, 2, TRawVariant(6.5));
    });
    // The first item is 6 + 4 = 10 bytes and the second 6 + 8 = 14, so the cuts run from 10,
    // exactly between the items, to 23, one byte short of the end.
    for (qsizetype cut = 10; cut < bytes.size(); ++cut) {
        TMemoryStream stream(bytes.left(cut));
        std::int32_t id = 0;
        TRawVariant value;
        ReadRawValue(stream, id, value);
        EXPECT_EQ(id, 1);
        EXPECT_EQ(value, TRawVariant(5));
        if (cut == 10) {
            EXPECT_TRUE(IsStreamEnd(stream));
            // Reading at a clean end does not throw; it reports the ID -1, so a loop can stop on
            // either sign.
            ReadRawValue(stream, id, value);
            EXPECT_EQ(id, -1) << "nothing left: the end of the items";
            continue;
        }
        // Cuts 11 to 15 fall inside the second header and 16 to 23 inside or before its value; all
        // must throw alike.
        EXPECT_THROW(ReadRawValue(stream, id, value), platform::rtl::EReadError) << "cut " << cut;
    }
}

TEST_F(PlanValueStream, CountsBeyondTheBytesLeftRaiseTheReadError)
{
    // Counts have to be weighed against the bytes left, in bytes per entry: two full points need 2
    // * 26 = 52. The font name count is 2147483647, and doubling it for two-byte units would not
    // fit a signed 32-bit number.
    const char *damaged[] = {
        "01000000 0201 05000000 4100", // text of 5 units, 1 there
        "01000000 0201 FFFFFFFF", // negative text count
        "01000000 D607 02000000 00000000", // two full points, 4 bytes there
        "01000000 D807 10000000", // 16 hatch entries, nothing there
        "01000000 DC07 01000000", // integer list
        "01000000 D307 FFFFFF7F", // font name
        "01000000 DA07 0400000000000000 0102", // byte block of 4, 2 there
        "01000000 DB07 FFFFFFFFFFFFFFFF", // negative byte block
        "01000000 DA07 0000008000000000", // 2 GiB byte block
    };
    for (const char *h : damaged) {
        TMemoryStream stream(hex(h));
        std::int32_t id = 0;
        TRawVariant value;
        EXPECT_THROW(ReadRawValue(stream, id, value), platform::rtl::EReadError) << h;
    }
}

TEST_F(PlanValueStream, EachThreadHasItsOwnRecord)
{
    readOne(written([](TMemoryStream &s) { WriteRawIntList(s, 1, { 1, 2 }); }));
    TArrIntList other;
    QThread *thread = QThread::create([&] {
        // The record belongs to the thread, so the new thread creates its own before its first
        // read.
        CreateAdditionalValues();
        readOne(written([](TMemoryStream &s) { WriteRawIntList(s, 1, { 9 }); }));
        AssignRawIntList(1, other, 1);
    });
    thread->start();
    // The thread writes to a local of this function through a reference, so it must have finished
    // before that list is examined or goes out of scope.
    thread->wait();
    delete thread;
    TArrIntList mine;
    // This assignment waits until the other thread has read its list under the same ID 1; with a
    // shared record it would yield 9 instead of 1 and 2.
    AssignRawIntList(1, mine, 1);
    EXPECT_EQ(other, TArrIntList({ 9 }));
    EXPECT_EQ(mine, TArrIntList({ 1, 2 }));
}

TEST_F(PlanValueStream, CreateAdditionalValuesStartsFresh)
{
    platform::canvas::TPen pen;
    pen.Color = 0xABCDEF;
    readOne(written([&](TMemoryStream &s) { WriteRawPen(s, 1, pen); }));
    readOne(hex("01000000 DA07 0200000000000000 0102"));
    // The 2 is the length of the byte block just read, which shows that there is something to be
    // reset.
    EXPECT_EQ(AdditionalValues()._mStream.Size(), 2);
    CreateAdditionalValues();
    EXPECT_EQ(AdditionalValues()._pen.Color, platform::canvas::TPen().Color);
    EXPECT_EQ(AdditionalValues()._mStream.Size(), 0);
}

TEST_F(PlanValueStream, StructuredKindsAsExactBytes)
{
    TSchraffur hatch;
    hatch.Name = QStringLiteral("A");
    hatch.Angle = 1;
    hatch.Scale = 2;
    hatch.InsP = MyPoint(0.5f, 0);
    hatch.RotateWithShape = true;
    hatch.LinienSegs = { -1 };
    // Written in two modes below: with the bulge only it takes 16 bytes, in full 26.
    TMyPoint bulged = MyPoint(1, 2);
    bulged.bulge = 0.5;
    struct Case
    {
        const char *name;
        // A stored callable lets one table hold writers with different signatures. Some capture
        // the locals above by reference, so those must outlive the loop.
        std::function<void(TMemoryStream &)> write;
        const char *bytes; // ID 1 = 01 00 00 00
    };
    const Case cases[] = {
        { "point", [](TMemoryStream &s) { WriteRawPoint(s, 1, TPoint(2, -3)); },
            "01000000 D007 02000000 FDFFFFFF" },
        { "brush",
            [](TMemoryStream &s) {
                WriteRawBrush(s, 1, { 0x0000FF, platform::canvas::TBrushStyle::bsDiagCross });
            },
            "01000000 D107 FF000000 07000000" },
        { "rectangle",
            [](TMemoryStream &s) { WriteRawRect(s, 1, platform::canvas::Rect(1, 2, 3, 4)); },
            "01000000 D407 01000000 02000000 03000000 04000000" },
        { "plan point", [](TMemoryStream &s) { WriteRawMyPoint(s, 1, MyPoint(1, -2)); },
            "01000000 D507 0000803F 000000C0" },
        { "point list with bulges",
            [&](TMemoryStream &s) { WriteRawPointArray(s, 1, { bulged }, 2); },
            "01000000 D907 01000000 0000803F 00000040 000000000000E03F" },
        { "full point list", [&](TMemoryStream &s) { WriteRawPointArray(s, 1, { bulged }, 0); },
            "01000000 D607 01000000 0000803F 00000040 00 01 00000000 00000000 000000000000E03F" },
        { "hatch list", [&](TMemoryStream &s) { WriteRawSchraffur(s, 1, { hatch }); },
            "01000000 D807 01000000 01000000 4100 000000000000F03F 0000000000000000 "
            "0000000000000000 0000000000000040 000000000000E03F 0000000000000000 01 "
            "01000000 000000000000F0BF" },
        { "integer list",
            [](TMemoryStream &s) {
                WriteRawIntList(s, 1, { 1, -1 });
            },
            "01000000 DC07 02000000 01000000 FFFFFFFF" },
        { "empty integer list", [](TMemoryStream &s) { WriteRawIntList(s, 1, {}); },
            "01000000 DC07 00000000" },
    };
    for (const Case &c : cases) {
        TMemoryStream stream;
        c.write(stream);
        EXPECT_EQ(stream.Data().toHex(), hex(c.bytes).toHex()) << c.name;
        // Written and read lengths must agree for structured kinds too, including the empty list,
        // which consists of header and count alone.
        EXPECT_EQ(readOne(stream.Data()).position, stream.Size()) << c.name << " reads whole";
    }

    // Byte blocks are only read: Int64 length and the bytes.
    const ReadBack block
        = readOne(hex("01000000 DB07 0300000000000000 0A0B0C 02000000 0300 05000000"));
    // Header 6, length 8 and three bytes of content end at 17. The bytes behind belong to a
    // further item and must stay unread.
    EXPECT_EQ(block.position, 6 + 8 + 3);
    EXPECT_EQ(AdditionalValues()._mStream.Data(), hex("0A0B0C"));
}
