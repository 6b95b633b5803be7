// The checklist storages on real databases: the host storage on a checklist database made by
// the checklist program's code, the app storage over a backup folder holding an app database
// and its Images folder.

#include "PellixTestDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncFull.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/storages/SynContextPX.h"
#include "sync/storages/SyncLocalStoragePX.h"
#include "sync/storages/SyncMetaListPX.h"
#include "sync/storages/SyncMetaLoaderPX.h"
#include "sync/storages/SyncPellixData.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/storages/SyncSQLiteStoragePX.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

#include "db/RecordingBackend.h"
#include "platform/rtl/Streams.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace pellixtest;

namespace {

// An unreadable file gives a marker that no hex digest can equal, so a database that disappeared
// between two calls shows up as a difference.
QByteArray fileHash(const QString &Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// One line per item below Item: depth, parent, type, GUID, text, data state, item type and
// link. Rows that their statements give unordered may come in any order.
void dumpTree(const TSyncMetaItem *Item, int Depth, QStringList &Lines)
{
    // Item itself gets no line; its children start at the given depth. Carrying the parent's GUID
    // in each line keeps the structure comparable after the lines have been sorted.
    for (int i = 0; i < Item->ItemCount(); ++i) {
        const TSyncMetaItem *child = Item->Items(i);
        Lines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                     .arg(Depth)
                     .arg(Item->GuID().toString(QUuid::WithoutBraces))
                     .arg(child->TypeID())
                     .arg(child->GuID().toString(QUuid::WithoutBraces))
                     .arg(child->DisplayText())
                     .arg(child->DataState())
                     .arg(child->TagInt())
                     .arg(child->LinkGuID().toString(QUuid::WithoutBraces));
        dumpTree(child, Depth + 1, Lines);
    }
}

// Sorting makes two trees equal even when their siblings stand in a different order. A test that
// cares about order has to walk the items itself, as childTypes() and rowPictures() do.
QStringList treeOf(const TSyncMetaItem *Root)
{
    QStringList lines;
    dumpTree(Root, 0, lines);
    lines.sort();
    return lines;
}

// Searches depth first and does not test Item itself. The result is borrowed from the tree, so it
// is valid only while the root's owner lives; null means that the GUID is not below Item.
const TSyncMetaItem *findItem(const TSyncMetaItem *Item, const QUuid &GuID)
{
    for (int i = 0; i < Item->ItemCount(); ++i) {
        const TSyncMetaItem *child = Item->Items(i);
        if (child->GuID() == GuID)
            return child;
        if (const TSyncMetaItem *hit = findItem(child, GuID))
            return hit;
    }
    return nullptr;
}

// Looks at the direct children only and keeps their order, so it can check which group comes
// first, which the sorted lines of treeOf() cannot.
QList<std::int32_t> childTypes(const TSyncMetaItem *Item)
{
    QList<std::int32_t> types;
    for (int i = 0; i < Item->ItemCount(); ++i)
        types << Item->Items(i)->TypeID();
    return types;
}

// Makes the fixture's checklist database the running product's host database.
class HostProductScope
{
public:
    // The initialisers read the old product type and switch before the body overwrites them. The
    // data context has no saved value: the destructor sets it to null.
    explicit HostProductScope(PellixTestDatabases &Data)
        : FOldType(TSyncAppData::DataType())
        , FOldSwitch(TAppContext::SynContext)
    {
        TSyncAppData::SetDataType(syncPellixData);
        SetProductDataContext(syncPellixData, &Data.HostContext());
        TAppContext::SynContext = &FSwitch;
    }
    // Undoes the constructor's steps in reverse. The global pointer to FSwitch is replaced here,
    // before the member itself is destroyed, so nothing keeps pointing into a dead object.
    ~HostProductScope()
    {
        TAppContext::SynContext = FOldSwitch;
        SetProductDataContext(syncPellixData, nullptr);
        TSyncAppData::SetDataType(FOldType);
    }

private:
    TSyncAppDataType FOldType;
    TSynContext *FOldSwitch;
    TSynContextPX FSwitch;
};

// Keeps logged lines in memory so that a test can compare them. Level and exception are dropped;
// LogEx puts the caption in front of the extra text, so tests that care about the extra text
// compare the end of a line.
class LoggedLines : public ISyncLogSink
{
public:
    bool DebugLogging() const override { return false; }
    void Log(TSyncLogLevel, const QString &, const QString &Text) override { Lines << Text; }
    void LogEx(TSyncLogLevel, const QString &Caption, const std::exception &,
        const QString &Extra) override
    {
        Lines << Caption + QLatin1Char(' ') + Extra;
    }
    QStringList Lines;
};

} // namespace

// Gives each test a fresh host and app database and makes the host database the current product's.
// Tests fill the app side themselves with CopyAll() or Copy(), and then reach it through
// appStorage().
class SyncStoragesPX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests compare German message texts, so the language must be set before a storage
        // produces one.
        SetLanguage(SyncLanguageGerman);
        data.CreateHost();
        data.CreateApp();
        // The scope registers the fixture's host context, so the host database has to be created
        // first.
        scope = std::make_unique<HostProductScope>(data);
        oldJit = SyncWindowOptions().JitLoading;
        // With loading on demand switched off, one load fills the whole tree; otherwise lists
        // would stay empty until opened and the tree comparisons would miss their rows.
        SyncWindowOptions().JitLoading = false;
    }
    void TearDown() override
    {
        SyncWindowOptions().JitLoading = oldJit;
        // Unregisters the host context while the databases behind it still exist.
        scope.reset();
    }

    // The app side as the window gets it for a backup folder.
    std::unique_ptr<TSyncStorage> appStorage()
    {
        // The fixture's own connection must not hold the file while the storage replaces it.
        data.App().Close();
        // The storage is chosen from the path alone, so this also exercises the recognition of a
        // backup folder's database.
        return TAppContext::GetStorage(data.AppPath());
    }
    // The cast is not checked at run time, so pass only a storage that came from appStorage().
    TSyncSQLiteStoragePX *app(const std::unique_ptr<TSyncStorage> &Storage)
    {
        return static_cast<TSyncSQLiteStoragePX *>(Storage.get());
    }
    // Holds the app database open just for the query, so that a storage can replace the file
    // before and after it. Each row comes back as one string with its columns separated by '|'.
    QStringList appRows(const QString &Sql)
    {
        data.App().Open(data.AppPath());
        const QStringList rows = data.AppRows(Sql);
        data.App().Close();
        return rows;
    }

    // Declared before the scope, so it is destroyed after it: the scope refers to the host context
    // that lives in here.
    PellixTestDatabases data;
    std::unique_ptr<HostProductScope> scope;
    bool oldJit = true;
};

