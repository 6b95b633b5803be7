/*
 * Lists stored pictures in a tree grouped by list, with a filter, a text search, a preview and
 * export to files. The filter kind fills the value box, the chosen value fills the tree, and the
 * current row fills the preview. FFilter runs parallel to the value box, FChecks holds the marked
 * rows, and FPreviewBytes holds the stored bytes of the picture on show. Row changes made while
 * loading are muted by FLoading. Work started by the user that reads the database or writes files
 * mostly runs through guarded, which turns exceptions into messages.
 */
#include "checklists/ui/BildListForm.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseTypes.h"
#include "checklists/model/CheckListNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/ListDialogTexts.h"
#include "checklists/ui/PictureExport.h"
#include "checklists/ui/UiTexts.h"
#include "platform/dialogs/DialogService.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/NaturalCompare.h"
#include "platform/widgets/CalloutPopup.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

namespace checklists {

using platform::dialogs::DialogService;
using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;
using platform::rtl::TDateTime;

// The preview: the picture stretched proportionally into the widget.
class TPictureView : public QWidget
{
public:
    explicit TPictureView(QWidget *Parent)
        : QWidget(Parent)
    {
        setMinimumSize(200, 150);
    }
    void SetImage(const QImage &Image)
    {
        FImage = Image;
        update();
    }
    const QImage &Image() const { return FImage; }
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        if (FImage.isNull())
            return;
        // Fits the picture into the widget in both directions, so small ones are enlarged: 400x300
        // in a view of 200x200 is drawn as 200x150 with its top at 25.
        const QSize size = FImage.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(
            QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, FImage);
    }
    void mouseDoubleClickEvent(QMouseEvent *) override
    {
        if (OnDblClick)
            OnDblClick();
    }

private:
    QImage FImage;
};

namespace {

// The record ID and the raw date are kept under their own roles, apart from the displayed text, so
// that lookups and sorting do not depend on formatting.
constexpr int IdRole = Qt::UserRole;
constexpr int DateRole = Qt::UserRole + 1;

// 9999-12-31 23:59:59.999 and 0100-01-01, the bounds of a date-time.
const TDateTime MaxDate = platform::rtl::EncodeDateTime(9999, 12, 31, 23, 59, 59, 999);
const TDateTime MinDate = platform::rtl::EncodeDate(100, 1, 1);

// Top-level rows are the groups and their children the pictures; many methods rely on this
// two-level shape. A null item is no group.
bool isGroup(const QTreeWidgetItem *Item)
{
    return Item && !Item->parent();
}

// A row of the picture tree. Rows order themselves by the tree's sort column: by date (a
// group by its earliest picture when the tree sorts descending, by its latest when
// ascending) or by natural name order. Qt applies the direction by itself.
class PictureItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem &Other) const override
    {
        const QTreeWidget *tree = treeWidget();
        // Columns other than the date sort by name, as does a row that is not in a tree yet.
        const int column = tree ? tree->sortColumn() : TBildListForm::ColumnName;
        if (column == TBildListForm::ColumnDate) {
            const bool descending = tree->header()->sortIndicatorOrder() == Qt::DescendingOrder;
            return dateKey(*this, descending) < dateKey(Other, descending);
        }
        const QString a = text(TBildListForm::ColumnName);
        const QString b = Other.text(TBildListForm::ColumnName);
        // Digits inside names compare as numbers, so "Bild2" comes before "Bild10".
        return platform::rtl::StrCmpLogicalW(a, b) < 0;
    }

    static TDateTime dateKey(const QTreeWidgetItem &Item, bool Descending)
    {
        if (!isGroup(&Item))
            return Item.data(TBildListForm::ColumnDate, DateRole).toDouble();
        // Starts from the opposite bound so that the first child's date replaces it. A group with
        // dates 45000 and 45010 has the key 45000 when sorting descending and 45010 when
        // ascending. A group without pictures keeps the bound itself.
        TDateTime key = Descending ? MaxDate : MinDate;
        for (int i = 0; i < Item.childCount(); ++i) {
            const TDateTime date
                = Item.child(i)->data(TBildListForm::ColumnDate, DateRole).toDouble();
            key = Descending ? std::min(key, date) : std::max(key, date);
        }
        return key;
    }
};

// Closes a query when it goes out of scope.
struct QueryCloser
{
    db::TDatabaseQuery *Query;
    // Closes without a test, so Query must not be null.
    ~QueryCloser() { Query->Close(); }
};

