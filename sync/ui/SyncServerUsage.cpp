/*
 * Assembles the usage line piece by piece, adding the closing bracket last so that the file-stream
 * note falls inside the brackets.
 */
#include "sync/ui/SyncServerUsage.h"

#include "db/DatabaseHandler.h"
#include "sync/ui/SyncForm.h"

namespace synchronisation {

QString SyncServerUsageText(db::TDatabaseHandler &Database)
{
    QString text = TSyncForm::FormatSyncSize(double(Database.DatabaseSize()));
    if (Database.HasSizeLimit())
        text += QStringLiteral(" / ") + TSyncForm::FormatSyncSize(double(Database.SizeLimit()));
    text += QStringLiteral(" (") + Database.ServerLabel();
    // The type is tested first, so other databases are not asked for the column.
    if (Database.DatabaseType() == db::deSqlServer
        && Database.FieldExists(QStringLiteral("RubrikBilder"), QStringLiteral("FILESTREAMID")))
        text += QStringLiteral(" - FileSteams eingerichtet");
    return text + QLatin1Char(')');
}

} // namespace synchronisation
