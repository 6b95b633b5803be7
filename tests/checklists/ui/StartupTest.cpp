#include "checklists/ui/PellixStart.h"

#include "db/DatabaseHandler.h"
#include "checklists/model/CheckListNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/texts/Language.h"
#include "checklists/ui/Brevand.h"
#include "checklists/ui/CheckListEditPage.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/SyncDllHandler.h"
#include "checklists/ui/TbleForm.h"
#include "platform/widgets/Ribbon.h"
#include "tests/checklists/ui/UiTestFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace checklists;
using uitest::fakeLibrary;
using uitest::fakeLog;

namespace {

class StartupTest : public uitest::UiTest
{
protected:
    QList<platform::dialogs::TDialogCall> messages() const
    {
        QList<platform::dialogs::TDialogCall> found;
        for (const auto &call : dialogs->Calls()) {
            if (call.operation == platform::dialogs::TDialogCall::ShowMessage)
                found.append(call);
        }
        return found;
    }
};

// The ribbon items of every tab that do not get the room they need or reach past the ribbon.
QStringList cutOffItems(TMainForm *form)
{
    QStringList cut;
    platform::widgets::Ribbon *ribbon = form->RibbonMenu();
    platform::widgets::RibbonTab *active = ribbon->ActiveTab();
    for (platform::widgets::RibbonTab *tab : ribbon->Tabs()) {
        ribbon->SetActiveTab(tab);
        QApplication::processEvents();
        for (platform::widgets::RibbonItem *item : ribbon->AllItems()) {
            if (item->ParentItem() || !ribbon->IsItemVisibleForUser(item))
                continue;
            QWidget *widget = ribbon->ItemWidget(item);
            const QRect bounds = ribbon->ItemBounds(item);
            bool fits = bounds.right() < ribbon->width()
                && widget->width() >= widget->minimumSizeHint().width();
            for (const QWidget *part : widget->findChildren<QWidget *>())
                fits = fits
                    && (part->isHidden() || part->width() >= part->minimumSizeHint().width());
            if (!fits)
                cut << item->objectName();
        }
    }
    ribbon->SetActiveTab(active);
    return cut;
}

QString caption(TMainForm *form, const char *item)
{
    return form->RibbonMenu()->FindItem(QLatin1String(item))->Caption();
}

TEST_F(StartupTest, StartsInEitherLanguageAndEndsWhenTheMainWindowCloses)
{
    struct Case
    {
        int formIndex;
        const char *secondSplash;
        const char *saveCaption;
        const char *otherSaveCaption;
        const char *title;
        const char *picture;
    };
    const Case cases[] = {
        { 0, "Erstelle Nutzeroberfläche ...", "Speichern", "Save", "Pellix 2022 (Einzelplatz)",
            "main-window-de.png" },
        { 1, "Create user interface ...", "Save", "Speichern", "Pellix 2022 (Single-User)",
            "main-window-en.png" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formIndex);
        TearDown();
        SetUp();
        writeLanguages(c.formIndex, 0);
        QStringList splash;
        bool checked = false;
        TPellixStartOptions options;
        options.ProgramFolder = programDir();
        options.LibraryPath = fakeLibrary("complete");
        options.OnSplashCaption = [&](const QString &text) { splash << text; };
        options.OnMainWindowShown = [&](TMainForm *form) {
            checked = true;
            EXPECT_EQ(form->windowTitle(), QLatin1String(c.title));
            // The sample content is in the new database and in the design tree.
            int lists = 0;
            for (const TStruktureItemNode *node : form->NodeHash())
                lists += node->Kind() == stkList ? 1 : 0;
            EXPECT_EQ(lists, 17);
            EXPECT_GE(form->NodeHash().size(), 18);
            EXPECT_EQ(form->TmplRoot()->Count(), 1);
            EXPECT_TRUE(form->TmplRoot()->Items(0)->HasChildren());
            EXPECT_FALSE(form->ProjTree()->isHidden());
            EXPECT_TRUE(form->TmplTree()->isHidden());
            EXPECT_EQ(form->ProjTree()->model()->rowCount({}), 1);
            EXPECT_EQ(
                form->TmplTree()->model()->rowCount(form->TmplTree()->model()->index(0, 0, {})), 1);
            EXPECT_EQ(caption(form, "EditSaveButton"), QLatin1String(c.saveCaption));
            EXPECT_FALSE(form->findChild<QTextBrowser *>(QStringLiteral("FirstSteps"))
                             ->toPlainText()
                             .isEmpty());
            // The library was started for checklist data and answered "not ready".
            EXPECT_EQ(fakeLog().initialiseVersion, 4);
            EXPECT_FALSE(SyncDllHandler::IsInitialised());

            QApplication::processEvents();
            EXPECT_EQ(cutOffItems(form).join(QLatin1Char(' ')).toStdString(), "");
            form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + QLatin1Char('/')
                + QLatin1String(c.picture));

            // A switch of the user-interface language relabels the ribbon.
            SetLanguages(c.formIndex == 0 ? LanguageEnglish : LanguageGerman, LanguageGerman);
            EXPECT_EQ(caption(form, "EditSaveButton"), QLatin1String(c.otherSaveCaption));
            // And the start page's first steps, at once.
            EXPECT_EQ(form->findChild<QTextBrowser *>(QStringLiteral("FirstSteps"))
                          ->source()
                          .fileName(),
                QLatin1String(c.formIndex == 0 ? "FirstSteps_EN.htm" : "FirstSteps_DE.htm"));
            SetLanguages(c.formIndex == 0 ? LanguageGerman : LanguageEnglish, LanguageGerman);
            form->close();
        };
        EXPECT_EQ(RunPellix(options), 0);
        EXPECT_TRUE(checked);
        EXPECT_EQ(splash,
            (QStringList { QStringLiteral("Initialize ..."), QString::fromUtf8(c.secondSplash) }));
        EXPECT_TRUE(QFileInfo::exists(dataDir() + QStringLiteral("/Data.db3")));
        EXPECT_TRUE(messages().isEmpty());
        // The library was finalised and freed at the end.
        EXPECT_EQ(fakeLog().finalizeCalls, 1);
        EXPECT_FALSE(SyncDllHandler::IsLoaded());
        EXPECT_EQ(MainForm, nullptr);
    }
}

