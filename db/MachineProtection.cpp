/*
 * Encrypts and decrypts byte arrays with AES-256-GCM under a key kept in a file. ProtectForMachine
 * creates that file on first use, while UnprotectForMachine only reads it. Both find it through
 * MachineKeyFilePath, so a value opens only where the same key file is chosen again. A protected
 * value is the nonce, the cipher text and the tag in one array, and both functions compute their
 * offsets from that layout. Failures of the key file and of the cipher are raised as exceptions,
 * so no partial result is returned.
 */
#include "db/MachineProtection.h"

#include "platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {

// The key length is what AES-256 needs, and the other two sizes fix the layout of the stored
// values: changing them makes existing values unreadable.
constexpr int KeySize = 32;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
// Binds the cipher text to its purpose; a value made for something else does not open.
constexpr char AssociatedData[] = "zok machine-protected value v1";

// The error number is passed in because calls made between the failure and the report, such as
// close or unlink, can overwrite errno.
[[noreturn]] void raiseOs(const QString &what, const QString &path, int err)
{
    throw platform::rtl::EOSError(
        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(err))),
        err);
}

QByteArray readKeyFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        raiseOs(QStringLiteral("Der Maschinenschlüssel kann nicht gelesen werden:"), path, errno);
    // One byte more than a key, so that a file that is too long is noticed: it yields 33 bytes
    // instead of 32 and is rejected like one that is too short.
    QByteArray key(KeySize + 1, '\0');
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, size_t(key.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got != KeySize)
        throw platform::rtl::Exception(
            QStringLiteral("Der Maschinenschlüssel %1 ist beschädigt.").arg(path));
    key.truncate(KeySize);
    return key;
}

bool writeAll(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    // The bytes must be on disk before createKeyFile links the file to its final name.
    return ::fsync(fd) == 0;
}

// Creates the key file with fresh random bytes unless it exists. The bytes go to a private
// temporary file first that is then linked to the final name, so no reader ever sees a
// half-written key and two processes racing here end up with the same key.
void createKeyFile(const QString &path)
{
    const QFileInfo info(path);
    // The result is not checked here; if the directory is missing, mkstemp fails below and raises.
    QDir().mkpath(info.absolutePath());
    unsigned char key[KeySize];
    if (RAND_bytes(key, KeySize) != 1)
        throw platform::rtl::Exception(
            QStringLiteral("Es konnten keine Zufallszahlen für den Maschinenschlüssel erzeugt "
                           "werden."));

    // In the same directory as the final file, because a hard link cannot cross file systems.
    QByteArray tmpl
        = QFile::encodeName(info.absolutePath() + QStringLiteral("/.machine.key.XXXXXX"));
    const int fd = ::mkstemp(tmpl.data()); // mode 0600
    if (fd < 0)
        raiseOs(QStringLiteral("Der Maschinenschlüssel kann nicht angelegt werden:"), path, errno);
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, key, KeySize);
    const int writeErr = errno;
    ::close(fd);
    OPENSSL_cleanse(key, KeySize);
    if (!written) {
        ::unlink(tmpl.constData());
        raiseOs(
            QStringLiteral("Der Maschinenschlüssel kann nicht angelegt werden:"), path, writeErr);
    }
    const QByteArray native = QFile::encodeName(path);
    const int linked = ::link(tmpl.constData(), native.constData());
    const int linkErr = errno;
    ::unlink(tmpl.constData());
    // EEXIST means that another process was first. Its key stays, and this one is dropped with the
    // temporary file.
    if (linked != 0 && linkErr != EEXIST)
        raiseOs(
            QStringLiteral("Der Maschinenschlüssel kann nicht angelegt werden:"), path, linkErr);
}

QByteArray machineKey(bool create)
{
    const QString path = MachineKeyFilePath();
    if (create && !QFileInfo::exists(path))
        createKeyFile(path);
    // Reads the file even right after creating it, so the loser of a race works with the winner's
    // key and not with its own.
    return readKeyFile(path);
}

