// Measuring of layouts: column widths and left edges for the screen and for print, the line
// list that makes the column edges of a list's layouts meet, and the screen geometry of cells.
#include "checklists/model/CheckListNode.h"
#include "checklists/model/ListColumn.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/ScaleMeasurement.h"

#include "platform/rtl/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace checklists {

namespace {

// Rectangles here have exclusive right and bottom edges: width = right - left.
QRect makeRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

// QRect::right() answers x + width - 1, so the exclusive edge has to come from the width.
int32_t rightOf(const QRect &rect)
{
    return rect.x() + rect.width();
}

int32_t bottomOf(const QRect &rect)
{
    return rect.y() + rect.height();
}

// Rounds towards minus infinity where plain integer division would cut towards zero: -7 by 2 gives
// -4, not -3. The divisor must not be 0; Measure calls it only with two or more automatic columns.
int32_t floorDiv(int32_t value, int32_t divisor)
{
    return int32_t(std::floor(double(value) / double(divisor)));
}

} // namespace

// Positive amounts move an edge outwards and negative ones pull it inwards, on all four sides. The
// cell offsets passed in below follow this sign rule.
void InflateRect(QRect &Rect, int32_t L, int32_t T, int32_t R, int32_t B)
{
    Rect = makeRect(Rect.x() - L, Rect.y() - T, rightOf(Rect) + R, bottomOf(Rect) + B);
}

// Takes the first known edge within the tolerance, both limits included, and not the nearest one,
// so the order in which edges were added decides. With a tolerance of 3 and a known edge at 100,
// 102 becomes 100, while 104 stays and is added as an edge for later columns to meet.
bool TColumnLineList::AlignLine(int32_t &Value)
{
    const int32_t low = Value - FToleranceScale;
    const int32_t high = Value + FToleranceScale;
    for (const int32_t edge : FItems) {
        if (edge >= low && edge <= high) {
            Value = edge;
            return true;
        }
    }
    FItems.append(Value);
    return false;
}

int32_t TListColumn::CalculateSize(TListColumnCalc Calc, int32_t TotalSize, int32_t DPI)
{
    int32_t width = 0;
    // The 0 is also stored below, so a column just marked for removal or turned automatic does not
    // keep the width of an earlier measuring.
    if (FEditState == eaRemove || FNow.SizeUnit == lcsAutomatic || FNow.Size <= 0) {
        width = 0;
    } else if (FNow.SizeUnit == lcsMillimeter) {
        // Print ignores DPI: 60 mm are 6.0 * 566.929 = 3401.574, so 3402 twips.
        if (Calc == calcPrint) {
            // 566.929 twips per centimetre, halves to the even integer.
            width = int32_t(platform::rtl::Round(FNow.Size / 10.0 * 566.929));
        } else {
            // The product is formed in 64 bits so that a large size cannot overflow. 60 mm at 96
            // DPI are 5760 / 25.4 = 226.77, so 226 pixels.
            const int64_t product = int64_t(DPI) * FNow.Size;
            width = int32_t(std::floor(double(product) / 25.4));
        }
    } else {
        // The percentage refers to the whole list width and not to what other columns leave over:
        // 20 percent of 801 is 160.2, so 160.
        const double share = FNow.Size / 100.0;
        width = int32_t(std::floor(TotalSize * share));
    }
    sizeFor(Calc) = width;
    return width;
}

// The answer tells Measure whether the width was taken, and so whether the rounding rest is used
// up.
bool TListColumn::ApplyAutoSize(TListColumnCalc Calc, int32_t AutoSizes)
{
    if (FNow.SizeUnit != lcsAutomatic || FEditState == eaRemove)
        return false;
    sizeFor(Calc) = AutoSizes;
    return true;
}

int32_t TListColumn::CalculateLeft(
    TListColumnCalc Calc, int32_t LastLeft, TColumnLineList *LineList)
{
    // Passing the edge on unchanged lets the next column close the gap of the removed one.
    if (FEditState == eaRemove)
        return LastLeft;
    int32_t width = sizeFor(Calc);
    int32_t left = LastLeft;
    if (LineList && LineList->AlignLine(left)) {
        width += left - LastLeft;
        sizeFor(Calc) = width;
    }
    leftFor(Calc) = left;
    return left + width;
}

