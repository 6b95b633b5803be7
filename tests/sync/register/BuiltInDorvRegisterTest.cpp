#include "RegisterTestSupport.h"

#include "sync/register/BuiltInDorvRegister.h"
#include "sync/register/DorvDLLWrapper2015.h"
#include "sync/register/DorvRegisterStore.h"

#include "db/DatabaseConfig.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace synchronisation;
using namespace registertest;

namespace {

// The built-in register on a fresh file, reached through the binding as the handler does.
struct BuiltInFixture : ::testing::Test
{
    QTemporaryDir dir;
    TNoLibraryScope scope;
    QString file = BuiltInDorvRegisterFile(dir.path(), QString());
    std::unique_ptr<TDorvDLLWrapper2015> wrapper;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RegisterBuiltInDorvRegister(file);
        wrapper = std::make_unique<TDorvDLLWrapper2015>(TDorvModule::Instance());
        wrapper->init(TProgKey { Varnok, 2022, 0 }, TDistribution::Einzelplatz,
            QStringLiteral("Varnok2022_Daten"), 0, db::TDatabaseConfig());
        ASSERT_EQ(wrapper->getLetzterFehler(), 0)
            << wrapper->getLetzteFehlerMeldung().toStdString();
    }
};

const char *childFileVariable = "ZOK_REGISTER_CHILD_FILE";

} // namespace

TEST_F(BuiltInFixture, CreatesAndFindsTheExistingProject)
{
    const TErstelltesElement folder
        = wrapper->neuenOrdnerAnlegen(QUuid(), QStringLiteral("Baustellen"), 3, true);
    ASSERT_FALSE(folder.guid.isNull());

    const TErstelltesElement first = wrapper->neuesProjektAnlegen(
        folder.guid, QStringLiteral(" Halle "), 3, true, QStringLiteral(" 12 "));
    EXPECT_FALSE(first.guid.isNull());
    EXPECT_EQ(first.name, QStringLiteral("Halle"));
    EXPECT_EQ(first.projektNummer, QStringLiteral("12"));

    // The same trimmed number and name under the same parent is the existing project.
    const TErstelltesElement again = wrapper->neuesProjektAnlegen(
        folder.guid, QStringLiteral("Halle"), 4, true, QStringLiteral("12"));
    EXPECT_EQ(again, first);
    // Without the reuse flag, or under another parent, a new one is made.
    EXPECT_NE(wrapper->neuesProjektAnlegen(folder.guid, "Halle", 4, false, "12").guid, first.guid);
    EXPECT_NE(wrapper->neuesProjektAnlegen(QUuid(), "Halle", 4, true, "12").guid, first.guid);

    const TListenElement2015 data = wrapper->getProjektDaten(first.guid);
    EXPECT_TRUE(data.gueltig);
    EXPECT_EQ(data.projektNummer, QStringLiteral("12"));
    EXPECT_EQ(data.parentGUID, folder.guid);
    EXPECT_EQ(data.art, 1);
    EXPECT_EQ(data.createdUser, 3);
    EXPECT_EQ(data.programmCode, (TProgKey { Varnok, 2022, 0 }).getCode());

    const auto children = wrapper->getKindElemente(folder.guid, tsName, true);
    EXPECT_EQ(children->Count(), 2);
    const auto below = wrapper->getNachfolgendeProjekteGUIDs(QUuid());
    EXPECT_EQ(below->Count(), 3);
    EXPECT_TRUE(wrapper->isProjektNameInOrdner(QStringLiteral("Halle"), folder.guid));
    EXPECT_FALSE(wrapper->isProjektNameInOrdner(QStringLiteral("Halle 2"), folder.guid));
}

TEST_F(BuiltInFixture, UnknownGuidGivesAnEmptyInvalidElement)
{
    const TListenElement2015 data = wrapper->getProjektDaten(QUuid::createUuid());
    EXPECT_FALSE(data.gueltig);
    EXPECT_TRUE(data.projektNummer.isEmpty());
    EXPECT_EQ(wrapper->getLetzterFehler(), dsrNotFound);
}

TEST_F(BuiltInFixture, TreeOperations)
{
    const QUuid a = wrapper->neuenOrdnerAnlegen(QUuid(), "A", 1, false).guid;
    const QUuid b = wrapper->neuenOrdnerAnlegen(a, "B", 1, false).guid;
    const QUuid p = wrapper->neuesProjektAnlegen(b, "Halle", 1, false, "7").guid;

    EXPECT_EQ(wrapper->projektUmbenennen(p, "Halle Nord", "8", 2),
        (TErstelltesElement { p, "8", "Halle Nord" }));
    EXPECT_EQ(wrapper->ordnerUmbenennen(b, "B2", 2).name, QStringLiteral("B2"));
    // A folder cannot go below itself.
    EXPECT_EQ(wrapper->ordnerVerschieben(a, b, 2), dsrBadTarget);
    EXPECT_EQ(wrapper->projektVerschieben(p, a, 2), dsrOk);
    EXPECT_EQ(wrapper->getProjektDaten(p).parentGUID, a);

    const TErstelltesElement copy = wrapper->ordnerKopieren(a, QUuid(), 2, true);
    EXPECT_FALSE(copy.guid.isNull());
    EXPECT_EQ(wrapper->getNachfolgendeProjekteGUIDs(copy.guid)->Count(), 1);

    EXPECT_EQ(wrapper->ordnerLoeschen(a, 2, true), dsrNotEmpty);
    EXPECT_EQ(wrapper->ordnerLoeschen(a, 2, false), dsrOk);
    EXPECT_FALSE(wrapper->getProjektDaten(p).gueltig);
    EXPECT_FALSE(wrapper->getProjektDaten(b).gueltig);
    EXPECT_EQ(wrapper->getVerzeichnisStruktur(tsName, true)->Count(), 3); // the copies
}

