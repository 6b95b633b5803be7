#pragma once

#include "platform/rtl/Streams.h"
#include "sync/core/Encryption.h"
#include "sync/devices/SyncDropBox.h"
#include "sync/diary/DropBoxFormat.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <memory>

// The transfers of the Dropbox storage: every file goes up enciphered with the account's
// e-mail text and comes down deciphered. A transfer the client answers with nothing (a
// refusal of its guard, an error it does not raise) raises EDropBoxException with the path and
// the client's status and tag, so that no row passes as saved when its file was not stored.
// Kept in this header, so that only the units that transfer link the cloud client.
namespace synchronisation {

namespace dropboxtransfer {

[[noreturn]] inline void RaiseNothing(TSyncDropBox &Client, const char *What, const QString &Path)
{
    throw EDropBoxException(QStringLiteral("The %1 of %2 gave no answer (status %3, %4).")
                                .arg(QLatin1String(What), Path)
                                .arg(Client.LastStatusCode())
                                .arg(Client.LastErrorTag()),
        &Client, Client.LastStatusCode(), Client.LastErrorTag());
}

} // namespace dropboxtransfer

// UploadEncrypted: the whole of Plain, enciphered, stored at Path (overwrite).
inline void DropBoxUploadEncrypted(
    TSyncDropBox &Client, TEncryption &Cipher, const QString &Path, const QByteArray &Plain)
{
    QByteArray sealed = TDropBoxFormats::Seal(Cipher, Plain);
    QBuffer buffer(&sealed);
    buffer.open(QIODevice::ReadOnly);
    if (!Client.Upload(Path, buffer))
        dropboxtransfer::RaiseNothing(Client, "upload", Path);
}

// DownloadDecrypted: the deciphered content of Path, positioned at 0; a container that does
// not decipher raises EDropBoxFormatException.
inline std::unique_ptr<platform::rtl::TMemoryStream> DropBoxDownloadDecrypted(
    TSyncDropBox &Client, TEncryption &Cipher, const QString &Path)
{
    std::unique_ptr<QBuffer> download = Client.Download(Path);
    if (!download)
        dropboxtransfer::RaiseNothing(Client, "download", Path);
    return TDropBoxFormats::Open(Cipher, download->data());
}

} // namespace synchronisation
