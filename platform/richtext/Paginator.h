#pragma once

#include "platform/richtext/FlowLayout.h"
#include "platform/richtext/PdfTagger.h"
#include "platform/richtext/RichDocument.h"

#include <QImage>
#include <QPageLayout>
#include <QRectF>

#include <functional>

#include <memory>
#include <vector>

class QPainter;
class QPrinter;

namespace platform::richtext {

// The page loop of a RichDocument: lays out a copy of the body at the page's text width,
// splits it into pages (page breaks, rows never split, keep-with-next, at least two lines of
// a paragraph on either side of a break, heading rows of tables repeated on every page) and
// draws each page with its header and footer, whose fields show that page's values
// ("Seite N von M"). Variables and named text objects are filled in body, header and
// footer. The document is only read; changes to it take effect with the next Layout().
class Paginator
{
public:
    explicit Paginator(RichDocument &document);
    ~Paginator();
    Paginator(const Paginator &) = delete;
    Paginator &operator=(const Paginator &) = delete;

    RichDocument &document() const { return FDocument; }

    // Off (the default): header and footer sit inside the margins and push the body
    // inwards. On: they sit at their distances from the sheet's edges (MarginHeader,
    // MarginFooter), in the margins, and the body keeps its margins unless they overlap.
    void setHeaderFooterInPageMargins(bool on);
    bool headerFooterInPageMargins() const { return FInMargins; }

    // On (the default): table rows keep their least or exact heights, content beyond an
    // exact height is cut. Off: every row is as high as its content.
    void setRowHeightsHonoured(bool on);
    bool rowHeightsHonoured() const { return FRowHeights; }

    // Lays out and paginates the document as it is now.
    void Layout();
    // Number of pages; lays out first when needed.
    int PageCount();

    // The sheet: size and orientation from the page setup, no margins (pages are drawn
    // edge to edge).
    QPageLayout pageLayout() const;
    // Area of the body on every page, in twips from the sheet's top-left corner.
    QRectF bodyRect();

    // Draws page pageIndex (0-based); the painter's unit is one twip from the top-left
    // corner of the sheet.
    void DrawPage(QPainter &painter, int pageIndex);
    // The page as a picture at dpi dots per inch, white paper.
    QImage RenderPage(int pageIndex, qreal dpi = 96);
    // The body's logical structure with the boxes it covers on each page (header, footer
    // and repeated heading rows are no part of it), for tagging a PDF of the pages.
    TagStructure Structure();
    // Prints all pages, or the printer's page range, edge to edge on the printer's paper.
    // pagePrinted, when given, is called after each page with its number (1-based).
    // A PDF file target is mended like the exports (copied text holds spaces, not tabs);
    // EPdfExportError when it cannot be read back or rewritten.
    void Print(QPrinter &printer, const std::function<void(int page)> &pagePrinted = {});

    // Writes the field values of page (1-based) of pageCount into the field runs of
    // document; page fields are left alone when page is 0.
    static void ResolveFields(
        const RichDocument &owner, QTextDocument *document, int page, int pageCount);

private:
    struct Page
    {
        qreal start; // band of the body layout shown on the page, layout pixels
        qreal end;
        int repeatTable; // top-level table whose heading rows open the page, or -1
    };

    std::unique_ptr<QTextDocument> copyForLayout(const QTextDocument *source) const;
    // Header or footer of a page, laid out with that page's field values.
    struct Block
    {
        std::unique_ptr<QTextDocument> document;
        FlowLayout layout;
    };
    std::unique_ptr<Block> layoutBlock(const QTextDocument *source, int page, int pageCount) const;
    void paginate(qreal bodyHeight);
    void ensureLayout();

    RichDocument &FDocument;
    bool FInMargins = false;
    bool FRowHeights = true;
    bool FLaidOut = false;
    std::unique_ptr<QTextDocument> FBody;
    FlowLayout FBodyLayout;
    std::vector<Page> FPages;
    qreal FWidth = 0; // text width, layout pixels
    qreal FHeaderTop = 0; // layout pixels from the sheet's top
    qreal FBodyTop = 0;
    qreal FBodyBottom = 0;
    qreal FFooterBottom = 0;
};

} // namespace platform::richtext