TEST_F(SyncStoragesPX, HostTreeHoldsBothStructureTreesWithRowsAndPictures)
{
    std::unique_ptr<TSyncStorage> host = TAppContext::GetLocalStorage();
    ASSERT_NE(dynamic_cast<TSyncLocalStoragePX *>(host.get()), nullptr);
    TSyncMetaItem *root = LoadStorageMeta(host.get());
    ASSERT_NE(root, nullptr);
    // LoadStorageMeta() hands over a raw pointer, which the caller must own. Nothing between the
    // load and this line can leave the test with a tree still to be freed, since the assertion
    // only fails on null.
    std::unique_ptr<TSyncMetaItem> owner(root);
    EXPECT_EQ(host->LoadState(), lsLoaded);

    ASSERT_EQ(childTypes(root), (QList<std::int32_t> { pxRootTemplates, pxRootData }));
    EXPECT_EQ(root->Items(0)->ID(), -1);
    EXPECT_EQ(root->Items(0)->Sort(), 1);
    EXPECT_EQ(root->Items(1)->ID(), -2);

    // The design list below the templates: its header group and its rows.
    const TSyncMetaItem *design = findItem(root->Items(0), QUuid::fromString(DesignListGuID));
    ASSERT_NE(design, nullptr);
    EXPECT_EQ(design->TypeID(), pxListTemplate);
    ASSERT_GT(design->ItemCount(), 1);
    EXPECT_EQ(design->Items(0)->TypeID(), pxFolderLayouts);
    // Starts at 1 because item 0 is the header group. The assertion above guarantees at least one
    // more child, so the loop cannot pass by doing nothing.
    for (int i = 1; i < design->ItemCount(); ++i)
        EXPECT_EQ(design->Items(i)->TypeID(), pxListItemTemplate);

    // The project holds the two fills: the linked one flat and pointing to its design, the
    // copied one with header and miscellaneous groups and its own rows with a picture.
    const TSyncMetaItem *project = findItem(root->Items(1), QUuid::fromString(ProjectGuID));
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->TypeID(), pxProject);
    const TSyncMetaItem *linked = findItem(project, QUuid::fromString(LinkFillGuID));
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->TypeID(), pxListLink);
    EXPECT_EQ(linked->LinkGuID(), QUuid::fromString(DesignListGuID));
    EXPECT_GT(linked->ItemCount(), 0);
    // In a linked fill, rows and pictures are siblings without children of their own, unlike the
    // copied fill, where pictures hang below their rows.
    for (int i = 0; i < linked->ItemCount(); ++i) {
        EXPECT_TRUE(linked->Items(i)->TypeID() == pxListItemLink
            || linked->Items(i)->TypeID() == pxListImageLink);
        EXPECT_EQ(linked->Items(i)->ItemCount(), 0);
    }
    const TSyncMetaItem *copied = findItem(project, QUuid::fromString(CopyFillGuID));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->TypeID(), pxListCopy);
    ASSERT_GT(copied->ItemCount(), 2);
    EXPECT_EQ(copied->Items(0)->TypeID(), pxFolderLayouts);
    EXPECT_EQ(copied->Items(1)->TypeID(), pxFolderMisc);
    int pictures = 0;
    // Field 2 of a line is the item type. It stands before the display text, so a '|' inside a
    // text cannot shift it. Each comparison adds 0 or 1 to the count.
    for (const QString &line : treeOf(copied))
        pictures += line.section(QLatin1Char('|'), 2, 2).toInt() == pxListImageProject;
    EXPECT_EQ(pictures, 2);

    // Every call of the window reloads the host tree.
    EXPECT_TRUE(host->NeedMetaLoading());
}

