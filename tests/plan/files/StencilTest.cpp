// Stencils: symbol data, sizing, insertion at a point or into a group, and the hand-over to
// the paste tool.
#include "PlanFileFixture.h"

#include "plan/shapes/GroupedObject.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

using namespace plan;
using namespace plantest;

namespace {

// Ten different values, so that comparing the whole array also notices swapped or shifted entries.
const std::array<QString, 10> texts = { QStringLiteral("t1"), QStringLiteral("t2"),
    QStringLiteral("t3"), QStringLiteral("t4"), QStringLiteral("t5"), QStringLiteral("t6"),
    QStringLiteral("t7"), QStringLiteral("t8"), QStringLiteral("t9"), QStringLiteral("t10") };

struct Stencil : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    QTemporaryDir dir;
    int countEvents = 0;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.OnShapesCountChanged = [this](TObject *) { ++countEvents; };
    }

    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }

    // Takes the plan as a parameter because it draws both in the plan under test and in the
    // short-lived plans that produce stencil files.
    static TBaseShape *rect(TZokCad &c, float x1, float y1, float x2, float y2)
    {
        TBaseShape *r = c.AddShape(soRectangle, { MyPoint(x1, y1), MyPoint(x2, y2) });
        r->SetLineWidthMM(0);
        return r;
    }

    // A stencil of one rectangle whose box is 4 x 2 m, away from the origin.
    QString boxStencil()
    {
        // The box runs from (10, 20) to (14, 22). Since no test inserts it there, a missing move
        // to the insertion point shows up in the coordinates.
        TZokCad s(&platform::canvas::ConverterScreenDensity());
        rect(s, 10, 20, 14, 22);
        const QString file = path("box.zokshp");
        s.SaveShapesToFile(s.Shapes, file, false);
        return file;
    }

    // A stencil of one group of three rectangles, the first on a layer of the stencil.
    QString groupStencil()
    {
        TZokCad s(&platform::canvas::ConverterScreenDensity());
        TLayer *layer = s.AddLayer(s.Layers, QStringLiteral("symbol"), QString());
        for (int i = 0; i < 3; ++i)
            rect(s, i, 0, i + 1, 1)->SetSelected(true);
        // Shapes[0] is the first rectangle here. GroupSelected then replaces the three rectangles
        // by one group, so the same expression two lines down puts the group on the layer. Both
        // end up with a layer GUID in the file, which is saved with its layers to keep them.
        s.Shapes[0]->FLayer = layer->GUID;
        s.GroupSelected();
        s.Shapes[0]->FLayer = layer->GUID;
        const QString file = path("group.zokshp");
        s.SaveShapesToFile(s.Shapes, file, true);
        return file;
    }

    static void box(const TBaseShape *s, TMyPoint &tl, TMyPoint &rb)
    {
        tl = s->GetTopLeft();
        rb = s->GetRightBottom();
    }
};

TEST_F(Stencil, SizesByHeightOrBySettingsAtAnyZoom)
{
    const QString file = boxStencil();
    cad.StencilSettings.WidthMM = 30;
    cad.StencilSettings.HeighMM = 10;
    // With the aspect kept, the 4 x 2 box could not become the 1 x 3 one that the cases with
    // height 0 expect.
    cad.StencilSettings.KeepAspect = false;
    // At 1:100 a paper millimetre is 0.1 m. The settings give a box 10 mm wide and 30 mm high
    // (the height setting makes the width): 1 x 3 m. A positive height of 20 mm is 2 m at any
    // zoom and keeps the stencil's proportions (4 wide per 2 high).
    struct Case
    {
        // The sign selects the unit: negative is a height in metres, zero takes the settings,
        // positive is paper millimetres. For -2.5 the box becomes 2.5 m high and, at 4 wide per 2
        // high, 5 m wide at either zoom.
        double height;
        float zoom;
        // The tolerance is a fraction of the expected size. At 0.02 a height of 3 m may be off by
        // 0.06 m; the same case at zoom 4 has to be closer, within 0.015 m.
        double width, expectedHeight, tolerance;
    } cases[] = {
        { -2.5, 1, 5, 2.5, 1e-4 },
        { -2.5, 4, 5, 2.5, 1e-4 },
        { 0, 1, 1, 3, 0.02 },
        { 0, 4, 1, 3, 0.005 },
        { 20, 1, 4, 2, 0.005 },
        { 20, 4, 4, 2, 0.005 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " zoom " << c.zoom);
        cad.Clear();
        cad.SetZoom(c.zoom);
        cad.ImportShapeFromStencil(file, QStringLiteral("Kasten"), MyPoint(3, 7), 0, false,
            c.height, texts, nullptr);
        ASSERT_EQ(cad.Shapes.size(), 1);
        TMyPoint tl, rb;
        box(cad.Shapes[0], tl, rb);
        // The insertion point becomes the top left corner of the box, whatever its size.
        EXPECT_NEAR(tl.X, 3, 1e-4);
        EXPECT_NEAR(tl.Y, 7, 1e-4);
        EXPECT_NEAR(rb.X - tl.X, c.width, c.tolerance * c.width);
        EXPECT_NEAR(rb.Y - tl.Y, c.expectedHeight, c.tolerance * c.expectedHeight);
    }
}

