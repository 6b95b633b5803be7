// The page and the selected shapes as raster pictures: drawn with the control's own painting
// onto an off-screen bitmap at a temporary zoom or ratio, the view put back afterwards.
#include "plan/core/PlanGraphics.h"
#include "plan/document/ZokCad.h"
#include "plan/files/PictureWriter.h"
#include "plan/files/PrintViewScope.h"
#include "plan/shapes/Chairs.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/TableObject.h"
#include "plan/shapes/TextObject.h"
#include "platform/canvas/Bitmap.h"
#include "platform/rtl/Exception.h"

#include <QImage>

#include <cmath>
#include <utility>

namespace plan {

using platform::canvas::TBitmap;
using platform::canvas::TCanvas;

namespace {

// The largest picture an export makes; above it the export raises before allocating.
constexpr double MaxPicturePixels = 100e6;
// The working bitmap of the selected-shape exports stays within this many pixels a side.
constexpr int MaxSearchSide = 2000;

void checkPictureSize(int Width, int Height)
{
    if (Width <= 0 || Height <= 0 || double(Width) * double(Height) > MaxPicturePixels)
        throw platform::rtl::EArgumentOutOfRangeException(
            QStringLiteral("A picture of %1 x %2 pixels cannot be made").arg(Width).arg(Height));
}

// The source scaled onto Size as a bitmap copy scales it: shrinking combines the source
// pixels that fall on one target pixel by AND, so thin dark lines on white survive.
QImage stretchBlackOnWhite(const QImage &Source, const QSize &Size)
{
    const QImage source = Source.convertToFormat(QImage::Format_RGB32);
    QImage target(Size, QImage::Format_RGB32);
    const int sw = source.width();
    const int sh = source.height();
    for (int y = 0; y < Size.height(); ++y) {
        const int y0 = int(qint64(y) * sh / Size.height());
        const int y1 = std::max(y0 + 1, int(qint64(y + 1) * sh / Size.height()));
        auto *line = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < Size.width(); ++x) {
            const int x0 = int(qint64(x) * sw / Size.width());
            const int x1 = std::max(x0 + 1, int(qint64(x + 1) * sw / Size.width()));
            QRgb combined = 0xFFFFFFFF;
            for (int sy = y0; sy < y1 && sy < sh; ++sy) {
                const auto *row = reinterpret_cast<const QRgb *>(source.constScanLine(sy));
                for (int sx = x0; sx < x1 && sx < sw; ++sx)
                    combined &= row[sx];
            }
            line[x] = combined | 0xFF000000;
        }
    }
    return target;
}

bool drawnInSelection(const TBaseShape *Shape)
{
    return Shape->Selected() && Shape->IsVisible();
}

} // namespace

// ---------------------------------------------------------------------------------------
// The whole page

QImage TZokCad::pagePicture(int AMaxWidth)
{
    if (AMaxWidth <= 0)
        throw platform::rtl::EArgumentOutOfRangeException(
            QStringLiteral("The picture's width must be above 0, not %1").arg(AMaxWidth));
    FDrawWallsSemiTransparentMUTEX = false;
    const double pageW = FPageWidth;
    const double pageH = FPageHeight;
    int width = AMaxWidth;
    int height = AMaxWidth;
    if (pageW < pageH)
        width = roundHalfEven(AMaxWidth * pageW / pageH);
    else if (pageH > 0)
        height = roundHalfEven(AMaxWidth / (pageW / pageH));
    checkPictureSize(width, height);

    const TMyPoint dim = GetPageDimensionInMeter();
    const double ppi = PixelsPerInch();
    double zoom = 1;
    if (dim.X != 0 || dim.Y != 0) {
        if (dim.Y != 0 && dim.X / dim.Y > double(width) / height)
            zoom = width / ppi * FRatio * 25.4 / 1000 / dim.X;
        else
            zoom = height / ppi * FRatio * 25.4 / 1000 / dim.Y;
    }

    TPrintViewScope view(*this, float(zoom));
    TBitmap bitmap(width, height);
    DrawDocument(bitmap.Canvas(), true);
    return bitmap.Image();
}

