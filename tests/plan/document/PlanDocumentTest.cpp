/*
 * Exercises the plan document from outside: its shape factory, look-ups, layers, deletion, undo
 * history and change events. One fixture serves both suites; it swaps test classes into the
 * factory, gives each test a fresh document and counts the events that document raises. Tests
 * typically add shapes, call an operation and then compare the shape list, the undo steps or the
 * counters. Since adding shapes raises events too, several tests zero the counters just before the
 * call they measure.
 */
#include "plan/document/ZokCad.h"
#include "plan/shapes/Polygon.h"

#include "platform/canvas/ScreenDensity.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace plan;

namespace {

const platform::canvas::FixedScreenDensity density96(96);

// Test kinds of the factory: a kind derived from the polygon, one that counts its live
// instances, and one whose copies fail.
class TTestEscapeArea : public TPolygon
{
public:
    using TPolygon::TPolygon;
};
// Shared by all instances, so a test that counts from it needs it back at 0 when it starts.
std::atomic<int> liveCounted { 0 };
class TCountedShape : public TBaseShape
{
public:
    explicit TCountedShape(TPlanShapeHost *owner)
        : TBaseShape(owner)
    {
        ++liveCounted;
    }
    ~TCountedShape() override { --liveCounted; }
};
class TFailingCopyShape : public TBaseShape
{
public:
    using TBaseShape::TBaseShape;
    void Assign(const TBaseShape *AShape) override
    {
        // Only copying from another shape of this same class fails. Making such a shape and adding
        // it to a plan still work, so the failure comes up when an undo snapshot is taken.
        if (AShape != this && dynamic_cast<const TFailingCopyShape *>(AShape))
            throw platform::rtl::ENotSupportedException(QStringLiteral("copy failed"));
        TBaseShape::Assign(AShape);
    }
};

struct DocumentFixture : ::testing::Test
{
    // The test classes stand in for kinds of the factory while this suite runs; the classes
    // they replace come back afterwards, so that later suites make the real kinds.
    inline static QList<TShapeClassEntry> replaced;
    static void SetUpTestSuite()
    {
        // The entries are copied before the registrations below replace them. A code that has no
        // class gives null and is passed over.
        for (const TShapeObject code : { soEscape, soXRef, soNoteObject }) {
            if (const TShapeClassEntry *entry = FindShapeClass(code))
                replaced.append(*entry);
        }
        RegisterShapeClass(ShapeClassEntry<TTestEscapeArea>(soEscape));
        RegisterShapeClass(ShapeClassEntry<TCountedShape>(soXRef));
        RegisterShapeClass(ShapeClassEntry<TFailingCopyShape>(soNoteObject));
    }
    static void TearDownTestSuite()
    {
        for (const TShapeClassEntry &entry : std::as_const(replaced))
            RegisterShapeClass(entry);
        // Both suite names stand for this one fixture and share the static list, so it is emptied
        // before the other suite saves its entries.
        replaced.clear();
    }

    TZokCad cad { &density96 };
    int countChanged = 0;
    int afterDeleted = 0;
    int selectionChanged = 0;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.OnShapesCountChanged = [this](TObject *) { ++countChanged; };
        cad.OnAfterShapeDeleted = [this](TObject *) { ++afterDeleted; };
        cad.OnSelectionChanged = [this](TObject *) { ++selectionChanged; };
    }

    // Makes a shape with a single point at (1, 1) and puts it into the plan. The layer is set
    // before adding, and the returned pointer stays owned by the document, so tests must not free
    // it.
    TBaseShape *add(int code = soBaseObject, const QString &layerGUID = QString())
    {
        TBaseShape *s = cad.NewShape(code);
        s->FLayer = layerGUID;
        s->AddPoint(MyPoint(1, 1));
        cad.AddShape(s);
        return s;
    }
};

using PlanDocument = DocumentFixture;
using ShapeFactory = DocumentFixture;

} // namespace

