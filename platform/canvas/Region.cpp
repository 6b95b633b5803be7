/*
 * Holds regions as immutable trees of nodes and works out their pixels only when asked. The
 * factories and CombineRgn build a node, Offset replaces the top node with a shifted copy, and
 * region copies share nodes. A question goes down the tree, each node taking off its own offset
 * first: Contains answers for one pixel, Bounds gives a rough box, and RowSpans gives the sorted
 * runs of one row. ToQRegion, IsEmpty and BoundingBox scan the rows of the rough box. A null node
 * stands for the empty region throughout.
 */
#include "platform/canvas/Region.h"

#include <algorithm>
#include <limits>

namespace platform::canvas {

namespace {

// Exact products of two coordinates and a difference of two more.
__extension__ typedef __int128 Wide;

// C++ division cuts towards zero, so an inexact quotient with a negative value is one too high: -7
// / 2 gives -3, and the correction makes it -4. Polygon edges left of column 0 depend on this.
Wide floorDiv(Wide a, Wide b)
{
    Wide q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// A bounding box with 64-bit edges (right and bottom outside); empty when not left < right
// and top < bottom.
struct Box
{
    std::int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Empty() const { return Left >= Right || Top >= Bottom; }
    // An empty box must not take part in the min and max: the default box at 0, 0 would stretch
    // the union to the origin.
    Box United(const Box &o) const
    {
        if (Empty())
            return o;
        if (o.Empty())
            return *this;
        return { std::min(Left, o.Left), std::min(Top, o.Top), std::max(Right, o.Right),
            std::max(Bottom, o.Bottom) };
    }
    // Boxes that do not meet give edges in the wrong order, which Empty reports; no separate case
    // is needed.
    Box Intersected(const Box &o) const
    {
        return { std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
            std::min(Bottom, o.Bottom) };
    }
};

// Pixel runs [from, to) of one row, sorted and apart.
using Spans = QList<std::pair<std::int64_t, std::int64_t>>;

// Both lists must be sorted, with runs that do not overlap. Between two neighbouring cuts
// membership cannot change, so testing the left cut decides the whole piece. For [0, 10) and [4,
// 6) under RGN_DIFF the cuts are 0, 4, 6, 10, and [0, 4) and [6, 10) remain.
Spans combineSpans(const Spans &a, const Spans &b, TRegionCombine mode)
{
    // Walk the edges of both lists in order and keep what the mode keeps.
    QList<std::int64_t> cuts;
    for (const auto &s : a)
        cuts << s.first << s.second;
    for (const auto &s : b)
        cuts << s.first << s.second;
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const auto inside = [](const Spans &spans, std::int64_t x) {
        // The search finds the first run that starts after x; only the run before it can hold x.
        const auto it = std::upper_bound(spans.begin(), spans.end(), x,
            [](std::int64_t v, const std::pair<std::int64_t, std::int64_t> &s) {
                return v < s.first;
            });
        return it != spans.begin() && x < std::prev(it)->second;
    };
    Spans result;
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const bool inA = inside(a, cuts[i]), inB = inside(b, cuts[i]);
        bool keep = false;
        switch (mode) {
        case TRegionCombine::RGN_AND:
            keep = inA && inB;
            break;
        case TRegionCombine::RGN_OR:
            keep = inA || inB;
            break;
        case TRegionCombine::RGN_XOR:
            keep = inA != inB;
            break;
        case TRegionCombine::RGN_DIFF:
            keep = inA && !inB;
            break;
        case TRegionCombine::RGN_COPY:
            keep = inA;
            break;
        }
        if (!keep)
            continue;
        // Touching pieces are joined, so equal pixel rows give equal lists. ToQRegion relies on
        // that when it compares a row with the one above.
        if (!result.isEmpty() && result.last().second == cuts[i])
            result.last().second = cuts[i + 1];
        else
            result.append({ cuts[i], cuts[i + 1] });
    }
    return result;
}

} // namespace

// One part of a region: a pixel set, a polygon or a combination, shifted by an offset.
struct TRegion::Node
{
    // The kind decides which fields count: Pixels alone, Points with Winding, or Mode with A and
    // B. The offset applies to each kind.
    enum class Kind { Pixels, Polygon, Combined } NodeKind = Kind::Pixels;
    QRegion Pixels;
    QPolygon Points;
    bool Winding = false;
    TRegionCombine Mode = TRegionCombine::RGN_COPY;
    // Either side may be null, which stands for an empty region; the children are shared with the
    // regions they came from and are never changed.
    std::shared_ptr<const Node> A, B;
    // 64 bits, so that a series of int offsets can add up beyond the int range without wrapping.
    std::int64_t Dx = 0, Dy = 0;

