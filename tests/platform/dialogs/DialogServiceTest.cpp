#include "platform/dialogs/DialogService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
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
    service.SetStartResult(false);
    EXPECT_FALSE(service.StartProgram("/usr/bin/updater", { "--quiet" }));

    const QList<TDialogCall> calls = service.Calls();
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
    EXPECT_EQ(calls[5].filterIndex, 1);
    EXPECT_EQ(calls[6].operation, TDialogCall::ChooseFolder);
    EXPECT_EQ(calls[7].operation, TDialogCall::StartProgram);
    EXPECT_EQ(calls[7].args, QStringList { "--quiet" });
    service.ClearCalls();
    EXPECT_TRUE(service.Calls().isEmpty());
}

TEST(DialogServiceTest, ServiceAndTitleCanBeReplaced)
{
    auto scripted = std::make_shared<TScriptedDialogService>();
    SetDialogService(scripted);
    EXPECT_EQ(DialogService(), scripted);
    SetDialogService(nullptr);
    EXPECT_NE(dynamic_cast<TQtDialogService *>(DialogService().get()), nullptr);

    QCoreApplication::setApplicationName("Pellix");
    EXPECT_EQ(ApplicationTitle(), "Pellix");
    SetApplicationTitle("Pellix 2022");
    EXPECT_EQ(ApplicationTitle(), "Pellix 2022");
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
    QMessageBox::StandardButton press;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QThread *thread = nullptr;
    QTimer timer;

    explicit BoxCloser(QMessageBox::StandardButton button)
        : press(button)
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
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
        timer.start(20);
    }
};

template <typename Done> void spinUntil(Done done)
{
    QDeadlineTimer limit(10000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(QtDialogServiceTest, BoxesAskedForOnAWorkerThreadShowOnTheMainThread)
{
    QCoreApplication::setApplicationName("Pellix");
    BoxCloser closer(QMessageBox::Yes);
    TQtDialogService service;
    std::atomic<bool> done = false;
    TDialogResult answer = TDialogResult::None;
    std::thread worker([&] {
        answer = service.Ask("Overwrite?", "", { TDialogResult::Yes, TDialogResult::No },
            TDialogResult::No, TMessageKind::Question);
        done = true;
    });
    spinUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(answer, TDialogResult::Yes);
    EXPECT_EQ(closer.thread, QThread::currentThread());
    EXPECT_EQ(closer.text, "Overwrite?");
    EXPECT_EQ(closer.title, "Pellix"); // empty caption: the application title
    EXPECT_EQ(closer.icon, QMessageBox::Question);
}

TEST(QtDialogServiceTest, MessageBoxShowsTextCaptionAndIcon)
{
    BoxCloser closer(QMessageBox::Ok);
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
    ASSERT_TRUE(service.StartProgram("touch", { target }));
    spinUntil([&] { return QFile::exists(target); });
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(dir.filePath("a")));
    EXPECT_FALSE(service.StartProgram(dir.filePath("no-such-program"), {}));
    EXPECT_FALSE(service.StartProgram("", {}));
}

} // namespace
