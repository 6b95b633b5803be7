#include "sync/storages/SynContextPX.h"

#include "sync/storages/SyncPellixType.h"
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
    return GetLanguage() == 1031 ? QStringLiteral("Alle Projekte") : QStringLiteral("All projects");
}

TSyncFullData *TSynContextPX::CreateEmptyData(std::int32_t)
{
    // The checklist records join here once they exist; until then no type has one.
    return nullptr;
}

void RegisterPellixProduct()
{
    RegisterPellixDataInfos();
    RegisterSynContext(syncPellixData, [] { return std::make_unique<TSynContextPX>(); });
}

} // namespace synchronisation
