#pragma once

#include "sync/network/HttpClient.h"
#include "tests/support/TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace servertest {

// One request as the test server received it.
struct TReceived
{
    QByteArray Method;
    QByteArray Path; // with the query
    QByteArray Action; // the "Action" header
    QByteArray Device; // the "Device" header
    bool HasDevice = false;
    QByteArray Authorization; // the "Authorization" header
    QByteArray Host; // the "Host" header
    QByteArray Body;
};

// An answer of the test server.
struct TAnswer
{
    int Status = 200;
    QByteArray Body;
    QByteArray Location; // for redirects
};

// The synchronisation server played on 127.0.0.1 (plain or HTTPS), on a port of its own.
// Every request is recorded and answered by the answer function.
class TTestServer
{
public:
    using TAnswerFn = std::function<TAnswer(const TReceived &)>;
    // Plain HTTP; with CertFile and KeyFile HTTPS.
    explicit TTestServer(
        TAnswerFn Answer, const QString &CertFile = QString(), const QString &KeyFile = QString());
    ~TTestServer();

    int Port() const { return FPort; }
    QList<TReceived> Received() const;
    void SetAnswer(TAnswerFn Answer);

private:
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = 0;
    mutable std::mutex FLock;
    QList<TReceived> FReceived;
    TAnswerFn FAnswer;
};

// Holds the requests that call Hold until Open; the server's thread waits meanwhile.
class TAnswerGate
{
public:
    TAnswer Hold(const QByteArray &Body);
    // A request is being held, or was.
    bool Inside();
    void Open();

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FInside = false;
    bool FOpen = false;
};

using testsupport::TTestCertificates;

// An HTTP layer that records and never sends (nor looks up a name): every request
// raises.
class TRecordingHttp : public synchronisation::IHttpClient
{
public:
    synchronisation::THttpResponse Send(const synchronisation::THttpRequest &Request) override;
    QList<synchronisation::THttpRequest> Requests;
};

// Expected bytes of a stream without version header, written out by hand.
class TBytes
{
public:
    TBytes &Block(std::int32_t Tag, const QByteArray &Payload);
    static QByteArray Int32(std::int32_t Value);
    static QByteArray Bool(bool Value);
    static QByteArray Str(const QString &Value);
    static QByteArray Guid(const QUuid &Value);
    static QByteArray Double(double Value);
    const QByteArray &Data() const { return FData; }

private:
    QByteArray FData;
};

// Answers of the synchronisation server.
QByteArray ResultAnswer(const QString &Text, const QString &Message = QString());
QByteArray UnregisteredAnswer();

} // namespace servertest
