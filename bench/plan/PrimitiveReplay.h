#pragma once

// The drawing calls of one plan paint, written down once and drawn again with one raw
// QPainter: the same lines, polygons, curves, texts and filled paths with the same pens,
// brushes and fonts, without the plan's own work (visibility, layout, conversions).
#include "platform/canvas/Canvas.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

class QPainter;

namespace planbench {

struct TPrimitive
{
    enum Kind : std::uint8_t {
        MoveTo,
        LineTo,
        Polyline,
        PolylineTo,
        Polygon,
        PolyBezier,
        PolyBezierTo,
        Rectangle,
        Ellipse,
        FillRect,
        TextOut,
        BeginPath,
        FillPath,
        AbortPath,
        SetPixel,
    };
    Kind What = MoveTo;
    QList<QPoint> Points;
    QString Text;
    QFont Font;
    int Ascent = 0;
    QSize TextBox;
    double Angle = 0;
    QColor TextColor;
    QColor PenColor;
    int PenWidth = 1;
    bool PenClear = false;
    // Broken lines (dashes, dots) rather than solid ones.
    bool PenDashed = false;
    QColor BrushColor;
    bool BrushClear = false;
    bool OddEven = true;
};

// A canvas that draws as usual and writes down each call it replays; calls it cannot replay
// are counted.
class TPrimitiveRecorder : public platform::canvas::TCanvas
{
public:
    using TCanvas::TCanvas;

    const QList<TPrimitive> &Primitives() const { return FPrimitives; }
    int Unreplayed() const { return FUnreplayed; }

    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Polyline(const QList<QPoint> &points) override;
    void PolylineTo(const QList<QPoint> &points) override;
    void Polygon(const QList<QPoint> &points) override;
    void PolyBezier(const QList<QPoint> &points) override;
    void PolyBezierTo(const QList<QPoint> &points) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void FillRect(const platform::canvas::TRect &r) override;
    void TextOut(int x, int y, const QString &text) override;
    void BeginPath() override;
    void FillPath() override;
    void AbortPath() override;
    void SetPixel(int x, int y, platform::canvas::TColor color) override;
    void TextRect(const platform::canvas::TRect &r, const QString &text, unsigned flags) override;
    void Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) override;
    void RoundRect(int left, int top, int right, int bottom, int cornerW, int cornerH) override;
    void StrokePath() override;
    void StrokeAndFillPath() override;
    void FillRgn(const platform::canvas::TRegion &region) override;

private:
    TPrimitive &add(TPrimitive::Kind what, QList<QPoint> points = {});

    QList<TPrimitive> FPrimitives;
    int FUnreplayed = 0;
};

// Draws the primitives with one painter on its device.
void ReplayPrimitives(QPainter &painter, const QList<TPrimitive> &primitives);

} // namespace planbench
