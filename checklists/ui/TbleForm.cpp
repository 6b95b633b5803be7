/*
 * Runs a modal dialog for the layouts of one checklist and the stored global layouts, with a
 * preview of the current one. Prepare binds it to a list and a mode; buttons, menu and keys then
 * lead to ButtonEditClick, the template commands, ButtonAcceptClick and ButtonCancelClick. The
 * list page changes the list's layouts directly, while the column page edits a copy that is
 * written back on accept. Tree lines match FLayoutList and FGlobalList by position alone, so tree
 * and list must change together. FEventLock silences tree signals and preview drawing while trees
 * are rebuilt.
 */
#include "checklists/ui/TbleForm.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/model/CheckListNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/print/PrintContext.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/ColumnPage.h"
#include "checklists/ui/InputForm.h"
#include "checklists/ui/LayoutFormParts.h"
#include "checklists/ui/LayoutFormTexts.h"
#include "checklists/ui/LayoutPreview.h"
#include "checklists/ui/LayoutTemplateItem.h"
#include "platform/widgets/StyleIcons.h"

#include "platform/dialogs/DialogService.h"
#include "platform/widgets/CalloutPopup.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace checklists {

namespace {

using platform::dialogs::DialogService;
using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;

constexpr int LayoutImage = 14;

QString text(TextId Id)
{
    return ProgramText(Id);
}

QString formText(LayoutFormTextId Id)
{
    return LayoutFormText(Id);
}

// Names compare with the letters A to Z folded; every other character must match exactly.
QString foldAZ(const QString &Name)
{
    QString folded = Name;
    for (QChar &c : folded) {
        // The step from upper to lower case is 32, so 'B' (66) becomes 'b' (98). "ÄB" becomes
        // "Äb", because Ä lies outside the range.
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

// The copy states in which layouts may be created, edited or taken over from a template. In any
// other state Prepare hides the edit buttons.
bool isEditableCopyState(TCopyState State)
{
    return State == csItem || State == csCopy;
}

// Drawn once, on the first call, and then shared by the lines of both trees. A pixmap needs the
// running GUI application, so it is made on demand and not as a global. The lines at x = 5 and x =
// 10 divide the box into three columns.
QIcon layoutIcon()
{
    static const QIcon icon = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setPen(QColor(60, 90, 150));
        painter.setBrush(QColor(220, 230, 245));
        painter.drawRect(1, 3, 13, 9);
        painter.drawLine(5, 3, 5, 12);
        painter.drawLine(10, 3, 10, 12);
        return QIcon(pixmap);
    }();
    return icon;
}

} // namespace

TTbleForm *TbleForm = nullptr;

namespace {

// A local static is constructed on the first call, so another source file can register a maker
// during its own static initialisation without depending on the order of globals.
std::function<TTbleForm *()> &layoutFormMaker()
{
    static std::function<TTbleForm *()> maker;
    return maker;
}

} // namespace

// Creates the form on first use and keeps it in TbleForm for later calls. The result is null when
// no form exists and no maker is set, so callers have to check it.
TTbleForm *LayoutForm()
{
    if (!TbleForm && layoutFormMaker())
        TbleForm = layoutFormMaker()();
    return TbleForm;
}

// Answers without creating the form, so asking does not cost the construction of the dialog.
bool HasLayoutForm()
{
    return TbleForm || layoutFormMaker();
}

// A new maker matters only while TbleForm is null; a form that already exists is kept.
void SetLayoutFormMaker(std::function<TTbleForm *()> Maker)
{
    layoutFormMaker() = std::move(Maker);
}

// The order matters: the print context needs the document of FPreview, and retranslate writes to
// controls that buildControls must have created. Until FPreviewContext is set, RefreshPreview
// returns at once, so nothing is drawn during the set-up of the controls.
TTbleForm::TTbleForm(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("TbleForm"));
    // Asks for a title bar and a maximise button but no close button, so the user leaves through
    // the footer buttons or Escape, which take the open page into account.
    setWindowFlags(
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
    setMinimumSize(480, 480);
    buildControls();
    FPreviewContext = std::make_unique<TPrintContext>(FPreview->Document(), nullptr);
    FPreviewNode = TCheckListNode::CreatePreview();
    // The default size comes before LoadFormLayout, so that it cannot overwrite what that call
    // restores.
    resize(760, 680);
    LoadFormLayout(this);
    retranslate();
    // Texts follow every later change of the form language.
    FTranslate = MakeTranslateHandler([this](TTranslateType Kind) {
        if (Kind != langData)
            retranslate();
    });
    RegisterTranslateHandler(FTranslate);
    // No list is bound yet, so the button states are left to the first Prepare.
    LoadGlobalLayouts(false);
}

TTbleForm::~TTbleForm()
{
    SaveFormLayout(this);
    // From here on tree signals and RefreshPreview have no effect while the form is taken down.
    FEventLock = true;
    UnregisterTranslateHandler(FTranslate);
    // The installed callback holds this pointer, so it must not outlive the form.
    if (FInstalled)
        SetLayoutDialog(nullptr);
}

// Registers Show as the handler behind SetLayoutDialog. Changes is filled from FHasChanges
// whatever the result, because layouts added, renamed or deleted on the list page are not taken
// back when the dialog is cancelled.
void TTbleForm::InstallAsLayoutDialog()
{
    FInstalled = true;
    SetLayoutDialog(
        [this](TListInfos &Infos, int SelectIndex, TTableEditMode Mode, bool Edit, bool &Changes) {
            const bool result = Show(Infos, SelectIndex, Mode, Edit);
            Changes = FHasChanges;
            return result;
        });
}

// Creates the controls without captions; retranslate, Prepare and preparePage fill those in. The
// widgets are owned by their Qt parents, so the raw member pointers need no delete.
void TTbleForm::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QWidget(this);
    header->setFixedHeight(56);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto *headerLayout = new QHBoxLayout(header);
    FEditHeaderText = new QLabel(header);
    FEditHeaderText->setObjectName(QStringLiteral("EditHeaderText"));
    QFont bold = FEditHeaderText->font();
    bold.setBold(true);
    FEditHeaderText->setFont(bold);
    headerLayout->addWidget(FEditHeaderText);
    layout->addWidget(header);

