/*
 * Fills TResultRows cell by cell and reads it back, comparing kind, value, type and nullness with
 * what went in. Reset sets the column count, the Append calls then fill rows from left to right,
 * and reads address a cell by row and column. Most tests drive the container directly with fixed
 * or seeded random data, one of them on several threads at once; another reads values through a
 * real SQLite query. expectSame is the shared comparison, stricter than QVariant equality.
 */
#include "DbTestSupport.h"

#include "db/DatabaseHandler.h"
#include "db/ResultRows.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace db;

namespace {

// One value to store: how it is appended, and the kind and QVariant it must read back as. The name
// only labels failure messages.
struct Stored
{
    const char *name;
    std::function<void(TResultRows &)> append;
    TResultRows::TKind kind;
    QVariant value;
};

// The length is given because the first byte is zero: read as a C string, the literal would end
// there and leave an empty array.
const QByteArray bytesWithZero("\0\xff", 2);

// Pairs each append call with its expected result. The variant cases show the rule for
// AppendVariant: qlonglong, double and an empty variant become the plain integer, float and null
// kinds, while int, text, date-time and VarNull() stay whole as rkVariant.
std::vector<Stored> storedCases()
{
    // These three characters take 2, 3 and 4 bytes in UTF-8, so 9 bytes must decode to 4 UTF-16
    // units. The lambda below captures the array by value, since it runs after this function has
    // returned.
    const QByteArray utf8 = QStringLiteral("Ä€\U0001D11E").toUtf8();
    return {
        { "null", [](TResultRows &r) { r.AppendNull(); }, TResultRows::rkNull, QVariant() },
        { "smallest integer",
            [](TResultRows &r) { r.AppendInteger(std::numeric_limits<int64_t>::min()); },
            TResultRows::rkInteger, QVariant(qlonglong(std::numeric_limits<int64_t>::min())) },
        { "float", [](TResultRows &r) { r.AppendFloat(-2.5e300); }, TResultRows::rkFloat,
            QVariant(-2.5e300) },
        { "text beyond Latin-1",
            [utf8](TResultRows &r) { r.AppendText(utf8.constData(), int(utf8.size())); },
            TResultRows::rkText, QVariant(QStringLiteral("Ä€\U0001D11E")) },
        { "empty text", [](TResultRows &r) { r.AppendText("", 0); }, TResultRows::rkText,
            QVariant(QString(QLatin1String(""))) },
        { "text without bytes", [](TResultRows &r) { r.AppendText(nullptr, 0); },
            TResultRows::rkText, QVariant(QString()) },
        { "bytes with a zero",
            [](TResultRows &r) {
                r.AppendBytes(bytesWithZero.constData(), int(bytesWithZero.size()));
            },
            TResultRows::rkBytes, QVariant(bytesWithZero) },
        { "no bytes", [](TResultRows &r) { r.AppendBytes(nullptr, 0); }, TResultRows::rkBytes,
            QVariant(QByteArray()) },
        { "qlonglong variant", [](TResultRows &r) { r.AppendVariant(qlonglong(7)); },
            TResultRows::rkInteger, QVariant(qlonglong(7)) },
        { "double variant", [](TResultRows &r) { r.AppendVariant(0.25); }, TResultRows::rkFloat,
            QVariant(0.25) },
        { "empty variant", [](TResultRows &r) { r.AppendVariant(QVariant()); }, TResultRows::rkNull,
            QVariant() },
        { "32-bit integer variant keeps its type", [](TResultRows &r) { r.AppendVariant(5); },
            TResultRows::rkVariant, QVariant(5) },
        { "text variant", [](TResultRows &r) { r.AppendVariant(QStringLiteral("x")); },
            TResultRows::rkVariant, QVariant(QStringLiteral("x")) },
        { "SQL NULL variant", [](TResultRows &r) { r.AppendVariant(VarNull()); },
            TResultRows::rkVariant, VarNull() },
        { "date-time variant",
            [](TResultRows &r) {
                // A leap day with 999 milliseconds, so a loss of the fraction or a shifted date
                // fails the comparison.
                r.AppendVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 999)));
            },
            TResultRows::rkVariant,
            QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 999))) },
    };
}

