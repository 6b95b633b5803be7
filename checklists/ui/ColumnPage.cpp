/*
 * Edits the columns of one list layout: a tree with one line per column on the left, the settings
 * of the focused column on the right. FillColumnTree binds the layout, and line N of the tree
 * stands for column N of the layout; removed columns keep a hidden line so that FocusedColumn can
 * map by position. Edits go straight into the column objects, followed by the preview callback.
 * Inserting, removing and moving also adjust the column indexes and then refill the tree, which
 * drops the focus. FEventLock marks changes the page makes to its own controls, so that the change
 * handlers do not take them for user input.
 */
#include "checklists/ui/ColumnPage.h"

#include "checklists/model/ListColumn.h"
#include "checklists/model/ListLayout.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/LayoutFormTexts.h"
#include "platform/widgets/StyleIcons.h"

#include "platform/widgets/CalloutPopup.h"

#include <QActionGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace checklists {

namespace {

QString text(TextId Id)
{
    return ProgramText(Id);
}

// Several column types share one caption; the three list types, for example, read the same in the
// tree.
QString kindText(TListColumnType Type)
{
    switch (Type) {
    case lctNumbers:
        return text(TextId::LayoutShortPosition);
    case lctBoolsList:
    case lctCheckList:
    case lctRadioList:
        return text(TextId::LayoutShortSelectionList);
    case lctMain:
    case lctText:
        return text(TextId::ColumnKindText);
    case lctBool:
        return text(TextId::LayoutShortSelection);
    case lctEdit:
    case lctDate:
    case lctTime:
        return text(TextId::ColumnKindEditableText);
    }
    // Reached only by a value outside the enumeration. Without a default label, compilers that
    // check enum switches can report a kind added later.
    return QString();
}

QString alignText(TAlignment Align)
{
    switch (Align) {
    case taLeftJustify:
        return text(TextId::LayoutAlignLeft);
    case taRightJustify:
        return text(TextId::LayoutAlignRight);
    case taCenter:
        return text(TextId::LayoutAlignCenter);
    }
    return QStringLiteral("?");
}

// The texts may separate lines with a carriage return, while a label breaks at a line feed. Each
// one is replaced singly, so a pair of both would give two breaks.
QString lineBreaks(QString Text)
{
    return Text.replace(u'\r', u'\n');
}

QToolButton *toolButton(QWidget *Parent, const QString &Name, const QString &Caption)
{
    auto *button = new QToolButton(Parent);
    button->setObjectName(Name);
    button->setText(Caption);
    return button;
}

// Answers the inner label, not the panel: callers set the text on the label and reach the panel
// through its parentWidget(). Changing the nesting here would break the callouts and the resizing
// in Retranslate.
QLabel *helpLabel(QWidget *Parent, const QString &PanelName, const QString &LabelName)
{
    auto *panel = new QWidget(Parent);
    panel->setObjectName(PanelName);
    auto *layout = new QHBoxLayout(panel);
    auto *icon = new QLabel(panel);
    icon->setPixmap(Parent->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24));
    auto *label = new QLabel(panel);
    label->setObjectName(LabelName);
    label->setWordWrap(true);
    // With the width fixed, word wrap has a definite height for each text, which adjustSize needs
    // to fit the panel.
    label->setFixedWidth(400);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label);
    panel->hide();
    return label;
}

} // namespace

// The controls have to exist before Retranslate, which fills in the captions that buildControls
// leaves empty.
TColumnPage::TColumnPage(QWidget *Parent)
    : QWidget(Parent)
{
    setObjectName(QStringLiteral("Tab2Edit"));
    buildControls();
    Retranslate();
}

