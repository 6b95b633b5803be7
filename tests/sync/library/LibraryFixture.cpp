/*
 * Gives each library test a fresh environment on disk: empty folders, a registry file that points
 * at them and a scripted dialog service. SetUp installs the registry store and the dialog service
 * for the whole process, so TearDown finalises the library first, while both are still in place,
 * and only then removes them. Tests may call the pair again by hand to run several starts. The
 * other helpers write a database configuration, serve events and read the program log back from
 * its file.
 */
#include "LibraryFixture.h"
#include "NetworkTestFixture.h"

#include "db/DatabaseConfig.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Cp1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace librarytest {

void LibraryTest::SetUp()
{
    ASSERT_TRUE(nettest::InPrivateNetworkNamespace())
        << "the library's network handler starts only inside scripts/lib/netns-run";
    ASSERT_TRUE(FDir.isValid());
    // Every start begins with empty folders, also when one test starts several times.
    for (const QString &dir : { programDir(), pellixData(), varnokData() }) {
        QDir(dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir));
    }
    const QString registry = FDir.path() + QStringLiteral("/registry.ini");
    QFile file(registry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    // The stream is a temporary, so its buffer reaches the file at the end of this statement; the
    // close below then completes the file before the registry store is built on its path.
    QTextStream(&file) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zok GmbH\\Installdir]\n"
                       << "Pellix2022=" << programDir() << "/\n"
                       << "Pellix2022_Daten=" << pellixData() << "/\n"
                       << "Varnok2022=" << programDir() << "/\n"
                       << "Varnok2022_Daten=" << varnokData() << "/\n";
    file.close();
    ClearRemoteSession();
    // Read before the next line overwrites it. A second SetUp without a TearDown between them
    // would save this fixture's own path as the old one.
    FOldRegistry = qgetenv("ZOK_REGISTRY_FILE");
    qputenv("ZOK_REGISTRY_FILE", registry.toUtf8());
    platform::registry::SetRegistryStore(std::make_shared<platform::registry::TFileRegistryStore>(
        registry, FDir.path() + QStringLiteral("/no-machine.ini")));
    dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(dialogs);
}

void ClearRemoteSession()
{
    // A remote session gets another port than the product's.
    for (const char *name : { "SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "XRDP_SESSION",
             "CHROME_REMOTE_DESKTOP_SESSION" })
        qunsetenv(name);
}

bool ServeMainUntil(const std::function<bool()> &Condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!Condition()) {
        // The condition is tested before the time, so one that comes true during the last round of
        // events still counts.
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void LibraryTest::TearDown()
{
    Finalize();
    platform::dialogs::SetDialogService(nullptr);
    platform::registry::SetRegistryStore(nullptr);
    qputenv("ZOK_REGISTRY_FILE", FOldRegistry);
}

void LibraryTest::writeServerDb(const QString &Folder, const QString &Section)
{
    db::TDatabaseConfig config
        = db::TDatabaseConfig::FromFile(db::dftSqlite, Folder + QStringLiteral("/Data.db3"));
    ASSERT_TRUE(config.Save(Folder + QStringLiteral("/serverdb.ini"), Section, 0));
}

QString LibraryTest::logText(const QString &Folder)
{
    QFile file(Folder + QStringLiteral("/Log/Logfile_Synchronisation.txt"));
    // A missing log gives an empty text, so logEntries returns an empty list and the caller's
    // comparison fails.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return platform::rtl::Cp1252ToString(file.readAll());
}

QStringList LibraryTest::logEntries(const QString &Folder)
{
    // Two leading spaces, two words, a dash, then the level word: "  a b - Info: Datenbank: x"
    // becomes "Info: Datenbank: x". Lines of another shape are dropped.
    static const QRegularExpression line(QStringLiteral("^  \\S+ \\S+ - +(\\S+): (.*)$"));
    QStringList entries;
    for (const QString &text : logText(Folder).split(QStringLiteral("\r\n"))) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            entries << m.captured(1) + QStringLiteral(": ") + m.captured(2);
    }
    return entries;
}

QList<platform::dialogs::TDialogCall> LibraryTest::messages() const
{
    QList<platform::dialogs::TDialogCall> found;
    for (const auto &call : dialogs->Calls()) {
        if (call.operation == platform::dialogs::TDialogCall::ShowMessage)
            found.append(call);
    }
    return found;
}

} // namespace librarytest
