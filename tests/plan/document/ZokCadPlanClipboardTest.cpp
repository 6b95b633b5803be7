// The plan clipboard: copies with their anchors, the control's own and a shared clipboard,
// the interactive and the n-fold paste with their undo steps, cut, and the stream that goes
// onto the system clipboard.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/PlanValueStream.h"
#include "plan/document/SystemClipboard.h"
#include "plan/document/ZokCadClipboard.h"
#include "plan/core/PlanGraphics.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/GraphicObject.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Wall.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace plan;
using namespace plantest;

namespace {

struct PlanClipboard : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    int clipboardEvents = 0;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.OnClipboardChanged = [this](TObject *) { ++clipboardEvents; };
    }
    TBaseShape *rect(float x, float y, float w = 1, float h = 1)
    {
        return cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + w, y + h) });
    }
    // A 4 m wall along y = 0 with a 1 m door at 1 m.
    TBaseShape *wallWithDoor(TWallSet *&ASet)
    {
        ASet = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0) });
        std::unique_ptr<TBaseShape> model(cad.NewShape(soDoor));
        model->AddPoint(MyPoint(0, 0));
        model->AddPoint(MyPoint(1, 0));
        model->FDistToPivot = 1;
        model->FLaenge = 1;
        ASet->Walls[0]->AddShapeOnWall(model.get());
        cad.DoPreCalc_VisibilityAndModifiableCheck();
        return ASet->Walls[0]->ShapesOnWall.first();
    }
    int undoElements(int AStep) const
    {
        return cad.UndoRedoStack().UndoList().at(std::size_t(AStep)).Elements.Count();
    }
};

// Three selected shapes whose corners are (5, 5), (2, 8) and (1, 1) in list order: each copy
// carries the smallest corner up to it, the offset is the last, and the copies lie with their
// common corner at the origin while the originals stay selected where they were.
TEST_F(PlanClipboard, CopyAnchorsEachShapeAtTheSmallestCornerSoFar)
{
    const QList<TBaseShape *> originals = { rect(5, 5), rect(2, 8), rect(1, 1), rect(0, 0) };
    for (int i = 0; i < 3; ++i)
        originals[i]->SetSelected(true);
    const double m = originals[0]->GetPenWidthOffset() / 2;

    cad.SetDocumentModified(false);
    cad.CopySelectedShapesToClipboard();

    ASSERT_EQ(cad.ClipboardShapes.size(), 3) << "the unselected shape is not copied";
    EXPECT_FALSE(cad.DocumentModified()) << "a copy changes nothing in the plan";
    EXPECT_EQ(clipboardEvents, 1);
    EXPECT_FLOAT_EQ(cad.FPasteOffset.X, float(1 - m));
    EXPECT_FLOAT_EQ(cad.FPasteOffset.Y, float(1 - m));
    const float anchors[3][2] = { { 5, 5 }, { 2, 5 }, { 1, 1 } };
    const float corners[3][2] = { { 4, 4 }, { 1, 7 }, { 0, 0 } };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TBaseShape *copy = cad.ClipboardShapes[i];
        EXPECT_FLOAT_EQ(copy->FScaleTemp.X, float(anchors[i][0] - m));
        EXPECT_FLOAT_EQ(copy->FScaleTemp.Y, float(anchors[i][1] - m));
        EXPECT_NEAR(copy->Points[0].X, corners[i][0], 1e-5);
        EXPECT_NEAR(copy->Points[0].Y, corners[i][1], 1e-5);
        EXPECT_FALSE(copy->Selected());
        EXPECT_EQ(copy->FGUID, originals[i]->FGUID);
        EXPECT_TRUE(originals[i]->Selected());
    }
    EXPECT_FLOAT_EQ(originals[0]->Points[0].X, 5) << "the originals stay";

    // Nothing selected empties the clipboard.
    cad.DeselectAll();
    cad.CopySelectedShapesToClipboard();
    EXPECT_EQ(cad.ClipboardShapesCount(true), 0);
    EXPECT_FLOAT_EQ(cad.FPasteOffset.X, 1000000);
    EXPECT_FLOAT_EQ(cad.FPasteOffset.Y, 1000000);
}

