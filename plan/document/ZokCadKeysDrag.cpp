// Dragging over the control and dropping on it. The host's events decide about anything
// dragged; the control itself places only the stencil copies of the paste tool, which a host
// made when its stencil drag began (PasteShapeFromStencil): their box starts at the plan
// origin, so a target point is also their move.
#include "plan/document/ZokCad.h"

namespace plan {

void TZokCad::DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept)
{
    if (OnDragOver)
        OnDragOver(Source, X, Y, State, Accept);
    if (FOperationMode != omPasteFromStencil)
        return;
    if (!FFocused && MouseHost)
        MouseHost->TakeFocus();
    const TMyPoint L = LogicalFromDrawPoint(MyPoint(float(X), float(Y)));
    double dx = L.X;
    double dy = L.Y;
    if (!FAltPressed)
        ScanForDynReferecneLinesRange();
    if (!FShiftPressed) {
        TMyPoint Q;
        bool objectSnapped = false;
        SnapPoint(L, Q, objectSnapped);
        TMySPoint offset;
        bool snapped = false;
        if (ShowDynamicReferenceLines)
            snapped = SnapToDynReferenceLines(
                Q, Q.X, Q.Y, moveInitPtTopLeft, moveInitPtBottomRight, offset);
        if (!snapped)
            SnapBoxToReferenceLines(Q, Q.X, Q.Y, moveInitPtTopLeft, moveInitPtBottomRight, offset);
        dx = offset.X;
        dy = offset.Y;
    }
    MoveShapesRelative(dx, dy, OperationShapes, false);

    CopyCanvasToWorkspaceBack();
    platform::canvas::TCanvas &surface = *FWorkSpaceCanvas;
    for (TBaseShape *copy : std::as_const(OperationShapes))
        copy->Draw(surface, false, false, false, false, false, true);
    QString label
        = GetLangText(QStringLiteral("fuegesymbolein"), QStringLiteral("Füge Symbol ein"));
    if (!OperationShapes.isEmpty())
        label += QStringLiteral(" >") + OperationShapes.first()->FName + QLatin1Char('<');
    DrawCursorLabel(surface, X, Y, label);
    DrawReferenceLines(surface, false);
    CopyWorkspaceToScreen();
    Accept = true;
}

void TZokCad::DragDrop(TObject *Source, int X, int Y)
{
    if (OnDragDrop)
        OnDragDrop(Source, X, Y);
    if (FOperationMode != omPasteFromStencil)
        return;
    ReferenceLinesUnHot();
    DynReferenceLinesUnHot();
    InsertOperationShapes(nullptr);
    ClearOperationShapes();
    SetOperationMode(omSelecting);
    if (FWorkSpaceCanvas) {
        FWorkSpaceCanvas->Font().Name = QStringLiteral("Arial");
        FWorkSpaceCanvas->Font().Style = {};
        FWorkSpaceCanvas->Brush().Color = platform::canvas::clWhite;
    }
    ShowHintMessage(QString());
    UpdateTextAfterRatioChanged();
    Repaint();
}

} // namespace plan
