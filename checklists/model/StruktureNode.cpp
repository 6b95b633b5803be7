/*
 * Implements the tree nodes that stand for rows of table Strukture, together with the rules for
 * names, types and sorting. The Load overloads all end in the longest one, which sets the fields
 * and picks the image. A positive ID means a stored row, while the two roots have the IDs -1 and
 * -2 and are not written to the database. Move and Rename update the row first and the fields
 * afterwards, so a failed update leaves the node as it was. Remove works from the children up and
 * deletes rows in a transaction before the node leaves the tree. State 1 marks a row as removed,
 * and the name check passes over such rows.
 */
#include "checklists/model/StruktureNode.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/StruktureSupport.h"

#include "db/BaseUtils.h"
#include "db/DatabaseExceptions.h"
#include "db/DatabaseHandler.h"
#include "checklists/texts/ProgramTexts.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/NaturalCompare.h"
#include "sync/utils/SyncUtiles.h"

namespace checklists {

using platform::rtl::TDateTime;

namespace {

constexpr int ImageNone = -1;
constexpr int ImageFolder = 1;
constexpr int ImageFolderOpen = 2;
// Has the same value as the open folder, so CheckImageIndex switches a root's image like that of a
// folder.
constexpr int ImageRoot = 2;
constexpr int ImageProject = 3;
constexpr int ImageList = 4;
constexpr int ImageFillLink = 5;
constexpr int ImageFillCopy = 6;
constexpr int ImageSamples = 9;
constexpr int ImageSamplesOpen = 10;

// Picks the image of a collapsed node; CheckImageIndex changes it when the node is expanded. A
// node without a kind counts as a root when its ID is negative and otherwise gets no image.
int imageIndexFor(TStruktureType kind, TCopyState copy, bool samples, int64_t id)
{
    switch (kind) {
    case stkFolder:
        return samples ? ImageSamples : ImageFolder;
    case stkProject:
        return ImageProject;
    case stkList:
        return ImageList;
    case stkFill:
        // Linked fills have their own image and a fill with csItem looks like a list. The
        // remaining states, copied and locked, share one image.
        if (copy == csLink)
            return ImageFillLink;
        return copy == csItem ? ImageList : ImageFillCopy;
    case stkNone:
        return id < 0 ? ImageRoot : ImageNone;
    }
    return ImageNone;
}

// Turns every character of a user's name that LIKE would take as a pattern into a literal.
QString likeLiteral(const QString &name)
{
    // Example: "50%_a" becomes "50!%!_a". The escape character "!" is itself escaped, and the SQL
    // must name it with ESCAPE '!'.
    QString escaped;
    escaped.reserve(name.size());
    for (QChar c : name) {
        if (c == u'!' || c == u'%' || c == u'_' || c == u'[')
            escaped += u'!';
        escaped += c;
    }
    return escaped;
}

// Gives the ID the 64-bit type that QVariant knows as qlonglong.
QVariant idValue(int64_t id)
{
    return QVariant::fromValue<qlonglong>(id);
}

} // namespace

// Access to the database for the operations on Strukture. Callers get a reference and need no null
// check, because a database that is not open raises here.
db::TDatabaseHandler &struktureDatabase()
{
    if (!ChecklistDatabase)
        throw db::EInvalidOperation(QStringLiteral("The checklist database is not open."));
    return *ChecklistDatabase;
}

TDateTime struktureNowUtc(TDateTime *localNow)
{
    // Both times come from a single reading of the clock, so the local and the UTC value mean the
    // same moment. Milliseconds are cut off before the conversion.
    const TDateTime now = synchronisation::TrimMilliseconds(platform::rtl::Now());
    if (localNow)
        *localNow = now;
    return db::ToUtcTime(now);
}

// For use inside a catch block: an error of the rollback is swallowed, so that the caller's
// following throw passes on the first one.
void rollbackQuietly(db::TDatabaseHandler &database)
{
    try {
        database.RollbackTransaction();
    } catch (...) {
        // The error that made us roll back is the one to report.
    }
}

// ---- TStruktureItemNode ----------------------------------------------------------------------

void TStruktureItemNode::Load(TStruktureTree ItemTree)
{
    // Builds a root node. The IDs -2 for the project tree and -1 for the list tree are the
    // ParentID values under which LoadStruktureTrees looks for the top rows.
    const QString name = ItemTree == stProjTree ? ProgramText(TextId::ProjectTreeRoot)
                                                : ProgramText(TextId::ListTreeRootLoaded);
    Load(ItemTree, stkNone, csItem, 0, 0, 0, name, QString(), QString(),
        ItemTree == stProjTree ? -2 : -1, 0, 0, 0);
}

void TStruktureItemNode::Load(TStruktureTree ItemTree, const db::TDatabaseQuery &Query)
{
    // The column numbers follow the SELECT in LoadStruktureTrees: 0 is ID, 3 is Type, 6 to 8 are
    // the three change times, 9 is Text and 12 is ListGuID. A column inserted there shifts the
    // numbers here.
    TStruktureType kind = stkNone;
    TCopyState copy = csItem;
    SplitStruktureType(Query.FieldAsInt32(3, 0), kind, copy);
    Load(ItemTree, kind, copy, Query.FieldAsDateTime(6, 0), Query.FieldAsDateTime(7, 0),
        Query.FieldAsDateTime(8, 0), Query.FieldAsString(9, QString()),
        Query.FieldAsString(2, QString()), Query.FieldAsString(12, QString()),
        Query.FieldAsInt64(0, 0), Query.FieldAsInt64(1, 0), Query.FieldAsInt64(10, 0),
        Query.FieldAsInt64(11, 0));
}

void TStruktureItemNode::Load(const TStruktureItemNode &From)
{
    Load(From.FTree, From.FType, From.FCopy, From.FItemEdit, From.FDataEdit, From.FMetaEdit,
        From.Text(), From.FGuID, From.FListGuID, From.FID, From.FParentID, From.FListID,
        From.FProjID);
    // Must come after the long Load, which resets FOriginal to null. The pointer does not own the
    // source node, so it is valid only as long as that node exists.
    FOriginal = const_cast<TStruktureItemNode *>(&From);
}

void TStruktureItemNode::Load(TStruktureTree ItemTree, TStruktureType Kind, TCopyState CopyState,
    TDateTime ItemTime, TDateTime DataTime, TDateTime MetaTime, const QString &Name,
    const QString &GuID, const QString &ListGuID, int64_t ID, int64_t ParentID, int64_t ListID,
    int64_t ProjID)
{
    FOriginal = nullptr;
    FTree = ItemTree;
    FType = Kind;
    FCopy = CopyState;
    FItemEdit = ItemTime;
    FDataEdit = DataTime;
    FMetaEdit = MetaTime;
    // The time shown is the latest of the three, so an edit of the item, its data or its meta part
    // counts alike.
    FShowEdit = db::MaxDateTime3(ItemTime, DataTime, MetaTime);
    FGuID = GuID;
    FListGuID = ListGuID;
    FID = ID;
    FParentID = ParentID;
    FListID = ListID;
    FProjID = ProjID;
    // The samples folder is recognised by its fixed GUID, not by its name. This has to be known
    // before the image is chosen below.
    FIsSamplesFolder = GuID == SamplesFolderGuID;
    SetValue(0, Name);
    SetImageIndex(imageIndexFor(Kind, CopyState, FIsSamplesFolder, ID));
}

// Tells whether a new child of this kind may be added; CreateItem relies on it. Lists and fills
// fall into the default case and hold nothing.
bool TStruktureItemNode::Supports(TStruktureType Kind) const
{
    switch (FType) {
    case stkFolder:
        return Kind == stkFolder || Kind == stkProject || Kind == stkList || Kind == stkFill;
    case stkProject:
        return Kind == stkFolder || Kind == stkFill;
    case stkNone:
        // Only the two roots; a row of an unknown type holds nothing.
        return FID < 0 && (Kind == stkFolder || Kind == stkProject || Kind == stkList);
    default:
        return false;
    }
}

// Searches this node and its descendants depth first and stops at the first match. A child of
// another node class is passed over together with what lies below it.
bool TStruktureItemNode::Contains(const TStruktureTypes &Types) const
{
    if (Types.Contains(FType))
        return true;
    for (int i = 0; i < Count(); ++i) {
        if (auto *child = dynamic_cast<const TStruktureItemNode *>(Items(i));
            child && child->Contains(Types))
            return true;
    }
    return false;
}

void TStruktureItemNode::CheckImageIndex(bool Expanded)
{
    // Works from the current image instead of the kind, so images without an open and a closed
    // form stay unchanged.
    const int image = ImageIndex();
    if (image == ImageFolder || image == ImageFolderOpen)
        SetImageIndex(Expanded ? ImageFolderOpen : ImageFolder);
    else if (image == ImageSamples || image == ImageSamplesOpen)
        SetImageIndex(Expanded ? ImageSamplesOpen : ImageSamples);
}

// Walks upwards to the nearest node of the kind, beginning with this node if IncludeSelf is set.
// The walk ends at the top or at a node of another class, with null if nothing matched.
TStruktureItemNode *TStruktureItemNode::GetParent(TStruktureType Kind, bool IncludeSelf) const
{
    const TTreeListNode *start = IncludeSelf ? this : Parent();
    for (auto *node = dynamic_cast<const TStruktureItemNode *>(start); node;
         node = dynamic_cast<const TStruktureItemNode *>(node->Parent())) {
        if (node->FType == Kind)
            return const_cast<TStruktureItemNode *>(node);
    }
    return nullptr;
}

int64_t TStruktureItemNode::GetParentID(TStruktureType Kind, bool IncludeSelf) const
{
    const TStruktureItemNode *node = GetParent(Kind, IncludeSelf);
    // 0 means no such ancestor. The roots have negative IDs, so a caller that needs a stored row
    // tests for above 0, as CreateItem does.
    return node ? node->FID : 0;
}

TStruktureItemNode *TStruktureItemNode::ParentNode() const
{
    return dynamic_cast<TStruktureItemNode *>(Parent());
}

QString TStruktureItemNode::ParentGuID() const
{
    const TStruktureItemNode *parent = ParentNode();
    return parent ? parent->FGuID : QString();
}

// Shared by the data and meta times. The field changes whether or not the value is stored; the row
// is written only if the node has one and SaveToDatabase is set.
void TStruktureItemNode::setEditTime(
    TDateTime &Field, const QString &Column, TDateTime Value, bool SaveToDatabase)
{
    Field = Value;
    // Only moves forward: an older Value changes the field but not the time shown.
    FShowEdit = db::MaxDateTime(FShowEdit, Value);
    if (FID > 0 && SaveToDatabase) {
        db::TDatabaseValues values;
        values.AddDateTime(Column, Value);
        struktureDatabase().Update(QStringLiteral("Strukture"), values, FID, false);
    }
}

void TStruktureItemNode::SetDataEditTime(TDateTime Value, bool SaveToDatabase)
{
    setEditTime(FDataEdit, QStringLiteral("ChangedData"), Value, SaveToDatabase);
}

void TStruktureItemNode::SetMetaEditTime(TDateTime Value, bool SaveToDatabase)
{
    setEditTime(FMetaEdit, QStringLiteral("ChangedMeta"), Value, SaveToDatabase);
}

void TStruktureItemNode::SaveExpanded(bool Value)
{
    CheckImageIndex(Value);
    // Roots have no row, so their expanded state changes the image and is not stored.
    if (FID > 0) {
        db::TDatabaseValues values;
        values.Add(QStringLiteral("Expanded"), Value ? 1 : 0);
        struktureDatabase().Update(QStringLiteral("Strukture"), values, FID, false);
    }
}

// Stores a new parent for the row and takes over its ID and the time. The node's place in the tree
// is not changed here.
void TStruktureItemNode::Move(TStruktureItemNode *NewParent)
{
    // A parent with ID 0 is refused because it stands for no row, while the negative IDs of the
    // roots are valid targets. Moving to the present parent does nothing, so the change time
    // stays.
    if (FID <= 0 || !NewParent || NewParent->FID == 0 || NewParent->FID == FParentID)
        return;
    const TDateTime nowUtc = struktureNowUtc();
    db::TDatabaseValues values;
    values.Add(QStringLiteral("ParentID"), static_cast<long long>(NewParent->FID));
    values.AddDateTime(QStringLiteral("ChangedItem"), nowUtc);
    struktureDatabase().Update(QStringLiteral("Strukture"), values, FID, true);
    FParentID = NewParent->FID;
    FItemEdit = nowUtc;
    FShowEdit = db::MaxDateTime(FShowEdit, nowUtc);
}

void TStruktureItemNode::Rename(const QString &Name)
{
    // The comparison respects letter case, so a change from "abc" to "ABC" goes on to be saved.
    if (FID <= 0 || Name == Text())
        return;
    // The node's own ID is left out of the check. Otherwise a change of letter case alone would
    // collide with the node's own row.
    CheckStruktureNameUnique(FType, Name, FParentID, FID);
    const TDateTime nowUtc = struktureNowUtc();
    db::TDatabaseValues values;
    values.Add(QStringLiteral("Text"), Name);
    values.AddDateTime(QStringLiteral("ChangedItem"), nowUtc);
    struktureDatabase().Update(QStringLiteral("Strukture"), values, FID, true);
    SetValue(0, Name);
    FItemEdit = nowUtc;
    FShowEdit = db::MaxDateTime(FShowEdit, nowUtc);
}

// Removes the node with everything below it and tells whether it was removed. With ShouldDelete
// the row is deleted, otherwise it stays behind with State 1. Called on a root, it still removes
// the children and then answers false.
bool TStruktureItemNode::Remove(bool ShouldDelete)
{
    // Children go for good, whatever ShouldDelete says; each in a transaction of its own.
    for (int i = Count() - 1; i >= 0; --i) {
        // The loop runs backwards because a removed child leaves the list, which would shift the
        // indexes of those after it.
        if (auto *child = dynamic_cast<TStruktureItemNode *>(Items(i)))
            child->Remove(true);
    }
    // A child that could not be removed keeps its parent alive. Children removed before that stay
    // removed, since their transactions are already committed.
    if (HasChildren() || FID <= 0)
        return false;

    db::TDatabaseHandler &database = struktureDatabase();
    database.BeginTransaction();
    try {
        // False means a kind that cannot be removed; the transaction is still open then and has to
        // be ended here.
        if (!removeRows(database, ShouldDelete)) {
            database.RollbackTransaction();
            return false;
        }
        database.CommitTransaction();
    } catch (...) {
        rollbackQuietly(database);
        throw;
    }
    // Only a committed removal takes the node out of the tree.
    Delete();
    return true;
}

// Deletes the rows that depend on this item and then the item's own row, or marks that row. It
// must run inside the caller's transaction, because a stop halfway would leave the tables out of
// step.
bool TStruktureItemNode::removeRows(db::TDatabaseHandler &Database, bool ShouldDelete)
{
    const QVariantList id = { idValue(FID) };
    switch (FType) {
    case stkFolder:
    case stkProject:
        break;
    case stkList: {
        // Linked and locked fills read this design's rows and hold nothing else worth keeping:
        // they go with the design, as tombstones for the devices. Copied fills keep their rows.
        const QString fills = QStringLiteral("SELECT [ID] FROM [Strukture] WHERE [ListID]=:p1 AND "
                                             "[Type] IN (3, 5) AND IFNULL([State], 0) <> 1");
        // Must come before the update below: the inner SELECT finds the fills by State other than
        // 1, and that update sets their State to 1.
        for (const char *table : { "Values", "Images", "Checklists" })
            Database.ExecSQL(QStringLiteral("DELETE FROM [%1] WHERE [FillID] IN (%2)")
                                 .arg(QLatin1String(table), fills),
                id);
        // Types 3 and 5 are the linked and the locked fills. Clearing Text, Meta and Expanded
        // leaves a row that mainly carries its identity, the State and the time of the change.
        Database.ExecSQL(
            QStringLiteral("UPDATE [Strukture] SET [State] = 1, [ChangedItem] = :p1, "
                           "[Expanded] = NULL, [Text] = NULL, [Meta] = NULL WHERE "
                           "[ListID] = :p2 AND [Type] IN (3, 5) AND IFNULL([State], 0) <> 1"),
            { db::VarFromDateTime(struktureNowUtc()), idValue(FID) });
        // Rows with CopyState 0 or 1 go with the design. Those copied into a fill by copyIntoFill
        // have 2 and survive, and the updates after these deletes set their ListID to 0. The order
        // matters, because the deletes still select by ListID.
        Database.ExecSQL(
            QStringLiteral("DELETE FROM [Values] WHERE [ListID]=:p1 AND [CopyState] IN (0, 1)"),
            id);
        Database.ExecSQL(
            QStringLiteral("DELETE FROM [Images] WHERE [ListID]=:p1 AND [CopyState] IN (0, 1)"),
            id);
        Database.ExecSQL(
            QStringLiteral("DELETE FROM [Checklists] WHERE [ListID]=:p1 AND [CopyState] in (0, 1)"),
            id);
        // Records of copied filled-in lists stay and lose the link.
        Database.ExecSQL(
            QStringLiteral("UPDATE [Checklists] SET [ListID] = 0 WHERE [ListID]=:p1"), id);
        Database.ExecSQL(QStringLiteral("UPDATE [Values] SET [ListID] = 0 WHERE [ListID]=:p1"), id);
        Database.ExecSQL(QStringLiteral("UPDATE [Images] SET [ListID] = 0 WHERE [ListID]=:p1"), id);
        break;
    }
    case stkFill:
        // A fill's rows are found by FillID alone, so the rows of the design, with FillID 0 or
        // NULL, are not touched.
        Database.ExecSQL(QStringLiteral("DELETE FROM [Values] WHERE [FillID]=:p1"), id);
        Database.ExecSQL(QStringLiteral("DELETE FROM [Images] WHERE [FillID]=:p1"), id);
        Database.ExecSQL(QStringLiteral("DELETE FROM [Checklists] WHERE [FillID]=:p1"), id);
        break;
    default:
        return false;
    }
    if (ShouldDelete) {
        Database.ExecSQL(QStringLiteral("DELETE FROM [Strukture] WHERE [ID] = :p1"), id);
    } else {
        // Keeps the row as a tombstone. LoadStruktureTrees and the name check skip State 1, so the
        // item is no longer shown and its name is free again.
        Database.ExecSQL(QStringLiteral("UPDATE [Strukture] SET [State] = 1, [ChangedItem] = :p1, "
                                        "[Expanded] = NULL, [Text] = NULL, [Meta] = NULL WHERE "
                                        "[ID] = :p2"),
            { db::VarFromDateTime(struktureNowUtc()), idValue(FID) });
    }
    return true;
}

// ---- free operations ---------------------------------------------------------------------------

TStruktureItemNode *AddStruktureChild(TTreeListNode *Parent, bool AtFirst)
{
    if (!Parent)
        return nullptr;
    // The parent takes over ownership through the moved unique_ptr, and the returned pointer is
    // for use only. The node is still blank; callers follow up with Load.
    auto node = std::make_unique<TStruktureItemNode>();
    return static_cast<TStruktureItemNode *>(
        AtFirst ? Parent->AddChildFirst(std::move(node)) : Parent->AddChild(std::move(node)));
}

// Splits the number in column Type into kind and copy state: 0 folder, 1 project, 2 list, 3
// linked, 4 copied and 5 locked fill. Another number gives stkNone, a node that holds nothing.
void SplitStruktureType(int32_t Type, TStruktureType &Kind, TCopyState &CopyState)
{
    CopyState = csItem;
    switch (Type) {
    case 0:
        Kind = stkFolder;
        break;
    case 1:
        Kind = stkProject;
        break;
    case 2:
        Kind = stkList;
        break;
    case 3:
        Kind = stkFill;
        CopyState = csLink;
        break;
    case 4:
        Kind = stkFill;
        CopyState = csCopy;
        break;
    case 5:
        Kind = stkFill;
        CopyState = csLock;
        break;
    default:
        Kind = stkNone;
        break;
    }
}

// The way back from SplitStruktureType. Both switches and the type numbers written into the SQL
// texts here must change together.
int32_t struktureTypeValue(TStruktureType Kind, TCopyState CopyState)
{
    switch (Kind) {
    case stkFolder:
        return 0;
    case stkProject:
        return 1;
    case stkList:
        return 2;
    case stkFill:
        // A fill that is neither copied nor locked is stored as linked, so csItem comes back as
        // csLink after loading.
        return CopyState == csCopy ? 4 : CopyState == csLock ? 5 : 3;
    default:
        return 0;
    }
}

// Accepts null and nodes of other classes, for which the cast gives null and the answer is
// stkNone.
TStruktureType StruktureNodeType(const TTreeListNode *Node)
{
    const auto *node = dynamic_cast<const TStruktureItemNode *>(Node);
    return node ? node->Kind() : stkNone;
}

bool IsSamplesFolderNode(const TTreeListNode *Node)
{
    const auto *node = dynamic_cast<const TStruktureItemNode *>(Node);
    return node && node->IsSamplesFolder();
}

// Raises EStruktureExists if another row that is not removed has the same name. Folders and fills
// must be unique below their parent, projects and lists in the whole table. ID is the row to leave
// out, or 0 for a new item.
void CheckStruktureNameUnique(
    TStruktureType Kind, const QString &Name, int64_t ParentID, int64_t ID)
{
    QString sql;
    QVariantList params;
    QString message;
    // The name is compared as a literal text: "%", "_" and the other pattern characters in
    // it are escaped, so only the letter case of A to Z is ignored.
    const QString pattern = likeLiteral(Name);
    switch (Kind) {
    case stkFolder:
        // The type is bound as :p2 here, so the pattern is :p3 and the parent :p4. The query for
        // fills has its types in the text, which moves both up by one.
        sql = QStringLiteral("SELECT COUNT(rowid) FROM [Strukture] WHERE [ID] <> :p1 AND [Type] "
                             "= :p2  AND [Text] like (:p3) ESCAPE '!' AND [ParentID] = :p4  AND "
                             "IFNULL([State], 0) <> 1");
        params = { idValue(ID), 0, pattern, idValue(ParentID) };
        message = QStringLiteral("This Node already has a folder named: ");
        break;
    case stkProject:
    case stkList:
        sql = QStringLiteral("SELECT COUNT(rowid) FROM [Strukture] WHERE [ID] <> :p1 AND [Type] "
                             "= :p2 AND [Text] like (:p3) ESCAPE '!' AND IFNULL([State], 0) <> 1");
        params = { idValue(ID), Kind == stkProject ? 1 : 2, pattern };
        message = Kind == stkProject
            ? QStringLiteral("A project with that name already exists: ")
            : QStringLiteral("A check-list with that name already exists: ");
        break;
    case stkFill:
        // The three fill types count as one group: a copied fill cannot have the name of a linked
        // one below the same parent.
        sql = QStringLiteral("SELECT COUNT(rowid) FROM [Strukture] WHERE [ID] <> :p1 AND [Type] "
                             "in (3, 4, 5) AND [Text] like (:p2) ESCAPE '!' AND [ParentID]=:p3 "
                             "AND IFNULL([State], 0) <> 1");
        params = { idValue(ID), pattern, idValue(ParentID) };
        message = QStringLiteral("A check-list with that name already exists: ");
        break;
    default:
        // Other kinds have no naming rule and pass unchecked.
        return;
    }
    if (struktureDatabase().CalcInt64(sql, 0, params) > 0)
        throw EStruktureExists(message + Name);
}

QString StruktureExistsText(TStruktureType Kind)
{
    switch (Kind) {
    case stkFolder:
        return ProgramText(TextId::MsgFolderExists);
    case stkProject:
        return ProgramText(TextId::MsgProjectExists);
    case stkList:
        return ProgramText(TextId::MsgListExists);
    default:
        // Also the answer for fills, which have no text of their own here.
        return QStringLiteral("Existiert bereits.");
    }
}

// Sort order of the tree: folders and projects come first as one group, then lists and fills, and
// within a group the names decide. If either node is of another class, neither counts as smaller.
bool StruktureNodeLess(const TTreeListNode *A, const TTreeListNode *B)
{
    auto *a = dynamic_cast<const TStruktureItemNode *>(A);
    auto *b = dynamic_cast<const TStruktureItemNode *>(B);
    if (!a || !b)
        return false;
    auto group = [](const TStruktureItemNode *node) {
        return node->Kind() == stkFolder || node->Kind() == stkProject ? 0 : 1;
    };
    if (group(a) != group(b))
        return group(a) < group(b);
    // Digits are compared as numbers, so "Liste 2" comes before "Liste 10".
    return platform::rtl::StrCmpLogicalW(a->Text(), b->Text()) < 0;
}

void SortStruktureTree(TTreeListNode *Root)
{
    if (Root)
        Root->SortChildren(StruktureNodeLess, true);
}

// Gives the date as year, month and day with leading zeros, so month 3 and day 7 appear as 03 and
// 07. Because of the fixed widths, sorting the texts of four-digit years also sorts the dates.
QString DateToIsoText(TDateTime Date)
{
    int year = 0;
    int month = 0;
    int day = 0;
    platform::rtl::DecodeDate(Date, year, month, day);
    return QStringLiteral("%1-%2-%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

} // namespace checklists
