/*
 * Turns the plan's shapes into a DXF drawing. ExportDxf drives it: Shapes2List flattens the shape
 * tree, AddLayers copies the layers, and ExportShape sends each listed shape by its class mask to
 * conversions that build entities and pass them to AddEntityToLayout. That method writes an entity
 * to the open stream at once and keeps its storage for the next one; without a stream, entities
 * gather in the drawing until DoExport saves them. The list must be made before the first
 * conversion, because it records the group layers that GetEntityLayer reads.
 */
#include "plan/exchange/DxfExport.h"

#include "plan/core/PlanGraphics.h"
#include "plan/document/ZokCad.h"
#include "plan/exchange/CadExchangeDialogs.h"
#include "plan/shapes/Arc.h"
#include "plan/shapes/Arrow.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/Chairs.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/Dimension.h"
#include "plan/shapes/DimensionRoom.h"
#include "plan/shapes/DirectionArrow.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/GraphicObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/PatternGrid.h"
#include "plan/shapes/PolyAngle.h"
#include "plan/shapes/PolyLine.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/Rectangle.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/TableObject.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Tubular.h"
#include "plan/shapes/Wall.h"
#include "platform/cadkit/CadErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace plan::exchange {

using platform::cadkit::TCadEdge;
using platform::cadkit::TCadEntity;
using platform::cadkit::TCadEntityPtr;
using platform::cadkit::TFPoint;
using namespace platform::cadkit;

namespace {

// A plan colour as the drawing's true colour ($00BBGGRR).
platform::cadkit::TColor cadColor(platform::canvas::TColor AColor)
{
    return platform::cadkit::TColor(platform::canvas::ColorToRGB(AColor) & 0xFFFFFF);
}

// The plan counts Y downwards and the drawing upwards, so the plan point (3, 2) becomes (3, -2).
// The flip also reverses the sense of arcs, which is why the conversions negate the bulges they
// copy along with the points.
TFPoint mirrored(double AX, double AY)
{
    return { AX, -AY, 0 };
}

template <class T> const T *as(const TBaseShape *AShape)
{
    return dynamic_cast<const T *>(AShape);
}

// The first 3s + 1 points of a Bezier chain: the points that make whole segments.
TArrMyPoint wholeSegments(const TArrMyPoint &APoints)
{
    // A cubic chain needs 4 points for its first segment and 3 for every further one. Of 9 points,
    // 8 / 3 gives 2 segments, so 2 * 3 + 1 = 7 points stay and the last two are dropped. Fewer
    // than 4 points give an empty chain, which the callers take as nothing to draw.
    if (APoints.size() < 4)
        return {};
    return APoints.mid(0, (APoints.size() - 1) / 3 * 3 + 1);
}

// A four-corner fill's closed outline, in a list whose storage is kept from fill to fill.
const QList<TMyExPoint> &corners(const TExportItem &AItem, QList<TMyExPoint> &AOutline)
{
    AOutline.clear();
    // The first corner is repeated because fillPoly sets no closed flag on its outline: four
    // corners become five points. The result is AOutline itself and holds only until the next
    // fill.
    AOutline << AItem.P1 << AItem.P2 << AItem.P3 << AItem.P4 << AItem.P1;
    return AOutline;
}

// The classes the dispatch asks about, as bits of one mask per shape class.
enum : std::uint32_t {
    kPolyLinie = 1u << 0,
    kEscapeArea = 1u << 1,
    kArrow = 1u << 2,
    kWallSet = 1u << 3,
    kStair = 1u << 4,
    kPatternGrid = 1u << 5,
    kTubular = 1u << 6,
    kChairs = 1u << 7,
    kTableObject = 1u << 8,
    kDimension = 1u << 9,
    kDimensionRoom = 1u << 10,
    kEscapeRoute = 1u << 11,
    kRectangle = 1u << 12,
    kDirectionArrow = 1u << 13,
    kCurvedPolygon = 1u << 14,
    kPolygon = 1u << 15,
    kHatch = 1u << 16,
    kArc = 1u << 17,
    kEllipse = 1u << 18,
    kTextObject = 1u << 19,
    kPolyAngle = 1u << 20,
    kBezier = 1u << 21,
    kRevisionCloud = 1u << 22,
    kGraphicObject = 1u << 23,
    kContainer = 1u << 24,
    kGroup = 1u << 25,
};

// The shapes whose export items the dispatch converts, besides direction arrows.
constexpr std::uint32_t kListed = kArrow | kWallSet | kStair | kPatternGrid | kTubular | kChairs
    | kTableObject | kPolyLinie | kDimension | kDimensionRoom | kEscapeRoute | kRectangle;

// The casts also succeed for a base class, so one shape can carry several bits, and ExportShape
// relies on its order of tests to sort them out. A bit added to the enum does nothing until it is
// set here.
std::uint32_t kindsOfClass(const TBaseShape *AShape)
{
    std::uint32_t k = 0;
    const auto bit = [&](bool AIs, std::uint32_t ABit) {
        if (AIs)
            k |= ABit;
    };
    bit(as<TPolyLinie>(AShape), kPolyLinie);
    bit(as<TEscapeArea>(AShape), kEscapeArea);
    bit(as<TArrow>(AShape), kArrow);
    bit(as<TWallSet>(AShape), kWallSet);
    bit(as<TStair>(AShape), kStair);
    bit(as<TPatternGrid>(AShape), kPatternGrid);
    bit(as<TTubular>(AShape), kTubular);
    bit(as<TChairs>(AShape), kChairs);
    bit(as<TTableObject>(AShape), kTableObject);
    bit(as<TDimension>(AShape), kDimension);
    bit(as<TDimensionRoom>(AShape), kDimensionRoom);
    bit(as<TEscapeRoute>(AShape), kEscapeRoute);
    bit(as<TRectangle>(AShape), kRectangle);
    bit(as<TDirectionArrow>(AShape), kDirectionArrow);
    bit(as<TCurvedPolygon>(AShape), kCurvedPolygon);
    bit(as<TPolygon>(AShape), kPolygon);
    bit(as<THatch>(AShape), kHatch);
    bit(as<TArc>(AShape), kArc);
    bit(as<TEllipse>(AShape), kEllipse);
    bit(as<TTextObject>(AShape), kTextObject);
    bit(as<TPolyAngle>(AShape), kPolyAngle);
    bit(as<TBezier>(AShape), kBezier);
    bit(as<TRevisionCloud>(AShape), kRevisionCloud);
    bit(as<TGraphicObject>(AShape), kGraphicObject);
    bit(as<TContainerObject>(AShape), kContainer);
    bit(as<TGroupedObject>(AShape), kGroup);
    return k;
}

// The solid hatch's one pattern line.
TDxfPatternLine solidPatternLine()
{
    return { 45.0, { 0, 0, 0 }, { -0.001, 0.001, 0 }, {} };
}

} // namespace

