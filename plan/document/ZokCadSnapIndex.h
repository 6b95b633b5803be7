// The object snap's candidate points of a plan in the order the snap visits them, kept from
// one snap to the next while the plan's change count stays.
#pragma once

#include "plan/core/MyPoint.h"

#include <QHash>
#include <QList>

#include <cstdint>
#include <typeinfo>
#include <vector>

namespace plan {

class TBaseShape;
using TArrMyShapes = QList<TBaseShape *>;

// A large plan lies in memory the caches do not hold, and a shape's points are compared
// faster than fetched: while shape AIndex is read, the objects some places ahead are
// requested, and the points of those nearer once their objects have arrived.
void PrefetchSnapCandidates(const TArrMyShapes &AShapes, qsizetype AIndex);

class TSnapIndex
{
public:
    // Whether the candidates were read from AShapes at this change count with the same fill
    // rule. The count decides; the shape list's address and length only catch a list
    // changed by code that forgot to move the count.
    bool IsCurrent(const TArrMyShapes &AShapes, std::uint64_t AChangeCount, bool AWithFills) const
    {
        return FBuilt && FChangeCount == AChangeCount && FWithFills == AWithFills
            && FShapesData == AShapes.constData() && FShapesSize == AShapes.size();
    }
    // Whether the candidates were read at this change count, whatever the rule.
    bool IsCurrent(std::uint64_t AChangeCount) const
    {
        return FBuilt && FChangeCount == AChangeCount;
    }
    // Reads the candidates of AShapes: each shape's points and help points, its fill paths
    // with AWithFills, and the same of a group's direct children.
    void Rebuild(const TArrMyShapes &AShapes, std::uint64_t AChangeCount, bool AWithFills);
    // Whether the last question was asked at the same count: true on the second snap in a
    // row that finds the candidates out of date at AChangeCount.
    bool SecondMissAt(std::uint64_t AChangeCount)
    {
        const bool second = FMissed && FMissCount == AChangeCount;
        FMissed = true;
        FMissCount = AChangeCount;
        return second;
    }

    // The candidates, and how many of them are the first shape's own points and help points
    // (the wall intersection points are visited after those).
    const std::vector<TMySPoint> &Points() const { return FPoints; }
    std::size_t FirstShapeEnd() const { return FFirstShapeEnd; }

    // Whether the candidates read for AShape, a shape of the list read, are what it holds
    // now. A shape the index did not read counts as matching: it is no candidate's source.
    bool Matches(const TBaseShape &AShape);

private:
    // Append AShape's candidates in the snap's order: its own points and help points, then
    // (readRest) its fill paths and a group's children with theirs.
    void readOwn(const TBaseShape &AShape, std::vector<TMySPoint> &AOut) const;
    void readRest(const TBaseShape &AShape, std::vector<TMySPoint> &AOut);
    void readFills(const TBaseShape &AShape, std::vector<TMySPoint> &AOut) const;

    bool FBuilt = false;
    bool FWithFills = false;
    bool FMissed = false;
    std::uint64_t FMissCount = 0;
    std::uint64_t FChangeCount = 0;
    const void *FShapesData = nullptr;
    qsizetype FShapesSize = 0;
    std::vector<TMySPoint> FPoints;
    std::size_t FFirstShapeEnd = 0;
    // Where each top-level shape's candidates begin, in the list's order (one more entry at
    // the end), and the shapes themselves; found again by position or, out of order, through
    // the lookup made at the first need.
    std::vector<std::size_t> FBegins;
    std::vector<const TBaseShape *> FShapes;
    QHash<const TBaseShape *, std::size_t> FPositions;
    bool FPositionsMade = false;
    std::size_t FNextPosition = 0;
    std::vector<TMySPoint> FScratch;
    // The class of the shape read last, and whether it may be a group or a fill object.
    const std::type_info *FLastType = nullptr;
    bool FMayBeGroup = false;
    bool FMayBeHatch = false;
};

} // namespace plan
