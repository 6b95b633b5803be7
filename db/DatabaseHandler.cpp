#include "db/DatabaseHandler.h"

#include "platform/rtl/Paths.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>

namespace db {

namespace {

TDatabaseEngine engineOfType(TDatabaseConfigType type)
{
    switch (type) {
    case dctAccessAccdb:
    case dctAccessMdb:
        return deAccess;
    case dctSqlServer:
    case dctSqlServerNoMaintenance:
        return deSqlServer;
    case dctSqlite:
        return deSQLite;
    case dctOracle:
        return deOracle;
    case dctMySql:
    case dctMySqlShrinkable:
        return deMySQL;
    default:
        return deNone;
    }
}

// Splits "host:port" at its last ":" when the last piece is all digits (an empty piece
// counts as such).
void splitHostPort(const QString &hostText, QString &host, QString &port)
{
    host = hostText;
    port.clear();
    const QStringList pieces = hostText.split(QLatin1Char(':'));
    if (pieces.size() < 2)
        return;
    const QString &last = pieces.last();
    for (QChar c : last)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return;
    port = last;
    host = pieces.mid(0, pieces.size() - 1).join(QLatin1Char(':'));
}

// The first two pieces of a dotted version text; a piece that is not a number ends the
// reading and keeps what was read so far.
void readVersion(const QString &text, int32_t &major, int32_t &minor)
{
    const QStringList pieces = text.split(QLatin1Char('.'));
    bool ok = false;
    const int a = pieces.value(0).toInt(&ok);
    if (!ok)
        return;
    major = a;
    if (pieces.size() < 2)
        return;
    const int b = pieces[1].toInt(&ok);
    if (ok)
        minor = b;
}

std::atomic<uint8_t> stringFormat { dsfUnicode };

// The "StringFormat" line of the layer's switch, or empty.
QString stringFormatLine(const QString &prefix)
{
    switch (stringFormat.load()) {
    case dsfUnicode:
        return prefix + QStringLiteral("Unicode");
    case dsfANSI:
        return prefix + QStringLiteral("ANSI");
    default:
        return QString();
    }
}

void appendIfSet(QStringList &list, const QString &line)
{
    if (!line.isEmpty())
        list << line;
}

} // namespace

void SetDatabaseStringFormat(TDatabaseStringFormat Format)
{
    stringFormat.store(Format);
}

TDatabaseStringFormat DatabaseStringFormat()
{
    return TDatabaseStringFormat(stringFormat.load());
}

// ---- facade ------------------------------------------------------------------------------

TDatabaseConfig TDatabaseHandler::TDatabase::ConnectionInfo() const
{
    return Handler->GetConfig();
}

bool TDatabaseHandler::TDatabase::GetConnected() const
{
    return Handler->Connected();
}

void TDatabaseHandler::TDatabase::SetConnected(bool value) const
{
    Handler->SetConnected(value);
}

// ---- creation ----------------------------------------------------------------------------

TDatabaseHandler::TDatabaseHandler(TDatabaseLogProce LogProce, TDatabaseLogLevel LogLevel)
    : FOnLogProce(std::move(LogProce))
{
    FDatabase.Handler = this;
    FConfig.Clear();
    if (FOnLogProce)
        FOnLogEvent = [this](TDatabaseHandler *handler, TDatabaseLogLevel level,
                          const QString &message) { FOnLogProce(handler, level, message); };
    FLogLevel = LogLevel;
    UserID = -1;
}

TDatabaseHandler::~TDatabaseHandler()
{
    std::lock_guard guard(FLockObject);
    while (!FQueryPool.empty())
        delete FQueryPool.back();
    if (FConnection) {
        try {
            FConnection->Close();
        } catch (...) {
            // Closing a connection that is already broken must not end the program.
        }
    }
    FConnection.reset();
}

std::unique_ptr<TDatabaseHandler> TDatabaseHandler::create(const TDatabaseConfig &Config,
    TDatabaseLogProce LogEvent, TDatabaseLogLevel LogLevel, bool FilePathFromConfig,
    const QString &FilePath)
{
    std::unique_ptr<TDatabaseHandler> handler(new TDatabaseHandler(std::move(LogEvent), LogLevel));
    handler->FConfig = Config;
    handler->FFilePath = FilePath;
    handler->InitialiseFromConfig(FilePathFromConfig);
    return handler;
}

std::unique_ptr<TDatabaseHandler> TDatabaseHandler::FromConfig(TDatabaseConfigType DatabaseType,
    const TDatabaseConfigOptions &Options, const QString &DatabaseName, const QString &HostName,
    const QString &Username, const QString &Password, bool OSAuthentication,
    TDatabaseLogProce LogEvent, TDatabaseLogLevel LogLevel)
{
    return create(TDatabaseConfig::Create(DatabaseType, Options, DatabaseName, HostName, Username,
                      Password, OSAuthentication),
        std::move(LogEvent), LogLevel, true, QString());
}

std::unique_ptr<TDatabaseHandler> TDatabaseHandler::FromConfig(TDatabaseConfigType DatabaseType,
    const QString &DatabaseName, const QString &HostName, const QString &Username,
    const QString &Password, bool OSAuthentication, TDatabaseLogProce LogEvent,
    TDatabaseLogLevel LogLevel)
{
    return FromConfig(DatabaseType, TDatabaseConfigOptions::Empty(), DatabaseName, HostName,
        Username, Password, OSAuthentication, std::move(LogEvent), LogLevel);
}

std::unique_ptr<TDatabaseHandler> TDatabaseHandler::FromConfig(
    const TDatabaseConfig &Config, TDatabaseLogProce LogEvent, TDatabaseLogLevel LogLevel)
{
    return create(Config, std::move(LogEvent), LogLevel, true, QString());
}

std::unique_ptr<TDatabaseHandler> TDatabaseHandler::FromConfig(const QString &FilePath,
    const QString &Section, TDatabaseLogProce LogEvent, TDatabaseLogLevel LogLevel)
{
    TDatabaseConfig config;
    if (!config.Load(FilePath, Section)) {
        std::unique_ptr<TDatabaseHandler> handler(
            new TDatabaseHandler(std::move(LogEvent), LogLevel));
        handler->FConfig.Clear();
        handler->FConfig.DatabaseType = dctNone;
        return handler;
    }
    return create(config, std::move(LogEvent), LogLevel, true, QString());
}

std::unique_ptr<TDatabaseHandler> TDatabaseHandler::FromConfig(
    platform::rtl::TStream &Stream, TDatabaseLogProce LogEvent, TDatabaseLogLevel LogLevel)
{
    TDatabaseConfig config;
    config.Load(Stream);
    return create(config, std::move(LogEvent), LogLevel, true, QString());
}

std::unique_ptr<TDatabaseHandler> TDatabaseHandler::FromFile(TDatabaseFileType FileType,
    const TDatabaseConfigOptions &Options, const QString &FilePath, const QString &Username,
    const QString &Password)
{
    return create(TDatabaseConfig::FromFile(FileType, Options, FilePath, Username, Password), {},
        llNormal, false, FilePath);
}

std::unique_ptr<TDatabaseHandler> TDatabaseHandler::FromFile(TDatabaseFileType FileType,
    const QString &FilePath, const QString &Username, const QString &Password)
{
    return FromFile(FileType, TDatabaseConfigOptions::Empty(), FilePath, Username, Password);
}

std::unique_ptr<TDatabaseHandler> TDatabaseHandler::FromHost(TDatabaseHostType HostType,
    const TDatabaseConfigOptions &Options, const QString &HostName, const QString &DatabaseName,
    const QString &Username, const QString &Password, bool OSAuthentication)
{
    return create(TDatabaseConfig::FromHost(HostType, Options, HostName, DatabaseName, Username,
                      Password, OSAuthentication),
        {}, llNormal, false, QString());
}

std::unique_ptr<TDatabaseHandler> TDatabaseHandler::FromHost(TDatabaseHostType HostType,
    const QString &HostName, const QString &DatabaseName, const QString &Username,
    const QString &Password, bool OSAuthentication)
{
    return FromHost(HostType, TDatabaseConfigOptions::Empty(), HostName, DatabaseName, Username,
        Password, OSAuthentication);
}

// ---- initialisation ----------------------------------------------------------------------

void TDatabaseHandler::InitialiseFromConfig(bool BuildFilePath)
{
    AddLog(QStringLiteral("TDatabaseHandler.InitialiseFromConfig: Start"), llDebug);
    FDatabaseMajorVersion = 0;
    FDatabaseMinorVersion = 0;
    FMultipleTransaktionsCount = 0;
    FRollbackOnly = false;
    FSupportsMultipleTransaktions = false;
    FAllowMultipleTransaktions = false;
    FDatabaseTimeFormat = FConfig.Options.SqliteDateTimeFormat;
    FDatabaseTextFormat = sfUnicode;
    FDatabaseGUIDFormat = FConfig.Options.SqliteGuidFormat;
    FServerLabel = QStringLiteral("?");
    FHasSizeLimit = false;
    FSizeLimit = 0;

    AddLog(QStringLiteral("TDatabaseHandler.InitialiseFromConfig: File-Past / Host+Port"), llDebug);
    switch (FConfig.DatabaseType) {
    case dctSqlServer:
    case dctMySql:
    case dctSqlServerNoMaintenance:
    case dctOracle:
    case dctMySqlShrinkable: {
        FFilePath.clear();
        QString hostText = FConfig.UseModifiedHost ? FConfig.ModifiedHost : FConfig.HostName;
        if (hostText.startsWith(QLatin1String("\\\\")))
            hostText = hostText.mid(2);
        const qsizetype slash = hostText.indexOf(QLatin1Char('/'));
        if (slash >= 0)
            hostText[slash] = QLatin1Char('\\');
        splitHostPort(hostText, FConfigHost, FConfigPort);
        break;
    }
    case dctAccessAccdb:
    case dctAccessMdb:
    case dctSqlite:
        FConfigHost.clear();
        FConfigPort.clear();
        if (BuildFilePath)
            FFilePath = platform::rtl::JoinPath(FConfig.HostName, FConfig.DatabaseName);
        break;
    default:
        throw ENotImplemented(QStringLiteral("This Database-Type is not implemented."));
    }

    AddLog(QStringLiteral("TDatabaseHandler.InitialiseFromConfig: Connection-Params"), llDebug);
    FConfig.Options.CheckAdditionalParameters();
    FConnectionParams = buildConnectionParams();

    AddLog(QStringLiteral("TDatabaseHandler.InitialiseFromConfig: Open Connection"), llDebug);
    FConnection = CreateDatabaseBackend(FDatabaseType);
    openConnection();

    AddLog(QStringLiteral("TDatabaseHandler.InitialiseFromConfig: Server-Label"), llDebug);
    readServerLabel();
    AddLog(QStringLiteral("TDatabaseHandler.InitialiseFromConfig: ") + FServerLabel, llDebug);
    AddLog(QStringLiteral("TDatabaseHandler.InitialiseFromConfig: End"), llDebug);
}

QStringList TDatabaseHandler::buildConnectionParams()
{
    QStringList p;
    const TDatabaseConfigOptions &o = FConfig.Options;
    FDatabaseType = engineOfType(FConfig.DatabaseType);
    switch (FDatabaseType) {
    case deAccess: {
        FServerLabel = QStringLiteral("Microsoft Access");
        FHasSizeLimit = true;
        FSizeLimit = 2147483648LL;
        p << QStringLiteral("DriverID=MSAcc");
        const QString workgroup = platform::rtl::ChangeFileExt(FFilePath, QStringLiteral(".mdw"));
        if (!FFilePath.isEmpty() && QFileInfo::exists(workgroup))
            p << QStringLiteral("SystemDB=") + workgroup;
        p << QStringLiteral("LockingMode=Normal");
        appendIfSet(p, stringFormatLine(QStringLiteral("StringFormat=")));
        p << QStringLiteral("User_Name=") + FConfig.Username
          << QStringLiteral("Password=") + FConfig.Password
          << QStringLiteral("Database=") + FFilePath
          << QStringLiteral(
                 "ODBCAdvanced=ExtendedAnsiSQL=1;Mode=Share Deny None;Persist Security "
                 "Info=False;Database Locking Mode=0;Global Partial Bulk Ops=2;Global Bulk "
                 "Transactions=1;Create System Database=False;Encrypt Database=False;Don't Copy "
                 "Locale on Compact=False;Compact Without Replica Repair=False;Registry "
                 "Path=\"\";SFP=False");
        break;
    }
    case deSqlServer: {
        FSupportsMultipleTransaktions = true;
        auto warn = [this](const QString &text, const QString &what) {
            if (text.contains(QLatin1Char('{')) || text.contains(QLatin1Char('}')))
                AddLog(QStringLiteral("ACHTUNG: ") + what
                        + QStringLiteral(" entält { oder } was zu Fehlern führen kann!"),
                    llNormal);
        };
        warn(FConfig.DatabaseName, QStringLiteral("Der Datenbankname"));
        warn(FConfigHost, QStringLiteral("Der Hostname"));
        warn(FConfig.Username, QStringLiteral("Der Nutzername"));
        warn(FConfig.Password, QStringLiteral("Das Passwort"));
        p << QStringLiteral("DriverID=MSSQL") << QStringLiteral("LoginTimeout=20");
        if (FConfig.OSAuthentication)
            p << QStringLiteral("OSAuthent=Yes");
        else
            p << QStringLiteral("User_Name=") + FConfig.Username
              << QStringLiteral("Password=") + FConfig.Password;
        if (!o.ApplicationName.trimmed().isEmpty())
            p << QStringLiteral("ApplicationName=") + o.ApplicationName.trimmed();
        p << QStringLiteral("Language=german");
        appendIfSet(p, stringFormatLine(QStringLiteral("StringFormat=")));
        p << QStringLiteral("Database=") + FConfig.DatabaseName
          << QStringLiteral("Server=") + FConfigHost
                + (FConfigPort.isEmpty() ? QString() : QLatin1Char(',') + FConfigPort)
          << QStringLiteral("Trusted_Connection=No");
        if (o.SecurityConnectionEncrypt)
            p << QStringLiteral("Encrypt=Yes");
        p << (o.SecurityConnectionTrustServerCertificate
                ? QStringLiteral("ODBCAdvanced=ExtendedAnsiSQL=1;Integrated Security=SSPI;"
                                 "Persist Security Info=False;TrustServerCertificate=Yes")
                : QStringLiteral("ODBCAdvanced=ExtendedAnsiSQL=1;Integrated Security=SSPI;"
                                 "Persist Security Info=False"));
        if (!o.AdditionalParameters.trimmed().isEmpty())
            p << o.AdditionalParameters;
        break;
    }
    case deSQLite:
        FServerLabel = QStringLiteral("SQLite");
        p << QStringLiteral("DriverID=SQLite") << QStringLiteral("Synchronous=Normal")
          << QStringLiteral("LockingMode=Normal") << QStringLiteral("UpdateOptions.LockWait=True")
          << QStringLiteral("ForeignKeys=On");
        switch (FDatabaseTimeFormat) {
        case dtfString:
            p << QStringLiteral("DateTimeFormat=String");
            break;
        case dtfBinary:
            p << QStringLiteral("DateTimeFormat=Binary");
            break;
        case dtfDateTime:
            p << QStringLiteral("DateTimeFormat=DateTime");
            break;
        }
        appendIfSet(p, stringFormatLine(QStringLiteral("StringFormat=")));
        p << (FDatabaseGUIDFormat == guiBinary ? QStringLiteral("GUIDFormat=Binary")
                                               : QStringLiteral("GUIDFormat=String"))
          << QStringLiteral("Password=") + FConfig.Password
          << QStringLiteral("Database=") + FFilePath;
        break;
    case deOracle:
        FSupportsMultipleTransaktions = true;
        p << QStringLiteral("DriverID=Ora");
        if (FConfig.OSAuthentication)
            p << QStringLiteral("OSAuthent=Yes");
        else
            p << QStringLiteral("User_Name=") + FConfig.Username
              << QStringLiteral("Password=") + FConfig.Password;
        p << QStringLiteral("CharacterSet=UTF8") << QStringLiteral("BooleanFormat=Choose")
          << QStringLiteral("Database=") + FConfigHost
                + (FConfigPort.isEmpty() ? QString() : QLatin1Char(':') + FConfigPort)
          << QStringLiteral("OracleAdvanced=ALTER SESSION SET NLS_LANGUAGE=GERMAN");
        break;
    default:
        FSupportsMultipleTransaktions = true;
        p << QStringLiteral("DriverID=MySQL") << QStringLiteral("CharacterSet=utf8")
          << QStringLiteral("LoginTimeout=20") << QStringLiteral("User_Name=") + FConfig.Username
          << QStringLiteral("Password=") + FConfig.Password
          << QStringLiteral("Database=") + FConfig.DatabaseName
          << QStringLiteral("Server=") + FConfigHost;
        if (!FConfigPort.isEmpty())
            p << QStringLiteral("Port=") + FConfigPort;
        break;
    }
    return p;
}

void TDatabaseHandler::openConnection()
{
    try {
        FConnection->Open(FConnectionParams);
    } catch (const EDatabaseEngineException &e) {
        if (e.ErrorCode() != RetryOpenErrorCode)
            throw;
        FConnection->Open(FConnectionParams);
    }
}

void TDatabaseHandler::readServerLabel()
{
    QString version;
    switch (FDatabaseType) {
    case deSqlServer:
        readSqlServerLabel();
        return;
    case deSQLite:
        version = CalcString(QStringLiteral("SELECT sqlite_version();"));
        FServerLabel = QStringLiteral("SQLite ") + version;
        break;
    case deOracle:
        version = CalcString(QStringLiteral("SELECT version FROM V$INSTANCE;"));
        FServerLabel = QStringLiteral("Oracle Server ") + version;
        break;
    case deMariaDB:
        version = CalcString(QStringLiteral("SELECT version();"));
        FServerLabel = QStringLiteral("MariaDB Server ") + version;
        break;
    case deMySQL:
        version = CalcString(QStringLiteral("SELECT version();"));
        FServerLabel = QStringLiteral("MySQL Server ") + version;
        break;
    default:
        return;
    }
    readVersion(version, FDatabaseMajorVersion, FDatabaseMinorVersion);
}

void TDatabaseHandler::readSqlServerLabel()
{
    QString edition = CalcSQL(QString(), QStringLiteral("SELECT SERVERPROPERTY('Edition')"))
                          .toString()
                          .trimmed();
    const QString productVersion
        = CalcSQL(QString(), QStringLiteral("SELECT SERVERPROPERTY('ProductVersion')"))
              .toString()
              .trimmed();
    const int engineEdition
        = CalcSQL(4, QStringLiteral("SELECT SERVERPROPERTY('EngineEdition')")).toInt();
    const QStringList pieces = productVersion.split(QLatin1Char('.'));
    const int major = pieces.value(0).toInt();
    const int minor = pieces.size() > 1 ? pieces[1].toInt() : 0;
    FDatabaseMajorVersion = major;
    FDatabaseMinorVersion = minor;

    constexpr int64_t GiB = 1073741824LL;
    if (engineEdition == 4) {
        int64_t limit = 0;
        if (major >= 1 && major <= 8)
            limit = 2 * GiB;
        else if (major == 9)
            limit = 4 * GiB;
        else if (major == 10)
            limit = minor == 50 ? 10 * GiB : 4 * GiB;
        else if (major >= 11 && major <= 14)
            limit = 10 * GiB;
        FSizeLimit = limit;
        FHasSizeLimit = limit > 0;
    }
    QString name;
    switch (major) {
    case 8:
        name = QStringLiteral("2000");
        break;
    case 9:
        name = QStringLiteral("2005");
        break;
    case 10:
        name = minor == 50 ? QStringLiteral("2008 R2") : QStringLiteral("2008");
        break;
    case 11:
        name = QStringLiteral("2012");
        break;
    case 12:
        name = QStringLiteral("2014");
        break;
    case 13:
        name = QStringLiteral("2016");
        break;
    case 14:
        name = QStringLiteral("2017");
        break;
    case 15:
        name = QStringLiteral("2019");
        break;
    default:
        name = QStringLiteral("v") + QString::number(major);
        if (minor != 0)
            name += QLatin1Char('.') + QString::number(minor);
        break;
    }
    for (const QString &bits : { QStringLiteral(" (64-bit)"), QStringLiteral(" (32-bit)") }) {
        const qsizetype at = edition.indexOf(bits, 0, Qt::CaseInsensitive);
        if (at >= 0)
            edition.remove(at, bits.size());
    }
    FServerLabel = QStringLiteral("Microsoft SQL Server ") + name + QLatin1Char(' ') + edition;
}

// ---- connection and settings ---------------------------------------------------------------

bool TDatabaseHandler::Connected() const
{
    return FConnection && FConnection->Connected();
}

void TDatabaseHandler::SetConnected(bool value)
{
    std::lock_guard guard(FLockObject);
    if (value == Connected())
        return;
    if (!FConnection) {
        if (!value)
            return;
        throw ENotImplemented(QStringLiteral("This Database-Type is not implemented."));
    }
    if (value) {
        openConnection();
        return;
    }
    // Prepared statements belong to the connection that goes away.
    for (TDatabaseQuery *query : FQueryPool)
        if (!query->Active())
            query->Unprepare();
    const bool wasInTransaction = FConnection->InTransaction();
    FConnection->Close();
    // Closing ended the engine's transaction without committing it. The callers' nesting
    // stays, and their outermost commit then reports that nothing was committed.
    if (FMultipleTransaktionsCount > 0 && wasInTransaction)
        FRollbackOnly = true;
}

QString TDatabaseHandler::DatabaseHostName() const
{
    return FConfig.UseModifiedHost ? FConfig.ModifiedHost : FConfig.HostName;
}

bool TDatabaseHandler::IsClientServer() const
{
    switch (FDatabaseType) {
    case deSqlServer:
    case deOracle:
    case deMariaDB:
    case deMySQL:
        return true;
    default:
        return false;
    }
}

void TDatabaseHandler::SaveConfig(const QString &FullFilePath, const QString &Section) const
{
    FConfig.Save(FullFilePath, Section, 10);
}

void TDatabaseHandler::SaveConfig(platform::rtl::TStream &Stream) const
{
    FConfig.Save(Stream);
}

TConnectionErrorType TDatabaseHandler::GetConnectionErrorType(const std::exception &E) const
{
    QString message;
    if (const auto *ex = dynamic_cast<const platform::rtl::Exception *>(&E))
        message = ex->Message();
    else
        message = QString::fromUtf8(E.what());
    if (message.trimmed().isEmpty())
        return tceOK;
    if (FDatabaseType != deSqlServer)
        return tceUnknown;
    if (const auto *engineError = dynamic_cast<const EDatabaseEngineException *>(&E))
        for (const QString &entry : engineError->Messages())
            message += entry;
    if (message.trimmed().isEmpty())
        return tceOK;
    if (message.contains(QLatin1String("Die von der Anmeldung angeforderte "))
        && message.contains(QStringLiteral("-Datenbank kann nicht geöffnet werden.")))
        return tceDatabaseError;
    TConnectionErrorType result = tceUnknown;
    if (message.contains(QStringLiteral(
            "angeforderte Datenbank kann nicht geöffnet werden. Fehler bei der Anmeldung"))
        || (message.contains(QLatin1String("Cannot open database requested in login "))
            && message.contains(QLatin1String(". Login fails"))))
        result = tceDatabaseError;
    else if (message.contains(
                 QStringLiteral("-Datenbank kann nicht geöffnet werden. Fehler bei der Anmeldung"))
        || (message.contains(QLatin1String("Cannot open database "))
            && message.contains(QLatin1String("requested by the login. The login failed"))))
        result = tceDatabaseError;
    if (message.startsWith(QLatin1String("[DBNETLIB][ConnectionOpen (Connect()).]SQL Server "
                                         "existiert nicht oder Zugriff verweigert")))
        result = tceHostError;
    if (message.contains(QStringLiteral("Fehler bei der Anmeldung für den Benutzer "))
        && message.contains(QLatin1String("Native error: 18456")))
        result = tceLoginError;
    if (message.startsWith(QStringLiteral("Fehler bei der Anmeldung für den Benutzer ")))
        result = tceLoginError;
    if (message == QLatin1String("Timeout abgelaufen")
        || message.startsWith(QLatin1String("Anmeldungstimeout abgelaufen"))
        || message.startsWith(QLatin1String("Abfragetimeout abgelaufen")))
        result = tceTimeOut;
    return result;
}

bool TDatabaseHandler::IsMinDatabaseVersion(int Major, int Minor) const
{
    if (FDatabaseMajorVersion == 0)
        return true;
    if (Major == FDatabaseMajorVersion)
        return FDatabaseMinorVersion >= Minor;
    return FDatabaseMajorVersion > Major;
}

bool TDatabaseHandler::LogEnabled(TDatabaseLogLevel Level) const
{
    return FLogLevel != llNone && FLogLevel >= Level && FOnLogEvent;
}

void TDatabaseHandler::AddLog(const QString &Text, TDatabaseLogLevel Level)
{
    if (!LogEnabled(Level))
        return;
    try {
        FOnLogEvent(this, Level, Text);
    } catch (...) {
        // A failing log must never break the statement that logs.
    }
}

} // namespace db
