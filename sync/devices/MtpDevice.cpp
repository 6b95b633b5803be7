/*
 * Gives access to phones over MTP as trees of objects with text IDs. GetDevices searches the bus
 * and keeps one opened THandle per phone; Open wraps it in a TMtpPortable, which turns IDs back
 * into storage and object handles and calls libmtp. Portables and write streams share the handle,
 * so the phone stays open until the last of them is gone and the manager has dropped it. Reads
 * fetch the whole file before the stream is returned, and writes send it at Commit. FLock guards
 * the manager's map, while the handle's Lock orders the calls to one phone.
 */
#include "sync/devices/MtpDevice.h"

#include "platform/rtl/DateTime.h"
#include "sync/devices/DroidDevice.h"
#include "sync/network/NetworkSettings.h"
#include "sync/utils/SyncLog.h"

#include <QDateTime>
#include <QSet>

#include <libudev.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace synchronisation {

namespace {

const QString TopID = QStringLiteral("DEVICE");

// Takes over a string that libmtp allocated: the text is copied, then freed. A null pointer gives
// an empty string.
QString takeText(char *Text)
{
    const QString result = Text ? QString::fromUtf8(Text) : QString();
    std::free(Text);
    return result;
}

QString storageID(uint32_t Storage)
{
    return QStringLiteral("s%1").arg(Storage);
}

QString objectID(uint32_t Storage, uint32_t Handle)
{
    return QStringLiteral("o%1/%2").arg(Storage).arg(Handle);
}

// Storage and object handle of an ID; the storage's own handle is the root marker.
bool parseID(const QString &ID, uint32_t &Storage, uint32_t &Handle)
{
    bool ok1 = false, ok2 = false;
    if (ID.startsWith(u's')) {
        Storage = ID.mid(1).toUInt(&ok1);
        Handle = LIBMTP_FILES_AND_FOLDERS_ROOT;
        return ok1;
    }
    if (!ID.startsWith(u'o'))
        return false;
    // With "o65537/42" the slash is at 6, so the five characters from 1 on are the storage and the
    // rest, "42", is the handle.
    const qsizetype slash = ID.indexOf(u'/');
    if (slash < 0)
        return false;
    Storage = ID.mid(1, slash - 1).toUInt(&ok1);
    Handle = ID.mid(slash + 1).toUInt(&ok2);
    // The root marker is refused as an object handle, so an ID with "o" cannot stand for a whole
    // storage. The outputs count only when the result is true.
    return ok1 && ok2 && Handle != LIBMTP_FILES_AND_FOLDERS_ROOT;
}

// A name goes to the device as one path component and as zero-terminated text. So separators, "."
// and ".." are refused, and so is a zero character, which would cut the name short.
bool isComponentName(const QString &Name)
{
    return !Name.isEmpty() && Name != u"." && Name != u".." && !Name.contains(u'/')
        && !Name.contains(u'\\') && !Name.contains(QChar(0));
}

} // namespace

// One opened phone. Every call into libmtp for it runs under Lock and is followed by a look
// at libmtp's error stack, which is logged and cleared.
struct TMtpDeviceManager::THandle
{
    const TMtpFunctions &F;
    LIBMTP_mtpdevice_t *Device = nullptr;
    QString DeviceID;
    QString Name;
    // One lock for all portables opened on the phone. Once the handle is shared, errors must be
    // called with it held, or it could log and clear the errors of another thread's call.
    std::recursive_mutex Lock;

    THandle(const TMtpFunctions &Functions, LIBMTP_mtpdevice_t *Dev)
        : F(Functions)
        , Device(Dev)
    {
    }
    ~THandle()
    {
        if (Device)
            F.Release_Device(Device);
    }

