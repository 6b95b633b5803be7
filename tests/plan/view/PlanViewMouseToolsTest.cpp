// Tools of the plan view that answer the mouse without drawing: the pipette's pointer and
// colour, and the request to open an external reference by a double click.
#include "tests/plan/view/PlanViewMouseFixture.h"

#include "plan/shapes/XRefObject.h"

#include <QTemporaryDir>

using namespace plan;
using namespace plantest;

namespace {

// The pipette hides the system pointer while it draws its own mark, and keeps the colour
// under the mouse as the plan shows it; leaving the tool gives the pointer back.
TEST_F(PlanViewMouse, ThePipetteHidesThePointerAndReadsTheColourUnderIt)
{
    TBaseShape *box = cad.NewShape(soRectangle);
    for (const TMyPoint &p : { MyPoint(2, 2), MyPoint(5, 2), MyPoint(5, 4), MyPoint(2, 4) })
        box->AddPoint(p);
    box->FSolidFuellung = true;
    box->SetBrushColor(0x3060C0, cmOBJECTDefinesColor);
    cad.AddShape(box);
    cad.Repaint();
    const QPoint inside = px(2.6f, 2.5f);
    const QPoint outside = px(8.0f, 4.0f);
    const QColor shown = view->grab().toImage().pixelColor(outside);
    cad.SetOperationMode(omPipette);

    moveHeld(inside, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::BlankCursor);
    // Colours are kept as 0xBBGGRR.
    EXPECT_EQ(cad.FLastPipetteColor, 0x3060C0);

    moveHeld(outside, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::BlankCursor);
    EXPECT_EQ(cad.FLastPipetteColor,
        platform::canvas::TColor(shown.red() | shown.green() << 8 | shown.blue() << 16));

    // Any other tool shows the pointer again, also one that keeps the pointer it finds.
    cad.SetOperationMode(omMeasureLine);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    cad.SetOperationMode(omPipette);
    moveHeld(inside, Qt::NoButton);
    cad.SetOperationMode(omSelecting);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}

// A double click on an external reference asks the host to open it and leaves nothing
// selected; a single click selects it and asks nothing.
TEST_F(PlanViewMouse, ADoubleClickOnAnExternalReferenceAsksTheHostToOpenIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString referred = dir.filePath(QStringLiteral("referred.zokcad"));
    {
        ConverterFixture other;
        other.cad->AddShape(soRectangle, { MyPoint(1, 1), MyPoint(3, 2) });
        other.cad->SaveToFileRAW(referred);
    }
    auto *xref = dynamic_cast<TXRefObject *>(cad.NewShape(soXRef));
    ASSERT_TRUE(xref);
    for (const TMyPoint &p : { MyPoint(2, 2), MyPoint(6, 2), MyPoint(6, 5), MyPoint(2, 5) })
        xref->AddPoint(p);
    xref->SetReferenceFile(referred);
    cad.AddShape(xref);
    cad.Repaint();

    // The host that takes presses on shapes is the one asked to open references.
    int pressesSeen = 0;
    cad.OnShapeMouseDown = [&pressesSeen](TObject *, TMouseButton, TShiftState, int, int,
                               bool &) { ++pressesSeen; };
    QList<TBaseShape *> asked;
    cad.OnRequestXRefEvent = [&asked](TObject *ASender) {
        auto *sender = dynamic_cast<TZokCad::TPressedShapeSender *>(ASender);
        asked.append(sender ? sender->Shape : nullptr);
    };
    // On the left edge of the frame.
    const QPoint onEdge = px(2.0f, 3.5f);
    press(onEdge);
    release(onEdge);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(xref->Selected());

    send(QEvent::MouseButtonDblClick, onEdge, Qt::LeftButton, Qt::LeftButton);
    release(onEdge);
    EXPECT_EQ(pressesSeen, 2);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first(), xref);
    EXPECT_FALSE(xref->Selected());
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.CountAllShapes(), 1);
}

} // namespace
