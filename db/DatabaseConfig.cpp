/*
 * Holds the settings of a database connection and moves them between memory, an ini section and a
 * binary stream. The ini form scrambles the user name, database name and additional parameters and
 * protects the password for the machine; the stream form protects the password and writes the
 * other fields as they are. Reading fills freshly cleared settings, so optional values that are
 * absent keep their defaults. Stream fields carry no names, so reader and writer must keep the
 * same order and a new field belongs at the end. A scrambled or protected text that cannot be read
 * raises one message, whatever the cause.
 */
#include "db/DatabaseConfig.h"

#include "db/BaseUtils.h"
#include "db/MachineProtection.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ini/IniFile.h"
#include "platform/rtl/Base64.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/Streams.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <array>
#include <chrono>
#include <thread>

namespace db {

namespace {

// The constants of the stored scrambled form. Settings files written with them can only be
// read with the same values: never change them.
const QByteArray ScrambleMarker = QByteArrayLiteral("~Z");
// A character's position is its digit value in base 65, so the order matters as much as the
// characters themselves.
const QByteArray ScrambleAlphabet
    = QByteArrayLiteral("P5xwsrBX.bakLpuUDOn_lT-Nz84SI2qd3YVGmZ6QhK9cWgFR0iCfeE1JovAHjM7ty");
// Put in front of the text before shifting; unscramble accepts a text only if these bytes reappear
// after the shift is undone.
constexpr std::array<uint8_t, 20> ScrambleCheckTag = { 0x85, 0x8C, 0x96, 0x8A, 0xE3, 0x26, 0x53,
    0x3D, 0xCC, 0xA2, 0x84, 0xD3, 0x59, 0x0A, 0xB2, 0x09, 0xAA, 0xBB, 0x3D, 0xE8 };
// 65 characters and the terminating zero. The digit arithmetic below uses 65 directly, so an
// alphabet of another length would not fit it.
static_assert(sizeof("P5xwsrBX.bakLpuUDOn_lT-Nz84SI2qd3YVGmZ6QhK9cWgFR0iCfeE1JovAHjM7ty") == 66);

// Begins a password protected for this machine (followed by Base64).
const QString ProtectedMarker = QStringLiteral("~P1:");

const QString InvalidKeyMessage = QStringLiteral("Der Schlüssel ist ungültig.");

[[noreturn]] void raiseInvalidKey()
{
    throw platform::rtl::Exception(InvalidKeyMessage);
}

// The amount added to the data byte at position p, counted from 1, modulo 256. With k = 10, 20,
// 30, 40 and p = 5 it is k[1] + k[2] + k[1] + k[0] = 20 + 30 + 20 + 10 = 80. Both directions must
// count p the same way.
uint8_t shift(const uint8_t k[4], qsizetype p)
{
    return uint8_t(k[p % 4] + k[p % 3] + k[p % 2] + k[0]);
}

// Result: the marker, then two characters for each byte of the key (4), the check tag (20), the
// field tag (1) and the Windows-1252 text. An empty value therefore still gives 2 + 2 * 25 = 52
// characters, not an empty text.
QString scramble(const QString &value, TConfigField fieldTag)
{
    const QByteArray text = char(fieldTag) + platform::rtl::StringToCp1252(value);
    uint8_t k[4];
    // A new key for each call, so the same value scrambles to different texts. To see whether a
    // setting changed, compare the values and not their stored forms.
    for (auto &b : k)
        b = uint8_t(QRandomGenerator::system()->bounded(255));

    QByteArray data(reinterpret_cast<const char *>(ScrambleCheckTag.data()),
        qsizetype(ScrambleCheckTag.size()));
    data += text;
    for (qsizetype p = 1; p <= data.size(); ++p)
        data[p - 1] = char(uint8_t(data[p - 1]) + shift(k, p));

    // The key goes in front unshifted, since unscramble needs it before it can undo the shift.
    const QByteArray raw = QByteArray(reinterpret_cast<const char *>(k), 4) + data;
    QByteArray out = ScrambleMarker;
    out.reserve(out.size() + 2 * raw.size());
    for (const char c : raw) {
        const uint8_t b = uint8_t(c);
        // Low digit first: byte 200 becomes the digits 5 and 3, as 3 * 65 + 5 = 200. Two digits
        // are enough for any byte, since 255 / 65 is 3.
        out += ScrambleAlphabet[b % 65];
        out += ScrambleAlphabet[b / 65];
    }
    return QString::fromLatin1(out);
}

// Undoes scramble step by step in reverse: marker, digit pairs, key, shift, check tag, field tag.
// Each failed check raises the same message.
QString unscramble(const QString &stored, TConfigField fieldTag)
{
    QByteArray chars = platform::rtl::StringToCp1252(stored);
    if (!chars.startsWith(ScrambleMarker))
        raiseInvalidKey();
    chars.remove(0, ScrambleMarker.size());

    QByteArray raw;
    raw.reserve(chars.size() / 2 + 1);
    for (qsizetype i = 0; i < chars.size(); i += 2) {
        // indexOf gives -1 for a character outside the alphabet; it is read as digit 0, as is the
        // missing second digit of an odd last character. Such input is not refused here but left
        // to the checks further down.
        const int lo = int(std::max<qsizetype>(ScrambleAlphabet.indexOf(chars[i]), 0));
        const int hi = i + 1 < chars.size()
            ? int(std::max<qsizetype>(ScrambleAlphabet.indexOf(chars[i + 1]), 0))
            : 0;
        raw += char(uint8_t(65 * hi + lo));
    }
    // Fewer than four bytes hold no complete key, and reading k below would run past the end.
    if (raw.size() < 4)
        raiseInvalidKey();

    uint8_t k[4];
    for (int i = 0; i < 4; ++i)
        k[i] = uint8_t(raw[i]);
    QByteArray data = raw.mid(4);
    // The subtraction wraps modulo 256 just as the addition in scramble did, so the original byte
    // returns even where the sum had overflowed.
    for (qsizetype p = 1; p <= data.size(); ++p)
        data[p - 1] = char(uint8_t(data[p - 1]) - shift(k, p));

    const QByteArray checkTag(reinterpret_cast<const char *>(ScrambleCheckTag.data()),
        qsizetype(ScrambleCheckTag.size()));
    if (!data.startsWith(checkTag))
        raiseInvalidKey();
    data.remove(0, checkTag.size());
    // The field tag ties a text to its setting: a scrambled user name copied into the
    // "DatabaseName" key is refused.
    if (data.isEmpty() || data[0] != char(fieldTag))
        raiseInvalidKey();
    data.remove(0, 1);
    return platform::rtl::Cp1252ToString(data);
}

// A stored scrambled field; an empty stored text reads as an empty value, so a hand-edited
// "Key=" line does not stop the program.
QString readScrambled(const QString &stored, TConfigField fieldTag)
{
    if (stored.isEmpty())
        return QString();
    return ScrambleConfigValue(stored, fieldTag, TScrambleDirection::Unscramble);
}

// An empty password stays an empty text without a marker, which both readers take back as empty.
QString protectPassword(const QString &password)
{
    if (password.isEmpty())
        return QString();
    return ProtectedMarker + platform::rtl::EncodeBase64(ProtectForMachine(password.toUtf8()));
}

QString unprotectPassword(const QString &stored)
{
    // Bad Base64 and a failure to unprotect both end in the same message, so callers have one
    // error to handle.
    try {
        const QByteArray sealed = platform::rtl::DecodeBase64(stored.mid(ProtectedMarker.size()));
        return QString::fromUtf8(UnprotectForMachine(sealed));
    } catch (const std::exception &) {
        raiseInvalidKey();
    }
}

QString readPassword(const QString &stored)
{
    // The prefix decides how the text is read. Both the scrambled and the protected form are
    // accepted, though saving writes only the protected one.
    if (stored.isEmpty())
        return QString();
    if (stored.startsWith(ProtectedMarker))
        return unprotectPassword(stored);
    if (stored.startsWith(QLatin1String(ScrambleMarker)))
        return ScrambleConfigValue(stored, TConfigField::Password, TScrambleDirection::Unscramble);
    // A non-empty text without a known marker is refused rather than used as a plain password; the
    // stream reader differs in this.
    raiseInvalidKey();
}

// The stored codes are fixed here apart from the enum's own values, so reordering the enum does
// not change existing settings. dateTimeFormatFromCode must stay the exact inverse.
int dateTimeFormatCode(TDatabaseTimeFormat format)
{
    switch (format) {
    case dtfString:
        return 2;
    case dtfDateTime:
        return 3;
    case dtfBinary:
        break;
    }
    return 1;
}

// Unknown codes, including the 0 that Load passes for a missing key, give the binary format.
TDatabaseTimeFormat dateTimeFormatFromCode(int code)
{
    switch (code) {
    case 2:
        return dtfString;
    case 3:
        return dtfDateTime;
    default:
        return dtfBinary;
    }
}

int guidFormatCode(TDatabaseGUIDFormat format)
{
    return format == guiBinary ? 2 : 1;
}

// Anything but 2 reads as the string format, so a missing key, read as 0, does too.
TDatabaseGUIDFormat guidFormatFromCode(int code)
{
    return code == 2 ? guiBinary : guiString;
}

// Stream texts: a signed 32-bit byte count and the UTF-8 bytes; 0 or below is empty.
void writeText(platform::rtl::TStream &stream, const QString &text)
{
    // The count is in UTF-8 bytes, not characters: "ü" is written with a count of 2.
    const QByteArray utf8 = text.toUtf8();
    stream.WriteInt32(int32_t(utf8.size()));
    stream.WriteBytes(utf8);
}

QString readText(platform::rtl::TStream &stream)
{
    const int32_t count = stream.ReadInt32();
    if (count <= 0)
        return QString();
    return QString::fromUtf8(stream.ReadBytes(count));
}

} // namespace

// --- TDatabaseConfigOptions ---

QString TDatabaseConfigOptions::DefaultApplicationName()
{
    return platform::dialogs::ApplicationTitle();
}

void TDatabaseConfigOptions::Clear()
{
    *this = TDatabaseConfigOptions();
}

void TDatabaseConfigOptions::CopyFrom(const TDatabaseConfigOptions &Options)
{
    *this = Options;
}

void TDatabaseConfigOptions::CopyFrom(TDatabaseConfigOptionSet OptionSet)
{
    // Clearing first means that options the set cannot express, such as AdditionalParameters and
    // the SQLite formats, fall back to their defaults instead of surviving.
    Clear();
    SecurityConnectionEncrypt = OptionSet.Contains(dboSecurityConnectionEncrypt);
    SecurityConnectionTrustServerCertificate
        = OptionSet.Contains(dboSecurityConnectionTrustServerCertificate);
}

// Carries only the two security flags; a round trip through the set loses the other options.
TDatabaseConfigOptionSet TDatabaseConfigOptions::AsOptionSet() const
{
    TDatabaseConfigOptionSet set;
    if (SecurityConnectionEncrypt)
        set.Include(dboSecurityConnectionEncrypt);
    if (SecurityConnectionTrustServerCertificate)
        set.Include(dboSecurityConnectionTrustServerCertificate);
    return set;
}

TDatabaseConfigOptions TDatabaseConfigOptions::Empty()
{
    return TDatabaseConfigOptions();
}

// Refuses the Unicode line separators as well as carriage return and line feed. It runs before
// either form is saved and after either is loaded, so a text with a line break is neither written
// nor accepted.
void TDatabaseConfigOptions::CheckAdditionalParameters() const
{
    for (const QChar c : AdditionalParameters) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028
            || u == 0x2029)
            throw platform::rtl::EArgumentException(
                QStringLiteral("AdditionalParameters darf keinen Zeilenumbruch enthalten."));
    }
}

