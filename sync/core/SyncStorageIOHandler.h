#pragma once

#include "platform/rtl/DateTime.h"
#include "sync/core/SyncTypes.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform::rtl {
class TStream;
}

namespace synchronisation {

// Which USB device a handler reaches: none (network, folder), an Apple device, an Android
// device, or a plain drive that holds an Android app's folder.
enum class TSyncUsbKind : std::uint8_t { None, Apple, Droid, Drive };

// File access to the data folder of an app, wherever it lies (network device, Apple or
// Android device, backup folder). Paths are paths inside that folder with "/" as separator,
// with or without a leading "/". A device-database storage owns its handler.
class TSyncStorageIOHandler
{
public:
    using TSyncStorageIOEvent = std::function<void(TSyncStorageIOHandler *Handler)>;

    TSyncStorageIOHandler() = default;
    virtual ~TSyncStorageIOHandler() = default;
    TSyncStorageIOHandler(const TSyncStorageIOHandler &) = delete;
    TSyncStorageIOHandler &operator=(const TSyncStorageIOHandler &) = delete;

    // Asks the device connection to end (the user removed the storage).
    virtual void TryToDisconnect() { }
    // False when the device or folder cannot be reached; otherwise Exists tells whether the
    // file is there and LastEdit is its last-write time (local time, 0 when missing).
    virtual bool GetInfo(const QString &Path, bool &Exists, platform::rtl::TDateTime &LastEdit) = 0;
    virtual std::int64_t GetFileSize(const QString &Path) = 0;
    // Appends the whole file to DesStream at its position; false when it is missing or
    // cannot be read.
    virtual bool GetFile(const QString &SrcPath, platform::rtl::TStream &DesStream) = 0;
    // Stores the rest of SrcStream (from its position) as the file, creating missing folders
    // and replacing an existing file; false when it cannot be written.
    virtual bool PutFile(const QString &DesPath, platform::rtl::TStream &SrcStream) = 0;
    // False on failure, also when NewPath exists.
    virtual bool RenameFile(const QString &OldPath, const QString &NewPath) = 0;
    // Puts OldPath in the place of NewPath, replacing it; false on failure. By default the
    // old file goes first and the rename follows (what a device's file access offers); a
    // handler that can replace in one step overrides it, so that NewPath is never missing.
    virtual bool ReplaceFile(const QString &OldPath, const QString &NewPath);
    virtual bool RemoveFile(const QString &Path) = 0;
    virtual bool ExistsFile(const QString &Path) = 0;
    virtual void InitiateSync() { }
    virtual void FinaliseSync() { }
    virtual bool CanStartSync() { return true; }
    // The USB device behind the handler; None for every other handler.
    virtual TSyncUsbKind UsbKind() const { return TSyncUsbKind::None; }
    // The app must be at least Major.Minor, else the handler's state says the app is too old.
    // Only the Apple handler checks it.
    virtual void EnsureVersion(std::int32_t Major, std::int32_t Minor)
    {
        (void)Major;
        (void)Minor;
    }
    // The app's folder must hold FileName, else the handler's state says the app is too old.
    // Only the Android handler checks it.
    virtual void EnsureUsbSupport(const QString &FileName) { (void)FileName; }

    // Copies a device file to the local file DesPath, creating its folder. The local file is
    // replaced only when the whole copy succeeded.
    bool GetFile(const QString &SrcPath, const QString &DesPath);
    // Stores the local file SrcPath as the device file DesPath.
    bool PutFile(const QString &DesPath, const QString &SrcPath);

    int IconIndex() const { return FIconIndex; }
    const QString &DisplayText() const { return FDisplayText; }
    const QString &DisplayID() const { return FDisplayID; }
    TSyncInitState InitialisationState() const { return FInitialisationState; }
    const QString &InitialisationNote() const { return FInitialisationNote; }
    // The disconnect notice runs on the connection's thread; setting another one (or none)
    // waits for a notice that is running, so that its owner may go away afterwards.
    void SetOnDisconnect(TSyncStorageIOEvent Event);
    bool IsDisconnected() const { return FIsDisconnected; }

protected:
    // Marks the handler disconnected and tells the owner; the owner's exceptions end here.
    void DoDisconnected();

    // Writes Path through a temporary file beside it: Write fills the stream, and the file is
    // replaced only when Write returned true and everything reached the disk. Raises what
    // Write or the file system raises; the temporary file is removed on every failure.
    static bool WriteFileReplacing(
        const QString &Path, const std::function<bool(platform::rtl::TStream &)> &Write);

    TSyncStorageIOEvent FOnDisconnect;
    std::mutex FOnDisconnectLock;
    QString FDisplayText;
    QString FDisplayID;
    int FIconIndex = -1;
    // Set on the device's thread, read on the run's and the window's.
    std::atomic<bool> FIsDisconnected = false;
    TSyncInitState FInitialisationState = syncInitOK;
    QString FInitialisationNote;
};

} // namespace synchronisation
