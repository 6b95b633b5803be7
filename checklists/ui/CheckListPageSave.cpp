// Saving of a checklist page: the entries and the list's structure row in one transaction.
#include "checklists/ui/CheckListBasePage.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseTypes.h"
#include "db/DatabaseValues.h"
#include "checklists/model/CheckListNode.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/ui/CheckListItemDelegate.h"
#include "checklists/ui/CheckListItemTree.h"

#include "platform/rtl/NaturalCompare.h"
#include "sync/utils/SyncUtiles.h"

#include <QApplication>

#include <functional>
#include <vector>

namespace checklists {

// Runs once per save: savePage hands the one value to saveAll, so the entries and the ChangedData,
// ChangedMeta and ChangedItem columns of a save carry the same stamp.
platform::rtl::TDateTime TCheckListBasePage::SaveStamp()
{
    return db::ToUtcTime(synchronisation::TrimMilliseconds(platform::rtl::Now()));
}

// Changes Meta in place and touches only the members named here and those PageInfos writes;
// whatever else the object holds survives the save.
void TCheckListBasePage::writeMetaMembers(MetaJson &Meta, TListDataOwner Owner) const
{
    // Text that did not hold an object is replaced by an empty one, so that the inserts below have
    // something to go into.
    if (!Meta.isObject())
        Meta = MetaJson::object();
    if (Owner == ldoFill)
        Meta.insert(QStringLiteral("Date"), MetaJson(db::ToUtcTimeText(FListInfo->FillDate)));
    const struct
    {
        const char *Name;
        int32_t Value;
        int32_t Default;
    } colours[] = {
        { "Color0", FListInfo->Header0BackColor, DefaultHeader0Color },
        { "Color1", FListInfo->Header1BackColor, DefaultHeader1Color },
        { "Color2", FListInfo->Header2BackColor, DefaultHeader2Color },
    };
    for (const auto &colour : colours) {
        const QString name = QString::fromLatin1(colour.Name);
        // A default colour is stored as a missing member. The remove matters: without it, a colour
        // set back to its default would keep the value of an earlier save.
        if (colour.Value != colour.Default)
            Meta.insert(name, MetaJson(int64_t(colour.Value)));
        else
            Meta.remove(name);
    }
    // Dropped before PageInfos writes, so an earlier setup cannot linger if Save adds none.
    Meta.remove(QStringLiteral("PageSetup"));
    FListInfo->PageInfos().Save(Meta, Owner);
}

namespace {

// The fill name with the old fill date (yyyy-mm-dd, first occurrence, any letter case)
// replaced by the new one.
QString renamedByDate(
    const QString &Name, platform::rtl::TDateTime OldDate, platform::rtl::TDateTime NewDate)
{
    const QString oldText = DateToIsoText(OldDate);
    // With an old date of 2024-03-01 and a new one of 2024-03-05, "Check 2024-03-01" becomes
    // "Check 2024-03-05". A name without the old date comes back unchanged, and saveAll then
    // writes no Text.
    const int at = Name.indexOf(oldText, 0, Qt::CaseInsensitive);
    if (at < 0)
        return Name;
    QString renamed = Name;
    renamed.replace(at, oldText.size(), DateToIsoText(NewDate));
    return renamed;
}

bool sameName(const QString &A, const QString &B)
{
    // The natural compare may throw; the plain compare without letter case then decides, so a name
    // check cannot abort the save.
    try {
        return platform::rtl::StrCmpLogicalW(A, B) == 0;
    } catch (...) {
        return A.compare(B, Qt::CaseInsensitive) == 0;
    }
}

} // namespace

bool TCheckListBasePage::saveAll(platform::rtl::TDateTime Stamp, int64_t RowID, bool WithFillName)
{
    db::TDatabaseHandler &database = rowDatabase();
    // What a failed save must put back: every row that may be written.
    std::vector<std::function<void()>> restores;
    // Taken before writeEntries changes the entries. A row counts if it is new (id not above 0),
    // changed or deleted.
    for (TTreeListNode *node : FTree->Nodes().AllNodes()) {
        auto *entry = dynamic_cast<TCheckListNode *>(node);
        if (entry && entry->EditAndSave()
            && (entry->ThisItemID() <= 0 || entry->IsChanged() || entry->ItemState() == Deleted))
            restores.push_back(entry->SavePoint());
    }
    bool written = false;
    QList<TCheckListNode *> deleted;
    QString newName;
    database.BeginTransaction();
    try {
        written = writeEntries(Stamp, deleted);
        // With no entry written and no meta change, the structure row is left alone and its time
        // stamps stay.
        if (written || FHasMetaChanges) {
            db::TDatabaseValues values;
            if (written)
                values.AddDateTime(QStringLiteral("ChangedData"), Stamp);
            if (FHasMetaChanges) {
                values.AddDateTime(QStringLiteral("ChangedMeta"), Stamp);
                if (WithFillName) {
                    const QString renamed
                        = renamedByDate(FListInfo->FillName, FFillDateOld, FListInfo->FillDate);
                    if (!sameName(renamed, FListInfo->FillName)) {
                        newName = renamed;
                        values.Add(QStringLiteral("Text"), renamed);
                        values.AddDateTime(QStringLiteral("ChangedItem"), Stamp);
                    }
                }
                // Members this page does not write (author, area, numbering, members from
                // devices) stay as they are.
                MetaJson meta = readStruktureMeta(RowID);
                writeMetaMembers(meta, WithFillName ? ldoFill : ldoList);
                values.Add(QStringLiteral("Meta"), meta.toText());
            }
            database.Update(QStringLiteral("Strukture"), values, RowID);
        }
        database.CommitTransaction();
    } catch (...) {
        // The database goes back first, then the entries in memory, and the error travels on to
        // savePage.
        database.RollbackTransaction();
        for (const auto &restore : restores)
            restore();
        // Tombstones written inside the rolled-back transaction are written again next time.
        for (TCheckListNode *entry : deleted)
            entry->SetEditAndSave(true);
        throw;
    }
    // Deleted entries go only after the commit: until then the catch block still needs their
    // pointers.
    removeWritten(deleted);
    if (FHasMetaChanges) {
        if (!newName.isEmpty()) {
            if (FStruktureNode)
                FStruktureNode->SetValue(0, newName);
            Rename(newName, 5);
        }
        FListInfo->ApplyPageInfos();
        if (FStruktureNode)
            FStruktureNode->SetMetaEditTime(Stamp, false);
    }
    if (written && FStruktureNode)
        FStruktureNode->SetDataEditTime(Stamp, false);
    rememberOldValues();
    // Reached only after a commit. A failed save leaves both flags set, so the next one tries
    // again.
    FHasItemChanges = false;
    FHasMetaChanges = false;
    DoSelectionChanged();
    // Tells only whether entries were written; a save of meta changes alone answers false.
    return written;
}

// The tree's updates are counted, so EndUpdate has to run on the error path too, or the view would
// stay frozen.
void TCheckListBasePage::savePage(int64_t RowID, bool IsFill)
{
    FTree->BeginUpdate();
    try {
        saveAll(SaveStamp(), RowID, IsFill);
    } catch (...) {
        FTree->EndUpdate();
        throw;
    }
    FTree->EndUpdate();
}

void TCheckListBasePage::applyTreeColor(int32_t Color)
{
    FTreeColor = Color;
    QPalette palette = FTree->palette();
    const QColor colour = StoredColor(Color);
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    // The selection shows as the arrow of the line column, not as a coloured row.
    palette.setColor(QPalette::Highlight, colour);
    // The highlight equals the background here, so the text of a selected row needs a colour of
    // its own to stay readable.
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::AlternateBase, colour);
    FTree->setPalette(palette);
    setPageColor(Color);
}

void TCheckListBasePage::setPageColor(int32_t Color)
{
    FPageColor = Color;
    // Without auto fill, a plain child widget does not paint its Window colour.
    setAutoFillBackground(true);
    QPalette own = palette();
    own.setColor(QPalette::Window, StoredColor(Color));
    setPalette(own);
}

void TCheckListBasePage::showEvent(QShowEvent *event)
{
    setPageColor(FTreeColor);
    TreeResize();
    QWidget::showEvent(event);
}

// Only the page colour changes; FTreeColor keeps the list's colour, which showEvent puts back.
void TCheckListBasePage::hideEvent(QHideEvent *event)
{
    setPageColor(ToStoredColor(QApplication::palette().color(QPalette::Window)));
    QWidget::hideEvent(event);
}

} // namespace checklists
