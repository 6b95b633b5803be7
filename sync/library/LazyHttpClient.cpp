// The library's HTTP layer: the HTTP module beside the library is loaded with the first
// request, so that a start that sends none never loads cpp-httplib and OpenSSL's TLS library.

#include "sync/library/ModuleLoader.h"
#include "sync/library/ModuleTables.h"
#include "sync/network/HttpClient.h"

#include <mutex>

namespace synchronisation {

namespace {

const TLoadedModule &httpModule()
{
    static const TLoadedModule module = LoadModule(ModuleFolder(),
        QStringLiteral("libSynchronisationHttp.so"), ModuleEntryName, HttpModuleVersion);
    return module;
}

// Makes the module's client with the first request; a module that cannot be loaded is that
// request's failure, as a refused connection would be.
class TModuleHttpClient final : public IHttpClient
{
public:
    explicit TModuleHttpClient(const THttpSettings &Settings)
        : FSettings(Settings)
    {
    }

    ~TModuleHttpClient() override
    {
        if (FClient)
            FTable->Free(FClient);
    }

    THttpResponse Send(const THttpRequest &Request) override
    {
        void *client = moduleClient();
        THttpResponse response;
        QString error;
        if (!FTable->Send(client, Request, response, error))
            throw EHttpError(error);
        return response;
    }

private:
    void *moduleClient()
    {
        const std::lock_guard lock(FMutex);
        if (!FClient) {
            const TLoadedModule &module = httpModule();
            if (!module.Table)
                throw EHttpError(module.Error);
            FTable = static_cast<const THttpModuleTable *>(module.Table);
            QString error;
            FClient = FTable->Create(FSettings, error);
            if (!FClient)
                throw EHttpError(error);
        }
        return FClient;
    }

    const THttpSettings FSettings;
    std::mutex FMutex;
    const THttpModuleTable *FTable = nullptr;
    void *FClient = nullptr;
};

} // namespace

std::unique_ptr<IHttpClient> CreateHttpClient(const THttpSettings &Settings)
{
    return std::make_unique<TModuleHttpClient>(Settings);
}

} // namespace synchronisation
