// The bulk queries of the diary's host meta tree: which queries a host year opens, rows of one
// parent selected by filters exactly as the database layer's filter selects them, pictures by
// report, rubric and row, and the head readers' write-back of missing GUIDs and stamps.
#include "VarnokMetaDatabases.h"
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "db/DatabaseQuery.h"
#include "sync/diary/SyncMetaLoadContext.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <random>

using namespace synchronisation;
using namespace varnoktest;

namespace {

struct Host
{
    explicit Host(int Year)
        : year(Year)
    {
        db.CreateHost();
        AddMetaTables(db);
    }
    YearScope year;
    VarnokTestDatabases db;
};

QList<qint64> idsOf(TSyncMetaRows &Rows)
{
    QList<qint64> ids;
    for (; !Rows.Eof(); Rows.Next())
        ids << Rows.FieldAsInt64(0, 0);
    return ids;
}

QList<qint64> idsByDatabaseFilter(db::TDatabaseHandler &Db, const QString &Sql, const QString &Filter)
{
    db::TDatabaseQuery *query = Db.OpenSQL(Sql);
    query->SetFilter(Filter);
    query->SetFiltered(true);
    QList<qint64> ids;
    for (query->First(); !query->Eof(); query->Next())
        ids << query->FieldAsInt64(0, 0);
    query->SetFiltered(false);
    query->SetFilter(QString());
    query->Close();
    return ids;
}

QSet<std::int32_t> typesOf(const TSyncMetaLoadContext &Context)
{
    const QList<std::int32_t> list = Context.DataTypes();
    return QSet<std::int32_t>(list.begin(), list.end());
}

} // namespace

