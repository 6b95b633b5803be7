// The pictures of the app storage's device meta tree over random app databases: every place
// that can hold pictures (a report's rubric group and its rows, a minute's items and pictures
// group, a tracked defect) holds exactly the rows the picture statement gives for that place,
// in its order, with pictures of rows and parents that do not exist, of other rubrics,
// with equal sorts and in several books.
#include "VarnokAppDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/diary/SyncMetaLiteContext.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// One combination under test: year goes to YearScope, version to CreateAppDatabase. The two are
// independent, and fill() looks at both to decide which tables get rows.
struct Variant
{
    int year;
    int version;
};

// The random rows of one app database; the places pictures are put at.
class RandomApp
{
public:
    RandomApp(const Variant &V, quint32 Seed)
        : FVariant(V)
        , FRandom(Seed)
    {
    }

    // Adds books first, then their reports, minutes and defects, and pictures last, because a
    // picture draws its parent and row from the IDs collected before it. The GUIDs do not come
    // from FRandom, so a seed repeats the structure and the sorts but not the GUIDs.
    void fill(VarnokTestDatabases &Dbs)
    {
        const bool y2015 = FVariant.year >= 2015;
        // One to three books, so FParents is never empty when the pictures are drawn.
        const int books = 1 + pick(3);
        for (int b = 0; b < books; ++b) {
            const qint64 book = AddAppRow(Dbs, QStringLiteral("diarys"),
                { { "guID", GuIDToText(QUuid::createUuid()) },
                    { "name", QStringLiteral("Haus %1").arg(b) } });
            FParents << book;
            const int reports = pick(4);
            for (int r = 0; r < reports; ++r) {
                // Sorts come from 0 to 2 only, which makes equal sorts common and puts the order
                // among them to the test.
                const qint64 report = AddAppRow(Dbs, QStringLiteral("berichte"),
                    { { "guID", GuIDToText(QUuid::createUuid()) }, { "parentID", book },
                        { "sort", pick(3) }, { "nummer", QString::number(r) } });
                FParents << report;
                for (int i = pick(3); i > 0; --i)
                    FRows << AddAppRow(Dbs, QStringLiteral("witterung"),
                        { { "parentID", report }, { "sort", pick(3) } });
                for (int i = pick(3); i > 0; --i)
                    FRows << AddAppRow(Dbs, QStringLiteral("maengel"),
                        { { "parentID", report }, { "sort", pick(3) },
                            { "mangel", QStringLiteral("M%1").arg(i) } });
            }
            // Minutes go to talk2017 or to protokolle, never both. With year 2022 and version 3
            // neither branch applies, and the books have no minutes at all.
            if (FVariant.version >= 17 && FVariant.year >= 2017) {
                for (int t = pick(3); t > 0; --t) {
                    const qint64 talk = AddAppRow(Dbs, QStringLiteral("talk2017"),
                        { { "parentID", book }, { "nummer", QString::number(t) } });
                    FParents << talk;
                    for (int i = pick(3); i > 0; --i)
                        FRows << AddAppRow(Dbs, QStringLiteral("talkdata2017"),
                            { { "parentID", talk }, { "nummer", QString::number(i) } });
                }
            } else if (FVariant.year < 2017) {
                for (int t = pick(3); t > 0; --t)
                    FParents << AddAppRow(Dbs, QStringLiteral("protokolle"),
                        { { "parentID", book }, { "nummer", QString::number(t) } });
            }
            // Year 2014 with version 12 gets no tracked defects even though its database has the
            // table.
            if (y2015 && FVariant.version >= 6)
                for (int i = pick(3); i > 0; --i)
                    FRows << AddAppRow(Dbs, QStringLiteral("mangel_verfolgung"),
                        { { "parentID", book }, { "nummer", i }, { "mangel", QStringLiteral("T") } });
        }
        // Rubrics of report groups, of minutes and of tracked defects, and one no place uses.
        const int rubrics[] = { 1, 2, 8, 15, 116, 117, 9002, 10000, 77 };
        const int pictures = pick(40);
        for (int i = 0; i < pictures; ++i) {
            // About one picture in eight gets a parent ID from 5000 to 5049 instead of a collected
            // one. The others may hang on a book, report or minutes whatever their rubric is, so
            // many pairs of parent and rubric fit no place.
            const qint64 parent = pick(8) == 0 ? 5000 + pick(50) : FParents.value(pick(int(FParents.size())));
            QVariant row;
            // Kind 0 leaves the row null, 1 stores zero, 2 takes a collected row ID (7000 if there
            // is none) and 3 takes an ID from 7000 to 7019. Null and zero are kept apart to cover
            // both forms of a picture without a row.
            const int kind = pick(4);
            if (kind == 1)
                row = 0;
            else if (kind == 2)
                row = FRows.isEmpty() ? 7000 : FRows.value(pick(int(FRows.size())));
            else if (kind == 3)
                row = 7000 + pick(20);
            // Below version 4 the pictures are written without dataID and myChanged; the test then
            // checks no single rows of report groups either.
            if (FVariant.version >= 4)
                AddAppRow(Dbs, QStringLiteral("bilder"),
                    { { "guID", GuIDToText(QUuid::createUuid()) }, { "parentID", parent },
                        { "rubrikID", rubrics[pick(9)] }, { "dataID", row }, { "sort", pick(3) },
                        { "name", QStringLiteral("P%1").arg(i) },
                        { "myChanged", QStringLiteral("2024-03-0%1 10:00:00").arg(1 + pick(9)) } });
            else
                AddAppRow(Dbs, QStringLiteral("bilder"),
                    { { "guID", GuIDToText(QUuid::createUuid()) }, { "parentID", parent },
                        { "rubrikID", rubrics[pick(9)] }, { "sort", pick(3) },
                        { "name", QStringLiteral("P%1").arg(i) } });
        }
    }

private:
    // Gives 0 to Below - 1, so pick(3) is 0, 1 or 2; zero or a negative bound gives 0 without
    // drawing a number.
    int pick(int Below) { return Below <= 0 ? 0 : int(FRandom.bounded(quint32(Below))); }