// --- TDatabaseConfig ---

void TDatabaseConfig::Clear()
{
    *this = TDatabaseConfig();
}

TDatabaseConfig TDatabaseConfig::Create(TDatabaseConfigType DatabaseType,
    const TDatabaseConfigOptions &Options, const QString &DatabaseName, const QString &HostName,
    const QString &Username, const QString &Password, bool OSAuthentication)
{
    // Fields without a parameter here, such as Tag and the modified host, keep their defaults.
    TDatabaseConfig config;
    config.DatabaseType = DatabaseType;
    config.Options = Options;
    config.DatabaseName = DatabaseName;
    config.HostName = HostName;
    config.Username = Username;
    config.Password = Password;
    config.OSAuthentication = OSAuthentication;
    return config;
}

TDatabaseConfig TDatabaseConfig::Create(TDatabaseConfigType DatabaseType,
    const QString &DatabaseName, const QString &HostName, const QString &Username,
    const QString &Password, bool OSAuthentication)
{
    return Create(DatabaseType, TDatabaseConfigOptions::Empty(), DatabaseName, HostName, Username,
        Password, OSAuthentication);
}

TDatabaseConfig TDatabaseConfig::FromFile(TDatabaseFileType FileType,
    const TDatabaseConfigOptions &Options, const QString &FilePath, const QString &Username,
    const QString &Password)
{
    if (FilePath.isEmpty() || !IsValidPathText(FilePath))
        throw platform::rtl::EArgumentException(
            QStringLiteral("Ungültiger Dateipfad: \"%1\"").arg(FilePath));
    TDatabaseConfig config;
    config.Options = Options;
    config.Username = Username;
    config.Password = Password;
    // File databases reuse the server fields: the file name goes into DatabaseName and its folder
    // into HostName.
    config.DatabaseName = platform::rtl::ExtractFileName(FilePath);
    config.HostName = platform::rtl::ExtractFileDir(FilePath);
    switch (FileType) {
    case dftAccess:
        // Only the extension separates the two Access types: "orders.ACCDB" gives dctAccessAccdb,
        // and any other extension, or none, gives dctAccessMdb.
        config.DatabaseType = platform::rtl::ExtractFileExt(FilePath).compare(
                                  QLatin1String(".accdb"), Qt::CaseInsensitive)
                == 0
            ? dctAccessAccdb
            : dctAccessMdb;
        break;
    case dftSqlite:
        config.DatabaseType = dctSqlite;
        break;
    default:
        config.DatabaseType = dctNone;
        break;
    }
    return config;
}

