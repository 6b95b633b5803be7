/*
 * Turns query rows into a tree of meta items, working down from the two root nodes. loadChildren
 * picks by type ID whether a node gets structure rows, list rows or pictures, and walkChildren
 * repeats this for the children. While a list or fill is loaded, FListID and FListType name it for
 * the row queries; its rows are read in one go, parked by parent row ID and handed out as the walk
 * reaches each parent. FInTemplates and FInProjects steer how structure types are translated, so
 * they must be set before a structure query runs.
 */
#include "sync/storages/SyncMetaLoaderPX.h"

#include "sync/storages/PellixRecordSide.h"
#include "sync/storages/SyncMetaListPX.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/utils/SyncUtiles.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace synchronisation {

namespace {

// The row statement and its item type of each row kind (29001 asks the list's type).
std::int32_t rowStatement(std::int32_t TypeID, std::int32_t ListType)
{
    // ListType matters only in the default case. loadListRows chooses its parameters and the
    // parking by the number returned here, so a new statement needs a matching branch there.
    switch (TypeID) {
    case pxListItemTemplate:
        return 9201;
    case pxListItemProject:
        return 9601;
    case pxListImageProject:
        return 9802;
    case pxListItemLink:
        return 9401;
    case pxListImageLink:
        return 9801;
    default: // the header group
        return ListType == pxListTemplate ? 9803 : 9804;
    }
}

QUuid guidAt(const PellixStatement &Row, int Column)
{
    return Row.readGuID(Column);
}

// A stamp of column Column as the same double on both sides: the host's engine and the app's
// text give one second in different binary forms, and the comparison tests stamps for
// equality.
platform::rtl::TDateTime stampAt(const PellixStatement &Row, int Column)
{
    const platform::rtl::TDateTime value = Row.readStamp(Column);
    // Written as a negation so that NaN ends as 0 too, like zero and negative values.
    if (!(value > 0))
        return 0;
    // Both sides read stamps to whole seconds already, and up to the last day of the year 9999
    // that is the one double of the second: only stamps beyond it are rounded again.
    constexpr double daysUpToYear10000 = 2958466;
    if (value < daysUpToYear10000)
        return value;
    // Only the fraction of the day is rounded to seconds: 0.25000001 gives 21600.000864 seconds,
    // rounds to 21600 and returns as 0.25. A fraction that rounds up to 86400 adds a whole day.
    const double days = std::floor(value);
    return days + double(std::llround((value - days) * 86400.0)) / 86400.0;
}

} // namespace

bool IsStorageRoot(const TSyncMetaItem *Item)
{
    return Item->TypeID() == 1;
}

// Side is kept by reference and has to outlive the loader.
TSyncMetaLoaderPX::TSyncMetaLoaderPX(PellixSide &Side, bool LoadOnDemand)
    : FSide(Side)
    , FLoadOnDemand(LoadOnDemand)
{
}

QString TSyncMetaLoaderPX::ListRowText(std::int32_t ItemType, const QString &Text)
{
    QString special;
    if (GetSpecialRowText(ItemType, special))
        return special;
    return ShortenText(Text, 30);
}

void TSyncMetaLoaderPX::LoadRoot(TSyncMetaItem *Parent)
{
    // One set serves both trees, so a row made into an item below the templates is not made again
    // below the projects.
    FStructureRows.clear();
    FInTemplates = true;
    TSyncMetaItem *templates = TSyncMetaItem::CreateDummy(Parent, pxRootTemplates, 1, -1);
    // The ID of the root item is what loadStructure binds as the query's parameter, so -1 and -2
    // select the top rows of the two trees.
    loadStructure(templates);
    walkChildren(templates);

    FInTemplates = false;
    TSyncMetaItem *projects = TSyncMetaItem::CreateDummy(Parent, pxRootData, 0, -2);
    loadStructure(projects);
    walkChildren(projects);
}

