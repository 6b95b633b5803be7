// The external reference: loading the referenced plan, fitting it onto the frame, moves,
// transforms, bounds, hit tests and drawing.
#include "plan/shapes/XRefObject.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/core/RawVariant.h"
#include "plan/shapes/CompoundMove.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Wall.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>

namespace plan {

using platform::canvas::TCanvas;
using platform::canvas::TColor;

namespace {

constexpr TColor frameHatchColor = 0xBBBBBB;
constexpr TColor bandColor = 0x676767;
constexpr TColor white = 0xFFFFFF;
constexpr TColor black = 0x000000;

// The path that tells two names of one file apart from two files: links resolved.
QString canonicalPath(const QString &AFileName)
{
    // An empty name stays empty. When the open plan has no file name yet, the self-reference test
    // in RefreshXREF therefore compares against an empty path, which equals no file that exists.
    if (AFileName.isEmpty())
        return QString();
    // canonicalFilePath gives an empty string when nothing exists at the path, so the absolute
    // path stands in and two missing files still compare as different.
    const QString canonical = QFileInfo(AFileName).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(AFileName).absoluteFilePath() : canonical;
}

// The undo block as it was, on every way out of a reload.
struct TUndoBlockRestore
{
    TPlanShapeHost &Cad;
    // The earlier value is put back instead of false, so a reload that runs inside an already
    // blocked section leaves that block in force.
    bool Previous;
    explicit TUndoBlockRestore(TPlanShapeHost &ACad)
        : Cad(ACad)
        , Previous(ACad.UndoBlocked())
    {
        Cad.SetUndoBlocked(true);
    }
    ~TUndoBlockRestore() { Cad.SetUndoBlocked(Previous); }
};

// This reference's file on the control's chain of references being drawn.
struct TXRefChainEntry
{
    // Entries must be nested strictly, because the destructor removes whatever is last. Draw holds
    // one in a block around the drawing of the children, so it also goes when a child throws.
    QStringList &Chain;
    explicit TXRefChainEntry(QStringList &AChain, const QString &APath)
        : Chain(AChain)
    {
        Chain.append(APath);
    }
    ~TXRefChainEntry() { Chain.removeLast(); }
};

// Converting a non-finite or too large double to int is undefined, so such values become 0 or stop
// at 100 million either way. That limit also keeps the difference of two pixels within int, which
// pixelTowards relies on.
QPoint roundedPixel(const TPlanShapeHost &ACad, const TMyPoint &APoint)
{
    const QPointF p = ViewPixel(ACad, APoint);
    const auto clamp = [](double v) {
        if (!std::isfinite(v))
            return 0;
        return int(std::nearbyint(std::clamp(v, -1.0e8, 1.0e8)));
    };
    return QPoint(clamp(p.x()), clamp(p.y()));
}

// The point at ADistance pixels from A towards B, rounded.
QPoint pixelTowards(const QPoint &A, const QPoint &B, double ADistance)
{
    // From (0,0) towards (30,40) the length is 50, so a distance of 5 gives (3,4). The distance is
    // not capped at B: drawTitleBar uses this to run past the frame's corner when the title is
    // wider than the edge.
    const double dx = B.x() - A.x(), dy = B.y() - A.y();
    const double length = std::hypot(dx, dy);
    if (length == 0)
        return A;
    return QPoint(int(std::nearbyint(A.x() + dx / length * ADistance)),
        int(std::nearbyint(A.y() + dy / length * ADistance)));
}

bool finitePositive(double v)
{
    return std::isfinite(v) && v > 0;
}

} // namespace

TXRefObject::TXRefObject(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    // Relaxed order is enough because the counter only counts objects and guards no other data.
    // The destructor takes off what is added here.
    FExisting.fetch_add(1, std::memory_order_relaxed);
}

TXRefObject::~TXRefObject()
{
    freeChilds();
    FExisting.fetch_sub(1, std::memory_order_relaxed);
}

TXRefObject::TFileLook &TXRefObject::look()
{
    if (!FLook)
        FLook = std::make_unique<TFileLook>();
    return *FLook;
}

// Reads without creating the look, unlike look(), and so can be const. The empty string is static
// because a reference to it is returned.
const QString &TXRefObject::canonicalFile() const
{
    static const QString none;
    return FLook ? FLook->CanonicalFile : none;
}

// The children belong to this object. Each one leaves the list before it is deleted, so the list
// does not hold a dead pointer while a destructor runs.
void TXRefObject::freeChilds()
{
    while (!FChilds.isEmpty())
        delete FChilds.takeLast();
}

void TXRefObject::Create()
{
    TBaseShape::Create();
    FKeepRatio = true;
    FLoaded = false;
    FReferenceFile.clear();
    FHash.clear();
    FFileNotFound = false;
    FCheckForUpdateByFileHash = true;
    // The frame is a closed outline for the hit test.
    FCloseLastPoints = true;
}

// Takes ownership of the shape. A group is dissolved and its children join the list directly, but
// only one level deep: a group inside the group is added as it is.
void TXRefObject::addChild(TBaseShape *AShape)
{
    if (!AShape)
        return;
    auto *group = dynamic_cast<TGroupedObject *>(AShape);
    if (!group) {
        FChilds.append(AShape);
        return;
    }
    std::unique_ptr<TGroupedObject> emptied(group);
    for (TBaseShape *child : std::as_const(emptied->FChilds))
        FChilds.append(child);
    // The list is emptied before the unique_ptr destroys the group, since the shapes in it now
    // belong to this reference.
    emptied->FChilds.clear();
}

void TXRefObject::AssignChilds(const TBaseShape *AShape)
{
    const auto *other = dynamic_cast<const TXRefObject *>(AShape);
    // Must come before freeChilds: assigning an object to itself would otherwise delete the very
    // children that are to be copied.
    if (other == this)
        return;
    freeChilds();
    if (!other)
        return;
    for (const TBaseShape *child : other->FChilds) {
        std::unique_ptr<TBaseShape> copy(FOwner->NewShape(FOwner->GetShapeType(child)));
        if (!copy)
            continue;
        copy->Assign(child);
        addChild(copy.release());
    }
}

// Replaces the children with deselected copies and leaves the group itself unchanged. A null shape
// or one that is no group leaves the reference without children.
void TXRefObject::AssignChildsFromGrp(const TBaseShape *AShape)
{
    const auto *group = dynamic_cast<const TGroupedObject *>(AShape);
    freeChilds();
    if (!group)
        return;
    TPlanShapeHost &cad = *FOwner;
    // The flag silences the selection event, as SetSelected tests it before notifying. The old
    // value is kept and put back, also when copying throws, so an outer caller that already
    // silenced events stays in control.
    const bool held = cad.FSelectionEventMutex;
    cad.FSelectionEventMutex = true;
    try {
        for (const TBaseShape *child : group->Childs()) {
            std::unique_ptr<TBaseShape> copy(cad.NewShape(cad.GetShapeType(child)));
            if (!copy)
                continue;
            copy->Assign(child);
            copy->SetSelected(false);
            if (auto *walls = dynamic_cast<TWallSet *>(copy.get()))
                walls->Deselect();
            addChild(copy.release());
        }
    } catch (...) {
        cad.FSelectionEventMutex = held;
        throw;
    }
    cad.FSelectionEventMutex = held;
}

// The children are switched with events silenced, so selecting a reference with a hundred shapes
// notifies once and not a hundred times. Within a caller that already holds the flag there is no
// event at all.
void TXRefObject::SetSelected(bool AValue)
{
    TPlanShapeHost &cad = *FOwner;
    const bool held = cad.FSelectionEventMutex;
    cad.FSelectionEventMutex = true;
    for (TBaseShape *child : std::as_const(FChilds))
        child->SetSelected(AValue);
    FSelected = AValue;
    cad.FSelectionEventMutex = held;
    if (!held && cad.OnSelectionChanged)
        cad.OnSelectionChanged(&cad);
    FSelectedID = AValue ? cad.GetNextSelectionID() : 0;
}

// Reads the whole file each time, which is why CheckForUpdate compares signatures first. The
// result is empty when there is no name or the file can't be read; a plan that loaded before and
// has since vanished thus differs from its stored hash.
QString TXRefObject::GetFileHash() const
{
    QByteArray content;
    TXRefFileSignature signature;
    if (FReferenceFile.isEmpty() || !ReadXRefFile(FReferenceFile, content, signature))
        return QString();
    return XRefContentHash(content);
}

bool TXRefObject::CheckForUpdate()
{
    // A reference that is not loaded yet is loaded by its drawing anyway.
    if (!FCheckForUpdateByFileHash || !FLoaded || FOwner->DrawingLocked())
        return false;
    // The file is read and hashed again only when what the path shows has changed.
    const TXRefFileSignature now = XRefFileSignature(FReferenceFile);
    if (FLook && FLook->SignatureKnown && now == FLook->Signature)
        return false;
    // The new signature is stored before the hashes are compared. A file saved again with the same
    // bytes has a new time but the same hash: it is hashed once, and the next draw already stops
    // at the signature.
    look().Signature = now;
    look().SignatureKnown = true;
    // After a load that found nothing usable, any change of the file is worth a new try.
    if (!FFileNotFound && GetFileHash() == FHash)
        return false;
    FOwner->UpdateRef(this, false);
    return true;
}

// Drops the children, finds the file, reads and hashes it, and fits the loaded shapes onto the
// frame. Pointers to earlier children are invalid afterwards. With AdjustPtsRatio the frame's
// height is first adapted to the page; without it the frame keeps its size.
void TXRefObject::RefreshXREF(bool AdjustPtsRatio)
{
    TPlanShapeHost &cad = *FOwner;
    // The hidden control converts plans and never shows them: it opens no referenced file.
    if (cad.DrawingLocked())
        return;
    TUndoBlockRestore undoBlock(cad);
    // Failure is assumed from the start and only a successful load clears the flag, so the paths
    // that find no file or refuse it need not set it.
    FFileNotFound = true;
    FReadFailed = false;
    if (FLook)
        FLook->CanonicalFile.clear();
    freeChilds();

    const TXRefFileSignature stored = XRefFileSignature(FReferenceFile);
    if (!cad.FBasePath.isEmpty() && stored.Missing) {
        // The plan may have moved with the referenced file: look beside the open plan.
        QString folder = cad.FBasePath;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        // With the base path /plans, a missing C:\work\a.zokcad is looked for as /plans/a.zokcad.
        // The stored name changes only if something is there, so the error display otherwise still
        // shows the original path.
        const QString candidate = folder + XRefNamePart(FReferenceFile);
        if (!XRefNamePart(FReferenceFile).isEmpty() && !XRefFileSignature(candidate).Missing)
            FReferenceFile = candidate;
    }

    TMyPoint pageDim;
    TArrMyShapes loaded;
    // Frees the loaded shapes on an early return or an exception. Once addChild has taken them
    // over, the list is cleared so that they are not deleted here.
    struct TLoadedRelease
    {
        TArrMyShapes &Shapes;
        ~TLoadedRelease() { qDeleteAll(Shapes); }
    } loadedRelease { loaded };

    const TXRefFileSignature found = XRefFileSignature(FReferenceFile);
    look().Signature = found;
    look().SignatureKnown = true;
    if (!found.Missing) {
        const QString canonical = canonicalPath(FReferenceFile);
        const bool self = canonical == canonicalPath(cad.FBaseFile);
        // If the open plan refers to A, A to B and B to A again, the chain holds A and B when the
        // inner A is loaded, and it is refused. Draw loads before it adds its own entry, so a
        // reference does not take itself for an enclosing one.
        const bool enclosing = cad.FXRefChain.contains(canonical);
        const bool tooDeep = cad.FXRefChain.size() >= MaxXRefNesting;
        if (self || enclosing || tooDeep) {
            const QString text = tooDeep && !self && !enclosing
                ? QStringLiteral("Die externe Referenz (") + FReferenceFile
                    + QStringLiteral(") konnte nicht geladen werden, da Referenzen zu tief "
                                     "ineinander verschachtelt sind.")
                : QStringLiteral("Die externe Referenz (") + FReferenceFile
                    + QStringLiteral(") konnte nicht geladen werden, da sie eine zirkuläre "
                                     "Referenz auf sich selbst enthält.");
            if (TPlanShapeHost::XRefMessage)
                TPlanShapeHost::XRefMessage(text);
            else
                cad.LogFile().Log(text);
            // With the name cleared, the next draw's refresh finds nothing at the path and sets
            // FLoaded, so the message is not repeated with every repaint.
            FLoaded = false;
            FReferenceFile.clear();
            look().SignatureKnown = false;
            return;
        }
        look().CanonicalFile = canonical;
        QByteArray content;
        TXRefFileSignature read;
        const bool readable = ReadXRefFile(FReferenceFile, content, read);
        // This signature was taken from the file as it was opened, so after a successful read it
        // belongs to the bytes hashed below. A later change is then noticed against the right
        // state.
        look().Signature = read;
        FHash = readable ? XRefContentHash(content) : QString();
        bool ok = false;
        if (readable) {
            try {
                ok = cad.LoadReferencedPlan(content, loaded, pageDim);
            } catch (const std::exception &) {
                ok = false;
            }
        }
        // Without a finite page of positive size nothing can be fitted onto the frame.
        ok = ok && finitePositive(pageDim.X) && finitePositive(pageDim.Y);
        if (ok) {
            FFileNotFound = false;
            if (AdjustPtsRatio && Points.size() >= 4) {
                // The height follows from the frame's width: for a page of 40 by 30 and a top edge
                // from X 10 to 30, r is 1.333 and h is 15, so both lower corners go 15 below
                // Points[1]. The calculation takes the frame as upright.
                const double r = double(pageDim.X) / pageDim.Y;
                const double h = (double(Points[1].X) - Points[0].X) / r;
                Points[2].Y = ToSingle(Points[1].Y + h);
                Points[3].Y = ToSingle(Points[1].Y + h);
            }
        } else {
            // Something is there but no plan could be read from it: shown as an error until
            // the file changes.
            FReadFailed = true;
            qDeleteAll(loaded);
            loaded.clear();
        }
    }

    // Set after a failed load too, or Draw would try the file again with every repaint. From then
    // on CheckForUpdate starts a new try when the signature changes.
    FLoaded = true;
    {
        const bool held = cad.FSelectionEventMutex;
        cad.FSelectionEventMutex = true;
        for (TBaseShape *shape : std::as_const(loaded)) {
            shape->SetSelected(false);
            if (auto *walls = dynamic_cast<TWallSet *>(shape))
                walls->Deselect();
        }
        cad.FSelectionEventMutex = held;
    }
    for (TBaseShape *shape : std::as_const(loaded))
        addChild(shape);
    loaded.clear();
    if (!FFileNotFound)
        FitChildsToFrame(pageDim);
}

TMyPoint TXRefObject::GetFrameCenter() const
{
    // The base class is named on purpose: this class's own bounds include the children, which
    // would shift the centre away from the frame's.
    const TMyPoint tl = TBaseShape::GetTopLeft(), rb = TBaseShape::GetRightBottom();
    return MyPoint(float((double(tl.X) + rb.X) / 2), float((double(tl.Y) + rb.Y) / 2));
}

void TXRefObject::FitChildsToFrame(const TMyPoint &SourcePageDim)
{
    if (Points.size() < 2 || !finitePositive(SourcePageDim.X) || !finitePositive(SourcePageDim.Y))
        return;
    const double a = FAngle;
    const TMyPoint C = GetFrameCenter();
    // The frame alone upright.
    TBaseShape::Rotate(C, -a, this, nullptr);
    const TMyPoint P0 = Points[0];
    const TMyPoint P2 = Points.size() > 2 ? Points[2] : Points[1];
    const double sx = (double(P2.X) - P0.X) / SourcePageDim.X;
    const double sy = (double(P2.Y) - P0.Y) / SourcePageDim.Y;
    // The smaller factor keeps the plan's proportions and fits it inside the frame. A page of 40
    // by 30 in a frame of 20 by 10 gives 0.5 and 0.333; with 0.333 the plan is 13.3 by 10, starts
    // at P0 and leaves the rest of the width free.
    const double f = std::min(sx, sy);
    const TMyPoint origin = MyPoint(0, 0);
    for (TBaseShape *child : std::as_const(FChilds)) {
        child->Scale(origin, f, f, child, nullptr);
        if (auto *text = dynamic_cast<TTextObject *>(child))
            text->ReBuild2();
        if (child->LineWidthMM() > 0)
            child->SetLineWidthMM(child->LineWidthMM() * f);
        // Moving comes after scaling about the origin, so that the page's corner (0,0) lands
        // exactly on P0. In the other order the offset would be scaled as well.
        MoveShapeSteps(*child, P0.X, P0.Y);
    }
    Rotate(C, a, this, nullptr);
    // Rotate has just derived the angle anew from the points, so the exact starting value is put
    // back and repeated reloads do not make it drift.
    FAngle = float(a);
}

// Moves only the children, each paired by index with its counterpart in the source. If the counts
// differ the pairs mean nothing, and nothing is moved.
void TXRefObject::MoveXRef(const TBaseShape *AShape, double XDiff, double YDiff)
{
    const auto *source = dynamic_cast<const TXRefObject *>(AShape);
    if (!source || source->FChilds.size() != FChilds.size())
        return;
    for (qsizetype i = 0; i < FChilds.size(); ++i)
        FollowSource(*FChilds[i], *source->FChilds[i], XDiff, YDiff);
}

bool TXRefObject::OpenXRefFromFile()
{
    TPlanShapeHost &cad = *FOwner;
    QString fileName;
    bool cancel = false;
    // True means the host answers for the file name itself, and then a cancelled, missing or
    // wrongly named file returns false. Otherwise the chooser gets this object, and true is
    // returned whatever the user does there.
    if (cad.GetXRefFileName(fileName, cancel)) {
        if (cancel || fileName.isEmpty() || !QFileInfo(fileName).isFile())
            return false;
        if (QFileInfo(fileName).suffix().toUpper() != QLatin1String("ZOKCAD"))
            return false;
        FLoaded = false;
        FReferenceFile = fileName;
        RefreshXREF(true);
        return true;
    }
    if (TPlanShapeHost::XRefFileChooser)
        TPlanShapeHost::XRefFileChooser(*this);
    return true;
}

void TXRefObject::Scale(const TMyPoint &CP, double scaleFX, double, const TBaseShape *AOriginalShape,
    TCanvas *ACanvas)
{
    FKeepRatio = true;
    const auto *original = dynamic_cast<const TXRefObject *>(AOriginalShape);
    if (!original)
        original = this;
    // The second factor is ignored and the first used for both axes, so a reference can't be
    // distorted. Without an original of the same type the object serves as its own.
    TBaseShape::Scale(CP, scaleFX, scaleFX, original, ACanvas);
    const qsizetype n = std::min(FChilds.size(), original->FChilds.size());
    for (qsizetype i = 0; i < n; ++i)
        FChilds[i]->Scale(CP, scaleFX, scaleFX, original->FChilds[i], ACanvas);
    FScaleTemp = TMySPoint { CP.X, CP.Y };
    // Holds the inverse factor, so scaling by 2 stores 0.5; a factor of 0 stores 1 to avoid a
    // division by zero.
    FScaleTempX = scaleFX != 0 ? 1 / scaleFX : 1;
    FScaleTempY = FScaleTempX;
}

void TXRefObject::Rotate(
    const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape, TCanvas *ACanvas)
{
    const auto *original = dynamic_cast<const TXRefObject *>(AOriginalShape);
    if (!original)
        original = this;
    TBaseShape::Rotate(CP, Angle, original, ACanvas);
    const qsizetype n = std::min(FChilds.size(), original->FChilds.size());
    for (qsizetype i = 0; i < n; ++i)
        FChilds[i]->Rotate(CP, Angle, original->FChilds[i], ACanvas);
    FScaleTemp = TMySPoint { CP.X, CP.Y };
    if (Points.size() >= 2)
        FAngle = float(LineAngle(Points[0].X, Points[0].Y, Points[1].X, Points[1].Y));
}

void TXRefObject::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    const auto *other = dynamic_cast<const TXRefObject *>(AShape);
    if (!other || other == this)
        return;
    AssignChilds(AShape);
    FKeepRatio = true;
    FLoaded = other->FLoaded;
    FReferenceFile = other->FReferenceFile;
    FHash = other->FHash;
    FCheckForUpdateByFileHash = other->FCheckForUpdateByFileHash;
    FFileNotFound = other->FFileNotFound;
    FReadFailed = other->FReadFailed;
    // The file look is copied as an object of its own. Together with FLoaded, the hash and the
    // copied children it lets the copy draw without reading the file again.
    FLook = other->FLook ? std::make_unique<TFileLook>(*other->FLook) : nullptr;
}