void TZokCad::SaveToJpeg(int AMaxWidth, const QString &AFileName)
{
    const QImage picture = pagePicture(AMaxWidth);
    WritePictureFile(picture, AFileName, "JPEG", 100);
}

void TZokCad::SaveToGraphic(int AMaxWidth, TGraphic *AGraphic)
{
    if (!AGraphic)
        return;
    AGraphic->AssignImage(pagePicture(AMaxWidth));
}

void TZokCad::SavePreviewImage(platform::rtl::TStream &)
{
}

// ---------------------------------------------------------------------------------------
// The selected shapes

bool TZokCad::selectionBox(bool AJpegRules, TMyPoint &ATopLeft, TMyPoint &ARightBottom) const
{
    bool any = false;
    const auto widen = [&](const TBaseShape *shape) {
        TMyPoint tl = shape->GetTopLeft();
        TMyPoint rb = shape->GetRightBottom();
        if (AJpegRules) {
            tl.X = std::max(tl.X, 0.0f);
            tl.Y = std::max(tl.Y, 0.0f);
            rb.X = std::max(rb.X, 0.0f);
            rb.Y = std::max(rb.Y, 0.0f);
        }
        if (!any) {
            ATopLeft = tl;
            ARightBottom = rb;
            any = true;
            return;
        }
        ATopLeft.X = std::min(ATopLeft.X, tl.X);
        ATopLeft.Y = std::min(ATopLeft.Y, tl.Y);
        ARightBottom.X = std::max(ARightBottom.X, rb.X);
        ARightBottom.Y = std::max(ARightBottom.Y, rb.Y);
    };
    for (const TBaseShape *shape : std::as_const(Shapes)) {
        const auto *group = AJpegRules ? dynamic_cast<const TGroupedObject *>(shape) : nullptr;
        if (group) {
            for (const TBaseShape *child : group->Childs())
                if (drawnInSelection(child))
                    widen(child);
        } else if (drawnInSelection(shape)) {
            widen(shape);
        }
    }
    return any;
}

// Searches the ratio at which the box's far corner lies within the working bitmap: from 0.02
// up in steps of 0.01 (at most to 1000), and when even 1000 leaves a side above the limit
// (shapes far from the origin), the ratio that fits the limit at once.
void TZokCad::fitSelectionRatio(
    const TMyPoint &ATopLeft, const TMyPoint &ARightBottom, TMyPoint &AP1, TMyPoint &AP2)
{
    const auto corners = [&] {
        AP1 = DrawPointFromLogical(ATopLeft);
        AP2 = DrawPointFromLogical(ARightBottom);
        AP1.X = roundPixel(AP1.X);
        AP1.Y = roundPixel(AP1.Y);
        AP2.X = roundPixel(AP2.X);
        AP2.Y = roundPixel(AP2.Y);
    };
    const auto fits = [&] { return AP2.X <= MaxSearchSide && AP2.Y <= MaxSearchSide; };
    for (int step = 2; step <= 100000; ++step) {
        FRatio = float(step / 100.0);
        updatePaperScale();
        corners();
        if (fits())
            return;
    }
    // Pixels grow with 1 / ratio: the ratio that brings the larger side to the limit.
    const double ppi = PixelsPerInch();
    const double farthest = std::max(ARightBottom.X, ARightBottom.Y) * 1000 * ppi * FZoom / 25.4;
    if (farthest > 0) {
        FRatio = float(farthest / (MaxSearchSide - 1));
        updatePaperScale();
        corners();
        while (!fits() && std::isfinite(FRatio)) {
            FRatio *= 1.01f;
            updatePaperScale();
            corners();
        }
    }
}

