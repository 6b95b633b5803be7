#pragma once

#include "platform/rtl/DateTime.h"
#include "sync/core/CastCache.h"
#include "sync/core/DataClassNode.h"
#include "sync/core/SyncMetaPool.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <typeinfo>

// The comparison tree: one row per record that exists on the local side, the other side or
// both, arranged like the records' own hierarchy. A row refers to at most one meta item of
// each side (it does not own them) and owns its child rows, its link list and the node it
// made. Binding pairs the two meta trees into rows; the status pass gives every row its
// status; the selection decides what the run does (see SyncTreeSelect.cpp).
namespace synchronisation {

class TSyncMetaItem;
class TSyncStorage;
class TSyncTreeRoot;
class TSyncTreeNode;
class TSyncSelectInfo;
class TSyncSortItem;
class TSyncFullData;

class TSyncTreeData : public TDataClassNode<TSyncTreeData>
{
public:
    ZOK_SYNC_POOLED(SyncTreeRowPool)

    // A row for Source under Parent.
    TSyncTreeData(TSyncTreeData *Parent, TSyncMetaItem *Source);
    // The full constructor; without Node the row makes its own node at the next status pass.
    TSyncTreeData(TDataInfo *DataInfos, TSyncTreeData *Parent, const QUuid &GuID,
        const QUuid &HashGuID, TSyncTreeNode *Node);
    // Clears its selection, unbinds both items, frees the children, the link list and an own
    // node; errors of each step are swallowed.
    ~TSyncTreeData() override;

    QUuid GetHashGuID() const override { return FHashGuID; }

    virtual std::int64_t Ext_ID() const;
    // The local item's ID; without one, the running product's host context is asked by GUID
    // (0 without context).
    virtual std::int32_t Lok_ID() const;
    virtual TSyncStorage *LocalStorage() const;
    virtual TSyncStorage *OtherStorage() const;
    virtual QString GetItemText(const TSyncMetaItem *Item, bool BlankName) const;
    virtual bool CanUseSelectButton(QString &MessageText) const;
    virtual QString GetText() const;
    virtual void Equalise(TSyncTree Source);

    // Hooks of the diary rows (books, sort roots); the base row is none of them.
    virtual bool IsBookRow() const { return false; }
    virtual bool IsServerBound() const { return false; }
    virtual bool IsAnyOpened() const { return false; }
    virtual bool IsSortRootRow() const { return false; }
    // A book row whose host database is nearly full (selectable, with a warning).
    virtual bool IsBookDBNearlyFull() const { return false; }
    // A sort root re-sorts its child rows at the start of its status pass.
    virtual void ReSortChilds() { }
    // The debug hint lines of the row's sort item (diary rows with a sort list).
    virtual QStringList SortItemDebugLines() const { return {}; }
    // The nearest diary row at or above this row, or none.
    TSyncTreeData *FindAnyParentBook() const;

    // Binding.
    void Bind(TSyncMetaItem *Item, TSyncSide Side, bool RemoveEmptyTree);
    void BindChilds(TSyncMetaItem *Item, TSyncSide Side, bool RemoveEmptyTree);
    // May free this row (RemoveEmptyTree and no item left).
    void UnBind(TSyncTree Which, bool RemoveEmptyTree);
    void ApplyMoved();
    void RemoveOther(bool StateOnly);
    TSyncMetaItem *CreateMetaItem(TSyncTree Source);

    // Status. RefreshStatus may free this row (RemoveOnEmpty with no item left).
    void RefreshStatus(bool RedirectToRoot);
    bool IsRenamed() const;
    bool HasDifferences() const;
    void Apply(TSyncFullData *Data, TSyncTree Which);
    void ApplyRename(const QStringList &Names, std::int32_t Sort);
    void SetIsFailed(const QString &Msg);
    void ResetFailed();

    // Queries.
    bool IsLocalReadOnly(bool IncludeParent) const;
    bool IsStorageReadOnly() const;
    bool SupportsCompare() const;
    bool SupportsDelete() const;
    bool IsUseable() const;
    bool LocalIsNew() const { return FItmStatus == syncItmStat_OnlyOther; }
    bool OtherIsNew() const { return FItmStatus == syncItmStat_OnlyLocal; }
    bool NeedToLoadChilds() const;
    bool HadLoadError() const;
    bool IsSupported() const { return FItmStatus != syncItmStat_Unsupported; }

