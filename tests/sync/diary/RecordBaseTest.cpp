/*
 * Checks what the diary's records share: edit stamps, copying and clearing of the head data, rich
 * text, locating a row on the host or the device, and the head values written for it. Row gives
 * the tests direct access to those steps for whatever type they pass. Tests without a database
 * call RegisterVarnokDataInfos before they make a record. The others mostly let
 * VarnokTestDatabases create the files and pass its host and device contexts to the records, with
 * TestReferences supplying the row ids. The last test uses a recording backend instead, and
 * compares the statements and their bound values.
 */
#include "VarnokTestDatabases.h"
#include "VarnokTestRecords.h"

#include "db/DatabaseValues.h"
#include "db/RecordingBackend.h"
#include "platform/rtl/Exception.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// A diary record of any type with the shared steps opened up and one rich-text field.
class Row : public TestRecord<TSyncFullDataVK>
{
public:
    // The type alone picks the TDataInfo, and with it the table and the head columns, so this one
    // class can play any kind of row.
    explicit Row(std::int32_t Type)
        : TestRecord(TDataInfo::Get(Type))
    {
    }
    QString GetDisplayText() const override { return Text; }
    bool ContainsRtf() const override { return IsRtfText(Text); }
    // The base knows nothing of Text. RemoveRtfIfNeeded can reach it just through these overrides,
    // which is what the rich-text test relies on.
    void ConvertRtfToPlain() override { Text = RtfToPlainText(Text); }
    using TSyncFullDataVK::AddDeviceHeadValues;
    using TSyncFullDataVK::AddHostHeadValues;
    using TSyncFullDataVK::LocateDevice;
    using TSyncFullDataVK::LocateHost;

    QString Text;
};

// A record of the other product.
class Foreign : public TSyncFullData
{
public:
    // It derives from TSyncFullData directly, not from TSyncFullDataVK. The bodies are empty
    // because its type is all that counts: ApplyEdit of a diary record has to reject it.
    Foreign()
        : TSyncFullData(TDataInfo::Get(1))
    {
    }
    void Load(TSyncLocalContext &, TSyncReferences &) override { }
    void Save(TSyncLocalContext &, TSyncReferences &) override { }
    void SaveEdit(TSyncLocalContext &, TSyncReferences &) override { }
    void SaveNode(TSyncLocalContext &, TSyncReferences &) override { }
    void Load(TSyncOtherContext &, TSyncReferences &) override { }
    void Save(TSyncOtherContext &, TSyncReferences &) override { }
    void SaveEdit(TSyncOtherContext &, TSyncReferences &) override { }
    void SaveNode(TSyncOtherContext &, TSyncReferences &) override { }
    void Write(TSyncBinaryWriter &) override { }
    void Read(TSyncBinaryReader &) override { }
    void Read(platform::rtl::TStream &) override { }
    platform::rtl::TDateTime GetMyEditTime() const override { return 0; }
    platform::rtl::TDateTime GetPcEditTime() const override { return 0; }
    QString GetDisplayText() const override { return {}; }
    void ApplyPcEdit() override { }
    void ApplyEdit(TSyncFullData *) override { }
    void Equalise(TSyncFullData *, TSyncItmChanges) override { }
};

TEST(VarnokRecordBase, CheckEditStampsOnlyRecordsWithoutStamp)
{
    RegisterVarnokDataInfos();
    struct Case
    {
        TSyncEdit which;
        double my;
        // What is expected afterwards: myNow, a fresh own stamp; pcNow, the same stamp on the PC
        // side; pcNull, an emptied PC stamp. With neither PC flag set, the PC stamp keeps its
        // 44000.0.
        bool myNow, pcNow, pcNull;
    };
    // An own stamp of 0 counts as missing. editMy fills in the own stamp alone and editBoth fills
    // both, while editPc leaves the own stamp at 0 and drops the 44000.0. In the last row 45000.5
    // is already there, so nothing changes, not even the differing PC stamp.
    const Case cases[] = {
        { editMy, 0, true, false, false },
        { editBoth, 0, true, true, false },
        { editPc, 0, false, false, true },
        { editBoth, 45000.5, false, false, false },
    };
    for (const Case &c : cases) {
        Row r(vkLeistung);
        r.FMyEdit = c.my;
        r.FPcEdit = TNullableDateTime(44000.0);
        // Trimmed because the stamp is trimmed too. Taken at 10:00:00.300, the stamp reads
        // 10:00:00.000 and would lie before an untrimmed start time.
        const double before = TrimMilliseconds(platform::rtl::Now());
        TSyncFullDataVK::CheckEdit(r, c.which);
        if (c.myNow) {
            EXPECT_GE(r.FMyEdit, before);
            // Trimming a second time changes nothing, which shows that the stamp was stored
            // without milliseconds.
            EXPECT_EQ(r.FMyEdit, TrimMilliseconds(r.FMyEdit));
        } else {
            EXPECT_EQ(r.FMyEdit, c.my);
        }
        if (c.pcNow)
            EXPECT_EQ(r.FPcEdit.GetValue(), r.FMyEdit);
        else if (c.pcNull)
            EXPECT_TRUE(r.FPcEdit.IsEmpty());
        else
            EXPECT_EQ(r.FPcEdit.GetValue(), 44000.0);
    }
    platform::rtl::TDateTime stamp = 0;
    // The overload for a bare time follows the same rule: 0 is replaced by the current time.
    TSyncFullDataVK::CheckEdit(stamp);
    EXPECT_GT(stamp, 0);
}

