#include "checklists/ui/PellixStart.h"

#include "db/DatabaseHandler.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/SampleData.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/BildForm.h"
#include "checklists/ui/Brevand.h"
#include "checklists/ui/BrevandEntryEditor.h"
#include "checklists/ui/FontDatabaseFill.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/OptsForm.h"
#include "checklists/ui/Splash.h"
#include "checklists/ui/SyncDllHandler.h"
#include "checklists/ui/TbleForm.h"
#include "checklists/ui/UiTexts.h"
#include "platform/dialogs/DialogService.h"
#include "platform/richtext/Hyphenator.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>

#include <unistd.h>

namespace checklists {

namespace {

// The steady-clock time of the process's start in milliseconds: the kernel's start time of
// the process is counted on the same clock (in clock ticks since boot).
double processStartMilliseconds()
{
    std::FILE *file = std::fopen("/proc/self/stat", "r");
    if (!file)
        return 0;
    char line[1024] = {};
    const size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[length] = 0;
    // The fields after the program's name, which is in parentheses and may hold blanks.
    const char *p = std::strrchr(line, ')');
    if (!p)
        return 0;
    unsigned long long start = 0;
    // Field 22 is the start time; the fields after the name begin with field 3.
    int field = 2;
    for (; *p && field < 22; ++p)
        if (*p == ' ')
            ++field;
    start = std::strtoull(p, nullptr, 10);
    return double(start) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void showStartError(const QString &text)
{
    // A start that stops before the user's language is known still captions its message with
    // the program's title: the texts of the default language stand in until then.
    if (ProgramText(TextId::ProgramTitle).trimmed().isEmpty())
        LoadGermanTexts();
    platform::dialogs::DialogService()->ShowMessage(
        text, ProgramText(TextId::ProgramTitle).trimmed(), platform::dialogs::TMessageKind::Error);
}

// Frees what the start made, in reverse order, also when it stops half way.
struct StartState
{
    std::unique_ptr<TfrmSplash> splash;
    std::unique_ptr<TMainForm> mainForm;
    std::unique_ptr<TOptsForm> optsForm;
    std::unique_ptr<TBildForm> bildForm;
    std::unique_ptr<TBrevand> brevand;
    std::unique_ptr<TTbleForm> tbleForm;

    ~StartState()
    {
        splash.reset();
        SetLayoutDialog(nullptr);
        SetLayoutFormMaker(nullptr);
        LoadGlobalLayouts = nullptr;
        SetEntryEditor(nullptr);
        tbleForm.reset();
        TbleForm = nullptr;
        brevand.reset();
        Brevand = nullptr;
        bildForm.reset();
        BildForm = nullptr;
        mainForm.reset();
        MainForm = nullptr;
        optsForm.reset();
        OptsForm = nullptr;
        SetEditionQuery(nullptr);
        FinalizeChecklistDatabase();
        // After the windows, before the application object goes.
        SyncDllHandler::CleanUp();
    }
};

void setSplash(StartState &state, const TPellixStartOptions &options, const QString &text)
{
    state.splash->SetLabelCaption(text);
    if (options.OnSplashCaption)
        options.OnSplashCaption(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Starts loading the hyphenation dictionary once the main window has been drawn for the first
// time. The load takes a second core for seconds and its many allocations slow the start of
// the window down; the entry editor, which hyphenates, opens only later.
class PreloadAfterFirstPaint : public QObject
{
public:
    explicit PreloadAfterFirstPaint(QWidget *window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the paint event, which is still to run.
            QTimer::singleShot(0, this, [this] {
                platform::richtext::Hyphenator::preload(1031);
                deleteLater();
            });
        }
        return false;
    }
};

} // namespace

void StartMark(const char *Step)
{
    static const bool enabled = std::getenv("ZOK_START_TRACE") != nullptr;
    if (!enabled)
        return;
    static const double processStart = processStartMilliseconds();
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ms = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    std::fprintf(stderr, "start %8.2f ms %s\n", ms - processStart, Step);
}

int RunPellix(const TPellixStartOptions &Options)
{
    StartMark("run");
    StartState state;
    bool foldersFound = false;
    // The database opens on a thread of its own while the splash window is made and shown;
    // its failure is shown after the splash, as if it had opened there. Every way out of this
    // function waits for it (the future's destructor).
    std::future<void> databaseOpened;
    {
        // Binding the library shows no text: the font database fills meanwhile.
        FontDatabaseFill fonts;
        try {
            SyncDllHandler::LoadSyncLibrary(Options.LibraryPath);
            StartMark("library loaded");
        } catch (const std::exception &error) {
            fonts.Wait();
            showStartError(QString::fromUtf8(error.what()));
            return 1;
        }
        foldersFound = FindDataFolders(Options.ProgramFolder.isEmpty()
                ? QCoreApplication::applicationDirPath()
                : Options.ProgramFolder);
        if (foldersFound)
            databaseOpened = std::async(std::launch::async, [] { OpenDatabase(); });
    }
    StartMark("font database filled");

    state.splash = std::make_unique<TfrmSplash>();
    state.splash->show();
    setSplash(state, Options, UiText(UiTextId::SplashInitialize));
    StartMark("splash shown");
    try {
        if (!foldersFound) {
            ReportDataFoldersMissing();
            return 1;
        }
        StartMark("folders");
        try {
            databaseOpened.get();
        } catch (const std::exception &error) {
            // The engine's text alone ("file is not a database") says neither which file nor
            // what to do.
            showStartError(UiText(UiTextId::DatabaseOpenFailed)
                               .arg(DatabaseFileName(), QString::fromUtf8(error.what())));
            return 1;
        }
        StartMark("database open");
        SetEditionQuery([]() -> std::optional<bool> {
            if (!ChecklistDatabase)
                return std::nullopt;
            return ChecklistDatabase->IsClientServer();
        });

        state.optsForm = std::make_unique<TOptsForm>();
        OptsForm = state.optsForm.get();
        OptsForm->LoadOptions();
        OptsForm->ApplyOptions();
        // A language that was already set is not applied again; the texts still take the
        // edition of the database just opened.
        LoadTexts(langBoth);

        platform::dialogs::SetApplicationTitle(ProgramText(TextId::ProgramTitle).trimmed());
        QGuiApplication::setApplicationDisplayName(ProgramText(TextId::ProgramTitle).trimmed());

        StartMark("options and texts");
        UpdateSampleContent();
        StartMark("sample content");

        setSplash(state, Options, UiText(UiTextId::SplashCreateUserInterface));
        state.mainForm = std::make_unique<TMainForm>();
        MainForm = state.mainForm.get();
        StartMark("main window made");
        state.bildForm = std::make_unique<TBildForm>();
        BildForm = state.bildForm.get();
        // The row-layout dialog is made when it is first needed: the first window does not
        // show it. The entry editor reads its result.
        SetLayoutFormMaker([&state] {
            state.tbleForm = std::make_unique<TTbleForm>();
            if (Brevand)
                Brevand->SetLayoutForm(state.tbleForm.get());
            return state.tbleForm.get();
        });
        // The list pages open this dialog.
        SetLayoutDialog(
            [](TListInfos &Infos, int SelectIndex, TTableEditMode Mode, bool Edit, bool &Changes) {
                TTbleForm *layouts = LayoutForm();
                const bool result = layouts->Show(Infos, SelectIndex, Mode, Edit);
                Changes = layouts->HasChanges();
                return result;
            });
        // The options dialog reloads the global layouts after restoring the samples; a
        // dialog not made yet loads them when it is made.
        LoadGlobalLayouts = [](bool RefreshSelection) {
            if (TbleForm)
                TbleForm->LoadGlobalLayouts(RefreshSelection);
        };
        // The list pages' entry commands edit through the entry editor, made when an entry is
        // first edited.
        SetEntryEditor(std::make_shared<TBrevandEntryEditor>(std::function<TBrevand *()>([&state] {
            state.brevand = std::make_unique<TBrevand>();
            Brevand = state.brevand.get();
            Brevand->SetLayoutForm(TbleForm);
            Brevand->SetBildForm(BildForm);
            return Brevand;
        })));
        state.splash.reset();
        StartMark("picture window made, splash closed");
    } catch (const std::exception &error) {
        showStartError(QString::fromUtf8(error.what()));
        return 1;
    }

    QEventLoop loop;
    QObject::connect(MainForm, &TMainForm::Closed, &loop, &QEventLoop::quit);
    // The entry editor hyphenates German text; its dictionary loads once the window shows.
    new PreloadAfterFirstPaint(MainForm);
    MainForm->show();
    StartMark("main window shown");
    if (Options.OnMainWindowShown) {
        TMainForm *form = MainForm;
        QTimer::singleShot(0, form, [form, &Options] { Options.OnMainWindowShown(form); });
    }
    // The loop runs inside the program's error guard: an error that escaped a window ends
    // in a message, and the program goes on while its window is open.
    for (;;) {
        try {
            loop.exec();
            return 0;
        } catch (const std::exception &error) {
            showStartError(QString::fromUtf8(error.what()));
        }
        if (!MainForm || !MainForm->isVisible())
            return 1;
    }
}

} // namespace checklists