TDatabaseConfig TDatabaseConfig::FromFile(TDatabaseFileType FileType, const QString &FilePath,
    const QString &Username, const QString &Password)
{
    return FromFile(FileType, TDatabaseConfigOptions::Empty(), FilePath, Username, Password);
}

// Takes the host name before the database name, the reverse of Create. Both are QStrings, so the
// compiler does not notice a swap.
TDatabaseConfig TDatabaseConfig::FromHost(TDatabaseHostType HostType,
    const TDatabaseConfigOptions &Options, const QString &HostName, const QString &DatabaseName,
    const QString &Username, const QString &Password, bool OSAuthentication)
{
    // Stays dctNone for a host type that the switch does not list.
    TDatabaseConfigType type = dctNone;
    switch (HostType) {
    case dhtSqlServer:
        type = dctSqlServerNoMaintenance;
        break;
    case dhtMySqlShrinkable:
        type = dctMySqlShrinkable;
        break;
    case dhtMySql:
        type = dctMySql;
        break;
    case dhtOracle:
        type = dctOracle;
        break;
    }
    return Create(type, Options, DatabaseName, HostName, Username, Password, OSAuthentication);
}

TDatabaseConfig TDatabaseConfig::FromHost(TDatabaseHostType HostType, const QString &HostName,
    const QString &DatabaseName, const QString &Username, const QString &Password,
    bool OSAuthentication)
{
    return FromHost(HostType, TDatabaseConfigOptions::Empty(), HostName, DatabaseName, Username,
        Password, OSAuthentication);
}

