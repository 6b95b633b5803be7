/*
 * Drives the MTP device access against a phone simulated in memory, so that lookups, transfers,
 * renames and deletes run without hardware. A table of lambdas takes the place of the libmtp
 * functions; they capture nothing and reach the phone of the running test through one global
 * pointer, which the fixture sets first and clears last. The manager is built on the table, a
 * device is created from the manager and the app bundle comes from the device. Requests on the
 * bundle thus arrive in the table, which logs them, fails them on demand or changes the object
 * tree. The tests then compare that tree, the call log and the captured log lines.
 */
#include "sync/devices/MtpDevice.h"
#include "platform/rtl/Streams.h"
#include "sync/devices/DroidDevice.h"
#include "sync/devices/DroidHandler.h"
#include "sync/network/NetworkSettings.h"
#include "sync/utils/SyncLog.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace synchronisation;
using platform::rtl::TMemoryStream;

namespace {

// A phone that the scripted libmtp table answers for: two storages, a tree of objects, calls
// that fail on request (with an entry on the error stack), and a log of the calls.
struct ScriptedPhone
{
    // The tree is stored flat: an object knows only its parent's handle, and a listing finds
    // children by scanning the whole map. The length of Data is what the phone reports as the file
    // size.
    struct Object
    {
        uint32_t Parent = 0; // 0: the storage's root
        uint32_t Storage = 0;
        std::string Name;
        bool Folder = false;
        std::string Data;
    };
    // Keyed by object handle. The map is ordered and handles only grow, so a listing returns
    // objects in the order they were added.
    std::map<uint32_t, Object> Objects;
    std::vector<std::pair<uint32_t, std::string>> Storages { { 65537, "Interner Speicher" },
        { 131073, "SD-Karte" } };
    // Holds names in call order, with "Get_Errorstack" among them. Detecting, opening and
    // releasing a phone, freeing a file node and clearing the stack leave no entry here.
    std::vector<std::string> Calls;
    // Names are compared whole, and an entry stays in force until the test removes it, so each
    // call of that name fails, not just the next one.
    std::vector<std::string> Failing;
    std::vector<std::string> Errors; // the pending error stack
    std::vector<uint32_t> Deleted;
    // Lets a folder list an object that belongs elsewhere while the object's own Parent stays
    // unchanged; this is how a test builds a loop.
    std::vector<std::pair<uint32_t, uint32_t>> ExtraChilds; // parent -> child links beside Parent
    // A flat copy of the caller's struct: filename still points at the caller's text, so only the
    // number fields may be read once the call has returned.
    LIBMTP_file_t LastSent {};
    std::string LastSentData;
    // Starts above 0 because 0 already means the storage's root as a parent and failure as the
    // result of creating a folder.
    uint32_t NextHandle = 100;
    // Use 0 or 1 only: detection reports this value as the device count but allocates a single
    // entry.
    int Attached = 1;
    int Releases = 0;
    LIBMTP_mtpdevice_t Device {};

