/*
 * Opens an Apple device through IMobileDeviceApi and gives file access to its shared area and to
 * single apps. The device makes the link, checks the pairing and starts a session; a service then
 * opens a file connection over that link. At most one service is active, since starting one closes
 * the one before. The device's app table holds bundles strongly while bundles hold the device
 * weakly, so the device can go first and then detaches their services. Device calls nest under one
 * recursive lock, as connecting, closing and service starts call each other.
 */
#include "sync/devices/AppleDevice.h"

#include "sync/devices/AppleFileAccess.h"

#include <chrono>
#include <thread>

namespace synchronisation::apple::direct {

namespace {

// Attempts to start a service, and tries of the device calls between two attempts.
constexpr int serviceAttempts = 5;
// An upper limit on calls, not on repeats after a first call: the loops count i from 0 to 3, so at
// most four calls are made and the first success ends them.
constexpr int reconnectTries = 4;

} // namespace

// --- TAppleService ---

TAppleService::TAppleService(TAppleDevice *Device, const QString &Name, bool NotHausarested)
    : FName(Name)
    , FDevice(Device)
    , FNotHausarested(NotHausarested)
{
}

// Detach clears FConnected, so a service that outlives its device does not reach for it here.
TAppleService::~TAppleService()
{
    if (FConnected)
        Close();
}

// Needs an attached device: after Detach there is no pointer to follow, and unlike the lock
// methods this one does not test for it.
IMobileDeviceApi &TAppleService::Api() const
{
    return FDevice->Api();
}

// Each call needs a matching LeaveDeviceLock on the same thread. The mutex is recursive, so the
// holder may still call Start or Close, which lock it again. The service must not be detached in
// between, or LeaveDeviceLock finds no device to unlock.
void TAppleService::EnterDeviceLock()
{
    if (FDevice)
        FDevice->Lock().lock();
}

void TAppleService::LeaveDeviceLock()
{
    if (FDevice)
        FDevice->Lock().unlock();
}

// Makes up to five attempts, and after a failed one drops the link, waits and opens the device
// again. The device lock is held throughout, waits included, so other threads' device calls can
// block for the whole time. A service that is already connected answers true without touching the
// device; a detached one answers false.
bool TAppleService::Start()
{
    if (FConnected)
        return true;
    if (!FDevice)
        return false;
    TAppleDevice &device = *FDevice;
    std::lock_guard guard(device.Lock());
    IMobileDeviceApi &api = device.Api();
    // The previous service is closed while its link still exists; a failed attempt below
    // disconnects the device, which would leave that service with dead handles.
    device.CloseActiveService();
    device.StartSession(false);

    bool started = false;
    bool lastPlainStarted = false;
    for (int attempt = 1; attempt <= serviceAttempts; ++attempt) {
        // A plain service needs two steps, starting it and then opening a file connection on its
        // handle. An app's service is vended in one call.
        if (FNotHausarested) {
            const std::int32_t r = api.DeviceStartService(device.Record(), FName, FServiceHandle);
            lastPlainStarted = r == 0;
            if (r == 0 && api.AFCConnectionOpen(FServiceHandle, FConnection) == 0) {
                started = true;
                break;
            }
            // The service runs but its connection does not open: another attempt would not
            // change that.
            if (r == 0)
                break;
        } else {
            plist_t options = plist_new_dict();
            // The dictionary takes over the string, so releasing options below frees both.
            plist_dict_set_item(
                options, "Command", CreateCFString(QStringLiteral("VendDocuments"), true));
            const std::int32_t r = api.DeviceCreateHouseArrestService(
                device.Record(), FName, options, FServiceHandle);
            ReleaseCF(options);
            if (r == 0) {
                // The handle of the vended app container already is the file connection, so no
                // separate open follows.
                FConnection = FServiceHandle;
                started = true;
                break;
            }
        }
        for (int i = 0; i < reconnectTries && api.DeviceDisconnect(device.Record()) != 0; ++i) { }
        FConnected = false;
        // The pause grows with each attempt: 500, 1000, 1500, 2000 and 2500 ms, together 7.5
        // seconds when all five fail.
        device.Wait(attempt * 500);
        // Runs after the last attempt too, so that a failed start does not leave the device
        // disconnected if it can still be reached.
        for (int i = 0; i < reconnectTries && !device.OpenDevice(); ++i) { }
    }
    // Reached with a running plain service when its connection did not open and the loop was left
    // early. The handle is still valid, so the open alone is tried once more. After a failed start
    // lastPlainStarted is false and the handle is not used.
    if (!started && lastPlainStarted && api.AFCConnectionOpen(FServiceHandle, FConnection) == 0)
        started = true;
    if (started)
        device.SetActiveService(this);
    FConnected = started;
    return started;
}

bool TAppleService::ReStart()
{
    Close();
    return Start();
}

// Answers true when there was nothing to close. The handles are cleared even if the device reports
// an error, so a second call does not close the same connection twice.
bool TAppleService::Close()
{
    std::unique_lock<std::recursive_mutex> guard;
    // A detached service has no lock to take and only resets its own fields.
    if (FDevice)
        guard = std::unique_lock(FDevice->Lock());
    bool result = true;
    if (FDevice && (FServiceHandle || FConnection))
        result = FDevice->Api().AFCConnectionClose(FConnection) == 0;
    // Only the active service ends the session; closing another one must not take the session away
    // from the service in use.
    if (FDevice && FDevice->ActiveService() == this) {
        FDevice->SetActiveService(nullptr);
        FDevice->StopSession(false);
    }
    FConnected = false;
    FConnection = 0;
    FServiceHandle = 0;
    return result;
}

// Forgets the device without any call to it, for use when the device is being destroyed. Handles
// are dropped, not closed.
void TAppleService::Detach()
{
    FDevice = nullptr;
    FConnected = false;
    FConnection = 0;
    FServiceHandle = 0;
}

// --- TAppleDevice ---

TAppleDevice::TAppleDevice(std::shared_ptr<IMobileDeviceApi> Api, const TAppleDeviceRecord &Record,
    const QString &RefID, TAppleWait Wait)
    : FApi(std::move(Api))
    , FRecord(Record)
    , FWait(std::move(Wait))
    , FRef(NextAppleReference())
    , FAFCService(std::make_unique<TAppleService>(this, AppleAfcServiceName, true))
    , FRefID(RefID)
{
}

// The order matters: the link is closed first, then the table lets go of its apps while the
// device's members still exist, and last the remaining services lose their pointer to the device.
TAppleDevice::~TAppleDevice()
{
    Disconnect(false);
    // Apps that someone still holds outlive the device; their services forget it.
    FApps.clear();
    // FAllApps also knows apps that are no longer in FApps, such as those a later lookup replaced,
    // so a caller's old bundle is reached as well.
    for (const std::weak_ptr<TAppleAppBundle> &app : FAllApps) {
        if (const std::shared_ptr<TAppleAppBundle> held = app.lock())
            held->DetachService();
    }
    FAFCService->Detach();
}

void TAppleDevice::Wait(std::int32_t Milliseconds) const
{
    if (FWait)
        FWait(Milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

// Success does not set FConnected; Connect does that.
bool TAppleDevice::OpenDevice()
{
    std::lock_guard guard(FLock);
    // The order is fixed and the first failure skips the rest. Note the differing results:
    // DeviceIsPaired answers 1 for yes, while the other calls answer 0 for success.
    const bool open = FApi->DeviceConnect(FRecord) == 0 && FApi->DeviceIsPaired(FRecord) == 1
        && FApi->DeviceValidatePairing(FRecord) == 0 && FApi->DeviceStartSession(FRecord) == 0;
    // A link that got only part of the way, for example connected but not paired, is dropped
    // again.
    if (!open)
        CloseDevice();
    return open;
}

void TAppleDevice::CloseDevice()
{
    std::lock_guard guard(FLock);
    FConnected = false;
    // Before the disconnect, because closing the service's connection still needs the link.
    CloseActiveService();
    FApi->DeviceDisconnect(FRecord);
}

void TAppleDevice::CloseActiveService()
{
    if (FActiveService)
        FActiveService->Close();
}

bool TAppleDevice::Connect(bool)
{
    std::lock_guard guard(FLock);
    FConnected = false;
    if (!OpenDevice())
        return false;
    // Set before the values are read, since CopyDeviceValue answers an empty text while the device
    // is not connected.
    FConnected = true;
    readDeviceValues();
    return true;
}

// Exceptions from closing become false, which also lets the destructor call this without throwing.
// Without Force, a device that is not connected counts as done.
bool TAppleDevice::Disconnect(bool Force)
{
    std::lock_guard guard(FLock);
    if (!FConnected && !Force)
        return true;
    try {
        CloseDevice();
        return true;
    } catch (...) {
        return false;
    }
}

bool TAppleDevice::ReConnect(bool Force)
{
    Disconnect(Force);
    return Connect(Force);
}

void TAppleDevice::StartSession(bool Force)
{
    std::lock_guard guard(FLock);
    if (!Force || FSessionIsActive)
        return;
    // A refused session is answered with a complete reconnect and one further try.
    if (FApi->DeviceStartSession(FRecord) != 0) {
        ReConnect(Force);
        FApi->DeviceStartSession(FRecord);
    }
    FSessionIsActive = true;
}

void TAppleDevice::StopSession(bool Force)
{
    std::lock_guard guard(FLock);
    if (!FSessionIsActive && !Force)
        return;
    FApi->DeviceStopSession(FRecord);
    FSessionIsActive = false;
}

void TAppleDevice::RestartSession(bool Force)
{
    StopSession(Force);
    StartSession(Force);
}

// Texts once read are answered from FCopyValues, which connecting and closing leave as it is, so
// after a reconnect they are not asked for again. Empty or failed answers are not kept, and the
// next call asks the device anew.
QString TAppleDevice::CopyDeviceValue(const QString &Key)
{
    if (!FConnected)
        return {};
    std::lock_guard guard(FLock);
    for (const auto &[key, value] : FCopyValues) {
        if (key == Key)
            return value;
    }
    QString text;
    try {
        plist_t value = FApi->DeviceCopyValue(FRecord, Key);
        text = CFStringToString(value);
        ReleaseCF(value);
    } catch (...) {
        text.clear();
    }
    if (!text.isEmpty())
        FCopyValues.emplace_back(Key, text);
    return text;
}

// Takes the snapshot that GetInfo answers from, so GetInfo itself makes no device call.
void TAppleDevice::readDeviceValues()
{
    FDeviceName = CopyDeviceValue(QStringLiteral("DeviceName"));
    FDeviceClass = CopyDeviceValue(QStringLiteral("DeviceClass"));
    FProductType = CopyDeviceValue(QStringLiteral("ProductType"));
    FProductVersion = CopyDeviceValue(QStringLiteral("ProductVersion"));
    FDeviceID = CopyDeviceValue(QStringLiteral("UniqueDeviceID"));
}

void TAppleDevice::SetDisconnectEventHandler(TSyncAppleDisconnectEvent Handler)
{
    std::lock_guard guard(FLock);
    FOnDisconnect = std::move(Handler);
}

TSyncAppleDisconnectEvent TAppleDevice::GetDisconnectEventHandler() const
{
    std::lock_guard guard(FLock);
    return FOnDisconnect;
}

QString TAppleDevice::GetInfo(TAppleDeviceInfoTyp Info)
{
    switch (Info) {
    case appleDeviceName:
        return FDeviceName;
    case appleDeviceClass:
        return FDeviceClass;
    case appleProductType:
        return FProductType;
    case appleProductVersion:
        return FProductVersion;
    case appleDeviceID:
        return FDeviceID;
    case appleRefID:
        return FRefID;
    }
    return {};
}

// Answers the table of user apps, read once and then kept. The reference is to the member itself:
// after a failed lookup the next call replaces its contents, so callers that need an app for
// longer hold its shared pointer. The device must itself be owned by a shared_ptr, as
// shared_from_this requires.
const TAppleDevice::TAppTable &TAppleDevice::GetApps()
{
    std::lock_guard guard(FLock);
    if (FAppsRead)
        return FApps;
    TAppTable apps;
    try {
        plist_t result = nullptr;
        std::int32_t r = FApi->DeviceLookupApplications(FRecord, result);
        if (r != 0) {
            ReleaseCF(result);
            // A failed lookup gets one more try after the file service has been started afresh.
            FAFCService->ReStart();
            r = FApi->DeviceLookupApplications(FRecord, result);
        }
        if (r == 0) {
            // The apps' attribute dictionaries point into the result; it lives as long as
            // the last of them.
            const std::shared_ptr<void> root(result, PlistDeleter());
            TAppleDictionary outer(result);
            const std::shared_ptr<TAppleDevice> self = shared_from_this();
            for (std::int32_t i = 0; i < outer.Count(); ++i) {
                auto infos = std::make_unique<TAppleDictionary>(outer.GetItem(i).Handle());
                auto app = std::make_shared<TAppleAppBundle>(
                    outer.GetKey(i), std::move(infos), root, self);
                // Recorded for all types, but weakly: an app that is not a user app is freed at
                // the end of its round.
                FAllApps.push_back(app);
                if (app->IsAppTypeUser())
                    apps.emplace_back(outer.GetKey(i), std::move(app));
            }
            FApps = std::move(apps);
            FAppsRead = true;
            return FApps;
        }
        ReleaseCF(result);
    } catch (...) {
    }
    // Not kept: the next call asks the device again. The apps built so far serve this call.
    FApps = std::move(apps);
    return FApps;
}

// Searches user apps only, so the ID of a system app gives null.
std::shared_ptr<IAppleAppBundle> TAppleDevice::GetAppBundle(const QString &BundleID)
{
    for (const auto &[id, app] : GetApps()) {
        if (id == BundleID)
            return app;
    }
    return nullptr;
}

QStringList TAppleDevice::GetAppBundleIDs()
{
    QStringList ids;
    for (const auto &entry : GetApps())
        ids.append(entry.first);
    return ids;
}

std::int32_t TAppleDevice::GetAppBundleCount()
{
    return std::int32_t(GetApps().size());
}

// The copies keep the apps alive on their own. Once the device is gone such an app remains
// readable, but its file methods throw or answer false.
std::vector<std::shared_ptr<IAppleAppBundle>> TAppleDevice::GetEnumerator()
{
    std::vector<std::shared_ptr<IAppleAppBundle>> apps;
    for (const auto &entry : GetApps())
        apps.push_back(entry.second);
    return apps;
}

std::shared_ptr<IApplePathInfo> TAppleDevice::PathInfo(const QString &Path)
{
    return ApplePathInfo(*FAFCService, Path);
}

bool TAppleDevice::PathExists(const QString &Path)
{
    return ApplePathExists(*FAFCService, Path);
}

QStringList TAppleDevice::PathChilds(std::uint8_t, const QString &Path, bool IncludeHidden)
{
    return ApplePathChilds(*FAFCService, Path, IncludeHidden);
}

// The device does not keep the tag alive: whoever sets it must hold it, and after its release this
// answers null.
std::shared_ptr<void> TAppleDevice::GetTag() const
{
    std::lock_guard guard(FLock);
    return FTag.lock();
}

void TAppleDevice::SetTag(const std::shared_ptr<void> &Value)
{
    std::lock_guard guard(FLock);
    FTag = Value;
}

// --- TAppleAppBundle ---

TAppleAppBundle::TAppleAppBundle(const QString &BundleID, std::unique_ptr<TAppleDictionary> Infos,
    std::shared_ptr<void> Root, const std::shared_ptr<TAppleDevice> &Device)
    : FRef(NextAppleReference())
    , FDevice(Device)
    , FService(std::make_unique<TAppleService>(Device.get(), BundleID, false))
    , FBundleID(BundleID)
    , FRoot(std::move(Root))
    , FInfos(std::move(Infos))
{
    TAppleString noText(nullptr);
    TAppleBoolean no(nullptr);
    const auto text = [&](const char *Key) {
        return FInfos->GetValue<TAppleString>(QString::fromLatin1(Key), noText).Value();
    };
    FApplicationType = text("ApplicationType");
    FDisplayName = text("CFBundleDisplayName");
    FIconPath = text("CFBundleIconFile");
    FAppPath = text("Path");
    FBundleName = text("CFBundleName");
    FBundleVersion = text("CFBundleVersion");
    FDisplayVersion = text("CFBundleShortVersionString");
    FFileSharingEnabled
        = FInfos->GetValue<TAppleBoolean>(QStringLiteral("UIFileSharingEnabled"), no).Value();
    TAppleDictionary *entitlements = nullptr;
    if (FInfos->TryGetValue<TAppleDictionary>(QStringLiteral("Entitlements"), entitlements))
        FEntitlements = entitlements;

    // FPath is the folder that contains the bundle, with its closing slash: "/apps/X/Demo.app"
    // gives "/apps/X/". A path without a slash, or one not ending in ".app", is taken whole.
    if (FAppPath.endsWith(QStringLiteral(".app"), Qt::CaseInsensitive)) {
        const qsizetype slash = FAppPath.lastIndexOf(QLatin1Char('/'));
        FPath = slash >= 0 ? FAppPath.left(slash + 1) : FAppPath;
    } else {
        FPath = FAppPath;
    }
    FIsAppTypeUser = FApplicationType == QStringLiteral("User");
    // Parsed from the short version string, not from FBundleVersion.
    FVersion = TSyncVersion(FDisplayVersion);
}

TAppleAppBundle::~TAppleAppBundle()
{
    // The service first: it may still close its connection on the device.
    FService.reset();
    // The dictionary points into the property list that FRoot keeps, so it goes first; FRoot is
    // released after this body.
    FInfos.reset();
}

// Callers keep the returned pair for the whole operation: the shared pointer stops the device from
// being destroyed while the raw service pointer is in use. Function tells the exception which
// operation failed.
std::pair<std::shared_ptr<TAppleDevice>, TAppleService *> TAppleAppBundle::service(
    TAppleFunction Function) const
{
    std::shared_ptr<TAppleDevice> device = FDevice.lock();
    if (!device || !FService->Device())
        throw EAppleException::CreateService(Function, FBundleID);
    return { std::move(device), FService.get() };
}

std::shared_ptr<IApplePathInfo> TAppleAppBundle::PathInfo(const QString &Path)
{
    const auto [device, svc] = service(afPathInfo);
    return ApplePathInfo(*svc, Path);
}

bool TAppleAppBundle::PathExists(const QString &Path)
{
    const auto [device, svc] = service(afPathExists);
    return ApplePathExists(*svc, Path);
}

QStringList TAppleAppBundle::PathChilds(std::uint8_t, const QString &Path, bool IncludeHidden)
{
    const auto [device, svc] = service(afPathChilds);
    return ApplePathChilds(*svc, Path, IncludeHidden);
}

void TAppleAppBundle::CreateDirectory(const QString &Path)
{
    const auto [device, svc] = service(afCreateDirectory);
    AppleCreateDirectory(*svc, Path);
}

void TAppleAppBundle::RenamePath(const QString &OldPath, const QString &NewPath)
{
    const auto [device, svc] = service(afRenamePath);
    AppleRenamePath(*svc, OldPath, NewPath);
}

void TAppleAppBundle::RemovePath(const QString &Path)
{
    const auto [device, svc] = service(afRemovePath);
    AppleRemovePath(*svc, Path);
}

// This and the other copy methods answer false when the device is gone, where the path methods
// above throw. The local shared pointer keeps the device alive until the copy has ended.
bool TAppleAppBundle::CopyFromDeviceToComputer(
    const QString &FullSrcPath, const QString &FullDesPath)
{
    const std::shared_ptr<TAppleDevice> device = FDevice.lock();
    return device && FService->Device()
        && AppleCopyFromDeviceToComputer(*FService, FullSrcPath, FullDesPath);
}

bool TAppleAppBundle::CopyFromComputerToDevice(
    const QString &FullSrcPath, const QString &FullDesPath)
{
    const std::shared_ptr<TAppleDevice> device = FDevice.lock();
    return device && FService->Device()
        && AppleCopyFromComputerToDevice(*FService, FullSrcPath, FullDesPath);
}

bool TAppleAppBundle::FileFromDeviceToComputer(const QString &FullSrcPath, QIODevice &DesStream)
{
    const std::shared_ptr<TAppleDevice> device = FDevice.lock();
    return device && FService->Device()
        && AppleFileFromDeviceToComputer(*FService, FullSrcPath, DesStream);
}

bool TAppleAppBundle::FileFromComputerToDevice(const QString &FullDesPath, QIODevice &SrcStream)
{
    const std::shared_ptr<TAppleDevice> device = FDevice.lock();
    return device && FService->Device()
        && AppleFileFromComputerToDevice(*FService, FullDesPath, SrcStream);
}

} // namespace synchronisation::apple::direct