TEST_F(ShapeFactory, CodesNamesAndClasses)
{
    // Codes in the gap at 32, past the end at 37 and below zero make no shape.
    EXPECT_EQ(cad.NewShape(32), nullptr);
    EXPECT_EQ(cad.NewShape(37), nullptr);
    EXPECT_EQ(cad.NewShape(-1), nullptr);
    // NewShape does not put the shape into the plan, so the test has to free it.
    std::unique_ptr<TBaseShape> base(cad.NewShape(0));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(typeid(*base), typeid(TBaseShape));
    EXPECT_EQ(cad.GetShapeType(base.get()), soBaseObject);
    EXPECT_EQ(cad.GetShapeType(nullptr), soBaseObject);

    std::unique_ptr<TBaseShape> polygon(cad.NewShape(soPolygon));
    std::unique_ptr<TBaseShape> escape(cad.NewShape(soEscape));
    EXPECT_EQ(cad.GetShapeType(polygon.get()), soPolygon);
    EXPECT_EQ(cad.GetShapeType(escape.get()), soEscape) << "the most derived class wins";
    // The round trip from shape to code and back must end at the very same class, not merely at a
    // base of it.
    for (const TBaseShape *x : { base.get(), polygon.get(), escape.get() }) {
        std::unique_ptr<TBaseShape> again(cad.NewShape(cad.GetShapeType(x)));
        EXPECT_EQ(typeid(*again), typeid(*x));
    }

    struct WordCase
    {
        int word;
        int code;
    };
    // Stored words without a kind fall back to 0: 32 lies in a gap between valid codes, 37 and 400
    // lie beyond the last one.
    const WordCase words[]
        = { { 0, 0 }, { 31, 31 }, { 32, 0 }, { 33, 33 }, { 36, 36 }, { 37, 0 }, { 400, 0 } };
    for (const WordCase &c : words) {
        EXPECT_EQ(ShapeWordToShapeObject(std::uint16_t(c.word)), c.code) << c.word;
        EXPECT_EQ(ShapeObjectToWord(c.word), c.code) << c.word;
    }
    // Code 31 is valid as a word, as the table above shows, but has no name; it gives the same
    // empty string as the invalid 32.
    EXPECT_EQ(ShapeOjectToString(31), QString());
    EXPECT_EQ(ShapeOjectToString(32), QString());
    EXPECT_EQ(ShapeOjectToString(36), QStringLiteral("FireBrigadeAccessCurve"));
    EXPECT_EQ(ShapeStringToShapeObject(QStringLiteral("Arc")), soArc);
    // Names are matched with their case, and an unknown or empty name falls back to the base kind.
    EXPECT_EQ(ShapeStringToShapeObject(QStringLiteral("arc")), soBaseObject);
    EXPECT_EQ(ShapeStringToShapeObject(QString()), soBaseObject);
    EXPECT_EQ(ShapeStringToShapeObject(QStringLiteral("XRef")), soXRef);
    EXPECT_EQ(Get_ShapeStr(nullptr), QString());
    EXPECT_EQ(Get_ShapeStr(base.get()), QStringLiteral("Polylinie"));
    // The derived kind has a display name of its own instead of taking the polygon's.
    EXPECT_EQ(Get_ShapeStr(escape.get()), QStringLiteral("Fluchtbereich"));
    EXPECT_EQ(Get_ShapeStr(polygon.get()), QStringLiteral("Polygon"));
}

// A kind asked for before its class is registered is answered anew afterwards, on every
// thread.
TEST_F(ShapeFactory, ClassRegisteredLaterIsTheShapesKindFromThenOn)
{
    struct TLateGrid : TPolygon
    {
        using TPolygon::TPolygon;
    };
    TLateGrid grid(&cad);
    // Asking before the registration matters: an answer remembered from here would be wrong two
    // lines further down.
    EXPECT_EQ(cad.GetShapeType(&grid), soPolygon);
    RegisterShapeClass(ShapeClassEntry<TLateGrid>(soPatternGrid));
    EXPECT_EQ(cad.GetShapeType(&grid), soPatternGrid);
    // Starts with a value other than the expected one, so a worker that wrote nothing would be
    // noticed. The join makes its result readable here.
    TShapeObject onWorker = soBaseObject;
    std::thread worker([&] { onWorker = cad.GetShapeType(&grid); });
    worker.join();
    EXPECT_EQ(onWorker, soPatternGrid);
}

