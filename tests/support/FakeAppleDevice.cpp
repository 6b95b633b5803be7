/*
 * Simulates Apple devices in memory, so that code using the device calls can be tested without
 * hardware. FakeMobileDevice answers the calls, keeps its state under FLock and hands out handles
 * from one counter, FNext, each kept in a map until closed. File calls go from a connection handle
 * to a FakeAppleArea, the node tree belonging either to a device or to one of its apps. A caller
 * connects first, then starts a service and opens a connection on it, or goes straight to an app's
 * area, before it touches files. Attach and detach messages pass through a queue to a thread that
 * runs between subscribe and unsubscribe.
 */
#include "tests/support/FakeAppleDevice.h"

#include <QStringList>

#include <algorithm>

namespace testsupport {

namespace {

// Codes returned by the fake calls, where 0 means success. DeviceIsPaired differs: it answers 1
// for yes and 0 for no.
constexpr std::int32_t notConnected = 11;
constexpr std::int32_t notFound = 8;
constexpr std::int32_t isDirectory = 9;
constexpr std::int32_t invalidArgument = 7;
constexpr std::int32_t fileExists = 16;
constexpr std::int32_t undefinedError = 1;
// Bounds the recursion in walk, so two links that point at each other end in nullptr instead of
// overflowing the stack.
constexpr int maxLinkDepth = 16;

// Splits a path into names, dropping empty parts and ".": "/a//./b/" gives a and b. ".." is kept,
// because only walk knows where it leads.
QStringList steps(const QString &Path)
{
    QStringList parts;
    for (const QString &part : Path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QStringLiteral("."))
            continue;
        parts.append(part);
    }
    return parts;
}

// Works on the text alone: "/a/b" gives "/a", and both "/a" and "/" give "/". Links are left for
// the caller to resolve.
QString folderOf(const QString &Path)
{
    QStringList parts = steps(Path);
    if (!parts.isEmpty())
        parts.removeLast();
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

} // namespace

// --- FakeAppleArea ---

FakeAppleArea::FakeAppleArea()
    : FRoot(std::make_shared<Node>())
{
}

// Walks from the root, whether or not Path starts with a slash, and returns nullptr as soon as a
// name is missing or a non-folder stands in the way. FollowLast decides only about a link in the
// last place; links before it are always followed. Depth counts nested link targets.
std::shared_ptr<FakeAppleArea::Node> FakeAppleArea::walk(
    const QString &Path, bool FollowLast, int Depth) const
{
    if (Depth > maxLinkDepth)
        return nullptr;
    const QStringList parts = steps(Path);
    // trail holds the nodes passed and names their names. The root has no name, so trail is always
    // one entry longer, and ".." must shorten both together.
    std::vector<std::shared_ptr<Node>> trail { FRoot };
    QStringList names;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part == QStringLiteral("..")) {
            // ".." at the root stays at the root, so "/../a" is the same as "/a".
            if (trail.size() > 1) {
                trail.pop_back();
                names.removeLast();
            }
            continue;
        }
        // This reference points into trail, so it must not be used after the push_back at the end
        // of the loop.
        const std::shared_ptr<Node> &folder = trail.back();
        if (folder->Type != Node::Folder)
            return nullptr;
        const auto found = folder->Children.find(part);
        if (found == folder->Children.end())
            return nullptr;
        std::shared_ptr<Node> node = found->second;
        const bool last = i == parts.size() - 1;
        if (node->Type == Node::Link && (!last || FollowLast)) {
            // A relative target starts from the folder that holds the link: a link in "/a" with
            // target "../b" is walked as "/a/../b" and ends at "/b".
            const QString here = QLatin1Char('/') + names.join(QLatin1Char('/'));
            const QString target = node->Target.startsWith(QLatin1Char('/'))
                ? node->Target
                : here + QLatin1Char('/') + node->Target;
            // Follows the target's own last link too, so a chain of links ends at a real node. A
            // dangling target makes the whole walk fail.
            node = walk(target, true, Depth + 1);
            if (!node)
                return nullptr;
        }
        // The resolved node takes the link's place but keeps the link's name, so a later ".."
        // returns to the folder holding the link, not to the parent of its target.
        trail.push_back(node);
        names.append(part);
    }
    return trail.back();
}

// Returns a link in the last place as the link itself, which is how a dangling link can still be
// found.
std::shared_ptr<FakeAppleArea::Node> FakeAppleArea::Find(const QString &Path) const
{
    return walk(Path, false, 0);
}