    // Handles are never reused, so a handle found in Deleted names exactly one object even after
    // later additions.
    uint32_t add(uint32_t Storage, uint32_t Parent, const std::string &Name, bool Folder,
        std::string Data = {})
    {
        const uint32_t h = NextHandle++;
        Objects[h] = { Parent, Storage, Name, Folder, std::move(Data) };
        return h;
    }
    // The common gate of the table's entries. The call is logged before the failure check, so
    // failed calls show up in Calls too, and a failure leaves exactly one entry on the error
    // stack.
    bool call(const std::string &Name)
    {
        Calls.push_back(Name);
        for (const std::string &f : Failing) {
            if (f == Name) {
                Errors.push_back(Name + " failed on the phone");
                return false;
            }
        }
        return true;
    }
    int count(const std::string &Name) const
    {
        return int(std::count(Calls.begin(), Calls.end(), Name));
    }
};

// The table's lambdas use this without a null check, so whatever may still call into the table has
// to be gone before it is cleared.
ScriptedPhone *Phone = nullptr;

// Allocates with calloc and strdup because the table's destroy entry frees both parts with
// std::free. The zeroed next makes a single node a complete list. parent_id is the object's real
// parent even when the node is listed through ExtraChilds.
LIBMTP_file_t *fileOf(uint32_t Handle, const ScriptedPhone::Object &O)
{
    auto *f = static_cast<LIBMTP_file_t *>(std::calloc(1, sizeof(LIBMTP_file_t)));
    f->item_id = Handle;
    f->parent_id = O.Parent;
    f->storage_id = O.Storage;
    f->filename = strdup(O.Name.c_str());
    f->filesize = O.Data.size();
    f->modificationdate = 1700000000;
    f->filetype = O.Folder ? LIBMTP_FILETYPE_FOLDER : LIBMTP_FILETYPE_JPEG;
    return f;
}

// Entries are matched by position and must keep the order of the members of TMtpFunctions. The
// three text getters have the same signature, so swapping them would still compile.
const TMtpFunctions Scripted {
    [] {},
    [](LIBMTP_raw_device_t **Devices, int *Count) {
        *Count = Phone->Attached;
        if (!Phone->Attached) {
            *Devices = nullptr;
            return LIBMTP_ERROR_NO_DEVICE_ATTACHED;
        }
        *Devices = static_cast<LIBMTP_raw_device_t *>(std::calloc(1, sizeof(LIBMTP_raw_device_t)));
        (*Devices)->device_entry.vendor_id = 0x18d1;
        (*Devices)->device_entry.product_id = 0x4ee1;
        (*Devices)->bus_location = 1;
        (*Devices)->devnum = 5;
        return LIBMTP_ERROR_NONE;
    },
    [](LIBMTP_raw_device_t *) { return &Phone->Device; },
    [](LIBMTP_mtpdevice_t *) { ++Phone->Releases; },
    [](LIBMTP_mtpdevice_t *) {
        Phone->call("Get_Serialnumber");
        return strdup("ABC123");
    },
    [](LIBMTP_mtpdevice_t *) {
        // The name is a single blank on purpose: the first test expects the model name as display
        // name, so a blank name must count as none.
        Phone->call("Get_Friendlyname");
        return strdup(" ");
    },
    [](LIBMTP_mtpdevice_t *) {
        Phone->call("Get_Modelname");
        return strdup("Pixel 7");
    },
    [](LIBMTP_mtpdevice_t *Device, int const) {
        if (!Phone->call("Get_Storage"))
            return -1;
        // The storage list is the device's own; the scripted one lives as long as the test.
        static std::vector<LIBMTP_devicestorage_t> list;
        // The vector gets its full size before any address is taken, because next points into it
        // and later growth would move the nodes. The descriptions point into the phone's own
        // strings and are not the caller's to free.
        list.assign(Phone->Storages.size(), LIBMTP_devicestorage_t {});
        for (size_t i = 0; i < list.size(); ++i) {
            list[i].id = Phone->Storages[i].first;
            list[i].StorageDescription = Phone->Storages[i].second.data();
            list[i].next = i + 1 < list.size() ? &list[i + 1] : nullptr;
        }
        Device->storage = list.empty() ? nullptr : list.data();
        return 0;
    },
    [](LIBMTP_mtpdevice_t *, uint32_t const Storage, uint32_t const Parent) -> LIBMTP_file_t * {
        if (!Phone->call("Get_Files_And_Folders"))
            return nullptr;
        // Root objects are stored with parent 0, so libmtp's constant for the root has to be
        // translated before comparing.
        const uint32_t parent = Parent == LIBMTP_FILES_AND_FOLDERS_ROOT ? 0 : Parent;
        // tail is the address of the pointer to fill next: head at first, then the next field of
        // the last node. The first node therefore needs no special case.
        LIBMTP_file_t *head = nullptr, **tail = &head;
        for (const auto &[h, o] : Phone->Objects) {
            if (o.Storage == Storage && o.Parent == parent) {
                *tail = fileOf(h, o);
                tail = &(*tail)->next;
            }
        }
        for (const auto &[p, c] : Phone->ExtraChilds) {
            if (p == parent && Phone->Objects.count(c)) {
                *tail = fileOf(c, Phone->Objects[c]);
                tail = &(*tail)->next;
            }
        }
        // An empty folder gives null just as a failed call does; only the error stack tells the
        // two apart.
        return head;
    },
    [](LIBMTP_mtpdevice_t *, uint32_t const Handle) -> LIBMTP_file_t * {
        // An unknown handle gives null without an entry on the error stack, unlike a call that was
        // told to fail.
        if (!Phone->call("Get_Filemetadata") || !Phone->Objects.count(Handle))
            return nullptr;
        return fileOf(Handle, Phone->Objects[Handle]);
    },
    [](LIBMTP_file_t *File) {
        std::free(File->filename);
        std::free(File);
    },
    [](LIBMTP_mtpdevice_t *, char *Name, uint32_t Parent, uint32_t Storage) -> uint32_t {
        if (!Phone->call("Create_Folder"))
            return 0;
        return Phone->add(Storage, Parent, Name, true);
    },
    [](LIBMTP_mtpdevice_t *, MTPDataGetFunc Get, void *Priv, LIBMTP_file_t *const File,
        LIBMTP_progressfunc_t const, void const *const) {
        if (!Phone->call("Send_File_From_Handler"))
            return -1;
        std::string data;
        unsigned char buffer[700];
        // Pulls the data in pieces of at most 700 bytes until the callback delivers 0, without
        // looking at the announced filesize. An upload of 2500 bytes needs at least four pieces,
        // so the callback has to carry on from where it stopped.
        for (;;) {
            uint32_t got = 0;
            if (Get(nullptr, Priv, sizeof buffer, buffer, &got) != LIBMTP_HANDLER_RETURN_OK)
                return -1;
            if (got == 0)
                break;
            data.append(reinterpret_cast<char *>(buffer), got);
        }
        Phone->LastSent = *File;
        Phone->LastSentData = data;
        // The new handle is written back into the caller's struct, which is how the caller learns
        // the ID of the uploaded file.
        File->item_id = Phone->add(File->storage_id, File->parent_id, File->filename, false, data);
        return 0;
    },
    [](LIBMTP_mtpdevice_t *, uint32_t const Handle, MTPDataPutFunc Put, void *Priv,
        LIBMTP_progressfunc_t const, void const *const) {
        if (!Phone->call("Get_File_To_Handler") || !Phone->Objects.count(Handle))
            return -1;
        std::string &data = Phone->Objects[Handle].Data;
        // Hands the data over in pieces of up to 4096 bytes, so the 3000-byte database arrives in
        // one. A callback that returns anything but OK ends the transfer with -1; for an empty
        // file the callback is not called at all.
        for (size_t pos = 0; pos < data.size(); pos += 4096) {
            const uint32_t n = uint32_t(std::min<size_t>(4096, data.size() - pos));
            uint32_t put = 0;
            if (Put(nullptr, Priv, n, reinterpret_cast<unsigned char *>(data.data() + pos), &put)
                != LIBMTP_HANDLER_RETURN_OK)
                return -1;
        }
        return 0;
    },
    [](LIBMTP_mtpdevice_t *, uint32_t Handle) {
        if (!Phone->call("Delete_Object") || !Phone->Objects.count(Handle))
            return -1;
        // Removes this one object and leaves its children in the map, so emptying a folder first
        // is up to the caller. Deleted records the order for the tests.
        Phone->Objects.erase(Handle);
        Phone->Deleted.push_back(Handle);
        return 0;
    },
    [](LIBMTP_mtpdevice_t *, LIBMTP_file_t *File, const char *Name) {
        if (!Phone->call("Set_File_Name"))
            return -1;
        Phone->Objects[File->item_id].Name = Name;
        return 0;
    },
    [](LIBMTP_mtpdevice_t *) -> LIBMTP_error_t * {
        // Logged directly instead of through call(), so that reading the stack can neither fail
        // nor add an error itself. Reading does not empty the stack; the next entry of the table
        // does, and the texts returned here are valid until then.
        Phone->Calls.push_back("Get_Errorstack");
        if (Phone->Errors.empty())
            return nullptr;
        static std::vector<LIBMTP_error_t> stack;
        stack.assign(Phone->Errors.size(), LIBMTP_error_t {});
        for (size_t i = 0; i < stack.size(); ++i) {
            stack[i].errornumber = LIBMTP_ERROR_GENERAL;
            stack[i].error_text = Phone->Errors[i].data();
            stack[i].next = i + 1 < stack.size() ? &stack[i + 1] : nullptr;
        }
        return stack.data();
    },
    [](LIBMTP_mtpdevice_t *) { Phone->Errors.clear(); },
};

// Keeps plain log lines as "Caption: Text" for the tests to search; entries that carry an
// exception are dropped.
class MtpLog : public ISyncLogSink
{
public:
    bool DebugLogging() const override { return true; }
    void Log(TSyncLogLevel, const QString &Caption, const QString &Text) override
    {
        Lines.append(Caption + QStringLiteral(": ") + Text);
    }
    void LogEx(TSyncLogLevel, const QString &, const std::exception &, const QString &) override { }
    QStringList Lines;
};

// Vendor and product ID as hex digits, then the serial number. It has to match what the table
// reports: 0x18d1, 0x4ee1 and "ABC123".
const QString PhoneID = QStringLiteral("mtp:18d1:4ee1:ABC123");

class MtpDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Phone = &phone;
        log = std::make_shared<MtpLog>();
        SetSyncLogSink(log);
        // The app lies on the second storage, so finding it means looking past the first one,
        // which holds only DCIM. Handles are given in this order: Android is 100, app 102, files
        // 103, db 104, images 105 and pic 106.
        const uint32_t android = phone.add(131073, 0, "Android", true);
        const uint32_t data = phone.add(131073, android, "data", true);
        app = phone.add(131073, data, "de.zok.diary", true);
        files = phone.add(131073, app, "files", true);
        db = phone.add(131073, files, "AppData.db3", false, std::string(3000, 'd'));
        images = phone.add(131073, files, "Images", true);
        pic = phone.add(131073, images, "p1.jpg", false, "jpeg");
        phone.add(65537, 0, "DCIM", true);
        manager = std::make_unique<TMtpDeviceManager>(Scripted);
    }
    void TearDown() override
    {
        // The device was created from the manager and goes before it, and Phone is cleared last
        // because releasing a phone runs through the table. The transfer limit is global and
        // lowered by the first test, so it is set to 2^30 bytes for the tests that follow.
        device.reset();
        manager.reset();
        SetSyncLogSink(nullptr);
        SetNetworkMaxTransferSize(1LL << 30);
        Phone = nullptr;
    }
    // Lists the phones, creates the device by its ID and asks it for the app. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value; on failure the
    // bundle may therefore come back empty.
    std::shared_ptr<IDroidAppBundle> openBundle()
    {
        EXPECT_EQ(manager->GetDevices(), QStringList { PhoneID });
        device = TDroidDevice::Create(*manager, PhoneID, DroidDisplayIDPattern());
        std::shared_ptr<IDroidAppBundle> bundle;
        EXPECT_TRUE(device->GetAppBundle(QStringLiteral("de.zok.diary"), bundle));
        return bundle;
    }

    ScriptedPhone phone;
    std::shared_ptr<MtpLog> log;
    std::unique_ptr<TMtpDeviceManager> manager;
    std::shared_ptr<TDroidDevice> device;
    uint32_t app = 0, files = 0, db = 0, images = 0, pic = 0;
};

