// A report's fixed groups as the comparison walks them: seeded reports of every host year and
// both languages, beside the same groups made one by one as a report without groups plus the
// shared creators make them, compared item by item (type, GUID, sort, ID, texts, stamps, states,
// children in order) and by every look-up through the report's index, also after rows were
// added to the groups and persons to the report.
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace synchronisation;
using namespace varnoktest;

namespace {

constexpr std::int32_t PersonTypes[] = { vkRepoHerr, vkRepoLeit, vkRepoSige };

// A rubric group made plainly: its rubric as sort and ID, the type's fixed GUID and name, and
// from 2015 a files group, except for the general, weather and pictures groups.
TSyncMetaItem *referenceGroup(std::int32_t TypeID, TSyncMetaItem *Report)
{
    TDataInfo *info = TDataInfo::Get(TypeID);
    const std::int32_t rubrik = VKTypeIDToRubrikID(TypeID);
    auto *group = new TSyncMetaItem(
        info, Report, rubrik, 0, 0, info->OverrideGuID(), info->DisplayText(), rubrik, false);
    if (TAppContext::YearVersion >= 2015 && TypeID != 10150 && TypeID != 10151 && TypeID != 10164)
        TSyncMetaItem::CreateDummy(group, vkMetaRubrikFiles, 0, 0);
    return group;
}

// The report's groups made one by one under a report item of the report's type that has none.
std::unique_ptr<TSyncMetaItem> referenceReport(const TSyncMetaRepo &Repo)
{
    std::unique_ptr<TSyncMetaItem> report(TSyncMetaItem::CreateItem(nullptr, vkRepo, Repo.ID(),
        Repo.Sort(), Repo.MyEditTime(), Repo.PcEditTime(), Repo.GuID(), Repo.DisplayText()));
    TSyncMetaItem *alge = referenceGroup(vkMetaRubrikAlge, report.get());
    TSyncMetaItem::CreateDummy(alge, vkRepoTime, 0, 0);
    for (std::int32_t type = vkMetaRubrikAlge + 1; type <= vkMetaRubrikLast; ++type)
        referenceGroup(type, report.get());
    return report;
}

// What the comparison reads of one item, field by field.
QStringList fieldsOf(const TSyncMetaItem *Item)
{
    return { QStringLiteral("type %1").arg(Item->TypeID()),
        QStringLiteral("guid ") + Item->GuID().toString(),
        QStringLiteral("hash ") + Item->GetHashGuID().toString(),
        QStringLiteral("sort %1").arg(Item->Sort()), QStringLiteral("id %1").arg(Item->ID()),
        QStringLiteral("text ") + Item->DisplayText(),
        QStringLiteral("blank text ") + Item->GetText(true),
        QStringLiteral("edits %1 %2")
            .arg(Item->MyEditTime(), 0, 'g', 17)
            .arg(Item->PcEditTime(), 0, 'g', 17),
        QStringLiteral("states %1 %2").arg(int(Item->LoadState())).arg(Item->DataState()),
        QStringLiteral("tag %1").arg(Item->TagInt()),
        QStringLiteral("indexed %1").arg(Item->IndexCount()),
        QStringLiteral("children %1").arg(Item->ItemCount()) };
}

void expectSameItem(const TSyncMetaItem *Item, const TSyncMetaItem *Reference, const QString &Path)
{
    SCOPED_TRACE(Path.toStdString());
    ASSERT_EQ(fieldsOf(Item), fieldsOf(Reference));
    for (int i = 0; i < Item->ItemCount(); ++i)
        expectSameItem(Item->Items(i), Reference->Items(i),
            Path + QLatin1Char('/') + QString::number(Item->Items(i)->TypeID()));
}

// Every item below Report is found through the report's index as the reference finds its own
// item at the same place, or is not found in both.
void expectSameLookUps(const TSyncMetaItem *Report, const TSyncMetaItem *Reference)
{
    std::vector<const TSyncMetaItem *> items { Report }, references { Reference };
    for (std::size_t n = 0; n < items.size(); ++n) {
        ASSERT_EQ(items[n]->ItemCount(), references[n]->ItemCount());
        for (int i = 0; i < items[n]->ItemCount(); ++i) {
            items.push_back(items[n]->Items(i));
            references.push_back(references[n]->Items(i));
        }
    }
    for (std::size_t n = 1; n < items.size(); ++n) {
        TSyncMetaItem *hit = nullptr;
        TSyncMetaItem *referenceHit = nullptr;
        const bool found = Report->TryGetItem(items[n], hit);
        const bool referenceFound = Reference->TryGetItem(references[n], referenceHit);
        ASSERT_EQ(found, referenceFound) << items[n]->TypeID();
        if (!found)
            continue;
        EXPECT_EQ(hit, items[n]) << items[n]->TypeID();
        EXPECT_EQ(referenceHit, references[n]) << items[n]->TypeID();
    }
}

struct LanguageScope
{
    ~LanguageScope() { SetLanguage(SyncLanguageGerman); }
};

} // namespace

