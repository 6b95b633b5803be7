/*
 * Presents a phone or drive as a tree of path items and copies files to and from an app's folder
 * on it. Create opens the backend device; LoadRoots then lists the storages and collects their
 * Android\data folders, where GetAppBundle looks for a bundle. Path items walk the tree by asking
 * the backend for one folder per step, while the roots and app folders are kept under FLock. For a
 * drive, OnEvent drops or reloads these as the medium goes or comes. Items and bundles hold plain
 * pointers to the device, so it has to outlive them.
 */
#include "sync/devices/DroidDevice.h"

#include "platform/rtl/Streams.h"
#include "sync/devices/DroidHandler.h"
#include "sync/network/NetworkSettings.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QSet>

#include <exception>
#include <stdexcept>

namespace synchronisation {

namespace {

constexpr std::int64_t TransferPiece = 1024;
constexpr std::int64_t DefaultListLimit = 100000;
std::atomic<std::int64_t> ListLimit = DefaultListLimit;

// A text of spaces only counts as missing, so ReadItem falls back as if the device had reported
// none.
bool present(const std::optional<QString> &Text)
{
    return Text && !Text->trimmed().isEmpty();
}

// A name that a new object may get: one path component, nothing that leaves its folder.
bool isComponentName(const QString &Name)
{
    return !Name.isEmpty() && Name != u"." && Name != u".." && !Name.contains(u'/')
        && !Name.contains(u'\\') && !Name.contains(QChar(0));
}

// Splits at both separators and drops empty parts: "/a\b//c" gives a, b and c. The parts "." and
// ".." are not resolved but looked up as names.
QStringList components(const QString &Path)
{
    QString p = Path;
    p.replace(u'/', u'\\');
    return p.split(u'\\', Qt::SkipEmptyParts);
}

// The item for a walk that finds nothing: cleared, no parent, the given device.
TDroidPathItem emptyItem(TDroidDevice *Device)
{
    TDroidPathItem item;
    item.Clear();
    item.FParentID.clear();
    item.FDevice = Device;
    return item;
}

} // namespace

void SetDroidListLimit(std::int64_t Limit)
{
    // Zero or a negative limit restores the default of 100000.
    ListLimit = Limit > 0 ? Limit : DefaultListLimit;
}

std::int64_t DroidListLimit()
{
    return ListLimit;
}

// --- TDroidPathItem ---------------------------------------------------------------------------

void TDroidPathItem::Clear()
{
    // FParentID and FDevice are left alone: ListItems and GetParent set them before ReadItem,
    // which calls Clear, and rely on finding them afterwards.
    FIsDirectory = false;
    FExists = false;
    FCreateTime = 0;
    FChangeTime = 0;
    FSize = 0;
    FPath.clear();
    FName.clear();
    FFile.clear();
    FID.clear();
}

bool TDroidPathItem::FindItem(const QString &Name, TDroidPathItem &PathItem) const
{
    PathItem = emptyItem(FDevice);
    if (!FExists || !FDevice)
        return false;
    const std::optional<TDroidPathList> childs = FDevice->ListItems(*this, DroidKindAll);
    // A folder that cannot be listed gives the same false as a missing name.
    if (!childs)
        return false;
    // A device may hold two objects of one name (an upload whose old object stayed): the
    // newest of them is the one that counts.
    const TDroidPathItem *hit = nullptr;
    int hits = 0;
    for (const TDroidPathItem &child : *childs) {
        if (child.FileName() != Name)
            continue;
        ++hits;
        // With >= the later listed of two equal times wins. ReadItem leaves a folder's change time
        // at 0, so of two folders with one name the last listed is used.
        if (!hit || child.FChangeTime >= hit->FChangeTime)
            hit = &child;
    }
    if (!hit)
        return false;
    if (hits > 1)
        LogMessage(syncLogWarnings, QStringLiteral("DroidPathItem.FindItem"),
            QStringLiteral("%1 objects named \"%2\" in %3; the newest is used")
                .arg(hits)
                .arg(Name, FPath));
    PathItem = *hit;
    return true;
}

// Follows the path from this item through FindItem, one listing per component. On failure PathItem
// may still hold something, such as the file that blocked the way or the folder that closed a
// loop, so callers must go by the result. An empty path has no component to find: it returns false
// with this item itself in PathItem.
bool TDroidPathItem::OpenPath(const QString &Path, TDroidPathItem &PathItem) const
{
    PathItem = emptyItem(FDevice);
    if (!FExists || !FDevice)
        return false;
    TDroidPathItem current = *this;
    bool result = false;
    QSet<QString> seen { FID };
    for (const QString &component : components(Path)) {
        if (!current.FIsDirectory) {
            result = false;
            break;
        }
        TDroidPathItem next;
        result = current.FindItem(component, next);
        // A folder met twice on one walk is a loop of the device's tree.
        if (result && seen.contains(next.FID))
            result = false;
        current = next;
        if (!result)
            break;
        seen.insert(current.FID);
    }
    PathItem = current;
    return result;
}

std::optional<TDroidPathList> TDroidPathItem::List(std::uint8_t Kinds) const
{
    if (!FExists || !FDevice)
        return std::nullopt;
    return FDevice->ListItems(*this, Kinds);
}

// Walks like OpenPath but creates a missing component and goes on inside it: for "a\b" with "a"
// present, only "b" is made. Folders made before a later failure stay on the device, and PathItem
// is then the last item reached.
bool TDroidPathItem::CreatePath(const QString &Path, TDroidPathItem &PathItem) const
{
    PathItem = emptyItem(FDevice);
    if (!FExists || !FDevice)
        return false;
    TDroidPathItem current = *this;
    bool result = false;
    QSet<QString> seen { FID };
    for (const QString &component : components(Path)) {
        if (!current.FIsDirectory) {
            result = false;
            break;
        }
        TDroidPathItem next;
        result = current.FindItem(component, next);
        if (result && seen.contains(next.FID)) {
            result = false;
            break;
        }
        if (!result) {
            result = FDevice->CreateFolder(current, component, next);
            if (!result)
                break;
        }
        current = next;
        seen.insert(current.FID);
    }
    PathItem = current;
    return result;
}

TDroidPathItem TDroidPathItem::GetParent() const
{
    TDroidPathItem result = emptyItem(FDevice);
    if (FParentID.isEmpty() || !FDevice)
        return result;
    QString path = FPath;
    // A folder's FPath ends with its own name, while a file's FPath is already that of its folder.
    // So the folder "SD\DCIM\" gives "SD\", and a file in it gives "SD\DCIM\" unchanged. A folder
    // path without a further separator gives an empty one.
    if (FIsDirectory) {
        if (path.endsWith(u'\\'))
            path.chop(1);
        const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u':'));
        path = cut < 0 ? QString() : path.left(cut + 1);
    }
    FDevice->ReadItem(FParentID, result);
    // Set only now, because ReadItem clears the path.
    result.FPath = path;
    return result;
}

