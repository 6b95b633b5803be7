#pragma once

#include "sync/network/SyncConnectionLink.h"
#include "sync/utils/SyncLog.h"

#include <QStringList>

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// A device connection's raw side for tests of the sync layer: the library reads the app's
// bytes from one end of a local socket pair, the test writes them at the other end; what the
// library sends (commands, data, versions, the stop) is recorded in order.
namespace linktest {

class SocketLink : public synchronisation::ISyncConnectionLink
{
public:
    explicit SocketLink(float Version = 2.5f);
    ~SocketLink() override;

    // The app's side: bytes to the library.
    void Write(const QByteArray &Bytes);
    void CloseAppSide();

    float Version() const override { return FVersion; }
    bool ReadRaw(void *Buffer, std::int64_t Count, std::int64_t TimeoutMs) override;
    void SendCommand(std::uint8_t Command) override;
    void SendData(platform::rtl::TStream &Data) override;
    void SetVersion(float Version) override;
    QString ConnectedPort() const override { return QStringLiteral("50000"); }
    QString ConnectedMac() const override { return Mac; }
    QString ConnectedIP() const override { return QStringLiteral("127.0.0.1"); }
    void Stop() override;

    std::vector<std::uint8_t> Commands() const;
    std::vector<QByteArray> Sent() const;
    std::vector<float> Versions() const;
    bool Stopped() const;
    // Waits until Count data blocks were sent; false after TimeoutMs.
    bool WaitForSent(std::size_t Count, int TimeoutMs = 20000) const;

    QString Mac;

private:
    float FVersion;
    int FLibraryFd = -1;
    int FAppFd = -1;
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    std::vector<std::uint8_t> FCommands;
    std::vector<QByteArray> FSent;
    std::vector<float> FVersions;
    bool FStopped = false;
};

// Records the library's log entries as "level|caption|text" (exceptions: their message as
// the text); installed as the sink for the object's lifetime.
class LogRecorder : public synchronisation::ISyncLogSink
{
public:
    bool DebugLogging() const override { return Debug; }
    void Log(
        synchronisation::TSyncLogLevel Level, const QString &Caption, const QString &Text) override;
    void LogEx(synchronisation::TSyncLogLevel Level, const QString &Caption,
        const std::exception &Ex, const QString &ExtraText) override;
    QStringList Lines() const;
    // Entries whose caption starts with Caption.
    QStringList Matching(const QString &Caption) const;
    bool Debug = false;

private:
    mutable std::mutex FLock;
    QStringList FLines;
};

// Installs a recorder as the library's log sink; removes it again.
class LogScope
{
public:
    LogScope();
    ~LogScope();
    std::shared_ptr<LogRecorder> Log;
};

// Serves the main thread's event queue until Condition holds; false after TimeoutMs.
bool ServeMainUntil(const std::function<bool()> &Condition, int TimeoutMs = 20000);

// Wire forms of the opening data and the infos.
QByteArray Int32(std::int32_t Value);
QByteArray Text(const QByteArray &Utf8);
QByteArray Opening(const QByteArray &Name, std::uint8_t Mode, bool Rtf, std::int32_t Features);
QByteArray Infos(const std::vector<std::pair<QByteArray, QByteArray>> &Pairs);

} // namespace linktest
