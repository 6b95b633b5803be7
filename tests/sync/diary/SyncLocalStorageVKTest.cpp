// The diary's host storage: the meta tree of a two-book host against its rows read with plain
// SQL (at once and on demand), stamps after host edits, the run's brackets with the cached
// book and report and the [InUse] mark, direct loads and the save gates.
#include "VarnokDefectDatabases.h"
#include "VarnokMetaDatabases.h"
#include "VarnokRubricDatabases.h"
#include "VarnokTalkDatabases.h"
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncFullNumbering.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncFullRubrik.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncFullVHB411.h"
#include "sync/diary/SyncLocalStorageVK.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/register/DorvHandler.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <tuple>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// The edit time given to the seeded rows that carry a LastChange. The tree test and the host-edit
// test compare item stamps with this value, so a seeded row that leaves it out has to be left out
// of those checks too.
const TDateTime Stamp = dateTime(2021, 6, 7, 8, 9, 10);

// A project register answered from a hash in memory. Creating a project returns an empty element,
// so a test that lets the storage create a book needs the derived register further down instead.
class Register : public TDorvHandler
{
public:
    // QHash::value gives an empty string for a GUID that was not entered, so a book whose project
    // is missing here has no number.
    QString GetProjektNummer(const QUuid &GuID) override { return numbers.value(GuID); }
    TErstelltesElement ProjektAnlegen(const QUuid &, const QString &, const QString &, int32_t) override
    {
        return {};
    }
    // Has to be filled before the tree is loaded, because the project number becomes part of the
    // book's display text, as in "P-17 Haus 1".
    QHash<QUuid, QString> numbers;
};

// A comparison row whose status a test sets.
class Row : public TSyncTreeData
{
public:
    // The same GUID goes to the base class twice. TDataInfo::Get looks the type up, and a Host,
    // whose constructor registers the type infos, exists before each Row in these tests.
    Row(std::int32_t Type, const QUuid &GuID)
        : TSyncTreeData(TDataInfo::Get(Type), nullptr, GuID, GuID, nullptr)
    {
    }
    // Writes the inherited status field directly. The tests use it to mark a row as present on the
    // other side only, which is how a book that is new to the host is described.
    void SetStatus(TSyncItmStatus Value) { FItmStatus = Value; }
};

QString guidText()
{
    return GuIDToString(NewGuID());
}

// A host of the year with two books, the meta tables and the storage on the global context.
struct Host
{
    // With Rubrics the rubric tables carry every column of their records; with Records the
    // minutes, defect and form-report tables do.
    explicit Host(int Year, bool Rubrics = false, bool Records = false)
        : year(Year)
    {
        // The order of the constructor matters: type infos and language come first, then the host
        // with its optional tables, and the global pointers are set last, when the members they
        // point to are ready.
        RegisterVarnokDataInfos();
        SetLanguage(SyncLanguageGerman);
        db.CreateHost();
        if (Rubrics)
            CreateHostRubrics(db, false);
        if (Records) {
            CreateHostTalks(db, true);
            if (Year >= 2015)
                CreateHostDefects(db, Year >= 2019);
            if (Year >= 2017)
                CreateHostForms(db);
        }
        // Comes after the optional rubric and record tables, so those are created in their wide
        // form before the meta tables are added.
        AddMetaTables(db);
        if (Records && Year >= 2019)
            EnsureTables(bookDb(2),
                { { "Inhalt411",
                    { "[Firma] BLOB", "[Arbeitskraft] BLOB", "[Arbeitsfortschritt] BLOB" } } });
        // From here on the global data context and the global register point at members of this
        // object. The destructor has to take both back before the members go.
        SetVarnokDataContext(&db.HostContext());
        TSyncFullBook::SetRegister(&projects);
        // The option outlives the host, so its value is kept here and put back in the destructor.
        // Otherwise one test would change the loading mode of the next.
        oldJit = SyncWindowOptions().JitLoading;
        SyncWindowOptions().JitLoading = true;
    }
    ~Host()
    {
        // Runs before the members are destroyed, so neither the global register nor the global
        // context is left pointing at a dead object.
        SyncWindowOptions().JitLoading = oldJit;
        TSyncFullBook::SetRegister(nullptr);
        SetVarnokDataContext(nullptr);
    }
    // Gives the database that holds a book's own rows. Before 2015 that is the main database for
    // either book; from 2015 on it is the book's own file. Book counts from 1 and must stay within
    // the three slots of files, so 1 and 2 are the usual values.
    db::TDatabaseHandler &bookDb(int Book)
    {
        if (Year() < 2015)
            return db.Main();
        // The file is opened at the first request and kept, so later calls return the same
        // handler. The reference stays valid as long as the host lives.
        if (!files[Book])
            files[Book] = db::TDatabaseHandler::FromFile(db::dftSqlite, db.BookPath(Book));
        return *files[Book];
    }
    int Year() const { return db.Year(); }
    // Returns one string per row with the columns joined by "|". The fallback for a column is an
    // empty string, so a NULL cannot be told from an empty text in the result.
    QStringList HostRowsOf(int Book, const QString &Sql)
    {
        QStringList rows;
        db::TDatabaseQuery *q = bookDb(Book).OpenSQL(Sql);
        for (; !q->Eof(); q->Next()) {
            QStringList cols;
            for (int i = 0; i < q->FieldCount(); ++i)
                cols << q->FieldAsString(i, QString());
            rows << cols.join(QLatin1Char('|'));
        }
        q->Close();
        return rows;
    }
    // A book-bound row with GUID, stamp and sort.
    qint64 add(int Book, const QString &Table, QVariantMap Values, bool Main = false)
    {
        // Only TagebuchID is filled in here, and only when the caller did not give one. GUID,
        // stamp and sort have to come with Values; the value returned is used by the callers as
        // the ID of the new row.
        if (!Values.contains(QStringLiteral("TagebuchID")))
            Values[QStringLiteral("TagebuchID")] = Book;
        return InsertRow(Main ? db.Main() : bookDb(Book), Table, Values);
    }
    // Builds a new tree and keeps it in the host. The previous tree is deleted by this, so item
    // pointers taken from an earlier load must not be used afterwards; copy what is needed to text
    // first, as the tree test does with dump.
    TSyncMetaItem *load(bool OnDemand)
    {
        root.reset(TSyncMetaItem::CreateRoot(&storage));
        // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot be used
        // in a function that returns a pointer. A failed load is recorded and the root is returned
        // all the same.
        EXPECT_EQ(storage.LoadMeta(OnDemand, root.get()), lsLoaded);
        return root.get();
    }

    // Declared before db, so the year is set while the databases are constructed and is still in
    // force while they are destroyed.
    YearScope year;
    VarnokTestDatabases db;
    Register projects;
    // Indexed directly by the book number, which leaves slot 0 unused. The slots stay empty for
    // hosts before 2015.
    std::unique_ptr<db::TDatabaseHandler> files[3];
    TSyncLocalStorageVK storage;
    // Declared after storage and therefore destroyed before it, since the root was created with a
    // pointer to the storage.
    std::unique_ptr<TSyncMetaItem> root;
    bool oldJit = true;
};

// Turns a time into the variant the database layer writes. A time of day is passed with the date
// 30 December 1899, which is day zero of TDateTime, so that just the fraction remains: 07:45 is
// 7.75 / 24, about 0.323.
QVariant stamp(TDateTime Value = Stamp)
{
    return db::VarFromDateTime(Value);
}

// One line per item: depth, type, ID, GUID, sort, text, both stamps.
void dump(const TSyncMetaItem *Item, int Depth, QStringList &Lines)
{
    // The indent carries the depth, so two dumps are equal only if the nesting agrees as well as
    // the values.
    Lines << QStringLiteral("%1%2|%3|%4|%5|%6|%7|%8")
                 .arg(QString(Depth, QLatin1Char(' ')))
                 .arg(Item->TypeID())
                 .arg(Item->ID())
                 .arg(GuIDToString(Item->GuID()))
                 .arg(Item->Sort())
                 .arg(Item->DisplayText())
                 .arg(Item->MyEditTime())
                 .arg(Item->PcEditTime());
    // Children are written in their order in the tree. Comparing two dumps as lists therefore also
    // compares the order of siblings.
    for (int i = 0; i < Item->ItemCount(); ++i)
        dump(Item->Items(i), Depth + 1, Lines);
}

void collect(TSyncMetaItem *Item, QHash<QUuid, TSyncMetaItem *> &Out)
{
    // Items without a GUID are skipped. If two items shared a GUID, the one visited later would
    // replace the earlier in the hash. The hash holds plain pointers that end with the tree.
    if (!Item->GuID().isNull())
        Out.insert(Item->GuID(), Item);
    for (int i = 0; i < Item->ItemCount(); ++i)
        collect(Item->Items(i), Out);
}

// "type|parent type:parent ID|ID|GUID|sort|text" of every record item.
QSet<QString> recordLines(TSyncMetaItem *Item)
{
    // A set, because the rows are read back in no agreed order. The price is that two identical
    // lines count as one; the ID in the line keeps records of one type and table apart.
    QSet<QString> lines;
    // A std::function, since a lambda cannot name itself and the walk has to call itself for the
    // children.
    std::function<void(TSyncMetaItem *)> walk = [&](TSyncMetaItem *item) {
        // Items that only arrange the tree are no records: those with no positive ID, those of the
        // rubric group, and the two kinds of book. They are still walked through, so the records
        // below them are found.
        const auto isRecord = [](const TSyncMetaItem *i) {
            return i->ID() > 0 && i->DataInfo()->GroupID() != vkGroupRepoRubrics
                && i->TypeID() != vkBook && i->TypeID() != vkBookVHB411;
        };
        if (isRecord(item)) {
            // Climbs over the arranging items to the nearest record or book. A weather row below
            // its rubric group thus names its report, "10100:" and the report's ID, and not the
            // group. Where nothing is found up to the root, as with the company list of 2014, the
            // parent becomes "0:0".
            TSyncMetaItem *parent = item->Parent();
            while (parent && !isRecord(parent) && parent->TypeID() != vkBook
                && parent->TypeID() != vkBookVHB411)
                parent = parent->Parent();
            // The six fields have to stay in step with the columns of the SELECTs in
            // Content::expected and with the lines RandomBook builds, since the comparison is by
            // whole strings.
            lines << QStringLiteral("%1|%2:%3|%4|%5|%6|%7")
                         .arg(item->TypeID())
                         .arg(parent ? parent->TypeID() : 0)
                         .arg(parent ? parent->ID() : 0)
                         .arg(item->ID())
                         .arg(GuIDToString(item->GuID()))
                         .arg(item->Sort())
                         .arg(item->DisplayText());
        }
        for (int i = 0; i < item->ItemCount(); ++i)
            walk(item->Items(i));
    };
    walk(Item);
    return lines;
}

// The rubric tables besides weather, defects and daily output, with their text column.
struct RubricTable
{
    std::int32_t Type;
    const char *Table;
    // Used twice: to seed the row and, in expected(), as the source of the item's display text.
    const char *Column;
};
// The type numbers are written out, apart from the constants of the storage. 10115 and 10123 are
// the two single-text rubrics that expected() treats differently; the further participants, 10125,
// are missing here because their table is only seeded from 2022 on.
const RubricTable OtherRubrics[] = { { 10112, "Beteiligte", "Beruf" },
    { 10113, "BaustellenBesetzung", "Firma" }, { 10115, "Bautenstand", "Text" },
    { 10116, "Abnahmen", "Leistung" }, { 10117, "Abweichungen", "Taetigkeit" },
    { 10119, "Weisungen", "Weisung" }, { 10120, "Plan", "Bezeichnung" },
    { 10121, "Baustoffe", "Baustoff" }, { 10122, "Grossgeraete", "Einsatz" },
    { 10123, "Sonstige", "Text" } };