void TColumnPage::buildControls()
{
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    FLayoutNameLabel = new QLabel(this);
    FLayoutNameLabel->setObjectName(QStringLiteral("LayoutNameLabel"));
    QFont bold = FLayoutNameLabel->font();
    bold.setBold(true);
    FLayoutNameLabel->setFont(bold);
    left->addWidget(FLayoutNameLabel);
    FColsTree = new QTreeWidget(this);
    FColsTree->setObjectName(QStringLiteral("ColsTree"));
    FColsTree->setColumnCount(2);
    FColsTree->setRootIsDecorated(false);
    FColsTree->setItemsExpandable(false);
    FColsTree->header()->setStretchLastSection(false);
    FColsTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FColsTree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    FColsTree->header()->resizeSection(1, 110);
    // Lets eventFilter see the Delete key while the tree has the focus.
    FColsTree->installEventFilter(this);
    left->addWidget(FColsTree, 1);
    connect(FColsTree, &QTreeWidget::currentItemChanged, this, [this] {
        // FillColumnTree clears and refills the tree under the lock; without this check the
        // buttons and the panel would be updated from a half-built tree.
        if (!FEventLock)
            updateColumnButtons();
    });
    auto *buttons = new QHBoxLayout;
    FButtonInsert = toolButton(this, QStringLiteral("ButtonInsert"), QStringLiteral("+"));
    FButtonInsert->setPopupMode(QToolButton::InstantPopup);
    FButtonRemove = toolButton(this, QStringLiteral("ButtonRemove"), QStringLiteral("-"));
    FButtonUp = toolButton(this, QStringLiteral("ButtonUp"), QString());
    FButtonUp->setIcon(platform::widgets::StyleIcon(QStyle::SP_ArrowUp));
    FButtonUp->setProperty("Tag", 1);
    FButtonDown = toolButton(this, QStringLiteral("ButtonDown"), QString());
    FButtonDown->setIcon(platform::widgets::StyleIcon(QStyle::SP_ArrowDown));
    FButtonDown->setProperty("Tag", 2);
    for (QToolButton *button : { FButtonInsert, FButtonRemove, FButtonUp, FButtonDown })
        buttons->addWidget(button);
    buttons->addStretch(1);
    left->addLayout(buttons);
    layout->addLayout(left, 1);

    FInsertPopup = new QMenu(this);
    FInsertPopup->setObjectName(QStringLiteral("InsertPopup"));
    // The caption stays empty until Retranslate. The kind is captured by value, because the
    // handler runs long after this function has returned.
    const auto insertItem = [this](const QString &Name, TListColumnType Kind) {
        QAction *action = FInsertPopup->addAction(QString());
        action->setObjectName(Name);
        action->setData(int(Kind));
        connect(action, &QAction::triggered, this, [this, Kind] { InsertColumn(Kind); });
        return action;
    };
    FInsertColumnNums = insertItem(QStringLiteral("InsertColumnNums"), lctNumbers);
    FInsertColumnMain = insertItem(QStringLiteral("InsertColumnMain"), lctMain);
    // Built but not shown: the user gets a main column through the text item, since InsertColumn
    // turns the first text column into the main one.
    FInsertColumnMain->setVisible(false);
    FInsertColumnText = insertItem(QStringLiteral("InsertColumnText"), lctText);
    FInsertColumnBool = insertItem(QStringLiteral("InsertColumnBool"), lctBool);
    FInsertColumnList = insertItem(QStringLiteral("InsertColumnList"), lctCheckList);
    // A section is a separator with a caption, so the edit item added after it appears below that
    // heading.
    FInsertColumnFill = FInsertPopup->addSection(QString());
    FInsertColumnFill->setObjectName(QStringLiteral("InsertColumnFill"));
    FInsertColumnEdit = insertItem(QStringLiteral("InsertColumnEdit"), lctEdit);
    FButtonInsert->setMenu(FInsertPopup);
    // The enabled states depend on the layout's current columns, so they are worked out each time
    // the menu opens.
    connect(FInsertPopup, &QMenu::aboutToShow, this, &TColumnPage::UpdateInsertMenu);
    connect(FButtonRemove, &QToolButton::clicked, this, &TColumnPage::RemoveColumn);
    connect(FButtonUp, &QToolButton::clicked, this, [this] { MoveColumn(true); });
    connect(FButtonDown, &QToolButton::clicked, this, [this] { MoveColumn(false); });

    // Holds two pages, a hint to select a column and the settings. updateColumnButtons and
    // showColumnProperties switch between them.
    FPagesOptsClient = new QStackedWidget(this);
    FPagesOptsClient->setObjectName(QStringLiteral("PagesOptsClient"));
    FNeedSelect = new QLabel(FPagesOptsClient);
    FNeedSelect->setObjectName(QStringLiteral("TabNeedSelect"));
    FNeedSelect->setWordWrap(true);
    FNeedSelect->setAlignment(Qt::AlignCenter);
    FPagesOptsClient->addWidget(FNeedSelect);
    FTabCollEdit = new QWidget(FPagesOptsClient);
    FTabCollEdit->setObjectName(QStringLiteral("TabCollEdit"));
    FPagesOptsClient->addWidget(FTabCollEdit);
    layout->addWidget(FPagesOptsClient, 1);

    auto *grid = new QGridLayout(FTabCollEdit);
    int row = 0;
    FTitleLabel = new QLabel(FTabCollEdit);
    FTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    FTitleEdit = new QLineEdit(FTabCollEdit);
    FTitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    grid->addWidget(FTitleLabel, row, 0);
    grid->addWidget(FTitleEdit, row++, 1, 1, 3);
    connect(FTitleEdit, &QLineEdit::textChanged, this, &TColumnPage::titleEditChange);

    FSizeLabel = new QLabel(FTabCollEdit);
    FSizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    FSizeEdit = new QSpinBox(FTabCollEdit);
    FSizeEdit->setObjectName(QStringLiteral("SizeEdit"));
    FSizeEdit->setRange(1, 10000);
    FSizeEdit->setAlignment(Qt::AlignCenter);
    // Needed for the automatic width, where eventFilter sends the focus on to the unit button.
    FSizeEdit->installEventFilter(this);
    FSizeUnitButton = toolButton(FTabCollEdit, QStringLiteral("SizeUnitButton"), QString());
    FButtonHelpSize
        = toolButton(FTabCollEdit, QStringLiteral("ButtonHelpSize"), QStringLiteral("?"));
    grid->addWidget(FSizeLabel, row, 0);
    grid->addWidget(FSizeEdit, row, 1);
    grid->addWidget(FSizeUnitButton, row, 2);
    grid->addWidget(FButtonHelpSize, row++, 3);
    connect(FSizeEdit, &QSpinBox::valueChanged, this, &TColumnPage::sizeEditChange);
    FUnitsPopup = new QMenu(this);
    FUnitsPopup->setObjectName(QStringLiteral("UnitsPopup"));
    // An action group is exclusive by default, so checking one unit in showUnit unchecks the
    // others.
    FUnitGroup = new QActionGroup(this);
    const auto unitItem
        = [this](const QString &Name, const QString &Caption, int Tag, TListColumnSize Unit) {
              QAction *action = FUnitsPopup->addAction(Caption);
              action->setObjectName(Name);
              action->setCheckable(true);
              action->setData(Tag);
              FUnitGroup->addAction(action);
              connect(action, &QAction::triggered, this, [this, Unit] { SetUnit(Unit); });
              return action;
          };
    FUnitAutomatic = unitItem(QStringLiteral("UnitAutomatic"), QString(), 1, lcsAutomatic);
    FUnitMillimeter
        = unitItem(QStringLiteral("UnitMillimeter"), QStringLiteral("mm"), 2, lcsMillimeter);
    FUnitPercent = unitItem(QStringLiteral("UnitPercent"), QStringLiteral("%"), 3, lcsPercent);
    connect(FSizeUnitButton, &QToolButton::clicked, this, [this] {
        FUnitsPopup->popup(FSizeUnitButton->mapToGlobal(FSizeUnitButton->rect().bottomRight()));
    });

    // The controls of a setting share one row widget, so showColumnProperties can hide them with
    // one call. The label sits in its own grid cell and has to be hidden separately.
    FAlignRow = new QWidget(FTabCollEdit);
    auto *alignLayout = new QHBoxLayout(FAlignRow);
    alignLayout->setContentsMargins(0, 0, 0, 0);
    FAlignLabel = new QLabel(FTabCollEdit);
    FAlignLabel->setObjectName(QStringLiteral("AlignLabel"));
    FAlignEdit = new QLineEdit(FAlignRow);
    FAlignEdit->setObjectName(QStringLiteral("AlignEdit"));
    FAlignEdit->setReadOnly(true);
    alignLayout->addWidget(FAlignEdit, 1);
    const TAlignment aligns[] = { taLeftJustify, taCenter, taRightJustify };
    const char *const alignNames[] = { "AlignLeftButton", "AlignCenterButton", "AlignRightButton" };
    const QStyle::StandardPixmap alignIcons[]
        = { QStyle::SP_ArrowLeft, QStyle::SP_ArrowUp, QStyle::SP_ArrowRight };
    for (int i = 0; i < 3; ++i) {
        QToolButton *button = toolButton(FAlignRow, QString::fromLatin1(alignNames[i]), QString());
        button->setIcon(platform::widgets::StyleIcon(alignIcons[i]));
        // A copy for the lambda, as the array is gone once this function returns.
        const TAlignment align = aligns[i];
        connect(button, &QToolButton::clicked, this, [this, align] { SetAlign(align); });
        alignLayout->addWidget(button);
    }
    grid->addWidget(FAlignLabel, row, 0);
    grid->addWidget(FAlignRow, row++, 1, 1, 3);

    FListTypeRow = new QWidget(FTabCollEdit);
    auto *listLayout = new QHBoxLayout(FListTypeRow);
    listLayout->setContentsMargins(0, 0, 0, 0);
    FListTypeLabel = new QLabel(FTabCollEdit);
    FListTypeLabel->setObjectName(QStringLiteral("ListTypeLabel"));
    FListType = new QComboBox(FListTypeRow);
    FListType->setObjectName(QStringLiteral("ListType"));
    FButtonHelpList
        = toolButton(FListTypeRow, QStringLiteral("ButtonHelpList"), QStringLiteral("?"));
    listLayout->addWidget(FListType, 1);
    listLayout->addWidget(FButtonHelpList);
    grid->addWidget(FListTypeLabel, row, 0);
    grid->addWidget(FListTypeRow, row++, 1, 1, 3);
    connect(FListType, &QComboBox::currentIndexChanged, this, &TColumnPage::listTypeChange);

    FGroupRow = new QWidget(FTabCollEdit);
    auto *groupLayout = new QHBoxLayout(FGroupRow);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    FGroupLabel = new QLabel(FTabCollEdit);
    FGroupLabel->setObjectName(QStringLiteral("GroupLabel"));
    FGroupEdit = new QSpinBox(FGroupRow);
    FGroupEdit->setObjectName(QStringLiteral("GroupEdit"));
    FGroupEdit->setRange(1, 5);
    FButtonHelpGrpe = toolButton(FGroupRow, QStringLiteral("ButtonHelpGrpe"), QStringLiteral("?"));
    groupLayout->addWidget(FGroupEdit, 1);
    groupLayout->addWidget(FButtonHelpGrpe);
    grid->addWidget(FGroupLabel, row, 0);
    grid->addWidget(FGroupRow, row++, 1, 1, 3);
    connect(FGroupEdit, &QSpinBox::valueChanged, this, &TColumnPage::groupEditChange);

    FUseInfos = new QLabel(FTabCollEdit);
    FUseInfos->setObjectName(QStringLiteral("UseInfos"));
    FUseInfos->setWordWrap(true);
    FUseInfos->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(FUseInfos, row++, 0, 1, 4);
    // The empty row below the last control takes the spare height, which keeps the settings
    // together at the top.
    grid->setRowStretch(row, 1);

    FHelpSizeText
        = helpLabel(this, QStringLiteral("HelpSizePanel"), QStringLiteral("HelpSizeText"));
    FHelpBoolText
        = helpLabel(this, QStringLiteral("HelpBoolPanel"), QStringLiteral("HelpBoolText"));
    FHelpListText
        = helpLabel(this, QStringLiteral("HelpListPanel"), QStringLiteral("HelpListText"));
    const auto callout = [this](const QString &Name, QLabel *Label) {
        auto *popup = new platform::widgets::CalloutPopup(this);
        popup->setObjectName(Name);
        // The callout shows the whole panel with icon and text, hence the label's parent.
        popup->SetPopupControl(Label->parentWidget());
        return popup;
    };
    FSizeHelpPopup = callout(QStringLiteral("SizeHelpPopup"), FHelpSizeText);
    FBoolHelpPopup = callout(QStringLiteral("BoolHelpPopup"), FHelpBoolText);
    FListHelpPopup = callout(QStringLiteral("ListHelpPopup"), FHelpListText);
    connect(FButtonHelpSize, &QToolButton::clicked, this,
        [this] { toggleHelp(FSizeHelpPopup, FButtonHelpSize); });
    connect(FButtonHelpList, &QToolButton::clicked, this,
        [this] { toggleHelp(FListHelpPopup, FButtonHelpList); });
    connect(FButtonHelpGrpe, &QToolButton::clicked, this,
        [this] { toggleHelp(FBoolHelpPopup, FButtonHelpGrpe); });
    FPagesOptsClient->setCurrentWidget(FNeedSelect);
}