TEST(SyncMetaLoadContext, EachYearOpensItsQueries)
{
    const QSet<std::int32_t> common { 10100, 10102, 10103, 10104, 10111, 10112, 10113, 10114,
        10115, 10116, 10117, 10118, 10119, 10120, 10121, 10122, 10123, 10108 };
    const QSet<std::int32_t> talks2014 { 10201, 10202, 10203 };
    const QSet<std::int32_t> talks2017 { 10210, 10211, 10212, 10213, 10214, 10215, 10216, 10217 };
    const QSet<std::int32_t> snagging { 10310, 10311, 10312 };
    const struct
    {
        int Year;
        QSet<std::int32_t> Types;
    } cases[] = {
        { 2014, common + talks2014 },
        { 2015, common + talks2014 + snagging + QSet<std::int32_t> { 10107, 10098 } },
        { 2016, common + talks2014 + snagging + QSet<std::int32_t> { 10107, 10098 } },
        { 2017, common + talks2017 + snagging + QSet<std::int32_t> { 10107, 10098 } },
        { 2019,
            common + talks2017 + snagging + QSet<std::int32_t> { 10107, 10098, 10401, 10402 } },
        { 2022,
            common + talks2017 + snagging
                + QSet<std::int32_t> { 10107, 10098, 10401, 10402, 10125 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Year);
        Host host(c.Year);
        {
            TSyncMetaLoadContext book(&host.db.HostContext(), 1);
            EXPECT_EQ(typesOf(book), c.Types);
            EXPECT_TRUE(book.GetSQL(10100).contains(QStringLiteral(" WHERE [TagebuchID]=1")));
            EXPECT_EQ(book.GetSQL(10108).contains(QStringLiteral("DS_ID")), c.Year >= 2015);
            EXPECT_EQ(book.GetQuery(10310) == nullptr, c.Year < 2015);
        }
        TSyncMetaLoadContext all(&host.db.HostContext(), 0);
        EXPECT_EQ(typesOf(all), c.Types + QSet<std::int32_t> { 10001 });
        EXPECT_FALSE(all.GetSQL(10100).contains(QStringLiteral("WHERE")));
    }
}

TEST(SyncMetaLoadContext, WithoutBookIDTheRowsOfAllBooksAreThere)
{
    Host host(2018);
    db::TDatabaseHandler &main = host.db.Main();
    for (int book : { 1, 2, 1 })
        InsertRow(main, QStringLiteral("Baubericht"),
            { { "TagebuchID", book }, { "UniqueID", GuIDToString(NewGuID()) },
                { "BerichtNummer", QStringLiteral("B%1").arg(book) } });
    TSyncMetaLoadContext all(&host.db.HostContext(), 0);
    EXPECT_EQ(all.GetQuery(10100)->RecordCount(), 3);
    EXPECT_EQ(all.GetQuery(10001)->RecordCount(), 2);
    TSyncMetaLoadContext one(&host.db.HostContext(), 2);
    EXPECT_EQ(one.GetQuery(10100)->RecordCount(), 1);
}

// The grouped selection answers what the database layer's filter answers on the same rows,
// for equalities on one and several columns, NULLs, missing keys and other filter forms.
TEST(SyncMetaLoadContext, FiltersSelectWhatTheDatabaseFilterSelects)
{
    Host host(2016);
    db::TDatabaseHandler &book = host.db.BookData();
    const QVariant null;
    const struct
    {
        QVariant Bericht;
        QVariant Rubrik;
        QVariant Ds;
        int Sort;
    } pictures[] = { { 1, 3, null, 1 }, { 1, 3, 0, 2 }, { 1, 3, 5, 3 }, { 2, 3, 0, 1 },
        { 1, 4, 0, 1 }, { null, 3, 0, 1 }, { 0, 50, 7, 1 }, { 1, 3, 5, 0 } };
    for (const auto &p : pictures)
        InsertRow(book, QStringLiteral("RubrikBilder"),
            { { "Guid", GuIDToString(NewGuID()) }, { "BerichtID", p.Bericht },
                { "RubrikID", p.Rubrik }, { "DS_ID", p.Ds }, { "Reihenfolge", p.Sort },
                { "TagebuchID", 1 }, { "LastChange", db::VarFromDateTime(dateTime(2020, 1, 2, 3, 4, 5)) } });
    for (QVariant b : { QVariant(1), QVariant(1), QVariant(2), null, QVariant(0) })
        InsertRow(book, QStringLiteral("ExterneDokumente"),
            { { "UniqueID", GuIDToString(NewGuID()) }, { "BerichtID", b }, { "RubrikID", 3 },
                { "TagebuchID", 1 }, { "DokumentName", QStringLiteral("d") } });

    TSyncMetaLoadContext context(&host.db.HostContext(), 1);
    const struct
    {
        std::int32_t Type;
        QString Filter;
    } cases[] = {
        { 10108, QStringLiteral("[BerichtID]=1") },
        { 10108, QStringLiteral("BerichtID=2") },
        { 10108, QStringLiteral("[BerichtID]=99") },
        { 10108, QStringLiteral("BerichtID=1 AND [RubrikID]=3 AND [DS_ID]=0") },
        { 10108, QStringLiteral("[BerichtID]=1 AND [RubrikID]=3 AND [DS_ID]=5") },
        { 10108, QStringLiteral("[RubrikID]=50 AND DS_ID=7") },
        { 10108, QStringLiteral("[BerichtID]=-1") },
        { 10107, QStringLiteral(" ((BerichtID < 1) OR (BerichtID IS NULL)) AND TagebuchID=1") },
        { 10107, QStringLiteral("BerichtID=1 AND RubrikID=3") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Filter.toStdString());
        const QList<qint64> expected = idsByDatabaseFilter(book, context.GetSQL(c.Type), c.Filter);
        TSyncMetaRows *rows = context.GetQuery(c.Type, c.Filter);
        ASSERT_NE(rows, nullptr);
        EXPECT_TRUE(rows->Filtered());
        EXPECT_EQ(idsOf(*rows), expected);
    }
    // The typed selection the tree's loading uses answers the same.
    EXPECT_EQ(idsOf(*context.GetQueryWhere(10108, { { "BerichtID", 1 }, { "RubrikID", 3 }, { "DS_ID", 0 } })),
        idsByDatabaseFilter(book, context.GetSQL(10108), QStringLiteral("[BerichtID]=1 AND [RubrikID]=3 AND [DS_ID]=0")));
    EXPECT_EQ(idsOf(*context.GetQueryWhere(10107, { { "BerichtID", 1 }, { "RubrikID", 3 } })),
        idsByDatabaseFilter(book, context.GetSQL(10107), QStringLiteral("BerichtID=1 AND RubrikID=3")));
    EXPECT_THROW(context.GetQueryWhere(10108, { { "NoSuchColumn", 1 } }), ESyncException);
}

TEST(SyncMetaLoadContext, AnEmptyFilterRewindsUnfilteredAndANewFilterReplacesTheOld)
{
    Host host(2016);
    db::TDatabaseHandler &book = host.db.BookData();
    for (int report : { 1, 2, 2, 3 })
        InsertRow(book, QStringLiteral("Witterung"),
            { { "BerichtID", report }, { "TagebuchID", 1 },
                { "UniqueID", GuIDToString(NewGuID()) } });
    TSyncMetaLoadContext context(&host.db.HostContext(), 1);
    TSyncMetaRows *rows = context.GetQuery(10111, QStringLiteral("[BerichtID]=2"));
    EXPECT_EQ(rows->RecordCount(), 2);
    rows->Next();
    rows = context.GetQuery(10111, QStringLiteral("[BerichtID]=3"));
    EXPECT_EQ(rows->RecordCount(), 1);
    EXPECT_FALSE(rows->Eof());
    while (!rows->Eof())
        rows->Next();
    rows = context.GetQuery(10111, QString());
    EXPECT_FALSE(rows->Filtered());
    EXPECT_EQ(idsOf(*rows).size(), 4);
    // The query without a filter gives all its rows after a typed selection, too.
    EXPECT_EQ(context.GetQueryWhere(10111, { { "BerichtID", 2 } })->RecordCount(), 2);
    rows = context.GetQuery(10111);
    EXPECT_FALSE(rows->Filtered());
    EXPECT_EQ(idsOf(*rows).size(), 4);
    EXPECT_EQ(context.GetQuery(4711, QString()), nullptr);
    EXPECT_EQ(context.GetQuery(4711), nullptr);
}

TEST(SyncMetaLoadContext, PicturesByReportRubricAndRow)
{
    for (int year : { 2014, 2015 }) {
        SCOPED_TRACE(year);
        Host host(year);
        db::TDatabaseHandler &book = host.db.BookData();
        const QVariant null;
        QList<qint64> ids;
        for (const QVariant &ds : { null, QVariant(0), QVariant(7) })
            ids << InsertRow(book, QStringLiteral("RubrikBilder"),
                { { "Guid", GuIDToString(NewGuID()) }, { "BerichtID", 4 }, { "RubrikID", 2 },
                    { "DS_ID", ds }, { "TagebuchID", 1 } });
        TSyncMetaLoadContext context(&host.db.HostContext(), 1);
        if (year == 2014) {
            // No row column before 2015: a rubric's pictures are all of it.
            EXPECT_EQ(idsOf(*context.GetBilder(4, 2, 7)), ids);
            EXPECT_EQ(idsOf(*context.GetBilder(4, 2, 0)), ids);
        } else {
            EXPECT_EQ(idsOf(*context.GetBilder(4, 2, 0)), (QList<qint64> { ids[0], ids[1] }));
            EXPECT_EQ(idsOf(*context.GetBilder(4, 2, 7)), QList<qint64> { ids[2] });
        }
        EXPECT_TRUE(idsOf(*context.GetBilder(4, 3, 0)).isEmpty());
    }
}

// A row without GUID or stamp gets both, written into the host row once; later reads of the
// same row see the repaired values.
TEST(SyncMetaLoadContext, MissingGuIDAndStampAreWrittenBackOnce)
{
    Host host(2016);
    db::TDatabaseHandler &book = host.db.BookData();
    const qint64 bare = InsertRow(book, QStringLiteral("Witterung"), { { "BerichtID", 8 }, { "TagebuchID", 1 } });
    const QUuid kept = NewGuID();
    const TDateTime stamp = dateTime(2019, 6, 7, 8, 9, 10);
    InsertRow(book, QStringLiteral("Witterung"),
        { { "BerichtID", 8 }, { "TagebuchID", 1 }, { "UniqueID", GuIDToString(kept) },
            { "LastChange", db::VarFromDateTime(stamp) } });

    TSyncMetaLoadContext context(&host.db.HostContext(), 1);
    TSyncMetaRows *rows = context.GetQuery(10111, QStringLiteral("[BerichtID]=8"));
    ASSERT_EQ(rows->RecordCount(), 2);
    QUuid guid;
    TDateTime itm = 0;
    TDateTime srv = 0;
    const TDateTime before = TrimMilliseconds(platform::rtl::Now());
    context.GetInfo(*rows, guid, itm, srv, 1, 2, 3, 0, 0);
    EXPECT_FALSE(guid.isNull());
    EXPECT_GE(itm, before);
    EXPECT_EQ(srv, itm);
    EXPECT_EQ(host.db.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Witterung] WHERE [ID]=:p1"),
                  { bare }),
        QStringList { GuIDToString(guid) });
    EXPECT_EQ(context.GetGuID(*rows, 1, 0), guid);
    rows->Next();
    context.GetInfo(*rows, guid, itm, srv, 1, 2, 3, 0, 0);
    EXPECT_EQ(guid, kept);
    EXPECT_EQ(itm, stamp);

    // The first row again, through a new selection: the repaired values, no second write.
    rows = context.GetQuery(10111, QStringLiteral("[BerichtID]=8"));
    const QString written = host.db.HostRows(
        QStringLiteral("SELECT [UniqueID] FROM [Witterung] WHERE [ID]=:p1"), { bare }).value(0);
    QUuid again;
    context.GetInfo(*rows, again, itm, srv, 1, 2, 3, 0, 0);
    EXPECT_EQ(GuIDToString(again), written);
}