TEST_F(SyncStoragesPX, AppTreeOverABackupFolderEqualsTheHostTree)
{
    // Copies the host's records to the app, so both sides start with the same content and any
    // difference between the trees comes from the loading.
    data.CopyAll(data, true);
    std::unique_ptr<TSyncStorage> host = TAppContext::GetLocalStorage();
    std::unique_ptr<TSyncMetaItem> hostRoot(LoadStorageMeta(host.get()));
    ASSERT_TRUE(hostRoot);

    std::unique_ptr<TSyncStorage> storage = appStorage();
    EXPECT_EQ(storage->StorageType(), syncBackup);
    EXPECT_TRUE(storage->IsMyPath(data.AppPath()));
    std::unique_ptr<TSyncMetaItem> appRoot(LoadStorageMeta(storage.get()));
    ASSERT_TRUE(appRoot);
    EXPECT_EQ(storage->LoadState(), lsLoaded);
    EXPECT_EQ(storage->InitState(), syncInitOK);
    // Unlike the host storage, the app storage remembers the state of the file it has read and
    // asks for a reload only after a change.
    EXPECT_FALSE(storage->NeedMetaLoading());
    EXPECT_FALSE(app(storage)->IsLocalCopyOpen());

    const QStringList hostTree = treeOf(hostRoot.get());
    const QStringList appTree = treeOf(appRoot.get());
    // Two empty trees would be equal too; the lower limit makes sure that the comparison below has
    // something to compare.
    EXPECT_GT(hostTree.size(), 40);
    EXPECT_TRUE(hostTree == appTree) << PellixTestDatabases::Difference(hostTree, appTree);

    // A later load of a node below the root finds it filled and leaves it.
    const TSyncMetaItem *design = findItem(appRoot.get(), QUuid::fromString(DesignListGuID));
    ASSERT_NE(design, nullptr);
    const int before = design->ItemCount();
    EXPECT_EQ(storage->LoadMeta(true, const_cast<TSyncMetaItem *>(design)), lsLoaded);
    EXPECT_EQ(design->ItemCount(), before);
}

namespace {

// Every fill row of the tree below Item with the pictures below it, each row as
// "row GUID: picture GUID, ..." (in child order), where each row's pictures stand among its
// children, and rows out of sort order.
void rowPictures(const TSyncMetaItem *Item, QStringList &Rows)
{
    // The rows below one parent come in the order of their sort numbers.
    std::int32_t lastSort = std::numeric_limits<std::int32_t>::min();
    for (int i = 0; i < Item->ItemCount(); ++i) {
        const TSyncMetaItem *child = Item->Items(i);
        if (child->TypeID() == pxListItemProject) {
            // A break in the order adds an extra line. The expected lists contain no such line, so
            // the comparison fails even though the lines are sorted later.
            if (child->Sort() < lastSort)
                Rows << QStringLiteral("out of order below ")
                        + Item->GuID().toString(QUuid::WithoutBraces);
            lastSort = child->Sort();
        }
        if (child->TypeID() == pxListItemProject) {
            QStringList pictures;
            // Becomes true when another child follows a picture. For the children picture, row the
            // line ends in "(rows after pictures)" and no longer equals the expected one; for row,
            // picture it stays unmarked.
            bool rowAfterPicture = false;
            for (int k = 0; k < child->ItemCount(); ++k) {
                if (child->Items(k)->TypeID() == pxListImageProject)
                    pictures << child->Items(k)->GuID().toString(QUuid::WithoutBraces);
                else
                    rowAfterPicture = rowAfterPicture || !pictures.isEmpty();
            }
            Rows << child->GuID().toString(QUuid::WithoutBraces) + QStringLiteral(": ")
                    + pictures.join(QStringLiteral(", "))
                    + (rowAfterPicture ? QStringLiteral(" (rows after pictures)") : QString());
        }
        // Descends into every child, so rows inside groups or below other rows get their own line,
        // while a row's line names just the pictures directly below it.
        rowPictures(child, Rows);
    }
}

} // namespace

