// Groups: children and their ownership, selection, colours, bounds, hit tests, drawing,
// transforms, the control's group collector and look-ups.
#include "ShapeDrawFixture.h"

#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/TextObject.h"

#include <cmath>

using namespace plan;

namespace {

// A shape with fixed bounds, for the group's bound rules.
class TBox : public TBaseShape
{
public:
    // The bounds come from the constructor and not from Points, so the expected bounds of a group
    // can be read straight from the numbers in a test.
    TBox(TZokCad *AOwner, float l, float t, float r, float b)
        : TBaseShape(AOwner)
        , FTL(MyPoint(l, t))
        , FRB(MyPoint(r, b))
    {
    }
    TMyPoint GetTopLeft() const override { return FTL; }
    TMyPoint GetRightBottom() const override { return FRB; }

private:
    TMyPoint FTL;
    TMyPoint FRB;
};

// Tests mostly think in pixels: at turns a pixel into a plan position, and inked and inkedCount
// look at what was drawn.
struct Group : ShapeDrawFixture
{
    // The test owns the group until it calls release, which it has to do before handing the group
    // to AddShape of a group or of the control.
    std::unique_ptr<TGroupedObject> newGroup()
    {
        return std::unique_ptr<TGroupedObject>(
            dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup)));
    }
    // A polyline through the pixels, owned by the caller.
    TBaseShape *line(const QList<QPoint> &pixels)
    {
        TBaseShape *s = cad.NewShape(soPolyLine);
        s->FColorIndex = 0;
        for (const QPoint &p : pixels)
            s->AddPoint(at(p.x(), p.y()));
        return s;
    }
    // Ownership moves in two steps: the children go to the group, then the released group goes to
    // the control. The returned pointer is for looking and must not be deleted.
    TGroupedObject *addGroup(const QList<TBaseShape *> &children, bool modifyChilds = true)
    {
        auto g = newGroup();
        g->SetModifyChilds(modifyChilds);
        for (TBaseShape *c : children)
            g->AddShape(c);
        TGroupedObject *raw = g.release();
        cad.AddShape(raw);
        return raw;
    }
};

TEST_F(Group, EmptyGroupHasNoExtentAndIsNeverHit)
{
    auto g = newGroup();
    EXPECT_TRUE(g->ModifyChilds());
    EXPECT_EQ(g->DetailSaveMode(), 0);
    EXPECT_EQ(g->GetTopLeft(), MyPoint(0, 0));
    EXPECT_EQ(g->GetRightBottom(), MyPoint(-100000, -100000));
    EXPECT_EQ(g->GetTopLeftWithoutPenOffset(), MyPoint(0, 0));
    EXPECT_EQ(g->GetRightBottomWithoutPenOffset(), MyPoint(-100000, -100000));
    // Subtracting the two corners above would give -100000 on each axis, so a group without
    // children needs its own answer of no size.
    EXPECT_EQ(g->GetDimension(), MyPoint(0, 0));
    // The out parameter starts on a valid shape, here and for child below. A miss has to write
    // nullptr and not just leave the value alone.
    TBaseShape *clicked = g.get();
    EXPECT_FALSE(g->IsClicked(at(100, 100), &canvas, clicked, 8));
    EXPECT_EQ(clicked, nullptr);
    TBaseShape *child = g.get();
    EXPECT_EQ(g->IsClickedPoint(at(100, 100), child), -1);
    EXPECT_EQ(child, nullptr);
}

