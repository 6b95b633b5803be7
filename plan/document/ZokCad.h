#pragma once

#include "plan/core/ExportUtils.h"
#include "plan/core/MyPoint.h"
#include "plan/core/PlanObject.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedWriter.h"
#include "plan/document/DxfImportLayoutInfo.h"
#include "plan/document/PlanLanguage.h"
#include "plan/document/UndoRedoStack.h"
#include "plan/document/ZokCadCursor.h"
#include "plan/document/ZokCadEvents.h"
#include "plan/document/ZokLogFile.h"
#include "plan/shapes/BaseShape.h"
#include "plan/shapes/DimensionRoom.h"
#include "plan/shapes/GraphicObject.h"
#include "plan/shapes/Layer.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/ZokCadSettings.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Graphics.h"
#include "platform/canvas/ScreenDensity.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>

namespace platform::canvas {
class TBitmap;
}

namespace plan::exchange {
struct TRecCadFileCmd;
}

class QPagedPaintDevice;

namespace plan {

class TGraphic;
class TWPPDFPrinter;

// A print job on a paged device the host owns (a printer): its title is set before the page
// is drawn, and a job whose drawing fails is aborted.
struct TPrintTarget
{
    QPagedPaintDevice *Device = nullptr;
    // The printable area in device pixels; invalid: the device's whole page.
    QRect Printable;
    std::function<void(const QString &)> SetTitle;
    std::function<void()> Abort;
};

class TZokCadClipboard;
class TContainerObject;
class TWall;
class TWallSet;
class TShapeListByLayer;
class TZokDynamicGroup;
class TGroupedObject;
class TQuickMenu;
class TQuickMenu2;

// Frees a group through its complete type, which this header does not need.
struct TGroupedObjectDeleter
{
    void operator()(TGroupedObject *AGroup) const;
};

// A reference line of the user: RTyp 0 is vertical at X = Value, 1 horizontal at Y = Value.
struct TReferenceLine
{
    double Value = 0;
    std::uint8_t RTyp = 0;
    bool Hot = false;
};
using TDynRefLine = TReferenceLine;

// The plan's page and view settings that both file formats carry in their header, with
// the values of a new control.
struct TPlanHeader
{
    float Zoom = 1.0f;
    float Ratio = 1.0f;
    TPoint TopLeft { 0, 0 };
    int PageWidth = 420; // A3 landscape, millimetres
    int PageHeight = 297;
    double SnapWidth = 0.01;
    bool DrawDocumentFrame = false;
    bool DrawDocumentTitle = false;
    TFrameSettings FrameSettings;
    TTitleSettings TitleSettings;
    double ReferenceSnapeWidth = 0.1;
    bool Option1 = true; // UserDefExtended.Option1
    TColor WorkspaceColor = 0xFFFFFF;
    TColor MajorGridLineColor = 0xE9E9E9;
    TColor MinorGridLineColor = 0xF7F7F7;
    TColor SelectedShapeColor = 0xFF0000;
};

// A selected vertex: the shape that holds it and a copy of the point, whose Tag holds its
// index in the shape's points.
struct TSelectedPointsListItem
{
    QString FParentGUID;
    TMyPoint APoint;
};

// The range and position of one of the control's scroll bars, as numbers: the view shows
// them; a control without a window keeps them all the same. The position stays in range.
struct TScrollRange
{
    int Min = 0;
    int Max = 0;
    int Position = 0;
    int SmallChange = 1;

    void SetPosition(int value);
};

// The multi-copy tool's state: Activ 1 while one of its modes is on, the two points that
// span the copies, their count and the kind (1 linear, 2 matrix, 3 radial).
struct TMultiCopyInfo
{
    int Activ = 0;
    TMyPoint StartPt;
    TMyPoint EndPt;
    int Count = 0;
    int Mode = 0;
};

// Alignment of the selected shapes to the first selected one.
enum TAlignShapeMode : std::uint8_t {
    asmLeft,
    asmRight,
    asmTop,
    asmBottom,
    asmHorizontalCentered,
    asmVerticalCentered,
    asmCenter,
};
enum TLayerMoveDirection : std::uint8_t { layerMoveUp, layerMoveDown };
// The virtual-key codes of the arrow keys, as the key handler passes them.
enum TArrowKey : std::uint16_t { vkLeft = 0x25, vkUp = 0x26, vkRight = 0x27, vkDown = 0x28 };

// The container open for editing, held by its GUID, so that a freed container is never
// reached through it; Clear forgets it. Assigning a shape takes its GUID, nullptr none.
struct TActiveContainerInformation
{
    QString AContainerGUID;

    TActiveContainerInformation &operator=(const TBaseShape *AContainer);
    TActiveContainerInformation &operator=(std::nullptr_t)
    {
        AContainerGUID.clear();
        return *this;
    }
};

// The plan control without its window: it holds one plan's settings, default options,
// language table and undo history, and converts between plan metres, paper millimetres and
// view pixels. The view widget shows it; the library converts plans with it on worker
// threads. It owns everything it holds; the screen density provider outlives it.
class TZokCad : public TPlanShapeHost, public TPictureShapeOwner, private TUndoRedoStackOwner
{
public:
    // density: where the conversions read the pixels per inch; the primary screen's when
    // null. Controls that only convert plans pass platform::canvas::ConverterScreenDensity().
    explicit TZokCad(const platform::canvas::ScreenDensity *density = nullptr);
    ~TZokCad() override;
    TZokCad(const TZokCad &) = delete;
    TZokCad &operator=(const TZokCad &) = delete;

    TZokCadClipboard *Clipboard = nullptr; // not owned
    TDXFImportLayoutInfo DXFImportLayoutInfo; // the layouts of the last CAD import

    bool Saving() const { return FSaving; }
    bool DocumentModified() const override { return FDocumentModified; }
    // Stores the flag and reports every assignment, unless changes are blocked.
    void SetDocumentModified(bool Value) override;

    TOperationMode OperationMode() const override { return FOperationMode; }
    // Enters the tool: frees an unfinished shape, reports the change, resets the working
    // state of the tools and prepares the new one (its empty shape, pointer, keyboard input
    // and hint). Setting the current mode again prepares it again.
    void SetOperationMode(TOperationMode Value);
    TOperationMode FLastOperationMode = omNothing;
    static bool IsSelectionMode(TOperationMode AMode)
    {
        return AMode == omSelecting || AMode == omSelectingCutMode || AMode == omSelectingPOLY;
    }
    // The modes that change walls (walls are drawn see-through in them when asked to).
    static bool IsWallModifyingMode(TOperationMode AMode);
    // The selected shape (or the dynamic group) whose handle lies under the plan point and
    // the handle's number, else null and -1; sets the pointer, NextScaleMode and the mode
    // (omPreScale, omPreRotate, omSwitchDynamicGroupMode or back to omSelecting).
    void CheckOperationMarkHover(const TMyPoint &APoint, TBaseShape *&AShape, int &AMark);
    // Makes the note the only active one and fires OnShowNote with it; null leaves all notes
    // inactive.
    void ShowNote(TBaseShape *ANote) { SetActiveNote(ANote); }

    // ---- Pointer and repaint (the view installs the hooks) ----
    TCursor Cursor() const { return FCursor; }
    // Stores the pointer and tells the view when it changed.
    void SetCursor(TCursor Value);
    std::function<void()> OnCursorChanged;
    // Runs the paint cycle and shows it at once through the view's hook; without a view
    // nothing is painted.
    void Repaint();
    std::function<void()> OnRepaint;

    // ---- Working state of the tools ----
    TMultiCopyInfo MultiCopyInfo;
    QString CutWallStartGUID;
    QString CutWallEndGUID;
    double CutWallStartDist = -1;
    double CutWallEndDist = -1;
    QString CurWallInitialWallSet;
    TMyPoint OrthoWallRef2 = MyPoint(-1, -1);
    TMyPoint OrthoWallRef3 = MyPoint(-1, -1);
    int ExtrudeEdgeMode = 0;
    int ExtrWall1 = -1;
    int ExtrWall2 = -1;
    QString ExtrWallSetGUID;
    // The first point of the ratio-by-distance tool; (-1, -1) while none is set.
    TMyPoint FHilfPt1 = MyPoint(-1, -1);
    // The type code of the shape selected last (12: a wall set).
    int LastSelectedShapeType = -1;
    // The handle that the next scaling drags (-1: none).
    int NextScaleMode = -1;

    // ---- The document (shapes, layers and working lists; the control owns them) ----
    TArrLayers Layers;
    TArrLayers _impLayers;
    QList<TReferenceLine> ReferenceLines;
    QList<TDynRefLine> DynReferenceLines;
    TArrIntList FOrderedSymbolList;
    QList<TSelectedPointsListItem> FSelectedPointsList;
    TArrMyShapes OperationShapes; // working copies; each RefShape is its source
    TArrMyPoint FWallIntersectionPoints;
    TArrMyShapes ClipboardShapes;
    TArrMyShapes ClipboardWallShapes;
    TArrMyShapes StencilShapes;
    TArrMySPoint SelectPoints;
    TArrMySPoint FCreateMarkerLinePoints;
    // The shape being drawn in a creation mode. Finishing takes it over with release().
    std::unique_ptr<TBaseShape> FCreatingShape;
    TActiveContainerInformation FActiveContainer; // the container open for editing

    bool FShapesCountEventMutex = false;
    bool FLockDrawing = false;
    TMyPoint moveInitPtTopLeft;
    TMyPoint moveInitPtBottomRight;

    // Appends a shape the control then owns; returns its index.
    int AddShape(TBaseShape *AShape);
    // A new shape of the type with these points (moveable, unselected); null for a code
    // without a class.
    TBaseShape *AddShape(TShapeObject AShapeType, const QList<TMyPoint> &APoints);
    // A new GUID in its 38-character registry form: braces, upper-case hexadecimal digits.
    QString GetNewGUID() const override;
    TBaseShape *GetShape(int aID) const { return Shapes.at(aID); }
    int GetShapeID(const TBaseShape *AShape) const;
    static int GetShapeID(const QString &AGUID, const TArrMyShapes &AShapeArray);
    TBaseShape *GetShapeByGUID(const QString &AGUID) const;
    static TBaseShape *GetShapeByGUID(const QString &AGUID, const TArrMyShapes &AShapeArray);
    int CountAllShapes() const;
    // The room labels among the top-level shapes.
    int CountDimensionRooms() const;
    // Lays every top-level text out again after the plan scale changed.
    void UpdateTextAfterRatioChanged();
    void AddOperationShape(TBaseShape *AShape);
    void AddSelectedPoint(TBaseShape *AShape, int AIndex);
    bool ShapesOverlap(const TBaseShape *AShape1, const TBaseShape *AShape2) const;
    // Replaces the shape's points by an arc of 20 steps from its first to its last point
    // that passes near APoint.
    void BendShapeToArc(const TMyPoint &APoint, TBaseShape *AShape);
    static bool IsCreationMode(TOperationMode AMode);
    void AddKeyboardInput(const QString &AText);
    void DeleteKeyboardInput();
    static void AddProtocolLine(QStringList *AList, const QString &AText);
    void AddReferenceLine(double ACoord, bool AVertical);
    void BeginUpdate() { FLockDrawing = true; }
    void EndUpdate() { FLockDrawing = false; }
    // Keeps a copy of AShape, centred manually on ASrcPt, for the next wall placement.
    void SetObjectOnWallToInsert(const TBaseShape *AShape, const TMyPoint &ASrcPt);

    // ---- Collecting shapes into a group ----
    // The group being built between BeginGroup and EndGroup; AddShape hands it every shape.
    std::unique_ptr<TGroupedObject, TGroupedObjectDeleter> FTempGroupObject;
    // Starts a new, empty group (a group still being built is freed with its shapes).
    void BeginGroup(bool AModifyChilds);
    // Adds a copy of the collected group to the plan, frees the collected one and reports
    // the new shape count; nothing without a group being built.
    void EndGroup();
    // The index of the top-level shape with AShape's GUID, else that of the last top-level
    // group with a direct child of that GUID; -1 otherwise.
    int GetShapeIDOfGroup(const TBaseShape *AShape) const;

