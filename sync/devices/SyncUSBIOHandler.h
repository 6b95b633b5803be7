#pragma once

#include "sync/core/SyncStorageIOHandler.h"

#include <memory>
#include <mutex>

// The common part of the file access to an app on a USB device: the drive flag, the rule for
// the paths that may reach a device, and the link through which the device library reports a
// disconnection from its own thread.
namespace synchronisation {

class TSyncUSBIOHandler : public TSyncStorageIOHandler
{
public:
    ~TSyncUSBIOHandler() override;

    // The app's folder lies on a plain drive rather than on a device.
    bool IsDrive() const { return FIsDrive; }

    // Whether Path may go to a device: SplitAppPath's rule for a device (relative to the
    // app's folder, with or without a leading "/", each name a plain name: no "." or "..",
    // no "\" and no NUL, nothing empty, no drive prefix). Anything else is refused and
    // logged under Caption.
    static bool IsDevicePath(const QString &Path, const QString &Caption);

protected:
    TSyncUSBIOHandler();

    // What the device library's disconnect event reaches. The event holds only a weak
    // reference; Lock is held while the event runs and while the handler detaches, so that
    // the handler never goes away inside its own event.
    struct TLink
    {
        std::mutex Lock;
        TSyncUSBIOHandler *Owner = nullptr;
    };
    // The event for the device: calls DeviceGone under the link's lock, once.
    std::function<void()> DisconnectEvent() const;
    // Waits for an event that is running and makes later ones reach nothing; the first step
    // of every subclass's destructor, before the fields the event drops go.
    void DetachEvent();
    // Drops the references to bundle and device (under the link's lock); the references the
    // running operation took keep those objects until it returns.
    virtual void DropDevice() = 0;
    std::mutex &LinkLock() const { return FLink->Lock; }
    // The states a USB handler reports, with their notes.
    void SetMissingDatabase();
    void SetOtherProblem(const QString &Note = {});
    void SetAppTooOld();

    bool FIsDrive = false;

private:
    void DeviceGone();

    std::shared_ptr<TLink> FLink;
};

} // namespace synchronisation