TEST_F(Group, AddedGroupHandsOverItsChildrenInOrder)
{
    auto a = newGroup();
    QList<TBaseShape *> expected;
    for (int i = 0; i < 2; ++i) {
        expected << cad.NewShape(soBaseObject);
        a->AddShape(expected.last());
    }
    auto b = newGroup();
    for (int i = 0; i < 3; ++i) {
        expected << cad.NewShape(soRectangle);
        b->AddShape(expected.last());
    }
    // The three children move behind the two already there, in their order, and the emptied group
    // is deleted. Nothing may use it after this call, hence the release.
    a->AddShape(b.release()); // freed once empty
    EXPECT_EQ(a->Childs(), expected);

    // Taking a child out leaves it to the caller; a shape that is no child changes nothing.
    std::unique_ptr<TBaseShape> out(expected[1]);
    // From here on the unique_ptr is the sole owner, so the shape is freed once. The second call
    // below passes a shape that is no longer a child.
    a->DeleteChild(out.get());
    expected.removeAt(1);
    EXPECT_EQ(a->Childs(), expected);
    a->DeleteChild(out.get());
    a->AddShape(nullptr);
    EXPECT_EQ(a->Childs(), expected);
}

TEST_F(Group, CopiesAreFactoryMadeChildrenOfTheSameKinds)
{
    auto source = newGroup();
    source->SetModifyChilds(false);
    source->FName = QStringLiteral("Symbol");
    source->AddShape(line({ { 10, 10 }, { 50, 10 } }));
    auto *e = dynamic_cast<TEllipse *>(cad.NewShape(soEllipse));
    e->AddPoint(at(80, 80));
    e->FRadiusX = 0.5;
    e->FRadiusY = 0.25;
    e->Construct();
    source->AddShape(e);
    auto *t = dynamic_cast<TTextObject *>(cad.NewShape(soText));
    t->FText = QStringLiteral("A");
    source->AddShape(t);

    auto copy = newGroup();
    copy->AddShape(cad.NewShape(soRectangle)); // replaced by the copy
    copy->Assign(source.get());
    EXPECT_FALSE(copy->ModifyChilds());
    EXPECT_EQ(copy->FName, QStringLiteral("Symbol"));
    ASSERT_EQ(copy->Childs().size(), 3);
    // The copies are new objects but carry the same FGUID as their originals, so a GUID alone does
    // not tell a copy from its source.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(copy->Childs()[i], source->Childs()[i]);
        EXPECT_EQ(ShapeTypeOf(copy->Childs()[i]), ShapeTypeOf(source->Childs()[i]));
        EXPECT_EQ(copy->Childs()[i]->Points, source->Childs()[i]->Points);
        EXPECT_EQ(copy->Childs()[i]->FGUID, source->Childs()[i]->FGUID);
    }
    EXPECT_EQ(dynamic_cast<const TTextObject *>(copy->Childs()[2])->FText, QStringLiteral("A"));
    // Changing one copied point must not reach the source; shared point data would let the two
    // lists stay equal.
    copy->Childs()[0]->Points[0].X += 1;
    EXPECT_NE(copy->Childs()[0]->Points, source->Childs()[0]->Points);

    // Anything but a group leaves the children empty.
    std::unique_ptr<TBaseShape> plain(cad.NewShape(soBaseObject));
    copy->AssignChilds(plain.get());
    EXPECT_TRUE(copy->Childs().isEmpty());
}

TEST_F(Group, SymbolsRefuseUngroupingWhileKeptAsGroups)
{
    struct Case
    {
        bool keep;
        int symbolID;
        bool canUngroup;
    };
    // Ungrouping is refused only when both conditions hold: symbols are kept as groups and the
    // symbol ID is above 0. The IDs 0 and -1 count as no symbol.
    const Case cases[] = { { true, 3, false }, { true, 0, true }, { true, -1, true },
        { false, 3, true }, { false, 0, true } };
    auto g = newGroup();
    for (const Case &c : cases) {
        cad.KeepSymbolsAsGroups = c.keep;
        g->FSymbolID = c.symbolID;
        EXPECT_EQ(g->CanUngroup(), c.canUngroup) << c.keep << " " << c.symbolID;
    }
}

