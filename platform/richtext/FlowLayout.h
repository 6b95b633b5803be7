#pragma once

#include "platform/richtext/RichFormats.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QTextBlock>
#include <QTextImageFormat>
#include <QTextObjectInterface>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTextTable;
class QTextTableCell;
class QTextFrame;

namespace platform::richtext {

// Gives the picture of an image resource name.
using ImageSource = std::function<QImage(const QString &name)>;

// Sizes and draws the in-line pictures of a document for its layout, at a scale (the zoom of
// a view; 1 when none is given). A floating picture takes no room in its line: whoever lays
// out the document places and draws it.
class PictureObjectHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit PictureObjectHandler(ImageSource images, std::function<qreal()> scale = {});

    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
        const QTextFormat &format) override;

private:
    ImageSource FImages;
    std::function<qreal()> FScale;
};

// The document layout installed on the copies the paginator lays out. It does no layout of
// its own (FlowLayout does, on demand); it sizes and draws inline pictures, and pins the
// font resolution to 96 dpi times its scale so that layout pixels mean the same on every
// screen.
class PrintDocumentLayout : public QAbstractTextDocumentLayout
{
public:
    PrintDocumentLayout(QTextDocument *document, ImageSource images);
    ~PrintDocumentLayout() override;

    QImage image(const QString &name) const;
    // Forgets the pictures asked for so far (a cleared document may reuse their names).
    void clearImageCache() { FCache.clear(); }
    // The shown size of a picture in layout pixels: the format's size, or the picture's own.
    QSizeF imageSize(const QTextImageFormat &format) const;

    // Zoom of the layout: every length (fonts, margins, pictures, tables) is laid out this
    // many times its size in layout pixels. 1 by default (print).
    qreal scale() const { return FScale; }
    void setScale(qreal scale);
    // Language (Windows language id) that hyphenates text that names none: the one set, or
    // else the program's rule for such text (unnamedTextLanguage).
    int defaultLanguage() const;
    // The language set; 0 when none is.
    int ownLanguage() const { return FDefaultLanguage; }
    void setDefaultLanguage(int language) { FDefaultLanguage = language; }

    void draw(QPainter *, const PaintContext &) override { }
    int hitTest(const QPointF &, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame *) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock &) const override { return {}; }

protected:
    void documentChanged(int, int, int) override { }

private:
    ImageSource FImages;
    mutable QHash<QString, QImage> FCache;
    std::unique_ptr<PictureObjectHandler> FHandler;
    QImage FDevice;
    qreal FScale = 1;
    int FDefaultLanguage = 0;
};

// The shown size of a picture in layout pixels: the format's size, or the picture's own
// (asked for only when the format lacks a size), scaled to the one the format gives.
QSizeF pictureShownSize(const QTextImageFormat &format, const std::function<QImage()> &picture);

// Widths of a table's columns, in layout pixels, when the table is laid out in `available`
// pixels (the width of the page's text or of the cell around it): fixed columns keep
// their widths, percentages are of the table's width, free columns share what is left.
// With a scale, the table's own lengths are zoomed by it (available is taken as it is).
std::vector<qreal> tableColumnWidths(const QTextTable *table, qreal available, qreal scale = 1);
// The width the content of a cell of that table is laid out at (without padding and the
// inner halves of its borders).
qreal cellContentWidth(
    const QTextTable *table, const QTextTableCell &cell, qreal available, qreal scale = 1);

// Lays out the root frame of a document at a width (paragraphs with Qt's line breaking,
// tables, nested tables, lists, per-side borders, shading and cell pictures) and draws
// horizontal bands of the result. All lengths are layout pixels (1/96 inch). The layout
// also yields the units a page break may fall between: lines of top-level paragraphs and
// rows of top-level tables, with their keep and break rules.
class FlowLayout
{
public:
    struct Unit
    {
        qreal top;
        qreal bottom;
        bool keepWithNext; // no page break between this unit and the next
        bool breakBefore; // a page break is wanted before this unit
        int table; // index of the top-level table the row belongs to, or -1
        bool headingRow; // a row repeated at the top of every page the table continues on
    };

    FlowLayout();
    ~FlowLayout();
    FlowLayout(const FlowLayout &) = delete;
    FlowLayout &operator=(const FlowLayout &) = delete;