    Variant FVariant;
    QRandomGenerator FRandom;
    // IDs of books, reports and minutes in one list, without their table.
    QList<qint64> FParents;
    // IDs of weather, defect, minutes item and tracked defect rows, again without their table.
    QList<qint64> FRows;
};

// Puts the compared values of a picture into one line, so that a failed list comparison shows them
// as text. The item type is left out on purpose of the comparison: the probes in check() are all
// vkBild, while the tree uses four picture types.
QString pictureLine(const TSyncMetaItem &Item)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(Item.ID())
        .arg(Item.Sort())
        .arg(Item.OwnDisplayText(), Item.GuID().toString())
        .arg(Item.DataState())
        .arg(Item.MyEditTime(), 0, 'f', 6)
        .arg(Item.PcEditTime(), 0, 'f', 6);
}

// A picture's type depends on where it hangs, so all four count.
bool isPicture(std::int32_t Type)
{
    return Type == vkBild || Type == vkTalkBild || Type == vkTalkBild2017 || Type == vkMVBild;
}

// The old way: the picture statement run for one place, its rows as the tree shows them.
class Reference
{
public:
    explicit Reference(TSyncLiteContextVK &Context)
        : FLoader(&Context)
    {
    }

    // Compares the place's picture children with the statement's rows; counts the place's
    // pictures.
    void check(const TSyncMetaItem *Place, std::int64_t ParentID, std::int32_t RubrikID,
        std::int64_t RowID, const std::string &Where)
    {
        QStringList expected;
        // A null statement counts as no rows, and the place must then show no pictures. The
        // statement is not deleted here.
        TSQLite3Statement *rows = FLoader.GetBilder(ParentID, RubrikID, RowID);
        while (rows && rows->NextRow()) {
            // The probe has no parent, so it joins no tree and serves only to format the row
            // through the same getters as a real item.
            TSyncMetaItem probe(TDataInfo::Get(vkBild), nullptr, rows->ColumnAsInt32(5),
                TSyncMetaLiteContext::GetEdit(*rows, 3), TSyncMetaLiteContext::GetEdit(*rows, 4),
                rows->ColumnAsGuID(2), rows->ColumnAsText(6), rows->ColumnAsInt64(0), false);
            probe.SetDataState(rows->ColumnAsInt32(1));
            expected << pictureLine(probe);
        }
        QStringList got;
        // A missing place gives an empty list, which passes only if the statement has no rows for
        // it either.
        for (int i = 0; Place && i < Place->ItemCount(); ++i)
            if (isPicture(Place->Items(i)->TypeID()))
                got << pictureLine(*Place->Items(i));
        // The lists are compared in order, so a wrong order among equal sorts fails as well as a
        // missing or extra picture.
        EXPECT_EQ(got, expected) << Where;
        FShown += got.size();
    }

