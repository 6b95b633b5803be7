// The entry editor's two sub-pages: the options of an option-list column and the texts
// already used in the database.
#include "checklists/ui/Brevand.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/model/ListColumn.h"
#include "checklists/model/OptionHash.h"
#include "checklists/texts/ProgramTexts.h"

#include "platform/widgets/ButtonMemo.h"
#include "platform/widgets/CalloutPopup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace checklists {

namespace {

QIcon markIcon(bool Radio)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 1.2));
    painter.setBrush(Qt::white);
    if (Radio)
        painter.drawEllipse(QRectF(2, 2, 10, 10));
    else
        painter.drawRect(QRectF(2.5, 2.5, 9, 9));
    return QIcon(pixmap);
}

// The hidden column of a line: the option's position in the list, -1 for a new line.
int linePosition(const QTreeWidgetItem *Line)
{
    return Line->data(1, Qt::DisplayRole).toInt();
}

// Category texts keyed by list name.
const char *const CategoryQuery
    = "SELECT DISTINCT l.[Text] as [Key], h.[Text] as [Val] FROM [Checklists] AS h LEFT JOIN "
      "[Strukture] AS l ON h.[ListID] = l.[ID] WHERE h.[Type] = 2 AND IFNULL(h.[State], 0) <> 1 "
      "AND Length(h.[Text]) > 0 ORDER BY [Key], [Val]";

// Texts of rows (RowField) and of stored values of the column type (ValueType), keyed by the
// row's category.
QString usedTextsQuery(const char *RowField, int ValueType)
{
    // The category test sits in the join condition, not in WHERE, so a row whose parent is no
    // category stays in the result with a null key. A null State counts as 0 and keeps the row.
    // UNION drops texts that occur both in a row and in a stored value under the same key.
    return QStringLiteral(
        "SELECT DISTINCT [Key], [Val] FROM ("
        "SELECT p.[Text] AS [Key], c.[%1] AS [Val] FROM [Checklists] AS c "
        "LEFT JOIN [Checklists] AS p ON p.[ID] = c.[ParentID] AND p.[Type] = 2 "
        "WHERE c.[Type] IN (3, 4, 5) AND IFNULL(c.[State], 0) <> 1 AND Length(c.[%1]) > 0 "
        "UNION "
        "SELECT p.[Text] AS [Key], v.[Data] AS [Val] FROM [Values] AS v "
        "LEFT JOIN [Checklists] AS c ON c.[ID] = v.[ItemID] "
        "LEFT JOIN [Checklists] AS p ON p.[ID] = c.[ParentID] AND p.[Type] = 2 "
        "WHERE v.[Type] = %2 AND Length(v.[Data]) > 0 AND IFNULL(c.[State], 0) <> 1"
        ") AS u ORDER BY [Key], [Val]")
        .arg(QLatin1String(RowField))
        .arg(ValueType);
}

} // namespace

// --- selection-list page ---

void TBrevand::setListMarks(bool Radio)
{
    // Remembered so that listInsert can give a new line the same mark as the existing ones.
    FListRadioMarks = Radio;
    const QIcon icon = markIcon(Radio);
    for (int i = 0; i < FListTree->topLevelItemCount(); ++i)
        FListTree->topLevelItem(i)->setIcon(0, icon);
}