// Every record type of the year in two books: book 1 a diary, book 2 (from 2019) a form-report
// book. Answers the rows the test reads back with plain SQL.
struct Content
{
    // Seeds the rows, parents before children, because a child row needs the ID that the insert of
    // its parent returned. What is written depends on the year, and expected() has to branch on
    // the same years.
    explicit Content(Host &H)
        : host(H)
    {
        const int year = H.Year();
        db::TDatabaseHandler &main = H.db.Main();
        main.ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
        // With Art 1 the loader gives book 2 the type vkBookVHB411, which the tree test checks. In
        // earlier years the column is left alone and both books are plain diaries.
        if (year >= 2019)
            main.ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [Art]=1 WHERE [ID]=2"));
        for (int r = 0; r < 2; ++r) {
            // Reports live in the main database also where the book has a file of its own, hence
            // the true at the end. The rubric rows that refer to them by BerichtID are in the
            // book's database.
            reports << H.add(1, QStringLiteral("Baubericht"),
                { { "UniqueID", guidText() }, { "LastChange", stamp() }, { "Reihenfolge", r },
                    { "BerichtNummer", QStringLiteral("B %1").arg(r + 1) } },
                true);
        }
        // The first report gets persons, weather, defects and pictures; the second gets the daily
        // output and the other rubrics. A row attached to the wrong report therefore shows up as a
        // wrong parent ID.
        const qint64 report = reports[0];
        for (const char *person : { "Bauherr", "Bauleiter", "Sige" }) {
            QVariantMap values { { "BerichtID", report }, { "LastChange", stamp() } };
            // Persons have no GUID of their own in the tables before 2015. expected() uses a fixed
            // GUID per kind of person for those years.
            if (year >= 2015)
                values["UniqueID"] = guidText();
            H.add(1, QLatin1String(person), values);
        }
        for (int i = 0; i < 2; ++i) {
            // Row 0 has the time 07:45 and row 1 has NULL, which covers both display texts:
            // "07:45" and "<Keine Zeitangabe>".
            H.add(1, QStringLiteral("Witterung"),
                { { "BerichtID", report }, { "UniqueID", guidText() }, { "LastChange", stamp() },
                    { "Reihenfolge", i }, { "Uhrzeit", i == 0 ? stamp(dateTime(1899, 12, 30, 7, 45, 0)) : QVariant() } });
            // Number and text are joined in the display text, so the first of these reads "M0:
            // Riss 0".
            H.add(1, QStringLiteral("Mangel"),
                { { "BerichtID", report }, { "UniqueID", guidText() }, { "LastChange", stamp() },
                    { "Reihenfolge", i }, { "Mangel", QStringLiteral("Riss %1").arg(i) },
                    { "Nummer", QStringLiteral("M%1").arg(i) } });
        }
        H.add(1, QStringLiteral("Tagesleistung"),
            { { "BerichtID", reports[1] }, { "UniqueID", guidText() }, { "LastChange", stamp() },
                { "Reihenfolge", 0 }, { "Baumassnahme", QStringLiteral("Mauern") } });
        // Each row gets the sort 1 and a text made from its table's name, for example "Plan 1".
        // The sort is also written for the two single-text rubrics, whose items nevertheless have
        // the sort 0.
        for (const RubricTable &t : OtherRubrics)
            H.add(1, QLatin1String(t.Table),
                { { "BerichtID", reports[1] }, { "UniqueID", guidText() }, { "LastChange", stamp() },
                    { "Reihenfolge", 1 }, { t.Column, QLatin1String(t.Table) + QStringLiteral(" 1") } });
        // Pictures of the weather rubric (number 1) and of its first row.
        const qint64 weatherRow = H.bookDb(1).CalcInt64(
            QStringLiteral("SELECT MIN([ID]) FROM [Witterung]"), 0);
        // DS_ID 0 means the picture belongs to the rubric as a whole, so its nearest record parent
        // is the report.
        H.add(1, QStringLiteral("RubrikBilder"),
            { { "BerichtID", report }, { "RubrikID", 1 }, { "DS_ID", 0 }, { "Guid", guidText() },
                { "LastChange", stamp() }, { "Reihenfolge", 0 }, { "Caption", QStringLiteral("Himmel") } });
        // Here DS_ID names a weather row, and the picture hangs below that row instead of the
        // report.
        if (year >= 2015)
            H.add(1, QStringLiteral("RubrikBilder"),
                { { "BerichtID", report }, { "RubrikID", 1 }, { "DS_ID", weatherRow },
                    { "Guid", guidText() }, { "LastChange", stamp() }, { "Reihenfolge", 1 },
                    { "Caption", QStringLiteral("Wolke") } });
        if (year >= 2015) {
            // The contact is shown as "Bau: Maier, Eva". It is written without LastChange, which
            // is why the stamp check of the tree test passes over contacts.
            H.add(1, QStringLiteral("Firmen"),
                { { "UniqueID", guidText() }, { "Firma", QStringLiteral("Bau") },
                    { "Name", QStringLiteral("Maier") }, { "Vorname", QStringLiteral("Eva") } });
            // Without a BerichtID the document belongs to the book and appears as type 10009.
            H.add(1, QStringLiteral("ExterneDokumente"),
                { { "UniqueID", guidText() }, { "DokumentName", QStringLiteral("Plan.pdf") },
                    { "Pfad", QStringLiteral("/nirgends/Plan.pdf") }, { "RubrikID", 0 } });
            // With a BerichtID the document belongs to that report and appears as type 10107.
            // Nothing in these tests creates the files the two paths name; the meta tree is made
            // from the rows.
            H.add(1, QStringLiteral("ExterneDokumente"),
                { { "UniqueID", guidText() }, { "DokumentName", QStringLiteral("Foto.pdf") },
                    { "BerichtID", report }, { "RubrikID", 6 },
                    { "Pfad", QStringLiteral("/nirgends/Foto.pdf") } });
            // Start of a chain: the defect refers to this plan, and the marker and the picture
            // below refer to the defect.
            const qint64 plan = H.add(1, QStringLiteral("Mangel_Plan"),
                { { "UniqueID", guidText() }, { "LastChange", stamp() },
                    { "Bezeichnung", QStringLiteral("EG") } });
            const qint64 defect = H.add(1, QStringLiteral("Mangel_Erfassung"),
                { { "UniqueID", guidText() }, { "LastChange", stamp() }, { "Nummer", 3 },
                    { "Mangel", QStringLiteral("Fliese") }, { "PlanID", plan } });
            // Markers keep their GUID in MarkerName. The display text is the file name without its
            // folder, so "/x/Marker7.png" is shown as "Marker7.png".
            H.add(1, QStringLiteral("Mangel_Marker"),
                { { "MarkerName", guidText() }, { "LastChange", stamp() }, { "MangelID", defect },
                    { "MarkerDateiName", QStringLiteral("/x/Marker7.png") }, { "MarkerTyp", 2 } });
            // Defect pictures share a table with the rubric pictures. RubrikID 50 tells them
            // apart, and DS_ID then means the defect.
            H.add(1, QStringLiteral("RubrikBilder"),
                { { "BerichtID", 0 }, { "RubrikID", 50 }, { "DS_ID", defect }, { "Guid", guidText() },
                    { "LastChange", stamp() }, { "Reihenfolge", 0 }, { "Caption", QStringLiteral("Fliese") } });
        }
        if (year < 2017) {
            // Until 2016 the minutes have a numeric number and their items are in
            // BesprechungsprotokollDaten. The minutes record itself goes to the main database, its
            // items to the book's.
            const qint64 talk = H.add(1, QStringLiteral("Besprechungsprotokoll"),
                { { "UniqueID", guidText() }, { "LastChange", stamp() }, { "Reihenfolge", 0 },
                    { "ProtokollNummer", 7 } },
                true);
            H.add(1, QStringLiteral("BesprechungsprotokollDaten"),
                { { "UniqueID", guidText() }, { "LastChange", stamp() }, { "ProtokollID", talk },
                    { "Nummer", QStringLiteral("7.1") } });
        }
        if (year >= 2017) {
            // From 2017 on the same main table holds the newer kind of minutes, with a text as
            // number and with details, pictures and persons in tables of their own.
            const qint64 talk = H.add(1, QStringLiteral("Besprechungsprotokoll"),
                { { "UniqueID", guidText() }, { "LastChange", stamp() }, { "Reihenfolge", 0 },
                    { "ProtokollNummer", QStringLiteral("P 1") }, { "Abgeschlossen", 0 } },
                true);
            const qint64 item = H.add(1, QStringLiteral("ProtokollBesprechungsDetails"),
                { { "UniqueID", guidText() }, { "LastChange", stamp() }, { "ProtokollID", talk },
                    { "Nummer", QStringLiteral("1.1") } });
            // The picture names both the minutes and the detail. Its parent in the tree is the
            // detail, taken from DS_ID.
            H.add(1, QStringLiteral("BesprechungsprotokollBilder"),
                { { "Guid", guidText() }, { "LastChange", stamp() }, { "ProtokollID", talk },
                    { "DS_ID", item }, { "Caption", QStringLiteral("Tafel") } });
            // expected() numbers the item types by the order of this list, so both loops have to
            // run over the same array.
            for (const char *table : TalkPersonTables)
                H.add(1, QLatin1String(table),
                    { { "UniqueID", guidText() }, { "LastChange", stamp() }, { "ProtokollID", talk },
                        { "Firma", QStringLiteral("Bau") }, { "Nachname", QStringLiteral("Maier") } });
            H.add(1, QStringLiteral("ProtokollVerteiler"),
                { { "UniqueID", guidText() }, { "LastChange", stamp() }, { "ProtokollID", talk },
                    { "EMail", QStringLiteral("a@b.de") }, { "Nachname", QStringLiteral("Maier") } });
        }
        if (year >= 2022)
            H.add(1, QStringLiteral("WeitereProjektBeteiligte"),
                { { "BerichtID", report }, { "UniqueID", guidText() }, { "LastChange", stamp() },
                    { "Reihenfolge", 0 }, { "Funktion", QStringLiteral("Statik") } });
        if (year >= 2019) {
            // A form report is a row of the same table as a diary report and differs by its
            // TagebuchID. The blanks around "8 Uhr" are there to be trimmed: the display text is
            // "F 1 (8 Uhr)".
            const qint64 form = H.add(2, QStringLiteral("Baubericht"),
                { { "UniqueID", guidText() }, { "LastChange", stamp() }, { "Reihenfolge", 0 },
                    { "BerichtNummer", QStringLiteral("F 1") }, { "Datum2", QStringLiteral(" 8 Uhr ") } },
                true);
            // The content goes into the file of book 2 and refers to the form report in the main
            // database by BerichtID.
            H.add(2, QStringLiteral("Inhalt411"),
                { { "UniqueID", guidText() }, { "LastChange", stamp() }, { "BerichtID", form } });
        }
    }

