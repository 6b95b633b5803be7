// The enhanced picture shape: picture, thumbnails, MIME types and encoders, drawing.
#include "plan/shapes/EnhGraphicObject.h"

#include "plan/core/PlanGraphics.h"
#include "plan/shapes/GraphicObject.h"
#include "plan/shapes/PlanShapeHost.h"
#include "platform/pictures/PictureFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace plan {

using platform::canvas::TCanvas;

namespace {

// The class ids of the stored plans' encoders, by MIME type.
struct TKnownEncoder
{
    const char *MimeType;
    const char *Clsid;
};
// The order here is also the order of the ImageEncoders list.
constexpr TKnownEncoder KnownEncoders[] = {
    { "image/bmp", "{557CF400-1A04-11D3-9A73-0000F81EF32E}" },
    { "image/jpeg", "{557CF401-1A04-11D3-9A73-0000F81EF32E}" },
    { "image/gif", "{557CF402-1A04-11D3-9A73-0000F81EF32E}" },
    { "image/tiff", "{557CF405-1A04-11D3-9A73-0000F81EF32E}" },
    { "image/png", "{557CF406-1A04-11D3-9A73-0000F81EF32E}" },
};

} // namespace

const QList<TImageEncoder> &ImageEncoders()
{
    // Built once, on the first call, and then shared. Formats that Qt cannot write in this process
    // are left out, so looking up their encoder yields a null id.
    static const QList<TImageEncoder> encoders = [] {
        QList<TImageEncoder> list;
        const QList<QByteArray> writable = QImageWriter::supportedMimeTypes();
        for (const TKnownEncoder &known : KnownEncoders) {
            if (writable.contains(QByteArray(known.MimeType)))
                list.append({ QString::fromLatin1(known.MimeType),
                    QUuid::fromString(QLatin1String(known.Clsid)) });
        }
        return list;
    }();
    return encoders;
}

TEnhGraphicObject::TEnhGraphicObject(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FCloseLastPoints = true;
}

void TEnhGraphicObject::Create()
{
    TBaseShape::Create();
    FENCODERCLSID = QUuid();
    // Also discards encoded bytes still waiting to be decoded, which would otherwise bring the old
    // picture back on the next access.
    takePixels(QImage());
    for (int k = 0; k < ThumbnailCount; ++k) {
        FGDITHUMB[k] = QImage();
        FGDITHUMB_STATE[k] = tsOutOfDate;
    }
}

void TEnhGraphicObject::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    const auto *source = dynamic_cast<const TEnhGraphicObject *>(AShape);
    if (!source)
        return;
    // Picture() must come before the thumbnails are copied: it decodes bytes the source still
    // holds, and that updates the source's thumbnails and states too.
    takePixels(source->Picture());
    FMIMETYPE = source->FMIMETYPE;
    FENCODERCLSID = source->FENCODERCLSID;
    FFILEEXT = source->FFILEEXT;
    FGDITHUMB = source->FGDITHUMB;
    FGDITHUMB_STATE = source->FGDITHUMB_STATE;
}

bool TEnhGraphicObject::GetImageOpenDialog()
{
    auto *owner = dynamic_cast<TPictureShapeOwner *>(FOwner);
    if (!owner)
        return false;
    const QString fileName = owner->ChoosePictureFile(PictureDialogFilter, 4);
    // A cancelled dialog changes nothing in the shape.
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    takePixels(file.open(QIODevice::ReadOnly)
            ? platform::pictures::DecodePictureBounded(file.readAll())
            : QImage());
    const QString suffix = QFileInfo(fileName).suffix();
    // suffix() leaves out the dot, so it is put back: plan.png gives .png, and a name without a
    // suffix gives an empty string.
    FFILEEXT = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    FMIMETYPE = GetMimeTypFromFileName(fileName);
    FENCODERCLSID = GetEncoderCLSIDSafe(FMIMETYPE);
    BuildThumbnails();
    return true;
}

bool TEnhGraphicObject::GetImageFromGraphic(const TGraphic *AGraphic)
{
    // The fallback for graphic classes not tested below, and for null, which fails each
    // dynamic_cast.
    FMIMETYPE = QStringLiteral("image/bmp");
    if (dynamic_cast<const TBitmapGraphic *>(AGraphic))
        FMIMETYPE = QStringLiteral("image/bmp");
    else if (dynamic_cast<const TPngImage *>(AGraphic))
        FMIMETYPE = QStringLiteral("image/png");
    else if (dynamic_cast<const TJPEGImage *>(AGraphic))
        FMIMETYPE = QStringLiteral("image/jpeg");
    else if (dynamic_cast<const TWICImage *>(AGraphic))
        FMIMETYPE = QStringLiteral("image/tiff");
    if (!AGraphic || AGraphic->Empty())
        return false;
    const QImage picture = AGraphic->ToImage();
    // Checked before takePixels, so a graphic that yields no pixels leaves the present picture in
    // place.
    if (picture.isNull())
        return false;
    takePixels(picture);
    BuildThumbnails();
    return true;
}