    // True when the stack held errors.
    bool errors(const char *Call)
    {
        LIBMTP_error_t *stack = F.Get_Errorstack(Device);
        if (!stack)
            return false;
        for (LIBMTP_error_t *e = stack; e; e = e->next)
            LogMessage(syncLogDebug, QStringLiteral("MtpDevice.") + QString::fromLatin1(Call),
                QString::fromUtf8(e->error_text ? e->error_text : "?"));
        // The stack stays with the device: without this the next call would be taken for failed
        // because of old entries.
        F.Clear_Errorstack(Device);
        return true;
    }
};

namespace {

TDroidObjectValues valuesOf(const LIBMTP_file_t &File)
{
    TDroidObjectValues values;
    values.Name = QString::fromUtf8(File.filename ? File.filename : "");
    values.OriginalFileName = values.Name;
    // libmtp reports parent 0 for objects at the top of a storage, so their parent is the storage
    // itself. In storage 65537, parent 0 gives "s65537" and parent 42 gives "o65537/42".
    values.ParentID = File.parent_id == 0 ? storageID(File.storage_id)
                                          : objectID(File.storage_id, File.parent_id);
    if (File.filetype == LIBMTP_FILETYPE_FOLDER) {
        values.ContentType = TDroidContentType::Folder;
    } else {
        values.ContentType = TDroidContentType::File;
        // Size stays unset for a length above the signed 64-bit maximum, which the cast could not
        // hold.
        if (File.filesize <= uint64_t(std::numeric_limits<std::int64_t>::max()))
            values.Size = std::int64_t(File.filesize);
        if (File.modificationdate > 0)
            values.Modified = platform::rtl::FromQDateTime(
                QDateTime::fromSecsSinceEpoch(qint64(File.modificationdate)));
    }
    return values;
}

class TMtpReadStream : public IDroidReadStream
{
public:
    explicit TMtpReadStream(QByteArray Data)
        : FData(std::move(Data))
    {
    }
    std::int64_t Read(void *Buffer, std::int64_t Count) override
    {
        // With 10 bytes held, reads of 8 return 8, then 2, then 0; the 0 marks the end.
        const std::int64_t n = std::min<std::int64_t>(Count, FData.size() - FPos);
        std::memcpy(Buffer, FData.constData() + FPos, size_t(n));
        FPos += n;
        return n;
    }

private:
    QByteArray FData;
    qsizetype FPos = 0;
};

// libmtp pulls a new file's content at the commit; until then it is kept here.
class TMtpWriteStream : public IDroidWriteStream
{
public:
    TMtpWriteStream(std::shared_ptr<TMtpDeviceManager::THandle> Handle, uint32_t Storage,
        uint32_t Parent, QByteArray FileName, std::uint64_t Size)
        : FHandle(std::move(Handle))
        , FStorage(Storage)
        , FParent(Parent)
        , FFileName(std::move(FileName))
        , FSize(Size)
    {
    }
    bool Write(const void *Buffer, std::int64_t Count) override
    {
        // The size announced at creation is the limit. Both terms are non-negative signed 64-bit
        // values by now, so their unsigned sum cannot wrap. A refused block leaves the kept data
        // as it was.
        if (Count < 0 || std::uint64_t(FData.size()) + std::uint64_t(Count) > FSize)
            return false;
        FData.append(static_cast<const char *>(Buffer), qsizetype(Count));
        return true;
    }
    bool Commit() override
    {
        // The content must have exactly the announced length, since the size goes to the device
        // ahead of the data. A stream destroyed without Commit sends nothing.
        if (std::uint64_t(FData.size()) != FSize)
            return false;
        LIBMTP_file_t file {};
        file.parent_id = FParent;
        file.storage_id = FStorage;
        // The struct only borrows the name, which FFileName owns; so it must not go to
        // destroy_file_t, which would free it.
        file.filename = FFileName.data();
        file.filesize = FSize;
        file.filetype = LIBMTP_FILETYPE_UNKNOWN;
        std::lock_guard lock(FHandle->Lock);
        // Rewinds, so that another Commit after a failure sends the content from its first byte.
        FPos = 0;
        const int result = FHandle->F.Send_File_From_Handler(
            FHandle->Device, &TMtpWriteStream::get, this, &file, nullptr, nullptr);
        // Called before the result is tested, so that the stack is emptied on either outcome. The
        // transfer counts as done only when both show no failure.
        const bool failed = FHandle->errors("Send_File_From_Handler");
        return result == 0 && !failed;
    }

private:
    static uint16_t get(void *, void *Priv, uint32_t WantLen, unsigned char *Data, uint32_t *GotLen)
    {
        auto *self = static_cast<TMtpWriteStream *>(Priv);
        // Near the end fewer bytes than wanted are given: 10 bytes in blocks of 8 go out as 8 and
        // then 2.
        const qsizetype n = std::min<qsizetype>(WantLen, self->FData.size() - self->FPos);
        std::memcpy(Data, self->FData.constData() + self->FPos, size_t(n));
        self->FPos += n;
        *GotLen = uint32_t(n);
        return LIBMTP_HANDLER_RETURN_OK;
    }