TEST_F(MtpDeviceTest, StoragesAreTheRootsAndTheAppFolderIsFoundByItsParents)
{
    const auto bundle = openBundle();
    ASSERT_TRUE(bundle);
    EXPECT_EQ(device->DisplayName(), QStringLiteral("Pixel 7"));
    EXPECT_FALSE(device->IsDrive());
    // No GUID in the ID: a new display ID every time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f-]{27}$"))
                    .match(device->DisplayID())
                    .hasMatch());
    EXPECT_NE(TDroidDevice::Create(*manager, PhoneID, DroidDisplayIDPattern())->DisplayID(),
        device->DisplayID());
    const TDroidPathList roots = device->Roots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].FName, QStringLiteral("Interner Speicher"));
    EXPECT_EQ(roots[1].FName, QStringLiteral("SD-Karte"));
    ASSERT_EQ(device->Apps().size(), 1u);
    // The lookup takes forward slashes relative to the app's files folder, while FPath comes back
    // with backslashes, starts at the storage's name and ends with the containing folder, without
    // the file name.
    const TDroidPathItem picture = bundle->PathInfo(QStringLiteral("Images/p1.jpg"));
    EXPECT_TRUE(picture.FExists);
    EXPECT_EQ(
        picture.FPath, QStringLiteral("SD-Karte\\Android\\data\\de.zok.diary\\files\\Images\\"));
    EXPECT_EQ(picture.FSize, 4);
    EXPECT_EQ(picture.GetParent().FFile, QStringLiteral("Images"));
    TMemoryStream out;
    EXPECT_TRUE(
        bundle->FileFromDeviceToComputer(bundle->PathInfo(QStringLiteral("AppData.db3")), out));
    EXPECT_EQ(out.Size(), 3000);
    // A phone that sends more than a transfer may hold.
    SetNetworkMaxTransferSize(2000);
    EXPECT_FALSE(
        bundle->FileFromDeviceToComputer(bundle->PathInfo(QStringLiteral("AppData.db3")), out));
}