QUuid TEnhGraphicObject::GetEnocderCLSIDFromMimeTyp() const
{
    return GetEncoderCLSIDSafe(FMIMETYPE);
}

// Ignores case and returns a null id for an unknown type or one without a writer, so callers can
// test the result with isNull().
QUuid TEnhGraphicObject::GetEncoderCLSIDSafe(const QString &AMimeTyp)
{
    for (const TImageEncoder &encoder : ImageEncoders()) {
        if (encoder.MimeType.compare(AMimeTyp, Qt::CaseInsensitive) == 0)
            return encoder.Clsid;
    }
    return QUuid();
}

QString TEnhGraphicObject::GetMimeTypFromFileName(const QString &AFileName)
{
    // Takes the text after the last dot in lower case, so Plan.v2.JPG counts as jpg. An unknown or
    // absent suffix ends up as BMP.
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    if (ext == QLatin1String("bmp"))
        return QStringLiteral("image/bmp");
    if (ext == QLatin1String("jpeg") || ext == QLatin1String("jpg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        return QStringLiteral("image/tiff");
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    return QStringLiteral("image/bmp");
}

const QImage &TEnhGraphicObject::Picture() const
{
    decodeKept();
    return FGDIImage;
}

void TEnhGraphicObject::SetPicture(const QImage &AImage)
{
    // Replaces the picture alone. BuildThumbnails is the step that marks the thumbnails out of
    // date.
    takePixels(AImage);
}

const QImage &TEnhGraphicObject::Thumbnail(int i) const
{
    decodeKept();
    return FGDITHUMB.at(i);
}

std::uint8_t TEnhGraphicObject::ThumbnailState(int i) const
{
    decodeKept();
    return FGDITHUMB_STATE.at(i);
}

// Decodes on first use: encoded bytes wait in FPictureBytes until some accessor needs pixels. It
// is const because reading accessors trigger it, so even a read can change the picture and
// thumbnail members.
void TEnhGraphicObject::decodeKept() const
{
    if (FPictureBytes.isEmpty())
        return;
    // The bytes are emptied before anything else because buildThumbnails calls ratio(), which
    // comes back here; with the bytes still set this would recurse without end. It also means that
    // decoding is tried once only.
    const QByteArray bytes = std::exchange(FPictureBytes, QByteArray());
    FGDIImage = platform::pictures::DecodePictureBounded(bytes);
    buildThumbnails();
}

void TEnhGraphicObject::takePixels(const QImage &AImage)
{
    // Newly set pixels win over bytes not yet decoded, which would otherwise overwrite them at the
    // next access.
    FPictureBytes.clear();
    FGDIImage = AImage;
}

double TEnhGraphicObject::ratio() const
{
    decodeKept();
    const int h = FGDIImage.height();
    // Zero stands for no usable picture, and callers test for a value above zero before dividing
    // by it.
    return h == 0 ? 0.0 : double(FGDIImage.width()) / h;
}

// Fills slot k - 1, since k counts from 1. The picture must be decoded and ratio() above zero. For
// a picture of 1000 by 500 and k = 3, AWidth is 300, the ratio 2 and the height 150.
void TEnhGraphicObject::makeThumbnail(int k, int AWidth) const
{
    const int w = FGDIImage.width();
    const int tw = std::min(w, AWidth);
    const double th = std::round(tw / ratio());
    // Scaled from the next wider thumbnail that is up to date, else from the picture: a
    // thumbnail costs what its source has pixels.
    const QImage *source = &FGDIImage;
    if (k < ThumbnailCount && FGDITHUMB_STATE[k] == tsBuilt && FGDITHUMB[k].width() >= tw
        && FGDITHUMB[k].width() < w)
        source = &FGDITHUMB[k];
    QImage &thumb = FGDITHUMB[k - 1];
    // A picture under 10 pixels wide gives a step of 0 and so no thumbnail, and a very flat one
    // rounds to height 0: 1000 by 2 at width 100 gives 0.2. Both end as tsFailed. At full size the
    // picture itself is shared instead of scaled.
    thumb = tw > 0 && th >= 1 && th <= double(FGDIImage.height())
        ? (tw == w && int(th) == FGDIImage.height()
                  ? FGDIImage
                  : source->scaled(tw, int(th), Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
        : QImage();
    FGDITHUMB_STATE[k - 1] = thumb.isNull() ? tsFailed : tsBuilt;
}

void TEnhGraphicObject::BuildThumbnails()
{
    decodeKept();
    buildThumbnails();
}

void TEnhGraphicObject::buildThumbnails() const
{
    if (!(ratio() > 0))
        return;
    const int step = FGDIImage.width() / 10;
    // The widest first, so that each narrower one is scaled from the one before.
    for (int k = ThumbnailCount; k >= 1; --k) {
        // Going from wide to narrow, the next wider slot is already marked or rebuilt when
        // makeThumbnail looks at it, so a thumbnail of an earlier picture never serves as a
        // source.
        FGDITHUMB_STATE[k - 1] = tsOutOfDate;
        if (FGDITHUMB[k - 1].width() != 0)
            continue; // rebuilt on its next use
        makeThumbnail(k, step * k);
    }
}

const QImage &TEnhGraphicObject::GetThumbnail(double AWidth, bool APrint, bool, int &thumbID)
{
    thumbID = -1;
    const QImage *result = &FGDIImage;
    // Printing uses the full picture, as does a picture without a usable ratio; thumbID stays -1
    // for both.
    if (!(ratio() > 0) || APrint)
        return *result;
    const int step = FGDIImage.width() / 10;
    for (int i = 0; i < ThumbnailCount; ++i) {
        // Both limits are inclusive and the loop runs on, so a width on a limit gets the wider
        // thumbnail. For a picture 1000 wide, 250 selects number 3 with 300 pixels, and exactly
        // 200 matches numbers 2 and 3 and ends with 3. A width beyond the last range gets the full
        // picture.
        if (!(double(step) * i <= AWidth && AWidth <= double(step) * (i + 1)))
            continue;
        const int k = i + 1;
        if (FGDITHUMB[i].width() == 0 || FGDITHUMB_STATE[i] == tsOutOfDate)
            makeThumbnail(k, step * k);
        // A size that cannot be made falls back to the full picture, so the caller still has
        // something to draw.
        if (FGDITHUMB_STATE[i] == tsFailed) {
            thumbID = -1;
            return FGDIImage;
        }
        result = &FGDITHUMB[i];
        thumbID = k;
    }
    return *result;
}

void TEnhGraphicObject::SetImgRatioByWidth(TArrMyPoint &APoints) const
{
    const QImage &picture = Picture();
    if (picture.width() <= 0 || picture.height() <= 0 || APoints.size() < 4)
        return;
    // Takes the width from the X difference of the first two points, so it expects an unturned
    // frame. A 400 by 200 picture on a frame 3 wide gets a height of 1.5, and only the Y of points
    // 2 and 3 changes.
    const double height = (double(APoints[1].X) - APoints[0].X) / ratio();
    APoints[2].Y = float(APoints[1].Y + height);
    APoints[3].Y = float(APoints[1].Y + height);
}

void TEnhGraphicObject::DrawWhileCreating(TCanvas &ACanvas, std::uint8_t ADrawMode)
{
    TBaseShape::DrawWhileCreating(ACanvas, ADrawMode);
    DrawPictureWhileCreating(*FOwner, Points, ACanvas);
}

void TEnhGraphicObject::Draw(TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
    bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck)
{
    if (!FPreCalcVisible)
        return;
    // Quick drawing leaves the picture out and has the base draw the shape.
    if (AQuickDraw) {
        TBaseShape::Draw(ACanvas, ADrawSelectedFrame, ADrawCenterPoint, true, APrint, DoNotMove,
            APerformBBOXVisCheck);
        return;
    }
    const TPictureFrame frame = PictureFrameOf(*FOwner, Points);
    if (Picture().width() == 0)
        return;
    // The length of the frame's first edge on screen, measured along the edge so that a turned
    // frame still selects the right thumbnail.
    const double width = std::hypot(frame.D1.x() - frame.D0.x(), frame.D1.y() - frame.D0.y());
    int thumbID = -1;
    const QImage &source = GetThumbnail(width, APrint, AQuickDraw, thumbID);
    // Three corners define the parallelogram; the fourth follows from them, so D2 is not passed.
    ACanvas.PlgBlt(frame.D0, frame.D1, frame.D3, source, true);
}

bool TEnhGraphicObject::IsClicked(
    const TMyPoint &LogicalClickPos, TCanvas *, TBaseShape *&AClickedShape, int)
{
    AClickedShape = nullptr;
    // The whole frame counts as a hit, whether or not a picture is loaded.
    if (!IsInPictureFrame(*FOwner, Points, LogicalClickPos))
        return false;
    AClickedShape = this;
    return true;
}

} // namespace plan
