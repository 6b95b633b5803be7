#pragma once

#include "plan/core/ExportUtils.h"
#include "plan/core/MyPoint.h"
#include "plan/core/PlanObject.h"
#include "plan/core/TwoPoint.h"
#include "plan/shapes/OperationMode.h"
#include "plan/shapes/PlanViewGeometry.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/canvas/Canvas.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace platform::canvas {
class TBitmap;
}

namespace plan {

class TBaseShape;
class TLayer;
class TTaggedReader;
class TXRefObject;
class TXRefFileTarget;
class TWall;
class TWallSet;
class TWallSetJoinIndex;

// The undo steps that doors and windows on walls record.
enum class TWallObjectStep { Create, Delete, Move, Flip };

using TArrMyShapes = QList<TBaseShape *>;

// What a shape needs of the plan control it belongs to: the control's settings and view
// geometry (the base class), the document state that shapes read and write while they are
// made, read, drawn and edited, and the services the control gives them (the pure virtual
// operations). The plan control implements it; shapes never see more of the control. It is
// the sender of the events that shapes fire.
class TPlanShapeHost : public TObject, public TPlanViewGeometry
{
public:
    explicit TPlanShapeHost(const platform::canvas::ScreenDensity *density)
        : TPlanViewGeometry(density)
    {
    }

    // ---- Document state that shapes share ----
    TArrMyShapes Shapes; // drawing order: index 0 lies at the bottom
    QList<TArrSchraffur> FSchraffLibrary;
    int FSelectedIDCtr = 0;
    bool FSelectionEventMutex = false;
    bool FTriggerVisibilityCheck = true;
    QString CurrKeyInp;
    QString KeyInpX;
    QString KeyInpY;
    bool KeyInpWallClear = false;
    int CurKeyboardInputMode = 0;
    // Where the next rubber-band segment starts while a shape is drawn point by point.
    TMyPoint LastClickedPoint;
    // The editor's snapped mouse point in plan metres; the length label follows it while a
    // vertex moves.
    TMyPoint FSnapPt;
    // The list the CAD export reads after a shape has added its primitives.
    TExportUtils ExportUtil;
    // The picture of a note marker; none is loaded, so markers show only their box and frame.
    std::shared_ptr<const platform::canvas::TBitmap> FNoteObjectGraphic;
    // The folder (with trailing separator) and name of the plan file last opened.
    QString FBasePath;
    QString FBaseFile;
    // How deep shapes are being read inside shapes (see TShapeReadNesting).
    int FShapeReadDepth = 0;
    // The files (canonical paths) of the external references whose children are being drawn,
    // outermost first: a reference inside them may not load any of them again.
    QStringList FXRefChain;
    TNotifyEvent OnSelectionChanged;
    // While set, assignments to the document's modified flag are ignored.
    bool FDocumentModifiedMutex = false;
    // While the document's shapes are drawn one after another (no shape changes meanwhile),
    // and the number of that pass: wall sets keep what they compute for their joins per pass.
    bool FInDrawPass = false;
    int FDrawPass = 0;
    // The wall sets of the last pass with their boxes and outlines, for the joins; made
    // again by the first wall set drawn in a pass.
    std::shared_ptr<TWallSetJoinIndex> FWallJoinIndex;
    // Set while walls are being changed: with DrawTransparentWallsWhenModifyWalls the wall
    // sets draw see-through.
    bool FDrawWallsSemiTransparentMUTEX = false;
    // The door or window the next wall placement inserts (owned).
    TBaseShape *FNextWallObject = nullptr;
    // The fitted copy of a door or window while it is drawn or exported (owned).
    TBaseShape *FTempDrawObject = nullptr;
    // ---- Wall input (the wall tools set and clear these) ----
    // The wall set being extended by the wall tools at an open end, empty while none is; with
    // AttachWallSetBefore the new chain starts at that set's first point.
    QString AttachWallSetGUID;
    bool AttachWallSetBefore = false;
    // The wall set from whose face the new chain was started at a right angle, or empty.
    QString OrthoWallSetGUID;
    // A chain started at a wall's corner: the corner and a point on the wall leading to it;
    // X and Y are -1 while not in use.
    TMyPoint EckeRefPt1 = MyPoint(-1, -1);
    TMyPoint EckeRefPt2 = MyPoint(-1, -1);
    // The lines that the wall being drawn snaps to (plan metres) and the points where its own
    // line crosses them, both rebuilt by every preview.
    TArrTwoPoint FWallSnapRays;
    TArrMyPoint FWallCreateSnapPts;

    int GetNextSelectionID() { return ++FSelectedIDCtr; }
    TShapeObject GetShapeType(const TBaseShape *AShape) const { return ShapeTypeOf(AShape); }
    // A shape from the block that holds its type code (see TBaseShape::LoadShapeFromFile).
    std::unique_ptr<TBaseShape> LoadShapeFromFile(TTaggedReader &AReader);

