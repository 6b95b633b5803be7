#pragma once

#include "db/DatabaseBackend.h"
#include "db/DatabaseConfig.h"
#include "db/DatabaseExceptions.h"
#include "db/DatabaseLog.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseTableEditor.h"
#include "db/DatabaseTypes.h"
#include "db/DatabaseValues.h"

#include "platform/rtl/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::rtl {
class TStream;
}

namespace db {

class TDatabaseHandler;

// The "StringFormat" connection parameter that new connections get (a setting of the whole
// layer, read when a handler is initialised): dsfNone adds none.
enum TDatabaseStringFormat : uint8_t { dsfNone = 0, dsfUnicode = 1, dsfANSI = 2 };
void SetDatabaseStringFormat(TDatabaseStringFormat Format);
TDatabaseStringFormat DatabaseStringFormat();

// Anything that can hand out the handler it works on.
class IDatabaseHandlerProvider
{
public:
    virtual ~IDatabaseHandlerProvider() = default;
    virtual TDatabaseHandler *GetDatabaseHandler() = 0;
};

// One connection to one database of one of five engines (SQLite, Access, SQL Server,
// MySQL/MariaDB, Oracle). Owns the connection (a backend), the pool of reusable queries, the
// statement lock and a copy of its settings. Handlers are made only by the From... functions,
// which return a connected handler or raise. Every statement operation runs under the
// statement lock, so one handler may be shared by several threads; transactions belong to
// the handler, not to a thread.
class TDatabaseHandler : public IDatabaseHandlerProvider
{
public:
    // A small facade on the handler.
    struct TDatabase
    {
        TDatabaseHandler *Handler = nullptr;
        TDatabaseConfig ConnectionInfo() const;
        bool GetConnected() const;
        void SetConnected(bool value) const;
    };

    // Creation. The log procedure receives every log line at or below LogLevel.
    static std::unique_ptr<TDatabaseHandler> FromConfig(TDatabaseConfigType DatabaseType,
        const TDatabaseConfigOptions &Options, const QString &DatabaseName, const QString &HostName,
        const QString &Username, const QString &Password, bool OSAuthentication,
        TDatabaseLogProce LogEvent = {}, TDatabaseLogLevel LogLevel = llNormal);
    static std::unique_ptr<TDatabaseHandler> FromConfig(TDatabaseConfigType DatabaseType,
        const QString &DatabaseName, const QString &HostName, const QString &Username,
        const QString &Password, bool OSAuthentication, TDatabaseLogProce LogEvent = {},
        TDatabaseLogLevel LogLevel = llNormal);
    static std::unique_ptr<TDatabaseHandler> FromConfig(const TDatabaseConfig &Config,
        TDatabaseLogProce LogEvent = {}, TDatabaseLogLevel LogLevel = llNormal);
    // From an ini section; an unconnected handler of type dctNone when the section cannot be
    // read (callers test Connected).
    static std::unique_ptr<TDatabaseHandler> FromConfig(const QString &FilePath,
        const QString &Section, TDatabaseLogProce LogEvent = {},
        TDatabaseLogLevel LogLevel = llNormal);
    static std::unique_ptr<TDatabaseHandler> FromConfig(platform::rtl::TStream &Stream,
        TDatabaseLogProce LogEvent = {}, TDatabaseLogLevel LogLevel = llNormal);
    static std::unique_ptr<TDatabaseHandler> FromFile(TDatabaseFileType FileType,
        const TDatabaseConfigOptions &Options, const QString &FilePath,
        const QString &Username = QString(), const QString &Password = QString());
    static std::unique_ptr<TDatabaseHandler> FromFile(TDatabaseFileType FileType,
        const QString &FilePath, const QString &Username = QString(),
        const QString &Password = QString());
    static std::unique_ptr<TDatabaseHandler> FromHost(TDatabaseHostType HostType,
        const TDatabaseConfigOptions &Options, const QString &HostName, const QString &DatabaseName,
        const QString &Username, const QString &Password, bool OSAuthentication);
    static std::unique_ptr<TDatabaseHandler> FromHost(TDatabaseHostType HostType,
        const QString &HostName, const QString &DatabaseName, const QString &Username,
        const QString &Password, bool OSAuthentication);

