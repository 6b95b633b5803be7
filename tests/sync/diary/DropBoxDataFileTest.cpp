// The data files of a diary's Dropbox folder: files put together by hand from the format's
// tables read into the record cache field by field, our writer's files read back, the counted
// forms of rubric files and 2014 minutes, the record cache's keys, and the envelope checked
// against openssl.
#include "DropBoxFormatFixture.h"

#include "platform/rtl/Streams.h"
#include "sync/core/Encryption.h"
#include "sync/diary/DropBoxFormat.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncFullTalk.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace synchronisation;
using namespace dropboxtest;
using platform::rtl::TMemoryStream;

namespace {

// One record as a file announces it: the tag of its selector block and the record type the reader
// has to make of it.
struct Selected
{
    std::int32_t Tag;
    std::int32_t Type;
};

// What the round trip needs to know of one kind of file. A selector 400001 is read as DefaultType
// and 500001 as PictureType; kinds without an owner have a null MakeOwner and OwnerTag 0. Marker
// tells whether the hand-made file starts with -42, not what our writer does.
struct DataFileKind
{
    const char *Name;
    bool Marker;
    std::int32_t DefaultType;
    std::int32_t PictureType;
    std::int32_t OwnerTag;
    std::function<std::unique_ptr<TSyncFullDataVK>()> MakeOwner;
    QList<Selected> Records;
};

// The tag 400001 stands for a different type in each kind, which is why the readers are told the
// default type. The rubric list returns to 400001 after a picture and a file, so a reader or
// writer that grouped records by type would break the expected order.
const QList<DataFileKind> &dataFileKinds()
{
    static const QList<DataFileKind> kinds = {
        { "rubric", true, vkWitterung, vkBild, 0, nullptr,
            { { 400001, vkWitterung }, { 500001, vkBild }, { 510000, vkRepoFile },
                { 400001, vkWitterung } } },
        { "contacts", false, vkKontakt, 0, 0, nullptr, { { 400001, vkKontakt }, { 400001, vkKontakt } } },
        { "plans", false, vkMVPlan, 0, 0, nullptr, { { 400001, vkMVPlan } } },
        { "minutes 2014", false, vkTalkItem, vkTalkBild, 300000,
            [] { return std::make_unique<TSyncFullTalk2014>(); },
            { { 400001, vkTalkItem }, { 500001, vkTalkBild } } },
        { "minutes 2017", false, vkTalkItem2017, vkTalkBild2017, 300001,
            [] { return std::make_unique<TSyncFullTalk2017>(); },
            { { 400001, vkTalkItem2017 }, { 500001, vkTalkBild2017 }, { 700011, vkTalkHerr },
                { 700012, vkTalkLeit }, { 700013, vkTalkFirm }, { 700014, vkTalkMore },
                { 700015, vkTalkMail } } },
        { "defect", false, vkMVMarker, vkMVBild, 902000,
            [] { return std::make_unique<TSyncFullMVMangel>(); },
            { { 400001, vkMVMarker }, { 500001, vkMVBild } } },
    };
    return kinds;
}

// Gives each index its own stamp: myOf(2) is 3 May 2022, 08:02:30. The index is also added to the
// day, so it has to stay below 31.
TDateTime myOf(int i)
{
    return at(2022, 5, 1 + i, 8, i, 30);
}

// Lies in June where myOf lies in May, so two stamps read in the wrong order do not compare equal.
TDateTime pcOf(int i)
{
    return at(2022, 6, 1 + i, 9, i, 45);
}

// Contacts and attendees carry GUID and stamps in their contact block (and no sort).
bool isPerson(std::int32_t Type)
{
    // The range test relies on the attendee types having consecutive numbers from vkTalkHerr to
    // vkTalkMail; a type inserted between them would count as a person too.
    return Type == vkKontakt || (Type >= vkTalkHerr && Type <= vkTalkMail);
}

// Head and end blocks of one record without its selector. For persons Sort is left out of the
// bytes, so the test expects 0 there after reading.
Bytes blocksOf(std::int32_t Type, const QUuid &GuID, std::int32_t Sort, TDateTime My, TDateTime Pc)
{
    if (!isPerson(Type))
        return recordBlocks(GuID, Sort, My, Pc);
    Bytes contact;
    contact.guid(GuID).f64(My).f64(Pc);
    // The block has ten texts after the stamps; one filled text is enough, but the empty ones must
    // be written too or the reader would run out of content.
    for (int i = 0; i < 10; ++i)
        contact.str(i == 0 ? QStringLiteral("Bau GmbH") : QString());
    // Attendee tags follow the order of the types: vkTalkFirm, two after vkTalkHerr, gets 700013.
    // The end block 610000 then closes the record.
    const std::int32_t tag = Type == vkKontakt ? 620000 : 700011 + (Type - vkTalkHerr);
    return Bytes().block(tag, contact).block(610000);
}

// The file of a kind as the tables lay it out: marker, version, owner, then per record an
// empty selector block and the record's head and end blocks.
QByteArray handMade(const DataFileKind &Kind, const QUuid &OwnerGuID)
{
    Bytes b;
    if (Kind.Marker)
        b.i32(-42);
    b.f32(2015.0f);
    // The owner takes sort 9 and the stamps of index 0, values the test looks for again after
    // reading.
    if (Kind.MakeOwner)
        b.block(Kind.OwnerTag).raw(recordBlocks(OwnerGuID, 9, myOf(0), pcOf(0)).b);
    // Record i gets guidOf(100 + i), sort i + 1 and the stamps of i, so the test can work out each
    // expected field from the position alone.
    for (int i = 0; i < Kind.Records.size(); ++i)
        b.block(Kind.Records[i].Tag)
            .raw(blocksOf(Kind.Records[i].Type, guidOf(100 + i), i + 1, myOf(i), pcOf(i)).b);
    return b.b;
}

// Picks the reader that fits the hand-made file. The minutes of 2014 need their concrete type, so
// Owner must not be null there and a wrong class throws from the cast; the general reader takes a
// null Owner for files without one.
void readKind(TDropBoxFormats &Formats, const DataFileKind &Kind, const QByteArray &File,
    TSyncFullDataVK *Owner)
{
    TMemoryStream stream(File);
    if (Kind.Marker)
        Formats.ReadRubricFile(stream, Kind.DefaultType, Kind.PictureType);
    else if (Kind.OwnerTag == 300000)
        Formats.ReadTalk2014File(stream, dynamic_cast<TSyncFullTalk2014 &>(*Owner));
    else
        Formats.ReadDataFile(stream, Kind.DefaultType, Kind.PictureType, Owner, Kind.OwnerTag);
}

// The block tags of a tagged file after its marker and version.
QList<std::int32_t> topTags(const QByteArray &File, bool Marker)
{
    QList<std::int32_t> tags;
    // Skips the 4 bytes of the version and, if present, the 4 of the marker.
    qsizetype pos = Marker ? 8 : 4;
    while (pos + 8 <= File.size()) {
        tags << qFromLittleEndian<std::int32_t>(File.constData() + pos);
        // A block is tag, length and content, so one with 4 bytes of content moves the position by
        // 12.
        pos += 8 + qFromLittleEndian<std::int32_t>(File.constData() + pos + 4);
    }
    // The last block must end exactly at the end of the file; a wrong length or stray bytes show
    // here.
    EXPECT_EQ(pos, File.size());
    return tags;
}

// The selector before each record: the first block and every block after an end block.
QList<std::int32_t> selectors(const QList<std::int32_t> &Tags)
{
    // For the tags 400001, 610000, 500001, 610000 this gives 400001 and 500001. An owner closes
    // with an end block as well, so its tag comes out as the first entry.
    QList<std::int32_t> result;
    for (qsizetype i = 0; i < Tags.size(); ++i)
        if (i == 0 || Tags[i - 1] == 610000)
            result << Tags[i];
    return result;
}

} // namespace

