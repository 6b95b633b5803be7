#pragma once

#include "platform/richtext/FlowLayout.h"

namespace platform::richtext {

// The document layout of an editing view: lays the document out with FlowLayout, as print
// does (text around floating pictures, hyphenation, borders), zoomed, and answers what a
// QTextEdit asks of its layout (drawing with cursor and selections, hit tests, block
// rectangles). Document coordinates have the text's top-left at the document margin times
// the zoom. A change inside one paragraph lays out that paragraph again, one inside a table
// that table; others lay out the whole document.
class EditorDocumentLayout : public PrintDocumentLayout
{
public:
    EditorDocumentLayout(QTextDocument *document, ImageSource images);
    ~EditorDocumentLayout() override;

    // Width of the text in layout pixels of 1/96 inch, before zoom.
    void setTextWidth(qreal width);
    // Zoom (1 = 100 %) and the language of text that names none.
    void setZoom(qreal scale);
    void setLanguage(int language);
    void setHyphenation(bool on);

    // The floating pictures with their rectangles in document coordinates.
    std::vector<FlowLayout::Float> floatingPictures() const;
    // The laid-out text's height in document coordinates, without the margins.
    qreal textHeight() const;
    // The position on the shown line above (or below) the one that holds position, nearest
    // to x (document coordinates); -1 when there is no such line.
    int lineNextTo(int position, qreal x, bool up) const;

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

    mutable FlowLayout FFlow;
    qreal FTextWidth = 600;
    // what changed since the last layout: a range of positions, or everything
    mutable bool FDirty = true;
    mutable bool FWhole = true;
    mutable int FFrom = 0;
    mutable int FTo = 0;
    mutable int FBlockCount = 0;
    QSizeF FAnnouncedSize;
};

} // namespace platform::richtext
