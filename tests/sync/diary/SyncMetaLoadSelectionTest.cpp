// Random books read through the bulk queries of the host meta tree: the rows each parent's
// selection gives, in their order, and every value, GUID and stamp of them, against the same
// statement read by the database layer with its own filter, as the load was made before the
// rows were grouped.
#include "VarnokMetaDatabases.h"
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "db/DatabaseQuery.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncMetaLoadContext.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <QList>
#include <QVariant>

#include <gtest/gtest.h>

#include <random>

using namespace synchronisation;
using namespace varnoktest;

namespace {

using Random = std::mt19937;

int pick(Random &R, int Low, int High)
{
    return std::uniform_int_distribution<int>(Low, High)(R);
}

// A parent column's value: mostly a parent of the book, else NULL, zero, negative, a number
// kept as text or as a fraction, or a parent that is not there.
QVariant parentValue(Random &R, int Parents)
{
    switch (pick(R, 0, 11)) {
    case 0:
        return QVariant();
    case 1:
        return 0;
    case 2:
        return -1;
    case 3:
        return QString::number(pick(R, 1, Parents));
    case 4:
        return double(pick(R, 1, Parents));
    case 5:
        return pick(R, 1, Parents) + 0.5;
    case 6:
        return Parents + 7;
    default:
        return pick(R, 1, Parents);
    }
}

// A stamp or time as the host keeps it: mostly "yyyy-mm-dd hh:nn:ss" around the ends of
// months, leap days and the limits of the calendar, else NULL or the other forms the database
// layer reads (one it cannot read fails the whole load, in both ways alike).
QVariant stampValue(Random &R)
{
    static const int years[] = { 1, 2, 1899, 1900, 1970, 2000, 2019, 2020, 2021, 2024, 2100, 9999 };
    const int year = years[pick(R, 0, int(std::size(years)) - 1)];
    const int month = pick(R, 1, 12);
    static const int monthDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = monthDays[month - 1] + (month == 2 && leap ? 1 : 0);
    const int day = pick(R, 0, 2) == 0 ? last : pick(R, 1, last);
    const QString text = QStringLiteral("%1-%2-%3 %4:%5:%6")
                             .arg(year, 4, 10, QLatin1Char('0'))
                             .arg(month, 2, 10, QLatin1Char('0'))
                             .arg(day, 2, 10, QLatin1Char('0'))
                             .arg(pick(R, 0, 23), 2, 10, QLatin1Char('0'))
                             .arg(pick(R, 0, 59), 2, 10, QLatin1Char('0'))
                             .arg(pick(R, 0, 59), 2, 10, QLatin1Char('0'));
    switch (pick(R, 0, 21)) {
    case 0:
        return QVariant();
    case 1:
        return QString(text).replace(10, 1, QLatin1Char('T'));
    case 2:
        return text + QStringLiteral(".250");
    case 3:
        return text.left(10);
    case 4:
        return QStringLiteral("1899-12-30 ") + text.mid(11);
    case 10:
        return 44000 + pick(R, 0, 999);
    default:
        return text;
    }
}

// A GUID as the host and older programs wrote it: braced in capitals mostly, else in small
// letters, without braces, empty or NULL.
QVariant guidValue(Random &R)
{
    const QString braced = GuIDToString(NewGuID());
    switch (pick(R, 0, 15)) {
    case 0:
        return QVariant();
    case 1:
        return QString();
    case 2:
        return braced.toLower();
    case 3:
        return braced.mid(1, 36);
    case 4:
        // Not a hex digit, or not one in ASCII.
        return QString(braced).replace(pick(R, 1, 8), 1, QLatin1Char('G'));
    case 5:
        return QString(braced).replace(pick(R, 25, 36), 1, QChar(0xFF21));
    case 6:
        return QString(braced).replace(14, 1, QLatin1Char('+'));
    case 7:
        return braced.toUtf8();
    case 8:
        return QString(braced).replace(20, 1, QChar(0xDC00));
    default:
        return braced;
    }
}

// Texts with what a user types: nothing, spaces, umlauts, quotes, another script.
QVariant textValue(Random &R)
{
    static const char16_t *const texts[] = { u"", u" ", u"Mauern", u"Kran \"Liebherr\"",
        u"Fußböden ölen", u"'[Text]'", u"Bauzaun; Tor", u"\u6C34\u6CE5", u"a\tb" };
    if (pick(R, 0, 9) == 0)
        return QVariant();
    return QString::fromUtf16(texts[pick(R, 0, int(std::size(texts)) - 1)]);
}

// A sort position: mostly a small whole number, else a fraction or a number kept as text.
QVariant sortValue(Random &R)
{
    switch (pick(R, 0, 7)) {
    case 0:
        return 0.5 * pick(R, -3, 7);
    case 1:
        return QString::number(pick(R, -1, 3));
    default:
        return pick(R, -1, 3);
    }
}

// A book of random rows in the tables whose selections the tree asks per parent: weather
// rows and a person per report, pictures per report, rubric and row.
void fillBook(db::TDatabaseHandler &Book, Random &R, int Year, int Reports)
{
    const int weather = pick(R, Reports, Reports * 3);
    for (int i = 0; i < weather; ++i) {
        QVariantMap row { { "TagebuchID", 1 }, { "BerichtID", parentValue(R, Reports) },
            { "LastChange", stampValue(R) }, { "Reihenfolge", sortValue(R) },
            { "Uhrzeit", stampValue(R) } };
        row["UniqueID"] = guidValue(R);
        InsertRow(Book, QStringLiteral("Witterung"), row);
    }
    for (int i = 0; i < Reports; ++i) {
        QVariantMap row { { "TagebuchID", 1 }, { "BerichtID", parentValue(R, Reports) },
            { "LastChange", stampValue(R) } };
        if (Year >= 2015)
            row["UniqueID"] = guidValue(R);
        InsertRow(Book, QStringLiteral("Bauherr"), row);
    }
    const int pictures = pick(R, Reports * 2, Reports * 4);
    for (int i = 0; i < pictures; ++i) {
        QVariantMap row { { "TagebuchID", 1 }, { "BerichtID", parentValue(R, Reports) },
            { "RubrikID", pick(R, 0, 5) == 0 ? parentValue(R, 15) : QVariant(pick(R, 0, 15)) },
            { "DS_ID", parentValue(R, weather) }, { "Guid", guidValue(R) },
            { "LastChange", stampValue(R) }, { "Reihenfolge", sortValue(R) },
            { "Caption", textValue(R) } };
        InsertRow(Book, QStringLiteral("RubrikBilder"), row);
    }
    // Texts the program never wrote: bytes that are no UTF-8, as another writer may leave them.
    Book.ExecSQL(QStringLiteral("UPDATE [Witterung] SET [UniqueID]=CAST(X'7BFF4142' AS TEXT) "
                                "WHERE [ID] % 13 = 4"));
    Book.ExecSQL(
        QStringLiteral("UPDATE [RubrikBilder] SET [Caption]=CAST(X'4B72616EE4FF' AS TEXT), "
                       "[Guid]=CAST(X'7B31323334FE' AS TEXT) WHERE [ID] % 11 = 6"));
    // Deleted rows leave gaps in the IDs.
    for (const char *table : { "Witterung", "RubrikBilder" })
        Book.ExecSQL(QStringLiteral("DELETE FROM [") + QLatin1String(table)
            + QStringLiteral("] WHERE [ID] % 7 = 3"));
}

// The same statement read by the database layer: the parent's rows by its filter.
class DatabaseFilter
{
public:
    DatabaseFilter(db::TDatabaseHandler &Db, const QString &Sql)
        : FQuery(Db.OpenSQL(Sql))
    {
    }
    ~DatabaseFilter()
    {
        FQuery->SetFiltered(false);
        FQuery->SetFilter(QString());
        FQuery->Close();
    }
    db::TDatabaseQuery &select(const QString &Filter)
    {
        FQuery->SetFilter(Filter);
        FQuery->SetFiltered(true);
        FQuery->First();
        return *FQuery;
    }

private:
    db::TDatabaseQuery *FQuery;
};

// A GUID, or the error its text raises.
template <class F> QString guidOrError(F &&Read)
{
    try {
        return Read().toString();
    } catch (const std::exception &e) {
        return QStringLiteral("error: ") + QString::fromUtf8(e.what());
    }
}

// Rows, values and stamps of a selection against the database layer's rows.
void expectSameRows(TSyncMetaLoadContext &Context, TSyncMetaRows *Rows,
    db::TDatabaseQuery &Expected, const QString &What, int GuIDColumn,
    std::initializer_list<int> Stamps = { 2, 3 })
{
    ASSERT_NE(Rows, nullptr) << What.toStdString();
    int row = 0;
    for (; !Rows->Eof() && !Expected.Eof(); Rows->Next(), Expected.Next(), ++row) {
        ASSERT_EQ(Rows->FieldCount(), Expected.FieldCount());
        // NULLs, GUIDs and stamps first: they are read from the stored bytes while no value of
        // the row has been asked for yet (a parent asked again finds them taken).
        QStringList texts;
        QList<std::int64_t> numbers;
        for (int c = 0; c < Rows->FieldCount(); ++c) {
            EXPECT_EQ(Rows->FieldIsNull(c), Expected.FieldIsNull(c))
                << What.toStdString() << " row " << row << " column " << c;
            numbers << Rows->FieldAsInt64(c, -7);
        }
        // Texts after numbers: reading a number as text takes its value.
        for (int c = 0; c < Rows->FieldCount(); ++c)
            texts << Rows->FieldAsString(c, QStringLiteral("none"));
        if (GuIDColumn >= 0 && GuIDColumn < Rows->FieldCount()) {
            EXPECT_EQ(guidOrError([&] { return Context.GetGuID(*Rows, GuIDColumn, 0); }),
                guidOrError(
                    [&] { return TextToGuID(Expected.FieldAsString(GuIDColumn, QString())); }))
                << What.toStdString() << " row " << row << " GUID "
                << Expected.FieldAsString(GuIDColumn, QString()).toStdString();
        }
        for (int c : Stamps) {
            if (c < Rows->FieldCount()) {
                EXPECT_EQ(Rows->FieldAsDateTime(c, -1), Expected.FieldAsDateTime(c, -1))
                    << What.toStdString() << " row " << row << " stamp " << c << " "
                    << Expected.FieldAsString(c, QStringLiteral("NULL")).toStdString();
            }
        }
        // The values taken now read as they did from the stored bytes.
        for (int c = 0; c < Rows->FieldCount(); ++c) {
            EXPECT_EQ(Rows->Value(c), Expected.Fields(c).Value())
                << What.toStdString() << " row " << row << " column " << c;
            EXPECT_EQ(Rows->FieldAsString(c, QStringLiteral("none")), texts[c])
                << What.toStdString() << " row " << row << " column " << c;
            EXPECT_EQ(Rows->FieldAsInt64(c, -7), numbers[c])
                << What.toStdString() << " row " << row << " column " << c;
        }
    }
    EXPECT_TRUE(Rows->Eof() && Expected.Eof())
        << What.toStdString() << ": " << row << " rows alike";
}

} // namespace

