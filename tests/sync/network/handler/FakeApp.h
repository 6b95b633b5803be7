#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nettest {
class FakeAppPeer;
}

// A mobile app as the library meets it on the network, with its own wire code: it finds the
// library by UDP discovery, connects over TCP to 127.0.0.1, sends its version, opening data
// and connection infos with its device ID, then serves the library's file requests from its
// folder (AppData.db3, Images/) on a thread of its own.
namespace fakeapp {

class FakeApp
{
public:
    FakeApp(QString Folder, QByteArray Name, QByteArray DeviceId);
    ~FakeApp();
    FakeApp(const FakeApp &) = delete;
    FakeApp &operator=(const FakeApp &) = delete;

    // Asks for the library as an app does and gives the TCP port its first answer names; 0
    // when none came within the time. The app searches and takes answers under its product's
    // tag ("003" the checklist app, "001" the diary app). Needs the main thread served
    // meanwhile, so it serves it.
    static std::uint16_t Discover(
        const QByteArray &ProductTag = QByteArrayLiteral("003"), int TimeoutMs = 20000);

    // Connects and sends version, opening data and the infos after command 16; then serves.
    bool Connect(std::uint16_t Port, float Version = 2015.0f, std::int32_t Features = 6);
    // Ends the connection (the serving thread stops first).
    void Close();

    // Called with each request before the folder serves it: may give an answer of its own
    // (the folder is then left alone), or return false to close the connection instead of
    // answering. Set before Connect.
    std::function<bool(const QByteArray &Request, QByteArray &Answer)> BeforeAnswer;

    // The single command bytes the library sent (10, 11, 12 ...), in order.
    std::vector<std::uint8_t> Commands() const;
    // The kinds of the requests answered, in order.
    std::vector<std::uint8_t> Requests() const;
    // True once the library ended the connection.
    bool Closed() const;
    // Waits until Condition holds over the commands and requests seen; false after TimeoutMs.
    bool WaitFor(
        const std::function<bool(const FakeApp &)> &Condition, int TimeoutMs = 30000) const;

    const QString &Folder() const { return FFolder; }

private:
    void Serve();
    void Note(const std::function<void()> &Change);

    QString FFolder;
    QByteArray FName;
    QByteArray FDeviceId;
    std::unique_ptr<nettest::FakeAppPeer> FPeer;
    std::thread FThread;
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    std::vector<std::uint8_t> FCommands;
    std::vector<std::uint8_t> FRequests;
    bool FClosed = false;
    bool FStop = false;
};

// Writes a file of Bytes, making its folders; false when that fails.
bool WriteFile(const QString &Path, const QByteArray &Bytes);
// A file's bytes; empty when it cannot be read.
QByteArray ReadFile(const QString &Path);

// A digest of every file under Folder (relative path and bytes), to show nothing changed.
QByteArray FolderDigest(const QString &Folder);

} // namespace fakeapp
