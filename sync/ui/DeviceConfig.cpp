/*
 * Holds the settings of the devices known to the sync server and moves them between objects, a
 * tagged stream and the rows of a database table. A TDeviceConfig fills itself from a query row,
 * whose last column contains the tagged stream, and Save writes a stream in the order in which
 * Load reads it. TDeviceConfigList owns the configurations and rebuilds itself from the table with
 * Reload. The SQL texts are written with bracketed names and go through SyncServerDevicesStatement
 * to get the quoting of the database in use.
 */
#include "sync/ui/DeviceConfig.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/TaggedReader.h"
#include "sync/core/TaggedWriter.h"

#include <algorithm>

namespace synchronisation {

// Load reads the fields by position, 0 for ID up to 4 for Value, so the column order here must not
// change on its own.
const QString SyncServerDevicesSelect
    = QStringLiteral("SELECT [ID], [GuID], [State], [Token], [Value] FROM [SyncServerDevices]");
const QString SyncServerDevicesInsert = QStringLiteral(
    "INSERT INTO [SyncServerDevices] ([GuID], [State], [Token], [Value]) VALUES (:p1, :p2, "
    ":p3, :p4)");
const QString SyncServerDevicesUpdate = QStringLiteral(
    "UPDATE [SyncServerDevices] SET [GuID]=:p1, [State]=:p2, [Token]=:p3, [Value]=:p4 WHERE "
    "[ID]=:p5");

// Copies the text and replaces each bracketed name by the handler's quoted form. In "SELECT [ID]"
// the brackets stand at 7 and 10, so 10 - 7 - 1 = 2 characters are quoted and the search goes on
// at 11.
QString SyncServerDevicesStatement(db::TDatabaseHandler &Database, const QString &Statement)
{
    QString result;
    result.reserve(Statement.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = Statement.indexOf(QLatin1Char('['), from);
        const qsizetype close = open < 0 ? -1 : Statement.indexOf(QLatin1Char(']'), open);
        // Covers both a text without further brackets and an opening one that is never closed; the
        // rest is then copied unchanged.
        if (close < 0) {
            result += QStringView(Statement).mid(from);
            return result;
        }
        result += QStringView(Statement).mid(from, open - from);
        result += Database.QuoteIdentifier(Statement.mid(open + 1, close - open - 1));
        from = close + 1;
    }
}

namespace {

// These numbers are stored in the saved data, so changing one makes existing streams unreadable
// for Load.
constexpr std::int32_t TagDevice = 200030;
constexpr std::int32_t TagDeviceEnd = 200031;
constexpr std::int32_t TagProject = 200032;
constexpr std::int32_t TagRight = 200033;
constexpr std::int32_t TagExtra = 200034;

[[noreturn]] void duplicateKey()
{
    throw platform::rtl::EArgumentException(QStringLiteral("Duplicates not allowed"));
}

} // namespace

TDeviceConfig::TDeviceConfig(const QUuid &ServerInstanceGuID, const QUuid &DeviceInstanceGuID)
    : FServerInstanceGuID(ServerInstanceGuID)
    , FDeviceInstanceGuID(DeviceInstanceGuID)
{
}

bool TDeviceConfig::GetRights(std::int32_t RightsID) const
{
    // A right that was never set counts as not granted; find is used so that asking adds no entry.
    const auto found = FRights.find(RightsID);
    return found != FRights.end() && found->second;
}

void TDeviceConfig::SetRights(std::int32_t RightID, bool HasRight)
{
    FRights[RightID] = HasRight;
}

bool TDeviceConfig::GetAccessToProject(const QUuid &ProjectGuID) const
{
    // With FAllowedProjectsAll set the list does not matter, so taking a single project away has
    // an effect only while that flag is off.
    return FAllowedProjectsAll || FAllowedProjects.contains(ProjectGuID);
}

void TDeviceConfig::SetAccessToProject(const QUuid &ProjectGuID, bool HasAccess)
{
    if (!HasAccess)
        FAllowedProjects.removeOne(ProjectGuID);
    else if (!FAllowedProjects.contains(ProjectGuID))
        FAllowedProjects.append(ProjectGuID);
}

void TDeviceConfig::SetAccessToProjects(const QList<QUuid> &AllowedProjects)
{
    FAllowedProjects = AllowedProjects;
}

void TDeviceConfig::Load(db::TDatabaseQuery &Query)
{
    FDatabaseID = Query.FieldAsInt64(0, 0);
    // A provisional value: the stream read below brings its own device GUID and overwrites it.
    // State and token come from their columns alone.
    FDeviceInstanceGuID = Query.FieldAsGuID(1, QUuid());
    FState = Query.FieldAsInt32(2, 0);
    FToken = Query.FieldAsGuID(3, QUuid());
    platform::rtl::TMemoryStream stream;
    const QByteArray blob = Query.FieldAsBlob(4);
    stream.WriteBuffer(blob.constData(), blob.size());
    // Writing left the position at the end, so without the rewind the reader would find no data.
    stream.SetPosition(0);
    TTaggedReader reader(&stream, 0);
    Load(reader);
}

// Expects a reader that stands at the contents of a device block, as the leading fields are read
// before the first NextBlock. Lists are emptied first, so an object can be loaded again; if
// reading throws, it stays partly filled.
void TDeviceConfig::Load(TTaggedReader &Reader)
{
    FAllowedProjects.clear();
    FRights.clear();
    FExtras.clear();
    FServerInstanceGuID = Reader.ReadGuID();
    FDeviceInstanceGuID = Reader.ReadGuID();
    FName = Reader.ReadString();
    FUserID = Reader.ReadInt32();
    FAllowedProjectsAll = Reader.ReadBool();
    while (Reader.NextBlock()) {
        switch (Reader.BlockTag()) {
        case TagDeviceEnd:
            // Stops at the end marker and leaves what follows it to the caller.
            return;
        case TagProject:
            FAllowedProjects.append(Reader.ReadGuID());
            break;
        case TagRight: {
            // Read into a local first: the order in which call arguments are evaluated is not
            // fixed, so two reads inside emplace could swap id and flag.
            const std::int32_t id = Reader.ReadInt32();
            // The map's emplace keeps the existing entry and reports false, so a repeated id is
            // refused rather than silently dropped.
            if (!FRights.emplace(id, Reader.ReadBool()).second)
                duplicateKey();
            break;
        }
        case TagExtra: {
            const QString name = Reader.ReadString();
            if (!FExtras.emplace(name, Reader.ReadString()).second)
                duplicateKey();
            break;
        }
        // Blocks with other tags are passed over.
        default:
            break;
        }
    }
}

// The database ID, state and token are not part of the stream; the table has columns of its own
// for them.
void TDeviceConfig::Save(TTaggedWriter &Writer) const
{
    Writer.AddBlock(TagDevice);
    Writer.WriteGuID(FServerInstanceGuID);
    Writer.WriteGuID(FDeviceInstanceGuID);
    Writer.WriteString(FName);
    // Keeps the low 32 bits, the width Load reads back: 5 stays 5, while 4294967301 (2^32 + 5) is
    // also written as 5.
    Writer.WriteInt32(std::int32_t(std::uint32_t(std::uint64_t(FUserID))));
    Writer.WriteBool(FAllowedProjectsAll);
    for (const QUuid &project : FAllowedProjects) {
        Writer.AddBlock(TagProject);
        Writer.WriteGuID(project);
    }
    for (const auto &[id, granted] : FRights) {
        Writer.AddBlock(TagRight);
        Writer.WriteInt32(id);
        Writer.WriteBool(granted);
    }
    for (const auto &[name, value] : FExtras) {
        Writer.AddBlock(TagExtra);
        Writer.WriteString(name);
        Writer.WriteString(value);
    }
    Writer.AddBlock(TagDeviceEnd);
    Writer.EndBlock();
}

TDeviceConfig *TDeviceConfigList::GetItemByIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw platform::rtl::EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
    return FItems[std::size_t(Index)].get();
}