// A selected door goes to the wall-object list, a selected shape to the shape list; the
// counts and ClearClipboard of the own lists and of a shared clipboard.
TEST_F(PlanClipboard, CountsAndClearOfOwnAndSharedClipboards)
{
    TWallSet *set = nullptr;
    TBaseShape *door = wallWithDoor(set);
    rect(6, 6)->SetSelected(true);
    door->SetSelected(true);

    cad.CopySelectedShapesToClipboard();
    ASSERT_EQ(cad.ClipboardShapes.size(), 1);
    ASSERT_EQ(cad.ClipboardWallShapes.size(), 1);
    EXPECT_EQ(cad.GetShapeType(cad.ClipboardWallShapes[0]), soDoor);
    EXPECT_FALSE(cad.ClipboardWallShapes[0]->Selected());
    EXPECT_EQ(cad.ClipboardShapesCount(false), 1);
    EXPECT_EQ(cad.ClipboardShapesCount(true), 2);
    cad.ClearClipboard();
    EXPECT_EQ(cad.ClipboardShapesCount(false), 0);
    EXPECT_EQ(cad.ClipboardShapesCount(true), 1) << "the own doors and windows stay";

    TZokCadClipboard shared;
    cad.Clipboard = &shared;
    cad.CopySelectedShapesToClipboard();
    EXPECT_EQ(shared.ClipboardShapes.size(), 1);
    EXPECT_EQ(shared.ClipboardWallObjects.size(), 1);
    EXPECT_EQ(cad.ClipboardWallShapes.size(), 1) << "the own lists are not touched";
    EXPECT_EQ(cad.ClipboardShapesCount(true), 2);
    cad.ClearClipboard();
    EXPECT_EQ(shared.Count(), 0) << "a shared clipboard empties both lists";
    EXPECT_EQ(cad.ClipboardShapesCount(true), 0);
    cad.Clipboard = nullptr;
}