TEST(DropBoxDataFile, EveryKindReadsFromTheTablesAndWritesItsSelectors)
{
    registerDiary();
    for (const DataFileKind &kind : dataFileKinds()) {
        SCOPED_TRACE(kind.Name);
        // The formats object works on this cache: the readers fill it and the writers take their
        // records from it.
        TDropBoxRecordCache cache;
        TDropBoxFormats formats(cache, nullptr);
        std::unique_ptr<TSyncFullDataVK> owner = kind.MakeOwner ? kind.MakeOwner() : nullptr;
        const QUuid ownerGuID = guidOf(99);
        readKind(formats, kind, handMade(kind, ownerGuID), owner.get());
        if (owner) {
            EXPECT_EQ(owner->GuID(), ownerGuID);
            EXPECT_EQ(owner->Sort(), 9);
            EXPECT_EQ(owner->FMyEdit, myOf(0));
        }
        // Stops the test on a wrong count, because KeyAt(i) below needs that many entries.
        ASSERT_EQ(cache.Count(), kind.Records.size());
        for (int i = 0; i < kind.Records.size(); ++i) {
            const QString key = DropBoxDataKey(kind.Records[i].Type, GuIDToText(guidOf(100 + i)));
            TSyncFullDataVK *record = cache.Find(key);
            ASSERT_NE(record, nullptr) << key.toStdString();
            EXPECT_EQ(record->DataInfo()->TypeID(), kind.Records[i].Type);
            EXPECT_EQ(record->GuID(), guidOf(100 + i));
            // The contact block has no sort, so persons stay at 0.
            EXPECT_EQ(record->Sort(), isPerson(kind.Records[i].Type) ? 0 : i + 1);
            EXPECT_EQ(record->FMyEdit, myOf(i));
            EXPECT_EQ(record->FPcEdit.GetValue(), pcOf(i));
            EXPECT_EQ(cache.KeyAt(i), key) << "the cache keeps the file's order";
        }

        // Our writer: marker only without owner, the owner's tag first, one selector per
        // record in the cache's order; the file reads back to the same records.
        const QByteArray written = formats.WriteDataFile(owner.get(), kind.OwnerTag, true);
        // Writing empties the cache, so the second reading below starts from nothing and its count
        // proves what was in the file.
        EXPECT_TRUE(cache.IsEmpty());
        // The writer was asked for a marker in every case but leaves it out when there is an
        // owner. Contacts and plans therefore get one here, although their hand-made files had
        // none, and kind.Marker would be wrong from this point on.
        const bool marker = !owner;
        EXPECT_EQ(qFromLittleEndian<std::int32_t>(written.constData()) == -42, marker);
        float version = 0;
        // Copied byte by byte, since the position in the array need not be aligned for a float.
        std::memcpy(&version, written.constData() + (marker ? 4 : 0), 4);
        EXPECT_EQ(version, 2015.0f);
        const QList<std::int32_t> tags = topTags(written, marker);
        QList<std::int32_t> expected;
        if (owner) {
            EXPECT_EQ(tags.first(), kind.OwnerTag);
            expected << kind.OwnerTag;
        }
        for (const Selected &s : kind.Records)
            expected << s.Tag;
        EXPECT_EQ(selectors(tags), expected);

        // A fresh owner, so that the GUID checked below can come only from the written file.
        std::unique_ptr<TSyncFullDataVK> again = kind.MakeOwner ? kind.MakeOwner() : nullptr;
        TMemoryStream stream(written);
        // Chosen by what was written, not by the kind: contacts and plans go through the rubric
        // reader this time.
        if (marker)
            formats.ReadRubricFile(stream, kind.DefaultType, kind.PictureType);
        else
            formats.ReadDataFile(stream, kind.DefaultType, kind.PictureType, again.get(), kind.OwnerTag);
        EXPECT_EQ(cache.Count(), kind.Records.size());
        if (again) {
            EXPECT_EQ(again->GuID(), ownerGuID);
        }
    }
}