TEST_F(StartupTest, FailedFolderDiscoveryShowsOneMessageAndEndsWithoutTheMainWindow)
{
    forgetDataFolder();
    QStringList splash;
    bool shown = false;
    TPellixStartOptions options;
    options.ProgramFolder = programDir();
    options.LibraryPath = fakeLibrary("complete");
    options.OnSplashCaption = [&](const QString &text) { splash << text; };
    options.OnMainWindowShown = [&](TMainForm *) { shown = true; };
    EXPECT_NE(RunPellix(options), 0);
    EXPECT_FALSE(shown);
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(splash, QStringList { QStringLiteral("Initialize ...") });
    EXPECT_FALSE(QFileInfo::exists(dataDir() + QStringLiteral("/Data.db3")));
    EXPECT_EQ(fakeLog().finalizeCalls, 1);
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->objectName().toStdString();
}

TEST_F(StartupTest, LibraryWithoutARequiredExportEndsTheStartWithItsMessage)
{
    QStringList splash;
    TPellixStartOptions options;
    options.ProgramFolder = programDir();
    options.LibraryPath = fakeLibrary("no_finalize");
    options.OnSplashCaption = [&](const QString &text) { splash << text; };
    EXPECT_NE(RunPellix(options), 0);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(
        messages().first().text, QStringLiteral("Couldn't find Finalize in libSynchronisation.so"));
    // The start ends before the splash window.
    EXPECT_TRUE(splash.isEmpty());
    EXPECT_FALSE(SyncDllHandler::IsLoaded());
}

