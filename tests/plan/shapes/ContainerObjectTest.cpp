// Containers: clipped drawing, hit tests, moves, colours and bounds, both stored forms with
// damaged child lists, and the control's look-ups, counts and moves of compound shapes.
#include "tests/plan/files/PlanFileFixture.h"
#include "tests/plan/shapes/ShapeDrawFixture.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/XRefObject.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// A shape whose drawing fails, as a damaged shape's would.
class TFailingShape : public TBaseShape
{
public:
    using TBaseShape::TBaseShape;
    // It throws before touching the canvas, so a test can see what a container leaves behind on
    // the canvas when a child's drawing is cut short by an exception.
    void Draw(platform::canvas::TCanvas &, bool, bool, bool, bool, bool, bool) override
    {
        throw platform::rtl::Exception(QStringLiteral("broken"));
    }
};

struct Container : ShapeDrawFixture
{
    // NewShape returns the base type, so the cast gives null if the kind were not a container. The
    // shape is not added to cad here; the unique_ptr owns it.
    std::unique_ptr<TContainerObject> newContainer()
    {
        return std::unique_ptr<TContainerObject>(
            dynamic_cast<TContainerObject *>(cad.NewShape(soContainer)));
    }
    // A container whose outline is the closed square of pixels (50, 50) to (150, 150), with
    // a line child across it at y = 100 from x = 20 to x = 200.
    std::unique_ptr<TContainerObject> clippedLine()
    {
        // The two hand-overs differ. The outline is passed by get() and destroyed when this
        // function returns, so the container has to keep a copy of its own. The child is released
        // into AddShape, which makes the container its owner. The fifth point repeats the first
        // because an open polyline would lack the left side.
        auto c = newContainer();
        auto outline = shape({ { 50, 50 }, { 150, 50 }, { 150, 150 }, { 50, 150 }, { 50, 50 } });
        c->AssignContainerShape(outline.get());
        c->AddShape(shape({ { 20, 100 }, { 200, 100 } }).release());
        return c;
    }
};

TEST_F(Container, ChildrenAreDrawnOnlyInsideTheOutlineAndTheClipIsGoneAfterwards)
{
    auto c = clippedLine();
    clear();
    c->Draw(canvas, false, false, false, false, false, true);
    screenshot(QStringLiteral("container-clipped.png"));
    // The child runs from x = 20 to x = 200, so x = 30 and x = 180 lie on the line but outside the
    // square. x = 51 lies just inside the left edge and shows that the clip does not cut too much.
    EXPECT_TRUE(inked(100, 100));
    EXPECT_TRUE(inked(51, 100));
    EXPECT_FALSE(inked(30, 100)) << "outside the outline on the left";
    EXPECT_FALSE(inked(180, 100)) << "outside the outline on the right";
    EXPECT_TRUE(inked(100, 50)) << "the outline itself";
    EXPECT_FALSE(canvas.ClipRegion().has_value());

    // Hidden outline: not drawn, but it still clips.
    c->SetDrawContainer(false);
    clear();
    c->Draw(canvas, false, false, false, false, false, true);
    EXPECT_FALSE(inked(100, 50));
    EXPECT_TRUE(inked(100, 100));
    EXPECT_FALSE(inked(30, 100));

    // Without an outline the children are drawn unclipped.
    c->AssignContainerShape(nullptr);
    clear();
    c->Draw(canvas, false, false, false, false, false, true);
    EXPECT_TRUE(inked(30, 100));
    EXPECT_TRUE(inked(180, 100));
}

