/*
 * Reads a synchronisation file, an SQLite database, as the read-only side of a synchronisation.
 * FromPath recognises and opens the file, and LoadMeta lets TFileTreeLoader build the whole tree
 * at once, with the full record attached to each item made from a row. LoadData therefore copies
 * from the tree and goes back to the database just for file contents. A failed load clears the
 * tree and closes the database for good: loading the root again or asking for a file's content
 * then raises.
 */
#include "sync/diary/SyncFileStorage.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Blob.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncStorageIOHandler.h"
#include "sync/core/SyncTreeData.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncFullVHB411.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>

#include <memory>
#include <vector>

namespace synchronisation {

namespace {

using platform::rtl::TDateTime;

// The type of the one item that LoadMeta fills; it leaves other items as they are.
constexpr std::int32_t RootTypeID = 1;

// The binary types of the rows of [Data].
enum : std::int32_t {
    binBook = 2,
    binRepo = 3,
    binBild = 17,
    binTalk2014 = 18,
    binTalkItem = 19,
    binTalkBild = 20,
    binMangel = 22,
    binMarker = 23,
    binMVBild = 24,
    binTalk2017 = 26,
    binTalkItem2017 = 27,
    binTalkBild2017 = 28,
    // A row of this type holds no record: its VALUE is a rubric number, and its ID is the parent
    // ID of that rubric's rows.
    binRubrik = 99,
    binBookVHB411 = 250,
    // Form reports and their data rows alike; the parent tells them apart.
    binVHB411 = 251,
    // The first of a run. loadTalks2017 adds the same offset to this value and to vkTalkHerr, so
    // both series must keep the same order without gaps.
    binTalkHerr = 1801,
};

// Every row's place, in the order of the table, and one row by its place.
const QString HeadSelect = QStringLiteral("SELECT rowid,[bintypID],[parentID] FROM [Data]");
// Levels are kept by rowid, while parents are named by [ID]; the two need not be equal, so the ID
// is read here together with the VALUE.
const QString RowSelect = QStringLiteral("SELECT [ID],[VALUE] FROM [Data] WHERE rowid=?1");
const QString FileSelect = QStringLiteral("SELECT [Value] FROM [File] WHERE [ID]=?1");
const QString ReadOnlyText = QStringLiteral("This Storage is ReadOnly.");

// Has to be called while an exception is being handled, because std::current_exception() is what
// it stores. The template keeps the concrete type, so the result can be thrown directly.
template <class E> E withInner(E Ex)
{
    Ex.SetInnerException(std::current_exception());
    return Ex;
}

QString canonicalPath(const QString &Path)
{
    const QFileInfo info(Path);
    // Links and dots are resolved here, but a path that does not exist gives an empty text. The
    // cleaned absolute path then serves, so that two missing files do not compare as equal through
    // two empty texts.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The tree's items take plain date values, so an empty one becomes 0.
TDateTime orZero(const TNullableDateTime &Value)
{
    return Value.IsEmpty() ? 0 : Value.GetValue();
}

// One row of a level: its ID and, for record rows, the record read from its VALUE.
struct TFileRow
{
    std::int64_t ID = 0;
    // Owned by the row until the finished item takes it; null afterwards.
    std::unique_ptr<TSyncFullDataVK> Record;
};

// Builds the whole tree of the file under the root, every item holding its record. The rows
// of one level are those of one binary type under one parent, in the order of the table. The
// file's table need not have an index on the two columns, and a search of the table per level
// would make the load grow with the square of the rows: one pass over the table first notes
// each row under its binary type and parent, and the rows of a level are then read by row.
// Each (binary type, parent) pair is asked for once; a file that would need it twice holds one
// ID more than once and is refused, so no row is read twice and the tree never grows beyond
// the rows of the file.
class TFileTreeLoader
{
public:
    explicit TFileTreeLoader(TSQLite3Database &Database)
        : FRow(Database.Prepare(RowSelect))
        , FContext(GetVarnokDataContext())
    {
        std::unique_ptr<TSQLite3Statement> heads(Database.Prepare(HeadSelect));
        // The VALUE column is left alone in this pass. Rows with rowid 5 and 9, both of type 3
        // under parent 1, end up as the entry {3, 1} holding 5 and 9.
        while (heads->NextRow())
            FLevels[{ heads->ColumnAsInt32(1), heads->ColumnAsInt64(2) }].push_back(
                heads->ColumnAsInt64(0));
    }

    void Load(TSyncMetaItem *Parent);

private:
    // The rows of a level, by row.
    const std::vector<std::int64_t> &select(std::int32_t BinType, std::int64_t ParentID);
    // Makes row RowID the current row of the row statement.
    void read(std::int64_t RowID);
    std::vector<TFileRow> records(std::int32_t BinType, std::int64_t ParentID, std::int32_t TypeID);
    TSyncMetaItem *itemOf(TSyncMetaItem *Parent, std::int32_t TypeID, TFileRow &Row);
    void items(TSyncMetaItem *Parent, std::int32_t BinType, std::int32_t TypeID,
        std::int64_t ParentID);
    void pictures(TSyncMetaItem *Parent, std::int64_t ParentID)
    {
        items(Parent, binBild, vkBild, ParentID);
    }
    std::vector<TSyncMetaBook *> loadBooks(TSyncMetaItem *Group, std::int32_t BinType,
        std::int32_t TypeID);
    void loadReports(TSyncMetaBook *Book);
    void loadReport(TSyncMetaRepo *Report);
    void loadRubricRows(TSyncMetaItem *Group);
    void loadTalks2014(TSyncMetaBook *Book);
    void loadTalks2017(TSyncMetaBook *Book);
    void loadDefects(TSyncMetaBook *Book);
    void loadForms(TSyncMetaBook *Book);

    // One prepared statement serves all row reads, so its columns describe a row just until the
    // next read().
    std::unique_ptr<TSQLite3Statement> FRow;
    // Comes from GetVarnokDataContext and is not freed by the loader.
    TSyncDataContextVK *FContext;
    QHash<QPair<std::int32_t, std::int64_t>, std::vector<std::int64_t>> FLevels;
    // The pairs already handed out by select, including those that had no rows.
    QSet<QPair<std::int32_t, std::int64_t>> FAsked;
};

// Answers a reference into FLevels, which stays valid because the map is not changed after the
// constructor. A pair without rows gives the shared empty vector.
const std::vector<std::int64_t> &TFileTreeLoader::select(std::int32_t BinType, std::int64_t ParentID)
{
    static const std::vector<std::int64_t> none;
    // Two reports with ID 7 would both ask for {99, 7}; the second request raises, and LoadMeta
    // then gives up the whole file.
    if (FAsked.contains({ BinType, ParentID }))
        throw platform::rtl::EReadError(
            QStringLiteral("The rows of type %1 under %2 belong to more than one item")
                .arg(BinType)
                .arg(ParentID));
    // Marked before the lookup, so a repeated ID is refused even when nothing hangs below it.
    FAsked.insert({ BinType, ParentID });
    const auto level = FLevels.constFind({ BinType, ParentID });
    return level == FLevels.constEnd() ? none : *level;
}

void TFileTreeLoader::read(std::int64_t RowID)
{
    // SQLite refuses to bind a value to a statement that is still on a row, so the reset has to
    // come first.
    FRow->Reset();
    FRow->ClearBindings();
    FRow->BindInt64(1, RowID);
    if (!FRow->NextRow())
        throw platform::rtl::EReadError(QStringLiteral("Row %1 went away").arg(RowID));
}

// Reads a whole level into records before an item is made from it. There is no skipping of bad
// rows: a VALUE that is no blob, a type without a record class or a failing read raises and ends
// the load.
std::vector<TFileRow> TFileTreeLoader::records(
    std::int32_t BinType, std::int64_t ParentID, std::int32_t TypeID)
{
    std::vector<TFileRow> rows;
    TDataInfo *info = TDataInfo::Get(TypeID);
    for (const std::int64_t rowID : select(BinType, ParentID)) {
        read(rowID);
        TFileRow row;
        row.ID = FRow->ColumnAsInt64(0);
        if (FRow->ColumnType(1) != sqliteBlob)
            throw platform::rtl::EReadError(
                QStringLiteral("Row %1 holds no record").arg(row.ID));
        row.Record.reset(CreateVarnokFullData(TypeID));
        if (!row.Record)
            throw ETypeException(QStringLiteral("Unknown data type ") + QString::number(TypeID));
        std::unique_ptr<TSQLite3BlobStream> value(FRow->ColumnAsBlob(1));
        row.Record->Read(FContext, *value);
        // For a type with a fixed GUID the value in the file is overruled here, before items are
        // made, since they take their GUID from the record.
        if (info && info->HasOverrideGuID())
            row.Record->SetGuID(info->OverrideGuID());
        rows.push_back(std::move(row));
    }
    return rows;
}

// Makes the item from the values of its record and then gives it the record. Should the creation
// raise, the row still owns the record and frees it.
TSyncMetaItem *TFileTreeLoader::itemOf(TSyncMetaItem *Parent, std::int32_t TypeID, TFileRow &Row)
{
    TSyncFullDataVK *record = Row.Record.get();
    // A marker's item also needs its MarkerType. The cast relies on CreateVarnokFullData making a
    // TSyncFullMVMarker for vkMVMarker.
    TSyncMetaItem *item = TypeID == vkMVMarker
        ? CreateMVMarkerItem(Parent, Row.ID, std::int32_t(record->Sort()),
              record->GetMyEditTime(), record->GetPcEditTime(), record->GuID(),
              record->GetDisplayText(), static_cast<TSyncFullMVMarker *>(record)->MarkerType, 0)
        : TSyncMetaItem::CreateItem(Parent, TypeID, Row.ID, std::int32_t(record->Sort()),
              record->GetMyEditTime(), record->GetPcEditTime(), record->GuID(),
              record->GetDisplayText());
    // True passes ownership to the item. Row.Record is null from here on, so values must be read
    // from it earlier.
    item->SetDataItem(Row.Record.release(), true);
    return item;
}

void TFileTreeLoader::items(
    TSyncMetaItem *Parent, std::int32_t BinType, std::int32_t TypeID, std::int64_t ParentID)
{
    // No parent means that the tree has no place for these rows. They are left out, and their
    // level is not marked as asked for.
    if (!Parent)
        return;
    std::vector<TFileRow> rows = records(BinType, ParentID, TypeID);
    for (TFileRow &row : rows)
        itemOf(Parent, TypeID, row);
}

// Builds the diaries first and the form-report books after them, both under one group. A diary
// gets either the 2017 or the 2014 minutes, never both, and defects just from 2015 on; a
// form-report book gets 2017 minutes and defects whatever the year.
void TFileTreeLoader::Load(TSyncMetaItem *Parent)
{
    TSyncMetaItem *group = TSyncMetaItem::CreateDummy(Parent, vkMetaBooks, 0, 0);
    const std::vector<TSyncMetaBook *> diaries = loadBooks(group, binBook, vkBook);
    for (TSyncMetaBook *book : diaries) {
        loadReports(book);
        if (TAppContext::MinYear(2017))
            loadTalks2017(book);
        else
            loadTalks2014(book);
        if (TAppContext::MinYear(2015))
            loadDefects(book);
    }
    const std::vector<TSyncMetaBook *> forms = loadBooks(group, binBookVHB411, vkBookVHB411);
    for (TSyncMetaBook *book : forms) {
        loadForms(book);
        loadTalks2017(book);
        loadDefects(book);
    }
}

// Makes the items of one kind of book and returns them for the callers to fill. The order number
// counts from 0 anew in each call, so diaries and form-report books are numbered separately.
std::vector<TSyncMetaBook *> TFileTreeLoader::loadBooks(
    TSyncMetaItem *Group, std::int32_t BinType, std::int32_t TypeID)
{
    std::vector<TSyncMetaBook *> books;
    // Books are the top level of the table: their parent ID is 0.
    std::vector<TFileRow> rows = records(BinType, 0, TypeID);
    std::int32_t sort = 0;
    for (TFileRow &row : rows) {
        // Used for both kinds of book, so the record classes of vkBook and vkBookVHB411 must both
        // derive from TSyncFullBook.
        auto *record = static_cast<TSyncFullBook *>(row.Record.get());
        const TSyncFullNumbering &repos = record->RepoNumbers;
        const TSyncFullNumbering &talks = record->TalkNumbers;
        auto *book = new TSyncMetaBook(TDataInfo::Get(TypeID), false, Group,
            std::int32_t(row.ID), sort++, record->GuID(), record->Name, repos.LastNum,
            repos.FillNum, repos.AutoNum, repos.Prefix, repos.Suffix, talks.LastNum,
            talks.FillNum, talks.AutoNum, talks.Prefix, talks.Suffix, 0, false);
        book->AddStaticChilds();
        if (record->HasProjektnummer)
            book->SetProjektNummer(record->Projektnummer);
        // The book text is part of the book's record but has edit times of its own, which the item
        // carries beside those of the book. LoadData finds the text again through this record.
        if (TypeID == vkBook && record->BookText && record->BookText->HasEdits) {
            book->SetTextEdits(
                record->BookText->MyEdit(), orZero(record->BookText->PcEdit()));
            book->SetHasDataEx2(true);
        }
        // Comes after the last use of record's values. The object itself does not move, only its
        // owner changes.
        book->SetDataItem(row.Record.release(), true);
        books.push_back(book);
    }
    return books;
}

// Makes the items of all reports of the book and then fills them one by one. Number, times and
// persons are parts of the report's record and have no rows of their own.
void TFileTreeLoader::loadReports(TSyncMetaBook *Book)
{
    std::vector<TFileRow> rows = records(binRepo, Book->ID(), vkRepo);
    std::vector<TSyncMetaRepo *> reports;
    for (TFileRow &row : rows) {
        auto *record = static_cast<TSyncFullRepo *>(row.Record.get());
        const TSyncFullRepoTime &time = record->Time();
        auto *report = new TSyncMetaRepo(Book->RepsRoot(), row.ID, std::int32_t(record->Sort()),
            record->GetMyEditTime(), record->GetPcEditTime(), record->GuID(), record->Nummer,
            orZero(time.Datum), orZero(time.Von), orZero(time.Bis), record->Closed, 0);
        // The number and the times each bring their own edit times, and either of them alone sets
        // the HasDataEx1 mark.
        if (record->HasNumEdit) {
            report->SetNumEdits(orZero(record->MyNumEdit), orZero(record->PcNumEdit));
            report->SetHasDataEx1(true);
        }
        if (time.HasEdits) {
            report->SetTimeEdits(time.GetMyEditTime(), time.GetPcEditTime());
            report->SetHasDataEx1(true);
        }
        // One line per person: whether the report has it, its record, the function that makes its
        // item, and the GUID used when the record carries none.
        const struct
        {
            bool Present;
            TSyncFullRepoPers *Person;
            TSyncMetaItem *(*Create)(TSyncMetaItem *, std::int64_t, TDateTime, TDateTime,
                const QUuid &);
            QUuid Fixed;
        } persons[] = { { record->HasHerr(), &record->Herr(), &CreateRepoHerrItem,
                            VarnokRepoHerrGuID },
            { record->HasLeit(), &record->Leit(), &CreateRepoLeitItem, VarnokRepoLeitGuID },
            { record->HasSige(), &record->Sige(), &CreateRepoSigeItem, VarnokRepoSigeGuID } };
        for (const auto &p : persons) {
            if (!p.Present)
                continue;
            // The ID is 0 because the person has no row in the table.
            TSyncMetaItem *person = p.Create(report->AlgeItem(), 0, p.Person->GetMyEditTime(),
                p.Person->GetPcEditTime(),
                p.Person->GuID().isNull() ? p.Fixed : p.Person->GuID());
            // The report owns the person's record.
            person->SetDataItem(p.Person, false);
        }
        // The persons' items already point into this record. Releasing it changes the owner, not
        // the address, so those pointers hold for as long as the report's item keeps the record.
        report->SetDataItem(row.Record.release(), true);
        reports.push_back(report);
    }
    for (TSyncMetaRepo *report : reports)
        loadReport(report);
}

// Works in two steps, because the rows of a rubric are found by the ID of its number row. With a
// number row of ID 40 and VALUE 3 under the report, group 3 gets ID 40, and its rows are those
// with parent ID 40.
void TFileTreeLoader::loadReport(TSyncMetaRepo *Report)
{
    // The rubric groups' IDs: each number row's ID is the ID of the group of its number.
    QSet<TSyncMetaItem *> numbered;
    for (const std::int64_t rowID : select(binRubrik, Report->ID())) {
        read(rowID);
        TSyncMetaItem *group = GetRubrikRoot(Report, FRow->ColumnAsInt32(1));
        // A number for which the tree has no group is passed over, and the rows below it stay
        // unread.
        if (!group)
            continue;
        group->SetID(FRow->ColumnAsInt64(0));
        numbered.insert(group);
    }
    for (std::int32_t type = vkMetaRubrikAlge + 1; type <= vkMetaRubrikAlge + 13; ++type) {
        TSyncMetaItem *group = GetRubrikRoot(Report, type - vkMetaRubrikAlge);
        // Without a number row the file gives the group no ID, so there is no parent to ask for
        // and the group stays empty.
        if (group && numbered.contains(group)) {
            loadRubricRows(group);
            pictures(group, group->ID());
        }
    }
    // Rubric 14 needs no number row: its pictures hang directly under the report's ID. The
    // pictures of groups and of single rows have the same binary type, so these IDs must differ
    // from one another.
    pictures(GetRubrikRoot(Report, 14), Report->ID());
    // The rows of rubric 18 are loaded like the others, but no pictures are asked for under the
    // group itself.
    TSyncMetaItem *last = GetRubrikRoot(Report, 18);
    if (last && numbered.contains(last))
        loadRubricRows(last);
}

// Loads the rows of one group, whose ID must already come from its number row. The group's type
// decides the child type, and that decides the binary type.
void TFileTreeLoader::loadRubricRows(TSyncMetaItem *Group)
{
    const std::int32_t child = Group->DataInfo()->ChildTypeID();
    const std::int16_t bin = TypeIDToBinTypID(child);
    // A group without a child type, or with one that has no binary type, has no rows to read here.
    if (child <= 0 || bin <= 0)
        return;
    std::vector<TFileRow> rows = records(bin, Group->ID(), child);
    const bool y2015 = TAppContext::MinYear(2015);
    for (TFileRow &row : rows) {
        TSyncMetaItem *item = itemOf(Group, child, row);
        if (y2015)
            pictures(item, item->ID());
    }
}

// Loads minutes whose items and pictures both hang directly under the minutes, unlike those of
// 2017, which are sorted into folders.
void TFileTreeLoader::loadTalks2014(TSyncMetaBook *Book)
{
    std::vector<TFileRow> rows = records(binTalk2014, Book->ID(), vkTalk2014);
    std::vector<TSyncMetaTalk *> talks;
    for (TFileRow &row : rows) {
        auto *record = static_cast<TSyncFullTalk2014 *>(row.Record.get());
        // The date goes in twice, as formatted text and as a value. The 0 between them stands
        // where the 2017 minutes pass Abgeschlossen.
        auto *talk = new TSyncMetaTalk(Book->TlksRoot(), row.ID, std::int32_t(record->Sort()),
            record->GetMyEditTime(), record->GetPcEditTime(), record->GuID(), record->Name,
            record->Datum.Format(QString::fromUtf16(DateFormat), QString()), 0,
            orZero(record->Datum), vkTalk2014);
        talk->SetDataItem(row.Record.release(), true);
        talks.push_back(talk);
    }
    for (TSyncMetaTalk *talk : talks) {
        items(talk, binTalkItem, vkTalkItem, talk->ID());
        items(talk, binTalkBild, vkTalkBild, talk->ID());
    }
}

// Loads minutes together with their folders: the items, the pictures of each item, the minutes'
// own pictures, and one folder for each type from vkTalkHerr to vkTalkMail.
void TFileTreeLoader::loadTalks2017(TSyncMetaBook *Book)
{
    std::vector<TFileRow> rows = records(binTalk2017, Book->ID(), vkTalk2017);
    std::vector<TSyncMetaTalk *> talks;
    for (TFileRow &row : rows) {
        auto *record = static_cast<TSyncFullTalk2017 *>(row.Record.get());
        auto *talk = new TSyncMetaTalk(Book->TlksRoot(), row.ID, std::int32_t(record->Sort()),
            record->GetMyEditTime(), record->GetPcEditTime(), record->GuID(), record->Nummer,
            record->Datum.Format(QString::fromUtf16(DateFormat), QString()),
            record->Abgeschlossen ? 1 : 0, orZero(record->Datum), vkTalk2017);
        talk->SetDataItem(row.Record.release(), true);
        talks.push_back(talk);
    }
    for (TSyncMetaTalk *talk : talks) {
        std::vector<TFileRow> data = records(binTalkItem2017, talk->ID(), vkTalkItem2017);
        std::vector<TSyncMetaItem *> made;
        for (TFileRow &row : data)
            made.push_back(itemOf(talk->Dats(), vkTalkItem2017, row));
        // Pictures of an item and of the minutes share one binary type and differ in the parent ID
        // alone: here the item's, below that of the minutes.
        for (TSyncMetaItem *item : made)
            items(item, binTalkBild2017, vkTalkBild2017, item->ID());
        items(talk->Pics(), binTalkBild2017, vkTalkBild2017, talk->ID());
        // The offset k picks three values at once. With k = 1 the folder has type vkMetaTalkDats +
        // 3, the rows have binary type 1802, and the records have type vkTalkHerr + 1.
        for (std::int32_t k = 0; k <= vkTalkMail - vkTalkHerr; ++k) {
            // Stays null when the minutes have no such folder; items() then skips the level.
            TSyncMetaItem *folder = nullptr;
            for (int i = 0; i < talk->ItemCount() && !folder; ++i)
                if (talk->Items(i)->TypeID() == vkMetaTalkDats + 2 + k)
                    folder = talk->Items(i);
            items(folder, binTalkHerr + k, vkTalkHerr + k, talk->ID());
        }
    }
}

void TFileTreeLoader::loadDefects(TSyncMetaBook *Book)
{
    // A book without a place for defects is left alone, and its defect rows stay unread.
    if (!Book->MnglItms())
        return;
    std::vector<TFileRow> rows = records(binMangel, Book->ID(), vkMVMangel);
    std::vector<TSyncMetaItem *> defects;
    for (TFileRow &row : rows)
        defects.push_back(itemOf(Book->MnglItms(), vkMVMangel, row));
    for (TSyncMetaItem *defect : defects) {
        // Markers and pictures have different binary types, so the same defect ID can be asked for
        // once with each.
        items(defect, binMarker, vkMVMarker, defect->ID());
        items(defect, binMVBild, vkMVBild, defect->ID());
    }
}

// Loads the form reports of a book and their data rows. The first level is asked for by the book's
// ID, the second by the ID of each form.
void TFileTreeLoader::loadForms(TSyncMetaBook *Book)
{
    std::vector<TFileRow> rows = records(binVHB411, Book->ID(), vkVHB411Repo);
    std::vector<TSyncMetaItem *> forms;
    for (TFileRow &row : rows) {
        auto *record = static_cast<TSyncFullVHB411Repo *>(row.Record.get());
        auto *form = new TSyncMetaVHB411Repo(Book->RepsRoot(), row.ID,
            std::int32_t(record->Sort()), record->GuID(), record->GetMyEditTime(),
            record->GetPcEditTime(), record->Nummer, orZero(record->Tag), record->TagText,
            record->Closed);
        form->SetDataItem(row.Record.release(), true);
        forms.push_back(form);
    }
    // Both levels use binary type 251, so a form whose ID equals that of its book would ask for
    // the same pair again and is refused.
    for (TSyncMetaItem *form : forms)
        items(form, binVHB411, vkVHB411Data, form->ID());
}

// Answers 0 for a missing record as well as for one without type information, so callers need no
// null check of their own.
std::int32_t typeOf(const TSyncFullData *Data)
{
    return Data && Data->DataInfo() ? Data->DataInfo()->TypeID() : 0;
}

} // namespace

// Answers a new storage that the caller owns, or nullptr when the file is missing, cannot be
// opened or is no synchronisation file. Errors are logged and do not leave the function; a
// readable database that merely lacks the right mark gives nullptr without a log entry.
TSyncFileStorage *TSyncFileStorage::FromPath(const QString &Path)
{
    auto database = std::make_unique<TSQLite3Database>();
    try {
        // Opening would make a missing file.
        if (!QFileInfo(Path).isFile())
            throw ESyncException(QStringLiteral("The file does not exist."));
        database->Open(Path);
        bool isSyncFile = false;
        if (database->TableExists(QStringLiteral("DatabaseMeta"))) {
            // The statement ends with this block, before the database can be closed below: SQLite
            // does not close a connection normally while a statement is still prepared.
            TSQLite3Statement meta(
                database.get(), QStringLiteral("SELECT [value] FROM DatabaseMeta WHERE [name]=?1"));
            meta.BindText(1, QStringLiteral("programm"));
            // The program code is one byte.
            isSyncFile = meta.NextRow() && std::uint8_t(meta.ColumnAsInt64(0)) == 1;
        }
        if (isSyncFile)
            return new TSyncFileStorage(Path, std::move(database));
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("Open Synchronisation-File: ") + Path, ex);
    } catch (...) {
        LogMessage(syncLogErrors, QStringLiteral("Open Synchronisation-File: ") + Path,
            QStringLiteral("Unbekannter Fehler"));
    }
    try {
        // The answer is nullptr in either case, so a failure to close is dropped.
        database->Close();
    } catch (...) {
    }
    return nullptr;
}

// Takes over the connection that FromPath has opened and tested. Without one it opens Path itself,
// and an error in doing so leaves the constructor as an exception.
TSyncFileStorage::TSyncFileStorage(
    const QString &Path, std::unique_ptr<TSQLite3Database> Database)
    : TSyncStorage(nullptr, QFileInfo(Path).fileName(), 39, syncFile, false)
    , FDatabasePath(Path)
    , FDatabase(std::move(Database))
{
    if (!FDatabase) {
        FDatabase = std::make_unique<TSQLite3Database>();
        FDatabase->Open(Path);
    }
}

TSyncFileStorage::~TSyncFileStorage()
{
    freeMetaRoot();
    releaseDatabase();
}

QString TSyncFileStorage::className() const
{
    // The dynamic type is asked, so messages from a derived class carry its own name.
    return ClassNameOf(typeid(*this));
}

void TSyncFileStorage::releaseDatabase()
{
    // Moved out first, so that FDatabase is null and IsConnected answers false even if closing
    // fails. A second call finds nothing to do, which lets the destructor follow a failed load.
    std::unique_ptr<TSQLite3Database> database = std::move(FDatabase);
    if (!database)
        return;
    try {
        database->Close();
    } catch (...) {
    }
}

bool TSyncFileStorage::IsConnected() const
{
    return FDatabase && FDatabase->IsOpen();
}

bool TSyncFileStorage::IsMyPath(const QString &Path)
{
    // Both sides are resolved first, so a relative path or a link to the same file also matches.
    // An empty path matches nothing.
    return !Path.isEmpty() && canonicalPath(FDatabasePath) == canonicalPath(Path);
}

bool TSyncFileStorage::SupportsSave(TSyncTreeData *ForData)
{
    return ForData && ForData->DataInfo() && SupportsSave(ForData->DataInfo()->TypeID());
}

bool TSyncFileStorage::SupportsSave(std::int32_t ForTypeID)
{
    return ForTypeID != vkMetaCaps;
}

// Fills the root in one go, so other items just repeat their load state. A failure during loading
// is logged and answered with lsFailed, whereas a call for the root after such a failure raises,
// because the connection is gone.
TSyncLoadState TSyncFileStorage::LoadMeta(bool, TSyncMetaItem *Parent)
{
    if (!Parent)
        return lsFailed;
    if (Parent->TypeID() != RootTypeID)
        return Parent->LoadState();
    if (!IsConnected()) {
        FInitState = syncInitOtherProblem;
        throw ESyncException(className()
            + QStringLiteral(".LoadMeta(..): the synchronisation file was closed after a failed "
                             "load; open it again."));
    }
    try {
        // The whole tree is read in one read transaction: the file's lock is taken once, not
        // again (with the look for a hot journal) for every row.
        const bool ownTransaction = !FDatabase->InTransaction();
        // A transaction that is already open is joined and left for its owner to commit. On a
        // failure there is no explicit rollback: closing the connection ends the transaction.
        if (ownTransaction)
            FDatabase->BeginTransaction();
        // The loader is a temporary, so its prepared statement is gone before the commit.
        TFileTreeLoader(*FDatabase).Load(Parent);
        if (ownTransaction)
            FDatabase->Commit();
        return lsLoaded;
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("FileStorage load meta-data"), ex);
    } catch (...) {
        LogMessage(syncLogErrors, QStringLiteral("FileStorage load meta-data"),
            QStringLiteral("Unbekannter Fehler"));
    }
    FInitState = syncInitOtherProblem;
    // Nothing of a damaged file stays in the tree.
    try {
        // Also frees the records that the items made so far own. An error in clearing must not
        // keep the database from being closed.
        Parent->ClearItems(true);
    } catch (...) {
    }
    releaseDatabase();
    return lsFailed;
}

