/*
 * Runs a page that shows a checklist, or a filled copy of one, as a two-column tree that can be
 * edited, reordered and saved. initPage must come first: it creates the FListInfo object and the
 * layout list that nearly everything else uses. loadPage then builds the tree, reads names,
 * colours and rows from the database, and finally lifts the layout lock. From then on tree
 * callbacks lead to editing, dragging and measuring, Renumber refreshes numbers and borders, and
 * SaveEntries writes the rows and removes the deleted ones. CopyState decides throughout what may
 * be focused, edited, dragged or stored.
 */
#include "checklists/ui/CheckListBasePage.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/RowStore.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/texts/Language.h"
#include "checklists/ui/CheckListEntryCommands.h"
#include "checklists/ui/CheckListItemDelegate.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/UiTexts.h"

#include <QDebug>
#include <QFontMetrics>
#include <QHeaderView>
#include <QVBoxLayout>

#include <functional>

namespace checklists {

namespace {

// The dialog function is shared by all pages. Being a local static, it is constructed on first
// use, so it does not depend on the order in which static objects are initialised.
TLayoutDialog &layoutDialog()
{
    static TLayoutDialog dialog;
    return dialog;
}

bool isHeadOrFootType(int Type)
{
    return Type == citPageHeader || Type == citIntroText || Type == citPageFooter
        || Type == citClosureText;
}

// Kinds after which the entry above draws its bottom border.
bool endsBlock(int Type)
{
    switch (Type) {
    // Renumber passes citNone when no visible row follows, so the last visible row gets its bottom
    // border too.
    case citNone:
    case citCategory:
    case citTextBlock:
    case citPageHeader:
    case citIntroText:
    case citTableHeader:
    case citPageFooter:
    case citClosureText:
    case citPageBreak:
        return true;
    default:
        return false;
    }
}

// A missing layout counts as one without a number column, so callers may pass null.
bool numbersEntries(const TListLayout *Layout)
{
    return Layout && Layout->HasColumn(lctNumbers);
}

// Every entry node of the tree in tree order, visible or not.
QList<TCheckListNode *> allEntries(const TTreeList &Nodes)
{
    // The result is a separate list of pointers, so callers can change node states while walking
    // it. The pointers hold only as long as the nodes stay in the tree.
    QList<TCheckListNode *> entries;
    for (TTreeListNode *node : Nodes.AllNodes()) {
        if (auto *entry = dynamic_cast<TCheckListNode *>(node))
            entries.append(entry);
    }
    return entries;
}

} // namespace

// While no dialog is set, ensureLayouts falls back to a sample layout and ShowLayoutDialog returns
// false.
void SetLayoutDialog(TLayoutDialog Dialog)
{
    layoutDialog() = std::move(Dialog);
}

TCheckListBasePage::TCheckListBasePage(QWidget *Parent)
    : QWidget(Parent)
{
}

TCheckListBasePage::~TCheckListBasePage()
{
    // The edit callback captures this page. Clearing it keeps changes reported during teardown
    // from reaching LayoutEdited on a page that is being destroyed.
    if (FLayoutList)
        FLayoutList->SetOnEdit(nullptr);
    // The rows refer to the layouts and the list settings: the tree goes first.
    delete FTree;
    // GetSelectedNode, TreeResize and TreeRepaint test this pointer, so a late call finds no tree
    // instead of a freed one.
    FTree = nullptr;
}

void TCheckListBasePage::initPage(int DPI, TStruktureItemNode *TreeNode, int StruktureType,
    int64_t ListID, int64_t FillID, int64_t HashID)
{
    // No real width equals -1, so the first TreeResize is sure to measure the columns.
    FScale.LastClientSize = -1;
    FListInfo = std::make_unique<TListInfos>();
    FLayoutList = FListInfo->LayoutList();
    FLayoutList->SetOnEdit([this](TListLayout *Item, int Index, TEditAction Action) {
        LayoutEdited(Item, Index, Action);
    });
    // Stays set until loadPage has finished. Until then LayoutEdited ignores what the layout list
    // reports. If loading throws, the lock remains in place.
    FLayoutLock = true;
    FStruktureNode = TreeNode;
    FListInfo->StruktureType = StruktureType;
    // Without a structure node the page behaves like an editable design.
    FListInfo->CopyState = TreeNode ? TreeNode->CopyType() : csItem;
    FListInfo->ListID = ListID;
    FListInfo->FillID = FillID;
    FShowHidden = false;
    FHiddenCount = 0;
    FHashID = HashID;
    clearHeadFoot();
    ApplyDPI(DPI);
}

void TCheckListBasePage::clearHeadFoot()
{
    FFileHead = FFileFoot = FPageHead = FPageFoot = nullptr;
    FHasFileHead = FHasFileFoot = FHasPageHead = FHasPageFoot = false;
}

void TCheckListBasePage::createTree()
{
    FTree = new TCheckListItemTree(this);
    FTree->setObjectName(QStringLiteral("Tree"));
    FTree->ListModel()->SetColumnCount(2);
    FTree->ListModel()->BeginUpdate();
    FTree->ListModel()->EndUpdate();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTree);

