// The control's CAD imports: the full form fits into the range at the control's scale, the
// record form runs the caller's record; both hold back the count event and fire it once.
#include "tests/plan/exchange/CadImportFixture.h"
#include "tests/platform/cadkit/CadTestSupport.h"

#include "plan/exchange/CadImportEntry.h"
#include "plan/shapes/DimensionRoom.h"
#include "plan/shapes/GroupedObject.h"
#include "platform/cadkit/CadErrors.h"

#include <QFileInfo>

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;

namespace {

class CadImportEntry : public CadImport
{
protected:
    void SetUp() override
    {
        CadImport::SetUp();
        cad.OnShapesCountChanged = [this](TObject *sender) {
            EXPECT_EQ(sender, &cad);
            heldBack << cad.FShapesCountEventMutex;
            ++countEvents;
        };
    }
    int countEvents = 0;
    QList<bool> heldBack; // the guard at each event
};

TEST_F(CadImportEntry, FullFormFitsIntoTheRangeAtTheControlsScale)
{
    struct Case
    {
        double x1, y1, x2, y2;
        double left, right; // the drawing's box in the plan (20 x 14 units)
    };
    const Case cases[] = { { 2.4, 3.6, 12.5, 9.5, 7 - 3 * 20 / 14.0, 7 + 3 * 20 / 14.0 },
        { 2.6, 3.0, 3.4, 5.0, 2.6, 3.4 } };
    const QString file
        = write(QStringLiteral("fit.dxf"), dxfDrawing(6, {}, {}, line(0, 0, 20, 14)));
    for (const Case &c : cases) {
        cad.Clear();
        countEvents = 0;
        cad.SetRatio(250);
        cad.FTriggerVisibilityCheck = false;
        ImportFromDXF(cad, file, MyPoint(float(c.x1), float(c.y1)),
            MyPoint(float(c.x2), float(c.y2)), true, false, false, false, false);
        ASSERT_EQ(cad.Shapes.size(), 1);
        EXPECT_NEAR(cad.Shapes[0]->Points[0].X, c.left, 1e-5);
        EXPECT_NEAR(cad.Shapes[0]->Points[1].X, c.right, 1e-5);
        EXPECT_FLOAT_EQ(cad.Ratio(), 250.0f);
        EXPECT_EQ(countEvents, 1);
        EXPECT_TRUE(cad.FTriggerVisibilityCheck);
        EXPECT_FALSE(cad.FShapesCountEventMutex);
    }
}

TEST_F(CadImportEntry, LayoutInformationOfTheFullForm)
{
    const QString file = cadtest::fixtureDir() + QStringLiteral("/r2000.dxf");
    TDXFImportLayoutInfo &info = cad.DXFImportLayoutInfo;
    info.SetEnForceimport_LayoutResult(true);
    ImportFromDXF(cad, file, MyPoint(0, 0), MyPoint(10, 10), false, false, false, false, false);
    EXPECT_EQ(info.LayoutList(), QStringList({ "Model", "Layout1", "Plan A", "Plan B" }));
    EXPECT_EQ(info.Layout(), QStringLiteral("Model"));
    EXPECT_FALSE(info.EnForceimport_LayoutResult());

    cad.Clear();
    info.SetEnForceImport_LayoutName(QStringLiteral("Plan B"));
    ImportFromDXF(cad, file, MyPoint(0, 0), MyPoint(10, 10), false, false, false, false, false);
    EXPECT_EQ(info.Layout(), QStringLiteral("Plan B"));
    EXPECT_TRUE(info.EnForceimport_LayoutResult());
    EXPECT_EQ(cad.Shapes.size(), 2);
}

// The five-argument form asks (settings, then layout) and makes one group; the dialogs here
// are cancelled, which imports all the same.
TEST_F(CadImportEntry, ShortFormAsksAndGroups)
{
    const QString file = cadtest::fixtureDir() + QStringLiteral("/r2000.dxf");
    cad.SetLanguage(lgEnglish);
    ImportFromDXF(cad, file, MyPoint(0, 0), MyPoint(10, 10), true, false);
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_TRUE(dynamic_cast<TGroupedObject *>(cad.Shapes[0]));
    ASSERT_FALSE(dialogs->Steps.isEmpty());
    EXPECT_EQ(
        dialogs->Steps.mid(0, 2), QStringList({ "NewImportSettingsDialog", "SetLanguage 1" }));
    EXPECT_TRUE(dialogs->Steps.contains(QStringLiteral("Selector.ShowModal")));
    // Ending the group reports on its own; the import's report follows.
    EXPECT_EQ(heldBack, QList<bool>({ true, false }));
}

TEST_F(CadImportEntry, RecordFormRunsTheRecordsFile)
{
    const QString file = write(QStringLiteral("r.dxf"), dxfDrawing(4, {}, {}, line(0, 0, 1000, 0)));
    TRecCadFileCmd r = readRecord(file);
    cad.DXFImportLayoutInfo.SetLayout(QStringLiteral("kept"));
    r.iLayoutIdx = 0;
    ImportFromDXF(cad, QStringLiteral("/no/such/file.dxf"), &r);
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_NEAR(cad.Shapes[0]->Points[1].X, 1, 1e-6);
    EXPECT_EQ(cad.DXFImportLayoutInfo.Layout(), QStringLiteral("kept"));
    EXPECT_EQ(countEvents, 1);
}

// An error of the exchange reaches the caller; the guard and the default options are back.
TEST_F(CadImportEntry, ErrorsLeaveTheControlAsItWas)
{
    const QString file = write(QStringLiteral("plan.dwg"), QByteArray("AC1018"));
    const bool useOptions = cad.DefaultPenOptions.UseOptions;
    EXPECT_THROW(
        ImportFromDXF(cad, file, MyPoint(0, 0), MyPoint(1, 1), false, false, false, true, false),
        platform::cadkit::ECadUnsupportedFormat);
    EXPECT_FALSE(cad.FShapesCountEventMutex);
    EXPECT_EQ(cad.DefaultPenOptions.UseOptions, useOptions);
    EXPECT_FALSE(cad.FTempGroupObject);
    // A file the exchange cannot read imports nothing and still reports.
    ImportFromDXF(cad, write(QStringLiteral("x.pdf"), "%PDF"), MyPoint(0, 0), MyPoint(1, 1), false,
        true, false, true, false);
    EXPECT_TRUE(cad.Shapes.isEmpty());
    EXPECT_EQ(countEvents, 1);
}

} // namespace