// A fill's rows and pictures come from one query each over the fill: each row holds exactly
// the rows and pictures whose parent it is, rows by sort number, pictures by ID after the
// rows, on both sides; pictures of another fill's rows stay out.
TEST_F(SyncStoragesPX, FillRowsHoldTheirOwnPicturesInOrder)
{
    const qint64 fill = data.HostID(QStringLiteral("Strukture"), CopyFillGuID);
    // Picks two further rows of the copied fill besides the one the fixture already uses for
    // pictures, so that three rows of one fill compete for the pictures.
    const QStringList pictureRows = data.HostRows(
        QStringLiteral("SELECT [ID] FROM [Checklists] WHERE [FillID] = :p1 AND [Type] IN (3, 5) "
                       "AND [ID] <> :p2 ORDER BY [ID] LIMIT 2"),
        { fill, data.CopyPictureRowID });
    ASSERT_EQ(pictureRows.size(), 2);
    // A row of the other fill. Its picture goes into the same Images table and must not turn up
    // below the copied fill.
    const QString linkedRow = data.HostRows(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE "
                                                           "[FillID] = :p1 AND [Type] = 3 LIMIT 1"),
                                      { data.HostID(QStringLiteral("Strukture"), LinkFillGuID) })
                                  .value(0);
    ASSERT_FALSE(linkedRow.isEmpty());
    // Interleaved, so that the rows' pictures are not neighbours by ID.
    const QByteArray jpeg = PellixTestDatabases::Jpeg(8, 6, 0);
    // The first row gets the first and the fourth picture, with pictures of two other rows between
    // them. A reader that merely took neighbouring pictures together would split or mix them.
    for (const qint64 row : { pictureRows[0].toLongLong(), data.CopyPictureRowID,
             pictureRows[1].toLongLong(), pictureRows[0].toLongLong(), linkedRow.toLongLong() })
        data.AddHostPicture(row, jpeg, QStringLiteral("Bild"));
    data.CopyAll(data, true);

    // Builds the same lines as rowPictures() from plain query results. Column 0 links a picture to
    // its row, and the order of the picture query is kept within a line. Passing each GUID through
    // QUuid removes differences in braces and case.
    const auto expected = [](const QStringList &RowsOf, const QStringList &PicturesOf) {
        QStringList lines;
        for (const QString &row : RowsOf) {
            const QString id = row.section(QLatin1Char('|'), 0, 0);
            QStringList pictures;
            for (const QString &picture : PicturesOf)
                if (picture.section(QLatin1Char('|'), 0, 0) == id)
                    pictures << QUuid::fromString(picture.section(QLatin1Char('|'), 1, 1))
                                    .toString(QUuid::WithoutBraces);
            lines << QUuid::fromString(row.section(QLatin1Char('|'), 1, 1))
                         .toString(QUuid::WithoutBraces)
                    + QStringLiteral(": ") + pictures.join(QStringLiteral(", "));
        }
        lines.sort();
        return lines;
    };
    // The fill rows the tree shows: the header rows, and the others at the top, in the
    // miscellaneous group or below a group row.
    const QString rowsSql = QStringLiteral(
        "SELECT r.[ID], r.[UniqueID] FROM [Checklists] AS r LEFT JOIN [Checklists] AS p ON p.[ID] "
        "= r.[ParentID] WHERE r.[FillID] = %1 AND ((r.[Type] = 1 AND r.[ParentID] = 0) OR "
        "(r.[Type] <> 1 AND (r.[ParentID] IN (0, -1) OR p.[Type] = 2)))");
    // Reads the pictures of all fills. The lambda above keeps those whose parent is among the
    // given rows, so the linked fill's picture drops out of the expectation.
    const QString picturesSql
        = QStringLiteral("SELECT [ParentID], [UniqueID] FROM [Images] ORDER BY [ID]");

    // The sorted row lines of the copied fill in the tree of a storage.
    const auto loaded = [](TSyncStorage *Storage) {
        QStringList lines;
        std::unique_ptr<TSyncMetaItem> root(LoadStorageMeta(Storage));
        const TSyncMetaItem *found
            = root ? findItem(root.get(), QUuid::fromString(CopyFillGuID)) : nullptr;
        // Without a tree or without the fill the list stays empty, and the comparison with the
        // expected lines reports the failure.
        if (found)
            rowPictures(found, lines);
        lines.sort();
        return lines;
    };

    std::unique_ptr<TSyncStorage> host = TAppContext::GetLocalStorage();
    const QStringList hostLines = loaded(host.get());
    EXPECT_EQ(hostLines, expected(data.HostRows(rowsSql.arg(fill)), data.HostRows(picturesSql)));
    // A comma occurs only in a line with at least two pictures. The first picked row receives two
    // above; the other line belongs to a row that got one and had some before.
    EXPECT_EQ(hostLines.filter(QStringLiteral(", ")).size(), 2)
        << hostLines.join(u'\n').toStdString();

    std::unique_ptr<TSyncStorage> storage = appStorage();
    const QStringList appLines = loaded(storage.get());
    EXPECT_EQ(appLines, hostLines);
    // The app database assigns its own row IDs, so the fill is looked up by GUID instead of
    // reusing the host's ID. Stripping braces and lowering case makes the stored notation
    // irrelevant.
    const QString appFillID = appRows(QStringLiteral("SELECT [ID] FROM [Strukture] WHERE "
                                                     "lower(trim([UniqueID], '{}')) = '%1'")
                                          .arg(CopyFillGuID))
                                  .value(0);
    EXPECT_EQ(appLines, expected(appRows(rowsSql.arg(appFillID)), appRows(picturesSql)));
}

