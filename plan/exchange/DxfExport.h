#pragma once

#include "plan/core/ExportUtils.h"
#include "plan/core/MyPoint.h"
#include "plan/exchange/DxfDefs.h"
#include "plan/exchange/Zok_BSpline3.h"
#include "platform/cadkit/CadDrawing.h"
#include "platform/cadkit/DxfWriter.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace plan {
class TBaseShape;
class TGraphicObject;
class TTextObject;
class TZokCad;
} // namespace plan

namespace plan::exchange {

// A child of a group that has a layer: its entities go to the group's layer.
struct TGroupLayerItem
{
    QString ShapeGUID;
    QString GrpLayer;
};

// The export of a plan control's plan into a DXF drawing: one kit layer per plan layer, the
// page frame and title on layer "0", then every shape of the plan, groups and containers
// expanded, in drawing order. Coordinates stay plan metres with Y turned upwards, bulges
// turned with them; colours are true colours. The file is written beside the target and
// renamed over it after success; a DWG target raises ECadUnsupportedFormat (translated) and
// writes nothing.
class TZokCADExport
{
public:
    explicit TZokCADExport(const TRecCadFileCmd &recCadFileCmd);
    ~TZokCADExport();
    TZokCADExport(const TZokCADExport &) = delete;
    TZokCADExport &operator=(const TZokCADExport &) = delete;

    // The whole export; raises when the file cannot be written.
    void ExportDxf();

    // The export list: one line per shape with the shape, in export order. The lines are
    // made when they are first asked for, from the shapes and layers as they are then.
    void Shapes2List();
    void ShapeToTree(int iCmd, TBaseShape *AShape);
    void FilleSrcShapList(TBaseShape *AShape);
    void AddGrpLayerItem(const QString &AShapeGUID, const QString &GrpLayer);
    const QList<std::pair<QString, TBaseShape *>> &ShapeList() const;
    const QList<TGroupLayerItem> &GroupLayers() const { return GrpLayerArray; }

    // A new drawing with the model and one paper layout.
    bool CreateCADFile();
    void AddLayers();
    // The drawing being built (null before CreateCADFile).
    platform::cadkit::TCadDrawing *Drawing() const { return m_FCADFile.get(); }
    // What the writer gets beyond the drawing: line weights and pattern lines.
    const platform::cadkit::TDxfEntityExtras *Extras(const platform::cadkit::TCadEntity *AEntity) const;
    // The picture files this export wrote, in order.
    const QStringList &PictureFiles() const { return FPictureFiles; }

    // Converts one shape by the dispatch rules; true when one of them matched. The Add
    // functions return the entity placed; while ExportDxf runs it is written at once and gone.
    bool ExportShape(TBaseShape *AShape);
    platform::cadkit::TCadEntity *AddPolyline1(int iCmd, TBaseShape *AShape);
    platform::cadkit::TCadEntity *AddRect(TBaseShape *AShape);
    platform::cadkit::TCadEntity *AddPolygon(int iStartIndex, TBaseShape *AShape);
    platform::cadkit::TCadEntity *AddPolyAngle(TBaseShape *AShape);
    platform::cadkit::TCadEntity *AddEscapeArea(int iStartIndex, TBaseShape *AShape);
    platform::cadkit::TCadEntity *AddCurvedPolygon(int iStartIndex, TBaseShape *AShape);
    platform::cadkit::TCadEntity *AddHatch(TBaseShape *AShape);
    platform::cadkit::TCadEntity *AddArcAsSpline(TBaseShape *AShape);
    platform::cadkit::TCadEntity *AddEllipse(TBaseShape *AShape);
    platform::cadkit::TCadEntity *AddMText(TBaseShape *AShape);
    platform::cadkit::TCadEntity *AddSpline(TBaseShape *AShape);
    platform::cadkit::TCadEntity *AddSpline_RVCLOUD(TBaseShape *AShape);
    platform::cadkit::TCadEntity *AddGraphic(TBaseShape *AShape);
    // The primitives of a shape (its CreateExportItems), and those of the page title.
    void AddExportListe(TBaseShape *AShape);
    void AddExportTitle();
    // Writes the drawing to the record's file.
    void DoExport();