    ~TDatabaseHandler() override;
    TDatabaseHandler(const TDatabaseHandler &) = delete;
    TDatabaseHandler &operator=(const TDatabaseHandler &) = delete;

    TDatabaseHandler *GetDatabaseHandler() override { return this; }

    TDatabaseConfig GetConfig() const { return FConfig; }
    void SaveConfig(const QString &FullFilePath, const QString &Section) const;
    void SaveConfig(platform::rtl::TStream &Stream) const;
    TConnectionErrorType GetConnectionErrorType(const std::exception &E) const;
    bool IsMinDatabaseVersion(int Major, int Minor) const;
    // Passes Text to OnLog when the log level lets Level through; the callback's exceptions
    // are swallowed.
    void AddLog(const QString &Text, TDatabaseLogLevel Level);
    // Whether a line of this level would reach the log (to skip building it).
    bool LogEnabled(TDatabaseLogLevel Level) const;

    TDatabaseLogLevel LogLevel() const { return FLogLevel; }
    void SetLogLevel(TDatabaseLogLevel value) { FLogLevel = value; }
    const TDatabaseLogEvent &OnLog() const { return FOnLogEvent; }
    void SetOnLog(TDatabaseLogEvent value) { FOnLogEvent = std::move(value); }
    const QString &ServerLabel() const { return FServerLabel; }
    bool HasSizeLimit() const { return FHasSizeLimit; }
    int64_t SizeLimit() const { return FSizeLimit; }
    TDatabaseTimeFormat DatabaseTimeFormat() const { return FDatabaseTimeFormat; }
    void SetDatabaseTimeFormat(TDatabaseTimeFormat value) { FDatabaseTimeFormat = value; }
    TDatabaseTextFormat DatabaseTextFormat() const { return FDatabaseTextFormat; }
    void SetDatabaseTextFormat(TDatabaseTextFormat value) { FDatabaseTextFormat = value; }
    TDatabaseGUIDFormat DatabaseGUIDFormat() const { return FDatabaseGUIDFormat; }
    void SetDatabaseGUIDFormat(TDatabaseGUIDFormat value) { FDatabaseGUIDFormat = value; }
    bool DatabaseStripMilliSeconds() const { return FDatabaseStripMilliSeconds; }
    const QString &DatabaseName() const { return FConfig.DatabaseName; }
    bool OSAuthentication() const { return FConfig.OSAuthentication; }
    const QString &DatabaseUsername() const { return FConfig.Username; }
    const QString &DatabasePassword() const { return FConfig.Password; }
    QString DatabaseHostName() const;
    const TDatabase &Database() const { return FDatabase; }
    IDatabaseBackend *Connection() const { return FConnection.get(); }
    bool Connected() const;
    void SetConnected(bool value);
    bool IsClientServer() const;
    bool GetIsClientServer() const { return IsClientServer(); }
    TDatabaseEngine DatabaseType() const { return FDatabaseType; }
    int32_t DatabaseMajorVersion() const { return FDatabaseMajorVersion; }
    int32_t DatabaseMinorVersion() const { return FDatabaseMinorVersion; }
    bool SupportsMultipleTransaktions() const { return FSupportsMultipleTransaktions; }
    bool AllowMultipleTransaktions() const { return FAllowMultipleTransaktions; }
    // Full path of a file database; empty for servers.
    const QString &FilePath() const { return FFilePath; }
    const QString &ConfigHost() const { return FConfigHost; }
    const QString &ConfigPort() const { return FConfigPort; }
    // The driver parameter lines the connection was opened with.
    const QStringList &ConnectionParams() const { return FConnectionParams; }

