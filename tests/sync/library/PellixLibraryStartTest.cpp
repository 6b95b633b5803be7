// The checklist program with the real synchronisation library: the program loads it by
// absolute path from the build's program folder and starts it for its new data folder; the
// library logs its start, keeps its settings in the program's database and listens on the
// product's port, where an app finds it by UDP and connects. Closing the program finalises
// the library once.

#include "FakeAppPeer.h"
#include "NetworkTestFixture.h"

#include "db/DatabaseHandler.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/PellixStart.h"
#include "checklists/ui/SyncDllHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Cp1252.h"
#include "sync/network/SyncConnectionLink.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace checklists;

namespace {

// Leaves out the variables that make this a remote session, which gets another port.
void clearRemoteSession()
{
    for (const char *name : { "SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "XRDP_SESSION",
             "CHROME_REMOTE_DESKTOP_SESSION" })
        qunsetenv(name);
}

// Sends the app's search to the discovery port until an answer comes, serving the program's
// event queue in between; the answer's text.
QString discover()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in own {};
    own.sin_family = AF_INET;
    own.sin_port = htons(8299);
    own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr *>(&own), sizeof own);
    sockaddr_in library = own;
    library.sin_port = htons(8289);
    const QByteArray search("Zok;003;2015;?$cmd=search&did=");
    QString answer;
    QElapsedTimer timer;
    timer.start();
    while (answer.isEmpty() && timer.elapsed() < 20000) {
        ::sendto(fd, search.constData(), size_t(search.size()), 0,
            reinterpret_cast<const sockaddr *>(&library), sizeof library);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0)
                answer = QString::fromLatin1(buffer, int(n));
        }
    }
    ::close(fd);
    return answer;
}

class PellixLibraryStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nettest::InPrivateNetworkNamespace())
            << "the library's network handler starts only inside scripts/lib/netns-run";
        ASSERT_TRUE(FDir.isValid());
        clearRemoteSession();
        ASSERT_TRUE(QDir().mkpath(programDir() + QStringLiteral("/Hilfe")));
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        for (const char *page : { "FirstSteps_DE.htm", "FirstSteps_EN.htm" })
            QFile::copy(QStringLiteral(ZOK_PROGRAM_DIR "/Hilfe/") + QLatin1String(page),
                programDir() + QStringLiteral("/Hilfe/") + QLatin1String(page));
        const QString registry = FDir.path() + QStringLiteral("/registry.ini");
        QFile file(registry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream(&file) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zok GmbH\\Installdir]\n"
                           << "Pellix2022=" << programDir() << "/\n"
                           << "Pellix2022_Daten=" << dataDir() << "/\n";
        file.close();
        // The library reads the registry through its own copy of the registry code: it finds
        // the file through the environment.
        qputenv("ZOK_REGISTRY_FILE", registry.toUtf8());
        qputenv("ZOK_MACHINE_REGISTRY_FILE", (FDir.path() + QStringLiteral("/none.ini")).toUtf8());
        platform::registry::SetRegistryStore(nullptr);
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
    }
    void TearDown() override
    {
        platform::dialogs::SetDialogService(nullptr);
        platform::registry::SetRegistryStore(nullptr);
    }
    QString programDir() const { return FDir.path() + QStringLiteral("/program"); }
    QString dataDir() const { return FDir.path() + QStringLiteral("/data"); }
    QString logText() const
    {
        QFile file(dataDir() + QStringLiteral("/Log/Logfile_Synchronisation.txt"));
        return file.open(QIODevice::ReadOnly) ? platform::rtl::Cp1252ToString(file.readAll())
                                              : QString();
    }

    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;

private:
    QTemporaryDir FDir;
};

} // namespace

