/*
 * Runs a modal dialog around a tree of cloned design nodes. ShowModal rebuilds the clones, resets
 * the selection and the proposed name, and shows one of two footers: OK and Cancel with the name
 * panel, or the managing buttons without it. While the dialog is open, each change of the tree's
 * focus passes through OnTreeFocusNode, which sets FSelected, enables OK and keeps the list name
 * in step with the chosen design. ButtonAcceptClick checks the name before the dialog closes; the
 * caller then reads Selected, LinkName and LinkMode.
 */
#include "checklists/ui/LinkForm.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/DialogPanels.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/MainFormTexts.h"
#include "platform/dialogs/DialogService.h"

#include <QComboBox>
#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace checklists {

namespace {

// The fixed size keeps the footers' layout the same whatever captions Translate sets later.
QPushButton *button(QWidget *parent, const char *name)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(130, 26);
    return b;
}

} // namespace

TLinkForm::TLinkForm(TMainForm *Main)
    : QDialog(Main)
    , FMain(Main)
{
    setObjectName(QStringLiteral("LinkForm"));
    setModal(true);
    resize(500, 480);

    QWidget *header = DialogBand(this, "HeaderPanel", 56, Qt::white);
    FHeaderText = BoldLabel(header, "HeaderText");
    (new QHBoxLayout(header))->addWidget(FHeaderText);

    FLinkPanel = new QWidget(this);
    FLinkPanel->setObjectName(QStringLiteral("LinkPanel"));
    FNameTitle = BoldLabel(FLinkPanel, "NameTitle");
    FLinkNameEdit = new QLineEdit(FLinkPanel);
    FLinkNameEdit->setObjectName(QStringLiteral("LinkNameEdit"));
    FLinkTypeEdit = new QComboBox(FLinkPanel);
    FLinkTypeEdit->setObjectName(QStringLiteral("LinkTypeEdit"));
    // Two empty entries hold the places that Translate fills with text. Their positions carry the
    // meaning, see LinkMode: 0 links, 1 copies.
    FLinkTypeEdit->addItems({ QString(), QString() });
    auto *linkLayout = new QVBoxLayout(FLinkPanel);
    linkLayout->setContentsMargins(12, 8, 12, 0);
    linkLayout->addWidget(FNameTitle);
    linkLayout->addWidget(FLinkNameEdit);
    linkLayout->addWidget(FLinkTypeEdit);

    FLabelText = BoldLabel(this, "LabelText");
    FPanelTree = new QWidget(this);
    FPanelTree->setObjectName(QStringLiteral("PanelTree"));
    auto *treeLayout = new QVBoxLayout(FPanelTree);
    treeLayout->setContentsMargins(12, 0, 12, 0);

    const QColor footerColor = palette().color(QPalette::Window).darker(105);
    FFooter = DialogBand(this, "FooterPanel", 40, footerColor);
    FButtonAccept = button(FFooter, "ButtonAccept");
    FButtonAccept->setDefault(true);
    FButtonCancel = button(FFooter, "ButtonCancel");
    auto *footerLayout = new QHBoxLayout(FFooter);
    footerLayout->addStretch(1);
    footerLayout->addWidget(FButtonAccept);
    footerLayout->addWidget(FButtonCancel);
    connect(FButtonAccept, &QPushButton::clicked, this, [this] {
        // Qt does not support exceptions that leave a slot, so whatever ButtonAcceptClick does not
        // handle itself ends here as a message and the dialog stays open.
        try {
            ButtonAcceptClick();
        } catch (const std::exception &error) {
            platform::dialogs::DialogService()->ShowMessage(QString::fromUtf8(error.what()),
                windowTitle(), platform::dialogs::TMessageKind::Error);
        }
    });
    connect(FButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The second footer shares the bottom of the dialog with the first; ShowModal makes exactly
    // one of them visible.
    FFooterManage = DialogBand(this, "PanelFooterManage", 40, footerColor);
    FButtonClose = button(FFooterManage, "ButtonClose");
    FButtonEdit = button(FFooterManage, "ButtonEdit");
    FButtonInsert = button(FFooterManage, "ButtonInsert");
    auto *manageLayout = new QHBoxLayout(FFooterManage);
    manageLayout->addWidget(FButtonInsert);
    manageLayout->addWidget(FButtonEdit);
    manageLayout->addStretch(1);
    manageLayout->addWidget(FButtonClose);
    connect(FButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    FFooterManage->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addWidget(FLinkPanel);
    auto *labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(12, 8, 12, 0);
    labelRow->addWidget(FLabelText);
    layout->addLayout(labelRow);
    layout->addWidget(FPanelTree, 1);
    layout->addWidget(FFooter);
    layout->addWidget(FFooterManage);

    // FormCreate
    LoadFormLayout(this);
    FTree = FMain->CreateTree(FPanelTree);
    FTree->setObjectName(QStringLiteral("LinkTree"));
    // The tree shows copies of the design tree's nodes, rebuilt at each showing: it offers no
    // command that changes them (no drag and drop, no structure menu), so every change is
    // made on the main tree's nodes and shows in both trees.
    FTree->setDragEnabled(false);
    FTree->setAcceptDrops(false);
    FTree->setDragDropMode(QAbstractItemView::NoDragDrop);
    FTree->setContextMenuPolicy(Qt::NoContextMenu);
    // Covers mouse and keyboard alike, since both move the current index.
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this] { OnTreeFocusNode(); });
    // This root lives as long as the tree; ShowModal replaces only its children. It has to exist
    // before the translate handler is registered, because Translate writes its caption.
    FRoot = AddStruktureChild(FTree->Nodes().Root(), false);
    FRoot->Load(stListTree);
    FTree->OnDataDblClick = [this](TTreeListNode *, QPoint) { TreeDblClick(); };
    connect(FTree, &QAbstractItemView::doubleClicked, this, [this] { TreeDblClick(); });
    // A change of the data language alone leaves the dialog's captions as they are. The handler
    // captures this, so the destructor has to unregister it.
    FTranslateHandler = MakeTranslateHandler([this](TTranslateType What) {
        if (What != langData)
            Translate();
    });
    RegisterTranslateHandler(FTranslateHandler);
}