    std::shared_ptr<TMtpDeviceManager::THandle> FHandle;
    uint32_t FStorage;
    uint32_t FParent;
    QByteArray FFileName;
    std::uint64_t FSize;
    QByteArray FData;
    qsizetype FPos = 0;
};

// The object tree of one phone. Each Open makes a new one with its own FValues, which is touched
// only under the shared handle's Lock.
class TMtpPortable : public IDroidPortable
{
public:
    explicit TMtpPortable(std::shared_ptr<TMtpDeviceManager::THandle> Handle)
        : FHandle(std::move(Handle))
    {
    }

    // The phone stays open for the next portable; it is released with its THandle, not here.
    void Close() override { }

    // An empty ID gives the top object, the top object gives the storages, and a storage or folder
    // gives its objects. The result is nullopt when the ID is malformed or the listing failed, and
    // an empty list when there is nothing inside.
    std::optional<QStringList> EnumObjects(const QString &ParentID) override
    {
        if (ParentID.isEmpty())
            return QStringList { TopID };
        std::lock_guard lock(FHandle->Lock);
        if (ParentID == TopID) {
            const int result
                = FHandle->F.Get_Storage(FHandle->Device, LIBMTP_STORAGE_SORTBY_NOTSORTED);
            if (FHandle->errors("Get_Storage") || result != 0)
                return std::nullopt;
            QStringList ids;
            for (LIBMTP_devicestorage_t *s = FHandle->Device->storage; s; s = s->next) {
                TDroidObjectValues values;
                values.Name = QString::fromUtf8(s->StorageDescription ? s->StorageDescription : "");
                values.ParentID = TopID;
                values.ContentType = TDroidContentType::FunctionalObject;
                // Kept because ReadValues cannot ask the device about a storage: parseID gives it
                // the root marker, which has no file metadata.
                FValues.insert(storageID(s->id), values);
                ids.append(storageID(s->id));
                // The test follows the append, so one entry above the limit gets in: a limit of 3
                // gives up to 4 IDs. A result longer than the limit thus shows that there was more
                // than it allows.
                if (ids.size() > DroidListLimit())
                    break;
            }
            return ids;
        }
        uint32_t storage = 0, handle = 0;
        if (!parseID(ParentID, storage, handle))
            return std::nullopt;
        LIBMTP_file_t *files = FHandle->F.Get_Files_And_Folders(FHandle->Device, storage, handle);
        const bool failed = FHandle->errors("Get_Files_And_Folders");
        QStringList ids;
        for (LIBMTP_file_t *f = files; f;) {
            // The link must be read before destroy_file_t frees the node. Nodes past the limit are
            // walked too, since each one has to be freed.
            LIBMTP_file_t *next = f->next;
            if (ids.size() <= DroidListLimit()) {
                const QString id = objectID(f->storage_id, f->item_id);
                FValues.insert(id, valuesOf(*f));
                ids.append(id);
            }
            FHandle->F.destroy_file_t(f);
            f = next;
        }
        // Errors together with some entries still give those entries; with none, a failed call
        // would look like an empty folder.
        if (failed && ids.isEmpty())
            return std::nullopt;
        return ids;
    }