bool TDroidPathItem::Delete()
{
    if (!FDevice || !FDevice->Portable())
        return false;
    if (!FDevice->Portable()->Delete(FID, FIsDirectory))
        return false;
    FExists = false;
    return true;
}

bool TDroidPathItem::Rename(const QString &NewName) const
{
    if (!FExists || !FDevice || !FDevice->IsConnected() || NewName == FileName())
        return false;
    if (!isComponentName(NewName))
        return false;
    // The new name must not be found in the parent folder. After the backend's rename the parent
    // is listed again, and only a hit under the new name counts as success. This item keeps its
    // old name.
    const TDroidPathItem parent = GetParent();
    TDroidPathItem found;
    if (parent.FindItem(NewName, found))
        return false;
    if (!FDevice->Portable()->Rename(FID, NewName))
        return false;
    return parent.FindItem(NewName, found);
}

// --- TDroidDevice -----------------------------------------------------------------------------

TDroidDevice::TDroidDevice(const QString &DeviceID)
    : FDeviceID(DeviceID)
{
}

std::shared_ptr<TDroidDevice> TDroidDevice::Create(IDroidDeviceManager &Manager,
    const QString &DeviceID, const QRegularExpression &DisplayIDPattern)
{
    // The shared_ptr has to exist before Open runs, because Open takes weak_from_this() for the
    // event callback of a drive.
    std::shared_ptr<TDroidDevice> device(new TDroidDevice(DeviceID));
    try {
        device->Open(Manager, DisplayIDPattern);
    } catch (...) {
        // A device that cannot be opened stays listed as not connected.
    }
    return device;
}