TEST(SyncMetaRepoGroups, SeededReportsGiveTheGroupsOfTheOneByOneConstruction)
{
    RegisterVarnokDataInfos();
    LanguageScope language;
    const int years[] = { 2014, 2015, 2016, 2017, 2019, 2022 };
    std::mt19937 random(20240613);
    for (int seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        YearScope year(years[random() % std::size(years)]);
        SetLanguage(random() % 2 ? SyncLanguageGerman : SyncLanguageEnglish);
        const int day = int(random() % 4000);
        // Some reports without date or times, as the loaders make them too.
        const TDateTime date = random() % 5 ? dateTime(2012, 1, 1, 0, 0, 0) + day : 0;
        const TDateTime from = random() % 3 ? double(random() % 1440) / 1440.0 : 0;
        const TDateTime till = random() % 3 ? double(random() % 1440) / 1440.0 : 0;
        const TDateTime edit = random() % 4 ? dateTime(2021, 1, 1, 0, 0, 0) + day : 0;
        TSyncMetaRepo repo(nullptr, std::int64_t(random() % 100000), int(random() % 500), edit,
            random() % 2 ? edit : 0, NewGuID(), QStringLiteral("Bericht %1").arg(seed), date, from,
            till, int(random() % 2), 0);
        std::unique_ptr<TSyncMetaItem> reference = referenceReport(repo);
        ASSERT_EQ(repo.ItemCount(), vkMetaRubrikLast - vkMetaRubrikAlge + 1);
        ASSERT_EQ(repo.AlgeItem(), repo.Items(0));
        ASSERT_EQ(repo.TimeItem(), repo.AlgeItem()->Items(0));
        for (int i = 0; i < repo.ItemCount(); ++i)
            expectSameItem(
                repo.Items(i), reference->Items(i), QString::number(repo.Items(i)->TypeID()));
        EXPECT_EQ(repo.IndexCount(), reference->IndexCount());
        expectSameLookUps(&repo, reference.get());

        // Rows added afterwards go into the same index: persons at the report, rubric rows and
        // pictures below their groups.
        const int persons = int(random() % 4);
        for (int p = 0; p < persons; ++p) {
            for (TSyncMetaItem *parent : { static_cast<TSyncMetaItem *>(&repo), reference.get() })
                TSyncMetaItem::CreateItem(
                    parent->Items(0), PersonTypes[p], p + 1, p, 0, 0, QUuid(), QString());
        }
        // At most one row per rubric: some rubrics hold a single record under a fixed key.
        std::vector<int> groups { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 };
        std::shuffle(groups.begin(), groups.end(), random);
        const int rows = int(random() % 6);
        for (int r = 0; r < rows; ++r) {
            const int group = groups[std::size_t(r)];
            const QUuid guid = NewGuID();
            for (TSyncMetaItem *parent : { static_cast<TSyncMetaItem *>(&repo), reference.get() })
                TSyncMetaItem::CreateItem(parent->Items(group), vkWitterung + group - 1, r + 1, r,
                    edit, 0, guid, QStringLiteral("Zeile %1").arg(r));
        }
        for (int i = 0; i < repo.ItemCount(); ++i)
            expectSameItem(
                repo.Items(i), reference->Items(i), QString::number(repo.Items(i)->TypeID()));
        EXPECT_EQ(repo.IndexCount(), reference->IndexCount());
        expectSameLookUps(&repo, reference.get());
        if (HasFailure())
            return;
    }
}

