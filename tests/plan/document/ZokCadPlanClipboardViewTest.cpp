// Copy in one control, paste in another through the system clipboard, placed with the mouse
// in the second control's view: the plan file of the second equals the first but for GUIDs.
#include "tests/plan/view/PlanViewMouseFixture.h"

#include "tests/plan/clipboard/PlanShapesText.h"

#include "plan/shapes/Wall.h"

#include <QTemporaryDir>

using namespace plan;
using namespace plantest;

namespace {

using PlanClipboardView = PlanViewMouse;

TEST_F(PlanClipboardView, PasteWithTheMouseInAnotherControlGivesTheSamePlan)
{
    ConverterFixture source;
    TZokCad &a = *source.cad;
    a.SetRatio(100);
    addBasicShapes(a, 2, 3);
    addAnnotationShapes(a, 2, 3);
    for (TBaseShape *s : a.Shapes)
        s->SetSelected(true);
    a.CopySelectedShapesToClipboard2();
    ASSERT_TRUE(cad.ClipboardHasZokFormat());
    const TMyPoint corner = a.FPasteOffset;

    // The mouse over the spot, the paste, a move there with the copies and the click.
    const QPoint at = px(corner.X, corner.Y);
    moveHeld(at - QPoint(40, 30), Qt::NoButton);
    cad.PasteShapesFromClipboard2();
    ASSERT_EQ(cad.OperationMode(), omPasteShapesFromClipboard);
    ASSERT_EQ(cad.OperationShapes.size(), a.Shapes.size());
    moveHeld(at, Qt::NoButton);
    savePicture("clipboard-paste-at-the-mouse.png");
    cad.UndoRedoStack().Clear();
    press(at);
    release(at);

    EXPECT_EQ(cad.OperationMode(), omSelecting);
    ASSERT_EQ(cad.Shapes.size(), a.Shapes.size());
    ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    EXPECT_EQ(cad.UndoRedoStack().UndoList().back().ActionID, uaPASTE);
    EXPECT_EQ(cad.UndoRedoStack().UndoList().back().Elements.Count(), a.Shapes.size());
    // The copies' corner lies where the snapped mouse put it.
    const TMyPoint first = cad.Shapes[0]->Points[0];
    const double dx = double(first.X) - a.Shapes[0]->Points[0].X;
    const double dy = double(first.Y) - a.Shapes[0]->Points[0].Y;
    EXPECT_LT(std::abs(dx), 0.02);
    EXPECT_LT(std::abs(dy), 0.02);

    // Saved as a plan file and read back into a third control: the first plan, moved by the
    // placement.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("pasted.zokcad"));
    cad.SaveToFileRAW(file);
    ConverterFixture reader;
    ASSERT_TRUE(reader.cad->LoadFromFileRAW(file));
    ASSERT_EQ(reader.cad->Shapes.size(), a.Shapes.size());
    for (int i = 0; i < a.Shapes.size(); ++i)
        EXPECT_NE(reader.cad->Shapes[i]->FGUID, a.Shapes[i]->FGUID);
    EXPECT_EQ(pastedShapesText(*reader.cad).toStdString(), pastedShapesText(a, dx, dy).toStdString());
}

} // namespace
