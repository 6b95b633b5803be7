/*
 * Lays out a text as character boxes in plan coordinates, draws it character by character and
 * tests whether a click hits it. VectorizeFont measures the font magnified, lets layOutLines
 * append a glyph and five points per drawn character, and adds the insertion point at the end.
 * ReBuild and ReBuild2 run it again from the stored properties and then turn the result by the
 * stored angle. Drawing and hit testing reach Points through the glyphs' indexes, so both lists
 * must be filled together. The steps share the canvas's font and pen, so their order matters.
 */
#include "plan/shapes/TextObject.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "plan/shapes/TextLayoutSupport.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegionalSettings.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <optional>

namespace plan {

namespace {

using platform::canvas::TBrushStyle;

// NaN and the infinities fail isfinite, zero and negative numbers fail the comparison. ReBuild
// applies the same test to the stored origin scale.
bool isFiniteSize(double s)
{
    return std::isfinite(s) && s > 0;
}

} // namespace

TTextObject::TTextObject(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FDetailSaveMode = 0;
}

TTextObject::~TTextObject() = default;

// The base class's Create runs first, so the values set here are the ones that stay. Font name and
// height change only when the host's font options are switched on; otherwise the size keeps the
// value it has.
void TTextObject::Create()
{
    TBaseShape::Create();
    FAngle = 0;
    SetKeepRatio(true);
    const TDefaultFontOptions &options = FOwner->DefaultFontOptions;
    if (options.UseOptions) {
        FFont.Name = options.FontName;
        FSizeinMM = options.FontHeightMM;
    }
}

// Points and glyphs are separate lists, so code that indexes Points through APtIndex asks this
// first. Three glyphs need 16 points; an insertion point alone holds with no glyphs, while a text
// without points does not hold.
bool TTextObject::LayoutHolds() const
{
    return Points.size() == 5 * qsizetype(TextInfo.Glyphs.size()) + 1;
}

TMyPoint TTextObject::insertionPoint() const
{
    if (!Points.isEmpty())
        return Points.last();
    return FHasReadInsertion ? FReadInsertion : TMyPoint();
}

void TTextObject::appendInsertionPoint(double aX, double aY)
{
    AddPoint(aX, aY, 0.0);
}

// The angle is put back after the turn, so a rebuild, which starts from an unturned layout, leaves
// the stored angle unchanged however often it runs.
void TTextObject::rotateByOwnAngle(const TMyPoint &CP)
{
    const float angle = FAngle;
    TBaseShape::Rotate(CP, angle, nullptr, nullptr);
    FAngle = angle;
}

// Replaces the whole layout and leaves at least the insertion point in Points, which ReBuild and
// ReBuild2 rely on when they read Points afterwards. The canvas font is changed and not put back.
void TTextObject::VectorizeFont(platform::canvas::TCanvas *ACanvas, double aX, double aY,
    const QString &AFontName, platform::canvas::TFontStyles AFontStyle, double AFontSizePt,
    const QString &AText, int AHorzAlignment)
{
    TPlanShapeHost &cad = *FOwner;
    platform::canvas::TCanvas &canvas = ACanvas ? *ACanvas : cad.GetCanvas();
    // Every auto field starts with '<': other texts skip the date, which reads the zone.
    QString text = AText;
    if (AText.contains(QLatin1Char('<')))
        text = ReplaceTextAutoFields(
            AText, cad, platform::rtl::Date(), platform::rtl::RegionalSettings());
    TextInfo.Glyphs.clear();
    Points.clear();
    FRefPt = TMySPoint { float(aX), float(aY) };
    // Without a positive size there is nothing to measure with: only the insertion point.
    if (!isFiniteSize(AFontSizePt)) {
        appendInsertionPoint(aX, aY);
        return;
    }

    // Measured magnified, so that the integer metrics stay accurate for small texts; a
    // measuring font is never taller than MaxTextFontPixels.
    double magnification = AFontSizePt < 1 ? 100 : 10;
    // Millimetres to pixels at the canvas resolution, times the magnification: 6 mm at 96 pixels
    // per inch is 22.7 pixels, measured with a font height of 226.
    double measure = AFontSizePt * 72 / 25.4 * magnification * canvas.Font().PixelsPerInch() / 72;
    if (measure > MaxTextFontPixels) {
        // The magnification shrinks by the same factor as the font, so scaling back stays right:
        // 200 mm at 96 pixels per inch would need 7559 pixels, so 10 becomes about 5.42.
        magnification *= MaxTextFontPixels / measure;
        measure = MaxTextFontPixels;
    }
    int measureHeight = int(std::trunc(-measure));
    // Sizes below one pixel even when magnified truncate to 0 and are measured with height 1
    // instead.
    if (measureHeight == 0)
        measureHeight = 1;
    // Dividing by g takes a magnified measure back to view pixels: at zoom 2 and magnification 10,
    // g is 5 and a width of 50 becomes 10.
    const double g = magnification / cad.Zoom();
    canvas.Font().Name = AFontName;
    canvas.Font().Style = AFontStyle;
    canvas.Font().SetHeight(measureHeight);
    const QFontMetrics metrics(TextQFont(canvas));
    // The cell height of the canvas's text metrics.
    const int cellHeight = metrics.ascent() + metrics.descent();
    const double h = (cellHeight - TextMacAscent(canvas)) / g;
    const double L = cellHeight / g;
    const double lineStep = metrics.height() / g;

    // The box order is pen position, top left, bottom right, top right, bottom left. DrawChar
    // writes at the second point, and IsClicked relies on the second and third being opposite
    // corners.
    layOutLines(TextLines(text), metrics, g, ViewPixelD(cad, aX, aY), AHorzAlignment, lineStep,
        [h, L](double x, double y, double w) {
            return std::array<QPointF, 5> { QPointF(x, y), QPointF(x, y - h),
                QPointF(x + w, y - h + L), QPointF(x + w, y - h), QPointF(x, y - h + L) };
        });
    appendInsertionPoint(aX, aY);
}

// Appends only: the caller empties Points and the glyph list before and adds the insertion point
// after. For the text A B two glyphs result, with first points 0 and 5.
void TTextObject::layOutLines(const QStringList &ALines, const QFontMetrics &AMetrics,
    double ADivisor, const QPointF &AOrigin, int AAlignment, double ALineStep,
    const TGlyphBox &ABox)
{
    const TPlanShapeHost &cad = *FOwner;
    // The line widths place the lines of right and centred texts only.
    QList<double> widths;
    double W = 0;
    if (AAlignment == 1 || AAlignment == 2) {
        for (const QString &line : ALines) {
            widths.append(AMetrics.horizontalAdvance(line) / ADivisor);
            W = std::max(W, widths.last());
        }
    }
    // Single characters are measured once per font; off the application's thread once per
    // text.
    std::optional<TTextAdvances> own;
    TTextAdvances *advances = TextAdvancesOf(AMetrics);
    if (!advances)
        advances = &own.emplace(AMetrics);
    qsizetype characters = 0;
    for (const QString &line : ALines)
        characters += line.size();
    Points.reserve(Points.size() + 5 * characters + 1);
    TextInfo.Glyphs.reserve(TextInfo.Glyphs.size() + characters);
    double y = AOrigin.y();
    for (qsizetype k = 0; k < ALines.size(); ++k) {
        double x = AOrigin.x();
        if (AAlignment == 1)
            x += W - widths[k];
        else if (AAlignment == 2)
            x += (W - widths[k]) / 2;
        for (const QChar c : ALines[k]) {
            const double w = advances->Of(c) / ADivisor;
            // A space moves the pen but gets no glyph, so a glyph's index is not its character's
            // position in the text.
            if (c != QLatin1Char(' ')) {
                TextInfo.Glyphs.append(TTFGlyph { c, int(k), int(Points.size()) });
                for (const QPointF &p : ABox(x, y, w)) {
                    const TMyPoint m
                        = cad.LogicalFromDrawPoint(MyPoint(float(p.x()), float(p.y())));
                    AddPoint(m.X, m.Y, 0.0);
                }
            }
            x += w;
        }
        y += ALineStep;
    }
}

void TTextObject::ReBuild()
{
    if (FOwner->BlockRebuildFonts || Points.isEmpty())
        return;
    const double ratio = FOwner->Ratio();
    // A stored origin scale that is not a positive number would shrink or blow up the text
    // for good: the rule is skipped then.
    if (FIgnoreRatio && FOriginRatio != ratio && isFiniteSize(FOriginRatio)) {
        // Size times ratio stays the same: 6 mm set at ratio 50 becomes 3 mm at ratio 100. Moving
        // FOriginRatio along keeps the next call from scaling again.
        FSizeinMM = FSizeinMM * FOriginRatio / ratio;
        FOriginRatio = ratio;
    }
    const TMyPoint ins = Points.last();
    VectorizeFont(&FOwner->GetCanvas(), ins.X, ins.Y, FFont.Name, FFont.Style, FSizeinMM, FText,
        FOrientation);
    // The last point is the insertion point again, so the boxes swing round it.
    rotateByOwnAngle(Points.last());
}

void TTextObject::ReBuild2()
{
    if (Points.isEmpty())
        return;
    const TMyPoint first = Points.first();
    VectorizeFont(&FOwner->GetCanvas(), GetTopLeft().X, first.Y, FFont.Name, FFont.Style, FSizeinMM,
        FText, FOrientation);
    // The first point is the pen position of the first drawn character, or the insertion point if
    // no character is drawn.
    rotateByOwnAngle(Points.first());
}

// Draws with the font the caller has put on the canvas. An index out of range or a layout that
// does not hold draws nothing.
void TTextObject::DrawChar(platform::canvas::TCanvas &ACanvas, int aID)
{
    if (Points.isEmpty() || FOwner->FPaintMode == 1 || !LayoutHolds() || aID < 0
        || aID >= TextInfo.Glyphs.size())
        return;
    const TTFGlyph &glyph = TextInfo.Glyphs[aID];
    const TPoint at = MyPointToPoint(FOwner->DrawPointFromLogical(Points[glyph.APtIndex + 1]));
    const QString c(glyph.Char);
    if (FAngle == 0) {
        ACanvas.TextOut(at.x(), at.y(), c);
        return;
    }
    // The turned font may sit higher or lower in its cell: the difference of the ascents
    // keeps the character on its box.
    const int a0 = ACanvas.GetTextMetrics().tmAscent;
    const platform::canvas::TFont previous = ACanvas.Font();
    // Escapement counts tenths of a degree, with the sign opposite to FAngle: 30 gives -300.
    ACanvas.Font().Escapement = int(std::lrint(-double(FAngle) * 10));
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    const int a1 = ACanvas.GetTextMetrics().tmAscent;
    ACanvas.TextOut(at.x(), at.y() + a0 - a1, c);
    // The unturned font goes back, because the next character measures a0 with it.
    ACanvas.Font() = previous;
}

// This is the normal drawing path: Draw, DrawWhileCreating and PrepareExport all go through it.
// The text takes the pen's colour, so a caller that wants a certain colour sets the pen first. The
// font is set even when no character is drawn.
void TTextObject::DrawTextDEBUG(platform::canvas::TCanvas &ACanvas)
{
    const int height
        = TextDrawingFontHeight(FSizeinMM, FOwner->Zoom(), ACanvas.Font().PixelsPerInch());
    ACanvas.Font().SetHeight(height);
    ACanvas.Font().Name = FFont.Name;
    ACanvas.Font().Style = FFont.Style;
    ACanvas.Font().Color = ACanvas.Pen().Color;
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    if (height == 0 || std::abs(height) > MaxTextFontPixels || !LayoutHolds())
        return;
    for (int i = 0; i < TextInfo.Glyphs.size(); ++i)
        DrawChar(ACanvas, i);
}

void TTextObject::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        if (AQuickDraw)
            ACanvas.Brush().Color = FOwner->SelectedShapeColor;
        else
            SetPenPropertiesSettings(ACanvas, APrint);
        // Printing and quick drawing leave out the selection colour, frame and centre point.
        const bool marks = !APrint && !AQuickDraw && FSelected;
        if (marks) {
            SetPenPropertiesSettings_SELECTED(ACanvas);
            ACanvas.Brush().Style = TBrushStyle::bsSolid;
            ACanvas.Brush().Color = FOwner->SelectedShapeColor;
        }
        DrawTextDEBUG(ACanvas);
        if (marks && ADrawSelectedFrame)
            DrawSelectedFrame(ACanvas);
        if (marks && ADrawCenterPoint)
            DrawCenterPoint(ACanvas, false);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TTextObject::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    ACanvas.Brush().Style = TBrushStyle::bsSolid;
    ACanvas.Brush().Color = 0xFF0000;
    DrawTextDEBUG(ACanvas);
}

