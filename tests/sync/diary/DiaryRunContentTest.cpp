// What a whole diary run carries over a backup folder, row by row: a report made in the app
// (versions 31, 29 and 20) with a row in every rubric goes to the year-2022 host; then the
// host changes one rubric row and the app another, and the next run takes each change across.
// After each run every row found on both sides gives, loaded from each side and written with
// the record writer, the same blocks, outside what one side keeps alone (listed below); the
// test decoder reads every one of those records, and a second comparison finds nothing left.
#include "DiaryRunComparison.h"
#include "DiaryRunRubrics.h"
#include "SyncFileStorageFixture.h"
#include "VarnokPictures.h"
#include "VarnokRubricDatabases.h"

#include "sync/core/SyncMetaRefs.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/register/DorvHandler.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullMV.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// The rubric rows of this report carry GUIDs ending in 1NN, the kindGuid rows further down 2NN and
// 3NN, so no fixed GUID of the tests falls on another.
const QUuid Report(QStringLiteral("{7c000000-0000-4000-8000-000000000001}"));

// Rows of book 1's database file as it is now, each column as text.
QStringList bookRows(DiaryComparison &C, const QString &Sql)
{
    // A handle of its own for each call, so the rows come from the file on disk and not through a
    // connection the fixture already holds.
    auto book = db::TDatabaseHandler::FromFile(db::dftSqlite, C.dbs.BookPath(1));
    QStringList rows;
    db::TDatabaseQuery *q = book->OpenSQL(Sql);
    // Only column 0 of each row is kept, so a query given here has to select its one value first.
    // A NULL comes back as the text "<NULL>", an empty table as an empty list.
    for (; !q->Eof(); q->Next())
        rows << q->FieldAsString(0, QStringLiteral("<NULL>"));
    q->Close();
    return rows;
}

// Walks the tree depth first and files each item under its GUID, the key by which
// expectSameRecords pairs the two sides. Items without a positive ID or without a GUID are not
// entered, but their children still are, so grouping nodes do not hide the rows below them. Item
// itself is never entered; if a GUID occurred twice, the item visited later would replace the
// earlier one.
void collect(TSyncMetaItem *Item, QHash<QUuid, TSyncMetaItem *> &Out)
{
    for (int i = 0; i < Item->ItemCount(); ++i) {
        TSyncMetaItem *child = Item->Items(i);
        if (child->ID() > 0 && !child->GuID().isNull())
            Out.insert(child->GuID(), child);
        collect(child, Out);
    }
}

// A row's record loaded through a storage on its own, as the compare window loads it.
std::unique_ptr<TSyncFullDataVK> loaded(TSyncStorage &Storage, TSyncMetaItem *Item)
{
    // The record class follows from the type ID. A type without a record gives null here, and the
    // caller has to test for it.
    std::unique_ptr<TSyncFullData> record(CreateVarnokFullData(Item->TypeID()));
    if (!record)
        return nullptr;
    record->SetGuID(Item->GuID());
    // The references belong to this function and are freed on return; LoadData borrows both
    // pointers only for the call.
    std::unique_ptr<TSyncMetaRefs> refs(Storage.GetReferences());
    // The references take the item together with its tree row, so the item must come from a tree
    // that is still loaded: a later load() or free() of the fixture makes it invalid.
    refs->SetData(Item->TreeData(), Item);
    Storage.LoadData(record.get(), refs.get(), true);
    // The cast is unchecked: it relies on CreateVarnokFullData building only records derived from
    // TSyncFullDataVK. release() hands the one owner over to the returned pointer.
    return std::unique_ptr<TSyncFullDataVK>(static_cast<TSyncFullDataVK *>(record.release()));
}

// Offsets in a block payload as the record writer lays it out: a text is its 32-bit length
// and its UTF-8 bytes, a stamp 2 bytes when empty (0x8000) and 7 bytes otherwise.
int afterText(const QByteArray &P, int At)
{
    // At must stand on the length field, since nothing checks the bounds. For the text "N 1" at
    // offset 0 the length is 3 and the next field starts at 0 + 4 + 3 = 7; an empty text still
    // takes its 4 length bytes.
    return At + 4 + qFromLittleEndian<qint32>(P.constData() + At);
}

// Tells the two forms apart by the first 16 bits. A stamp at offset 1 ends at 3 when it is empty
// and at 8 when it holds a time.
int afterStamp(const QByteArray &P, int At)
{
    return At + (qFromLittleEndian<quint16>(P.constData() + At) == 0x8000 ? 2 : 7);
}

// Zeroes the 32-bit number that follows the given count of texts and leaves the payload's length
// alone. With Texts 1 and a first text of 38 bytes, at becomes 42 and the bytes 42 to 45 are
// cleared.
QByteArray blankInt32After(const QByteArray &P, int Texts)
{
    int at = 0;
    for (int i = 0; i < Texts; ++i)
        at = afterText(P, at);
    return P.left(at) + QByteArray(4, '\0') + P.mid(at + 4);
}

// A contact block: its GUID text, two stamps of 8 bytes, then its texts (firm, name, mail,
// phone, ...); the text of the index blanked.
QByteArray blankTextOfContact(const QByteArray &P, int Index)
{
    // The 16 steps over the two stamps, which have a fixed width here, unlike the ones afterStamp
    // measures.
    int at = afterText(P, 0) + 16;
    for (int i = 0; i < Index; ++i)
        at = afterText(P, at);
    // The text becomes an empty one: a zero length, then whatever followed the old text. The
    // payload shrinks by the text's bytes, so two sides with texts of different length still end
    // up equal. Index 3 passes firm, name and mail and blanks the phone.
    return P.left(at) + QByteArray(4, '\0') + P.mid(afterText(P, at));
}

// What the two sides keep on their own, by record type and block, and why: each is blanked on
// both sides before the blocks are compared; everything else must be byte-equal. BelowApp 0
// holds for every app version, else only for the app databases below that version.
struct OneSided
{
    // 0 matches a block of this tag in a record of any type.
    std::int32_t type;
    std::int32_t tag;
    int belowApp;
    const char *what;
    // Takes a block's payload and gives back the one to compare. A null array drops the block from
    // the comparison, which is not the same as an empty payload that is not null. Being a plain
    // function pointer, it accepts only lambdas that capture nothing.
    QByteArray (*blank)(const QByteArray &);
};

