// The Dropbox storage's transfers against the client tests' fake service over HTTPS on
// 127.0.0.1: what goes up is the enciphered file and comes down deciphered; an upload or a
// download the client answers with nothing, or refuses, raises, so no row passes as saved.
#include "DropBoxFixture.h"

#include "platform/rtl/Streams.h"
#include "sync/core/Encryption.h"
#include "sync/diary/DropBoxFormat.h"
#include "sync/diary/SyncDropBoxStorageTransfer.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using dropboxtest::TInjected;
using dropboxtest::TReceived;

namespace {

// Each cipher in these tests is built from this one text, so a file sealed directly with Seal can
// stand in for one that an upload has put there.
const QString Email = QStringLiteral("test@example.com");
// Both lengths are explicit: 4 raw bytes and the 13 of "index content", 17 in all. The readable
// part is what the test looks for in the stored file.
const QByteArray Plain = QByteArray("\xd6\xff\xff\xff", 4) + QByteArray("index content", 13);

// Error is spliced in unquoted as the value of "error", so it must be a complete JSON object.
// Otherwise the body is not JSON and the case tests something else.
QByteArray conflict(const char *Error)
{
    return QByteArray(R"({"error_summary": "summary of it", "error": )") + Error + "}";
}

} // namespace

using DropBoxTransfer = dropboxtest::DropBoxFixture;

TEST_F(DropBoxTransfer, FilesGoUpEncipheredAndComeDownDeciphered)
{
    auto client = Client();
    TEncryption cipher(Email);
    // The name goes in without a leading slash, and the file is found under "/books.meta".
    DropBoxUploadEncrypted(*client, cipher, QStringLiteral("books.meta"), Plain);
    ASSERT_TRUE(Fake->HasPath(QStringLiteral("/books.meta")));
    const QByteArray stored = Fake->Content(QStringLiteral("/books.meta"));
    EXPECT_EQ(stored.at(0), 1) << "enciphered";
    EXPECT_FALSE(stored.contains("index content"));
    // This comparison needs sealing to be repeatable: the same cipher and the same bytes must give
    // the same container.
    EXPECT_EQ(stored, TDropBoxFormats::Seal(cipher, Plain));
    const std::unique_ptr<platform::rtl::TMemoryStream> back
        = DropBoxDownloadDecrypted(*client, cipher, QStringLiteral("books.meta"));
    EXPECT_EQ(back->Data(), Plain);
    // The stream comes back at its start, so a caller can read it at once without seeking.
    EXPECT_EQ(back->Position(), 0);
    // A plain file (flag 0) of the app reads as well.
    Fake->AddFile(QStringLiteral("/plain.data"), QByteArray(1, '\0') + Plain);
    // The flag byte is taken off: 18 bytes are stored, 17 come back.
    EXPECT_EQ(DropBoxDownloadDecrypted(*client, cipher, QStringLiteral("plain.data"))->Data(), Plain);
}

TEST_F(DropBoxTransfer, ARefusedOrUnansweredUploadRaises)
{
    const struct
    {
        const char *Name;
        bool Token;
        // 0 means that no answer is injected.
        int Status;
        QByteArray Body;
    } cases[] = {
        { "no token: the guard refuses", false, 0, {} },
        { "409 conflict", true, 409, conflict(R"({".tag": "path", "reason": {".tag": "conflict"}})") },
        { "409 insufficient space", true, 409,
            conflict(R"({".tag": "path", "reason": {".tag": "insufficient_space"}})") },
        { "507", true, 507, "" },
        { "200 without metadata", true, 200, "null" },
        { "200 not JSON", true, 200, "<html>" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Returning nullopt leaves the request to the fake itself. The lambda holds c by
        // reference, so it is good for this pass alone, and the next pass replaces it before
        // making its client.
        Fake->SetInjector([&](const TReceived &Received) -> std::optional<TInjected> {
            if (c.Status == 0 || !Received.Path.contains("upload"))
                return std::nullopt;
            return TInjected { c.Status, c.Body, "application/json", {} };
        });
        auto client = Client(c.Token ? QStringLiteral("tok-7f3a") : QString());
        TEncryption cipher(Email);
        EXPECT_THROW(DropBoxUploadEncrypted(*client, cipher, QStringLiteral("/b/item.data"), Plain),
            EDropBoxException);
        EXPECT_FALSE(Fake->HasPath(QStringLiteral("/b/item.data")));
    }
}

TEST_F(DropBoxTransfer, AMissingOrEmptyDownloadRaises)
{
    auto client = Client();
    TEncryption cipher(Email);
    EXPECT_THROW(DropBoxDownloadDecrypted(*client, cipher, QStringLiteral("/none.data")), EDropBoxException);
    // This client has no token. The file is added before the call, so the exception cannot come
    // from a missing file.
    auto refused = Client(QString());
    Fake->AddFile(QStringLiteral("/x.data"), TDropBoxFormats::Seal(cipher, Plain));
    EXPECT_THROW(DropBoxDownloadDecrypted(*refused, cipher, QStringLiteral("/x.data")), EDropBoxException);
    // An empty file is found, but it lacks even the flag byte, hence the format exception and not
    // the one for a missing file.
    Fake->AddFile(QStringLiteral("/empty.data"), QByteArray());
    EXPECT_THROW(DropBoxDownloadDecrypted(*client, cipher, QStringLiteral("/empty.data")),
        EDropBoxFormatException);
    // A container cut inside its blocks does not decipher.
    Fake->AddFile(QStringLiteral("/cut.data"), TDropBoxFormats::Seal(cipher, Plain).left(10));
    EXPECT_THROW(DropBoxDownloadDecrypted(*client, cipher, QStringLiteral("/cut.data")),
        EDropBoxFormatException);
}
