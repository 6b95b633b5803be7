// Editing a container in place: opening, editing, closing read back from the container's
// children, an inner symbol container dissolved, a plan replaced while a container is open,
// a copy that raises, and the banner that closes the container.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace plan;
using namespace plantest;

namespace {

// A shape whose copies raise, standing in for a kind of the factory.
class TFailingCopyShape : public TBaseShape
{
public:
    using TBaseShape::TBaseShape;
    // Only a source of this same class other than the object itself raises; null or another kind
    // goes on to the base class. Two shapes of this class are therefore needed to reach the
    // exception, as when a child is copied.
    void Assign(const TBaseShape *AShape) override
    {
        if (AShape != this && dynamic_cast<const TFailingCopyShape *>(AShape))
            throw platform::rtl::ENotSupportedException(QStringLiteral("copy failed"));
        TBaseShape::Assign(AShape);
    }
};

struct ContainerEdit : ::testing::Test
{
    ConverterFixture f;
    // Both references lead into f, so f has to stay declared above them: members are initialised
    // in the order of their declaration.
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();
    int repaints = 0;

    void SetUp() override
    {
        cad.SetRatio(100);
        // The handler only counts, so a test can set repaints back to 0 and see how many repaints
        // a single step asks for.
        cad.OnRepaint = [this] { ++repaints; };
    }
    TBaseShape *box(float x, float y = 0)
    {
        return cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + 1, y + 1) });
    }
    // Unlike box, this leaves the shape out of the plan, so the caller has to hand it to a
    // container or keep it in a smart pointer.
    TBaseShape *freeBox(float x, float y = 0)
    {
        TBaseShape *s = cad.NewShape(soRectangle);
        s->AddPoint(MyPoint(x, y));
        s->AddPoint(MyPoint(x + 1, y + 1));
        return s;
    }
    // A container in the plan with an outline and a box child per x.
    TContainerObject *container(const QList<float> &AChildX)
    {
        // The outline starts as the unit box at (-5, -5) and gets its second corner moved to (50,
        // 50), so it surrounds children at small x. It stays owned by the local pointer and is
        // freed on return, while the child boxes are handed over and not deleted here.
        auto *c = dynamic_cast<TContainerObject *>(cad.NewShape(soContainer));
        std::unique_ptr<TBaseShape> outline(freeBox(-5, -5));
        outline->Points[1] = MyPoint(50, 50);
        c->AssignContainerShape(outline.get());
        for (const float x : AChildX)
            c->AddShape(freeBox(x, 2));
        cad.AddShape(c);
        return c;
    }
    // Gives null both for an unknown GUID and for a shape that is no container. Tests look the
    // container up again after closing, so they don't rely on the object still being the same one.
    TContainerObject *containerByGUID(const QString &AGUID)
    {
        return dynamic_cast<TContainerObject *>(cad.GetShapeByGUID(AGUID));
    }
    // The boxes are told apart by the x of their first point, so one list comparison checks which
    // shapes are there and in which order. A shape without points must not be passed in.
    static QList<float> leftEdges(const TArrMyShapes &AShapes)
    {
        QList<float> x;
        for (const TBaseShape *s : AShapes)
            x << s->Points[0].X;
        return x;
    }
    // These three flags hold back undo records and events during a bulk change. One left set after
    // an exception would silence the control from then on, so they are checked after a step
    // succeeds and after it raises.
    void expectReleased(const char *AWhere)
    {
        SCOPED_TRACE(AWhere);
        EXPECT_FALSE(stack.Block());
        EXPECT_FALSE(cad.FShapesCountEventMutex);
        EXPECT_FALSE(cad.FSelectionEventMutex);
    }
};

