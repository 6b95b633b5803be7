/*
 * Steers the numbering, order and captions of a diary while it is synchronised between the host
 * database and an app database. For a book row BeforeInner loads the host's numberings and builds
 * the sort lists from the tree; AfterInner then writes the resulting names, sorts and last numbers
 * to both sides. The lists live in the host context, while the numberings, the change flags and
 * the two storages are members these steps share. AfterToLocal gives a newly created book its
 * captions and carries a rename to the other side. An error in a single row or in the captions is
 * logged, and the run goes on.
 */
#include "sync/diary/SyncFullProcessVK.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncExceptionText.h"
#include "sync/core/SyncLocalStorage.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncTreeVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

namespace synchronisation {

namespace {

using platform::rtl::TDateTime;

// Gives 0 for a missing row or one without data info, so callers can compare types without a null
// check.
std::int32_t typeOf(const TSyncTreeData *Item)
{
    return Item && Item->DataInfo() ? Item->DataInfo()->TypeID() : 0;
}

// The first row of Type at or below Item, depth first in index order.
TSyncTreeData *findAtOrBelow(TSyncTreeData *Item, std::int32_t Type)
{
    if (!Item)
        return nullptr;
    if (typeOf(Item) == Type)
        return Item;
    for (int i = 0; i < Item->ItemCount(); ++i)
        if (TSyncTreeData *found = findAtOrBelow(Item->Items(i), Type))
            return found;
    return nullptr;
}

// ExecuteCaps builds a profile name from this even when no parent book was found; the name part is
// then empty.
QString bookName(TSyncTreeData *Book)
{
    if (const auto *book = dynamic_cast<const TSyncTreeBook *>(Book))
        return book->Name();
    return Book ? Book->DisplayText() : QString();
}

// Rethrows the exception being handled to learn its type, so it may be called only from inside a
// catch block; elsewhere the bare throw would end the program.
void logError(const QString &Caption)
{
    try {
        throw;
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, Caption, ex);
    } catch (...) {
        LogMessage(syncLogErrors, Caption, SyncText(sUnknownError));
    }
}

} // namespace

// The text processSort compares with a list entry's name. It follows the same choice as
// AddSortListItem, the sort name first and GetText(true) otherwise; if the two differed, unchanged
// rows would look renamed.
QString TSyncFullProcessVK::GetMetaItemText(const TSyncMetaItem *Meta)
{
    if (!Meta)
        return QString();
    if (const auto *sortable = dynamic_cast<const TSyncMetaSortItem *>(Meta))
        return sortable->SortName();
    return Meta->GetText(true);
}

namespace {

// Starts or ends the look-ups from maps of a book's run on the host and on an app database.
void runLookups(bool Begin, TSyncStorage *Local, TSyncStorage *Other)
{
    // Begin and End belong together: EnterDiaryRow starts the maps, AfterInner ends them once the
    // numbers are written.
    const auto apply = [Begin](TSyncRunTables &Tables) { Begin ? Tables.Begin() : Tables.End(); };
    if (TSyncDataContextVK *context = GetVarnokDataContext())
        apply(context->RunLookups());
    // A storage of another kind, or one without a context, is passed over.
    for (TSyncStorage *storage : { Local, Other })
        if (auto *app = dynamic_cast<TSyncSQLiteStorageVK *>(storage); app && app->LiteContext())
            apply(app->LiteContext()->RunLookups());
}

} // namespace

// Throws instead of giving null, so callers use the reference unchecked. In processSort and
// ExecuteCaps the exception ends up in the log.
TSyncDataContextVK &TSyncFullProcessVK::hostContext() const
{
    TSyncDataContextVK *context = GetVarnokDataContext();
    if (!context)
        throw ESyncException(QStringLiteral("TSyncFullProcessVK: no host context of the diary"));
    return *context;
}

// Creates an empty list on first use, so the highest number can be asked for even when no list was
// built. The host context owns the list, and initialiseSortList replaces it, so a reference must
// not be kept across that call.
TSyncSortList &TSyncFullProcessVK::sortList(bool Talks) const
{
    TSyncDataContextVK &context = hostContext();
    std::unique_ptr<TSyncSortList> &list = Talks ? context.FTalkSortList : context.FRepoSortList;
    if (!list)
        list = std::make_unique<TSyncSortList>();
    return *list;
}