    // ---- Transformations by value (each records its undo step) ----
    // Moves every point, the centre point and the reference point by the offset, and the
    // parts of compound shapes with them (MoveShapeSteps); the document counts as modified.
    void MoveShape(TBaseShape *AShape, double XDiff, double YDiff);
    // Turns the shape about the point (clockwise on the screen for a positive angle); a
    // shape that cannot rotate keeps its points, and the step is recorded all the same.
    void RotateShape(TBaseShape *AShape, const TMyPoint &RotationPt, double Angle);
    // Scales about the point and records the reverse factors. A factor that is 0 or not
    // finite is refused: nothing changes and nothing is recorded. A stair forgets its help
    // points (it rebuilds them when drawn).
    void ScaleShape(TBaseShape *AShape, const TMyPoint &ScalePT, double scaleX, double scaleY);
    // Mirrors across a vertical axis (AVertical) and/or a horizontal one through the point,
    // recorded as a scaling; an external reference keeps factors 1 and is recorded all the same.
    void MirrorShape(TBaseShape *AShape, const TMyPoint &MirrorPt, bool AHorizontal, bool AVertical);
    // Scales the shape to the width (height) without pen margin about the point; with
    // AKeepRatio the other axis too, as a second step. Texts and shapes of no extent stay.
    void SetWidthShape(TBaseShape *AShape, const TMyPoint &ScalePT, double ANewWidth, bool AKeepRatio);
    void SetHeightShape(
        TBaseShape *AShape, const TMyPoint &ScalePT, double ANewHeight, bool AKeepRatio);
    // The second point of a two-point shape at the length from the first.
    void SetLaengeShape(TBaseShape *AShape, double ANewLaenge);
    void SetVertexPos(TBaseShape *AShape, int ptID, double X, double Y);
    // An ellipse is scaled about its box's middle; an arc takes the radius and is rebuilt.
    // An arc drawn as a polyline keeps its points under both and records nothing.
    void SetRadiusXShape(TBaseShape *AShape, double ANewRadiusX);
    void SetRadiusYShape(TBaseShape *AShape, double ANewRadiusY);
    void SetPolyAngleSides(TBaseShape *AShape, int ASides);
    // Records the property step first, always; then bands and wall sets take a positive
    // finite thickness.
    void SetDickeShape(TBaseShape *AShape, double ANewDicke);
    // Scales the shape's box (with pen margin) to the size about its top-left corner, without
    // a step; a shape of no width or height stays as it is.
    void ScaleShapeToRect(TBaseShape *AShape, double ANewWidth, double ANewHeight);
    // Moves the shapes' common box to (ALeft, ATop), one step each, and scales them into the
    // rectangle without a step (KeepProportional: by the smaller factor).
    void ScaleInto(const TArrMyShapes &AShapes, double ALeft, double ATop, double aRight,
        double aBottom, bool KeepProportional);
    void ScaleInto(TBaseShape *AShape, double ALeft, double ATop, double aRight, double aBottom,
        bool KeepProportional);
    // Scales every shape about the origin by new / old page size, as one step; sizes that are
    // not positive change nothing.
    void ScaleIntoNewPageDimension(
        int AOldWidth, int AOldHeight, int ANewWidth, int ANewHeight, bool AKeepRatio);
    // Fits the shapes from AShapesPos on (an import) into the range or onto the page by the
    // smaller of the two ratios to the source page and moves them there, one step each; a
    // source page that is not finite and positive places them at factor 1.
    void ScaleMoveImported(int AShapesPos, const TMyPoint &ALowerLeft, const TMyPoint &AUpperRight,
        const TMyPoint &filePageDim, bool AIntoRange);

    // ---- Selection and drawing order (ZokCadSelection.cpp) ----
    // The selecting commands only add to the selection and fire OnSelectionChanged once
    // after their pass; none records an undo step.
    // Colour words of the current language in the text select shapes of those colours
    // (near, or any strong red, green or blue), groups by their children.
    void SelectShapeColor(const QString &AColorAsText);
    // Shapes whose name, symbol name, first five language texts or text contain the text
    // (case-insensitively); "symbol" in it selects symbols; groups by their children.
    void SelectShapeName(const QString &APartialText);
    void SelectShapeType(int AShapeType);
    void SelectAll();
    // Toggles every visible shape, locked ones too.
    void InvertSelect();
    // Deselects shapes, points, walls, group children and the dynamic group; resets the
    // keyboard input and the hint. Counters and flags are put back on every way out.
    void DeselectAll();
    int GetIndexOfFirstSelected() const;
    // Selected top-level shapes plus the selected doors and windows of wall sets.
    int SelectedCount() const;
    // The dynamic group follows the selection while it is in use.
    void UpdateDynamicGroup();
    // The shape whose handle the last hover found (not owned).
    TBaseShape *LastOperationMarkShape = nullptr;
    // To the bottom (index 0) or the top; shapes not in the list change nothing.
    void SendToBack(const TBaseShape *AShape);
    void SendToFront(const TBaseShape *AShape);
    // The selected shapes, keeping their order among themselves; the document counts as
    // modified and the view repaints.
    void SendToBackSelected();
    void SendToFrontSelected();
    // Just beneath (above) the next overlapping shape below (above) it, unselected with
    // ExcludeSelected; nothing without one.
    void SendToBack_OneStep(const TBaseShape *AShape, bool ExcludeSelected);
    void SendToFront_OneStep(const TBaseShape *AShape, bool ExcludeSelected);
    void SendToBack_OneStepSelected();
    void SendToFront_OneStepSelected();

    // ---- Deleting selections, layers and reference lines (ZokCadDelete.cpp) ----
    // Every selected modifiable shape (and the selected walls, doors and windows of wall
    // sets) as one undo step.
    void DeleteSelectedShapes();
    // Removes the layer with one undo step; its shapes keep their layer text.
    void DeleteLayer(const TLayer *ALayer);
    // Nothing for an index outside the list.
    void DeleteReferenceLine(int aID);
    // The selected shapes and their parts belong to no layer and colour themselves.
    void RemoveSelectedShapesFromLayer();
    void EndUpdateLayers() { FTriggerVisibilityCheck = true; }
    // Closes the notes and fires OnCloseNote.
    void CloseNote();

    // ---- Undo and redo (ZokCadUndoReplay.cpp) ----
    // A copy of the shape (its GUID kept) at AIndex, or appended for an index outside the
    // list, with its creation step; the plan owns the copy.
    TBaseShape *InsertCopyAtIndex(const TBaseShape *ASrcShape, int AIndex);
    // Reverses the newest step of the undo (redo) list; the pushes of the replay form one step
    // of the other list. The frame ends (group closed, count event, flags) also when the
    // replay raises. Elements whose shape, layer, wall or object is gone are skipped.
    void UndoLastAction();
    void ReDoLastAction();

    // ---- Shape factory ----
    // An empty shape of the code's class; the caller owns it. Null for codes without one.
    TBaseShape *NewShape(int AShapeType) override;

    // ---- Deleting and clearing ----
    // Deletes a top-level shape with an undo step; nothing for the container being edited.
    void DeleteShape(int aID);
    void DeleteShape(const QString &FGUID);
    // The same without an undo step and without events.
    void FastDeleteShape(int aID);
    // Empties shapes, layers and the undo history; the document counts as modified.
    void Clear();
    void ClearOperationShapes();
    void ClearReferenceLines() { ReferenceLines.clear(); }
    // Fresh brush, pen, font and memory stream in the value layer's shared record, before a
    // plan file or clipboard stream is read.
    void CreateAdditionalValues() { plan::CreateAdditionalValues(); }
    void ClearSchraffLibrary() { FSchraffLibrary.clear(); }
    void AddNewLibSchraffur() { FSchraffLibrary.append(TArrSchraffur()); }
    void AddToCurLibSchraffur(double AScalefactor, double AWinkel, const TMyPoint &AInsP,
        double XOffset, double YOffset, bool RotateWithShape, const QList<double> &LinienSegs,
        const QString &AName);
    // Empties the hatch library and fills it with the predefined patterns again.
    void LoadDefaultSchraffLibrary();
    // Swatches for a pattern picker, on a canvas whose surface is the swatch (ARect at 0, 0).
    void DrawSchraffurToCanvas(const TArrSchraffur &ASchraffur, platform::canvas::TCanvas &ACanvas,
        const platform::canvas::TRect &ARect);
    void DrawCOLDIAGSchraffurToCanvas(
        platform::canvas::TCanvas &ACanvas, const platform::canvas::TRect &ARect);

    // ---- Layers ----
    // A new layer (with the given GUID when not empty) appended to ALayers, as one undo step.
    TLayer *AddLayer(TArrLayers &ALayers, const QString &AName, const QString &FGUID);
    TLayer *AddLayer(
        TArrLayers &ALayers, const QString &AName, bool AIgnoreSettings, const QString &FGUID);
    TLayer *GetLayerByGUID(const QString &AGUID) const override;
    TLayer *GetLayerByName(const QString &AName) const;
    int CountObjectsFromLayer(const TLayer *ALayer) const;
    void SelectAllObjectsFromLayer(const TLayer *ALayer);
    // Deletes every top-level shape of the layer as one undo step.
    void DeleteAllObjectsFromLayer(const TLayer *ALayer);

    // ---- Events ----
    TNotifyEvent OnShapesCountChanged;
    TNotifyEvent OnModifiedDocumentChanged;
    TNotifyEvent OnZoomFactorChanged;
    TNotifyEvent OnUndoRedoStackChanged;
    TNotifyEvent OnClipboardChanged;
    TNotifyEvent OnAfterShapeDeleted;
    TNotifyEvent OnOperationModeChanged;
    TNotifyEvent OnAfterShapesModified;
    TNotifyEvent OnShapesModifying;
    TNotifyEvent OnLayerChanged;
    TNotifyEvent OnRequestXRefEvent;
    TNotifyEvent OnShowNote;
    TNotifyEvent OnCloseNote;
    TNotifyEvent OnInsertFromOperationShape;
    TNotifyEvent OnAfterInsertNewTextObject;
    TNotifyEvent OnAfterInsertObject;
    TNotifyEvent OnUpdateLastAction;
    TProgressEvent OnLoadingProcess;
    TProgressEvent OnSavingProcess;
    TPipetteColorSelectEvent OnPipetteColorSelected;
    TOnSetRatioByDistanceEventType OnSetRatioByDistance;
    TSetHintMessageEvent OnSetHintMessage;
    TOnCustomDrawEvent OnCustomDraw;
    TOnGetDXFConvertedFileNameType OnGetDXFConvertedFileFromPDF;
    TOnGetXRefFileName OnGetXRefFileName;
    TOnVerifySaveEvent OnSaveVerifyError;
    TOnShapeMouseDownEventType OnShapeMouseDown;

    // ---- Plan file (".zokcad") ----
    // Writes the plan file into a temporary file beside AFileName and renames it over the
    // old one only after the write succeeded; a failed write raises and keeps the old file.
    // With ASaveLogFile a protocol of the save goes there. Does nothing while saving.
    void SaveToFileRAW(const QString &AFileName, const QString &ASaveLogFile = QString());
    void SaveHeader(platform::rtl::TStream &AFileStream);
    void SaveLayers(platform::rtl::TStream &AFileStream);
    void SaveReferenceLines(platform::rtl::TStream &AFileStream);
    // The plan's shapes with protocol and progress.
    void SaveShapes(platform::rtl::TStream &AFileStream);
    // The given shapes in the same frame, without protocol and progress.
    void SaveShapes(platform::rtl::TStream &AFileStream, const TArrMyShapes &AShapesToSave);
    void SaveOrderedSymbolList(platform::rtl::TStream &AFileStream);
    void SaveVerifyCode(platform::rtl::TStream &AFileStream);
    // Whether the file ends with the trailer item; false for a missing or unreadable file.
    bool CheckVerifyFileFlag(const QString &AFileName) const;
    // The readers return whether a plan was read: false for a stream that is no plan file
    // (the unknown-format message) and for a newer plan than Version allows (the version
    // message); the document is then unchanged. Damaged content raises the stream's errors
    // (the file forms catch them and return false). The document is not emptied first.
    bool LoadFromFileRAW(platform::rtl::TStream &AStream, int &FVersionInFile);
    bool LoadFromFileRAW(platform::rtl::TStream &AStream);
    bool LoadFromFileRAW(const QString &AFileName, int &FVersionInFile);
    bool LoadFromFileRAW(const QString &AFileName);
    // Reads the header into the control; the file's Version, -1 without one or when the
    // first item is not the plan-file magic (then nothing changes).
    int LoadHeader(platform::rtl::TStream &AFileStream);
    // The file's Version and page size in plan metres; the control does not change.
    int LoadVersion(platform::rtl::TStream &AFileStream, TMyPoint &PageDimension);
    void LoadLayers(TArrLayers &ArrLayers, platform::rtl::TStream &AFileStream);
    void LoadReferenceLines(platform::rtl::TStream &AFileStream);
    void LoadShapes(platform::rtl::TStream &AFileStream, int FVersion);
    void LoadOrderedSymbolList(platform::rtl::TStream &AFileStream);
    // The read of a referenced plan: its layers into _impLayers for the duration, its shapes
    // added where AddShape puts them; no progress, no events, any version. The plan's own
    // layers (ALayers) stay as they are.
    bool LoadFromFileRaw(
        TArrLayers &ALayers, platform::rtl::TStream &AStream, TMyPoint &SourcePageDim);
    // Switches the 22 UseOptions flags off while stored shapes are created and puts them
    // back afterwards. Calls nest: only the outermost pair saves and restores.
    // The header values as the control holds them, and all of them set at once (zoom and
    // ratio without the view's adjustments).
    TPlanHeader HeaderValues() const;
    void SetHeaderValues(const TPlanHeader &AHeader);
    void BackUpDefaultSettings();
    void RestoreDefaultSettings();

    // ---- Pictures, printing and metafiles of the page (plan/files) ----
    // The page as a JPEG file (quality 100) whose longer side is AMaxWidth pixels, and the
    // same picture into AGraphic (nothing for null). Zoom, scroll offset and ruler are
    // restored on every way out; AMaxWidth <= 0, a picture above 100 megapixels and a file
    // that cannot be written raise.
    void SaveToJpeg(int AMaxWidth, const QString &AFileName);
    void SaveToGraphic(int AMaxWidth, TGraphic *AGraphic);
    // The selected visible shapes as a JPEG or bitmap file that fits into AWidth x AHeight
    // pixels; with nothing selected and visible no file is written. The ratio is restored on
    // every way out; a file that cannot be written raises.
    void SaveSelecetdShapesToJPeg(const QString &AFileName, int AWidth, int AHeight);
    void SaveSelectedShapesToBitmap(const QString &AFileName, int AWidth, int AHeight);
    // Writes nothing.
    void SavePreviewImage(platform::rtl::TStream &AFileStream);
    // The page on one page of the target's device, filling its printable area. The job ends,
    // or is aborted when drawing raises; the view is restored in every case. Raises without
    // a device.
    void Print(const TPrintTarget &ATarget);
    // The page as a PDF document of one page through the host's engine, with an overlay
    // text along the diagonal unless AOverlayText is empty.
    void PrintToPDF(TWPPDFPrinter &APdfPrinter, const QString &AOverlayText);
    // The outline points of pattern grids and polygons, also inside groups and containers.
    void Prepare_PRINT();
    // The page as an enhanced metafile, its frame the page's millimetres x 109 in hundredths
    // of a millimetre; raises when the file cannot be written.
    void ExportToEMF(const QString &AFileName);