TEST_F(ContainerEdit, OpeningMovesTheChildrenIntoThePlanAndClosingReadsThemBack)
{
    TBaseShape *outside = box(100);
    TContainerObject *c = container({ 1, 2, 3 });
    const QString guid = c->FGUID;
    // A selected child makes the later check meaningful that working copies arrive unselected.
    c->Childs()[0]->SetSelected(true);
    cad.MoveShape(outside, 0, 0);
    // Without a record in the history beforehand, the zero after opening would prove nothing.
    ASSERT_GT(stack.UndoCount(), 0);
    int counts = 0;
    cad.OnShapesCountChanged = [&](TObject *) { ++counts; };

    cad.SetActiveContainer(c);
    expectReleased("after opening");
    EXPECT_EQ(counts, 0) << "the working copies arrive without count events";
    EXPECT_TRUE(cad.IsContainerActive());
    EXPECT_EQ(stack.UndoCount() + stack.RedoCount(), 0) << "the history before is gone";
    EXPECT_TRUE(c->Childs().isEmpty());
    // The order is now the outside box, the container, then the copies at 1, 2 and 3 in places 2
    // to 4; the indices below depend on it.
    ASSERT_EQ(cad.Shapes.size(), 5);
    EXPECT_TRUE(outside->FPreCalcContBlocked);
    EXPECT_TRUE(c->FPreCalcContBlocked);
    EXPECT_FALSE(outside->FPreCalcActive) << "blocked shapes are shown, not edited";
    for (int i = 2; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(cad.Shapes[i]->FPreCalcContBlocked);
        EXPECT_FALSE(cad.Shapes[i]->Selected());
        EXPECT_TRUE(cad.Shapes[i]->FPreCalcActive);
    }
    EXPECT_EQ(leftEdges(cad.Shapes.mid(2)), (QList<float> { 1, 2, 3 }));

    // A second opening while one is open changes nothing.
    TContainerObject *other = container({ 9 });
    // Blocked by hand because it joins the plan while c is open: closing leaves blocked shapes
    // where they are, whereas the unblocked box added further down is read back as a child.
    other->FPreCalcContBlocked = true;
    cad.SetActiveContainer(other);
    EXPECT_EQ(cad.FActiveContainer.AContainerGUID, guid);
    EXPECT_EQ(other->Childs().size(), 1);

    // Edit: move the first copy, delete the second, add a new shape.
    cad.MoveShape(cad.Shapes[2], 10, 0);
    // Place 3 holds the copy at 2. The first copy went from 1 to 11 and the new box stands at 30,
    // which gives 11, 3, 30 after closing.
    cad.DeleteShape(3);
    box(30);
    // The edits may have raised events of their own, so both counters start again and measure the
    // closing alone.
    counts = 0;
    repaints = 0;
    cad.EndActiveContainer();
    expectReleased("after closing");
    EXPECT_EQ(counts, 0);
    EXPECT_EQ(repaints, 1) << "the closed plan is shown at once";
    EXPECT_FALSE(cad.IsContainerActive());
    ASSERT_EQ(cad.Shapes.size(), 3) << "the outside box, the container and the other one";
    c = containerByGUID(guid);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(leftEdges(c->Childs()), (QList<float> { 11, 3, 30 }));
    for (const TBaseShape *s : cad.Shapes)
        EXPECT_FALSE(s->FPreCalcContBlocked);
    for (const TBaseShape *child : c->Childs()) {
        EXPECT_FALSE(child->Selected());
        EXPECT_FALSE(child->FPreCalcContBlocked);
    }
    EXPECT_TRUE(outside->FPreCalcActive);

    // Open again: the children come back as they were closed; closing without edits keeps them.
    cad.SetActiveContainer(c);
    // Three shapes now stand before the copies, the outside box and the two containers, so the
    // copies begin at place 3 instead of 2.
    EXPECT_EQ(leftEdges(cad.Shapes.mid(3)), (QList<float> { 11, 3, 30 }));
    cad.EndActiveContainer();
    EXPECT_EQ(leftEdges(containerByGUID(guid)->Childs()), (QList<float> { 11, 3, 30 }));
    EXPECT_EQ(cad.Shapes.size(), 3);
}

