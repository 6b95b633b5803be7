// The record streams of the minutes, items and attendees checked block by block against the
// tests' own encoder and decoder, read back, cut at every byte, and the plain 2014 layouts.
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncFullTalkPers.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace synchronisation;
using namespace varnoktest;
using platform::rtl::EncodeDateTime;

namespace {

const QUuid Guid { QStringLiteral("{9E5B2E55-21F3-4C4B-8C77-3D1F0B5E7201}") };
// My and Pc differ by more than a day, so a stream that swaps the two edit stamps does not match.
const TDateTime My = EncodeDateTime(2022, 3, 4, 10, 11, 12, 0);
const TDateTime Pc = EncodeDateTime(2022, 3, 3, 8, 0, 0, 0);
const TDateTime Day = EncodeDateTime(2022, 3, 1, 0, 0, 0, 0);
const TDateTime From = EncodeDateTime(2022, 3, 1, 9, 0, 0, 0);
const TDateTime To = EncodeDateTime(2022, 3, 1, 11, 30, 0, 0);
const QString Rtf = QStringLiteral("{\\rtf1\\ansi Punkt\\par}");

// Sets what the records have in common. It is called before a case's own fill and on its own for
// records whose class fields stay at their defaults.
void head(TSyncFullDataVK &R)
{
    R.SetGuID(Guid);
    R.SetSort(4);
    R.FMyEdit = My;
    R.FPcEdit = TNullableDateTime(Pc);
}

// Returns the bytes of one record in the block layout. 2015 is the layout version, which
// expectHead finds again at the start of the stream; no data context is passed.
QByteArray written(TSyncFullDataVK &Record)
{
    platform::rtl::TMemoryStream stream;
    Record.Write(nullptr, stream, 2015.0f);
    return stream.Data();
}

// The shared head blocks of the non-compact layout.
void expectHead(const Decoded &D)
{
    EXPECT_EQ(D.version, 2015.0f);
    // GUID, sort and both stamps come first as plain doubles; 601000 then repeats the two stamps
    // in the stamp encoding. 4 is the sort set by head.
    EXPECT_EQ(D.payload(600000), (Bytes().str(GuIDToText(Guid)).i32(4).f64(My).f64(Pc).b));
    EXPECT_EQ(D.payload(601000), (Bytes().stamp(My).stamp(Pc).b));
}

// One record class with one filling. The parts are functions because the test needs a new empty
// record for the first write, for the reading back and for each cut.
struct StreamCase
{
    const char *name;
    std::function<std::unique_ptr<TSyncFullDataVK>()> make;
    std::function<void(TSyncFullDataVK &)> fill;
    // The complete list in stream order, with the head blocks and the closing 610000, so a
    // missing, additional or moved block shows.
    QList<std::int32_t> tags;
    // The payload of each class block, by the encoder.
    std::function<QList<Block>()> blocks;
};

// Gives a factory that returns the concrete record through its base class, so that cases of
// different classes fit into one array.
template <class T> std::function<std::unique_ptr<TSyncFullDataVK>()> make()
{
    return [] { return std::make_unique<T>(); };
}

const StreamCase Cases[] = {
    { "2017 minutes, everything", make<TSyncFullTalk2017>(),
        [](TSyncFullDataVK &r) {
            // A cast by reference throws std::bad_cast when fill and make of a case name different
            // classes, instead of giving a null pointer.
            auto &t = dynamic_cast<TSyncFullTalk2017 &>(r);
            // Only one stamp of the number pair is set; the other has to appear as a zero stamp in
            // 630000.
            t.MyNumEdit = TNullableDateTime(My);
            t.Nummer = QStringLiteral("BP-07");
            t.Datum = TNullableDateTime(Day);
            t.Vorhaben = QStringLiteral("Halle Süd");
            t.Abschluss = QStringLiteral("Punkt");
            t.Ersteller = QStringLiteral("Maier");
            t.Ort = QStringLiteral("Büro");
            // Adds block 630101, which stands before 630001 in the stream although its number is
            // higher.
            t.HasAbschlussRtf = true;
            t.AbschlussRtf = Rtf;
            t.Abgeschlossen = true;
            t.HasBezeichnung = true;
            t.Bezeichnung = QStringLiteral("Rohbau");
            // Adds block 630003 with both times. Without the flag the block is left out, as the
            // next case shows.
            t.HasVonBis = true;
            t.Von = From;
            t.Bis = To;
        },
        { 600000, 601000, 630000, 630101, 630001, 630002, 630003, 610000 },
        [] {
            return QList<Block> {
                { 630000,
                    Bytes()
                        .stamp(My)
                        .stamp(0)
                        .str(QStringLiteral("BP-07"))
                        .stamp(Day)
                        .str(QStringLiteral("Halle Süd"))
                        .str(QStringLiteral("Punkt"))
                        .str(QStringLiteral("Maier"))
                        .str(QStringLiteral("Büro"))
                        .b },
                { 630101, Bytes().str(Rtf).b }, { 630001, Bytes().boolean(true).b },
                { 630002, Bytes().boolean(true).str(QStringLiteral("Rohbau")).b },
                { 630003, Bytes().stamp(From).stamp(To).b } };
        } },
    { "2017 minutes, no title, span or copy", make<TSyncFullTalk2017>(),
        [](TSyncFullDataVK &r) { dynamic_cast<TSyncFullTalk2017 &>(r).Nummer = QStringLiteral("1"); },
        { 600000, 601000, 630000, 630001, 630002, 610000 },
        [] {
            // Not all optional values are left out in the same way. 630001 and 630002 are still
            // written, each with a single false, and the title string follows its flag only when
            // that is true; 630101 and 630003 are missing altogether.
            return QList<Block> { { 630000,
                                      Bytes()
                                          .stamp(0)
                                          .stamp(0)
                                          .str(QStringLiteral("1"))
                                          .stamp(0)
                                          .str({})
                                          .str({})
                                          .str({})
                                          .str({})
                                          .b },
                { 630001, Bytes().boolean(false).b }, { 630002, Bytes().boolean(false).b } };
        } },
    { "2017 item", make<TSyncFullTalkItem2017>(),
        [](TSyncFullDataVK &r) {
            auto &i = dynamic_cast<TSyncFullTalkItem2017 &>(r);
            i.Nummer = QStringLiteral("1.2");
            i.Frist = QStringLiteral("KW 12");
            i.Besprochen = QStringLiteral("Bauherr");
            i.Inhalt = QStringLiteral("Punkt");
            i.Stand = QStringLiteral("offen");
            i.Erledigt = true;
            // Each RTF copy has a block of its own, 630101 for Besprochen and 630103 for Stand.
            // The texts differ in one letter so that an exchange shows.
            i.HasBesprochenRtf = true;
            i.BesprochenRtf = QStringLiteral("{\\rtf1 B}");
            i.HasStandRtf = true;
            i.StandRtf = QStringLiteral("{\\rtf1 S}");
        },
        { 600000, 601000, 630000, 630101, 630103, 610000 },
        [] {
            return QList<Block> { { 630000,
                                      Bytes()
                                          .str(QStringLiteral("1.2"))
                                          .str(QStringLiteral("KW 12"))
                                          .str(QStringLiteral("Bauherr"))
                                          .str(QStringLiteral("Punkt"))
                                          .str(QStringLiteral("offen"))
                                          .boolean(true)
                                          .b },
                { 630101, Bytes().str(QStringLiteral("{\\rtf1 B}")).b },
                { 630103, Bytes().str(QStringLiteral("{\\rtf1 S}")).b } };
        } },
    { "2014 minutes", make<TSyncFullTalk2014>(),
        [](TSyncFullDataVK &r) {
            auto &t = dynamic_cast<TSyncFullTalk2014 &>(r);
            t.Nummer = 12;
            t.Name = QStringLiteral("Jour fixe");
            t.Datum = TNullableDateTime(Day);
            // Seven single letters, all different, so that two fields written in the wrong order
            // change the payload.
            t.Vorhaben = QStringLiteral("V");
            t.Bauleiter = QStringLiteral("L");
            t.Bauherr = QStringLiteral("H");
            t.Firmen = QStringLiteral("F");
            t.Weitere = QStringLiteral("W");
            t.Notizen = QStringLiteral("N");
            t.Verteiler = QStringLiteral("D");
        },
        { 600000, 601000, 630000, 630001, 610000 },
        [] {
            // The date is written twice: as a plain double within 630000 and as a stamp in 630001.
            Bytes main;
            main.i32(12).str(QStringLiteral("Jour fixe")).f64(Day);
            for (const char *s : { "V", "L", "H", "F", "W", "N", "D" })
                main.str(QLatin1String(s));
            return QList<Block> { { 630000, main.b }, { 630001, Bytes().stamp(Day).b } };
        } },
    { "2014 item with state", make<TSyncFullTalkItem>(),
        [](TSyncFullDataVK &r) {
            auto &i = dynamic_cast<TSyncFullTalkItem &>(r);
            i.Nummer = QStringLiteral("1");
            i.Datum = QStringLiteral("Freitag");
            i.Firma = QStringLiteral("Bau");
            i.Inhalt = QStringLiteral("Punkt");
            i.Erledigt = true;
            // The flag decides whether 630001 is written; the next case leaves it unset and has no
            // such block, not one with an empty string.
            i.HasStand = true;
            i.Stand = QStringLiteral("offen");
        },
        { 600000, 601000, 630000, 630001, 610000 },
        [] {
            return QList<Block> { { 630000,
                                      Bytes()
                                          .str(QStringLiteral("1"))
                                          .str(QStringLiteral("Freitag"))
                                          .str(QStringLiteral("Bau"))
                                          .str(QStringLiteral("Punkt"))
                                          .boolean(true)
                                          .b },
                { 630001, Bytes().str(QStringLiteral("offen")).b } };
        } },
    { "2014 item without state", make<TSyncFullTalkItem>(),
        [](TSyncFullDataVK &r) { dynamic_cast<TSyncFullTalkItem &>(r).Nummer = QStringLiteral("2"); },
        { 600000, 601000, 630000, 610000 },
        [] {
            return QList<Block> { { 630000,
                Bytes().str(QStringLiteral("2")).str({}).str({}).str({}).boolean(false).b } };
        } },
    { "attendee", make<TSyncFullTalkLeit>(),
        [](TSyncFullDataVK &r) {
            // This class has no 600000 and 601000 blocks, so expectHead is skipped for it and its
            // GUID and stamps are checked in the case's own blocks.
            auto &p = dynamic_cast<TSyncFullTalkLeit &>(r);
            p.HasKontakt = true;
            p.Kontakt_Name = QStringLiteral("Muster, Max");
            p.Kontakt_Branche = QStringLiteral("Dach");
        },
        { 700012, 621000, 610000 },
        [] {
            // 700012 starts with the GUID and both stamps as doubles, without the sort, followed
            // by ten contact strings. The name is the second and the trade the tenth; the eight
            // between and before them stay empty.
            Bytes contact;
            contact.str(GuIDToText(Guid)).f64(My).f64(Pc);
            for (const char *s : { "", "Muster, Max", "", "", "", "", "", "", "", "Dach" })
                contact.str(QString::fromUtf8(s));
            return QList<Block> { { 700012, contact.b },
                { 621000, Bytes().stamp(My).stamp(Pc).b } };
        } },
};

// Every block as the encoder writes it; the stream read back writes the same bytes; every
// shorter stream reads or fails with a stream error, never past its bytes.
TEST(VarnokTalkStreams, BlocksReadBackAndTruncations)
{
    RegisterVarnokDataInfos();
    for (const StreamCase &c : Cases) {
        SCOPED_TRACE(c.name);
        auto record = c.make();
        head(*record);
        c.fill(*record);
        const QByteArray bytes = written(*record);
        const Decoded d = decodeRecord(bytes);
        // Compared as a whole list, because the payload checks below look up single tags and would
        // not notice a block too many.
        EXPECT_EQ(d.tags(), c.tags);
        if (c.tags.first() == 600000)
            expectHead(d);
        for (const Block &b : c.blocks())
            EXPECT_EQ(d.payload(b.tag), b.payload) << b.tag;
        EXPECT_TRUE(d.payload(610000).isEmpty());
        {
            // Comparing the bytes of a second write covers all written fields at once: a value
            // that Read drops or changes gives a different stream.
            platform::rtl::TMemoryStream stream(bytes);
            auto back = c.make();
            back->Read(nullptr, stream);
            EXPECT_EQ(written(*back), bytes);
        }
        // Runs from the empty stream to the one that lacks its last byte. A cut may read without
        // error, so nothing is checked after Read; what fails the test is an exception of another
        // kind or a crash.
        for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
            platform::rtl::TMemoryStream stream(bytes.left(cut));
            auto back = c.make();
            try {
                back->Read(nullptr, stream);
            } catch (const platform::rtl::Exception &) {
            }
        }
    }
}