// Fills Data from the record that the tree already holds. References names the current item; the
// source is looked for there and then upwards. Book text, report time and the report's persons are
// taken out of the book's or report's record, and a file record gets its content from the
// database.
void TSyncFileStorage::LoadData(TSyncFullData *Data, TSyncMetaRefs *References, bool)
{
    try {
        if (!Data)
            throw ELoadException(QStringLiteral("No record to load"));
        TSyncMetaItem *current = References ? References->MetaItem() : nullptr;
        const auto find = [current](std::int32_t TypeID) -> TSyncFullData * {
            // The nearest item wins. A report's record is thus found even when the current item is
            // a picture far below that report.
            for (TSyncMetaItem *item = current; item; item = item->Parent())
                if (typeOf(item->DataItem()) == TypeID)
                    return item->DataItem();
            return nullptr;
        };
        const std::int32_t type = typeOf(Data);
        TSyncFullData *source = nullptr;
        if (type == vkBookText) {
            auto *book = dynamic_cast<TSyncFullBook *>(find(vkBook));
            source = book ? book->BookText.get() : nullptr;
            if (!source)
                throw ELoadException(QStringLiteral("Can't find Book-Data"));
        } else if (type >= vkRepoTime && type <= vkRepoSige) {
            // Relies on vkRepoTime, vkRepoHerr, vkRepoLeit and vkRepoSige being consecutive: the
            // last branch takes whatever in the range is not one of the first three for
            // vkRepoSige.
            auto *repo = dynamic_cast<TSyncFullRepo *>(find(vkRepo));
            if (!repo)
                throw ELoadException(QStringLiteral("Can't find Repo-Data"));
            if (type == vkRepoTime)
                source = &repo->Time();
            else if (type == vkRepoHerr)
                source = &repo->Herr();
            else if (type == vkRepoLeit)
                source = &repo->Leit();
            else
                source = &repo->Sige();
        } else {
            source = find(type);
            if (!source)
                throw ELoadException(QStringLiteral("Can't find Data"));
        }
        Data->Equalise(source, TSyncItmChanges::All());
        // The content lies in the table [File] and not in the tree, so this is the one part of the
        // method that needs the open database.
        if (dynamic_cast<TSyncFullFile *>(Data)) {
            if (!IsConnected())
                throw ESyncException(QStringLiteral(
                    "The synchronisation file was closed after a failed load."));
            TSQLite3Statement content(FDatabase.get(), FileSelect);
            // The content is looked up by the ID of the current item, even if the record was found
            // further up, so References must stand on the file's own item.
            content.BindInt64(1, current ? current->ID() : 0);
            if (!content.NextRow())
                throw ELoadFileException(QStringLiteral("Can't find File-Content"));
            auto stream = std::make_unique<platform::rtl::TMemoryStream>(
                content.ColumnAsBlobBytes(0));
            // The receiver starts reading at the stream's position, so it is set to the beginning
            // before the stream is handed over.
            stream->Seek(0, platform::rtl::TSeekOrigin::soBeginning);
            Data->SetFileContent(std::move(stream));
        }
    } catch (...) {
        // Whatever went wrong leaves as one ETextException with a text in the user's language. The
        // detail names the class of the record, and the original exception travels inside.
        throw withInner(ETextException(SyncText(sErrExternalRead),
            className() + QStringLiteral(".LoadData(")
                + (Data ? ClassNameOf(typeid(*Data)) : QStringLiteral("nil"))
                + QStringLiteral(", ...)")));
    }
}

// This method and the three below raise at once and do not touch the database.
void TSyncFileStorage::SaveData(TSyncFullData *, TSyncMetaRefs *, bool)
{
    throw ETextException(ReadOnlyText, QString());
}

// The three output parameters keep the values they had before the call.
TSyncCapsResult TSyncFileStorage::SaveCaps(TDateTime, TSyncMetaRefs *, TSyncMetaRefs *, bool,
    std::int64_t &, QUuid &, QString &)
{
    throw ETextException(ReadOnlyText, QString());
}

void TSyncFileStorage::DeleteData(std::int32_t, TSyncMetaRefs *)
{
    throw ETextException(ReadOnlyText, QString());
}

void TSyncFileStorage::DeleteRepo(TSyncMetaItem *)
{
    throw ETextException(ReadOnlyText, QString());
}

void TSyncFileStorage::DebugLog(TSyncLogCallback Callback)
{
    // An empty callback is accepted, and the message is then dropped.
    if (Callback)
        Callback(QStringLiteral("Dieser Synchronisations-Typ unterstützt keine Log-Dateien"));
}

} // namespace synchronisation