TEST_F(Stencil, InsertsWithSymbolDataAsOneStep)
{
    const QString file = groupStencil();
    // 7 is a real symbol and 0 means none. The group takes the name, the texts and the ID in both
    // cases, but its children are numbered just for an ID above zero.
    for (const int symbolID : { 7, 0 }) {
        SCOPED_TRACE(symbolID);
        cad.Clear();
        countEvents = 0;
        // Read after Clear, so the check for exactly one more step does not depend on what the
        // previous pass or the clearing left on the stack.
        const int steps = cad.UndoRedoStack().UndoCount();
        cad.ImportShapeFromStencil(file, QStringLiteral("Melder"), MyPoint(1, 1), symbolID, true,
            -1, texts, nullptr);
        ASSERT_EQ(cad.Shapes.size(), 1);
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps + 1);
        // The insertion reports its shapes itself, and the stencil command once more at its end.
        EXPECT_GE(countEvents, 1);
        const auto *g = dynamic_cast<const TGroupedObject *>(cad.Shapes[0]);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->FName, QStringLiteral("Melder"));
        EXPECT_EQ(g->FSymbolName, QStringLiteral("Melder"));
        EXPECT_EQ(g->FSymbolID, symbolID);
        EXPECT_TRUE(g->FShowInLegende);
        EXPECT_EQ(g->F_SP, texts);
        ASSERT_EQ(g->Childs().size(), 3);
        for (int k = 0; k < 3; ++k) {
            const TBaseShape *child = g->Childs()[k];
            // Numbering starts at 1 in child order, so the three children get 1, 2 and 3, and 0
            // stays free for children without a symbol.
            EXPECT_EQ(child->FSymbolGrpID, symbolID > 0 ? k + 1 : 0) << k;
            EXPECT_EQ(child->FSymbolID, symbolID) << k;
            EXPECT_EQ(child->FSymbolName, QStringLiteral("Melder")) << k;
            EXPECT_EQ(child->F_SP, texts) << k;
            // The children share the symbol's name, ID and texts, but the shape name is given to
            // the group alone.
            EXPECT_NE(child->FName, QStringLiteral("Melder")) << k;
        }
        EXPECT_FALSE(cad.UndoBlocked());
        EXPECT_FALSE(cad.FShapesCountEventMutex);
    }
}

TEST_F(Stencil, EachReadAndEachInsertGetsItsOwnGUIDs)
{
    const QString file = boxStencil();
    QSet<QString> seen;
    for (int i = 0; i < 2; ++i) {
        cad.ImportShapeFromStencil(file, QString(), MyPoint(0, 0), 0, false, -1, texts, nullptr);
        // Still one on the second pass: each import replaces the stencil list instead of adding to
        // it.
        ASSERT_EQ(cad.StencilShapes.size(), 1);
        seen.insert(cad.StencilShapes[0]->FGUID);
        seen.insert(cad.Shapes.last()->FGUID);
    }
    // Two passes with one stencil shape and one inserted shape each make four GUIDs. Fewer would
    // mean that an inserted copy kept its stencil's GUID or that a second read repeated the first.
    EXPECT_EQ(seen.size(), 4);
}

TEST_F(Stencil, InsertedIntoAGroupAddsNothingAtTheTopLevel)
{
    const QString file = boxStencil();
    for (int i = 0; i < 2; ++i)
        rect(cad, i, 0, i + 1, 1)->SetSelected(true);
    cad.GroupSelected();
    ASSERT_EQ(cad.Shapes.size(), 1);
    auto *group = dynamic_cast<TGroupedObject *>(cad.Shapes[0]);
    ASSERT_NE(group, nullptr);
    // The last argument names the group that receives the stencil; the other tests pass null and
    // insert at the top level.
    cad.ImportShapeFromStencil(file, QStringLiteral("innen"), MyPoint(5, 5), 0, false, -1, texts,
        group);
    EXPECT_EQ(cad.Shapes.size(), 1);
    // The two rectangles grouped above plus the inserted one, which goes to the end of the list.
    ASSERT_EQ(group->Childs().size(), 3);
    EXPECT_EQ(group->Childs().last()->FName, QStringLiteral("innen"));
    // The point is taken in plan coordinates and not relative to the group, whose own rectangles
    // cover x from 0 to 2.
    EXPECT_NEAR(group->Childs().last()->GetTopLeft().X, 5, 1e-4);
}