TEST_F(MtpDeviceTest, TheErrorStackIsReadAfterEveryCall)
{
    const auto bundle = openBundle();
    phone.Failing = { "Create_Folder" };
    TDroidPathItem made;
    EXPECT_FALSE(bundle->PathCreate(QStringLiteral("Plaene"), made));
    phone.Failing.clear();
    TMemoryStream source(QByteArray("x"));
    EXPECT_TRUE(bundle->FileFromComputerToDevice(
        bundle->PathInfo(QString()), QStringLiteral("n.txt"), source, false));
    // Every call into the phone is followed by a look at the stack.
    int deviceCalls = 0;
    for (size_t i = 0; i < phone.Calls.size(); ++i) {
        if (phone.Calls[i] == "Get_Errorstack")
            continue;
        ++deviceCalls;
        // The last logged call needs a successor too; stopping here keeps the next line from
        // reading past the end.
        ASSERT_LT(i + 1, phone.Calls.size());
        EXPECT_EQ(phone.Calls[i + 1], "Get_Errorstack") << "after " << phone.Calls[i];
    }
    // Without this the loop above would also pass on an almost empty log.
    EXPECT_GT(deviceCalls, 5);
    EXPECT_TRUE(log->Lines.join(u'\n').contains(
        QStringLiteral("MtpDevice.Create_Folder: Create_Folder failed on the phone")));
    // The stack must be cleared after reading, or the failure of Create_Folder would be blamed on
    // later calls as well.
    EXPECT_TRUE(phone.Errors.empty());
}

