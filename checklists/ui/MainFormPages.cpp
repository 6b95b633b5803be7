// The main window's content pages: opening a structure node as a page (with the refusals
// while a related page is open), closing pages, the last-used list and the ribbon state that
// follows the active page.

#include "db/DatabaseHandler.h"
#include "checklists/model/CheckListNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListEditPage.h"
#include "checklists/ui/CheckListEntryCommands.h"
#include "checklists/ui/CheckListFillPage.h"
#include "checklists/ui/CheckListItemDelegate.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/HelpBrevand.h"
#include "checklists/ui/LastUses.h"
#include "checklists/ui/LinkForm.h"
#include "checklists/ui/ListOptionsForm.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/TbleForm.h"
#include "checklists/ui/Tovarin.h"
#include "platform/dialogs/DialogService.h"
#include "platform/widgets/CalloutPopup.h"
#include "platform/widgets/Ribbon.h"

#include <QApplication>
#include <QDebug>
#include <QMenu>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace checklists {

using platform::dialogs::DialogService;
using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;
using platform::widgets::RibbonItem;

namespace {

// Entry kinds that have no row layout: none, text block, head and foot texts, page break.
bool isPlainKind(int Kind)
{
    // A kind that is not listed here counts as having a row layout, so ContentPagesChange offers
    // the highlight, and on pages with their own rows the indent and layout items, for it. A new
    // kind without a layout must be added.
    switch (Kind) {
    case 0:
    case citTextBlock:
    case citPageHeader:
    case citIntroText:
    case citPageFooter:
    case citClosureText:
    case citPageBreak:
        return true;
    default:
        return false;
    }
}

TCheckListNode *categoryOf(TCheckListNode *Node)
{
    // The search starts at Node itself, so a category is its own answer. Ancestors that are not
    // checklist nodes are stepped over, and a null Node or a row outside any category gives null.
    for (TTreeListNode *n = Node; n; n = n->Parent()) {
        auto *entry = dynamic_cast<TCheckListNode *>(n);
        if (entry && entry->ItemType() == citCategory)
            return entry;
    }
    return nullptr;
}

} // namespace

// Null when no tab is open or when the current tab holds some other widget, so callers have to
// test the result.
TCheckListBasePage *TMainForm::ActivePage() const
{
    return qobject_cast<TCheckListBasePage *>(FContentPages->currentWidget());
}

// Counts just the fills in state csLink. OpenStrukture refuses to open a list for design while one
// of them is open; a fill in another copy state does not block it.
bool TMainForm::IsFillOfListOpened(int64_t ListID) const
{
    for (TCheckListFillPage *page : FFillTabs)
        if (page->ListID() == ListID && page->CopyState() == csLink)
            return true;
    return false;
}

// Unlike IsFillOfListOpened, this counts a fill of the list whatever its copy state.
bool TMainForm::IsAnyFillOfListOpened(int64_t ListID) const
{
    for (TCheckListFillPage *page : FFillTabs)
        if (page->ListID() == ListID)
            return true;
    return false;
}

TStruktureItemNode *TMainForm::mainTreeNode(TStruktureItemNode *Node) const
{
    if (!Node)
        return nullptr;
    // A node of a main tree is its own (also one made before it reached the dictionary).
    if (Node->TreeList() == &FProjTree->Nodes() || Node->TreeList() == &FTmplTree->Nodes())
        return Node;
    // Nodes of kind stkNone are matched to a root by their tree and not by ID. The remaining nodes
    // are looked up by ID, and an ID that is not in the dictionary gives null.
    if (Node->Kind() == stkNone)
        return Node->ParentTree() == stProjTree ? FProjRoot : FTmplRoot;
    return FNodeHash.value(Node->ID());
}

