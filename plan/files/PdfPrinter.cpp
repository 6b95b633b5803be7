/*
 * Writes a PDF document page by page through a QPdfWriter that sends its output to a QSaveFile.
 * BeginDoc opens both, StartPage sets up each page and Canvas draws on it, and EndDoc closes the
 * writer and commits the file. Writer and file exist only between BeginDoc and EndDoc or Abandon,
 * and Printing() tells by the writer whether a document is open.
 */
#include "plan/files/PdfPrinter.h"

#include "platform/rtl/Exception.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace plan {

TWPPDFPrinter::TWPPDFPrinter() = default;

TWPPDFPrinter::~TWPPDFPrinter()
{
    // In a destructor the virtual call reaches this class's own Abandon, even when the object was
    // of a derived class.
    if (Printing())
        Abandon();
}

void TWPPDFPrinter::BeginDoc()
{
    if (Printing())
        Abandon();
    auto file = std::make_unique<QSaveFile>(FileName);
    if (!file->open(QIODevice::WriteOnly))
        throw platform::rtl::EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file->errorString()));
    // The members are set only once the file is open, so a failed BeginDoc leaves no document
    // open.
    FFile = std::move(file);
    FWriter = std::make_unique<QPdfWriter>(FFile.get());
    FWriter->setTitle(Title);
    FWriter->setCreator(Creator);
    FPages = 0;
}

void TWPPDFPrinter::StartPage(int PageW, int PageH, int XRes, int YRes, int Rotation)
{
    if (!Printing())
        throw platform::rtl::Exception(QStringLiteral("No PDF document is open"));
    if (PageW <= 0 || PageH <= 0 || XRes <= 0 || YRes <= 0)
        throw platform::rtl::EArgumentOutOfRangeException(
            QStringLiteral("A PDF page of %1 x %2 units at %3 x %4 dpi cannot be made")
                .arg(PageW)
                .arg(PageH)
                .arg(XRes)
                .arg(YRes));
    // The page in points; the writer draws at the x resolution.
    const QSizeF points(PageW * 72.0 / XRes, PageH * 72.0 / YRes);
    // Landscape swaps the sides: 2480 x 3508 units at 300 dpi are 595.2 x 841.92 points, and
    // turned by 90 the page is 841.92 wide.
    const bool turned = Rotation == 90 || Rotation == 270;
    const QPageLayout layout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch),
        turned ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
    if (FPages == 0) {
        FWriter->setPageLayout(layout);
        FWriter->setResolution(XRes);
        FCanvas.SetDevice(FWriter.get());
    } else {
        // A new layout takes effect with the next page, so it must be set before newPage.
        FWriter->setPageLayout(layout);
        FWriter->newPage();
    }
    ++FPages;
}

platform::canvas::TCanvas &TWPPDFPrinter::Canvas()
{
    return FCanvas;
}

void TWPPDFPrinter::EndPage()
{
}

void TWPPDFPrinter::EndDoc()
{
    if (!Printing())
        return;
    // The writer completes the file when its painter ends; a document nobody drew on still
    // gets its (empty) page.
    if (FWriter->paintingActive())
        FCanvas.FinishPainting();
    else
        QPainter(FWriter.get()).end();
    FCanvas.SetDevice(nullptr);
    // The writer holds a plain pointer to the file and must be gone before the file is committed
    // and released.
    FWriter.reset();
    const bool written = FFile->commit();
    const QString error = FFile->errorString();
    // Both members are released before the raise, so a failed write also leaves no document open.
    FFile.reset();
    if (!written)
        throw platform::rtl::EFCreateError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, error));
}

void TWPPDFPrinter::Abandon()
{
    FCanvas.FinishPainting();
    FCanvas.SetDevice(nullptr);
    FWriter.reset();
    if (FFile)
        FFile->cancelWriting();
    FFile.reset();
}

} // namespace plan