TEST_F(MtpDeviceTest, UploadRenameAndDeleteChildrenFirst)
{
    const auto bundle = openBundle();
    TMemoryStream source(QByteArray(2500, 'u'));
    const TDroidPathItem imgs = bundle->PathInfo(QStringLiteral("Images"));
    ASSERT_TRUE(bundle->FileFromComputerToDevice(imgs, QStringLiteral("p2.jpg"), source, false));
    EXPECT_EQ(phone.LastSent.filesize, 2500u);
    EXPECT_EQ(phone.LastSent.parent_id, images);
    EXPECT_EQ(phone.LastSent.storage_id, 131073u);
    EXPECT_EQ(phone.LastSentData, std::string(2500, 'u'));
    phone.Failing = { "Send_File_From_Handler" };
    // The first upload read the stream to its end, so it is rewound before it is offered again.
    source.SetPosition(0);
    EXPECT_FALSE(bundle->FileFromComputerToDevice(imgs, QStringLiteral("p3.jpg"), source, false));
    phone.Failing.clear();

    const TDroidPathItem p2 = bundle->PathInfo(QStringLiteral("Images/p2.jpg"));
    EXPECT_TRUE(p2.Rename(QStringLiteral("p9.jpg")));
    EXPECT_TRUE(bundle->PathExists(QStringLiteral("Images/p9.jpg")));
    EXPECT_FALSE(bundle->PathExists(QStringLiteral("Images/p2.jpg")));

    // Added straight to the phone, so the delete can only know these two from listing the folders
    // itself.
    const uint32_t deep = phone.add(131073, images, "deep", true);
    const uint32_t deeper = phone.add(131073, deep, "x.jpg", false, "x");
    TDroidPathItem folder = bundle->PathInfo(QStringLiteral("Images"));
    ASSERT_TRUE(folder.Delete());
    // Every child goes before its folder.
    const auto position = [&](uint32_t h) {
        // A handle that was not deleted gets the position past the end. A forgotten child thus
        // fails its comparison, and a forgotten "Images" is caught by the check of the last entry.
        return std::find(phone.Deleted.begin(), phone.Deleted.end(), h) - phone.Deleted.begin();
    };
    EXPECT_LT(position(deeper), position(deep));
    EXPECT_LT(position(deep), position(images));
    EXPECT_LT(position(pic), position(images));
    EXPECT_EQ(phone.Deleted.back(), images);
}

