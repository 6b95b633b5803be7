// The main window's structure commands: create, rename, delete and duplicate a node and open
// a fill's design, with their name prompts, refusals and confirmations.

#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListEditPage.h"
#include "checklists/ui/CheckListFillPage.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/InputForm.h"
#include "checklists/ui/LastUses.h"
#include "checklists/ui/LinkForm.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/TbleForm.h"
#include "platform/dialogs/DialogService.h"
#include "platform/widgets/Ribbon.h"

#include <QLocale>
#include <QTreeWidget>

namespace checklists {

using platform::dialogs::DialogService;
using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;

namespace {

// Selects, focuses and scrolls to the node in the main window's tree that holds it.
void selectNode(TMainForm &Form, TStruktureItemNode *Node)
{
    for (TCheckListItemTree *tree : { Form.ProjTree(), Form.TmplTree() })
        if (Node && Node->TreeList() == &tree->Nodes())
            tree->SetFocusedNode(Node);
}

// Asks for a name until one holds more than blanks; false when the user cancels. A name of
// blanks alone would make a node without a visible caption.
bool askName(const QString &Header, QString &Name)
{
    for (;;) {
        if (!InputText(Header, Name))
            return false;
        if (!Name.trimmed().isEmpty())
            return true;
    }
}

// A node held across a dialog. A library run that ends while the dialog shows rebuilds both
// trees inside the dialog's event loop and frees every node of the main trees below their
// roots, so a command keeps such a node's ID and looks it up again after each dialog. Roots
// and nodes of other trees (the link dialog's copies) are not freed by a reload.
class THeldNode
{
public:
    THeldNode(const TMainForm &Form, TStruktureItemNode *Node)
        : FForm(Form)
        , FID(Node ? Node->ID() : 0)
        , FKept(
              Node && (Node->Kind() == stkNone || Form.FindTreeNode(FID) != Node) ? Node : nullptr)
    {
    }
    // The node now, or none when it went with a reload.
    TStruktureItemNode *get() const { return FKept ? FKept : FForm.FindTreeNode(FID); }

private:
    const TMainForm &FForm;
    int64_t FID;
    TStruktureItemNode *FKept;
};

// Every occurrence of Old in Text replaced by New, letters compared without case.
QString replaceIgnoringCase(const QString &Text, const QString &Old, const QString &New)
{
    QString result = Text;
    result.replace(Old, New, Qt::CaseInsensitive);
    return result;
}

} // namespace

void TMainForm::TreeButtonClick(platform::widgets::RibbonItem *Item)
{
    // The commands act on the main tree's node: the link dialog shows copies that its next
    // showing frees, and a change there would not reach the main tree.
    TStruktureItemNode *s = mainTreeNode(GetSelectedStructureNode());
    if (!s)
        return;
    switch (Item->Tag()) {
    case 0:
    case 1:
        ToggleTree(Item->Tag(), Item);
        break;
    case 3:
        if (s->Kind() == stkFolder) {
            if (s->Expanded())
                s->SetExpanded(false);
            else if (s->HasChildren())
                s->SetExpanded(true);
        } else {
            OpenStrukture(s, false, QString(), 0);
        }
        break;
    case 4:
        OpenTemplate(s);
        break;
    case 5:
        RenameStrukture(s);
        break;
    case 6:
        DeleteStrukture(s);
        break;
    case 7:
        CloneStrukture(s);
        break;
    case 10:
        CreateStrukture(stkFolder);
        break;
    case 11:
        CreateStrukture(stkProject);
        break;
    case 12:
        CreateStrukture(stkList);
        break;
    case 13:
        CreateStrukture(stkFill);
        break;
    default:
        break;
    }
}

void TMainForm::OpenTemplate(TStruktureItemNode *Node)
{
    if (!Node || Node->Kind() != stkFill)
        return;
    TStruktureItemNode *design = FNodeHash.value(Node->ListID());
    if (!design)
        return;
    FTmplTree->SetFocusedNode(design);
    OpenStrukture(design, false,
        QString(ProgramText(TextId::ListOfFill)).replace(QStringLiteral("%s"), design->Text()), 0);
}

void TMainForm::CreateStrukture(TStruktureType Kind)
{
    TStruktureItemNode *parent = GetSelectedStructureNode();
    if (parent->Kind() == stkList || parent->Kind() == stkFill)
        parent = dynamic_cast<TStruktureItemNode *>(parent->Parent());
    if (!parent)
        return;
    const THeldNode heldParent(*this, parent);
    TStruktureItemNode *node = nullptr;
    int64_t referenceID = 0;
    switch (Kind) {
    case stkFolder:
    case stkProject: {
        const TextId prompt
            = Kind == stkFolder ? TextId::PromptFolderName : TextId::PromptProjectName;
        QString name;
        while (!node) {
            if (!askName(ProgramText(prompt), name))
                return;
            // The parent went with a run that ended meanwhile: nothing to create it in.
            parent = heldParent.get();
            if (!parent)
                return;
            try {
                node = parent->CreateItem(Kind, csItem, name.trimmed(), QString(), 0);
            } catch (const EStruktureExists &) {
                DialogService()->ShowMessage(
                    StruktureExistsText(Kind), windowTitle(), TMessageKind::Error);
            } catch (const std::exception &error) {
                ApplyError(error,
                    ProgramText(Kind == stkFolder ? TextId::MsgCreateFolderFailed
                                                  : TextId::MsgCreateProjectFailed));
                return;
            }
        }
        break;
    }
    case stkList: {
        // The row-layout wizard names the list and gives it its first layouts.
        TTbleForm *layouts = LayoutForm();
        if (!layouts)
            return;
        TListInfos infos;
        if (!layouts->Show(infos, -1, teWizzard, false))
            return;
        parent = heldParent.get();
        if (!parent)
            return;
        node = parent->CreateItem(stkList, csItem, infos.ListName.trimmed(), QString(), 0);
        infos.ListID = node->ID();
        infos.LayoutList()->SaveChanges(node->DataEditTime());
        if (TListLayout *selected = layouts->SelectedLayout())
            referenceID = selected->ThisID();
        break;
    }
    case stkFill: {
        TLinkForm *link = LinkForm();
        if (!link->ShowModal(true, parent->ID()))
            return;
        parent = heldParent.get();
        if (!parent)
            return;
        // A fill of a design that a run removed meanwhile would open empty.
        TStruktureItemNode *design = FNodeHash.value(link->Selected()->ID());
        if (!design || design->Kind() != stkList) {
            DialogService()->ShowMessage(
                ProgramText(TextId::MsgCreateListFailed), windowTitle(), TMessageKind::Error);
            return;
        }
        try {
            node = parent->CreateItem(
                stkFill, link->LinkMode(), link->LinkName(), design->GuID(), design->ID());
        } catch (const EStruktureExists &) {
            DialogService()->ShowMessage(
                ProgramText(TextId::MsgListExistsInFolder), windowTitle(), TMessageKind::Error);
            return;
        } catch (const std::exception &error) {
            ApplyError(error, ProgramText(TextId::MsgCreateListFailed));
            return;
        }
        break;
    }
    default:
        return;
    }
    FNodeHash.insert(node->ID(), node);
    parent->SortChildren(StruktureNodeLess, false);
    parent->SetExpanded(true);
    selectNode(*this, node);
    OpenStrukture(node, true, QString(), referenceID);
}

void TMainForm::RenameStrukture(TStruktureItemNode *Node)
{
    if (!Node || Node->Kind() == stkNone)
        return;
    const THeldNode held(*this, Node);
    const QString oldName = Node->Text().trimmed();
    QString name = Node->Text();
    for (;;) {
        if (!askName(ProgramText(TextId::PromptNewName), name))
            return;
        // The node went with a run that ended meanwhile: nothing left to rename.
        Node = held.get();
        if (!Node)
            return;
        const QString newName = name.trimmed();
        try {
            Node->Rename(newName);
        } catch (const EStruktureExists &) {
            DialogService()->ShowMessage(
                StruktureExistsText(Node->Kind()), windowTitle(), TMessageKind::Information);
            continue;
        } catch (const std::exception &) {
            DialogService()->ShowMessage(
                ProgramText(TextId::MsgRenameFailed), windowTitle(), TMessageKind::Error);
            return;
        }
        switch (Node->Kind()) {
        case stkProject:
            for (TCheckListFillPage *page : std::as_const(FFillTabs))
                if (page->ProjID() == Node->ID())
                    page->Rename(newName, 1);
            break;
        case stkList: {
            if (TCheckListEditPage *page = FListTabs.value(Node->ID()))
                page->Rename(newName, 4);
            for (TCheckListFillPage *page : std::as_const(FFillTabs))
                if (page->ListID() == Node->ID())
                    page->Rename(newName, 4);
            const QLocale locale;
            const QString oldLower = locale.toLower(oldName);
            if (oldLower.isEmpty())
                break;
            for (TStruktureItemNode *fill : FNodeHash.values()) {
                if (fill->Kind() != stkFill || fill->ListID() != Node->ID()
                    || !locale.toLower(fill->Text()).contains(oldLower))
                    continue;
                try {
                    const QString caption = replaceIgnoringCase(fill->Text(), oldName, newName);
                    fill->Rename(caption);
                    if (TCheckListFillPage *page = FFillTabs.value(fill->ID()))
                        page->Rename(caption, 5);
                    if (auto *parent = dynamic_cast<TStruktureItemNode *>(fill->Parent()))
                        parent->SortChildren(StruktureNodeLess, false);
                } catch (const std::exception &) {
                    // That fill keeps its caption; the others go on.
                }
            }
            break;
        }
        case stkFill:
            if (TCheckListFillPage *page = FFillTabs.value(Node->ID()))
                page->Rename(newName, 5);
            break;
        default:
            break;
        }
        if (TTreeListNode *parent = Node->Parent())
            parent->SortChildren(StruktureNodeLess, false);
        selectNode(*this, Node);
        UpdateTreeButtons();
        return;
    }
}

namespace {

// Whether the node or one below it is open as a page, or is a design with an open fill page.
bool isInUse(const TStruktureItemNode *Node, const TMainForm &Form)
{
    if (Node->Kind() == stkList
        && (Form.DesignPage(Node->ID()) || Form.IsAnyFillOfListOpened(Node->ID())))
        return true;
    if (Node->Kind() == stkFill && Form.FillPage(Node->ID()))
        return true;
    for (int i = 0; i < Node->Count(); ++i) {
        if (auto *child = dynamic_cast<const TStruktureItemNode *>(Node->Items(i));
            child && isInUse(child, Form))
            return true;
    }
    return false;
}

} // namespace

void TMainForm::DeleteStrukture(TStruktureItemNode *Node)
{
    if (!Node || Node->Kind() == stkNone)
        return;
    const QString caption = windowTitle();
    if (Node->Kind() == stkFolder && Node->Contains({ stkProject, stkList, stkFill })) {
        DialogService()->ShowMessage(
            ProgramText(TextId::MsgCannotDeleteFolder), caption, TMessageKind::Information);
        return;
    }
    if (isInUse(Node, *this)) {
        DialogService()->ShowMessage(
            ProgramText(TextId::MsgCannotDeleteElement), caption, TMessageKind::Information);
        return;
    }
    TextId question = TextId::Count;
    switch (Node->Kind()) {
    case stkProject:
        question = TextId::AskDeleteProject;
        break;
    case stkList:
        question = TextId::AskDeleteList;
        break;
    case stkFill:
        question = TextId::AskDeleteFill;
        break;
    default:
        break;
    }
    if (question != TextId::Count) {
        const THeldNode held(*this, Node);
        if (DialogService()->Ask(ProgramText(question), caption,
                { TDialogResult::Yes, TDialogResult::No }, TDialogResult::No,
                TMessageKind::Question)
            != TDialogResult::Yes)
            return;
        // The node went with a run that ended meanwhile: it is removed already.
        Node = held.get();
        if (!Node)
            return;
    }

    // The nodes that go with it: everything below, and a design's linked and locked fills.
    QList<int64_t> ids;
    for (TTreeListNode *n = Node; n && IsSelfOrAncestor(Node, n); n = n->GetNext()) {
        if (auto *s = dynamic_cast<TStruktureItemNode *>(n))
            ids << s->ID();
    }
    QList<TStruktureItemNode *> fills;
    if (Node->Kind() == stkList) {
        for (TStruktureItemNode *fill : std::as_const(FNodeHash))
            if (fill->Kind() == stkFill && fill->ListID() == Node->ID()
                && (fill->CopyType() == csLink || fill->CopyType() == csLock))
                fills << fill;
    }
    try {
        if (!Node->Remove(false))
            return;
    } catch (const std::exception &error) {
        ApplyError(error, QString::fromUtf8(error.what()));
        return;
    }
    // Node is gone now.
    for (TStruktureItemNode *fill : std::as_const(fills)) {
        ids << fill->ID();
        fill->Delete();
    }
    for (int64_t id : std::as_const(ids))
        FNodeHash.remove(id);
    bool removed = false;
    for (int i = FLastUsedList->topLevelItemCount() - 1; i >= 0; --i) {
        if (ids.contains(LastUsedID(FLastUsedList, i))) {
            delete FLastUsedList->takeTopLevelItem(i);
            removed = true;
        }
    }
    if (removed)
        SaveLastUsed(FLastUsedList);
    UpdateTreeButtons();
}

void TMainForm::CloneStrukture(TStruktureItemNode *Node)
{
    if (!Node || (Node->Kind() != stkList && Node->Kind() != stkFill))
        return;
    const bool isDesign = Node->Kind() == stkList;
    const QString guid = isDesign ? Node->GuID() : Node->ListGuID();
    const int64_t sourceID = isDesign ? Node->ID() : Node->ListID();
    auto *parent = dynamic_cast<TStruktureItemNode *>(Node->Parent());
    if (parent && parent->IsSamplesFolder())
        parent = dynamic_cast<TStruktureItemNode *>(parent->Parent());
    if (!parent)
        return;
    const TStruktureType kind = Node->Kind();
    const THeldNode heldParent(*this, parent);
    QString name = Node->Text();
    TStruktureItemNode *copy = nullptr;
    while (!copy) {
        if (!askName(ProgramText(TextId::PromptDuplicateName), name))
            return;
        // The source or the folder went with a run that ended meanwhile.
        parent = heldParent.get();
        if (!parent || !FNodeHash.contains(sourceID))
            return;
        try {
            copy = parent->CreateItem(
                kind, isDesign ? csItem : csCopy, name.trimmed(), guid, sourceID);
        } catch (const EStruktureExists &) {
            DialogService()->ShowMessage(
                StruktureExistsText(kind), windowTitle(), TMessageKind::Error);
        } catch (const std::exception &error) {
            ApplyError(error,
                ProgramText(isDesign ? TextId::MsgCreateListFailed : TextId::MsgDuplicateFailed));
            return;
        }
    }
    FNodeHash.insert(copy->ID(), copy);
    parent->SortChildren(StruktureNodeLess, false);
    selectNode(*this, copy);
}

} // namespace checklists