    // ---- Services of the control ----
    virtual TOperationMode OperationMode() const = 0;
    // The page's width (X) and height (Y) in plan metres at the current scale.
    virtual TMyPoint GetPageDimensionInMeter() const = 0;
    // An empty shape of the code's class; the caller owns it. Null for codes without one.
    virtual TBaseShape *NewShape(int AShapeType) = 0;
    // A new GUID in its 38-character registry form: braces, upper-case hexadecimal digits.
    virtual QString GetNewGUID() const = 0;
    virtual TLayer *GetLayerByGUID(const QString &AGUID) const = 0;
    // The text of a key in the current language, ADefault when the key has none there.
    virtual QString GetLangText(const QString &AKey, const QString &ADefault) const = 0;
    // The error dump that shapes hand their drawing failures to.
    virtual TShapeErrorLog &LogFile() = 0;
    // The undo history: a step that keeps the shape's properties before a change, and the
    // block that keeps the pushes of a copy being assembled out of it.
    virtual void PushPropertyChange(const QString &ACaption, TBaseShape *AShape) = 0;
    virtual bool UndoBlocked() const = 0;
    virtual void SetUndoBlocked(bool AValue) = 0;
    // One step of a door or window on a wall: the parameters as the undo stack keeps them;
    // AShape, when given, is copied.
    virtual void PushWallObjectStep(TWallObjectStep AStep, const QString &ACaption, double AParam1,
        double AParam2, const QString &AParam5, const QString &AParam6, TBaseShape *AShape,
        const QString &AGUID)
        = 0;
    // ---- Wall-chain edits ----
    // One element of a wall cut's step (AParam1 0: the set before the change, 1: after it,
    // 2: a set the change made); AShape is copied.
    virtual void PushCutWallStep(double AParam1, TBaseShape *AShape, const QString &AGUID) = 0;
    // The pushes between the outermost Begin and its End form one step.
    virtual void BeginUndoGroup() = 0;
    virtual void EndUndoGroup() = 0;
    // Appends a shape to the plan (the plan owns it then), and removes and frees the shape
    // with the GUID through the plan's delete, which records its own step unless blocked.
    virtual void AddPlanShape(TBaseShape *AShape) = 0;
    virtual void DeletePlanShape(const QString &AGUID) = 0;
    // Stores the zoom as it is (clamped like every zoom), without moving the view or
    // reporting it: a wall set's overlaps are recorded at a fixed zoom and the zoom is put
    // back afterwards.
    virtual void SetRecordingZoom(float AZoom) = 0;
    virtual bool DocumentModified() const = 0;
    virtual void SetDocumentModified(bool Value) = 0;
    // The wall under the point in the topmost wall set that has one, the foot of the point on
    // its reference line moved onto its centre line, and the foot itself.
    virtual void GetWallAt(const TMyPoint &APoint, platform::canvas::TCanvas &ACanvas,
        TWallSet *&AWallSet, TWall *&AWall, TMyPoint &AFootPoint, TMyPoint &AReferenceFoot)
        = 0;
    // Draws from the pen position to (X2, Y2) in plan metres, along the arc that the bulge
    // gives (straight for tiny bulges or segments).
    virtual void LineToWithBulge(platform::canvas::TCanvas &ACanvas, double X1, double Y1,
        double X2, double Y2, double ABulge)
        = 0;
    // The grey label with white text that hints show beside the cursor (mode 0: two boxes
    // from (X, Y) down; mode 1: one box centred on it).
    virtual void DrawInfoLabel(const QString &AText1, const QString &AText2,
        platform::canvas::TCanvas &ACanvas, int X, int Y, int AMode)
        = 0;
    // ---- External references ----
    // Reads a referenced plan from the bytes of its file: its shapes, which the caller then
    // owns, and its page size in plan metres. False when no plan was read (the shapes read
    // are freed then); damaged content raises the stream's errors.
    virtual bool LoadReferencedPlan(const QByteArray &, TArrMyShapes &, TMyPoint &) { return false; }
    // Reloads the reference (UpdateRef of the control).
    virtual void UpdateRef(TXRefObject *AShape, bool AdjustPtsRatio) = 0;
    // The host's choice of a reference's file; false when the host makes none.
    virtual bool GetXRefFileName(QString &, bool &) { return false; }
    // What the plan files install, since shapes reach no dialogs: the message box for a
    // refused reference and the reference's file chooser (SelectXRefFile). Without them the
    // message goes to the error log and no file is chosen.
    static inline void (*XRefMessage)(const QString &AText) = nullptr;
    static inline void (*XRefFileChooser)(TXRefFileTarget &ATarget) = nullptr;
    // The control's drawing is locked (the library's hidden control): references open no files.
    virtual bool DrawingLocked() const { return false; }
    // Moves every pixel of the back buffer towards white, keeping a quarter of its distance.
    virtual void FadeBackBitmap(platform::canvas::TCanvas &ACanvas) = 0;
    // The back buffer's width in pixels (0 before the first paint).
    virtual int BackBitmapWidth() const = 0;
    // Whether shapes draw their length labels and the names under their frames: the paint
    // decides this once from its count of selected shapes.
    virtual bool CanDrawSelectionDetails() const = 0;
};

} // namespace plan
