/*
 * Collects field names with typed values in the order they were first added and turns them into
 * INSERT and UPDATE statements with bound parameters. The Add methods go through set, which keeps
 * the value and its type. Insert and Update then write the SQL text, number the values that are
 * not NULL and let each such item bind itself to the query, by name in Insert and by number in
 * Update. Both write the parameter name and number back into the items, where ToDebugString picks
 * them up for exception messages. Statements are built and run under the handler's lock.
 */
#include "checklists/db/DatabaseValues.h"

#include "checklists/db/DatabaseHandler.h"
#include "checklists/db/DatabaseQuery.h"

#include "platform/rtl/Exception.h"

namespace db {

using platform::rtl::TDateTime;

// ---- items ---------------------------------------------------------------------------------

void TDatabaseValues::TValueItem::Bind(TDatabaseQuery &Query, int Index) const
{
    switch (VType) {
    case dbvtText:
        Query.SetParamString(Index, Value.toString(), false);
        break;
    case dbvtInt32:
        Query.SetParamInt32(Index, Value.toInt(), false);
        break;
    case dbvtInt64:
        Query.SetParamInt64(Index, Value.toLongLong(), false);
        break;
    case dbvtDateTime:
        Query.SetParamDateTime(Index, VarToDateTime(Value), false);
        break;
    case dbvtNull:
        Query.SetParamNull(Index);
        break;
    // Both blob kinds share one setter. The Ansi choice made in AddBlobText travels in VType and
    // becomes the flag here, so dbvtBlobAnsi passes true and dbvtBlob false.
    case dbvtBlob:
    case dbvtBlobAnsi:
        Query.SetParamBlobText(Index, Value.toString(), VType == dbvtBlobAnsi);
        break;
    case dbvtMemo:
    case dbvtMemoAnsi:
        Query.SetParamMemoText(Index, Value.toString(), VType == dbvtMemoAnsi);
        break;
    case dbvtBlobPath:
        Query.SetParamBlobPath(Index, Value.toString());
        break;
    case dbvtMemoPath:
        Query.SetParamMemoPath(Index, Value.toString());
        break;
    default:
        // Booleans, floats and free variants go in as they are.
        TDatabaseQuery::AssignVariant(Query.Params(Index), Value);
        break;
    }
}

void TDatabaseValues::TValueItem::Bind(TDatabaseQuery &Query, const QString &Name) const
{
    // Looked up once for the cases that write DataType and Value themselves; the NULL, blob, memo
    // and path cases go through setters that take the name again.
    TDatabaseParam &param = Query.ParamByName(Name);
    switch (VType) {
    case dbvtNull:
        Query.SetParamNull(Name);
        break;
    case dbvtBlob:
    case dbvtBlobAnsi:
        Query.SetParamBlobText(Name, Value.toString(), VType == dbvtBlobAnsi);
        break;
    case dbvtMemo:
    case dbvtMemoAnsi:
        Query.SetParamMemoText(Name, Value.toString(), VType == dbvtMemoAnsi);
        break;
    case dbvtBlobPath:
        Query.SetParamBlobPath(Name, Value.toString());
        break;
    case dbvtMemoPath:
        Query.SetParamMemoPath(Name, Value.toString());
        break;
    case dbvtText:
        param.DataType = ftString;
        param.Value = Value.toString();
        break;
    case dbvtInt32:
        param.DataType = ftInteger;
        param.Value = Value.toInt();
        break;
    case dbvtInt64:
        param.DataType = ftLargeint;
        param.Value = qlonglong(Value.toLongLong());
        break;
    case dbvtDateTime:
        // By name the date-time is written as it is, without the NULL rule.
        param.DataType = ftDateTime;
        param.Value = VarFromDateTime(VarToDateTime(Value));
        break;
    default:
        TDatabaseQuery::AssignVariant(param, Value);
        break;
    }
}

// ---- enumerator ----------------------------------------------------------------------------

bool TDatabaseValues::TItemEnumerator::MoveNext()
{
    // The check comes before the increment, so at the end FBase stays on the last item and further
    // calls keep returning false. With 3 items and FBase at 2, 2 + 1 >= 3 ends the walk.
    if (FBase + 1 >= FValues.Count())
        return false;
    ++FBase;
    FCurrent = TPair(FValues.Name(FBase), FValues.Item(FBase).Value);
    return true;
}

// ---- list ----------------------------------------------------------------------------------

TDatabaseValues::TDatabaseValues(bool AllowNull)
    : FNullAllow(AllowNull)
{
}

// Finds the item of a field or creates it. The name is appended to FOrder only on creation, so
// adding A, B and then A again leaves the order A, B and gives back A's first item. The item lives
// behind a shared pointer, so the reference stays valid when later fields are added.
TDatabaseValues::TValueItem &TDatabaseValues::entry(const QString &Field)
{
    auto it = FItems.find(Field);
    if (it != FItems.end())
        return **it;
    auto item = std::make_shared<TValueItem>();
    FItems.insert(Field, item);
    FOrder.append(Field);
    return *item;
}

// An empty or null value turns into dbvtNull whatever type was asked for. Insert and Update look
// at VType alone to write a literal NULL, so type and value must change together here; a field
// that held a number before loses its old type as well.
void TDatabaseValues::set(const QString &Field, TValueType type, QVariant value)
{
    TValueItem &item = entry(Field);
    if (VarIsEmptyOrNull(value)) {
        item.VType = dbvtNull;
        item.Value = VarNull();
        return;
    }
    item.VType = type;
    item.Value = std::move(value);
}

void TDatabaseValues::Add(const QString &Field, const QString &Value)
{
    // An empty text stays a text, even though its QString may be null.
    set(Field, dbvtText, Value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(Value));
}

void TDatabaseValues::Add(const QString &Field, int Value)
{
    set(Field, dbvtInt32, QVariant(Value));
}

void TDatabaseValues::Add(const QString &Field, long long Value)
{
    set(Field, dbvtInt64, QVariant(qlonglong(Value)));
}

void TDatabaseValues::Add(const QString &Field, float Value)
{
    set(Field, dbvtSingle, QVariant(Value));
}

void TDatabaseValues::Add(const QString &Field, double Value)
{
    set(Field, dbvtDouble, QVariant(Value));
}

void TDatabaseValues::Add(const QString &Field, bool Value)
{
    set(Field, dbvtBool, QVariant(Value));
}

void TDatabaseValues::AddDateTime(const QString &Field, TDateTime Value)
{
    set(Field, dbvtDateTime, VarFromDateTime(Value));
}

// dbvtAuto matches no case in Bind, so the value takes the default branch and AssignVariant
// handles it.
void TDatabaseValues::AddVariant(const QString &Field, const QVariant &Value)
{
    set(Field, dbvtAuto, Value);
}

void TDatabaseValues::AddNull(const QString &Field)
{
    set(Field, dbvtNull, QVariant());
}

void TDatabaseValues::AddBlobText(const QString &Field, const QString &Value, bool TreatAsAnsi)
{
    set(Field, TreatAsAnsi ? dbvtBlobAnsi : dbvtBlob,
        QVariant(Value.isNull() ? QString(QLatin1String("")) : Value));
}

void TDatabaseValues::AddMemoText(const QString &Field, const QString &Value, bool TreatAsAnsi)
{
    set(Field, TreatAsAnsi ? dbvtMemoAnsi : dbvtMemo,
        QVariant(Value.isNull() ? QString(QLatin1String("")) : Value));
}

void TDatabaseValues::AddBlobPath(const QString &Field, const QString &FilePath)
{
    set(Field, dbvtBlobPath, QVariant(FilePath));
}

void TDatabaseValues::AddMemoPath(const QString &Field, const QString &FilePath)
{
    set(Field, dbvtMemoPath, QVariant(FilePath));
}

// An unknown key gives QVariant(), while a field stored as NULL gives the value of VarNull(). Find
// tells whether the field is there at all.
QVariant TDatabaseValues::Items(const QString &Key) const
{
    auto it = FItems.constFind(Key);
    if (it == FItems.constEnd())
        return QVariant();
    return (*it)->Value;
}

// The list keeps ownership, so the pointer must not be deleted or used after Clear. Changing Value
// through it bypasses set, so VType then has to be kept in step by hand.
TDatabaseValues::TValueItem *TDatabaseValues::Find(const QString &Field)
{
    auto it = FItems.find(Field);
    return it == FItems.end() ? nullptr : it->get();
}

void TDatabaseValues::Clear()
{
    FItems.clear();
    FOrder.clear();
}

// Lists the fields in order for error messages. A field shows its parameter name and number once a
// statement has been built, for example ID (p0; 0): 5 (Int64) for the first bound value. Blob,
// memo and path fields show a placeholder in place of their content.
QString TDatabaseValues::ToDebugString() const
{
    QString text;
    for (int i = 0; i < Count(); ++i) {
        const TValueItem &item = Item(i);
        if (!text.isEmpty())
            text += QStringLiteral("; ");
        text += Name(i);
        if (!item.Par.isEmpty() || item.Idx >= 0) {
            text += QStringLiteral(" (");
            if (!item.Par.isEmpty())
                text += item.Par;
            if (!item.Par.isEmpty() && item.Idx >= 0)
                text += QStringLiteral("; ");
            if (item.Idx >= 0)
                text += QString::number(item.Idx);
            text += QLatin1Char(')');
        }
        text += QStringLiteral(": ");
        const char *suffix = "";
        switch (item.VType) {
        case dbvtNull:
            text += QStringLiteral("NULL");
            continue;
        case dbvtBlob:
            text += QStringLiteral("... (Blob)");
            continue;
        case dbvtMemo:
            text += QStringLiteral("... (Memo)");
            continue;
        case dbvtBlobAnsi:
            text += QStringLiteral("... (Ansi Blob)");
            continue;
        case dbvtMemoAnsi:
            text += QStringLiteral("... (Ansi Memo)");
            continue;
        case dbvtBlobPath:
            text += QStringLiteral("... (Blob Path)");
            continue;
        case dbvtMemoPath:
            text += QStringLiteral("... (Memo Path)");
            continue;
        case dbvtText: {
            const QString value = item.Value.toString();
            // Up to 50 characters are shown whole. A text of 51 characters is cut to 47 plus three
            // dots, which makes 50 again.
            text += value.size() <= 50 ? value : value.left(47) + QStringLiteral("...");
            continue;
        }
        case dbvtInt32:
            suffix = " (Int32)";
            break;
        case dbvtInt64:
            suffix = " (Int64)";
            break;
        case dbvtDateTime:
            suffix = " (DateTime)";
            break;
        case dbvtBool:
            suffix = " (Boolean)";
            break;
        case dbvtSingle:
            suffix = " (Single)";
            break;
        case dbvtDouble:
            suffix = " (Double)";
            break;
        case dbvtAuto:
            break;
        }
        // This runs while an exception message is being built, so a value that cannot be converted
        // shows as a question mark and does not replace the error being reported.
        try {
            text += VarToStr(item.Value);
        } catch (const platform::rtl::Exception &) {
            text += QLatin1Char('?');
        }
        text += QLatin1String(suffix);
    }
    return text;
}

// ---- insert and update ---------------------------------------------------------------------

int64_t TDatabaseHandler::Insert(
    const QString &TableName, TDatabaseValues &Values, bool RaiseOnNoID)
{
    logStatement("TDatabaseHandler.Insert", TableName);
    QString sql;
    int64_t result = 0;
    {
        // Held from building the text until the new ID is read, so that another insert under the
        // same lock cannot come between Execute and lastInsertIdUnlocked.
        std::lock_guard guard(FLockObject);
        // With no values no statement runs and result stays 0, which raises below if RaiseOnNoID
        // is set and is returned otherwise.
        if (Values.Count() > 0) {
            QString columns;
            QString values;
            int counter = 0;
            for (int i = 0; i < Values.Count(); ++i) {
                if (i > 0) {
                    columns += QStringLiteral(", ");
                    values += QStringLiteral(", ");
                }
                columns += QuoteIdentifier(Values.Name(i));
                TDatabaseValues::TValueItem &item = Values.Item(i);
                // NULL goes into the text as a literal and uses up no number. For A=5, B=NULL, C=7
                // the values read :p0, NULL, :p1, and C gets Idx 1 though it is the third field.
                if (item.VType == TDatabaseValues::dbvtNull) {
                    values += QStringLiteral("NULL");
                    continue;
                }
                item.Idx = counter;
                item.Par = QStringLiteral("p") + QString::number(counter);
                values += QLatin1Char(':') + item.Par;
                ++counter;
            }
            sql = QStringLiteral("INSERT INTO ") + QuoteIdentifier(TableName) + QStringLiteral(" (")
                + columns + QStringLiteral(") VALUES (") + values + QLatin1Char(')');
            TDatabaseQuery *query = GetQuery(sql, pbByName, true, false);
            int64_t affected = 0;
            try {
                for (int i = 0; i < Values.Count(); ++i) {
                    const TDatabaseValues::TValueItem &item = Values.Item(i);
                    if (item.VType != TDatabaseValues::dbvtNull)
                        item.Bind(*query, item.Par);
                }
                query->Execute();
                affected = query->RowsAffected();
                query->Unprepare();
                query->Close();
            } catch (...) {
                query->Unprepare();
                query->Close();
                throw;
            }
            // Raised whatever RaiseOnNoID says. It stands after the try block, where the query is
            // already closed, and the guard frees the lock as the exception leaves.
            if (affected <= 0)
                throw EInsertException(QStringLiteral("Insert Failed: ") + sql);
            result = lastInsertIdUnlocked();
        }
    }
    if (RaiseOnNoID && result <= 0)
        throw EInsertException(QStringLiteral("Insert didn't gave an ID! ") + sql
            + QStringLiteral("; Value: ") + Values.ToDebugString());
    return result;
}

// WhereText goes into the statement as it stands, so the caller quotes its names and writes one
// marker for each entry of Parameter, in the same order. An empty value list runs nothing and
// gives 0.
int32_t TDatabaseHandler::Update(const QString &TableName, TDatabaseValues &Values,
    const QString &WhereText, const QVariantList &Parameter, bool RaiseOnNonAffected)
{
    logStatement("TDatabaseHandler.Update", TableName);
    QString sql;
    int32_t result = 0;
    {
        std::lock_guard guard(FLockObject);
        if (Values.Count() > 0) {
            QString sets;
            int counter = 0;
            for (int i = 0; i < Values.Count(); ++i) {
                if (i > 0)
                    sets += QStringLiteral(", ");
                sets += QuoteIdentifier(Values.Name(i));
                TDatabaseValues::TValueItem &item = Values.Item(i);
                if (item.VType == TDatabaseValues::dbvtNull) {
                    sets += QStringLiteral("= NULL");
                    continue;
                }
                item.Idx = counter;
                item.Par = QStringLiteral("p") + QString::number(counter);
                sets += QStringLiteral("=:") + item.Par;
                ++counter;
            }
            sql = QStringLiteral("UPDATE ") + QuoteIdentifier(TableName) + QStringLiteral(" SET ")
                + sets + QStringLiteral(" WHERE ") + WhereText;
            TDatabaseQuery *query = GetQuery(sql, pbByNumber, true, false);
            try {
                for (int i = 0; i < Values.Count(); ++i) {
                    const TDatabaseValues::TValueItem &item = Values.Item(i);
                    if (item.VType != TDatabaseValues::dbvtNull)
                        item.Bind(*query, item.Idx);
                }
                // The markers of WhereText follow those of SET, so their numbers start at counter.
                // With A=5, B=NULL and one Parameter, counter is 1 and Parameter[0] goes to
                // Params(1).
                for (int i = 0; i < Parameter.size(); ++i)
                    TDatabaseQuery::AssignVariant(query->Params(counter + i), Parameter[i]);
                query->Execute();
                result = int32_t(query->RowsAffected());
                query->Unprepare();
                query->Close();
            } catch (...) {
                query->Unprepare();
                query->Close();
                throw;
            }
        }
    }
    if (RaiseOnNonAffected && result <= 0) {
        QStringList params;
        for (const QVariant &p : Parameter) {
            // Guarded one by one, so that a parameter without a text form becomes a question mark
            // and the others still appear in the message.
            try {
                params.append(VarToStr(p));
            } catch (const platform::rtl::Exception &) {
                params.append(QStringLiteral("?"));
            }
        }
        throw EUpdateException(QStringLiteral("Update made no changes! ") + sql
            + QStringLiteral("; Where: ") + WhereText + QStringLiteral("; Param: ")
            + params.join(QStringLiteral(", ")) + QStringLiteral("; Value: ")
            + Values.ToDebugString());
    }
    return result;
}

int32_t TDatabaseHandler::Update(const QString &TableName, TDatabaseValues &Values,
    const QString &WhereText, bool RaiseOnNonAffected)
{
    return Update(TableName, Values, WhereText, QVariantList(), RaiseOnNonAffected);
}

// Builds the condition from the quoted column name. The marker pID cannot collide with the p0, p1
// and so on of the SET part, and the ID is bound as the number after them.
int32_t TDatabaseHandler::Update(const QString &TableName, TDatabaseValues &Values, int64_t ID,
    const QString &IDFieldName, bool RaiseOnNonAffected)
{
    return Update(TableName, Values, QuoteIdentifier(IDFieldName) + QStringLiteral("=:pID"),
        QVariantList { QVariant(qlonglong(ID)) }, RaiseOnNonAffected);
}

int32_t TDatabaseHandler::Update(
    const QString &TableName, TDatabaseValues &Values, int64_t ID, bool RaiseOnNonAffected)
{
    return Update(TableName, Values, ID, QStringLiteral("ID"), RaiseOnNonAffected);
}

} // namespace db