    // Listed values come from FValues without a call to the device; others are fetched each time
    // and not kept.
    std::optional<TDroidObjectValues> ReadValues(const QString &ObjectID) override
    {
        std::lock_guard lock(FHandle->Lock);
        if (ObjectID == TopID) {
            TDroidObjectValues values;
            values.Name = FHandle->Name;
            values.ContentType = TDroidContentType::FunctionalObject;
            return values;
        }
        if (const auto it = FValues.constFind(ObjectID); it != FValues.constEnd())
            return *it;
        uint32_t storage = 0, handle = 0;
        if (!parseID(ObjectID, storage, handle) || handle == LIBMTP_FILES_AND_FOLDERS_ROOT)
            return std::nullopt;
        LIBMTP_file_t *file = FHandle->F.Get_Filemetadata(FHandle->Device, handle);
        FHandle->errors("Get_Filemetadata");
        if (!file)
            return std::nullopt;
        const TDroidObjectValues values = valuesOf(*file);
        FHandle->F.destroy_file_t(file);
        return values;
    }

    std::optional<QString> CreateFolder(const QString &ParentID, const QString &Name) override
    {
        uint32_t storage = 0, handle = 0;
        if (!isComponentName(Name) || !parseID(ParentID, storage, handle))
            return std::nullopt;
        QByteArray name = Name.toUtf8();
        std::lock_guard lock(FHandle->Lock);
        // Listing takes the root marker for the top of a storage, but a new object there takes 0
        // as its parent.
        const uint32_t id = FHandle->F.Create_Folder(FHandle->Device, name.data(),
            handle == LIBMTP_FILES_AND_FOLDERS_ROOT ? 0 : handle, storage);
        FHandle->errors("Create_Folder");
        // Handle 0 is how libmtp reports failure here; logged errors alone do not void a folder
        // that got an ID.
        if (id == 0)
            return std::nullopt;
        return objectID(storage, id);
    }

    std::unique_ptr<IDroidWriteStream> CreateObject(const QString &ParentID,
        const QString &FileName, const QString &Name, std::uint64_t Size) override
    {
        (void)Name;
        uint32_t storage = 0, handle = 0;
        if (!isComponentName(FileName) || !parseID(ParentID, storage, handle)
            || Size > std::uint64_t(NetworkMaxTransferSize()))
            return nullptr;
        return std::make_unique<TMtpWriteStream>(FHandle, storage,
            handle == LIBMTP_FILES_AND_FOLDERS_ROOT ? 0 : handle, FileName.toUtf8(), Size);
    }

    bool Delete(const QString &ObjectID, bool Recursive) override
    {
        uint32_t storage = 0, handle = 0;
        if (!parseID(ObjectID, storage, handle) || handle == LIBMTP_FILES_AND_FOLDERS_ROOT)
            return false;
        std::lock_guard lock(FHandle->Lock);
        const bool ok = deleteObject(storage, handle, Recursive);
        // All values are dropped, even on failure, because a recursive delete may have removed
        // some objects before it stopped.
        FValues.clear();
        return ok;
    }

    bool Rename(const QString &ObjectID, const QString &NewName) override
    {
        uint32_t storage = 0, handle = 0;
        if (!isComponentName(NewName) || !parseID(ObjectID, storage, handle)
            || handle == LIBMTP_FILES_AND_FOLDERS_ROOT)
            return false;
        std::lock_guard lock(FHandle->Lock);
        // Set_File_Name works on a file record, so the current one is fetched first and freed
        // afterwards.
        LIBMTP_file_t *file = FHandle->F.Get_Filemetadata(FHandle->Device, handle);
        FHandle->errors("Get_Filemetadata");
        if (!file)
            return false;
        const int result
            = FHandle->F.Set_File_Name(FHandle->Device, file, NewName.toUtf8().constData());
        const bool failed = FHandle->errors("Set_File_Name");
        FHandle->F.destroy_file_t(file);
        // Dropped whatever the outcome, so that the next ReadValues asks the device for the name.
        FValues.remove(ObjectID);
        return result == 0 && !failed;
    }

