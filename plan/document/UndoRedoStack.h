#pragma once

#include "plan/core/MyPoint.h"
#include "plan/core/PlanObject.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <deque>
#include <memory>
#include <vector>

namespace plan {

class TBaseShape;
class TUndoRedoStack;

// The kinds of editing steps; stored as one byte.
enum TUndoAction : std::uint8_t {
    uaCREATESHAPE,
    uaDELETESHAPE,
    uaPASTE,
    uaCREATEGROUP,
    uaDETACHGROUP,
    uaMOVESHAPE,
    uaROTATE,
    uaSCALE,
    uaMIRROR, // never recorded: a mirror is a scale with negative factors
    uaCREATEWALLOBJECT,
    uaDELETEWALLOBJECT,
    uaMOVEWALLOBJECT,
    uaFLIPWALLOBJECT,
    uaMOVEVERTEX,
    uaMOVECENTERPOINT,
    uaMOVEBEZIER,
    uaCUTWALL,
    uaREVERSECUTWALL,
    uaMODIFYWALLSET,
    uaCHANGEPROPERTY,
    uaCREATECONTAINER,
    uaDISSOLVECONTAINER,
    uaCHANGEPAGEDIMENSION,
    uaCHANGERATIO,
    uaCREATELAYER,
    uaDELETELAYER,
    uaCHANGELAYERPROP,
};

// What the stack needs of the plan control that owns it. Snapshots are copies that the
// control's shape factory makes and frees; the stack only holds them.
class TUndoRedoStackOwner
{
public:
    virtual int GetMaxUndoableActions() const = 0;
    // A copy of shape that is not part of the plan: a new shape of its type code assigned
    // from it, with its point list sized to the source's count first when sizePointsFirst,
    // and its FTemp set to temp.
    virtual TBaseShape *NewUndoSnapshot(TBaseShape *shape, bool sizePointsFirst, int temp) = 0;
    virtual void FreeUndoSnapshot(TBaseShape *snapshot) noexcept = 0;
    // The stack's lists changed (OnUndoRedoStackChanged, with the stack as Sender).
    virtual void UndoRedoStackChanged(TUndoRedoStack *sender) = 0;

protected:
    ~TUndoRedoStackOwner() = default;
};

// Frees a snapshot through the control that made it.
struct TUndoSnapshotDeleter
{
    TUndoRedoStackOwner *Owner = nullptr;
    void operator()(TBaseShape *snapshot) const noexcept;
};
using TUndoSnapshot = std::unique_ptr<TBaseShape, TUndoSnapshotDeleter>;

// The kind and numbers of the push that made one element; a step merged from pushes of
// several kinds replays each element by its own. Kept in memory only.
struct TUndoElementAction
{
    TUndoAction ActionID = uaCREATESHAPE;
    double Param1 = 0;
    double Param2 = 0;
    double Param3 = 0;
    double Param4 = 0;
    QString Param5;
    QString Param6;
};

// The element data of one step, one element per push merged into it; the five lists always
// have the same length. WeakRefs point at live shapes the stack does not own. Actions holds
// each element's own push (shorter for elements assembled without one).
struct TUndoRedoStackShapesArray
{
    std::vector<TUndoSnapshot> Shapes;
    std::vector<TBaseShape *> WeakRefs;
    std::vector<QString> FGUIDS;
    std::vector<int> Indizes;
    std::vector<TScaleInfoEntry> CenterPts;
    std::vector<TUndoElementAction> Actions;

    int Count() const { return int(FGUIDS.size()); }
};

// One undo or redo step. Caption, ActionID, GrpIndex and the parameters are those of the
// last push merged into it.
struct TUndoRedoStackEntry
{
    QString Caption;
    TUndoAction ActionID = uaCREATESHAPE;
    int GrpIndex = 0;
    double Param1 = 0;
    double Param2 = 0;
    double Param3 = 0;
    double Param4 = 0;
    QString Param5;
    QString Param6;
    TUndoRedoStackShapesArray Elements;
};

// The steps of one side, oldest first. Steps are appended at the end and trimmed at the
// front, neither of which moves the other steps. Each step lives apart on the heap, so that
// the stack hands emptied steps on to new ones whole, their element lists with them.
class TUndoStepList
{
    using Slots = std::deque<std::unique_ptr<TUndoRedoStackEntry>>;

