/*
 * Checks how list layouts turn column sizes given in percent, in millimetres or as automatic into
 * widths and left edges, separately for screen pixels and for print. Single columns and layouts
 * are measured first, then a whole layout list, where edges of later layouts snap to edges
 * collected from earlier ones. The measured values then feed the search for a column by position
 * and the cell rectangles. Measuring therefore has to come before each of these questions, and the
 * order of layouts in the list influences the result.
 */
#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/ScaleMeasurement.h"

#include "checklists/texts/ProgramTexts.h"

#include <gtest/gtest.h>

#include <vector>

using namespace checklists;

namespace {

// Size is read according to the unit: percent of the total width, or millimetres. An automatic
// column gets its width from what the others leave.
struct ColumnSize
{
    TListColumnSize unit;
    int32_t size;
};

// A layout of stored columns with the given units and sizes, in this order.
std::unique_ptr<TListLayout> makeLayout(TListInfos *infos, const std::vector<ColumnSize> &sizes)
{
    auto layout = std::make_unique<TListLayout>(infos);
    int32_t index = 0;
    for (const ColumnSize &size : sizes) {
        TListColumnValues values;
        values.SizeUnit = size.unit;
        values.Size = size.size;
        // The running index keeps the columns in the order of the given sizes, so GetColumn(1) is
        // the second pair.
        values.Index = index++;
        // Create() hangs the column into the layout itself, so its result is not needed here.
        TListColumn::Create(layout.get(), QUuid(), values, false);
    }
    return layout;
}

std::vector<int32_t> widths(const TListLayout &layout, TListColumnCalc calc)
{
    // Screen and print values are stored side by side in a column, so calc has to match the kind
    // of measuring done before.
    std::vector<int32_t> result;
    for (const auto &column : layout)
        result.push_back(calc == calcPixel ? column->SizeForPixel() : column->SizeForPrint());
    return result;
}

std::vector<int32_t> lefts(const TListLayout &layout, TListColumnCalc calc)
{
    std::vector<int32_t> result;
    for (const auto &column : layout)
        result.push_back(calc == calcPixel ? column->LeftForPixel() : column->LeftForPrint());
    return result;
}

// The scale record a list page fills at 100 %.
TScaleMeasurement pageScale()
{
    TScaleMeasurement scale;
    scale.DPI = 96;
    scale.BorderSize = 1;
    scale.Scale05 = 5;
    scale.Scale02 = 2;
    scale.Scale01 = 1;
    // Offsets are meant for InflateRect, which moves edges outwards, so negative values pull an
    // edge into the cell.
    scale.CellOffsetL = scale.CellOffsetT = scale.CellOffsetB = -1;
    scale.CellOffsetR = 0;
    scale.TextOffsetL = scale.TextOffsetR = -2;
    scale.TextOffsetT = scale.TextOffsetB = -1;
    return scale;
}

QRect edges(int l, int t, int r, int b)
{
    // Right and bottom are the first coordinates outside the rectangle, unlike QRect::right(),
    // which is one less. edges(110, 20, 160, 50) is 50 wide and 30 high.
    return QRect(QPoint(l, t), QSize(r - l, b - t));
}

// Each test gets infos of its own, so edges collected and invalidations counted in one test do not
// reach the next.
class LayoutMeasuringTest : public ::testing::Test
{
protected:
    void SetUp() override { LoadGermanTexts(); }
    TListInfos infos;
};

} // namespace