TEST_F(BuiltInFixture, SlotsWithoutMeaningAnswerEmptyAndSayNotSupported)
{
    EXPECT_EQ(wrapper->einloggen(), 0);
    EXPECT_EQ(wrapper->getLetzterFehler(), dsrNotSupported);
    EXPECT_TRUE(wrapper->getLoginName(1).isEmpty());
    EXPECT_FALSE(wrapper->getSharedDataPerson(QUuid(), "Bauherr").gueltigesErgebnis);
    EXPECT_FALSE(wrapper->getAdressDBReferenz(0).gueltigesErgebnis);
    EXPECT_FALSE(wrapper->getSharedDataValue(QUuid(), "a", "b").gueltigesErgebnis);
    EXPECT_EQ(wrapper->getLetzterFehler(), dsrNotSupported);
    EXPECT_TRUE(wrapper->getLetzteFehlerMeldung().startsWith(QStringLiteral("Nicht unterstützt")));
    wrapper->setzeSprache(QStringLiteral("EN"));
    wrapper->zeigeMeldungen(true);
    EXPECT_TRUE(wrapper->getLetzteFehlerMeldung().startsWith(QStringLiteral("Not supported")));
    // A working call clears the last error.
    EXPECT_EQ(wrapper->getAktuellsteVersion(), 2022);
    EXPECT_EQ(wrapper->getLetzterFehler(), 0);
    const auto keys = wrapper->getAktuelleProgrammSchluessel();
    EXPECT_EQ(keys->Items(), QList<TProgKey> { (TProgKey { Varnok, 2022, 0 }) });
    wrapper->freeProduktDlls();
}

TEST(BuiltInDorvRegisterTest, FileNameSettingStaysInTheDataFolder)
{
    struct Case
    {
        const char *setting;
        const char *file;
    };
    const Case cases[] = {
        { "", "/data/Projektregister.db3" },
        { "Register.db3", "/data/Register.db3" },
        { "../Register.db3", "/data/Projektregister.db3" },
        { "/etc/passwd", "/data/Projektregister.db3" },
        { "..", "/data/Projektregister.db3" },
        { "a\\b.db3", "/data/Projektregister.db3" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuiltInDorvRegisterFile(QStringLiteral("/data"), QString::fromUtf8(c.setting)),
            QString::fromUtf8(c.file))
            << c.setting;
}

// Run by the next test in two processes at once: each looks for the same project and
// creates it when missing (forty times, a new project each time), and adds projects of its
// own.
TEST(BuiltInDorvRegisterTest, ChildProcessCreatesProjects)
{
    const QString file = qEnvironmentVariable(childFileVariable);
    if (file.isEmpty())
        GTEST_SKIP() << "only run as a child of TwoProcessesCreatingOneProjectLeaveOneRow";
    TDorvRegisterStore store;
    store.open(file);
    // Both children start together, so that they meet at every project.
    QFile ready(
        file + QStringLiteral(".ready.") + QString::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    QDeadlineTimer deadline(120000);
    while (!QFileInfo::exists(file + QStringLiteral(".go")) && !deadline.hasExpired())
        QThread::msleep(1);
    for (int i = 0; i < 40; ++i) {
        store.create(QUuid(), deaProjekt, QStringLiteral("Halle %1").arg(i), QStringLiteral("12"),
            1, true, 0);
        store.create(QUuid(), deaProjekt,
            QStringLiteral("Eigene %1 %2").arg(QCoreApplication::applicationPid()).arg(i),
            QString(), 1, true, 0);
    }
}

TEST(BuiltInDorvRegisterTest, TwoProcessesCreatingOneProjectLeaveOneRow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Projektregister.db3"));
    {
        TDorvRegisterStore store;
        store.open(file); // the schema exists before the race starts
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childFileVariable), file);
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 2; ++i) {
        auto child = std::make_unique<QProcess>();
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(),
            { QStringLiteral(
                "--gtest_filter=BuiltInDorvRegisterTest.ChildProcessCreatesProjects") });
        children.push_back(std::move(child));
    }
    QDeadlineTimer deadline(120000);
    while (QDir(dir.path()).entryList({ QStringLiteral("*.ready.*") }).size() < 2
        && !deadline.hasExpired())
        QThread::msleep(1);
    QFile go(file + QStringLiteral(".go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    for (auto &child : children) {
        ASSERT_TRUE(child->waitForFinished(240000));
        EXPECT_EQ(child->exitCode(), 0) << child->readAll().toStdString();
    }
    TDorvRegisterStore store;
    store.open(file);
    QHash<QString, int> shared;
    const auto all = store.all(tsName, true);
    for (const TListenElement2015 &e : all) {
        if (e.name.startsWith(QLatin1String("Halle ")))
            ++shared[e.name];
    }
    EXPECT_EQ(shared.size(), 40);
    for (auto it = shared.cbegin(); it != shared.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(all.size(), 120);
}