    // Returns only after the whole content has arrived, so a broken transfer gives null rather
    // than a stream that ends early.
    std::unique_ptr<IDroidReadStream> OpenRead(const QString &ObjectID) override
    {
        uint32_t storage = 0, handle = 0;
        if (!parseID(ObjectID, storage, handle) || handle == LIBMTP_FILES_AND_FOLDERS_ROOT)
            return nullptr;
        struct Sink
        {
            QByteArray Data;
            std::int64_t Maximum;
            static uint16_t put(
                void *, void *Priv, uint32_t SendLen, unsigned char *Data, uint32_t *PutLen)
            {
                auto *self = static_cast<Sink *>(Priv);
                // A device that sends more than a transfer may hold stops here, before
                // the memory fills.
                if (std::int64_t(self->Data.size()) + SendLen > self->Maximum)
                    return LIBMTP_HANDLER_RETURN_ERROR;
                self->Data.append(reinterpret_cast<const char *>(Data), qsizetype(SendLen));
                *PutLen = SendLen;
                return LIBMTP_HANDLER_RETURN_OK;
            }
        } sink { QByteArray(), NetworkMaxTransferSize() };
        std::lock_guard lock(FHandle->Lock);
        const int result = FHandle->F.Get_File_To_Handler(
            FHandle->Device, handle, &Sink::put, &sink, nullptr, nullptr);
        const bool failed = FHandle->errors("Get_File_To_Handler");
        if (result != 0 || failed)
            return nullptr;
        return std::make_unique<TMtpReadStream>(std::move(sink.Data));
    }

private:
    // The objects of a tree, children before their folder. A handle met twice (a loop of
    // parent IDs) or a tree deeper than any real one gives false, before anything is deleted.
    bool collect(uint32_t Storage, uint32_t Handle, bool Folder, QSet<uint32_t> &Seen,
        QList<uint32_t> &Order, int Depth)
    {
        if (Seen.contains(Handle) || Depth > 256)
            return false;
        Seen.insert(Handle);
        if (Folder) {
            LIBMTP_file_t *files
                = FHandle->F.Get_Files_And_Folders(FHandle->Device, Storage, Handle);
            const bool failed = FHandle->errors("Get_Files_And_Folders");
            // The children are copied and libmtp's list is freed before the recursion, so an early
            // return leaves no list behind.
            QList<std::pair<uint32_t, bool>> childs;
            for (LIBMTP_file_t *f = files; f;) {
                LIBMTP_file_t *next = f->next;
                childs.append({ f->item_id, f->filetype == LIBMTP_FILETYPE_FOLDER });
                FHandle->F.destroy_file_t(f);
                f = next;
            }
            // A folder that could not be listed at all ends the walk, and then nothing in the tree
            // is deleted.
            if (failed && childs.isEmpty())
                return false;
            for (const auto &[child, folder] : childs) {
                if (!collect(Storage, child, folder, Seen, Order, Depth + 1))
                    return false;
            }
        }
        // Added after its children: folder 5 with file 6 and folder 7, which holds 8, gives 6, 8,
        // 7, 5.
        Order.append(Handle);
        return true;
    }

    // Works in two passes, first the walk and then the deletion. Without Recursive the object is
    // passed as a non-folder, so nothing is listed and the order holds just its own handle.
    bool deleteObject(uint32_t Storage, uint32_t Handle, bool Recursive)
    {
        QSet<uint32_t> seen;
        QList<uint32_t> order;
        if (!collect(Storage, Handle, Recursive, seen, order, 0))
            return false;
        for (const uint32_t object : order) {
            const int result = FHandle->F.Delete_Object(FHandle->Device, object);
            const bool failed = FHandle->errors("Delete_Object");
            if (result != 0 || failed)
                return false;
        }
        return true;
    }