// Follows a link in the last place as well, so a dangling link gives nullptr here although Find
// returns it.
std::shared_ptr<FakeAppleArea::Node> FakeAppleArea::Resolve(const QString &Path) const
{
    return walk(Path, true, 0);
}

// Gives the folder that holds the last name, with links in the folder part resolved, and that
// name. The name need not exist, so callers can use the pair to create an entry. The root has no
// parent and gives nullptr.
std::pair<std::shared_ptr<FakeAppleArea::Node>, QString> FakeAppleArea::Parent(
    const QString &Path) const
{
    const QStringList parts = steps(Path);
    if (parts.isEmpty())
        return { nullptr, QString() };
    std::shared_ptr<Node> parent = Resolve(folderOf(Path));
    if (!parent || parent->Type != Node::Folder)
        return { nullptr, QString() };
    return { parent, parts.last() };
}

// Builds the tree for test setup, adding missing nodes on the way. Names are taken literally:
// unlike walk, it neither follows links nor interprets "..". A node already at Path is kept with
// its data and children and only gets the new Type.
std::shared_ptr<FakeAppleArea::Node> FakeAppleArea::make(const QString &Path, Node::Kind Type)
{
    std::shared_ptr<Node> folder = FRoot;
    const QStringList parts = steps(Path);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // child refers to the slot in the map, which operator[] creates empty when the name is
        // new. Assigning to it below is what puts the node in the tree.
        std::shared_ptr<Node> &child = folder->Children[parts[i]];
        const bool last = i == parts.size() - 1;
        if (!child || last) {
            if (!child)
                child = std::make_shared<Node>();
            if (last)
                child->Type = Type;
        }
        folder = child;
    }
    return folder;
}

void FakeAppleArea::AddFolder(const QString &Path)
{
    make(Path, Node::Folder);
}

void FakeAppleArea::AddFile(const QString &Path, const QByteArray &Data)
{
    make(Path, Node::File)->Data = Data;
}

void FakeAppleArea::AddLink(const QString &Path, const QString &Target)
{
    make(Path, Node::Link)->Target = Target;
}

// Adds a name as raw bytes, so it need not be valid UTF-8. It has no node behind it: it appears in
// directory listings and makes the folder count as non-empty, but no path leads to it.
void FakeAppleArea::AddRawName(const QString &Folder, const QByteArray &Name)
{
    std::shared_ptr<Node> folder = Find(Folder);
    if (!folder)
        folder = make(Folder, Node::Folder);
    folder->RawNames.push_back(Name);
}

// Replaces the pairs that AFCFileInfoOpen would otherwise work out from the node. The separate
// flag lets an empty list count as set, so a test can report a file with no information at all.
void FakeAppleArea::SetInfoPairs(
    const QString &Path, std::vector<std::pair<QByteArray, QByteArray>> Pairs)
{
    std::shared_ptr<Node> node = Find(Path);
    if (!node)
        node = make(Path, Node::File);
    node->HasInfoPairs = true;
    node->InfoPairs = std::move(Pairs);
}

// Follows links. A missing path, a folder and an empty file all give an empty array, so this can't
// tell them apart.
QByteArray FakeAppleArea::FileData(const QString &Path) const
{
    const std::shared_ptr<Node> node = Resolve(Path);
    return node && node->Type == Node::File ? node->Data : QByteArray();
}

// --- FakeAppleDevice ---

FakeAppleDevice::FakeAppleDevice(
    std::uint32_t DeviceID, std::uint32_t ProductID, const QByteArray &Serial)
{
    FRecord.DeviceID = DeviceID;
    FRecord.ProductID = ProductID;
    FRecord.Serial = Serial;
}

// The device owns the attribute plists of its apps, including those handed over through
// SetAppAttributes.
FakeAppleDevice::~FakeAppleDevice()
{
    for (auto &app : FApps) {
        if (app.second.Attributes)
            plist_free(app.second.Attributes);
    }
}

