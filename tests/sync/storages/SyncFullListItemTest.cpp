// Checklist row records: values written with their row, linked rows that the host already
// holds under a GUID of its own, the save mode, captions, and the one transaction per row.

#include "PellixTestDatabases.h"

#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTypes.h"
#include "sync/storages/SyncFullListItem.h"
#include "sync/storages/SyncFullTreeItem.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

using namespace pellixtest;
using namespace synchronisation;

namespace {

// Starts each test with a host database and an app database that already holds copies of the
// host's rows. They share GUIDs, so a row read on one side can be found and changed on the other.
class ListItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        d.CreateHost(false);
        d.CreateApp();
        // Needs both databases, so it comes last.
        d.CopyAll(d, true);
    }

    QString hostGuid(qint64 ID)
    {
        // The fixture names its rows by host ID, while the app side can only be searched by GUID.
        // An unknown ID gives an empty text.
        return d
            .HostRows(
                QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [ID] = :p1"), { ID })
            .value(0);
    }

    std::unique_ptr<TSyncFullListItem> load(bool Host, const QString &GuID, std::int32_t TypeID)
    {
        return d.Load<TSyncFullListItem>(Host, GuID, TypeID);
    }

    void saveToApp(TSyncFullListItem &Record)
    {
        // New references for each save, so nothing resolved during an earlier save can hide a
        // failing lookup.
        TSyncMetaRefs refs(&d.AppContext());
        Record.Save(d.AppContext(), refs);
    }

    QStringList appValues(const QString &RowGuID)
    {
        // Gives one text per value in the form GUID|State|Data. The join goes through the row's
        // GUID because the IDs of the two databases are independent, and the second sort key
        // settles the order of values with equal Sort.
        return d.AppRows(
            QStringLiteral("SELECT v.[UniqueID], v.[State], v.[Data] FROM [Values] v JOIN "
                           "[Checklists] c ON c.[ID] = v.[ItemID] WHERE c.[UniqueID] = ?1 "
                           "ORDER BY v.[Sort], v.[UniqueID]"),
            { RowGuID });
    }

    PellixTestDatabases d;
};

} // namespace

TEST_F(ListItemTest, ValuesAreAddedChangedAndRemovedWithTheirRow)
{
    const QString row = hostGuid(d.CopyValueRowID);
    auto record = load(true, row, pxListItemProject);
    ASSERT_EQ(record->Values().size(), 3u);
    EXPECT_EQ(appValues(row).size(), 3);

    // A reference to the record's own list: the changes below are made in the record itself.
    auto &values = record->Values();
    // Copied before the erase, because afterwards index 1 holds what used to be the third value.
    const QUuid removed = values[1].UniqueID;
    values[0].Data = QStringLiteral("geändert");
    values.erase(values.begin() + 1);
    TSyncFullListItem::TValueItem added;
    added.UniqueID = QUuid::createUuid();
    added.ValueID = QUuid::createUuid();
    added.Sort = 7;
    added.ValueType = 2;
    added.Data = QStringLiteral("neu");
    values.push_back(added);
    // A copy of the value already in the list, so the new GUID, state and sort do not reach the
    // first one.
    TSyncFullListItem::TValueItem dropped = added;
    dropped.UniqueID = QUuid::createUuid();
    dropped.State = 1; // written, then deleted with the other marked values
    dropped.Sort = 8;
    values.push_back(dropped);
    // Without a known ID for the app side, the save has to find the existing row by its GUID.
    record->OtherID = -1;
    saveToApp(*record);

    const QString g0 = values[0].UniqueID.toString(QUuid::WithoutBraces);
    const QString g1 = values[1].UniqueID.toString(QUuid::WithoutBraces);
    // Of the three stored values the first was changed, the second removed and the third kept,
    // which is now at index 1. The added one follows with Sort 7, and the one with State 1 is gone
    // again, so three remain.
    EXPECT_EQ(appValues(row),
        QStringList({ g0 + QStringLiteral("|0|geändert"), g1 + QStringLiteral("|2|Wert 2"),
            added.UniqueID.toString(QUuid::WithoutBraces) + QStringLiteral("|0|neu") }));
    EXPECT_TRUE(d.AppRows(QStringLiteral("SELECT 1 FROM [Values] WHERE [UniqueID] = ?1"),
                     { removed.toString(QUuid::WithoutBraces) })
                    .isEmpty());
    // Back from the app: the same values, in the same form.
    auto back = load(false, row, pxListItemProject);
    ASSERT_EQ(back->Values().size(), 3u);
    EXPECT_TRUE(back->Values()[2] == added);

    // An empty value list empties the row's values.
    values.clear();
    // The list was cleared through the reference, so this save sees a row that has no values left
    // and deletes the stored ones.
    saveToApp(*record);
    EXPECT_EQ(appValues(row), QStringList());
}

