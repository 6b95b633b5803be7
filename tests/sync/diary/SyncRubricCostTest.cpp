/*
 * Two seeded tests drive the per-thread store of select texts. The first fills two Storage objects
 * alike, hands one to hostRowSelect or appRowSelect and the other to the plain hostSelect or
 * appSelect, then compares SQL, read list and storage. Builders reach the fields through pointers
 * and may write to them, so each path needs a Storage of its own. The second test calls cachedText
 * directly with a counting builder, to show which calls build and which are answered from the
 * store.
 */
#include "VarnokTestDatabases.h"

#include "sync/core/Nullables.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncRubrikFields.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace synchronisation;
using namespace synchronisation::rubrik;
using namespace varnoktest;

namespace {

// The kept select texts must be what the plain builders make, whatever changed between two
// calls: host year, the 2019 extension, app version, head and table (more tables than the
// thread keeps, so the list also starts again), with the fields' flags and values set by the
// call as the plain builders set them.

// Fields of every kind, gated and plain, on storage of their own.
struct Storage
{
    QString text1, text2, text3;
    TNullableDateTime date1, date2;
    TNullableInteger count1;
    bool known1 = false, known2 = false, known3 = false;

    // The returned layout points into this object, so the object must outlive it and stay where it
    // is. The number after each column name is an index into fields: "Zwei" with 2 reads into
    // text2.
    Layout layout(int Shape)
    {
        Layout l;
        l.fields = { { Kind::Text, &text1 }, { Kind::Date, &date1, &known1 },
            { Kind::Text, &text2, &known2 }, { Kind::Count, &count1 },
            { Kind::Text, &text3, &known3 }, { Kind::Date, &date2 } };
        if (Shape == 0) {
            l.host = { { "Eins", 0 }, { "Datum", 1, Gate::Host2016 }, { "Zwei", 2, Gate::Host2019Ex },
                { "Anzahl", 3 }, { "Drei", 4, Gate::Host2019Ex, true }, { "Ende", 5 } };
            l.app = { { "eins", 0 }, { "datum", 1, Gate::App11 }, { "zwei", 2, Gate::App22 },
                { "anzahl", 3 }, { "drei", 4, Gate::App22 }, { "ende", 5, Gate::App11 } };
        } else {
            // Another class: the same fields in another order, other gates.
            l.host = { { "Zwei", 2, Gate::Host2016 }, { "Eins", 0 }, { "Ende", 5 },
                { "Datum", 1, Gate::Host2019Ex } };
            // In this shape count1 has no column on either side and text3 has one on the app only,
            // so the read lists differ from those of shape 0.
            l.app = { { "drei", 4, Gate::App11 }, { "eins", 0 }, { "zwei", 2, Gate::App22 } };
        }
        return l;
    }

    // One draw feeds all values: n = 7 gives a7, b7, c7 and the dates 45007 and 45008. The flags
    // start at random, so a flag set by only one of the two paths shows whenever its start value
    // was the other one.
    void fill(std::mt19937 &Random)
    {
        const auto n = int(Random() % 1000);
        text1 = QStringLiteral("a%1").arg(n);
        text2 = QStringLiteral("b%1").arg(n);
        text3 = QStringLiteral("c%1").arg(n);
        date1 = TNullableDateTime(45000.0 + n);
        date2 = TNullableDateTime(45001.0 + n);
        count1 = TNullableInteger(n);
        known1 = Random() % 2;
        known2 = Random() % 2;
        known3 = Random() % 2;
    }