namespace {

// The range import with a scripted chooser and conversion event.
TEST_F(CadImportEntry, IntoRange)
{
    const QString dxf
        = write(QStringLiteral("range.dxf"), dxfDrawing(6, {}, {}, line(0, 0, 20, 14)));
    const QString pdf = write(QStringLiteral("scan.pdf"), "%PDF-1.4");
    const QString plan = write(QStringLiteral("other.ZOKCAD"), "plan");
    TMyRect range;
    range.Left = 2.4;
    range.Top = 3.6;
    range.Right = 12.5;
    range.Bottom = 9.5;
    QStringList merged;
    const TPlanFileMerge merge = [&](TZokCad &, const QString &file, const TMyPoint &ll,
                                     const TMyPoint &ur, bool intoRange, bool group) {
        merged << QStringLiteral("%1 %2,%3 %4,%5 %6 %7")
                      .arg(QFileInfo(file).fileName())
                      .arg(ll.X)
                      .arg(ll.Y)
                      .arg(ur.X)
                      .arg(ur.Y)
                      .arg(intoRange)
                      .arg(group);
    };
    QString converted;
    cad.OnGetDXFConvertedFileFromPDF = [&](TObject *, const QString &name, QString &out) {
        EXPECT_EQ(name, pdf);
        out = converted;
    };

    // Cancelled: nothing, no event.
    ImportIntoRange(cad, range, merge);
    EXPECT_EQ(countEvents, 0);
    EXPECT_TRUE(cad.Shapes.isEmpty());
    const auto calls = service->Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].caption, QStringLiteral("In Bereich einfügen"));

    // A PDF whose converted file is missing is passed on and imports nothing.
    converted = dir.filePath(QStringLiteral("missing.dxf"));
    service->AddPath(pdf);
    ImportIntoRange(cad, range, merge);
    EXPECT_TRUE(cad.Shapes.isEmpty());
    EXPECT_EQ(countEvents, 1);

    // The PDF's drawing goes into the range as one group.
    converted = dxf;
    service->AddPath(pdf);
    ImportIntoRange(cad, range, merge);
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_TRUE(dynamic_cast<TGroupedObject *>(cad.Shapes[0]));
    const TMyPoint topLeft = cad.Shapes[0]->GetTopLeftWithoutPenOffset();
    const TMyPoint bottomRight = cad.Shapes[0]->GetRightBottomWithoutPenOffset();
    EXPECT_GE(topLeft.X, 2 - 1e-5);
    EXPECT_GE(topLeft.Y, 4 - 1e-5);
    EXPECT_LE(bottomRight.X, 12 + 1e-5);
    EXPECT_LE(bottomRight.Y, 10 + 1e-5);

    // A plan file is merged from version 2018 on, whatever the case of its extension.
    for (const int version : { 2015, 2018 }) {
        cad.Version = version;
        service->AddPath(plan);
        ImportIntoRange(cad, range, merge);
    }
    EXPECT_EQ(merged, QStringList({ "other.ZOKCAD 2.4,3.6 12.5,9.5 1 1" }));
    EXPECT_EQ(cad.Shapes.size(), 1);
}

} // namespace
