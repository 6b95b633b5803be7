#pragma once

#include "platform/rtl/DateTime.h"
#include "sync/core/DataClassNode.h"
#include "sync/core/SyncMetaPool.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVarLengthArray>

#include <cstdint>
#include <memory>

// The light description of one record on one side of a synchronisation: type, GUID, parent,
// sort, display text, two edit stamps, row ID, load and data state and a few product tags;
// once loaded, the full record. A storage owns its tree of meta items; an item owns its
// children, its apply-link list and, with FreeData, its full record. The comparison row an
// item is bound to belongs to the comparison tree.
namespace synchronisation {

class TSyncFullData;
class TSyncStorage;
class TSyncTreeData;

// A meta item whose record can be locked on the host (a completed report or minutes); the
// comparison treats its row as read-only on the local side.
class ISyncMetaLockable
{
public:
    virtual ~ISyncMetaLockable() = default;
    virtual bool IsLocked() const = 0;
};

// The stamps of one aspect of a record (its content, its position, its file): when this side
// last changed it, and the stamp this side holds of the last exchange of it.
struct TSyncEditAspect
{
    platform::rtl::TDateTime My = 0;
    platform::rtl::TDateTime Pc = 0;
};

class TSyncMetaItem;

// The items a record's Apply is handed on to: mostly one (the book of its text item, the
// report of its time item), kept in the list itself.
using TSyncMetaLinks = QVarLengthArray<TSyncMetaItem *, 1>;

class TSyncMetaItem : public TDataClassNode<TSyncMetaItem>
{
public:
    static constexpr int MaxEditAspects = 4;

    ZOK_SYNC_POOLED(SyncMetaItemPool)
    // An item in one of the blocks taken together for it and its neighbours ("new (Blocks)
    // TSyncMetaItem(...)"); freed as any other item.
    static void *operator new(std::size_t Size, TSyncMetaBlocks &Blocks)
    {
        return Blocks.Take(Size);
    }
    static void operator delete(void *Block, TSyncMetaBlocks &Blocks) { Blocks.Give(Block); }

    TSyncMetaItem(TDataInfo *DataInfos, TSyncMetaItem *Parent, std::int32_t Sort,
        platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
        QString DisplayText, std::int64_t ID, bool DelayedLoading);
    // A group or placeholder that a record makes with itself, still without parent: the type's
    // fixed GUID, no stamps and DisplayText, as the constructor above makes it from these
    // values. Records make several of them each, so it is kept to the stores it needs.
    struct TFixedItem
    {
    };
    TSyncMetaItem(TFixedItem, TDataInfo *DataInfos, std::int32_t Sort, std::int64_t ID,
        const QString &DisplayText)
        : TDataClassNode<TSyncMetaItem>(DataInfos)
        , FID(ID)
        , FSort(Sort)
        , FDisplayText(DisplayText)
    {
        FGuID = DataInfos->OverrideGuID();
    }
    // Item of the registered type TypeID (raises when it is not registered). A text made for
    // the item alone is taken over, not copied.
    static TSyncMetaItem *CreateItem(TSyncMetaItem *Parent, std::int32_t TypeID, std::int64_t ID,
        std::int32_t Sort, platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit,
        const QUuid &GuID, QString Text);
    // A group or placeholder item: the type's fixed GUID, no stamps, default text.
    static TSyncMetaItem *CreateDummy(
        TSyncMetaItem *Parent, std::int32_t TypeID, std::int32_t Sort, std::int64_t ID);
    // The same in the next of Blocks (blocks of sizeof(TSyncMetaItem)).
    static TSyncMetaItem *CreateDummy(TSyncMetaItem *Parent, std::int32_t TypeID, std::int32_t Sort,
        std::int64_t ID, TSyncMetaBlocks &Blocks);
    static TSyncMetaItem *CreateRoot(TSyncStorage *Storage);
    // Unbinds from its row and leaves its parent, frees its children and (with FreeData) the
    // full record; errors of each step are swallowed.
    ~TSyncMetaItem() override;

