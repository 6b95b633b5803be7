// The control's side of external references: reloading one or all of them, and reading a
// referenced plan into a collecting group of its own.
#include "plan/document/ZokCad.h"

#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/XRefObject.h"
#include "platform/rtl/Streams.h"

namespace plan {

void TZokCad::UpdateRef(TXRefObject *AShape, bool AdjustPtsRatio)
{
    if (AShape)
        AShape->RefreshXREF(AdjustPtsRatio);
}

void TZokCad::UpdateAllXRefs(bool AdjustPtsRatio, bool ALoadedOnly)
{
    // A plan without references is not walked (a large plan's load spent a tenth of its
    // time here).
    if (TXRefObject::Existing() == 0)
        return;
    const auto refresh = [&](TXRefObject &AReference) {
        if (!ALoadedOnly || AReference.Loaded())
            AReference.RefreshXREF(AdjustPtsRatio);
    };
    for (qsizetype i = Shapes.size() - 1; i >= 0; --i) {
        TBaseShape *shape = Shapes[i];
        const TArrMyShapes *childs = nullptr;
        if (auto *reference = dynamic_cast<TXRefObject *>(shape)) {
            refresh(*reference);
            continue;
        }
        if (const auto *group = dynamic_cast<const TGroupedObject *>(shape))
            childs = &group->Childs();
        else if (const auto *container = dynamic_cast<const TContainerObject *>(shape))
            childs = &container->Childs();
        if (!childs)
            continue;
        for (TBaseShape *child : *childs) {
            if (auto *reference = dynamic_cast<TXRefObject *>(child))
                refresh(*reference);
        }
    }
}

bool TZokCad::GetXRefFileName(QString &AFileName, bool &ACancel)
{
    if (!OnGetXRefFileName)
        return false;
    AFileName.clear();
    ACancel = false;
    OnGetXRefFileName(this, AFileName, ACancel);
    return true;
}

bool TZokCad::LoadReferencedPlan(
    const QByteArray &AContent, TArrMyShapes &AShapes, TMyPoint &ASourcePageDim)
{
    AShapes.clear();
    ASourcePageDim = TMyPoint();
    if (!ReferencedPlanReader)
        return false;
    // Whatever the read does, the control is left as it was: a group being collected gets
    // its place back, the undo block and the event holds their values.
    struct TRestore
    {
        TZokCad &Cad;
        std::unique_ptr<TGroupedObject, TGroupedObjectDeleter> Collecting;
        bool UndoBlock;
        bool ModifiedMutex;
        bool CountMutex;
        ~TRestore()
        {
            Cad.FTempGroupObject = std::move(Collecting);
            Cad.SetUndoBlocked(UndoBlock);
            Cad.FDocumentModifiedMutex = ModifiedMutex;
            Cad.FShapesCountEventMutex = CountMutex;
        }
    } restore { *this, std::move(FTempGroupObject), UndoBlocked(), FDocumentModifiedMutex,
        FShapesCountEventMutex };
    SetUndoBlocked(true);
    FDocumentModifiedMutex = true;
    FShapesCountEventMutex = true;
    FTempGroupObject.reset(NewShapeObject<TGroupedObject>(this));
    platform::rtl::TMemoryStream stream(AContent);
    const bool read = ReferencedPlanReader(*this, stream, ASourcePageDim);
    if (!read)
        return false;
    AShapes = FTempGroupObject->FChilds;
    FTempGroupObject->FChilds.clear();
    return true;
}

} // namespace plan