namespace {

// One side of the sequence below: its reports under a reports group, and the same paths on
// both sides name the same items.
struct Side
{
    std::unique_ptr<TSyncMetaItem> Root;

    TSyncMetaItem *report(std::size_t At) const { return Root->Items(int(At)); }
    // The item at a path of child positions below the root; nullptr when none lies there.
    TSyncMetaItem *at(const std::vector<int> &Path) const
    {
        TSyncMetaItem *item = Root.get();
        for (int index : Path) {
            if (index >= item->ItemCount())
                return nullptr;
            item = item->Items(index);
        }
        return item;
    }
};

// A random path to an item below a report (a group, a files group, a time item, a row).
std::vector<int> randomPath(std::mt19937 &Random, const Side &S)
{
    std::vector<int> path { int(Random() % unsigned(S.Root->ItemCount())) };
    TSyncMetaItem *item = S.at(path);
    do {
        path.push_back(int(Random() % unsigned(item->ItemCount())));
        item = item->Items(path.back());
    } while (item->ItemCount() > 0 && Random() % 3 == 0);
    return path;
}

// Runs Step on both sides: both raise the same error or none.
template <class F> void onBoth(Side &Made, Side &Reference, F Step)
{
    bool failed = false, referenceFailed = false;
    try {
        Step(Made);
    } catch (...) {
        failed = true;
    }
    try {
        Step(Reference);
    } catch (...) {
        referenceFailed = true;
    }
    ASSERT_EQ(failed, referenceFailed);
}

} // namespace