// Works without a row or data info too: those parts stay empty, and the arrows and the step
// remain.
QString TSyncFullProcessVK::errorCaption(TSyncTreeData *Item, const QString &Step) const
{
    return (Item && Item->DataInfo() ? Item->DataInfo()->DataTypeName() : QString())
        + QStringLiteral(" -> ") + (Item ? Item->DisplayText() : QString())
        + QStringLiteral(" -> ") + Step;
}

void TSyncFullProcessVK::EnterDiaryRow(TSyncTreeData *)
{
    // The maps of the look-ups are the run's own: either side may have been changed before.
    runLookups(true, FLocalStorage, FOtherStorage);
    // Every diary keeps its own Access file with its own size limit.
    TSyncDataContextVK *context = GetVarnokDataContext();
    if (context && context->IsMDB())
        FDatabaseIsFull = false;
}

void TSyncFullProcessVK::BeforeToOther(TSyncFullData *Record)
{
    if (auto *diary = dynamic_cast<TSyncFullDataVK *>(Record))
        diary->RemoveRtfIfNeeded(FRtfToPlain);
}

void TSyncFullProcessVK::AfterToLocal(TSyncTreeData *Item, TSyncFullData *Record)
{
    const std::int32_t type = typeOf(Item);
    // Both steps below write to the other side, so a read-only one ends the work here.
    if ((type != vkBook && type != vkBookVHB411) || FOtherStorage->IsReadOnly())
        return;
    // The book existed only on the other side and has just reached the host, so it has no captions
    // there yet. Books of type vkBookVHB411 are left out of this step.
    if (Item->ItmStatus() == syncItmStat_OnlyOther && type == vkBook)
        ExecuteCaps(Item, true);
    auto *book = dynamic_cast<TSyncFullBook *>(Record);
    // The tree row and the other side take over the name of the record that went to the host, so
    // that all three agree.
    if (book && book->IsRenamed) {
        Item->ApplyRename({ book->Projektnummer, book->Name }, -1);
        FOtherStorage->AdjustBook(book->Projektnummer, book->Name, book->MyNameEdit.GetValue());
    }
}

void TSyncFullProcessVK::getNumberings()
{
    if (auto *local = dynamic_cast<TSyncLocalStorage *>(FLocalStorage))
        local->GetNumberings(&FRepoNums, &FTalkNums, FHasTalkNumbering);
}

// Looks at the names of both sides, since either may hold the higher number: from LastNum 7, a 9
// on the host and an 8 on the other side lead to 9. A name without a number under this prefix and
// suffix changes nothing, and LastNum is never lowered.
void TSyncFullProcessVK::raiseLastNumber(TSyncTreeData *Item, TSyncFullNumbering &Numbering)
{
    for (TSyncMetaItem *meta : { Item->LocalItem(), Item->OtherItem() }) {
        const auto *sortable = dynamic_cast<const TSyncMetaSortItem *>(meta);
        if (!sortable)
            continue;
        std::int32_t number = 0;
        std::int32_t suffix = 0;
        if (Numbering.ParseNumber(sortable->SortName(), number, suffix)
            && number > Numbering.LastNum)
            Numbering.LastNum = number;
    }
}

void TSyncFullProcessVK::BeforeInner(TSyncTreeData *Item, std::int32_t TypeID)
{
    switch (TypeID) {
    case vkBook:
        // Has to come before the lists are built, because prefix and suffix decide which number is
        // read from a name.
        getNumberings();
        InitialiseRepoSortList(Item);
        InitialiseTalkSortList(Item);
        break;
    case vkRepo:
        // Once the list has changed, the tree may still show old numbers until processSort renames
        // its rows, so they are not counted. At the end of a vkBook run LastNum is replaced by the
        // list's maximum anyway.
        if (!FRepoSortListChangd)
            raiseLastNumber(Item, FRepoNums);
        break;
    case vkTalk2017:
        if (!FTalkSortListChangd)
            raiseLastNumber(Item, FTalkNums);
        break;
    case vkBookVHB411:
        getNumberings();
        // No report list is built for this type of book, so a flag left by a preceding book must
        // not ask for a resort.
        FRepoSortListChangd = false;
        InitialiseTalkSortList(Item);
        break;
    default:
        break;
    }
}