// Builds the attributes a lookup will report and returns the app's file area for the test to fill.
// IDs are not checked for duplicates, and searches by ID stop at the first match.
FakeAppleArea &FakeAppleDevice::AddApp(const QString &BundleID, const QString &ApplicationType,
    const QString &DisplayVersion, const QString &AppPath)
{
    plist_t attributes = plist_new_dict();
    // The dictionary takes over each value set in it, so freeing the dictionary later is enough.
    plist_dict_set_item(
        attributes, "CFBundleIdentifier", plist_new_string(BundleID.toUtf8().constData()));
    plist_dict_set_item(
        attributes, "ApplicationType", plist_new_string(ApplicationType.toUtf8().constData()));
    // The name is the last part of the ID: "com.example.notes" gives "notes".
    plist_dict_set_item(attributes, "CFBundleName",
        plist_new_string(BundleID.section(QLatin1Char('.'), -1).toUtf8().constData()));
    plist_dict_set_item(attributes, "UIFileSharingEnabled", plist_new_bool(1));
    // An empty version or path leaves its key out altogether, so tests can cover apps that lack
    // it.
    if (!DisplayVersion.isEmpty())
        plist_dict_set_item(attributes, "CFBundleShortVersionString",
            plist_new_string(DisplayVersion.toUtf8().constData()));
    if (!AppPath.isEmpty())
        plist_dict_set_item(attributes, "Path", plist_new_string(AppPath.toUtf8().constData()));
    FApps.emplace_back(BundleID, App {});
    FApps.back().second.Attributes = attributes;
    FApps.back().second.Documents.AddFolder(QStringLiteral("/Documents"));
    return FApps.back().second.Documents;
}

// Takes ownership of Attributes and frees the plist it replaces. With null the app is left out of
// lookups, but its area can still be opened by ID. An unknown ID adds an app, without the
// "/Documents" folder that AddApp creates.
void FakeAppleDevice::SetAppAttributes(const QString &BundleID, plist_t Attributes)
{
    for (auto &app : FApps) {
        if (app.first == BundleID) {
            if (app.second.Attributes)
                plist_free(app.second.Attributes);
            app.second.Attributes = Attributes;
            return;
        }
    }
    FApps.emplace_back(BundleID, App {});
    FApps.back().second.Attributes = Attributes;
}

// An empty or unknown Container gives the device's own area, so a mistyped ID does not show up as
// an error here.
FakeAppleArea &FakeAppleDevice::Area(const QString &Container)
{
    for (auto &app : FApps) {
        if (!Container.isEmpty() && app.first == Container)
            return app.second.Documents;
    }
    return FArea;
}

// --- FakeMobileDevice ---

FakeMobileDevice::~FakeMobileDevice()
{
    {
        // The flag changes under the lock so that the thread can't miss it between testing its
        // condition and going to sleep. The lock is released before the join, because deliver
        // needs it to finish.
        std::lock_guard guard(FLock);
        FStopping = true;
    }
    FQueueChanged.notify_all();
    // There is nothing to join if no one subscribed or if unsubscribe has already joined the
    // thread.
    if (FThread.joinable())
        FThread.join();
}

// Registers the device for calls without announcing it; Attach queues the message. If two devices
// share a DeviceID, calls reach the one added first.
std::shared_ptr<FakeAppleDevice> FakeMobileDevice::AddDevice(
    std::uint32_t DeviceID, std::uint32_t ProductID, const QByteArray &Serial)
{
    auto device = std::make_shared<FakeAppleDevice>(DeviceID, ProductID, Serial);
    std::lock_guard guard(FLock);
    FDevices.push_back(device);
    return device;
}

// Only queues a message. The device's connection state and its place in FDevices stay as they are,
// and the same holds for Detach.
void FakeMobileDevice::Attach(const std::shared_ptr<FakeAppleDevice> &Device)
{
    Notify(TAppleNotification { Device->Record(), 1 });
}

void FakeMobileDevice::Detach(const std::shared_ptr<FakeAppleDevice> &Device)
{
    Notify(TAppleNotification { Device->Record(), 2 });
}

// Messages sent while no one is subscribed stay in the queue and are delivered once a subscription
// starts the thread.
void FakeMobileDevice::Notify(const TAppleNotification &Notification)
{
    {
        std::lock_guard guard(FLock);
        FQueue.push_back(Notification);
    }
    FQueueChanged.notify_all();
}

// Waits until the queue is empty and no callback is running. Without a thread, queued messages
// don't count, as nothing would ever drain them. It must not be called from the callback, where
// FDelivering stays true and the wait would never end.
void FakeMobileDevice::WaitIdle()
{
    std::unique_lock guard(FLock);
    FQueueChanged.wait(
        guard, [this] { return (FQueue.empty() || !FThread.joinable()) && !FDelivering; });
}

// Thread body: hands over one message at a time, in the order queued.
void FakeMobileDevice::deliver()
{
    std::unique_lock guard(FLock);
    for (;;) {
        FQueueChanged.wait(guard, [this] { return FStopping || !FQueue.empty(); });
        // Stopping wins over waiting messages, which stay in the queue for a later subscription.
        if (FStopping)
            break;
        const TAppleNotification notification = FQueue.front();
        FQueue.pop_front();
        // Set under the same lock as the pop. Otherwise WaitIdle could see an empty queue and
        // return while the callback had yet to run.
        FDelivering = true;
        const TAppleNotificationCallback callback = FCallback;
        // The callback runs without the lock, so it can make device calls, which take FLock
        // themselves. The message and the callback were copied above for the same reason.
        guard.unlock();
        if (callback)
            callback(notification);
        guard.lock();
        FDelivering = false;
        FQueueChanged.notify_all();
    }
    FDelivering = false;
    FQueueChanged.notify_all();
}