TEST(VarnokRecordBase, StampsEditsAndClear)
{
    RegisterVarnokDataInfos();
    Row a(vkLeistung);
    // Times count in days, so 0.4 / 86400 adds 0.4 seconds. GetMyEditTime cuts that off and gives
    // 45000.5, while the field keeps it.
    a.FMyEdit = 45000.5 + 0.4 / 86400;
    a.HasGewerk = true;
    a.Gewerk = QStringLiteral("Maler");
    a.SetGuID(NewGuID());
    a.SetSort(4);
    EXPECT_EQ(a.GetMyEditTime(), 45000.5);
    // A PC stamp that was never set reads as 0.
    EXPECT_EQ(a.GetPcEditTime(), 0);
    // The PC stamp takes over the raw field, with its 0.4 seconds, not the trimmed time that
    // GetMyEditTime returns.
    a.ApplyPcEdit();
    EXPECT_EQ(a.FPcEdit.GetValue(), a.FMyEdit);
    Row b(vkLeistung);
    b.EqualiseData(&a);
    EXPECT_EQ(b.GuID(), a.GuID());
    EXPECT_EQ(b.Sort(), 4);
    EXPECT_EQ(b.FMyEdit, a.FMyEdit);
    EXPECT_EQ(b.Gewerk, QStringLiteral("Maler"));
    EXPECT_TRUE(b.HasGewerk);
    // A source without a trade leaves the trade alone.
    Row c(vkLeistung);
    // HasGewerk is false in c, so its empty Gewerk is not copied over "Maler".
    b.EqualiseData(&c);
    EXPECT_EQ(b.Gewerk, QStringLiteral("Maler"));
    b.Clear();
    EXPECT_FALSE(b.HasGewerk);
    EXPECT_TRUE(b.Gewerk.isEmpty());
    EXPECT_EQ(b.FMyEdit, 0);
    EXPECT_TRUE(b.FPcEdit.IsEmpty());
    EXPECT_TRUE(b.GuID().isNull());
    Foreign foreign;
    // Both calls get a record of the wrong class. Here it is one from outside the diary's records;
    // below, both are diary records, but a contact cannot take over the data of another type.
    // Either way it raises and does not copy a part.
    EXPECT_THROW(b.ApplyEdit(&foreign), ETypeException);
    TSyncFullKontakt k;
    EXPECT_THROW(k.Equalise(&b, {}), ETypeException);
}

TEST(VarnokRecordBase, RichTextBecomesPlainOnlyWhenAsked)
{
    RegisterVarnokDataInfos();
    // Leading white space and the case of the keyword do not matter, but the keyword must be
    // complete: "{\rt" is plain text.
    const std::pair<const char *, bool> texts[] = { { "{\\rtf1 Hallo}", true },
        { "  \n{\\RTF1\\ansi x}", true }, { "{\\rt", false }, { "Hallo", false }, { "", false } };
    for (const auto &[text, rtf] : texts)
        EXPECT_EQ(IsRtfText(QString::fromLatin1(text)), rtf) << text;
    Row r(vkLeistung);
    // The font table is there to be dropped: its "Arial" must not turn up in the text. The bold
    // group must join its surroundings without a gap, giving "Beton C25".
    r.Text = QStringLiteral("{\\rtf1\\ansi {\\fonttbl {\\f0 Arial;}}\\f0 Beton {\\b C25}\\par}");
    r.RemoveRtfIfNeeded(false);
    EXPECT_TRUE(IsRtfText(r.Text));
    r.RemoveRtfIfNeeded(true);
    EXPECT_FALSE(IsRtfText(r.Text));
    EXPECT_TRUE(r.Text.contains(QStringLiteral("Beton C25"))) << r.Text.toStdString();
    EXPECT_FALSE(r.Text.contains(QStringLiteral("Arial")));
}

