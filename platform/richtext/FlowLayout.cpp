#include "platform/richtext/FlowLayout.h"

#include "platform/richtext/BorderPainter.h"
#include "platform/richtext/Hyphenator.h"
#include "platform/richtext/PageBreaks.h"
#include "platform/richtext/RichFormats.h"
#include "platform/richtext/TextLanguage.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextList>
#include <QTextObjectInterface>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace platform::richtext {

namespace {

// A paint device of 96 dpi times scale: the font resolution the model's pixel lengths mean,
// zoomed.
QImage layoutDevice(qreal scale)
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(3780 * scale));
    image.setDotsPerMeterY(qRound(3780 * scale));
    return image;
}

constexpr qreal Epsilon = 0.01;
// Room kept free between a floating picture and the text beside it.
constexpr qreal FloatGap = 8;
// Narrower spaces beside a floating picture take no text.
constexpr qreal MinTextPiece = 40;
// Pixels of the layout (1/96 inch) in one metre.
constexpr qreal PixelsPerMetre = 96 / 0.0254;
// Layouts of a paged document at most, while floating pictures find their pages.
constexpr int MaxPageRounds = 6;

} // namespace

// ---------------------------------------------------------------------------------------------
// Inline pictures

PictureObjectHandler::PictureObjectHandler(ImageSource images, std::function<qreal()> scale)
    : FImages(std::move(images))
    , FScale(std::move(scale))
{
}

QSizeF PictureObjectHandler::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    if (objectPlacement(format).floating())
        return QSizeF(0, 0);
    const QTextImageFormat image = format.toImageFormat();
    return pictureShownSize(image, [&] { return FImages(image.name()); })
        * (FScale ? FScale() : 1.0);
}

void PictureObjectHandler::drawObject(
    QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    if (objectPlacement(format).floating())
        return;
    const QImage image = FImages(format.toImageFormat().name());
    if (!image.isNull())
        painter->drawImage(rect, image);
}

PrintDocumentLayout::PrintDocumentLayout(QTextDocument *document, ImageSource images)
    : QAbstractTextDocumentLayout(document)
    , FImages(std::move(images))
    , FHandler(std::make_unique<PictureObjectHandler>(
          [this](const QString &name) { return image(name); }, [this] { return FScale; }))
    , FDevice(layoutDevice(1))
{
    setPaintDevice(&FDevice);
    registerHandler(QTextFormat::ImageObject, FHandler.get());
}

void PrintDocumentLayout::setScale(qreal scale)
{
    FScale = scale > 0 ? scale : 1;
    FDevice = layoutDevice(FScale);
    setPaintDevice(&FDevice);
}

PrintDocumentLayout::~PrintDocumentLayout()
{
    unregisterHandler(QTextFormat::ImageObject, FHandler.get());
}

int PrintDocumentLayout::defaultLanguage() const
{
    return FDefaultLanguage ? FDefaultLanguage : unnamedTextLanguage();
}

QImage PrintDocumentLayout::image(const QString &name) const
{
    auto it = FCache.constFind(name);
    if (it != FCache.constEnd())
        return *it;
    QImage image = FImages ? FImages(name) : QImage();
    FCache.insert(name, image);
    return image;
}

QSizeF PrintDocumentLayout::imageSize(const QTextImageFormat &format) const
{
    return pictureShownSize(format, [this, &format] { return image(format.name()); });
}

QSizeF pictureShownSize(const QTextImageFormat &format, const std::function<QImage()> &picture)
{
    const qreal width = format.width();
    const qreal height = format.height();
    if (width > 0 && height > 0)
        return { width, height };
    const QImage image = picture();
    const QSizeF natural = image.isNull() ? QSizeF(16, 16) : QSizeF(image.size());
    if (width > 0)
        return { width, natural.height() * width / natural.width() };
    if (height > 0)
        return { natural.width() * height / natural.height(), height };
    return natural;
}

// ---------------------------------------------------------------------------------------------
// Boxes

namespace {

// One border line of a paragraph or cell side; Width 0 means none.
struct Edge
{
    qreal Width = 0;
    int Type = btSingle;
    QColor Color = Qt::black;
};

struct Para
{
    QTextBlock block;
    QRectF box; // between the margins, relative to the flow
    QPointF textPos; // origin of the block's text layout, relative to the flow
    Edge edges[4];
    QString marker; // list item text drawn left of the first line
    qreal markerRight = 0; // x of the marker's right end, relative to the flow
    std::vector<int> hyphenated; // lines that end in a split word: a hyphen is drawn after them
};

// The format of the character at position (relative to the block) of a block.
QTextCharFormat formatAt(const QTextBlock &block, int position)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const int start = f.position() - block.position();
        if (f.isValid() && start <= position && position < start + f.length())
            return f.charFormat();
    }
    return block.charFormat();
}

// Splits the word that follows a line laid out at width, when a part of it with a hyphen
// still fits the line. Returns true when the line now ends in such a part.
bool hyphenateLine(QTextLayout *layout, QTextLine &line, qreal width, const QTextBlock &block,
    const PrintDocumentLayout *owner)
{
    const QString text = block.text();
    const int start = line.textStart();
    const int end = start + line.textLength();
    if (end >= text.size() || end == start || !text[end - 1].isSpace())
        return false;
    int wordEnd = end;
    while (wordEnd < text.size() && text[wordEnd].isLetter())
        ++wordEnd;
    if (wordEnd - end < 5)
        return false;
    const QTextCharFormat format = formatAt(block, end);
    const int language = format.intProperty(Prop::Language);
    const QList<int> points = Hyphenator::instance().points(
        text.mid(end, wordEnd - end), language || !owner ? language : owner->defaultLanguage());
    if (points.isEmpty())
        return false;
    const qreal hyphen
        = QFontMetricsF(format.font(), block.document()->documentLayout()->paintDevice())
              .horizontalAdvance(u'-');
    // the line may break anywhere while the parts are tried; the longest part that fits wins
    QTextOption option = layout->textOption();
    const QTextOption::WrapMode wrap = option.wrapMode();
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout->setTextOption(option);
    bool split = false;
    for (qsizetype i = points.size() - 1; i >= 0 && !split; --i) {
        const int columns = end - start + points[i];
        line.setNumColumns(columns, width);
        split = line.textLength() == columns && line.naturalTextWidth() + hyphen <= width;
    }
    option.setWrapMode(wrap);
    layout->setTextOption(option);
    if (!split)
        line.setLineWidth(width);
    return split;
}

Edge edgeFrom(const QTextFormat &format, Side side, qreal scale)
{
    if (const std::optional<BorderLine> line = border(format, side)) {
        if (line->Type != btNone && line->Width > 0)
            return { twipsToPx(line->Width) * scale, line->Type, line->Color };
    }
    return {};
}

// Border of a cell side: the model's own, else Qt's cell border, else the table's default.
Edge cellEdge(
    const QTextTableCellFormat &format, const QTextTableFormat &table, Side side, qreal scale)
{
    if (border(format, side))
        return edgeFrom(format, side, scale);
    static const int widthIds[4]
        = { QTextFormat::TableCellLeftBorder, QTextFormat::TableCellTopBorder,
              QTextFormat::TableCellRightBorder, QTextFormat::TableCellBottomBorder };
    const int i = int(side);
    if (format.hasProperty(widthIds[i])) {
        const qreal width = format.doubleProperty(widthIds[i]);
        const QTextFrameFormat::BorderStyle style
            = QTextFrameFormat::BorderStyle(format.intProperty(widthIds[i] + 4));
        const QBrush brush = format.brushProperty(widthIds[i] + 8);
        if (width <= 0 || style == QTextFrameFormat::BorderStyle_None)
            return {};
        const int type = style == QTextFrameFormat::BorderStyle_Dotted ? btDotted
            : style == QTextFrameFormat::BorderStyle_Dashed            ? btDashed
            : style == QTextFrameFormat::BorderStyle_Double            ? btDouble
                                                                       : btSingle;
        return { width * scale, type,
            brush.style() == Qt::NoBrush ? QColor(Qt::black) : brush.color() };
    }
    if (table.border() > 0 && !table.borderCollapse()) {
        const QBrush brush = table.borderBrush();
        return { table.border() * scale, btSingle,
            brush.style() == Qt::NoBrush ? QColor(Qt::darkGray) : brush.color() };
    }
    return {};
}

