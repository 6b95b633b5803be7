// Structure row records: stamps on load, list GUIDs from older rows, the partial updates by
// save mode (numbered markers on the host), the cached short update form, and the empty
// records of each type.

#include "PellixTestDatabases.h"

#include "db/DatabaseQuery.h"
#include "db/DatabaseTypes.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTypes.h"
#include "sync/storages/SyncFullListBild.h"
#include "sync/storages/SyncFullListItem.h"
#include "sync/storages/SyncFullTreeItem.h"
#include "sync/storages/SyncPellixData.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

using namespace pellixtest;
using namespace synchronisation;

namespace {

// gtest builds a new fixture object for each test, so a test is free to change rows on either
// side. Both sides start with the same project, folder and fill rows; a test then alters one side
// by SQL and tells from the loaded or saved value which side it came from.
class TreeItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: CopyAll works on the two databases made just before it, and the tests
        // expect the host's rows to be found on the app as well.
        d.CreateHost(false);
        d.CreateApp();
        d.CopyAll(d, true);
    }

    // Loads one row by its GUID, from the host for true and from the app for false. The caller
    // owns the record. A load that finds no row it needs throws ELoadException, as the list GUID
    // test shows, so the callers use the result without a null check.
    std::unique_ptr<TSyncFullTreeItem> load(bool Host, const QString &GuID, std::int32_t TypeID)
    {
        return d.Load<TSyncFullTreeItem>(Host, GuID, TypeID);
    }

    PellixTestDatabases d;
};

// Stamps are compared as text so that a failed check prints readable times. The text stops at
// whole seconds, so a smaller difference would go unnoticed.
QString text(platform::rtl::TDateTime Value)
{
    return SQLite3DateTimeText(Value);
}

} // namespace

// The two sides fill the PC stamp differently: a host record repeats its own [ChangedItem], while
// a device record reads [ChangedItemServer]. Each side gets a server stamp that differs from its
// [ChangedItem], so the wrong source would show at once.
TEST_F(TreeItemTest, HostLoadMirrorsItsStampsDeviceLoadKeepsThem)
{
    // With NULL in the server column, the 12:20:01 expected below can only come from the row's
    // other stamp.
    d.Host().ExecSQL(
        QStringLiteral("UPDATE [Strukture] SET [ChangedItemServer] = NULL WHERE [UniqueID] = :p1"),
        { ProjectGuID });
    // This date is far from the row's 2024 stamp and must come back unchanged, which also shows
    // that the device load shifts no hours.
    d.App().Execute(
        QStringLiteral("UPDATE [Strukture] SET [ChangedItemServer] = '2020-01-02 03:04:05' WHERE "
                       "[UniqueID] = '%1'")
            .arg(ProjectGuID));
    // The records hold local time: the host's 10:20:01 UTC is 12:20:01 in Berlin.
    auto host = load(true, ProjectGuID, pxProject);
    EXPECT_EQ(text(host->PcItemEdit()), QStringLiteral("2024-05-03 12:20:01"));
    auto device = load(false, ProjectGuID, pxProject);
    EXPECT_EQ(text(device->MyItemEdit()), QStringLiteral("2024-05-03 12:20:01"));
    EXPECT_EQ(text(device->PcItemEdit()), QStringLiteral("2020-01-02 03:04:05"));
    EXPECT_EQ(device->GetDisplayText(), QStringLiteral("Neubau Halle 3"));
    EXPECT_EQ(device->ParentGuID(), FolderGuID);
    // A project row names no project above itself. Qt treats a null and an empty string as equal,
    // so either passes here.
    EXPECT_EQ(device->ProjectGuID(), QString());
}

