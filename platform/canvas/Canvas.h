#pragma once

#include "platform/canvas/Graphics.h"
#include "platform/canvas/Region.h"

#include <QBrush>
#include <QFont>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRegion>
#include <QSize>

#include <memory>
#include <optional>
#include <vector>

class QImage;
class QPaintDevice;
class QPainter;
class QPainterPath;
class QFont;

namespace platform::canvas {

class TBitmap;
class TClipRows;

// Kinds of the points of a recorded path, as GetPath reports them. PT_CLOSEFIGURE is or-ed
// into the last point of a closed figure.
enum TPathPointType : std::uint8_t {
    PT_CLOSEFIGURE = 1,
    PT_LINETO = 2,
    PT_BEZIERTO = 4,
    PT_MOVETO = 6,
};

// Font measures in pixels, as the exporter and the text placement read them.
struct TTextMetric
{
    int tmHeight = 0;
    int tmAscent = 0;
    int tmDescent = 0;
    int tmInternalLeading = 0;
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
};

// Flags of TextRect.
enum TTextFormatFlag : unsigned {
    tfLeft = 0,
    tfCenter = 1,
    tfRight = 2,
    tfVerticalCenter = 4,
    tfBottom = 8,
    tfSingleLine = 32,
};

// Raster operations of BitBlt.
enum class TCopyMode : std::uint8_t {
    cmSrcCopy,
    cmSrcPaint,
    cmSrcAnd,
    cmSrcInvert,
    cmNotSrcCopy,
    cmDstInvert,
    cmBlackness,
    cmWhiteness,
};

// A drawing surface with the pixel rules of the plan view: a line leaves out its end pixel,
// rectangles and ellipses leave out the right and bottom edge of their box, polygons fill
// alternate or winding, the pen combines through its mode (not-xor for rubber bands), and
// a clip region leaves out its right and bottom edge. Nothing is antialiased.
//
// The canvas draws on a QImage (RGB32) that it does not own (TBitmap owns one of each).
// Between BeginPath and EndPath the drawing calls record a path instead of painting; the
// path is one figure per MoveTo, and calls that continue from the current position
// (LineTo, PolylineTo, PolyBezierTo) extend the current figure, so one figure may be
// recorded over several calls. Drawing operations are virtual so that a recording canvas
// can log them; they never call each other through the virtual interface.
class TCanvas
{
public:
    // target may be null: then nothing is painted but state, paths and metrics work.
    explicit TCanvas(QImage *target = nullptr);
    virtual ~TCanvas();
    TCanvas(const TCanvas &) = delete;
    TCanvas &operator=(const TCanvas &) = delete;

    // The image, with everything drawn so far in its pixels.
    QImage *Image() const
    {
        FinishPainting();
        return FImage;
    }
    void SetImage(QImage *image);
    // Draws on any paint device instead of an image (a printer, a PDF or metafile writer):
    // the same calls, texts stay texts, clip regions become clip paths; its pixels cannot be
    // read (Pixel answers -1, a copy from this canvas copies nothing) and lines are drawn
    // by the device. Null draws nothing. The device is not owned.
    void SetDevice(QPaintDevice *device);
    QPaintDevice *Device() const { return FDevice; }
    // On a device: the canvas's coordinates in window are drawn onto viewport of the device
    // (each direction scaled by itself); an empty window maps nothing.
    void SetDeviceWindow(const QRect &window, const QRect &viewport);
    // The image's size, or the device's (its window when one is set); empty without one. The
    // painter stays open.
    QSize ImageSize() const;
    // Ends the painter that the drawing calls keep open on the image, so that the image can
    // be read, copied, resized or handed on; the next drawing call opens it again.
    void FinishPainting() const;
    // Opens the painter on the image or device now (a printer's job begins with it); false
    // when the surface refuses to be painted on.
    bool BeginPainting();

    TPen &Pen() { return FPen; }
    TBrush &Brush() { return FBrush; }
    TFont &Font() { return FFont; }
    const TPen &Pen() const { return FPen; }
    const TBrush &Brush() const { return FBrush; }
    const TFont &Font() const { return FFont; }

    // The canvas's density; the font's point size is converted with it.
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int ppi);

    TFillMode PolyFillMode() const { return FFillMode; }
    void SetPolyFillMode(TFillMode mode) { FFillMode = mode; }

    QPoint PenPos() const { return FPenPos; }

    // Lines and curves.
    virtual void MoveTo(int x, int y);
    virtual void LineTo(int x, int y);
    virtual void PolylineTo(const QList<QPoint> &points);
    virtual void Polyline(const QList<QPoint> &points);
    virtual void Polygon(const QList<QPoint> &points);
    // 3n + 1 points: start, then two control points and an end point per curve.
    virtual void PolyBezier(const QList<QPoint> &points);
    // 3n points continuing from the current position, which moves to the last one.
    virtual void PolyBezierTo(const QList<QPoint> &points);
    virtual void SetPixel(int x, int y, TColor color);
    TColor Pixel(int x, int y) const;