    // On-demand loading.
    void AddLoadingNode();
    void LoadLocalChildItems();

    // Selection (SyncTreeSelect.cpp).
    bool IsSelected() const { return FSelection != syncNotSelected; }
    bool IsOrHasToLocalSelected() const;
    bool IsOrHasToOtherSelected() const;
    bool IsOrHasDeleteLocalSelects() const;
    bool IsOrHasDeleteOtherSelects() const;
    TSyncSelectIcon SelectionIcon() const;
    void AutoSelect(TSyncSelectInfo &Info);
    bool CanAutoSelect(const TSyncSelectInfo &Info, bool FromChild) const;
    void SelectDeleteOther();
    void UnSelect(bool UpdateUI, bool UpdateLinkSelect);
    void UnSelectToLocal(bool UpdateUI);
    void UnSelectToOther(bool UpdateUI);
    // Kind 0 any, 1 to-local kinds, 2 to-other kinds.
    void ClearSelection(int Kind, bool UpdateLinks);
    void AutoSelectMessage() const;
    void AddExtraText(QString &Text, int Flag) const;
    void RefreshButtons();
    void UpdateLinkSelect(bool FromLink);
    void ReleaseLinks(bool UpdateLinks);

    // Display (SyncTreeDisplay.cpp).
    bool IsHiddenBy(TSyncVisibility Value) const;
    bool IsButtonHidden() const;
    bool IsStatusHidden() const;
    bool IsRowVisible() const;
    bool LoggingVisible() const;
    bool LoadingVisible() const;
    void RefreshNode();
    void RefreshIcon();
    QString StatusText() const;
    QString DisplayText() const;
    QString SortText() const;
    QString ErrorMsg() const;

    // Class-wide values: the window writes the pending ones, a status pass with redirect
    // makes them effective.
    static void SetPendingDetailView(bool Value);
    static void SetPendingReportSortMode(std::int32_t Value);
    static bool DetailView();
    static std::int32_t ReportSortMode();

    TSyncMetaItem *LocalItem() const { return FItemLocal; }
    TSyncMetaItem *OtherItem() const { return FItemOther; }
    TSyncTreeRoot *Root() const { return FRoot; }
    TSyncTreeNode *Node() const { return FTreeNode; }
    bool IsLoadingData() const { return FLoadingData; }
    TSyncSelectSide ItemMove() const { return FItemMove; }
    const QString &Note() const { return FTreeNote; }
    // A storage that refuses a row's type explains why.
    void SetNote(const QString &Value) { FTreeNote = Value; }
    bool ItemWasSet() const { return FItemWasSet; }
    bool IsStatusVisible() const { return FDisplayStatus; }
    bool IsButtonVisible() const { return FDisplayButton; }
    bool Statusable() const { return FStatusable; }
    bool Selectable() const { return FSelectable; }
    TSyncSortItem *SortItem() const { return FSortItem; }
    void SetSortItem(TSyncSortItem *Value) { FSortItem = Value; }
    std::int32_t CountUnsupported() const { return FCountUnsupported; }
    std::int32_t CountDeletedLocal() const { return FCountDeletedLocal; }
    std::int32_t CountDeletedOther() const { return FCountDeletedOther; }
    std::int32_t CountDeletedBoth() const { return FCountDeletedBoth; }
    std::int32_t CountKonflikte() const { return FCountKonflicte; }
    std::int32_t CountIgnored() const { return FCountIgnored; }
    std::int32_t CountUnknown() const { return FCountUnknown; }
    std::int32_t CountFailed() const { return FCountFailed; }
    bool IsFailed() const { return FIsFailed; }
    const QString &FailedMsg() const { return FFailedMsg; }
    TSyncCldStatus CldStatus() const { return FCldStatus; }
    TSyncItmStatus ItmStatus() const { return FItmStatus; }
    TSyncUnsupport Unsupport() const { return FUnsupport; }
    platform::rtl::TDateTime LocalEdit() const;
    platform::rtl::TDateTime OtherEdit() const;
    QUuid TagGuID() const;
    QString TagText() const;
    std::int32_t TagInt() const;
    std::int32_t TagVer() const;
    bool HasActiveLinks() const { return !FLinkList.isEmpty(); }
    bool IsLinkSelect() const { return FIsLinkSelect; }
    TSyncTreeData *LinkItem() const { return FLinkItem; }
    const QList<TSyncTreeData *> &LinkList() const { return FLinkList; }
    TSelectButtons SelectButtons() const { return FSelectButtons; }
    bool ButtonOneEnabled() const { return FButtonOneEnabled; }
    bool ButtonTwoEnabled() const { return FButtonTwoEnabled; }
    const QString &ButtonOneText() const { return FButtonOneText; }
    const QString &ButtonTwoText() const { return FButtonTwoText; }
    TSelectBtnHint ButtonHint() const { return FButtonHint; }
    TSyncSelectType Selection() const { return FSelection; }
    std::int32_t CountSelectLocal() const { return FCountSelectLocal; }
    std::int32_t CountSelectOther() const { return FCountSelectOther; }
    std::int32_t CountDeleteLocal() const { return FCountDeleteLocal; }
    std::int32_t CountDeleteOther() const { return FCountDeleteOther; }
    bool CanCheckToLocal() const { return FCanCheckToLocal; }
    bool CanCheckToOther() const { return FCanCheckToOther; }
    TSyncTreeNode *LoadingNode() const { return FLoadingNode; }

protected:
    // dynamic_cast<const C *>(Item) for the status pass, which asks it of every row several
    // times.
    template <class C, class I> static const C *itemAs(const I *Item)
    {
        return TCastCache<C, I>::Cast(Item);
    }

