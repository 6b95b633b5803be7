/*
 * Checks that diary records survive a trip through a stream, without any database: Read and Write
 * get a null pointer in its place. The table Cases pairs a way to make each record with a way to
 * fill it, and the first test writes every entry, reads it into a new record and writes that one
 * again for comparison. The other two tests put their streams together by hand, value by value, so
 * they also catch a mistake that reading and writing have in common.
 */
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/diary/SyncFullBaseFile.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullRubrik.h"
#include "sync/diary/SyncFullSingleText.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace synchronisation;

namespace {

using Maker = std::function<std::unique_ptr<TSyncFullDataVK>()>;

// One record class under test. make is called once for the original, once for the copy and once
// for every truncated length, so it must return a new, empty record each time.
struct StreamCase
{
    const char *name;
    Maker make;
    // Gives the record content in every block it writes.
    std::function<void(TSyncFullDataVK &)> fill;
};

// Fills what all records share. The GUID is random, so the bytes differ from run to run and can
// only be compared within one. The stamps are whole seconds, so a reader that trims milliseconds
// still gives back the same value.
void head(TSyncFullDataVK &R)
{
    R.SetGuID(QUuid::createUuid());
    R.SetSort(4);
    R.FMyEdit = platform::rtl::EncodeDateTime(2021, 6, 1, 12, 0, 0, 0);
    R.FPcEdit = TNullableDateTime(R.FMyEdit);
}

// Shared by the fillers of records with a contact. The three flags are set by hand beside the
// texts, so a filler that changes the texts has to keep the flags in step.
void kontakt(TSyncFullRubrikKontakt &R)
{
    R.Kontakt_Firma = QStringLiteral("Bau GmbH");
    R.Kontakt_Name = QStringLiteral("Muster");
    R.Kontakt_Cel = QStringLiteral("0171");
    R.HasKontakt = true;
    R.HasMobile = true;
    R.HasFirma = true;
}

// Returns the recipe and not a record. The lambda yields a unique_ptr to T, which std::function
// converts to the base class pointer, so T must derive from TSyncFullDataVK and be default
// constructible.
template <class T> Maker make()
{
    return [] { return std::make_unique<T>(); };
}

// A class is covered only if it has an entry here. The fillers cast by reference, so an entry
// whose make and fill name unrelated classes throws std::bad_cast instead of quietly filling
// nothing.
const StreamCase Cases[] = {
    { "Witterung", make<TSyncFullWitterung>(),
        [](TSyncFullDataVK &r) {
            auto &w = dynamic_cast<TSyncFullWitterung &>(r);
            w.Zeit = TNullableDateTime(platform::rtl::EncodeDateTime(2021, 6, 1, 7, 30, 0, 0));
            w.Wolken = QStringLiteral("heiter");
        } },
    { "Anwesend", make<TSyncFullAnwesend>(),
        [](TSyncFullDataVK &r) {
            auto &a = dynamic_cast<TSyncFullAnwesend &>(r);
            a.Firma = QStringLiteral("Bau");
            a.Anzahl2 = TNullableInteger(7);
        } },
    { "Abnahme", make<TSyncFullAbnahme>(),
        [](TSyncFullDataVK &r) {
            auto &a = dynamic_cast<TSyncFullAbnahme &>(r);
            a.Leistung = QStringLiteral("Dach");
            a.Gewerk = QStringLiteral("Zimmerer");
            // The flag goes with the text set above it, as it does for the other optional fields
            // in this table.
            a.HasGewerk = true;
            a.AbgenommenAm = TNullableDateTime(platform::rtl::EncodeDateTime(2021, 6, 2, 0, 0, 0, 0));
        } },
    { "Plan", make<TSyncFullPlan>(),
        [](TSyncFullDataVK &r) {
            auto &p = dynamic_cast<TSyncFullPlan &>(r);
            p.Name = QStringLiteral("EG");
            p.Ersteller = QStringLiteral("Architekt");
            p.HasErsteller = true;
        } },
    { "Grossgeraet", make<TSyncFullGrossgeraet>(),
        [](TSyncFullDataVK &r) {
            auto &g = dynamic_cast<TSyncFullGrossgeraet &>(r);
            g.Einsatz = QStringLiteral("Kran");
            g.Zugang = TNullableDateTime(platform::rtl::EncodeDateTime(2021, 6, 2, 6, 0, 0, 0));
        } },
    { "Begehung", make<TSyncFullBegehung>(),
        [](TSyncFullDataVK &r) {
            auto &b = dynamic_cast<TSyncFullBegehung &>(r);
            b.Als = QStringLiteral("Statiker");
            // Works because the class derives from TSyncFullRubrikKontakt; records without that
            // base have no such call.
            kontakt(b);
        } },
    { "Leistung", make<TSyncFullLeistung>(),
        [](TSyncFullDataVK &r) {
            auto &l = dynamic_cast<TSyncFullLeistung &>(r);
            l.Baumassnahme = QStringLiteral("Estrich");
            l.Von = TNullableDateTime(platform::rtl::EncodeDateTime(2021, 6, 2, 6, 0, 0, 0));
            l.Gewerk = QStringLiteral("Estrichleger");
            l.HasGewerk = true;
            kontakt(l);
        } },
    { "Abweichung", make<TSyncFullAbweichung>(),
        [](TSyncFullDataVK &r) {
            auto &a = dynamic_cast<TSyncFullAbweichung &>(r);
            // The only text in the table with a letter outside ASCII, so this entry also sends one
            // through the string encoding.
            a.Art = QStringLiteral("Maß");
            kontakt(a);
        } },
    { "Mangel", make<TSyncFullMangel>(),
        [](TSyncFullDataVK &r) {
            auto &m = dynamic_cast<TSyncFullMangel &>(r);
            m.Nummer = QStringLiteral("M-1");
            m.Gebaude = QStringLiteral("Haus 1");
            m.HasDataEx2 = true;
            m.Frist = TNullableDateTime(platform::rtl::EncodeDateTime(2021, 6, 9, 0, 0, 0, 0));
            kontakt(m);
        } },
    { "Weisung", make<TSyncFullWeisung>(),
        [](TSyncFullDataVK &r) {
            auto &w = dynamic_cast<TSyncFullWeisung &>(r);
            w.Weisung = QStringLiteral("sichern");
            w.Datum = TNullableDateTime(platform::rtl::EncodeDateTime(2021, 6, 3, 0, 0, 0, 0));
            kontakt(w);
        } },
    { "Baustoff", make<TSyncFullBaustoff>(),
        [](TSyncFullDataVK &r) {
            auto &b = dynamic_cast<TSyncFullBaustoff &>(r);
            b.Name = QStringLiteral("Beton");
            kontakt(b);
        } },
    { "Bautenstand", make<TSyncFullBautenstand>(),
        [](TSyncFullDataVK &r) {
            auto &t = dynamic_cast<TSyncFullBautenstand &>(r);
            t.Value = QStringLiteral("Decke");
            // The doubled backslash is C++ escaping; the text itself begins with {\rtf1.
            t.ValueRtf = QStringLiteral("{\\rtf1 Decke}");
            t.HasValueRtf = true;
        } },
    { "Sonstige", make<TSyncFullSonstige>(),
        [](TSyncFullDataVK &r) { dynamic_cast<TSyncFullSonstige &>(r).Value = QStringLiteral("x"); } },
    { "Bild", make<TSyncFullBild>(),
        [](TSyncFullDataVK &r) {
            auto &b = dynamic_cast<TSyncFullBild &>(r);
            b.Name = QStringLiteral("a.jpg");
            b.Size = 1234;
            b.DataGuID = QUuid::createUuid();
            b.Taken = platform::rtl::EncodeDateTime(2021, 6, 1, 9, 0, 0, 0);
        } },
    { "RepoFile", make<TSyncFullRepoFile>(),
        [](TSyncFullDataVK &r) {
            auto &f = dynamic_cast<TSyncFullRepoFile &>(r);
            f.Name = QStringLiteral("Plan.pdf");
            f.OriginalPath = QStringLiteral("C:\\Plan.pdf");
            f.RubrikID = 3;
        } },
};

// Always begins with an empty stream and the same version, 2015, so two results are equal exactly
// when the two records write the same bytes.
QByteArray written(TSyncFullDataVK &Record)
{
    platform::rtl::TMemoryStream stream;
    Record.Write(nullptr, stream, 2015.0f);
    return stream.Data();
}

// Every class reads its own stream back to the same record; every shorter stream either reads
// or fails with a stream error, never past its bytes.
TEST(VarnokRecordStreams, EveryClassReadsItsBlocksAndSurvivesTruncation)
{
    for (const StreamCase &c : Cases) {
        SCOPED_TRACE(c.name);
        auto record = c.make();
        // The common fields come first and the filler second, so a filler could still override one
        // of them.
        head(*record);
        c.fill(*record);
        const QByteArray bytes = written(*record);
        {
            platform::rtl::TMemoryStream stream(bytes);
            auto back = c.make();
            back->Read(nullptr, stream);
            // Comparing the bytes of a second Write works for every class without a comparison
            // operator. It covers what is written; a field that Write leaves out would not show up
            // here.
            EXPECT_EQ(written(*back), bytes);
        }
        // Starts at the empty stream and ends one byte short of the full one, which was read
        // above. The number of reads equals the size, so a record of 100 bytes is read 100 times.
        for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
            platform::rtl::TMemoryStream stream(bytes.left(cut));
            auto back = c.make();
            // Both outcomes are accepted, a normal return and a platform exception. An exception
            // of any other type leaves the test and fails it.
            try {
                back->Read(nullptr, stream);
            } catch (const platform::rtl::Exception &) {
            }
        }
    }
}