TDeviceConfig *TDeviceConfigList::GetItemByGuID(const QUuid &DeviceGuID) const
{
    // The first match wins; null when no device has this GUID.
    for (const auto &item : FItems) {
        if (item->DeviceInstanceGuID() == DeviceGuID)
            return item.get();
    }
    return nullptr;
}

std::unique_ptr<TDeviceConfig> TDeviceConfigList::CreateItem(
    const QUuid &ServerInstanceGuID, const QUuid &DeviceInstanceGuID)
{
    return std::make_unique<TDeviceConfig>(ServerInstanceGuID, DeviceInstanceGuID);
}

TDeviceConfig *TDeviceConfigList::Insert(std::unique_ptr<TDeviceConfig> Device)
{
    // The list takes ownership. The returned address stays valid while the vector grows, until the
    // device is removed or the list is cleared or reloaded.
    FItems.push_back(std::move(Device));
    return FItems.back().get();
}

void TDeviceConfigList::Remove(const QUuid &DeviceGuID)
{
    // An unknown GUID gives a null pointer here, which the other overload ignores.
    Remove(GetItemByGuID(DeviceGuID));
}

void TDeviceConfigList::Remove(const TDeviceConfig *Device)
{
    const auto found = std::find_if(FItems.begin(), FItems.end(),
        [Device](const std::unique_ptr<TDeviceConfig> &item) { return item.get() == Device; });
    if (Device && found != FItems.end())
        FItems.erase(found);
}

void TDeviceConfigList::Clear()
{
    FItems.clear();
}

void TDeviceConfigList::Reload(db::TDatabaseHandler &Database)
{
    // Device pointers obtained earlier are invalid from here on, even if the query then fails.
    Clear();
    db::TDatabaseQuery *query
        = Database.OpenSQL(SyncServerDevicesStatement(Database, SyncServerDevicesSelect));
    try {
        for (; !query->Eof(); query->Next()) {
            // The empty server GUID is only a placeholder until Load has read the stream.
            auto device = CreateItem(QUuid(), query->FieldAsGuID(1, QUuid()));
            device->Load(*query);
            Insert(std::move(device));
        }
    } catch (...) {
        // The query is closed on both ways out. After a failure the list keeps the devices read
        // before it, while the one being loaded is dropped.
        query->Close();
        throw;
    }
    query->Close();
}

} // namespace synchronisation
