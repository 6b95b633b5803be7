/*
 * Builds the walking lines of L, U and spiral stairs and keeps, scales, copies and stores the
 * parameters that go with them. The Construct methods replace Points from the width or tread, and
 * the step keys only change the count that the next ConstructFromSpiral uses. Two storage formats
 * exist: the plan file tags each value with an item number, while the device format relies on the
 * order of the values alone. A new parameter therefore has to be considered in setDefaults,
 * Assign, both scaling methods and both pairs of save and load.
 */
#include "plan/shapes/Stair.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeClassRecords.h"

#include <cmath>

namespace plan {

namespace {

// These numbers are written into plan files. Changing one would make the loader pass over that
// value in existing plans.
enum : std::int32_t {
    idStairEnd = 9001,
    idBreite = 9003,
    idAuftritt = 9004,
    idAnzahl = 9005,
    idPodest = 9006,
    idSteigung = 9007,
    idBanisterLeft = 9008,
    idBanisterRight = 9009,
    idBanisterWidth = 9010,
    idCutGestrichelt = 9012,
    idCutAfterM = 9013,
};

constexpr double Pi = 3.14159265358979323846;

float single(double v)
{
    return float(v);
}

// An empty item keeps the value the stair already has.
bool itemBool(const TRawVariant &v, bool AOld)
{
    return v.VType() == varEmpty ? AOld : v.AsBoolean();
}

int itemInt(const TRawVariant &v, int AOld)
{
    return v.VType() == varEmpty ? AOld : v.AsInteger();
}

} // namespace

TStair::TStair(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    setDefaults();
}

// Runs from the constructor and again from Create, so the values here win over the initialisers in
// the class.
void TStair::setDefaults()
{
    FDetailSaveMode = 1;
    FStufenBreite = 1.0;
    FStufenAuftritt = 0.3;
    FStufenSteigung = 0.2;
    FStufenAnzahl = 0;
    FPodest = false;
    FBanisterLeft = false;
    FBanisterRight = false;
    FBanisterWidth = 0.1;
    FUserCountSteps = 0;
    FUserUserCountSteps = false;
    FCutAfterM = 0.0;
    FStairCutGestrichelt = true;
}

void TStair::Create()
{
    // The base goes first so that the stair's own values, FDetailSaveMode among them, stand at the
    // end.
    TBaseShape::Create();
    setDefaults();
}

void TStair::ConstructLTypeFromRect(const TMyPoint &p1, const TMyPoint &p2)
{
    // The line is inset by half the width, so a stair centred on it stays inside the rectangle.
    // With width 1, p1 (0, 0) and p2 (4, 3) it runs (0.5, 0), (0.5, 2.5), (4, 2.5).
    const double h = FStufenBreite / 2;
    Points.clear();
    AddPoint(p1.X + h, p1.Y, 0, true, true, 0, 0);
    AddPoint(p1.X + h, p2.Y - h, 0, true, true, 0, 0);
    AddPoint(p2.X, p2.Y - h, 0, true, true, 0, 0);
}

void TStair::ConstructUTypeFromRect(const TMyPoint &p1, const TMyPoint &p2)
{
    // Both flights start and end at p1.Y. With width 1, p1 (0, 0) and p2 (4, 3) the line runs
    // (0.5, 0), (0.5, 2.5), (3.5, 2.5), (3.5, 0).
    const double h = FStufenBreite / 2;
    Points.clear();
    AddPoint(p1.X + h, p1.Y, 0, true, true, 0, 0);
    AddPoint(p1.X + h, p2.Y - h, 0, true, true, 0, 0);
    AddPoint(p2.X - h, p2.Y - h, 0, true, true, 0, 0);
    AddPoint(p2.X - h, p1.Y, 0, true, true, 0, 0);
}

void TStair::ConstructFromSpiral(const TMyPoint &p1, const TMyPoint &p2, const TMyPoint &p3)
{
    Points.clear();
    const float r = single(Distance(p1.X, p1.Y, p2.X, p2.Y));
    // Written as a negated test so that a radius that is not a number is turned away too.
    if (!(r > SpiralMinRadius))
        return;
    // The angle from end to start, in degrees. Only the direction of p3 counts; the radius comes
    // from p2. A start at 0 and an end at 90 give -90, which becomes 270 below.
    double sweep = (std::atan2(double(p2.Y) - p1.Y, double(p2.X) - p1.X)
                       - std::atan2(double(p3.Y) - p1.Y, double(p3.X) - p1.X))
        * 180 / Pi;
    if (sweep < 0)
        sweep = 360 - std::fabs(sweep);
    if (sweep == 0)
        sweep = 360;
    // The count divides by the tread: one that is not finite and positive gives none, and a
    // quotient beyond the limit (or beyond the integers) stops at it.
    int nc = 0;
    const double t = FStufenAuftritt;
    if (t > 0 && std::isfinite(t)) {
        const double q = sweep / 360 * 2 * Pi * r / t;
        // The limit is tested before the conversion, since converting a double beyond the int
        // range is undefined. A quotient that is not a number fails both tests and gives 0. For
        // 270 degrees, radius 1 and tread 0.3 the quotient is 15.7, so 15 steps.
        nc = q >= MaxStairSteps ? MaxStairSteps : (q > 0 ? int(q) : 0);
    }
    // A count fixed by the step keys wins. Otherwise the computed one is remembered, so the first
    // key press continues from the count in use.
    int n = nc;
    if (FUserUserCountSteps)
        n = FUserCountSteps;
    else
        FUserCountSteps = nc;
    n = std::min(n, MaxStairSteps);
    AddPoint(p2.X, p2.Y, 0, true, true, 0, 0);
    if (n <= 0)
        return;
    // The whole sweep is shared out evenly, so the line ends in the direction of p3 although the
    // count was rounded down: 270 degrees in 15 steps turn by 18 each. Each point is turned from
    // the rounded one before it, and n steps give n + 1 points.
    const double step = -sweep / n;
    double x = p2.X, y = p2.Y;
    for (int k = 1; k <= n; ++k) {
        double rx, ry;
        RotatePoint(x, y, p1.X, p1.Y, step, rx, ry);
        x = single(rx);
        y = single(ry);
        AddPoint(x, y, 0, true, true, 0, 0);
    }
}

void TStair::IncStepCount()
{
    FUserUserCountSteps = true;
    FUserCountSteps = std::min(std::max(FUserCountSteps, 0) + 1, MaxStairSteps);
}

void TStair::DecStepCount()
{
    FUserUserCountSteps = true;
    // At the lower limit the count stays put: 4 becomes 3 here and is set back to 4.
    FUserCountSteps = std::min(FUserCountSteps - 1, MaxStairSteps);
    if (FUserCountSteps < 4)
        FUserCountSteps = 4;
}

// Works on the current values, so repeated calls multiply up. Points and the rise are left alone.
void TStair::ScaleValues(double scaleFX)
{
    FStufenBreite *= scaleFX;
    FStufenAuftritt *= scaleFX;
    FCutAfterM *= scaleFX;
    FBanisterWidth *= scaleFX;
}

void TStair::RefreshHelpPoints()
{
    // The lists are dropped; the calls matter for what they leave in the stair itself.
    if (FCutAfterM != 0) {
        TArrStairLineSegment segments;
        CalcStairLineSegments(segments);
    } else {
        TArrMyPoint walk, outer, inner;
        TArrTwoPoint steps;
        CalcStairGeometry(walk, outer, inner, steps);
    }
}

void TStair::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Scale(CP, scaleFX, scaleFY, AOriginalShape, ACanvas);
    if (!FOwner->ScaleWalls)
        return;
    // Taking the lengths from the original keeps repeated calls during one resize from
    // compounding. Without an original the stair scales its own current values.
    const auto *original = dynamic_cast<const TStair *>(AOriginalShape ? AOriginalShape : this);
    if (!original)
        return;
    // Absolute values keep a mirroring factor from turning lengths negative: 2 and -1 give 1.5.
    const double m = (std::fabs(scaleFX) + std::fabs(scaleFY)) / 2;
    FStufenBreite = original->FStufenBreite * m;
    FStufenAuftritt = original->FStufenAuftritt * m;
    FCutAfterM = original->FCutAfterM * m;
    FBanisterWidth = original->FBanisterWidth * m;
}

