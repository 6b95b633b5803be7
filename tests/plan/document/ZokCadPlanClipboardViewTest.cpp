// Copy in one control, paste in another through the system clipboard, placed with the mouse
// in the second control's view: the plan file of the second equals the first but for GUIDs.
#include "tests/plan/view/PlanViewMouseFixture.h"

#include "plan/shapes/Wall.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace plan;
using namespace plantest;

namespace {

// The plan as text, GUIDs and the stored centres of self-centring shapes aside (drags set
// those; nothing reads them), coordinates rounded to 0.1 mm, without the header.
QString planText(TZokCad &ACad, double ADX = 0, double ADY = 0)
{
    ACad.DeselectAll();
    for (TBaseShape *s : ACad.Shapes) {
        if (ADX != 0 || ADY != 0)
            ACad.MoveShape(s, ADX, ADY);
        if (s->FCenterPointMode == cpmCentered)
            s->FCenterPoint = MyPoint(0, 0);
    }
    ACad.UpdateTextAfterRatioChanged();
    // The shapes, not the view's header.
    QString text = describe(ACad, false);
    text = text.mid(text.indexOf(QLatin1Char('\n')) + 1);
    static const QRegularExpression guid(QStringLiteral("\\{[0-9A-F-]{36}\\}"));
    text.replace(guid, QStringLiteral("{guid}"));
    static const QRegularExpression number(QStringLiteral("-?[0-9]+\\.[0-9]+(e-?[0-9]+)?"));
    QString out;
    qsizetype at = 0;
    for (const auto &m : number.globalMatch(text)) {
        out += text.mid(at, m.capturedStart() - at);
        const double v = std::round(m.captured().toDouble() * 10000) / 10000;
        out += QString::number(v == 0 ? 0.0 : v, 'f', 4);
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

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
    EXPECT_EQ(planText(*reader.cad).toStdString(), planText(a, dx, dy).toStdString());
}

} // namespace
