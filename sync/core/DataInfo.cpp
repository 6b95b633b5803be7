/*
 * Keeps a process-wide table of type entries, each describing one data type by ID, and maps C++
 * classes to those entries. Registration and look-up both pass through a one-time setup that adds
 * the two generic entries first. Registration then takes the registry lock exclusively, while a
 * look-up tries a small lock-free cache before the map under a shared lock. An entry owns its two
 * database descriptions, and the registry owns the entry. The year set at run time switches
 * version-dependent values as they are read.
 */
#include "sync/core/DataInfo.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace synchronisation {

namespace {

std::atomic<std::int32_t> registryYear { 0 };

// The registry: entries by type ID, in the order of registration. Entries are never removed,
// so the pointers handed out stay valid until the library is unloaded.
struct Registry
{
    // Held exclusively by addEntry, shared by Get and GetTypeInfo.
    std::shared_mutex lock;
    // Owns the entries; order and recent only borrow the pointers.
    std::unordered_map<std::int32_t, std::unique_ptr<TDataInfo>> byID;
    std::vector<TDataInfo *> order;
    // Entries found before, by the low bits of their type ID, read without the lock: an entry
    // never changes its ID nor goes away, so a slot holding an entry of the asked ID is
    // always right; a slot holding another ID (or none) sends the reader to the map.
    static constexpr std::size_t RecentSlots = 256;
    std::array<std::atomic<TDataInfo *>, RecentSlots> recent {};

    static std::size_t slotOf(std::int32_t TypeID)
    {
        // The cast to unsigned keeps a negative ID inside the array: -1 gives slot 255. IDs 1 and
        // 257 share slot 1 and displace each other.
        return std::size_t(std::uint32_t(TypeID)) % RecentSlots;
    }
};

Registry &registry()
{
    // A local static is built on first use, so registration also works while other static objects
    // are still being constructed.
    static Registry r;
    return r;
}

// The class map: registry entry per class.
struct ClassMap
{
    // Recursive, because GetDataInfo holds it while calling Define, and a Define that asks for
    // another class's entry comes back on the same thread.
    std::recursive_mutex lock;
    std::unordered_map<std::type_index, TDataInfo *> entries;
};

ClassMap &classMap()
{
    static ClassMap m;
    return m;
}

TDataInfo *addEntry(const TDataInfoValues &Values);

void registerGenericEntries()
{
    // These entries go straight to addEntry: TDataInfo::Add would call Initialise and enter the
    // same call_once from inside its own callback, which deadlocks. The root hashes at type 0, so
    // it is indexed nowhere; the folder hashes at type 1, the root.
    TDataInfoValues root = TDataInfoValues::CreateDummy(1, 0, 0, 0);
    root.OverrideGuID = QUuid(QStringLiteral("{EBE067F2-EADE-DE49-A73D-E8D2D990AF63}"));
    root.DataTypeName = QStringLiteral("Root");
    root.IsSyncParent = false;
    root.RemoveOnEmpty = false;
    root.NeedGuID = false;
    root.SetSortConstant(QStringLiteral("0"));
    addEntry(root);

    TDataInfoValues folder = TDataInfoValues::CreateDummy(2, 1, 0, 100);
    folder.DataTypeName = QStringLiteral("Folder");
    folder.Visibility = showHasVisibleChild;
    folder.SetSortByText(QString());
    addEntry(folder);
}

std::once_flag initialised;
std::atomic<bool> initialisedDone { false };

// Takes over both descriptions on the duplicate path and when building the entry throws, so the
// caller must not free them afterwards. The first registration of an ID wins: later values are
// dropped and the existing entry is returned.
TDataInfo *addEntry(const TDataInfoValues &Values)
{
    const auto freeDescriptions = [&Values] {
        delete Values.LocalDatabase;
        delete Values.OtherDatabase;
    };
    Registry &r = registry();
    // One exclusive lock spans the search and the insert, otherwise two threads could both find
    // the ID absent.
    std::unique_lock guard(r.lock);
    auto found = r.byID.find(Values.FTypeID);
    if (found != r.byID.end()) {
        // Registering again with the very descriptions the entry owns must not free them under it.
        if (Values.LocalDatabase != found->second->LocalDatabase())
            delete Values.LocalDatabase;
        if (Values.OtherDatabase != found->second->OtherDatabase())
            delete Values.OtherDatabase;
        return found->second.get();
    }
    std::unique_ptr<TDataInfo> entry;
    try {
        entry = std::make_unique<TDataInfo>(Values);
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the descriptions have to be
        // freed here.
        freeDescriptions();
        throw;
    }
    TDataInfo *result = entry.get();
    r.byID.emplace(Values.FTypeID, std::move(entry));
    r.order.push_back(result);
    return result;
}

} // namespace

std::int32_t RegistryYearVersion()
{
    return registryYear.load(std::memory_order_relaxed);
}

void SetRegistryYearVersion(std::int32_t Year)
{
    registryYear.store(Year, std::memory_order_relaxed);
}

