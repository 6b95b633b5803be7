#include "plan/document/ZokCadSnapIndex.h"

#include "plan/shapes/BaseShape.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"

#include <cstring>
#include <typeinfo>
#include <utility>

namespace plan {

namespace {

void appendPoints(const TArrMyPoint &APoints, std::vector<TMySPoint> &AOut)
{
    for (const TMyPoint &p : APoints)
        AOut.push_back(TMySPoint { p.X, p.Y });
}

void appendPoints(const TArrMySPoint &APoints, std::vector<TMySPoint> &AOut)
{
    AOut.insert(AOut.end(), APoints.cbegin(), APoints.cend());
}

// The same bits: a NaN matches itself, and 0 and -0 count as different. Shapes hold a few
// points, which a loop compares faster than a call.
bool sameBits(const TMySPoint *a, const TMySPoint *b, std::size_t n)
{
    static_assert(sizeof(TMySPoint) == sizeof(std::uint64_t));
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

void PrefetchSnapCandidates(const TArrMyShapes &AShapes, qsizetype AIndex)
{
    constexpr qsizetype objectsAhead = 16;
    constexpr qsizetype pointsAhead = 8;
    const qsizetype n = AShapes.size();
    if (AIndex + objectsAhead < n) {
        const TBaseShape *ahead = AShapes.at(AIndex + objectsAhead);
        __builtin_prefetch(ahead);
        __builtin_prefetch(&ahead->Points);
        __builtin_prefetch(&ahead->HelpPoints);
    }
    if (AIndex + pointsAhead < n) {
        const auto *points
            = reinterpret_cast<const char *>(AShapes.at(AIndex + pointsAhead)->Points.constData());
        __builtin_prefetch(points);
        __builtin_prefetch(points + 64);
        __builtin_prefetch(points + 128);
    }
}

void TSnapIndex::readOwn(const TBaseShape &AShape, std::vector<TMySPoint> &AOut) const
{
    appendPoints(AShape.Points, AOut);
    appendPoints(AShape.HelpPoints, AOut);
}

void TSnapIndex::readFills(const TBaseShape &AShape, std::vector<TMySPoint> &AOut) const
{
    if (!FWithFills)
        return;
    const auto *hatch = dynamic_cast<const THatch *>(&AShape);
    if (!hatch)
        return;
    for (const TArrMyShapes &path : hatch->Paths()) {
        for (const TBaseShape *shape : path)
            appendPoints(shape->Points, AOut);
    }
}

void TSnapIndex::readRest(const TBaseShape &AShape, std::vector<TMySPoint> &AOut)
{
    // Whether a shape is a group or a fill object follows from its dynamic type; plans hold
    // long runs of one type, so the casts run only when the type changes or one applies.
    if (const std::type_info *type = &typeid(AShape); type != FLastType) {
        FLastType = type;
        FMayBeGroup = dynamic_cast<const TGroupedObject *>(&AShape) != nullptr;
        FMayBeHatch = dynamic_cast<const THatch *>(&AShape) != nullptr;
    }
    if (FMayBeHatch)
        readFills(AShape, AOut);
    if (!FMayBeGroup)
        return;
    const auto *group = dynamic_cast<const TGroupedObject *>(&AShape);
    if (!group)
        return;
    for (const TBaseShape *child : group->Childs()) {
        readOwn(*child, AOut);
        readFills(*child, AOut);
    }
}

void TSnapIndex::Rebuild(const TArrMyShapes &AShapes, std::uint64_t AChangeCount, bool AWithFills)
{
    FBuilt = false;
    FWithFills = AWithFills;
    // A plan read again mostly holds as many points as before.
    const std::size_t before = FPoints.size();
    FPoints.clear();
    FPoints.reserve(before);
    FBegins.clear();
    FShapes.clear();
    FPositions.clear();
    FPositionsMade = false;
    FNextPosition = 0;
    FFirstShapeEnd = 0;
    FLastType = nullptr;
    const qsizetype n = AShapes.size();
    FBegins.reserve(std::size_t(n) + 1);
    FShapes.reserve(std::size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        PrefetchSnapCandidates(AShapes, i);
        const TBaseShape &shape = *AShapes.at(i);
        FBegins.push_back(FPoints.size());
        FShapes.push_back(&shape);
        readOwn(shape, FPoints);
        if (i == 0)
            FFirstShapeEnd = FPoints.size();
        readRest(shape, FPoints);
    }
    FBegins.push_back(FPoints.size());
    FChangeCount = AChangeCount;
    FShapesData = AShapes.constData();
    FShapesSize = n;
    FBuilt = true;
}

bool TSnapIndex::Matches(const TBaseShape &AShape)
{
    if (!FBuilt)
        return true;
    // A paint draws the shapes in the list's order: the next position is tried first.
    std::size_t at = FNextPosition;
    if (at >= FShapes.size() || FShapes[at] != &AShape) {
        if (!FPositionsMade) {
            FPositions.reserve(qsizetype(FShapes.size()));
            for (std::size_t i = 0; i < FShapes.size(); ++i)
                FPositions.insert(FShapes[i], i);
            FPositionsMade = true;
        }
        const auto it = FPositions.constFind(&AShape);
        if (it == FPositions.cend())
            return true;
        at = *it;
    }
    FNextPosition = at + 1;
    // The kept candidates are not in the caches while a paint draws: those of the shapes
    // some places ahead are requested.
    constexpr std::size_t listsAhead = 16;
    constexpr std::size_t pointsAhead = 8;
    if (at + listsAhead < FShapes.size()) {
        __builtin_prefetch(&FShapes[at + listsAhead]);
        __builtin_prefetch(&FBegins[at + listsAhead]);
    }
    if (at + pointsAhead < FShapes.size())
        __builtin_prefetch(FPoints.data() + FBegins[at + pointsAhead]);
    // The shape's own points straight against the kept ones, the rest (fill paths, children)
    // read first.
    const TMySPoint *kept = FPoints.data() + FBegins[at];
    const TMySPoint *const keptEnd = FPoints.data() + FBegins[at + 1];
    const qsizetype own = AShape.Points.size() + AShape.HelpPoints.size();
    if (own > keptEnd - kept)
        return false;
    for (const TMyPoint &p : AShape.Points) {
        const TMySPoint now { p.X, p.Y };
        if (!sameBits(&now, kept++, 1))
            return false;
    }
    if (!sameBits(AShape.HelpPoints.constData(), kept, std::size_t(AShape.HelpPoints.size())))
        return false;
    kept += AShape.HelpPoints.size();
    FScratch.clear();
    readRest(AShape, FScratch);
    return FScratch.size() == std::size_t(keptEnd - kept)
        && sameBits(FScratch.data(), kept, FScratch.size());
}

} // namespace plan
