/*
 * Runs SQL on one SQLite connection and builds the INSERT, UPDATE and DELETE texts for it.
 * Initialise reads the version that the later checks compare against, so it has to run once the
 * database is open and before those checks. The writing methods share one path: take the text,
 * prepare it, bind the values from parameter 1 upwards, step once and turn the outcome into a row
 * count or rowid. Text and binding both rely on the order of Values, as marker ?n belongs to the
 * value at index n-1.
 */
#include "sync/core/SyncOtherContext.h"

#include "sync/core/Nullables.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncTypes.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/Exception.h"

#include <sqlite3.h>

namespace synchronisation {

TSyncOtherContext::TSyncOtherContext()
    : FDatabase(std::make_unique<TSQLite3Database>())
{
}

TSyncOtherContext::~TSyncOtherContext()
{
    // The cache owns its statements and the connection only knows them, so either order is
    // safe; finalising them before the connection closes is the tidy one.
    ClearAllQueryCaches();
    FDatabase.reset();
}

bool TSyncOtherContext::Initialise()
{
    // Resets the earlier results first, so a second call on a database without DatabaseMeta
    // doesn't keep the version and GUID of the previous one.
    FInstanceGuID.clear();
    FSupportedSync = 0;
    FDatabaseVersion = -1;
    FDatabaseHasMeta = FDatabase->TableExists(QStringLiteral("DatabaseMeta"));
    if (FDatabaseHasMeta) {
        const QVariant version = GetMeta(QStringLiteral("version"));
        // A text "29" is version 29; a text that is no number raises the conversion error
        // rather than passing for version 0.
        if (!version.isNull())
            FDatabaseVersion = TNullableInteger(version).GetValue();
        const QVariant instance = GetMeta(QStringLiteral("instance"));
        if (!instance.isNull())
            FInstanceGuID = instance.toString();
        const QVariant minSync = GetMeta(QStringLiteral("min_sync"));
        if (!minSync.isNull())
            FSupportedSync = minSync.toDouble();
    }
    // Without a version row the version stays -1 and the result is false. A stored 0 gives false
    // too, but the version checks treat it as known.
    return FDatabaseVersion > 0;
}

QVariant TSyncOtherContext::GetMeta(const QString &Key)
{
    auto statement = Prepare(QStringLiteral("SELECT value FROM DatabaseMeta WHERE name=?1"));
    statement->BindText(1, Key);
    if (!statement->NextRow())
        return QVariant();
    switch (statement->ColumnType(0)) {
    case sqliteInteger:
        return QVariant(statement->ColumnAsInt32(0, 0));
    case sqliteFloat:
        return QVariant(statement->ColumnAsDouble(0, 0));
    case sqliteText:
        return QVariant(statement->ColumnAsText(0));
    // A NULL or a blob looks the same to the caller as a missing key.
    default:
        return QVariant();
    }
}

std::unique_ptr<TSQLite3Statement> TSyncOtherContext::Prepare(const QString &Sql)
{
    return std::unique_ptr<TSQLite3Statement>(FDatabase->Prepare(Sql));
}

QString TSyncOtherContext::QuoteName(const QString &Name)
{
    // In a bracketed name the first "]" must also be the last character, with something in
    // between. "[a]" passes with close 2 and size 3, "[]" fails on its size, and "[a]b]" fails
    // because close is 2 and not 4. A plain name may hold no "]" at all, as that would end the
    // quoting early.
    const qsizetype close = Name.indexOf(QLatin1Char(']'));
    bool valid;
    if (Name.startsWith(QLatin1Char('[')))
        valid = Name.size() > 2 && close == Name.size() - 1;
    else
        valid = !Name.isEmpty() && close < 0;
    if (!valid)
        throw platform::rtl::EArgumentException(
            QStringLiteral("Invalid table or column name: %1").arg(Name));
    return Name.startsWith(QLatin1Char('[')) ? Name : QLatin1Char('[') + Name + QLatin1Char(']');
}

QString TSyncOtherContext::WhereClause(const QString &Where)
{
    // Index 0 or 1 means the text brings its own keyword, possibly after one space, and it is only
    // set apart by a blank. Without the keyword the search gives -1 and it is added: "a=1" becomes
    // " WHERE a=1".
    const qsizetype at = Where.toLower().indexOf(QLatin1String("where"));
    if (at == 0 || at == 1)
        return QLatin1Char(' ') + Where;
    return QStringLiteral(" WHERE ") + Where;
}

QString TSyncOtherContext::DeleteSql(const QString &Table)
{
    return QStringLiteral("DELETE FROM ") + QuoteName(Table);
}

QString TSyncOtherContext::UpdateSql(const db::TDatabaseValues &Values, const QString &Table)
{
    QString sql = QStringLiteral("UPDATE ") + QuoteName(Table) + QStringLiteral(" SET");
    for (int i = 0; i < Values.Count(); ++i) {
        if (i > 0)
            sql += QStringLiteral(", ");
        // Markers count from 1: columns a and b on table T give "UPDATE [T] SET [a]=?1, [b]=?2",
        // which leaves ?3 free for the rowid that Update appends.
        sql += QuoteName(Values.Name(i)) + QStringLiteral("=?") + QString::number(i + 1);
    }
    return sql;
}

QString TSyncOtherContext::InsertSql(const db::TDatabaseValues &Values, const QString &Table)
{
    QString columns;
    QString markers;
    for (int i = 0; i < Values.Count(); ++i) {
        if (i > 0) {
            columns += QStringLiteral(", ");
            markers += QStringLiteral(", ");
        }
        columns += QuoteName(Values.Name(i));
        // Columns and markers grow in step, so a and b give "([a], [b]) VALUES (?1, ?2)".
        markers += QLatin1Char('?') + QString::number(i + 1);
    }
    return QStringLiteral("INSERT INTO ") + QuoteName(Table) + QStringLiteral(" (") + columns
        + QStringLiteral(") VALUES (") + markers + QLatin1Char(')');
}

// The returned reference points into the hash and holds only until a later call changes that hash,
// so callers make their own string from it at once.
const QString &TSyncOtherContext::builtText(
    bool Insert, const db::TDatabaseValues &Values, const QString &Table)
{
    // Records write the same columns row after row: comparing the names costs far less than
    // quoting and joining them again.
    QHash<QString, TBuiltText> &texts = Insert ? FInsertTexts : FUpdateTexts;
    // The key is the table name as spelled: "T" and "[T]" keep separate entries.
    auto it = texts.find(Table);
    if (it != texts.end()) {
        const QList<QString> &names = it->Names;
        // Names must match in order as well as in number. The list b, a can't reuse the text of a,
        // b, because its values would be bound to the wrong columns.
        bool same = names.size() == Values.Count();
        for (int i = 0; same && i < Values.Count(); ++i)
            same = names.at(i) == Values.Name(i);
        if (same)
            return it->Sql;
    }
    TBuiltText built;
    // Built before the hash is touched: if QuoteName refuses a name, the exception leaves the old
    // entry as it was.
    built.Sql = Insert ? InsertSql(Values, Table) : UpdateSql(Values, Table);
    built.Names.reserve(Values.Count());
    for (int i = 0; i < Values.Count(); ++i)
        built.Names.append(Values.Name(i));
    if (it != texts.end()) {
        *it = std::move(built);
        return it->Sql;
    }
    return texts.insert(Table, std::move(built))->Sql;
}

std::int32_t TSyncOtherContext::runChange(TSQLite3Statement &Statement)
{
    // The count comes from the connection and not from the statement, so it has to be read right
    // after the step, before another change runs.
    return Statement.Step() == SQLITE_DONE ? FDatabase->LastRowsAffected() : -1;
}

std::int32_t TSyncOtherContext::Delete(
    const QString &Table, std::int64_t ID, bool RaiseOnNonAffected)
{
    const QString sql = DeleteSql(Table) + QStringLiteral(" WHERE rowid=?1");
    auto statement = Prepare(sql);
    statement->BindInt64(1, ID, false);
    const std::int32_t result = runChange(*statement);
    // Catches both the 0 of an unmatched rowid and the -1 of a step that didn't finish.
    if (RaiseOnNonAffected && result <= 0)
        throw db::EDeleteException(QStringLiteral("Delete made no changes! ") + sql);
    return result;
}

std::int32_t TSyncOtherContext::Delete(
    const QString &Table, const QString &Where, bool RaiseOnNonAffected)
{
    const QString sql = DeleteSql(Table) + WhereClause(Where);
    auto statement = Prepare(sql);
    const std::int32_t result = runChange(*statement);
    if (RaiseOnNonAffected && result <= 0)
        throw db::EDeleteException(QStringLiteral("Delete made no changes! ") + sql);
    return result;
}

std::int32_t TSyncOtherContext::Update(const db::TDatabaseValues &Values, const QString &Table,
    std::int64_t ID, bool RaiseOnNonAffected)
{
    // An UPDATE without columns isn't valid SQL, so nothing is sent. This counts as 0 changed rows
    // and doesn't raise, even with RaiseOnNonAffected set.
    if (Values.Count() == 0)
        return 0;
    // The ID takes the marker after the last value: three values use ?1 to ?3 and the ID ?4. The
    // stored text ends before the WHERE, so both Update overloads can share it.
    const QString sql = builtText(false, Values, Table) + QStringLiteral(" WHERE rowid=?")
        + QString::number(Values.Count() + 1);
    auto statement = Prepare(sql);
    for (int i = 0; i < Values.Count(); ++i)
        statement->Bind(i + 1, Values.Item(i).Value);
    statement->BindInt64(Values.Count() + 1, ID, false);
    const std::int32_t result = runChange(*statement);
    if (RaiseOnNonAffected && result < 1)
        throw db::EUpdateException(QStringLiteral("Update made no changes! ") + sql);
    return result;
}

std::int32_t TSyncOtherContext::Update(const db::TDatabaseValues &Values, const QString &Table,
    const QString &Where, bool RaiseOnNonAffected)
{
    if (Values.Count() == 0)
        return 0;
    const QString sql = builtText(false, Values, Table) + WhereClause(Where);
    auto statement = Prepare(sql);
    // Only the SET values are bound. A higher-numbered marker in Where would stay unbound, which
    // SQLite reads as NULL.
    for (int i = 0; i < Values.Count(); ++i)
        statement->Bind(i + 1, Values.Item(i).Value);
    const std::int32_t result = runChange(*statement);
    if (RaiseOnNonAffected && result < 1)
        throw db::EUpdateException(QStringLiteral("Update made no changes! ") + sql);
    return result;
}

std::int64_t TSyncOtherContext::Insert(
    const db::TDatabaseValues &Values, const QString &Table, bool RaiseOnNoID)
{
    const QString sql = builtText(true, Values, Table);
    auto statement = Prepare(sql);
    for (int i = 0; i < Values.Count(); ++i)
        statement->Bind(i + 1, Values.Item(i).Value);
    // The rowid is read only after a finished step, because the connection would otherwise still
    // report the one from an earlier insert.
    const std::int64_t result
        = statement->Step() == SQLITE_DONE ? FDatabase->LastInsertRowID() : -1;
    if (RaiseOnNoID && result <= 0)
        throw db::EInsertException(QStringLiteral("Insert didn't gave an ID! ") + sql);
    return result;
}

QVariant TSyncOtherContext::scalar(TSQLite3Statement &Statement, const QVariant &Alt)
{
    // Steps once, so rows after the first are never read. A NULL or blob in column 0 gives Alt,
    // just as an empty result does.
    if (Statement.Step() != SQLITE_ROW)
        return Alt;
    switch (Statement.ColumnType(0)) {
    case sqliteInteger:
        return QVariant(qint64(Statement.ColumnAsInt64(0, 0)));
    case sqliteFloat:
        return QVariant(Statement.ColumnAsDouble(0, 0));
    case sqliteText:
        return QVariant(Statement.ColumnAsText(0));
    default:
        return Alt;
    }
}

QVariant TSyncOtherContext::Scalar(const QString &Sql, const QVariant &Arg, const QVariant &Alt)
{
    auto statement = Prepare(Sql);
    statement->Bind(1, Arg);
    return scalar(*statement, Alt);
}

// The second argument here is the fallback and not a bound value; a query with a parameter needs
// the overload with Arg or ScalarEx.
QVariant TSyncOtherContext::Scalar(const QString &Sql, const QVariant &Alt)
{
    auto statement = Prepare(Sql);
    return scalar(*statement, Alt);
}

QVariant TSyncOtherContext::ScalarEx(
    const QString &Sql, const QVariant &Alt, const QVariantList &Args)
{
    auto statement = Prepare(Sql);
    for (int i = 0; i < Args.size(); ++i)
        statement->Bind(i + 1, Args[i]);
    return scalar(*statement, Alt);
}

void TSyncOtherContext::EnsureMinVers(std::int32_t Value)
{
    // Stricter than MinVers: an unknown version is -1 and so fails for each Value from 0 upwards.
    if (FDatabaseVersion < Value)
        throw EMinAppVersionException(Value, FDatabaseVersion);
}

void TSyncOtherContext::EnsureMaxVers(std::int32_t Value)
{
    // The limit itself is allowed: with Value 30, version 30 passes and 31 raises. An unknown
    // version passes.
    if (FDatabaseVersion != -1 && FDatabaseVersion > Value)
        throw EMaxAppVersionException(Value, FDatabaseVersion);
}

bool TSyncOtherContext::MinVers(std::int32_t Value, bool RaiseError)
{
    if (FDatabaseVersion == -1)
        return true;
    // Inclusive as well: version 29 passes for 29 and fails for 30, either as false or as an
    // exception, depending on RaiseError.
    const bool ok = FDatabaseVersion >= Value;
    if (!ok && RaiseError)
        throw EMinAppVersionException(Value, FDatabaseVersion);
    return ok;
}

bool TSyncOtherContext::MaxVers(std::int32_t Value, bool RaiseError)
{
    if (FDatabaseVersion == -1)
        return true;
    // A known version equal to Value passes both MinVers and MaxVers.
    const bool ok = FDatabaseVersion <= Value;
    if (!ok && RaiseError)
        throw EMaxAppVersionException(Value, FDatabaseVersion);
    return ok;
}

} // namespace synchronisation