    FPreviewSplitter = new QSplitter(Qt::Vertical, this);
    FPreviewSplitter->setObjectName(QStringLiteral("PreviewSplitter"));
    FPages = new QStackedWidget(FPreviewSplitter);
    FPages->setObjectName(QStringLiteral("Pages"));
    FPreview = new TLayoutPreview(FPreviewSplitter);
    FPreviewSplitter->addWidget(FPages);
    FPreviewSplitter->addWidget(FPreview);
    // The preview cannot be folded away.
    FPreviewSplitter->setCollapsible(1, false);
    // Extra height is shared 3 to 1 between the pages and the preview, so of 80 added pixels about
    // 60 go to the pages.
    FPreviewSplitter->setStretchFactor(0, 3);
    FPreviewSplitter->setStretchFactor(1, 1);
    FPreviewSplitter->setSizes({ 420, 200 });
    layout->addWidget(FPreviewSplitter, 1);

    // list page
    FTab1List = new QWidget(FPages);
    FTab1List->setObjectName(QStringLiteral("Tab1List"));
    auto *listLayout = new QVBoxLayout(FTab1List);
    FCreateListNameGroup = new QWidget(FTab1List);
    FCreateListNameGroup->setObjectName(QStringLiteral("CreateListNameGroup"));
    auto *nameLayout = new QVBoxLayout(FCreateListNameGroup);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    FListNameLabel = new QLabel(FCreateListNameGroup);
    FListNameLabel->setObjectName(QStringLiteral("ListNameLabel"));
    FListNameEdit = new QLineEdit(FCreateListNameGroup);
    FListNameEdit->setObjectName(QStringLiteral("ListNameEdit"));
    FCreateListLayoutsLabel = new QLabel(FCreateListNameGroup);
    FCreateListLayoutsLabel->setObjectName(QStringLiteral("CreateListLayoutsLabel"));
    nameLayout->addWidget(FListNameLabel);
    nameLayout->addWidget(FListNameEdit);
    nameLayout->addWidget(FCreateListLayoutsLabel);
    listLayout->addWidget(FCreateListNameGroup);

    FListSplitter = new QSplitter(Qt::Horizontal, FTab1List);
    FListSplitter->setObjectName(QStringLiteral("ListSplitter"));
    listLayout->addWidget(FListSplitter, 1);

    // Creating a widget with the splitter as its parent also adds it to the splitter. The order in
    // which listPart, middle and tmplPart are created therefore fixes their positions 0, 1 and 2,
    // on which the stretch factors below rely.
    auto *listPart = new QWidget(FListSplitter);
    auto *listPartLayout = new QVBoxLayout(listPart);
    listPartLayout->setContentsMargins(0, 0, 0, 0);
    FTreeList = new QTreeWidget(listPart);
    FTreeList->setObjectName(QStringLiteral("TreeList"));
    FTreeList->setColumnCount(1);
    FTreeList->setRootIsDecorated(false);
    // Focus, Enter and Delete in the tree are handled by eventFilter.
    FTreeList->installEventFilter(this);
    listPartLayout->addWidget(FTreeList, 1);
    auto *listButtons = new QHBoxLayout;
    FButtonEditCreate = new QPushButton(listPart);
    FButtonEditCreate->setObjectName(QStringLiteral("ButtonEditCreate"));
    // With auto default on, QDialog could click this button when Enter is pressed in the name
    // field. The footer buttons switch it off as well.
    FButtonEditCreate->setAutoDefault(false);
    FButtonEditCreate->setProperty("Tag", 2);
    FButtonEdit = new QToolButton(listPart);
    FButtonEdit->setObjectName(QStringLiteral("ButtonEdit"));
    FButtonEdit->setProperty("Tag", 1);
    // The face of this button starts editing at once and its arrow opens FEditPopup. FButtonTmpl
    // has no action of its own and opens the same menu wherever it is clicked.
    FButtonEdit->setPopupMode(QToolButton::MenuButtonPopup);
    FButtonEdit->setToolButtonStyle(Qt::ToolButtonTextOnly);
    listButtons->addWidget(FButtonEditCreate);
    listButtons->addWidget(FButtonEdit);
    listButtons->addStretch(1);
    listPartLayout->addLayout(listButtons);

    auto *middle = new QWidget(FListSplitter);
    auto *middleLayout = new QVBoxLayout(middle);
    middleLayout->addStretch(1);
    FButtonTmplToList = new QToolButton(middle);
    FButtonTmplToList->setObjectName(QStringLiteral("ButtonTmplToList"));
    FButtonTmplToList->setIcon(platform::widgets::StyleIcon(QStyle::SP_ArrowLeft));
    FButtonListToTmpl = new QToolButton(middle);
    FButtonListToTmpl->setObjectName(QStringLiteral("ButtonListToTmpl"));
    FButtonListToTmpl->setIcon(platform::widgets::StyleIcon(QStyle::SP_ArrowRight));
    middleLayout->addWidget(FButtonListToTmpl);
    middleLayout->addWidget(FButtonTmplToList);
    middleLayout->addStretch(1);

    auto *tmplPart = new QWidget(FListSplitter);
    auto *tmplLayout = new QVBoxLayout(tmplPart);
    tmplLayout->setContentsMargins(0, 0, 0, 0);
    FTreeTmpl = new QTreeWidget(tmplPart);
    FTreeTmpl->setObjectName(QStringLiteral("TreeTmpl"));
    FTreeTmpl->setColumnCount(1);
    FTreeTmpl->setRootIsDecorated(false);
    FTreeTmpl->installEventFilter(this);
    tmplLayout->addWidget(FTreeTmpl, 1);
    auto *tmplButtons = new QHBoxLayout;
    FButtonTmpl = new QToolButton(tmplPart);
    FButtonTmpl->setObjectName(QStringLiteral("ButtonTmpl"));
    FButtonTmpl->setPopupMode(QToolButton::InstantPopup);
    FButtonTmpl->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tmplButtons->addStretch(1);
    tmplButtons->addWidget(FButtonTmpl);
    tmplLayout->addLayout(tmplButtons);
    // The two trees take the extra width, while the arrow buttons at position 1 get no stretch.
    FListSplitter->setStretchFactor(0, 1);
    FListSplitter->setStretchFactor(2, 1);
    FPages->addWidget(FTab1List);

