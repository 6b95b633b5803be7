#include "db/ResultRows.h"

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
    FBytes.clear();
    FBytes.shrink_to_fit();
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

TResultRows::TCell TResultRows::bytesCell(TKind kind, const char *data, int size)
{
    TCell c;
    c.Kind = kind;
    c.Offset = qsizetype(FBytes.size());
    c.Size = data ? size : -1;
    if (data)
        FBytes.append(data, size_t(size));
    return c;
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

void TResultRows::AppendText(const char *utf8, int size)
{
    appendCell(bytesCell(rkText, utf8, size));
}

void TResultRows::AppendBytes(const void *data, int size)
{
    appendCell(bytesCell(rkBytes, static_cast<const char *>(data), size));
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
