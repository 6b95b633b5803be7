#pragma once

#include "sync/core/AppContext.h"

// The checklist product's switch, and the one call that makes the product's data known to the
// library at start-up.
namespace synchronisation {

class TSynContextPX : public TSynContext
{
public:
    void InitializeHandler() override;
    bool UsesProjectRegister() override;
    std::int32_t GetSelectRootType() override;
    QString GetSelectRootText() override;
    TSyncFullData *CreateEmptyData(std::int32_t TypeID) override;
    std::unique_ptr<TSyncStorage> CreateLocalStorage() override;
    std::unique_ptr<TSyncStorage> CreateStorage(
        TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO) override;
};

// Registers the checklist types and the switch; the library's start-up calls it once.
void RegisterPellixProduct();

} // namespace synchronisation
