// A synchronisation from the checklist program's command with the shipped library and an app
// on the network: the user grants the app with "Ja", chooses "Automatisch auswählen" for all
// projects, turns a second conflict row to the program with its buttons, starts the run,
// watches the run page fill and presses "OK". The database the app was sent back then holds
// the project's fills and pictures as the program does, column by column and byte for byte,
// the turned row holds the app's text on both sides, the conflict row left alone keeps each
// side's text, and the program's project tree shows the app's fill.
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
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

using namespace checklists;
using namespace pellixtest;

using pellixhost::Deep;
using pellixhost::ServeUntil;
using pellixhost::TopLevel;

namespace {

const QByteArray DeviceId("2f6c8e14-93ab-4d57-b0c1-7e5d2a9f3b60");
// The caption of the second row changed on both sides, whose direction the user chooses.
const QString TurnedCaption = QStringLiteral("Zweiter Konflikt");
// The tree's column of the selection buttons.
constexpr int SelectionColumn = 3;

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

// The row of the comparison tree whose name shows Caption, expanding the tree level by level
// (the window loads a row's children when it is expanded); invalid when there is none.
QModelIndex findRow(QTreeView *Tree, const QString &Caption)
{
    const QAbstractItemModel *model = Tree->model();
    for (int level = 0; level < 10; ++level) {
        QModelIndexList open { QModelIndex() };
        while (!open.isEmpty()) {
            const QModelIndex parent = open.takeFirst();
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                if (index.data().toString().contains(Caption))
                    return index;
                if (Tree->isExpanded(index))
                    open << index;
                else if (model->hasChildren(index))
                    Tree->expand(index);
            }
        }
        if (!treeIdle(Tree))
            break;
    }
    return {};
}

// Clicks the left or the right of a row's two selection buttons where the tree draws them:
// side by side in the selection cell, left of the square of the row's height (at least 20)
// and its margin.
void clickSelectButton(QTreeView *Tree, const QModelIndex &Row, bool Right)
{
    const QModelIndex cell = Row.siblingAtColumn(SelectionColumn);
    Tree->scrollTo(cell);
    QApplication::processEvents();
    const QRect rect = Tree->visualRect(cell);
    ASSERT_TRUE(Tree->viewport()->rect().contains(rect)) << "the button cell is shown";
    const int h = std::max(rect.height(), 20);
    const int margin = std::max(2 * std::max(int(std::lround(h / 20.0)), 1), 2);
    const int area = rect.width() - h - margin;
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {},
        QPoint(rect.left() + (Right ? 3 * area / 4 : area / 4), rect.center().y()));
    ASSERT_TRUE(treeIdle(Tree));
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
    // A second row changed on both sides, under a caption of its own.
    const QString turned = changes.rows[5];
    data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Host 2', [Text] = ?2, "
                                       "%1, %2 WHERE [UniqueID] = ?1")
                            .arg(LaterStamp(QStringLiteral("ChangedData")),
                                LaterStamp(QStringLiteral("ChangedDataServer"))),
        { turned, TurnedCaption });
    data.App().Execute(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Gerät 2', [Text] = ?2, "
                                      "%1 WHERE [UniqueID] = ?1")
                           .arg(LaterStamp(QStringLiteral("ChangedData"), 2)),
        { turned, TurnedCaption });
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
            // The second conflict row is sent to the app with its right button, then turned
            // to the program with its left one; the first conflict row is left alone.
            const QModelIndex row = findRow(tree, TurnedCaption);
            ASSERT_TRUE(row.isValid()) << [&] {
                QStringList rows;
                pellixhost::RowsOf(*tree->model(), {}, rows);
                return rows.join(u'\n').toStdString();
            }();
            ASSERT_NO_FATAL_FAILURE(clickSelectButton(tree, row, true));
            ASSERT_NO_FATAL_FAILURE(clickSelectButton(tree, row, false));
            // The list design only the program has lies outside the projects: it is chosen with
            // its own button.
            const QModelIndex list = findRow(tree, QStringLiteral("Neue Vorlage"));
            ASSERT_TRUE(list.isValid());
            ASSERT_NO_FATAL_FAILURE(clickSelectButton(tree, list, false));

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
    // Both databases alike, column by column and picture by picture, but for the conflict row
    // left alone; the turned row went to the program: the app's text on both sides. A second
    // comparison finds the conflict row alone.
    librarytest::ConvertStamps(data.Host(), false);
    changes.CheckTables(data);
    const QString note = QStringLiteral("SELECT [Note] FROM [Checklists] WHERE [UniqueID] = ?1");
    EXPECT_EQ(data.HostRows(note, { turned }), QStringList { "Gerät 2" });
    EXPECT_EQ(data.AppRows(note, { turned }), QStringList { "Gerät 2" });
    data.App().Close();
    changes.CheckComparison(comparison);
}
