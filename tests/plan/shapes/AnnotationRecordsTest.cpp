// The stored forms of texts, dimensions, room labels and scale rulers: their plan-file items
// and device blocks against bytes built from the record layouts, both ways, and values that
// are not numbers.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/Dimension.h"
#include "plan/shapes/DimensionRoom.h"
#include "plan/shapes/ScaleRuler.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/TextObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// A NaN equals nothing, not even itself, so the tests compare the field that is left after the
// read instead of looking for the NaN.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The plan file's items, written by hand.
struct Items
{
    TMemoryStream s;
    // An item is an Int32 ID, a UInt16 type word and the payload, so a real takes 4 + 2 + 8 = 14
    // bytes. Returning *this lets a test chain calls on a temporary. The chain has to end with
    // bytes() in the same expression, because the temporary dies there and only the returned
    // QByteArray lives on.
    Items &real(std::int32_t id, double v)
    {
        s.WriteInt32(id);
        s.WriteUInt16(5);
        s.WriteDouble(v);
        return *this;
    }
    Items &integer(std::int32_t id, std::int32_t v)
    {
        s.WriteInt32(id);
        s.WriteUInt16(3);
        s.WriteInt32(v);
        return *this;
    }
    Items &flag(std::int32_t id, bool v)
    {
        s.WriteInt32(id);
        s.WriteUInt16(11);
        s.WriteByte(v ? 1 : 0);
        return *this;
    }
    // The length counts UTF-16 units, not bytes: "Büro" is stored as 4, followed by eight bytes of
    // characters.
    Items &text(std::int32_t id, const QString &v)
    {
        s.WriteInt32(id);
        s.WriteUInt16(258);
        s.WriteInt32(std::int32_t(v.size()));
        for (const QChar c : v)
            s.WriteUInt16(c.unicode());
        return *this;
    }
    QByteArray bytes() const { return s.Data(); }
};

// A device block's content, written by hand.
struct Block
{
    TMemoryStream s;
    // Values in a block carry neither ID nor type word, so the order of the calls is the whole
    // layout.
    Block &real(double v)
    {
        s.WriteDouble(v);
        return *this;
    }
    Block &single(float v)
    {
        s.WriteSingle(v);
        return *this;
    }
    Block &integer(std::int32_t v)
    {
        s.WriteInt32(v);
        return *this;
    }
    Block &flag(bool v)
    {
        s.WriteByte(v ? 1 : 0);
        return *this;
    }
    // The length is taken after the conversion to UTF-8 and counts bytes: "Maß" has three
    // characters but is stored with length 4, since ß takes two bytes.
    Block &text(const QString &v)
    {
        const QByteArray utf8 = v.toUtf8();
        s.WriteInt32(std::int32_t(utf8.size()));
        s.WriteBytes(utf8);
        return *this;
    }
    QByteArray bytes() const { return s.Data(); }
};

// Puts a shape's own fields into one line, so that a single comparison covers them and a failure
// prints them. Flags come out as 0 or 1 and doubles in their short form. A shape of none of the
// four kinds gives "plain".
QString fields(const TBaseShape &s)
{
    if (const auto *t = dynamic_cast<const TTextObject *>(&s))
        return QStringLiteral("text '%1' %2 %3 %4 %5 points %6")
            .arg(t->FText)
            .arg(t->FSizeinMM)
            .arg(t->FOrientation)
            .arg(t->FIgnoreRatio)
            .arg(t->FOriginRatio)
            .arg(t->Points.size());
    if (const auto *d = dynamic_cast<const TDimension *>(&s))
        return QStringLiteral("dimension %1 %2 %3 %4 '%5' %6 %7")
            .arg(d->FUeberstand)
            .arg(d->FLaenge)
            .arg(d->FLaenge2)
            .arg(d->FHelpLineDist)
            .arg(d->FCaption)
            .arg(d->FAutoCaption)
            .arg(d->FFontSizeMM);
    if (const auto *r = dynamic_cast<const TDimensionRoom *>(&s))
        return QStringLiteral("room '%1' '%2' %3 %4 %5 %6")
            .arg(r->FLabel, r->FSubLabel)
            .arg(r->FSubLabelArea)
            .arg(r->FTextSize)
            .arg(r->FSolidFuellung)
            .arg(r->FDrawBorder);
    if (const auto *r = dynamic_cast<const TScaleRuler *>(&s))
        return QStringLiteral("ruler %1 %2 %3")
            .arg(r->FScaleDistance)
            .arg(r->FDoubleDrawMode)
            .arg(r->FDrawLabels);
    return QStringLiteral("plain");
}

