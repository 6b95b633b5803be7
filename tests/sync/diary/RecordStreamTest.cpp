// The diary's record stream checked against the tests' own encoder and decoder
// (VarnokTestStream.h), written from the format's description (little-endian numbers, UTF-8
// strings with a byte count, 7-byte time stamps, 16-byte GUIDs), not from the library's
// writer and reader.
#include "VarnokTestRecords.h"
#include "VarnokTestStream.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncVarnokType.h"

#include <QDate>
#include <QList>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace synchronisation;

namespace {

using namespace varnoktest;

// Writes contact and head records into memory streams, takes the bytes apart with the tests' own
// decoder and compares each block's payload with bytes built by the tests' own encoder. For
// reading, it builds streams by hand, or damages written ones, and passes them to the records. A
// non-compact stream is a four-byte version followed by blocks, each with a tag, a size and a
// payload, up to the end block 610000. The compact form uses raw GUIDs and time stamps where the
// other has text and doubles. The constants here are both the records' values and the source of
// the expected bytes.
const TDateTime MyStamp = dateTime(2021, 3, 4, 5, 6, 7);
// One second after MyStamp, so that two stamps written or read in the wrong order show up as a
// difference.
const TDateTime PcStamp = dateTime(2021, 3, 4, 5, 6, 8);
const QUuid Guid(QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));

// Lower case without braces, 36 characters: 0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9. This is the text
// form the non-compact blocks are expected to hold.
QString guidText(const QUuid &g)
{
    return g.toString(QUuid::WithoutBraces).toLower();
}

// The order is the order in the stream and matches the values in fill(). Index 1 is the joined
// name, which contactPayload can replace, and the trade must stay last because the 2014 test
// leaves it out by taking only the first nine.
const char *const Fields[] = { "Firma AG", "Name, Vor", "m@x.de", "0711", "0171", "0712", "70173",
    "Stuttgart", "Hauptstr. 1", "Elektro" };

// The expected payload of block 620000: GUID, own stamp, PC stamp, then ten strings. A given name
// takes the place of the joined name at index 1 only; a null pointer keeps the default.
QByteArray contactPayload(bool compact, TDateTime my, TDateTime pc, const char *name = nullptr)
{
    Bytes p;
    if (compact)
        p.guid(Guid).stamp(my).stamp(pc);
    else
        p.str(guidText(Guid)).f64(my).f64(pc);
    for (int i = 0; i < 10; ++i)
        p.str(QString::fromUtf8(i == 1 && name ? name : Fields[i]));
    return p.b;
}

QByteArray bytesOf(platform::rtl::TMemoryStream &s)
{
    return s.Data();
}

// Gives the record the values behind contactPayload's defaults. The name is set in two parts with
// HasSeparateName, so the writer has to join them to "Name, Vor" for 620000 and add block 620001.
void fill(TSyncFullKontakt &k)
{
    k.SetGuID(Guid);
    k.FMyEdit = MyStamp;
    k.FPcEdit = TNullableDateTime(PcStamp);
    k.Kontakt_Firma = QStringLiteral("Firma AG");
    k.Kontakt_Name = QStringLiteral("Name");
    k.Kontakt_VorName = QStringLiteral("Vor");
    k.HasSeparateName = true;
    k.Kontakt_Mail = QStringLiteral("m@x.de");
    k.Kontakt_Tel = QStringLiteral("0711");
    k.Kontakt_Cel = QStringLiteral("0171");
    k.Kontakt_Fax = QStringLiteral("0712");
    k.Kontakt_Plz = QStringLiteral("70173");
    k.Kontakt_Ort = QStringLiteral("Stuttgart");
    k.Kontakt_Str = QStringLiteral("Hauptstr. 1");
    k.Kontakt_Branche = QStringLiteral("Elektro");
    k.HasKontakt = true;
}

