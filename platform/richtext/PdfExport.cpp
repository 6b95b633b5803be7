/*
 * Turns paginated pages into PDF bytes and puts finished files on disk. The PDF formats run
 * through layout, rendering in memory and a rewrite of the bytes before the target is touched,
 * while RTF goes straight to the file writer. Only PDF/A gets structure tags in that rewrite; the
 * other two kinds just have their space mappings mended.
 */
#include "platform/richtext/PdfExport.h"

#include "platform/richtext/Paginator.h"
#include "platform/richtext/PdfTagger.h"
#include "platform/richtext/RtfWriter.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace platform::richtext {

namespace {

// The writer's unit: one twip.
constexpr int Resolution = 1440;

} // namespace

QByteArray PdfExport::RenderPdf(const QPageLayout &pageLayout, int pageCount,
    const PageDrawer &drawPage, const PdfOptions &options)
{
    if (pageCount < 1)
        throw EPdfExportError(QStringLiteral("The document has no pages"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before the buffer is read, so the
        // bytes taken below are the complete file.
        QPdfWriter writer(&buffer);
        writer.setResolution(Resolution);
        // PDF/A starts from the same A-1b output as PDF/B; the tagger raises its level afterwards.
        writer.setPdfVersion(options.Mode == PdfMode::Plain ? QPagedPaintDevice::PdfVersion_1_4
                                                            : QPagedPaintDevice::PdfVersion_A1b);
        writer.setTitle(options.Title);
        writer.setCreator(options.Creator);
        if (!writer.setPageLayout(
                QPageLayout(pageLayout.pageSize(), pageLayout.orientation(), QMarginsF())))
            throw EPdfExportError(QStringLiteral("The page size cannot be used for PDF"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EPdfExportError(QStringLiteral("The PDF writer cannot be started"));
        for (int page = 0; page < pageCount; ++page) {
            // The writer opens with a first page, so three pages need two calls.
            if (page > 0)
                writer.newPage();
            // Keeps pen, font or transformation changes of one page from reaching the next.
            painter.save();
            drawPage(painter, page);
            painter.restore();
        }
        painter.end();
    }
    QByteArray pdf = buffer.data();
    if (options.Mode == PdfMode::PdfA)
        return options.Structure.Elements.empty()
            ? PdfTagger::Tag(pdf, options.Language)
            : PdfTagger::Tag(pdf, options.Language, options.Structure);
    // copied or extracted text holds spaces, not tabs, in every flavour
    return PdfTagger::MendSpaces(pdf);
}

void PdfExport::SaveFile(const QString &fileName, const QByteArray &data)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EPdfExportError(
            QStringLiteral("Cannot create the file %1: %2").arg(fileName, file.errorString()));
    // The target is replaced only by commit; after a short write it is not called, and the
    // temporary file is dropped with the QSaveFile.
    if (file.write(data) != data.size() || !file.commit())
        throw EPdfExportError(
            QStringLiteral("Cannot write the file %1: %2").arg(fileName, file.errorString()));
}

void PdfExport::WritePdf(const QString &fileName, const QPageLayout &pageLayout, int pageCount,
    const PageDrawer &drawPage, const PdfOptions &options)
{
    SaveFile(fileName, RenderPdf(pageLayout, pageCount, drawPage, options));
}

void PdfExport::ExportPdf(Paginator &paginator, const QString &fileName, const PdfOptions &options)
{
    // Must come first: the structure, page layout and page count read below belong to the laid-out
    // document.
    paginator.Layout();
    // A copy, since the options are const; a structure given by the caller is kept in preference
    // to the paginator's.
    PdfOptions tagged = options;
    if (options.Mode == PdfMode::PdfA && options.Structure.Elements.empty())
        tagged.Structure = paginator.Structure();
    WritePdf(
        fileName, paginator.pageLayout(), paginator.PageCount(),
        [&paginator](QPainter &painter, int page) { paginator.DrawPage(painter, page); }, tagged);
}

void PdfExport::ExportDocument(
    Paginator &paginator, const QString &fileName, ExportFormat format, const QString &title)
{
    PdfOptions options;
    options.Title = title;
    switch (format) {
    case ExportFormat::Pdf:
        options.Mode = PdfMode::Plain;
        break;
    case ExportFormat::PdfA:
        options.Mode = PdfMode::PdfA;
        break;
    case ExportFormat::PdfB:
        options.Mode = PdfMode::PdfB;
        break;
    case ExportFormat::Rtf:
        // readers of the file show the values the fields show here
        SaveFile(fileName,
            RtfWriter::write(paginator.document(), RtfWriter::FieldResults::CurrentValues));
        // Leaves before the PDF path, so no layout is made here and the title is not used.
        return;
    }
    ExportPdf(paginator, fileName, options);
}

} // namespace platform::richtext