// A later stream without the optional blocks leaves nothing of an earlier read behind; a
// value cut inside a block raises the format error.
TEST(VarnokTalkStreams, OptionalBlocksAndDamage)
{
    TSyncFullTalk2017 full;
    head(full);
    full.HasAbschlussRtf = true;
    full.AbschlussRtf = Rtf;
    full.Abgeschlossen = true;
    full.HasBezeichnung = true;
    full.Bezeichnung = QStringLiteral("x");
    full.HasVonBis = true;
    full.Von = From;
    TSyncFullTalk2017 bare;
    head(bare);
    TSyncFullTalk2017 reader;
    // The order matters: the same reader takes the full stream first, so that the bare one has
    // something to clear.
    for (TSyncFullTalk2017 *source : { &full, &bare }) {
        platform::rtl::TMemoryStream stream(written(*source));
        reader.Read(nullptr, stream);
    }
    // The bare stream has no RTF block and no time span block, so Read itself must reset these
    // fields. The closed state and the title flag are reset by the false values that the stream
    // does carry.
    EXPECT_FALSE(reader.HasAbschlussRtf);
    EXPECT_TRUE(reader.AbschlussRtf.isEmpty());
    EXPECT_FALSE(reader.Abgeschlossen);
    EXPECT_FALSE(reader.HasBezeichnung);
    EXPECT_FALSE(reader.HasVonBis);

    // Here the old state is set by hand and not by an earlier read; a plain item writes no 630001
    // that could overwrite it.
    TSyncFullTalkItem item;
    item.HasStand = true;
    item.Stand = QStringLiteral("alt");
    TSyncFullTalkItem plain;
    platform::rtl::TMemoryStream stream(written(plain));
    item.Read(nullptr, stream);
    EXPECT_FALSE(item.HasStand);
    EXPECT_TRUE(item.Stand.isEmpty());

    // 630001 of 2017 minutes declared one byte long but holding nothing.
    Bytes damaged;
    damaged.f32(2015.0f).block(630001, {}).block(610000, {});
    platform::rtl::TMemoryStream cut(damaged.b);
    TSyncFullTalk2017 victim;
    // The exact type counts here, whereas the loop over the cuts accepts any platform exception.
    EXPECT_THROW(victim.Read(nullptr, cut), platform::rtl::EReadError);
}

