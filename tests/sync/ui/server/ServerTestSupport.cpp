/*
 * Plays the synchronisation server for tests on a local port and builds the bytes it answers with.
 * A GET or POST is copied into a TReceived, appended to the record under the server's lock and
 * then handed to the current answer function on a server thread, while the test reads the record
 * or swaps the function under that same lock. An answer function that calls TAnswerGate::Hold
 * parks its request until the test calls Open. The byte builders nest: strings become
 * length-prefixed payloads, and Block puts a tag and size before a payload.
 */
#include "ServerTestSupport.h"

#include "platform/rtl/Streams.h"
#include "sync/core/TaggedWriter.h"

#include <httplib.h>

#include <QtEndian>

#include <cstring>

namespace servertest {

TTestServer::TTestServer(TAnswerFn Answer, const QString &CertFile, const QString &KeyFile)
    : FAnswer(std::move(Answer))
{
    if (CertFile.isEmpty())
        FServer = std::make_unique<httplib::Server>();
    else
        FServer = std::make_unique<httplib::SSLServer>(
            CertFile.toStdString().c_str(), KeyFile.toStdString().c_str());
    auto serve = [this](const httplib::Request &request, httplib::Response &response) {
        TReceived received;
        received.Method = QByteArray::fromStdString(request.method);
        received.Path = QByteArray::fromStdString(request.target);
        received.Action = QByteArray::fromStdString(request.get_header_value("Action"));
        // A missing header also reads as an empty value, so this flag is what tells "no Device"
        // from an empty one.
        received.HasDevice = request.has_header("Device");
        received.Device = QByteArray::fromStdString(request.get_header_value("Device"));
        received.Authorization
            = QByteArray::fromStdString(request.get_header_value("Authorization"));
        received.Host = QByteArray::fromStdString(request.get_header_value("Host"));
        received.Body = QByteArray::fromStdString(request.body);
        // The function is copied under the lock but called outside it: an answer may block in a
        // TAnswerGate, and Received and SetAnswer must stay usable meanwhile.
        TAnswerFn answer;
        {
            std::lock_guard lock(FLock);
            FReceived.append(received);
            answer = FAnswer;
        }
        const TAnswer given = answer(received);
        response.status = given.Status;
        if (!given.Location.isEmpty())
            response.set_header("Location", given.Location.toStdString());
        response.set_content(given.Body.toStdString(), "application/octet-stream");
    };
    FServer->Get(".*", serve);
    FServer->Post(".*", serve);
    // Bound before the thread starts, so Port is valid as soon as the constructor returns.
    FPort = FServer->bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer->listen_after_bind(); });
    // The socket listens from the bind on; stop needs the loop to have started.
    while (!FServer->is_running())
        std::this_thread::yield();
}

TTestServer::~TTestServer()
{
    // Ends the listening loop, without which the join would wait forever. A request still held in
    // a gate keeps it waiting too, so gates are opened first.
    FServer->stop();
    FThread.join();
}

QList<TReceived> TTestServer::Received() const
{
    std::lock_guard lock(FLock);
    return FReceived;
}

void TTestServer::SetAnswer(TAnswerFn Answer)
{
    std::lock_guard lock(FLock);
    FAnswer = std::move(Answer);
}

TAnswer TAnswerGate::Hold(const QByteArray &Body)
{
    std::unique_lock lock(FLock);
    FInside = true;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FOpen; });
    return { 200, Body, {} };
}

bool TAnswerGate::Inside()
{
    std::lock_guard lock(FLock);
    return FInside;
}

// FOpen is never reset: later calls of Hold return at once, and Inside stays true.
void TAnswerGate::Open()
{
    std::lock_guard lock(FLock);
    FOpen = true;
    FChanged.notify_all();
}

synchronisation::THttpResponse TRecordingHttp::Send(const synchronisation::THttpRequest &Request)
{
    Requests.append(Request);
    throw synchronisation::EHttpError(QStringLiteral("the recording transport sends nothing"));
}

// The size counts the payload alone, without the 8 bytes of tag and size. Block(1, Str("zok:u"))
// has a payload of 4 + 5 = 9 bytes and gives 17 in all.
TBytes &TBytes::Block(std::int32_t Tag, const QByteArray &Payload)
{
    FData += Int32(Tag) + Int32(std::int32_t(Payload.size())) + Payload;
    return *this;
}

QByteArray TBytes::Int32(std::int32_t Value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(Value, bytes.data());
    return bytes;
}

QByteArray TBytes::Bool(bool Value)
{
    return QByteArray(1, Value ? '\1' : '\0');
}

QByteArray TBytes::Str(const QString &Value)
{
    const QByteArray utf8 = Value.toUtf8();
    return Int32(std::int32_t(utf8.size())) + utf8;
}

QByteArray TBytes::Guid(const QUuid &Value)
{
    // The record layout of a GUID: three little-endian numbers, then eight bytes.
    QByteArray bytes(16, '\0');
    qToLittleEndian<std::uint32_t>(Value.data1, bytes.data());
    qToLittleEndian<std::uint16_t>(Value.data2, bytes.data() + 4);
    qToLittleEndian<std::uint16_t>(Value.data3, bytes.data() + 6);
    std::memcpy(bytes.data() + 8, Value.data4, 8);
    return bytes;
}

QByteArray TBytes::Double(double Value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(Value, bytes.data());
    return bytes;
}

QByteArray ResultAnswer(const QString &Text, const QString &Message)
{
    QByteArray payload = TBytes::Str(Text);
    // An empty message is left out altogether, not written as a string of length 0, so the payload
    // then ends after Text.
    if (!Message.isEmpty())
        payload += TBytes::Str(Message);
    return TBytes().Block(1, payload).Data();
}

QByteArray UnregisteredAnswer()
{
    return TBytes().Block(1, TBytes::Str(QStringLiteral("zok:u"))).Data();
}

} // namespace servertest
