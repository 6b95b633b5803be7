/*
 * Supplies the comparison tests with data that takes the real path through SQLite. Rows given as
 * plain structs are written to a table, a storage reads them back in the same order and builds a
 * tree of meta items, and two such trees are bound into one comparison tree. The types must be
 * registered before the first load, because loading looks them up. Row order carries meaning: it
 * fixes the item IDs, and a folder has to be written before its children to be found.
 */
#include "SyncCompareSupport.h"

#include "sync/core/DataInfo.h"
#include "sync/core/GuidParse.h"
#include "sync/core/SyncTreeData.h"

#include <QDir>

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace synctest {

void RegisterTestTypes()
{
    TDataInfo::Initialise();
    // With hashAt 1 a type is indexed by GUID at the root, which LoadMeta relies on when it looks
    // up parents of type 500; 0 leaves a type out of that index.
    const auto add = [](int type, int hashAt, bool removeOnEmpty) {
        TDataInfoValues v = TDataInfoValues::Create(type, hashAt, 0);
        v.LocalDatabase = new TDatabaseInfo(QStringLiteral("LocalT%1").arg(type), false);
        v.OtherDatabase = new TDatabaseInfo(QStringLiteral("OtherT%1").arg(type), false);
        v.DataTypeName = QStringLiteral("Type%1").arg(type);
        v.IsSelectable = true;
        v.IsStatusable = true;
        v.IsComparable = true;
        v.NeedGuID = true;
        v.RemoveOnEmpty = removeOnEmpty;
        v.ButtonVisibility = svShow;
        v.StatusVisibility = svShow;
        v.DirectionOnButton = true;
        TDataInfo::Add(v);
    };
    add(500, 1, false);
    add(501, 1, false);
    add(502, 0, false);
    add(503, 1, true);
}

namespace {

// Closes the connection when the scope is left, by an exception too. SQLite refuses to close while
// statements are open, so the users finalise theirs first.
struct TDb
{
    sqlite3 *db = nullptr;
    explicit TDb(const QString &Path)
    {
        // One thread per connection, as in the raw scan it is measured against.
        if (sqlite3_open_v2(Path.toUtf8().constData(), &db,
                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            throw std::runtime_error("cannot open");
    }
    ~TDb() { sqlite3_close(db); }
};

} // namespace

// Drops an old table first, so the same path can be written again. The inserts share one
// transaction, which spares a commit per row, and keep the list order, which the load repeats
// through rowid.
void WriteMetaFile(const QString &Path, const QList<TMetaRow> &Rows)
{
    TDb db(Path);
    sqlite3_exec(db.db,
        "DROP TABLE IF EXISTS Meta; CREATE TABLE Meta (guid TEXT, parent TEXT, type INTEGER, "
        "sort INTEGER, myedit REAL, pcedit REAL, state INTEGER, name TEXT, linktype INTEGER, "
        "link TEXT); BEGIN",
        nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(
        db.db, "INSERT INTO Meta VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    for (const TMetaRow &row : Rows) {
        const QByteArray guid = row.guid.toByteArray(), parent = row.parent.toByteArray();
        const QByteArray name = row.name.toUtf8(), link = row.link.toByteArray();
        sqlite3_bind_text(insert, 1, guid.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, parent.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, row.type);
        sqlite3_bind_int(insert, 4, row.sort);
        sqlite3_bind_double(insert, 5, row.myEdit);
        sqlite3_bind_double(insert, 6, row.pcEdit);
        sqlite3_bind_int(insert, 7, row.state);
        sqlite3_bind_text(insert, 8, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 9, row.linkType);
        sqlite3_bind_text(insert, 10, link.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db.db, "COMMIT", nullptr, nullptr, nullptr);
}

TTestStorage::TTestStorage(const QString &Path, TSyncSide Side, TSyncStorageType Type)
    : TSyncStorage(nullptr, -1, Type, false)
    , FPath(Path)
{
    FTreeSide = Side;
}

// Creates one item per row and numbers the items from 1 in row order. A table that cannot be
// queried gives lsFailed, an empty one lsLoaded without items.
TSyncLoadState TTestStorage::LoadMeta(bool, TSyncMetaItem *Parent)
{
    TDb db(FPath);
    sqlite3_stmt *select = nullptr;
    if (sqlite3_prepare_v2(db.db,
            "SELECT guid, parent, type, sort, myedit, pcedit, state, name, linktype, link "
            "FROM Meta ORDER BY rowid",
            -1, &select, nullptr)
        != SQLITE_OK)
        return lsFailed;
    int count = 0;
    const auto text = [&](int column) {
        return QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(select, column)));
    };
    // The texts end in a zero byte: their length is counted here rather than asked for in
    // another call into the library.
    const auto textView = [&](int column) {
        // Points into memory that SQLite keeps only until the next step, which is why the parent's
        // text is copied into lastParentText for the comparison with later rows.
        const char *value = reinterpret_cast<const char *>(sqlite3_column_text(select, column));
        return value ? std::string_view(value) : std::string_view();
    };
    // GUIDs read as the app storage's statements read them.
    const auto uuid = [&](std::string_view Text) {
        return ParseGuid(QUtf8StringView(Text.data(), qsizetype(Text.size())));
    };
    // Rows come folder by folder: the last parent found serves the rows that follow it, and
    // while its text repeats it is neither parsed nor looked up again.
    std::string lastParentText;
    bool haveLastParent = false;
    TSyncMetaItem *lastParent = Parent;
    int lastType = 0;
    TDataInfo *lastInfo = nullptr;
    while (sqlite3_step(select) == SQLITE_ROW) {
        const QUuid guid = uuid(textView(0));
        const std::string_view parentView = textView(1);
        // For rows with the parents A, A, B, A the lookup runs three times: the repeated A is
        // served from lastParent, the last one is not, as just one parent is kept.
        if (!haveLastParent || parentView != lastParentText) {
            const QUuid parentGuid = uuid(parentView);
            // Parents are folders, which the meta tree itself indexes by GUID at the root.
            TSyncMetaItem *parent = nullptr;
            // A null parent, or one that no folder read so far has, puts the item directly under
            // the root. A child written before its folder is therefore not refused but lands at
            // the top.
            if (parentGuid.isNull() || !Parent->TryGetItem(500, parentGuid, parent))
                parent = Parent;
            lastParentText.assign(parentView);
            haveLastParent = true;
            lastParent = parent;
        }
        TSyncMetaItem *parent = lastParent;
        const int type = sqlite3_column_int(select, 2);
        if (type != lastType) {
            lastType = type;
            lastInfo = TDataInfo::Get(type);
        }
        // The item's slot in the GUID index is fetched now, and is there once the rest of the
        // row has been read.
        parent->PrefetchNode(lastInfo, guid);
        TSyncMetaItem *item
            = TSyncMetaItem::CreateItem(parent, type, ++count, sqlite3_column_int(select, 3),
                sqlite3_column_double(select, 4), sqlite3_column_double(select, 5), guid, text(7));
        item->SetDataState(sqlite3_column_int(select, 6));
        if (sqlite3_column_int(select, 8) != 0)
            item->SetLink(QUuid(text(9)), sqlite3_column_int(select, 8), false);
    }
    // Finalised before the hook, which may throw; then only the connection is left to close, and
    // TDb does that.
    sqlite3_finalize(select);
    if (FailAfterLoad)
        FailAfterLoad();
    return lsLoaded;
}

// The tree refers to RootNode and both storages without owning them, so they have to outlive it.
// The three pointers should come in empty: the storages are replaced first, while an old tree
// would still refer to the freed ones. On false, what was made so far stays in them.
bool LoadComparison(const QString &Dir, const QList<TMetaRow> &Local, const QList<TMetaRow> &Other,
    TSyncTreeNode &RootNode, std::unique_ptr<TTestStorage> &LocalStorage,
    std::unique_ptr<TTestStorage> &OtherStorage, std::unique_ptr<TSyncTreeRoot> &Root)
{
    const QString localPath = QDir(Dir).filePath(QStringLiteral("local.db3"));
    const QString otherPath = QDir(Dir).filePath(QStringLiteral("other.db3"));
    WriteMetaFile(localPath, Local);
    WriteMetaFile(otherPath, Other);
    LocalStorage = std::make_unique<TTestStorage>(localPath, syncSideLocal, syncLocal);
    OtherStorage = std::make_unique<TTestStorage>(otherPath, syncSideOther, syncNetwork);
    Root = std::make_unique<TSyncTreeRoot>(&RootNode);
    Root->SetLocalStorage(LocalStorage.get());
    Root->SetOtherStorage(OtherStorage.get());
    for (TTestStorage *storage : { LocalStorage.get(), OtherStorage.get() }) {
        TSyncMetaItem *meta = LoadStorageMeta(storage);
        if (!meta)
            return false;
        BindLoadedStorage(storage, meta, Root.get());
    }
    return true;
}

} // namespace synctest
