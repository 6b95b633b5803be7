#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>

// The data-type registry: one TDataInfo per type ID, saying where the type lives in the host
// and the app database and how its rows are grouped, sorted, shown and indexed in the
// comparison tree. Entries are added once and live until the library is unloaded; objects
// refer to their entry without owning it.
namespace synchronisation {

// The host's year version that version-dependent registry values are read against. Until the
// application context sets it, it is 0 (so a value with a minimum year reads negated).
std::int32_t RegistryYearVersion();
void SetRegistryYearVersion(std::int32_t Year);

// A Boolean that holds from a host year version on (MinVersion 0: for every year); before that
// year it reads negated.
struct TVersionDependentBoolean
{
    std::int32_t FMinVersion = 0;
    bool FValue = false;

    TVersionDependentBoolean() = default;
    TVersionDependentBoolean(bool Value, std::int32_t MinVersion)
        : FMinVersion(MinVersion)
        , FValue(Value)
    {
    }
    // B for every year.
    TVersionDependentBoolean(bool B) // NOLINT: converts implicitly like the Boolean it holds
        : FValue(B)
    {
    }
    // True from year Y on, false before.
    static TVersionDependentBoolean FromYear(std::int32_t Y) { return { true, Y }; }

    bool Value() const;
    operator bool() const { return Value(); } // NOLINT
};

// A text that holds from a host year version on; before that year it reads empty.
struct TVersionDependentString
{
    std::int32_t FMinVersion = 0;
    QString FValue;

    TVersionDependentString() = default;
    TVersionDependentString(QString Value, std::int32_t MinVersion)
        : FMinVersion(MinVersion)
        , FValue(std::move(Value))
    {
    }
    TVersionDependentString(const QString &Value) // NOLINT: a text for every year
        : FValue(Value)
    {
    }
    TVersionDependentString(const char *Value) // NOLINT
        : FValue(QString::fromUtf8(Value))
    {
    }

    QString ToString() const;
};

// Where a data type lives in one database: its table and its parent, GUID and sort columns.
class TDatabaseInfo
{
public:
    TDatabaseInfo(QString TableName, TVersionDependentString ParentIDFieldName,
        TVersionDependentString GuIDFieldName, TVersionDependentString SortFieldName,
        bool InSeparate, bool CheckLowerCaseGuID);
    // The device form: columns "parentID", "guID" and "sort", lower-case GUID check on.
    TDatabaseInfo(QString TableName, bool InSeparate);
    // The empty description of a group type.
    TDatabaseInfo() = default;
    virtual ~TDatabaseInfo() = default;

    const QString &TableName() const { return FTableName; }
    QString ParentIDFieldName() const { return FParentIDFieldName.ToString(); }
    QString GuIDFieldName() const { return FGuIDFieldName.ToString(); }
    QString SortFieldName() const { return FSortFieldName.ToString(); }
    bool CheckLowerCaseGuID() const { return FCheckLowerCaseGuID; }
    bool InSeparate() const { return FInSeparate; }
    // A name without the brackets that quote it in statements ("[Checklists]" gives
    // "Checklists"); a name with only one of them stays as it is.
    static QString PlainName(const QString &Name);

