#pragma once

// A device connection's raw side without a socket: the app's opening bytes are read from a
// buffer, and every data block the library sends is answered at once with the next prepared
// answers, delivered through the connection as the network handler delivers them.

#include "FuzzSupport.h"

#include "platform/rtl/Streams.h"
#include "sync/network/SyncConnection.h"
#include "sync/network/SyncConnectionLink.h"

#include <cstring>
#include <deque>
#include <vector>

namespace fuzzsupport {

// The opening bytes of an app named Name with feature bits 2 and 3 (network file access).
inline QByteArray OpeningBytes(const QByteArray &Name)
{
    const auto int32 = [](std::int32_t Value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((std::uint32_t(Value) >> (8 * i)) & 0xFF);
        return bytes;
    };
    return int32(3) + "App" + int32(std::int32_t(Name.size())) + Name + QByteArray(1, '\0')
        + QByteArray(1, '\1') + int32(6);
}

class MemoryConnectionLink : public synchronisation::ISyncConnectionLink
{
public:
    explicit MemoryConnectionLink(QByteArray Opening)
        : FOpening(std::move(Opening))
    {
    }

    // The connection that answers reach; set once it is made.
    synchronisation::TSyncConnection *Connection = nullptr;
    // Answer groups: each sent data block is followed by the delivery of the next group.
    std::deque<std::vector<QByteArray>> Answers;
    bool Stopped = false;

    float Version() const override { return 2.5f; }
    bool ReadRaw(void *Buffer, std::int64_t Count, std::int64_t) override
    {
        if (Count < 0 || Count > FOpening.size() - FPos)
            return false;
        std::memcpy(Buffer, FOpening.constData() + FPos, size_t(Count));
        FPos += Count;
        return true;
    }
    void SendCommand(std::uint8_t) override { }
    void SendData(platform::rtl::TStream &) override
    {
        if (Answers.empty() || !Connection)
            return;
        const std::vector<QByteArray> group = std::move(Answers.front());
        Answers.pop_front();
        for (const QByteArray &answer : group) {
            auto *data = new platform::rtl::TMemoryStream(answer);
            data->SetPosition(data->Size());
            bool freeData = true;
            Connection->DeliverData(data, freeData);
            if (freeData)
                delete data;
        }
    }
    void SetVersion(float) override { }
    QString ConnectedPort() const override { return QStringLiteral("50000"); }
    QString ConnectedMac() const override { return QString(); }
    QString ConnectedIP() const override { return QStringLiteral("127.0.0.1"); }
    void Stop() override { Stopped = true; }
    bool AtEnd() const { return FPos >= FOpening.size(); }

private:
    QByteArray FOpening;
    qsizetype FPos = 0;
};

} // namespace fuzzsupport