    // Height of a page's text area: pictures anchored to the page lie on the page their
    // paragraph starts on, and a floating picture that a page break would cut starts the
    // next page. 0 (the default): the layout is one page.
    void setPageHeight(qreal height) { FPageHeight = height; }
    // Words are split at their hyphenation points at line ends (on by default).
    void setHyphenation(bool on) { FHyphenation = on; }

    // A floating picture of a top-level paragraph: where it lies in the layout, the
    // character that carries it and its format.
    struct Float
    {
        QRectF Rect;
        int Position;
        QTextImageFormat Format;
        ObjectPlacement Placement;
    };
    const std::vector<Float> &floats() const { return FFloats; }
    // The floating pictures of the top level and of table cells, with their rectangles in
    // the coordinates of the block layouts (see setOrigin).
    std::vector<Float> allFloats() const;

    // Where the layout's top-left lies for its paragraphs' text layouts: after a layout,
    // every laid-out block's QTextLayout is positioned at origin plus its place in the
    // layout, so that its lines give document coordinates (as a view's cursor needs).
    void setOrigin(const QPointF &origin) { FOrigin = origin; }

    // Lays out document (which must carry a PrintDocumentLayout) at width. Without
    // rowHeights, the least and exact heights of table rows are ignored: every row is as
    // high as its content and nothing is cut.
    void layout(QTextDocument *document, qreal width, bool rowHeights = true);

    // Lays out again the one top-level paragraph block (after its text or formats changed)
    // and moves what follows it. False when that cannot stand in for a whole layout (the
    // block is not a top-level paragraph of the last layout, or floating pictures are
    // involved): lay the document out again.
    bool relayoutBlock(const QTextBlock &block);
    // Lays out again one top-level table (after something in its cells or its rows changed)
    // and moves what follows it. False when that cannot stand in for a whole layout (not a
    // top-level table of the last layout, or floating pictures of the top level are
    // involved).
    bool relayoutTable(QTextTable *table);

    // Height of the text and the floating pictures.
    qreal height() const;
    const std::vector<Unit> &units() const { return FUnits; }

    // One element of the layout's logical structure: a paragraph ("P", or "H1".."H6" for a
    // heading), a picture ("Figure", with its alternative text), a table ("Table") with its
    // rows ("TR") and cells ("TD", "TH" in heading rows). Rect is where it lies in the
    // layout; Parent indexes the element it is part of, -1 for the top level.
    struct Element
    {
        QByteArray Type;
        QString Alt;
        int Parent;
        QRectF Rect;
    };
    // The elements in reading order, parents before their parts.
    std::vector<Element> structure() const;

    // Draws the part [bandTop, bandBottom) of the layout with bandTop at origin. With a
    // context, its selections are drawn as well (a view's selected text).
    void drawBand(QPainter *painter, const QPointF &origin, qreal bandTop, qreal bandBottom,
        const QAbstractTextDocumentLayout::PaintContext *context = nullptr) const;
    // Height of the heading rows of a top-level table, 0 when it has none.
    qreal headingHeight(int table) const;
    // Draws the heading rows of a top-level table with their top at origin.
    void drawHeading(QPainter *painter, const QPointF &origin, int table) const;

    struct Flow;
    struct Table;
    // What the pages of the last layout gave: where each page starts, and the tops of the
    // floating pictures (by their position) moved to the next page as a break would cut them.
    struct Pages
    {
        std::vector<qreal> starts;
        std::map<int, qreal> floatTops;
    };

private:
    void layoutPass();
    // True when a part of the last layout of document may be laid out again alone.
    bool partsRelayable(const QTextDocument *document) const;
    // Moves the items after index by delta (their predecessor changed its height).
    void moveFollowers(size_t index, qreal delta);
    void collectUnits();
    void placeBlocks(
        const Flow &flow, const QPointF &origin, size_t from = 0, size_t to = SIZE_MAX) const;

    QTextDocument *FDocument = nullptr;
    QPointF FOrigin;
    qreal FWidth = 0;
    bool FRowHeights = true;
    std::unique_ptr<Flow> FRoot;
    std::vector<Unit> FUnits;
    std::vector<const Table *> FTables;
    std::vector<Float> FFloats;
    qreal FPageHeight = 0;
    bool FHyphenation = true;
    Pages FPages;
};

} // namespace platform::richtext
