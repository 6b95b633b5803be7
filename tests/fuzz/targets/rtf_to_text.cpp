// The plain-text form of RTF that the synchronisation library makes on its worker threads.
#include "../FuzzSupport.h"

#include "platform/richtext/RtfToText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Needs no application object: the converter is pure.
    const QByteArray rtf = fuzzsupport::Bytes(data, size);
    platform::richtext::RtfToText(QByteArrayView(rtf));
    platform::richtext::RtfToText(QString::fromLatin1(rtf));
    return 0;
}
