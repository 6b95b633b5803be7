#include "checklists/model/RowStore.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"

#include "platform/rtl/Exception.h"

#include <QSet>

#include <algorithm>
#include <functional>

namespace checklists {

namespace {

const QString RowColumns = QStringLiteral(
    "%1.[ID], %1.[UniqueID], %2.[ParentID], %2.[LayoutID], %2.[ListID], %1.[FillID], "
    "%3, %2.[Type], %2.[Sort], %2.[Text], %2.[Base], %1.[Note], %1.[Bool], %2.[Meta], "
    "%2.[State], %1.[Created], %1.[ChangedItem], %1.[ChangedData], %1.[ChangedSort], "
    "%1.[CopyState], ");

// Tree columns of the row query.
constexpr int TreeKey = 22;
constexpr int ImageParent = imagecol::ParentID;

// ForwardOnly for a result read once in order: the rows then come from the engine as they
// are read instead of being copied on open.
db::TDatabaseQuery *openListQuery(db::TDatabaseHandler &Database, const QString &Command,
    int64_t ListID, int64_t FillID, bool ForwardOnly)
{
    db::TDatabaseQuery *query = Database.GetQuery(Command, db::pbByName);
    try {
        query->SetForwardOnly(ForwardOnly);
        if (query->FindParam(QStringLiteral("p1")))
            query->SetParamVariant(QStringLiteral("p1"), QVariant(qlonglong(ListID)));
        query->SetParamVariant(QStringLiteral("p2"), QVariant(qlonglong(FillID)));
        query->Open();
    } catch (...) {
        query->Close();
        throw;
    }
    return query;
}

// Closes a pooled query when it goes out of scope.
struct QueryCloser
{
    db::TDatabaseQuery *Query;
    ~QueryCloser()
    {
        if (Query)
            Query->Close();
    }
};

struct Placed
{
    std::unique_ptr<TCheckListNode> Node;
    int64_t Key = 0; // the key children refer to (0: none)
    int64_t Parent = 0; // the parent's key
    int32_t Sort = 0;
    int64_t ID = 0;
    bool IsNote = false;
    TCheckListNode *Attached = nullptr;
};

// Where a record ends up when the rows are put in place.
enum class Fate : char { Unknown, Shown, Hidden, Walking };

// Raises when a row is its own ancestor; Entries below a row whose parent is gone are not
// shown (at the top they would look like entries of their own), and the list cannot be
// shown without losing the rows of a cycle. Each record is walked once.
void checkAncestry(const std::vector<Placed> &Entries, const std::vector<char> &Top,
    const std::vector<char> &Dropped, const QHash<int64_t, int> &ByKey)
{
    std::vector<Fate> fate(Entries.size(), Fate::Unknown);
    std::vector<size_t> walk;
    for (size_t start = 0; start < Entries.size(); ++start) {
        walk.clear();
        Fate result = Fate::Hidden;
        for (size_t at = start;;) {
            if (fate[at] == Fate::Walking)
                throw db::EDatabaseHandlerException(
                    QStringLiteral("Row %1 of the checklist rows is its own ancestor: the rows "
                                   "form a cycle and cannot be shown.")
                        .arg(Entries[at].Key));
            if (fate[at] != Fate::Unknown) {
                result = fate[at];
                break;
            }
            if (Top[at] || Dropped[at]) {
                result = Top[at] ? Fate::Shown : Fate::Hidden;
                fate[at] = result;
                break;
            }
            fate[at] = Fate::Walking;
            walk.push_back(at);
            at = size_t(ByKey.value(Entries[at].Parent));
        }
        for (size_t at : walk)
            fate[at] = result;
    }
}

} // namespace

// --- TValueIndex ---

void TValueIndex::Load(db::TDatabaseQuery &Query)
{
    Clear();
    for (Query.First(); !Query.Eof(); Query.Next()) {
        FRecords.push_back(TValueRecord::FromQuery(Query));
        FByItem[FRecords.back().ItemID].push_back(int(FRecords.size()) - 1);
    }
}

void TValueIndex::Clear()
{
    FRecords.clear();
    FByItem.clear();
}

std::vector<const TValueRecord *> TValueIndex::Records(int64_t FirstID, int64_t SecondID) const
{
    std::vector<int> positions = FByItem.value(FirstID);
    if (SecondID != 0 && SecondID != FirstID) {
        const std::vector<int> second = FByItem.value(SecondID);
        std::vector<int> merged;
        merged.reserve(positions.size() + second.size());
        std::merge(positions.begin(), positions.end(), second.begin(), second.end(),
            std::back_inserter(merged));
        positions = std::move(merged);
    }
    std::vector<const TValueRecord *> records;
    records.reserve(positions.size());
    for (int position : positions)
        records.push_back(&FRecords[size_t(position)]);
    return records;
}

// --- statements ---

namespace {

// The records of the list: a copied fill owns its records alone (they keep no link to a design,
// which may be gone), any other list by its design and fill ID.
QString listOwner(TCopyState CopyState, const QString &Alias)
{
    if (CopyState == csCopy)
        return QStringLiteral("%1[FillID] = :p2").arg(Alias);
    return QStringLiteral("%1[ListID] = :p1 AND IFNULL(%1[FillID], 0) = :p2").arg(Alias);
}

} // namespace

QString ChecklistRowQuery(TCopyState CopyState)
{
    if (ShowsDesignRows(CopyState)) {
        // The design's rows joined to the fill's answers, and the fill's own notes (ParentID
        // -1), which have no design row.
        const QString fillState = QString::number(int(CopyState));
        return QStringLiteral("SELECT ")
            + RowColumns.arg(QStringLiteral("f"), QStringLiteral("d"), QStringLiteral("d.[ID]"))
            + QStringLiteral("IFNULL(f.[HighlightBackColor], d.[HighlightBackColor]), "
                             "d.[HighlightBackColor], d.[ID], d.[ParentID], d.[Note], f.[State] "
                             "FROM [Checklists] AS d LEFT OUTER JOIN [Checklists] AS f "
                             "ON f.[ItemID] = d.[ID] AND f.[FillID] = :p2 AND f.[CopyState] = ")
            + fillState
            + QStringLiteral(" AND IFNULL(f.[State], 0) <> 1 "
                             "WHERE d.[ListID] = :p1 AND IFNULL(d.[FillID], 0) = 0 "
                             "AND IFNULL(d.[State], 0) <> 1 "
                             "UNION ALL SELECT n.[ID], n.[UniqueID], -1, 0, n.[ListID], "
                             "n.[FillID], NULL, n.[Type], n.[Sort], n.[Text], n.[Base], "
                             "n.[Note], n.[Bool], n.[Meta], n.[State], n.[Created], "
                             "n.[ChangedItem], n.[ChangedData], n.[ChangedSort], 1, "
                             "n.[HighlightBackColor], NULL, n.[ID], -1, '', n.[State] "
                             "FROM [Checklists] AS n WHERE n.[FillID] = :p2 "
                             "AND n.[ParentID] = -1 AND IFNULL(n.[State], 0) <> 1 "
                             "ORDER BY 9, 1");
    }
    return QStringLiteral("SELECT ")
        + RowColumns.arg(QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("c.[ItemID]"))
        + QStringLiteral("c.[HighlightBackColor], NULL, c.[ID], c.[ParentID], NULL, NULL "
                         "FROM [Checklists] AS c WHERE ")
        + listOwner(CopyState, QStringLiteral("c."))
        + QStringLiteral(" AND IFNULL(c.[State], 0) <> 1 ORDER BY c.[Sort], c.[ID]");
}

QString ChecklistValueQuery(TCopyState CopyState)
{
    const QString owners = ShowsDesignRows(CopyState)
        ? QStringLiteral("[ListID] = :p1 AND (IFNULL([FillID], 0) = 0 OR [FillID] = :p2)")
        : listOwner(CopyState, QString());
    return QStringLiteral(
               "SELECT [ID], [UniqueID], [ValueID], [ItemID], [ListID], [FillID], [State], "
               "[CopyState], [Type], [Data], [Sort], [Meta], "
               "CASE WHEN IFNULL([FillID], 0) = 0 THEN 0 ELSE 1 END AS [OwnerOrder] "
               "FROM [Values] WHERE ")
        + owners
        + QStringLiteral(" AND IFNULL([State], 0) <> 1 ORDER BY [OwnerOrder], [Sort], [ID]");
}

QString ChecklistImageQuery(TCopyState CopyState)
{
    return QStringLiteral(
               "SELECT [ID], [UniqueID], [ParentID], 0, [ListID], [FillID], [Sort], [Name], "
               "[Text], [Icon], [State], [CreatedFile], [CreatedData], [ChangedFile], "
               "[ChangedData], [ChangedSort], [CopyState], [HighlightBackColor] FROM [Images] "
               "WHERE ")
        + listOwner(ShowsDesignRows(CopyState) ? csItem : CopyState, QString())
        + QStringLiteral(" AND IFNULL([State], 0) <> 1 ORDER BY [Sort], [ID]");
}

// --- TRowStore ---

TRowStore::TRowStore(TTreeList &Tree, TListInfos &ListInfos)
    : FTree(Tree)
    , FListInfos(ListInfos)
{
}

void TRowStore::Load()
{
    // The rows refer to the layouts: both go before the list is read again.
    FTree.Clear();
    FListInfos.LayoutList()->Clear();
    db::TDatabaseHandler &db = rowDatabase();
    const TCopyState copyState = FListInfos.CopyState;
    const int64_t fillID = FListInfos.FillID;
    const int64_t listID = FListInfos.ListID;

    TValueIndex values;
    {
        QueryCloser valueQuery { openListQuery(
            db, ChecklistValueQuery(copyState), listID, fillID, true) };
        values.Load(*valueQuery.Query);
    }

    // Every row reads itself as its record comes, before it has its place: the rows are read
    // once, in the query's order, whatever the order of parents and children.
    std::vector<Placed> placed;
    {
        QueryCloser rows { openListQuery(db, ChecklistRowQuery(copyState), listID, fillID, true) };
        db::TDatabaseQuery &rowQuery = *rows.Query;
        for (rowQuery.First(); !rowQuery.Eof(); rowQuery.Next()) {
            const int64_t id = rowQuery.FieldAsInt64(rowcol::ID, 0);
            const int type = readContentInt32(rowQuery, rowcol::Type, 0, "Checklists", id);
            if (type == citLayout) {
                auto layout = std::make_unique<TListLayout>(&FListInfos);
                layout->Load(rowQuery);
                FListInfos.LayoutList()->Insert(std::move(layout));
                continue;
            }
            Placed entry;
            auto row = std::make_unique<TCheckListItemNode>();
            row->Load(rowQuery, values, &FListInfos);
            entry.Node = std::move(row);
            entry.Key = rowQuery.FieldAsInt64(TreeKey, 0);
            entry.Parent = rowQuery.FieldAsInt64(rowcol::ParentID, 0);
            entry.Sort = readContentInt32(rowQuery, rowcol::Sort, 0, "Checklists", id);
            entry.ID = entry.Key;
            entry.IsNote = type == citNote;
            placed.push_back(std::move(entry));
        }
    }
    // Pictures read themselves once their rows are in place (a picture holds no rows).
    const size_t firstImage = placed.size();
    QueryCloser images { openListQuery(db, ChecklistImageQuery(copyState), listID, fillID, false) };
    db::TDatabaseQuery &imageQuery = *images.Query;
    for (imageQuery.First(); !imageQuery.Eof(); imageQuery.Next()) {
        Placed entry;
        entry.Node = std::make_unique<TCheckListBildNode>();
        entry.Parent = imageQuery.FieldAsInt64(ImageParent, 0);
        entry.ID = imageQuery.FieldAsInt64(imagecol::ID, 0);
        entry.Sort = readContentInt32(imageQuery, imagecol::Sort, 0, "Images", entry.ID);
        placed.push_back(std::move(entry));
    }

    // Children by parent key in their stored order; notes and rows without a known parent go
    // to the top, notes last.
    QHash<int64_t, int> byKey;
    for (size_t i = 0; i < firstImage; ++i) {
        if (placed[i].Key > 0)
            byKey.insert(placed[i].Key, int(i));
    }
    QHash<int64_t, std::vector<int>> children;
    std::vector<int> top;
    std::vector<char> isTop(placed.size(), 0);
    // A row or picture whose parent row is gone (tombstoned by another program or a device)
    // is not shown: at the top it would look like an entry of its own.
    std::vector<char> dropped(placed.size(), 0);
    for (size_t i = 0; i < placed.size(); ++i) {
        const Placed &entry = placed[i];
        const bool hasParent = !entry.IsNote && entry.Parent > 0 && entry.Parent != entry.Key;
        if (hasParent && byKey.contains(entry.Parent)) {
            children[entry.Parent].push_back(int(i));
        } else if (hasParent) {
            dropped[i] = 1;
        } else {
            top.push_back(int(i));
            isTop[i] = 1;
        }
    }
    checkAncestry(placed, isTop, dropped, byKey);

    const auto order = [&placed](std::vector<int> &List) {
        std::stable_sort(List.begin(), List.end(), [&placed](int a, int b) {
            const Placed &x = placed[size_t(a)];
            const Placed &y = placed[size_t(b)];
            if (x.IsNote != y.IsNote)
                return y.IsNote;
            return x.Sort != y.Sort ? x.Sort < y.Sort : x.ID < y.ID;
        });
    };
    // Level by level: each sibling group in its order below its parent.
    std::vector<std::pair<TTreeListNode *, std::vector<int> *>> groups { { FTree.Root(), &top } };
    for (size_t next = 0; next < groups.size(); ++next) {
        auto [parent, list] = groups[next];
        order(*list);
        for (int index : *list) {
            Placed &entry = placed[size_t(index)];
            if (entry.Attached || !entry.Node)
                continue;
            entry.Attached = static_cast<TCheckListNode *>(parent->AddChild(std::move(entry.Node)));
            if (entry.Key > 0 && size_t(index) < firstImage) {
                auto found = children.find(entry.Key);
                if (found != children.end())
                    groups.emplace_back(entry.Attached, &found.value());
            }
        }
    }

    // Parents first, so that each row finds its parent's place and record ID.
    std::vector<TTreeListNode *> pending { FTree.Root() };
    while (!pending.empty()) {
        TTreeListNode *node = pending.back();
        pending.pop_back();
        if (auto *row = dynamic_cast<TCheckListItemNode *>(node))
            row->TakePlace();
        for (int i = node->Count() - 1; i >= 0; --i)
            pending.push_back(node->Items(i));
    }
    size_t image = firstImage;
    for (imageQuery.First(); !imageQuery.Eof(); imageQuery.Next(), ++image)
        if (placed[image].Attached)
            placed[image].Attached->Load(imageQuery, nullptr, &FListInfos);
}

QList<TCheckListNode *> TRowStore::Rows() const
{
    QList<TCheckListNode *> rows;
    for (TTreeListNode *node : FTree.AllNodes()) {
        if (auto *row = dynamic_cast<TCheckListNode *>(node))
            rows.append(row);
    }
    return rows;
}

namespace {

// A picture's tombstone, both stamps :p1 and :p2, up to the WHERE of the pictures it applies to.
QString imageTombstone()
{
    return QStringLiteral("UPDATE [Images] SET [State] = 1, [Sort] = NULL, [Name] = NULL, "
                          "[Text] = NULL, [File] = NULL, [Icon] = NULL, "
                          "[HighlightBackColor]  = NULL, [CreatedFile] = NULL, "
                          "[ChangedFile] = :p1, [ChangedSort] = :p2 WHERE ");
}

} // namespace

void TRowStore::writeTombstone(
    db::TDatabaseHandler &Database, TCheckListNode *Row, platform::rtl::TDateTime Changed)
{
    // Children first, the last child first; rows nest too deep for a recursive walk.
    std::vector<TCheckListNode *> order;
    std::vector<TCheckListNode *> pending { Row };
    while (!pending.empty()) {
        TCheckListNode *row = pending.back();
        pending.pop_back();
        order.push_back(row);
        // Reversed below: the first child taken here is written last.
        for (int i = row->Count() - 1; i >= 0; --i) {
            if (auto *child = dynamic_cast<TCheckListNode *>(row->Items(i)))
                pending.push_back(child);
        }
    }
    for (auto row = order.rbegin(); row != order.rend(); ++row)
        writeRowTombstone(Database, *row, Changed);
}

void TRowStore::writeRowTombstone(
    db::TDatabaseHandler &Database, TCheckListNode *Row, platform::rtl::TDateTime Changed)
{
    if (Row->ThisItemID() <= 0)
        return;
    const QVariant stamp = db::VarFromDateTime(Changed);
    const QVariant id = QVariant(qlonglong(Row->ThisItemID()));
    if (Row->ItemType() == citImage) {
        // Picture IDs count in table Images: they never name the owner of a Values record.
        Database.ExecSQL(imageTombstone() + QStringLiteral("[ID] = :p3"), { stamp, stamp, id });
        return;
    }
    // The row's values, and those of the linked fills' rows that refer to it, go with it.
    Database.ExecSQL(QStringLiteral("DELETE FROM [Values] WHERE [ItemID]=:p1"), { id });
    Database.ExecSQL(QStringLiteral("DELETE FROM [Values] WHERE [ItemID] IN (SELECT [ID] FROM "
                                    "[Checklists] WHERE [CopyState] = 1 AND [ItemID] = :p1)"),
        { id });
    Database.ExecSQL(
        QStringLiteral("UPDATE [Checklists] SET [State] = 1, [Sort] = NULL, [Text] = NULL, "
                       "[Base] = NULL, [Note] = NULL, [Bool] = NULL, "
                       "[HighlightBackColor]  = NULL, [ChangedItem] = :p1, [ChangedSort] = :p2, "
                       "[ParentID] = NULL WHERE ([ID] = :p3)   OR (([CopyState] = 1)   "
                       "AND ([ItemID] = :p4))"),
        { stamp, stamp, id, id });
    // The linked fills' pictures of the row hang under the design row's ID: they go with it
    // rather than stay live without a row.
    Database.ExecSQL(imageTombstone()
            + QStringLiteral("[CopyState] = 1 AND [ParentID] = :p3 AND IFNULL([State], 0) <> 1"),
        { stamp, stamp, id });
}

void TRowStore::Save(platform::rtl::TDateTime Changed)
{
    db::TDatabaseHandler &db = rowDatabase();
    const QList<TCheckListNode *> rows = Rows();
    std::vector<std::function<void()>> restores;
    QList<TCheckListNode *> tombstones;
    QList<TCheckListNode *> changed;
    // A row below a deleted row goes with it. Rows() gives parents before their children.
    QSet<const TTreeListNode *> goneWithParent;
    for (TCheckListNode *row : rows) {
        const auto *parent = dynamic_cast<const TCheckListNode *>(row->Parent());
        if (parent && (parent->ItemState() == Deleted || goneWithParent.contains(parent))) {
            goneWithParent.insert(row);
            continue;
        }
        if (!row->EditAndSave())
            continue;
        if (row->ItemState() == Deleted) {
            tombstones.append(row);
        } else if (row->ThisItemID() <= 0 || row->IsChanged()) {
            restores.push_back(row->SavePoint());
            changed.append(row);
        }
    }
    db.BeginTransaction();
    try {
        if (!ShowsDesignRows(FListInfos.CopyState)) {
            FListInfos.LayoutList()->SaveChanges(Changed);
            FListInfos.LayoutList()->ApplyChanges();
        }
        for (TCheckListNode *row : changed) {
            if (row->IsChanged())
                row->Save(Changed);
        }
        for (TCheckListNode *row : tombstones)
            writeTombstone(db, row, Changed);
        db.CommitTransaction();
    } catch (...) {
        db.RollbackTransaction();
        for (const auto &restore : restores)
            restore();
        throw;
    }
    // A row written as a tombstone takes no further part in saving, nor do the rows below it.
    for (TCheckListNode *row : tombstones) {
        std::vector<TTreeListNode *> pending { row };
        while (!pending.empty()) {
            TTreeListNode *node = pending.back();
            pending.pop_back();
            if (auto *retired = dynamic_cast<TCheckListNode *>(node))
                retired->SetEditAndSave(false);
            for (int i = 0; i < node->Count(); ++i)
                pending.push_back(node->Items(i));
        }
    }
}

} // namespace checklists
