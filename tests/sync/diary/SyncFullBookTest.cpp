// Books, their description texts and numberings: the numbering's takeover, the record stream
// against an encoder and decoder written here, the app and host rows of every year and app
// version, and the creation of a new book with its project and database file.
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/register/DorvHandler.h"
#include "sync/utils/SyncUtiles.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// StampA and StampB are only one second apart, so a stamp that loses its seconds or is taken from
// the neighbouring field is noticed.
const TDateTime StampA = dateTime(2021, 3, 4, 5, 6, 7);
const TDateTime StampB = dateTime(2021, 3, 4, 5, 6, 8);
const TDateTime StampC = dateTime(2022, 1, 2, 3, 4, 5);
// Written in capitals on purpose of the comparison: the stream holds the GUID in lower case and
// without braces, as mainPayload spells it.
const QUuid Guid(QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));

QList<std::int32_t> tagsOf(const QList<Block> &Blocks)
{
    QList<std::int32_t> tags;
    for (const Block &b : Blocks)
        tags << b.tag;
    return tags;
}

// Serialises a record without a context. The 2015.0f becomes the version number at the head of the
// stream and selects the layout made of tagged blocks.
QByteArray written(TSyncFullDataVK &Record)
{
    platform::rtl::TMemoryStream stream;
    Record.Write(nullptr, stream, 2015.0f);
    return stream.Data();
}

void readInto(TSyncFullDataVK &Record, const QByteArray &Bytes)
{
    platform::rtl::TMemoryStream stream(Bytes);
    Record.Read(nullptr, stream);
}

// Width, automatic flag and suffix are fixed, so two numberings differ only in what the caller
// passes. A stamp of 0 means none, and the nullable field then stays empty.
TSyncFullNumbering numbering(std::int32_t Last, const char *Prefix, bool Edits,
    TDateTime My = 0, TDateTime Pc = 0)
{
    TSyncFullNumbering n;
    n.LastNum = Last;
    n.FillNum = 3;
    n.AutoNum = 1;
    n.Prefix = QString::fromUtf8(Prefix);
    n.Suffix = QStringLiteral("/B");
    n.HasEdits = Edits;
    if (My != 0)
        n.MyEdit = TNullableDateTime(My);
    if (Pc != 0)
        n.PcEdit = TNullableDateTime(Pc);
    return n;
}

// Gives a value to the parts of a book that the tests compare. It serves as a source for copying
// and writing, and also as a used target, where leftovers would show after Clear or Read. The
// stamp pairs of name, report numbering and minutes numbering all differ, so a mix-up between them
// shows.
void fill(TSyncFullBook &Book)
{
    Book.SetGuID(Guid);
    Book.Name = QStringLiteral("Hall");
    Book.Views = 4;
    Book.RepoNumbers = numbering(12, "BT-", true, StampA, StampB);
    Book.TalkNumbers = numbering(5, "P-", true, StampB, StampC);
    Book.HasTalkNumbering = true;
    Book.Projektnummer = QStringLiteral("P-12");
    Book.HasProjektnummer = true;
    Book.MyNameEdit = TNullableDateTime(StampC);
    Book.PcNameEdit = TNullableDateTime(StampA);
    Book.HasNameEdit = true;
    Book.Status = TNullableInteger(3);
    Book.BookText->Value = QStringLiteral("Neubau Halle Süd");
    Book.BookText->HasEdits = true;
    Book.BookText->FMyEdit = StampB;
    Book.BookText->FPcEdit = TNullableDateTime(StampC);
}

// The fields in the order the stream holds them: GUID, name, views, prefix, suffix, last number,
// width, automatic flag and description. The block layout wraps these bytes in tag 630000, and the
// 2014 layout has them directly after the version.
QByteArray mainPayload(const QString &Name, std::int32_t Last)
{
    return Bytes()
        .str(Guid.toString(QUuid::WithoutBraces).toLower())
        .str(Name)
        .i32(4)
        .str(QStringLiteral("BT-"))
        .str(QStringLiteral("/B"))
        .i32(Last)
        .i32(3)
        .byte(1)
        .str(QStringLiteral("Text"))
        .b;
}