TEST_F(PlanDocument, AddShapeAndLookUps)
{
    // AddShape returns the index the shape got in the list, and each call raises the count event.
    EXPECT_EQ(cad.AddShape(cad.NewShape(0)), 0);
    EXPECT_EQ(cad.AddShape(cad.NewShape(0)), 1);
    EXPECT_EQ(countChanged, 2);
    // The flag silences only the event. The shape still takes index 2, which is why the next one
    // is found at index 3.
    cad.FShapesCountEventMutex = true;
    cad.AddShape(cad.NewShape(0));
    cad.FShapesCountEventMutex = false;
    EXPECT_EQ(countChanged, 2);
    EXPECT_TRUE(cad.DocumentModified());

    // Of the given point only geometry is taken over: X, Y and bulge stay, while Selected and Tag
    // are reset and Moveable is switched on.
    TMyPoint bent = MyPoint(2, 3);
    bent.bulge = 0.5;
    bent.Selected = true;
    bent.Tag = 9;
    TBaseShape *made = cad.AddShape(soPolygon, { MyPoint(1, 1), bent });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(cad.GetShape(3), made);
    EXPECT_EQ(made->Points[1].bulge, 0.5);
    EXPECT_FALSE(made->Points[1].Selected);
    EXPECT_TRUE(made->Points[1].Moveable);
    EXPECT_EQ(made->Points[1].Tag, 0);
    // A code without a class gives null and leaves the list at its four shapes.
    EXPECT_EQ(cad.AddShape(TShapeObject(32), { MyPoint(1, 1) }), nullptr);
    EXPECT_EQ(cad.Shapes.size(), 4);

    EXPECT_EQ(cad.GetShapeID(made), 3);
    EXPECT_EQ(cad.GetShapeByGUID(made->FGUID), made);
    // GUIDs are compared with their case, so the lower-case spelling finds nothing.
    EXPECT_EQ(cad.GetShapeByGUID(made->FGUID.toLower()), nullptr);
    EXPECT_EQ(cad.GetShapeByGUID(QStringLiteral("{none}")), nullptr);
    EXPECT_EQ(TZokCad::GetShapeID(made->FGUID, cad.Shapes), 3);
    EXPECT_EQ(cad.CountAllShapes(), 4);
    // The number advances with each call, even though no shape takes it.
    EXPECT_EQ(cad.GetNextSelectionID(), 1);
    EXPECT_EQ(cad.GetNextSelectionID(), 2);
}

TEST_F(PlanDocument, DocumentModifiedFiresOnEveryAssignmentUnlessBlocked)
{
    int fired = 0;
    cad.OnModifiedDocumentChanged = [&](TObject *) { ++fired; };
    cad.SetDocumentModified(false);
    // Assigning the value the flag already has raises the event again, so listeners cannot take it
    // as a sign of change.
    cad.SetDocumentModified(false);
    EXPECT_EQ(fired, 2);
    // The flag blocks the assignment together with its event: the document still reads as
    // unmodified after being set to true.
    cad.FDocumentModifiedMutex = true;
    cad.SetDocumentModified(true);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(cad.DocumentModified());
}

