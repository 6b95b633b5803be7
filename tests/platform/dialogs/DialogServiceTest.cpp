/*
 * Tests the dialog service on three levels: a scripted service that records calls and answers from
 * queues, the replaceable global service and title, and the Qt service with real modal windows. A
 * Qt box or chooser blocks its caller, so these tests start a QTimer first; it fires inside the
 * window's own event loop, finds the active modal widget, reads it and closes it. Without that
 * driver the call would wait for a user. The last fixture points HOME and the working folder
 * elsewhere for the whole process and puts them back afterwards.
 */
#include "platform/dialogs/DialogService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace platform::dialogs;

namespace {

TEST(ScriptedDialogServiceTest, RecordsCallsAndAnswersFromItsQueues)
{
    TScriptedDialogService service;
    service.ShowMessage("Saved.", "Pellix", TMessageKind::Information);

    // No script: the call's default button.
    EXPECT_EQ(service.Ask("Delete?", "", { TDialogResult::Yes, TDialogResult::No },
                  TDialogResult::No, TMessageKind::Question),
        TDialogResult::No);
    // Queued answers are used up first, in order; after that the service's default answer replaces
    // the call's own default button. Three calls against two queued answers therefore give Yes,
    // Retry and then Cancel, although each call passes No.
    service.AddAnswer(TDialogResult::Yes);
    service.AddAnswer(TDialogResult::Retry);
    service.SetDefaultAnswer(TDialogResult::Cancel);
    const QList<TDialogResult> expected
        = { TDialogResult::Yes, TDialogResult::Retry, TDialogResult::Cancel };
    for (TDialogResult answer : expected)
        EXPECT_EQ(service.Ask("Again?", "c", {}, TDialogResult::No, TMessageKind::Warning), answer);

    service.AddPath("/tmp/a.zoks");
    EXPECT_EQ(service.ChooseOpenFile("Open", "/tmp", "Sync|*.zoks"), "/tmp/a.zoks");
    EXPECT_EQ(service.ChooseFolder("Folder", "/tmp"), ""); // nothing scripted: cancelled
    // The scripted result makes StartProgram report a failure; the call is still recorded with its
    // arguments.
    service.SetStartResult(false);
    EXPECT_FALSE(service.StartProgram("/usr/bin/updater", { "--quiet" }));

    // A list of the test's own, so the ClearCalls at the end does not empty what is being checked.
    const QList<TDialogCall> calls = service.Calls();
    // One message, one unscripted question, three scripted ones, two choosers and one program
    // start make eight, so the indexes 5 to 7 below are the open chooser, the folder chooser and
    // the program.
    ASSERT_EQ(calls.size(), 8);
    EXPECT_EQ(calls[0].operation, TDialogCall::ShowMessage);
    EXPECT_EQ(calls[0].text, "Saved.");
    EXPECT_EQ(calls[0].caption, "Pellix");
    EXPECT_EQ(calls[0].kind, TMessageKind::Information);
    EXPECT_EQ(calls[1].operation, TDialogCall::Ask);
    EXPECT_EQ(calls[1].buttons, QList<TDialogResult>({ TDialogResult::Yes, TDialogResult::No }));
    EXPECT_EQ(calls[1].defaultButton, TDialogResult::No);
    EXPECT_EQ(calls[1].kind, TMessageKind::Question);
    EXPECT_EQ(calls[5].operation, TDialogCall::ChooseOpenFile);
    EXPECT_EQ(calls[5].filter, "Sync|*.zoks");
    // The call named no filter index; the recorded 1 shows that the first filter is offered by
    // default and that filters count from 1.
    EXPECT_EQ(calls[5].filterIndex, 1);
    EXPECT_EQ(calls[6].operation, TDialogCall::ChooseFolder);
    EXPECT_EQ(calls[7].operation, TDialogCall::StartProgram);
    EXPECT_EQ(calls[7].args, QStringList { "--quiet" });
    service.ClearCalls();
    EXPECT_TRUE(service.Calls().isEmpty());
}

TEST(ScriptedDialogServiceTest, SaveChooserGivesTheChosenFilter)
{
    // Three filters share the mask *.pdf, so the file name cannot tell which one was picked and
    // only the index can. Counted in pairs from 1: PDF is 1, PDF/A is 2, PDF/B is 3 and RTF is 4.
    const QString filter = "PDF|*.pdf|PDF/A|*.pdf|PDF/B|*.pdf|RTF|*.rtf";
    TScriptedDialogService service;
    service.AddPath("/tmp/Liste.pdf", 2); // the user picked PDF/A
    service.AddPath("/tmp/Liste2.pdf"); // left the filter as offered
    service.AddPath(""); // cancelled
    service.AddPath("/tmp/old.pdf");

    const TSaveFileChoice pdfA = service.ChooseSaveFileAndFilter("Export", "/tmp", filter, 1);
    EXPECT_EQ(pdfA.FileName, "/tmp/Liste.pdf");
    // The scripted index 2 wins over the offered 1.
    EXPECT_EQ(pdfA.FilterIndex, 2);
    const TSaveFileChoice offered = service.ChooseSaveFileAndFilter("Export", "/tmp", filter, 3);
    EXPECT_EQ(offered.FileName, "/tmp/Liste2.pdf");
    // A path queued without an index gives back whatever index the caller offered, here 3.
    EXPECT_EQ(offered.FilterIndex, 3);
    const TSaveFileChoice cancelled = service.ChooseSaveFileAndFilter("Export", "/tmp", filter);
    EXPECT_TRUE(cancelled.Cancelled());
    // A cancelled choice carries index 0, which lies outside the filters' numbering from 1 and so
    // names none of them.
    EXPECT_EQ(cancelled.FilterIndex, 0);
    // The old form still answers with the path alone.
    EXPECT_EQ(service.ChooseSaveFile("Export", "/tmp", filter), "/tmp/old.pdf");

    const QList<TDialogCall> calls = service.Calls();
    ASSERT_EQ(calls.size(), 4);
    // Both forms of the save chooser are logged as the same operation; chooserAsksOverwrite is
    // what tells them apart.
    for (const TDialogCall &call : calls)
        EXPECT_EQ(call.operation, TDialogCall::ChooseSaveFile);
    EXPECT_EQ(calls[1].filterIndex, 3);
    EXPECT_FALSE(calls[0].chooserAsksOverwrite); // the caller asks
    EXPECT_TRUE(calls[3].chooserAsksOverwrite);
}

// A service that knows only the old chooser keeps working with callers of the new one.
class OldStyleService : public TScriptedDialogService
{
public:
    TSaveFileChoice ChooseSaveFileAndFilter(
        const QString &caption, const QString &dir, const QString &filter, int filterIndex) override
    {
        // The qualified call bypasses the scripted override and runs the interface's default, just
        // as for a service that never overrode this method.
        return IDialogService::ChooseSaveFileAndFilter(caption, dir, filter, filterIndex);
    }
};

TEST(ScriptedDialogServiceTest, DefaultSaveChooserGivesTheOfferedFilter)
{
    OldStyleService service;
    // The scripted index 4 must not come through: the default goes by way of the old chooser,
    // which returns a path alone, so the caller gets back the 2 it offered.
    service.AddPath("/tmp/x.rtf", 4);
    const TSaveFileChoice choice = service.ChooseSaveFileAndFilter("", "/tmp", "A|*.a|B|*.b", 2);
    EXPECT_EQ(choice.FileName, "/tmp/x.rtf");
    EXPECT_EQ(choice.FilterIndex, 2);
}

TEST(DialogServiceTest, ServiceAndTitleCanBeReplaced)
{
    auto scripted = std::make_shared<TScriptedDialogService>();
    SetDialogService(scripted);
    EXPECT_EQ(DialogService(), scripted);
    // A null service brings back the Qt one. It also keeps the scripted service from staying
    // installed for the tests that run later in this process.
    SetDialogService(nullptr);
    EXPECT_NE(dynamic_cast<TQtDialogService *>(DialogService().get()), nullptr);

    QCoreApplication::setApplicationName("Pellix");
    EXPECT_EQ(ApplicationTitle(), "Pellix");
    SetApplicationTitle("Pellix 2022");
    EXPECT_EQ(ApplicationTitle(), "Pellix 2022");
    // A null title removes the override, so the title follows the application name again. The
    // worker thread test below depends on this: it expects "Pellix" for an empty caption, not
    // "Pellix 2022".
    SetApplicationTitle(QString());
    EXPECT_EQ(ApplicationTitle(), "Pellix");
}

TEST(DialogServiceTest, PipeFiltersBecomeQtNameFilters)
{
    struct Case
    {
        QString filter;
        QStringList expected;
    };
    // Pipe filters are pairs of text and masks. The masks go into parentheses after the text, with
    // semicolons turned into spaces: "*.jpg;*.jpeg" becomes "(*.jpg *.jpeg)", even if the text
    // already shows them. Blanks around text and masks are trimmed, and a last part without a
    // partner, such as "dangling", is dropped. A filter already in Qt's form, without pipes, is
    // only split at ";;".
    const Case cases[] = {
        { "", {} },
        { "Synchronisations-Datei (.zoks)|*.zoks|Backup Ordner|AppData.db3",
            { "Synchronisations-Datei (.zoks) (*.zoks)", "Backup Ordner (AppData.db3)" } },
        { "JPEG-Dateien (*.jpg;*.jpeg)|*.jpg;*.jpeg|Alle Dateien (*.*)|*.*",
            { "JPEG-Dateien (*.jpg;*.jpeg) (*.jpg *.jpeg)", "Alle Dateien (*.*) (*.*)" } },
        { "Alle Bilddateien |*.bmp; *.png|dangling", { "Alle Bilddateien (*.bmp *.png)" } },
        { "Plans (*.dxf *.plt);;All (*)", { "Plans (*.dxf *.plt)", "All (*)" } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TQtDialogService::QtNameFilters(c.filter), c.expected) << c.filter.toStdString();
}

// Watches for message boxes on the main thread and closes each with the given button,
// noting what it showed.
struct BoxCloser
{
    // Must be a button the box really has. Otherwise the lookup gives null, nothing is clicked and
    // the box stays open.
    QMessageBox::StandardButton press;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The thread the box object belongs to, noted so that a test can tell where it was created.
    QThread *thread = nullptr;
    QTimer timer;

    explicit BoxCloser(QMessageBox::StandardButton button)
        : press(button)
    {
        // The handler holds this object's address, so the object has to stay where it is; the
        // timer is a member, and its connection ends with it.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Ticks that come before the box is up, or while another kind of window is active,
            // find no message box and do nothing.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            thread = box->thread();
            if (QAbstractButton *button = box->button(press))
                button->click();
        });
        // Repeats every 20 ms, because the box appears only after the closer has been constructed.
        timer.start(20);
    }
};

