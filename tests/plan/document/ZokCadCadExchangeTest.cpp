// The control's CAD members without the exchange: they forward to the process's hook, raise
// a translated error without one, and the range tool's release orders, imports and clears
// the range, keeping every error of the import inside.
#include "plan/document/ZokCad.h"
#include "plan/document/ZokCadCadExchange.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace plan;

namespace {

// Records the calls and the range at the time of the import; raises when told to.
class RecordingHook : public TCadExchangeHook
{
public:
    // One line of text per call, in order of arrival, so comparing the whole list also checks the
    // order and that nothing else was called.
    QStringList Calls;
    // Copied during the import, because the release sets the control's range to -1 before the test
    // can look at it.
    QList<TMyRect> Ranges;
    int Raise = 0; // 1: a project error, 2: a standard exception, 3: something else

    void ImportFromDXF(TZokCad &, const QString &AFileName, const TMyPoint &ALowerLeft,
        const TMyPoint &AUpperRight, bool AIntoRange, bool AImportFromPDF, bool AShowDialog,
        bool AMakeGroup, bool AEnhancedGraphics) override
    {
        // The five flags end up as digits without spaces, in parameter order: 10110 means into the
        // range, not from PDF, with dialog, as a group, without enhanced graphics.
        Calls << QStringLiteral("full %1 %2,%3 %4,%5 %6%7%8%9%10")
                     .arg(AFileName)
                     .arg(ALowerLeft.X)
                     .arg(ALowerLeft.Y)
                     .arg(AUpperRight.X)
                     .arg(AUpperRight.Y)
                     .arg(int(AIntoRange))
                     .arg(int(AImportFromPDF))
                     .arg(int(AShowDialog))
                     .arg(int(AMakeGroup))
                     .arg(int(AEnhancedGraphics));
    }
    void ImportFromDXF(TZokCad &, const QString &AFileName,
        const exchange::TRecCadFileCmd *AImportRecordData) override
    {
        // Notes whether record data was passed, as 1 or 0, and nothing of its content.
        Calls << QStringLiteral("record %1 %2").arg(AFileName).arg(AImportRecordData != nullptr);
    }
    void ImportIntoRange(TZokCad &ACad) override
    {
        // Recorded before any raise below, so that a failing import still leaves its entry in the
        // list.
        Calls << QStringLiteral("range");
        Ranges << ACad.ImportRange;
        // The release has to leave the range tool before it imports, not afterwards.
        EXPECT_EQ(ACad.OperationMode(), omSelecting);
        // Three kinds of error, because each gives its message differently: the project's
        // exception and the standard one carry a text, a thrown number has none.
        if (Raise == 1)
            throw platform::rtl::Exception(QStringLiteral("DWG-Zeichnungen nicht"));
        if (Raise == 2)
            throw std::runtime_error("standard");
        if (Raise == 3)
            throw 42;
    }
    void ExportIntoDXF(TZokCad &, const QString &AFileName, int ADWGVersion) override
    {
        Calls << QStringLiteral("export %1 %2").arg(AFileName).arg(ADWGVersion);
    }
    void ShowError(TZokCad &, const QString &AMessage) override
    {
        Calls << QStringLiteral("error %1").arg(AMessage);
    }
};

class ZokCadCadExchange : public ::testing::Test
{
protected:
    // The hook belongs to the process, so one left in place would also serve the controls of later
    // tests.
    void TearDown() override { SetCadExchangeHook(nullptr); }