TEST_F(Container, AFailingChildLeavesNoClipForTheShapesDrawnLater)
{
    auto c = clippedLine();
    // The class is local to this test and has no type code for NewShape, so it is built with new
    // and Create() is called by hand. AddShape then takes the raw pointer.
    auto *failing = new TFailingShape(&cad);
    failing->Create();
    c->AddShape(failing);
    clear();
    EXPECT_ANY_THROW(c->Draw(canvas, false, false, false, false, false, true));
    EXPECT_FALSE(canvas.ClipRegion().has_value());
    // This line lies at y = 200, below the square that ends at y = 150. If the exception had left
    // the clip in place, the pixel at (30, 200) would stay blank.
    auto later = shape({ { 20, 200 }, { 200, 200 } });
    later->Draw(canvas, false, false, false, false, false, true);
    EXPECT_TRUE(inked(30, 200));
}

TEST_F(Container, HitsOnTheOutlineAndOnChildrenInsideIt)
{
    auto c = clippedLine();
    struct Case
    {
        QPoint Click;
        bool Hit;
    };
    // The misses keep well clear of the lines, given the 4 passed as the hit distance: (100, 70)
    // is 20 pixels below the top edge and 30 above the child, and (30, 100) is 20 pixels left of
    // the outline. The hit at (100, 101) is one pixel off the child.
    const Case cases[] = {
        { { 50, 70 }, true }, // the outline's line
        { { 100, 70 }, false }, // inside, where no child is
        { { 100, 101 }, true }, // a child inside
        { { 30, 100 }, false }, // the child, but outside the outline
    };
    for (const Case &k : cases) {
        // The value 1 is neither null nor a real shape and is never dereferenced. It shows that
        // IsClicked writes the result on a miss too, where it must become null. On a hit the
        // container itself is reported, not the child under the click.
        TBaseShape *clicked = reinterpret_cast<TBaseShape *>(1);
        EXPECT_EQ(c->IsClicked(at(k.Click.x(), k.Click.y()), &canvas, clicked, 4), k.Hit)
            << k.Click.x() << "," << k.Click.y();
        EXPECT_EQ(clicked, k.Hit ? c.get() : nullptr);
    }
    // Empty: no outline to hit and no children.
    auto empty = newContainer();
    TBaseShape *clicked = nullptr;
    EXPECT_FALSE(empty->IsClicked(at(50, 70), &canvas, clicked, 8));
    // With nothing to measure, both corners are the fixed point (-1, -1), so callers get a defined
    // value for an empty container.
    EXPECT_EQ(empty->GetTopLeft(), MyPoint(-1, -1));
    EXPECT_EQ(empty->GetRightBottom(), MyPoint(-1, -1));
}

TEST_F(Container, MovesFromItsSourceWithoutAccumulating)
{
    auto c = clippedLine();
    auto *curved = dynamic_cast<TCurvedPolygon *>(cad.NewShape(soCurvedPolygon));
    for (const QPointF &p : { QPointF(1, 1), QPointF(3, 1), QPointF(3, 3) })
        curved->AddPoint(MyPoint(float(p.x()), float(p.y())));
    // Construct() runs after the last point is added, because the smooth outline in DPoints is
    // derived from the points. DPoints must then move together with them, which is checked
    // separately below.
    curved->Construct();
    c->AddShape(curved);
    std::unique_ptr<TContainerObject> copy = newContainer();
    // The copy holds its own outline and children, so it keeps the starting position while c is
    // moved.
    copy->Assign(c.get());
    const float x0 = c->FContainer->Points[0].X;
    // MoveContainer places c at the source's position plus the offset, as a drag does that passes
    // the total distance on each call. The offsets are (1, 2), (2, 4) and (3, 6), so c ends at +3
    // and +6. Adding them up would give +6 and +12.
    for (int step = 1; step <= 3; ++step)
        c->MoveContainer(copy.get(), step, 2 * step);
    EXPECT_FLOAT_EQ(c->FContainer->Points[0].X, x0 + 3);
    EXPECT_FLOAT_EQ(c->Childs()[0]->Points[0].Y, copy->Childs()[0]->Points[0].Y + 6);
    EXPECT_FLOAT_EQ(curved->DPoints[0].X,
        dynamic_cast<TCurvedPolygon *>(copy->Childs()[1])->DPoints[0].X + 3)
        << "the smooth outline follows";
    // In place.
    c->MoveContainer(c.get(), -3, -6);
    EXPECT_FLOAT_EQ(c->FContainer->Points[0].X, x0);
}

