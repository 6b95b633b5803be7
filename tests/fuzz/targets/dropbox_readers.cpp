// The Dropbox client's readers of answers: the ".tag" renaming, metadata, listings, search
// matches, the account, the error answer of HTTP 409, time stamps, paths and the log's
// masking. Each reads any input without failing other than by its own exception.
#include "../FuzzSupport.h"

#include "sync/devices/SyncDropBox.h"
#include "sync/devices/SyncDropBoxJson.h"
#include "sync/network/HttpClient.h"

#include <QJsonArray>

namespace synchronisation {
// The readers never send: the target has no HTTP layer.
std::unique_ptr<IHttpClient> CreateHttpClient(const THttpSettings &)
{
    return nullptr;
}
} // namespace synchronisation

using namespace synchronisation;

namespace {

void readItem(const QJsonValue &Value)
{
    try {
        const auto item = TSyncDropBoxReader::ReadFileInfo(Value, nullptr, 200);
        FUZZ_CHECK(item->LPath == item->RawPath().toLower());
        FUZZ_CHECK(!item->IsDir() || item->Path().endsWith(QLatin1Char('/')));
    } catch (const EDropBoxParseException &e) {
        FUZZ_CHECK(!Value.isObject());
        FUZZ_CHECK(e.ErrorTag() == u"error_result_parse");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    QJsonObject answer;
    if (DropBoxReadAnswer(bytes, answer)) {
        readItem(answer);
        readItem(answer.value(QLatin1String("metadata")));
        for (const QJsonValue &entry : answer.value(QLatin1String("entries")).toArray())
            readItem(entry);
        for (const QJsonValue &match : answer.value(QLatin1String("matches")).toArray())
            readItem(match.toObject().value(QLatin1String("metadata")));
        TSyncDropBoxAccountInfo info;
        TSyncDropBoxReader::ReadAccount(answer, info);
        FUZZ_CHECK(info.Success && info.PhotoUrl.isEmpty());
    }
    const TDropBoxEndpointError error = DropBoxReadEndpointError(bytes);
    FUZZ_CHECK(error.Status == 409 || error.Status == 409000 || error.Status == 409001
        || error.Status == 409002);
    FUZZ_CHECK(!error.DestinationPath || error.Status == 409002);
    const QString logged = DropBoxLogText(bytes);
    FUZZ_CHECK(!logged.contains(QLatin1String("\"email\":\"")) || logged.contains(QLatin1String("\"email\":\"***\"")));
    const QString text = fuzzsupport::Utf8Text(data, size);
    DropboxTimeToDateTime(text, answer);
    const QString path = ToDropBoxPath(text);
    FUZZ_CHECK(path.isEmpty() || (path.startsWith(QLatin1Char('/')) && !path.contains(QLatin1Char('\\'))));
    const QByteArray written = DropBoxJsonText({ { QStringLiteral("path"), text } });
    for (const char c : written)
        FUZZ_CHECK(c >= ' ' && c < 127);
    return 0;
}
