// The stored forms of the basic shapes: their plan-file items and device blocks against bytes
// built from the record layouts, and whole plans of every basic kind through both formats.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/Arc.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/PolyLine.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/Rectangle.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/canvas/Bitmap.h"
#include "platform/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// Fed to the readers as a radius they must refuse. NaN compares unequal even to itself, so the
// checks look at the value kept instead of at this one.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Value kinds of the plan file's items.
constexpr std::uint16_t kindInteger = 3, kindDouble = 5, kindBoolean = 11;

// Builds the bytes of plan-file items by hand, without the shapes' own writers, so a mistake in a
// writer shows up as a difference. An item is a four-byte ID, a two-byte kind and the value. Each
// call returns the builder, so a whole tail can be chained in one expression and taken out with
// bytes() before the temporary dies.
struct ItemBytes
{
    TMemoryStream s;
    ItemBytes &real(std::int32_t id, double v)
    {
        s.WriteInt32(id);
        s.WriteUInt16(kindDouble);
        s.WriteDouble(v);
        return *this;
    }
    ItemBytes &integer(std::int32_t id, std::int32_t v)
    {
        s.WriteInt32(id);
        s.WriteUInt16(kindInteger);
        s.WriteInt32(v);
        return *this;
    }
    // A Boolean takes one byte, 1 or 0, so this item is 7 bytes long, against 10 for an integer
    // and 14 for a double.
    ItemBytes &flag(std::int32_t id, bool v)
    {
        s.WriteInt32(id);
        s.WriteUInt16(kindBoolean);
        s.WriteByte(v ? 1 : 0);
        return *this;
    }
    QByteArray bytes() const { return s.Data(); }
};

// Turns the fields a class adds to the base shape into one line of text, so that tables can hold
// the expected state as a string. Booleans print as 0 or 1 and doubles with at most six
// significant digits, so test values should be short ones such as 0.125. A class with no case here
// gives "plain".
QString classFields(const TBaseShape &s)
{
    if (const auto *e = dynamic_cast<const TEllipse *>(&s))
        return QStringLiteral("ellipse %1 %2").arg(e->FRadiusX).arg(e->FRadiusY);
    if (const auto *a = dynamic_cast<const TArc *>(&s))
        return QStringLiteral("arc %1 %2 %3 %4 %5")
            .arg(a->FRadiusX)
            .arg(a->FRadiusY)
            .arg(a->FDrawAsPolyLine)
            .arg(a->FCounterClockWise)
            .arg(a->FDrawFromMittelPunkt);
    if (const auto *c = dynamic_cast<const TRevisionCloud *>(&s))
        return QStringLiteral("cloud %1 %2 %3").arg(c->FInverted).arg(c->FSegCount).arg(c->FSteepness);
    // The count of DPoints stands for the curve: "curved 0" is a curved polygon that has no points
    // yet.
    if (const auto *c = dynamic_cast<const TCurvedPolygon *>(&s))
        return QStringLiteral("curved %1").arg(c->DPoints.size());
    return QStringLiteral("plain");
}

struct BasicShapeRecords : ::testing::Test
{
    ConverterFixture f;
    // Bound to the plan inside f, so it has to be declared after f: members are initialised in the
    // order of their declaration.
    TZokCad &cad = *f.cad;

    void SetUp() override { cad.SetRatio(100); }

    // The caller owns the new shape. It is not in the plan's list until it is passed to AddShape,
    // so the unique_ptr may delete it.
    std::unique_ptr<TBaseShape> make(TShapeObject code)
    {
        return std::unique_ptr<TBaseShape>(cad.NewShape(code));
    }

    // Saves a bare TBaseShape, which has no class items, to get the part of a record that all
    // kinds share. Its type word is that of the bare base shape, so comparisons with a real
    // shape's record use the item IDs and not the bytes. The shape ID must match the one in the
    // tail put behind it.
    QByteArray commonItems(int shapeId)
    {
        TBaseShape base(&cad);
        TMemoryStream s;
        base.SaveToRaw(s, shapeId, 0, 0);
        return s.Data();
    }

    std::unique_ptr<TBaseShape> readDevice(const QByteArray &bytes)
    {
        return readDeviceRecord(cad, bytes);
    }
};

