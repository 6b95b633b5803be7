/*
 * Plays the app's side of a sync connection: it finds the library by UDP on the loopback address,
 * connects, sends its opening and then answers requests out of a folder. Connect writes the
 * opening on the caller's thread and then starts a thread running Serve, which does the reading
 * from there on. The stop and closed flags and the lists of commands and requests are shared
 * between the threads under FLock. BeforeAnswer is called on the serving thread without that lock,
 * so it has to be set before Connect. The file helpers at the end let tests fill folders and
 * compare them.
 */
#include "FakeApp.h"

#include "FakeAppFilesSupport.h"
#include "FakeAppPeer.h"
#include "SocketLinkSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace fakeapp {

namespace {

// The app's wire numbers: data transfers, their chunks, pings and the end.
constexpr std::uint8_t BeginData = 22;
constexpr std::uint8_t Chunk = 20;
constexpr std::uint8_t Pong = 27;
constexpr std::uint8_t InfosCommand = 16;
// The most bytes one chunk carries: a transfer of 25000 comes as 10000, 10000 and 5000.
constexpr std::int32_t ChunkBytes = 10000;
// Discovery: the app's and the library's UDP ports.
constexpr std::uint16_t AppUdpPort = 8299;
constexpr std::uint16_t LibraryUdpPort = 8289;

} // namespace

FakeApp::FakeApp(QString Folder, QByteArray Name, QByteArray DeviceId)
    : FFolder(std::move(Folder))
    , FName(std::move(Name))
    , FDeviceId(std::move(DeviceId))
    , FPeer(std::make_unique<nettest::FakeAppPeer>())
{
}

FakeApp::~FakeApp()
{
    // Destroying a thread that is still joinable would end the program, so it is joined here at
    // the latest.
    Close();
}

// Returns the port the library announces, or 0 if the app's UDP port cannot be bound or no fitting
// answer comes in time. The search is sent anew in each round, since a datagram may be lost or
// arrive before the library listens.
std::uint16_t FakeApp::Discover(const QByteArray &ProductTag, int TimeoutMs)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in own {};
    own.sin_family = AF_INET;
    own.sin_port = htons(AppUdpPort);
    own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&own), sizeof own) == 0) {
        sockaddr_in library = own;
        library.sin_port = htons(LibraryUdpPort);
        const QByteArray tag = "Zok;" + ProductTag + ';';
        const QByteArray search = tag + "2015;?$cmd=search&did=";
        linktest::ServeMainUntil([&] {
            ::sendto(fd, search.constData(), size_t(search.size()), 0,
                reinterpret_cast<const sockaddr *>(&library), sizeof library);
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 200) <= 0)
                return false;
            char buffer[2048];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            // "Zok;003;2015;?$cmd=found&port=18279&dsp=..." : an answer under the app's own
            // tag, and the values after the question mark.
            const QString answer = QString::fromLatin1(buffer, int(n));
            if (!answer.startsWith(QString::fromLatin1(tag), Qt::CaseInsensitive))
                return false;
            const QString values = answer.section(u'?', 1);
            for (const QString &pair : values.split(u'&')) {
                // Text that is no number gives 0, which counts as no answer, so the search goes
                // on.
                if (pair.startsWith(QStringLiteral("port=")))
                    port = std::uint16_t(pair.mid(5).toUInt());
            }
            return port != 0;
        }, TimeoutMs);
    }
    ::close(fd);
    return port;
}

bool FakeApp::Connect(std::uint16_t Port, float Version, std::int32_t Features)
{
    if (!FPeer->Connect(Port))
        return false;
    const QByteArray infos = linktest::Infos({ { "did", FDeviceId }, { "os", "Linux" } });
    const bool sent = FPeer->SendVersion(Version)
        && FPeer->Send(linktest::Opening(FName, 0, true, Features))
        && FPeer->Send(QByteArray(1, char(InfosCommand)) + infos);
    if (!sent)
        return false;
    // Started only after everything is sent, so no answer from Serve can get in between the
    // opening messages. After a failure there is no thread to join.
    FThread = std::thread([this] { Serve(); });
    return true;
}

void FakeApp::Close()
{
    {
        std::lock_guard guard(FLock);
        FStop = true;
    }
    // Shutting down wakes a read that could otherwise wait up to 30 seconds. The descriptor is
    // closed only after the join, since the thread uses it until then.
    if (FPeer->IsOpen())
        ::shutdown(FPeer->Fd(), SHUT_RDWR);
    if (FThread.joinable())
        FThread.join();
    FPeer->Close();
}

