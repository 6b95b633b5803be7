#include "checklists/model/ValueRecord.h"

#include "checklists/db/DatabaseQuery.h"
#include "sync/utils/SyncUtiles.h"

#include "platform/rtl/Exception.h"

#include <QLoggingCategory>

namespace checklists {

Q_LOGGING_CATEGORY(lcRows, "zok.model.rows")

TValueRecord TValueRecord::FromQuery(const db::TDatabaseQuery &Query)
{
    TValueRecord record;
    record.ID = Query.FieldAsInt64(valuecol::ID, 0);
    const QString unique = Query.FieldAsString(valuecol::UniqueID, QString());
    try {
        record.UniqueID = synchronisation::TextToGuID(unique);
    } catch (const platform::rtl::EConvertError &) {
        logContentProblem(QStringLiteral("Values %1: UniqueID \"%2\" is no GUID, read as empty")
                              .arg(record.ID)
                              .arg(unique));
    }
    record.ValueIDText = Query.FieldAsString(valuecol::ValueID, QString());
    record.ItemID = Query.FieldAsInt64(valuecol::ItemID, 0);
    record.ListID = Query.FieldAsInt64(valuecol::ListID, 0);
    record.FillID = Query.FieldAsInt64(valuecol::FillID, 0);
    record.Type = Query.FieldAsInt32(valuecol::Type, 0);
    record.Data = Query.FieldAsString(valuecol::Data, QString());
    record.Sort = Query.FieldAsInt32(valuecol::Sort, 0);
    return record;
}

void logContentProblem(const QString &Text)
{
    qCWarning(lcRows).noquote() << Text;
}

} // namespace checklists