    // The record items the rows give, read with plain SQL.
    QSet<QString> expected()
    {
        const int year = host.Year();
        // Each query below selects the six fields in the order of recordLines: type, parent type
        // and ID, own ID, GUID, sort and text. Joined by "|" they can be compared with the item
        // lines directly.
        QSet<QString> lines;
        const auto add = [&](db::TDatabaseHandler &Db, const QString &Sql) {
            db::TDatabaseQuery *q = Db.OpenSQL(Sql);
            for (; !q->Eof(); q->Next()) {
                QStringList cols;
                for (int i = 0; i < q->FieldCount(); ++i)
                    cols << q->FieldAsString(i, QString());
                lines << cols.join(QLatin1Char('|'));
            }
            q->Close();
        };
        db::TDatabaseHandler &main = host.db.Main();
        db::TDatabaseHandler &book = host.bookDb(1);
        // Restricted to book 1, because from 2019 on the same table also holds the form report of
        // book 2, which is read as type 10401 further down.
        add(main, QStringLiteral("SELECT 10100, '10001:' || TagebuchID, ID, UniqueID, Reihenfolge, "
                                 "BerichtNummer FROM Baubericht WHERE TagebuchID=1"));
        for (auto [type, table, text] : { std::tuple { 10102, "Bauherr", "Bauherr" },
                 std::tuple { 10103, "Bauleiter", "Bauleiter" },
                 std::tuple { 10104, "Sige", "Koordinator" } }) {
            // The fixed GUID per kind of person that the tree uses where the table has no
            // UniqueID. It is put into the SQL as a quoted literal in place of the column name.
            const QUuid fixed = type == 10102 ? VarnokRepoHerrGuID
                : type == 10103 ? VarnokRepoLeitGuID : VarnokRepoSigeGuID;
            const QString guid = year >= 2015 ? QStringLiteral("UniqueID")
                                              : QLatin1Char('\'') + GuIDToString(fixed) + QLatin1Char('\'');
            // Placeholder 1 occurs twice and arg() replaces both. The sort comes from the type:
            // 10102 - 10101 gives 1 for Bauherr, 2 for Bauleiter and 3 for Sige.
            add(book, QStringLiteral("SELECT %1, '10100:' || BerichtID, ID, %2, %1 - 10101, '%3' FROM %4")
                          .arg(type)
                          .arg(guid)
                          .arg(QLatin1String(text))
                          .arg(QLatin1String(table)));
        }
        // A NULL time is given its fixed text here, since strftime would return NULL for it and
        // the line would end in an empty field.
        add(book, QStringLiteral("SELECT 10111, '10100:' || BerichtID, ID, UniqueID, Reihenfolge, "
                                 "CASE WHEN Uhrzeit IS NULL THEN '<Keine Zeitangabe>' ELSE "
                                 "strftime('%H:%M', Uhrzeit) END FROM Witterung"));
        add(book, QStringLiteral("SELECT 10118, '10100:' || BerichtID, ID, UniqueID, Reihenfolge, "
                                 "Nummer || ': ' || Mangel FROM Mangel"));
        add(book, QStringLiteral("SELECT 10114, '10100:' || BerichtID, ID, UniqueID, Reihenfolge, "
                                 "Baumassnahme FROM Tagesleistung"));
        // The two single-text rubrics are one item per report, without sort, named "[Text]".
        for (const RubricTable &t : OtherRubrics) {
            // Although these two rows were seeded with the sort 1 and a text, the items are
            // expected with the sort 0 and the text "[Text]".
            const bool single = t.Type == 10115 || t.Type == 10123;
            add(book, QStringLiteral("SELECT %1, '10100:' || BerichtID, ID, UniqueID, %2 FROM [%3]")
                          .arg(t.Type)
                          .arg(single ? QStringLiteral("0, '[Text]'")
                                      : QStringLiteral("Reihenfolge, [%1]").arg(QLatin1String(t.Column)))
                          .arg(QLatin1String(t.Table)));
        }
        // A positive DS_ID makes the weather row the parent, otherwise it is the report. Rubric 50
        // is left out because those rows are defect pictures and are read as type 10313 below.
        add(book, QStringLiteral("SELECT 10108, CASE WHEN DS_ID > 0 THEN '10111:' || DS_ID ELSE "
                                 "'10100:' || BerichtID END, ID, Guid, Reihenfolge, Caption FROM "
                                 "RubrikBilder WHERE RubrikID <> 50"));
        if (year >= 2015) {
            add(book, QStringLiteral("SELECT 10098, '10001:1', ID, UniqueID, 0, Firma || ': ' || "
                                     "Name || ', ' || Vorname FROM Firmen"));
            // Separates the book's files from the reports' files by the missing BerichtID; the
            // next query takes the ones with a positive BerichtID.
            add(book, QStringLiteral("SELECT 10009, '10001:1', ID, UniqueID, 0, DokumentName FROM "
                                     "ExterneDokumente WHERE BerichtID IS NULL"));
            add(book, QStringLiteral("SELECT 10107, '10100:' || BerichtID, ID, UniqueID, 0, "
                                     "DokumentName FROM ExterneDokumente WHERE BerichtID > 0"));
            // Plans were seeded without a sort, and a NULL sort appears as 0 in the tree. The same
            // holds for the other queries here that use IFNULL on Reihenfolge.
            add(book, QStringLiteral("SELECT 10310, '10001:1', ID, UniqueID, IFNULL(Reihenfolge, 0), "
                                     "Bezeichnung FROM Mangel_Plan"));
            add(book, QStringLiteral("SELECT 10311, '10001:1', ID, UniqueID, IFNULL(Reihenfolge, 0), "
                                     "Nummer || ' - ' || Mangel FROM Mangel_Erfassung"));
            add(book, QStringLiteral("SELECT 10312, '10311:' || MangelID, ID, MarkerName, 0, "
                                     "'Marker7.png' FROM Mangel_Marker"));
            // The counterpart of the rubric picture query: the same table, but the parent is the
            // defect in DS_ID.
            add(book, QStringLiteral("SELECT 10313, '10311:' || DS_ID, ID, Guid, Reihenfolge, "
                                     "Caption FROM RubrikBilder WHERE RubrikID = 50"));
        }
        // The two minutes branches exclude each other by year. They read the same main table but
        // expect different item types, 10201 here and 10210 below.
        if (year < 2017) {
            add(main, QStringLiteral("SELECT 10201, '10001:1', ID, UniqueID, Reihenfolge, "
                                     "ProtokollNummer FROM Besprechungsprotokoll"));
            add(book, QStringLiteral("SELECT 10202, '10201:' || ProtokollID, ID, UniqueID, "
                                     "IFNULL(Reihenfolge, 0), Nummer FROM BesprechungsprotokollDaten"));
        }
        if (year >= 2017) {
            add(main, QStringLiteral("SELECT 10210, '10001:1', ID, UniqueID, Reihenfolge, "
                                     "ProtokollNummer FROM Besprechungsprotokoll"));
            add(book, QStringLiteral("SELECT 10211, '10210:' || ProtokollID, ID, UniqueID, "
                                     "IFNULL(Reihenfolge, 0), Nummer FROM ProtokollBesprechungsDetails"));
            add(book, QStringLiteral("SELECT 10212, '10211:' || DS_ID, ID, Guid, "
                                     "IFNULL(Reihenfolge, 0), Caption FROM BesprechungsprotokollBilder"));
            // The types count up from 10213 in the order of TalkPersonTables. A table inserted in
            // the middle of that list would shift the types of the tables after it.
            int person = 10213;
            for (const char *table : TalkPersonTables)
                add(book, QStringLiteral("SELECT %1, '10210:' || ProtokollID, ID, UniqueID, "
                                         "IFNULL(Reihenfolge, 0), Firma || ': ' || Nachname FROM %2")
                              .arg(person++)
                              .arg(QLatin1String(table)));
            add(book, QStringLiteral("SELECT 10217, '10210:' || ProtokollID, ID, UniqueID, "
                                     "IFNULL(Reihenfolge, 0), EMail || ': ' || Nachname FROM "
                                     "ProtokollVerteiler"));
        }
        if (year <= 2014) {
            // The company list below the root: the company's ID in the list's GUID.
            db::TDatabaseQuery *q = main.OpenSQL(QStringLiteral("SELECT ID FROM Firmen"));
            // The sort of a company is its position in the list, counted from 0 in the order the
            // rows are read.
            int sort = 0;
            for (; !q->Eof(); q->Next()) {
                QUuid guid = VarnokCompanyListGuID;
                // Companies have no GUID in the table, so one is derived: the list's GUID with its
                // first 32 bits replaced by the row ID. The company with ID 1 gets the list's GUID
                // with data1 = 1.
                guid.data1 = std::uint32_t(q->FieldAsInt64(0, 0));
                // The text is fixed, because the single company the tree test inserts has the name
                // Maier and no firm. Parent "0:0" says that the list hangs below the root and not
                // below a book.
                lines << QStringLiteral("10098|0:0|%1|%2|%3|<Keine Firma>: Maier")
                             .arg(q->FieldAsInt64(0, 0))
                             .arg(GuIDToString(guid))
                             .arg(sort++);
            }
            q->Close();
        }
        if (year >= 2022)
            add(book, QStringLiteral("SELECT 10125, '10100:' || BerichtID, ID, UniqueID, "
                                     "Reihenfolge, Funktion FROM WeitereProjektBeteiligte"));
        if (year >= 2019) {
            // The parent is written as 10400, the form-report book, instead of 10001. The trim has
            // to match what the loader does with the blanks in Datum2.
            add(main, QStringLiteral("SELECT 10401, '10400:2', ID, UniqueID, Reihenfolge, "
                                     "BerichtNummer || ' (' || trim(Datum2) || ')' FROM Baubericht "
                                     "WHERE TagebuchID=2"));
            // The content row has no text of its own to show, so the item is expected to carry the
            // display text of its type.
            add(host.bookDb(2), QStringLiteral("SELECT 10402, '10401:' || BerichtID, ID, UniqueID, "
                                               "IFNULL(Reihenfolge, 0), '%1' FROM Inhalt411")
                                    .arg(TDataInfo::Get(vkVHB411Data)->DisplayText()));
        }
        return lines;
    }

    // A reference, so the content must not outlive the host it was written to.
    Host &host;
    // IDs of the two diary reports in the main database, in the order of their sort. The run tests
    // use them to find the reports' GUIDs.
    QList<qint64> reports;
};

} // namespace