// Can run again when the language changes. The lock is saved and put back rather than cleared, so
// a caller that already holds it keeps it.
void TColumnPage::Retranslate()
{
    const bool locked = FEventLock;
    FEventLock = true;
    FColsTree->setHeaderLabels({ text(TextId::LayoutColumns), QString() });
    FButtonInsert->setToolTip(text(TextId::LayoutAddColumn));
    FButtonRemove->setToolTip(text(TextId::LayoutDeleteColumn));
    FButtonDown->setToolTip(text(TextId::LayoutMoveColumnDown));
    FButtonUp->setToolTip(text(TextId::LayoutMoveColumnUp));
    const auto item = [](QAction *Action, TextId Caption, TextId Tip) {
        Action->setText(ProgramText(Caption));
        Action->setToolTip(ProgramText(Tip));
    };
    item(FInsertColumnNums, TextId::LayoutKindPositionColumn, TextId::LayoutExplainPosition);
    item(FInsertColumnMain, TextId::LayoutKindMainTextColumn, TextId::LayoutExplainMainText);
    item(FInsertColumnText, TextId::LayoutKindTextColumn, TextId::LayoutExplainText);
    item(FInsertColumnBool, TextId::LayoutKindSelectionColumn, TextId::LayoutExplainSelection);
    item(FInsertColumnList, TextId::LayoutKindSelectionListColumn,
        TextId::LayoutExplainSelectionList);
    item(
        FInsertColumnEdit, TextId::LayoutKindEditableTextColumn, TextId::LayoutExplainEditableText);
    FInsertColumnFill->setText(text(TextId::LayoutEditableWhenFilling));
    FNeedSelect->setText(LayoutFormText(LayoutFormTextId::LayoutNeedSelect));
    FTitleLabel->setText(text(TextId::LayoutColumnTitle));
    FSizeLabel->setText(text(TextId::LayoutColumnWidth));
    FAlignLabel->setText(text(TextId::LayoutTextAlignment));
    FGroupLabel->setText(text(TextId::LayoutSelectionGroup));
    FListTypeLabel->setText(text(TextId::EntrySelectionKind));
    FUnitAutomatic->setText(LayoutFormText(LayoutFormTextId::LayoutAutomatic));
    {
        // Clearing the box and adding the first item both move the current index, which would
        // reach listTypeChange as if the user had picked a kind. The old index is put back; on the
        // first run it is -1, so nothing is chosen.
        const QSignalBlocker blocker(FListType);
        const int index = FListType->currentIndex();
        FListType->clear();
        FListType->addItem(text(TextId::EntrySingleSelect));
        FListType->addItem(text(TextId::EntryMultiSelect));
        FListType->setCurrentIndex(index);
    }
    FHelpSizeText->setText(lineBreaks(LayoutFormText(LayoutFormTextId::LayoutHelpSize)));
    FHelpBoolText->setText(lineBreaks(LayoutFormText(LayoutFormTextId::LayoutHelpBool)));
    FHelpListText->setText(lineBreaks(LayoutFormText(LayoutFormTextId::LayoutHelpList)));
    // Done after the texts are set, because a new text may wrap to a different height.
    for (QLabel *label : { FHelpSizeText, FHelpBoolText, FHelpListText })
        label->parentWidget()->adjustSize();
    // The explanation, the alignment and the automatic width are texts too, so they are shown anew
    // for the focused column. This comes last because showColumnProperties clears the lock when it
    // ends.
    if (TListColumn *column = FocusedColumn())
        showColumnProperties(column);
    FEventLock = locked;
}