TMyPoint TXRefObject::bounds(bool ARightBottom) const
{
    bool any = false;
    TMyPoint result = MyPoint(0, 0);
    const auto take = [&](const TMyPoint &p) {
        // The first point sets the result instead of being compared with (0,0); otherwise a
        // reference lying wholly at positive coordinates would report its top left as the origin.
        if (!any) {
            result = MyPoint(p.X, p.Y);
            any = true;
        } else if (ARightBottom) {
            result.X = std::max(result.X, p.X);
            result.Y = std::max(result.Y, p.Y);
        } else {
            result.X = std::min(result.X, p.X);
            result.Y = std::min(result.Y, p.Y);
        }
    };
    for (const TMyPoint &p : Points)
        take(p);
    for (const TBaseShape *child : FChilds)
        take(ARightBottom ? child->GetRightBottom() : child->GetTopLeft());
    if (any)
        return result;
    // Without points or children the base class decides. The calls must name it, since the plain
    // ones would come back to this method without end.
    return ARightBottom ? TBaseShape::GetRightBottom() : TBaseShape::GetTopLeft();
}

TMyPoint TXRefObject::GetTopLeft() const
{
    return bounds(false);
}

TMyPoint TXRefObject::GetRightBottom() const
{
    return bounds(true);
}

int TXRefObject::IsClickedPoint(const TMyPoint &, TBaseShape *&AChildShape)
{
    AChildShape = nullptr;
    return -1;
}