TEST(DropBoxDataFile, EmptyGuidsAreDroppedButTheSingleRubricsTakeTheirFixedOnes)
{
    registerDiary();
    // Each case reads one record with an empty GUID. Types with a fixed GUID keep the record and
    // take that GUID; for the others there is nothing to identify it by and it is dropped.
    const struct
    {
        std::int32_t Type;
        bool Kept;
        const char *GuID;
        const char *Key;
    } cases[] = {
        { vkWitterung, false, nullptr, nullptr },
        { vkBautenstand, true, "277f58bf-e0c1-4c68-88ec-000000000005", "10115|RubrStan" },
        { vkSonstige, true, "277f58bf-e0c1-4c68-88ec-000000000013", "10123|RubrSons" },
        { vkMangel, false, nullptr, nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Type);
        TDropBoxRecordCache cache;
        TDropBoxFormats formats(cache, nullptr);
        Bytes b;
        b.i32(-42).f32(2015.0f).block(400001).raw(recordBlocks(QUuid(), 0, myOf(1), 0).b);
        TMemoryStream stream(b.b);
        formats.ReadRubricFile(stream, c.Type, vkBild);
        // Stops here on a wrong count, before KeyAt(0) and At(0) reach into an empty cache.
        ASSERT_EQ(cache.Count(), c.Kept ? 1 : 0);
        if (c.Kept) {
            EXPECT_EQ(cache.KeyAt(0), QLatin1String(c.Key));
            EXPECT_EQ(GuIDToText(cache.At(0)->GuID()), QLatin1String(c.GuID));
        }
    }
    // Whatever GUID they carry, the two are found under their fixed keys.
    EXPECT_EQ(DropBoxDataKey(vkBautenstand, GuIDToText(guidOf(5))), QStringLiteral("10115|RubrStan"));
    // The key is the type number, a bar and the GUID in lower case, so the same GUID in another
    // spelling leads to the same record.
    EXPECT_EQ(DropBoxDataKey(vkWitterung, QStringLiteral("6A0E0000-0000-4000-8000-000000000005")),
        QStringLiteral("10111|6a0e0000-0000-4000-8000-000000000005"));
}

