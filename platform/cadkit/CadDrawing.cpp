#include "platform/cadkit/CadDrawing.h"

#include "platform/cadkit/CadBlockResource.h"
#include "platform/cadkit/CadSpareLists.h"
#include "platform/cadkit/DxfReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform::cadkit {

namespace {

constexpr double DegPerRad = 57.29577951308232;

void updateAngle(TCadIterate &params)
{
    const TFMatrix &m = params.Matrix;
    params.Angle = std::atan2(m.EX.Y, m.EX.X) * DegPerRad;
    params.XScale = Length(m.EX);
    params.YScale = Length(m.EY);
}

// Whether every component is finite and within the transformation limit.
bool usableMatrix(const TFMatrix &m)
{
    for (const TFPoint *p : { &m.EX, &m.EY, &m.EZ, &m.E0 })
        for (const double v : { p->X, p->Y, p->Z })
            if (!(std::fabs(v) <= limits::MaxTransformMagnitude))
                return false;
    return true;
}

double dot(const TFPoint &a, const TFPoint &b)
{
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

TFPoint cross(const TFPoint &a, const TFPoint &b)
{
    return { a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X };
}

} // namespace

const TCadEntityDetails &TCadEntity::defaultDetails() noexcept
{
    static const TCadEntityDetails none;
    return none;
}

TCadEntityDetails &TCadEntity::EditDetails()
{
    if (!FDetails)
        FDetails = std::make_unique<TCadEntityDetails>();
    return *FDetails;
}

TFPoint TCadEntity::ImageCorner1() const
{
    return Point;
}

TFPoint TCadEntity::ImageCorner2() const
{
    const TCadEntityDetails &d = Details();
    return Add(Point, Add(Scaled(Point1, d.Point3.X), Scaled(d.Point2, d.Point3.Y)));
}

bool TCadEntity::IsInsertLike() const
{
    return EntType == ceInsert || EntType == ceDimension || EntType == ceMText;
}

bool TCadEntity::UsesOcs() const
{
    switch (EntType) {
    case ceCircle:
    case ceArc:
    case ceText:
    case ceAttrib:
    case ceAttdef:
    case ceLWPolyline:
    case ceSolid:
    case ceTrace:
    case ceInsert:
    case ceHatch:
    case ceMPolygon:
        return true;
    case cePolyline:
        return !(Flags & (8 | 16 | 64));
    default:
        return false;
    }
}

TFMatrix TCadEntity::InsertMatrix(int col, int row) const
{
    const TCadEntityDetails &d = Details();
    const TFPoint &extrusion = d.Extrusion;
    switch (EntType) {
    case ceInsert: {
        TFMatrix m = TranslateMatrix(Scaled(Block ? Block->BasePoint : TFPoint {}, -1));
        m = MatXMat(m, ScaleMatrix(Scale));
        if (col || row)
            m = MatXMat(m, TranslateMatrix({ col * d.ColSpacing, row * d.RowSpacing, 0 }));
        m = MatXMat(m, RotateMatrix(Rotation));
        m = MatXMat(m, TranslateMatrix(Point));
        return MatXMat(m, OcsToWcsMatrix(extrusion));
    }
    case ceDimension:
        // The block stands in world coordinates, moved by the dimension's insertion point.
        return TranslateMatrix(PtXMat(d.Point2, OcsToWcsMatrix(extrusion)));
    case ceMText: {
        // The text's own frame: Z the extrusion, X the text direction (Point1, in world
        // coordinates) or the rotation in the extrusion's plane, Y across both.
        const TFMatrix ocs = OcsToWcsMatrix(extrusion);
        const TFPoint z = VecXMat({ 0, 0, 1 }, ocs);
        TFPoint x = Point1;
        x = Sub(x, Scaled(z, dot(x, z)));
        if (!(Length(x) > 1e-12)) {
            const double r = Rotation / DegPerRad;
            x = VecXMat({ std::cos(r), std::sin(r), 0 }, ocs);
        }
        x = Scaled(x, 1 / Length(x));
        TFMatrix m;
        m.EX = x;
        m.EY = cross(z, x);
        m.EZ = z;
        m.E0 = Point;
        return m;
    }
    default:
        return {};
    }
}

const std::vector<TFPoint> &TCadEntity::PolyPoints() const
{
    if (FPolyPoints)
        return *FPolyPoints;
    switch (EntType) {
    case ceLWPolyline:
    case cePolyline:
    case ceLeader:
    case ceCircle:
    case ceArc:
    case ceEllipse:
    case ceSpline:
        break;
    default: {
        // The other kinds have none.
        static const std::vector<TFPoint> none;
        return none;
    }
    }
    FPolyPoints = std::make_unique<std::vector<TFPoint>>();
    const TCadEntity &e = *this;
    const TCadEntityDetails &d = Details();
    std::vector<TFPoint> &out = *FPolyPoints;
    auto fromVertices = [&](bool closed) {
        out.clear();
        const std::size_t n = e.Vertices.size();
        if (n == 0)
            return;
        out.push_back(e.Vertices[0].Point);
        for (std::size_t i = 1; i < n; ++i)
            AppendBulgeSegment(
                out, e.Vertices[i - 1].Point, e.Vertices[i].Point, e.Vertices[i - 1].Bulge);
        if (closed && n > 1)
            AppendBulgeSegment(
                out, e.Vertices[n - 1].Point, e.Vertices[0].Point, e.Vertices[n - 1].Bulge);
    };
    switch (e.EntType) {
    case ceLWPolyline:
    case cePolyline:
        fromVertices(e.Flags & 1);
        break;
    case ceLeader:
        out.clear();
        for (const TCadVertex &v : e.Vertices)
            out.push_back(v.Point);
        break;
    case ceCircle:
        out = ArcPoints(e.Point, e.Radius, 0, 360);
        break;
    case ceArc:
        out = ArcPoints(e.Point, e.Radius, e.StartAngle, e.EndAngle);
        break;
    case ceEllipse:
        out = EllipsePoints(e.Point, e.Point1, d.Ratio, d.StartParam, d.EndParam);
        break;
    case ceSpline:
        out = SplinePoints(d.Degree, d.Knots, d.Controls, d.Weights);
        if (out.empty())
            out = !d.FitPoints.empty() ? d.FitPoints : d.Controls;
        break;
    default:
        break;
    }
    return *FPolyPoints;
}

void TCadEntityDelete::operator()(TCadEntity *entity) const noexcept
{
    entity->~TCadEntity();
}

TCadDrawing::TCadDrawing()
    : FPool(64 * 1024, CadBlockResource())
{
}

TCadEntityPtr TCadDrawing::NewEntity()
{
    void *memory = FPool.allocate(sizeof(TCadEntity), alignof(TCadEntity));
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(memory);
    if (at < FPreparedStart || at + sizeof(TCadEntity) > FPreparedEnd)
        preparePages(at);
#endif
    // The pool hands out records one after the other: the next one's lines are fetched for
    // writing while this one is filled. A hint only, which never faults, also past the pool's
    // block (so the address is made as a number).
    const std::uintptr_t next = reinterpret_cast<std::uintptr_t>(memory) + sizeof(TCadEntity);
    for (std::size_t line = 0; line < sizeof(TCadEntity); line += 64)
        __builtin_prefetch(reinterpret_cast<const void *>(next + line), 1, 3);
    return TCadEntityPtr(new (memory) TCadEntity);
}
void TCadDrawing::preparePages(std::uintptr_t at)
{
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
    // The pages of a mapped block are made ready a stretch at a time, ahead of the records: one
    // call for the stretch instead of a fault per page where the system gives no huge page.
    // The stretch stays small enough for the cleared pages to be in the cache when the
    // records are written.
    constexpr std::uintptr_t Page = 4096, Stretch = 256 * 1024;
    const TMappedBlock block = LastMappedBlock();
    if (at < block.Start || at >= block.End) {
        // Not in a mapped block: the heap's pages come as they are.
        FPreparedStart = FPreparedEnd = 0;
        return;
    }
    if (block.Reused && at >= block.Start && at < block.Ready) {
        // The pages the block's last drawing used are in place: asking for them again would
        // only walk them. Past them, the pages are made ready as in a new block.
        FPreparedStart = block.Start;
        FPreparedEnd = block.Ready;
        if (at + sizeof(TCadEntity) <= FPreparedEnd)
            return;
    }
    const std::uintptr_t page = at / Page * Page;
    const std::uintptr_t from
        = at >= FPreparedStart && at < FPreparedEnd && FPreparedEnd > page ? FPreparedEnd : page;
    const std::uintptr_t to = std::min(block.End, page + Stretch);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
    FPreparedStart = page;
    FPreparedEnd = to;
    NoteReadyPages(to);
#else
    (void)at;
#endif
}

TCadDrawing::~TCadDrawing()
{
    // The entities go in file order, which is the order of their records in the pool. A few
    // places ahead, a record's lines and the heap blocks its vertices and text own are fetched
    // while the entity in hand is destroyed: the drawing's end then waits on no memory.
    const std::size_t n = Entities.size();
    constexpr std::size_t RecordAhead = 12, HeapAhead = 6;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + RecordAhead < n) {
            // The members that own memory stand together from EntName to the record's end;
            // their addresses are made without reading the record.
            const TCadEntity *ahead = Entities[i + RecordAhead].get();
            const auto *end = reinterpret_cast<const char *>(ahead + 1);
            for (auto *line = reinterpret_cast<const char *>(&ahead->EntName); line < end;
                 line += 64)
                __builtin_prefetch(line, 1, 1);
            __builtin_prefetch(end - 1, 1, 1);
        }
        if (i + HeapAhead < n) {
            const TCadEntity &next = *Entities[i + HeapAhead];
            // Where the heap keeps a block's size, and the block that follows it.
            if (const TCadVertex *v = next.Vertices.data()) {
                // A hint only: the address ahead of the block is made as a number.
                const std::uintptr_t block = reinterpret_cast<std::uintptr_t>(v);
                __builtin_prefetch(reinterpret_cast<const void *>(block - 16), 1, 1);
                __builtin_prefetch(v + next.Vertices.capacity(), 1, 1);
            }
            if (!next.Text.isNull())
                __builtin_prefetch(next.Text.constData(), 0, 1);
        }
        Entities[i].reset();
    }
    KeepSpareList(Entities);
    if (!Layouts.empty() && Layouts.front()->IsModel)
        KeepSpareList(Layouts.front()->Entities);
}

