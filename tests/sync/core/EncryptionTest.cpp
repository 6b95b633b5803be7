#include "ByteVectors.h"

#include "platform/rtl/Base64.h"
#include "platform/rtl/Exception.h"
#include "sync/core/Encryption.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace synchronisation;
using namespace bytevectors;
using platform::rtl::TMemoryStream;

namespace {

const char *const ivHex = "5C19E07A3B8D42F6A0C7193E8B2D6F41";
// "Prüfer€2024" in Windows-1252: the key must come from these bytes, not from UTF-8.
const QString passPhrase = QStringLiteral("Prüfer€2024");
const QByteArray passPhraseCp1252("Pr\xFC"
                                  "fer\x80"
                                  "2024");

// Runs the openssl command line tool on files in a temporary folder.
class OpenSsl
{
public:
    OpenSsl() { FProgram = QStandardPaths::findExecutable(QStringLiteral("openssl")); }
    bool available() const { return !FProgram.isEmpty(); }

    // dgst takes its input file at the end, enc after -in.
    QByteArray run(QStringList arguments, const QByteArray &input, bool inputByOption)
    {
        const QString in = FDir.filePath(QStringLiteral("in.bin"));
        const QString out = FDir.filePath(QStringLiteral("out.bin"));
        QFile file(in);
        file.open(QIODevice::WriteOnly);
        file.write(input);
        file.close();
        QFile::remove(out);
        arguments << QStringLiteral("-out") << out;
        if (inputByOption)
            arguments << QStringLiteral("-in");
        arguments << in;
        QProcess process;
        process.start(FProgram, arguments);
        process.waitForFinished(30000);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        QFile result(out);
        result.open(QIODevice::ReadOnly);
        return result.readAll();
    }

    QByteArray keyHex(const QByteArray &phraseBytes)
    {
        const QByteArray digest
            = run({ QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-binary") },
                phraseBytes, false);
        return digest.left(16).toHex().toUpper();
    }

    QByteArray cipher(bool decrypt, const QByteArray &key, const QByteArray &data)
    {
        return run(
            { QStringLiteral("enc"), decrypt ? QStringLiteral("-d") : QStringLiteral("-e"),
                QStringLiteral("-aes-128-cbc"), QStringLiteral("-nopad"), QStringLiteral("-K"),
                QString::fromLatin1(key), QStringLiteral("-iv"), QString::fromLatin1(ivHex) },
            data, true);
    }

private:
    QString FProgram;
    QTemporaryDir FDir;
};

QByteArray container(TEncryption &encryption, const QByteArray &data, bool dontEncrypt = false)
{
    TMemoryStream source(data);
    TMemoryStream target;
    encryption.Encrypt(source, target, dontEncrypt);
    return target.Data();
}

QByteArray decrypted(TEncryption &encryption, const QByteArray &containerBytes)
{
    TMemoryStream source(containerBytes);
    TMemoryStream target;
    encryption.Decrypt(source, target);
    return target.Data();
}

TEST(EncryptionTest, PadCountAndLengths)
{
    TEncryption encryption(passPhrase);
    struct Case
    {
        int length;
        int pad;
        int cipherLength;
    };
    const Case cases[] = { { 0, 0, 0 }, { 1, 15, 16 }, { 15, 1, 16 }, { 16, 0, 16 }, { 17, 15, 32 },
        { 1000, 8, 1008 } };
    for (const Case &c : cases) {
        QByteArray data(c.length, Qt::Uninitialized);
        for (int i = 0; i < c.length; ++i)
            data[i] = char(i * 31 + 7);
        const QByteArray bytes = container(encryption, data);
        ASSERT_EQ(bytes.size(), 2 + c.cipherLength) << c.length;
        EXPECT_EQ(bytes.at(0), 1) << c.length;
        EXPECT_EQ(bytes.at(1), c.pad) << c.length;
        EXPECT_EQ(decrypted(encryption, bytes), data) << c.length;
        EXPECT_EQ(container(encryption, data), bytes) << "same input, same output";
    }
    EXPECT_EQ(toHex(container(encryption, QByteArray())), "01 00");
}

TEST(EncryptionTest, PlainContainers)
{
    TEncryption encryption(passPhrase);
    EXPECT_EQ(toHex(container(encryption, hex("0A 0B"), true)), "00 0A 0B");
    EXPECT_EQ(toHex(decrypted(encryption, hex("00 0A 0B"))), "0A 0B");
    EXPECT_EQ(toHex(decrypted(encryption, hex("07 0A 0B"))), "0A 0B");
    EXPECT_EQ(decrypted(encryption, hex("00")), QByteArray());
    // The source is read from its start whatever its position.
    TMemoryStream source(hex("01 02 03"));
    source.SetPosition(2);
    TMemoryStream target;
    encryption.Encrypt(source, target, true);
    EXPECT_EQ(toHex(target.Data()), "00 01 02 03");
}

TEST(EncryptionTest, TextContainer)
{
    TEncryption encryption(passPhrase);
    const QString texts[] = { QString(), QStringLiteral("Zugangsschlüssel"),
        QStringLiteral("ends in zeros") + QChar(0) + QChar(0), QString(16, u'x') };
    for (const QString &text : texts) {
        const QString sealed = encryption.Encrypt(text);
        const QByteArray raw = platform::rtl::DecodeBase64(sealed);
        const int utf8Length = int(text.toUtf8().size());
        EXPECT_EQ(raw.at(0), (16 - utf8Length % 16) % 16) << qPrintable(text);
        EXPECT_EQ(raw.size() - 1, utf8Length + raw.at(0)) << qPrintable(text);
        EXPECT_EQ(encryption.Decrypt(sealed), text) << qPrintable(text);
    }
    // Another phrase deciphers to something else without an error.
    TEncryption other(QStringLiteral("Prüfer€2025"));
    EXPECT_NE(other.Decrypt(encryption.Encrypt(QStringLiteral("geheim"))), "geheim");
}

TEST(EncryptionTest, StreamToTextIsBase64OfTheStreamContainer)
{
    TEncryption encryption(passPhrase);
    const QByteArray data("seventeen bytes!!");
    TMemoryStream source(data);
    source.SetPosition(9);
    const QString text = encryption.Encrypt(source);
    EXPECT_EQ(platform::rtl::DecodeBase64(text), container(encryption, data));
}

TEST(EncryptionTest, DamagedContainersRaise)
{
    TEncryption encryption(passPhrase);
    const QByteArray good = container(encryption, QByteArray("0123456789abcdefXYZ"));
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "ciphertext cut short", good.left(good.size() - 1) },
        { "pad count 16", QByteArray(1, 1) + char(16) + good.mid(2) },
        { "pad count 255", QByteArray(1, 1) + char(255) + good.mid(2) },
        { "pad count without ciphertext", hex("01 05") },
        { "flag only", hex("01") },
        { "nothing", QByteArray() },
    };
    for (const Case &c : cases) {
        // Behind a complete flag and pad count the damage is invalid data, the same error the
        // text form gives, not a failure of the cipher.
        if (c.bytes.size() >= 2)
            EXPECT_THROW(decrypted(encryption, c.bytes), platform::rtl::EConvertError) << c.name;
        else
            EXPECT_THROW(decrypted(encryption, c.bytes), platform::rtl::Exception) << c.name;
    }

