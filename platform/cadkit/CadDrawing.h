#pragma once

#include "platform/cadkit/CadColors.h"
#include "platform/cadkit/CadErrors.h"
#include "platform/cadkit/CadGeometry.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <vector>

namespace platform::cadkit {

// The entity kinds of the kit. Kinds the readers never produce stay for callers that
// dispatch on the whole list.
enum TCadEntities : std::uint8_t {
    ceEntity,
    cePoint,
    ceLine,
    ceSolid,
    ceTrace,
    ce3dFace,
    ceCircle,
    ceArc,
    ceEllipse,
    cePolyline,
    cePath,
    ceLWPolyline,
    ceText,
    ceAttdef,
    ceAttrib,
    ceMText,
    ceSpline,
    ceGradient,
    cePolyPolygon,
    ceGradientPolygon,
    ceCurvePolygon,
    ceHatch,
    ceMPolygon,
    ceLeader,
    ceDimension,
    ceImageEnt,
    ceOle2Frame,
    ceViewport,
    ceInsert,
    ceWipeOut,
    ceHelix,
    ceTolerance,
    ceShape,
    ceRegion,
    ceBody,
    ce3DSolid,
    cePattern,
    ceACADTable,
    ceFlatPoly,
    ceFlatHatch,
    ceXRef,
    ceProxy,
    ceMLine,
    ceRay,
    ceXLine,
    ceMesh
};

enum TProgressStage { psStarting, psRunning, psEnding };
// Reading progress: the stage and the share read so far, 0 to 100.
using TCadProgress = std::function<void(TProgressStage stage, int percent)>;

struct TCadVertex
{
    TFPoint Point;
    double Bulge = 0;
    int Flags = 0;
};

// One edge of a hatch boundary path, in the path's object coordinates.
struct TCadEdge
{
    enum TKind { Polyline, Line, Arc, Ellipse, Spline };
    TKind Kind = Line;
    // Polyline: vertices with a bulge each (Bulges is empty when the path has none).
    std::vector<TFPoint> Vertices;
    std::vector<double> Bulges;
    bool Closed = false;
    // Line: Start, End. Arc: Centre, Radius, angles in degrees. Ellipse: Centre, MajorAxis
    // relative to the centre, Ratio, angles in degrees.
    TFPoint Start, End, Centre, MajorAxis;
    double Radius = 0, Ratio = 0, StartAngle = 0, EndAngle = 0;
    bool CounterClockWise = true;
    // Spline.
    int Degree = 0;
    bool Rational = false, Periodic = false;
    std::vector<double> Knots, Weights;
    std::vector<TFPoint> Controls, FitPoints;
};

struct TCadBoundaryPath
{
    int Flags = 0;
    std::vector<TCadEdge> Edges;
};

// The embedded object of an OLE frame as the file holds it.
struct TCadOleObject
{
    QByteArray Data; // the object's bytes (groups 310 in order)
    int Version = 0; // 70
    int ObjectType = 0; // 71: 1 linked, 2 embedded, 3 static
    int TileMode = 0; // 72: 0 model space, 1 paper space
    int Aspect = 1; // the aspect it is drawn in: its content
    QString TypeName; // 3, as the object's program names it
};

// The columns of an MText. Lines flow into the next column when a column is full (its height
// is given) or at a column break.
struct TCadMTextColumns
{
    enum TType { None, Static, Dynamic };
    TType Type = None;
    int Count = 0; // 0 when the columns are made as the text needs them
    bool AutoHeight = false, FlowReversed = false;
    double Width = 0, Gutter = 0;
    double DefinedHeight = 0; // height of every column unless Heights gives them one by one
    std::vector<double> Heights;
};

// A list most entities leave empty: the record holds one pointer, and the list itself is made
// on its first change. It reads like the std::vector it holds and converts to it.
template <typename T> class TCadList
{
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    TCadList() noexcept = default;
    TCadList(std::initializer_list<T> items) { *this = items; }
    TCadList(TCadList &&) noexcept = default;
    TCadList &operator=(TCadList &&) noexcept = default;
    TCadList &operator=(std::initializer_list<T> items)
    {
        if (items.size() == 0)
            FItems.reset();
        else
            FItems = std::make_unique<std::vector<T>>(items);
        return *this;
    }
    TCadList &operator=(std::vector<T> items)
    {
        if (items.empty())
            FItems.reset();
        else
            FItems = std::make_unique<std::vector<T>>(std::move(items));
        return *this;
    }

    operator const std::vector<T> &() const noexcept { return FItems ? *FItems : none(); }
    const std::vector<T> &Items() const noexcept { return *this; }
    // The list itself, made when there is none yet.
    std::vector<T> &Items()
    {
        if (!FItems)
            FItems = std::make_unique<std::vector<T>>();
        return *FItems;
    }

    bool empty() const noexcept { return !FItems || FItems->empty(); }
    size_type size() const noexcept { return FItems ? FItems->size() : 0; }
    const_iterator begin() const noexcept { return Items().begin(); }
    const_iterator end() const noexcept { return Items().end(); }
    iterator begin() noexcept { return FItems ? FItems->begin() : iterator(); }
    iterator end() noexcept { return FItems ? FItems->end() : iterator(); }
    const T &operator[](size_type i) const noexcept { return (*FItems)[i]; }
    T &operator[](size_type i) noexcept { return (*FItems)[i]; }
    const T &at(size_type i) const { return Items().at(i); }
    T &at(size_type i) { return Items().at(i); }
    const T &front() const noexcept { return FItems->front(); }
    T &front() noexcept { return FItems->front(); }
    const T &back() const noexcept { return FItems->back(); }
    T &back() noexcept { return FItems->back(); }
    const T *data() const noexcept { return FItems ? FItems->data() : nullptr; }
    T *data() noexcept { return FItems ? FItems->data() : nullptr; }

    void push_back(const T &item) { Items().push_back(item); }
    void push_back(T &&item) { Items().push_back(std::move(item)); }
    template <typename... A> T &emplace_back(A &&...args)
    {
        return Items().emplace_back(std::forward<A>(args)...);
    }
    void pop_back() noexcept { FItems->pop_back(); }
    void clear() noexcept { FItems.reset(); }
    void reserve(size_type n)
    {
        if (n)
            Items().reserve(n);
    }
    void resize(size_type n)
    {
        if (n || FItems)
            Items().resize(n);
    }

private:
    static const std::vector<T> &none() noexcept
    {
        static const std::vector<T> empty;
        return empty;
    }
    std::unique_ptr<std::vector<T>> FItems;
};

class TCadBlock;
class TCadEntity;

// Entities live in their drawing's memory pool: releasing one runs its destructor only, and
// the pool goes with the drawing. Make them with TCadDrawing::NewEntity.
struct TCadEntityDelete
{
    void operator()(TCadEntity *entity) const noexcept;
};
using TCadEntityPtr = std::unique_ptr<TCadEntity, TCadEntityDelete>;

// The values of an entity that few entities have: those of polyface meshes, splines, hatches,
// MText layout, leaders, images, viewports, multiple inserts and OLE frames, the corners past
// the second, and a plane (Extrusion) or thickness other than the default. The fields a kind
// does not use keep their defaults; points are in the entity's object coordinates.
struct TCadEntityDetails
{
    bool HasPolyFaceIndexes = false; // polylines
    bool HasPatternData = false; // hatches
    bool SolidFill = false; // hatches
    bool IsSpline = false; // leaders: the path is a spline
    int AttachmentPoint = 1; // MText 71
    int Degree = 3; // splines
    int ViewportId = 0; // viewports
    int ColCount = 1, RowCount = 1; // the cells of a multiple insert

