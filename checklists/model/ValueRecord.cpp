/*
 * Turns the current row of the value query into a plain record and keeps going when single columns
 * hold bad content. Such a column gets a default and a log line, so one damaged field does not
 * stop the loading of the row.
 */
#include "checklists/model/ValueRecord.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseQuery.h"
#include "sync/utils/SyncUtiles.h"

#include "platform/rtl/Exception.h"

#include <QLoggingCategory>

namespace checklists {

Q_LOGGING_CATEGORY(lcRows, "zok.model.rows")

TValueRecord TValueRecord::FromQuery(const db::TDatabaseQuery &Query)
{
    TValueRecord record;
    // Read first because the log lines for the later columns name the record by this ID.
    record.ID = Query.FieldAsInt64(valuecol::ID, 0);
    const QString unique = Query.FieldAsString(valuecol::UniqueID, QString());
    try {
        // When the text is no GUID the assignment never happens, and UniqueID keeps the null GUID
        // it was created with.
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
    record.Type = readContentInt32(Query, valuecol::Type, 0, "Values", record.ID);
    record.Data = Query.FieldAsString(valuecol::Data, QString());
    record.DataIsNull = Query.FieldIsNull(valuecol::Data);
    record.Sort = readContentInt32(Query, valuecol::Sort, 0, "Values", record.ID);
    return record;
}

void logContentProblem(const QString &Text)
{
    // Without noquote Qt would wrap the text in quotes and escape the ones it already contains.
    qCWarning(lcRows).noquote() << Text;
}

int32_t readContentInt32(
    const db::TDatabaseQuery &Query, int Position, int32_t Default, const char *Table, int64_t ID)
{
    // NULL takes the Default inside FieldAsInt32 without a log line. Only a field exception is
    // caught, and the field is then read again as text for the message; other exceptions pass to
    // the caller.
    try {
        return Query.FieldAsInt32(Position, Default);
    } catch (const db::EFieldException &) {
        const db::TDatabaseField &field = Query.Fields(Position);
        logContentProblem(QStringLiteral("%1 %2: %3 \"%4\" is no 32-bit number, read as %5")
                              .arg(QLatin1String(Table))
                              .arg(ID)
                              .arg(field.FieldName(), field.AsString())
                              .arg(Default));
        return Default;
    }
}

} // namespace checklists
