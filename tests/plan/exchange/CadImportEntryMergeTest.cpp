// The CAD import entry merges a chosen plan file into the marked range through the plan-file
// reader when its installer was given no merge of its own.
#include "tests/plan/exchange/CadImportFixture.h"

#include "plan/document/ZokCadCadExchange.h"
#include "plan/exchange/CadImportEntry.h"
#include "plan/shapes/GroupedObject.h"

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;

namespace {

class CadImportEntryMerge : public CadImport
{
protected:
    void TearDown() override
    {
        SetCadExchangeHook(nullptr);
        CadImport::TearDown();
    }

    // A plan of three rectangles on a 420 x 297 mm page at 1:100 (42 x 29.7 m).
    QString threeShapes()
    {
        TZokCad s(&density);
        s.SetDimensionMM(420, 297);
        s.SetRatio(100);
        s.AddShape(soRectangle, { MyPoint(2, 4), MyPoint(6, 10) });
        s.AddShape(soRectangle, { MyPoint(0, 0), MyPoint(1, 1) });
        s.AddShape(soRectangle, { MyPoint(40, 28), MyPoint(42, 29.7f) });
        const QString file = dir.filePath(QStringLiteral("other.zokcad"));
        s.SaveToFileRAW(file);
        return file;
    }
};

TEST_F(CadImportEntryMerge, APlanFileIsMergedIntoTheRangeAsOneGroup)
{
    InstallCadExchange();
    const QString file = threeShapes();
    struct
    {
        int Version;
        bool Merged;
    } cases[] = { { 2018, true }, { 2017, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Version);
        cad.Clear();
        cad.SetDimensionMM(420, 297);
        cad.SetRatio(100);
        cad.Version = c.Version;
        service->AddPath(file);
        // Into (10, 5)-(31, 20) the factor is min(21 / 42, 15 / 29.7) = 0.5.
        cad.ImportRange.Left = 10;
        cad.ImportRange.Top = 5;
        cad.ImportRange.Right = 31;
        cad.ImportRange.Bottom = 20;
        cad.ImportIntoRange();
        if (!c.Merged) {
            EXPECT_TRUE(cad.Shapes.isEmpty()) << "plan files merge from version 2018 on";
            continue;
        }
        ASSERT_EQ(cad.Shapes.size(), 1);
        const auto *group = dynamic_cast<const TGroupedObject *>(cad.Shapes[0]);
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->Childs().size(), 3);
        // The first rectangle, (2, 4)-(6, 10) on the source page, lies at (11, 7)-(13, 10).
        const TBaseShape *first = group->Childs()[0];
        EXPECT_NEAR(first->GetTopLeftWithoutPenOffset().X, 11, 1e-5);
        EXPECT_NEAR(first->GetTopLeftWithoutPenOffset().Y, 7, 1e-5);
        EXPECT_NEAR(first->GetRightBottomWithoutPenOffset().X, 13, 1e-5);
        EXPECT_NEAR(first->GetRightBottomWithoutPenOffset().Y, 10, 1e-5);
        EXPECT_TRUE(cad.DocumentModified()) << "a merge that added shapes marks the plan modified";
    }
}

} // namespace