    TFPoint Extrusion { 0, 0, 1 };
    TFPoint Point2, Point3;
    double Ratio = 1, StartParam = 0, EndParam = 0; // ellipse: radians
    double Thickness = 0;
    double LineSpacing = 1; // MText

    // Leaders: the annotation (an insert, MText or tolerance).
    std::uint64_t AnnotationHandle = 0;
    const TCadEntity *Annotation = nullptr;

    // Images: Point the insertion point, Point1 and Point2 the U and V vectors of one pixel,
    // Point3 the size in pixels; ImageFile (below) the resolved file of the image definition
    // (empty when it leaves the drawing's folder or is missing).
    std::uint64_t ImageDefHandle = 0;

    // Viewports: Point the centre, Width and Height in paper units.
    double Width = 0, ViewHeight = 0;

    // Multiple inserts: the distances of the cells.
    double ColSpacing = 0, RowSpacing = 0;

    // Attributes.
    QString Tag;
    // MText: the columns, when the text has more than one.
    std::unique_ptr<TCadMTextColumns> Columns;
    // Splines.
    TCadList<double> Knots, Weights;
    TCadList<TFPoint> Controls, FitPoints;
    // Hatches and curve polygons.
    TCadList<TCadBoundaryPath> Paths;
    QString PatternName;
    // Images.
    QString ImageFile;
    // OLE frames: Point and Point1 the two corners; the object.
    std::unique_ptr<TCadOleObject> OleObject;
};

// One entity as read. The fields a kind does not use keep their defaults; points are in the
// entity's object coordinates (Details().Extrusion) as the file has them. An insert-like
// entity (insert, multiple insert, dimension, MText) refers to its block, which the drawing
// owns. The record holds what lines, polylines, arcs, circles, texts and inserts use; the rest
// stands in its details, made on their first change: a drawing holds many entities, and every
// byte of the record is paid by each of them.
class TCadEntity
{
public:
    // The small fields of every kind lie side by side ahead of the rest, so that no gap
    // between a small field and a larger one is paid by every entity.
    TCadEntities EntType = ceEntity;
    bool PaperSpace = false;
    TColor Color = clCadByLayer;
    int Flags = 0;
    int HAlign = 0, VAlign = 0; // texts: groups 72 and 73

