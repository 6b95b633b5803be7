// A device's app database read as the other side of a comparison: the input's edits (any
// bytes in any column of its tables, see ChecklistFile.h) change a copy of an app database
// that holds what the host holds, and the library window's load sequence runs on it: the meta
// trees of both sides loaded, bound to one tree root with a status pass, and the automatic
// choice made on every top row.
#include "../ChecklistFile.h"

#include "checklists/model/ChecklistSchema.h"
#include "platform/pictures/PictureComponent.h"
#include "sync/core/AppContext.h"
#include "sync/core/PictureDllHandler.h"
#include "sync/core/SyncFull.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncStorageIOHandler.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/storages/SyncDataContextPX.h"
#include "sync/storages/SyncLocalStoragePX.h"
#include "sync/storages/SyncPellixData.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/storages/SyncSQLiteStoragePX.h"
#include "sync/texts/SyncLanguage.h"

#include <QFile>
#include <QUuid>

#include <memory>

using namespace synchronisation;

namespace {

// The checklist product's storages without its network handler.
class TFuzzContext : public TSynContext
{
public:
    bool UsesProjectRegister() override { return false; }
    std::int32_t GetSelectRootType() override { return pxRootData; }
    QString GetSelectRootText() override { return QStringLiteral("Alle Projekte"); }
    TSyncFullData *CreateEmptyData(std::int32_t TypeID) override
    {
        // Gives up ownership: the caller receives a raw pointer and has to delete the object.
        return CreatePellixFullData(TypeID).release();
    }
    std::unique_ptr<TSyncStorage> CreateLocalStorage() override
    {
        return std::make_unique<TSyncLocalStoragePX>();
    }
    std::unique_ptr<TSyncStorage> CreateStorage(
        TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO) override
    {
        return std::make_unique<TSyncSQLiteStoragePX>(std::move(IO), StorageType, false);
    }
};

// A new random value on each call, so the inserted rows carry different identifiers in each
// process.
QString guid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Shared by the created and changed columns of the rows inserted below, so that their times give
// no difference among them.
const QVariant Stamp(45400.5);

// The host: one sample list, and a folder with a project that holds a copied fill of it
// (every row of the list at the fill's top, the first text row with a value).
std::unique_ptr<db::TDatabaseHandler> makeHost(const QString &path)
{
    using checklists::ChecklistDatabase;
    // CreateSampleData is handed no database, so this global has to be set before it runs. The
    // handler is moved out afterwards, which leaves the global empty and makes the caller the
    // owner.
    ChecklistDatabase = db::TDatabaseHandler::FromFile(db::dftSqlite, path);
    checklists::CreateChecklistTables(*ChecklistDatabase, false);
    checklists::CreateSampleData(false, true, { 0 });
    std::unique_ptr<db::TDatabaseHandler> made = std::move(ChecklistDatabase);
    db::TDatabaseHandler &host = *made;
    // Lists and fills share Type 4; a fill is the one whose ListID names its list. The lookup runs
    // before the fill below is inserted, so it can only find a sample list.
    const qint64 list = host.CalcInt64(
        QStringLiteral("SELECT MIN([ID]) FROM [Strukture] WHERE [Type] = 4"), 0);
    const QString tree = QStringLiteral(
        "INSERT INTO [Strukture] ([UniqueID], [ParentID], [ProjID], [ListID], [Type], [State], "
        "[Text], [Created], [ChangedItem], [ChangedData]) VALUES (:p1, :p2, :p3, :p4, :p5, "
        ":p6, :p7, :p8, :p9, :p10)");
    const QVariant null;
    // The three inserts form a chain: each returns its new row ID, which the next one uses as its
    // parent. Their order therefore cannot change.
    const qint64 folder = host.ExecSQL(tree,
        { guid(), -2, null, null, null, null, QStringLiteral("Baustellen"), Stamp, Stamp, Stamp },
        db::erInsertedID);
    const qint64 project = host.ExecSQL(tree,
        { guid(), folder, null, null, 1, 2, QStringLiteral("Halle 3"), Stamp, Stamp, Stamp },
        db::erInsertedID);
    // The project is both parent and ProjID here, while ListID ties the fill to the sample list it
    // was made from.
    const qint64 fill = host.ExecSQL(tree,
        { guid(), project, project, list, 4, 1, QStringLiteral("Begehung"), Stamp, Stamp, Stamp },
        db::erInsertedID);
    db::TDatabaseQuery *rows = host.OpenSQL(
        QStringLiteral("SELECT [Type], [Sort], [Text], [Note] FROM [Checklists] WHERE "
                       "[ListID] = :p1 AND [CopyState] = 0 ORDER BY [ID]"),
        { list });
    // The rows are collected and the query closed before anything is inserted, because the copies
    // go into the very table being read.
    QList<QVariantList> copies;
    for (; !rows->Eof(); rows->Next())
        copies.append({ rows->Fields(0).Value(), rows->Fields(1).Value(), rows->Fields(2).Value(),
            rows->Fields(3).Value() });
    rows->Close();
    bool valued = false;
    for (const QVariantList &row : copies) {
        // Eight bound values fill fourteen columns: :p4 serves all four time columns, and the
        // constants are written out. ParentID 0 drops the list's nesting, and CopyState 2 sets the
        // copies apart from the list's own rows, which have 0.
        const qint64 own = host.ExecSQL(
            QStringLiteral("INSERT INTO [Checklists] ([UniqueID], [ParentID], [ItemID], "
                           "[ListID], [FillID], [CopyState], [Created], [ChangedItem], "
                           "[ChangedData], [ChangedSort], [Type], [Sort], [Text], [Note]) VALUES "
                           "(:p1, 0, 0, :p2, :p3, 2, :p4, :p4, :p4, :p4, :p5, :p6, :p7, :p8)"),
            { guid(), list, fill, Stamp, row[0], row[1], row[2], row[3] }, db::erInsertedID);
        // Only the first row of Type 3 gets a value. The value's ItemID is the copied row's new
        // ID, not that of the list's row it came from.
        if (!valued && row[0].toInt() == 3) {
            valued = true;
            host.ExecSQL(QStringLiteral("INSERT INTO [Values] ([UniqueID], [ItemID], [ListID], "
                                        "[FillID], [ValueID], [CopyState], [Type], [Data], "
                                        "[Sort]) VALUES (:p1, :p2, :p3, :p4, :p5, 2, 1, '4,5', 1)"),
                { guid(), own, list, fill, guid() });
        }
    }
    return made;
}

// The app database: the app's tables with the host's rows in them.
void makeApp(const QString &path, const QString &hostPath)
{
    auto app = db::TDatabaseHandler::FromFile(db::dftSqlite, path);
    checklists::CreateChecklistTables(*app, true);
    app->ExecSQL(QStringLiteral("ALTER TABLE [Images] ADD [DeviceFileName] TEXT"));
    const QString meta
        = QStringLiteral("INSERT INTO [DatabaseMeta] ([name], [value]) VALUES (:p1, :p2)");
    app->ExecSQL(meta, { QStringLiteral("version"), QStringLiteral("29") });
    app->ExecSQL(meta, { QStringLiteral("instance"), guid() });
    app->ExecSQL(meta, { QStringLiteral("min_sync"), QStringLiteral("1.0") });
    // With both files on one connection, each table can be copied by a single statement instead of
    // row by row through the program.
    app->ExecSQL(QStringLiteral("ATTACH DATABASE :p1 AS [host]"), { hostPath });
    for (const QString &table : { QStringLiteral("Strukture"), QStringLiteral("Checklists"),
             QStringLiteral("Values"), QStringLiteral("Images") }) {
        QStringList columns;
        // Keeps only the column names that both sides have. If the app had A, B, C and the host B,
        // C, D, the list would be B, C; an app column without a counterpart keeps its default.
        db::TDatabaseQuery *info = app->OpenSQL(
            QStringLiteral("SELECT [a].[name] FROM pragma_table_info(:p1) AS [a] JOIN "
                           "pragma_table_info(:p1, 'host') AS [b] ON [a].[name] = [b].[name]"),
            { table });
        for (; !info->Eof(); info->Next())
            columns << fuzzsupport::quoted(info->FieldAsString(0, QString()));
        info->Close();
        const QString list = columns.join(QLatin1Char(','));
        // The same column list stands on both sides, so values match by name even where the tables
        // order their columns differently. Passing both texts to one arg() call replaces them in a
        // single pass, so a percent sign in a column name is not expanded again.
        app->ExecSQL(QStringLiteral("INSERT INTO [main].[%1] (%2) SELECT %2 FROM [host].[%1]")
                         .arg(table, list));
    }
    app->ExecSQL(QStringLiteral("DETACH DATABASE [host]"));
}

// What survives from run to run: the path the app database is rewritten to, its unedited bytes,
// and the table descriptions that guide the edits.
struct Setup
{
    QString appPath;
    QByteArray appBytes;
    std::vector<fuzzsupport::ChecklistTable> tables;
};

const Setup &setup()
{
    // Built once, on the first input, since creating the databases for each run would be far
    // slower than rewriting one file.
    static const Setup made = [] {
        fuzzsupport::StartApplication();
        checklists::SetLanguages(checklists::LanguageGerman, checklists::LanguageGerman);
        SetLanguage(SyncLanguageGerman);
        const QString folder = fuzzsupport::WorkFolder();
        checklists::ProgramPath = folder + QStringLiteral("/program/");
        checklists::DataPath = folder + QStringLiteral("/data");
        checklists::TempPath = checklists::DataPath + QStringLiteral("/Temp");
        QDir().mkpath(checklists::TempPath);
        QDir().mkpath(folder + QStringLiteral("/device/Images"));
        QDir().mkpath(folder + QStringLiteral("/sync"));
        const QString hostPath = folder + QStringLiteral("/Data.db3");
        // These three are static because raw pointers to them are handed on and used long after
        // this lambda returns. Statics are destroyed in reverse order, so the context goes before
        // the host it points to.
        static std::unique_ptr<db::TDatabaseHandler> host = makeHost(hostPath);
        static TSyncDataContextPX context(host.get(), false);
        static TFuzzContext product;
        RegisterPellixDataInfos();
        TSyncAppData::SetDataType(syncPellixData);
        TAppContext::SynContext = &product;
        SetProductDataContext(syncPellixData, &context);
        LoadPictureDll(platform::pictures::BuiltInPictureComponent());
        TAppContext::ThumbSize = 150;
        TAppContext::TempPath = folder + QStringLiteral("/sync/");
        SyncWindowOptions().JitLoading = false;

        Setup s;
        const QString templatePath = folder + QStringLiteral("/template.db3");
        makeApp(templatePath, hostPath);
        {
            // The inner scope releases the handler before the file is read as plain bytes below.
            auto app = db::TDatabaseHandler::FromFile(db::dftSqlite, templatePath);
            s.tables = fuzzsupport::TablesOf(*app);
        }
        QFile file(templatePath);
        if (!file.open(QIODevice::ReadOnly))
            fuzzsupport::Fail("cannot read the app database");
        s.appBytes = file.readAll();
        s.appPath = folder + QStringLiteral("/device/AppData.db3");
        return s;
    }();
    return made;
}

} // namespace

