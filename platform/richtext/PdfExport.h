#pragma once

#include "platform/richtext/PdfTagger.h"
#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QPageLayout>
#include <QString>

#include <functional>

class QPainter;

namespace platform::richtext {

class Paginator;

// A PDF or RTF export that could not be written.
class EPdfExportError : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// Kinds of PDF the export writes: plain PDF, PDF/A-1a ("PDF/A") and PDF/A-1b ("PDF/B").
enum class PdfMode { Plain, PdfA, PdfB };

// The formats a document can be saved in, in the order the save dialog lists them.
enum class ExportFormat { Pdf, PdfA, PdfB, Rtf };

struct PdfOptions
{
    PdfMode Mode = PdfMode::Plain;
    QString Title;
    QString Creator;
    // Natural language of the text, written into tagged files.
    QString Language = QStringLiteral("de-DE");
    // The document's structure for tagged files; without elements the tagger finds
    // paragraphs and figures in the drawing alone.
    TagStructure Structure;
};

// Draws page pageIndex (0-based); the painter's unit is one twip from the page's
// top-left corner.
using PageDrawer = std::function<void(QPainter &painter, int pageIndex)>;

// Writes paginated output as PDF through QPdfWriter, with every font embedded. PDF/A-1b
// is QPdfWriter's own PDF/A mode; PDF/A-1a tags that same output afterwards (PdfTagger).
// Files are written to a temporary file beside the target and renamed over it only
// when complete; any failure raises EPdfExportError and leaves an existing file as it was.
class PdfExport
{
public:
    // The PDF as bytes. pageLayout gives the paper size; its margins are ignored.
    static QByteArray RenderPdf(const QPageLayout &pageLayout, int pageCount,
        const PageDrawer &drawPage, const PdfOptions &options);

    static void WritePdf(const QString &fileName, const QPageLayout &pageLayout, int pageCount,
        const PageDrawer &drawPage, const PdfOptions &options);

    // All pages of a laid-out document.
    static void ExportPdf(Paginator &paginator, const QString &fileName, const PdfOptions &options);

    // Saves the paginator's document in one of the export formats; PDF kinds are laid
    // out first, RTF is the document as it is (fields keep their placeholders).
    static void ExportDocument(Paginator &paginator, const QString &fileName, ExportFormat format,
        const QString &title = QString());

    // Writes bytes to fileName through a temporary file beside it.
    static void SaveFile(const QString &fileName, const QByteArray &data);
};

} // namespace platform::richtext