void TZokCad::drawSelectionForPicture(TCanvas &ACanvas, bool AJpegRules)
{
    const auto drawOne = [&](TBaseShape *shape) {
        if (!AJpegRules) {
            shape->Draw(ACanvas, false, false, false, true, false, true);
            return;
        }
        if (auto *text = dynamic_cast<TTextObject *>(shape))
            text->ReBuild();
        if (shape->CanDrawSolidFuellung() && !dynamic_cast<TChairs *>(shape)
            && !dynamic_cast<TTableObject *>(shape) && !dynamic_cast<TEscapeRoute *>(shape))
            shape->DrawSolidFuellung(ACanvas, false, false);
        shape->Draw(ACanvas, false, false, false, true, false, false);
        shape->DrawSchraffur(ACanvas, false, nullptr);
    };
    for (TBaseShape *shape : std::as_const(Shapes)) {
        auto *group = AJpegRules ? dynamic_cast<TGroupedObject *>(shape) : nullptr;
        if (group) {
            for (TBaseShape *child : group->Childs())
                if (auto *text = dynamic_cast<TTextObject *>(child))
                    text->ReBuild();
            for (TBaseShape *child : group->Childs())
                if (drawnInSelection(child))
                    drawOne(child);
        } else if (drawnInSelection(shape)) {
            drawOne(shape);
        }
    }
    // Drawing rebuilds texts and help points: the object snap's kept candidates go.
    NotePlanChanged();
}

void TZokCad::saveSelectionPicture(
    const QString &AFileName, int AWidth, int AHeight, bool AJpegRules)
{
    TMyPoint topLeft;
    TMyPoint rightBottom;
    if (!selectionBox(AJpegRules, topLeft, rightBottom))
        return;
    if (AWidth <= 0 || AHeight <= 0)
        throw platform::rtl::EArgumentOutOfRangeException(
            QStringLiteral("A picture of %1 x %2 pixels cannot be made").arg(AWidth).arg(AHeight));

    // Drawn at the page's origin, whatever the view shows; ratio, scroll offset and ruler
    // come back on every way out, and the texts are laid out again for the old ratio.
    const float oldRatio = FRatio;
    const TPoint oldTopLeft = FTopLeft;
    const int oldRuler = RulerOffset;
    struct TViewBack
    {
        TZokCad &Cad;
        float Ratio;
        TPoint TopLeft;
        int Ruler;
        bool Texts;
        ~TViewBack()
        {
            Cad.FRatio = Ratio;
            Cad.updatePaperScale();
            Cad.FTopLeft = TopLeft;
            Cad.RulerOffset = Ruler;
            if (Texts) {
                try {
                    Cad.UpdateTextAfterRatioChanged();
                } catch (...) {
                    // The export's own error, if any, is the one the caller gets.
                }
            }
        }
    } back { *this, oldRatio, oldTopLeft, oldRuler, AJpegRules };
    FTopLeft = TPoint(0, 0);
    RulerOffset = 0;

    TMyPoint p1;
    TMyPoint p2;
    fitSelectionRatio(topLeft, rightBottom, p1, p2);
    if (AJpegRules) {
        if (p2.X <= 0)
            p2.X = 10;
        if (p2.Y <= 0)
            p2.Y = 10;
    } else if (p2.X <= 0 || p2.Y <= 0) {
        return;
    }
    const int workW = int(p2.X) + 1;
    const int workH = int(p2.Y) + 1;
    checkPictureSize(workW, workH);
    TBitmap work(workW, workH);
    drawSelectionForPicture(work.Canvas(), AJpegRules);

    const double f = p1.Y == p2.Y ? 1.0 : (p2.X - p1.X) / (p2.Y - p1.Y);
    int width = AWidth;
    int height = AHeight;
    if (f > double(AWidth) / AHeight)
        height = roundHalfEven(AWidth / f);
    else
        width = roundHalfEven(AHeight * f);
    width = std::max(width, 1);
    height = std::max(height, 1);
    checkPictureSize(width, height);
    const QRect source(int(p1.X), int(p1.Y), std::max(int(p2.X - p1.X), 1),
        std::max(int(p2.Y - p1.Y), 1));
    const QImage picture = stretchBlackOnWhite(work.Image().copy(source), QSize(width, height));
    if (AJpegRules)
        WritePictureFile(picture, AFileName, "JPEG", TJPEGImage().CompressionQuality);
    else
        WritePictureFile(picture, AFileName, "BMP", -1);
}

void TZokCad::SaveSelecetdShapesToJPeg(const QString &AFileName, int AWidth, int AHeight)
{
    saveSelectionPicture(AFileName, AWidth, AHeight, true);
}

void TZokCad::SaveSelectedShapesToBitmap(const QString &AFileName, int AWidth, int AHeight)
{
    saveSelectionPicture(AFileName, AWidth, AHeight, false);
}

} // namespace plan