// The plain 2014 layout of a plain rubric and of one with a contact.
TEST(VarnokRecordStreams, Year2014Layouts)
{
    platform::rtl::TMemoryStream layout;
    // This layout has no block numbers, so the order of the calls is the format: version, GUID as
    // text, sort, two stamps, then the fields of the class. A value left out or moved would shift
    // everything behind it.
    StreamWriteSingle(layout, 2014.0f);
    StreamWriteString(layout, QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
    StreamWriteInt32(layout, 2);
    StreamWriteDouble(layout, 44000.5);
    // A zero stamp stands for no value, which the check of FPcEdit below confirms.
    StreamWriteDouble(layout, 0);
    StreamWriteString(layout, QStringLiteral("Bau"));
    // Each number is led by a flag: true is followed by the value 4, while false further down is
    // followed directly by the next text. So Anzahl1 becomes 4, Anzahl2 stays empty and "Helfer"
    // is still read as Person2.
    StreamWriteBool(layout, true);
    StreamWriteInt32(layout, 4);
    StreamWriteString(layout, QStringLiteral("Maurer"));
    StreamWriteBool(layout, false);
    StreamWriteString(layout, QStringLiteral("Helfer"));
    StreamWriteBool(layout, false);
    // The empty text has to be written, because the reader expects a string in this place before
    // the next two.
    StreamWriteString(layout, QString());
    StreamWriteString(layout, QStringLiteral("Mauern"));
    StreamWriteString(layout, QStringLiteral("Notiz"));
    // Writing leaves the position at the end, so without this the Read would begin there and find
    // nothing.
    layout.SetPosition(0);
    TSyncFullAnwesend staff;
    staff.Read(nullptr, layout);
    EXPECT_EQ(staff.Sort(), 2);
    EXPECT_TRUE(staff.FPcEdit.IsEmpty());
    EXPECT_EQ(staff.Anzahl1, TNullableInteger(4));
    EXPECT_TRUE(staff.Anzahl2.IsEmpty());
    EXPECT_EQ(staff.Person2, QStringLiteral("Helfer"));
    EXPECT_EQ(staff.Sonstiges, QStringLiteral("Notiz"));

    // An instruction: its fields, then the old contact (GUID and two stamps skipped).
    platform::rtl::TMemoryStream order;
    StreamWriteSingle(order, 2014.0f);
    StreamWriteString(order, QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
    StreamWriteInt32(order, 1);
    StreamWriteDouble(order, 44000.5);
    StreamWriteDouble(order, 0);
    StreamWriteString(order, QStringLiteral("sichern"));
    StreamWriteDouble(order, 0);
    StreamWriteDouble(order, 0);
    StreamWriteString(order, QStringLiteral("ok"));
    StreamWriteDouble(order, 0);
    StreamWriteString(order, QStringLiteral("Meier"));
    StreamWriteString(order, QStringLiteral("-"));
    // The skipped GUID and stamps differ from those of the record, so the check of GuID() below
    // would notice if the contact's GUID replaced the record's own.
    StreamWriteString(order, QStringLiteral("00000000-0000-0000-0000-000000000001"));
    StreamWriteDouble(order, 1);
    StreamWriteDouble(order, 1);
    // Each text names its own place in the contact. If the reader started one string too early or
    // too late, Kontakt_Name would hold a neighbour such as "Firma" or "Mail".
    for (const char *text : { "Firma", "Name", "Mail", "Tel", "Cel", "Fax", "Plz", "Ort", "Str" })
        StreamWriteString(order, QString::fromLatin1(text));
    order.SetPosition(0);
    TSyncFullWeisung read;
    read.Read(nullptr, order);
    EXPECT_EQ(read.Weisung, QStringLiteral("sichern"));
    EXPECT_EQ(read.Bemerkung, QStringLiteral("-"));
    EXPECT_EQ(read.Kontakt_Name, QStringLiteral("Name"));
    EXPECT_EQ(read.GuID(), TextToGuID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301")));
    // The stream holds no such flags in the contact part; Read raises them itself when it takes a
    // contact from the old layout.
    EXPECT_TRUE(read.HasKontakt);
    EXPECT_TRUE(read.HasFirma);
}

} // namespace

namespace {

// Without block 601000 the stamps keep their milliseconds; an unknown block is skipped; what
// follows 610000 is not read.
TEST(VarnokRecordStreams, StampsUnknownBlocksAndTheEnd)
{
    // The 250 milliseconds are what tells the two ways of storing a stamp apart; with a whole
    // second both variants would give the same result.
    const platform::rtl::TDateTime my = platform::rtl::EncodeDateTime(2021, 6, 1, 12, 0, 0, 250);
    // Builds the same stream twice, with and without the stamp block, so that this block is the
    // only difference between the two runs.
    auto write = [&](bool Stamps) {
        platform::rtl::TMemoryStream stream;
        {
            // The inner block ends the writer before the bytes are fetched, so nothing it does on
            // destruction can come too late.
            TSyncBinaryWriter writer(2015.0f, &stream);
            writer.AddBlock(600000);
            writer.WriteString(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
            writer.WriteInt32(1);
            writer.WriteDateTime(my);
            writer.WriteNullableDateTime(TNullableDateTime(my));
            if (Stamps) {
                // Repeats both stamps that the previous block already holds. When this block is
                // present its values count, and 12:00:00.250 is read back as 12:00:00.
                writer.AddBlock(601000);
                writer.WriteTimeStamp(my, true);
                writer.WriteNullableTimeStamp(TNullableDateTime(my));
            }
            writer.AddBlock(630000);
            writer.WriteString(QStringLiteral("Kran"));
            // The three empty dates still take up their places between the two texts; without them
            // "Sturm" would not be found where Ausfallursache is read.
            for (int i = 0; i < 3; ++i)
                writer.WriteNullableDateTime(TNullableDateTime());
            writer.WriteString(QStringLiteral("Sturm"));
            // A number the record does not know, placed between known blocks. Read has to step
            // over its content and go on instead of failing.
            writer.AddBlock(645000);
            writer.WriteInt32(99);
            writer.AddBlock(610000);
            // Uses the number of the block that already filled Einsatz. If reading went on past
            // 610000, "danach" would replace "Kran" and the check below would fail.
            writer.AddBlock(630000);
            writer.WriteString(QStringLiteral("danach"));
            writer.EndBlock();
        }
        return stream.Data();
    };
    for (const bool stamps : { false, true }) {
        SCOPED_TRACE(stamps);
        platform::rtl::TMemoryStream stream(write(stamps));
        TSyncFullGrossgeraet read;
        read.Read(nullptr, stream);
        EXPECT_EQ(read.Einsatz, QStringLiteral("Kran"));
        EXPECT_EQ(read.Ausfallursache, QStringLiteral("Sturm"));
        // TrimMilliseconds gives the expected value for the variant with the stamp block; in the
        // other the stamp must come back unchanged, with its 250 milliseconds. The app and host
        // stamps are checked alike, since both stand in both blocks.
        EXPECT_EQ(read.FMyEdit, stamps ? TrimMilliseconds(my) : my);
        EXPECT_EQ(read.FPcEdit.GetValue(), stamps ? TrimMilliseconds(my) : my);
    }
}

} // namespace
