#pragma once

#include <QList>
#include <QRect>

#include <cstdint>

namespace checklists {

// Pixel metrics of a list page at its current DPI and scale factor, filled by the page
// before it measures layouts and rows. Base lengths are given for 100 % scaling and already
// multiplied by the page's scale factor. The offsets are inflations per side (negative
// values shrink a rectangle).
struct TScaleMeasurement
{
    int32_t LastClientSize = 0; // client width at the last resize
    QRect ClientBounds; // client rectangle of the tree that shows the rows
    int32_t TextOffsetL = 0, TextOffsetR = 0, TextOffsetT = 0, TextOffsetB = 0;
    int32_t CellOffsetL = 0, CellOffsetR = 0, CellOffsetT = 0, CellOffsetB = 0;
    int32_t Scale40 = 0, Scale20 = 0, Scale18 = 0, Scale14 = 0;
    int32_t Scale05 = 0, Scale04 = 0, Scale02 = 0, Scale01 = 0;
    int32_t Scale22 = 0; // not used
    int32_t IntentSize = 0; // one indentation step: 5 mm at DPI
    int32_t HeaderOffset = 0;
    int32_t BorderSize = 0;
    int32_t NumberSize = 0, NumberLeft = 0;
    int32_t HandleSize = 0;
    int32_t DPI = 0;
    int32_t CheckSize = 0;
};

// Inflates R by (L, T, R, B): the left edge moves by -L, the top by -T, the right by +R and
// the bottom by +B.
void InflateRect(QRect &Rect, int32_t L, int32_t T, int32_t R, int32_t B);

// Column edges collected during one measuring pass, in the order found. An edge within the
// tolerance of an edge collected before is moved onto it, so the vertical lines of the
// layouts of one list meet.
class TColumnLineList
{
public:
    explicit TColumnLineList(int32_t Tolerance)
        : FToleranceValue(Tolerance)
        , FToleranceScale(Tolerance)
    {
    }

    // Tolerance in use := Factor * the tolerance given at creation.
    void Scale(int32_t Factor) { FToleranceScale = Factor * FToleranceValue; }
    // Snaps Value to the first collected edge within the tolerance and answers true; when none
    // is that close, Value is collected and the answer is false.
    bool AlignLine(int32_t &Value);

    void Clear() { FItems.clear(); }
    void Add(int32_t Value) { FItems.append(Value); }
    int Count() const { return int(FItems.size()); }
    int32_t Items(int Index) const { return FItems.at(Index); }
    int32_t ToleranceValue() const { return FToleranceValue; }
    int32_t ToleranceScale() const { return FToleranceScale; }

private:
    QList<int32_t> FItems;
    int32_t FToleranceValue;
    int32_t FToleranceScale;
};

} // namespace checklists