// blockDifferences applies every entry that matches a block, in this order, each to the result of
// the one before. Tag 602000 of a 10311 record from an app below version 22 meets two entries, so
// the second one is handed an already null payload and must cope with it.
const OneSided OneSidedFields[] = {
    { 10001, 630000, 0, "a book's views: the host has none and answers all",
        [](const QByteArray &P) { return blankInt32After(P, 2); } },
    { 10001, 630001, 0,
        "a book's edit stamps: the host reads them from [LastChange] (the load time when empty), "
        "the app from its own stamp columns, which a run writes only when it saves the book",
        [](const QByteArray &) { return QByteArray(); } },
    { 10400, 630000, 0, "a form-report book's views, as a book's",
        [](const QByteArray &P) { return blankInt32After(P, 2); } },
    { 10400, 630001, 0, "a form-report book's edit stamps, as a book's",
        [](const QByteArray &) { return QByteArray(); } },
    { 0, 600000, 0,
        "a row's sort: a row new on a side follows its siblings there (1 + the largest sort), "
        "an existing row keeps its own; reports and minutes take the sort list's position only "
        "where the run did not save them",
        [](const QByteArray &P) { return blankInt32After(P, 1); } },
    { 10100, 630001, 0,
        "a report's pc stamp of the number: the host gives it the row's own stamp, the app keeps "
        "its column until the run saves the report there",
        [](const QByteArray &P) {
            // Only a payload whose first byte is not 0 is taken apart into stamps; otherwise
            // offset 1 need not hold one.
            if (P.isEmpty() || !P[0])
                return P;
            // The first stamp starts after the leading byte and is kept; my is where the second
            // one starts. If the first holds a time, my is 8, and the second is replaced by the
            // two bytes of an empty stamp, whether it took 2 bytes or 7. The explicit size 2 is
            // needed because the literal begins with a zero byte.
            const int my = afterStamp(P, 1);
            return P.left(my) + QByteArray("\x00\x80", 2) + P.mid(afterStamp(P, my));
        } },
    { 10100, 621000, 0,
        "the stamps of a report's client, site manager and coordinator: the app stamps an empty "
        "one with the load time, the host has no row for it",
        [](const QByteArray &) { return QByteArray(); } },
    { 10119, 620000, 0, "an instruction's contact phone: the host's table has no phone column",
        [](const QByteArray &P) { return blankTextOfContact(P, 3); } },
    { 10121, 620000, 0, "a building material's contact phone: the host's table has no phone column",
        [](const QByteArray &P) { return blankTextOfContact(P, 3); } },
    { 10100, 630003, 29, "a report's title: the app keeps it from version 29",
        [](const QByteArray &) { return QByteArray(); } },
    { 10108, 630000, 0,
        "a picture's size and file name: the host keeps the picture upright (a turned one has "
        "another size) and its own name, the app the file named after the GUID",
        [](const QByteArray &P) {
            // The 8 bytes of the size are zeroed and the file name at offset 8 becomes an empty
            // text; everything after the name is still compared.
            return QByteArray(8, '\0') + QByteArray(4, '\0') + P.mid(afterText(P, 8));
        } },
    { 10107, 630000, 0,
        "an external document's file: the host names the original path, the app its own file",
        [](const QByteArray &P) {
            // The first text stays in the comparison, only the second one, the path, is emptied.
            const int path = afterText(P, 0);
            return P.left(path) + QByteArray(4, '\0') + P.mid(afterText(P, path));
        } },
    { 10311, 602000, 0, "a defect's trade: the host's defect tracking has no trade",
        [](const QByteArray &) { return QByteArray(); } },
    { 0, 602000, 22, "a rubric row's trade: the app keeps trades from version 22",
        [](const QByteArray &) { return QByteArray(); } },
    { 10118, 630002, 22, "a defect's building, storey and room: the app keeps them from version 22",
        [](const QByteArray &P) { return P.left(1); } },
};

// "<tag>: <payload> / <payload>" of the blocks that differ, outside what each side keeps alone.
QStringList blockDifferences(
    const QByteArray &Left, const QByteArray &Right, std::int32_t Type, int AppVersion)
{
    // A blank that gives no bytes at all leaves the block out.
    const auto blanked = [Type, AppVersion](const QList<Block> &Blocks) {
        // The blocks are copied one by one, so the blanking never touches the decoded list.
        QList<Block> out;
        for (Block b : Blocks) {
            for (const OneSided &field : OneSidedFields)
                if ((field.type == 0 || field.type == Type) && field.tag == b.tag
                    && (field.belowApp == 0 || AppVersion < field.belowApp))
                    b.payload = field.blank(b.payload);
            // isNull and not isEmpty: a blank that leaves an empty but non-null payload keeps its
            // block, and the block's presence on both sides is still checked.
            if (!b.payload.isNull())
                out << b;
        }
        return out;
    };
    // Both sides pass through the same blanking with the same type and version, so an entry cannot
    // hide a block on one side and leave it on the other.
    const QList<Block> left = blanked(decode(Left));
    const QList<Block> right = blanked(decode(Right));
    QStringList out;
    // The blocks are paired by position up to the longer list. One surplus block in the middle
    // therefore shifts all that follow and shows up as a row of differences; the first one listed
    // is the one to look at.
    for (int i = 0; i < std::max(left.size(), right.size()); ++i) {
        // "-" stands for no block at this position. It is no hex text, so a missing block differs
        // even from one with an empty payload, whose hex text is empty.
        const QByteArray l = i < left.size() ? left[i].payload.toHex() : QByteArray("-");
        const QByteArray r = i < right.size() ? right[i].payload.toHex() : QByteArray("-");
        // At least one side has a block at i, because the loop ends at the longer list.
        const int tag = i < left.size() ? left[i].tag : right[i].tag;
        // Equal payloads under different tags count as a difference too; the line then shows the
        // left side's tag.
        if (l != r || (i < left.size() && i < right.size() && left[i].tag != right[i].tag))
            out << QStringLiteral("%1: %2 / %3")
                       .arg(tag)
                       .arg(QString::fromLatin1(l), QString::fromLatin1(r));
    }
    return out;
}

// Every row both sides hold, loaded from each side and read back by the test decoder; with
// SameBlocks both writes must give the same blocks. The number of rows compared.
int expectSameRecords(DiaryComparison &C, bool SameBlocks, int AppVersion = 31)
{
    // Both trees must have been loaded by the fixture before this point, since the maps hold plain
    // pointers into them.
    QHash<QUuid, TSyncMetaItem *> host;
    QHash<QUuid, TSyncMetaItem *> app;
    collect(C.local->MetaRoot(), host);
    collect(C.other->MetaRoot(), app);
    int compared = 0;
    // Goes by the host's rows; one that only the app holds is not visited here. That nothing is
    // left on one side alone is a matter for differences().
    for (auto it = host.cbegin(); it != host.cend(); ++it) {
        TSyncMetaItem *theirs = app.value(it.key());
        // The record made here only answers whether the type has one and is freed at once. Rows
        // without a partner or a record class are passed over without a failure.
        if (!theirs || !std::unique_ptr<TSyncFullData>(CreateVarnokFullData(it.value()->TypeID())))
            continue;
        // Names type and GUID in each failure below, as the expectations themselves only show hex
        // bytes.
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(it.value()->TypeID()).arg(it.key().toString()).toStdString());
        std::unique_ptr<TSyncFullDataVK> fromHost = loaded(*C.local, it.value());
        std::unique_ptr<TSyncFullDataVK> fromApp = loaded(*C.other, theirs);
        // Records a failure and goes on with the next row, so that one run of the test shows every
        // row that does not load.
        if (!fromHost || !fromApp) {
            ADD_FAILURE() << "no record";
            continue;
        }
        const QByteArray hostBytes = filestoragetest::streamOf(*fromHost);
        const QByteArray appBytes = filestoragetest::streamOf(*fromApp);
        // Holds even without SameBlocks: a record the decoder gets no blocks from is a failure on
        // either side.
        EXPECT_FALSE(decode(hostBytes).isEmpty());
        EXPECT_FALSE(decode(appBytes).isEmpty());
        if (SameBlocks) {
            EXPECT_EQ(blockDifferences(hostBytes, appBytes, it.value()->TypeID(), AppVersion),
                QStringList());
        }
        // Counts only rows that were loaded and decoded from both sides. A caller that compares
        // the count with a minimum makes sure the loop did not pass because it had nothing to
        // compare.
        ++compared;
    }
    return compared;
}

