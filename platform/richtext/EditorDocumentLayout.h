#pragma once

#include "platform/richtext/FlowLayout.h"

namespace platform::richtext {

// The document layout of an editing view: lays the document out with FlowLayout exactly as
// print does (text around floating pictures, hyphenation, borders), always at 100 %, and
// answers what a QTextEdit asks of its layout (drawing with cursor and selections, hit
// tests, block rectangles) in the view's zoomed document coordinates: the drawing is the
// 100 % layout scaled by the zoom, so every zoom breaks the lines where print does.
// Layout coordinates are those of the blocks' text layouts (the text's top-left at the
// document margin); document coordinates are layout coordinates times the zoom. A change
// inside one paragraph lays out that paragraph again, one inside a table that table;
// others lay out the whole document.
class EditorDocumentLayout : public PrintDocumentLayout
{
public:
    EditorDocumentLayout(QTextDocument *document, ImageSource images);
    ~EditorDocumentLayout() override;

    // Width of the text in layout pixels of 1/96 inch, before zoom.
    void setTextWidth(qreal width);
    // Zoom of the view (1 = 100 %): scales the drawing and the coordinates, never the
    // layout. And the language of text that names none.
    void setZoom(qreal zoom);
    qreal zoom() const { return FZoom; }
    void setLanguage(int language);
    void setHyphenation(bool on);

    // The floating pictures with their rectangles in document coordinates.
    std::vector<FlowLayout::Float> floatingPictures() const;
    // The laid-out text's height in document coordinates, without the margins.
    qreal textHeight() const;
    // The position on the shown line above (or below) the one that holds position, nearest
    // to x (document coordinates); -1 when there is no such line.
    int lineNextTo(int position, qreal x, bool up) const;
    // The text cursor before position as the view shows it, in document coordinates: the
    // cursor's width (the layout's "cursorWidth", 1 by default) stays that of the screen.
    QRectF cursorRect(int position) const;

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    // Lays out what changed since the last layout.
    void ensureLayout() const;
    void layoutAll() const;
    // The table of the top level that holds position (in one of its cells or deeper), if any.
    QTextTable *outermostTable(int position) const;
    void announce();
    qreal origin() const;
    // Document coordinates of a rectangle in layout coordinates.
    QRectF zoomed(const QRectF &rect) const;
    int cursorWidth() const;

    mutable FlowLayout FFlow;
    qreal FTextWidth = 600;
    qreal FZoom = 1;
    // what changed since the last layout: a range of positions, or everything
    mutable bool FDirty = true;
    mutable bool FWhole = true;
    mutable int FFrom = 0;
    mutable int FTo = 0;
    mutable int FBlockCount = 0;
    QSizeF FAnnouncedSize;
};

} // namespace platform::richtext
