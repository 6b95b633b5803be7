// The editing commands that change a shape by numbers instead of by the mouse. The undo
// history replays its move and rotate steps through these commands with the reverse values.
#include "plan/document/ZokCad.h"

#include "plan/shapes/CompoundMove.h"

namespace plan {

void TZokCad::MoveShape(TBaseShape *AShape, double XDiff, double YDiff)
{
    if (!AShape)
        return;
    MoveShapeSteps(*AShape, XDiff, YDiff);
    SetDocumentModified(true);
    FUndoRedoStack->Push(GetLangText(QStringLiteral("objektbewegen"), QString()), uaMOVESHAPE,
        XDiff, YDiff, 0, 0, QString(), QString(), nullptr, AShape->FGUID, AShape, 0,
        ScaleInfoEntry(0, 0, XDiff, YDiff));
}

void TZokCad::RotateShape(TBaseShape *AShape, const TMyPoint &RotationPt, double Angle)
{
    if (!AShape)
        return;
    SetDocumentModified(true);
    AShape->Rotate(RotationPt, Angle, AShape, &GetCanvas());
    FUndoRedoStack->Push(GetLangText(QStringLiteral("objektrotieren"), QString()), uaROTATE, Angle,
        0, 0, 0, QString(), QString(), nullptr, AShape->FGUID, nullptr, 0,
        ScaleInfoEntry(AShape->FScaleTemp.X, AShape->FScaleTemp.Y, 0, 0));
}

} // namespace plan