// The years stand for different table layouts: 2014 with one database and the company list, 2015
// with a file per book, 2016 as the last with the old minutes, 2017 with the new ones, 2019 with
// form reports, and 2022 with the further participants.
TEST(SyncLocalStorageVK, TheTreeIsTheRowsAtOnceAndOnDemand)
{
    for (int year : { 2014, 2015, 2016, 2017, 2019, 2022 }) {
        SCOPED_TRACE(year);
        Host host(year);
        Content content(host);
        // The project GUID is written to the book and entered in the register before the load, so
        // that the number lands in the book's name.
        const QUuid project = NewGuID();
        host.db.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [UniqueID]=:p1 WHERE [ID]=1"),
            { GuIDToString(project) });
        host.projects.numbers[project] = QStringLiteral("P-17");

        // Inserted after Content but before the load and before expected(), which reads the
        // company table itself.
        if (year == 2014)
            InsertRow(host.db.Main(), QStringLiteral("Firmen"), { { "Name", QStringLiteral("Maier") } });
        TSyncMetaItem *root = host.load(false);
        QStringList atOnce;
        // Kept as text, because the second load further down deletes this tree.
        dump(root, 0, atOnce);
        const QSet<QString> records = recordLines(root);
        const QSet<QString> expected = content.expected();
        // Two differences and not one comparison of sets: a failure then prints just the lines
        // that do not match, and says on which side they are.
        EXPECT_EQ(records - expected, QSet<QString>()) << "items without rows";
        EXPECT_EQ(expected - records, QSet<QString>()) << "rows without items";

        // The books, their types, names with project numbers; the company list until 2014.
        TSyncMetaItem *books = root->Items(0);
        ASSERT_EQ(books->TypeID(), vkMetaBooks);
        ASSERT_EQ(books->ItemCount(), 2);
        // Contacts() and More() belong to the book class, so the generic item has to be cast. The
        // assertion that follows ends the test if either item is something else.
        auto *first = dynamic_cast<TSyncMetaBook *>(books->Items(0));
        auto *second = dynamic_cast<TSyncMetaBook *>(books->Items(1));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->DisplayText(), QStringLiteral("P-17 Haus 1"));
        EXPECT_EQ(second->TypeID(), year >= 2019 ? vkBookVHB411 : vkBook);
        // Books are sorted from 0, so the second one has the sort 1.
        EXPECT_EQ(second->Sort(), 1);
        EXPECT_EQ(root->ItemCount(), year <= 2014 ? 2 : 1);
        if (year <= 2014) {
            TSyncMetaItem *companies = root->Items(1);
            EXPECT_EQ(companies->TypeID(), vkMetaCompanies);
            ASSERT_EQ(companies->ItemCount(), 1);
            EXPECT_EQ(companies->Items(0)->DisplayText(), QStringLiteral("<Keine Firma>: Maier"));
            // This local hides the set of the same name for the rest of the block. It rebuilds the
            // company's GUID from the item's own ID.
            QUuid expected = VarnokCompanyListGuID;
            expected.data1 = std::uint32_t(companies->Items(0)->ID());
            EXPECT_EQ(companies->Items(0)->GuID(), expected);
        }
        EXPECT_EQ(first->Contacts() != nullptr, year >= 2015);
        // The caps item from 2019 on (no index cards: stamp 0).
        const bool caps = year >= 2019 && year < 2021;
        // The item is looked for at the end of More(), and the count is checked first because an
        // empty list has no last item. The condition holds for 2019 and 2020, so of the years in
        // this test only 2019 expects it.
        EXPECT_EQ(first->More()->ItemCount() > 0 && first->More()->Items(first->More()->ItemCount() - 1)->TypeID() == vkMetaCaps, caps);

        // Record items carry the rows' stamp on both sides.
        QHash<QUuid, TSyncMetaItem *> items;
        // Goes through the hash of GUIDs, so items without a GUID are not part of the stamp check.
        collect(root, items);
        for (TSyncMetaItem *item : std::as_const(items)) {
            // Leaves out what has no stamped row of its own: items without an ID or with an
            // override GUID, the books, and the contacts and files, which Content writes without
            // LastChange.
            if (item->ID() <= 0 || item->DataInfo()->HasOverrideGuID() || item->TypeID() == vkBook
                || item->TypeID() == vkBookVHB411 || item->TypeID() == vkKontakt
                || item->TypeID() == vkBookFile || item->TypeID() == vkRepoFile)
                continue;
            // The persons of a host before 2015 are skipped as well; their GUID is a fixed one and
            // does not come from the row.
            if (item->TypeID() >= vkRepoHerr && item->TypeID() <= vkRepoSige && year < 2015)
                continue;
            // Both sides are compared with the same value because the host keeps one stamp per
            // row, and the loader uses it for either side.
            EXPECT_EQ(item->MyEditTime(), Stamp) << item->TypeID();
            EXPECT_EQ(item->PcEditTime(), Stamp) << item->TypeID();
        }

        // On demand: books first without content, then each book on its own.
        TSyncMetaItem *lazy = host.load(true);
        TSyncMetaItem *lazyBooks = lazy->Items(0);
        for (int i = 0; i < lazyBooks->ItemCount(); ++i) {
            // After a load on demand a book is a bare item waiting in the state lsPeeding. Its
            // rows are read when LoadMeta is called with the book itself.
            EXPECT_EQ(lazyBooks->Items(i)->ItemCount(), 0);
            EXPECT_EQ(lazyBooks->Items(i)->LoadState(), lsPeeding);
            EXPECT_EQ(host.storage.LoadMeta(true, lazyBooks->Items(i)), lsLoaded);
            // The test sets the state after the load here; LoadMeta's return value is what reports
            // success.
            lazyBooks->Items(i)->SetLoadState(lsLoaded);
        }
        QStringList onDemand;
        dump(lazy, 0, onDemand);
        // Compares the lists and not sets, so loading book by book has to give the same order,
        // texts and stamps as loading at once.
        EXPECT_EQ(onDemand, atOnce);
    }
}

TEST(SyncLocalStorageVK, BooksWithoutGuIDOrDatabase)
{
    Host host(2016);
    // A book without a SyncID. The load has to give it a GUID and store it in the host, otherwise
    // the book would be a different one at the next comparison.
    host.db.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [SyncID]=NULL WHERE [ID]=2"));
    // On demand, so that the books are listed without their content. Both changes of this test
    // concern the book's own row.
    TSyncMetaItem *root = host.load(true);
    TSyncMetaItem *book = root->Items(0)->Items(1);
    EXPECT_FALSE(book->GuID().isNull());
    // The stored text has to be the GUID the item carries, which shows that the GUID was written
    // back and not just made up for the tree.
    EXPECT_EQ(host.db.MainRows(QStringLiteral("SELECT [SyncID] FROM [Tagebuch] WHERE [ID]=2")),
        QStringList { GuIDToString(book->GuID()) });
    // A book whose database file is gone: the content cannot be loaded.
    host.db.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [DateiName]='/nirgends/x.db3' WHERE [ID]=2"));
    // The path is read when the content is loaded, so changing it after the listing is enough. The
    // failure is returned as a state, not thrown, and the book stays in the tree without children.
    EXPECT_EQ(host.storage.LoadMeta(true, book), lsFailed);
    EXPECT_EQ(book->ItemCount(), 0);
}

// An edit as the diary program makes it moves both stamps of the item, as the comparison reads
// them (the host keeps one stamp per row).
TEST(SyncLocalStorageVK, HostEditsMoveBothStamps)
{
    // The year 2019 has a file per book, so the edits below go to two databases: the weather row
    // to book 1's file, the book and the report to the main database.
    Host host(2019);
    Content content(host);
    TSyncMetaItem *root = host.load(false);
    QHash<QUuid, TSyncMetaItem *> before;
    collect(root, before);
    const TDateTime later = dateTime(2022, 1, 2, 3, 4, 5);
    const qint64 weather = host.bookDb(1).CalcInt64(QStringLiteral("SELECT MIN(ID) FROM Witterung"), 0);
    // The tree is searched by GUID, while the edit needs the row ID, so both are fetched.
    const QUuid weatherGuID = TextToGuID(host.bookDb(1).CalcString(
        QStringLiteral("SELECT UniqueID FROM Witterung WHERE ID=:p1"), { weather }));
    // Changes a column together with the stamp column named in the call. Setting the value alone
    // would leave the old stamp, and the comparison would not see the edit.
    HostEditAt(host.bookDb(1), QStringLiteral("Witterung"), weather, QStringLiteral("Uhrzeit"),
        stamp(dateTime(1899, 12, 30, 9, 0, 0)), QStringLiteral("LastChange"), later);
    // The description of book 1 and the time part of report 1.
    HostEditAt(host.db.Main(), QStringLiteral("Tagebuch"), 1, QStringLiteral("Beschreibung"),
        QStringLiteral("neu"), QStringLiteral("LastChangeBeschreibung"), later);
    // The report has one LastChange for the whole row. A change of ZeitVon therefore moves the
    // stamp of the report as well as that of its time item, and both are checked below.
    HostEditAt(host.db.Main(), QStringLiteral("Baubericht"), content.reports[0],
        QStringLiteral("ZeitVon"), stamp(dateTime(1899, 12, 30, 6, 0, 0)),
        QStringLiteral("LastChange"), later);

    // This load deletes the first tree. From here on items may be taken only from the new root and
    // the hash filled from it.
    root = host.load(false);
    QHash<QUuid, TSyncMetaItem *> after;
    collect(root, after);
    TSyncMetaItem *row = after.value(weatherGuID);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->MyEditTime(), later);
    EXPECT_EQ(row->PcEditTime(), later);
    auto *book = dynamic_cast<TSyncMetaBook *>(root->Items(0)->Items(0));
    ASSERT_NE(book, nullptr);
    // The description has its own stamp column, LastChangeBeschreibung, and its own item below the
    // book, so it is checked there and not on the book.
    EXPECT_EQ(book->TextItem()->MyEditTime(), later);
    EXPECT_EQ(book->TextItem()->PcEditTime(), later);
    const QUuid reportGuID = TextToGuID(host.db.Main().CalcString(
        QStringLiteral("SELECT UniqueID FROM Baubericht WHERE ID=:p1"), { content.reports[0] }));
    auto *report = dynamic_cast<TSyncMetaRepo *>(after.value(reportGuID));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->TimeItem()->MyEditTime(), later);
    EXPECT_EQ(report->TimeItem()->PcEditTime(), later);
    EXPECT_EQ(report->MyEditTime(), later);
    EXPECT_EQ(report->PcEditTime(), later);
    // The other report kept its stamps.
    const QUuid otherGuID = TextToGuID(host.db.Main().CalcString(
        QStringLiteral("SELECT UniqueID FROM Baubericht WHERE ID=:p1"), { content.reports[1] }));
    // A counter-check: the second report was not edited, so a loader that spread one stamp over
    // the reports would fail here.
    EXPECT_EQ(after.value(otherGuID)->MyEditTime(), Stamp);
}

namespace {

// A host with its meta tree loaded, and the references of one row of it.
struct RunHost
{
    // Seeds and loads first and then opens the run, so the tree reflects the rows as they were
    // before the run. Changes a test makes later are not in it.
    explicit RunHost(int Year, bool Rubrics = false, bool Records = false)
        : host(Year, Rubrics, Records)
        , content(host)
    {
        // Must stay the only load of this host, since root and items point into the tree that
        // another load would delete.
        root = host.load(false);
        collect(root, items);
        // The outer bracket of a run. Initiate and Finalise for the single rows happen between
        // this call and the FinaliseSync in the destructor.
        host.storage.InitiateSync(nullptr);
    }
    // Runs while the host member still exists, so the storage can finish with its databases in
    // place. It also runs when an ASSERT leaves a test early.
    ~RunHost() { host.storage.FinaliseSync(nullptr); }
    TSyncMetaBook *book(int Index) const
    {
        // Index counts from 0 and follows the order of the books, so book(0) is the one with ID 1.
        // The result is null if the item is not a book.
        return dynamic_cast<TSyncMetaBook *>(root->Items(0)->Items(Index));
    }
    std::unique_ptr<TSyncMetaRefs> refs(TSyncTreeData *Tree, TSyncMetaItem *Meta)
    {
        // Ties a comparison row to its item in the host's tree. Meta is null for a row the host
        // does not have yet, as with a book that is new from the device.
        auto r = std::make_unique<TSyncMetaRefs>(&host.db.HostContext());
        r->SetData(Tree, Meta);
        return r;
    }
    // Reads the mark from the main database as it is stored. A NULL counts as 0, because a book
    // that was never marked may have no value there.
    int inUse(int Book)
    {
        return host.db.Main().CalcInt32(
            QStringLiteral("SELECT IFNULL([InUse], 0) FROM [Tagebuch] WHERE [ID]=:p1"), 0, { Book });
    }

