#pragma once

#include "plan/core/MyPoint.h"
#include "plan/shapes/OperationMark.h"
#include "platform/canvas/Graphics.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

namespace platform::canvas {
class TCanvas;
class TRegion;
} // namespace platform::canvas
namespace platform::rtl {
class TStream;
}

namespace plan {

class TPlanShapeHost;
class TLayer;
class TTaggedWriter;
class TTaggedReader;

enum TCenterPointSetMode : std::uint8_t { cpmCentered, cpmManual };
enum TOBJColorMode : std::uint8_t { cmOBJECTDefinesColor, cmLAYERDefinesColor };
enum TSchraffurType : std::uint8_t { stUserDefined, stPredefined, stCustom };

// Style bit of an extended pen whose dashes scale with its width (any width but 1).
constexpr std::uint32_t PS_GEOMETRIC = 0x00010000;
constexpr std::uint32_t PS_COSMETIC = 0x00000000;

// The XOffset that marks a diagonal colour hatch family; never a real offset.
constexpr double ColorDiagMarker = 1398261.0;

// Turns a hatch family into the diagonal colour hatch (XOffset 1398261, YOffset 1, angle -45,
// scale 0, no dashes); its name, insertion point and rotation flag stay.
void MakeColorDiagFamily(TSchraffur &AFamily);

// A hatch line family; of the insertion point only X and Y are taken.
TSchraffur SchraffurFamily(double AScalefactor, double AWinkel, const TMyPoint &AInsP,
    double XOffset, double YOffset, bool RotateWithShape, const QList<double> &LinienSegs,
    const QString &AName);

// The extended pen a shape makes for its dashed lines: the style bits, width and colour
// the canvas pen is drawn with.
struct TExtPen
{
    std::uint32_t Style = 0;
    int Width = 1;
    platform::canvas::TColor Color = 0;
};

// The base of every plan object: identity, outline points, pen, brush and font, colour
// indexes and layer binding, arrows, symbol data, hatch, centre point and operation marks.
// A shape belongs to the plan control given at construction (never null, never changed);
// shapes and layers name each other by GUID only. Descendants override the virtual
// operations, none adds one. Shapes are made in two steps: the C++ constructor sets the
// fields, then Create() applies the control's default options through the overridden
// setters (see NewShapeObject in ShapeFactory.h).
class TBaseShape
{
public:
    explicit TBaseShape(TPlanShapeHost *AOwner);
    virtual ~TBaseShape();
    TBaseShape(const TBaseShape &) = delete;
    TBaseShape &operator=(const TBaseShape &) = delete;

