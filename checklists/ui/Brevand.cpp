/*
 * Builds a modal dialog for filling in or editing one checklist item, with a field for each layout
 * column that has an editable kind. Init takes the item type, layout and node, makes or reuses the
 * field groups and lets fillValues load them; Apply later writes the fields into a node, so until
 * then the fields hold only copies. Choosing another layout runs Init again for the same node. Two
 * more stacked pages serve an option list and a text choice. The layout's copy state decides which
 * fields are read-only, and FIsInitialising keeps the layout handlers still while the dialog sets
 * itself up.
 */
#include "checklists/ui/Brevand.h"

#include "db/DatabaseTypes.h"
#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/OptionHash.h"
#include "checklists/model/ValueHash.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/BildForm.h"
#include "checklists/ui/CheckListBasePage.h"
#include "checklists/ui/LayoutFormParts.h"
#include "checklists/ui/LayoutFormTexts.h"
#include "platform/widgets/StyleIcons.h"
#include "checklists/ui/TbleForm.h"

#include "platform/dialogs/DialogService.h"
#include "platform/widgets/ButtonMemo.h"
#include "platform/widgets/CalloutPopup.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace checklists {

namespace {

// Pixel sizes. The heights are set on the widgets and also added up in buildGroups to get the
// dialog height, so a widget that stops using its constant makes that sum wrong.
constexpr int HeaderHeight = 56;
constexpr int FooterHeight = 40;
constexpr int ClientWidth = 640;
constexpr int PictureHeight = 150;
constexpr int PictureMargin = 4;
constexpr int LayoutGroupHeight = 44;
// The first day a date edit offers stands for "no date".
const QDate NoDate(1900, 1, 1);

QString text(TextId Id)
{
    return ProgramText(Id);
}

QString formText(LayoutFormTextId Id)
{
    return LayoutFormText(Id);
}

// Tells whether the layout of an item may be changed. Links and locked copies fail the test, which
// hides the layout choice in buildGroups, stops the layout handlers and keeps Apply from setting a
// layout.
bool isEditableCopyState(TCopyState State)
{
    return State == csItem || State == csCopy;
}

// Draws on a transparent 14 by 14 pixmap, so the Draw callbacks must keep their coordinates within
// 0 to 14.
QIcon drawnIcon(const std::function<void(QPainter &)> &Draw)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Draw(painter);
    return QIcon(pixmap);
}

// A time edit has no empty state of its own: the flag "empty" is set while the edit shows
// no time (00:00 with a blank text) and drops at the first change by the user; a time set
// otherwise counts unless it is 00:00.
void setTimeEmpty(QTimeEdit *Edit, bool Empty)
{
    Edit->setProperty("empty", Empty);
    // The special text is shown only while the value equals the minimum, here 00:00. Taking it
    // away lets a midnight that the user really entered appear as 00:00 instead of a blank.
    Edit->setSpecialValueText(Empty ? QStringLiteral(" ") : QString());
}

} // namespace

// Draws a small padlock, used on the disabled button of read-only fields.
QIcon ReadonlyIcon()
{
    return drawnIcon([](QPainter &Painter) {
        Painter.setPen(QPen(QColor(90, 90, 90), 1.5));
        Painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half of the
        // ellipse. It ends at y = 1.5 + 3.5 = 5, where the two lines below take over and run down
        // to the body at 6.5.
        Painter.drawArc(QRectF(4, 1.5, 6, 7), 0, 180 * 16);
        Painter.drawLine(QPointF(4, 5), QPointF(4, 6.5));
        Painter.drawLine(QPointF(10, 5), QPointF(10, 6.5));
        Painter.setBrush(QColor(200, 160, 40));
        Painter.drawRect(QRectF(2.5, 6.5, 9, 6));
    });
}

// Draws three rows of a dot and a line, like a bulleted list, for the button that opens the list
// editor.
QIcon EditListIcon()
{
    return drawnIcon([](QPainter &Painter) {
        Painter.setPen(QPen(QColor(40, 80, 160), 1.5));
        for (int y : { 3, 7, 11 }) {
            Painter.drawPoint(QPointF(2.5, y));
            Painter.drawLine(QPointF(5, y), QPointF(12, y));
        }
    });
}

// The list's text separates its entries with carriage returns, while the memo needs line feeds to
// break lines.
QString ListMemoText(const TOptionList &List)
{
    return List.ToString().replace(u'\r', u'\n');
}

// --- TEditGroup ---

TEditGroup::TEditGroup(TListColumn *Column, QWidget *Parent)
    : FColumn(Column)
    , FPanel(new QWidget(Parent))
    , FTitle(new QLabel(Column->Title(), FPanel))
{
    FPanel->setObjectName(QStringLiteral("EditGroupPanel"));
    auto *layout = new QVBoxLayout(FPanel);
    layout->setContentsMargins(4, 4, 4, 2);
    layout->setSpacing(2);
    QFont font = FTitle->font();
    font.setBold(true);
    font.setPixelSize(11);
    FTitle->setFont(font);
    FTitle->setObjectName(QStringLiteral("EditGroupTitle"));
    layout->addWidget(FTitle);
}

// Points the group at another column object and renews the title. The edit widget and its value
// stay as they are, so fillValues has to run afterwards, as it does in Init.
void TEditGroup::SetColumn(TListColumn *Column)
{
    FColumn = Column;
    FTitle->setText(Column->Title());
}

// The order matters: the title is a child of the panel and the edit is created as one too.
// Deleting a child first detaches it from its parent; deleting the panel first would free the
// children and leave the other deletes with dangling pointers.
TEditGroup::~TEditGroup()
{
    delete Edit;
    Data.reset();
    delete FTitle;
    delete FPanel;
}

// --- TBrevand ---

TBrevand *Brevand = nullptr;

TBrevand::TBrevand(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("Brevand"));
    // With only the title hint set, the window gets no close button, so it is left through its own
    // buttons and keys.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    buildControls();
    setClientHeight(480);
    LoadFormLayout(this);
}

TBrevand::~TBrevand()
{
    // Runs while the window and its controls still exist.
    SaveFormLayout(this);
    // The groups delete their own panels, so they must go before the base class deletes the
    // remaining child widgets; the other way round the panels would be freed twice.
    FEdits.clear();
    FLayout = nullptr;
    FNode = nullptr;
}