struct CipherFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

unsigned char *bytes(QByteArray &a)
{
    return reinterpret_cast<unsigned char *>(a.data());
}

[[noreturn]] void raiseCipher()
{
    throw platform::rtl::Exception(QStringLiteral("Der Schlüssel ist ungültig."));
}

} // namespace

// Worked out anew on each call: the environment variable wins, then a readable machine-wide file,
// then the machine-wide path if its directory can be written, and last the user's configuration
// directory. The result of mkdir is ignored because the access check after it decides, whether the
// directory is new or old.
QString MachineKeyFilePath()
{
    const QString fromEnv = qEnvironmentVariable("ZOK_MACHINE_KEY_FILE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString machineDir = QStringLiteral("/etc/zok");
    const QString machineFile = machineDir + QStringLiteral("/machine.key");
    if (::access(QFile::encodeName(machineFile).constData(), R_OK) == 0)
        return machineFile;
    ::mkdir(QFile::encodeName(machineDir).constData(), 0755);
    if (::access(QFile::encodeName(machineDir).constData(), W_OK) == 0)
        return machineFile;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/zok/machine.key");
}

QByteArray ProtectForMachine(const QByteArray &Plain)
{
    QByteArray key = machineKey(true);
    // Ten bytes of plain text give 12 + 10 + 16 = 38 bytes, with the tag starting at offset 22.
    QByteArray out(NonceSize + Plain.size() + TagSize, '\0');
    if (RAND_bytes(bytes(out), NonceSize) != 1)
        raiseCipher();
    CipherPtr ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The chain stops at the first failing call, and its order matters: key and nonce, then the
    // associated data (no output buffer, terminating zero left out), then the text, and the tag
    // only after the final step.
    bool ok = ctx
        && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(out)) == 1
        && EVP_EncryptUpdate(ctx.get(), nullptr, &len,
               reinterpret_cast<const unsigned char *>(AssociatedData),
               int(sizeof(AssociatedData) - 1))
            == 1
        && EVP_EncryptUpdate(
               ctx.get(), bytes(out) + NonceSize, &len, bytes(Plain), int(Plain.size()))
            == 1
        && EVP_EncryptFinal_ex(ctx.get(), bytes(out) + NonceSize + len, &len) == 1
        && EVP_CIPHER_CTX_ctrl(
               ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, bytes(out) + NonceSize + Plain.size())
            == 1;
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    if (!ok)
        raiseCipher();
    return out;
}

QByteArray UnprotectForMachine(const QByteArray &Protected)
{
    // 28 bytes is the length that an empty plain text gives; anything shorter would make
    // cipherSize negative.
    if (Protected.size() < NonceSize + TagSize)
        raiseCipher();
    // Never creates a key, since a fresh one could not open an existing value; a missing file
    // raises from readKeyFile.
    QByteArray key = machineKey(false);
    const qsizetype cipherSize = Protected.size() - NonceSize - TagSize;
    QByteArray plain(cipherSize, '\0');
    QByteArray tag = Protected.right(TagSize);
    CipherPtr ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The associated data must be the same as in ProtectForMachine. The tag has to be set before
    // the final step, which compares it and fails if the key, the nonce, the text or the tag
    // differs.
    bool ok = ctx
        && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(Protected))
            == 1
        && EVP_DecryptUpdate(ctx.get(), nullptr, &len,
               reinterpret_cast<const unsigned char *>(AssociatedData),
               int(sizeof(AssociatedData) - 1))
            == 1
        && EVP_DecryptUpdate(
               ctx.get(), bytes(plain), &len, bytes(Protected) + NonceSize, int(cipherSize))
            == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, bytes(tag)) == 1
        && EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + len, &len) == 1;
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    if (!ok) {
        // The decrypted bytes are already in the buffer before the tag is checked, so they are
        // wiped when the check fails.
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        raiseCipher();
    }
    return plain;
}

} // namespace db
