// A device connection's readers over the app's raw bytes: the opening data (a first text,
// the display name, mode, RTF flag and feature bits), then connection infos as often as the
// bytes go on. The first input byte chooses small bounds, so that the fuzzer reaches them.
// The opening data either makes a connection within the bounds or raises ESyncException; a
// broken info block raises the library's error and leaves the infos read before it alone.
#include "../MemoryConnectionLink.h"

#include "platform/rtl/Exception.h"
#include "sync/core/SyncTypes.h"

#include <memory>

using namespace synchronisation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    TSyncConnectionLimits limits;
    limits.MaxTextBytes = 8 + (data[0] & 0x3F);
    limits.MaxInfoCount = 1 + (data[0] >> 6) * 3;
    SetSyncConnectionLimits(limits);

    auto link = std::make_shared<fuzzsupport::MemoryConnectionLink>(
        fuzzsupport::Bytes(data + 1, size - 1));
    std::unique_ptr<TSyncConnection> connection;
    try {
        connection = std::make_unique<TSyncConnection>(link, 2.0f);
    } catch (const ESyncException &) {
        return 0;
    }
    FUZZ_CHECK(connection->DisplayName().size() <= limits.MaxTextBytes);
    FUZZ_CHECK(connection->SyncVersion() <= 2.0f);

    for (int round = 0; round < 8 && !link->AtEnd(); ++round) {
        const QString before = connection->ConnectionInfos().Encode();
        const QUuid guidBefore = connection->DeviceGuID();
        const int countBefore = connection->ConnectionInfos().Count();
        try {
            connection->ReadConnectionInfos();
        } catch (const platform::rtl::Exception &) {
            FUZZ_CHECK(connection->ConnectionInfos().Encode() == before);
            FUZZ_CHECK(connection->DeviceGuID() == guidBefore);
            break;
        }
        FUZZ_CHECK(connection->ConnectionInfos().Count() - countBefore <= limits.MaxInfoCount);
    }
    connection->CloseConnection(true);
    FUZZ_CHECK(link->Stopped);
    FUZZ_CHECK(!connection->IsConnected());
    return 0;
}
