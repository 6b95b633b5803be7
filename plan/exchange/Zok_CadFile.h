#pragma once

#include "plan/core/MyPoint.h"
#include "plan/exchange/DxfDefs.h"
#include "plan/exchange/DxfHelpClass.h"
#include "platform/cadkit/CadDrawing.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace plan {
class TBaseShape;
class TLayer;
class TTextObject;
class TZokCad;
} // namespace plan

namespace plan::exchange {

class TZokCADExport;

// The CAD exchange of one caller: runs command records on a plan control. A read loads the
// drawing through the CAD kit (once per object), asks for settings and layout when the
// options say so, sets the transformation into plan metres, maps the drawing's layers to plan
// layers and walks the chosen layout, creating plan shapes. It owns the loaded drawing; the
// plan control is not owned and outlives it. Everything runs on the control's thread.
class TZok_CadFile : public TObject
{
public:
    explicit TZok_CadFile(TZokCad *zokCadRef);
    ~TZok_CadFile() override;
    TZok_CadFile(const TZok_CadFile &) = delete;
    TZok_CadFile &operator=(const TZok_CadFile &) = delete;

    // The record's defaults (those of a new TRecCadFileCmd).
    void InitRecCadFileCmd();
    // Runs one command; returns 1. Kit errors (a damaged drawing, a walk beyond the kit's
    // limit, DWG and CGM files in the control's language) reach the caller; the shapes made
    // before stay in the plan, and a pending group is ended on every way out.
    int DoCadFileCmd(const TRecCadFileCmd &recCadFileCmd);

    // ---- The transformation ----
    void SetConverterMatrix();
    // Drawing units per metre of the drawing's unit.
    double GetZeichnungsFaktor() const;
    static double GetMaxExt(double dbUG, double dbOG);
    static platform::cadkit::TFPoint CalcPoint(
        const platform::cadkit::TFPoint &APoint, const platform::cadkit::TFMatrix &AMatrix);
    // The plan length of a drawing length along the transformed Y axis; with iCmd 1 a
    // negative length stays negative.
    float GetDistance(int iCmd, double extVal) const;
    // Radii: the length times the length of the transformed X or Y axis, so that turned
    // inserts keep their circles round.
    double GetLenX(double dbVal) const;
    double GetLenY(double dbVal) const;

    // ---- Layers and colours ----
    void Layers2ZokCad();
    // The GUID of the plan layer the drawing layer of exactly this name was mapped to.
    QString GetGuid(const QString &sLayerName) const;
    const platform::cadkit::TCadEntity *GetInsert(int handle) const;
    void SetColor(TBaseShape *aShape, const platform::cadkit::TCadEntity *Entity);
    void SetBrushColor(TBaseShape *aShape, const platform::cadkit::TCadEntity *Entity);

    // ---- The walk ----
    int ReadCADEntities(const platform::cadkit::TCadEntity &Entity);
    int FinishReadCADEntities(const platform::cadkit::TCadEntity &Entity);
    void Converter_OnRead(TObject *) { }
    // Sends a line to the record's log sink when iCmdErrLog has bit value 2.
    void WriteLog(int level, const QString &text);
    // The export command: a new exporter with this record, kept until the next export or the
    // end of this object; raises what the export raises.
    int DxfExport();
    // The exporter of the last export (null before one).
    const std::shared_ptr<TZokCADExport> &Exporter() const { return m_zokCADExport; }

    // ---- The basic entities ----
    void ImportLine(const platform::cadkit::TCadEntity &Entity);
    void ImportSolid(const platform::cadkit::TCadEntity &Entity);
    void ImportPoint(const platform::cadkit::TCadEntity &) { }
    void ImportCircle(const platform::cadkit::TCadEntity &Entity);
    void ImportEllipse(const platform::cadkit::TCadEntity &Entity);
    void ImportArc(const platform::cadkit::TCadEntity &Entity);
    void ImportPolyLine(const platform::cadkit::TCadEntity &Entity);
    void ImportLwPolyLine(const platform::cadkit::TCadEntity &Entity);
    void ImportText(const platform::cadkit::TCadEntity &Entity);
    void ImportAttdef(const platform::cadkit::TCadEntity &Entity) { ImportText(Entity); }
    // The lines of an MText arrive as texts.
    void ImportMText(const platform::cadkit::TCadEntity &) { }
    // The top-level MText of the layout being imported whose first line is mTextLine.
    const platform::cadkit::TCadEntity *GetMText(const platform::cadkit::TCadEntity &mTextLine);
    static QString ReplaceDxfSpecialChars(const QString &AText);

    // ---- Fill objects ----
    // A hatch or curve polygon as a fill object whose paths hold plan shapes; the other
    // filled kinds pass.
    void ImportHatch(const platform::cadkit::TCadEntity &Entity);

    // ---- Splines ----
    // A spline as a Bezier chain (or a polyline through its points, as iFlag1 says).
    void ImportSpline(const platform::cadkit::TCadEntity &Entity);