    FEditPopup = new QMenu(this);
    FEditPopup->setObjectName(QStringLiteral("EditPopup"));
    FButtonEditRename = FEditPopup->addAction(QString());
    FButtonEditRename->setObjectName(QStringLiteral("ButtonEditRename"));
    FButtonEditDelete = FEditPopup->addAction(QString());
    FButtonEditDelete->setObjectName(QStringLiteral("ButtonEditDelete"));
    FButtonEditClone = FEditPopup->addAction(QString());
    FButtonEditClone->setObjectName(QStringLiteral("ButtonEditClone"));
    // One menu serves both buttons, so its actions do not say which tree is meant; ButtonEditClick
    // finds that out from the active tree.
    FButtonEdit->setMenu(FEditPopup);
    FButtonTmpl->setMenu(FEditPopup);

    // Wraps a command so that a std::exception ends in a message box, since Qt does not support
    // exceptions that pass through its event dispatch. Command is captured by value because the
    // wrapper is called long after this method has returned.
    const auto guarded = [this](const std::function<void()> &Command) {
        return [this, Command] {
            try {
                Command();
            } catch (const std::exception &error) {
                showMessage(QString::fromUtf8(error.what()), windowTitle());
            }
        };
    };
    // Tag 0 changes no layout; it brings the menu up to date just before it opens.
    connect(FEditPopup, &QMenu::aboutToShow, this, guarded([this] { ButtonEditClick(0); }));
    connect(FButtonEditRename, &QAction::triggered, this, guarded([this] { ButtonEditClick(3); }));
    connect(FButtonEditDelete, &QAction::triggered, this, guarded([this] { ButtonEditClick(4); }));
    connect(FButtonEditClone, &QAction::triggered, this, guarded([this] { ButtonEditClick(5); }));
    connect(
        FButtonEditCreate, &QPushButton::clicked, this, guarded([this] { ButtonEditClick(2); }));
    connect(FButtonEdit, &QToolButton::clicked, this, guarded([this] { ButtonEditClick(1); }));
    connect(FButtonListToTmpl, &QToolButton::clicked, this,
        guarded([this] { SaveLayoutAsTemplate(); }));
    connect(
        FButtonTmplToList, &QToolButton::clicked, this, guarded([this] { AddTemplateToList(); }));
    // A null line means that the current line was cleared, which calls for no action. Under the
    // lock, the code that holds it takes care of the selection itself.
    connect(FTreeList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Line) {
        if (!FEventLock && Line)
            ActivateTree(FTreeList, Line);
    });
    connect(FTreeTmpl, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Line) {
        if (!FEventLock && Line)
            ActivateTree(FTreeTmpl, Line);
    });
    connect(FTreeList, &QTreeWidget::itemDoubleClicked, this,
        guarded([this] { treeAction(FTreeList); }));
    connect(FTreeTmpl, &QTreeWidget::itemDoubleClicked, this,
        guarded([this] { treeAction(FTreeTmpl); }));

    // column page
    FColumnPage = new TColumnPage(FPages);
    // Lets the column page ask for a redraw of the layout that is being edited.
    FColumnPage->SetPreviewHandler([this] { RefreshPreview(); });
    FPages->addWidget(FColumnPage);
    FTabXHelp = new QWidget(FPages);
    FTabXHelp->setObjectName(QStringLiteral("TabXHelp"));
    FPages->addWidget(FTabXHelp);

    const TWarnCallout warning = MakeWarnCallout(this);
    FWarnPanel = warning.Panel;
    FWarnText = warning.Text;
    FListWarnPopup = warning.Popup;
    FColumnPage->SetWarnPopup(FListWarnPopup);

    // footer
    auto *footer = new QWidget(this);
    footer->setFixedHeight(40);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(8, 4, 8, 4);
    const TInsertPanel insert = MakeInsertPanel(footer);
    FInsertPanel = insert.Panel;
    FInsertLabel = insert.Label;
    FInsertAt = insert.Box;
    footerLayout->addWidget(FInsertPanel);
    footerLayout->addStretch(1);
    FButtonAccept = new QPushButton(footer);
    FButtonAccept->setObjectName(QStringLiteral("ButtonAccept"));
    FButtonAccept->setAutoDefault(false);
    FButtonCancel = new QPushButton(footer);
    FButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    FButtonCancel->setAutoDefault(false);
    footerLayout->addWidget(FButtonAccept);
    footerLayout->addWidget(FButtonCancel);
    layout->addWidget(footer);
    connect(FButtonAccept, &QPushButton::clicked, this, guarded([this] { ButtonAcceptClick(); }));
    connect(FButtonCancel, &QPushButton::clicked, this, guarded([this] { ButtonCancelClick(); }));
}

// Sets the texts that do not depend on page, mode or list. The heading and the footer captions
// come from preparePage, and the header of FTreeList and the tooltip of FButtonTmplToList from
// Prepare.
void TTbleForm::retranslate()
{
    setWindowTitle(text(TextId::ProgramTitle));
    FButtonListToTmpl->setToolTip(text(TextId::LayoutSaveAsGlobal));
    FButtonEditCreate->setText(formText(LayoutFormTextId::LayoutNew));
    FButtonEditCreate->setToolTip(text(TextId::LayoutAddLayout));
    FButtonEdit->setText(formText(LayoutFormTextId::LayoutEdit));
    FButtonEdit->setToolTip(text(TextId::LayoutEditLayout));
    FButtonTmpl->setText(formText(LayoutFormTextId::LayoutEdit));
    FButtonEditRename->setText(formText(LayoutFormTextId::LayoutRename));
    FButtonEditDelete->setText(formText(LayoutFormTextId::LayoutDelete));
    FButtonEditClone->setText(formText(LayoutFormTextId::LayoutDuplicate));
    FTreeTmpl->setHeaderLabels({ text(TextId::LayoutHeadingGlobalLayouts) });
    FListNameLabel->setText(text(TextId::LayoutListNameLabel));
    FCreateListLayoutsLabel->setText(text(TextId::LayoutHeadingWizard));
    FInsertLabel->setText(formText(LayoutFormTextId::EntryInsertLabel));
    // Carriage returns in the text become line feeds, at which a Qt label breaks its lines. The
    // panel is resized afterwards because another language may need more or less room.
    FWarnText->setText(QString(text(TextId::MsgMultiToSingleSelection)).replace(u'\r', u'\n'));
    FWarnPanel->adjustSize();
    FColumnPage->Retranslate();
}

