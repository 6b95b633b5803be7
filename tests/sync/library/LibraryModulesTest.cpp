// The library's modules: the loader's answers for missing, broken and wrong files, and the
// EXIF functions and the HTTP layer as the shipped library has them, which load their module
// beside the program with the first use and not before.
#include "platform/pictures/ExifOrientation.h"
#include "sync/library/ModuleLoader.h"
#include "sync/library/ModuleTables.h"
#include "sync/network/HttpClient.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <link.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace synchronisation {
namespace {

// Asks the dynamic linker for the objects mapped into this process and compares part of their
// path, so it sees a library whether it was linked or loaded later.
bool isLoaded(const char *NamePart)
{
    struct Search
    {
        const char *Part;
        bool Found;
    } search { NamePart, false };
    dl_iterate_phdr(
        [](dl_phdr_info *Info, size_t, void *Data) {
            auto *wanted = static_cast<Search *>(Data);
            if (Info->dlpi_name && std::strstr(Info->dlpi_name, wanted->Part))
                wanted->Found = true;
            // Zero continues with the next object; another value would end the walk.
            return 0;
        },
        &search);
    return search.Found;
}

QString builtModule(const char *Name)
{
    return QStringLiteral(ZOK_MODULE_DIR "/") + QLatin1String(Name);
}

// True only when the file opened and took all bytes; a short write counts as failure. The file is
// closed when the function returns.
bool writeFile(const QString &Path, const QByteArray &Bytes)
{
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size();
}

// Runs the loader over one good file and four ways to fail. The files lie in a temporary folder,
// so the path expected in each error is known and the built modules stay untouched.
TEST(LibraryModulesTest, LoaderNamesTheFileAndWhatIsWrongWithIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(builtModule("libSynchronisationExif.so"),
        dir.filePath(QStringLiteral("libSynchronisationExif.so"))));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("broken.so")), "not a library"));
    // A real shared library without the modules' entry.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZOK_MODULE_DIR "/libSynchronisation.so"),
        dir.filePath(QStringLiteral("other.so"))));
    struct Case
    {
        const char *File;
        int Version;
        const char *ErrorPart; // null: the table is given
    };
    const Case cases[] = {
        { "libSynchronisationExif.so", ExifModuleVersion, nullptr },
        { "libSynchronisationExif.so", ExifModuleVersion + 1, "does not offer version 2" },
        { "missing.so", 1, "not found" },
        { "broken.so", 1, "cannot be loaded" },
        { "other.so", 1, "lacks ZokModuleTable" },
    };
    for (const Case &c : cases) {
        const TLoadedModule module
            = LoadModule(dir.path(), QLatin1String(c.File), ModuleEntryName, c.Version);
        // For the good case a null table is the failure, and the loader's error text is printed to
        // explain it.
        if (!c.ErrorPart) {
            EXPECT_NE(module.Table, nullptr) << c.File << ' ' << module.Error.toStdString();
            continue;
        }
        EXPECT_EQ(module.Table, nullptr) << c.File;
        EXPECT_TRUE(module.Error.contains(QLatin1String(c.ErrorPart)))
            << module.Error.toStdString();
        EXPECT_TRUE(module.Error.contains(dir.filePath(QLatin1String(c.File))))
            << module.Error.toStdString();
    }
    // A bare name is never looked up in the system's library paths.
    const TLoadedModule system
        = LoadModule(QString(), QStringLiteral("libz.so.1"), ModuleEntryName, 1);
    EXPECT_EQ(system.Table, nullptr);
}