// The code is the index into the table, so the order of the names is fixed: 3 gives "soRectangle".
// With 24 names, negative codes and those from 24 up get the text that carries the number itself.
QString ExportShapeTypeName(int ACode)
{
    static const char *const names[]
        = { "soBaseObject", "soPolyLinie", "soEllipse", "soRectangle", "soPolyAngle", "soArc",
              "soTubular", "soBezier", "soPolygon", "soTextObject", "soGroupedObject", "soGraphic",
              "soWallSet", "soWall", "soHatch", "soStair", "soDoor", "soWindow", "soDimension",
              "soDimensionRoom", "soEscapeArea", "soArrow", "soContainer", "soPatternGrid" };
    // Made once: every shape of an export asks.
    static const auto texts = [] {
        std::array<QString, std::size(names)> t;
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = QString::fromLatin1(names[i]);
        return t;
    }();
    if (ACode >= 0 && ACode < int(std::size(names)))
        return texts[std::size_t(ACode)];
    return QStringLiteral("unbekannter ShapeType \"%1\"").arg(ACode);
}

// The record is copied, so what the dialog changes in ExportDxf stays in this object and does not
// reach the caller's record.
TZokCADExport::TZokCADExport(const TRecCadFileCmd &recCadFileCmd)
    : m_recCadFileCmd(recCadFileCmd)
{
}

TZokCADExport::~TZokCADExport() = default;

// Finds what an entity carries beyond its own fields. An entity still being built has its extras
// in the pending list under its address; one already in the drawing has them in FExtras at its own
// place in Entities.
const TDxfEntityExtras *TZokCADExport::Extras(const TCadEntity *AEntity) const
{
    for (const auto &[entity, extras] : FPendingExtras)
        if (entity == AEntity)
            return &extras;
    if (!m_FCADFile)
        return nullptr;
    const auto &all = m_FCADFile->Entities;
    const std::size_t place
        = std::size_t(std::find_if(all.begin(), all.end(), [&](const TCadEntityPtr &e) {
              return e.get() == AEntity;
          }) - all.begin());
    // FExtras ends at the last entity that brought extras, so it may be shorter than Entities. An
    // entity that is not found gives the place past the end, which also yields null.
    return place < FExtras.size() ? &FExtras[place] : nullptr;
}

// AShape must not be null, since typeid looks at the object itself to get its real class.
std::uint32_t TZokCADExport::kindsOf(const TBaseShape *AShape) const
{
    // A plan holds many shapes of few classes: the casts are made once per class.
    const std::type_info *type = &typeid(*AShape);
    for (const auto &[known, kinds] : FShapeKinds)
        if (known == type)
            return kinds;
    const std::uint32_t kinds = kindsOfClass(AShape);
    FShapeKinds.emplace_back(type, kinds);
    return kinds;
}

// Makes the entry on first use. It is keyed by the entity's address alone, so AddEntityToLayout
// has to take it out before that storage serves another entity.
TDxfEntityExtras &TZokCADExport::extrasOf(const TCadEntity *AEntity)
{
    for (auto &[entity, extras] : FPendingExtras)
        if (entity == AEntity)
            return extras;
    return FPendingExtras.emplace_back(AEntity, TDxfEntityExtras()).second;
}

// ---- The export list ----

void TZokCADExport::Shapes2List()
{
    // Everything is cleared first, so a second call does not append to the list of the first.
    // FShapeLinesMade starts as true because an empty list has no lines to make; the first listed
    // shape resets it.
    GrpLayerArray.clear();
    FGroupLayerOf.clear();
    FListedShapes.clear();
    m_slShapes.clear();
    FShapeLinesMade = true;
    m_iIdx1 = 0;
    if (!cad())
        return;
    for (TBaseShape *s : cad()->Shapes)
        ShapeToTree(0, s);
}

// Lists a shape before its children: a group with the children A and B gives 1 for the group, 2
// for A and 3 for B. The children are thereby converted as shapes of their own.
void TZokCADExport::ShapeToTree(int iCmd, TBaseShape *AShape)
{
    const std::uint32_t kinds = kindsOf(AShape);
    if (kinds & kContainer) {
        FilleSrcShapList(AShape);
        for (TBaseShape *child : as<TContainerObject>(AShape)->Childs())
            ShapeToTree(iCmd, child);
    } else if (const auto *group = kinds & kGroup ? as<TGroupedObject>(AShape) : nullptr) {
        FilleSrcShapList(AShape);
        for (TBaseShape *child : group->Childs()) {
            // The layer is noted for the direct children only; a child that is itself a group
            // hands on its own layer, not this one.
            if (!group->FLayer.isEmpty())
                AddGrpLayerItem(child->FGUID, group->FLayer);
            ShapeToTree(iCmd, child);
        }
    } else {
        FilleSrcShapList(AShape);
    }
}

void TZokCADExport::FilleSrcShapList(TBaseShape *AShape)
{
    ++m_iIdx1;
    // The export needs the shapes only: their lines are put together when they are asked for.
    FListedShapes.push_back({ m_iIdx1, AShape });
    FShapeLinesMade = false;
}

// Makes the missing lines on demand and keeps them. Names and layers are read at the time of the
// call, so the listed shapes must still exist then.
const QList<std::pair<QString, TBaseShape *>> &TZokCADExport::ShapeList() const
{
    if (FShapeLinesMade)
        return m_slShapes;
    FShapeLinesMade = true;
    for (std::size_t i = std::size_t(m_slShapes.size()); i < FListedShapes.size(); ++i) {
        const auto &[index, shape] = FListedShapes[i];
        const TLayer *layer = cad()->GetLayerByGUID(shape->FLayer);
        // "<n>: (<layer>) <type> <name>", put together without a pass over placeholders.
        const QString number = QString::number(index);
        const QString type = ExportShapeTypeName(ShapeTypeOf(shape));
        QString line;
        // The 6 stands for the fixed characters: three in ": (", two in ") " and one blank before
        // the name.
        line.reserve(number.size() + (layer ? layer->Name.size() : 0) + type.size()
            + shape->FName.size() + 6);
        line += number;
        line += QLatin1String(": (");
        if (layer)
            line += layer->Name;
        line += QLatin1String(") ");
        line += type;
        line += QLatin1Char(' ');
        line += shape->FName;
        m_slShapes.append({ std::move(line), shape });
    }
    return m_slShapes;
}

void TZokCADExport::AddGrpLayerItem(const QString &AShapeGUID, const QString &GrpLayer)
{
    // The first entry wins, so a shape reached twice keeps the layer noted first.
    if (FGroupLayerOf.contains(AShapeGUID))
        return;
    FGroupLayerOf.insert(AShapeGUID, GrpLayer);
    GrpLayerArray.append({ AShapeGUID, GrpLayer });
}

// ---- Drawing, layers and names ----