TCadIterate TCadDrawing::DrawParams() const
{
    TCadIterate params;
    params.Matrix = DrawMatrix;
    updateAngle(params);
    return params;
}

const TCadLayout *TCadDrawing::GetLayout(int index) const
{
    return index >= 0 && index < LayoutsCount() ? Layouts[std::size_t(index)].get() : nullptr;
}

const TCadLayer *TCadDrawing::LayerByName(const QString &name) const
{
    for (const TCadLayer &l : Layers)
        if (l.Name == name)
            return &l;
    return nullptr;
}

const TCadStyle *TCadDrawing::StyleByName(const QString &name) const
{
    for (const TCadStyle &s : Styles)
        if (s.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const TCadBlock *TCadDrawing::BlockByName(const QString &name) const
{
    const auto it = FBlockIndex.constFind(name);
    if (it != FBlockIndex.constEnd())
        return Blocks[std::size_t(*it)].get();
    // Writers differ in the case of block names in references.
    for (const auto &b : Blocks)
        if (b->Name.compare(name, Qt::CaseInsensitive) == 0)
            return b.get();
    return nullptr;
}

const TCadEntity *TCadDrawing::EntityByHandle(std::uint64_t handle) const
{
    if (!FHandlesIndexed) {
        FHandlesIndexed = true;
        auto index = [&](const std::vector<TCadEntityPtr> &list) {
            for (const auto &e : list) {
                if (e->Handle)
                    FByHandle.insert(e->Handle, e.get());
                for (const auto &a : e->Attribs)
                    if (a->Handle)
                        FByHandle.insert(a->Handle, a.get());
            }
        };
        index(Entities);
        for (const auto &b : Blocks)
            index(b->Entities);
        for (const auto &b : FGeneratedBlocks)
            index(b->Entities);
    }
    return FByHandle.value(handle, nullptr);
}

QString TCadDrawing::EffectiveLayer(
    const TCadEntity &entity, const std::vector<const TCadEntity *> &inserts) const
{
    QString layer = entity.Layer;
    for (std::size_t i = inserts.size(); i > 0 && layer == QLatin1String("0"); --i)
        layer = inserts[i - 1]->Layer;
    return layer;
}

TColor TCadDrawing::EffectiveColor(
    const TCadEntity &entity, const std::vector<const TCadEntity *> &inserts) const
{
    const TCadEntity *current = &entity;
    std::size_t level = inserts.size();
    for (;;) {
        const TColor c = current->Color;
        if (c == clCadByLayer) {
            const std::vector<const TCadEntity *> chain(
                inserts.begin(), inserts.begin() + long(level));
            const TCadLayer *layer = LayerByName(EffectiveLayer(*current, chain));
            return layer ? layer->Color : clCadForeground;
        }
        if (c != clCadByBlock)
            return c;
        if (level == 0)
            return clCadForeground;
        current = inserts[--level];
    }
}

TFMatrix TCadDrawing::FitMatrix(
    const TFRect &extents, double left, double top, double right, double bottom) const
{
    const double ew = extents.Width(), eh = extents.Height();
    const double dw = std::fabs(right - left), dh = std::fabs(bottom - top);
    double sx = ew > 0 ? dw / ew : 0, sy = eh > 0 ? dh / eh : 0;
    if (ew <= 0 && eh <= 0)
        sx = sy = 1;
    else if (ew <= 0)
        sx = sy;
    else if (eh <= 0)
        sy = sx;
    if (!Stretch)
        sx = sy = std::min(sx, sy);
    // Extents too small to divide by fit like a point.
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx > limits::MaxTransformMagnitude
        || sy > limits::MaxTransformMagnitude)
        sx = sy = 1;
    const double ecx = (extents.Left + extents.Right) / 2, ecy = (extents.Top + extents.Bottom) / 2;
    const double dcx = (left + right) / 2, dcy = (top + bottom) / 2;
    TFMatrix m;
    m.EX = { sx, 0, 0 };
    m.EY = { 0, -sy, 0 };
    m.EZ = { 0, 0, std::min(sx, sy) };
    m.E0 = { dcx - sx * ecx, dcy + sy * ecy, 0 };
    return m;
}

namespace {

struct Walker
{
    const TCadDrawing &Drawing;
    TCadIterate &Params;
    const TCadEntityProc &Read;
    const TCadEntityProc &Finish;
    std::vector<const TCadBlock *> Open;

    void count()
    {
        if (++Params.Handed > limits::MaxWalkEntities)
            throw ECadLimit(QStringLiteral("The drawing expands to more than %1 entities.")
                                .arg(limits::MaxWalkEntities));
    }

    void hand(const TCadEntity &e)
    {
        count();
        if (Read)
            Read(e, Params);
        if (Finish)
            Finish(e, Params);
    }

    void walk(const TCadEntity &e)
    {
        if (!(e.IsInsertLike() && e.Block)) {
            hand(e);
            return;
        }
        if (std::find(Open.begin(), Open.end(), e.Block) != Open.end()) {
            ++Params.SkippedCycles;
            return;
        }
        if (int(Open.size()) >= limits::MaxInsertDepth) {
            ++Params.SkippedDepth;
            return;
        }
        const TFMatrix saved = Params.Matrix;
        const TCadEntity *savedInsert = Params.Insert;
        const int cols = e.EntType == ceInsert ? std::max(1, e.Details().ColCount) : 1;
        const int rows = e.EntType == ceInsert ? std::max(1, e.Details().RowCount) : 1;
        // The cells move linearly: when the two far corner cells are usable, all are.
        if (!usableMatrix(MatXMat(e.InsertMatrix(0, 0), saved))
            || !usableMatrix(MatXMat(e.InsertMatrix(cols - 1, rows - 1), saved))) {
            ++Params.SkippedTransforms;
            return;
        }
        Open.push_back(e.Block);
        Params.Inserts.push_back(&e);
        Params.Insert = &e;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                if ((long long)cols * rows > 1)
                    count();
                Params.Matrix = MatXMat(e.InsertMatrix(c, r), saved);
                updateAngle(Params);
                // Attribute definitions show in the block's own drawing, not in its inserts.
                for (const auto &inner : e.Block->Entities)
                    if (inner->EntType != ceAttdef)
                        walk(*inner);
            }
        Open.pop_back();
        // Attributes are stored where they stand.
        Params.Matrix = saved;
        updateAngle(Params);
        for (const auto &a : e.Attribs)
            hand(*a);
        if (Finish)
            Finish(e, Params);
        Params.Inserts.pop_back();
        Params.Insert = savedInsert;
    }
};

} // namespace