QRect TListColumn::FrameBounds(const TScaleMeasurement &Scale, const QRect &ClientRect,
    bool ForMesure, const TCheckListNode *Node) const
{
    if (FEditState == eaRemove)
        return QRect(0, 0, 0, 0);
    const int32_t left = ClientRect.x() + FLeftForPixel;
    if (ForMesure)
        return makeRect(left, ClientRect.y(), left + FSizeForPixel, bottomOf(ClientRect));
    // When painted, a table header starts Scale05 lower than the row. The frame is also BorderSize
    // wider than the column, so it reaches over the edge where its right-hand neighbour begins.
    const bool tableHeader = Node && Node->ItemType() == citTableHeader;
    const int32_t top = ClientRect.y() + (tableHeader ? Scale.Scale05 : 0);
    return makeRect(left, top, left + FSizeForPixel + Scale.BorderSize, bottomOf(ClientRect));
}

void TListColumn::ToOuterBounds(const TScaleMeasurement &Scale, QRect &FrameBounds, bool ForMesure,
    const TCheckListNode *Node) const
{
    if (ForMesure) {
        InflateRect(FrameBounds, 0, 0, Scale.CellOffsetR, 0);
    } else {
        // Taking BorderSize off again undoes the widening in FrameBounds, so measuring and
        // painting end at the same right edge: left + width + CellOffsetR. In an image row only
        // the number column gets the left offset.
        const bool imageCell = FLayout && FLayout->IsImageRow() && FNow.ColumnType != lctNumbers;
        InflateRect(FrameBounds, imageCell ? 0 : Scale.CellOffsetL, Scale.CellOffsetT,
            Scale.CellOffsetR - Scale.BorderSize, 0);
    }
    // Keeps the cell's content above the line drawn at the row's bottom; OuterHeight adds the same
    // amount back.
    if (Node && Node->BottomBorder())
        InflateRect(FrameBounds, 0, 0, 0, -Scale.BorderSize);
}

void TListColumn::ToInnerBounds(const TScaleMeasurement &Scale, QRect &OuterBounds, bool ForMesure,
    const TCheckListNode *Node) const
{
    Q_UNUSED(Node)
    InflateRect(
        OuterBounds, Scale.TextOffsetL, 0, Scale.TextOffsetR, ForMesure ? 0 : Scale.CellOffsetB);
}

QRect TListColumn::OuterBounds(const TScaleMeasurement &Scale, const QRect &ClientRect,
    bool ForMesure, const TCheckListNode *Node) const
{
    if (FEditState == eaRemove)
        return QRect(0, 0, 0, 0);
    QRect rect = FrameBounds(Scale, ClientRect, ForMesure, Node);
    ToOuterBounds(Scale, rect, ForMesure, Node);
    return rect;
}

QRect TListColumn::InnerBounds(const TScaleMeasurement &Scale, const QRect &ClientRect,
    bool ForMesure, const TCheckListNode *Node) const
{
    QRect rect = OuterBounds(Scale, ClientRect, ForMesure, Node);
    // A removed column has the empty rectangle, which the text offsets must not give a size again.
    if (FEditState != eaRemove)
        ToInnerBounds(Scale, rect, ForMesure, Node);
    return rect;
}

// The way back from a text height to a row height. Offsets that pull an edge inwards are negative,
// so subtracting them makes the row higher.
int32_t TListColumn::OuterHeight(
    const TScaleMeasurement &Scale, int32_t InnerHeight, const TCheckListNode *Node) const
{
    int32_t height = InnerHeight - Scale.CellOffsetT - Scale.CellOffsetB - Scale.TextOffsetT
        - Scale.TextOffsetB;
    if (Node && Node->BottomBorder())
        height += Scale.BorderSize;
    return height;
}

