#pragma once

#include "sync/devices/DroidDevice.h"
#include "sync/devices/SyncUSBIOHandler.h"

#include <atomic>
#include <memory>

// The file access to the product's app on an Android device or a drive: paths lie in the
// app's "files" folder. The app writes its database as "AppData.db3"; the library leaves its
// result as "SynData.db3" (the device cannot rename), which the app takes over at its next
// start, so a request for "AppData.db3" is answered with "SynData.db3" while that exists.
// Construction never raises: a device problem becomes the handler's state and note.
namespace synchronisation {

class TSyncDroidIOHandler : public TSyncUSBIOHandler
{
public:
    explicit TSyncDroidIOHandler(std::shared_ptr<IDroidAppBundle> Bundle);
    ~TSyncDroidIOHandler() override;

    TSyncUsbKind UsbKind() const override
    {
        return FIsDrive ? TSyncUsbKind::Drive : TSyncUsbKind::Droid;
    }
    void EnsureUsbSupport(const QString &FileName) override;

    // False when the file is missing, the device is gone or the path refused.
    bool GetInfo(const QString &Path, bool &Exists, platform::rtl::TDateTime &LastEdit) override;
    std::int64_t GetFileSize(const QString &Path) override;
    bool GetFile(const QString &SrcPath, platform::rtl::TStream &DesStream) override;
    // Makes the folder as needed; only "SynData.db3" is written even when its old object
    // cannot be removed first.
    bool PutFile(const QString &DesPath, platform::rtl::TStream &SrcStream) override;
    // The device cannot rename: true without effect.
    bool RenameFile(const QString &OldPath, const QString &NewPath) override;
    // Removes NewPath when it is there; OldPath stays under its name (see RenameFile).
    bool ReplaceFile(const QString &OldPath, const QString &NewPath) override;
    bool RemoveFile(const QString &Path) override;
    bool ExistsFile(const QString &Path) override;
    void FinaliseSync() override;
    // One run per connection: the app must take "SynData.db3" over before the next one.
    // The refusal is shown by the main thread's dialog service.
    bool CanStartSync() override;

    bool AlreadyDidASync() const { return FAlreadyDidASync; }

private:
    struct THeld
    {
        std::shared_ptr<IDroidAppBundle> Bundle;
        std::shared_ptr<IDroidDevice> Device;
        explicit operator bool() const { return Bundle && Device; }
    };
    // Bundle and device while the device is connected; kept by the caller for the length of
    // one operation, as the path items point into the device.
    THeld held() const;
    THeld reach(const QString &Path, const char *Operation) const;
    // The item of "SynData.db3" when Path is "AppData.db3" and "SynData.db3" is there.
    bool redirected(
        const THeld &Held, const QString &Path, const char *Operation, TDroidPathItem &Item) const;
    void DropDevice() override;

    std::atomic<bool> FAlreadyDidASync = false;
    std::shared_ptr<IDroidDevice> FDevice;
    std::shared_ptr<IDroidAppBundle> FBundle;
};

} // namespace synchronisation