bool TZokCADExport::CreateCADFile()
{
    m_FCADFile = std::make_unique<TCadDrawing>();
    // The model has to be the first layout: AddEntityToLayout takes the front one for an empty
    // name and counts only its entities into the drawing's extents.
    for (const auto &[name, model] : { std::pair { QStringLiteral("Model"), true },
             std::pair { QStringLiteral("Layout1"), false } }) {
        auto layout = std::make_unique<TCadLayout>();
        layout->Name = name;
        layout->IsModel = model;
        layout->TabOrder = model ? 0 : 1;
        m_FCADFile->Layouts.push_back(std::move(layout));
    }
    return true;
}

// Trimming comes before the test for empty, so a name of blanks also becomes "empty". Forbidden
// and control characters are then replaced one for one: " EG: Wand " gives "EG_ Wand".
QString TZokCADExport::ValidCadName(const QString &s)
{
    QString r = s.trimmed();
    if (r.isEmpty())
        r = QStringLiteral("empty");
    for (const char c : { ',', '.', ';', '"', '/', '=', '\\', '`', '*', '<', '>', '|', ':', '?' })
        r.replace(QLatin1Char(c), QLatin1Char('_'));
    for (QChar &c : r)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    return r;
}

void TZokCADExport::AddLayers()
{
    if (!cad() || !m_FCADFile)
        return;
    for (const TLayer *l : cad()->Layers) {
        // The comparison uses the cleaned names, so "A/B" and "A:B" both become "A_B" and share
        // one entry with the properties of the first.
        const QString name = ValidCadName(l->Name);
        // DXF names compare without case: equal names share the first entry.
        bool known = false;
        for (const TCadLayer &k : m_FCADFile->Layers)
            known = known || k.Name.compare(name, Qt::CaseInsensitive) == 0;
        if (known)
            continue;
        TCadLayer k;
        k.Name = name;
        k.ColorIndex = l->ColorIndex;
        k.Color = cadColor(AciToColor(l->ColorIndex));
        k.Visible = l->Visible;
        k.Frozen = l->Frozen;
        k.Locked = l->Locked;
        m_FCADFile->Layers.push_back(k);
    }
}

// The layer noted for the shape's group goes before the shape's own, but only when the plan knows
// it. An empty result means that neither was found, and newEntity then puts the entity on layer
// "0".
QString TZokCADExport::GetEntityLayer(const TBaseShape *AShape) const
{
    const auto group = FGroupLayerOf.constFind(AShape->FGUID);
    if (group != FGroupLayerOf.cend())
        if (const QString *name = cadLayerName(*group))
            return *name;
    const QString *own = cadLayerName(AShape->FLayer);
    return own ? *own : QString();
}

// Null for an empty or unknown GUID; unknown ones are cached too, so they are searched for only
// once. The pointer leads into the cache, so callers copy the name before another lookup adds to
// it.
const QString *TZokCADExport::cadLayerName(const QString &ALayerGUID) const
{
    if (ALayerGUID.isEmpty())
        return nullptr;
    auto it = FCadLayerNames.constFind(ALayerGUID);
    if (it == FCadLayerNames.cend()) {
        const TLayer *l = cad()->GetLayerByGUID(ALayerGUID);
        it = FCadLayerNames.insert(
            ALayerGUID, l ? std::optional(ValidCadName(l->Name)) : std::nullopt);
    }
    return it->has_value() ? &**it : nullptr;
}

double TZokCADExport::GetLineWeight(const TBaseShape *AShape)
{
    return AShape->LineWidthMM();
}

// Takes the entity over on success and leaves AEntity empty; on failure the caller still owns it.
// With a stream the entity is written and ended here, so its fields and extras must be complete
// before the call.
bool TZokCADExport::AddEntityToLayout(TCadEntityPtr &AEntity, const QString &ALayoutName)
{
    if (!m_FCADFile || m_FCADFile->Layouts.empty())
        return false;
    TCadLayout *layout = nullptr;
    if (ALayoutName.isEmpty())
        layout = m_FCADFile->Layouts.front().get();
    else
        for (const auto &l : m_FCADFile->Layouts)
            if (l->Name == ALayoutName)
                layout = l.get();
    if (!layout)
        return false;
    const auto pending = std::find_if(FPendingExtras.begin(), FPendingExtras.end(),
        [&](const auto &p) { return p.first == AEntity.get(); });
    if (FStream) {
        TDxfEntityExtras extras;
        const bool hasExtras = pending != FPendingExtras.end();
        if (hasExtras) {
            extras = std::move(pending->second);
            // The entry has to go now: the storage is reused, and a new entity at the same address
            // would otherwise inherit these extras.
            FPendingExtras.erase(pending);
        }
        // The extents have to be taken while the entity still exists, as nothing of it is kept
        // after the write.
        if (layout == m_FCADFile->Layouts.front().get())
            FStreamExtents.Add(m_FCADFile->EntityExtents(*AEntity));
        FStream->Add(*AEntity, hasExtras ? &extras : nullptr);
        // Ends the object but keeps its memory, which saves an allocation for a later entity. Only
        // freshEntity may use it again, by building a new object in it.
        TCadEntity *spare = AEntity.release();
        spare->~TCadEntity();
        FSpareEntities.push_back(spare);
        return true;
    }
    // The layout holds a plain pointer while Entities owns the object, so the pointer is taken
    // before the move below empties AEntity.
    layout->Entities.push_back(AEntity.get());
    if (pending != FPendingExtras.end()) {
        // Sized so that the extras land at the index the entity is about to get: with 5 entities
        // stored, FExtras grows to 6 and index 5 is the new one. Entities skipped in between have
        // default extras.
        FExtras.resize(m_FCADFile->Entities.size() + 1);
        FExtras.back() = std::move(pending->second);
        FPendingExtras.erase(pending);
    }
    m_FCADFile->Entities.push_back(std::move(AEntity));
    return true;
}

TCadEntityPtr TZokCADExport::freshEntity()
{
    if (FSpareEntities.empty())
        return m_FCADFile->NewEntity();
    TCadEntity *spare = FSpareEntities.back();
    FSpareEntities.pop_back();
    return TCadEntityPtr(new (spare) TCadEntity);
}

TCadEntityPtr TZokCADExport::newEntity(
    TCadEntities AKind, const QString &ALayer, platform::canvas::TColor AColor)
{
    TCadEntityPtr e = freshEntity();
    e->EntType = AKind;
    e->Layer = ALayer.isEmpty() ? QStringLiteral("0") : ALayer;
    e->Color = cadColor(AColor);
    return e;
}

