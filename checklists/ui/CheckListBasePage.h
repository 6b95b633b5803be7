#pragma once

#include "checklists/model/ListInfos.h"
#include "checklists/model/ListTypes.h"
#include "checklists/model/MetaJson.h"
#include "checklists/model/ScaleMeasurement.h"
#include "checklists/ui/CheckListDropMode.h"

#include "platform/rtl/DateTime.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace checklists {

class TCheckListItemNode;
struct TRowCanvas;
class TCheckListItemTree;
class TCheckListNode;
class TListColumn;
class TListLayout;
class TListLayoutList;
class TStruktureItemNode;
class TTreeListNode;

// The kind of change asked of CanEditNode.
enum TCheckListEditing { cleValue, cleHide, cleMove, cleDelete, cleOther };
// The mode in which the row-layout dialog opens.
enum TTableEditMode { teNormal, teInsert, teSelect, teWizzard };
// How a filled list numbers its entries.
enum TNumberStrategie { numsStatic = 0, numsRenumber = 1 };

// The row-layout dialog as the pages open it: the list settings, the selected layout's index,
// the mode and whether a layout is edited; answers the dialog's result and tells whether the
// layouts changed. Installed by the dialog's owner; without one no dialog opens.
using TLayoutDialog = std::function<bool(
    TListInfos &ListInfos, int SelectIndex, TTableEditMode Mode, bool Edit, bool &HasChanges)>;
void SetLayoutDialog(TLayoutDialog Dialog);

// The tab page that shows one list design or filled list: owns the tree of its entries, the
// list settings with their row layouts, and keeps the head and foot entries, the hidden count
// and the change flags. Loads the list, numbers it, answers which changes the copy state
// allows and writes changed and deleted entries back. The design and fill pages create it and
// implement Save. Main thread only.
class TCheckListBasePage : public QWidget
{
    Q_OBJECT
    // The entry commands change the tree and the head, foot and change fields.
    friend class TCheckListEntryCommands;
    // The list options compare with the colours and the date as loaded.
    friend class TListOptionsForm;

public:
    ~TCheckListBasePage() override;

    TListLayoutList *LayoutList() const { return FLayoutList; }
    TListInfos &ListInfos() { return *FListInfo; }
    const TListInfos &ListInfos() const { return *FListInfo; }
    int64_t ListID() const { return FListInfo->ListID; }
    int64_t FillID() const { return FListInfo->FillID; }
    int64_t ProjID() const { return FProjID; }
    int64_t HashID() const { return FHashID; }
    TCopyState CopyState() const { return FListInfo->CopyState; }
    bool ShowHidden() const { return FShowHidden; }
    virtual void SetShowHidden(bool Value);
    bool HasHidden() const { return FHiddenCount > 0; }
    int HiddenCount() const { return FHiddenCount; }
    TNumberStrategie NumberStrategie() const { return FNumStrategie; }
    // A page or dialog never keeps a raw pointer into a tree that another window or a reload
    // can free: the page holds the main tree's node of its list (the main window sets it
    // again after each reload, or none when the list is gone) and otherwise works by its IDs.
    TStruktureItemNode *StruktureNode() const { return FStruktureNode; }
    void SetStruktureNode(TStruktureItemNode *Node) { FStruktureNode = Node; }
    TCheckListItemTree *Tree() const { return FTree; }
    TCheckListItemNode *FileHead() const { return FFileHead; }
    TCheckListItemNode *FileFoot() const { return FFileFoot; }
    TCheckListItemNode *PageHead() const { return FPageHead; }
    TCheckListItemNode *PageFoot() const { return FPageFoot; }
    bool HasFileHead() const { return FHasFileHead; }
    bool HasFileFoot() const { return FHasFileFoot; }
    bool HasPageHead() const { return FHasPageHead; }
    bool HasPageFoot() const { return FHasPageFoot; }
    bool HasChanges() const { return FHasItemChanges || FHasMetaChanges; }
    bool HasItemChanges() const { return FHasItemChanges; }
    bool HasMetaChanges() const { return FHasMetaChanges; }
    // Set by the list-properties dialog (and by tests) after it changed the list settings.
    void SetMetaChanges(bool Value) { FHasMetaChanges = Value; }
    TCheckListItemNode *ExtrasNode() const { return FExtrasNode; }
    const TScaleMeasurement &Scale() const { return FScale; }
    const QString &Caption() const { return FCaption; }
    // The colour of the tree ($00BBGGRR).
    int32_t TreeColor() const { return FTreeColor; }
    // The page's own colour ($00BBGGRR): the tree's while shown, the window colour while hidden.
    int32_t PageColor() const { return FPageColor; }