TEST_F(PlanDocument, WorkingCopiesSelectedPointsAndOverlap)
{
    TBaseShape *a = add();
    a->AddPoint(MyPoint(3, 3));
    cad.SetOperationMode(omMoveShape);
    cad.AddOperationShape(a);
    // A null shape is ignored, so the list keeps its single entry.
    cad.AddOperationShape(nullptr);
    ASSERT_EQ(cad.OperationShapes.size(), 1);
    TBaseShape *copy = cad.OperationShapes[0];
    // The working copy leads back to its original through RefShape and carries the same GUID, so a
    // GUID alone does not tell the two apart.
    EXPECT_EQ(copy->RefShape, a);
    EXPECT_EQ(copy->FGUID, a->FGUID);
    EXPECT_EQ(copy->FScaleTemp.X, 2);
    // The start corners come from the shape's box, (1, 1) to (3, 3).
    EXPECT_EQ(cad.moveInitPtTopLeft.X, 1);
    EXPECT_EQ(cad.moveInitPtBottomRight.Y, 3);
    cad.ClearOperationShapes();
    EXPECT_TRUE(cad.OperationShapes.isEmpty());

    cad.AddSelectedPoint(a, 1);
    a->Points[1].X = 4;
    // Adding the same point again refreshes the entry instead of doubling it: X follows from 3 to
    // 4, and Tag holds the index passed in.
    cad.AddSelectedPoint(a, 1);
    ASSERT_EQ(cad.FSelectedPointsList.size(), 1);
    EXPECT_EQ(cad.FSelectedPointsList[0].APoint.X, 4);
    EXPECT_EQ(cad.FSelectedPointsList[0].APoint.Tag, 1);

    // Shape a now spans (1, 1)-(4, 3) and b spans (4, 0)-(6, 2), so they share only the edge x =
    // 4. Moving b's left side to 3.5 makes the boxes cover a common strip.
    TBaseShape *b = add();
    b->Points[0] = MyPoint(4, 0);
    b->AddPoint(MyPoint(6, 2));
    EXPECT_FALSE(cad.ShapesOverlap(a, b)) << "boxes that only touch";
    b->Points[0].X = 3.5f;
    EXPECT_TRUE(cad.ShapesOverlap(a, b));
}

TEST_F(PlanDocument, BendShapeToArc)
{
    TBaseShape *s = add();
    s->AddPoint(MyPoint(3, 1));
    const TArrMyPoint straight = s->Points;
    // Neither a mouse on the first point nor a shape of one point gives an arc, and in both cases
    // the points stay as they were.
    cad.BendShapeToArc(s->Points[0], s);
    EXPECT_EQ(s->Points, straight) << "mouse on the first point";
    TBaseShape *single = add();
    cad.BendShapeToArc(MyPoint(5, 5), single);
    EXPECT_EQ(single->Points.size(), 1);

    cad.BendShapeToArc(MyPoint(2, 0), s);
    // Points 0 to 20 run along the arc, and the original end point follows as number 21, which
    // makes 22. Bending a two-point line thus leaves its end in the list twice, once calculated
    // and once exact.
    ASSERT_EQ(s->Points.size(), 22);
    EXPECT_EQ(s->Points.first(), straight.first());
    EXPECT_EQ(s->Points.last(), straight.last());
    // Calculated arc points need a tolerance; the two ends above are compared exactly.
    EXPECT_NEAR(s->Points[20].X, 3, 1e-4);
    EXPECT_NEAR(s->Points[20].Y, 1, 1e-4);
    // The arc runs through the mouse side: its middle is the top of the circle.
    EXPECT_NEAR(s->Points[10].X, 2, 1e-4);
    EXPECT_NEAR(s->Points[10].Y, 0, 1e-4);
}