QString dateText(TDateTime Value)
{
    // A missing date is held as 0 and shown as an empty cell, not as a day in the distant past.
    if (Value <= 0)
        return QString();
    return platform::rtl::ToQDateTime(Value).toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

// A stored picture text: RTF shown formatted, anything else as plain text.
void showText(QTextBrowser *View, const QString &Text)
{
    // The stored text itself tells its kind by the RTF opening. When reading fails, the catch
    // falls through to the plain display at the end, so the user still sees the content.
    if (Text.startsWith(QLatin1String("{\\rtf"))) {
        try {
            platform::richtext::RichDocument document;
            platform::richtext::RtfReader::read(document, Text.toUtf8());
            View->setHtml(document.body()->toHtml());
            return;
        } catch (const std::exception &) {
            // A damaged text is shown as it is stored.
        }
    }
    View->setPlainText(Text);
}

} // namespace

TBildListForm::TBildListForm(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("BildListForm"));
    resize(900, 620);

    HeaderLabel = new QLabel(this);
    HeaderLabel->setObjectName(QStringLiteral("HeaderLabel"));
    QFont headerFont = HeaderLabel->font();
    headerFont.setBold(true);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.4);
    HeaderLabel->setFont(headerFont);

    FilterType = new QComboBox(this);
    FilterType->setObjectName(QStringLiteral("FilterType"));
    // Four blank entries hold the places; retranslate gives them their texts. Their index is the
    // filter kind used throughout: 0 list, 1 project, 2 draft, 3 all.
    FilterType->addItems({ QString(), QString(), QString(), QString() });
    // Set before the signals are connected, so the choice of the default kind starts no database
    // query.
    FilterType->setCurrentIndex(1);
    FilterValue = new QComboBox(this);
    FilterValue->setObjectName(QStringLiteral("FilterValue"));
    FilterValue->setMinimumWidth(300);

    DataTree = new QTreeWidget(this);
    DataTree->setObjectName(QStringLiteral("DataTree"));
    DataTree->setColumnCount(4);
    DataTree->setIconSize(QSize(120, 90));
    DataTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataTree->setSelectionMode(QAbstractItemView::SingleSelection);
    DataTree->setUniformRowHeights(false);
    DataTree->setRootIsDecorated(true);
    DataTree->header()->setSectionResizeMode(ColumnBild, QHeaderView::Fixed);
    DataTree->header()->resizeSection(ColumnBild, 150);
    DataTree->header()->resizeSection(ColumnName, 160);
    DataTree->header()->resizeSection(ColumnDate, 110);
    DataTree->header()->setDefaultAlignment(Qt::AlignCenter);
    // The hidden column carries the record ID under IdRole, for groups and pictures alike.
    DataTree->setColumnHidden(ColumnID, true);
    DataTree->setSortingEnabled(true);
    DataTree->sortByColumn(ColumnName, Qt::AscendingOrder);

    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    FindEdit->setClearButtonEnabled(true);

    BildView = new TPictureView(this);
    BildView->setObjectName(QStringLiteral("BildView"));
    TextView = new QTextBrowser(this);
    TextView->setObjectName(QStringLiteral("TextView"));
    TextView->setReadOnly(true);
    TextView->setMaximumHeight(140);

    // The actions get their names here and their captions from retranslate, so a change of
    // language reaches them too.
    auto makeAction = [this](const char *Name) {
        auto *action = new QAction(this);
        action->setObjectName(QLatin1String(Name));
        return action;
    };
    ButtonImageListSelectAll = makeAction("ButtonImageListSelectAll");
    ButtonImageListSelectNone = makeAction("ButtonImageListSelectNone");
    ButtonImageListSelectInvert = makeAction("ButtonImageListSelectInvert");
    ButtonImageListExportFocus = makeAction("ButtonImageListExportFocus");
    ButtonImageListExport = makeAction("ButtonImageListExport");
    ButtonImageListDelete = makeAction("ButtonImageListDelete");
    ButtonImageListDelete->setVisible(false);

    CheckPopup = new QMenu(this);
    CheckPopup->setObjectName(QStringLiteral("CheckPopup"));
    CheckPopup->addActions(
        { ButtonImageListSelectAll, ButtonImageListSelectNone, ButtonImageListSelectInvert });
    SelectionPopup = new QMenu(this);
    SelectionPopup->setObjectName(QStringLiteral("SelectionPopup"));
    SelectionPopup->addAction(ButtonImageListExportFocus);
    SelectionPopup->addSeparator();
    SelectionPopup->addActions({ ButtonImageListExport, ButtonImageListDelete });

    ButtonCheck = new QToolButton(this);
    ButtonCheck->setObjectName(QStringLiteral("ButtonCheck"));
    ButtonCheck->setText(QStringLiteral("\u2611"));
    ButtonCheck->setMenu(CheckPopup);
    ButtonCheck->setPopupMode(QToolButton::InstantPopup);
    ButtonSelection = new QToolButton(this);
    ButtonSelection->setObjectName(QStringLiteral("ButtonSelection"));
    ButtonSelection->setMenu(SelectionPopup);
    ButtonSelection->setPopupMode(QToolButton::InstantPopup);
    ButtonSelection->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ButtonClose = new QPushButton(this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));

    WarnPopup = new platform::widgets::CalloutPopup(this);
    WarnPopup->setObjectName(QStringLiteral("WarnPopup"));
    WarnText = new QLabel(WarnPopup);
    WarnText->setObjectName(QStringLiteral("WarnText"));
    QFont warnFont = WarnText->font();
    warnFont.setBold(true);
    WarnText->setFont(warnFont);
    WarnPopup->SetPopupControl(WarnText);

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(FilterType);
    filterRow->addWidget(FilterValue, 1);
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addLayout(filterRow);
    leftLayout->addWidget(DataTree, 1);
    leftLayout->addWidget(FindEdit);
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(BildView, 1);
    rightLayout->addWidget(TextView);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto *footer = new QHBoxLayout;
    footer->addWidget(ButtonCheck);
    footer->addWidget(ButtonSelection);
    footer->addStretch(1);
    footer->addWidget(ButtonClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(HeaderLabel);
    layout->addWidget(splitter, 1);
    layout->addLayout(footer);

    // Connected after the controls have their first state. Handlers that reach the database go
    // through guarded, because an exception must not escape from a slot into Qt's event loop.
    connect(FilterType, &QComboBox::currentIndexChanged, this,
        [this] { guarded([this] { filterTypeChanged(); }); });
    connect(FilterValue, &QComboBox::currentIndexChanged, this,
        [this] { guarded([this] { LoadPictures(); }); });
    connect(DataTree, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *Current) { guarded([this, Current] { showPicture(Current); }); });
    // The tree reports each change of an item's data, not just of its check box. The column test
    // and FLoading keep the filling of the tree from being taken for marks set by the user.
    connect(DataTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *Item, int Column) {
        if (Column == ColumnBild && !FLoading)
            nodeCheckChanged(Item);
    });
    connect(FindEdit, &QLineEdit::textChanged, this, [this] { applyFind(); });
    connect(ButtonImageListSelectAll, &QAction::triggered, this, [this] { SelectAll(); });
    connect(ButtonImageListSelectNone, &QAction::triggered, this, [this] { SelectNone(); });
    connect(ButtonImageListSelectInvert, &QAction::triggered, this, [this] { SelectInvert(); });
    connect(ButtonImageListExportFocus, &QAction::triggered, this,
        [this] { guarded([this] { ExportFocus(); }); });
    connect(ButtonImageListExport, &QAction::triggered, this,
        [this] { guarded([this] { ExportSelect(); }); });
    connect(ButtonImageListDelete, &QAction::triggered, this, [this] { DeleteSelect(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    BildView->OnDblClick = [this] {
        // The tool tip holds the picture's name and is empty when nothing is shown, so it serves
        // both as the test for a picture and as the title handed on.
        if (!BildView->toolTip().isEmpty() && OnShowPicture)
            OnShowPicture(BildView->Image(), BildView->toolTip());
    };

    LoadFormLayout(this);
    FTranslate = MakeTranslateHandler([this](TTranslateType Kind) {
        // A change of the data language alone does not affect the window's own texts.
        if (Kind != langData)
            retranslate();
    });
    retranslate();
    RegisterTranslateHandler(FTranslate);
    // Brings the preview and the export action into their empty state; with a null item no query
    // is made.
    showPicture(nullptr);
    updateSelectionInfo();
}

TBildListForm::~TBildListForm()
{
    SaveFormLayout(this);
    // The handler captures this dialog and must be gone before the dialog is.
    UnregisterTranslateHandler(FTranslate);
}

// Maps a command number to an action and returns false for a number it does not know. Number 11
// runs the dialog modally, so that call returns after the dialog has closed.
bool TBildListForm::RunCommand(int Tag)
{
    switch (Tag) {
    case 11:
        exec();
        return true;
    case 12:
        SelectAll();
        return true;
    case 13:
        SelectNone();
        return true;
    case 14:
        SelectInvert();
        return true;
    case 15:
        DeleteSelect();
        return true;
    case 16:
        guarded([this] { ExportSelect(); });
        return true;
    case 17:
        guarded([this] { ExportFocus(); });
        return true;
    default:
        return false;
    }
}

void TBildListForm::retranslate()
{
    using Id = ListDialogTextId;
    const QString title = ProgramText(TextId::ProgramTitle);
    setWindowTitle(title.isEmpty() ? platform::dialogs::ApplicationTitle() : title);
    ButtonClose->setText(ProgramText(TextId::Close));
    HeaderLabel->setText(ListDialogText(Id::PictureListHeader));
    FindEdit->setPlaceholderText(ProgramText(TextId::FilterBoxInfo));
    DataTree->setHeaderLabels({ QString(), ListDialogText(Id::PictureListFileName),
        ListDialogText(Id::PictureListCreated), QString() });
    // The order must match the filter kinds, as the position in this array is the index in
    // FilterType.
    const Id kinds[]
        = { Id::FilterKindList, Id::FilterKindProject, Id::FilterKindDraft, Id::FilterKindAll };
    // Replaces the texts in place. The chosen index stays the same, so no reload is started.
    for (int i = 0; i < 4; ++i)
        FilterType->setItemText(i, ListDialogText(kinds[i]));
    ButtonImageListSelectAll->setText(UiText(UiTextId::ImageListSelectAllCaption));
    ButtonImageListSelectNone->setText(UiText(UiTextId::ImageListSelectNoneCaption));
    ButtonImageListSelectInvert->setText(UiText(UiTextId::ImageListSelectInvertCaption));
    ButtonImageListExportFocus->setText(UiText(UiTextId::ImageListExportFocusCaption));
    ButtonImageListExport->setText(UiText(UiTextId::ImageListExportCaption));
    ButtonImageListDelete->setText(UiText(UiTextId::ImageListDeleteCaption));
    // The label with the count of marks contains a translated word and is composed anew.
    updateSelectionInfo();
}

void TBildListForm::guarded(const std::function<void()> &Work)
{
    // Catches what derives from std::exception and shows its text; other exceptions pass through.
    // Work that was interrupted is not resumed.
    try {
        Work();
    } catch (const std::exception &e) {
        DialogService()->ShowMessage(QString::fromUtf8(e.what()), QString(), TMessageKind::Error);
    }
}

void TBildListForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // The values are read when the dialog is shown rather than at construction, so changes made in
    // the database in between are picked up.
    guarded([this] { LoadFilterValues(); });
}

void TBildListForm::filterTypeChanged()
{
    using Id = ListDialogTextId;
    const Id hints[]
        = { Id::FilterHintList, Id::FilterHintProject, Id::FilterHintDraft, Id::FilterHintAll };
    const int kind = FilterType->currentIndex();
    // Without a selection the index is -1, which must not be used to pick a hint.
    if (kind >= 0 && kind < 4)
        showFilterHint(ListDialogText(hints[kind]));
    LoadFilterValues();
}

void TBildListForm::showFilterHint(const QString &Text)
{
    // An open hint is closed first, so that the popup is measured and placed anew for the new
    // text. While the dialog is hidden there is nothing to attach it to, so just the text is set.
    if (WarnPopup->IsPopupVisible())
        WarnPopup->ClosePopup();
    WarnText->setText(Text);
    WarnText->adjustSize();
    if (isVisible())
        WarnPopup->Popup(FilterType, FilterType->rect());
}

void TBildListForm::LoadFilterValues()
{
    // Clearing and filling the box changes its index several times, and each change would call
    // LoadPictures. The signals are blocked, and the pictures are loaded once at the end.
    const QSignalBlocker blocker(FilterValue);
    FilterValue->setCurrentIndex(-1);
    FilterValue->clear();
    // Position n in FFilter holds the ID of entry n in the box, so both are emptied and filled
    // together.
    FFilter.clear();
    const int kind = FilterType->currentIndex();
    // The kind for all pictures needs no value; the box stays empty and is disabled.
    if (kind == 3) {
        FilterValue->setEnabled(false);
    } else {
        FilterValue->setEnabled(true);
        QString sql;
        // Each query offers the live records of its kind by name. IFNULL matters here: a
        // comparison of NULL with 1 gives NULL, and records without a state would drop out.
        if (kind == 0)
            sql = QStringLiteral("SELECT [ID], [TEXT] FROM [Strukture] WHERE [Type] in (3, 4, 5) "
                                 "AND IFNULL([State], 0) <> 1 ORDER BY [TEXT]");
        else if (kind == 1)
            sql = QStringLiteral("SELECT [ID], [TEXT] FROM [Strukture] WHERE [Type] = 1 AND "
                                 "IFNULL([State], 0) <> 1 ORDER BY [TEXT]");
        else
            sql = QStringLiteral("SELECT [ID], [TEXT] FROM [Strukture] WHERE [Type] = 2 AND "
                                 "IFNULL([State], 0) <> 1 ORDER BY [TEXT]");
        db::TDatabaseQuery *query = rowDatabase().OpenSQL(sql);
        QueryCloser closer { query };
        for (; !query->Eof(); query->Next()) {
            FFilter.append(query->FieldAsInt64(0, 0));
            FilterValue->addItem(QLatin1Char(' ') + query->FieldAsString(1, QString()));
        }
        // The first value is chosen at once, so a change of kind leads directly to a filled tree.
        // With no record the index stays at -1.
        if (FilterValue->count() > 0)
            FilterValue->setCurrentIndex(0);
    }
    LoadPictures();
}

void TBildListForm::LoadPictures()
{
    const int kind = FilterType->currentIndex();
    const int value = FilterValue->currentIndex();
    if (kind != 3 && (value < 0 || value >= FFilter.size())) {
        showPicture(nullptr);
        return;
    }
    // For the kind without a value the ID is not used; 0 just fills the variable.
    const int64_t chosen = kind == 3 ? 0 : FFilter.at(value);

    // While the tree is filled, change reports are muted, painting is paused and sorting is off.
    // Sorting during the filling would reorder the rows with each insertion.
    FLoading = true;
    DataTree->setUpdatesEnabled(false);
    DataTree->setSortingEnabled(false);
    // Shared by the normal way out and the catch, so a failed query does not leave the tree
    // frozen. Switching sorting on again sorts the new rows by the current column.
    const auto unlock = [this] {
        DataTree->setSortingEnabled(true);
        DataTree->setUpdatesEnabled(true);
        FLoading = false;
    };
    try {
        // FChecks holds pointers to rows, so it is emptied before the tree deletes them.
        FChecks.clear();
        DataTree->clear();
        struct Group
        {
            int64_t ID;
            QString Caption;
            bool IsNull;
        };
        QList<Group> groups;
        // A chosen list is itself the single group, and its caption comes from the box. The other
        // kinds query the lists that belong to the project or draft, or all live lists.
        if (kind == 0) {
            groups.append({ chosen, FilterValue->currentText(), false });
        } else {
            QString sql;
            QVariantList params;
            if (kind == 1) {
                sql = QStringLiteral("SELECT [ID], [TEXT] FROM [Strukture] WHERE [ProjID] = :p1 "
                                     "AND IFNULL([State], 0) <> 1 AND [Type] in (3, 4, 5) "
                                     "ORDER BY [TEXT]");
                params = { QVariant(qlonglong(chosen)) };
            } else if (kind == 2) {
                sql = QStringLiteral("SELECT [ID], [TEXT] FROM [Strukture] WHERE [ListID] = :p1 "
                                     "AND IFNULL([State], 0) <> 1 AND [Type] in (3, 4, 5) "
                                     "ORDER BY [TEXT]");
                params = { QVariant(qlonglong(chosen)) };
            } else {
                sql = QStringLiteral("SELECT [ID], [TEXT] FROM [Strukture] WHERE IFNULL([State], "
                                     "0) <> 1 AND [Type] in (3, 4, 5) ORDER BY [TEXT]");
            }
            // The query for all lists has no placeholder, so it is opened without parameters.
            db::TDatabaseQuery *query = params.isEmpty() ? rowDatabase().OpenSQL(sql)
                                                         : rowDatabase().OpenSQL(sql, params);
            QueryCloser closer { query };
            for (; !query->Eof(); query->Next())
                groups.append({ query->FieldAsInt64(0, 0), query->FieldAsString(1, QString()),
                    query->FieldIsNull(1) });
        }

        // Prepared once and opened again for each group with another ID, which saves building the
        // statement for every list.
        db::TDatabaseQuery *pictures = rowDatabase().GetQuery(
            QStringLiteral("SELECT [ID], [Icon], [Name], [CreatedFile] FROM [Images] WHERE "
                           "[FillID] = :p1 AND IFNULL([State], 0) <> 1"),
            QList<db::TFieldType> { db::ftLargeint }, db::pbByName);
        QueryCloser closer { pictures };
        pictures->Prepare();
        for (const Group &group : std::as_const(groups)) {
            auto *row = new PictureItem(DataTree);
            // A list without a text shows a question mark in its heading, while the name column,
            // used for sorting and searching, stays empty.
            const QString caption = group.IsNull ? QStringLiteral("?") : group.Caption;
            row->setText(ColumnBild, caption);
            row->setText(ColumnName, group.Caption);
            row->setData(ColumnID, IdRole, QVariant(qlonglong(group.ID)));
            // Groups are enabled but neither selectable nor checkable, so marks and the selection
            // stay with the pictures.
            row->setFlags(Qt::ItemIsEnabled);
            row->setFirstColumnSpanned(true);
            QFont font = row->font(ColumnBild);
            font.setBold(true);
            row->setFont(ColumnBild, font);
            // An ID of 0 or less belongs to no stored list; such a group stays without pictures.
            if (group.ID > 0) {
                pictures->SetParamInt64(0, group.ID);
                pictures->Open();
                for (; !pictures->Eof(); pictures->Next()) {
                    auto *picture = new PictureItem(row);
                    QPixmap icon;
                    icon.loadFromData(pictures->FieldAsBlob(1));
                    // An icon that cannot be decoded leaves the row without one; the row itself is
                    // still listed.
                    if (!icon.isNull())
                        picture->setIcon(ColumnBild, QIcon(icon));
                    picture->setText(ColumnName, pictures->FieldAsString(2, QString()));
                    const TDateTime created = readRowDate(*pictures, 3, 0);
                    // The raw value is stored for sorting beside the text. Sorted as text,
                    // "02.01.2024" would come before "15.12.2023".
                    picture->setData(ColumnDate, DateRole, created);
                    picture->setText(ColumnDate, dateText(created));
                    picture->setData(
                        ColumnID, IdRole, QVariant(qlonglong(pictures->FieldAsInt64(0, 0))));
                    picture->setText(ColumnID, QString::number(pictures->FieldAsInt64(0, 0)));
                    picture->setFlags(
                        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                    picture->setCheckState(ColumnBild, Qt::Unchecked);
                }
                // Closed after each group, so the next pass can set its ID and open the query
                // again.
                pictures->Close();
            }
            row->setHidden(row->childCount() == 0);
        }
        DataTree->expandAll();
    } catch (...) {
        unlock();
        throw;
    }
    unlock();
    // The new rows know nothing of a search text still in the field, so it is applied again. This
    // has to happen before the first visible picture is looked for.
    applyFind();

    QTreeWidgetItem *first = nullptr;
    QTreeWidgetItem *last = nullptr;
    for (QTreeWidgetItemIterator it(DataTree, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        if (!first)
            first = *it;
        last = *it;
    }
    if (first && last != first) {
        DataTree->scrollToItem(last);
        DataTree->scrollToItem(first);
    }
    // The first picture takes the focus, so the preview shows something.
    QTreeWidgetItem *focus = nullptr;
    for (QTreeWidgetItem *row : pictureRows()) {
        // The group is tested as well, because a hidden parent hides its rows without setting
        // their own flag.
        if (!row->isHidden() && !row->parent()->isHidden()) {
            focus = row;
            break;
        }
    }
    DataTree->setCurrentItem(focus);
    // Called directly as well, since the tree reports no change when the current item stays the
    // same, for example when it was null and stays null. With no picture left this empties the
    // preview.
    showPicture(focus);
    FChecks.clear();
    updateSelectionInfo();
}

// Gives the pictures in the tree's current sort order. Rows hidden by the search are included, so
// marking all reaches them too.
QList<QTreeWidgetItem *> TBildListForm::pictureRows() const
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < DataTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = DataTree->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j)
            rows.append(group->child(j));
    }
    return rows;
}