    // The focused entry, else the first selected one; none when neither is an entry.
    TCheckListNode *GetSelectedNode() const;
    int GetSelectedType() const;
    bool IsNodeAditional(const TTreeListNode *Node) const;
    bool IsNodeHidden(const TTreeListNode *Node) const;
    bool IsSelectedNodeHidden() const;
    bool IsSelectedNodeHeader() const;
    bool IsSelectedNodeHeaderOrTopic() const;
    // Whether a change of that kind is allowed on the node in the list's copy state.
    bool CanEditNode(const TTreeListNode *Node, TCheckListEditing Editing) const;
    bool CanEditSelectedNode(TCheckListEditing Editing) const;
    bool CanDeleteSelected() const { return CanEditSelectedNode(cleDelete); }
    // Whether a node may take the focus in the list's copy state.
    bool CanFocusNode(const TTreeListNode *Node) const;

    void ApplyDPI(int DPI);
    void TreeRepaint();
    // Kind 1 project name, 4 list name, 5 fill name; then the caption (99: the caption only).
    void Rename(const QString &Name, int Kind);
    virtual void Translate() { }
    // Writes the changed entries and the list's properties; stamps the structure row.
    virtual void Save() = 0;

    // Numbers every entry; ResetSort gives visible entries new sort positions, CheckChanges
    // sets the item-changes flag when an entry reports changes.
    void Renumber(bool ResetSort, bool CheckChanges);
    // The node reports changes, else the layouts changed, else any entry reports changes.
    bool HasEntryChanges(const TCheckListNode *Node) const;
    // Writes changed entries and tombstones of deleted ones in one transaction with the UTC
    // stamp; answers whether anything was written. On failure everything is rolled back, the
    // flags stay and the error passes on.
    bool SaveEntries(platform::rtl::TDateTime Stamp);
    void DoSelectionChanged();

    // Entry commands the tree's gestures call (TCheckListEntryCommands).
    virtual void Edit(int Kind, TListColumn *Column);
    virtual void Delete(int Kind);

    // The layout list's edit event.
    void LayoutEdited(TListLayout *Item, int Index, TEditAction Action);
    bool ShowLayoutDialog(bool Edit, TTableEditMode Mode, int SelectIndex);

    // Re-measures the page (and the layouts' columns when the width changed or a pass is
    // forced by LastClientSize -1).
    void TreeResize();
    // The drag rules as the tree asks them.
    bool TreeBeginDragNode(TTreeListNode *Node);
    bool TreeDragOver(TTreeListNode *Target);
    TcxNodeDragInfoState TreeGetDropMode(TTreeListNode *Target, TCheckListDropPosition Position);
    void TreeDragDrop();
    void TreeEndDrag();
    const TCheckListDragState &DragState() const { return FDrag; }

    // The height of an entry's row (design rules; the fill page adds pictures).
    virtual int NodeHeight(TCheckListNode *Node, int ControlHeight);
    // A mouse click on the data column at X, Y inside the node's cell.
    virtual void TreeClick(TCheckListNode *Node, int X, int Y);
    void TreeKeyPress(QChar Key);
    void TreeDblClick(TCheckListNode *Node, int X);

signals:
    // After every change of selection or content.
    void SelectionChanged();
    void CaptionChanged(const QString &Caption);

protected:
    TCheckListBasePage(QWidget *Parent);

