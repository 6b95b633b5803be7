// The fill object's stored forms: the plan-file record and the device-format record, each
// with the complete records of all path shapes.
#include "plan/shapes/Hatch.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/CompoundRecords.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeFactory.h"

#include <algorithm>
#include <memory>

namespace plan {

namespace {

using platform::rtl::TStream;

// These numbers are stored in plan files, so changing one makes existing records unreadable.
// Shapes in a path start with the same item 4000 as the children of a group.
enum : std::int32_t {
    idShapeStart = 4000,
    idHatchStart = 22000,
    idHatchHeaderEnd = 22001,
    idHatchEnd = 22002,
    idPathCount = 22003,
    idPathStart = 23000,
    idPathHeaderEnd = 23001,
    idPathEnd = 23002,
    idShapeCount = 23003,
};

// Nested shapes use 1000 and 1001 as well, and a group uses 10006 for its own data. This works
// because each object reads its own record through to its end block.
enum : std::int32_t {
    tagShape = 1000,
    tagShapeEnd = 1001,
    tagCommonStart = 10000,
    tagHatchData = 10006,
    tagPathStart = 20001,
    tagPathEnd = 20002,
};

// An item without a value counts as zero, so the loop it controls does not run.
std::int64_t countOf(const TRawVariant &AValue)
{
    return AValue.VType() == varEmpty ? 0 : AValue.AsInt64();
}

// Frees the shapes of paths not yet handed to the fill object.
struct TReadPaths
{
    QList<TArrMyShapes> Paths;
    ~TReadPaths()
    {
        for (TArrMyShapes &path : Paths)
            qDeleteAll(path);
    }
};

} // namespace

void THatch::SaveToRaw(TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    // Each marker carries the number that LoadFromRaw looks for together with the id: ShapeID for
    // the object, i for a path and j for a shape.
    WriteRawValue(AFileStream, idHatchStart, TRawVariant(std::int32_t(ShapeID)));
    WriteRawValue(AFileStream, idPathCount, TRawVariant::Int64(FPaths.size()));
    WriteRawValue(AFileStream, idHatchHeaderEnd, TRawVariant(std::int32_t(ShapeID)));
    for (qsizetype i = 0; i < FPaths.size(); ++i) {
        const TArrMyShapes &path = FPaths[i];
        WriteRawValue(AFileStream, idPathStart, TRawVariant(std::int32_t(i)));
        WriteRawValue(AFileStream, idShapeCount, TRawVariant::Int64(path.size()));
        WriteRawValue(AFileStream, idPathHeaderEnd, TRawVariant(std::int32_t(i)));
        for (qsizetype j = 0; j < path.size(); ++j) {
            WriteRawValue(AFileStream, idShapeStart, TRawVariant(std::int32_t(j)));
            // The caller's point save mode applies to the base part only; path shapes are written
            // with this object's own mode. The index j serves as their ShapeID, and loading passes
            // the same number.
            path[j]->SaveToRaw(AFileStream, int(j), FDetailSaveMode, 0);
        }
        WriteRawValue(AFileStream, idPathEnd, TRawVariant(std::int32_t(i)));
    }
    WriteRawValue(AFileStream, idHatchEnd, TRawVariant(std::int32_t(ShapeID)));
}

void THatch::LoadFromRaw(TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // Done before the search, so a record without a fill part leaves the object empty instead of
    // keeping its former paths.
    freePaths();
    if (ReadItemsUpTo(AFileStream, idHatchStart, ShapeID, nullptr, idHatchEnd, ShapeID)
        != TItemFound::Wanted)
        return;
    std::int64_t paths = 0;
    if (ReadItemsUpTo(AFileStream, idHatchHeaderEnd, ShapeID,
            [&](std::int32_t id, const TRawVariant &v) {
                if (id == idPathCount)
                    paths = countOf(v);
            },
            idHatchEnd, ShapeID)
        != TItemFound::Wanted)
        return;
    // The counts come from outside: paths and shapes end at the object's and the path's own
    // end items and at the stream's end, whatever they announce, so that the shapes behind
    // the fill object stay the plan's.
    for (std::int64_t i = 0; i < paths; ++i) {
        // With 5 paths announced and 2 present, the third search meets the object's end item and
        // loading finishes with 2.
        if (ReadItemsUpTo(AFileStream, idPathStart, i, nullptr, idHatchEnd, ShapeID)
            != TItemFound::Wanted)
            return;
        std::int64_t shapes = 0;
        if (ReadItemsUpTo(AFileStream, idPathHeaderEnd, i,
                [&](std::int32_t id, const TRawVariant &v) {
                    if (id == idShapeCount)
                        shapes = countOf(v);
                },
                idHatchEnd, ShapeID)
            != TItemFound::Wanted)
            return;
        const int path = AddPath();
        bool pathEnded = false;
        for (std::int64_t j = 0; j < shapes; ++j) {
            const TItemFound found
                = ReadItemsUpTo(AFileStream, idShapeStart, j, nullptr, idPathEnd, i);
            // The stream may also end right behind the start item, and then there is no record to
            // read. What has been read so far stays in the object.
            if (found == TItemFound::StreamEnd || IsStreamEnd(AFileStream))
                return;
            if (found == TItemFound::Stop) {
                // The search has already met this path's end item. Looking for it again below
                // would run on into the next path and lose the rest.
                pathEnded = true;
                break;
            }
            std::unique_ptr<TBaseShape> shape
                = ReadShapeRecord(*FOwner, AFileStream, int(j), FVersion);
            CompleteReadShape(*shape);
            AddShapeToPath(shape.release(), path);
        }
        if (!pathEnded
            && ReadItemsUpTo(AFileStream, idPathEnd, i, nullptr, idHatchEnd, ShapeID)
                != TItemFound::Wanted)
            return;
    }
    // With fewer paths announced than present, this skips the surplus, so the stream stands behind
    // the whole object.
    ReadItemsUpTo(AFileStream, idHatchEnd, ShapeID);
}

void THatch::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    AFile.AddBlock(ShapeTag);
    SaveBaseFile(AFile, true);
    AFile.AddBlock(tagHatchData);
    AFile.WriteInt32(std::int32_t(FPaths.size()));
    for (const TArrMyShapes &path : std::as_const(FPaths)) {
        AFile.AddBlock(tagPathStart);
        AFile.WriteInt32(std::int32_t(path.size()));
        for (TBaseShape *shape : path)
            shape->SaveFile(AFile, tagShape);
        AFile.AddBlock(tagPathEnd);
    }
    AFile.AddBlock(tagShapeEnd);
}

