// The plan file through the library's conversion entry (LoadFromStream, then the device
// writer); the input follows the plan-file magic.
#include "../PlanConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzPlanConversion(data, size, 21121978);
}