// When the row itself does not name its list, the load follows [ListID] and takes the GUID of the
// row it finds. If that row is missing, the type decides: a pxListLink cannot be loaded, while a
// pxListCopy loads with an empty list GUID.
TEST_F(TreeItemTest, FillWithoutListGuidTakesItFromItsListRow)
{
    const struct
    {
        const char *guid;
        std::int32_t type;
        bool listExists;
        const char *expected; // nullptr: the load fails
    } cases[] = {
        { "0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c03", pxListLink, true,
            "8ce83e65-2ad6-4884-914a-c561c339a652" },
        { "0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c04", pxListCopy, true,
            "8ce83e65-2ad6-4884-914a-c561c339a652" },
        { "0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c04", pxListCopy, false, "" },
        { "0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c03", pxListLink, false, nullptr },
    };
    for (const auto &c : cases) {
        const QString guid = QString::fromLatin1(c.guid);
        // Both columns are rewritten in every round, so the cases do not depend on each other
        // although two rows appear twice. The ID 999999 stands for a list row that does not exist;
        // the other rounds use the host's real ID of the design list.
        d.Host().ExecSQL(
            QStringLiteral(
                "UPDATE [Strukture] SET [ListGuID] = '00000000-0000-0000-0000-000000000000', "
                "[ListID] = :p1 WHERE [UniqueID] = :p2"),
            { c.listExists ? d.HostID(QStringLiteral("Strukture"), DesignListGuID) : 999999,
                guid });
        // The null pointer has to be handled before the comparison below: converted to a QString
        // it would equal the empty text of the pxListCopy case, and a failing load could not be
        // told from an empty GUID.
        if (!c.expected) {
            try {
                load(true, guid, c.type);
                // Reached only if the load did not throw. An exception of another type is not
                // caught here and fails the test through gtest.
                ADD_FAILURE() << "loaded";
            } catch (const ELoadException &e) {
                // The message quotes host statement 1001 in full, including its two spaces after
                // [UniqueID], so a change to that statement's text has to be repeated here.
                EXPECT_EQ(e.Message(),
                    QStringLiteral(
                        "No result on: SELECT [UniqueID]  FROM [Strukture] WHERE [ID] = :p1"));
            }
            continue;
        }
        EXPECT_EQ(load(true, guid, c.type)->ListGuID(), QString::fromLatin1(c.expected)) << c.guid;
    }
}

// One device record is saved under different modes onto a host row that is reset each time, and
// the three columns read back show what was written. A node change writes the parent, an edit
// change the stamps, both together write both, and a data change also writes the text. A name
// change alone leaves all three as they were.
TEST_F(TreeItemTest, SaveModeChoosesThePartialUpdate)
{
    // The app changed the project's stamps; the host moved the project to the top.
    d.App().Execute(
        QStringLiteral("UPDATE [Strukture] SET [ChangedItem] = '2025-01-01 00:00:01', [Text] = "
                       "'anders' WHERE [UniqueID] = '%1'")
            .arg(ProjectGuID));
    // The host's own ID of the folder. The record names its parent by GUID, so the save has to
    // translate it into this ID.
    const qint64 folder = d.HostID(QStringLiteral("Strukture"), FolderGuID);
    // The app's stamp is local winter time; the host keeps it as UTC, an hour earlier.
    const struct
    {
        TSyncItmChanges mode;
        const char *expected; // ParentID|ChangedItem (UTC)|Text on the host
    } cases[] = {
        { { syncItm_NameChange }, "-2|2024-05-03 10:20:01|Neubau Halle 3" },
        { { syncItm_NodeChange }, "folder|2024-05-03 10:20:01|Neubau Halle 3" },
        { { syncItm_EditChange }, "-2|2024-12-31 23:00:01|Neubau Halle 3" },
        { { syncItm_EditChange, syncItm_NodeChange }, "folder|2024-12-31 23:00:01|Neubau Halle 3" },
        { { syncItm_DataChange }, "folder|2024-12-31 23:00:01|anders" },
    };
    for (const auto &c : cases) {
        // Puts back values that differ from the app's in all three columns; without this, a column
        // written by an earlier case would look as if the current mode had written it.
        d.Host().ExecSQL(
            QStringLiteral("UPDATE [Strukture] SET [ParentID] = -2, [ChangedItem] = :p1, [Text] = "
                           "'Neubau Halle 3' WHERE [UniqueID] = :p2"),
            { db::VarFromDateTime(platform::rtl::EncodeDateTime(2024, 5, 3, 10, 20, 1, 0)),
                ProjectGuID });
        auto record = load(false, ProjectGuID, pxProject);
        // The mode has to be set before Save, which picks its statement by it.
        record->SetSaveMode(c.mode);
        TSyncMetaRefs refs(&d.HostContext());
        record->Save(d.HostContext(), refs);
        db::TDatabaseQuery *q = d.Host().OpenSQL(
            QStringLiteral(
                "SELECT [ParentID], [ChangedItem], [Text] FROM [Strukture] WHERE [UniqueID] = :p1"),
            { ProjectGuID });
        const qint64 parent = q->FieldAsInt64(0, 0);
        // The folder's ID depends on the database, so it is replaced by a word to keep the
        // expected texts fixed. After a pure node change the row reads "folder|2024-05-03
        // 10:20:01|Neubau Halle 3".
        const QString row = (parent == folder ? QStringLiteral("folder") : QString::number(parent))
            + QLatin1Char('|') + text(q->FieldAsDateTime(1, 0)) + QLatin1Char('|')
            + q->FieldAsString(2, QString());
        q->Close();
        EXPECT_EQ(row, QString::fromLatin1(c.expected)) << c.expected;
    }
}