struct AnnotationRecords : ::testing::Test
{
    // This has to stand before cad: members are initialised in the order of their declaration, and
    // the reference binds to the object that f holds.
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override { cad.SetRatio(100); }

    // The unique_ptr takes over the shape from NewShape. No test of this fixture passes a shape to
    // AddShape, so it is freed at the end of its scope.
    std::unique_ptr<TBaseShape> make(TShapeObject code)
    {
        return std::unique_ptr<TBaseShape>(cad.NewShape(code));
    }
    // The common record of a fresh shape of that kind, with or without points.
    QByteArray common(TShapeObject code, int shapeId, bool withPoints)
    {
        const auto s = make(code);
        TMemoryStream out;
        // The qualified call bypasses the override, so only the base class's part is written. A
        // last argument of -1 leaves the points out, 0 keeps them. The tests append their own
        // items to these bytes to get a whole record.
        s->TBaseShape::SaveToRaw(out, shapeId, s->DetailSaveMode(), withPoints ? 0 : -1);
        return out.Data();
    }
    // The default ID 12 has to match the number in the closing item that the tests write by hand,
    // such as integer(8001, 12).
    std::unique_ptr<TBaseShape> load(TShapeObject code, const QByteArray &bytes, int shapeId = 12)
    {
        CreateAdditionalValues();
        TMemoryStream in(bytes);
        auto s = make(code);
        s->LoadFromRaw(in, shapeId, 2015);
        return s;
    }
    QByteArray classBlock(TBaseShape &s)
    {
        // The block offsets count from the start of this longer buffer, ten zero bytes included,
        // so mid() below has to cut from the same bytes.
        const QByteArray bytes = QByteArray(10, '\0') + deviceRecord(s, false);
        // The qualified name is needed here: plain Block means the hand writer above, which hides
        // the type from plantest.
        for (const plantest::Block &b : blocksOf(bytes)) {
            if (b.tag == 10006)
                return bytes.mid(b.offset, b.size);
        }
        // Empty stands for no block 10006 as well as for one without content. The check on the
        // scale ruler relies on this.
        return QByteArray();
    }
    // Goes through the device record into a new shape, so a field the format leaves out comes back
    // as the class default and not as the value in s.
    std::unique_ptr<TBaseShape> readBack(TBaseShape &s)
    {
        return readDeviceRecord(cad, deviceRecord(s, false));
    }
};

TEST_F(AnnotationRecords, FactoryMakesEachKindWithItsDefaults)
{
    // The options take effect when a shape is created, so they are set before the first make().
    cad.DefaultDimensionOptions = TDefaultDimensionOptions { true, 0x808080 };
    const struct
    {
        TShapeObject code;
        QString fields;
        QString name;
    } cases[] = {
        { soText, QStringLiteral("text 'TEXT' 6 0 1 50 points 0"), QStringLiteral("Text") },
        { soDimension, QStringLiteral("dimension 2 2 2 2 '' 1 2"), QStringLiteral("Maßlinie") },
        { soDimRoom, QStringLiteral("room '' '' 1 3 1 1"), QStringLiteral("Raummaß") },
        { soScaleRuler, QStringLiteral("ruler 2 1 1"), QStringLiteral("Maßstabsleiste") },
    };
    for (const auto &c : cases) {
        const auto s = make(c.code);
        ASSERT_NE(s, nullptr) << int(c.code);
        EXPECT_EQ(cad.GetShapeType(s.get()), c.code);
        EXPECT_EQ(fields(*s), c.fields) << int(c.code);
        EXPECT_EQ(Get_ShapeStr(s.get()), c.name);
    }
    // The temporary shape lives to the end of the full expression, so its member can still be
    // compared before the shape is freed.
    EXPECT_EQ(make(soDimension)->FPen.Color, 0x808080u) << "new dimensions are grey";
    EXPECT_EQ(make(soScaleRuler)->FBrush.Color, 0u);
    EXPECT_TRUE(make(soText)->KeepRatio());
    // Set after the loop, because it changes defaults checked there: the text height goes from 6
    // to 4.5 and the room's text size from 3 to 4.5.
    cad.DefaultFontOptions = TDefaultFontOptions { true, QStringLiteral("Courier New"), 4.5 };
    const auto t = make(soText);
    EXPECT_EQ(t->FFont.Name, QStringLiteral("Courier New"));
    EXPECT_EQ(dynamic_cast<TTextObject &>(*t).FSizeinMM, 4.5);
    EXPECT_EQ(dynamic_cast<TDimensionRoom &>(*make(soDimRoom)).FTextSize, 4.5);
}