TEST(VarnokRecordBase, CreatesTheRecordsOfKnownClasses)
{
    // The caller owns the new record, hence the unique_ptr.
    std::unique_ptr<TSyncFullDataVK> contact(CreateVarnokFullData(vkKontakt));
    ASSERT_NE(contact, nullptr);
    EXPECT_NE(dynamic_cast<TSyncFullKontakt *>(contact.get()), nullptr);
    EXPECT_EQ(contact->DataInfo(), TDataInfo::Get(vkKontakt));
    // A type without a record class gives a null pointer and no exception, so callers have to test
    // the result.
    for (std::int32_t group : { 10150, 1000, 10005, 10999, 0 })
        EXPECT_EQ(CreateVarnokFullData(group), nullptr) << group;
}

TEST(VarnokRecordBase, LocatesRowsThroughTheReferences)
{
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    dbs.CreateApp(20);
    TestReferences refs;
    // No GUID is set, and this type needs one, so both lookups raise instead of reporting a row
    // that was not found.
    Row noGuID(vkLeistung);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    EXPECT_THROW(noGuID.LocateHost(dbs.HostContext(), refs, database, table, id), EGuIDException);
    EXPECT_THROW(noGuID.LocateDevice(dbs.AppContext(), refs, table, id), EGuIDException);
    // A type that needs no GUID is located without one.
    Row person(vkRepoHerr);
    // The references map a type to a row id. LocateDevice hands this id on and keeps it in
    // OtherID; LocateHost keeps its id in LocalID.
    refs.ids = { { vkRepoHerr, 12 } };
    EXPECT_TRUE(person.LocateDevice(dbs.AppContext(), refs, table, id));
    EXPECT_EQ(table, QStringLiteral("[kontakte]"));
    EXPECT_EQ(person.OtherID, 12);

    Row row(vkLeistung);
    row.SetGuID(NewGuID());
    refs.ids = { { vkLeistung, 7 } };
    EXPECT_TRUE(row.LocateHost(dbs.HostContext(), refs, database, table, id));
    EXPECT_EQ(database, &dbs.BookData()); // in the book's database
    EXPECT_EQ(table, QStringLiteral("[Tagesleistung]"));
    EXPECT_EQ(id, 7);
    EXPECT_EQ(row.LocalID, 7);
    Row repo(vkRepo);
    repo.SetGuID(NewGuID());
    // The references hold an id for vkLeistung alone, so no row is found for vkRepo. False is no
    // failure here: the database is still filled in, and it is the main one, not the book's.
    EXPECT_FALSE(repo.LocateHost(dbs.HostContext(), refs, database, table, id));
    EXPECT_EQ(database, &dbs.Main());
}

