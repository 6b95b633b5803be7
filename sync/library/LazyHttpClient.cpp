// The library's HTTP layer: the HTTP module beside the library is loaded with the first
// request or listener, so that a start that uses neither never loads cpp-httplib and OpenSSL's
// TLS library.

#include "sync/library/ModuleLoader.h"
#include "sync/library/ModuleTables.h"
#include "sync/network/HttpClient.h"
#include "sync/network/HttpListener.h"

#include <mutex>

namespace synchronisation {

namespace {

const TLoadedModule &httpModule()
{
    static const TLoadedModule module = LoadModule(ModuleFolder(),
        QStringLiteral("libSynchronisationHttp.so"), ModuleEntryName, HttpModuleVersion);
    return module;
}

const THttpModuleTable &httpTable()
{
    const TLoadedModule &module = httpModule();
    if (!module.Table)
        throw EHttpError(module.Error);
    return *static_cast<const THttpModuleTable *>(module.Table);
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
        bool cancelled = false;
        if (!FTable->Send(client, Request, response, error, cancelled)) {
            if (cancelled)
                throw EHttpCancelled(error);
            throw EHttpError(error);
        }
        return response;
    }

private:
    void *moduleClient()
    {
        const std::lock_guard lock(FMutex);
        if (!FClient) {
            FTable = &httpTable();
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

class TModuleHttpListener final : public IHttpListener
{
public:
    TModuleHttpListener(const THttpModuleTable &Table, void *Listener)
        : FTable(Table)
        , FListener(Listener)
    {
    }
    ~TModuleHttpListener() override { FTable.FreeListener(FListener); }
    int Port() const override { return FTable.ListenerPort(FListener); }
    void Stop() override { FTable.StopListener(FListener); }

private:
    const THttpModuleTable &FTable;
    void *FListener;
};

} // namespace

std::unique_ptr<IHttpListener> CreateHttpListener(int Port, THttpListenerHandler Handler)
{
    const THttpModuleTable &table = httpTable();
    QString error;
    void *listener = table.CreateListener(Port, Handler, error);
    if (!listener)
        throw EHttpError(error);
    return std::make_unique<TModuleHttpListener>(table, listener);
}

std::unique_ptr<IHttpClient> CreateHttpClient(const THttpSettings &Settings)
{
    return std::make_unique<TModuleHttpClient>(Settings);
}

} // namespace synchronisation