void drawEdge(QPainter *painter, QPointF from, QPointF to, const Edge &edge)
{
    drawBorderLine(painter, from, to, edge.Width, edge.Type, edge.Color);
}

// Borders centred on the rectangle's edges, as adjacent cells share them.
void drawEdges(QPainter *painter, const QRectF &rect, const Edge (&edges)[4])
{
    drawEdge(painter, rect.topLeft(), rect.bottomLeft(), edges[int(Side::Left)]);
    drawEdge(painter, rect.topLeft(), rect.topRight(), edges[int(Side::Top)]);
    drawEdge(painter, rect.topRight(), rect.bottomRight(), edges[int(Side::Right)]);
    drawEdge(painter, rect.bottomLeft(), rect.bottomRight(), edges[int(Side::Bottom)]);
}

qreal lineAdvance(const QTextLine &line, const QTextBlockFormat &format, qreal scale)
{
    const qreal natural = line.height();
    const qreal value = format.lineHeightType() == QTextBlockFormat::ProportionalHeight
        ? format.lineHeight()
        : format.lineHeight() * scale;
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        return value > 0 ? natural * value / 100 : natural;
    case QTextBlockFormat::FixedHeight:
        return value;
    case QTextBlockFormat::MinimumHeight:
        return qMax(natural, value);
    case QTextBlockFormat::LineDistanceHeight:
        return natural + value;
    default:
        return natural;
    }
}

// The empty paragraph between two parts of one table takes no room.
bool isTableJoin(const QTextBlock &block)
{
    return block.length() == 1 && block.blockFormat().boolProperty(Prop::TableJoin);
}

QString bulletFor(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListCircle:
        return QStringLiteral("\u25E6");
    case QTextListFormat::ListSquare:
        return QStringLiteral("\u25AA");
    default:
        return QStringLiteral("\u2022");
    }
}

} // namespace

struct FlowLayout::Flow
{
    Flow() = default;
    Flow(Flow &&) noexcept = default;
    Flow(const Flow &) = delete;

    struct Item
    {
        qreal y = 0;
        qreal height = 0;
        std::unique_ptr<Para> para;
        std::unique_ptr<Table> table;
        std::unique_ptr<Flow> frame; // contents of a plain frame, drawn as one piece
        bool continuesTable = false; // a table part after the paragraph that joins it on
        qreal frameX = 0; // where the frame's contents start, relative to the item
        qreal frameTop = 0;
    };
    std::vector<Item> items;
    qreal height = 0;
    bool afterJoin = false; // the last block was the one between two parts of a table
    // the floating pictures of a table cell's paragraphs, relative to the cell's content
    // (those of the top level are the layout's own)
    std::vector<FlowLayout::Float> floats;
};

struct FlowLayout::Table
{
    struct Cell
    {
        int row = 0;
        int column = 0;
        int rowSpan = 1;
        QRectF rect; // between the border centres, relative to the table
        QPointF contentPos;
        bool clip = false; // exact row height: content beyond it is cut
        bool filler = false; // only pads a short row out to the grid
        qreal need = 0; // height the content needs with its padding and borders
        QTextCharFormat::VerticalAlignment valign = QTextCharFormat::AlignNormal;
        QBrush background;
        QString backgroundImage;
        Edge edges[4];
        Flow content;
    };
    QTextTable *table = nullptr;
    qreal x = 0;
    qreal width = 0;
    qreal height = 0;
    std::vector<qreal> rowTop;
    std::vector<qreal> rowHeight;
    std::vector<Cell> cells; // in row order
    int headingRows = 0;
    qreal border = 0;
    QBrush borderBrush;
    QBrush background;
    bool outerFrame = false;

    // The vertical stretch a row takes in the table, with the gap above it; the first row
    // also takes the table's top margin and border, the last one the bottom ones.
    qreal bandTop(int row) const { return row == 0 ? 0 : rowTop[row] - spacing(row); }
    qreal bandBottom(int row) const
    {
        return row + 1 >= int(rowTop.size()) ? height : rowTop[row + 1] - spacing(row + 1);
    }
    qreal spacing(int row) const
    {
        return row == 0 ? 0 : rowTop[row] - (rowTop[row - 1] + rowHeight[row - 1]);
    }
};

namespace {

using Flow = FlowLayout::Flow;
using Table = FlowLayout::Table;

// Padding plus half the border line on each side of a cell: where its content starts.
QMarginsF cellInsets(
    const QTextTableCellFormat &cellFormat, const QTextTableFormat &format, qreal scale)
{
    const auto pad = [&](int id, qreal value) {
        return (cellFormat.hasProperty(id) ? value : format.cellPadding()) * scale;
    };
    const auto half
        = [&](Side side) { return cellEdge(cellFormat, format, side, scale).Width / 2; };
    return QMarginsF(
        pad(QTextFormat::TableCellLeftPadding, cellFormat.leftPadding()) + half(Side::Left),
        pad(QTextFormat::TableCellTopPadding, cellFormat.topPadding()) + half(Side::Top),
        pad(QTextFormat::TableCellRightPadding, cellFormat.rightPadding()) + half(Side::Right),
        pad(QTextFormat::TableCellBottomPadding, cellFormat.bottomPadding()) + half(Side::Bottom));
}

// True when cell (found at row r, column c of table) has its top-left corner there. Asks the
// grid, not the cell: QTextTableCell::row() and column() search all the table's cells.
bool cellStartsAt(const QTextTable *table, const QTextTableCell &cell, int r, int c)
{
    return (r == 0 || table->cellAt(r - 1, c) != cell)
        && (c == 0 || table->cellAt(r, c - 1) != cell);
}

class Layouter
{
public:
    Layouter(QTextDocument *document, bool rowHeights, const Flow *root,
        std::vector<FlowLayout::Float> &floats, qreal pageHeight, bool hyphenation,
        const FlowLayout::Pages *pages = nullptr)
        : FDocument(document)
        , FOwner(dynamic_cast<const PrintDocumentLayout *>(document->documentLayout()))
        , FScale(FOwner ? FOwner->scale() : 1.0)
        , FRowHeights(rowHeights)
        , FRoot(root)
        , FFloats(&floats)
        , FPageHeight(pageHeight * FScale)
        , FHyphenation(hyphenation)
        , FPages(pages)
    {
    }

    // Lays out one paragraph of the top level again at top, with the floating pictures
    // that the whole layout had placed before it.
    std::unique_ptr<Para> relayout(const QTextBlock &block, qreal width, qreal top, qreal &height,
        std::vector<FlowLayout::Float> &before)
    {
        FFloats = FRootFloats = &before;
        return layoutBlock(block, width, top, height, true);
    }

    // Lays out one top-level table again.
    std::unique_ptr<Table> relayout(QTextTable *table, qreal width)
    {
        return layoutTable(table, width);
    }

    void layoutFrame(QTextFrame *frame, qreal width, Flow &flow)
    {
        for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it)
            place(it, width, flow);
    }