QTreeWidgetItem *TBildListForm::FocusedPicture() const
{
    QTreeWidgetItem *current = DataTree->currentItem();
    // A focused group counts as no picture, which spares the callers the distinction.
    return current && !isGroup(current) ? current : nullptr;
}

const QImage &TBildListForm::PreviewImage() const
{
    return BildView->Image();
}

// Brings preview, text, tool tip, export action and FPreviewBytes to the same picture. A null
// item, a group, or a record that no longer exists leads to the common empty state at the end.
void TBildListForm::showPicture(QTreeWidgetItem *Item)
{
    if (Item && !isGroup(Item)) {
        const qlonglong id = Item->data(ColumnID, IdRole).toLongLong();
        db::TDatabaseQuery *query = rowDatabase().OpenSQL(
            QStringLiteral("SELECT [File], [Text] FROM [Images] WHERE [ID]=:p1"), { QVariant(id) });
        QueryCloser closer { query };
        if (!query->Eof()) {
            ButtonImageListExportFocus->setEnabled(true);
            BildView->setToolTip(Item->text(ColumnName));
            showText(TextView, query->FieldAsString(1, QString()));
            // The stored bytes are kept beside the decoded image, so that ExportFocus writes the
            // file as it was stored and not the reduced preview.
            FPreviewBytes = query->FieldAsBlob(0);
            // A preview: decoded at the screen's size, however large the photo.
            const QSize screen
                = BildView->screen() ? BildView->screen()->size() : QSize(4096, 4096);
            BildView->SetImage(ReadPictureData(FPreviewBytes, screen));
            return;
        }
    }
    ButtonImageListExportFocus->setEnabled(false);
    BildView->SetImage(QImage());
    BildView->setToolTip(QString());
    TextView->clear();
    FPreviewBytes.clear();
}