    FTree->setUniformRowHeights(false);
    FTree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Per pixel: a row taller than the view (a long text, a large picture) can be scrolled
    // through to its end.
    FTree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    FTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FTree->setSortingEnabled(false);
    // The focused row shows the arrow of the line column only, no focus frame.
    FTree->setAllColumnsShowFocus(false);
    FTree->setIndentation(FTree->Scale(12));
    // Column 0 is the line column with a fixed width, and column 1 takes the rest. TreeResize
    // reads the width of column 0 back to place the numbers, so it has to be set before the first
    // measuring.
    FTree->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    FTree->header()->resizeSection(0, FTree->Scale(80));
    FTree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    FTree->header()->setSectionsMovable(false);
    // A view does not take ownership of its delegate, and the indent callback below keeps the same
    // raw pointer. The delegate must therefore live as long as the tree can paint.
    auto *delegate = new TCheckListItemDelegate(this, FTree);
    FTree->setItemDelegate(delegate);
    FTree->OnDrawIndentCell
        = [delegate](QPainter &Painter, const QRect &Rect, const QModelIndex &Index) {
              delegate->DrawIndentCell(Painter, Rect, Index);
          };

    // Only designs and copied fills own the order of their entries.
    const bool canDrag = CopyState() == csItem || CopyState() == csCopy;
    // This is decided once, when the tree is built, so initPage must have set the copy state
    // before.
    FTree->setDragEnabled(canDrag);
    FTree->setAcceptDrops(canDrag);
    FTree->setDropIndicatorShown(true);

    FTree->OnCanFocusNode = [this](const TTreeListNode *Node) { return CanFocusNode(Node); };
    FTree->OnBeginDragNode = [this](TTreeListNode *Node) { return TreeBeginDragNode(Node); };
    FTree->OnDragOver = [this](TTreeListNode *Node) { return TreeDragOver(Node); };
    FTree->OnGetDropMode = [this](TTreeListNode *Node, TCheckListDropPosition Position) {
        return TreeGetDropMode(Node, Position);
    };
    FTree->OnDragDrop = [this] { TreeDragDrop(); };
    FTree->OnEndDrag = [this] { TreeEndDrag(); };
    FTree->OnKeyChar = [this](QChar Key) { TreeKeyPress(Key); };
    FTree->OnDataDblClick = [this](TTreeListNode *Node, QPoint At) {
        TreeDblClick(dynamic_cast<TCheckListNode *>(Node), At.x());
    };
    FTree->OnDataClick = [this](TTreeListNode *Node, QPoint At) {
        TreeClick(dynamic_cast<TCheckListNode *>(Node), At.x(), At.y());
    };
    FTree->OnResized = [this] { TreeResize(); };
    // Rows were measured for a scroll bar that did not come: measure them at the real width.
    FTree->OnLaidOut = [this] {
        // Nothing is compared before the first measuring. Say rows were measured for 783 pixels
        // and the view ends up with 800: TreeResize measures again and stores 800, so the next
        // pass at that width stops here and the two do not call each other endlessly.
        if (FScale.LastClientSize > 0
            && FTree->LaidOutViewportWidth(minRowHeight()) != FScale.ClientBounds.width())
            TreeResize();
    };
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &, const QModelIndex &previous) {
            // The text of a rich text row is compared with its stored state when the focus leaves
            // it. The row that still has the focus at saving time is handled in writeEntries. The
            // flag is only raised here, so leaving an unchanged row does not lose an earlier
            // change.
            auto *lost = dynamic_cast<TCheckListNode *>(FTree->ListModel()->NodeAt(previous));
            if (lost && IsRichTextItemType(lost->ItemType())) {
                lost->CheckDataChanged();
                FHasItemChanges = FHasItemChanges || HasEntryChanges(lost);
            }
            DoSelectionChanged();
        });
}

// The order matters. The list is read before the fill, so that the fill's page settings and
// colours are laid over those of the list, and the old values are remembered after both. An
// exception still ends the tree update before it is passed on.
void TCheckListBasePage::loadPage(int64_t ProjID, bool WasCreated, int64_t ReferenceID)
{
    createTree();
    FTree->BeginUpdate();
    try {
        LoadListInfo(ListID());
        LoadProjectInfo(ProjID);
        LoadFillInfo(FillID());
        LoadList(WasCreated, ReferenceID);
        FListInfo->ApplyPageInfos();
        rememberOldValues();
        FListInfo->ApplyTextColors();
    } catch (...) {
        FTree->EndUpdate();
        throw;
    }
    FTree->EndUpdate();
    // Layout edits count from here on. Both change flags are cleared because loading itself may
    // have raised them, for instance through addFirstTableHead, which has already saved its row.
    FLayoutLock = false;
    FHasItemChanges = false;
    FHasMetaChanges = false;
}

// --- reading the structure rows ---

MetaJson TCheckListBasePage::readStruktureMeta(int64_t ID)
{
    // Stored rows have IDs above zero, so 0 or a negative ID gives an empty result without a
    // query.
    if (ID <= 0)
        return MetaJson();
    const QString text
        = rowDatabase()
              .CalcSQL(QStringLiteral("SELECT [Meta] FROM [Strukture] WHERE [ID]=:p1"),
                  { QVariant(qlonglong(ID)) })
              .toString();
    return text.isEmpty() ? MetaJson() : MetaJson::parse(text);
}

namespace {

// Name and Meta of a Strukture row; false for an ID <= 0 or a missing row.
bool readStruktureRow(int64_t ID, QString &Name, MetaJson &Meta)
{
    // Both results are cleared first, so a missing row leaves an empty name and an empty Meta
    // rather than values from an earlier call.
    Name.clear();
    Meta = MetaJson();
    if (ID <= 0)
        return false;
    db::TDatabaseQuery *query = rowDatabase().OpenSQL(
        QStringLiteral("SELECT [Meta], [Text] FROM [Strukture] WHERE [ID]=:p1"),
        { QVariant(qlonglong(ID)) });
    bool found = false;
    try {
        if (!query->Eof()) {
            found = true;
            // Fields are read by their position in the SELECT: 0 is Meta and 1 is Text. Changing
            // the column order there means changing these numbers.
            Name = query->FieldAsString(1, QString());
            const QString meta = query->FieldAsString(0, QString());
            if (!meta.isEmpty())
                Meta = MetaJson::parse(meta);
        }
    } catch (...) {
        // The query is closed on this path as well, so a failure while reading or parsing does not
        // leave it open.
        query->Close();
        throw;
    }
    query->Close();
    return found;
}

// A missing or non-numeric value leaves Colour as it was. If the list sets Color0 to 255 and the
// fill has no Color0, the header keeps 255 after LoadFillInfo.
void readColour(const MetaJson &Meta, const char *Name, int32_t &Colour)
{
    const MetaJson &value = Meta.value(QString::fromLatin1(Name));
    if (value.isNumber())
        Colour = int32_t(value.toInt64(Colour));
}

} // namespace