    // Lays out the content of the cells (in the table's order, starting at starts) in one
    // walk over the table: a cell's own begin() would search all cells for its end.
    void layoutCells(QTextTable *table, const std::vector<int> &starts,
        const std::vector<qreal> &widths, std::vector<Table::Cell> &cells)
    {
        std::vector<FlowLayout::Float> *outer = FFloats;
        size_t k = 0;
        for (QTextFrame::iterator it = table->begin(); !it.atEnd() && !cells.empty(); ++it) {
            const int at = it.currentFrame() ? it.currentFrame()->firstPosition()
                                             : it.currentBlock().position();
            while (k + 1 < cells.size() && at >= starts[k + 1])
                ++k;
            // the text of a cell flows around the pictures of its own paragraphs
            FFloats = &cells[k].content.floats;
            place(it, widths[k], cells[k].content);
        }
        FFloats = outer;
        // a cell is as high as its pictures reach
        for (Table::Cell &cell : cells) {
            for (const FlowLayout::Float &f : cell.content.floats)
                cell.content.height = qMax(cell.content.height, f.Rect.bottom());
        }
    }

private:
    void place(QTextFrame::iterator &it, qreal width, Flow &flow)
    {
        Flow::Item item;
        item.y = flow.height;
        if (QTextFrame *child = it.currentFrame()) {
            if (auto *table = qobject_cast<QTextTable *>(child)) {
                item.table = layoutTable(table, width);
                item.height = item.table->height;
            } else {
                const QTextFrameFormat format = child->frameFormat();
                item.frame = std::make_unique<Flow>();
                item.frameX = format.leftMargin() + format.padding();
                layoutFrame(child,
                    qMax<qreal>(1, width - item.frameX - format.rightMargin() - format.padding()),
                    *item.frame);
                item.frameTop = format.topMargin() + format.padding();
                item.height
                    = item.frameTop + item.frame->height + format.padding() + format.bottomMargin();
            }
        } else {
            const QTextBlock block = it.currentBlock();
            if (!block.isValid() || !block.isVisible())
                return;
            if (isTableJoin(block)) {
                // it takes no room and holds no lines a cursor could be drawn in
                block.layout()->beginLayout();
                block.layout()->endLayout();
                flow.afterJoin = true;
                return;
            }
            item.para = layoutBlock(
                block, width, item.y, item.height, &flow == FRoot || FFloats != FRootFloats);
        }
        item.continuesTable
            = item.table && flow.afterJoin && !flow.items.empty() && flow.items.back().table;
        // text flows around floating pictures, a table or frame cannot: it starts below the
        // pictures it would cover
        if (item.table)
            item.y = clearOfFloats(
                item.y, item.height, item.table->x, item.table->x + item.table->width);
        else if (item.frame)
            item.y = clearOfFloats(item.y, item.height, item.frameX, width);
        flow.height = item.y;
        flow.afterJoin = false;
        flow.height += item.height;
        flow.items.push_back(std::move(item));
    }