TEST_F(ContainerEdit, AnInnerSymbolContainerIsDissolvedIntoNumberedParts)
{
    TContainerObject *c = container({ 1 });
    auto *inner = dynamic_cast<TContainerObject *>(cad.NewShape(soContainer));
    for (const float x : { 5.0f, 6.0f, 7.0f })
        inner->AddShape(freeBox(x));
    // The symbol's fields are set on the container only; its three boxes have to receive them when
    // it is dissolved.
    inner->FSymbolID = 1031;
    inner->FSymbolName = QStringLiteral("Notausgang");
    inner->FShowInLegende = true;
    // The counterpart without a symbol: it is dissolved as well, but its box must not pick up a
    // symbol or a number.
    auto *plain = dynamic_cast<TContainerObject *>(cad.NewShape(soContainer));
    plain->AddShape(freeBox(8));
    c->AddShape(inner);
    c->AddShape(plain);
    const QString guid = c->FGUID;

    cad.SetActiveContainer(c);
    cad.EndActiveContainer();
    c = containerByGUID(guid);
    ASSERT_NE(c, nullptr);
    // The parts take the place of the container they came from, in their own order: 1 stays first,
    // 5, 6 and 7 follow from the symbol, and 8 comes last.
    ASSERT_EQ(leftEdges(c->Childs()), (QList<float> { 1, 5, 6, 7, 8 }));
    for (const TBaseShape *child : c->Childs())
        EXPECT_EQ(dynamic_cast<const TContainerObject *>(child), nullptr);
    const TArrMyShapes &k = c->Childs();
    // Numbering starts at 1 within the symbol, and j happens to be the place among the children
    // too: the box at 6 is k[2] and carries number 2.
    for (int j = 1; j <= 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(k[j]->FSymbolID, 1031);
        EXPECT_EQ(k[j]->FSymbolGrpID, j);
        EXPECT_EQ(k[j]->FSymbolName, QStringLiteral("Notausgang"));
        EXPECT_TRUE(k[j]->FShowInLegende);
    }
    EXPECT_EQ(k[0]->FSymbolID, 0);
    EXPECT_EQ(k[4]->FSymbolID, 0) << "a container without symbol gives plain children";
    EXPECT_EQ(k[4]->FSymbolGrpID, 0);
}

TEST_F(ContainerEdit, ClosingAfterDeletingEveryWorkingCopyLeavesAnEmptyContainer)
{
    box(100);
    TContainerObject *c = container({ 1, 2 });
    const QString guid = c->FGUID;
    cad.SetActiveContainer(c);
    // The copies stand at 2 and 3. Deleting the higher place first keeps the lower index valid.
    cad.DeleteShape(3);
    cad.DeleteShape(2);
    cad.EndActiveContainer();
    ASSERT_NE(containerByGUID(guid), nullptr);
    EXPECT_TRUE(containerByGUID(guid)->Childs().isEmpty());
    EXPECT_EQ(cad.Shapes.size(), 2);
}

TEST_F(ContainerEdit, AContainerThatIsGoneEndsTheModeAndStillRemovesTheWorkingCopies)
{
    TBaseShape *kept = box(100);
    TContainerObject *c = container({ 1, 2 });
    cad.SetActiveContainer(c);
    // The container leaves the plan behind the control's back.
    cad.Shapes.removeOne(c);
    // It is deleted only after it was taken out of the list, so cad.Shapes holds no dangling
    // pointer when the closing goes through it.
    delete c;
    cad.EndActiveContainer();
    EXPECT_FALSE(cad.IsContainerActive());
    // With no container left to take them, the two copies are dropped rather than left behind as
    // ordinary shapes of the plan.
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.Shapes[0], kept);
    EXPECT_FALSE(kept->FPreCalcContBlocked);
}