void TSyncFullProcessVK::AfterInner(TSyncTreeData *, std::int32_t TypeID)
{
    // The look-ups end after the numbers are written, because processSort still drops the host's
    // maps when it renumbers a row.
    if (TypeID == vkBook)
        ProcessSortAndNumbers(false);
    else if (TypeID == vkBookVHB411)
        ProcessSortAndNumbers(true);
    else
        return;
    // The book is done; its tables belong to their programs again.
    runLookups(false, FLocalStorage, FOtherStorage);
}

// Collects the direct children of Root whose type takes part in sorting; deeper rows are not
// visited. Names are parsed with Numbering, which therefore has to be loaded before. A null Root
// adds nothing.
void TSyncFullProcessVK::AddSortListItem(
    const TSyncFullNumbering &Numbering, TSyncSortList &SortList, TSyncTreeData *Root)
{
    if (!Root)
        return;
    for (int i = 0; i < Root->ItemCount(); ++i) {
        TSyncTreeData *child = Root->Items(i);
        if (!child->DataInfo() || !child->DataInfo()->IsSortDataType())
            continue;
        QString text;
        TDateTime time = 0;
        // The position in the tree is the fallback for a row that has no item on either side.
        std::int32_t sort = i;
        const auto *localSort = dynamic_cast<const TSyncMetaSortItem *>(child->LocalItem());
        const auto *otherSort = dynamic_cast<const TSyncMetaSortItem *>(child->OtherItem());
        // The host's item goes before the other side's, so when the names differ the list starts
        // from the host's. A sortable item of either side goes before a plain one, which brings no
        // date.
        if (const TSyncMetaSortItem *sortable = localSort ? localSort : otherSort) {
            text = sortable->SortName();
            time = sortable->SortDate();
            sort = sortable->Sort();
        } else if (TSyncMetaItem *meta = child->LocalItem() ? child->LocalItem() : child->OtherItem()) {
            text = meta->GetText(true);
            sort = meta->Sort();
        }
        std::int32_t number = 0;
        std::int32_t suffix = 0;
        std::unique_ptr<TSyncSortItem> item;
        // A name without a number still gets its place in the list, with number 0 and no suffix.
        if (Numbering.ParseNumber(text, number, suffix))
            item = std::make_unique<TSyncSortItem>(child->Ext_ID(), child->Lok_ID(), sort, number,
                suffix, child->GuID(), text, time);
        else
            item = std::make_unique<TSyncSortItem>(
                child->Ext_ID(), child->Lok_ID(), sort, 0, child->GuID(), text, time);
        // The way back from the entry to its row in processSort, which casts it to exactly this
        // pointer type. The list does not own the row, so the tree must live until the sorting is
        // written.
        item->FTag = child;
        SortList.Add(std::move(item));
    }
}

