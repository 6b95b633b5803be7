// The checklist program's synchronisation command with the shipped library: the window shows
// modally without what the checklists do not use, an app connects, the user grants it with
// "Ja", the window holds the program's and the app's rows, its close button ends the show with
// 1, and closing the program finalises the library once.

#include "FakeApp.h"
#include "NetworkTestFixture.h"
#include "PellixComparison.h"
#include "PellixHostSupport.h"
#include "PellixTestDatabases.h"

#include "checklists/ui/MainForm.h"
#include "checklists/ui/PellixStart.h"
#include "checklists/ui/SyncDllHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Cp1252.h"
#include "platform/widgets/RibbonItem.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

using namespace checklists;

using pellixhost::Deep;
using pellixhost::ServeUntil;
using pellixhost::TopLevel;

namespace {

// The rows of the tree, depth first, without their indentation.
void rowsOf(const QAbstractItemModel &Model, const QModelIndex &Parent, QStringList &Out)
{
    pellixhost::RowsOf(Model, Parent, Out);
    for (QString &row : Out)
        row = row.trimmed();
}

} // namespace

TEST(PellixLibrarySyncFormTest, SynchronisationCommandShowsTheWindowWithTheGrantedAppsRows)
{
    ASSERT_TRUE(nettest::InPrivateNetworkNamespace())
        << "the library's network handler starts only inside scripts/lib/netns-run";
    const pellixhost::Installation installation;
    ASSERT_TRUE(installation.Ready());
    const QString program = installation.ProgramFolder();
    const QString data = installation.DataFolder();
    auto dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(dialogs);

    // The app's database holds a project and the sample lists; the program makes its own new
    // database with the sample lists. The fake app serves the app's folder.
    pellixtest::PellixTestDatabases appData;
    {
        pellixtest::PellixComparison comparison { appData };
        comparison.CreateAlike();
    }
    appData.App().Close();

    struct
    {
        bool modal = false;
        QStringList shownHidden;
        QString question;
        QStringList rows;
        int result = -1;
    } seen;
    std::unique_ptr<fakeapp::FakeApp> app;
    bool pressReturned = false;
    TPellixStartOptions options;
    options.ProgramFolder = program;
    options.LibraryPath = QStringLiteral(ZOK_PROGRAM_DIR "/libSynchronisation.so");
    options.OnMainWindowShown = [&](TMainForm *form) {
        auto *command = form->findChild<platform::widgets::RibbonButton *>(
            QStringLiteral("SynchronisationButton"));
        ASSERT_TRUE(command);
        ASSERT_TRUE(ServeUntil([] { return SyncDllHandler::IsInitialised(); }));
        // Runs inside the window's modal show. A step that fails ends the show, so the test
        // reports it instead of waiting in the window for good.
        QTimer::singleShot(0, form, [&] {
            QWidget *window = nullptr;
            struct EndShowOnFailure
            {
                QWidget *&window;
                ~EndShowOnFailure()
                {
                    if (::testing::Test::HasFatalFailure() && window && window->isVisible())
                        static_cast<QDialog *>(window)->reject();
                }
            } endShow { window };
            window = TopLevel(QStringLiteral("SyncForm"));
            ASSERT_TRUE(ServeUntil([&] {
                window = TopLevel(QStringLiteral("SyncForm"));
                return window && window->isVisible();
            }));
            seen.modal = window->isModal();
            for (const char *name :
                { "LabelHelpSyncFile", "LabelHelpDropbox", "cxLabel3", "AutoSort" })
                if (QWidget *hidden = window->findChild<QWidget *>(QLatin1String(name));
                    !hidden || !hidden->isHidden())
                    seen.shownHidden << QLatin1String(name);
            // The ribbon's items belong to the library's own widget classes: read by property.
            for (const char *name :
                { "BtnAddDropbox", "BtnSelectFile", "btnTxts", "btnCompare", "btnDelete" })
                if (QObject *item = window->findChild<QObject *>(QLatin1String(name));
                    !item || item->property("visible").toBool())
                    seen.shownHidden << QLatin1String(name);
            // An item the checklists keep, read the same way.
            if (QObject *start = window->findChild<QObject *>(QStringLiteral("btnStart"));
                !start || !start->property("visible").toBool())
                seen.shownHidden << QStringLiteral("btnStart missing");
            app = std::make_unique<fakeapp::FakeApp>(
                appData.Folder(), "Tablet", "8d41c2e0-5f7a-4b39-9e21-0a1b2c3d4e5f");
            ASSERT_TRUE(app->Connect(fakeapp::FakeApp::Discover()));
            QWidget *ask = nullptr;
            ASSERT_TRUE(ServeUntil([&] {
                ask = TopLevel(QStringLiteral("SyncAskForm"));
                return ask && ask->isVisible();
            })) << "the question for the app did not show";
            auto *yes = ask->findChild<QPushButton *>(QStringLiteral("Button2"));
            ASSERT_TRUE(yes);
            seen.question = Deep(yes->text());
            yes->click();
            auto *tree = window->findChild<QTreeView *>(QStringLiteral("cxTreeList1"));
            ASSERT_TRUE(tree && tree->model());
            ASSERT_TRUE(ServeUntil([&] {
                seen.rows.clear();
                rowsOf(*tree->model(), tree->rootIndex(), seen.rows);
                return seen.rows.contains(
                    QStringLiteral("Allgemeine Mustervorlage|Allgemeine Mustervorlage|identisch|"));
            })) << seen.rows.join(QLatin1Char('\n')).toStdString();
            auto *dialog = static_cast<QDialog *>(window);
            QObject::connect(dialog, &QDialog::finished, [&](int Result) { seen.result = Result; });
            // The window's close button on its ribbon (an item of the library's own widgets:
            // reached through its signal by name).
            QObject *close = window->findChild<QObject *>(QStringLiteral("WinClose"));
            ASSERT_TRUE(close);
            const QMetaObject *meta = close->metaObject();
            const QMetaMethod click
                = meta->method(meta->indexOfSignal("Click(platform::widgets::RibbonItem*)"));
            ASSERT_TRUE(click.isValid());
            ASSERT_TRUE(click.invoke(close, Qt::DirectConnection,
                QGenericArgument("platform::widgets::RibbonItem*", &close)));
        });
        command->Press();
        pressReturned = true;
        app.reset();
        form->close();
    };
    EXPECT_EQ(RunPellix(options), 0);
    EXPECT_TRUE(pressReturned);
    for (const auto &call : dialogs->Calls())
        ADD_FAILURE() << "dialog: " << call.text.toStdString();
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.shownHidden.isEmpty()) << seen.shownHidden.join(u' ').toStdString();
    EXPECT_EQ(seen.question, QStringLiteral("Ja"));
    // Rows of both sides: the app's project, the program's own lists, a sample list on both.
    for (const char *row : { "Neubau Halle 3|Neubau Halle 3|nur auf Gerät|",
             "01 Objektbegehung - Baulicher Brandschutz|01 Objektbegehung - Baulicher "
             "Brandschutz|nur lokal|",
             "Allgemeine Mustervorlage|Allgemeine Mustervorlage|identisch|" })
        EXPECT_TRUE(seen.rows.contains(QString::fromUtf8(row)))
            << row << "\n"
            << seen.rows.join(u'\n').toStdString();
    EXPECT_EQ(seen.result, 1);
    EXPECT_FALSE(SyncDllHandler::IsLoaded());
    QFile log(data + QStringLiteral("/Log/Logfile_Synchronisation.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = platform::rtl::Cp1252ToString(log.readAll());
    EXPECT_EQ(text.count(QLatin1String("Programmstart")), 1);
    EXPECT_EQ(text.count(QLatin1String("Programmende")), 1);
    platform::dialogs::SetDialogService(nullptr);
}