// Closes the pages whose structure node has gone. It may be called again while it runs, because
// the questions it asks spin an event loop; FClosingPages and FClosePending keep such calls from
// overlapping.
void TMainForm::closePagesWithoutNode()
{
    // The pages are collected first because closePage removes entries from the two maps being
    // walked here. The QPointers turn null if a page is deleted while a question for another one
    // is showing.
    QList<QPointer<TCheckListBasePage>> orphans;
    for (TCheckListEditPage *page : std::as_const(FListTabs))
        if (!page->StruktureNode())
            orphans.append(page);
    for (TCheckListFillPage *page : std::as_const(FFillTabs))
        if (!page->StruktureNode())
            orphans.append(page);
    if (orphans.isEmpty())
        return;
    // A dialog that shows, or the command that showed it, may hold a page (the print window
    // its source, the save question the page it asks about), and a reload inside its event
    // loop must not free it: the pages close once no dialog shows.
    if (FClosingPages || QApplication::activeModalWidget()) {
        // One timer at a time is enough: repeated calls while a dialog shows find FClosePending
        // set and return. The timer's call collects the orphans afresh and waits another 100 ms if
        // a dialog still shows.
        if (!FClosePending) {
            FClosePending = true;
            QTimer::singleShot(100, this, [this] {
                FClosePending = false;
                closePagesWithoutNode();
            });
        }
        return;
    }
    FClosingPages = true;
    // Clears the flag on an exception too, for instance from a failing save; otherwise later calls
    // would keep postponing themselves.
    const auto done = qScopeGuard([this] { FClosingPages = false; });
    QStringList lost;
    for (const QPointer<TCheckListBasePage> &page : std::as_const(orphans)) {
        // An earlier question may have let this page be deleted or be given a node again, so both
        // are checked once more.
        if (!page || page->StruktureNode())
            continue;
        // Changes of a list whose row is gone or tombstoned have nowhere to go.
        const bool live = ChecklistDatabase
            && ChecklistDatabase->CalcInt64(
                   QStringLiteral("SELECT COUNT(*) FROM [Strukture] WHERE [ID]=:p1 AND "
                                  "IFNULL([State], 0) <> 1"),
                   0, { QVariant(qlonglong(page->HashID())) })
                > 0;
        // The row still exists, so the changes can be saved and the user is asked. Unchanged pages
        // and pages without a live row go on to be closed without a question.
        if (live && page->HasChanges()) {
            // Cancel keeps the page open without a node; it saves by its IDs.
            ContentPagesCanCloseEx(FContentPages->indexOf(page));
            continue;
        }
        if (page->HasChanges()) {
            const TListInfos &infos = page->ListInfos();
            // The name is copied now because closePage deletes the page that owns the infos. A
            // fill is reported by its own name, a design by the list's name.
            lost << (qobject_cast<TCheckListFillPage *>(page) ? infos.FillName : infos.ListName);
        }
        closePage(page);
    }
    FClosingPages = false;
    // Said once the pages are closed, so that none is left half-closed while a box shows.
    for (const QString &name : std::as_const(lost))
        DialogService()->ShowMessage(QString(ProgramText(TextId::MsgListRemovedChangesLost))
                                         .replace(QStringLiteral("%s"), name),
            windowTitle(), TMessageKind::Warning);
}

// Shows the fill tabs in project mode and the design tabs otherwise. Hidden pages stay in the tab
// widget with their index and their unsaved changes, and widgets of other types are left as they
// are.
void TMainForm::showTabsOfMode(bool ProjectMode)
{
    for (int i = 0; i < FContentPages->count(); ++i) {
        QWidget *page = FContentPages->widget(i);
        if (qobject_cast<TCheckListFillPage *>(page))
            FContentPages->setTabVisible(i, ProjectMode);
        else if (qobject_cast<TCheckListEditPage *>(page))
            FContentPages->setTabVisible(i, !ProjectMode);
    }
}

// Points at Node in its tree with a callout showing Message, in place of a message box. The tree
// is switched and the node focused before its rectangle is read, since both can change where the
// row lies.
void TMainForm::ShowNodeHint(TStruktureItemNode *Node, bool DesignMode, const QString &Message)
{
    FHelpHint->HideHint();
    ToggleTree(DesignMode ? 0 : 1, nullptr);
    TCheckListItemTree *tree = DesignMode ? FTmplTree : FProjTree;
    tree->SetFocusedNode(Node);
    FHelpHint->SetHintText(Message);
    auto *popup = findChild<platform::widgets::CalloutPopup *>(QStringLiteral("HelpEditPopup"));
    // visualRect answers in viewport coordinates, so the callout is anchored to the viewport and
    // not to the tree widget.
    const QRect cell = tree->visualRect(tree->ListModel()->IndexOf(Node));
    if (popup)
        popup->Popup(tree->viewport(), cell);
}