    // ---- Device format of the apps ----
    void SaveTagFile(platform::rtl::TStream &AStream, const TTaggedOptions &Options);
    void SaveTagFile(platform::rtl::TStream &AStream);
    // Through a temporary file beside AFilePath, as SaveToFileRAW.
    void SaveTagFile(const QString &AFilePath, const TTaggedOptions &Options);
    void SaveTagFile(const QString &AFilePath);
    void LoadTagFile(platform::rtl::TStream &AStream);
    // Nothing for a missing file.
    void LoadTagFile(const QString &AFilePath);
    void LoadLayers(TArrLayers &ArrLayers, TTaggedReader &AFile);
    void LoadRLines(TTaggedReader &AFile);
    void LoadShapes(TTaggedReader &AFile);
    // Empties the plan, puts the header back to the values of a new control and reads the
    // plan file or device file at the stream's position. Returns whether a plan was read;
    // false for another kind of stream and a plan file that Version refuses.
    bool LoadFromStream(platform::rtl::TStream &AStream);
    // The default device options: version 1.0, app mode off.
    static TTaggedOptions DefaultTaggedOptions() { return TTaggedOptions { 1.0f, false }; }

    // ---- External references ----
    // Reloads the reference from its file.
    void UpdateRef(TXRefObject *AShape, bool AdjustPtsRatio) override;
    // Reloads every top-level reference and those that are direct children of a top-level
    // group or container, from the last shape to the first; with ALoadedOnly only those that
    // have been loaded before.
    void UpdateAllXRefs(bool AdjustPtsRatio, bool ALoadedOnly = false);
    // Reads the plan of a reference through the plan files' reader: the shapes are collected
    // in a group of their own; the collecting group and the undo block are what they were
    // before on every way out, and the document's modified flag does not change.
    bool LoadReferencedPlan(
        const QByteArray &AContent, TArrMyShapes &AShapes, TMyPoint &ASourcePageDim) override;
    bool GetXRefFileName(QString &AFileName, bool &ACancel) override;
    bool DrawingLocked() const override { return FLockDrawing; }
    // The reader of a referenced plan (LoadFromFileRaw); the plan files install it, since
    // the document does not reach them.
    using TReferencedPlanReader = bool (*)(TZokCad &ACad, platform::rtl::TStream &AStream,
        TMyPoint &ASourcePageDim);
    static inline TReferencedPlanReader ReferencedPlanReader = nullptr;

    // ---- Language table ----
    const TArrLangResources &LangResources() const { return FLangResources; }
    void FillLangResources();
    void AddLangEntry(int ALID, const QString &AKey, const QString &AText);
    // The text of a key in the current language, ADefault when the key has none there.
    // Keys compare exactly, case and all.
    QString GetLangText(const QString &AKey, const QString &ADefault) const override;
    // The caption of a tool in the current language; empty for working states.
    QString OperationModeToString(TOperationMode AOperationMode) const;
    TOperationMode GetLastOperation(QString &ADescription) const;

    // ---- Undo history ----
    TUndoRedoStack &UndoRedoStack() { return *FUndoRedoStack; }
    const TUndoRedoStack &UndoRedoStack() const { return *FUndoRedoStack; }
    // The error dump that shapes hand their drawing failures to.
    TZokLogFile &LogFile() override { return *FLogFile; }
    // Gives the error dump its folder and the plan's name; the only way it gets a file.
    // The plan files give it the writer of its plan copy (ZokCadPlanFile.cpp).
    void SetErrorDumpFile(const QString &ADirectory, const QString &APlanName);
    // The undo steps and block that shapes ask for.
    void PushPropertyChange(const QString &ACaption, TBaseShape *AShape) override;
    bool UndoBlocked() const override;
    void SetUndoBlocked(bool AValue) override;
    void PushWallObjectStep(TWallObjectStep AStep, const QString &ACaption, double AParam1,
        double AParam2, const QString &AParam5, const QString &AParam6, TBaseShape *AShape,
        const QString &AGUID) override;

    // Draws from the pen position to (X2, Y2) in plan metres, along the arc that the bulge
    // gives (straight for tiny bulges or segments).
    void LineToWithBulge(platform::canvas::TCanvas &ACanvas, double X1, double Y1, double X2,
        double Y2, double ABulge) override;
    // The grey label with white text that hints show beside the cursor (mode 0: two boxes
    // from (X, Y) down; mode 1: one box centred on it).
    void DrawInfoLabel(const QString &AText1, const QString &AText2,
        platform::canvas::TCanvas &ACanvas, int X, int Y, int AMode) override;
    // The band primitives of a tube, an escape route (their own width) or any other shape
    // (0.1 m wide) into ExportUtil, which is cleared first.
    void ExportTubularObj(TBaseShape *AShape);

    // ---- View geometry (the conversions are those of TPlanViewGeometry) ----
    void SetScreenDensity(const platform::canvas::ScreenDensity &density);

    // Clamps to 0.01 .. 400000; a value that is not a number keeps the zoom. Keeps the view
    // centre in pmExtern and reports the change.
    void SetZoom(float Value);
    // The wheel's zoom step: the plan point under the mouse (wrldPt) keeps its pixel unless
    // the panning mode is pmIntern or the scroll range ends.
    void SetZoomKeepingPoint(float Value);
    // Stores a positive finite scale denominator; any other value keeps the ratio.
    void SetRatio(float Value);
    void SetTopLeft(int ALeft, int ATop);
    void CenterOnPoint(const TMyPoint &APoint);
    TMyPoint GetCenterPoint() const;
    TPanningMode PanningMode() const { return FPanningMode; }
    void SetPanningMode(TPanningMode Value) { FPanningMode = Value; }

    // Page, in paper millimetres.
    int GetPageWidth() const { return FPageWidth; }
    int GetPageHeight() const { return FPageHeight; }
    void SetDimensionMM(int AWidth, int AHeight);
    TMyPoint GetPageDimensionInMeter() const override;
    TPoint GetLogExt() const;
    void SetPageFormat(TPageStyle APageStyle, TPrinterOrientation AOrientation);
    TPageStyle GetCurrentPageFormat() const;
    TPrinterOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TPrinterOrientation Value);

    // The control's client size in pixels (Width, Height), the scroll bars and the buffer
    // sizes that follow from them (UpdatePageExtent); the view sets the size when it is
    // resized.
    void SetClientSize(int AWidth, int AHeight);
    int GetScrollBarSize() const { return FPreviewLoadingMode ? 0 : 17; }
    bool PreviewLoadingMode() const { return FPreviewLoadingMode; }
    void SetPreviewLoadingMode(bool Value);
    void UpdatePageExtent();
    const TScrollRange &HorzScroller() const { return FHorzScroller; }
    const TScrollRange &VertScroller() const { return FVertScroller; }
    QSize BackBufferSize() const { return FBackBufferSize; }
    QSize CanvasCopySize() const { return FCanvasCopySize; }
    QSize WorkSpaceBackSize() const { return FWorkSpaceBackSize; }

    // The last mouse position marked on the rulers ((-1, -1): none) and the plan position
    // of the mouse.
    TMyPoint cRulerPoint;
    TMyPoint wrldPt;
    // The client position of the last mouse move, and the pointer's screen position minus
    // that client position (where the client area lies on the screen).
    TPoint KeybInpPos { 0, 0 };
    int KeybINPosXOffset = 0;
    int KeybINPosYOffset = 0;
    TMyPoint FMouseKeyPt;

    // ---- View options ----
    TDrawingMode DrawingMode() const { return FDrawingMode; }
    void SetDrawingMode(TDrawingMode AValue);
    bool FastDrawing() const { return FFastDrawing; }
    TRenderQuality RenderQuality() const { return FRenderQuality; }
    void SetRenderQuality(TRenderQuality Value) { FRenderQuality = Value; }
    // Also sets the colour in which colour index 7 is drawn.
    void SetWorkspaceColor(TColor AColor);
    double GetDefaultWallThickness() const;
    bool CanUseWallCreationMode() const;

    // ---- Painting (ZokCadPaint.cpp) ----
    // The paint cycle: draws the plan into the back buffer and copies it onto the control's
    // surface. Nothing happens while drawing is locked. Never raises: a failure is logged
    // once per paint, and the lock is always released, so the next paint draws again.
    void Paint();
    // The full-quality repaint that follows quick paints (see HQPaintTimerActive).
    void HQPaintTimerTimer();
    // Whether the 20 ms full-quality repaint is due; the view runs its single-shot timer
    // while this is set and calls HQPaintTimerTimer when it fires.
    bool HQPaintTimerActive() const { return FHQPaintTimerEnabled; }
    std::function<void(bool AEnabled)> OnHQPaintTimerChanged;
    // The whole plan on a canvas: the view's back buffer, or a printer or export page.
    void DrawDocument(platform::canvas::TCanvas &ACanvas, bool APrint);
    // One shape; a shape that fails is left out and the others are drawn.
    void DrawShape(platform::canvas::TCanvas &ACanvas, TBaseShape *AShape, bool APrint);
    void DrawNoteMarkers(platform::canvas::TCanvas &ACanvas, bool APrint);
    // ---- Note pins (ZokCadNoteMarkers.cpp) ----
    // Moves every pixel of the back buffer towards white, keeping a quarter of its distance.
    void FadeBackBitmap(platform::canvas::TCanvas &ACanvas) override;
    // The back buffer's width in pixels (0 before the first paint).
    int BackBitmapWidth() const override { return FBackImage.width(); }
    // Makes the note the only active one and fires OnShowNote with it; null or a shape
    // outside the plan leaves all notes inactive and fires nothing.
    void SetActiveNote(TBaseShape *ANote);
    // ---- Picture files (ZokCadPictures.cpp) ----
    // The picture dialog (bitmap, JPEG, PNG; with FEATURE_IMPORT_FROM_EXCEL also workbooks),
    // through PictureFileLoader: True when a picture was loaded into AGraphic, which a file
    // that fails to load leaves empty and cancelling leaves as it was. False without a loader.
    bool OpenPictureFileDialog(std::unique_ptr<TGraphic> &AGraphic) override;
    // A file from PictureFileChooser; empty without one.
    QString ChoosePictureFile(const QString &AFilter, int AFilterIndex) override;
    // What the plan files install, since the document reaches no dialogs: the picture loader
    // (LoadGraphicFromFileDialog) and the file chooser.
    using TPictureFileLoader = bool (*)(
        std::unique_ptr<TGraphic> &AGraphic, const QString &AFilter, int AFilterIndex);
    using TPictureFileChooser = QString (*)(const QString &AFilter, int AFilterIndex);
    static inline TPictureFileLoader PictureFileLoader = nullptr;
    static inline TPictureFileChooser PictureFileChooser = nullptr;
    void DrawFrame(platform::canvas::TCanvas &ACanvas, bool APrint);
    void DrawTitle(platform::canvas::TCanvas &ACanvas, bool APrint);
    void DrawPaperTitle(platform::canvas::TCanvas &ACanvas);
    void DrawPaperInfo(platform::canvas::TCanvas &ACanvas);
    void DrawContainerModeBanner(platform::canvas::TCanvas &ACanvas, bool AHot);
    // APageWidth, APageHeight: the printed page in pixels.
    void DrawPrintWatermarks(
        platform::canvas::TCanvas &ACanvas, double APageWidth, double APageHeight);
    void DrawSnapMarker(platform::canvas::TCanvas &ACanvas, const TMyPoint &APoint, bool ACircle);
    void DrawWallPreview(
        platform::canvas::TCanvas &ACanvas, const TMyPoint &AFrom, const TMyPoint &ATo);
    void AddPerformanceTime(double ATime, TBaseShape *AShape);
    // Every shape's visibility and modifiability from its layer (or its own flags).
    void DoPreCalc_VisibilityAndModifiableCheck();
    // The paper format's short name for the sign at the top left of the view.
    QString PaperFormatName() const;
    // Hooks of the editor that paint fills in: grid, import range, reference lines, rulers,
    // the hint panel, the tree quick menu and the wall intersections.
    void DrawGrid(platform::canvas::TCanvas &ACanvas);
    void DrawImportRange(platform::canvas::TCanvas &ACanvas);
    void DrawReferenceLines(platform::canvas::TCanvas &ACanvas);
    void DrawRulers(platform::canvas::TCanvas &ACanvas);
    void DrawDisplayMessage(platform::canvas::TCanvas &ACanvas);
    void DrawQuickMenu2(platform::canvas::TCanvas &ACanvas);
    void CalcWallIntersections();
    bool IsContainerActive() const { return !FActiveContainer.AContainerGUID.isEmpty(); }

