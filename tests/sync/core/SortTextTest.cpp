// The sort column's text of rows placed by their position: the same text for every position,
// whichever types with whichever prefixes ask in turn and from however many threads.
#include "sync/core/DataInfo.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

using namespace synchronisation;

namespace {

TDataInfo *addSortedType(std::int32_t TypeID, const QString &Prefix)
{
    TDataInfoValues v = TDataInfoValues::Create(TypeID, 1, 0);
    v.LocalDatabase = new TDatabaseInfo(QStringLiteral("L%1").arg(TypeID), false);
    v.OtherDatabase = new TDatabaseInfo(QStringLiteral("O%1").arg(TypeID), false);
    v.DataTypeName = QStringLiteral("Sorted%1").arg(TypeID);
    v.SetSortBySort(Prefix);
    return TDataInfo::Add(v);
}

struct TSortTypes
{
    TDataInfo *plain = addSortedType(74101, QString());
    TDataInfo *one = addSortedType(74102, QStringLiteral("1-"));
    TDataInfo *two = addSortedType(74103, QStringLiteral("2-"));
    TDataInfo *umlaut = addSortedType(74104, QStringLiteral("Ä"));
};

TSortTypes &types()
{
    static TSortTypes t;
    return t;
}

struct TSortCase
{
    std::int32_t sort;
    const char *digits;
};

// Around the first positions, the last kept and the first beyond, and the extremes.
const TSortCase Cases[] = {
    { 0, "0000000000" },
    { 7, "0000000007" },
    { 255, "0000000255" },
    { 256, "0000000256" },
    { 1000000000, "1000000000" },
    { INT_MAX, "2147483647" },
    { -1, "00000000-1" },
    { INT_MIN, "-2147483648" },
};

void expectAllTypes(std::int32_t Sort, const char *Digits)
{
    const QString digits = QLatin1String(Digits);
    TSortTypes &t = types();
    EXPECT_EQ(t.plain->GetSortText(Sort, QStringLiteral("x")), digits) << Sort;
    EXPECT_EQ(t.one->GetSortText(Sort, QStringLiteral("x")), QStringLiteral("1-") + digits)
        << Sort;
    EXPECT_EQ(t.two->GetSortText(Sort, QString()), QStringLiteral("2-") + digits) << Sort;
    EXPECT_EQ(t.umlaut->GetSortText(Sort, QString()), QStringLiteral("Ä") + digits) << Sort;
}

TEST(SortText, TypesWithOtherPrefixesAskingInTurnEachGetTheirOwnText)
{
    // Each position asked by all four types in turn, three rounds, so that every type finds
    // another type's text made last for the same position.
    for (int round = 0; round < 3; ++round)
        for (const TSortCase &c : Cases)
            expectAllTypes(c.sort, c.digits);
}

TEST(SortText, ThreadsAskingAtOnceGetTheSameTexts)
{
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([n, &wrong] {
            TSortTypes &t = types();
            TDataInfo *mine = n % 2 ? t.one : t.two;
            const QString prefix = n % 2 ? QStringLiteral("1-") : QStringLiteral("2-");
            for (int i = 0; i < 20000; ++i) {
                const std::int32_t sort = (i * 7 + n) % 300;
                const QString expected
                    = prefix + QStringLiteral("%1").arg(sort, 10, 10, QLatin1Char('0'));
                wrong[std::size_t(n)] += mine->GetSortText(sort, QString()) != expected;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