    std::uint64_t Handle = 0;

    TFPoint Point, Point1;
    double Radius = 0, StartAngle = 0, EndAngle = 0; // angles in degrees

    // Texts, attributes and MText; the rotation of inserts too.
    double Height = 0, Rotation = 0, WidthFactor = 1;

    // Inserts: the block, its scales and rotation (Rotation), the cells of a multiple insert
    // (details) and the attributes (below). Also the block of a dimension (placed at Point2,
    // group 12) or MText (in the plane of its extrusion, X along Point1).
    const TCadBlock *Block = nullptr;
    TFPoint Scale { 1, 1, 1 };

    // The members that own memory stand together at the end: when a drawing goes, its
    // entities' destructors read only these lines of every record.
    QString EntName; // the DXF type name
    QString Layer = QStringLiteral("0");
    QString LineType;
    // Polylines and leaders: the vertices.
    std::vector<TCadVertex> Vertices;
    // Texts, attributes and MText.
    QString Text, Style;
    // Inserts.
    QString BlockName;
    TCadList<TCadEntityPtr> Attribs;

    // The values few entities have; their defaults when the entity has none.
    const TCadEntityDetails &Details() const noexcept
    {
        return FDetails ? *FDetails : defaultDetails();
    }
    // The same for changing them, made on first use.
    TCadEntityDetails &EditDetails();
    // Whether the entity holds details of its own.
    bool HasDetails() const noexcept { return FDetails != nullptr; }

    // The two opposite corners of an image as the drawing places them.
    TFPoint ImageCorner1() const;
    TFPoint ImageCorner2() const;
    // Whether the kind is walked into when it has a block.
    bool IsInsertLike() const;