    // Dates and the count are compared by emptiness only. As fill leaves them filled, this shows a
    // path that empties one.
    void expectSame(const Storage &Other) const
    {
        EXPECT_EQ(text1, Other.text1);
        EXPECT_EQ(text2, Other.text2);
        EXPECT_EQ(text3, Other.text3);
        EXPECT_EQ(date1.IsEmpty(), Other.date1.IsEmpty());
        EXPECT_EQ(date2.IsEmpty(), Other.date2.IsEmpty());
        EXPECT_EQ(count1.IsEmpty(), Other.count1.IsEmpty());
        EXPECT_EQ(known1, Other.known1);
        EXPECT_EQ(known2, Other.known2);
        EXPECT_EQ(known3, Other.known3);
    }
};

// Only the typeid of these two is used, as the class part of the key under which a text is kept.
struct ShapeA { };
struct ShapeB { };

TEST(RubricSelectTexts, KeptTextsMatchFreshlyBuiltOnesOverRandomChanges)
{
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    dbs.CreateApp(29);
    TSyncDataContextVK &host = dbs.HostContext();
    TSyncLiteContextVK &app = dbs.AppContext();
    // Neighbours such as 2015 and 2016, 10 and 11 or 21 and 22 put steps on both sides of the
    // gates' edges.
    const int years[] = { 2014, 2015, 2016, 2019, 2022 };
    const int versions[] = { 3, 10, 11, 19, 20, 21, 22, 29 };
    const QString heads[] = { QStringLiteral("SELECT [ID], [UniqueID], [LastChange], "),
        QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort]") };
    std::mt19937 random(71);
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        const YearScope year(years[random() % 5]);
        host.FHas2019Ex1 = random() % 2;
        app.FDatabaseVersion = versions[random() % 8];
        const int shape = int(random() % 2);
        const std::type_info &type = shape == 0 ? typeid(ShapeA) : typeid(ShapeB);
        const QString &head = heads[random() % 2];
        const QString table = QStringLiteral("[Tabelle%1]").arg(random() % 80);
        Storage kept, fresh;
        // A generator of its own, seeded with the step and rewound before the second fill, gives
        // both storages the same values.
        std::mt19937 fill { unsigned(step) };
        kept.fill(fill);
        fill.seed(unsigned(step));
        fresh.fill(fill);
        const Layout keptFields = kept.layout(shape);
        const Layout freshFields = fresh.layout(shape);
        std::vector<int> read;
        if (random() % 2) {
            const RowSelect &select = hostRowSelect(type, host, keptFields, head, table);
            // The host text loses its first character before it joins the head, while the app text
            // below is joined whole.
            const QString expected = head + hostSelect(host, freshFields, read).mid(1)
                + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [ID]=:p1");
            EXPECT_EQ(select.sql, expected);
            EXPECT_EQ(select.read, read);
        } else {
            const RowSelect &select = appRowSelect(type, app, keptFields, head, table);
            const QString expected = head + appSelect(app, freshFields, read)
                + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [rowid]=?1");
            EXPECT_EQ(select.sql, expected);
            EXPECT_EQ(select.read, read);
        }
        // A text taken from the store must still leave the flags as a fresh build leaves them.
        kept.expectSame(fresh);
    }
}

TEST(RubricSelectTexts, KeptTextsOfOtherPurposesAndKeysStayApart)
{
    int made = 0;
    auto text = [&made](int Purpose, unsigned Key, const QString &Table) {
        // Type and head stay fixed, so only purpose, key and table can keep the texts apart. The
        // text spells out its own key: purpose 1, key 2 and t3 give "1/2/t3", and a mix-up shows
        // at once.
        return cachedText(typeid(ShapeA), Purpose, Key, QString(), Table, [&] {
            ++made;
            return QStringLiteral("%1/%2/%3").arg(Purpose).arg(Key).arg(Table);
        });
    };
    std::mt19937 random(17);
    for (int step = 0; step < 300; ++step) {
        const int purpose = int(random() % 3);
        const unsigned key = random() % 3;
        const QString table = QStringLiteral("t%1").arg(random() % 4);
        EXPECT_EQ(text(purpose, key, table),
            QStringLiteral("%1/%2/%3").arg(purpose).arg(key).arg(table));
        // Asked again at once, the text is the kept one.
        const int before = made;
        // The first ask of a step may build or not, depending on earlier steps; only this second
        // one is held to no build. With 3 * 3 * 4 = 36 keys over 300 steps, keys also return after
        // others were asked.
        EXPECT_EQ(text(purpose, key, table),
            QStringLiteral("%1/%2/%3").arg(purpose).arg(key).arg(table));
        EXPECT_EQ(made, before);
    }
}

} // namespace
