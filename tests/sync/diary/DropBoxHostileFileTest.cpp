// Damaged and hostile files of a diary's Dropbox folder: every file cut at every byte and
// with seeded byte flips, counts that lie, blocks that reach past the end, GUID texts that are
// paths. Each read either succeeds with what the file really holds or fails with the format
// error, leaving no half-read cache or tree behind; in the sanitized program allocations
// above 256 MiB abort.
#include "DropBoxFormatFixture.h"
#include "VarnokTestDatabases.h"

#include "platform/rtl/Streams.h"
#include "sync/diary/DropBoxFormat.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullTalk.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

// The AddressSanitizer runtime finds this function by its name and calls it at program start, so
// name and C linkage must stay. With allocator_may_return_null=0 an oversized request ends the
// program instead of returning null, so a reader that allocates by an unchecked count is noticed.
// In a build without the sanitizer nothing calls it.
extern "C" const char *__asan_default_options()
{
    return "max_allocation_size_mb=256:allocator_may_return_null=0";
}

using namespace synchronisation;
using namespace dropboxtest;
using platform::rtl::TMemoryStream;
using varnoktest::YearScope;

namespace {

// FormatError is the one failure the tests accept; OtherError stands for any other standard
// exception and fails the check.
enum class Outcome { Read, FormatError, OtherError };

Outcome outcomeOf(const std::function<void()> &Read, std::string *What = nullptr)
{
    // Turns the way a read ends into a value. What is filled only on failure and keeps its content
    // after a success; an exception not derived from the standard ones passes through to the test.
    try {
        Read();
        return Outcome::Read;
    } catch (const EDropBoxFormatException &e) {
        if (What)
            *What = e.what();
        return Outcome::FormatError;
    } catch (const std::exception &e) {
        if (What)
            *What = e.what();
        return Outcome::OtherError;
    }
}

// A data file and how it is read.
struct DataFile
{
    const char *Name;
    QByteArray Bytes;
    // Gets formats already tied to the caller's cache, so one function serves both the intact read
    // and the damaged ones.
    std::function<void(TDropBoxFormats &, TMemoryStream &)> Read;
};

QByteArray record(int N)
{
    // N sets GUID, sort and time together, so a record can be recognised by any of them:
    // record(10) has sort 10 and the first stamp 11 January 2022, 08:00:10.
    return recordBlocks(guidOf(N), N, at(2022, 1, 1 + N % 28, 8, 0, N % 60), at(2022, 2, 1, 9)).b;
}

QList<DataFile> dataFiles()
{
    // Both rubric layouts go through ReadRubricFile. This one opens with -42 and is a run of
    // blocks, the counted one opens with its number of records.
    Bytes rubric;
    rubric.i32(-42).f32(2015.0f);
    // The middle entry has the other tag, so the two kinds alternate, and a cut may fall between
    // entries of either kind. The records are 10, 11 and 12.
    for (int i = 0; i < 3; ++i)
        rubric.block(i == 1 ? 500001 : 400001).raw(record(10 + i));
    Bytes counted;
    // Two records and then one picture, each list led by its count and each entry by a float of
    // its own.
    counted.i32(2).f32(2015.0f).raw(record(1)).f32(2015.0f).raw(record(2)).i32(1).f32(2015.0f).raw(record(3));
    Bytes talk17;
    talk17.f32(2015.0f).block(300001).raw(record(1));
    // The record number is the tag modulo 100: 700011 gives record 11, while 400001 and 500001
    // both give record 1, which the block 300001 holds too. The same GUID thus appears under three
    // tags.
    for (std::int32_t tag : { 400001, 500001, 700011, 700015 })
        talk17.block(tag).raw(record(tag % 100));
    Bytes talk14;
    // No blocks here: the fields follow one another without tags, so a cut can be noticed only by
    // the bytes running out.
    talk14.f32(2014.0f).guid(guidOf(1)).i32(2).f64(0).f64(0).i32(17).str(QStringLiteral("B")).f64(0);
    for (int i = 0; i < 7; ++i)
        talk14.str(QStringLiteral("t"));
    // Two counted lists of one entry each close the file.
    talk14.i32(1).f32(2015.0f).raw(record(2)).i32(1).f32(2015.0f).raw(record(3));
    Bytes forms;
    // Two tags with one record each, read by a function of their own.
    forms.f32(2015.0f).block(110002).raw(record(1)).block(110003).raw(record(2));
    return {
        { "rubric", rubric.b,
            [](TDropBoxFormats &f, TMemoryStream &s) { f.ReadRubricFile(s, vkWitterung, vkBild); } },
        { "counted rubric", counted.b,
            [](TDropBoxFormats &f, TMemoryStream &s) { f.ReadRubricFile(s, vkWitterung, vkBild); } },
        { "minutes 2017", talk17.b,
            [](TDropBoxFormats &f, TMemoryStream &s) {
                // The minutes object only receives the head and is dropped afterwards; the checks
                // look at the cache alone.
                TSyncFullTalk2017 talk;
                f.ReadDataFile(s, vkTalkItem2017, vkTalkBild2017, &talk, 300001);
            } },
        { "minutes 2014", talk14.b,
            [](TDropBoxFormats &f, TMemoryStream &s) {
                TSyncFullTalk2014 talk;
                f.ReadTalk2014File(s, talk);
            } },
        { "form reports", forms.b, [](TDropBoxFormats &f, TMemoryStream &s) { f.ReadFormReportFile(s); } },
    };
}

QStringList keys(const TDropBoxRecordCache &Cache)
{
    // Keeps the order of the cache, which the prefix comparison in checkDataFile needs.
    QStringList result;
    for (int i = 0; i < Cache.Count(); ++i)
        result << Cache.KeyAt(i);
    return result;
}

// Reads a file; a failure must leave the cache empty and refused, a success the records of
// a prefix of the whole file.
void checkDataFile(const DataFile &File, const QByteArray &Bytes, const QStringList &Whole,
    bool Mutated, const char *What)
{
    // A new cache for each read, so neither records nor a refusal carry over from the file before.
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    TMemoryStream stream(Bytes);
    std::string other;
    const Outcome outcome = outcomeOf([&] { File.Read(formats, stream); }, &other);
    // ASSERT leaves only this function, not the test, so the loop goes on to the next cut or flip.
    ASSERT_NE(outcome, Outcome::OtherError) << File.Name << " " << What << ": " << other;
    if (outcome == Outcome::FormatError) {
        EXPECT_TRUE(cache.IsEmpty()) << File.Name << " " << What;
        // Empty alone would look like a file without records; Refused() tells the failed read from
        // that.
        EXPECT_TRUE(cache.Refused()) << File.Name << " " << What;
    } else if (!Mutated) {
        // A cache with two keys must hold the first two of Whole in the same order. Keys beyond
        // Whole fail as well, because mid stops at its end. With flipped bytes a successful read
        // may rightly hold other keys, so this is skipped.
        EXPECT_EQ(keys(cache), Whole.mid(0, cache.Count())) << File.Name << " " << What;
    }
}

QByteArray smallIndex()
{
    // Has to be in place before buildTree and WriteIndex run, as the tree's content depends on the
    // year.
    YearScope year(2022);
    std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
    TreeOptions options;
    // More than one book, so that a cut can leave one complete book in front of a damaged one.
    options.Books = 2;
    options.ReportsPerBook = 1;
    buildTree(root.get(), options);
    TDropBoxRecordCache cache;
    return TDropBoxFormats(cache, nullptr).WriteIndex(root.get());
}

QByteArray countedIndex()
{
    // The older layout by hand, with counts instead of blocks. Each book has one report and one
    // set of minutes, and the GUID numbers start at 1, 10, 20 and 30, so none repeats across the
    // two books.
    Bytes b;
    b.i32(2);
    for (int book = 0; book < 2; ++book) {
        b.f32(2014.0f).i32(book).guid(guidOf(1 + book)).str(QStringLiteral("Altbau")).i64(0);
        // The leading 1 is the number of reports, the same place that the cases with lying report
        // counts fill.
        b.i32(1).i32(0).f64(0).f64(0).guid(guidOf(10 + book)).str(QStringLiteral("1"))
            .str(QStringLiteral("03.04.2014")).str(QStringLiteral("07:30")).str(QString()).i32(0);
        // The byte 1 says that position 1 is present, and its counted list of one entry follows.
        b.byte(1).i32(1).i32(0).guid(guidOf(20 + book)).f64(0).f64(0).str(QStringLiteral("x")).i64(0).i32(0);
        // Positions 2 to 14 are absent, a single zero byte each. Without these thirteen bytes the
        // reader would take the values after them for flags.
        for (int position = 2; position <= 14; ++position)
            b.byte(0);
        b.i32(1).i32(0).f64(0).f64(0).guid(guidOf(30 + book)).str(QStringLiteral("2")).str(QString());
        b.i32(0).i32(0);
    }
    return b.b;
}

// Parses an index; a failure must leave the root without children, a success a tree made of
// whole books of the complete file.
void checkIndex(const QByteArray &Bytes, const QStringList &Whole, bool Mutated, const char *What)
{
    // A root of its own for each parse, so the child count afterwards speaks for this parse only.
    std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    TMemoryStream stream(Bytes);
    std::string other;
    const Outcome outcome = outcomeOf([&] { formats.ParseIndex(stream, root.get()); }, &other);
    ASSERT_NE(outcome, Outcome::OtherError) << What << ": " << other;
    if (outcome == Outcome::FormatError) {
        // Holds for cut and flipped bytes alike: books read before the error must be gone too.
        EXPECT_EQ(root->ItemCount(), 0) << What;
        return;
    }
    // Flipped bytes can still form a valid index with other names or times, so there is nothing to
    // compare it with.
    if (Mutated)
        return;
    const QStringList lines = dump(root.get());
    // Checked before the comparison and before Whole is indexed below, so a longer tree stops
    // here.
    ASSERT_LE(lines.size(), Whole.size()) << What;
    EXPECT_EQ(lines, Whole.mid(0, lines.size())) << What;
    // The next line of the whole tree starts a book (two levels below the root).
    if (lines.size() < Whole.size()) {
        // The prefix check alone would accept a tree that ends inside a book. Here the first line
        // left out has to be a book: depth 2 means four spaces before the type number, whereas a
        // line one level deeper starts with six and fails.
        const QString next = Whole[lines.size()];
        EXPECT_TRUE(next.startsWith(QStringLiteral("    100"))
            || next.startsWith(QStringLiteral("    104")))
            << What << ": a book was cut short: " << next.toStdString();
    }
}

QStringList wholeTree(const QByteArray &Index)
{
    // Reads the intact index for comparison. Nothing is caught here, so an index that does not
    // parse fails the calling test by its exception.
    std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
    TDropBoxRecordCache cache;
    TMemoryStream stream(Index);
    TDropBoxFormats(cache, nullptr).ParseIndex(stream, root.get());
    return dump(root.get());
}

} // namespace