TEST(SyncMetaLoadSelection, RandomBooksSelectWhatTheDatabaseLayerSelects)
{
    for (int year : { 2014, 2016, 2022 }) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "year " << year << " seed " << seed);
            YearScope scope(year);
            VarnokTestDatabases dbs;
            dbs.CreateHost();
            AddMetaTables(dbs);
            Random random(seed * 7919U + unsigned(year));
            const int reports = pick(random, 20, 60);
            db::TDatabaseHandler &book = dbs.BookData();
            fillBook(book, random, year, reports);

            TSyncMetaLoadContext context(&dbs.HostContext(), 1);
            DatabaseFilter weather(book, context.GetSQL(vkWitterung));
            DatabaseFilter person(book, context.GetSQL(vkRepoHerr));
            DatabaseFilter pictures(book, context.GetSQL(vkBild));
            // Parents of the book and ones that are not there, asked in random order and more
            // than once.
            for (int i = 0; i < 120; ++i) {
                const std::int64_t report = pick(random, -1, reports + 2);
                const QString byReport = QStringLiteral("[BerichtID]=") + QString::number(report);
                expectSameRows(context,
                    context.GetQueryWhere(vkWitterung, { { "BerichtID", report } }),
                    weather.select(byReport), QStringLiteral("weather ") + byReport, 1,
                    { 2, 3, 6 });
                expectSameRows(context,
                    context.GetQueryWhere(vkRepoHerr, { { "BerichtID", report } }),
                    person.select(byReport), QStringLiteral("person ") + byReport,
                    year >= 2015 ? 4 : -1);
                const std::int32_t rubric = pick(random, 0, 16);
                const std::int64_t row
                    = pick(random, 0, 3) == 0 ? 0 : pick(random, -1, reports * 3);
                QString byPicture
                    = byReport + QStringLiteral(" AND [RubrikID]=") + QString::number(rubric);
                if (year >= 2015)
                    byPicture
                        += QStringLiteral(" AND [DS_ID]=") + QString::number(row <= 0 ? 0 : row);
                expectSameRows(context, context.GetBilder(report, rubric, row),
                    pictures.select(byPicture), QStringLiteral("pictures ") + byPicture, 1);
                // The same selection as a filter text.
                expectSameRows(context, context.GetQuery(vkBild, byPicture),
                    pictures.select(byPicture), QStringLiteral("filter ") + byPicture, 1);
            }
        }
    }
}

