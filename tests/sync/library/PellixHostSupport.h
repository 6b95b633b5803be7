#pragma once

#include <QAbstractItemModel>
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