    Host host;
    Content content;
    // Belongs to host, like the items in the hash below; neither is freed here.
    TSyncMetaItem *root = nullptr;
    QHash<QUuid, TSyncMetaItem *> items;
};

// Joins the messages of an exception and the ones nested in it, outermost first, with " <- "
// between them. It is used to make a failed load readable, where the outer message alone may not
// name the cause.
QString chain(const std::exception &Ex)
{
    QString text = QString::fromUtf8(Ex.what());
    const auto *e = dynamic_cast<const platform::rtl::Exception *>(&Ex);
    // An exception that is not of the platform's type, or has nothing inside, ends the recursion.
    if (e && e->InnerException()) {
        // The inner exception is held as an exception_ptr, which can only be looked at by throwing
        // it again. One not derived from std::exception would pass this handler and leave the
        // function.
        try {
            std::rethrow_exception(e->InnerException());
        } catch (const std::exception &inner) {
            text += QStringLiteral(" <- ") + chain(inner);
        }
    }
    return text;
}

// Goes a single level down and returns that message alone, so that it can be compared with an
// exact text. Without an inner exception the result is empty.
QString innerMessage(const std::exception &Ex)
{
    const auto *e = dynamic_cast<const platform::rtl::Exception *>(&Ex);
    if (!e || !e->InnerException())
        return QString();
    try {
        std::rethrow_exception(e->InnerException());
    } catch (const std::exception &inner) {
        return QString::fromUtf8(inner.what());
    }
    return QString();
}

} // namespace