    // Declared before the control, which gets its address: members are built in this order and
    // destroyed in reverse, so the density outlives the control.
    platform::canvas::FixedScreenDensity density { 96 };
    TZokCad cad { &density };
};

TEST_F(ZokCadCadExchange, WithoutTheExchangeTheMembersRaiseTranslated)
{
    SetCadExchangeHook(nullptr);
    for (const TZokLanguagesSet language : { lgGerman, lgEnglish }) {
        cad.SetLanguage(language);
        const QString expected = language == lgEnglish
            ? QStringLiteral("The CAD import and export are not available.")
            : QStringLiteral("Der CAD-Import und -Export sind nicht verfügbar.");
        const std::function<void()> calls[] = {
            [&] { cad.ImportFromDXF(QStringLiteral("a.dxf"), MyPoint(0, 0), MyPoint(1, 1), false, false); },
            [&] { cad.ImportFromDXF(QStringLiteral("a.dxf"), nullptr); },
            [&] { cad.ImportIntoRange(); },
            [&] { cad.ExportIntoDXF(QStringLiteral("a.dxf"), 3); },
        };
        for (const auto &call : calls) {
            try {
                call();
                // Reached when a member returns without raising; without this line such a silent
                // return would pass.
                ADD_FAILURE() << "no error";
            } catch (const platform::rtl::Exception &e) {
                EXPECT_EQ(e.Message(), expected);
            }
        }
    }
}

TEST_F(ZokCadCadExchange, MembersForwardToTheHook)
{
    // The test keeps its own share of the hook so that it can read the recorded calls after
    // handing it over.
    const auto hook = std::make_shared<RecordingHook>();
    SetCadExchangeHook(hook);
    // Gives the first two flags and leaves the other three to the member's defaults, expected as
    // 1, 1, 0; the next call sets all five, each the opposite of the first.
    cad.ImportFromDXF(QStringLiteral("a.dxf"), MyPoint(1, 2), MyPoint(3, 4), true, false);
    cad.ImportFromDXF(QStringLiteral("b.dxf"), MyPoint(1, 2), MyPoint(3, 4), false, true, false,
        false, true);
    cad.ExportIntoDXF(QStringLiteral("c.dxf"), 2);
    EXPECT_EQ(hook->Calls,
        QStringList({ "full a.dxf 1,2 3,4 10110", "full b.dxf 1,2 3,4 01001", "export c.dxf 2" }));
}

// The release: the range ordered, imported only with an extent and a top edge, then all -1.
TEST_F(ZokCadCadExchange, ReleaseOfTheRangeTool)
{
    struct Case
    {
        TMyRect range;
        bool imports;
        TMyRect ordered;
    };
    // The sides are listed as top, left, right, bottom. The second case has top 9.5 above bottom
    // 3.6 and left 12.5 above right 2.4, so both pairs are swapped; in the last one the swap turns
    // bottom -1 into the top edge, which stops the import.
    const Case cases[] = {
        { { 3.6, 2.4, 12.5, 9.5 }, true, { 3.6, 2.4, 12.5, 9.5 } },
        // Dragged up and to the left.
        { { 9.5, 12.5, 2.4, 3.6 }, true, { 3.6, 2.4, 12.5, 9.5 } },
        { { 1, 1, 1, 5 }, false, {} }, // no width
        { { 2, 1, 4, 2 }, false, {} }, // no height
        { { -1, -1, -1, -1 }, false, {} }, // nothing marked
        // A top edge of -1 after ordering counts as nothing marked.
        { { 4, 1, 3, -1 }, false, {} },
    };
    for (const Case &c : cases) {
        // A new hook for each case, so the number of recorded ranges starts at zero.
        const auto hook = std::make_shared<RecordingHook>();
        SetCadExchangeHook(hook);
        cad.SetOperationMode(omImportDXFInRect);
        cad.ImportRange = c.range;
        cad.ImportRangeINProcess = true;
        cad.FPaintMode = 0;
        cad.FinishImportDXFInRect();
        // Stops the test on a wrong count, since the checks below read the first recorded range.
        ASSERT_EQ(hook->Ranges.size(), c.imports ? 1 : 0) << c.range.Top << " " << c.range.Left;
        if (c.imports) {
            EXPECT_EQ(hook->Ranges[0].Top, c.ordered.Top);
            EXPECT_EQ(hook->Ranges[0].Left, c.ordered.Left);
            EXPECT_EQ(hook->Ranges[0].Right, c.ordered.Right);
            EXPECT_EQ(hook->Ranges[0].Bottom, c.ordered.Bottom);
        }
        // From here on the expectations are the same whether or not an import took place.
        EXPECT_EQ(cad.OperationMode(), omSelecting);
        for (const double side : { cad.ImportRange.Top, cad.ImportRange.Left,
                 cad.ImportRange.Right, cad.ImportRange.Bottom })
            EXPECT_EQ(side, -1);
        EXPECT_FALSE(cad.ImportRangeINProcess);
        EXPECT_EQ(cad.FPaintMode, 1);
    }
}

// Whatever the import raises is shown through the hook and the release still clears.
TEST_F(ZokCadCadExchange, ReleaseKeepsErrorsInside)
{
    struct Case
    {
        int raise;
        QString shown;
    };
    // An error with a text is shown with just that text; the thrown number gets the general German
    // sentence instead.
    const Case cases[] = { { 1, QStringLiteral("error DWG-Zeichnungen nicht") },
        { 2, QStringLiteral("error standard") },
        { 3, QStringLiteral("error Die Zeichnung konnte nicht importiert werden.") } };
    for (const Case &c : cases) {
        const auto hook = std::make_shared<RecordingHook>();
        hook->Raise = c.raise;
        SetCadExchangeHook(hook);
        // Needs an extent and a top edge other than -1, or the release would skip the import and
        // nothing would be raised.
        cad.ImportRange = TMyRect { 1, 1, 5, 5 };
        cad.ImportRangeINProcess = true;
        EXPECT_NO_THROW(cad.FinishImportDXFInRect());
        EXPECT_EQ(hook->Calls, QStringList({ "range", c.shown }));
        EXPECT_EQ(cad.ImportRange.Top, -1);
        EXPECT_FALSE(cad.ImportRangeINProcess);
    }
    // Without the exchange the missing hook's own error stays inside as well.
    SetCadExchangeHook(nullptr);
    // Marked again because the last release set all sides to -1; with those the import would be
    // skipped and the missing hook never noticed.
    cad.ImportRange = TMyRect { 1, 1, 5, 5 };
    EXPECT_NO_THROW(cad.FinishImportDXFInRect());
    EXPECT_EQ(cad.ImportRange.Bottom, -1);
}

} // namespace
