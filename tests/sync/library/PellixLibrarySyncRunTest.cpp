// A synchronisation from the checklist program's command with the shipped library and an app
// on the network: the user grants the app with "Ja", chooses "Automatisch auswählen" for all
// projects, starts the run, watches the run page fill and presses "OK". The database the app
// was sent back then holds the project's fills as the program does, column by column, the
// conflict row keeps each side's text, and the program's project tree shows the app's fill.
#include "BothWaysChanges.h"
#include "FakeApp.h"
#include "NetworkTestFixture.h"
#include "PellixComparison.h"
#include "PellixHostSupport.h"
#include "PellixTestDatabases.h"
#include "ProgramDatabase.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ChecklistSchema.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/PellixStart.h"
#include "checklists/ui/SyncDllHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/widgets/RibbonItem.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

using namespace checklists;
using namespace pellixtest;

using pellixhost::Deep;
using pellixhost::ServeUntil;
using pellixhost::TopLevel;

namespace {

const QByteArray DeviceId("2f6c8e14-93ab-4d57-b0c1-7e5d2a9f3b60");

// Presses a ribbon item of the library's window the way its click does: the items are of the
// library's own widget classes, so the test reaches their signal by name. An item the user
// could not press fails.
void press(QWidget *Window, const char *Name)
{
    QObject *item = Window->findChild<QObject *>(QLatin1String(Name));
    ASSERT_TRUE(item) << Name;
    ASSERT_TRUE(item->property("enabled").toBool()) << Name << " is disabled";
    const QMetaObject *meta = item->metaObject();
    const QMetaMethod click
        = meta->method(meta->indexOfSignal("Click(platform::widgets::RibbonItem*)"));
    ASSERT_TRUE(click.isValid()) << Name;
    ASSERT_TRUE(click.invoke(
        item, Qt::DirectConnection, QGenericArgument("platform::widgets::RibbonItem*", &item)));
}

// The comparison tree takes its rows away from the view while a worker or a run changes
// them and gives them back at the end.
bool treeIdle(QTreeView *Tree)
{
    return ServeUntil([Tree] { return Tree->updatesEnabled(); });
}

// What the test saw inside the window's modal show.
struct Seen
{
    int progressItems = 0;
    int barValue = -1;
    int barMaximum = -1;
    QString barText;
    QStringList report;
    bool backToTree = false;
    int result = -1;
    long uploads = 0;
    QStringList projectsBefore, projectsAfter;
};

} // namespace