TEST(DropBoxDataFile, AHeaderAloneIsAnEmptyCacheAndAnEmptyCacheWritesJustTheHeader)
{
    registerDiary();
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    // Eight bytes with the marker, four without; no count or end block follows in either form.
    const QByteArray withMarker = Bytes().i32(-42).f32(2015.0f).b;
    const QByteArray plain = Bytes().f32(2015.0f).b;
    EXPECT_EQ(formats.WriteDataFile(nullptr, 0, true), withMarker);
    // With no owner the last argument decides about the marker, unlike in a file with an owner.
    EXPECT_EQ(formats.WriteDataFile(nullptr, 0, false), plain);
    TMemoryStream a(withMarker);
    formats.ReadRubricFile(a, vkWitterung, vkBild);
    TMemoryStream b(plain);
    formats.ReadDataFile(b, vkKontakt, 0, nullptr, 0);
    EXPECT_TRUE(cache.IsEmpty());
    // The form-report file has no marker either.
    EXPECT_EQ(formats.WriteFormReportFile(), plain);
}

TEST(DropBoxDataFile, TwoRecordsUnderOneKeyFailTheFileAndNothingIsWrittenBack)
{
    registerDiary();
    // The two ways to a clash: different GUIDs under the one fixed key of a single rubric, and the
    // same GUID twice in an ordinary one.
    const struct
    {
        std::int32_t Type;
        QUuid First, Second;
        const char *Key;
    } cases[] = {
        { vkBautenstand, guidOf(1), guidOf(2), "10115|RubrStan" },
        { vkWitterung, guidOf(3), guidOf(3), "10111|6a0e0000-0000-4000-8000-000000000003" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Key);
        LogScope log;
        TDropBoxRecordCache cache;
        TDropBoxFormats formats(cache, nullptr);
        Bytes b;
        b.i32(-42).f32(2015.0f);
        b.block(400001).raw(recordBlocks(c.First, 1, myOf(1), 0).b);
        b.block(400001).raw(recordBlocks(c.Second, 2, myOf(2), 0).b);
        TMemoryStream stream(b.b);
        // The first record was good, yet it does not stay behind: the whole file fails, the cache
        // is emptied and marked as refused.
        EXPECT_THROW(formats.ReadRubricFile(stream, c.Type, vkBild), EDropBoxFormatException);
        EXPECT_TRUE(cache.IsEmpty());
        EXPECT_TRUE(cache.Refused());
        // The log has to name the key, so that the clashing records can be found.
        EXPECT_TRUE(log.Sink->Entries.join(u'\n').contains(QLatin1String(c.Key)));
        // Writing the one record left would drop the other from the app's file.
        EXPECT_THROW(formats.WriteDataFile(nullptr, 0, true), EDropBoxFormatException);
        // Clear also lifts the refusal, which makes the cache usable for another file.
        cache.Clear();
        EXPECT_FALSE(cache.Refused());
    }
}