// Opens the page of a list or fill, or brings it to the front if it is already open. A list and
// its linked fills exclude each other: the second one is refused, with a hint at the node when
// AlternateHighlightMsg is given and a dialog otherwise.
void TMainForm::OpenStrukture(TStruktureItemNode *Node, bool WasCreated,
    const QString &AlternateHighlightMsg, int64_t ReferenceID)
{
    // A page never keeps a raw pointer into a tree that another window or a reload can free:
    // it holds the main tree's node of the ID, never a copy of the link dialog, whose next
    // showing frees its nodes.
    Node = mainTreeNode(Node);
    // Roots, folders and nodes without a positive ID have no page; a node that the main trees do
    // not know has become null above.
    if (!Node || Node->ID() <= 0 || (Node->Kind() != stkList && Node->Kind() != stkFill))
        return;
    TCheckListBasePage *page = nullptr;
    if (Node->Kind() == stkList) {
        // This refusal also applies when the list's own page is already in the map, so that page
        // is not brought forward while a linked fill is open.
        if (IsFillOfListOpened(Node->ID())) {
            if (!AlternateHighlightMsg.isEmpty())
                ShowNodeHint(Node, true, AlternateHighlightMsg);
            else
                DialogService()->ShowMessage(ProgramText(TextId::MsgLinkedListsOpen), windowTitle(),
                    TMessageKind::Information);
            return;
        }
        ToggleTree(0, nullptr);
        TCheckListEditPage *design = FListTabs.value(Node->ID());
        if (!design) {
            design = new TCheckListEditPage(
                FScreenDPI, FContentPages, Node, WasCreated, Node->ID(), ReferenceID);
            FContentPages->addTab(design, design->Caption());
            FListTabs.insert(design->HashID(), design);
            // Set just for a newly made page. It decides below whether the last-used entry, the
            // tab text and the signal connections are made, so a page that is merely reactivated
            // is not connected twice.
            page = design;
        }
        FContentPages->setCurrentWidget(design);
        FListSelected = design;
    } else {
        if (Node->CopyType() == csLink) {
            // The reverse of the check above: a linked fill is refused while its list is open for
            // design. The QPointer is needed because the question runs an event loop in which the
            // design page may be deleted.
            if (QPointer<TCheckListEditPage> design = FListTabs.value(Node->ListID())) {
                if (!AlternateHighlightMsg.isEmpty()) {
                    ShowNodeHint(Node, false, AlternateHighlightMsg);
                } else if (DialogService()->Ask(ProgramText(TextId::AskSwitchToDraft),
                               windowTitle(), { TDialogResult::Yes, TDialogResult::No },
                               TDialogResult::No, TMessageKind::Question)
                        == TDialogResult::Yes
                    && design) {
                    // The design's page closes when a run removes the design meanwhile.
                    ToggleTree(0, nullptr);
                    FContentPages->setCurrentWidget(design);
                    FListSelected = design;
                }
                // Whatever the answer, the fill itself is not opened; Yes merely switches to the
                // design page.
                return;
            }
        }
        ToggleTree(1, nullptr);
        TCheckListFillPage *fill = FFillTabs.value(Node->ID());
        if (!fill) {
            // A fill page is given three IDs: its list, the enclosing project and the fill itself.
            // The map lookup above relies on the fill's ID, since one list can have several fills.
            fill = new TCheckListFillPage(FScreenDPI, FContentPages, Node, WasCreated,
                Node->ListID(), Node->GetParentID(stkProject, false), Node->ID(), ReferenceID);
            FContentPages->addTab(fill, fill->Caption());
            FFillTabs.insert(fill->HashID(), fill);
            page = fill;
        }
        FContentPages->setCurrentWidget(fill);
        FFillSelected = fill;
    }
    if (page) {
        // The page is open; a failing settings write only costs its place in the list.
        try {
            AddLastUsed(FLastUsedList, Node);
        } catch (const std::exception &error) {
            qWarning().noquote() << "The last-used list could not be saved:" << error.what();
        }
        const int index = FContentPages->indexOf(page);
        FContentPages->setTabText(index, page->Caption());
        FContentPages->setTabVisible(index, true);
        // The refresh goes through runGuarded because it runs inside a signal handler, where an
        // exception would otherwise reach Qt.
        connect(page, &TCheckListBasePage::SelectionChanged, this,
            [this] { runGuarded([this] { ContentPagesChange(); }); });
        // The page's context menu offers the list commands in their current state.
        page->Tree()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(page->Tree(), &QWidget::customContextMenuRequested, this,
            [this, page](const QPoint &Pos) {
                // The commands act on the active page, so a menu requested from another page's
                // tree would change the wrong list.
                if (ActivePage() != page)
                    return;
                UpdateEditMenus();
                // EditPopup makes a new menu on each call, parented to the main window. The
                // unique_ptr deletes it after exec; without it the menus would pile up until the
                // window closes.
                std::unique_ptr<QMenu> menu(EditPopup());
                menu->exec(page->Tree()->viewport()->mapToGlobal(Pos));
            });
        connect(page, &TCheckListBasePage::CaptionChanged, this, [this, page](const QString &c) {
            FContentPages->setTabText(FContentPages->indexOf(page), c);
        });
    }
    // These refreshes run for reactivated pages as well, since the selected tab may have changed
    // without any selection signal from the page.
    UpdateTreeButtons();
    ContentPagesChange();
    // The member is tested directly because LinkForm() would create the dialog just to find it
    // hidden.
    if (FLinkForm && FLinkForm->isVisible())
        FLinkForm->done(8);
    if (WasCreated && Node->Kind() == stkList)
        FHelpHint->ShowFirstStepsHint();
}