// The plain 2014 layouts of the 2014 classes; the 2017 classes have none.
TEST(VarnokTalkStreams, Year2014Layouts)
{
    // This layout has no tags or lengths: after the version the values simply follow each other,
    // so their order and types are all that the reader has to go by.
    platform::rtl::TMemoryStream minutes;
    StreamWriteSingle(minutes, 2014.0f);
    StreamWriteString(minutes, GuIDToText(Guid));
    StreamWriteInt32(minutes, 3);
    StreamWriteDouble(minutes, My);
    // A zero double stands for no stamp, which is why FPcEdit has to be empty after reading.
    StreamWriteDouble(minutes, 0);
    StreamWriteInt32(minutes, 9);
    StreamWriteString(minutes, QStringLiteral("Jour fixe"));
    StreamWriteDouble(minutes, Day);
    for (const char *s : { "V", "L", "H", "F", "W", "N", "D" })
        StreamWriteString(minutes, QLatin1String(s));
    // Writing leaves the position at the end, so the stream is set back before it is read.
    minutes.SetPosition(0);
    TSyncFullTalk2014 talk;
    talk.Read(nullptr, minutes);
    EXPECT_EQ(talk.GuID(), Guid);
    EXPECT_EQ(talk.Sort(), 3);
    EXPECT_EQ(talk.FMyEdit, My);
    EXPECT_TRUE(talk.FPcEdit.IsEmpty());
    EXPECT_EQ(talk.Nummer, 9);
    EXPECT_EQ(talk.Name, QStringLiteral("Jour fixe"));
    EXPECT_EQ(talk.Datum.GetValue(), Day);
    EXPECT_EQ(talk.Vorhaben, QStringLiteral("V"));
    EXPECT_EQ(talk.Verteiler, QStringLiteral("D"));
    // The record must use up the layout exactly; a field read too few would leave bytes over.
    EXPECT_EQ(minutes.Position(), minutes.Size());

    platform::rtl::TMemoryStream items;
    StreamWriteSingle(items, 2014.0f);
    StreamWriteString(items, GuIDToText(Guid));
    StreamWriteInt32(items, 1);
    StreamWriteDouble(items, My);
    StreamWriteDouble(items, Pc);
    for (const char *s : { "1", "Freitag", "Bau", "Punkt" })
        StreamWriteString(items, QLatin1String(s));
    StreamWriteByte(items, 1);
    items.SetPosition(0);
    TSyncFullTalkItem item;
    // Filled beforehand because the 2014 layout carries no state: Read has to clear both fields,
    // not just leave them alone.
    item.HasStand = true;
    item.Stand = QStringLiteral("alt");
    item.Read(nullptr, items);
    EXPECT_EQ(item.FPcEdit.GetValue(), Pc);
    EXPECT_EQ(item.Datum, QStringLiteral("Freitag"));
    EXPECT_EQ(item.Inhalt, QStringLiteral("Punkt"));
    EXPECT_TRUE(item.Erledigt);
    EXPECT_FALSE(item.HasStand);
    EXPECT_TRUE(item.Stand.isEmpty());
    EXPECT_EQ(items.Position(), items.Size());

    // Cut 2014 layouts fail with a stream error.
    for (platform::rtl::TMemoryStream *layout : { &minutes, &items }) {
        const QByteArray bytes = layout->Data();
        // Starts at 4 because the version is a four-byte single and has to be complete for the
        // 2014 layout to be chosen. Unlike the block streams above, this layout has no optional
        // parts, so each cut must raise an exception.
        for (qsizetype cut = 4; cut < bytes.size(); ++cut) {
            platform::rtl::TMemoryStream stream(bytes.left(cut));
            TSyncFullTalk2014 a;
            TSyncFullTalkItem b;
            // The address of the layout picks the record that fits it. The cast gives both
            // branches the base class as their common type.
            TSyncFullDataVK &r = layout == &minutes ? static_cast<TSyncFullDataVK &>(a) : b;
            EXPECT_THROW(r.Read(nullptr, stream), platform::rtl::Exception) << cut;
        }
    }

    // The pairs hold shared pointers because the elements of an initializer list are const and
    // have to be copied, which a unique pointer does not allow.
    for (const auto &[record, name] :
        { std::pair<std::shared_ptr<TSyncFullDataVK>, const char *> {
              std::make_shared<TSyncFullTalk2017>(), "TSyncFullTalk2017.Read_2014(..)" },
            { std::make_shared<TSyncFullTalkItem2017>(), "TSyncFullTalkItem2017.Read_2014(..)" } }) {
        // Version and GUID are enough, since the read is expected to be refused with
        // ENotSupportedException and not to end in a stream error.
        platform::rtl::TMemoryStream old;
        StreamWriteSingle(old, 2014.0f);
        StreamWriteString(old, GuIDToText(Guid));
        old.SetPosition(0);
        try {
            record->Read(nullptr, old);
            // Reached only when Read returns normally, which would otherwise pass unnoticed.
            ADD_FAILURE() << name;
        } catch (const platform::rtl::ENotSupportedException &e) {
            // Just the end of the message is compared, so that the text before the class and
            // method name is left open.
            EXPECT_TRUE(e.Message().endsWith(QLatin1String(name))) << e.Message().toStdString();
        }
    }
}

} // namespace