// The two lists run in parallel, one bulge for each boundary point. The caller has already
// mirrored the points and negated the bulges, and both lists are moved into the path.
TCadEntityPtr TZokCADExport::solidHatch(const QString &ALayer, platform::canvas::TColor AColor,
    std::vector<TFPoint> ABoundary, std::vector<double> ABulges)
{
    TCadEntityPtr h = newEntity(ceHatch, ALayer, AColor);
    h->EditDetails().PatternName = QStringLiteral("SOLID");
    h->EditDetails().SolidFill = true;
    h->EditDetails().HasPatternData = true;
    TCadEdge poly;
    poly.Kind = TCadEdge::Polyline;
    poly.Closed = true;
    poly.Vertices = std::move(ABoundary);
    poly.Bulges = std::move(ABulges);
    // 7 is the 5 that AddHatch starts its paths with plus the 2 that marks a path as a polyline.
    h->EditDetails().Paths.push_back({ 7, { std::move(poly) } });
    extrasOf(h.get()).PatternLines = { solidPatternLine() };
    return h;
}

// ---- Shape conversions ----

TCadEntity *TZokCADExport::AddPolyline1(int iCmd, TBaseShape *AShape)
{
    if (AShape->Points.isEmpty())
        return nullptr;
    TCadEntityPtr e = newEntity(ceLWPolyline, GetEntityLayer(AShape), AShape->GetDrawColor());
    e->Flags = AShape->IsClosed() ? 1 : 0;
    e->Vertices.reserve(std::size_t(AShape->Points.size()) + (iCmd == 1 ? 1 : 0));
    for (const TMyPoint &p : AShape->Points)
        e->Vertices.push_back({ mirrored(p.X, p.Y), -p.bulge, 0 });
    // With iCmd 1 the first point is added again at the end, whatever the closed flag says: a
    // rectangle of 4 points gets 5 vertices. AddRect asks for this.
    if (iCmd == 1) {
        const TMyPoint &p = AShape->Points.front();
        e->Vertices.push_back({ mirrored(p.X, p.Y), -p.bulge, 0 });
    }
    extrasOf(e.get()).LineWeightMM = GetLineWeight(AShape);
    TCadEntity *result = e.get();
    return AddEntityToLayout(e) ? result : nullptr;
}

TCadEntity *TZokCADExport::AddRect(TBaseShape *AShape)
{
    AddPolyline1(1, AShape);
    return nullptr;
}

// Makes a closed outline and a solid hatch from the points at iStartIndex and after; AddPolygon,
// AddEscapeArea and AddCurvedPolygon share it. An index outside the list gives nothing, which also
// covers an empty list.
TCadEntity *TZokCADExport::polygonLike(const TArrMyPoint &APoints, int iStartIndex,
    TBaseShape *AShape, double ATolerance, bool AEscape)
{
    if (iStartIndex < 0 || iStartIndex >= APoints.size())
        return nullptr;
    const QString layer = GetEntityLayer(AShape);
    TCadEntityPtr poly = newEntity(ceLWPolyline, layer, AShape->GetDrawColor());
    if (AEscape)
        poly->Color = clCadByLayer;
    poly->Flags = 1;
    std::vector<TFPoint> boundary;
    std::vector<double> bulges;
    const std::size_t count = std::size_t(APoints.size() - iStartIndex) + 1;
    poly->Vertices.reserve(count);
    boundary.reserve(count);
    bulges.reserve(count);
    for (qsizetype i = iStartIndex; i < APoints.size(); ++i) {
        const TMyPoint &p = APoints[i];
        poly->Vertices.push_back({ mirrored(p.X, p.Y), -p.bulge, 0 });
        boundary.push_back(mirrored(p.X, p.Y));
        bulges.push_back(-p.bulge);
    }
    const TMyPoint &first = APoints[iStartIndex];
    const TMyPoint &last = APoints.back();
    // The hatch boundary must end where it starts. When the last point lies within ATolerance of
    // the first in both directions nothing is added; a square given as 4 corners gets a fifth
    // point. The outline relies on its closed flag, and only an escape area repeats the point
    // there as well.
    if (std::abs(last.X - first.X) >= ATolerance || std::abs(last.Y - first.Y) >= ATolerance) {
        boundary.push_back(mirrored(first.X, first.Y));
        bulges.push_back(-first.bulge);
        if (AEscape)
            poly->Vertices.push_back({ mirrored(first.X, first.Y), -first.bulge, 0 });
    }
    extrasOf(poly.get()).LineWeightMM = GetLineWeight(AShape);
    TCadEntityPtr hatch
        = solidHatch(layer, AShape->GetBrushColor(), std::move(boundary), std::move(bulges));
    // The hatch goes in before the outline, so the outline comes later in the drawing and lies
    // over the edge of the fill.
    AddEntityToLayout(hatch);
    TCadEntity *result = poly.get();
    return AddEntityToLayout(poly) ? result : nullptr;
}

TCadEntity *TZokCADExport::AddPolygon(int iStartIndex, TBaseShape *AShape)
{
    return polygonLike(AShape->Points, iStartIndex, AShape, 1e-4, false);
}

TCadEntity *TZokCADExport::AddPolyAngle(TBaseShape *AShape)
{
    // Starting at index 1 leaves the first point of the list out of the outline.
    AddPolygon(1, AShape);
    return nullptr;
}

TCadEntity *TZokCADExport::AddEscapeArea(int iStartIndex, TBaseShape *AShape)
{
    return polygonLike(AShape->Points, iStartIndex, AShape, 1e-6, true);
}

TCadEntity *TZokCADExport::AddCurvedPolygon(int iStartIndex, TBaseShape *AShape)
{
    const auto *curved = as<TCurvedPolygon>(AShape);
    return curved ? polygonLike(curved->DPoints, iStartIndex, AShape, 1e-4, false) : nullptr;
}

// Turns a Bezier chain into one spline edge of a hatch. The builder m_zokBSpline is shared with
// splineFromBezier, so it is cleared first and each curve starts from nothing. After a false
// result AEdge must not be used.
bool TZokCADExport::bezierEdge(const TArrMyPoint &APoints, TCadEdge &AEdge)
{
    const TArrMyPoint chain = wholeSegments(APoints);
    if (chain.isEmpty())
        return false;
    m_zokBSpline.ClearArrays();
    m_zokBSpline.ClearLists();
    for (const TMyPoint &p : chain)
        m_zokBSpline.HandleBezierPoints(3, 0, { p.X, p.Y, 0 });
    AEdge.Kind = TCadEdge::Spline;
    AEdge.Degree = 3;
    m_zokBSpline.Bezier2Tsg2DSpline(AEdge);
    // A spline of degree 3 has 4 more knots than control points: 7 controls need 11 knots. Any
    // other count is refused.
    return !AEdge.Controls.empty() && AEdge.Knots.size() == AEdge.Controls.size() + 4;
}

