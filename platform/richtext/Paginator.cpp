/*
 * Divides the flowing text of a document into sheets and draws them through a painter. Layout()
 * measures header and footer, derives the body's top and bottom from them, lays out a copy of the
 * body as one long strip and cuts it into bands, one per page. DrawPage() paints a band between a
 * header and footer laid out anew for that page; RenderPage() and Print() scale their painter and
 * call it, while Structure() maps the body's elements to the same bands. The layout is made on
 * first need and kept, so edits to the document require another Layout().
 */
#include "platform/richtext/Paginator.h"

#include "platform/richtext/LayoutCopy.h"
#include "platform/richtext/PageBreaks.h"
#include "platform/richtext/PdfExport.h"
#include "platform/richtext/PdfTagger.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QTextBlock>
#include <QUrl>

#include <algorithm>

namespace platform::richtext {

namespace {

constexpr qreal Epsilon = 0.01;
// Least body height a page keeps, so that pagination always moves on.
constexpr qreal MinimumBodyHeight = 24;

} // namespace

// Keeps a reference, so the document has to outlive the paginator.
Paginator::Paginator(RichDocument &document)
    : FDocument(document)
{
}

Paginator::~Paginator() = default;

void Paginator::setHeaderFooterInPageMargins(bool on)
{
    // A real change drops the layout, and the next call that needs one rebuilds it.
    if (FInMargins != on) {
        FInMargins = on;
        FLaidOut = false;
    }
}

void Paginator::setRowHeightsHonoured(bool on)
{
    if (FRowHeights != on) {
        FRowHeights = on;
        FLaidOut = false;
    }
}

// Works on a copy, so that fields can be replaced by their values without touching the document.
// The picture callback keeps plain pointers to the owner and the source, so both must stay alive
// while the copy's layout is in use.
std::unique_ptr<QTextDocument> Paginator::copyForLayout(const QTextDocument *source) const
{
    auto copy = std::make_unique<QTextDocument>();
    copy->setUndoRedoEnabled(false);
    const RichDocument *owner = &FDocument;
    // Pictures come from the document's store, or else from the block's own resources.
    copy->setDocumentLayout(
        new PrintDocumentLayout(copy.get(), [owner, source](const QString &name) {
            QImage image = owner->image(name);
            if (image.isNull()) {
                const QVariant resource
                    = source->resource(QTextDocument::ImageResource, QUrl(name));
                image = resource.typeId() == QMetaType::QPixmap
                    ? resource.value<QPixmap>().toImage()
                    : resource.value<QImage>();
            }
            return image;
        }));
    // Qt's default margin would narrow the lines, which are to fill the full text width.
    copy->setDocumentMargin(0);
    copy->setDefaultFont(source->defaultFont());
    copy->setDefaultTextOption(source->defaultTextOption());
    copy->setIndentWidth(source->indentWidth());
    if (!source->isEmpty())
        copyContent(source, copy.get());
    return copy;
}

void Paginator::ResolveFields(
    const RichDocument &owner, QTextDocument *document, int page, int pageCount)
{
    struct Replacement
    {
        int position;
        int length;
        QTextCharFormat format;
        QString text;
    };
    // Collected first and applied afterwards, since inserting text during the walk would
    // invalidate its block and fragment iterators.
    std::vector<Replacement> replacements;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const FieldKind kind = fieldKind(format);
            if (kind == FieldKind::None)
                continue;
            // Page 0 stands for text laid out once for all pages, as the body is, where a page
            // number has no single value.
            if (page == 0 && (kind == FieldKind::PageNumber || kind == FieldKind::PageCount))
                continue;
            const QString placeholder = fragment.text();
            const QString text = owner.fieldText(format, placeholder, page, pageCount);
            if (text != placeholder)
                replacements.push_back({ fragment.position(), fragment.length(), format, text });
        }
    }
    // From the end, so that earlier positions stay valid.
    QTextCursor cursor(document);
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        cursor.insertText(it->text, it->format);
    }
}