bool TXRefObject::IsClicked(const TMyPoint &LogicalClickPos, TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int ASensitivity)
{
    AClickedShape = nullptr;
    for (TBaseShape *child : std::as_const(FChilds)) {
        TBaseShape *ignored = nullptr;
        // A hit on a child counts as a hit on the whole reference, so the child itself is not
        // handed out. Children are tested with a fixed sensitivity of 8; the caller's value
        // applies to the frame only.
        if (child->IsClicked(LogicalClickPos, ACanvas, ignored, 8)) {
            AClickedShape = this;
            return true;
        }
    }
    return TBaseShape::IsClicked(LogicalClickPos, ACanvas, AClickedShape, ASensitivity);
}

int TXRefObject::labelFontHeight(TCanvas &ACanvas, double AMillimetres) const
{
    // At zoom 1 and 96 pixels per inch, 4 mm gives -15.118, which is cut to -15. Values between -1
    // and 0 are set to -1, as cutting them would give 0.
    double h = -(AMillimetres * 2.8346456692913384 * FOwner->Zoom() * ACanvas.PixelsPerInch()) / 72;
    if (!std::isfinite(h))
        h = -1;
    h = std::clamp(h, -10000.0, 10000.0);
    if (h > -1 && h < 0)
        h = -1;
    else if (h == 0)
        h = 1;
    return int(std::trunc(h));
}

