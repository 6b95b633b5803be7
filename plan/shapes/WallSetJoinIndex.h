#pragma once

// The wall sets of one drawing pass for their joins: each set's widened box and pixel outline
// taken once, and a grid over the boxes, so that a set finds the sets below it that it may
// cross without walking the whole shape list. Each set of the pass also has the results its
// drawing keeps for the next pass (kept while the set is in the passes, by its address).
#include "plan/shapes/WallPaintKept.h"

#include <QHash>
#include <QRect>
#include <QString>

#include <polyclipping/clipper.hpp>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace plan {

class TBaseShape;
class TPlanShapeHost;
class TWallSet;

class TWallSetJoinIndex
{
public:
    struct TEntry
    {
        // The place in the shape list: the set's own, or that of the group holding it.
        int Index = -1;
        // The place among the group's children; -1 for a set at the top level.
        int Child = -1;
        // The shape whose visibility counts: the set itself or its group.
        const TBaseShape *Top = nullptr;
        TWallSet *Set = nullptr;
        // In pixels, widened on every side by the set's thickest wall.
        QRect Box;
        // The pixel outline as the clipper takes it, valid once it has been taken.
        ClipperLib::Paths Outline;
        bool HasOutline = false;
        // What the set's drawing keeps from pass to pass.
        TWallPaintKept *Kept = nullptr;
    };

    explicit TWallSetJoinIndex(const TPlanShapeHost &AHost);

    // Takes the visible wall sets of the host's shape list and of its visible groups for
    // the drawing pass, keeping the storage of the pass before.
    void Rebuild(int APass);
    int Pass() const { return FPass; }
    // The place the set draws at: its own in the shape list, else that of the last group
    // holding a child with its GUID; -1 when neither.
    int DrawingIndex(const TWallSet &ASet) const;
    // The set's entry, or nullptr for a set that is not in the index.
    TEntry *Find(const TWallSet &ASet);
    // What the set's drawing kept in the last pass it was in (also before this pass's
    // Rebuild), or nullptr.
    TWallPaintKept *KeptOf(const TWallSet &ASet);
    // The entries the set may be joined with: their box meets ABox, top-level sets below
    // AOwn, sets in groups at or below AOwn other than ASet's GUID, their shape visible; in
    // the order of a walk down the shape list (a group's children in their order).
    void Candidates(const TWallSet &ASet, int AOwn, const QRect &ABox, std::vector<TEntry *> &AOut);

    // The set's box in pixels, widened on every side by its thickest wall.
    static QRect WidenedBox(const TPlanShapeHost &AHost, const TWallSet &ASet);

private:
    void buildGrid();
    void keepResults();
    const TEntry *entryOf(const TWallSet &ASet) const;
    bool joinable(const TEntry &AEntry, const TWallSet &ASet, int AOwn, const QRect &ABox) const;
    std::int64_t cellOf(int ACoordinate) const;
    static std::uint64_t key(std::int64_t AColumn, std::int64_t ARow);

    const TPlanShapeHost &FHost;
    int FPass = -1;
    std::vector<TEntry> FEntries;
    std::size_t FCount = 0;
    // The sets with their entries, sorted by address.
    std::vector<std::pair<const TWallSet *, std::uint32_t>> FEntryOf;
    // The GUIDs of the groups' children with the last group holding each, built on demand.
    mutable QHash<QString, int> FChildGroup;
    mutable bool FChildGroupBuilt = false;
    // Cell keys with the entries whose box covers the cell, sorted by key; entries covering
    // too many cells are in FLarge and tried for every set.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> FCells;
    std::vector<std::uint32_t> FLarge;
    int FCellSize = 1;
    // The kept results of the sets of the last pass, sorted by address; a set that leaves
    // the passes leaves this list at the next Rebuild.
    using TKeptOf = std::pair<const TWallSet *, std::unique_ptr<TWallPaintKept>>;
    std::vector<TKeptOf> FKept;
    std::vector<TKeptOf> FKeptBefore;
};

} // namespace plan
