#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>

namespace platform::rtl {
class TStream;
}

namespace db {

// Connection type code as stored in settings files and streams (one byte). Codes 8 to 254
// are refused like dctNone.
enum TDatabaseConfigType : uint8_t {
    dctAccessAccdb = 0, // Access file with the extension ".accdb"
    dctSqlServer = 1, // SQL Server, can be shrunk and repaired
    dctAccessMdb = 2, // Access file with any other extension
    dctSqlite = 3,
    dctMySql = 4, // MySQL-family server, cannot be shrunk
    dctSqlServerNoMaintenance = 5, // SQL Server, neither shrunk nor repaired
    dctOracle = 6,
    dctMySqlShrinkable = 7, // MySQL-family server, can be shrunk
    dctNone = 255 // cleared settings
};

// File kinds of TDatabaseConfig::FromFile; any other value gives dctNone.
enum TDatabaseFileType : int32_t { dftAccess = 1, dftSqlite = 2 };

// Server kinds of TDatabaseConfig::FromHost; any other value gives dctNone.
enum TDatabaseHostType : int32_t {
    dhtSqlServer = 1, // -> dctSqlServerNoMaintenance
    dhtMySqlShrinkable = 2, // -> dctMySqlShrinkable
    dhtMySql = 3, // -> dctMySql
    dhtOracle = 4 // -> dctOracle
};

// SQLite storage of date-time values.
enum TDatabaseTimeFormat : uint8_t { dtfString, dtfBinary, dtfDateTime };

// SQLite storage of GUID values.
enum TDatabaseGUIDFormat : uint8_t { guiString, guiBinary };

enum TDatabaseConfigOptionEnum : uint8_t {
    dboSecurityConnectionEncrypt = 0,
    dboSecurityConnectionTrustServerCertificate = 1
};

// The two Boolean options as a set (bit n = member with ordinal n).
class TDatabaseConfigOptionSet
{
public:
    constexpr TDatabaseConfigOptionSet() = default;
    constexpr TDatabaseConfigOptionSet(std::initializer_list<TDatabaseConfigOptionEnum> members)
    {
        for (auto m : members)
            Include(m);
    }

    constexpr bool Contains(TDatabaseConfigOptionEnum m) const { return FBits & bit(m); }
    constexpr void Include(TDatabaseConfigOptionEnum m) { FBits |= bit(m); }
    constexpr void Exclude(TDatabaseConfigOptionEnum m) { FBits &= uint8_t(~bit(m)); }
    constexpr uint8_t Bits() const { return FBits; }
    constexpr bool operator==(const TDatabaseConfigOptionSet &) const = default;

private:
    static constexpr uint8_t bit(TDatabaseConfigOptionEnum m) { return uint8_t(1u << m); }
    uint8_t FBits = 0;
};

// Engine options of one connection (a plain value).
struct TDatabaseConfigOptions
{
    bool SecurityConnectionEncrypt = false;
    bool SecurityConnectionTrustServerCertificate = false;
    // One further SQL Server driver parameter line. Never logged; a line break is refused
    // (see CheckAdditionalParameters) because it would smuggle in further parameter lines.
    QString AdditionalParameters;
    TDatabaseTimeFormat SqliteDateTimeFormat = dtfBinary;
    TDatabaseGUIDFormat SqliteGuidFormat = guiString;
    // Announced to SQL Server; defaults to the running application's title.
    QString ApplicationName = DefaultApplicationName();

    void Clear();
    void CopyFrom(const TDatabaseConfigOptions &Options);
    // Clear, then take the two Booleans from the set.
    void CopyFrom(TDatabaseConfigOptionSet OptionSet);
    TDatabaseConfigOptionSet AsOptionSet() const;
    static TDatabaseConfigOptions Empty();

    // Raises when AdditionalParameters holds a line break (CR, LF or another line or
    // paragraph separator). The handler calls this before it builds its parameter lines.
    void CheckAdditionalParameters() const;

