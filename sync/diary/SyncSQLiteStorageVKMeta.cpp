/*
 * Builds the item tree of a diary database below one root item. LoadMeta asks for a copy of the
 * device database and, inside that callback, LoadMetaRoot runs a TMetaRootLoader over the open
 * copy. The loader works from the top down: an outer row becomes an item, and its row id is the
 * parameter of the next inner statement. What is read depends on two gates, the app year from
 * TAppContext and the database version in FVersion. The list of picture places is filled before
 * the first book is read and spares picture queries throughout the load.
 */
#include "sync/diary/SyncSQLiteStorageVK.h"

#include "db/DatabaseValues.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/RegionalSettings.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncMetaLiteContext.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QFileInfo>
#include <QHash>
#include <QHashFunctions>

#include <cmath>
#include <memory>
#include <unordered_set>

// The device meta tree of the diary: every book of the app database with its reports,
// minutes, defects, contacts and files, built at once from the bulk statements of the device
// loader while the copy is open.
namespace synchronisation {

namespace {

using platform::rtl::TDateTime;

// LoadMeta builds only below an item of this type; another parent just gets its present load state
// back.
constexpr std::int32_t RootTypeID = 1;
// The date-time the app writes for a missing date (0001-01-01).
constexpr double MissingAppDate = -693593.0;

// The head of an item row: rowid, data state, GUID, both stamps and sort.
struct Head
{
    // Serves as the parameter of the inner statements too, and is narrowed to 32 bits where a file
    // item is created.
    std::int64_t ID = 0;
    std::int32_t State = 0;
    QUuid GuID;
    TDateTime My = 0;
    TDateTime Pc = 0;
    std::int32_t Sort = 0;
};

// The statement must deliver these six values in columns 0 to 5. What a type adds begins at column
// 6, which is why the callers read their texts from there. The rows of books and reports are laid
// out differently and must not be passed in.
Head headOf(const TSQLite3Statement &Row)
{
    Head head;
    head.ID = Row.ColumnAsInt64(0);
    head.State = Row.ColumnAsInt32(1);
    head.GuID = Row.ColumnAsGuID(2);
    head.My = TSyncMetaLiteContext::GetEdit(Row, 3);
    head.Pc = TSyncMetaLiteContext::GetEdit(Row, 4);
    head.Sort = Row.ColumnAsInt32(5);
    return head;
}

// CreateItem takes no data state, so it is set right afterwards. Code that creates markers, files,
// talks or reports without this helper has to set the state itself.
TSyncMetaItem *itemOf(
    TSyncMetaItem *Parent, std::int32_t TypeID, const Head &Head, const QString &Text)
{
    TSyncMetaItem *item = TSyncMetaItem::CreateItem(
        Parent, TypeID, Head.ID, Head.Sort, Head.My, Head.Pc, Head.GuID, Text);
    item->SetDataState(Head.State);
    return item;
}

// A value of 0 means that there is no date and gives an empty text. Without the test it would be
// formatted as day 0 of the count, 1899-12-30.
QString shortDate(TDateTime Value)
{
    const platform::rtl::TFormatSettings fs = platform::rtl::RegionalSettings();
    return Value != 0 ? platform::rtl::FormatDateTime(fs.ShortDateFormat, Value, fs) : QString();
}

// Builds the caption from column 6 onwards; the type decides which columns are read and how they
// are combined.
QString rubricRowText(std::int32_t TypeID, const TSQLite3Statement &Row)
{
    if (TypeID == vkWitterung) {
        // The null test comes first because the read below falls back to 0, which would show a
        // missing time as midnight.
        if (Row.ColumnIsNull(6))
            return SyncText(sNoTime);
        const platform::rtl::TFormatSettings fs = platform::rtl::RegionalSettings();
        return platform::rtl::FormatDateTime(
            QStringLiteral("hh:nn"), Row.ColumnAsDateTime(6, 0), fs);
    }
    // Column 7 goes in front of column 6 here: "B" in column 7 and "A" in column 6 give "B: A".
    if (TypeID == vkMangel)
        return JoinTexts(Row.ColumnAsText(7), Row.ColumnAsText(6), QStringLiteral(": "), QString());
    return Row.ColumnAsText(6);
}

// Looks at direct children only and returns the first match. A null parent ends the loop at once,
// so the caller has to expect nullptr in both cases.
TSyncMetaItem *childOfType(TSyncMetaItem *Parent, std::int32_t TypeID)
{
    for (int i = 0; Parent && i < Parent->ItemCount(); ++i) {
        if (Parent->Items(i)->TypeID() == TypeID)
            return Parent->Items(i);
    }
    return nullptr;
}

// The places of the copy's pictures (parent, rubric and row), read in one pass at the start
// of the load: the picture statement of a place runs only where the copy has pictures, instead
// of once for every rubric group and row of every report. A place is read as the statement
// compares it, so that every picture the statement finds has its place listed (a place
// listed without a picture only costs the statement's run).
class TPicturePlaces
{
public:
    // Without ByRow the row is the constant 0, so pictures of rows 5 and 7 under the same parent
    // and rubric fall together into one place. With ByRow a NULL dataID becomes 0, the same 0 that
    // callers pass for the pictures of a whole group.
    TPicturePlaces(TSyncLiteContextVK &Context, bool ByRow)
        : FByRow(ByRow)
    {
        std::unique_ptr<TSQLite3Statement> places = Context.Prepare(ByRow
                ? QStringLiteral("SELECT DISTINCT parentID, rubrikID, IfNull(dataID, 0) FROM bilder")
                : QStringLiteral("SELECT DISTINCT parentID, rubrikID, 0 FROM bilder"));
        while (places->NextRow())
            FPlaces.insert(
                { places->ColumnAsInt64(0), places->ColumnAsInt64(1), places->ColumnAsInt64(2) });
    }

