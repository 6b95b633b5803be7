// The server records and their stored blocks, byte for byte against streams written out
// here by hand.
#include "ServerTestSupport.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/TaggedReader.h"
#include "sync/core/TaggedWriter.h"
#include "sync/ui/DeviceConfig.h"
#include "sync/ui/ProgrammConfig.h"
#include "sync/ui/ServerConfig.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using servertest::TBytes;

namespace {

// A default writer puts no header in front, so the result starts with the first block's tag. The
// cast relies on that writer's stream being a TMemoryStream.
QByteArray written(const std::function<void(TTaggedWriter &)> &Save)
{
    TTaggedWriter writer;
    Save(writer);
    return static_cast<platform::rtl::TMemoryStream *>(writer.Stream())->Data();
}

// A reader over a copy of the bytes, without version header.
struct TReaderOver
{
    explicit TReaderOver(const QByteArray &Bytes)
        : Stream(Bytes)
        , Reader(&Stream, 0)
    {
    }
    // Must stay ahead of Reader: members are constructed in the order of declaration, and Reader
    // is given the address of this stream.
    platform::rtl::TMemoryStream Stream;
    TTaggedReader Reader;
};

// The host and the modified host get different texts, and the two flags different values, so
// fields written in the wrong order show up in the byte comparison.
db::TDatabaseConfig config(const QString &Name, db::TDatabaseConfigType Type)
{
    db::TDatabaseConfig result = db::TDatabaseConfig::Create(Type, Name,
        QStringLiteral("host-") + Name, QStringLiteral("user"), QStringLiteral("pw"), false);
    result.ModifiedHost = QStringLiteral("mod-") + Name;
    result.UseModifiedHost = true;
    return result;
}

// The expected payload of one configuration. The modified host comes before the host name, and the
// two flags close the block.
QByteArray databaseBlock(std::int32_t Id, const db::TDatabaseConfig &C)
{
    return TBytes::Int32(Id) + TBytes::Int32(C.DatabaseType) + TBytes::Str(C.DatabaseName)
        + TBytes::Str(C.ModifiedHost) + TBytes::Str(C.HostName) + TBytes::Str(C.Username)
        + TBytes::Str(C.Password) + TBytes::Bool(C.OSAuthentication)
        + TBytes::Bool(C.UseModifiedHost);
}

const QUuid Instance = QUuid::fromString(u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");

} // namespace

TEST(ProgrammConfigTest, ConfigurationsZeroThreeSevenWriteAndReadBack)
{
    TProgrammConfig programm(Instance);
    const auto c0 = config(QStringLiteral("zero"), db::dctSqlite);
    const auto c3 = config(QStringLiteral("three"), db::dctMySql);
    const auto c7 = config(QStringLiteral("seven"), db::dctSqlServer);
    // Set as 7, 0, 3 but expected in the stream as 0, 3, 7: configurations are written in
    // ascending order of their number, whatever the order of the calls.
    programm.SetDatabase(7, c7);
    programm.SetDatabase(0, c0);
    programm.SetDatabase(3, c3);
    const QByteArray bytes = written([&](TTaggedWriter &W) { programm.Save(W); });

    const QByteArray expected
        = TBytes()
              .Block(200000, TBytes::Int32(0) + TBytes::Int32(0) + TBytes::Guid(Instance))
              .Block(200010, databaseBlock(0, c0))
              .Block(200011, {})
              .Block(200010, databaseBlock(3, c3))
              .Block(200011, {})
              .Block(200010, databaseBlock(7, c7))
              .Block(200011, {})
              .Block(200001, {})
              .Data();
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    TProgrammConfig other(QUuid::createUuid());
    const auto mine = config(QStringLiteral("mine"), db::dctSqlite);
    // The reading object has a configuration 0 of its own; since the stream brings one as well,
    // that one must replace it.
    other.SetDatabase(0, mine);
    TReaderOver over(bytes);
    other.Load(over.Reader);
    EXPECT_EQ(other.InstanceGuID(), Instance);
    EXPECT_EQ(other.DatabaseIDs(), (std::vector<std::int32_t> { 0, 3, 7 }));
    // Options and tag are not carried; the rest arrives whole.
    EXPECT_EQ(other.Database(3), c3);
    EXPECT_EQ(other.Database(0), c0);
}

TEST(ProgrammConfigTest, HostConfigurationKeptOnlyWhenTheStreamEnds)
{
    // The head alone, with type 1 and year 2026. Used by itself it stands for a stream that breaks
    // off before the end block 200001.
    const QByteArray head
        = TBytes()
              .Block(200000, TBytes::Int32(1) + TBytes::Int32(2026) + TBytes::Guid(Instance))
              .Data();
    // Tag 300000 is unknown to the record and must be skipped without disturbing the end block
    // after it.
    const QByteArray whole
        = head + TBytes().Block(300000, TBytes::Int32(5)).Block(200001, {}).Data();
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool keepsZero;
    } const cases[] = { { "no configuration, end block", whole, true },
        { "cut before the end block", head, false } };
    for (const Case &c : cases) {
        TProgrammConfig programm(QUuid::createUuid());
        programm.SetDatabase(0, config(QStringLiteral("mine"), db::dctSqlite));
        programm.SetDatabase(4, config(QStringLiteral("four"), db::dctSqlite));
        TReaderOver over(c.bytes);
        programm.Load(over.Reader);
        // Configuration 4 is dropped in both cases because loading replaces what was there. The
        // object's own configuration 0 survives only if the end block was reached, while type and
        // year are taken over even from the cut stream.
        EXPECT_EQ(programm.HasDatabase(0), c.keepsZero) << c.name;
        EXPECT_FALSE(programm.HasDatabase(4)) << c.name;
        EXPECT_EQ(programm.ProgrammType(), ptQuillet) << c.name;
        EXPECT_EQ(programm.ProgrammYear(), 2026) << c.name;
    }
}