// Builds a fresh list from the book's report or minutes root, sorts it as the options ask and
// settles doubles. Nothing is stored yet; the outcome is kept as a state and a change flag, and
// ProcessSortAndNumbers acts on the flag.
void TSyncFullProcessVK::initialiseSortList(TSyncTreeData *Item, bool Talks)
{
    TSyncDataContextVK &context = hostContext();
    (Talks ? context.FTalkSortList : context.FRepoSortList) = std::make_unique<TSyncSortList>();
    TSyncSortList &list = sortList(Talks);
    auto *book = dynamic_cast<TSyncTreeBook *>(FindAnyParentBook(Item, true));
    if (!book)
        return;
    TSyncFullNumbering &numbering = Talks ? FTalkNums : FRepoNums;
    AddSortListItem(numbering, list, Talks ? book->TalkRoot() : book->RepoRoot());

    // For a value other than 1 to 3 no sort is made, and the entries stay as they were added from
    // the tree.
    switch (FOptions.FAutoSortReports) {
    case 1:
        list.SortByNumber();
        break;
    case 2:
        list.SortByTime();
        break;
    case 3:
        list.SortByText();
        break;
    default:
        break;
    }

    TSyncSortState state = syncSortUnchanged;
    bool messageDue = false;
    // Minutes numbers are made unique with either of the window's two naming choices.
    const bool suffixes = Talks ? FOptions.FAutoNameReports < 2 : FOptions.FAutoNameReports == 0;
    if (suffixes) {
        state = list.HandleDoubles([&numbering](const TSyncSortItem &Double) {
            // With automatic numbering the name of a double is rebuilt from its number: prefix B-,
            // number 7, FillNum 3 and an empty suffix give B-007, while 1234 keeps its four
            // digits, as padding does not cut. Without automatic numbering the present text is the
            // base, so the name keeps its own form.
            if (numbering.AutoNum != 0)
                return numbering.Prefix
                    + QString::number(Double.FNumber)
                          .rightJustified(numbering.FillNum, QLatin1Char('0'))
                    + numbering.Suffix;
            return Double.FCurText;
        });
        messageDue = state != syncSortUnchanged;
    } else {
        // Only the pure syncSortWasChanged brings a message in this branch. Other states, doubles
        // among them, stay silent but still mark the list as changed below, which makes
        // ProcessSortAndNumbers write it back.
        state = list.GetState();
        messageDue = state == syncSortWasChanged;
    }

    (Talks ? FTalkSortState : FRepoSortState) = state;
    if (messageDue) {
        // The first text fits a mere change. The two texts about doubles can come up only in the
        // branch with suffixes, since the other one lets no such state through to a message.
        TSyncTextKey key = Talks ? sMinutesNumbersDiffer : sReportNumbersDiffer;
        if (state == syncSortHasDoubles)
            key = Talks ? sMinutesNumbersDuplicated : sReportNumbersDuplicated;
        else if (state == syncSortBoth)
            key = Talks ? sMinutesNumbersDuplicatedAndDiffer : sReportNumbersDuplicatedAndDiffer;
        platform::dialogs::DialogService()->ShowMessage(SyncText(key),
            TAppContext::ApplicationTitle, platform::dialogs::TMessageKind::Information);
    }
    (Talks ? FTalkSortListChangd : FRepoSortListChangd) = state != syncSortUnchanged;
}

void TSyncFullProcessVK::InitialiseRepoSortList(TSyncTreeData *Item)
{
    initialiseSortList(Item, false);
}

void TSyncFullProcessVK::InitialiseTalkSortList(TSyncTreeData *Item)
{
    // Fits the limit in ProcessSortAndNumbers, which handles minutes from 2017 on: up to 2016 no
    // list is built, and the cleared flag asks for no resort.
    if (TAppContext::YearVersion <= 2016) {
        FTalkSortListChangd = false;
        return;
    }
    initialiseSortList(Item, true);
}

// Brings each entry's name and sort to whichever side differs, then to the tree row. An error in
// one row is logged and the next row still gets its turn; an error outside the rows, such as a
// missing host context, ends the pass and is also reported through TextError.
void TSyncFullProcessVK::processSort(bool Talks)
{
    try {
        const bool otherWritable = !FOtherStorage->IsReadOnly();
        db::TDatabaseHandler *main = hostContext().FMain;
        TSyncSortList &list = sortList(Talks);
        // The values are handed over in the order of the placeholders: sort, name, ID. The host
        // row is found by its numeric ID, the row on the other side by its GUID.
        const QString update = Talks
            ? QStringLiteral("UPDATE BesprechungsProtokoll SET Reihenfolge=:pSort, "
                             "ProtokollNummer=:pName WHERE ID=:pID")
            : QStringLiteral(
                "UPDATE Baubericht SET Reihenfolge=:pSort, BerichtNummer=:pName WHERE ID=:pID");
        for (int i = 0; i < list.Count(); ++i) {
            TSyncSortItem *item = list.Items(i);
            auto *row = static_cast<TSyncTreeData *>(item->FTag);
            if (!row)
                continue;
            try {
                TSyncMetaItem *local = row->LocalItem();
                // A side is skipped when the row has no item there, when the entry was already
                // saved there during the run, or when name and sort show no relevant difference.
                if (!item->FWasSavedOnLocal && local
                    && item->HasRelevantChanges(GetMetaItemText(local), local->Sort())) {
                    // Renumbered sorts are not in the maps of the look-ups.
                    hostContext().RunLookups().Drop();
                    main->ExecSQL(update,
                        { QVariant(item->FSort), QVariant(item->FCurText),
                            QVariant(qint64(item->FLocal_ID)) });
                }
                TSyncMetaItem *other = row->OtherItem();
                if (otherWritable && !item->FWasSavedOnOther && other
                    && item->HasRelevantChanges(GetMetaItemText(other), other->Sort())) {
                    if (Talks)
                        FOtherStorage->AdjustTalk(item->FGuID, item->FCurText, item->FSort, true);
                    else
                        FOtherStorage->AdjustRepo(item->FGuID, item->FCurText, item->FSort, true);
                }
                // Has to come last, because both comparisons above need the old name and sort.
                // After a failed write it is not reached, and the row keeps its old values.
                row->ApplyRename({ item->FCurText }, item->FSort);
            } catch (...) {
                logError(Talks ? QStringLiteral("Save talk-sorting")
                               : QStringLiteral("Save repo-sorting"));
            }
        }
    } catch (...) {
        logError(Talks ? QStringLiteral("TSyncFullProcess.ProcessTalkSort")
                       : QStringLiteral("TSyncFullProcess.ProcessRepoSort"));
        TextError();
    }
}