TEST_F(StartupTest, WithoutTheLibraryTheProgramRunsAndSaysSynchronisationIsNotReady)
{
    TPellixStartOptions options;
    options.ProgramFolder = programDir();
    options.LibraryPath = fakeLibrary("missing");
    options.OnMainWindowShown = [&](TMainForm *form) {
        qobject_cast<platform::widgets::RibbonButton *>(
            form->RibbonMenu()->FindItem(QStringLiteral("SynchronisationButton")))
            ->Press();
        form->close();
    };
    EXPECT_EQ(RunPellix(options), 0);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(
        messages().first().text.startsWith(QStringLiteral("Die Synchronisdation ist nicht")));
    EXPECT_EQ(messages().first().kind, platform::dialogs::TMessageKind::Error);
}

TEST_F(StartupTest, AnInitialisedLibraryShowsItsWindowInTheFormLanguage)
{
    uitest::fakeLog().initialiseResult = 1;
    TPellixStartOptions options;
    options.ProgramFolder = programDir();
    options.LibraryPath = fakeLibrary("complete");
    options.OnMainWindowShown = [&](TMainForm *form) {
        qobject_cast<platform::widgets::RibbonButton *>(
            form->RibbonMenu()->FindItem(QStringLiteral("SynchronisationButton")))
            ->Press();
        form->close();
    };
    EXPECT_EQ(RunPellix(options), 0);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(uitest::fakeLog().showFormModalCalls, 1);
    EXPECT_EQ(uitest::fakeLog().lastLanguage, GetFormLanguage());
}

TEST_F(StartupTest, TheUpdaterStartsWhenTheWindowIsShown)
{
    const QString update = dataDir() + QStringLiteral("/Update");
    ASSERT_TRUE(QDir().mkpath(update));
    QFile updater(update + QStringLiteral("/ZokUpdate"));
    ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
    updater.close();
    QFile registry(registryFile());
    ASSERT_TRUE(registry.open(QIODevice::Append | QIODevice::Text));
    QTextStream(&registry) << "Update=" << update << "\n";
    registry.close();

    TPellixStartOptions options;
    options.ProgramFolder = programDir();
    options.LibraryPath = fakeLibrary("complete");
    options.OnMainWindowShown = [&](TMainForm *form) { form->close(); };
    EXPECT_EQ(RunPellix(options), 0);
    QList<platform::dialogs::TDialogCall> started;
    for (const auto &call : dialogs->Calls())
        if (call.operation == platform::dialogs::TDialogCall::StartProgram)
            started << call;
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].text, update + QStringLiteral("/ZokUpdate"));
    EXPECT_EQ(started[0].args,
        (QStringList { QCoreApplication::applicationFilePath(), "SoftStart", "German" }));
}

