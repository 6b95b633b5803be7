// The imports of the basic entity kinds: lines, solids, circles, ellipses, arcs, polylines
// and texts. Each makes at most one plan shape through the control's AddShape, names it after
// the entity, puts it on the mapped layer and colours it.
#include "plan/document/ZokCad.h"
#include "plan/exchange/Zok_CadFile.h"
#include "plan/shapes/Arc.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/TextObject.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace plan::exchange {

using namespace platform::cadkit;

namespace {

// atan2 gives radians while ImportText keeps rotations in degrees, so a direction of pi/2 becomes
// 90.
constexpr double DegPerRad = 57.29577951308232;

// The kinds whose text may join the content of an MText; ImportText reports any other kind in the
// MText's block and leaves it out.
bool isTextKind(const TCadEntity &e)
{
    return e.EntType == ceText || e.EntType == ceAttrib || e.EntType == ceAttdef;
}

// A word and a value, read as QStringLiteral("<word>%1").arg(AValue) reads: one copy.
QString named(QLatin1StringView AWord, const QString &AValue)
{
    QString name;
    name.reserve(AWord.size() + AValue.size());
    name.append(AWord).append(AValue);
    return name;
}

// The plan's X and Y of a drawing point: CalcPoint's first two coordinates, summed in its
// order, without the height the plan does not keep.
void planXY(const TFPoint &p, const TFMatrix &m, float &x, float &y)
{
    // EX, EY and EZ are the images of the drawing's axes and E0 is the shift. With EX.X 0.001,
    // E0.X 10 and no other X parts, a drawing X of 2000 gives 2 + 10 = 12. The sum is formed in
    // full before the one narrowing to float, which keeps small offsets from being lost between
    // the terms.
    x = float(p.X * m.EX.X + p.Y * m.EY.X + p.Z * m.EZ.X + m.E0.X);
    y = float(p.X * m.EX.Y + p.Y * m.EY.Y + p.Z * m.EZ.Y + m.E0.Y);
}

} // namespace

// The order of the product matters: the object coordinate system is resolved first, then the
// walk's transformation is applied. The result holds just for the block the walk is in, because
// FCADParams.Matrix changes as the kit enters and leaves blocks, so fetch it anew for each entity.
TFMatrix TZok_CadFile::entityMatrix(const TCadEntity &AEntity) const
{
    if (AEntity.UsesOcs() && !IsIdentityExtrusion(AEntity.Details().Extrusion))
        return MatXMat(OcsToWcsMatrix(AEntity.Details().Extrusion), FCADParams.Matrix);
    return FCADParams.Matrix;
}

// Carries position only; a caller that needs a bulge sets it on the result, as ImportLwPolyLine
// does.
TMyPoint TZok_CadFile::planPoint(const TFPoint &APoint, const TFMatrix &AMatrix) const
{
    TMyPoint p;
    planXY(APoint, AMatrix, p.X, p.Y);
    p.Moveable = true; // as MyPoint makes it
    return p;
}

// The largest 64-bit count has 20 digits, so the 24 characters suffice and to_chars cannot run out
// of room. It writes no terminating zero, which is why the length comes from the end pointer.
void TZok_CadFile::appendCount(QString &AText, std::uint64_t ACount)
{
    char digits[24];
    const char *end = std::to_chars(std::begin(digits), std::end(digits), ACount).ptr;
    AText.append(QLatin1StringView(digits, end - digits));
}

// Call this during the walk, while FCADParams.Inserts still describes the inserts around the
// entity: the layer is resolved through them before its name is looked up.
void TZok_CadFile::nameShape(TBaseShape *AShape, const QString &AName, const TCadEntity &AEntity)
{
    m_sShapeID = AShape->FGUID;
    AShape->FName = AName;
    AShape->FLayer = GetGuid(m_sgCadImage->EffectiveLayer(AEntity, FCADParams.Inserts));
}

void TZok_CadFile::addCurvePoints(
    TBaseShape *AShape, const std::vector<TFPoint> &APoints, const TFMatrix &AMatrix) const
{
    // The points as AddPoint(x, y, 0, false, false, 0, 0) makes them: fixed, not selected,
    // without bulge, type or tag; written in place.
    TArrMyPoint &points = AShape->Points;
    // New points go behind those the shape already holds. The write pointer is taken after the
    // resize, since growing may move the array.
    const qsizetype first = points.size();
    points.resize(first + qsizetype(APoints.size()));
    TMyPoint *out = points.data() + first;
    for (const TFPoint &q : APoints) {
        *out = TMyPoint();
        planXY(q, AMatrix, out->X, out->Y);
        ++out;
    }
}

