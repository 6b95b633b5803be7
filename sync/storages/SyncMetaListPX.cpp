/*
 * Builds the checklist meta items and keeps their edit stamps in step with the records they stand
 * for. The constructors take the stamps in pairs, the side's own value and the one of the last
 * exchange. EditAspects hands pairs out for comparison, and GetMovePriority judges by one of them.
 * Apply overwrites the pairs from a full record of the matching class, so a later comparison sees
 * the applied state. CreateCopy sends the fields through the constructor again with database ID 0,
 * then has CopyStateTo carry over the rest.
 */
#include "sync/storages/SyncMetaListPX.h"

#include "sync/core/DataInfo.h"
#include "sync/storages/SyncFullListBild.h"
#include "sync/storages/SyncFullListItem.h"
#include "sync/storages/SyncFullTreeItem.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

namespace synchronisation {

using platform::rtl::TDateTime;

namespace {

// For two items of class T, the side whose Stamp differs from the other side's stamp of the
// last exchange (PcStamp of Other: every exchange leaves the same stamp on both sides), each
// side's stamp compared only with what it held before, never with the other side's clock.
// When both or neither changed, or nothing was exchanged yet, the later Stamp wins (equal
// stamps keep the local side). For any other pair the local side, as for every other item.
template <class T>
TSyncSide movePriorityBy(TSyncMetaItem *Local, TSyncMetaItem *Other, TDateTime (T::*Stamp)() const,
    TDateTime (T::*PcStamp)() const)
{
    const auto *local = dynamic_cast<const T *>(Local);
    const auto *other = dynamic_cast<const T *>(Other);
    if (!local || !other)
        return syncSideLocal;
    // The loader gives the host's structure items 0 as exchanged stamp, so the value has to come
    // from Other; read from a host item it would make the pair look as if nothing had been
    // exchanged yet.
    const TDateTime exchanged = (other->*PcStamp)();
    if (exchanged > 0) {
        // With exchanged 10, local 10 and other 8, the other side wins although its stamp is
        // earlier, because it alone changed. With local 15 and other 12 both changed, and the
        // later stamp, the local one, decides below.
        const bool localChanged = (local->*Stamp)() != exchanged;
        const bool otherChanged = (other->*Stamp)() != exchanged;
        if (localChanged != otherChanged)
            return otherChanged ? syncSideOther : syncSideLocal;
    }
    return (other->*Stamp)() > (local->*Stamp)() ? syncSideOther : syncSideLocal;
}

bool isLinkedRecordRow(std::int32_t TypeID, std::int32_t ItemType)
{
    // The row constructor asks this for the display text and for the hash GUID, and Apply asks it
    // again for the text, so these places agree on which rows pair by their design row.
    return TypeID == pxListItemLink && ItemType != 5;
}

} // namespace

// The items are added to their parent only once their own fields are set: the parent indexes
// a child by its hash GUID, which for linked rows is not the item's own GUID.

TSyncMetaTreeList::TSyncMetaTreeList(std::int32_t TypeID, bool LoadOnDemand, TSyncMetaItem *Parent,
    TDateTime MyEditItem, TDateTime PcEditItem, TDateTime MyEditData, TDateTime PcEditData,
    TDateTime MyEditMeta, TDateTime PcEditMeta, const QUuid &GuID, const QString &DisplayText,
    std::int64_t ID, std::int64_t ListID)
    : TSyncMetaItem(TDataInfo::Get(TypeID), nullptr, 0, MyEditItem, PcEditItem, GuID, DisplayText,
        ID, LoadOnDemand)
    , FMyEditItem(MyEditItem)
    , FPcEditItem(PcEditItem)
    , FMyEditData(MyEditData)
    , FPcEditData(PcEditData)
    , FMyEditMeta(MyEditMeta)
    , FPcEditMeta(PcEditMeta)
    , FLoadListID(ListID)
{
    AddTo(Parent);
}

TSyncSide TSyncMetaTreeList::GetMovePriority(TSyncMetaItem *Local, TSyncMetaItem *Other)
{
    // Only the item stamps count here: a list that differs merely in its data or layout stamps is
    // treated as unchanged.
    return movePriorityBy(
        Local, Other, &TSyncMetaTreeList::MyEditItem, &TSyncMetaTreeList::PcEditItem);
}

int TSyncMetaTreeList::EditAspects(TSyncEditAspect *Out) const
{
    Out[0] = { FMyEditItem, FPcEditItem };
    Out[1] = { FMyEditMeta, FPcEditMeta };
    // The result is the number of entries written, so Out needs room for two here and for three in
    // the row and picture classes.
    return 2;
}

TSyncMetaItem *TSyncMetaTreeList::CreateCopy(TSyncMetaItem *Parent)
{
    // The copy gets 0 as ID and as list ID, so it carries no key of the source database, and it is
    // not marked for loading on demand.
    auto *copy = new TSyncMetaTreeList(FDataInfo->TypeID(), false, Parent, FMyEditItem, FPcEditItem,
        FMyEditData, FPcEditData, FMyEditMeta, FPcEditMeta, FGuID, FDisplayText, 0, 0);
    CopyStateTo(copy);
    return copy;
}

bool TSyncMetaTreeList::Apply(TSyncFullData *FullData)
{
    auto *record = dynamic_cast<TSyncFullTreeItem *>(FullData);
    // The class test comes before the base Apply, which would otherwise already have taken values
    // from a record that does not fit. When the base refuses, the stamps keep their old values.
    if (!record || !TSyncMetaItem::Apply(FullData))
        return false;
    FMyEditItem = record->MyItemEdit();
    FPcEditItem = record->PcItemEdit();
    FMyEditData = record->MyDataEdit();
    FPcEditData = record->PcDataEdit();
    FMyEditMeta = record->MyMetaEdit();
    FPcEditMeta = record->PcMetaEdit();
    return true;
}

bool TSyncMetaTreeList::IsLocked() const
{
    // An item without data info counts as not locked.
    return FDataInfo && FDataInfo->TypeID() == pxListLock;
}

// The base class gets the item stamps as edit stamps for item type 1 and the data stamps for other
// types; the six stamps are kept either way. For pxListItemLink with item type 2 the hash GUID is
// ItemGuID and Text is dropped; with item type 5 the hash GUID is DataGuID and Text stays.
TSyncMetaListItem::TSyncMetaListItem(TSyncMetaItem *Parent, std::int32_t TypeID,
    std::int32_t ItemType, std::int32_t Sort, TDateTime MyEditItem, TDateTime PcEditItem,
    TDateTime MyEditData, TDateTime PcEditData, TDateTime MyEditSort, TDateTime PcEditSort,
    const QUuid &DataGuID, const QUuid &ItemGuID, const QString &Text, std::int64_t ID)
    : TSyncMetaItem(TDataInfo::Get(TypeID), nullptr, Sort, ItemType == 1 ? MyEditItem : MyEditData,
        ItemType == 1 ? PcEditItem : PcEditData, DataGuID,
        isLinkedRecordRow(TypeID, ItemType) ? SyncText(sTypeRecord) : Text, ID, false)
    , FMyEditItem(MyEditItem)
    , FPcEditItem(PcEditItem)
    , FMyEditData(MyEditData)
    , FPcEditData(PcEditData)
    , FMyEditSort(MyEditSort)
    , FPcEditSort(PcEditSort)
    , FHashGuID(isLinkedRecordRow(TypeID, ItemType) ? ItemGuID : DataGuID)
{
    // The tag holds the item type: CreateCopy passes it back to the constructor, and the loader
    // reads it to decide whether a row can have child rows or pictures.
    SetTagInt(ItemType);
    // Parent may be null: the loader creates parked rows without one and calls AddTo again when it
    // reaches their parent.
    AddTo(Parent);
}

TSyncSide TSyncMetaListItem::GetMovePriority(TSyncMetaItem *Local, TSyncMetaItem *Other)
{
    return movePriorityBy(
        Local, Other, &TSyncMetaListItem::MyEditSort, &TSyncMetaListItem::PcEditSort);
}

int TSyncMetaListItem::EditAspects(TSyncEditAspect *Out) const
{
    Out[0] = { FMyEditItem, FPcEditItem };
    Out[1] = { FMyEditData, FPcEditData };
    Out[2] = { FMyEditSort, FPcEditSort };
    return 3;
}

TSyncMetaItem *TSyncMetaListItem::CreateCopy(TSyncMetaItem *Parent)
{
    // FHashGuID goes back in as ItemGuID, so the copy of a linked row pairs by the same design
    // row.
    auto *copy = new TSyncMetaListItem(Parent, FDataInfo->TypeID(), TagInt(), FSort, FMyEditItem,
        FPcEditItem, FMyEditData, FPcEditData, FMyEditSort, FPcEditSort, FGuID, FHashGuID,
        FDisplayText, 0);
    CopyStateTo(copy);
    return copy;
}

bool TSyncMetaListItem::Apply(TSyncFullData *FullData)
{
    auto *record = dynamic_cast<TSyncFullListItem *>(FullData);
    if (!record || !TSyncMetaItem::Apply(FullData))
        return false;
    FMyEditItem = record->MyItemEdit();
    FPcEditItem = record->PcItemEdit();
    FMyEditData = record->MyDataEdit();
    FPcEditData = record->PcDataEdit();
    FMyEditSort = record->MySortEdit();
    FPcEditSort = record->PcSortEdit();
    // The item follows the record to its new GUID, while FHashGuID stays as it was built, so a
    // linked row keeps its pairing.
    if (record->GuIDChanged())
        FGuID = record->GuID();
    // This has to follow the GUID update above, or the text would show the GUID the row had
    // before.
    if (isLinkedRecordRow(FDataInfo->TypeID(), record->ItemType()))
        FDisplayText = GuIDToText(FGuID);
    return true;
}

// MyEditItem and PcEditItem are the stamps of the picture file here and are stored as such; the
// base class gets the data stamps as edit stamps.
TSyncMetaListBild::TSyncMetaListBild(TSyncMetaItem *Parent, std::int32_t TypeID,
    std::int32_t ItemType, std::int32_t Sort, TDateTime MyEditItem, TDateTime PcEditItem,
    TDateTime MyEditData, TDateTime PcEditData, TDateTime MyEditSort, TDateTime PcEditSort,
    const QUuid &GuID, const QString &Text, const QString &Path, std::int64_t ID)
    : TSyncMetaItem(
        TDataInfo::Get(TypeID), nullptr, Sort, MyEditData, PcEditData, GuID, Text, ID, false)
    , FMyEditFile(MyEditItem)
    , FPcEditFile(PcEditItem)
    , FMyEditData(MyEditData)
    , FPcEditData(PcEditData)
    , FMyEditSort(MyEditSort)
    , FPcEditSort(PcEditSort)
    , FFilePath(Path)
{
    SetTagInt(ItemType);
    AddTo(Parent);
}

TSyncSide TSyncMetaListBild::GetMovePriority(TSyncMetaItem *Local, TSyncMetaItem *Other)
{
    return movePriorityBy(
        Local, Other, &TSyncMetaListBild::MyEditSort, &TSyncMetaListBild::PcEditSort);
}

int TSyncMetaListBild::EditAspects(TSyncEditAspect *Out) const
{
    Out[0] = { FMyEditFile, FPcEditFile };
    Out[1] = { FMyEditData, FPcEditData };
    Out[2] = { FMyEditSort, FPcEditSort };
    return 3;
}

TSyncMetaItem *TSyncMetaListBild::CreateCopy(TSyncMetaItem *Parent)
{
    auto *copy = new TSyncMetaListBild(Parent, FDataInfo->TypeID(), TagInt(), FSort, FMyEditFile,
        FPcEditFile, FMyEditData, FPcEditData, FMyEditSort, FPcEditSort, FGuID, FDisplayText,
        FFilePath, 0);
    CopyStateTo(copy);
    return copy;
}

bool TSyncMetaListBild::Apply(TSyncFullData *FullData)
{
    auto *record = dynamic_cast<TSyncFullListBild *>(FullData);
    if (!record || !TSyncMetaItem::Apply(FullData))
        return false;
    // Only the stamps are taken over here; FFilePath keeps the value the item was built with.
    FMyEditFile = record->MyFileEdit();
    FPcEditFile = record->PcFileEdit();
    FMyEditData = record->MyDataEdit();
    FPcEditData = record->PcDataEdit();
    FMyEditSort = record->MySortEdit();
    FPcEditSort = record->PcSortEdit();
    return true;
}

} // namespace synchronisation