// A plan loaded (or cleared) while a container is open is no working copy: saving it keeps
// every shape.
TEST_F(ContainerEdit, APlanLoadedWhileAContainerIsOpenIsSavedWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ConverterFixture other;
    for (int i = 0; i < 4; ++i)
        other.cad->AddShape(soRectangle, { MyPoint(float(i), 0), MyPoint(float(i) + 1, 1) });
    const QString source = dir.filePath(QStringLiteral("source.zokcad"));
    other.cad->SaveToFileRAW(source);
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read once and kept, so the stream made from it starts at the beginning of the plan.
    const QByteArray bytes = file.readAll();

    for (const bool load : { true, false }) {
        SCOPED_TRACE(load ? "LoadFromStream" : "Clear, then shapes added");
        // Each round has to start from an empty plan with no container open, as the round before
        // leaves its four shapes behind.
        cad.Clear();
        TContainerObject *c = container({ 1, 2 });
        cad.SetActiveContainer(c);
        ASSERT_TRUE(cad.IsContainerActive());
        if (load) {
            platform::rtl::TMemoryStream stream(bytes);
            ASSERT_TRUE(cad.LoadFromStream(stream));
        } else {
            cad.Clear();
            for (int i = 0; i < 4; ++i)
                box(float(i));
        }
        // The container and its two copies are gone, so these four unblocked shapes are the whole
        // plan. A mode still open would treat them like working copies.
        ASSERT_EQ(cad.Shapes.size(), 4);
        const QString target = dir.filePath(QStringLiteral("target.zokcad"));
        cad.SaveToFileRAW(target);
        EXPECT_FALSE(cad.IsContainerActive());
        EXPECT_EQ(cad.Shapes.size(), 4);
        ConverterFixture back;
        ASSERT_TRUE(back.cad->LoadFromFileRAW(target));
        // The loaded plan can be compared in full with its source. The boxes added after Clear
        // have no such source plan, so their number is compared.
        if (load)
            EXPECT_EQ(describe(*back.cad, false), describe(*other.cad, false));
        else
            EXPECT_EQ(back.cad->Shapes.size(), 4);
    }
}

// Closing a grouping: nothing without one begun; with one, the collected shapes become one
// group of the plan and the new count is reported.
TEST_F(ContainerEdit, EndGroupClosesOnlyAGroupingBegun)
{
    int counts = 0;
    cad.OnShapesCountChanged = [&](TObject *) { ++counts; };
    cad.EndGroup();
    EXPECT_EQ(counts, 0);
    EXPECT_TRUE(cad.Shapes.isEmpty());
    cad.BeginGroup(true);
    box(1);
    box(2);
    EXPECT_TRUE(cad.Shapes.isEmpty()) << "collected, not yet in the plan";
    // Collecting may already have reported counts; from here on only the closing of the group is
    // measured.
    counts = 0;
    cad.EndGroup();
    EXPECT_GT(counts, 0);
    ASSERT_EQ(cad.Shapes.size(), 1);
    const auto *g = dynamic_cast<const TGroupedObject *>(cad.Shapes[0]);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(leftEdges(g->Childs()), (QList<float> { 1, 2 }));
    EXPECT_EQ(cad.FTempGroupObject, nullptr);
}

struct ContainerEditFailingCopy : ContainerEdit
{
    // Holds the entry replaced for the suite, or stays empty when none was registered for this
    // kind.
    inline static QList<TShapeClassEntry> replaced;
    static void SetUpTestSuite()
    {
        // The entry is copied by value before the new class is registered, so the former one can
        // be put back even after it was overwritten. The registration is shared by all tests of
        // the program, hence the restoring at the end of the suite.
        if (const TShapeClassEntry *entry = FindShapeClass(soNoteObject))
            replaced.append(*entry);
        RegisterShapeClass(ShapeClassEntry<TFailingCopyShape>(soNoteObject));
    }
    static void TearDownTestSuite()
    {
        for (const TShapeClassEntry &entry : std::as_const(replaced))
            RegisterShapeClass(entry);
        replaced.clear();
    }
};

