#include "platform/richtext/EditorDocumentLayout.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <functional>

namespace platform::richtext {

EditorDocumentLayout::EditorDocumentLayout(QTextDocument *document, ImageSource images)
    : PrintDocumentLayout(document, std::move(images))
{
}

EditorDocumentLayout::~EditorDocumentLayout() = default;

qreal EditorDocumentLayout::origin() const
{
    return document()->documentMargin();
}

QRectF EditorDocumentLayout::zoomed(const QRectF &rect) const
{
    return QRectF(rect.topLeft() * FZoom, rect.size() * FZoom);
}

int EditorDocumentLayout::cursorWidth() const
{
    bool ok = false;
    const int width = property("cursorWidth").toInt(&ok);
    return ok ? width : 1;
}

void EditorDocumentLayout::setTextWidth(qreal width)
{
    if (qFuzzyCompare(width, FTextWidth))
        return;
    FTextWidth = width;
    FDirty = FWhole = true;
    announce();
}

void EditorDocumentLayout::setZoom(qreal zoom)
{
    FZoom = zoom > 0 ? zoom : 1;
    // the text is laid out for print whatever the zoom; the device is set again as a view
    // may have put its own in place
    setScale(1);
    FDirty = FWhole = true;
    announce();
}

void EditorDocumentLayout::setLanguage(int language)
{
    if (language == ownLanguage())
        return;
    setDefaultLanguage(language);
    FDirty = FWhole = true;
    announce();
}

void EditorDocumentLayout::setHyphenation(bool on)
{
    FFlow.setHyphenation(on);
    FDirty = FWhole = true;
    announce();
}

void EditorDocumentLayout::documentChanged(int from, int removed, int added)
{
    if (!FDirty) {
        FFrom = from;
        FTo = from + added;
    } else if (!FWhole) {
        // positions after the earlier change moved with this one
        if (FTo > from)
            FTo = qMax(from + added, FTo + added - removed);
        FFrom = qMin(FFrom, from);
        FTo = qMax(FTo, from + added);
    }
    FDirty = true;
    announce();
}

// Tells the view what changed: the size for its scroll bars, and that it is to be drawn.
void EditorDocumentLayout::announce()
{
    ensureLayout();
    const QSizeF size = documentSize();
    if (size != FAnnouncedSize) {
        FAnnouncedSize = size;
        emit documentSizeChanged(size);
    }
    emit update();
}

void EditorDocumentLayout::ensureLayout() const
{
    if (!FDirty)
        return;
    if (!FWhole) {
        const QTextBlock block = document()->findBlock(FFrom);
        const QTextBlock last = document()->findBlock(qMax(FFrom, FTo - 1));
        // a change inside one paragraph of the top level, or inside one table of it
        if (block.isValid() && block == last && document()->blockCount() == FBlockCount
            && document()->frameAt(block.position()) == document()->rootFrame()
            && FFlow.relayoutBlock(block)) {
            FDirty = false;
            return;
        }
        QTextTable *table = outermostTable(FFrom);
        if (table && table == outermostTable(qMax(FFrom, FTo - 1)) && FFlow.relayoutTable(table)) {
            FBlockCount = document()->blockCount();
            FDirty = false;
            return;
        }
    }
    layoutAll();
}

QTextTable *EditorDocumentLayout::outermostTable(int position) const
{
    QTextFrame *frame = document()->frameAt(position);
    while (frame && frame->parentFrame() && frame->parentFrame() != document()->rootFrame())
        frame = frame->parentFrame();
    return qobject_cast<QTextTable *>(frame);
}

void EditorDocumentLayout::layoutAll() const
{
    const_cast<EditorDocumentLayout *>(this)->clearImageCache();
    const qreal at = origin();
    FFlow.setOrigin(QPointF(at, at));
    FFlow.layout(document(), qMax<qreal>(1, FTextWidth));
    FBlockCount = document()->blockCount();
    FDirty = FWhole = false;
}

std::vector<FlowLayout::Float> EditorDocumentLayout::floatingPictures() const
{
    ensureLayout();
    std::vector<FlowLayout::Float> floats = FFlow.allFloats();
    for (FlowLayout::Float &f : floats)
        f.Rect = zoomed(f.Rect);
    return floats;
}

qreal EditorDocumentLayout::textHeight() const
{
    ensureLayout();
    return FFlow.height() * FZoom;
}

// The 100 % layout drawn by a scaled painter: the glyphs are drawn at the zoomed size (sharp,
// not a scaled picture), each where print puts it.
void EditorDocumentLayout::draw(QPainter *painter, const PaintContext &context)
{
    ensureLayout();
    const qreal at = origin();
    qreal top = 0, bottom = FFlow.height();
    if (context.clip.isValid()) {
        top = qMax<qreal>(0, context.clip.top() / FZoom - at);
        bottom = qMin(bottom, context.clip.bottom() / FZoom - at);
    }
    if (bottom > top) {
        painter->save();
        painter->scale(FZoom, FZoom);
        FFlow.drawBand(painter, QPointF(at, at + top), top, bottom, &context);
        painter->restore();
    }
    if (context.cursorPosition < 0)
        return;
    const QTextBlock block = document()->findBlock(context.cursorPosition);
    if (!block.isValid() || !block.layout() || block.layout()->lineCount() == 0)
        return;
    // as a text layout draws its cursor: inverting what lies under it where the device can
    painter->save();
    if (painter->paintEngine() && painter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        painter->setCompositionMode(QPainter::RasterOp_NotDestination);
    painter->fillRect(cursorRect(context.cursorPosition), context.palette.color(QPalette::Text));
    painter->restore();
}

QRectF EditorDocumentLayout::cursorRect(int position) const
{
    ensureLayout();
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || !block.layout())
        return QRectF();
    const QTextLayout *layout = block.layout();
    const int inBlock = position - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    // a block without lines yet: its top-left, as a view's cursor has it
    const QRectF rect = line.isValid()
        ? QRectF(layout->position() + QPointF(line.cursorToX(inBlock), line.y()),
            QSizeF(0, line.height()))
        : QRectF(layout->position(), QSizeF(0, 10));
    QRectF shown = zoomed(rect);
    shown.setWidth(cursorWidth());
    return shown;
}

namespace {

// How far v lies outside [from, to].
qreal outside(qreal v, qreal from, qreal to)
{
    return v < from ? from - v : v > to ? v - to : 0;
}

// The line of the document's laid-out lines that the rating finds nearest (least rating, a
// negative one rules the line out): the document position of x on it, -1 when none is left.
// A rating of exactly 0 for a line that holds x in its text ends the search (onText).
int nearestLine(const QTextDocument *document, qreal x,
    const std::function<qreal(const QRectF &line)> &rating, bool *onText = nullptr)
{
    int best = -1;
    qreal bestRating = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!block.isVisible() || !layout)
            continue;
        const QPointF at = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal rated = rating(line.rect().translated(at));
            if (rated < 0 || (best >= 0 && rated >= bestRating))
                continue;
            best = block.position() + line.xToCursor(x - at.x());
            bestRating = rated;
            const QRectF text = line.naturalTextRect().translated(at);
            if (rated == 0 && x >= text.left() && x < text.right()) {
                if (onText)
                    *onText = true;
                return best;
            }
        }
    }
    return best;
}

} // namespace