// Builds one hatch with a boundary path for each of the shape's paths. Members that give no usable
// edge are left out, a path without edges is dropped, and with no path left no entity is made.
TCadEntity *TZokCADExport::AddHatch(TBaseShape *AShape)
{
    const auto *fill = as<THatch>(AShape);
    if (!fill)
        return nullptr;
    TCadEntityPtr h = newEntity(ceHatch, GetEntityLayer(AShape), AShape->GetBrushColor());
    h->EditDetails().PatternName = QStringLiteral("SOLID");
    h->EditDetails().SolidFill = true;
    for (const TArrMyShapes &path : fill->Paths()) {
        TCadBoundaryPath b;
        b.Flags = 5;
        for (const TBaseShape *s : path) {
            const int code = ShapeTypeOf(s);
            const TArrMyPoint &pts = s->Points;
            switch (code) {
            case soPolyLine:
            case soPolygon:
            case soRectangle:
                // It takes three points to enclose an area, but a rectangle is accepted as a
                // polyline with fewer. Two points of the other kinds become a single line edge.
                if (pts.size() >= 3 || (code == soRectangle && !pts.isEmpty())) {
                    b.Flags |= 2;
                    TCadEdge e;
                    e.Kind = TCadEdge::Polyline;
                    e.Closed = true;
                    for (const TMyPoint &p : pts) {
                        e.Vertices.push_back(mirrored(p.X, p.Y));
                        e.Bulges.push_back(-p.bulge);
                    }
                    e.Vertices.push_back(mirrored(pts.front().X, pts.front().Y));
                    e.Bulges.push_back(-pts.front().bulge);
                    b.Edges.push_back(std::move(e));
                } else if (pts.size() == 2) {
                    TCadEdge e;
                    e.Start = mirrored(pts[0].X, pts[0].Y);
                    e.End = mirrored(pts[1].X, pts[1].Y);
                    b.Edges.push_back(std::move(e));
                }
                break;
            case soEllipse:
                if (const auto *el = as<TEllipse>(s); el && pts.size() >= 2) {
                    b.Flags |= 16;
                    TCadEdge e;
                    e.Kind = TCadEdge::Ellipse;
                    e.Centre = mirrored(pts[0].X, pts[0].Y);
                    // The axis is the vector from the centre to the second point, with Y
                    // subtracted the other way round for the flip: centre (2, 3) and point (2, 5)
                    // give (0, -2).
                    e.MajorAxis = { double(pts[1].X) - pts[0].X, double(pts[0].Y) - pts[1].Y, 0 };
                    // The ratio is measured against FRadiusX, so radii of 2 and 1 give 0.5; the
                    // test keeps the division away from zero.
                    e.Ratio = el->FRadiusX > 0 ? std::abs(el->FRadiusY / el->FRadiusX) : 0;
                    e.StartAngle = 0;
                    e.EndAngle = 360;
                    b.Edges.push_back(std::move(e));
                }
                break;
            case soArc: {
                TCadEdge e;
                // The Bezier chain of an arc begins at index 3. AddArcAsSpline skips the same
                // three points.
                if (pts.size() > 3 && bezierEdge(pts.mid(3), e))
                    b.Edges.push_back(std::move(e));
                break;
            }
            case soBezier: {
                b.Flags |= 16;
                TCadEdge e;
                if (bezierEdge(pts, e))
                    b.Edges.push_back(std::move(e));
                break;
            }
            default:
                WriteExportLog(
                    0, QStringLiteral(">>>>>>>>>  Hatch (Unbekannter ShapeType): %1").arg(code));
                break;
            }
        }
        // A polyline path holds one polyline and nothing else.
        if ((b.Flags & 2) && b.Edges.size() > 1)
            b.Flags &= ~2;
        if (!b.Edges.empty())
            h->EditDetails().Paths.push_back(std::move(b));
    }
    // The unfinished entity is dropped here. It has no extras yet, so nothing stays behind in the
    // pending list.
    if (h->Details().Paths.empty())
        return nullptr;
    TCadEntity *result = h.get();
    return AddEntityToLayout(h) ? result : nullptr;
}

// Builds a spline entity in the way bezierEdge builds an edge, with the same test of the knot
// count. A chain too short for one segment gives no entity.
TCadEntity *TZokCADExport::splineFromBezier(const TArrMyPoint &APoints, TBaseShape *AShape)
{
    const TArrMyPoint chain = wholeSegments(APoints);
    if (chain.isEmpty())
        return nullptr;
    m_zokBSpline.ClearArrays();
    m_zokBSpline.ClearLists();
    for (const TMyPoint &p : chain)
        m_zokBSpline.HandleBezierPoints(3, 0, { p.X, p.Y, 0 });
    TCadEntityPtr e = newEntity(ceSpline, GetEntityLayer(AShape), AShape->GetDrawColor());
    e->EditDetails().Degree = 3;
    m_zokBSpline.Bezier2TsgDXFSpline(*e);
    if (e->Details().Controls.empty()
        || e->Details().Knots.size() != e->Details().Controls.size() + 4)
        return nullptr;
    TCadEntity *result = e.get();
    return AddEntityToLayout(e) ? result : nullptr;
}

TCadEntity *TZokCADExport::AddArcAsSpline(TBaseShape *AShape)
{
    if (AShape->Points.size() <= 2)
        return nullptr;
    // With three points skipped and 4 needed for a segment, an arc takes at least 7 points to be
    // drawn this way; with fewer the result is null.
    return splineFromBezier(AShape->Points.mid(3), AShape);
}

TCadEntity *TZokCADExport::AddSpline(TBaseShape *AShape)
{
    return splineFromBezier(AShape->Points, AShape);
}

TCadEntity *TZokCADExport::AddSpline_RVCLOUD(TBaseShape *AShape)
{
    const auto *cloud = as<TRevisionCloud>(AShape);
    return cloud ? splineFromBezier(cloud->aBzPoints, AShape) : nullptr;
}

// Points[0] is the centre and Points[1] the end of the X radius. With fewer points, or a radius of
// 0.00002 or less, no ellipse is made.
TCadEntity *TZokCADExport::AddEllipse(TBaseShape *AShape)
{
    const auto *el = as<TEllipse>(AShape);
    if (!el || el->FRadiusX == 0 || el->FRadiusY == 0 || AShape->Points.size() < 2)
        return nullptr;
    if (std::abs(el->FRadiusX) <= 2e-5 || std::abs(el->FRadiusY) <= 2e-5)
        return nullptr;
    const TMyPoint &c = AShape->Points[0];
    const TMyPoint &p = AShape->Points[1];
    TCadEntityPtr e = newEntity(ceEllipse, GetEntityLayer(AShape), AShape->GetDrawColor());
    e->Point = mirrored(c.X, c.Y);
    TFPoint axis { double(p.X) - c.X, double(c.Y) - p.Y, 0 };
    const double rx = std::abs(el->FRadiusX), ry = std::abs(el->FRadiusY);
    // DXF wants the longer half axis and a ratio of at most 1. With radii 1 and 2 and the axis (1,
    // 0), f is 2, the axis turns to (0, 2) and the ratio becomes 0.5.
    if (ry > rx) {
        // The axis goes along the longer radius, a quarter turn on from the X radius.
        const double f = ry / rx;
        axis = { -axis.Y * f, axis.X * f, 0 };
        e->EditDetails().Ratio = rx / ry;
    } else {
        e->EditDetails().Ratio = ry / rx;
    }
    e->Point1 = axis;
    e->EditDetails().StartParam = 0;
    // A full turn in radians, whereas the ellipse edge in AddHatch gives its full turn in degrees.
    e->EditDetails().EndParam = 2 * std::numbers::pi;
    TCadEntity *result = e.get();
    return AddEntityToLayout(e) ? result : nullptr;
}