void TSyncMetaLoaderPX::LoadItem(TSyncMetaItem *Parent)
{
    // The walk did not come down from a root here, so the flag is worked out from the ancestors
    // instead.
    FInTemplates = Parent->GetParent(pxRootTemplates, true, false) != nullptr;
    FInProjects = false;
    // With list ID 0, rows and pictures are queried directly for their parent instead of through
    // the parked sets.
    FListID = 0;
    FListType = 0;
    FStructureRows.clear();
    loadChildren(Parent);
}

void TSyncMetaLoaderPX::walkChildren(TSyncMetaItem *Item)
{
    // Children are only added below the child being walked, never to Item itself.
    for (int i = 0; i < Item->ItemCount(); ++i)
        loadChildren(Item->Items(i));
}

void TSyncMetaLoaderPX::loadStructure(TSyncMetaItem *Node)
{
    // FStructureRows is emptied at the start of a load, so it cannot keep a later load from adding
    // the same children again; this test does.
    if (Node->ItemCount() > 0)
        return;
    const bool serverStamps = !FSide.isHost();
    std::unique_ptr<PellixStatement> rows = FSide.query(9001, db::dbaSelect);
    rows->int64(1, Node->ID());
    for (bool more = rows->openRow(); more; more = rows->nextRow()) {
        const std::int32_t typeID = TreeTypeToTypeID(rows->readInt32(3), FInTemplates, FInProjects);
        const QUuid guid = guidAt(*rows, 2);
        // The item's slot in the GUID index is fetched now and is there once the row is read.
        Node->PrefetchNode(TDataInfo::Get(typeID), guid);
        const QString text = rows->readText(9);
        const std::int64_t id = rows->readInt64(0);
        // This ends the recursion on damaged data: loading below item 7 of a ring 7, 8, 7 makes 8,
        // then 7 below it, and stops when 8 comes up again.
        if (!FStructureRows.insert(id).second)
            continue;
        // Columns 13 to 15 are read only for the app's side; the host's items get 0 there.
        const auto server = [&](int Column) { return serverStamps ? stampAt(*rows, Column) : 0; };
        TSyncMetaItem *item = nullptr;
        // The range test relies on the type IDs from pxListTemplate to pxListLock being lists and
        // fills only.
        if (typeID >= pxListTemplate && typeID <= pxListLock) {
            item = new TSyncMetaTreeList(typeID, FLoadOnDemand, Node, stampAt(*rows, 6), server(13),
                stampAt(*rows, 7), server(14), stampAt(*rows, 8), server(15), guid, text, id,
                rows->readInt64(10));
        } else {
            item = TSyncMetaItem::CreateItem(
                Node, typeID, id, 0, stampAt(*rows, 6), server(13), guid, text);
        }
        item->SetDataState(rows->readInt32(4));
        // A linked fill is tied to its list template by the GUID in column 12.
        if (typeID == pxListLink)
            item->SetLink(guidAt(*rows, 12), pxListTemplate, true);
    }
    rows->close();
}

void TSyncMetaLoaderPX::loadListOf(
    TSyncMetaItem *Item, bool Design, bool Groups, std::int32_t RowType)
{
    // With FLoadOnDemand set, lists stay empty even when LoadItem asks for them, so filling one
    // later takes a loader built with LoadOnDemand false.
    if (FLoadOnDemand || Item->ItemCount() > 0)
        return;
    FInTemplates = Design;
    FListID = Item->ID();
    FListType = Item->TypeID();
    // The folders are made empty; walkChildren below fills them while FListID still names this
    // list.
    if (Groups) {
        TSyncMetaItem::CreateDummy(Item, pxFolderLayouts, 0, 0);
        if (!Design)
            TSyncMetaItem::CreateDummy(Item, pxFolderMisc, 0, 0);
    }
    if (RowType == pxListItemLink) {
        // A linked fill shows its filled rows and its pictures flat.
        loadListRows(Item, pxListItemLink, Item->ID());
        loadListRows(Item, pxListImageLink, Item->ID());
    } else {
        // Parent row 0 asks for the top rows; deeper rows and pictures follow as the walk reaches
        // their parents.
        loadListRows(Item, RowType, 0);
        walkChildren(Item);
    }
    // The next list must run its own queries, so the parked sets start anew; items no parent has
    // claimed are deleted with them.
    FListID = 0;
    FListType = 0;
    FListRows = Parked();
    FPictures = Parked();
}

