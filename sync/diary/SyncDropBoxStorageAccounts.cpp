/*
 * Keeps the window's cloud storages in step with the stored accounts. Adding walks the accounts,
 * passes over those that a listed storage already holds and hands each new storage to the window;
 * removing takes out the storages of accounts bound to a particular user. The two functions for
 * the installed window run the same steps on one set of callbacks shared by the process, which is
 * empty until SetAccountStorageWindow fills it, so calls before that change nothing.
 */
#include "sync/diary/SyncDropBoxStorageAccounts.h"

#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncStorage.h"
#include "sync/diary/SyncDropBoxStorage.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/ProgramLog.h"
#include "sync/utils/SyncLog.h"

#include <algorithm>
#include <exception>

namespace synchronisation {

std::unique_ptr<TSyncStorage> CreateDropBoxAccountStorage(
    TSyncAccountInfo *Account, const QString &LocaleCode)
{
    return std::make_unique<TSyncDropBoxStorage>(Account, LocaleCode);
}

int AddAccountStorages(const std::vector<TSyncAccountInfo *> &Accounts,
    const TAccountStorageWindow &Window, const QString &LocaleCode)
{
    if (!Window.Add)
        return 0;
    std::vector<TSyncStorage *> shown;
    if (Window.CloudStorages)
        shown = Window.CloudStorages();
    int added = 0;
    for (TSyncAccountInfo *account : Accounts) {
        if (!account)
            continue;
        // Accounts are matched by address, not by row ID, so an account object loaded anew counts
        // as not held.
        const bool held = std::any_of(shown.begin(), shown.end(),
            [account](const TSyncStorage *storage) { return storage && storage->Account() == account; });
        if (held)
            continue;
        try {
            std::unique_ptr<TSyncStorage> storage = CreateSyncAccountStorage(account, LocaleCode);
            if (!storage)
                continue;
            // Noted before ownership moves to the window, so an account that occurs twice in
            // Accounts gets one storage.
            shown.push_back(storage.get());
            Window.Add(std::move(storage));
            ++added;
        } catch (const std::exception &ex) {
            // The account's values stay out of the log: only its row and the kind of failure.
            LogMessage(syncLogErrors, QStringLiteral("TSyncDropBoxStorage.AddAccountStorages"),
                QStringLiteral("The storage of the account row %1 cannot be opened (%2).")
                    .arg(account->DBID())
                    .arg(ExceptionClassName(ex)));
        }
    }
    return added;
}

int RemoveUserAccountStorages(const TAccountStorageWindow &Window)
{
    if (!Window.CloudStorages || !Window.Remove)
        return 0;
    int removed = 0;
    // CloudStorages answers a vector of its own, so taking a storage out of the window does not
    // disturb this loop.
    for (TSyncStorage *storage : Window.CloudStorages()) {
        if (!storage || !storage->Account() || storage->Account()->User() == 0)
            continue;
        Window.Remove(storage);
        ++removed;
    }
    return removed;
}

namespace {

TAccountStorageWindow &installed()
{
    static TAccountStorageWindow window;
    return window;
}

} // namespace

void SetAccountStorageWindow(TAccountStorageWindow Window)
{
    installed() = std::move(Window);
}

void AddAccountStoragesToWindow(const std::vector<TSyncAccountInfo *> &Accounts)
{
    AddAccountStorages(Accounts, installed(), GetLanguageCode());
}

void RemoveUserAccountStoragesFromWindow()
{
    RemoveUserAccountStorages(installed());
}

} // namespace synchronisation