void TBildListForm::nodeCheckChanged(QTreeWidgetItem *Item)
{
    // FChecks follows the check boxes in the order of marking. The test for an existing entry is
    // needed because a change of other data in this column also arrives here and would otherwise
    // add the row twice.
    if (Item->checkState(ColumnBild) == Qt::Unchecked)
        FChecks.removeAll(Item);
    else if (!FChecks.contains(Item))
        FChecks.append(Item);
    updateSelectionInfo();
}

void TBildListForm::updateSelectionInfo()
{
    // Export and deletion need at least one mark, so both are tied to the same condition.
    const bool marked = !FChecks.isEmpty();
    ButtonImageListDelete->setEnabled(marked);
    ButtonImageListExport->setEnabled(marked);
    ButtonSelection->setText(
        QString::number(FChecks.size()) + ListDialogText(ListDialogTextId::PictureListMarked));
}

// Changes just the check boxes. The tree reports each real change, and nodeCheckChanged updates
// FChecks from it, so this must not run while FLoading is set.
void TBildListForm::setChecks(const std::function<Qt::CheckState(Qt::CheckState)> &Change)
{
    for (QTreeWidgetItem *row : pictureRows())
        row->setCheckState(ColumnBild, Change(row->checkState(ColumnBild)));
}

void TBildListForm::SelectAll()
{
    setChecks([](Qt::CheckState) { return Qt::Checked; });
}

