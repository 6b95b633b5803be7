/*
 * Builds and keeps the tree of records that a storage offers to a synchronisation. The creating
 * functions look up the TDataInfo of a type, make the node and insert it under its parent; the
 * root holds the storage, which other nodes copy from their parent or find by walking up. A node
 * made for delayed loading waits in lsPeeding until LoadChildItems lets the storage fill it. Links
 * and tags live in an extra record that is allocated when first needed. TSyncMetaFile adds a file
 * path to such a node.
 */
#include "sync/core/SyncMetaItem.h"

#include "sync/core/SyncFull.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QFileInfo>

#include <utility>

namespace synchronisation {

namespace {

constexpr std::int32_t RootTypeID = 1;
constexpr std::int32_t BookFileTypeID = 10009;
constexpr std::int32_t RepoFileTypeID = 10107;

// Groups and placeholders, several for every report, come without stamps: a zero stays
// zero without the trimming's arithmetic.
platform::rtl::TDateTime trimmedStamp(platform::rtl::TDateTime Value)
{
    return Value == 0 ? 0 : TrimMilliseconds(Value);
}

// Raises for an unknown type, so the creating functions can use the result without a null test.
TDataInfo *registeredInfo(std::int32_t TypeID)
{
    TDataInfo *info = TDataInfo::Get(TypeID);
    if (!info)
        throw ETypeException(
            QStringLiteral("TSyncMetaItem: TypeID %1 is not registered").arg(TypeID));
    return info;
}

} // namespace

const TSyncMetaItem::TSyncMetaExtra TSyncMetaItem::DefaultExtra;

// FPcEdit is computed from FMyEdit, so FMyEdit must stay declared before it in the class: members
// are initialised in the order of declaration, not of this list.
TSyncMetaItem::TSyncMetaItem(TDataInfo *DataInfos, TSyncMetaItem *Parent, std::int32_t Sort,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
    QString DisplayText, std::int64_t ID, bool DelayedLoading)
    : TDataClassNode<TSyncMetaItem>(DataInfos)
    , FID(ID)
    , FLoadState(DelayedLoading ? lsPeeding : lsLoaded)
    , FSort(Sort)
    , FMyEdit(trimmedStamp(MyEdit))
    // Both stamps are mostly the same after an exchange: then it is cut to seconds once.
    , FPcEdit(PcEdit == MyEdit ? FMyEdit : trimmedStamp(PcEdit))
    , FDisplayText(std::move(DisplayText))
{
    // Set before AddTo, because the insertion into the parent can fail on a GUID that is already
    // taken.
    FGuID = GuID;
    if (Parent)
        AddTo(Parent);
}

TSyncMetaItem *TSyncMetaItem::CreateItem(TSyncMetaItem *Parent, std::int32_t TypeID,
    std::int64_t ID, std::int32_t Sort, platform::rtl::TDateTime MyEdit,
    platform::rtl::TDateTime PcEdit, const QUuid &GuID, QString Text)
{
    return new TSyncMetaItem(
        registeredInfo(TypeID), Parent, Sort, MyEdit, PcEdit, GuID, std::move(Text), ID, false);
}

// A dummy has no stamps, takes the GUID its type prescribes and has an empty text, so
// GetDisplayText shows the text of the type.
TSyncMetaItem *TSyncMetaItem::CreateDummy(
    TSyncMetaItem *Parent, std::int32_t TypeID, std::int32_t Sort, std::int64_t ID)
{
    TDataInfo *info = registeredInfo(TypeID);
    return new TSyncMetaItem(info, Parent, Sort, 0, 0, info->OverrideGuID(), QString(), ID, false);
}

TSyncMetaItem *TSyncMetaItem::CreateDummy(TSyncMetaItem *Parent, std::int32_t TypeID,
    std::int32_t Sort, std::int64_t ID, TSyncMetaBlocks &Blocks)
{
    // This constructor takes no parent, so the insertion is a separate step on a finished node.
    auto *item
        = new (Blocks) TSyncMetaItem(TFixedItem(), registeredInfo(TypeID), Sort, ID, QString());
    if (Parent) {
        try {
            item->AddTo(Parent);
        } catch (...) {
            // The node is complete but has no owner yet, so it must be freed here before the
            // exception goes on.
            delete item;
            throw;
        }
    }
    return item;
}

TSyncMetaItem *TSyncMetaItem::CreateRoot(TSyncStorage *Storage)
{
    // Must run before the lookup, which raises when the root type is not registered.
    TDataInfo::Initialise();
    TDataInfo *info = registeredInfo(RootTypeID);
    auto *root
        = new TSyncMetaItem(info, nullptr, 0, 0, 0, info->OverrideGuID(), QString(), 0, false);
    // The root has no parent to copy the storage from; children get it from here through AddTo or
    // GetStorage.
    root->FStorage = Storage;
    return root;
}

TSyncMetaItem::~TSyncMetaItem()
{
    // Each step has its own try block, so a failing one does not keep the next from running, and
    // no exception leaves the destructor, which would end the program.
    try {
        Remove();
    } catch (...) {
    }
    try {
        ClearItems(true);
    } catch (...) {
    }
    try {
        // Data that was set without FreeOnMetaDestroy belongs to someone else and is merely
        // forgotten.
        if (FFreeData)
            delete FFullData;
        FFullData = nullptr;
    } catch (...) {
    }
}

// Leaves the insertion to the base class and steps in when the key is already taken: it logs type,
// GUID and table of the conflict and raises the exception again. For a dummy it raises without
// logging.
void TSyncMetaItem::InsertNode(TDataClassNodeBase *Item)
{
    try {
        TDataClassNode<TSyncMetaItem>::InsertNode(Item);
    } catch (const EHashException &) {
        const TDataInfo *info = Item->DataInfo();
        if (!info->IsDummy()) {
            const auto *item = static_cast<const TSyncMetaItem *>(Item);
            QString text = QStringLiteral("Es ist ein GUID-Konflikt für den DatenTyp \"")
                + info->DataTypeName() + QStringLiteral("\" aufgetreten: ")
                + item->GetHashGuID().toString(QUuid::WithBraces).toUpper();
            // A node may be indexed under another GUID than its own; then the message shows both.
            if (item->GuID() != item->GetHashGuID())
                text += QStringLiteral(" (") + item->GuID().toString(QUuid::WithBraces).toUpper()
                    + QStringLiteral(")");
            // Asks this node, the parent, because Item gets its FStorage in AddTo after the
            // insertion has worked.
            const TSyncStorage *storage = GetStorage();
            if (storage && storage->StorageType() != syncCloud) {
                if (storage->StorageType() == syncLocal)
                    text += QStringLiteral("\r(Lokale Datenbank-Tabelle: ")
                        + (info->LocalDatabase() ? info->LocalDatabase()->TableName() : QString())
                        + QStringLiteral(")");
                else
                    text += QStringLiteral("\r(Externe Datenbank-Tabelle: ")
                        + (info->OtherDatabase() ? info->OtherDatabase()->TableName() : QString())
                        + QStringLiteral(")");
            }
            LogMessage(syncLogWarnings, QString(), text);
        }
        throw;
    }
}

bool TSyncMetaItem::Apply(TSyncFullData *FullData)
{
    FSort = std::int32_t(FullData->Sort());
    const QString text = FullData->GetDisplayText();
    // An empty text in the data keeps the present one, while sort and stamps are taken over in any
    // case.
    if (!text.isEmpty())
        FDisplayText = text;
    SetMyEditTime(FullData->GetMyEditTime());
    SetPcEditTime(FullData->GetPcEditTime());
    ApplyToLinks(FullData);
    return true;
}

void TSyncMetaItem::ApplyToLinks(TSyncFullData *FullData)
{
    if (!FExtra)
        return;
    // Apply on a link serves the links of that node in turn, so links must not form a ring.
    for (TSyncMetaItem *link : std::as_const(FExtra->ApplyLinks))
        link->Apply(FullData);
}

// Picks the row class for a node. The root gets no row, so callers must expect nullptr. The
// special rows need their factory to be set; without it a node gets the plain TSyncTreeData.
TSyncTreeData *TSyncMetaItem::CreateTreeData(TSyncTreeData *Parent)
{
    constexpr std::int32_t RubricGroupID = 10110;
    const TSyncDiaryRowFactories &factories = SyncDiaryRowFactories();
    if (FDataInfo->GroupID() == RubricGroupID && factories.CreateRubricRow)
        return factories.CreateRubricRow(FDataInfo, Parent);
    if (FDataInfo->TypeID() == RootTypeID)
        return nullptr;
    if (FDataInfo->IsSortRootType() && factories.CreateSortRootRow)
        return factories.CreateSortRootRow(Parent, this);
    return new TSyncTreeData(Parent, this);
}

TSyncMetaItem::TSyncMetaExtra &TSyncMetaItem::extra()
{
    if (!FExtra)
        FExtra = std::make_unique<TSyncMetaExtra>();
    return *FExtra;
}

// When the source alone lacks the record, the defaults overwrite the target's tags, so no old tag
// survives. LinkTypeID, LinkChilds and ApplyLinks of the target stay as they are.
void TSyncMetaItem::copyTagsTo(TSyncMetaItem *Target) const
{
    // Both without the record: the target's defaults are the values already.
    if (!FExtra && !Target->FExtra)
        return;
    const TSyncMetaExtra &from = extraOrDefault();
    TSyncMetaExtra &to = Target->extra();
    to.LinkGuID = from.LinkGuID;
    to.TagGuID = from.TagGuID;
    to.TagText = from.TagText;
    to.TagInt = from.TagInt;
    to.TagVer = from.TagVer;
}

void TSyncMetaItem::CopyStateTo(TSyncMetaItem *Target) const
{
    Target->FLoadState = FLoadState;
    Target->FDataState = FDataState;
    copyTagsTo(Target);
    // An ID without this property is not carried over: the target keeps its own, which is 0 in a
    // node fresh from CreateCopy.
    if (FDataInfo->HasStableIDs())
        Target->FID = FID;
}

void TSyncMetaItem::ApplyData(TSyncMetaItem *Target)
{
    Target->FDisplayText = FDisplayText;
    Target->FMyEdit = FMyEdit;
    Target->FPcEdit = FPcEdit;
    Target->FGuID = FGuID;
    CopyStateTo(Target);
    // Runs after stamps, state and tags have arrived, first for the target and then for this node.
    Target->ApplyProductStamps();
    ApplyProductStamps();
}

// Copies the node without its children and its data item. CopyStateTo replaces the lsLoaded of the
// constructor, so the copy of a node still in lsPeeding can load its own children later.
TSyncMetaItem *TSyncMetaItem::CreateCopy(TSyncMetaItem *Parent)
{
    auto *copy = new TSyncMetaItem(
        FDataInfo, Parent, FSort, FMyEdit, FPcEdit, FGuID, FDisplayText, 0, false);
    CopyStateTo(copy);
    return copy;
}

TSyncSide TSyncMetaItem::GetMovePriority(TSyncMetaItem *, TSyncMetaItem *)
{
    return syncSideLocal;
}

// Out needs room for at least one entry; the result is the number of entries filled.
int TSyncMetaItem::EditAspects(TSyncEditAspect *Out) const
{
    Out[0] = { FMyEdit, FPcEdit };
    return 1;
}

void TSyncMetaItem::Rename(const QStringList &NewNames)
{
    if (!NewNames.isEmpty())
        FDisplayText = NewNames.first();
}

QString TSyncMetaItem::GetText(bool BlankName) const
{
    // With BlankName an empty text comes back empty; otherwise the text of the type stands in for
    // it.
    return BlankName || !FDisplayText.isEmpty() ? FDisplayText : FDataInfo->DisplayText();
}

QString TSyncMetaItem::GetDisplayText() const
{
    return FDisplayText.isEmpty() ? FDataInfo->DisplayText() : FDisplayText;
}

void TSyncMetaItem::AddTo(TSyncMetaItem *Parent)
{
    if (Parent) {
        // Inserted first, so a raising insertion leaves FStorage as it was. The line after it
        // copies the parent's own field; if that is null, GetStorage can still find a storage
        // further up.
        Parent->InsertItem(this);
        FStorage = Parent->FStorage;
    } else {
        FStorage = nullptr;
    }
}

void TSyncMetaItem::addTakenTo(TSyncMetaItem *Parent)
{
    // Its key is taken: the usual way logs and raises (or lists it unindexed).
    try {
        Parent->InsertItem(this);
    } catch (...) {
        // The node is gone when the exception arrives, so the caller must not use or delete it.
        delete this;
        throw;
    }
}

void TSyncMetaItem::Remove()
{
    UnBind();
    RemoveFromParent();
    FStorage = nullptr;
}

void TSyncMetaItem::UnBind()
{
    TSyncTreeData *row = FTreeData;
    if (!row)
        return;
    // The node does not know its side, so it compares itself with both items of the row. If the
    // row holds it on neither side, just the pointer is cleared.
    if (row->LocalItem() == this)
        row->UnBind(syncTreeLocal, false);
    else if (row->OtherItem() == this)
        row->UnBind(syncTreeOther, false);
    FTreeData = nullptr;
}

// Goes one level down; the children of the children are not visited.
void TSyncMetaItem::UnBindChilds()
{
    for (qsizetype i = ItemNodes().size() - 1; i >= 0; --i)
        Items(int(i))->UnBind();
}

TSyncStorage *TSyncMetaItem::GetStorage() const
{
    for (const TSyncMetaItem *item = this; item; item = item->Parent()) {
        if (item->FStorage)
            return item->FStorage;
    }
    return nullptr;
}

// Loads a node that is waiting or whose last load failed, and returns false in other states. True
// means that a load was tried, not that it worked: without a storage the state ends as lsFailed.
bool TSyncMetaItem::LoadChildItems()
{
    if (FLoadState != lsPeeding && FLoadState != lsFailed)
        return false;
    // Set before the storage is called, so a nested call returns false instead of clearing the
    // children being loaded.
    FLoadState = lsLoading;
    // A failed attempt may have left some children, which would otherwise meet their own
    // duplicates.
    ClearItems(true);
    TSyncStorage *storage = GetStorage();
    try {
        FLoadState = storage ? storage->LoadMeta(false, this) : lsFailed;
    } catch (...) {
        // Left in lsLoading, the node could not be loaded again; lsFailed allows another try.
        FLoadState = lsFailed;
        throw;
    }
    return true;
}

// With PreTimmed the stamps are stored as given, so the caller must have cut them already.
void TSyncMetaItem::SetEdits(
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, bool PreTimmed)
{
    FMyEdit = PreTimmed ? MyEdit : TrimMilliseconds(MyEdit);
    FPcEdit = PreTimmed ? PcEdit : TrimMilliseconds(PcEdit);
}

void TSyncMetaItem::SetMyEditTime(platform::rtl::TDateTime Value)
{
    FMyEdit = TrimMilliseconds(Value);
}

void TSyncMetaItem::SetPcEditTime(platform::rtl::TDateTime Value)
{
    FPcEdit = TrimMilliseconds(Value);
}

void TSyncMetaItem::SetLink(const QUuid &LinkGuID, std::int32_t LinkTypeID, bool IncludeChildItems)
{
    // Default values need no record while there is none. Once it exists they are written, as this
    // is how a link is cleared; the tag setters below follow the same rule.
    if (!FExtra && LinkGuID.isNull() && LinkTypeID == 0 && !IncludeChildItems)
        return;
    TSyncMetaExtra &e = extra();
    e.LinkGuID = LinkGuID;
    e.LinkTypeID = LinkTypeID;
    e.LinkChilds = IncludeChildItems;
}

void TSyncMetaItem::SetTagText(const QString &Value)
{
    if (FExtra || !Value.isEmpty())
        extra().TagText = Value;
}

void TSyncMetaItem::SetTagGuID(const QUuid &Value)
{
    if (FExtra || !Value.isNull())
        extra().TagGuID = Value;
}

void TSyncMetaItem::SetTagInt(std::int32_t Value)
{
    if (FExtra || Value != 0)
        extra().TagInt = Value;
}

void TSyncMetaItem::SetTagVer(std::int32_t Value)
{
    if (FExtra || Value != 0)
        extra().TagVer = Value;
}

// Deletes the old data if this node owned it and it is another object. Passing the same pointer
// again changes the ownership alone: with false, the node no longer frees it.
void TSyncMetaItem::SetDataItem(TSyncFullData *Data, bool FreeOnMetaDestroy)
{
    if (FFullData != Data && FFreeData)
        delete FFullData;
    FFullData = Data;
    FFreeData = FreeOnMetaDestroy;
}

void TSyncMetaItem::ApplyLink(TSyncMetaItem *LinkItem)
{
    // A node already linked is not added twice, so one Apply reaches it once through this list.
    // The list holds plain pointers: a linked node must be alive whenever this one applies data.
    if (LinkItem && !ApplyLinks().contains(LinkItem))
        extra().ApplyLinks.append(LinkItem);
}

// True reports that a GUID was made just now; an existing one is kept.
bool TSyncMetaItem::CheckGuID()
{
    if (!FGuID.isNull())
        return false;
    FGuID = NewGuID();
    return true;
}

// ---- TSyncMetaFile ----

TSyncMetaFile *TSyncMetaFile::CreateBookFile(TSyncMetaItem *Parent, std::int32_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
    const QString &Text, const QString &Path, std::int32_t RubrikID)
{
    auto *item = new TSyncMetaFile(
        registeredInfo(BookFileTypeID), Parent, 0, MyEdit, PcEdit, GuID, Text, ID, false);
    // For 0 or less the tag keeps its default and no extra record is allocated.
    if (RubrikID > 0)
        item->SetTagInt(RubrikID);
    item->SetFile(Path);
    return item;
}

TSyncMetaFile *TSyncMetaFile::CreateRepoFile(TSyncMetaItem *Parent, std::int32_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
    const QString &Text, const QString &Path)
{
    auto *item = new TSyncMetaFile(
        registeredInfo(RepoFileTypeID), Parent, 0, MyEdit, PcEdit, GuID, Text, ID, false);
    item->SetFile(Path);
    return item;
}

void TSyncMetaFile::SetFile(const QString &Path)
{
    FFilePath = Path;
    // Holds for the moment of the call: a file that appears or goes later does not change the
    // flag. A folder at that path counts as found too.
    FFileFound = !Path.isEmpty() && QFileInfo::exists(Path);
}

void TSyncMetaFile::ApplyData(TSyncMetaItem *Target)
{
    TSyncMetaItem::ApplyData(Target);
    // A target that is no file node gets the common fields alone. The flag is copied with the
    // path, without another look at the disk.
    if (auto *file = dynamic_cast<TSyncMetaFile *>(Target)) {
        file->FFileFound = FFileFound;
        file->FFilePath = FFilePath;
    }
}

// Overridden so that the copy is a TSyncMetaFile again; the base version would make a plain node
// without path and flag.
TSyncMetaItem *TSyncMetaFile::CreateCopy(TSyncMetaItem *Parent)
{
    auto *copy = new TSyncMetaFile(
        FDataInfo, Parent, FSort, FMyEdit, FPcEdit, FGuID, FDisplayText, 0, false);
    CopyStateTo(copy);
    copy->FFileFound = FFileFound;
    copy->FFilePath = FFilePath;
    return copy;
}

} // namespace synchronisation
