// The developer window's FILESTREAM setup of the picture tables: the sequence runs on the
// main thread and reports each step as a row of the event log under one head row.
#include "sync/ui/DebugForm.h"

#include "db/DatabaseHandler.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/RegionalSettings.h"
#include "platform/widgets/Ribbon.h"
#include "sync/core/AppContext.h"
#include "sync/ui/DbBrowser.h"
#include "sync/ui/DebugFormClock.h"
#include "sync/ui/DebugLogModel.h"
#include "sync/ui/FileStreamSetup.h"

#include <QCoreApplication>
#include <QStackedWidget>
#include <QTreeView>

#include <vector>

namespace synchronisation {

// A hide request during the setup sequence is only noted in FHidePending; finish in
// btnFilegroupsClick carries it out later, so the window stays while its rows are still being
// added.
void TDebugForm::setVisible(bool visible)
{
    if (!visible && FSequenceRunning) {
        FHidePending = true;
        return;
    }
    if (visible)
        EnsureBuilt();
    QDialog::setVisible(visible);
}

void TDebugForm::btnFilegroupsClick()
{
    db::TDatabaseHandler *database = FBrowser->LocalDatabase();
    // The flag also stops re-entry: Step runs the event loop, so a second click can arrive while
    // Run is still on the stack.
    if (!database || FSequenceRunning)
        return;
    dxRibbon1->SetActiveTab(tabLog);
    MainPages->setCurrentIndex(0);
    TDebugLogRow *head = FLogModel->InsertTopRow(dliStepHead,
        platform::rtl::DateTimeToStr(DebugFormNow(), platform::rtl::RegionalSettings()),
        QStringLiteral("Filegroups einrichten"));
    std::vector<TDebugLogRow *> rows;
    TFileStreamProgress progress;
    // AddRow hands back the row's position in rows, 0 for the first, and SetRow takes that number
    // to change the picture. Both lambdas refer to locals, so progress must not be used once this
    // method has returned.
    progress.AddRow = [this, head, &rows](int Image, const QString &Text) {
        TDebugLogRow *row = FLogModel->AddChild(head, Image, QString(), Text);
        DebugLog->expand(FLogModel->IndexOf(head));
        DebugLog->scrollTo(FLogModel->IndexOf(row));
        rows.push_back(row);
        return int(rows.size()) - 1;
    };
    progress.SetRow = [this, &rows](int Row, int Image) {
        // A number outside the list, such as -1, is ignored.
        if (Row >= 0 && std::size_t(Row) < rows.size())
            FLogModel->SetRowImage(rows[std::size_t(Row)], Image);
    };
    progress.LogError = [this](const QString &Caption, const std::exception &Ex) {
        LogEx(Caption, &Ex, syncLogErrors, QString());
    };
    progress.Step = [] { QCoreApplication::processEvents(); };

    FSequenceRunning = true;
    btnDBOptions->SetEnabled(false);
    // The flag must fall before hide, because hide comes back through setVisible and would
    // otherwise be noted again instead of carried out.
    const auto finish = [this] {
        FSequenceRunning = false;
        btnDBOptions->SetEnabled(true);
        if (FHidePending) {
            FHidePending = false;
            hide();
        }
    };
    try {
        TFileStreamSetup(*database, TAppContext::YearVersion, progress).Run();
    } catch (...) {
        // Runs before the exception travels on; otherwise a failed run would leave the button
        // disabled and hide requests held back.
        finish();
        throw;
    }
    finish();
}

} // namespace synchronisation