TEST_F(BasicShapeRecords, FactoryMakesEachKindWithItsDefaults)
{
    struct Case
    {
        TShapeObject code;
        int saveMode;
        bool canFill;
        bool closeLast;
        QString name;
    };
    // The rectangle alone closes its last points. The curved polygon and the revision cloud share
    // the display name of the polyline, so the name does not tell these three kinds apart.
    const Case cases[] = {
        { soPolyLine, 0, false, false, QStringLiteral("Polylinie") },
        { soEllipse, 0, true, false, QStringLiteral("Ellipse") },
        { soRectangle, 1, true, true, QStringLiteral("Rechteck") },
        { soArc, 0, true, false, QStringLiteral("Bogen") },
        { soBezier, 0, false, false, QStringLiteral("Bezier") },
        { soPolygon, 1, false, false, QStringLiteral("Polygon") },
        { soCurvedPolygon, 1, false, false, QStringLiteral("Polylinie") },
        { soRevisionCloud, 1, false, false, QStringLiteral("Polylinie") },
    };
    // Pending symbol properties fill new polygons and rectangles (and are used up by them),
    // never polylines or curves.
    for (const Case &c : cases) {
        // Set again for each kind because a rectangle or polygon uses the options up. Otherwise
        // the arc, made right after the rectangle, would be unfilled merely because nothing was
        // pending any more.
        cad.DefaultBSPropertiesOptions.UseOptions = true;
        const auto s = make(c.code);
        // An assertion that ends the test, since the next lines dereference the shape.
        ASSERT_NE(s, nullptr) << c.code;
        EXPECT_EQ(cad.GetShapeType(s.get()), c.code);
        EXPECT_EQ(s->DetailSaveMode(), c.saveMode) << c.code;
        EXPECT_EQ(s->CanDrawSolidFuellung(), c.canFill) << c.code;
        EXPECT_EQ(s->FCloseLastPoints, c.closeLast) << c.code;
        EXPECT_EQ(Get_ShapeStr(s.get()), c.name) << c.code;
        // Being able to take a fill is not enough: ellipse and arc answer true to
        // CanDrawSolidFuellung and still start unfilled. The polygon is the reverse case,
        // answering false but taking the pending fill.
        const bool filled = c.code == soRectangle || c.code == soPolygon;
        EXPECT_EQ(s->FSolidFuellung, filled) << int(c.code);
    }
    const auto arc = make(soArc);
    EXPECT_TRUE(dynamic_cast<TArc &>(*arc).FCounterClockWise);
    EXPECT_FALSE(dynamic_cast<TArc &>(*arc).FDrawFromMittelPunkt);
    // The defaults are read while a shape is being made, so they have to be set before the call to
    // make.
    cad.DefaultArcOptions = TDefaultArcOptions { true, true };
    EXPECT_TRUE(dynamic_cast<TArc &>(*make(soArc)).FDrawFromMittelPunkt);
    const auto cloud = make(soRevisionCloud);
    EXPECT_EQ(classFields(*cloud), QStringLiteral("cloud 0 7 100"));
}