TEST_F(PlanDocument, CreationModesKeyboardInputAndSmallServices)
{
    EXPECT_FALSE(TZokCad::IsCreationMode(omSelecting));
    EXPECT_TRUE(TZokCad::IsCreationMode(omFireBrigadeAccessCurve));
    EXPECT_FALSE(TZokCad::IsCreationMode(omRevisionCloud));
    EXPECT_FALSE(TZokCad::IsCreationMode(omEnhGrapic));
    EXPECT_TRUE(TZokCad::IsCreationMode(omPolyLine));

    // Input made of blanks alone is not shortened, while "12" loses its last character.
    cad.CurrKeyInp = QStringLiteral("   ");
    cad.DeleteKeyboardInput();
    EXPECT_EQ(cad.CurrKeyInp, QStringLiteral("   "));
    cad.CurrKeyInp = QStringLiteral("12");
    cad.DeleteKeyboardInput();
    EXPECT_EQ(cad.CurrKeyInp, QStringLiteral("1"));
    // The clear flag takes effect in input mode 5 but not in mode 4. Mode 4 appends to give "15"
    // and leaves the flag pending; mode 5 then replaces the text with "7" and resets the flag.
    cad.KeyInpWallClear = true;
    cad.CurKeyboardInputMode = 4;
    cad.AddKeyboardInput(QStringLiteral("5"));
    EXPECT_EQ(cad.CurrKeyInp, QStringLiteral("15"));
    cad.CurKeyboardInputMode = 5;
    cad.AddKeyboardInput(QStringLiteral("7"));
    EXPECT_EQ(cad.CurrKeyInp, QStringLiteral("7"));
    EXPECT_FALSE(cad.KeyInpWallClear);

    QStringList protocol;
    // Without a list the call does nothing, so callers need not check whether a protocol is kept.
    TZokCad::AddProtocolLine(nullptr, QStringLiteral("x"));
    TZokCad::AddProtocolLine(&protocol, QStringLiteral("Speichern"));
    ASSERT_EQ(protocol.size(), 1);
    // Only the ending is compared, because the line has more in front of the text.
    EXPECT_TRUE(protocol[0].endsWith(QStringLiteral(" Speichern")));

    cad.AddReferenceLine(2.5, true);
    cad.AddReferenceLine(3.5, false);
    ASSERT_EQ(cad.ReferenceLines.size(), 2);
    EXPECT_EQ(cad.ReferenceLines[1].RTyp, 1);
    cad.BeginUpdate();
    EXPECT_TRUE(cad.FLockDrawing);
    cad.BeginUpdate();
    // One EndUpdate lifts the lock of two BeginUpdate calls, so a nested update ends the outer
    // one's lock as well.
    cad.EndUpdate();
    EXPECT_FALSE(cad.FLockDrawing) << "a flag, not a counter";

    // The object waiting for a wall gets the door's kind, and its centre is set by hand to the
    // point passed in instead of following from its points.
    TBaseShape *door = add(soPolygon);
    cad.SetObjectOnWallToInsert(door, MyPoint(7, 8));
    ASSERT_NE(cad.FNextWallObject, nullptr);
    EXPECT_EQ(cad.GetShapeType(cad.FNextWallObject), soPolygon);
    EXPECT_EQ(cad.FNextWallObject->FCenterPointMode, cpmManual);
    EXPECT_EQ(cad.FNextWallObject->GetCenterPoint().X, 7);
}

