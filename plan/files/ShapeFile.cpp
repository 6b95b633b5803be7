// Shape files: the layer and shape sections of the plan file without a plan around them,
// written from any shape list and read into the plan or into the stencil list.
#include "plan/document/ZokCad.h"

#include "plan/files/ShapeFileItems.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/ShapeReadNesting.h"
#include "platform/rtl/Streams.h"

#include <QFileInfo>

#include <memory>
#include <vector>

namespace plan {

using platform::rtl::TStream;
using namespace plan::shapefile;

void TZokCad::SaveShapesToFile(
    const TArrMyShapes &ShapesToSave, const QString &AFileName, bool bSaveWidthLayers)
{
    writeFileAtomically(AFileName, [&](TStream &stream) {
        if (bSaveWidthLayers)
            SaveLayers(stream);
        SaveShapes(stream, ShapesToSave);
    });
}

void TZokCad::SaveSelectedShapesToFile(const QString &AFileName, bool bSaveWidthLayers)
{
    std::vector<std::unique_ptr<TBaseShape>> owned;
    TArrMyShapes copies;
    for (const TBaseShape *source : std::as_const(Shapes)) {
        if (!source->Selected())
            continue;
        std::unique_ptr<TBaseShape> copy(NewShape(GetShapeType(source)));
        if (!copy)
            continue;
        copy->Assign(source);
        // Without the layer section the file must carry the colours a layer gave.
        if (!bSaveWidthLayers)
            copy->DissolveLayer();
        copies.append(copy.get());
        owned.push_back(std::move(copy));
    }
    if (!copies.isEmpty())
        SaveShapesToFile(copies, AFileName, bSaveWidthLayers);
}

void TZokCad::ImportNewFromStream(TStream &AStream, bool toOperationShapes)
{
    if (!scanFor(AStream, idShapesStart, -1))
        return;
    const TItem countItem = readItem(AStream);
    // The count only bounds the loop; the records themselves end it with the stream or the
    // section's end marker, so a count the file cannot hold allocates nothing.
    std::int64_t n = 0;
    if (countItem.id == idShapeCount && !countItem.value.IsText()
        && countItem.value.VType() != varEmpty) {
        try {
            n = countItem.value.AsInt64();
        } catch (const platform::rtl::Exception &) {
            n = 0;
        }
    }
    for (std::int64_t i = 0; i < n; ++i) {
        if (!scanFor(AStream, idShapesStart, i, idShapesEnd))
            break;
        const TItem typeItem = readItem(AStream);
        std::unique_ptr<TBaseShape> shape;
        if (typeItem.id == idShapeType && !typeItem.value.IsText()
            && typeItem.value.VType() != varEmpty)
            shape = TBaseShape::NewShapeForReading(
                *this, ShapeWordToShapeObject(std::uint16_t(typeItem.value.AsInteger())));
        // A kind without a class: its record is passed over by the next scan.
        if (!shape)
            continue;
        {
            TShapeReadNesting nesting(FShapeReadDepth);
            shape->LoadFromRaw(AStream, int(std::min<std::int64_t>(i, INT32_MAX)), Version);
        }
        shape->CompleteReadIdentity();
        giveNewGUIDs(shape.get());
        // The smoothed outline of a curved polygon is not stored.
        if (auto *curved = dynamic_cast<TCurvedPolygon *>(shape.get()))
            curved->Construct();
        if (toOperationShapes)
            StencilShapes.append(shape.release());
        else
            AddShape(shape.release());
    }
}

void TZokCad::ImportNewFromFile(const QString &AFileName, bool, bool toOperationShapes)
{
    if (!QFileInfo(AFileName).isFile())
        return;
    const bool heldCount = FShapesCountEventMutex;
    const bool heldUndo = FUndoRedoStack->Block();
    FShapesCountEventMutex = true;
    FUndoRedoStack->SetBlock(true);
    const auto release = [&] {
        FUndoRedoStack->SetBlock(heldUndo);
        FShapesCountEventMutex = heldCount;
        releaseAdditionalValues();
        FTriggerVisibilityCheck = true;
    };
    try {
        prepareAdditionalValues(*this);
        const std::unique_ptr<TStream> stream = openForReading(*this, AFileName);
        ImportNewFromStream(*stream, toOperationShapes);
    } catch (...) {
        release();
        throw;
    }
    release();
    if (!toOperationShapes && !FShapesCountEventMutex && OnShapesCountChanged)
        OnShapesCountChanged(this);
}

} // namespace plan