    // ---- Hit tests (ZokCadHitTest.cpp), in view pixels converted on every call ----
    // The topmost active shape, or one of its points, under the plan point; nothing on the
    // ruler band.
    void GetShapeAt(const TMyPoint &APoint, platform::canvas::TCanvas &ACanvas, TBaseShape *&AShape,
        TBaseShape *&AChildShape, int &APointIndex, bool &AShapeHit, bool &APointHit);
    // ---- Walls (ZokCadWalls.cpp) ----
    // The wall under the point in the topmost wall set that has one (the first such wall of
    // its chain), the foot of the point on the wall's reference line, and that foot moved
    // onto the wall's centre line.
    void GetWallAt(const TMyPoint &APoint, platform::canvas::TCanvas &ACanvas, TWallSet *&AWallSet,
        TWall *&AWall, TMyPoint &AFootPoint, TMyPoint &AReferenceFoot) override;
    // The wall-chain edits' undo steps (caption "teilwand") and plan changes.
    void PushCutWallStep(double AParam1, TBaseShape *AShape, const QString &AGUID) override;
    void BeginUndoGroup() override;
    void EndUndoGroup() override;
    void AddPlanShape(TBaseShape *AShape) override;
    void DeletePlanShape(const QString &AGUID) override;
    void SetRecordingZoom(float AZoom) override;
    // Selects the wall points of the wall set under the point.
    void SelectWallPointsAt(const TMyPoint &APoint, TBaseShape *AShape);
    void GetShapeOverCenterPoint(const TMyPoint &APoint, platform::canvas::TCanvas &ACanvas,
        TBaseShape *&AShape, bool &AFound);
    // While shapes are dragged: APoint is the candidate top-left corner of their box, ATopLeft
    // and ABottomRight the box when the drag began, (ADX, ADY) the mouse movement since then.
    // AOffset gets the movement that puts an edge of the box on the nearest dynamic reference
    // line within the snap width (ties go to the later test); every line that came nearer
    // than the ones before it is marked hot. False when no line is near on either axis.
    bool SnapToDynReferenceLines(const TMyPoint &APoint, double ADX, double ADY,
        const TMyPoint &ATopLeft, const TMyPoint &ABottomRight, TMySPoint &AOffset);
    // View pixels (rounded) of the points from AStartIndex on.
    void PointsToScreen(const TArrMyPoint &APoints, int AStartIndex, QList<TPoint> &AResult) const;
    void SPointsToScreen(
        const TArrMySPoint &APoints, int AStartIndex, QList<TPoint> &AResult) const;

    bool FPainted = false;
    int DrawSelCount = 0;
    bool FDRAWMODE_WITHOUTCANVAS = false;
    // Whether the view has the keyboard focus (the focus frame of the page).
    bool Focused() const { return FFocused; }
    void SetFocused(bool AValue) { FFocused = AValue; }
    // Whether the tree quick menu is shown (the editor sets it).
    bool QuickMenuVisible = false;
    // Milliseconds on a monotonic clock; drawing times are measured with it. Tests set it.
    std::function<double()> PaintClock;
    // Drawing failures of the last paint.
    int PaintFailures() const { return FPaintFailures; }
    TShapeListByLayer &ShapesOrderedList() { return *FShapesOrderedList; }
    // The multi-selection frame, drawn after the shapes while UseDynamicGroup is set.
    TZokDynamicGroup &DynamicGroup() { return *FDynamicGroup; }
    // The back buffer, the control's own surface and the copy of what it showed.
    const QImage &BackBitmap() const;
    const QImage &ControlSurface() const;
    const QImage &CanvasCopy() const;

    // ---- Wall and area recognition (ZokCadFinder*.cpp) ----
    // Turns the drawn wall faces around the point into wall sets, one undo step; the face
    // lines found and the centre line are highlighted on the canvas. The pointer shows the
    // hourglass meanwhile.
    void FindWallsAt(const TMyPoint &Pt, platform::canvas::TCanvas &ACanvas);
    // Fills the area around the point with a polygon, one undo step; without BST (build the
    // outline) the search runs and creates nothing. The pointer shows the hourglass meanwhile.
    void FillAreaAt(const TMyPoint &Pt, platform::canvas::TCanvas &ACanvas, bool BST);
    // The press of the recognition tools (omFindWalls, omFindShapes, omFindShapes2) at the
    // plan point: the back buffer restored from the copy of the view, the search drawn on
    // it and shown, and the tool's next mode. False in any other mode.
    bool RecognitionPress(const TMyPoint &M);
    // The random numbers of the recognition tools, in 0 .. ARange - 1; a generator of the
    // program's when empty. Tests set it.
    std::function<int(int ARange)> FinderRandom;
    // Whether the recognition tools look segments up through their grid (tests compare).
    bool FinderUseGridIndex = true;

    // ---- CAD exchange (ZokCadCadExchange.cpp, ZokCadExportTitle.cpp) ----
    // The imports and the export forward to the process's TCadExchangeHook; without one they
    // raise a translated error.
    // The range marked for "insert into range", plan metres; all -1 while none is marked.
    TMyRect ImportRange { -1, -1, -1, -1 };
    bool ImportRangeINProcess = false;
    // The full import: clears the layout information and fits the drawing into the rectangle
    // ALowerLeft-AUpperRight (whole metres) at the control's scale.
    void ImportFromDXF(const QString &AFileName, const TMyPoint &ALowerLeft,
        const TMyPoint &AUpperRight, bool AIntoRange, bool AImportFromPDF, bool AShowDialog,
        bool AMakeGroup, bool AEnhancedGraphics);
    // The same with the settings dialog, as one group.
    void ImportFromDXF(const QString &AFileName, const TMyPoint &ALowerLeft,
        const TMyPoint &AUpperRight, bool AIntoRange, bool AImportFromPDF);
    // Runs a copy of the caller's record on this control; AFileName is not used.
    void ImportFromDXF(const QString &AFileName, const exchange::TRecCadFileCmd *AImportRecordData);
    // Asks for a file and brings it into ImportRange.
    void ImportIntoRange();
    // Writes the plan as a DXF drawing, or a DWG one for the extension ".dwg" (refused).
    void ExportIntoDXF(const QString &AFileName, int ADWGVersion);
    // ExportUtil gets the page frame's bands and the title text (plan metres through whole
    // pixels at the current zoom); nothing without a canvas.
    void ExportTitle();
    // The release of the mouse in omImportDXFInRect: back to omSelecting, ImportRange
    // ordered and imported into when it has an extent, then cleared. An error of the
    // import is shown through the hook and never leaves.
    void FinishImportDXFInRect();

private:
    // TUndoRedoStackOwner
    int GetMaxUndoableActions() const override { return MaxUndoableActions; }
    TBaseShape *NewUndoSnapshot(TBaseShape *shape, bool sizePointsFirst, int temp) override;
    void FreeUndoSnapshot(TBaseShape *snapshot) noexcept override;
    void UndoRedoStackChanged(TUndoRedoStack *sender) override;

    void storeZoom(float value);
    // Saving and loading steps shared by both formats (ZokCadPlanFile.cpp).
    void BeginSaving();
    // ASaved false: the write failed, and the document keeps its modified flag.
    void EndSaving(bool ASaved = true);
    void BeginLoading();
    void EndLoading();
    void reportSaving(TProgressStage AStage, int APercent);
    void reportLoading(TProgressStage AStage, int APercent);
    // Creates the file through a temporary file beside it (see SaveToFileRAW).
    void writeFileAtomically(
        const QString &AFileName, const std::function<void(platform::rtl::TStream &)> &AWrite);
    // The header of a new control (LoadFromStream starts from it).
    void resetHeader();
    // Picture exports and printing (plan/files).
    QImage pagePicture(int AMaxWidth);
    bool selectionBox(bool AJpegRules, TMyPoint &ATopLeft, TMyPoint &ARightBottom) const;
    void fitSelectionRatio(
        const TMyPoint &ATopLeft, const TMyPoint &ARightBottom, TMyPoint &AP1, TMyPoint &AP2);
    void drawSelectionForPicture(platform::canvas::TCanvas &ACanvas, bool AJpegRules);
    void saveSelectionPicture(const QString &AFileName, int AWidth, int AHeight, bool AJpegRules);
    void drawPdfOverlay(platform::canvas::TCanvas &ACanvas, const QString &AOverlayText);
    class TPrintViewScope;
    // Adds a shape read from a file, or frees it when it is an empty group or polyline.
    void addLoadedShape(std::unique_ptr<TBaseShape> AShape);
    std::unique_ptr<QStringList> ALogLines;
    int FBackUpDepth = 0;
    bool FLoadingHeldCount = false;
    bool FLoadingHeldModified = false;
    bool FLoadingHeldUndo = false;
    void updatePaperScale();
    void clearRulerPoint();
    // Frees a shape and forgets every undo reference to it.
    void freeShape(TBaseShape *AShape) noexcept;
    void removeShapeAt(int aID, bool AWithUndo);

    TArrLangResources FLangResources;
    // The first text of each key per language (0 German, 1 English), for GetLangText.
    std::array<QHash<QString, QString>, 2> FLangIndex;
    TOperationMode FOperationMode = omNothing;
    TCursor FCursor = crDefault;
    // The set-up of one mode (step 11 of SetOperationMode).
    void setUpOperationMode(TOperationMode V);
    void showHint(const QString &AHint);
    void sendSelectedOneStep(bool ABack);
    void replayNewestStep(bool AUndo);
    void replayStep(const TUndoRedoStackEntry &S, bool AUndo);
    TBaseShape *replayShape(const TUndoRedoStackShapesArray &E, int i) const;
    void replayWallObject(const TUndoElementAction &A, const QString &g, const TBaseShape *s);
    bool FSaving = false;
    bool FDocumentModified = false;

    int FPageWidth = 420;
    int FPageHeight = 297;
    TPrinterOrientation FOrientation = poLandscape;
    TPanningMode FPanningMode = pmNone;
    bool FPreviewLoadingMode = false;
    TScrollRange FHorzScroller;
    TScrollRange FVertScroller;
    QSize FBackBufferSize;
    QSize FCanvasCopySize;
    QSize FWorkSpaceBackSize;

    TDrawingMode FDrawingMode = dmAuto;
    bool FFastDrawing = false;
    TRenderQuality FRenderQuality = rqHigh;

    void setHQPaintTimer(bool AEnabled);
    void paintSteps();
    void reportPaintFailure(const char *AWhere, const QString &AMessage);
    void drawShapeGuarded(platform::canvas::TCanvas &ACanvas, TBaseShape *AShape, bool APrint);
    static void prefetchShapes(const TArrMyShapes &AShapes, qsizetype AIndex);
    bool FFocused = false;
    bool FHQPaintTimerEnabled = false;
    int FPaintFailures = 0;
    QImage FBackImage;
    QImage FSurfaceImage;
    QImage FCanvasCopyImage;
    std::unique_ptr<platform::canvas::TCanvas> FBackCanvas;
    std::unique_ptr<platform::canvas::TCanvas> FCopyCanvas;
    std::unique_ptr<TShapeListByLayer> FShapesOrderedList;
    std::unique_ptr<TZokDynamicGroup> FDynamicGroup;
    std::unique_ptr<TUndoRedoStack> FUndoRedoStack;
    std::unique_ptr<TZokLogFile> FLogFile;

public:
    // ---- Commands on the selection and the layers (ZokCadSelectionCommands.cpp) ----
    // Each command that moves or turns shapes is one undo step.
    // Selected, modifiable shapes by one pixel's length (with Shift the snap width); doors
    // and windows with selected objects move along their walls.
    void MoveSelectedShapesByArrow(TShiftState Shift, std::uint16_t AKey);
    // Each selected, modifiable shape about its own centre: 1 degree, 45 with Shift.
    void RotateSelectedShapesByArrow(TShiftState Shift, bool Positiv);
    void RotateSelectedShapes(double AAngleChange);
    // Moves the shapes selected after the first selected one to its bounds.
    void AlignSelectedShapes(TAlignShapeMode alMode);
    // Swaps the layer with its neighbour; the document counts as modified.
    void MoveLayer(const QString &ALayerGUID, TLayerMoveDirection ADirection);
    void AssignSelectedShapesToLayer(const TLayer &ALayer);
    // Records the layer's properties before the host changes them.
    void LayerPrepareChangesForUndo(const TLayer *ALayer);
    // One fill object with a path per selected shape (texts, groups and fill objects leave
    // theirs empty), as one undo step; the selection stays.
    void CreateHatchFromSelected();
    // Copies of the path shapes of every selected fill object; no undo step.
    void CreateShapesFromHatchSelected();
    // Four walls of a rectangular room appended to the set.
    void CreateRoomType(TWallSet *AWallSet, const TMyPoint &ATopLeft, double AWidth, double AHeight);
    void DoLastOperation();
    // At most 100 selected top-level shapes at the last paint's count: only then do shapes
    // draw their length labels and selection details.
    bool CanDrawSelectionDetails() const override { return DrawSelCount <= 100; }

    // ---- Groups and containers (ZokCadGroups.cpp, ZokCadContainers.cpp) ----
    // Copies of the shapes (the children of groups among them, numbered by their former
    // group) become one new group; the sources leave the plan. One undo step; the block
    // flag and the locks end as they were. Returns the group's GUID.
    QString Group(const TArrMyShapes &AShapesToGroup, const QString &AForceGUID, int ASymbolID);
    // Groups the selection (notes left out); an empty selection gives an empty group.
    QString GroupSelected();
    // Copies of the children replace the group, at the end of the list; with symbols kept as
    // groups, each symbol sub-group becomes a group again. One undo step.
    void Ungroup(TGroupedObject *AGroup, bool AForceUngroupForSymbols);
    void UngroupSelected(bool AForceUngroupForSymbols);
    void UngroupSelectedSymbols();
    // The container tool: the shape becomes the outline of a new container of the selected
    // shapes (or, when it is a container, takes them in). Block and locks end cleared.
    void CreateContainerItem(TBaseShape *AContainerShape);
    // A container of copies of the shapes (the children of containers among them) with a
    // copy of the shape as outline; the shapes and the outline leave the plan.
    void CreateContainerItem(const TBaseShape *AContainerShape, const TArrMyShapes &AShapesToGroup);
    // Copies of the outline and children replace the container, one undo step.
    void DissolveContainer(TContainerObject *AContainerShape);
    void DissolveSelectedContainer();