TEST_F(AnnotationRecords, PlanFileItemsBothWays)
{
    struct Case
    {
        TShapeObject code;
        std::function<void(TBaseShape &)> set;
        QByteArray tail; // for shape ID 12
        // False for the text, whose insertion point travels in items 8005 and 8006 and not among
        // the points of the common record.
        bool withPoints;
    };
    const Case cases[] = {
        { soText,
            [](TBaseShape &s) {
                auto &t = dynamic_cast<TTextObject &>(s);
                // The line break is stored as it stands, and both of its characters count towards
                // the length: 4 + 2 + 6 = 12.
                t.FText = QStringLiteral("Zwei\r\nZeilen");
                t.FSizeinMM = 2.5;
                t.FOrientation = 2;
                t.FIgnoreRatio = false;
                t.FOriginRatio = 100;
                t.AddPoint(3.5, -1.25, 0.0);
            },
            Items()
                .text(8002, QStringLiteral("Zwei\r\nZeilen"))
                .real(8003, 2.5)
                .integer(8004, 2)
                .flag(8007, false)
                .real(8008, 100)
                .real(8005, 3.5)
                .real(8006, -1.25)
                .integer(8001, 12)
                .bytes(),
            false },
        { soDimension,
            [](TBaseShape &s) {
                auto &d = dynamic_cast<TDimension &>(s);
                d.FUeberstand = 1.5;
                d.FLaenge = 3;
                d.FLaenge2 = 0.5;
                d.FHelpLineDist = -1;
                d.FCaption = QStringLiteral("ca.");
                d.FAutoCaption = false;
                d.FFontSizeMM = 2.75;
            },
            Items()
                .real(26002, 1.5)
                .real(26003, 3)
                .real(26004, 0.5)
                .real(26005, -1)
                .text(26006, QStringLiteral("ca."))
                .flag(26007, false)
                .real(26008, 2.75)
                .integer(26001, 12)
                .bytes(),
            true },
        { soDimRoom,
            [](TBaseShape &s) {
                auto &r = dynamic_cast<TDimensionRoom &>(s);
                r.FLabel = QStringLiteral("Büro");
                r.FSubLabel = QStringLiteral("Nord");
                r.FSubLabelArea = false;
                r.FTextSize = 4;
                r.FSolidFuellung = false;
                r.FDrawBorder = false;
            },
            Items()
                .text(27002, QStringLiteral("Büro"))
                .text(27003, QStringLiteral("Nord"))
                .flag(27004, false)
                .real(27005, 4)
                .flag(27006, false)
                .flag(27007, false)
                .integer(27001, 12)
                .bytes(),
            true },
        { soScaleRuler,
            [](TBaseShape &s) {
                auto &r = dynamic_cast<TScaleRuler &>(s);
                r.FScaleDistance = 5;
                r.FDoubleDrawMode = false;
                r.FDrawLabels = false;
            },
            Items()
                .integer(100001, 12)
                .real(100003, 5)
                .flag(100004, false)
                .flag(100005, false)
                .integer(100002, 12)
                .bytes(),
            true },
    };
    for (const Case &c : cases) {
        const auto shape = make(c.code);
        c.set(*shape);
        TMemoryStream out;
        shape->SaveToRaw(out, 12, shape->DetailSaveMode(), 0);
        const QByteArray bytes = out.Data();
        // A second shape with the same values supplies the base part alone. For the text, -1 keeps
        // the point added by the setter out of it.
        const auto plain = make(c.code);
        c.set(*plain);
        TMemoryStream headStream;
        plain->TBaseShape::SaveToRaw(
            headStream, 12, plain->DetailSaveMode(), c.withPoints ? 0 : -1);
        const QByteArray head = headStream.Data();
        // What remains after cutting off the tail has to be the common record. This part is
        // compared by item IDs, the tail below byte by byte.
        EXPECT_EQ(itemIds(bytes.left(bytes.size() - c.tail.size())), itemIds(head))
            << int(c.code) << ": the common record, without points for a text";
        EXPECT_EQ(bytes.right(c.tail.size()), c.tail) << int(c.code);

        // Back, followed by an item that must stay in the stream.
        const QByteArray after = Items().integer(4000, 13).bytes();
        CreateAdditionalValues();
        TMemoryStream in(bytes + after);
        const auto back = make(c.code);
        back->LoadFromRaw(in, 12, 2015);
        // Ending the section at -3 drops the last two words. For a text these are "points" and the
        // count, which differ because the shape was saved with its single point while the loaded
        // one has been laid out.
        EXPECT_EQ(fields(*back).section(QLatin1Char(' '), 0, -3),
            fields(*shape).section(QLatin1Char(' '), 0, -3))
            << int(c.code);
        EXPECT_EQ(in.Position(), in.Size() - after.size()) << int(c.code);
    }
}

