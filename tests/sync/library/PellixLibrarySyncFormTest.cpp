// The checklist program's synchronisation command with the shipped library: the window shows
// modally without what the checklists do not use, an app connects, the user grants it with
// "Ja", the window holds the program's and the app's rows, its close button ends the show with
// 1, and closing the program finalises the library once.

#include "NetworkTestFixture.h"
#include "PellixHostSupport.h"

#include "checklists/ui/MainForm.h"
#include "checklists/ui/SyncDllHandler.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QPushButton>
#include <QTreeView>

using namespace checklists;

using pellixhost::Deep;
using pellixhost::ServeUntil;

namespace {

// The rows of the tree, depth first, without their indentation.
void rowsOf(const QAbstractItemModel &Model, const QModelIndex &Parent, QStringList &Out)
{
    pellixhost::RowsOf(Model, Parent, Out);
    for (QString &row : Out)
        row = row.trimmed();
}

} // namespace

TEST(PellixLibrarySyncFormTest, SynchronisationCommandShowsTheWindowWithTheGrantedAppsRows)
{
    ASSERT_TRUE(nettest::InPrivateNetworkNamespace())
        << "the library's network handler starts only inside scripts/lib/netns-run";
    const pellixhost::Installation installation;
    struct
    {
        bool modal = false;
        QStringList shownHidden;
        QString question;
        QStringList rows;
        int result = -1;
        bool ended = false;
    } seen;
    pellixhost::GrantedShow show;
    show.Shown = [&](QWidget *Window) {
        seen.modal = Window->isModal();
        for (const char *name : { "LabelHelpSyncFile", "LabelHelpDropbox", "cxLabel3", "AutoSort" })
            if (QWidget *hidden = Window->findChild<QWidget *>(QLatin1String(name));
                !hidden || !hidden->isHidden())
                seen.shownHidden << QLatin1String(name);
        // The ribbon's items belong to the library's own widget classes: read by property.
        for (const char *name :
            { "BtnAddDropbox", "BtnSelectFile", "btnTxts", "btnCompare", "btnDelete" })
            if (QObject *item = Window->findChild<QObject *>(QLatin1String(name));
                !item || item->property("visible").toBool())
                seen.shownHidden << QLatin1String(name);
        // An item the checklists keep, read the same way.
        if (QObject *start = Window->findChild<QObject *>(QStringLiteral("btnStart"));
            !start || !start->property("visible").toBool())
            seen.shownHidden << QStringLiteral("btnStart missing");
    };
    show.Asked = [&](QWidget *Ask) {
        if (auto *yes = Ask->findChild<QPushButton *>(QStringLiteral("Button2")))
            seen.question = Deep(yes->text());
    };
    show.Granted = [&](QWidget *Window, QTreeView *Tree) {
        ASSERT_TRUE(ServeUntil([&] {
            seen.rows.clear();
            rowsOf(*Tree->model(), Tree->rootIndex(), seen.rows);
            return seen.rows.contains(
                QStringLiteral("Allgemeine Mustervorlage|Allgemeine Mustervorlage|identisch|"));
        })) << seen.rows.join(QLatin1Char('\n')).toStdString();
        // The close button that ends the show follows.
        QObject::connect(static_cast<QDialog *>(Window), &QDialog::finished,
            [&](int Result) { seen.result = Result; });
    };
    show.Ended = [&](TMainForm *) { seen.ended = true; };
    pellixhost::RunGranted(show, installation);

    EXPECT_TRUE(seen.ended);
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
    const QString text = installation.LibraryLog();
    EXPECT_EQ(text.count(QLatin1String("Programmstart")), 1);
    EXPECT_EQ(text.count(QLatin1String("Programmende")), 1);
}
