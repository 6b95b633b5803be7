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
    TreeOptions options;
    options.Books = 50;
    options.ReportsPerBook = 200;
    options.RubricsPerReport = 4;
    options.RecordsPerRubric = 1;
    options.PicturesPerRecord = 1;
    options.Everything = false;
    return options;
}

struct Folder
{
    Folder()
    {
        registerDiary();
        TAppContext::YearVersion = 2022;
        root.reset(TSyncMetaItem::CreateRoot(nullptr));
        buildTree(root.get(), benchOptions());
        flatten(root.get());
        TDropBoxRecordCache cache;
        index = TDropBoxFormats(cache, nullptr).WriteIndex(root.get());
        plain = writePlain();
    }

    // Every item the index lists, in tree order.
    void flatten(TSyncMetaItem *Item)
    {
        const std::int32_t type = Item->TypeID();
        const bool listed = type == vkBook || type == vkRepo || type == vkBild
            || (type >= vkWitterung && type <= vkSonstige);
        if (listed)
            items.push_back({ type, Item->Sort(), GuIDToText(Item->GuID()), Item->MyEditTime(),
                Item->PcEditTime(), Item->DisplayText() });
        for (int i = 0; i < Item->ItemCount(); ++i)
            flatten(Item->Items(i));
    }

    QByteArray writePlain() const
    {
        TMemoryStream stream;
        {
            TSyncBinaryWriter writer(2015.0f, &stream);
            for (const Plain &p : items) {
                writer.AddBlock(p.Tag);
                writer.WriteInt32(p.Sort);
                writer.WriteString(p.GuID);
                writer.WriteDateTime(p.My);
                writer.WriteDateTime(p.Pc);
                writer.WriteString(p.Text);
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
    State.counters["items"] = double(folder().items.size());
    State.counters["index_bytes"] = double(folder().index.size());
    State.counters["plain_bytes"] = double(folder().plain.size());
}

void BM_WriteIndex(benchmark::State &State)
{
    Folder &f = folder();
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
        std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
        TMemoryStream stream(f.index);
        formats.ParseIndex(stream, root.get());
        benchmark::DoNotOptimize(root.get());
        State.PauseTiming();
        root.reset();
        State.ResumeTiming();
    }
    counters(State);
}

// The same meta tree made directly, without a file: what building the items costs alone.
void BM_BuildTree(benchmark::State &State)
{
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

void BM_PlainRead(benchmark::State &State)
{
    Folder &f = folder();
    for (auto _ : State) {
        std::vector<Plain> items;
        TMemoryStream stream(f.plain);
        TSyncBinaryReader reader(&stream);
        Plain current {};
        while (reader.NextBlock()) {
            switch (reader.BlockTag()) {
            case 601000:
                current.My = reader.ReadTimeStamp();
                current.Pc = reader.ReadTimeStamp();
                break;
            case 610000:
                items.push_back(std::move(current));
                current = Plain {};
                break;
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

BENCHMARK(BM_WriteIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteFromTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