    int32_t UserID = -1;

    // Statements and the query pool.
    // A query from the pool, with the command set but not opened. It is reserved for the
    // caller until the caller closes it.
    TDatabaseQuery *GetQuery(const QString &Command, TParamBindMode ParamBindMode,
        bool MacrosSupport = true, bool EscapeSupport = false);
    TDatabaseQuery *GetQuery(const QString &Command, const QList<TFieldType> &ParamTypes,
        TParamBindMode ParamBindMode, bool MacrosSupport = true, bool EscapeSupport = false);
    TDatabaseQuery *GetQuery(const QString &Command, const QList<TFieldType> &ParamTypes,
        bool ParamBindMyName = true, bool MacrosSupport = true, bool EscapeSupport = false);
    TDatabaseQuery *GetQuery(const QString &Command, bool ParamBindMyName,
        bool MacrosSupport = true, bool EscapeSupport = false);
    void CleanQueryPool();
    int QueryPoolCount() const;
    TDatabaseQuery *Prepare(
        const QString &Command, const QList<TFieldType> &ParamTypes, TParamBindMode ParamBindMode);
    TDatabaseQuery *Prepare(const QString &Command, TParamBindMode ParamBindMode = pbByName);
    TDatabaseQuery *Prepare(
        const QString &Command, const QList<TFieldType> &ParamTypes, bool ParamBindMyName);
    TDatabaseQuery *Prepare(const QString &Command, bool ParamBindMyName);
    TDatabaseQuery *OpenSQL(const QString &Command);
    TDatabaseQuery *OpenSQL(
        const QString &Command, const QVariantList &Parameters, bool ParamsByNumber = false);
    // Rows affected, or with erInsertedID the new row's ID.
    int64_t ExecSQL(const QString &Command, TExecuteReturn ReturnValue = erRowsAffected);
    int64_t ExecSQL(const QString &Command, const QVariantList &Parameters,
        TExecuteReturn ReturnValue = erRowsAffected);
    QString CalcString(const QString &Command);
    QString CalcString(
        const QString &Command, const QVariantList &Parameters, bool ParamsByNumber = false);
    int32_t CalcInt32(const QString &Command, int32_t OnNullValue);
    int32_t CalcInt32(const QString &Command, int32_t OnNullValue, const QVariantList &Parameters,
        bool ParamsByNumber = false);
    int64_t CalcInt64(const QString &Command, int64_t OnNullValue);
    int64_t CalcInt64(const QString &Command, int64_t OnNullValue, const QVariantList &Parameters,
        bool ParamsByNumber = false);
    QVariant CalcSQL(const QString &Command);
    QVariant CalcSQL(
        const QString &Command, const QVariantList &Parameters, bool ParamsByNumber = false);
    QVariant CalcSQL(const QVariant &OnNullValue, const QString &Command);
    QVariant CalcSQL(const QVariant &OnNullValue, const QString &Command,
        const QVariantList &Parameters, bool ParamsByNumber = false);
    int64_t LastInsertID();
    platform::rtl::TDateTime SystemTime();
    QString GetRowLimitedStatement(const QString &SelectStatement, int RowLimitCount) const;
    QString GetIfCommand(const QString &ConditionExpression, const QString &TrueExpression,
        const QString &FalseExpression) const;
    QString GetIfNullCommand(const QString &ExpressionOne, const QString &ExpressionTwo) const;
    QString GetCurrentDateTimeCommand() const;
    // The identifier trimmed and quoted with the engine's quote, a closing quote inside it
    // doubled. An identifier that is already quoted that way is returned as it is.
    QString QuoteIdentifier(const QString &Identifier) const;

