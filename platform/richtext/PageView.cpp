/*
 * Shows the pages of a paginator on screen, as a scrolling view and as a strip of thumbnails. In
 * the view, relayout() turns the page setup and the viewport size into a zoom, a page size in
 * pixels and the top of each page; painting, scrolling and finding the current page read these. A
 * child widget covers the scrolled area and does the painting. The thumbnails are images rendered
 * ahead, so they stay as they are until the strip's Refresh().
 */
#include "platform/richtext/PageView.h"

#include "platform/richtext/Paginator.h"
#include "platform/richtext/RichDocument.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace platform::richtext {

namespace {

constexpr int Gap = 24; // pixels between pages; the page number sits in it

} // namespace

class PageView::Desk : public QWidget
{
public:
    explicit Desk(PageView *view)
        : QWidget(view)
        , FView(view)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0xA0, 0xA0, 0xA0));
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        Paginator *paginator = FView->FPaginator;
        if (!paginator)
            return;
        for (int page = 0; page < FView->pageCount(); ++page) {
            const QRect rect = FView->pageRect(page);
            // The strip with the number counts as part of the page, so the page is repainted too
            // when just that strip is exposed.
            const QRect withNumber = rect.adjusted(0, 0, 0, Gap);
            if (!withNumber.intersects(event->rect()))
                continue;
            painter.fillRect(rect, Qt::white);
            painter.save();
            painter.setClipRect(rect);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                | QPainter::SmoothPixmapTransform);
            // Move first, then scale: the offset is in pixels, while DrawPage() works in twips.
            // The restore below drops clip and scale again, so border and number are drawn in
            // pixels.
            painter.translate(rect.topLeft());
            painter.scale(FView->FZoom, FView->FZoom);
            paginator->DrawPage(painter, page);
            painter.restore();
            painter.setPen(Qt::black);
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.drawText(QRect(rect.left(), rect.bottom(), rect.width(), Gap), Qt::AlignCenter,
                QString::number(page + 1));
        }
    }

private:
    PageView *FView;
};

PageView::PageView(QWidget *parent)
    : QScrollArea(parent)
    , FDesk(new Desk(this))
{
    setWidget(FDesk);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrolled(); });
}

PageView::~PageView() = default;

void PageView::SetPaginator(Paginator *paginator)
{
    FPaginator = paginator;
    Refresh();
}

void PageView::Refresh()
{
    relayout();
    FDesk->update();
}

void PageView::SetZoomMode(ZoomMode mode)
{
    if (FZoomMode == mode)
        return;
    FZoomMode = mode;
    Refresh();
}

void PageView::relayout()
{
    FPageTops.clear();
    if (!FPaginator) {
        FDesk->resize(viewport()->size());
        return;
    }
    const TPageSetup &setup = FPaginator->document().pageSetup();
    const QSize room = viewport()->size() - QSize(2 * Gap, 2 * Gap);
    switch (FZoomMode) {
    case ZoomPageWidth:
        // In a viewport 848 pixels wide, 800 are left between the gaps; a page 12240 twips wide
        // gets a zoom of about 0.0654, and 15840 twips of height become 1035 pixels. The lower
        // bound of 1 keeps the zoom positive in a tiny window.
        FZoom = qMax(1, room.width()) / qreal(setup.PageWidth);
        break;
    case ZoomFullPage:
        FZoom = qMin(qMax(1, room.width()) / qreal(setup.PageWidth),
            qMax(1, room.height()) / qreal(setup.PageHeight));
        break;
    case ZoomNone:
        FZoom = logicalDpiX() / 1440.0;
        break;
    }
    FPageSize = QSize(
        qMax(1, qRound(setup.PageWidth * FZoom)), qMax(1, qRound(setup.PageHeight * FZoom)));
    const int count = FPaginator->PageCount();
    int top = Gap;
    for (int page = 0; page < count; ++page) {
        FPageTops.push_back(top);
        top += FPageSize.height() + Gap;
    }
    // Page tops and size are complete before the resize, because it can move the scroll bar and so
    // call scrolled() at once.
    FDesk->resize(qMax(viewport()->width(), FPageSize.width() + 2 * Gap), top + Gap);
    scrolled();
}

QRect PageView::pageRect(int page) const
{
    if (page < 0 || page >= pageCount())
        return QRect();
    const int left = qMax(Gap, (FDesk->width() - FPageSize.width()) / 2);
    return QRect(QPoint(left, FPageTops[size_t(page)]), FPageSize);
}

int PageView::currentPage() const
{
    if (FPageTops.empty())
        return -1;
    const int middle = verticalScrollBar()->value() + viewport()->height() / 2;
    int page = 0;
    // A page counts from half a gap above its top. With tops at 24 and 1083, the second page
    // becomes current once the middle of the view reaches 1071.
    while (page + 1 < pageCount() && FPageTops[size_t(page + 1)] - Gap / 2 <= middle)
        ++page;
    return page;
}

void PageView::SetCurrentPage(int page)
{
    if (page < 0 || page >= pageCount())
        return;
    verticalScrollBar()->setValue(FPageTops[size_t(page)] - Gap / 2);
    scrolled();
}

void PageView::scrolled()
{
    const int page = currentPage();
    if (page != FLastCurrent) {
        // Stored before the signal, so that a slot which scrolls the view does not get the same
        // page reported again.
        FLastCurrent = page;
        emit currentPageChanged(page);
    }
}

void PageView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

PageThumbnails::PageThumbnails(QWidget *parent)
    : QListWidget(parent)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // itemClicked comes from the mouse and not from setCurrentRow(), so following the view's page
    // does not send pageClicked back.
    connect(this, &QListWidget::itemClicked, this,
        [this](QListWidgetItem *item) { emit pageClicked(row(item)); });
}

void PageThumbnails::Refresh()
{
    // clear() loses the current row. It is restored below within the new count: row 5 becomes row
    // 2 when 3 pages are left.
    const int current = currentRow();
    clear();
    if (!FPaginator)
        return;
    const TPageSetup &setup = FPaginator->document().pageSetup();
    const int width = qMax(16, viewport()->width() - 16);
    // The resolution at which the page is as wide as the thumbnail: 136 pixels for 12240 twips
    // give 16 dpi, and 15840 twips of height then take 176 pixels.
    const qreal dpi = width * 1440.0 / setup.PageWidth;
    const QSize size(width, qRound(setup.PageHeight * dpi / 1440.0));
    setIconSize(size);
    for (int page = 0; page < FPaginator->PageCount(); ++page) {
        QImage image = FPaginator->RenderPage(page, dpi);
        QPainter painter(&image);
        painter.setPen(Qt::gray);
        painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
        painter.end();
        auto *item
            = new QListWidgetItem(QIcon(QPixmap::fromImage(image)), QString::number(page + 1));
        item->setTextAlignment(Qt::AlignHCenter);
        addItem(item);
    }
    if (count() > 0)
        setCurrentRow(qBound(0, current, count() - 1));
}

void PageThumbnails::SetCurrentPage(int page)
{
    if (page >= 0 && page < count() && page != currentRow()) {
        setCurrentRow(page);
        scrollToItem(item(page));
    }
}

} // namespace platform::richtext