// The callback is optional. It is called after the column has changed, so a preview reads the new
// values.
void TColumnPage::refreshPreview()
{
    if (FOnPreview)
        FOnPreview();
}

// Also takes null, which empties the tree and the name. Afterwards no line is current; callers
// that want a column focused call FocusLine next.
void TColumnPage::FillColumnTree(TListLayout *Layout)
{
    FLayout = Layout;
    const bool locked = FEventLock;
    FEventLock = true;
    FColsTree->setUpdatesEnabled(false);
    FColsTree->clear();
    if (Layout) {
        FLayoutNameLabel->setText(QStringLiteral("  ") + Layout->DisplayName());
        for (const auto &column : *Layout) {
            auto *line = new QTreeWidgetItem(FColsTree);
            line->setText(0, column->Title());
            line->setText(1, kindText(column->ColumnType()));
            line->setTextAlignment(1, Qt::AlignCenter);
            // A removed column keeps its line, only hidden. Leaving the line out would shift those
            // below it, and FocusedColumn would answer the wrong column.
            line->setHidden(column->EditState() == eaRemove);
        }
    } else {
        FLayoutNameLabel->clear();
    }
    FColsTree->setCurrentItem(nullptr);
    FColsTree->setUpdatesEnabled(true);
    FEventLock = locked;
    FPagesOptsClient->setCurrentWidget(FNeedSelect);
    // The tree's own signal was ignored under the lock, so the buttons are updated by hand here.
    updateColumnButtons();
}

