/*
 * Draws a ruler along the edit and turns drags of its markers into changes of the page margins or
 * of the paragraph's indents and tab stops. Painting, hit testing and applying a drag each compute
 * a fresh Geometry in the ruler's own pixels from the edit's page setup, zoom, scroll position and
 * cursor, so no positions have to be kept in step. Press, move and release share the drag fields,
 * and the document is changed only at the release, through the runner when one is set.
 */
#include "checklists/ui/EditorRuler.h"

#include "checklists/texts/Language.h"
#include "checklists/ui/HeadFormTexts.h"
#include "checklists/ui/RichTextEdit.h"
#include "platform/richtext/RichFormats.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <utility>

namespace checklists {

using namespace platform::richtext;

namespace {

constexpr int Thickness = 24;
// Rows of the horizontal ruler: the first-line indent above, the margins' edges in the
// middle, the other indents and the tab stops below.
constexpr int TopRowY = 4;
constexpr int MiddleRowY = 12;
constexpr int BottomRowY = 19;
constexpr qreal GrabDistance = 5;
// 1440 twips to the inch divided by 2.54 centimetres to the inch.
constexpr qreal TwipsPerCm = 566.929;
// The text keeps at least a centimetre of width and height.
constexpr int MinTextTwips = 567;
// A tab stop dragged this far off the ruler is removed.
constexpr int OffRulerDistance = 12;

const QColor MarginGrey(0xc4, 0xc8, 0xce);
const QColor MarkerColor(0x40, 0x40, 0x40);

// The text's own undo step of a page setup change: the page setup lives beside the text,
// so the step sets it back and forth through the edit.
class TPageSetupStep : public QAbstractUndoItem
{
public:
    // Both setups are held by value, so the step can switch between them however often it is
    // undone and redone.
    TPageSetupStep(TRichTextEdit *edit, const TPageSetup &before, const TPageSetup &after)
        : FEdit(edit)
        , FBefore(before)
        , FAfter(after)
    {
    }
    void undo() override { FEdit->setPageSetup(FBefore); }
    void redo() override { FEdit->setPageSetup(FAfter); }

private:
    // Not owned. It must still be valid whenever the document runs the step.
    TRichTextEdit *FEdit;
    TPageSetup FBefore;
    TPageSetup FAfter;
};

// Indent levels (Qt's paragraph and list indents) in layout pixels at 96 dpi.
qreal levelIndent(const QTextBlock &block)
{
    // Paragraph and list levels add up: one of each with an indent width of 40 gives 80. The
    // result is unzoomed, so callers that draw multiply it by the scale.
    const QTextDocument *document = block.document();
    int levels = block.blockFormat().indent();
    if (const QTextList *list = block.textList())
        levels += list->format().indent();
    return levels * document->indentWidth();
}

} // namespace

TEditorRuler::TEditorRuler(Qt::Orientation Orientation, TRichTextEdit *Edit, QWidget *parent)
    : QWidget(parent)
    , FOrientation(Orientation)
    , FEdit(Edit)
{
    setObjectName(
        Orientation == Qt::Horizontal ? QStringLiteral("WPRulerH") : QStringLiteral("WPRulerV"));
    // Without tracking, moves with no button held would not arrive and the resize cursor over the
    // margins would not show.
    setMouseTracking(true);
    if (Orientation == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // update() only schedules a repaint, so several of these signals in a row cost one painting.
    const auto follow = [this] { update(); };
    connect(FEdit->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(FEdit->verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(FEdit, &QTextEdit::cursorPositionChanged, this, follow);
    connect(FEdit->document(), &QTextDocument::contentsChanged, this, follow);
    // a zoom or a new page setup repaints the edit
    FEdit->viewport()->installEventFilter(this);
}

QSize TEditorRuler::sizeHint() const
{
    return FOrientation == Qt::Horizontal ? QSize(200, Thickness) : QSize(Thickness, 200);
}

bool TEditorRuler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FEdit->viewport()
        && (event->type() == QEvent::Paint || event->type() == QEvent::Resize
            || event->type() == QEvent::Move))
        update();
    // The filter only listens; the viewport still gets its event. Updating the ruler does not
    // repaint the viewport, so the two cannot trigger each other endlessly.
    return QWidget::eventFilter(watched, event);
}

TEditorRuler::Geometry TEditorRuler::rulerGeometry() const
{
    Geometry g;
    const TPageSetup &setup = FEdit->richDocument().pageSetup();
    const qreal scale = FEdit->zoom() / 100.0;
    // The zoom is already included, so a length in twips times this gives ruler pixels directly.
    g.pxPerTwip = scale / TwipsPerPixel;
    const QTextDocument *document = FEdit->document();
    const qreal margin = document->documentMargin() * scale;
    // Mapped through global coordinates, as the ruler and the viewport are different widgets and
    // need not share an origin.
    const QPoint viewport = mapFromGlobal(FEdit->viewport()->mapToGlobal(QPoint(0, 0)));
    if (FOrientation == Qt::Vertical) {
        g.textStart = viewport.y() - FEdit->verticalScrollBar()->value() + margin;
        g.textEnd = g.textStart + setup.textHeight() * g.pxPerTwip;
        // The page's edges are reckoned outwards from the text's edge and may be negative when the
        // edit is scrolled.
        g.pageStart = g.textStart - setup.TopMargin * g.pxPerTwip;
        g.pageEnd = g.pageStart + setup.PageHeight * g.pxPerTwip;
        // The vertical ruler has no paragraph markers, so the paragraph fields stay unset here.
        return g;
    }
    const qreal content = viewport.x() - FEdit->horizontalScrollBar()->value();
    g.textStart = content + margin;
    g.textEnd = g.textStart + setup.textWidth() * g.pxPerTwip;
    g.pageStart = g.textStart - setup.LeftMargin * g.pxPerTwip;
    g.pageEnd = g.pageStart + setup.PageWidth * g.pxPerTwip;

    const QTextCursor cursor = FEdit->textCursor();
    const QTextBlock block = cursor.block();
    const QTextBlockFormat format = block.blockFormat();
    g.paraStart = g.textStart;
    g.paraEnd = g.textEnd;
    // in a table cell the indents count from the cell's edges, which the laid-out lines know
    const QTextLayout *layout = block.layout();
    // A block without laid-out lines has no width to read and keeps the text's edges set above.
    if (cursor.currentTable() && layout && layout->lineCount() > 0) {
        const QTextLine line = layout->lineAt(0);
        // the block's bounding rectangle starts at its layout's origin, in document
        // coordinates (the layout's own position is the cell's)
        g.paraStart = content + FEdit->document()->documentLayout()->blockBoundingRect(block).x();
        // the lines are laid out at 100 % and shown zoomed
        g.paraEnd = g.paraStart + (line.x() + line.width() + format.rightMargin()) * scale;
    }
    // With a left margin of 20, one level of 40 and a scale of 1.5, the left indent stands 90
    // pixels from the paragraph's start. A text indent of -20 then puts the first line at 60,
    // since it counts from the left indent.
    g.leftIndent = g.paraStart + (format.leftMargin() + levelIndent(block)) * scale;
    g.firstIndent = g.leftIndent + format.textIndent() * scale;
    g.rightIndent = g.paraEnd - format.rightMargin() * scale;
    // Tab stops count from the paragraph's start, not from its left indent; applyDrag measures
    // them the same way.
    for (const QTextOption::Tab &tab : format.tabPositions())
        g.tabs << g.paraStart + tab.position * scale;
    return g;
}

qreal TEditorRuler::along(const QPointF &point) const
{
    return FOrientation == Qt::Horizontal ? point.x() : point.y();
}

qreal TEditorRuler::markerPos(const Geometry &g, Marker which, int tabIndex) const
{
    switch (which) {
    case Marker::LeftMargin:
    case Marker::TopMargin:
        return g.textStart;
    case Marker::RightMargin:
    case Marker::BottomMargin:
        return g.textEnd;
    case Marker::FirstIndent:
        return g.firstIndent;
    case Marker::LeftIndent:
        return g.leftIndent;
    case Marker::RightIndent:
        return g.rightIndent;
    case Marker::Tab:
        // A marker scrolled out of view can also stand at -1, so the value alone does not tell a
        // missing tab stop. MarkerPoint checks the index itself first.
        return tabIndex >= 0 && tabIndex < g.tabs.size() ? g.tabs[tabIndex] : -1;
    case Marker::None:
        break;
    }
    return -1;
}

QPoint TEditorRuler::MarkerPoint(Marker Which, int TabIndex) const
{
    const bool horizontal = FOrientation == Qt::Horizontal;
    const bool margin = Which == Marker::LeftMargin || Which == Marker::RightMargin
        || Which == Marker::TopMargin || Which == Marker::BottomMargin;
    const bool vertical = Which == Marker::TopMargin || Which == Marker::BottomMargin;
    // Refuses markers this orientation does not show. LeftMargin on a vertical ruler has vertical
    // and horizontal both false, so they are equal and it is refused; an indent or tab stop is
    // refused there by the last condition.
    if (Which == Marker::None || (margin && vertical == horizontal) || (!margin && !horizontal))
        return QPoint(-1, -1);
    const Geometry g = rulerGeometry();
    if (Which == Marker::Tab && (TabIndex < 0 || TabIndex >= g.tabs.size()))
        return QPoint(-1, -1);
    const int at = qRound(markerPos(g, Which, TabIndex));
    if (!horizontal)
        return QPoint(width() / 2, at);
    // These rows lie inside the bands that markerAt tests, so a press at the returned point looks
    // for the same kind of marker.
    const int row = Which == Marker::FirstIndent ? TopRowY : margin ? MiddleRowY : BottomRowY;
    return QPoint(at, row);
}

QPoint TEditorRuler::PointAtTwips(int Twips) const
{
    const Geometry g = rulerGeometry();
    // Counted from the text's edge, so negative twips fall into the margin before it.
    const int at = qRound(g.textStart + Twips * g.pxPerTwip);
    return FOrientation == Qt::Horizontal ? QPoint(at, MiddleRowY) : QPoint(width() / 2, at);
}

// The marker under a point: in the horizontal ruler the first-line indent is grabbed in the
// top row, the margins' edges in the middle row and the other indents and tab stops in the
// bottom row, so that markers standing on one place can each be taken.
TEditorRuler::Marker TEditorRuler::markerAt(const QPointF &point, int &tabIndex) const
{
    const Geometry g = rulerGeometry();
    const qreal at = along(point);
    tabIndex = -1;
    Marker best = Marker::None;
    // With the strict comparison below, a marker is taken when it is less than 6 pixels away. The
    // nearest wins, and at equal distance the one considered first stays, so the left indent goes
    // before a tab stop on the same place.
    qreal bestDistance = GrabDistance + 1;
    const auto consider = [&](Marker which, int index = -1) {
        const qreal distance = std::abs(markerPos(g, which, index) - at);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = which;
            tabIndex = index;
        }
    };
    if (FOrientation == Qt::Vertical) {
        consider(Marker::TopMargin);
        consider(Marker::BottomMargin);
        return best;
    }
    // Heights below 8 belong to the top row, from 8 to below 16 to the middle row, and from 16 on
    // to the bottom row.
    if (point.y() < MiddleRowY - 4) {
        consider(Marker::FirstIndent);
    } else if (point.y() < BottomRowY - 3) {
        consider(Marker::LeftMargin);
        consider(Marker::RightMargin);
    } else {
        consider(Marker::LeftIndent);
        consider(Marker::RightIndent);
        for (int i = 0; i < g.tabs.size(); ++i)
            consider(Marker::Tab, i);
    }
    return best;
}

// A ruler position as a length from the zero mark, on whole millimetres.
int TEditorRuler::snappedTwips(qreal pixels, const Geometry &g) const
{
    // Snapping is done in millimetres and converted back: 1000 twips are 17.64 mm, become 18 mm
    // and return as 1020 twips. The same millimetre therefore gives the same twips at any zoom.
    const qreal millimetres = std::round(pixels / g.pxPerTwip / (TwipsPerCm / 10));
    return qRound(millimetres * TwipsPerCm / 10);
}

void TEditorRuler::mousePressEvent(QMouseEvent *event)
{
    // A read-only edit never starts a drag, and the move and release handlers then find no marker
    // to work with.
    if (event->button() != Qt::LeftButton || FEdit->isReadOnly()) {
        QWidget::mousePressEvent(event);
        return;
    }
    int tab = -1;
    FDrag = markerAt(event->position(), tab);
    FDragTab = tab;
    const Geometry g = rulerGeometry();
    const qreal at = along(event->position());
    // a click on the free ruler over the paragraph sets a new tab stop there
    if (FDrag == Marker::None && FOrientation == Qt::Horizontal && at >= g.paraStart
        && at <= g.paraEnd) {
        // Index -1 together with Marker::Tab stands for a stop that does not exist yet; the
        // release and the painting both rely on this.
        FDrag = Marker::Tab;
        FDragTab = -1;
    }
    FDragPos = at;
    FDragOff = false;
    FPressPoint = event->position();
    update();
}

void TEditorRuler::mouseMoveEvent(QMouseEvent *event)
{
    // During a drag only the ruler's picture follows the pointer; the document stays as it is
    // until the release.
    if (FDrag != Marker::None) {
        FDragPos = along(event->position());
        const qreal across
            = FOrientation == Qt::Horizontal ? event->position().y() : event->position().x();
        const int thickness = FOrientation == Qt::Horizontal ? height() : width();
        // Only tab stops can be pulled off. On a ruler 24 pixels thick that is above -12 or below
        // 36; other markers ignore the distance across.
        FDragOff = FDrag == Marker::Tab
            && (across < -OffRulerDistance || across > thickness + OffRulerDistance);
        update();
        return;
    }
    int tab = -1;
    const Marker over = markerAt(event->position(), tab);
    const bool margin = over == Marker::LeftMargin || over == Marker::RightMargin
        || over == Marker::TopMargin || over == Marker::BottomMargin;
    if (margin)
        setCursor(FOrientation == Qt::Horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    else
        unsetCursor();
}

void TEditorRuler::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || FDrag == Marker::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The drag state is cleared before the change is applied, so repaints caused by the change
    // show the markers at their real places.
    const Marker drag = std::exchange(FDrag, Marker::None);
    const int tab = std::exchange(FDragTab, -1);
    const bool off = FDragOff;
    FDragOff = false;
    update();
    // a press on a marker without moving it changes nothing
    const bool moved = (event->position() - FPressPoint).manhattanLength() >= 3;
    // A new tab stop is the exception to the movement test: a plain click is enough to set it.
    if (moved || (drag == Marker::Tab && tab < 0))
        applyDrag(drag, tab, along(event->position()), off);
}

void TEditorRuler::run(const QString &stepName, const std::function<void()> &edit)
{
    // The edits passed in capture locals of their callers by reference, so a runner has to call
    // them before it returns and must not keep them for later.
    if (FRunner)
        FRunner(stepName, edit);
    else
        edit();
}

void TEditorRuler::changeMargins(const std::function<void(TPageSetup &)> &change)
{
    const TPageSetup before = FEdit->richDocument().pageSetup();
    TPageSetup after = before;
    change(after);
    // Snapping and limits can bring a short drag back to the old value; no step is then made.
    if (after == before)
        return;
    run(HeadFormText(HeadFormTextId::StepMargins, IsFormLanguageGerman()), [&] {
        FEdit->setPageSetup(after);
        // Appending does not run the step, which is why the new setup is set separately just
        // before. The document takes the step over.
        FEdit->document()->appendUndoItem(new TPageSetupStep(FEdit, before, after));
    });
}

void TEditorRuler::changeParagraph(
    HeadFormTextId stepName, const std::function<void(QTextBlockFormat &)> &change)
{
    run(HeadFormText(stepName, IsFormLanguageGerman()), [&] {
        QTextCursor cursor = FEdit->textCursor();
        // Starts empty so that only the properties set by the change are merged. Each paragraph in
        // a selection thus keeps its other formatting.
        QTextBlockFormat format;
        change(format);
        cursor.mergeBlockFormat(format);
        // The viewport's repaint also reaches the ruler through its event filter.
        FEdit->viewport()->update();
    });
}

void TEditorRuler::applyDrag(Marker which, int tabIndex, qreal position, bool offRuler)
{
    const Geometry g = rulerGeometry();
    // Page margins are measured from the text's edge, indents and tab stops from the paragraph's
    // start; inside a table cell the two differ.
    const int fromText = snappedTwips(position - g.textStart, g);
    const int fromPara = snappedTwips(position - g.paraStart, g);
    const int paraWidth = qRound((g.paraEnd - g.paraStart) / g.pxPerTwip);
    const QTextBlock block = FEdit->textCursor().block();
    const QTextBlockFormat current = block.blockFormat();
    // Includes the indent levels, because the left marker is drawn with them.
    const int left = pxToTwips(current.leftMargin() + levelIndent(block));
    const int right = pxToTwips(current.rightMargin());
    const int first = pxToTwips(current.textIndent());
    switch (which) {
    case Marker::LeftMargin:
        changeMargins([&](TPageSetup &s) {
            // The zero mark is the present margin, so the drag is a difference: 1134 dropped at
            // +567 becomes 1701. The upper limit leaves MinTextTwips of text beside the other
            // margin.
            s.LeftMargin
                = qBound(0, s.LeftMargin + fromText, s.PageWidth - s.RightMargin - MinTextTwips);
        });
        break;
    case Marker::RightMargin:
        changeMargins([&](TPageSetup &s) {
            // The position counts from the left margin, so the rest of the page beyond it is the
            // new right margin: 11906 - 1134 - 9000 gives 1772.
            s.RightMargin = qBound(0, s.PageWidth - s.LeftMargin - fromText,
                s.PageWidth - s.LeftMargin - MinTextTwips);
        });
        break;
    case Marker::TopMargin:
        changeMargins([&](TPageSetup &s) {
            s.TopMargin
                = qBound(0, s.TopMargin + fromText, s.PageHeight - s.BottomMargin - MinTextTwips);
        });
        break;
    case Marker::BottomMargin:
        changeMargins([&](TPageSetup &s) {
            // Worked out like the right margin, with the page's height and the top margin.
            s.BottomMargin = qBound(0, s.PageHeight - s.TopMargin - fromText,
                s.PageHeight - s.TopMargin - MinTextTwips);
        });
        break;
    case Marker::FirstIndent:
        changeParagraph(HeadFormTextId::StepIndent, [&](QTextBlockFormat &f) {
            // The inner qMax keeps the upper limit from falling below 0 in a narrow cell: at a
            // width of 500, 500 - 0 - 567 would be negative and qBound needs an ordered range.
            const int firstLine = qBound(0, fromPara, qMax(0, paraWidth - right - MinTextTwips));
            // Stored relative to the left indent, so it may be negative: a left indent of 567 with
            // the marker dropped at 0 gives -567, a hanging first line.
            setAttr(f, ParAttr::IndentFirst, firstLine - left);
        });
        break;
    case Marker::LeftIndent:
        // the whole paragraph moves; its first line keeps its place relative to the rest
        changeParagraph(HeadFormTextId::StepIndent, [&](QTextBlockFormat &f) {
            // With a hanging first line of -567 the left indent cannot go below 567, or the first
            // line would start before the paragraph's edge.
            const int lowest = qMax(0, -first);
            const int newLeft
                = qBound(lowest, fromPara, qMax(lowest, paraWidth - right - MinTextTwips));
            // The dropped position already contains the paragraph's own indent levels; left in
            // place they would be added once more.
            f.setIndent(0);
            setAttr(f, ParAttr::IndentLeft, newLeft);
        });
        break;
    case Marker::RightIndent:
        changeParagraph(HeadFormTextId::StepIndent, [&](QTextBlockFormat &f) {
            // Measured back from the paragraph's right edge, and limited so that the text keeps
            // its least width beside the left indent.
            setAttr(f, ParAttr::IndentRight,
                qBound(0, paraWidth - fromPara, qMax(0, paraWidth - left - MinTextTwips)));
        });
        break;
    case Marker::Tab: {
        // The geometry's tab positions were built from this same list in the same order, so
        // tabIndex names the same stop in both.
        QList<QTextOption::Tab> tabs = current.tabPositions();
        // Moving a stop means removing it here and adding it again below. Off the ruler only the
        // removal remains, and a new stop dropped there makes no step at all.
        if (tabIndex >= 0 && tabIndex < tabs.size())
            tabs.removeAt(tabIndex);
        else if (offRuler)
            return;
        if (!offRuler) {
            const int at = qBound(0, fromPara, paraWidth);
            tabs << QTextOption::Tab(twipsToPx(at), QTextOption::LeftTab);
            // The added stop may belong between existing ones, so the list is put back into
            // ascending order.
            std::sort(
                tabs.begin(), tabs.end(), [](const QTextOption::Tab &a, const QTextOption::Tab &b) {
                    return a.position < b.position;
                });
        }
        changeParagraph(
            HeadFormTextId::StepTabs, [&](QTextBlockFormat &f) { f.setTabPositions(tabs); });
        break;
    }
    case Marker::None:
        break;
    }
}

void TEditorRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const Geometry g = rulerGeometry();
    // The scale fills the band, so the markers have to be painted after it.
    paintScale(painter, g);
    if (FOrientation == Qt::Horizontal)
        paintMarkers(painter, g);
    // A dotted guide marks the pointer's place; it disappears while a tab stop is held off the
    // ruler, where a release would set nothing.
    if (FDrag != Marker::None && !FDragOff) {
        painter.setPen(QPen(MarkerColor, 1, Qt::DotLine));
        if (FOrientation == Qt::Horizontal)
            painter.drawLine(QPointF(FDragPos, 0), QPointF(FDragPos, height()));
        else
            painter.drawLine(QPointF(0, FDragPos), QPointF(width(), FDragPos));
    }
}