// The host's full update has a short form without [ProjID] and a long form with it. The form is
// chosen when the statement is first built, so FAlwaysApplyParent takes effect only for statements
// built after it was set.
TEST_F(TreeItemTest, HostUpdateKeepsTheFormItWasFirstBuiltIn)
{
    const auto projectOfFill = [&] {
        return d.Host().CalcInt64(
            QStringLiteral("SELECT [ProjID] FROM [Strukture] WHERE [UniqueID] = :p1"), 0,
            { CopyFillGuID });
    };
    // Read before the marker value goes in, because the last check expects the long form to
    // restore exactly this ID.
    const qint64 project = projectOfFill();
    auto record = load(false, CopyFillGuID, pxListCopy);
    TSyncMetaRefs refs(&d.HostContext());
    // 4711 is a marker put into the host row only: it survives a save that leaves [ProjID] alone
    // and is overwritten by one that writes it.
    d.Host().ExecSQL(
        QStringLiteral("UPDATE [Strukture] SET [ProjID] = 4711 WHERE [UniqueID] = :p1"),
        { CopyFillGuID });
    record->Save(d.HostContext(), refs);
    EXPECT_EQ(projectOfFill(), 4711) << "the short form writes no references";
    // Turning the switch on does not change the cached statement ...
    d.HostContext().FAlwaysApplyParent = true;
    record->Save(d.HostContext(), refs);
    EXPECT_EQ(projectOfFill(), 4711);
    // ... until the caches are cleared.
    d.HostContext().ClearAllQueryCaches();
    // The record, the references and the switch are the same as in the save before, so the cleared
    // cache is the only cause of the new result.
    record->Save(d.HostContext(), refs);
    EXPECT_EQ(projectOfFill(), project);
}