TEST_F(Group, SelectingReportsOnceAndNumbersTheGroup)
{
    int events = 0;
    cad.OnSelectionChanged = [&](TObject *) { ++events; };
    auto g = newGroup();
    for (int i = 0; i < 10; ++i)
        g->AddShape(cad.NewShape(soBaseObject));
    // One child that cannot be selected, to show that the group passes the selection on by each
    // child's own rule and is still selected itself.
    g->Childs()[4]->FSelectable = false;

    g->SetSelected(true);
    // Nine children and the group change, yet one event is reported, and the mutex is free again
    // afterwards.
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(cad.FSelectionEventMutex);
    EXPECT_TRUE(g->Selected());
    EXPECT_GT(g->SelectedID(), g->Childs()[9]->SelectedID()) << "numbered after its children";
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(g->Childs()[i]->Selected(), i != 4) << i;

    // Now the caller holds the mutex: no event may be sent, and the group has to leave the mutex
    // set, as it was not the one who took it. Clearing it would let events through in the middle
    // of the caller's work.
    cad.FSelectionEventMutex = true;
    g->SetSelected(false);
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(cad.FSelectionEventMutex);
    EXPECT_FALSE(g->Selected());
    EXPECT_EQ(g->SelectedID(), 0);
    EXPECT_FALSE(g->Childs()[0]->Selected());
}

TEST_F(Group, ColoursWidthsAndLayersReachEveryChild)
{
    auto g = newGroup();
    g->AddShape(cad.NewShape(soBaseObject));
    g->AddShape(cad.NewShape(soPolyLine));
    g->SetLineWidthMM(0.7);
    g->SetColor(0x123456, cmLAYERDefinesColor);
    g->SetBrushColor(0x654321, cmOBJECTDefinesColor);
    g->SetColorIndex(5);
    g->SetBrushColorIndex(6);
    EXPECT_EQ(g->LineWidthMM(), 0) << "the group's own width stays";
    for (const TBaseShape *c : g->Childs()) {
        EXPECT_DOUBLE_EQ(c->LineWidthMM(), 0.7);
        // Compared with the group's own colour and not with the number passed in, so the test does
        // not depend on how SetColor stores it.
        EXPECT_EQ(c->FPen.Color, g->FPen.Color);
        EXPECT_EQ(c->FColorMode, g->FColorMode);
        EXPECT_EQ(c->FBrush.Color, g->FBrush.Color);
        EXPECT_EQ(c->FColorIndex, 5);
        EXPECT_EQ(c->FBrushColorIndex, 6);
    }
    EXPECT_EQ(g->FColorIndex, 5);
}