TEST_F(AnnotationRecords, TextItemsInAnyOrderAndTheInsertionPointByFlags)
{
    // Any order; the text is laid out after the read.
    auto t = load(soText,
        common(soText, 12, false)
            + Items()
                  .real(8006, -1)
                  .integer(8004, 1)
                  .real(8005, -1)
                  .integer(9999, 7)
                  .text(8002, QStringLiteral("AB"))
                  .real(8008, 100)
                  .integer(8001, 12)
                  .bytes());
    // The items came in another order than the writer's, and 9999, an ID the text does not write,
    // has to be skipped. Only 8001 keeps its place, as it ends the record.
    auto &text = dynamic_cast<TTextObject &>(*t);
    ASSERT_EQ(text.TextInfo.Glyphs.size(), 2) << "a text at (-1, -1) keeps its point";
    // Two glyphs give eleven points, with the insertion point as the last. Code that needs the
    // insertion point therefore has to look at the end of the list, not at its start.
    EXPECT_EQ(text.Points.size(), 11);
    EXPECT_EQ(text.Points.last().X, -1);
    EXPECT_EQ(text.Points.last().Y, -1);
    EXPECT_EQ(text.FOrientation, 1);

    // Through the plan file and back at (-1, -1).
    TMemoryStream out;
    // The shape now goes out under ID 4, so the read below has to ask for 4 as well.
    text.SaveToRaw(out, 4, 0, 0);
    CreateAdditionalValues();
    TMemoryStream in(out.Data());
    const auto again = make(soText);
    again->LoadFromRaw(in, 4, 2015);
    EXPECT_EQ(again->Points.size(), 11);
    EXPECT_EQ(again->Points.last().X, -1);

    // Without 8005 or 8006 (or with only one of them): no points.
    for (const QByteArray &items :
        { Items().integer(8001, 12).bytes(), Items().real(8005, 2).integer(8001, 12).bytes(),
            Items().real(8005, nan).real(8006, 1).integer(8001, 12).bytes() }) {
        // A NaN coordinate counts like a missing one: 8005 as NaN with 8006 = 1 gives no points,
        // just as 8005 = 2 alone does.
        const auto none = load(soText, common(soText, 12, false) + items);
        EXPECT_TRUE(none->Points.isEmpty());
    }
}

