/*
 * Checks how TAppContext is set up and torn down: folders, names, thumb size, year limits, the
 * product switch, the run and the project register. The context is static and outlives a single
 * test, so the fixture finalises it before and after each one. Folder lookups are steered by a
 * registry file and a data folder inside a temporary directory. Tests create folders and register
 * values or switches first, then call Initiate and compare the static fields. Switch factories
 * registered by a test are removed again at its end.
 */
#include "sync/core/AppContext.h"
#include "platform/registry/Registry.h"
#include "sync/core/SyncFullProcess.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTypes.h"
#include "sync/register/ProjectRegister.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace synchronisation;
namespace reg = platform::registry;

namespace {

const QString InstallKey = QStringLiteral("\\SOFTWARE\\Zok GmbH\\Installdir");

// A switch that answers fixed values, so the context's use of it shows.
class TestSwitch : public TSynContext
{
public:
    explicit TestSwitch(bool UsesRegister = false)
        : FUsesRegister(UsesRegister)
    {
    }
    bool UsesProjectRegister() override { return FUsesRegister; }
    // An arbitrary value that the base class is unlikely to give; the switch test expects to find
    // it in the context.
    std::int32_t GetSelectRootType() override { return 4711; }
    QString GetSelectRootText() override { return QStringLiteral("root text"); }
    TSyncFullData *CreateEmptyData(std::int32_t) override { return nullptr; }

private:
    bool FUsesRegister;
};

// A product's own run: it marks itself and keeps what it was made with.
class MarkedProcess : public TSyncFullProcess
{
public:
    using TSyncFullProcess::TSyncFullProcess;
    // Filled in by ProcessSwitch after construction and only compared by the test; the run does
    // not own them through these fields.
    TSyncTreeData *root = nullptr;
    TSyncProgressBar *bar = nullptr;
    TSyncProgressTree *tree = nullptr;
};

class ProcessSwitch : public TestSwitch
{
public:
    std::unique_ptr<TSyncFullProcess> CreateProcess(TSyncTreeData *Root,
        TSyncProcessEvent ProgressEvent, TSyncProgressBar *ProgressBar,
        TSyncProgressTree *ProgressTree) override
    {
        auto process = std::make_unique<MarkedProcess>(
            Root, std::move(ProgressEvent), ProgressBar, ProgressTree);
        process->root = Root;
        process->bar = ProgressBar;
        process->tree = ProgressTree;
        ++made;
        return process;
    }
    // Counts the runs made here, so a test can tell that GetProcess asked this switch exactly
    // once.
    int made = 0;
};

// A temporary registry file and XDG data folder; both are put back afterwards.
class AppContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Must be read before the next line replaces it, since TearDown restores this value.
        oldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", path(QStringLiteral("xdg")).toUtf8());
        store = std::make_shared<reg::TFileRegistryStore>(
            path(QStringLiteral("registry.ini")), path(QStringLiteral("machine.ini")));
        // The context looks up folders in the store set here, so it has to be in place before a
        // test calls Initiate.
        reg::SetRegistryStore(store);
        // Drops whatever an earlier test in the same process left in the static context.
        TAppContext::Finalise();
    }
    void TearDown() override
    {
        // The context is finalised while this test's store and data folder are still in force;
        // only then are they taken away.
        TAppContext::Finalise();
        reg::SetRegistryStore(nullptr);
        qputenv("XDG_DATA_HOME", oldXdg);
    }
    QString path(const QString &rel) const { return tmp.path() + QLatin1Char('/') + rel; }
    // Creates missing parents too and returns the path without a trailing slash, which is why the
    // expectations append "/".
    QString mkdir(const QString &rel) const
    {
        QDir().mkpath(path(rel));
        return path(rel);
    }
    // Writes to the machine-wide root, under the key where the context looks for installed
    // folders.
    void registerValue(const QString &name, const QString &value)
    {
        store->WriteValue(reg::TRootKey::HKEY_LOCAL_MACHINE,
            QStringLiteral("SOFTWARE\\Zok GmbH\\Installdir"), name, value);
    }

    // Deletes the folder with everything in it when the fixture is destroyed, which is after
    // TearDown.
    QTemporaryDir tmp;
    QByteArray oldXdg;
    std::shared_ptr<reg::TFileRegistryStore> store;
};