void TBildListForm::SelectNone()
{
    setChecks([](Qt::CheckState) { return Qt::Unchecked; });
}

void TBildListForm::SelectInvert()
{
    setChecks(
        [](Qt::CheckState State) { return State == Qt::Unchecked ? Qt::Checked : Qt::Unchecked; });
}

void TBildListForm::applyFind()
{
    const QString text = FindEdit->text().trimmed();
    for (int i = 0; i < DataTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = DataTree->topLevelItem(i);
        // A match on the group's name shows all its pictures. Otherwise a picture must match by
        // name or by the displayed date: "12.2023" finds one created on "15.12.2023 08:30". Empty
        // text matches everything.
        const bool groupMatches
            = text.isEmpty() || group->text(ColumnName).contains(text, Qt::CaseInsensitive);
        int shown = 0;
        for (int j = 0; j < group->childCount(); ++j) {
            QTreeWidgetItem *row = group->child(j);
            const bool match = groupMatches
                || row->text(ColumnName).contains(text, Qt::CaseInsensitive)
                || row->text(ColumnDate).contains(text, Qt::CaseInsensitive);
            row->setHidden(!match);
            shown += match ? 1 : 0;
        }
        // A group without a visible picture is hidden, which covers groups that have no pictures
        // at all.
        group->setHidden(shown == 0);
    }
}