    // The transformation of this insert's cell (col, row) into its parent's coordinates.
    TFMatrix InsertMatrix(int col = 0, int row = 0) const;
    // Whether the points are in object coordinates (Extrusion) rather than world coordinates.
    bool UsesOcs() const;
    // The computed points of polylines, leaders, arcs, circles, ellipses and splines: arcs and
    // curves flattened into straight pieces. Made on first use.
    const std::vector<TFPoint> &PolyPoints() const;

private:
    static const TCadEntityDetails &defaultDetails() noexcept;
    std::unique_ptr<TCadEntityDetails> FDetails;
    // Made on first use; most entities never need them.
    mutable std::unique_ptr<std::vector<TFPoint>> FPolyPoints;
};

class TCadBlock
{
public:
    QString Name;
    TFPoint BasePoint;
    int Flags = 0;
    QString Layer;
    std::vector<TCadEntityPtr> Entities;
};

struct TCadLayer
{
    QString Name;
    TColor Color = clCadForeground;
    int ColorIndex = 7;
    bool Visible = true; // switched on (a negative colour index switches it off)
    bool Frozen = false;
    bool Locked = false;
    QString LineType;
    double LineWeight = 0; // millimetres; 0 the default width
};

struct TCadStyle
{
    QString Name;
    double FixedHeight = 0;
    QString FontName;
};

// A layout: Model or a paper layout, with the entities it shows in drawing order.
class TCadLayout
{
public:
    QString Name;
    int TabOrder = 0;
    bool IsModel = false;
    std::vector<const TCadEntity *> Entities;
};

struct THeadVarStruct
{
    QString AcadVer; // $ACADVER, "AC1009" for R12
    int InsUnits = 0;
    QString CodePage;
    TFPoint ExtMin, ExtMax;
};

// What a load skipped: entity kinds the kit does not read, entities with coordinates that are
// not finite or too large.
struct TCadSkipCounts
{
    int UnknownEntities = 0;
    int InvalidValues = 0;
};

// The state of a walk: the transformation in force, the insert being walked (the innermost
// of Inserts), the angle of the transformation and what was skipped.
struct TCadIterate
{
    TFMatrix Matrix;
    const TCadEntity *Insert = nullptr;
    std::vector<const TCadEntity *> Inserts;
    double Angle = 0; // degrees of the X axis under Matrix, counterclockwise
    double XScale = 1, YScale = 1;
    long long Handed = 0;
    int SkippedCycles = 0;
    int SkippedDepth = 0;
    int SkippedTransforms = 0; // transformations that are not finite or too large
};

// An entity walk callback: the entity with the walk's state.
using TCadEntityProc = std::function<int(const TCadEntity &entity, TCadIterate &params)>;

// A loaded drawing: header, tables, blocks, layouts and the entities, all owned here.
class TCadDrawing
{
public:
    TCadDrawing();
    ~TCadDrawing();
    TCadDrawing(const TCadDrawing &) = delete;
    TCadDrawing &operator=(const TCadDrawing &) = delete;

private:
    // First, so that it goes last: every entity below lives in it.
    std::pmr::monotonic_buffer_resource FPool;

public:
    // A new, empty entity in this drawing's pool.
    TCadEntityPtr NewEntity();

    THeadVarStruct HeadVarStruct;
    std::vector<TCadLayer> Layers; // table order; names as written, case kept
    std::vector<TCadStyle> Styles;
    std::vector<std::unique_ptr<TCadBlock>> Blocks;
    std::vector<std::unique_ptr<TCadLayout>> Layouts; // Model first, then by tab order
    std::vector<TCadEntityPtr> Entities; // model and paper space, file order
    TCadSkipCounts Skipped;
    // Draw transformation that walks start from; the identity after loading.
    TFMatrix DrawMatrix;
    bool Stretch = false;

    // Walk parameters that start from the draw matrix.
    TCadIterate DrawParams() const;