TEST_F(LayoutMeasuringTest, ColumnWidthsForScreenAndPrint)
{
    struct Case
    {
        TListColumnCalc calc;
        TListColumnSize unit;
        int32_t size, total, dpi;
        int32_t width;
    };
    // Print widths are in twips, 1440 to the inch, and rounded to the nearest, so 10 mm gives 567;
    // no DPI is needed and 0 is passed. Pixel widths are rounded down: 6 mm at 96 DPI is 22.68 and
    // gives 22. An automatic column has no width of its own, and zero or negative sizes give 0.
    const Case cases[] = {
        { calcPrint, lcsPercent, 20, 9000, 0, 1800 },
        { calcPrint, lcsMillimeter, 15, 9000, 0, 850 }, // 850.39 twips
        { calcPrint, lcsMillimeter, 10, 9000, 0, 567 }, // 566.929 twips
        { calcPixel, lcsMillimeter, 15, 1000, 96, 56 }, // Floor(96 * 15 / 25.4)
        { calcPixel, lcsMillimeter, 6, 1000, 96, 22 },
        { calcPixel, lcsMillimeter, 6, 1000, 144, 34 },
        { calcPixel, lcsPercent, 29, 100, 96, 28 }, // 100 * 0.29 is 28.999...
        { calcPixel, lcsPercent, 50, 333, 96, 166 },
        { calcPixel, lcsAutomatic, 40, 1000, 96, 0 },
        { calcPixel, lcsMillimeter, 0, 1000, 96, 0 },
        { calcPrint, lcsPercent, -5, 9000, 0, 0 },
    };
    for (const Case &c : cases) {
        auto layout = makeLayout(&infos, { { c.unit, c.size } });
        TListColumn *column = layout->GetColumn(0);
        EXPECT_EQ(column->CalculateSize(c.calc, c.total, c.dpi), c.width)
            << int(c.unit) << " " << c.size << " of " << c.total;
        // CalculateSize() also stores its result in the column, so the width can be read without
        // measuring the layout.
        EXPECT_EQ(c.calc == calcPixel ? column->SizeForPixel() : column->SizeForPrint(), c.width);
    }
}

TEST_F(LayoutMeasuringTest, AutomaticColumnsShareWhatTheFixedOnesLeave)
{
    struct Case
    {
        const char *what;
        std::vector<ColumnSize> sizes;
        std::vector<int32_t> widths;
        std::vector<int32_t> lefts;
    };
    // At 25 DPI a 2 mm column is Floor(50 / 25.4) = 1 pixel.
    const Case cases[] = {
        { "fixed 301, three automatic",
            { { lcsPercent, 30 }, { lcsMillimeter, 2 }, { lcsAutomatic, 10 }, { lcsAutomatic, 10 },
                { lcsAutomatic, 10 } },
            { 300, 1, 233, 233, 233 }, { 0, 300, 301, 534, 767 } },
        { "fixed 300, the first automatic takes the rest",
            { { lcsPercent, 30 }, { lcsAutomatic, 10 }, { lcsAutomatic, 10 },
                { lcsAutomatic, 10 } },
            { 300, 234, 233, 233 }, { 0, 300, 534, 767 } },
        { "fixed columns wider than the list",
            { { lcsPercent, 120 }, { lcsAutomatic, 10 }, { lcsAutomatic, 10 } },
            { 1200, 0, 0 }, { 0, 1200, 1200 } },
        { "nothing left for the automatic column between two fixed ones",
            { { lcsPercent, 70 }, { lcsAutomatic, 10 }, { lcsPercent, 40 } }, { 700, 0, 400 },
            { 0, 700, 700 } },
        { "one automatic column", { { lcsAutomatic, 10 }, { lcsPercent, 25 } }, { 750, 250 },
            { 0, 750 } },
    };
    for (const Case &c : cases) {
        auto layout = makeLayout(&infos, c.sizes);
        layout->Measure(calcPixel, 1000, 25, nullptr);
        EXPECT_EQ(widths(*layout, calcPixel), c.widths) << c.what;
        EXPECT_EQ(lefts(*layout, calcPixel), c.lefts) << c.what;
    }
    // Index 2 is the case with the 120 % column. Its automatic columns have width 0 and so do not
    // count as visible.
    auto layout = makeLayout(&infos, cases[2].sizes);
    layout->Measure(calcPixel, 1000, 25, nullptr);
    EXPECT_FALSE(layout->GetColumn(1)->IsVisibleForPixel());
    EXPECT_EQ(layout->VisibleColumnCountForPixel(), 1);
}

TEST_F(LayoutMeasuringTest, RemovedColumnKeepsItsLeftEdgeAndGetsNoWidth)
{
    auto layout
        = makeLayout(&infos, { { lcsPercent, 10 }, { lcsPercent, 20 }, { lcsAutomatic, 10 } });
    layout->Measure(calcPixel, 1000, 96, nullptr);
    EXPECT_EQ(lefts(*layout, calcPixel), (std::vector<int32_t> { 0, 100, 300 }));
    // Remove() leaves the column in the layout, where index 1 still finds it. Its 200 pixels go to
    // the automatic column, which grows from 700 to 900 and moves to the left edge of the removed
    // one.
    layout->GetColumn(1)->Remove();
    layout->Measure(calcPixel, 1000, 96, nullptr);
    EXPECT_EQ(widths(*layout, calcPixel), (std::vector<int32_t> { 100, 0, 900 }));
    EXPECT_EQ(lefts(*layout, calcPixel), (std::vector<int32_t> { 0, 100, 100 }));
    EXPECT_FALSE(layout->GetColumn(1)->IsVisibleForPixel());
    EXPECT_EQ(layout->GetColumn(1)->FrameBounds(pageScale(), QRect(0, 0, 500, 20), true, nullptr),
        QRect(0, 0, 0, 0));
}

