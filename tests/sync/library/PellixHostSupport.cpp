/*
 * Sets up a throwaway installation, runs the checklist program inside the test process and steps
 * through its synchronisation window while that window is shown modally. Control is nested:
 * RunGranted calls RunPellix, whose main-window callback queues a step and then presses the
 * command, so the queued step runs from the event loop of the show it steers. Waiting is done by
 * serving events, which keeps the windows alive in the meantime. A fatal assertion leaves only the
 * function or lambda it stands in, so a guard object ends the show and later stages ask the test
 * for its failure state.
 */
#include "PellixHostSupport.h"

#include "FakeApp.h"
#include "PellixComparison.h"
#include "PellixTestDatabases.h"

#include "checklists/texts/Language.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/PellixStart.h"
#include "checklists/ui/SyncDllHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Cp1252.h"
#include "platform/widgets/RibbonItem.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaMethod>
#include <QPushButton>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

namespace pellixhost {

// Each early return leaves FReady false; it turns true only after the registry file is written and
// the environment names it.
Installation::Installation()
{
    for (const char *name : { "SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "XRDP_SESSION",
             "CHROME_REMOTE_DESKTOP_SESSION" })
        qunsetenv(name);
    const QString program = ProgramFolder();
    if (!FDir.isValid() || !QDir().mkpath(program + QStringLiteral("/Hilfe"))
        || !QDir().mkpath(DataFolder()))
        return;
    for (const char *page : { "FirstSteps_DE.htm", "FirstSteps_EN.htm" })
        QFile::copy(QStringLiteral(ZOK_PROGRAM_DIR "/Hilfe/") + QLatin1String(page),
            program + QStringLiteral("/Hilfe/") + QLatin1String(page));
    const QString registry = FDir.path() + QStringLiteral("/registry.ini");
    QFile file(registry);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    // The stream is a temporary: its destructor flushes the text at the end of this statement,
    // before the file is closed.
    QTextStream(&file) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zok GmbH\\Installdir]\n"
                       << "Pellix2022=" << program << "/\n"
                       << "Pellix2022_Daten=" << DataFolder() << "/\n";
    file.close();
    qputenv("ZOK_REGISTRY_FILE", registry.toUtf8());
    qputenv("ZOK_MACHINE_REGISTRY_FILE", (FDir.path() + QStringLiteral("/none.ini")).toUtf8());
    platform::registry::SetRegistryStore(nullptr);
    FReady = true;
}

Installation::~Installation()
{
    platform::registry::SetRegistryStore(nullptr);
}

QString Installation::LibraryLog() const
{
    // A log that can't be opened gives an empty string, the same result as an empty log.
    QFile log(DataFolder() + QStringLiteral("/Log/Logfile_Synchronisation.txt"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return platform::rtl::Cp1252ToString(log.readAll());
}

QWidget *TopLevel(const QString &Name)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == Name)
            return widget;
    return nullptr;
}

QString Deep(const QString &Text)
{
    // Building from pointer and length allocates and copies the characters; a plain QString copy
    // would go on pointing at the same data.
    return QString(Text.constData(), Text.size());
}

bool ServeUntil(const std::function<bool()> &Condition)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so one that already holds returns true without
    // serving any event. The limit is looked at only between passes: a handler that runs long
    // delays it.
    while (!Condition()) {
        if (timer.elapsed() > 60000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Nothing queued: the other threads get the processor meanwhile.
        QThread::msleep(1);
    }
    return true;
}

void RowsOf(const QAbstractItemModel &Model, const QModelIndex &Parent, QStringList &Out, int Level)
{
    // Rows are appended to Out, which is not cleared. A child at level 1 with the columns "A" and
    // "B" becomes "  A|B".
    for (int row = 0; row < Model.rowCount(Parent); ++row) {
        const QModelIndex index = Model.index(row, 0, Parent);
        QStringList columns;
        for (int column = 0; column < Model.columnCount(Parent); ++column)
            columns << Deep(Model.index(row, column, Parent).data().toString());
        Out << QString(2 * Level, u' ') + Deep(columns.join(u'|'));
        RowsOf(Model, index, Out, Level + 1);
    }
}

bool ClickRibbonItem(QObject *Item)
{
    if (!Item)
        return false;
    const QMetaObject *meta = Item->metaObject();
    // An unknown signal gives the index -1 and with it an invalid method, which the isValid test
    // below turns into false.
    const QMetaMethod click
        = meta->method(meta->indexOfSignal("Click(platform::widgets::RibbonItem*)"));
    // The argument is matched by its type name and passed as the address of the local pointer.
    // That address holds because the direct connection runs the slots before invoke returns.
    return click.isValid()
        && click.invoke(Item, Qt::DirectConnection,
            QGenericArgument("platform::widgets::RibbonItem*", &Item));
}