    template <class Base, class Entry>
    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TUndoRedoStackEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = Entry *;
        using reference = Entry &;

        Iterator() = default;
        explicit Iterator(Base it)
            : FIt(it)
        {
        }
        Entry &operator*() const { return **FIt; }
        Entry *operator->() const { return FIt->get(); }
        Iterator &operator++()
        {
            ++FIt;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++FIt;
            return old;
        }
        bool operator==(const Iterator &other) const { return FIt == other.FIt; }
        bool operator!=(const Iterator &other) const { return FIt != other.FIt; }

    private:
        Base FIt {};
    };

public:
    using value_type = TUndoRedoStackEntry;
    using size_type = std::size_t;
    using iterator = Iterator<Slots::iterator, TUndoRedoStackEntry>;
    using const_iterator = Iterator<Slots::const_iterator, const TUndoRedoStackEntry>;

    size_type size() const { return FSlots.size(); }
    bool empty() const { return FSlots.empty(); }
    TUndoRedoStackEntry &operator[](size_type i) { return *FSlots[i]; }
    const TUndoRedoStackEntry &operator[](size_type i) const { return *FSlots[i]; }
    const TUndoRedoStackEntry &at(size_type i) const { return *FSlots.at(i); }
    TUndoRedoStackEntry &front() { return *FSlots.front(); }
    const TUndoRedoStackEntry &front() const { return *FSlots.front(); }
    TUndoRedoStackEntry &back() { return *FSlots.back(); }
    const TUndoRedoStackEntry &back() const { return *FSlots.back(); }
    iterator begin() { return iterator(FSlots.begin()); }
    iterator end() { return iterator(FSlots.end()); }
    const_iterator begin() const { return const_iterator(FSlots.begin()); }
    const_iterator end() const { return const_iterator(FSlots.end()); }

private:
    friend class TUndoRedoStack;
    Slots FSlots;
};

// The history of editing steps of one plan control, which owns it. Commands record steps
// with Push; pushes inside a group form one step. While an undo is replayed, pushes go to
// the redo list, so that replaying a step records its reverse. The replay of the steps
// themselves belongs to the editing commands.
class TUndoRedoStack : public TObject
{
public:
    explicit TUndoRedoStack(TUndoRedoStackOwner *AOwner);
    ~TUndoRedoStack() override;
    TUndoRedoStack(const TUndoRedoStack &) = delete;
    TUndoRedoStack &operator=(const TUndoRedoStack &) = delete;

    // Records one element of a step (nothing while disabled or blocked). AShape, when given,
    // is copied; AWekRef is kept as it is. ASetItemAsUndo sends the push to the undo list
    // even while an undo runs.
    void Push(const QString &ACaption, TUndoAction AActionID, double AParam1, double AParam2,
        double AParam3, double AParam4, const QString &AParam5, const QString &AParam6,
        TBaseShape *AShape, const QString &AGUID, TBaseShape *AWekRef, int AIndex,
        const TScaleInfoEntry &ACenterPts, bool ASetItemAsUndo = false);

    // Groups: the pushes between the outermost Begin and its End form one step. Inner
    // Begin/End pairs (a command that runs another command) join the outer step. Commands
    // pair them through TUndoGroupScope.
    void BeginUndoGroup();
    void EndUndoGroup();
    void BeginReDoGroup();
    void EndReDoGroup();

    // Empties both lists, closes open groups and lifts Block; Enabled stays.
    void Clear();

    int UndoCount() const { return int(FUndo.size()); }
    int RedoCount() const { return int(FRedo.size()); }
    QString GetLastUndoCaption() const;
    QString GetLastRedoCaption() const;
    // The steps, oldest first.
    const TUndoStepList &UndoList() const { return FUndo; }
    const TUndoStepList &RedoList() const { return FRedo; }

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    bool Block() const { return FBlock; }
    void SetBlock(bool Value) { FBlock = Value; }