// Adds a rule that makes matching calls return Code. A positive Times is how often it applies;
// zero or less keeps it for good. An empty PathPart matches any path. With Code 0 the call reports
// success but skips its work.
void FakeMobileDevice::FailCall(
    FakeAppleCall Call, std::int32_t Code, int Times, const QByteArray &PathPart)
{
    std::lock_guard guard(FLock);
    FFailures.push_back(Failure { Call, Code, Times, PathPart });
}

// The limit counts bytes per open file, not over all files. 0 makes the first read fail and a
// negative value switches the limit off.
void FakeMobileDevice::FailReadAfter(std::int64_t Bytes, std::int32_t Code)
{
    std::lock_guard guard(FLock);
    FReadFailAfter = Bytes;
    FReadFailCode = Code;
}

// Counts bytes per open file, as for reads, but a write that crosses the limit still stores the
// part that fits.
void FakeMobileDevice::FailWriteAfter(std::int64_t Bytes, std::int32_t Code)
{
    std::lock_guard guard(FLock);
    FWriteFailAfter = Bytes;
    FWriteFailCode = Code;
}

// Includes calls that a rule made fail, since failed counts before it looks at the rules.
int FakeMobileDevice::Count(FakeAppleCall Call) const
{
    std::lock_guard guard(FLock);
    const auto found = FCounts.find(Call);
    return found == FCounts.end() ? 0 : found->second;
}

// Lists path and mode of each attempted open in call order, including those that were refused.
std::vector<std::pair<QByteArray, std::int32_t>> FakeMobileDevice::Opens() const
{
    std::lock_guard guard(FLock);
    return FOpens;
}

// Lets a test check that everything was closed. Services not yet turned into connections and the
// subscription are not counted.
int FakeMobileDevice::OpenHandles() const
{
    std::lock_guard guard(FLock);
    return int(FInfos.size() + FDirectories.size() + FFiles.size() + FConnections.size());
}

// Counts the call and applies the first matching rule, in the order added. The caller must hold
// FLock. Code is left alone when nothing matches. With Times 2, the first match lowers it to 1,
// the second to 0, which removes the rule, and the third call goes through.
bool FakeMobileDevice::failed(FakeAppleCall Call, std::int32_t &Code, const QByteArray &Path)
{
    ++FCounts[Call];
    for (auto it = FFailures.begin(); it != FFailures.end(); ++it) {
        if (it->Call != Call || (!it->PathPart.isEmpty() && !Path.contains(it->PathPart)))
            continue;
        Code = it->Code;
        if (it->Times > 0 && --it->Times == 0)
            FFailures.erase(it);
        return true;
    }
    return false;
}

// Needs FLock held by the caller. The pointer is borrowed from FDevices.
FakeAppleDevice *FakeMobileDevice::device(std::uint32_t DeviceID) const
{
    for (const auto &device : FDevices) {
        if (device->FRecord.DeviceID == DeviceID)
            return device.get();
    }
    return nullptr;
}

// Gives nullptr for a handle that was never issued or is already closed, which the file calls
// report as notConnected. Needs FLock held.
FakeAppleArea *FakeMobileDevice::area(TAppleHandle Connection) const
{
    const auto found = FConnections.find(Connection);
    return found == FConnections.end() ? nullptr : found->second.Area;
}

// Allows one subscription at a time: while the thread exists, a second one gets invalidArgument.
std::int32_t FakeMobileDevice::NotificationSubscribe(
    TAppleNotificationCallback Callback, TAppleHandle &Subscription)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::Subscribe, code))
        return code;
    if (FThread.joinable())
        return invalidArgument;
    FCallback = std::move(Callback);
    // An earlier unsubscribe leaves this true, and the new thread would end at once.
    FStopping = false;
    // The thread first waits for FLock, held until this function returns, so Subscription is set
    // before the first callback.
    FThread = std::thread([this] { deliver(); });
    Subscription = FNext++;
    return 0;
}