    // A box that holds every pixel of the node (not always the smallest).
    Box Bounds() const
    {
        // The box starts empty and stays so for an empty pixel set, a polygon without points or a
        // missing child.
        Box box;
        switch (NodeKind) {
        case Kind::Pixels: {
            const QRect r = Pixels.boundingRect();
            if (!r.isEmpty())
                box = { r.left(), r.top(), std::int64_t(r.left()) + r.width(),
                    std::int64_t(r.top()) + r.height() };
            break;
        }
        case Kind::Polygon: {
            // Pixels whose centres lie strictly between the extreme corners (64-bit: the
            // corners may span more than an int).
            std::int64_t left = std::numeric_limits<std::int64_t>::max(), top = left;
            std::int64_t right = std::numeric_limits<std::int64_t>::min(), bottom = right;
            for (const QPoint &p : Points) {
                left = std::min<std::int64_t>(left, p.x());
                right = std::max<std::int64_t>(right, p.x());
                top = std::min<std::int64_t>(top, p.y());
                bottom = std::max<std::int64_t>(bottom, p.y());
            }
            // Without points the four limits still hold their extreme start values and must not be
            // used.
            if (!Points.isEmpty())
                box = { left, top, right, bottom };
            break;
        }
        case Kind::Combined: {
            const Box a = A ? A->Bounds() : Box {}, b = B ? B->Bounds() : Box {};
            switch (Mode) {
            case TRegionCombine::RGN_AND:
                // The overlap of two rough boxes may hold no pixel at all, which is why IsEmpty
                // does not stop at the box.
                box = a.Intersected(b);
                break;
            case TRegionCombine::RGN_OR:
            case TRegionCombine::RGN_XOR:
                box = a.United(b);
                break;
            // Taking pixels away can only shrink A, so A's box still holds the result.
            case TRegionCombine::RGN_DIFF:
            case TRegionCombine::RGN_COPY:
                box = a;
                break;
            }
            break;
        }
        }
        // The test comes before the shift, so that an inverted box from an intersection is
        // returned as the plain empty one.
        if (box.Empty())
            return {};
        return { box.Left + Dx, box.Top + Dy, box.Right + Dx, box.Bottom + Dy };
    }

    // The point arrives in the parent's coordinates; after the subtraction it is in this node's
    // own, which the children in turn treat as their parent's.
    bool Contains(std::int64_t x, std::int64_t y) const
    {
        x -= Dx;
        y -= Dy;
        switch (NodeKind) {
        case Kind::Pixels:
            // Taking off the offset can leave the int range, and a bare cast would then wrap round
            // to some other pixel.
            return x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max()
                && y >= std::numeric_limits<int>::min() && y <= std::numeric_limits<int>::max()
                && Pixels.contains(QPoint(int(x), int(y)));
        case Kind::Polygon:
            return polygonContains(x, y);
        case Kind::Combined: {
            const bool inA = A && A->Contains(x, y), inB = B && B->Contains(x, y);
            switch (Mode) {
            case TRegionCombine::RGN_AND:
                return inA && inB;
            case TRegionCombine::RGN_OR:
                return inA || inB;
            case TRegionCombine::RGN_XOR:
                return inA != inB;
            case TRegionCombine::RGN_DIFF:
                return inA && !inB;
            case TRegionCombine::RGN_COPY:
                return inA;
            }
        }
        }
        return false;
    }

