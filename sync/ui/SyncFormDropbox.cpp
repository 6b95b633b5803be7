// The window's command that adds a Dropbox account.
#include "sync/diary/SyncDropBoxStorage.h"
#include "sync/devices/SyncDropBox.h"
#include "sync/network/SyncHandler.h"
#include "sync/ui/DropBoxSignInForm.h"
#include "sync/ui/SyncForm.h"
#include "sync/ui/SyncStorageList.h"

namespace synchronisation {

// Runs a modal dialog that gets the handler's settings, or null without a handler, and two
// callbacks: one wraps an account and its client in a storage, the other adds a storage to the
// window's list.
void TSyncForm::BtnAddDropboxClick()
{
    TSyncHandler *handler = SyncHandler();
    TSyncDropBoxForm form(
        this, handler ? &handler->Settings() : nullptr,
        [this](TSyncStoragePtr Storage) { Storages().AddStorage(std::move(Storage), true); },
        [](TSyncAccountInfo *Account, const QString &LocaleCode,
            std::unique_ptr<TSyncDropBox> Client) -> TSyncStoragePtr {
            return TSyncStoragePtr(
                std::make_unique<TSyncDropBoxStorage>(Account, LocaleCode, std::move(Client)));
        });
    // Blocks until the dialog closes, so the form can live on the stack.
    form.exec();
}

} // namespace synchronisation