// The project register of the host: no book has a project number yet.
class ProjectNumbers : public TDorvHandler
{
public:
    QString GetProjektNummer(const QUuid &) override { return QString(); }
    TErstelltesElement ProjektAnlegen(const QUuid &, const QString &, const QString &, int32_t) override
    {
        // A run that wanted to create a project would not pass unnoticed.
        throw std::runtime_error("no new projects in this test");
    }
};

// One round for each app version: the app's report goes to the host, then one edit from each side
// crosses, and after each run the folder is loaded anew and compared. With SameBlocks false the
// records must only be readable, with true they must also be equal. A fatal assertion leaves this
// function, so the versions after a failing one are not tried.
void everyRubricCrossesAndComesBack(bool SameBlocks)
{
    // A project register, as the library always has one: the books then have their project
    // numbers (none given yet) on both sides.
    ProjectNumbers projects;
    // The register is a static pointer to a local object, so it must be taken back before projects
    // goes out of scope.
    TSyncFullBook::SetRegister(&projects);
    // The unique_ptr serves as a scope guard: its deleter resets the register and frees nothing.
    // It is declared after projects and so runs before that object ends, also when an ASSERT
    // returns early.
    const std::unique_ptr<ProjectNumbers, void (*)(ProjectNumbers *)> unset(
        &projects, [](ProjectNumbers *) { TSyncFullBook::SetRegister(nullptr); });
    // 31 and 29 keep every field that depends on the version, as 29 < 29 is false; 20 lies below
    // both limits in OneSidedFields, 29 and 22, and so uses all the entries with a limit.
    for (const int version : { 31, 29, 20 }) {
        SCOPED_TRACE(version);
        // A fresh folder with its own host and app databases for each version; nothing carries
        // over from one round to the next.
        DiaryComparison c(version);
        const qint64 book = withEveryRubric(c);
        const qint64 repo = AddAppRow(c.dbs, QStringLiteral("berichte"),
            { { "guID", GuIDToText(Report) }, { "parentID", book },
                { "myChanged", QStringLiteral("2022-03-01 08:00:00") },
                { "myChangedErf", QStringLiteral("2022-03-01 08:00:00") },
                { "myChangedNum", QStringLiteral("2022-03-01 08:00:00") }, { "sort", 1 },
                { "nummer", QStringLiteral("N 1") },
                { "datum", QStringLiteral("2022-03-01 00:00:00") },
                { "ersteller", QStringLiteral("Wagner") }, { "closed", 0 } });
        // Numbers the rubric rows from 1 across all tables, so that each row is told apart from
        // the others.
        int n = 0;
        for (const RubricTable &table : RubricTables)
            addAppRubricRow(c, table, version, repo, ++n);

        // load() builds the tree that bookRow searches, so it comes before the choice; a row
        // pointer from before a load is no longer valid.
        c.load();
        c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
        c.run();
        // The last progress line is the run's verdict. The steps after this only make sense for a
        // finished run, hence ASSERT, with the progress and the log as the message.
        ASSERT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."))
            << c.report().join(QLatin1Char('\n')).toStdString() << '\n'
            << c.log->lines.join(QLatin1Char('\n')).toStdString();
        // Exactly one row in each host table: none was left behind and none was written twice.
        for (const RubricTable &table : RubricTables)
            EXPECT_EQ(bookRows(c, QStringLiteral("SELECT COUNT(*) FROM [%1]")
                                      .arg(QLatin1String(table.host))),
                QStringList({ "1" }))
                << table.host;
        // Reads both databases again, so the comparison sees what the run stored and not the tree
        // it worked on.
        c.load();
        EXPECT_EQ(c.differences(c.bookRow(QStringLiteral("Haus 1"))), QStringList())
            << c.log->lines.join(QLatin1Char('\n')).toStdString();
        // The report, its parts and a row of every rubric at least.
        EXPECT_GE(expectSameRecords(c, SameBlocks, version), 1 + int(std::size(RubricTables)));

        // The host changes the weather, the app the site's staff, a day later each.
        const platform::rtl::TDateTime now = TrimMilliseconds(platform::rtl::Now());
        // The stamp lies a day ahead because the run has just written stamps of its own; only a
        // later one marks the row as changed since. No WHERE is needed, the table holds a single
        // row.
        db::TDatabaseHandler::FromFile(db::dftSqlite, c.dbs.BookPath(1))
            ->ExecSQL(QStringLiteral("UPDATE [Witterung] SET [Wind]='Sturm', [LastChange]=?1"),
                { db::VarFromDateTime(now + 1) });
        // The run has written the app file back, so the edit must go through a handle opened on
        // the new file.
        c.reopenApp();
        auto appEdit = c.dbs.AppContext().Prepare(
            QStringLiteral("UPDATE [anwesende] SET [firma]='Bau GmbH', [myChanged]=?1"));
        // Two days ahead against one day for the host's edit. They concern different rows, so
        // neither stamp decides over the other.
        appEdit->BindDateTime(1, now + 2);
        appEdit->StepAndReset();
        // Gives the statement up before the next load and run work with the app's file.
        appEdit.reset();
        c.load();
        c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
        // The progress tree outlives a run. Without clearing it, last() could still find the
        // closing line of the first run, and the check below would pass on that.
        c.progress.Clear();
        c.run();
        ASSERT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."))
            << c.report().join(QLatin1Char('\n')).toStdString();
        // Each edit is looked up on the side that did not make it: the host's wind in the app, the
        // app's firm in the book's file.
        EXPECT_EQ(c.appRows(QStringLiteral("SELECT [wind] FROM [witterung]")), QStringList({ "Sturm" }));
        EXPECT_EQ(bookRows(c, QStringLiteral("SELECT [Firma] FROM [Baustellenbesetzung]")),
            QStringList({ "Bau GmbH" }));
        c.load();
        EXPECT_EQ(c.differences(c.bookRow(QStringLiteral("Haus 1"))), QStringList())
            << c.log->lines.join(QLatin1Char('\n')).toStdString();
        // The count is not checked again: the edits changed columns only, and the number of rows
        // was settled after the first run.
        expectSameRecords(c, SameBlocks, version);
    }
}

} // namespace

// Without comparing the blocks, so that this test tells whether rows cross at all, apart from the
// question whether both sides then write the same record.
TEST(DiaryRunContent, EveryRubricOfAnAppReportCrossesAndEachSidesEditComesBack)
{
    everyRubricCrossesAndComesBack(false);
}

// Byte-equal records on both sides, outside what each side keeps alone (OneSidedFields).
TEST(DiaryRunContent, EveryCrossedRowWritesTheSameBlocksOnBothSides)
{
    everyRubricCrossesAndComesBack(true);
}