// Each class writes its items after the common ones and ends with its end item; reading takes
// them back up to that end item, and the end item of a plain class stays in the stream.
TEST_F(BasicShapeRecords, PlanFileItemsFollowTheCommonRecordBothWays)
{
    struct Case
    {
        TShapeObject code;
        // Gives the fields values that differ from those of a new shape, such as 11 segments
        // instead of 7, so that a reader which ignored an item would be noticed.
        std::function<void(TBaseShape &)> set;
        QByteArray tail; // the class items and the end item for shape ID 12
        QString fields;
    };
    // The end item comes last although its ID is lower than those of the class items: an ellipse
    // writes 15002, 15003 and then 15001. Its value is the shape ID, here 12, which ties it to the
    // record it closes.
    const Case cases[] = {
        { soPolyLine, [](TBaseShape &) {}, ItemBytes().integer(7001, 12).bytes(),
            QStringLiteral("plain") },
        { soRectangle, [](TBaseShape &) {}, ItemBytes().integer(16001, 12).bytes(),
            QStringLiteral("plain") },
        { soPolygon, [](TBaseShape &) {}, ItemBytes().integer(12001, 12).bytes(),
            QStringLiteral("plain") },
        { soBezier, [](TBaseShape &) {}, ItemBytes().integer(14001, 12).bytes(),
            QStringLiteral("plain") },
        { soCurvedPolygon, [](TBaseShape &) {}, ItemBytes().integer(110002, 12).bytes(),
            QStringLiteral("curved 0") },
        { soEllipse,
            [](TBaseShape &s) {
                // Both radii are exact in binary and short in decimal, so neither storing them nor
                // printing them rounds, and the texts can be compared for equality.
                auto &e = dynamic_cast<TEllipse &>(s);
                e.FRadiusX = 2.5;
                e.FRadiusY = 0.125;
            },
            ItemBytes().real(15002, 2.5).real(15003, 0.125).integer(15001, 12).bytes(),
            QStringLiteral("ellipse 2.5 0.125") },
        { soArc,
            [](TBaseShape &s) {
                // The flags alternate between true, false and true, so two neighbouring flags
                // written or read in the wrong order would change the result.
                auto &a = dynamic_cast<TArc &>(s);
                a.FRadiusX = 1.5;
                a.FRadiusY = 0.75;
                a.FDrawAsPolyLine = true;
                a.FCounterClockWise = false;
                a.FDrawFromMittelPunkt = true;
            },
            ItemBytes()
                .real(18002, 1.5)
                .real(18003, 0.75)
                .flag(18004, true)
                .flag(18005, false)
                .flag(18006, true)
                .integer(18001, 12)
                .bytes(),
            QStringLiteral("arc 1.5 0.75 1 0 1") },
        { soRevisionCloud,
            [](TBaseShape &s) {
                // The three values differ from the defaults "cloud 0 7 100", and the two integers
                // differ from each other, so an exchange of count and steepness cannot go
                // unnoticed.
                auto &c = dynamic_cast<TRevisionCloud &>(s);
                c.FInverted = true;
                c.FSegCount = 11;
                c.FSteepness = 60;
            },
            ItemBytes()
                .flag(130003, true)
                .integer(130004, 11)
                .integer(130005, 60)
                .integer(130002, 12)
                .bytes(),
            QStringLiteral("cloud 1 11 60") },
    };
    for (const Case &c : cases) {
        const auto shape = make(c.code);
        c.set(*shape);
        TMemoryStream out;
        shape->SaveToRaw(out, 12, shape->DetailSaveMode(), 0);
        const QByteArray bytes = out.Data();
        EXPECT_TRUE(bytes.endsWith(c.tail)) << c.code;
        TMemoryStream head(bytes);
        // The record opens with the type item: ID 3998, kind varWord and the type code as a 16-bit
        // value. The three reads must stay in this order because each one moves the stream on.
        EXPECT_EQ(head.ReadInt32(), 3998);
        EXPECT_EQ(head.ReadUInt16(), varWord);
        EXPECT_EQ(head.ReadUInt16(), c.code) << "the type word";
        // With the tail cut off, the remaining IDs must equal those of a bare base shape. Values
        // are left out because at least the type word differs.
        EXPECT_EQ(itemIds(bytes.left(bytes.size() - c.tail.size())), itemIds(commonItems(12)))
            << c.code << ": the common record comes before the class items";

        // Back: the class items up to the end item, then a further item that must stay.
        CreateAdditionalValues();
        // A foreign item of 10 bytes behind the record. If the reader ran past its end item, the
        // position check below would fail.
        const QByteArray after = ItemBytes().integer(4000, 13).bytes();
        TMemoryStream in(commonItems(12) + c.tail + after);
        // The class comes from this call and not from the stream, whose type item was written by a
        // bare base shape.
        const auto back = make(c.code);
        back->LoadFromRaw(in, 12, 2015);
        EXPECT_EQ(classFields(*back), c.fields) << c.code;
        // The curved polygon prints "curved 0" but has no class items either, so it counts as
        // plain here. For plain kinds 20 bytes remain, the end item and the item after it; for an
        // ellipse, arc or cloud only the last 10 remain.
        const bool plainEnd = c.fields == QStringLiteral("plain") || c.code == soCurvedPolygon;
        // A plain class stops after the common record: its end item is left for the reader
        // of the document, which skips it.
        EXPECT_EQ(in.Position(), in.Size() - after.size() - (plainEnd ? c.tail.size() : 0))
            << c.code;
    }
}