void TCheckListBasePage::LoadListInfo(int64_t ID)
{
    MetaJson meta;
    readStruktureRow(ID, FListInfo->ListName, meta);
    // A Meta that is not a JSON object leaves the page settings and header colours untouched; the
    // name has been set all the same.
    if (meta.isObject()) {
        FListInfo->PageInfos().Load(meta, ldoList);
        readColour(meta, "Color0", FListInfo->Header0BackColor);
        readColour(meta, "Color1", FListInfo->Header1BackColor);
        readColour(meta, "Color2", FListInfo->Header2BackColor);
    }
}

// Only the name of the project row is used; its Meta is read along with it and dropped.
void TCheckListBasePage::LoadProjectInfo(int64_t ID)
{
    FProjID = ID;
    MetaJson meta;
    readStruktureRow(ID, FListInfo->ProjectName, meta);
}

void TCheckListBasePage::LoadFillInfo(int64_t ID)
{
    // The defaults are set before anything can return, so a fill without usable Meta ends up with
    // static numbering and a date of 0.
    FNumStrategie = numsStatic;
    FListInfo->FillDate = 0;
    MetaJson meta;
    readStruktureRow(ID, FListInfo->FillName, meta);
    if (!meta.isObject())
        return;
    FListInfo->PageInfos().Load(meta, ldoFill);
    // Only the exact stored value of numsRenumber switches renumbering on; a missing or unknown
    // value means static numbering.
    FNumStrategie = meta.value(QStringLiteral("NumStrategie")).toInt64(0) == numsRenumber
        ? numsRenumber
        : numsStatic;
    const MetaJson &date = meta.value(QStringLiteral("Date"));
    if (date.isString()) {
        // The date may come from a device: a malformed one is no reason to refuse the list.
        try {
            FListInfo->FillDate = db::ParseDatabaseTime(date.toString(), 0);
        } catch (const std::exception &error) {
            FListInfo->FillDate = 0;
            qWarning().noquote() << "The date" << date.toString() << "of list" << ID
                                 << "is ignored:" << error.what();
        }
    }
    readColour(meta, "Color0", FListInfo->Header0BackColor);
    readColour(meta, "Color1", FListInfo->Header1BackColor);
    readColour(meta, "Color2", FListInfo->Header2BackColor);
}

void TCheckListBasePage::rememberOldValues()
{
    // These are the values after list and fill have been combined, so they match what the page
    // shows right after loading.
    FHeader0ColorOld = FListInfo->Header0BackColor;
    FHeader1ColorOld = FListInfo->Header1BackColor;
    FHeader2ColorOld = FListInfo->Header2BackColor;
    FFillDateOld = FListInfo->FillDate;
}

// --- loading ---

void TCheckListBasePage::noteLoadedEntry(TCheckListNode *Node)
{
    // Hidden rows are counted before the test for deleted ones, so a row that is both hidden and
    // deleted counts as well. removeWritten takes one off for each hidden row it removes.
    if (Node->IsHiddenItem()) {
        ++FHiddenCount;
        if (!FShowHidden)
            Node->SetVisible(false);
    }
    // A deleted header or footer must not take the place of a live one, nor serve as an anchor for
    // inserting other rows.
    if (Node->ItemState() == Deleted)
        return;
    // If two live rows have the same head or foot type, the later one in tree order wins.
    auto *entry = dynamic_cast<TCheckListItemNode *>(Node);
    switch (Node->ItemType()) {
    case citIntroText:
        FFileHead = entry;
        FHasFileHead = true;
        break;
    case citClosureText:
        FFileFoot = entry;
        FHasFileFoot = true;
        break;
    case citPageHeader:
        FPageHead = entry;
        FHasPageHead = true;
        break;
    case citPageFooter:
        FPageFoot = entry;
        FHasPageFoot = true;
        break;
    default:
        break;
    }
}

void TCheckListBasePage::placeNotesUnderExtras()
{
    TTreeListNode *root = FTree->Nodes().Root();
    // The notes are collected first, because MoveTo takes them out of the root's children and
    // would upset the index of the loop. Notes that already lie below another entry stay where
    // they are.
    QList<TCheckListNode *> notes;
    for (int i = 0; i < root->Count(); ++i) {
        auto *entry = dynamic_cast<TCheckListNode *>(root->Items(i));
        if (entry && entry->ItemType() == citNote)
            notes.append(entry);
    }
    if (notes.isEmpty())
        return;
    // The extras node is created only when there is a note to put in it, so a fill without loose
    // notes shows no empty category.
    TCheckListItemNode *node = CreateExtrasNode();
    for (TCheckListNode *note : notes) {
        note->MoveTo(node, tlamAddChild);
        note->SetHeaderLevel(note->Level());
        // Moving a loaded note under the extras node changes nothing stored.
        note->SetSort(std::max(0, note->StoredData().Sort));
    }
    node->Expand(true);
}

