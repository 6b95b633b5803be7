// The entity record: every loaded entity pays for its size in fresh memory, so the record must
// not grow back, and the defaults of a fresh record stay what the readers rely on.
#include "platform/cadkit/CadDrawing.h"

#include <gtest/gtest.h>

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
        first->Flags = first->HAlign = first->VAlign = first->ViewportId = 77;
        first->HasPolyFaceIndexes = first->HasPatternData = first->SolidFill = first->IsSpline
            = true;
    }
    const TCadEntityPtr e = drawing.NewEntity();
    struct Case
    {
        const char *field;
        double value, expected;
    };
    const Case cases[] = {
        { "EntType", double(e->EntType), double(ceEntity) },
        { "PaperSpace", double(e->PaperSpace), 0 },
        { "HasPolyFaceIndexes", double(e->HasPolyFaceIndexes), 0 },
        { "HasPatternData", double(e->HasPatternData), 0 },
        { "SolidFill", double(e->SolidFill), 0 },
        { "IsSpline", double(e->IsSpline), 0 },
        { "Color", double(e->Color), double(clCadByLayer) },
        { "Flags", double(e->Flags), 0 },
        { "HAlign", double(e->HAlign), 0 },
        { "VAlign", double(e->VAlign), 0 },
        { "AttachmentPoint", double(e->AttachmentPoint), 1 },
        { "Degree", double(e->Degree), 3 },
        { "ViewportId", double(e->ViewportId), 0 },
        { "ColCount", double(e->ColCount), 1 },
        { "RowCount", double(e->RowCount), 1 },
        { "Extrusion.Z", e->Extrusion.Z, 1 },
        { "Ratio", e->Ratio, 1 },
        { "WidthFactor", e->WidthFactor, 1 },
        { "LineSpacing", e->LineSpacing, 1 },
        { "Scale.X", e->Scale.X, 1 },
        { "Scale.Z", e->Scale.Z, 1 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value, c.expected) << c.field;
    EXPECT_EQ(e->Layer, QStringLiteral("0"));
    EXPECT_TRUE(e->Vertices.empty());
    EXPECT_EQ(e->Block, nullptr);
}

} // namespace