// The page as a band: its margins grey, its text white, with a mark every quarter
// centimetre (half at small zooms) and the centimetres counted from the text's edge.
void TEditorRuler::paintScale(QPainter &painter, const Geometry &g)
{
    const bool horizontal = FOrientation == Qt::Horizontal;
    const int thickness = horizontal ? height() : width();
    // Swaps the axes for the vertical ruler and leaves 3 pixels free on both sides across the
    // band.
    const auto band = [&](qreal from, qreal to) {
        return horizontal ? QRectF(from, 3, to - from, thickness - 6)
                          : QRectF(3, from, thickness - 6, to - from);
    };
    // The order matters: the whole page is filled grey, the text's part is laid white over it, and
    // the frame comes last.
    painter.fillRect(band(g.pageStart, g.pageEnd), MarginGrey);
    painter.fillRect(band(g.textStart, g.textEnd), Qt::white);
    painter.setPen(QColor(0xa0, 0xa0, 0xa0));
    painter.drawRect(band(g.pageStart, g.pageEnd));

    const qreal cm = TwipsPerCm * g.pxPerTwip;
    // The centimetre is a divisor below, so a zero length has to stop here.
    if (cm <= 0)
        return;
    // At 20 pixels to the centimetre there are marks at the halves and a number at every second
    // centimetre; from 30 pixels on, quarters and every number fit.
    const int parts = cm >= 30 ? 4 : 2;
    const int labelEvery = cm >= 22 ? 1 : cm >= 11 ? 2 : 5;
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(MarkerColor);
    // Negative in the margin before the text: a margin of 2.5 cm starts at -3, and the marks
    // beyond the page's edge are skipped in the loop.
    const int firstCm = int(std::floor((g.pageStart - g.textStart) / cm));
    const int lastCm = int(std::ceil((g.pageEnd - g.textStart) / cm));
    const qreal length = horizontal ? width() : height();
    for (int k = firstCm; k <= lastCm; ++k) {
        for (int part = 0; part < parts; ++part) {
            const qreal at = g.textStart + (k + qreal(part) / parts) * cm;
            // The centimetre of slack at the widget's ends keeps numbers that are only partly
            // visible.
            if (at < g.pageStart || at > g.pageEnd || at < -cm || at > length + cm)
                continue;
            if (part == 0) {
                // The zero mark gets no number. The remainder test also holds in the margin, as -4
                // % 2 is 0.
                if (k == 0 || k % labelEvery != 0)
                    continue;
                // The absolute value makes the numbers in the leading margin grow away from the
                // text.
                const QString label = QString::number(std::abs(k));
                const QRectF box = horizontal ? QRectF(at - 10, 0, 20, thickness)
                                              : QRectF(0, at - 10, thickness, 20);
                painter.drawText(box, Qt::AlignCenter, label);
                continue;
            }
            // With quarters, the half centimetre gets the longer tick.
            const qreal tick = parts == 4 && part == 2 ? 5 : 2;
            const qreal mid = thickness / 2.0;
            if (horizontal)
                painter.drawLine(QPointF(at, mid - tick / 2), QPointF(at, mid + tick / 2));
            else
                painter.drawLine(QPointF(mid - tick / 2, at), QPointF(mid + tick / 2, at));
        }
    }
}

