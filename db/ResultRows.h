#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace db {

// The rows of a result set, one value per column after the other. Numbers are kept as they
// are and texts and bytes as the engine delivered them (texts in UTF-8), so that a large
// result costs no QVariant per value; every other value is kept as a QVariant. Value()
// gives back exactly the QVariant the value was appended as (or the one the SQLite engine
// reads as: qlonglong, double, QString or QByteArray).
class TResultRows
{
public:
    enum TKind : uint8_t { rkNull, rkInteger, rkFloat, rkText, rkBytes, rkVariant };

    // Empties the rows (giving their memory back) and sets the number of values a row has.
    void Reset(int columnCount);
    // Empties the rows but keeps the first block and the buffers for the next rows, so that
    // a cursor that holds one row at a time allocates nothing per row.
    void Restart();
    int ColumnCount() const { return FColumnCount; }
    int RowCount() const { return FColumnCount > 0 ? int(cellCount() / FColumnCount) : 0; }

    // Appending: one call per column, a row after the other.
    void AppendNull() { appendCell(TCell()); }
    void AppendInteger(int64_t value)
    {
        TCell c;
        c.Kind = rkInteger;
        c.Integer = value;
        appendCell(c);
    }
    void AppendFloat(double value)
    {
        TCell c;
        c.Kind = rkFloat;
        c.Float = value;
        appendCell(c);
    }
    // UTF-8 text and raw bytes; a null pointer stands for no bytes.
    void AppendText(const char *utf8, int size) { appendCell(bytesCell(rkText, utf8, size)); }
    void AppendBytes(const void *data, int size)
    {
        appendCell(bytesCell(rkBytes, static_cast<const char *>(data), size));
    }
    void AppendVariant(const QVariant &value);

    // Reading the value of a column in a row. Integer and Float need a value of their kind.
    TKind Kind(int row, int column) const { return cell(row, column).Kind; }
    int64_t Integer(int row, int column) const { return cell(row, column).Integer; }
    double Float(int row, int column) const { return cell(row, column).Float; }
    // The text of an rkText value.
    QString Text(int row, int column) const;
    // The UTF-8 bytes of an rkText value as the engine delivered them, without a copy (a null
    // view for the null text); valid until the rows are reset or restarted.
    QByteArrayView TextBytes(int row, int column) const
    {
        const TCell &c = cell(row, column);
        return c.Size < 0 ? QByteArrayView() : QByteArrayView(FBytes.data() + c.Offset, c.Size);
    }
    QVariant Value(int row, int column) const;

    // Where a value's cell lies in memory, for a reader that asks the processor to fetch it
    // ahead of its use (four cells share a cache line); nothing is read there.
    const void *CellAddress(int row, int column) const { return &cell(row, column); }
    // Replaces a value (a posted edit).
    void SetValue(int row, int column, const QVariant &value);

private:
    struct TCell
    {
        union {
            int64_t Integer = 0;
            double Float;
            // Texts and bytes: position in FBytes; variants: position in FVariants.
            qsizetype Offset;
        };
        // Texts and bytes: their length, or -1 for the null text or byte array.
        int32_t Size = 0;
        TKind Kind = rkNull;
    };
    // Cells are never destroyed one by one: their blocks are given back whole.
    static_assert(std::is_trivially_destructible_v<TCell>);

    // The cells are kept in blocks of a fixed size: a growing result never moves (or touches
    // again) the rows read so far. A block's cells come into being as they are appended.
    static constexpr size_t BlockSize = 4096;
    struct TBlockFree
    {
        void operator()(TCell *cells) const;
    };
    using TBlock = std::unique_ptr<TCell, TBlockFree>;

    size_t cellCount() const { return FBlocks.size() * BlockSize - FFree; }
    void appendCell(const TCell &c)
    {
        if (FFree == 0) [[unlikely]]
            addBlock();
        new (FNext) TCell(c);
        ++FNext;
        --FFree;
    }
    void addBlock();
    const TCell &cell(int row, int column) const
    {
        const size_t index = size_t(row) * size_t(FColumnCount) + size_t(column);
        return FBlocks[index / BlockSize].get()[index % BlockSize];
    }
    TCell &cell(int row, int column)
    {
        return const_cast<TCell &>(std::as_const(*this).cell(row, column));
    }
    // A cell for a value of any kind; texts and bytes go to FBytes, variants to FVariants.
    TCell variantCell(const QVariant &value);
    TCell bytesCell(TKind kind, const char *data, int size)
    {
        TCell c;
        c.Kind = kind;
        c.Offset = qsizetype(FBytes.size());
        c.Size = data ? size : -1;
        if (data)
            FBytes.append(data, size_t(size));
        return c;
    }

    // Bytes one after the other in one buffer, appended inline: a large result appends
    // hundreds of thousands of short texts. The buffer grows by realloc, which moves a large
    // buffer by remapping its pages instead of copying them. Its data pointer is never null.
    class TByteStore
    {
    public:
        TByteStore() = default;
        ~TByteStore() { std::free(FData); }
        TByteStore(TByteStore &&other) noexcept { swap(other); }
        TByteStore &operator=(TByteStore &&other) noexcept
        {
            TByteStore gone(std::move(other));
            swap(gone);
            return *this;
        }
        TByteStore(const TByteStore &) = delete;
        TByteStore &operator=(const TByteStore &) = delete;

        const char *data() const { return FData ? FData : ""; }
        size_t size() const { return FSize; }
        void append(const char *bytes, size_t count)
        {
            if (count == 0)
                return;
            if (FCapacity - FSize < count) [[unlikely]]
                grow(count);
            std::memcpy(FData + FSize, bytes, count);
            FSize += count;
        }
        // Empties the buffer; release also gives its memory back.
        void clear() { FSize = 0; }
        void release() { TByteStore().swap(*this); }

    private:
        void grow(size_t count);
        void swap(TByteStore &other) noexcept
        {
            std::swap(FData, other.FData);
            std::swap(FSize, other.FSize);
            std::swap(FCapacity, other.FCapacity);
        }

        char *FData = nullptr;
        size_t FSize = 0;
        size_t FCapacity = 0;
    };

    int FColumnCount = 0;
    std::vector<TBlock> FBlocks;
    // Where the next cell goes in the last block, and how many cells that block has left.
    TCell *FNext = nullptr;
    size_t FFree = 0;
    // All texts and bytes one after the other (its data pointer is never null, so that empty
    // texts stay apart from null ones).
    TByteStore FBytes;
    std::vector<QVariant> FVariants;
};

} // namespace db