void TBildListForm::ExportFocus()
{
    QTreeWidgetItem *focused = FocusedPicture();
    // Needs both the stored bytes and a picture that could be decoded from them; otherwise nothing
    // is offered for saving.
    if (!focused || FPreviewBytes.isEmpty() || PreviewImage().isNull())
        return;
    // The suffix is taken from the content of the bytes, not from the stored name. Where the
    // format yields none, png is used.
    QString suffix = PictureFormatSuffix(FPreviewBytes);
    if (suffix.isEmpty())
        suffix = QStringLiteral("png");
    // For jpg this gives "JPG|*.jpg;*.jpeg"; for png it is "PNG|*.png".
    const QString filter = suffix.toUpper() + QStringLiteral("|*.") + suffix
        + (suffix == QLatin1String("jpg") ? QStringLiteral(";*.jpeg") : QString());
    const QString name = PictureExportName(
        focused->text(ColumnName), focused->data(ColumnID, IdRole).toLongLong(), FPreviewBytes);
    QString path = DialogService()->ChooseSaveFile(QString(), name, filter);
    if (path.isEmpty())
        return;
    // Completes a name typed without a suffix: "photo" becomes "photo.jpg" for JPEG data. A suffix
    // the user typed is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;
    WriteExportFile(path, FPreviewBytes);
}