// Only the app file is renewed for each input; the host database stays open and is shared by all
// runs. Each run edits the app file, loads and binds both sides, makes the automatic choice and
// then takes everything down.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Setup &s = setup();
    // SQLite would roll a journal left by an earlier run back into the freshly written file, and
    // the run would not start from the template.
    QFile::remove(s.appPath + QStringLiteral("-journal"));
    fuzzsupport::WriteWorkFile(QStringLiteral("device/AppData.db3"), s.appBytes);
    {
        // This handler has to be gone before the storage below opens the same path, hence the
        // scope.
        auto app = db::TDatabaseHandler::FromFile(db::dftSqlite, s.appPath);
        // One transaction for the whole set of edits spares SQLite a commit per statement.
        app->BeginTransaction();
        fuzzsupport::InputReader input { data, size };
        fuzzsupport::ApplyEdits(*app, input, s.tables,
            { QStringLiteral("Strukture"), QStringLiteral("Checklists"), QStringLiteral("Values"),
                QStringLiteral("Images"), QStringLiteral("DatabaseMeta") },
            24);
        app->CommitTransaction();
    }

    // Declared before the root, which keeps its address, so that it outlives it.
    TSyncTreeNode rootNode;
    auto root = std::make_unique<TSyncTreeRoot>(&rootNode);
    std::unique_ptr<TSyncStorage> local = TAppContext::GetLocalStorage();
    std::unique_ptr<TSyncStorage> other = TAppContext::GetStorage(s.appPath);
    root->SetLocalStorage(local.get());
    root->SetOtherStorage(other.get());
    bool bound = true;
    // A side that fails does not end the loop: the other one is still loaded and bound.
    for (TSyncStorage *storage : { local.get(), other.get() }) {
        TSyncMetaItem *meta = LoadStorageMeta(storage);
        if (!meta) {
            // a side that cannot be loaded says so
            FUZZ_CHECK(storage->LoadState() == lsFailed);
            bound = false;
            continue;
        }
        try {
            BindLoadedStorage(storage, meta, root.get());
        } catch (const std::exception &) {
            // Edited content may make the binding throw, but the storage must then report the
            // failure in its state as well.
            FUZZ_CHECK(storage->LoadState() == lsFailed);
            bound = false;
        }
    }
    // The edits touch only the app file, so the host side has to load whatever the input was.
    FUZZ_CHECK(local->LoadState() != lsFailed);
    // The choice compares both sides, so it is made only when both are bound. Messages are turned
    // off because nobody is there to answer them.
    if (bound) {
        for (int i = 0; i < root->ItemCount(); ++i) {
            TSyncSelectInfo info(root->Items(i), true, true, syncToAuto);
            info.ShowMessages = false;
            root->Items(i)->AutoSelect(info);
        }
    }
    // The root was given plain pointers to both storages, so it has to go first. Left to the end
    // of the scope, reverse declaration order would destroy the storages before it.
    root.reset();
    other.reset();
    local.reset();
    return 0;
}
