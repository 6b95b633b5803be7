#include "sync/core/SyncLocalContext.h"

#include "db/DatabaseHandler.h"

namespace synchronisation {

TSyncLocalContext::~TSyncLocalContext()
{
    ClearAllQueryCaches();
    if (FOwnsMainDatabase)
        delete FMain;
    FMain = nullptr;
}

} // namespace synchronisation
