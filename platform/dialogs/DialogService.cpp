/*
 * Shows message boxes and file choosers, and opens documents and programs, through one service
 * shared by the process. DialogService hands out the current service, making the Qt one on first
 * use; SetDialogService can put another in its place. The Qt service runs its dialogs through
 * RunOnMainThread and falls back to a default or empty result when there is no QApplication. The
 * scripted service shows nothing: it records each request and answers from queues filled
 * beforehand, under its own mutex. Captions left empty take the application title, which has the
 * same global lock as the service.
 */
#include "platform/dialogs/DialogService.h"

#include "platform/threads/MainThread.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutexLocker>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

#include <mutex>

namespace platform::dialogs {

namespace {

// Guards the service and the title below. It is not recursive, so code that holds it must not call
// DialogService, ApplicationTitle or their setters.
std::mutex globalsMutex;
std::shared_ptr<IDialogService> currentService;
// Empty means not set; ApplicationTitle then gives Qt's application name.
QString applicationTitle;

// Widgets need a QApplication; a library loaded by a console host has none.
QWidget *dialogParent(bool &canShow)
{
    // canShow is separate from the result because a null parent is also normal when no window is
    // active. Call this on the main thread, as it asks for a widget.
    canShow = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    return canShow ? QApplication::activeWindow() : nullptr;
}

QString captionOrTitle(const QString &caption)
{
    return caption.isEmpty() ? ApplicationTitle() : caption;
}

QMessageBox::Icon messageIcon(TMessageKind kind)
{
    switch (kind) {
    case TMessageKind::Information:
        return QMessageBox::Information;
    case TMessageKind::Warning:
        return QMessageBox::Warning;
    case TMessageKind::Error:
        return QMessageBox::Critical;
    case TMessageKind::Question:
        return QMessageBox::Question;
    // No default label, so that the compiler can warn about a kind that is added but not handled
    // here.
    case TMessageKind::None:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMap
{
    TDialogResult result;
    QMessageBox::StandardButton button;
};

// Read in both directions, so each result and each button may stand here only once. A result
// without an entry gets no button in Ask.
const ButtonMap buttonMap[] = {
    { TDialogResult::Ok, QMessageBox::Ok },
    { TDialogResult::Cancel, QMessageBox::Cancel },
    { TDialogResult::Yes, QMessageBox::Yes },
    { TDialogResult::No, QMessageBox::No },
    { TDialogResult::Abort, QMessageBox::Abort },
    { TDialogResult::Retry, QMessageBox::Retry },
    { TDialogResult::Ignore, QMessageBox::Ignore },
};

QMessageBox::StandardButton standardButton(TDialogResult result)
{
    for (const ButtonMap &entry : buttonMap)
        if (entry.result == result)
            return entry.button;
    // NoButton is 0, so adding it to a set of buttons changes nothing.
    return QMessageBox::NoButton;
}

TDialogResult dialogResult(QMessageBox::StandardButton button)
{
    for (const ButtonMap &entry : buttonMap)
        if (entry.button == button)
            return entry.result;
    // A box closed without one of the listed buttons counts as Cancel, even if Cancel was not
    // offered.
    return TDialogResult::Cancel;
}

// A chooser shown on the main thread; empty when there is no QApplication.
template <typename Show> QString choosePath(Show &&show)
{
    // The lambda writes to this local by reference, so it must have finished before the return.
    // Without a QApplication the path stays empty, the same as when the user cancels.
    QString path;
    platform::threads::RunOnMainThread([&] {
        bool canShow = false;
        QWidget *parent = dialogParent(canShow);
        if (canShow)
            path = show(parent);
    });
    return path;
}

// SaveCallerAsks is a save chooser that does not ask before an existing file is overwritten; the
// question is left to the caller.
enum class ChooserKind { Open, Save, SaveCallerAsks };

TSaveFileChoice fileChooser(ChooserKind kind, const QString &caption, const QString &dir,
    const QString &filter, int filterIndex)
{
    const QStringList filters = TQtDialogService::QtNameFilters(filter);
    // Filter indexes count from 1. An index outside the list gives an empty string, and so no
    // preselected filter, rather than a failure.
    QString selected = filters.value(filterIndex - 1);
    const QString start = ChooserStartPath(dir);
    TSaveFileChoice choice;
    // The dialog changes selected to the filter the user left active, so selected has to outlive
    // this call and is read after it.
    choice.FileName = choosePath([&](QWidget *parent) {
        const QString joined = filters.join(QStringLiteral(";;"));
        switch (kind) {
        case ChooserKind::Open:
            return QFileDialog::getOpenFileName(
                parent, captionOrTitle(caption), start, joined, &selected);
        case ChooserKind::Save:
            return QFileDialog::getSaveFileName(
                parent, captionOrTitle(caption), start, joined, &selected);
        case ChooserKind::SaveCallerAsks:
            break;
        }
        return QFileDialog::getSaveFileName(parent, captionOrTitle(caption), start, joined,
            &selected, QFileDialog::DontConfirmOverwrite);
    });
    // Back to counting from 1: the third filter is found at 2 and reported as 3. A filter that is
    // not found gives -1 + 1 = 0. Of two identical filters the first is reported.
    if (!choice.Cancelled())
        choice.FilterIndex = int(filters.indexOf(selected)) + 1;
    // 0 means the dialog gave back no filter from the list, so the index the caller asked for is
    // kept.
    if (!choice.Cancelled() && choice.FilterIndex == 0)
        choice.FilterIndex = filterIndex;
    return choice;
}

// Fills in what message boxes have in common; the path and filter fields keep their defaults.
TDialogCall boxCall(TDialogCall::Operation operation, const QString &text, const QString &caption,
    TMessageKind kind, const QList<TDialogResult> &buttons, TDialogResult defaultButton)
{
    TDialogCall call;
    call.operation = operation;
    call.text = text;
    call.caption = caption;
    call.kind = kind;
    call.buttons = buttons;
    call.defaultButton = defaultButton;
    return call;
}

} // namespace

// ---- start folders ----

QString ChooserFolder()
{
    // The documents location may be unknown, or name a folder that does not exist; the home folder
    // stands in for both cases.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString ChooserStartPath(const QString &dir)
{
    // Trimming serves only this test: a text of blanks counts as empty, while any other text is
    // used with its blanks.
    if (dir.trimmed().isEmpty())
        return ChooserFolder();
    if (QDir::isAbsolutePath(dir))
        return dir;
    // A relative folder starts from the chooser folder and not from the working directory, and
    // cleanPath resolves the dots: "plans/../old" becomes "old" in the chooser folder.
    return QDir::cleanPath(QDir(ChooserFolder()).absoluteFilePath(dir));
}

// ---- IDialogService ----

TSaveFileChoice IDialogService::ChooseSaveFileAndFilter(
    const QString &caption, const QString &dir, const QString &filter, int filterIndex)
{
    // Built on ChooseSaveFile, which returns only a path. The filter the user picked is not known
    // here, so the one asked for is reported.
    TSaveFileChoice choice;
    choice.FileName = ChooseSaveFile(caption, dir, filter, filterIndex);
    if (!choice.Cancelled())
        choice.FilterIndex = filterIndex;
    return choice;
}

void IDialogService::Beep()
{
    // Without a QApplication there is no sound and no error. The lambda captures nothing, so it
    // does not depend on the caller's locals when it runs.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        platform::threads::RunOnMainThread([] { QApplication::beep(); }, false);
}

QStringList IDialogService::ChooseOpenFiles(
    const QString &caption, const QString &dir, const QString &filter, int filterIndex)
{
    // Built on the single chooser, so it gives at most one file; a cancelled choice becomes an
    // empty list, not a list with an empty path.
    const QString path = ChooseOpenFile(caption, dir, filter, filterIndex);
    return path.isEmpty() ? QStringList() : QStringList { path };
}

// ---- TQtDialogService ----

void TQtDialogService::ShowMessage(const QString &text, const QString &caption, TMessageKind kind)
{
    // Goes through Ask to share its fallback: without a QApplication the text is written to the
    // log. The answer carries no news and is dropped.
    Ask(text, caption, { TDialogResult::Ok }, TDialogResult::Ok, kind);
}

TDialogResult TQtDialogService::Ask(const QString &text, const QString &caption,
    const QList<TDialogResult> &buttons, TDialogResult defaultButton, TMessageKind kind)
{
    // This is the answer when no box can be shown, so callers should pass a default that is
    // acceptable without a user.
    TDialogResult result = defaultButton;
    platform::threads::RunOnMainThread([&] {
        bool canShow = false;
        QWidget *parent = dialogParent(canShow);
        if (!canShow) {
            qWarning().noquote() << captionOrTitle(caption) << ":" << text;
            return;
        }
        QMessageBox::StandardButtons standard;
        // The buttons become a set of flags: the order of the list and duplicates are lost, and Qt
        // arranges the buttons by platform.
        for (TDialogResult button : buttons)
            standard |= standardButton(button);
        // An empty list, or one with only unmapped results, would leave no button chosen here; Ok
        // takes its place.
        if (standard == QMessageBox::NoButton)
            standard = QMessageBox::Ok;
        QMessageBox box(messageIcon(kind), captionOrTitle(caption), text, standard, parent);
        if (standardButton(defaultButton) != QMessageBox::NoButton)
            box.setDefaultButton(standardButton(defaultButton));
        box.exec();
        // If no button was clicked, standardButton gives NoButton, which dialogResult turns into
        // Cancel.
        result = dialogResult(box.standardButton(box.clickedButton()));
    });
    return result;
}

QString TQtDialogService::ChooseOpenFile(
    const QString &caption, const QString &dir, const QString &filter, int filterIndex)
{
    return fileChooser(ChooserKind::Open, caption, dir, filter, filterIndex).FileName;
}

QString TQtDialogService::ChooseSaveFile(
    const QString &caption, const QString &dir, const QString &filter, int filterIndex)
{
    return fileChooser(ChooserKind::Save, caption, dir, filter, filterIndex).FileName;
}

TSaveFileChoice TQtDialogService::ChooseSaveFileAndFilter(
    const QString &caption, const QString &dir, const QString &filter, int filterIndex)
{
    // Unlike ChooseSaveFile, this lets the user pick an existing file without a question, so the
    // caller has to ask before writing over it.
    return fileChooser(ChooserKind::SaveCallerAsks, caption, dir, filter, filterIndex);
}

QStringList TQtDialogService::ChooseOpenFiles(
    const QString &caption, const QString &dir, const QString &filter, int filterIndex)
{
    const QStringList filters = QtNameFilters(filter);
    // Only preselects a filter; the one the user ends with is not reported by this method.
    QString selected = filters.value(filterIndex - 1);
    QStringList paths;
    // Done here and not through choosePath, which carries a single path. The list stays empty on
    // cancel and without a QApplication.
    platform::threads::RunOnMainThread([&] {
        bool canShow = false;
        QWidget *parent = dialogParent(canShow);
        if (canShow)
            paths = QFileDialog::getOpenFileNames(parent, captionOrTitle(caption),
                ChooserStartPath(dir), filters.join(QStringLiteral(";;")), &selected);
    });
    return paths;
}

QString TQtDialogService::ChooseFolder(const QString &caption, const QString &dir)
{
    return choosePath([&](QWidget *parent) {
        return QFileDialog::getExistingDirectory(
            parent, captionOrTitle(caption), ChooserStartPath(dir));
    });
}

bool TQtDialogService::OpenDocument(const QString &pathOrUrl)
{
    if (pathOrUrl.isEmpty())
        return false;
    // A text with a scheme of two or more letters ("https:", "mailto:") is a URL; anything
    // else is a path on this computer.
    const QUrl asUrl(pathOrUrl, QUrl::StrictMode);
    // The length test keeps Windows drive letters apart from schemes: "C:/plans/a.txt" parses with
    // the scheme "c", one letter, and is treated as a file. A relative path is resolved against
    // the working directory, unlike the choosers' start folder.
    const QUrl url = asUrl.isValid() && asUrl.scheme().size() > 1
        ? asUrl
        : QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
    bool opened = false;
    platform::threads::RunOnMainThread([&] {
        // No widget is shown, so a QGuiApplication is enough here; without one the result stays
        // false.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            opened = QDesktopServices::openUrl(url);
    });
    return opened;
}

bool TQtDialogService::StartProgram(const QString &program, const QStringList &args)
{
    // The program runs on its own after this returns. True says only that it started, not that it
    // succeeded.
    return !program.isEmpty() && QProcess::startDetached(program, args);
}

QStringList TQtDialogService::QtNameFilters(const QString &filter)
{
    if (!filter.contains(QLatin1Char('|'))) // already in Qt's form
        return filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    QStringList filters;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Labels stand at even places and patterns at odd ones; a last label without patterns is
    // dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        QStringList cleaned;
        for (const QString &pattern : patterns)
            cleaned.append(pattern.trimmed());
        // Both texts go in with one arg call, so a "%2" inside a label is not taken for a place to
        // fill.
        filters.append(
            QStringLiteral("%1 (%2)").arg(parts.at(i).trimmed(), cleaned.join(QLatin1Char(' '))));
    }
    return filters;
}

// ---- TScriptedDialogService ----

void TScriptedDialogService::record(const TDialogCall &call)
{
    // Does not lock: the caller already holds FMutex, so that the entry and the answer taken for
    // it belong together.
    FCalls.append(call);
}

// Open, save and folder choosers draw from the same queue, so paths must be added in the order of
// the calls, whatever their kind.
TSaveFileChoice TScriptedDialogService::nextPath(TDialogCall::Operation operation,
    const QString &caption, const QString &dir, const QString &filter, int filterIndex,
    bool chooserAsksOverwrite)
{
    QMutexLocker lock(&FMutex);
    TDialogCall call;
    call.operation = operation;
    call.caption = caption;
    call.dir = dir;
    call.filter = filter;
    call.filterIndex = filterIndex;
    call.chooserAsksOverwrite = chooserAsksOverwrite;
    // Recorded before the queue is looked at, so a request that finds no path still shows in
    // Calls.
    record(call);
    TSaveFileChoice choice;
    if (FPaths.isEmpty())
        return choice;
    const ScriptedPath next = FPaths.takeFirst();
    choice.FileName = next.path;
    // A queued index of 0 means the filter that was asked for: with a request for 1, a path added
    // with index 2 reports 2, and one added without an index reports 1.
    if (!choice.Cancelled())
        choice.FilterIndex = next.filterIndex > 0 ? next.filterIndex : filterIndex;
    return choice;
}

void TScriptedDialogService::ShowMessage(
    const QString &text, const QString &caption, TMessageKind kind)
{
    QMutexLocker lock(&FMutex);
    record(boxCall(
        TDialogCall::ShowMessage, text, caption, kind, { TDialogResult::Ok }, TDialogResult::Ok));
}

TDialogResult TScriptedDialogService::Ask(const QString &text, const QString &caption,
    const QList<TDialogResult> &buttons, TDialogResult defaultButton, TMessageKind kind)
{
    QMutexLocker lock(&FMutex);
    record(boxCall(TDialogCall::Ask, text, caption, kind, buttons, defaultButton));
    // Queued answers come first, then the default set for the service, then the caller's default
    // button. An answer is not checked against the buttons offered.
    if (!FAnswers.isEmpty())
        return FAnswers.takeFirst();
    return FDefaultAnswer.value_or(defaultButton);
}

QString TScriptedDialogService::ChooseOpenFile(
    const QString &caption, const QString &dir, const QString &filter, int filterIndex)
{
    return nextPath(TDialogCall::ChooseOpenFile, caption, dir, filter, filterIndex, false).FileName;
}

QString TScriptedDialogService::ChooseSaveFile(
    const QString &caption, const QString &dir, const QString &filter, int filterIndex)
{
    return nextPath(TDialogCall::ChooseSaveFile, caption, dir, filter, filterIndex, true).FileName;
}

TSaveFileChoice TScriptedDialogService::ChooseSaveFileAndFilter(
    const QString &caption, const QString &dir, const QString &filter, int filterIndex)
{
    // Recorded as the same operation as ChooseSaveFile; the false for chooserAsksOverwrite is what
    // tells the two apart in Calls.
    return nextPath(TDialogCall::ChooseSaveFile, caption, dir, filter, filterIndex, false);
}

QStringList TScriptedDialogService::ChooseOpenFiles(
    const QString &caption, const QString &dir, const QString &filter, int filterIndex)
{
    QMutexLocker lock(&FMutex);
    TDialogCall call;
    call.operation = TDialogCall::ChooseOpenFiles;
    call.caption = caption;
    call.dir = dir;
    call.filter = filter;
    call.filterIndex = filterIndex;
    record(call);
    // Whole lists have their own queue: one call takes one list, and paths added with AddPath are
    // not used here.
    return FPathLists.isEmpty() ? QStringList() : FPathLists.takeFirst();
}

QString TScriptedDialogService::ChooseFolder(const QString &caption, const QString &dir)
{
    return nextPath(TDialogCall::ChooseFolder, caption, dir, QString(), 0, false).FileName;
}

bool TScriptedDialogService::OpenDocument(const QString &pathOrUrl)
{
    QMutexLocker lock(&FMutex);
    TDialogCall call;
    call.operation = TDialogCall::OpenDocument;
    call.text = pathOrUrl;
    record(call);
    // One setting answers both OpenDocument and StartProgram, and it stays in force until changed,
    // unlike the queued answers.
    return FStartResult;
}

bool TScriptedDialogService::StartProgram(const QString &program, const QStringList &args)
{
    QMutexLocker lock(&FMutex);
    TDialogCall call;
    call.operation = TDialogCall::StartProgram;
    call.text = program;
    call.args = args;
    record(call);
    return FStartResult;
}

void TScriptedDialogService::AddAnswer(TDialogResult answer)
{
    QMutexLocker lock(&FMutex);
    FAnswers.append(answer);
}

void TScriptedDialogService::SetDefaultAnswer(TDialogResult answer)
{
    QMutexLocker lock(&FMutex);
    FDefaultAnswer = answer;
}

void TScriptedDialogService::AddPath(const QString &path)
{
    // Hands over without locking, because the other AddPath takes the mutex itself.
    AddPath(path, 0);
}

void TScriptedDialogService::AddPath(const QString &path, int filterIndex)
{
    QMutexLocker lock(&FMutex);
    FPaths.append(ScriptedPath { path, filterIndex });
}

void TScriptedDialogService::AddPaths(const QStringList &paths)
{
    QMutexLocker lock(&FMutex);
    FPathLists.append(paths);
}

void TScriptedDialogService::SetStartResult(bool result)
{
    QMutexLocker lock(&FMutex);
    FStartResult = result;
}

QList<TDialogCall> TScriptedDialogService::Calls() const
{
    QMutexLocker lock(&FMutex);
    // Returns a copy made under the lock, so the caller can go through it while other threads add
    // calls.
    return FCalls;
}

void TScriptedDialogService::ClearCalls()
{
    QMutexLocker lock(&FMutex);
    // Only the record is emptied: queued answers and paths, the defaults and the beep count stay.
    FCalls.clear();
}

// ---- process-wide settings ----

void SetDialogService(std::shared_ptr<IDialogService> service)
{
    std::lock_guard lock(globalsMutex);
    // Passing null brings back the Qt service at the next DialogService call. If this drops the
    // last reference to the old service, its destructor runs under the lock and must not call back
    // into these functions.
    currentService = std::move(service);
}

std::shared_ptr<IDialogService> DialogService()
{
    std::lock_guard lock(globalsMutex);
    // Made under the lock, so two threads asking at once get the same service. The caller receives
    // its own reference, which keeps the service alive if another replaces it meanwhile.
    if (!currentService)
        currentService = std::make_shared<TQtDialogService>();
    return currentService;
}

QString ApplicationTitle()
{
    {
        // The inner block ends the lock before Qt is asked for the name.
        std::lock_guard lock(globalsMutex);
        if (!applicationTitle.isEmpty())
            return applicationTitle;
    }
    return QCoreApplication::applicationName();
}

void SetApplicationTitle(const QString &title)
{
    std::lock_guard lock(globalsMutex);
    applicationTitle = title;
}

void TScriptedDialogService::Beep()
{
    QMutexLocker lock(&FMutex);
    // Beeps are only counted; they do not appear in Calls.
    ++FBeeps;
}

int TScriptedDialogService::BeepCount() const
{
    QMutexLocker lock(&FMutex);
    return FBeeps;
}

} // namespace platform::dialogs