    // While a step is replayed: the pushes of the replay go to the other list.
    bool UndoRunning() const { return FUndoMutex; }
    bool RedoRunning() const { return FReDoMutex; }
    void SetUndoRunning(bool Value) { FUndoMutex = Value; }
    void SetRedoRunning(bool Value) { FReDoMutex = Value; }
    int UndoGroupIndex() const { return FUndoGrpIndex; }
    int RedoGroupIndex() const { return FRedoGrpIndex; }

    // Remove the newest step of a list, freeing its snapshots.
    void DeleteLastUndoEntry();
    void DeleteLastRedoEntry();
    // Forgets every weak reference of both lists; steps then find their shapes by GUID.
    void ClearWeakRefs();
    // Keeps the count of references per shape up to date on every push and trim, as it is
    // while shapes are being freed (tests compare both ways of keeping it).
    void SetKeepWeakRefCounts(bool Value);
    // Forgets the weak references to one shape; the plan calls it before it frees a shape,
    // so that no step follows a reference to a freed shape.
    void ClearWeakRefsTo(const TBaseShape *AShape);
    // Hands the snapshot of element AIndex of the newest step of the undo list (or the redo
    // list) to the caller, who owns it from then on, when it is ASnapshot; else null. The
    // replay puts the snapshots of a step it drops afterwards back into the plan this way
    // instead of copying them.
    TBaseShape *TakeNewestSnapshot(bool AUndoList, int AIndex, const TBaseShape *ASnapshot);

private:
    void TrimUndoList();
    void ClearRedoList();
    void DeleteLastEntry(TUndoStepList &list);
    // A new empty step at the end of the list, made from a recycled step when there is one
    // (its element lists keep their capacity).
    TUndoRedoStackEntry &appendStep(TUndoStepList &list);
    // Frees the step's snapshots and keeps the emptied step for the next one.
    void recycle(std::unique_ptr<TUndoRedoStackEntry> AStep) noexcept;
    void notifyChanged();
    // The step's weak references leave the count of references per shape.
    void forgetWeakRefs(const TUndoRedoStackEntry &AStep);
    // Counts the weak references of both lists anew.
    void countWeakRefs();

    bool FEnabled = true;
    bool FBlock = false;
    TUndoRedoStackOwner *FOwner;
    bool FUndoMutex = false;
    bool FReDoMutex = false;
    int FUndoGrpIndex = 0;
    int FRedoGrpIndex = 0;
    int FUndoGrpDepth = 0;
    int FRedoGrpDepth = 0;
    int FLastGrpIndex = 0;
    TUndoStepList FUndo;
    TUndoStepList FRedo;
    // Emptied steps kept for reuse, so that a push at the limit allocates nothing.
    std::vector<std::unique_ptr<TUndoRedoStackEntry>> FSpareSteps;
    // How many weak references of both lists point at each shape, so that freeing a shape
    // that no step refers to costs nothing however long the steps are. The counts are kept
    // only while shapes are being freed: once more references were pushed since the last
    // free than the counts hold, they are dropped (FWeakRefsCounted false) and pushes and
    // trims skip them, and the next free counts the lists anew. A count thus costs at most
    // one push's worth of work per reference pushed.
    QHash<const TBaseShape *, int> FWeakRefCounts;
    bool FWeakRefsCounted = false;
    bool FKeepWeakRefCounts = false;
    // References in the counts, and references pushed since the last free.
    qsizetype FWeakRefTotal = 0;
    qsizetype FWeakRefPushesSinceFree = 0;
};

// Opens an undo group for the lifetime of the scope, so that a command's pushes form one
// step however it ends (also through an exception).
class TUndoGroupScope
{
public:
    explicit TUndoGroupScope(TUndoRedoStack &stack);
    ~TUndoGroupScope();
    TUndoGroupScope(const TUndoGroupScope &) = delete;
    TUndoGroupScope &operator=(const TUndoGroupScope &) = delete;

private:
    TUndoRedoStack &FStack;
};

} // namespace plan
