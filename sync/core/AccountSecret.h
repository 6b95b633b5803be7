#pragma once

#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

// The tokens of stored cloud accounts, kept protected at rest with a key of the installation.
// The accounts belong to the host program's users (0: all of them), who share one
// installation, so there is one key: 32 random bytes in a key file of the data folder, made
// with O_CREAT|O_EXCL|O_NOFOLLOW and the rights 0600. A key file that is a link, is not a
// plain file, belongs to another system user, can be read or written by group or others, or
// does not hold exactly 32 bytes is refused.
//
// A protected value is the marker "zokp1:" followed by the Base64 of a fresh 12-byte nonce,
// the AES-256-GCM ciphertext and its 16-byte tag; the account's user and e-mail text are its
// associated data, so a value copied to another account does not open.
namespace synchronisation {

class TSyncValues;

class EAccountSecretError : public platform::rtl::Exception
{
public:
    using platform::rtl::Exception::Exception;
};

class TAccountSecret
{
public:
    static constexpr const char *KeyFileName = "accounts.key";

    // The key of the installation in Folder, made when there is none yet.
    static std::unique_ptr<TAccountSecret> Open(const QString &Folder);
    // A key held in memory (32 bytes).
    explicit TAccountSecret(const QByteArray &Key);
    ~TAccountSecret();
    TAccountSecret(const TAccountSecret &) = delete;
    TAccountSecret &operator=(const TAccountSecret &) = delete;

    static bool IsProtected(const QString &Stored);
    QString Protect(const QString &Plain, std::int32_t User, const QString &Email) const;
    // A value without the marker is a plain one and comes back as it is; a protected value
    // that does not open with this key, user and e-mail text raises EAccountSecretError.
    QString Restore(const QString &Stored, std::int32_t User, const QString &Email) const;

private:
    QByteArray FKey;
};

// The key of this installation: the data folder is set once at start-up; the key file is
// opened (or made) on the first request. Null, with the reason in Error, while no folder is
// set or when the key file is refused.
void SetAccountSecretFolder(const QString &Folder);
std::shared_ptr<const TAccountSecret> AccountSecretOfInstallation(QString *Error = nullptr);

// The values of an account that are kept protected: "token" and "refresh".
inline constexpr const char *ProtectedAccountKeys[] = { "token", "refresh" };

// Protects the plain token values of an account's values in place (the e-mail text is the
// value "email"); values already protected stay as they are.
void ProtectAccountValues(TSyncValues &Values, const TAccountSecret &Secret, std::int32_t User);
// Restores them in place; false, with the values unchanged, when one does not open.
bool RestoreAccountValues(TSyncValues &Values, const TAccountSecret &Secret, std::int32_t User);

} // namespace synchronisation