TEST_F(BasicShapeRecords, ClassItemsOfOtherShapesValuesThatAreNoNumbersAndCutsAreHandled)
{
    struct Case
    {
        const char *what;
        QByteArray tail;
        QString fields;
    };
    // Negative infinity is in the second row because making it positive would still leave an
    // unusable radius: it has to be refused, not just have its sign turned. In the third row the
    // end item carries 99 and not 12, so reading goes on, passes over 15077 and still picks up the
    // radius of 3. In the last row the stream simply runs out, and the values read so far stay.
    const Case cases[] = {
        { "negative radii turn positive",
            ItemBytes().real(15002, -2).real(15003, -0.5).integer(15001, 12).bytes(),
            QStringLiteral("ellipse 2 0.5") },
        { "radii that are not numbers keep the value held",
            ItemBytes().real(15002, nan).real(15003, -HUGE_VAL).integer(15001, 12).bytes(),
            QStringLiteral("ellipse 0 0") },
        { "another shape's end item and unknown items pass",
            ItemBytes().integer(15001, 99).integer(15077, 1).real(15002, 3).integer(15001, 12).bytes(),
            QStringLiteral("ellipse 3 0") },
        { "cut off before the end item",
            ItemBytes().real(15002, 4).real(15003, 1).bytes(), QStringLiteral("ellipse 4 1") },
    };
    for (const Case &c : cases) {
        CreateAdditionalValues();
        TMemoryStream in(commonItems(12) + c.tail);
        // A new ellipse has radii of 0, which is what "keep the value held" comes down to in the
        // expected text.
        const auto back = make(soEllipse);
        back->LoadFromRaw(in, 12, 2015);
        EXPECT_EQ(classFields(*back), c.fields) << c.what;
    }
}

// Block 10006 of ellipses and arcs; the other kinds write the common part alone. Points go
// in their save mode; block 10002 only out of app mode.
TEST_F(BasicShapeRecords, DeviceRecordsCarryTheClassBlockInAndOutOfAppMode)
{
    auto ellipse = make(soEllipse);
    auto &e = dynamic_cast<TEllipse &>(*ellipse);
    e.AddPoint(MyPoint(1, 2));
    e.FRadiusX = 1.75;
    e.FRadiusY = 0.25;
    e.Construct();
    auto arcShape = make(soArc);
    auto &a = dynamic_cast<TArc &>(*arcShape);
    // The flags are set before BuildArc, which supplies the radii 2 and 1 and leaves the flags as
    // they are.
    a.FDrawAsPolyLine = true;
    a.FCounterClockWise = false;
    a.FDrawFromMittelPunkt = true;
    a.BuildArc(MyPoint(3, 3), 2, 1, 0, 90);

    // Class blocks hold bare values without IDs or kinds, so their order is the format. The
    // ellipse block is 16 bytes, radius X and then Y. The arc block is 18 bytes: the polyline
    // flag, both radii, then the counter-clockwise flag.
    TMemoryStream ellipseBlock;
    ellipseBlock.WriteDouble(1.75);
    ellipseBlock.WriteDouble(0.25);
    TMemoryStream arcBlock;
    arcBlock.WriteByte(1);
    arcBlock.WriteDouble(2);
    arcBlock.WriteDouble(1);
    arcBlock.WriteByte(0);

    struct Case
    {
        // Borrowed: the unique_ptrs in the test own the shapes and have to outlive the table.
        TBaseShape *shape;
        QByteArray block; // empty: no class block
        int pointMode;
    };
    const auto polygon = make(soPolygon);
    polygon->AddPoint(MyPoint(0, 0));
    polygon->AddPoint(MyPoint(1, 1));
    const auto curve = make(soBezier);
    // The second argument marks the anchor as sharp. The mark sits in the point's Tag, which point
    // mode 0 stores and mode 1 would drop.
    dynamic_cast<TBezier &>(*curve).AddBezierPoint(MyPoint(1, 1), true);
    const Case cases[] = {
        { ellipse.get(), ellipseBlock.Data(), 0 },
        { arcShape.get(), arcBlock.Data(), 0 },
        { polygon.get(), QByteArray(), 1 },
        { curve.get(), QByteArray(), 0 },
    };
    for (const Case &c : cases) {
        for (bool appMode : { false, true }) {
            // The block helpers get the record behind ten filler bytes, while readDevice further
            // down gets it bare. Offsets in the block list count from the start of the padded
            // array, so they must index this array and not the record alone.
            const QByteArray bytes = QByteArray(10, '\0') + deviceRecord(*c.shape, appMode);
            // Tags in the order written, which is not numeric: 10004 stands before 10003. A class
            // block goes right before the closing 1001.
            QList<int> expected = { 1000, 10000, 10001, 10002, 10004, 10003 };
            if (appMode)
                expected.removeOne(10002);
            if (!c.block.isEmpty())
                expected << 10006;
            expected << 1001;
            EXPECT_EQ(tagsOf(bytes), expected) << cad.GetShapeType(c.shape) << " app " << appMode;
            for (const Block &b : blocksOf(bytes)) {
                if (b.tag == 10006) {
                    EXPECT_EQ(bytes.mid(b.offset, b.size), c.block);
                } else if (b.tag == 10004) {
                    // The first byte of the point block is the save mode. The cast keeps it from
                    // being read as a signed char.
                    EXPECT_EQ(quint8(bytes[b.offset]), c.pointMode);
                }
            }
            const auto back = readDevice(deviceRecord(*c.shape, appMode));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(cad.GetShapeType(back.get()), cad.GetShapeType(c.shape));
            EXPECT_EQ(back->Points.size(), c.shape->Points.size());
            if (c.shape == arcShape.get()) {
                EXPECT_EQ(classFields(*back), QStringLiteral("arc 2 1 1 0 0"))
                    << "DrawFromMittelpunkt is not in the device format";
            } else if (c.shape == ellipse.get()) {
                EXPECT_EQ(classFields(*back), QStringLiteral("ellipse 1.75 0.25"));
            } else if (c.shape == curve.get()) {
                EXPECT_EQ(back->Points.last().Tag, TBezier::SharpBezierAnchor)
                    << "mode 0 keeps the sharp mark";
            }
        }
    }
}