// Runs in three passes, since each needs the one before: fixed widths first, then the automatic
// columns share what is left, and last the left edges are added up from the finished widths. A
// removed automatic column goes through CalculateSize too, which sets its width to 0.
void TListLayout::Measure(
    TListColumnCalc Calc, int32_t TotalSize, int32_t DPI, TColumnLineList *LineList)
{
    int32_t remaining = TotalSize;
    int32_t autoCount = 0;
    for (const auto &column : FColumns) {
        if (column->SizeUnit() != lcsAutomatic || column->EditState() == eaRemove)
            remaining -= column->CalculateSize(Calc, TotalSize, DPI);
        else
            ++autoCount;
    }
    if (autoCount > 0) {
        int32_t share = 0;
        // With 100 left for three columns the share is 33, and the first gets 100 - 2 * 33 = 34,
        // so the widths add up exactly.
        if (autoCount > 1) {
            share = floorDiv(remaining, autoCount);
            remaining -= (autoCount - 1) * share;
        }
        // The first automatic column takes the rounding rest. When the fixed columns are
        // wider than the list, nothing is left: the automatic columns get no width (they are
        // invisible) rather than a negative one, which would move every later column back
        // over the one before it.
        share = std::max<int32_t>(share, 0);
        remaining = std::max<int32_t>(remaining, 0);
        bool first = true;
        for (const auto &column : FColumns) {
            // Fixed columns refuse the width, so the rest stays reserved until the first automatic
            // column takes it.
            if (column->ApplyAutoSize(Calc, first ? remaining : share))
                first = false;
        }
    }
    int32_t left = 0;
    for (const auto &column : FColumns)
        left = column->CalculateLeft(Calc, left, LineList);
    // Only screen measuring counts as a new state. The counter restarts at 0 because signed
    // overflow is undefined.
    if (Calc == calcPixel)
        FInvalidateID
            = FInvalidateID == std::numeric_limits<int32_t>::max() ? 0 : FInvalidateID + 1;
}

TListColumn *TListLayout::GetColumnByX(int32_t X) const
{
    if (X < 0)
        return nullptr;
    // Columns lie from left to right, so testing the right edge is enough. An X exactly on an edge
    // belongs to the column on its left, and one beyond the last column finds none.
    for (const auto &column : FColumns) {
        if (column->LeftForPixel() + column->SizeForPixel() >= X)
            return column.get();
    }
    return nullptr;
}

void TListLayoutList::measure(
    TListColumnCalc Calc, TColumnLineList &Lines, int32_t TotalSize, int32_t DPI)
{
    // The outer edges go in first, so a column ending almost at the list's border meets it
    // exactly.
    Lines.Clear();
    Lines.Add(0);
    Lines.Add(TotalSize);
    // Edges found earlier win: the built-in layouts first, then the list's own in order.
    FImages->Measure(Calc, TotalSize, DPI, &Lines);
    FExtras->Measure(Calc, TotalSize, DPI, &Lines);
    FHeader->Measure(Calc, TotalSize, DPI, &Lines);
    for (const auto &layout : FList)
        layout->Measure(Calc, TotalSize, DPI, &Lines);
}

void TListLayoutList::MeasurePixel(int32_t TotalSize, int32_t DPI)
{
    measure(calcPixel, FLinesForPixel, TotalSize, DPI);
}

// TotalSize must be in twips, because the millimetre widths that are taken off it are twips as
// well.
void TListLayoutList::MeasurePrint(int32_t TotalSize, int32_t DPI)
{
    measure(calcPrint, FLinesForPrint, TotalSize, DPI);
}

void TListLayoutList::Resize(
    const TScaleMeasurement &Scale, int32_t LinesWidth, TListLayout *SingleUpdate)
{
    const int32_t total
        = Scale.ClientBounds.width() - LinesWidth - Scale.Scale05 - Scale.BorderSize;
    // With hardly any room the last measuring stays in force.
    if (total <= Scale.BorderSize)
        return;
    // A single layout is fitted to the edges already collected from the others; the list is not
    // cleared, so the other layouts keep their places.
    if (SingleUpdate) {
        SingleUpdate->Measure(calcPixel, total, Scale.DPI, &FLinesForPixel);
        return;
    }
    FLinesForPixel.Scale(Scale.Scale01);
    MeasurePixel(total, Scale.DPI);
}

} // namespace checklists
