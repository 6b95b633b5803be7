// The enciphered containers of the synchronisation files and texts: the stream form (flag,
// pad count, ciphertext) and the Base64 text form. The first byte picks the form.
#include "../FuzzSupport.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/Encryption.h"

using namespace platform::rtl;
using namespace synchronisation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static TEncryption encryption(QStringLiteral("Prüfer-2024"));
    const QByteArray bytes = fuzzsupport::Bytes(data + 1, size - 1);
    try {
        if (data[0] & 1) {
            TMemoryStream source(bytes);
            TMemoryStream plain;
            encryption.Decrypt(source, plain);
            // Whatever was read enciphers and reads back to the same data.
            TMemoryStream container;
            plain.Seek(0, TSeekOrigin::soBeginning);
            encryption.Encrypt(plain, container);
            TMemoryStream again;
            encryption.Decrypt(container, again);
            FUZZ_CHECK(again.Data() == plain.Data());
        } else {
            encryption.Decrypt(QString::fromLatin1(bytes));
        }
    } catch (const Exception &) {
    }
    return 0;
}