TEST_F(LayoutMeasuringTest, EdgesOfLaterLayoutsSnapToEarlierOnes)
{
    TListLayoutList &list = *infos.LayoutList();
    // With a width of 1005, 10 % is 100 and 20 % is 201.
    TListLayout *first = list.GetItem(list.Insert(makeLayout(&infos,
        { { lcsPercent, 10 }, { lcsPercent, 10 }, { lcsPercent, 10 }, { lcsAutomatic, 0 } })));
    TListLayout *second = list.GetItem(list.Insert(
        makeLayout(&infos, { { lcsPercent, 10 }, { lcsPercent, 20 }, { lcsAutomatic, 0 } })));
    list.MeasurePixel(1005, 96);

    EXPECT_EQ(lefts(*first, calcPixel), (std::vector<int32_t> { 0, 100, 200, 300 }));
    EXPECT_EQ(widths(*first, calcPixel), (std::vector<int32_t> { 100, 100, 100, 705 }));
    // Unsnapped, the third column would start at 100 + 201 = 301. The first layout already has an
    // edge at 300, one pixel away, so 300 is used.
    EXPECT_EQ(lefts(*second, calcPixel), (std::vector<int32_t> { 0, 100, 300 }));
    // A stored width need not be the distance to the next edge: the second column keeps 201
    // although its neighbour starts 200 pixels further right.
    EXPECT_EQ(widths(*second, calcPixel), (std::vector<int32_t> { 100, 201, 703 }));

    // The built-in layouts are measured first; their edges are collected too.
    const TColumnLineList &lines = list.LinesForPixel();
    ASSERT_GE(lines.Count(), 2);
    EXPECT_EQ(lines.Items(0), 0);
    EXPECT_EQ(lines.Items(1), 1005);
    // The left edge of column 1 is the width of column 0: 37.8 is rounded down to 37, and 6 mm
    // gives 22 in the same way.
    EXPECT_EQ(list.ImagesLayout()->GetColumn(1)->LeftForPixel(), 37); // 10 mm at 96 DPI
    EXPECT_EQ(list.ExtrasLayout()->GetColumn(1)->LeftForPixel(), 22); // 6 mm
}

TEST_F(LayoutMeasuringTest, LineListSnapsToTheFirstEdgeWithinTheTolerance)
{
    // The tolerance is 1 until Scale() multiplies it.
    TColumnLineList lines(1);
    struct Step
    {
        int32_t scale; // 0: keep
        int32_t value;
        bool snapped;
        int32_t result;
    };
    // The steps build on each other, since a value that does not snap is added as a new edge. 11
    // is one away from both 10 and 12 and takes 10, the earlier one. 13 snaps and is not added, so
    // 14 is two away from 12 and becomes an edge. With scale 3 the tolerance is 3, and 16 reaches
    // 14 but not 12.
    const Step steps[] = {
        { 0, 10, false, 10 },
        { 0, 12, false, 12 },
        { 0, 11, true, 10 },
        { 0, 13, true, 12 },
        { 0, 14, false, 14 },
        { 3, 16, true, 14 },
        { 3, 9, true, 10 },
        { 3, 20, false, 20 },
    };
    for (const Step &s : steps) {
        if (s.scale)
            lines.Scale(s.scale);
        int32_t value = s.value;
        // AlignLine() changes its argument when it snaps, so it gets a copy and the step keeps the
        // original value.
        EXPECT_EQ(lines.AlignLine(value), s.snapped) << s.value;
        EXPECT_EQ(value, s.result) << s.value;
    }
    // 10, 12, 14 and 20 were added. Scaling changed neither the edges nor the basic tolerance of
    // 1.
    EXPECT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines.ToleranceScale(), 3);
    EXPECT_EQ(lines.ToleranceValue(), 1);
}

