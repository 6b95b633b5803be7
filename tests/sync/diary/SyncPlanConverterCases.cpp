// The diary's plan conversion with the library's adapter bound directly: plans from the plan
// editor's file writer come out in the device format, the same on every thread, and damaged
// plans fail their row without anything to put.
#include "../../plan/files/PlanFileFixture.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncPlanConverter.h"
#include "sync/library/PlanConverterAdapter.h"
#include "sync/texts/SyncAppDataType.h"

#include <QDate>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace synchronisation;

namespace {

const QUuid PlanGuID { QStringLiteral("{6A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C01}") };

// A plan of the plan editor: shapes of every basic kind, texts, dimensions, walls, groups.
QByteArray planFile(int Shapes)
{
    plantest::ConverterFixture fixture;
    plantest::fillPlan(*fixture.cad, Shapes);
    plantest::addBasicShapes(*fixture.cad, 5, 5);
    plantest::addAnnotationShapes(*fixture.cad);
    plantest::addWallShapes(*fixture.cad);
    plantest::addGroupShapes(*fixture.cad);
    return plantest::planFileBytes(*fixture.cad);
}

std::unique_ptr<TSyncFullMVPlan> planRecord(const QByteArray &Content)
{
    auto plan = std::make_unique<TSyncFullMVPlan>();
    plan->SetGuID(PlanGuID);
    plan->FileType = 1;
    plan->SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(Content));
    return plan;
}

class PlanConversion : public testing::Test
{
protected:
    PlanConversion()
    {
        converter = std::make_shared<TPlanConverterAdapter>();
        SetSyncPlanConverter(converter);
    }
    ~PlanConversion() override { SetSyncPlanConverter(nullptr); }
    std::shared_ptr<TPlanConverterAdapter> converter;
};

TEST_F(PlanConversion, PlanFileComesOutInTheDeviceFormatAndReadsBackTheSame)
{
    const QByteArray source = planFile(40);
    auto plan = planRecord(source);
    ASSERT_FALSE(plan->IsAppFormatFile());
    const QByteArray device = DevicePlanContent(*plan);
    EXPECT_EQ(device.left(10).toHex(), QByteArray("ea0300000300bb4b4201"));
    // The record's content stays as it was.
    EXPECT_EQ(plan->FileContent()->Size(), source.size());

    plan::TZokCad original(&platform::canvas::ConverterScreenDensity());
    platform::rtl::TMemoryStream in(source);
    ASSERT_TRUE(original.LoadFromStream(in));
    plan::TZokCad reread(&platform::canvas::ConverterScreenDensity());
    platform::rtl::TMemoryStream back(device);
    ASSERT_TRUE(reread.LoadFromStream(back));
    // The same bytes as the plan editor's own app-mode save of the document.
    platform::rtl::TMemoryStream own;
    original.SaveTagFile(own, plan::TTaggedOptions { 1.0f, true });
    EXPECT_EQ(device, own.Data());
    // Read back: every shape, the header and the layers; app mode leaves out the reference
    // lines and the shapes' GUIDs and texts, and a second conversion changes nothing.
    EXPECT_EQ(reread.Shapes.size(), original.Shapes.size());
    EXPECT_GT(original.Shapes.size(), 40u);
    auto outline = [](const QString &Text) {
        QStringList kept;
        for (const QString &line : Text.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("header")) || line.startsWith(QLatin1String("layer")))
                kept << line;
        return kept.join(QLatin1Char('\n')).toStdString();
    };
    EXPECT_EQ(outline(plantest::describe(reread, true)), outline(plantest::describe(original, true)));
    platform::rtl::TMemoryStream again;
    reread.SaveTagFile(again, plan::TTaggedOptions { 1.0f, true });
    EXPECT_EQ(again.Data(), device);

    // Content already in the device format is put as it is.
    auto onDevice = planRecord(device);
    EXPECT_TRUE(onDevice->IsAppFormatFile());
    EXPECT_EQ(DevicePlanContent(*onDevice), device);
}

TEST_F(PlanConversion, TwoThreadsGiveTheSameBytes)
{
    const QByteArray source = planFile(60);
    const QByteArray expected = DevicePlanContent(*planRecord(source));
    QByteArray results[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            for (int i = 0; i < 5; ++i) {
                const QByteArray bytes = DevicePlanContent(*planRecord(source));
                if (i == 0 || bytes != expected)
                    results[t] = bytes;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], expected);
}

// A damaged plan (the reader raises, or it is no plan at all) fails the row with the put's
// error for its device path; nothing comes out to be put.
TEST_F(PlanConversion, DamagedPlansFailTheirRow)
{
    const QByteArray source = planFile(10);
    plantest::ConverterFixture quiet;
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    QList<Case> cases = { { "no plan", QByteArray(64, 'x') }, { "too short", source.left(6) } };
    for (int cut : { 10, 11, 40, int(source.size() / 2), int(source.size() - 3) })
        cases.append({ "truncated", source.left(cut) });
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bytes.size()));
        auto plan = planRecord(c.bytes);
        try {
            const QByteArray out = DevicePlanContent(*plan);
            ADD_FAILURE() << "converted " << out.size() << " bytes";
        } catch (const ESaveFileException &e) {
            EXPECT_TRUE(e.Message().contains(
                QStringLiteral("/Plaene/6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c01.cad")))
                << e.Message().toStdString();
        }
    }
    SetSyncPlanConverter(nullptr);
    EXPECT_THROW(DevicePlanContent(*planRecord(source)), ESaveFileException);
}

// A plan of a later version than the converter's is refused; the library's start raises the
// version to the host's year.
TEST_F(PlanConversion, VersionFromTheStart)
{
    EXPECT_EQ(converter->Version(), QDate::currentDate().year());
    converter->RaiseVersion(2000);
    EXPECT_EQ(converter->Version(), QDate::currentDate().year());
    converter->RaiseVersion(3000);
    EXPECT_EQ(converter->Version(), 3000);
    const QByteArray source = planFile(3);
    plantest::ConverterFixture quiet;
    converter->SetVersion(2000);
    EXPECT_THROW(DevicePlanContent(*planRecord(source)), ESaveFileException);
    EXPECT_EQ(quiet.messages().size(), 1);

    BindLibraryPlanConverter(syncVarnokData, 4000);
    ASSERT_TRUE(SyncPlanConverter());
    EXPECT_EQ(SyncPlanConverter()->Version(), 4000);
    BindLibraryPlanConverter(syncPellixData, 2022);
    EXPECT_FALSE(SyncPlanConverter());
}

} // namespace
