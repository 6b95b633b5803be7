// The plan control reaches the exchange only through the hook that InstallCadExchange sets:
// the range tool's release imports a chosen drawing into the marked range as one group and
// shows the exchange's errors through the dialog service.
#include "tests/plan/exchange/CadImportFixture.h"

#include "plan/document/ZokCadCadExchange.h"
#include "plan/exchange/CadImportEntry.h"
#include "plan/shapes/GroupedObject.h"

#include <QFileInfo>

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;

namespace {

class CadExchangeHook : public CadImport
{
protected:
    void TearDown() override
    {
        SetCadExchangeHook(nullptr);
        CadImport::TearDown();
    }
};

TEST_F(CadExchangeHook, ReleaseImportsIntoTheMarkedRangeAsOneGroup)
{
    InstallCadExchange();
    const QString dxf
        = write(QStringLiteral("range.dxf"), dxfDrawing(6, {}, {}, line(0, 0, 20, 14)));
    service->AddPath(dxf);
    cad.SetOperationMode(omImportDXFInRect);
    cad.ImportRangeINProcess = true;
    // Dragged from the lower right to the upper left.
    cad.ImportRange = TMyRect { 9.5, 12.5, 2.4, 3.6 };
    cad.FinishImportDXFInRect();

    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_TRUE(dynamic_cast<TGroupedObject *>(cad.Shapes[0]));
    const TMyPoint topLeft = cad.Shapes[0]->GetTopLeftWithoutPenOffset();
    const TMyPoint bottomRight = cad.Shapes[0]->GetRightBottomWithoutPenOffset();
    EXPECT_GE(topLeft.X, 2 - 1e-5);
    EXPECT_GE(topLeft.Y, 4 - 1e-5);
    EXPECT_LE(bottomRight.X, 12 + 1e-5);
    EXPECT_LE(bottomRight.Y, 10 + 1e-5);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_EQ(cad.ImportRange.Left, -1);
    EXPECT_FALSE(cad.ImportRangeINProcess);
}

TEST_F(CadExchangeHook, ReleaseShowsTheExchangesError)
{
    InstallCadExchange();
    cad.SetLanguage(lgEnglish);
    service->AddPath(write(QStringLiteral("plan.dwg"), QByteArray("AC1018")));
    cad.ImportRange = TMyRect { 1, 1, 5, 5 };
    EXPECT_NO_THROW(cad.FinishImportDXFInRect());
    EXPECT_TRUE(cad.Shapes.isEmpty());
    const auto calls = service->Calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].operation, platform::dialogs::TDialogCall::ShowMessage);
    EXPECT_EQ(calls[1].kind, platform::dialogs::TMessageKind::Error);
    EXPECT_TRUE(calls[1].text.startsWith(QStringLiteral("DWG drawings cannot be read")))
        << calls[1].text.toStdString();
}

// The merge the installer was given serves the range import of plan files.
TEST_F(CadExchangeHook, RangeImportMergesThroughTheInstalledMerge)
{
    QStringList merged;
    InstallCadExchange([&](TZokCad &ACad, const QString &file, const TMyPoint &, const TMyPoint &,
                           bool, bool) {
        EXPECT_EQ(&ACad, &cad);
        merged << QFileInfo(file).fileName();
    });
    cad.Version = 2018;
    service->AddPath(write(QStringLiteral("other.zokcad"), "plan"));
    cad.ImportRange = TMyRect { 1, 1, 5, 5 };
    cad.ImportIntoRange();
    EXPECT_EQ(merged, QStringList({ "other.zokcad" }));
}

TEST_F(CadExchangeHook, ExportRecordsDwgVersion)
{
    struct Case
    {
        int asked;
        TsgDWGVersion version;
    };
    const Case cases[] = { { 2, acR2010 }, { 3, acR2004 }, { 4, acR2000 }, { 7, acR2004 },
        { 0, acR2004 } };
    for (const Case &c : cases)
        EXPECT_EQ(DwgVersionOf(c.asked), c.version) << c.asked;
}

} // namespace