void FakeApp::Note(const std::function<void()> &Change)
{
    {
        std::lock_guard guard(FLock);
        Change();
    }
    // Notified after the lock is released, so a woken waiter does not run straight into it.
    FChanged.notify_all();
}

void FakeApp::Serve()
{
    QByteArray transfer;
    // -1 means that no transfer is under way; 0 is a real size and completes at once.
    std::int32_t expected = -1;
    for (;;) {
        {
            std::lock_guard guard(FLock);
            if (FStop)
                break;
        }
        // The short wait brings the loop back to the stop flag when the library is silent.
        const QByteArray command = FPeer->Read(1, 100);
        if (command.isEmpty()) {
            // Nothing within the wait, or the library has closed.
            char byte = 0;
            // Peeking leaves the byte for the next read. A result of 0 means the other side has
            // closed, while EAGAIN only means that nothing has come yet.
            const ssize_t n = ::recv(FPeer->Fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                break;
            continue;
        }
        const auto c = std::uint8_t(command[0]);
        switch (c) {
        case 3:
        case 22: // a data transfer begins: its size
        case 4:
        case 23:
        case 9:
        case 24:
            expected = nettest::FakeAppPeer::Int32Of(FPeer->Read(4, 30000));
            transfer.clear();
            // A phone keeps up with the library: its buffer does not grow step by step.
            if (expected > 0)
                transfer.reserve(std::min(expected, std::int32_t(64 * 1024 * 1024)));
            break;
        case 1:
        case 20: { // a chunk of the transfer
            const int n = std::min(ChunkBytes, expected - int(transfer.size()));
            transfer += FPeer->Read(n, 30000);
            break;
        }
        case 6:
        case 26:
            FPeer->Send(QByteArray(1, char(c == 6 ? 7 : Pong)));
            break;
        case 5:
        case 25:
        case 8:
        case 28:
            // These commands carry four bytes. They must be taken off the stream, or they would be
            // read as commands.
            FPeer->Read(4, 30000);
            break;
        case 14:
        case 15:
            Note([&] { FClosed = true; });
            return;
        default:
            Note([&] { FCommands.push_back(c); });
        }
        if (expected >= 0 && transfer.size() == expected) {
            // Reset first, so that a ping after this transfer does not answer it a second time.
            expected = -1;
            QByteArray answer;
            // The hook may fill in its own answer, or return false to cut the connection without
            // one. This stands outside the switch, so the break leaves the loop.
            if (BeforeAnswer && !BeforeAnswer(transfer, answer)) {
                ::shutdown(FPeer->Fd(), SHUT_RDWR);
                break;
            }
            if (answer.isEmpty())
                answer = AnswerRequest(transfer, FFolder);
            // Noted before the answer goes out, so a test that sees the library react to it also
            // finds the request listed.
            Note([&] { FRequests.push_back(RequestKind(transfer)); });
            FPeer->Send(nettest::FakeAppPeer::TransferWire(BeginData, Chunk, answer));
        }
    }
    Note([&] { FClosed = true; });
}

std::vector<std::uint8_t> FakeApp::Commands() const
{
    // The list is copied under the lock, so the caller can walk through it while Serve adds to its
    // own.
    std::lock_guard guard(FLock);
    return FCommands;
}

std::vector<std::uint8_t> FakeApp::Requests() const
{
    std::lock_guard guard(FLock);
    return FRequests;
}

bool FakeApp::Closed() const
{
    std::lock_guard guard(FLock);
    return FClosed;
}

// The condition runs without FLock held, because the accessors it calls take the lock themselves.
bool FakeApp::WaitFor(const std::function<bool(const FakeApp &)> &Condition, int TimeoutMs) const
{
    // The main thread is served meanwhile: the library queues work to it.
    return linktest::ServeMainUntil([&] { return Condition(*this); }, TimeoutMs);
}

bool WriteFile(const QString &Path, const QByteArray &Bytes)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size();
}

// A file that cannot be opened and an empty one give the same empty result.
QByteArray ReadFile(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hashes relative names together with contents, so equal trees in different places give equal
// digests. Empty folders do not count.
QByteArray FolderDigest(const QString &Folder)
{
    QStringList files;
    QDirIterator it(Folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(Folder).relativeFilePath(it.next());
    // The iterator promises no order, and the digest depends on it.
    files.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &name : files) {
        hash.addData(name.toUtf8());
        QFile file(QDir(Folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result();
}

} // namespace fakeapp