// Fills the page from the group's working copy and makes that group the target of listBack. Each
// line carries its option's position, which is how listBack finds the option again after lines
// were moved.
void TBrevand::showListEditor(TEditGroup *Group)
{
    // While the flag is set, listTypeEditChange returns at once, so preselecting the type below
    // does not write it into the list. The guard's destructor resets the flag on every way out,
    // exceptions included.
    FIsInitialising = true;
    struct Done
    {
        bool &Flag;
        ~Done() { Flag = false; }
    } done { FIsInitialising };
    FListNameLabel->setText(Group->Column()->Title());
    FEdit = Group;
    FList = Group->Data.get();
    FButtonListInsert->setEnabled(!FTextReadonly);
    FListTree->setUpdatesEnabled(false);
    FListTree->clear();
    bool radio = false;
    switch (FList ? FList->ListType() : btNone) {
    case btRadio:
        radio = true;
        break;
    case btCheck:
        radio = false;
        break;
    // A list without a type of its own, or no list at all, takes its marks from the column type.
    case btNone:
        radio = Group->Column()->ColumnType() == lctRadioList;
        break;
    }
    FListTypeEdit->setCurrentIndex(radio ? 0 : 1);
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable
        | (FTextReadonly ? Qt::ItemFlags() : Qt::ItemIsEditable);
    if (FList) {
        for (int i = 0; i < FList->Count(); ++i) {
            const TOptionItem *option = FList->Items(i);
            auto *line = new QTreeWidgetItem(FListTree);
            line->setText(0, option->Value());
            line->setData(1, Qt::DisplayRole, i);
            line->setFlags(flags);
            // Removed options still get a line, hidden, so they keep their place and listBack can
            // treat them like the others.
            line->setHidden(option->EditState() == eaRemove);
        }
    }
    setListMarks(radio);
    FListTree->setCurrentItem(nullptr);
    FListTree->setUpdatesEnabled(true);
    updateListButtons();
    FPages->setCurrentWidget(FTabList);
}

// Order is that of the tree. Hidden lines stand for removed options, so first, last and neighbour
// are judged on this list and not on tree indexes.
QList<QTreeWidgetItem *> TBrevand::visibleListLines() const
{
    QList<QTreeWidgetItem *> lines;
    for (int i = 0; i < FListTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *line = FListTree->topLevelItem(i);
        if (!line->isHidden())
            lines.append(line);
    }
    return lines;
}

void TBrevand::updateListButtons()
{
    QTreeWidgetItem *line = FListTree->currentItem();
    const QList<QTreeWidgetItem *> visible = visibleListLines();
    const bool active = line && !line->isHidden() && !FTextReadonly;
    FButtonListRemove->setEnabled(active);
    // A visible current line means the list has at least one entry, so first and last are reached
    // only when they exist.
    FButtonListDown->setEnabled(active && visible.last() != line);
    FButtonListUp->setEnabled(active && visible.first() != line);
}

void TBrevand::listInsert()
{
    if (FTextReadonly)
        return;
    QTreeWidgetItem *focused = FListTree->currentItem();
    const QList<QTreeWidgetItem *> visible = visibleListLines();
    auto *line = new QTreeWidgetItem;
    // Marks the line as not yet backed by an option; listBack creates one for it.
    line->setData(1, Qt::DisplayRole, -1);
    line->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    line->setIcon(0, markIcon(FListRadioMarks));
    // Without a usable current line, or with the last visible one, the new line goes to the very
    // end, behind hidden lines too. Otherwise it follows the current line directly: with A current
    // in A, B, C it lands at index 1.
    if (!focused || focused->isHidden() || visible.isEmpty() || visible.last() == focused)
        FListTree->addTopLevelItem(line);
    else
        FListTree->insertTopLevelItem(FListTree->indexOfTopLevelItem(focused) + 1, line);
    FListTree->setCurrentItem(line);
    FListTree->scrollToItem(line);
    FListTree->editItem(line, 0);
}

void TBrevand::listRemove()
{
    QTreeWidgetItem *line = FListTree->currentItem();
    if (!line || line->isHidden() || FTextReadonly)
        return;
    FListTree->closePersistentEditor(line, 0);
    // The line is hidden, not deleted: listBack marks the option of an existing line as removed,
    // while a hidden new line is skipped there and never becomes an option.
    line->setHidden(true);
    FListTree->setCurrentItem(nullptr);
    updateListButtons();
}

