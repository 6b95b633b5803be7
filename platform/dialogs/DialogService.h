#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform::dialogs {

// The icon of a message or question box.
enum class TMessageKind { Information, Warning, Error, Question, None };

// The button that closed a box; the buttons a box offers are given by their results.
enum class TDialogResult { None, Ok, Cancel, Yes, No, Abort, Retry, Ignore };

// What a save chooser returns: the chosen path and the filter the user had chosen.
struct TSaveFileChoice
{
    QString FileName; // empty when the user cancelled
    int FilterIndex = 0; // the chosen filter pair, 1 = the first; 0 when cancelled

    bool Cancelled() const { return FileName.isEmpty(); }
};

// Everything the product shows or starts on the desktop: message boxes, questions, file and
// folder choosers, opening documents and starting programs. Code reaches it through
// DialogService(), so tests can put a scripted service in its place. Every operation may be
// called from any thread.
//
// File filters are given as "Text|*.a;*.b|Other|*.c" pairs (or in Qt's ";;" form); filterIndex
// picks the pair shown first (1 = the first pair). A chooser returns the chosen path, or an empty
// text when the user cancelled. An empty caption shows the application title.
class IDialogService
{
public:
    virtual ~IDialogService() = default;

    // A modal box with an OK button; returns when the user closed it.
    virtual void ShowMessage(const QString &text, const QString &caption, TMessageKind kind) = 0;
    // A modal box with the given buttons; returns the one chosen.
    virtual TDialogResult Ask(const QString &text, const QString &caption,
        const QList<TDialogResult> &buttons, TDialogResult defaultButton, TMessageKind kind)
        = 0;
    // dir may also name a file to preselect.
    virtual QString ChooseOpenFile(
        const QString &caption, const QString &dir, const QString &filter, int filterIndex = 1)
        = 0;
    // Asks itself whether an existing file may be replaced.
    virtual QString ChooseSaveFile(
        const QString &caption, const QString &dir, const QString &filter, int filterIndex = 1)
        = 0;
    // The save chooser that also gives the filter the user chose (a caller that writes
    // several formats with one extension tells them apart by it). It does not ask whether an
    // existing file may be replaced: the caller asks, after it has settled the final name.
    // The default gives the filter it was called with, for services that cannot tell.
    virtual TSaveFileChoice ChooseSaveFileAndFilter(
        const QString &caption, const QString &dir, const QString &filter, int filterIndex = 1);
    // An open chooser that takes several files; the chosen paths in the order the chooser
    // gives them, empty when the user cancelled. The default offers the one-file chooser.
    virtual QStringList ChooseOpenFiles(
        const QString &caption, const QString &dir, const QString &filter, int filterIndex = 1);
    virtual QString ChooseFolder(const QString &caption, const QString &dir) = 0;
    // Opens a file, folder or URL with the desktop's default application.
    virtual bool OpenDocument(const QString &pathOrUrl) = 0;
    // Starts a program with arguments, detached, never through a shell.
    virtual bool StartProgram(const QString &program, const QStringList &args) = 0;
    // The system beep of a refused gesture. The default sounds the desktop's bell.
    virtual void Beep();
};

// The desktop implementation on Qt Widgets. Boxes and choosers always run on the main
// thread (a call from a worker thread waits for them there). Without a QApplication nothing
// is shown: messages go to the log, questions answer their default button and choosers
// return an empty text.
class TQtDialogService : public IDialogService
{
public:
    void ShowMessage(const QString &text, const QString &caption, TMessageKind kind) override;
    TDialogResult Ask(const QString &text, const QString &caption,
        const QList<TDialogResult> &buttons, TDialogResult defaultButton,
        TMessageKind kind) override;
    QString ChooseOpenFile(const QString &caption, const QString &dir, const QString &filter,
        int filterIndex = 1) override;
    QString ChooseSaveFile(const QString &caption, const QString &dir, const QString &filter,
        int filterIndex = 1) override;
    TSaveFileChoice ChooseSaveFileAndFilter(const QString &caption, const QString &dir,
        const QString &filter, int filterIndex = 1) override;
    QStringList ChooseOpenFiles(const QString &caption, const QString &dir, const QString &filter,
        int filterIndex = 1) override;
    QString ChooseFolder(const QString &caption, const QString &dir) override;
    bool OpenDocument(const QString &pathOrUrl) override;
    bool StartProgram(const QString &program, const QStringList &args) override;

    // "Text|*.a;*.b|Other|*.c" as a Qt name filter list "Text (*.a *.b)", "Other (*.c)"; a
    // filter without '|' is taken to be in Qt's form already ("Text (*.a);;Other (*.c)").
    static QStringList QtNameFilters(const QString &filter);
};

