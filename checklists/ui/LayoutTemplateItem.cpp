/*
 * Keeps one row of table Tables in memory and writes it back. The row ID decides between insert
 * and update, and the preview layout is built on demand and owned by the item.
 */
#include "checklists/ui/LayoutTemplateItem.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseValues.h"
#include "checklists/model/CheckListNode.h"
#include "checklists/model/ListLayout.h"

#include "sync/utils/SyncUtiles.h"

namespace checklists {

TLayoutTemplateItem::TLayoutTemplateItem(int64_t ID, const QString &Name, const QString &Text)
    : FName(Name)
    , FText(Text)
    , FID(ID)
{
}

TLayoutTemplateItem::~TLayoutTemplateItem() = default;

TListLayout *TLayoutTemplateItem::Preview()
{
    // Built once and then reused, so SetName does not rebuild it. The item keeps ownership;
    // callers must not delete the pointer.
    if (!FPreview)
        FPreview = std::make_unique<TListLayout>(nullptr, FText, FName);
    return FPreview.get();
}

void TLayoutTemplateItem::Save()
{
    db::TDatabaseHandler &database = rowDatabase();
    db::TDatabaseValues values;
    values.Add(QStringLiteral("Name"), FName);
    values.Add(QStringLiteral("Text"), FText);
    // UniqueID is given only on insert, so updates leave it alone. Storing the new ID makes the
    // next Save an update; if Insert throws, FID is unchanged and a later Save inserts again.
    if (FID <= 0) {
        values.Add(QStringLiteral("UniqueID"),
            synchronisation::GuIDToText(synchronisation::NewGuID()).toLower());
        FID = database.Insert(QStringLiteral("Tables"), values, true);
    } else {
        database.Update(QStringLiteral("Tables"), values, FID);
    }
}

// Compares by character code: "Zeta" comes before "alpha", and equal names give 0.
int TLayoutTemplateComparer::Compare(
    const TLayoutTemplateItem &Left, const TLayoutTemplateItem &Right) const
{
    return QString::compare(Left.Name(), Right.Name(), Qt::CaseSensitive);
}

} // namespace checklists