    // Logs a GUID conflict as a warning before the hash error is raised again.
    void InsertNode(TDataClassNodeBase *Item) override;

    // After a record was loaded or saved: sort, display text and stamps from the record,
    // then the same for every apply link.
    virtual bool Apply(TSyncFullData *FullData);
    // The comparison row for this item under Parent (none for the root type).
    virtual TSyncTreeData *CreateTreeData(TSyncTreeData *Parent);
    // Copies this item's state into the other side's item after an equalise.
    virtual void ApplyData(TSyncMetaItem *Target);
    virtual TSyncMetaItem *CreateCopy(TSyncMetaItem *Parent);
    // Which side's parent wins when the record sits under different parents.
    virtual TSyncSide GetMovePriority(TSyncMetaItem *Local, TSyncMetaItem *Other);
    // Fills Out (room for MaxEditAspects) with the stamps of the record's aspects and answers
    // their count; the base has one aspect, the item's own two stamps.
    virtual int EditAspects(TSyncEditAspect *Out) const;
    virtual void Rename(const QStringList &NewNames);
    virtual QString GetText(bool BlankName) const;

    // Hooks of the diary products' items; the base has no books, reports or minutes.
    // A diary book bound to a synchronisation server / opened elsewhere.
    virtual bool IsServerBoundBook() const { return false; }
    virtual bool IsBookOpenedElsewhere() const { return false; }
    // Answers true and sets Renamed when the item's product compares names with Other.
    virtual bool CompareNames(const TSyncMetaItem *Other, bool ProjectNumbers, bool &Renamed) const
    {
        (void)Other;
        (void)ProjectNumbers;
        (void)Renamed;
        return false;
    }
    // After ApplyData: hand the stamps of book texts and report times to their book or report.
    virtual void ApplyProductStamps() { }

    void AddTo(TSyncMetaItem *Parent);
    // AddTo for an item made without parent, with HashNode what Parent->HashNodeFor answers
    // for the item's type; frees the item when AddTo would have raised, and raises the same.
    void AddNewTo(TSyncMetaItem *Parent, TDataClassNodeBase *HashNode)
    {
        if (!Parent->AppendNewNode(this, HashNode))
            addTakenTo(Parent);
        FStorage = Parent->FStorage;
    }
    void Remove();
    void UnBind();
    void UnBindChilds();
    TSyncStorage *GetStorage() const;
    // Loads the children on demand through the storage; false when nothing was to load.
    bool LoadChildItems();

    void SetEdits(platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, bool PreTimmed);
    void SetID(std::int64_t Value) { FID = Value; }
    void SetLink(const QUuid &LinkGuID, std::int32_t LinkTypeID, bool IncludeChildItems);
    // Frees the record held before when the item owned it.
    void SetDataItem(TSyncFullData *Data, bool FreeOnMetaDestroy);
    void ApplyLink(TSyncMetaItem *LinkItem);
    bool CheckGuID();
    bool NoPcEdit() const { return FPcEdit == 0; }
    QString GetDisplayText() const;
    void CopyStateTo(TSyncMetaItem *Target) const;