// Waits while keeping this thread's events running, which queued calls from other threads and
// timers need. It gives up after ten seconds without reporting it, so callers check the outcome
// themselves.
template <typename Done> void spinUntil(Done done)
{
    QDeadlineTimer limit(10000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(QtDialogServiceTest, BoxesAskedForOnAWorkerThreadShowOnTheMainThread)
{
    QCoreApplication::setApplicationName("Pellix");
    // Created on the main thread before the worker starts, because a QTimer fires in the thread it
    // belongs to, and that is where the box is expected.
    BoxCloser closer(QMessageBox::Yes);
    TQtDialogService service;
    std::atomic<bool> done = false;
    TDialogResult answer = TDialogResult::None;
    std::thread worker([&] {
        answer = service.Ask("Overwrite?", "", { TDialogResult::Yes, TDialogResult::No },
            TDialogResult::No, TMessageKind::Question);
        // Set after the answer is stored, so a true flag means that the answer is complete.
        done = true;
    });
    // Has to come before the join. The box needs the main thread's event loop, so joining first
    // would leave the worker waiting for the box and the main thread waiting for the worker.
    spinUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(answer, TDialogResult::Yes);
    // The test body runs on the main thread, so the current thread is the one the box must belong
    // to.
    EXPECT_EQ(closer.thread, QThread::currentThread());
    EXPECT_EQ(closer.text, "Overwrite?");
    EXPECT_EQ(closer.title, "Pellix"); // empty caption: the application title
    EXPECT_EQ(closer.icon, QMessageBox::Question);
}

TEST(QtDialogServiceTest, MessageBoxShowsTextCaptionAndIcon)
{
    BoxCloser closer(QMessageBox::Ok);
    // Blocks until the closer's timer, running in the box's own event loop, presses OK. The values
    // below are what it noted just before that.
    TQtDialogService().ShowMessage("Disk full", "Export", TMessageKind::Error);
    EXPECT_EQ(closer.text, "Disk full");
    EXPECT_EQ(closer.title, "Export");
    EXPECT_EQ(closer.icon, QMessageBox::Critical);
}

TEST(QtDialogServiceTest, ProgramsStartWithoutAShell)
{
    QTemporaryDir dir;
    // Taken by a shell, this argument would create "a" and run a second command.
    const QString target = dir.filePath("a; touch b");
    TQtDialogService service;
    // The whole path, with its semicolon and blanks, is a single argument, so touch must create
    // one file of exactly that name.
    ASSERT_TRUE(service.StartProgram("touch", { target }));
    // The program runs on its own and may not have created the file yet when StartProgram returns.
    spinUntil([&] { return QFile::exists(target); });
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(dir.filePath("a")));
    // A program that cannot be started and an empty program name are both reported as false.
    EXPECT_FALSE(service.StartProgram(dir.filePath("no-such-program"), {}));
    EXPECT_FALSE(service.StartProgram("", {}));
}

// Qt's chooser leaves its name field alone while the field has the focus, which it may get
// as soon as the chooser's window is active: a driver takes the focus away first.
void selectInChooser(QFileDialog *chooser, const QString &names)
{
    if (QWidget *focus = chooser->focusWidget())
        focus->clearFocus();
    chooser->selectFile(names);
}

// Drives Qt's own save chooser: picks a filter and an existing file and accepts. With the
// new form no question about replacing the file comes up (a question box would be
// answered "No" and the chooser would stay open, failing the test).
TEST(QtDialogServiceTest, SaveChooserReturnsTheFilterAndLeavesTheQuestionToTheCaller)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("Liste.pdf");
    QFile file(existing);
    // The file has to exist already, or there would be nothing to ask about replacing.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    bool questionShown = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // Each tick deals with the modal window on top. While a question is open that is the box,
        // and the chooser beneath it has to wait.
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            questionShown = true;
            if (QAbstractButton *no = box->button(QMessageBox::No))
                no->click();
            else
                box->reject();
            return;
        }
        auto *chooser = qobject_cast<QFileDialog *>(modal);
        if (!chooser)
            return;
        // Once a question has come up, the chooser is cancelled instead of accepted again.
        // Accepting would bring the same question back on every tick and the call below would
        // never return; this way the test ends and fails on questionShown.
        if (questionShown) {
            chooser->reject();
            return;
        }
        // The chooser knows its filters by their Qt names, so the pair "PDF/A|*.pdf" is selected
        // as "PDF/A (*.pdf)".
        chooser->selectNameFilter("PDF/A (*.pdf)");
        selectInChooser(chooser, existing);
        // QFileDialog declares accept as protected, so it is called by name through the
        // meta-object system.
        QMetaObject::invokeMethod(chooser, "accept");
    });
    driver.start(20);

    TQtDialogService service;
    // Blocks while the driver works. The offered filter is 1 and the driver picks the second, so a
    // result of 2 can only come from the selection.
    const TSaveFileChoice choice = service.ChooseSaveFileAndFilter(
        "Export", dir.path(), "PDF|*.pdf|PDF/A|*.pdf|PDF/B|*.pdf", 1);
    driver.stop();
    EXPECT_FALSE(questionShown);
    EXPECT_EQ(choice.FileName, existing);
    EXPECT_EQ(choice.FilterIndex, 2);
}

} // namespace