// The rows of a fill below one parent come by sort number, rows without one first and rows of
// one number by ID, on both sides: the fill's one query leaves the order to the reader.
TEST_F(SyncStoragesPX, FillRowsBelowOneParentComeBySortNumberThenID)
{
    const qint64 fill = data.HostID(QStringLiteral("Strukture"), CopyFillGuID);
    // The parent with the most rows, its rows by ID.
    const QString rowsOfParent = QStringLiteral(
        "SELECT [ID] FROM [Checklists] WHERE [FillID] = :p1 AND [Type] <> 1 AND [ParentID] = "
        "(SELECT [ParentID] FROM [Checklists] WHERE [FillID] = :p1 AND [Type] <> 1 GROUP BY "
        "[ParentID] ORDER BY COUNT(*) DESC, [ParentID] LIMIT 1) ORDER BY [ID]");
    const QStringList rows = data.HostRows(rowsOfParent, { fill });
    // Four rows are the least that give a tie, a lower number and a row without a number at the
    // same time.
    ASSERT_GE(rows.size(), 4);
    // Against the ID order: falling numbers, a tie, and one row without a number.
    for (int i = 0; i < rows.size(); ++i) {
        // With four rows the numbers are 100, 100, none, 90. The expected order is then the third
        // row, the fourth, the first and the second: the empty number leads, and the tie at 100
        // falls back to the ID.
        const QVariant sort = i == rows.size() - 2 ? QVariant() : QVariant(100 - (i / 2) * 10);
        data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Sort] = :p1 WHERE [ID] = :p2"),
            { sort, rows[i].toLongLong() });
    }
    data.CopyAll(data, true);

    // The GUIDs of the parent's rows as the tree holds them, and as the side's engine orders
    // them.
    const auto loaded = [](TSyncStorage *Storage, const QString &ParentGuID) {
        QStringList guids;
        std::unique_ptr<TSyncMetaItem> root(LoadStorageMeta(Storage));
        // An empty parent GUID means that the rows have no parent row, so they are expected
        // directly below the fill.
        const TSyncMetaItem *parent = root
            ? findItem(
                root.get(), QUuid::fromString(ParentGuID.isEmpty() ? CopyFillGuID : ParentGuID))
            : nullptr;
        // The GUIDs are collected in tree order and must not be sorted here, since that order is
        // what the test compares.
        if (parent)
            for (int i = 0; i < parent->ItemCount(); ++i)
                if (parent->Items(i)->TypeID() == pxListItemProject)
                    guids << parent->Items(i)->GuID().toString(QUuid::WithoutBraces);
        return guids;
    };
    // Finds the parent through the GUID of one of its rows, because the parent's ID may differ
    // between the databases. The second column returns the parent's GUID, or nothing for rows
    // without a parent row.
    const QString orderedSql = QStringLiteral(
        "SELECT lower(trim(r.[UniqueID], '{}')), lower(trim(p.[UniqueID], '{}')) FROM "
        "[Checklists] AS r LEFT JOIN [Checklists] AS p ON p.[ID] = r.[ParentID] WHERE r.[FillID] "
        "= %1 AND r.[Type] <> 1 AND r.[ParentID] = (SELECT [ParentID] FROM [Checklists] WHERE "
        "lower(trim([UniqueID], '{}')) = lower(trim('%2', '{}'))) ORDER BY r.[Sort], r.[ID]");
    const QString firstGuID
        = data.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [ID] = :p1"),
                  { rows[0] })
              .value(0);
    const auto column = [](const QStringList &Rows, int Column) {
        QStringList values;
        for (const QString &row : Rows)
            values << row.section(QLatin1Char('|'), Column, Column);
        return values;
    };

    const QStringList hostOrder = data.HostRows(orderedSql.arg(fill).arg(firstGuID));
    // The query must find exactly the rows that were renumbered above; a different count would
    // mean that it describes another parent.
    ASSERT_EQ(hostOrder.size(), rows.size());
    std::unique_ptr<TSyncStorage> host = TAppContext::GetLocalStorage();
    EXPECT_EQ(loaded(host.get(), column(hostOrder, 1).value(0)), column(hostOrder, 0));

    const QString appFillID = appRows(QStringLiteral("SELECT [ID] FROM [Strukture] WHERE "
                                                     "lower(trim([UniqueID], '{}')) = '%1'")
                                          .arg(CopyFillGuID))
                                  .value(0);
    const QStringList appOrder = appRows(orderedSql.arg(appFillID).arg(firstGuID));
    // Checked before the load, so that a row lost while copying is not mistaken for a wrong order.
    ASSERT_EQ(appOrder.size(), rows.size());
    std::unique_ptr<TSyncStorage> storage = appStorage();
    EXPECT_EQ(loaded(storage.get(), column(appOrder, 1).value(0)), column(appOrder, 0));
}

TEST_F(SyncStoragesPX, AnswersOfTheChecklistStorages)
{
    std::unique_ptr<TSyncStorage> host = TAppContext::GetLocalStorage();
    std::unique_ptr<TSyncStorage> storage = appStorage();
    std::unique_ptr<TSyncMetaItem> hostRoot(LoadStorageMeta(host.get()));
    ASSERT_TRUE(hostRoot);
    // The typed null selects the overloads that take a tree node; SupportsSave also has one that
    // takes an item type, used further down.
    TSyncTreeData *none = nullptr;
    for (TSyncStorage *s : { host.get(), storage.get() }) {
        EXPECT_FALSE(s->SupportsDirectLoad(none));
        EXPECT_FALSE(s->SupportsDirectSave(none));
        EXPECT_FALSE(s->SupportsSave(none));
        EXPECT_TRUE(s->SupportsSave(pxListItemProject));
        EXPECT_FALSE(s->SupportsDelete(none));
        EXPECT_FALSE(s->SupportsRtf());
    }
    EXPECT_FALSE(storage->SupportsProjectnumbers());
    EXPECT_TRUE(host->SupportsConflicts());
    // Nothing is checked afterwards: the call just has to return, as an exception would fail the
    // test.
    storage->DeleteData(pxListItemProject, nullptr);

    // A text of 30 characters is shown whole. One of 31 is cut to 27 characters plus three dots,
    // which is 30 again, and an empty text stays empty.
    const struct
    {
        std::int32_t itemType;
        QString text;
        QString shown;
    } rows[] = {
        { 3, QString(30, u'a'), QString(30, u'a') },
        { 3, QString(31, u'b'), QString(27, u'b') + QStringLiteral("...") },
        { 3, QString(), QString() },
    };
    for (const auto &r : rows)
        EXPECT_EQ(TSyncMetaLoaderPX::ListRowText(r.itemType, r.text), r.shown) << r.text.size();
    QString special;
    for (std::int32_t type = 0; type < 40; ++type) {
        // Where a type has a fixed text, that text must replace the row's own "x". Types without
        // one are passed over.
        if (GetSpecialRowText(type, special)) {
            EXPECT_EQ(TSyncMetaLoaderPX::ListRowText(type, QStringLiteral("x")), special) << type;
        }
    }
}