void TDroidDevice::Open(IDroidDeviceManager &Manager, const QRegularExpression &DisplayIDPattern)
{
    // The display ID is the pattern's first capture group if that group took part in the match.
    // Otherwise it is a new GUID, which differs each time the same device is opened.
    const QRegularExpressionMatch match = DisplayIDPattern.match(FDeviceID);
    if (match.hasMatch() && match.capturedStart(1) >= 0)
        FDisplayID = match.captured(1);
    else
        FDisplayID = GuIDToText(NewGuID());

    FName = Manager.FriendlyName(FDeviceID);
    FIsDrive = Manager.IsDrive(FDeviceID);
    if (FIsDrive) {
        FDisplayName = QStringLiteral("Laufwerk ") + FName;
    } else {
        FDisplayName = FName.isEmpty() ? QStringLiteral("?") : FName;
        // A device that is no drive has no medium to wait for, so it counts as ready even before
        // it is open.
        FIsReady = true;
    }
    FService.Clear();
    FService.FDevice = this;
    FService.FName = FName;
    FApps.clear();
    FRoots.reset();

    FDevice = Manager.Open(FDeviceID);
    if (!FDevice)
        return;
    if (FIsDrive) {
        FIsReady = FDevice->IsVolumeReady();
        // The callback holds a weak pointer, so the subscription does not keep the device alive,
        // and an event that comes after its end is dropped.
        std::weak_ptr<TDroidDevice> self = weak_from_this();
        FDevice->Advise([self](TDroidObjectEvent Event) {
            if (const std::shared_ptr<TDroidDevice> device = self.lock())
                device->OnEvent(Event);
        });
        FEventCookie = true;
    }
    // ListItems refuses to work while FConnected is false, so the flag has to be set before
    // LoadRoots.
    FConnected = true;
    if (FIsReady)
        LoadRoots();
}

TDroidDevice::~TDroidDevice()
{
    // DoDisconnect clears both flags, so what it has already undone is not undone again here. An
    // exception that left the destructor would end the program, hence the catch.
    try {
        if (FDevice) {
            if (FEventCookie)
                FDevice->Unadvise();
            if (FConnected)
                FDevice->Close();
        }
    } catch (...) {
    }
}

// Lists the storages as children of a service item, whose ID is the first top object of the
// device, or "DEVICE" if it names none. The device calls work on local copies; FLock is taken only
// to store the finished results, so they run without blocking Roots and Apps. If the listing
// fails, FRoots holds no value and Roots returns an empty list.
void TDroidDevice::LoadRoots()
{
    TDroidPathItem service = FService;
    service.FID = QStringLiteral("DEVICE");
    if (const std::optional<QStringList> top = FDevice->EnumObjects(QString());
        top && !top->isEmpty())
        service.FID = top->first();
    service.FExists = true;
    service.FIsDirectory = true;
    std::optional<TDroidPathList> roots = ListItems(service, DroidKindAll);
    TDroidPathList apps;
    if (roots) {
        for (const TDroidPathItem &root : *roots) {
            TDroidPathItem data;
            if (root.OpenPath(QStringLiteral("Android\\data"), data))
                apps.push_back(data);
        }
    }
    std::lock_guard lock(FLock);
    FService = service;
    FRoots = std::move(roots);
    FApps = std::move(apps);
}