TEST_F(BasicShapeRecords, DeviceClassBlockReadFromBytesBuiltByHand)
{
    TMemoryStream stream;
    {
        // The record has just the blocks the test needs: 10001, 10002 and 10004 are left out and
        // 10000 and 10003 are empty, yet the reader has to produce an arc.
        TTaggedWriter w(1.0f, stream);
        w.AddBlock(1000);
        w.WriteUInt16(soArc);
        w.AddBlock(10000);
        w.AddBlock(10003);
        w.AddBlock(10006);
        w.WriteBool(true);
        // The refused radius still takes up its eight bytes. If the reader did not consume them,
        // 2.5 would not land in radius Y and the last flag would be read from the wrong place.
        w.WriteDouble(nan);
        w.WriteDouble(2.5);
        w.WriteBool(false);
        w.AddBlock(1001);
        w.EndBlock();
    }
    const auto back = readDevice(stream.Data());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(classFields(*back), QStringLiteral("arc 0 2.5 1 0 0"))
        << "a radius that is not a number keeps the constructor value";
}

// A plan of every basic kind through the plan file and the device format: every stored field
// comes back; the device format loses only what it does not carry.
TEST_F(BasicShapeRecords, PlanOfEveryKindThroughBothFormats)
{
    TZokCad source(&platform::canvas::ConverterScreenDensity());
    source.SetRatio(100);
    // The checks below rely on the order in which the shapes are added: index 2 is the polygon, 4
    // the Bezier and 6 the curved polygon.
    addBasicShapes(source);
    // Polygons store X and Y only: mark a point so that the loss shows.
    source.Shapes.at(2)->Points[1].Selected = true;
    source.Shapes.at(2)->Points[1].Tag = 4;

    // The expected texts are taken from the source before anything is saved, one list per format,
    // because describe is told which of the two formats to describe.
    QStringList expectedRaw, expectedDevice;
    for (const TBaseShape *s : source.Shapes) {
        expectedRaw << describe(*s, false) + classFields(*s);
        expectedDevice << describe(*s, true) + classFields(*s);
    }

    {
        TMemoryStream stream(planFileBytes(source));
        ASSERT_TRUE(cad.LoadFromFileRAW(stream));
    }
    ASSERT_EQ(cad.Shapes.size(), source.Shapes.size());
    for (int i = 0; i < cad.Shapes.size(); ++i) {
        QString want = expectedRaw[i];
        // The source text of the polygon contains the marks set above, so comparing texts could
        // not succeed. The fields that are not stored are checked one by one instead: Moveable
        // comes back true, the others as false and 0.
        if (i == 2) {
            // Point save mode 1: only X and Y come back.
            const TBaseShape &p = *cad.Shapes.at(i);
            EXPECT_FALSE(p.Points[1].Selected);
            EXPECT_EQ(p.Points[1].Tag, 0);
            EXPECT_TRUE(p.Points[1].Moveable);
            continue;
        }
        EXPECT_EQ(describe(*cad.Shapes.at(i), false) + classFields(*cad.Shapes.at(i)), want)
            << "plan file, shape " << i;
    }
    EXPECT_EQ(cad.Shapes.at(1)->Points, source.Shapes.at(1)->Points);
    EXPECT_EQ(cad.Shapes.at(4)->Points, source.Shapes.at(4)->Points) << "the Bezier keeps its marks";

    // A second, empty plan, because cad already holds the shapes read from the plan file and the
    // counts and indices must start from nothing.
    ConverterFixture g;
    TZokCad &device = *g.cad;
    {
        TMemoryStream stream(deviceBytes(source));
        ASSERT_TRUE(device.LoadFromStream(stream));
    }
    ASSERT_EQ(device.Shapes.size(), source.Shapes.size());
    for (int i = 0; i < device.Shapes.size(); ++i) {
        const TBaseShape &s = *device.Shapes.at(i);
        QString want = expectedDevice[i];
        // The expected text is patched for what the device format lacks: the arc's last flag falls
        // back to 0, and the cloud, which has no class block, returns with its constructor values.
        // The searched texts repeat the values given by addBasicShapes. If those change, replace
        // finds nothing and the comparison fails, so both places must be changed together.
        if (cad.GetShapeType(&s) == soArc)
            want.replace(QStringLiteral("arc 1.25 0.5 0 0 1"), QStringLiteral("arc 1.25 0.5 0 0 0"));
        if (cad.GetShapeType(&s) == soRevisionCloud)
            want.replace(QStringLiteral("cloud 1 5 80"), QStringLiteral("cloud 0 7 100"));
        // The polygon is left out for the same reason as above: its source text holds a selection
        // and a tag that point mode 1 does not store.
        if (i == 2)
            continue;
        EXPECT_EQ(describe(s, true) + classFields(s), want) << "device format, shape " << i;
    }
    const auto &curved = dynamic_cast<const TCurvedPolygon &>(*device.Shapes.at(6));
    EXPECT_EQ(curved.DPoints.size(), 25) << "rebuilt after reading, as the plan-file reader does";
    EXPECT_EQ(curved.DPoints,
        dynamic_cast<const TCurvedPolygon &>(*source.Shapes.at(6)).DPoints);
}