namespace {

TEST(ScriptedDialogServiceTest, MultiFileChooserAnswersScriptedListsInOrder)
{
    TScriptedDialogService service;
    // One AddPaths call is one answer, however many files it holds; the empty list after it uses
    // up an answer of its own.
    service.AddPaths({ "/tmp/a.jpg", "/tmp/b.bmp" });
    service.AddPaths({});
    EXPECT_EQ(service.ChooseOpenFiles("Bilder", "/tmp", "Bilder|*.jpg;*.bmp", 1),
        QStringList({ "/tmp/a.jpg", "/tmp/b.bmp" }));
    EXPECT_EQ(service.ChooseOpenFiles("Bilder", "/tmp", "Bilder|*.jpg"), QStringList());
    // Nothing scripted: cancelled.
    EXPECT_EQ(service.ChooseOpenFiles("", "", ""), QStringList());
    const QList<TDialogCall> calls = service.Calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].operation, TDialogCall::ChooseOpenFiles);
    EXPECT_EQ(calls[0].caption, "Bilder");
    EXPECT_EQ(calls[0].filter, "Bilder|*.jpg;*.bmp");
    // The one-file queue is not touched by it.
    service.AddPath("/tmp/c.png");
    EXPECT_EQ(service.ChooseOpenFile("", "", ""), "/tmp/c.png");
}

