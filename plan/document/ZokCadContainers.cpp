// Containers built from the selection or from a list of shapes, and dissolved again, each
// one undo step.
#include "plan/document/ZokCad.h"

#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/Rectangle.h"

namespace plan {

namespace {

// A rectangle's corners in screen-clockwise order, in place.
void orderRectangleCorners(TBaseShape *AShape)
{
    if (!dynamic_cast<TRectangle *>(AShape) || AShape->Points.size() != 4)
        return;
    TArrMyPoint &p = AShape->Points;
    if (p[0].X > p[1].X && p[3].Y > p[0].Y)
        std::swap(p[1], p[3]);
    if (p[1].X > p[0].X && p[0].Y > p[3].Y)
        std::swap(p[1], p[3]);
}

} // namespace

void TZokCad::copySelectionInto(TContainerObject &AContainer, const QString &AOutlineGUID)
{
    // The outline is no child of its own container; containers are never nested.
    for (TBaseShape *s : std::as_const(Shapes)) {
        if (s->FGUID == AOutlineGUID) {
            s->SetSelected(false);
        } else if (s->Selected()) {
            if (dynamic_cast<TContainerObject *>(s)) {
                s->SetSelected(false);
            } else if (std::unique_ptr<TBaseShape> copy = deselectedCopy(s)) {
                AContainer.AddShape(copy.release());
            }
        }
    }
}

void TZokCad::CreateContainerItem(TBaseShape *AContainerShape)
{
    // The removed shapes and the new container form one step.
    const TUndoGroupScope undoGroup(*FUndoRedoStack);
    // Block and both locks end cleared, whatever they were, also when an exception passes.
    TUndoAndEventLocks locks(*this, true);
    if (IsContainerActive() || !AContainerShape)
        return;
    orderRectangleCorners(AContainerShape);

    if (auto *existing = dynamic_cast<TContainerObject *>(AContainerShape)) {
        // Adding the selection to a container of the plan; nothing is recorded.
        copySelectionInto(*existing, existing->FGUID);
        DeleteSelectedShapes();
        return;
    }

    std::unique_ptr<TBaseShape> made(NewShape(soContainer));
    auto *container = dynamic_cast<TContainerObject *>(made.get());
    if (!container)
        return;
    container->AssignContainerShape(AContainerShape);
    container->FGUID = GetNewGUID();
    const QString outlineGUID = AContainerShape->FGUID;
    copySelectionInto(*container, outlineGUID);
    if (TBaseShape *outline = container->ContainerShape())
        outline->SetSelected(false);
    if (container->Childs().isEmpty())
        return;
    // The selection and the outline leave as recorded deletions: the undo puts them back
    // where they were.
    FUndoRedoStack->SetBlock(false);
    DeleteSelectedShapes();
    DeleteShape(outlineGUID);
    const QString guid = container->FGUID;
    addShapeOwned(std::move(made));
    FUndoRedoStack->Push(GetLangText(QStringLiteral("contcreate"), QString()), uaCREATECONTAINER, 0,
        0, 0, 0, QString(), QString(), nullptr, guid, nullptr, 0, TScaleInfoEntry());
}

void TZokCad::CreateContainerItem(const TBaseShape *AContainerShape, const TArrMyShapes &AShapesToGroup)
{
    const TUndoGroupScope undoGroup(*FUndoRedoStack);
    TUndoAndEventLocks locks(*this, true);
    if (!AContainerShape)
        return;
    std::unique_ptr<TBaseShape> made(NewShape(soContainer));
    auto *container = dynamic_cast<TContainerObject *>(made.get());
    if (!container)
        return;
    container->AssignContainerShape(AContainerShape);
    for (const TBaseShape *s : AShapesToGroup) {
        if (!s)
            continue;
        if (const auto *inner = dynamic_cast<const TContainerObject *>(s)) {
            const TArrMyShapes &children = inner->Childs();
            for (qsizetype j = 0; j < children.size(); ++j) {
                std::unique_ptr<TBaseShape> copy = deselectedCopy(children[j]);
                if (!copy)
                    continue;
                takeSymbolPart(*copy, *inner, j);
                container->AddShape(copy.release());
            }
        } else if (std::unique_ptr<TBaseShape> copy = deselectedCopy(s)) {
            container->AddShape(copy.release());
        }
    }
    container->SetSelected(false);
    const QString guid = container->FGUID;
    const QString outlineGUID = AContainerShape->FGUID;
    QStringList gone;
    for (qsizetype i = AShapesToGroup.size() - 1; i >= 0; --i)
        if (AShapesToGroup[i])
            gone << AShapesToGroup[i]->FGUID;
    addShapeOwned(std::move(made));
    gone << outlineGUID;
    FUndoRedoStack->SetBlock(false);
    removeShapesByGUIDs(gone);
    FUndoRedoStack->Push(GetLangText(QStringLiteral("contcreate"), QString()), uaCREATECONTAINER, 0,
        0, 0, 0, QString(), QString(), nullptr, guid, nullptr, 0, TScaleInfoEntry());
}

void TZokCad::DissolveContainer(TContainerObject *AContainerShape)
{
    if (IsContainerActive() || !AContainerShape)
        return;
    const int index = GetShapeID(AContainerShape->FGUID, Shapes);
    {
        const TUndoGroupScope undoGroup(*FUndoRedoStack);
        // The container leaves at the end; its record comes first, so that the undo puts it
        // back where it stands now. Without children the dissolving records nothing.
        if (!AContainerShape->Childs().isEmpty())
            pushRemoval(AContainerShape, index,
                GetLangText(QStringLiteral("contaufloesen"), QString()));
        TBaseShape *outline = nullptr;
        if (AContainerShape->ContainerShape()) {
            if (std::unique_ptr<TBaseShape> copy = deselectedCopy(AContainerShape->ContainerShape())) {
                outline = copy.get();
                addShapeOwned(std::move(copy));
            }
        }
        const QString caption = GetLangText(QStringLiteral("contaufloesen"), QString());
        for (const TBaseShape *child : AContainerShape->Childs()) {
            std::unique_ptr<TBaseShape> copy = deselectedCopy(child);
            if (!copy)
                continue;
            const QString guid = copy->FGUID;
            addShapeOwned(std::move(copy));
            FUndoRedoStack->Push(caption, uaDISSOLVECONTAINER, 0, 0, 0, 0, QString(), QString(),
                outline, guid, nullptr, 0, TScaleInfoEntry());
        }
    }
    // The container goes without a step of its own, also when the deletion raises.
    struct Unblock
    {
        TUndoRedoStack &Stack;
        ~Unblock() { Stack.SetBlock(false); }
    } unblock { *FUndoRedoStack };
    FUndoRedoStack->SetBlock(true);
    DeleteShape(index);
    FUndoRedoStack->SetBlock(false);
    if (OnShapesCountChanged)
        OnShapesCountChanged(this);
}

void TZokCad::DissolveSelectedContainer()
{
    {
        TUndoAndEventLocks locks(*this, false);
        locks.KeepBlock();
        for (qsizetype i = Shapes.size() - 1; i >= 0; --i) {
            if (i >= Shapes.size())
                continue;
            auto *container = dynamic_cast<TContainerObject *>(Shapes[i]);
            if (container && container->Selected())
                DissolveContainer(container);
        }
    }
    if (OnShapesCountChanged)
        OnShapesCountChanged(this);
}

void TZokCad::takeSymbolPart(TBaseShape &ACopy, const TContainerObject &AInner, qsizetype AIndex)
{
    if (AInner.FSymbolID <= 0)
        return;
    ACopy.FSymbolID = AInner.FSymbolID;
    ACopy.FSymbolGrpID = int(AIndex) + 1;
    ACopy.FSymbolName = AInner.FSymbolName;
    ACopy.FShowInLegende = AInner.FShowInLegende;
}

} // namespace plan