    // Places the floating pictures of a paragraph whose box starts at top. In a table cell
    // the page's anchor is the cell's top.
    void addFloats(const QTextBlock &block, qreal top)
    {
        const bool inCell = FFloats != FRootFloats;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            const QTextImageFormat format = fragment.charFormat().toImageFormat();
            const ObjectPlacement placement = objectPlacement(format);
            if (!placement.floating())
                continue;
            const qreal pageTop = inCell ? 0 : this->pageTop(top);
            const qreal y
                = (placement.PageAnchor ? pageTop : top) + twipsToPx(placement.Top) * FScale;
            for (int i = 0; i < fragment.length(); ++i) {
                const QSizeF size = FOwner ? FOwner->imageSize(format)
                                           : pictureShownSize(format, [] { return QImage(); });
                const int position = fragment.position() + i;
                // one that would be cut by a page break starts the next page
                qreal at = y;
                if (FPages && !inCell) {
                    const auto moved = FPages->floatTops.find(position);
                    if (moved != FPages->floatTops.end())
                        at = qMax(at, moved->second);
                }
                FFloats->push_back(
                    { QRectF(QPointF(twipsToPx(placement.Left) * FScale, at), size * FScale),
                        position, format, placement });
            }
        }
    }

    // The top of the page that the top-level height top lies on: of the pages the last
    // layout was split into, or else of a whole number of page heights.
    qreal pageTop(qreal top) const
    {
        if (FPageHeight <= 0)
            return 0;
        if (!FPages || FPages->starts.empty())
            return std::floor(top / FPageHeight + Epsilon) * FPageHeight;
        const auto after
            = std::upper_bound(FPages->starts.begin(), FPages->starts.end(), top + Epsilon);
        return after == FPages->starts.begin() ? FPages->starts.front() : *(after - 1);
    }

    // The spaces of [left, right) that take text beside the floating pictures between the
    // heights top and bottom, left to right.
    std::vector<std::pair<qreal, qreal>> freeSpaces(
        qreal left, qreal right, qreal top, qreal bottom) const
    {
        std::vector<std::pair<qreal, qreal>> blocked;
        const qreal gap = FloatGap * FScale;
        for (const FlowLayout::Float &f : *FFloats) {
            if (f.Placement.Wrap == ObjectWrap::Through || f.Rect.bottom() <= top + Epsilon
                || f.Rect.top() >= bottom - Epsilon)
                continue;
            qreal from = f.Rect.left() - gap, to = f.Rect.right() + gap;
            if (f.Placement.Wrap == ObjectWrap::TopBottom) {
                from = -1e9;
                to = 1e9;
            } else if (f.Placement.Wrap == ObjectWrap::Largest) {
                if (from - left >= right - to)
                    to = 1e9;
                else
                    from = -1e9;
            }
            blocked.emplace_back(from, to);
        }
        std::sort(blocked.begin(), blocked.end());
        std::vector<std::pair<qreal, qreal>> spaces;
        const qreal least = MinTextPiece * FScale;
        qreal x = left;
        for (const auto &[from, to] : blocked) {
            if (from - x >= least)
                spaces.emplace_back(x, qMin(from, right));
            x = qMax(x, to);
            if (x >= right)
                break;
        }
        if (right - x >= least)
            spaces.emplace_back(x, right);
        return spaces;
    }

    // The top at or below top from which a box of the height that spans [left, right)
    // covers no floating picture (those behind or in front of the text aside).
    qreal clearOfFloats(qreal top, qreal height, qreal left, qreal right) const
    {
        const qreal gap = FloatGap * FScale;
        for (bool moved = true; moved;) {
            moved = false;
            for (const FlowLayout::Float &f : *FFloats) {
                if (f.Placement.Wrap == ObjectWrap::Through || f.Rect.bottom() <= top + Epsilon
                    || f.Rect.top() >= top + qMax<qreal>(height, Epsilon) - Epsilon)
                    continue;
                const bool beside = f.Placement.Wrap != ObjectWrap::TopBottom
                    && (f.Rect.right() + gap <= left + Epsilon
                        || f.Rect.left() - gap >= right - Epsilon);
                if (beside)
                    continue;
                top = f.Rect.bottom() + gap;
                moved = true;
            }
        }
        return top;
    }

    // The lowest bottom of the floating pictures that reach into the heights from top.
    qreal nextFloatBottom(qreal top) const
    {
        qreal next = 1e9;
        for (const FlowLayout::Float &f : *FFloats) {
            if (f.Placement.Wrap != ObjectWrap::Through && f.Rect.bottom() > top + Epsilon)
                next = qMin(next, f.Rect.bottom());
        }
        return next;
    }

    // Lays one line at width, splitting the next word where it allows.
    void setLine(
        QTextLayout *layout, QTextLine &line, qreal width, const QTextBlock &block, Para &para)
    {
        line.setLineWidth(width);
        if (FHyphenation && hyphenateLine(layout, line, width, block, FOwner))
            para.hyphenated.push_back(line.lineNumber());
    }

    std::unique_ptr<Para> layoutBlock(
        const QTextBlock &block, qreal width, qreal top, qreal &height, bool root)
    {
        auto para = std::make_unique<Para>();
        para->block = block;
        const QTextBlockFormat format = block.blockFormat();
        qreal left = format.leftMargin() + format.indent() * FDocument->indentWidth();
        if (QTextList *list = block.textList()) {
            const QTextListFormat listFormat = list->format();
            left += listFormat.indent() * FDocument->indentWidth();
            const QString text = list->itemText(block);
            para->marker = text.isEmpty() ? bulletFor(listFormat.style()) : text;
        }
        left *= FScale;
        const qreal right = format.rightMargin() * FScale;
        const qreal topMargin = format.topMargin() * FScale;
        const qreal bottomMargin = format.bottomMargin() * FScale;
        for (int s = 0; s < 4; ++s)
            para->edges[s] = edgeFrom(format, Side(s), FScale);
        const qreal inL = para->edges[0].Width, inT = para->edges[1].Width;
        const qreal inR = para->edges[2].Width, inB = para->edges[3].Width;
        const qreal textWidth = qMax<qreal>(1, width - left - right - inL - inR);

        QTextOption option = FDocument->defaultTextOption();
        Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
        option.setAlignment(align ? align : Qt::AlignLeft);
        option.setTabs(format.tabPositions());
        option.setUseDesignMetrics(true);
        QTextLayout *layout = block.layout();
        layout->setTextOption(option);
        layout->setPosition(QPointF());
        if (root)
            addFloats(block, top + topMargin);
        // where the text starts in the flow: the floating pictures are placed in it. The
        // text layout's origin is the flow's left edge (a line's x holds the indent), so
        // that tab stops count from there.
        const QPointF origin(left + inL, top + topMargin + inT);
        const bool beside = root && !FFloats->empty();
        layout->beginLayout();
        qreal y = 0;
        bool first = true;
        QTextLine line = layout->createLine();
        while (line.isValid()) {
            line.setLeadingIncluded(true);
            const qreal indent = first ? format.textIndent() * FScale : 0;
            const qreal full = qMax<qreal>(1, textWidth - indent);
            setLine(layout, line, full, block, *para);
            qreal advance = lineAdvance(line, format, FScale);
            if (!beside) {
                line.setPosition(QPointF(origin.x() + indent, y));
                y += advance;
                first = false;
                line = layout->createLine();
                continue;
            }
            const qreal from = origin.x() + indent;
            auto spaces = freeSpaces(from, from + full, origin.y() + y, origin.y() + y + advance);
            if (spaces.empty()) {
                // nothing beside the picture: the text goes on below it
                const qreal below = nextFloatBottom(origin.y() + y) - origin.y();
                if (below > y && below < 1e8) {
                    y = below;
                    continue;
                }
                spaces.emplace_back(from, from + full); // a column too narrow for any rule
            }
            // the line's text fills the spaces beside the pictures left to right
            for (size_t k = 0; k < spaces.size() && line.isValid(); ++k) {
                if (k > 0) {
                    line = layout->createLine();
                    if (!line.isValid())
                        break;
                    line.setLeadingIncluded(true);
                }
                if (!para->hyphenated.empty() && para->hyphenated.back() == line.lineNumber())
                    para->hyphenated.pop_back();
                setLine(layout, line, spaces[k].second - spaces[k].first, block, *para);
                line.setPosition(QPointF(spaces[k].first, y));
                advance = qMax(advance, lineAdvance(line, format, FScale));
            }
            y += advance;
            first = false;
            if (line.isValid())
                line = layout->createLine();
        }
        layout->endLayout();

        para->box
            = QRectF(left, top + topMargin, qMax<qreal>(0, width - left - right), y + inT + inB);
        para->textPos = QPointF(0, para->box.top() + inT);
        para->markerRight = origin.x() - 4 * FScale;
        height = topMargin + para->box.height() + bottomMargin;
        return para;
    }

    std::unique_ptr<Table> layoutTable(QTextTable *table, qreal available)
    {
        auto box = std::make_unique<Table>();
        box->table = table;
        const QTextTableFormat format = table->format();
        const int rows = table->rows();
        const int columns = table->columns();
        const bool collapse = format.borderCollapse();
        const qreal spacing = collapse ? 0 : qMax<qreal>(0, format.cellSpacing()) * FScale;
        box->border = collapse ? 0 : qMax<qreal>(0, format.border()) * FScale;
        box->outerFrame = box->border > 0;
        box->borderBrush = format.borderBrush();
        box->background = format.background();
        const qreal marginL = format.leftMargin() * FScale;
        const qreal room = qMax<qreal>(1, available - marginL - format.rightMargin() * FScale);
        const std::vector<qreal> widths = tableColumnWidths(table, available, FScale);
        std::vector<qreal> columnX(columns + 1, 0);
        qreal x = box->border + spacing;
        for (int c = 0; c < columns; ++c) {
            columnX[c] = x;
            x += widths[c] + spacing;
        }
        columnX[columns] = x;
        box->width = x + box->border;
        box->x = marginL;
        if (format.alignment() & Qt::AlignHCenter)
            box->x = marginL + qMax<qreal>(0, (room - box->width) / 2);
        else if (format.alignment() & Qt::AlignRight)
            box->x = marginL + qMax<qreal>(0, room - box->width);

        // Cells and the heights they need.
        box->rowHeight.assign(rows, 0);
        std::vector<qreal> exact(rows, 0);
        std::vector<int> starts;
        std::vector<qreal> contentWidths;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid() || !cellStartsAt(table, cell, r, c))
                    continue;
                Table::Cell out;
                out.row = r;
                out.column = c;
                out.filler = isEmptyFiller(cell);
                out.rowSpan = qMax(1, cell.rowSpan());
                const int lastColumn = qMin(columns, c + qMax(1, cell.columnSpan()));
                const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                for (int s = 0; s < 4; ++s)
                    out.edges[s] = cellEdge(cellFormat, format, Side(s), FScale);
                const QMarginsF inset = cellInsets(cellFormat, format, FScale);
                const qreal insetL = inset.left(), insetT = inset.top();
                const qreal insetR = inset.right(), insetB = inset.bottom();
                const qreal cellWidth = columnX[lastColumn] - spacing - columnX[c];
                starts.push_back(cell.firstPosition());
                contentWidths.push_back(qMax<qreal>(1, cellWidth - insetL - insetR));
                out.rect = QRectF(columnX[c], 0, cellWidth, 0);
                out.contentPos = QPointF(columnX[c] + insetL, insetT);
                out.background = cellFormat.background();
                out.backgroundImage = cellFormat.stringProperty(Prop::CellBackgroundImage);
                out.need = insetT + insetB; // and the content's height, below
                out.valign = cellFormat.verticalAlignment();
                const int rowHeight = FRowHeights ? cellFormat.intProperty(Prop::RowHeight) : 0;
                if (rowHeight < 0)
                    exact[r] = qMax(exact[r], twipsToPx(-rowHeight) * FScale);
                else if (rowHeight > 0)
                    box->rowHeight[r] = qMax(box->rowHeight[r], twipsToPx(rowHeight) * FScale);
                box->cells.push_back(std::move(out));
            }
        }
        layoutCells(table, starts, contentWidths, box->cells);
        for (Table::Cell &cell : box->cells) {
            cell.need += cell.content.height;
            if (cell.rowSpan == 1)
                box->rowHeight[cell.row] = qMax(box->rowHeight[cell.row], cell.need);
        }
        for (int r = 0; r < rows; ++r) {
            if (exact[r] > 0)
                box->rowHeight[r] = exact[r];
        }
        std::vector<const Table::Cell *> spanning;
        for (const Table::Cell &cell : box->cells) {
            if (cell.rowSpan > 1)
                spanning.push_back(&cell);
        }
        box->rowTop.assign(rows, 0);
        qreal y = format.topMargin() * FScale + box->border + spacing;
        for (int r = 0; r < rows; ++r) {
            // A cell spanning rows makes its last row as high as it still needs.
            for (const Table::Cell *spanned : spanning) {
                const Table::Cell &cell = *spanned;
                if (qMin(rows - 1, cell.row + cell.rowSpan - 1) != r)
                    continue;
                const qreal have = y - box->rowTop[cell.row];
                box->rowHeight[r] = qMax(box->rowHeight[r], cell.need - have);
            }
            box->rowTop[r] = y;
            y += box->rowHeight[r] + spacing;
        }
        box->height = y + box->border + format.bottomMargin() * FScale;

        for (Table::Cell &cell : box->cells) {
            const int last = qMin(rows - 1, cell.row + cell.rowSpan - 1);
            const qreal top = box->rowTop[cell.row];
            const qreal height = box->rowTop[last] + box->rowHeight[last] - top;
            cell.clip = exact[cell.row] > 0 && cell.need > height + Epsilon;
            qreal shift = 0;
            if (cell.valign == QTextCharFormat::AlignMiddle)
                shift = qMax<qreal>(0, (height - cell.need) / 2);
            else if (cell.valign == QTextCharFormat::AlignBottom)
                shift = qMax<qreal>(0, height - cell.need);
            cell.rect.moveTop(top);
            cell.rect.setHeight(height);
            cell.contentPos.ry() += top + shift;
        }

        box->headingRows = format.headerRowCount() < rows ? qMax(0, format.headerRowCount()) : 0;
        return box;
    }

    QTextDocument *FDocument;
    const PrintDocumentLayout *FOwner;
    qreal FScale;
    bool FRowHeights;
    const Flow *FRoot;
    // the floating pictures the text being laid out flows around: the top level's, or
    // those of the table cell at hand
    std::vector<FlowLayout::Float> *FFloats;
    std::vector<FlowLayout::Float> *FRootFloats = FFloats;
    qreal FPageHeight;
    bool FHyphenation;
    const FlowLayout::Pages *FPages;
};