void TSyncMetaLoaderPX::loadRowPictures(TSyncMetaItem *Row)
{
    if (FListID == 0)
        loadListRows(Row, pxListImageProject, Row->ID());
    else
        takeParked(FPictures, 9805, pxListImageProject, Row, Row->ID(), false);
}

void TSyncMetaLoaderPX::takeParked(Parked &Items, std::int32_t Statement, std::int32_t ItemTypeID,
    TSyncMetaItem *Parent, std::int64_t ParentRowID, bool Sorted)
{
    // An empty result counts as loaded too, so a fill without pictures is asked about once, not
    // again for each row.
    if (!Items.Loaded) {
        Items.Loaded = true;
        std::unique_ptr<PellixStatement> rows = FSide.query(Statement, db::dbaSelect);
        rows->int64(1, FListID);
        for (bool more = rows->openRow(); more; more = rows->nextRow()) {
            ParkedItem parked;
            parked.Item.reset(createRowItem(nullptr, ItemTypeID, *rows));
            if (Sorted) {
                parked.SortIsNull = rows->readNull(2);
                parked.Sort = rows->readInt64(2);
                parked.RowID = rows->readInt64(0);
            }
            // A deleted row has no parent any more (NULL reads as 0): it is listed with the
            // fill's top rows, so that it still pairs with the other side's live row and the
            // delete is shown instead of the row coming back as one the host lacks.
            Items.ByParent[rows->readInt64(10)].push_back(std::move(parked));
        }
        rows->close();
    }
    const auto found = Items.ByParent.find(ParentRowID);
    if (found == Items.ByParent.end())
        return;
    std::vector<ParkedItem> &children = found->second;
    if (Sorted) {
        // Rows given as sort and ID, (5, 4), (NULL, 9), (5, 2) and (1, 7), come out with the IDs
        // 9, 7, 2, 4.
        std::sort(children.begin(), children.end(), [](const ParkedItem &A, const ParkedItem &B) {
            if (A.SortIsNull != B.SortIsNull)
                return A.SortIsNull;
            if (A.Sort != B.Sort)
                return A.Sort < B.Sort;
            return A.RowID < B.RowID;
        });
    }
    for (ParkedItem &child : children) {
        // The tree owns the item from here on, so the pointer must let go of it, or erasing the
        // entry would delete an item still in the tree.
        child.Item->AddTo(Parent);
        child.Item.release();
    }
    // The entry holds only null pointers by now; once it is erased, another call for the same
    // parent row returns at the lookup instead of using them.
    Items.ByParent.erase(found);
}

void TSyncMetaLoaderPX::loadChildren(TSyncMetaItem *Item)
{
    switch (Item->TypeID()) {
    case pxProject:
        // The flag has to stay set through the walk, because loadStructure reads it again for the
        // folders inside the project.
        FInProjects = true;
        loadStructure(Item);
        walkChildren(Item);
        FInProjects = false;
        break;
    case pxListTemplate:
        loadListOf(Item, true, true, pxListItemTemplate);
        break;
    case pxListLink:
        loadListOf(Item, false, false, pxListItemLink);
        break;
    case pxListCopy:
    case pxListLock:
        loadListOf(Item, false, true, pxListItemProject);
        break;
    case pxListItemTemplate:
        if (HasChildRows(Item->TagInt()))
            loadListRows(Item, pxListItemTemplate, Item->ID());
        walkChildren(Item);
        break;
    case pxListItemProject:
        // Child rows are added before the pictures, and the walk comes last so that it finds the
        // rows just added.
        if (HasChildRows(Item->TagInt()))
            loadListRows(Item, pxListItemProject, Item->ID());
        if (CanHavePictures(Item->TagInt()))
            loadRowPictures(Item);
        walkChildren(Item);
        break;
    case pxListImageProject:
    case pxListItemLink:
    case pxListImageLink:
        break;
    case pxFolderLayouts:
        loadListRows(Item, pxFolderLayouts, 0);
        break;
    case pxFolderMisc:
        // Rows of this folder are filed under parent row -1; during a fill's load they come from
        // the same parked set as the top rows.
        loadListRows(Item, pxListItemProject, -1);
        break;
    default: // roots and folders
        loadStructure(Item);
        walkChildren(Item);
        break;
    }
}

