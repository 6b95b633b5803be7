#include "plan/document/UndoRedoStack.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plan {

void TUndoSnapshotDeleter::operator()(TBaseShape *snapshot) const noexcept
{
    if (snapshot && Owner)
        Owner->FreeUndoSnapshot(snapshot);
}

namespace {

// The whole part of a step parameter as the snapshot's FTemp; a parameter outside the
// integer range (or not a number) cannot be a list position and gives the nearest bound
// (or 0) instead of failing the recording.
int truncatedTemp(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

// A recycled step mostly holds the texts of the push before it, the same caption and no
// parameters: a text is taken over only when it differs.
void assignText(QString &to, const QString &from)
{
    if (!to.isSharedWith(from) && !(to.isNull() && from.isNull()))
        to = from;
}

} // namespace

TUndoRedoStack::TUndoRedoStack(TUndoRedoStackOwner *AOwner)
    : FOwner(AOwner)
{
}

TUndoRedoStack::~TUndoRedoStack() = default;

void TUndoRedoStack::Push(const QString &ACaption, TUndoAction AActionID, double AParam1,
    double AParam2, double AParam3, double AParam4, const QString &AParam5, const QString &AParam6,
    TBaseShape *AShape, const QString &AGUID, TBaseShape *AWekRef, int AIndex,
    const TScaleInfoEntry &ACenterPts, bool ASetItemAsUndo)
{
    if (!FEnabled || FBlock)
        return;

    const bool toRedo = FUndoMutex && !ASetItemAsUndo;
    // The copy comes first, so that a failing copy leaves both lists as they were.
    TUndoSnapshot snapshot(nullptr, TUndoSnapshotDeleter { FOwner });
    if (AShape)
        snapshot.reset(FOwner->NewUndoSnapshot(AShape, !toRedo, truncatedTemp(AParam4)));

    TUndoStepList &list = toRedo ? FRedo : FUndo;
    const int groupIndex = toRedo ? FRedoGrpIndex : FUndoGrpIndex;
    if (!toRedo)
        TrimUndoList();
    if (list.empty() || groupIndex == 0 || list.back().GrpIndex != groupIndex) {
        appendStep(list);
        // A new user step discards the redo history; the steps a redo records do not.
        if (!toRedo && !FReDoMutex)
            ClearRedoList();
    }

    TUndoRedoStackEntry &step = list.back();
    assignText(step.Caption, ACaption);
    step.ActionID = AActionID;
    step.Param1 = AParam1;
    step.Param2 = AParam2;
    step.Param3 = AParam3;
    step.Param4 = AParam4;
    assignText(step.Param5, AParam5);
    assignText(step.Param6, AParam6);
    step.GrpIndex = groupIndex;

    TUndoRedoStackShapesArray &elements = step.Elements;
    elements.Shapes.push_back(std::move(snapshot));
    elements.Indizes.push_back(AIndex);
    elements.WeakRefs.push_back(AWekRef);
    if (AWekRef && FWeakRefsCounted) {
        ++FWeakRefCounts[AWekRef];
        ++FWeakRefTotal;
        if (++FWeakRefPushesSinceFree > 64 + FWeakRefTotal && !FKeepWeakRefCounts) {
            FWeakRefCounts.clear();
            FWeakRefsCounted = false;
        }
    }
    elements.CenterPts.push_back(ACenterPts);
    elements.Actions.push_back(
        TUndoElementAction { AActionID, AParam1, AParam2, AParam3, AParam4, AParam5, AParam6 });
    // The GUID's text usually lies apart from the shape on the heap; sharing it comes last,
    // when the caller had the longest time to fetch it.
    elements.FGUIDS.push_back(AGUID);

    notifyChanged();
}

// Only the outermost Begin of a side opens a group, and only its End closes it. Each group
// takes a number that no earlier group of this stack had, so two groups in a row never
// merge into one step.
static void openGroup(int &depth, int &index, int &lastIndex)
{
    if (depth++ > 0)
        return;
    lastIndex = lastIndex == std::numeric_limits<int>::max() ? 1 : lastIndex + 1;
    index = lastIndex;
}

static void closeGroup(int &depth, int &index)
{
    if (depth > 0)
        --depth;
    if (depth == 0)
        index = 0;
}

void TUndoRedoStack::BeginUndoGroup()
{
    openGroup(FUndoGrpDepth, FUndoGrpIndex, FLastGrpIndex);
}

void TUndoRedoStack::EndUndoGroup()
{
    closeGroup(FUndoGrpDepth, FUndoGrpIndex);
}

void TUndoRedoStack::BeginReDoGroup()
{
    openGroup(FRedoGrpDepth, FRedoGrpIndex, FLastGrpIndex);
}

void TUndoRedoStack::EndReDoGroup()
{
    closeGroup(FRedoGrpDepth, FRedoGrpIndex);
}

void TUndoRedoStack::Clear()
{
    FBlock = false;
    FUndoMutex = false;
    FReDoMutex = false;
    FUndoGrpIndex = 0;
    FRedoGrpIndex = 0;
    FUndoGrpDepth = 0;
    FRedoGrpDepth = 0;
    FUndo.FSlots.clear();
    FRedo.FSlots.clear();
    FWeakRefCounts.clear();
    FWeakRefsCounted = false;
    if (FKeepWeakRefCounts)
        countWeakRefs();
    notifyChanged();
}

QString TUndoRedoStack::GetLastUndoCaption() const
{
    return FUndo.empty() ? QString() : FUndo.back().Caption;
}

QString TUndoRedoStack::GetLastRedoCaption() const
{
    return FRedo.empty() ? QString() : FRedo.back().Caption;
}

void TUndoRedoStack::DeleteLastUndoEntry()
{
    DeleteLastEntry(FUndo);
}

void TUndoRedoStack::DeleteLastRedoEntry()
{
    DeleteLastEntry(FRedo);
}

void TUndoRedoStack::DeleteLastEntry(TUndoStepList &list)
{
    if (list.empty())
        return;
    forgetWeakRefs(list.back());
    std::unique_ptr<TUndoRedoStackEntry> step = std::move(list.FSlots.back());
    list.FSlots.pop_back();
    recycle(std::move(step));
    notifyChanged();
}

TUndoRedoStackEntry &TUndoRedoStack::appendStep(TUndoStepList &list)
{
    if (FSpareSteps.empty()) {
        list.FSlots.push_back(std::make_unique<TUndoRedoStackEntry>());
    } else {
        list.FSlots.push_back(std::move(FSpareSteps.back()));
        FSpareSteps.pop_back();
    }
    return *list.FSlots.back();
}

void TUndoRedoStack::recycle(std::unique_ptr<TUndoRedoStackEntry> AStep) noexcept
{
    // A few spares cover the steps that one push or replay removes. The fields of the step
    // itself are all set by the push that takes it.
    constexpr std::size_t maxSpares = 4;
    TUndoRedoStackShapesArray &e = AStep->Elements;
    if (FSpareSteps.size() >= maxSpares || e.Shapes.capacity() > 64)
        return;
    e.Shapes.clear();
    e.WeakRefs.clear();
    e.FGUIDS.clear();
    e.Indizes.clear();
    e.CenterPts.clear();
    e.Actions.clear();
    try {
        FSpareSteps.push_back(std::move(AStep));
    } catch (...) {
        // Without a spare the next step allocates its lists anew.
    }
}

void TUndoRedoStack::ClearWeakRefs()
{
    if (!FWeakRefsCounted || !FWeakRefCounts.isEmpty())
        for (auto *list : { &FUndo, &FRedo })
            for (TUndoRedoStackEntry &step : *list)
                std::fill(step.Elements.WeakRefs.begin(), step.Elements.WeakRefs.end(), nullptr);
    FWeakRefCounts.clear();
    FWeakRefsCounted = true;
    FWeakRefTotal = 0;
    FWeakRefPushesSinceFree = 0;
}

void TUndoRedoStack::SetKeepWeakRefCounts(bool Value)
{
    FKeepWeakRefCounts = Value;
    if (Value && !FWeakRefsCounted)
        countWeakRefs();
}

void TUndoRedoStack::countWeakRefs()
{
    FWeakRefCounts.clear();
    FWeakRefTotal = 0;
    for (auto *list : { &FUndo, &FRedo })
        for (const TUndoRedoStackEntry &step : *list)
            for (const TBaseShape *ref : step.Elements.WeakRefs)
                if (ref) {
                    ++FWeakRefCounts[ref];
                    ++FWeakRefTotal;
                }
    FWeakRefsCounted = true;
    FWeakRefPushesSinceFree = 0;
}

void TUndoRedoStack::ClearWeakRefsTo(const TBaseShape *AShape)
{
    if (!AShape)
        return;
    if (!FWeakRefsCounted)
        countWeakRefs();
    FWeakRefPushesSinceFree = 0;
    const auto it = FWeakRefCounts.find(AShape);
    if (it == FWeakRefCounts.end())
        return;
    FWeakRefTotal -= *it;
    FWeakRefCounts.erase(it);
    for (auto *list : { &FUndo, &FRedo })
        for (TUndoRedoStackEntry &step : *list)
            for (TBaseShape *&ref : step.Elements.WeakRefs)
                if (ref == AShape)
                    ref = nullptr;
}

void TUndoRedoStack::forgetWeakRefs(const TUndoRedoStackEntry &AStep)
{
    if (!FWeakRefsCounted || FWeakRefCounts.isEmpty())
        return;
    for (const TBaseShape *ref : AStep.Elements.WeakRefs) {
        if (!ref)
            continue;
        const auto it = FWeakRefCounts.find(ref);
        if (it != FWeakRefCounts.end()) {
            --FWeakRefTotal;
            if (--*it <= 0)
                FWeakRefCounts.erase(it);
        }
    }
}

// At most one step goes per push, before the new one is added: the list may hold one step
// more than the limit, and a limit below 2 counts as 2.
void TUndoRedoStack::TrimUndoList()
{
    const int limit = std::max(FOwner->GetMaxUndoableActions(), 2);
    if (int(FUndo.size()) <= limit)
        return;
    forgetWeakRefs(FUndo.front());
    std::unique_ptr<TUndoRedoStackEntry> step = std::move(FUndo.FSlots.front());
    FUndo.FSlots.pop_front();
    recycle(std::move(step));
    notifyChanged();
}

void TUndoRedoStack::ClearRedoList()
{
    for (const TUndoRedoStackEntry &step : FRedo)
        forgetWeakRefs(step);
    FRedo.FSlots.clear();
}

TBaseShape *TUndoRedoStack::TakeNewestSnapshot(
    bool AUndoList, int AIndex, const TBaseShape *ASnapshot)
{
    TUndoStepList &list = AUndoList ? FUndo : FRedo;
    if (list.empty() || AIndex < 0 || AIndex >= list.back().Elements.Count())
        return nullptr;
    TUndoSnapshot &snapshot = list.back().Elements.Shapes[std::size_t(AIndex)];
    if (!snapshot || snapshot.get() != ASnapshot)
        return nullptr;
    return snapshot.release();
}

void TUndoRedoStack::notifyChanged()
{
    FOwner->UndoRedoStackChanged(this);
}

TUndoGroupScope::TUndoGroupScope(TUndoRedoStack &stack)
    : FStack(stack)
{
    FStack.BeginUndoGroup();
}

TUndoGroupScope::~TUndoGroupScope()
{
    FStack.EndUndoGroup();
}

} // namespace plan