    // The runs of row y that lie in [from, to), all in the coordinates of the node's parent.
    Spans RowSpans(std::int64_t y, std::int64_t from, std::int64_t to) const
    {
        y -= Dy;
        from -= Dx;
        to -= Dx;
        Spans spans;
        switch (NodeKind) {
        case Kind::Pixels:
            // QRect's right and bottom are the last pixels inside, hence the y > bottom test and
            // the + 1, which is done in 64 bits because right may be the largest int.
            for (const QRect &r : Pixels) {
                if (y < r.top() || y > r.bottom())
                    continue;
                const std::int64_t a = std::max<std::int64_t>(from, r.left());
                const std::int64_t b = std::min<std::int64_t>(to, std::int64_t(r.right()) + 1);
                if (a < b)
                    spans.append({ a, b });
            }
            std::sort(spans.begin(), spans.end());
            // Combining with an empty list changes no pixel but joins runs that touch, giving the
            // same form as the other kinds.
            spans = combineSpans(spans, {}, TRegionCombine::RGN_OR);
            break;
        case Kind::Polygon:
            spans = polygonSpans(y, from, to);
            break;
        case Kind::Combined:
            spans = combineSpans(A ? A->RowSpans(y, from, to) : Spans {},
                B ? B->RowSpans(y, from, to) : Spans {}, Mode);
            break;
        }
        // The runs go back into the parent's coordinates, undoing the shift made at the start.
        for (auto &s : spans) {
            s.first += Dx;
            s.second += Dx;
        }
        return spans;
    }

private:
    // Where edge i crosses the middle of row y: the last pixel column whose centre lies left
    // of the crossing, and the edge's direction; false when the edge does not cross it.
    bool crossing(qsizetype i, std::int64_t y, std::int64_t &lastLeft, int &direction) const
    {
        // The modulo closes the outline: the last point is joined to the first.
        const QPoint p = Points[i], q = Points[(i + 1) % Points.size()];
        const std::int64_t y1 = p.y(), y2 = q.y();
        // The row's centre line y + 1/2 lies between the ends (half-open, so that a vertex
        // is counted once).
        if ((y1 <= y) == (y2 <= y))
            return false;
        // Crossing x = x1 + (y + 1/2 - y1) * dx / dy = n / d with d > 0.
        Wide dy = y2 - y1, dx = Wide(q.x()) - p.x();
        // Everything is scaled to whole numbers, so nothing is rounded before the floor. For the
        // edge (0,0) to (4,2) in row 0, n = 4 and d = 4, a crossing at x = 1; floor((8 - 4 - 1) /
        // 8) = 0, so column 0 is the last one left of it.
        Wide n = Wide(2) * p.x() * dy + (Wide(2) * y + 1 - 2 * y1) * dx;
        Wide d = 2 * dy;
        // The inequality below is multiplied by d, which keeps its direction only when d is
        // positive. dy is not 0 here, as a horizontal edge has already failed the test above.
        if (d < 0) {
            n = -n;
            d = -d;
        }
        // Centre x + 1/2 < n / d  <=>  (2x + 1) d < 2n  <=>  x <= floor((2n - d - 1) / 2d).
        lastLeft = std::int64_t(std::clamp<Wide>(floorDiv(2 * n - d - 1, 2 * d),
            std::numeric_limits<std::int64_t>::min() / 4,
            std::numeric_limits<std::int64_t>::max() / 4));
        // Downward edges count 1 and upward edges -1; the winding rule adds these up.
        direction = y2 > y1 ? 1 : -1;
        return true;
    }

    // Counts the crossings to the right of the pixel's centre. An odd number means inside, or
    // under the winding rule a sum of directions other than 0. polygonSpans uses the same rule for
    // a whole row, so the two must be changed together.
    bool polygonContains(std::int64_t x, std::int64_t y) const
    {
        int count = 0, winding = 0;
        for (qsizetype i = 0; i < Points.size(); ++i) {
            std::int64_t lastLeft;
            int direction;
            if (crossing(i, y, lastLeft, direction) && x <= lastLeft) {
                ++count;
                winding += direction;
            }
        }
        return Winding ? winding != 0 : (count & 1) != 0;
    }

