#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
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

    // Empties the rows and sets the number of values a row has.
    void Reset(int columnCount);
    int ColumnCount() const { return FColumnCount; }
    int RowCount() const { return FColumnCount > 0 ? int(FCells.size() / FColumnCount) : 0; }

    // Appending: one call per column, a row after the other.
    void AppendNull();
    void AppendInteger(int64_t value);
    void AppendFloat(double value);
    // UTF-8 text and raw bytes; a null pointer stands for no bytes.
    void AppendText(const char *utf8, int size);
    void AppendBytes(const void *data, int size);
    void AppendVariant(const QVariant &value);

    // Reading the value of a column in a row. Integer and Float need a value of their kind.
    TKind Kind(int row, int column) const { return cell(row, column).Kind; }
    int64_t Integer(int row, int column) const { return cell(row, column).Integer; }
    double Float(int row, int column) const { return cell(row, column).Float; }
    // The text of an rkText value.
    QString Text(int row, int column) const;
    QVariant Value(int row, int column) const;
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

    const TCell &cell(int row, int column) const
    {
        return FCells.at(qsizetype(row) * FColumnCount + column);
    }
    TCell &cell(int row, int column) { return FCells[qsizetype(row) * FColumnCount + column]; }
    // A cell for a value of any kind; texts and bytes go to FBytes, variants to FVariants.
    TCell variantCell(const QVariant &value);
    TCell bytesCell(TKind kind, const char *data, int size);

    int FColumnCount = 0;
    // A QList grows by reallocating its block in place where it can, which spares copying
    // (and touching fresh memory for) the rows read so far.
    QList<TCell> FCells;
    QByteArray FBytes;
    std::vector<QVariant> FVariants;
};

} // namespace db