    // The row asked for is reduced just as the constructor reduced the stored ones. With FByRow
    // off, a question about row 7 is answered for the parent and rubric alone.
    bool Has(std::int64_t ParentID, std::int32_t RubrikID, std::int64_t RowID) const
    {
        return FPlaces.contains({ ParentID, RubrikID, FByRow ? RowID : 0 });
    }

private:
    // Equality and PlaceHash must cover the same fields, or equal places could land in different
    // buckets. The comparison picks up a new field by itself, the hash does not.
    struct Place
    {
        std::int64_t Parent;
        std::int64_t Rubric;
        std::int64_t Row;
        bool operator==(const Place &) const = default;
    };
    struct PlaceHash
    {
        std::size_t operator()(const Place &P) const noexcept
        {
            return qHashMulti(0, P.Parent, P.Rubric, P.Row);
        }
    };

    // The statement compares the row only from app version 4 on a host of 2015 or later.
    bool FByRow;
    // Filled in the constructor only, so it describes the copy as it was when the load began.
    std::unordered_set<Place, PlaceHash> FPlaces;
};

// ParentID is the id stored in the picture rows and need not belong to the item Parent: the
// pictures of a defect are stored under the book's id, with the defect as RowID. A RowID of 0 asks
// for pictures that belong to no single row.
void pictures(TSyncMetaLiteContext &Loader, const TPicturePlaces &Places, TSyncMetaItem *Parent,
    std::int32_t TypeID, std::int64_t ParentID, std::int32_t RubrikID, std::int64_t RowID)
{
    if (!Places.Has(ParentID, RubrikID, RowID))
        return;
    TSQLite3Statement *rows = Loader.GetBilder(ParentID, RubrikID, RowID);
    while (rows && rows->NextRow())
        itemOf(Parent, TypeID, headOf(*rows), rows->ColumnAsText(6));
}

// Lives for one load and keeps references to the context and the statement loader, both of which
// must outlive it. One-off statements are prepared on FContext; the bulk statements come from
// FLoader, and a null statement from there counts as one without rows.
class TMetaRootLoader
{
public:
    TMetaRootLoader(TSyncLiteContextVK &Context, TSyncMetaLiteContext &Loader)
        : FContext(Context)
        , FLoader(Loader)
        , FVersion(Context.FDatabaseVersion)
        , FPictures(Context, TAppContext::MinYear(2015) && minVers(4))
    {
    }