TEST(ProgrammConfigTest, ConfigurationZeroIsSetOnce)
{
    TProgrammConfig programm(Instance);
    programm.SetDatabase(0, config(QStringLiteral("a"), db::dctSqlite));
    try {
        programm.SetDatabase(0, config(QStringLiteral("b"), db::dctSqlite));
        FAIL() << "second configuration 0 accepted";
    } catch (const platform::rtl::Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Database-ConfigID = 0 is reserved!"));
    }
    // The refused call must leave the first configuration as it was. To set number 0 anew it has
    // to be removed first; removing a number that is not there, such as 42, does nothing.
    EXPECT_EQ(programm.Database(0).DatabaseName, QStringLiteral("a"));
    programm.RemDatabase(0);
    programm.RemDatabase(42);
    EXPECT_FALSE(programm.HasDatabase(0));
}

TEST(ServerConfigTest, ValuesAfterCreationAndStoredOrder)
{
    TServerConfig fresh;
    EXPECT_EQ(fresh.STDPortNumber(), 58200);
    EXPECT_EQ(fresh.SSLPortNumber(), 58201);
    EXPECT_FALSE(fresh.SSLActivated());
    EXPECT_TRUE(fresh.ServerAddress().isEmpty());
    EXPECT_GT(fresh.EditTime(), 0);

    // The fifteen texts in stream order, each different from the others, so that a value read into
    // the wrong field is noticed.
    const QStringList texts
        = { "DE", "Bayern", "Ort", "Org", "mail@example.org", "root.pem", "root.key", "1,2",
              "rootpass", "Root", "host.pem", "host.key", "hostpass", "srv.example", "ABCDEF" };
    // The payload starts with edit time, address, both ports and the SSL flag. The first port is
    // stored as 0x1E358 = 123736; its lower 16 bits are 0xE358 = 58200.
    QByteArray payload = TBytes::Double(46000.5) + TBytes::Str(QStringLiteral("srv.example"))
        + TBytes::Int32(0x1E358) + TBytes::Int32(58201) + TBytes::Bool(true);
    for (const QString &text : texts)
        payload += TBytes::Str(text);
    const QByteArray stream
        = TBytes().Block(200020, payload).Block(300000, TBytes::Int32(1)).Block(200021, {}).Data();

    TServerConfig server;
    TReaderOver over(stream);
    server.Load(over.Reader);
    // Load passes over the unknown block 300000 and stops at the end block, leaving the reader on
    // it for whoever reads on.
    EXPECT_EQ(over.Reader.BlockTag(), 200021);
    EXPECT_DOUBLE_EQ(server.EditTime(), 46000.5);
    EXPECT_EQ(server.STDPortNumber(), 0xE358) << "ports are cut to 16 bits";
    EXPECT_TRUE(server.SSLActivated());
    EXPECT_EQ(server.CertificateInfosOrg(), QStringLiteral("Org"));
    EXPECT_EQ(server.CertificateInfosMle(), QStringLiteral("mail@example.org"));
    EXPECT_EQ(server.HostCertificateHost(), QStringLiteral("srv.example"));
    EXPECT_EQ(server.HostCertificateHash(), QStringLiteral("ABCDEF"));

    // Writing gives back the order reading takes: organisation before mail.
    QByteArray savedPayload = payload;
    // Only the port differs from what was read, because it was cut on loading. The unknown block
    // is not written back either.
    savedPayload.replace(TBytes::Int32(0x1E358), TBytes::Int32(0xE358));
    EXPECT_EQ(written([&](TTaggedWriter &W) { server.Save(W); }).toHex(),
        TBytes().Block(200020, savedPayload).Block(200021, {}).Data().toHex());

    server.Reset();
    EXPECT_TRUE(server.CertificateInfosOrg().isEmpty());
    EXPECT_TRUE(server.HostCertificatePass().isEmpty());
    EXPECT_EQ(server.STDPortNumber(), 58200);
    EXPECT_FALSE(server.SSLActivated());

    QStringList logged;
    // Logging without a listener is allowed and the text is dropped, not kept: the list below
    // holds only the second one.
    server.ServerLog(QStringLiteral("unheard"));
    server.SetOnLog([&](const QString &Text) { logged << Text; });
    server.ServerLog(QStringLiteral("heard"));
    EXPECT_EQ(logged, QStringList { QStringLiteral("heard") });
}