namespace {

// The same values as kindGuid(2, 1) and kindGuid(3, 1), which is why the rows of both content
// tests start at N = 2.
const QUuid HostReport(QStringLiteral("{7c000000-0000-4000-8000-000000000201}"));
const QUuid AppReport(QStringLiteral("{7c000000-0000-4000-8000-000000000301}"));

// Side 2 is for rows made on the host, side 3 for rows made in the app. kindGuid(2, 10) ends in
// 000000000210: one digit for the side and two for N, which keeps the last group at its 12 digits
// as long as N stays below 100.
QUuid kindGuid(int Side, int N)
{
    return QUuid(QStringLiteral("{7c000000-0000-4000-8000-000000000%1%2}")
                     .arg(Side)
                     .arg(N, 2, 10, QLatin1Char('0')));
}

void writeFile(const QString &Path, const QByteArray &Bytes)
{
    // Creates the folder first, since opening a file for writing does not. The ASSERT below leaves
    // only this helper; the calling test goes on and fails later on the file's content.
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
}

// A file that cannot be opened reads as empty, so comparing it with the expected bytes fails
// without an extra check.
QByteArray readFile(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The full host tables of the pictures, files, minutes, defects and form reports in place of
// the meta fixture's short ones; book 2 becomes a form-report diary.
std::unique_ptr<TSyncDataContextVK> createHostContentTables(DiaryComparison &C)
{
    // The handle is the one for book 1's file; the main database and book 2's file are reached
    // separately below.
    db::TDatabaseHandler &book = C.dbs.BookData();
    // The tables are dropped first, because a CREATE TABLE on a name that still exists would fail.
    for (const char *table : { "RubrikBilder", "ExterneDokumente", "Mangel_Plan",
             "Mangel_Erfassung", "Mangel_Marker", "Inhalt411", "ProtokollBesprechungsDetails",
             "ProtokollAnwesendeBauherr", "ProtokollAnwesendeBauleitung",
             "ProtokollAnwesendeFirmen", "ProtokollAnwesendeWeitere", "ProtokollVerteiler",
             "BesprechungsprotokollBilder" })
        book.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS [%1]").arg(QLatin1String(table)));
    // This table serves pictures of reports and minutes alike, with a column for each parent's ID,
    // and keeps picture and preview as blobs in the row, where the app keeps a file.
    book.ExecSQL(QStringLiteral(
        "CREATE TABLE [RubrikBilder] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Guid] TEXT, "
        "[LastChange] DATETIME, [Reihenfolge] INTEGER, [Caption] TEXT, [Pfad] TEXT, "
        "[Beschreibung] TEXT, [RubrikID] INTEGER, [Fotos] BLOB, [Vorschaubild] BLOB, "
        "[TagebuchID] INTEGER, [BerichtID] INTEGER, [ProtokollID] INTEGER, [DS_ID] INTEGER, "
        "[Bilddatum] DATETIME)"));
    book.ExecSQL(QStringLiteral(
        "CREATE TABLE [BesprechungsprotokollBilder] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
        "[Guid] TEXT, [LastChange] DATETIME, [Reihenfolge] INTEGER, [Caption] TEXT, [Pfad] "
        "TEXT, [Beschreibung] TEXT, [Fotos] BLOB, [Vorschaubild] BLOB, [TagebuchID] INTEGER, "
        "[ProtokollID] INTEGER, [DS_ID] INTEGER, [Bilddatum] DATETIME)"));
    book.ExecSQL(QStringLiteral(
        "CREATE TABLE [ExterneDokumente] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] "
        "TEXT, [LastChange] DATETIME, [DokumentName] TEXT, [BerichtID] INTEGER, [RubrikID] "
        "INTEGER, [TagebuchID] INTEGER, [Pfad] TEXT)"));
    CreateHostTalks(C.dbs, true);
    CreateHostDefects(C.dbs, true);
    CreateHostForms(C.dbs);
    C.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
    // The second book: form reports, their contents in its own book file.
    C.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [Art]=1 WHERE [ID]=2"));
    // A form report's head stays in the main database, its content rows go to the file of its own
    // book, so book 2 needs this table in its file too.
    auto second = db::TDatabaseHandler::FromFile(db::dftSqlite, C.dbs.BookPath(2));
    second->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS [Inhalt411]"));
    second->ExecSQL(QStringLiteral(
        "CREATE TABLE [Inhalt411] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [TagebuchID] "
        "INTEGER, [BerichtID] INTEGER, [Firma] BLOB, [Arbeitskraft] BLOB, [Arbeitsfortschritt] "
        "BLOB, [LastChange] DATETIME, [Reihenfolge] INTEGER, [UniqueID] VARCHAR(255))"));
    // The context sees the tables and columns as they are now.
    auto context = std::make_unique<TSyncDataContextVK>(&C.dbs.Main(), false);
    // Created only after all tables above stand and put in place of the context the fixture has
    // set.
    context->OpenBook(BookGuID);
    // The global setter gets a plain pointer. The caller has to hold on to the returned owner for
    // as long as it loads trees and makes runs.
    SetVarnokDataContext(context.get());
    return context;
}

// A plan in the app's plan format, as a plan made on the app comes to the host: the drawing
// conversion belongs to the plan editor, and a plan in this format crosses as it is.
QByteArray devicePlan()
{
    // The result is a header of 4 + 2 + 4 = 10 bytes and 27 bytes of text, 37 in all. The text is
    // no real drawing: the tests only ask that these bytes arrive unchanged.
    QByteArray bytes;
    // Appends the lowest Size bytes of Value, least significant first: put(1, 4) gives 01 00 00
    // 00.
    const auto put = [&bytes](quint32 Value, int Size) {
        for (int i = 0; i < Size; ++i)
            bytes.append(char((Value >> (8 * i)) & 0xff));
    };
    put(1, 4);
    put(0, 2);
    put(quint32(DevicePlanMagic), 4);
    bytes.append("drawing of the ground floor");
    return bytes;
}

// The automatic choice on the books and a run that completes without errors.
testing::AssertionResult runBooks(DiaryComparison &C, const QStringList &Books)
{
    // Every run starts from a fresh load, so edits made to the files since the last one are seen.
    // The names must be books of the tree, as bookRow gives null for others and autoSelect goes
    // straight through the pointer.
    C.load();
    for (const QString &name : Books)
        C.autoSelect(C.bookRow(name));
    // Leaves only this run's lines, so that the last one is its own verdict.
    C.progress.Clear();
    C.run();
    // The outcome is returned and not asserted here, so the caller's ASSERT_TRUE ends the test
    // itself and prints the progress and the log.
    if (C.report().last() == QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << C.report().join(QLatin1Char('\n')).toStdString() << '\n'
                                       << C.log->lines.join(QLatin1Char('\n')).toStdString();
}

// A time in March 2022, the same month the reports of the tests are dated in.
platform::rtl::TDateTime at(int Day, int Hour)
{
    return dateTime(2022, 3, Day, Hour, 0, 0);
}

// A host book as the diary program writes it: a report with a picture, an external document
// and the book's contact; a 2017 minutes with an item, an attendee and a recipient; a plan
// with a defect and its marker; and in the second book a form report with a content row.
void addHostContent(DiaryComparison &C, const QByteArray &Picture, const QString &Document,
    const QByteArray &Plan)
{
    // Heads of reports and minutes go to the main database, everything that hangs on them to the
    // book's file; the IDs gained from one are the foreign keys in the other.
    db::TDatabaseHandler &main = C.dbs.Main();
    db::TDatabaseHandler &book = C.dbs.BookData();
    C.addHostReport(HostReport, 0, QStringLiteral("B 1"), 1);
    // addHostReport returns nothing, so the new report's ID is read back as the largest. That
    // holds only while no other report is inserted between the two lines.
    const qint64 report = main.CalcInt64(QStringLiteral("SELECT MAX([ID]) FROM [Baubericht]"), 0);
    // Eight in the morning of a day in March 2022, long before the run, so the edits stamped after
    // it are clearly later.
    const auto stamp = [](int Day) { return db::VarFromDateTime(at(Day, 8)); };
    // The path names a file that is never written: picture and preview come from the blobs. On the
    // app the picture gets a name made from its GUID.
    InsertRow(book, QStringLiteral("RubrikBilder"),
        { { "Guid", GuIDToString(kindGuid(2, 2)) }, { "LastChange", stamp(1) },
            { "Reihenfolge", 1 }, { "Caption", QStringLiteral("Riss") },
            { "Pfad", QStringLiteral("riss.jpg") },
            { "Beschreibung", QStringLiteral("Riss an der Decke") }, { "RubrikID", 14 },
            { "Fotos", Picture }, { "Vorschaubild", Picture }, { "TagebuchID", 1 },
            { "BerichtID", report }, { "DS_ID", 0 }, { "Bilddatum", stamp(1) } });
    // Here the row holds only the path, so the caller must have written the document before the
    // run.
    InsertRow(book, QStringLiteral("ExterneDokumente"),
        { { "UniqueID", GuIDToString(kindGuid(2, 3)) }, { "LastChange", stamp(1) },
            { "DokumentName", QStringLiteral("Plan.pdf") }, { "BerichtID", report },
            { "RubrikID", 3 }, { "TagebuchID", 1 }, { "Pfad", Document } });
    // AddHostKontakt inserts the contact and returns its ID. As an argument it is evaluated before
    // the UPDATE runs, so the row exists by then and gets the fixed GUID and stamp.
    book.ExecSQL(QStringLiteral("UPDATE [Firmen] SET [UniqueID]=:p1, [LastChange]=:p2 WHERE "
                                "[ID]=:p3"),
        { GuIDToString(kindGuid(2, 4)), stamp(1),
            C.dbs.AddHostKontakt(QStringLiteral("Bau AG"), QStringLiteral("Niederlassung"),
                QStringLiteral("Krause"), QStringLiteral("Eva"), QStringLiteral("Rohbau")) });
    // The ID returned here ties the item, the attendee and the recipient below to these minutes.
    const qint64 talk = InsertRow(main, QStringLiteral("BesprechungsProtokoll"),
        { { "TagebuchID", 1 }, { "UniqueID", GuIDToString(kindGuid(2, 5)) },
            { "LastChange", stamp(2) }, { "Reihenfolge", 0 },
            { "ProtokollNummer", QStringLiteral("P 1") }, { "Datum", stamp(2) },
            { "Bezeichnung", QStringLiteral("Baubesprechung") },
            { "Ersteller", QStringLiteral("Schulze") }, { "Ort", QStringLiteral("Container") },
            { "Abgeschlossen", 0 }, { "Beginn", stamp(2) },
            { "Ende", db::VarFromDateTime(at(2, 10)) } });
    InsertRow(book, QStringLiteral("ProtokollBesprechungsDetails"),
        { { "ProtokollID", talk }, { "UniqueID", GuIDToString(kindGuid(2, 6)) },
            { "LastChange", stamp(2) }, { "Reihenfolge", 1 }, { "Nummer", QStringLiteral("1.1") },
            { "Frist", QStringLiteral("2022-03-20") }, { "Erledigt", 0 } });
    // The table decides the role. In the app the attendees of firms and the recipients share one
    // table and are told apart by a type, -12 for this row and -14 for the one in
    // [ProtokollVerteiler].
    InsertRow(book, QStringLiteral("ProtokollAnwesendeFirmen"),
        { { "ProtokollID", talk }, { "UniqueID", GuIDToString(kindGuid(2, 7)) },
            { "LastChange", stamp(2) }, { "Reihenfolge", 1 }, { "Firma", QStringLiteral("Bau AG") },
            { "Vorname", QStringLiteral("Eva") }, { "Nachname", QStringLiteral("Krause") },
            { "EMail", QStringLiteral("eva@bau.de") } });
    InsertRow(book, QStringLiteral("ProtokollVerteiler"),
        { { "ProtokollID", talk }, { "UniqueID", GuIDToString(kindGuid(2, 8)) },
            { "LastChange", stamp(2) }, { "Reihenfolge", 1 },
            { "Vorname", QStringLiteral("Max") }, { "Nachname", QStringLiteral("Meier") },
            { "EMail", QStringLiteral("max@meier.de") } });
    // Plan, defect, marker in this order, because each later row needs the IDs of the earlier
    // ones.
    const qint64 plan = InsertRow(book, QStringLiteral("Mangel_Plan"),
        { { "UniqueID", GuIDToString(kindGuid(2, 9)) }, { "LastChange", stamp(3) },
            { "Reihenfolge", 1 }, { "TagebuchID", 1 }, { "Bezeichnung", QStringLiteral("EG") },
            { "PlanData", Plan } });
    const qint64 defect = InsertRow(book, QStringLiteral("Mangel_Erfassung"),
        { { "UniqueID", GuIDToString(kindGuid(2, 10)) }, { "LastChange", stamp(3) },
            { "Reihenfolge", 1 }, { "TagebuchID", 1 }, { "PlanID", plan }, { "Nummer", 1 },
            { "Mangel", QStringLiteral("Fliese lose") },
            { "Verursacher_Firma", QStringLiteral("Bau AG") },
            { "Frist", db::VarFromDateTime(at(20, 0)) }, { "Status", QStringLiteral("offen") },
            { "Erfassungsdatum", stamp(3) }, { "Gebaude", QStringLiteral("A") },
            { "Geschoss", QStringLiteral("EG") }, { "Raum", QStringLiteral("Flur") } });
    // A marker's GUID stands in [MarkerName]. The position is given in fractions that a double
    // holds exactly, so the test can check it as a whole number after multiplying by 100.
    InsertRow(book, QStringLiteral("Mangel_Marker"),
        { { "MarkerName", GuIDToString(kindGuid(2, 11)) }, { "LastChange", stamp(3) },
            { "TagebuchID", 1 }, { "MangelID", defect }, { "PlanID", plan }, { "MarkerTyp", 1 },
            { "MarkerLeft", 10.5 }, { "MarkerTop", 20.25 }, { "MarkerBreite", 4.0 },
            { "MarkerHoehe", 4.0 }, { "MarkerAngle", 0.0 }, { "MarkerText", QStringLiteral("1") },
            { "MarkerDateiName", QString() } });
    // The form report of the second book.
    InsertRow(main, QStringLiteral("Baubericht"),
        { { "TagebuchID", 2 }, { "UniqueID", GuIDToString(kindGuid(2, 12)) },
            { "LastChange", stamp(4) }, { "Reihenfolge", 0 }, { "Datum", stamp(4) },
            { "BerichtNummer", QStringLiteral("F 1") }, { "Ersteller", QStringLiteral("Schulze") },
            { "Art", 1 }, { "Datum2", QStringLiteral("Freitag") },
            { "Auftraggeber", QStringLiteral("Stadt") }, { "Bearbeiter", QStringLiteral("Lang") },
            { "Wetter", QStringLiteral("sonnig") }, { "Abgeschlossen", 0 } });
    // The form report was inserted last of all reports, so the largest ID is its own, although
    // both books share the table.
    const qint64 form = main.CalcInt64(QStringLiteral("SELECT MAX([ID]) FROM [Baubericht]"), 0);
    auto second = db::TDatabaseHandler::FromFile(db::dftSqlite, C.dbs.BookPath(2));
    InsertRow(*second, QStringLiteral("Inhalt411"),
        { { "TagebuchID", 2 }, { "BerichtID", form }, { "UniqueID", GuIDToString(kindGuid(2, 13)) },
            { "LastChange", stamp(4) }, { "Reihenfolge", 1 }, { "Firma", QByteArray("Bau AG") },
            { "Arbeitskraft", QByteArray("3") }, { "Arbeitsfortschritt", QByteArray("Decke") } });
}

} // namespace

// Pictures, external documents, contacts, 2017 minutes, defects with plans and form reports
// made in the diary program go to the app, with every row's file.
TEST(DiaryRunContent, EveryKindOfHostContentGoesToTheApp)
{
    DiaryComparison c;
    // The owner of the context has to live as long as the test loads and runs, even though its
    // name is not used again.
    const std::unique_ptr<TSyncDataContextVK> host = createHostContentTables(c);
    ProjectNumbers projects;
    TSyncFullBook::SetRegister(&projects);
    const std::unique_ptr<ProjectNumbers, void (*)(ProjectNumbers *)> unset(
        &projects, [](ProjectNumbers *) { TSyncFullBook::SetRegister(nullptr); });
    PictureScope pictures;
    // Orientation 1 is already upright, so the file must reach the app byte for byte.
    const QByteArray picture = TestJpeg(64, 48, 1);
    const QByteArray plan = devicePlan();
    const QString document = c.dbs.Folder() + QStringLiteral("/docs/Plan.pdf");
    // The document has to exist before the run, which finds it only through the path in its row.
    writeFile(document, QByteArray("%PDF-1.4 document"));
    addHostContent(c, picture, document, plan);
    ASSERT_TRUE(runBooks(c, { QStringLiteral("Haus 1"), QStringLiteral("Haus 2") }));
    const QString folder = c.dbs.Folder();
    // The caption becomes the name, and the path is no longer riss.jpg but the GUID with its
    // extension, the same name the file is looked up under below.
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [name], [beschreibung], [pfad] FROM [bilder]")),
        QStringList({ QStringLiteral("Riss|Riss an der Decke|%1.jpg").arg(GuIDToText(kindGuid(2, 2))) }));
    EXPECT_TRUE(readFile(folder + QStringLiteral("/Images/") + GuIDToText(kindGuid(2, 2))
                    + QStringLiteral(".jpg"))
        == picture);
    // The app keeps the host's full path as the original one.
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [name], [originalpath] FROM [extfiles]")),
        QStringList({ QStringLiteral("Plan.pdf|") + document }));
    // The host's two parts of the firm, "Bau AG" and "Niederlassung", arrive as one text with a
    // space between. The type 1 leaves out the people of the minutes, who are in the same table.
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [firma], [name], [vorname], [branche] FROM "
                                       "[kontakte] WHERE [type]=1")),
        QStringList({ "Bau AG Niederlassung|Krause|Eva|Rohbau" }));
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [nummer], [bezeichnung], [ersteller], [ort] FROM "
                                       "[talk2017]")),
        QStringList({ "P 1|Baubesprechung|Schulze|Container" }));
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [nummer] FROM [talkdata2017]")),
        QStringList({ "1.1" }));
    // The larger type comes first, so -12, the attendee, stands before -14, the recipient, who was
    // given no firm and reads as NULL.
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [type], [firma], [name] FROM [kontakte] WHERE "
                                       "[type]<0 ORDER BY [type] DESC")),
        QStringList({ "-12|Bau AG|Krause", "-14|<NULL>|Meier" }));
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [bezeichnung] FROM [mangel_plan]")),
        QStringList({ "EG" }));
    // The plan is a blob in the host's row and a file named after the GUID in the app's folder;
    // the bytes must be the same.
    EXPECT_TRUE(readFile(folder + QStringLiteral("/Plaene/") + GuIDToText(kindGuid(2, 9))
                    + QStringLiteral(".cad"))
        == plan);
    // The host links a defect to its plan by row ID, the app by the plan's GUID, so the run has to
    // translate the link.
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [nummer], [mangel], [planGuID] FROM "
                                       "[mangel_verfolgung]")),
        QStringList({ QStringLiteral("1|Fliese lose|") + GuIDToText(kindGuid(2, 9)) }));
    // 10.5 and 20.25 times 100 are whole numbers, so the cast loses nothing and no formatting of
    // fractions enters the comparison.
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [mtype], CAST([x] * 100 AS INTEGER), "
                                       "CAST([y] * 100 AS INTEGER) FROM [mangel_marker]")),
        QStringList({ "1|1050|2025" }));
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [nummer], [auftraggeber] FROM [vhb411_berichte]")),
        QStringList({ "F 1|Stadt" }));
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [value1], [value2], [value3] FROM "
                                       "[vhb411_content]")),
        QStringList({ "Bau AG|3|Decke" }));

    c.load();
    // Called without a row it covers the whole tree, so both books.
    EXPECT_EQ(c.differences(), QStringList())
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    // 13 is the number of rows addHostContent gives a fixed GUID: the report and kindGuid 2 to 13.
    EXPECT_GE(expectSameRecords(c, true), 13);

    // Then the app changes the picture's text and the minutes' item, the host the defect and
    // the contact, each a day later; the next run takes every change across.
    const platform::rtl::TDateTime later = TrimMilliseconds(platform::rtl::Now()) + 1;
    // The first run replaced the app's file, so the edits need a handle on the new one.
    c.reopenApp();
    // Neither statement has a WHERE, as each of the two tables holds one row. Both set the stamp
    // along with the text, since an edit without a later stamp would not count as newer.
    for (const char *sql : { "UPDATE [bilder] SET [beschreibung]='Riss breiter', [myChanged]=?1",
             "UPDATE [talkdata2017] SET [inhalt]='Gerüst abbauen', [myChanged]=?1" }) {
        auto edit = c.dbs.AppContext().Prepare(QLatin1String(sql));
        edit->BindDateTime(1, later);
        edit->StepAndReset();
    }
    HostEditAt(c.dbs.BookData(), QStringLiteral("Mangel_Erfassung"), 1, QStringLiteral("Mangel"),
        QStringLiteral("Fliese gebrochen"), QStringLiteral("LastChange"), later);
    HostEditAt(c.dbs.BookData(), QStringLiteral("Firmen"), 1, QStringLiteral("Funk"),
        QStringLiteral("0171 9"), QStringLiteral("LastChange"), later);
    // None of the four edits touches the form reports, so the second book is left out of this run.
    ASSERT_TRUE(runBooks(c, { QStringLiteral("Haus 1") }));
    EXPECT_EQ(c.dbs.HostRows(QStringLiteral("SELECT [Beschreibung] FROM [RubrikBilder]")),
        QStringList({ "Riss breiter" }));
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [mangel] FROM [mangel_verfolgung]")),
        QStringList({ "Fliese gebrochen" }));
    // The host's [Funk] is the app's [cel].
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [cel] FROM [kontakte] WHERE [type]=1")),
        QStringList({ "0171 9" }));
    c.load();
    // The edit of the minutes' item has no query of its own above; this comparison and the one of
    // the records are what cover it.
    EXPECT_EQ(c.differences(), QStringList())
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    expectSameRecords(c, true);
}