int TXRefObject::textAngle() const
{
    if (Points.size() < 2)
        return 0;
    const double a = 360 - PointAngle(Points[0], Points[1]);
    return std::isfinite(a) ? int(std::nearbyint(a)) : 0;
}

void TXRefObject::drawFrame(TCanvas &ACanvas, bool ADoNotMove)
{
    QPoint D[4];
    for (int k = 0; k < 4; ++k)
        D[k] = roundedPixel(*FOwner, Points[k]);
    if (!ADoNotMove)
        ACanvas.MoveTo(D[0].x(), D[0].y());
    ACanvas.PolylineTo({ D[0], D[1], D[2], D[3], D[0] });
    SetCanvasBrush(ACanvas, frameHatchColor, platform::canvas::TBrushStyle::bsDiagCross);
    ACanvas.Polygon({ D[0], D[1], D[2], D[3] });
    QPoint E[4];
    // Each inner corner lies 3 pixels from the outer one towards the opposite corner, so the band
    // follows a rotated frame too.
    for (int k = 0; k < 4; ++k)
        E[k] = pixelTowards(D[k], D[(k + 2) % 4], 3);
    SetCanvasBrush(ACanvas, bandColor, platform::canvas::TBrushStyle::bsSolid);
    const platform::canvas::TFillMode mode = ACanvas.PolyFillMode();
    // Both outlines go into one polygon. With alternate filling the inner area is enclosed twice
    // and stays empty, so only the band between them is filled. The old mode is put back
    // afterwards.
    ACanvas.SetPolyFillMode(platform::canvas::TFillMode::fmAlternate);
    ACanvas.Polygon({ D[0], D[1], D[2], D[3], D[0], E[0], E[1], E[2], E[3], E[0] });
    ACanvas.SetPolyFillMode(mode);
}