TEST(DropBoxHostileFile, DataFilesCutAtEveryByte)
{
    registerDiary();
    for (const DataFile &file : dataFiles()) {
        // The intact file is read first, by the same function as the cut ones, and its keys are
        // the measure for each cut.
        TDropBoxRecordCache whole;
        TDropBoxFormats formats(whole, nullptr);
        TMemoryStream stream(file.Bytes);
        file.Read(formats, stream);
        const QStringList all = keys(whole);
        // With no keys to compare, the prefix check would prove nothing.
        ASSERT_FALSE(all.isEmpty()) << file.Name;
        // Runs from the empty file to one byte short of the full length. The intact file is left
        // out, since it was read above.
        for (qsizetype cut = 0; cut < file.Bytes.size(); ++cut)
            checkDataFile(file, file.Bytes.left(cut), all, false, "cut");
    }
}

TEST(DropBoxHostileFile, DataFilesWithSeededByteFlips)
{
    registerDiary();
    // A fixed seed gives the same sequence on each run, so a failure can be repeated. The
    // generator runs on from file to file, so a new file in the list changes the flips of those
    // behind it.
    std::mt19937 random(20261219);
    for (const DataFile &file : dataFiles()) {
        for (int run = 0; run < 3000; ++run) {
            QByteArray bytes = file.Bytes;
            // One to four bytes are replaced. Two draws may hit the same place, or draw the value
            // already there, so a run can change fewer bytes than it says.
            const int flips = 1 + int(random() % 4);
            for (int i = 0; i < flips; ++i)
                bytes[qsizetype(random() % std::uint32_t(bytes.size()))] = char(random());
            // The empty list is never looked at, because Mutated is true.
            checkDataFile(file, bytes, {}, true, "flip");
        }
    }
}

