// The page on paper and as a PDF page: drawn with the control's own painting at a fixed zoom,
// the view put back afterwards.
#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/document/ZokCad.h"
#include "plan/files/PdfPrinter.h"
#include "plan/files/PrintViewScope.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/PatternGrid.h"
#include "plan/shapes/Polygon.h"
#include "platform/rtl/Exception.h"

#include <QPagedPaintDevice>
#include <QPdfWriter>

#include <cmath>

namespace plan {

using platform::canvas::TCanvas;

namespace {

// Page units of the PDF output per millimetre (576 per inch).
constexpr double PdfUnitsPerMM = 22.67;
constexpr int PdfResolution = 576;

void prepareOutline(TBaseShape *Shape)
{
    if (dynamic_cast<TPatternGrid *>(Shape) || dynamic_cast<TPolygon *>(Shape))
        Shape->MakePoints_UZS();
}

} // namespace

void TZokCad::Prepare_PRINT()
{
    FDrawWallsSemiTransparentMUTEX = false;
    for (TBaseShape *shape : std::as_const(Shapes)) {
        if (!shape->FPreCalcActive)
            continue;
        prepareOutline(shape);
        if (auto *group = dynamic_cast<TGroupedObject *>(shape)) {
            for (TBaseShape *child : group->Childs())
                prepareOutline(child);
        } else if (auto *container = dynamic_cast<TContainerObject *>(shape)) {
            for (TBaseShape *child : container->Childs())
                prepareOutline(child);
        }
    }
}

void TZokCad::Print(const TPrintTarget &ATarget)
{
    if (!ATarget.Device)
        throw platform::rtl::Exception(QStringLiteral("There is no printer to print on"));
    QPagedPaintDevice &device = *ATarget.Device;
    EndActiveContainer();
    if (ATarget.SetTitle)
        ATarget.SetTitle(DocumentTitle);
    else if (auto *pdf = dynamic_cast<QPdfWriter *>(&device))
        pdf->setTitle(DocumentTitle);
    TCanvas canvas;
    canvas.SetDevice(&device);
    // The page is drawn in screen pixels at zoom 10: fonts take the screen's density.
    canvas.SetPixelsPerInch(PixelsPerInch());
    if (!canvas.BeginPainting())
        throw platform::rtl::Exception(QStringLiteral("The printer cannot be opened"));
    try {
        TPrintViewScope view(*this, 10);
        // The printable area in printer pixels, and the page in screen pixels: at zoom 10 the
        // page drawn in screen pixels measures L x 10 by M x 10 and fills that area, each
        // direction scaled by itself.
        const QRect printable = ATarget.Printable.isValid()
            ? ATarget.Printable
            : QRect(0, 0, device.width(), device.height());
        const int L = roundHalfEven(FPageWidth * double(PixelsPerInch()) / 25.4);
        const int M = roundHalfEven(FPageHeight * double(PixelsPerInch()) / 25.4);
        canvas.SetDeviceWindow(QRect(0, 0, L * 10, M * 10), printable);
        FDrawWallsSemiTransparentMUTEX = false;
        DrawDocument(canvas, true);
        if (!PrintWatermarkDiag.isEmpty() || !PrintWatermarkLeft.isEmpty())
            DrawPrintWatermarks(canvas, L * 10.0, M * 10.0);
        canvas.FinishPainting();
    } catch (...) {
        // The job must not go out half drawn.
        canvas.FinishPainting();
        if (ATarget.Abort)
            ATarget.Abort();
        throw;
    }
}

void TZokCad::drawPdfOverlay(TCanvas &ACanvas, const QString &AOverlayText)
{
    ACanvas.Font().Color = 0xC0C0C0;
    ACanvas.Font().SetSize(int(0.7 * std::min(FPageWidth, FPageHeight)));
    const double W = FPageWidth * PdfUnitsPerMM;
    const double H = FPageHeight * PdfUnitsPerMM;
    const int angle = roundHalfEven(LineAngle(0, 0, W, H));
    const QSize extent = ACanvas.TextExtent(AOverlayText);
    const double tw = extent.width();
    const double th = extent.height();
    double x[4] = { 0, tw, tw, 0 };
    double y[4] = { 0, 0, th, th };
    for (int i = 0; i < 3; ++i)
        RotateCoords(x[i], y[i], x[3], y[3], -angle, x[i], y[i]);
    const double dx = x[0] + (x[2] - x[0]) / 2 - W / 2;
    const double dy = y[1] + (y[3] - y[1]) / 2 - H / 2;
    for (int i = 0; i < 4; ++i) {
        x[i] -= dx;
        y[i] -= dy;
    }
    TextOutRotated(ACanvas, int(std::trunc(x[0])), int(std::trunc(y[0])), AOverlayText, angle);
}

void TZokCad::PrintToPDF(TWPPDFPrinter &APdfPrinter, const QString &AOverlayText)
{
    Prepare_PRINT();
    EndActiveContainer();
    {
        TPrintViewScope view(*this, float(96.0 / PixelsPerInch() * 6));
        APdfPrinter.BeginDoc();
        try {
            APdfPrinter.StartPage(roundHalfEven(FPageWidth * PdfUnitsPerMM),
                roundHalfEven(FPageHeight * PdfUnitsPerMM), PdfResolution, PdfResolution, 0);
            try {
                struct TPdfMode
                {
                    bool &Flag;
                    ~TPdfMode() { Flag = false; }
                } mode { FINPDFPRINTINGMODE };
                FINPDFPRINTINGMODE = true;
                // The plan draws in screen pixels at the PDF zoom, so its fonts take the
                // screen's density; the overlay is measured in page units.
                TCanvas &canvas = APdfPrinter.Canvas();
                canvas.SetPixelsPerInch(PixelsPerInch());
                DrawDocument(canvas, true);
                if (!AOverlayText.isEmpty()) {
                    canvas.SetPixelsPerInch(PdfResolution);
                    drawPdfOverlay(canvas, AOverlayText);
                }
            } catch (...) {
                APdfPrinter.EndPage();
                throw;
            }
            APdfPrinter.EndPage();
        } catch (...) {
            // A document that failed is ended without being written.
            APdfPrinter.Abandon();
            throw;
        }
        APdfPrinter.EndDoc();
    }
    Repaint();
}

} // namespace plan
