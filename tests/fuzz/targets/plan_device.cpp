// The apps' device format through the library's conversion entry (LoadFromStream, then the
// device writer again); the input follows the device magic.
#include "../PlanConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzPlanConversion(data, size, 21121979);
}
