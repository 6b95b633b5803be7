/*
 * Renders the first page of a rich text document into a label inside a scroll area. UpdateView
 * does all the drawing and runs after each resize as well as on request: it picks a resolution at
 * which the sheet fills the view's width, renders the page and cuts the image down to its printed
 * rows. Nothing is drawn until the document has content.
 */
#include "checklists/ui/LayoutPreview.h"

#include "platform/richtext/Paginator.h"
#include "platform/richtext/RichDocument.h"

#include <QLabel>
#include <QScrollBar>
#include <QTextDocument>

namespace checklists {

TLayoutPreview::TLayoutPreview(QWidget *Parent)
    : QScrollArea(Parent)
    , FDocument(std::make_unique<platform::richtext::RichDocument>())
    , FPage(new QLabel)
{
    setObjectName(QStringLiteral("Preview"));
    FPage->setObjectName(QStringLiteral("PreviewPage"));
    FPage->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    FPage->setBackgroundRole(QPalette::Base);
    FPage->setAutoFillBackground(true);
    setWidget(FPage);
    // The label keeps the size UpdateView gives it; a resizable widget would be stretched to the
    // viewport.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
}

// Defined here because the header only declares RichDocument, and the unique_ptr needs the full
// type to delete it.
TLayoutPreview::~TLayoutPreview() = default;

void TLayoutPreview::resizeEvent(QResizeEvent *Event)
{
    QScrollArea::resizeEvent(Event);
    UpdateView();
}

void TLayoutPreview::UpdateView()
{
    const int width = viewport()->width();
    if (width <= 0 || FDocument->body()->isEmpty()) {
        FPage->clear();
        FPage->resize(std::max(width, 1), 1);
        return;
    }
    platform::richtext::Paginator pages(*FDocument);
    if (pages.PageCount() <= 0) {
        FPage->clear();
        return;
    }
    // Page width zoom: the sheet fills the view's width.
    const QRectF body = pages.bodyRect();
    // Points times 20 are twips, 1440 to the inch. A sheet 595 points wide has 11900 twips; in a
    // view of 595 pixels that gives 595 * 1440 / 11900 = 72 dpi, and a scale of 0.05 pixels per
    // twip.
    const qreal sheetTwips = pages.pageLayout().fullRectPoints().width() * 20.0;
    const qreal dpi = sheetTwips > 0 ? width * 1440.0 / sheetTwips : 96;
    const QImage sheet = pages.RenderPage(0, dpi);
    const qreal scale = dpi / 1440.0;
    const int top = int(body.top() * scale);
    const int bottom = int(body.bottom() * scale);
    // Shrunken to the rows: from the body's top down to the last line that is not white.
    int last = top;
    // Scans upwards and stops at the first row with a pixel darker than gray 250, so nearly white
    // pixels count as blank. A blank body leaves last at top.
    for (int y = bottom - 1; y > top && last == top; --y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(sheet.constScanLine(y));
        for (int x = 0; x < sheet.width(); ++x) {
            if (qGray(line[x]) < 250) {
                last = y;
                break;
            }
        }
    }
    // Keeps 4 pixels above the body and a few below the last row: top 40 and last 100 give 72 rows
    // starting at 36.
    const QImage shown = sheet.copy(0, std::max(0, top - 4), sheet.width(), last - top + 12);
    FPage->setPixmap(QPixmap::fromImage(shown));
    FPage->resize(shown.size());
}

} // namespace checklists