void TTextObject::PrepareExport()
{
    platform::canvas::TCanvas &canvas = FOwner->GetCanvas();
    // Drawing puts this text's font on the canvas; read any earlier, the metrics would belong to
    // whatever font was there.
    DrawTextDEBUG(canvas);
    m_currTextMetric = canvas.GetTextMetrics();
}

double TTextObject::GetRoundedSize() const
{
    // Two decimals: 3.14159 becomes 3.14. The stored size keeps its precision.
    return std::round(FSizeinMM * 100) / 100;
}

bool TTextObject::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int)
{
    AClickedShape = nullptr;
    if (!IsDrawable(LogicalClickPos))
        return false;
    TPlanShapeHost &cad = *FOwner;
    platform::canvas::TCanvas &canvas = ACanvas ? *ACanvas : cad.GetCanvas();
    const TMyPoint tl = GetTopLeft();
    const TMyPoint rb = GetRightBottom();
    const int height = TextDrawingFontHeight(FSizeinMM, cad.Zoom(), canvas.Font().PixelsPerInch());
    canvas.Font().SetHeight(height);
    const TPoint click = MyPointToPoint(cad.DrawPointFromLogical(LogicalClickPos));
    bool hit = false;
    if (std::abs(height) < 20 || !cad.TextObjectSelectedCharClick) {
        const TPoint a = MyPointToPoint(cad.DrawPointFromLogical(tl));
        const TPoint b = MyPointToPoint(cad.DrawPointFromLogical(rb));
        // The right and bottom edges are left out here; a click on them goes on to the glyph test,
        // which includes them.
        hit = click.x() >= a.x() && click.x() < b.x() && click.y() >= a.y() && click.y() < b.y()
            && FSizeinMM > 0.002;
    }
    const TMyPoint &p = LogicalClickPos;
    if (!hit && p.X >= tl.X && p.X <= rb.X && p.Y >= tl.Y && p.Y <= rb.Y && LayoutHolds()) {
        canvas.Font().Name = FFont.Name;
        canvas.Font().Style = FFont.Style;
        for (int i = 0; i < TextInfo.Glyphs.size() && !hit; ++i) {
            const int first = TextInfo.Glyphs[i].APtIndex;
            // Unturned, two opposite corners span the box; turned, all four are needed. The pen
            // position at first is skipped.
            const int last = FAngle == 0 ? first + 2 : first + 4;
            float left = Points[first + 1].X, right = left;
            float top = Points[first + 1].Y, bottom = top;
            for (int k = first + 1; k <= last; ++k) {
                left = std::min(left, Points[k].X);
                right = std::max(right, Points[k].X);
                top = std::min(top, Points[k].Y);
                bottom = std::max(bottom, Points[k].Y);
            }
            if (p.X < left || p.X > right || p.Y < top || p.Y > bottom)
                continue;
            // A character too large to be drawn is hit anywhere in its box.
            if (std::abs(height) > MaxTextFontPixels || height == 0) {
                hit = true;
                break;
            }
            // The character goes into a path, and the region is made from that, so the font name,
            // style and height set above decide what can be hit.
            canvas.BeginPath();
            DrawChar(canvas, i);
            canvas.EndPath();
            const platform::canvas::TRegion region = canvas.PathToRegion();
            hit = region.PtInRegion(click.x(), click.y());
        }
    }
    if (hit)
        AClickedShape = this;
    return hit;
}

} // namespace plan
