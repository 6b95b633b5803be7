/*
 * Fills a shape's Schraffur list, the line families of its hatch, from single values, from a
 * library entry or as the diagonal colour hatch, and finds out which of these it holds. A colour
 * hatch is an ordinary family whose XOffset equals ColorDiagMarker, so writer and tests must agree
 * on that value. The two setters clear the list first, whereas AddSchraffur appends.
 */
#include "plan/shapes/BaseShape.h"

#include "plan/shapes/PlanShapeHost.h"

namespace plan {

void MakeColorDiagFamily(TSchraffur &AFamily)
{
    // The marker takes the place of a real offset. YOffset then sets the stripe width, drawn as
    // 1.0 * 0.2 = 0.2 plan units, and the empty LinienSegs means no stripe colours beyond the
    // shape's own.
    AFamily.XOffset = ColorDiagMarker;
    AFamily.Scale = 0;
    AFamily.YOffset = 1.0;
    AFamily.Angle = -45.0;
    AFamily.LinienSegs.clear();
}

TSchraffur SchraffurFamily(double AScalefactor, double AWinkel, const TMyPoint &AInsP,
    double XOffset, double YOffset, bool RotateWithShape, const QList<double> &LinienSegs,
    const QString &AName)
{
    TSchraffur family;
    family.Name = AName;
    family.Angle = AWinkel;
    family.XOffset = XOffset;
    family.YOffset = YOffset;
    family.Scale = AScalefactor;
    family.InsP.X = AInsP.X;
    family.InsP.Y = AInsP.Y;
    family.RotateWithShape = RotateWithShape;
    family.LinienSegs = LinienSegs;
    return family;
}

void TBaseShape::AddSchraffur(double AScalefactor, double AWinkel, const TMyPoint &AInsP,
    double XOffset, double YOffset, bool RotateWithShape, const QList<double> &LinienSegs,
    const QString &AName, TSchraffurType ATyp, int APredefinedType)
{
    // A predefined family brings its own dashes: one dot pattern or none.
    QList<double> dashes = LinienSegs;
    if (ATyp == stPredefined)
        dashes = APredefinedType == 1 ? QList<double> { 0.5 } : QList<double>();
    Schraffur.append(SchraffurFamily(
        AScalefactor, AWinkel, AInsP, XOffset, YOffset, RotateWithShape, dashes, AName));
}

void TBaseShape::ClearSchraffur()
{
    Schraffur.clear();
}

void TBaseShape::SetSchraffurFromLibrary(int AIndex)
{
    // Cleared before the index is checked, so an index outside the library leaves the shape
    // without a hatch.
    ClearSchraffur();
    const QList<TArrSchraffur> &library = FOwner->FSchraffLibrary;
    if (AIndex < 0 || AIndex >= library.size())
        return;
    // Line spacing and dashes grow with the plan's scale denominator.
    const double f = FOwner->Ratio() > 0 ? double(FOwner->Ratio()) / 100 : 1;
    // Only Scale is multiplied, since drawing applies it to offsets and dashes alike: ratio 200
    // doubles them, ratio 50 halves them, and a ratio of zero or less keeps the library's size.
    for (const TSchraffur &source : library[AIndex]) {
        Schraffur.append(
            SchraffurFamily(source.Scale * f, source.Angle, source.InsP, source.XOffset,
                source.YOffset, source.RotateWithShape, source.LinienSegs, source.Name));
    }
}

void TBaseShape::SetBaseDiagSchraff()
{
    ClearSchraffur();
    TSchraffur family;
    MakeColorDiagFamily(family);
    Schraffur.append(family);
}

bool TBaseShape::HasColorDiagSchraffur() const
{
    return Schraffur.size() == 1 && Schraffur.first().XOffset == ColorDiagMarker;
}

// Returns -2 for the colour hatch and -1 for no hatch or an unknown one. Otherwise the first
// library entry whose first family has the same name wins; later families, angles and scales are
// not compared.
int TBaseShape::GetSchraffurLibIndex() const
{
    if (HasColorDiagSchraffur())
        return -2;
    if (Schraffur.isEmpty())
        return -1;
    const QList<TArrSchraffur> &library = FOwner->FSchraffLibrary;
    for (int i = 0; i < library.size(); ++i) {
        if (!library[i].isEmpty() && library[i].first().Name == Schraffur.first().Name)
            return i;
    }
    return -1;
}

} // namespace plan
