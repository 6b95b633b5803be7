// The Meta JSON of rows, list settings and page setup, as devices send it.
#include "../FuzzSupport.h"

#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/MetaJson.h"
#include "checklists/model/PageInfos.h"
#include "platform/rtl/Exception.h"

using checklists::MetaJson;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    const MetaJson value = MetaJson::parse(fuzzsupport::Utf8Text(data, size));
    if (value.isUndefined())
        return 0;
    // What we write is valid JSON again, and writing that gives the same text.
    const QString text = value.toText();
    const MetaJson again = MetaJson::parse(text);
    FUZZ_CHECK(!again.isUndefined());
    FUZZ_CHECK(again.toText() == text);
    value.toQJsonValue();

    checklists::TPageInfos page;
    page.Load(value, checklists::ldoList);
    page.Load(value, checklists::ldoFill);
    checklists::TCheckListItemNode row;
    try {
        row.LoadMeta(value);
    } catch (const platform::rtl::Exception &) {
    }
    return 0;
}