// Below the minimum version the value flips rather than turning false: with minimum 2020 and value
// false, year 2019 answers true and 2020 answers false. Minimum 0 means the value holds in every
// year.
bool TVersionDependentBoolean::Value() const
{
    if (FMinVersion == 0 || RegistryYearVersion() >= FMinVersion)
        return FValue;
    return !FValue;
}

QString TVersionDependentString::ToString() const
{
    if (FMinVersion == 0 || RegistryYearVersion() >= FMinVersion)
        return FValue;
    return QString();
}

TDatabaseInfo::TDatabaseInfo(QString TableName, TVersionDependentString ParentIDFieldName,
    TVersionDependentString GuIDFieldName, TVersionDependentString SortFieldName, bool InSeparate,
    bool CheckLowerCaseGuID)
    : FTableName(std::move(TableName))
    , FParentIDFieldName(std::move(ParentIDFieldName))
    , FGuIDFieldName(std::move(GuIDFieldName))
    , FSortFieldName(std::move(SortFieldName))
    , FCheckLowerCaseGuID(CheckLowerCaseGuID)
    , FInSeparate(InSeparate)
{
}

TDatabaseInfo::TDatabaseInfo(QString TableName, bool InSeparate)
    : FTableName(std::move(TableName))
    , FParentIDFieldName(QStringLiteral("parentID"))
    , FGuIDFieldName(QStringLiteral("guID"))
    , FSortFieldName(QStringLiteral("sort"))
    , FCheckLowerCaseGuID(true)
    , FInSeparate(InSeparate)
{
}

QString TDatabaseInfo::PlainName(const QString &Name)
{
    // The length check keeps a lone bracket from counting as both ends; "[sort]" becomes "sort".
    if (Name.size() >= 2 && Name.startsWith(QLatin1Char('[')) && Name.endsWith(QLatin1Char(']')))
        return Name.mid(1, Name.size() - 2);
    return Name;
}

// Both descriptions start out null, and the TDataInfo constructor refuses such values, so the
// caller sets them before registering.
TDataInfoValues TDataInfoValues::Create(
    std::int32_t TypeID, std::int32_t HashAt, std::int32_t GroupID)
{
    TDataInfoValues v;
    v.FTypeID = TypeID;
    v.FGroupID = GroupID;
    v.FChildID = 0;
    v.IsDummy = false;
    v.LocalDatabase = nullptr;
    v.OtherDatabase = nullptr;
    v.ExpandedIcon = -1;
    v.DataTypeIcon = -1;
    v.NeedGuID = true;
    v.LoggingVisibility = lvAlways;
    v.LoadingVisibility = lvAlways;
    v.ButtonVisibility = svShow;
    v.StatusVisibility = svShow;
    v.DirectionOnButton = true;
    v.RemoveOnEmpty = true;
    v.IsSelectable = true;
    v.IsStatusable = true;
    v.Visibility = showAlways;
    v.HashAtTypeID = HashAt;
    v.FSortMode = sortDataBySort;
    return v;
}

TDataInfoValues TDataInfoValues::CreateDummy(
    std::int32_t TypeID, std::int32_t HashAt, std::int32_t ChildID, std::int32_t GroupID)
{
    TDataInfoValues v = Create(TypeID, HashAt, GroupID);
    v.Visibility = showChildState;
    v.FChildID = ChildID;
    v.NeedGuID = false;
    // Allocated here and handed to the registry with the values; copies of the values share the
    // same two pointers.
    v.LocalDatabase = new TDatabaseInfo();
    v.OtherDatabase = new TDatabaseInfo();
    v.IsSelectable = false;
    v.IsStatusable = false;
    v.IsDummy = true;
    return v;
}

void TDataInfoValues::SetSortConstant(const QString &Value)
{
    FSortText = Value;
    FSortMode = sortDataConstant;
}

void TDataInfoValues::SetSortBySort(const QString &Prefix)
{
    FSortText = Prefix;
    FSortMode = sortDataBySort;
}

void TDataInfoValues::SetSortByText(const QString &Prefix)
{
    FSortText = Prefix;
    FSortMode = sortDataByText;
}

TDataInfo::TDataInfo(const TDataInfoValues &Values)
    : FValues(Values)
    , FTypeID(Values.FTypeID)
    , FGroupID(Values.FGroupID)
    , FChildID(Values.FChildID)
    , FHasOverrideGuID(!Values.OverrideGuID.isNull())
{
    if (!Values.LocalDatabase || !Values.OtherDatabase)
        throw platform::rtl::Exception(
            QStringLiteral("TSyncDataInfo: Datenbank-Info muss belegt sein."));
}

TDataInfo::~TDataInfo()
{
    delete FValues.LocalDatabase;
    delete FValues.OtherDatabase;
}

void TDataInfo::Initialise()
{
    // Asked on every lookup: once the generic entries are there, a load answers.
    if (initialisedDone.load(std::memory_order_acquire))
        return;
    // Concurrent first callers wait here until the entries exist. If registration throws, neither
    // flag is set and the next caller tries again.
    std::call_once(initialised, registerGenericEntries);
    initialisedDone.store(true, std::memory_order_release);
}