// Closes without asking or saving, so unsaved changes are dropped; ContentPagesCanCloseEx asks
// first. Page is deleted on return, and callers must not use their pointer afterwards.
void TMainForm::closePage(TCheckListBasePage *Page)
{
    // The entry is found by the page pointer, so this works for a page whose node has gone. It
    // leaves the map before the page is deleted, so that lookups such as IsFillOfListOpened cannot
    // meet a dead page.
    if (auto *design = qobject_cast<TCheckListEditPage *>(Page))
        FListTabs.remove(FListTabs.key(design));
    if (auto *fill = qobject_cast<TCheckListFillPage *>(Page))
        FFillTabs.remove(FFillTabs.key(fill));
    // removeTab only takes the widget out of the tab bar and does not delete it, hence the
    // explicit delete.
    FContentPages->removeTab(FContentPages->indexOf(Page));
    delete Page;
    UpdateTreeButtons();
    // Comes last, so that the ribbon follows the tab that is current once this page has gone.
    ContentPagesChange();
}

// Returns true when the page is closed and false when Cancel was chosen or Index holds no
// checklist page. Despite the name it does the closing itself: Yes saves first, No drops the
// changes.
bool TMainForm::ContentPagesCanCloseEx(int Index)
{
    // A QPointer, because the save question runs an event loop in which the page can be deleted.
    QPointer<TCheckListBasePage> page
        = qobject_cast<TCheckListBasePage *>(FContentPages->widget(Index));
    if (!page)
        return false;
    if (page->HasChanges()) {
        const TDialogResult answer = DialogService()->Ask(
            ProgramText(qobject_cast<TCheckListEditPage *>(page) ? TextId::AskSaveListChanges
                                                                 : TextId::AskSaveFillChanges),
            windowTitle(), { TDialogResult::Yes, TDialogResult::No, TDialogResult::Cancel },
            TDialogResult::No, TMessageKind::Question);
        // A run that removed the page's list meanwhile closed it.
        if (!page)
            return true;
        if (answer == TDialogResult::Cancel)
            return false;
        // A failing save leaves the page open; the caller shows the error.
        if (answer == TDialogResult::Yes)
            page->Save();
    }
    closePage(page);
    return true;
}

// Looks at the tabs of both modes, including those that showTabsOfMode has hidden.
bool TMainForm::HasChangedPages() const
{
    for (int i = 0; i < FContentPages->count(); ++i) {
        auto *page = qobject_cast<TCheckListBasePage *>(FContentPages->widget(i));
        if (page && page->HasChanges())
            return true;
    }
    return false;
}

// Tries every changed page even after one fails, and leaves them all open. If the second and third
// of three pages fail, the first stays saved, the result is false and Error holds the caption and
// message of the second. With nothing to save it returns true and an empty Error.
bool TMainForm::SaveChangedPages(QString &Error)
{
    Error.clear();
    bool saved = true;
    for (int i = 0; i < FContentPages->count(); ++i) {
        auto *page = qobject_cast<TCheckListBasePage *>(FContentPages->widget(i));
        if (!page || !page->HasChanges())
            continue;
        try {
            page->Save();
        } catch (const std::exception &error) {
            // The saved flag is still true at the first failure, so later messages do not replace
            // that one.
            if (saved)
                Error = page->Caption() + QStringLiteral(": ") + QString::fromUtf8(error.what());
            saved = false;
        }
    }
    return saved;
}

