/*
 * Plugs the construction diary into the synchronisation library: one small factory object hands
 * out the diary's data objects, storages and run, and a registration call makes it known. The
 * registration enters data types and comparison rows first and then a maker function, which builds
 * a new context object on each call. The object has no fields of its own; only the set-up of the
 * network handler leans on outside state, namely the host context that was set for the diary.
 */
#include "sync/diary/SynContextVK.h"

#include "sync/core/SyncFull.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncStorageIOHandler.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullProcessVK.h"
#include "sync/diary/SyncLocalStorageVK.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncTreeVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/network/SyncHandler.h"
#include "sync/texts/SyncLanguage.h"

namespace synchronisation {

void TSynContextVK::InitializeHandler()
{
    // A missing handler, host context or main database ends this silently, so the host context has
    // to be set before the call for it to have an effect.
    TSyncHandler *handler = SyncHandler();
    TSyncDataContextVK *context = GetVarnokDataContext();
    if (handler && context && context->FMain)
        handler->Initialise(
            context->FMain, syncAppVarnok, SyncHandlerVersion, TAppContext::YearVersion);
}

bool TSynContextVK::UsesProjectRegister()
{
    return true;
}

std::int32_t TSynContextVK::GetSelectRootType()
{
    return 1000;
}

QString TSynContextVK::GetSelectRootText()
{
    return SyncText(sAllBooks);
}

TSyncFullData *TSynContextVK::CreateEmptyData(std::int32_t TypeID)
{
    return CreateVarnokFullData(TypeID);
}

std::unique_ptr<TSyncStorage> TSynContextVK::CreateLocalStorage()
{
    return std::make_unique<TSyncLocalStorageVK>();
}

std::unique_ptr<TSyncStorage> TSynContextVK::CreateStorage(
    TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO)
{
    return std::make_unique<TSyncSQLiteStorageVK>(std::move(IO), StorageType, false);
}

std::unique_ptr<TSyncFullProcess> TSynContextVK::CreateProcess(TSyncTreeData *Root,
    TSyncProcessEvent ProgressEvent, TSyncProgressBar *ProgressBar,
    TSyncProgressTree *ProgressTree)
{
    return std::make_unique<TSyncFullProcessVK>(
        Root, std::move(ProgressEvent), ProgressBar, ProgressTree);
}

void RegisterVarnokProduct()
{
    RegisterVarnokDataInfos();
    RegisterVarnokTreeRows();
    RegisterSynContext(syncVarnokData, [] { return std::make_unique<TSynContextVK>(); });
}

} // namespace synchronisation