// A record with the shared head blocks and a trade, as the rubric classes write them.
class HeadRecord : public varnoktest::TestRecord<TSyncFullDataVK>
{
public:
    static void DefineDataInfo(TDataInfoValues &Values)
    {
        DefineVarnokDataInfo(vkLeistung, Values);
    }
    HeadRecord()
        : TestRecord(DataInfoOf<HeadRecord>())
    {
    }
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;
    void Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer) override
    {
        WriteHead(Writer, true);
        // The end block carries no payload and closes the tag lists the tests expect, as 610000.
        Writer.AddBlock(vkTagEnd);
    }
    // The tests call the stream overload of Read on a HeadRecord directly. This override would
    // hide it without the using declaration above.
    void Read(TSyncDataContextVK *, TSyncBinaryReader &Reader) override
    {
        // Stops at the end tag or when the stream has no further block, whichever comes first.
        while (Reader.NextBlock() && Reader.BlockTag() != vkTagEnd)
            ReadHead(Reader);
    }
};

// Writes through the stream overload, which puts the version in front. The contact test expects
// versions 0 and 1999.9 to come out as 2015, while 2017 stays as given.
QByteArray written(TSyncFullDataVK &Record, float Version)
{
    platform::rtl::TMemoryStream stream;
    Record.Write(nullptr, stream, Version);
    return bytesOf(stream);
}

QByteArray writtenCompact(TSyncFullDataVK &Record)
{
    platform::rtl::TMemoryStream stream;
    {
        // The stream overload takes no compact flag, so the writer is made here. The inner scope
        // ends its life before the stream's bytes are taken.
        TSyncBinaryWriter writer(2015.0f, &stream, true);
        Record.Write(nullptr, writer);
        // HeadRecord::Write finishes with AddBlock, so its last block is still to be closed here.
        writer.EndBlock();
    }
    return bytesOf(stream);
}

TEST(VarnokRecordStream, ContactBlocksInTheNonCompactLayout)
{
    // Each test registers the data infos itself, so one picked out by a filter runs as it does in
    // the whole set.
    RegisterVarnokDataInfos();
    TSyncFullKontakt k;
    fill(k);
    const Decoded d = decodeRecord(written(k, 0));
    EXPECT_EQ(d.version, 2015.0f);
    // A contact writes no 600000 or 601000 block: GUID and stamps travel in its block.
    EXPECT_EQ(d.tags(), QList<std::int32_t>({ 620000, 621000, 620001, 610000 }));
    EXPECT_EQ(d.payload(620000), contactPayload(false, MyStamp, PcStamp));
    // 620000 holds the stamps as doubles in this layout; 621000 repeats them as time stamps.
    EXPECT_EQ(d.payload(621000), (Bytes().stamp(MyStamp).stamp(PcStamp).b));
    EXPECT_EQ(
        d.payload(620001), (Bytes().str(QStringLiteral("Name")).str(QStringLiteral("Vor")).b));
    EXPECT_TRUE(d.payload(610000).isEmpty());

    // Without a stamp: null MyEdit in the contact block and in 621000.
    k.FMyEdit = 0;
    k.FPcEdit = TNullableDateTime();
    k.HasSeparateName = false;
    // With HasSeparateName off there is no 620001, and the joined text has to stand in
    // Kontakt_Name itself to match Fields[1].
    k.Kontakt_Name = QStringLiteral("Name, Vor");
    const Decoded e = decodeRecord(written(k, 1999.9f));
    EXPECT_EQ(e.version, 2015.0f);
    EXPECT_EQ(e.tags(), QList<std::int32_t>({ 620000, 621000, 610000 }));
    EXPECT_EQ(e.payload(620000), contactPayload(false, 0, 0));
    EXPECT_EQ(e.payload(621000), (Bytes().stamp(0).stamp(0).b));
    EXPECT_EQ(decodeRecord(written(k, 2017.0f)).version, 2017.0f);
}

