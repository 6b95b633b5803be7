/*
 * Holds a program's type, year and instance GUID together with its database settings by ID, and
 * moves them to and from a tagged stream. Save and Load mirror each other: the same fields in the
 * same order, framed by start and end tags, so a change to one needs the same change in the other.
 * The accessors for the database settings take a lock and hand out copies. ID 0 has a special role
 * in SetDatabase and Load.
 */
#include "sync/ui/ProgrammConfig.h"

#include "platform/rtl/Exception.h"
#include "sync/core/TaggedReader.h"
#include "sync/core/TaggedWriter.h"

#include <optional>

namespace synchronisation {

namespace {

constexpr std::int32_t TagProgramm = 200000;
constexpr std::int32_t TagProgrammEnd = 200001;
constexpr std::int32_t TagDatabase = 200010;
constexpr std::int32_t TagDatabaseEnd = 200011;

// A type code from outside: the known codes, anything else counts as cleared settings.
db::TDatabaseConfigType databaseTypeFromCode(std::int32_t Code)
{
    // Checking the range before the cast keeps unknown numbers out of the enum, so later code
    // meets only known types or dctNone.
    if ((Code >= db::dctAccessAccdb && Code <= db::dctMySqlShrinkable) || Code == db::dctNone)
        return db::TDatabaseConfigType(Code);
    return db::dctNone;
}

} // namespace

TProgrammConfig::TProgrammConfig(const QUuid &InstanceGuID)
    : FInstanceGuID(InstanceGuID)
{
}

void TProgrammConfig::SetDatabase(std::int32_t ConfigID, const db::TDatabaseConfig &Config)
{
    std::lock_guard lock(FDatabaseLock);
    // ID 0 can be set once; a second attempt raises an exception until RemDatabase has removed the
    // entry. Other IDs are simply overwritten.
    if (ConfigID == 0 && FDatabaseConfigs.count(0))
        throw platform::rtl::Exception(QStringLiteral("Database-ConfigID = 0 is reserved!"));
    FDatabaseConfigs[ConfigID] = Config;
}

void TProgrammConfig::RemDatabase(std::int32_t ConfigID)
{
    std::lock_guard lock(FDatabaseLock);
    FDatabaseConfigs.erase(ConfigID);
}

bool TProgrammConfig::HasDatabase(std::int32_t ConfigID) const
{
    std::lock_guard lock(FDatabaseLock);
    return FDatabaseConfigs.count(ConfigID) != 0;
}

db::TDatabaseConfig TProgrammConfig::Database(std::int32_t ConfigID) const
{
    std::lock_guard lock(FDatabaseLock);
    const auto found = FDatabaseConfigs.find(ConfigID);
    // A missing ID gives default settings, not an error, so a caller that must tell the difference
    // asks HasDatabase.
    return found == FDatabaseConfigs.end() ? db::TDatabaseConfig() : found->second;
}

std::vector<std::int32_t> TProgrammConfig::DatabaseIDs() const
{
    std::lock_guard lock(FDatabaseLock);
    std::vector<std::int32_t> ids;
    for (const auto &entry : FDatabaseConfigs)
        ids.push_back(entry.first);
    return ids;
}

void TProgrammConfig::Save(TTaggedWriter &Writer) const
{
    Writer.AddBlock(TagProgramm);
    Writer.WriteInt32(FProgrammType);
    Writer.WriteInt32(FProgrammYear);
    Writer.WriteGuID(FInstanceGuID);
    for (const auto &[id, config] : FDatabaseConfigs) {
        // Each database gets its own pair of tags, by which Load finds where one entry ends and
        // the next begins.
        Writer.AddBlock(TagDatabase);
        Writer.WriteInt32(id);
        Writer.WriteInt32(config.DatabaseType);
        Writer.WriteString(config.DatabaseName);
        Writer.WriteString(config.ModifiedHost);
        Writer.WriteString(config.HostName);
        Writer.WriteString(config.Username);
        Writer.WriteString(config.Password);
        Writer.WriteBool(config.OSAuthentication);
        Writer.WriteBool(config.UseModifiedHost);
        Writer.AddBlock(TagDatabaseEnd);
    }
    Writer.AddBlock(TagProgrammEnd);
    Writer.EndBlock();
}

void TProgrammConfig::Load(TTaggedReader &Reader)
{
    // The first values are read at once, so the caller must already have moved the reader to the
    // TagProgramm block.
    FProgrammType = TProgrammType(Reader.ReadInt32());
    FProgrammYear = Reader.ReadInt32();
    FInstanceGuID = Reader.ReadGuID();

    // An entry 0 from before is set aside because the clear would remove it. It is put back after
    // the end tag if the stream brought none; an entry 0 from the stream wins.
    std::optional<db::TDatabaseConfig> hostConfig;
    if (const auto found = FDatabaseConfigs.find(0); found != FDatabaseConfigs.end())
        hostConfig = found->second;
    FDatabaseConfigs.clear();

    for (;;) {
        if (!Reader.NextBlock())
            return;
        if (Reader.BlockTag() == TagProgrammEnd)
            break;
        // Blocks with other tags are passed over, so additional ones between the databases do not
        // stop the loading.
        if (Reader.BlockTag() != TagDatabase)
            continue;
        const std::int32_t id = Reader.ReadInt32();
        db::TDatabaseConfig config;
        config.DatabaseType = databaseTypeFromCode(Reader.ReadInt32());
        config.DatabaseName = Reader.ReadString();
        config.ModifiedHost = Reader.ReadString();
        config.HostName = Reader.ReadString();
        config.Username = Reader.ReadString();
        config.Password = Reader.ReadString();
        config.OSAuthentication = Reader.ReadBool();
        config.UseModifiedHost = Reader.ReadBool();
        FDatabaseConfigs[id] = config;
        // Skips whatever else the entry holds up to its end tag, so that the outer loop goes on
        // behind it.
        while (Reader.BlockTag() != TagDatabaseEnd) {
            if (!Reader.NextBlock())
                return;
        }
    }
    if (hostConfig && !FDatabaseConfigs.count(0))
        FDatabaseConfigs[0] = *hostConfig;
}

} // namespace synchronisation