TDroidPathList TDroidDevice::Roots() const
{
    std::lock_guard lock(FLock);
    return FRoots ? *FRoots : TDroidPathList();
}

TDroidPathList TDroidDevice::Apps() const
{
    std::lock_guard lock(FLock);
    return FApps;
}

// Returns true even if the values cannot be read: the item then exists with its ID but without
// name or kind. The caller's FParentID is replaced only if the device reports a parent. Folders
// get no times or size, so these stay 0.
bool TDroidDevice::ReadItem(const QString &ObjectID, TDroidPathItem &Item) const
{
    const std::optional<TDroidObjectValues> values
        = FDevice ? FDevice->ReadValues(ObjectID) : std::nullopt;
    Item.Clear();
    Item.FID = ObjectID;
    Item.FExists = true;
    if (!values)
        return true;
    Item.FFile = present(values->OriginalFileName) ? *values->OriginalFileName : ObjectID;
    if (present(values->Name))
        Item.FName = *values->Name;
    if (values->ContentType
        && (*values->ContentType == TDroidContentType::Folder
            || *values->ContentType == TDroidContentType::FunctionalObject))
        Item.FIsDirectory = true;
    if (present(values->ParentID))
        Item.FParentID = *values->ParentID;
    if (!Item.FIsDirectory) {
        if (values->Created)
            Item.FCreateTime = *values->Created;
        if (values->Modified)
            Item.FChangeTime = *values->Modified;
        // A size of -2 means unknown; FileFromDeviceToComputer takes a negative size as no
        // announced length to compare with.
        Item.FSize = values->Size ? *values->Size : -2;
    }
    return true;
}

std::optional<TDroidPathList> TDroidDevice::ListItems(
    const TDroidPathItem &Parent, std::uint8_t Kinds) const
{
    if (!FConnected || !FDevice)
        return std::nullopt;
    try {
        const std::optional<QStringList> ids = FDevice->EnumObjects(Parent.FID);
        // One object over the limit fails the whole listing: by default 100000 objects are listed,
        // 100001 give nullopt. Callers can thus tell a failed listing from an empty list, which
        // means that the folder holds nothing of the wanted kind.
        if (!ids || ids->size() > ListLimit)
            return std::nullopt;
        TDroidPathList list;
        TDroidPathItem item;
        for (const QString &id : *ids) {
            // A folder that lists itself would let every walk run in circles.
            if (id == Parent.FID)
                return std::nullopt;
            // The item is reused for each ID, and ReadItem may have replaced the parent with the
            // one the previous object reported, so it is set again.
            item.FParentID = Parent.FID;
            item.FDevice = const_cast<TDroidDevice *>(this);
            ReadItem(id, item);
            // Folders carry their own path with a closing separator, files that of the folder they
            // are in. Below "SD\", the folder DCIM gets "SD\DCIM\" and a file gets "SD\" itself.
            // GetParent relies on this difference.
            if (item.FIsDirectory)
                item.FPath = Parent.FPath + item.FName + u'\\';
            else
                item.FPath = Parent.FPath.isEmpty() ? QStringLiteral("\\") : Parent.FPath;
            // The kind is known only after ReadItem, so unwanted objects cost a read as well.
            const bool wanted = Kinds == DroidKindFiles ? !item.FIsDirectory
                : Kinds == DroidKindFolders             ? item.FIsDirectory
                                                        : true;
            if (wanted)
                list.push_back(item);
        }
        return list;
    } catch (...) {
        return std::nullopt;
    }
}