TEST_F(Group, BoundsAndExtentOfTheChildren)
{
    auto g = newGroup();
    // The corners come from different children: left 2 from the first and top 1 from the second,
    // right 7 from the second and bottom 6 from the first. That gives a size of 5 by 5 and the
    // centre 2 + 2.5 and 1 + 2.5.
    g->AddShape(new TBox(&cad, 2, 5, 4, 6));
    g->AddShape(new TBox(&cad, 3, 1, 7, 5));
    EXPECT_EQ(g->GetTopLeft(), MyPoint(2, 1));
    EXPECT_EQ(g->GetRightBottom(), MyPoint(7, 6));
    EXPECT_EQ(g->GetDimension(), MyPoint(5, 5));
    TMyPoint centre = g->GetCenterPoint();
    EXPECT_FLOAT_EQ(centre.X, 4.5f);
    EXPECT_FLOAT_EQ(centre.Y, 3.5f);

    // An edge at 0 is an edge like any other, on every side.
    struct Case
    {
        // Each box is given as left, top, right, bottom.
        float A[4], B[4];
        TMyPoint Dimension;
    };
    // Each row puts 0 on one outer edge: left, right, top, then bottom. In the first row the width
    // runs from 0 to 3; if 0 were taken for \"not set yet\", the left edge would be 1 and the
    // width 2.
    const Case cases[] = {
        { { 0, -1, 2, 1 }, { 1, -2, 3, 2 }, MyPoint(3, 4) },
        { { -3, -1, 0, 1 }, { -2, -2, -1, 2 }, MyPoint(3, 4) },
        { { 1, 0, 2, 3 }, { 2, 1, 4, 2 }, MyPoint(3, 3) },
        { { 1, -3, 2, 0 }, { 2, -2, 4, -1 }, MyPoint(3, 3) },
    };
    for (const Case &c : cases) {
        auto touching = newGroup();
        touching->AddShape(new TBox(&cad, c.A[0], c.A[1], c.A[2], c.A[3]));
        touching->AddShape(new TBox(&cad, c.B[0], c.B[1], c.B[2], c.B[3]));
        EXPECT_EQ(touching->GetDimension(), c.Dimension) << c.A[0] << " " << c.A[1];
    }

    // An ellipse counts with its curve, not with its point bounds.
    auto curved = newGroup();
    // The ellipse has a single point, so its size has to come from the radii. Construct runs after
    // they are set and before the curve bounds are asked for.
    auto *e = dynamic_cast<TEllipse *>(cad.NewShape(soEllipse));
    e->AddPoint(MyPoint(10, 10));
    e->FRadiusX = 2;
    e->FRadiusY = 1;
    e->Construct();
    curved->AddShape(e);
    const TMyPoint tl = e->GetCurveTopLeft(), rb = e->GetCurveRightBottom();
    const TMyPoint d = curved->GetDimension();
    EXPECT_FLOAT_EQ(d.X, float(rb.X - tl.X));
    EXPECT_FLOAT_EQ(d.Y, float(rb.Y - tl.Y));
}

TEST_F(Group, ChildOutlinesHitWithinEightPixelsWhateverTheTolerance)
{
    auto g = newGroup();
    // A line far from the clicks comes first, so a hit on the second one shows that the search
    // goes on past a child that was missed.
    g->AddShape(line({ { 300, 250 }, { 350, 250 } }));
    TBaseShape *second = line({ { 100, 100 }, { 200, 100 } });
    g->AddShape(second);
    struct Case
    {
        int dy;
        int sensitivity;
        bool hit;
    };
    // Six pixels away hits even with a tolerance of 1, and twelve pixels away misses even with
    // 100: the group does not use the value it is given for its children.
    for (const Case &c : { Case { 6, 1, true }, Case { 6, 100, true }, Case { 12, 100, false },
             Case { 12, 1, false } }) {
        TBaseShape *clicked = second;
        EXPECT_EQ(g->IsClicked(at(150, 100 + c.dy), &canvas, clicked, c.sensitivity), c.hit)
            << c.dy << " " << c.sensitivity;
        // A hit on a child's outline reports the group, not the child. IsClickedPoint below is the
        // call that names the child, together with the index of its point.
        EXPECT_EQ(clicked, c.hit ? g.get() : nullptr);
    }
    TBaseShape *child = nullptr;
    EXPECT_EQ(g->IsClickedPoint(at(201, 101), child), 1);
    EXPECT_EQ(child, second);
    EXPECT_EQ(g->IsClickedPoint(at(150, 150), child), -1);
    EXPECT_EQ(child, nullptr);
}