// A service written before the multi-file chooser existed offers its one-file chooser.
class OneFileService : public TScriptedDialogService
{
public:
    QStringList ChooseOpenFiles(
        const QString &caption, const QString &dir, const QString &filter, int filterIndex) override
    {
        // Runs the interface's default, which asks the one-file chooser and puts its path into a
        // list.
        return IDialogService::ChooseOpenFiles(caption, dir, filter, filterIndex);
    }
};

TEST(ScriptedDialogServiceTest, DefaultMultiFileChooserOffersOneFile)
{
    OneFileService service;
    service.AddPath("/tmp/x.png");
    EXPECT_EQ(service.ChooseOpenFiles("", "/tmp", "*.png", 1), QStringList({ "/tmp/x.png" }));
    // The queue is empty now, so the one-file chooser reports a cancel. That has to become an
    // empty list, not a list holding one empty path.
    EXPECT_EQ(service.ChooseOpenFiles("", "/tmp", "*.png", 1), QStringList());
}

TEST(QtDialogServiceTest, MultiFileChooserReturnsEverySelectedFile)
{
    QTemporaryDir dir;
    // The text file matches neither the filter nor the selection, so it must not turn up in the
    // result.
    for (const char *name : { "eins.png", "zwei.png", "drei.txt" }) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        // The file mode in which Qt lets the user select several existing files.
        EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFiles);
        // Several names go into the chooser's name field as quoted names with blanks between them;
        // they are taken relative to the folder it shows.
        selectInChooser(chooser, "\"eins.png\" \"zwei.png\"");
        QMetaObject::invokeMethod(chooser, "accept");
    });
    driver.start(20);
    TQtDialogService service;
    QStringList chosen = service.ChooseOpenFiles("Bilder", dir.path(), "Bilder|*.png", 1);
    driver.stop();
    // Sorted because the test makes no demand on the order in which the chooser lists the files.
    chosen.sort();
    EXPECT_EQ(chosen, QStringList({ dir.filePath("eins.png"), dir.filePath("zwei.png") }));
}

} // namespace

