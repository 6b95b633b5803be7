/*
 * Plugs the checklist product into the library: registration makes its data types known together
 * with a factory for this context, which then supplies storages, empty records and the root
 * selection. An exchange storage takes over the IO handler it is given.
 */
#include "sync/storages/SynContextPX.h"

#include "sync/core/SyncFull.h"
#include "sync/core/SyncLocalContext.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncStorageIOHandler.h"
#include "sync/network/SyncHandler.h"
#include "sync/storages/SyncLocalStoragePX.h"
#include "sync/storages/SyncPellixData.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/storages/SyncSQLiteStoragePX.h"
#include "sync/texts/SyncLanguage.h"

namespace synchronisation {

bool TSynContextPX::UsesProjectRegister()
{
    return false;
}

std::int32_t TSynContextPX::GetSelectRootType()
{
    return pxRootData;
}

QString TSynContextPX::GetSelectRootText()
{
    // Language 1031 gets the German text, any other one the English.
    return GetLanguage() == 1031 ? QStringLiteral("Alle Projekte") : QStringLiteral("All projects");
}

TSyncFullData *TSynContextPX::CreateEmptyData(std::int32_t TypeID)
{
    // The new object leaves its smart pointer here, so the caller has to take ownership.
    return CreatePellixFullData(TypeID).release();
}

void TSynContextPX::InitializeHandler()
{
    TSyncHandler *handler = SyncHandler();
    auto *context = dynamic_cast<TSyncLocalContext *>(GetLocalDataContext());
    // Without a handler, a local context of the expected class or its database, nothing is
    // initialised and no error is raised.
    if (handler && context && context->FMain)
        handler->Initialise(
            context->FMain, syncAppPellix, SyncHandlerVersion, TAppContext::YearVersion);
}

std::unique_ptr<TSyncStorage> TSynContextPX::CreateLocalStorage()
{
    return std::make_unique<TSyncLocalStoragePX>();
}

std::unique_ptr<TSyncStorage> TSynContextPX::CreateStorage(
    TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO)
{
    return std::make_unique<TSyncSQLiteStoragePX>(std::move(IO), StorageType, false);
}

void RegisterPellixProduct()
{
    RegisterPellixDataInfos();
    RegisterSynContext(syncPellixData, [] { return std::make_unique<TSynContextPX>(); });
}

} // namespace synchronisation