std::unique_ptr<Paginator::Block> Paginator::layoutBlock(
    const QTextDocument *source, int page, int pageCount) const
{
    auto block = std::make_unique<Block>();
    block->document = copyForLayout(source);
    ResolveFields(FDocument, block->document.get(), page, pageCount);
    if (!block->document->isEmpty())
        block->layout.layout(block->document.get(), FWidth, FRowHeights);
    return block;
}

void Paginator::Layout()
{
    const TPageSetup &setup = FDocument.pageSetup();
    // Margins as wide as the sheet would leave no width, so one twip is the least.
    FWidth = twipsToPx(qMax(1, setup.textWidth()));

    // Header and footer heights hardly depend on the page numbers; measure page 1 of 1.
    const qreal headerHeight = layoutBlock(FDocument.header(), 1, 1)->layout.height();
    const qreal footerHeight = layoutBlock(FDocument.footer(), 1, 1)->layout.height();
    const qreal sheetHeight = twipsToPx(setup.PageHeight);
    if (FInMargins) {
        FHeaderTop = twipsToPx(setup.MarginHeader);
        // The body yields where the header reaches past the margin: with the header at 40 and 30
        // high it starts at 70 for a top margin of 60, but at 90 for a margin of 90. The footer
        // works the same way from below.
        FBodyTop = qMax(twipsToPx(setup.TopMargin), FHeaderTop + headerHeight);
        FFooterBottom = sheetHeight - twipsToPx(setup.MarginFooter);
        FBodyBottom
            = qMin(sheetHeight - twipsToPx(setup.BottomMargin), FFooterBottom - footerHeight);
    } else {
        FHeaderTop = twipsToPx(setup.TopMargin);
        FBodyTop = FHeaderTop + headerHeight;
        FFooterBottom = sheetHeight - twipsToPx(setup.BottomMargin);
        FBodyBottom = FFooterBottom - footerHeight;
    }
    // Tall headers and footers can use up the sheet; the body then keeps its least height and may
    // reach into the footer's area. A top of 500 and a bottom of 510 move the bottom to 524.
    if (FBodyBottom - FBodyTop < MinimumBodyHeight)
        FBodyBottom = FBodyTop + MinimumBodyHeight;

    FBody = copyForLayout(FDocument.body());
    ResolveFields(FDocument, FBody.get(), 0, 0);
    FBodyLayout.setPageHeight(FBodyBottom - FBodyTop);
    FBodyLayout.layout(FBody.get(), FWidth, FRowHeights);
    paginate(FBodyBottom - FBodyTop);
    FLaidOut = true;
}

void Paginator::paginate(qreal bodyHeight)
{
    FPages.clear();
    for (const PageBand &band : breakIntoPages(FBodyLayout, bodyHeight))
        FPages.push_back({ band.start, band.end, band.repeatTable });
}

void Paginator::ensureLayout()
{
    if (!FLaidOut)
        Layout();
}

int Paginator::PageCount()
{
    ensureLayout();
    return int(FPages.size());
}

