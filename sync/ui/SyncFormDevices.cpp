// The USB device support of the synchronisation window: created at the first show unless
// switched off, with marker files that tell whether the previous start died while creating it.
#include "sync/ui/SyncForm.h"

#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Paths.h"
#include "sync/core/AppContext.h"
#include "sync/devices/SyncDeviceHandler.h"
#include "sync/utils/SyncLog.h"

#include <QFile>

namespace synchronisation {

namespace {

struct DeviceNames
{
    const char *off;
    const char *loading;
    const char *initCaption;
    const char *problemPrefix;
    TSyncTextKey question;
};

DeviceNames namesOf(TSyncDeviceKind Kind)
{
    if (Kind == TSyncDeviceKind::Apple)
        return { "noappleusb", "loadappleusb", "Initialise Apple-USB-Support", "Apple-USB-Problem",
            sUsbAppleRetryQuestion };
    return { "nodroidusb", "loaddroidusb", "Initialise Droid-USB-Support", "Droid-USB-Problem",
        sUsbDroidRetryQuestion };
}

QString marker(const char *Name)
{
    return platform::rtl::JoinPath(TAppContext::TempPath, QString::fromLatin1(Name));
}

// An empty marker file; raises when it cannot be written.
void createMarker(const char *Name)
{
    QFile file(marker(Name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ESyncException(file.errorString());
}

void deleteMarker(const char *Name)
{
    QFile file(marker(Name));
    if (file.exists() && !file.remove())
        throw ESyncException(file.errorString());
}

} // namespace

void TSyncForm::createDeviceSupport(TSyncDeviceKind Kind)
{
    const DeviceNames names = namesOf(Kind);
    TSyncFunctionState &state = Kind == TSyncDeviceKind::Apple ? FAppleUSBState : FDroidUSBState;
    std::unique_ptr<ISyncDeviceHandler> &handler
        = Kind == TSyncDeviceKind::Apple ? FAppleHandler : FDroidHandler;
    try {
        if (QFile::exists(marker(names.off))) {
            state = sfDisabled;
        } else if (QFile::exists(marker(names.loading))) {
            state = sfProblem;
        } else {
            // The marker outlives only a crash inside the creation.
            createMarker(names.loading);
            try {
                handler = CreateSyncDeviceHandler(Kind);
            } catch (...) {
                deleteMarker(names.loading);
                throw;
            }
            state = sfOK;
            deleteMarker(names.loading);
        }
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QString::fromLatin1(names.initCaption), ex);
    } catch (...) {
        LogMessage(syncLogErrors, QString::fromLatin1(names.initCaption),
            QStringLiteral("Unbekannter Fehler"));
    }
}

void TSyncForm::askDeviceProblem(TSyncDeviceKind Kind)
{
    const TSyncFunctionState state
        = Kind == TSyncDeviceKind::Apple ? FAppleUSBState : FDroidUSBState;
    if (state != sfProblem)
        return;
    using platform::dialogs::TDialogResult;
    const DeviceNames names = namesOf(Kind);
    const TDialogResult answer = platform::dialogs::DialogService()->Ask(SyncText(names.question),
        SyncText(sUsbSupport), { TDialogResult::Yes, TDialogResult::No, TDialogResult::Cancel },
        TDialogResult::No, platform::dialogs::TMessageKind::Question);
    // The support stays off for this run whatever the answer.
    const QString caption = QString::fromLatin1(names.problemPrefix);
    try {
        if (answer == TDialogResult::Yes) {
            deleteMarker(names.loading);
        } else if (answer == TDialogResult::No) {
            createMarker(names.off);
            deleteMarker(names.loading);
        }
    } catch (const std::exception &ex) {
        LogException(syncLogErrors,
            caption
                + (answer == TDialogResult::Yes ? QStringLiteral(": Nein")
                                                : QStringLiteral(": Ja")),
            ex);
    }
}

void TSyncForm::activateDeviceSupport()
{
    if (FAppleUSBState == sfOK && FAppleHandler) {
        // From the device library's thread, like the Android events: a failure is only
        // logged, as no dialog may be shown there.
        FAppleHandler->Activate(
            [this](const std::shared_ptr<ISyncDevice> &Device, int State, int Option) {
                try {
                    if (FStorages)
                        FStorages->OnDeviceConnectionChanged(
                            TSyncDeviceKind::Apple, Device, State, Option);
                } catch (const std::exception &ex) {
                    LogException(syncLogErrors, QStringLiteral("OnAppleConnectionChanged"), ex);
                } catch (...) {
                }
            });
    }
    if (FDroidUSBState == sfOK && FDroidHandler) {
        // From the scan thread: the lists hand the change to the main thread themselves.
        FDroidHandler->Activate(
            [this](const std::shared_ptr<ISyncDevice> &Device, int State, int Option) {
                try {
                    if (FStorages)
                        FStorages->OnDeviceConnectionChanged(
                            TSyncDeviceKind::Droid, Device, State, Option);
                } catch (const std::exception &ex) {
                    LogException(syncLogErrors, QStringLiteral("OnConnectionChanged"), ex);
                } catch (...) {
                }
            });
    }
}

} // namespace synchronisation
