// A device's log file as the debug window shows it: any bytes a device may have written.
#include "../FuzzSupport.h"

#include "platform/rtl/Cp1252.h"
#include "sync/core/DeviceLogText.h"

namespace {

bool validUtf16(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    const QString text = synchronisation::DecodeDeviceLog(bytes);
    // At most one character a byte, and whole characters only.
    FUZZ_CHECK(text.size() <= bytes.size());
    FUZZ_CHECK(validUtf16(text));
    // Nothing of the file is lost: the text encodes back to the file's bytes, as UTF-8 (a
    // leading byte order mark dropped, a character cut off at the end shown as U+FFFD) or in
    // the code page.
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    const QByteArray utf8 = text.toUtf8();
    const bool cut = text.endsWith(QChar::ReplacementCharacter)
        && body.startsWith(text.chopped(1).toUtf8())
        && body.size() - text.chopped(1).toUtf8().size() <= 3;
    FUZZ_CHECK(utf8 == bytes || utf8 == body || cut
        || platform::rtl::StringToCp1252(text) == bytes);
    return 0;
}