// Null without a layout, without a current line or on a hidden line. The handlers rely on this
// check, and a non-null answer also means that the tree has a current item.
TListColumn *TColumnPage::FocusedColumn() const
{
    QTreeWidgetItem *line = FColsTree->currentItem();
    if (!FLayout || !line || line->isHidden())
        return nullptr;
    const int position = FColsTree->indexOfTopLevelItem(line);
    // The range check covers a layout that now has fewer columns than the tree has lines.
    return position >= 0 && position < FLayout->ColumnCount() ? FLayout->GetColumn(position)
                                                              : nullptr;
}

// A position outside the tree, such as the -1 of positionOf, finds no line and clears the focus.
// Otherwise the tree's signal brings the buttons and the settings up to date.
void TColumnPage::FocusLine(int Position)
{
    QTreeWidgetItem *line = FColsTree->topLevelItem(Position);
    FColsTree->setCurrentItem(line);
    if (line)
        line->setSelected(true);
}

// The group counts from 0, so -1 can stand for no group: no focused column, or one that is not of
// type lctBool.
int TColumnPage::HighlightGroup() const
{
    const TListColumn *column = FocusedColumn();
    return column && column->ColumnType() == lctBool ? column->Group() : -1;
}

// Doubles as the index for a column appended at the end: three live columns are numbered 0 to 2,
// and the next one gets 3.
int TColumnPage::visibleLineCount() const
{
    int count = 0;
    if (FLayout) {
        for (const auto &column : *FLayout)
            count += column->EditState() != eaRemove ? 1 : 0;
    }
    return count;
}

// Compares pointers and counts removed columns too, so the answer is also the line in the tree. It
// is -1 if the column or the layout is missing.
int TColumnPage::positionOf(const TListColumn *Column) const
{
    for (int i = 0; FLayout && i < FLayout->ColumnCount(); ++i) {
        if (FLayout->GetColumn(i) == Column)
            return i;
    }
    return -1;
}