void TDatabaseConfig::CopyFrom(
    const TDatabaseConfig &Original, const QString &NewHostname, const QString &NewDatabase)
{
    const TDatabaseConfig original = Original; // Original may be *this
    // The modified host is not among the fields copied back below, so the copy starts without one.
    // An empty new host or database name means keeping the original's.
    Clear();
    DatabaseType = original.DatabaseType;
    Username = original.Username;
    Password = original.Password;
    OSAuthentication = original.OSAuthentication;
    Tag = original.Tag;
    Options = original.Options;
    HostName = NewHostname.isEmpty() ? original.HostName : NewHostname;
    DatabaseName = NewDatabase.isEmpty() ? original.DatabaseName : NewDatabase;
}

// False has two outcomes: without a file the settings stay untouched, while a section without
// "DatabaseType" leaves them cleared. A field that cannot be read raises, with the fields before
// it already replaced.
bool TDatabaseConfig::Load(const QString &FilePath, const QString &Section)
{
    if (!QFileInfo(FilePath).isFile())
        return false;
    Clear();
    const platform::ini::TMemIniFile ini(FilePath);
    if (!ini.ValueExists(Section, QStringLiteral("DatabaseType")))
        return false;

    auto readInt = [&](const char *key, int def) {
        return ini.ReadInteger(Section, QLatin1String(key), def);
    };
    auto readString
        = [&](const char *key) { return ini.ReadString(Section, QLatin1String(key), QString()); };

    // Narrowed to eight bits before the cast, so a stored 257 would read as 1.
    DatabaseType = TDatabaseConfigType(uint8_t(readInt("DatabaseType", dctNone)));
    HostName = readString("Hostname");
    Username = readScrambled(readString("Username"), TConfigField::Username);
    Password = readPassword(readString("Password"));
    DatabaseName = readScrambled(readString("DatabaseName"), TConfigField::DatabaseName);
    // Flags are stored as integers, and any value other than 0 counts as set.
    OSAuthentication = readInt("OSAuthentication", 0) != 0;
    Options.SecurityConnectionEncrypt = readInt("SecurityConnectionEncrypt", 0) != 0;
    Options.SecurityConnectionTrustServerCertificate
        = readInt("SecurityConnectionTrustServerCertificate", 0) != 0;
    Options.AdditionalParameters
        = readScrambled(readString("AdditionalParameters"), TConfigField::AdditionalParameters);
    // The text comes from outside the program, so it has to pass the same check as before saving.
    Options.CheckAdditionalParameters();
    Options.SqliteDateTimeFormat = dateTimeFormatFromCode(readInt("SqliteDateTimeFormat", 0));
    Options.SqliteGuidFormat = guidFormatFromCode(readInt("SqliteGuidFormat", 0));
    Tag = readInt("Tag", 0);
    UseModifiedHost = false;
    ModifiedHost.clear();
    return true;
}