void TMainForm::OpenLastUsed(int Row)
{
    const int64_t id = LastUsedID(FLastUsedList, Row);
    // The list stores IDs, not nodes, so an entry can outlive its node. Such an entry is dropped
    // and the shortened list saved.
    if (TStruktureItemNode *node = FNodeHash.value(id)) {
        OpenStrukture(node, false, QString(), 0);
        return;
    }
    // takeTopLevelItem hands the item over to the caller, so it has to be deleted here. For a row
    // out of range it gives null, and the delete does nothing.
    delete FLastUsedList->takeTopLevelItem(Row);
    SaveLastUsed(FLastUsedList);
}

// Recomputes the ribbon from the active page, its copy state and its selected row. It must run
// after each change to one of these, which is why opening, closing, saving and the edit commands
// end with it.
void TMainForm::ContentPagesChange()
{
    // The result is used without a null test, so each name below has to exist in the ribbon;
    // renaming an item there means renaming it here.
    const auto item = [this](const char *name) { return FRibbon->FindItem(QLatin1String(name)); };
    TCheckListBasePage *p = ActivePage();
    if (!p) {
        for (const char *name : { "ButtonListOptions", "ListLayoutSelect", "ButtonLayoutManage",
                 "EditSaveButton", "EditPrintButton", "InsertMainButton_Spl",
                 "InsertMainButton_Std", "DeleteMainButton", "HideMainButton", "EditMainButton",
                 "MoveUpButton", "MoveDownButton" })
            item(name)->SetEnabled(false);
        for (const char *name :
            { "CopyItemButton", "ButtonEditLayout", "EditHighlightBackColor", "EditIntent" })
            item(name)->SetVisible(false);
        updateLayoutHeader();
        return;
    }
    // Runs before the settings below, so that they have the last word on the items they touch.
    showPlainMainButtons();
    updateLayoutHeader();
    const int k = p->GetSelectedType();
    const TCopyState c = p->CopyState();
    // The list's own rows can be restructured in the states csItem and csCopy. The indent and
    // layout items and most insert commands depend on this.
    const bool ownRows = c == csItem || c == csCopy;
    const bool plain = isPlainKind(k);
    const bool canEdit = p->CanEditSelectedNode(cleValue);

    RibbonItem *options = item("ButtonListOptions");
    options->SetEnabled(c != csLock);
    options->SetHint(ProgramText(k == citEntry ? TextId::ListPropertiesButtonHintDesign
                                               : TextId::ListPropertiesButtonHintFill));
    RibbonItem *highlight = item("EditHighlightBackColor");
    highlight->SetVisible(!plain);
    highlight->SetEnabled(!plain && canEdit);
    TCheckListNode *entry = p->GetSelectedNode();
    if (auto *gallery = qobject_cast<platform::widgets::RibbonColorGallery *>(highlight)) {
        // A missing selection and a row without a highlight both show as no colour, passed to the
        // gallery as an invalid QColor.
        const bool none = !entry || entry->HighlightBack() == TCheckListData::ColorNoneValue;
        gallery->SetColor(none ? QColor() : StoredColor(entry->HighlightBack()));
    }
    if (auto *indentValue = qobject_cast<platform::widgets::RibbonSpinEdit *>(item("EditIntent")))
        indentValue->SetValue(entry ? entry->Intent() : 0);
    item("ButtonEditLayout")->SetVisible(!plain && ownRows);
    RibbonItem *indent = item("EditIntent");
    indent->SetVisible(!plain && ownRows);
    indent->SetEnabled(!plain && ownRows && canEdit);
    // Hidden just for a row that has a layout on a page without own rows. For plain kinds the
    // button stays visible, as layouts can be managed without a selected layout row.
    item("ButtonLayoutManage")->SetVisible(plain || ownRows);
    item("ButtonLayoutManage")->SetEnabled(true);
    item("ListLayoutSelect")->SetVisible(plain || ownRows);
    item("ListLayoutSelect")->SetEnabled(k == citEntry || k == citTableHeader);
    if (auto *layouts
        = qobject_cast<platform::widgets::RibbonComboBox *>(item("ListLayoutSelect"))) {
        // The list's live layouts by name, the selected entry's one marked.
        QStringList names;
        // Stays -1, meaning nothing marked, when the selected row has no layout or is neither an
        // entry nor a table header.
        int index = -1;
        const TListLayout *current = nullptr;
        if (TCheckListNode *entry = p->GetSelectedNode();
            entry && (k == citEntry || k == citTableHeader))
            current = entry->Layout();
        for (const auto &layout : *p->LayoutList()) {
            if (layout->EditState() == eaRemove)
                continue;
            // The index counts the names shown, not the positions in the layout list. With layouts
            // A, B (removed) and C, the box shows A and C, and C gets index 1. ApplyLayoutAt must
            // skip the same layouts to find the right one.
            if (layout.get() == current)
                index = int(names.size());
            names << layout->DisplayName();
        }
        // The items are set before the index, because the index refers to the new names.
        layouts->SetItems(names);
        layouts->SetItemIndex(index);
    }
    item("CopyItemButton")->SetVisible((k == citEntry && ownRows) || (k == citNote && c != csLock));
    item("EditSaveButton")->SetEnabled(p->HasChanges());
    item("EditPrintButton")->SetEnabled(true);
    item("InsertMainButton_Spl")->SetEnabled(c != csLock);
    item("InsertMainButton_Std")->SetEnabled(c != csLock);
    item("DeleteMainButton")->SetEnabled(p->CanDeleteSelected());
    TCheckListNode *selected = p->GetSelectedNode();
    // Hiding applies to categories, entries and text blocks in linked or copied lists, and not to
    // rows that IsNodeAditional reports.
    item("HideMainButton")
        ->SetEnabled((k == citCategory || k == citEntry || k == citTextBlock)
            && (c == csLink || c == csCopy) && selected && !p->IsNodeAditional(selected));
    item("EditMainButton")->SetEnabled(canEdit);
    const bool canMove = p->CanEditSelectedNode(cleMove);
    item("MoveUpButton")->SetEnabled(canMove);
    item("MoveDownButton")->SetEnabled(canMove);
    if (auto *showHidden
        = qobject_cast<platform::widgets::RibbonButton *>(item("ShowHiddenButton")))
        showHidden->SetDown(p->ShowHidden());
    UpdateEditMenus();
    // The layout commands need the row-layout dialog.
    if (!HasLayoutForm()) {
        // Has to follow the settings above, which enable ButtonLayoutManage unconditionally.
        item("ButtonLayoutManage")->SetEnabled(false);
        item("ButtonEditLayout")->SetEnabled(false);
    }
}

