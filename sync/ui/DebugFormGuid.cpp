// The developer window's duplicate-GUID repairs: of the table selected in the database tree,
// and of every table of an app-database file.
#include "sync/ui/DebugForm.h"

#include "db/DatabaseHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/widgets/Ribbon.h"
#include "sync/ui/DbBrowser.h"
#include "sync/ui/GuidRepair.h"

#include <QFileInfo>
#include <QTreeWidget>

namespace synchronisation {

namespace {

void inform(const QString &Text)
{
    platform::dialogs::DialogService()->ShowMessage(
        Text, QString(), platform::dialogs::TMessageKind::Information);
}

} // namespace

// The selected node gives the table and its database, and FindTableDataInfo gives the column to
// repair; a table it does not find ends with a message.
void TDebugForm::FixGuIDButtonClick()
{
    const QString selectTable = QStringLiteral(
        "Bitte in der Baumansicht auf dem Reiter \"Datenbanken\" eine Tabelle auswählen.");
    const QTreeWidgetItem *node = FBrowser->DB_Structure->currentItem();
    if (!TDbBrowser::IsTableNode(node)) {
        inform(selectTable);
        return;
    }
    const QString table = node->text(2);
    db::TDatabaseHandler *database = FBrowser->NodeDatabase(node);
    // Without the first test two null pointers would compare equal, and a node without a database
    // would count as the app database.
    const bool app = database && database == FBrowser->OtherDatabase();
    QString column;
    if (!FindTableDataInfo(table, app, column)) {
        inform(QStringLiteral("Diese Tabelle kann nicht korrigiert werden."));
        return;
    }
    if (!database) {
        inform(selectTable);
        return;
    }
    // For a database that is neither the app's nor the local one, the table is repaired within
    // itself first and then against the other listed databases, with itself left out of that list.
    // 3 fixes inside and 2 across are reported as 5. With an empty list only the inner repair
    // below runs.
    if (!app && database != FBrowser->LocalDatabase() && !FBrowser->Databases().empty()) {
        QList<db::TDatabaseHandler *> others;
        for (const auto &[name, handler] : FBrowser->Databases())
            if (handler.get() != database)
                others << handler.get();
        std::int64_t count = FixDuplicatesInDatabase(*database, table, column);
        count += FixDuplicatesAcrossDatabases(*database, table, column, others);
        inform(GuIDFixResultText(count));
        return;
    }
    inform(GuIDFixResultText(FixDuplicatesInDatabase(*database, table, column)));
    // The repaired copy can be saved at once.
    if (app)
        SaveAppDBButtonClick();
}

void TDebugForm::FixGUIDFileButtonClick()
{
    const QString file
        = platform::dialogs::DialogService()->ChooseOpenFile(FixGUIDFileButton->Caption(),
            QString(), QStringLiteral("AppData.db3|AppData.db3|*.db3|*.db3|*.*|*.*"));
    // An empty name, or one that is no existing file, ends the command without a message.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    inform(FixGuIDFile(file));
}

} // namespace synchronisation