TEST_F(MtpDeviceTest, AParentLoopEndsTheDeleteAndTheWalk)
{
    const auto bundle = openBundle();
    // "Images" lists "files", its own parent.
    phone.ExtraChilds.push_back({ images, files });
    TDroidPathItem folder = bundle->PathInfo(QStringLiteral("Images"));
    // Following the links blindly would find this path: files lists Images, Images lists files,
    // and that lists Images again. The walk has to refuse a folder it has already passed through.
    EXPECT_FALSE(bundle->PathExists(QStringLiteral("Images/files/Images")));
    TDroidPathItem top = bundle->PathInfo(QString());
    // The loop has to be noticed while the tree is still being listed. Deleting along the way
    // would already have taken files such as p1.jpg before the failure.
    EXPECT_FALSE(top.Delete());
    // Nothing of the tree went.
    EXPECT_TRUE(phone.Deleted.empty());
    EXPECT_TRUE(phone.Objects.count(db));
}

TEST_F(MtpDeviceTest, AGonePhoneIsReleased)
{
    EXPECT_EQ(manager->GetDevices(), QStringList { PhoneID });
    EXPECT_EQ(manager->GetDevices(), QStringList { PhoneID });
    EXPECT_EQ(phone.count("Get_Serialnumber"), 1) << "a listed phone is not opened again";
    phone.Attached = 0;
    // Listing alone must notice that the phone has gone and release it, once; opening it by its
    // old ID then gives null.
    EXPECT_EQ(manager->GetDevices(), QStringList());
    EXPECT_EQ(phone.Releases, 1);
    EXPECT_EQ(manager->Open(PhoneID), nullptr);
    // Short IDs are padded to four digits: 0x4e8 becomes 04e8.
    EXPECT_EQ(
        MtpDeviceID(0x4e8, 0x6860, QStringLiteral("R58M")), QStringLiteral("mtp:04e8:6860:R58M"));
}

} // namespace