// Reports made with their groups and reports whose groups were made one by one go through the
// same seeded sequences of changes: reports added and deleted, groups renamed and cleared, rows
// added, deleted and moved between reports, every look-up through each report's index. After
// each step both trees hold the same items in the same order with the same fields; the trees
// are freed in the end (under the address sanitizer: without a leak or a use after free).
TEST(SyncMetaRepoGroups, SeededChangesKeepTheReportsLikeTheOneByOneConstruction)
{
    RegisterVarnokDataInfos();
    LanguageScope language;
    const int years[] = { 2014, 2015, 2017, 2022 };
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        YearScope year(years[random() % std::size(years)]);
        SetLanguage(random() % 2 ? SyncLanguageGerman : SyncLanguageEnglish);
        Side made { std::unique_ptr<TSyncMetaItem>(
            TSyncMetaItem::CreateDummy(nullptr, vkMetaRepos, 0, 0)) };
        Side reference { std::unique_ptr<TSyncMetaItem>(
            TSyncMetaItem::CreateDummy(nullptr, vkMetaRepos, 0, 0)) };
        const auto addReport = [&] {
            const int n = made.Root->ItemCount();
            const TDateTime date = dateTime(2020, 1, 1, 0, 0, 0) + double(random() % 900);
            auto *repo = new TSyncMetaRepo(made.Root.get(), n + 1, n, date, 0, NewGuID(),
                QStringLiteral("Bericht %1").arg(n), date, 0.25, 0.75, 0, 0);
            referenceReport(*repo).release()->AddTo(reference.Root.get());
        };
        for (int i = 0; i < 3; ++i)
            addReport();
        const int steps = 20 + int(random() % 40);
        for (int step = 0; step < steps && !HasFailure(); ++step) {
            SCOPED_TRACE(step);
            if (made.Root->ItemCount() == 0)
                addReport();
            const std::vector<int> path = randomPath(random, made);
            switch (random() % 7) {
            case 0:
                addReport();
                break;
            case 1: {
                const QString name = QStringLiteral("Gruppe %1").arg(step);
                onBoth(made, reference, [&](Side &S) { S.at(path)->Rename({ name }); });
                break;
            }
            case 2: {
                // A row in a report's group; rubrics with one record under a fixed key refuse a
                // second.
                const int group = 1 + int(random() % 13);
                if (group >= made.report(std::size_t(path[0]))->ItemCount())
                    break;
                const QUuid guid = random() % 8 ? NewGuID() : QUuid();
                onBoth(made, reference, [&](Side &S) {
                    TSyncMetaItem::CreateItem(S.report(std::size_t(path[0]))->Items(group),
                        vkWitterung + group - 1, step, step, 0, 0, guid,
                        QStringLiteral("Zeile %1").arg(step));
                });
                break;
            }
            case 3:
                onBoth(made, reference, [&](Side &S) { delete S.at(path); });
                break;
            case 4:
                onBoth(made, reference, [&](Side &S) { S.at(path)->ClearItems(true); });
                break;
            case 5: {
                // An item moves to the same place in another report.
                std::vector<int> to = path;
                to[0] = int(random() % unsigned(made.Root->ItemCount()));
                to.pop_back();
                if (!made.at(to) || to == std::vector<int>(path.begin(), path.end() - 1))
                    break;
                onBoth(made, reference, [&](Side &S) { S.at(path)->AddTo(S.at(to)); });
                break;
            }
            default:
                if (random() % 2)
                    onBoth(made, reference, [&](Side &S) { delete S.at({ path[0] }); });
                break;
            }
            ASSERT_EQ(made.Root->ItemCount(), reference.Root->ItemCount());
            for (int r = 0; r < made.Root->ItemCount(); ++r) {
                const TSyncMetaItem *repo = made.report(std::size_t(r));
                const TSyncMetaItem *ref = reference.report(std::size_t(r));
                ASSERT_EQ(repo->ItemCount(), ref->ItemCount());
                for (int i = 0; i < repo->ItemCount(); ++i)
                    expectSameItem(
                        repo->Items(i), ref->Items(i), QString::number(repo->Items(i)->TypeID()));
                EXPECT_EQ(repo->IndexCount(), ref->IndexCount());
                expectSameLookUps(repo, ref);
            }
        }
        // Freed in either order of the two trees.
        if (seed % 2)
            std::swap(made.Root, reference.Root);
        made.Root.reset();
        reference.Root.reset();
        if (HasFailure())
            return;
    }
}

// The groups of a report keep the names they were made with while reports are made in the
// other language and year, and after the names of both were made afresh: each group's text is
// the name its type had when the report was made, as a copy made then would hold it.
TEST(SyncMetaRepoGroups, GroupNamesOutliveTheLanguageTheyWereMadeIn)
{
    RegisterVarnokDataInfos();
    LanguageScope language;
    std::vector<std::unique_ptr<TSyncMetaRepo>> reports;
    std::vector<QStringList> names;
    std::mt19937 random(73);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        YearScope year(random() % 2 ? 2014 : 2022);
        SetLanguage(random() % 2 ? SyncLanguageGerman : SyncLanguageEnglish);
        reports.emplace_back(new TSyncMetaRepo(nullptr, i + 1, i, 0, 0, NewGuID(),
            QStringLiteral("Bericht %1").arg(i), 0, 0, 0, 0, 0));
        QStringList made;
        for (int g = 0; g < reports.back()->ItemCount(); ++g) {
            TDataInfo *info = reports.back()->Items(g)->DataInfo();
            made.append(QString(info->DisplayText().constData(), info->DisplayText().size()));
        }
        names.push_back(made);
    }
    for (std::size_t r = 0; r < reports.size(); ++r) {
        QStringList texts;
        for (int g = 0; g < reports[r]->ItemCount(); ++g)
            texts.append(reports[r]->Items(g)->DisplayText());
        EXPECT_EQ(texts, names[r]) << "report " << r;
        // A text taken from a group and changed leaves the group's own.
        QString copy = reports[r]->Items(1)->DisplayText();
        copy.append(QLatin1Char('!'));
        EXPECT_EQ(reports[r]->Items(1)->DisplayText() + QLatin1Char('!'), copy);
    }
}
