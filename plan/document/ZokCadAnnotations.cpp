// What the control does for its texts and room labels as a whole.
#include "plan/document/ZokCad.h"

#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/DimensionRoom.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/TextObject.h"

namespace plan {

namespace {

// The texts among the direct children are laid out again; deeper nesting is left as it is.
void rebuildChildTexts(const TArrMyShapes &AChilds)
{
    for (TBaseShape *child : AChilds)
        if (auto *text = dynamic_cast<TTextObject *>(child))
            text->ReBuild();
}

} // namespace

int TZokCad::CountDimensionRooms() const
{
    int count = 0;
    for (const TBaseShape *shape : Shapes)
        count += dynamic_cast<const TDimensionRoom *>(shape) ? 1 : 0;
    return count;
}

void TZokCad::UpdateTextAfterRatioChanged()
{
    const TPlanChangeNote planChange { *this };
    for (TBaseShape *shape : std::as_const(Shapes)) {
        if (auto *text = dynamic_cast<TTextObject *>(shape)) {
            text->ReBuild();
        } else if (const auto *group = dynamic_cast<const TGroupedObject *>(shape)) {
            rebuildChildTexts(group->Childs());
        } else if (const auto *container = dynamic_cast<const TContainerObject *>(shape)) {
            // A container's texts, and those of the groups it holds.
            rebuildChildTexts(container->Childs());
            for (const TBaseShape *child : container->Childs())
                if (const auto *inner = dynamic_cast<const TGroupedObject *>(child))
                    rebuildChildTexts(inner->Childs());
        }
    }
}

} // namespace plan
