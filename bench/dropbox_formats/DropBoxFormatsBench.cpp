// The index of a Dropbox folder with 50 books of 200 reports, each report with rubric records
// and pictures (about 100,000 items): WriteIndex and ParseIndex beside a plain
// TSyncBinaryWriter / TSyncBinaryReader pass that writes and reads the same values of every
// item in one block layout, without the meta tree.
#include "DropBoxFormatFixture.h"

#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/diary/DropBoxFormat.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace synchronisation;
using namespace dropboxtest;
using platform::rtl::TMemoryStream;

namespace {

// Splits the cost of writing and parsing the index into parts by timing reduced passes over the
// same data. Folder is built once, on the first call of folder(): it makes the meta tree, flattens
// it into Plain items and Value records, and keeps the finished index and plain bytes. The write
// cases start from the tree or the Plain items, the read cases from the bytes, and
// BM_BuildTreeFromValues from the Values. The cases only read this shared state and fetch it
// before their loops, so that its making is not timed.
struct Plain
{
    std::int32_t Tag;
    std::int32_t Sort;
    QString GuID;
    double My;
    double Pc;
    QString Text;
};

// 50 books of 200 reports with four rubrics of one record and one picture each.
TreeOptions benchOptions()
{
    // By these numbers there are 50 * 200 = 10,000 reports and 10,000 * 4 = 40,000 records with as
    // many pictures, 90,050 items with the books.
    TreeOptions options;
    options.Books = 50;
    options.ReportsPerBook = 200;
    options.RubricsPerReport = 4;
    options.RecordsPerRubric = 1;
    options.PicturesPerRecord = 1;
    options.Everything = false;
    return options;
}

// One item of the tree as the parse takes it from the index, for building the tree
// straight from the values.
struct Value
{
    // Decides which fields count and under which parent the item is put when the tree is rebuilt.
    enum Kind { Book, Repo, Record, Picture } What = Book;
    std::int32_t TypeID = 0;
    std::int32_t Sort = 0;
    int Group = 0; // a record's group, as the report's child position
    QUuid GuID;
    double My = 0, Pc = 0;
    QString Text; // name of books and reports, caption of records and pictures
    QString Number;
    double Date = 0, From = 0, Till = 0;
    std::int32_t Closed = 0;
    // A book uses slots 0 and 1 for its text edits; a report uses 0 and 1 for the number edits and
    // 2 and 3 for the time edits.
    double Edits[4] = { 0, 0, 0, 0 };
    // Three pairs of My and Pc times, in the order vkRepoHerr, vkRepoLeit, vkRepoSige. A 0 in the
    // first slot of a pair means that the report has no such item.
    double Persons[6] = { 0, 0, 0, 0, 0, 0 };
};

struct Folder
{
    // The order matters: registration and year version come before the tree, both walks need the
    // finished tree, and writePlain reads the items that flatten has collected.
    Folder()
    {
        registerDiary();
        TAppContext::YearVersion = 2022;
        root.reset(TSyncMetaItem::CreateRoot(nullptr));
        buildTree(root.get(), benchOptions());
        flatten(root.get());
        collect(root.get(), 0);
        TDropBoxRecordCache cache;
        index = TDropBoxFormats(cache, nullptr).WriteIndex(root.get());
        plain = writePlain();
    }

    // Every item the index lists, in tree order.
    void flatten(TSyncMetaItem *Item)
    {
        const std::int32_t type = Item->TypeID();
        // Nodes of other types, such as the root, are not recorded, but their children are still
        // visited. The range test relies on the record types lying between vkWitterung and
        // vkSonstige. plainItem repeats this condition, and the two must stay alike for both plain
        // writes to cover the same items.
        const bool listed = type == vkBook || type == vkRepo || type == vkBild
            || (type >= vkWitterung && type <= vkSonstige);
        if (listed)
            items.push_back({ type, Item->Sort(), GuIDToText(Item->GuID()), Item->MyEditTime(),
                Item->PcEditTime(), Item->DisplayText() });
        for (int i = 0; i < Item->ItemCount(); ++i)
            flatten(Item->Items(i));
    }

