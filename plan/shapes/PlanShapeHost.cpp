/*
 * Reads one shape from a tagged stream: the leading type code selects the class, and the new shape
 * then loads its own data.
 */
#include "plan/shapes/PlanShapeHost.h"

#include "plan/core/TaggedReader.h"
#include "plan/shapes/BaseShape.h"
#include "plan/shapes/ShapeReadNesting.h"

namespace plan {

std::unique_ptr<TBaseShape> TPlanShapeHost::LoadShapeFromFile(TTaggedReader &AReader)
{
    // Lives until the method returns, so shapes read inside LoadFile count as nested deeper.
    TShapeReadNesting nesting(FShapeReadDepth);
    const std::uint16_t code = AReader.ReadUInt16();
    std::unique_ptr<TBaseShape> shape = TBaseShape::NewShapeForReading(*this, code);
    if (shape) {
        shape->LoadFile(AReader);
        shape->CompleteReadIdentity();
    }
    return shape;
}

} // namespace plan