TEST(DropBoxRubricFile, TheCountedFormReadsRecordStreamsOfBothLayouts)
{
    registerDiary();
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    Bytes b;
    // The counted form starts with the number of records where the tagged form has -42. Each
    // record then brings its own version, and a second count leads the pictures.
    b.i32(2);
    b.f32(2015.0f).raw(recordBlocks(guidOf(1), 3, myOf(1), pcOf(1)).b);
    b.f32(2015.0f).raw(recordBlocks(QUuid(), 4, myOf(2), 0).b); // kept: no GUID test here
    b.i32(1);
    // A picture in the plain 2014 layout: GUID, sort, stamps, size, path, name, text, Int32.
    b.f32(2014.0f).guid(guidOf(7)).i32(5).f64(myOf(3)).f64(pcOf(3)).i64(1234);
    b.str(QStringLiteral("Bilder/a.jpg")).str(QStringLiteral("a.jpg")).str(QStringLiteral("Dach")).i32(0);
    TMemoryStream stream(b.b);
    formats.ReadRubricFile(stream, vkWitterung, vkBild);
    // Two records and one picture, in the file's order. The record with the empty GUID is among
    // them, whereas a tagged file would have dropped it.
    ASSERT_EQ(cache.Count(), 3);
    EXPECT_EQ(cache.At(0)->Sort(), 3);
    EXPECT_EQ(cache.At(0)->FPcEdit.GetValue(), pcOf(1));
    EXPECT_TRUE(cache.At(1)->GuID().isNull());
    // Checks the class as well as the type: a picture read as an ordinary record gives null here.
    auto *picture = dynamic_cast<TSyncFullBild *>(cache.At(2));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GuID(), guidOf(7));
    EXPECT_EQ(picture->Sort(), 5);
    EXPECT_EQ(picture->Size, 1234);
    EXPECT_EQ(picture->Text, QStringLiteral("Dach"));
    // Our writer gives the tagged form, which starts with -42.
    const QByteArray written = formats.WriteDataFile(nullptr, 0, true);
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(written.constData()), -42);
}

