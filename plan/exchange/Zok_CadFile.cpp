/*
 * Reads a CAD, plotter or SVG file into the plan and passes the export command on. The first read
 * command picks a reader by extension, loads the file and may let the user set the units; it then
 * maps the layers, chooses a layout, sets the transformation and walks the layout, sending
 * supported entities to the import method of their kind. These steps share the loaded drawing, the
 * current layout and the draw parameters, so layers and matrix must be ready before the walk.
 * Later read commands on the same object reuse the loaded drawing.
 */
#include "plan/exchange/Zok_CadFile.h"

#include "plan/document/ZokCad.h"
#include "plan/exchange/CadExchangeDialogs.h"
#include "plan/shapes/BaseShape.h"
#include "plan/shapes/Layer.h"
#include "plan/shapes/TextObject.h"
#include "platform/cadkit/HpglReader.h"
#include "platform/cadkit/SvgReader.h"
#include "platform/dialogs/DialogService.h"

#include <QFileInfo>

#include <cmath>

namespace plan::exchange {

using namespace platform::cadkit;

namespace {

// Ends the pending group on every way out of a read, so that the shapes read so far become
// the group and later shapes go into the plan again.
class TGroupScope
{
public:
    TGroupScope(TZokCad &ACad, bool AActive)
        : FCad(ACad)
        , FActive(AActive)
    {
        if (FActive)
            FCad.BeginGroup(false);
    }
    ~TGroupScope()
    {
        if (!FActive)
            return;
        try {
            FCad.EndGroup();
        } catch (...) {
            // A destructor never raises; the group is gone either way.
            FCad.FTempGroupObject.reset();
        }
    }
    TGroupScope(const TGroupScope &) = delete;
    TGroupScope &operator=(const TGroupScope &) = delete;

private:
    TZokCad &FCad;
    bool FActive;
};

QString unsupportedText(bool ACgm, bool AEnglish, const QString &AFile)
{
    if (ACgm)
        return AEnglish
            ? QStringLiteral("CGM drawings cannot be read: %1").arg(AFile)
            : QStringLiteral("CGM-Zeichnungen können nicht gelesen werden: %1").arg(AFile);
    return AEnglish ? QStringLiteral("DWG drawings cannot be read: %1").arg(AFile)
                    : QStringLiteral("DWG-Zeichnungen können nicht gelesen werden: %1").arg(AFile);
}

// The corners of a target side rounded to whole metres (halves to even); a side that would
// shrink to nothing keeps its own edges, so that a fit never collapses the drawing.
void roundedSide(double AFrom, double ATo, double &ALow, double &AHigh)
{
    ALow = std::nearbyint(AFrom);
    AHigh = std::nearbyint(ATo);
    // A side from 0.4 to 1.6 becomes 0 to 2. One from 10.2 to 10.4 would become 10 to 10 and keeps
    // its own values instead.
    if (ALow == AHigh && AFrom != ATo) {
        ALow = AFrom;
        AHigh = ATo;
    }
}

} // namespace

TZok_CadFile::TZok_CadFile(TZokCad *zokCadRef)
{
    InitRecCadFileCmd();
    m_recCadFileCmd.zokCadRef = zokCadRef;
}

TZok_CadFile::~TZok_CadFile() = default;

void TZok_CadFile::InitRecCadFileCmd()
{
    m_recCadFileCmd = TRecCadFileCmd();
}

// Goes by the last extension alone, in upper or lower case: PLAN.DXF is read as .dxf. A missing or
// unknown extension gives None, and loadDrawing then loads nothing.
TZok_CadFile::TReader TZok_CadFile::readerOf(const QString &AFileName)
{
    const QString suffix = QFileInfo(AFileName).suffix();
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
    if (ext == QLatin1String(".dxf"))
        return TReader::Dxf;
    if (ext == QLatin1String(".dwg"))
        return TReader::Dwg;
    static const char *const hpgl[] = { ".plt", ".hgl", ".rtl", ".hg", ".plo", ".hp", ".hp1",
        ".hp2", ".hpg", ".hpgl", ".hpgl2", ".gl2", ".prn", ".spl" };
    for (const char *h : hpgl)
        if (ext == QLatin1String(h))
            return TReader::Hpgl;
    if (ext == QLatin1String(".svg"))
        return TReader::Svg;
    if (ext == QLatin1String(".cgm"))
        return TReader::Cgm;
    return TReader::None;
}

// Works on its own copy of the command, so what the dialogs change, such as the file name and the
// options, stays in m_recCadFileCmd and does not reach the caller's record. The result is 1
// whether or not a drawing was read.
int TZok_CadFile::DoCadFileCmd(const TRecCadFileCmd &recCadFileCmd)
{
    m_recCadFileCmd = recCadFileCmd;
    m_recDest.bOri = m_recCadFileCmd.SubCommand != cafscZeichnungEinpassen;
    f_eleCount = 0;
    // Only the first read loads. The counter stays 1 afterwards, so a second read command skips
    // the file and the import dialog and walks the drawing already in memory.
    if (m_iCmdCount == 0 && m_recCadFileCmd.Cmd == cafcReadfile2ZokCad && m_recCadFileCmd.zokCadRef)
        loadDrawing();
    switch (m_recCadFileCmd.Cmd) {
    case cafcNull:
    case cafcZokCad2DxfFile:
        DxfExport();
        break;
    case cafcReadfile2ZokCad:
        if (m_sgCadImage && m_recCadFileCmd.zokCadRef) {
            // Lives to the end of this block, so the group stays open through the ratio change and
            // the text layout and is closed even when the walk raises.
            TGroupScope group(cad(), m_recCadFileCmd.recDxfImpExpOpt.bMakeGroup);
            // The order counts: effectiveColor and GetGuid read the layer tables made here, and
            // the matrix depends on the extents of the layout chosen before it.
            Layers2ZokCad();
            chooseLayout();
            SetConverterMatrix();
            // Into a plan without shapes, and with no group or shape-count handler that could
            // add others, the texts the ratio change lays out again are the texts of this read,
            // all at the top of the plan in the order they were made.
            const bool onlyOwnTexts = cad().Shapes.isEmpty() && !cad().FTempGroupObject
                && !m_recCadFileCmd.recDxfImpExpOpt.bMakeGroup
                && (!cad().OnShapesCountChanged || cad().FShapesCountEventMutex);
            FReadTexts.clear();
            walkLayout();
            cad().SetRatio(float(m_recCadFileCmd.recDxfImpExpOpt.dbMassstab));
            if (onlyOwnTexts) {
                for (TTextObject *text : FReadTexts)
                    text->ReBuild();
            } else {
                cad().UpdateTextAfterRatioChanged();
            }
            FReadTexts.clear();
            if (m_recCadFileCmd.SubCommand == cafscNull)
                fillResultLists();
        }
        break;
    default:
        break;
    }
    return 1;
}

void TZok_CadFile::loadDrawing()
{
    // Set before anything can fail, so an attempt without a file, or one that raises, counts as
    // the load too.
    m_iCmdCount = 1;
    const TRecCadFileCmd &r = m_recCadFileCmd;
    TDestRect::TSides &dest = m_recDest.recDest;
    roundedSide(r.tpLowerLeftZok.X, r.tpUpperRightZok.X, dest.Left, dest.Right);
    // Top takes the lower Y and Bottom the upper one, as the corners come in as lower left and
    // upper right.
    roundedSide(r.tpLowerLeftZok.Y, r.tpUpperRightZok.Y, dest.Top, dest.Bottom);
    m_sgCadImage.reset();
    // These point into the drawing just released. FExtentsLayout is compared by address, so a
    // stale value could match a layout of the new drawing and bring back the old extents.
    m_sgDXFCurrentLayoutRef = nullptr;
    FExtentsLayout = nullptr;
    FMTextIndex = TMTextIndex();

    if (m_recCadFileCmd.sDxfFile.isEmpty()) {
        const QString chosen
            = platform::dialogs::DialogService()->ChooseOpenFile(QString(), QString(),
                QStringLiteral("All (*.dxf;*.dwg;*.plt)|*.dxf;*.dwg;*.plt|AutoCAD DXF|*.dxf|"
                               "AutoCAD DWG|*.dwg|HPGL2|*.plt"),
                1);
        if (!chosen.isEmpty())
            m_recCadFileCmd.sDxfFile = chosen;
    }
    if (m_recCadFileCmd.sDxfFile.isEmpty())
        return;
    const TReader reader = readerOf(m_recCadFileCmd.sDxfFile);
    if (reader == TReader::None)
        return;

    TCadProgress progress;
    if (cad().OnLoadingProcess) {
        progress = [this](platform::cadkit::TProgressStage AStage, int APercent) {
            // The stage is cast by its number, so both enums have to number their stages alike.
            // The percentage is clamped because it is narrowed to 8 bits: 300 would otherwise
            // arrive as 44.
            cad().OnLoadingProcess(&cad(), plan::TProgressStage(AStage),
                std::uint8_t(std::clamp(APercent, 0, 100)), false, platform::canvas::TRect(),
                QString());
        };
    }
    try {
        // Dwg and Cgm share the last branch with Dxf. An unsupported-format error from the loaders
        // is raised again with an English or German text, while other errors pass unchanged.
        if (reader == TReader::Hpgl)
            m_sgCadImage = LoadHpglFile(m_recCadFileCmd.sDxfFile, progress);
        else if (reader == TReader::Svg)
            m_sgCadImage = LoadSvgFile(m_recCadFileCmd.sDxfFile, progress);
        else
            m_sgCadImage = LoadCadFile(m_recCadFileCmd.sDxfFile, progress);
    } catch (const ECadUnsupportedFormat &) {
        throw ECadUnsupportedFormat(unsupportedText(
            reader == TReader::Cgm, cad().Language() == lgEnglish, m_recCadFileCmd.sDxfFile));
    }
    m_sgDXFCurrentLayoutRef = m_sgCadImage->GetLayout(0);
    m_sgHeadVarStruct = m_sgCadImage->HeadVarStruct;
    if (m_recCadFileCmd.recDxfImpExpOpt.bDialog)
        runImportDialog();
    SetConverterMatrix();
}

// Lets the user correct the units the file states. Without dialogs, or when the user cancels, the
// file's own units stay in force.
void TZok_CadFile::runImportDialog()
{
    const std::shared_ptr<TCadExchangeDialogs> dialogs = CadExchangeDialogs();
    if (!dialogs)
        return;
    const std::unique_ptr<TCadImportSettingsDialog> dialog = dialogs->NewImportSettingsDialog();
    if (!dialog)
        return;
    TRecDxfImpExpOpt &options = m_recCadFileCmd.recDxfImpExpOpt;
    dialog->SetLanguage(m_recCadFileCmd.Language);
    dialog->InitComboBoxValues();
    dialog->SetDialogMode(1);
    options.sgInsUnits = TsgInsUnits(std::clamp(m_sgHeadVarStruct.InsUnits, 0, 255));
    dialog->SetImportValues(options);
    if (!dialog->ShowModal())
        return;
    dialog->GetImportValues(options);
    // Both copies are changed: GetZeichnungsFaktor scales by the first, and fillResultLists
    // reports the one in the drawing.
    m_sgHeadVarStruct.InsUnits = options.sgInsUnits;
    m_sgCadImage->HeadVarStruct = m_sgHeadVarStruct;
}

// Tries in turn the index in the command, the layout name set in the plan, the user's choice and
// the first layout. A valid index returns at once and leaves the plan's DXFImportLayoutInfo as it
// was.
void TZok_CadFile::chooseLayout()
{
    TCadDrawing &d = *m_sgCadImage;
    m_iCurLayoutIdx = m_recCadFileCmd.iLayoutIdx;
    if (m_iCurLayoutIdx >= 0 && m_iCurLayoutIdx < d.LayoutsCount()) {
        m_sgDXFCurrentLayoutRef = d.GetLayout(m_iCurLayoutIdx);
        return;
    }
    int chosen = 0;
    TDXFImportLayoutInfo &info = cad().DXFImportLayoutInfo;
    try {
        info.Clear();
        for (const auto &layout : d.Layouts)
            info.AddLayout(layout->Name);
        info.SetLayout(d.LayoutsCount() > 0 ? d.Layouts.front()->Name : QString());
    } catch (...) {
        info.Clear();
    }
    if (d.LayoutsCount() > 1) {
        bool byName = false;
        // Cleared first, so that it reports a match of this read and not of an earlier one.
        info.SetEnForceimport_LayoutResult(false);
        const QString wanted = info.EnForceImport_LayoutName();
        if (!wanted.isEmpty()) {
            for (int i = 0; i < d.LayoutsCount(); ++i) {
                if (d.Layouts[std::size_t(i)]->Name == wanted) {
                    chosen = i;
                    byName = true;
                    info.SetLayout(wanted);
                    info.SetEnForceimport_LayoutResult(true);
                    break;
                }
            }
        }
        const std::shared_ptr<TCadExchangeDialogs> dialogs
            = byName || !m_recCadFileCmd.recDxfImpExpOpt.bDialog ? nullptr : CadExchangeDialogs();
        if (const std::unique_ptr<TCadLayoutSelector> selector
            = dialogs ? dialogs->NewLayoutSelector() : nullptr) {
            QStringList names;
            for (const auto &layout : d.Layouts)
                names << layout->Name;
            selector->SetLanguage(m_recCadFileCmd.Language);
            selector->SetLayouts(names, 0);
            if (selector->ShowModal()) {
                const int index = selector->SelectedIndex();
                if (index >= 0 && index < d.LayoutsCount()) {
                    chosen = index;
                    info.SetLayout(names[index]);
                }
            }
        }
    }
    m_sgDXFCurrentLayoutRef = d.GetLayout(chosen);
}

// Drawing units per metre: SetConverterMatrix divides by it, so 2500 in a millimetre drawing
// becomes 2500 / 1000 = 2.5.
double TZok_CadFile::GetZeichnungsFaktor() const
{
    switch (m_sgHeadVarStruct.InsUnits) {
    case iuMillimeters:
        return 1000;
    case iuCentimeters:
        return 100;
    case iuDecimeters:
        return 10;
    case iuKilometers:
        return 0.001;
    case iuNanometers:
        return 1e9;
    case iuMicrons:
        return 1e6;
    default:
        // Inches, feet and the others are taken as metres.
        return 1;
    }
}

// Distance between two limits: 2 and 5 give 3, while -2 and 5 give 2 + 5 = 7. With a limit of 0
// the sum is just the size of the other.
double TZok_CadFile::GetMaxExt(double dbUG, double dbOG)
{
    if (dbUG * dbOG > 0)
        return std::fabs(dbUG - dbOG);
    return std::fabs(dbUG) + std::fabs(dbOG);
}

// Sets the drawing's matrix and takes FCADParams from it, which the walk and the length methods
// use. Runs once on loading and again after chooseLayout, as another layout can have other
// extents.
void TZok_CadFile::SetConverterMatrix()
{
    if (!m_sgCadImage || !m_recCadFileCmd.zokCadRef)
        return;
    TCadDrawing &d = *m_sgCadImage;
    d.Stretch = m_recDest.bStretch;
    // The same layout's extents serve both transformations of a read.
    if (m_sgDXFCurrentLayoutRef && FExtentsLayout != m_sgDXFCurrentLayoutRef) {
        FExtents = d.Extents(*m_sgDXFCurrentLayoutRef);
        FExtentsLayout = m_sgDXFCurrentLayoutRef;
    }
    const TFRect extents = m_sgDXFCurrentLayoutRef ? FExtents : TFRect();
    // iImpVariante 1 forces scaling by units even for the fit subcommand.
    if (m_recDest.bOri || m_recCadFileCmd.recDxfImpExpOpt.iImpVariante == 1) {
        const double f = GetZeichnungsFaktor();
        const double left = extents.Empty ? 0 : extents.Left;
        const double top = extents.Empty ? 0 : extents.Top;
        // A point (x, y) lands at ((x - left) / f, (top - y) / f), so the top left corner of the
        // extents becomes the origin and Y changes direction. In millimetres, with left 1000 and
        // top 5000, (3000, 4000) becomes (2, 1). Empty extents have no corner, so the drawing's
        // own origin is kept.
        TFMatrix m;
        m.EX = { 1 / f, 0, 0 };
        m.EY = { 0, -1 / f, 0 };
        m.EZ = { 0, 0, 1 / f };
        m.E0 = { -left / f, top / f, 0 };
        d.DrawMatrix = m;
        cad().SetTopLeft(0, 0);
    } else {
        const TDestRect::TSides &r = m_recDest.recDest;
        d.DrawMatrix = d.FitMatrix(extents, r.Left, r.Top, r.Right, r.Bottom);
    }
    FCADParams = d.DrawParams();
}

TFPoint TZok_CadFile::CalcPoint(const TFPoint &APoint, const TFMatrix &AMatrix)
{
    return PtXMat(APoint, AMatrix);
}

// Measures along the drawing's Y axis; the shift cancels out, being the same in both points. In a
// millimetre drawing scaled by its units, -500 gives 0.5, or -0.5 with iCmd 1. Lengths up to 1e-9
// count as 0.
float TZok_CadFile::GetDistance(int iCmd, double extVal) const
{
    if (std::fabs(extVal) <= 1e-9)
        return 0;
    const TFPoint a = CalcPoint({ 0, 0, 0 }, FCADParams.Matrix);
    const TFPoint b = CalcPoint({ 0, extVal, 0 }, FCADParams.Matrix);
    const double dx = double(float(b.X)) - double(float(a.X));
    const double dy = double(float(b.Y)) - double(float(a.Y));
    float result = float(std::sqrt(dx * dx + dy * dy));
    if (iCmd == 1 && extVal < 0)
        result = -result;
    return result;
}

// The length of the X axis vector is the scale, so a rotated matrix gives the same result; the
// sign of dbVal is lost.
double TZok_CadFile::GetLenX(double dbVal) const
{
    const TFPoint &ex = FCADParams.Matrix.EX;
    return std::fabs(dbVal) * std::hypot(ex.X, ex.Y);
}

double TZok_CadFile::GetLenY(double dbVal) const
{
    const TFPoint &ey = FCADParams.Matrix.EY;
    return std::fabs(dbVal) * std::hypot(ey.X, ey.Y);
}

// Matches layers by name. A layer the plan already has keeps its colour, visibility and width, and
// only a new one takes those of the drawing; FLayerColors notes the drawing's colour either way.
// Of several source layers with one name the first sets the noted colour and GUID.
void TZok_CadFile::Layers2ZokCad()
{
    m_olLayer.clear();
    FLayerGuids.clear();
    FLayerColors.clear();
    for (const TCadLayer &source : m_sgCadImage->Layers) {
        if (!FLayerColors.contains(source.Name))
            FLayerColors.insert(source.Name, source.Color);
        TLayer *layer = cad().GetLayerByName(source.Name);
        if (!layer) {
            layer = cad().AddLayer(cad().Layers, source.Name, QString());
            layer->SetColor(source.Color);
            layer->Visible = source.Visible;
            layer->Frozen = source.Frozen;
            // A plotter pen's width is a width on paper.
            layer->LineWidth = source.LineWeight;
        }
        m_olLayer.append(layer);
        if (!FLayerGuids.contains(source.Name))
            FLayerGuids.insert(source.Name, layer->GUID);
    }
}

QString TZok_CadFile::GetGuid(const QString &sLayerName) const
{
    return FLayerGuids.value(sLayerName);
}

const TCadEntity *TZok_CadFile::GetInsert(int handle) const
{
    for (const auto &m : m_olLeadInserts)
        if (m->m_Handle == handle)
            return m->m_ent;
    return nullptr;
}

void TZok_CadFile::showMessage(const QString &AText) const
{
    platform::dialogs::DialogService()->ShowMessage(
        AText, QString(), platform::dialogs::TMessageKind::None);
}

TColor TZok_CadFile::effectiveColor(const TCadEntity &AEntity) const
{
    // The drawing's EffectiveColor along the walk's inserts, with the layer colours from the
    // table Layers2ZokCad made: by layer through the effective layer (layer "0" takes the
    // insert's), by block through the inserts, unresolved the foreground colour.
    const std::vector<const TCadEntity *> &inserts = FCADParams.Inserts;
    const TCadEntity *current = &AEntity;
    // The number of inserts around current, so inserts[level - 1] is the one that holds it. Each
    // step by block lowers it by one, which ends the loop at the outermost insert at the latest.
    std::size_t level = inserts.size();
    for (;;) {
        // A line by block on layer 0, in an insert by layer on layer Walls, first moves to the
        // insert and then takes the colour of Walls.
        const TColor c = current->Color;
        if (c == clCadByLayer) {
            const QString *layer = &current->Layer;
            for (std::size_t i = level; i > 0 && *layer == QLatin1String("0"); --i)
                layer = &inserts[i - 1]->Layer;
            return FLayerColors.value(*layer, clCadForeground);
        }
        if (c != clCadByBlock)
            return c;
        if (level == 0)
            return clCadForeground;
        current = inserts[--level];
    }
}

bool TZok_CadFile::registeredInsertColor(const TCadEntity &AEntity, TColor &AColor) const
{
    const TCadEntity *insert = GetInsertByHandle(AEntity.Handle);
    if (!insert)
        return false;
    std::vector<const TCadEntity *> chain = FCADParams.Inserts;
    // The walk may already be inside this insert; adding it again would put it into the chain
    // twice.
    if (chain.empty() || chain.back() != insert)
        chain.push_back(insert);
    AColor = m_sgCadImage->EffectiveColor(AEntity, chain);
    return true;
}

// A registered insert's colour goes first. By layer and by block pass the marker value itself on,
// with the mode saying who defines the colour, and only a colour of the entity's own sets the
// brush as well.
void TZok_CadFile::SetColor(TBaseShape *aShape, const TCadEntity *Entity)
{
    if (!aShape || !Entity)
        return;
    TColor registered = 0;
    if (registeredInsertColor(*Entity, registered)) {
        aShape->SetColor(registered, cmOBJECTDefinesColor);
        return;
    }
    const TColor c = Entity->Color;
    if (c == clCadByLayer) {
        aShape->SetColor(c, cmLAYERDefinesColor);
    } else if (c == clCadByBlock) {
        aShape->SetColor(c, cmOBJECTDefinesColor);
    } else if (c == clCadEmpty) {
        showMessage(QStringLiteral("clEmpty"));
        aShape->SetColor(c, cmOBJECTDefinesColor);
    } else {
        aShape->SetColor(c, cmOBJECTDefinesColor);
        aShape->SetBrushColor(c, cmOBJECTDefinesColor);
    }
}

// Decides in the same order as SetColor; by block falls into the last branch and keeps its marker
// value.
void TZok_CadFile::SetBrushColor(TBaseShape *aShape, const TCadEntity *Entity)
{
    if (!aShape || !Entity)
        return;
    TColor registered = 0;
    if (registeredInsertColor(*Entity, registered)) {
        aShape->SetBrushColor(registered, cmOBJECTDefinesColor);
        return;
    }
    const TColor c = Entity->Color;
    if (c == clCadByLayer) {
        aShape->SetBrushColor(c, cmLAYERDefinesColor);
    } else if (c == clCadEmpty) {
        showMessage(QStringLiteral("clEmpty"));
        aShape->SetBrushColor(c, cmOBJECTDefinesColor);
    } else {
        aShape->SetBrushColor(c, cmOBJECTDefinesColor);
    }
}

void TZok_CadFile::walkLayout()
{
    if (!m_sgDXFCurrentLayoutRef)
        return;
    m_sgCadImage->Iterate(
        *m_sgDXFCurrentLayoutRef, FCADParams,
        [this](const TCadEntity &e, TCadIterate &) { return ReadCADEntities(e); },
        [this](const TCadEntity &e, TCadIterate &) { return FinishReadCADEntities(e); });
}

int TZok_CadFile::ReadCADEntities(const TCadEntity &Entity)
{
    ++f_eleCount;
    // Cleared so that a log line does not carry the shape of the entity before.
    m_sShapeID.clear();
    switch (Entity.EntType) {
    case cePoint:
        ImportPoint(Entity);
        break;
    case ceLine:
        ImportLine(Entity);
        break;
    case ceSolid:
    case ce3dFace:
        ImportSolid(Entity);
        break;
    case ceCircle:
        ImportCircle(Entity);
        break;
    case ceArc:
        ImportArc(Entity);
        break;
    case ceEllipse:
        ImportEllipse(Entity);
        break;
    case cePolyline:
    case cePath:
        ImportPolyLine(Entity);
        break;
    case ceLWPolyline:
        ImportLwPolyLine(Entity);
        break;
    case ceText:
        ImportText(Entity);
        break;
    case ceAttdef:
    case ceAttrib:
        ImportAttdef(Entity);
        break;
    case ceMText:
        ImportMText(Entity);
        break;
    case ceSpline:
        ImportSpline(Entity);
        break;
    case ceGradient:
    case cePolyPolygon:
    case ceGradientPolygon:
    case ceCurvePolygon:
    case ceHatch:
    case ceMPolygon:
        ImportHatch(Entity);
        break;
    case ceLeader:
        ImportLeader(Entity);
        break;
    case ceDimension:
        ImportDimension(Entity);
        break;
    case ceImageEnt:
        if (m_recCadFileCmd.EnhancedGraphicsGDI)
            ImportImageEnhanced(Entity);
        else
            ImportImage(Entity);
        break;
    case ceOle2Frame:
        ImportOle2Frame(Entity);
        break;
    case ceViewport:
        ImportViewPortBegin(Entity);
        break;
    default:
        // Inserts, wipe-outs and the remaining kinds are not imported.
        break;
    }
    if (m_recCadFileCmd.hwndMsg && (m_recCadFileCmd.iCmdErrLog & 2))
        WriteLog(
            1, QStringLiteral("ET: %1, Name: %2").arg(int(Entity.EntType)).arg(Entity.EntName));
    return Entity.EntType == ceViewport ? 1 : 0;
}

int TZok_CadFile::FinishReadCADEntities(const TCadEntity &Entity)
{
    switch (Entity.EntType) {
    case ceInsert:
    case ceDimension:
    case ceMText:
    case ceViewport:
    case ceXRef:
        return 1;
    default:
        return 0;
    }
}

// Repeats the test made in ReadCADEntities, so other callers need not make it: the bit of value 2
// in iCmdErrLog turns the log on, and without a handler nothing is sent.
void TZok_CadFile::WriteLog(int, const QString &text)
{
    if (!(m_recCadFileCmd.iCmdErrLog & 2) || !m_recCadFileCmd.hwndMsg)
        return;
    TInfoListItem item;
    item.m_sText1 = text;
    item.m_sShapeID = m_sShapeID;
    m_recCadFileCmd.hwndMsg(CadLogMessage, 1, item);
}

void TZok_CadFile::fillResultLists()
{
    m_slLayoutList.clear();
    for (int i = 0; i < m_sgCadImage->LayoutsCount(); ++i)
        m_slLayoutList.append({ m_sgCadImage->Layouts[std::size_t(i)]->Name, i, nullptr });
    TRecCadFileCmdResult &result = m_recCadFileCmd.recCadFileCmdResult;
    if (result.strsLayoutsRef)
        *result.strsLayoutsRef = m_slLayoutList;
    // The layouts replace the caller's list, while the unit status is added to whatever its list
    // holds; both targets are optional. The unit is the one accepted in the import dialog, if
    // there was one.
    if (result.strsListStatRef)
        result.strsListStatRef->append({ QStringLiteral("sttInsUnits"), 0,
            std::make_shared<TStatus>(
                sttInsUnits, m_sgCadImage->HeadVarStruct.InsUnits, 0.0, QString()) });
}

} // namespace plan::exchange