TEST_F(LayoutMeasuringTest, ScreenMeasuringInvalidatesRowsAndPrintMeasuringDoesNot)
{
    TListLayoutList &list = *infos.LayoutList();
    TListLayout *layout = list.GetItem(list.Insert(makeLayout(&infos, { { lcsAutomatic, 0 } })));
    const int32_t before = layout->InvalidateID();
    list.MeasurePrint(9000, 0);
    // Print measuring fills only the print widths; the rows on the screen stay valid and the pixel
    // width is still 0.
    EXPECT_EQ(layout->InvalidateID(), before);
    EXPECT_EQ(layout->GetColumn(0)->SizeForPrint(), 9000);
    EXPECT_EQ(layout->GetColumn(0)->SizeForPixel(), 0);
    list.MeasurePixel(500, 96);
    EXPECT_EQ(layout->InvalidateID(), before + 1);
    // Built-in layouts are counted like inserted ones: one screen measuring raises the count from
    // 0 to 1.
    EXPECT_EQ(list.HeaderLayout()->InvalidateID(), 1);
}

TEST_F(LayoutMeasuringTest, ResizeMeasuresTheValueAreaOfThePage)
{
    TListLayoutList &list = *infos.LayoutList();
    TListLayout *layout = list.GetItem(list.Insert(makeLayout(&infos, { { lcsAutomatic, 0 } })));
    TListLayout *other = list.GetItem(
        list.Insert(makeLayout(&infos, { { lcsPercent, 50 }, { lcsAutomatic, 0 } })));
    TScaleMeasurement scale = pageScale();
    // Differs from BorderSize on purpose: the 1 subtracted below is the border, while Scale01
    // becomes the scale of the snapping tolerance.
    scale.Scale01 = 2;
    scale.ClientBounds = QRect(0, 0, 1045, 400);
    list.Resize(scale, 34); // 1045 - 34 - 5 - 1
    EXPECT_EQ(layout->GetColumn(0)->SizeForPixel(), 1005);
    EXPECT_EQ(other->GetColumn(0)->SizeForPixel(), 502);
    EXPECT_EQ(other->GetColumn(1)->SizeForPixel(), 503);
    EXPECT_EQ(list.LinesForPixel().ToleranceScale(), 2);

    // Too narrow: nothing is measured, the widths stay.
    scale.ClientBounds = QRect(0, 0, 41, 400); // 41 - 34 - 5 - 1 = 1
    // Taken after the first Resize(), so an equal value later means that this layout was not
    // measured again.
    const int32_t invalidated = layout->InvalidateID();
    list.Resize(scale, 34);
    EXPECT_EQ(layout->GetColumn(0)->SizeForPixel(), 1005);
    EXPECT_EQ(layout->InvalidateID(), invalidated);

    // One layout after an edit: only it is measured, on top of the edges collected before.
    scale.ClientBounds = QRect(0, 0, 545, 400);
    const int lineCount = list.LinesForPixel().Count();
    // 545 - 34 - 5 - 1 leaves 505, and half of it rounded down is 252. The other layout keeps its
    // width of 1005 from the wider page.
    list.Resize(scale, 34, other);
    EXPECT_EQ(other->GetColumn(0)->SizeForPixel(), 252);
    EXPECT_EQ(other->GetColumn(1)->LeftForPixel(), 252);
    EXPECT_EQ(layout->GetColumn(0)->SizeForPixel(), 1005);
    EXPECT_EQ(layout->InvalidateID(), invalidated);
    EXPECT_EQ(list.LinesForPixel().Count(), lineCount + 1); // the new edge 252
}

TEST_F(LayoutMeasuringTest, ColumnByScreenPosition)
{
    auto layout
        = makeLayout(&infos, { { lcsPercent, 10 }, { lcsPercent, 20 }, { lcsAutomatic, 0 } });
    layout->Measure(calcPixel, 1000, 96, nullptr);
    struct Case
    {
        int32_t x;
        int column; // -1: none
    };
    // Both edges of a column count as inside and the left column wins where two meet: 100 belongs
    // to column 0, 101 to column 1. The right end 1000 still hits the last column, 1001 hits none.
    const Case cases[] = { { -1, -1 }, { 0, 0 }, { 100, 0 }, { 101, 1 }, { 300, 1 }, { 999, 2 },
        { 1000, 2 }, { 1001, -1 } };
    for (const Case &c : cases) {
        const TListColumn *expected = c.column < 0 ? nullptr : layout->GetColumn(c.column);
        EXPECT_EQ(layout->GetColumnByX(c.x), expected) << c.x;
    }
}