TEST_F(AnnotationRecords, DeviceBlocksAgainstBytesBuiltByHand)
{
    auto text = make(soText);
    auto &t = dynamic_cast<TTextObject &>(*text);
    t.FText = QStringLiteral("Maß");
    t.FSizeinMM = 4;
    t.FOriginRatio = 100;
    t.FOrientation = 1;
    t.AddPoint(2.5, 1.5, 0.0);
    // Without this the text would still hold only the point just added, while the one read back is
    // laid out, and the comparisons of fields and points below would fail.
    t.ReBuild();
    auto dimension = make(soDimension);
    auto &d = dynamic_cast<TDimension &>(*dimension);
    d.FUeberstand = 1;
    d.FLaenge = 1.5;
    d.FLaenge2 = 0.25;
    d.FHelpLineDist = -1;
    d.FAutoCaption = false;
    d.FCaption = QStringLiteral("x");
    d.FFontSizeMM = 5;
    for (const auto &p : { MyPoint(0, 0), MyPoint(4, 0), MyPoint(2, 1) })
        d.AddPoint(p);
    auto room = make(soDimRoom);
    auto &r = dynamic_cast<TDimensionRoom &>(*room);
    r.FLabel = QStringLiteral("Küche");
    r.FSubLabel = QStringLiteral("12");
    r.FSubLabelArea = false;
    r.FTextSize = 2;
    r.FSolidFuellung = false;
    r.FDrawBorder = false;
    auto ruler = make(soScaleRuler);
    dynamic_cast<TScaleRuler &>(*ruler).FScaleDistance = 5;

    // The order differs from the plan file: the ratio comes before the height, and the orientation
    // stands last, after the insertion point. The coordinates shrink to singles, which hold 2.5
    // and 1.5 exactly.
    EXPECT_EQ(classBlock(t),
        Block()
            .text(QStringLiteral("Maß"))
            .flag(true)
            .real(100)
            .real(4)
            .single(2.5f)
            .single(1.5f)
            .integer(1)
            .bytes());
    EXPECT_EQ(classBlock(d),
        Block()
            .real(1)
            .real(1.5)
            .real(0.25)
            .real(-1)
            .flag(false)
            .text(QStringLiteral("x"))
            .bytes());
    // A flag stands between the two texts here, whereas the plan file stores the texts one after
    // the other.
    EXPECT_EQ(classBlock(r),
        Block()
            .text(QStringLiteral("Küche"))
            .flag(false)
            .text(QStringLiteral("12"))
            .real(2)
            .flag(false)
            .bytes());
    EXPECT_TRUE(classBlock(*ruler).isEmpty()) << "the ruler writes the common part only";

    const auto textBack = readBack(t);
    EXPECT_EQ(fields(*textBack), fields(t));
    EXPECT_EQ(textBack->Points, t.Points) << "laid out again at the insertion point";
    const auto dimensionBack = readBack(d);
    // The caption height went in as 5 and comes back as the default 2.
    EXPECT_EQ(fields(*dimensionBack), QStringLiteral("dimension 1 1.5 0.25 -1 'x' 0 2"))
        << "the caption height is not in the device format";
    EXPECT_EQ(dimensionBack->Points.size(), 3);
    EXPECT_EQ(fields(*readBack(r)), QStringLiteral("room 'Küche' '12' 0 2 0 1"))
        << "the border flag is not in the device format";
    // The distance was set to 5, but with no class block to carry it the new ruler keeps the
    // default 2.
    EXPECT_EQ(fields(*readBack(*ruler)), QStringLiteral("ruler 2 1 1"));
}

TEST_F(AnnotationRecords, TextWithoutPointsConvertsToTheDeviceFormatAndBack)
{
    struct Case
    {
        const char *what;
        QByteArray items;
        float x, y;
    };
    const Case cases[] = {
        { "no insertion point stored",
            Items().text(8002, QStringLiteral("AB")).integer(8001, 12).bytes(), 0, 0 },
        { "zero height",
            Items()
                .text(8002, QStringLiteral("AB"))
                .real(8003, 0)
                .real(8005, 7)
                .real(8006, -3)
                .integer(8001, 12)
                .bytes(),
            7, -3 },
    };
    for (const Case &c : cases) {
        const auto t = load(soText, common(soText, 12, false) + c.items);
        auto &text = dynamic_cast<TTextObject &>(*t);
        // Copied before the block is written, so that a writer that changes the points to find its
        // coordinates and does not put them back is noticed.
        const TArrMyPoint layout = text.Points;
        const QByteArray block = classBlock(text);
        ASSERT_FALSE(block.isEmpty()) << c.what;
        EXPECT_EQ(text.Points, layout) << c.what << ": writing leaves the layout";
        TMemoryStream b(block);
        // The block ends with X and Y as singles and the orientation as an Int32, 4 + 4 + 4 = 12
        // bytes. Counting from the end avoids working out the length of the text in front.
        b.Seek(block.size() - 12, platform::rtl::TSeekOrigin::soBeginning);
        EXPECT_EQ(b.ReadSingle(), c.x) << c.what;
        EXPECT_EQ(b.ReadSingle(), c.y) << c.what;
        const auto back = readBack(text);
        // The block has no way to say that there is no point: the first case stores (0, 0), so the
        // text comes back with points although it had none before.
        ASSERT_FALSE(back->Points.isEmpty()) << c.what;
        EXPECT_EQ(back->Points.last().X, c.x) << c.what;
    }
}