// Compares type as well as value, because QVariant equality converts between number types: an int
// 5 equals a qlonglong 5, and a lost type would go unnoticed.
void expectSame(const QVariant &actual, const QVariant &expected, const char *name)
{
    EXPECT_EQ(actual.typeId(), expected.typeId()) << name;
    EXPECT_EQ(actual, expected) << name;
    // Qt treats a null string and an empty one as equal, so the difference between "empty text"
    // and "text without bytes" needs a check of its own.
    if (expected.typeId() == QMetaType::QString) {
        EXPECT_EQ(actual.toString().isNull(), expected.toString().isNull()) << name;
    }
    // The same holds for byte arrays, where null and empty also compare equal.
    if (expected.typeId() == QMetaType::QByteArray) {
        EXPECT_EQ(actual.toByteArray().isNull(), expected.toByteArray().isNull()) << name;
    }
}

} // namespace

TEST(ResultRowsTest, EveryValueComesBackAsItWasAppended)
{
    // The same values in two rows, the second in reverse order, so that a mixed-up row or
    // column position shows.
    const std::vector<Stored> cases = storedCases();
    // One column per case, so a pass over the list fills exactly one row.
    const int n = int(cases.size());
    TResultRows rows;
    rows.Reset(n);
    for (const Stored &c : cases)
        c.append(rows);
    for (auto it = cases.rbegin(); it != cases.rend(); ++it)
        it->append(rows);
    ASSERT_EQ(rows.RowCount(), 2);
    for (int i = 0; i < n; ++i) {
        const Stored &c = cases[size_t(i)];
        // With 15 cases, case 3 is expected at row 0, column 3 and again at row 1, column 14 - 3 =
        // 11.
        for (const auto &[row, column] : { std::pair { 0, i }, std::pair { 1, n - 1 - i } }) {
            EXPECT_EQ(rows.Kind(row, column), c.kind) << c.name;
            expectSame(rows.Value(row, column), c.value, c.name);
            // Text() is compared only for cells of kind rkText; the "text variant" case holds a
            // string too, but under rkVariant.
            if (c.kind == TResultRows::rkText) {
                EXPECT_EQ(rows.Text(row, column), c.value.toString()) << c.name;
            }
        }
    }
}

TEST(ResultRowsTest, ALargeResultKeepsEveryRowInPlace)
{
    // Three columns do not divide the rows' storage blocks evenly, so rows straddle them.
    const int rowCount = 20000;
    TResultRows rows;
    rows.Reset(3);
    for (int i = 0; i < rowCount; ++i) {
        const QByteArray text = QByteArray::number(i);
        rows.AppendInteger(i);
        rows.AppendText(text.constData(), int(text.size()));
        // Quarters are exact in binary floating point, so the plain equality below is valid for
        // every row.
        rows.AppendFloat(i / 4.0);
    }
    ASSERT_EQ(rows.RowCount(), rowCount);
    for (int i = 0; i < rowCount; ++i) {
        // The asserts end the test at the first wrong cell; a shifted row would otherwise report
        // thousands of failures.
        ASSERT_EQ(rows.Integer(i, 0), i) << i;
        ASSERT_EQ(rows.Text(i, 1), QString::number(i)) << i;
        ASSERT_EQ(rows.Float(i, 2), i / 4.0) << i;
    }
}