// The same kinds made in the app, as the app writes them (rows with plain SQL, the picture and
// the plan as files in their folders), go to the host; the app's own external document stays
// on the app. A picture turned by its orientation arrives upright on the host.
TEST(DiaryRunContent, EveryKindOfAppContentGoesToTheHost)
{
    DiaryComparison c;
    const std::unique_ptr<TSyncDataContextVK> host = createHostContentTables(c);
    ProjectNumbers projects;
    TSyncFullBook::SetRegister(&projects);
    const std::unique_ptr<ProjectNumbers, void (*)(ProjectNumbers *)> unset(
        &projects, [](ProjectNumbers *) { TSyncFullBook::SetRegister(nullptr); });
    PictureScope pictures;
    const QString folder = c.dbs.Folder();
    // Orientation 6 is a quarter turn: the pixels are stored as 64 x 48, but the picture is meant
    // to be seen as 48 x 64.
    const QByteArray picture = TestJpeg(64, 48, 6);
    const QByteArray plan = devicePlan();
    const QString stamp = QStringLiteral("2022-03-05 08:00:00");
    const auto text = [](int N) { return GuIDToText(kindGuid(3, N)); };
    const qint64 book = c.dbs.AddAppBook();
    const qint64 repo = AddAppRow(c.dbs, QStringLiteral("berichte"),
        { { "guID", GuIDToText(AppReport) }, { "parentID", book }, { "myChanged", stamp },
            { "myChangedErf", stamp }, { "myChangedNum", stamp }, { "sort", 1 },
            { "nummer", QStringLiteral("N 1") }, { "datum", QStringLiteral("2022-03-05 00:00:00") },
            { "ersteller", QStringLiteral("Wagner") }, { "closed", 0 } });
    // The row describes the file written next: its size in bytes, and a path that is only the
    // file's name in the Images folder. A row without that file would leave the run nothing to
    // copy.
    AddAppRow(c.dbs, QStringLiteral("bilder"),
        { { "guID", text(2) }, { "myChanged", stamp }, { "sort", 1 }, { "parentID", repo },
            { "size", picture.size() }, { "name", QStringLiteral("Riss") },
            { "pfad", text(2) + QStringLiteral(".jpg") },
            { "beschreibung", QStringLiteral("Riss an der Decke") }, { "extern", 0 },
            { "rubrikID", 14 }, { "dataID", 0 }, { "taken", stamp } });
    writeFile(folder + QStringLiteral("/Images/") + text(2) + QStringLiteral(".jpg"), picture);
    AddAppRow(c.dbs, QStringLiteral("extfiles"),
        { { "guID", text(3) }, { "myChanged", stamp }, { "sort", 1 }, { "parentID", repo },
            { "name", QStringLiteral("Foto.pdf") }, { "pfad", text(3) + QStringLiteral(".pdf") },
            { "originalpath", QStringLiteral("/storage/Foto.pdf") }, { "rubrikID", 3 },
            { "bookID", book } });
    writeFile(folder + QStringLiteral("/Files/") + text(3) + QStringLiteral(".pdf"),
        QByteArray("%PDF-1.4 app"));
    // What parentID points to depends on the type: the book for this contact of type 1, the
    // minutes for the attendee and the recipient of types -12 and -14 below.
    AddAppRow(c.dbs, QStringLiteral("kontakte"),
        { { "guID", text(4) }, { "myChanged", stamp }, { "parentID", book }, { "type", 1 },
            { "firma", QStringLiteral("Bau AG") }, { "name", QStringLiteral("Krause") },
            { "vorname", QStringLiteral("Eva") }, { "branche", QStringLiteral("Rohbau") },
            { "tel", QStringLiteral("0711 1") } });
    const qint64 talk = AddAppRow(c.dbs, QStringLiteral("talk2017"),
        { { "guID", text(5) }, { "myChanged", stamp }, { "myChangedNum", stamp }, { "sort", 1 },
            { "parentID", book }, { "nummer", QStringLiteral("P 1") },
            { "datum", QStringLiteral("2022-03-05 00:00:00") },
            { "ersteller", QStringLiteral("Wagner") }, { "ort", QStringLiteral("Container") },
            { "closed", 0 }, { "bezeichnung", QStringLiteral("Baubesprechung") },
            { "von", QStringLiteral("2022-03-05 08:00:00") },
            { "bis", QStringLiteral("2022-03-05 10:00:00") } });
    AddAppRow(c.dbs, QStringLiteral("talkdata2017"),
        { { "guID", text(6) }, { "myChanged", stamp }, { "sort", 1 }, { "parentID", talk },
            { "nummer", QStringLiteral("1.1") }, { "inhalt", QStringLiteral("Gerüst") },
            { "erledigt", 0 } });
    AddAppRow(c.dbs, QStringLiteral("kontakte"),
        { { "guID", text(7) }, { "myChanged", stamp }, { "parentID", talk }, { "type", -12 },
            { "firma", QStringLiteral("Bau AG") }, { "name", QStringLiteral("Krause") },
            { "vorname", QStringLiteral("Eva") } });
    AddAppRow(c.dbs, QStringLiteral("kontakte"),
        { { "guID", text(8) }, { "myChanged", stamp }, { "parentID", talk }, { "type", -14 },
            { "mail", QStringLiteral("max@meier.de") }, { "name", QStringLiteral("Meier") },
            { "vorname", QStringLiteral("Max") } });
    // The row has no path at all: the plan's file is found by its GUID in the Plaene folder.
    AddAppRow(c.dbs, QStringLiteral("mangel_plan"),
        { { "guID", text(9) }, { "myChanged", stamp }, { "sort", 1 }, { "parentID", book },
            { "filetype", 1 }, { "extern", 0 }, { "bezeichnung", QStringLiteral("EG") } });
    writeFile(folder + QStringLiteral("/Plaene/") + text(9) + QStringLiteral(".cad"), plan);
    // The trade given here has no place in the host's defects. The entry for type 10311 in
    // OneSidedFields leaves it out when the records are compared at the end.
    const qint64 defect = AddAppRow(c.dbs, QStringLiteral("mangel_verfolgung"),
        { { "guID", text(10) }, { "myChanged", stamp }, { "sort", 1 }, { "parentID", book },
            { "nummer", 1 }, { "mangel", QStringLiteral("Fliese lose") },
            { "planGuID", text(9) }, { "kontakt_firma", QStringLiteral("Bau AG") },
            { "gewerk", QStringLiteral("Fliesen") }, { "gebaude", QStringLiteral("A") } });
    AddAppRow(c.dbs, QStringLiteral("mangel_marker"),
        { { "guID", text(11) }, { "myChanged", stamp }, { "sort", 1 }, { "parentID", defect },
            { "mtype", 1 }, { "x", 10.5 }, { "y", 20.25 }, { "text", QStringLiteral("1") } });
    // Type 1 makes this a form-report diary, and the GUID must be that of the host's second book,
    // where the form is looked for with [TagebuchID]=2 after the run.
    const qint64 forms = AddAppRow(c.dbs, QStringLiteral("diarys"),
        { { "guID", GuIDToText(OtherBookGuID) }, { "name", QStringLiteral("Haus 2") },
            { "myChanged", stamp }, { "numAuto", 0 }, { "numNext", 1 }, { "numAnz", 0 },
            { "type", 1 } });
    const qint64 form = AddAppRow(c.dbs, QStringLiteral("vhb411_berichte"),
        { { "guID", text(12) }, { "myChanged", stamp }, { "sort", 1 }, { "parentID", forms },
            { "abgeschlossen", 0 }, { "nummer", QStringLiteral("F 1") },
            { "tag", QStringLiteral("2022-03-05 00:00:00") }, { "tagtext", QStringLiteral("Samstag") },
            { "auftraggeber", QStringLiteral("Stadt") } });
    AddAppRow(c.dbs, QStringLiteral("vhb411_content"),
        { { "guID", text(13) }, { "myChanged", stamp }, { "sort", 1 }, { "parentID", form },
            { "value1", QStringLiteral("Bau AG") }, { "value2", QStringLiteral("3") },
            { "value3", QStringLiteral("Decke") } });

    ASSERT_TRUE(runBooks(c, { QStringLiteral("Haus 1"), QStringLiteral("Haus 2") }));
    // The host's queries take the GUID in the form of GuIDToString; the app's rows above were
    // written with GuIDToText.
    const auto guid = [](int N) { return GuIDToString(kindGuid(3, N)); };
    EXPECT_EQ(c.dbs.HostRows(QStringLiteral("SELECT [Caption], [Beschreibung], [RubrikID] FROM "
                                            "[RubrikBilder] WHERE [Guid]=:p1"),
                  { guid(2) }),
        QStringList({ "Riss|Riss an der Decke|14" }));
    db::TDatabaseQuery *photo = c.dbs.BookData().OpenSQL(QStringLiteral("SELECT [Fotos] FROM [RubrikBilder]"));
    // With no row the blob stays empty and the two checks below fail, instead of a field being
    // read past the end.
    const QByteArray upright = photo->Eof() ? QByteArray() : photo->FieldAsBlob(0);
    photo->Close();
    EXPECT_EQ(ExifOrientation(upright), 1);
    // 64 x 48 turned by a quarter gives 48 x 64. Together with orientation 1 this shows that the
    // pixels were turned and not only the mark reset.
    EXPECT_EQ(QImage::fromData(upright).size(), QSize(48, 64));
    EXPECT_EQ(c.dbs.HostRows(QStringLiteral("SELECT COUNT(*) FROM [ExterneDokumente]")),
        QStringList({ "0" }));
    EXPECT_EQ(c.dbs.HostRows(QStringLiteral("SELECT [Firma], [Name], [Vorname], [Branche] FROM "
                                            "[Firmen]")),
        QStringList({ "Bau AG|Krause|Eva|Rohbau" }));
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT [ProtokollNummer], [Bezeichnung], [Ort] FROM "
                                            "[BesprechungsProtokoll]")),
        QStringList({ "P 1|Baubesprechung|Container" }));
    EXPECT_EQ(c.dbs.HostRows(QStringLiteral("SELECT [Nummer] FROM [ProtokollBesprechungsDetails]")),
        QStringList({ "1.1" }));
    // The types lead back to the host's separate tables: -12 to this one, -14 to
    // [ProtokollVerteiler].
    EXPECT_EQ(c.dbs.HostRows(QStringLiteral("SELECT [Firma], [Nachname] FROM "
                                            "[ProtokollAnwesendeFirmen]")),
        QStringList({ "Bau AG|Krause" }));
    EXPECT_EQ(c.dbs.HostRows(QStringLiteral("SELECT [EMail], [Nachname] FROM [ProtokollVerteiler]")),
        QStringList({ "max@meier.de|Meier" }));
    db::TDatabaseQuery *planRow = c.dbs.BookData().OpenSQL(
        QStringLiteral("SELECT [Bezeichnung], [PlanData] FROM [Mangel_Plan]"));
    // Fatal, because the fields below can only be read from a row that is there.
    ASSERT_FALSE(planRow->Eof());
    EXPECT_EQ(planRow->FieldAsString(0, QString()), QStringLiteral("EG"));
    EXPECT_TRUE(planRow->FieldAsBlob(1) == plan);
    planRow->Close();
    // The join gives a row only if [PlanID] is the ID the plan received on the host, which proves
    // the way back from the app's GUID link.
    EXPECT_EQ(c.dbs.HostRows(QStringLiteral("SELECT a.[Nummer], a.[Mangel], b.[Bezeichnung] FROM "
                                            "[Mangel_Erfassung] AS a JOIN [Mangel_Plan] AS b ON "
                                            "b.[ID]=a.[PlanID]")),
        QStringList({ "1|Fliese lose|EG" }));
    EXPECT_EQ(c.dbs.HostRows(QStringLiteral("SELECT [MarkerTyp], CAST([MarkerLeft] * 100 AS "
                                            "INTEGER), [MangelID] > 0 FROM [Mangel_Marker]")),
        QStringList({ "1|1050|1" }));
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT [BerichtNummer], [Auftraggeber], [Art] FROM "
                                            "[Baubericht] WHERE [TagebuchID]=2")),
        QStringList({ "F 1|Stadt|1" }));
    auto second = db::TDatabaseHandler::FromFile(db::dftSqlite, c.dbs.BookPath(2));
    db::TDatabaseQuery *content = second->OpenSQL(
        QStringLiteral("SELECT [Firma], [Arbeitskraft], [Arbeitsfortschritt] FROM [Inhalt411]"));
    ASSERT_FALSE(content->Eof());
    // The three values are blobs on the host, so they are joined as bytes and not read as text.
    EXPECT_EQ(content->FieldAsBlob(0) + '|' + content->FieldAsBlob(1) + '|' + content->FieldAsBlob(2),
        QByteArray("Bau AG|3|Decke"));
    content->Close();

    c.load();
    // The app's external document has no counterpart on the host, and the list must still be
    // empty: its row therefore has to carry one of the statuses that differences() leaves out.
    EXPECT_EQ(c.differences(), QStringList())
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    // One less than in the other direction: the report and kindGuid 2 to 13 make 13, and the
    // external document stayed on the app.
    EXPECT_GE(expectSameRecords(c, true), 12);
}