    Spans polygonSpans(std::int64_t y, std::int64_t from, std::int64_t to) const
    {
        // Each cut is the last column left of a crossing. A square from 0 to 4 gives the cuts -1
        // and 3: two crossings lie right of column -1, so it is outside, then one remains for
        // columns 0 to 3, which gives the run [0, 4).
        QList<std::pair<std::int64_t, int>> cuts;
        for (qsizetype i = 0; i < Points.size(); ++i) {
            std::int64_t lastLeft;
            int direction;
            if (crossing(i, y, lastLeft, direction))
                cuts.append({ lastLeft, direction });
        }
        std::sort(cuts.begin(), cuts.end());
        // A pixel x counts the crossings at or right of it: for x in (cut[k-1], cut[k]] that
        // is every crossing from k on.
        int count = int(cuts.size()), winding = 0;
        // Left of the first cut every crossing still lies ahead, so the sum starts with all
        // directions and loses one per step.
        for (const auto &c : cuts)
            winding += c.second;
        Spans spans;
        for (qsizetype k = 0; k < cuts.size(); ++k) {
            const bool inside = Winding ? winding != 0 : (count & 1) != 0;
            // The stretch before the first cut has no left end of its own and begins at from. Two
            // equal cuts give a stretch with a = b, which is skipped. Right of the last cut no
            // crossing is left, so nothing there is inside.
            const std::int64_t a = std::max(from, k == 0 ? from : cuts[k - 1].first + 1);
            const std::int64_t b = std::min(to, cuts[k].first + 1);
            if (inside && a < b) {
                // Under the winding rule a crossing inside an overlap may leave the pixel inside
                // on both sides; the two stretches then become one run.
                if (!spans.isEmpty() && spans.last().second == a)
                    spans.last().second = b;
                else
                    spans.append({ a, b });
            }
            --count;
            winding -= cuts[k].second;
        }
        return spans;
    }
};

TRegion::TRegion(QRegion region)
{
    auto node = std::make_shared<Node>();
    node->Pixels = std::move(region);
    FNode = std::move(node);
}

TRegion TRegion::CreateRectRgn(int left, int top, int right, int bottom)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    // The difference of two ints may not fit an int: from -2000000000 to 2000000000 the width is
    // 4000000000.
    const std::int64_t w = std::int64_t(right) - left, h = std::int64_t(bottom) - top;
    // A rectangle beyond QRect's range is kept as the polygon of its corners.
    if (w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max()) {
        auto node = std::make_shared<Node>();
        node->NodeKind = Node::Kind::Polygon;
        node->Points = QPolygon(
            { QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom) });
        TRegion result;
        result.FNode = std::move(node);
        return result;
    }
    return TRegion(QRegion(QRect(left, top, int(w), int(h))));
}

TRegion TRegion::CreatePolygonRgn(const QList<QPoint> &points, TFillMode mode)
{
    // Fewer than three corners enclose no area, so the result is the empty region without a node.
    if (points.size() < 3)
        return TRegion();
    auto node = std::make_shared<Node>();
    node->NodeKind = Node::Kind::Polygon;
    node->Points = QPolygon(points);
    node->Winding = mode == TFillMode::fmWinding;
    TRegion result;
    result.FNode = std::move(node);
    return result;
}

void TRegion::CombineRgn(const TRegion &a, const TRegion &b, TRegionCombine mode)
{
    if (mode == TRegionCombine::RGN_COPY) {
        // Sharing the node is enough for a copy, because nodes are not changed once a region holds
        // them.
        FNode = a.FNode;
        return;
    }
    // The new node takes both operands before FNode is replaced, so a or b may be this region
    // itself. Each call puts one more level on the tree, and later questions walk through all of
    // it.
    auto node = std::make_shared<Node>();
    node->NodeKind = Node::Kind::Combined;
    node->Mode = mode;
    node->A = a.FNode;
    node->B = b.FNode;
    FNode = std::move(node);
}

bool TRegion::PtInRegion(int x, int y) const
{
    return FNode && FNode->Contains(x, y);
}