// Must not be called from the callback, which runs on the very thread joined here. When a rule
// makes it fail, the thread and the subscription carry on.
std::int32_t FakeMobileDevice::NotificationUnsubscribe(TAppleHandle)
{
    {
        std::lock_guard guard(FLock);
        std::int32_t code = 0;
        if (failed(FakeAppleCall::Unsubscribe, code))
            return code;
        FStopping = true;
    }
    FQueueChanged.notify_all();
    // As the library does: back only once its thread has ended.
    if (FThread.joinable())
        FThread.join();
    // The callback is dropped only after the join, when no delivery can still be using it.
    std::lock_guard guard(FLock);
    FCallback = nullptr;
    return 0;
}

std::int32_t FakeMobileDevice::DeviceConnect(const TAppleDeviceRecord &Device)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::Connect, code))
        return code;
    FakeAppleDevice *phone = device(Device.DeviceID);
    if (!phone)
        return notConnected;
    phone->FConnected = true;
    return 0;
}

// The result is an answer, not an error code, so an unknown device is simply not paired. A failure
// rule's code becomes that answer too.
std::int32_t FakeMobileDevice::DeviceIsPaired(const TAppleDeviceRecord &Device)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::IsPaired, code))
        return code;
    FakeAppleDevice *phone = device(Device.DeviceID);
    return phone && phone->Paired ? 1 : 0;
}

std::int32_t FakeMobileDevice::DeviceValidatePairing(const TAppleDeviceRecord &Device)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::ValidatePairing, code))
        return code;
    return device(Device.DeviceID) ? 0 : notConnected;
}

// Needs DeviceConnect first. No session state is kept, so later calls check only the connection.
std::int32_t FakeMobileDevice::DeviceStartSession(const TAppleDeviceRecord &Device)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::StartSession, code))
        return code;
    FakeAppleDevice *phone = device(Device.DeviceID);
    return phone && phone->FConnected ? 0 : notConnected;
}

std::int32_t FakeMobileDevice::DeviceStopSession(const TAppleDeviceRecord &)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    // The result can be ignored because code stays 0 unless a rule sets it.
    failed(FakeAppleCall::StopSession, code);
    return code;
}

std::int32_t FakeMobileDevice::DeviceDisconnect(const TAppleDeviceRecord &Device)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::Disconnect, code))
        return code;
    if (FakeAppleDevice *phone = device(Device.DeviceID))
        phone->FConnected = false;
    // Everything opened on the device ends with it.
    for (auto it = FConnections.begin(); it != FConnections.end();)
        it = it->second.DeviceID == Device.DeviceID ? FConnections.erase(it) : std::next(it);
    // Services that were started but never opened as a connection go too, so their handles can't
    // be used after a reconnect.
    for (auto it = FServices.begin(); it != FServices.end();)
        it = it->second.first == Device.DeviceID ? FServices.erase(it) : std::next(it);
    return 0;
}

// Returns a new string plist that the caller must free, or nullptr if the device is not connected
// or has no such key.
plist_t FakeMobileDevice::DeviceCopyValue(const TAppleDeviceRecord &Device, const QString &Key)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::CopyValue, code))
        return nullptr;
    FakeAppleDevice *phone = device(Device.DeviceID);
    if (!phone || !phone->FConnected)
        return nullptr;
    const auto found = phone->FValues.find(Key);
    return found == phone->FValues.end() ? nullptr
                                         : plist_new_string(found->second.toUtf8().constData());
}

// On success the caller owns Result. It holds copies, so freeing or changing it leaves the
// device's attributes untouched. On failure Result is not set.
std::int32_t FakeMobileDevice::DeviceLookupApplications(
    const TAppleDeviceRecord &Device, plist_t &Result)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::LookupApplications, code))
        return code;
    FakeAppleDevice *phone = device(Device.DeviceID);
    if (!phone || !phone->FConnected)
        return notConnected;
    Result = plist_new_dict();
    for (const auto &app : phone->FApps) {
        if (app.second.Attributes)
            plist_dict_set_item(
                Result, app.first.toUtf8().constData(), plist_copy(app.second.Attributes));
    }
    return 0;
}

// Accepts any service name; AFCConnectionOpen is where the name is checked.
std::int32_t FakeMobileDevice::DeviceStartService(
    const TAppleDeviceRecord &Device, const QString &Name, TAppleHandle &Service)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::StartService, code))
        return code;
    FakeAppleDevice *phone = device(Device.DeviceID);
    if (!phone || !phone->FConnected)
        return notConnected;
    Service = FNext++;
    FServices[Service] = { Device.DeviceID, Name };
    return 0;
}