// Three situations in turn: a mark set by somebody else, rows for which the host has no record,
// and a mark the run sets itself. Book 1 stays marked throughout, so each step can be checked for
// leaving it alone.
TEST(SyncLocalStorageVK, TheInUseMarkIsTheRunsOwn)
{
    RunHost run(2019);
    TSyncMetaBook *book1 = run.book(0);
    TSyncMetaBook *book2 = run.book(1);

    // Book 1 is open in the diary program: refused, the mark stays.
    run.host.db.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [InUse]=1 WHERE [ID]=1"));
    Row row1(vkBook, book1->GuID());
    auto refs1 = run.refs(&row1, book1);
    // Written as try and catch because the reason has to be read from the exception. The storage
    // throws an ETextException, and the text about the book being edited is in the exception
    // inside it.
    try {
        run.host.storage.Initiate(&row1, refs1.get());
        ADD_FAILURE() << "no refusal";
    } catch (const ETextException &ex) {
        EXPECT_EQ(innerMessage(ex), SyncText(sErrBookInEdit));
    }
    // A refused Initiate must leave no trace: the foreign mark is still set, and no book is
    // current that a later Finalise could work on.
    EXPECT_EQ(run.inUse(1), 1);
    EXPECT_EQ(run.host.storage.CurrentBook(), nullptr);

    // A book row never saved to the host: no record, nothing written, no mark touched.
    Row skipped(vkBook, NewGuID());
    // With this status and no meta item the row stands for a book that exists on the other side
    // only. Initiate then has nothing to open in the host.
    skipped.SetStatus(syncItmStat_OnlyOther);
    auto skippedRefs = run.refs(&skipped, nullptr);
    run.host.storage.Initiate(&skipped, skippedRefs.get());
    EXPECT_NO_THROW(run.host.storage.Finalise(&skipped, skippedRefs.get()));
    EXPECT_EQ(run.inUse(1), 1);

    // A book new from the device whose save fails: its Finalise leaves book 1's mark alone.
    Row fresh(vkBook, NewGuID());
    fresh.SetStatus(syncItmStat_OnlyOther);
    auto freshRefs = run.refs(&fresh, nullptr);
    run.host.storage.Initiate(&fresh, freshRefs.get());
    // The record to be saved has the GUID of the row, so the save concerns the book the row stands
    // for.
    TSyncFullBook broken(vkBook);
    broken.SetGuID(fresh.GuID());
    // Refuses any new row in the book table. The save fails at the point where the book would get
    // its record, and so before it has an ID.
    run.host.db.Main().ExecSQL(QStringLiteral("CREATE TRIGGER [refuse] BEFORE INSERT ON [Tagebuch] BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_THROW(run.host.storage.SaveData(&broken, freshRefs.get(), false), ETextException);
    // Its Finalise tries the save once more, fails again and still resets nothing of book 1.
    EXPECT_THROW(run.host.storage.Finalise(&fresh, freshRefs.get()), ETextException);
    // Dropped before the next step, which creates a trigger of the same name.
    run.host.db.Main().ExecSQL(QStringLiteral("DROP TRIGGER [refuse]"));
    EXPECT_EQ(run.inUse(1), 1);
    EXPECT_EQ(run.host.storage.CurrentBook(), nullptr);

    // Book 2: marked while the run works on it, the mark gone at Finalise, also after a failing
    // save of the book.
    Row row2(vkBookVHB411, book2->GuID());
    auto refs2 = run.refs(&row2, book2);
    run.host.storage.Initiate(&row2, refs2.get());
    // The counterpart of the refusal above: this mark was set by Initiate, so the run may also
    // remove it.
    EXPECT_EQ(run.inUse(2), 1);
    ASSERT_NE(run.host.storage.CurrentBook(), nullptr);
    // Without this flag Finalise would have nothing to save, and the trigger below would not be
    // reached.
    run.host.storage.CurrentBook()->IsChanged = true;
    // Fires only on updates that leave InUse as it is. Saving the book keeps 1 at 1 and is
    // refused; taking the mark away changes 1 to 0 and passes. IS is used because it also treats
    // two NULLs as equal.
    run.host.db.Main().ExecSQL(QStringLiteral("CREATE TRIGGER [refuse] BEFORE UPDATE ON [Tagebuch] WHEN NEW.[InUse] IS OLD.[InUse] BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_THROW(run.host.storage.Finalise(&row2, refs2.get()), ETextException);
    run.host.db.Main().ExecSQL(QStringLiteral("DROP TRIGGER [refuse]"));
    // The save failed and Finalise threw, yet the mark is gone. Otherwise the diary program would
    // find the book locked after a failed run.
    EXPECT_EQ(run.inUse(2), 0);
    EXPECT_EQ(run.host.storage.BookID(), 0);
    EXPECT_EQ(run.inUse(1), 1);
}

TEST(SyncLocalStorageVK, AReportsPersonIsWrittenOnceAtTheReportsFinalise)
{
    // Uses the year 2019, where persons have a GUID of their own and their rows are in the book's
    // file.
    RunHost run(2019);
    TSyncMetaBook *book = run.book(0);
    Row bookRow(vkBook, book->GuID());
    auto bookRefs = run.refs(&bookRow, book);
    // The book comes first: a report is initiated inside the bracket of its book and finalised
    // before it.
    run.host.storage.Initiate(&bookRow, bookRefs.get());

    const QUuid reportGuID = TextToGuID(run.host.db.Main().CalcString(
        QStringLiteral("SELECT UniqueID FROM Baubericht WHERE ID=:p1"), { run.content.reports[0] }));
    TSyncMetaItem *report = run.items.value(reportGuID);
    ASSERT_NE(report, nullptr);
    // The first pass saves the person unchanged, the second with a new name. The order matters, as
    // the first pass relies on the row still being as it was seeded.
    for (bool change : { false, true }) {
        SCOPED_TRACE(change);
        Row reportRow(vkRepo, reportGuID);
        auto refs = run.refs(&reportRow, report);
        run.host.storage.Initiate(&reportRow, refs.get());
        ASSERT_NE(run.host.storage.CurrentRepo(), nullptr);
        // Selects all columns, so a rewrite that only moved the stamp would be noticed too.
        const QStringList before = run.host.HostRowsOf(1, QStringLiteral("SELECT * FROM Bauherr"));

        // The person as the other side has it: the host's own, or with a new name.
        TSyncFullRepoHerr person;
        // Loaded through the references of the report, since the person is a part of it and has no
        // comparison row here.
        run.host.storage.LoadData(&person, refs.get(), false);
        if (change)
            person.Kontakt_Name = QStringLiteral("Neuer Name");
        run.host.storage.SaveData(&person, refs.get(), false);
        // SaveData only puts the person into the cached report. The table must be the same as
        // before until the report is finalised.
        EXPECT_EQ(run.host.HostRowsOf(1, QStringLiteral("SELECT * FROM Bauherr")), before);
        run.host.storage.Finalise(&reportRow, refs.get());
        EXPECT_EQ(run.host.storage.CurrentRepo(), nullptr);
        const QStringList after = run.host.HostRowsOf(1, QStringLiteral("SELECT * FROM Bauherr"));
        // The report's Finalise writes the person when something changed. With equal data the row
        // must stay as it is, including its stamp.
        if (change)
            EXPECT_TRUE(after.join(QString()).contains(QStringLiteral("Neuer Name")));
        else
            EXPECT_EQ(after, before);
    }
    run.host.storage.Finalise(&bookRow, bookRefs.get());
}

TEST(SyncLocalStorageVK, DirectLoadOfARubricRowOpensAndClosesItsBook)
{
    // The rubric tables are created with the full columns here, because the whole weather record
    // is loaded and not just its meta columns.
    RunHost run(2019, true);
    const qint64 weather = run.host.bookDb(1).CalcInt64(QStringLiteral("SELECT MIN(ID) FROM Witterung"), 0);
    const QUuid guid = TextToGuID(run.host.bookDb(1).CalcString(
        QStringLiteral("SELECT UniqueID FROM Witterung WHERE ID=:p1"), { weather }));
    TSyncMetaItem *item = run.items.value(guid);
    ASSERT_NE(item, nullptr);
    Row row(vkWitterung, guid);
    EXPECT_TRUE(run.host.storage.SupportsDirectLoad(&row));
    auto refs = run.refs(&row, item);
    // Makes sure no book is open, so the direct load has to find and open the right one from the
    // references.
    run.host.db.HostContext().CloseBook();
    TSyncFullWitterung data;
    // The record is identified by its GUID, which therefore has to be set before the load.
    data.SetGuID(guid);
    // Caught here so that the messages of the nested exceptions appear in the failure and not just
    // the outermost one.
    try {
        run.host.storage.LoadData(&data, refs.get(), true);
    } catch (const std::exception &ex) {
        FAIL() << chain(ex).toStdString();
    }
    EXPECT_EQ(data.GuID(), guid);
    // The value -1 is what the context shows when no book is open. The load has to leave it that
    // way, since no Finalise follows that would close the book.
    EXPECT_EQ(run.host.db.HostContext().FCurrentBookID, -1);
}

TEST(SyncLocalStorageVK, SaveGatesAndNumberings)
{
    const struct
    {
        int Year;
        std::int32_t Type;
        // What both forms of SupportsSave have to answer for this type in a host of this year.
        bool Saves;
        // A note goes with a refusal only. In this table the refused main types have one, such as
        // vkMVPlan in 2014, while the refused parts below them, such as vkMVMarker, have none.
        bool Note;
    } cases[] = {
        { 2021, vkRepoBtlg, false, true }, { 2022, vkRepoBtlg, true, false },
        { 2017, vkTalk2014, false, true }, { 2017, vkTalkItem, false, false },
        { 2016, vkTalk2014, true, false }, { 2016, vkTalk2017, false, true },
        { 2016, vkTalkMail, false, false }, { 2014, vkMVPlan, false, true },
        { 2014, vkMVMarker, false, false }, { 2015, vkMVMangel, true, false },
        { 2018, vkBookVHB411, false, true }, { 2018, vkVHB411Data, false, false },
        { 2019, vkVHB411Data, true, false }, { 2014, vkWitterung, true, false },
    };
    for (const auto &c : cases) {
        // Puts year and type into one number for the failure message: year 2014 and type 10111
        // read as 201410111.
        SCOPED_TRACE(c.Year * 100000 + c.Type);
        Host host(c.Year);
        Row row(c.Type, NewGuID());
        // The form that takes a row can also leave a note in it, so this call has to come before
        // the check of the note.
        EXPECT_EQ(host.storage.SupportsSave(&row), c.Saves);
        // The form with the bare type must agree with the other, though it has no row to write a
        // note to.
        EXPECT_EQ(host.storage.SupportsSave(c.Type), c.Saves);
        EXPECT_EQ(!row.Note().isEmpty(), c.Note);
    }

    RunHost run(2017);
    TSyncFullNumbering repo;
    TSyncFullNumbering talk;
    bool hasTalk = false;
    // Numberings belong to the current book, and none has been initiated yet, so the call throws
    // instead of returning empty values.
    EXPECT_THROW(run.host.storage.GetNumberings(&repo, &talk, hasTalk), ELoadException);
    repo.LastNum = 5;
    run.host.storage.AdjustRepoNumber(&repo); // only a warning without a book
    TSyncMetaBook *book = run.book(0);
    Row bookRow(vkBook, book->GuID());
    auto refs = run.refs(&bookRow, book);
    run.host.storage.Initiate(&bookRow, refs.get());
    TSyncFullBook *current = run.host.storage.CurrentBook();
    ASSERT_NE(current, nullptr);
    // Sets a known starting point of 9 in the cached book. The two calls below try a lower and a
    // higher number against it.
    current->RepoNumbers.LastNum = 9;
    repo.LastNum = 4;
    run.host.storage.AdjustRepoNumber(&repo);
    // The last number only grows: 4 is below 9 and is ignored, and the book is not flagged as
    // changed by it. Lowering it could give a number out twice.
    EXPECT_EQ(current->RepoNumbers.LastNum, 9);
    EXPECT_FALSE(current->IsChanged);
    repo.LastNum = 12;
    run.host.storage.AdjustRepoNumber(&repo);
    // 12 is above 9, so it is taken over, and the flag makes the book's Finalise write it.
    EXPECT_EQ(current->RepoNumbers.LastNum, 12);
    EXPECT_TRUE(current->IsChanged);
    TSyncFullNumbering copy;
    // Returns the values of the cached book, so the raised number is visible before it has reached
    // the database.
    run.host.storage.GetNumberings(&copy, &talk, hasTalk);
    EXPECT_EQ(copy.LastNum, 12);
    run.host.storage.Finalise(&bookRow, refs.get());
    // Read from the table after Finalise, which is the step that stores the changed book.
    EXPECT_EQ(run.host.db.Main().CalcInt32(
                  QStringLiteral("SELECT BerichtNummerLastNummer FROM Tagebuch WHERE ID=1"), 0),
        12);
}

namespace {

// A register that gives every new project a GUID of its own.
class CreatingRegister : public Register
{
public:
    // Hands number and name back as they came and adds a new GUID, so a book created in the host
    // can be tied to a project.
    TErstelltesElement ProjektAnlegen(
        const QUuid &, const QString &Projektnummer, const QString &Name, int32_t) override
    {
        TErstelltesElement e;
        e.guid = NewGuID();
        e.projektNummer = Projektnummer;
        e.name = Name;
        return e;
    }
};

} // namespace

// A book copied from the device: nothing at Initiate, the first SaveData creates it and opens
// its database, the book text is merged into the record and written once, at Finalise.
TEST(SyncLocalStorageVK, ABookFromTheDeviceIsCreatedAndItsTextWrittenAtFinalise)
{
    // In 2018 a book has its own file, so creating one means a new record in the main database and
    // a new book database.
    RunHost run(2018);
    QTemporaryDir data;
    // Keeps the global data path at construction and restores it at the end of the test, also when
    // an assertion leaves early. Being declared after the temporary folder, it is destroyed before
    // the folder is removed.
    struct PathScope
    {
        QString old = TAppContext::DataPath;
        ~PathScope() { TAppContext::DataPath = old; }
    } pathScope;
    TAppContext::DataPath = data.path();
    QDir(data.path()).mkpath(QStringLiteral("Daten"));
    // Book 1's file is copied to serve as the master database below the data path. An ASSERT,
    // since creating the book cannot work without it.
    ASSERT_TRUE(QFile::copy(run.host.db.BookPath(1), data.path() + QStringLiteral("/Daten/MasterBuchDb.db")));
    CreatingRegister projects;
    TSyncFullBook::SetRegister(&projects); // the host's destructor resets it

    Row row(vkBook, NewGuID());
    row.SetStatus(syncItmStat_OnlyOther);
    auto refs = run.refs(&row, nullptr);
    // The host has no such book, so there is nothing to load or mark, and the current book stays
    // null until the first save.
    run.host.storage.Initiate(&row, refs.get());
    EXPECT_EQ(run.host.storage.CurrentBook(), nullptr);

    TSyncFullBook book(vkBook);
    book.SetGuID(row.GuID());
    book.Name = QStringLiteral("Neubau");
    run.host.storage.SaveData(&book, refs.get(), false);
    // The host starts with two books, so the new record gets the ID 3. The same number in the
    // context shows that the new book's database was opened.
    const std::int64_t id = run.host.storage.BookID();
    EXPECT_EQ(id, 3);
    EXPECT_EQ(run.host.db.HostContext().FCurrentBookID, 3);
    EXPECT_EQ(run.host.db.MainRows(QStringLiteral("SELECT [TagebuchName] FROM [Tagebuch] WHERE [ID]=3")),
        QStringList { QStringLiteral("Neubau") });

    TSyncFullBookText text;
    text.SetGuID(NewGuID());
    text.Value = QStringLiteral("Neue Beschreibung");
    // The text is given as edited, with an edit time, so that it counts as a change to be merged
    // into the book.
    text.HasEdits = true;
    text.FMyEdit = Stamp;
    run.host.storage.SaveData(&text, refs.get(), false);
    const QString beschreibung = QStringLiteral("SELECT IFNULL([Beschreibung], '') FROM [Tagebuch] WHERE [ID]=3");
    // After SaveData the column is still empty: the text has gone into the cached book only. It
    // would be wrong to expect it in the table before Finalise.
    EXPECT_EQ(run.host.db.MainRows(beschreibung), QStringList { QString() });
    run.host.storage.Finalise(&row, refs.get());
    EXPECT_EQ(run.host.db.MainRows(beschreibung), QStringList { QStringLiteral("Neue Beschreibung") });
    // With the book finished the storage has no current ID, and the new record is not left marked
    // as in use.
    EXPECT_EQ(run.host.storage.BookID(), 0);
    EXPECT_EQ(run.inUse(3), 0);
}

// A book whose content cannot be read: lsFailed and the init state by the error's text (the
// ODBC driver's busy connection, anything else); the other book still loads.
TEST(SyncLocalStorageVK, AFailingBookContentSetsTheInitStateByItsText)
{
    // The first field is used as the name of a column that does not exist. SQLite repeats the name
    // in its error message, which is how a chosen text gets into the error the storage sees.
    const struct
    {
        const char *Column;
        TSyncInitState State;
    } cases[] = {
        { "Die Verbindung ist mit Ergebnissen von einem anderen hstmt belegt", syncInitODBCDrivers },
        { "Spalte fehlt", syncInitOtherProblem },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Column);
        Host host(2016);
        // Each book has its own file in 2016, so the change below breaks book 1 and leaves book 2
        // intact.
        db::TDatabaseHandler &book = host.bookDb(1);
        book.ExecSQL(QStringLiteral("DROP TABLE [Witterung]"));
        // A view takes the place of the dropped table. SQLite accepts a view over a missing column
        // when it is created and reports the column when the view is read, so the failure comes at
        // the storage's own query.
        book.ExecSQL(QStringLiteral("CREATE VIEW [Witterung] AS SELECT [ID], [UniqueID], "
                                    "[LastChange], [Reihenfolge], [TagebuchID], [BerichtID], [")
            + QLatin1String(c.Column) + QStringLiteral("] AS [Uhrzeit] FROM [Tagesleistung]"));
        // On demand, so the listing succeeds and each book's content can be loaded and judged on
        // its own.
        TSyncMetaItem *root = host.load(true);
        TSyncMetaItem *books = root->Items(0);
        EXPECT_EQ(host.storage.LoadMeta(true, books->Items(0)), lsFailed);
        // Read before book 2 is loaded, so the state is the one left by the failure of book 1.
        EXPECT_EQ(host.storage.InitState(), c.State);
        EXPECT_EQ(host.storage.LoadMeta(true, books->Items(1)), lsLoaded);
        // Shows that the second load did real work and did not just return its state.
        EXPECT_GT(books->Items(1)->ItemCount(), 0);
    }
}

namespace {

// A text field of the minutes record that each generation writes to its own column.
QString &talkText(TSyncFullDataVK *Talk)
{
    // Returns a reference into the record, so the same helper serves to change the text. For the
    // older minutes this is Name, which is stored in the column Bemerkung.
    if (auto *old = dynamic_cast<TSyncFullTalk2014 *>(Talk))
        return old->Name;
    // Cast to a reference, so a record of neither kind throws std::bad_cast here instead of giving
    // a null pointer.
    return dynamic_cast<TSyncFullTalk2017 &>(*Talk).Bezeichnung;
}

} // namespace

// Minutes rows in the run's order: Initiate loads the cached minutes, LoadData copies them, the
// meta item takes number and date from the record, SaveData writes at once and Finalise writes
// the cached minutes only when they changed.
TEST(SyncLocalStorageVK, MinutesRowsInTheRunsOrder)
{
    const struct
    {
        int Year;
        std::int32_t Type;
        // Text the minutes' number must give: the older kind has the number 7 seeded, the newer
        // one the text "P 1".
        const char *Number;
        const char *Column;
    } cases[] = {
        { 2016, vkTalk2014, "7", "Bemerkung" },
        { 2019, vkTalk2017, "P 1", "Bezeichnung" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Year);
        // The records flag creates the minutes tables with their full columns, which loading and
        // saving whole records needs.
        RunHost run(c.Year, false, true);
        db::TDatabaseHandler &main = run.host.db.Main();
        const qint64 id = main.CalcInt64(QStringLiteral("SELECT MIN(ID) FROM Besprechungsprotokoll"), 0);
        // Date and sort are changed after the tree was loaded, so the meta item still has the old
        // values. That it shows the new ones later can only come from Apply.
        main.ExecSQL(QStringLiteral("UPDATE Besprechungsprotokoll SET Datum=:p1, Reihenfolge=4 WHERE ID=:p2"),
            { stamp(dateTime(2021, 3, 4, 0, 0, 0)), id });
        const QUuid guid = TextToGuID(main.CalcString(
            QStringLiteral("SELECT UniqueID FROM Besprechungsprotokoll WHERE ID=:p1"), { id }));
        const QString column = QStringLiteral("SELECT IFNULL([%1], '') FROM Besprechungsprotokoll WHERE ID=%2")
                                   .arg(QLatin1String(c.Column))
                                   .arg(id);
        auto *meta = dynamic_cast<TSyncMetaTalk *>(run.items.value(guid));
        ASSERT_NE(meta, nullptr);
        EXPECT_EQ(meta->TypeID(), c.Type);

        TSyncMetaBook *book = run.book(0);
        Row bookRow(vkBook, book->GuID());
        auto bookRefs = run.refs(&bookRow, book);
        // The minutes are worked on inside the bracket of their book, which stays open for the
        // three passes below.
        run.host.storage.Initiate(&bookRow, bookRefs.get());
        Row talkRow(c.Type, guid);
        auto refs = run.refs(&talkRow, meta);

        // Unchanged: nothing written at Finalise (the trigger refuses any write).
        run.host.storage.Initiate(&talkRow, refs.get());
        ASSERT_NE(run.host.storage.CurrentTalk(), nullptr);
        // The factory makes the record that fits the type, and the unique_ptr owns it. It is used
        // again for the save in the second pass.
        std::unique_ptr<TSyncFullDataVK> loaded(CreateVarnokFullData(c.Type));
        loaded->SetGuID(guid);
        run.host.storage.LoadData(loaded.get(), refs.get(), false);
        const auto *head = dynamic_cast<const IVarnokTalkHead *>(loaded.get());
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->TalkNumberText(), QLatin1String(c.Number));
        // Loading the cached minutes must not count as a change, otherwise Finalise would write
        // them although nothing was edited.
        EXPECT_FALSE(dynamic_cast<const IVarnokTalkHead &>(*run.host.storage.CurrentTalk()).TalkIsChanged());
        // Takes number, date and sort over from the full record. With the date set above the text
        // becomes, for example, "7 (04.03.2021)", and the sort changes from 0 to 4.
        ASSERT_TRUE(meta->Apply(loaded.get()));
        EXPECT_EQ(meta->DisplayText(), QLatin1String(c.Number) + QStringLiteral(" (04.03.2021)"));
        EXPECT_EQ(meta->Sort(), 4);
        // Refuses any update of the minutes table, so a Finalise that goes through without an
        // exception has written nothing there.
        main.ExecSQL(QStringLiteral("CREATE TRIGGER [refuse] BEFORE UPDATE ON [Besprechungsprotokoll] "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        EXPECT_NO_THROW(run.host.storage.Finalise(&talkRow, refs.get()));
        EXPECT_EQ(run.host.storage.CurrentTalk(), nullptr);
        main.ExecSQL(QStringLiteral("DROP TRIGGER [refuse]"));

        // Copied from the device: written by SaveData, nothing more at Finalise.
        run.host.storage.Initiate(&talkRow, refs.get());
        // Changes the copy that LoadData filled, not the minutes cached in the storage; it stands
        // for what the device sends.
        talkText(loaded.get()) = QStringLiteral("vom Gerät");
        run.host.storage.SaveData(loaded.get(), refs.get(), false);
        // Checked before Finalise, because minutes are stored by SaveData itself, unlike the
        // persons of a report or the text of a book.
        EXPECT_EQ(run.host.db.MainRows(column), QStringList { QStringLiteral("vom Gerät") });
        // Set up again to show that Finalise does not write a second time what SaveData has
        // already stored.
        main.ExecSQL(QStringLiteral("CREATE TRIGGER [refuse] BEFORE UPDATE ON [Besprechungsprotokoll] "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        EXPECT_NO_THROW(run.host.storage.Finalise(&talkRow, refs.get()));
        main.ExecSQL(QStringLiteral("DROP TRIGGER [refuse]"));

        // Cached minutes marked changed (their save failed before) are written at Finalise.
        run.host.storage.Initiate(&talkRow, refs.get());
        // Cast to the common base of both kinds of minutes, which has the flag IsChanged.
        auto *cached = dynamic_cast<TSyncFullTalk *>(run.host.storage.CurrentTalk());
        ASSERT_NE(cached, nullptr);
        talkText(cached) = QStringLiteral("beim Abschluss");
        // Changing the field alone would not be noticed; the flag is what makes Finalise write the
        // cached record.
        cached->IsChanged = true;
        run.host.storage.Finalise(&talkRow, refs.get());
        EXPECT_EQ(run.host.db.MainRows(column), QStringList { QStringLiteral("beim Abschluss") });
        run.host.storage.Finalise(&bookRow, bookRefs.get());
    }
}

// Defects, markers and form reports have no cached parent: LoadData reads them from the host
// and SaveData writes them at once, each into its book's database.
TEST(SyncLocalStorageVK, DefectsMarkersAndFormReportsLoadAndSaveThroughTheStorage)
{
    RunHost run(2019, false, true);
    const struct
    {
        // Counts from 0 as RunHost::book expects, so 1 is added where the book number is needed.
        int Book;
        std::int32_t Type;
        const char *Table;
        const char *Column;
        // Markers differ from the other tables here by keeping their GUID in MarkerName.
        const char *GuidColumn;
        // True where the row is in the main database: form reports are there, their content in the
        // book's file.
        bool Main;
        // Returns a reference to the field, so one function serves to read the value after the
        // load and to set it before the save.
        std::function<QString &(TSyncFullData *)> Field;
        // The value the seeded row must give at the first load; empty where Content does not fill
        // the column.
        const char *Before;
    } cases[] = {
        { 0, vkMVMangel, "Mangel_Erfassung", "Mangel", "UniqueID", false,
            [](TSyncFullData *d) -> QString & { return dynamic_cast<TSyncFullMVMangel &>(*d).Mangel; },
            "Fliese" },
        { 0, vkMVMarker, "Mangel_Marker", "MarkerText", "MarkerName", false,
            [](TSyncFullData *d) -> QString & { return dynamic_cast<TSyncFullMVMarker &>(*d).Text; },
            "" },
        { 1, vkVHB411Repo, "Baubericht", "Auftraggeber", "UniqueID", true,
            [](TSyncFullData *d) -> QString & {
                return dynamic_cast<TSyncFullVHB411Repo &>(*d).Auftraggeber;
            },
            "" },
        { 1, vkVHB411Data, "Inhalt411", "Firma", "UniqueID", false,
            [](TSyncFullData *d) -> QString & { return dynamic_cast<TSyncFullVHB411Data &>(*d).Value1; },
            "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Type);
        db::TDatabaseHandler &database = c.Main ? run.host.db.Main() : run.host.bookDb(c.Book + 1);
        const QString table = QLatin1String(c.Table);
        // Baubericht also holds the two diary reports of book 1. The condition leaves the one form
        // report, which both the GUID query and the count below rely on.
        const QString where = c.Main ? QStringLiteral(" WHERE TagebuchID=2") : QString();
        // Works without an order or an ID because Content writes one row into each of these
        // tables, seen with the condition above.
        const QUuid guid = TextToGuID(database.CalcString(QStringLiteral("SELECT [%1] FROM [%2]%3")
                                                              .arg(QLatin1String(c.GuidColumn), table, where)));
        TSyncMetaItem *item = run.items.value(guid);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->TypeID(), c.Type);
        TSyncMetaBook *book = run.book(c.Book);
        Row bookRow(book->TypeID(), book->GuID());
        auto bookRefs = run.refs(&bookRow, book);
        // No row is initiated between this call and the load below. The book's bracket alone has
        // to be enough for these types.
        run.host.storage.Initiate(&bookRow, bookRefs.get());
        Row row(c.Type, guid);
        auto refs = run.refs(&row, item);

        std::unique_ptr<TSyncFullDataVK> data(CreateVarnokFullData(c.Type));
        data->SetGuID(guid);
        run.host.storage.LoadData(data.get(), refs.get(), false);
        EXPECT_EQ(data->GuID(), guid);
        EXPECT_EQ(c.Field(data.get()), QLatin1String(c.Before));
        // Changes the loaded record through the reference and saves it as if it had come from the
        // device.
        c.Field(data.get()) = QStringLiteral("vom Gerät");
        run.host.storage.SaveData(data.get(), refs.get(), false);
        // Written before the book's Finalise, into the row the item names.
        const QString read = QStringLiteral("SELECT [%1] FROM [%2] WHERE [%3]=:p1")
                                 .arg(QLatin1String(c.Column), table, QLatin1String(c.GuidColumn));
        const QString stored = database.CalcString(read, { GuIDToString(guid) });
        // Looks for the text within the stored value, so a column that keeps more than the plain
        // text passes as well.
        EXPECT_TRUE(stored.contains(QStringLiteral("vom Gerät"))) << stored.toStdString();
        // Still one row: the save has updated the row with this GUID and not added a second one.
        EXPECT_EQ(database.CalcInt64(QStringLiteral("SELECT COUNT(*) FROM [%1]%2").arg(table, where), 0), 1);
        run.host.storage.Finalise(&bookRow, bookRefs.get());

        std::unique_ptr<TSyncFullDataVK> again(CreateVarnokFullData(c.Type));
        again->SetGuID(guid);
        // The book has been finalised by now, so this is a direct load into a new record. It
        // proves that the value comes from the database and not from something still cached.
        run.host.storage.LoadData(again.get(), refs.get(), true);
        EXPECT_EQ(c.Field(again.get()), QStringLiteral("vom Gerät"));
    }
}
namespace {

// A seeded book for the tree: reports with and without rubric rows, persons and pictures,
// rows of reports that were deleted, texts with what users type. Answers the record lines the
// rows give, made from the rows as they were written.
struct RandomBook
{
    // The expected lines are made from the values as they are written, not read back with SQL as
    // in Content. The seed fixes the choices, so a failing book can be built again from the year
    // and seed in the message.
    RandomBook(Host &H, unsigned Seed)
        : random(Seed)
    {
        const int year = H.Year();
        // Both ends are included. The results are repeatable with one standard library, but the
        // distribution may give other numbers with another.
        const auto pick = [this](int Low, int High) {
            return std::uniform_int_distribution<int>(Low, High)(random);
        };
        // Texts with outer blanks, umlauts, quotes, a semicolon, Chinese characters and a tab.
        // "[Text]" is the same string the single-text rubrics show, here as ordinary content. The
        // tree has to give each of them back unchanged.
        static const char16_t *const texts[]
            = { u"Mauern", u" Kran ", u"Fu\u00DFb\u00F6den \u00F6len", u"\"Zaun\"; Tor",
                  u"\u6C34\u6CE5", u"a\tb", u"[Text]" };
        const auto text
            = [&]() { return QString::fromUtf16(texts[pick(0, int(std::size(texts)) - 1)]); };
        // At least three, so that one report is left even when two are deleted below.
        const int reports = pick(3, 12);
        QList<qint64> ids;
        QStringList reportLines;
        for (int r = 0; r < reports; ++r) {
            const QString number = QStringLiteral("B %1").arg(r + 1);
            const qint64 id = H.add(1, QStringLiteral("Baubericht"),
                { { "UniqueID", guidText() }, { "LastChange", stamp() }, { "Reihenfolge", r },
                    { "BerichtNummer", number } },
                true);
            ids << id;
            reportLines << QStringLiteral("10100|10001:1|%1|%2|%3|%4")
                               .arg(id)
                               .arg(guidOfRow(H.db.Main(), QStringLiteral("Baubericht"), id))
                               .arg(r)
                               .arg(number);
        }
        // The last reports are deleted again: their rows in the book stay behind.
        const int deleted = pick(0, 2);
        // Takes the report out of the table, the ID list and the expected lines together. The
        // three have to stay in step, as the lines are removed from the end like the IDs.
        for (int i = 0; i < deleted; ++i) {
            H.db.Main().ExecSQL(
                QStringLiteral("DELETE FROM [Baubericht] WHERE [ID]=:p1"), { ids.takeLast() });
            reportLines.removeLast();
        }
        lines = QSet<QString>(reportLines.begin(), reportLines.end());
        const QList<qint64> kept = ids;
        // An ID with no report behind it: the one after the last kept. With reports 1 to 5 and two
        // deleted the last kept is 3, and 4 is a deleted one. With none deleted it is an ID that
        // was not given out.
        const qint64 gone = kept.isEmpty() ? 1 : kept.last() + 1;
        const auto reportOf = [&]() -> qint64 {
            // One draw in six goes to the missing report, the others to a random kept one. Such
            // orphaned rows are written to the book but must not appear in the tree.
            return pick(0, 5) == 0 || kept.isEmpty() ? gone : kept[pick(0, int(kept.size()) - 1)];
        };
        const auto keep = [&](qint64 Report) { return kept.contains(Report); };
        static const char *const persons[] = { "Bauherr", "Bauleiter", "Sige" };
        static const char *const personTexts[] = { "Bauherr", "Bauleiter", "Koordinator" };
        static const QUuid fixed[] = { VarnokRepoHerrGuID, VarnokRepoLeitGuID, VarnokRepoSigeGuID };
        for (qint64 report : kept) {
            for (int p = 0; p < 3; ++p) {
                // Each kind of person is present in about one report of three, so there are
                // reports with none, some or all of them.
                if (pick(0, 2) != 0)
                    continue;
                QVariantMap values { { "BerichtID", report }, { "LastChange", stamp() } };
                const QString guid = guidText();
                if (year >= 2015)
                    values["UniqueID"] = guid;
                const qint64 id = H.add(1, QLatin1String(persons[p]), values);
                // Type and sort follow from the position in the arrays: the second person, p = 1,
                // has the type 10103 and the sort 2. Before 2015 the fixed GUID takes the place of
                // the unused random one.
                lines << QStringLiteral("%1|10100:%2|%3|%4|%5|%6")
                             .arg(10102 + p)
                             .arg(report)
                             .arg(id)
                             .arg(year >= 2015 ? guid : GuIDToString(fixed[p]))
                             .arg(p + 1)
                             .arg(QLatin1String(personTexts[p]));
            }
        }
        // Pairs of report and weather row ID, only for rows whose report is kept. The pictures
        // below choose from them.
        QList<QPair<qint64, qint64>> weatherRows;
        for (int i = pick(0, reports * 2); i > 0; --i) {
            const qint64 report = reportOf();
            const bool timed = pick(0, 3) != 0;
            // A minute of the day from 0 to 1439. 465 is written as 7 hours and 45 minutes and
            // expected as "07:45", filled to two digits.
            const int minute = pick(0, 24 * 60 - 1);
            const QString guid = guidText();
            // Drawn from a small range, so rows of one report often share a sort.
            const int sort = pick(0, 5);
            const qint64 id = H.add(1, QStringLiteral("Witterung"),
                { { "BerichtID", report }, { "UniqueID", guid }, { "LastChange", stamp() },
                    { "Reihenfolge", sort },
                    { "Uhrzeit",
                        timed ? stamp(dateTime(1899, 12, 30, minute / 60, minute % 60, 0))
                              : QVariant() } });
            // The row stays in the database without an expected line, so an item made from it
            // would be reported as an item without a row.
            if (!keep(report))
                continue;
            weatherRows << qMakePair(report, id);
            lines << QStringLiteral("10111|10100:%1|%2|%3|%4|%5")
                         .arg(report)
                         .arg(id)
                         .arg(guid)
                         .arg(sort)
                         .arg(timed ? QStringLiteral("%1:%2")
                                          .arg(minute / 60, 2, 10, QLatin1Char('0'))
                                          .arg(minute % 60, 2, 10, QLatin1Char('0'))
                                    : QStringLiteral("<Keine Zeitangabe>"));
        }
        for (int i = pick(0, reports * 2); i > 0; --i) {
            const qint64 report = reportOf();
            const QString guid = guidText();
            const QString work = text();
            const int sort = pick(0, 5);
            const qint64 id = H.add(1, QStringLiteral("Tagesleistung"),
                { { "BerichtID", report }, { "UniqueID", guid }, { "LastChange", stamp() },
                    { "Reihenfolge", sort }, { "Baumassnahme", work } });
            // As with the weather, a row of a missing report is written but not expected.
            if (keep(report))
                lines << QStringLiteral("10114|10100:%1|%2|%3|%4|%5")
                             .arg(report)
                             .arg(id)
                             .arg(guid)
                             .arg(sort)
                             .arg(work);
        }
        // Pictures of rubric groups, and from 2015 of weather rows.
        for (int i = pick(0, reports * 3); i > 0; --i) {
            // Row pictures need a weather row to hang on and are only made from 2015 on; otherwise
            // the picture belongs to a rubric group.
            const bool ofRow = year >= 2015 && !weatherRows.isEmpty() && pick(0, 1) == 0;
            // For a row picture the report is taken from the same pair as the row, so both
            // references fit together. For a group picture the row is 0 and the report may be the
            // missing one.
            const auto row = ofRow ? weatherRows[pick(0, int(weatherRows.size()) - 1)]
                                   : qMakePair(reportOf(), qint64(0));
            // Weather has the number 1. Group pictures use 1 to 13, which keeps clear of 50, the
            // number of the defect pictures.
            const int rubric = ofRow ? 1 : pick(1, 13);
            const QString guid = guidText();
            const QString caption = text();
            const int sort = pick(0, 3);
            const qint64 id = H.add(1, QStringLiteral("RubrikBilder"),
                { { "BerichtID", row.first }, { "RubrikID", rubric }, { "DS_ID", row.second },
                    { "Guid", guid }, { "LastChange", stamp() }, { "Reihenfolge", sort },
                    { "Caption", caption } });
            // The parent is the weather row for a row picture and the report for a group picture.
            // The group itself does not appear, since recordLines climbs over it.
            if (keep(row.first))
                lines << QStringLiteral("10108|%1:%2|%3|%4|%5|%6")
                             .arg(ofRow ? 10111 : 10100)
                             .arg(ofRow ? row.second : row.first)
                             .arg(id)
                             .arg(guid)
                             .arg(sort)
                             .arg(caption);
        }
    }

    static QString guidOfRow(db::TDatabaseHandler &Db, const QString &Table, qint64 ID)
    {
        // Reads the GUID back from the table, because the report's insert above did not keep the
        // generated text.
        return Db
            .CalcSQL(QStringLiteral("SELECT [UniqueID] FROM [") + Table
                    + QStringLiteral("] WHERE [ID]=:p1"),
                { ID })
            .toString();
    }

    std::mt19937 random;
    // What the tree must contain for this book, in the form recordLines gives.
    QSet<QString> lines;
};

} // namespace

// Seeded books of three host years: every record item of the tree against the rows written,
// and every rubric group of every report with its fixed children.
TEST(SyncLocalStorageVK, RandomBooksLoadEveryRowUnderItsParent)
{
    // One year with a single database, one with a file per book and the old minutes, and one of
    // the newest layouts.
    for (int year : { 2014, 2016, 2022 }) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(testing::Message() << "year " << year << " seed " << seed);
            Host host(year);
            host.db.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
            // Gives each pair of year and seed a different start value: the years differ by at
            // most 8, the seeds by steps of 131. Year 2014 with seed 1 gives 2145, and 2016 gives
            // 2147.
            RandomBook book(host, seed * 131U + unsigned(year));
            TSyncMetaItem *root = host.load(false);
            const QSet<QString> records = recordLines(root);
            EXPECT_EQ(records - book.lines, QSet<QString>()) << "items without rows";
            EXPECT_EQ(book.lines - records, QSet<QString>()) << "rows without items";
            // Each report: its sixteen groups in order, each with its files group from 2015.
            TSyncMetaItem *reports = root->Items(0)->Items(0)->Items(0);
            // Reached as the first child of the first book. The check of the type guards the walk
            // below against a changed order of the book's groups.
            ASSERT_EQ(reports->TypeID(), vkMetaRepos);
            for (int r = 0; r < reports->ItemCount(); ++r) {
                TSyncMetaItem *report = reports->Items(r);
                // An ASSERT, because the loop below counts on the groups being complete and in the
                // order of their type numbers.
                ASSERT_EQ(report->ItemCount(), vkMetaRubrikLast - vkMetaRubrikAlge + 1);
                for (int g = 0; g < report->ItemCount(); ++g) {
                    TSyncMetaItem *group = report->Items(g);
                    EXPECT_EQ(group->TypeID(), vkMetaRubrikAlge + g);
                    // Three of the groups have no files item in any year; the others have one from
                    // 2015 on.
                    const bool files = year >= 2015 && group->TypeID() != 10150
                        && group->TypeID() != 10151 && group->TypeID() != 10164;
                    // The files item has to be the first child, before the rows and pictures. The
                    // count is checked first because a group may be empty.
                    EXPECT_EQ(
                        group->ItemCount() > 0 && group->Items(0)->TypeID() == vkMetaRubrikFiles,
                        files)
                        << group->TypeID();
                }
            }
        }
    }
}

// A host whose report table lacks the VHB 411 columns loads no book's content, as when every
// book read the VHB 411 report query: each book fails with the storage's "other problem".
TEST(SyncLocalStorageVK, AHostWithoutTheVHB411ColumnsLoadsNoBook)
{
    // Content is not used here, so both books are plain diaries without form reports. They are
    // nevertheless expected to fail once the column is gone.
    Host host(2019);
    host.db.Main().ExecSQL(QStringLiteral("ALTER TABLE [Baubericht] DROP COLUMN [Datum2]"));
    // The root still reports lsLoaded, which load checks. A failure inside a book shows in the
    // book and in the init state, not in the result for the whole tree.
    TSyncMetaItem *root = host.load(false);
    TSyncMetaItem *books = root->Items(0);
    // The books come from their own table, which was not changed, so both are listed.
    ASSERT_EQ(books->ItemCount(), 2);
    for (int i = 0; i < books->ItemCount(); ++i) {
        EXPECT_EQ(books->Items(i)->ItemCount(), 0) << i;
    }
    EXPECT_EQ(host.storage.InitState(), syncInitOtherProblem);
}
