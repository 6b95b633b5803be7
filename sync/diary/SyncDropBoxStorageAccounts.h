#pragma once

#include "sync/core/SyncTypes.h"
#include "sync/network/SyncHandler.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

// The storages of the stored Dropbox accounts in the synchronisation window. The accounts are
// the network handler's (loaded for user 0 at the start, for the current user when the user is
// set); a storage holds its account by a plain pointer, so a storage joins the window only
// after its account was loaded and leaves it before the account is freed.
namespace synchronisation {

class TSyncAccountInfo;
class TSyncStorage;

// What the window offers: its cloud storages, adding one unselected, and removing one (unbound
// and freed, as the window's own remove button does).
struct TAccountStorageWindow
{
    std::function<std::vector<TSyncStorage *>()> CloudStorages;
    std::function<void(std::unique_ptr<TSyncStorage>)> Add;
    std::function<void(TSyncStorage *)> Remove;
};

// The maker the library installs for the diary product (SetSyncAccountStorageFactory): a
// Dropbox storage without client, which makes its own from the account's tokens.
std::unique_ptr<TSyncStorage> CreateDropBoxAccountStorage(
    TSyncAccountInfo *Account, const QString &LocaleCode);

// For each of Accounts that no storage of the window holds, a storage from the installed maker
// (CreateSyncAccountStorage) with the user-interface language code. An account whose storage
// cannot be made is logged by its row ID and left out; the others still join. Answers how
// many joined.
int AddAccountStorages(const std::vector<TSyncAccountInfo *> &Accounts,
    const TAccountStorageWindow &Window, const QString &LocaleCode);

// Every storage of the window whose account belongs to a user other than 0 (all users) leaves
// the window. Called before those accounts are dropped at a change of user.
int RemoveUserAccountStorages(const TAccountStorageWindow &Window);

// The window the library installed (none: nothing is added or removed), and the two steps on it
// with the network handler's accounts.
void SetAccountStorageWindow(TAccountStorageWindow Window);
void AddAccountStoragesToWindow(const std::vector<TSyncAccountInfo *> &Accounts);
void RemoveUserAccountStoragesFromWindow();

// The synchronisation window as the accounts' storages use it (TForm: the window class, whose
// Storages() are the window's storage lists), and the network handler's accounts: they join
// after the handler loaded the accounts (at its start and at a change of user), the
// window's own answer to that event following. Installed when the window is made.
template <class TForm> void InstallAccountStorageWindow(const QPointer<TForm> &Owner)
{
    using TLists = std::remove_reference_t<decltype(Owner->Storages())>;
    TAccountStorageWindow window;
    window.CloudStorages = [Owner] {
        std::vector<TSyncStorage *> out;
        if (Owner)
            if (const auto *list = Owner->Storages().StorageList(TLists::StorageListKind(syncCloud)))
                for (const auto &storage : *list)
                    out.push_back(storage.get());
        return out;
    };
    window.Add = [Owner](std::unique_ptr<TSyncStorage> Storage) {
        if (Owner)
            Owner->Storages().AddStorage(std::shared_ptr<TSyncStorage>(std::move(Storage)), false);
    };
    window.Remove = [Owner](TSyncStorage *Storage) {
        if (Owner)
            Owner->Storages().RemoveStorage(Storage);
    };
    SetAccountStorageWindow(std::move(window));
    if (TSyncHandler *handler = SyncHandler()) {
        TSyncNotifyEvent shown = handler->OnInitialised;
        handler->OnInitialised = [handler, shown] {
            AddAccountStoragesToWindow(handler->Settings().Accounts());
            if (shown)
                shown();
        };
        handler->OnUserChanged = handler->OnInitialised;
    }
}

} // namespace synchronisation