// Moves the current line past its nearest visible neighbour, jumping over hidden lines in between.
void TBrevand::listMove(bool Up)
{
    QTreeWidgetItem *line = FListTree->currentItem();
    if (!line || line->isHidden() || FTextReadonly)
        return;
    const QList<QTreeWidgetItem *> visible = visibleListLines();
    const int at = int(visible.indexOf(line));
    if ((Up && at <= 0) || (!Up && at >= visible.size() - 1))
        return;
    QTreeWidgetItem *neighbour = visible[Up ? at - 1 : at + 1];
    FListTree->takeTopLevelItem(FListTree->indexOfTopLevelItem(line));
    // Looked up after the line was taken out, because that shifts the indexes behind it. Moving A
    // down in A, B (hidden), C leaves B, C; C is now at 1, so A goes in at 2 and the order becomes
    // B, C, A.
    const int target = FListTree->indexOfTopLevelItem(neighbour);
    FListTree->insertTopLevelItem(Up ? target : target + 1, line);
    FListTree->setCurrentItem(line);
    updateListButtons();
}

// Index 0 is radio, 1 is check. The type goes into the working list at once, not on leaving the
// page, and the callout opens just when the list turns into a radio list.
void TBrevand::listTypeEditChange(int Index)
{
    if (FIsInitialising || !FList)
        return;
    if (Index == 1) {
        FList->SetListType(btCheck);
        setListMarks(false);
    } else if (Index == 0 && FList->ListType() != btRadio) {
        FList->SetListType(btRadio);
        setListMarks(true);
        FWarnPanel->adjustSize();
        FListWarnPopup->Popup(FListTypeEdit->parentWidget(), FListTypeEdit->geometry());
    }
}

// Carries the tree back into the working list in two passes, existing options first, then new
// lines, and refreshes the group's memo. It must run once per showListEditor: new lines keep
// position -1, so a second run would add them again.
void TBrevand::listBack()
{
    if (FList) {
        if (QTreeWidgetItem *editing = FListTree->currentItem())
            FListTree->closePersistentEditor(editing, 0);
        FListTree->setFocus();
        const bool hadOptions = FList->Count() > 0;
        const int existing = FList->Count();
        // The pointers are gathered before any index changes, so a line's stored position still
        // resolves to the option it was built from.
        QList<TOptionItem *> options;
        for (int i = 0; i < existing; ++i)
            options.append(FList->Items(i));
        for (int p = 0; p < FListTree->topLevelItemCount(); ++p) {
            const QTreeWidgetItem *line = FListTree->topLevelItem(p);
            const int position = linePosition(line);
            if (hadOptions && position >= 0 && position < existing) {
                TOptionItem *option = options[position];
                option->SetValue(line->text(0));
                // The index is the line's place in the tree, hidden lines included. If lines with
                // positions 2, 0, 1 now stand in that order, those options get indexes 0, 1, 2.
                option->SetIndex(p);
                if (line->isHidden())
                    option->SetEditState(eaRemove);
            }
        }
        for (int p = 0; p < FListTree->topLevelItemCount(); ++p) {
            const QTreeWidgetItem *line = FListTree->topLevelItem(p);
            // Existing options were handled in the first pass. In a list that started empty, every
            // visible line is new.
            if (line->isHidden() || (hadOptions && linePosition(line) >= 0))
                continue;
            FList->Add(
                std::make_unique<TOptionItem>(FList, line->text(0), 0, p, QUuid::createUuid()));
        }
        // A list that started empty received its options in tree order already; new options mixed
        // with existing ones need the sort.
        if (hadOptions)
            FList->Sort();
        if (auto *memo = qobject_cast<platform::widgets::TcxButtonMemo *>(FEdit->Edit))
            memo->SetText(ListMemoText(*FList));
    }
    FListWarnPopup->ClosePopup();
    FPages->setCurrentWidget(FTabEdit);
}

// --- text-selection page ---