// Stamps and times read from the texts the host keeps are the values the database layer reads
// from them, for the plain form and for every other form it knows.
TEST(SyncMetaLoadContext, StampsAndTimesReadAsTheDatabaseReadsThem)
{
    Host host(2019);
    db::TDatabaseHandler &book = host.db.BookData();
    // Texts of a stamp column ([LastChange]) and of a time column ([Uhrzeit]), both DATETIME.
    const char *const texts[] = { "2021-06-07 08:09:10", "1899-12-30 07:45:00",
        "0001-01-01 00:00:00", "0001-01-02 00:00:00", "9999-12-31 23:59:59",
        "1850-03-04 12:00:00", "2021-06-07T08:09:10", "2021-06-07 08:09:10.123",
        "2021-06-07 08:09:10Z", "2021-06-07", "08:09:10", "7.6.2021 8:09",
        "2021-06-07 08:09:10 " };
    for (const char *text : texts)
        InsertRow(book, QStringLiteral("Witterung"),
            { { "UniqueID", GuIDToString(NewGuID()) }, { "LastChange", QLatin1String(text) },
                { "Uhrzeit", QLatin1String(text) }, { "TagebuchID", 1 }, { "BerichtID", 1 } });
    QHash<qint64, QPair<double, double>> expected;
    db::TDatabaseQuery *plain = book.OpenSQL(QStringLiteral("SELECT ID, LastChange, Uhrzeit FROM Witterung"));
    for (plain->First(); !plain->Eof(); plain->Next())
        expected[plain->FieldAsInt64(0, 0)] = { plain->FieldAsDateTime(1, -1), plain->FieldAsDateTime(2, -1) };
    plain->Close();

    TSyncMetaLoadContext context(&host.db.HostContext(), 1);
    TSyncMetaRows *rows = context.GetQuery(vkWitterung, QString());
    int seen = 0;
    for (; !rows->Eof(); rows->Next(), ++seen) {
        const qint64 id = rows->FieldAsInt64(0, 0);
        SCOPED_TRACE(texts[id - 1]);
        EXPECT_EQ(rows->FieldAsDateTime(2, -1), expected.value(id).first);
        EXPECT_EQ(rows->FieldAsDateTime(6, -1), expected.value(id).second);
    }
    EXPECT_EQ(seen, int(std::size(texts)));
}