void TZok_CadFile::ImportLine(const TCadEntity &Entity)
{
    // Line ends are world coordinates in DXF, so the transformation in force is used alone,
    // without entityMatrix.
    const TFMatrix &m = FCADParams.Matrix;
    TBaseShape *shape
        = cad().AddShape(soPolyLine, { planPoint(Entity.Point, m), planPoint(Entity.Point1, m) });
    if (!shape)
        return;
    // A kind name holding a '%' may hold a place holder that the second arg fills.
    QString name;
    if (Entity.EntName.contains(QLatin1Char('%'))) {
        // With kind "A%2" and handle 7 the first arg gives "Linie A%2 ( %2 ) " and the second
        // fills both places: "Linie A7 ( 7 ) ". The quicker branch below would leave the "%2" of
        // the kind standing.
        name = QStringLiteral("Linie %1 ( %2 ) ").arg(Entity.EntName).arg(Entity.Handle);
    } else {
        // "Linie <kind> ( <handle> ) " in one piece.
        name.reserve(6 + Entity.EntName.size() + 3 + 20 + 3);
        name.append(QLatin1StringView("Linie ")).append(Entity.EntName);
        name.append(QLatin1StringView(" ( "));
        appendCount(name, Entity.Handle);
        name.append(QLatin1StringView(" ) "));
    }
    nameShape(shape, name, Entity);
    SetColor(shape, &Entity);
    // Comes after the general colouring, so that the effective colour of the entity is the one set
    // last.
    shape->SetColor(effectiveColor(Entity), cmOBJECTDefinesColor);
}

void TZok_CadFile::ImportSolid(const TCadEntity &Entity)
{
    TBaseShape *shape = cad().AddShape(soPolygon, {});
    if (!shape)
        return;
    nameShape(
        shape, QStringLiteral("Solid %1 (%2)").arg(Entity.EntName).arg(Entity.Handle), Entity);
    shape->FPen.Width = 1;
    SetColor(shape, &Entity);
    SetBrushColor(shape, &Entity);
    const TColor c = effectiveColor(Entity);
    shape->SetColor(c, cmOBJECTDefinesColor);
    shape->SetBrushColor(c, cmOBJECTDefinesColor);
    const TFMatrix m = entityMatrix(Entity);
    // A DXF solid stores its last two corners crosswise, so the fourth is visited before the
    // third. Corners (0,0), (1,0), (0,1), (1,1) are added as (0,0), (1,0), (1,1), (0,1), which
    // runs round the square; in stored order the outline would cross itself like a bow tie. A
    // triangle, whose last two corners are equal, simply repeats a point.
    for (const TFPoint *corner :
        { &Entity.Point, &Entity.Point1, &Entity.Details().Point3, &Entity.Details().Point2 }) {
        const TMyPoint p = planPoint(*corner, m);
        shape->AddPoint(p.X, p.Y, 0, true, false, 0, 0);
    }
}

void TZok_CadFile::ImportCircle(const TCadEntity &Entity)
{
    auto *shape = dynamic_cast<TEllipse *>(
        cad().AddShape(soEllipse, { planPoint(Entity.Point, entityMatrix(Entity)) }));
    if (!shape)
        return;
    // Each radius is measured along its own axis, so a circle in an insert scaled 2 by 1 becomes
    // an ellipse twice as wide as high, while a turned insert leaves it round.
    shape->FRadiusX = GetLenX(Entity.Radius);
    shape->FRadiusY = GetLenY(Entity.Radius);
    nameShape(shape, named(QLatin1StringView("Kreis "), QString::number(Entity.Handle)), Entity);
    SetColor(shape, &Entity);
}