    // Boxes: the outline in the pen, the inside in the brush; the right and bottom edge of
    // the box stay outside. Recorded into a path, a box runs along (left, top)-(right,
    // bottom), so that filling the path covers the same pixels as drawing the box.
    virtual void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect &r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    virtual void Ellipse(int left, int top, int right, int bottom);
    virtual void RoundRect(int left, int top, int right, int bottom, int cornerW, int cornerH);
    // The part of the box's ellipse from the ray through (x3, y3) to the ray through
    // (x4, y4), counterclockwise on the screen; equal rays give the whole ellipse.
    virtual void Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
    // The rectangle in the brush, without outline.
    virtual void FillRect(const TRect &r);

    // Text with the top-left of its box at (x, y), turned about that point by the font's
    // escapement; the background is filled with the brush unless the brush is clear.
    virtual void TextOut(int x, int y, const QString &text);
    // The text placed in r by the flags (TTextFormatFlag) and clipped to r.
    virtual void TextRect(const TRect &r, const QString &text, unsigned flags);
    int TextWidth(const QString &text) const;
    int TextHeight(const QString &text) const;
    QSize TextExtent(const QString &text) const;
    TTextMetric GetTextMetrics() const;

    // Paths.
    virtual void BeginPath();
    virtual void EndPath();
    virtual void CloseFigure();
    virtual void AbortPath();
    // Fill, stroke or both with the closed path, then forget it.
    virtual void FillPath();
    virtual void StrokePath();
    virtual void StrokeAndFillPath();
    // Replaces every curve of the path by lines.
    virtual void FlattenPath();
    // The points of the ended path (rounded to pixels) and their TPathPointType.
    int GetPath(QList<QPoint> &points, QList<std::uint8_t> &types) const;
    // The inside of the ended path under the fill mode; the path is forgotten.
    TRegion PathToRegion();
    bool InPath() const { return FInPath; }

    // Clipping: null (or no argument) clips nothing.
    virtual void SelectClipRgn(const TRegion *region);
    std::optional<TRegion> ClipRegion() const { return FClip; }
    virtual void FillRgn(const TRegion &region);

    // Raster copies from another canvas (it may be this one).
    virtual void BitBlt(int x, int y, int width, int height, const TCanvas &source, int sx, int sy,
        TCopyMode mode = TCopyMode::cmSrcCopy);

    // The whole bitmap with its top-left at (x, y), and scaled onto r.
    virtual void Draw(int x, int y, const TBitmap &bitmap);
    virtual void StretchDraw(const TRect &r, const TBitmap &bitmap);
    // The same for a picture, blended by its alpha.
    virtual void StretchDrawPicture(const TRect &r, const QImage &picture);
    // The whole picture onto the parallelogram with its upper-left corner at d0, its
    // upper-right at d1 and its lower-left at d3 (pixels; fractions allowed), blended by its
    // alpha: smooth interpolates, otherwise each pixel takes the nearest picture pixel. Only
    // the part of the parallelogram on the image (and inside the clip) is painted, and only
    // the part of the picture that lands there is read, whatever the parallelogram's size;
    // one without area or with a coordinate that is not finite paints nothing.
    virtual void PlgBlt(const QPointF &d0, const QPointF &d1, const QPointF &d3,
        const QImage &picture, bool smooth);

    // The Qt font for this canvas's font (pixel size, escapement not applied).
    QFont ToQFont() const;