namespace {

// HOME set to a folder of the test's own (with or without its "Documents") and the working
// folder moved to another one, both put back at the end.
class ChooserFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid() && FWorking.isValid());
        // The old values are read before anything is changed, since TearDown has nothing else to
        // restore from.
        FOldHome = qgetenv("HOME");
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        FOldWorking = QDir::currentPath();
        qputenv("HOME", FHome.path().toLocal8Bit());
        // No user-dirs file: the documents folder is HOME's "Documents".
        qputenv("XDG_CONFIG_HOME", FHome.filePath(".config").toLocal8Bit());
        ASSERT_TRUE(QDir::setCurrent(FWorking.path()));
    }

    void TearDown() override
    {
        // Leaves the temporary working folder before the members are destroyed, which deletes it.
        QDir::setCurrent(FOldWorking);
        qputenv("HOME", FOldHome);
        // A null array means the variable was not set at all. Writing it back would leave it set
        // but empty, so it is removed instead.
        if (FOldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", FOldConfig);
    }

    // Gives only the path. The folder does not exist until a test creates it.
    QString documents() const { return FHome.filePath("Documents"); }

    QTemporaryDir FHome;
    QTemporaryDir FWorking;
    QByteArray FOldHome;
    QByteArray FOldConfig;
    QString FOldWorking;
};