void TBrevand::showTextLookup(TEditGroup *Group)
{
    // Remembered as the group whose memo buttonTextTabClick fills.
    FEdit = Group;
    QString second;
    QString query;
    const bool categories = FItemType == citCategory;
    if (categories) {
        second = ProgramText(TextId::EntryUsedCategories);
        query = QLatin1String(CategoryQuery);
    } else if (Group->Column()->ColumnType() == lctEdit) {
        second = ProgramText(TextId::ColumnKindEditableText);
        query = usedTextsQuery("Note", ListColumnTypeToInt(lctEdit));
    } else {
        second = ProgramText(TextId::ColumnKindText);
        query = usedTextsQuery("Text", ListColumnTypeToInt(lctText));
    }
    FLabelTextCaption->setText(ProgramText(TextId::EntryUsedTextsHeading) + second);

    // All rows are copied first, so the reader is closed before the tree is rebuilt, and also when
    // reading throws.
    QList<QPair<QString, QString>> rows;
    db::TDatabaseQuery *reader = rowDatabase().OpenSQL(query);
    try {
        while (reader->HasMoreRows()) {
            rows.append({ reader->FieldAsString(0, QString()).trimmed(),
                reader->FieldAsString(1, QString()) });
            reader->Next();
        }
    } catch (...) {
        reader->Close();
        throw;
    }
    reader->Close();

    FTree->setUpdatesEnabled(false);
    // Sorting stays off while lines are added and is switched on again once the tree is complete.
    FTree->setSortingEnabled(false);
    FTree->clear();
    {
        // Clearing the filter must not send its change signal here; the fresh lines all start
        // visible and need no filtering.
        const QSignalBlocker blocker(FTreeFilter);
        FTreeFilter->clear();
    }
    QTreeWidgetItem *top = nullptr;
    QString topKey;
    for (const auto &[key, value] : rows) {
        // Relies on the query's order by key, which puts equal keys next to each other: keys "",
        // "Car", "Car" give two headings. The test for a missing heading covers a first row with
        // an empty key, since topKey starts empty as well.
        if (!top || key != topKey) {
            top = new QTreeWidgetItem(FTree);
            topKey = key;
            top->setText(0,
                !key.isEmpty()   ? key
                    : categories ? ProgramText(TextId::EntryUsedNoListName)
                                 : ProgramText(TextId::EntryUsedNoCategory));
            // Headings cannot be selected, as they are not texts to take over.
            top->setFlags(Qt::ItemIsEnabled);
            QFont bold = top->font(0);
            bold.setBold(true);
            top->setFont(0, bold);
        }
        if (!value.isEmpty()) {
            auto *line = new QTreeWidgetItem(top);
            line->setText(0, value);
            line->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
    }
    FTree->expandAll();
    FTree->setSortingEnabled(true);
    FTree->sortItems(0, Qt::AscendingOrder);
    FTree->setCurrentItem(nullptr);
    FTree->setUpdatesEnabled(true);
    updateApplyButton();
    // This page gets at least 800: a dialog height of 500 becomes 800, 950 stays.
    // buttonTextTabClick goes back to FDialogHeight.
    setClientHeight(std::max(FDialogHeight, 800));
    FPages->setCurrentWidget(FTabText);
}

void TBrevand::updateApplyButton()
{
    const QTreeWidgetItem *line = FTree->currentItem();
    // A line without a parent is a heading, and a line the filter has hidden may still be the
    // current one; neither can be applied.
    FButtonApply->setEnabled(line && line->parent() && !line->isHidden());
}

// Matches the texts under the headings, ignoring case, and not the headings themselves. A heading
// stays while one of its lines matches; an empty filter brings back everything, headings without
// lines included.
void TBrevand::filterTree(const QString &Filter)
{
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = FTree->topLevelItem(i);
        bool any = false;
        for (int j = 0; j < top->childCount(); ++j) {
            QTreeWidgetItem *line = top->child(j);
            const bool shown
                = Filter.isEmpty() || line->text(0).contains(Filter, Qt::CaseInsensitive);
            line->setHidden(!shown);
            any = any || shown;
        }
        top->setHidden(!any && !Filter.isEmpty());
    }
    // The current line may just have been hidden or shown again.
    updateApplyButton();
}

// Leaves the page, with Apply first replacing the memo's text by the chosen line. The row itself
// is not touched here.
void TBrevand::buttonTextTabClick(bool Apply)
{
    const QTreeWidgetItem *line = FTree->currentItem();
    if (Apply && line && line->parent() && FEdit) {
        if (auto *memo = qobject_cast<platform::widgets::TcxButtonMemo *>(FEdit->Edit))
            memo->SetText(line->text(0));
    }
    setClientHeight(FDialogHeight);
    FPages->setCurrentWidget(FTabEdit);
}

} // namespace checklists