// Writes the marked pictures one after another into a chosen folder. A missing record or a refused
// overwrite skips that picture, whereas a failed write ends the whole export.
void TBildListForm::ExportSelect()
{
    if (FChecks.isEmpty())
        return;
    const QString folder = DialogService()->ChooseFolder(
        ListDialogText(ListDialogTextId::PictureListExportTo), QString());
    if (folder.isEmpty())
        return;
    const QDir target(folder);
    // Carried through the whole run, so that two pictures with the same stored name get different
    // file names.
    QSet<QString> taken;
    int written = 0;
    // In tree order, so the numbering of equal names follows what the user sees.
    for (QTreeWidgetItem *row : pictureRows()) {
        if (!FChecks.contains(row))
            continue;
        const qlonglong id = row->data(ColumnID, IdRole).toLongLong();
        db::TDatabaseQuery *query = rowDatabase().OpenSQL(
            QStringLiteral("SELECT [File], [Name] FROM [Images] WHERE [ID]=:p1"), { QVariant(id) });
        QByteArray bytes;
        QString stored;
        {
            // The block closes the query as soon as the values are copied, before a question to
            // the user can hold up the loop. Leaving by continue closes it as well.
            QueryCloser closer { query };
            if (query->Eof())
                continue;
            bytes = query->FieldAsBlob(0);
            stored = query->FieldAsString(1, QString());
        }
        const QString name = UniqueExportName(PictureExportName(stored, id, bytes), taken);
        const QString path = target.filePath(name);
        // The name holds no separator, so the file lies directly in the folder; a link
        // there would lead the write elsewhere.
        if (QFileInfo(path).absolutePath() != QFileInfo(target.absolutePath()).absoluteFilePath()
            || QFileInfo(path).isSymLink()) {
            DialogService()->ShowMessage(ListDialogText(ListDialogTextId::PictureExportFailed)
                                             .arg(name, QDir::toNativeSeparators(path)),
                QString(), TMessageKind::Error);
            continue;
        }
        // The default answer is No, so closing the question in haste does not replace a file. A
        // declined picture is not counted as written.
        if (QFileInfo::exists(path)
            && DialogService()->Ask(
                   ListDialogText(ListDialogTextId::PictureExportOverwrite).arg(name), QString(),
                   { TDialogResult::Yes, TDialogResult::No }, TDialogResult::No,
                   TMessageKind::Question)
                != TDialogResult::Yes)
            continue;
        try {
            WriteExportFile(path, bytes);
        } catch (const std::exception &e) {
            DialogService()->ShowMessage(ListDialogText(ListDialogTextId::PictureExportFailed)
                                             .arg(name, QString::fromUtf8(e.what())),
                QString(), TMessageKind::Error);
            // Ends the run without the closing message; files written before the failure stay in
            // the folder.
            return;
        }
        ++written;
    }
    // Reports the number of files actually written, which can be lower than the number of marks.
    DialogService()->ShowMessage(ListDialogText(ListDialogTextId::PictureExportDone)
                                     .arg(written)
                                     .arg(QDir::toNativeSeparators(folder)),
        QString(), TMessageKind::Information);
}

} // namespace checklists