TEST_F(PellixLibraryStartTest, TheProgramStartsTheLibraryWhichAnAppFindsAndReaches)
{
    if (!synchronisation::TcpLinkCanReadRaw())
        GTEST_SKIP() << "the TCP transport offers no raw read of the app's opening data";
    TPellixStartOptions options;
    options.ProgramFolder = programDir();
    options.LibraryPath = QStringLiteral(ZOK_PROGRAM_DIR "/libSynchronisation.so");
    bool checked = false;
    options.OnMainWindowShown = [&](TMainForm *form) {
        checked = true;
        EXPECT_TRUE(SyncDllHandler::IsLoaded());
        EXPECT_TRUE(SyncDllHandler::IsInitialised());
        // The library shares the program's application object and leaves its name alone.
        EXPECT_EQ(
            QGuiApplication::applicationDisplayName().toStdString(), "Pellix 2022 (Einzelplatz)");
        const QString log = logText();
        for (const char *line : { "SyncDLL-Version: 1.102", "Dorv-Handle: None",
                 "Ist ClientServer: Nein", "Datenbank: ", "... Benutzeroberflaeche erstellt",
                 "... Synchronisation initialisiert", "... Bildverwaltung initialisiert",
                 "... Nutzer gesetzt", "User-Login: No" })
            EXPECT_TRUE(log.contains(QLatin1String(line))) << line;

        // The handler's settings are in the program's database: the installation's GUID and
        // this user's port on this computer.
        {
            auto database = db::TDatabaseHandler::FromFile(db::dftSqlite,
                db::TDatabaseConfigOptions::Empty(), dataDir() + QStringLiteral("/Data.db3"));
            const auto rows = [&](int Type) {
                return database
                    ->CalcString(QStringLiteral("SELECT GROUP_CONCAT([Value], '|') FROM "
                                                "[Synchronisation] WHERE [Type] = %1")
                                     .arg(Type))
                    .split(QLatin1Char('|'), Qt::SkipEmptyParts);
            };
            const QStringList guid = rows(1);
            ASSERT_EQ(guid.size(), 1);
            EXPECT_EQ(guid[0].size(), 36) << guid[0].toStdString();
            EXPECT_EQ(guid[0], guid[0].toLower());
            const QStringList port = rows(5);
            ASSERT_EQ(port.size(), 1);
            EXPECT_TRUE(port[0].contains(QLatin1String("port=18279"))) << port[0].toStdString();
        }

        // An app finds the library and connects; before any answer it hears "asking the user".
        const QString answer = discover();
        EXPECT_TRUE(answer.contains(QLatin1String("port=18279"))) << answer.toStdString();
        nettest::FakeAppPeer app;
        ASSERT_TRUE(app.Connect(nettest::AppPort));
        ASSERT_TRUE(app.SendVersion(2015.0f));
        QByteArray opening;
        for (const QByteArray &text : { QByteArray("app"), QByteArray("Tablet") })
            opening += nettest::FakeAppPeer::Int32Bytes(std::int32_t(text.size())) + text;
        opening += QByteArray(1, '\0') + QByteArray(1, '\1') + nettest::FakeAppPeer::Int32Bytes(6);
        ASSERT_TRUE(app.Send(opening));
        EXPECT_EQ(app.Read(1, 10000), QByteArray(1, char(11)));

        QApplication::processEvents();
        form->grab().save(testsupport::artifactsDir(QStringLiteral("ui"))
            + QStringLiteral("/main-window-with-library.png"));
        form->close();
    };
    EXPECT_EQ(RunPellix(options), 0);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(SyncDllHandler::IsLoaded());
    EXPECT_TRUE(QFileInfo::exists(dataDir() + QStringLiteral("/serverdb.ini")));
    // Finalize ran once: one end banner after the one start banner.
    const QString log = logText();
    EXPECT_EQ(log.count(QLatin1String("Programmstart")), 1);
    EXPECT_EQ(log.count(QLatin1String("Programmende")), 1);
    for (const auto &call : dialogs->Calls())
        ADD_FAILURE() << "dialog: " << call.text.toStdString();
}