void TXRefObject::drawNotFound(TCanvas &ACanvas)
{
    QPoint D[4];
    for (int k = 0; k < 4; ++k)
        D[k] = roundedPixel(*FOwner, Points[k]);
    ACanvas.Pen().Color = black;
    ACanvas.Font().Color = black;
    DrawLine(ACanvas, D[0].x(), D[0].y(), D[2].x(), D[2].y());
    DrawLine(ACanvas, D[3].x(), D[3].y(), D[1].x(), D[1].y());
    ACanvas.MoveTo(D[0].x(), D[0].y());
    ACanvas.PolylineTo({ D[1], D[2], D[3], D[0] });
    ACanvas.Font().SetHeight(labelFontHeight(ACanvas, 4));
    const int T = textAngle();
    TextOutRotatedReadable(ACanvas, D[0].x(), D[0].y(), QStringLiteral("XRef nicht gefunden"), T);
    const QPoint below = pixelTowards(D[0], D[3], 1.2 * ACanvas.TextHeight(QStringLiteral("Äy")));
    TextOutRotatedReadable(ACanvas, below.x(), below.y(), FReferenceFile, T);
}

void TXRefObject::drawTitleBar(TCanvas &ACanvas)
{
    QPoint D[4];
    for (int k = 0; k < 4; ++k)
        D[k] = roundedPixel(*FOwner, Points[k]);
    ACanvas.Font().SetHeight(labelFontHeight(ACanvas, 4));
    ACanvas.Font().Color = white;
    const double d = std::hypot(double(D[1].x() - D[0].x()), double(D[1].y() - D[0].y()));
    const int charWidth = std::max(1, ACanvas.TextWidth(QStringLiteral("A")));
    // An edge of 300 pixels and an "A" of 10 allow a name shorter than 30 characters. The error
    // prefix is added after shortening, so the bar may have to be wider than the edge, which w
    // provides for.
    QString title = ShortenFileName(FReferenceFile, int(std::nearbyint(d / charWidth)));
    if (FFileNotFound)
        title = QStringLiteral("Fehler : ") + title;
    const double w = std::max(d, double(ACanvas.TextWidth(title) + 5));
    const double b = 1.2 * ACanvas.TextHeight(QStringLiteral("Äy"));
    const QPoint B1 = pixelTowards(D[0], D[1], w);
    const QPoint B3 = pixelTowards(D[0], D[3], b);
    const QPoint D1b = pixelTowards(D[1], D[2], b);
    const QPoint B2 = pixelTowards(B3, D1b, w);
    SetCanvasBrush(ACanvas, bandColor, platform::canvas::TBrushStyle::bsSolid);
    ACanvas.Polygon({ D[0], B1, B2, B3 });
    ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsClear;
    TextOutRotatedReadable(ACanvas, D[0].x(), D[0].y(), title, textAngle());
}