    // Steps of the page constructors.
    void initPage(int DPI, TStruktureItemNode *TreeNode, int StruktureType, int64_t ListID,
        int64_t FillID, int64_t HashID);
    void createTree();
    // Creates the tree and reads the list's, the project's and the fill's rows and the
    // entries; afterwards the page shows no changes.
    void loadPage(int64_t ProjID, bool WasCreated, int64_t ReferenceID);
    // Save of both pages: the entries and the Strukture row RowID (the fill's with its date).
    void savePage(int64_t RowID, bool IsFill);
    void LoadListInfo(int64_t ID);
    void LoadProjectInfo(int64_t ID);
    void LoadFillInfo(int64_t ID);
    void LoadList(bool WasCreated, int64_t ReferenceID);
    void rememberOldValues();
    // The stamp of a save: now without milliseconds, in UTC.
    static platform::rtl::TDateTime SaveStamp();
    // The Strukture row update of Save (values collected by the page) and the entries, in one
    // transaction; the rows are put back as they were when it fails.
    bool saveAll(platform::rtl::TDateTime Stamp, int64_t RowID, bool WithFillName);
    // Tree and page take the colour ($00BBGGRR).
    void applyTreeColor(int32_t Color);
    void setPageColor(int32_t Color);
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Meta members the save writes into Meta (the others are kept).
    void writeMetaMembers(MetaJson &Meta, TListDataOwner Owner) const;
    // Reads the current Meta of a Strukture row (undefined when empty or unreadable).
    static MetaJson readStruktureMeta(int64_t ID);

    std::unique_ptr<TListInfos> FListInfo;
    TListLayoutList *FLayoutList = nullptr;
    int64_t FProjID = 0;
    int FHiddenCount = 0;
    bool FShowHidden = false;
    TScaleMeasurement FScale;
    TStruktureItemNode *FStruktureNode = nullptr;
    bool FLayoutLock = false;
    TCheckListItemTree *FTree = nullptr;
    TCheckListItemNode *FFileHead = nullptr;
    TCheckListItemNode *FFileFoot = nullptr;
    TCheckListItemNode *FPageHead = nullptr;
    TCheckListItemNode *FPageFoot = nullptr;
    bool FHasFileHead = false;
    bool FHasFileFoot = false;
    bool FHasPageHead = false;
    bool FHasPageFoot = false;
    int32_t FHeader0ColorOld = 0;
    int32_t FHeader1ColorOld = 0;
    int32_t FHeader2ColorOld = 0;
    platform::rtl::TDateTime FFillDateOld = 0;
    TNumberStrategie FNumStrategie = numsStatic;
    bool FHasItemChanges = false;
    bool FHasMetaChanges = false;
    int64_t FHashID = 0;
    TCheckListItemNode *FExtrasNode = nullptr;
    TCheckListDragState FDrag;
    QString FCaption;
    int32_t FTreeColor = 0xFFFFFF;
    int32_t FPageColor = 0xFFFFFF;
    std::unique_ptr<TRowCanvas> FRowCanvas;

    // SaveEntries in two steps: writing (the deleted entries noted) and, after the
    // transaction committed, taking the written tombstones out of the tree.
    bool writeEntries(platform::rtl::TDateTime Stamp, QList<TCheckListNode *> &Written);
    void removeWritten(const QList<TCheckListNode *> &Written);

private:
    // The font rows are measured with, taken once.
    const TRowCanvas &rowCanvas();
    // The least height of a row of the tree.
    int minRowHeight() const;
    void clearHeadFoot();
    void noteLoadedEntry(TCheckListNode *Node);
    void placeNotesUnderExtras();
    // The node "Miscellaneous / Remarks" that holds a fill's notes, made at the end of the
    // list (before the closure text, else before the page footer).
    TCheckListItemNode *CreateExtrasNode();
    void ensureLayouts();
    void addFirstTableHead(int64_t ReferenceID);
};

// Header colours a list has unless it stores others.
inline constexpr int32_t DefaultHeader0Color = 12900827;
inline constexpr int32_t DefaultHeader1Color = 12900827;
inline constexpr int32_t DefaultHeader2Color = 14806254;
// The tree and page colour of a list design ($FFE1C8, a light blue).
inline constexpr int32_t DesignTreeColor = 16769480;

} // namespace checklists