int EditorDocumentLayout::hitTest(const QPointF &shown, Qt::HitTestAccuracy accuracy) const
{
    ensureLayout();
    const QPointF point = shown / FZoom;
    // the line nearest the point: vertical distance counts more, so that a click beside a
    // line lands in it and one below a short table cell stays in that cell
    bool onText = false;
    const int hit = nearestLine(
        document(), point.x(),
        [&](const QRectF &line) {
            return 4 * outside(point.y(), line.top(), line.bottom())
                + outside(point.x(), line.left(), line.right());
        },
        &onText);
    if (accuracy == Qt::ExactHit)
        return onText ? hit : -1;
    return hit < 0 ? 0 : hit;
}

int EditorDocumentLayout::lineNextTo(int position, qreal shownX, bool up) const
{
    ensureLayout();
    const qreal x = shownX / FZoom;
    const QTextBlock here = document()->findBlock(position);
    if (!here.isValid() || !here.layout())
        return -1;
    const QTextLine current = here.layout()->lineForTextPosition(position - here.position());
    if (!current.isValid())
        return -1;
    const QRectF from = current.rect().translated(here.layout()->position());
    // the nearest line wholly above (below); beside each other (pictures, table cells)
    // the one nearest to x
    return nearestLine(document(), x, [&](const QRectF &line) {
        const qreal gap = up ? from.top() - line.bottom() : line.top() - from.bottom();
        if (gap < -0.5)
            return qreal(-1);
        return 4 * qMax<qreal>(0, gap) + outside(x, line.left(), line.right());
    });
}

QSizeF EditorDocumentLayout::documentSize() const
{
    ensureLayout();
    const qreal at = origin();
    return QSizeF(2 * at + FTextWidth, 2 * at + FFlow.height()) * FZoom;
}

QRectF EditorDocumentLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (!frame || frame == document()->rootFrame())
        return QRectF(QPointF(), documentSize());
    QRectF rect;
    for (QTextBlock block = document()->findBlock(frame->firstPosition());
         block.isValid() && block.position() <= frame->lastPosition(); block = block.next())
        rect |= blockBoundingRect(block);
    return rect;
}

QRectF EditorDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    ensureLayout();
    if (!block.isValid() || !block.layout())
        return QRectF();
    // the top-left is the origin of the block's text layout, as a view's cursor needs it
    const QTextLayout *layout = block.layout();
    QRectF rect = layout->boundingRect();
    rect.moveTopLeft(layout->position());
    return zoomed(rect);
}

} // namespace platform::richtext