    std::shared_ptr<TMtpDeviceManager::THandle> FHandle;
    // The values of the objects listed last, so that reading them costs no second request.
    QMap<QString, TDroidObjectValues> FValues;
};

} // namespace

namespace {

// Whether udev knows a USB device other than a hub; true when it cannot tell.
bool anyUsbDeviceBesideHubs()
{
    udev *context = udev_new();
    if (!context)
        return true;
    udev_enumerate *enumerate = udev_enumerate_new(context);
    bool found = false;
    if (enumerate && udev_enumerate_add_match_subsystem(enumerate, "usb") >= 0
        && udev_enumerate_add_match_property(enumerate, "DEVTYPE", "usb_device") >= 0
        && udev_enumerate_scan_devices(enumerate) >= 0) {
        for (udev_list_entry *entry = udev_enumerate_get_list_entry(enumerate); entry && !found;
             entry = udev_list_entry_get_next(entry)) {
            udev_device *device
                = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
            if (!device)
                continue;
            const char *deviceClass = udev_device_get_sysattr_value(device, "bDeviceClass");
            // "09" is the USB class of hubs, root hubs included, which are there even with nothing
            // plugged in. The text belongs to the device, so it is compared before the unref.
            found = !deviceClass || std::strcmp(deviceClass, "09") != 0;
            udev_device_unref(device);
        }
    } else {
        found = true;
    }
    if (enumerate)
        udev_enumerate_unref(enumerate);
    udev_unref(context);
    return found;
}

// libmtp starts libusb on its first search, and libusb keeps an event thread of its own until
// the process ends. So the first search waits until a USB device other than a hub is there:
// before that no phone can be found, and no thread is left behind when the library unloads.
LIBMTP_error_number_t detectRawDevices(LIBMTP_raw_device_t **Devices, int *Count)
{
    static std::atomic<bool> searched { false };
    if (!searched.load()) {
        if (!anyUsbDeviceBesideHubs()) {
            *Devices = nullptr;
            *Count = 0;
            // GetDevices turns this code into an empty list, not into a failed search.
            return LIBMTP_ERROR_NO_DEVICE_ATTACHED;
        }
        // From here on libusb's thread may exist, so holding back later searches would gain
        // nothing.
        searched.store(true);
    }
    return LIBMTP_Detect_Raw_Devices(Devices, Count);
}

} // namespace

const TMtpFunctions &MtpSystemFunctions()
{
    // The entries must follow the order of the members in TMtpFunctions; the three string getters
    // share one signature, so a swap among them would still compile. The search goes through
    // detectRawDevices instead of straight to libmtp.
    static const TMtpFunctions functions {
        LIBMTP_Init,
        detectRawDevices,
        LIBMTP_Open_Raw_Device_Uncached,
        LIBMTP_Release_Device,
        LIBMTP_Get_Serialnumber,
        LIBMTP_Get_Friendlyname,
        LIBMTP_Get_Modelname,
        LIBMTP_Get_Storage,
        LIBMTP_Get_Files_And_Folders,
        LIBMTP_Get_Filemetadata,
        LIBMTP_destroy_file_t,
        LIBMTP_Create_Folder,
        LIBMTP_Send_File_From_Handler,
        LIBMTP_Get_File_To_Handler,
        LIBMTP_Delete_Object,
        LIBMTP_Set_File_Name,
        LIBMTP_Get_Errorstack,
        LIBMTP_Clear_Errorstack,
    };
    return functions;
}

