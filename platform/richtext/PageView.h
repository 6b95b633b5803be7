#pragma once

#include <QListWidget>
#include <QScrollArea>

#include <functional>
#include <vector>

namespace platform::richtext {

class Paginator;

// A read-only view of a paginated document: the pages one below the other on a grey
// desk, centred, each page's number in the gap under it, zoomed to the page width, to the
// whole page or kept at its own size. The paginator is not owned; Refresh() after it
// changed.
class PageView : public QScrollArea
{
    Q_OBJECT
public:
    enum ZoomMode { ZoomNone, ZoomPageWidth, ZoomFullPage };

    explicit PageView(QWidget *parent = nullptr);
    ~PageView() override;

    void SetPaginator(Paginator *paginator);
    Paginator *paginator() const { return FPaginator; }
    // Lays the pages out again (the document or its page setup changed).
    void Refresh();

    ZoomMode zoomMode() const { return FZoomMode; }
    void SetZoomMode(ZoomMode mode);
    // Screen pixels per twip.
    qreal zoom() const { return FZoom; }

    int pageCount() const { return int(FPageTops.size()); }
    // The page in the middle of the view (0-based).
    int currentPage() const;
    void SetCurrentPage(int page);
    // Where a page lies in the view's content, in pixels.
    QRect pageRect(int page) const;

signals:
    // The view scrolled (or was laid out) to show another current page.
    void currentPageChanged(int page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Desk;
    void relayout();
    void scrolled();

    Paginator *FPaginator = nullptr;
    Desk *FDesk;
    ZoomMode FZoomMode = ZoomPageWidth;
    qreal FZoom = 96.0 / 1440;
    QSize FPageSize; // one page, pixels
    std::vector<int> FPageTops;
    int FLastCurrent = -1;
};

// The strip of page thumbnails beside a PageView: each page fitted to the strip's width
// with its number under it; a click reports the page.
class PageThumbnails : public QListWidget
{
    Q_OBJECT
public:
    explicit PageThumbnails(QWidget *parent = nullptr);

    void SetPaginator(Paginator *paginator) { FPaginator = paginator; }
    // Renders the thumbnails of every page again.
    void Refresh();
    int currentPage() const { return currentRow(); }
    void SetCurrentPage(int page);

signals:
    void pageClicked(int page);

private:
    Paginator *FPaginator = nullptr;
};

} // namespace platform::richtext
