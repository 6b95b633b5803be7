#pragma once

#include "sync/network/HttpClient.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <functional>
#include <memory>

namespace synchronisation {

// One request as a listener received it.
struct THttpListenerRequest
{
    QByteArray Method;
    // The path without the query, decoded.
    QByteArray Path;
    // The query's parameters, decoded, in the order of the request.
    QList<QPair<QByteArray, QByteArray>> Query;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;

    // The first query parameter of that name; Found tells an empty value from a missing one.
    QByteArray QueryValue(const QByteArray &Name, bool *Found = nullptr) const;
};

struct THttpListenerAnswer
{
    int Status = 200;
    QByteArray ContentType = "text/html; charset=utf-8";
    QByteArray Body;
};

// Called on one of the listener's threads for every request; its answer goes back as it is.
// An exception inside gives status 500 with an empty body.
using THttpListenerHandler = std::function<THttpListenerAnswer(const THttpListenerRequest &)>;

// A plain-HTTP listener on 127.0.0.1 only, serving from threads of its own until Stop or its
// end. Bodies of requests above 1 MiB are refused (413).
class IHttpListener
{
public:
    virtual ~IHttpListener() = default;
    // The port it listens on.
    virtual int Port() const = 0;
    // Stops listening and waits for the requests being served; idempotent.
    virtual void Stop() = 0;
};

// Listens on 127.0.0.1 at Port (0: any free port). Raises EHttpError when the port cannot be
// opened.
std::unique_ptr<IHttpListener> CreateHttpListener(int Port, THttpListenerHandler Handler);

} // namespace synchronisation
