/*
 * Keeps the layouts of one list in insertion order, with a hash for lookup by key and one layout
 * serving as the default. Insert, Update and Remove report to the edit callback while they run.
 * Removal has two stages: Remove drops the layout from the hash and usually only marks it, and
 * SaveChanges later turns the marked, stored rows into tombstones in the database. Code that walks
 * the list therefore has to expect marked layouts among the live ones.
 */
#include "checklists/model/ListLayoutList.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListInfos.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseTypes.h"
#include "platform/rtl/Exception.h"

#include <algorithm>

namespace checklists {

namespace {

// Turns a removed layout row into a tombstone, together with every row of a linked fill that
// refers to it, so that the synchronisation learns of the deletion.
const QString TombstoneStatement = QStringLiteral(
    "UPDATE [Checklists] SET [State] = 1, [Sort] = NULL, [Text] = NULL, [Base] = NULL, "
    "[Note] = NULL, [Bool] = NULL, [HighlightBackColor]  = NULL, [ChangedItem] = :p1, "
    "[ChangedSort] = :p2, [ParentID] = NULL WHERE ([ID] = :p3)   OR (([CopyState] = 1)   "
    "AND ([ItemID] = :p4))");

} // namespace

TListLayoutList::TListLayoutList(TListInfos *ListInfo)
    : FListInfo(ListInfo)
{
    // The built-in layouts stay outside FList and FHash, so searches, change checks and saving
    // pass them by.
    FImages = std::make_unique<TListLayout>(ListInfo, QStringLiteral("i"));
    FExtras = std::make_unique<TListLayout>(ListInfo, QStringLiteral("e"));
    FHeader = std::make_unique<TListLayout>(ListInfo, QStringLiteral("h"));
}

TListLayoutList::~TListLayoutList() = default;

int TListLayoutList::IndexOf(const TListLayout *Item) const
{
    for (size_t i = 0; i < FList.size(); ++i) {
        if (FList[i].get() == Item)
            return int(i);
    }
    return -1;
}

int TListLayoutList::Insert(std::unique_ptr<TListLayout> Item)
{
    TListLayout *item = Item.get();
    const int64_t key = item->HashKey();
    // A layout with key 0 or below is not hashed, so several can coexist, but the ID lookups
    // cannot find them. The duplicate check comes before any change, so a throw leaves the list as
    // it was.
    if (key > 0) {
        if (FHash.contains(key))
            throw platform::rtl::EArgumentException(QStringLiteral("Duplicates not allowed"));
        FHash.insert(key, item);
    }
    FList.push_back(std::move(Item));
    const int index = int(FList.size()) - 1;
    // The callback runs before the default is chosen; during the first insert it still sees no
    // default layout.
    RaiseEdit(item, index, eaInsert);
    if (!FDefault)
        FDefault = item;
    return index;
}

void TListLayoutList::Clear()
{
    FDefault = nullptr;
    FHash.clear();
    FList.clear();
}

int TListLayoutList::Update(TListLayout *Item)
{
    const int index = IndexOf(Item);
    RaiseEdit(Item, index, eaUpdate);
    return index;
}

int TListLayoutList::Remove(TListLayout *Item)
{
    const int index = IndexOf(Item);
    if (index < 0)
        return -1;
    // The first other live layout in list order takes over as default. If there is none, FDefault
    // keeps pointing at Item, which then is only marked below.
    if (Item == FDefault) {
        for (const auto &layout : FList) {
            if (layout.get() != Item && layout->EditState() != eaRemove) {
                FDefault = layout.get();
                break;
            }
        }
    }
    RaiseEdit(Item, index, eaRemove);
    const int64_t key = Item->HashKey();
    // The comparison protects another layout's entry and skips unhashed ones. Once the entry is
    // gone, the same key can be inserted again while the marked layout is still in the list.
    if (FHash.value(key) == Item)
        FHash.remove(key);

    // A layout that was never stored goes at once; it stays (marked) only while it is still
    // the default layout, so that nothing is left pointing at a freed layout.
    if (Item->ThisID() <= 0 && Item != FDefault)
        FList.erase(FList.begin() + index);
    else
        Item->FEditState = eaRemove;

    // With positions 0 live, 1 marked and 2 being removed, the search skips 1 and answers 0.
    // Removing position 0 finds nothing before it and falls back to the default's position.
    for (int i = std::min(index, int(FList.size())) - 1; i >= 0; --i) {
        if (FList[size_t(i)]->EditState() != eaRemove)
            return i;
    }
    return FList.empty() ? -1 : IndexOf(FDefault);
}

bool TListLayoutList::TryGetValue(int64_t ID, TListLayout *&Item) const
{
    Item = FHash.value(ID, nullptr);
    return Item != nullptr;
}

TListLayout *TListLayoutList::GetItemByID(int64_t ID) const
{
    return FHash.value(ID, nullptr);
}

// Unlike the ID lookups, this scan also finds layouts marked for removal.
TListLayout *TListLayoutList::GetItemByUniqueID(const QString &UniqueID) const
{
    for (const auto &layout : FList) {
        if (layout->UniqueID() == UniqueID)
            return layout.get();
    }
    return nullptr;
}

bool TListLayoutList::HasChanged() const
{
    return std::any_of(
        FList.begin(), FList.end(), [](const auto &layout) { return layout->IsChanged(); });
}

void TListLayoutList::RevertChanges()
{
    for (const auto &layout : FList)
        layout->RevertChanges();
}

void TListLayoutList::ApplyChanges()
{
    // Runs backwards because Remove may erase the current element, which shifts only positions
    // already visited.
    for (int i = Count() - 1; i >= 0; --i) {
        TListLayout *layout = GetItem(i);
        if (layout->EditState() == eaRemove)
            Remove(layout);
        else
            layout->ApplyChanges();
    }
}

void TListLayoutList::SaveChanges(platform::rtl::TDateTime Changed)
{
    for (int i = Count() - 1; i >= 0; --i) {
        const TListLayout *layout = GetItem(i);
        if (layout->EditState() != eaRemove || layout->ThisID() <= 0)
            continue;
        if (!ChecklistDatabase)
            throw platform::rtl::Exception(QStringLiteral("No checklist database is open."));
        const QVariant changed = db::VarFromDateTime(Changed);
        const qlonglong id = layout->ThisID();
        // The same ID is bound twice: once for the layout's own row, once for the linked rows
        // whose ItemID refers to it.
        ChecklistDatabase->ExecSQL(TombstoneStatement, { changed, changed, id, id });
    }
    for (const auto &layout : FList) {
        if (layout->EditState() != eaRemove && layout->IsChanged())
            layout->Save(Changed);
    }
}

void TListLayoutList::RaiseEdit(TListLayout *Item, int Index, TEditAction Action)
{
    if (FOnEdit)
        FOnEdit(Item, Index, Action);
}

} // namespace checklists
