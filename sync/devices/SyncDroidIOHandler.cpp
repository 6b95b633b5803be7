/*
 * Carries out file operations on an Android device through the app bundle. Each operation takes a
 * locked snapshot of bundle and device and works on that, so a disconnect cannot pull them away
 * midway. Queries and downloads of "AppData.db3" are answered from "SynData.db3" while that file
 * exists; uploads and deletions use the name as given. Once FinaliseSync has run, CanStartSync
 * refuses another sync on the same handler and asks for an app restart.
 */
#include "sync/devices/SyncDroidIOHandler.h"

#include "platform/rtl/Streams.h"
#include "platform/threads/MainThread.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

namespace synchronisation {

namespace {

const QString DeviceDatabase = QStringLiteral("AppData.db3");
const QString UploadDatabase = QStringLiteral("SynData.db3");
const QString Redirecting = QStringLiteral("Found SynData.db3 --> redirecting");
const QString ClassName = QStringLiteral("TSyncDroidIOHandler");

QString caption(const char *Operation)
{
    return ClassName + u'.' + QLatin1String(Operation) + QStringLiteral("(..)");
}

} // namespace

TSyncDroidIOHandler::TSyncDroidIOHandler(std::shared_ptr<IDroidAppBundle> Bundle)
    : FBundle(std::move(Bundle))
{
    FIconIndex = 2;
    const std::shared_ptr<IDroidAppBundle> bundle = FBundle;
    try {
        if (!bundle)
            throw platform::rtl::Exception(QStringLiteral("No app bundle"));
        const std::shared_ptr<IDroidDevice> device = bundle->Device();
        if (!device)
            throw platform::rtl::Exception(QStringLiteral("No device"));
        {
            std::lock_guard lock(LinkLock());
            FDevice = device;
        }
        const std::function<void()> gone = DisconnectEvent();
        device->SetDisconnectEventHandler(
            [gone](const std::shared_ptr<IDroidDevice> &) { gone(); });
        FIsDrive = device->IsDrive();
        FDisplayText = device->DisplayName();
        FDisplayID = device->DisplayID();
        FInitialisationNote = QStringLiteral("USB");
        if (!bundle->PathExists(DeviceDatabase) && !bundle->PathExists(UploadDatabase)) {
            SetMissingDatabase();
        }
    } catch (...) {
        SetOtherProblem();
    }
}

TSyncDroidIOHandler::~TSyncDroidIOHandler()
{
    DetachEvent();
}

void TSyncDroidIOHandler::DropDevice()
{
    FBundle.reset();
    FDevice.reset();
}

TSyncDroidIOHandler::THeld TSyncDroidIOHandler::held() const
{
    // Both pointers are copied in one locked step, so they belong together, and the copies keep
    // the objects alive after DropDevice.
    std::lock_guard lock(LinkLock());
    if (FIsDisconnected)
        return THeld {};
    THeld result;
    result.Bundle = FBundle;
    result.Device = FDevice;
    return result;
}

TSyncDroidIOHandler::THeld TSyncDroidIOHandler::reach(
    const QString &Path, const char *Operation) const
{
    THeld result = held();
    if (!result || !IsDevicePath(Path, caption(Operation)))
        return THeld {};
    return result;
}

bool TSyncDroidIOHandler::redirected(
    const THeld &Held, const QString &Path, const char *Operation, TDroidPathItem &Item) const
{
    // Only the exact name is redirected; "/AppData.db3" is not. Item stays untouched here, so a
    // caller that gets false has to look the file up itself.
    if (Path != DeviceDatabase)
        return false;
    Item = Held.Bundle->PathInfo(UploadDatabase);
    if (!Item.FExists)
        return false;
    LogMessage(syncLogNotes,
        QStringLiteral("TSyncDroidStorage.") + QLatin1String(Operation)
            + QStringLiteral("(AppData.db3, ..)"),
        Redirecting);
    return true;
}

void TSyncDroidIOHandler::EnsureUsbSupport(const QString &FileName)
{
    const THeld device = held();
    if (!device)
        return;
    // The file's presence stands for the app's USB support, so its absence marks the app as too
    // old.
    if (!device.Bundle->PathExists(FileName)) {
        SetAppTooOld();
    }
}

bool TSyncDroidIOHandler::GetInfo(
    const QString &Path, bool &Exists, platform::rtl::TDateTime &LastEdit)
{
    const THeld device = reach(Path, "GetInfo");
    if (!device)
        return false;
    TDroidPathItem item;
    if (!redirected(device, Path, "GetInfo", item)) {
        item = device.Bundle->PathInfo(Path);
        // A missing file counts as failure and leaves Exists and LastEdit unchanged.
        if (!item.FExists)
            return false;
    }
    Exists = true;
    LastEdit = item.FChangeTime;
    return true;
}

std::int64_t TSyncDroidIOHandler::GetFileSize(const QString &Path)
{
    const THeld device = reach(Path, "GetFileSize");
    if (!device)
        return -2;
    TDroidPathItem item;
    if (!redirected(device, Path, "GetFileSize", item))
        item = device.Bundle->PathInfo(Path);
    return item.FExists ? item.FSize : -1;
}

bool TSyncDroidIOHandler::GetFile(const QString &SrcPath, platform::rtl::TStream &DesStream)
{
    const THeld device = reach(SrcPath, "GetFile");
    if (!device)
        return false;
    TDroidPathItem item;
    if (redirected(device, SrcPath, "GetFile", item) && !item.FIsDirectory) {
        // Remembered so that a failed copy can be undone: with start 100 and 50 bytes written, the
        // stream is cut back to 100 and the second copy begins there.
        const std::int64_t start = DesStream.Position();
        if (device.Bundle->FileFromDeviceToComputer(item, DesStream))
            return true;
        LogMessage(syncLogNotes, QStringLiteral("TSyncDroidStorage.GetFile(AppData.db3, ..)"),
            QStringLiteral("get SynData.db3 failed --> try get AppData.db3"));
        // What the failed copy wrote must not stay in front of the other file.
        DesStream.SetSize(start);
        DesStream.SetPosition(start);
    }
    // Looked up afresh, since item may still describe SynData.db3.
    item = device.Bundle->PathInfo(SrcPath);
    if (!item.FExists || item.FIsDirectory)
        return false;
    return device.Bundle->FileFromDeviceToComputer(item, DesStream);
}

bool TSyncDroidIOHandler::PutFile(const QString &DesPath, platform::rtl::TStream &SrcStream)
{
    const THeld device = reach(DesPath, "PutFile");
    if (!device)
        return false;
    QString path = DesPath;
    path.replace(u'/', u'\\');
    // "a/b/c.txt" has become "a\b\c.txt" here, so cut is 3, the folder "a\b" and the name "c.txt".
    // Without a separator cut is -1: the folder is empty and mid(0) yields the whole name.
    const qsizetype cut = path.lastIndexOf(u'\\');
    const QString folder = cut < 0 ? QString() : path.left(cut);
    const QString name = path.mid(cut + 1);
    TDroidPathItem parent;
    if (!device.Bundle->PathCreate(folder, parent))
        return false;
    return device.Bundle->FileFromComputerToDevice(
        parent, name, SrcStream, DesPath == UploadDatabase);
}

bool TSyncDroidIOHandler::RenameFile(const QString &, const QString &)
{
    // Nothing is renamed on the device; both paths are ignored and success is reported.
    return true;
}

bool TSyncDroidIOHandler::ReplaceFile(const QString &OldPath, const QString &NewPath)
{
    const THeld device = reach(NewPath, "ReplaceFile");
    if (!device)
        return false;
    // Looked up without the redirection: "AppData.db3" may already be gone.
    TDroidPathItem item = device.Bundle->PathInfo(NewPath);
    // A missing target is no error. Given "SynData.db3" and "AppData.db3", this deletes
    // AppData.db3 and leaves SynData.db3 under its own name, where the redirection then serves it
    // to readers of AppData.db3.
    if (item.FExists && !item.Delete())
        return false;
    return RenameFile(OldPath, NewPath);
}

bool TSyncDroidIOHandler::RemoveFile(const QString &Path)
{
    const THeld device = reach(Path, "RemoveFile");
    if (!device)
        return false;
    TDroidPathItem item = device.Bundle->PathInfo(Path);
    // Unlike in ReplaceFile, a missing file is a failure here. The name is taken literally:
    // removing AppData.db3 leaves SynData.db3 in place.
    return item.FExists && item.Delete();
}

bool TSyncDroidIOHandler::ExistsFile(const QString &Path)
{
    const THeld device = reach(Path, "ExistsFile");
    if (!device)
        return false;
    if (Path == DeviceDatabase && device.Bundle->PathExists(UploadDatabase)) {
        LogMessage(syncLogNotes, QStringLiteral("TSyncDroidStorage.ExistsFile(AppData.db3)"),
            Redirecting);
        return true;
    }
    return device.Bundle->PathExists(Path);
}

void TSyncDroidIOHandler::FinaliseSync()
{
    // Nothing here clears the flag again, so a handler allows syncs only until the first one is
    // finalised.
    FAlreadyDidASync = true;
}

bool TSyncDroidIOHandler::CanStartSync()
{
    if (!FAlreadyDidASync)
        return true;
    // The message box is user interface and belongs on the main thread, whichever thread asks.
    platform::threads::RunOnMainThread(
        [] { ShowMessageBox(SyncText(sDroidRestartApp), SyncText(sSyncNotPossible), 1); }, true);
    return false;
}

} // namespace synchronisation