// Stamps and times near the text form SQLite keeps, with a character or two put in anywhere
// (separators, letters, other digits, bytes of longer UTF-8 sequences) and with fields out of
// their ranges: each reads as the database layer reads it, or fails the load where the
// database layer fails to read it.
TEST(SyncMetaLoadContext, RandomStampTextsReadAsTheDatabaseReadsThem)
{
    Host host(2019);
    db::TDatabaseHandler &book = host.db.BookData();
    const qint64 id = InsertRow(book, QStringLiteral("Witterung"),
        { { "UniqueID", GuIDToString(NewGuID()) }, { "TagebuchID", 1 }, { "BerichtID", 1 } });
    std::mt19937 random(20240607);
    const auto pick = [&random](int Low, int High) {
        return std::uniform_int_distribution<int>(Low, High)(random);
    };
    // A field mostly in its range, else around its ends.
    const auto field = [&](int Low, int High, int OddLow, int OddHigh) {
        const int value = pick(0, 9) == 0 ? pick(OddLow, OddHigh) : pick(Low, High);
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    const auto stampText = [&]() {
        static const int years[] = { 0, 1, 2, 1899, 1900, 2000, 2021, 2024, 2100, 9999 };
        QString text = QStringLiteral("%1").arg(
            years[pick(0, int(std::size(years)) - 1)], 4, 10, QLatin1Char('0'));
        const struct
        {
            char Separator;
            int Low, High, OddLow, OddHigh;
        } fields[] = { { '-', 1, 12, 0, 13 }, { '-', 1, 28, 28, 32 }, { ' ', 0, 23, 22, 25 },
            { ':', 0, 59, 58, 61 }, { ':', 0, 59, 58, 61 } };
        for (const auto &f : fields)
            text += QLatin1Char(f.Separator) + field(f.Low, f.High, f.OddLow, f.OddHigh);
        static const char16_t others[] = { u'0', u'9', u'-', u':', u' ', u'T', u'/', u'.', u'a',
            u'\x7f', u'\xe4', u'\x2014' };
        for (int n = std::max(0, pick(-2, 2)); n > 0; --n)
            text[pick(0, 18)] = QChar(others[pick(0, int(std::size(others)) - 1)]);
        return text;
    };
    const auto orError = [](auto &&Read) {
        try {
            return QString::number(Read(), 'g', 17);
        } catch (const std::exception &) {
            return QStringLiteral("error");
        }
    };
    // One column of the row at a time: a text the database layer cannot read fails the load.
    const QString readable = QStringLiteral("2021-06-07 08:09:10");
    for (int i = 0; i < 400; ++i) {
        const bool inStamp = i % 2 == 0;
        const QString stamp = inStamp ? stampText() : readable;
        const QString time = inStamp ? readable : stampText();
        SCOPED_TRACE((stamp + QStringLiteral(" | ") + time).toStdString());
        book.ExecSQL(QStringLiteral("UPDATE [Witterung] SET [LastChange]=:p1, [Uhrzeit]=:p2 "
                                    "WHERE [ID]=:p3"),
            { stamp, time, id });
        db::TDatabaseQuery *plain
            = book.OpenSQL(QStringLiteral("SELECT LastChange, Uhrzeit FROM Witterung"));
        const QString expected = orError([&] { return plain->FieldAsDateTime(0, -1); })
            + QLatin1Char('|') + orError([&] { return plain->FieldAsDateTime(1, -1); });
        plain->Close();
        QString read;
        try {
            TSyncMetaLoadContext context(&host.db.HostContext(), 1);
            TSyncMetaRows *rows = context.GetQuery(vkWitterung, QString());
            read = QString::number(rows->FieldAsDateTime(2, -1), 'g', 17) + QLatin1Char('|')
                + QString::number(rows->FieldAsDateTime(6, -1), 'g', 17);
        } catch (const std::exception &) {
            read = QStringLiteral("error");
        }
        const bool fails = expected.contains(QLatin1String("error"));
        EXPECT_EQ(read, fails ? QStringLiteral("error") : expected);
    }
}

// The VHB 411 report query read on its first use gives what it gives read at once: random
// reports of two books (NULLs, texts that are no stamp, date or GUID in the host's form, sort
// numbers out of order), every column of every row with its stamps and dates, for one book
// and for all books.
TEST(SyncMetaLoadContext, VHB411ReportsReadOnFirstUseAsReadAtOnce)
{
    Host host(2019);
    db::TDatabaseHandler &main = host.db.Main();
    std::mt19937 random(4112019);
    const auto pick = [&random](int Count) { return int(random() % unsigned(Count)); };
    const QVariant null;
    for (int i = 0; i < 300; ++i) {
        const QUuid guid = NewGuID();
        const QVariant guids[] = { GuIDToString(guid), guid.toString(QUuid::WithoutBraces),
            GuIDToString(guid).toLower(), null, QStringLiteral("kein GUID") };
        const QVariant stamps[] = { db::VarFromDateTime(dateTime(2021, 1 + pick(12), 1 + pick(28),
                                        pick(24), pick(60), pick(60))),
            null, QStringLiteral("2021-06-07T08:09:10"), QStringLiteral("1899-12-30 00:00:00") };
        const QVariant dates[]
            = { db::VarFromDateTime(dateTime(2020 + pick(3), 1 + pick(12), 1 + pick(28), 0, 0, 0)),
                  null, QStringLiteral("2021-06-07") };
        InsertRow(main, QStringLiteral("Baubericht"),
            { { "TagebuchID", 1 + pick(2) }, { "UniqueID", guids[pick(5)] },
                { "LastChange", stamps[pick(4)] },
                { "Reihenfolge", pick(3) == 0 ? null : QVariant(pick(50)) },
                { "BerichtNummer",
                    pick(5) == 0 ? null : QVariant(QStringLiteral("B %1").arg(pick(1000))) },
                { "Datum", dates[pick(3)] }, { "Datum2", dates[pick(3)] },
                { "Abgeschlossen", pick(3) == 0 ? null : QVariant(pick(2)) } });
    }
    // Every value as a line per row; a value the reader cannot read as a date reads as such.
    const auto linesOf = [](TSyncMetaLoadContext &Context) {
        QStringList lines;
        TSyncMetaRows *rows = Context.GetQuery(vkVHB411Repo, QString());
        if (!rows)
            return lines;
        for (; !rows->Eof(); rows->Next()) {
            QStringList line;
            for (int c = 0; c < rows->FieldCount(); ++c) {
                const QVariant &v = rows->Value(c);
                line << QString::number(v.typeId()) + QLatin1Char(':') + v.toString()
                        + (rows->FieldIsNull(c) ? QStringLiteral(" null") : QString());
                line << rows->FieldAsString(c, QStringLiteral("-"));
                try {
                    line << QString::number(rows->FieldAsDateTime(c, -1), 'g', 17);
                } catch (const std::exception &) {
                    line << QStringLiteral("no date");
                }
            }
            lines << line.join(QLatin1Char('|'));
        }
        return lines;
    };
    for (std::int64_t bookID : { 1, 2, 0 }) {
        SCOPED_TRACE(bookID);
        TSyncMetaLoadContext onFirstUse(&host.db.HostContext(), bookID, false);
        TSyncMetaLoadContext atOnce(&host.db.HostContext(), bookID, true);
        EXPECT_EQ(onFirstUse.GetSQL(vkVHB411Repo), atOnce.GetSQL(vkVHB411Repo));
        EXPECT_EQ(typesOf(onFirstUse), typesOf(atOnce));
        const QStringList expected = linesOf(atOnce);
        EXPECT_GT(expected.size(), bookID == 0 ? 250 : 100);
        EXPECT_TRUE(onFirstUse.HasRows(vkVHB411Repo));
        EXPECT_EQ(linesOf(onFirstUse), expected);
        // Asked again: the same rows, not read twice.
        EXPECT_EQ(linesOf(onFirstUse), expected);
    }
}

// A host without the VHB 411 columns: a book's context fails as it fails with the report query
// read at once, also when the query would be read on first use only.
TEST(SyncMetaLoadContext, AVHB411QueryTheHostCannotRunFailsTheContextEvenUnread)
{
    Host host(2019);
    host.db.Main().ExecSQL(QStringLiteral("ALTER TABLE [Baubericht] DROP COLUMN [Datum2]"));
    const auto failure = [&](bool ReadAtOnce) {
        try {
            TSyncMetaLoadContext context(&host.db.HostContext(), 1, ReadAtOnce);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("no failure");
    };
    const QString atOnce = failure(true);
    EXPECT_TRUE(atOnce.contains(QLatin1String("Datum2"))) << atOnce.toStdString();
    EXPECT_EQ(failure(false), atOnce);
}