// Freed storage blocks are kept for the next results of the thread: results that live at the
// same time, results of several sizes and results freed on another thread than the one that
// filled them each keep exactly their own rows.
TEST(ResultRowsTest, ResultsOnSeveralThreadsKeepTheirOwnRowsAsStorageIsReused)
{
    constexpr int Threads = 4;
    std::vector<std::unique_ptr<TResultRows>> handedOver(Threads);
    // Each thread writes only its own element and the main thread reads after the joins, so no
    // lock is needed.
    std::vector<std::string> failures(Threads);
    // Every cell value follows from seed and row: seed 3002, row 5 holds 300200005. Counts stay
    // below 100000, so different seeds never share a value and a foreign row is recognised. The
    // largest seed used is 3300, which keeps the product within int.
    const auto fill = [](TResultRows &rows, int seed, int count) {
        rows.Reset(2);
        for (int i = 0; i < count; ++i) {
            const QByteArray text = QByteArray::number(seed * 100000 + i);
            rows.AppendInteger(seed * 100000 + i);
            rows.AppendText(text.constData(), int(text.size()));
        }
    };
    // Recomputes what fill wrote. The count is compared first, so a short result is reported
    // instead of being read past its end.
    const auto intact = [](const TResultRows &rows, int seed, int count) {
        if (rows.RowCount() != count)
            return false;
        for (int i = 0; i < count; ++i)
            if (rows.Integer(i, 0) != seed * 100000 + i
                || rows.Text(i, 1) != QString::number(seed * 100000 + i))
                return false;
        return true;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            // A fixed seed per thread repeats the same sizes and frees in every run; only the
            // interleaving of the threads varies.
            std::mt19937 random(unsigned(1234 + t));
            // Results still alive, each with the seed and count needed to check it later.
            std::vector<std::pair<std::unique_ptr<TResultRows>, std::pair<int, int>>> live;
            for (int round = 0; round < 300; ++round) {
                // Up to three results alive at once, of a row, a block's worth or several blocks.
                const int sizes[] = { 1, 2, 2047, 2048, 2049, 6000 };
                const int count = sizes[random() % 6];
                const int seed = t * 1000 + round;
                auto rows = std::make_unique<TResultRows>();
                fill(*rows, seed, count);
                live.emplace_back(std::move(rows), std::pair(seed, count));
                // A fourth result always forces one out, so at most three are carried into the
                // next round. Below that, a random bit decides.
                if (live.size() > 3 || random() % 2) {
                    // The victim is picked at random, so blocks are given back in another order
                    // than they were taken.
                    const size_t gone = random() % live.size();
                    if (!intact(*live[gone].first, live[gone].second.first, live[gone].second.second))
                        failures[size_t(t)] = "rows changed before they were freed";
                    live.erase(live.begin() + std::ptrdiff_t(gone));
                }
                if (round % 50 == 0) {
                    // Reused in place: Restart keeps the first block, Reset gives all back.
                    TResultRows again;
                    // 5000 rows first, then 3 rows under the next seed: rows left over from the
                    // first fill would show as a wrong count or wrong values.
                    fill(again, seed, 5000);
                    again.Restart();
                    again.Reset(2);
                    fill(again, seed + 1, 3);
                    if (!intact(again, seed + 1, 3))
                        failures[size_t(t)] = "a restarted result kept old rows";
                }
            }
            // The survivors are checked here; they are freed when the vector goes out of scope at
            // the end of the thread.
            for (auto &[rows, key] : live)
                if (!intact(*rows, key.first, key.second))
                    failures[size_t(t)] = "rows changed before they were freed";
            // One result is freed by another thread.
            handedOver[size_t(t)] = std::make_unique<TResultRows>();
            fill(*handedOver[size_t(t)], t, 5000);
        });
    }
    // The joins must come before any read of failures or handedOver, which the threads write
    // without locking.
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(failures[size_t(t)], "") << "thread " << t;
        EXPECT_TRUE(intact(*handedOver[size_t(t)], t, 5000)) << "thread " << t;
        // Frees on the main thread what a worker filled. The result filled afterwards on this
        // thread must hold its own rows even if it gets those blocks.
        handedOver[size_t(t)].reset();
    }
    TResultRows after;
    fill(after, 7, 9000);
    EXPECT_TRUE(intact(after, 7, 9000));
}

TEST(ResultRowsTest, SetValueReplacesOnlyItsOwnValue)
{
    TResultRows rows;
    rows.Reset(2);
    rows.AppendText("first", 5);
    rows.AppendInteger(1);
    rows.AppendText("second", 6);
    rows.AppendNull();

    // The edits change the kind of a cell: text to number, null to text, integer to null. The
    // comparison also requires 42 to come back as an int, not widened to qlonglong.
    rows.SetValue(0, 0, 42);
    rows.SetValue(1, 1, QStringLiteral("now text"));
    rows.SetValue(0, 1, QVariant());

    expectSame(rows.Value(0, 0), QVariant(42), "edited text");
    expectSame(rows.Value(0, 1), QVariant(), "edited integer");
    expectSame(rows.Value(1, 0), QVariant(QStringLiteral("second")), "untouched text");
    expectSame(rows.Value(1, 1), QVariant(QStringLiteral("now text")), "edited null");

    // Reset must drop the rows, edited ones included, and leave the result empty.
    rows.Reset(1);
    EXPECT_EQ(rows.RowCount(), 0);
}

