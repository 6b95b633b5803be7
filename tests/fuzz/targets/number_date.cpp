// Numbers, date-times and GUIDs read from texts of files, databases and devices.
#include "../FuzzSupport.h"

#include "db/DatabaseQuery.h"
#include "db/DatabaseTypes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"

using namespace platform::rtl;

// The Try calls report bad text through their result, which is ignored here, so the run only
// demands that they return. The throwing calls may raise EConvertError; any other exception leaves
// the function and ends the run as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    const QString text = fuzzsupport::Utf8Text(data, size);
    double d = 0;
    TryStrToFloat(text, d, TFormatSettings::German());
    TryStrToFloat(text, d, TFormatSettings::English());
    int i = 0;
    TryStrToInt(text, i);
    std::int64_t l = 0;
    TryStrToInt64(text, l);
    try {
        StrToFloat(text, TFormatSettings::German());
    } catch (const EConvertError &) {
    }
    // Each setting has its own try, so a text refused with strip false is still parsed with strip
    // true.
    for (bool strip : { false, true }) {
        try {
            db::ParseDatabaseTime(text, 0, strip);
        } catch (const EConvertError &) {
        }
    }
    try {
        db::TextToGuidStrict(text);
    } catch (const EConvertError &) {
    }
    return 0;
}
