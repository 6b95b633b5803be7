// The entity record: every loaded entity pays for its size in fresh memory, so the record must
// not grow back, and the defaults of a fresh record stay what the readers rely on.
#include "platform/cadkit/CadDrawing.h"
#include "platform/cadkit/HpglReader.h"

#include "CadTestSupport.h"

#include <gtest/gtest.h>

#include <memory_resource>

using namespace platform::cadkit;

namespace {

// A record of more than 760 bytes gives the gaps between small and large fields back.
TEST(EntityLayout, RecordKeepsItsSmallFieldsTogether)
{
    EXPECT_LE(sizeof(TCadEntity), std::size_t(760));
}

TEST(EntityLayout, FreshRecordHasTheReadersDefaults)
{
    TCadDrawing drawing;
    // Dirty the pool's first block so that a record made after it cannot pass on zeroes alone.
    {
        TCadEntityPtr first = drawing.NewEntity();
        first->Flags = first->HAlign = first->VAlign = 77;
        TCadEntityDetails &details = first->EditDetails();
        details.ViewportId = 77;
        details.HasPolyFaceIndexes = details.HasPatternData = details.SolidFill = details.IsSpline
            = true;
    }
    const TCadEntityPtr e = drawing.NewEntity();
    // A fresh record has no details of its own; details made for it start from the defaults.
    EXPECT_FALSE(e->HasDetails());
    const TCadEntityPtr made = drawing.NewEntity();
    const TCadEntityDetails &madeDetails = made->EditDetails();
    EXPECT_TRUE(made->HasDetails());
    struct Case
    {
        const char *field;
        double value, expected;
    };
    const Case cases[] = {
        { "EntType", double(e->EntType), double(ceEntity) },
        { "PaperSpace", double(e->PaperSpace), 0 },
        { "HasPolyFaceIndexes", double(e->Details().HasPolyFaceIndexes), 0 },
        { "HasPatternData", double(e->Details().HasPatternData), 0 },
        { "SolidFill", double(e->Details().SolidFill), 0 },
        { "IsSpline", double(e->Details().IsSpline), 0 },
        { "Color", double(e->Color), double(clCadByLayer) },
        { "Flags", double(e->Flags), 0 },
        { "HAlign", double(e->HAlign), 0 },
        { "VAlign", double(e->VAlign), 0 },
        { "AttachmentPoint", double(e->Details().AttachmentPoint), 1 },
        { "Degree", double(e->Details().Degree), 3 },
        { "ViewportId", double(e->Details().ViewportId), 0 },
        { "ColCount", double(e->Details().ColCount), 1 },
        { "RowCount", double(e->Details().RowCount), 1 },
        { "Extrusion.Z", e->Details().Extrusion.Z, 1 },
        { "Ratio", e->Details().Ratio, 1 },
        { "WidthFactor", e->WidthFactor, 1 },
        { "LineSpacing", e->Details().LineSpacing, 1 },
        { "Scale.X", e->Scale.X, 1 },
        { "Scale.Z", e->Scale.Z, 1 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value, c.expected) << c.field;
    EXPECT_EQ(e->Layer, QStringLiteral("0"));
    EXPECT_TRUE(e->Vertices.empty());
    EXPECT_EQ(e->Block, nullptr);
    const Case madeCases[] = {
        { "made HasPolyFaceIndexes", double(madeDetails.HasPolyFaceIndexes), 0 },
        { "made SolidFill", double(madeDetails.SolidFill), 0 },
        { "made AttachmentPoint", double(madeDetails.AttachmentPoint), 1 },
        { "made Degree", double(madeDetails.Degree), 3 },
        { "made ViewportId", double(madeDetails.ViewportId), 0 },
        { "made ColCount", double(madeDetails.ColCount), 1 },
        { "made Extrusion.Z", madeDetails.Extrusion.Z, 1 },
        { "made Ratio", madeDetails.Ratio, 1 },
        { "made LineSpacing", madeDetails.LineSpacing, 1 },
    };
    for (const Case &c : madeCases)
        EXPECT_EQ(c.value, c.expected) << c.field;
}

// Counts what comes through it and passes it on to the heap.
class TCountingResource final : public std::pmr::memory_resource
{
public:
    int Allocations = 0;

private:
    void *do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        ++Allocations;
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void *p, std::size_t bytes, std::size_t alignment) override
    {
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override
    {
        return this == &other;
    }
};

// The vertex lists of loaded polylines stand in their drawing's pool: none takes a heap block
// of its own, which the drawing's end would free one by one. Entities made outside a drawing
// keep theirs on the heap.
TEST(EntityLayout, LoadedVertexListsStandInTheDrawingsPool)
{
    TCountingResource counting;
    // Put back when the test ends, also by a failed assertion.
    const std::unique_ptr<std::pmr::memory_resource, void (*)(std::pmr::memory_resource *)>
        previous(std::pmr::set_default_resource(&counting),
            [](std::pmr::memory_resource *p) { std::pmr::set_default_resource(p); });
    struct Case
    {
        const char *name;
        std::unique_ptr<TCadDrawing> drawing;
        std::size_t vertices;
    };
    Case cases[] = {
        { "LW polyline",
            cadtest::load(cadtest::drawing({}, {},
                { "0", "LWPOLYLINE", "8", "A", "90", "3", "70", "1", "10", "0", "20", "0", "10",
                    "1", "20", "0", "42", "0.5", "10", "1", "20", "1" })),
            3 },
        { "polyline with vertices",
            cadtest::load(cadtest::drawing({}, {},
                { "0", "POLYLINE", "8", "A", "66", "1", "70", "0", "0", "VERTEX", "10", "0", "20",
                    "0", "0", "VERTEX", "10", "2", "20", "0", "0", "VERTEX", "10", "2", "20", "3",
                    "0", "VERTEX", "10", "5", "20", "3", "0", "VERTEX", "10", "5", "20", "7", "0",
                    "SEQEND" })),
            5 },
        { "plotted run", LoadHpgl("IN;SP1;PU0,0;PD100,0,100,100,0,100;"), 4 },
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.drawing, nullptr) << c.name;
        ASSERT_EQ(c.drawing->Entities.size(), 1u) << c.name;
        EXPECT_EQ(c.drawing->Entities[0]->Vertices.size(), c.vertices) << c.name;
    }
    EXPECT_EQ(counting.Allocations, 0);
    TCadEntity outside;
    outside.Vertices.push_back({ { 1, 2, 0 }, 0, 0 });
    EXPECT_EQ(counting.Allocations, 1);
}

} // namespace