// A curved polygon coming back from the apps draws and is hit.
TEST_F(BasicShapeRecords, CurvedPolygonFromTheDeviceFormatDrawsAndIsHit)
{
    TZokCad source(&platform::canvas::ConverterScreenDensity());
    source.SetRatio(100);
    TBaseShape *s = source.NewShape(soCurvedPolygon);
    for (const QPointF &p : { QPointF(1, 1), QPointF(3, 1), QPointF(3, 3), QPointF(1, 3) })
        s->AddPoint(MyPoint(float(p.x()), float(p.y())));
    // Hands the shape over to the plan, which is why the raw pointer is not deleted here.
    source.AddShape(s);
    TMemoryStream stream(deviceBytes(source));
    ASSERT_TRUE(cad.LoadFromStream(stream));
    ASSERT_EQ(cad.Shapes.size(), 1);
    TBaseShape &back = *cad.Shapes.first();

    platform::canvas::TBitmap picture(200, 200);
    platform::canvas::TCanvas &canvas = picture.Canvas();
    canvas.Brush().Color = platform::canvas::clWhite;
    // A plain white ground, so that any pixel of another colour can be counted as ink.
    canvas.FillRect(platform::canvas::Rect(0, 0, 200, 200));
    back.FColorIndex = 0;
    back.Draw(canvas, false, false, false, false, false, false);
    int inked = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            inked += canvas.Pixel(x, y) != platform::canvas::clWhite;
    // A loose bound: it proves that a curve was drawn without fixing its exact pixels.
    EXPECT_GT(inked, 100);
    TBaseShape *clicked = nullptr;
    // The click lies well inside the square of corner points, 0.8 from the nearest side, and must
    // report the shape itself through clicked.
    EXPECT_TRUE(back.IsClicked(MyPoint(2, 2.2f), &canvas, clicked, 8));
    EXPECT_EQ(clicked, &back);
}

} // namespace