TEST(DropBoxHostileFile, IndexesCutAtEveryByte)
{
    registerDiary();
    // Building and parsing take place under the same year, so a difference between the trees can
    // come only from the cut.
    YearScope year(2022);
    // The first index comes from WriteIndex and the second is put together by hand, so both
    // layouts are covered.
    for (const QByteArray &index : { smallIndex(), countedIndex() }) {
        const QStringList whole = wholeTree(index);
        // Makes sure that there is more than the root and its group, or the cuts would have no
        // books to lose.
        ASSERT_GT(whole.size(), 4);
        for (qsizetype cut = 0; cut < index.size(); ++cut)
            checkIndex(index.left(cut), whole, false, "cut");
    }
}

TEST(DropBoxHostileFile, IndexesWithSeededByteFlips)
{
    registerDiary();
    YearScope year(2022);
    // Fixed for the same reason as in the data file test; the second index continues the sequence
    // of the first.
    std::mt19937 random(1912);
    for (const QByteArray &index : { smallIndex(), countedIndex() }) {
        for (int run = 0; run < 1500; ++run) {
            QByteArray bytes = index;
            const int flips = 1 + int(random() % 4);
            for (int i = 0; i < flips; ++i)
                bytes[qsizetype(random() % std::uint32_t(bytes.size()))] = char(random());
            // Only two things are asked of a flipped index: no error but the format error, and an
            // empty root after it.
            checkIndex(bytes, {}, true, "flip");
        }
    }
}