    // Transactions and maintenance.
    void BeginTransaction();
    void CommitTransaction();
    void RollbackTransaction();
    bool IsInTransaction() const;
    int32_t TransactionDepth() const { return FMultipleTransaktionsCount; }
    int64_t DatabaseSize();
    int64_t GetDatabaseSize() { return DatabaseSize(); }
    int64_t DatabaseSizeUnused();
    bool CanShrinkDatabase() const;
    void ShrinkDatabase();
    bool CanRepairDatabase() const;
    void RepairDatabase();
    QStringList GetConnectedComputers();

    // Insert and update from value lists.
    int64_t Insert(const QString &TableName, TDatabaseValues &Values, bool RaiseOnNoID = false);
    int32_t Update(const QString &TableName, TDatabaseValues &Values, const QString &WhereText,
        const QVariantList &Parameter, bool RaiseOnNonAffected = false);
    int32_t Update(const QString &TableName, TDatabaseValues &Values, const QString &WhereText,
        bool RaiseOnNonAffected = false);
    int32_t Update(const QString &TableName, TDatabaseValues &Values, int64_t ID,
        const QString &IDFieldName, bool RaiseOnNonAffected = false);
    int32_t Update(const QString &TableName, TDatabaseValues &Values, int64_t ID,
        bool RaiseOnNonAffected = false);

    // Schema.
    bool TableExists(const QString &TableName);
    QStringList GetTableNames(bool IncludeSysTables);
    void GetTableNames(QStringList &List, bool IncludeSysTables);
    void DeleteTable(const QString &TableName);
    void RenameTable(const QString &TableNameOld, const QString &TableNameNew);
    std::unique_ptr<TDatabaseTableCreator> CreateTable(const QString &TableName);
    std::unique_ptr<TDatabaseTableEditor> AlterTable(const QString &TableName);
    void CreateView(const QString &ViewName, const QString &Select,
        const QStringList &FieldNames = QStringList());
    void DeleteView(const QString &ViewName);
    bool FieldExists(const QString &TableName, const QString &FieldName);
    QStringList GetFieldNames(const QString &TableName);
    void GetFieldNames(QStringList &List, const QString &TableName);
    bool AddField(const QString &TableName, const QString &FieldName, TFieldType FieldType,
        int32_t FieldSize = 0, bool NotNull = false, const QString &Default = QString(),
        const QString &CheckExpression = QString());
    bool AddField(const QString &TableName, TFieldType FieldType, const QString &FieldName,
        int32_t FieldSize = 0, bool NotNull = false, const QString &Default = QString(),
        const QString &CheckExpression = QString());
    bool IndexExists(const QString &TableName, const QString &IndexName);
    QStringList GetIndexNames(const QString &TableName);
    void GetIndexNames(QStringList &List, const QString &TableName);
    void AddIndex(const QString &TableName, const QString &IndexName, const QStringList &FieldNames,
        bool IsUnique = false);
    void AddIndex(const QString &TableName, const QString &IndexName, const QString &FieldName,
        bool IsUnique = false);
    void DeleteIndex(const QString &TableName, const QString &IndexName);
    // A column definition: quoted name, the engine's type text and the tail (default,
    // NOT NULL, check). Raises EDatabaseHandlerException for a type the engine has no text for.
    QString FieldDefinition(const QString &FieldName, TFieldType FieldType, int32_t FieldSize,
        bool NotNull, const QString &Default, const QString &CheckExpression) const;
    // Quotes a name with the given characters, doubling the closing one inside it.
    QString QuoteWith(const QString &Name, QChar Open, QChar Close) const;

    // The statement lock (re-entrant).
    std::recursive_mutex &Lock() const { return FLockObject; }

private:
    friend class TDatabaseQuery;

    TDatabaseHandler(TDatabaseLogProce LogProce, TDatabaseLogLevel LogLevel);
    static std::unique_ptr<TDatabaseHandler> create(const TDatabaseConfig &Config,
        TDatabaseLogProce LogEvent, TDatabaseLogLevel LogLevel, bool FilePathFromConfig,
        const QString &FilePath);
    void InitialiseFromConfig(bool BuildFilePath);
    QStringList buildConnectionParams();
    void openConnection();
    void readServerLabel();
    void readSqlServerLabel();