TEST_F(LayoutMeasuringTest, CellGeometryWhileMeasuringAndPainting)
{
    auto layout = makeLayout(&infos, { { lcsPercent, 10 }, { lcsPercent, 5 } });
    layout->Measure(calcPixel, 1000, 96, nullptr);
    const TListColumn *column = layout->GetColumn(1); // left 100, width 50
    const TScaleMeasurement scale = pageScale();
    const QRect client = edges(10, 20, 510, 50);

    // While measuring, the frame is the column moved by the client's left edge: 10 + 100 = 110 to
    // 160. The text area is 2 pixels narrower on either side.
    EXPECT_EQ(column->FrameBounds(scale, client, true, nullptr), edges(110, 20, 160, 50));
    EXPECT_EQ(column->OuterBounds(scale, client, true, nullptr), edges(110, 20, 160, 50));
    EXPECT_EQ(column->InnerBounds(scale, client, true, nullptr), edges(112, 20, 158, 50));

    // When painting, the frame reaches one pixel further right than while measuring, and the cell
    // inside starts one pixel further right and lower.
    EXPECT_EQ(column->FrameBounds(scale, client, false, nullptr), edges(110, 20, 161, 50));
    EXPECT_EQ(column->OuterBounds(scale, client, false, nullptr), edges(111, 21, 160, 50));
    EXPECT_EQ(column->InnerBounds(scale, client, false, nullptr), edges(113, 21, 158, 49));

    EXPECT_EQ(column->OuterHeight(scale, 20, nullptr), 24);

    // Cells of the images layout other than the number keep their left edge when painted.
    TListLayout *images = infos.LayoutList()->ImagesLayout();
    // The images layout belongs to the infos, so measuring the local layout above did not cover
    // it.
    images->Measure(calcPixel, 1000, 96, nullptr);
    const TListColumn *picture = images->GetColumn(1);
    const TListColumn *number = images->GetColumn(0);
    EXPECT_EQ(picture->OuterBounds(scale, client, false, nullptr).left(),
        client.left() + picture->LeftForPixel());
    EXPECT_EQ(number->OuterBounds(scale, client, false, nullptr).left(), client.left() + 1);
}

TEST_F(LayoutMeasuringTest, TableHeadersAndBottomBordersShapeTheCells)
{
    auto layout = makeLayout(&infos, { { lcsPercent, 10 }, { lcsPercent, 5 } });
    layout->Measure(calcPixel, 1000, 96, nullptr);
    const TListColumn *column = layout->GetColumn(1);
    const TScaleMeasurement scale = pageScale();
    const QRect client = edges(10, 20, 510, 50);

    TCheckListItemNode header;
    header.Init(&infos, citTableHeader, 0, layout.get());
    // A table header starts 5 pixels lower when painted, at 25 instead of 20, but not while
    // measuring.
    EXPECT_EQ(column->FrameBounds(scale, client, false, &header), edges(110, 25, 161, 50));
    EXPECT_EQ(column->FrameBounds(scale, client, true, &header), edges(110, 20, 160, 50));

    TCheckListItemNode entry;
    entry.Init(&infos, citEntry, 0, layout.get());
    entry.SetBottomBorder(true);
    // The bottom border takes one pixel from the lower edge of the cell in both modes, and the
    // height asked for the same content grows from 24 to 25 to make room for it.
    EXPECT_EQ(column->OuterBounds(scale, client, true, &entry), edges(110, 20, 160, 49));
    EXPECT_EQ(column->OuterBounds(scale, client, false, &entry), edges(111, 21, 160, 49));
    EXPECT_EQ(column->InnerBounds(scale, client, false, &entry), edges(113, 21, 158, 48));
    EXPECT_EQ(column->OuterHeight(scale, 20, &entry), 25);
}

TEST(ScaleMeasurementTest, InflateMovesEachEdgeOutwards)
{
    QRect rect(QPoint(10, 20), QSize(100, 50));
    // The amounts are left, top, right, bottom. The left edge moves from 10 to 9 and the width
    // grows by 1 + 3 to 104, the height by 2 + 4 to 56. Negated amounts undo it exactly.
    InflateRect(rect, 1, 2, 3, 4);
    EXPECT_EQ(rect, QRect(QPoint(9, 18), QSize(104, 56)));
    InflateRect(rect, -1, -2, -3, -4);
    EXPECT_EQ(rect, QRect(QPoint(10, 20), QSize(100, 50)));
}