TEST_F(Container, ColoursGoToChildrenAndOutlineOnly)
{
    auto c = clippedLine();
    // The container's own pen is remembered because SetColor must pass the colour on without
    // taking it over.
    const TColor own = c->FPen.Color;
    c->SetColor(0x0000FF, cmOBJECTDefinesColor);
    EXPECT_EQ(c->FPen.Color, own);
    EXPECT_EQ(c->FContainer->FPen.Color, TColor(0x0000FF));
    EXPECT_EQ(c->Childs()[0]->FPen.Color, TColor(0x0000FF));
}

TEST_F(Container, DegenerateChildrenAndOutlinesDrawAndMoveSafely)
{
    const float huge = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One value is finite but far outside the picture, the others are infinite or not a number.
    // Each goes into one coordinate of the child and one of the outline, so drawing and clipping
    // both meet it.
    for (const float v : { 1e6f, huge, -huge, nan }) {
        auto c = clippedLine();
        c->Childs()[0]->Points[0].X = v;
        c->FContainer->Points[1].Y = v;
        clear();
        // The calls run in sequence on the same container, so scaling works on coordinates already
        // moved. Apart from the clip check, the test passes if none of them throws or crashes; the
        // results of the hit test and of the scaling are not compared.
        c->Draw(canvas, true, true, false, false, false, true);
        c->MoveContainer(c.get(), 1, 1);
        TBaseShape *clicked = nullptr;
        c->IsClicked(at(100, 100), &canvas, clicked, 8);
        c->Scale(MyPoint(0, 0), 2, 2, c.get(), &canvas);
        EXPECT_FALSE(canvas.ClipRegion().has_value()) << v;
    }
}

// ---- Stored forms ----

struct ContainerRecords : ::testing::Test
{
    // f must stay declared before cad: members are initialised in order of declaration, and the
    // reference is bound to the object f holds.
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    // Unlike the drawing fixture's helper, this returns a raw pointer. The caller has to give it
    // to cad, to a parent shape or to a unique_ptr.
    TContainerObject *newContainer()
    {
        return dynamic_cast<TContainerObject *>(cad.NewShape(soContainer));
    }
    // The y value serves as the line's mark: a test that reads y = 9 back knows which line it got.
    // The caller owns the result.
    TBaseShape *line(float y)
    {
        TBaseShape *s = cad.NewShape(soPolyLine);
        s->AddPoint(MyPoint(0, y));
        s->AddPoint(MyPoint(5, y));
        return s;
    }
    // Builds a container with two levels: a line, and a group of two lines. The outline is
    // switched off because a new container draws it, so a loader that ignored the stored flag
    // would be noticed. The caller owns the container.
    TContainerObject *sample()
    {
        TContainerObject *c = newContainer();
        std::unique_ptr<TBaseShape> outline(cad.NewShape(soRectangle));
        for (const QPointF &p : { QPointF(0, 0), QPointF(4, 0), QPointF(4, 4), QPointF(0, 4) })
            outline->AddPoint(MyPoint(float(p.x()), float(p.y())));
        c->AssignContainerShape(outline.get());
        c->AddShape(line(1));
        auto *g = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
        g->AddShape(line(2));
        g->AddShape(line(3));
        c->AddShape(g);
        c->SetDrawContainer(false);
        return c;
    }
    // Keeps the ids that show the structure, in stream order, and drops the rest, such as a
    // group's count 19002 and header end 18999. The expected list then does not depend on the
    // fields inside each shape's common part.
    static QList<int> containerItems(const QByteArray &bytes)
    {
        QList<int> ids;
        for (const int id : itemIds(bytes)) {
            if (id == 3998 || id == 4000 || id == 4001 || (id >= 29000 && id <= 29006)
                || id == 19000 || id == 19001)
                ids << id;
        }
        return ids;
    }
};