    QString FTableName;
    TVersionDependentString FParentIDFieldName;
    TVersionDependentString FGuIDFieldName;
    TVersionDependentString FSortFieldName;
    bool FCheckLowerCaseGuID = false;
    bool FInSeparate = false;
};

enum TSyncLoadingVisibility : std::uint8_t { lvAlways, lvNever, lvShowAll };
enum TSyncVisibility : std::uint8_t {
    svHide,
    svHideOnCompleateEqual,
    svHideOnEqualOrEmpty,
    svHideOnEqual,
    svHideOnEmpty,
    svHideOnCompleateEqualOrEmpty,
    svHideOnChildsEqual,
    svHideOnChildsEqualOrEmpty,
    svHideOrConflict,
    svHideOnNotNewAndNoChildChanges,
    svShow
};
enum TDataSortMode : std::uint8_t { sortDataBySort, sortDataByText, sortDataConstant };
enum TDataVisibility : std::uint8_t {
    showAlways,
    showAllOrSelectable,
    showAll,
    showNot,
    showAllNotEmpty,
    showHasVisibleChild,
    showChildState
};

// Gives a type's display name instead of its fixed name.
using TDataTextCallback = std::function<QString(std::int32_t TypeID)>;

// The values of one registry entry. The two table descriptions are handed over to the
// registry by TDataInfo::Add, which owns them from then on (and frees them at once when the
// type was already registered).
struct TDataInfoValues
{
    std::int32_t FTypeID = 0;
    std::int32_t FGroupID = 0;
    std::int32_t FChildID = 0;
    bool IsDummy = false;
    TDatabaseInfo *LocalDatabase = nullptr;
    TDatabaseInfo *OtherDatabase = nullptr;
    std::int32_t ExpandedIcon = 0;
    std::int32_t DataTypeIcon = 0;
    QString DataTypeName;
    TDataTextCallback OverrideName;
    QUuid OverrideGuID;
    bool NeedGuID = false;
    TSyncLoadingVisibility LoggingVisibility = lvAlways;
    TSyncLoadingVisibility LoadingVisibility = lvAlways;
    TSyncVisibility ButtonVisibility = svHide;
    TSyncVisibility StatusVisibility = svHide;
    bool DirectionOnButton = false;
    bool ActAsDirectory = false;
    bool EqualiseOnParentNew = false;
    bool RemoveOnEmpty = false;
    bool HasPersonData = false;
    bool HasStableIDs = false;
    bool IsFileDataType = false;
    bool IsBildDataType = false;
    TVersionDependentBoolean IsSortDataType;
    TVersionDependentBoolean IsSortRootType;
    bool IsSingleValue = false;
    bool IsSyncParent = false;
    bool IsComparable = false;
    TVersionDependentBoolean IsSelectable;
    TVersionDependentBoolean IsStatusable;
    bool IsSelectionRoot = false;
    bool AutoExpand = false;
    QString PathOnDevice;
    TDataVisibility Visibility = showAlways;
    bool PerformDataStatCheck = false;
    bool PerformReadOnlyCheck = false;
    bool IdenticalIfChildNone = false;
    std::int32_t HashAtTypeID = 0;
    TDataSortMode FSortMode = sortDataBySort;
    QString FSortText;

    // A zeroed record, as a class's DefineDataInfo receives it.
    TDataInfoValues() = default;

    // A type with tables of its own (both table descriptions still to be set).
    static TDataInfoValues Create(std::int32_t TypeID, std::int32_t HashAt, std::int32_t GroupID);
    // A group level without a table: empty table descriptions, not selectable, no status.
    static TDataInfoValues CreateDummy(
        std::int32_t TypeID, std::int32_t HashAt, std::int32_t ChildID, std::int32_t GroupID);

    void SetSortConstant(const QString &Value);
    void SetSortBySort(const QString &Prefix);
    void SetSortByText(const QString &Prefix);
};

// One registry entry. Owns its two table descriptions.
class TDataInfo
{
public:
    // Raises "TSyncDataInfo: Datenbank-Info muss belegt sein." when a table description is
    // missing (nothing is taken over then).
    explicit TDataInfo(const TDataInfoValues &Values);
    ~TDataInfo();
    TDataInfo(const TDataInfo &) = delete;
    TDataInfo &operator=(const TDataInfo &) = delete;

    // Creates the registry with the generic entries 1 "Root" and 2 "Folder" when it does not
    // exist yet. Safe to call from several threads and more than once.
    static void Initialise();
    // Registers Values under its type ID and answers the entry. When the ID is registered
    // already, the existing entry wins: Values' table descriptions are freed and the existing
    // entry is answered. Raises like the constructor (and frees the descriptions).
    static TDataInfo *Add(const TDataInfoValues &Values);
    // The entry of a type ID, or nullptr.
    static TDataInfo *Get(std::int32_t TypeID);
    // Every entry, in the order of registration.
    static QList<TDataInfo *> GetTypeInfo();

    // The sort text of a row: by sort number (prefix + the number padded with "0" to ten
    // places, the sign counting as one), by text (prefix + Text) or the constant.
    QString GetSortText(std::int32_t Sort, const QString &Text) const;