TEST(VarnokRecordStream, ContactBlocksInTheCompactLayout)
{
    RegisterVarnokDataInfos();
    TSyncFullKontakt k;
    fill(k);
    const Decoded d = decodeRecord(writtenCompact(k));
    // No 621000 here, since the compact 620000 already holds time stamps.
    EXPECT_EQ(d.tags(), QList<std::int32_t>({ 620000, 620001, 610000 }));
    EXPECT_EQ(d.payload(620000), contactPayload(true, MyStamp, PcStamp));
    k.FMyEdit = 0;
    // Offset 16 skips the raw GUID. The comparison covers two bytes because a null stamp is
    // encoded in two, not seven.
    EXPECT_EQ(decodeRecord(writtenCompact(k)).payload(620000).mid(16, 2), (Bytes().stamp(0).b));
}

TEST(VarnokRecordStream, ContactReadSkipsUnknownBlocksAndStopsAtTheEnd)
{
    RegisterVarnokDataInfos();
    for (bool compact : { false, true }) {
        SCOPED_TRACE(compact);
        Bytes s;
        if (!compact)
            s.f32(2015.0f);
        // Unknown tags stand before and after the contact block. The contact block behind the end
        // tag has its stamps swapped and another name, so reading too far would change the values
        // checked below.
        s.block(630000, Bytes().i32(42).str(QStringLiteral("unknown")).b)
            .block(620000, contactPayload(compact, MyStamp, PcStamp, "Joined"))
            .block(699999, QByteArray(3, 'x'))
            .block(610000, {})
            .block(620000, contactPayload(compact, PcStamp, MyStamp, "After the end"));
        platform::rtl::TMemoryStream stream(s.b);
        TSyncFullKontakt k;
        if (compact) {
            // The compact flag comes with the reader made for the compact form.
            platform::rtl::TMemoryStream again(Bytes().f32(0).b + s.b);
            // The four bytes put in front take the version's place, which s lacks in the compact
            // case.
            TSyncBinaryReader compactReader(&again, true);
            ASSERT_TRUE(compactReader.CompactMode());
            k.Read(nullptr, compactReader);
        } else {
            k.Read(nullptr, stream);
        }
        EXPECT_EQ(k.GuID(), Guid);
        EXPECT_EQ(k.FMyEdit, MyStamp);
        EXPECT_EQ(k.FPcEdit.GetValue(), PcStamp);
        EXPECT_EQ(k.Kontakt_Name, QStringLiteral("Joined"));
        EXPECT_EQ(k.Kontakt_Branche, QStringLiteral("Elektro"));
        EXPECT_TRUE(k.HasKontakt);
        // Without a 620001 block the name stays joined and is not split into parts.
        EXPECT_FALSE(k.HasSeparateName);
    }
}

TEST(VarnokRecordStream, ContactRoundTripRestoresTheTwoPartName)
{
    RegisterVarnokDataInfos();
    TSyncFullKontakt k;
    fill(k);
    const QByteArray bytes = written(k, 2015.0f);
    platform::rtl::TMemoryStream stream(bytes);
    TSyncFullKontakt back;
    back.Read(nullptr, stream);
    EXPECT_EQ(back.GuID(), Guid);
    EXPECT_EQ(back.FMyEdit, MyStamp);
    EXPECT_EQ(back.FPcEdit.GetValue(), PcStamp);
    EXPECT_EQ(back.Kontakt_Name, QStringLiteral("Name"));
    EXPECT_EQ(back.Kontakt_VorName, QStringLiteral("Vor"));
    EXPECT_TRUE(back.HasSeparateName);
    EXPECT_EQ(back.GetDisplayText(), QStringLiteral("Firma AG: Name, Vor"));
}