TEST_F(ContainerRecords, PlanFileRecordLayoutAndRoundTripsThroughBothFormats)
{
    std::unique_ptr<TContainerObject> c(sample());
    TMemoryStream s;
    c->SaveToRaw(s, 3, c->DetailSaveMode(), 0);
    // Type, common part, header, outline record, its end, children, end.
    EXPECT_EQ(containerItems(s.Data()),
        (QList<int> { 3998, 4001, 29000, 29002, 29006, 29003, 3998, 4001, 29004, 29005, 4000,
            3998, 4001, 4000, 3998, 4001, 19000, 4000, 3998, 4001, 4000, 3998, 4001, 19001,
            29001 }));

    cad.AddShape(c.release());
    // Both forms are written before the first load, because loading replaces the plan's shapes.
    // The second pass finds one shape again, not two.
    const QByteArray plan = planFileBytes(cad);
    const QByteArray device = deviceBytes(cad);
    for (const QByteArray &bytes : { plan, device }) {
        TMemoryStream in(bytes);
        ASSERT_TRUE(cad.LoadFromStream(in));
        ASSERT_EQ(cad.Shapes.size(), 1);
        const auto *read = dynamic_cast<const TContainerObject *>(cad.Shapes[0]);
        ASSERT_NE(read, nullptr);
        EXPECT_FALSE(read->DrawContainer());
        ASSERT_NE(read->ContainerShape(), nullptr);
        EXPECT_EQ(ShapeTypeOf(read->ContainerShape()), soRectangle);
        EXPECT_EQ(read->ContainerShape()->Points.size(), 4);
        ASSERT_EQ(read->Childs().size(), 2);
        EXPECT_EQ(ShapeTypeOf(read->Childs()[1]), soGroup) << "children are not flattened";
        EXPECT_EQ(dynamic_cast<const TGroupedObject *>(read->Childs()[1])->Childs().size(), 2);
        // The container and its two direct children make three. The two lines inside the nested
        // group are not counted.
        EXPECT_EQ(cad.CountAllShapes(), 3);
    }
}

TEST_F(ContainerRecords, AnEmptyOutlineIsWrittenAndReadByBothFormats)
{
    TContainerObject *c = newContainer();
    c->AddShape(line(1));
    cad.AddShape(c);
    // Both byte arrays are complete before the loop body starts, so the load in the first pass
    // cannot affect what the second one reads.
    for (const QByteArray &bytes : { planFileBytes(cad), deviceBytes(cad) }) {
        TMemoryStream in(bytes);
        ASSERT_TRUE(cad.LoadFromStream(in));
        // value(0) gives null for an empty list where an index would be out of range, so a failed
        // load ends at the assertion below.
        const auto *read = dynamic_cast<const TContainerObject *>(cad.Shapes.value(0));
        ASSERT_NE(read, nullptr);
        EXPECT_FALSE(read->HasOutline());
        ASSERT_EQ(read->Childs().size(), 1);
    }
}

