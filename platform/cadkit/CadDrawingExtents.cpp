// The boxes of layouts and entities, blocks expanded. A box is the box of the points the
// entity's PolyPoints give (or of its defining points for the other kinds), each taken
// through the entity's object coordinate system. Coordinates are finite: the readers drop
// entities with others.
#include "platform/cadkit/CadDrawing.h"

#include <algorithm>
#include <cmath>

namespace platform::cadkit {

namespace {

// The quarter turns of the arcs a box samples.
constexpr double Pi = 3.141592653589793;

bool usableRect(const TFRect &r)
{
    for (const double v : { r.Left, r.Right, r.Top, r.Bottom, r.ZMin, r.ZMax })
        if (!(std::fabs(v) <= limits::MaxTransformMagnitude))
            return false;
    return true;
}

// Adds points as PtXMat takes them through the object coordinate system. Through the
// identity PtXMat changes nothing but the sign of a zero (-0 becomes 0), which adding 0 does
// as well.
class TBoxAdder
{
public:
    TBoxAdder(TFRect &ARect, const TCadEntity &AEntity)
        : FRect(ARect)
        , FPlain(!AEntity.UsesOcs() || IsIdentityExtrusion(AEntity.Details().Extrusion))
    {
        if (!FPlain)
            FOcs = OcsToWcsMatrix(AEntity.Details().Extrusion);
    }

    bool Plain() const { return FPlain; }

    // A point beyond the doubles has no place in a box: finite coordinates can still sum past
    // them (a hatch edge's centre plus its radius).
    void operator()(const TFPoint &p)
    {
        const TFPoint q = FPlain ? TFPoint { p.X + 0.0, p.Y + 0.0, p.Z + 0.0 } : PtXMat(p, FOcs);
        if (finite(q))
            FRect.Add(q);
    }

    void operator()(const std::vector<TFPoint> &APoints)
    {
        if (!FPlain) {
            for (const TFPoint &p : APoints)
                (*this)(p);
            return;
        }
        // One pass of minima and maxima, then one box of the two corners.
        const TFPoint *first = nullptr;
        TFPoint low, high;
        for (const TFPoint &p : APoints) {
            if (!finite(p))
                continue;
            if (!first) {
                first = &p;
                low = high = p;
                continue;
            }
            low = { std::min(low.X, p.X), std::min(low.Y, p.Y), std::min(low.Z, p.Z) };
            high = { std::max(high.X, p.X), std::max(high.Y, p.Y), std::max(high.Z, p.Z) };
        }
        if (!first)
            return;
        (*this)(low);
        (*this)(high);
    }

private:
    static bool finite(const TFPoint &p)
    {
        return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
    }