// The stack is created first because each page builder uses FPages as the parent of its page.
void TBrevand::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FPages = new QStackedWidget(this);
    FPages->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(FPages);
    FTabEdit = buildEditPage();
    FTabList = buildListPage();
    FTabText = buildTextPage();
    FPages->addWidget(FTabEdit);
    FPages->addWidget(FTabList);
    FPages->addWidget(FTabText);
}

namespace {

QLabel *addHeader(QWidget *Page, QVBoxLayout *Layout, const QString &Name)
{
    auto *header = new QWidget(Page);
    header->setFixedHeight(HeaderHeight);
    // Without this the Base role set next would have no visible effect, as a plain child widget
    // does not paint its own background.
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto *headerLayout = new QHBoxLayout(header);
    auto *label = new QLabel(header);
    label->setObjectName(Name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    headerLayout->addWidget(label);
    Layout->addWidget(header);
    return label;
}

// Returns the empty row layout of the footer; the caller adds its buttons and stretches in display
// order.
QHBoxLayout *addFooter(QWidget *Page, QVBoxLayout *Layout)
{
    auto *footer = new QWidget(Page);
    footer->setFixedHeight(FooterHeight);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(8, 4, 8, 4);
    Layout->addWidget(footer);
    return footerLayout;
}

QPushButton *addButton(QWidget *Parent, QHBoxLayout *Layout, const QString &Name)
{
    auto *button = new QPushButton(Parent);
    button->setObjectName(Name);
    // Push buttons in a dialog are auto-default unless told otherwise, and would then become the
    // default button on getting the focus. Switching it off leaves the button marked by setDefault
    // in place.
    button->setAutoDefault(false);
    Layout->addWidget(button);
    return button;
}

QToolButton *addToolButton(
    QWidget *Parent, QHBoxLayout *Layout, const QString &Name, QStyle::StandardPixmap Icon)
{
    auto *button = new QToolButton(Parent);
    button->setObjectName(Name);
    button->setIcon(platform::widgets::StyleIcon(Icon));
    Layout->addWidget(button);
    return button;
}

} // namespace

QWidget *TBrevand::buildEditPage()
{
    auto *page = new QWidget(FPages);
    page->setObjectName(QStringLiteral("TabEdit"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FEditHeaderText = addHeader(page, layout, QStringLiteral("EditHeaderText"));

    FClientArea = new QScrollArea(page);
    FClientArea->setObjectName(QStringLiteral("PanelClientArea"));
    FClientArea->setWidgetResizable(true);
    FClientArea->setFrameShape(QFrame::NoFrame);
    FClientContent = new QWidget(FClientArea);
    FClientLayout = new QVBoxLayout(FClientContent);
    FClientLayout->setContentsMargins(0, 0, 0, 0);
    FClientLayout->setSpacing(0);
    // The content column is picture, layout choice, field groups, stretch. The first two are made
    // once and only shown or hidden; the groups come and go between them and the stretch.
    FBildView = new QLabel(FClientContent);
    FBildView->setObjectName(QStringLiteral("BildView"));
    FBildView->setFixedHeight(PictureHeight);
    FBildView->setAlignment(Qt::AlignCenter);
    FBildView->setContentsMargins(0, PictureMargin, 0, PictureMargin);
    // A label has no double-click signal, so eventFilter watches for the event.
    FBildView->installEventFilter(this);
    FBildView->hide();
    FClientLayout->addWidget(FBildView);

    FLayoutGroup = new QWidget(FClientContent);
    FLayoutGroup->setObjectName(QStringLiteral("LayoutGroup"));
    FLayoutGroup->setFixedHeight(LayoutGroupHeight);
    auto *groupLayout = new QHBoxLayout(FLayoutGroup);
    FLayoutLabel = new QLabel(FLayoutGroup);
    FLayoutLabel->setObjectName(QStringLiteral("LayoutLabel"));
    FLayoutSelect = new QComboBox(FLayoutGroup);
    FLayoutSelect->setObjectName(QStringLiteral("LayoutSelect"));
    FLayoutButton = new QToolButton(FLayoutGroup);
    FLayoutButton->setObjectName(QStringLiteral("LayoutButton"));
    FLayoutButton->setText(QStringLiteral("..."));
    groupLayout->addWidget(FLayoutLabel);
    groupLayout->addWidget(FLayoutSelect, 1);
    groupLayout->addWidget(FLayoutButton);
    FLayoutGroup->hide();
    FClientLayout->addWidget(FLayoutGroup);
    // The stretch must remain the last item: addGroup inserts relative to it.
    FClientLayout->addStretch(1);
    FClientArea->setWidget(FClientContent);
    layout->addWidget(FClientArea, 1);
    // Fires for changes by code as well as by the user, which is why code that sets the index
    // blocks signals or sets FIsInitialising. A standard exception is turned into a message here
    // rather than left to travel through Qt's event handling.
    connect(FLayoutSelect, &QComboBox::currentIndexChanged, this, [this] {
        try {
            LayoutSelected();
        } catch (const std::exception &error) {
            platform::dialogs::DialogService()->ShowMessage(
                QString::fromUtf8(error.what()), QString(), platform::dialogs::TMessageKind::Error);
        }
    });
    connect(FLayoutButton, &QToolButton::clicked, this, [this] {
        try {
            LayoutButtonClick();
        } catch (const std::exception &error) {
            platform::dialogs::DialogService()->ShowMessage(
                QString::fromUtf8(error.what()), QString(), platform::dialogs::TMessageKind::Error);
        }
    });

    QHBoxLayout *footer = addFooter(page, layout);
    // The panel, its label and its box come ready made; the dialog keeps the pointers and places
    // only the panel in the footer.
    const TInsertPanel insert = MakeInsertPanel(page);
    FInsertPanel = insert.Panel;
    FInsertLabel = insert.Label;
    FInsertAt = insert.Box;
    footer->addWidget(FInsertPanel);
    footer->addStretch(1);
    FButtonAccept = addButton(page, footer, QStringLiteral("ButtonAccept"));
    FButtonCancel = addButton(page, footer, QStringLiteral("ButtonCancel"));
    // An Enter key that reaches the dialog while the edit page is shown presses Cancel, not OK.
    FButtonCancel->setDefault(true);
    connect(FButtonAccept, &QPushButton::clicked, this, &QDialog::accept);
    connect(FButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

QWidget *TBrevand::buildListPage()
{
    auto *page = new QWidget(FPages);
    page->setObjectName(QStringLiteral("TabList"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    FListHeaderText = addHeader(page, layout, QStringLiteral("ListHeaderText"));
    FListNameLabel = new QLabel(page);
    FListNameLabel->setObjectName(QStringLiteral("ListNameLabel"));
    FListNameLabel->setContentsMargins(8, 4, 8, 0);
    layout->addWidget(FListNameLabel);
    FListTree = new QTreeWidget(page);
    FListTree->setObjectName(QStringLiteral("ListTree"));
    FListTree->setColumnCount(2);
    FListTree->setHeaderHidden(true);
    FListTree->setColumnHidden(1, true);
    FListTree->setRootIsDecorated(false);
    FListTree->setItemsExpandable(false);
    // Entries are edited in place in the tree, and all triggers are on, so a mere change of the
    // current item can start editing.
    FListTree->setEditTriggers(QAbstractItemView::AllEditTriggers);
    layout->addWidget(FListTree, 1);
    connect(FListTree, &QTreeWidget::currentItemChanged, this, [this] { updateListButtons(); });

    auto *typeGroup = new QWidget(page);
    typeGroup->setObjectName(QStringLiteral("ListTypeGroup"));
    auto *typeLayout = new QHBoxLayout(typeGroup);
    FListTypeLabel = new QLabel(typeGroup);
    FListTypeLabel->setObjectName(QStringLiteral("ListTypeLabel"));
    FListTypeEdit = new QComboBox(typeGroup);
    FListTypeEdit->setObjectName(QStringLiteral("ListTypeEdit"));
    typeLayout->addWidget(FListTypeLabel);
    typeLayout->addWidget(FListTypeEdit, 1);
    layout->addWidget(typeGroup);
    // Reacts to each index change, so translate blocks the signal while it refills this box.
    connect(FListTypeEdit, &QComboBox::currentIndexChanged, this,
        [this](int Index) { listTypeEditChange(Index); });

    QHBoxLayout *footer = addFooter(page, layout);
    FButtonListInsert = addToolButton(
        page, footer, QStringLiteral("ButtonListInsert"), QStyle::SP_FileDialogNewFolder);
    FButtonListRemove
        = addToolButton(page, footer, QStringLiteral("ButtonListRemove"), QStyle::SP_TrashIcon);
    FButtonListUp = addToolButton(page, footer, QStringLiteral("ButtonListUp"), QStyle::SP_ArrowUp);
    FButtonListDown
        = addToolButton(page, footer, QStringLiteral("ButtonListDown"), QStyle::SP_ArrowDown);
    footer->addStretch(1);
    FButtonListBack = addButton(page, footer, QStringLiteral("ButtonListBack"));
    connect(FButtonListInsert, &QToolButton::clicked, this, [this] { listInsert(); });
    connect(FButtonListRemove, &QToolButton::clicked, this, [this] { listRemove(); });
    connect(FButtonListUp, &QToolButton::clicked, this, [this] { listMove(true); });
    connect(FButtonListDown, &QToolButton::clicked, this, [this] { listMove(false); });
    connect(FButtonListBack, &QPushButton::clicked, this, [this] { listBack(); });

    const TWarnCallout warning = MakeWarnCallout(this);
    FWarnPanel = warning.Panel;
    FWarnText = warning.Text;
    FListWarnPopup = warning.Popup;
    return page;
}

QWidget *TBrevand::buildTextPage()
{
    auto *page = new QWidget(FPages);
    page->setObjectName(QStringLiteral("TabText"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    FTextHeaderText = addHeader(page, layout, QStringLiteral("TextHeaderText"));
    FLabelTextCaption = new QLabel(page);
    FLabelTextCaption->setObjectName(QStringLiteral("LabelTextCaption"));
    FLabelTextCaption->setContentsMargins(8, 4, 8, 0);
    layout->addWidget(FLabelTextCaption);
    FTree = new QTreeWidget(page);
    FTree->setObjectName(QStringLiteral("Tree"));
    FTree->setColumnCount(1);
    FTree->setHeaderHidden(true);
    FTree->setItemsExpandable(false);
    FTree->setRootIsDecorated(false);
    // Unlike the list tree, this one only offers texts to choose from; its items cannot be edited.
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(FTree, 1);
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { updateApplyButton(); });
    // A double-click on a child item works like the Apply button. Top-level items have no parent
    // and are ignored.
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *Item) {
        if (Item && Item->parent())
            buttonTextTabClick(true);
    });
    FTreeFilter = new QLineEdit(page);
    FTreeFilter->setObjectName(QStringLiteral("TreeFindPanel"));
    FTreeFilter->setClearButtonEnabled(true);
    layout->addWidget(FTreeFilter);
    connect(FTreeFilter, &QLineEdit::textChanged, this,
        [this](const QString &Filter) { filterTree(Filter); });
    QHBoxLayout *footer = addFooter(page, layout);
    footer->addStretch(1);
    FButtonApply = addButton(page, footer, QStringLiteral("ButtonApply"));
    FButtonTextBack = addButton(page, footer, QStringLiteral("ButtonTextBack"));
    connect(FButtonApply, &QPushButton::clicked, this, [this] { buttonTextTabClick(true); });
    connect(FButtonTextBack, &QPushButton::clicked, this, [this] { buttonTextTabClick(false); });
    return page;
}

// Sets the texts that do not depend on the item. It runs at each show, so a changed program
// language takes effect the next time the dialog opens.
void TBrevand::translate()
{
    FButtonListInsert->setToolTip(formText(LayoutFormTextId::EntryListInsertHint));
    FButtonListRemove->setToolTip(formText(LayoutFormTextId::EntryListRemoveHint));
    FButtonListDown->setToolTip(formText(LayoutFormTextId::EntryListDownHint));
    FButtonListUp->setToolTip(formText(LayoutFormTextId::EntryListUpHint));
    FTextHeaderText->setText(formText(LayoutFormTextId::EntryTextHeader));
    FInsertLabel->setText(formText(LayoutFormTextId::EntryInsertLabel));
    FLayoutLabel->setText(formText(LayoutFormTextId::EntryLayoutLabel));
    FTreeFilter->setPlaceholderText(text(TextId::FilterBoxInfo));
    FListHeaderText->setText(text(TextId::EntrySelectionListHeader));
    FListTypeLabel->setText(text(TextId::EntrySelectionKind));
    {
        // Clearing and refilling changes the index several times; unblocked, each change would run
        // listTypeEditChange as if the user had picked another kind.
        const QSignalBlocker blocker(FListTypeEdit);
        const int index = FListTypeEdit->currentIndex();
        FListTypeEdit->clear();
        FListTypeEdit->addItem(text(TextId::EntrySingleSelect));
        FListTypeEdit->addItem(text(TextId::EntryMultiSelect));
        // The index read before clearing is restored, so a chosen multiple selection (1) stays
        // chosen. On the first call the box is empty and the index is -1, which becomes 0, the
        // single selection.
        FListTypeEdit->setCurrentIndex(index < 0 ? 0 : index);
    }
    FButtonListBack->setText(text(TextId::Ok));
    FButtonAccept->setText(text(TextId::Ok));
    FButtonTextBack->setText(text(TextId::Cancel));
    FButtonCancel->setText(text(TextId::Cancel));
    FButtonApply->setText(text(TextId::Apply));
    // The program text marks line breaks with carriage returns; the label needs line feeds. The
    // panel is resized afterwards, since the new text may take more or less room.
    FWarnText->setText(QString(text(TextId::MsgMultiToSingleSelection)).replace(u'\r', u'\n'));
    FWarnPanel->adjustSize();
    setWindowTitle(text(TextId::ProgramTitle));
}

void TBrevand::showEvent(QShowEvent *Event)
{
    translate();
    // The dialog is reused, so it may still be on the list or text page from the last time.
    FPages->setCurrentWidget(FTabEdit);
    QDialog::showEvent(Event);
}

void TBrevand::keyPressEvent(QKeyEvent *Event)
{
    // The dialog closes only from the edit page.
    if (FPages->currentWidget() != FTabEdit
        && (Event->key() == Qt::Key_Escape || Event->key() == Qt::Key_Return
            || Event->key() == Qt::Key_Enter)) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// A double-click on the picture is handled here and consumed; other events go on to the base
// class.
bool TBrevand::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FBildView && Event->type() == QEvent::MouseButtonDblClick) {
        BildViewDblClick();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// The width is constant and the size fixed, so the user cannot resize the dialog. Only the height
// follows the fields.
void TBrevand::setClientHeight(int Height)
{
    setFixedSize(ClientWidth, Height);
}

// Reads FNode, FItemType and FTextReadonly, so Init has to set these first. Having a node means
// editing, having none means inserting. A row with read-only texts is announced as one to fill in
// rather than to edit.
void TBrevand::setHeaderText()
{
    const bool editing = FNode != nullptr;
    TextId id;
    switch (FItemType) {
    case citCategory:
        id = editing ? TextId::EntryEditCategory : TextId::EntryInsertCategory;
        break;
    case citImage:
        id = editing ? TextId::EntryEditImage : TextId::EntryInsertImage;
        break;
    case citNote:
        id = editing ? TextId::EntryEditNote : TextId::EntryInsertNote;
        break;
    case citTableHeader:
        id = editing ? TextId::EntryEditTableHeader : TextId::EntryInsertTableHeader;
        break;
    default:
        if (!editing)
            id = TextId::EntryInsertRow;
        else
            id = FTextReadonly ? TextId::EntryFillRow : TextId::EntryEditRow;
        break;
    }
    FEditHeaderText->setText(text(id));
}

// Prepares the dialog for one item and may be called again at any time, also by LayoutSelected for
// a new layout. Source, LayoutList and Node are kept as plain pointers and must outlive their use
// here. Without a layout nothing happens and the earlier state stays.
void TBrevand::Init(TCheckItemType ItemType, TCheckListBasePage *Source,
    TListLayoutList *LayoutList, TListLayout *Layout, TCheckListNode *Node)
{
    if (!Layout)
        return;
    // While set, LayoutSelected and LayoutButtonClick return at once.
    FIsInitialising = true;
    // A guard object rather than a plain assignment at the end, so the flag also drops when
    // something below throws; otherwise the layout handlers would stay dead.
    struct Done
    {
        bool &Flag;
        ~Done() { Flag = false; }
    } done { FIsInitialising };
    FLayoutList = LayoutList;
    FItemType = ItemType;
    FSource = Source;
    FNode = Node;
    const TCopyState state = Layout->CopyState();
    // A lock closes all fields. A link closes only the texts that belong to the list itself and
    // leaves edit, date and time fields open. With csItem or csCopy both flags are false and the
    // fields are all open.
    FEditReadonly = state == csLock;
    FTextReadonly = state == csLink || state == csLock;
    setHeaderText();
    // Another list may bring a layout at the address of a freed one with the same update
    // number; fields made for another copy state would keep the wrong read-only state.
    if (Layout != FLayout || Layout->UpdateID() != FLayoutUpdateID
        || int(state) != FGroupsCopyState || !rebindGroups(Layout))
        buildGroups(Layout);
    // Stored only after the comparison above, which needs the value of the previous call. The
    // comparison also tries rebindGroups last, because that call changes the groups when it
    // succeeds.
    FGroupsCopyState = int(state);
    // The cast yields null for a missing node as well as for one of another kind, and the picture
    // part is skipped in both cases.
    if (auto *picture = dynamic_cast<TCheckListBildNode *>(Node)) {
        FFileName = picture->FileName();
        FBildView->setToolTip((FFileName + text(TextId::EntryImageCaptionSuffix)).trimmed());
        // A picture that cannot be loaded must not keep the item from being edited: any exception
        // counts as no picture, and the view stays blank.
        std::unique_ptr<QImage> image;
        try {
            image = picture->GetImage();
        } catch (...) {
            image.reset();
        }
        // Kept at full size for the separate picture window. The view gets a scaled copy that fits
        // 640 by 150 - 2 * 4 = 142 pixels, so a picture of 1280 by 720 is shown as 252 by 142.
        FPicture = image ? *image : QImage();
        FBildView->setPixmap(FPicture.isNull()
                ? QPixmap()
                : QPixmap::fromImage(FPicture.scaled(ClientWidth, PictureHeight - 2 * PictureMargin,
                    Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // Runs even when the old groups were kept, since they still show the values of the previous
    // item.
    fillValues();
    FPages->setCurrentWidget(FTabEdit);
}

// Destroying the groups deletes their panels, edits and list copies, so no pointer into them may
// be used afterwards.
void TBrevand::clearGroups()
{
    FEdit = nullptr;
    FList = nullptr;
    FEdits.clear();
}

TEditGroup *TBrevand::addGroup(std::unique_ptr<TEditGroup> Group)
{
    TEditGroup *group = Group.get();
    // Inserts before the trailing stretch. With picture, layout choice and stretch present the
    // count is 3, so the first group goes to index 2, the next to 3, and the fields keep the order
    // in which they are created.
    FClientLayout->insertWidget(FClientLayout->count() - 1, group->Panel());
    FEdits.push_back(std::move(Group));
    return group;
}

// Makes a multi-line text field. Whether it is read-only is decided from the column's own copy
// state, in line with the flags Init takes from the layout.
TEditGroup *TBrevand::createMemoGroup(TListColumn *Column, int Top)
{
    Q_UNUSED(Top)
    auto group = std::make_unique<TEditGroup>(Column, FClientContent);
    auto *memo = new platform::widgets::TcxButtonMemo(group->Panel());
    memo->setObjectName(QStringLiteral("EditMemo"));
    // The group is not in FEdits yet, so the current size is the index addGroup will give it. The
    // button click hands this tag to MemoTextPropertiesButtonClick, so groups must be added in
    // creation order and never removed singly.
    memo->SetTag(int(FEdits.size()));
    const bool designText = Column->ColumnType() == lctMain || Column->ColumnType() == lctText;
    const TCopyState state = Column->CopyState();
    // Main and text columns are closed in a link as well as in a lock; an edit column is closed
    // only in a lock.
    const bool readOnly = (state == csLink && designText) || state == csLock;
    memo->SetWantReturns(Column->WantReturns());
    platform::widgets::TEditButton button;
    if (readOnly) {
        QPalette palette = memo->Memo()->palette();
        // A read-only memo would keep its white background; the button colour shows that it takes
        // no input. The button gets a disabled lock sign instead of the ellipsis.
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        memo->Memo()->setPalette(palette);
        memo->SetReadOnly(true);
        button.Kind = platform::widgets::TEditButton::GlyphButton;
        button.Glyph = ReadonlyIcon();
        button.Enabled = false;
    } else {
        button.Kind = platform::widgets::TEditButton::Ellipsis;
        button.Default = true;
    }
    memo->SetButton(0, button);
    connect(memo, &platform::widgets::TcxButtonMemo::ButtonClick, this,
        [this, memo] { MemoTextPropertiesButtonClick(memo->Tag()); });
    group->Panel()->layout()->addWidget(memo);
    group->Edit = memo;
    // The fixed height also sets the maximum height, which buildGroups reads to sum up the fields.
    // The main text gets the larger share.
    group->Panel()->setFixedHeight(Column->ColumnType() == lctMain ? FMajorHeight : FMinorHeight);
    return addGroup(std::move(group));
}

// Makes a field for an option list. The memo only displays the entries, so it is read-only in
// every case; changes are made in the list editor behind the button, on the copy in the group's
// Data.
TEditGroup *TBrevand::createListGroup(TListColumn *Column, int Top)
{
    Q_UNUSED(Top)
    auto group = std::make_unique<TEditGroup>(Column, FClientContent);
    auto *memo = new platform::widgets::TcxButtonMemo(group->Panel());
    memo->setObjectName(QStringLiteral("ListMemo"));
    memo->SetTag(int(FEdits.size()));
    memo->SetReadOnly(true);
    platform::widgets::TEditButton button;
    button.Kind = platform::widgets::TEditButton::GlyphButton;
    // Lists belong to the design like the main text, so they follow FTextReadonly and are closed
    // in a link too.
    if (FTextReadonly) {
        QPalette palette = memo->Memo()->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        memo->Memo()->setPalette(palette);
        button.Glyph = ReadonlyIcon();
        button.Enabled = false;
    } else {
        button.Glyph = EditListIcon();
        button.Default = true;
    }
    memo->SetButton(0, button);
    connect(memo, &platform::widgets::TcxButtonMemo::ButtonClick, this,
        [this, memo] { MemoTextPropertiesButtonClick(memo->Tag()); });
    group->Panel()->layout()->addWidget(memo);
    group->Edit = memo;
    group->Panel()->setFixedHeight(FMinorHeight);
    return addGroup(std::move(group));
}

TEditGroup *TBrevand::createDateGroup(TListColumn *Column, int Top)
{
    Q_UNUSED(Top)
    auto group = std::make_unique<TEditGroup>(Column, FClientContent);
    auto *edit = new QDateEdit(group->Panel());
    edit->setObjectName(QStringLiteral("DateEdit"));
    edit->setCalendarPopup(true);
    // The special text appears at the minimum date, so this date shows as blank and can stand for
    // no date. fillValues and Apply rely on the same constant.
    edit->setMinimumDate(NoDate);
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setReadOnly(FEditReadonly);
    group->Panel()->layout()->addWidget(edit);
    group->Edit = edit;
    // Taken after the edit was added to the layout, or the size hint would leave out its height.
    group->Panel()->setFixedHeight(group->Panel()->sizeHint().height());
    return addGroup(std::move(group));
}

TEditGroup *TBrevand::createTimeGroup(TListColumn *Column, int Top)
{
    Q_UNUSED(Top)
    auto group = std::make_unique<TEditGroup>(Column, FClientContent);
    auto *edit = new QTimeEdit(group->Panel());
    edit->setObjectName(QStringLiteral("TimeEdit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setReadOnly(FEditReadonly);
    // The first change turns the blank into a real time. fillValues therefore blocks the signals
    // when it sets a time itself.
    connect(edit, &QTimeEdit::userTimeChanged, edit, [edit] { setTimeEmpty(edit, false); });
    group->Panel()->layout()->addWidget(edit);
    group->Edit = edit;
    group->Panel()->setFixedHeight(group->Panel()->sizeHint().height());
    return addGroup(std::move(group));
}

bool TBrevand::rebindGroups(TListLayout *Layout)
{
    // A layout freed with its list may be followed by another one at the same address with
    // the same update count: the groups are taken over only when the columns match by
    // position and kind, and then point at this layout's columns.
    if (Layout->ColumnCount() != FLayoutColumnCount || FGroupPositions.size() != FEdits.size())
        return false;
    for (size_t i = 0; i < FEdits.size(); ++i) {
        const int position = FGroupPositions[i];
        // Guards the GetColumn call below against a position outside this layout.
        if (position < 0 || position >= Layout->ColumnCount())
            return false;
        TListColumn *column = Layout->GetColumn(position);
        // The old column objects may be gone: only what was noted of them is compared.
        if (column->ColumnType() != FGroupTypes[i] || column->EditState() == eaRemove)
            return false;
    }
    // A second pass, started only when all columns have matched, so a false result never leaves
    // some groups pointing at the new columns and some at the old ones.
    for (size_t i = 0; i < FEdits.size(); ++i)
        FEdits[i]->SetColumn(Layout->GetColumn(FGroupPositions[i]));
    return true;
}

// Discards the fields and makes new ones for Layout, then sizes the dialog to them. It reads
// FItemType, FNode, FLayoutList and the read-only flags, so Init sets those first. What it notes
// about the layout is what Init and rebindGroups later compare to decide whether the groups can be
// kept.
void TBrevand::buildGroups(TListLayout *Layout)
{
    clearGroups();
    FGroupPositions.clear();
    FGroupTypes.clear();
    FLayoutColumnCount = Layout->ColumnCount();
    FLayoutUpdateID = Layout->UpdateID();
    FLayout = Layout;
    // With four or more columns the text fields are made lower, so that more of them fit before
    // the area has to scroll.
    if (Layout->ColumnCount() >= 4) {
        FMajorHeight = 80;
        FMinorHeight = 70;
    } else {
        FMajorHeight = 120;
        FMinorHeight = 100;
    }
    const TCopyState state = Layout->CopyState();
    // Only entries and table headers offer a choice of layout, and only where the copy state
    // allows a change.
    const bool layoutVisible
        = (FItemType == citEntry || FItemType == citTableHeader) && isEditableCopyState(state);
    FLayoutGroup->setVisible(layoutVisible);
    int total = 0;
    // A picture node shows the picture and one text field, for the column at index 2; its other
    // columns get none. A new picture has no node yet, so it takes the column loop below.
    if (dynamic_cast<TCheckListBildNode *>(FNode) && Layout->ColumnCount() > 2) {
        FBildView->show();
        TEditGroup *group = createMemoGroup(Layout->GetColumn(2), PictureHeight);
        FGroupPositions.push_back(2);
        FGroupTypes.push_back(Layout->GetColumn(2)->ColumnType());
        // With three columns and a column at index 2 that is not the main text, this gives 100 +
        // 150 + 8 + 14 = 272, and with header and footer a dialog height of 368.
        total = group->Panel()->maximumHeight() + PictureHeight + 2 * PictureMargin + 14;
    } else {
        FBildView->hide();
        for (int position = 0; position < Layout->ColumnCount(); ++position) {
            TListColumn *column = Layout->GetColumn(position);
            // A column pending removal counts for the heights but gets no field.
            if (column->EditState() == eaRemove)
                continue;
            TEditGroup *group = nullptr;
            switch (column->ColumnType()) {
            case lctMain:
            case lctText:
            case lctEdit:
                group = createMemoGroup(column, total);
                break;
            case lctDate:
                group = createDateGroup(column, total);
                break;
            case lctTime:
                group = createTimeGroup(column, total);
                break;
            case lctBoolsList:
            case lctCheckList:
            case lctRadioList:
                group = createListGroup(column, total);
                break;
            // These kinds have no field in this dialog, so group stays null.
            case lctNumbers:
            case lctBool:
                break;
            }
            if (group) {
                // Skipped columns make group index and column position differ: with the kinds
                // lctNumbers, lctMain and lctDate, groups 0 and 1 belong to positions 1 and 2. The
                // kind is noted as well, because the column object may be gone when rebindGroups
                // compares.
                FGroupPositions.push_back(position);
                FGroupTypes.push_back(column->ColumnType());
                total += group->Panel()->maximumHeight();
            }
        }
        // Caps the field area; what does not fit is reached by scrolling. The lower limit leaves
        // room for the layout choice added below: 756 + 44 = 800, the same as without it.
        total = std::min(total + 14, layoutVisible ? 756 : 800);
    }
    if (layoutVisible) {
        fillLayoutSelect(Layout);
        total += LayoutGroupHeight;
    }
    // Remembered so that the edit page can get its height back later. For one main and two text
    // columns with the layout choice it is 120 + 100 + 100 + 14 + 44 + 56 + 40 = 474.
    FDialogHeight = total + HeaderHeight + FooterHeight;
    setClientHeight(FDialogHeight);
    FClientContent->adjustSize();
}

// Loads each field from FNode, or empties it when there is no node. Texts and edits are looked up
// by the column's ValueID, so a value follows its column into another layout that has a column
// with the same ID.
void TBrevand::fillValues()
{
    for (const auto &group : FEdits) {
        TListColumn *column = group->Column();
        const QUuid &id = column->ValueID();
        // Null for date and time groups, which do not use it; their cases cast the edit to its own
        // type.
        auto *memo = qobject_cast<platform::widgets::TcxButtonMemo *>(group->Edit);
        switch (column->ColumnType()) {
        case lctBoolsList:
        case lctCheckList:
        case lctRadioList:
            // Drops the working copy of the previous item before a new one is made.
            group->Data.reset();
            if (FNode) {
                // A preview node takes its lists from fixed IDs, one for radio lists and one for
                // the check kinds, not from the column's ID.
                TOptionList *list = nullptr;
                if (FNode->IsPreview())
                    list = FNode->GetList(column->ColumnType() == lctRadioList ? PreviewRadioListID
                                                                               : PreviewCheckListID,
                        column->ColumnType());
                else
                    list = FNode->GetList(id, column->ColumnType());
                // The editor changes this clone and Apply writes it back, so leaving with Cancel
                // keeps the node's own list as it was.
                group->Data = list->Clone(false);
                memo->SetText(ListMemoText(*group->Data));
            } else {
                // A new item starts with an empty list of the matching button kind, so the list
                // editor and Apply have something to work on.
                group->Data = std::make_unique<TOptionList>(
                    id, column->ColumnType() == lctRadioList ? btRadio : btCheck);
                memo->SetText(QString());
            }
            break;
        case lctMain:
            memo->SetText(FNode ? FNode->MainText() : QString());
            break;
        case lctText:
            if (!FNode)
                memo->SetText(QString());
            else if (FNode->IsPreview())
                memo->SetText(QStringLiteral("At vero eos et accusam et justo."));
            else {
                const QVariant value = FNode->Texts().GetValue(id);
                memo->SetText(db::VarIsEmptyOrNull(value) ? QString() : value.toString());
            }
            break;
        case lctEdit:
            if (FNode && dynamic_cast<TCheckListBildNode *>(FNode))
                memo->SetText(FNode->MainText());
            else {
                const QVariant value = FNode ? FNode->Edits().GetValue(id) : QVariant();
                memo->SetText(db::VarIsEmptyOrNull(value) ? QString() : value.toString());
            }
            break;
        case lctDate: {
            auto *edit = static_cast<QDateEdit *>(group->Edit);
            const QVariant value = FNode ? FNode->Edits().GetValue(id) : QVariant();
            const QDate date = db::VarIsEmptyOrNull(value)
                ? QDate()
                : platform::rtl::ToQDate(db::VarToDateTime(value));
            edit->setDate(date.isValid() ? date : NoDate);
            break;
        }
        case lctTime: {
            auto *edit = static_cast<QTimeEdit *>(group->Edit);
            const QVariant value = FNode ? FNode->Edits().GetValue(id) : QVariant();
            const bool empty = db::VarIsEmptyOrNull(value);
            // Setting the time would otherwise run the handler that marks the field as filled. The
            // flag is then set explicitly to match the stored value, so a stored midnight shows as
            // 00:00 and a missing one as blank.
            const QSignalBlocker blocker(edit);
            edit->setTime(empty ? QTime(0, 0) : platform::rtl::ToQTime(db::VarToDateTime(value)));
            setTimeEmpty(edit, empty);
            break;
        }
        case lctNumbers:
        case lctBool:
            break;
        }
    }
}

// Writes the fields into Node, which need not be the node they were loaded from, such as when a
// new one was just created. Init must have run before, as the groups and FLayout come from it.
// True means that something was open for writing, not that a value differs from before.
bool TBrevand::Apply(TCheckListNode *Node)
{
    if (!Node)
        return false;
    bool itemChanged = false;
    bool dataChanged = false;
    bool changed = false;
    // A node without list infos is treated as an ordinary item, so its layout may be set.
    const TCopyState listState = Node->ListInfos() ? Node->ListInfos()->CopyState : csItem;
    if ((Node->ItemType() == citEntry || Node->ItemType() == citTableHeader)
        && isEditableCopyState(listState)) {
        // Comes before the values, so the node already has the layout whose columns the loop below
        // goes through.
        if (Node->Layout() != FLayout)
            Node->SetLayout(FLayout);
        itemChanged = true;
        changed = true;
    }
    for (const auto &group : FEdits) {
        TListColumn *column = group->Column();
        const QUuid &id = column->ValueID();
        auto *memo = qobject_cast<platform::widgets::TcxButtonMemo *>(group->Edit);
        // Assumed true and withdrawn by the cases that write nothing because they are read-only or
        // have no field.
        bool written = true;
        switch (column->ColumnType()) {
        case lctBoolsList:
        case lctCheckList:
        case lctRadioList:
            if (FTextReadonly || !group->Data) {
                written = false;
                break;
            }
            // The changes made in the list editor reach the node here, from the working copy made
            // in fillValues.
            Node->GetList(id, column->ColumnType())->Apply(*group->Data, false);
            itemChanged = true;
            break;
        case lctMain:
            if (FTextReadonly) {
                written = false;
                break;
            }
            Node->SetText(memo->Text());
            itemChanged = true;
            break;
        case lctText:
            if (FTextReadonly) {
                written = false;
                break;
            }
            Node->Texts().SetValue(id, memo->Text());
            itemChanged = true;
            break;
        case lctEdit:
            if (FEditReadonly) {
                written = false;
                break;
            }
            // A picture keeps the text of its edit column as its main text, which matches where
            // fillValues reads it.
            if (Node->ItemType() == citImage)
                Node->SetText(memo->Text());
            else
                Node->Edits().SetValue(id, memo->Text());
            dataChanged = true;
            break;
        case lctDate: {
            if (FEditReadonly) {
                written = false;
                break;
            }
            const QDate date = static_cast<QDateEdit *>(group->Edit)->date();
            // The field shows the day only: while it shows the stored day, the stored value
            // stays, time of day included.
            const QVariant stored = Node->Edits().GetValue(id);
            const QDate storedDate = db::VarIsEmptyOrNull(stored)
                ? QDate()
                : platform::rtl::ToQDate(db::VarToDateTime(stored));
            // If 5 March 14:30 is stored and the field still shows 5 March, writing would cut the
            // value to midnight. With nothing stored the field shows NoDate, and the comparison
            // with NoDate leaves it unset.
            if (date == (storedDate.isValid() ? storedDate : NoDate))
                break;
            Node->Edits().SetValue(id,
                date == NoDate ? db::VarNull()
                               : db::VarFromDateTime(platform::rtl::FromQDate(date)));
            dataChanged = true;
            break;
        }
        case lctTime: {
            if (FEditReadonly) {
                written = false;
                break;
            }
            auto *edit = static_cast<QTimeEdit *>(group->Edit);
            // A time is stored as the fraction of a day, not as a date-time.
            Node->Edits().SetValue(id,
                edit->property("empty").toBool()
                    ? db::VarNull()
                    : QVariant(double(platform::rtl::FromQTime(edit->time()))));
            dataChanged = true;
            break;
        }
        case lctNumbers:
        case lctBool:
            written = false;
            break;
        }
        if (written)
            changed = true;
    }
    // The two checks are kept apart: list, main text, text and layout changes count as item
    // changes, while edit, date and time values count as data. Each check runs once after the
    // loop, when all fields are written.
    if (itemChanged)
        Node->CheckItemChanged();
    if (dataChanged)
        Node->CheckDataChanged();
    if (changed)
        Node->Invalidate();
    return changed;
}

// --- layout choice ---

namespace {

// The layouts LayoutSelect lists, in its order.
QList<TListLayout *> listedLayouts(const TListLayoutList *List)
{
    // The box index counts only the layouts collected here. With A, B and C in the list and B
    // pending removal, C is at index 1 in the box but third in the list, so an index must be
    // translated through this function and not used on the list directly.
    QList<TListLayout *> result;
    if (!List)
        return result;
    for (const auto &layout : *List) {
        if (layout->EditState() != eaRemove)
            result.append(layout.get());
    }
    return result;
}

} // namespace

void TBrevand::fillLayoutSelect(TListLayout *Layout)
{
    // Refilling moves the current index, which would otherwise run LayoutSelected in the middle of
    // buildGroups.
    const QSignalBlocker blocker(FLayoutSelect);
    FLayoutSelect->setUpdatesEnabled(false);
    FLayoutSelect->clear();
    const QList<TListLayout *> layouts = listedLayouts(FLayoutList);
    for (TListLayout *layout : layouts)
        FLayoutSelect->addItem(QLatin1Char(' ') + layout->DisplayName());
    // A layout that is not listed gives -1, which leaves the box without a selection.
    FLayoutSelect->setCurrentIndex(int(layouts.indexOf(Layout)));
    FLayoutSelect->setUpdatesEnabled(true);
}

// Switches the dialog to the layout chosen in the box. The fields are made anew and loaded from
// the node again, and an unchanged choice does nothing.
void TBrevand::LayoutSelected()
{
    if (FIsInitialising)
        return;
    // The page's copy state comes first, then that of the list the layouts belong to; with neither
    // the item counts as an ordinary one.
    const TCopyState state = FSource             ? FSource->CopyState()
        : FLayoutList && FLayoutList->ListInfo() ? FLayoutList->ListInfo()->CopyState
                                                 : csItem;
    if (!isEditableCopyState(state))
        return;
    // An index outside the list, such as -1 for no selection, gives a null pointer, which the next
    // test catches.
    TListLayout *layout = listedLayouts(FLayoutList).value(FLayoutSelect->currentIndex());
    if (!layout || layout == FLayout)
        return;
    // Rebuilt in place: hiding a modal window would end it.
    setUpdatesEnabled(false);
    Init(FItemType, FSource, FLayoutList, layout, FNode);
    setUpdatesEnabled(true);
}

// Opens the layout dialog on the layout chosen in the box and then brings this dialog in line with
// the result. Two cases follow: the layouts themselves were changed, or another one was merely
// picked.
void TBrevand::LayoutButtonClick()
{
    if (FIsInitialising || !FLayout || !isEditableCopyState(FLayout->CopyState()) || !FSource)
        return;
    TListLayout *selected = listedLayouts(FLayoutList).value(FLayoutSelect->currentIndex());
    // Remembered before the dialog opens, because the layouts may be changed there; the ID can
    // still find the layout afterwards when a pointer no longer can.
    const QString uniqueID = selected ? selected->UniqueID() : FLayout->UniqueID();
    const bool ok = FSource->ShowLayoutDialog(
        false, teSelect, selected && FLayoutList ? FLayoutList->IndexOf(selected) : -1);
    if (FLayoutForm && FLayoutForm->HasChanges()) {
        FIsInitialising = true;
        // The search for a layout to show goes from the one picked, through the one used before,
        // to the node's own or the list's default.
        TListLayout *layout = ok ? FLayoutForm->SelectedLayout() : nullptr;
        if (!layout)
            layout = FLayoutList->GetItemByUniqueID(uniqueID);
        if (!layout)
            layout = FNode ? FNode->FindItemLayout(FLayoutList) : FLayoutList->DefaultLayout();
        fillLayoutSelect(layout);
        FIsInitialising = false;
        // Edited columns need new fields even if the same layout stays chosen. Without this,
        // LayoutSelected would see no difference and return; it also makes Init build the groups
        // instead of keeping them.
        FLayout = nullptr;
        LayoutSelected();
    } else if (ok && FLayoutForm && FLayoutForm->SelectedLayout()) {
        {
            // Setting the index would already call LayoutSelected through the signal. It is
            // blocked so that the call below is the only one.
            const QSignalBlocker blocker(FLayoutSelect);
            FLayoutSelect->setCurrentIndex(
                int(listedLayouts(FLayoutList).indexOf(FLayoutForm->SelectedLayout())));
        }
        LayoutSelected();
    }
}

// GroupIndex is the tag given to the memo when its group was made. List columns open the list
// editor and text columns the text page; other kinds have no such button.
void TBrevand::MemoTextPropertiesButtonClick(int GroupIndex)
{
    try {
        if (GroupIndex < 0 || GroupIndex >= int(FEdits.size()))
            return;
        TEditGroup *group = FEdits[size_t(GroupIndex)].get();
        switch (group->Column()->ColumnType()) {
        case lctBoolsList:
        case lctCheckList:
        case lctRadioList:
            showListEditor(group);
            break;
        case lctMain:
        case lctText:
        case lctEdit:
            showTextLookup(group);
            break;
        default:
            break;
        }
    } catch (...) {
        // If opening a page fails halfway, the dialog returns to the edit page at the height
        // worked out by buildGroups, with the layout handlers active again. The exception ends
        // here, so the user can go on editing.
        FIsInitialising = false;
        setClientHeight(FDialogHeight);
        FPages->setCurrentWidget(FTabEdit);
    }
}

// Shows the unscaled picture in its own modal window, headed by the file name. Both were set by
// Init for the last picture node; without the window the double-click has no effect.
void TBrevand::BildViewDblClick()
{
    if (!FBildForm)
        return;
    FBildForm->SetPicture(FPicture);
    FBildForm->SetHeaderText(FFileName);
    FBildForm->exec();
}

} // namespace checklists