QPageLayout Paginator::pageLayout() const
{
    const TPageSetup &setup = FDocument.pageSetup();
    // A point is 20 twips, so 12240 x 15840 become 612 x 792. QPageSize gets the sheet upright,
    // short side first, and the orientation turns it; a size passed in already wide would be
    // turned back upright.
    const qreal width = setup.PageWidth / 20.0, height = setup.PageHeight / 20.0;
    const QPageSize size(QSizeF(qMin(width, height), qMax(width, height)), QPageSize::Point,
        QString(), QPageSize::FuzzyMatch);
    return QPageLayout(
        size, width > height ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

QRectF Paginator::bodyRect()
{
    ensureLayout();
    const qreal left = FDocument.pageSetup().LeftMargin;
    return QRectF(left, FBodyTop * TwipsPerPixel, FWidth * TwipsPerPixel,
        (FBodyBottom - FBodyTop) * TwipsPerPixel);
}

void Paginator::DrawPage(QPainter &painter, int pageIndex)
{
    ensureLayout();
    if (pageIndex < 0 || pageIndex >= int(FPages.size()))
        return;
    const Page &page = FPages[pageIndex];
    const int pageCount = int(FPages.size());
    const qreal left = twipsToPx(FDocument.pageSetup().LeftMargin);

    painter.save();
    // Callers hand over a painter in twips, while the layouts draw in their own pixels.
    painter.scale(TwipsPerPixel, TwipsPerPixel);
    const std::unique_ptr<Block> header = layoutBlock(FDocument.header(), pageIndex + 1, pageCount);
    header->layout.drawBand(&painter, QPointF(left, FHeaderTop), 0, header->layout.height());

    qreal top = FBodyTop;
    // Repeated heading rows come first and move the band down by their height.
    if (page.repeatTable >= 0) {
        FBodyLayout.drawHeading(&painter, QPointF(left, top), page.repeatTable);
        top += FBodyLayout.headingHeight(page.repeatTable);
    }
    FBodyLayout.drawBand(&painter, QPointF(left, top), page.start, page.end);

    const std::unique_ptr<Block> footer = layoutBlock(FDocument.footer(), pageIndex + 1, pageCount);
    // The footer is placed by its bottom edge, using the height it has with this page's values.
    const qreal footerHeight = footer->layout.height();
    footer->layout.drawBand(&painter, QPointF(left, FFooterBottom - footerHeight), 0, footerHeight);
    painter.restore();
}

TagStructure Paginator::Structure()
{
    ensureLayout();
    TagStructure out;
    const std::vector<FlowLayout::Element> elements = FBodyLayout.structure();
    out.Elements.reserve(elements.size());
    for (const FlowLayout::Element &e : elements)
        out.Elements.push_back({ e.Type, e.Alt, e.Parent });
    const qreal left = twipsToPx(FDocument.pageSetup().LeftMargin);
    const int pageCount = int(FPages.size());
    // Each element is only looked for on the pages its band can reach, so that a long table
    // costs its rows plus its pages rather than rows times pages. The bounds are monotone even
    // should bands ever overlap: the highest end up to each page, the lowest start from it on.
    std::vector<qreal> endsSoFar(pageCount), startsFrom(pageCount);
    for (int p = 0; p < pageCount; ++p)
        endsSoFar[p] = p ? qMax(endsSoFar[p - 1], FPages[p].end) : FPages[p].end;
    for (int p = pageCount - 1; p >= 0; --p)
        startsFrom[p]
            = p + 1 < pageCount ? qMin(startsFrom[p + 1], FPages[p].start) : FPages[p].start;
    // Calls box(element, page, from, to) for each band [from, to) of an element that shows on
    // a page (layout pixels of the body's layout).
    const auto forEachBox = [&](const auto &box) {
        for (int e = 0; e < int(elements.size()); ++e) {
            const QRectF &r = elements[e].Rect;
            // Finds the first page whose running end reaches the element's top. With bands 0-900,
            // 900-1800 and 1800-2700, an element from 1000 to 1900 starts at index 1 and gets two
            // boxes, 1000-1800 and 1800-1900.
            const int first = int(
                std::lower_bound(endsSoFar.begin(), endsSoFar.end(), r.top()) - endsSoFar.begin());
            for (int p = first; p < pageCount && startsFrom[p] <= r.bottom(); ++p) {
                const Page &page = FPages[p];
                const qreal from = qMax(r.top(), page.start), to = qMin(r.bottom(), page.end);
                // Pieces of no real height are dropped, such as that of an element ending at 900
                // on the page that starts there. An element that is itself flat is kept on the
                // page holding its top; the end of a band is excluded, so a top on the border goes
                // to the following page.
                if (to <= from + Epsilon
                    && !(r.height() <= Epsilon && r.top() >= page.start && r.top() < page.end))
                    continue;
                box(e, p, from, to);
            }
        }
    };
    // The tagger walks the boxes page by page, each page's in element order: count them per
    // page first, then put each where its page's run starts.
    std::vector<size_t> next(pageCount + 1, 0);
    // Counting one place up turns the running sum into start positions: counts of 2, 3 and 1 give
    // 0, 2, 5 and 6, so the second page's boxes begin at 2 and the total is 6.
    forEachBox([&](int, int p, qreal, qreal) { ++next[p + 1]; });
    for (int p = 0; p < pageCount; ++p)
        next[p + 1] += next[p];
    out.Boxes.resize(next[pageCount]);
    std::vector<qreal> tops(pageCount, FBodyTop);
    for (int p = 0; p < pageCount; ++p) {
        if (FPages[p].repeatTable >= 0)
            tops[p] += FBodyLayout.headingHeight(FPages[p].repeatTable);
    }
    forEachBox([&](int e, int p, qreal from, qreal to) {
        const QRectF &r = elements[e].Rect;
        // From strip to sheet: with the band starting at 900, the body at 100 and a repeated
        // heading of 30, a piece from 1000 lands at 230.
        const QRectF shown(left + r.left(), tops[p] + from - FPages[p].start, r.width(), to - from);
        // The page's start serves as write position and moves on with each box. Both passes go
        // through forEachBox, so the counts match the places filled.
        out.Boxes[next[p]++]
            = { e, p, QRectF(shown.topLeft() * TwipsPerPixel, shown.size() * TwipsPerPixel) };
    });
    return out;
}

QImage Paginator::RenderPage(int pageIndex, qreal dpi)
{
    const TPageSetup &setup = FDocument.pageSetup();
    const qreal scale = dpi / 1440.0;
    QImage image(qMax(1, qRound(setup.PageWidth * scale)),
        qMax(1, qRound(setup.PageHeight * scale)), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(
        QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    // An index outside the pages draws nothing and leaves a blank white sheet.
    DrawPage(painter, pageIndex);
    // The painter has to let go of the image before it is handed out.
    painter.end();
    return image;
}

void Paginator::Print(QPrinter &printer, const std::function<void(int page)> &pagePrinted)
{
    ensureLayout();
    // Set before painting begins, so that the first page already has the right sheet. Full page
    // mode puts the origin at the corner of the paper instead of its printable area.
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout());
    const int count = int(FPages.size());
    int first = 1, last = count;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = qMax(1, printer.fromPage());
        // A range of 3 to 20 in a document of 12 pages prints 3 to 12; an end of 0 runs through to
        // the last page.
        last = printer.toPage() > 0 ? qMin(count, printer.toPage()) : count;
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const qreal scale = printer.resolution() / 1440.0;
    for (int page = first; page <= last; ++page) {
        // begin() has already opened the first page, so a new one is needed just between pages.
        if (page > first)
            printer.newPage();
        // Without save and restore, each page's scale would multiply onto the one before.
        painter.save();
        painter.scale(scale, scale);
        DrawPage(painter, page - 1);
        painter.restore();
        if (pagePrinted)
            pagePrinted(page);
    }
    painter.end();
    // Qt's PDF engine writes a file target itself; its font subsets map the space glyph to
    // the tab character, so the file gets the same mend as the exports.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // The file is complete only after painter.end(), and it is closed again before SaveFile()
        // writes to the same path.
        QFile file(printer.outputFileName());
        if (!file.open(QIODevice::ReadOnly))
            throw EPdfExportError(QStringLiteral("Cannot read the printed file %1: %2")
                                      .arg(printer.outputFileName(), file.errorString()));
        const QByteArray printed = file.readAll();
        file.close();
        const QByteArray mended = PdfTagger::MendSpaces(printed);
        if (mended != printed)
            PdfExport::SaveFile(printer.outputFileName(), mended);
    }
}

} // namespace platform::richtext