TEST_F(ListItemTest, RowAndValuesAreWrittenInOneTransaction)
{
    const QString row = hostGuid(d.CopyValueRowID);
    auto record = load(true, row, pxListItemProject);
    const QStringList before = appValues(row);
    // Two new values with one GUID: the second insert fails.
    TSyncFullListItem::TValueItem twice;
    // The other fields keep their defaults, since just the repeated GUID matters.
    twice.UniqueID = QUuid::createUuid();
    record->Values().push_back(twice);
    record->Values().push_back(twice);
    // Sets a trace: writing the row would put a stamp here. If NULL is still there after the
    // failure, the row's own update was rolled back together with the values.
    d.App().Execute(
        QStringLiteral("UPDATE [Checklists] SET [ChangedData] = NULL WHERE [UniqueID] = '%1'")
            .arg(row));
    // The kind of exception is left open; what counts is the state of the database afterwards.
    EXPECT_ANY_THROW(saveToApp(*record));
    EXPECT_EQ(appValues(row), before);
    EXPECT_EQ(
        d.AppRows(QStringLiteral("SELECT [ChangedData] FROM [Checklists] WHERE [UniqueID] = ?1"),
            { row }),
        QStringList({ "<NULL>" }));
    // An open transaction would block or swallow the next save on this connection.
    EXPECT_FALSE(d.App().InTransaction());
}