void TColumnPage::updateColumnButtons()
{
    TListColumn *column = FocusedColumn();
    if (!column) {
        FButtonRemove->setEnabled(false);
        FButtonDown->setEnabled(false);
        FButtonUp->setEnabled(false);
        FPagesOptsClient->setCurrentWidget(FNeedSelect);
        refreshPreview();
        return;
    }
    // First and last are judged among the visible lines. With A, a removed B and C, the line of C
    // can go up but not down. The list is never empty here, as a focused column has a visible
    // line.
    QList<QTreeWidgetItem *> visible;
    for (int i = 0; i < FColsTree->topLevelItemCount(); ++i) {
        if (!FColsTree->topLevelItem(i)->isHidden())
            visible.append(FColsTree->topLevelItem(i));
    }
    QTreeWidgetItem *line = FColsTree->currentItem();
    FButtonRemove->setEnabled(true);
    FButtonDown->setEnabled(visible.last() != line);
    FButtonUp->setEnabled(visible.first() != line);
    showColumnProperties(column);
}

// Shows the controls common to text columns first; the switch then hides or adds rows by type. The
// lock keeps these assignments from being written back into the column.
void TColumnPage::showColumnProperties(TListColumn *Column)
{
    FEventLock = true;
    FTitleEdit->setText(Column->Title());
    FSizeEdit->setValue(std::max(1, Column->Size()));
    // Comes after the size, because for an automatic width it replaces the number in the box with
    // the automatic text.
    showUnit(Column->SizeUnit(), false);
    FAlignEdit->setText(alignText(Column->Align()));
    FAlignRow->show();
    FAlignLabel->show();
    FListTypeRow->hide();
    FListTypeLabel->hide();
    FGroupRow->hide();
    FGroupLabel->hide();
    QString info;
    switch (Column->ColumnType()) {
    case lctNumbers:
        info = text(TextId::LayoutExplainPosition);
        break;
    case lctBoolsList:
    case lctCheckList:
    case lctRadioList:
        FAlignRow->hide();
        FAlignLabel->hide();
        info = text(TextId::LayoutExplainSelectionList);
        FListTypeRow->show();
        FListTypeLabel->show();
        // Entry 0 is the single selection, entry 1 the multiple one. An lctBoolsList column shows
        // as entry 1 too and keeps its type until the user picks another entry.
        FListType->setCurrentIndex(Column->ColumnType() == lctRadioList ? 0 : 1);
        break;
    case lctMain:
    case lctText:
        info = text(TextId::LayoutExplainText);
        break;
    case lctBool:
        FAlignRow->hide();
        FAlignLabel->hide();
        info = text(TextId::LayoutExplainSelection);
        FGroupRow->show();
        FGroupLabel->show();
        FGroupEdit->setValue(Column->Group() + 1);
        break;
    case lctEdit:
        info = text(TextId::LayoutExplainEditableText);
        break;
    case lctDate:
    case lctTime:
        break;
    }
    FUseInfos->setText(info);
    FPagesOptsClient->setCurrentWidget(FTabCollEdit);
    // Cleared, not put back to an earlier value: a caller that holds the lock has to restore it
    // itself, as Retranslate does.
    FEventLock = false;
    refreshPreview();
}

// Numbers the live columns in their present order and gives removed ones -1. For live, removed,
// live, a start of 0 gives 0, -1, 1; a start of 1 gives 1, -1, 2 and leaves 0 free for a column in
// front.
void TColumnPage::renumberColumns(int Start, int From)
{
    int next = Start;
    for (int i = From; FLayout && i < FLayout->ColumnCount(); ++i) {
        TListColumn *column = FLayout->GetColumn(i);
        if (column->EditState() == eaRemove)
            column->SetIndex(-1);
        else
            column->SetIndex(next++);
    }
}

