// What the replay of undo steps builds on: re-inserting a copy of a shape where it was.
#include "plan/document/ZokCad.h"

namespace plan {

TBaseShape *TZokCad::InsertCopyAtIndex(const TBaseShape *ASrcShape, int AIndex)
{
    if (!ASrcShape)
        return nullptr;
    std::unique_ptr<TBaseShape> copy(NewShape(GetShapeType(ASrcShape)));
    if (!copy)
        return nullptr;
    copy->Assign(ASrcShape);
    SetDocumentModified(true);
    const qsizetype at = AIndex >= 0 && AIndex < Shapes.size() ? AIndex : Shapes.size();
    TBaseShape *inserted = copy.release();
    Shapes.insert(at, inserted);
    FUndoRedoStack->Push(GetLangText(QStringLiteral("objekterzeugen"), QString()), uaCREATESHAPE,
        0, 0, 0, 0, QString(), QString(), nullptr, inserted->FGUID, nullptr, 0, TScaleInfoEntry());
    if (!FShapesCountEventMutex && OnShapesCountChanged)
        OnShapesCountChanged(this);
    FTriggerVisibilityCheck = true;
    return inserted;
}

} // namespace plan