TEST_F(ContainerEditFailingCopy, ACopyThatRaisesLeavesEventsAndUndoOn)
{
    box(100);
    // Opening: the second child cannot be copied.
    TContainerObject *c = container({ 1 });
    // The failing child stands between two good ones, so one copy has already been made when the
    // exception comes and has to be taken back.
    c->AddShape(cad.NewShape(soNoteObject));
    c->AddShape(freeBox(3));
    EXPECT_THROW(cad.SetActiveContainer(c), platform::rtl::Exception);
    expectReleased("after the opening raised");
    EXPECT_FALSE(cad.IsContainerActive());
    EXPECT_EQ(cad.Shapes.size(), 2) << "the copies made so far left the plan";
    EXPECT_EQ(c->Childs().size(), 3) << "the container keeps its children";
    for (const TBaseShape *s : cad.Shapes)
        EXPECT_FALSE(s->FPreCalcContBlocked);

    // Closing: a shape that cannot be copied was added while the container was open.
    TContainerObject *d = container({ 5, 6 });
    const QString guid = d->FGUID;
    cad.SetActiveContainer(d);
    // Added only after opening, since as a child it would already have made the opening fail. It
    // follows the copies of 5 and 6, so these are copied first and a half-filled container would
    // show.
    cad.AddShape(cad.NewShape(soNoteObject));
    const qsizetype open = cad.Shapes.size();
    EXPECT_THROW(cad.EndActiveContainer(), platform::rtl::Exception);
    expectReleased("after the closing raised");
    EXPECT_TRUE(cad.IsContainerActive()) << "still open, nothing lost";
    EXPECT_EQ(cad.Shapes.size(), open);
    EXPECT_TRUE(containerByGUID(guid)->Childs().isEmpty()) << "no half copy";
    // The last place is that of the shape which cannot be copied. Once it is gone, the same
    // closing succeeds and gives back 5 and 6.
    cad.FastDeleteShape(int(open) - 1);
    cad.EndActiveContainer();
    EXPECT_EQ(leftEdges(containerByGUID(guid)->Childs()), (QList<float> { 5, 6 }));
    // A real edit shows that undo works again, beyond the flags having been reset.
    cad.MoveShape(box(7), 1, 0);
    EXPECT_GT(stack.UndoCount(), 0) << "undo records again";
}

// The banner's rectangle, right and bottom edges outside; its hot form only over it and only
// while a container is open.
TEST_F(ContainerEdit, BannerHitAndHotForm)
{
    const int r = cad.RulerOffset;
    struct Case
    {
        int X, Y;
        bool Over;
    };
    // The banner covers 270 by 30 pixels from r + 10: x = r + 279 and y = r + 39 are the last
    // hits, while r + 280, r + 40 and r + 9 lie just outside.
    const Case cases[] = { { r + 10, r + 10, true }, { r + 279, r + 39, true },
        { r + 280, r + 20, false }, { r + 20, r + 40, false }, { r + 9, r + 20, false },
        { r + 100, r + 9, false } };
    // Even the points marked as hits must miss here, since the place alone is not enough.
    for (const Case &k : cases)
        EXPECT_FALSE(cad.IsOverContainerBanner(k.X, k.Y)) << "no container open";
    TContainerObject *c = container({ 1 });
    cad.SetActiveContainer(c);
    for (const Case &k : cases)
        EXPECT_EQ(cad.IsOverContainerBanner(k.X, k.Y), k.Over) << k.X << "," << k.Y;

    // The hit test needs no drawing, but the pixels below do: the surface must have its size and
    // be painted before a colour is read.
    cad.SetClientSize(400, 400);
    cad.Paint();
    platform::canvas::TCanvas &surface = cad.GetCanvas();
    // Below the banner's text, inside its frame.
    const int fx = r + 275, fy = r + 37;
    const TColor cold = surface.Pixel(fx, fy);
    EXPECT_EQ(cold, cad.RulerColor) << "the banner as Paint draws it";
    // At r + 5 the mouse is left of and above the banner, so the call must leave the pixel as
    // Paint made it.
    cad.HighlightContainerBanner(r + 5, r + 5, surface);
    EXPECT_EQ(surface.Pixel(fx, fy), cold) << "not over the banner";
    cad.HighlightContainerBanner(r + 50, r + 20, surface);
    EXPECT_EQ(surface.Pixel(fx, fy), TColor(0x0AC0F5));
    EXPECT_EQ(surface.Pixel(r + 10, r + 10), platform::canvas::clBlack) << "its frame";
    EXPECT_TRUE(cad.ControlSurface().save(
        QDir(testsupport::artifactsDir(QStringLiteral("plan"))).filePath(QStringLiteral("container-banner-hot.png"))));
}

} // namespace

// It stands after the unnamed namespace but can still use the fixture, whose name stays visible in
// the rest of this source file.
TEST_F(ContainerEdit, ClearForgetsTheOpenContainer)
{
    TContainerObject *c = container({ 1 });
    cad.SetActiveContainer(c);
    ASSERT_TRUE(cad.IsContainerActive());
    cad.Clear();
    EXPECT_FALSE(cad.IsContainerActive());
}