    TFRect &FRect;
    bool FPlain;
    TFMatrix FOcs;
};

// The points AppendBulgeSegment makes for the segment from a to b (b included, a not), added
// without keeping them. Through the identity only the samples that can hold an extreme are
// taken: the first and last inner ones and those beside each quarter turn the arc passes
// (the samples lie at least 2.5 degrees apart, so no other sample comes near a maximum).
void addBulgeSegment(TBoxAdder &add, const TFPoint &a, const TFPoint &b, double bulge)
{
    const TBulgeArc arc = BulgeArcOf(a, b, bulge);
    if (arc.Straight) {
        add(b);
        return;
    }
    const int steps = arc.Steps;
    constexpr int FewSamples = 8;
    if (!add.Plain() || steps - 1 <= FewSamples) {
        for (int i = 1; i < steps; ++i)
            add(arc.Sample(a, b, i));
        add(b);
        return;
    }
    // The heights of the inner samples run from a's to b's; they matter only when the two
    // differ.
    if (a.Z != b.Z)
        for (int i = 1; i < steps; ++i)
            add({ b.X, b.Y, a.Z + (b.Z - a.Z) * i / steps });
    add(arc.Sample(a, b, 1));
    add(arc.Sample(a, b, steps - 1));
    const double quarter = Pi / 2;
    const double from = std::min(arc.Start, arc.Start + arc.Theta);
    const double to = std::max(arc.Start, arc.Start + arc.Theta);
    for (double k = std::ceil(from / quarter); k * quarter <= to; ++k) {
        // The position of the quarter turn among the samples, and the samples about it.
        const int at = int(std::floor((k * quarter - arc.Start) / arc.Theta * steps));
        for (int i = std::max(1, at - 1); i <= std::min(steps - 1, at + 2); ++i)
            add(arc.Sample(a, b, i));
    }
    add(b);
}

// The box of a polyline's computed points (PolyPoints of a polyline) without making them.
void addVertices(TBoxAdder &add, const TCadEntity &e)
{
    const std::size_t n = e.Vertices.size();
    if (n == 0)
        return;
    add(e.Vertices[0].Point);
    for (std::size_t i = 1; i < n; ++i)
        addBulgeSegment(add, e.Vertices[i - 1].Point, e.Vertices[i].Point, e.Vertices[i - 1].Bulge);
    if ((e.Flags & 1) && n > 1)
        addBulgeSegment(add, e.Vertices[n - 1].Point, e.Vertices[0].Point, e.Vertices[n - 1].Bulge);
}

} // namespace

TFRect TCadDrawing::entityExtents(const TCadEntity &e, std::vector<const TCadBlock *> &open) const
{
    TFRect r;
    if (e.IsInsertLike() && e.Block) {
        if (std::find(open.begin(), open.end(), e.Block) != open.end()
            || int(open.size()) >= limits::MaxInsertDepth)
            return r;
        const TFRect inner = blockExtents(*e.Block, open);
        if (!inner.Empty) {
            const int cols = e.EntType == ceInsert ? std::max(1, e.Details().ColCount) : 1;
            const int rows = e.EntType == ceInsert ? std::max(1, e.Details().RowCount) : 1;
            // The box of all cells is the box of the corner cells: the cells move linearly.
            // A single column or row has its corners twice; each counts once.
            for (int c : { 0, cols - 1 }) {
                for (int w : { 0, rows - 1 }) {
                    const TFRect cell = TransformRect(inner, e.InsertMatrix(c, w));
                    if (usableRect(cell))
                        r.Add(cell);
                    if (rows == 1)
                        break;
                }
                if (cols == 1)
                    break;
            }
        }
        for (const auto &a : e.Attribs)
            r.Add(entityExtents(*a, open));
        return r;
    }
    TBoxAdder add(r, e);
    switch (e.EntType) {
    case ceLWPolyline:
    case cePolyline:
        // The import reads polylines from their vertices: their flattened points are not
        // kept for the box alone.
        addVertices(add, e);
        if (!r.Empty)
            return r;
        break;
    case ceLeader:
    case ceCircle:
    case ceArc:
    case ceEllipse:
    case ceSpline:
        if (!e.PolyPoints().empty()) {
            add(e.PolyPoints());
            return r;
        }
        break;
    default:
        break;
    }
    switch (e.EntType) {
    case ceLine:
        add(e.Point);
        add(e.Point1);
        break;
    case ceSolid:
    case ceTrace:
    case ce3dFace:
        add(e.Point);
        add(e.Point1);
        add(e.Details().Point2);
        add(e.Details().Point3);
        break;
    case ceHatch:
    case ceMPolygon:
        for (const TCadBoundaryPath &path : e.Details().Paths)
            for (const TCadEdge &edge : path.Edges) {
                for (const TFPoint &p : edge.Vertices)
                    add({ p.X, p.Y, e.Point.Z });
                for (const TFPoint &p : edge.Controls)
                    add({ p.X, p.Y, e.Point.Z });
                if (edge.Kind == TCadEdge::Line) {
                    add({ edge.Start.X, edge.Start.Y, e.Point.Z });
                    add({ edge.End.X, edge.End.Y, e.Point.Z });
                } else if (edge.Kind == TCadEdge::Arc || edge.Kind == TCadEdge::Ellipse) {
                    add({ edge.Centre.X - edge.Radius, edge.Centre.Y - edge.Radius, e.Point.Z });
                    add({ edge.Centre.X + edge.Radius, edge.Centre.Y + edge.Radius, e.Point.Z });
                }
            }
        break;
    case ceImageEnt:
    case ceWipeOut:
        add(e.ImageCorner1());
        add(e.ImageCorner2());
        break;
    case ceOle2Frame:
        add(e.Point);
        add(e.Point1);
        break;
    case ceViewport:
        break;
    default:
        add(e.Point);
        break;
    }
    return r;
}

TFRect TCadDrawing::blockExtents(const TCadBlock &block, std::vector<const TCadBlock *> &open) const
{
    const auto it = FBlockExtents.constFind(&block);
    if (it != FBlockExtents.constEnd())
        return *it;
    open.push_back(&block);
    TFRect r;
    for (const auto &e : block.Entities)
        r.Add(entityExtents(*e, open));
    open.pop_back();
    FBlockExtents.insert(&block, r);
    return r;
}

TFRect TCadDrawing::Extents(const TCadLayout &layout) const
{
    TFRect r;
    std::vector<const TCadBlock *> open;
    for (const TCadEntity *e : layout.Entities)
        r.Add(entityExtents(*e, open));
    return r;
}

TFRect TCadDrawing::EntityExtents(const TCadEntity &entity) const
{
    std::vector<const TCadBlock *> open;
    return entityExtents(entity, open);
}

} // namespace platform::cadkit
