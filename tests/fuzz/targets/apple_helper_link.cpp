// What the Apple helper link reads from its peer: frames cut from a byte stream that arrives
// in pieces, the answers to every command and the device and log reports. The first byte
// chooses the reader (and for answers the command, for frames the piece size).
#include "../FuzzSupport.h"

#include "sync/devices/AppleHelperHandler.h"
#include "sync/devices/AppleHelperLink.h"

#include <QBuffer>

#include <algorithm>
#include <cstring>

using namespace synchronisation;
using namespace synchronisation::apple::helper;

namespace {

constexpr std::int32_t Commands[] = {1000, 2000, 2001, 2002, 2003, 2004, 2005, 3001, 3002, 3003,
                                     3004, 7};

void readFrames(const char *Data, std::size_t Size, std::size_t Piece)
{
    // A small limit, so that announced sizes above it are tried too.
    TFrameReader reader(4096);
    std::size_t taken = 0;
    while (taken < Size) {
        const std::size_t piece = std::min(Piece, Size - taken);
        reader.Feed(Data + taken, piece);
        taken += piece;
        TFrame frame;
        TFrameReader::TStatus status;
        while ((status = reader.Next(frame)) == TFrameReader::TStatus::Frame) {
            FUZZ_CHECK(frame.Data.size() <= 4096);
            FUZZ_CHECK(frame.Message != TMessage::Set);
            // What was read is written back the same way.
            const QByteArray again = EncodeFrame(frame);
            FUZZ_CHECK(again.size() == (IsDataMessage(frame.Message) ? 8 + frame.Data.size() : 20));
        }
        if (status == TFrameReader::TStatus::Error) {
            FUZZ_CHECK(!reader.Error().isEmpty());
            return;
        }
        FUZZ_CHECK(reader.Pending() <= std::int64_t(taken));
    }
}

// The same bytes taken as the link's reader takes them: a large frame's data straight into the
// room its block offers, everything else through Feed, under a limit that lets large frames
// open on a few bytes of data.
void readFramesIntoRooms(const char *Data, std::size_t Size, std::size_t Piece)
{
    TFrameReader reader(0x7FFFFFFF);
    // Every other piece size keeps the blocks of large frames, with the last frame still held
    // while the next one is read.
    reader.KeepBlocks(Piece % 2 == 0);
    TFrame held;
    std::size_t taken = 0;
    while (taken < Size) {
        std::size_t room = 0;
        if (char *body = reader.BodyRoom(room)) {
            FUZZ_CHECK(room > 0 && std::int64_t(room) <= std::max<std::int64_t>(reader.Pending(), LinkBodyStep));
            const std::size_t piece = std::min({Piece, Size - taken, room});
            std::memcpy(body, Data + taken, piece);
            reader.BodyWritten(piece);
            taken += piece;
        } else {
            const std::size_t piece = std::min(Piece, Size - taken);
            reader.Feed(Data + taken, piece);
            taken += piece;
        }
        TFrame frame;
        TFrameReader::TStatus status;
        while ((status = reader.Next(frame)) == TFrameReader::TStatus::Frame) {
            FUZZ_CHECK(frame.Data.size() <= std::int64_t(taken));
            held = std::move(frame);
            frame = TFrame();
        }
        if (status == TFrameReader::TStatus::Error) {
            FUZZ_CHECK(!reader.Error().isEmpty());
            return;
        }
        FUZZ_CHECK(reader.Pending() <= std::int64_t(taken));
    }
}

void readAnswer(const QByteArray &Body, std::int32_t Command)
{
    QByteArray answer(4, '\0');
    qToLittleEndian(Command, answer.data());
    answer += Body;
    QBuffer des;
    des.open(QIODevice::ReadWrite);
    TAppleService target;
    target.DeviceRef = 1;
    const TAppleAnswer result = TAppleHandlerHelper::ProcessAnswer(answer, target, &des);
    // A malformed answer is an error of its request, never a half-built result.
    if (result.Error)
        FUZZ_CHECK(!result.Bundle && !result.Info && !result.List);
    if (result.Info && result.Info->IsDirectory())
        FUZZ_CHECK(result.Info->FullPath().endsWith(QLatin1Char('/')));
    FUZZ_CHECK(des.size() <= answer.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    fuzzsupport::StartApplication();
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    const QByteArray rest(bytes, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        readFrames(bytes, size - 1, std::size_t(data[0] / 3) + 1);
        readFramesIntoRooms(bytes, size - 1, std::size_t(data[0] / 3) + 1);
        break;
    case 1:
        readAnswer(rest, Commands[(data[0] / 3) % std::size(Commands)]);
        break;
    default: {
        // A handler per input, so that reported devices do not pile up over the run.
        TAppleHandlerHelper handler(fuzzsupport::WorkFolder());
        handler.ProcessDeviceMessage(rest);
        handler.ProcessLogMessage(rest);
        FUZZ_CHECK(handler.GetDeviceCount() >= 0);
        break;
    }
    }
    return 0;
}