void TSyncFullProcessVK::ProcessRepoSort()
{
    processSort(false);
}

void TSyncFullProcessVK::ProcessTalkSort()
{
    processSort(true);
}

// Sorts where needed, then takes the last number from the list and stores it on both sides, even
// when nothing was sorted. VHB411 leaves the reports out; minutes need host year 2017 and a host
// with a numbering for them.
void TSyncFullProcessVK::ProcessSortAndNumbers(bool VHB411)
{
    // A chosen sort option starts the pass even for an unchanged list; processSort then writes
    // only the rows that differ.
    const bool repoResort = FRepoSortListChangd || FOptions.FAutoSortReports > 0;
    const bool talkResort = FTalkSortListChangd || FOptions.FAutoSortReports > 0;
    const bool minutes2017 = TAppContext::YearVersion >= 2017;
    if (repoResort || (talkResort && minutes2017))
        TextEnter(SyncText(sSortAndRename));
    try {
        if (minutes2017 && FHasTalkNumbering) {
            if (talkResort)
                ProcessTalkSort();
            // Read after the sorting and in place of what raiseLastNumber gathered, so both
            // storages get a number that fits the final list.
            FTalkNums.LastNum = sortList(true).MaxNumber();
            FLocalStorage->AdjustTalkNumber(&FTalkNums);
            FOtherStorage->AdjustTalkNumber(&FTalkNums);
        }
        if (!VHB411) {
            if (repoResort)
                ProcessRepoSort();
            FRepoNums.LastNum = sortList(false).MaxNumber();
            FLocalStorage->AdjustRepoNumber(&FRepoNums);
            FOtherStorage->AdjustRepoNumber(&FRepoNums);
        }
    } catch (...) {
        TextLeave();
        throw;
    }
    TextLeave();
}