    // Every picture item of the tree, to see that none sits where no place was checked.
    static int countPictures(const TSyncMetaItem *Item)
    {
        // Counts the item itself and everything below it.
        int count = isPicture(Item->TypeID()) ? 1 : 0;
        for (int i = 0; i < Item->ItemCount(); ++i)
            count += countPictures(Item->Items(i));
        return count;
    }

    int shown() const { return FShown; }

private:
    TSyncMetaLiteContext FLoader;
    int FShown = 0;
};

// Walks the places of one book and hands each to check() with the parent, rubric and row its
// pictures are stored under. Row 0 asks for the pictures of the place as a whole.
void checkBook(Reference &Ref, TSyncMetaBook &Book, bool ByRow, const std::string &Where)
{
    for (int r = 0; r < Book.RepsRoot()->ItemCount(); ++r) {
        TSyncMetaItem *report = Book.RepsRoot()->Items(r);
        // The report's first child is not checked; a picture there would still show up in the
        // test's final count.
        for (int g = 1; g < report->ItemCount(); ++g) {
            TSyncMetaItem *group = report->Items(g);
            const std::int32_t rubric = VKTypeIDToRubrikID(group->TypeID());
            Ref.check(group, report->ID(), rubric, 0, Where + " group " + std::to_string(rubric));
            const std::int32_t child = group->DataInfo()->ChildTypeID();
            // A group holds its rows and its own pictures side by side, so the type test picks out
            // the rows. A child type of zero or less means there are none to check.
            for (int i = 0; ByRow && child > 0 && i < group->ItemCount(); ++i)
                if (group->Items(i)->TypeID() == child)
                    Ref.check(group->Items(i), report->ID(), rubric, group->Items(i)->ID(),
                        Where + " row " + std::to_string(group->Items(i)->ID()));
        }
    }
    for (int t = 0; t < Book.TlksRoot()->ItemCount(); ++t) {
        auto *talk = dynamic_cast<TSyncMetaTalk *>(Book.TlksRoot()->Items(t));
        ASSERT_NE(talk, nullptr);
        // Before 2017 the pictures hang directly on the minutes under rubric 9002. From 2017 on
        // they sit in a group of their own (117) or on a single item (116).
        if (!TAppContext::MinYear(2017)) {
            Ref.check(talk, talk->ID(), 9002, 0, Where + " minutes");
            continue;
        }
        Ref.check(talk->Pics(), talk->ID(), 117, 0, Where + " minutes pictures");
        for (int i = 0; i < talk->Dats()->ItemCount(); ++i)
            Ref.check(talk->Dats()->Items(i), talk->ID(), 116, talk->Dats()->Items(i)->ID(),
                Where + " minutes item");
    }
    // The list of tracked defects can be null. Their pictures have the book as parent, not a
    // report.
    for (int d = 0; Book.MnglItms() && d < Book.MnglItms()->ItemCount(); ++d)
        Ref.check(Book.MnglItms()->Items(d), Book.ID(), 10000, Book.MnglItms()->Items(d)->ID(),
            Where + " defect");
}