TEST(DropBoxTalk2014File, BelowTheVersion2015ItIsThePlainLayoutFromItOnTaggedBlocks)
{
    registerDiary();
    // The plain form: version, the minutes, items and pictures each as a record stream.
    Bytes plain;
    // In the plain layout the fields follow each other without tags or lengths, so each must be
    // written in exactly this order and width.
    plain.f32(2014.0f).guid(guidOf(1)).i32(2).f64(myOf(1)).f64(pcOf(1));
    plain.i32(17).str(QStringLiteral("Baubesprechung")).f64(at(2014, 6, 3));
    for (int i = 0; i < 7; ++i)
        plain.str(QStringLiteral("Text %1").arg(i));
    // The count of the items, then each item with a version of its own.
    plain.i32(1).f32(2014.0f).guid(guidOf(2)).i32(1).f64(myOf(2)).f64(0);
    plain.str(QStringLiteral("1.1")).str(QStringLiteral("03.06.")).str(QStringLiteral("Bau")).str(QStringLiteral("Dach")).byte(1);
    // This picture carries version 2015 inside a file of 2014: the layout is chosen for each
    // record stream by its own version, not once for the file.
    plain.i32(1).f32(2015.0f).raw(recordBlocks(guidOf(3), 2, myOf(3), 0).b);
    // The tagged form after one version header.
    Bytes tagged;
    // Here the selectors tell items from pictures, so there are no counts and no further versions.
    tagged.f32(2015.0f).block(300000).raw(recordBlocks(guidOf(1), 2, myOf(1), pcOf(1)).b);
    tagged.block(400001).raw(recordBlocks(guidOf(2), 1, myOf(2), 0).b);
    tagged.block(500001).raw(recordBlocks(guidOf(3), 2, myOf(3), 0).b);
    // Both files describe the same minutes, item and picture, so one set of checks serves both
    // forms.
    for (const Bytes *file : { &plain, &tagged }) {
        TDropBoxRecordCache cache;
        TDropBoxFormats formats(cache, nullptr);
        // New for each file, so values of the plain form cannot pass for those of the tagged one.
        TSyncFullTalk2014 talk;
        TMemoryStream stream(file->b);
        formats.ReadTalk2014File(stream, talk);
        EXPECT_EQ(talk.GuID(), guidOf(1));
        EXPECT_EQ(talk.Sort(), 2);
        ASSERT_EQ(cache.Count(), 2);
        EXPECT_EQ(cache.At(0)->DataInfo()->TypeID(), vkTalkItem);
        EXPECT_EQ(cache.At(0)->GuID(), guidOf(2));
        EXPECT_EQ(cache.At(1)->DataInfo()->TypeID(), vkTalkBild);
        EXPECT_EQ(cache.At(1)->GuID(), guidOf(3));
        // The tagged file holds just head and end blocks, so the texts can be checked in the plain
        // form alone.
        if (file == &plain) {
            EXPECT_EQ(talk.Nummer, 17);
            EXPECT_EQ(talk.Name, QStringLiteral("Baubesprechung"));
            EXPECT_EQ(dynamic_cast<TSyncFullTalkItem *>(cache.At(0))->Inhalt, QStringLiteral("Dach"));
        }
    }
}

TEST(DropBoxFormReportFile, ReportsAndRowsByTheirBlocksOtherBlocksPassedOver)
{
    registerDiary();
    Bytes b;
    b.f32(2015.0f);
    // In this file the tag by itself gives the type, 110002 for a report and 110003 for a row, so
    // the reader takes no default type.
    b.block(110002).raw(recordBlocks(guidOf(1), 1, myOf(1), 0).b);
    b.block(123456, Bytes().i32(7)); // not a record of this file
    b.block(110003).raw(recordBlocks(guidOf(2), 2, myOf(2), 0).b);
    b.block(110003).raw(recordBlocks(QUuid(), 3, myOf(3), 0).b); // dropped
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    TMemoryStream stream(b.b);
    formats.ReadFormReportFile(stream);
    // Of the four blocks leading an entry two remain: the unknown one is passed over by its length
    // and the row with the empty GUID is dropped.
    ASSERT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.At(0)->DataInfo()->TypeID(), vkVHB411Repo);
    EXPECT_EQ(cache.At(1)->DataInfo()->TypeID(), vkVHB411Data);
    // A record of another type in the cache is not written.
    auto other = std::unique_ptr<TSyncFullDataVK>(CreateVarnokFullData(vkWitterung));
    // Given a GUID of its own, so it is the type and not an empty GUID that keeps this record out
    // of the file.
    other->SetGuID(guidOf(5));
    cache.Add(std::move(other));
    const QByteArray written = formats.WriteFormReportFile();
    // The added record would show up as a third selector.
    EXPECT_EQ(selectors(topTags(written, false)), (QList<std::int32_t> { 110002, 110003 }));
    // A cache of its own, so the count covers just what was read back.
    TDropBoxRecordCache again;
    TDropBoxFormats reader(again, nullptr);
    TMemoryStream back(written);
    reader.ReadFormReportFile(back);
    EXPECT_EQ(again.Count(), 2);
}