TDataInfo *TDataInfo::Add(const TDataInfoValues &Values)
{
    // The generic entries come first, whoever registers first.
    Initialise();
    return addEntry(Values);
}

TDataInfo *TDataInfo::Get(std::int32_t TypeID)
{
    Initialise();
    Registry &r = registry();
    std::atomic<TDataInfo *> &slot = r.recent[Registry::slotOf(TypeID)];
    if (TDataInfo *recent = slot.load(std::memory_order_acquire);
        recent && recent->TypeID() == TypeID)
        return recent;
    // A miss is not cached, so a type registered later is still found. Storing to the slot under
    // the shared lock is enough, since racing readers each store a valid entry.
    std::shared_lock guard(r.lock);
    auto found = r.byID.find(TypeID);
    if (found == r.byID.end())
        return nullptr;
    slot.store(found->second.get(), std::memory_order_release);
    return found->second.get();
}

QList<TDataInfo *> TDataInfo::GetTypeInfo()
{
    Initialise();
    Registry &r = registry();
    std::shared_lock guard(r.lock);
    // A copy in registration order, made before the lock is released; later registrations do not
    // appear in it.
    return QList<TDataInfo *>(r.order.begin(), r.order.end());
}

namespace {

// The prefix, then the number right-justified with zeros to ten characters, written into one
// text.
QString sortNumberText(const QString &Prefix, std::int32_t Sort)
{
    char digits[16];
    const qsizetype length = std::to_chars(std::begin(digits), std::end(digits), Sort).ptr - digits;
    // Prefix "A" and 42 give "A0000000042", so non-negative numbers sort as text in numeric order.
    // A minus sign lands after the zeros: -5 gives "00000000-5".
    const qsizetype zeros = std::max<qsizetype>(10 - length, 0);
    QString text(Prefix.size() + zeros + length, Qt::Uninitialized);
    QChar *out = std::copy(Prefix.cbegin(), Prefix.cend(), text.data());
    out = std::fill_n(out, zeros, QLatin1Char('0'));
    for (qsizetype i = 0; i < length; ++i)
        *out++ = QLatin1Char(digits[i]);
    return text;
}

} // namespace

QString TDataInfo::GetSortText(std::int32_t Sort, const QString &Text) const
{
    switch (FValues.FSortMode) {
    case sortDataBySort: {
        // The status pass asks this of every row, and positions are mostly small numbers that
        // repeat under every parent: the texts of the first few are kept per thread and handed
        // out shared, checked against the prefix they were made with.
        struct TCached
        {
            // Outside the cached range, so an unused slot never matches, even for an empty prefix.
            std::int32_t sort = -1;
            QString prefix;
            QString text;
        };
        constexpr std::int32_t CachedSorts = 256;
        if (Sort >= 0 && Sort < CachedSorts) {
            // Shared by all entries on the thread: the same position under another prefix replaces
            // the text.
            thread_local std::array<TCached, CachedSorts> cache;
            TCached &entry = cache[std::size_t(Sort)];
            if (entry.sort != Sort || entry.prefix != FValues.FSortText) {
                entry.text = sortNumberText(FValues.FSortText, Sort);
                entry.prefix = FValues.FSortText;
                entry.sort = Sort;
            }
            return entry.text;
        }
        return sortNumberText(FValues.FSortText, Sort);
    }
    case sortDataByText:
        return FValues.FSortText + Text;
    case sortDataConstant:
        break;
    }
    return FValues.FSortText;
}

QString TDataInfo::DisplayText() const
{
    if (FValues.OverrideName)
        return FValues.OverrideName(FTypeID);
    return FValues.DataTypeName;
}

TDataClassBase::TDataClassBase(TDataInfo *DataInfo)
    : FDataInfo(DataInfo)
{
}

// An unregistered ID leaves FDataInfo null.
TDataClassBase::TDataClassBase(std::int32_t TypeID)
    : FDataInfo(TDataInfo::Get(TypeID))
{
}

TDataClassBase::~TDataClassBase() = default;

void TDataClassBase::InitialiseDataInfos()
{
    classMap();
}

// Runs Define once per class and remembers the entry; if Define throws, nothing is stored and the
// next call runs it again. The class map lock is taken before the registry lock, and code holding
// the registry lock must not call back into here. Classes defining the same type ID share one
// entry.
TDataInfo *TDataClassBase::GetDataInfo(std::type_index Class, TDefineDataInfo Define)
{
    ClassMap &m = classMap();
    std::lock_guard guard(m.lock);
    auto found = m.entries.find(Class);
    if (found != m.entries.end())
        return found->second;
    TDataInfoValues values;
    Define(values);
    TDataInfo *entry = TDataInfo::Add(values);
    m.entries.emplace(Class, entry);
    return entry;
}

} // namespace synchronisation
