#pragma once

#include "plan/shapes/BaseShape.h"

namespace plan {

// An open chain of points (shape type code 1); a point with a bulge turns the segment to the
// next point into an arc. Draws, previews and hit-tests as the base shape; every point field
// is stored. Never filled.
class TPolyLinie : public TBaseShape
{
public:
    explicit TPolyLinie(TPlanShapeHost *AOwner);

    void Create() override;
    // The common items, then 7001 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
};

} // namespace plan
