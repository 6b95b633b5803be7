// The imports of raster images and OLE frames: each becomes a picture shape framed by the two
// corners the drawing gives. Pictures come from the files beside the drawing as the kit reads
// them (never from anywhere else); an OLE object is never started: its frame shows the empty
// picture a failed rendering leaves.
#include "plan/core/PlanGraphics.h"
#include "plan/document/ZokCad.h"
#include "plan/exchange/Zok_CadFile.h"
#include "plan/shapes/EnhGraphicObject.h"
#include "plan/shapes/GraphicObject.h"
#include "platform/cadkit/CadPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace plan::exchange {

using namespace platform::cadkit;

namespace {

// A bitmap graphic holding the pixels.
std::unique_ptr<TGraphic> bitmapOf(const QImage &AImage)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    AImage.save(&buffer, "BMP");
    auto bitmap = std::make_unique<TBitmapGraphic>();
    bitmap->LoadFromBytes(bytes);
    return bitmap;
}

// The picture shape's copy of a picture, by the picture's format: JPEG and bitmap keep their
// class and bytes, TIFF becomes the general picture class (through its pixels when the bytes
// are refused); any other format leaves an empty bitmap.
std::unique_ptr<TGraphic> plainCopy(const TCadPicture &APicture)
{
    const QByteArray &f = APicture.Format;
    try {
        if (f == "jpeg" || f == "jpg") {
            auto jpeg = std::make_unique<TJPEGImage>();
            jpeg->LoadFromBytes(APicture.Bytes);
            return jpeg;
        }
        if (f == "bmp") {
            auto bitmap = std::make_unique<TBitmapGraphic>();
            bitmap->LoadFromBytes(APicture.Bytes);
            return bitmap;
        }
        if (f == "tiff" || f == "tif") {
            auto wic = std::make_unique<TWICImage>();
            try {
                wic->LoadFromBytes(APicture.Bytes);
            } catch (const EInvalidGraphic &) {
                QByteArray bytes = APicture.Bytes;
                QBuffer source(&bytes);
                source.open(QIODevice::ReadOnly);
                QImage image;
                QImageReader reader(&source);
                if (reader.read(&image)) {
                    QByteArray png;
                    QBuffer target(&png);
                    target.open(QIODevice::WriteOnly);
                    image.save(&target, "PNG");
                    wic = std::make_unique<TWICImage>();
                    wic->LoadFromBytes(png);
                }
            }
            return wic;
        }
    } catch (const EInvalidGraphic &) {
        // Bytes the picture's class refuses leave the empty bitmap below.
    }
    return std::make_unique<TBitmapGraphic>();
}

// The graphic of the picture's own class, for the enhanced picture shape.
std::unique_ptr<TGraphic> ownGraphic(const TCadPicture &APicture)
{
    std::unique_ptr<TGraphic> graphic = NewGraphicForContent(APicture.Bytes);
    if (!graphic)
        return nullptr;
    try {
        graphic->LoadFromBytes(APicture.Bytes);
    } catch (const EInvalidGraphic &) {
        return nullptr;
    }
    return graphic;
}

} // namespace

void TZok_CadFile::addFramePoints(
    TBaseShape *AShape, const TFPoint &ACorner1, const TFPoint &ACorner2)
{
    const TFPoint c1 = CalcPoint(ACorner1, FCADParams.Matrix);
    const TFPoint c2 = CalcPoint(ACorner2, FCADParams.Matrix);
    const double x1 = float(c1.X), y1 = float(c1.Y), x2 = float(c2.X), y2 = float(c2.Y);
    AShape->AddPoint(x2, y2, 0);
    AShape->AddPoint(x1, y2, 0);
    AShape->AddPoint(x1, y1, 0);
    AShape->AddPoint(x2, y1, 0);
}

void TZok_CadFile::finishPictureShape(TBaseShape *AShape, const TCadEntity &AEntity)
{
    nameShape(AShape, QStringLiteral("Bild %1").arg(AEntity.EntName), AEntity);
    AShape->FPen.Width = 1;
    SetColor(AShape, &AEntity);
}

void TZok_CadFile::ImportImage(const TCadEntity &Entity)
{
    if (Entity.EntType != ceImageEnt)
        return;
    const TCadPicture picture = ReadCadPicture(Entity.Details().ImageFile);
    if (picture.IsNull())
        return;
    auto *shape = dynamic_cast<TGraphicObject *>(cad().AddShape(soGraphic, {}));
    if (!shape)
        return;
    shape->SetGraphic(plainCopy(picture));
    addFramePoints(shape, Entity.ImageCorner1(), Entity.ImageCorner2());
    finishPictureShape(shape, Entity);
}

void TZok_CadFile::ImportImageEnhanced(const TCadEntity &Entity)
{
    if (Entity.EntType != ceImageEnt)
        return;
    const TCadPicture picture = ReadCadPicture(Entity.Details().ImageFile);
    if (picture.IsNull())
        return;
    auto *shape = dynamic_cast<TEnhGraphicObject *>(cad().AddShape(soEnhGraphic, {}));
    if (!shape)
        return;
    const std::unique_ptr<TGraphic> graphic = ownGraphic(picture);
    shape->GetImageFromGraphic(graphic.get());
    addFramePoints(shape, Entity.ImageCorner1(), Entity.ImageCorner2());
    TArrMyPoint &points = shape->Points;
    const qsizetype n = points.size();
    if (n > 1) {
        // Twice the signed area; a frame running the other way keeps its first point and
        // turns round.
        double s = 0;
        for (qsizetype k = 0; k < n; ++k) {
            const TMyPoint &a = points[k == 0 ? n - 1 : k - 1];
            const TMyPoint &b = points[k];
            const double term = (double(a.Y) + b.Y) * (double(a.X) - b.X);
            if (!std::isnan(term))
                s += term;
        }
        if (s < 0)
            std::reverse(points.begin() + 1, points.end());
    }
    finishPictureShape(shape, Entity);
}

void TZok_CadFile::ImportOle2Frame(const TCadEntity &Entity)
{
    if (Entity.EntType != ceOle2Frame)
        return;
    auto *shape = dynamic_cast<TGraphicObject *>(cad().AddShape(soGraphic, {}));
    if (!shape)
        return;
    QImage rendering(300, 300, QImage::Format_RGB32);
    rendering.fill(platform::canvas::ToQColor(platform::canvas::clWindow));
    shape->SetGraphic(bitmapOf(rendering));
    addFramePoints(shape, Entity.Point1, Entity.Point);
    finishPictureShape(shape, Entity);
}

} // namespace plan::exchange