namespace {

// The row IDs of a selection.
QList<qint64> rowIDs(TSyncMetaRows *Rows)
{
    QList<qint64> ids;
    for (; Rows && !Rows->Eof(); Rows->Next())
        ids << Rows->FieldAsInt64(0, 0);
    return ids;
}

QList<qint64> rowIDs(db::TDatabaseQuery &Rows)
{
    QList<qint64> ids;
    for (; !Rows.Eof(); Rows.Next())
        ids << Rows.FieldAsInt64(0, 0);
    return ids;
}

// Pictures of a few reports of book 1, beside pictures of two other books in the same
// database: rubrics of the tree's groups and ones it has no group for, rows of the rubrics and
// parents that are not there, sort positions in any order. Some reports have none.
void fillPictures(db::TDatabaseHandler &Book, Random &R, int Reports)
{
    Book.ExecSQL(QStringLiteral("DELETE FROM [RubrikBilder]"));
    const int pictures = pick(R, 0, Reports * 4);
    for (int i = 0; i < pictures; ++i) {
        const int report = pick(R, 0, 3) == 0 ? 0 : pick(R, 1, Reports);
        QVariantMap row { { "TagebuchID", pick(R, 0, 5) == 0 ? pick(R, 2, 3) : 1 },
            { "BerichtID", report == 0 ? parentValue(R, Reports) : QVariant(report) },
            { "RubrikID", pick(R, 0, 5) == 0 ? parentValue(R, 19) : QVariant(pick(R, 0, 16)) },
            { "DS_ID", pick(R, 0, 2) == 0 ? QVariant(0) : parentValue(R, 6) },
            { "Guid", GuIDToString(NewGuID()) }, { "Reihenfolge", sortValue(R) } };
        InsertRow(Book, QStringLiteral("RubrikBilder"), row);
    }
}

} // namespace