// Sets which insert, delete, hide and edit commands are offered for the selected row. The context
// menu is built from the same items, so EditPopup calls this before reading their visibility.
void TMainForm::UpdateEditMenus()
{
    TCheckListBasePage *p = ActivePage();
    if (!p)
        return;
    const auto item = [this](const char *name) { return FRibbon->FindItem(QLatin1String(name)); };
    const int k = p->GetSelectedType();
    const TCopyState c = p->CopyState();
    const bool ownRows = c == csItem || c == csCopy;

    // Insert menu.
    for (const char *name : { "InsertHeadFootMenu", "InsertPageBreakButton", "InsertTableButton",
             "InsertHeadButton", "InsertItemButton", "InsertRichButton" })
        item(name)->SetVisible(ownRows);
    // A list holds at most one of each head and foot, so a command is disabled once its row
    // exists.
    item("InsertPageHeadButton")->SetEnabled(!p->HasPageHead());
    item("InsertFileHeadButton")->SetEnabled(!p->HasFileHead());
    item("InsertFileFootButton")->SetEnabled(!p->HasFileFoot());
    item("InsertPageFootButton")->SetEnabled(!p->HasPageFoot());
    if (ownRows) {
        // With own rows, notes need the state csCopy, and so do images, which also need an entry
        // or note selected. In csItem neither is offered.
        item("InsertNoteButton")->SetVisible(c == csCopy);
        item("InsertBildButton")->SetVisible(c == csCopy && (k == citEntry || k == citNote));
    } else {
        item("InsertNoteButton")->SetVisible(true);
        item("InsertBildButton")->SetVisible(k == citEntry || k == citImage || k == citNote);
    }

    // Delete, hide and edit menus.
    TCheckListNode *selected = p->GetSelectedNode();
    // For an entry this is the category it stands in, so the head commands can act on that
    // category without it being selected.
    TCheckListNode *category = categoryOf(selected);
    const bool none = k == 0;
    const bool isCategory = k == citCategory;
    // With a category selected the entry commands would repeat the head commands, so they are
    // hidden; with nothing selected both groups are.
    for (const char *entry : { "DeleteEntryButton", "HideEntryButton", "EditEntryButton" })
        item(entry)->SetVisible(!none && !isCategory);
    for (const char *head : { "DeleteHeadButton", "HideHeadButton", "EditHeadButton" }) {
        item(head)->SetVisible(!none);
        item(head)->SetEnabled(isCategory || category != nullptr);
    }
    // One button both hides and shows, so its caption and hint have to follow the current state of
    // the category; the entry button below works the same way.
    const bool categoryHidden = category && p->IsNodeHidden(category);
    SetBarItemTexts(item("HideHeadButton"),
        ProgramText(categoryHidden ? TextId::ShowCategoryCaption : TextId::HideHeadButtonCaption),
        ProgramText(categoryHidden ? TextId::ShowCategoryHint : TextId::HideHeadButtonHint),
        QString());
    const bool entryHidden = selected && p->IsNodeHidden(selected);
    SetBarItemTexts(item("HideEntryButton"),
        ProgramText(entryHidden ? TextId::ShowRowCaption : TextId::HideEntryButtonCaption),
        ProgramText(entryHidden ? TextId::ShowRowHint : TextId::HideEntryButtonHint), QString());
}

