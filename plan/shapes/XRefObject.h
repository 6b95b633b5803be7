#pragma once

#include "plan/shapes/BaseShape.h"
#include "plan/shapes/XRefFile.h"

#include <QList>

#include <atomic>
#include <memory>

namespace plan {

using TArrMyShapes = QList<TBaseShape *>;

// An external reference (shape type code 34): another plan file shown inside a four-corner
// frame of this plan (points 0 to 3: upper left, upper right, lower right, lower left while
// the frame is upright; FAngle is its turn). Only the frame, the file name and the update
// switch are stored; the referenced plan's shapes are loaded when the reference is first
// drawn and again when the file changes, fitted onto the frame, and owned as its children.
class TXRefObject : public TBaseShape, public TXRefFileTarget
{
public:
    explicit TXRefObject(TPlanShapeHost *AOwner);
    // Frees the children, last first.
    ~TXRefObject() override;

    // (Re)loads the referenced plan into the children. The plan being edited, a reference
    // that encloses this one and nesting deeper than MaxXRefNesting are refused with a
    // message; files that are no regular plan files, or larger than MaxXRefFileSize, are not
    // read. The undo block and the control's collecting group are what they were before on
    // every way out. Nothing is opened while the control's drawing is locked.
    void RefreshXREF(bool AdjustPtsRatio) override;
    // A file from the control's OnGetXRefFileName (False unless it names an existing
    // ".zokcad" file) or its file chooser (True), which is then loaded.
    bool OpenXRefFromFile();
    // Sets the children's points to those of AShape's children plus the offset (AShape: a
    // reference with as many children, this one for a move in place); the frame is the
    // caller's.
    void MoveXRef(const TBaseShape *AShape, double XDiff, double YDiff);
    // Factory-made copies of the children of AShape (a reference) replace the children.
    void AssignChilds(const TBaseShape *AShape);
    // Deselected factory-made copies of the children of AShape (a group) replace the
    // children; no selection event fires.
    void AssignChildsFromGrp(const TBaseShape *AShape);
    // With CheckForUpdateByFileHash: reloads when the file's hash differs from Hash and
    // returns True. The file is hashed again only when its size, time or identity changed.
    bool CheckForUpdate();
    // The hash of the file as ReadXRefFile reads it; empty for no file, or one not read.
    QString GetFileHash() const;
    // The centre of the frame's box (frame points only).
    TMyPoint GetFrameCenter() const;
    // Scales the children from the referenced page (in plan metres, both sides finite and
    // positive) onto the frame, moves them to it and turns them with it.
    void FitChildsToFrame(const TMyPoint &SourcePageDim);

    const TArrMyShapes &Childs() const { return FChilds; }
    // How many references exist in the process, on any thread: with none, nothing needs to
    // look for them.
    static int Existing() { return FExisting.load(std::memory_order_relaxed); }
    bool Loaded() const { return FLoaded; }
    const QString &ReferenceFile() const { return FReferenceFile; }
    void SetReferenceFile(const QString &AFile) { FReferenceFile = AFile; }
    const QString &Hash() const { return FHash; }
    bool FileNotFound() const { return FFileNotFound; }
    // The last load found a file but could not read a plan from it.
    bool ReadFailed() const { return FReadFailed; }

    void SetSelected(bool AValue) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // Always uniform, by scaleFX.
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    // FAngle becomes the angle of the frame's first edge.
    void Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Assign(const TBaseShape *AShape) override;
    // Frame points and children; from the first frame point (or child).
    TMyPoint GetTopLeft() const override;
    TMyPoint GetRightBottom() const override;
    // Frame corners cannot be picked one by one: always -1.
    int IsClickedPoint(const TMyPoint &LogicalClickPos, TBaseShape *&AChildShape) override;
    // A child within 8 pixels, else the frame outline with the caller's tolerance.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items with the frame, 140001, 140003 (file), 140004 (update
    // switch), 140002. The device format keeps the base record only.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;

    TArrMyShapes FChilds;
    QString FHash;
    bool FFileNotFound = false;
    bool FCheckForUpdateByFileHash = true;

private:
    void freeChilds();
    void addChild(TBaseShape *AShape);
    void drawFrame(platform::canvas::TCanvas &ACanvas, bool ADoNotMove);
    void drawNotFound(platform::canvas::TCanvas &ACanvas);
    void drawTitleBar(platform::canvas::TCanvas &ACanvas);
    int labelFontHeight(platform::canvas::TCanvas &ACanvas, double AMillimetres) const;
    int textAngle() const;
    // Frame points and children, from the first of them.
    TMyPoint bounds(bool ARightBottom) const;

    bool FReadFailed = false;
    // What the file's last look found. Made when the file is first looked at (a reference
    // that is never drawn needs none) and held apart, so that the object stays below the
    // block sizes for which the heap tidies its free lists on every allocation.
    struct TFileLook
    {
        // What was at the file when it was last looked at, and whether that look found one.
        TXRefFileSignature Signature;
        bool SignatureKnown = false;
        // The loaded file's canonical path, which the children are drawn under.
        QString CanonicalFile;
    };
    std::unique_ptr<TFileLook> FLook;
    TFileLook &look();
    const QString &canonicalFile() const;

private:
    static inline std::atomic<int> FExisting { 0 };
};

} // namespace plan