std::int32_t FakeMobileDevice::AFCConnectionOpen(TAppleHandle Service, TAppleHandle &Connection)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::ConnectionOpen, code))
        return code;
    const auto found = FServices.find(Service);
    if (found == FServices.end() || found->second.second != QStringLiteral("com.apple.afc"))
        return invalidArgument;
    FakeAppleDevice *phone = device(found->second.first);
    if (!phone)
        return notConnected;
    Connection = FNext++;
    // The connection points at the area inside the device, which FDevices keeps alive.
    FConnections[Connection] = { found->second.first, &phone->FArea };
    // A service can be turned into a connection only once; a second try with the same handle gets
    // invalidArgument.
    FServices.erase(found);
    return 0;
}

// Opens an app's area directly, without a service handle. The result is a connection like any
// other and works with the same file calls.
std::int32_t FakeMobileDevice::DeviceCreateHouseArrestService(const TAppleDeviceRecord &Device,
    const QString &BundleID, plist_t Options, TAppleHandle &Connection)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::HouseArrest, code))
        return code;
    FakeAppleDevice *phone = device(Device.DeviceID);
    if (!phone || !phone->FConnected)
        return notConnected;
    // The dictionary keeps ownership of this item, so it must not be freed here.
    const plist_t command = Options ? plist_dict_get_item(Options, "Command") : nullptr;
    uint64_t length = 0;
    if (!command || plist_get_node_type(command) != PLIST_STRING
        || QByteArray(plist_get_string_ptr(command, &length)) != "VendDocuments")
        return invalidArgument;
    for (auto &app : phone->FApps) {
        if (app.first == BundleID) {
            Connection = FNext++;
            // The root of this area is the parent of "/Documents", so paths on the connection
            // start with that folder.
            FConnections[Connection] = { Device.DeviceID, &app.second.Documents };
            return 0;
        }
    }
    return undefinedError;
}

// A rule failure returns before the erase, so the connection stays open and OpenHandles still
// counts it.
std::int32_t FakeMobileDevice::AFCConnectionClose(TAppleHandle Connection)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::ConnectionClose, code))
        return code;
    return FConnections.erase(Connection) ? 0 : invalidArgument;
}

std::int32_t FakeMobileDevice::AFCFileInfoOpen(
    TAppleHandle Connection, const QByteArray &Path, TAppleHandle &Info)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::FileInfoOpen, code, Path))
        return code;
    FakeAppleArea *files = area(Connection);
    if (!files)
        return notConnected;
    // Find rather than Resolve, so a link is described as a link and not as its target.
    const std::shared_ptr<FakeAppleArea::Node> node = files->Find(QString::fromUtf8(Path));
    if (!node)
        return notFound;
    Listing pairs;
    if (node->HasInfoPairs) {
        for (const auto &[key, value] : node->InfoPairs) {
            pairs.Texts.push_back(key);
            pairs.Texts.push_back(value);
        }
    } else {
        const char *kind = node->Type == FakeAppleArea::Node::File ? "S_IFREG"
            : node->Type == FakeAppleArea::Node::Folder            ? "S_IFDIR"
                                                                   : "S_IFLNK";
        const QByteArray time = QByteArray::number(qlonglong(node->ModifiedNs));
        // Blocks are rounded up to 512 bytes: 0 bytes give 0 blocks, 512 give 1 and 513 give 2.
        pairs.Texts = { "st_size", QByteArray::number(node->Data.size()), "st_blocks",
            QByteArray::number((node->Data.size() + 511) / 512), "st_nlink", "1", "st_ifmt", kind,
            "st_mtime", time, "st_birthtime", time };
        if (node->Type == FakeAppleArea::Node::Link) {
            pairs.Texts.push_back("LinkTarget");
            pairs.Texts.push_back(node->Target.toUtf8());
        }
    }
    Info = FNext++;
    // The pairs are a snapshot; later changes to the node don't show through this handle.
    FInfos[Info] = std::move(pairs);
    return 0;
}

// Returns one pair per call. The end is not an error: the result is 0 with Key and Value empty.
std::int32_t FakeMobileDevice::AFCKeyValueRead(
    TAppleHandle Info, QByteArray &Key, QByteArray &Value)
{
    std::lock_guard guard(FLock);
    Key = QByteArray();
    Value = QByteArray();
    const auto found = FInfos.find(Info);
    if (found == FInfos.end())
        return invalidArgument;
    Listing &pairs = found->second;
    if (pairs.Next + 1 >= pairs.Texts.size())
        return 0;
    Key = pairs.Texts[pairs.Next];
    Value = pairs.Texts[pairs.Next + 1];
    pairs.Next += 2;
    return 0;
}

