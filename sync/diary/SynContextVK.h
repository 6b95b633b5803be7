#pragma once

#include "sync/core/AppContext.h"

// The construction diary's product switch, and the one call that makes the diary's data known
// to the library at start-up.
namespace synchronisation {

class TSynContextVK : public TSynContext
{
public:
    // The network handler on the diary host context's main database; nothing without one.
    void InitializeHandler() override;
    bool UsesProjectRegister() override;
    // The group of all diaries.
    std::int32_t GetSelectRootType() override;
    QString GetSelectRootText() override;
    TSyncFullData *CreateEmptyData(std::int32_t TypeID) override;
    std::unique_ptr<TSyncStorage> CreateLocalStorage() override;
    std::unique_ptr<TSyncStorage> CreateStorage(
        TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO) override;
    // The diary's run, with its profile copy, sorting and numbering.
    std::unique_ptr<TSyncFullProcess> CreateProcess(TSyncTreeData *Root,
        TSyncProcessEvent ProgressEvent, TSyncProgressBar *ProgressBar,
        TSyncProgressTree *ProgressTree) override;
};

// Registers the diary's types, its comparison rows and the switch; the library's start-up
// calls it once.
void RegisterVarnokProduct();

} // namespace synchronisation
