/*
 * Encrypts selected account values under a key file kept per installation and turns them back into
 * text. SetAccountSecretFolder has to name the folder first; AccountSecretOfInstallation then
 * opens or makes the key on demand and shares it through one record guarded by a mutex.
 * ProtectAccountValues and RestoreAccountValues pass the listed keys of a value set through
 * Protect and Restore, which both run gcm(). Errors inside are thrown as EAccountSecretError;
 * AccountSecretOfInstallation turns them into a null pointer and RestoreAccountValues into false.
 */
#include "sync/core/AccountSecret.h"

#include "sync/core/SyncValues.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace synchronisation {

namespace {

constexpr int KeySize = 32;
// Restore cuts stored values apart by these two sizes, so changing either makes existing values
// unreadable.
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
// This prefix alone tells a protected value from a plain one; with another prefix, Restore would
// hand back existing protected values unopened.
const QString Marker = QStringLiteral("zokp1:");

[[noreturn]] void fail(const QString &Text)
{
    throw EAccountSecretError(Text);
}

QString systemError(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

// Closes a descriptor when it leaves the scope.
struct TDescriptor
{
    int FD;
    ~TDescriptor()
    {
        // A failed open leaves a negative number here, which must not reach close.
        if (FD >= 0)
            ::close(FD);
    }
};

QByteArray readKey(int FD, const QString &Path)
{
    // The checks use the open descriptor, not the path, so they apply to the very file that is
    // read below.
    struct stat info {};
    if (::fstat(FD, &info) != 0)
        fail(QStringLiteral("The key file %1 cannot be examined: %2").arg(Path, systemError(errno)));
    if (!S_ISREG(info.st_mode))
        fail(QStringLiteral("The key file %1 is no plain file.").arg(Path));
    if (info.st_uid != ::geteuid())
        fail(QStringLiteral("The key file %1 belongs to another user.").arg(Path));
    // One permission bit for group or others is enough to refuse: 0640 leaves 0040 and fails, 0600
    // leaves 0 and passes.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        fail(QStringLiteral("The key file %1 is open to group or others.").arg(Path));
    if (info.st_size != KeySize)
        fail(QStringLiteral("The key file %1 holds no key.").arg(Path));
    QByteArray key(KeySize, '\0');
    qsizetype done = 0;
    // read may deliver less than asked: after 20 bytes the next round asks for 12 at offset 20. An
    // interrupted call is repeated; an early end of file counts as a failure.
    while (done < KeySize) {
        const ssize_t n = ::read(FD, key.data() + done, std::size_t(KeySize - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(QStringLiteral("The key file %1 cannot be read.").arg(Path));
        done += n;
    }
    return key;
}

QByteArray associatedData(std::int32_t User, const QString &Email)
{
    // The newline keeps number and email apart: without it, user 1 with "23x" and user 12 with
    // "3x" would both give "123x".
    return QByteArray::number(User) + '\n' + Email.toUtf8();
}

// One AES-256-GCM pass; false when the tag does not match.
bool gcm(bool Encrypt, const QByteArray &Key, const QByteArray &Nonce, const QByteArray &Aad,
    const QByteArray &In, QByteArray &Out, QByteArray &Tag)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        fail(QStringLiteral("No cipher context."));
    // The cipher is set first without key and nonce, because the nonce length must be known before
    // the nonce itself is passed.
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, Encrypt ? 1 : 0) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1
        && EVP_CipherInit_ex(ctx, nullptr, nullptr,
               reinterpret_cast<const unsigned char *>(Key.constData()),
               reinterpret_cast<const unsigned char *>(Nonce.constData()), Encrypt ? 1 : 0)
            == 1;
    int len = 0;
    // With a null output pointer the bytes only enter the tag and are not encrypted, so a
    // different user or email at decryption makes the tag check fail.
    if (ok && !Aad.isEmpty())
        ok = EVP_CipherUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(Aad.constData()),
                 int(Aad.size()))
            == 1;
    Out.resize(In.size());
    int total = 0;
    if (ok && !In.isEmpty()) {
        ok = EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(Out.data()), &len,
                 reinterpret_cast<const unsigned char *>(In.constData()), int(In.size()))
            == 1;
        total = len;
    }
    // The expected tag must be in place before the final call, which does the comparison.
    if (ok && !Encrypt)
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TagSize, Tag.data()) == 1;
    if (ok)
        ok = EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char *>(Out.data()) + total, &len) == 1;
    if (ok && Encrypt) {
        Tag.resize(TagSize);
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TagSize, Tag.data()) == 1;
    }
    // A failed step only clears ok instead of returning, so the context is still freed here.
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

} // namespace

// Returns the folder's key, making the file when there is none. An existing file that cannot be
// used throws and is not replaced, since a new key could not open values protected with the old
// one.
std::unique_ptr<TAccountSecret> TAccountSecret::Open(const QString &Folder)
{
    const QString path = QDir(Folder).filePath(QLatin1String(KeyFileName));
    const QByteArray name = QFile::encodeName(path);
    // A new key first: only the process that makes the file writes it.
    TDescriptor made { ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) };
    if (made.FD >= 0) {
        QByteArray key(KeySize, '\0');
        // A failure from here on removes the new file; left behind empty, it would be refused for
        // its size at the next call.
        if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), KeySize) != 1) {
            ::unlink(name.constData());
            fail(QStringLiteral("No random bytes for the key."));
        }
        // The umask may have taken bits from the mode given to open (0200 would leave 0400), so
        // the mode is set again. fsync comes before the key is handed out, so no value is
        // protected with a key not yet flushed.
        if (::fchmod(made.FD, 0600) != 0 || ::write(made.FD, key.constData(), KeySize) != KeySize
            || ::fsync(made.FD) != 0) {
            // Saved first, because unlink may overwrite errno.
            const int error = errno;
            ::unlink(name.constData());
            fail(QStringLiteral("The key file %1 cannot be written: %2").arg(path, systemError(error)));
        }
        return std::make_unique<TAccountSecret>(key);
    }
    if (errno != EEXIST)
        fail(QStringLiteral("The key file %1 cannot be made: %2").arg(path, systemError(errno)));
    TDescriptor existing { ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) };
    if (existing.FD < 0)
        fail(QStringLiteral("The key file %1 cannot be opened: %2").arg(path, systemError(errno)));
    return std::make_unique<TAccountSecret>(readKey(existing.FD, path));
}

