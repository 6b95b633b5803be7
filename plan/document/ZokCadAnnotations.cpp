// What the control does for its texts and room labels as a whole.
#include "plan/document/ZokCad.h"

#include "plan/shapes/DimensionRoom.h"
#include "plan/shapes/TextObject.h"

namespace plan {

int TZokCad::CountDimensionRooms() const
{
    int count = 0;
    for (const TBaseShape *shape : Shapes)
        count += dynamic_cast<const TDimensionRoom *>(shape) ? 1 : 0;
    return count;
}

void TZokCad::UpdateTextAfterRatioChanged()
{
    for (TBaseShape *shape : std::as_const(Shapes)) {
        if (auto *text = dynamic_cast<TTextObject *>(shape))
            text->ReBuild();
    }
}

} // namespace plan
