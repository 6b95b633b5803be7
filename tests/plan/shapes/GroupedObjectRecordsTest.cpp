// Groups in the plan file and the device format: the record layout, round trips through both
// formats and LoadFromStream, the rules for the children read, damaged child lists and
// nesting.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/ShapeReadNesting.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// Plans are built and written in source and read back into cad, so a comparison looks at shapes
// the reader made and never at the ones that were written.
struct GroupRecords : ::testing::Test
{
    ConverterFixture f;
    // Bound through f, so f has to stay declared before it: members are initialised in the order
    // of their declaration.
    TZokCad &cad = *f.cad;
    TZokCad source { &platform::canvas::ConverterScreenDensity() };

    void SetUp() override { source.SetRatio(100); }

    // The group belongs to no list yet. The caller hands it to AddShape, appends it to another
    // group or holds it in a unique_ptr. The cast gives null if the factory returns another class.
    TGroupedObject *newGroup(TZokCad &owner)
    {
        return dynamic_cast<TGroupedObject *>(owner.NewShape(soGroup));
    }
    // The shape is made by source, never by cad, and is the caller's until it is put into a group
    // or plan.
    TBaseShape *shapeWith(TShapeObject code, std::initializer_list<QPointF> points)
    {
        TBaseShape *s = source.NewShape(code);
        for (const QPointF &p : points)
            s->AddPoint(MyPoint(float(p.x()), float(p.y())));
        return s;
    }
    TCurvedPolygon *curved()
    {
        auto *c = dynamic_cast<TCurvedPolygon *>(
            shapeWith(soCurvedPolygon, { { 0, 0 }, { 2, 0 }, { 2, 1 }, { 0, 1 } }));
        // Construct comes after the points, since the outline in DPoints is worked out from them;
        // the tests compare that outline after reading.
        c->Construct();
        return c;
    }
    // Loads the bytes through the library's entry into the converter control.
    bool load(const QByteArray &bytes)
    {
        TMemoryStream stream(bytes);
        return cad.LoadFromStream(stream);
    }
    // QList::value gives a null pointer for an index outside the list, and the cast keeps it null.
    // A missing shape and a shape that is no group therefore both come back as nullptr, which the
    // tests check before they go on.
    static const TGroupedObject *groupAt(const TZokCad &owner, int i)
    {
        return dynamic_cast<const TGroupedObject *>(owner.Shapes.value(i));
    }
    // Looks at direct children: a nested group shows up as one soGroup entry, which is how the
    // tests tell a flattened list from a nested one.
    static QList<int> kindsOf(const TGroupedObject &g)
    {
        QList<int> kinds;
        for (const TBaseShape *c : g.Childs())
            kinds << ShapeTypeOf(c);
        return kinds;
    }
};

