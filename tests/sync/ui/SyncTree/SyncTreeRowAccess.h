/*
 * Writes state straight into the fields of existing tree rows, past whatever logic normally
 * computes it. The setters are static and take a plain TSyncTreeData, so a caller can dress rows
 * that the tree already owns. They store values and do nothing else: no refresh or repaint
 * follows, and a later pass that recomputes the fields may replace them.
 */
#pragma once

#include "sync/core/SyncTreeData.h"

// States the checklist data cannot produce (rows in use elsewhere, notes, a locally deleted
// row with a button pair), set on bound rows by the tests.
namespace synctreetest {

// The base class is there for access: &RowAccess::FItmStatus names an inherited field, yet its
// type is a pointer into TSyncTreeData, so it applies to a row that is no RowAccess.
struct RowAccess : synchronisation::TSyncTreeData
{
    static void SetStatus(
        synchronisation::TSyncTreeData *Row, synchronisation::TSyncItmStatus Status)
    {
        Row->*(&RowAccess::FItmStatus) = Status;
    }
    static void SetUnsupport(
        synchronisation::TSyncTreeData *Row, synchronisation::TSyncUnsupport Value)
    {
        Row->*(&RowAccess::FUnsupport) = Value;
    }
    static void SetNote(synchronisation::TSyncTreeData *Row, const QString &Note)
    {
        Row->*(&RowAccess::FTreeNote) = Note;
    }
    // Also switches on the display of button and status.
    static void SetButtons(synchronisation::TSyncTreeData *Row,
        synchronisation::TSelectButtons Buttons, bool One, bool Two)
    {
        Row->*(&RowAccess::FDisplayButton) = true;
        Row->*(&RowAccess::FDisplayStatus) = true;
        Row->*(&RowAccess::FSelectButtons) = Buttons;
        Row->*(&RowAccess::FButtonOneEnabled) = One;
        Row->*(&RowAccess::FButtonTwoEnabled) = Two;
    }
    static void SetButtonTexts(
        synchronisation::TSyncTreeData *Row, const QString &One, const QString &Two)
    {
        Row->*(&RowAccess::FButtonOneText) = One;
        Row->*(&RowAccess::FButtonTwoText) = Two;
    }
    static void SetButtonHint(
        synchronisation::TSyncTreeData *Row, synchronisation::TSelectBtnHint Hint)
    {
        Row->*(&RowAccess::FButtonHint) = Hint;
    }
    // Passing 0 for DeleteBelow clears an earlier count.
    static void SetSelection(synchronisation::TSyncTreeData *Row,
        synchronisation::TSyncSelectType Selection, int DeleteBelow)
    {
        Row->*(&RowAccess::FSelection) = Selection;
        Row->*(&RowAccess::FCountDeleteOther) = DeleteBelow;
    }
    static void SetLoadingData(synchronisation::TSyncTreeData *Row, bool Value)
    {
        Row->*(&RowAccess::FLoadingData) = Value;
    }
    static void SetCounts(synchronisation::TSyncTreeData *Row, int Conflicts, int Ignored)
    {
        Row->*(&RowAccess::FCountKonflicte) = Conflicts;
        Row->*(&RowAccess::FCountIgnored) = Ignored;
    }
};

} // namespace synctreetest