TEST_F(ChooserFolderTest, StartPathsNeverResolveAgainstTheWorkingFolder)
{
    // The order matters: the first round creates the documents folder and the second removes it
    // again, which leaves HOME as the fallback.
    for (const bool withDocuments : { true, false }) {
        SCOPED_TRACE(withDocuments ? "with a documents folder" : "home only");
        if (withDocuments)
            ASSERT_TRUE(QDir().mkpath(documents()));
        else
            ASSERT_TRUE(QDir(documents()).removeRecursively());
        const QString folder = withDocuments ? documents() : FHome.path();
        EXPECT_EQ(ChooserFolder().toStdString(), folder.toStdString());
        // Empty and blank input give the folder itself. A relative path is joined to it and
        // tidied, so "Bilder/../Fotos/a.jpg" ends in "/Fotos/a.jpg". Absolute paths come back as
        // they are.
        const struct
        {
            QString dir;
            QString start;
        } cases[] = {
            { "", folder },
            { "   ", folder },
            { "Sicherung_1.pxa", folder + "/Sicherung_1.pxa" },
            { "Bilder/../Fotos/a.jpg", folder + "/Fotos/a.jpg" },
            { "/srv/archiv/Sicherung_1.pxa", "/srv/archiv/Sicherung_1.pxa" },
            { "/srv/archiv", "/srv/archiv" },
        };
        for (const auto &c : cases)
            EXPECT_EQ(ChooserStartPath(c.dir).toStdString(), c.start.toStdString())
                << c.dir.toStdString();
    }
}

// Qt's own choosers, called with no folder or with a bare file name, open in the documents
// folder with the file preselected there; nothing refers to the working folder.
TEST_F(ChooserFolderTest, QtChoosersOpenInTheDocumentsFolder)
{
    ASSERT_TRUE(QDir().mkpath(documents()));
    // Canonical on both sides of the later comparison, so a symbolic link in the temporary path
    // cannot make one folder look like two.
    const QString working = QDir(FWorking.path()).canonicalPath();
    TQtDialogService service;
    const struct
    {
        const char *name;
        QString dir;
        // Kept as a function so that the chooser opens only when the loop runs it, after its
        // driver has been started.
        std::function<void()> call;
        QString selected; // the file preselected, empty: none looked at
    } cases[] = {
        { "open, no folder", "", [&] { service.ChooseOpenFile("Laden", "", "Sicherung|*.pxa"); },
            "" },
        { "save, a bare name", "Sicherung_1.pxa",
            [&] { service.ChooseSaveFile("Sichern", "Sicherung_1.pxa", "Sicherung|*.pxa"); },
            documents() + "/Sicherung_1.pxa" },
        { "save asking later, a bare name", "Bericht.pdf",
            [&] { service.ChooseSaveFileAndFilter("Export", "Bericht.pdf", "PDF|*.pdf"); },
            documents() + "/Bericht.pdf" },
        { "several files, no folder", "",
            [&] { service.ChooseOpenFiles("Bilder", "", "Bilder|*.png"); }, "" },
        { "folder, no folder", "", [&] { service.ChooseFolder("Ordner", ""); }, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty if no chooser appears, and the folder comparison below then fails.
        QString openedIn;
        QStringList selected;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            // Folder and preselection are read while the chooser is open, and then it is cancelled
            // so that the call returns.
            openedIn = chooser->directory().absolutePath();
            selected = chooser->selectedFiles();
            chooser->reject();
        });
        driver.start(20);
        c.call();
        driver.stop();
        EXPECT_EQ(openedIn.toStdString(), documents().toStdString());
        EXPECT_NE(QDir(openedIn).canonicalPath().toStdString(), working.toStdString());
        if (!c.selected.isEmpty()) {
            EXPECT_EQ(selected.join('|').toStdString(), c.selected.toStdString());
        }
    }
}

} // namespace