namespace {

// Ends the window's modal show when the step that holds it failed.
struct EndShowOnFailure
{
    // A reference to the caller's pointer: the guard is made while it is still null and sees the
    // window found later.
    QWidget *&window;
    ~EndShowOnFailure()
    {
        if (::testing::Test::HasFatalFailure() && window && window->isVisible())
            static_cast<QDialog *>(window)->reject();
    }
};

QWidget *shownWindow()
{
    QWidget *window = nullptr;
    ServeUntil([&] {
        window = TopLevel(QStringLiteral("SyncForm"));
        return window && window->isVisible();
    });
    // After a timeout the pointer may still name a hidden window, so visibility is tested again.
    return window && window->isVisible() ? window : nullptr;
}

void closeWithItsButton(QWidget *Window)
{
    // A failure here returns only from this helper; the caller's EndShowOnFailure then rejects the
    // window.
    ASSERT_TRUE(ClickRibbonItem(Window->findChild<QObject *>(QStringLiteral("WinClose"))));
}

bool pressCommand(checklists::TMainForm *Form)
{
    auto *command = Form->findChild<platform::widgets::RibbonButton *>(
        QStringLiteral("SynchronisationButton"));
    if (!command)
        return false;
    command->Press();
    return true;
}

} // namespace

void RunGranted(const GrantedShow &Show)
{
    const Installation installation;
    RunGranted(Show, installation);
}

void RunGranted(const GrantedShow &Show, const Installation &At)
{
    const Installation &installation = At;
    ASSERT_TRUE(installation.Ready());
    auto dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(dialogs);
    pellixtest::PellixTestDatabases appData;
    {
        pellixtest::PellixComparison comparison { appData };
        comparison.CreateAlike();
    }
    appData.App().Close();
    for (const auto &[path, bytes] : Show.AppFiles)
        ASSERT_TRUE(fakeapp::WriteFile(appData.Folder() + QLatin1Char('/') + path, bytes));

    // Declared out here because the queued step creates the app, while Ended still runs with it
    // connected after that step is over.
    std::unique_ptr<fakeapp::FakeApp> app;
    checklists::TPellixStartOptions options;
    options.ProgramFolder = installation.ProgramFolder();
    options.LibraryPath = QStringLiteral(ZOK_PROGRAM_DIR "/libSynchronisation.so");
    options.OnMainWindowShown = [&](checklists::TMainForm *form) {
        ASSERT_TRUE(ServeUntil([] { return checklists::SyncDllHandler::IsInitialised(); }));
        if (Show.FormLanguage != checklists::GetFormLanguage())
            checklists::ChangeFormLanguage(Show.FormLanguage);
        // Queued before the command is pressed: the press returns only when the show is over, so a
        // step queued after it would come too late.
        QTimer::singleShot(0, form, [&] {
            QWidget *window = nullptr;
            const EndShowOnFailure endShow { window };
            window = shownWindow();
            ASSERT_TRUE(window);
            if (Show.Shown)
                Show.Shown(window);
            // A fatal failure inside the Shown callback returns only from that callback, so it is
            // asked for here before an app connects.
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            app = std::make_unique<fakeapp::FakeApp>(
                appData.Folder(), "Tablet", "8d41c2e0-5f7a-4b39-9e21-0a1b2c3d4e5f");
            ASSERT_TRUE(app->Connect(fakeapp::FakeApp::Discover()));
            QWidget *ask = nullptr;
            ASSERT_TRUE(ServeUntil([&] {
                ask = TopLevel(QStringLiteral("SyncAskForm"));
                return ask && ask->isVisible();
            })) << "the question for the app did not show";
            if (Show.Asked)
                Show.Asked(ask);
            auto *yes = ask->findChild<QPushButton *>(QStringLiteral("Button2"));
            ASSERT_TRUE(yes);
            yes->click();
            auto *tree = window->findChild<QTreeView *>(QStringLiteral("cxTreeList1"));
            ASSERT_TRUE(tree && tree->model());
            QObject *start = window->findChild<QObject *>(QStringLiteral("btnStart"));
            ASSERT_TRUE(start);
            // The app's database is loaded beside the program's: the start command is offered.
            ASSERT_TRUE(ServeUntil([&] {
                // Read by property name, since the button is one of the library's own classes; a
                // missing property reads as false.
                return start->property("enabled").toBool() && tree->updatesEnabled()
                    && tree->model()->rowCount() > 0;
            }));
            if (Show.Granted)
                Show.Granted(window, tree);
            // The Granted callback may already have closed the window.
            if (window->isVisible())
                closeWithItsButton(window);
        });
        ASSERT_TRUE(pressCommand(form));
        if (Show.Ended && !::testing::Test::HasFatalFailure())
            Show.Ended(form);
        app.reset();
        form->close();
    };
    EXPECT_EQ(checklists::RunPellix(options), 0);
    // No message dialog is expected in the whole run: each one the scripted service recorded fails
    // the test with its text.
    for (const auto &call : dialogs->Calls())
        ADD_FAILURE() << "dialog: " << call.text.toStdString();
    platform::dialogs::SetDialogService(nullptr);
}

void ShowAgain(checklists::TMainForm *Form, const std::function<void(QWidget *Window)> &Body)
{
    // Same order as in RunGranted: queue first, then press. The references captured here stay
    // valid because the press lasts as long as the show.
    QTimer::singleShot(0, Form, [&] {
        QWidget *window = nullptr;
        const EndShowOnFailure endShow { window };
        window = shownWindow();
        ASSERT_TRUE(window);
        Body(window);
        if (window->isVisible())
            closeWithItsButton(window);
    });
    ASSERT_TRUE(pressCommand(Form));
}

} // namespace pellixhost