TEST_F(PlanDocument, LayersAddFindCountAndSelect)
{
    TLayer *a = cad.AddLayer(cad.Layers, QStringLiteral("Wände"), QString());
    // Layer names need not be unique. A search by name returns the first match, so this second
    // layer is reached by its GUID.
    TLayer *b = cad.AddLayer(cad.Layers, QStringLiteral("Wände"), true, QStringLiteral("{given}"));
    // With no GUID given the layer gets a new one: 36 characters and two braces make 38.
    EXPECT_EQ(a->GUID.size(), 38);
    EXPECT_EQ(b->GUID, QStringLiteral("{given}"));
    EXPECT_TRUE(b->IgnoreVisibleLayerSettings);
    EXPECT_TRUE(cad.DocumentModified());
    // Each new layer is an undo step of its own, which names the layer by its GUID in Param5.
    ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 2);
    EXPECT_EQ(cad.UndoRedoStack().UndoList()[1].ActionID, uaCREATELAYER);
    EXPECT_EQ(cad.UndoRedoStack().UndoList()[1].Param5, QStringLiteral("{given}"));
    EXPECT_EQ(cad.UndoRedoStack().GetLastUndoCaption(),
        cad.GetLangText(QStringLiteral("layererz"), QString()));
    EXPECT_EQ(cad.GetLayerByName(QStringLiteral("Wände")), a);
    EXPECT_EQ(cad.GetLayerByName(QStringLiteral("wände")), nullptr);
    EXPECT_EQ(cad.GetLayerByGUID(QStringLiteral("{given}")), b);

    // The layer goes into whichever list is passed, here one outside the document, so the test has
    // to free it.
    TArrLayers imported;
    cad.AddLayer(imported, QStringLiteral("Import"), QString());
    EXPECT_EQ(imported.size(), 1);
    EXPECT_EQ(cad.Layers.size(), 2);
    qDeleteAll(imported);

    a->Locked = true;
    add(0, a->GUID);
    add(0, b->GUID);
    TBaseShape *locked = add(0, a->GUID);
    EXPECT_EQ(cad.CountObjectsFromLayer(a), 2);
    selectionChanged = 0;
    cad.SelectAllObjectsFromLayer(a);
    // Two shapes are selected, but the event comes once for the whole call.
    EXPECT_EQ(selectionChanged, 1);
    EXPECT_TRUE(locked->Selected()) << "locked layers are selected all the same";
    EXPECT_FALSE(cad.Shapes[1]->Selected());
}

TEST_F(PlanDocument, DeleteShapeKeepsASnapshotAndDropsWeakReferences)
{
    TBaseShape *keep = add();
    TBaseShape *gone = add();
    const QString guid = gone->FGUID;
    // The shape after the GUID is kept as a weak reference, not copied. The argument before the
    // GUID would be the one to snapshot and is null here.
    cad.UndoRedoStack().Push(QStringLiteral("move"), uaMOVESHAPE, 0, 0, 0, 0, QString(), QString(),
        nullptr, guid, gone, 0, TScaleInfoEntry());
    countChanged = 0;
    cad.DeleteShape(guid);
    EXPECT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.Shapes[0], keep);
    EXPECT_EQ(countChanged, 1);
    EXPECT_EQ(afterDeleted, 1);
    const auto &steps = cad.UndoRedoStack().UndoList();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].Elements.WeakRefs[0], nullptr) << "no reference to the freed shape";
    EXPECT_EQ(steps[1].ActionID, uaDELETESHAPE);
    EXPECT_EQ(steps[1].Param1, 1);
    EXPECT_EQ(steps[1].Param4, 1);
    // The step owns a copy made before the shape was freed. It keeps the GUID, so the shape can
    // still be identified from the history.
    ASSERT_NE(steps[1].Elements.Shapes[0], nullptr);
    EXPECT_EQ(steps[1].Elements.Shapes[0]->FGUID, guid);
    EXPECT_EQ(steps[1].Elements.Shapes[0]->FTemp, 1);

    cad.DeleteShape(QStringLiteral("{none}"));
    EXPECT_EQ(cad.Shapes.size(), 1);
    // A shape being edited as a container must not be deleted under the editor, so the call is
    // ignored until the field is null again.
    cad.FActiveContainer = keep;
    cad.DeleteShape(0);
    EXPECT_EQ(cad.Shapes.size(), 1) << "the container being edited stays";
    cad.FActiveContainer = nullptr;
    // Gives the history a new reference to the remaining shape, so that the fast path has one to
    // clear.
    cad.UndoRedoStack().Push(QStringLiteral("move"), uaMOVESHAPE, 0, 0, 0, 0, QString(), QString(),
        nullptr, keep->FGUID, keep, 0, TScaleInfoEntry());
    countChanged = 0;
    // The fast way skips the count event but must still clear weak references, or the history
    // would point at freed memory.
    cad.FastDeleteShape(0);
    EXPECT_TRUE(cad.Shapes.isEmpty());
    EXPECT_EQ(countChanged, 0);
    EXPECT_EQ(cad.UndoRedoStack().UndoList().back().Elements.WeakRefs[0], nullptr);
}