TEST_F(GroupRecords, PlanFileRecordHoldsEveryChildBehindItsIndex)
{
    TGroupedObject *g = newGroup(source);
    g->SetModifyChilds(false);
    g->AddShape(shapeWith(soPolyLine, { { 1, 1 }, { 2, 2 } }));
    g->AddShape(shapeWith(soBaseObject, { { 3, 3 } }));
    source.AddShape(g);
    TMemoryStream s;
    // The 7 passed here comes back in items 4001, 19000, 18999 and 19001. It differs from the
    // child indexes 0 and 1, so the searches below can tell the group's items from those of its
    // children.
    g->SaveToRaw(s, 7, g->DetailSaveMode(), 0);

    QList<QPair<int, QString>> items;
    {
        TMemoryStream in(s.Data());
        TAdditionalValues additional;
        // Reads the record as a flat list of id and value, without any knowledge of nesting. Empty
        // and string values are noted as an empty text, so AsInt64 is not asked of them.
        while (!IsStreamEnd(in)) {
            std::int32_t id = -1;
            TRawVariant value;
            ReadRawValue(in, id, value, additional);
            items.append({ id,
                value.VType() == varEmpty || value.VType() == varString
                        || value.VType() == varUString
                    ? QString()
                    : QString::number(value.AsInt64()) });
        }
    }
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first(), qMakePair(3998, QString::number(soGroup)));
    const qsizetype start = items.indexOf(qMakePair(19000, QStringLiteral("7")));
    // Must be above 0, not just found, because the item before it is read next.
    ASSERT_GT(start, 0);
    EXPECT_EQ(items[start - 1], qMakePair(4001, QStringLiteral("7")));
    // Two children give 19002 the value 2, and SetModifyChilds(false) gives 19003 the value 0. The
    // first child follows with its index 0 in item 4000 and then its kind.
    const QList<QPair<int, QString>> header { { 19000, QStringLiteral("7") },
        { 19002, QStringLiteral("2") }, { 19003, QStringLiteral("0") },
        { 18999, QStringLiteral("7") }, { 4000, QStringLiteral("0") },
        { 3998, QString::number(soPolyLine) } };
    EXPECT_EQ(items.mid(start, header.size()), header);
    const qsizetype second = items.indexOf(qMakePair(4000, QStringLiteral("1")));
    ASSERT_GT(second, start);
    EXPECT_EQ(items[second - 1], qMakePair(7001, QStringLiteral("0")))
        << "the first child ends with its own end item";
    EXPECT_EQ(items[second + 1], qMakePair(3998, QString::number(soBaseObject)));
    // The closing items run from the inside out: the second child ends on 4001 with its index 1,
    // then the group on 19001 with its 7.
    EXPECT_EQ(items.last(), qMakePair(19001, QStringLiteral("7")));
    EXPECT_EQ(items[items.size() - 2], qMakePair(4001, QStringLiteral("1")));
}

TEST_F(GroupRecords, GroupsComeBackThroughBothFormats)
{
    fillPlan(source, 3);
    addGroupShapes(source, 1, 2);
    // The children keep their point marks in the plan file, as the group writes them in
    // full; the device format writes each child in its own point mode (X and Y only for a
    // rectangle).
    const QString wantDevice = describe(source, true);
    auto *fixed = dynamic_cast<TGroupedObject *>(source.Shapes.last());
    // Set between the two describe calls on purpose: wantDevice is taken without the mark and
    // wantRaw with it, so the mark is expected back from the plan file alone.
    fixed->Childs()[0]->Points[1].Selected = true;
    const QString wantRaw = describe(source, false);
    const auto *sourceCurve
        = dynamic_cast<const TCurvedPolygon *>(groupAt(source, 3)->Childs().at(3));
    ASSERT_FALSE(sourceCurve->DPoints.isEmpty());

    const QByteArray planBytes = planFileBytes(source);
    {
        TMemoryStream stream(planBytes);
        ASSERT_TRUE(cad.LoadFromFileRAW(stream));
    }
    EXPECT_EQ(describe(cad, false), wantRaw);
    // The same bytes again, now through the entry that also takes the device format. The plan read
    // before must be replaced, as an appended one would make the description differ.
    ASSERT_TRUE(load(planBytes));
    EXPECT_EQ(describe(cad, false), wantRaw);
    EXPECT_EQ(dynamic_cast<const TCurvedPolygon *>(groupAt(cad, 3)->Childs().at(3))->DPoints,
        sourceCurve->DPoints)
        << "the curved child's outline is rebuilt";

    ASSERT_TRUE(load(deviceBytes(source)));
    EXPECT_EQ(describe(cad, true), wantDevice);
    EXPECT_EQ(dynamic_cast<const TCurvedPolygon *>(groupAt(cad, 3)->Childs().at(3))->DPoints,
        sourceCurve->DPoints);

    // The apps' form carries the groups too, and reads back to the same children.
    ASSERT_TRUE(load(deviceBytes(source, true)));
    // The two groups stand at indexes 3 and 4, behind the shapes from fillPlan. For this form the
    // test compares the kinds of children and the edit flag, not the full description.
    ASSERT_NE(groupAt(cad, 4), nullptr);
    EXPECT_EQ(kindsOf(*groupAt(cad, 3)), kindsOf(*groupAt(source, 3)));
    EXPECT_FALSE(groupAt(cad, 4)->ModifyChilds());
}

