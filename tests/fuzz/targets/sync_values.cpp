// The texts of the synchronisation values: the URL-encoded key/value record with its typed
// readers, and the compact digit form of date-times.
#include "../FuzzSupport.h"

#include "platform/rtl/Exception.h"
#include "sync/core/SyncValues.h"
#include "sync/utils/CompactDateTime.h"

using namespace platform::rtl;
using namespace synchronisation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzsupport::Utf8Text(data, size);
    try {
        ParseCompactDateTime(text);
    } catch (const Exception &) {
    }

    TSyncValues values;
    values.Decode(text);
    // What was read writes and reads back to the same pairs.
    TSyncValues again;
    again.Decode(values.Encode());
    FUZZ_CHECK(again.Items() == values.Items());
    values.ToList();
    for (auto it = values.Items().cbegin(); it != values.Items().cend(); ++it) {
        const QString &key = it.key();
        values.AsString(key, QString());
        values.AsBool(key, false);
        values.AsInt16(key, 0);
        values.AsInt32(key, 0);
        values.AsInt64(key, 0);
        try {
            values.AsSingle(key, 0);
        } catch (const Exception &) {
        }
        try {
            values.AsDouble(key, 0);
        } catch (const Exception &) {
        }
        try {
            values.AsDateTime(key, 0);
        } catch (const Exception &) {
        }
    }
    return 0;
}