TEST(DeviceConfigTest, DeviceBlocksByteForByteAndBack)
{
    const QUuid server = QUuid::createUuid();
    const QUuid deviceGuid = QUuid::createUuid();
    const QUuid p1 = QUuid::createUuid();
    const QUuid p2 = QUuid::createUuid();
    TDeviceConfig device(server, deviceGuid);
    device.SetName(QStringLiteral("Tablet Süd"));
    // 4294967297 is 2^32 + 1. The stream holds 32 bits for the user, so 1 is written and read
    // back.
    device.SetUserID(4294967297LL);
    device.SetAccessToProjects(QList<QUuid> { p1, p2 });
    // Set as 2, then 1, but expected as 1, then 2: rights are written in ascending order. The
    // projects keep the order in which they were given.
    device.SetRights(2, false);
    device.SetRights(1, true);
    device.Extras()[QStringLiteral("colour")] = QStringLiteral("blue");
    const QByteArray bytes = written([&](TTaggedWriter &W) { device.Save(W); });
    const QByteArray expected
        = TBytes()
              .Block(200030,
                  TBytes::Guid(server) + TBytes::Guid(deviceGuid)
                      + TBytes::Str(QStringLiteral("Tablet Süd")) + TBytes::Int32(1)
                      + TBytes::Bool(false))
              .Block(200032, TBytes::Guid(p1))
              .Block(200032, TBytes::Guid(p2))
              .Block(200033, TBytes::Int32(1) + TBytes::Bool(true))
              .Block(200033, TBytes::Int32(2) + TBytes::Bool(false))
              .Block(200034,
                  TBytes::Str(QStringLiteral("colour")) + TBytes::Str(QStringLiteral("blue")))
              .Block(200031, {})
              .Data();
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    // The tag of the first block is not examined.
    QByteArray otherFirstTag = bytes;
    // The tag takes the first four bytes of the stream, so this changes the tag and leaves the
    // payload alone.
    otherFirstTag.replace(0, 4, TBytes::Int32(777));
    for (const QByteArray &stream : { bytes, otherFirstTag }) {
        // Braces are needed here: with parentheses, two bare QUuid() arguments would declare a
        // function instead of an object.
        TDeviceConfig back { QUuid(), QUuid() };
        // Right 9 is not in the stream, so its absence afterwards shows that loading clears old
        // rights instead of adding to them.
        back.SetRights(9, true);
        TReaderOver over(stream);
        back.Load(over.Reader);
        EXPECT_EQ(back.ServerInstanceGuID(), server);
        EXPECT_EQ(back.DeviceInstanceGuID(), deviceGuid);
        EXPECT_EQ(back.Name(), QStringLiteral("Tablet Süd"));
        EXPECT_EQ(back.UserID(), 1);
        EXPECT_EQ(back.AllowedProjects(), (QList<QUuid> { p1, p2 }));
        EXPECT_EQ(back.Rights(), (std::map<std::int32_t, bool> { { 1, true }, { 2, false } }));
        EXPECT_EQ(back.Extras(), device.Extras());
    }
}

