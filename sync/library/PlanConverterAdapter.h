#pragma once

#include "sync/diary/SyncPlanConverter.h"

#include <cstdint>

// The diary's plan conversion on the plan editor's control: each conversion reads the plan
// into a control of its own on the calling thread and writes it in the device format
// (version 1.0, app mode), so runs on two threads never share a plan.
namespace synchronisation {

class TPlanConverterAdapter : public ISyncPlanConverter
{
public:
    // The version starts at the current year.
    TPlanConverterAdapter();
    QByteArray ToDeviceFormat(platform::rtl::TStream &Content) override;
};

// For the construction diary: binds a converter whose version is raised to the host's year.
void BindLibraryPlanConverter(std::int32_t DataType, std::int32_t Year);

} // namespace synchronisation