// A count above the children present (the value layer stores counts in 32 bits, so the
// largest is 2^31 - 1): the record ends at its own end item, and the shapes
// behind it stay where they are.
TEST_F(ContainerRecords, ChildCountsAboveTheChildrenLeaveTheFollowingShapesAlone)
{
    // The item ids in which the group's and the container's stored forms differ, so that one
    // hand-written record serves both.
    struct Kind
    {
        int Code;
        int CountItem;
        int HeaderEnd;
        int Start;
        int End;
    };
    const Kind kinds[] = { { soGroup, 19002, 18999, 19000, 19001 },
        { soContainer, 29002, 29003, 29000, 29001 } };
    for (const Kind &k : kinds) {
        // One child is written each time. A count of 3 or of the 32-bit maximum asks for more than
        // that, and -1 asks for none.
        for (const std::int64_t count :
            { std::int64_t(3), std::int64_t(std::numeric_limits<std::int32_t>::max()),
                 std::int64_t(-1) }) {
            TMemoryStream s;
            WriteRawValue(s, 4001, TRawVariant(std::int32_t(0)));
            WriteRawValue(s, k.Start, TRawVariant(std::int32_t(0)));
            WriteRawValue(s, k.CountItem, TRawVariant::Int64(count));
            WriteRawValue(s, k.HeaderEnd, TRawVariant(std::int32_t(0)));
            // A container has its outline record between the header and the children, closed by
            // 29004 and 29005. A group goes straight on to its children.
            if (k.Code == soContainer) {
                std::unique_ptr<TBaseShape> outline(line(9));
                outline->SaveToRaw(s, 0, 0, 0);
                WriteRawValue(s, 29004, TRawVariant(std::int32_t(0)));
                WriteRawValue(s, 29005, TRawVariant(std::int32_t(0)));
            }
            WriteRawValue(s, 4000, TRawVariant(std::int32_t(0)));
            // The temporary unique_ptr frees the line at the end of the statement, after it has
            // been written.
            std::unique_ptr<TBaseShape>(line(1))->SaveToRaw(s, 0, 0, 0);
            WriteRawValue(s, k.End, TRawVariant(std::int32_t(0)));
            // The plan's next two shapes.
            WriteRawValue(s, 4000, TRawVariant(std::int32_t(1)));
            std::unique_ptr<TBaseShape>(line(2))->SaveToRaw(s, 1, 0, 0);
            WriteRawValue(s, 4000, TRawVariant(std::int32_t(2)));
            std::unique_ptr<TBaseShape>(line(3))->SaveToRaw(s, 2, 0, 0);

            std::unique_ptr<TBaseShape> read(cad.NewShape(k.Code));
            TMemoryStream in(s.Data());
            read->LoadFromRaw(in, 0, 1);
            const TArrMyShapes childs = k.Code == soGroup
                ? dynamic_cast<TGroupedObject *>(read.get())->Childs()
                : dynamic_cast<TContainerObject *>(read.get())->Childs();
            EXPECT_EQ(childs.size(), count > 0 ? 1 : 0) << k.Code << " " << count;
            std::int32_t id = 0;
            TRawVariant value;
            // Reads on from where the loader stopped. For a positive count this must be the 4000
            // with value 1 that starts the next shape, so the end item was consumed and nothing
            // after it. With -1 the child is left unread, so the position is not checked.
            ReadRawValue(in, id, value, AdditionalValues());
            if (count > 0) {
                EXPECT_EQ(id, 4000) << "the next shape of the plan is not taken";
                EXPECT_EQ(value.AsInteger(), 1);
            }
        }
    }
}