TEST(VarnokRecordBase, HeadValuesOfNewAndExistingRows)
{
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    // Parent 5 has the sorts 8 and 3, so a new row under it gets 8 + 1 = 9. The 40 belongs to
    // parent 6 and would show up as 41 if the parent were ignored.
    dbs.BookData().ExecSQL(
        QStringLiteral("INSERT INTO [Tagesleistung] ([BerichtID], [Reihenfolge]) "
                       "VALUES (5, 8), (5, 3), (6, 40)"));
    // Host: a new row under a parent sorts after its last sibling; without parent it keeps
    // its own sort; an existing row keeps its sort.
    struct Case
    {
        std::int64_t parent;
        bool existing;
        // An empty text expects no sort value at all, as for the existing row.
        const char *sort;
    };
    for (const Case &c : { Case { 5, false, "9" }, Case { 0, false, "2" }, Case { 5, true, "" } }) {
        Row r(vkLeistung);
        r.SetGuID(NewGuID());
        r.SetSort(2);
        r.FMyEdit = 45000.5;
        // LocalID is what tells an existing row from a new one.
        if (c.existing)
            r.LocalID = 1;
        db::TDatabaseValues values;
        r.AddHostHeadValues(dbs.HostContext(), values, c.parent);
        EXPECT_EQ(values.Items(QStringLiteral("UniqueID")).toString(), GuIDToString(r.GuID()));
        EXPECT_EQ(values.Items(QStringLiteral("Reihenfolge")).toString(), QLatin1String(c.sort))
            << c.parent << c.existing;
        EXPECT_NE(values.Find(QStringLiteral("LastChange")), nullptr);
    }

    dbs.CreateApp(20);
    dbs.AppContext().FDatabase->Execute(
        QStringLiteral("CREATE TABLE tagesleistung (guID TEXT, parentID INTEGER, sort INTEGER)"));
    // The same trap as on the host: the highest sort under parent 4 is 6, so a new row gets 7.
    // Counting the row of parent 9 would give 51.
    dbs.AppContext().FDatabase->Execute(QStringLiteral(
        "INSERT INTO tagesleistung (parentID, sort) VALUES (4, 6), (4, 2), (9, 50)"));
    // Joins the column names in the order they were added, so the expected texts fix the order as
    // well as the set.
    auto names = [](const db::TDatabaseValues &v) {
        QStringList n;
        for (int i = 0; i < v.Count(); ++i)
            n << v.Name(i);
        return n.join(QLatin1Char(','));
    };
    struct DeviceCase
    {
        std::int32_t type;
        bool update, always;
        const char *names;
    };
    // A new row gets parentID and guID, an update gets dataState instead, and parentID again only
    // if the context always applies the parent. The type decides on the rest: vkKontakt has no
    // sort, and vkRepoTime and vkBook show no edit stamps.
    const DeviceCase cases[] = {
        { vkLeistung, false, false, "myChanged,pcChanged,sort,parentID,guID" },
        { vkLeistung, true, false, "myChanged,pcChanged,dataState" },
        { vkLeistung, true, true, "myChanged,pcChanged,dataState,parentID" },
        { vkKontakt, false, false, "myChanged,pcChanged,parentID,guID" },
        { vkRepoTime, false, false, "parentID,guID" },
        { vkBook, true, false, "dataState" },
    };
    for (const DeviceCase &c : cases) {
        Row r(c.type);
        r.SetGuID(NewGuID());
        // The flag sits in the context that the cases share, so each case has to set it anew.
        dbs.AppContext().FAlwaysApplyParent = c.always;
        db::TDatabaseValues values;
        r.AddDeviceHeadValues(
            dbs.AppContext(), QStringLiteral("[tagesleistung]"), values, c.update, 4);
        EXPECT_EQ(names(values), QLatin1String(c.names)) << c.type << " " << c.update;
        if (values.Find(QStringLiteral("sort"))) {
            EXPECT_EQ(values.Items(QStringLiteral("sort")).toLongLong(), 7);
        }
        if (!c.update) {
            // The device column holds the form made by GuIDToText, the host's UniqueID the one
            // made by GuIDToString. The two must not be mixed up.
            EXPECT_EQ(values.Items(QStringLiteral("guID")).toString(), GuIDToText(r.GuID()));
        }
    }
    dbs.AppContext().FAlwaysApplyParent = false;
}

} // namespace

namespace {

TEST(VarnokRecordBase, SetHeadReadsAHostRowIntoARecord)
{
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    const QUuid guid = NewGuID();
    dbs.Main().ExecSQL(QStringLiteral("INSERT INTO [Baubericht] ([TagebuchID], [UniqueID], "
                                      "[LastChange], [Reihenfolge]) VALUES (1, :p1, :p2, 12)"),
        { GuIDToString(guid), db::VarFromDateTime(45000.5) });
    // Both heads are only the beginning of a SELECT: the test appends one more column and the
    // table.
    for (const QString &head :
        { dbs.HostContext().FSelectHeadSorted, dbs.HostContext().FSelectHeadSingle }) {
        db::TDatabaseQuery *query
            = dbs.Main().OpenSQL(head + QStringLiteral(" [TagebuchID] FROM [Baubericht]"));
        Row r(vkRepo);
        dbs.HostContext().SetHead(*query, r, 0);
        query->Close();
        EXPECT_EQ(r.LocalID, 1);
        EXPECT_EQ(r.GuID(), guid);
        // The single head does not deliver the sort, so the record keeps its 0 although the row
        // holds 12.
        EXPECT_EQ(r.Sort(), head == dbs.HostContext().FSelectHeadSingle ? 0 : 12);
        EXPECT_EQ(r.MyEdit(), 45000.5);
        // The row has one time, LastChange, and it fills both stamps.
        EXPECT_EQ(r.PcEdit().GetValue(), 45000.5);
    }
}

TEST(VarnokRecordBase, CopiesOfTheHostContextOpenBooksOfTheirOwn)
{
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    {
        std::unique_ptr<TSyncDataContextVK> copy = dbs.HostContext().CreateCopy();
        EXPECT_EQ(copy->FMain, &dbs.Main());
        // The copy borrows the main database. If it owned it, the end of this block would free it
        // and the count below would read a dead handler.
        EXPECT_FALSE(copy->FOwnsMainDatabase);
        ASSERT_TRUE(copy->OpenBook(OtherBookGuID));
        EXPECT_EQ(copy->Data()->FilePath(), dbs.BookPath(2));
        // Opening the second book in the copy must leave the original on its first one.
        EXPECT_EQ(dbs.HostContext().Data()->FilePath(), dbs.BookPath(1));
    }
    // The main database outlives the copy.
    EXPECT_EQ(dbs.Main().CalcInt32(QStringLiteral("SELECT COUNT(*) FROM [Tagebuch]"), 0), 2);
}

class DocumentFile : public TestRecord<TSyncFullFile>
{
public:
    DocumentFile()
        : TestRecord(TDataInfo::Get(vkRepoFile))
    {
    }
    // Only the name is given here; the "/Files/" in front of it comes from the record's type.
    QString DeviceFileName() const override { return QStringLiteral("plan.pdf"); }
    void CheckOtherPath(TSyncOtherContext &, TSyncReferences &) override { }
};

TEST(VarnokRecordBase, FileRecordsLieInTheirTypesDeviceFolder)
{
    RegisterVarnokDataInfos();
    DocumentFile file;
    // True although the record was given no content.
    EXPECT_TRUE(file.HasFileContent());
    EXPECT_EQ(file.DeviceFilePath(), QStringLiteral("/Files/plan.pdf"));
}

} // namespace