TEST_F(Stencil, PasteHandsTheStencilToThePasteTool)
{
    const QString file = groupStencil();
    // UseOptions switches these defaults on. KeepRatio then has to turn up on the stencil group
    // below, which shows that pasting applies the plan's defaults.
    cad.DefaultMiscOptions.UseOptions = true;
    cad.DefaultMiscOptions.KeepRatio = true;
    // Starts from a different mode, so that the check below proves the call itself switched to the
    // paste tool.
    cad.SetOperationMode(omSelecting);
    cad.PasteShapeFromStencil(file, QStringLiteral("Melder"), 7, true, 0, texts);
    EXPECT_EQ(cad.OperationMode(), omPasteFromStencil);
    // Nothing joins the plan yet and no count event fires; the call just prepares the stencil for
    // the tool.
    EXPECT_TRUE(cad.Shapes.isEmpty());
    EXPECT_EQ(countEvents, 0);
    ASSERT_EQ(cad.StencilShapes.size(), 1);
    ASSERT_EQ(cad.OperationShapes.size(), 1);
    // Compares pointers: the tool's operation shape refers to the very object in the stencil list.
    EXPECT_EQ(cad.OperationShapes[0]->RefShape, cad.StencilShapes[0]);
    const auto *g = dynamic_cast<const TGroupedObject *>(cad.StencilShapes[0]);
    ASSERT_NE(g, nullptr);
    // The group and its first child carried a layer GUID in the file. It is cleared on both, since
    // that layer belongs to the stencil's document.
    EXPECT_TRUE(g->FLayer.isEmpty());
    EXPECT_TRUE(g->KeepRatio());
    EXPECT_FALSE(g->Selected());
    ASSERT_EQ(g->Childs().size(), 3);
    for (int k = 0; k < 3; ++k) {
        const TBaseShape *child = g->Childs()[k];
        EXPECT_TRUE(child->FLayer.isEmpty()) << k;
        EXPECT_EQ(child->FSymbolGrpID, k + 1) << k;
        // The children share one temporary group number, while FSymbolGrpID tells them apart.
        EXPECT_EQ(child->GrpTempID(), 1) << k;
        EXPECT_EQ(child->GrpTempIDKeepSymbols(), 1) << k;
    }
    // The stencil was scaled into the box from the origin.
    EXPECT_NEAR(g->GetTopLeft().X, 0, 1e-4);
    EXPECT_NEAR(g->GetTopLeft().Y, 0, 1e-4);
    EXPECT_FALSE(cad.FShapesCountEventMutex);
    EXPECT_FALSE(cad.FSelectionEventMutex);
    EXPECT_FALSE(cad.UndoBlocked());

    // A missing stencil starts the tool with nothing to place and inserts nothing.
    cad.PasteShapeFromStencil(path("missing.zokshp"), QString(), 0, false, 0, texts);
    // The tool starts even though there is nothing to read. Both lists must be empty, so the
    // stencil of the previous call cannot be placed by mistake.
    EXPECT_EQ(cad.OperationMode(), omPasteFromStencil);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    EXPECT_TRUE(cad.StencilShapes.isEmpty());
    cad.ImportShapeFromStencil(
        path("missing.zokshp"), QString(), MyPoint(0, 0), 0, false, 0, texts, nullptr);
    EXPECT_TRUE(cad.Shapes.isEmpty());
}

TEST_F(Stencil, DamagedStencilsLeaveTheHoldsAndOptionsAsTheyWere)
{
    // All flags are set and two are then cleared, so the pattern is mixed. Code that put the flags
    // back to one common value would not reproduce the string taken below.
    setAllDefaultFlags(cad, true);
    cad.DefaultDoorOptions.UseOptions = false;
    cad.DefaultBSPropertiesOptions.UseOptions = false;
    const QString flags = defaultFlags(cad);
    QFile source(groupStencil());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    int failures = 0;
    // Covers each length from the empty file to the whole stencil, and each is both inserted and
    // pasted, as the two calls take and release their holds separately.
    for (qsizetype n = 0; n <= bytes.size(); ++n) {
        QFile damaged(path("damaged.zokshp"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(bytes.left(n));
        // Closing flushes the bytes, so the import opens a file of exactly n bytes.
        damaged.close();
        for (const bool paste : { false, true }) {
            try {
                if (paste)
                    cad.PasteShapeFromStencil(path("damaged.zokshp"), QString(), 3, false, 0, texts);
                else
                    cad.ImportShapeFromStencil(
                        path("damaged.zokshp"), QString(), MyPoint(0, 0), 3, false, 0, texts, nullptr);
            } catch (const platform::rtl::Exception &) {
            }
            // The default options belong to the state to be restored too: a read that raises
            // halfway must leave them as set above, with undo, both events and the read depth back
            // at rest.
            const bool released = !cad.UndoBlocked() && !cad.FShapesCountEventMutex
                && !cad.FSelectionEventMutex && cad.FShapeReadDepth == 0
                && defaultFlags(cad) == flags;
            if (!released && failures++ < 5)
                ADD_FAILURE() << "truncation " << n << (paste ? " paste" : " insert")
                              << " left a hold or the options behind";
        }
    }
}

} // namespace
