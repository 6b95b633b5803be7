#pragma once

#include "plan/shapes/BaseShape.h"
#include "platform/canvas/Canvas.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <functional>

class QFontMetrics;

namespace plan {

// One drawn character of a laid-out text: the UTF-16 code unit, its line and the index of
// its first box point.
struct TTFGlyph
{
    QChar Char;
    int ATextLine = 0;
    int APtIndex = 0;
};

struct TTFTextInfo
{
    QList<TTFGlyph> Glyphs;
};

// Measuring and drawing fonts taller than this many pixels are not made: glyphs that large
// are far beyond any screen or page, and the font engine would rasterise them whole.
// Measuring then scales a font of this height; drawing leaves such characters out.
constexpr int MaxTextFontPixels = 4096;

// A free text of the plan (shape type code 9): lines of characters in a font, placed at an
// insertion point with a height in millimetres on paper. The layout keeps five plan points
// per drawn character (its box) plus the insertion point as the last point, so the base
// class's point operations move, scale and turn a text like any shape; drawing writes each
// character at its box. The property setters do not lay out: ReBuild or VectorizeFont does.
class TTextObject : public TBaseShape
{
public:
    explicit TTextObject(TPlanShapeHost *AOwner);
    ~TTextObject() override;

    // Places a new text whose height is given in plan metres; AHorzPos and AVertPos say which
    // point of the text block InsP is (see the block placement rules of the CAD import).
    void InsertTextAt(platform::canvas::TCanvas *ACanvas, const TMyPoint &InsP, int AHorzPos,
        int AVertPos, const QString &AFontName, platform::canvas::TFontStyles AFontStyle,
        double ASizeWorld, const QString &AText, int AHorzAlignment, bool AImportFromDXF);
    // Lays the text out anew at the plan point (aX, aY); AFontSizePt is the height in
    // millimetres on paper. A size that is not positive and finite lays out only the
    // insertion point.
    void VectorizeFont(platform::canvas::TCanvas *ACanvas, double aX, double aY,
        const QString &AFontName, platform::canvas::TFontStyles AFontStyle, double AFontSizePt,
        const QString &AText, int AHorzAlignment);
    // The plan scale rule, then the layout at the insertion point turned by the angle.
    void ReBuild();
    // The layout at the left of the bounds and the first point's Y, turned about that point.
    void ReBuild2();
    void DrawChar(platform::canvas::TCanvas &ACanvas, int aID);
    void DrawTextDEBUG(platform::canvas::TCanvas &ACanvas);
    // Renders the text once on the control's canvas and keeps that canvas's metrics.
    void PrepareExport();
    double GetRoundedSize() const;
    // Points = 5 x glyphs + 1, glyph i owning the points 5i .. 5i + 4.
    bool LayoutHolds() const;

    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // The size follows the X factor of the original; the boxes are scaled, not laid out.
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Assign(const TBaseShape *AShape) override;
    // The pixel rectangle of the bounds for small texts, else the outline of one character.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items without points, 8002-8008, the insertion point as 8005 and
    // 8006 when there is one, and 8001 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part without points, then block 10006.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    int Orientation() const { return FOrientation; }
    void SetOrientation(int Value) { FOrientation = Value; }
    const QString &Text() const { return FText; }
    void SetText(const QString &Value) { FText = Value; }
    double SizeInMM() const { return FSizeinMM; }
    void SetSizeInMM(double Value) { FSizeinMM = Value; }

    QString FText = QStringLiteral("TEXT");
    double FSizeinMM = 6.0;
    int FOrientation = 0;
    bool FIgnoreRatio = true;
    double FOriginRatio = 50.0;
    TTFTextInfo TextInfo;
    platform::canvas::TTextMetric m_currTextMetric;

private:
    // The insertion point: the last point, else the one last read from a file (0, 0 when
    // none was read).
    TMyPoint insertionPoint() const;
    void appendInsertionPoint(double aX, double aY);
    // Turns the points about CP by the stored angle, which stays as it was.
    void rotateByOwnAngle(const TMyPoint &CP);
    // The five view pixels of a character's box at pen (x, y) with advance w.
    using TGlyphBox = std::function<std::array<QPointF, 5>(double x, double y, double w)>;
    // Lays the lines out from the view pixel AOrigin: widths are the metrics' divided by
    // ADivisor, lines aligned by AAlignment (0 left, 1 right, 2 centred, others as 0) and
    // ALineStep pixels apart. Returns nothing; glyphs and points are appended.
    void layOutLines(const QStringList &ALines, const QFontMetrics &AMetrics, double ADivisor,
        const QPointF &AOrigin, int AAlignment, double ALineStep, const TGlyphBox &ABox);

    TMyPoint FReadInsertion;
    bool FHasReadInsertion = false;
};

} // namespace plan