// The layout is saved while the widgets still exist, and the handler is removed so that no later
// language change calls into a destroyed dialog.
TLinkForm::~TLinkForm()
{
    SaveFormLayout(this);
    if (FTranslateHandler)
        UnregisterTranslateHandler(FTranslateHandler);
}

void TLinkForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Puts the keyboard into the tree at each showing, because choosing a design comes before
    // naming the list.
    FTree->setFocus();
}

TCopyState TLinkForm::LinkMode() const
{
    // Anything but position 1 counts as a link, including -1 for a box without a selection.
    return FLinkTypeEdit->currentIndex() == 1 ? csCopy : csLink;
}

QString TLinkForm::LinkName() const
{
    return FLinkNameEdit->text();
}

// Rebuilds the clones under the loading flag and the update lock, resets the state of the last
// showing, then blocks in exec. LinkPanel chooses between naming a new list and merely managing
// designs; ReferenceID is kept for the name check in ButtonAcceptClick.
bool TLinkForm::ShowModal(bool LinkPanel, int64_t ReferenceID)
{
    FMain->SetTreeLoading(true);
    FTree->BeginUpdate();
    try {
        FRoot->DeleteChildren();
        // The callback carries the open folders of the main tree over to the clones, so the dialog
        // shows the same branches unfolded.
        CloneStruktureNodes(
            FMain->TmplRoot(), FRoot, [](TStruktureItemNode *Source, TStruktureItemNode *Copy) {
                if (Source->Expanded())
                    Copy->SetExpanded(true);
            });
        FRoot->SetExpanded(true);
    } catch (...) {
        // The lock and the loading flag must be released on failure too, or both would stay set
        // after the exception; the normal path below does the same.
        FTree->EndUpdate();
        FMain->SetTreeLoading(false);
        throw;
    }
    FTree->EndUpdate();
    FMain->SetTreeLoading(false);

    FHeaderText->setText(ProgramText(TextId::LinkSelectListTitle));
    FLinkPanel->setVisible(LinkPanel);
    FFooter->setVisible(LinkPanel);
    FFooterManage->setVisible(!LinkPanel);

    FReferenceID = ReferenceID;
    FLinkNameEdit->clear();
    // Cleared so that the first design picked proposes a fresh name instead of editing the last
    // one.
    FHasName = false;
    FTree->SetFocusedNode(nullptr);
    // Called directly because no signal comes if the focus was already empty. FSelected may still
    // point to a clone that DeleteChildren freed; this sets it to null and disables OK.
    OnTreeFocusNode();
    // Centers the dialog on the primary screen: with 1920 x 1080 available and a dialog of 500 x
    // 480, its corner goes to (710, 300).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return exec() == QDialog::Accepted && FSelected;
}