TEST_F(PlanDocument, DeleteAllObjectsFromLayerUndoSteps)
{
    struct Case
    {
        int onLayer;
        int undoElements;
    };
    // The limit lies at 1000 shapes: up to there the deletion is one undo step holding them all,
    // and from 1001 on nothing is recorded.
    const Case cases[] = { { 1000, 1000 }, { 1001, 0 } };
    for (const Case &c : cases) {
        TZokCad local(&density96);
        TLayer *layer = local.AddLayer(local.Layers, QStringLiteral("L"), QString());
        // Adding the layer has already pushed a step, which would upset the count below.
        local.UndoRedoStack().Clear();
        for (int i = 0; i < c.onLayer; ++i) {
            TBaseShape *s = local.NewShape(soBaseObject);
            s->FLayer = layer->GUID;
            local.AddShape(s);
            // Every hundredth turn also adds a shape on no layer, which must survive: 10 of them
            // for 1000 turns, 11 for 1001, matching (n + 99) / 100.
            if (i % 100 == 0)
                local.AddShape(local.NewShape(soBaseObject));
        }
        // The starting value -1 shows whether any running stage was reported, since a percentage
        // is never below 0.
        int stages = 0, lastPercent = -1;
        local.OnLoadingProcess = [&](TObject *, TProgressStage stage, std::uint8_t percent, bool,
                                     const platform::canvas::TRect &, const QString &) {
            ++stages;
            if (stage == psRunning)
                lastPercent = percent;
        };
        local.DeleteAllObjectsFromLayer(layer);
        EXPECT_EQ(local.CountObjectsFromLayer(layer), 0) << c.onLayer;
        EXPECT_EQ(local.Shapes.size(), (c.onLayer + 99) / 100) << c.onLayer;
        EXPECT_GT(stages, 2);
        EXPECT_GE(lastPercent, 0);
        const int steps = local.UndoRedoStack().UndoCount();
        if (c.undoElements == 0) {
            EXPECT_EQ(steps, 0) << c.onLayer;
        } else {
            ASSERT_EQ(steps, 1) << c.onLayer;
            EXPECT_EQ(local.UndoRedoStack().UndoList()[0].Elements.Count(), c.undoElements);
        }
    }
}

TEST_F(PlanDocument, DeleteAllObjectsFromLayerReportsAfterTheLastShapeIsGone)
{
    TLayer *layer = cad.AddLayer(cad.Layers, QStringLiteral("L"), QString());
    for (int i = 0; i < 3; ++i)
        add(0, layer->GUID);
    std::vector<int> percents;
    cad.OnLoadingProcess = [&](TObject *, TProgressStage stage, std::uint8_t percent, bool,
                               const platform::canvas::TRect &, const QString &) {
        if (stage == psRunning)
            percents.push_back(percent);
    };
    // Adding the three shapes has already raised the count event, so the counters start afresh
    // here.
    countChanged = selectionChanged = 0;
    EXPECT_NO_THROW(cad.DeleteAllObjectsFromLayer(layer));
    EXPECT_TRUE(cad.Shapes.isEmpty());
    // One report for each deleted shape, with the last at 100.
    ASSERT_EQ(percents.size(), 3u);
    EXPECT_EQ(percents.back(), 100);
    // Each delete reports the count, and the whole run once more at its end.
    EXPECT_EQ(countChanged, 4);
    EXPECT_EQ(afterDeleted, 3);
    EXPECT_EQ(selectionChanged, 1);
}