void TTbleForm::showMessage(const QString &Text, const QString &Caption)
{
    DialogService()->ShowMessage(
        QString(Text).replace(u'\r', u'\n'), Caption, TMessageKind::Information);
}

// --- showing ---

bool TTbleForm::Show(TListInfos &ListInfos, int SelectIndex, TTableEditMode Mode, bool Edit)
{
    Prepare(ListInfos, SelectIndex, Mode, Edit);
    const bool accepted = exec() == QDialog::Accepted;
    // The typed name is written to the list after a cancel too, so a caller must look at the
    // result before relying on it.
    if (FDialogMode == teWizzard)
        ListInfos.ListName = FListNameEdit->text();
    return accepted;
}

// Makes the form ready for one run. ListInfos is kept by address and not copied, so it has to live
// for as long as the dialog works on it.
void TTbleForm::Prepare(TListInfos &ListInfos, int SelectIndex, TTableEditMode Mode, bool Edit)
{
    setResult(0);
    FEditMode = Edit;
    FListNameEdit->setText(ListInfos.ListName);
    FDialogMode = Mode;
    FHasChanges = false;
    FListInfos = &ListInfos;
    FPreviewContext->SetInfos(&ListInfos);
    FPreviewContext->ApplyListPaperSizeToEdit(false);
    QTreeWidgetItem *remembered = nullptr;
    // The tree is rebuilt for another list (and when its lines no longer match the layouts).
    if (ListInfos.LayoutList() != FLayoutList || Mode == teWizzard
        || FTreeList->topLevelItemCount() != ListInfos.LayoutList()->Count()) {
        const QString name = Mode == teWizzard
            ? text(TextId::LayoutNewListName)
            : QStringLiteral("\"%1\"").arg(ListInfos.DisplayName());
        FTreeList->setHeaderLabels({ QString(text(TextId::LayoutHeadingListLayouts))
                                         .replace(QStringLiteral("%s"), name) });
        FButtonTmplToList->setToolTip(
            QString(text(TextId::LayoutImportGlobal)).replace(QStringLiteral("%s"), name));
        FLayoutList = ListInfos.LayoutList();
        fillLayoutTree();
        // topLevelItem gives null for an index outside the tree, so a SelectIndex of -1 leaves
        // nothing selected.
        QTreeWidgetItem *line = FTreeList->topLevelItem(SelectIndex);
        if (line && !line->isHidden())
            remembered = line;
    } else if (SelectIndex >= 0) {
        remembered = FTreeList->topLevelItem(SelectIndex);
    }
    FActiveTree = nullptr;
    ActivateTree(FTreeList, remembered);
    // The page is switched before preparePage, because updateLayoutButtons and RefreshPreview run
    // in there and look at the current page. With the column page still current they would draw
    // FLayoutEdit in place of the selected layout.
    FPages->setCurrentWidget(FTab1List);
    preparePage(FTab1List);
    const bool editable = isEditableCopyState(ListInfos.CopyState);
    // updateLayoutButtons reads the enabled state of this button as the right to change the list.
    // The calls made above through ActivateTree and preparePage still saw the state left by the
    // previous run, which is why it is called again below.
    FButtonEditCreate->setEnabled(editable);
    FButtonEditCreate->setVisible(editable);
    FButtonEdit->setVisible(editable);
    updateLayoutButtons();
    // Opens the column page straight away for the selected layout. FEditMode then makes accepting
    // or cancelling that page end the dialog too.
    if (Edit && remembered)
        ButtonEditClick(1);
}

void TTbleForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // preparePage shows the name group only in teWizzard, so the cursor starts in the name field
    // just for a new list.
    if (FPages->currentWidget() == FTab1List && FCreateListNameGroup->isVisibleTo(this))
        FListNameEdit->setFocus();
}