TCheckListItemNode *TCheckListBasePage::CreateExtrasNode()
{
    TTreeListNode *root = FTree->Nodes().Root();
    // Before the closure text, else before the page footer, else at the end.
    TTreeListNode *before = FFileFoot ? static_cast<TTreeListNode *>(FFileFoot)
        : FPageFoot                   ? static_cast<TTreeListNode *>(FPageFoot)
                                      : nullptr;
    // The index of the anchor is used as a position below the root, so it is valid only if the
    // anchor is a direct child of the root. Otherwise the node is added at the end.
    if (before && before->Parent() != root)
        before = nullptr;
    auto extras = std::make_unique<TCheckListItemNode>();
    // The plain pointer is taken before the tree becomes the owner, since the unique_ptr is empty
    // after the move.
    TCheckListItemNode *node = extras.get();
    if (before)
        root->InsertChild(before->Index(), std::move(extras));
    else
        root->AddChild(std::move(extras));
    node->Init(FListInfo.get(), citCategory, 0, FLayoutList->ExtrasLayout());
    node->SetText(UiText(UiTextId::ExtrasNodeCaption));
    // The node exists on screen only. With this flag off, HasEntryChanges and writeEntries pass
    // over it.
    node->SetEditAndSave(false);
    FExtrasNode = node;
    return node;
}

// Makes sure that at least one layout exists when it returns, because new rows and rows whose
// layout is removed fall back on the default layout. It tries the loaded layouts first, then the
// wizard, then a built-in sample.
void TCheckListBasePage::ensureLayouts()
{
    if (FLayoutList->Count() > 0)
        return;
    bool changed = false;
    // A locked list cannot be changed: opening it starts no wizard and writes nothing.
    if (layoutDialog() && CopyState() != csLock)
        layoutDialog()(*FListInfo, -1, teWizzard, false, changed);
    // The wizard may have been skipped or left without creating a layout, so the count is tested
    // again.
    if (FLayoutList->Count() > 0)
        return;
    auto layout = std::make_unique<TListLayout>(FListInfo.get(), QStringLiteral("d"),
        IsDataLanguageGerman() ? QStringLiteral("Muster-Layout") : QStringLiteral("Sample-Layout"));
    layout->Init();
    FLayoutList->Insert(std::move(layout));
    // A page that shows the rows of its design keeps the sample in memory. Other pages store it at
    // once with the edit time of the structure node, or 0 when there is none.
    if (!ShowsDesignRows(CopyState())) {
        FLayoutList->SaveChanges(FStruktureNode ? FStruktureNode->ItemEditTime() : 0);
        FLayoutList->ApplyChanges();
    }
}

// The steps build on each other: the store fills the tree, noteLoadedEntry finds the footers, and
// placeNotesUnderExtras needs those footers to place its node. Numbers come last, when every row
// has its final place.
void TCheckListBasePage::LoadList(bool WasCreated, int64_t ReferenceID)
{
    clearHeadFoot();
    FHiddenCount = 0;
    FExtrasNode = nullptr;
    TRowStore store(FTree->Nodes(), *FListInfo);
    store.Load();
    ensureLayouts();
    for (TCheckListNode *entry : allEntries(FTree->Nodes()))
        noteLoadedEntry(entry);
    if (FillID() > 0)
        placeNotesUnderExtras();
    FTree->Nodes().Root()->Expand(true);
    Renumber(false, false);
    // 4 is the kind that Rename treats as the list itself, so a new fill gets no table head here.
    if (WasCreated && FListInfo->StruktureType == 4)
        addFirstTableHead(ReferenceID);
}

void TCheckListBasePage::addFirstTableHead(int64_t ReferenceID)
{
    TListLayout *layout = nullptr;
    // ReferenceID is tried as the ID of a layout. An ID that is not found, or one of 0 or less,
    // leads to the default layout.
    if (ReferenceID > 0)
        layout = FLayoutList->GetItemByID(ReferenceID);
    if (!layout)
        layout = FLayoutList->DefaultLayout();
    TTreeListNode *root = FTree->Nodes().Root();
    // At the beginning: after the introductory text, else after the page header, else first.
    int position = 0;
    // With a page header at index 0 and an introductory text at index 1, the table head goes to
    // index 2. Heads that are not direct children of the root are ignored, as their index would
    // refer to another parent.
    if (FFileHead && FFileHead->Parent() == root)
        position = FFileHead->Index() + 1;
    else if (FPageHead && FPageHead->Parent() == root)
        position = FPageHead->Index() + 1;
    auto *head = static_cast<TCheckListItemNode *>(
        root->InsertChild(position, std::make_unique<TCheckListItemNode>()));
    head->Init(FListInfo.get(), citTableHeader, 0, layout);
    head->SetSort(-1);
    // Resets the sort position of all visible rows, because the rows behind the new head have
    // moved by one place.
    Renumber(true, false);
    FTree->SetFocusedNode(head);
    FHasItemChanges = true;
    // The new row is stored immediately, so a freshly created list already contains its table head
    // when it is opened again.
    SaveEntries(FStruktureNode ? FStruktureNode->ItemEditTime() : 0);
}

// --- names and caption ---

void TCheckListBasePage::Rename(const QString &Name, int Kind)
{
    // 1 is the project, 4 the list and 5 the fill. Any other kind changes no name but still
    // rebuilds and announces the caption.
    switch (Kind) {
    case 1:
        FListInfo->ProjectName = Name;
        break;
    case 4:
        FListInfo->ListName = Name;
        break;
    case 5:
        FListInfo->FillName = Name;
        break;
    default:
        break;
    }
    // A list is shown by its own name, a fill together with its project: the fill "May" in the
    // project "Site" gives "May (Site)".
    if (FListInfo->StruktureType == 4)
        FCaption = FListInfo->ListName;
    else
        FCaption = FListInfo->FillName + QStringLiteral(" (") + FListInfo->ProjectName
            + QStringLiteral(")");
    setWindowTitle(FCaption);
    emit CaptionChanged(FCaption);
}

