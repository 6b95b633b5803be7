#include "db/ResultRows.h"

#include <cstdlib>

namespace db {

namespace {

// A few freed blocks kept per thread for the next results. Most results are a row or two, and
// a block given back to the allocator right after each small query made the heap grow and
// shrink again (two system calls and fresh pages per query).
constexpr int KeptBlocks = 4;

// Set when the thread's kept blocks are gone (its thread-local objects are being destroyed):
// blocks given back after that go straight to the allocator.
thread_local bool keptBlocksGone = false;

struct TKeptBlocks
{
    void *Blocks[KeptBlocks] = {};
    int Count = 0;

    ~TKeptBlocks()
    {
        for (int i = 0; i < Count; ++i)
            ::operator delete(Blocks[i]);
        Count = 0;
        keptBlocksGone = true;
    }
};

thread_local TKeptBlocks keptBlocks;

} // namespace

void TResultRows::TBlockFree::operator()(TCell *cells) const
{
    if (!keptBlocksGone && keptBlocks.Count < KeptBlocks) {
        keptBlocks.Blocks[keptBlocks.Count++] = cells;
        return;
    }
    ::operator delete(cells);
}

void TResultRows::addBlock()
{
    // Raw memory: the cells are made one by one as they are appended.
    void *memory = !keptBlocksGone && keptBlocks.Count > 0
        ? keptBlocks.Blocks[--keptBlocks.Count]
        : ::operator new(BlockSize * sizeof(TCell));
    TBlock block(static_cast<TCell *>(memory));
    FBlocks.push_back(std::move(block));
    FNext = FBlocks.back().get();
    FFree = BlockSize;
}

void TResultRows::Reset(int columnCount)
{
    FColumnCount = columnCount;
    FBlocks.clear();
    FNext = nullptr;
    FFree = 0;
    FBytes.release();
    FVariants.clear();
    FVariants.shrink_to_fit();
}

void TResultRows::Restart()
{
    if (FBlocks.empty())
        return;
    FBlocks.resize(1);
    FNext = FBlocks.front().get();
    FFree = BlockSize;
    FBytes.clear();
    FVariants.clear();
}

void TResultRows::TByteStore::grow(size_t count)
{
    // At least doubled, so that appending stays linear.
    constexpr size_t smallest = 4096;
    size_t capacity = FCapacity < smallest ? smallest : FCapacity * 2;
    if (capacity - FSize < count)
        capacity = FSize + count;
    void *grown = std::realloc(FData, capacity);
    if (!grown)
        throw std::bad_alloc();
    FData = static_cast<char *>(grown);
    FCapacity = capacity;
}

TResultRows::TCell TResultRows::variantCell(const QVariant &value)
{
    TCell c;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        break;
    case QMetaType::LongLong:
        c.Kind = rkInteger;
        c.Integer = value.value<qlonglong>();
        break;
    case QMetaType::Double:
        c.Kind = rkFloat;
        c.Float = value.value<double>();
        break;
    default:
        c.Kind = rkVariant;
        c.Offset = qsizetype(FVariants.size());
        FVariants.push_back(value);
        break;
    }
    return c;
}

void TResultRows::AppendVariant(const QVariant &value)
{
    appendCell(variantCell(value));
}

QString TResultRows::Text(int row, int column) const
{
    const TCell &c = cell(row, column);
    if (c.Size < 0)
        return QString();
    return QString::fromUtf8(FBytes.data() + c.Offset, c.Size);
}

QVariant TResultRows::Value(int row, int column) const
{
    const TCell &c = cell(row, column);
    switch (c.Kind) {
    case rkNull:
        return QVariant();
    case rkInteger:
        return QVariant(qlonglong(c.Integer));
    case rkFloat:
        return QVariant(c.Float);
    case rkText:
        return QVariant(Text(row, column));
    case rkBytes:
        return QVariant(c.Size < 0 ? QByteArray() : QByteArray(FBytes.data() + c.Offset, c.Size));
    case rkVariant:
        return FVariants[size_t(c.Offset)];
    }
    return QVariant();
}

void TResultRows::SetValue(int row, int column, const QVariant &value)
{
    // The replaced text or variant stays unused until the rows are reset.
    cell(row, column) = variantCell(value);
}

} // namespace db