// ---------------------------------------------------------------------------------------------
// Drawing

class Drawer
{
public:
    Drawer(QPainter *painter, QTextDocument *document,
        const QAbstractTextDocumentLayout::PaintContext *context = nullptr)
        : FPainter(painter)
        , FLayout(dynamic_cast<PrintDocumentLayout *>(document->documentLayout()))
        , FDevice(document->documentLayout()->paintDevice())
        , FContext(context)
    {
    }

    void drawFlow(const Flow &flow, const QPointF &origin)
    {
        for (const Flow::Item &item : flow.items)
            drawItem(item, origin);
    }

    void drawItem(const Flow::Item &item, const QPointF &origin, const QRectF &clip = QRectF())
    {
        if (item.para)
            drawPara(*item.para, origin, clip);
        else if (item.table)
            drawRows(
                *item.table, origin + QPointF(0, item.y), 0, int(item.table->rowTop.size()) - 1);
        else if (item.frame)
            drawFlow(*item.frame, origin + QPointF(item.frameX, item.y + item.frameTop));
    }

    void drawPara(const Para &para, const QPointF &origin, const QRectF &clip)
    {
        const QRectF box = para.box.translated(origin);
        const QBrush background = para.block.blockFormat().background();
        if (background.style() != Qt::NoBrush)
            FPainter->fillRect(box, background);
        if (!para.marker.isEmpty() && para.block.layout()->lineCount() > 0) {
            QTextLayout marker(para.marker, para.block.charFormat().font(), FDevice);
            marker.beginLayout();
            QTextLine line = marker.createLine();
            marker.endLayout();
            const QTextLine first = para.block.layout()->lineAt(0);
            const QPointF at = origin
                + QPointF(para.markerRight - line.naturalTextWidth(),
                    para.textPos.y() + first.y() + first.ascent() - line.ascent());
            FPainter->setPen(Qt::black);
            marker.draw(FPainter, at);
        }
        FPainter->setPen(Qt::black);
        // the text layout may be positioned for a view: draw it at its place in the flow
        const QTextLayout *layout = para.block.layout();
        layout->draw(
            FPainter, origin + para.textPos - layout->position(), selections(para.block), clip);
        for (int index : para.hyphenated)
            drawHyphen(para, index, origin + para.textPos);
        drawEdges(FPainter, box, para.edges);
    }

    // The hyphen after the part of a split word that ends a line.
    void drawHyphen(const Para &para, int index, const QPointF &at)
    {
        const QTextLine line = para.block.layout()->lineAt(index);
        if (!line.isValid())
            return;
        const int end = line.textStart() + line.textLength();
        const QTextCharFormat format = formatAt(para.block, end - 1);
        QTextLayout hyphen(QStringLiteral("-"), format.font(), FDevice);
        hyphen.beginLayout();
        QTextLine part = hyphen.createLine();
        hyphen.endLayout();
        const QBrush brush = format.foreground();
        FPainter->setPen(brush.style() == Qt::NoBrush ? QColor(Qt::black) : brush.color());
        hyphen.draw(
            FPainter, at + QPointF(line.cursorToX(end), line.y() + line.ascent() - part.ascent()));
    }

    // The parts of the context's selections that lie in a block, for its text layout.
    QList<QTextLayout::FormatRange> selections(const QTextBlock &block) const
    {
        QList<QTextLayout::FormatRange> ranges;
        if (!FContext)
            return ranges;
        const int start = block.position(), end = start + block.length();
        for (const auto &selection : FContext->selections) {
            // a selection across table cells selects whole cells: their text as a whole
            if (selection.cursor.hasComplexSelection()) {
                if (cellSelected(selection.cursor, block.position())) {
                    QTextLayout::FormatRange range;
                    range.start = 0;
                    range.length = block.length();
                    range.format = selection.format;
                    ranges.append(range);
                }
                continue;
            }
            const int from = qMax(start, selection.cursor.selectionStart());
            const int to = qMin(end, selection.cursor.selectionEnd());
            if (to <= from)
                continue;
            QTextLayout::FormatRange range;
            range.start = from - start;
            range.length = to - from;
            range.format = selection.format;
            ranges.append(range);
        }
        return ranges;
    }

    // True when position lies in a cell of the block of cells a selection across table
    // cells takes (the cursor's table, not one nested in its cells).
    static bool cellSelected(const QTextCursor &cursor, int position)
    {
        QTextTable *table = cursor.currentTable();
        if (!table)
            return false;
        int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
        cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
        const QTextTableCell cell = table->cellAt(position);
        return cell.isValid() && rows > 0 && columns > 0 && cell.row() >= firstRow
            && cell.row() < firstRow + rows && cell.column() >= firstColumn
            && cell.column() < firstColumn + columns;
    }

    // The background of the cells of a selection across table cells, as a view shows it.
    void drawCellSelection(const Table &table, const Table::Cell &cell, const QRectF &rect)
    {
        if (!FContext || cell.filler)
            return;
        for (const auto &selection : FContext->selections) {
            if (!selection.cursor.hasComplexSelection()
                || selection.cursor.currentTable() != table.table)
                continue;
            const QTextTableCell at = table.table->cellAt(cell.row, cell.column);
            if (!at.isValid() || !cellSelected(selection.cursor, at.firstPosition()))
                continue;
            const QBrush brush = selection.format.background();
            if (brush.style() != Qt::NoBrush)
                FPainter->fillRect(rect, brush);
        }
    }

    // The floating pictures of a table cell behind or in front of its text.
    void drawCellFloats(const Flow &content, const QPointF &origin, bool behind)
    {
        for (const FlowLayout::Float &f : content.floats) {
            if (f.Placement.Behind == behind)
                drawFloat(f, origin);
        }
    }

    // A floating picture at its place, shifted by origin.
    void drawFloat(const FlowLayout::Float &f, const QPointF &origin)
    {
        const QImage image = FLayout ? FLayout->image(f.Format.name()) : QImage();
        if (!image.isNull())
            FPainter->drawImage(f.Rect.translated(origin), image);
    }

    // Rows [first, last] of a table whose top-left is origin (the table's own y is 0).
    void drawRows(
        const Table &table, const QPointF &origin, int first, int last, qreal rowShift = 0)
    {
        if (first > last)
            return;
        const QPointF at = origin + QPointF(table.x, rowShift);
        const qreal top = table.bandTop(first), bottom = table.bandBottom(last);
        if (table.background.style() != Qt::NoBrush)
            FPainter->fillRect(
                QRectF(at.x(), at.y() + top, table.width, bottom - top), table.background);
        // the cells are in row order
        auto cell = std::lower_bound(table.cells.begin(), table.cells.end(), first,
            [](const Table::Cell &c, int row) { return c.row < row; });
        for (; cell != table.cells.end() && cell->row <= last; ++cell)
            drawCell(table, *cell, at);
        if (table.outerFrame) {
            const QColor color = table.borderBrush.style() == Qt::NoBrush
                ? QColor(Qt::darkGray)
                : table.borderBrush.color();
            const qreal half = table.border / 2;
            const QRectF frame(at.x() + half, at.y() + top + half, table.width - table.border,
                bottom - top - table.border);
            Edge edge { table.border, btSingle, color };
            const Edge edges[4] = { edge, edge, edge, edge };
            drawEdges(FPainter, frame, edges);
        }
    }