void TEditorRuler::paintMarkers(QPainter &painter, const Geometry &g)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(MarkerColor);
    painter.setBrush(QColor(0xf4, 0xf4, 0xf4));
    const qreal h = height();
    // The marker being dragged is drawn at the pointer instead of its stored place, or far outside
    // the widget when held off the ruler. Indents match with tab -1, the index that markerAt
    // leaves for them.
    const auto shown = [&](Marker which, qreal at, int tab = -1) {
        if (FDrag == which && FDragTab == tab)
            return FDragOff ? -1e6 : FDragPos;
        return at;
    };
    const auto down = [&](qreal x) {
        QPainterPath path;
        path.moveTo(x - 4, 1);
        path.lineTo(x + 4, 1);
        path.lineTo(x, 8);
        path.closeSubpath();
        painter.drawPath(path);
    };
    const auto up = [&](qreal x) {
        QPainterPath path;
        path.moveTo(x - 4, h - 1);
        path.lineTo(x + 4, h - 1);
        path.lineTo(x, h - 8);
        path.closeSubpath();
        painter.drawPath(path);
    };
    down(shown(Marker::FirstIndent, g.firstIndent));
    up(shown(Marker::LeftIndent, g.leftIndent));
    up(shown(Marker::RightIndent, g.rightIndent));
    // Without smoothing, the straight strokes of the tab marks stay sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(MarkerColor, 2));
    const auto tabMark = [&](qreal x) {
        painter.drawLine(QPointF(x, h - 10), QPointF(x, h - 4));
        painter.drawLine(QPointF(x, h - 4), QPointF(x + 5, h - 4));
    };
    for (int i = 0; i < g.tabs.size(); ++i)
        tabMark(shown(Marker::Tab, g.tabs[i], i));
    // A new stop is not yet among the paragraph's tab positions, so the loop above cannot draw it.
    if (FDrag == Marker::Tab && FDragTab < 0 && !FDragOff)
        tabMark(FDragPos);
}

} // namespace checklists
