/*
 * Stores text block templates in table Headers. Save inserts an item that has no row yet and
 * updates one that has, while deletion keeps the row but empties it, and the name count helps to
 * tell whether a name is already taken.
 */
#include "checklists/ui/TemplateItem.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseValues.h"
#include "sync/utils/SyncUtiles.h"

namespace checklists {

TTemplateItem::TTemplateItem(int64_t ID, const QString &Name, const QString &Text)
    : FID(ID)
    , FName(Name)
    , FText(Text)
{
}

void TTemplateItem::Save(db::TDatabaseHandler &Database)
{
    db::TDatabaseValues values;
    values.Add(QStringLiteral("Name"), FName);
    values.Add(QStringLiteral("Text"), FText);
    // The value Insert returns becomes FID, so once it is positive a second Save updates this row
    // instead of adding another. UniqueID is written only here and keeps its value through later
    // updates.
    if (FID <= 0) {
        values.Add(
            QStringLiteral("UniqueID"), synchronisation::GuIDToText(synchronisation::NewGuID()));
        FID = Database.Insert(QStringLiteral("Headers"), values, true);
    } else {
        Database.Update(QStringLiteral("Headers"), values,
            Database.QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
            { QVariant(qlonglong(FID)) });
    }
}

QString TemplateNameCountStatement(const db::TDatabaseHandler &Database)
{
    // SQLite compares case-sensitively by default; the server engines' default collations
    // already ignore case.
    const QString collate
        = Database.DatabaseType() == db::deSQLite ? QStringLiteral(" COLLATE NOCASE") : QString();
    // A deleted row has the Name NULL, which equals nothing in SQL, so its old name can be used
    // again.
    return QStringLiteral("SELECT Count([ID]) FROM [Headers] WHERE [Name] = :p1%1 AND [ID] != :p2")
        .arg(collate);
}

int64_t DeleteTemplateRow(db::TDatabaseHandler &Database, int64_t ID)
{
    return Database.ExecSQL(QStringLiteral("UPDATE [Headers] SET [State] = 1,  [Name] = NULL, "
                                           "[Text] = NULL  WHERE [ID] = :p1"),
        { QVariant(qlonglong(ID)) });
}

} // namespace checklists