TEST_F(SyncStoragesPX, FailedHostLoadIsLoggedWithTheItem)
{
    auto log = std::make_shared<LoggedLines>();
    SetSyncLogSink(log);
    std::unique_ptr<TSyncStorage> host = TAppContext::GetLocalStorage();
    // Rows that fail while they are read (the statements still prepare).
    data.Host().ExecSQL(QStringLiteral("ALTER TABLE [Checklists] RENAME TO [ChecklistsOld]"));
    // SQLite raises an integer overflow for abs() of the smallest 64-bit number, and does so when
    // the condition is evaluated. The view therefore has the right columns for preparing but
    // breaks when rows are read.
    data.Host().ExecSQL(QStringLiteral("CREATE VIEW [Checklists] AS SELECT * FROM [ChecklistsOld] "
                                       "WHERE abs(-9223372036854775808) > 0"));
    // The root is created by hand so that the partly filled tree can still be examined after the
    // load has failed.
    TSyncMetaItem *root = TSyncMetaItem::CreateRoot(host.get());
    std::unique_ptr<TSyncMetaItem> owner(root);
    EXPECT_EQ(host->LoadMeta(true, root), lsFailed);
    EXPECT_EQ(host->InitState(), syncInitOtherProblem);
    // Removed before the assertion below, which leaves the test when it fails and would otherwise
    // keep this sink installed for later tests.
    SetSyncLogSink(nullptr);
    ASSERT_EQ(log->Lines.size(), 1);
    // Only the end is compared, because the logger puts the caption in front of the message.
    EXPECT_TRUE(log->Lines[0].endsWith(
        QStringLiteral("Fehler beim Laden der Inhalte der lokalen Checkliste ")
        + root->DisplayText() + QStringLiteral(" {")
        + root->GuID().toString(QUuid::WithoutBraces).toLower() + QStringLiteral("}.")))
        << log->Lines[0].toStdString();
    // The structure trees made before the failure stay.
    EXPECT_EQ(childTypes(root).value(0), pxRootTemplates);
}

TEST_F(SyncStoragesPX, HostListsLoadOnDemandOnce)
{
    std::unique_ptr<TSyncStorage> host = TAppContext::GetLocalStorage();
    // SetUp() has switched this off, so it is turned on for this test; TearDown() restores the
    // value from before the test in any case.
    SyncWindowOptions().JitLoading = true;
    std::unique_ptr<TSyncMetaItem> root(LoadStorageMeta(host.get()));
    ASSERT_TRUE(root);
    auto *design
        = const_cast<TSyncMetaItem *>(findItem(root.get(), QUuid::fromString(DesignListGuID)));
    ASSERT_NE(design, nullptr);
    // The list's node exists already but has no children yet, which shows that the load stopped at
    // the list.
    EXPECT_EQ(design->ItemCount(), 0);
    // Opening the list in the window loads its rows; a second opening loads nothing.
    EXPECT_TRUE(design->LoadChildItems());
    EXPECT_EQ(design->LoadState(), lsLoaded);
    const QStringList rows = treeOf(design);
    EXPECT_GT(rows.size(), 3);
    // False means that nothing was loaded. The direct LoadMeta() call after it must also leave the
    // filled node alone, so the lines of the subtree are compared, not just their number.
    EXPECT_FALSE(design->LoadChildItems());
    EXPECT_EQ(host->LoadMeta(false, design), lsLoaded);
    EXPECT_EQ(treeOf(design), rows);

    // The same rows as a load without demand gives.
    SyncWindowOptions().JitLoading = false;
    std::unique_ptr<TSyncMetaItem> full(LoadStorageMeta(host.get()));
    ASSERT_TRUE(full);
    EXPECT_EQ(treeOf(findItem(full.get(), QUuid::fromString(DesignListGuID))), rows);
}

namespace {

// Returns a copy in the same order that lacks every reference with the given GUID, so a test can
// leave one record out of what it copies.
QList<PellixTestDatabases::RecordRef> without(
    const QList<PellixTestDatabases::RecordRef> &Refs, const QUuid &GuID)
{
    QList<PellixTestDatabases::RecordRef> rest;
    for (const auto &ref : Refs)
        if (ref.GuID != GuID)
            rest << ref;
    return rest;
}

} // namespace