bool TDroidDevice::CreateFolder(
    const TDroidPathItem &Parent, const QString &Name, TDroidPathItem &Item) const
{
    Item = emptyItem(Parent.FDevice);
    if (!Parent.FExists || !FConnected || !FDevice || !isComponentName(Name))
        return false;
    const std::optional<QString> id = FDevice->CreateFolder(Parent.FID, Name);
    if (!id)
        return false;
    // The item is put together from the arguments and the new ID, without reading the object back
    // from the device.
    Item.FID = *id;
    Item.FPath = Parent.FPath + Name + u'\\';
    Item.FIsDirectory = true;
    Item.FParentID = Parent.FID;
    Item.FExists = true;
    Item.FName = Name;
    Item.FFile = Name;
    return true;
}

// With FireEvent the handler runs first, while the device is still open; an exception from it is
// logged and does not stop the closing. shared_from_this() needs a living owner, so the destructor
// cannot use this way. Without FireEvent a drive is unsubscribed and closed too.
void TDroidDevice::DoDisconnect(bool FireEvent)
{
    if (FireEvent) {
        // Copied out under FLock and called without it, so the handler can itself call Roots or
        // set another handler.
        const TDroidDisconnectEvent handler = GetDisconnectEventHandler();
        if (handler) {
            try {
                handler(shared_from_this());
            } catch (const std::exception &e) {
                LogException(
                    syncLogErrors, QStringLiteral("Device.DoDisconnect -> Raise OnDisconnect"), e);
            } catch (...) {
                LogException(syncLogErrors,
                    QStringLiteral("Device.DoDisconnect -> Raise OnDisconnect"),
                    std::runtime_error("unknown exception"));
            }
        }
        // A drive stays open and subscribed, so that it can report a new medium.
        if (FIsDrive)
            return;
    }
    if (FEventCookie && FDevice) {
        try {
            FDevice->Unadvise();
        } catch (const std::exception &e) {
            LogException(syncLogErrors, QStringLiteral("Device.DoDisconnect -> Unadvise"), e);
        }
        FEventCookie = false;
    }
    if (FConnected && FDevice) {
        FDevice->Close();
        FConnected = false;
    }
}

void TDroidDevice::SetDisconnectEventHandler(TDroidDisconnectEvent Handler)
{
    std::lock_guard lock(FLock);
    FOnDisconnect = std::move(Handler);
}

TDroidDisconnectEvent TDroidDevice::GetDisconnectEventHandler()
{
    std::lock_guard lock(FLock);
    return FOnDisconnect;
}

std::shared_ptr<void> TDroidDevice::GetTag()
{
    std::lock_guard lock(FLock);
    return FTag;
}

void TDroidDevice::SetTag(std::shared_ptr<void> Tag)
{
    std::lock_guard lock(FLock);
    FTag = std::move(Tag);
}

// Searches the Android\data folder of each storage, so one bundle may have several candidates,
// among which TDroidAppBundle chooses. Bundle is null whenever the result is false.
bool TDroidDevice::GetAppBundle(const QString &BundleID, std::shared_ptr<IDroidAppBundle> &Bundle)
{
    Bundle.reset();
    const TDroidPathList apps = Apps();
    if (apps.empty())
        return false;
    TDroidPathList candidates;
    for (const TDroidPathItem &app : apps) {
        TDroidPathItem hit;
        if (app.FindItem(BundleID, hit))
            candidates.push_back(hit);
    }
    if (candidates.empty())
        return false;
    Bundle = std::make_shared<TDroidAppBundle>(BundleID, std::move(candidates), this);
    return true;
}

TDroidPathItem TDroidDevice::PathInfo(const QString &Path)
{
    TDroidPathItem result = emptyItem(this);
    // The storages are tried in their listed order, and the first that holds the path wins. An
    // empty path yields a missing item, as OpenPath returns false for it.
    for (const TDroidPathItem &root : Roots()) {
        TDroidPathItem item;
        if (root.OpenPath(Path, item))
            return item;
    }
    return result;
}

