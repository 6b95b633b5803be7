/*
 * Holds the class-wide settings of the running product and creates the objects that depend on it.
 * A product's data layer first registers a factory for its TSynContext; Initiate then derives the
 * names from product and year, makes the TSynContext, resolves the folders and attaches the
 * project register. Runs, empty records and storages are requested through TAppContext afterwards,
 * which forwards to that one SynContext and falls back to a plain run, a null result or an
 * exception when it supplies nothing. Finalise ends a run still going before it deletes
 * SynContext. Only the factory for network file access has a mutex.
 */
#include "sync/core/AppContext.h"

#include "platform/dialogs/DialogService.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Paths.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncFullProcess.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTypes.h"
#include "sync/register/ProjectRegister.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <map>
#include <mutex>

namespace synchronisation {

namespace {

// The map is built on the first call, so a registration from another source file's static
// initialiser works whatever order those initialisers run in.
std::map<TSyncAppDataType, TSynContextFactory> &factories()
{
    static std::map<TSyncAppDataType, TSynContextFactory> f;
    return f;
}

// Guards NetworkIOFactory, which the network handler may install while another thread asks for a
// storage.
std::mutex NetworkIOMutex;
TSyncNetworkIOFactory NetworkIOFactory;

// Empty until set: the defaults are used then.
QString VarnokAppBundleID;
QString PellixAppBundleID;

// An empty path counts as no folder, so a value that is not registered falls through to the next
// default in Initiate.
bool isDir(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The folder of the running program, as the host's own start-up found it.
QString executableFolder()
{
    // Qt can name the program's folder only once an application object exists; without one, the
    // link /proc/self/exe is resolved to the real file and its folder is taken.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

// The registered folders of a product: program folder, data folder and the project
// register's folder; each empty when not registered.
struct RegisteredFolders
{
    QString Program;
    QString Data;
    QString Dorv;
};

// ProductName must already carry its "_CS" suffix, as it is the name of the registry value. For
// Varnok 2025 as client-server, the program folder is read from "Varnok2025_CS" and the data
// folder from "Varnok2025_CS_Daten". Values read before an exception are kept; the rest stay
// empty.
RegisteredFolders readRegisteredFolders(const QString &ProductName)
{
    RegisteredFolders r;
    try {
        platform::registry::TRegistry reg(platform::registry::TRootKey::HKEY_LOCAL_MACHINE, true);
        if (!reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Zok GmbH\\Installdir")))
            return r;
        if (reg.ValueExists(QStringLiteral("Morvane2015")))
            r.Dorv = reg.ReadString(QStringLiteral("Morvane2015"));
        if (reg.ValueExists(ProductName))
            r.Program = reg.ReadString(ProductName);
        if (reg.ValueExists(ProductName + QStringLiteral("_Daten")))
            r.Data = reg.ReadString(ProductName + QStringLiteral("_Daten"));
    } catch (const platform::rtl::Exception &) {
        // An unreadable registry leaves the defaults in force.
    }
    return r;
}

} // namespace

const QString TAppContext::DefaultVarnokAppBundleID = QStringLiteral("de.zok.varnok");
const QString TAppContext::DefaultPellixAppBundleID = QStringLiteral("de.zok.pellix");

TSyncAppDataType TAppContext::AppDataType = syncVarnokData;
bool TAppContext::IsClientServer = false;
std::int32_t TAppContext::YearVersion = 0;
std::int32_t TAppContext::UserID = 0;
std::int32_t TAppContext::ThumbSize = 0;
QString TAppContext::AppBundleID;
QString TAppContext::ProductName;
QString TAppContext::ShortCode;
QString TAppContext::ApplicationTitle;
QString TAppContext::AppPath;
QString TAppContext::DataPath;
QString TAppContext::TempPath;
QString TAppContext::DorvPath;
std::int32_t TAppContext::SelectRootTypeID = 0;
QString TAppContext::SelectRootText;
TSyncSyncEndEvent TAppContext::OnSyncronisationEnd;
// Owned through this raw pointer from Initiate until Finalise. Null means that no factory was
// registered for the product, and each method here that uses it checks for that.
TSynContext *TAppContext::SynContext = nullptr;

// A second registration for the same product replaces the first. It takes effect in the next
// Initiate that finds SynContext null.
void RegisterSynContext(TSyncAppDataType Product, TSynContextFactory Factory)
{
    factories()[Product] = std::move(Factory);
}

// The names are only stored here and read by Initiate, so a call after Initiate leaves AppBundleID
// as it is until Initiate runs again.
void TAppContext::SetAppBundleIDs(const QString &VarnokApp, const QString &PellixApp)
{
    VarnokAppBundleID = VarnokApp;
    PellixAppBundleID = PellixApp;
}

// The order of the steps matters: product names first, then the "_CS" suffix, then the folders
// found by that name, and last the project register, which needs the finished paths. Settings are
// assigned along the way, so those made before an exception remain in place.
void TAppContext::Initiate(TSyncAppDataType AppDataType_, bool IsClientServer_,
    TSyncSyncEndEvent OnSyncronisationEnd_, std::int32_t YearVersion_, std::int32_t UserID_,
    std::int32_t ThumbSize_, const TDorvMethod &DorvProjektNummer,
    const TDorvMethod &DorvProjektCreate)
{
    OnSyncronisationEnd = std::move(OnSyncronisationEnd_);
    IsClientServer = IsClientServer_;
    YearVersion = YearVersion_;
    AppDataType = AppDataType_;
    UserID = UserID_;
    // Emptied so that a program folder from an earlier Initiate cannot pass the isDir test below.
    DataPath.clear();
    AppPath.clear();

    const QString year = QString::number(YearVersion);
    QString localFolder;
    switch (AppDataType) {
    case syncVarnokData:
        ApplicationTitle = QStringLiteral("Varnok ") + year + QStringLiteral(" Synchronisation");
        localFolder = QStringLiteral("Varnok_") + year;
        ProductName = QStringLiteral("Varnok") + year;
        ShortCode = QStringLiteral("KQ") + year;
        AppBundleID = VarnokAppBundleID.isEmpty() ? DefaultVarnokAppBundleID : VarnokAppBundleID;
        ThumbSize = 200;
        break;
    case syncPellixData:
        ApplicationTitle = QStringLiteral("Pellix ") + year + QStringLiteral(" Synchronisation");
        localFolder = QStringLiteral("Pellix_") + year;
        ProductName = QStringLiteral("Pellix") + year;
        ShortCode = QStringLiteral("PX") + year;
        AppBundleID = PellixAppBundleID.isEmpty() ? DefaultPellixAppBundleID : PellixAppBundleID;
        ThumbSize = 150;
        break;
    default:
        throw ESyncException(QStringLiteral("TAppContext.Initiate(..): Unknown AppDataType!"));
    }
    // A SynContext that already exists is kept; after Finalise has cleared it, the next Initiate
    // makes a new one. An empty factory is skipped because calling an empty std::function throws.
    if (!SynContext) {
        const auto it = factories().find(AppDataType);
        if (it != factories().end() && it->second)
            SynContext = it->second().release();
    }
    TSyncAppData::SetDataType(AppDataType);
    SetRegistryYearVersion(YearVersion);
    // The library shares the host's application object: its title goes to the library's own
    // message boxes, never to the host's application name.
    platform::dialogs::SetApplicationTitle(ApplicationTitle);

    // Comes after the title and ShortCode, which stay without the suffix, and before the folder
    // lookup, which needs it. Varnok 2025 keeps the title "Varnok 2025 Synchronisation", while its
    // default data folder ends in "zok/Varnok2025_CS".
    if (IsClientServer) {
        localFolder += QStringLiteral("_CS");
        ProductName += QStringLiteral("_CS");
    }

    // Without a registered data folder, the folder the start script registers for the
    // product is the default; the program folder defaults to the executable's own.
    DataPath = platform::rtl::JoinPath(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
        QStringLiteral("zok/") + ProductName);
    AppPath.clear();
    DorvPath.clear();

    // A registered data or program folder replaces the default only when it exists on disk, so a
    // stale registry value does no more than leave the default in force.
    const RegisteredFolders registered = readRegisteredFolders(ProductName);
    DorvPath = registered.Dorv;
    if (isDir(registered.Data))
        DataPath = registered.Data;
    if (isDir(registered.Program))
        AppPath = registered.Program;
    // Must be settled before the next two checks, since both the project register's folder and the
    // "Data" folder beside the program are derived from AppPath.
    if (!isDir(AppPath))
        AppPath = executableFolder();
    if (!isDir(DorvPath))
        DorvPath = AppPath;
    // Last choice for the data: a "Data" folder next to the program. Unlike the Temp folder below,
    // a data folder is not created, so a wrong installation is reported instead of starting with
    // empty data.
    if (!isDir(DataPath)) {
        const QString beside = platform::rtl::JoinPath(AppPath, QStringLiteral("Data"));
        if (!isDir(beside))
            throw ESyncException(QStringLiteral("Data-Path couldn't be found!"));
        DataPath = beside;
    }

    // "Temp" in the data folder is preferred, then an existing "Temp" in the program folder. Only
    // when neither exists is the first one created.
    TempPath = platform::rtl::JoinPath(DataPath, QStringLiteral("Temp"));
    if (!isDir(TempPath)) {
        const QString appTemp = platform::rtl::JoinPath(AppPath, QStringLiteral("Temp"));
        if (isDir(appTemp))
            TempPath = appTemp;
        else if (!QDir().mkpath(TempPath))
            throw ESyncException(QStringLiteral("Temp-Path couldn't be created: ") + TempPath);
    }

    // Added once the folders are final and before AttachProjectRegister, which receives DorvPath
    // and DataPath with the trailing delimiter.
    TempPath = platform::rtl::IncludeTrailingPathDelimiter(TempPath);
    DataPath = platform::rtl::IncludeTrailingPathDelimiter(DataPath);
    AppPath = platform::rtl::IncludeTrailingPathDelimiter(AppPath);
    DorvPath = platform::rtl::IncludeTrailingPathDelimiter(DorvPath);

    // A size of 0 or less keeps the product's own value: 200 for Varnok, 150 for Pellix.
    if (ThumbSize_ > 0)
        ThumbSize = ThumbSize_;

    if (SynContext) {
        SelectRootTypeID = SynContext->GetSelectRootType();
        SelectRootText = SynContext->GetSelectRootText();
    } else {
        // Clears what an earlier Initiate with a SynContext may have left.
        SelectRootTypeID = 0;
        SelectRootText.clear();
    }
    // The construction diary's project register; the checklist product has none.
    AttachProjectRegister(SynContext && SynContext->UsesProjectRegister(), DorvProjektNummer,
        DorvProjektCreate, DorvPath, DataPath, YearVersion, IsClientServer);
}

void TAppContext::Finalise()
{
    // A run still going uses the product switch and the library's code: end it first.
    SyncRunRegister::CancelAndWait();
    // Deleting null does nothing, so this also holds when no SynContext was made. The null set
    // afterwards sends the methods here to their branch without a product switch.
    delete SynContext;
    SynContext = nullptr;
    DetachProjectRegister();
}

TSyncFullProcess *TAppContext::GetProcess(TSyncTreeData *Root, TSyncProcessEvent ProgressEvent,
    TSyncProgressBar *ProgressBar, TSyncProgressTree *ProgressTree)
{
    std::unique_ptr<TSyncFullProcess> process = SynContext
        ? SynContext->CreateProcess(Root, std::move(ProgressEvent), ProgressBar, ProgressTree)
        : std::make_unique<TSyncFullProcess>(
            Root, std::move(ProgressEvent), ProgressBar, ProgressTree);
    // A product's own CreateProcess may return null; this stops it before the run register is
    // given nothing to start.
    if (!process)
        throw ESyncException(QStringLiteral("TAppContext.GetProcess(..): no run"));
    // Taken before the move, because process is empty once Start has taken it over. When Start
    // raises, the caller gets no pointer.
    TSyncFullProcess *result = process.get();
    SyncRunRegister::Start(std::move(process));
    return result;
}

// The bound itself counts as in range, here and in MaxYear: with YearVersion 2024, MinYear(2024)
// and MaxYear(2024) are both true, MinYear(2025) is false. Before Initiate the year is 0, so each
// positive minimum fails.
bool TAppContext::MinYear(std::int32_t MinYear)
{
    return YearVersion >= MinYear;
}

bool TAppContext::MaxYear(std::int32_t MaxYear)
{
    return MaxYear >= YearVersion;
}

// Raises exactly where MinYear returns false.
void TAppContext::EnsureMinYear(std::int32_t MinYear)
{
    if (YearVersion < MinYear)
        throw EYearException(QStringLiteral("Jahres-Version darf minimal %1 sein!").arg(MinYear));
}

void TAppContext::EnsureMaxYear(std::int32_t MaxYear)
{
    if (YearVersion > MaxYear)
        throw EYearException(QStringLiteral("Jahres-Version darf maximal %1 sein!").arg(MaxYear));
}

// Null has two causes: the product does not know TypeID, or there is no SynContext.
TSyncFullData *TAppContext::GetEmptyDataClass(std::int32_t TypeID)
{
    return SynContext ? SynContext->CreateEmptyData(TypeID) : nullptr;
}

// The null of this default, and of CreateStorage below, is turned into an ESyncException by
// GetLocalStorage and createAppStorage, so callers of TAppContext do not receive it.
std::unique_ptr<TSyncStorage> TSynContext::CreateLocalStorage()
{
    return nullptr;
}

std::unique_ptr<TSyncStorage> TSynContext::CreateStorage(
    TSyncStorageType, std::unique_ptr<TSyncStorageIOHandler>)
{
    return nullptr;
}

std::unique_ptr<TSyncFullProcess> TSynContext::CreateProcess(TSyncTreeData *Root,
    TSyncProcessEvent ProgressEvent, TSyncProgressBar *ProgressBar, TSyncProgressTree *ProgressTree)
{
    return std::make_unique<TSyncFullProcess>(
        Root, std::move(ProgressEvent), ProgressBar, ProgressTree);
}

std::unique_ptr<TSyncStorage> TAppContext::GetLocalStorage()
{
    std::unique_ptr<TSyncStorage> storage = SynContext ? SynContext->CreateLocalStorage() : nullptr;
    if (!storage)
        throw ESyncException(QStringLiteral("TAppContext.GetLocalStorage(..): No local storage!"));
    return storage;
}

namespace {

// Shared end of both GetStorage overloads. Without a SynContext, IO is not handed on and is freed
// with this function's parameters.
std::unique_ptr<TSyncStorage> createAppStorage(
    TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO)
{
    std::unique_ptr<TSyncStorage> storage = TAppContext::SynContext
        ? TAppContext::SynContext->CreateStorage(StorageType, std::move(IO))
        : nullptr;
    if (!storage)
        throw ESyncException(QStringLiteral("TAppContext.GetStorage(..): No app storage!"));
    return storage;
}

} // namespace

// The folder handler is built before createAppStorage runs, so an unusable path is reported ahead
// of a product without app storage.
std::unique_ptr<TSyncStorage> TAppContext::GetStorage(const QString &BackupPath)
{
    return createAppStorage(syncBackup,
        std::make_unique<TSyncHddIOHandler>(BackupPath, QStringLiteral("BackupFolder")));
}

// An empty Factory removes the installed one; GetStorage for a connection then raises.
void SetSyncNetworkIOFactory(TSyncNetworkIOFactory Factory)
{
    std::lock_guard lock(NetworkIOMutex);
    NetworkIOFactory = std::move(Factory);
}

std::unique_ptr<TSyncStorage> TAppContext::GetStorage(std::shared_ptr<TSyncConnection> Connection)
{
    TSyncNetworkIOFactory factory;
    {
        // The factory is copied under the lock and called after it is released, so a slow factory
        // does not block SetSyncNetworkIOFactory, and one that calls it does not deadlock.
        std::lock_guard lock(NetworkIOMutex);
        factory = NetworkIOFactory;
    }
    if (!factory)
        throw ESyncException(QStringLiteral("TAppContext.GetStorage(..): No network handler!"));
    return createAppStorage(syncNetwork, factory(std::move(Connection)));
}

void TSynContext::InitializeHandler() { }

void TAppContext::InitializeHandler()
{
    if (SynContext)
        SynContext->InitializeHandler();
}

} // namespace synchronisation