void THatch::LoadFile(TTaggedReader &AFile)
{
    // No count sizes anything: the object holds the paths and shapes that are there, and of
    // those at most as many as announced.
    TReadPaths read;
    // Stays zero until the data block has been read, so path blocks ahead of it are read but not
    // kept.
    std::int64_t announced = 0;
    while (AFile.NextBlock()) {
        const std::int32_t tag = AFile.BlockTag();
        if (tag == tagShapeEnd)
            break;
        if (tag == tagCommonStart) {
            LoadBaseFile(AFile);
        } else if (tag == tagHatchData) {
            announced = std::max<std::int32_t>(0, AFile.ReadInt32());
        } else if (tag == tagPathStart) {
            const std::int32_t count = std::max<std::int32_t>(0, AFile.ReadInt32());
            // A path beyond the announced number is still read to its end, which keeps the reader
            // in step with the blocks, and is then freed.
            const bool keep = read.Paths.size() < announced;
            TArrMyShapes path;
            bool ended = false;
            // Until the path is appended to read, nothing else frees its shapes when reading a
            // later one raises.
            try {
                while (AFile.NextBlock()) {
                    const std::int32_t inner = AFile.BlockTag();
                    if (inner == tagPathEnd)
                        break;
                    // Nested shapes consume their own end blocks, so one seen here belongs to the
                    // fill object itself.
                    if (inner == tagShapeEnd) {
                        // The path's end is missing: the object ends here.
                        ended = true;
                        break;
                    }
                    if (inner != tagShape)
                        continue;
                    std::unique_ptr<TBaseShape> shape = ReadChildBlock(*FOwner, AFile);
                    // A shape that is not taken over, because the path is dropped or already holds
                    // its announced count, is freed at the end of this pass.
                    if (shape && keep && path.size() < count)
                        path.append(shape.release());
                }
            } catch (...) {
                qDeleteAll(path);
                throw;
            }
            if (keep)
                read.Paths.append(std::move(path));
            else
                qDeleteAll(path);
            if (ended)
                break;
        }
    }
    // The old paths go only after everything has been read, so an exception on the way leaves them
    // in place.
    freePaths();
    FPaths = std::move(read.Paths);
    // The shapes now belong to FPaths; the list must be empty before its destructor runs, or they
    // would be freed twice.
    read.Paths.clear();
}

} // namespace plan