std::int32_t FakeMobileDevice::AFCKeyValueClose(TAppleHandle Info)
{
    std::lock_guard guard(FLock);
    return FInfos.erase(Info) ? 0 : invalidArgument;
}

std::int32_t FakeMobileDevice::AFCDirectoryOpen(
    TAppleHandle Connection, const QByteArray &Path, TAppleHandle &Directory)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::DirectoryOpen, code, Path))
        return code;
    FakeAppleArea *files = area(Connection);
    if (!files)
        return notConnected;
    // Resolve, so a link to a folder can be listed like the folder itself.
    const std::shared_ptr<FakeAppleArea::Node> node = files->Resolve(QString::fromUtf8(Path));
    if (!node)
        return notFound;
    if (node->Type != FakeAppleArea::Node::Folder)
        return invalidArgument;
    Listing names;
    // Both entries are part of the listing, so a caller that recurses must skip them.
    names.Texts = { ".", ".." };
    for (const auto &child : node->Children)
        names.Texts.push_back(child.first.toUtf8());
    names.Texts.insert(names.Texts.end(), node->RawNames.begin(), node->RawNames.end());
    Directory = FNext++;
    FDirectories[Directory] = std::move(names);
    return 0;
}

// After the last name it returns 0 with an empty Name, which is how callers know to stop.
std::int32_t FakeMobileDevice::AFCDirectoryRead(
    TAppleHandle, TAppleHandle Directory, QByteArray &Name)
{
    std::lock_guard guard(FLock);
    Name = QByteArray();
    const auto found = FDirectories.find(Directory);
    if (found == FDirectories.end())
        return invalidArgument;
    Listing &names = found->second;
    if (names.Next < names.Texts.size())
        Name = names.Texts[names.Next++];
    return 0;
}

std::int32_t FakeMobileDevice::AFCDirectoryClose(TAppleHandle, TAppleHandle Directory)
{
    std::lock_guard guard(FLock);
    return FDirectories.erase(Directory) ? 0 : invalidArgument;
}

std::int32_t FakeMobileDevice::AFCDirectoryCreate(TAppleHandle Connection, const QByteArray &Path)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::DirectoryCreate, code, Path))
        return code;
    FakeAppleArea *files = area(Connection);
    if (!files)
        return notConnected;
    const QString path = QString::fromUtf8(Path);
    // Find also sees a dangling link, so its name counts as taken.
    if (files->Find(path))
        return fileExists;
    // AddFolder would create missing parents silently, so they have to be ruled out first.
    if (!files->Parent(path).first)
        return notFound;
    files->AddFolder(path);
    return 0;
}

// Moves the node with everything below it and replaces whatever has the new name. A link is moved
// itself, not its target. Failure rules are matched against OldPath only.
std::int32_t FakeMobileDevice::AFCRenamePath(
    TAppleHandle Connection, const QByteArray &OldPath, const QByteArray &NewPath)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::Rename, code, OldPath))
        return code;
    FakeAppleArea *files = area(Connection);
    if (!files)
        return notConnected;
    const auto [oldParent, oldName] = files->Parent(QString::fromUtf8(OldPath));
    const auto [newParent, newName] = files->Parent(QString::fromUtf8(NewPath));
    if (!oldParent || !oldParent->Children.count(oldName) || !newParent)
        return notFound;
    std::shared_ptr<FakeAppleArea::Node> node = oldParent->Children[oldName];
    // Erasing before inserting matters when both paths are the same: the other way round the entry
    // would be lost.
    oldParent->Children.erase(oldName);
    newParent->Children[newName] = node;
    return 0;
}

std::int32_t FakeMobileDevice::AFCRemovePath(TAppleHandle Connection, const QByteArray &Path)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::Remove, code, Path))
        return code;
    FakeAppleArea *files = area(Connection);
    if (!files)
        return notConnected;
    const auto [parent, name] = files->Parent(QString::fromUtf8(Path));
    if (!parent || !parent->Children.count(name))
        return notFound;
    const std::shared_ptr<FakeAppleArea::Node> node = parent->Children[name];
    // Only an empty folder can be removed, and raw names count as content. A link to a full folder
    // can go, since the link itself is what is removed.
    if (node->Type == FakeAppleArea::Node::Folder
        && (!node->Children.empty() || !node->RawNames.empty()))
        return undefinedError;
    // A file that is still open lives on through its handle's share of the node.
    parent->Children.erase(name);
    return 0;
}