    bool LinkChilds() const { return extraOrDefault().LinkChilds; }
    std::int32_t LinkTypeID() const { return extraOrDefault().LinkTypeID; }
    const QUuid &LinkGuID() const { return extraOrDefault().LinkGuID; }
    TSyncLoadState LoadState() const { return FLoadState; }
    void SetLoadState(TSyncLoadState Value) { FLoadState = Value; }
    std::int32_t DataState() const { return FDataState; }
    void SetDataState(std::int32_t Value) { FDataState = Value; }
    std::int64_t ID() const { return FID; }
    std::int32_t Sort() const { return FSort; }
    void SetSort(std::int32_t Value) { FSort = Value; }
    platform::rtl::TDateTime MyEditTime() const { return FMyEdit; }
    platform::rtl::TDateTime PcEditTime() const { return FPcEdit; }
    void SetMyEditTime(platform::rtl::TDateTime Value);
    void SetPcEditTime(platform::rtl::TDateTime Value);
    QString DisplayText() const { return GetDisplayText(); }
    // The item's own text, empty when the type's default text stands in for it.
    const QString &OwnDisplayText() const { return FDisplayText; }
    const QString &TagText() const { return extraOrDefault().TagText; }
    void SetTagText(const QString &Value);
    const QUuid &TagGuID() const { return extraOrDefault().TagGuID; }
    void SetTagGuID(const QUuid &Value);
    std::int32_t TagInt() const { return extraOrDefault().TagInt; }
    void SetTagInt(std::int32_t Value);
    std::int32_t TagVer() const { return extraOrDefault().TagVer; }
    void SetTagVer(std::int32_t Value);
    TSyncFullData *DataItem() const { return FFullData; }
    bool FreeData() const { return FFreeData; }
    void SetFreeData(bool Value) { FFreeData = Value; }
    TSyncStorage *Storage() const { return GetStorage(); }
    TSyncTreeData *TreeData() const { return FTreeData; }
    // Only the comparison rows set this, keeping both directions consistent.
    void SetTreeData(TSyncTreeData *Value) { FTreeData = Value; }
    const TSyncMetaLinks &ApplyLinks() const { return extraOrDefault().ApplyLinks; }
    void SetStorage(TSyncStorage *Value) { FStorage = Value; }

protected:
    void ApplyToLinks(TSyncFullData *FullData);

    std::int64_t FID = 0;
    TSyncStorage *FStorage = nullptr;
    TSyncLoadState FLoadState = lsLoaded;
    std::int32_t FDataState = 0;
    bool FFreeData = true;
    TSyncFullData *FFullData = nullptr;
    TSyncTreeData *FTreeData = nullptr;
    std::int32_t FSort = 0;
    platform::rtl::TDateTime FMyEdit = 0;
    platform::rtl::TDateTime FPcEdit = 0;
    QString FDisplayText;

private:
    // The link and tag fields and the apply links, which few items use (book texts, report
    // times, files, markers, caption profiles, list rows): kept apart and made on the first
    // value other than the default, so that the hundreds of thousands of groups and records
    // of a tree stay small.
    struct TSyncMetaExtra
    {
        // Every report's time item and every book's text item has one: from the items' pool,
        // not the heap.
        ZOK_SYNC_POOLED(SyncMetaItemPool)

        QUuid LinkGuID;
        bool LinkChilds = false;
        std::int32_t LinkTypeID = 0;
        std::int32_t TagInt = 0;
        std::int32_t TagVer = 0;
        QUuid TagGuID;
        QString TagText;
        TSyncMetaLinks ApplyLinks;
    };
    static const TSyncMetaExtra DefaultExtra;

    const TSyncMetaExtra &extraOrDefault() const { return FExtra ? *FExtra : DefaultExtra; }
    TSyncMetaExtra &extra();
    // The link GUID and the tag fields into Target, as CopyStateTo hands them on.
    void copyTagsTo(TSyncMetaItem *Target) const;
    // AddNewTo for an item whose key another row holds at its hash node.
    void addTakenTo(TSyncMetaItem *Parent);

    std::unique_ptr<TSyncMetaExtra> FExtra;
};

// The meta item of an external file (a diary's book or report document).
class TSyncMetaFile : public TSyncMetaItem
{
public:
    using TSyncMetaItem::TSyncMetaItem;
    // Book files (type 10009) carry their rubric in TagInt.
    static TSyncMetaFile *CreateBookFile(TSyncMetaItem *Parent, std::int32_t ID,
        platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
        const QString &Text, const QString &Path, std::int32_t RubrikID);
    // Report files (type 10107).
    static TSyncMetaFile *CreateRepoFile(TSyncMetaItem *Parent, std::int32_t ID,
        platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
        const QString &Text, const QString &Path);

    void ApplyData(TSyncMetaItem *Target) override;
    TSyncMetaItem *CreateCopy(TSyncMetaItem *Parent) override;

    bool FileFound() const { return FFileFound; }
    const QString &FilePath() const { return FFilePath; }
    void SetFile(const QString &Path);

private:
    bool FFileFound = false;
    QString FFilePath;
};

} // namespace synchronisation