    void setItem(TSyncSide Side, TSyncMetaItem *Item);
    // Binds Item's children under this row.
    void bindChildren(TSyncMetaItem *Item, TSyncSide Side, bool RemoveEmptyTree);
    TSyncMetaItem *&itemOf(TSyncSide Side)
    {
        return Side == syncSideLocal ? FItemLocal : FItemOther;
    }
    TSyncStorage *otherStorageForStatus() const;
    bool otherStorageReadOnly() const;
    void freeLoadingNode();
    void countSelection(TSyncSelectType Selection, int Delta);
    void setSelection(TSyncSelectType Value);
    void chooseRow(TSyncSelectInfo &Info, bool IsRoot);
    void refreshOneButton();
    void refreshTwoButtons();
    void hideButtons();
    void chooseButtonMode();
    void ownStatus();
    void childStatus(bool &ExpandNode);
    void fileAndNewCheck();
    void countUpwards();
    void exchangeStatus();
    // The row of an unindexed group item of the other side that Item pairs with, or none.
    TSyncTreeData *dummyPartner(const TSyncMetaItem *Item, TSyncSide Side);
    void compareEdits();
    QString otherOnlyText() const;
    QString hintStatusLine() const;
    void addDebugLines(QStringList &Lines) const;
    bool loadLocalChildren();
    TSyncMetaItem *parentItemFor(TSyncSide Side) const;
    void releaseNodes();
    void moveUnder(TSyncTreeData *NewParent);
    // Makes the row's node under the parent's node; true when it asks to be expanded.
    bool ensureNode();
    void capsStatus();

