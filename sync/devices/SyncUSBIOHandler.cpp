/*
 * Links a USB handler to the disconnect event of its device and holds what the USB handlers share.
 * The event and the handler meet in TLink: the event looks up the owner under the lock, and
 * detaching clears the owner under the same lock. The rest sets the initialisation states with the
 * notes shown to the user and checks paths.
 */
#include "sync/devices/SyncUSBIOHandler.h"

#include "sync/core/SyncHddIOHandler.h"
#include "sync/utils/SyncLog.h"

namespace synchronisation {

TSyncUSBIOHandler::TSyncUSBIOHandler()
    : FLink(std::make_shared<TLink>())
{
    FLink->Owner = this;
}

TSyncUSBIOHandler::~TSyncUSBIOHandler()
{
    // DropDevice is pure virtual here and the subclass part is already gone, so this call alone
    // would come too late for a subclass.
    DetachEvent();
}

void TSyncUSBIOHandler::DetachEvent()
{
    std::lock_guard lock(FLink->Lock);
    FLink->Owner = nullptr;
}

std::function<void()> TSyncUSBIOHandler::DisconnectEvent() const
{
    const std::weak_ptr<TLink> weak = FLink;
    return [weak] {
        // The strong reference keeps the mutex alive until the guard below has released it, even
        // if the handler goes meanwhile.
        const std::shared_ptr<TLink> link = weak.lock();
        if (!link)
            return;
        std::lock_guard lock(link->Lock);
        if (link->Owner)
            link->Owner->DeviceGone();
    };
}

void TSyncUSBIOHandler::DeviceGone()
{
    // Under the link's lock (see DisconnectEvent).
    if (FIsDisconnected)
        return;
    DropDevice();
    // Runs with the link's lock still held; the mutex is not recursive, so nothing called from
    // here may take LinkLock or call DetachEvent.
    DoDisconnected();
}

void TSyncUSBIOHandler::SetMissingDatabase()
{
    FInitialisationState = syncInitMissingDatabase;
    FInitialisationNote
        = QStringLiteral("App wurde noch nie gestartet, bitte starten und neu verbinden");
}

void TSyncUSBIOHandler::SetOtherProblem(const QString &Note)
{
    FInitialisationState = syncInitOtherProblem;
    FInitialisationNote
        = Note.isEmpty() ? QStringLiteral("Fehler sind aufgetreten, bitte neu verbinden") : Note;
}

void TSyncUSBIOHandler::SetAppTooOld()
{
    FInitialisationState = syncInitAppToOld;
    FInitialisationNote = QStringLiteral("App ist zu alt, bitte aktualisieren");
}

bool TSyncUSBIOHandler::IsDevicePath(const QString &Path, const QString &Caption)
{
    QStringList names;
    const bool valid = SplitAppPath(Path, TAppPathPlace::Device, names);
    if (!valid) {
        QString shown = Path;
        // Makes a NUL visible in the log as a backslash and a zero.
        shown.replace(QChar(0), QStringLiteral("\\0"));
        LogMessage(syncLogErrors, Caption,
            QStringLiteral("Pfad außerhalb des App-Ordners abgelehnt: \"%1\"").arg(shown));
    }
    return valid;
}

} // namespace synchronisation
