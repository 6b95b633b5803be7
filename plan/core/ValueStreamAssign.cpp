/*
 * Applies one value read from a plan stream to the field it belongs to. Every AssignRaw function
 * compares the incoming id with the expected one and leaves target alone when they differ, so one
 * value can be offered to a series of fields in turn. Simple values arrive in the variant.
 * Structured ones are taken from the shared AdditionalValues() store, which must be filled before
 * the call; of these only the point and hatch arrays are emptied after reading. Pictures are first
 * rebuilt from text or compressed bytes and then replace or update the target.
 */
#include "plan/core/ComponentText.h"
#include "plan/core/PlanGraphics.h"
#include "plan/core/PlanValueStream.h"

#include "platform/rtl/Cp1252.h"

#include <cmath>
#include <utility>

namespace plan {

namespace {

// Hands the picture to target: a graphic already there takes it, else target becomes it.
// Failing to take it leaves target empty.
void takePicture(std::unique_ptr<TGraphic> &target, std::unique_ptr<TGraphic> picture)
{
    // The try spans both branches, so a graphic that refuses the new content is dropped rather
    // than kept with its old or half-copied picture.
    try {
        if (target) {
            target->Assign(*picture);
        } else {
            // The setting is made only on a JPEG that becomes the target itself, and before the
            // move, while picture still owns it.
            if (auto *jpeg = dynamic_cast<TJPEGImage *>(picture.get()))
                jpeg->Performance = TJPEGPerformance::jpBestSpeed;
            target = std::move(picture);
        }
    } catch (const platform::rtl::Exception &) {
        target.reset();
    }
}

} // namespace

void AssignRawInteger(
    std::int32_t expectedId, std::int32_t &target, std::int32_t id, const TRawVariant &value)
{
    if (expectedId == id)
        target = value.AsInteger();
}

void AssignRawSmallInt(
    std::int32_t expectedId, std::int16_t &target, std::int32_t id, const TRawVariant &value)
{
    // The cast keeps the low 16 bits: 40000 would be stored as -25536.
    if (expectedId == id)
        target = std::int16_t(value.AsInteger());
}

void AssignRawSingle(
    std::int32_t expectedId, float &target, std::int32_t id, const TRawVariant &value)
{
    if (expectedId == id)
        target = ToSingle(value.AsDouble());
}

void AssignRawDouble(
    std::int32_t expectedId, double &target, std::int32_t id, const TRawVariant &value)
{
    if (expectedId == id)
        target = value.AsDouble();
}

void AssignRawBoolean(
    std::int32_t expectedId, bool &target, std::int32_t id, const TRawVariant &value)
{
    if (expectedId == id)
        target = value.AsBoolean();
}

void AssignRawColor(std::int32_t expectedId, platform::canvas::TColor &target, std::int32_t id,
    const TRawVariant &value)
{
    if (expectedId == id)
        target = value.AsInteger();
}

void AssignRawString(
    std::int32_t expectedId, QString &target, std::int32_t id, const TRawVariant &value)
{
    if (expectedId == id)
        target = value.AsString();
}

void AssignRawPoint(std::int32_t expectedId, TPoint &target, std::int32_t id)
{
    if (expectedId == id)
        target = AdditionalValues()._point;
}

void AssignRawRect(std::int32_t expectedId, platform::canvas::TRect &target, std::int32_t id)
{
    if (expectedId == id)
        target = AdditionalValues()._rect;
}

void AssignRawBrush(std::int32_t expectedId, platform::canvas::TBrush &target, std::int32_t id)
{
    if (expectedId != id)
        return;
    // Only colour and style are copied; anything else the target brush holds stays as it was.
    target.Color = AdditionalValues()._brush.Color;
    target.Style = AdditionalValues()._brush.Style;
}

void AssignRawPen(std::int32_t expectedId, platform::canvas::TPen &target, std::int32_t id)
{
    if (expectedId != id)
        return;
    const platform::canvas::TPen &pen = AdditionalValues()._pen;
    target.Color = pen.Color;
    target.Width = pen.Width;
    target.Style = pen.Style;
}

void AssignRawFont(std::int32_t expectedId, platform::canvas::TFont &target, std::int32_t id)
{
    if (expectedId != id)
        return;
    const platform::canvas::TFont &font = AdditionalValues()._font;
    target.Name = font.Name;
    target.SetSize(font.Size());
    target.Color = font.Color;
    target.Style = font.Style;
}

void AssignRawMyPoint(std::int32_t expectedId, TMyPoint &target, std::int32_t id)
{
    if (expectedId != id)
        return;
    // Starting from a fresh point resets the fields not set below, so nothing of the previous
    // point survives. Moveable is then set whatever the stored point says.
    target = TMyPoint();
    target.X = AdditionalValues()._mypoint.X;
    target.Y = AdditionalValues()._mypoint.Y;
    target.Moveable = true;
}

void AssignRawPointArray(std::int32_t expectedId, TArrMyPoint &target, std::int32_t id)
{
    if (expectedId != id)
        return;
    TArrMyPoint &points = AdditionalValues()._ptArray;
    // Moving avoids copying a long outline, but a moved-from list has no guaranteed content, hence
    // the explicit clear() at the end so that the next array starts empty.
    target = std::move(points);
    // Infinite coordinates break every sum the same way NaN does.
    for (TMyPoint &p : target) {
        // isfinite() is false for NaN as well as for both infinities. Each coordinate is replaced
        // by itself, so (inf, 2.5) becomes (1, 2.5), and the point is kept so that the count and
        // the indices do not shift.
        if (!std::isfinite(p.X))
            p.X = 1.0f;
        if (!std::isfinite(p.Y))
            p.Y = 1.0f;
    }
    points.clear();
}

void AssignRawSchraffur(std::int32_t expectedId, TArrSchraffur &target, std::int32_t id)
{
    if (expectedId != id)
        return;
    TArrSchraffur &hatch = AdditionalValues()._schr;
    target = hatch;
    hatch.clear();
}

void AssignRawIntList(std::int32_t expectedId, TArrIntList &target, std::int32_t id)
{
    // Unlike the point and hatch arrays, the list stays in the store after it has been read.
    if (expectedId == id)
        target = AdditionalValues()._intArray;
}

void AssignRawGraphic(std::int32_t expectedId, std::unique_ptr<TGraphic> &target, std::int32_t id,
    const TRawVariant &value)
{
    if (expectedId != id)
        return;
    // The component text inflates to Windows-1252 bytes and is parsed as such, without
    // becoming characters.
    const QByteArray text = ZDecompress(platform::rtl::StringToCp1252(value.AsString()));
    // Empty text means no picture and clears the target, whereas text that yields no component
    // leaves the target unchanged.
    if (text.isEmpty()) {
        target.reset();
        return;
    }
    std::unique_ptr<TGraphic> picture = ComponentFromCp1252(text);
    if (picture)
        takePicture(target, std::move(picture));
}

void AssignRawGraphicText(std::int32_t expectedId, std::unique_ptr<TGraphic> &target,
    std::int32_t id, const TRawVariant &value)
{
    if (expectedId != id)
        return;
    const QString text = value.AsString();
    if (text.isEmpty()) {
        target.reset();
        return;
    }
    std::unique_ptr<TGraphic> picture = ComponentFromText(text);
    if (!picture)
        return;
    // An existing graphic takes over the content of any class, and an exception from Assign
    // reaches the caller. With no graphic there yet, a TWICImage is not adopted and the target
    // stays empty.
    if (target) {
        target->Assign(*picture);
    } else if (picture->ClassName() != QLatin1String("TWICImage")) {
        target = std::move(picture);
    }
}

void AssignRawGraphicStream(
    std::int32_t expectedId, std::unique_ptr<TGraphic> &target, std::int32_t id)
{
    if (expectedId != id)
        return;
    const QByteArray &block = AdditionalValues()._mStream.Data();
    // Here an empty block keeps the current picture; it does not clear it as empty text does in
    // the two functions above.
    if (block.isEmpty())
        return;
    try {
        const QByteArray file = ZDecompress(block);
        std::unique_ptr<TGraphic> picture = NewGraphicForContent(file);
        if (!picture)
            return;
        // Loading happens before the target is touched, so a file that fails halfway costs only
        // the temporary picture.
        picture->LoadFromBytes(file);
        target = std::move(picture);
    } catch (const platform::rtl::Exception &) {
        // The picture stays as it was.
    }
}

// fromData() returns a null image for bytes it cannot decode, so a matching id replaces the old
// image even then.
void AssignRawGdiPlusImage(
    std::int32_t expectedId, QImage &target, std::int32_t id, const TRawVariant &value)
{
    if (expectedId != id)
        return;
    // The picture file's bytes as they were compressed: no detour through text.
    target = QImage::fromData(ZDecompress(platform::rtl::StringToCp1252(value.AsString())));
}

} // namespace plan