void TStair::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    const auto *other = dynamic_cast<const TStair *>(AShape);
    // A shape of another kind passes on only what the base class copies. The step limit flags are
    // not copied, as they describe each stair's own geometry runs and log.
    if (!other || other == this)
        return;
    FStufenBreite = other->FStufenBreite;
    FStufenAuftritt = other->FStufenAuftritt;
    FStufenSteigung = other->FStufenSteigung;
    FStufenAnzahl = other->FStufenAnzahl;
    FPodest = other->FPodest;
    FBanisterLeft = other->FBanisterLeft;
    FBanisterRight = other->FBanisterRight;
    FBanisterWidth = other->FBanisterWidth;
    FUserCountSteps = other->FUserCountSteps;
    FUserUserCountSteps = other->FUserUserCountSteps;
    FCutAfterM = other->FCutAfterM;
    FStairCutGestrichelt = other->FStairCutGestrichelt;
}

void TStair::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idBreite, TRawVariant(FStufenBreite));
    WriteRawValue(AFileStream, idAuftritt, TRawVariant(FStufenAuftritt));
    WriteRawValue(AFileStream, idAnzahl, TRawVariant(std::int32_t(FStufenAnzahl)));
    WriteRawValue(AFileStream, idPodest, TRawVariant(FPodest));
    WriteRawValue(AFileStream, idSteigung, TRawVariant(FStufenSteigung));
    WriteRawValue(AFileStream, idBanisterLeft, TRawVariant(FBanisterLeft));
    WriteRawValue(AFileStream, idBanisterRight, TRawVariant(FBanisterRight));
    WriteRawValue(AFileStream, idBanisterWidth, TRawVariant(FBanisterWidth));
    WriteRawValue(AFileStream, idCutGestrichelt, TRawVariant(FStairCutGestrichelt));
    WriteRawValue(AFileStream, idCutAfterM, TRawVariant(FCutAfterM));
    // Has to come last: LoadFromRaw names this item as the end of the stair's own values.
    WriteRawValue(AFileStream, idStairEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TStair::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    // Values are kept as stored; the geometry copes with any tread, width or cut.
    ReadClassItems(AFileStream, ShapeID, idStairEnd, [&](std::int32_t id, const TRawVariant &v) {
        switch (id) {
        case idBreite:
            FStufenBreite = RawItemDouble(id, v);
            break;
        case idAuftritt:
            FStufenAuftritt = RawItemDouble(id, v);
            break;
        case idAnzahl:
            FStufenAnzahl = itemInt(v, FStufenAnzahl);
            break;
        case idPodest:
            FPodest = itemBool(v, FPodest);
            break;
        case idSteigung:
            FStufenSteigung = RawItemDouble(id, v);
            break;
        case idBanisterLeft:
            FBanisterLeft = itemBool(v, FBanisterLeft);
            break;
        case idBanisterRight:
            FBanisterRight = itemBool(v, FBanisterRight);
            break;
        case idBanisterWidth:
            FBanisterWidth = RawItemDouble(id, v);
            break;
        case idCutGestrichelt:
            FStairCutGestrichelt = itemBool(v, FStairCutGestrichelt);
            break;
        case idCutAfterM:
            FCutAfterM = RawItemDouble(id, v);
            break;
        default:
            break;
        }
    });
}