TEST(ResultRowsTest, SqliteValuesReadBackByTheirStorageKind)
{
    dbtest::SqliteFixture f;
    TDatabaseQuery *q = f.handler->OpenSQL(
        QStringLiteral("SELECT 5000000000, 2.5, 'Äb', '', x'00ff', x'', NULL, '12', 7 UNION ALL "
                       "SELECT -1, 0.0, 'z', 'y', x'01', x'02', 3, '-4', 0"));
    ASSERT_EQ(q->RecordCount(), 2);

    // Expected values by column. The empty blob reads back as a null byte array, the empty text as
    // an empty string that is not null.
    const QVariant expected[]
        = { qlonglong(5000000000LL), 2.5, QStringLiteral("Äb"), QString(QLatin1String("")),
              bytesWithZero, QByteArray(), QVariant(), QStringLiteral("12"), qlonglong(7) };
    for (int i = 0; i < q->FieldCount(); ++i) {
        const std::string name = "column " + std::to_string(i);
        expectSame(q->Fields(i).Value(), expected[i], name.c_str());
        expectSame(q->Fields(i).ValueRef(), expected[i], name.c_str());
        // Only column 6 holds SQL NULL; the empty text and the empty blob must not count as null
        // fields.
        EXPECT_EQ(q->FieldIsNull(i), i == 6) << name;
    }
    EXPECT_EQ(q->FieldAsInt64(0, 0), 5000000000LL);
    // 5000000000 does not fit 32 bits, and the narrow read must throw instead of cutting it.
    EXPECT_THROW(q->FieldAsInt32(0, 0), EFieldException);
    // A half goes to the even neighbour.
    EXPECT_EQ(q->FieldAsInt64(1, 0), 2);
    EXPECT_EQ(q->FieldAsString(2, QString()), QStringLiteral("Äb"));
    // The second argument is a default for NULL only: the empty text is returned as it is, while
    // the NULL in column 6 yields -9.
    EXPECT_EQ(q->FieldAsString(3, QStringLiteral("default")), QString(QLatin1String("")));
    EXPECT_EQ(q->FieldAsBlob(4), bytesWithZero);
    EXPECT_EQ(q->FieldAsInt32(6, -9), -9);
    EXPECT_EQ(q->FieldAsInt32(7, 0), 12);
    EXPECT_DOUBLE_EQ(q->FieldAsDouble(8, 0), 7.0);
    EXPECT_TRUE(q->FieldAsBool(8, false));

    q->Next();
    EXPECT_EQ(q->FieldAsInt64(0, 0), -1);
    EXPECT_FALSE(q->FieldAsBool(1, true));
    EXPECT_EQ(q->FieldAsString(3, QString()), QStringLiteral("y"));
    // The same column was NULL in the first row, so nullness has to be taken from the current row,
    // not the column.
    EXPECT_EQ(q->FieldAsInt32(6, -9), 3);
    EXPECT_EQ(q->FieldAsInt32(7, 0), -4);
    EXPECT_FALSE(q->FieldAsBool(8, true));
    q->Next();
    EXPECT_TRUE(q->Eof());
    q->Close();
}