// A hyphenation dictionary that is a named pipe: opening it waits for a writer, so the test
// sees when the loader opens it and decides when the load ends.
class DictionaryPipe
{
public:
    DictionaryPipe()
        : FPath(QFile::encodeName(FDir.filePath(QStringLiteral("hyph_de_DE.dic"))))
    {
        FMade = mkfifo(FPath.constData(), 0600) == 0;
        qputenv("ZOK_HYPHEN_DIR", QFile::encodeName(FDir.path()));
    }
    ~DictionaryPipe()
    {
        // A loader that has not opened the pipe yet finds a plain file; one that waits on it
        // gets an empty file.
        const QByteArray waiting = FPath + ".pipe";
        const QByteArray plain = FPath + ".plain";
        if (FMade && link(FPath.constData(), waiting.constData()) == 0) {
            QFile(QFile::decodeName(plain)).open(QIODevice::WriteOnly);
            rename(plain.constData(), FPath.constData());
            const int fd = ::open(waiting.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        qunsetenv("ZOK_HYPHEN_DIR");
    }
    bool Made() const { return FMade; }

    // Waits up to ms (running the event loop) for the loader to open the pipe, then hands it
    // a small dictionary. False when no loader came.
    bool FeedLoader(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        do {
            const int fd = ::open(FPath.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                const char patterns[] = "UTF-8\nn1a\n";
                const bool written = ::write(fd, patterns, sizeof patterns - 1) > 0;
                ::close(fd);
                return written;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(5);
        } while (timer.elapsed() < ms);
        return false;
    }

private:
    QTemporaryDir FDir;
    QByteArray FPath;
    bool FMade = false;
};

// The hyphenation dictionary takes a second core for seconds: it is read once the main window
// has been drawn, not while the program starts, and still before the entry editor needs it.
// A process loads each dictionary once: this test needs a process of its own, as ctest gives
// every test.
TEST_F(StartupTest, TheHyphenationDictionaryLoadsOnceTheMainWindowIsDrawn)
{
    DictionaryPipe dictionary;
    ASSERT_TRUE(dictionary.Made());
    TPellixStartOptions options;
    options.ProgramFolder = programDir();
    options.LibraryPath = fakeLibrary("complete");
    bool duringStart = false;
    bool afterDrawing = false;
    int captions = 0;
    options.OnSplashCaption = [&](const QString &) {
        if (++captions == 2)
            duringStart = dictionary.FeedLoader(1000);
    };
    options.OnMainWindowShown = [&](TMainForm *form) {
        afterDrawing = dictionary.FeedLoader(10000);
        form->close();
    };
    EXPECT_EQ(RunPellix(options), 0);
    EXPECT_EQ(captions, 2);
    EXPECT_FALSE(duringStart);
    EXPECT_TRUE(afterDrawing);
}

// The row-layout dialog and the entry editor are not made at the start: the first window
// shows neither. A list page opens them all the same, and the start's end frees them.
TEST_F(StartupTest, TheLayoutDialogAndTheEntryEditorAreMadeWhenAPageFirstOpensThem)
{
    TPellixStartOptions options;
    options.ProgramFolder = programDir();
    options.LibraryPath = fakeLibrary("complete");
    bool shown = false;
    bool editorShown = false;
    options.OnMainWindowShown = [&](TMainForm *form) {
        EXPECT_EQ(TbleForm, nullptr);
        EXPECT_EQ(Brevand, nullptr);
        EXPECT_TRUE(HasLayoutForm());
        TStruktureItemNode *sample = nullptr;
        for (TStruktureItemNode *n : form->NodeHash())
            if (n->Kind() == stkList)
                sample = n;
        ASSERT_NE(sample, nullptr);
        form->OpenStrukture(sample, false, QString(), 0);
        TCheckListEditPage *page = form->DesignPage(sample->ID());
        ASSERT_NE(page, nullptr);
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (TbleForm && TbleForm->isVisible()) {
                shown = true;
                TbleForm->reject();
            }
        });
        timer.start(5);
        page->ShowLayoutDialog(false, teNormal, -1);
        timer.stop();
        EXPECT_NE(TbleForm, nullptr);
        EXPECT_EQ(LayoutForm(), TbleForm);

        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (Brevand && Brevand->isVisible()) {
                editorShown = true;
                Brevand->reject();
            }
        });
        // An entry with column values of the sample list.
        for (TTreeListNode *n : page->Tree()->Nodes().AllNodes())
            if (auto *entry = dynamic_cast<TCheckListNode *>(n);
                entry && entry->ItemType() == citEntry) {
                page->Tree()->SetFocusedNode(entry);
                break;
            }
        timer.start(5);
        page->Edit(0, nullptr);
        timer.stop();
        ASSERT_NE(Brevand, nullptr);
        form->close();
    };
    EXPECT_EQ(RunPellix(options), 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(editorShown);
    EXPECT_EQ(TbleForm, nullptr);
    EXPECT_EQ(Brevand, nullptr);
    EXPECT_FALSE(HasLayoutForm());
}