TAccountSecret::TAccountSecret(const QByteArray &Key)
    : FKey(Key)
{
    // gcm passes the key to OpenSSL as a bare pointer, so its length has to be settled here.
    if (FKey.size() != KeySize)
        fail(QStringLiteral("A key has 32 bytes."));
}

TAccountSecret::~TAccountSecret()
{
    OPENSSL_cleanse(FKey.data(), std::size_t(FKey.size()));
}

bool TAccountSecret::IsProtected(const QString &Stored)
{
    return Stored.startsWith(Marker);
}

QString TAccountSecret::Protect(const QString &Plain, std::int32_t User, const QString &Email) const
{
    // GCM must not see the same nonce twice under one key, so each call draws a new one, and equal
    // texts give different results.
    QByteArray nonce(NonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), NonceSize) != 1)
        fail(QStringLiteral("No random bytes for a nonce."));
    QByteArray cipher, tag;
    if (!gcm(true, FKey, nonce, associatedData(User, Email), Plain.toUtf8(), cipher, tag))
        fail(QStringLiteral("A value could not be protected."));
    // A text of 10 bytes becomes 12 + 10 + 16 = 38 bytes, 52 characters in Base64 and 58 with the
    // marker.
    return Marker + QString::fromLatin1((nonce + cipher + tag).toBase64());
}

QString TAccountSecret::Restore(const QString &Stored, std::int32_t User, const QString &Email) const
{
    // Unmarked values pass through unchanged, so a set may mix plain and protected ones.
    if (!IsProtected(Stored))
        return Stored;
    const auto decoded = QByteArray::fromBase64Encoding(
        Stored.mid(Marker.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Exactly 28 bytes is valid: an empty text, with nonce and tag only.
    if (!decoded || decoded.decoded.size() < NonceSize + TagSize)
        fail(QStringLiteral("A protected value is damaged."));
    const QByteArray &bytes = decoded.decoded;
    const QByteArray nonce = bytes.left(NonceSize);
    QByteArray tag = bytes.right(TagSize);
    const QByteArray cipher = bytes.mid(NonceSize, bytes.size() - NonceSize - TagSize);
    QByteArray plain;
    if (!gcm(false, FKey, nonce, associatedData(User, Email), cipher, plain, tag))
        fail(QStringLiteral("A protected value does not open with the key of this installation."));
    return QString::fromUtf8(plain);
}

namespace {

struct TInstallation
{
    QMutex Lock;
    QString Folder;
    std::shared_ptr<const TAccountSecret> Secret;
};

TInstallation &installation()
{
    static TInstallation one;
    return one;
}

} // namespace

void SetAccountSecretFolder(const QString &Folder)
{
    TInstallation &one = installation();
    QMutexLocker lock(&one.Lock);
    // Setting the same folder again keeps the opened key. After a change, callers still holding
    // the old pointer keep the old key alive.
    if (one.Folder != Folder)
        one.Secret.reset();
    one.Folder = Folder;
}

std::shared_ptr<const TAccountSecret> AccountSecretOfInstallation(QString *Error)
{
    TInstallation &one = installation();
    QMutexLocker lock(&one.Lock);
    // A failure is not remembered, so the next call tries again.
    if (!one.Secret) {
        if (one.Folder.isEmpty()) {
            if (Error)
                *Error = QStringLiteral("No data folder is set for the key of this installation.");
            return nullptr;
        }
        try {
            one.Secret = TAccountSecret::Open(one.Folder);
        } catch (const EAccountSecretError &e) {
            if (Error)
                *Error = e.Message();
            return nullptr;
        }
    }
    return one.Secret;
}

void ProtectAccountValues(TSyncValues &Values, const TAccountSecret &Secret, std::int32_t User)
{
    const QString email = Values.AsString(QStringLiteral("email"), QString());
    for (const char *key : ProtectedAccountKeys) {
        QString value;
        // Skipping marked values makes a second run harmless, as nothing is wrapped twice.
        if (Values.TryGetValue(QLatin1String(key), value) && !value.isEmpty()
            && !TAccountSecret::IsProtected(value))
            Values.AddOrSetValue(QLatin1String(key), Secret.Protect(value, User, email));
    }
}

bool RestoreAccountValues(TSyncValues &Values, const TAccountSecret &Secret, std::int32_t User)
{
    // This must be the email the values were protected under; after a change of email in the set
    // they no longer open.
    const QString email = Values.AsString(QStringLiteral("email"), QString());
    TSyncValues restored = Values;
    try {
        for (const char *key : ProtectedAccountKeys) {
            QString value;
            if (restored.TryGetValue(QLatin1String(key), value))
                restored.AddOrSetValue(QLatin1String(key), Secret.Restore(value, User, email));
        }
    } catch (const EAccountSecretError &) {
        return false;
    }
    // Reached only when no key failed, so the caller's set is not assigned a half-restored state.
    Values = restored;
    return true;
}

} // namespace synchronisation
