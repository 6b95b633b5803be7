// Base64 texts and Windows-1252 bytes.
#include "../FuzzSupport.h"

#include "db/BaseUtils.h"
#include "platform/rtl/Base64.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    // Every byte has a character and comes back as itself.
    FUZZ_CHECK(platform::rtl::StringToCp1252(platform::rtl::Cp1252ToString(bytes)) == bytes);
    // Latin-1 gives one character per byte, so byte 0xE9 reaches the decoders as U+00E9.
    const QString latin = QString::fromLatin1(bytes);
    try {
        const QByteArray decoded = platform::rtl::DecodeBase64(latin);
        // Bytes are compared, not texts, since different Base64 texts can decode to the same
        // bytes.
        FUZZ_CHECK(platform::rtl::DecodeBase64(platform::rtl::EncodeBase64(decoded)) == decoded);
    } catch (const platform::rtl::EConvertError &) {
    }
    // Outside the try block, so an exception of any type from these two calls ends the run.
    db::DecodeBase64Text(latin);
    db::DecodeBase64Text(fuzzsupport::Utf8Text(data, size));
    return 0;
}