TEST_F(ListItemTest, FailedLookupOfANewHostRowWritesNothingAndEndsItsTransaction)
{
    // An app row new to the host whose fill the host does not know: the lookup of the fill
    // fails inside the row's transaction.
    const QString hostRow = hostGuid(d.CopyValueRowID);
    const QString appRow = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Both renames are made in the app alone. The host then knows neither the row, which makes it
    // an insert, nor its fill, which makes the lookup fail.
    d.App().Execute(QStringLiteral("UPDATE [Checklists] SET [UniqueID] = '%1' WHERE [UniqueID] = "
                                   "'%2'")
                        .arg(appRow, hostRow));
    const QString unknownFill = QUuid::createUuid().toString(QUuid::WithoutBraces);
    d.App().Execute(QStringLiteral("UPDATE [Strukture] SET [UniqueID] = '%1' WHERE [UniqueID] = "
                                   "'%2'")
                        .arg(unknownFill, CopyFillGuID));
    const qint64 rows = d.Host().CalcInt64(QStringLiteral("SELECT COUNT(*) FROM [Checklists]"), 0);
    const qint64 values = d.Host().CalcInt64(QStringLiteral("SELECT COUNT(*) FROM [Values]"), 0);

    auto record = load(false, appRow, pxListItemProject);
    // With an empty list the comparison of the value count below would prove nothing.
    ASSERT_FALSE(record->Values().empty());
    record->LocalID = -1;
    TSyncMetaRefs refs(&d.HostContext());
    try {
        record->Save(d.HostContext(), refs);
        ADD_FAILURE() << "no error";
    } catch (const ESyncException &e) {
        // The tag given to the lookup is part of the message and tells which reference could not
        // be resolved.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("ListItem->Fill")))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(d.Host().IsInTransaction());
    // The depth is checked besides the flag, so that a nested level left open is noticed too.
    EXPECT_EQ(d.Host().TransactionDepth(), 0);
    // The flag must stay unset after a failure, or callers would take the row as present on the
    // host.
    EXPECT_FALSE(record->WasSavedLocal());
    EXPECT_EQ(d.Host().CalcInt64(QStringLiteral("SELECT COUNT(*) FROM [Checklists]"), 0), rows);
    EXPECT_EQ(d.Host().CalcInt64(QStringLiteral("SELECT COUNT(*) FROM [Values]"), 0), values);

    // With its fill known the same row goes in with its values in one piece.
    d.App().Execute(QStringLiteral("UPDATE [Strukture] SET [UniqueID] = '%1' WHERE [UniqueID] = "
                                   "'%2'")
                        .arg(CopyFillGuID, unknownFill));
    // Loaded again because the first record still carries the GUID of the unknown fill.
    auto again = load(false, appRow, pxListItemProject);
    again->LocalID = -1;
    // The copied row's values carry the host row's value GUIDs.
    for (auto &value : again->Values())
        value.UniqueID = QUuid::createUuid();
    TSyncMetaRefs refsAgain(&d.HostContext());
    again->Save(d.HostContext(), refsAgain);
    EXPECT_FALSE(d.Host().IsInTransaction());
    // Exactly one row more than before both attempts, so the failed one left nothing behind.
    EXPECT_EQ(d.Host().CalcInt64(QStringLiteral("SELECT COUNT(*) FROM [Checklists]"), 0), rows + 1);
    EXPECT_EQ(d.Host().CalcInt64(QStringLiteral("SELECT COUNT(*) FROM [Values] v JOIN "
                                                "[Checklists] c ON c.[ID] = v.[ItemID] WHERE "
                                                "c.[UniqueID] = :p1"),
                  0, { appRow }),
        qint64(again->Values().size()));
}

TEST_F(ListItemTest, LinkedRowTakesOverTheHostsGuidAndTheDeviceFollows)
{
    // The app made its own row for a design row that the host's linked fill already fills.
    const QString hostRow
        = d.HostRows(QStringLiteral("SELECT c.[UniqueID] FROM [Checklists] c JOIN [Strukture] f ON "
                                    "f.[ID] = c.[FillID] WHERE "
                                    "f.[UniqueID] = :p1 AND c.[Type] = 3 ORDER BY c.[ID] LIMIT 1"),
               { LinkFillGuID })
              .value(0);
    // Without this row there would be nothing to take over, and the save would insert.
    ASSERT_FALSE(hostRow.isEmpty());
    const QString appRow = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Only GUID and text change; the app row still belongs to the same fill and design row as the
    // host's. That makes it a second row for the same place.
    d.App().Execute(QStringLiteral(
        "UPDATE [Checklists] SET [UniqueID] = '%1', [Text] = 'vom Gerät' WHERE [UniqueID] = '%2'")
                        .arg(appRow, hostRow));
    const qint64 hostRows
        = d.Host().CalcInt64(QStringLiteral("SELECT COUNT(*) FROM [Checklists]"), 0);

    auto record = load(false, appRow, pxListItemLink);
    // The save must not start from a known host ID, but discover that the place is already taken.
    record->LocalID = -1;
    TSyncMetaRefs hostRefs(&d.HostContext());
    record->Save(d.HostContext(), hostRefs);
    // Instead of inserting, the save writes into the host's row and gives the record that row's
    // GUID. The row count stays equal and the text from the device arrives under the host's GUID.
    EXPECT_TRUE(record->GuIDChanged());
    EXPECT_EQ(record->GuID(), QUuid::fromString(hostRow));
    EXPECT_EQ(d.Host().CalcInt64(QStringLiteral("SELECT COUNT(*) FROM [Checklists]"), 0), hostRows);
    EXPECT_EQ(d.HostRows(QStringLiteral("SELECT [Text] FROM [Checklists] WHERE [UniqueID] = :p1"),
                  { hostRow }),
        QStringList({ "vom Gerät" }));

    TSyncMetaRefs appRefs(&d.AppContext());
    // Runs after the host save, because only then does the record know the GUID to take over. The
    // app's row is renamed from its old GUID.
    record->SaveEdit(d.AppContext(), appRefs);
    // One row under the host's GUID and none under the old one: the row was neither duplicated nor
    // left behind.
    EXPECT_EQ(d.AppRows(QStringLiteral("SELECT COUNT(*) FROM [Checklists] WHERE [UniqueID] = ?1"),
                  { hostRow }),
        QStringList({ "1" }));
    EXPECT_TRUE(
        d.AppRows(QStringLiteral("SELECT 1 FROM [Checklists] WHERE [UniqueID] = ?1"), { appRow })
            .isEmpty());
}

TEST_F(ListItemTest, ChangesOfNameOrSortAloneWriteNothing)
{
    const QString row = hostGuid(d.CopyValueRowID);
    auto record = load(true, row, pxListItemProject);
    // Makes the app's text differ from the record's, so a full write of the row would be visible.
    d.App().Execute(
        QStringLiteral("UPDATE [Checklists] SET [Text] = 'anders' WHERE [UniqueID] = '%1'")
            .arg(row));
    // Each change is tried alone, since a set with another member could lead to a write.
    for (TSyncItmChange change : { syncItm_NameChange, syncItm_SortChange }) {
        record->SetSaveMode({ change });
        saveToApp(*record);
        EXPECT_EQ(d.AppRows(QStringLiteral("SELECT [Text] FROM [Checklists] WHERE [UniqueID] = ?1"),
                      { row }),
            QStringList({ "anders" }));
    }
    // Stamps alone go through the partial update.
    record->SetSaveMode({ syncItm_EditChange });
    // Cleared so that the stamp found afterwards must come from this save.
    d.App().Execute(
        QStringLiteral("UPDATE [Checklists] SET [ChangedData] = NULL WHERE [UniqueID] = '%1'")
            .arg(row));
    saveToApp(*record);
    // The text is still the app's own and the stamp is set. The 1 is how SQLite returns a true IS
    // NOT NULL.
    EXPECT_EQ(
        d.AppRows(QStringLiteral("SELECT [Text], [ChangedData] IS NOT NULL FROM [Checklists] WHERE "
                                 "[UniqueID] = ?1"),
            { row }),
        QStringList({ "anders|1" }));
}

TEST_F(ListItemTest, PartialUpdateOfAVanishedRowFailsWithItsStatement)
{
    const QString row = hostGuid(d.CopyValueRowID);
    auto record = load(true, row, pxListItemProject);
    // Values go first, so that none is left pointing at a row that is gone. The record still holds
    // the ID from its load.
    d.Host().ExecSQL(
        QStringLiteral("DELETE FROM [Values] WHERE [ItemID] = :p1"), { d.CopyValueRowID });
    d.Host().ExecSQL(
        QStringLiteral("DELETE FROM [Checklists] WHERE [ID] = :p1"), { d.CopyValueRowID });
    // This mode leads to the partial update, which changes an existing row and does not insert a
    // missing one.
    record->SetSaveMode({ syncItm_EditChange });
    TSyncMetaRefs refs(&d.HostContext());
    try {
        record->Save(d.HostContext(), refs);
        ADD_FAILURE() << "no error";
    } catch (const ESaveException &e) {
        // An UPDATE that matches no row is no error for SQLite. The record itself turns it into an
        // exception that names the method, the side and the statement.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral(
            "TSyncFullListItem.SaveNodeAndOrEdit(Local): No SQLITE_DONE on: UPDATE [Checklists]")))
            << e.Message().toStdString();
    }
}