TEST(PellixLibrarySyncRunTest, AutomaticChoiceRunAndOKBringTheProjectsTogether)
{
    ASSERT_TRUE(nettest::InPrivateNetworkNamespace())
        << "the library's network handler starts only inside scripts/lib/netns-run";
    const pellixhost::Installation installation;
    ASSERT_TRUE(installation.Ready());
    const QString program = installation.ProgramFolder();
    const QString dataFolder = installation.DataFolder();

    // The program's and the app's databases alike, then changed on both sides; the program's
    // database settings name the test's checklist database.
    PellixTestDatabases data;
    PellixComparison comparison { data };
    comparison.CreateAlike();
    BothWaysChanges changes;
    ASSERT_NO_FATAL_FAILURE(changes.Make(data));
    data.App().Close();
    // The program finds its schema and its sample content up to date.
    SetDatabaseMeta(
        data.Host(), QStringLiteral("version"), QString::number(ChecklistSchemaVersion));
    SetDatabaseMeta(data.Host(), QStringLiteral("mayor"), QString::number(ContentVersionMajor));
    SetDatabaseMeta(data.Host(), QStringLiteral("minor"), QString::number(ContentVersionMinor));

    ASSERT_TRUE(librarytest::WriteProgramSettings(dataFolder, data.HostPath()));
    librarytest::ConvertStamps(data.Host(), true);
    auto dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(dialogs);

    Seen seen;
    const auto shows = [](const QStringList &Rows, const QString &Name) {
        return std::any_of(Rows.begin(), Rows.end(),
            [&Name](const QString &Row) { return Row.trimmed() == Name; });
    };
    std::unique_ptr<fakeapp::FakeApp> app;
    TPellixStartOptions options;
    options.ProgramFolder = program;
    options.LibraryPath = QStringLiteral(ZOK_PROGRAM_DIR "/libSynchronisation.so");
    options.OnMainWindowShown = [&](TMainForm *form) {
        auto *command = form->findChild<platform::widgets::RibbonButton *>(
            QStringLiteral("SynchronisationButton"));
        ASSERT_TRUE(command);
        ASSERT_TRUE(ServeUntil([] { return SyncDllHandler::IsInitialised(); }));
        form->ProjTree()->expandAll();
        pellixhost::RowsOf(*form->ProjTree()->model(), {}, seen.projectsBefore);
        // Runs inside the window's modal show.
        QTimer::singleShot(0, form, [&] {
            QWidget *window = nullptr;
            ASSERT_TRUE(ServeUntil([&] {
                window = TopLevel(QStringLiteral("SyncForm"));
                return window && window->isVisible();
            }));
            window->resize(1000, 760);
            // A step that fails ends the modal show, so that the program can end.
            const std::unique_ptr<QWidget, void (*)(QWidget *)> ending(window, [](QWidget *Window) {
                if (Window->isVisible())
                    static_cast<QDialog *>(Window)->done(0);
            });
            // Every row shows, the identical ones as well.
            auto *easyView = window->findChild<QCheckBox *>(QStringLiteral("EasyView"));
            ASSERT_TRUE(easyView);
            easyView->setChecked(false);
            app = std::make_unique<fakeapp::FakeApp>(data.Folder(), "Tablet", DeviceId);
            ASSERT_TRUE(app->Connect(fakeapp::FakeApp::Discover()));
            QWidget *ask = nullptr;
            ASSERT_TRUE(ServeUntil([&] {
                ask = TopLevel(QStringLiteral("SyncAskForm"));
                return ask && ask->isVisible();
            }));
            auto *yes = ask->findChild<QPushButton *>(QStringLiteral("Button2"));
            ASSERT_TRUE(yes);
            ASSERT_EQ(yes->text(), QStringLiteral("Ja"));
            yes->click();
            auto *tree = window->findChild<QTreeView *>(QStringLiteral("cxTreeList1"));
            ASSERT_TRUE(tree);
            QObject *start = window->findChild<QObject *>(QStringLiteral("btnStart"));
            ASSERT_TRUE(start);
            // The app's database is loaded beside the program's: the start command is offered.
            ASSERT_TRUE(ServeUntil([&] {
                return start->property("enabled").toBool() && tree->updatesEnabled()
                    && tree->model()->rowCount() > 0;
            })) << start->property("enabled").toBool()
                << tree->updatesEnabled() << tree->model()->rowCount() << "\n"
                << [&] {
                       QStringList rows;
                       pellixhost::RowsOf(*tree->model(), {}, rows);
                       return rows.join(u'\n').toStdString();
                   }();

            // "Automatisch auswählen" for all projects.
            ASSERT_NO_FATAL_FAILURE(press(window, "btnSelAll"));
            ASSERT_TRUE(treeIdle(tree));

            tree->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
                + QStringLiteral("/pellix-run-selected-de.png"));

            // "Synchronisation starten": the run page fills; "OK" once it has ended.
            ASSERT_NO_FATAL_FAILURE(press(window, "btnStart"));
            auto *button = window->findChild<QPushButton *>(QStringLiteral("ButtonSync"));
            auto *bar = window->findChild<QProgressBar *>(QStringLiteral("SyncProgressBar"));
            auto *progress = window->findChild<QTreeWidget *>(QStringLiteral("SyncProgressTree"));
            ASSERT_TRUE(button && bar && progress);
            ASSERT_TRUE(ServeUntil([&] { return Deep(button->text()) == QStringLiteral("OK"); }))
                << button->text().toStdString();
            seen.progressItems = progress->topLevelItemCount();
            for (int i = 0; i < progress->topLevelItemCount(); ++i)
                seen.report << Deep(progress->topLevelItem(i)->text(0));
            seen.barValue = bar->value();
            seen.barMaximum = bar->maximum();
            seen.barText = Deep(bar->format());
            window->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
                + QStringLiteral("/pellix-run-after-de.png"));
            seen.uploads = 0;
            for (const std::uint8_t request : app->Requests())
                seen.uploads += request == 12;
            button->click();
            seen.backToTree = tree->isVisible();

            auto *dialog = static_cast<QDialog *>(window);
            QObject::connect(dialog, &QDialog::finished, [&](int Result) { seen.result = Result; });
            ASSERT_NO_FATAL_FAILURE(press(window, "WinClose"));
        });
        command->Press();
        // The library's end notice reloads the program's trees; it may come after the show.
        ServeUntil([&] {
            seen.projectsAfter.clear();
            form->ProjTree()->expandAll();
            pellixhost::RowsOf(*form->ProjTree()->model(), {}, seen.projectsAfter);
            return shows(seen.projectsAfter, QStringLiteral("Neue Prüfung"));
        });
        app.reset();
        form->close();
    };
    EXPECT_EQ(RunPellix(options), 0);
    if (::testing::Test::HasFailure())
        ADD_FAILURE() << "the library's log:\n" << installation.LibraryLog().toStdString();
    platform::dialogs::SetDialogService(nullptr);

    EXPECT_GT(seen.progressItems, 0);
    EXPECT_GT(seen.barMaximum, 0);
    EXPECT_EQ(seen.barText, QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        << seen.report.join(u'\n').toStdString();
    EXPECT_EQ(seen.uploads, 1);
    EXPECT_TRUE(seen.backToTree);
    EXPECT_EQ(seen.result, 1);
    // The program's tree shows the app's new fill below the project after the run.
    EXPECT_FALSE(shows(seen.projectsBefore, QStringLiteral("Neue Prüfung")))
        << seen.projectsBefore.join(u'\n').toStdString();
    EXPECT_TRUE(shows(seen.projectsAfter, QStringLiteral("Neue Prüfung")))
        << seen.projectsAfter.join(u'\n').toStdString();

    // The project's fills alike on both sides, column by column, the conflict row untouched.
    librarytest::ExpectProjectsAlike(data, changes);
}