void TSyncMetaLoaderPX::loadListRows(
    TSyncMetaItem *Parent, std::int32_t TypeID, std::int64_t ParentRowID)
{
    const std::int32_t statement = rowStatement(TypeID, FListType);
    // While a list is loading, the statement per parent row gives way to one bound with the list
    // ID alone, which brings the parent row in column 10.
    if (statement == 9601 && FListID != 0) {
        takeParked(FListRows, 9602, TypeID, Parent, ParentRowID, true);
        return;
    }
    if (statement == 9201 && FListID != 0) {
        takeParked(FListRows, 9202, TypeID, Parent, ParentRowID, true);
        return;
    }
    std::unique_ptr<PellixStatement> rows = FSide.query(statement, db::dbaSelect);
    switch (statement) {
    case 9201:
    case 9601:
        rows->int64(1, FListID);
        rows->int64(2, ParentRowID);
        break;
    case 9803:
    case 9804:
        rows->int64(1, FListID);
        break;
    default:
        // The parent here is a row's ID for pictures, but the fill's own ID for the rows and
        // pictures of a linked fill.
        rows->int64(1, ParentRowID);
        break;
    }
    std::int32_t itemTypeID = TypeID;
    // The layout folder is no row type itself: its rows become template rows for a design and
    // project rows for a fill.
    if (TypeID == pxFolderLayouts)
        itemTypeID = statement == 9803 ? pxListItemTemplate : pxListItemProject;
    for (bool more = rows->openRow(); more; more = rows->nextRow())
        createRowItem(Parent, itemTypeID, *rows);
    rows->close();
}

TSyncMetaItem *TSyncMetaLoaderPX::createRowItem(
    TSyncMetaItem *Parent, std::int32_t ItemTypeID, const PellixStatement &Rows)
{
    const std::int32_t itemType = Rows.readInt32(12);
    const std::int32_t sort = Rows.readInt32(2);
    const QUuid guid = guidAt(Rows, 1);
    if (Parent) // parked rows get their parent later
        Parent->PrefetchNode(TDataInfo::Get(ItemTypeID), guid);
    const std::int64_t id = Rows.readInt64(0);
    TSyncMetaItem *item = nullptr;
    // Column 14 depends on the statement: the file path for pictures, and for other rows the GUID
    // that linked rows pair by.
    if (ItemTypeID == pxListImageProject || ItemTypeID == pxListImageLink) {
        item = new TSyncMetaListBild(Parent, ItemTypeID, itemType, sort, stampAt(Rows, 4),
            stampAt(Rows, 5), stampAt(Rows, 6), stampAt(Rows, 7), stampAt(Rows, 8),
            stampAt(Rows, 9), guid, Rows.readText(3), Rows.readText(14), id);
    } else {
        item = new TSyncMetaListItem(Parent, ItemTypeID, itemType, sort, stampAt(Rows, 4),
            stampAt(Rows, 5), stampAt(Rows, 6), stampAt(Rows, 7), stampAt(Rows, 8),
            stampAt(Rows, 9), guid, guidAt(Rows, 14), ListRowText(itemType, Rows.readText(3)), id);
    }
    item->SetTagInt(itemType);
    item->SetDataState(Rows.readInt32(11));
    // Without a Parent the item belongs to the caller, which has to delete it or add it to the
    // tree.
    return item;
}

} // namespace synchronisation
