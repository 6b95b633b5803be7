// Grouping shapes of the plan and ungrouping them again, each one undo step; symbol
// sub-groups are kept as groups of their own when the control keeps symbols.
#include "plan/document/ZokCad.h"

#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/NoteObject.h"

#include <limits>

namespace plan {

namespace {

// The new sub-group numbers of one grouping: one per pair of old number and source group,
// counted from 1 in the order first met.
class TSubGroupNumbers
{
public:
    int numberFor(int AOld, const QString &ASource)
    {
        int largest = 0;
        for (const Entry &e : FEntries) {
            if (e.Old == AOld && e.Source == ASource)
                return e.New;
            largest = std::max(largest, e.New);
        }
        FEntries.push_back(Entry { AOld, ASource, largest + 1 });
        return largest + 1;
    }

private:
    struct Entry
    {
        int Old;
        QString Source;
        int New;
    };
    std::vector<Entry> FEntries;
};

// A stored sub-group number moved past the plan's largest; numbers from a file may be any
// Int32, so the sum stops at the largest Int32.
int shiftedNumber(int AValue, int AOffset)
{
    if (AValue <= 0)
        return AValue;
    const long long sum = static_cast<long long>(AValue) + AOffset;
    return sum > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(sum);
}

} // namespace

TZokCad::TUndoAndEventLocks::TUndoAndEventLocks(TZokCad &ACad, bool ASetBlock)
    : FCad(ACad)
    , FBlock(ACad.FUndoRedoStack->Block())
    , FCount(ACad.FShapesCountEventMutex)
    , FSelection(ACad.FSelectionEventMutex)
{
    if (ASetBlock)
        FCad.FUndoRedoStack->SetBlock(true);
    FCad.FShapesCountEventMutex = true;
    FCad.FSelectionEventMutex = true;
}

TZokCad::TUndoAndEventLocks::~TUndoAndEventLocks()
{
    if (!FReleased)
        apply();
}

void TZokCad::TUndoAndEventLocks::apply()
{
    if (!FKeepBlock)
        FCad.FUndoRedoStack->SetBlock(FRestore && FBlock);
    FCad.FShapesCountEventMutex = FRestore && FCount;
    FCad.FSelectionEventMutex = FRestore && FSelection;
}

void TZokCad::removeShapesByGUIDs(const QStringList &AGUIDs)
{
    // Each GUID takes the first plan shape that bears it, as DeleteShape by its GetShapeID
    // would one after the other: the first k shapes of a GUID named k times go; the
    // container being edited stays. One pass over the list; when recorded, each deletion
    // carries the list index it would have had at its turn.
    if (AGUIDs.isEmpty())
        return;
    const QString kept = IsContainerActive() ? FActiveContainer.AContainerGUID : QString();
    QHash<QString, std::vector<qsizetype>> bearers;
    for (const QString &g : AGUIDs)
        if (kept.isEmpty() || g != kept)
            bearers.insert(g, {});
    for (qsizetype i = 0; i < Shapes.size(); ++i) {
        const auto it = bearers.find(Shapes[i]->FGUID);
        if (it != bearers.end())
            it->push_back(i);
    }
    std::vector<qsizetype> order; // positions in the list, in the order of deletion
    QHash<QString, std::size_t> taken;
    for (const QString &g : AGUIDs) {
        const auto it = bearers.constFind(g);
        if (it == bearers.constEnd())
            continue;
        std::size_t &n = taken[g];
        if (n < it->size())
            order.push_back((*it)[n++]);
    }
    if (order.empty())
        return;

    const qsizetype size = Shapes.size();
    auto removeTaken = [&](std::size_t ACount) {
        std::vector<bool> gone(std::size_t(size), false);
        for (std::size_t k = 0; k < ACount; ++k)
            gone[std::size_t(order[k])] = true;
        TArrMyShapes left;
        left.reserve(size - qsizetype(ACount));
        TArrMyShapes freed;
        freed.reserve(qsizetype(ACount));
        for (qsizetype i = 0; i < size; ++i)
            (gone[std::size_t(i)] ? freed : left).append(Shapes[i]);
        Shapes.swap(left);
        for (TBaseShape *shape : std::as_const(freed))
            freeShape(shape);
    };
    if (!FUndoRedoStack->Block() && FUndoRedoStack->Enabled()) {
        // A shape's index at its turn: its position less the deletions before it that lay
        // below it (counted in a Fenwick tree over the positions).
        std::vector<int> tree(std::size_t(size) + 1, 0);
        const QString caption = GetLangText(QStringLiteral("objektleoschen"), QString());
        std::size_t pushed = 0;
        try {
            for (const qsizetype pos : order) {
                int below = 0;
                for (qsizetype i = pos; i > 0; i -= i & -i)
                    below += tree[std::size_t(i)];
                pushRemoval(Shapes[pos], int(pos) - below, caption);
                for (qsizetype i = pos + 1; i <= size; i += i & -i)
                    ++tree[std::size_t(i)];
                ++pushed;
            }
        } catch (...) {
            // The deletions recorded so far happen, as they would have one by one.
            removeTaken(pushed);
            if (pushed > 0)
                SetDocumentModified(true);
            throw;
        }
    }
    removeTaken(order.size());
    SetDocumentModified(true);
    if (!FShapesCountEventMutex) {
        if (OnShapesCountChanged)
            OnShapesCountChanged(this);
        if (OnAfterShapeDeleted)
            OnAfterShapeDeleted(this);
    }
}

void TZokCad::addShapeOwned(std::unique_ptr<TBaseShape> AShape)
{
    TBaseShape *shape = AShape.get();
    try {
        AddShape(shape);
    } catch (...) {
        // A notice that raised before the shape joined the plan leaves it to be freed here.
        if (FTempGroupObject || Shapes.contains(shape))
            AShape.release();
        throw;
    }
    AShape.release();
}

std::unique_ptr<TBaseShape> TZokCad::deselectedCopy(const TBaseShape *ASource)
{
    // Assign gives the copy the source's GUID and name: it draws none of its own.
    std::unique_ptr<TBaseShape> copy = copyOfShape(ASource);
    if (!copy)
        return nullptr;
    copy->SetSelected(false);
    return copy;
}

QString TZokCad::Group(const TArrMyShapes &AShapesToGroup, const QString &AForceGUID, int ASymbolID)
{
    QString result;
    // The removed sources and the new group form one step.
    const TUndoGroupScope undoGroup(*FUndoRedoStack);
    TUndoAndEventLocks locks(*this, true);
    locks.RestoreOnExit(true);

    std::unique_ptr<TBaseShape> made(NewShape(soGroup));
    auto *group = dynamic_cast<TGroupedObject *>(made.get());
    if (!group)
        return result;
    if (!AForceGUID.isEmpty())
        group->FGUID = AForceGUID;
    TSubGroupNumbers numbers;
    for (const TBaseShape *s : AShapesToGroup) {
        if (!s)
            continue;
        if (const auto *source = dynamic_cast<const TGroupedObject *>(s)) {
            const TArrMyShapes &children = source->Childs();
            for (qsizetype j = 0; j < children.size(); ++j) {
                const TBaseShape *child = children[j];
                std::unique_ptr<TBaseShape> copy = deselectedCopy(child);
                if (!copy)
                    continue;
                const int n = numbers.numberFor(child->GrpTempIDKeepSymbols(), source->FGUID);
                copy->SetGrpTempID(n);
                copy->SetGrpTempIDKeepSymbols(n);
                copy->SetGrpTempGUID(group->FGUID);
                if (source->FSymbolID > 0) {
                    copy->FSymbolID = source->FSymbolID;
                    copy->FSymbolName = source->FSymbolName;
                    copy->FShowInLegende = source->FShowInLegende;
                    copy->FSymbolGrpID = int(j) + 1;
                }
                group->AddShape(copy.release());
            }
        } else {
            std::unique_ptr<TBaseShape> copy = deselectedCopy(s);
            if (!copy)
                continue;
            copy->SetGrpTempID(numbers.numberFor(s->GrpTempIDKeepSymbols(), QString()));
            copy->SetGrpTempIDKeepSymbols(0);
            copy->SetGrpTempGUID(group->FGUID);
            group->AddShape(copy.release());
        }
    }
    // The sources leave the plan; entries no longer in it stay copied only. Their GUIDs are
    // read before any goes: an entry may name a shape twice. Unless the caller blocked the
    // stack, each leaves as a recorded deletion, so that the undo puts it back where it was.
    QStringList sources;
    for (qsizetype i = AShapesToGroup.size() - 1; i >= 0; --i)
        if (AShapesToGroup[i])
            sources << AShapesToGroup[i]->FGUID;
    FUndoRedoStack->SetBlock(locks.SavedBlock());
    removeShapesByGUIDs(sources);
    FUndoRedoStack->SetBlock(true);
    group->SetModifyChilds(false);
    group->SetGrpTempID(0);
    if (ASymbolID != 0)
        group->FSymbolID = ASymbolID;
    result = group->FGUID;
    addShapeOwned(std::move(made));

    FUndoRedoStack->SetBlock(locks.SavedBlock());
    FUndoRedoStack->Push(GetLangText(QStringLiteral("objektgruppieren"), QString()), uaCREATEGROUP,
        0, 0, 0, 0, QString(), QString(), nullptr, result, nullptr, 0, TScaleInfoEntry());
    const bool countLocked = locks.SavedCountLock();
    locks.Release();
    if (!countLocked && OnShapesCountChanged)
        OnShapesCountChanged(this);
    return result;
}

QString TZokCad::GroupSelected()
{
    TArrMyShapes selected;
    for (TBaseShape *s : std::as_const(Shapes)) {
        if (dynamic_cast<TNoteObject *>(s))
            s->SetSelected(false);
        else if (s->Selected())
            selected.append(s);
    }
    return Group(selected, QString(), 0);
}

void TZokCad::Ungroup(TGroupedObject *AGroup, bool AForceUngroupForSymbols)
{
    if (!AGroup || (!AGroup->CanUngroup() && !AForceUngroupForSymbols))
        return;
    const int groupIndex = GetShapeID(AGroup->FGUID, Shapes);
    {
        const TUndoGroupScope undoGroup(*FUndoRedoStack);
        // Both locks end cleared, also when an exception passes.
        TUndoAndEventLocks locks(*this, false);
        // The group leaves the plan at the end; its record comes first, so that the undo
        // puts it back where it stands now.
        pushRemoval(AGroup, groupIndex, GetLangText(QStringLiteral("gruppeauflösen"), QString()));
        int m = 0;
        for (const TBaseShape *s : std::as_const(Shapes))
            m = std::max(m, s->GrpTempID());
        const bool keepSymbols = KeepSymbolsAsGroups && !AForceUngroupForSymbols;

        // Symbol sub-groups by their kept numbers.
        struct SubGroup
        {
            int Key;
            TArrMyShapes Members;
            int SymbolID;
        };
        std::vector<SubGroup> subGroups;
        auto subGroupOf = [&](int AKey) -> SubGroup * {
            for (SubGroup &g : subGroups)
                if (g.Key == AKey)
                    return &g;
            return nullptr;
        };
        const TArrMyShapes children = AGroup->Childs();
        if (keepSymbols) {
            for (TBaseShape *child : children) {
                const int key = child->GrpTempIDKeepSymbols();
                if (child->FSymbolID <= 0 || key <= 0)
                    continue;
                if (SubGroup *g = subGroupOf(key)) {
                    g->Members.append(child);
                    if (child->FSymbolID != g->SymbolID)
                        g->SymbolID = 0;
                } else {
                    subGroups.push_back(SubGroup { key, { child }, child->FSymbolID });
                }
            }
        }
        const QString caption = GetLangText(QStringLiteral("gruppeauflösen"), QString());
        for (const TBaseShape *child : children) {
            std::unique_ptr<TBaseShape> copy = deselectedCopy(child);
            if (!copy)
                continue;
            copy->SetGrpTempID(shiftedNumber(copy->GrpTempID(), m));
            copy->SetGrpTempIDKeepSymbols(shiftedNumber(copy->GrpTempIDKeepSymbols(), m));
            const QString guid = copy->FGUID;
            addShapeOwned(std::move(copy));
            const SubGroup *g = keepSymbols ? subGroupOf(child->GrpTempIDKeepSymbols()) : nullptr;
            if (!g || g->Members.size() <= 1)
                FUndoRedoStack->Push(caption, uaDETACHGROUP, 0, 0, 0, 0, QString(), QString(),
                    nullptr, guid, nullptr, 0, TScaleInfoEntry());
        }
        for (const SubGroup &g : subGroups) {
            if (g.Members.size() <= 1)
                continue;
            // The sub-group is one element of this step; its own grouping records nothing.
            QString guid;
            {
                const bool blocked = FUndoRedoStack->Block();
                FUndoRedoStack->SetBlock(true);
                try {
                    guid = Group(g.Members, QString(), g.SymbolID);
                } catch (...) {
                    FUndoRedoStack->SetBlock(blocked);
                    throw;
                }
                FUndoRedoStack->SetBlock(blocked);
            }
            FUndoRedoStack->Push(caption, uaDETACHGROUP, 0, 0, 0, 0, QString(), QString(), nullptr,
                guid, nullptr, 0, TScaleInfoEntry());
        }
        FUndoRedoStack->SetBlock(true);
        DeleteShape(groupIndex);
    }
    if (OnShapesCountChanged)
        OnShapesCountChanged(this);
}

void TZokCad::UngroupSelected(bool AForceUngroupForSymbols)
{
    {
        TUndoAndEventLocks locks(*this, false);
        locks.KeepBlock();
        for (qsizetype i = Shapes.size() - 1; i >= 0; --i) {
            if (i >= Shapes.size())
                continue;
            auto *group = dynamic_cast<TGroupedObject *>(Shapes[i]);
            if (group && group->Selected()) {
                Ungroup(group, AForceUngroupForSymbols);
                FShapesCountEventMutex = true;
                FSelectionEventMutex = true;
            }
        }
    }
    if (OnShapesCountChanged)
        OnShapesCountChanged(this);
}

void TZokCad::UngroupSelectedSymbols()
{
    UngroupSelected(true);
}

} // namespace plan