// Runs the command line tool as a second opinion on the files. The exit code is not looked at: a
// tool that cannot start gives an empty text, and the expectations on the picture fail instead.
QString exiv2(const QStringList &Args)
{
    QProcess process;
    process.start(QStringLiteral("exiv2"), Args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(LibraryModulesTest, ExifFunctionsLoadTheirModuleWithTheFirstCall)
{
    EXPECT_EQ(ModuleFolder(), QCoreApplication::applicationDirPath());
    // Holds only while nothing in this process has mapped the library yet, so it has to stand
    // before the first EXIF function is called.
    EXPECT_FALSE(isLoaded("libexiv2"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("plain.jpg"));
    const QString turned = dir.filePath(QStringLiteral("turned.jpg"));
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(plain, "JPG"));
    ASSERT_TRUE(image.save(turned, "JPG"));
    // Orientation 6 is the value to read and change; the Make tag is there to show later that
    // rewriting the orientation keeps the other tags.
    exiv2({ QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Ascii TestCam"),
        QStringLiteral("-M"), QStringLiteral("set Exif.Image.Orientation Short 6"), turned });

    using namespace platform::pictures;
    EXPECT_EQ(ReadExifOrientation(turned), 6);
    EXPECT_TRUE(isLoaded("libexiv2"));
    EXPECT_TRUE(HasExifData(turned));
    // A picture without EXIF data and, below, a missing file both answer 0, so a caller cannot
    // tell them apart by this value.
    EXPECT_EQ(ReadExifOrientation(plain), 0);
    EXPECT_FALSE(HasExifData(plain));
    EXPECT_EQ(ReadExifOrientation(dir.filePath(QStringLiteral("missing.jpg"))), 0);

    ASSERT_TRUE(WriteExifOrientation(turned, 1));
    EXPECT_EQ(ReadExifOrientation(turned), 1);
    EXPECT_TRUE(exiv2({ QStringLiteral("-K"), QStringLiteral("Exif.Image.Make"), turned })
                    .contains(QStringLiteral("TestCam")));

    // The same work on bytes in memory: the turned picture's bytes get orientation 8, their
    // metadata goes into the plain picture's bytes, and those replace the plain file. Its
    // orientation thus goes from 0 to 8.
    QFile file(turned);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    ASSERT_TRUE(SetExifOrientation(bytes, 8));
    QFile plainFile(plain);
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    QByteArray copy = plainFile.readAll();
    plainFile.close();
    ASSERT_TRUE(CopyMetadata(bytes, copy));
    ASSERT_TRUE(ReplaceFileContent(plain, copy));
    EXPECT_EQ(ReadExifOrientation(plain), 8);
    QByteArray garbage = "no picture";
    // A refused change must leave the caller's bytes as they were, which the next line checks.
    EXPECT_FALSE(SetExifOrientation(garbage, 1));
    EXPECT_EQ(garbage, QByteArray("no picture"));
}

// Answers one request on 127.0.0.1 with Answer, then closes.
class OneAnswerServer
{
public:
    // The port in the zeroed address stays 0, so the system picks a free one and getsockname reads
    // it back. If a step fails, the port stays 0 and no thread starts, which the test catches by
    // asserting a port above 0.
    explicit OneAnswerServer(QByteArray Answer)
    {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || listen(FSocket, 1) != 0
            || getsockname(FSocket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        FPort = ntohs(address.sin_port);
        // The socket already listens here, so a client may connect before the thread reaches
        // accept; the connection waits in the queue.
        FThread = std::thread([this, Answer] {
            const int connection = accept(FSocket, nullptr, nullptr);
            if (connection < 0)
                return;
            QByteArray request;
            char buffer[4096];
            // Reads up to the blank line that ends the headers, which may take several reads. A
            // body is not waited for, which is enough for a GET.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t got = read(connection, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, int(got));
            }
            // Stored before the answer goes out, because the test reads Request right after Send
            // returns, without joining the thread first.
            FRequest = request;
            if (write(connection, Answer.constData(), size_t(Answer.size())) < 0)
                FRequest.clear();
            close(connection);
        });
    }

    ~OneAnswerServer()
    {
        // Wakes a thread still blocked in accept; without it the join would wait forever when no
        // client came. The socket is closed only after the join, so its number cannot be reused
        // while the thread still works with it.
        shutdown(FSocket, SHUT_RDWR);
        if (FThread.joinable())
            FThread.join();
        close(FSocket);
    }

    int Port() const { return FPort; }
    // Read once the answer was received.
    QByteArray Request() const { return FRequest; }

private:
    int FSocket = -1;
    int FPort = 0;
    std::thread FThread;
    QByteArray FRequest;
};

TEST(LibraryModulesTest, HttpRequestsGoThroughTheModuleAndItsFailuresStayHttpErrors)
{
    std::unique_ptr<IHttpClient> client = CreateHttpClient();
    // Creating the client must not load the module; the first Send does.
    EXPECT_FALSE(isLoaded("libcpp-httplib"));
    THttpResponse response;
    QByteArray request;
    {
        // Content-Length matches the five bytes of "hello", and the header announces the close
        // that follows the answer.
        OneAnswerServer server(
            "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
        ASSERT_GT(server.Port(), 0);
        THttpRequest get;
        get.Url = QStringLiteral("http://127.0.0.1:%1/status?id=7").arg(server.Port());
        response = client->Send(get);
        // Copied out here because the server ends with this block.
        request = server.Request();
    }
    EXPECT_TRUE(isLoaded("libcpp-httplib"));
    EXPECT_EQ(response.Status, 200);
    EXPECT_EQ(response.Body, QByteArray("hello"));
    EXPECT_TRUE(request.startsWith("GET /status?id=7 HTTP/1.1\r\n")) << request.toStdString();

    // Refused inside the module, before any connection: the caller catches the same error.
    THttpRequest secret;
    // The address is from a range reserved for documentation, so no real machine would receive the
    // request if the refusal did not come.
    secret.Url = QStringLiteral("http://192.0.2.1/token");
    secret.PlainRule = THttpPlainRule::LocalOnly;
    try {
        client->Send(secret);
        ADD_FAILURE() << "plain HTTP to another machine was sent";
    } catch (const EHttpError &error) {
        EXPECT_TRUE(
            error.Message().contains(QStringLiteral("Plain HTTP to another machine refused")))
            << error.Message().toStdString();
    }
}

} // namespace
} // namespace synchronisation