void TCadDrawing::Iterate(const TCadLayout &layout, TCadIterate &params, const TCadEntityProc &read,
    const TCadEntityProc &finish) const
{
    Walker walker { *this, params, read, finish, {} };
    params.Insert = nullptr;
    params.Inserts.clear();
    params.Handed = 0;
    updateAngle(params);
    const TFMatrix start = params.Matrix;
    for (const TCadEntity *e : layout.Entities)
        walker.walk(*e);
    params.Matrix = start;
    updateAngle(params);
}

std::unique_ptr<TCadDrawing> LoadDxf(
    const QByteArray &bytes, const QString &folder, const TCadProgress &progress)
{
    TDxfReader reader(bytes, folder, progress);
    return reader.Read();
}

std::unique_ptr<TCadDrawing> LoadCadFile(const QString &path, const TCadProgress &progress)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("dwg"))
        throw ECadUnsupportedFormat(QStringLiteral("DWG drawings cannot be read: %1").arg(path));
    if (suffix == QLatin1String("cgm"))
        throw ECadUnsupportedFormat(QStringLiteral("CGM drawings cannot be read: %1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ECadFormatError(QStringLiteral("The drawing cannot be opened: %1").arg(path));
    const QByteArray bytes = file.readAll();
    // A DWG file under another name starts with its version.
    if (bytes.startsWith("AC10") || bytes.startsWith("AC1."))
        throw ECadUnsupportedFormat(QStringLiteral("DWG drawings cannot be read: %1").arg(path));
    return LoadDxf(bytes, QFileInfo(path).absolutePath(), progress);
}

QString ResolveImagePath(const QString &folder, const QString &stored)
{
    if (folder.isEmpty() || stored.trimmed().isEmpty())
        return {};
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    QString s = stored.trimmed();
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool drive = s.size() >= 2 && s[1] == QLatin1Char(':') && s[0].isLetter();
    const bool absolute = drive || s.startsWith(QLatin1Char('/'));
    auto inside = [&](const QString &p) { return p.startsWith(root + QLatin1Char('/')); };
    if (absolute) {
        const QString cleaned = QDir::cleanPath(s);
        if (!drive && inside(cleaned))
            return cleaned;
        const QString name = cleaned.section(QLatin1Char('/'), -1);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return {};
        return root + QLatin1Char('/') + name;
    }
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + s);
    return inside(joined) ? joined : QString();
}

QImage LoadCadPicture(const QString &path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > limits::MaxPicturePixels)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace platform::cadkit