// One call that reached a TScriptedDialogService.
struct TDialogCall
{
    enum Operation {
        ShowMessage,
        Ask,
        ChooseOpenFile,
        ChooseSaveFile,
        ChooseFolder,
        OpenDocument,
        StartProgram,
        ChooseOpenFiles
    };
    Operation operation = ShowMessage;
    TMessageKind kind = TMessageKind::None;
    QString text; // message or question; the path, URL or program for the others
    QString caption;
    QList<TDialogResult> buttons;
    TDialogResult defaultButton = TDialogResult::None;
    QString dir;
    QString filter;
    int filterIndex = 0;
    // Save choosers: whether the chooser itself asks before an existing file is replaced
    // (false for ChooseSaveFileAndFilter, whose caller asks).
    bool chooserAsksOverwrite = false;
    QStringList args;
};

// A dialog service for tests: shows nothing, records every call in order and answers from
// scripted queues. Ask takes the next scripted answer, else the default answer when one is
// set, else the call's default button; the choosers take the next scripted path, else an
// empty text (cancelled); ChooseOpenFiles takes the next scripted list of paths, else none
// (cancelled); ChooseSaveFileAndFilter gives the filter scripted with the path,
// else the one it was called with; OpenDocument and StartProgram start nothing and return
// StartResult.
class TScriptedDialogService : public IDialogService
{
public:
    void ShowMessage(const QString &text, const QString &caption, TMessageKind kind) override;
    TDialogResult Ask(const QString &text, const QString &caption,
        const QList<TDialogResult> &buttons, TDialogResult defaultButton,
        TMessageKind kind) override;
    QString ChooseOpenFile(const QString &caption, const QString &dir, const QString &filter,
        int filterIndex = 1) override;
    QString ChooseSaveFile(const QString &caption, const QString &dir, const QString &filter,
        int filterIndex = 1) override;
    TSaveFileChoice ChooseSaveFileAndFilter(const QString &caption, const QString &dir,
        const QString &filter, int filterIndex = 1) override;
    QStringList ChooseOpenFiles(const QString &caption, const QString &dir, const QString &filter,
        int filterIndex = 1) override;
    QString ChooseFolder(const QString &caption, const QString &dir) override;
    bool OpenDocument(const QString &pathOrUrl) override;
    bool StartProgram(const QString &program, const QStringList &args) override;

    void AddAnswer(TDialogResult answer);
    void SetDefaultAnswer(TDialogResult answer);
    void AddPath(const QString &path);
    // A path together with the filter pair the user chooses (1 = the first).
    void AddPath(const QString &path, int filterIndex);
    // The answer of the next ChooseOpenFiles (an empty list: cancelled).
    void AddPaths(const QStringList &paths);
    void SetStartResult(bool result);
    // Beeps only count.
    void Beep() override;
    int BeepCount() const;

    QList<TDialogCall> Calls() const;
    void ClearCalls();

private:
    // Expects FMutex to be held.
    void record(const TDialogCall &call);
    struct ScriptedPath
    {
        QString path;
        int filterIndex = 0; // 0: the filter the chooser was called with
    };
    // Records a chooser call and returns the next scripted path with its filter.
    TSaveFileChoice nextPath(TDialogCall::Operation operation, const QString &caption,
        const QString &dir, const QString &filter, int filterIndex, bool chooserAsksOverwrite);

    mutable QMutex FMutex;
    QList<TDialogCall> FCalls;
    QList<TDialogResult> FAnswers;
    std::optional<TDialogResult> FDefaultAnswer;
    QList<ScriptedPath> FPaths;
    QList<QStringList> FPathLists;
    bool FStartResult = true;
    int FBeeps = 0;
};

// The service the product uses; a TQtDialogService until another one is set. Setting
// nullptr goes back to that default.
void SetDialogService(std::shared_ptr<IDialogService> service);
std::shared_ptr<IDialogService> DialogService();

// The folder a chooser opens in when its caller names none or only a file: the user's
// documents folder, else the home folder; never the process's working folder.
QString ChooserFolder();
// Where a chooser opens for dir: an empty text gives ChooserFolder(), a relative path (a bare
// file name above all) is taken inside ChooserFolder(), an absolute path stays as it is.
QString ChooserStartPath(const QString &dir);

// The title shown on boxes whose caption is empty; QCoreApplication::applicationName()
// until one is set (an empty title goes back to that).
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

} // namespace platform::dialogs