TEST_F(PlanDocument, DeleteAllObjectsFromLayerClosesGroupAndMutexWhenADeleteFails)
{
    TLayer *layer = cad.AddLayer(cad.Layers, QStringLiteral("L"), QString());
    add(0, layer->GUID);
    add(soNoteObject, layer->GUID); // its undo copy fails
    // The first shape deletes normally and the second throws, so the exception leaves the run
    // while its undo group is open and selection events are held back.
    EXPECT_THROW(cad.DeleteAllObjectsFromLayer(layer), platform::rtl::ENotSupportedException);
    EXPECT_FALSE(cad.FSelectionEventMutex);
    EXPECT_EQ(cad.UndoRedoStack().UndoGroupIndex(), 0);
    // Taken after the failure, so the check does not depend on what the broken run left in the
    // history. In a group left open the next push would join the existing step and the count would
    // not rise.
    const int before = cad.UndoRedoStack().UndoCount();
    cad.UndoRedoStack().Push(QStringLiteral("a"), uaMOVESHAPE, 0, 0, 0, 0, QString(), QString(),
        nullptr, QString(), nullptr, 0, TScaleInfoEntry());
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), before + 1)
        << "later pushes make steps of their own";
}

TEST_F(PlanDocument, ClearEmptiesShapesLayersAndHistory)
{
    int undoChanged = 0;
    cad.OnUndoRedoStackChanged = [&](TObject *) { ++undoChanged; };
    cad.AddReferenceLine(1, true);
    // Reset so that the modified flag seen afterwards can only come from Clear; the blocked
    // history below serves the same purpose for Block.
    cad.SetDocumentModified(false);
    cad.UndoRedoStack().SetBlock(true);
    cad.Clear();
    // The events come even though there was no shape or undo step to remove.
    EXPECT_EQ(undoChanged, 1);
    EXPECT_EQ(countChanged, 1);
    EXPECT_EQ(afterDeleted, 0);
    EXPECT_TRUE(cad.DocumentModified());
    EXPECT_FALSE(cad.UndoRedoStack().Block());
    EXPECT_EQ(cad.ReferenceLines.size(), 1) << "reference lines survive";

    cad.AddLayer(cad.Layers, QStringLiteral("L"), QString());
    add();
    cad.Clear();
    EXPECT_TRUE(cad.Shapes.isEmpty());
    EXPECT_TRUE(cad.Layers.isEmpty());
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    // Still counts from the start of the test: the first Clear had no shape to delete, the second
    // had one.
    EXPECT_EQ(afterDeleted, 1);
    cad.ClearReferenceLines();
    EXPECT_TRUE(cad.ReferenceLines.isEmpty());
}

TEST_F(PlanDocument, UndoSnapshotsAreFreedOnTrimClearAndDestruction)
{
    {
        TZokCad local(&density96);
        // Declared after the document, so it is destroyed first, while its owner still exists.
        std::unique_ptr<TBaseShape> shape(local.NewShape(soXRef));
        ASSERT_EQ(liveCounted, 1);
        for (int i = 0; i < 25; ++i)
            local.UndoRedoStack().Push(QStringLiteral("p"), uaCHANGEPROPERTY, 0, 0, 0, 0, QString(),
                QString(), shape.get(), shape->FGUID, nullptr, 0, TScaleInfoEntry());
        // The history keeps 21 of the 25 steps. Each holds its own copy of the shape, so with the
        // original 22 instances are alive.
        EXPECT_EQ(local.UndoRedoStack().UndoCount(), 21);
        EXPECT_EQ(liveCounted, 1 + 21) << "trimmed steps free their snapshots";
        local.UndoRedoStack().Clear();
        EXPECT_EQ(liveCounted, 1);
        local.UndoRedoStack().Push(QStringLiteral("p"), uaCHANGEPROPERTY, 0, 0, 0, 0, QString(),
            QString(), shape.get(), shape->FGUID, nullptr, 0, TScaleInfoEntry());
        local.AddShape(local.NewShape(soXRef));
        // The original, one snapshot in the history and one shape in the plan. The block ends with
        // all three alive, so the final count shows that each owner frees its own.
        EXPECT_EQ(liveCounted, 3);
    }
    EXPECT_EQ(liveCounted, 0) << "the control frees its shapes and the history's copies";
}