// ---- numbering -----------------------------------------------------------------------------

TEST(VarnokNumbering, ApplyReportsChangesAndTakesTheNumberOver)
{
    // The field higher is the second argument of Apply, changed is the expected return value and
    // last the expected number afterwards.
    struct Case
    {
        const char *name;
        TSyncFullNumbering own;
        TSyncFullNumbering source;
        bool higher;
        bool changed;
        std::int32_t last;
    };
    // With the higher flag the larger number wins: 17 against 12 stays 17, 17 against 20 becomes
    // 20. Without it the source's number is copied, so 17 becomes 12. In the last case the smaller
    // number is ignored and nothing else differs, so no change is reported.
    const Case cases[] = {
        // Both sides keep stamps: a change even when nothing differs.
        { "equal with stamps on both sides", numbering(3, "A", true, StampA, StampB),
            numbering(3, "A", true, StampA, StampB), false, true, 3 },
        { "equal without stamps", numbering(3, "A", false, StampA, StampB),
            numbering(3, "A", false, StampA, StampB), false, false, 3 },
        { "own stamps only", numbering(3, "A", true), numbering(3, "A", false), false, true, 3 },
        { "one side stamped", numbering(3, "A", false, StampA), numbering(3, "A", false), false,
            true, 3 },
        { "stamps differ", numbering(3, "A", false, StampA), numbering(3, "A", false, StampB),
            false, true, 3 },
        { "prefix differs", numbering(3, "A", false), numbering(3, "a", false), false, true, 3 },
        { "higher number keeps 17", numbering(17, "A", false), numbering(12, "B", false), true,
            true, 17 },
        { "higher number takes 20", numbering(17, "A", false), numbering(20, "A", false), true,
            true, 20 },
        { "copy gives 12", numbering(17, "A", false), numbering(12, "A", false), false, true, 12 },
        { "higher number, equal otherwise", numbering(17, "A", false), numbering(12, "A", false),
            true, false, 17 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Apply works in place, so it gets a copy, and the case keeps its own side for the
        // comparisons below.
        TSyncFullNumbering n = c.own;
        EXPECT_EQ(n.Apply(c.source, c.higher), c.changed);
        EXPECT_EQ(n.LastNum, c.last);
        EXPECT_EQ(n.Prefix, c.source.Prefix);
        EXPECT_EQ(n.Suffix, c.source.Suffix);
        EXPECT_EQ(n.FillNum, c.source.FillNum);
        EXPECT_EQ(n.AutoNum, c.source.AutoNum);
        // Stamps only from a source that keeps them; the own flag stays.
        EXPECT_EQ(n.HasEdits, c.own.HasEdits);
        // Picks the side whose stamps should be found afterwards: the source's if it keeps stamps,
        // otherwise those the numbering had before.
        const TSyncFullNumbering &stamps = c.source.HasEdits ? c.source : c.own;
        EXPECT_EQ(n.MyEdit.GetValue(), stamps.MyEdit.GetValue());
        EXPECT_EQ(n.PcEdit.IsEmpty(), stamps.PcEdit.IsEmpty());
    }
}

TEST(VarnokNumbering, ParseNumberUsesPrefixAndSuffix)
{
    TSyncFullNumbering n;
    n.Prefix = QStringLiteral("BT-");
    n.Suffix = QStringLiteral("/B");
    std::int32_t number = -1;
    std::int32_t twin = -1;
    // Taken apart from the outside in: "BT-" and "/B" are the prefix and suffix, "012" gives 12
    // without its leading zero, and "(2)" is the twin. Both variables start at -1, so the values
    // must come from the call.
    EXPECT_TRUE(n.ParseNumber(QStringLiteral("BT-012/B (2)"), number, twin));
    EXPECT_EQ(number, 12);
    EXPECT_EQ(twin, 2);
    // The name has neither the prefix nor the suffix, so it is not a number of this series.
    EXPECT_FALSE(n.ParseNumber(QStringLiteral("Baubericht"), number, twin));
    n.Clear();
    EXPECT_TRUE(n.Prefix.isEmpty());
    EXPECT_FALSE(n.HasEdits);
    EXPECT_TRUE(n.MyEdit.IsEmpty());
}

// ---- book in memory ------------------------------------------------------------------------

TEST(VarnokBook, DisplayTextClearAndFactory)
{
    RegisterVarnokDataInfos();
    TSyncFullBook book;
    book.Name = QStringLiteral("Hall");
    EXPECT_EQ(book.GetDisplayText(), QStringLiteral("Hall"));
    book.Projektnummer = QStringLiteral("P-12");
    EXPECT_EQ(book.GetDisplayText(), QStringLiteral("P-12 Hall"));
    fill(book);
    // The setter adds missing braces, which is why "{abc}" is expected below.
    book.SetUniqueID(QStringLiteral("abc"));
    book.Clear();
    // Name, views and the project GUID stay.
    EXPECT_EQ(book.Name, QStringLiteral("Hall"));
    EXPECT_EQ(book.Views, 4);
    EXPECT_EQ(book.UniqueID(), QStringLiteral("{abc}"));
    EXPECT_TRUE(book.Projektnummer.isEmpty());
    EXPECT_FALSE(book.HasTalkNumbering || book.HasProjektnummer || book.HasNameEdit);
    EXPECT_TRUE(book.Status.IsEmpty());
    EXPECT_TRUE(book.BookText->Value.isEmpty());
    EXPECT_EQ(book.BookText->GetDisplayText(), QStringLiteral("[Text]"));

    // Both book types share one class, and the type passed to the factory is what DataInfo reports
    // afterwards. The caller owns the object it gets.
    for (std::int32_t type : { vkBook, vkBookVHB411 }) {
        std::unique_ptr<TSyncFullDataVK> made(CreateVarnokFullData(type));
        ASSERT_NE(dynamic_cast<TSyncFullBook *>(made.get()), nullptr);
        EXPECT_EQ(made->DataInfo()->TypeID(), type);
    }
    std::unique_ptr<TSyncFullDataVK> text(CreateVarnokFullData(vkBookText));
    EXPECT_NE(dynamic_cast<TSyncFullBookText *>(text.get()), nullptr);
}

TEST(VarnokBook, EqualiseByTypeAndSaveMode)
{
    RegisterVarnokDataInfos();
    TSyncFullBook source;
    fill(source);
    source.SetUniqueID(QStringLiteral("u1"));

    TSyncFullBook data;
    // Higher than the 12 in the source, so that the check below can tell keeping the number from
    // copying it.
    data.RepoNumbers.LastNum = 20;
    data.Equalise(&source, TSyncItmChanges::All());
    EXPECT_TRUE(data.IsChanged);
    EXPECT_EQ(data.GuID(), Guid);
    EXPECT_EQ(data.Name, QStringLiteral("Hall"));
    EXPECT_EQ(data.RepoNumbers.LastNum, 20); // the higher number stays
    EXPECT_EQ(data.TalkNumbers.LastNum, 5);
    EXPECT_TRUE(data.HasTalkNumbering && data.HasProjektnummer && data.HasNameEdit);
    EXPECT_EQ(data.MyNameEdit.GetValue(), StampC);
    EXPECT_EQ(data.Status.GetValue(), 3);
    EXPECT_EQ(data.UniqueID(), QStringLiteral("{u1}"));
    EXPECT_EQ(data.BookText->Value, source.BookText->Value);
    EXPECT_EQ(data.BookText->FMyEdit, StampB);

    TSyncFullBook renamed;
    TSyncFullBook noNumber;
    noNumber.Name = QStringLiteral("Neu");
    // Only the name change is requested here, and the source has no name stamps, so HasNameEdit
    // stays off.
    renamed.Equalise(&noNumber, TSyncItmChanges { syncItm_NameChange });
    EXPECT_EQ(renamed.Name, QStringLiteral("Neu"));
    EXPECT_TRUE(renamed.HasProjektnummer); // whatever the source's flag
    EXPECT_FALSE(renamed.HasNameEdit);

    TSyncFullBook fromText;
    // A book also accepts a bare description as its source. It then takes over the text alone and
    // marks itself as changed.
    fromText.Equalise(source.BookText.get(), {});
    EXPECT_EQ(fromText.BookText->Value, source.BookText->Value);
    EXPECT_TRUE(fromText.IsChanged);

    TSyncFullKontakt other;
    EXPECT_THROW(fromText.Equalise(&other, TSyncItmChanges::All()), ETypeException);
    EXPECT_THROW(source.BookText->Equalise(&other, {}), ETypeException);

    TSyncFullBook numbers;
    // A foreign type is answered with false here, whereas Equalise throws ETypeException for the
    // same object.
    EXPECT_FALSE(numbers.EqualiseNumberings(&other));
    EXPECT_TRUE(numbers.EqualiseNumberings(&source));
    EXPECT_TRUE(numbers.IsChanged && numbers.HasTalkNumbering);
    EXPECT_EQ(numbers.RepoNumbers.LastNum, 12);
}

TEST(VarnokBook, ApplyEditAndApplyPcEdit)
{
    RegisterVarnokDataInfos();
    TSyncFullBook source;
    fill(source);
    // fill leaves the record's own stamp alone, so it is set here to make its takeover visible.
    source.FMyEdit = StampA;
    TSyncFullBook book;
    TSyncFullBook other(vkBookVHB411);
    other.ApplyEdit(&source); // another type: nothing
    EXPECT_FALSE(other.HasNameEdit);
    book.ApplyEdit(&source);
    EXPECT_TRUE(book.RepoNumbers.HasEdits && book.TalkNumbers.HasEdits && book.HasNameEdit
        && book.BookText->HasEdits);
    EXPECT_EQ(book.RepoNumbers.PcEdit.GetValue(), StampB);
    EXPECT_EQ(book.BookText->FPcEdit.GetValue(), StampC);
    EXPECT_EQ(book.MyEdit(), StampA);
    // In each part the PC stamp becomes equal to that part's own stamp: the report numbering goes
    // from B to A, the minutes numbering and the text from C to B, and the name from A to C.
    book.ApplyPcEdit();
    EXPECT_EQ(book.RepoNumbers.PcEdit.GetValue(), StampA);
    EXPECT_EQ(book.TalkNumbers.PcEdit.GetValue(), StampB);
    EXPECT_EQ(book.BookText->FPcEdit.GetValue(), StampB);
    EXPECT_EQ(book.PcNameEdit.GetValue(), StampC);
    EXPECT_EQ(book.PcEdit().GetValue(), StampA);
}

// ---- record stream -------------------------------------------------------------------------

TEST(VarnokBookStream, WritesEveryBlockInTheDescribedLayout)
{
    RegisterVarnokDataInfos();
    TSyncFullBook book;
    fill(book);
    // mainPayload has the fixed description "Text", so the longer one from fill is replaced before
    // the bytes are compared.
    book.BookText->Value = QStringLiteral("Text");
    book.RepoNumbers.LastNum = 12;
    const QList<Block> blocks = decode(written(book));
    // 610000 closes the record. The blocks for project number, minutes numbering and status are
    // written only if the book has them, as the bare book below shows.
    EXPECT_EQ(tagsOf(blocks), QList<std::int32_t>({ 630000, 630001, 700006, 630002, 630003, 610000 }));
    EXPECT_EQ(blocks[0].payload, mainPayload(QStringLiteral("Hall"), 12));
    // After a leading false come three groups for description, name and report numbering, each a
    // flag followed by its own stamp and the PC stamp. The minutes numbering carries its stamps in
    // its own block instead.
    EXPECT_EQ(blocks[1].payload,
        Bytes()
            .boolean(false)
            .boolean(true)
            .stamp(StampB)
            .stamp(StampC)
            .boolean(true)
            .stamp(StampC)
            .stamp(StampA)
            .boolean(true)
            .stamp(StampA)
            .stamp(StampB)
            .b);
    EXPECT_EQ(blocks[2].payload, Bytes().str(QStringLiteral("P-12")).b);
    EXPECT_EQ(blocks[3].payload,
        Bytes()
            .stamp(StampB)
            .stamp(StampC)
            .str(QStringLiteral("P-"))
            .str(QStringLiteral("/B"))
            .i32(5)
            .i32(3)
            .byte(1)
            .b);
    EXPECT_EQ(blocks[4].payload, Bytes().i32(3).b);

    // Without project number, minutes numbering, status and stamps only the fixed blocks.
    TSyncFullBook bare;
    bare.SetGuID(Guid);
    const QList<Block> few = decode(written(bare));
    EXPECT_EQ(tagsOf(few), QList<std::int32_t>({ 630000, 630001, 610000 }));
    // With a flag of false its two stamps are left out entirely, so the block shrinks to four
    // flags.
    EXPECT_EQ(few[1].payload, Bytes().boolean(false).boolean(false).boolean(false).boolean(false).b);

    TSyncFullBookText text;
    text.SetGuID(Guid);
    text.Value = QStringLiteral("Text");
    text.HasEdits = true;
    // The own stamp of a text is not nullable. Because HasEdits is set, the 0 is still written,
    // and the reader can rely on finding two stamps after the flag.
    text.FMyEdit = 0;
    text.FPcEdit = TNullableDateTime(StampA);
    const QList<Block> textBlocks = decode(written(text));
    EXPECT_EQ(tagsOf(textBlocks), QList<std::int32_t>({ 630000, 610000 }));
    EXPECT_EQ(textBlocks[0].payload,
        Bytes()
            .str(Guid.toString(QUuid::WithoutBraces).toLower())
            .str(QStringLiteral("Text"))
            .boolean(true)
            .stamp(0)
            .stamp(StampA)
            .b);
}

TEST(VarnokBookStream, ReadsEncoderBuiltStreams)
{
    RegisterVarnokDataInfos();
    // The first flag is true here, unlike in written streams, so the reader has to consume the
    // extra Bool before the description's group. If it did not, the later flags and stamps would
    // be read shifted.
    const QByteArray edits = Bytes()
                                 .boolean(true) // followed by one Bool that is ignored
                                 .boolean(true)
                                 .boolean(true)
                                 .stamp(0)
                                 .stamp(StampC)
                                 .boolean(false)
                                 .boolean(true)
                                 .stamp(StampA)
                                 .stamp(StampB)
                                 .b;
    // Tag 640000 is unknown to the reader and must be stepped over by its length. The project
    // number comes after the end block 610000 and must not be read any more.
    const QByteArray stream = Bytes()
                                  .f32(2015.0f)
                                  .block(630000, mainPayload(QStringLiteral("Hall"), 7))
                                  .block(640000, QByteArray("skip"))
                                  .block(630001, edits)
                                  .block(610000, {})
                                  .block(700006, Bytes().str(QStringLiteral("late")).b)
                                  .b;
    TSyncFullBook book;
    // The target is filled first, so a part the stream does not mention has to be reset by Read
    // and cannot merely look empty.
    fill(book);
    book.SetUniqueID(QStringLiteral("x"));
    readInto(book, stream);
    EXPECT_EQ(book.GuID(), Guid);
    EXPECT_EQ(book.Name, QStringLiteral("Hall"));
    EXPECT_EQ(book.Views, 4);
    EXPECT_EQ(book.RepoNumbers.LastNum, 7);
    EXPECT_EQ(book.RepoNumbers.Prefix, QStringLiteral("BT-"));
    EXPECT_EQ(book.BookText->Value, QStringLiteral("Text"));
    EXPECT_TRUE(book.BookText->HasEdits);
    EXPECT_EQ(book.BookText->FMyEdit, 0);
    EXPECT_EQ(book.BookText->FPcEdit.GetValue(), StampC);
    EXPECT_FALSE(book.HasNameEdit);
    EXPECT_TRUE(book.MyNameEdit.IsEmpty() && book.PcNameEdit.IsEmpty());
    EXPECT_EQ(book.RepoNumbers.MyEdit.GetValue(), StampA);
    // No 700006 before the end, no 630002: no project number and no minutes numbering.
    EXPECT_FALSE(book.HasProjektnummer);
    EXPECT_TRUE(book.Projektnummer.isEmpty());
    EXPECT_FALSE(book.HasTalkNumbering);
    EXPECT_TRUE(book.TalkNumbers.Prefix.isEmpty());
    // Read drops the project GUID, whereas Clear keeps it.
    EXPECT_TRUE(book.UniqueID().isEmpty());

    // A written book reads back equal.
    TSyncFullBook full;
    fill(full);
    TSyncFullBook back;
    readInto(back, written(full));
    EXPECT_EQ(back.Projektnummer, QStringLiteral("P-12"));
    EXPECT_TRUE(back.HasTalkNumbering && back.TalkNumbers.HasEdits);
    EXPECT_EQ(back.TalkNumbers.LastNum, 5);
    EXPECT_EQ(back.TalkNumbers.PcEdit.GetValue(), StampC);
    EXPECT_EQ(back.Status.GetValue(), 3);
    EXPECT_EQ(back.PcNameEdit.GetValue(), StampA);
    EXPECT_EQ(back.BookText->Value, full.BookText->Value);

    TSyncFullBookText text;
    // The description can be written and read as a record of its own, with its stamps in the same
    // block as the text.
    readInto(text, written(*full.BookText));
    EXPECT_EQ(text.Value, full.BookText->Value);
    EXPECT_EQ(text.FMyEdit, StampB);
    EXPECT_TRUE(text.HasEdits);
}

TEST(VarnokBookStream, ReadsTheYear2014Layout)
{
    RegisterVarnokDataInfos();
    // The version 2014 selects the old layout, in which the main fields follow without a tag, a
    // length or an end block. Parts it has no room for, such as stamps and status, must come out
    // empty although the book was filled before.
    const QByteArray stream = Bytes().f32(2014.0f).b + mainPayload(QStringLiteral("Alt"), 9);
    TSyncFullBook book;
    fill(book);
    readInto(book, stream);
    EXPECT_EQ(book.GuID(), Guid);
    EXPECT_EQ(book.Name, QStringLiteral("Alt"));
    EXPECT_EQ(book.RepoNumbers.LastNum, 9);
    EXPECT_EQ(book.RepoNumbers.AutoNum, 1);
    EXPECT_EQ(book.BookText->Value, QStringLiteral("Text"));
    EXPECT_FALSE(book.BookText->HasEdits || book.HasTalkNumbering || book.HasProjektnummer);
    EXPECT_TRUE(book.Status.IsEmpty());
    // The text has no layout of its own for 2014.
    TSyncFullBookText text;
    EXPECT_ANY_THROW(readInto(text, stream));
}

TEST(VarnokBookStream, EveryTruncationEndsCleanly)
{
    RegisterVarnokDataInfos();
    TSyncFullBook book;
    fill(book);
    const QByteArray full = written(book);
    // Cuts the stream after each possible number of bytes. Reading may succeed or throw the
    // library's own exception; an exception of another type would leave the loop and fail the
    // test.
    for (int n = 0; n < full.size(); ++n) {
        TSyncFullBook cut;
        try {
            readInto(cut, full.left(n));
        } catch (const platform::rtl::Exception &) {
        }
    }
    const QByteArray old = Bytes().f32(2014.0f).b + mainPayload(QStringLiteral("Alt"), 9);
    // Starts at 4, the size of the version number, so that the old layout is already chosen. That
    // layout has no optional part, so a cut at any later byte must throw.
    for (int n = 4; n < old.size(); ++n) {
        TSyncFullBook cut;
        EXPECT_ANY_THROW(readInto(cut, old.left(n))) << n;
    }
}

} // namespace