    void logStatement(const char *operation, const QString &command);
    void logFailure(const std::exception &e);
    void endTransaction(bool commit);
    TDatabaseQuery *openWithParameters(
        const QString &Command, const QVariantList &Parameters, bool ParamsByNumber);
    static void bindParameter(TDatabaseQuery &Query, int Index, const QVariant &Value);
    QVariant calcScalar(
        const QString &Command, const QVariantList &Parameters, bool ParamsByNumber);
    int64_t lastInsertIdUnlocked();
    void removeFromPool(TDatabaseQuery *Query);
    bool isIdle(const TDatabaseQuery *Query) const;
    // Hands out an idle pool query that holds the statement already.
    TDatabaseQuery *reserveSameCommand(
        TDatabaseQuery *Query, bool MacrosSupport, bool EscapeSupport);
    // The pool query for an INSERT statement: the last insert's query while it is idle and
    // holds the same statement, else one from GetQuery.
    TDatabaseQuery *insertQuery(const QString &Command);
    // Runs an INSERT text from valuesStatement on a SQLite connection with the values bound
    // straight from the list. False, with nothing done, for a list or connection it does not
    // serve: the pool path then runs it.
    int64_t poolInsert(const QString &Statement, TDatabaseValues &Values);
    bool sqliteInsert(const QString &Statement, const TDatabaseValues &Values, int64_t &Affected);
    int64_t sqlServerSpaceUsed(const QString &column);
    void accessMaintenance(bool repair);
    QString bracketName(const QString &Name) const;
    // The INSERT or UPDATE text for a value list; the last text of each kind is kept and
    // used again while table, where text, column names and NULL entries stay the same.
    struct TValuesStatement
    {
        QString Table;
        QString Where;
        QStringList Names;
        std::vector<bool> Nulls;
        QString Sql;
        // The value list's layout stamp when the names were taken.
        uint64_t Layout = 0;
    };
    const QString &valuesStatement(
        bool insert, const QString &TableName, TDatabaseValues &Values, const QString &WhereText);
    void appendQuotedWith(QString &out, QStringView name, QChar open, QChar close) const;
    void appendQuotedIdentifier(QString &out, const QString &Identifier) const;

    bool FDatabaseStripMilliSeconds = false;
    TDatabaseTimeFormat FDatabaseTimeFormat = dtfBinary;
    TDatabaseTextFormat FDatabaseTextFormat = sfUnicode;
    TDatabaseGUIDFormat FDatabaseGUIDFormat = guiString;
    TDatabaseEngine FDatabaseType = deAccess;
    int32_t FDatabaseMajorVersion = 0;
    int32_t FDatabaseMinorVersion = 0;
    bool FSupportsMultipleTransaktions = false;
    bool FAllowMultipleTransaktions = false;
    int32_t FMultipleTransaktionsCount = 0;
    // Set when an inner level rolled back: the outermost level must roll back.
    bool FRollbackOnly = false;
    mutable std::recursive_mutex FLockObject;
    std::vector<TDatabaseQuery *> FQueryPool;
    std::unique_ptr<IDatabaseBackend> FConnection;
    TDatabaseConfig FConfig;
    TDatabase FDatabase;
    QString FConfigPort;
    QString FConfigHost;
    QString FFilePath;
    QString FServerLabel;
    bool FHasSizeLimit = false;
    int64_t FSizeLimit = 0;
    TDatabaseLogLevel FLogLevel = llNormal;
    TDatabaseLogEvent FOnLogEvent;
    TDatabaseLogProce FOnLogProce;
    QStringList FConnectionParams;
    TValuesStatement FInsertText;
    TValuesStatement FUpdateText;
    TDatabaseQuery *FInsertQuery = nullptr;
};

} // namespace db