    void drawCell(const Table &table, const Table::Cell &cell, const QPointF &at)
    {
        const QRectF rect = cell.rect.translated(at);
        if (cell.background.style() != Qt::NoBrush)
            FPainter->fillRect(rect, cell.background);
        drawCellSelection(table, cell, rect);
        if (!cell.backgroundImage.isEmpty() && FLayout) {
            const QImage picture = FLayout->image(cell.backgroundImage);
            if (!picture.isNull()) {
                // Centred at its own size (its resolution gives it, in layout pixels of
                // 1/96 inch), shrunk to the cell when larger.
                const qreal perPixel = FLayout->scale()
                    * (picture.dotsPerMeterX() > 0 ? PixelsPerMetre / picture.dotsPerMeterX()
                                                   : 1.0);
                QSizeF size = QSizeF(picture.size()) * perPixel;
                if (size.width() > rect.width() || size.height() > rect.height())
                    size.scale(rect.size(), Qt::KeepAspectRatio);
                QRectF target(QPointF(), size);
                target.moveCenter(rect.center());
                FPainter->drawImage(target, picture);
            }
        }
        if (cell.clip) {
            FPainter->save();
            FPainter->setClipRect(rect, Qt::IntersectClip);
        }
        drawCellFloats(cell.content, at + cell.contentPos, true);
        drawFlow(cell.content, at + cell.contentPos);
        drawCellFloats(cell.content, at + cell.contentPos, false);
        if (cell.clip)
            FPainter->restore();
        drawEdges(FPainter, rect, cell.edges);
    }

private:
    QPainter *FPainter;
    PrintDocumentLayout *FLayout; // null on documents without our layout
    QPaintDevice *FDevice;
    const QAbstractTextDocumentLayout::PaintContext *FContext;
};

} // namespace

// ---------------------------------------------------------------------------------------------

std::vector<qreal> tableColumnWidths(const QTextTable *table, qreal available, qreal scale)
{
    const QTextTableFormat format = table->format();
    const int columns = table->columns();
    const bool collapse = format.borderCollapse();
    const qreal spacing = collapse ? 0 : qMax<qreal>(0, format.cellSpacing()) * scale;
    const qreal border = collapse ? 0 : qMax<qreal>(0, format.border()) * scale;
    const qreal outer = 2 * border + (columns + 1) * spacing;

    // Fixed and percentage columns first, the others share the rest.
    // as in Qt's own layout, columns without a constraint are free ones
    QList<QTextLength> constraints = format.columnWidthConstraints();
    constraints.resize(columns);
    // a fixed length is zoomed, a percentage is of the zoomed room
    const auto length = [scale](const QTextLength &l, qreal of) {
        return l.type() == QTextLength::FixedLength ? l.rawValue() * scale : l.value(of);
    };
    const qreal room
        = qMax<qreal>(1, available - (format.leftMargin() + format.rightMargin()) * scale);
    qreal tableWidth = room;
    const QTextLength widthConstraint = format.width();
    if (widthConstraint.type() != QTextLength::VariableLength)
        tableWidth = length(widthConstraint, room);
    std::vector<qreal> widths(columns, 0);
    qreal taken = 0;
    int variable = 0;
    for (int c = 0; c < columns; ++c) {
        if (constraints[c].type() == QTextLength::VariableLength) {
            ++variable;
            continue;
        }
        widths[c] = length(constraints[c], tableWidth - outer);
        taken += widths[c];
    }
    const qreal share = variable ? qMax<qreal>(1, (tableWidth - outer - taken) / variable) : 0;
    for (int c = 0; c < columns; ++c) {
        if (constraints[c].type() == QTextLength::VariableLength)
            widths[c] = share;
    }
    return widths;
}

qreal cellContentWidth(
    const QTextTable *table, const QTextTableCell &cell, qreal available, qreal scale)
{
    const std::vector<qreal> widths = tableColumnWidths(table, available, scale);
    const QTextTableFormat format = table->format();
    const qreal spacing
        = format.borderCollapse() ? 0 : qMax<qreal>(0, format.cellSpacing()) * scale;
    qreal width = 0;
    const int last = qMin(int(widths.size()), cell.column() + qMax(1, cell.columnSpan()));
    for (int c = cell.column(); c < last; ++c)
        width += widths[c] + (c > cell.column() ? spacing : 0);
    const QMarginsF inset = cellInsets(cell.format().toTableCellFormat(), format, scale);
    return qMax<qreal>(1, width - inset.left() - inset.right());
}

FlowLayout::FlowLayout() = default;
FlowLayout::~FlowLayout() = default;

void FlowLayout::layout(QTextDocument *document, qreal width, bool rowHeights)
{
    Q_ASSERT(dynamic_cast<PrintDocumentLayout *>(document->documentLayout()));
    FDocument = document;
    FWidth = width;
    FRowHeights = rowHeights;
    FPages = {};
    layoutPass();
    if (FPageHeight <= 0)
        return;
    // Pictures anchored to a page lie on the page their paragraph starts on, and one that a
    // page break would cut starts the next page: lay out again with the pages found until
    // they hold.
    const auto *owner = dynamic_cast<const PrintDocumentLayout *>(document->documentLayout());
    const qreal pageHeight = FPageHeight * (owner ? owner->scale() : 1.0);
    for (int round = 1; round < MaxPageRounds && !FFloats.empty(); ++round) {
        const std::vector<PageBand> pages = breakIntoPages(*this, pageHeight);
        Pages next;
        next.floatTops = FPages.floatTops;
        for (const PageBand &page : pages)
            next.starts.push_back(page.start);
        for (const Float &f : FFloats) {
            if (f.Placement.PageAnchor || f.Rect.height() > pageHeight + Epsilon)
                continue;
            const auto after
                = std::upper_bound(next.starts.begin(), next.starts.end(), f.Rect.top() + Epsilon);
            const size_t page
                = after == next.starts.begin() ? 0 : size_t(after - next.starts.begin()) - 1;
            if (page + 1 < pages.size() && f.Rect.bottom() > pages[page].end + Epsilon) {
                qreal &top = next.floatTops[f.Position];
                top = qMax(top, pages[page + 1].start);
            }
        }
        const bool anchored = std::any_of(
            FFloats.begin(), FFloats.end(), [](const Float &f) { return f.Placement.PageAnchor; });
        if (next.floatTops == FPages.floatTops && (!anchored || next.starts == FPages.starts))
            break;
        FPages = std::move(next);
        layoutPass();
    }
}

void FlowLayout::layoutPass()
{
    FRoot = std::make_unique<Flow>();
    FFloats.clear();
    Layouter(FDocument, FRowHeights, FRoot.get(), FFloats, FPageHeight, FHyphenation, &FPages)
        .layoutFrame(FDocument->rootFrame(), FWidth, *FRoot);
    placeBlocks(*FRoot, FOrigin);
    collectUnits();
}

void FlowLayout::placeBlocks(const Flow &flow, const QPointF &origin, size_t from, size_t to) const
{
    for (size_t i = from; i < qMin(to, flow.items.size()); ++i) {
        const Flow::Item &item = flow.items[i];
        if (item.para) {
            item.para->block.layout()->setPosition(origin + item.para->textPos);
        } else if (item.table) {
            const QPointF at = origin + QPointF(item.table->x, item.y);
            for (const Table::Cell &cell : item.table->cells)
                placeBlocks(cell.content, at + cell.contentPos);
        } else if (item.frame) {
            placeBlocks(*item.frame, origin + QPointF(item.frameX, item.y + item.frameTop));
        }
    }
}

namespace {

void collectFloats(const Flow &flow, const QPointF &origin, std::vector<FlowLayout::Float> &out)
{
    for (const FlowLayout::Float &f : flow.floats) {
        out.push_back(f);
        out.back().Rect.translate(origin);
    }
    for (const Flow::Item &item : flow.items) {
        if (item.table) {
            const QPointF at = origin + QPointF(item.table->x, item.y);
            for (const Table::Cell &cell : item.table->cells)
                collectFloats(cell.content, at + cell.contentPos, out);
        } else if (item.frame) {
            collectFloats(*item.frame, origin + QPointF(item.frameX, item.y + item.frameTop), out);
        }
    }
}

} // namespace