    // ---- Working copies (ZokCadOperationShapes.cpp) ----
    // Appends copies (AddOperationShape) of the shapes that take part in the operation.
    void CreateOperationShapes(TOperationMode AMode);
    // A new copy of every working copy into the plan (or into AGroup), each with new GUIDs
    // down to its parts, on the active layer; one undo step.
    void InsertOperationShapes(TGroupedObject *AGroup);
    static bool IsSelectingMode(TOperationMode AMode) { return IsSelectionMode(AMode); }

private:
    // The undo block and both event locks for a command: set on construction; on exit
    // restored (RestoreOnExit) or cleared, the block left alone with KeepBlock.
    class TUndoAndEventLocks
    {
    public:
        TUndoAndEventLocks(TZokCad &ACad, bool ASetBlock);
        ~TUndoAndEventLocks();
        TUndoAndEventLocks(const TUndoAndEventLocks &) = delete;
        TUndoAndEventLocks &operator=(const TUndoAndEventLocks &) = delete;
        void RestoreOnExit(bool AValue) { FRestore = AValue; }
        void KeepBlock() { FKeepBlock = true; }
        bool SavedBlock() const { return FBlock; }
        bool SavedCountLock() const { return FCount; }
        // The exit's settings now rather than at the end of the scope.
        void Release()
        {
            apply();
            FReleased = true;
        }

    private:
        void apply();
        TZokCad &FCad;
        bool FBlock;
        bool FCount;
        bool FSelection;
        bool FRestore = false;
        bool FKeepBlock = false;
        bool FReleased = false;
    };
    // A deselected factory copy of the shape (its GUID kept); null for a kind without class.
    std::unique_ptr<TBaseShape> deselectedCopy(const TBaseShape *ASource);
    // AddShape that frees the shape when the plan did not take it because a notice raised.
    void addShapeOwned(std::unique_ptr<TBaseShape> AShape);
    // Deletes, per GUID, the first plan shape bearing it (the container being edited stays);
    // in one pass unless the deletions are recorded.
    void removeShapesByGUIDs(const QStringList &AGUIDs);
    // Deselected copies of the selected shapes (not the outline, no container) as children.
    void copySelectionInto(TContainerObject &AContainer, const QString &AOutlineGUID);
    // New GUIDs for the shape and every part found by GUID: walls, wall objects, children
    // of groups, containers and references, fill paths.
    void giveNewGUIDs(TBaseShape *AShape);
    void rotateSelectedEachAboutItsCentre(double AAngle);
    // Clears the working copies' source pointers and the hovered mark naming the shape.
    void forgetWorkingCopiesOf(const TBaseShape *AShape) noexcept;

    // ---- Replaying deletions (ZokCadUndoReplay.cpp) ----
    // A copy of ASrcShape, made without a GUID or name of its own (Assign gives both).
    std::unique_ptr<TBaseShape> copyOfShape(const TBaseShape *ASrcShape);
    // Re-inserts copies of the snapshots as InsertCopyAtIndex would one after the other (each
    // at its FTemp), with the same records, in one pass over the list when their places rise.
    void insertCopiesAtTheirIndexes(const std::vector<const TBaseShape *> &ASnapshots);
    // A child copied out of an inner symbol container becomes its part number AIndex + 1.
    static void takeSymbolPart(TBaseShape &ACopy, const TContainerObject &AInner, qsizetype AIndex);

    // Undo records of groups and containers
    // Shapes a command removes are recorded as deletions (snapshot at its list position),
    // the shapes it adds by their GUIDs: the replay removes the added ones and re-inserts the
    // removed ones where they were, so GUIDs, names and places come back as they were.
    // The deletion record of a plan shape at AIndex, with the command's caption.
    void pushRemoval(TBaseShape *AShape, int AIndex, const QString &ACaption);
    // InsertCopyAtIndex recording AKind with ACaption instead of a creation.
    TBaseShape *insertCopyRecorded(
        const TBaseShape *ASrcShape, int AIndex, TUndoAction AKind, const QString &ACaption);
    void insertCopiesAtTheirIndexes(const std::vector<const TBaseShape *> &ASnapshots,
        TUndoAction AKind, const QString &ACaption);

    // Inserted working copies
public:
    // The Sender of OnInsertFromOperationShape: the shape just inserted, or null when it
    // was a group that handed its children to the group it was inserted into.
    class TInsertedShapeSender : public TObject
    {
    public:
        explicit TInsertedShapeSender(TBaseShape *AShape)
            : Shape(AShape)
        {
        }
        TBaseShape *const Shape;
    };

private:

    // Dragging working copies, walls and wall objects; leader lines; hints
public:
    // Fires OnSetHintMessage with the text when it is assigned.
    void ShowHintMessage(const QString &AText);
    // The drags recompute every working copy from its source plus the offset since the press
    // (metres), so each call replaces the previous one. Locked copies never change.
    // Selected points of the copies (and of the marked children of group copies).
    void MoveVertices(double AX, double AY);
    // The centre points, which become manually placed.
    void MoveCenterPoints(double AX, double AY);
    // The selected help points of Bezier copies to the absolute position.
    void MoveBezierHandles(double xNew, double yNew);
    // The shapes with a source, in order; a shape without one ends the pass (no hint, no
    // event).
    void MoveShapesRelative(double AX, double AY, const TArrMyShapes &AShapes, bool AShowHint);
    // The scale drag of mark AMark (0..7 clockwise from the top-left) by the mouse offset;
    // factors of 0 or below change nothing.
    void ScaleByMark(platform::canvas::TCanvas &ACanvas, int AMark, double AX, double AY,
        bool AProportional);
    // The rotate drag from the press position to the current one, about each source's centre
    // (the dynamic group's when it holds more than one object).
    void RotateByMark(
        platform::canvas::TCanvas &ACanvas, double AX, double AY, double AStartX, double AStartY);
    // The parallel drag of the first selected wall of each wall set copy through the point;
    // the four points stay (-1, -1) unless a neighbouring wall changed. The first successful
    // step of a drag records the set as it was, once per set.
    void MoveWallParallel(const TMySPoint &APoint, const TArrMyShapes &AShapes,
        TMySPoint &APrevStart, TMySPoint &APrevEnd, TMySPoint &ANextEnd, TMySPoint &ANextStart);
    // Where wall AWallIndex of the set starts and ends when moved parallel through the point,
    // and its neighbours (-1: none); false when a corner could not be found.
    bool GetParallelWallCorners(int AWallIndex, const TWallSet &AWallSet, const TMySPoint &APoint,
        int &APrev, int &ANext, TMySPoint &ANewStart, TMySPoint &ANewEnd) const;
    // The clone preview: every copy at ADistance (0: the mouse's distance) from its source's
    // centre towards the point, drawn on the canvas with its distance.
    void PreviewOffsetClones(
        platform::canvas::TCanvas &ACanvas, const TMySPoint &APoint, double ADistance);
    // Zooms so that the rectangle fills the view, centred on it.
    void ZoomInRect(const TMyPoint &wrldTopLeft, const TMyPoint &wrldBottomRight);
    // The rubber-band tests between two opposite corners.
    bool ShapeInsideRect(const TMyPoint &A, const TMyPoint &B, const TBaseShape *AShape) const;
    bool ShapeTouchesRect(const TMyPoint &A, const TMyPoint &B, const TBaseShape *AShape) const;
    // Before RecordDragUndo: each copy takes its source's selection.
    void SyncOperationShapeSelection();
    // The release of a drag: what each copy changed against its source, as one undo step of
    // the current mode, then the sources take the copies' state.
    void RecordDragUndo();
    // Leader lines from the sources of the copies through the clicked waypoints to the point.
    void DrawMarkerLinePreview(platform::canvas::TCanvas &ACanvas, const TMyPoint &APoint);
    // The leaders as polylines of the plan (and the dot at the point), one undo step.
    void CreateMarkerLines(const TMyPoint &APoint);
    // Slides the door and window copies along their walls to the mouse (APoint), from the
    // press point; previews them with their distances.
    void MoveObjectOnWall(platform::canvas::TCanvas &ACanvas, const TMyPoint &APoint,
        double AStartX, double AStartY, const TArrMyShapes &AOperationShapes,
        const TArrMyShapes &AShapes);
    // Moves the start (mark 4) or end (mark 5) of the copies on their walls, kept 0.1 m from
    // their neighbours and at least 0.1 m wide.
    void ResizeObjectOnWall(platform::canvas::TCanvas &ACanvas, const TMyPoint &APoint,
        double AStartX, double AStartY, const TArrMyShapes &AOperationShapes,
        const TArrMyShapes &AShapes, int AEdge);

private:
    // FTemp of a wall set copy whose drag has recorded the set's state before it.
    static constexpr int wallDragRecordedMark = -0x5744;
    // The wall objects of the modifiable wall sets that bear the copy's GUID, with their wall.
    void forEachObjectOnWall(const TBaseShape *ACopy, const TArrMyShapes &AShapes,
        const std::function<void(TWallSet &, TWall &, int)> &AVisit) const;
    // Container editing, wall-set merge, plan rotation, shape angle, auto fields and hover
public:
    // Opens the container for editing: the undo history is emptied, every shape of the plan
    // is blocked, deselected copies of the children join the plan as working copies and the
    // container is left without children. Nothing while a container is open. Events and the
    // undo block end cleared on every exit; a copy that raises leaves the plan as it was.
    void SetActiveContainer(TContainerObject *AContainer);
    // Closes the open container: copies of the working copies become its children (an inner
    // container gives its children instead, numbered as the parts of its symbol), the
    // working copies leave the plan, nothing is recorded, and the view repaints. Events and
    // the undo block end cleared on every exit.
    void EndActiveContainer();
    // Joins the walls of AInsertWall to AMergeToWallSet when an end of one lies exactly on an
    // end of the other (in front of or behind the target's walls, reversed where the chain
    // needs it); False for the same set, no walls, no matching end or null.
    bool MergeWalls(TWallSet *AMergeToWallSet, const TWallSet *AInsertWall);
    // Turns the selected, active shapes about the selection's centre as one undo step; texts
    // and direction signs keep their orientation, and with AReplaceNotausgang the arrows and
    // halves of emergency-exit signs follow the angle. Nothing is recorded without a selection.
    void PlanRotate(double Angle, bool AReplaceNotausgang);
    // Turns the shape about the point to the absolute angle, one rotation step.
    void SetAngle(TBaseShape *AShape, const TMyPoint &ScalePT, double NewAngle);
    // The folder and file name that the texts' fields "<Pfad>" and "<Datei>" show; every
    // text, also in groups and containers, is laid out again.
    void SetAutoFieldPathFileValues(const QString &APath, const QString &AFile);
    // Inverts UseDynamicGroup and reports a selection change unless those events are held.
    void SwitchDynamicGroupMode();
    // The mouse position (FRulerMarkX, FRulerMarkY in plan metres) marked in both rulers; the
    // marks drawn before are removed first. Only after a first paint with the rulers shown.
    void DrawRulerMarks(platform::canvas::TCanvas &ACanvas);
    double FRulerMarkX = 0;
    double FRulerMarkY = 0;
    // The selected door or window on an active wall set whose handle lies under the plan
    // point, the handle's number and rectangle (null, -1 without one); the hot handle is
    // drawn on the control's surface.
    void CheckWallObjectMarkHover(const TMyPoint &APoint, TBaseShape *&AShape, int &AMark,
        platform::canvas::TRect &ARect);
    // The first reference line within 2 pixels of the plan point, else -1.
    int GetReferenceLineAt(const TMyPoint &APoint) const;
    // Whether a container is open and the pixel lies on its banner.
    bool IsOverContainerBanner(int X, int Y) const;
    // The banner in its hot form when the pixel lies on it.
    void HighlightContainerBanner(int X, int Y, platform::canvas::TCanvas &ACanvas);

private:
    // The ruler strips under the marks last drawn (horizontal, vertical); each canvas goes
    // before its picture.
    QImage FRulerSaveImage;
    QImage FRulerSaveImage2;
    std::unique_ptr<platform::canvas::TCanvas> FRulerSave;
    std::unique_ptr<platform::canvas::TCanvas> FRulerSave2;
    void saveRulerStrip(platform::canvas::TCanvas &ASource, bool AHorizontal, int AX, int AY);
    void restoreRulerStrip(platform::canvas::TCanvas &ATarget, bool AHorizontal, int AX, int AY);
    // Snapping, rulers, grid, reference lines and on-canvas feedback
public:
    // The plan point of the press that started a vertex drag.
    TMyPoint LastClickedPoint_2;
    // The snapped point Q for the raw point P: the grid, then shape points, reference lines
    // and the snap points of a wall being drawn, each overriding the one before.
    // AObjectSnapped tells whether a shape point was taken.
    void SnapPoint(const TMyPoint &P, TMyPoint &Q, bool &AObjectSnapped);
    // The shape point (or wall intersection point) nearest to P and strictly nearer than the
    // grid point G (within 2 cm when G is P); False when none is.
    bool SnapToObjectPoint(const TMyPoint &P, const TMyPoint &G, TMySPoint &R) const;
    // The dragged vertex moved onto the nearer of its two edge lines (through its neighbours)
    // at the foot from the mouse point M, with its offset (ADX, ADY) from where it was.
    void SnapVertexToEdgeLines(
        TMyPoint &Q, const TMyPoint &M, bool &ASnapped, double &ADX, double &ADY);
    // The offset AOffset that puts the moved box's nearest edge on a reference line within
    // the zoomed snap width, separately per axis; the lines taken are marked hot, all others
    // are cleared. P is the snapped new top-left corner, (ADX, ADY) the raw move.
    void SnapBoxToReferenceLines(const TMyPoint &P, double ADX, double ADY,
        const TMyPoint &ATopLeft, const TMyPoint &ABottomRight, TMySPoint &AOffset);
    void DynReferenceLinesUnHot();

