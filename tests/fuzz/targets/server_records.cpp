// The synchronisation server's records and answers: the first byte chooses the reader, the
// rest is its stream. Program, server and device configurations are read as blocks; a record
// that reads without error writes back the same bytes once it has been read again. Status and
// result answers go through the server client, whose transport hands the input back as the
// answer of a server on this machine.
#include "../FuzzSupport.h"

#include "db/DatabaseHandler.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/TaggedReader.h"
#include "sync/core/TaggedWriter.h"
#include "sync/network/HttpClient.h"
#include "sync/ui/DeviceConfig.h"
#include "sync/ui/ProgrammConfig.h"
#include "sync/ui/ServerConfig.h"
#include "sync/ui/ServerConfigHandler.h"

#include <functional>

using namespace platform::rtl;
using namespace synchronisation;

namespace {

QByteArray written(const std::function<void(TTaggedWriter &)> &Save)
{
    TTaggedWriter writer;
    Save(writer);
    return static_cast<TMemoryStream *>(writer.Stream())->Data();
}

// Reads the bytes into a fresh record; false on a clean error of the format.
template <typename TRecord> bool readInto(TRecord &Record, const QByteArray &Bytes)
{
    TMemoryStream stream(Bytes);
    TTaggedReader reader(&stream, 0);
    try {
        Record.Load(reader);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// A record read without error, written, read again and written again gives the same bytes.
template <typename TMake> void roundTrip(const TMake &Make, const QByteArray &Input)
{
    auto first = Make();
    if (!readInto(first, Input))
        return;
    const QByteArray once = written([&](TTaggedWriter &W) { first.Save(W); });
    auto second = Make();
    FUZZ_CHECK(readInto(second, once));
    FUZZ_CHECK(written([&](TTaggedWriter &W) { second.Save(W); }) == once);
}

// Answers every request with the input, as a server on this machine would.
class TInputHttp : public IHttpClient
{
public:
    explicit TInputHttp(QByteArray Body)
        : FBody(std::move(Body))
    {
    }
    THttpResponse Send(const THttpRequest &Request) override { return { 200, FBody, Request.Url }; }

private:
    QByteArray FBody;
};

db::TDatabaseHandler &hostDatabase()
{
    static std::unique_ptr<db::TDatabaseHandler> database
        = db::TDatabaseHandler::FromFile(db::dftSqlite, db::TDatabaseConfigOptions::Empty(),
            fuzzsupport::WorkFolder() + QStringLiteral("/Host.db3"));
    return *database;
}

void throughTheClient(const QByteArray &Input)
{
    TServerConfigHandler client(QUuid(), &hostDatabase(), std::make_unique<TInputHttp>(Input));
    client.SetOnLog([](const QString &) {});
    // Never raises: every broken answer is "not reachable".
    client.CheckServerConnectionData(QStringLiteral("localhost"), 58201, false);
    client.ApplyServerConnectionData(QStringLiteral("localhost"), 58201, false);
    try {
        client.SaveDatabases();
    } catch (const EServerConfigError &) {
    }
    FUZZ_CHECK(!client.IsWorking());
}

} // namespace

// The fuzz build has no HTTP library: every client of this target gets TInputHttp.
std::unique_ptr<IHttpClient> synchronisation::CreateHttpClient(const THttpSettings &)
{
    fuzzsupport::Fail("a client without its transport");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    fuzzsupport::StartApplication();
    const QByteArray input = fuzzsupport::Bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        roundTrip([] { return TProgrammConfig(QUuid()); }, input);
        break;
    case 1:
        roundTrip([] { return TServerConfig(); }, input);
        break;
    case 2:
        roundTrip([] { return TDeviceConfig(QUuid(), QUuid()); }, input);
        break;
    default:
        throughTheClient(input);
        break;
    }
    return 0;
}
