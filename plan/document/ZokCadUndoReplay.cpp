// Replaying undo and redo steps: the frame around a step, and per element the reversal of
// the push that made it; re-inserting a copy of a shape where it was.
#include "plan/document/ZokCad.h"

#include "plan/shapes/Bezier.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/Window.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/MathUtils.h"

namespace plan {

namespace {

// The flip steps keep a bool as this text and read it back by comparing with "0", so anything
// else, an empty text too, reads back as true.
QString boolToStr(bool AValue)
{
    return AValue ? QStringLiteral("-1") : QStringLiteral("0");
}

// One digit each for Visible, Frozen and Locked, in the order restoreLayer reads them: "101" is a
// visible, unfrozen, locked layer. Layer steps carry this text in the slot where shape steps carry
// a GUID.
QString layerFlags(const TLayer &ALayer)
{
    const auto digit = [](bool b) { return b ? QLatin1Char('1') : QLatin1Char('0'); };
    return QString(digit(ALayer.Visible)) + digit(ALayer.Frozen) + digit(ALayer.Locked);
}

// Name, flags, width, colours and indexes of a layer as its steps keep them.
void restoreLayer(TLayer &ALayer, const TUndoElementAction &A, const QString &AFlags,
    const TScaleInfoEntry &C)
{
    ALayer.LineWidth = A.Param1;
    // A text of another length leaves the three flags as they are.
    if (AFlags.size() == 3) {
        ALayer.Visible = AFlags[0] != QLatin1Char('0');
        ALayer.Frozen = AFlags[1] != QLatin1Char('0');
        ALayer.Locked = AFlags[2] != QLatin1Char('0');
    }
    // The colours and their indexes travel as doubles in the four fields of the scale entry, so
    // they are rounded back to whole numbers here. The order must stay the one uaCHANGELAYERPROP
    // pushes: brush colour, pen colour, brush index, pen index.
    ALayer.Brush.Color = TColor(platform::rtl::Round(C.CenterX));
    ALayer.Pen.Color = TColor(platform::rtl::Round(C.CenterY));
    ALayer.BrushColorIndex = int(platform::rtl::Round(C.XDiff));
    ALayer.ColorIndex = int(platform::rtl::Round(C.YDiff));
}

// Searches the list and, through groups, their children at any depth. AShape is only compared by
// address and never read, so the question may be asked about a pointer whose shape is already
// gone; the shapes in AList must be alive.
bool containsShape(const TArrMyShapes &AList, const TBaseShape *AShape)
{
    for (const TBaseShape *s : AList) {
        if (s == AShape)
            return true;
        if (const auto *group = dynamic_cast<const TGroupedObject *>(s)) {
            if (containsShape(group->Childs(), AShape))
                return true;
        }
    }
    return false;
}

} // namespace

// Gives null for a kind NewShapeForReading does not make, and leaves it to the caller whether to
// skip the shape or to raise.
std::unique_ptr<TBaseShape> TZokCad::copyOfShape(const TBaseShape *ASrcShape)
{
    std::unique_ptr<TBaseShape> copy
        = TBaseShape::NewShapeForReading(*this, GetShapeType(ASrcShape));
    if (copy)
        copy->Assign(ASrcShape);
    return copy;
}

// The caller owns the returned shape. Unlike copyOfShape, a kind that cannot be made raises here,
// so no step is recorded with its snapshot silently absent.
TBaseShape *TZokCad::NewUndoSnapshot(TBaseShape *shape, bool sizePointsFirst, int temp)
{
    NotePlanChanged();
    // The snapshot is the shape as it is, GUID and name included (Assign gives both): it
    // draws no GUID of its own.
    std::unique_ptr<TBaseShape> copy = TBaseShape::NewShapeForReading(*this, GetShapeType(shape));
    if (!copy)
        throw platform::rtl::ENotSupportedException(
            QStringLiteral("This plan control cannot copy shapes of this kind."));
    if (sizePointsFirst)
        copy->Points.resize(shape->Points.size());
    copy->Assign(shape);
    // Set after Assign, so that the caller's value stands whatever Assign does to the field. For a
    // deleted shape it is the list position that the re-insertion reads.
    copy->FTemp = temp;
    return copy.release();
}

TBaseShape *TZokCad::InsertCopyAtIndex(const TBaseShape *ASrcShape, int AIndex)
{
    return insertCopyRecorded(
        ASrcShape, AIndex, uaCREATESHAPE, GetLangText(QStringLiteral("objekterzeugen"), QString()));
}

// Inserts one copy and records it at once. A null source or a kind that cannot be made returns
// null before the plan or the history is touched.
TBaseShape *TZokCad::insertCopyRecorded(
    const TBaseShape *ASrcShape, int AIndex, TUndoAction AKind, const QString &ACaption)
{
    if (!ASrcShape)
        return nullptr;
    std::unique_ptr<TBaseShape> copy = copyOfShape(ASrcShape);
    if (!copy)
        return nullptr;
    SetDocumentModified(true);
    // A negative index or one past the end appends: with 5 shapes, -1 and 9 both give place 5.
    const qsizetype at = AIndex >= 0 && AIndex < Shapes.size() ? AIndex : Shapes.size();
    // From here the plan's list holds the shape by a plain pointer.
    TBaseShape *inserted = copy.release();
    Shapes.insert(at, inserted);
    // Only the GUID is recorded, without a snapshot: the replay of such a step just deletes the
    // shape with that GUID.
    FUndoRedoStack->Push(ACaption, AKind, 0, 0, 0, 0, QString(), QString(), nullptr,
        inserted->FGUID, nullptr, 0, TScaleInfoEntry());
    // During a replay the event is held back, and the frame in replayNewestStep raises it at the
    // end.
    if (!FShapesCountEventMutex && OnShapesCountChanged)
        OnShapesCountChanged(this);
    FTriggerVisibilityCheck = true;
    return inserted;
}

// Reads the shape's GUID and hands the shape over as the snapshot's source, so it has to be called
// while the shape still exists. A null shape or a negative index records nothing.
void TZokCad::pushRemoval(TBaseShape *AShape, int AIndex, const QString &ACaption)
{
    // As DeleteShape records it: the list position as Param1 and as the snapshot's FTemp.
    if (AShape && AIndex >= 0)
        FUndoRedoStack->Push(ACaption, uaDELETESHAPE, AIndex, 0, 0, AIndex, QString(), QString(),
            AShape, AShape->FGUID, nullptr, 0, TScaleInfoEntry());
}

void TZokCad::insertCopiesAtTheirIndexes(const std::vector<const TBaseShape *> &ASnapshots)
{
    insertCopiesAtTheirIndexes(
        ASnapshots, uaCREATESHAPE, GetLangText(QStringLiteral("objekterzeugen"), QString()));
}

void TZokCad::insertCopiesAtTheirIndexes(const std::vector<const TBaseShape *> &ASnapshots,
    TUndoAction AKind, const QString &ACaption)
{
    // Without element numbers nothing is taken out of the history: the shapes inserted are copies
    // and the snapshots stay where they are.
    insertSnapshotsAtTheirIndexes(ASnapshots, nullptr, false, AKind, ACaption);
}

// Puts the snapshots back at the places in their FTemp, with the same result as inserting them in
// turn. When the places rise, old and new shapes are merged in one pass instead of shifting the
// list for each insert. AElements, if given, holds for each snapshot its element number in the
// step being replayed, which lets the step's own snapshots be used instead of copies. The
// snapshots must not be null.
void TZokCad::insertSnapshotsAtTheirIndexes(const std::vector<const TBaseShape *> &ASnapshots,
    const std::vector<int> *AElements, bool AUndo, TUndoAction AKind, const QString &ACaption)
{
    // Where each copy lands when inserted one after the other. While every place lies above
    // the one before, no later insert moves an earlier copy, and each place is final.
    std::vector<qsizetype> at;
    at.reserve(ASnapshots.size());
    qsizetype size = Shapes.size();
    bool rising = true;
    for (const TBaseShape *s : ASnapshots) {
        // The size grows with each planned insert, so a place is judged against the list as it
        // will be then. Two snapshots with FTemp -1 and 5 shapes in the plan get the places 5 and
        // 6.
        const qsizetype p = s->FTemp >= 0 && s->FTemp < size ? s->FTemp : size;
        // An equal place counts as not rising: of two inserts at 2, the second pushes the first to
        // 3, so the noted place of the first would be wrong.
        if (!at.empty() && p <= at.back())
            rising = false;
        at.push_back(p);
        ++size;
    }
    if (!rising || ASnapshots.size() < 2) {
        for (const TBaseShape *s : ASnapshots)
            insertCopyRecorded(s, s->FTemp, AKind, ACaption);
        return;
    }

    std::vector<std::unique_ptr<TBaseShape>> copies;
    // With the room reserved, the emplace_back below does not reallocate while it takes over a
    // plain pointer.
    copies.reserve(ASnapshots.size());
    const bool take = AElements && AElements->size() == ASnapshots.size();
    // All copies are made before the list changes, so a kind that cannot be made is noticed while
    // the one by one way is still open.
    if (!take) {
        for (const TBaseShape *s : ASnapshots) {
            std::unique_ptr<TBaseShape> copy = copyOfShape(s);
            if (!copy) {
                // A kind this control cannot make is skipped, which moves the places of the
                // others: one by one, as InsertCopyAtIndex does it.
                copies.clear();
                for (const TBaseShape *t : ASnapshots)
                    insertCopyRecorded(t, t->FTemp, AKind, ACaption);
                return;
            }
            copies.push_back(std::move(copy));
        }
    }

    TArrMyShapes merged;
    merged.reserve(Shapes.size() + qsizetype(ASnapshots.size()));
    if (take) {
        // The list has room for all of them: the step gives up its snapshots, each the shape
        // as a copy of it would be (GUID, name and place included).
        for (std::size_t k = 0; k < ASnapshots.size(); ++k) {
            // If the history does not give up the snapshot, a copy takes its place. Shapes is
            // still unchanged here, so raising below leaves the plan's list as it was.
            TBaseShape *own
                = FUndoRedoStack->TakeNewestSnapshot(AUndo, (*AElements)[k], ASnapshots[k]);
            copies.emplace_back(own ? own : copyOfShape(ASnapshots[k]).release());
            if (!copies.back())
                throw platform::rtl::ENotSupportedException(
                    QStringLiteral("This plan control cannot copy shapes of this kind."));
        }
    }
    // Old shapes fill the list up to each noted place, then the copy follows. With old shapes a to
    // e and the places 1 and 3 the result is a, first copy, b, second copy, c, d, e. A place is at
    // most the old size plus the copies before it, so from cannot run past the end of Shapes.
    qsizetype from = 0;
    for (std::size_t k = 0; k < copies.size(); ++k) {
        while (merged.size() < at[k])
            merged.append(Shapes[from++]);
        merged.append(copies[k].get());
    }
    while (from < Shapes.size())
        merged.append(Shapes[from++]);
    Shapes.swap(merged);
    SetDocumentModified(true);
    // One record and one event per shape, in the order given, as the one by one way makes them.
    for (std::unique_ptr<TBaseShape> &copy : copies) {
        TBaseShape *inserted = copy.release();
        FUndoRedoStack->Push(ACaption, AKind, 0, 0, 0, 0, QString(), QString(), nullptr,
            inserted->FGUID, nullptr, 0, TScaleInfoEntry());
        if (!FShapesCountEventMutex && OnShapesCountChanged)
            OnShapesCountChanged(this);
    }
    FTriggerVisibilityCheck = true;
}

void TZokCad::UndoLastAction()
{
    replayNewestStep(true);
}

void TZokCad::ReDoLastAction()
{
    replayNewestStep(false);
}

// Replays the newest step of one list while the commands it calls record the way back: an undo
// runs inside a redo group, a redo inside an undo group. With an empty list nothing is replayed,
// but the frame still closes the group, resets the flags and raises the count event.
void TZokCad::replayNewestStep(bool AUndo)
{
    TUndoRedoStack &stack = *FUndoRedoStack;
    // Step 4 of the frame runs on every way out, also when the replay raises.
    struct Frame
    {
        TZokCad &Cad;
        TUndoRedoStack &Stack;
        bool Undo;
        ~Frame()
        {
            Cad.NotePlanChanged();
            if (Undo)
                Stack.EndReDoGroup();
            else
                Stack.EndUndoGroup();
            // The mutex is released before the event, and the group is closed while the running
            // flag is still set.
            Cad.FShapesCountEventMutex = false;
            if (Cad.OnShapesCountChanged)
                Cad.OnShapesCountChanged(&Stack);
            if (Undo)
                Stack.SetUndoRunning(false);
            else
                Stack.SetRedoRunning(false);
        }
    };
    if (AUndo)
        stack.SetUndoRunning(true);
    else
        stack.SetRedoRunning(true);
    FShapesCountEventMutex = true;
    // Must come after the flags are set and before the first return or call that may raise, since
    // its destructor is what resets them.
    const Frame frame { *this, stack, AUndo };
    if (AUndo)
        stack.BeginReDoGroup();
    else
        stack.BeginUndoGroup();
    const auto &list = AUndo ? stack.UndoList() : stack.RedoList();
    if (list.empty())
        return;
    // The step is passed by reference into the list, so it may be deleted only after the replay is
    // through. If the replay raises, the deletion is not reached.
    replayStep(list.back(), AUndo);
    if (AUndo)
        stack.DeleteLastUndoEntry();
    else
        stack.DeleteLastRedoEntry();
    UpdateDynamicGroup();
    Paint();
}

// Finds the shape of element i by GUID, but prefers the weak reference where it names another
// shape of the plan with the same GUID, as can happen when several shapes share one.
TBaseShape *TZokCad::replayShape(const TUndoRedoStackShapesArray &E, int i) const
{
    TBaseShape *byGUID = GetShapeByGUID(E.FGUIDS[i]);
    TBaseShape *weak = E.WeakRefs[i];
    // A weak reference may outlive its shape: it is followed only while it is a shape of the
    // plan with that GUID.
    if (weak && weak != byGUID && containsShape(Shapes, weak) && weak->FGUID == E.FGUIDS[i])
        return weak;
    return byGUID;
}

// Works in two passes. Wall cuts come first, because their elements belong together and are
// replayed as a block; the second pass has no case for them and passes them over. All other
// elements are then reversed singly.
void TZokCad::replayStep(const TUndoRedoStackEntry &S, bool AUndo)
{
    const TUndoRedoStackShapesArray &E = S.Elements;
    const int n = E.Count();
    // An element without an action of its own takes the action and parameters of the whole step.
    auto actionOf = [&](int i) {
        if (i < int(E.Actions.size()))
            return E.Actions[i];
        return TUndoElementAction { S.ActionID, S.Param1, S.Param2, S.Param3, S.Param4, S.Param5,
            S.Param6 };
    };
    const QString cutCaption = GetLangText(QStringLiteral("teilwand"), QString());
    // Re-inserted shapes record the reverse of a grouping or container command as that
    // command's opposite, anything else as creations.
    TUndoAction reinsertKind = uaCREATESHAPE;
    const char *reinsertKey = "objekterzeugen";
    // The kind chosen decides what the opposite replay does with the shapes. Undoing a grouping
    // re-inserts the members as uaDETACHGROUP elements, and the redo deletes exactly these by
    // their GUID.
    switch (S.ActionID) {
    case uaCREATEGROUP:
        reinsertKind = uaDETACHGROUP;
        reinsertKey = "gruppeauflösen";
        break;
    case uaDETACHGROUP:
        reinsertKind = uaCREATEGROUP;
        reinsertKey = "objektgruppieren";
        break;
    case uaCREATECONTAINER:
        reinsertKind = uaDISSOLVECONTAINER;
        reinsertKey = "contaufloesen";
        break;
    case uaDISSOLVECONTAINER:
        reinsertKind = uaCREATECONTAINER;
        reinsertKey = "contcreate";
        break;
    default:
        break;
    }
    const QString reinsertCaption = GetLangText(QString::fromUtf8(reinsertKey), QString());

    // C. Wall cuts: element 0 the set before, 1 the set after, then every set split off.
    const TUndoAction cutKind = AUndo ? uaCUTWALL : uaREVERSECUTWALL;
    const TUndoAction reverseKind = AUndo ? uaREVERSECUTWALL : uaCUTWALL;
    for (int i = 0; i + 1 < n; ++i) {
        // Param1 is the element's role: 0 the set before, 1 the set after, 2 a set split off. A
        // pair that is not 0 followed by 1 does not start a cut.
        if (actionOf(i).ActionID != cutKind || actionOf(i).Param1 != 0
            || actionOf(i + 1).ActionID != cutKind || actionOf(i + 1).Param1 != 1)
            continue;
        int end = i + 2;
        while (end < n && actionOf(end).ActionID == cutKind && actionOf(end).Param1 == 2)
            ++end;
        // An undo goes back to the set before, a redo to the set after. The set in the plan is
        // kept and only its content is assigned, so it must still exist and both must be wall
        // sets.
        const int restored = AUndo ? i : i + 1;
        auto *set = dynamic_cast<TWallSet *>(GetShapeByGUID(E.FGUIDS[restored]));
        if (set && dynamic_cast<const TWallSet *>(E.Shapes[restored].get()))
            set->Assign(E.Shapes[restored].get());
        // The reverse step gets the same snapshots in the same roles, so k - i gives 0 and 1
        // again. A cut with two split-off sets, roles 0, 1, 2, 2, is recorded as 0, 1, 2, 2 under
        // the reverse kind, and the next replay finds the same layout.
        for (int k : { i, i + 1 })
            FUndoRedoStack->Push(cutCaption, reverseKind, k - i, 0, 0, 0, QString(), QString(),
                E.Shapes[k].get(), E.FGUIDS[k], nullptr, 0, TScaleInfoEntry());
        // Inserting and deleting would record steps of their own, which would break up that
        // layout. The history is blocked meanwhile and then set back to what it was, since a
        // caller may have blocked it already.
        const bool blocked = FUndoRedoStack->Block();
        FUndoRedoStack->SetBlock(true);
        for (int k = i + 2; k < end; ++k) {
            if (!E.Shapes[k])
                continue;
            // The undo removes the sets split off; the redo puts them back at the position kept in
            // the snapshot of the set after, or at 0 without one.
            if (AUndo)
                DeleteShape(E.Shapes[k]->FGUID);
            else
                InsertCopyAtIndex(E.Shapes[k].get(), E.Shapes[i + 1] ? E.Shapes[i + 1]->FTemp : 0);
        }
        FUndoRedoStack->SetBlock(blocked);
        for (int k = i + 2; k < end; ++k)
            FUndoRedoStack->Push(cutCaption, reverseKind, 2, 0, 0, 0, QString(), QString(),
                E.Shapes[k].get(), E.FGUIDS[k], nullptr, 0, TScaleInfoEntry());
        // The loop's own increment then goes on behind this cut.
        i = end - 1;
    }

    // D. Every element by its own kind, from the last to the first. After re-inserts the
    // weak references are forgotten once for the step (weak references count only to live
    // plan shapes meanwhile, so the later elements find the same shapes).
    bool reinserted = false;
    // Backwards, because a later element was recorded on the plan as the earlier ones had left it.
    for (int i = n - 1; i >= 0; --i) {
        const TUndoElementAction A = actionOf(i);
        const QString &g = E.FGUIDS[i];
        const TBaseShape *s = E.Shapes[i].get();
        const int k = E.Indizes[i];
        const TScaleInfoEntry &c = E.CenterPts[i];
        switch (A.ActionID) {
        case uaCREATESHAPE:
            DeleteShape(g);
            break;
        case uaPASTE:
            if (AUndo)
                DeleteShape(g);
            break;
        // Collected from the last deletion to the first, so each FTemp fits the list at the moment
        // of its insert. Shapes deleted at 4 and then at 2 give the places 2, 4, which rise and
        // are merged. Two neighbours both deleted at 2 give 2, 2 and go in one by one, the one
        // deleted first ending up in front again.
        case uaDELETESHAPE: {
            // The deletions next to each other in the step go back in one pass.
            std::vector<const TBaseShape *> run;
            std::vector<int> elements;
            int j = i;
            for (; j >= 0 && actionOf(j).ActionID == uaDELETESHAPE; --j) {
                if (E.Shapes[j]) {
                    run.push_back(E.Shapes[j].get());
                    elements.push_back(j);
                }
            }
            // The loop's decrement then goes on with the first element before the run.
            i = j + 1;
            if (!run.empty()) {
                insertSnapshotsAtTheirIndexes(run, &elements, AUndo, reinsertKind, reinsertCaption);
                reinserted = true;
            }
            break;
        }
        case uaCREATEGROUP:
        case uaDETACHGROUP:
        case uaCREATECONTAINER:
            // A shape the command added; the shapes it removed come back from their own
            // deletion elements.
            DeleteShape(g);
            break;
        case uaDISSOLVECONTAINER:
            // A released child, and the loose outline the dissolving added (its snapshot).
            DeleteShape(g);
            if (s)
                DeleteShape(s->FGUID);
            break;
        // A move keeps the distance it went, so the replay negates it. MoveShape records its own
        // step: a move by (2, -1) is undone by (-2, 1), and that record, negated, gives (2, -1)
        // for the redo.
        case uaMOVESHAPE:
            if (TBaseShape *shape = replayShape(E, i))
                MoveShape(shape, -c.XDiff, -c.YDiff);
            break;
        case uaROTATE:
            // The pivot comes from the element's centre entry and the angle from Param1.
            // RotateShape records the reverse step itself.
            if (TBaseShape *shape = GetShapeByGUID(g))
                RotateShape(shape, MyPoint(ToSingle(c.CenterX), ToSingle(c.CenterY)), -A.Param1);
            break;
        case uaSCALE:
            // Both values are handed on as stored, not negated as for a move; an element with a
            // zero in either is skipped.
            if (TBaseShape *shape = replayShape(E, i); shape && c.XDiff != 0 && c.YDiff != 0)
                ScaleShape(shape, MyPoint(ToSingle(c.CenterX), ToSingle(c.CenterY)), c.XDiff,
                    c.YDiff);
            break;
        case uaCREATEWALLOBJECT:
        case uaMOVEWALLOBJECT:
        case uaFLIPWALLOBJECT:
        case uaDELETEWALLOBJECT:
            replayWallObject(A, g, s);
            break;
        // Here the element holds the way back already, so it is added as it is and the negated
        // distance is recorded. With X at 5 and an XDiff of -2 the point goes to 3, and the new
        // step holds 2. An index outside the points moves nothing.
        case uaMOVEVERTEX:
            if (TBaseShape *shape = GetShapeByGUID(g)) {
                if (k >= 0 && k < shape->Points.size()) {
                    shape->Points[k].X = ToSingle(shape->Points[k].X + c.XDiff);
                    shape->Points[k].Y = ToSingle(shape->Points[k].Y + c.YDiff);
                }
                FUndoRedoStack->Push(GetLangText(QStringLiteral("punktbewegen"), QString()),
                    uaMOVEVERTEX, -c.XDiff, -c.YDiff, 0, 0, QString(), QString(), nullptr,
                    shape->FGUID, nullptr, k, ScaleInfoEntry(0, 0, -c.XDiff, -c.YDiff));
            }
            break;
        // Param1 and Param2 are offsets of the way back, not a position, and are recorded negated
        // for the opposite replay.
        case uaMOVECENTERPOINT:
            if (TBaseShape *shape = GetShapeByGUID(g)) {
                const TMyPoint p = shape->GetCenterPoint();
                shape->SetCenterPoint(
                    MyPoint(ToSingle(p.X + A.Param1), ToSingle(p.Y + A.Param2)));
                FUndoRedoStack->Push(GetLangText(QStringLiteral("rotationspunktbewegen"), QString()),
                    uaMOVECENTERPOINT, -A.Param1, -A.Param2, 0, 0, QString(), QString(), nullptr,
                    shape->FGUID, nullptr, 0, TScaleInfoEntry());
            }
            break;
        // These steps swap whole states: the present one goes into the history, then the snapshot
        // is assigned. Pushing must come first, as Assign overwrites the state to be kept. A shape
        // no longer in the plan, or a step without a snapshot, is passed over.
        case uaMOVEBEZIER:
        case uaMODIFYWALLSET:
        case uaCHANGEPROPERTY: {
            TBaseShape *current = GetShapeByGUID(g);
            if (!current || !s)
                break;
            const char *key = "eigenschaft";
            if (A.ActionID == uaMOVEBEZIER) {
                // Assigning needs the same class on both sides, so a GUID that now leads to
                // another kind of shape is left alone.
                if (!dynamic_cast<TBezier *>(current) || !dynamic_cast<const TBezier *>(s))
                    break;
                key = "bewegehp";
            } else if (A.ActionID == uaMODIFYWALLSET) {
                if (!dynamic_cast<TWallSet *>(current) || !dynamic_cast<const TWallSet *>(s))
                    break;
                key = "veränderungwand";
            }
            FUndoRedoStack->Push(GetLangText(QString::fromUtf8(key), QString()), A.ActionID, 0, 0, 0,
                0, QString(), QString(), current, s->FGUID, nullptr, 0, TScaleInfoEntry());
            current->Assign(s);
            break;
        }
        case uaCHANGEPAGEDIMENSION:
            // The present size is recorded before it is replaced; the ratio below is handled in
            // the same order.
            FUndoRedoStack->Push(GetLangText(QStringLiteral("planformataendern"), QString()),
                uaCHANGEPAGEDIMENSION, GetPageWidth(), GetPageHeight(), 0, 0, QString(), QString(),
                nullptr, QString(), nullptr, 0, TScaleInfoEntry());
            SetDimensionMM(int(platform::rtl::Round(A.Param1)), int(platform::rtl::Round(A.Param2)));
            Repaint();
            break;
        case uaCHANGERATIO:
            FUndoRedoStack->Push(GetLangText(QStringLiteral("massstabveraendern"), QString()),
                uaCHANGERATIO, Ratio(), 0, 0, 0, QString(), QString(), nullptr, QString(), nullptr,
                0, TScaleInfoEntry());
            SetRatio(float(A.Param1));
            UpdateTextAfterRatioChanged();
            Repaint();
            break;
        case uaCREATELAYER:
            if (TLayer *layer = GetLayerByGUID(A.Param5)) {
                DeleteLayer(layer);
                if (OnLayerChanged)
                    OnLayerChanged(FUndoRedoStack.get());
            }
            Repaint();
            break;
        case uaDELETELAYER: {
            // The layer gets its old GUID back, so older steps that look it up by GUID find it
            // again.
            TLayer *layer = AddLayer(Layers, A.Param6, A.Param5);
            // For layer steps g holds the flags text from layerFlags, not a GUID.
            restoreLayer(*layer, A, g, c);
            if (OnLayerChanged)
                OnLayerChanged(FUndoRedoStack.get());
            Repaint();
            break;
        }
        case uaCHANGELAYERPROP:
            if (TLayer *layer = GetLayerByGUID(A.Param5)) {
                // Each value goes into the slot restoreLayer reads it from: width as Param1, GUID
                // and name as Param5 and Param6, the flags in the GUID's place, and the colours in
                // the scale entry. A change to one side needs the same change on the other.
                FUndoRedoStack->Push(GetLangText(QStringLiteral("layeraendern"), QString()),
                    uaCHANGELAYERPROP, layer->LineWidth, 0, 0, 0, layer->GUID, layer->Name,
                    nullptr, layerFlags(*layer), nullptr, 0,
                    ScaleInfoEntry(double(layer->Brush.Color), double(layer->Pen.Color),
                        layer->BrushColorIndex, layer->ColorIndex));
                // Set here because restoreLayer leaves the name alone.
                layer->Name = A.Param6;
                restoreLayer(*layer, A, g, c);
                if (OnLayerChanged)
                    OnLayerChanged(FUndoRedoStack.get());
            }
            Repaint();
            break;
        default:
            break;
        }
    }
    if (reinserted)
        FUndoRedoStack->ClearWeakRefs();
}

// Looks through the walls of every wall set at the top level of the plan; sets inside groups are
// not visited. A deleted object is put back on the wall named by Param5, while the other kinds
// find the object on its wall by the GUID g.
void TZokCad::replayWallObject(const TUndoElementAction &A, const QString &g, const TBaseShape *s)
{
    // Iterates over a copy of the list, so a change to Shapes during the calls below cannot
    // disturb the loop.
    const TArrMyShapes shapes = Shapes;
    for (TBaseShape *shape : shapes) {
        auto *set = dynamic_cast<TWallSet *>(shape);
        if (!set)
            continue;
        for (TWall *wall : std::as_const(set->Walls)) {
            switch (A.ActionID) {
            case uaDELETEWALLOBJECT:
                if (s && wall->FGUID == A.Param5)
                    wall->AddShapeOnWall(s);
                break;
            case uaCREATEWALLOBJECT:
                // Backwards, so that a removal does not shift the entries still to be looked at.
                for (qsizetype j = wall->ShapesOnWall.size() - 1; j >= 0; --j)
                    if (wall->ShapesOnWall[j]->FGUID == g)
                        wall->DeleteShapeonWall(int(j));
                break;
            case uaMOVEWALLOBJECT: {
                bool moved = false;
                for (qsizetype j = wall->ShapesOnWall.size() - 1; j >= 0; --j) {
                    if (wall->ShapesOnWall[j]->FGUID == g) {
                        wall->MoveShapeOnWall(int(j), A.Param1, A.Param2);
                        moved = true;
                    }
                }
                // Sorted only after the loop, since sorting inside it would change the places j
                // counts through.
                if (moved)
                    wall->SortObjectsOnWall();
                break;
            }
            case uaFLIPWALLOBJECT:
                // The parameters hold the states to go back to, not a toggle: Param5 is FMirrored
                // and Param6 is FRichtung. The present states are recorded first for the opposite
                // replay. A window has only the first of the two, and any other object on the wall
                // stays as it is.
                for (qsizetype j = wall->ShapesOnWall.size() - 1; j >= 0; --j) {
                    TBaseShape *object = wall->ShapesOnWall[j];
                    if (object->FGUID != g)
                        continue;
                    const QString caption
                        = GetLangText(QStringLiteral("wandobjektverändern"), QString());
                    if (auto *door = dynamic_cast<TDoor *>(object)) {
                        FUndoRedoStack->Push(caption, uaFLIPWALLOBJECT, 0, 0, 0, 0,
                            boolToStr(door->FMirrored), boolToStr(door->FRichtung), nullptr, g,
                            nullptr, 0, TScaleInfoEntry());
                        door->FMirrored = A.Param5 != QStringLiteral("0");
                        door->FRichtung = A.Param6 != QStringLiteral("0");
                    } else if (auto *window = dynamic_cast<TWindow *>(object)) {
                        FUndoRedoStack->Push(caption, uaFLIPWALLOBJECT, 0, 0, 0, 0,
                            boolToStr(window->FMirrored), QString(), nullptr, g, nullptr, 0,
                            TScaleInfoEntry());
                        window->FMirrored = A.Param5 != QStringLiteral("0");
                    }
                    break;
                }
                break;
            default:
                break;
            }
        }
    }
}

} // namespace plan
