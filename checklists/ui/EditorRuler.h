#pragma once

#include "platform/richtext/RichDocument.h"

#include <QList>
#include <QTextOption>
#include <QWidget>

#include <functional>

namespace checklists {

class TRichTextEdit;
enum class HeadFormTextId;

// Runs one edit of the block editor under the name its undo step gets; the window catches
// and reports what the edit throws.
using TEditorEditRunner
    = std::function<void(const QString &StepName, const std::function<void()> &Edit)>;

// A ruler beside the block editor's edit, in centimetres from the text's left (or top) edge
// at the edit's zoom. The horizontal ruler shows the page's left and right margins (the
// margins greyed), the current paragraph's indents and its tab stops; the vertical one the
// top and bottom margins. Dragging a margin changes the page setup, dragging an indent the
// paragraph's indents (each an undoable step); a click into the horizontal ruler adds a left
// tab stop, and a tab stop dragged off the ruler is removed. The ruler follows the edit's
// scrolling, zoom and cursor; it owns nothing of the edit.
class TEditorRuler : public QWidget
{
    Q_OBJECT
public:
    enum class Marker {
        None,
        LeftMargin,
        RightMargin,
        TopMargin,
        BottomMargin,
        FirstIndent,
        LeftIndent,
        RightIndent,
        Tab
    };

    TEditorRuler(Qt::Orientation Orientation, TRichTextEdit *Edit, QWidget *parent = nullptr);

    Qt::Orientation Orientation() const { return FOrientation; }
    void SetEditRunner(TEditorEditRunner Runner) { FRunner = std::move(Runner); }

    // The point in the ruler where the marker is grabbed (Tab: the stop of that index);
    // (-1, -1) when the ruler does not show it.
    QPoint MarkerPoint(Marker Which, int TabIndex = 0) const;
    // The point in the ruler over a length in twips from the text's start (the zero mark),
    // in the row where a click adds a tab stop.
    QPoint PointAtTwips(int Twips) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the ruler shows, in ruler pixels along its length.
    struct Geometry
    {
        qreal pxPerTwip = 0;
        qreal textStart = 0; // left (top) edge of the page's text
        qreal textEnd = 0;
        qreal pageStart = 0;
        qreal pageEnd = 0;
        // horizontal only: the current paragraph
        qreal paraStart = 0; // the edge its indents count from (the text's or its cell's)
        qreal paraEnd = 0;
        qreal firstIndent = 0;
        qreal leftIndent = 0;
        qreal rightIndent = 0;
        QList<qreal> tabs;
    };
    Geometry rulerGeometry() const;
    qreal along(const QPointF &point) const;
    Marker markerAt(const QPointF &point, int &tabIndex) const;
    qreal markerPos(const Geometry &g, Marker which, int tabIndex) const;
    int snappedTwips(qreal pixels, const Geometry &g) const;
    void applyDrag(Marker which, int tabIndex, qreal position, bool offRuler);
    void changeMargins(const std::function<void(platform::richtext::TPageSetup &)> &change);
    void changeParagraph(
        HeadFormTextId stepName, const std::function<void(QTextBlockFormat &)> &change);
    void run(const QString &stepName, const std::function<void()> &edit);
    void paintScale(QPainter &painter, const Geometry &g);
    void paintMarkers(QPainter &painter, const Geometry &g);

    Qt::Orientation FOrientation;
    TRichTextEdit *FEdit;
    TEditorEditRunner FRunner;
    // the drag in progress
    Marker FDrag = Marker::None;
    int FDragTab = -1;
    qreal FDragPos = 0;
    bool FDragOff = false;
    QPointF FPressPoint;
};

} // namespace checklists
