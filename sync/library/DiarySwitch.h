#pragma once

#include "sync/core/AppContext.h"

// The construction diary's product switch as far as the library has it: the diary's data layer
// is not part of this library yet, so the switch answers what the start-up needs (the project
// register, the selection root) and offers no storages and no records.
namespace synchronisation {

class TDiarySwitch : public TSynContext
{
public:
    bool UsesProjectRegister() override;
    std::int32_t GetSelectRootType() override;
    QString GetSelectRootText() override;
    TSyncFullData *CreateEmptyData(std::int32_t TypeID) override;
};

} // namespace synchronisation