    // Stores the flag and the width of the ruler strips (20 pixels or none); no repaint.
    void SetShowRuler(bool Value);
    // The step of rulers and grid: the smallest power of ten in metres from 0.1 mm on that
    // is at least 20 pixels long; APixels gets its length in pixels.
    double RulerStep(double &APixels) const;
    // Reference lines with the pen combining not-xor (Paint) or copying (the mouse), then
    // the hot dynamic reference lines when those are shown.
    void DrawReferenceLines(platform::canvas::TCanvas &ACanvas, bool ANotXor);
    // One line in the current pen, from the plan origin's row or column to the buffer's edge.
    void DrawReferenceLine(platform::canvas::TCanvas &ACanvas, int AIndex);
    void DrawDynReferenceLine(platform::canvas::TCanvas &ACanvas, int AIndex);
    // The frame of the range being marked for an import; nothing with ASkip.
    void DrawImportRange(platform::canvas::TCanvas &ACanvas, bool ASkip);
    void DrawCoordinateLabel(platform::canvas::TCanvas &ACanvas, int X, int Y, const TMyPoint &P);
    // The operation mode's name (or AText when not empty) below the cursor.
    void DrawCursorLabel(platform::canvas::TCanvas &ACanvas, int X, int Y, const QString &AText);
    // The line and angle measuring tools: SelectPoints followed by FSnapPt.
    void DrawMeasureLine(platform::canvas::TCanvas &ACanvas);
    void DrawMeasureAngle(platform::canvas::TCanvas &ACanvas);
    // The first text of the note (and a count of the others) in a box below (X, Y).
    void DrawNoteHoverBox(const class TNoteObject &ANote, platform::canvas::TCanvas &ACanvas,
        int X, int Y);
    // The boxes of the keyboard coordinate input at KeybInpPos, with the placeholders of the
    // input kind in empty boxes. The caller presents the canvas it passed.
    void DrawKeyboardInput(platform::canvas::TCanvas &ACanvas, int AKind);
    // The hint panel while walls are drawn (from the first wall with a length on).
    void DrawWallCreationHint(platform::canvas::TCanvas &ACanvas);
    // The measured length as the tools label it: metres rounded to Accuracy decimals (half
    // away from zero), or paper millimetres when MeasureUnit is 1, with the unit.
    QString MeasureLengthText(double AMeters) const;

private:
    // The ticks of one ruler axis: from the first one at or after AFirstVisible pixels, with
    // the pixel of plan zero at AOrigin, until AEnd; each call gets the tick's pixel and the
    // value in metres.
    void forEachRulerTick(double AOrigin, double AFirstVisible, double AEnd, double AStep,
        double APixels, const std::function<void(double APixel, double AValue)> &AVisit) const;
    void drawOneReferenceLine(platform::canvas::TCanvas &ACanvas, const TReferenceLine &ALine);

    // Quick menus and editing aids
public:
    // The ring menu (QuickMenuType 0) and the tree menu (1), made with the control.
    TQuickMenu &QuickMenu() { return *FQuickMenu; }
    TQuickMenu2 &QuickMenu2() { return *FQuickMenu2; }
    // Shows or hides the menu of the current QuickMenuType at the snap point (the Space key).
    void SwitchQuickMenu();
    // The last rendered plan picture into the workspace bitmap, pixel for pixel.
    void CopyCanvasToWorkspaceBack();
    // While the ring is shown: the first button under the pixel becomes the only hot one
    // (none hit keeps the flags), and the ring is drawn into the workspace bitmap.
    void DrawQuickMenuHover(int aX, int aY);
    // A left click at the pixel while the ring is shown: a button under it becomes the
    // selected one, hides the ring and sets its tool. The ring is drawn again over a clean
    // plan and shown either way. True when a button took the click; false also while no
    // ring is shown.
    bool QuickMenuClick(int aX, int aY);
    // The tree menu over the canvas at its position, with the mouse at (X, Y); nothing while
    // it is hidden.
    void DrawQuickMenu2(platform::canvas::TCanvas &ACanvas, int X, int Y);
    // The drawing area of the workspace bitmap (right of and below the rulers, less the
    // scroll bars) onto the control's surface.
    void CopyWorkspaceToScreen();
    const QImage &WorkSpaceBack() const { return FWorkSpaceBack; }
    // Stores the language and gives the ring's buttons the captions of that language.
    void SetLanguage(TZokLanguagesSet Value);
    // The view puts its scroll bars on the control's state when told (shown or hidden).
    std::function<void()> OnScrollBarsChanged;
    // Rebuilds DynReferenceLines: the edges of plan shapes near the working copies' box that
    // lie strictly within the reference snap width of one of its edges.
    void ScanForDynReferecneLinesRange();
    void ReferenceLinesUnHot();
    // Builds or moves the multi-copy preview copies in OperationShapes; never an undo step.
    void UpdateMultiCopyPreview();
    // The [+] keys (107, 187) and [-] keys (109, 189) in the multi-copy modes: the count
    // changes (never below 1) and the preview is built anew. False for other keys and modes.
    bool MultiCopyCountKey(std::uint16_t AKey);
    // Scrolls by 10 pixels towards an edge the mouse is near, in the modes that drag or draw.
    void AutoScrollAtEdge(int X, int Y, TShiftState Shift);
    void ResetPerformanceCounter();

private:
    static TQuickMenu *newRingQuickMenu(TZokCad *ACad);
    static TQuickMenu2 *newTreeQuickMenu(TZokCad *ACad);
    struct TQuickMenuDeleter
    {
        void operator()(TQuickMenu *AMenu) const;
    };
    struct TQuickMenu2Deleter
    {
        void operator()(TQuickMenu2 *AMenu) const;
    };
    // Draws the shown menu over the plan once a paint has finished.
    void drawQuickMenusAfterPaint();
    std::unique_ptr<TQuickMenu, TQuickMenuDeleter> FQuickMenu { newRingQuickMenu(this) };
    std::unique_ptr<TQuickMenu2, TQuickMenu2Deleter> FQuickMenu2 { newTreeQuickMenu(this) };
    QImage FWorkSpaceBack;
    std::unique_ptr<platform::canvas::TCanvas> FWorkSpaceCanvas;
    // The mouse in the view: press, move and release
public:
    // What the window showing the control does for the mouse handlers: the host's pop-up
    // menus at a screen position (the press plus KeybINPosXOffset, KeybINPosYOffset, which
    // the view keeps from the pointer) and the focus.
    // A control without a window has none and shows no menus.
    enum TPopUpMenuKind : std::uint8_t {
        pukDocument,
        pukElement,
        pukDocumentDX,
        pukElementDX,
    };
    class TMouseHost
    {
    public:
        virtual ~TMouseHost() = default;
        virtual bool HasPopUpMenu(TPopUpMenuKind AKind) const = 0;
        virtual void PopUpMenu(TPopUpMenuKind AKind, const TPoint &AScreenPos) = 0;
        virtual void TakeFocus() = 0;
    };
    TMouseHost *MouseHost = nullptr; // not owned; the view installs itself
    // The Sender of OnShapeMouseDown and OnRequestXRefEvent: the shape under the press.
    class TPressedShapeSender : public TObject
    {
    public:
        explicit TPressedShapeSender(TBaseShape *AShape)
            : Shape(AShape)
        {
        }
        TBaseShape *const Shape;
    };
    // A press, a move and a release at a client pixel. A double click arrives as a second
    // press with ssDouble; (-1, -1) is the keyboard click at FMouseKeyPt. A move draws its
    // feedback on the control's surface from the copy of the last paint and never paints the
    // plan, unless the view pans with the pan button.
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void MouseMove(TShiftState Shift, int X, int Y);
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    // Whether the last move changed the surface, so the view shows it again.
    bool SurfaceChanged = false;
    TMyPoint moveInitPt;
    TMyPoint PanningStartPt;
    TMyPoint PanningStartTL;
    // The wall end point the wall tools highlight; (-1, -1) while none.
    TMyPoint FWallEdgeHotPt = MyPoint(-1, -1);
    // The start of an orthogonal wall; (-1, -1) while none.
    TMyPoint OrthoWallRef1 = MyPoint(-1, -1);
    // The hot handle of a door or window (0..3 flip, 4 and 5 scale), -1 while none.
    int FObjectOnWallSelectedEdge = -1;
    int HotRefLineID = -1;
    // The selection or zoom frame in plan metres; Top and Left -1 while none is drawn.
    TMyRect SelectRange { -1, -1, -1, -1 };
    std::uint8_t NewRefLineTyp = 0;
    double NewRefLineCoord = 0;
    bool FPopUPBlockDeselectShapes = false;
    // 0 until a shape drag has passed half a snap step once, then 1.
    int MoveTresholdState = 0;
    bool CanProcMove = false;
    // Alt held (the key handler keeps it): drags compute no new dynamic reference lines.
    bool FAltPressed = false;
    TShiftState LastShiftState = 0;
    TColor FLastPipetteColor = 0;

private:
    void selectionPress(TMouseButton Button, TShiftState Shift, int X, int Y, const TMyPoint &M);
    void startMoveOfShape(TBaseShape *AShape, TMouseButton Button, TShiftState Shift, bool AHadWalls);
    void lockToAxis(TShiftState Shift);
    void popUp(TPopUpMenuKind AKind, int X, int Y);
    void selectionMove(platform::canvas::TCanvas &ACanvas, TShiftState Shift, int X, int Y);
    void dragMove(platform::canvas::TCanvas &ACanvas, TShiftState Shift);
    void drawOperationShapes(platform::canvas::TCanvas &ACanvas, bool ASelectedFrame, bool AQuick);
    void frameSelectionRelease(TShiftState Shift);
    // Merging plan files, shape files and stencil symbols
public:
    // Appends the shapes of another plan file (its own layers only decide which shapes come
    // and how they are coloured), placed into ALowerLeft-AUpperRight or relative to the page,
    // with AMakeGroup as one group. No undo step; the document counts as modified when shapes
    // were added. Shapes whose GUID the plan already holds get new GUIDs. A missing file
    // changes nothing; stream errors raise with every hold released.
    bool ImportFromZOKCAD(const QString &AFileName, const TMyPoint &ALowerLeft,
        const TMyPoint &AUpperRight, bool AIntoRange, bool AMakeGroup);
    // The merge of a stream at its position, when it starts with the plan-file magic (else
    // false, the position and ASrcPageDim_ unchanged); ASrcPageDim_ becomes the file's page
    // in plan metres.
    bool ImportFromStream(platform::rtl::TStream &AStream, TMyPoint &ASrcPageDim_);
    // The merge reader: false with the version message for a newer plan than Version allows.
    bool ImportFromFileRAW(platform::rtl::TStream &AStream, TMyPoint &srcPageDim);
    // A shape file of the shapes (with the document's layers first when asked), written
    // through a temporary file beside it: a failed write raises and keeps the old file.
    void SaveShapesToFile(
        const TArrMyShapes &ShapesToSave, const QString &AFileName, bool bSaveWidthLayers);
    // Copies of the selected shapes as a shape file; without layers each copy carries its
    // layer's colours itself. No selection writes no file.
    void SaveSelectedShapesToFile(const QString &AFileName, bool bSaveWidthLayers);
    // The shapes of a shape file (or of the shape section of a plan file), each with new
    // GUIDs, into the plan or into StencilShapes. A missing file does nothing; the file's
    // layer section is passed over (bSaveWidthLayers is not used).
    void ImportNewFromFile(const QString &AFileName, bool bSaveWidthLayers, bool toOperationShapes);
    void ImportNewFromStream(platform::rtl::TStream &AStream, bool toOperationShapes);
    // Inserts the stencil of the file with its symbol data at AInsertPoint (its box's
    // top-left corner), into the plan or into AInsertIntoGrpShape, as one step. The height
    // AUseDefHeight is in paper millimetres (negative: plan metres); 0 takes StencilSettings.
    void ImportShapeFromStencil(const QString &AFileName, const QString &AObjName,
        const TMyPoint &AInsertPoint, int ASymbolID, bool AShowInLegende, double AUseDefHeight,
        const std::array<QString, 10> &ASP, TGroupedObject *AInsertIntoGrpShape);
    // Reads the stencil with its symbol data and hands it to the paste tool
    // (omPasteFromStencil) as working copies, sized as ImportShapeFromStencil does.
    void PasteShapeFromStencil(const QString &AFileName, const QString &AObjName, int ASymbolID,
        bool AShowInLegende, double AUseDefHeight, const std::array<QString, 10> &ASP);

private:
    // Frees the stencil list and reads the file into it with the default options off.
    void readStencil(const QString &AFileName);
    // The symbol data on every stencil shape and on the children of stencil groups.
    void applyStencilSymbolData(const QString &AObjName, int ASymbolID, bool AShowInLegende,
        const std::array<QString, 10> &ASP, bool AForPaste);
    // Scales the stencil into the box from (0, 0) that the height or the settings give.
    void sizeStencil(double AUseDefHeight, bool ANegativeInMetres);
    // New GUIDs, down to their parts, for the shapes from index AFrom on that share a GUID
    // with a shape before it.
    void renewTakenGUIDs(int AFrom);
    // Re-inserting the deletions of the step being replayed
    // insertCopiesAtTheirIndexes; with AElements (the snapshots' elements in the newest step
    // of the side replayed, AUndo), the snapshots themselves go back into the list instead
    // of copies where their places rise: the step is dropped after its replay.
    void insertSnapshotsAtTheirIndexes(const std::vector<const TBaseShape *> &ASnapshots,
        const std::vector<int> *AElements, bool AUndo, TUndoAction AKind, const QString &ACaption);

