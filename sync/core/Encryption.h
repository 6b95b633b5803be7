#pragma once

#include "platform/rtl/Streams.h"

#include <QByteArray>
#include <QString>

namespace synchronisation {

// Enciphers data with a pass phrase in the form the apps read: AES-128-CBC with the first 16
// bytes of SHA-256 of the phrase's Windows-1252 bytes as key and one fixed IV, the data
// padded with zeros to whole blocks and the pad count stored in front. There is no check
// value: a wrong phrase deciphers to garbage. This hides data from casual readers; it is
// not protection against anyone who knows the format.
class TEncryption
{
public:
    explicit TEncryption(const QString &APassword);
    ~TEncryption();
    TEncryption(const TEncryption &) = delete;
    TEncryption &operator=(const TEncryption &) = delete;

    // Writes the stream container of the whole of Source (read from position 0): a flag
    // byte 1, the pad count and the ciphertext; with DontEncrypt the flag 0 and the data.
    void Encrypt(platform::rtl::TStream &Source, platform::rtl::TStream &Destination,
        bool DontEncrypt = false);
    // Reads a stream container (from position 0) and writes the data. A flag other than 1
    // copies the rest unchanged. A ciphertext whose length is no multiple of 16, or a pad
    // count above 15 or above its length, raises platform::rtl::EConvertError.
    void Decrypt(platform::rtl::TStream &Source, platform::rtl::TStream &Destination);
    // Base64 of the stream container of Source.
    QString Encrypt(platform::rtl::TStream &Source);
    // Base64 of the pad count and the ciphertext of the text's UTF-8 bytes.
    QString Encrypt(const QString &Source);
    // The inverse of Encrypt(text); bad Base64 or a bad container raises EConvertError.
    QString Decrypt(const QString &Source);

private:
    // Pads Plain with zeros to whole blocks; returns the ciphertext and sets Pad.
    QByteArray encipher(const QByteArray &Plain, int &Pad) const;
    // Deciphers whole blocks and drops Pad bytes at the end.
    QByteArray decipher(const QByteArray &Cipher, int Pad) const;

    QString FPass;
    QByteArray FHash;
    QByteArray FVekt;
};

} // namespace synchronisation