std::optional<TDroidPathList> TDroidDevice::PathChilds(
    const QString &Path, std::uint8_t Kinds, std::uint8_t Recursive)
{
    (void)Recursive;
    const TDroidPathItem item = PathInfo(Path);
    if (!item.FExists)
        return std::nullopt;
    return item.List(Kinds);
}

void TDroidDevice::OnEvent(TDroidObjectEvent Event)
{
    // Indexed by the enum's value, so the texts must stay in the order of its declaration.
    static const char *const names[] = { "object added", "object removed", "other" };
    LogMessage(syncLogDebug, QStringLiteral("Device.OnEvent"),
        FDisplayName + QStringLiteral(" EVENT! EVENT-ID: ")
            + QString::fromLatin1(names[static_cast<int>(Event)]));
    if (!FIsDrive)
        return;
    // An event is only a hint: IsVolumeReady decides whether the medium went or came, and FIsReady
    // keeps repeated events from raising the same change again. On removal the event is raised
    // before the roots are dropped, on arrival after they are loaded. FLock is not held during the
    // raise, so a listener that calls Roots finds it free.
    if (Event == TDroidObjectEvent::ObjectRemoved && FIsReady) {
        FIsReady = FDevice && FDevice->IsVolumeReady();
        if (!FIsReady) {
            DroidHandlerRaiseDeviceEvent(shared_from_this());
            std::lock_guard lock(FLock);
            FRoots.reset();
            FApps.clear();
        }
    } else if (Event == TDroidObjectEvent::ObjectAdded && !FIsReady) {
        FIsReady = FDevice && FDevice->IsVolumeReady();
        if (FIsReady && FConnected && DroidHandlerExists()) {
            LoadRoots();
            DroidHandlerRaiseDeviceEvent(shared_from_this());
        }
    }
}

// --- TDroidAppBundle --------------------------------------------------------------------------

TDroidAppBundle::TDroidAppBundle(
    const QString &BundleID, TDroidPathList Paths, TDroidDevice *Device)
    : FDevice(Device)
    , FBundleID(BundleID)
    , FWorkPath(emptyItem(Device))
    , FPaths(std::move(Paths))
{
    // A single candidate is taken as it is, even without a "files" folder, which PathCreate can
    // still make. Of several, the first whose "files" folder has content wins. If none has,
    // FWorkPath stays the empty item, and PathInfo and PathCreate fail.
    if (FPaths.size() == 1) {
        FWorkPath = FPaths.front();
        return;
    }
    for (const TDroidPathItem &candidate : FPaths) {
        TDroidPathItem files;
        if (!candidate.OpenPath(QStringLiteral("files"), files))
            continue;
        const std::optional<TDroidPathList> childs = files.List(DroidKindAll);
        if (childs && !childs->empty()) {
            FWorkPath = candidate;
            return;
        }
    }
}

TDroidPathItem TDroidAppBundle::PathInfo(const QString &Path)
{
    TDroidPathItem item = emptyItem(FDevice);
    // An empty Path leaves "files\", which opens the "files" folder itself.
    if (FWorkPath.FExists && FWorkPath.OpenPath(QStringLiteral("files\\") + Path, item))
        return item;
    // The failed walk may have left an existing item in place, so a fresh empty one is returned;
    // PathChilds tests only FExists.
    TDroidPathItem missing = emptyItem(FDevice);
    return missing;
}

std::optional<TDroidPathList> TDroidAppBundle::PathChilds(
    const QString &Path, std::uint8_t Kinds, std::uint8_t Recursive)
{
    (void)Recursive;
    const TDroidPathItem item = PathInfo(Path);
    if (!item.FExists)
        return std::nullopt;
    return item.List(Kinds);
}

bool TDroidAppBundle::PathCreate(const QString &Path, TDroidPathItem &PathItem)
{
    PathItem = emptyItem(FDevice);
    if (!FWorkPath.FExists)
        return false;
    return FWorkPath.CreatePath(QStringLiteral("files\\") + Path, PathItem);
}