    // Records the values parent first: a book before its reports, a report before its records, a
    // record before its pictures. BM_BuildTreeFromValues depends on this order, because a Value
    // holds no link to its parent.
    void collect(TSyncMetaItem *Item, int Group)
    {
        const std::int32_t type = Item->TypeID();
        if (auto *book = dynamic_cast<TSyncMetaBook *>(Item)) {
            Value v;
            v.What = Value::Book;
            v.Sort = book->Sort();
            v.GuID = book->GuID();
            v.Text = book->Name();
            v.Number = book->ProjektNummer();
            v.Edits[0] = book->MyTextEdit().GetValue();
            v.Edits[1] = book->PcTextEdit().GetValue();
            values.push_back(v);
        } else if (auto *repo = dynamic_cast<TSyncMetaRepo *>(Item)) {
            Value v;
            v.What = Value::Repo;
            v.Sort = repo->Sort();
            v.GuID = repo->GuID();
            v.My = repo->MyEditTime();
            v.Pc = repo->PcEditTime();
            v.Text = repo->SortName();
            v.Date = repo->Date();
            v.From = repo->From();
            v.Till = repo->Till();
            v.Closed = repo->Closed() ? 1 : 0;
            v.Edits[0] = repo->MyNumEdit().GetValue();
            v.Edits[1] = repo->PcNumEdit().GetValue();
            v.Edits[2] = repo->MyErfEdit().GetValue();
            v.Edits[3] = repo->PcErfEdit().GetValue();
            const std::int32_t persons[3] = { vkRepoHerr, vkRepoLeit, vkRepoSige };
            for (int i = 0; i < 3; ++i) {
                // A missing person leaves its pair at 0, which the rebuild takes as absent.
                if (TSyncMetaItem *person = childOfType(repo->AlgeItem(), persons[i])) {
                    v.Persons[2 * i] = person->MyEditTime();
                    v.Persons[2 * i + 1] = person->PcEditTime();
                }
            }
            values.push_back(v);
            // The child's position is handed down as Group: a record below Items(3) gets Group 3
            // and is later created under Items(3) of the new report. Child 0 is not walked.
            for (int i = 1; i < repo->ItemCount(); ++i)
                for (TDataClassNodeBase *child : repo->Items(i)->ItemNodes())
                    collect(static_cast<TSyncMetaItem *>(child), i);
            // The children have been visited with their own group; going on to the loop at the end
            // would record them a second time.
            return;
        } else if (type == vkBild || (type >= vkWitterung && type <= vkSonstige)) {
            // A picture of the rubric itself goes in as its records do.
            const bool inGroup = Item->Parent()->TypeID() >= vkMetaRubrikAlge
                && Item->Parent()->TypeID() <= vkMetaRubrikLast;
            Value v;
            // Only a picture outside a rubric counts as Picture and is later hung on the latest
            // record. One directly in a rubric becomes a Record, so that it is placed by its
            // Group.
            v.What = type == vkBild && !inGroup ? Value::Picture : Value::Record;
            v.TypeID = type;
            v.Sort = Item->Sort();
            v.Group = Group;
            v.GuID = Item->GuID();
            v.My = Item->MyEditTime();
            v.Pc = Item->PcEditTime();
            v.Text = Item->DisplayText();
            values.push_back(v);
        }
        for (TDataClassNodeBase *child : Item->ItemNodes())
            collect(static_cast<TSyncMetaItem *>(child), Group);
    }

    QByteArray writePlain() const
    {
        TMemoryStream stream;
        {
            // The inner scope destroys the writer before the stream's data is taken, so nothing it
            // does at its end is missed.
            TSyncBinaryWriter writer(2015.0f, &stream);
            for (const Plain &p : items) {
                // Each item takes three blocks: one tagged with its type, one with the time stamps
                // and an empty one, 610000, that tells BM_PlainRead that the item is complete.
                writer.AddBlock(p.Tag);
                writer.WriteInt32(p.Sort);
                writer.WriteString(p.GuID);
                writer.WriteDateTime(p.My);
                writer.WriteDateTime(p.Pc);
                writer.WriteString(p.Text);
                // A filler that BM_PlainRead reads and drops; both sides must keep it, or the
                // fields no longer line up.
                writer.WriteInt64(0);
                writer.AddBlock(601000);
                writer.WriteTimeStamp(p.My, true);
                writer.WriteTimeStamp(p.Pc, true);
                writer.AddBlock(610000);
            }
            writer.EndBlock();
        }
        return stream.Data();
    }