TEST(VarnokRecordStream, ContactOfTheYear2014Layout)
{
    RegisterVarnokDataInfos();
    Bytes s;
    // The 2014 layout has no tags or sizes, just the values one after the other. The PC stamp of 0
    // must be read as an empty FPcEdit.
    s.f32(2014.0f).str(guidText(Guid)).f64(MyStamp).f64(0);
    for (int i = 0; i < 9; ++i)
        s.str(QString::fromUtf8(Fields[i]));
    platform::rtl::TMemoryStream stream(s.b);
    TSyncFullKontakt k;
    k.Read(nullptr, stream);
    EXPECT_EQ(k.GuID(), Guid);
    EXPECT_EQ(k.FMyEdit, MyStamp);
    EXPECT_TRUE(k.FPcEdit.IsEmpty());
    EXPECT_EQ(k.Kontakt_Str, QStringLiteral("Hauptstr. 1"));
    EXPECT_TRUE(k.Kontakt_Branche.isEmpty());

    // A class without a year-2014 reader refuses the layout.
    platform::rtl::TMemoryStream again(s.b);
    HeadRecord head;
    // Caught by hand because the message is checked too: it must name the record's class.
    // ADD_FAILURE keeps a read that returns normally from passing.
    try {
        head.Read(nullptr, again);
        ADD_FAILURE() << "no exception";
    } catch (const platform::rtl::ENotSupportedException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("HeadRecord.Read_2014(..)"));
    }
}

TEST(VarnokRecordStream, HeadBlocksInBothLayouts)
{
    RegisterVarnokDataInfos();
    HeadRecord r;
    r.SetGuID(Guid);
    r.SetSort(7);
    r.FMyEdit = MyStamp;
    r.FPcEdit = TNullableDateTime(PcStamp);
    r.HasGewerk = true;
    r.Gewerk = QStringLiteral("Maler");
    const Decoded d = decodeRecord(written(r, 2015.0f));
    EXPECT_EQ(d.tags(), QList<std::int32_t>({ 600000, 601000, 602000, 610000 }));
    EXPECT_EQ(d.payload(600000), (Bytes().str(guidText(Guid)).i32(7).f64(MyStamp).f64(PcStamp).b));
    EXPECT_EQ(d.payload(601000), (Bytes().stamp(MyStamp).stamp(PcStamp).b));
    // The trade is a flag byte, followed by the text only when the flag is 1; the empty record
    // below writes the single byte 0.
    EXPECT_EQ(d.payload(602000), (Bytes().byte(1).str(QStringLiteral("Maler")).b));

    const Decoded c = decodeRecord(writtenCompact(r));
    EXPECT_EQ(c.tags(), QList<std::int32_t>({ 600000, 602000, 610000 }));
    EXPECT_EQ(c.payload(600000), (Bytes().guid(Guid).i32(7).stamp(MyStamp).stamp(PcStamp).b));

    // A record without stamp: 0 as date-time in 600000, the null time stamp in 601000; the
    // empty GUID as zeros; no trade.
    HeadRecord empty;
    const Decoded e = decodeRecord(written(empty, 2015.0f));
    EXPECT_EQ(e.payload(600000),
        (Bytes().str(QStringLiteral("00000000-0000-0000-0000-000000000000"))
                .i32(0)
                .f64(0)
                .f64(0)
                .b));
    EXPECT_EQ(e.payload(601000), (Bytes().stamp(0).stamp(0).b));
    EXPECT_EQ(e.payload(602000), (Bytes().byte(0).b));
}

TEST(VarnokRecordStream, HeadReadTakesTheLaterBlock)
{
    RegisterVarnokDataInfos();
    const TDateTime later = dateTime(2022, 1, 2, 3, 4, 5);
    struct Case
    {
        const char *name;
        bool withEdits;
        TDateTime my;
    };
    for (const Case &c :
        { Case { "with 601000", true, later }, Case { "without", false, MyStamp } }) {
        SCOPED_TRACE(c.name);
        Bytes s;
        // The upper-case GUID checks that reading ignores case, the -3 that the sort number keeps
        // its sign.
        s.f32(2015.0f).block(
            600000, Bytes().str(guidText(Guid).toUpper()).i32(-3).f64(MyStamp).f64(PcStamp).b);
        // The null PC stamp in 601000 must also clear the one from 600000, which is why FPcEdit is
        // expected to be empty exactly when this block is present.
        if (c.withEdits)
            s.block(601000, Bytes().stamp(later).stamp(0).b);
        s.block(602000, Bytes().byte(0).b).block(610000, {});
        platform::rtl::TMemoryStream stream(s.b);
        HeadRecord r;
        // An old value, so that the trade flag 0 has to clear the text and not merely leave it
        // alone.
        r.Gewerk = QStringLiteral("old");
        r.Read(nullptr, stream);
        EXPECT_EQ(r.GuID(), Guid);
        EXPECT_EQ(r.Sort(), -3);
        EXPECT_EQ(r.FMyEdit, c.my);
        EXPECT_EQ(r.FPcEdit.IsEmpty(), c.withEdits);
        EXPECT_FALSE(r.HasGewerk);
        EXPECT_TRUE(r.Gewerk.isEmpty());
    }
}