// Returns the name as the style table spells it, which may differ in case from AName. The font
// plays no part in the search, so the style name has to tell fonts apart.
QString TZokCADExport::styleFor(const QString &AName, const QString &AFontName)
{
    for (const TCadStyle &s : m_FCADFile->Styles)
        if (s.Name.compare(AName, Qt::CaseInsensitive) == 0)
            return s.Name;
    m_FCADFile->Styles.push_back({ AName, 0, AFontName });
    return AName;
}

TCadEntity *TZokCADExport::AddMText(TBaseShape *AShape)
{
    auto *text = dynamic_cast<TTextObject *>(AShape);
    if (!text || text->Points.isEmpty())
        return nullptr;
    TZokCad &c = *cad();
    TCadEntityPtr e = newEntity(ceMText, GetEntityLayer(AShape), AShape->GetDrawColor());
    e->Text = text->FText;
    // The paragraph mark of MTEXT replaces the line end, because a raw one would break up the
    // lines of the DXF file.
    e->Text.replace(QLatin1String("\r\n"), QLatin1String("\\P"));
    // Has to come before the reads of the text metric and the points below, so that they see what
    // it prepares.
    text->PrepareExport();
    const platform::canvas::TTextMetric &tm = text->m_currTextMetric;
    // The top left of the first glyph; a text not laid out yet has its insertion point only.
    const TMyPoint &p = text->Points[text->Points.size() > 1 ? 1 : 0];
    // The leading moves the insertion point down: with p.Y = 2 and a leading worth 0.1 metres, Y
    // becomes -2 - 0.1 = -2.1.
    e->Point = { p.X, -p.Y - c.GetMeterFromPixel(tm.tmInternalLeading + tm.tmExternalLeading), 0 };
    const platform::canvas::TFont &font = AShape->FFont;
    QString letters;
    if (font.Style & platform::canvas::fsBold)
        letters += QLatin1Char('B');
    if (font.Style & platform::canvas::fsItalic)
        letters += QLatin1Char('I');
    if (font.Style & platform::canvas::fsUnderline)
        letters += QLatin1Char('U');
    if (font.Style & platform::canvas::fsStrikeOut)
        letters += QLatin1Char('S');
    // The name carries font, size and style letters, so texts that differ in one of them get
    // separate styles: Arial in size 10, bold and italic, gives "Arial_10BI".
    e->Style = styleFor(
        QStringLiteral("%1_%2%3").arg(font.Name).arg(font.Size()).arg(letters), font.Name);
    e->Rotation = -AShape->FAngle;
    // By the Windows convention a negative font height excludes the internal leading. With an
    // ascent of 20, internal leading 4 and external leading 1 the height is 15 pixels for a
    // negative font height and 19 otherwise.
    double height = font.Height() < 0
        ? c.GetMeterFromPixel(tm.tmAscent - tm.tmInternalLeading - tm.tmExternalLeading)
        : c.GetMeterFromPixel(tm.tmAscent - tm.tmExternalLeading);
    // A text that is laid out is no higher than its box.
    const double box = double(AShape->GetRightBottom().Y) - AShape->GetTopLeft().Y;
    if (box > 0)
        height = std::min(height, box);
    e->Height = height;
    e->EditDetails().LineSpacing = 1.0;
    e->EditDetails().AttachmentPoint = 1;
    TCadEntity *result = e.get();
    return AddEntityToLayout(e) ? result : nullptr;
}

// The counter is not reset here, so pictures get rising numbers, and names already present in the
// folder are passed over: from 0, with the numbers 1 and 2 taken, the next picture gets 3.
QString TZokCADExport::MakeImageFileName(const TGraphicObject &AShape, const QString &AFolder)
{
    const QString cls = AShape.Graphic()->ClassName();
    QString ext = QStringLiteral(".BMP");
    if (cls == QLatin1String("TBitmap"))
        ext = QStringLiteral("BMP");
    else if (cls == QLatin1String("TJPEGImage"))
        ext = QStringLiteral("JPEG");
    else if (cls == QLatin1String("TPngImage"))
        ext = QStringLiteral("PNG");
    else if (cls == QLatin1String("TMetafile"))
        ext = QStringLiteral("WMF");
    const QString date = Today.toString(QStringLiteral("dd_MM_yyyy"));
    const QDir folder(AFolder);
    QString name;
    do {
        ++m_iImgNr;
        name = QStringLiteral("Img_%1_%2.%3").arg(date).arg(m_iImgNr).arg(ext);
    } while (folder.exists(name));
    return name;
}