    std::int32_t TypeID() const { return FTypeID; }
    std::int32_t GroupID() const { return FGroupID; }
    std::int32_t ChildTypeID() const { return FChildID; }
    std::int32_t HashAtTypeID() const { return FValues.HashAtTypeID; }
    bool IsDummy() const { return FValues.IsDummy; }
    TDatabaseInfo *LocalDatabase() const { return FValues.LocalDatabase; }
    TDatabaseInfo *OtherDatabase() const { return FValues.OtherDatabase; }
    QString DisplayText() const;
    std::int32_t ExpandedIcon() const { return FValues.ExpandedIcon; }
    std::int32_t DataTypeIcon() const { return FValues.DataTypeIcon; }
    const QString &DataTypeName() const { return FValues.DataTypeName; }
    const TDataTextCallback &OverrideName() const { return FValues.OverrideName; }
    const QUuid &OverrideGuID() const { return FValues.OverrideGuID; }
    bool NeedGuID() const { return FValues.NeedGuID; }
    bool HasOverrideGuID() const { return FHasOverrideGuID; }
    TSyncLoadingVisibility LoggingVisibility() const { return FValues.LoggingVisibility; }
    TSyncLoadingVisibility LoadingVisibility() const { return FValues.LoadingVisibility; }
    TSyncVisibility ButtonVisibility() const { return FValues.ButtonVisibility; }
    TSyncVisibility StatusVisibility() const { return FValues.StatusVisibility; }
    bool DirectionOnButton() const { return FValues.DirectionOnButton; }
    bool ActAsDirectory() const { return FValues.ActAsDirectory; }
    bool EqualiseOnParentNew() const { return FValues.EqualiseOnParentNew; }
    bool RemoveOnEmpty() const { return FValues.RemoveOnEmpty; }
    bool HasPersonData() const { return FValues.HasPersonData; }
    bool HasStableIDs() const { return FValues.HasStableIDs; }
    bool IsFileDataType() const { return FValues.IsFileDataType; }
    bool IsBildDataType() const { return FValues.IsBildDataType; }
    bool IsSortDataType() const { return FValues.IsSortDataType.Value(); }
    bool IsSortRootType() const { return FValues.IsSortRootType.Value(); }
    bool IsSingleValue() const { return FValues.IsSingleValue; }
    bool IsSyncParent() const { return FValues.IsSyncParent; }
    bool IsComparable() const { return FValues.IsComparable; }
    bool IsSelectable() const { return FValues.IsSelectable.Value(); }
    bool IsStatusable() const { return FValues.IsStatusable.Value(); }
    bool IsSelectionRoot() const { return FValues.IsSelectionRoot; }
    bool AutoExpand() const { return FValues.AutoExpand; }
    const QString &PathOnDevice() const { return FValues.PathOnDevice; }
    TDataVisibility Visibility() const { return FValues.Visibility; }
    bool PerformDataStatCheck() const { return FValues.PerformDataStatCheck; }
    bool PerformReadOnlyCheck() const { return FValues.PerformReadOnlyCheck; }
    bool IdenticalIfChildNone() const { return FValues.IdenticalIfChildNone; }
    TDataSortMode SortMode() const { return FValues.FSortMode; }
    const QString &SortText() const { return FValues.FSortText; }
    const TDataInfoValues &Values() const { return FValues; }

private:
    TDataInfoValues FValues;
    std::int32_t FTypeID;
    std::int32_t FGroupID;
    std::int32_t FChildID;
    bool FHasOverrideGuID;
};

// Base of every object that carries a data type (meta items, comparison rows, full records):
// its registry entry (not owned) and its GUID. A class defines its own entry with a static
// DefineDataInfo(TDataInfoValues &) and finds it through DataInfoOf<Class>().
class TDataClassBase
{
public:
    using TDefineDataInfo = void (*)(TDataInfoValues &Values);

    explicit TDataClassBase(TDataInfo *DataInfo);
    // The entry of a type ID (nullptr when it is not registered).
    explicit TDataClassBase(std::int32_t TypeID);
    virtual ~TDataClassBase();
    TDataClassBase(const TDataClassBase &) = delete;
    TDataClassBase &operator=(const TDataClassBase &) = delete;

    // The class map: the entry of a class, made on the first request by calling Define on a
    // zeroed record and registering it. Safe for a first request from two threads at once.
    static TDataInfo *GetDataInfo(std::type_index Class, TDefineDataInfo Define);
    template <class C> static TDataInfo *DataInfoOf()
    {
        return GetDataInfo(std::type_index(typeid(C)), &C::DefineDataInfo);
    }
    // Creates the class map when it does not exist yet.
    static void InitialiseDataInfos();

    TDataInfo *DataInfo() const { return FDataInfo; }
    const QUuid &GuID() const { return FGuID; }
    void SetGuID(const QUuid &Value) { FGuID = Value; }
    // The key under which the object is indexed in a tree (its GUID unless a class says
    // otherwise).
    virtual QUuid GetHashGuID() const { return FGuID; }

protected:
    TDataInfo *FDataInfo;
    QUuid FGuID;
};

} // namespace synchronisation