void TColumnPage::InsertColumn(TListColumnType Kind)
{
    if (!FLayout)
        return;
    // The first text column of a layout becomes its main column; further ones stay plain text.
    if (Kind == lctText && !FLayout->HasMainColumn())
        Kind = lctMain;
    TListColumnValues values;
    values.Clear();
    values.ColumnType = Kind;
    values.Size = 10;
    TListColumn *inserted = nullptr;
    if (Kind == lctNumbers || Kind == lctMain) {
        // At most one live column of these kinds: a removed one comes back.
        if (FLayout->HasColumn(Kind))
            return;
        TListColumn *removed = nullptr;
        for (const auto &column : *FLayout) {
            if (column->ColumnType() == Kind && column->EditState() == eaRemove) {
                removed = column.get();
                break;
            }
        }
        if (removed) {
            // The existing column object is used again instead of a second one of its kind. As a
            // removed column it may carry the index -1, so the live columns are renumbered before
            // the sort.
            removed->Restore();
            renumberColumns(0, 0);
            FLayout->SortColumns();
            inserted = removed;
        } else if (Kind == lctNumbers) {
            // Moves the live columns up by one, so that the numbering column can take index 0 and
            // stand first.
            renumberColumns(1, 0);
            values.Title = QStringLiteral("Nr.");
            values.Align = taCenter;
            values.SizeUnit = lcsMillimeter;
            values.Size = 6;
            values.Index = 0;
            inserted = TListColumn::Create(FLayout, QUuid(), values, true);
        } else {
            values.Title = text(TextId::LayoutNewColumnTitle);
            values.Index = visibleLineCount();
            inserted = TListColumn::Create(FLayout, QUuid(), values, true);
        }
    } else {
        // The first column of a kind is created with a null id, and so are the numbering and main
        // columns. Once the layout has the kind, a further column gets a random id to tell them
        // apart.
        const QUuid id = FLayout->HasColumn(Kind) ? QUuid::createUuid() : QUuid();
        if (Kind == lctBool) {
            values.SizeUnit = lcsMillimeter;
            values.Size = 15;
        }
        values.Title = text(TextId::LayoutNewColumnTitle);
        values.Index = visibleLineCount();
        inserted = TListColumn::Create(FLayout, id, values, true);
    }
    refreshPreview();
    FillColumnTree(FLayout);
    // Only after the refill, which drops the focus. The place is looked up by pointer, since a
    // restored or numbering column need not stand at the end.
    FocusLine(positionOf(inserted));
    updateColumnButtons();
    FTitleEdit->setFocus();
}

// Reached from the button and from the Delete key; the key also works with nothing selected, hence
// the check. The refill leaves no line focused, so a second press removes nothing more.
void TColumnPage::RemoveColumn()
{
    TListColumn *column = FocusedColumn();
    if (!column)
        return;
    column->Remove();
    // Closes the gap: removing the middle one of 0, 1, 2 leaves the others at 0 and 1, which keeps
    // visibleLineCount valid as the next index.
    renumberColumns(0, 0);
    FLayout->SortColumns();
    refreshPreview();
    FillColumnTree(FLayout);
}

void TColumnPage::MoveColumn(bool Up)
{
    TListColumn *column = FocusedColumn();
    if (!column)
        return;
    const int position = positionOf(column);
    int neighbour = position;
    // Steps over removed columns, which the user cannot see; otherwise a click might swap with a
    // hidden line and seem to do nothing. Running off either end means there is nowhere to go.
    do {
        neighbour += Up ? -1 : 1;
    } while (neighbour >= 0 && neighbour < FLayout->ColumnCount()
        && FLayout->GetColumn(neighbour)->EditState() == eaRemove);
    if (neighbour < 0 || neighbour >= FLayout->ColumnCount())
        return;
    TListColumn *other = FLayout->GetColumn(neighbour);
    // Only the two indexes trade places, so the numbering of the live columns stays without gaps
    // or duplicates.
    const int32_t index = column->Index();
    column->SetIndex(other->Index());
    other->SetIndex(index);
    FLayout->SortColumns();
    refreshPreview();
    FillColumnTree(FLayout);
    // The moved column now stands where its neighbour was, so focusing that line lets the user
    // click again to move it further.
    FocusLine(neighbour);
}

void TColumnPage::titleEditChange(const QString &Text)
{
    TListColumn *column = FocusedColumn();
    if (FEventLock || !column)
        return;
    column->SetTitle(Text);
    // Writes the one line directly. A refill at each typed letter would drop the focused column
    // and close the settings.
    FColsTree->currentItem()->setText(0, Text);
    refreshPreview();
}

void TColumnPage::showUnit(TListColumnSize Unit, bool Focus)
{
    // setMinimum and setValue may emit valueChanged. Going from automatic to millimetres with a
    // stored size of 15, the box holds 0 and the new minimum lifts it to 1; sizeEditChange would
    // store that 1 before the 15 is read below.
    const QSignalBlocker blocker(FSizeEdit);
    switch (Unit) {
    case lcsAutomatic:
        FUnitAutomatic->setChecked(true);
        FSizeEdit->setReadOnly(true);
        FSizeEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // A spin box shows its special text when the value equals the minimum. Both are therefore
        // set to 0, a value the other units do not allow.
        FSizeEdit->setMinimum(0);
        FSizeEdit->setSpecialValueText(LayoutFormText(LayoutFormTextId::LayoutAutomatic));
        FSizeEdit->setValue(0);
        FSizeUnitButton->setText(QStringLiteral("..."));
        if (Focus)
            FSizeUnitButton->setFocus();
        break;
    case lcsMillimeter:
    case lcsPercent: {
        (Unit == lcsMillimeter ? FUnitMillimeter : FUnitPercent)->setChecked(true);
        FSizeEdit->setReadOnly(false);
        FSizeEdit->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        // Has to go, or a width of 1, the minimum of these units, would read as automatic.
        FSizeEdit->setSpecialValueText(QString());
        FSizeEdit->setMinimum(1);
        const TListColumn *column = FocusedColumn();
        // Read from the column rather than the box, which may still hold the 0 of the automatic
        // width.
        FSizeEdit->setValue(std::max(1, column ? column->Size() : 1));
        FSizeUnitButton->setText(
            Unit == lcsMillimeter ? QStringLiteral("mm") : QStringLiteral("%"));
        if (Focus) {
            FSizeEdit->setFocus();
            FSizeEdit->selectAll();
        }
        break;
    }
    }
}