    std::unique_ptr<TSyncMetaItem> root;
    std::vector<Plain> items;
    std::vector<Value> values;
    QByteArray index;
    QByteArray plain;
};

Folder &folder()
{
    static Folder f;
    return f;
}

void counters(benchmark::State &State)
{
    // The sizes come from the shared folder and not from the case's own output, so they are the
    // same for every case.
    State.counters["items"] = double(folder().items.size());
    State.counters["index_bytes"] = double(folder().index.size());
    State.counters["plain_bytes"] = double(folder().plain.size());
}

void BM_WriteIndex(benchmark::State &State)
{
    Folder &f = folder();
    // Cache and formats outlive the loop, so later passes work with whatever the first one left in
    // the cache.
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    for (auto _ : State) {
        QByteArray bytes = formats.WriteIndex(f.root.get());
        benchmark::DoNotOptimize(bytes.data());
    }
    counters(State);
}

void BM_PlainWrite(benchmark::State &State)
{
    Folder &f = folder();
    for (auto _ : State) {
        QByteArray bytes = f.writePlain();
        benchmark::DoNotOptimize(bytes.data());
    }
    counters(State);
}

// The plain pass straight from the tree: the walk over every item, the GUID and display
// texts made per item, the same uniform blocks as the plain pass.
void plainItem(TSyncBinaryWriter &Writer, TSyncMetaItem *Item)
{
    const std::int32_t type = Item->TypeID();
    if (type == vkBook || type == vkRepo || type == vkBild || (type >= vkWitterung && type <= vkSonstige)) {
        Writer.AddBlock(type);
        Writer.WriteInt32(Item->Sort());
        Writer.WriteString(GuIDToText(Item->GuID()));
        Writer.WriteDateTime(Item->MyEditTime());
        Writer.WriteDateTime(Item->PcEditTime());
        Writer.WriteString(Item->DisplayText());
        Writer.WriteInt64(0);
        Writer.AddBlock(601000);
        Writer.WriteTimeStamp(Item->MyEditTime(), true);
        Writer.WriteTimeStamp(Item->PcEditTime(), true);
        Writer.AddBlock(610000);
    }
    // Unlike BM_PlainWrite, which has its texts ready, this walk makes them inside the timed loop;
    // the difference between the two is the cost of the tree access.
    for (TDataClassNodeBase *child : Item->ItemNodes())
        plainItem(Writer, static_cast<TSyncMetaItem *>(child));
}

void BM_PlainWriteFromTree(benchmark::State &State)
{
    Folder &f = folder();
    for (auto _ : State) {
        TMemoryStream stream;
        {
            TSyncBinaryWriter writer(2015.0f, &stream);
            plainItem(writer, f.root.get());
            // Ended here and not in plainItem, which cannot tell whether its item is the last.
            writer.EndBlock();
        }
        benchmark::DoNotOptimize(stream.Data().data());
    }
    counters(State);
}

void BM_ParseIndex(benchmark::State &State)
{
    Folder &f = folder();
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    for (auto _ : State) {
        // Every pass needs an empty root, as the parse adds its items below the one it is given.
        std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
        TMemoryStream stream(f.index);
        formats.ParseIndex(stream, root.get());
        benchmark::DoNotOptimize(root.get());
        State.PauseTiming();
        // Freed by hand while the clock stands; left to the end of the scope, the destruction of
        // the whole tree would be timed too.
        root.reset();
        State.ResumeTiming();
    }
    counters(State);
}

// Freeing the tree ParseIndex made, which the parse above leaves out of its time: every item
// taken out of its parent and its hash node's index and given back to the pool.
void BM_FreeParsedTree(benchmark::State &State)
{
    Folder &f = folder();
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    for (auto _ : State) {
        // The reverse of BM_ParseIndex: the parse is kept out of the time and only the reset is
        // measured.
        State.PauseTiming();
        std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
        TMemoryStream stream(f.index);
        formats.ParseIndex(stream, root.get());
        State.ResumeTiming();
        root.reset();
        benchmark::DoNotOptimize(root.get());
    }
    counters(State);
}

// The same meta tree made directly, without a file: what building the items costs alone.
void BM_BuildTree(benchmark::State &State)
{
    // Called for its effect alone: it registers the diary types and sets the year version before
    // buildTree runs, also when this case is run alone, and keeps that work out of the loop.
    folder();
    const TreeOptions options = benchOptions();
    for (auto _ : State) {
        std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
        buildTree(root.get(), options);
        benchmark::DoNotOptimize(root.get());
        State.PauseTiming();
        root.reset();
        State.ResumeTiming();
    }
    counters(State);
}

// The tree ParseIndex makes, built straight from the values it reads, with the same
// constructors and setters and no file: the part of the parse the reading does not decide.
void BM_BuildTreeFromValues(benchmark::State &State)
{
    Folder &f = folder();
    for (auto _ : State) {
        std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
        TSyncMetaItem *books = TSyncMetaItem::CreateDummy(root.get(), vkMetaBooks, 0, 0);
        // The latest book, report and record serve as parents for the values that follow, which
        // works only because collect stores parents first.
        TSyncMetaBook *book = nullptr;
        TSyncMetaRepo *repo = nullptr;
        TSyncMetaItem *record = nullptr;
        for (const Value &v : f.values) {
            switch (v.What) {
            case Value::Book:
                book = newBook(books, vkBook, v.Sort, v.GuID, v.Text);
                book->SetProjektNummer(v.Number);
                book->SetTextEdits(v.Edits[0], v.Edits[1]);
                book->SetHasDataEx2(true);
                break;
            case Value::Repo:
                // Nothing here deletes the report: it belongs to the tree through the parent
                // passed first, and goes when the root is reset.
                repo = new TSyncMetaRepo(book->RepsRoot(), 0, v.Sort, v.My, v.Pc, v.GuID, v.Text,
                    v.Date, v.From, v.Till, v.Closed, 0);
                repo->SetNumEdits(v.Edits[0], v.Edits[1]);
                repo->SetTimeEdits(v.Edits[2], v.Edits[3]);
                repo->SetHasDataEx1(true);
                if (v.Persons[0] != 0)
                    CreateRepoHerrItem(repo->AlgeItem(), 0, v.Persons[0], v.Persons[1]);
                if (v.Persons[2] != 0)
                    CreateRepoLeitItem(repo->AlgeItem(), 0, v.Persons[2], v.Persons[3]);
                if (v.Persons[4] != 0)
                    CreateRepoSigeItem(repo->AlgeItem(), 0, v.Persons[4], v.Persons[5]);
                break;
            case Value::Record:
                // The report's child groups exist as soon as it is constructed, so Group can be
                // used as an index at once.
                record = TSyncMetaItem::CreateItem(
                    repo->Items(v.Group), v.TypeID, 0, v.Sort, v.My, v.Pc, v.GuID, v.Text);
                break;
            case Value::Picture:
                // The record pointer stays unchanged, so several pictures in a row end up under
                // the same record.
                TSyncMetaItem::CreateItem(record, vkBild, 0, v.Sort, v.My, v.Pc, v.GuID, v.Text);
                break;
            }
        }
        benchmark::DoNotOptimize(root.get());
        State.PauseTiming();
        root.reset();
        State.ResumeTiming();
    }
    counters(State);
}

void BM_PlainRead(benchmark::State &State)
{
    Folder &f = folder();
    for (auto _ : State) {
        std::vector<Plain> items;
        TMemoryStream stream(f.plain);
        TSyncBinaryReader reader(&stream);
        // The braces zero the numbers, which have no initialisers of their own in Plain.
        Plain current {};
        while (reader.NextBlock()) {
            switch (reader.BlockTag()) {
            case 601000:
                // Replaces the two times read from the item's first block; writePlain stored the
                // same values in both places.
                current.My = reader.ReadTimeStamp();
                current.Pc = reader.ReadTimeStamp();
                break;
            case 610000:
                items.push_back(std::move(current));
                // Moving from current empties at most its strings; the new value also clears the
                // numbers, so nothing carries over into the next item.
                current = Plain {};
                break;
            // Any other tag is taken as an item's type, so no item type may equal 601000 or
            // 610000.
            default:
                current.Tag = reader.BlockTag();
                current.Sort = reader.ReadInt32();
                current.GuID = reader.ReadString();
                current.My = reader.ReadDateTime();
                current.Pc = reader.ReadDateTime();
                current.Text = reader.ReadString();
                reader.ReadInt64();
                break;
            }
        }
        benchmark::DoNotOptimize(items.data());
    }
    counters(State);
}

} // namespace

// With no fixed count, the library chooses the iterations for each case and may call its function
// several times; the static folder is still built only once.
BENCHMARK(BM_WriteIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteFromTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeParsedTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTreeFromValues)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