void TZok_CadFile::ImportEllipse(const TCadEntity &Entity)
{
    const double sweep = Entity.EndAngle - Entity.StartAngle;
    // The sweep is in degrees and rounded to the nearest whole number: 359.6 counts as a full
    // ellipse, 359.4 goes on to the arc branch below.
    if (std::nearbyint(sweep) == 360) {
        TFPoint centre = Entity.Point;
        if (!IsIdentityExtrusion(Entity.Details().Extrusion))
            centre = PtXMat(centre, OcsToWcsMatrix(Entity.Details().Extrusion));
        auto *shape = dynamic_cast<TEllipse *>(
            cad().AddShape(soEllipse, { planPoint(centre, FCADParams.Matrix) }));
        if (!shape)
            return;
        // The plan ellipse is axis-parallel: the direction of the major axis is not kept.
        shape->FRadiusX = GetLenX(Entity.Radius);
        // Ratio is the minor axis over the major one: radius 4 with ratio 0.5 gives a Y radius of
        // 2 before scaling.
        shape->FRadiusY = GetLenY(Entity.Radius * Entity.Details().Ratio);
        nameShape(shape, named(QLatin1StringView("Ellipse "), Entity.EntName), Entity);
        SetColor(shape, &Entity);
        return;
    }
    auto *shape = dynamic_cast<TArc *>(cad().AddShape(soArc, {}));
    if (!shape)
        return;
    addCurvePoints(shape, Entity.PolyPoints(), FCADParams.Matrix);
    shape->FRadiusX = GetLenX(Entity.Radius);
    shape->FRadiusY = GetLenY(Entity.Radius);
    // The points added above already are the curve, so no BuildArc call follows, unlike for the
    // arc edges of hatches.
    shape->FDrawAsPolyLine = true;
    nameShape(shape, named(QLatin1StringView("Elliptic Arc "), Entity.EntName), Entity);
    shape->FPen.Width = 1;
    SetColor(shape, &Entity);
}

void TZok_CadFile::ImportArc(const TCadEntity &Entity)
{
    auto *shape = dynamic_cast<TArc *>(cad().AddShape(soArc, {}));
    if (!shape)
        return;
    addCurvePoints(shape, Entity.PolyPoints(), entityMatrix(Entity));
    shape->FRadiusX = GetLenX(Entity.Radius);
    shape->FRadiusY = GetLenY(Entity.Radius);
    shape->FDrawAsPolyLine = true;
    nameShape(shape, named(QLatin1StringView("Arc "), Entity.EntName), Entity);
    shape->FPen.Width = 1;
    SetColor(shape, &Entity);
    // An approximation that comes back to its start ends there.
    TArrMyPoint &points = shape->Points;
    // Starting at 2 keeps at least two points even when the second equals the first. Of five
    // points whose last equals the first, resize(4) drops just the closing one; whatever follows a
    // return to the start goes as well. The comparison is exact, on plan coordinates.
    for (qsizetype i = 2; i < points.size(); ++i) {
        if (points[i].X == points[0].X && points[i].Y == points[0].Y) {
            points.resize(i);
            break;
        }
    }
}

// Works on the points the kit computes for the polyline, not on its vertices, so no bulges are
// set. Whether a closed one already returns to its start is tested after conversion, on plan
// coordinates, and the first point is added only when it does not.
void TZok_CadFile::ImportPolyLine(const TCadEntity &Entity)
{
    // DXF marks a polygon mesh with 16 and a polyface mesh with 64; neither is a single run of
    // points, so no shape is made.
    if (Entity.Flags & (16 | 64))
        return;
    const std::vector<TFPoint> &computed = Entity.PolyPoints();
    const bool closed = Entity.Flags & 1;
    const TFMatrix m = entityMatrix(Entity);
    QList<TMyPoint> points;
    points.reserve(qsizetype(computed.size()) + 1);
    for (const TFPoint &q : computed)
        points.append(planPoint(q, m));
    if (Entity.Details().HasPolyFaceIndexes)
        showMessage(QStringLiteral("PolyFaceVertexIndexes"));
    // The kit's points of a closed polyline may already come back to the first one.
    if (closed && !points.isEmpty()
        && (points.last().X != points.first().X || points.last().Y != points.first().Y))
        points.append(points.first());
    TBaseShape *shape = cad().AddShape(soPolyLine, points);
    if (!shape)
        return;
    nameShape(shape, named(QLatin1StringView("PolyLinie "), Entity.EntName), Entity);
    shape->FPen.Width = 1;
    SetColor(shape, &Entity);
}

