// The server records read from streams cut at every byte and from streams whose counts
// lie: each read ends with a clean error or a partial record, and nothing allocates from a
// count it did not check (allocations above 64 MiB abort this program).
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/TaggedReader.h"
#include "sync/core/TaggedWriter.h"
#include "sync/ui/DeviceConfig.h"
#include "sync/ui/ProgrammConfig.h"
#include "sync/ui/ServerConfig.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

extern "C" const char *__asan_default_options()
{
    return "max_allocation_size_mb=64:allocator_may_return_null=0";
}

using namespace synchronisation;

namespace {

QByteArray written(const std::function<void(TTaggedWriter &)> &Save)
{
    TTaggedWriter writer;
    Save(writer);
    return static_cast<platform::rtl::TMemoryStream *>(writer.Stream())->Data();
}

using TLoad = std::function<void(TTaggedReader &)>;

// True when the load ended normally, false on a clean format error; anything else fails.
bool loads(const QByteArray &Bytes, const TLoad &Load, const std::string &Name)
{
    platform::rtl::TMemoryStream stream(Bytes);
    TTaggedReader reader(&stream, 0);
    try {
        Load(reader);
        return true;
    } catch (const platform::rtl::EStreamError &) {
        return false;
    } catch (const platform::rtl::EArgumentException &) {
        return false;
    } catch (const std::exception &E) {
        ADD_FAILURE() << Name << ": " << E.what();
        return false;
    }
}

struct TRecordCase
{
    const char *name;
    QByteArray bytes;
    TLoad load;
};

std::vector<TRecordCase> recordCases()
{
    TProgrammConfig programm(QUuid::createUuid());
    db::TDatabaseConfig config = db::TDatabaseConfig::Create(db::dctMySql, QStringLiteral("name"),
        QStringLiteral("host"), QStringLiteral("user"), QStringLiteral("password"), false);
    programm.SetDatabase(0, config);
    programm.SetDatabase(9, config);
    TServerConfig server;
    TDeviceConfig device(QUuid::createUuid(), QUuid::createUuid());
    device.SetName(QStringLiteral("Gerät"));
    device.SetAccessToProject(QUuid::createUuid(), true);
    device.SetRights(3, true);
    device.Extras()[QStringLiteral("a")] = QStringLiteral("b");
    return {
        { "programm", written([&](TTaggedWriter &W) { programm.Save(W); }),
            [](TTaggedReader &R) {
                TProgrammConfig target { QUuid() };
                target.Load(R);
            } },
        { "server", written([&](TTaggedWriter &W) { server.Save(W); }),
            [](TTaggedReader &R) {
                TServerConfig target;
                target.Load(R);
            } },
        { "device", written([&](TTaggedWriter &W) { device.Save(W); }),
            [](TTaggedReader &R) {
                TDeviceConfig target { QUuid(), QUuid() };
                target.Load(R);
            } },
    };
}

TEST(ServerStreamCutTest, EveryCutEndsCleanly)
{
    for (const TRecordCase &c : recordCases()) {
        EXPECT_TRUE(loads(c.bytes, c.load, c.name)) << c.name << " whole";
        for (int length = 0; length < c.bytes.size(); ++length)
            loads(c.bytes.left(length), c.load,
                std::string(c.name) + " cut at " + std::to_string(length));
    }
}

TEST(ServerStreamCutTest, FalsifiedCountsEndCleanly)
{
    const std::int32_t lies[] = { -1, 0x7FFFFFFF, 0x40000000, 0x10000, -0x7FFFFFFF };
    for (const TRecordCase &c : recordCases()) {
        // Every 4-byte position of the stream in turn gets each lie: block sizes, string
        // counts and values alike.
        for (int at = 0; at + 4 <= c.bytes.size(); ++at) {
            for (std::int32_t lie : lies) {
                QByteArray bytes = c.bytes;
                qToLittleEndian(lie, bytes.data() + at);
                loads(bytes, c.load,
                    std::string(c.name) + " lie " + std::to_string(lie) + " at "
                        + std::to_string(at));
            }
        }
    }
}

} // namespace