// The interactive paste: shapes go into the shape paste, doors alone into the wall-object
// paste, an empty clipboard changes no mode; the content stays for the next paste.
TEST_F(PlanClipboard, InteractivePasteChoosesItsModeFromTheContent)
{
    TWallSet *set = nullptr;
    TBaseShape *door = wallWithDoor(set);
    TBaseShape *box = rect(6, 6);
    cad.SetOperationMode(omSelecting);
    int countEvents = 0;
    cad.OnShapesCountChanged = [&](TObject *) { ++countEvents; };

    const struct
    {
        const char *Name;
        bool Box, Door;
        TOperationMode Mode;
        int Copies;
    } rows[] = {
        { "nothing", false, false, omSelecting, 0 },
        { "a shape and a door", true, true, omPasteShapesFromClipboard, 1 },
        { "a door", false, true, omPasteShapesFromClipboardWallObject, 1 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        cad.SetOperationMode(omSelecting);
        cad.DeselectAll();
        box->SetSelected(row.Box);
        door->SetSelected(row.Door);
        cad.CopySelectedShapesToClipboard();
        countEvents = 0;
        cad.PasteShapesFromClipboard();
        EXPECT_EQ(cad.OperationMode(), row.Mode);
        EXPECT_EQ(cad.OperationShapes.size(), row.Copies);
        EXPECT_EQ(countEvents, 1);
        EXPECT_EQ(cad.ClipboardShapesCount(true), int(row.Box) + int(row.Door));
        EXPECT_EQ(cad.Shapes.size(), 2) << "nothing is inserted yet";
    }
    cad.ClearOperationShapes();
}

// The n-fold paste of two shapes: one paste step of 2n new shapes (none for n = 0), copy k
// of each shape moved by (k + 1) offsets from its anchor; undo removes them all and redo brings
// them back; the earlier history stays; the clipboard's shapes are used up.
TEST_F(PlanClipboard, RepeatedPasteIsOnePasteStep)
{
    const QList<TBaseShape *> originals = { rect(2, 3), rect(4, 3) };
    for (const int n : { 0, 1, 3 }) {
        SCOPED_TRACE(n);
        while (cad.Shapes.size() > 2)
            cad.FastDeleteShape(int(cad.Shapes.size()) - 1);
        cad.UndoRedoStack().Clear();
        for (int k = 0; k < 15; ++k)
            cad.MoveShape(originals[0], 0, 0);
        const int before = cad.UndoRedoStack().UndoCount();
        originals[0]->SetSelected(true);
        originals[1]->SetSelected(true);
        cad.CopySelectedShapesToClipboard();

        cad.PasteShapesFromClipboard(n, 10, 0.5);

        EXPECT_EQ(cad.Shapes.size(), 2 + 2 * n);
        EXPECT_EQ(cad.ClipboardShapesCount(false), 0);
        EXPECT_TRUE(cad.OperationShapes.isEmpty());
        if (n == 0) {
            EXPECT_EQ(cad.UndoRedoStack().UndoCount(), before);
            continue;
        }
        ASSERT_EQ(cad.UndoRedoStack().UndoCount(), before + 1);
        const auto &step = cad.UndoRedoStack().UndoList().back();
        EXPECT_EQ(step.ActionID, uaPASTE);
        EXPECT_EQ(step.Elements.Count(), 2 * n);
        for (int k = 0; k < n; ++k) {
            // Both copies are anchored at the first shape's corner (2, 3) less the margin.
            const TBaseShape *a = cad.Shapes[2 + k];
            const TBaseShape *b = cad.Shapes[2 + n + k];
            EXPECT_NEAR(a->Points[0].X, 2 + (k + 1) * 10.0, 1e-4);
            EXPECT_NEAR(a->Points[0].Y, 3 + (k + 1) * 0.5, 1e-4);
            EXPECT_NEAR(b->Points[0].X, 4 + (k + 1) * 10.0, 1e-4);
            EXPECT_NE(a->FGUID, originals[0]->FGUID);
        }
        const QString firstGUID = cad.Shapes[2]->FGUID;
        cad.UndoLastAction();
        EXPECT_EQ(cad.Shapes.size(), 2);
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), before);
        cad.ReDoLastAction();
        ASSERT_EQ(cad.Shapes.size(), 2 + 2 * n);
        EXPECT_NE(cad.GetShapeByGUID(firstGUID), nullptr);
    }
}

// Cut puts the selection on the own lists and on the system clipboard and deletes it as one
// step.
TEST_F(PlanClipboard, CutCopiesToBothClipboardsAndDeletesInOneStep)
{
    rect(1, 1)->SetSelected(true);
    rect(3, 1)->SetSelected(true);
    rect(5, 1);
    cad.UndoRedoStack().Clear();

    cad.CutSelectedShapesToClipboard();

    EXPECT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.ClipboardShapes.size(), 2);
    ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    EXPECT_EQ(cad.UndoRedoStack().UndoList().back().Elements.Count(), 2);
    ASSERT_TRUE(cad.ClipboardHasZokFormat());
    QByteArray bytes;
    qsizetype size = 0;
    ASSERT_TRUE(systemclipboard::Data(systemclipboard::ZokFormatMimeType(),
        TZokCad::MaxClipboardStreamBytes, bytes, size));
    EXPECT_EQ(bytes, cad.ClpStream.Data());
    EXPECT_EQ(itemIds(bytes).count(4000), 3);
}

