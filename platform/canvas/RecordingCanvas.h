#pragma once

#include "platform/canvas/Canvas.h"

#include <QImage>
#include <QStringList>

namespace platform::canvas {

// A canvas that writes down every drawing call, for tests of drawing code. Each call is one
// entry: its name, its integer arguments and its text (TextOut and TextRect), together with
// the pen, brush and font at that moment. It also paints on its own image, so pixels and
// text metrics work as on any canvas.
class TRecordingCanvas : public TCanvas
{
public:
    struct Call
    {
        QString Name;
        QList<int> Args;
        QString Text;
        TPen Pen;
        TBrush Brush;
        TColor FontColor = clBlack;
        int FontHeight = 0;
        int Escapement = 0;
    };

    explicit TRecordingCanvas(int width = 256, int height = 256);
    // The painter ends before the picture it paints on goes.
    ~TRecordingCanvas() override { FinishPainting(); }

    const QList<Call> &Calls() const { return FCalls; }
    void ClearCalls() { FCalls.clear(); }
    // The calls with that name, in order.
    QList<Call> CallsNamed(const QString &name) const;
    // Every call as one line ("LineTo(3,4)", "TextOut(1,2,'abc')"), for messages.
    QStringList Lines() const;
    const QImage &Picture() const
    {
        FinishPainting();
        return FPicture;
    }

    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void PolylineTo(const QList<QPoint> &points) override;
    void Polyline(const QList<QPoint> &points) override;
    void Polygon(const QList<QPoint> &points) override;
    void PolyBezier(const QList<QPoint> &points) override;
    void PolyBezierTo(const QList<QPoint> &points) override;
    void SetPixel(int x, int y, TColor color) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void RoundRect(int left, int top, int right, int bottom, int cornerW, int cornerH) override;
    void Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) override;
    void FillRect(const TRect &r) override;
    void TextOut(int x, int y, const QString &text) override;
    void TextRect(const TRect &r, const QString &text, unsigned flags) override;
    void BeginPath() override;
    void EndPath() override;
    void CloseFigure() override;
    void FillPath() override;
    void StrokePath() override;
    void StrokeAndFillPath() override;
    void AbortPath() override;
    void FlattenPath() override;
    void SelectClipRgn(const TRegion *region) override;
    void FillRgn(const TRegion &region) override;
    void BitBlt(int x, int y, int width, int height, const TCanvas &source, int sx, int sy,
        TCopyMode mode) override;
    void Draw(int x, int y, const TBitmap &bitmap) override;
    void StretchDraw(const TRect &r, const TBitmap &bitmap) override;
    void StretchDrawPicture(const TRect &r, const QImage &picture) override;
    // Recorded with the corners rounded to pixels, the picture's size and 1 for smooth.
    void PlgBlt(const QPointF &d0, const QPointF &d1, const QPointF &d3, const QImage &picture,
        bool smooth) override;

private:
    void record(const QString &name, QList<int> args, const QString &text = QString());
    static QList<int> flatten(const QList<QPoint> &points);

    QImage FPicture;
    QList<Call> FCalls;
};

} // namespace platform::canvas