// The host keeps its date-times as Julian day numbers: each one reads back as the very value
// written, so that a row loaded from the host and from the app gives the same date blocks.
TEST(DiaryRunContent, HostDateTimesReadBackAsWritten)
{
    YearScope year(2022);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    // The whole test rests on this format; with date-times kept as text it would say nothing about
    // the day numbers.
    ASSERT_EQ(dbs.Main().DatabaseTimeFormat(), db::dtfBinary);
    dbs.Main().ExecSQL(QStringLiteral("CREATE TABLE [Zeiten] ([ID] INTEGER, [Wert] DATETIME)"));
    // Chosen for the edges: the last millisecond of a day and the first of another, a far date, a
    // morning in 1899 and the plain value 0.0. A Julian day number of about 2.46 million leaves a
    // double steps of some 40 microseconds, so undoing the offset alone would not restore every
    // bit; the reader has to round.
    const platform::rtl::TDateTime values[] = { dateTime(2022, 3, 1, 8, 0, 0),
        dateTime(2022, 3, 7, 6, 30, 0), platform::rtl::EncodeDateTime(2022, 3, 1, 23, 59, 59, 999),
        platform::rtl::EncodeDateTime(2022, 12, 31, 0, 0, 0, 1), dateTime(2100, 1, 1, 12, 0, 0),
        platform::rtl::EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), 0.0 };
    int id = 0;
    // The ID counts up from 1 in the order of the array, which the ORDER BY below relies on to
    // pair each row with its value.
    for (const platform::rtl::TDateTime value : values)
        dbs.Main().ExecSQL(QStringLiteral("INSERT INTO [Zeiten] VALUES (:p1, :p2)"),
            { ++id, db::VarFromDateTime(value) });
    db::TDatabaseQuery *q = dbs.Main().OpenSQL(QStringLiteral("SELECT [Wert] FROM [Zeiten] ORDER BY [ID]"));
    for (const platform::rtl::TDateTime value : values) {
        ASSERT_FALSE(q->Eof());
        // A NULL would read as -1, which is none of the values, so it cannot pass for the 0.0 at
        // the end.
        const platform::rtl::TDateTime read = q->FieldAsDateTime(0, -1);
        // Compares the bits and not the numbers, since the date blocks hold bytes: == would also
        // accept -0.0 for 0.0.
        EXPECT_EQ(std::memcmp(&read, &value, sizeof value), 0)
            << QString::number(value, 'g', 17).toStdString() << " read as "
            << QString::number(read, 'g', 17).toStdString();
        q->Next();
    }
    q->Close();
}
