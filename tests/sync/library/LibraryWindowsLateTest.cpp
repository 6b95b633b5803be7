// The developer window that the library's start makes without its controls: it is the
// network handler's log sink from the start on, makes its controls on its first showing and
// is then the window one made at once would be.

#include "LibraryFixture.h"
#include "LibraryWindowsLateTest.h"

#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/core/SyncTypes.h"
#include "sync/network/SyncHandler.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/DebugForm.h"
#include "sync/ui/DebugLogModel.h"
#include "sync/ui/SyncForm.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTreeView>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace synchronisation;
using latewindows::namedWidgets;
using latewindows::viewRows;
using librarytest::LibraryTest;

namespace {

const TSyncHostCallback NoRecord;

class LibraryWindowsLateTest : public LibraryTest
{
};

// The same entries through the handler's log sink: notes, an error with its exception
// (a top row with child rows, opened) and a line after it.
void logSampleEntries(TSyncHandler &Handler)
{
    Handler.OnLog(syncLogNotes, QStringLiteral("Start"), QStringLiteral("erste Zeile"));
    Handler.OnLogEx(syncLogErrors, QStringLiteral("Verbindung"),
        std::runtime_error("Gegenstelle antwortet nicht"), QStringLiteral("Port 18279"));
    Handler.OnLog(syncLogNotes, QStringLiteral("Weiter"), QString());
}

} // namespace

// After the start the developer window exists without its controls and takes the handler's
// entries; Alt+D in the main window shows it with those rows, and its controls, their names
// and places, the rows' opened state and the tab commands are those of a window made at once
// that got the same entries.
TEST_F(LibraryWindowsLateTest, TheDeveloperWindowMadeOnItsFirstShowingIsTheWindowMadeAtOnce)
{
    writeServerDb(pellixData(), QStringLiteral("PX2022"));
    ASSERT_EQ(InitialiseV4(nullptr, syncPellixData, 2022, 7, 150, 0, &NoRecord, &NoRecord,
                  &NoRecord, 0, 1, &NoRecord, &NoRecord),
        1);
    TSyncHandler *handler = SyncHandler();
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(handler->OnLog && handler->OnLogEx);
    TDebugForm *late = DebugForm();
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(late->IsBuilt());
    EXPECT_EQ(late->parent(), SyncForm());
    EXPECT_EQ(late->objectName(), QStringLiteral("DebugForm"));
    EXPECT_EQ(late->windowTitle(), SyncText(sDebugCaption));

    // Entries logged before the window has its controls stay in its model.
    late->LogModel()->Clear();
    logSampleEntries(*handler);
    EXPECT_EQ(late->LogModel()->TopRowCount(), 3);
    EXPECT_FALSE(late->IsBuilt());

    // The main window's key shows it on the log tab.
    SyncForm()->show();
    QKeyEvent altD(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::sendEvent(SyncForm(), &altD);
    ASSERT_TRUE(late->IsBuilt());
    ASSERT_TRUE(late->isVisible());
    EXPECT_EQ(late->dxRibbon1->ActiveTab(), late->tabLog);
    EXPECT_EQ(late->MainPages->currentWidget(), late->pageLog);
    ASSERT_NE(late->DebugLog, nullptr);
    EXPECT_EQ(late->DebugLog->model(), late->LogModel());
    EXPECT_TRUE(late->DebugLog->isVisible());

    // A window made at once beside it (it takes over the sink), given the same entries while
    // hidden, then shown.
    auto *eager = new TDebugForm(SyncForm());
    EXPECT_TRUE(eager->IsBuilt());
    eager->LogModel()->Clear();
    logSampleEntries(*handler);
    EXPECT_EQ(late->LogModel()->TopRowCount(), 3);
    eager->ShowTab(false);
    ASSERT_TRUE(eager->isVisible());

    EXPECT_EQ(namedWidgets(late).join(QLatin1Char('\n')).toStdString(),
        namedWidgets(eager).join(QLatin1Char('\n')).toStdString());
    const QStringList rows = viewRows(*late->DebugLog);
    EXPECT_EQ(rows.join(QLatin1Char('\n')).toStdString(),
        viewRows(*eager->DebugLog).join(QLatin1Char('\n')).toStdString());
    EXPECT_TRUE(rows.join(QLatin1Char('\n')).contains(QStringLiteral(" [open]")))
        << rows.join(QLatin1Char('\n')).toStdString();
    // Same captions in the current language.
    EXPECT_EQ(late->tabLog->Caption(), eager->tabLog->Caption());
    EXPECT_EQ(late->btnLogClear->Caption(), eager->btnLogClear->Caption());
    EXPECT_EQ(late->LogModel()->headerData(0, Qt::Horizontal).toString(),
        eager->LogModel()->headerData(0, Qt::Horizontal).toString());

    // The commands act on the late window's own rows: clearing empties its view.
    late->btnLogClear->Press();
    EXPECT_EQ(late->DebugLog->model()->rowCount(), 0);
    EXPECT_EQ(eager->LogModel()->TopRowCount(), 3);

    late->hide();
    delete eager;
    SyncForm()->hide();
    Finalize();
}