namespace {

// The statements that take numbers carry them as parameters, never in their text.
TEST(VarnokRecordBase, NumbersAreBoundNotSpliced)
{
    YearScope year(2016);
    auto recording = std::make_shared<db::TRecording>();
    // The scope has to stand before FromHost is called, so that the handler works on the recording
    // and needs no server.
    db::TRecordingBackendScope scope(recording);
    recording->OnScalar(
        QStringLiteral("SELECT SERVERPROPERTY('Edition')"), QStringLiteral("Standard Edition"));
    recording->OnScalar(
        QStringLiteral("SELECT SERVERPROPERTY('ProductVersion')"), QStringLiteral("16.0.1000.6"));
    recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('EngineEdition')"), 2);
    recording->On(QStringLiteral("SELECT RubrikKode, SpaltenKode, Begriff FROM Rubriklisten WHERE "
                                 "RubrikKode=:p1 AND SpaltenKode=:p2 AND LanguageCode=:p3 ORDER BY "
                                 "Reihenfolge, Begriff"),
        db::TScriptedResult::Table({ QStringLiteral("RubrikKode"), QStringLiteral("SpaltenKode"),
                                       QStringLiteral("Begriff") },
            {}));
    recording->SetTables({ QStringLiteral("BesprechungsProtokollDaten") });
    recording->SetFields(QStringLiteral("BesprechungsProtokollDaten"), { QStringLiteral("Stand") });
    auto main = db::TDatabaseHandler::FromHost(db::dhtSqlServer, QStringLiteral("server"),
        QStringLiteral("Varnok"), QStringLiteral("sa"), QStringLiteral("pw"), false);
    TSyncDataContextVK context(main.get(), false);
    const QString maxSql
        = QStringLiteral("SELECT MAX([Reihenfolge]) FROM [Tagesleistung] WHERE [BerichtID]=:p1");
    // The scripted maximum is 41, so the new row has to come out with 42.
    recording->OnScalar(maxSql, 41);
    // Drops what the setup has run, so that the list below holds just the statements of the two
    // calls under test.
    recording->ClearCalls();

    Row row(vkLeistung);
    row.SetGuID(NewGuID());
    // With 0 the row counts as new, and that is what makes AddHostHeadValues ask for the highest
    // sort.
    row.LocalID = 0;
    db::TDatabaseValues values;
    row.AddHostHeadValues(context, values, 5);
    EXPECT_EQ(values.Items(QStringLiteral("Reihenfolge")).toLongLong(), 42);

    TSyncTextContext texts(1033, &context, {}, {}, {});
    texts.ProcessCategory(8);

    QList<QVariantList> bound;
    for (const db::TRecordedCall &call : recording->Calls())
        if (call.Kind == QLatin1String("Execute")) {
            // A digit straight after an equals sign would be a spliced number. "=:p1" passes,
            // because a colon follows.
            EXPECT_FALSE(call.Sql.contains(QRegularExpression(QStringLiteral("=\\d"))))
                << call.Sql.toStdString();
            bound << call.Values;
        }
    // In the order of the calls: the parent 5 of the sort query, then the three values of the
    // category query, the last of them the 1033 passed to the text context.
    EXPECT_EQ(bound, (QList<QVariantList> { { qint64(5) }, { 6, 1, 1033 } }));
}

} // namespace