TEST(DropBoxHostileFile, CountsSizesAndGuidTextsThatLie)
{
    registerDiary();
    YearScope year(2022);
    // The opening of the block layouts, shared by rubric files and indexes.
    const QByteArray head = Bytes().i32(-42).f32(2015.0f).b;
    // The fields of a valid book head. The block cases use it as a payload, the counted ones put
    // it straight into the stream, so the only flaw in a case is the one it is named after.
    const QByteArray bookHead = Bytes().i32(0).guid(guidOf(1)).str(QStringLiteral("B")).i64(0).b;
    // Each case has one lie. In "string count past the block" the head block is 4 bytes long and
    // claims a text of 2 bytes; the file does go on after it, so only a limit at the block's end
    // refuses it, not one at the end of the file. "100,000 counted reports" has a believable
    // number, but no bytes follow it.
    const struct
    {
        // More than a label: the start of the name decides below whether the error text is
        // checked, so a renamed case can lose that check.
        const char *Name;
        // True goes to ParseIndex, false to ReadRubricFile.
        bool Index;
        QByteArray Bytes;
    } cases[] = {
        { "records 0x7FFFFFFF", false, Bytes().i32(0x7FFFFFFF).b },
        { "records -1", false, Bytes().i32(-1).b },
        { "pictures 0x7FFFFFFF", false, Bytes().i32(0).i32(0x7FFFFFFF).b },
        { "pictures -2", false, Bytes().i32(0).i32(-2).b },
        { "string count 0x7FFFFFFF", false,
            Bytes().i32(-42).f32(2015.0f).block(400001).i32(600000).i32(8).i32(0x7FFFFFFF).i32(0).b },
        { "string count past the block", false,
            Bytes().i32(-42).f32(2015.0f).block(400001).block(600000, Bytes().i32(2)).block(610000).b },
        { "block size past the end", false,
            Bytes().i32(-42).f32(2015.0f).block(400001).i32(600000).i32(1000).i32(0).b },
        { "block size -1", false, Bytes().i32(-42).f32(2015.0f).i32(400001).i32(-1).b },
        { "bytes after the last block", false,
            Bytes().i32(-42).f32(2015.0f).block(400001).raw(record(1)).raw(QByteArray("\x01\x02\x03", 3)).b },
        { "record GUID a path", false,
            Bytes().i32(-42).f32(2015.0f).block(400001)
                .block(600000, Bytes().str(QStringLiteral("../../x")).i32(0).f64(0).f64(0)).block(610000).b },
        { "record stamp out of range", false,
            Bytes().i32(-42).f32(2015.0f).block(400001)
                .block(600000, Bytes().guid(guidOf(1)).i32(0).f64(3e290).f64(0)).block(610000).b },
        { "books 0x7FFFFFFF", true, Bytes().i32(0x7FFFFFFF).b },
        { "books -1", true, Bytes().i32(-1).b },
        { "reports 0x7FFFFFFF", true, Bytes().i32(1).f32(2014.0f).raw(bookHead).i32(0x7FFFFFFF).b },
        { "reports -1", true, Bytes().i32(1).f32(2014.0f).raw(bookHead).i32(-1).b },
        { "100,000 counted reports", true, Bytes().i32(1).f32(2014.0f).raw(bookHead).i32(100000).b },
        { "book block past the end", true,
            Bytes().raw(head).i32(100000).i32(0x7FFFFFF0).raw(bookHead).b },
        { "book GUID a path", true,
            Bytes().raw(head).block(100000, Bytes().i32(0).str(QStringLiteral("../../x")).str(QString()).i64(0)).block(110000).b },
        { "counted book GUID a path", true,
            Bytes().i32(1).f32(2014.0f).i32(0).str(QStringLiteral("../../x")).str(QString()).i64(0).i32(0).i32(0).b },
        { "book without GUID", true,
            Bytes().raw(head).block(100000, Bytes().i32(0).str(QString()).str(QString()).i64(0)).block(110000).b },
        { "book without end", true, Bytes().raw(head).block(100000, Bytes().raw(bookHead)).b },
        { "report date no date", true,
            Bytes().raw(head).block(100000, Bytes().raw(bookHead))
                .block(200000, Bytes().i32(0).f64(0).f64(0).guid(guidOf(2)).str(QString())
                        .str(QStringLiteral("31.02.22")).str(QString()).str(QString()).i32(0))
                .block(210000).block(110000).b },
        { "date-time out of range", true,
            Bytes().raw(head).block(100000, Bytes().raw(bookHead))
                .block(200000, Bytes().i32(0).f64(1e300).f64(0).guid(guidOf(2)).str(QString())
                        .str(QString()).str(QString()).str(QString()).i32(0))
                .block(210000).block(110000).b },
        { "two books of one GUID", true,
            Bytes().raw(head).block(100000, Bytes().raw(bookHead)).block(110000)
                .block(100000, Bytes().raw(bookHead)).block(110000).b },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        std::string other;
        // A count is refused before any entry is read.
        const QString name = QLatin1String(c.Name);
        // The plural matters: "records -1" is a count case, "record GUID a path" is not, and
        // likewise "books" and "book", "reports" and "report".
        const bool count = name.startsWith(QLatin1String("records")) || name.startsWith(QLatin1String("pictures"))
            || name.startsWith(QLatin1String("books")) || name.startsWith(QLatin1String("reports"))
            || name.startsWith(QLatin1String("100,000"));
        // Reads the error text by reference, so it has to be called after outcomeOf has filled it.
        // The wording shows that the count itself was refused, not that the bytes ran out later.
        auto checkCount = [&] {
            if (count) {
                EXPECT_NE(other.find("does not fit"), std::string::npos) << other;
            }
        };
        if (c.Index) {
            std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
            TDropBoxRecordCache cache;
            TDropBoxFormats formats(cache, nullptr);
            TMemoryStream stream(c.Bytes);
            EXPECT_EQ(outcomeOf([&] { formats.ParseIndex(stream, root.get()); }, &other),
                Outcome::FormatError)
                << other;
            // Covers the cases where a valid book head comes before the flaw: that book must not
            // stay behind.
            EXPECT_EQ(root->ItemCount(), 0);
            checkCount();
        } else {
            TDropBoxRecordCache cache;
            TDropBoxFormats formats(cache, nullptr);
            TMemoryStream stream(c.Bytes);
            EXPECT_EQ(outcomeOf([&] { formats.ReadRubricFile(stream, vkWitterung, vkBild); }, &other),
                Outcome::FormatError)
                << other;
            EXPECT_TRUE(cache.IsEmpty());
            checkCount();
        }
    }
}

TEST(DropBoxHostileFile, ABookOfAHundredThousandEmptyReportsFailsAtOnce)
{
    registerDiary();
    YearScope year(2022);
    // Here the sizes are honest: the file really holds the 100,000 reports, so comparing a count
    // with the bytes left cannot refuse it. The error has to come from the empty report blocks.
    Bytes b;
    b.i32(-42).f32(2015.0f).block(100000, Bytes().i32(0).guid(guidOf(1)).str(QStringLiteral("B")).i64(0));
    // Two blocks without payload are 16 bytes per report, about 1.6 MB in all.
    for (int i = 0; i < 100000; ++i)
        b.block(200000).block(210000);
    b.block(110000);
    std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    TMemoryStream stream(b.b);
    QElapsedTimer timer;
    // Started after the file is built, so only the parse is measured.
    timer.start();
    EXPECT_THROW(formats.ParseIndex(stream, root.get()), EDropBoxFormatException);
    // Five seconds is a loose limit that leaves room for slow sanitized runs, yet fails when the
    // cost grows with the square of the number of reports.
    EXPECT_LT(timer.elapsed(), 5000);
    // The book head was valid and came first, and it must be gone as well.
    EXPECT_EQ(root->ItemCount(), 0);
}
