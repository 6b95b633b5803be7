/*
 * Builds the two halves of a code sign-in: a random verifier with the hash derived from it, and
 * the page address, which carries only the hash. The caller has to keep the verifier, because
 * TSyncDropBox::CreateByCode needs the same one to redeem the code.
 */
#include "sync/devices/SyncDropBoxAuth.h"

#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QUrl>

#include <openssl/rand.h>

namespace synchronisation {

namespace {

QString base64Url(const QByteArray &Bytes)
{
    return QString::fromLatin1(
        Bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString queryValue(const QString &Text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(Text));
}

} // namespace

TDropBoxProofKey NewDropBoxProofKey()
{
    unsigned char random[32];
    // RAND_bytes returns 1 only on success; after any other result the buffer must not become a
    // key.
    if (RAND_bytes(random, sizeof random) != 1)
        throw platform::rtl::Exception(
            QStringLiteral("The random generator gives no bytes for the sign-in"));
    TDropBoxProofKey key;
    key.Verifier = base64Url(QByteArray(reinterpret_cast<const char *>(random), sizeof random));
    key.Challenge = DropBoxChallenge(key.Verifier);
    return key;
}

QString DropBoxChallenge(const QString &Verifier)
{
    // The hash runs over the verifier's characters, not the 32 random bytes behind them; S256
    // defines it so.
    return base64Url(QCryptographicHash::hash(Verifier.toLatin1(), QCryptographicHash::Sha256));
}

QString DropBoxAuthorizeUrl(const TSyncDropBoxSettings &Settings, const QString &RedirectUri,
    const QString &State, const QString &LanguageCode, const QString &Challenge)
{
    // Percent-encoding keeps a "&" or "=" inside a value from splitting the query.
    return Settings.AuthorizeUrl + QStringLiteral("?response_type=code&client_id=")
        + queryValue(Settings.AppKey) + QStringLiteral("&redirect_uri=") + queryValue(RedirectUri)
        + QStringLiteral("&force_reauthentication=true&locale=") + LanguageCode
        + QStringLiteral("&state=") + queryValue(State) + QStringLiteral("&code_challenge=")
        + queryValue(Challenge)
        + QStringLiteral("&code_challenge_method=S256&token_access_type=offline");
}

} // namespace synchronisation