void TXRefObject::Draw(TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
    bool AQuickDraw, bool APrint, bool DoNotMove, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        const bool hasFrame = Points.size() >= 4;
        if (AQuickDraw) {
            // The frame's area, for fills, hit regions and clipping.
            if (hasFrame) {
                QPoint D[4];
                for (int k = 0; k < 4; ++k)
                    D[k] = roundedPixel(*FOwner, Points[k]);
                if (!DoNotMove)
                    ACanvas.MoveTo(D[0].x(), D[0].y());
                ACanvas.PolylineTo({ D[0], D[1], D[2], D[3], D[0] });
            }
            return;
        }
        // Comes after the quick path, which only traces the frame's area and must neither read
        // files nor load anything.
        CheckForUpdate();
        SetPenPropertiesSettings(ACanvas, APrint);
        if (!APrint && FSelected)
            SetPenPropertiesSettings_SELECTED(ACanvas);
        // The hatched frame is drawn before the children so that the plan lies on top of it; the
        // title bar comes last, over the plan.
        if (!APrint && hasFrame && FSelected)
            drawFrame(ACanvas, DoNotMove);
        if (!FLoaded)
            RefreshXREF(false);
        {
            // While this entry exists, references among the children load and draw with this file
            // on the chain, which is how RefreshXREF recognises cycles and excessive depth.
            TXRefChainEntry entry(FOwner->FXRefChain, canonicalFile());
            for (TBaseShape *child : std::as_const(FChilds)) {
                if (child->CanDrawSolidFuellung())
                    child->DrawSolidFuellung(ACanvas, APrint, true);
                child->Draw(ACanvas, false, false, false, APrint, false, true);
                child->ResetPenHandle();
                child->DrawSchraffur(ACanvas, APrint, nullptr);
            }
        }
        if (!APrint && FFileNotFound && hasFrame)
            drawNotFound(ACanvas);
        if (APrint || !FSelected)
            return;
        if (ADrawSelectedFrame)
            DrawSelectedFrame(ACanvas);
        if (ADrawCenterPoint)
            DrawCenterPoint(ACanvas, false);
        if (hasFrame)
            drawTitleBar(ACanvas);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

} // namespace plan