    QUuid FHashGuID;
    TSyncMetaItem *FItemLocal = nullptr;
    TSyncMetaItem *FItemOther = nullptr;
    TSyncTreeRoot *FRoot = nullptr;
    TSyncTreeNode *FLoadingNode = nullptr;
    bool FLoadingData = false;
    TSyncTreeNode *FTreeNode = nullptr;
    bool FTreeNodeOwner = false;
    TSyncSelectSide FItemMove = syncOnNone;
    QString FTreeNote;
    bool FItemWasSet = false;
    bool FDisplayStatus = true;
    bool FDisplayButton = true;
    bool FStatusable = false;
    bool FSelectable = false;
    TSyncSortItem *FSortItem = nullptr;
    std::int32_t FCountUnsupported = 0;
    std::int32_t FCountDeletedLocal = 0;
    std::int32_t FCountDeletedOther = 0;
    std::int32_t FCountDeletedBoth = 0;
    std::int32_t FCountKonflicte = 0;
    std::int32_t FCountIgnored = 0;
    std::int32_t FCountUnknown = 0;
    std::int32_t FCountFailed = 0;
    bool FIsFailed = false;
    QString FFailedMsg;
    TSyncCldStatus FCldStatus = syncCldStat_Unknown;
    TSyncItmStatus FItmStatus = syncItmStat_Unknown;
    TSyncUnsupport FUnsupport = syncUnsupported_Unknown;
    bool FIsLinkSelect = false;
    TSyncTreeData *FLinkItem = nullptr;
    QList<TSyncTreeData *> FLinkList;
    TSelectButtons FSelectButtons = sbTwo;
    bool FButtonOneEnabled = false;
    bool FButtonTwoEnabled = false;
    QString FButtonOneText;
    QString FButtonTwoText;
    TSelectBtnHint FButtonHint = bhNone;
    TSyncSelectType FSelection = syncNotSelected;
    std::int32_t FCountSelectLocal = 0;
    std::int32_t FCountSelectOther = 0;
    std::int32_t FCountDeleteLocal = 0;
    std::int32_t FCountDeleteOther = 0;
    bool FCanCheckToLocal = false;
    bool FCanCheckToOther = false;
    // Set while the destructor runs, so that unbinding does not re-bind into a dying row.
    bool FDestroying = false;
};

// The root row: the two storages and the window's root node (not owned).
class TSyncTreeRoot : public TSyncTreeData
{
public:
    explicit TSyncTreeRoot(TSyncTreeNode *Tree);
    ~TSyncTreeRoot() override;

    QString GetItemText(const TSyncMetaItem *Item, bool BlankName) const override;
    TSyncStorage *LocalStorage() const override { return FLocal; }
    TSyncStorage *OtherStorage() const override { return FOther; }
    void SetLocalStorage(TSyncStorage *Value);
    void SetOtherStorage(TSyncStorage *Value);
    std::mutex &CritSect() { return FCritSect; }

private:
    void setStorage(TSyncStorage *&Field, TSyncStorage *Value, TSyncSide Side, const char *Name);
    // The storage and its meta root forget this root.
    void detachStorage(TSyncStorage *Storage);

    TSyncStorage *FLocal = nullptr;
    TSyncStorage *FOther = nullptr;
    std::mutex FCritSect;
};

// The rows the diary product adds: rubric groups and report or minutes sort roots. Until the
// diary product registers its factories, plain rows stand in.
struct TSyncDiaryRowFactories
{
    std::function<TSyncTreeData *(TDataInfo *Info, TSyncTreeData *Parent)> CreateRubricRow;
    std::function<TSyncTreeData *(TSyncTreeData *Parent, TSyncMetaItem *Item)> CreateSortRootRow;
    // The host rubric number of a rubric type.
    std::function<std::int32_t(std::int32_t TypeID)> RubrikIDOfType;
    // The fixed GUID of the diary's standard caps profile.
    QUuid StandardProfileGuID;
};
TSyncDiaryRowFactories &SyncDiaryRowFactories();

// The options of one automatic choice.
class TSyncSelectInfo
{
public:
    TSyncSelectInfo(
        TSyncTreeData *Root, bool AllowToLocal, bool AllowToOther, TSyncSelectFlag FocusOn);

    TSyncSelectFlag FocusOn = syncToAuto;
    TSyncSelectFlag ForceTo = syncToAuto;
    bool AllowToLocal = true;
    bool AllowToOther = true;
    bool SelectReadOnly = false;
    bool SelectIgnored = false;
    bool SelectDeleted = false;
    bool LinkSelectChilds = false;
    bool IsLinkSelect = false;
    bool ShowMessages = true;
    TSyncTreeData *SelectRoot() const { return FSelectRoot; }

private:
    TSyncTreeData *FSelectRoot;
};

// The value names of the hint's debug lines ("?" outside the range).
QString ItmStatusName(int Value);
QString CldStatusName(int Value);
QString SelectTypeName(int Value);

} // namespace synchronisation