std::vector<FlowLayout::Float> FlowLayout::allFloats() const
{
    std::vector<Float> out;
    for (const Float &f : FFloats) {
        out.push_back(f);
        out.back().Rect.translate(FOrigin);
    }
    if (FRoot)
        collectFloats(*FRoot, FOrigin, out);
    return out;
}

bool FlowLayout::partsRelayable(const QTextDocument *document) const
{
    // on pages, text that moves may move the pictures to other pages
    return FRoot && FDocument && document == FDocument && !(FPageHeight > 0 && !FFloats.empty());
}

bool FlowLayout::relayoutBlock(const QTextBlock &block)
{
    if (!partsRelayable(block.document()))
        return false;
    auto found = std::find_if(FRoot->items.begin(), FRoot->items.end(),
        [&](const Flow::Item &item) { return item.para && item.para->block == block; });
    if (found == FRoot->items.end())
        return false;
    const int start = block.position(), end = start + block.length();
    // the pictures placed before the paragraph, as the whole layout had them when it came
    // to it; one of its own may have changed: that moves text elsewhere too
    std::vector<Float> before;
    for (const Float &f : FFloats) {
        if (f.Position >= start && f.Position < end)
            return false;
        if (f.Position < start)
            before.push_back(f);
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().isValid() && objectPlacement(it.fragment().charFormat()).floating())
            return false;
    }
    Flow::Item &item = *found;
    qreal height = 0;
    std::unique_ptr<Para> para
        = Layouter(FDocument, FRowHeights, FRoot.get(), FFloats, FPageHeight, FHyphenation, &FPages)
              .relayout(block, FWidth, item.y, height, before);
    const qreal delta = height - item.height;
    if (qAbs(delta) > Epsilon) {
        // what follows moves: pictures that lie there would wrap other text
        for (const Float &f : FFloats) {
            if (f.Position >= end || f.Rect.bottom() > item.y + Epsilon)
                return false;
        }
    }
    item.para = std::move(para);
    item.height = height;
    moveFollowers(size_t(found - FRoot->items.begin()), delta);
    return true;
}

bool FlowLayout::relayoutTable(QTextTable *table)
{
    if (!table || !partsRelayable(table->document()))
        return false;
    auto found = std::find_if(FRoot->items.begin(), FRoot->items.end(),
        [&](const Flow::Item &item) { return item.table && item.table->table == table; });
    if (found == FRoot->items.end())
        return false;
    Flow::Item &item = *found;
    std::unique_ptr<Table> box
        = Layouter(FDocument, FRowHeights, FRoot.get(), FFloats, FPageHeight, FHyphenation, &FPages)
              .relayout(table, FWidth);
    const qreal delta = box->height - item.height;
    // what follows moves: pictures that lie there would wrap other text
    if (qAbs(delta) > Epsilon) {
        for (const Float &f : FFloats) {
            if (f.Position > table->firstPosition() || f.Rect.bottom() > item.y + Epsilon)
                return false;
        }
    }
    item.height = box->height;
    item.table = std::move(box);
    moveFollowers(size_t(found - FRoot->items.begin()), delta);
    return true;
}

void FlowLayout::moveFollowers(size_t index, qreal delta)
{
    if (qAbs(delta) > Epsilon) {
        for (size_t i = index + 1; i < FRoot->items.size(); ++i) {
            Flow::Item &next = FRoot->items[i];
            next.y += delta;
            if (next.para) {
                next.para->box.translate(0, delta);
                next.para->textPos.ry() += delta;
            }
        }
        FRoot->height += delta;
        placeBlocks(*FRoot, FOrigin, index);
    } else {
        placeBlocks(*FRoot, FOrigin, index, index + 1);
    }
    // the units and the table list point into the items
    collectUnits();
}

qreal FlowLayout::height() const
{
    if (!FRoot)
        return 0;
    qreal height = FRoot->height;
    for (const Float &f : FFloats)
        height = qMax(height, f.Rect.bottom());
    return height;
}

void FlowLayout::collectUnits()
{
    FUnits.clear();
    FTables.clear();
    bool breakPending = false;
    for (const Flow::Item &item : FRoot->items) {
        if (item.para) {
            const QTextBlockFormat format = item.para->block.blockFormat();
            const QTextLayout *layout = item.para->block.layout();
            const int lines = layout->lineCount();
            const bool together = format.nonBreakableLines() || lines <= 3;
            const qreal textTop = item.para->textPos.y();
            for (int i = 0; i < lines; ++i) {
                Unit unit;
                unit.top = i == 0 ? item.y : textTop + layout->lineAt(i).y();
                unit.bottom
                    = i + 1 == lines ? item.y + item.height : textTop + layout->lineAt(i + 1).y();
                // Keep at least two lines of a paragraph on each side of a break.
                unit.keepWithNext = i + 1 < lines ? (together || i == 0 || i + 2 == lines)
                                                  : format.boolProperty(Prop::KeepWithNext);
                unit.breakBefore = i == 0
                    && (breakPending
                        || (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore));
                unit.table = -1;
                unit.headingRow = false;
                FUnits.push_back(unit);
            }
            breakPending = format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter;
            if (lines == 0)
                FUnits.push_back({ item.y, item.y + item.height, false, false, -1, false });
        } else if (item.table) {
            const Table &table = *item.table;
            const int index = int(FTables.size());
            FTables.push_back(&table);
            const QTextTableFormat format = table.table->format();
            const int rows = int(table.rowTop.size());
            std::vector<bool> keep(rows, false), breakBefore(rows, false);
            std::vector<int> spanEnd(rows, 0);
            for (int r = 0; r < rows; ++r)
                spanEnd[r] = r;
            for (const Table::Cell &cell : table.cells) {
                const int r = cell.row;
                spanEnd[r] = qMax(spanEnd[r], qMin(rows - 1, r + cell.rowSpan - 1));
            }
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < table.table->columns(); ++c) {
                    const QTextTableCell cell = table.table->cellAt(r, c);
                    if (!cell.isValid() || (r > 0 && table.table->cellAt(r - 1, c) == cell))
                        continue;
                    const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                    if (cellFormat.boolProperty(Prop::RowKeepWithNext))
                        keep[r] = true;
                    // (a cursor there would also lay out the block to find its x)
                    const QTextBlock block = FDocument->findBlock(cell.firstPosition());
                    if ((block.blockFormat().pageBreakPolicy()
                            & QTextFormat::PageBreak_AlwaysBefore)
                        || (cellFormat.intProperty(QTextFormat::PageBreakPolicy)
                            & QTextFormat::PageBreak_AlwaysBefore))
                        breakBefore[r] = true;
                }
            }
            if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                breakBefore[0] = true;
            int r = 0;
            while (r < rows) {
                int last = r;
                for (int k = r; k <= last; ++k)
                    last = qMax(last, spanEnd[k]);
                Unit unit;
                unit.top = item.y + table.bandTop(r);
                unit.bottom = item.y + table.bandBottom(last);
                unit.headingRow = last < table.headingRows;
                unit.keepWithNext = keep[last] || unit.headingRow;
                unit.breakBefore = breakBefore[r] || (r == 0 && breakPending);
                unit.table = index;
                FUnits.push_back(unit);
                r = last + 1;
            }
            breakPending = format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter;
        } else {
            FUnits.push_back({ item.y, item.y + item.height, false, breakPending, -1, false });
            breakPending = false;
        }
    }
}