    // The kit layer's name for the shape: its plan layer's, or its group's; empty for none.
    QString GetEntityLayer(const TBaseShape *AShape) const;
    static double GetLineWeight(const TBaseShape *AShape);
    // A layer name the file can hold: trimmed, "empty" for nothing, and every character that
    // names may not hold (, . ; " / = \ ` * < > | : ? and control characters) as "_".
    static QString ValidCadName(const QString &s);
    // "Img_<day>_<month>_<year>_<n>.<ext>" with the next number whose file does not exist in
    // the folder yet.
    QString MakeImageFileName(const TGraphicObject &AShape, const QString &AFolder);
    void WriteExportLog(int level, const QString &text);

    // The date picture names carry; today unless a test sets it.
    QDate Today = QDate::currentDate();

private:
    TZokCad *cad() const { return m_recCadFileCmd.zokCadRef; }
    bool AddEntityToLayout(platform::cadkit::TCadEntityPtr &AEntity, const QString &ALayoutName = {});
    platform::cadkit::TCadEntityPtr newEntity(platform::cadkit::TCadEntities AKind,
        const QString &ALayer, platform::canvas::TColor AColor);
    platform::cadkit::TCadEntityPtr solidHatch(const QString &ALayer, platform::canvas::TColor AColor,
        std::vector<platform::cadkit::TFPoint> ABoundary, std::vector<double> ABulges);
    platform::cadkit::TCadEntity *polygonLike(const TArrMyPoint &APoints, int iStartIndex,
        TBaseShape *AShape, double ATolerance, bool AEscape);
    platform::cadkit::TCadEntity *splineFromBezier(const TArrMyPoint &APoints, TBaseShape *AShape);
    bool bezierEdge(const TArrMyPoint &APoints, platform::cadkit::TCadEdge &AEdge);
    platform::cadkit::TCadEntityPtr exportText(const TExportItem &AItem, const QString &ALayer,
        platform::canvas::TColor AColor, bool AUseFontHeight);
    void fillPoly(const QList<TMyExPoint> &APoints, const QString &ALayer, platform::canvas::TColor AColor);
    QString styleFor(const QString &AName, const QString &AFontName);

    // The shapes listed, with their numbers, and the lines of those asked for so far.
    std::vector<std::pair<int, TBaseShape *>> FListedShapes;
    mutable QList<std::pair<QString, TBaseShape *>> m_slShapes;
    mutable bool FShapeLinesMade = true;
    // The dispatch's classes of each shape class met (bits of DxfExport.cpp's mask).
    mutable std::vector<std::pair<const std::type_info *, std::uint32_t>> FShapeKinds;
    std::uint32_t kindsOf(const TBaseShape *AShape) const;
    // Whether WriteExportLog hands its lines on.
    bool logging() const;
    int m_iImgNr = 0;
    int m_iIdx1 = 0;
    std::unique_ptr<platform::cadkit::TCadDrawing> m_FCADFile;
    TZok_BSpline3 m_zokBSpline;
    TBaseShape *m_ABaseShapeRef = nullptr;
    TRecCadFileCmd m_recCadFileCmd;
    QList<TGroupLayerItem> GrpLayerArray;
    QHash<QString, QString> FGroupLayerOf; // GrpLayerArray by shape GUID
    // The kit layer name of each plan layer GUID asked for (none: no such layer).
    mutable QHash<QString, std::optional<QString>> FCadLayerNames;
    const QString *cadLayerName(const QString &ALayerGUID) const;
    QString m_sShapeID;
    // The writer's extras by the entity's place in the drawing's Entities, and those of
    // entities made but not yet placed (an outline and its fill at most, as a rule).
    std::vector<platform::cadkit::TDxfEntityExtras> FExtras;
    std::vector<std::pair<const platform::cadkit::TCadEntity *, platform::cadkit::TDxfEntityExtras>>
        FPendingExtras;
    platform::cadkit::TDxfEntityExtras &extrasOf(const platform::cadkit::TCadEntity *AEntity);
    QStringList FPictureFiles;
    // While ExportDxf runs, every entity placed in the model is written at once and its
    // record goes back to the spares, so that a large plan never holds all its entities.
    std::unique_ptr<platform::cadkit::TDxfStreamWriter> FStream;
    platform::cadkit::TFRect FStreamExtents;
    std::vector<platform::cadkit::TCadEntity *> FSpareEntities; // destroyed records in the pool
    platform::cadkit::TCadEntityPtr freshEntity();
};

// The log's name of a shape type code, or "unbekannter ShapeType "<code>"".
QString ExportShapeTypeName(int ACode);

} // namespace plan::exchange