TEST_F(Group, ScaleAndTurnStartFromTheUnchangedCopy)
{
    auto g = newGroup();
    g->AddShape(new TBaseShape(&cad));
    g->Childs()[0]->AddPoint(MyPoint(2, 0));
    g->AddShape(new TBaseShape(&cad));
    g->Childs()[1]->AddPoint(MyPoint(0, 4));
    g->FAngle = 10;
    auto original = newGroup();
    // Scale and Rotate work from this copy, so it is taken before the first change and stays
    // untouched through the whole test.
    original->Assign(g.get());
    const TMyPoint cp = MyPoint(0, 0);

    // The second round must give the same result. The point (2, 0) goes to (4, 0) and (0, 4) to
    // (0, 2); factors applied on top of each other would end at (8, 0) and (0, 1).
    for (int repeat = 0; repeat < 2; ++repeat)
        g->Scale(cp, 2, 0.5, original.get(), nullptr);
    EXPECT_EQ(g->Childs()[0]->Points[0], MyPoint(4, 0));
    EXPECT_EQ(g->Childs()[1]->Points[0], MyPoint(0, 2));
    // The stored values are the reciprocals of the factors: 1 / 2 and 1 / 0.5.
    EXPECT_DOUBLE_EQ(g->FScaleTempX, 0.5);
    EXPECT_DOUBLE_EQ(g->FScaleTempY, 2);
    // A factor of 0 has no reciprocal, so 1 is stored in its place.
    g->Scale(MyPoint(1, 1), 0, 1, original.get(), nullptr);
    EXPECT_DOUBLE_EQ(g->FScaleTempX, 1);
    EXPECT_EQ(g->FScaleTemp.X, 1);

    g->Assign(original.get());
    for (int repeat = 0; repeat < 2; ++repeat)
        g->Rotate(cp, 90, original.get(), nullptr);
    // 10 from the copy plus 90, not 190 after two rounds, because the angle too starts from the
    // copy.
    EXPECT_FLOAT_EQ(g->FAngle, 100);
    EXPECT_NEAR(g->Childs()[0]->Points[0].X, original->Childs()[0]->Points[0].Y, 1e-5);
    // The absolute value leaves the direction of the turn open; the test fixes the distance of 2
    // from the centre.
    EXPECT_NEAR(std::abs(g->Childs()[0]->Points[0].Y), 2, 1e-5);

    // A group that cannot turn changes neither its children nor its angle.
    g->Assign(original.get());
    g->FCanRotate = false;
    g->Rotate(cp, 45, original.get(), nullptr);
    EXPECT_FLOAT_EQ(g->FAngle, 10);
    EXPECT_EQ(g->Childs()[0]->Points, original->Childs()[0]->Points);
    EXPECT_EQ(g->Childs()[1]->Points, original->Childs()[1]->Points);
}

TEST_F(Group, DrawsItsChildrenAndItsFrameWhenSelected)
{
    TGroupedObject *g
        = addGroup({ line({ { 50, 50 }, { 150, 50 } }), line({ { 50, 80 }, { 150, 80 } }) });
    // Fills FPreCalcVisible and FPreCalcActive, which drawing relies on. It has to run again after
    // a change to a layer or to a shape's layer, as further down.
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    clear();
    g->Draw(canvas, true, true, false, false, false, true);
    EXPECT_TRUE(inked(100, 50));
    EXPECT_TRUE(inked(100, 80));
    EXPECT_FALSE(inked(100, 65));
    EXPECT_EQ(g->Childs()[0]->PenHandle(), nullptr) << "no dashed pen kept after drawing";

    // Selected: the frame around the children, not when printing.
    g->SetSelected(true);
    clear();
    g->Draw(canvas, true, false, false, false, false, true);
    // The frame is shown by comparing amounts of ink: the same area is drawn twice with one flag
    // changed, and the drawing with the frame must have more.
    const int framed = inkedCount(QRect(30, 30, 140, 70));
    screenshot(QStringLiteral("group_selected.png"));
    clear();
    g->Draw(canvas, true, false, false, true, false, true);
    EXPECT_GT(framed, inkedCount(QRect(30, 30, 140, 70)));

    // On a hidden layer the group and its children draw nothing.
    TLayer *hidden = cad.AddLayer(cad.Layers, QStringLiteral("aus"), QString());
    hidden->Visible = false;
    g->FLayer = hidden->GUID;
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    // The children were given no layer of their own here; they take both flags from the group.
    // That is why a child drawn directly, without its group, leaves no ink either.
    EXPECT_FALSE(g->Childs()[1]->FPreCalcVisible);
    EXPECT_FALSE(g->Childs()[1]->FPreCalcActive);
    clear();
    g->Draw(canvas, true, true, false, false, false, true);
    g->Childs()[0]->Draw(canvas, true, true, false, false, false, true);
    EXPECT_EQ(inkedCount(QRect(0, 0, 400, 300)), 0);
}