TEST_F(AnnotationRecords, ValuesThatAreNotNumbersKeepTheClassDefault)
{
    struct Case
    {
        TShapeObject code;
        std::int32_t item, end;
        bool withPoints;
    };
    const Case cases[] = {
        { soText, 8003, 8001, false },
        { soText, 8008, 8001, false },
        { soDimension, 26002, 26001, true },
        { soDimension, 26003, 26001, true },
        { soDimension, 26004, 26001, true },
        { soDimension, 26005, 26001, true },
        { soDimension, 26008, 26001, true },
        { soDimRoom, 27005, 27001, true },
        { soScaleRuler, 100003, 100002, true },
    };
    for (const Case &c : cases) {
        // A fresh shape supplies the expectation. The text cases store no insertion point, so both
        // sides end in "points 0".
        const QString expected = fields(*make(c.code));
        // HUGE_VAL is infinity with IEEE doubles, so both infinities are tried along with NaN.
        for (double bad : { nan, HUGE_VAL, -HUGE_VAL }) {
            const auto s = load(c.code,
                common(c.code, 12, c.withPoints)
                    + Items().real(c.item, bad).integer(c.end, 12).bytes());
            EXPECT_EQ(fields(*s), expected) << c.item << " " << bad;
        }
    }
    // The same in the device blocks.
    auto writeBlock = [&](TShapeObject code, const std::function<void(TTaggedWriter &)> &body) {
        TMemoryStream stream;
        TTaggedWriter w(1.0f, stream);
        w.AddBlock(1000);
        // The type word goes straight into block 1000, ahead of the inner blocks. Nothing is
        // written into 10000 and 10003, so the body in 10006 is the only other content.
        w.WriteUInt16(code);
        w.AddBlock(10000);
        w.AddBlock(10003);
        w.AddBlock(10006);
        body(w);
        w.AddBlock(1001);
        w.EndBlock();
        return readDeviceRecord(cad, stream.Data());
    };
    // The values follow the layout checked above: text, flag, ratio, height, X, Y, orientation.
    // The ratio falls back to 50 and the height to 6, and the NaN in X costs the text its
    // insertion point although Y is 1.
    const auto text = writeBlock(soText, [](TTaggedWriter &w) {
        w.WriteString(QStringLiteral("A"));
        w.WriteBool(true);
        w.WriteDouble(nan);
        w.WriteDouble(HUGE_VAL);
        w.WriteSingle(std::numeric_limits<float>::quiet_NaN());
        w.WriteSingle(1);
        w.WriteInt32(0);
    });
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(fields(*text), QStringLiteral("text 'A' 6 0 1 50 points 0"));
    const auto dimension = writeBlock(soDimension, [](TTaggedWriter &w) {
        // Even turns write NaN and odd ones minus infinity, so each of the four doubles has to
        // fall back to 2 by itself.
        for (int i = 0; i < 4; ++i)
            w.WriteDouble(i % 2 ? -HUGE_VAL : nan);
        w.WriteBool(true);
        w.WriteString(QString());
    });
    EXPECT_EQ(fields(*dimension), QStringLiteral("dimension 2 2 2 2 '' 1 2"));
    // Only the text size is bad here and returns to 3. The last 1 in the expected line is the
    // border flag's default, for which the block has no value.
    const auto room = writeBlock(soDimRoom, [](TTaggedWriter &w) {
        w.WriteString(QString());
        w.WriteBool(true);
        w.WriteString(QString());
        w.WriteDouble(nan);
        w.WriteBool(true);
    });
    EXPECT_EQ(fields(*room), QStringLiteral("room '' '' 1 3 1 1"));
}

} // namespace