// The pictures a load hands each group and row of a report, asked as the tree asks them (each
// report's rubrics and rows one after the other) and then in random order, in a book of its
// own and among the rows of every book: the rows and their order that the database layer's
// filter selects from the same statement.
TEST(SyncMetaLoadSelection, RandomBooksHandEachGroupAndRowItsPictures)
{
    for (int year : { 2014, 2016, 2022 }) {
        YearScope scope(year);
        VarnokTestDatabases dbs;
        dbs.CreateHost();
        AddMetaTables(dbs);
        db::TDatabaseHandler &book = dbs.BookData();
        for (unsigned seed = 1; seed <= 100; ++seed) {
            SCOPED_TRACE(testing::Message() << "year " << year << " seed " << seed);
            Random random(seed * 104729U + unsigned(year));
            const int reports = pick(random, 1, 8);
            book.BeginTransaction();
            fillPictures(book, random, reports);
            book.CommitTransaction();
            for (std::int64_t bookID : { 1, 0 }) {
                TSyncMetaLoadContext context(&dbs.HostContext(), bookID);
                DatabaseFilter pictures(book, context.GetSQL(vkBild));
                const auto expectPictures = [&](std::int64_t Report, std::int32_t Rubric,
                                                std::int64_t Row) {
                    QString filter = QStringLiteral("[BerichtID]=%1 AND [RubrikID]=%2")
                                         .arg(Report)
                                         .arg(Rubric);
                    if (year >= 2015)
                        filter += QStringLiteral(" AND [DS_ID]=%1").arg(Row <= 0 ? 0 : Row);
                    const QList<qint64> expected = rowIDs(pictures.select(filter));
                    ASSERT_EQ(rowIDs(context.GetBilder(Report, Rubric, Row)), expected)
                        << "book " << bookID << " " << filter.toStdString();
                    // The same selection as a filter text, grouped by all its columns.
                    ASSERT_EQ(rowIDs(context.GetQuery(vkBild, filter)), expected)
                        << "book " << bookID << " filter " << filter.toStdString();
                };
                for (std::int64_t report = -1; report <= reports + 1; ++report) {
                    for (std::int32_t rubric = 0; rubric <= 17; ++rubric) {
                        expectPictures(report, rubric, 0);
                        expectPictures(report, rubric, pick(random, -1, 6));
                    }
                    ASSERT_EQ(rowIDs(context.GetQueryWhere(vkBild, { { "BerichtID", report } })),
                        rowIDs(pictures.select(QStringLiteral("[BerichtID]=%1").arg(report))))
                        << "book " << bookID << " report " << report;
                }
                for (int i = 0; i < 40; ++i) {
                    expectPictures(pick(random, -1, reports + 1), pick(random, 0, 19),
                        pick(random, -1, 6));
                    // Grouped first by a column the rows are not ordered by.
                    if (year < 2015)
                        continue;
                    const QString filter = QStringLiteral("[RubrikID]=%1 AND DS_ID=%2")
                                               .arg(pick(random, 0, 17))
                                               .arg(pick(random, 0, 6));
                    ASSERT_EQ(rowIDs(context.GetQuery(vkBild, filter)),
                        rowIDs(pictures.select(filter)))
                        << "book " << bookID << " filter " << filter.toStdString();
                }
            }
        }
    }
}