void TStair::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    // The values carry no numbers, so LoadFile must read them in exactly this order and with these
    // types; note that the right banister comes before the left.
    SaveFileWithClassBlock(*this, AFile, ShapeTag, [&] {
        AFile.WriteBool(FPodest);
        AFile.WriteDouble(FStufenBreite);
        AFile.WriteDouble(FStufenAuftritt);
        AFile.WriteDouble(FStufenSteigung);
        AFile.WriteInt32(FStufenAnzahl);
        AFile.WriteDouble(FBanisterWidth);
        AFile.WriteBool(FBanisterRight);
        AFile.WriteBool(FBanisterLeft);
    });
}

void TStair::LoadFile(TTaggedReader &AFile)
{
    // The cut fields are not part of this block and keep whatever values they had before loading.
    LoadFileWithClassBlock(*this, AFile, [&] {
        FPodest = AFile.ReadBool();
        FStufenBreite = AFile.ReadDouble();
        FStufenAuftritt = AFile.ReadDouble();
        FStufenSteigung = AFile.ReadDouble();
        FStufenAnzahl = AFile.ReadInt32();
        FBanisterWidth = AFile.ReadDouble();
        FBanisterRight = AFile.ReadBool();
        FBanisterLeft = AFile.ReadBool();
    });
}

} // namespace plan