QRegion TRegion::ToQRegion(const QRect &within) const
{
    if (!FNode || within.isEmpty())
        return QRegion();
    // Cutting the box to within limits the work to the rows asked for, however large the region
    // is.
    const Box box = FNode->Bounds().Intersected(
        { within.left(), within.top(), std::int64_t(within.left()) + within.width(),
            std::int64_t(within.top()) + within.height() });
    if (box.Empty())
        return QRegion();
    // A pixel set shifted by an offset that fits is already what the rows would give.
    constexpr std::int64_t intMin = std::numeric_limits<int>::min();
    constexpr std::int64_t intMax = std::numeric_limits<int>::max();
    if (FNode->NodeKind == Node::Kind::Pixels && FNode->Dx >= intMin && FNode->Dx <= intMax
        && FNode->Dy >= intMin && FNode->Dy <= intMax) {
        // The offset fitting an int is not enough: the shifted edges must fit too, or translated
        // would overflow.
        const Box shifted = FNode->Bounds();
        if (shifted.Left >= intMin && shifted.Right <= intMax && shifted.Top >= intMin
            && shifted.Bottom <= intMax)
            return FNode->Pixels.translated(int(FNode->Dx), int(FNode->Dy)).intersected(within);
    }
    // Rows with the same runs become one band of rectangles.
    QList<QRect> rects;
    Spans band;
    std::int64_t bandTop = box.Top;
    const auto closeBand = [&](std::int64_t bottom) {
        for (const auto &s : std::as_const(band))
            rects.append(
                QRect(int(s.first), int(bandTop), int(s.second - s.first), int(bottom - bandTop)));
    };
    for (std::int64_t y = box.Top; y < box.Bottom; ++y) {
        const Spans row = FNode->RowSpans(y, box.Left, box.Right);
        // The first row opens a band and has none to close; later a band closes at the first row
        // whose runs differ.
        if (y == box.Top || row != band) {
            if (y != box.Top)
                closeBand(y);
            band = row;
            bandTop = y;
        }
    }
    // The last band has no differing row after it, so it is closed here.
    closeBand(box.Bottom);
    QRegion region;
    // setRects takes the list as it is and needs bands from top to bottom with sorted, separate
    // rectangles of equal height; the row scan produces just that order.
    region.setRects(rects.constData(), int(rects.size()));
    return region;
}

bool TRegion::IsEmpty() const
{
    if (!FNode)
        return true;
    const Box box = FNode->Bounds();
    // The box may be larger than the region, as when a region is combined with itself under
    // RGN_XOR, so rows are tried until one has a run. An empty region with a tall box costs the
    // whole scan.
    for (std::int64_t y = box.Top; y < box.Bottom; ++y) {
        if (!FNode->RowSpans(y, box.Left, box.Right).isEmpty())
            return false;
    }
    return true;
}

TRect TRegion::BoundingBox() const
{
    if (!FNode)
        return TRect {};
    const Box box = FNode->Bounds();
    // The edges start inverted, so the first row with pixels sets them, and they stay inverted
    // when no row has any.
    std::int64_t left = box.Right, right = box.Left, top = box.Bottom, bottom = box.Top;
    for (std::int64_t y = box.Top; y < box.Bottom; ++y) {
        const Spans row = FNode->RowSpans(y, box.Left, box.Right);
        if (row.isEmpty())
            continue;
        top = std::min(top, y);
        // Rows come in rising order, so the latest one with pixels always gives the bottom edge.
        bottom = y + 1;
        left = std::min(left, row.first().first);
        right = std::max(right, row.last().second);
    }
    if (left >= right || top >= bottom)
        return TRect {};
    return TRect { int(left), int(top), int(right), int(bottom) };
}

void TRegion::Offset(int dx, int dy)
{
    if (!FNode)
        return;
    // The node may be shared with other regions or sit inside a combination, so a copy is shifted.
    // The copy is cheap: children, points and pixels are shared, not duplicated.
    auto node = std::make_shared<Node>(*FNode);
    node->Dx += dx;
    node->Dy += dy;
    FNode = std::move(node);
}

} // namespace platform::canvas