// --- queries ---

TCheckListNode *TCheckListBasePage::GetSelectedNode() const
{
    if (!FTree)
        return nullptr;
    // The focused row takes precedence over the selection. The first selected entry is used only
    // when no entry has the focus.
    if (auto *focused = dynamic_cast<TCheckListNode *>(FTree->FocusedNode()))
        return focused;
    for (const QModelIndex &index : FTree->selectionModel()->selectedIndexes()) {
        if (auto *entry = dynamic_cast<TCheckListNode *>(FTree->ListModel()->NodeAt(index)))
            return entry;
    }
    return nullptr;
}

int TCheckListBasePage::GetSelectedType() const
{
    const TCheckListNode *node = GetSelectedNode();
    return node ? node->ItemType() : citNone;
}

// The row's own layout decides, not its item type: a row counts as additional if it carries the
// extras or the images layout of this list.
bool TCheckListBasePage::IsNodeAditional(const TTreeListNode *Node) const
{
    const auto *entry = dynamic_cast<const TCheckListNode *>(Node);
    if (!entry || !entry->OwnLayout())
        return false;
    return entry->OwnLayout() == FLayoutList->ExtrasLayout()
        || entry->OwnLayout() == FLayoutList->ImagesLayout();
}

bool TCheckListBasePage::IsNodeHidden(const TTreeListNode *Node) const
{
    const auto *entry = dynamic_cast<const TCheckListNode *>(Node);
    // Entries of another tree are refused. Null fails the first test, so the method also works
    // before the tree exists, when GetSelectedNode returns null.
    return entry && entry->TreeList() == &FTree->Nodes() && entry->IsHiddenItem();
}

bool TCheckListBasePage::IsSelectedNodeHidden() const
{
    return IsNodeHidden(GetSelectedNode());
}

bool TCheckListBasePage::IsSelectedNodeHeader() const
{
    return isHeadOrFootType(GetSelectedType());
}

bool TCheckListBasePage::IsSelectedNodeHeaderOrTopic() const
{
    const int type = GetSelectedType();
    return type == citCategory || isHeadOrFootType(type);
}

// Locked lists refuse everything. In a linked fill any entry can be hidden, values can be changed
// in entries, images and notes, and other edits are open to images and notes only: for a citEntry
// row cleValue gives true and cleOther false. Designs and copies go by the row's own EditAndSave
// flag.
bool TCheckListBasePage::CanEditNode(const TTreeListNode *Node, TCheckListEditing Editing) const
{
    const auto *entry = dynamic_cast<const TCheckListNode *>(Node);
    const int type = entry ? entry->ItemType() : citNone;
    // Page breaks are refused these kinds of editing in every copy state, before the state is
    // looked at.
    if (type == citPageBreak && (Editing == cleValue || Editing == cleHide || Editing == cleOther))
        return false;
    switch (CopyState()) {
    case csLock:
        return false;
    case csLink:
        if (!entry)
            return false;
        switch (Editing) {
        case cleHide:
            return true;
        case cleValue:
            return type == citEntry || type == citImage || type == citNote;
        default:
            return type == citImage || type == citNote;
        }
    case csItem:
    case csCopy:
        break;
    }
    return entry && entry->EditAndSave();
}

bool TCheckListBasePage::CanEditSelectedNode(TCheckListEditing Editing) const
{
    return CanEditNode(GetSelectedNode(), Editing);
}

bool TCheckListBasePage::CanFocusNode(const TTreeListNode *Node) const
{
    // Designs and copies let any row take the focus, even one that is not an entry. Linked and
    // locked lists allow only the types named below, so the focus skips categories and table
    // heads, for example.
    if (CopyState() != csLink && CopyState() != csLock)
        return true;
    const auto *entry = dynamic_cast<const TCheckListNode *>(Node);
    if (!entry)
        return false;
    switch (entry->ItemType()) {
    case citEntry:
    case citImage:
    case citNote:
    case citPageHeader:
    case citIntroText:
        return true;
    default:
        return false;
    }
}

// --- numbering and change tracking ---

namespace {

// Shown in the tree: the entry and every entry above it are visible. A row inside a hidden or
// deleted category is hidden with it.
bool shownInTree(const TTreeListNode *Node)
{
    // The walk ends below the root, so the root's own state plays no part.
    for (const TTreeListNode *n = Node; n && n->Parent(); n = n->Parent()) {
        if (!n->Visible())
            return false;
        // A row marked as deleted stays in the tree until it is saved, so its state has to be
        // tested besides its visible flag.
        const auto *entry = dynamic_cast<const TCheckListNode *>(n);
        if (entry && entry->ItemState() == Deleted)
            return false;
    }
    return true;
}

} // namespace