TEST_F(Group, ControlCollectsShapesBetweenBeginAndEndGroup)
{
    int counts = 0;
    cad.OnShapesCountChanged = [&](TObject *) { ++counts; };
    cad.AddShape(cad.NewShape(soBaseObject));
    // The shape added above has already raised the counter and marked the document, so both are
    // reset to see what collecting does by itself.
    counts = 0;
    cad.SetDocumentModified(false);

    cad.BeginGroup(false);
    cad.BeginGroup(false); // the first, empty group is freed
    TBaseShape *a = cad.NewShape(soPolyLine);
    a->AddPoint(MyPoint(1, 1));
    // The shape went into the group being collected and has no place in the plan's list, hence -1
    // instead of an index.
    EXPECT_EQ(cad.AddShape(a), -1);
    TBaseShape *b = cad.AddShape(soRectangle, { MyPoint(2, 2), MyPoint(3, 3) });
    ASSERT_NE(b, nullptr);
    auto inner = newGroup();
    inner->AddShape(cad.NewShape(soBaseObject));
    inner->AddShape(cad.NewShape(soBaseObject));
    cad.AddShape(inner.release()); // flattened into the collected group
    // While collecting, the plan keeps its one shape and no count is reported, but the document
    // already counts as modified.
    EXPECT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(counts, 0);
    EXPECT_TRUE(cad.DocumentModified());
    ASSERT_TRUE(cad.FTempGroupObject);
    // The polyline, the rectangle and the two children of inner; inner itself was dissolved.
    EXPECT_EQ(cad.FTempGroupObject->Childs().size(), 4);

    // The collected shapes go with the collected group; the plan gets copies.
    const TArrMyPoint aPoints = a->Points;
    // Kept by value, since a and b are gone once EndGroup returns and must not be read after it.
    const QString bGUID = b->FGUID;
    cad.EndGroup();
    EXPECT_FALSE(cad.FTempGroupObject);
    EXPECT_EQ(counts, 2) << "by AddShape and once more by EndGroup";
    ASSERT_EQ(cad.Shapes.size(), 2);
    auto *group = dynamic_cast<TGroupedObject *>(cad.Shapes.at(1));
    ASSERT_NE(group, nullptr);
    // The false given to BeginGroup ends up as the edit flag of the finished group.
    EXPECT_FALSE(group->ModifyChilds());
    ASSERT_EQ(group->Childs().size(), 4);
    EXPECT_EQ(group->Childs()[0]->Points, aPoints);
    EXPECT_EQ(ShapeTypeOf(group->Childs()[1]), soRectangle);
    EXPECT_EQ(group->Childs()[1]->FGUID, bGUID);

    cad.EndGroup(); // nothing being built
    EXPECT_EQ(cad.Shapes.size(), 2);
    EXPECT_EQ(counts, 2);

    // A group left open goes with the control.
    cad.BeginGroup(true);
    cad.AddShape(cad.NewShape(soBaseObject));
}