void TTbleForm::keyPressEvent(QKeyEvent *Event)
{
    // QDialog would reject the whole dialog on Escape. Taking the path of the cancel button leaves
    // the column or help page first.
    if (Event->key() == Qt::Key_Escape) {
        ButtonCancelClick();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Appends at the end of FTreeList, so the line fits its layout only if that layout also stands at
// the same position in FLayoutList. A layout marked eaRemove gets a hidden line, not a missing
// one: with A, B (removed) and C, the line of C stays at position 2.
QTreeWidgetItem *TTbleForm::addLayoutLine(TListLayout *Layout)
{
    auto *line = new QTreeWidgetItem(FTreeList);
    line->setText(0, Layout->DisplayName());
    line->setIcon(0, layoutIcon());
    line->setData(0, Qt::UserRole, LayoutImage);
    line->setHidden(Layout->EditState() == eaRemove);
    return line;
}

// The lock keeps clear and the new lines from starting ActivateTree on a half-filled tree. Nothing
// is selected here, so the caller activates a line afterwards.
void TTbleForm::fillLayoutTree()
{
    FEventLock = true;
    FTreeList->setUpdatesEnabled(false);
    FTreeList->clear();
    for (const auto &layout : *FLayoutList)
        addLayoutLine(layout.get());
    FTreeList->setUpdatesEnabled(true);
    FEventLock = false;
}

// Treats the two trees as one choice: Tree becomes active and the other one loses its selection
// and current line. With a null or hidden Line, Tree is still the active one but has nothing
// selected.
void TTbleForm::ActivateTree(QTreeWidget *Tree, QTreeWidgetItem *Line)
{
    FEventLock = true;
    FActiveTree = Tree;
    QTreeWidget *other = Tree == FTreeList ? FTreeTmpl : FTreeList;
    other->clearSelection();
    other->setCurrentItem(nullptr);
    if (Line && !Line->isHidden()) {
        Tree->setCurrentItem(Line);
        Line->setSelected(true);
        Tree->scrollToItem(Line);
    } else {
        Tree->clearSelection();
        Tree->setCurrentItem(nullptr);
    }
    // The lock must be released before the buttons are updated, since that call ends in
    // RefreshPreview, which does nothing while locked; the preview would go on showing the former
    // layout.
    FEventLock = false;
    updateLayoutButtons();
}

// A hidden line counts as no selection, so a removed layout cannot be reached by a command.
QTreeWidgetItem *TTbleForm::activeLine() const
{
    if (!FActiveTree)
        return nullptr;
    QTreeWidgetItem *line = FActiveTree->currentItem();
    return line && !line->isHidden() ? line : nullptr;
}

TListLayout *TTbleForm::activeLayout() const
{
    QTreeWidgetItem *line = FActiveTree == FTreeList ? activeLine() : nullptr;
    if (!line || !FLayoutList)
        return nullptr;
    const int position = FTreeList->indexOfTopLevelItem(line);
    return position >= 0 && position < FLayoutList->Count() ? FLayoutList->GetItem(position)
                                                            : nullptr;
}

// Uses the same rule for FGlobalList, whose order fillTemplateTree sets before it creates the
// lines. Since this needs FTreeTmpl to be active and activeLayout needs FTreeList, at most one of
// the two gives a result.
TLayoutTemplateItem *TTbleForm::activeTemplate() const
{
    QTreeWidgetItem *line = FActiveTree == FTreeTmpl ? activeLine() : nullptr;
    if (!line)
        return nullptr;
    const int position = FTreeTmpl->indexOfTopLevelItem(line);
    return position >= 0 && position < int(FGlobalList.size()) ? FGlobalList[size_t(position)].get()
                                                               : nullptr;
}

// Does not ask which tree is active, unlike activeLayout. ActivateTree clears the current line of
// FTreeList when the templates take over, so the result is null in that case as well.
TListLayout *TTbleForm::SelectedLayout() const
{
    QTreeWidgetItem *line = FTreeList->currentItem();
    if (!line || line->isHidden() || !FLayoutList)
        return nullptr;
    const int position = FTreeList->indexOfTopLevelItem(line);
    return position >= 0 && position < FLayoutList->Count() ? FLayoutList->GetItem(position)
                                                            : nullptr;
}

// Derives the buttons from the active line, the mode and the enabled state of FButtonEditCreate.
// On the list page teWizzard can be accepted with nothing selected, because the new list itself is
// the result, while teInsert and teSelect need a layout line and teNormal offers no accept.
void TTbleForm::updateLayoutButtons()
{
    const bool layoutLine = activeLayout() != nullptr;
    const bool templateLine = activeTemplate() != nullptr;
    if (layoutLine) {
        FButtonTmpl->setEnabled(false);
        FButtonEdit->setEnabled(FButtonEditCreate->isEnabled());
        FButtonTmplToList->setEnabled(false);
        FButtonListToTmpl->setEnabled(true);
        FButtonAccept->setEnabled(FDialogMode != teNormal);
    } else if (templateLine) {
        FButtonTmpl->setEnabled(true);
        FButtonEdit->setEnabled(false);
        FButtonListToTmpl->setEnabled(false);
        FButtonTmplToList->setEnabled(FButtonEditCreate->isEnabled());
        FButtonAccept->setEnabled(FDialogMode == teWizzard);
    } else {
        FButtonTmpl->setEnabled(false);
        FButtonEdit->setEnabled(false);
        FButtonListToTmpl->setEnabled(false);
        FButtonTmplToList->setEnabled(false);
        FButtonAccept->setEnabled(FDialogMode == teWizzard);
        // Without a selection the list page has no use for a working copy. While the column page
        // is open it must survive, since it is the layout being edited there.
        if (FPages->currentWidget() != FColumnPage) {
            FLayoutEdit.reset();
            FLayoutItem = nullptr;
        }
    }
    RefreshPreview();
}

// Sets heading, footer and visible parts for Page and switches to it last. Entering the list page
// also destroys the working copy and clears FLayoutItem, so a caller that still needs the edited
// layout or its line must fetch it before this call.
void TTbleForm::preparePage(QWidget *Page)
{
    if (Page == FTab1List) {
        FInsertPanel->setVisible(FDialogMode == teInsert);
        if (FDialogMode == teNormal) {
            FButtonCancel->setText(text(TextId::Close));
            FButtonAccept->hide();
        } else {
            FButtonCancel->setText(text(TextId::Cancel));
            FButtonAccept->setText(text(TextId::Ok));
            FButtonAccept->show();
        }
        switch (FDialogMode) {
        case teWizzard:
            FEditHeaderText->setText(formText(LayoutFormTextId::LayoutCreateList));
            break;
        case teInsert:
        case teSelect:
            FEditHeaderText->setText(text(TextId::LayoutHeadingInsert));
            break;
        case teNormal:
            FEditHeaderText->setText(text(TextId::LayoutHeadingManage));
            break;
        }
        FCreateListNameGroup->setVisible(FDialogMode == teWizzard);
        // The column page is emptied first, because the reset below destroys the layout whose
        // columns it was filled from.
        FColumnPage->FillColumnTree(nullptr);
        FLayoutEdit.reset();
        FLayoutItem = nullptr;
        updateLayoutButtons();
    } else if (Page == FColumnPage) {
        FInsertPanel->hide();
        FEditHeaderText->setText(text(TextId::LayoutHeadingEdit));
        FButtonCancel->setText(text(TextId::Cancel));
        FButtonAccept->setText(text(TextId::Ok));
        FButtonAccept->show();
        // The list page may have left this button disabled, as it does in teNormal, so it is
        // enabled again for the edit.
        FButtonAccept->setEnabled(true);
    } else {
        FInsertPanel->hide();
        FEditHeaderText->setText(text(TextId::LayoutHeadingEdit));
        FButtonCancel->setText(text(TextId::Close));
        FButtonAccept->hide();
    }
    FPages->setCurrentWidget(Page);
}

// --- names ---

bool TTbleForm::askLayoutName(QTreeWidget *Tree, QString &Name, const QString &Prompt, int Skip)
{
    // Repeats the prompt until the name is neither blank nor in use in Tree; false means the user
    // cancelled. Skip is the line being renamed, or -1 for a new name. With the lines "Small" and
    // "Large" the answer " small " is trimmed and refused as taken, but with Skip 0 it is
    // accepted, so a rename can change just the case.
    const bool layouts = Tree == FTreeList;
    for (;;) {
        QString answer = Name;
        if (!InputText(Prompt, answer))
            return false;
        answer = answer.trimmed();
        // Kept for the next round, so that a refused name comes up again for correction. After a
        // cancel Name may therefore differ from what was passed in, and callers drop it.
        Name = answer;
        bool taken = false;
        // Hidden lines (layouts removed in this dialog) still hold their names.
        for (int i = 0; i < Tree->topLevelItemCount() && !taken; ++i) {
            if (i != Skip && foldAZ(Tree->topLevelItem(i)->text(0)) == foldAZ(answer))
                taken = true;
        }
        if (taken) {
            showMessage(
                text(layouts ? TextId::MsgLayoutExists : TextId::MsgGlobalLayoutExists), Prompt);
            continue;
        }
        if (answer.isEmpty()) {
            showMessage(
                text(layouts ? TextId::MsgLayoutNameEmpty : TextId::MsgGlobalLayoutNameEmpty),
                Prompt);
            continue;
        }
        return true;
    }
}

// --- commands ---

void TTbleForm::ButtonEditClick(int Tag)
{
    // Both are looked up afresh for each command, and at most one is not null. The tags mean 0
    // refresh the menu, 1 edit, 2 new, 3 rename, 4 delete and 5 duplicate.
    TListLayout *layout = activeLayout();
    TLayoutTemplateItem *item = activeTemplate();
    switch (Tag) {
    case 0:
        updateEditMenu();
        break;
    case 1: {
        if (!layout)
            return;
        FInsertLayoutMode = false;
        // The edit works on a clone, so cancelling has only to drop it. FLayoutItem remembers the
        // layout in the list that accepting will write to.
        FLayoutEdit = layout->Clone();
        FLayoutItem = layout;
        preparePage(FColumnPage);
        FColumnPage->FillColumnTree(FLayoutEdit.get());
        // preparePage draws nothing for the column page, so the preview is asked for here, once
        // the page is current and filled.
        RefreshPreview();
        break;
    }
    case 2: {
        if (!FListInfos || !isEditableCopyState(FListInfos->CopyState))
            return;
        QString name;
        if (!askLayoutName(FTreeList, name, text(TextId::PromptNewLayoutName), -1))
            return;
        // The name was asked first, so a cancelled prompt changes nothing. The new layout stays
        // outside FLayoutList until it is accepted, and a null FLayoutItem says that there is no
        // line to go back to.
        FInsertLayoutMode = true;
        FLayoutEdit = std::make_unique<TListLayout>(FListInfos, QString(), name);
        FLayoutItem = nullptr;
        preparePage(FColumnPage);
        FColumnPage->FillColumnTree(FLayoutEdit.get());
        RefreshPreview();
        break;
    }
    case 3:
        if (layout) {
            QTreeWidgetItem *line = activeLine();
            QString name = layout->DisplayName();
            if (!askLayoutName(FTreeList, name, text(TextId::PromptRenameLayout),
                    FTreeList->indexOfTopLevelItem(line)))
                return;
            // Confirming the old name is no change and leaves FHasChanges alone. The comparison is
            // exact, so going from "small" to "Small" does count.
            if (name != layout->DisplayName()) {
                line->setText(0, name);
                layout->SetDisplayName(name);
                FLayoutList->Update(layout);
                FHasChanges = true;
            }
        } else if (item) {
            renameTemplate();
        }
        break;
    case 4:
        if (layout)
            deleteLayout();
        else if (item)
            deleteTemplate();
        break;
    case 5: {
        if (!layout)
            return;
        QString name = layout->DisplayName();
        if (!askLayoutName(FTreeList, name, text(TextId::PromptNewLayoutName), -1))
            return;
        // The duplicate is built from the text form of the layout and joins the list at once,
        // without a visit to the column page. Its raw pointer is taken before the move, which
        // leaves copy empty.
        auto copy = std::make_unique<TListLayout>(FListInfos, layout->MetaText(), name);
        copy->Init();
        TListLayout *added = copy.get();
        FLayoutList->Insert(std::move(copy));
        ActivateTree(FTreeList, addLayoutLine(added));
        FHasChanges = true;
        break;
    }
    default:
        break;
    }
}

// Runs when the menu opens and also before the Delete key acts, because the actions may still hold
// the state of an earlier selection. Duplicating is offered for layouts only.
void TTbleForm::updateEditMenu()
{
    const bool layoutLine = activeLayout() != nullptr;
    const bool templateLine = activeTemplate() != nullptr;
    FButtonEditClone->setVisible(layoutLine);
    FButtonEditRename->setEnabled(layoutLine || templateLine);
    FButtonEditDelete->setEnabled(layoutLine || templateLine);
}

void TTbleForm::deleteLayout()
{
    TListLayout *layout = activeLayout();
    if (!layout)
        return;
    // Only a list still being created may lose its last layout, as ButtonAcceptClick checks for
    // one later. Layouts marked eaRemove do not count: of three layouts with one marked, one more
    // can be deleted, and the last is then refused.
    if (FDialogMode != teWizzard) {
        bool otherLive = false;
        for (const auto &other : *FLayoutList)
            otherLive = otherLive || (other.get() != layout && other->EditState() != eaRemove);
        if (!otherLive) {
            showMessage(text(TextId::MsgCannotDeleteLastLayout), text(TextId::ProgramTitle));
            return;
        }
    }
    if (DialogService()->Ask(QString(text(TextId::AskDeleteLayout)).replace(u'\r', u'\n'),
            windowTitle(), { TDialogResult::Yes, TDialogResult::No }, TDialogResult::No,
            TMessageKind::Question)
        != TDialogResult::Yes)
        return;
    QTreeWidgetItem *line = activeLine();
    // Remove may take the layout out of the list or leave it there, and the count tells which. If
    // it falls from 3 to 2 the line is deleted; if it stays at 3 the line is hidden, so positions
    // keep matching. The layout pointer is not used after the call.
    const int countBefore = FLayoutList->Count();
    const int next = FLayoutList->Remove(layout);
    // Deleting the current line makes Qt move to another one, and that signal must not activate a
    // line before the tree is in order.
    FEventLock = true;
    if (FLayoutList->Count() < countBefore)
        delete line;
    else
        line->setHidden(true);
    FEventLock = false;
    ActivateTree(FTreeList, next >= 0 ? FTreeList->topLevelItem(next) : nullptr);
    FHasChanges = true;
}

// The shared answer to a double click and to Enter. In teInsert and teSelect it accepts the chosen
// layout, in the other modes it opens the layout for editing, and in the template tree it adds the
// template to the list.
void TTbleForm::treeAction(QTreeWidget *Tree)
{
    if (Tree == FTreeList) {
        if (FDialogMode == teInsert || FDialogMode == teSelect) {
            if (FButtonAccept->isEnabled())
                ButtonAcceptClick();
        } else if (FButtonEdit->isEnabled() && FButtonEdit->isVisible()) {
            ButtonEditClick(1);
        }
    } else if (FButtonTmplToList->isEnabled()) {
        AddTemplateToList();
    }
}

bool TTbleForm::eventFilter(QObject *Watched, QEvent *Event)
{
    auto *tree = qobject_cast<QTreeWidget *>(Watched);
    if (tree && (tree == FTreeList || tree == FTreeTmpl)) {
        // Focus alone makes a tree active, even before a line is chosen in it, and so takes the
        // selection away from the tree that was left.
        if (Event->type() == QEvent::FocusIn && FActiveTree != tree)
            ActivateTree(tree, tree->currentItem());
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(Event)->key();
            // Keys do not come through the guarded wrapper of buildControls, so exceptions are
            // caught here as well.
            try {
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    treeAction(tree);
                    // Returning true consumes the key, so neither the tree nor the dialog acts on
                    // it a second time.
                    return true;
                }
                if (key == Qt::Key_Delete) {
                    updateEditMenu();
                    if (FButtonEditDelete->isEnabled())
                        ButtonEditClick(4);
                    return true;
                }
            } catch (const std::exception &error) {
                showMessage(QString::fromUtf8(error.what()), windowTitle());
                return true;
            }
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// --- accepting and cancelling ---

void TTbleForm::ButtonAcceptClick()
{
    // Accepting depends on the open page: the column page writes the edit back and returns to the
    // list, the help page returns to the columns, and the list page runs its checks and closes the
    // dialog.
    if (FPages->currentWidget() == FColumnPage) {
        if (!FLayoutEdit)
            return;
        if (FInsertLayoutMode) {
            // The list gets a copy of its own, since preparePage below destroys FLayoutEdit.
            auto copy = FLayoutEdit->Clone();
            copy->Init();
            FLayoutItem = copy.get();
            FLayoutList->Insert(std::move(copy));
            QTreeWidgetItem *line = addLayoutLine(FLayoutItem);
            preparePage(FTab1List);
            ActivateTree(FTreeList, line);
        } else if (FLayoutItem) {
            // The edit is applied to the existing object, so the layout keeps its place in the
            // list and its line in the tree. That line is looked up before preparePage, which sets
            // FLayoutItem to null.
            FLayoutItem->Apply(*FLayoutEdit);
            FLayoutList->Update(FLayoutItem);
            QTreeWidgetItem *line = FTreeList->topLevelItem(FLayoutList->IndexOf(FLayoutItem));
            if (line)
                line->setText(0, FLayoutItem->DisplayName());
            preparePage(FTab1List);
            ActivateTree(FTreeList, line);
        }
        FHasChanges = true;
        RefreshPreview();
        // A second pass ends the dialog in edit mode. The list page is current by now, so the pass
        // reaches the checks for teWizzard, which can still keep the dialog open, and then accept.
        if (FEditMode)
            ButtonAcceptClick();
        return;
    }
    if (FPages->currentWidget() == FTabXHelp) {
        preparePage(FColumnPage);
        return;
    }
    // A new list needs at least one layout not marked eaRemove and a name that is neither blank
    // nor taken. Each failed check shows its message and leaves the dialog open.
    if (FDialogMode == teWizzard) {
        bool anyLayout = false;
        for (const auto &layout : *FLayoutList)
            anyLayout = anyLayout || layout->EditState() != eaRemove;
        if (!anyLayout) {
            showMessage(text(TextId::MsgNewListNeedsLayout), text(TextId::ProgramTitle));
            return;
        }
        const QString name = FListNameEdit->text().trimmed();
        if (name.isEmpty()) {
            showMessage(text(TextId::MsgNewListNameEmpty), text(TextId::ProgramTitle));
            return;
        }
        try {
            // The list's own row is left out: a list that is renamed to its own name, or
            // that gets its first layouts from a page, keeps its name.
            CheckStruktureNameUnique(stkList, name, 0, FListInfos ? FListInfos->ListID : 0);
        } catch (const EStruktureExists &) {
            showMessage(text(TextId::MsgListExists), text(TextId::ProgramTitle));
            return;
        }
    }
    accept();
}

void TTbleForm::ButtonCancelClick()
{
    if (FPages->currentWidget() == FColumnPage) {
        FListWarnPopup->ClosePopup();
        // The line of the layout that was edited stays selected (none for a new one).
        QTreeWidgetItem *line
            = FLayoutItem ? FTreeList->topLevelItem(FLayoutList->IndexOf(FLayoutItem)) : nullptr;
        // This drops the working copy, which is all it takes to undo the edit, and clears
        // FLayoutItem, so the line had to be found before.
        preparePage(FTab1List);
        ActivateTree(FTreeList, line);
        RefreshPreview();
        if (FEditMode)
            reject();
        return;
    }
    if (FPages->currentWidget() == FTabXHelp) {
        preparePage(FColumnPage);
        return;
    }
    reject();
}

// --- global row layouts ---

void TTbleForm::LoadGlobalLayouts(bool UpdateSelection)
{
    // Reads the templates anew; without a database the tree ends up empty. A missing State counts
    // as 0, so just the rows with State 1 are left out.
    FGlobalList.clear();
    if (ChecklistDatabase) {
        db::TDatabaseQuery *query = ChecklistDatabase->OpenSQL(QStringLiteral(
            "SELECT [ID], [Name], [Text] FROM [Tables] WHERE IFNULL([State], 0) <> 1"));
        try {
            while (query->HasMoreRows()) {
                FGlobalList.push_back(
                    std::make_unique<TLayoutTemplateItem>(query->FieldAsInt64(0, 0),
                        query->FieldAsString(1, QString()), query->FieldAsString(2, QString())));
                query->Next();
            }
        } catch (...) {
            // The query is closed on the error path too, before the exception goes on to the
            // caller.
            query->Close();
            throw;
        }
        query->Close();
    }
    fillTemplateTree(nullptr);
    // fillTemplateTree activates nothing when given null, so the buttons would otherwise keep the
    // state of a line that is gone.
    if (UpdateSelection)
        updateLayoutButtons();
}

// Sorts FGlobalList and rebuilds the tree in that order in one go, because activeTemplate relies
// on equal positions. Select is found by its address, which sorting leaves valid, as the entries
// are smart pointers and the items themselves do not move. Entries that compare equal keep their
// order.
void TTbleForm::fillTemplateTree(TLayoutTemplateItem *Select)
{
    const TLayoutTemplateComparer comparer;
    std::stable_sort(
        FGlobalList.begin(), FGlobalList.end(), [&comparer](const auto &Left, const auto &Right) {
            return comparer.Compare(*Left, *Right) < 0;
        });
    FEventLock = true;
    FTreeTmpl->setUpdatesEnabled(false);
    FTreeTmpl->clear();
    QTreeWidgetItem *selected = nullptr;
    for (const auto &item : FGlobalList) {
        auto *line = new QTreeWidgetItem(FTreeTmpl);
        line->setText(0, item->Name());
        line->setIcon(0, layoutIcon());
        if (item.get() == Select)
            selected = line;
    }
    FTreeTmpl->setUpdatesEnabled(true);
    FEventLock = false;
    if (selected)
        ActivateTree(FTreeTmpl, selected);
}

void TTbleForm::SaveLayoutAsTemplate()
{
    TListLayout *layout = activeLayout();
    if (!layout)
        return;
    QString name = layout->DisplayName();
    if (!askLayoutName(FTreeTmpl, name, text(TextId::PromptNewGlobalLayoutName), -1))
        return;
    auto item = std::make_unique<TLayoutTemplateItem>(0, name, layout->MetaText());
    // Saved before it joins FGlobalList, so if Save throws, the item is dropped and the tree stays
    // as it was. FHasChanges is not set, since the list's own layouts are unchanged.
    item->Save();
    TLayoutTemplateItem *saved = item.get();
    FGlobalList.push_back(std::move(item));
    fillTemplateTree(saved);
}

void TTbleForm::AddTemplateToList()
{
    TLayoutTemplateItem *item = activeTemplate();
    if (!item || !FLayoutList)
        return;
    QString name = item->Name();
    // The name is checked against the layouts of the list, not against the templates, so the
    // template's own name can be kept if it is free there.
    if (!askLayoutName(FTreeList, name, text(TextId::PromptNewLayoutName), -1))
        return;
    auto layout = std::make_unique<TListLayout>(FListInfos, item->Text(), name);
    layout->Init();
    TListLayout *added = layout.get();
    FLayoutList->Insert(std::move(layout));
    ActivateTree(FTreeList, addLayoutLine(added));
    FHasChanges = true;
}

void TTbleForm::renameTemplate()
{
    TLayoutTemplateItem *item = activeTemplate();
    if (!item)
        return;
    QString name = item->Name();
    if (!askLayoutName(FTreeTmpl, name, text(TextId::PromptRenameGlobalLayout),
            FTreeTmpl->indexOfTopLevelItem(activeLine())))
        return;
    item->SetName(name);
    item->Save();
    // A new name can change the sort position, so the tree is filled again and the item selected
    // at its new line.
    fillTemplateTree(item);
}

void TTbleForm::deleteTemplate()
{
    TLayoutTemplateItem *item = activeTemplate();
    if (!item)
        return;
    if (DialogService()->Ask(QString(text(TextId::AskDeleteGlobalLayout)).replace(u'\r', u'\n'),
            windowTitle(), { TDialogResult::Yes, TDialogResult::No }, TDialogResult::No,
            TMessageKind::Question)
        != TDialogResult::Yes)
        return;
    // The row is deleted first. If no row was affected, the entry stays in FGlobalList and in the
    // tree.
    const int64_t affected
        = rowDatabase().ExecSQL(QStringLiteral("DELETE FROM [Tables] WHERE [ID] = :p1"),
            { QVariant(qlonglong(item->ID())) });
    if (affected <= 0)
        return;
    // Erasing the entry destroys item, so it must not be used afterwards. The search succeeds
    // because activeTemplate took the pointer from this same list.
    FGlobalList.erase(std::find_if(FGlobalList.begin(), FGlobalList.end(),
        [item](const auto &Entry) { return Entry.get() == item; }));
    fillTemplateTree(nullptr);
    // Refilling the tree leaves the buttons alone; activating it without a line switches the
    // template commands off and updates the preview.
    ActivateTree(FTreeTmpl, nullptr);
}

// --- preview ---

void TTbleForm::RefreshPreview()
{
    // A request made under the lock is not remembered, so the code that holds the lock has to ask
    // again after releasing it.
    if (!FPreviewContext || FEventLock)
        return;
    TListLayout *layout = nullptr;
    TListColumn *highlight = nullptr;
    // The column page shows the working copy, with changes not yet accepted and the focused column
    // highlighted. The list page shows the selected layout or template without a highlighted
    // column.
    if (FPages->currentWidget() == FColumnPage) {
        layout = FLayoutEdit.get();
        highlight = FColumnPage->FocusedColumn();
    } else if (TListLayout *line = activeLayout()) {
        layout = line;
    } else if (TLayoutTemplateItem *item = activeTemplate()) {
        // If the template cannot provide a layout, the rest still runs as it does with nothing
        // selected.
        try {
            layout = item->Preview();
        } catch (...) {
            layout = nullptr;
        }
    }
    try {
        FPreviewContext->Initialise();
        if (layout) {
            const int group = FColumnPage->HighlightGroup();
            // Measured for print on its own, so that its edges snap to no other layout.
            layout->Measure(calcPrint, FPreviewContext->PageSize(), 0, nullptr);
            FPreviewContext->OutputTable();
            FPreviewContext->OutputTable(layout, nullptr, highlight, group);
            FPreviewContext->OutputItem(layout, FPreviewNode.get());
        }
    } catch (...) {
        // The preview never stops the dialog.
    }
    // A separate try, so the view is updated even when an exception broke off the drawing above.
    try {
        FPreviewContext->UpdateView();
    } catch (...) {
    }
    FPreview->UpdateView();
}

} // namespace checklists
