#pragma once

#include <QByteArray>

#include <cstdint>

// The TCP framing between the library and an app: after the app's 4-byte version, every
// message starts with one command byte; integers and sizes are 32-bit little-endian and
// payloads travel in chunks of at most 10,000 bytes. Two numberings of the same commands
// exist; a receiver understands both.
namespace synchronisation::tcpframing {

struct TCommandSet
{
    std::uint8_t BeginData;
    std::uint8_t BeginText;
    std::uint8_t BeginCommand;
    std::uint8_t Chunk;
    std::uint8_t Abort;
    std::uint8_t Integer;
    std::uint8_t Ping;
    std::uint8_t Pong;
    std::uint8_t Version;
};

inline constexpr TCommandSet OldCommands { 3, 4, 9, 1, 2, 5, 6, 7, 8 };
inline constexpr TCommandSet NewCommands { 22, 23, 24, 20, 21, 25, 26, 27, 28 };
inline constexpr std::uint8_t Disconnect = 14;
inline constexpr std::uint8_t DisconnectAfterError = 15;

inline constexpr std::int64_t ChunkSize = 10000;
// Payloads above this size report their progress.
inline constexpr std::int64_t ProgressThreshold = 50000;

inline const TCommandSet &Commands(bool UseOldMessages)
{
    return UseOldMessages ? OldCommands : NewCommands;
}

// What a received command byte means at this layer. The version commands (8, 28) are not
// among them: on receipt they are application commands like every unknown byte.
enum class TReceived {
    BeginData,
    BeginText,
    BeginCommand,
    Chunk,
    Abort,
    Integer,
    Ping,
    Pong,
    Disconnect,
    Application
};
TReceived Classify(std::uint8_t Command);

void AppendInt32(QByteArray &Message, std::int32_t Value);
void AppendSingle(QByteArray &Message, float Value);
std::int32_t Int32At(const unsigned char *Bytes);
float SingleAt(const unsigned char *Bytes);

} // namespace synchronisation::tcpframing