// Gives a new diary its own copy of the template captions, the rows whose TagebuchID is -1. They
// are read from the main database and written to the book's own database, or back to the main one
// when the book has none.
void TSyncFullProcessVK::copyTemplateCaptions(std::int64_t BookID, TDateTime Edit)
{
    TSyncDataContextVK &context = hostContext();
    db::TDatabaseHandler *main = context.FMain;
    db::TDatabaseHandler *book = context.Data() ? context.Data() : main;
    struct Copy
    {
        QString select;
        QString insert;
        // The template's columns in the insert's order; -1 stands for the diary's ID.
        QList<int> columns;
    };
    // The eight columns and the edit time added behind them fill :p1 to :p9. For Karteikarten, 6,
    // 7, -1 are UniqueID, LanguageCode and the diary's ID. The numbers are positions in the
    // select, so a change there needs new ones here, and column 6 must stay UniqueID in both
    // selects because the loop below normalises it as a GUID.
    const Copy copies[] = {
        { QStringLiteral("SELECT [ID], [TagebuchID], [RubrikNr], [PageName], [PageVisible], "
                         "[PageCaption], [UniqueID], [LanguageCode], [Created], [LastChange] FROM "
                         "[Karteikarten] WHERE [TagebuchID]=-1"),
            QStringLiteral("INSERT INTO [Karteikarten] ([UniqueID],   [LanguageCode], "
                           "[TagebuchID], [RubrikNr],  [PageName], [PageVisible], [PageCaption],  "
                           "[Created], [LastChange]) VALUES (:p1,  :p2, :p3, :p4, :p5, :p6, :p7, "
                           ":p8, :p9)"),
            { 6, 7, -1, 2, 3, 4, 5, 8 } },
        { QStringLiteral("SELECT [ID], [TagebuchID], [TabName], [FeldRealName], "
                         "[FeldVisibleName], [RubrikUniqueID], [UniqueID], [LanguageCode], "
                         "[Created], [LastChange]FROM [Feldnamen] WHERE [TagebuchID]=-1"),
            QStringLiteral("INSERT INTO [Feldnamen] ([UniqueID],  [RubrikUniqueID], "
                           "[LanguageCode], [TagebuchID],  [TabName], [FeldRealName], "
                           "[FeldVisibleName],  [Created], [LastChange]) VALUES  (:p1, :p2, :p3, "
                           ":p4, :p5, :p6, :p7, :p8, :p9)"),
            { 6, 5, 7, -1, 2, 3, 4, 8 } },
    };
    for (const Copy &copy : copies) {
        // The templates first: the book's file may be the main database itself.
        QList<QVariantList> rows;
        db::TDatabaseQuery *select = main->OpenSQL(copy.select);
        try {
            for (; !select->Eof(); select->Next()) {
                QVariantList values;
                for (int column : copy.columns) {
                    if (column < 0)
                        values << QVariant(qint64(BookID));
                    else if (column == 6)
                        values << QVariant(NormaliseGuIDText(select->FieldAsString(6, {}), false));
                    else
                        values << select->Fields(column).Value();
                }
                values << QVariant(Edit);
                rows << values;
            }
            select->Close();
        } catch (...) {
            select->Close();
            throw;
        }
        if (rows.isEmpty())
            continue;
        db::TDatabaseQuery *insert = book->Prepare(copy.insert);
        try {
            for (const QVariantList &values : rows) {
                for (int i = 0; i < values.size(); ++i) {
                    // The last value is the edit time for LastChange and is bound as a date; the
                    // template's own LastChange is not copied.
                    if (i == values.size() - 1)
                        insert->SetParamDateTime(i, Edit);
                    else
                        insert->SetParamVariant(i, values[i]);
                }
                insert->Execute();
            }
            insert->Close();
        } catch (...) {
            insert->Close();
            throw;
        }
    }
}

