/*
 * Turns streams and texts into ciphertext and back under a key hashed once, in the constructor,
 * from the pass phrase. The public methods only put the framing bytes around the data or take them
 * off; encipher and decipher handle the padding, and runCipher does the AES pass in both
 * directions. Each pass has its own cipher context, so calls share only the key and the IV and may
 * come in any order.
 */
#include "sync/core/Encryption.h"

#include "platform/rtl/Base64.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exception.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace synchronisation {

using platform::rtl::EConvertError;
using platform::rtl::TMemoryStream;
using platform::rtl::TStream;

namespace {

constexpr int BlockSize = 16;

[[noreturn]] void throwCipherError()
{
    throw platform::rtl::Exception(QStringLiteral("AES cipher failed"));
}

[[noreturn]] void throwBadContainer()
{
    throw EConvertError(QStringLiteral("Invalid encrypted data"));
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// One pass of AES-128-CBC without padding over whole blocks.
QByteArray runCipher(
    const QByteArray &Key, const QByteArray &IV, const QByteArray &Input, bool Encrypting)
{
    // The unique_ptr frees the context on the throwing paths too.
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context
        || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
               reinterpret_cast<const unsigned char *>(Key.constData()),
               reinterpret_cast<const unsigned char *>(IV.constData()), Encrypting ? 1 : 0)
            != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        throwCipherError();
    // OpenSSL may ask for up to one block more room than the input; truncate below cuts the buffer
    // to what was written.
    QByteArray output(Input.size() + BlockSize, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    // With padding off, the final call fails on a partial block, so callers must pass whole
    // blocks.
    if (EVP_CipherUpdate(context.get(), out, &written,
            reinterpret_cast<const unsigned char *>(Input.constData()), int(Input.size()))
            != 1
        || EVP_CipherFinal_ex(context.get(), out + written, &last) != 1)
        throwCipherError();
    output.truncate(written + last);
    return output;
}

} // namespace

TEncryption::TEncryption(const QString &APassword)
    : FPass(APassword)
    , FVekt(QByteArray::fromHex("5C19E07A3B8D42F6A0C7193E8B2D6F41"))
{
    const QByteArray phrase = platform::rtl::StringToCp1252(APassword);
    FHash.resize(32);
    unsigned int length = 0;
    if (EVP_Digest(phrase.constData(), std::size_t(phrase.size()),
            reinterpret_cast<unsigned char *>(FHash.data()), &length, EVP_sha256(), nullptr)
            != 1
        || length != 32)
        throw platform::rtl::Exception(QStringLiteral("SHA-256 failed"));
}

TEncryption::~TEncryption()
{
    OPENSSL_cleanse(FHash.data(), std::size_t(FHash.size()));
}

QByteArray TEncryption::encipher(const QByteArray &Plain, int &Pad) const
{
    // 20 bytes give 20 % 16 = 4, so Pad is 12 and 32 bytes are enciphered; 32 bytes give Pad 0 and
    // no extra block.
    Pad = Plain.size() % BlockSize == 0 ? 0 : BlockSize - int(Plain.size() % BlockSize);
    QByteArray padded = Plain;
    padded.append(Pad, '\0');
    return runCipher(FHash.left(16), FVekt, padded, true);
}

QByteArray TEncryption::decipher(const QByteArray &Cipher, int Pad) const
{
    // The last test matters for an empty ciphertext, where only a pad count of 0 is valid.
    if (Cipher.size() % BlockSize != 0 || Pad < 0 || Pad >= BlockSize || Pad > Cipher.size())
        throwBadContainer();
    QByteArray plain = runCipher(FHash.left(16), FVekt, Cipher, false);
    // Cutting by the stored count, not by looking for zeros, keeps zeros that belong to the data.
    plain.chop(Pad);
    return plain;
}

void TEncryption::Encrypt(TStream &Source, TStream &Destination, bool DontEncrypt)
{
    Source.SetPosition(0);
    if (DontEncrypt) {
        Destination.WriteByte(0);
        Destination.CopyFrom(Source, 0); // the whole source from its start
        return;
    }
    int pad = 0;
    const QByteArray cipher = encipher(Source.ReadBytes(Source.Size()), pad);
    Destination.WriteByte(1);
    Destination.WriteByte(std::uint8_t(pad));
    Destination.WriteBytes(cipher);
}

void TEncryption::Decrypt(TStream &Source, TStream &Destination)
{
    Source.SetPosition(0);
    if (Source.ReadByte() != 1) {
        // A count of 0 means the whole source to CopyFrom, so without this test a lone flag byte
        // would be copied as data.
        if (Source.Remaining() > 0)
            Destination.CopyFrom(Source, Source.Remaining());
        return;
    }
    const int pad = Source.ReadByte();
    Destination.WriteBytes(decipher(Source.ReadBytes(Source.Remaining()), pad));
}

QString TEncryption::Encrypt(TStream &Source)
{
    TMemoryStream container;
    Encrypt(Source, container, false);
    return platform::rtl::EncodeBase64(container.Data());
}

QString TEncryption::Encrypt(const QString &Source)
{
    int pad = 0;
    const QByteArray cipher = encipher(Source.toUtf8(), pad);
    // This form has no flag byte, unlike the stream form. Decrypt of a text would take that flag
    // for the pad count and raise, as the ciphertext would be one byte too long.
    return platform::rtl::EncodeBase64(char(pad) + cipher);
}

QString TEncryption::Decrypt(const QString &Source)
{
    const QByteArray container = platform::rtl::DecodeBase64(Source);
    // The pad count is read from byte 0, so at least one byte must be there; an empty text
    // enciphers to just that byte.
    if (container.isEmpty())
        throwBadContainer();
    return QString::fromUtf8(decipher(container.mid(1), std::uint8_t(container.at(0))));
}

} // namespace synchronisation
