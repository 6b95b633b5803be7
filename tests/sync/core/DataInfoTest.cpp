#include "sync/core/DataInfo.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

using namespace synchronisation;

namespace {

// A table description that tells when it is freed.
struct CountedInfo : TDatabaseInfo
{
    explicit CountedInfo(int *freed)
        : TDatabaseInfo(QStringLiteral("t"), false)
        , FFreed(freed)
    {
    }
    ~CountedInfo() override { ++*FFreed; }
    int *FFreed;
};

struct YearScope
{
    explicit YearScope(int year) { SetRegistryYearVersion(year); }
    ~YearScope() { SetRegistryYearVersion(0); }
};

} // namespace

TEST(DataInfoTest, SortTextByMode)
{
    struct Case
    {
        TDataSortMode mode;
        const char *prefix;
        int sort;
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        { sortDataBySort, "I", 42, "x", "I0000000042" },
        { sortDataByText, "B", 42, "x", "Bx" },
        { sortDataConstant, "0", 42, "x", "0" },
        { sortDataBySort, "", -5, "", "00000000-5" },
        { sortDataBySort, "", 0, "", "0000000000" },
        // A number longer than ten places is not cut.
        { sortDataBySort, "P", -2147483647 - 1, "", "P-2147483648" },
    };
    int typeID = 880100;
    for (const Case &c : cases) {
        TDataInfoValues v = TDataInfoValues::CreateDummy(typeID++, 0, 0, 0);
        v.FSortMode = c.mode;
        v.FSortText = QString::fromUtf8(c.prefix);
        const TDataInfo *info = TDataInfo::Add(v);
        EXPECT_EQ(
            info->GetSortText(c.sort, QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << c.expected;
    }
}

TEST(DataInfoTest, VersionDependentValuesFollowTheYear)
{
    const TVersionDependentBoolean fromYear = TVersionDependentBoolean::FromYear(2017);
    const TVersionDependentBoolean falseFrom(false, 2017);
    const TVersionDependentBoolean always = true;
    const TVersionDependentString text(QStringLiteral("col"), 2020);
    {
        YearScope year(2016);
        EXPECT_FALSE(fromYear);
        EXPECT_TRUE(falseFrom);
        EXPECT_TRUE(always);
    }
    {
        YearScope year(2017);
        EXPECT_TRUE(fromYear);
        EXPECT_FALSE(falseFrom);
    }
    {
        YearScope year(2019);
        EXPECT_EQ(text.ToString(), QString());
        EXPECT_EQ(TVersionDependentString(QStringLiteral("x")).ToString(), QStringLiteral("x"));
    }
    {
        YearScope year(2020);
        EXPECT_EQ(text.ToString(), QStringLiteral("col"));
    }
}

TEST(DataInfoTest, DefaultsOfBothConstructorsAndTheDeviceTableForm)
{
    TDataInfoValues v = TDataInfoValues::Create(880200, 7, 3);
    EXPECT_EQ(v.FChildID, 0);
    EXPECT_EQ(v.LocalDatabase, nullptr);
    EXPECT_EQ(v.ExpandedIcon, -1);
    EXPECT_EQ(v.DataTypeIcon, -1);
    EXPECT_TRUE(v.NeedGuID);
    EXPECT_EQ(v.ButtonVisibility, svShow);
    EXPECT_TRUE(v.DirectionOnButton);
    EXPECT_TRUE(v.RemoveOnEmpty);
    EXPECT_TRUE(v.IsSelectable);
    EXPECT_TRUE(v.IsStatusable);
    EXPECT_FALSE(v.IsDummy);
    EXPECT_EQ(v.Visibility, showAlways);
    EXPECT_EQ(v.HashAtTypeID, 7);
    EXPECT_EQ(v.FGroupID, 3);

    TDataInfoValues d = TDataInfoValues::CreateDummy(880201, 7, 880200, 3);
    EXPECT_EQ(d.FChildID, 880200);
    EXPECT_TRUE(d.IsDummy);
    EXPECT_FALSE(d.NeedGuID);
    EXPECT_FALSE(d.IsSelectable);
    EXPECT_FALSE(d.IsStatusable);
    EXPECT_EQ(d.Visibility, showChildState);
    ASSERT_NE(d.LocalDatabase, nullptr);
    EXPECT_TRUE(d.LocalDatabase->TableName().isEmpty());
    EXPECT_FALSE(d.LocalDatabase->CheckLowerCaseGuID());
    delete d.LocalDatabase;
    delete d.OtherDatabase;

    const TDatabaseInfo device(QStringLiteral("bilder"), true);
    EXPECT_EQ(device.ParentIDFieldName(), QStringLiteral("parentID"));
    EXPECT_EQ(device.GuIDFieldName(), QStringLiteral("guID"));
    EXPECT_EQ(device.SortFieldName(), QStringLiteral("sort"));
    EXPECT_TRUE(device.CheckLowerCaseGuID());
    EXPECT_TRUE(device.InSeparate());
}

TEST(DataInfoTest, GenericRootAndFolderEntries)
{
    const TDataInfo *root = TDataInfo::Get(1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->DataTypeName(), QStringLiteral("Root"));
    EXPECT_EQ(
        root->OverrideGuID(), QUuid(QStringLiteral("{EBE067F2-EADE-DE49-A73D-E8D2D990AF63}")));
    EXPECT_TRUE(root->HasOverrideGuID());
    EXPECT_EQ(root->HashAtTypeID(), 0);
    EXPECT_FALSE(root->RemoveOnEmpty());
    EXPECT_FALSE(root->NeedGuID());
    EXPECT_TRUE(root->IsDummy());
    EXPECT_EQ(root->GetSortText(9, QStringLiteral("x")), QStringLiteral("0"));

    const TDataInfo *folder = TDataInfo::Get(2);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->DataTypeName(), QStringLiteral("Folder"));
    EXPECT_EQ(folder->GroupID(), 100);
    EXPECT_EQ(folder->HashAtTypeID(), 1);
    EXPECT_EQ(folder->Visibility(), showHasVisibleChild);
    EXPECT_FALSE(folder->HasOverrideGuID());
    EXPECT_EQ(folder->GetSortText(9, QStringLiteral("Plans")), QStringLiteral("Plans"));

    EXPECT_EQ(TDataInfo::Get(880999), nullptr);
    const QList<TDataInfo *> all = TDataInfo::GetTypeInfo();
    ASSERT_GE(all.size(), 2);
    EXPECT_EQ(all[0], root);
    EXPECT_EQ(all[1], folder);
}

TEST(DataInfoTest, FirstRegistrationWinsAndLaterDescriptionsAreFreed)
{
    int freed = 0;
    TDataInfoValues again = TDataInfoValues::Create(1, 0, 0);
    again.DataTypeName = QStringLiteral("Other root");
    again.LocalDatabase = new CountedInfo(&freed);
    again.OtherDatabase = new CountedInfo(&freed);
    const TDataInfo *entry = TDataInfo::Add(again);
    EXPECT_EQ(entry, TDataInfo::Get(1));
    EXPECT_EQ(entry->DataTypeName(), QStringLiteral("Root"));
    EXPECT_EQ(freed, 2);
}

TEST(DataInfoTest, MissingTableDescriptionIsRefusedAndNothingRegistered)
{
    int freed = 0;
    TDataInfoValues v = TDataInfoValues::Create(880300, 0, 0);
    v.OtherDatabase = new CountedInfo(&freed);
    try {
        TDataInfo::Add(v);
        FAIL() << "no exception";
    } catch (const platform::rtl::Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TSyncDataInfo: Datenbank-Info muss belegt sein."));
    }
    EXPECT_EQ(TDataInfo::Get(880300), nullptr);
    EXPECT_EQ(freed, 1);
}

TEST(DataInfoTest, OverrideNameReplacesTheTypeName)
{
    TDataInfoValues v = TDataInfoValues::CreateDummy(880400, 0, 0, 0);
    v.DataTypeName = QStringLiteral("Fixed");
    v.OverrideName = [](std::int32_t id) { return QStringLiteral("Name of %1").arg(id); };
    EXPECT_EQ(TDataInfo::Add(v)->DisplayText(), QStringLiteral("Name of 880400"));
    TDataInfoValues plain = TDataInfoValues::CreateDummy(880401, 0, 0, 0);
    plain.DataTypeName = QStringLiteral("Fixed");
    EXPECT_EQ(TDataInfo::Add(plain)->DisplayText(), QStringLiteral("Fixed"));
}

namespace {

std::atomic<int> defineCalls { 0 };

struct TRacedRecord : TDataClassBase
{
    static void DefineDataInfo(TDataInfoValues &Values)
    {
        ++defineCalls;
        // Long enough for the other thread to arrive while the entry is being made.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Values = TDataInfoValues::CreateDummy(880500, 0, 0, 0);
        Values.DataTypeName = QStringLiteral("Raced");
    }
};

} // namespace

TEST(DataInfoTest, ClassMapFirstUseFromTwoThreadsDefinesOnce)
{
    std::barrier start(2);
    TDataInfo *seen[2] = { nullptr, nullptr };
    std::thread a([&] {
        start.arrive_and_wait();
        seen[0] = TDataClassBase::DataInfoOf<TRacedRecord>();
    });
    std::thread b([&] {
        start.arrive_and_wait();
        seen[1] = TDataClassBase::DataInfoOf<TRacedRecord>();
    });
    a.join();
    b.join();
    EXPECT_EQ(defineCalls.load(), 1);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], TDataInfo::Get(880500));
    EXPECT_EQ(TDataClassBase(880500).DataInfo(), seen[0]);
}
