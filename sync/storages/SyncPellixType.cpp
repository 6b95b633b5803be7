/*
 * Describes the record types of the checklist product in one table and registers them with the
 * data layer. RegisterPellixDataInfos passes each table row through valuesOf, which turns it into
 * a TDataInfoValues by combining the row's fields with rules drawn from ranges of type IDs. The
 * remaining functions answer small questions about types and rows, with names and captions chosen
 * by the current language on each call.
 */
#include "sync/storages/SyncPellixType.h"

#include "sync/core/DataInfo.h"
#include "sync/texts/SyncLanguage.h"

#include <mutex>

namespace synchronisation {

namespace {

// The match is exact, so any language value other than 1031 gets the English texts.
bool german()
{
    return GetLanguage() == 1031;
}

enum class Table { Strukture, Checklists, Images };

// One table row of the product's types: what differs between them.
struct PellixType
{
    std::int32_t TypeID;
    const char *Name;
    bool Dummy;
    // Folders share 20001 and the four list types share 20002, while the project has 20003 and
    // both roots 100. Rows, pictures and dummy folders have 0.
    std::int32_t GroupID;
    // 1 for most types and 0 for the dummy folders. The two link types 20304 and 20305 have 20203
    // here, which is also the TypeID of "List (Project, Link)".
    std::int32_t HashAt;
    Table Tbl;
    std::int32_t Icon;
    // -1 where a type has no second icon; the folders, dummies included, have one.
    std::int32_t ExpandedIcon;
    TDataSortMode SortMode;
    const char *SortText; // constant or prefix
    TDataVisibility Visibility;
    TSyncVisibility ButtonVisibility;
    TSyncLoadingVisibility LoadingVisibility;
    TSyncLoadingVisibility LoggingVisibility;
    // Set for the two roots and the two dummy folders. A type with an entry here also takes its
    // name from GetPellixTypeName, which needs a case for it; without one the name is "?".
    const char *OverrideGuID;
};

constexpr TDataSortMode Const = sortDataConstant;
constexpr TDataSortMode ByText = sortDataByText;
constexpr TDataSortMode BySort = sortDataBySort;

const PellixType Types[] = {
    { 20101, "Root (Templates)", false, 100, 1, Table::Strukture, 63, -1, Const, "2", showAlways,
        svHide, lvAlways, lvAlways, "{95c89c60-e8c8-4e79-8cd4-461260bf0853}" },
    { 20102, "Root (Data)", false, 100, 1, Table::Strukture, 63, -1, Const, "1", showAlways, svHide,
        lvAlways, lvAlways, "{8463bcaf-eb06-4b3a-879f-8f6827aaf2e8}" },
    { 20105, "Folder (Templates)", false, 20001, 1, Table::Strukture, 60, 61, ByText, "",
        showHasVisibleChild, svHideOnNotNewAndNoChildChanges, lvAlways, lvAlways, nullptr },
    { 20103, "Folder", false, 20001, 1, Table::Strukture, 60, 61, ByText, "", showHasVisibleChild,
        svHideOnNotNewAndNoChildChanges, lvAlways, lvAlways, nullptr },
    { 20104, "Folder (Project)", false, 20001, 1, Table::Strukture, 60, 61, ByText, "",
        showHasVisibleChild, svHideOnNotNewAndNoChildChanges, lvAlways, lvAlways, nullptr },
    { 20201, "Project", false, 20003, 1, Table::Strukture, 62, -1, ByText, "", showAlways, svShow,
        lvAlways, lvAlways, nullptr },
    { 20202, "List (Template)", false, 20002, 1, Table::Strukture, 65, -1, ByText, "", showAlways,
        svShow, lvShowAll, lvAlways, nullptr },
    { 20203, "List (Project, Link)", false, 20002, 1, Table::Strukture, 66, -1, ByText, "",
        showAlways, svShow, lvNever, lvAlways, nullptr },
    { 20204, "List (Project, Copy)", false, 20002, 1, Table::Strukture, 67, -1, ByText, "",
        showAlways, svShow, lvShowAll, lvAlways, nullptr },
    { 20205, "List (Project, Lock)", false, 20002, 1, Table::Strukture, 68, -1, ByText, "",
        showAlways, svShow, lvShowAll, lvAlways, nullptr },
    { 29001, "Folder (Layouts)", true, 0, 0, Table::Strukture, 60, 61, Const, "#A", showAllNotEmpty,
        svHide, lvAlways, lvNever, "{3219e66f-2f8b-4b6b-a4ff-735c8f62b9da}" },
    { 29002, "Folder (Sonstiges)", true, 0, 0, Table::Strukture, 60, 61, Const, "#B",
        showAllNotEmpty, svHide, lvAlways, lvNever, "{f64ad00f-82d3-4450-b457-c9879819fa14}" },
    { 20301, "List-Item (Template)", false, 0, 1, Table::Checklists, 9, -1, BySort, "I", showAll,
        svHideOrConflict, lvAlways, lvNever, nullptr },
    { 20302, "List-Item (Project)", false, 0, 1, Table::Checklists, 9, -1, BySort, "I", showAll,
        svHideOrConflict, lvAlways, lvNever, nullptr },
    { 20303, "List-Image (Project)", false, 0, 1, Table::Images, 11, -1, BySort, "B", showAll,
        svHideOrConflict, lvAlways, lvAlways, nullptr },
    { 20304, "List-Item (Link)", false, 0, 20203, Table::Checklists, 9, -1, BySort, "I", showNot,
        svHideOrConflict, lvAlways, lvNever, nullptr },
    { 20305, "List-Image (Link)", false, 0, 20203, Table::Images, 11, -1, BySort, "B", showNot,
        svHideOrConflict, lvAlways, lvAlways, nullptr },
};

// The brackets belong to the name, as in the SQL texts.
QString tableName(Table t)
{
    switch (t) {
    case Table::Strukture:
        return QStringLiteral("[Strukture]");
    case Table::Checklists:
        return QStringLiteral("[Checklists]");
    case Table::Images:
        return QStringLiteral("[Images]");
    }
    return {};
}

// Makes a new object on each call, so the local and the other database of a type do not share one.
// For [Strukture] the name of the sort column is empty; rows and pictures use "Sort".
TDatabaseInfo *databaseInfo(Table t)
{
    const QString sort = t == Table::Strukture ? QString() : QStringLiteral("Sort");
    return new TDatabaseInfo(tableName(t), TVersionDependentString(QStringLiteral("ParentID"), 0),
        TVersionDependentString(QStringLiteral("UniqueID"), 0), TVersionDependentString(sort, 0),
        false, true);
}

bool isRootType(std::int32_t id)
{
    return id == pxRootTemplates || id == pxRootData;
}
// A range test that takes in the project as well as the lists, so it relies on the constants from
// pxProject to pxListLock being consecutive. The tests for rows and folders depend on their ranges
// in the same way, and a new ID inside a range gets that group's behaviour.
bool isListType(std::int32_t id)
{
    return id >= pxProject && id <= pxListLock;
}
bool isRowType(std::int32_t id)
{
    return id >= pxListItemTemplate && id <= pxListImageLink;
}
bool isFolderType(std::int32_t id)
{
    return id >= pxFolder && id <= pxFolderTemplates;
}

// Fields that differ freely come from the table, while those that follow from the kind of type are
// worked out here. A new table row therefore also needs a look at the range tests above.
TDataInfoValues valuesOf(const PellixType &t)
{
    TDataInfoValues v = t.Dummy ? TDataInfoValues::CreateDummy(t.TypeID, t.HashAt, 0, t.GroupID)
                                : TDataInfoValues::Create(t.TypeID, t.HashAt, t.GroupID);
    // Dummy folders are not stored in a table of their own, so they get no database description,
    // and further down no need for a GUID from a record.
    if (!t.Dummy) {
        v.LocalDatabase = databaseInfo(t.Tbl);
        v.OtherDatabase = databaseInfo(t.Tbl);
    }
    v.DataTypeName = QString::fromUtf8(t.Name);
    v.DataTypeIcon = t.Icon;
    v.ExpandedIcon = t.ExpandedIcon;
    v.Visibility = t.Visibility;
    v.ButtonVisibility = t.ButtonVisibility;
    v.StatusVisibility = isRootType(t.TypeID) ? svHide : svShow;
    v.LoadingVisibility = t.LoadingVisibility;
    v.LoggingVisibility = t.LoggingVisibility;
    v.ActAsDirectory = isFolderType(t.TypeID);
    v.RemoveOnEmpty = !isRootType(t.TypeID) && !t.Dummy;
    v.HasStableIDs = isRootType(t.TypeID);
    v.IsSyncParent = isListType(t.TypeID) || t.Dummy;
    v.AutoExpand = isRootType(t.TypeID);
    v.IsSelectable = TVersionDependentBoolean(!isRootType(t.TypeID) && !t.Dummy, 0);
    v.IsStatusable = TVersionDependentBoolean(isListType(t.TypeID) || isRowType(t.TypeID), 0);
    // Both flags are set together from one test: a picture type counts as a file type too, and the
    // path below depends on it.
    v.IsFileDataType = v.IsBildDataType
        = t.TypeID == pxListImageProject || t.TypeID == pxListImageLink;
    if (v.IsBildDataType)
        v.PathOnDevice = QStringLiteral("/Images/");
    v.IsDummy = t.Dummy;
    v.NeedGuID = !t.Dummy;
    if (t.OverrideGuID) {
        v.OverrideName = GetPellixTypeName;
        v.OverrideGuID = QUuid(QString::fromLatin1(t.OverrideGuID));
    }
    // The text has two roles: with sortDataConstant it is the whole sort key, such as "#A" for the
    // layouts folder, and in the other modes a prefix, such as "I" for rows and "B" for pictures.
    switch (t.SortMode) {
    case sortDataConstant:
        v.SetSortConstant(QString::fromUtf8(t.SortText));
        break;
    case sortDataByText:
        v.SetSortByText(QString::fromUtf8(t.SortText));
        break;
    case sortDataBySort:
        v.SetSortBySort(QString::fromUtf8(t.SortText));
        break;
    }
    return v;
}

} // namespace

// May be called repeatedly and from several threads: the first call registers the types, and calls
// made meanwhile wait until it is done. Both initialisations run before the first Add.
void RegisterPellixDataInfos()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TDataClassBase::InitialiseDataInfos();
        TDataInfo::Initialise();
        for (const PellixType &t : Types)
            TDataInfo::Add(valuesOf(t));
    });
}

