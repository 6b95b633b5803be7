/*
 * Converts between command bytes, integers and floats and their form on the wire. Classify folds
 * both command numberings into one meaning, so a receiver need not know which set its peer uses.
 * The functions keep no state.
 */
#include "sync/network/TcpFraming.h"

#include <cstring>

namespace synchronisation::tcpframing {

TReceived Classify(std::uint8_t Command)
{
    switch (Command) {
    case 3:
    case 22:
        return TReceived::BeginData;
    case 4:
    case 23:
        return TReceived::BeginText;
    case 9:
    case 24:
        return TReceived::BeginCommand;
    case 1:
    case 20:
        return TReceived::Chunk;
    case 2:
    case 21:
        return TReceived::Abort;
    case 5:
    case 25:
        return TReceived::Integer;
    case 6:
    case 26:
        return TReceived::Ping;
    case 7:
    case 27:
        return TReceived::Pong;
    case Disconnect:
    case DisconnectAfterError:
        return TReceived::Disconnect;
    default:
        return TReceived::Application;
    }
}

void AppendInt32(QByteArray &Message, std::int32_t Value)
{
    // Unsigned bits make the shifts plain: -2 becomes 0xFFFFFFFE and is appended as FE FF FF FF.
    const auto bits = std::uint32_t(Value);
    for (int shift = 0; shift < 32; shift += 8)
        Message.append(char((bits >> shift) & 0xFF));
}

void AppendSingle(QByteArray &Message, float Value)
{
    std::int32_t bits;
    std::memcpy(&bits, &Value, sizeof bits);
    AppendInt32(Message, bits);
}

// Bytes must hold at least four bytes; E8 03 00 00 gives 1000.
std::int32_t Int32At(const unsigned char *Bytes)
{
    return std::int32_t(std::uint32_t(Bytes[0]) | std::uint32_t(Bytes[1]) << 8
        | std::uint32_t(Bytes[2]) << 16 | std::uint32_t(Bytes[3]) << 24);
}

float SingleAt(const unsigned char *Bytes)
{
    // Copying the bit pattern keeps the float exact.
    const std::int32_t bits = Int32At(Bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace synchronisation::tcpframing
