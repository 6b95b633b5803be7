#pragma once

#include "sync/core/SyncDataContext.h"

#include "platform/rtl/DateTime.h"

#include <QHash>
#include <QList>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace db {
class TDatabaseValues;
}

namespace synchronisation {

class TSQLite3Database;
class TSyncSortItem;

// The device context: statements on an app's SQLite database, its database version and the
// statement builders of the device records. Owns its connection. Table and column names come
// from code: a name in brackets is used as it stands, any other is put in brackets, and a
// name with a "]" inside is refused. Where texts come from code too; values are always bound.
class TSyncOtherContext : public TSyncDataContextT<TSQLite3Statement>
{
public:
    TSyncOtherContext();
    // Frees the cached statements, then closes the connection.
    ~TSyncOtherContext() override;

    // Reads version, instance GUID and lowest sync version from DatabaseMeta (after the
    // storage opened FDatabase); true for a version above 0.
    virtual bool Initialise();

    // The DatabaseMeta value of Key: 32-bit integer, double or text; a null variant when
    // there is none.
    QVariant GetMeta(const QString &Key);
    // A new prepared statement, owned by the caller.
    std::unique_ptr<TSQLite3Statement> Prepare(const QString &Sql);

    // Changed rows, or -1 when the step did not finish; RaiseOnNonAffected raises
    // db::EDeleteException / db::EUpdateException when nothing changed.
    std::int32_t Delete(const QString &Table, std::int64_t ID, bool RaiseOnNonAffected);
    std::int32_t Delete(const QString &Table, const QString &Where, bool RaiseOnNonAffected);
    std::int32_t Update(const db::TDatabaseValues &Values, const QString &Table, std::int64_t ID,
        bool RaiseOnNonAffected);
    std::int32_t Update(const db::TDatabaseValues &Values, const QString &Table,
        const QString &Where, bool RaiseOnNonAffected);
    // The new rowid, or -1; RaiseOnNoID raises db::EInsertException when it is not above 0.
    std::int64_t Insert(const db::TDatabaseValues &Values, const QString &Table, bool RaiseOnNoID);

    // Column 0 of the first row (64-bit integer, double or text), else Alt.
    QVariant Scalar(const QString &Sql, const QVariant &Arg, const QVariant &Alt);
    QVariant Scalar(const QString &Sql, const QVariant &Alt);
    QVariant ScalarEx(const QString &Sql, const QVariant &Alt, const QVariantList &Args);

    // Version checks; an unknown version (-1) passes MinVers and MaxVers.
    void EnsureMinVers(std::int32_t Value);
    void EnsureMaxVers(std::int32_t Value);
    bool MinVers(std::int32_t Value, bool RaiseError);
    bool MaxVers(std::int32_t Value, bool RaiseError);

    // The SQL that the builders make (for the messages and for tests).
    static QString QuoteName(const QString &Name);
    static QString WhereClause(const QString &Where);
    static QString DeleteSql(const QString &Table);
    static QString UpdateSql(const db::TDatabaseValues &Values, const QString &Table);
    static QString InsertSql(const db::TDatabaseValues &Values, const QString &Table);

    std::unique_ptr<TSQLite3Database> FDatabase;
    std::int32_t FDatabaseVersion = -1;
    bool FDatabaseHasMeta = false;
    platform::rtl::TDateTime FDatabaseEdit = 0;
    QString FDatabasePath;
    QString FInstanceGuID;
    bool FSaveOnlyName = false;
    double FSupportedSync = 0;
    // The storages' current sort-list item; not owned.
    TSyncSortItem *FSortItem = nullptr;

private:
    // An INSERT or UPDATE text built for a table and the column names it was built from.
    struct TBuiltText
    {
        QList<QString> Names;
        QString Sql;
    };

    // The text of InsertSql / UpdateSql for Values on Table, built once per table and column
    // list: a table keeps the text of its last column list.
    const QString &builtText(bool Insert, const db::TDatabaseValues &Values, const QString &Table);

    std::int32_t runChange(TSQLite3Statement &Statement);
    QVariant scalar(TSQLite3Statement &Statement, const QVariant &Alt);

    QHash<QString, TBuiltText> FInsertTexts;
    QHash<QString, TBuiltText> FUpdateTexts;
};

} // namespace synchronisation
