// The HTTP module: cpp-httplib and OpenSSL behind the library's HTTP layer, loaded with the
// first request.

#include "sync/library/ModuleTables.h"
#include "sync/network/HttpClient.h"
#include "sync/network/HttpListener.h"

#include <exception>

// C linkage keeps the function's name unmangled, so that it can be looked up by its plain name in
// the loaded module.
#define ZOK_EXPORT extern "C" __attribute__((visibility("default")))

using namespace synchronisation;

namespace {

// Turns a caught exception into text, because failures leave the table as an Error string.
// Rethrowing lets the handlers sort it by type.
QString failure(const std::exception_ptr &Caught)
{
    try {
        std::rethrow_exception(Caught);
    } catch (const platform::rtl::Exception &ex) {
        return ex.Message();
    } catch (const std::exception &ex) {
        return QString::fromLocal8Bit(ex.what());
    } catch (...) {
        return QStringLiteral("Unknown error of the HTTP layer");
    }
}

// Filled by position, so the order must match the members of THttpModuleTable. Clients and
// listeners go out as void pointers: release() gives up ownership, and the matching free entry
// deletes the object through its interface.
const THttpModuleTable Table {
    [](const THttpSettings &Settings, QString &Error) -> void * {
        try {
            return CreateHttpClient(Settings).release();
        } catch (...) {
            Error = failure(std::current_exception());
            return nullptr;
        }
    },
    [](void *Client) { delete static_cast<IHttpClient *>(Client); },
    [](void *Client, const THttpRequest &Request, THttpResponse &Response, QString &Error,
        bool &Cancelled) {
        Cancelled = false;
        try {
            Response = static_cast<IHttpClient *>(Client)->Send(Request);
            // Has to stand before the catch-all, which would report a cancellation as an ordinary
            // error.
            return true;
        } catch (const EHttpCancelled &ex) {
            Cancelled = true;
            Error = ex.Message();
            return false;
        } catch (...) {
            Error = failure(std::current_exception());
            return false;
        }
    },
    [](int Port, const THttpListenerHandler &Handler, QString &Error) -> void * {
        try {
            return CreateHttpListener(Port, Handler).release();
        } catch (...) {
            Error = failure(std::current_exception());
            return nullptr;
        }
    },
    [](void *Listener) { return static_cast<IHttpListener *>(Listener)->Port(); },
    [](void *Listener) { static_cast<IHttpListener *>(Listener)->Stop(); },
    [](void *Listener) { delete static_cast<IHttpListener *>(Listener); },
};

} // namespace

ZOK_EXPORT const void *ZokModuleTable(int Version)
{
    // A caller with another table version gets null instead of calling through a layout it does
    // not know.
    return Version == HttpModuleVersion ? &Table : nullptr;
}