    void Load(TSyncMetaItem *Parent);

private:
    // A negative version passes every gate, as if the database were the newest. Otherwise version
    // 15 passes minVers(15) and fails minVers(16).
    bool minVers(std::int32_t Value) const { return FVersion < 0 || FVersion >= Value; }
    std::int64_t ownServerRow();
    TDateTime readBookTextEdit(const TSQLite3Statement &Row, int Column);
    void loadReports(TSyncMetaBook *Book);
    void loadReport(TSyncMetaBook *Book, TSyncMetaRepo *Report);
    void loadTalks(TSyncMetaBook *Book);
    void loadReports411(TSyncMetaBook *Book);
    void loadDefectPlans(TSyncMetaBook *Book);
    void loadDefects(TSyncMetaBook *Book);
    void loadContacts(TSyncMetaBook *Book);
    void loadBookFiles(TSyncMetaBook *Book);

    TSyncLiteContextVK &FContext;
    TSyncMetaLiteContext &FLoader;
    // Must stay declared before FPictures: members are initialised in the order of declaration,
    // and the initialiser of FPictures calls minVers, which reads this value.
    std::int32_t FVersion;
    TPicturePlaces FPictures;
};

// Gives the row of this storage's own server, or -1 when the version is too low, the GUID is empty
// or no row matches. Load compares it only with server ids from 1 upwards, so -1 equals none of
// them and every book with a server then counts as bound.
std::int64_t TMetaRootLoader::ownServerRow()
{
    if (!minVers(16))
        return -1;
    const QString guid = TSyncSQLiteStorageVK::ServerGuID();
    if (guid.isEmpty())
        return -1;
    std::unique_ptr<TSQLite3Statement> find
        = FContext.Prepare(QStringLiteral("SELECT rowid FROM syncservers WHERE guID=?1"));
    find->BindGuID(1, guid);
    return find->NextRow() ? find->ColumnAsInt64(0) : -1;
}

// Reading has a side effect: a missing date is returned as 0 and also written back as 0 into the
// bauvorhaben row whose id is in column 24. Later reads of that row then find the plain 0.
TDateTime TMetaRootLoader::readBookTextEdit(const TSQLite3Statement &Row, int Column)
{
    // The app writes the year 1 for a missing date: as text, or as the day number -693593,
    // which the stamp reader gives as 0 (text) or as that number.
    const TSQLite3Datatype type = Row.ColumnType(Column);
    // The text is compared by its beginning, so a time part after the date does not matter. Both
    // numeric types are tested because a whole day number can be stored as an integer.
    const bool missing = type == sqliteText
        ? Row.ColumnAsText(Column).startsWith(QStringLiteral("0001-01-01"))
        : (type == sqliteFloat || type == sqliteInteger) && Row.ColumnAsDouble(Column) == MissingAppDate;
    if (!missing)
        return TSyncMetaLiteContext::GetEdit(Row, Column);
    db::TDatabaseValues values;
    // Any column other than 10 is taken for pcChanged, so only columns 10 and 11 may be passed.
    values.Add(Column == 10 ? QStringLiteral("myChanged") : QStringLiteral("pcChanged"), 0);
    FContext.Update(values, QStringLiteral("bauvorhaben"), Row.ColumnAsInt64(24), false);
    return 0;
}

// Creates the books group and runs the loaders for each book while the book statement stands on
// its row. The values of that row are read before the inner loaders start.
void TMetaRootLoader::Load(TSyncMetaItem *Parent)
{
    const std::int64_t ownRow = ownServerRow();
    TSyncMetaItem *group = TSyncMetaItem::CreateDummy(Parent, vkMetaBooks, 0, 0);
    const bool y2015 = TAppContext::MinYear(2015);
    const bool y2019 = TAppContext::MinYear(2019);
    // Counts the books whose content was loaded. A form book below version 22 does not advance it,
    // so the book after it gets the same number.
    std::int32_t sort = 0;
    TSQLite3Statement *books = FLoader.GetQuery(vkBook, 0);
    while (books && books->NextRow()) {
        const std::int32_t type = books->ColumnAsInt32(0) == 1 ? vkBookVHB411 : vkBook;
        const std::int64_t server = books->ColumnAsInt64(12);
        // With an own row of 2, server 0 and server 2 give false and server 3 gives true.
        const bool bound = server >= 1 && server != ownRow;
        // Columns 14 and 19 are lowered by one, so a stored 1 arrives as 0 and a stored 0 as -1.
        auto *book = new TSyncMetaBook(TDataInfo::Get(type), false, group,
            books->ColumnAsInt32(1), sort, books->ColumnAsGuID(2), books->ColumnAsText(3),
            books->ColumnAsInt32(14) - 1, books->ColumnAsInt32(15), books->ColumnAsInt32(16),
            books->ColumnAsText(17), books->ColumnAsText(18), books->ColumnAsInt32(19) - 1,
            books->ColumnAsInt32(20), books->ColumnAsInt32(21), books->ColumnAsText(22),
            books->ColumnAsText(23), 0, bound);
        // Comes before the loaders, which hang their items below fixed groups of the book such as
        // RepsRoot and TlksRoot.
        book->AddStaticChilds();
        book->SetProjektNummer(books->ColumnAsText(4));
        book->SetDataState(books->ColumnAsInt32(13));
        if (type == vkBook) {
            const TDateTime my = readBookTextEdit(*books, 10);
            const TDateTime pc = readBookTextEdit(*books, 11);
            book->SetTextEdits(my, pc);
            book->SetHasDataEx2(true);
            // The caps item needs the year 2019, version 21 and a More group. Its tag and text are
            // read from version 26 on; below that the standard GUID and an empty text stand in, as
            // the GUID also does for a NULL tag.
            if (y2019 && minVers(21) && book->More()) {
                const TDateTime caps = TSyncMetaLiteContext::GetEdit(*books, 25);
                if (minVers(26)) {
                    const QUuid tag = books->ColumnIsNull(26) ? VarnokCapsGuID
                                                              : books->ColumnAsGuID(26, VarnokCapsGuID);
                    CreateCapsItem(book->More(), tag, books->ColumnAsText(27), 0, caps);
                } else {
                    CreateCapsItem(book->More(), VarnokCapsGuID, QString(), 0, caps);
                }
            }
            loadReports(book);
            loadTalks(book);
            if (y2015 && minVers(6)) {
                loadDefectPlans(book);
                loadDefects(book);
                loadContacts(book);
            }
            loadBookFiles(book);
            ++sort;
        } else if (minVers(22)) {
            loadReports411(book);
            loadTalks(book);
            // No version test is needed here, since the branch already requires 22 and these
            // tables need only 6.
            if (y2015) {
                loadDefectPlans(book);
                loadDefects(book);
                loadContacts(book);
            }
            loadBookFiles(book);
            ++sort;
        }
    }
}

// Report rows have a layout of their own: the GUID is in column 1, the sort in column 4 and the
// state in column 17, so headOf cannot read them.
void TMetaRootLoader::loadReports(TSyncMetaBook *Book)
{
    TSQLite3Statement *rows = FLoader.GetQuery(vkRepo, Book->ID());
    while (rows && rows->NextRow()) {
        auto *report = new TSyncMetaRepo(Book->RepsRoot(), rows->ColumnAsInt64(0),
            rows->ColumnAsInt32(4), 0, 0, rows->ColumnAsGuID(1), rows->ColumnAsText(5),
            rows->ColumnAsDateTime(6, 0), rows->ColumnAsDateTime(7, 0),
            rows->ColumnAsDateTime(8, 0), rows->ColumnAsInt32(9), 0);
        report->SetDataState(rows->ColumnAsInt32(17));
        // Columns 13 to 16 hold two pairs of stamps, and they are read from version 8 on. Below
        // that the report keeps zero stamps and is not marked with HasDataEx1.
        if (minVers(8)) {
            report->SetNumEdits(
                TSyncMetaLiteContext::GetEdit(*rows, 13), TSyncMetaLiteContext::GetEdit(*rows, 14));
            report->SetTimeEdits(
                TSyncMetaLiteContext::GetEdit(*rows, 15), TSyncMetaLiteContext::GetEdit(*rows, 16));
            report->SetHasDataEx1(true);
        }
        // The persons: one contact row each, by the rowid in columns 10 to 12.
        const std::int64_t persons[3]
            = { rows->ColumnAsInt64(10), rows->ColumnAsInt64(11), rows->ColumnAsInt64(12) };
        // The index selects the kind of person, so the order of the array must match the chain of
        // creators below. An id of 0 or less, or one without a contact row, leaves that person out
        // and the report still loads.
        for (int i = 0; i < 3; ++i) {
            if (persons[i] <= 0)
                continue;
            TSQLite3Statement *person = FLoader.GetQuery(vkRepoHerr, persons[i]);
            if (!person || !person->NextRow())
                continue;
            const TDateTime my = TSyncMetaLiteContext::GetEdit(*person, 3);
            const TDateTime pc = TSyncMetaLiteContext::GetEdit(*person, 4);
            const QUuid guid = person->ColumnAsGuID(2);
            TSyncMetaItem *item = i == 0
                ? CreateRepoHerrItem(report->AlgeItem(), persons[i], my, pc, guid)
                : i == 1 ? CreateRepoLeitItem(report->AlgeItem(), persons[i], my, pc, guid)
                         : CreateRepoSigeItem(report->AlgeItem(), persons[i], my, pc, guid);
            item->SetDataState(person->ColumnAsInt32(1));
        }
        loadReport(Book, report);
    }
}

// Works in two passes over the rubric groups: the first hands out the report's files, the second
// adds the rows and pictures. Both start at index 1 and leave the first child of the report alone.
void TMetaRootLoader::loadReport(TSyncMetaBook *Book, TSyncMetaRepo *Report)
{
    const bool y2015 = TAppContext::MinYear(2015);
    if (y2015 && minVers(15)) {
        // The report's files, read once and put into the files group of their rubric (the
        // rubric groups without one take none).
        QHash<std::int32_t, TSyncMetaItem *> filesOf;
        for (int i = 1; i < Report->ItemCount(); ++i) {
            TSyncMetaItem *group = Report->Items(i);
            // Only the first child is examined, so the files group has to stand in front of the
            // rows that the second pass adds.
            if (group->ItemCount() > 0 && group->Items(0)->TypeID() == vkMetaRubrikFiles)
                filesOf.insert(VKTypeIDToRubrikID(group->TypeID()), group->Items(0));
        }
        TSQLite3Statement *files
            = filesOf.isEmpty() ? nullptr : FLoader.GetReportFiles(Report->ID(), std::int32_t(Book->ID()));
        while (files && files->NextRow()) {
            // Column 7 holds the rubric number under which the group was entered above.
            TSyncMetaItem *target = filesOf.value(files->ColumnAsInt32(7), nullptr);
            if (!target)
                continue;
            const Head head = headOf(*files);
            TSyncMetaFile *file = TSyncMetaFile::CreateRepoFile(target, std::int32_t(head.ID),
                head.My, head.Pc, head.GuID, files->ColumnAsText(6), QString());
            file->SetDataState(head.State);
        }
    }
    for (int i = 1; i < Report->ItemCount(); ++i) {
        TSyncMetaItem *group = Report->Items(i);
        const std::int32_t rubric = VKTypeIDToRubrikID(group->TypeID());
        const std::int32_t child = group->DataInfo()->ChildTypeID();
        // A group without a child type has no rows of its own but still gets its pictures below.
        if (child > 0) {
            TSQLite3Statement *rows = FLoader.GetQuery(child, Report->ID());
            // The rows are read first: the pictures of each row use a statement of their own
            // but the items must exist before the next row is stepped.
            while (rows && rows->NextRow()) {
                const Head head = headOf(*rows);
                TSyncMetaItem *item = itemOf(group, child, head, rubricRowText(child, *rows));
                // The same condition switched on the row comparison in FPictures. Where it fails,
                // pictures are asked for only once per group, with row 0, which is the key under
                // which all of them were listed.
                if (y2015 && minVers(4))
                    pictures(FLoader, FPictures, item, vkBild, Report->ID(), rubric, head.ID);
            }
        }
        pictures(FLoader, FPictures, group, vkBild, Report->ID(), rubric, 0);
    }
}

// The app year selects one of two forms, never both: the 2014 talks before 2017, the 2017 talks
// from then on. With a later app and a database below version 17 the book gets no talks.
void TMetaRootLoader::loadTalks(TSyncMetaBook *Book)
{
    if (!TAppContext::MinYear(2017)) {
        TSQLite3Statement *rows = FLoader.GetQuery(vkTalk2014, Book->ID());
        while (rows && rows->NextRow()) {
            const Head head = headOf(*rows);
            const TDateTime date = rows->ColumnAsDateTime(8, 0);
            auto *talk = new TSyncMetaTalk(Book->TlksRoot(), head.ID, head.Sort, head.My, head.Pc,
                head.GuID,
                JoinTexts(rows->ColumnAsText(6), rows->ColumnAsText(7), QStringLiteral(" - "),
                    QString()),
                shortDate(date), 0, date, vkTalk2014);
            talk->SetDataState(head.State);
            TSQLite3Statement *items = FLoader.GetQuery(vkTalkItem, head.ID);
            while (items && items->NextRow())
                itemOf(talk, vkTalkItem, headOf(*items), items->ColumnAsText(6));
            // In the 2014 form the pictures hang directly on the talk, with rubric 9002 and no
            // row.
            pictures(FLoader, FPictures, talk, vkTalkBild, head.ID, 9002, 0);
        }
        return;
    }
    if (!minVers(17))
        return;
    TSQLite3Statement *rows = FLoader.GetQuery(vkTalk2017, Book->ID());
    while (rows && rows->NextRow()) {
        const Head head = headOf(*rows);
        const TDateTime date = rows->ColumnAsDateTime(7, 0);
        auto *talk = new TSyncMetaTalk(Book->TlksRoot(), head.ID, head.Sort, head.My, head.Pc,
            head.GuID, rows->ColumnAsText(6), shortDate(date), rows->ColumnAsInt32(8), date,
            vkTalk2017);
        talk->SetDataState(head.State);
        TSQLite3Statement *items = FLoader.GetQuery(vkTalkItem2017, head.ID);
        while (items && items->NextRow()) {
            const Head itemHead = headOf(*items);
            TSyncMetaItem *item = itemOf(talk->Dats(), vkTalkItem2017, itemHead, items->ColumnAsText(6));
            // Pictures of an item carry the talk as parent, rubric 116 and the item as row; those
            // of the talk itself have rubric 117 and row 0.
            pictures(FLoader, FPictures, item, vkTalkBild2017, head.ID, 116, itemHead.ID);
        }
        pictures(FLoader, FPictures, talk->Pics(), vkTalkBild2017, head.ID, 117, 0);
        // Relies on the person types and their groups being numbered consecutively in the same
        // order. The type vkTalkHerr + 1, for example, goes into the group vkMetaTalkDats + 3. A
        // talk without that group skips the type.
        for (std::int32_t type = vkTalkHerr; type <= vkTalkMail; ++type) {
            TSyncMetaItem *target = childOfType(talk, vkMetaTalkDats + 2 + (type - vkTalkHerr));
            TSQLite3Statement *people = FLoader.GetQuery(type, head.ID);
            while (target && people && people->NextRow()) {
                // Joined from the inside out: "B" and "C" from columns 7 and 8 give "B, C", and
                // "A" from column 6 makes it "A: B, C".
                const QString text = JoinTexts(people->ColumnAsText(6),
                    JoinTexts(people->ColumnAsText(7), people->ColumnAsText(8),
                        QStringLiteral(", "), QString()),
                    QStringLiteral(": "), QString());
                itemOf(target, type, headOf(*people), text);
            }
        }
    }
}

// The report of a form book is flat: its content rows are direct children, with no rubric groups
// in between.
void TMetaRootLoader::loadReports411(TSyncMetaBook *Book)
{
    TSQLite3Statement *rows = FLoader.GetQuery(vkVHB411Repo, Book->ID());
    while (rows && rows->NextRow()) {
        const Head head = headOf(*rows);
        auto *report = new TSyncMetaVHB411Repo(Book->RepsRoot(), head.ID, head.Sort, head.GuID,
            head.My, head.Pc, rows->ColumnAsText(6), rows->ColumnAsDateTime(7, 0),
            rows->ColumnAsText(8), rows->ColumnAsInt32(9));
        report->SetDataState(head.State);
        TSQLite3Statement *content = FLoader.GetQuery(vkVHB411Data, head.ID);
        while (content && content->NextRow())
            itemOf(report, vkVHB411Data, headOf(*content), content->ColumnAsText(6));
    }
}

void TMetaRootLoader::loadDefectPlans(TSyncMetaBook *Book)
{
    TSQLite3Statement *rows = FLoader.GetQuery(vkMVPlan, Book->ID());
    while (rows && rows->NextRow())
        itemOf(Book->MnglPlns(), vkMVPlan, headOf(*rows), rows->ColumnAsText(6));
}

void TMetaRootLoader::loadDefects(TSyncMetaBook *Book)
{
    TSQLite3Statement *rows = FLoader.GetQuery(vkMVMangel, Book->ID());
    while (rows && rows->NextRow()) {
        const Head head = headOf(*rows);
        // Number 12 with the text "Riss" gives "12 - Riss".
        TSyncMetaItem *defect = itemOf(Book->MnglItms(), vkMVMangel, head,
            JoinTexts(QString::number(rows->ColumnAsInt64(6)), rows->ColumnAsText(7),
                QStringLiteral(" - "), QString()));
        TSQLite3Statement *markers = FLoader.GetQuery(vkMVMarker, head.ID);
        while (markers && markers->NextRow()) {
            const Head marker = headOf(*markers);
            QString caption = markers->ColumnAsText(6);
            // A marker without a caption shows the file name from column 7, so "a/b.png" becomes
            // "b.png".
            if (caption.isEmpty())
                caption = QFileInfo(markers->ColumnAsText(7)).fileName();
            TSyncMetaItem *item = CreateMVMarkerItem(defect, marker.ID, marker.Sort, marker.My,
                marker.Pc, marker.GuID, caption, markers->ColumnAsInt32(8), FVersion);
            item->SetDataState(marker.State);
        }
        // Rubric 10000 is shared by all defects of a book, so only the row tells them apart. This
        // works because defects are loaded from the year 2015 and version 6 on, where the row
        // comparison is active.
        pictures(FLoader, FPictures, defect, vkMVBild, Book->ID(), 10000, head.ID);
    }
}

void TMetaRootLoader::loadContacts(TSyncMetaBook *Book)
{
    TSQLite3Statement *rows = FLoader.GetQuery(vkKontakt, Book->ID());
    std::int32_t sort = 0;
    while (rows && rows->NextRow()) {
        Head head = headOf(*rows);
        // Replaces the stored sort by the position in the result, so the contacts keep the order
        // of the statement.
        head.Sort = sort++;
        const QString company
            = rows->ColumnIsNull(6) ? SyncText(sNoCompany) : rows->ColumnAsText(6);
        itemOf(Book->Contacts(), vkKontakt, head,
            JoinTexts(company,
                JoinTexts(rows->ColumnAsText(7), rows->ColumnAsText(8), QStringLiteral(", "),
                    QString()),
                QStringLiteral(": "), QString()));
    }
}

// The same gate as for the files of reports: the year 2015 and version 15. The book is passed as
// the last argument, with 0 as parent.
void TMetaRootLoader::loadBookFiles(TSyncMetaBook *Book)
{
    if (!TAppContext::MinYear(2015) || !minVers(15))
        return;
    TSQLite3Statement *rows = FLoader.GetQuery(vkRepoFile, 0, 0, std::int32_t(Book->ID()));
    while (rows && rows->NextRow()) {
        const Head head = headOf(*rows);
        TSyncMetaFile *file = TSyncMetaFile::CreateBookFile(Book->ExFiles(), std::int32_t(head.ID),
            head.My, head.Pc, head.GuID, rows->ColumnAsText(6), QString(), rows->ColumnAsInt32(7));
        file->SetDataState(head.State);
    }
}

} // namespace

// Builds the tree only below the root. Any other item is left untouched and reports its own state;
// a null parent counts as failed.
TSyncLoadState TSyncSQLiteStorageVK::LoadMeta(bool, TSyncMetaItem *Parent)
{
    if (!Parent || Parent->TypeID() != RootTypeID)
        return Parent ? Parent->LoadState() : lsFailed;
    // Stays failed unless the callback runs to its end, so a copy that never gets that far is not
    // reported as loaded. The callback writes to this local by reference and therefore has to run
    // before CopyDatabaseFromDevice returns.
    TSyncLoadState state = lsFailed;
    CopyDatabaseFromDevice([this, Parent, &state] {
        LoadMetaRoot(Parent);
        state = lsLoaded;
    });
    return state;
}

// Needs an open FLiteContext, which LoadMeta provides by calling from within the copy callback.
// The named loader outlives the temporary TMetaRootLoader that refers to it.
void TSyncSQLiteStorageVK::LoadMetaRoot(TSyncMetaItem *Parent)
{
    TSyncMetaLiteContext loader(FLiteContext);
    TMetaRootLoader(*FLiteContext, loader).Load(Parent);
}

} // namespace synchronisation