    // ---- The virtual operations, in slot order ----
    virtual void SetSelected(bool AValue);
    virtual void SetLineWidthMM(double AValue);
    virtual bool GetKeepRatio() const;
    virtual void SetKeepRatio(bool AValue);
    virtual void CreateExportItems();
    virtual void SetColor(platform::canvas::TColor AColor, TOBJColorMode AColorMode);
    virtual void SetColorIndex(int AIndex);
    virtual void SetBrushColor(platform::canvas::TColor AColor, TOBJColorMode AColorMode);
    virtual void SetBrushColorIndex(int AIndex);
    virtual void DissolveLayer();
    virtual void DrawSelectedFrame(platform::canvas::TCanvas &ACanvas);
    virtual int CheckMouseIfOverOpMark(const TMyPoint &mp, platform::canvas::TRect &AHotArea);
    virtual std::unique_ptr<platform::canvas::TRegion> GetRegionOfShape(
        platform::canvas::TCanvas &ACanvas, bool APrint);
    virtual void DrawSchraffur(platform::canvas::TCanvas &ACanvas, bool APrint,
        const platform::canvas::TRegion *AParentHRGN);
    virtual void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode);
    virtual void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
        bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool DoNotMove,
        bool APerformBBOXVisCheck);
    virtual void DrawHotOperationMark(
        platform::canvas::TCanvas &ACanvas, int edgeID, platform::canvas::TColor AColor);
    // Both read the untouched coordinates from AOriginalShape (a copy made before a drag, or
    // the shape itself), so repeated calls never accumulate. ACanvas is for descendants.
    virtual void Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
        const TBaseShape *AOriginalShape, platform::canvas::TCanvas *ACanvas);
    virtual void Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas);
    virtual bool IsClosed() const;
    // Takes over everything but the owner, the kind's own settings and the drawing state;
    // the GUID is copied, so a copy keeps the identity of its source.
    virtual void Assign(const TBaseShape *AShape);
    virtual TMyPoint GetTopLeft() const;
    virtual TMyPoint GetRightBottom() const;
    virtual TMyPoint GetTopLeftWithoutPenOffset() const;
    virtual TMyPoint GetRightBottomWithoutPenOffset() const;
    virtual TMyPoint GetDimension() const;
    // Appends a point; Selectable becomes the point's Selected flag. Returns its index.
    virtual int AddPoint(
        double aX, double aY, double ABulge, bool Moveable, bool Selectable, int APtType, int ATag);
    virtual double Get_Empiric_ScaleY(double ANewHeight, const TMyPoint &AScalePT);
    virtual double Get_Empiric_ScaleX(double ANewWidth, const TMyPoint &AScalePT);
    virtual void DeselectAllPoints();
    virtual int IsClickedPoint(const TMyPoint &LogicalClickPos, TBaseShape *&AChildShape);
    virtual bool IsOverCenterPoint(const TMyPoint &LogicalClickPos);
    virtual bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity);
    // The second construction step: the control's default options and active layer.
    // Descendants call it first and then set their own defaults.
    virtual void Create();
    virtual void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount);
    virtual void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion);
    virtual void RemoveLastPoint();
    virtual void Dump_Error(QStringList *ALines) const;
    // Block ShapeTag, the common part with points, then the empty end block 1001.
    virtual void SaveFile(TTaggedWriter &AFile, int ShapeTag);
    // Reads blocks up to the shape's end block 1001 (or the end of the stream).
    virtual void LoadFile(TTaggedReader &AFile);

    // ---- Device format, common part ----
    // The type code into the open block, then blocks 10000 to 10003.
    void SaveBaseFile(TTaggedWriter &AFile, bool AWithPoints);
    // Reads the common part's blocks up to 10003. Counts beyond the block's bytes raise
    // EReadError before anything is sized from them.
    void LoadBaseFile(TTaggedReader &AFile);
    // Reads a UInt16 type code from the open block and lets a new shape of that code read
    // its blocks; null (and nothing more read) for a code without a class. Shapes read
    // inside shapes share one nesting limit (EReadError beyond it).
    std::unique_ptr<TBaseShape> LoadShapeFromFile(TTaggedReader &AReader);

    // ---- Shapes made to be read ----
    // A new shape of this kind (null without a class) whose GUID and default name are left
    // for its records: a read shape nearly always brings both, and making them for every
    // shape of a large plan costs more than reading it. CompleteReadIdentity() must follow
    // the read; it gives the shape what its records lacked, exactly as a shape made by
    // NewShape would have had.
    static std::unique_ptr<TBaseShape> NewShapeForReading(TPlanShapeHost &ACad, int AShapeType);
    void CompleteReadIdentity();

    // ---- Points ----
    // A moveable, unselected, straight point.
    int AddPoint(const TMyPoint &APoint);
    // A fixed (not moveable), unselected point with this bulge.
    int AddPoint(double aX, double aY, double bulge);
    void AddHelpPoint(double aX, double aY);
    int SelectedPointsCount() const;

    // ---- Colours, pen and brush as drawn ----
    platform::canvas::TColor GetDrawColor() const;
    platform::canvas::TColor GetBrushColor() const;
    double GetLineWidth() const;
    void SetPenPropertiesSettings(platform::canvas::TCanvas &ACanvas, bool APrint);
    void SetPenPropertiesSettings_SELECTED(platform::canvas::TCanvas &ACanvas);
    void SetBrushPropertiesSettings(platform::canvas::TCanvas &ACanvas, bool APrint);

    // ---- State against the layer ----
    bool IsVisible() const;
    bool IsModifiable() const;
    bool IsFrozen() const;
    void Handle_Default_BS_Properties();
    void PrepareChangesForUndo();

    // ---- Geometry ----
    double GetPenWidthOffset() const;
    TMyPoint GetCenterPoint() const;
    void SetCenterPoint(const TMyPoint &Value);
    TMyPoint GetEdge(int edgeID) const;
    TMyPoint GetEdgeWithoutPenOffset(int edgeID) const;
    TMyPoint GetClosestEdge(const TMyPoint &AToPoint) const;
    double GetLaenge() const;
    // Reverses the points unless they already run clockwise on the screen.
    void MakePoints_UZS();

    // ---- Drawing pieces that descendants reuse ----
    // Fills the outline with the shape's brush (printing colour rules) when SolidFuellung is
    // set. The canvas records no path afterwards, also when the outline raises.
    void DrawSolidFuellung(
        platform::canvas::TCanvas &ACanvas, bool APrint, bool APerformBBOXVisCheck);
    void DrawArrow(platform::canvas::TCanvas &ACanvas, bool APrint);
    // The arrow heads, in plan metres, into the control's export list.
    void ExportArrow(platform::canvas::TCanvas &ACanvas);
    void DrawLaengenInfo(platform::canvas::TCanvas &ACanvas, const TMyPoint &APoint, bool APrint);
    void DrawCenterPoint(platform::canvas::TCanvas &ACanvas, bool ADrawHot);
    void DrawSelectedPoints(platform::canvas::TCanvas &ACanvas);
    void InitOperationMarks();
    void DrawOperationMarks(platform::canvas::TCanvas &ACanvas);

    // ---- Hatch ----
    // One family per line, as calls of the library's pattern builder (cp1252, CR LF).
    void SaveSchraffurToFile(const QString &AFileName) const;
    // Replaces the hatch by the families of a pattern text file; nothing for a missing file.
    // A non-numeric angle raises EConvertError; the families read before it stay.
    void LoadSchraffurFromFile(const QString &AFileName);
    void AddSchraffur(double AScalefactor, double AWinkel, const TMyPoint &AInsP, double XOffset,
        double YOffset, bool RotateWithShape, const QList<double> &LinienSegs, const QString &AName,
        TSchraffurType ATyp, int APredefinedType);
    void ClearSchraffur();
    void SetSchraffurFromLibrary(int AIndex);
    void SetBaseDiagSchraff();
    bool HasColorDiagSchraffur() const;
    int GetSchraffurLibIndex() const;

    // ---- Properties ----
    TPlanShapeHost *Owner() const { return FOwner; }
    bool Selected() const { return FSelected; }
    int SelectedID() const { return FSelectedID; }
    // The grouping marks: the number of the sub-group a child belongs to inside its group,
    // the same number kept for ungrouping that leaves symbols grouped, and the group's GUID.
    int GrpTempID() const { return FGrpTempID; }
    void SetGrpTempID(int AValue) { FGrpTempID = AValue; }
    int GrpTempIDKeepSymbols() const { return FGrpTempID_KeepSymbols_22; }
    void SetGrpTempIDKeepSymbols(int AValue) { FGrpTempID_KeepSymbols_22 = AValue; }
    const QString &GrpTempGUID() const { return FGrpTempGUID; }
    void SetGrpTempGUID(const QString &AValue) { FGrpTempGUID = AValue; }
    double LineWidthMM() const { return FLineWidthMM; }
    bool KeepRatio() const { return GetKeepRatio(); }
    std::uint32_t PenStyleBits() const { return FPenStyle; }
    const TExtPen *PenHandle() const { return FPenHandle.get(); }
    // Frees the dashed pen that the last Draw made; the next Draw makes its own.
    void ResetPenHandle() { FPenHandle.reset(); }
    const TOperationMark &OperationMark(int i) const { return *FOperationMark.at(i); }
    TOperationMark &OperationMark(int i) { return *FOperationMark.at(i); }
    bool CanDrawSolidFuellung() const { return FCanDrawSolidFuellung; }
    std::uint8_t DetailSaveMode() const { return FDetailSaveMode; }

    // ---- Fields (read and written directly, as the properties of the same name) ----
    // What a transform of a whole plan reads and writes of each shape comes first, beside the
    // table pointer: the shape's object then costs a large plan one or two fetched lines.
    TArrMyPoint Points;
    TArrMySPoint HelpPoints;
    TMySPoint FRefPt;
    QString FGUID;
    TMySPoint FScaleTemp;
    double FScaleTempX = 0;
    double FScaleTempY = 0;
    float FAngle = 0;
    QString FLayer;
    bool FLocked = false;
    bool FSelectable = true;
    bool FShowNameWhenSelected = true;
    QString FName;
    int FTemp = 0;
    bool FCanRotate = true;
    int FSymbolID = 0;
    QString FSymbolName;
    int FSymbolGrpID = 0;
    bool FShowInLegende = false;
    bool FSolidFuellung = false;
    double FArrowLengthMM = 2.5;
    int FArrowType = 0;
    int FArrowPoints = 1;
    std::array<QString, 10> F_SP; // Language1 .. Language10
    bool FVisible = true;
    bool FPreCalcActive = true;
    bool FPreCalcVisible = true;
    bool FPreCalcContBlocked = false;
    double FDistToPivot = 0;
    double FLaenge = 0;
    int FColorIndex = 7;
    int FBrushColorIndex = 0;
    platform::canvas::TBrush FBrush;
    platform::canvas::TPen FPen;
    platform::canvas::TFont FFont;
    TMyPoint FCenterPoint;
    TCenterPointSetMode FCenterPointMode = cpmCentered;
    bool FCloseLastPoints = false;
    bool FSnapToWall = false;
    TOBJColorMode FColorMode = cmOBJECTDefinesColor;
    bool FClippingShape = false;

    TArrSchraffur Schraffur;
    TBaseShape *RefShape = nullptr; // not owned