TEST(DeviceConfigTest, UserIdsAndAccess)
{
    struct Case
    {
        std::int64_t stored;
        std::int64_t readBack;
    } const cases[] = { { 4294967297LL, 1 }, { -5, -5 }, { 2147483648LL, -2147483648LL } };
    for (const Case &c : cases) {
        TDeviceConfig device(QUuid(), QUuid::createUuid());
        device.SetUserID(c.stored);
        TDeviceConfig back { QUuid(), QUuid() };
        TReaderOver over(written([&](TTaggedWriter &W) { device.Save(W); }));
        back.Load(over.Reader);
        EXPECT_EQ(back.UserID(), c.readBack) << c.stored;
    }

    TDeviceConfig device(QUuid(), QUuid::createUuid());
    const QUuid project = QUuid::createUuid();
    EXPECT_FALSE(device.GetAccessToProject(project));
    device.SetHasAccessToAllProjects(true);
    EXPECT_TRUE(device.GetAccessToProject(QUuid::createUuid()));
    device.SetHasAccessToAllProjects(false);
    device.SetAccessToProject(project, true);
    // Granting the same project twice one by one lists it once.
    device.SetAccessToProject(project, true);
    EXPECT_EQ(device.AllowedProjects().size(), 1);
    // A list set as a whole keeps its duplicates, and withdrawing access removes one entry, so one
    // of the two is still there afterwards.
    device.SetAccessToProjects(QList<QUuid> { project, project });
    device.SetAccessToProject(project, false);
    EXPECT_EQ(device.AllowedProjects(), QList<QUuid> { project });
    EXPECT_FALSE(device.GetRights(5));
}

TEST(DeviceConfigTest, RightNamedTwiceIsRefused)
{
    // Right 1 comes twice with different values. Loading must throw at the second one and not let
    // either value win silently.
    const QByteArray stream
        = TBytes()
              .Block(200030,
                  TBytes::Guid(QUuid()) + TBytes::Guid(QUuid()) + TBytes::Str(QString())
                      + TBytes::Int32(0) + TBytes::Bool(false))
              .Block(200033, TBytes::Int32(1) + TBytes::Bool(true))
              .Block(200033, TBytes::Int32(1) + TBytes::Bool(false))
              .Data();
    TDeviceConfig device { QUuid(), QUuid() };
    TReaderOver over(stream);
    EXPECT_THROW(device.Load(over.Reader), platform::rtl::EArgumentException);
}

TEST(DeviceConfigListTest, ListOperations)
{
    TDeviceConfigList list;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    auto made = TDeviceConfigList::CreateItem(QUuid(), a);
    EXPECT_EQ(list.Count(), 0) << "a made device is not listed";
    // The list takes over the device, and the pointer returned stays usable for comparison for as
    // long as the device is listed.
    TDeviceConfig *first = list.Insert(std::move(made));
    list.Insert(TDeviceConfigList::CreateItem(QUuid(), b));
    // A second device with the same identifier is accepted; the search by identifier returns the
    // one inserted first.
    list.Insert(TDeviceConfigList::CreateItem(QUuid(), a));
    EXPECT_EQ(list.GetItemByGuID(a), first);
    EXPECT_EQ(list.GetItemByGuID(QUuid::createUuid()), nullptr);
    EXPECT_THROW(list.GetItemByIndex(3), platform::rtl::EArgumentOutOfRangeException);
    EXPECT_THROW(list.GetItemByIndex(-1), platform::rtl::EArgumentOutOfRangeException);
    // Only the first match goes. From a, b, a there remain b at index 0 and the second a at index
    // 1.
    list.Remove(a);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItemByIndex(0)->DeviceInstanceGuID(), b);
    list.Remove(list.GetItemByIndex(1));
    // The cast picks the overload that takes a pointer, since a bare nullptr does not name a
    // device type. A null device is ignored and the count stays at 1.
    list.Remove(static_cast<TDeviceConfig *>(nullptr));
    EXPECT_EQ(list.Count(), 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}