// Walks the tree once and numbers the shown rows. With a number column in the layouts, an entry
// with two images below it, a second entry and a note become 1, 1.1, 1.2, 2 and *1. ResetSort sets
// the sort position of visible rows back to -1. CheckChanges can raise FHasItemChanges but does
// not clear it.
void TCheckListBasePage::Renumber(bool ResetSort, bool CheckChanges)
{
    int rows = 1;
    int notes = 1;
    int numbered = 1;
    int other = 1;
    const QList<TCheckListNode *> entries = allEntries(FTree->Nodes());
    const QString none = QStringLiteral("-");
    for (TCheckListNode *entry : entries) {
        // The next visible node in tree order decides the bottom border.
        int nextType = citNone;
        for (TTreeListNode *next = entry->GetNext(); next; next = next->GetNext()) {
            if (!shownInTree(next))
                continue;
            nextType = GetCheckItemType(next);
            break;
        }
        entry->SetBottomBorder(endsBlock(nextType));
        const bool shown = shownInTree(entry);
        if (!shown) {
            // A row that is not shown uses up no number: with the second of three entries hidden,
            // they read 1, -, 2.
            entry->SetNumber(none);
        } else {
            const bool numbers = numbersEntries(entry->Layout());
            switch (entry->ItemType()) {
            case citEntry:
                // The counter moves on only if the layout has a number column. The image counter
                // starts again at 1 with each entry.
                entry->SetNumber(numbers ? QString::number(rows++) : none);
                numbered = 1;
                break;
            case citImage: {
                // A parent comes before its children in tree order, so its number is already up to
                // date here. Images whose parent has no number column share one running count
                // instead: #1, #2 and so on.
                const auto *parent = dynamic_cast<const TCheckListNode *>(entry->Parent());
                if (parent && numbersEntries(parent->Layout()))
                    entry->SetNumber(
                        parent->Number() + QLatin1Char('.') + QString::number(numbered++));
                else
                    entry->SetNumber(QLatin1Char('#') + QString::number(other++));
                break;
            }
            case citNote:
                entry->SetNumber(numbers ? QLatin1Char('*') + QString::number(notes++) : none);
                numbered = 1;
                break;
            default:
                entry->SetNumber(none);
                break;
            }
        }
        // Sort positions follow the entry's own flag: a row hidden only by its category keeps
        // its place among its siblings.
        if (ResetSort && entry->Visible())
            entry->SetSort(-1);
        if (CheckChanges && entry->EditAndSave() && entry->IsChanged())
            FHasItemChanges = true;
    }
}

bool TCheckListBasePage::HasEntryChanges(const TCheckListNode *Node) const
{
    // The given row is looked at first to save the walk over the whole tree. Null is allowed and
    // means that only the layouts and the tree are examined.
    if (Node && Node->EditAndSave() && Node->IsChanged())
        return true;
    // A linked fill shows its design's layouts and never writes them.
    if (!ShowsDesignRows(CopyState()) && FLayoutList->HasChanged())
        return true;
    for (const TCheckListNode *entry : allEntries(FTree->Nodes())) {
        if (entry->EditAndSave() && (entry->IsChanged() || entry->ItemState() == Deleted))
            return true;
    }
    return false;
}

void TCheckListBasePage::DoSelectionChanged()
{
    emit SelectionChanged();
}

void TCheckListBasePage::SetShowHidden(bool Value)
{
    if (Value == FShowHidden)
        return;
    FShowHidden = Value;
    for (TCheckListNode *entry : allEntries(FTree->Nodes())) {
        // Deleted rows keep their state, so showing hidden rows does not bring them back. The tree
        // must already exist when this is called.
        if (entry->IsHiddenItem() && entry->ItemState() != Deleted)
            entry->SetVisible(Value);
    }
    // Rows that appear or disappear shift the numbers and borders of the others. Sort positions
    // stay as they are, because the order has not changed.
    Renumber(false, false);
    TreeRepaint();
}

// --- saving ---

namespace {

// Marks every entry below a deleted one deleted too, so that its tombstone is written with
// it and nothing below it is saved as a live row.
void cascadeDeleted(TTreeListNode *Node, bool ParentDeleted)
{
    auto *entry = dynamic_cast<TCheckListNode *>(Node);
    bool deleted = ParentDeleted;
    if (entry) {
        if (ParentDeleted && entry->ItemState() != Deleted)
            entry->SetState(Deleted);
        // The mark is handed down the branch and not to siblings: deleting a category also marks
        // its entries and their images, while the next category stays live.
        deleted = deleted || entry->ItemState() == Deleted;
    }
    for (int i = 0; i < Node->Count(); ++i)
        cascadeDeleted(Node->Items(i), deleted);
}

} // namespace

// Saving takes two steps, because the store needs the deleted rows in the tree to write them. They
// are freed only afterwards. If the store throws, removeWritten is not reached and the rows stay
// in the tree.
bool TCheckListBasePage::SaveEntries(platform::rtl::TDateTime Stamp)
{
    QList<TCheckListNode *> deleted;
    const bool written = writeEntries(Stamp, deleted);
    removeWritten(deleted);
    return written;
}

bool TCheckListBasePage::writeEntries(
    platform::rtl::TDateTime Stamp, QList<TCheckListNode *> &Written)
{
    // The focused row has not lost the focus yet, so its text has not been compared so far.
    // Without this step the last text typed could be missed.
    if (TCheckListNode *selected = GetSelectedNode();
        selected && IsRichTextItemType(selected->ItemType())) {
        selected->CheckDataChanged();
        if (selected->IsChanged())
            FHasItemChanges = true;
    }
    // Must run before the rows are collected, so that the rows below a deleted one are in the list
    // as well.
    cascadeDeleted(FTree->Nodes().Root(), false);
    // The result is worked out before the store writes, so it describes what was pending and not
    // the state after saving.
    bool written = !ShowsDesignRows(CopyState()) && FLayoutList->HasChanged();
    for (TCheckListNode *entry : allEntries(FTree->Nodes())) {
        if (!entry->EditAndSave())
            continue;
        if (entry->ItemState() == Deleted) {
            Written.append(entry);
            // A deleted row without an ID was not stored before. It is removed from the tree but
            // does not count as something written.
            written = written || entry->ThisItemID() > 0;
        } else if (entry->IsChanged()
            || (entry->ThisItemID() <= 0 && !entry->IsUnwrittenDesignRow())) {
            // Changed rows count, and so do rows without an ID, unless they are design rows that
            // have no stored copy of their own yet.
            written = true;
        }
    }
    TRowStore store(FTree->Nodes(), *FListInfo);
    store.Save(Stamp);
    return written;
}