TEST_F(GroupRecords, ChildrenReadFromThePlanFileAreFilteredAndFlattened)
{
    TGroupedObject *g = newGroup(source);
    g->FName = QStringLiteral("G");
    // Put in place as an older editor may have stored them: the list is not flattened.
    g->FChilds.append(source.NewShape(soPolyLine));
    TGroupedObject *inner = newGroup(source);
    inner->AddShape(shapeWith(soRectangle, { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }));
    inner->AddShape(shapeWith(soPolygon, { { 0, 0 }, { 1, 0 }, { 1, 1 } }));
    // AddShape would move the children of inner into g and free inner, so the nested list can only
    // be built by appending to FChilds.
    g->FChilds.append(inner);
    g->FChilds.append(curved());
    g->FChilds.append(shapeWith(soBaseObject, { { 5, 5 } }));
    source.AddShape(g);

    ASSERT_TRUE(load(planFileBytes(source)));
    ASSERT_EQ(cad.Shapes.size(), 1);
    const TGroupedObject *read = groupAt(cad, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(
        kindsOf(*read), (QList<int> { soRectangle, soPolygon, soCurvedPolygon, soBaseObject }))
        << "the empty polyline dropped, the inner group's children moved in";
    // Index 2 is the curved polygon in both formats. The plan file reader drops one entry and
    // turns the inner group into two, so 4 - 1 - 1 + 2 gives four children again, while the device
    // format keeps the four as they were.
    EXPECT_FALSE(dynamic_cast<const TCurvedPolygon *>(read->Childs()[2])->DPoints.isEmpty());

    // The device format keeps the list as it is stored; curved children get their outline.
    ASSERT_TRUE(load(deviceBytes(source)));
    read = groupAt(cad, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(kindsOf(*read), (QList<int> { soPolyLine, soGroup, soCurvedPolygon, soBaseObject }));
    EXPECT_EQ(dynamic_cast<const TGroupedObject *>(read->Childs()[1])->Childs().size(), 2);
    EXPECT_EQ(dynamic_cast<const TCurvedPolygon *>(read->Childs()[2])->DPoints,
        dynamic_cast<const TCurvedPolygon *>(g->Childs()[2])->DPoints);
}

TEST_F(GroupRecords, EmptyGroupsAreDroppedByBothReaders)
{
    TGroupedObject *empty = newGroup(source);
    empty->FName = QStringLiteral("leer");
    source.AddShape(empty);
    TGroupedObject *full = newGroup(source);
    full->FName = QStringLiteral("voll");
    full->AddShape(shapeWith(soBaseObject, { { 1, 1 } }));
    source.AddShape(full);
    // A group whose only child is an empty polyline is empty once read from the plan file.
    TGroupedObject *emptied = newGroup(source);
    emptied->AddShape(source.NewShape(soPolyLine));
    source.AddShape(emptied);

    for (const bool device : { false, true }) {
        ASSERT_TRUE(load(device ? deviceBytes(source) : planFileBytes(source)));
        QStringList names;
        for (const TBaseShape *s : cad.Shapes)
            names << s->FName;
        EXPECT_EQ(names.first(), QStringLiteral("voll")) << device;
        // The device reader keeps the polyline without points, so the third group still has a
        // child and stays beside \"voll\". The plan file reader drops that polyline and then the
        // group, which leaves one shape.
        EXPECT_EQ(names.size(), device ? 2 : 1) << device;
    }
}

TEST_F(GroupRecords, DeviceChildListWithAWrongCountOrAnUnknownKind)
{
    TGroupedObject *g = newGroup(source);
    g->FName = QStringLiteral("G");
    g->AddShape(shapeWith(soRectangle, { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }));
    TBaseShape *unknown = shapeWith(soPolyLine, { { 2, 2 }, { 3, 3 } });
    unknown->FName = QStringLiteral("unbekannt");
    g->AddShape(unknown);
    TBaseShape *last = shapeWith(soBaseObject, { { 4, 4 } });
    last->FName = QStringLiteral("letztes Kind");
    g->AddShape(last);
    source.AddShape(g);
    TBaseShape *after = shapeWith(soBaseObject, { { 9, 9 } });
    after->FName = QStringLiteral("danach");
    source.AddShape(after);
    const QByteArray bytes = deviceBytes(source);

    QList<Block> shapeBlocks, groupData;
    for (const Block &b : blocksOf(bytes)) {
        if (b.tag == 1000)
            shapeBlocks << b;
        else if (b.tag == 10006)
            groupData << b;
    }
    // The patch below needs index 2, the polyline: the blocks come as the group, its rectangle,
    // then the polyline.
    ASSERT_GE(shapeBlocks.size(), 4);
    ASSERT_FALSE(groupData.isEmpty());
    // Overwrites as many bytes as it is given and keeps the total length, so the lengths and
    // offsets of all other blocks still hold.
    const auto patched = [&](qsizetype offset, const QByteArray &with) {
        QByteArray b = bytes;
        b.replace(offset, with.size(), with);
        return b;
    };
    // Written by the stream class itself, so the patched number has the byte order the reader
    // expects.
    const auto int32 = [](std::int32_t v) {
        TMemoryStream s;
        s.WriteInt32(v);
        return s.Data();
    };

    struct Case
    {
        const char *what;
        QByteArray bytes;
        QStringList children;
    };
    // This child was given no name above, so the expected lists use whatever name it already has.
    const QString rect = g->Childs()[0]->FName;
    // The count stands at the start of the 10006 block. With 100000 as with 0 the same three
    // children are expected, so the blocks decide how many there are, not the count.
    const Case cases[] = {
        { "count far above the children", patched(groupData[0].offset, int32(100000)),
            { rect, QStringLiteral("unbekannt"), QStringLiteral("letztes Kind") } },
        { "count 0", patched(groupData[0].offset, int32(0)),
            { rect, QStringLiteral("unbekannt"), QStringLiteral("letztes Kind") } },
        // A kind without a class: its blocks are passed by up to its end, not taken as the
        // group's own.
        { "child of a kind without a class",
            patched(shapeBlocks[2].offset, QByteArray("\x20\x00", 2)),
            { rect, QStringLiteral("letztes Kind") } },
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(load(c.bytes)) << c.what;
        ASSERT_EQ(cad.Shapes.size(), 2) << c.what;
        const TGroupedObject *read = groupAt(cad, 0);
        ASSERT_NE(read, nullptr) << c.what;
        EXPECT_EQ(read->FName, QStringLiteral("G")) << c.what;
        QStringList names;
        for (const TBaseShape *child : read->Childs())
            names << child->FName;
        EXPECT_EQ(names, c.children) << c.what;
        // The shape behind the group has to arrive as well: it would be lost or taken for a child
        // if the reader left the group's blocks at the wrong place.
        EXPECT_EQ(cad.Shapes.at(1)->FName, QStringLiteral("danach")) << c.what;
    }
}

TEST_F(GroupRecords, GroupsNestedBeyondTheLimitRaiseInBothFormats)
{
    // Builds depth groups, one inside the other, with a base object in the innermost; nested(30)
    // adds 29 groups to the outer one. AddShape would free each empty inner group, which the loop
    // goes on using.
    const auto nested = [&](int depth) {
        TGroupedObject *outer = newGroup(source);
        TGroupedObject *g = outer;
        for (int i = 1; i < depth; ++i) {
            TGroupedObject *inner = newGroup(source);
            g->FChilds.append(inner);
            g = inner;
        }
        g->FChilds.append(shapeWith(soBaseObject, { { 1, 1 } }));
        return outer;
    };
    source.AddShape(nested(30));
    for (const bool device : { false, true }) {
        ASSERT_TRUE(load(device ? deviceBytes(source) : planFileBytes(source))) << device;
        ASSERT_EQ(cad.Shapes.size(), 1) << device;
        const TGroupedObject *g = groupAt(cad, 0);
        // Counts the outer group as level 1 and steps down as long as the single child is itself a
        // group. It stops at the group that holds the base object.
        int depth = 1;
        while (g->Childs().size() == 1 && dynamic_cast<const TGroupedObject *>(g->Childs()[0])) {
            g = dynamic_cast<const TGroupedObject *>(g->Childs()[0]);
            ++depth;
        }
        // The plan file flattens every level into its group; the device format keeps them.
        EXPECT_EQ(depth, device ? 30 : 1) << device;
        EXPECT_EQ(g->Childs().size(), 1) << device;
    }

    source.Clear();
    source.AddShape(nested(MaxShapeNesting + 5));
    for (const bool device : { false, true }) {
        EXPECT_THROW(
            load(device ? deviceBytes(source) : planFileBytes(source)), platform::rtl::EReadError)
            << device;
        // The depth counter has to be back at 0 although the read ended in an exception. A rest
        // would count against the limit in the next load into the same control.
        EXPECT_EQ(cad.FShapeReadDepth, 0) << device;
    }
}

// The child count comes from the file: a count far beyond the children ends with the stream.
TEST_F(GroupRecords, PlanFileChildCountBeyondTheRecordEndsWithTheStream)
{
    // One child is in the stream. A count of 3 is slightly too high, and 2147483647 would keep a
    // reader busy that ran through the count after the data had ended.
    for (const std::int64_t count :
        { std::int64_t(3), std::int64_t(std::numeric_limits<std::int32_t>::max()) }) {
        TMemoryStream s;
        // The record starts behind the 3998 item that SaveToRaw writes first, because the group
        // object already exists here. It breaks off after the child's 4001 item, with no 19001 to
        // close the group.
        WriteRawValue(s, 4011, TRawVariant(QStringLiteral("G")));
        WriteRawValue(s, 4001, TRawVariant(std::int32_t(5)));
        WriteRawValue(s, 19000, TRawVariant(std::int32_t(5)));
        WriteRawValue(s, 19002, TRawVariant::Int64(count));
        WriteRawValue(s, 19003, TRawVariant(false));
        WriteRawValue(s, 18999, TRawVariant(std::int32_t(5)));
        WriteRawValue(s, 4000, TRawVariant(std::int32_t(0)));
        WriteRawValue(s, 3998, TRawVariant::Word(soBaseObject));
        WriteRawValue(s, 4011, TRawVariant(QStringLiteral("Kind")));
        WriteRawValue(s, 4001, TRawVariant(std::int32_t(0)));
        std::unique_ptr<TGroupedObject> g(newGroup(cad));
        TMemoryStream in(s.Data());
        // The 5 matches the number in items 4001, 19000 and 18999 above.
        g->LoadFromRaw(in, 5, 1);
        EXPECT_EQ(g->FName, QStringLiteral("G"));
        // A new group allows editing its children, so false shows that item 19003 was read.
        EXPECT_FALSE(g->ModifyChilds());
        ASSERT_EQ(g->Childs().size(), 1) << count;
        EXPECT_EQ(g->Childs()[0]->FName, QStringLiteral("Kind"));
    }
}

TEST_F(GroupRecords, PlanFileStreamEndingAfterTheFirstChildStartGivesNoChildren)
{
    TMemoryStream s;
    WriteRawValue(s, 4011, TRawVariant(QStringLiteral("G")));
    WriteRawValue(s, 4001, TRawVariant(std::int32_t(5)));
    WriteRawValue(s, 19000, TRawVariant(std::int32_t(5)));
    WriteRawValue(s, 19002, TRawVariant::Int64(3));
    WriteRawValue(s, 19003, TRawVariant(false));
    WriteRawValue(s, 18999, TRawVariant(std::int32_t(5)));
    // The stream ends on the child's index, before the 3998 item that names its kind. No child can
    // be made from that, whatever the count of 3 says.
    WriteRawValue(s, 4000, TRawVariant(std::int32_t(0)));
    std::unique_ptr<TGroupedObject> g(newGroup(cad));
    TMemoryStream in(s.Data());
    EXPECT_NO_THROW(g->LoadFromRaw(in, 5, 1));
    EXPECT_EQ(g->FName, QStringLiteral("G"));
    EXPECT_TRUE(g->Childs().isEmpty()) << g->Childs().size();
}

} // namespace