bool TDroidAppBundle::CreateDirectory(const QString &Path)
{
    TDroidPathItem item;
    return PathCreate(Path, item);
}

bool TDroidAppBundle::FileFromDeviceToComputer(
    const TDroidPathItem &Src, platform::rtl::TStream &DesStream)
{
    if (!Src.FExists || Src.FIsDirectory || !FDevice || !FDevice->IsConnected()
        || !FDevice->Portable())
        return false;
    const std::int64_t maximum = NetworkMaxTransferSize();
    // An announced size over the limit ends the copy before anything is read. An unknown size is
    // negative and passes; the running total checks it below.
    if (Src.FSize > maximum)
        return false;
    const std::unique_ptr<IDroidReadStream> stream = FDevice->Portable()->OpenRead(Src.FID);
    if (!stream)
        return false;
    char buffer[TransferPiece];
    std::int64_t total = 0;
    for (;;) {
        const std::int64_t got = stream->Read(buffer, TransferPiece);
        if (got < 0 || got > TransferPiece)
            return false;
        if (got == 0)
            break;
        // Counted before the write, so a piece that goes over the limit or the announced size does
        // not reach the target, though earlier pieces stay in it. A file of 2500 bytes may come as
        // 1024, 1024 and 452, and total then equals FSize at the end.
        total += got;
        if (total > maximum || (Src.FSize >= 0 && total > Src.FSize))
            return false;
        if (DesStream.Write(buffer, got) != got)
            return false;
    }
    // Fewer bytes than the device announced: the copy was cut.
    return Src.FSize < 0 || total == Src.FSize;
}

bool TDroidAppBundle::FileFromComputerToDevice(const TDroidPathItem &ParentPath,
    const QString &FileName, platform::rtl::TStream &SrcStream, bool Force)
{
    if (!ParentPath.FExists || !ParentPath.FIsDirectory || !FDevice || !FDevice->IsConnected()
        || !FDevice->Portable() || !isComponentName(FileName))
        return false;
    TDroidPathItem old;
    bool oldStays = false;
    if (ParentPath.FindItem(FileName, old)) {
        // If the old object cannot be deleted, Force decides: false gives up before the upload,
        // true uploads beside it and tries the deletion again after Commit. The result is true
        // even if that second try fails.
        if (!old.Delete()) {
            if (!Force)
                return false;
            oldStays = true;
        }
    }
    const qsizetype dot = FileName.lastIndexOf(u'.');
    // Only the last extension is cut: "a.tar.gz" gives "a.tar".
    const QString name = dot < 0 ? FileName : FileName.left(dot);
    // The length is announced when the object is created, so it has to be taken before the first
    // read shortens what remains.
    const std::int64_t size = SrcStream.Remaining();
    const std::unique_ptr<IDroidWriteStream> data = FDevice->Portable()->CreateObject(
        ParentPath.FID, FileName, name, static_cast<std::uint64_t>(size));
    if (!data)
        return false;
    char buffer[TransferPiece];
    for (;;) {
        const std::int64_t got = SrcStream.Read(buffer, TransferPiece);
        if (got <= 0)
            break;
        if (!data->Write(buffer, got))
            return false;
    }
    if (!data->Commit())
        return false;
    // The old object could not go before the upload; once more now, so that only the new
    // one keeps the name.
    if (oldStays && !old.Delete())
        LogMessage(syncLogWarnings, QStringLiteral("DroidAppBundle.FileFromComputerToDevice"),
            QStringLiteral("the old object of \"%1\" stays on the device").arg(FileName));
    return true;
}

std::shared_ptr<IDroidDevice> TDroidAppBundle::Device()
{
    return FDevice ? FDevice->shared_from_this() : nullptr;
}

} // namespace synchronisation