class AppMetaPictures : public ::testing::TestWithParam<Variant>
{
};

} // namespace

TEST_P(AppMetaPictures, EveryPlaceHoldsThePicturesOfItsStatement)
{
    const Variant v = GetParam();
    RegisterVarnokDataInfos();
    SetLanguage(SyncLanguageGerman);
    YearScope year(v.year);
    QTemporaryDir temp;
    // TempPath is global, so the old value is kept and put back after the last seed.
    const QString oldTemp = TAppContext::TempPath;
    TAppContext::TempPath = temp.path();
    // One app database for every seed, emptied before each; written without syncs.
    VarnokTestDatabases dbs;
    CreateAppDatabase(dbs, v.version);
    AppSql(dbs, QStringLiteral("PRAGMA synchronous = OFF"));
    QStringList tables = { QStringLiteral("diarys"), QStringLiteral("berichte"),
        QStringLiteral("witterung"), QStringLiteral("maengel"), QStringLiteral("protokolle"),
        QStringLiteral("bilder") };
    // These limits must fit the ones in fill(): a table that gets rows but is not listed here
    // would carry them over into the next seed.
    if (v.version >= 17)
        tables << QStringLiteral("talk2017") << QStringLiteral("talkdata2017");
    if (v.version >= 6)
        tables << QStringLiteral("mangel_verfolgung");
    // Sum over all seeds; without it the test could pass on trees that hold hardly any pictures.
    int pictures = 0;
    for (quint32 seed = 1; seed <= 120; ++seed) {
        for (const QString &table : tables)
            AppSql(dbs, QStringLiteral("DELETE FROM [%1]").arg(table));
        RandomApp(v, seed).fill(dbs);
        TSyncSQLiteStorageVK storage(
            std::make_unique<TSyncHddIOHandler>(dbs.AppPath(), QStringLiteral("Backup")),
            syncBackup, false);
        // Declared after the storage it was made with, so the tree is destroyed first.
        std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(&storage));
        ASSERT_EQ(storage.LoadMeta(false, root.get()), lsLoaded) << "seed " << seed;
        // The expected rows are read straight from the app database, not through the storage under
        // test.
        Reference ref(dbs.AppContext());
        // True for 2022 with version 31 and 2016 with version 12; 2014 fails on the year, version
        // 3 on the version.
        const bool byRow = v.year >= 2015 && v.version >= 4;
        TSyncMetaItem *books = root->Items(0);
        for (int b = 0; b < books->ItemCount(); ++b) {
            auto *book = dynamic_cast<TSyncMetaBook *>(books->Items(b));
            ASSERT_NE(book, nullptr);
            checkBook(ref, *book, byRow, "seed " + std::to_string(seed) + " book " + std::to_string(b));
        }
        // The checks see only the places they visit. A picture hanging anywhere else makes the
        // count of the whole tree larger than the number shown.
        EXPECT_EQ(Reference::countPictures(root.get()), ref.shown()) << "seed " << seed;
        pictures += ref.shown();
    }
    TAppContext::TempPath = oldTemp;
    // The random books put pictures at many places.
    EXPECT_GT(pictures, 300);
}

// In order: minutes in talk2017 with tracked defects; minutes in protokolle with tracked defects;
// protokolle without tracked defects; and a database too old for minutes of 2017, tracked defects
// or picture rows.
INSTANTIATE_TEST_SUITE_P(Versions, AppMetaPictures,
    ::testing::Values(Variant { 2022, 31 }, Variant { 2016, 12 }, Variant { 2014, 12 },
        Variant { 2022, 3 }),
    [](const ::testing::TestParamInfo<Variant> &Info) {
        // Gives names such as Year2022App31; GoogleTest needs them unique and made of letters,
        // digits and underscores.
        return "Year" + std::to_string(Info.param.year) + "App" + std::to_string(Info.param.version);
    });
