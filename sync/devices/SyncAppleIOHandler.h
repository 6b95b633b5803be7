#pragma once

#include "sync/devices/AppleHandler.h"
#include "sync/devices/SyncUSBIOHandler.h"

#include <memory>

// The file access to the product's app on an Apple device: every path lies in the app's
// "/Documents/" folder. Construction never raises: a device problem becomes the handler's
// state and note.
namespace synchronisation {

class TSyncAppleIOHandler : public TSyncUSBIOHandler
{
public:
    explicit TSyncAppleIOHandler(std::shared_ptr<IAppleAppBundle> Bundle);
    ~TSyncAppleIOHandler() override;

    TSyncUsbKind UsbKind() const override { return TSyncUsbKind::Apple; }
    void EnsureVersion(std::int32_t Major, std::int32_t Minor) override;

    // False when the device is gone or refuses the path; Exists and LastEdit as the device
    // reports them (also for a missing file).
    bool GetInfo(const QString &Path, bool &Exists, platform::rtl::TDateTime &LastEdit) override;
    // -2 when it cannot be asked, -1 for a missing file.
    std::int64_t GetFileSize(const QString &Path) override;
    bool GetFile(const QString &SrcPath, platform::rtl::TStream &DesStream) override;
    bool PutFile(const QString &DesPath, platform::rtl::TStream &SrcStream) override;
    // Raise what the device raises; true otherwise.
    bool RenameFile(const QString &OldPath, const QString &NewPath) override;
    bool RemoveFile(const QString &Path) override;
    bool ExistsFile(const QString &Path) override;

    // The bundle while the device is connected.
    std::shared_ptr<IAppleAppBundle> Bundle() const;

private:
    void DropDevice() override;
    // The bundle and the device path for Path, or no bundle.
    std::shared_ptr<IAppleAppBundle> reach(
        const QString &Path, const char *Operation, QString &DevicePath) const;

    std::shared_ptr<IAppleDevice> FDevice;
    std::shared_ptr<IAppleAppBundle> FBundle;
};

} // namespace synchronisation
