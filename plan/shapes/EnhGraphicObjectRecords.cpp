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
    WriteRawGdiPlusImage(AFileStream, idPicture, Picture(), FMIMETYPE);
    WriteRawValue(AFileStream, idEnhGraphicEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TEnhGraphicObject::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    // A picture kept from an earlier reading is finished first, as that reading would have.
    decodeKept();
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    ReadClassItems(AFileStream, ShapeID, idEnhGraphicEnd, [&](std::int32_t id, const TRawVariant &v) {
        AssignRawString(idMimeType, FMIMETYPE, id, v);
        if (id == idPicture) {
            // The bytes are inflated (a damaged stream raises here) and kept; they are decoded
            // under the picture bounds on first need: a photo too large for them comes
            // reduced, one whose header cannot be read or that is damaged as a picture of
            // width 0. A header that cannot be read drops the bytes at once.
            const QString text = v.AsString();
            QByteArray bytes
                = text.isEmpty() ? QByteArray() : ZDecompress(platform::rtl::StringToCp1252(text));
            takePixels(QImage());
            if (platform::pictures::PictureHeaderSize(bytes).isValid())
                FPictureBytes = std::move(bytes);
        }
    });
    if (FPictureBytes.isEmpty())
        BuildThumbnails();
}

} // namespace plan
