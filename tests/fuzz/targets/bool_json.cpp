// The Bool column of a row: a JSON array of GUID texts.
#include "../FuzzSupport.h"

#include "checklists/model/BoolsHash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    checklists::TBoolsHash bools(nullptr);
    bools.LoadJsonText(fuzzsupport::Utf8Text(data, size));
    const QString written = bools.ToJsonText();
    checklists::TBoolsHash again(nullptr);
    again.LoadJsonText(written);
    FUZZ_CHECK(again.TrueCount() == bools.TrueCount());
    return 0;
}
