// The checklist program's synchronisation command with the shipped library: the window shows
// modally without what the checklists do not use, an app connects, the user grants it with
// "Ja", the window holds the program's and the app's rows, its close button ends the show with
// 1, and closing the program finalises the library once.

#include "FakeApp.h"
#include "NetworkTestFixture.h"
#include "PellixComparison.h"
#include "PellixTestDatabases.h"

#include "checklists/ui/MainForm.h"
#include "checklists/ui/PellixStart.h"
#include "checklists/ui/SyncDllHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Cp1252.h"
#include "platform/widgets/RibbonItem.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QTreeView>

using namespace checklists;

namespace {

QWidget *topLevel(const QString &Name)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == Name)
            return widget;
    return nullptr;
}

// A copy of its own: texts of the library may lie in its constant data, which goes when the
// library is unloaded at the program's end.
QString deep(const QString &Text)
{
    return QString(Text.constData(), Text.size());
}

// Serves the program's event queue until Condition holds; false after 30 seconds.
bool serveUntil(const std::function<bool()> &Condition)
{
    for (int i = 0; i < 3000 && !Condition(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return Condition();
}

// The names of the tree's rows with their status texts, depth first.
void rowsOf(const QAbstractItemModel &Model, const QModelIndex &Parent, QStringList &Out)
{
    for (int row = 0; row < Model.rowCount(Parent); ++row) {
        const QModelIndex index = Model.index(row, 0, Parent);
        QStringList columns;
        for (int column = 0; column < Model.columnCount(Parent); ++column)
            columns << deep(Model.index(row, column, Parent).data().toString());
        Out << deep(columns.join(u'|'));
        rowsOf(Model, index, Out);
    }
}

} // namespace

TEST(PellixLibrarySyncFormTest, SynchronisationCommandShowsTheWindowWithTheGrantedAppsRows)
{
    ASSERT_TRUE(nettest::InPrivateNetworkNamespace())
        << "the library's network handler starts only inside scripts/lib/netns-run";
    for (const char *name : { "SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "XRDP_SESSION",
             "CHROME_REMOTE_DESKTOP_SESSION" })
        qunsetenv(name);
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/program");
    const QString data = dir.path() + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/Hilfe")));
    ASSERT_TRUE(QDir().mkpath(data));
    for (const char *page : { "FirstSteps_DE.htm", "FirstSteps_EN.htm" })
        QFile::copy(QStringLiteral(ZOK_PROGRAM_DIR "/Hilfe/") + QLatin1String(page),
            program + QStringLiteral("/Hilfe/") + QLatin1String(page));
    const QString registry = dir.path() + QStringLiteral("/registry.ini");
    {
        QFile file(registry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream(&file) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zok GmbH\\Installdir]\n"
                           << "Pellix2022=" << program << "/\n"
                           << "Pellix2022_Daten=" << data << "/\n";
    }
    qputenv("ZOK_REGISTRY_FILE", registry.toUtf8());
    qputenv("ZOK_MACHINE_REGISTRY_FILE", (dir.path() + QStringLiteral("/none.ini")).toUtf8());
    platform::registry::SetRegistryStore(nullptr);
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
        ASSERT_TRUE(serveUntil([] { return SyncDllHandler::IsInitialised(); }));
        // Runs inside the window's modal show.
        QTimer::singleShot(0, form, [&] {
            QWidget *window = topLevel(QStringLiteral("SyncForm"));
            ASSERT_TRUE(serveUntil([&] {
                window = topLevel(QStringLiteral("SyncForm"));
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
            ASSERT_TRUE(serveUntil([&] {
                ask = topLevel(QStringLiteral("SyncAskForm"));
                return ask && ask->isVisible();
            }));
            auto *yes = ask->findChild<QPushButton *>(QStringLiteral("Button2"));
            ASSERT_TRUE(yes);
            seen.question = deep(yes->text());
            yes->click();
            auto *tree = window->findChild<QTreeView *>(QStringLiteral("cxTreeList1"));
            ASSERT_TRUE(tree && tree->model());
            ASSERT_TRUE(serveUntil([&] {
                seen.rows.clear();
                rowsOf(*tree->model(), tree->rootIndex(), seen.rows);
                return seen.rows.contains(
                    QStringLiteral("Allgemeine Mustervorlage|Allgemeine Mustervorlage|identisch|"));
            }));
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
    platform::registry::SetRegistryStore(nullptr);
}