TEST_F(Group, LookUpsFindTheChildrenOfGroups)
{
    TBaseShape *top = add(shape({ { 1, 1 } }));
    TBaseShape *c1 = cad.NewShape(soBaseObject);
    TBaseShape *c2 = cad.NewShape(soBaseObject);
    TGroupedObject *g1 = addGroup({ c1, c2 });
    TBaseShape *c3 = cad.NewShape(soBaseObject);
    // Two children in different groups now share a GUID, so the look-ups below have to choose
    // between them.
    c3->FGUID = c2->FGUID;
    addGroup({ c3 });
    std::unique_ptr<TBaseShape> stranger(cad.NewShape(soBaseObject));

    EXPECT_EQ(cad.GetShapeIDOfGroup(top), 0);
    EXPECT_EQ(cad.GetShapeIDOfGroup(g1), 1);
    EXPECT_EQ(cad.GetShapeIDOfGroup(c1), 1);
    // Children are matched by GUID and not by address, so c2 is also found in the second group,
    // and the later index 2 replaces 1.
    EXPECT_EQ(cad.GetShapeIDOfGroup(c2), 2) << "the last group with such a child";
    EXPECT_EQ(cad.GetShapeIDOfGroup(stranger.get()), -1);
    EXPECT_EQ(cad.GetShapeIDOfGroup(nullptr), -1);

    EXPECT_EQ(cad.GetShapeByGUID(top->FGUID), top);
    EXPECT_EQ(cad.GetShapeByGUID(c1->FGUID), c1);
    EXPECT_EQ(cad.GetShapeByGUID(c2->FGUID), c3) << "a later nested match replaces one before";
    EXPECT_EQ(cad.GetShapeByGUID(stranger->FGUID), nullptr);
    // A top-level shape wins over nested ones at once.
    top->FGUID = c1->FGUID;
    EXPECT_EQ(cad.GetShapeByGUID(c1->FGUID), top);
}

TEST_F(Group, CountOfAllShapesHoldsTheDirectChildren)
{
    add(shape({ { 1, 1 } }));
    EXPECT_EQ(cad.CountAllShapes(), 1);
    auto inner = newGroup();
    inner->AddShape(cad.NewShape(soBaseObject));
    TGroupedObject *g = addGroup({ cad.NewShape(soBaseObject), cad.NewShape(soPolyLine) });
    // Appended directly, because AddShape would dissolve the nested group. The count is 1 + 1 + 3
    // = 5; the base object inside the nested group would make it 6 but is not counted.
    g->FChilds.append(inner.release()); // a nested group (the device format keeps them)
    EXPECT_EQ(cad.CountAllShapes(), 5) << "a polyline, a group and its three direct children";
}