    EXPECT_THROW(encryption.Decrypt(QStringLiteral("not*base64")), platform::rtl::EConvertError);
    EXPECT_THROW(encryption.Decrypt(QString()), platform::rtl::EConvertError);
    EXPECT_THROW(encryption.Decrypt(platform::rtl::EncodeBase64(hex("03 01 02"))),
        platform::rtl::EConvertError);
}

TEST(EncryptionOpenSslTest, OurContainersDecryptWithOpenSsl)
{
    OpenSsl openssl;
    ASSERT_TRUE(openssl.available()) << "openssl is installed by scripts/install-deps";
    const QByteArray key = openssl.keyHex(passPhraseCp1252);
    // The Windows-1252 bytes decide the key: UTF-8 bytes give another.
    ASSERT_NE(key, openssl.keyHex(passPhrase.toUtf8()));

    TEncryption encryption(passPhrase);
    const QByteArray data("Baustelle Nord, Abschnitt 3: Fluchtweg frei.");
    const QByteArray bytes = container(encryption, data);
    const int pad = bytes.at(1);
    EXPECT_EQ(openssl.cipher(true, key, bytes.mid(2)), data + QByteArray(pad, '\0'));

    const QString text = QStringLiteral("Token für Gerät");
    const QByteArray raw = platform::rtl::DecodeBase64(encryption.Encrypt(text));
    EXPECT_EQ(openssl.cipher(true, key, raw.mid(1)), text.toUtf8() + QByteArray(raw.at(0), '\0'));
}

TEST(EncryptionOpenSslTest, OpenSslOutputBehindOurHeaderDecryptsWithOurs)
{
    OpenSsl openssl;
    ASSERT_TRUE(openssl.available()) << "openssl is installed by scripts/install-deps";
    const QByteArray key = openssl.keyHex(passPhraseCp1252);
    TEncryption encryption(passPhrase);
    const QByteArray data("from the other side, 33 bytes ..!");
    const int pad = (16 - data.size() % 16) % 16;
    const QByteArray cipher = openssl.cipher(false, key, data + QByteArray(pad, '\0'));
    ASSERT_EQ(cipher.size(), data.size() + pad);
    EXPECT_EQ(decrypted(encryption, QByteArray(1, 1) + char(pad) + cipher), data);
    EXPECT_EQ(encryption.Decrypt(platform::rtl::EncodeBase64(char(pad) + cipher)),
        QString::fromLatin1(data));
}

} // namespace
