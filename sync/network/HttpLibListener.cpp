// The listener on cpp-httplib's server: bound to 127.0.0.1 only, whatever the caller asks for.
#include "sync/network/HttpListener.h"

#include <httplib.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

namespace synchronisation {

namespace {

constexpr std::size_t MaxRequestBody = 1 << 20;

// Turns each request of httplib's server into a THttpListenerRequest, passes it to the handler and
// copies the answer back. One thread runs the accept loop from the constructor until Stop.
class THttpLibListener final : public IHttpListener
{
public:
    THttpLibListener(int Port, THttpListenerHandler Handler)
        : FHandler(std::move(Handler))
    {
        FServer.set_payload_max_length(MaxRequestBody);
        // Without the library's port sharing: a port that another listener holds stays its own.
        FServer.set_socket_options([](int Socket) {
            int yes = 1;
            ::setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // Runs on the server's worker threads, so FHandler can be called for several requests at
        // once and must allow for that.
        auto serve = [this](const httplib::Request &Request, httplib::Response &Response) {
            THttpListenerRequest request;
            request.Method = QByteArray::fromStdString(Request.method);
            request.Path = QByteArray::fromStdString(Request.path);
            for (const auto &[name, value] : Request.params)
                request.Query.append(
                    { QByteArray::fromStdString(name), QByteArray::fromStdString(value) });
            for (const auto &[name, value] : Request.headers)
                request.Headers.append(
                    { QByteArray::fromStdString(name), QByteArray::fromStdString(value) });
            request.Body = QByteArray::fromStdString(Request.body);
            try {
                const THttpListenerAnswer answer = FHandler(request);
                Response.status = answer.Status;
                Response.set_content(answer.Body.toStdString(), answer.ContentType.toStdString());
            } catch (...) {
                Response.status = 500;
                Response.set_content(std::string(), "text/plain");
            }
        };
        // The pattern matches every path, so the handler itself decides what exists. A method
        // without a registration, such as PATCH, does not reach it.
        FServer.Get(".*", serve);
        FServer.Post(".*", serve);
        FServer.Put(".*", serve);
        FServer.Delete(".*", serve);
        // Bound here and not in the thread, so that a port in use raises to the caller and Port is
        // known once the constructor ends. For Port 0 the system picks the number.
        const bool bound = Port == 0 ? (FPort = FServer.bind_to_any_port("127.0.0.1")) > 0
                                     : FServer.bind_to_port("127.0.0.1", Port);
        if (!bound)
            throw EHttpError(
                QStringLiteral("Port %1 on 127.0.0.1 cannot be opened").arg(Port));
        if (Port != 0)
            FPort = Port;
        // FEnded covers a loop that returns at once: is_running would then stay false and the wait
        // below would not end.
        FThread = std::thread([this] {
            FServer.listen_after_bind();
            FEnded = true;
        });
        // Stop needs the loop to have started.
        while (!FServer.is_running() && !FEnded)
            std::this_thread::yield();
    }

    // Destroying a std::thread that is still joinable ends the process, so the thread is joined
    // first.
    ~THttpLibListener() override { Stop(); }

    int Port() const override { return FPort; }

    // After the join the thread is no longer joinable, so a second call returns at once. The
    // handler must not call this, as the join would wait for the handler's own request.
    void Stop() override
    {
        if (!FThread.joinable())
            return;
        FServer.stop();
        FThread.join();
    }

private:
    THttpListenerHandler FHandler;
    httplib::Server FServer;
    std::thread FThread;
    std::atomic<bool> FEnded = false;
    int FPort = 0;
};

} // namespace

std::unique_ptr<IHttpListener> CreateHttpListener(int Port, THttpListenerHandler Handler)
{
    return std::make_unique<THttpLibListener>(Port, std::move(Handler));
}

} // namespace synchronisation
