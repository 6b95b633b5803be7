// The Columns JSON of a row layout (and its older form), as stored and synchronised.
#include "../FuzzSupport.h"

#include "checklists/model/ListLayout.h"

#include "platform/rtl/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    const QString meta = fuzzsupport::Utf8Text(data, size);
    try {
        checklists::TListLayout layout(nullptr, meta);
        // A layout that was read can be written and read back.
        const QString written = layout.MetaText();
        checklists::TListLayout again(nullptr, written);
        FUZZ_CHECK(again.ColumnCount() == layout.ColumnCount());
    } catch (const platform::rtl::Exception &) {
    }
    return 0;
}