    // A box around every pixel the drawing calls may have changed since the record was last
    // reset, on the image (pens, text and raster copies included; it may be larger than what
    // was drawn, never smaller); empty when nothing was drawn. Paths being recorded draw
    // nothing. Clip regions are not taken into account.
    QRect DrawnBounds() const { return FDrawn; }
    // The same record kept finer, in square tiles of DrawnTileSize pixels (a line across
    // the image takes only the tiles along it): the runs of tiles drawn on, row by row, each
    // as its rectangle on the image.
    QList<QRect> DrawnAreas() const;
    // The same record as boxes that follow each line closely (short pieces along it with
    // the pen's reach around them) and the box of every other drawing call; the boxes may
    // overlap. When these cover more pixels than the tiles, or there were too many calls to
    // keep them, the tiles' runs (DrawnAreas) are answered instead.
    QList<QRect> DrawnBands() const;
    void ResetDrawnBounds();
    static constexpr int DrawnTileSize = 32;
    // The most boxes DrawnBands keeps before it answers tiles.
    static constexpr int DrawnBandLimit = 8192;

protected:
    struct PathPoint
    {
        QPointF P;
        std::uint8_t Type;
    };

private:
    // The open painter with the canvas's clip and no transform, pen or brush, combining by
    // the pen mode; null when nothing can be painted.
    QPainter *beginPaint();
    // The same for raster copies, which ignore the pen mode.
    QPainter *beginRaster();
    // The clip region's pixels on the image (cached per clip and image size).
    const QRegion &clipPixels() const;
    // The same pixels arranged for testing one pixel at a time (cached with them).
    const TClipRows &clipRows() const;
    bool drawsCosmeticLines() const;
    // A rectangle's outline (its stroked box) filled as four strips where that gives the
    // same pixels; false where the painter must stroke it.
    bool outlineAsFills(QPainter &painter, const QRectF &box) const;
    void cosmeticPolyline(const QPoint *points, qsizetype count);
    // Strokes an open polyline, or records it into the path when one is being recorded.
    void strokePolyline(const QList<QPoint> &points, bool continueFigure);
    void applyPen(QPainter &painter) const;
    QPen qtPen() const;
    void applyBrush(QPainter &painter) const;
    void strokeOrRecord(const QPainterPath &figure, bool fill, bool continueFigure);
    void addToPath(const QPainterPath &figure, bool continueFigure);
    QPainterPath recordedPath() const;
    // A plain copy from another image of 32-bit pixels onto this one (of the same format),
    // row by row within the clip: the painter's copy of the same pixels costs more than the
    // pixels themselves. AFrom is the source's pixel that goes to ATarget's top-left.
    void copyPlainBlock(const QImage &ASource, const QRect &ATarget, QPoint AFrom);
    // Adds a box (with the pen's reach around it when APen) to the drawn bounds.
    void noteDrawn(const QRectF &ABox, bool APen = true);
    // The box of the points (a figure that fills), and the pen's path along them (lines).
    void noteDrawn(const QPoint *APoints, qsizetype ACount);
    // AOnePixel: the canvas's own one-pixel lines, whose pixels lie within half a pixel of
    // the line, so that the fine record needs no pen's reach around them.
    void noteLines(const QPoint *APoints, qsizetype ACount, bool AOnePixel = false);
    // The corners of a polyline or polygon of three points or more drawn with a wide pen.
    void noteJoins(const QPoint *APoints, qsizetype ACount);
    // Marks the tiles under a rectangle on the image.
    void noteTiles(const QRect &ARect);
    // Keeps a rectangle on the image in the fine record (until the record is full).
    void noteBand(const QRect &ARect);

    // The surface that is drawn on, and its rectangle in canvas coordinates.
    QPaintDevice *target() const;
    QRect targetRect() const;

    QImage *FImage;
    QPaintDevice *FDevice = nullptr;
    QRect FDeviceWindow;
    QRect FDeviceViewport;
    TPen FPen;
    TBrush FBrush;
    TFont FFont;
    int FPixelsPerInch;
    TFillMode FFillMode = TFillMode::fmAlternate;
    QPoint FPenPos;
    std::optional<TRegion> FClip;
    mutable QRegion FClipPixels;
    mutable QSize FClipPixelsSize { -1, -1 };
    mutable std::unique_ptr<TClipRows> FClipRows;
    mutable std::unique_ptr<QPainter> FPainter;
    mutable bool FPainterClipSet = false;
    // The Qt pen and brush last built, with the canvas values they were built from.
    mutable QPen FQtPen;
    mutable TColor FQtPenColor = 0;
    mutable int FQtPenWidth = 0;
    mutable TPenStyle FQtPenStyle = TPenStyle::psSolid;
    mutable bool FQtPenValid = false;
    mutable QBrush FQtBrush;
    mutable TColor FQtBrushColor = 0;
    mutable TBrushStyle FQtBrushStyle = TBrushStyle::bsSolid;
    mutable bool FQtBrushValid = false;
    // The Qt font last built, with the canvas font's values it was built from and the
    // application's font generation then (fonts added or removed make it stale).
    mutable QFont FQtFont;
    mutable QString FQtFontName;
    mutable int FQtFontHeight = 0;
    mutable TFontStyles FQtFontStyle = 0;
    mutable unsigned FQtFontGeneration = 0;
    mutable bool FQtFontValid = false;
    bool FInPath = false;
    bool FPathEnded = false;
    QList<PathPoint> FPath;
    QList<QPoint> FPolylineTo;
    QRect FDrawn;
    std::vector<std::uint8_t> FDrawnTiles;
    QSize FDrawnTilesFor;
    QList<QRect> FDrawnBands;
    bool FDrawnBandsFull = false;
};

} // namespace platform::canvas