    // ---- Pictures, OLE frames, leaders, dimensions and viewports ----
    // An image as a picture shape: its picture copied by format (JPEG, bitmap, TIFF; other
    // formats leave an empty bitmap), framed by the image's two corners.
    void ImportImage(const platform::cadkit::TCadEntity &Entity);
    // An image as an enhanced picture shape holding the decoded picture of any format; the
    // frame runs the positive way round from its first point.
    void ImportImageEnhanced(const platform::cadkit::TCadEntity &Entity);
    // An OLE frame as a picture shape with a 300 x 300 bitmap in the window colour: the
    // embedded object is not run.
    void ImportOle2Frame(const platform::cadkit::TCadEntity &Entity);
    // A leader's path as a polyline (a spline path is not imported, with a message); the
    // entities of its annotation block are registered with the annotation in m_olLeadInserts.
    void ImportLeader(const platform::cadkit::TCadEntity &Entity);
    void ImportDimension(const platform::cadkit::TCadEntity &) { }
    void ImportViewPortBegin(const platform::cadkit::TCadEntity &Entity);
    // The insert the leader import registered for the entity of the handle, or nullptr.
    const platform::cadkit::TCadEntity *GetInsertByHandle(std::uint64_t AHandle) const;
    TMerker *m_MerkerTemp1 = nullptr; // the record added last; owned by m_olLeadInserts

    // ---- State ----
    TRecCadFileCmd m_recCadFileCmd;
    std::unique_ptr<platform::cadkit::TCadDrawing> m_sgCadImage;
    // The transformation in force; the kit updates it while it walks into blocks.
    platform::cadkit::TCadIterate FCADParams;
    platform::cadkit::THeadVarStruct m_sgHeadVarStruct;
    TDestRect m_recDest;
    int m_iCmdCount = 0;
    int m_iCurLayoutIdx = -1;
    const platform::cadkit::TCadLayout *m_sgDXFCurrentLayoutRef = nullptr; // not owned
    QList<TLayer *> m_olLayer; // per drawing layer, in table order; not owned
    std::vector<std::unique_ptr<TMerker>> m_olLeadInserts;
    std::shared_ptr<TZokCADExport> m_zokCADExport;
    std::vector<std::int64_t> m_hlMTexts;
    QString m_sShapeID; // GUID of the shape made last
    TCadStrings m_slLayoutList;
    TZok_DxfHelpClass m_dxfHelpClass;
    int f_eleCount = 0;
    int m_iHatchCount = 0;

private:
    enum class TReader { None, Dxf, Dwg, Hpgl, Svg, Cgm };
    static TReader readerOf(const QString &AFileName);
    void loadDrawing();
    void runImportDialog();
    void chooseLayout();
    void walkLayout();
    void fillResultLists();
    void showMessage(const QString &AText) const;
    // The matrix that takes the entity's own points into the plan: its object coordinate
    // system, then the transformation in force.
    platform::cadkit::TFMatrix entityMatrix(const platform::cadkit::TCadEntity &AEntity) const;
    TMyPoint planPoint(
        const platform::cadkit::TFPoint &APoint, const platform::cadkit::TFMatrix &AMatrix) const;
    platform::canvas::TColor effectiveColor(const platform::cadkit::TCadEntity &AEntity) const;
    // The colour of an entity within the insert the leader import registered for it.
    bool registeredInsertColor(
        const platform::cadkit::TCadEntity &AEntity, platform::canvas::TColor &AColor) const;
    // Appends the kit's approximation of a curve as fixed points.
    void addCurvePoints(TBaseShape *AShape, const std::vector<platform::cadkit::TFPoint> &APoints,
        const platform::cadkit::TFMatrix &AMatrix) const;
    // The four frame points of a picture shape: (x2, y2), (x1, y2), (x1, y1), (x2, y1) of
    // the converted corners.
    void addFramePoints(TBaseShape *AShape, const platform::cadkit::TFPoint &ACorner1,
        const platform::cadkit::TFPoint &ACorner2);
    // Name, layer, pen width and colours of a picture shape.
    void finishPictureShape(TBaseShape *AShape, const platform::cadkit::TCadEntity &AEntity);
    // Appends a count in decimals, as QString::number writes it.
    static void appendCount(QString &AText, std::uint64_t ACount);
    static QString borderName(
        std::size_t APath, QLatin1StringView AKind, std::size_t AEdge, qsizetype ACount);
    // Name, layer and the new shape's GUID as the shape made last.
    void nameShape(
        TBaseShape *AShape, const QString &AName, const platform::cadkit::TCadEntity &AEntity);

    TZokCad &cad() const { return *m_recCadFileCmd.zokCadRef; }

    const platform::cadkit::TCadLayout *FExtentsLayout = nullptr;
    platform::cadkit::TFRect FExtents; // of FExtentsLayout
    QHash<QString, QString> FLayerGuids; // drawing layer name -> plan layer GUID, first wins
    // The drawing's layer colours by name, first wins (the kit's LayerByName), for
    // effectiveColor.
    QHash<QString, platform::canvas::TColor> FLayerColors;
    // The top-level MTexts of one layout, for GetMText.
    struct TMTextIndex
    {
        const platform::cadkit::TCadLayout *Layout = nullptr;
        std::vector<const platform::cadkit::TCadEntity *> MTexts;
        QHash<std::uint64_t, int> ByFirstHandle; // first line's handle -> first position
        std::vector<int> Faulty; // positions of MTexts without block or with an empty one
    };
    TMTextIndex FMTextIndex;
    // The texts the walk made, in order; not owned.
    std::vector<TTextObject *> FReadTexts;
};

} // namespace plan::exchange