    // Quick menus and multi-copy under the mouse
    // The press on a shown quick menu (ring click or tree row); true when it took the press.
    bool quickMenuPress(TShiftState Shift, int X, int Y);
    // The multi-copy tools' move: start and end point, the copies and their guide marks.
    void multiCopyMove(platform::canvas::TCanvas &ACanvas);
    // The plan clipboard: copy, cut and paste through the own, a shared and the system clipboard
public:
    // The selection into the clipboard (the shared one when assigned, else the control's own
    // lists): deselected copies of the selected shapes, and of the selected doors and windows
    // of every wall set; the copies lie with their common top-left corner at the origin, each
    // carrying in FScaleTemp the smallest corner up to it. Fires OnClipboardChanged.
    void CopySelectedShapesToClipboard();
    // The same into the control's own lists, then the shapes (or, without any, the doors and
    // windows) as a stream onto the system clipboard; nothing copied leaves it as it was.
    void CopySelectedShapesToClipboard2();
    // CopySelectedShapesToClipboard2, then the selection deleted as one step.
    void CutSelectedShapesToClipboard();
    // Working copies of the clipboard's shapes (else of its doors and windows) in the paste
    // mode that places them, shown at the mouse (KeybInpPos).
    void PasteShapesFromClipboard();
    // The clipboard's shapes n times into the plan at once, copy k moved by (k + 1) times the
    // offset (metres) from its anchor, as one paste step; the clipboard is emptied after.
    void PasteShapesFromClipboard(int n, double XOffset, double YOffset);
    // The system clipboard's stream read into the control's own lists and pasted as
    // PasteShapesFromClipboard does; a shared clipboard is left as it was.
    void PasteShapesFromClipboard2();
    // A text (Arial, 0.7 m high) into the clipboard, then the interactive paste.
    void PasteTextFromClipboard(const QString &AText);
    // A picture into the clipboard as a JPEG picture shape sized by the screen density and
    // the scale (above MaxClipboardPicturePixels it is stored reduced), then the interactive
    // paste. The form without a picture takes the system clipboard's. A failure is logged and
    // starts no paste.
    void PasteGraphicFromPicture();
    void PasteGraphicFromPicture(const QImage &APicture);
    // Frees the clipboard's shapes (the shared clipboard's doors and windows with them; the
    // control's own wall-object list stays).
    void ClearClipboard();
    // Whether the system clipboard offers the plan editor's private format.
    bool ClipboardHasZokFormat() const;
    // The clipboard's shapes, with its doors and windows when asked.
    int ClipboardShapesCount(bool AIncludingWallObjects) const;
    // Reads a clipboard stream into ClipboardShapes and ClipboardWallShapes (not emptied
    // first), each shape with a new GUID; returns the paste mode (omPasteShapesFromClipboard,
    // or omPasteShapesFromClipboardWallObject once a door or window was read). The stream is
    // outside input: a record of an unknown kind is skipped, one that fails to read is
    // dropped and logged with the shapes before it kept, and the read ends with the stream.
    TOperationMode CreateOperationShapesFromStream(platform::rtl::TStream &AStream);
    // The clipboard stream of the shapes: start marker, count, the numbered records, end.
    void WriteClipboardStream(platform::rtl::TStream &AStream, const TArrMyShapes &AShapes);
    // The smallest top-left corner of the last copy's originals.
    TMyPoint FPasteOffset = MyPoint(1000000, 1000000);
    // The bytes of the last system-clipboard copy or paste.
    platform::rtl::TMemoryStream ClpStream;
    // A system-clipboard payload above this many bytes is refused before it is read.
    static constexpr qsizetype MaxClipboardStreamBytes = qsizetype(128) * 1024 * 1024;
    static constexpr qint64 MaxClipboardPicturePixels = 100000000;

private:
    class TClipboardWatch;
    struct TClipboardWatchDeleter
    {
        void operator()(TClipboardWatch *AWatch) const;
    };
    // Tells the shared clipboard (when assigned) to warn this control before it frees its
    // shapes, so that working copies naming them let go first.
    void watchSharedClipboard();
    // Working copies whose source is among the shapes lose their source.
    void forgetClipboardSources(const TArrMyShapes &AShapes) noexcept;
    std::unique_ptr<TClipboardWatch, TClipboardWatchDeleter> FClipboardWatch;
    // Wall and segment picks, finishing a drawn shape and the lasso
public:
    // The wall corner nearest (in metres) among the wall ends within 20 pixels of the plan
    // point: the corner, its set and the last wall of that set ending (AEndingWall) and
    // starting (AStartingWall) there, -1 when none. True only for a corner between two
    // different walls of which neither has collapsed onto one point.
    bool GetWallCornerAt(const TMyPoint &APoint, platform::canvas::TCanvas &ACanvas,
        TMyPoint &ACorner, TWallSet *&AWallSet, int &AEndingWall, int &AStartingWall);
    // The first open wall set (in list order) whose start or end lies within 20 pixels of
    // the plan point: that end, the set and whether it is the set's start.
    bool GetWallSetEndAt(const TMyPoint &APoint, platform::canvas::TCanvas &ACanvas,
        TMyPoint &AEndPoint, TWallSet *&AWallSet, bool &AIsStart);
    // The first line, tube, direction arrow, polygon or escape route whose outline lies
    // within 8 pixels of the plan point, and on it the segment nearest its end that does:
    // the foot of the point on that segment's line and the index a point inserted there
    // takes (a polygon's closing segment: 0). Null, (-1, -1) and -1 without one.
    void GetSegmentAt(const TMyPoint &APoint, platform::canvas::TCanvas &ACanvas,
        TBaseShape *&AShape, TMyPoint &AFootPoint, int &AIndex);
    // A selected, moveable, straight point at AIndex (0 .. point count), the shape's other
    // points deselected. Nothing without a shape or for an index outside that range.
    void InsertPointAt(TBaseShape *AShape, const TMySPoint &APoint, int AIndex);
    // The smallest left and top edges of the selected shapes; (-1, -1) without any. An edge
    // at exactly -1 counts as none yet.
    TMySPoint GetSelectedTopLeft() const;
    // The centre entry of undo steps that have none: everything 0.
    static TScaleInfoEntry GetEmptyScaleInfo() { return TScaleInfoEntry(); }
    // Turns the shape being drawn into a plan shape with one undo step, selected (empty
    // shapes and wall sets without walls are dropped; new walls are joined to and merged
    // into the sets the wall tools named), then returns to omSelecting, or with
    // FSetSelectingAfterCreatingShapes off to the same tool with a new empty shape.
    // OnAfterInsertObject and OnAfterInsertNewTextObject get a TInsertedShapeSender.
    void FinishCreatingShape();
    // Ends the lasso: ACurPt (unless X or Y is -1) becomes its last corner; with three
    // corners or more every active shape lying wholly inside is selected (added to the
    // selection with AShiftPressed) and OnSelectionChanged fires once. Always leaves
    // omSelecting with SelectPoints empty.
    void FinishSELECTINGPOLY(const TMySPoint &ACurPt, bool AShiftPressed);
    // Whether the shape lies inside the lasso region (view pixels): some of its points, help
    // points, fill paths' shapes or children inside, none of them outside.
    bool IsInsideSelectionRegion(
        const TBaseShape *AShape, const platform::canvas::TRegion &ARegion) const;

private:
    // The end search through every set, as GetWallSetEndAt answers it, for the plan point's
    // pixel APixel.
    bool searchWallSetEnds(
        const TMyPoint &APixel, TMyPoint &AEndPoint, TWallSet *&AWallSet, bool &AIsStart);
    // Joins the new chain to AAttachTo (when given) and merges the result, or the new chain
    // itself, into the chain's FMergeToWallSet; each set changed is recorded as it was
    // before, all in one undo step. False when nothing was joined or merged.
    bool finishWallChain(TWallSet &ANewSet, TWallSet *AAttachTo);
    // The new plan shape made from the shape being drawn, and its follow-ups.
    void finishAsNewShape();

    // Previews of the shapes being drawn under the mouse
public:
    // The second point of the three-point circle; (-1, -1) while none is set.
    TMyPoint FHilfPt2 = MyPoint(-1, -1);
    // The reference points of L, U and spiral stairs being drawn: the rectangle's corners m
    // and n (a spiral's centre and start point) and, in m of the second, a spiral's end
    // direction.
    TwoPoint TempStairRect;
    TwoPoint TempStairRect2;

private:
    // The move of the creation tools: the free points of FCreatingShape go to FSnapPt and the
    // shape draws itself in its creating look on the workspace surface; X and Y are the
    // mouse's pixel, AObjectSnapped the snap marker's circle flag.
    void createPreviewMove(platform::canvas::TCanvas &ACanvas, TShiftState Shift, int X, int Y,
        bool AObjectSnapped);

    // Walls under the mouse: drawing chains, rooms and orthogonal walls, the corner tools,
    // splitting, cutting, point insertion and placing doors and windows
public:
    // The corner between wall AWall1 (ending there) and wall AWall2 (starting there) of the
    // set replaced by two walls at right angles to the wall lines meeting at APoint; the
    // new walls' lengths dimensioned on the canvas. Nothing when the mouse's feet on both
    // wall lines coincide.
    void ExtrudeWallCorner(platform::canvas::TCanvas &ACanvas, TWallSet *AWallSet, int AWall1,
        int AWall2, const TMyPoint &APoint);
    // The same corner replaced by an arc of ASegments walls touching both walls, its radius
    // the farther foot of APoint on the two wall lines, held to both walls' lengths; ticks
    // and radius dimensions at both tangent points on the canvas.
    void RoundWallCorner(platform::canvas::TCanvas &ACanvas, TWallSet *AWallSet, int AWall1,
        int AWall2, const TMyPoint &APoint, int ASegments);
    // The feedback of a move in the wall modes on the canvas (the workspace bitmap when the
    // mouse moves), with the state the next press reads; AObjectSnapped chooses the snap
    // marker. False for the other modes.
    bool WallToolMove(platform::canvas::TCanvas &ACanvas, TShiftState Shift, bool AObjectSnapped);
    // Before the first wall of omWall (enhanced creation) and omCreateOrthoWall: where a
    // wall started at the face under FSnapPt would stand, or the wall end that it snaps to.
    void PreviewWallStartAtWallFace(platform::canvas::TCanvas &ACanvas);
    // The open end of another wall set at which the chain being drawn starts.
    TMyPoint AttachWallSetPT = MyPoint(-1, -1);
    // The mouse's distance from the face an orthogonal wall starts at.
    double OrthoWallDist = 0;
    // The wall cut: the set and the wall under the mouse, the distance from that wall's start,
    // and whether the piece runs forward round a closed set.
    QString CutWSGUID;
    QString CurWallGUID;
    double CurWallDist = -1;
    bool CurWallClockWise = false;

private:
    void wallChainMove(platform::canvas::TCanvas &ACanvas, TShiftState Shift);
    void wallThicknessMove(platform::canvas::TCanvas &ACanvas);
    void roomMove(platform::canvas::TCanvas &ACanvas);
    void orthoWallMove(platform::canvas::TCanvas &ACanvas, TShiftState Shift);
    void wallCornerToolMove(platform::canvas::TCanvas &ACanvas);
    void splitWallMove(platform::canvas::TCanvas &ACanvas);
    void insertPointMove(platform::canvas::TCanvas &ACanvas);
    void cutWallMove(platform::canvas::TCanvas &ACanvas);
    void placeObjectOnWallMove(platform::canvas::TCanvas &ACanvas);

    // The presses of the drawing and edit tools
public:
    // The message box at the default position that the tools show (a container press
    // without a shape under it); the plan files install the desktop's. Without one the text
    // goes to the log.
    static inline void (*ToolMessage)(const QString &AText) = nullptr;

private:
    // The press in every mode but the two selection modes, after the common steps: the
    // creation tools add points to FCreatingShape or finish it, the other tools act at once.
    // X and Y are the press's pixel, L and M its unsnapped plan point.
    void modePress(TShiftState Shift, int X, int Y, const TMyPoint &L, const TMyPoint &M);
    // The press of a creation tool at FSnapPt; false in a mode that draws no shape.
    bool createPress(TShiftState Shift);
    void wallCreatePress(TShiftState Shift);
    void stairCreatePress();
    void pictureCreatePress();
    void escapeRouteCreatePress(TShiftState Shift);
    // The press of a tool that draws no shape.
    void toolPress(TShiftState Shift, int X, int Y, const TMyPoint &L, const TMyPoint &M);
    void placeObjectOnWallPress();
    void splitWallPress();
    void insertPointPress(const TMyPoint &L);
    void cutWallPress();
    void wallCornerPress();
    // The undo step that keeps the wall set as it is before a wall tool changes it.
    void pushWallSetStep(TWallSet &ASet);
    // Keys and shortcuts, zoom to fit, title heights, arrow scrolling and stencil drops
public:
    // The virtual-key codes that the key handlers take; the view translates Qt's keys.
    // Letters and the main keyboard's digits are their upper-case character codes.
    enum TVirtualKey : std::uint16_t {
        VK_BACK = 8,
        VK_TAB = 9,
        VK_RETURN = 13,
        VK_SHIFT = 16,
        VK_CONTROL = 17,
        VK_MENU = 18,
        VK_ESCAPE = 27,
        VK_SPACE = 32,
        VK_PRIOR = 33,
        VK_NEXT = 34,
        VK_END = 35,
        VK_HOME = 36,
        VK_LEFT = 37,
        VK_UP = 38,
        VK_RIGHT = 39,
        VK_DOWN = 40,
        VK_INSERT = 45,
        VK_DELETE = 46,
        VK_NUMPAD0 = 96,
        VK_MULTIPLY = 106,
        VK_ADD = 107,
        VK_SUBTRACT = 109,
        VK_DECIMAL = 110,
        VK_DIVIDE = 111,
        VK_F1 = 112,
        VK_OEM_PLUS = 187,
        VK_OEM_COMMA = 188,
        VK_OEM_MINUS = 189,
        VK_OEM_PERIOD = 190,
    };
    // Every keyboard shortcut of the editor is decided here; Shift holds only ssShift, ssAlt
    // and ssCtrl. Key is not changed.
    void KeyDown(std::uint16_t &Key, TShiftState Shift);
    // Keeps the modifiers of the release; nothing else.
    void KeyUp(std::uint16_t &Key, TShiftState Shift);
    // Shift held at the last key event (Alt: FAltPressed).
    bool FShiftPressed = false;
    // Backspace while drawing: the shape being created loses its last point and the mouse
    // move runs again at KeybInpPos, so the rubber band follows at once. Only from Version
    // 2016 on and for the kinds drawn point by point.
    void RemoveLastCreationPoint();
    // Zooms onto the selected shapes (the whole drawing); nothing without shapes or for a box
    // of no width or height.
    void ZoomIntoSelectedObjects();
    void ApplyBestFit();
    // The frame's top and the title's height for the page format, as the DIN sheets have them.
    void ApplyDinConformTitleHeight();
    // One small step of the scroll bar for VK_LEFT, VK_UP, VK_RIGHT and VK_DOWN.
    void ScrollByArrowKey(std::uint16_t AKey);
    // Dragging something over the control and dropping it. The host decides through its
    // events; the control itself takes only the stencil copies of omPasteFromStencil, which
    // follow the snapped point and are inserted by the drop as one step.
    enum TDragState : std::uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
    using TDragOverEvent
        = std::function<void(TObject *Source, int X, int Y, TDragState State, bool &Accept)>;
    using TDragDropEvent = std::function<void(TObject *Source, int X, int Y)>;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    void DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept);
    void DragDrop(TObject *Source, int X, int Y);
    // Releases the brush, pen, font and byte block of the readers' shared record after a read.
    void FreeAdditionalValues();