// Saves the picture as a file in the drawing's folder and adds an image entity that refers to it
// by name alone, so the two must stay together. A picture without width or height is skipped,
// which also keeps the divisions below valid.
TCadEntity *TZokCADExport::AddGraphic(TBaseShape *AShape)
{
    auto *pic = dynamic_cast<TGraphicObject *>(AShape);
    if (!pic || !pic->Graphic() || pic->Graphic()->Width() == 0 || pic->Graphic()->Height() == 0)
        return nullptr;
    const TGraphic &g = *pic->Graphic();
    const QString folder = QFileInfo(m_recCadFileCmd.sDxfFile).absolutePath();
    const QString name = MakeImageFileName(*pic, folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // A short write counts as a failure too. The error ends the whole export, since ExportDxf
    // passes it on.
    if (!file.open(QIODevice::WriteOnly) || file.write(g.SaveToBytes()) != g.SaveToBytes().size())
        throw ECadError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    file.close();
    FPictureFiles << path;
    const TMyPoint tl = AShape->GetTopLeft();
    const TMyPoint rb = AShape->GetRightBottom();
    const double width = std::abs(double(rb.X) - tl.X);
    const double height = std::abs(double(rb.Y) - tl.Y);
    TCadEntityPtr e = freshEntity();
    e->EntType = ceImageEnt;
    e->Color = clCadByLayer;
    const QString *layer = cadLayerName(AShape->FLayer);
    e->Layer = layer ? *layer : QStringLiteral("0");
    // The insertion point is the lower left corner, hence the left edge with the Y of the bottom
    // edge.
    e->Point = { tl.X, -rb.Y, 0 };
    e->EditDetails().Point3 = { double(g.Width()), double(g.Height()), 0 };
    // Point1 and Point2 give the size of one pixel in the drawing: a picture 800 pixels wide that
    // covers 4 metres has a step of 4 / 800 = 0.005.
    e->Point1 = { width / g.Width(), 0, 0 };
    e->EditDetails().Point2 = { 0, height / g.Height(), 0 };
    e->EditDetails().ImageFile = name;
    TCadEntity *result = e.get();
    return AddEntityToLayout(e) ? result : nullptr;
}

// ---- Primitives ----

TCadEntityPtr TZokCADExport::exportText(const TExportItem &AItem, const QString &ALayer,
    platform::canvas::TColor AColor, bool AUseFontHeight)
{
    const platform::canvas::TTextMetric &tm = cad()->ExportUtil.m_currTextMetric;
    const auto m = [this](double p) { return cad()->GetMeterFromPixel(p); };
    TCadEntityPtr e = newEntity(ceMText, ALayer, AColor);
    e->Text = AItem.FText;
    e->Text.replace(QLatin1String("\r\n"), QLatin1String("\\P"));
    e->Point = { AItem.P1.X, -AItem.P1.Y - m(tm.tmInternalLeading + tm.tmExternalLeading), 0 };
    e->Style = styleFor(QStringLiteral("%1_0").arg(AItem.FFontName), AItem.FFontName);
    e->Height = m(tm.tmAscent - tm.tmInternalLeading - tm.tmExternalLeading);
    // A font height carried by the item replaces the one from the metric, and zero means that it
    // carries none. Titles pass false and keep the metric's height.
    if (AUseFontHeight && AItem.FFontHeight != 0)
        e->Height = m(AItem.FFontHeight);
    e->EditDetails().LineSpacing = double(1.6666666f);
    e->EditDetails().AttachmentPoint = 1;
    return e;
}

// Adds a solid hatch and then an outline in the same colour, with straight edges only. The outline
// gets no closed flag, so the points must repeat the first one if it is to close. An empty list
// adds nothing.
void TZokCADExport::fillPoly(
    const QList<TMyExPoint> &APoints, const QString &ALayer, platform::canvas::TColor AColor)
{
    TCadEntityPtr poly = newEntity(ceLWPolyline, ALayer, AColor);
    // Both lists are made in one piece each: a plan exports many small fills.
    std::vector<TFPoint> boundary;
    boundary.reserve(std::size_t(APoints.size()));
    poly->Vertices.reserve(std::size_t(APoints.size()));
    for (const TMyExPoint &p : APoints) {
        const TFPoint point = mirrored(p.X, p.Y);
        poly->Vertices.push_back({ point, 0, 0 });
        boundary.push_back(point);
    }
    if (!boundary.empty()) {
        std::vector<double> bulges(boundary.size(), 0);
        TCadEntityPtr hatch = solidHatch(ALayer, AColor, std::move(boundary), std::move(bulges));
        AddEntityToLayout(hatch);
    }
    if (!poly->Vertices.empty())
        AddEntityToLayout(poly);
}

// Converts a shape by what it draws: its lines, circles, texts and fills are read as items from
// the control's ExportUtil, and each item is turned into entities. Classes outside the mask are
// turned away before any items are made.
void TZokCADExport::AddExportListe(TBaseShape *AShape)
{
    if (!cad())
        return;
    const std::uint32_t kinds = kindsOf(AShape);
    if (!(kinds & (kListed | kDirectionArrow)))
        return;
    AShape->CreateExportItems();
    // Making the export items rebuilds help points: the object snap's kept candidates go.
    cad()->NotePlanChanged();
    const QString layer = GetEntityLayer(AShape);
    const platform::canvas::TColor color = AShape->GetDrawColor();
    const bool arrow = (kinds & kArrow) != 0;
    std::vector<TFPoint> arrowBoundary;
    QList<TMyExPoint> outline;
    // The loop runs on a copy, so it does not depend on what happens to the list in ExportUtil
    // meanwhile.
    const QList<TExportItem> items = cad()->ExportUtil.ExportItems;
    for (const TExportItem &i : items) {
        switch (i.ItemType) {
        case epLine: {
            TCadEntityPtr e = newEntity(ceLine, layer, color);
            e->Point = mirrored(i.P1.X, i.P1.Y);
            e->Point1 = mirrored(i.P2.X, i.P2.Y);
            AddEntityToLayout(e);
            // Both ends of each line are collected in item order, so three lines give a boundary
            // of 6 points, with shared corners appearing twice.
            if (arrow) {
                arrowBoundary.push_back(mirrored(i.P1.X, i.P1.Y));
                arrowBoundary.push_back(mirrored(i.P2.X, i.P2.Y));
            }
            break;
        }
        case epCircle: {
            TCadEntityPtr e = newEntity(ceCircle, layer, color);
            e->Point = mirrored(i.P1.X, i.P1.Y);
            e->Radius = i.Radius;
            AddEntityToLayout(e);
            break;
        }
        case epText: {
            TCadEntityPtr e = exportText(i, layer, color, true);
            e->Rotation = double(float(i.Angle));
            AddEntityToLayout(e);
            break;
        }
        case epFillPoly:
            fillPoly(corners(i, outline), layer, i.FColor);
            break;
        case epMultiFillPoly:
            fillPoly(i.MultiPoints, layer, i.FColor);
            break;
        }
    }
    // An arrow's lines also bound one fill; an arrow without lines has nothing to fill.
    if (arrow && !arrowBoundary.empty()) {
        // The fill goes on the shape's own layer, while the lines above use the one GetEntityLayer
        // chose, which may be a group's.
        const QString *own = cadLayerName(AShape->FLayer);
        std::vector<double> bulges(arrowBoundary.size(), 0);
        TCadEntityPtr h = solidHatch(
            own ? *own : QString(), color, std::move(arrowBoundary), std::move(bulges));
        AddEntityToLayout(h);
    }
}

// Reads the items in ExportUtil after ExportTitle, so ExportDxf calls the two one after the other,
// before any shape makes items of its own. Texts and four-corner fills are taken and put on layer
// "0"; other items are passed over.
void TZokCADExport::AddExportTitle()
{
    QList<TMyExPoint> outline;
    const QList<TExportItem> items = cad()->ExportUtil.ExportItems;
    for (const TExportItem &i : items) {
        if (i.ItemType == epText) {
            TCadEntityPtr e = exportText(i, QStringLiteral("0"), i.FColor, false);
            e->Rotation = 0;
            AddEntityToLayout(e);
        } else if (i.ItemType == epFillPoly) {
            fillPoly(corners(i, outline), QStringLiteral("0"), i.FColor);
        }
    }
}

// ---- The dispatch and the export ----

bool TZokCADExport::ExportShape(TBaseShape *AShape)
{
    // The first three tests add to each other and to the chain after them: a plain rectangle gets
    // its export items here and its polyline from AddRect. Within the chain only the first match
    // counts, so a curved polygon is asked for before a polygon.
    const std::uint32_t kinds = kindsOf(AShape);
    bool matched = false;
    if (kinds & kPolyLinie) {
        AddPolyline1(0, AShape);
        matched = true;
    }
    if (kinds & kEscapeArea) {
        AddEscapeArea(0, AShape);
        matched = true;
    }
    if (kinds & kListed) {
        AddExportListe(AShape);
        matched = true;
    }
    if (kinds & kCurvedPolygon) {
        if (!as<TCurvedPolygon>(AShape)->DPoints.isEmpty())
            AddCurvedPolygon(0, AShape);
    } else if ((kinds & kPolygon) && !(kinds & kPatternGrid)) {
        // A pattern grid that also has the polygon bit is kept out of this branch, as its export
        // items were already made above.
        if (!AShape->Points.isEmpty())
            AddPolygon(0, AShape);
    } else if (kinds & kHatch) {
        AddHatch(AShape);
    } else if (kinds & kArc) {
        if (as<TArc>(AShape)->FDrawAsPolyLine)
            AddPolyline1(0, AShape);
        else
            AddArcAsSpline(AShape);
    } else if (kinds & kEllipse) {
        AddEllipse(AShape);
    } else if (kinds & kTextObject) {
        AddMText(AShape);
    } else if (kinds & kRectangle) {
        AddRect(AShape);
    } else if (kinds & kPolyAngle) {
        AddPolyAngle(AShape);
    } else if (kinds & kDirectionArrow) {
        // Direction arrows are not part of kListed, so their export items are made here and not
        // above.
        AddExportListe(AShape);
    } else if (kinds & kBezier) {
        AddSpline(AShape);
    } else if (kinds & kRevisionCloud) {
        AddSpline_RVCLOUD(AShape);
    } else if (kinds & kGraphicObject) {
        AddGraphic(AShape);
    } else {
        // Containers and groups without another bit end here with false; their children stand in
        // the list on their own.
        return matched;
    }
    // True says that a branch took the shape, not that an entity was made: a polygon without
    // points also gives true.
    return true;
}

// Bit value 2 switches the log on, so 2 and 3 do and 1 does not. A shape must be current as well,
// because the log line carries its GUID and type.
bool TZokCADExport::logging() const
{
    return (m_recCadFileCmd.iCmdErrLog & 2) && m_recCadFileCmd.hwndMsg && m_ABaseShapeRef;
}

void TZokCADExport::WriteExportLog(int, const QString &text)
{
    if (!logging())
        return;
    m_sShapeID = m_ABaseShapeRef->FGUID;
    TInfoListItem item;
    item.m_sShapeID = m_sShapeID;
    item.m_stShapeType = ShapeTypeOf(m_ABaseShapeRef);
    item.m_sText1 = text + QLatin1Char(' ') + ExportShapeTypeName(item.m_stShapeType);
    m_recCadFileCmd.hwndMsg(0x4901, 3, item);
}

// Runs the whole export. The checks come first, before any file is opened: a missing name and a
// DWG name raise, and a record without a plan returns without a drawing. After that the order is
// fixed: list, drawing, layers, unit, stream, title, shapes, extents, finish.
void TZokCADExport::ExportDxf()
{
    const bool english = cad() && cad()->Language() == lgEnglish;
    if (m_recCadFileCmd.sDxfFile.isEmpty())
        throw ECadError(english ? QStringLiteral("No file name was given for the export.")
                                : QStringLiteral("Für den Export wurde kein Dateiname angegeben."));
    const QString suffix = QFileInfo(m_recCadFileCmd.sDxfFile).suffix();
    if (suffix.compare(QLatin1String("dwg"), Qt::CaseInsensitive) == 0) {
        const QString file
            = QFileInfo(m_recCadFileCmd.sDxfFile).completeBaseName() + QStringLiteral(".dwg");
        throw ECadUnsupportedFormat(english
                ? QStringLiteral("DWG drawings cannot be written: %1").arg(file)
                : QStringLiteral("DWG-Zeichnungen können nicht geschrieben werden: %1").arg(file));
    }
    if (!cad())
        return;
    Shapes2List();
    if (!CreateCADFile())
        throw ECadError(english ? QStringLiteral("The drawing could not be created.")
                                : QStringLiteral("Die Zeichnung konnte nicht angelegt werden."));
    AddLayers();
    THeadVarStruct &h = m_FCADFile->HeadVarStruct;
    h.InsUnits = iuMeters;
    // With no dialogs installed, or after a cancel, the unit stays metres and the record keeps its
    // options.
    if (m_recCadFileCmd.recDxfImpExpOpt.bDialog) {
        if (const std::shared_ptr<TCadExchangeDialogs> dialogs = CadExchangeDialogs()) {
            const std::unique_ptr<TCadImportSettingsDialog> dialog
                = dialogs->NewImportSettingsDialog();
            dialog->SetLanguage(cad()->Language());
            dialog->InitComboBoxValues();
            dialog->SetDialogMode(2);
            dialog->SetImportValues(m_recCadFileCmd.recDxfImpExpOpt);
            if (dialog->ShowModal()) {
                dialog->GetImportValues(m_recCadFileCmd.recDxfImpExpOpt);
                h.InsUnits = m_recCadFileCmd.recDxfImpExpOpt.sgInsUnits;
            }
        }
    }
    // From here on AddEntityToLayout writes entities out instead of collecting them, so the layers
    // are already in place.
    FStream = std::make_unique<TDxfStreamWriter>(*m_FCADFile, m_recCadFileCmd.sDxfFile);
    FStreamExtents = {};
    try {
        cad()->ExportTitle();
        AddExportTitle();
        for (const auto &[index, shape] : FListedShapes) {
            const bool matched = ExportShape(shape);
            m_ABaseShapeRef = shape;
            // The line is only made for a log that takes it.
            if (logging())
                WriteExportLog(0,
                    (matched ? QStringLiteral("ShapeName: %1 (->DXF)")
                             : QStringLiteral("ShapeName: %1 (nicht übernommen)"))
                        .arg(shape->FName));
        }
        // The extents are complete only after the last shape, so they enter the header just before
        // DoExport finishes the stream. If nothing was measured, the header keeps the values it
        // had.
        const TFRect ext = FStreamExtents;
        if (!ext.Empty) {
            h.ExtMin = { ext.Left, ext.Bottom, 0 };
            h.ExtMax = { ext.Right, ext.Top, 0 };
        }
        DoExport();
    } catch (...) {
        // The entities written so far go with their temporary file.
        FStream.reset();
        throw;
    }
}

// Finishes the open stream or, when entities were collected instead, writes the whole drawing in
// one go. Without a drawing nothing happens.
void TZokCADExport::DoExport()
{
    if (!m_FCADFile)
        return;
    if (FStream) {
        FStream->Finish();
        FStream.reset();
        FPendingExtras.clear();
        return;
    }
    TDxfWriter writer(*m_FCADFile);
    // Entry i belongs to Entities[i], so neither list may be reordered before this point.
    writer.SetExtrasByPlace(std::move(FExtras));
    FExtras.clear();
    FPendingExtras.clear();
    writer.SaveToFile(m_recCadFileCmd.sDxfFile);
}

} // namespace plan::exchange