TEST_F(AppContextTest, RegisteredFoldersWin)
{
    const QString app = mkdir(QStringLiteral("prog"));
    const QString data = mkdir(QStringLiteral("daten"));
    const QString dorv = mkdir(QStringLiteral("dorv"));
    registerValue(QStringLiteral("Pellix2022"), app);
    registerValue(QStringLiteral("Pellix2022_Daten"), data);
    // This value carries 2015 although the context is started for 2022, so the folder is not
    // looked up under the year passed in.
    registerValue(QStringLiteral("Morvane2015"), dorv);

    TAppContext::Initiate(syncPellixData, false, nullptr, 2022, 7, 0);
    EXPECT_EQ(TAppContext::AppPath, app + "/");
    EXPECT_EQ(TAppContext::DataPath, data + "/");
    EXPECT_EQ(TAppContext::DorvPath, dorv + "/");
    EXPECT_EQ(TAppContext::TempPath, data + "/Temp/");
    // The test never made this folder and there is no "Temp" beside the program, so Initiate must
    // have created it.
    EXPECT_TRUE(QDir(data + "/Temp").exists());
    EXPECT_EQ(TAppContext::ProductName, "Pellix2022");
    EXPECT_EQ(TAppContext::ShortCode, "PX2022");
    EXPECT_EQ(TAppContext::ApplicationTitle, "Pellix 2022 Synchronisation");
    EXPECT_EQ(TAppContext::AppBundleID, TAppContext::DefaultPellixAppBundleID);
    EXPECT_EQ(TAppContext::UserID, 7);
    EXPECT_EQ(TAppContext::ThumbSize, 150);
    EXPECT_EQ(TSyncAppData::DataType(), syncPellixData);
}

TEST_F(AppContextTest, MissingKeyTakesDataBesideTheProgramFolder)
{
    // Registered program folder without a registered data folder: its "Data" folder serves,
    // and an existing "Temp" beside the program is used instead of creating one.
    const QString app = mkdir(QStringLiteral("prog"));
    const QString data = mkdir(QStringLiteral("prog/Data"));
    const QString appTemp = mkdir(QStringLiteral("prog/Temp"));
    registerValue(QStringLiteral("Pellix2022"), app);

    TAppContext::Initiate(syncPellixData, false, nullptr, 2022, 0, 0);
    EXPECT_EQ(TAppContext::DataPath, data + "/");
    EXPECT_EQ(TAppContext::TempPath, appTemp + "/");
    // No folder is registered for this one, so the program folder stands in.
    EXPECT_EQ(TAppContext::DorvPath, app + "/");
    EXPECT_FALSE(QDir(data + "/Temp").exists());
}