TEST_F(ContainerRecords, DamagedDeviceRecordsLoadWhatIsThere)
{
    std::unique_ptr<TContainerObject> c(sample());
    // A child before the count block, an unknown kind, and a count far above the children.
    TMemoryStream out;
    TTaggedWriter w(1.0f, out);
    w.SetOptions(TTaggedOptions { 1.0f, false });
    w.AddBlock(1000);
    // c supplies the common part alone. Its line and group are not written, which is why one child
    // is expected below and not three.
    c->SaveBaseFile(w, true);
    w.AddBlock(1000);
    w.WriteUInt16(soPolyLine);
    std::unique_ptr<TBaseShape>(line(1))->SaveBaseFile(w, true);
    w.AddBlock(1001);
    // The count arrives after the first child, so reading it must not discard what was already
    // loaded. The 32 in the next block is the unknown kind: it is skipped up to its 1001, and the
    // outline in block 20000 must still be found.
    w.AddBlock(10006);
    w.WriteInt32(std::numeric_limits<std::int32_t>::max());
    w.WriteBool(true);
    w.AddBlock(1000);
    w.WriteUInt16(32);
    w.AddBlock(10000);
    w.AddBlock(1001);
    w.AddBlock(20000);
    w.WriteUInt16(soPolyLine);
    std::unique_ptr<TBaseShape>(line(9))->SaveBaseFile(w, true);
    w.AddBlock(1001);
    w.AddBlock(1001);
    w.EndBlock();
    const QByteArray bytes = out.Data();
    std::unique_ptr<TBaseShape> read = readDeviceRecord(cad, bytes);
    const auto *rc = dynamic_cast<const TContainerObject *>(read.get());
    ASSERT_NE(rc, nullptr);
    ASSERT_EQ(rc->Childs().size(), 1);
    EXPECT_EQ(ShapeTypeOf(rc->Childs()[0]), soPolyLine);
    ASSERT_NE(rc->ContainerShape(), nullptr);
    // The outline was written as line(9) and the child as line(1), so a y of 9 shows that the two
    // were not mixed up.
    EXPECT_FLOAT_EQ(rc->ContainerShape()->Points[0].Y, 9);
}

TEST_F(ContainerRecords, ContainersNestedPastTheLimitRaiseInBothFormats)
{
    std::unique_ptr<TContainerObject> outer(newContainer());
    TContainerObject *inner = outer.get();
    // Each pass hangs a new container into the previous one, and outer owns the whole chain of 80
    // nested levels. Saving it raw happens outside EXPECT_THROW, so writing such a depth must
    // succeed; it is the reading that raises.
    for (int i = 0; i < 80; ++i) {
        TContainerObject *next = newContainer();
        inner->AddShape(next);
        inner = next;
    }
    TMemoryStream raw;
    outer->SaveToRaw(raw, 0, 0, 0);
    std::unique_ptr<TBaseShape> read(cad.NewShape(soContainer));
    TMemoryStream in(raw.Data());
    EXPECT_THROW(read->LoadFromRaw(in, 0, 1), platform::rtl::EReadError);
    EXPECT_THROW(readDeviceRecord(cad, deviceRecord(*outer, false)), platform::rtl::EReadError);
}

// ---- The control ----

struct CompoundControl : ContainerRecords
{
};

TEST_F(CompoundControl, LooksUpAndCountsInsideContainersAndWallSets)
{
    TContainerObject *c = sample();
    cad.AddShape(c);
    auto *g = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    g->AddShape(line(5));
    g->AddShape(line(6));
    g->AddShape(line(7));
    cad.AddShape(g);
    cad.AddShape(line(8));
    // This is called last so that the wall set is the final top-level shape, which the next line
    // relies on.
    addWallShapes(cad);
    const auto *walls = dynamic_cast<const TWallSet *>(cad.Shapes.last());
    ASSERT_NE(walls, nullptr);

    const TBaseShape *inGroupInContainer
        = dynamic_cast<const TGroupedObject *>(c->Childs()[1])->Childs()[0];
    EXPECT_EQ(cad.GetShapeByGUID(inGroupInContainer->FGUID), inGroupInContainer);
    // A group inside a container is passed over by the look-up although its children are found. A
    // line directly in the container is found by its own id.
    EXPECT_EQ(cad.GetShapeByGUID(c->Childs()[1]->FGUID), nullptr) << "the group itself";
    EXPECT_EQ(cad.GetShapeByGUID(c->Childs()[0]->FGUID), c->Childs()[0]);
    EXPECT_EQ(cad.GetShapeByGUID(walls->Walls[1]->FGUID), walls->Walls[1]);
    ASSERT_FALSE(walls->Walls[1]->ShapesOnWall.isEmpty());
    const TBaseShape *opening = walls->Walls[1]->ShapesOnWall[0];
    EXPECT_EQ(cad.GetShapeByGUID(opening->FGUID), opening);
    EXPECT_EQ(TZokCad::GetShapeByGUID(opening->FGUID, cad.Shapes), opening);
    EXPECT_EQ(cad.GetShapeByGUID(QStringLiteral("{none}")), nullptr);
    // Four top-level shapes, two container children, three group children.
    EXPECT_EQ(cad.CountAllShapes(), 4 + 2 + 3);
}