// Tries up to MaxRetrys + 1 times: with 2 there are three attempts and two pauses, 400 ms of
// waiting in all. With 0 or less the first failure is passed on. A modified host is written under
// "Hostname", so a later Load returns it as HostName. ApplicationName is not part of this form.
bool TDatabaseConfig::Save(const QString &FilePath, const QString &Section, int MaxRetrys) const
{
    Options.CheckAdditionalParameters();
    // Scramble and protect once, so every attempt writes the same texts.
    const QString host = UseModifiedHost ? ModifiedHost : HostName;
    const QString user
        = ScrambleConfigValue(Username, TConfigField::Username, TScrambleDirection::Scramble);
    const QString password = protectPassword(Password);
    const QString database = ScrambleConfigValue(
        DatabaseName, TConfigField::DatabaseName, TScrambleDirection::Scramble);
    const QString parameters = ScrambleConfigValue(Options.AdditionalParameters,
        TConfigField::AdditionalParameters, TScrambleDirection::Scramble);

    for (int attempt = 0;; ++attempt) {
        try {
            // Opened anew for each attempt, so a retry does not build on the state of a failed
            // one.
            platform::ini::TMemIniFile ini(FilePath);
            ini.WriteInteger(Section, QStringLiteral("DatabaseType"), DatabaseType);
            ini.WriteString(Section, QStringLiteral("Hostname"), host);
            ini.WriteString(Section, QStringLiteral("Username"), user);
            ini.WriteString(Section, QStringLiteral("Password"), password);
            ini.WriteString(Section, QStringLiteral("DatabaseName"), database);
            ini.WriteInteger(Section, QStringLiteral("OSAuthentication"), OSAuthentication);
            ini.WriteInteger(Section, QStringLiteral("SecurityConnectionEncrypt"),
                Options.SecurityConnectionEncrypt);
            ini.WriteInteger(Section, QStringLiteral("SecurityConnectionTrustServerCertificate"),
                Options.SecurityConnectionTrustServerCertificate);
            ini.WriteString(Section, QStringLiteral("AdditionalParameters"), parameters);
            ini.WriteInteger(Section, QStringLiteral("SqliteDateTimeFormat"),
                dateTimeFormatCode(Options.SqliteDateTimeFormat));
            ini.WriteInteger(Section, QStringLiteral("SqliteGuidFormat"),
                guidFormatCode(Options.SqliteGuidFormat));
            ini.WriteInteger(Section, QStringLiteral("Tag"), Tag);
            ini.UpdateFile();
            return true;
        } catch (const std::exception &) {
            // Rethrows the last attempt's own exception, so the caller learns the actual cause.
            if (attempt >= MaxRetrys)
                throw;
        }
        // Blocks the calling thread, which matters when saving from a user interface.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// Reads the fields in exactly the order in which Save writes them; a field moved in one place only
// would shift everything after it.
void TDatabaseConfig::Load(platform::rtl::TStream &Stream)
{
    Clear();
    DatabaseType = TDatabaseConfigType(uint8_t(Stream.ReadInt32()));
    HostName = readText(Stream);
    Username = readText(Stream);
    const QString password = readText(Stream);
    // Unlike the ini reader, this takes a password without the "~P1:" marker as plain text.
    Password = password.startsWith(ProtectedMarker) ? unprotectPassword(password) : password;
    DatabaseName = readText(Stream);
    OSAuthentication = Stream.ReadBoolean();

    // Older writers stop after any of the following fields.
    const auto more = [&Stream] { return Stream.Remaining() > 0; };
    // Each optional field is tested separately, so a stream may end after any of them and the rest
    // keep the defaults set by Clear. A field can be read only if all those before it are present.
    if (more())
        Options.SecurityConnectionEncrypt = Stream.ReadBoolean();
    if (more())
        Options.SecurityConnectionTrustServerCertificate = Stream.ReadBoolean();
    if (more())
        Options.AdditionalParameters = readText(Stream);
    if (more())
        Tag = Stream.ReadInt32();
    if (more())
        Options.SqliteDateTimeFormat = dateTimeFormatFromCode(Stream.ReadByte());
    if (more())
        Options.SqliteGuidFormat = guidFormatFromCode(Stream.ReadByte());
    if (more())
        Options.ApplicationName = readText(Stream);
    // Covers a stream that ends earlier as well as a stored name that is empty or only spaces.
    if (Options.ApplicationName.trimmed().isEmpty())
        Options.ApplicationName = TDatabaseConfigOptions::DefaultApplicationName();
    Options.CheckAdditionalParameters();
}

// Writes HostName itself; the modified host, which the ini form prefers, is not considered here.
void TDatabaseConfig::Save(platform::rtl::TStream &Stream) const
{
    Options.CheckAdditionalParameters();
    Stream.WriteInt32(DatabaseType);
    writeText(Stream, HostName);
    writeText(Stream, Username);
    writeText(Stream, protectPassword(Password));
    writeText(Stream, DatabaseName);
    Stream.WriteBoolean(OSAuthentication);
    Stream.WriteBoolean(Options.SecurityConnectionEncrypt);
    Stream.WriteBoolean(Options.SecurityConnectionTrustServerCertificate);
    writeText(Stream, Options.AdditionalParameters);
    Stream.WriteInt32(Tag);
    // One byte each, matching ReadByte in Load; the codes are the same as in the ini form.
    Stream.WriteByte(uint8_t(dateTimeFormatCode(Options.SqliteDateTimeFormat)));
    Stream.WriteByte(uint8_t(guidFormatCode(Options.SqliteGuidFormat)));
    writeText(Stream, Options.ApplicationName);
}

// Access, SQLite and dctNone fall to the default. A new server type must be listed here, or it
// counts as a file database.
bool IsClientServerType(TDatabaseConfigType DatabaseType)
{
    switch (DatabaseType) {
    case dctSqlServer:
    case dctMySql:
    case dctSqlServerNoMaintenance:
    case dctOracle:
    case dctMySqlShrinkable:
        return true;
    default:
        return false;
    }
}

QString ScrambleConfigValue(
    const QString &Value, TConfigField FieldTag, TScrambleDirection Direction)
{
    if (Direction == TScrambleDirection::Scramble)
        return scramble(Value, FieldTag);
    // Whatever goes wrong inside, the caller sees only the invalid key message. Scrambling above
    // is outside the try, so its exceptions pass through unchanged.
    try {
        return unscramble(Value, FieldTag);
    } catch (const std::exception &) {
        raiseInvalidKey();
    }
}

} // namespace db