// Builds a new menu from the current ribbon items. The caller is responsible for deleting it.
// Without an active page the menu is returned empty.
QMenu *TMainForm::EditPopup()
{
    TCheckListBasePage *p = ActivePage();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("EditPopup"));
    if (!p)
        return menu;
    UpdateEditMenus();
    // A std::function, because the lambda calls itself for nested items. Invisible items are left
    // out with all their children, while disabled ones are shown greyed.
    std::function<void(QMenu *, RibbonItem *)> add = [&](QMenu *into, RibbonItem *item) {
        if (!item || !item->Visible())
            return;
        if (!item->SubItems().isEmpty()) {
            QMenu *sub = into->addMenu(item->Icon(), item->Caption());
            sub->setEnabled(item->Enabled());
            for (RibbonItem *child : item->SubItems())
                add(sub, child);
            return;
        }
        QAction *action = into->addAction(item->Icon(), item->Caption());
        action->setEnabled(item->Enabled());
        // The action clicks the ribbon item itself, so menu and ribbon share one command path and
        // the item's tag still selects the command.
        connect(action, &QAction::triggered, this, [item] { item->Click(item); });
    };
    for (const char *name :
        { "InsertMainButton_Spl", "EditMainButton", "DeleteMainButton", "HideMainButton" })
        add(menu, FRibbon->FindItem(QLatin1String(name)));
    // The indent is offered where the list has rows of its own.
    if (RibbonItem *indent = FRibbon->FindItem(QStringLiteral("EditIntent"))) {
        QAction *action = menu->addAction(indent->Caption());
        action->setObjectName(QStringLiteral("EditPopupIndent"));
        action->setEnabled(p->CopyState() == csItem || p->CopyState() == csCopy);
    }
    return menu;
}