TEST_F(Group, ControlPicksChildPointsOnlyWhileChildrenMayBeEdited)
{
    TGroupedObject *editable = addGroup({ line({ { 50, 50 }, { 150, 50 } }) }, true);
    TGroupedObject *fixed = addGroup({ line({ { 50, 150 }, { 150, 150 } }) }, false);
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    struct Case
    {
        const char *what;
        QPoint click;
        TBaseShape *shape;
        TBaseShape *child;
        int index;
        bool shapeHit;
        bool pointHit;
    };
    // The first and third rows click one pixel beside the end of a line, at the same offset. The
    // editable group reports the child and point index 1; the fixed one reports just itself, with
    // no child and index -1.
    const Case cases[] = {
        { "a child's point", { 149, 51 }, editable, editable->Childs()[0], 1, false, true },
        { "a child's outline", { 100, 53 }, editable, nullptr, -1, true, false },
        // The point of a fixed group is not picked: its outline test picks the group.
        { "a fixed child's point", { 149, 151 }, fixed, nullptr, -1, true, false },
        { "a fixed child's outline", { 100, 147 }, fixed, nullptr, -1, true, false },
        { "beside both", { 100, 100 }, nullptr, nullptr, -1, false, false },
    };
    for (const Case &c : cases) {
        TBaseShape *shape = nullptr, *child = nullptr;
        // The starting values are ones no row expects, so an output that GetShapeAt left unwritten
        // would fail the test.
        int index = -2;
        bool shapeHit = true, pointHit = true;
        cad.GetShapeAt(
            at(c.click.x(), c.click.y()), canvas, shape, child, index, shapeHit, pointHit);
        EXPECT_EQ(shape, c.shape) << c.what;
        EXPECT_EQ(child, c.child) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
        EXPECT_EQ(shapeHit, c.shapeHit) << c.what;
        EXPECT_EQ(pointHit, c.pointHit) << c.what;
    }

    // A group on a locked layer, and so its children, take no part.
    TLayer *locked = cad.AddLayer(cad.Layers, QStringLiteral("gesperrt"), QString());
    locked->Locked = true;
    editable->FLayer = locked->GUID;
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    // A locked layer takes away the active flag but not the visible one: the children are still
    // drawn and can no longer be picked.
    EXPECT_FALSE(editable->Childs()[0]->FPreCalcActive);
    EXPECT_TRUE(editable->Childs()[0]->FPreCalcVisible);
    TBaseShape *shape = nullptr, *child = nullptr;
    int index = -2;
    bool shapeHit = true, pointHit = true;
    cad.GetShapeAt(at(100, 51), canvas, shape, child, index, shapeHit, pointHit);
    EXPECT_EQ(shape, nullptr);

    // The centre point of a group is the middle of its children.
    bool found = false;
    // The line runs from 50 to 150 at height 150, so the middle of the group is the pixel (100,
    // 150).
    cad.GetShapeOverCenterPoint(at(100, 150), canvas, shape, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(shape, fixed);
    cad.GetShapeOverCenterPoint(at(100, 50), canvas, shape, found);
    EXPECT_FALSE(found) << "the locked group";
}

TEST_F(Group, MultiSelectionFrameSpansSelectedGroups)
{
    // The frame takes left 2 and bottom 5 from the first box, top 1 and right 7 from the second.
    TGroupedObject *g = addGroup({ new TBox(&cad, 2, 3, 4, 5), new TBox(&cad, 6, 1, 7, 2) });
    g->FCanRotate = false;
    TBaseShape *other = add(shape({ { 10, 10 } }));
    g->SetSelected(true);
    TZokDynamicGroup &frame = cad.DynamicGroup();
    frame.UpdateFromSelection();
    EXPECT_EQ(frame.ObjectCount(), 1) << "the group counts once, not its children";
    ASSERT_EQ(frame.Points.size(), 2);
    EXPECT_EQ(frame.Points[0], MyPoint(2, 1));
    EXPECT_EQ(frame.Points[1], MyPoint(7, 5));
    // With one group selected the frame follows that group's flag. Once a second shape joins, the
    // frame can be turned although the group alone cannot.
    EXPECT_FALSE(frame.FCanRotate);

    other->SetSelected(true);
    // The frame is worked out on request, so each change of the selection needs this call before
    // the frame is read.
    frame.UpdateFromSelection();
    EXPECT_EQ(frame.ObjectCount(), 2);
    EXPECT_TRUE(frame.FCanRotate);
    g->SetSelected(false);
    frame.UpdateFromSelection();
    EXPECT_EQ(frame.ObjectCount(), 1);
}

TEST_F(Group, PlanPaintDrawsGroupsInListAndLayerOrder)
{
    TLayer *layer = cad.AddLayer(cad.Layers, QStringLiteral("A"), QString());
    TGroupedObject *g = addGroup({ line({ { 40, 60 }, { 160, 60 } }) });
    g->FLayer = layer->GUID;
    // A child of its own layer draws as its group: the group's layer decides.
    TLayer *hidden = cad.AddLayer(cad.Layers, QStringLiteral("aus"), QString());
    hidden->Visible = false;
    g->Childs()[0]->FLayer = hidden->GUID;
    for (const bool byLayer : { false, true }) {
        cad.DrawOrder_ByLayer = byLayer;
        // Visibility is worked out ahead of drawing, so this flag makes DrawDocument check it
        // again. Without it a change to a layer could be drawn with the old state.
        cad.FTriggerVisibilityCheck = true;
        clear();
        cad.DrawDocument(canvas, false);
        EXPECT_TRUE(inked(100, 60)) << byLayer;
    }
    layer->Visible = false;
    cad.FTriggerVisibilityCheck = true;
    clear();
    // Still drawn in layer order, as the last round of the loop left it. Hiding the group's layer
    // removes the child, whose own layer made no difference before.
    cad.DrawDocument(canvas, false);
    EXPECT_FALSE(inked(100, 60));
}

} // namespace
