#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class QWidget;

// What the tests of the checklist program with the shipped library share: the folders and
// registry file of an installation, and reaching the library's windows from the program.
namespace pellixhost {

// A program folder with the first-steps pages, a data folder and a registry file naming
// both (as ZOK_REGISTRY_FILE, with an empty machine registry); the remote-session variables
// are cleared. Check Ready() after making it.
class Installation
{
public:
    Installation();
    ~Installation();
    bool Ready() const { return FReady; }
    QString ProgramFolder() const { return FDir.path() + QStringLiteral("/program"); }
    QString DataFolder() const { return FDir.path() + QStringLiteral("/data"); }
    // The library's log of the data folder.
    QString LibraryLog() const;

private:
    QTemporaryDir FDir;
    bool FReady = false;
};

// The visible or hidden top-level window of that object name, or none.
QWidget *TopLevel(const QString &Name);
// A copy of its own: texts of the library may lie in its constant data, which goes when the
// library is unloaded at the program's end.
QString Deep(const QString &Text);
// Serves the program's event queue until Condition holds; false after 60 seconds.
bool ServeUntil(const std::function<bool()> &Condition);
// The rows of a tree model below Parent, depth first, each as its columns' texts joined by
// "|" and indented by two blanks a level.
void RowsOf(
    const QAbstractItemModel &Model, const QModelIndex &Parent, QStringList &Out, int Level = 0);

} // namespace pellixhost

class QTreeView;

namespace checklists {
class TMainForm;
}

namespace pellixhost {

// Sends a ribbon item's click: the items belong to the library's own widget classes, so the
// signal is reached by name. False when the object has no such signal.
bool ClickRibbonItem(QObject *Item);

// What a test does at each stage of the synchronisation command in the checklist program with
// the shipped library. Each step runs inside the window's modal show; a step that fails ends
// the show, so the test reports instead of waiting in the window for good.
struct GrantedShow
{
    // The program's form language before the command.
    int FormLanguage = 1031;
    // Files the app's folder holds besides its database (relative path, bytes).
    QList<QPair<QString, QByteArray>> AppFiles;
    // The window shows; no app is connected yet.
    std::function<void(QWidget *Window)> Shown;
    // The question for the app shows, before the user answers "Ja".
    std::function<void(QWidget *Ask)> Asked;
    // The window holds the rows of both sides.
    std::function<void(QWidget *Window, QTreeView *Tree)> Granted;
    // The show has ended with the window's close button; the program still runs.
    std::function<void(checklists::TMainForm *Form)> Ended;
};

// Runs the checklist program in a new installation, presses its synchronisation command,
// connects an app (a project and the sample lists) that the user grants with "Ja", closes
// the window with its close button and the program afterwards. Failures are reported through
// the test's assertions.
void RunGranted(const GrantedShow &Show);
// The same in the given installation, which the test reads afterwards.
void RunGranted(const GrantedShow &Show, const Installation &At);

// Shows the window once more from the program's command and runs Body inside the show, then
// closes it with its close button.
void ShowAgain(checklists::TMainForm *Form, const std::function<void(QWidget *Window)> &Body);

} // namespace pellixhost