    int LayoutsCount() const { return int(Layouts.size()); }
    const TCadLayout *GetLayout(int index) const;
    // The first layer with exactly this name, or nullptr.
    const TCadLayer *LayerByName(const QString &name) const;
    const TCadStyle *StyleByName(const QString &name) const;
    const TCadBlock *BlockByName(const QString &name) const;
    const TCadEntity *EntityByHandle(std::uint64_t handle) const;

    // The box of everything the layout shows, blocks expanded; empty for an empty layout.
    TFRect Extents(const TCadLayout &layout) const;
    // The box of one entity as Extents counts it, blocks expanded.
    TFRect EntityExtents(const TCadEntity &entity) const;
    // Fits extents into the rectangle left, top, right, bottom (top the smaller Y: plan
    // coordinates grow downwards):
    // one scale for both axes unless Stretch, Y flipped, centre on centre. Extents of zero
    // size keep scale 1 about their centre.
    TFMatrix FitMatrix(
        const TFRect &extents, double left, double top, double right, double bottom) const;

    // Walks the layout's entities in order, starting from params.Matrix. An insert-like
    // entity with a block is not handed to read; its block's entities (attribute definitions
    // left out) are walked with its
    // transformation (every cell of a multiple insert), then its attributes with the
    // transformation of the insert's parent (they are stored in place). finish is called
    // after every entity handed to read and after every walked insert. Inserts of their own
    // block or into a cycle, and nesting beyond the depth limit, are skipped and counted.
    // Raises ECadLimit when more entities than the limit would be handed out.
    void Iterate(const TCadLayout &layout, TCadIterate &params, const TCadEntityProc &read,
        const TCadEntityProc &finish) const;

    // The entity's layer within the walk's insert chain: layer "0" takes the insert's.
    QString EffectiveLayer(
        const TCadEntity &entity, const std::vector<const TCadEntity *> &inserts) const;
    // The entity's colour within the chain: by layer through the effective layer, by block
    // through the inserts; what stays unresolved is the foreground colour.
    TColor EffectiveColor(
        const TCadEntity &entity, const std::vector<const TCadEntity *> &inserts) const;

private:
    friend class TDxfReader;
    mutable QHash<std::uint64_t, const TCadEntity *> FByHandle;
    mutable bool FHandlesIndexed = false;
    QHash<QString, int> FBlockIndex;
    mutable QHash<const TCadBlock *, TFRect> FBlockExtents;
    // Blocks made for MText, not in the block table.
    std::vector<std::unique_ptr<TCadBlock>> FGeneratedBlocks;
    // The stretch of the pool's current block whose pages are ready for new entities.
    std::uintptr_t FPreparedStart = 0, FPreparedEnd = 0;
    void preparePages(std::uintptr_t at);
    TFRect blockExtents(const TCadBlock &block, std::vector<const TCadBlock *> &open) const;
    TFRect entityExtents(const TCadEntity &e, std::vector<const TCadBlock *> &open) const;
};

// Reads a DXF drawing (text or binary) from bytes; the folder is where image files are looked
// for. Raises ECadFormatError for a damaged file.
std::unique_ptr<TCadDrawing> LoadDxf(
    const QByteArray &bytes, const QString &folder = {}, const TCadProgress &progress = {});
// Reads a drawing file. DXF by content; DWG and CGM raise ECadUnsupportedFormat.
std::unique_ptr<TCadDrawing> LoadCadFile(const QString &path, const TCadProgress &progress = {});

// An image definition's path as the drawing's own: relative names and absolute names under
// folder resolve under it, a foreign absolute name by its file name; empty when the name
// leaves the folder.
QString ResolveImagePath(const QString &folder, const QString &stored);

// The picture of an image file, decoded through QImageReader; null when it cannot be read or
// holds more than the picture limit's pixels.
QImage LoadCadPicture(const QString &path);

} // namespace platform::cadkit