protected:
    // The layer whose colours and width replace the shape's: it exists, the shape lets the
    // layer define its colours and the layer does not ignore its settings. Null otherwise.
    const TLayer *layerRuleLayer() const;
    const TLayer *existingLayer() const;
    platform::canvas::TColor layerIndexColor(int AIndex, platform::canvas::TColor AOwnColor) const;
    void makeExtendedPen(platform::canvas::TCanvas &ACanvas);
    // One diagonal colour hatch family over the bounds; false when it would need more
    // stripes than the hatch limit (it is then not drawn).
    bool drawColorStripes(platform::canvas::TCanvas &ACanvas, const TSchraffur &AFamily,
        double ALeft, double ATop, double ARight, double ABottom);
    void boundsWithoutMargin(TMyPoint &ATopLeft, TMyPoint &ARightBottom) const;
    // Trial scale of a working copy: its bounds width (AHorizontal) or height after scaling
    // this shape by s about AScalePT.
    double empiricScale(double ANewSize, const TMyPoint &AScalePT, bool AHorizontal);

    TPlanShapeHost *FOwner;
    bool FSelected = false;
    bool FKeepRatio = false;
    bool FCanDrawSolidFuellung = false;
    std::uint8_t FDetailSaveMode = 1;
    double FLineWidthMM = 0;
    std::uint32_t FPenStyle = 0;
    int FSelectedID = 0;
    std::unique_ptr<TExtPen> FPenHandle;
    // The ten marks live in one block the shape owns (one allocation per shape, not ten).
    std::unique_ptr<std::array<TOperationMark, 10>> FOperationMarks;
    std::array<TOperationMark *, 10> FOperationMark {};
    int FGrpTempID = 0;
    int FGrpTempID_KeepSymbols_22 = 0;
    QString FGrpTempGUID;
    const platform::canvas::TRegion *FContainerRegion = nullptr; // not owned
    // Set for a shape from NewShapeForReading until its records give the GUID or the name.
    bool FGUIDPending = false;
    bool FNamePending = false;
    int FPendingNameIndex = 0; // the number in the default name

    friend class TZokCad;
    // Compound shapes set the drawing state of the shapes they own.
    friend class TContainerObject;
    friend struct TContainerClipRelease;
    friend class TXRefObject;
};

} // namespace plan