// Starts from "nothing chosen", so focusing a folder, the root or no node clears the choice and
// disables OK. The name box and FOldName are left alone then, and the next design picked carries
// on from them.
void TLinkForm::OnTreeFocusNode()
{
    FSelected = nullptr;
    FButtonAccept->setEnabled(false);
    auto *node = dynamic_cast<TStruktureItemNode *>(FTree->FocusedNode());
    if (!node || node->Kind() != stkList)
        return;
    FSelected = node;
    FButtonAccept->setEnabled(true);
    // isVisibleTo asks whether the panel would show along with the dialog, so the answer holds
    // even before the dialog itself is on screen.
    if (FLinkPanel->isVisibleTo(this)) {
        const QString text = node->Text();
        if (FHasName) {
            QString name = FLinkNameEdit->text();
            // Swaps only the design's part of the name and keeps what the user added: with
            // FOldName "Alpha" and "Alpha north" in the box, picking "Beta" gives "Beta north". If
            // the old name is no longer found, the text stays as typed.
            const qsizetype at = name.indexOf(FOldName, 0, Qt::CaseInsensitive);
            if (at >= 0)
                name.replace(at, FOldName.size(), text);
            FLinkNameEdit->setText(name);
        } else {
            FLinkNameEdit->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                + QLatin1Char(' ') + text);
        }
        FOldName = text;
        // With an empty box or a design without text there is nothing to replace next time, so the
        // next pick proposes date and design name again.
        FHasName = !FOldName.isEmpty() && !FLinkNameEdit->text().isEmpty();
    }
}

void TLinkForm::ButtonAcceptClick()
{
    // A name of blanks alone is no name: the dialog stays until the user gives one.
    if (LinkName().trimmed().isEmpty()) {
        FLinkNameEdit->setFocus();
        return;
    }
    try {
        // The name has to be free in the target folder or project. A clash gets its own message
        // and leaves the dialog open for another name; other errors go on to the click handler in
        // the constructor.
        CheckStruktureNameUnique(stkFill, LinkName(), FReferenceID, 0);
    } catch (const EStruktureExists &) {
        platform::dialogs::DialogService()->ShowMessage(ProgramText(TextId::MsgListExistsInFolder),
            windowTitle(), platform::dialogs::TMessageKind::Error);
        return;
    }
    accept();
}

// Folds or unfolds a folder and ignores designs, so a double click never confirms the dialog. A
// folder without children is not unfolded.
void TLinkForm::TreeDblClick()
{
    auto *node = dynamic_cast<TStruktureItemNode *>(FTree->FocusedNode());
    if (!node || node->Kind() != stkFolder)
        return;
    if (node->Expanded())
        node->SetExpanded(false);
    else if (node->HasChildren())
        node->SetExpanded(true);
}

void TLinkForm::Translate()
{
    setWindowTitle(ProgramText(TextId::ProgramTitle).trimmed());
    FButtonAccept->setText(QStringLiteral("OK"));
    FButtonCancel->setText(MainFormText(MainTextId::Cancel));
    FButtonClose->setText(MainFormText(MainTextId::Close));
    FButtonInsert->setText(ProgramText(TextId::LinkNewButton));
    FButtonEdit->setText(MainFormText(MainTextId::Edit));
    FLabelText->setText(ProgramText(TextId::ProjectTreeHeader));
    FRoot->SetValue(0, MainFormText(MainTextId::LinkRoot));
    FNameTitle->setText(MainFormText(MainTextId::LinkNameTitle));
    // The mode box keeps its position across the language switch.
    const int index = qMax(0, FLinkTypeEdit->currentIndex());
    FLinkTypeEdit->setItemText(0, MainFormText(MainTextId::LinkModeLink));
    FLinkTypeEdit->setItemText(1, MainFormText(MainTextId::LinkModeCopy));
    FLinkTypeEdit->setCurrentIndex(index);
}

} // namespace checklists