QString MtpDeviceID(uint16_t VendorID, uint16_t ProductID, const QString &Serial)
{
    // Vendor 0x12ab, product 0x34 and serial "X1" give "mtp:12ab:0034:X1". The serial is filled in
    // last, so a "%1" inside it stays as it is.
    return QStringLiteral("mtp:%1:%2:%3")
        .arg(VendorID, 4, 16, QChar(u'0'))
        .arg(ProductID, 4, 16, QChar(u'0'))
        .arg(Serial);
}

TMtpDeviceManager::TMtpDeviceManager(const TMtpFunctions &Functions)
    : F(Functions)
{
    // libmtp needs its initialisation before any other call.
    F.Init();
}

TMtpDeviceManager::~TMtpDeviceManager() = default;

// Opens phones seen for the first time, keeps known ones and drops those that are gone. When the
// search itself fails the result is nullopt and the known handles stay as they are.
std::optional<QStringList> TMtpDeviceManager::GetDevices()
{
    LIBMTP_raw_device_t *raw = nullptr;
    int count = 0;
    const LIBMTP_error_number_t result = F.Detect_Raw_Devices(&raw, &count);
    if (result == LIBMTP_ERROR_NO_DEVICE_ATTACHED) {
        std::free(raw);
        std::lock_guard lock(FLock);
        // Drops the manager's share; a portable still in use keeps its handle.
        FHandles.clear();
        return QStringList();
    }
    if (result != LIBMTP_ERROR_NONE) {
        std::free(raw);
        return std::nullopt;
    }
    std::lock_guard lock(FLock);
    QMap<QString, std::shared_ptr<THandle>> handles;
    QStringList ids;
    for (int i = 0; raw && i < count; ++i) {
        LIBMTP_raw_device_t &device = raw[i];
        // The place, such as "1:7", is known without opening the phone, which the serial number in
        // the ID is not.
        const QString place = QStringLiteral("%1:%2").arg(device.bus_location).arg(device.devnum);
        std::shared_ptr<THandle> handle = FHandles.value(place);
        if (!handle) {
            LIBMTP_mtpdevice_t *opened = F.Open_Raw_Device_Uncached(&device);
            // A phone that cannot be opened is left out; having no entry in the map, it is tried
            // again at the next call.
            if (!opened)
                continue;
            // Owned at once, so that any later exit releases the device. No other thread knows
            // this handle yet, so the calls below do without its Lock.
            handle = std::make_shared<THandle>(F, opened);
            const QString serial = takeText(F.Get_Serialnumber(opened));
            handle->errors("Get_Serialnumber");
            handle->DeviceID = MtpDeviceID(
                device.device_entry.vendor_id, device.device_entry.product_id, serial);
            handle->Name = takeText(F.Get_Friendlyname(opened));
            handle->errors("Get_Friendlyname");
            if (handle->Name.trimmed().isEmpty()) {
                handle->Name = takeText(F.Get_Modelname(opened));
                handle->errors("Get_Modelname");
            }
        }
        handles.insert(place, handle);
        ids.append(handle->DeviceID);
    }
    std::free(raw);
    // Replaces the map as a whole, so handles of phones no longer on the bus go with the old one.
    FHandles = std::move(handles);
    return ids;
}

QString TMtpDeviceManager::FriendlyName(const QString &DeviceID)
{
    std::lock_guard lock(FLock);
    for (const auto &handle : std::as_const(FHandles)) {
        if (handle->DeviceID == DeviceID)
            return handle->Name;
    }
    return QString();
}

bool TMtpDeviceManager::IsDrive(const QString &DeviceID)
{
    (void)DeviceID;
    return false;
}

// Does not search: the ID must come from an earlier GetDevices, else the result is null.
std::shared_ptr<IDroidPortable> TMtpDeviceManager::Open(const QString &DeviceID)
{
    std::lock_guard lock(FLock);
    for (const auto &handle : std::as_const(FHandles)) {
        if (handle->DeviceID == DeviceID)
            return std::make_shared<TMtpPortable>(handle);
    }
    return nullptr;
}

} // namespace synchronisation