// Gives a book its captions and passes them to the other side. From host year 2021 a new book
// takes over or gets a profile and an existing one uses the profile of its diary row; in 2019 and
// 2020 a new book gets the template captions, and an existing one reaches SaveCaps with ID 0 and a
// null GUID.
void TSyncFullProcessVK::ExecuteCaps(TSyncTreeData *Item, bool IsNewOnLocal)
{
    try {
        const std::int32_t year = TAppContext::YearVersion;
        std::int64_t bookID = 0;
        // The book must already have its ID on the host, since the captions or the profile are
        // attached to it.
        if (year < 2019 || !FLocalRefs || !FLocalRefs->GetID(vkBook, bookID, false) || bookID <= 0)
            return;
        TSyncTreeData *caps = findAtOrBelow(Item, vkMetaCaps);
        TSyncTreeData *diary = FindParentBook(Item, vkBook, true);
        const TDateTime edit = TrimMilliseconds(platform::rtl::Now());
        // Turns true when the host has no profile yet for a new book; SaveCaps then receives ID 0
        // together with the GUID and name chosen below.
        bool reverse = false;
        QUuid guid;
        QString name;
        std::int64_t id = 0;
        db::TDatabaseHandler *main = hostContext().FMain;

        if (IsNewOnLocal) {
            if (year >= 2021) {
                TSyncMetaItem *otherCaps = caps ? caps->OtherItem() : nullptr;
                // An item without a profile of its own carries the standard profile's GUID.
                if (otherCaps && !otherCaps->TagGuID().isNull()
                    && otherCaps->TagGuID() != VarnokCapsGuID) {
                    name = otherCaps->TagText();
                    guid = otherCaps->TagGuID();
                    std::int64_t otherBook = 0;
                    // A profile the host already knows by its GUID is used again, and only an
                    // unknown one sets reverse. Without a book ID on the other side the search is
                    // left out, and id stays 0.
                    if (FOtherRefs && FOtherRefs->GetID(vkBook, otherBook, false)) {
                        id = main->CalcInt64(
                            QStringLiteral("SELECT [ID] FROM [Profile] WHERE [UniqueID] = :p1"), 0,
                            { GuIDToString(guid) });
                        if (id <= 0)
                            reverse = true;
                    }
                } else {
                    // The other side has the standard profile or none at all, so the book gets one
                    // of its own, named after it and with a new GUID.
                    name = QStringLiteral("Profil für Varnok ") + bookName(diary);
                    guid = NewGuID();
                    reverse = true;
                }
            } else {
                // In these years the captions hang on the diary itself. The host item gets the
                // same time that the copied rows carry as LastChange.
                copyTemplateCaptions(bookID, edit);
                if (caps && caps->LocalItem())
                    caps->LocalItem()->SetEdits(edit, edit, true);
            }
        } else if (year >= 2021) {
            // The outer join returns the diary row even when it has no profile; id is then 0, the
            // GUID null and the name empty. Blank text is taken as a null GUID without being
            // parsed.
            db::TDatabaseQuery *query = main->OpenSQL(
                QStringLiteral("SELECT p.[ID], p.[UniqueID], p.[ProfilName] FROM [Tagebuch] AS t "
                               "LEFT OUTER JOIN [Profile] AS p ON p.[ID] = t.[ProfilID] WHERE "
                               "t.[ID] = :p1"),
                { QVariant(qint64(bookID)) });
            try {
                if (!query->Eof()) {
                    id = query->FieldAsInt64(0, 0);
                    const QString text = query->FieldAsString(1, QString());
                    guid = text.trimmed().isEmpty() ? QUuid() : TextToGuID(text);
                    name = query->FieldAsString(2, QString());
                }
                query->Close();
            } catch (...) {
                query->Close();
                throw;
            }
        }

        // Stands after the host's part, so a new book has its template captions even when the
        // other side cannot store any.
        if (!FOtherStorage->SupportsSave(vkMetaCaps))
            return;
        if (IsNewOnLocal)
            TextEnter(SyncText(sTypeCaptions));
        try {
            // The steps below use id, guid and name as they stand after this call, so they must
            // not be moved in front of it.
            const TSyncCapsResult result = FOtherStorage->SaveCaps(
                edit, FLocalRefs.get(), FOtherRefs.get(), reverse, id, guid, name);
            if (result == syncLoadCreated)
                Note(SyncText(sProfileCreatedLocally).replace(QStringLiteral("%s"), name), Item, false);
            else if (result == syncLoadDefault)
                Note(SyncText(sStandardProfileAssigned).replace(QStringLiteral("%s"), name), Item, false);
            if (caps) {
                // With a known profile a new diary row is pointed to it by ID and GUID, and both
                // items of the tree then show the same profile.
                if (year >= 2021 && id > 0) {
                    if (IsNewOnLocal) {
                        db::TDatabaseValues values;
                        values.Add(QStringLiteral("ProfilID"), static_cast<long long>(id));
                        values.Add(QStringLiteral("ProfilUniqueID"), GuIDToString(guid));
                        main->Update(QStringLiteral("Tagebuch"), values,
                            main->QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
                            QVariantList { QVariant(qint64(bookID)) }, false);
                    }
                    for (TSyncMetaItem *meta : { caps->LocalItem(), caps->OtherItem() }) {
                        if (!meta)
                            continue;
                        meta->SetTagGuID(guid);
                        meta->SetTagText(name);
                    }
                    // The ID is valid on the host only, so the other side's item does not get it
                    // and is tied to the profile by GUID.
                    if (caps->LocalItem())
                        caps->LocalItem()->SetID(id);
                }
                // The other item takes over the host's stamps, so both sides show the same edit.
                // Where a new book has no host item, the time of this call is used.
                if (caps->LocalItem() && caps->OtherItem())
                    caps->OtherItem()->SetEdits(caps->LocalItem()->MyEditTime(),
                        caps->LocalItem()->PcEditTime(), true);
                else if (IsNewOnLocal && caps->OtherItem())
                    caps->OtherItem()->SetEdits(edit, edit, true);
            }
        } catch (...) {
            // Matches the TextEnter in front of the try, which is made for new books only.
            if (IsNewOnLocal)
                TextLeave();
            throw;
        }
        if (IsNewOnLocal)
            TextLeave();
    } catch (...) {
        // The exception ends here, so AfterToLocal can still carry out a rename of the book.
        logError(errorCaption(Item, QStringLiteral("ExecuteCaps(..)")));
    }
}

} // namespace synchronisation