TEST_F(SyncStoragesPX, DirectAccessWithoutARunCopiesARowEachWay)
{
    // The app holds everything but one picture of the copied fill.
    const QUuid picture = QUuid::fromString(data.HostPictures.value(0));
    // value(0) gives an empty string when the fixture has no picture, which would turn into a null
    // GUID and leave nothing out of the copy.
    ASSERT_FALSE(picture.isNull());
    data.Copy(data, true, without(data.Records(true), picture));
    std::unique_ptr<TSyncStorage> host = TAppContext::GetLocalStorage();
    std::unique_ptr<TSyncStorage> storage = appStorage();
    std::unique_ptr<TSyncMetaItem> appRoot(LoadStorageMeta(storage.get()));
    ASSERT_TRUE(appRoot);
    // Makes sure that the picture really is absent, so that finding its file later proves the
    // save.
    EXPECT_EQ(findItem(appRoot.get(), picture), nullptr);

    // Host to app: the picture's file is put into Images/ and the database uploaded.
    {
        std::unique_ptr<TSyncFullData> record = CreatePellixFullData(pxListImageProject);
        record->SetGuID(picture);
        std::unique_ptr<TSyncMetaRefs> hostRefs(host->GetReferences());
        std::unique_ptr<TSyncMetaRefs> appRefs(storage->GetReferences());
        // One record object carries the data across: the source finds it by the GUID set above and
        // fills it, and the target then writes it. Each side works with its own references.
        host->LoadData(record.get(), hostRefs.get(), true);
        storage->SaveData(record.get(), appRefs.get(), true);
        const QString file = QDir(data.ImagesPath()).filePath(record->DeviceFileName());
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        // The working name used for the upload must be gone once the database is in place.
        EXPECT_FALSE(QFileInfo::exists(data.Folder() + QStringLiteral("/SynData.db3")));
        EXPECT_FALSE(app(storage)->IsLocalCopyOpen());
        // The upload's change time is the storage's own: no reload asked.
        EXPECT_FALSE(storage->NeedMetaLoading());
    }

    // App to host: a row changed on the device comes back directly.
    const QString rowGuID = data.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] "
                                                         "WHERE [ID] = :p1"),
                                    { data.CopyValueRowID })
                                .value(0);
    ASSERT_FALSE(rowGuID.isEmpty());
    // The fixture's own connection plays the device here. It has to be closed again before the
    // storage next reads the file.
    data.App().Open(data.AppPath());
    data.App().Execute(
        QStringLiteral("UPDATE [Checklists] SET [Text] = 'Auf dem Gerät geändert', "
                       "[ChangedData] = '2031-01-02 03:04:05' WHERE [UniqueID] = ?1"),
        { rowGuID });
    data.App().Close();
    {
        // The device writes later than the upload, not within the same millisecond.
        QFile file(data.AppPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The file time can be set only through an open file, hence the ReadWrite open above.
        ASSERT_TRUE(file.setFileTime(
            QFileInfo(file).lastModified().addSecs(2), QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(storage->NeedMetaLoading());
    appRoot.reset(LoadStorageMeta(storage.get()));
    ASSERT_TRUE(appRoot);
    {
        std::unique_ptr<TSyncFullData> record = CreatePellixFullData(pxListItemProject);
        record->SetGuID(QUuid::fromString(rowGuID));
        std::unique_ptr<TSyncMetaRefs> hostRefs(host->GetReferences());
        std::unique_ptr<TSyncMetaRefs> appRefs(storage->GetReferences());
        // The load fetches a fresh local copy and closes it again, so the host can save the record
        // afterwards without the app database being held open.
        storage->LoadData(record.get(), appRefs.get(), true);
        EXPECT_FALSE(app(storage)->IsLocalCopyOpen());
        host->SaveData(record.get(), hostRefs.get(), true);
    }

    // A reload shows both sides alike, row by row.
    data.App().Open(data.AppPath());
    // Compares the tables themselves, including columns that the tree lines do not show.
    for (const QString table : { "Strukture", "Checklists", "Values", "Images" }) {
        const QStringList hostRows = data.Dump(true, table);
        const QStringList appRows = data.Dump(false, table);
        EXPECT_TRUE(hostRows == appRows) << table.toStdString() << "\n"
                                         << PellixTestDatabases::Difference(hostRows, appRows);
    }
    EXPECT_EQ(
        data.HostRows(
            QStringLiteral("SELECT [Text] FROM [Checklists] WHERE [UniqueID] = :p1"), { rowGuID }),
        QStringList { QStringLiteral("Auf dem Gerät geändert") });
    // The fixture opened this connection for the dumps; it must let go of the file before the
    // storage loads again.
    data.App().Close();
    std::unique_ptr<TSyncMetaItem> hostRoot(LoadStorageMeta(host.get()));
    appRoot.reset(LoadStorageMeta(storage.get()));
    ASSERT_TRUE(hostRoot && appRoot);
    const QStringList hostTree = treeOf(hostRoot.get());
    const QStringList appTree = treeOf(appRoot.get());
    EXPECT_TRUE(hostTree == appTree) << PellixTestDatabases::Difference(hostTree, appTree);
}

TEST_F(SyncStoragesPX, FailedDirectSaveLeavesTheAppDatabaseAndAsksForAReload)
{
    const QString rowGuID = data.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] "
                                                         "WHERE [ID] = :p1"),
                                    { data.CopyValueRowID })
                                .value(0);
    // The app lacks the row (and the pictures, which may hang on it).
    QList<PellixTestDatabases::RecordRef> refs;
    // Leaves out the row and all pictures, so that the save below has to insert the row and its
    // values into the app database.
    for (const auto &ref : without(data.Records(true), QUuid::fromString(rowGuID)))
        if (ref.TypeID != pxListImageProject)
            refs << ref;
    data.Copy(data, true, refs);
    // The device database refuses the row's values after the row itself was written.
    data.App().Execute(QStringLiteral("CREATE TRIGGER [Full] BEFORE INSERT ON [Values] BEGIN "
                                      "SELECT RAISE(ABORT, 'database or disk is full'); END"));
    std::unique_ptr<TSyncStorage> host = TAppContext::GetLocalStorage();
    std::unique_ptr<TSyncStorage> storage = appStorage();
    std::unique_ptr<TSyncMetaItem> appRoot(LoadStorageMeta(storage.get()));
    ASSERT_TRUE(appRoot);
    // Taken after the load and before the save, so a later difference can only come from the
    // failed save or from the calls after it.
    const QByteArray before = fileHash(data.AppPath());
    const QStringList tempBefore = QDir(TAppContext::TempPath).entryList(QDir::Files);
    // The load has left one file in the temp folder. After the failed save the folder must be
    // empty, which shows that the half-written copy was thrown away.
    ASSERT_EQ(tempBefore.size(), 1);

    std::unique_ptr<TSyncFullData> record = CreatePellixFullData(pxListItemProject);
    record->SetGuID(QUuid::fromString(rowGuID));
    std::unique_ptr<TSyncMetaRefs> hostRefs(host->GetReferences());
    std::unique_ptr<TSyncMetaRefs> appRefs(storage->GetReferences());
    host->LoadData(record.get(), hostRefs.get(), true);
    try {
        storage->SaveData(record.get(), appRefs.get(), true);
        ADD_FAILURE() << "the refused save was reported as done";
    } catch (const ETextException &ex) {
        // The outer message is the general one for the user; the reason, here the trigger's
        // refusal, travels in the inner exception.
        EXPECT_EQ(ex.Message(),
            QStringLiteral(
                "Die Daten konnten in der externen Datenquelle nicht gespeichert werden."));
        EXPECT_TRUE(ex.FunktionName().startsWith(QStringLiteral("TSyncSQLiteStoragePX.SaveData(")));
        EXPECT_TRUE(ex.InnerException() != nullptr);
    }
    // The row was already written when its values were refused. An unchanged hash shows that this
    // half-finished state stayed in the local copy and did not reach the backup folder.
    EXPECT_EQ(fileHash(data.AppPath()), before);
    EXPECT_FALSE(QFileInfo::exists(data.Folder() + QStringLiteral("/SynData.db3")));
    EXPECT_FALSE(app(storage)->IsLocalCopyOpen());
    EXPECT_TRUE(QDir(TAppContext::TempPath).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(storage->NeedMetaLoading());

    // Neither a direct load nor a run works on the discarded copy.
    std::unique_ptr<TSyncFullData> again = CreatePellixFullData(pxListItemProject);
    again->SetGuID(QUuid::fromString(rowGuID));
    EXPECT_THROW(storage->LoadData(again.get(), appRefs.get(), true), ETextException);
    EXPECT_THROW(storage->InitiateSync(nullptr), EFatalException);
    // Must cope with a run that never started: it may neither throw nor upload anything, which the
    // hash after it confirms.
    storage->FinaliseSync(nullptr);
    EXPECT_EQ(fileHash(data.AppPath()), before);

    // A fresh load makes it usable again.
    appRoot.reset(LoadStorageMeta(storage.get()));
    // Loading the tree again ends the state in which direct access and runs are refused.
    ASSERT_TRUE(appRoot);
    EXPECT_FALSE(storage->NeedMetaLoading());
}

TEST_F(SyncStoragesPX, FailedDirectLoadClosesTheCopy)
{
    data.CopyAll(data, true);
    std::unique_ptr<TSyncStorage> storage = appStorage();
    std::unique_ptr<TSyncMetaItem> appRoot(LoadStorageMeta(storage.get()));
    ASSERT_TRUE(appRoot);
    std::unique_ptr<TSyncFullData> record = CreatePellixFullData(pxListItemProject);
    // A GUID that is not among the copied records, so the load finds no row and has to report that
    // instead of returning an empty record.
    record->SetGuID(QUuid::fromString(QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c99")));
    std::unique_ptr<TSyncMetaRefs> refs(storage->GetReferences());
    try {
        storage->LoadData(record.get(), refs.get(), true);
        ADD_FAILURE() << "a missing row was loaded";
    } catch (const ETextException &ex) {
        EXPECT_EQ(ex.Message(),
            QStringLiteral("Die Daten von der externen Datenquelle konnten nicht gelesen werden."));
        // Only the start is compared, up to the opening bracket, so the test does not depend on
        // what follows it.
        EXPECT_TRUE(ex.FunktionName().startsWith(QStringLiteral("TSyncSQLiteStoragePX.LoadData(")));
    }
    // Closed again: the next direct access checks the device first.
    EXPECT_FALSE(app(storage)->IsLocalCopyOpen());
}

TEST(SyncLocalStoragePX, OfflineServerDatabaseLoadsNothing)
{
    // No server is needed: the recording backend answers the scripted queries and keeps a list of
    // the statements that were run.
    auto recording = std::make_shared<db::TRecording>();
    db::TRecordingBackendScope backend(recording);
    recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('Edition')"),
        QStringLiteral("Express Edition (64-bit)"));
    recording->OnScalar(
        QStringLiteral("SELECT SERVERPROPERTY('ProductVersion')"), QStringLiteral("14.0.1000.169"));
    recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('EngineEdition')"), 4);
    // The scripted state 6 is what the storage has to translate into syncInitDatabaseStateOffline.
    recording->OnScalar(
        QStringLiteral("SELECT [state] FROM sys.databases WHERE [name] = :p1"), 6, db::ftInteger);
    auto handler = db::TDatabaseHandler::FromConfig(db::dctSqlServer, QStringLiteral("Pellix"),
        QStringLiteral("srv"), QStringLiteral("user"), QStringLiteral("secret"), false);
    TSyncDataContextPX context(handler.get(), false);
    const TSyncAppDataType oldType = TSyncAppData::DataType();
    TSyncAppData::SetDataType(syncPellixData);
    SetProductDataContext(syncPellixData, &context);
    // Forgets the queries made while the handler and the context were set up, so the check at the
    // end sees just those caused by the load.
    recording->ClearCalls();
    {
        TSyncLocalStoragePX host;
        // Declared after the storage it belongs to, so the tree is destroyed first. The enclosing
        // block ends both before the context is unregistered.
        std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(&host));
        EXPECT_EQ(host.LoadMeta(true, root.get()), lsFailed);
        EXPECT_EQ(host.InitState(), syncInitDatabaseStateOffline);
        EXPECT_EQ(root->ItemCount(), 0);
    }
    // The context is a local variable and this test has no fixture to clean up, so the global
    // registration has to be undone here. The checks above do not leave the test early, which
    // would skip this step.
    SetProductDataContext(syncPellixData, nullptr);
    TSyncAppData::SetDataType(oldType);
    // Only the state was asked: no statement of the checklist tables ran.
    for (const QString &sql : recording->Executed())
        EXPECT_TRUE(sql.contains(QStringLiteral("sys.databases"))) << sql.toStdString();
}