// SaveEdit and SaveNode update an existing row by its ID and refuse a record that has none for the
// side being written: OtherID for the app, LocalID for the host.
TEST_F(TreeItemTest, RowIdChecksOfSaveEditAndSaveNode)
{
    TSyncFullTreeItem record(pxProject);
    // With a GUID set, the missing row IDs are the reason the calls below are refused.
    record.SetGuID(QUuid::fromString(ProjectGuID));
    TSyncMetaRefs appRefs(&d.AppContext());
    TSyncMetaRefs hostRefs(&d.HostContext());
    const struct
    {
        const char *expected;
        // The lambdas capture by reference and run in the loop, so the record and both reference
        // objects have to outlive the table.
        std::function<void()> call;
    } cases[] = {
        { "TSyncFullTreeItemSaveEdit(..) OtherID not avaiable.",
            [&] { record.SaveEdit(d.AppContext(), appRefs); } },
        { "TSyncFullTreeItemSaveNode(..) OtherID not avaiable.",
            [&] { record.SaveNode(d.AppContext(), appRefs); } },
        { "TSyncFullTreeItemSaveNode(..) LocalID not avaiable.",
            [&] { record.SaveNode(d.HostContext(), hostRefs); } },
    };
    for (const auto &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.expected;
        } catch (const ESaveException &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.expected));
        }
    }
    // The host keeps its own stamps.
    EXPECT_NO_THROW(record.SaveEdit(d.HostContext(), hostRefs));
    // A node save writes the parent found by GUID.
    auto device = load(false, ProjectGuID, pxProject);
    // The record was loaded before this change and still holds the folder's GUID, so SaveNode has
    // to move the row back from -2 to the folder.
    d.App().Execute(QStringLiteral("UPDATE [Strukture] SET [ParentID] = -2 WHERE [UniqueID] = '%1'")
                        .arg(ProjectGuID));
    device->SaveNode(d.AppContext(), appRefs);
    // Joining the row to its parent returns the parent's GUID, so the check does not depend on the
    // app's IDs.
    EXPECT_EQ(d.AppRows(QStringLiteral(
                            "SELECT p.[UniqueID] FROM [Strukture] a JOIN [Strukture] p ON p.[ID] = "
                            "a.[ParentID] WHERE a.[UniqueID] = ?1"),
                  { ProjectGuID }),
        QStringList({ FolderGuID }));
}

// Checks which record class is created for each row type. Types without a record of their own,
// such as the two roots, and the unknown type 10001 give a null pointer instead of an exception.
TEST(PellixDataTest, FactoryMakesTheRecordOfEachType)
{
    PellixTestDatabases d; // registers the product
    const struct
    {
        std::int32_t type;
        const char *record; // nullptr: none
    } cases[] = {
        { pxRootTemplates, nullptr },
        { pxRootData, nullptr },
        { pxFolder, "TSyncFullTreeItem" },
        { pxFolderProject, "TSyncFullTreeItem" },
        { pxFolderTemplates, "TSyncFullTreeItem" },
        { pxProject, "TSyncFullTreeItem" },
        { pxListTemplate, "TSyncFullTreeItem" },
        { pxListLink, "TSyncFullTreeItem" },
        { pxListCopy, "TSyncFullTreeItem" },
        { pxListLock, "TSyncFullTreeItem" },
        { pxFolderLayouts, nullptr },
        { pxFolderMisc, nullptr },
        { pxListItemTemplate, "TSyncFullListItem" },
        { pxListItemProject, "TSyncFullListItem" },
        { pxListImageProject, "TSyncFullListBild" },
        { pxListItemLink, "TSyncFullListItem" },
        { pxListImageLink, "TSyncFullListBild" },
        { 10001, nullptr },
    };
    for (const auto &c : cases) {
        const auto record = CreatePellixFullData(c.type);
        if (!c.record) {
            EXPECT_EQ(record, nullptr) << c.type;
            continue;
        }
        // A fatal check, because the lines below dereference the record.
        ASSERT_NE(record, nullptr) << c.type;
        // typeid of the dereferenced pointer yields the class of the object itself, not the base
        // class the factory returns.
        EXPECT_EQ(ClassNameOf(typeid(*record)), QString::fromLatin1(c.record)) << c.type;
        EXPECT_EQ(record->DataInfo()->TypeID(), c.type);
        // -1 marks a record not yet tied to a row on either side; the row ID checks of the save
        // methods rely on it.
        EXPECT_EQ(record->LocalID, -1);
        EXPECT_EQ(record->OtherID, -1);
        // Only the two picture types carry a file besides their row data.
        EXPECT_EQ(
            record->HasFileContent(), c.type == pxListImageProject || c.type == pxListImageLink);
    }
}
