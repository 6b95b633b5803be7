// The network file access over answers from the app: a run of requests, each followed by
// the answers the input gives for it (of its kind or another, none, or several). The input is
// steps of an operation byte, an answer count byte and that many answers of a 16-bit length
// and their bytes. Every operation ends with a result, never an exception; a fetched file
// holds no more bytes than its answer brought; an answer that does not match makes the
// request fail and ends the connection.
#include "../MemoryConnectionLink.h"

#include "sync/core/SyncTypes.h"
#include "sync/network/SyncLanIOHandler.h"

#include <algorithm>
#include <memory>

using namespace synchronisation;

namespace {

class Input
{
public:
    Input(const uint8_t *Data, size_t Size)
        : FData(Data)
        , FSize(Size)
    {
    }
    bool AtEnd() const { return FPos >= FSize; }
    std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    QByteArray Bytes(size_t Count)
    {
        Count = std::min(Count, FSize - FPos);
        const QByteArray bytes = fuzzsupport::Bytes(FData + FPos, Count);
        FPos += Count;
        return bytes;
    }

private:
    const uint8_t *FData;
    size_t FSize;
    size_t FPos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString database = fuzzsupport::WriteWorkFile(
        QStringLiteral("AppData.db3"), QByteArray("SQLite format 3\0", 16));
    // An answer that is not the awaited one ends the wait at once instead of after minutes.
    TSyncLanIOHandler::SetWaitLimit(0);

    auto link = std::make_shared<fuzzsupport::MemoryConnectionLink>(
        fuzzsupport::OpeningBytes(QByteArrayLiteral("Tablet")));
    std::shared_ptr<TSyncConnection> connection;
    try {
        connection = std::make_shared<TSyncConnection>(link, 2.5f);
    } catch (const ESyncException &) {
        fuzzsupport::Fail("the opening data of the fuzz link is not read");
    }
    link->Connection = connection.get();
    TSyncLanIOHandler handler(connection);

    Input input(data, size);
    for (int step = 0; step < 16 && !input.AtEnd(); ++step) {
        const std::uint8_t operation = input.Byte();
        std::vector<QByteArray> answers;
        const int count = input.Byte() % 4;
        std::int64_t answerBytes = 0;
        for (int i = 0; i < count; ++i) {
            const size_t length = input.Byte() | size_t(input.Byte()) << 8;
            answers.push_back(input.Bytes(length));
            answerBytes += answers.back().size();
        }
        link->Answers.push_back(answers);
        const QString path = QStringLiteral("Images/1.jpg");
        switch (operation % 10) {
        case 0: {
            bool exists = false;
            platform::rtl::TDateTime edit = 0;
            handler.GetInfo(path, exists, edit);
            break;
        }
        case 1:
            handler.GetFileSize(path);
            break;
        case 2: {
            platform::rtl::TMemoryStream file;
            if (handler.GetFile(path, file))
                FUZZ_CHECK(file.Size() <= answerBytes);
            break;
        }
        case 3: {
            platform::rtl::TMemoryStream file(QByteArray("picture"));
            handler.PutFile(path, file);
            break;
        }
        case 4:
            handler.RenameFile(path, QStringLiteral("Images/2.jpg"));
            break;
        case 5:
            handler.RemoveFile(path);
            break;
        case 6:
            handler.ExistsFile(path);
            break;
        case 7:
            handler.InitiateSync();
            break;
        case 8:
            handler.FinaliseSync();
            break;
        case 9: {
            platform::rtl::TDateTime edit = 0;
            handler.UploadDatabase(database, edit);
            break;
        }
        }
        link->Answers.clear();
    }
    connection->CloseConnection(true);
    return 0;
}