TEST_F(StartupTest, AFinishedRunOfTheLibraryReloadsTheTrees)
{
    TPellixStartOptions options;
    options.ProgramFolder = programDir();
    options.LibraryPath = fakeLibrary("complete");
    int before = -1;
    int after = -1;
    options.OnMainWindowShown = [&](TMainForm *form) {
        before = form->ProjRoot()->Count();
        // A record the library wrote into the host database.
        ChecklistDatabase->ExecSQL(QStringLiteral(
            "INSERT INTO Strukture ([ParentID], [Type], [Text], [State]) VALUES (-2, 1, "
            "'Baustelle Nord', 0)"));
        void *handle = dlopen(
            QFileInfo(fakeLibrary("complete")).absoluteFilePath().toLocal8Bit().constData(),
            RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        auto raise = reinterpret_cast<FakeRaiseStateProc>(dlsym(handle, "FakeRaiseState"));
        dlclose(handle);
        raise(syncFinished);
        EXPECT_TRUE(uitest::waitFor([] { return fakeLog().threadDone.load(); }, 5000));
        after = form->ProjRoot()->Count();
        ASSERT_EQ(after, before + 1);
        EXPECT_EQ(form->ProjRoot()->Items(0)->Texts(0), QStringLiteral("Baustelle Nord"));
        EXPECT_EQ(
            form->ProjTree()->model()->rowCount(form->ProjTree()->model()->index(0, 0, {})), after);
        form->close();
    };
    EXPECT_EQ(RunPellix(options), 0);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 1);
}

} // namespace

namespace {

// A file in place of the database that is no database: the start ends with one message that
// names the file and says what to do, captioned with the program's title, while the splash
// window shows its first step and before any other window.
TEST_F(StartupTest, ADatabaseFileThatIsNoDatabaseNamesTheFileAndWhatToDo)
{
    writeLanguages(0, 0);
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    const QString file = dataDir() + QStringLiteral("/Data.db3");
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
    }
    bool shown = false;
    QStringList splash;
    TPellixStartOptions options;
    options.ProgramFolder = programDir();
    options.LibraryPath = fakeLibrary("complete");
    options.OnSplashCaption = [&](const QString &text) {
        splash << text;
        // The database opens while the splash shows; its message comes after this step.
        EXPECT_TRUE(messages().isEmpty()) << text.toStdString();
    };
    options.OnMainWindowShown = [&](TMainForm *) { shown = true; };
    EXPECT_NE(RunPellix(options), 0);
    EXPECT_FALSE(shown);
    EXPECT_EQ(splash, QStringList { QStringLiteral("Initialize ...") });
    ASSERT_EQ(messages().size(), 1);
    const platform::dialogs::TDialogCall message = messages().first();
    EXPECT_TRUE(
        message.text.contains(QDir::toNativeSeparators(file)) || message.text.contains(file))
        << message.text.toStdString();
    // What to do; the options with the user's language are not read yet.
    EXPECT_TRUE(message.text.contains(QStringLiteral("Datensicherung"))
        || message.text.contains(QStringLiteral("from a backup")))
        << message.text.toStdString();
    EXPECT_TRUE(message.caption.startsWith(QStringLiteral("Pellix")))
        << message.caption.toStdString();
    // The file is left as it was for the user to restore or rename.
    EXPECT_EQ(QFileInfo(file).size(), 4096);
}

// An error that escapes a window's handler while the program runs does not end the program:
// it is shown with the program's caption, and the window goes on until the user closes it.
TEST_F(StartupTest, AnErrorThatEscapesAHandlerIsShownAndTheProgramGoesOn)
{
    bool stillOpen = false;
    TPellixStartOptions options;
    options.ProgramFolder = programDir();
    options.LibraryPath = fakeLibrary("complete");
    options.OnMainWindowShown = [&](TMainForm *form) {
        QTimer::singleShot(0, form, [&stillOpen, form] {
            stillOpen = form->isVisible() && MainForm == form;
            form->close();
        });
        throw std::runtime_error("Probe: a handler failed");
    };
    EXPECT_EQ(RunPellix(options), 0);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages().first().text, QStringLiteral("Probe: a handler failed"));
    EXPECT_TRUE(messages().first().caption.startsWith(QStringLiteral("Pellix")))
        << messages().first().caption.toStdString();
    EXPECT_EQ(MainForm, nullptr);
}

} // namespace