// Dispatches the edit commands by tag, or by object name in the default branch. Exceptions are not
// caught here, so a failing save reaches the caller.
void TMainForm::EditButtonClick(RibbonItem *Item)
{
    TCheckListBasePage *p = ActivePage();
    if (!p)
        return;
    // The layout header only names what the layout items act on.
    if (Item->objectName() == QLatin1String("HeaderLayoutEdits"))
        return;
    switch (Item->Tag()) {
    case 1:
        p->Save();
        // Saving changes HasChanges, so the save button has to be refreshed.
        ContentPagesChange();
        break;
    case 2:
        PrintPage(p);
        break;
    case 3:
    case 29:
        // Both tags open the layout dialog; 29 passes Edit as true and 3 as false.
        ManageLayouts(p, Item->Tag() == 29);
        break;
    case 20:
        // Kind 0 leaves the choice to the selected row, while the next case names the category
        // explicitly.
        p->Edit(0, nullptr);
        break;
    case 21:
        p->Edit(citCategory, nullptr);
        break;
    case 30:
        p->Delete(p->GetSelectedType());
        break;
    case 31:
        p->Delete(citCategory);
        break;
    case 49:
        if (auto *button = qobject_cast<platform::widgets::RibbonButton *>(Item))
            p->SetShowHidden(button->Down());
        break;
    default:
        // These two items are recognised by name, so their tags must not match any case above, or
        // this branch would not be reached.
        if (Item->objectName() == QLatin1String("ButtonListOptions")) {
            ListOptionsForm()->ShowListOptions(*p);
            // The dialog may have opened another page.
            if (TCheckListBasePage *active = ActivePage())
                active->TreeRepaint();
        } else if (Item->objectName() == QLatin1String("ListLayoutSelect")) {
            if (auto *layouts = qobject_cast<platform::widgets::RibbonComboBox *>(Item))
                ApplyLayoutAt(p, layouts->ItemIndex());
        } else {
            // The value comes from the control that was used: the number of a spin box or the
            // stored form of a colour, with an invalid colour becoming ColorNoneValue. Other items
            // pass 0.
            int value = 0;
            if (auto *spin = qobject_cast<platform::widgets::RibbonSpinEdit *>(Item))
                value = spin->Value();
            else if (auto *gallery = qobject_cast<platform::widgets::RibbonColorGallery *>(Item))
                value = gallery->Color().isValid() ? ToStoredColor(gallery->Color())
                                                   : TCheckListData::ColorNoneValue;
            // When RunEntryCommand returns false, the ribbon refresh below is skipped.
            if (!RunEntryCommand(*p, Item->Tag(), value))
                break;
        }
        ContentPagesChange();
        break;
    }
}

// Index is a position in the layout box, as filled by ContentPagesChange. A negative one means no
// choice, and one past the last live layout changes nothing.
void TMainForm::ApplyLayoutAt(TCheckListBasePage *Page, int Index)
{
    if (Index < 0)
        return;
    // The box lists the live layouts in the list's order.
    int at = 0;
    for (const auto &layout : *Page->LayoutList()) {
        if (layout->EditState() == eaRemove)
            continue;
        // Compares before counting up. With A, B (removed) and C and Index 1, A is compared as 0,
        // B is skipped without counting, and C matches as 1.
        if (at++ == Index) {
            TCheckListEntryCommands(*Page).ApplyLayout(layout.get());
            return;
        }
    }
}

TListOptionsForm *TMainForm::ListOptionsForm()
{
    if (!FListOptionsForm) {
        FListOptionsForm = new TListOptionsForm(this);
        // The callbacks let the dialog find and open a design through the main window. They are
        // set once, when the dialog is created; an unknown ID yields null.
        FListOptionsForm->FindDesign
            = [this](int64_t ListID) -> TStruktureItemNode * { return FNodeHash.value(ListID); };
        FListOptionsForm->OpenDesign
            = [this](TStruktureItemNode *Design, const QString &Highlight) {
                  // Highlight is passed on as the alternate message, so that a refusal appears as
                  // a hint at the node and not as a message box.
                  OpenStrukture(Design, false, Highlight, 0);
              };
    }
    return FListOptionsForm;
}

// One print window is shared by PrintPage and ManageLayouts, so each sets its source before use
// and clears it afterwards.
TTovarin *TMainForm::PrintForm()
{
    if (!FTovarin)
        FTovarin = new TTovarin(this);
    return FTovarin;
}

void TMainForm::PrintPage(TCheckListBasePage *Page)
{
    TTovarin *print = PrintForm();
    print->SetSource(Page);
    // Blocks until the window closes; Page has to stay alive until then, which is why
    // closePagesWithoutNode waits while a dialog shows.
    print->exec();
    // The page may close before the window shows again.
    print->SetSource(nullptr);
}

void TMainForm::ManageLayouts(TCheckListBasePage *Page, bool Edit)
{
    // The layout dialog's preview prints through the print window's settings of this page.
    TTovarin *print = PrintForm();
    print->SetSource(Page);
    // The page may be closed while the layout dialog runs, so the repaint below checks this
    // pointer and not the raw argument.
    const QPointer<TCheckListBasePage> page = Page;
    Page->ShowLayoutDialog(Edit, teNormal, -1);
    print->SetSource(nullptr);
    if (page)
        page->TreeRepaint();
    // The dialog may have changed the layouts, so the names in the layout box are read again.
    ContentPagesChange();
}

} // namespace checklists