void TCheckListBasePage::removeWritten(const QList<TCheckListNode *> &Written)
{
    // Deepest first, so that no node is freed with its parent before its turn.
    for (auto it = Written.rbegin(); it != Written.rend(); ++it) {
        TCheckListNode *entry = *it;
        // The head and foot pointers must be cleared before the node is freed, since
        // CreateExtrasNode and addFirstTableHead would otherwise follow them.
        if (entry == FFileHead)
            FFileHead = nullptr;
        if (entry == FFileFoot)
            FFileFoot = nullptr;
        if (entry == FPageHead)
            FPageHead = nullptr;
        if (entry == FPageFoot)
            FPageFoot = nullptr;
        if (entry->IsHiddenItem() && FHiddenCount > 0)
            --FHiddenCount;
        // The list still holds this pointer afterwards, so it must not be read again; below, only
        // the emptiness of the list is tested.
        entry->Delete();
    }
    // The rows that went no longer count.
    if (!Written.isEmpty())
        Renumber(false, false);
}

// --- layouts ---

void TCheckListBasePage::LayoutEdited(TListLayout *Item, int Index, TEditAction Action)
{
    Q_UNUSED(Index)
    // Layouts read while the page loads are no edits.
    if (FLayoutLock || !Item)
        return;
    switch (Action) {
    case eaInsert:
        Item->Init();
        FHasItemChanges = true;
        break;
    case eaUpdate:
        // The flag is worked out afresh, so taking back the last layout change can also lower it.
        FHasItemChanges = Item->IsChanged() || HasEntryChanges(nullptr);
        break;
    case eaRemove:
        // Entries that use the removed layout switch to the default one, so that none of them
        // keeps a pointer to a layout that is going away.
        for (TCheckListNode *entry : allEntries(FTree->Nodes())) {
            if (entry->OwnLayout() == Item)
                entry->SetLayout(FLayoutList->DefaultLayout());
        }
        FHasItemChanges = HasEntryChanges(nullptr);
        break;
    case eaNormal:
        break;
    }
    // Sent for each action that gets this far, because what the selected row shows depends on its
    // layout.
    DoSelectionChanged();
}

bool TCheckListBasePage::ShowLayoutDialog(bool Edit, TTableEditMode Mode, int SelectIndex)
{
    // A negative index asks for the layout of the selected row. It stays -1 when nothing is
    // selected or the row has no layout.
    if (SelectIndex < 0) {
        const TCheckListNode *selected = GetSelectedNode();
        SelectIndex
            = selected && selected->Layout() ? FLayoutList->IndexOf(selected->Layout()) : -1;
    }
    if (!layoutDialog())
        return false;
    bool changed = false;
    const bool result = layoutDialog()(*FListInfo, SelectIndex, Mode, Edit, changed);
    // The change mark is independent of the result, so the rows are measured again even if the
    // dialog returns false. Resetting the width to -1 gets TreeResize past its comparison.
    if (changed) {
        FScale.LastClientSize = -1;
        TreeResize();
    }
    return result;
}

// --- measuring ---

void TCheckListBasePage::ApplyDPI(int DPI)
{
    const bool changed = FScale.DPI != DPI;
    FScale.DPI = DPI;
    // 5 mm in pixels, with 25.4 mm to the inch: at 96 DPI, 480 / 25.4 gives 18.9, cut down to 18.
    FScale.IntentSize = int32_t(DPI * 5 / 25.4);
    // Column widths are lengths on the screen too: the next resize measures them again.
    if (changed)
        FScale.LastClientSize = -1;
}

// Refreshes the scaled lengths on each call, but lays out the rows again only when the usable
// width has changed. A change of height alone costs no new measuring.
void TCheckListBasePage::TreeResize()
{
    if (!FTree)
        return;
    // 100 % scaling: the base lengths are screen pixels at 96 DPI.
    const auto scaled = [this](int Value) { return FTree->Scale(Value); };
    FScale.HeaderOffset = scaled(8);
    // Half a scaled pixel, rounded up and at least 1: scaled values of 1, 2 and 3 give 1, 1 and 2.
    FScale.BorderSize = std::max(1, scaled(1) / 2 + (scaled(1) % 2));
    FScale.NumberSize = scaled(40);
    FScale.HandleSize = scaled(10);
    FScale.CheckSize = scaled(12);
    FScale.Scale40 = scaled(40);
    FScale.Scale20 = scaled(20);
    FScale.Scale18 = scaled(18);
    FScale.Scale14 = scaled(14);
    FScale.Scale05 = scaled(5);
    FScale.Scale04 = scaled(4);
    FScale.Scale02 = scaled(2);
    FScale.Scale01 = scaled(1);
    const int lineWidth = FTree->header()->sectionSize(0);
    // Numbers take the right part of the line column: with a column of 80 and a number width of
    // 40, they start at 40.
    FScale.NumberLeft = lineWidth - FScale.NumberSize;
    FScale.CellOffsetL = FScale.CellOffsetT = FScale.CellOffsetB = -FScale.BorderSize;
    FScale.CellOffsetR = 0;
    FScale.TextOffsetL = FScale.TextOffsetR = -FScale.Scale02;
    FScale.TextOffsetT = FScale.TextOffsetB = -FScale.BorderSize;
    FScale.ClientBounds
        = QRect(0, 0, FTree->LaidOutViewportWidth(minRowHeight()), FTree->viewport()->height());
    if (FScale.ClientBounds.width() != FScale.LastClientSize) {
        // The new width is stored before the rows are laid out again, so an OnLaidOut call that
        // follows compares against the current value.
        FScale.LastClientSize = FScale.ClientBounds.width();
        FLayoutList->Resize(FScale, lineWidth);
        // Rows measure again when the view lays them out.
        FTree->RelayoutRows();
    }
}