void TZok_CadFile::ImportLwPolyLine(const TCadEntity &Entity)
{
    if (Entity.Flags & (16 | 64))
        return;
    const TFMatrix m = entityMatrix(Entity);
    // A mirroring transformation (the Y flip of every import) turns arcs the other way.
    const double s = m.EX.X * m.EY.Y < 0 ? -1 : 1;
    QList<TMyPoint> points;
    // Room for the closing point as well, so that appending a copy of the first element below does
    // not have to move the array.
    points.reserve(qsizetype(Entity.Vertices.size()) + 1);
    for (const TCadVertex &v : Entity.Vertices) {
        TMyPoint p = planPoint(v.Point, m);
        // The sign of a bulge gives the turning sense of the arc to the next vertex. With EX.X
        // 0.001 and EY.Y -0.001 the product is negative, s is -1, and a half circle of bulge 1
        // becomes one of -1.
        p.bulge = v.Bulge * s;
        points.append(p);
    }
    // Three vertices of a closed polyline give four points; the third one's bulge then shapes the
    // closing edge. The vertices are taken as stored, so there is no test for an existing return
    // to the start as in ImportPolyLine.
    if ((Entity.Flags & 1) && !points.isEmpty())
        points.append(points.first());
    TBaseShape *shape = cad().AddShape(soPolyLine, points);
    if (!shape)
        return;
    nameShape(shape, named(QLatin1StringView("LWPolyline "), Entity.EntName), Entity);
    const TColor c = effectiveColor(Entity);
    shape->SetColor(c, cmOBJECTDefinesColor);
    shape->SetBrushColor(c, cmOBJECTDefinesColor);
}

void TZok_CadFile::ImportText(const TCadEntity &Entity)
{
    if (Entity.Text.trimmed().isEmpty())
        return;
    const TFMatrix m = entityMatrix(Entity);
    // DXF places a text by its first point only when both alignments are 0; otherwise the second
    // point is the one that counts.
    const TMyPoint anchor
        = planPoint(Entity.HAlign == 0 && Entity.VAlign == 0 ? Entity.Point : Entity.Point1, m);
    const TCadStyle *style = m_sgCadImage->StyleByName(Entity.Style);
    double d = GetDistance(0, Entity.Height);
    // A text without a height takes the fixed height of its style. If that is missing too, 0.5 is
    // used, already a plan length and therefore not converted: it gives a sizeWorld of 0.65.
    // Without a style the tiny height stays.
    if (d < 1e-9 && style)
        d = style->FixedHeight <= 1e-9 ? 0.5 : GetDistance(0, style->FixedHeight);
    const double sizeWorld = d * 1.3;

    QString content;
    double rotation = 0;
    TColor colour = 0;
    // The kit hands over the lines of an MText one by one, with the MText as the insert in force.
    // That decides between a text of its own and a line of a larger one.
    const TCadEntity *owner = FCADParams.Insert;
    if (!owner || owner->EntType != ceMText) {
        content = Entity.Text;
        rotation = Entity.Rotation;
        colour = effectiveColor(Entity);
        // A text without its own rotation takes that of the insert it lies in.
        if (std::fabs(rotation) < 1e-9)
            rotation = -FCADParams.Angle;
    } else {
        // Only the first line makes a shape, and it takes the text of all lines. For an MText of
        // three lines the second and third find no match, leave content empty and end at the check
        // below.
        const TCadEntity *mtext = GetMText(Entity);
        if (mtext && mtext->Block && !mtext->Block->Entities.empty()
            && mtext->Block->Entities.front()->Handle == Entity.Handle) {
            rotation = mtext->Rotation;
            QStringList lines;
            for (const auto &line : mtext->Block->Entities) {
                if (isTextKind(*line))
                    lines << line->Text;
                else
                    showMessage(QStringLiteral("Kein ceText!!!"));
            }
            content = lines.join(QStringLiteral("\r\n"));
            colour = 0;
            const TFPoint &dir = mtext->Point1;
            // The direction vector counts only when the MText has no rotation of its own; a zero
            // vector says nothing and leaves the text level.
            if (rotation == 0
                && (std::fabs(dir.X) >= 1e-9 || std::fabs(dir.Y) >= 1e-9
                    || std::fabs(dir.Z) >= 1e-9)) {
                // Every quadrant of the direction counts, (0, -1) included.
                rotation = std::atan2(dir.Y, dir.X) * DegPerRad;
                // atan2 gives negative angles for the lower half: direction (0, -1) yields -90,
                // which becomes 270.
                if (rotation < 0)
                    rotation += 360;
            }
        }
    }
    if (content.isEmpty())
        return;
    // The shape is added only once there is content, so a line that is covered by its MText's
    // first line leaves no empty text in the plan.
    auto *text = dynamic_cast<TTextObject *>(cad().AddShape(soText, {}));
    if (!text)
        return;
    FReadTexts.push_back(text);
    // Must precede InsertTextAt, which is given the replaced text from FText.
    text->FText = ReplaceDxfSpecialChars(content);
    text->InsertTextAt(&cad().GetCanvas(), anchor, Entity.HAlign, Entity.VAlign,
        style ? style->FontName : QString(), {}, sizeWorld, text->FText, 0, true);
    // Turned about the anchor after the text has been placed there. The sign is reversed: a
    // rotation of 30 turns by -30, while an insert angle of 30, taken over above as -30, turns by
    // 30.
    if (rotation != 0)
        text->Rotate(anchor, -rotation, text, nullptr);
    nameShape(text, named(QLatin1StringView("DxfText "), Entity.EntName), Entity);
    text->SetColor(colour, cmOBJECTDefinesColor);
}

