#pragma once

#include "db/DatabaseBackend.h"

#include <QSqlDatabase>

namespace db {

// MySQL and MariaDB through Qt's QMYSQL driver; SQL Server and Access through QODBC
// (unixODBC with FreeTDS for SQL Server). Each backend owns one named Qt connection.
class TQtSqlBackend final : public IDatabaseBackend
{
public:
    explicit TQtSqlBackend(TDatabaseEngine engine);
    ~TQtSqlBackend() override;

    void Open(const QStringList &params) override;
    void Close() override;
    bool Connected() const override;
    std::unique_ptr<IBackendStatement> CreateStatement() override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return FInTransaction; }
    QStringList TableNames(bool includeSystem) override;
    QStringList FieldNames(const QString &table) override;
    QStringList IndexNames(const QString &table) override;
    void AccessMaintenance(const QString &filePath, const QString &password, bool repair) override;

    const QSqlDatabase &Database() const { return FDb; }
    TDatabaseEngine Engine() const { return FEngine; }

private:
    QStringList column(const QString &sql, const QVariantList &values);

    TDatabaseEngine FEngine;
    QString FConnectionName;
    QSqlDatabase FDb;
    bool FInTransaction = false;
};

// ODBC driver names used for the connection strings.
inline constexpr const char *SqlServerOdbcDriver = "FreeTDS";
inline constexpr const char *AccessOdbcDriver = "Microsoft Access Driver (*.mdb, *.accdb)";

// The ODBC connection string for the handler's parameter lines of a SQL Server or Access
// connection. Every value is braced when it holds a character that ends or opens a value,
// so a password or additional parameter cannot add attributes of its own.
QString BuildOdbcConnectionString(TDatabaseEngine engine, const QStringList &params);

// The field type of a Qt value type.
TFieldType FieldTypeOfMetaType(int metaTypeId);

} // namespace db