    static QString DefaultApplicationName();

    bool operator==(const TDatabaseConfigOptions &) const = default;
};

// Settings of one database connection (a plain value). Stored in an ini section (user name,
// database name and additional parameters scrambled, the password protected for this machine)
// or in a binary stream form.
struct TDatabaseConfig
{
    TDatabaseConfigType DatabaseType = dctNone;
    QString DatabaseName;
    QString HostName;
    QString Username;
    QString Password; // never logged
    bool OSAuthentication = false;
    TDatabaseConfigOptions Options;
    int32_t Tag = 0;
    QString ModifiedHost;
    bool UseModifiedHost = false;

    void Clear();

    static TDatabaseConfig Create(TDatabaseConfigType DatabaseType,
        const TDatabaseConfigOptions &Options, const QString &DatabaseName, const QString &HostName,
        const QString &Username, const QString &Password, bool OSAuthentication);
    static TDatabaseConfig Create(TDatabaseConfigType DatabaseType, const QString &DatabaseName,
        const QString &HostName, const QString &Username, const QString &Password,
        bool OSAuthentication);

    // Settings of a file database: DatabaseName is the file name, HostName its folder.
    // Raises platform::rtl::EArgumentException when FilePath is empty or holds characters not
    // allowed in paths.
    static TDatabaseConfig FromFile(TDatabaseFileType FileType,
        const TDatabaseConfigOptions &Options, const QString &FilePath,
        const QString &Username = QString(), const QString &Password = QString());
    static TDatabaseConfig FromFile(TDatabaseFileType FileType, const QString &FilePath,
        const QString &Username = QString(), const QString &Password = QString());

    static TDatabaseConfig FromHost(TDatabaseHostType HostType,
        const TDatabaseConfigOptions &Options, const QString &HostName, const QString &DatabaseName,
        const QString &Username, const QString &Password, bool OSAuthentication);
    static TDatabaseConfig FromHost(TDatabaseHostType HostType, const QString &HostName,
        const QString &DatabaseName, const QString &Username, const QString &Password,
        bool OSAuthentication);

    // Clear, then copy everything but the host and database names (which come from the
    // arguments, or from Original when empty) and the modified host.
    void CopyFrom(
        const TDatabaseConfig &Original, const QString &NewHostname, const QString &NewDatabase);

    // Reads one ini section. False when the file is missing (record untouched) or the
    // section has no DatabaseType (record cleared). Raises "Der Schlüssel ist ungültig."
    // when a stored value cannot be unscrambled or unprotected; the record is then unusable.
    bool Load(const QString &FilePath, const QString &Section);
    // Writes one ini section; a failed attempt is repeated after 200 ms up to MaxRetrys
    // times, the last failure propagates.
    bool Save(const QString &FilePath, const QString &Section, int MaxRetrys) const;

    // Stream form at the stream's current position (little-endian, texts as UTF-8).
    void Load(platform::rtl::TStream &Stream);
    void Save(platform::rtl::TStream &Stream) const;

    bool operator==(const TDatabaseConfig &) const = default;
};

// True for the server types 1, 4, 5, 6 and 7.
bool IsClientServerType(TDatabaseConfigType DatabaseType);

// Reversible, keyless scrambling of one settings value behind a one-letter field tag.
enum class TScrambleDirection { Scramble, Unscramble };
// Field tags of the scrambled settings values (part of the stored format; never change).
enum class TConfigField : char {
    Username = 'K',
    Password = 'Q', // only in settings written by earlier versions
    DatabaseName = 'M',
    AdditionalParameters = 'W'
};
// Scramble: FieldTag + Value -> stored text. Unscramble: stored text -> value, requiring
// FieldTag; raises "Der Schlüssel ist ungültig." on any mismatch.
QString ScrambleConfigValue(
    const QString &Value, TConfigField FieldTag, TScrambleDirection Direction);

} // namespace db