void TColumnPage::SetUnit(TListColumnSize Unit)
{
    TListColumn *column = FocusedColumn();
    if (!column)
        return;
    // The number stays: only how it is read changes.
    column->SetSizeUnit(Unit);
    // After a choice in the menu the focus moves to the control to use next: the number, or the
    // unit button for automatic. Under the lock the focus stays put.
    showUnit(Unit, !FEventLock);
    if (!FEventLock)
        refreshPreview();
}

void TColumnPage::sizeEditChange(int Value)
{
    TListColumn *column = FocusedColumn();
    // With an automatic width the box holds a 0 that is no real size. Ignoring it keeps the stored
    // number for a later change of unit.
    if (FEventLock || !column || column->SizeUnit() == lcsAutomatic)
        return;
    column->SetSize(Value);
    refreshPreview();
}

void TColumnPage::SetAlign(TAlignment Align)
{
    TListColumn *column = FocusedColumn();
    if (!column)
        return;
    column->SetAlign(Align);
    // The field is read-only and just names the alignment, so it is updated by hand.
    FAlignEdit->setText(alignText(Align));
    refreshPreview();
}

void TColumnPage::listTypeChange(int Index)
{
    TListColumn *column = FocusedColumn();
    if (FEventLock || !column || !column->IsListColumn())
        return;
    if (Index == 1) {
        column->SetColumnType(lctCheckList);
    } else if (Index == 0 && column->ColumnType() != lctRadioList) {
        column->SetColumnType(lctRadioList);
        // The warning appears only when a column that was not newly inserted changes to single
        // selection, and only if a popup has been set.
        if (column->EditState() != eaInsert && FWarnPopup)
            FWarnPopup->Popup(FListType->parentWidget(), FListType->geometry());
    }
    refreshPreview();
}

void TColumnPage::groupEditChange(int Value)
{
    TListColumn *column = FocusedColumn();
    if (FEventLock || !column)
        return;
    // The box shows groups 1 to 5; the column keeps 0 to 4.
    column->SetGroup(Value - 1);
    refreshPreview();
}

void TColumnPage::toggleHelp(platform::widgets::CalloutPopup *Popup, QWidget *Anchor)
{
    // The same button opens and closes its help.
    if (Popup->IsPopupVisible()) {
        Popup->ClosePopup();
        return;
    }
    Popup->PopupControl()->adjustSize();
    // The geometry is relative to the anchor's parent, so the parent is passed along with it.
    Popup->Popup(Anchor->parentWidget(), Anchor->geometry());
}

void TColumnPage::UpdateInsertMenu()
{
    const bool layout = FLayout != nullptr;
    FInsertColumnEdit->setEnabled(layout);
    FInsertColumnText->setEnabled(layout);
    FInsertColumnBool->setEnabled(layout);
    FInsertColumnList->setEnabled(layout);
    // A layout holds one live numbering column at most, so the item is off while there is one.
    // InsertColumn checks again by itself.
    FInsertColumnNums->setEnabled(layout && !FLayout->HasNumsColumn());
    FInsertColumnMain->setEnabled(layout && !FLayout->HasMainColumn());
}

bool TColumnPage::eventFilter(QObject *Watched, QEvent *Event)
{
    // Acts on the release of the key, so holding it down does not remove a column per repeat, and
    // keeps the event from the tree.
    if (Watched == FColsTree && Event->type() == QEvent::KeyRelease
        && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete) {
        RemoveColumn();
        return true;
    }
    if (Watched == FSizeEdit && Event->type() == QEvent::FocusIn) {
        // An automatic width has no number to type, so the focus goes to the unit button and its
        // menu opens.
        const TListColumn *column = FocusedColumn();
        if (column && column->SizeUnit() == lcsAutomatic) {
            // Moved once the focus change has finished, as a queued call on this thread.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The call is bound to the page, so Qt drops it if the page is destroyed
                    // first.
                    FSizeUnitButton->setFocus();
                    FUnitsPopup->popup(
                        FSizeUnitButton->mapToGlobal(FSizeUnitButton->rect().bottomRight()));
                },
                Qt::QueuedConnection);
        }
    }
    // The focus event goes on to the spin box even when the focus is about to move, so the box can
    // finish its own handling.
    return QWidget::eventFilter(Watched, Event);
}

} // namespace checklists