void TCheckListBasePage::TreeRepaint()
{
    if (FTree)
        FTree->viewport()->update();
}

// ControlHeight is the least height for the measured rows and the answer for a null node.
// Measuring relies on the lengths that TreeResize puts into FScale.
int TCheckListBasePage::NodeHeight(TCheckListNode *Node, int ControlHeight)
{
    if (!Node)
        return ControlHeight;
    switch (Node->ItemType()) {
    case citCategory:
        return FTree->Scale(30);
    case citTextBlock:
    case citPageHeader:
    case citIntroText:
    case citPageBreak:
        return ControlHeight;
    case citTableHeader:
        Node->MeasureHeight(FScale, rowCanvas());
        // Table heads get extra room on top of the larger height: a control height of 20, a line
        // height of 34 and a Scale05 of 5 give 39.
        return std::max(ControlHeight, int(Node->LineHeight())) + FScale.Scale05;
    default:
        Node->MeasureHeight(FScale, rowCanvas());
        return std::max(ControlHeight, int(Node->LineHeight()));
    }
}

// TreeResize and the OnLaidOut callback pass the same value to LaidOutViewportWidth. If the two
// differed, their widths could disagree and the rows would be measured again and again.
int TCheckListBasePage::minRowHeight() const
{
    // The delegate gives no row less than a line of the view's font with its margin.
    return QFontMetrics(FTree->font()).height() + 4;
}

const TRowCanvas &TCheckListBasePage::rowCanvas()
{
    // Created at the first measuring and then kept, so that measuring many rows does not set up a
    // canvas each time.
    if (!FRowCanvas)
        FRowCanvas = std::make_unique<TRowCanvas>(DefaultRowCanvas());
    return *FRowCanvas;
}

// --- gestures ---

void TCheckListBasePage::Edit(int Kind, TListColumn *Column)
{
    // The command object lives for this call alone and works directly on the page. A null Column
    // means that no particular column was chosen.
    TCheckListEntryCommands(*this).Edit(Kind, Column);
}

void TCheckListBasePage::Delete(int Kind)
{
    TCheckListEntryCommands(*this).Delete(Kind);
}

// A single click has no effect beyond what the tree view does by itself, such as selecting the
// row.
void TCheckListBasePage::TreeClick(TCheckListNode *, int, int) { }

void TCheckListBasePage::TreeKeyPress(QChar Key)
{
    TCheckListNode *selected = GetSelectedNode();
    if (!selected)
        return;
    // Return edits the selected row as a whole, without a column, and a full stop deletes it. The
    // row's type serves as the kind of command.
    if (Key == QLatin1Char('\r'))
        Edit(selected->ItemType(), nullptr);
    else if (Key == QLatin1Char('.'))
        Delete(selected->ItemType());
}

void TCheckListBasePage::TreeDblClick(TCheckListNode *Node, int X)
{
    if (!Node)
        return;
    TListColumn *column = nullptr;
    // Only entries and images with a layout are split into columns here. For other rows the column
    // stays null, just as when editing starts from the keyboard.
    if ((Node->ItemType() == citEntry || Node->ItemType() == citImage) && Node->Layout())
        column = Node->Layout()->GetColumnByX(X);
    Edit(Node->ItemType(), column);
}

// --- drag and drop ---

bool TCheckListBasePage::TreeBeginDragNode(TTreeListNode *Node)
{
    // Each drag starts from a fresh state. Beginning fills it, dragging over and the drop mode
    // consult it, the drop sets the Sorted mark, and TreeEndDrag acts on it.
    FDrag = TCheckListDragState();
    return CheckListBeginDrag(Node, FDrag);
}

bool TCheckListBasePage::TreeDragOver(TTreeListNode *Target)
{
    return CheckListDragOver(FDrag, Target);
}

TcxNodeDragInfoState TCheckListBasePage::TreeGetDropMode(
    TTreeListNode *Target, TCheckListDropPosition Position)
{
    return CheckListDropMode(FDrag, Target, Position, Target && Target->Expanded());
}

void TCheckListBasePage::TreeDragDrop()
{
    // The drop is only noted here; numbers, levels and change flags follow in TreeEndDrag. A drag
    // that ends without a drop therefore leaves them alone.
    FDrag.Sorted = true;
}

void TCheckListBasePage::TreeEndDrag()
{
    TCheckListNode *node = FDrag.Node;
    if (node && FDrag.Sorted && node->SortOrParentChanged()) {
        node->SetHeaderLevel(node->Level());
        // The rows below the moved one have changed their depth with it, so the levels of all
        // entries are set again.
        for (TCheckListNode *entry : allEntries(FTree->Nodes()))
            entry->SetHeaderLevel(entry->Level());
        Renumber(true, true);
        DoSelectionChanged();
    } else if (node && FDrag.Sorted) {
        // Dropped where it came from: numbers and sort positions are refreshed, but no selection
        // change is announced.
        Renumber(true, true);
    }
    // Cleared after a cancelled drag too, so that no pointer to a node that may be deleted later
    // is kept.
    FDrag = TCheckListDragState();
}

} // namespace checklists