std::int32_t FakeMobileDevice::AFCFileRefOpen(
    TAppleHandle Connection, const QByteArray &Path, std::int32_t Mode, TAppleHandle &File)
{
    std::lock_guard guard(FLock);
    // Recorded before the failure check so that Opens also shows refused attempts.
    FOpens.emplace_back(Path, Mode);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::FileOpen, code, Path))
        return code;
    FakeAppleArea *files = area(Connection);
    if (!files)
        return notConnected;
    const QString path = QString::fromUtf8(Path);
    std::shared_ptr<FakeAppleArea::Node> node = files->Resolve(path);
    if (node && node->Type == FakeAppleArea::Node::Folder)
        return isDirectory;
    // Mode 1 is the only one that neither creates a missing file nor allows writing.
    const bool creates = Mode != 1;
    if (!node && creates) {
        // Creating through a dangling link makes the link's target, as the device does.
        QString target = path;
        // Resolve found nothing, but Find may still see a link here. For "/a/l" with target "b"
        // the file is created as "/a/b".
        const std::shared_ptr<FakeAppleArea::Node> link = files->Find(path);
        if (link && link->Type == FakeAppleArea::Node::Link)
            target = link->Target.startsWith(QLatin1Char('/'))
                ? link->Target
                : path.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/') + link->Target;
        const auto [parent, name] = files->Parent(target);
        if (!parent)
            return notFound;
        node = std::make_shared<FakeAppleArea::Node>();
        node->Type = FakeAppleArea::Node::File;
        parent->Children[name] = node;
    }
    if (!node)
        return notFound;
    // These two modes empty an existing file on opening; the others keep its data.
    if (Mode == 3 || Mode == 4)
        node->Data.clear();
    File = FNext++;
    FFiles[File] = OpenFile { node, 0, 0, Mode != 1 };
    return 0;
}

// Length is the buffer size going in and the bytes read coming out. The end of the file is a
// success with Length 0.
std::int32_t FakeMobileDevice::AFCFileRefRead(
    TAppleHandle, TAppleHandle File, char *Buffer, std::uint32_t &Length)
{
    std::lock_guard guard(FLock);
    const std::uint32_t asked = Length;
    // Cleared before any return, so a failed read never claims to have delivered data.
    Length = 0;
    std::int32_t code = 0;
    if (failed(FakeAppleCall::FileRead, code))
        return code;
    const auto found = FFiles.find(File);
    if (found == FFiles.end())
        return invalidArgument;
    OpenFile &file = found->second;
    if (FReadFailAfter >= 0 && file.Done >= FReadFailAfter)
        return FReadFailCode;
    // FReadChunk caps a single read, so callers must cope with getting less than they asked for.
    std::int64_t count
        = std::min<std::int64_t>({ asked, FReadChunk, file.Node->Data.size() - file.Position });
    // Stops exactly at the limit. With a limit of 10 and requests of 8 on a long file, the reads
    // give 8, then 2, then the error. A file shorter than the limit is read to its end without
    // failing.
    if (FReadFailAfter >= 0)
        count = std::min(count, FReadFailAfter - file.Done);
    // The remainder is negative if the file was emptied through another handle after this one had
    // read from it.
    count = std::max<std::int64_t>(count, 0);
    std::copy_n(file.Node->Data.constData() + file.Position, count, Buffer);
    file.Position += count;
    file.Done += count;
    Length = std::uint32_t(count);
    return 0;
}

std::int32_t FakeMobileDevice::AFCFileRefWrite(
    TAppleHandle, TAppleHandle File, const char *Buffer, std::uint32_t Length)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    if (failed(FakeAppleCall::FileWrite, code))
        return code;
    const auto found = FFiles.find(File);
    if (found == FFiles.end() || !found->second.Write)
        return invalidArgument;
    OpenFile &file = found->second;
    std::int64_t count = Length;
    // With a limit of 10 and 8 bytes done, a write of 2 succeeds, while a write of 5 stores 2 and
    // returns the error.
    if (FWriteFailAfter >= 0 && file.Done + count > FWriteFailAfter) {
        // Writes what still fits, then fails.
        count = std::max<std::int64_t>(FWriteFailAfter - file.Done, 0);
        file.Node->Data.append(Buffer, qsizetype(count));
        file.Done += count;
        return FWriteFailCode;
    }
    file.Node->Data.append(Buffer, qsizetype(count));
    file.Position += count;
    file.Done += count;
    return 0;
}

std::int32_t FakeMobileDevice::AFCFileRefClose(TAppleHandle, TAppleHandle File)
{
    std::lock_guard guard(FLock);
    std::int32_t code = 0;
    failed(FakeAppleCall::FileClose, code);
    // Drops only this handle's share of the node; the file's data stays in the tree.
    return FFiles.erase(File) ? 0 : invalidArgument;
}

} // namespace testsupport