// A clipboard shared by two controls: what one copies the other pastes, and the counts of
// both follow the shared lists.
TEST_F(PlanClipboard, SharedClipboardCarriesShapesBetweenControls)
{
    ConverterFixture g;
    TZokCad &other = *g.cad;
    other.SetRatio(100);
    TZokCadClipboard shared;
    cad.Clipboard = &shared;
    other.Clipboard = &shared;
    rect(3, 4, 2, 1)->SetSelected(true);
    cad.CopySelectedShapesToClipboard();
    EXPECT_EQ(other.ClipboardShapesCount(true), 1);
    EXPECT_TRUE(other.ClipboardShapes.isEmpty());

    other.PasteShapesFromClipboard(1, 0, 0);
    ASSERT_EQ(other.Shapes.size(), 1);
    EXPECT_NEAR(other.Shapes[0]->Points[1].X, 5, 1e-5) << "in place: anchor plus offset";
    EXPECT_NE(other.Shapes[0]->FGUID, cad.Shapes[0]->FGUID);
    EXPECT_EQ(cad.ClipboardShapesCount(true), 0) << "the n-fold paste empties the shared one";
    cad.Clipboard = nullptr;
    other.Clipboard = nullptr;
}

// The clipboard shapes that a paste's working copies follow are freed in paste mode: by the
// control itself, by another control sharing the clipboard (a clear or a copy), with the
// clipboard itself, or after the pasting control is gone. The copies let go first, and the
// moves and the release that follow read nothing freed (checked under the sanitizers).
TEST_F(PlanClipboard, FreedClipboardShapesAreNotReadByThePaste)
{
    const struct
    {
        const char *Name;
        bool Shared;
        std::function<void(TZokCad &AOther, std::unique_ptr<TZokCadClipboard> &AShared)> Free;
    } rows[] = {
        { "own clipboard cleared", false,
            [this](TZokCad &, std::unique_ptr<TZokCadClipboard> &) { cad.ClearClipboard(); } },
        { "text pasted over it", false,
            [this](TZokCad &, std::unique_ptr<TZokCadClipboard> &) {
                cad.ClearOperationShapes();
                cad.PasteTextFromClipboard(QStringLiteral("A"));
                cad.ClearClipboard();
            } },
        { "shared clipboard cleared by the other control", true,
            [](TZokCad &AOther, std::unique_ptr<TZokCadClipboard> &) { AOther.ClearClipboard(); } },
        { "other control copies into the shared clipboard", true,
            [](TZokCad &AOther, std::unique_ptr<TZokCadClipboard> &) {
                AOther.CopySelectedShapesToClipboard();
            } },
        { "shared clipboard destroyed", true,
            [this](TZokCad &AOther, std::unique_ptr<TZokCadClipboard> &AShared) {
                AShared.reset();
                cad.Clipboard = nullptr;
                AOther.Clipboard = nullptr;
            } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        ConverterFixture g;
        TZokCad &other = *g.cad;
        auto shared = std::make_unique<TZokCadClipboard>();
        cad.Clipboard = row.Shared ? shared.get() : nullptr;
        other.Clipboard = row.Shared ? shared.get() : nullptr;
        while (!cad.Shapes.isEmpty())
            cad.FastDeleteShape(0);
        cad.SetOperationMode(omSelecting);
        rect(3, 4)->SetSelected(true);
        rect(6, 4)->SetSelected(true);
        // A painted control: its moves draw the copies from their sources.
        cad.SetClientSize(800, 600);
        cad.Paint();
        ASSERT_TRUE(cad.FPainted);
        cad.CopySelectedShapesToClipboard();
        cad.DeselectAll();
        cad.KeybInpPos = TPoint(200, 150);
        cad.PasteShapesFromClipboard();
        ASSERT_EQ(cad.OperationMode(), omPasteShapesFromClipboard);
        ASSERT_EQ(cad.OperationShapes.size(), 2);

        row.Free(other, shared);
        for (const TBaseShape *copy : std::as_const(cad.OperationShapes))
            EXPECT_EQ(copy->RefShape, nullptr);
        const qsizetype copies = cad.OperationShapes.size();
        ASSERT_GT(copies, 0);
        cad.MouseMove(0, 220, 160);
        cad.MouseMove(0, 240, 170);
        cad.MouseUp(mbLeft, 0, 240, 170);
        EXPECT_EQ(cad.Shapes.size(), 2 + copies) << "the copies are inserted where they stay";
        cad.ClearOperationShapes();
        cad.Clipboard = nullptr;
    }

    // The pasting control goes before the shared clipboard: the clipboard tells no one.
    auto shared = std::make_unique<TZokCadClipboard>();
    {
        ConverterFixture g;
        TZokCad &gone = *g.cad;
        gone.Clipboard = shared.get();
        gone.AddShape(soRectangle, { MyPoint(0, 0), MyPoint(1, 1) })->SetSelected(true);
        gone.CopySelectedShapesToClipboard();
        gone.PasteShapesFromClipboard();
        ASSERT_EQ(gone.OperationShapes.size(), 1);
    }
    shared->Clear();
    EXPECT_EQ(shared->Count(), 0);
}

// A text pasted as a shape: Arial, 0.7 m high, at the origin of the clipboard, then placed with
// the mouse.
TEST_F(PlanClipboard, TextPasteStartsTheInteractivePaste)
{
    cad.PasteTextFromClipboard(QStringLiteral("Baustelle"));
    ASSERT_EQ(cad.ClipboardShapes.size(), 1);
    const auto *text = dynamic_cast<const TTextObject *>(cad.ClipboardShapes[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), QStringLiteral("Baustelle"));
    EXPECT_EQ(text->FFont.Name, QStringLiteral("Arial"));
    EXPECT_EQ(cad.OperationMode(), omPasteShapesFromClipboard);
    EXPECT_EQ(cad.OperationShapes.size(), 1);
    cad.ClearOperationShapes();
}

// Pictures become JPEG picture shapes sized by density and scale: 96 x 48 pixels at 96 dpi and
// 1:100 are 2.54 x 1.27 m; one of 120 megapixels is stored reduced to the pixel bound but keeps
// the plan size of its pixels, in time. A null picture starts no paste and is logged.
TEST_F(PlanClipboard, PicturePasteSizesThePictureByDensityAndScale)
{
    ASSERT_EQ(cad.PixelsPerInch(), 96);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    cad.SetErrorDumpFile(dir.path(), QStringLiteral("plan"));
    const struct
    {
        const char *Name;
        int W, H;
        double Width, Height;
    } rows[] = {
        { "96 x 48", 96, 48, 2.54, 1.27 },
        { "12000 x 10000", 12000, 10000, 317.5, 264.5833333 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        cad.SetOperationMode(omSelecting);
        QImage picture(row.W, row.H, QImage::Format_Grayscale8);
        picture.fill(128);
        QElapsedTimer clock;
        clock.start();
        cad.PasteGraphicFromPicture(picture);
        EXPECT_LT(clock.elapsed(), 60000);
        ASSERT_EQ(cad.ClipboardShapes.size(), 1);
        const auto *shape = dynamic_cast<const TGraphicObject *>(cad.ClipboardShapes[0]);
        ASSERT_NE(shape, nullptr);
        ASSERT_NE(dynamic_cast<const TJPEGImage *>(shape->Graphic()), nullptr);
        const TGraphic &graphic = *shape->Graphic();
        EXPECT_LE(qint64(graphic.Width()) * graphic.Height(), TZokCad::MaxClipboardPicturePixels);
        EXPECT_NEAR(double(graphic.Width()) / graphic.Height(), double(row.W) / row.H, 0.01);
        ASSERT_EQ(shape->Points.size(), 4);
        const float expected[4][2] = { { 0, 0 }, { float(row.Width), 0 },
            { float(row.Width), float(row.Height) }, { 0, float(row.Height) } };
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(shape->Points[i].X, expected[i][0], 1e-4);
            EXPECT_NEAR(shape->Points[i].Y, expected[i][1], 1e-4);
        }
        EXPECT_EQ(cad.OperationMode(), omPasteShapesFromClipboard);
        cad.ClearOperationShapes();
    }
    EXPECT_EQ(TZokCad::MaxClipboardPicturePixels, 100000000);

    cad.SetOperationMode(omSelecting);
    cad.PasteGraphicFromPicture(QImage());
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.ClipboardShapesCount(true), 0);
    EXPECT_TRUE(QFile::exists(cad.LogFile().FullFileName()));
}

} // namespace