// Builds its index at the first call for a layout and keeps it until the layout pointer changes,
// so the layout's entities must stay as they are meanwhile. The result belongs to the drawing.
// Each match also adds the MText's handle to m_hlMTexts, and repeated calls add it again.
const TCadEntity *TZok_CadFile::GetMText(const TCadEntity &mTextLine)
{
    const TCadLayout *layout = m_sgDXFCurrentLayoutRef;
    if (!layout)
        return nullptr;
    // One pass over the layout's top level gives every line its MText; the scan of each
    // line would be quadratic in the drawing's MTexts.
    if (FMTextIndex.Layout != layout) {
        FMTextIndex = TMTextIndex();
        FMTextIndex.Layout = layout;
        for (const TCadEntity *e : layout->Entities) {
            if (e->EntType != ceMText)
                continue;
            const int position = int(FMTextIndex.MTexts.size());
            FMTextIndex.MTexts.push_back(e);
            // An MText without a first line has no handle to be found by, so only its position is
            // kept, for the messages below. When two MTexts share a first handle, the earlier
            // position stays.
            if (!e->Block || e->Block->Entities.empty())
                FMTextIndex.Faulty.push_back(position);
            else if (!FMTextIndex.ByFirstHandle.contains(e->Block->Entities.front()->Handle))
                FMTextIndex.ByFirstHandle.insert(e->Block->Entities.front()->Handle, position);
        }
    }
    const auto found = FMTextIndex.ByFirstHandle.constFind(mTextLine.Handle);
    // Without a match the end lies behind the last MText, so every faulty one is reported. With
    // faulty positions 1 and 3 and a match at 2, only position 1 is.
    const int end
        = found == FMTextIndex.ByFirstHandle.constEnd() ? int(FMTextIndex.MTexts.size()) : *found;
    // The MTexts the scan passes on its way that have no lines.
    for (const int position : FMTextIndex.Faulty) {
        if (position >= end)
            break;
        showMessage(FMTextIndex.MTexts[std::size_t(position)]->Block ? QStringLiteral("2")
                                                                     : QStringLiteral("3"));
    }
    if (found == FMTextIndex.ByFirstHandle.constEnd())
        return nullptr;
    const TCadEntity *mtext = FMTextIndex.MTexts[std::size_t(end)];
    m_hlMTexts.push_back(std::int64_t(mtext->Handle));
    return mtext;
}

QString TZok_CadFile::ReplaceDxfSpecialChars(const QString &AText)
{
    static const std::pair<const char16_t *, const char16_t *> table[] = {
        { u"%%223", u"ß" },
        { u"%%196", u"Ä" },
        { u"%%220", u"Ü" },
        { u"%%214", u"Ö" },
        { u"%%252", u"ü" },
        { u"\u2593", u"²" },
        { u"%%228", u"ä" },
    };
    // Every code starts with '%' or is the one character.
    if (!AText.contains(QLatin1Char('%')) && !AText.contains(QChar(0x2593)))
        return AText;
    // "T%%252r" becomes "Tür"; a code that is not in the table stays as written. No replacement
    // holds a '%', so a replaced character never begins a new code.
    QString s = AText;
    for (const auto &[found, replacement] : table)
        s.replace(QString::fromUtf16(found), QString::fromUtf16(replacement), Qt::CaseInsensitive);
    return s;
}

} // namespace plan::exchange