TEST_F(CompoundControl, MoveShapeMovesEveryKindAloneAndInAGroup)
{
    addWallShapes(cad);
    TBaseShape *walls = cad.Shapes.last();
    TContainerObject *c = sample();
    cad.AddShape(c);
    auto *curved = dynamic_cast<TCurvedPolygon *>(cad.NewShape(soCurvedPolygon));
    for (const QPointF &p : { QPointF(1, 1), QPointF(3, 1), QPointF(3, 3) })
        curved->AddPoint(MyPoint(float(p.x()), float(p.y())));
    curved->Construct();
    cad.AddShape(curved);
    auto *reference = dynamic_cast<TXRefObject *>(cad.NewShape(soXRef));
    for (const QPointF &p : { QPointF(0, 0), QPointF(4, 0), QPointF(4, 4), QPointF(0, 4) })
        reference->AddPoint(MyPoint(float(p.x()), float(p.y())));
    reference->FChilds.append(line(1));
    cad.AddShape(reference);

    // What each kind moves besides its own points, as one probe point each.
    const auto probe = [](const TBaseShape *s) -> TMyPoint {
        if (const auto *w = dynamic_cast<const TWallSet *>(s))
            return w->Walls[0]->Points[0];
        if (const auto *k = dynamic_cast<const TContainerObject *>(s))
            return dynamic_cast<const TGroupedObject *>(k->Childs()[1])->Childs()[0]->Points[1];
        if (const auto *k = dynamic_cast<const TCurvedPolygon *>(s))
            return k->DPoints[0];
        if (const auto *r = dynamic_cast<const TXRefObject *>(s))
            return r->Childs()[0]->Points[0];
        return TMyPoint();
    };
    const QList<TBaseShape *> kinds { walls, c, curved, reference };
    QList<TMyPoint> before;
    for (const TBaseShape *s : kinds)
        before << probe(s);
    const TMyPoint outlineBefore = c->ContainerShape()->Points[2];
    for (TBaseShape *s : kinds)
        cad.MoveShape(s, 2, -1);
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        EXPECT_FLOAT_EQ(probe(kinds[i]).X, before[i].X + 2) << i;
        EXPECT_FLOAT_EQ(probe(kinds[i]).Y, before[i].Y - 1) << i;
    }
    EXPECT_FLOAT_EQ(c->ContainerShape()->Points[2].X, outlineBefore.X + 2);

    // The same kinds as children of one group.
    auto *g = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    for (TBaseShape *s : kinds) {
        // Each shape leaves the plan's list before the group takes it, because a shape held in
        // both places would have two owners and be moved through both.
        cad.Shapes.removeOne(s);
        g->AddShape(s);
    }
    cad.AddShape(g);
    // The positions are taken again, since the first move has already changed them. The
    // reference's child starts at (0, 1), stands at (2, 0) after the first move and must reach
    // (-1, 4) after the second.
    before.clear();
    for (const TBaseShape *s : kinds)
        before << probe(s);
    const TMyPoint frameBefore = reference->Points[1];
    cad.MoveShape(g, -3, 4);
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        EXPECT_FLOAT_EQ(probe(kinds[i]).X, before[i].X - 3) << "in a group " << i;
        EXPECT_FLOAT_EQ(probe(kinds[i]).Y, before[i].Y + 4) << "in a group " << i;
    }
    // The probe for the reference looks at its child, so its own frame needs this separate check.
    EXPECT_FLOAT_EQ(reference->Points[1].X, frameBefore.X - 3);
}

} // namespace