TEST_F(ListItemTest, RowsWithoutValuesLeaveTheirValueRowsAlone)
{
    // A row that owns sub-rows (2) and a note row (5) load no values and keep stored ones.
    for (int type : { 2, 5 }) {
        const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const qint64 fill = d.HostID(QStringLiteral("Strukture"), CopyFillGuID);
        // Taking ListID and FillID from the structure row gives the new row valid references. The
        // call returns the ID of the inserted row, which the value below needs as its owner.
        const qint64 id = d.Host().ExecSQL(
            QStringLiteral(
                "INSERT INTO [Checklists] ([UniqueID], [ParentID], [ListID], [FillID], "
                "[CopyState], [Type], [Note], [Text]) SELECT :p1, -1, [ListID], [ID], 2, :p2, "
                "'Notiz', 'Text' FROM [Strukture] WHERE [ID] = :p3"),
            { guid, type, fill }, db::erInsertedID);
        // This value is in the database but not in the record, so the save could delete it by
        // mistake.
        d.Host().ExecSQL(
            QStringLiteral(
                "INSERT INTO [Values] ([UniqueID], [ItemID], [Data]) VALUES (:p1, :p2, 'x')"),
            { QUuid::createUuid().toString(QUuid::WithoutBraces), id });
        auto record = load(true, guid, pxListItemProject);
        EXPECT_TRUE(record->Values().empty()) << type;
        TSyncMetaRefs refs(&d.HostContext());
        // The list is empty here too, but for these types that means "not loaded" and not "no
        // values". The stored value has to survive, unlike in the test where clearing the list
        // empties the row.
        record->Save(d.HostContext(), refs);
        EXPECT_EQ(
            d.Host().CalcInt64(
                QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [ItemID] = :p1"), 0, { id }),
            1)
            << type;
    }
}

TEST_F(ListItemTest, DisplayTextOfSpecialRowsNotesAndLongTexts)
{
    const struct
    {
        int type;
        const char *text;
        const char *note;
        int language;
        const char *expected;
    } cases[] = {
        { 100, "x", "", 1031, "[Seitenkopf]" },
        { 100, "x", "", 1033, "[Page-Header]" },
        { 202, "x", "", 1031, "[Seitenumbruch]" },
        { 5, "Text", "Eine Bemerkung, die viel länger ist als dreißig Zeichen", 1033, nullptr },
        { 3, "Kurz", "Notiz", 1033, "Kurz" },
    };
    for (const auto &c : cases) {
        // Set before the record is loaded and asked, so that both steps see the language of the
        // case.
        SetLanguage(c.language);
        const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        d.Host().ExecSQL(
            QStringLiteral("INSERT INTO [Checklists] ([UniqueID], [Type], [Text], [Note]) "
                           "VALUES (:p1, :p2, :p3, :p4)"),
            { guid, c.type, QString::fromUtf8(c.text), QString::fromUtf8(c.note) });
        auto record = load(true, guid, pxListItemTemplate);
        const QString expected = c.expected ? QString::fromUtf8(c.expected)
                                            : ShortenText(QString::fromUtf8(c.note), 30);
        EXPECT_EQ(record->GetDisplayText(), expected) << c.type << " " << c.language;
    }
    // The language is a global setting and the last case leaves it at 1033, which would reach into
    // later tests.
    SetLanguage(1031);
}

TEST_F(ListItemTest, RecordsOfAnotherClassAreRefused)
{
    auto row = load(true, hostGuid(d.CopyValueRowID), pxListItemProject);
    // Never loaded: the class alone is reason enough to refuse it.
    TSyncFullTreeItem tree(pxProject);
    try {
        row->Equalise(&tree, TSyncItmChanges::All());
        ADD_FAILURE() << "equalised";
    } catch (const ETypeException &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("TSyncFullListItem cann't be equalised toTSyncFullTreeItem."));
    }
    // The opposite direction: a tree record does not accept the edit of a checklist row either.
    EXPECT_THROW(tree.ApplyEdit(row.get()), ETypeException);
}