// Hundreds of random results against the plain way of keeping them (a QVariant and the bytes
// of every value): texts and bytes of every length from none to far beyond the bytes buffer's
// first size, empty and null ones, numbers and variants, results reused by Restart and Reset.
// Every value, its kind and its bytes read back as appended.
TEST(ResultRowsTest, RandomResultsReadBackAsThePlainWayKeepsThem)
{
    // The reference copy of one cell, kept outside the container.
    struct Kept
    {
        TResultRows::TKind kind;
        QVariant value;
        QByteArray bytes; // texts and bytes: as appended; null for a null pointer
    };
    std::mt19937 random(20261221);
    // Makes only the letters a to z, which are valid UTF-8 at one byte each, so the same bytes
    // serve as text and as a blob. Length 0 gives an empty array, not a null one.
    const auto someBytes = [&random]() {
        // Mostly short, as the texts of rows are; now and then long enough to grow the buffer
        // many times over at once.
        const int lengths[] = { 0, 1, 7, 19, 38, 100, 4095, 4096, 4097, 70000 };
        const int length = random() % 8 == 0 ? lengths[random() % 10] : int(random() % 40);
        QByteArray b(length, Qt::Uninitialized);
        for (char &c : b)
            c = char('a' + random() % 26);
        return b;
    };
    TResultRows rows;
    for (int round = 0; round < 400; ++round) {
        const int columns = 1 + int(random() % 7);
        // One round in ten has 3000 to 5999 rows, the others 0 to 59, so results without rows are
        // covered too.
        const int rowCount = random() % 10 == 0 ? 3000 + int(random() % 3000) : int(random() % 60);
        if (random() % 3 == 0)
            rows.Restart();
        // Runs in every round, after Restart or without it, because the column count changes from
        // round to round.
        rows.Reset(columns);
        std::vector<Kept> kept;
        for (int cell = 0; cell < columns * rowCount; ++cell) {
            switch (random() % 8) {
            case 0:
                rows.AppendNull();
                kept.push_back({ TResultRows::rkNull, QVariant(), QByteArray() });
                break;
            case 1: {
                // The difference of two unsigned 32-bit draws covers negative numbers and ones too
                // large for 32 bits.
                const auto n = std::int64_t(random()) - std::int64_t(random());
                rows.AppendInteger(n);
                kept.push_back({ TResultRows::rkInteger, QVariant(qlonglong(n)), QByteArray() });
                break;
            }
            case 2: {
                const double d = double(random()) / 7.0;
                rows.AppendFloat(d);
                kept.push_back({ TResultRows::rkFloat, QVariant(d), QByteArray() });
                break;
            }
            case 3:
            case 4: {
                // One in twenty is a null array, passed on as a null pointer with length 0; the
                // kept bytes stay null to match.
                const QByteArray b = random() % 20 == 0 ? QByteArray() : someBytes();
                rows.AppendText(b.isNull() ? nullptr : b.constData(), int(b.size()));
                kept.push_back({ TResultRows::rkText,
                    QVariant(b.isNull() ? QString() : QString::fromUtf8(b)), b });
                break;
            }
            case 5: {
                const QByteArray b = random() % 20 == 0 ? QByteArray() : someBytes();
                rows.AppendBytes(b.isNull() ? nullptr : b.constData(), int(b.size()));
                kept.push_back({ TResultRows::rkBytes, QVariant(b), b });
                break;
            }
            default: {
                // Just int and text variants are made, since a qlonglong, a double or an empty
                // variant would not keep the kind rkVariant.
                const QVariant v = random() % 2 ? QVariant(int(random() % 100))
                                                : QVariant(QString::fromUtf8(someBytes()));
                rows.AppendVariant(v);
                kept.push_back({ TResultRows::rkVariant, v, QByteArray() });
                break;
            }
            }
        }
        ASSERT_EQ(rows.RowCount(), rowCount) << "round " << round;
        for (int cell = 0; cell < columns * rowCount; ++cell) {
            // Cells were appended row by row: with 3 columns, cell 7 is row 2, column 1.
            const int row = cell / columns;
            const int column = cell % columns;
            const Kept &k = kept[size_t(cell)];
            const std::string at
                = "round " + std::to_string(round) + " cell " + std::to_string(cell);
            ASSERT_EQ(rows.Kind(row, column), k.kind) << at;
            expectSame(rows.Value(row, column), k.value, at.c_str());
            if (k.kind == TResultRows::rkText) {
                const QByteArrayView bytes = rows.TextBytes(row, column);
                // Views compare equal when both are empty, so a null text turned into an empty one
                // shows only here.
                ASSERT_EQ(bytes.isNull(), k.bytes.isNull()) << at;
                ASSERT_EQ(bytes, QByteArrayView(k.bytes)) << at;
                ASSERT_EQ(rows.Text(row, column), k.value.toString()) << at;
            }
        }
    }
}