private:
    // The keypad steps of a spiral stair being created, drawn over the last paint.
    void spiralStairKey(std::uint16_t AKey);
    // The count keys of the multi-copy tools; every key rebuilds and draws the copies.
    void multiCopyKey(std::uint16_t AKey);
    void returnKey();
    // Step 8: the shown tree menu's answer; true when the key handling ends with it.
    bool treeMenuKey(std::uint16_t AKey);
    // Step 15 while typed input is active: digits, ',' and '-' become text.
    void typedInputKey(std::uint16_t AKey);
    // The mouse move once more where the mouse was, with its last shift state.
    void repeatMouseMove();
    // Typed coordinates, lengths and distances; the measuring and scale-by-distance moves
public:
    // Enter while typed input is active (CurKeyboardInputMode 1 or more): kinds 1 to 3 take
    // the typed point, a coordinate per Enter, and click there; kind 5 gives the wall being
    // drawn, or every selected wall, the typed length; kind 6 places an orthogonal wall or
    // the clones at the typed distance. Kind 4 applies nothing.
    void ApplyKeyboardInput();
    // The typed text as a number, with "," as its decimal separator whatever the regional
    // settings are; KeyboardValueMissing for an empty text or one that is not a number.
    static double KeyboardInputValue(const QString &AText);
    static constexpr double KeyboardValueMissing = -99999999;
    // The keyboard click stands for FMouseKeyPt: these set its X (Y) to a typed plan
    // coordinate, nothing for a kind of 0 or less or a coordinate outside the page, and then
    // ask the view to move the pointer there (OnMoveCursorTo). Without a view only
    // FMouseKeyPt changes.
    void MoveCursorToX(int AKind, double AValue);
    void MoveCursorToY(int AKind, double AValue);
    std::function<void(bool AHorizontal, int AKind, double AValue)> OnMoveCursorTo;
    // The distance accepted by typed input of kind 6; 0 when none.
    double FKeybInputDist = 0;

private:
    // The keyboard click: a left press without shift state at (-1, -1).
    void keyboardClick();
    // Kind 5 on the selected walls of every wall set.
    void applyLengthToSelectedWalls(double ALength);
    // The moves of the measuring tools and of the scale by a known distance.
    void measureMove(platform::canvas::TCanvas &ACanvas, bool AObjectSnapped);

    // The cheap paths of the lasso, the deselection and the scale commands
private:
    // What a pass over the shapes asks of a shape's class, looked up again only when the
    // class changes from one shape to the next.
    struct TSelectionWalkClass
    {
        const std::type_info *Type = nullptr;
        TShapeObject Kind = soBaseObject;
        bool WallSet = false;
        bool Group = false;
        void Take(const TBaseShape &AShape);
    };
    // DeselectAll's work on one shape: its points, its flag, a wall set's walls and objects,
    // a group's children.
    void deselectInWalk(TBaseShape &AShape, TSelectionWalkClass &AClass);
    // DeselectAll's work after every shape was deselected: the frame, the selected points,
    // the selection event, the typed input and the hint.
    void endDeselectAll();
    // IsInsideSelectionRegion with the shape's kind known.
    bool insideSelectionRegion(const TBaseShape *AShape, TShapeObject AKind,
        const platform::canvas::TRegion &ARegion) const;
    // The shapes a lasso without Shift selects after the deselection's event, with the
    // frame's part of each; kept between lassos so that its room is not made again each time.
    struct TLassoShape
    {
        TBaseShape *Shape;
        TMyPoint TopLeft, RightBottom;
        bool Spans, Inside;
    };
    std::vector<TLassoShape> FLassoShapes;
    // The text of "objektskalieren", looked up again when the language or the number of
    // language entries changes (a scale command per shape of a large selection pushes one).
    const QString &scaleCaption();
    struct TCachedCaption
    {
        int Language = -1;
        qsizetype Entries = -1;
        QString Text;
    } FScaleCaption;
    // Commands that scale many shapes go through the plan in its order: while the shapes
    // scaled one after the other are those of the plan from its first on, the ones some
    // places ahead are fetched from memory (FScaleRunNext: where such a run goes on, or -1).
    void prefetchScaleRun(const TBaseShape *AShape);
    qsizetype FScaleRunNext = -1;

    // Move frames that restore and show only what changed
public:
    // True: every restore of the workspace and every showing of it copy the whole buffers
    // (the pictures are the same; tests compare the two ways).
    bool WholeBufferMoveFrames = false;

private:
    // The paint copy's contents key at the last restore, and whether the workspace holds that
    // copy outside what its canvas drew since.
    qint64 FMoveFrameCopyKey = 0;
    bool FMoveFrameWorkspaceValid = false;
    // The workspace areas restored since it was last shown.
    QList<QRect> FMoveFrameRestored;
    // The surface image's identity (the upper half of its key) at the last showing, and
    // whether it holds the workspace's drawing area as shown then, apart from what its
    // canvas drew since.
    qint64 FMoveFrameSurfaceKey = 0;
    bool FMoveFrameSurfaceValid = false;
    // The wall tools' moves draw their feedback straight onto the surface (clipped to the
    // drawing area) instead of onto the workspace, so that each move copies only what the
    // last one drew there back from the workspace: the boxes drawn so, until the next
    // showing takes them.
    QList<QRect> FMoveFrameOnSurface;
    bool drawsMoveOnSurface() const;

    // Shapes drawn wholly beside the view's image during a paint
public:
    // True: a plain outline shape whose drawing lies wholly beside the back buffer is not
    // drawn; what its drawing sets apart from pixels (its operation marks' places, the
    // canvas's pen, brush and pen position for the shapes after it) is set all the same.
    // False draws every shape on the back buffer (the pixels are the same; tests compare
    // the two ways).
    bool SkipOffImageShapes = true;

private:
    // Whether all that the shape's drawing in the paint would put on the canvas lies
    // beside its image.
    bool drawsOffImage(const platform::canvas::TCanvas &ACanvas, TBaseShape *AShape);
    void skipOffImageShape(platform::canvas::TCanvas &ACanvas, TBaseShape *AShape);
    // Ends a run of skipped shapes: the last one of each way of drawing (kind, selection,
    // marks) is drawn in its order on a canvas without an image that starts from the
    // canvas's state and hands its state back, so that the canvas leaves the run as
    // drawing them all would leave it.
    void finishOffImageRun();
    // DrawShape's fill, outline and hatch on the canvas chosen for the shape.
    void drawShapeSteps(platform::canvas::TCanvas &ACanvas, TBaseShape *AShape, bool APrint);
    std::unique_ptr<platform::canvas::TCanvas> FDryCanvas;
    // The canvas of the run of skipped shapes, else null; the last shape of each way of
    // drawing in the run with its place in it.
    platform::canvas::TCanvas *FOffImageRunCanvas = nullptr;
    struct TOffImageLast
    {
        TBaseShape *Shape = nullptr;
        quint64 Seq = 0;
    };
    std::array<TOffImageLast, 8> FOffImageLast {};
    quint64 FOffImageSeq = 0;
    // The plan change counter and the object snap's candidates kept between snaps
public:
    // The count moves whenever the shapes may have changed: their list, their points and
    // help points, group children and fill paths. Two equal readings mean that nothing of
    // that changed in between; the value itself means nothing. What moves it: every undo
    // step recorded (and every copy made for one), every undo and redo replayed, every
    // assignment of the modified flag (adding, deleting, loading and clearing all make
    // one), every switch of the undo block, every press, release and key (on its way out;
    // not a press of the recognition tools, whose shapes move it, nor its release),
    // a drag's release, the commands that change shapes without a step, and a paint that
    // found a shape's snap candidates changed (shapes rebuild help points while drawn).
    std::uint64_t PlanChangeCount() const { return FPlanChangeCount; }
    // Code that writes to the shapes outside the control's edit paths calls this after the
    // write (before the next reading of the count).
    void NotePlanChanged() { ++FPlanChangeCount; }
    // Moves the count on every way out of the scope that holds it: the input handlers and
    // the commands that may change shapes without recording a step hold one. A handler that
    // knows its own edits move the count and nothing else of the shapes changed clears Needed.
    struct TPlanChangeNote
    {
        TZokCad &Cad;
        bool Needed = true;
        ~TPlanChangeNote()
        {
            if (Needed)
                Cad.NotePlanChanged();
        }
    };

private:
    std::uint64_t FPlanChangeCount = 0;
    // Built by the second object snap in a row at one count.
    mutable std::shared_ptr<class TSnapIndex> FSnapIndex;
    // The open wall-set ends, built by the second end search in a row at one count and view.
    std::shared_ptr<class TWallEndIndex> FWallEndIndex;
    // The wall tools' hint panel as its last drawing left it, for the moves after it.
    std::shared_ptr<class TWallHintPicture> FWallHintPicture;
    // The keyboard input's two boxes as their last drawings left them.
    std::shared_ptr<class TKeyboardBoxPicture> FKeyboardBoxPictures[2];
    // After a shape was drawn: moves the count when the snap's candidates of the shape are no
    // longer what it holds (shapes rebuild some of their points while they are drawn).
    void checkSnapCandidates(const TBaseShape &AShape);

    // The segments the recognition tools collected, kept between clicks (ZokCadFinderCache.cpp)
public:
    // Whether the recognition tools keep the plan's segments and their grid between clicks
    // while the plan is unchanged (tests compare with collecting on every click).
    bool FinderKeepSegments = true;
    // What the recognition tools keep; made on first use.
    class TFinderCache &FinderCache();

private:
    std::shared_ptr<class TFinderCache> FFinderCache;

    // The system clipboard's copy and paste, each in one pass over the shapes
private:
    // CopySelectedShapesToClipboard into the current target lists; with ARecords, the
    // stream of the copied shapes is written as each copy is placed. A write that raises
    // stops the writing (its message in AWriteError), not the copy. Returns whether the
    // stream of the shapes was written whole.
    bool copySelection(platform::rtl::TStream *ARecords, QString &AWriteError);
    // CreateOperationShapesFromStream; with ACopies, the working copies of a paste of shapes
    // (omPasteShapesFromClipboard) are made as the shapes are read, those of shapes that load
    // references left for finishPasteCopies. A copy that fails raises at once; the shapes
    // read up to it stay in the lists.
    struct TPasteCopies;
    TOperationMode readClipboardStream(platform::rtl::TStream &AStream, TPasteCopies *ACopies);
    // The rest of CreateOperationShapes for the paste mode from the control's own lists: the
    // references loaded and the copies left for after the read made, the copies in
    // OperationShapes and the block they span.
    void finishPasteCopies(TPasteCopies &ACopies);
    // The block the records are written into, kept for the next copy.
    struct TClipboardWriteBufferDeleter
    {
        // (This declares plan::TClipboardWriteBuffer, of ZokCadClipboardBuffer.h.)
        void operator()(class TClipboardWriteBuffer *ABuffer) const;
    };
    std::unique_ptr<TClipboardWriteBuffer, TClipboardWriteBufferDeleter> FClipboardRecords;

    // The recognition tools' press and release
private:
    // Set by a press of the recognition tools, for the release that follows it.
    bool FRecognitionRelease = false;
};

// Switches the default options off for the shapes a read creates and always puts them back,
// also when the read raises.
class TDefaultSettingsBackup
{
public:
    explicit TDefaultSettingsBackup(TZokCad &ACad)
        : FCad(ACad)
    {
        FCad.BackUpDefaultSettings();
    }
    ~TDefaultSettingsBackup() { FCad.RestoreDefaultSettings(); }
    TDefaultSettingsBackup(const TDefaultSettingsBackup &) = delete;
    TDefaultSettingsBackup &operator=(const TDefaultSettingsBackup &) = delete;

private:
    TZokCad &FCad;
};

} // namespace plan