QString GetPellixTypeName(std::int32_t TypeID)
{
    const bool de = german();
    switch (TypeID) {
    case pxRootTemplates:
        return de ? QStringLiteral("Listen (Entwürfe)") : QStringLiteral("Lists (drafts)");
    case pxRootData:
        return de ? QStringLiteral("Projekte") : QStringLiteral("Projects");
    case pxFolderLayouts:
        return QStringLiteral("Layouts");
    case pxFolderMisc:
        return de ? QStringLiteral("Sonstiges / Bemerkungen")
                  : QStringLiteral("Miscellaneous / Remarks");
    default:
        return QStringLiteral("?");
    }
}

// Returns false and leaves Text untouched for a row type without a fixed caption, so the caller
// can keep the text it already has.
bool GetSpecialRowText(std::int32_t ItemType, QString &Text)
{
    struct Caption
    {
        std::int32_t type;
        const char *de;
        const char *en;
    };
    static const Caption captions[] = {
        { 6, "[Textblock]", "[Text-Block]" },
        { 100, "[Seitenkopf]", "[Page-Header]" },
        { 101, "[Eingangstext]", "[File-Header]" },
        { 102, "[Tabellenkopf]", "[Table-Header]" },
        { 200, "[Seitenfuß]", "[Page-Footer]" },
        { 201, "[Abschlußtext]", "[File-Footer]" },
        { 202, "[Seitenumbruch]", "[Page-Break]" },
    };
    for (const Caption &c : captions) {
        if (c.type == ItemType) {
            // The captions hold letters such as "ß" and need the UTF-8 conversion; a Latin-1 one
            // would garble them.
            Text = QString::fromUtf8(german() ? c.de : c.en);
            return true;
        }
    }
    return false;
}

// Types 1 to 5 map onto consecutive IDs, from pxProject for 1 to pxProject + 4 for 5, and the two
// flags are then ignored. Every other value, 0 and negative ones included, is taken as a folder.
std::int32_t TreeTypeToTypeID(std::int32_t Type, bool InTemplates, bool InProjects)
{
    if (Type >= 1 && Type <= 5)
        return pxProject + Type - 1;
    // Tested first, so a folder with both flags set counts as a project folder.
    if (InProjects)
        return pxFolderProject;
    if (InTemplates)
        return pxFolderTemplates;
    return pxFolder;
}

bool HasChildRows(std::int32_t ItemType)
{
    return ItemType == 2;
}

// Types 3 and 5 are also the ones that statement 9401 selects from a fill.
bool CanHavePictures(std::int32_t ItemType)
{
    return ItemType == 3 || ItemType == 5;
}

} // namespace synchronisation