TEST_F(AppContextTest, NoKeyAtAllUsesTheExecutableFolderAndTheXdgDataFolder)
{
    // Without registry values the data folder is XDG_DATA_HOME/zok/ plus the product name. The
    // second argument of Initiate, true here, adds "_CS" to that name but leaves the short code as
    // KQ2022.
    const QString data = mkdir(QStringLiteral("xdg/zok/Varnok2022_CS"));
    TAppContext::Initiate(syncVarnokData, true, nullptr, 2022, 0, 0);
    EXPECT_EQ(TAppContext::ProductName, "Varnok2022_CS");
    EXPECT_EQ(TAppContext::ShortCode, "KQ2022");
    EXPECT_EQ(TAppContext::DataPath, data + "/");
    EXPECT_EQ(TAppContext::AppPath, QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(TAppContext::ThumbSize, 200);
}

TEST_F(AppContextTest, MissingDataFolderRaises)
{
    // The value is registered but the folder is never created, so a registered path alone is not
    // enough.
    registerValue(QStringLiteral("Pellix2022_Daten"), path(QStringLiteral("gone")));
    try {
        TAppContext::Initiate(syncPellixData, false, nullptr, 2022, 0, 0);
        // FAIL returns from the test instead of throwing, so the handler below sees only
        // exceptions from Initiate.
        FAIL() << "no exception";
    } catch (const ESyncException &e) {
        EXPECT_EQ(e.Message(), "Data-Path couldn't be found!");
    }
}

TEST_F(AppContextTest, UnknownDataTypeRaisesBeforeFolders)
{
    try {
        // The value 2 matches no known product. No data folder is prepared either, so getting this
        // message and not the one about the data path shows that the type is checked first.
        TAppContext::Initiate(static_cast<TSyncAppDataType>(2), false, nullptr, 2022, 0, 0);
        FAIL() << "no exception";
    } catch (const ESyncException &e) {
        EXPECT_EQ(e.Message(), "TAppContext.Initiate(..): Unknown AppDataType!");
    }
}

TEST_F(AppContextTest, ThumbSizeArgument)
{
    // Initiate raises without a data folder, so both products need theirs before the loop.
    mkdir(QStringLiteral("xdg/zok/Pellix2022"));
    mkdir(QStringLiteral("xdg/zok/Varnok2022"));
    struct Case
    {
        TSyncAppDataType type;
        std::int32_t arg;
        std::int32_t expected;
    };
    // A size of zero or below selects the product's default, 150 for Pellix and 200 for Varnok, so
    // -5 gives 200. A positive size such as 320 is taken as it is for both.
    const Case cases[] = { { syncPellixData, 0, 150 }, { syncPellixData, 320, 320 },
        { syncVarnokData, 0, 200 }, { syncVarnokData, -5, 200 }, { syncVarnokData, 320, 320 } };
    for (const Case &c : cases) {
        TAppContext::Initiate(c.type, false, nullptr, 2022, 0, c.arg);
        EXPECT_EQ(TAppContext::ThumbSize, c.expected) << int(c.type) << " arg " << c.arg;
    }
}

TEST_F(AppContextTest, YearChecks)
{
    mkdir(QStringLiteral("xdg/zok/Pellix2015"));
    mkdir(QStringLiteral("xdg/zok/Pellix2017"));
    // Both limits include the year itself: with 2015 running, a minimum of 2015 and a maximum of
    // 2015 hold, while a minimum of 2016 does not.
    TAppContext::Initiate(syncPellixData, false, nullptr, 2015, 0, 0);
    EXPECT_TRUE(TAppContext::MinYear(2015));
    EXPECT_TRUE(TAppContext::MaxYear(2015));
    EXPECT_FALSE(TAppContext::MinYear(2016));
    EXPECT_NO_THROW(TAppContext::EnsureMinYear(2015));
    // Starting again without finalising replaces the year, so 2017 now exceeds a maximum of 2016
    // and falls short of a minimum of 2018.
    TAppContext::Initiate(syncPellixData, false, nullptr, 2017, 0, 0);
    try {
        TAppContext::EnsureMaxYear(2016);
        FAIL() << "no exception";
    } catch (const EYearException &e) {
        EXPECT_EQ(e.Message(), "Jahres-Version darf maximal 2016 sein!");
    }
    try {
        TAppContext::EnsureMinYear(2018);
        FAIL() << "no exception";
    } catch (const EYearException &e) {
        EXPECT_EQ(e.Message(), "Jahres-Version darf minimal 2018 sein!");
    }
}

TEST_F(AppContextTest, SwitchIsCreatedOnceAndAsked)
{
    mkdir(QStringLiteral("xdg/zok/Pellix2022"));
    int made = 0;
    // The factory holds a reference to a local counter, so it must be unregistered before the test
    // returns.
    RegisterSynContext(syncVarnokData, [&made] {
        ++made;
        return std::make_unique<TestSwitch>();
    });
    mkdir(QStringLiteral("xdg/zok/Varnok2022"));
    TAppContext::Initiate(syncVarnokData, false, nullptr, 2022, 0, 0);
    // A second start for the same product keeps the existing switch, so the counter stays at 1.
    TAppContext::Initiate(syncVarnokData, false, nullptr, 2022, 0, 0);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(TAppContext::SelectRootTypeID, 4711);
    EXPECT_EQ(TAppContext::SelectRootText, "root text");
    TAppContext::Finalise();
    EXPECT_EQ(TAppContext::SynContext, nullptr);
    RegisterSynContext(syncVarnokData, nullptr);
}

// The run comes from the product switch, made with the window's tree and progress objects;
// a switch that makes none of its own gives the plain run, and so does no switch at all.
TEST_F(AppContextTest, TheRunComesFromTheProductSwitch)
{
    // The run gets pointers to these locals and its callback refers to the counter, so each run
    // must be waited for before they go out of scope.
    TSyncTreeRoot root(nullptr);
    TSyncProgressTree tree;
    TSyncProgressBar bar;
    int ended = 0;
    auto *own = new ProcessSwitch();
    TAppContext::SynContext = own;
    TSyncFullProcess *run = TAppContext::GetProcess(
        &root, [&](int State) { ended += State == 2; }, &bar, &tree);
    auto *marked = dynamic_cast<MarkedProcess *>(run);
    // This expectation does not abort the test, so the wait below is still reached and the run
    // cannot outlive the locals. The null check that follows is needed for the same reason.
    EXPECT_NE(marked, nullptr);
    EXPECT_EQ(own->made, 1);
    if (marked) {
        EXPECT_EQ(marked->root, &root);
        EXPECT_EQ(marked->bar, &bar);
        EXPECT_EQ(marked->tree, &tree);
    }
    // The run is freed here, so the casts and comparisons on it have to come before this call.
    SyncRunRegister::WaitAndFree();
    EXPECT_EQ(ended, 1);

    // From here on the pointer to the first switch is no longer used, as Finalise clears it from
    // the context.
    TAppContext::Finalise();
    TAppContext::SynContext = new TestSwitch();
    // The first round uses a switch that does not override CreateProcess; the second finalises
    // first and so has no switch.
    for (int withSwitch : { 1, 0 }) {
        if (!withSwitch)
            TAppContext::Finalise();
        run = TAppContext::GetProcess(
            &root, [&](int State) { ended += State == 2; }, &bar, &tree);
        EXPECT_NE(run, nullptr) << withSwitch;
        EXPECT_EQ(dynamic_cast<MarkedProcess *>(run), nullptr) << withSwitch;
        SyncRunRegister::WaitAndFree();
    }
    // One marked run and two plain ones each reported state 2 once.
    EXPECT_EQ(ended, 3);
}

// A product with a project register gets one at start-up, the built-in one when no register
// library is there; a product without gets none; finalising frees it.
TEST_F(AppContextTest, TheProjectRegisterFollowsTheProduct)
{
    for (const bool uses : { true, false }) {
        // Each round replaces the factory of the round before, and the flag is captured by value.
        RegisterSynContext(syncVarnokData, [uses] { return std::make_unique<TestSwitch>(uses); });
        mkdir(QStringLiteral("xdg/zok/Varnok2022"));
        TAppContext::Initiate(syncVarnokData, false, nullptr, 2022, 0, 0);
        EXPECT_EQ(ProjectRegisterKind(), uses ? "Synchronisation" : "None") << uses;
        EXPECT_EQ(ProjectRegister() != nullptr, uses) << uses;
        // Finalising in each round also drops the switch; otherwise the next Initiate would keep
        // the old one with its old answer.
        TAppContext::Finalise();
        EXPECT_EQ(ProjectRegister(), nullptr) << uses;
        EXPECT_EQ(ProjectRegisterKind(), "None") << uses;
    }
    RegisterSynContext(syncVarnokData, nullptr);
}

} // namespace