void FlowLayout::drawBand(QPainter *painter, const QPointF &origin, qreal bandTop, qreal bandBottom,
    const QAbstractTextDocumentLayout::PaintContext *context) const
{
    if (!FRoot)
        return;
    Drawer drawer(painter, FDocument, context);
    const QPointF shift = origin - QPointF(0, bandTop);
    // the pictures behind the text first, those in front of it last
    auto drawFloats = [&](bool behind) {
        const QRectF band(origin.x() - 1e4, origin.y(), 2e4, bandBottom - bandTop);
        for (const Float &f : FFloats) {
            if (f.Placement.Behind != behind || f.Rect.bottom() <= bandTop + Epsilon
                || f.Rect.top() >= bandBottom - Epsilon)
                continue;
            painter->save();
            painter->setClipRect(band, Qt::IntersectClip);
            drawer.drawFloat(f, shift);
            painter->restore();
        }
    };
    drawFloats(true);
    for (const Flow::Item &item : FRoot->items) {
        const qreal top = item.y, bottom = item.y + item.height;
        if (bottom <= bandTop + Epsilon || top >= bandBottom - Epsilon)
            continue;
        const bool inside = top >= bandTop - Epsilon && bottom <= bandBottom + Epsilon;
        if (item.table) {
            const Table &table = *item.table;
            // The rows' bands follow each other down the table: the rows in the band are
            // found by halving, not by a walk over all rows on every page.
            const int rows = int(table.rowTop.size());
            // the first row that reaches into the band, and the first one below it
            // pred holds for a leading run of [from, to): the first index where it does not.
            const auto firstWhere = [](int from, int to, const auto &pred) {
                while (from < to) {
                    const int middle = from + (to - from) / 2;
                    if (pred(middle))
                        from = middle + 1;
                    else
                        to = middle;
                }
                return from;
            };
            const int above = firstWhere(
                0, rows, [&](int r) { return top + table.bandBottom(r) <= bandTop + Epsilon; });
            const int reached = firstWhere(
                above, rows, [&](int r) { return top + table.bandTop(r) < bandBottom - Epsilon; });
            const int first = above < reached ? above : rows;
            const int last = above < reached ? reached - 1 : -1;
            // A row taller than a page is cut where the page ends.
            const bool cut = first <= last
                && (top + table.bandTop(first) < bandTop - Epsilon
                    || top + table.bandBottom(last) > bandBottom + Epsilon);
            if (cut) {
                painter->save();
                painter->setClipRect(
                    QRectF(origin.x() - 1e4, origin.y(), 2e4, bandBottom - bandTop),
                    Qt::IntersectClip);
            }
            drawer.drawRows(table, shift + QPointF(0, top), first, last);
            if (cut)
                painter->restore();
        } else if (inside) {
            drawer.drawItem(item, shift);
        } else {
            const QRectF band(origin.x() - 1e4, origin.y(), 2e4, bandBottom - bandTop);
            painter->save();
            painter->setClipRect(band, Qt::IntersectClip);
            drawer.drawItem(item, shift, band.adjusted(0, 0.5, 0, -0.5));
            painter->restore();
        }
    }
    drawFloats(false);
}

namespace {

// The text a picture stands for: the alternative text or title the picture was given, or
// the name it was stored under unless that is one the document made up.
QString pictureText(const QTextImageFormat &format)
{
    for (const int id : { int(QTextFormat::ImageAltText), int(QTextFormat::ImageTitle) }) {
        const QString text = format.stringProperty(id).trimmed();
        if (!text.isEmpty())
            return text;
    }
    static const QRegularExpression madeUp(QStringLiteral("^richimage\\d+$"));
    const QString name = format.name();
    return name.contains(madeUp) ? QString() : QFileInfo(name).fileName();
}

class StructureWalk
{
public:
    StructureWalk(const PrintDocumentLayout *layout, const std::vector<FlowLayout::Float> &floats,
        std::vector<FlowLayout::Element> &out)
        : FLayout(layout)
        , FFloats(floats)
        , FOut(out)
    {
    }

    void flow(const Flow &flow, QPointF origin, int parent)
    {
        // the parts of a table that was split where its rows change their cell edges make
        // one Table element
        int openTable = -1;
        for (const Flow::Item &item : flow.items) {
            if (item.table) {
                openTable = table(*item.table, origin + QPointF(0, item.y), parent,
                    item.continuesTable ? openTable : -1);
                continue;
            }
            openTable = -1;
            if (item.para)
                para(*item.para, origin, parent, flow);
            else if (item.frame)
                this->flow(
                    *item.frame, origin + QPointF(item.frameX, item.y + item.frameTop), parent);
        }
    }

private:
    int add(const QByteArray &type, const QString &alt, int parent, const QRectF &rect)
    {
        FOut.push_back({ type, alt, parent, rect });
        return int(FOut.size()) - 1;
    }

    void para(const Para &para, QPointF origin, int parent, const Flow &owner)
    {
        const int level = para.block.blockFormat().headingLevel();
        const QByteArray type
            = level > 0 ? "H" + QByteArray::number(qMin(level, 6)) : QByteArray("P");
        const int self = add(type, QString(), parent, para.box.translated(origin));
        const QTextLayout *layout = para.block.layout();
        for (auto it = para.block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            const QTextImageFormat format = fragment.charFormat().toImageFormat();
            if (objectPlacement(format).floating()) {
                for (const FlowLayout::Float &f : FFloats) {
                    if (f.Position == fragment.position())
                        add("Figure", pictureText(format), self, f.Rect);
                }
                // those of a table cell lie in the cell
                for (const FlowLayout::Float &f : owner.floats) {
                    if (f.Position == fragment.position())
                        add("Figure", pictureText(format), self, f.Rect.translated(origin));
                }
                continue;
            }
            const int pos = fragment.position() - para.block.position();
            const QTextLine line = layout->lineForTextPosition(pos);
            if (!line.isValid())
                continue;
            const QSizeF size = FLayout ? FLayout->imageSize(format) * FLayout->scale()
                                        : pictureShownSize(format, [] { return QImage(); });
            const QPointF at = origin + para.textPos
                + QPointF(line.cursorToX(pos), line.y() + line.ascent() - size.height());
            add("Figure", pictureText(format), self, QRectF(at, size));
        }
    }

    // Adds the table's rows to the Table element continued, or to a new one; gives back the
    // element.
    int table(const Table &table, QPointF origin, int parent, int continued)
    {
        const QPointF at = origin + QPointF(table.x, 0);
        const QRectF rect(at, QSizeF(table.width, table.height));
        int self = continued;
        if (self < 0)
            self = add("Table", QString(), parent, rect);
        else
            FOut[size_t(self)].Rect = FOut[size_t(self)].Rect.united(rect);
        std::vector<int> rows(table.rowTop.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            const QRectF band(at.x(), at.y() + table.bandTop(int(r)), table.width,
                table.bandBottom(int(r)) - table.bandTop(int(r)));
            rows[r] = add("TR", QString(), self, band);
        }
        for (const Table::Cell &cell : table.cells) {
            if (cell.filler)
                continue;
            const int td = add(cell.row < table.headingRows ? "TH" : "TD", QString(),
                rows[cell.row], cell.rect.translated(at));
            flow(cell.content, at + cell.contentPos, td);
        }
        return self;
    }

    const PrintDocumentLayout *FLayout;
    const std::vector<FlowLayout::Float> &FFloats;
    std::vector<FlowLayout::Element> &FOut;
};

} // namespace

std::vector<FlowLayout::Element> FlowLayout::structure() const
{
    std::vector<Element> elements;
    if (FRoot) {
        StructureWalk(
            dynamic_cast<PrintDocumentLayout *>(FDocument->documentLayout()), FFloats, elements)
            .flow(*FRoot, QPointF(), -1);
    }
    return elements;
}

qreal FlowLayout::headingHeight(int table) const
{
    if (table < 0 || table >= int(FTables.size()) || FTables[table]->headingRows == 0)
        return 0;
    const Table &t = *FTables[table];
    return t.bandBottom(t.headingRows - 1) - t.bandTop(0);
}

void FlowLayout::drawHeading(QPainter *painter, const QPointF &origin, int table) const
{
    if (headingHeight(table) <= 0)
        return;
    const Table &t = *FTables[table];
    Drawer(painter, FDocument).drawRows(t, origin - QPointF(0, t.bandTop(0)), 0, t.headingRows - 1);
}

} // namespace platform::richtext
