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

} // namespace
