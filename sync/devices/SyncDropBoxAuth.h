#pragma once

#include "sync/devices/SyncDropBoxSettings.h"

#include <QString>

// The sign-in's proof key (PKCE, S256): a verifier from the random generator and its
// challenge, and the authorisation page's address that carries the challenge.
namespace synchronisation {

struct TDropBoxProofKey
{
    // 43 characters of the unpadded URL-safe Base64 of 32 random bytes.
    QString Verifier;
    // The unpadded URL-safe Base64 of the verifier's SHA-256.
    QString Challenge;
};

// Raises platform::rtl::Exception when the random generator fails.
TDropBoxProofKey NewDropBoxProofKey();
QString DropBoxChallenge(const QString &Verifier);

// The authorisation page for a code grant with the proof key's challenge and offline access
// (a refresh token). LanguageCode ("DE", "EN") goes in as it is.
QString DropBoxAuthorizeUrl(const TSyncDropBoxSettings &Settings, const QString &RedirectUri,
    const QString &State, const QString &LanguageCode, const QString &Challenge);

} // namespace synchronisation