TEST(VarnokRecordStream, DamagedBlocksRaiseTheFormatError)
{
    RegisterVarnokDataInfos();
    QByteArray payload = contactPayload(false, MyStamp, PcStamp);
    struct Case
    {
        const char *name;
        QByteArray stream;
    };
    // Cutting three bytes leaves "Elek" of "Elektro" while the string's count still says 7. The
    // block size fits the shortened payload, so only a check against the block's end notices. The
    // oversized block claims one byte more than follows, and the last stream has two of the
    // version's four bytes.
    const Case cases[] = {
        // The block ends in the middle of its last string; the bytes after it belong to the
        // next block.
        { "value cut inside the block",
            Bytes()
                .f32(2015.0f)
                .block(620000, payload.left(payload.size() - 3))
                .block(610000, QByteArray(8, 0))
                .b },
        { "negative block size", Bytes().f32(2015.0f).i32(620000).i32(-1).b + payload },
        { "size past the end",
            Bytes().f32(2015.0f).i32(620000).i32(payload.size() + 1).b + payload },
        { "stream shorter than the version", QByteArray("\x00\x00", 2) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::rtl::TMemoryStream stream(c.stream);
        TSyncFullKontakt k;
        EXPECT_THROW(k.Read(nullptr, stream), platform::rtl::EReadError);
    }
}

// Reading a damaged stream either raises a format error or ends on a block boundary: the
// record then holds exactly the blocks before the cut.
void expectCleanRead(const QByteArray &Bytes, const QList<int> &BlockEnds, bool Flipped)
{
    platform::rtl::TMemoryStream stream(Bytes);
    TSyncFullKontakt k;
    try {
        k.Read(nullptr, stream);
    } catch (const platform::rtl::Exception &) {
        // Any exception of the platform's own hierarchy is an accepted end; another type would
        // leave this function and fail the test.
        return;
    }
    // Flipped bits can change a value, tag or size without breaking the format, so a normal return
    // is accepted as well.
    if (Flipped)
        return;
    bool boundary = false;
    // A cut inside the next block's eight-byte header counts as a boundary too. With the end at 4,
    // lengths 4 to 11 may read without error, but 12 has a whole header and must raise if its
    // payload is missing.
    for (int end : BlockEnds)
        boundary = boundary || (Bytes.size() >= end && Bytes.size() < end + 8);
    EXPECT_TRUE(boundary) << "read without error to byte " << Bytes.size();
}

TEST(VarnokRecordStream, EveryTruncationAndFlipEndsCleanly)
{
    RegisterVarnokDataInfos();
    TSyncFullKontakt k;
    fill(k);
    const QByteArray full = written(k, 2015.0f);
    // The first boundary is behind the four-byte version. Each block adds its header and payload:
    // 621000 with two seven-byte stamps adds 22, the empty 610000 adds 8.
    QList<int> ends { 4 };
    for (const Block &b : decodeRecord(full).blocks)
        ends << ends.last() + 8 + int(b.payload.size());
    for (int n = 0; n < full.size(); ++n)
        expectCleanRead(full.left(n), ends, false);

    // The fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 random(69);
    for (int i = 0; i < 3000; ++i) {
        QByteArray damaged = full;
        const int flips = 1 + int(random() % 3);
        // One to three flips; two may hit the same bit and cancel out, which the check allows.
        for (int f = 0; f < flips; ++f)
            damaged[int(random() % damaged.size())] ^= char(1 << (random() % 8));
        expectCleanRead(damaged, ends, true);
    }
}

} // namespace
