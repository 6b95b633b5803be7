// The enhanced picture shape's plan-file record: MIME type and the picture encoded by it.
#include "plan/shapes/EnhGraphicObject.h"

#include "plan/core/CompressText.h"
#include "plan/core/PlanValueStream.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "platform/pictures/PictureFiles.h"
#include "platform/rtl/Cp1252.h"

namespace plan {

namespace {

enum : std::int32_t {
    idEnhGraphicEnd = 24500,
    idMimeType = 24501,
    idPicture = 24502,
};

} // namespace

void TEnhGraphicObject::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idMimeType, TRawVariant(FMIMETYPE));
    WriteRawGdiPlusImage(AFileStream, idPicture, FGDIImage, FMIMETYPE);
    WriteRawValue(AFileStream, idEnhGraphicEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TEnhGraphicObject::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    ReadClassItems(AFileStream, ShapeID, idEnhGraphicEnd, [&](std::int32_t id, const TRawVariant &v) {
        AssignRawString(idMimeType, FMIMETYPE, id, v);
        if (id == idPicture) {
            // Decoded under the picture bounds: a photo too large for them comes reduced,
            // a damaged one as a picture of width 0.
            const QString text = v.AsString();
            FGDIImage = text.isEmpty() ? QImage()
                                       : platform::pictures::DecodePictureBounded(
                                             ZDecompress(platform::rtl::StringToCp1252(text)));
        }
    });
    BuildThumbnails();
}

} // namespace plan