TEST(DropBoxEnvelope, OpensslDeciphersOurFilesAndPlainFilesRead)
{
    registerDiary();
    TEncryption cipher(QStringLiteral("test@example.com"));
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    auto record = std::unique_ptr<TSyncFullDataVK>(CreateVarnokFullData(vkWitterung));
    record->SetGuID(guidOf(1));
    cache.Add(std::move(record));
    const QByteArray plain = formats.WriteDataFile(nullptr, 0, true);
    const QByteArray file = TDropBoxFormats::Seal(cipher, plain);
    // A sealed file starts with the flag 1 and the number of padding bytes; the cipher text
    // follows from the third byte.
    ASSERT_EQ(file.at(0), 1);
    const int pad = file.at(1);
    // AES works on blocks of 16 bytes: a content of 100 bytes would need 12 more to reach 112.
    EXPECT_EQ((plain.size() + pad) % 16, 0);

    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("books.enc"));
    QFile out(in);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The two leading bytes belong to the envelope, not to the cipher text, and would shift every
    // block for openssl.
    out.write(file.mid(2));
    out.close();
    // The key is the first half of the phrase's SHA-256; as hex it has the 32 digits that -K takes
    // for AES-128.
    const QByteArray key
        = QCryptographicHash::hash(QByteArrayLiteral("test@example.com"), QCryptographicHash::Sha256)
              .left(16)
              .toHex();
    QProcess openssl;
    // The padding is zero bytes, so -nopad is needed: openssl would otherwise look for its own
    // padding scheme and fail.
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-128-cbc"),
            QStringLiteral("-nopad"), QStringLiteral("-K"), QString::fromLatin1(key),
            QStringLiteral("-iv"), QStringLiteral("5C19E07A3B8D42F6A0C7193E8B2D6F41"),
            QStringLiteral("-in"), in });
    // Also false when openssl could not be started, so the test needs the program on the machine.
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    const QByteArray deciphered = openssl.readAllStandardOutput();
    // openssl leaves the padding in place, so the comparison adds the zeros that our reader cuts
    // off by the count in the second byte.
    EXPECT_EQ(deciphered, plain + QByteArray(pad, '\0'));

    // Our reader opens it, and the same content with the flag 0.
    for (const QByteArray &stored : { file, QByteArray(1, '\0') + plain }) {
        std::unique_ptr<TMemoryStream> opened = TDropBoxFormats::Open(cipher, stored);
        // With the flag 0 the content follows directly after the flag, without a padding count.
        EXPECT_EQ(opened->Data(), plain);
        formats.ReadRubricFile(*opened, vkWitterung, vkBild);
        EXPECT_EQ(cache.Count(), 1);
        // Both rounds read the same record, so it has to be gone before the next one.
        cache.Clear();
    }
    // Another phrase deciphers to nonsense: a format error, never a crash.
    TEncryption other(QStringLiteral("other@example.com"));
    // Open itself succeeds with the wrong phrase; the error comes when the reader meets a content
    // that is no rubric file.
    std::unique_ptr<TMemoryStream> garbage = TDropBoxFormats::Open(other, file);
    EXPECT_THROW(formats.ReadRubricFile(*garbage, vkWitterung, vkBild), EDropBoxFormatException);
    EXPECT_THROW(TDropBoxFormats::Open(cipher, QByteArray()), EDropBoxFormatException);
    // Flag 1, padding 3 and a single byte of cipher text, which is no whole block. The size is
    // given because the zero byte would end the literal early.
    EXPECT_THROW(TDropBoxFormats::Open(cipher, QByteArray("\x01\x03\x00", 3)), EDropBoxFormatException);
}
