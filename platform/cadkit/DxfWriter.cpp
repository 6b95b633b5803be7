/*
 * Turns a CAD drawing into a text DXF file, a sequence of group code lines and value lines. A byte
 * buffer formats the groups and can hand its content to a device in chunks, while a writer above
 * it walks the drawing and emits header, classes, tables, blocks, entities and objects in that
 * order. The writer works either over a complete drawing at once or on entities handed over one by
 * one, which go to a temporary file first and are copied into the middle of the result at the end.
 * Handles come from one rising counter, some before writing starts so that sections can refer
 * forward; the header's seed is patched in last. The public classes at the end wrap this and
 * replace the target file only after a complete write.
 */
#include "platform/cadkit/DxfWriter.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include <unistd.h>

namespace platform::cadkit {

namespace {

// Hundredths of a millimetre in ascending order; DxfLineWeight picks the nearest entry, and on a
// tie its strict comparison keeps the smaller one.
constexpr std::array<int, 24> standardWeights { 0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60,
    70, 80, 90, 100, 106, 120, 140, 158, 200, 211 };

// A name or text without line breaks and control characters.
QString plainValue(const QString &AText)
{
    QString out = AText;
    // Characters are replaced one for one, so the length stays the same. A line break left in a
    // value would end its line early and make a reader take the rest for a group code.
    for (QChar &c : out)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return out;
}

// MText content: backslashes kept literal; CR LF, CR and LF become paragraph breaks.
QString mtextValue(const QString &AText)
{
    QString t = AText;
    // The pair must go first: with the single CR replaced before it, a CR LF would turn into two
    // paragraph breaks.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString out;
    out.reserve(t.size() + 8);
    for (const QChar c : t) {
        if (c == QLatin1Char('\n'))
            out += QLatin1String("\\P");
        else if (c.unicode() < 0x20)
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

// The lines of the group codes below 1000: the code right-aligned in three columns and the
// line end.
constexpr auto codeLines = [] {
    // Built at compile time, so code() copies four ready bytes. Code 5 gives two blanks, the 5 and
    // the line end; 62 gives one blank before it; 370 has none.
    std::array<std::array<char, 4>, 1000> lines {};
    for (int c = 0; c < 1000; ++c)
        lines[std::size_t(c)] = { c >= 100 ? char('0' + c / 100) : ' ',
            c >= 10 ? char('0' + c / 10 % 10) : ' ', char('0' + c % 10), '\n' };
    return lines;
}();

// The output buffer. The size of FBuffer is its usable capacity and Used marks the end of the real
// content, so appending is a bounds check and a copy. Written() is the absolute position in the
// output whether or not part of it has already gone to the sink.
class TOut
{
public:
    // Where the bytes go when they are written to a file: they are handed on chunk by chunk,
    // so that a large drawing never lies in memory as a whole.
    QIODevice *Sink = nullptr;
    // Together with Used this gives absolute positions, so whatever puts bytes into the sink must
    // also count them here; patch() relies on it to tell written bytes from buffered ones.
    qint64 Spilled = 0; // bytes handed to the sink so far
    static constexpr qsizetype ChunkSize = qsizetype(1) << 20;

    // The bytes gathered since the last chunk; the buffer is larger, its tail unused.
    qsizetype Used = 0;
    qint64 Written() const { return Spilled + Used; }

    // Resizes instead of reserving capacity, because the code writes through FData up to
    // FBuffer.size(). The resize may move the bytes, so FData is fetched anew and a pointer got
    // from room() earlier is no longer valid.
    void reserve(qsizetype ABytes)
    {
        if (ABytes > FBuffer.size()) {
            FBuffer.resize(ABytes);
            FData = FBuffer.data();
        }
    }
    // The bytes gathered, taken out of the writer.
    QByteArray take()
    {
        // Cuts off the unused tail, so that the array returned is exactly the bytes written.
        FBuffer.resize(Used);
        FData = nullptr;
        Used = 0;
        return std::move(FBuffer);
    }

    // Hands the bytes gathered so far to the sink once they fill a chunk.
    void spill(bool AAll = false)
    {
        // Without a sink this does nothing and the output stays in memory. A chunk can come out
        // longer than ChunkSize, since the check runs between entities and not inside one.
        if (!Sink || Used == 0 || (!AAll && Used < ChunkSize))
            return;
        // A short write counts as a failure, and the buffer is then left as it was.
        if (Sink->write(FData, Used) != Used)
            throw ECadError(Sink->errorString());
        Spilled += Used;
        Used = 0;
    }
    // Appends everything written into AOther: the file it wrote into from its start, or its
    // bytes in memory.
    void append(TOut &AOther)
    {
        // Brings a file source completely into its device first. A source without a sink keeps its
        // bytes in memory and is taken over by put() at the end.
        AOther.spill(true);
        auto *source = qobject_cast<QFileDevice *>(AOther.Sink);
        auto *target = qobject_cast<QFileDevice *>(Sink);
        if (source && target) {
            spill(true);
            // The kernel copy works on the file descriptors, past the buffers of the Qt devices.
            // Both must be flushed before it, or bytes still held there would be missing or land
            // in the wrong place.
            if (!source->flush() || !target->flush())
                throw ECadError(target->errorString());
            const qint64 size = AOther.Spilled;
            loff_t in = 0, at = loff_t(target->pos());
            // Within the kernel where it can, without a copy through this process.
            while (in < size) {
                // Reads and writes at the offsets in and at and advances them, leaving the
                // descriptors' own positions alone. It may copy less than asked for, hence the
                // loop.
                const ssize_t n = copy_file_range(
                    source->handle(), &in, target->handle(), &at, std::size_t(size - in), 0);
                // An error or no progress is no failure here: the loop below carries on from the
                // offset reached.
                if (n <= 0)
                    break;
            }
            // The Qt devices know nothing of the kernel copy, so both are set to where it stopped.
            // After a complete copy this leaves the target at its new end, ready for the next
            // spill.
            if (!target->seek(at) || !source->seek(in))
                throw ECadError(target->errorString());
            QByteArray chunk(ChunkSize, Qt::Uninitialized);
            while (in < size) {
                const qint64 n
                    = source->read(chunk.data(), std::min<qint64>(chunk.size(), size - in));
                if (n <= 0 || target->write(chunk.constData(), n) != n)
                    throw ECadError(target->errorString());
                in += n;
            }
            // The copied bytes went past this buffer, so they are counted here; without that,
            // Written() and patch() would work with positions that are too low.
            Spilled += size;
            return;
        }
        put(AOther.FData, AOther.Used);
    }
    // Overwrites bytes already written at the absolute position AAt of the output.
    void patch(qint64 AAt, const char *AData, qsizetype ALength)
    {
        // Example: with Spilled at 0 a patch at 300 goes to FData + 300; once the first chunk is
        // out, the same position lies in the sink and takes the path below. The range must have
        // been written before, as nothing is extended here.
        if (AAt >= Spilled) {
            std::memcpy(FData + (AAt - Spilled), AData, std::size_t(ALength));
            return;
        }
        // With the buffer emptied, the sink's position is the end of the output. It is restored
        // after the overwrite so that later chunks are appended and do not run over the patched
        // place.
        spill(true);
        const qint64 end = Sink->pos();
        if (!Sink->seek(AAt) || Sink->write(AData, ALength) != ALength || !Sink->seek(end))
            throw ECadError(Sink->errorString());
    }

    void put(const char *AData, qsizetype ALength)
    {
        if (FBuffer.size() - Used < ALength)
            grow(ALength);
        std::memcpy(FData + Used, AData, std::size_t(ALength));
        Used += ALength;
    }
    void put(char AChar)
    {
        if (FBuffer.size() == Used)
            grow(1);
        FData[Used++] = AChar;
    }

    // The group code right-aligned in three columns and its line end.
    void code(int ACode)
    {
        // This range is a table copy of fixed length. Codes outside it are printed without
        // padding.
        if (ACode >= 0 && ACode < 1000) {
            std::memcpy(room(4), codeLines[std::size_t(ACode)].data(), 4);
            Used += 4;
            return;
        }
        char buffer[16];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, ACode);
        put(buffer, qsizetype(r.ptr - buffer));
        put('\n');
    }
    // Writes the value as it is, so it must hold no line breaks; text from the drawing goes
    // through S or is cleaned by the caller first.
    void G(int ACode, const QByteArray &AValue)
    {
        code(ACode);
        put(AValue.constData(), AValue.size());
        put('\n');
    }
    void G(int ACode, const char *AValue)
    {
        code(ACode);
        put(AValue, qsizetype(std::strlen(AValue)));
        put('\n');
    }
    // The overload for text from the drawing: control characters become blanks before the
    // conversion to UTF-8. The overload for C strings does no such cleaning and is used here with
    // fixed texts.
    void S(int ACode, const QString &AValue) { G(ACode, plainValue(AValue).toUtf8()); }
    void S(int ACode, const char *AValue) { G(ACode, AValue); }
    // Room for ALength more bytes at FData + Used.
    char *room(qsizetype ALength)
    {
        // The room is not counted as used: the caller writes at the pointer returned and then
        // raises Used by what it really wrote. The pointer holds until the next call that may grow
        // the buffer.
        if (FBuffer.size() - Used < ALength)
            grow(ALength);
        return FData + Used;
    }
    void I(int ACode, long long AValue)
    {
        code(ACode);
        // A 64-bit integer needs at most 20 characters with its sign, so 24 bytes hold it and the
        // line end.
        char *const start = room(24);
        const auto r = std::to_chars(start, start + 23, AValue);
        *r.ptr = '\n';
        Used += qsizetype(r.ptr + 1 - start);
    }
    // Numbers in the shortest form that reads back exactly; not a number, infinities and
    // minus zero as zero. Formatted in place: a drawing holds millions of them.
    void R(int ACode, double AValue)
    {
        code(ACode);
        // Minus zero compares equal to zero, so the assignment also drops its sign.
        if (!std::isfinite(AValue) || AValue == 0)
            AValue = 0;
        // Covers the fixed copy of a whole 40-byte cache text below, not just the characters that
        // count.
        char *const start = room(40);
        // Whole numbers of up to five digits, zero above all, print as their integer does.
        if (AValue > -100000 && AValue < 100000) {
            // The range test before it makes the conversion to int well defined. A value of 12
            // passes the comparison and gives 12.0 and the line end, five bytes; 12.5 truncates to
            // 12, differs and goes on to the cache.
            const int whole = int(AValue);
            if (double(whole) == AValue) {
                char *end = std::to_chars(start, start + 32, whole).ptr;
                *end++ = '.';
                *end++ = '0';
                *end++ = '\n';
                Used += qsizetype(end - start);
                return;
            }
        }
        // A drawing repeats its coordinates (an outline and its fill, the ends of joined
        // lines): the text of a value seen lately is copied instead of searched for again.
        std::uint64_t bits;
        std::memcpy(&bits, &AValue, sizeof bits);
        // The multiplication spreads the bits of the value into the top 12 bits of the product,
        // which choose one of 4096 slots.
        TNumberText &slot = FNumbers[(bits * 0x9E3779B97F4A7C15ull) >> (64 - NumberSlotBits)];
        // Two values can share a slot, so the full bits are compared and the later value replaces
        // the earlier one. A collision costs a new conversion and cannot yield another number's
        // text.
        if (slot.Length == 0 || slot.Bits != bits) {
            // The shortest form of a double takes at most 24 characters; with a point, a zero and
            // the line end it still fits the 40 bytes of Text.
            const auto r = std::to_chars(slot.Text, slot.Text + 32, AValue);
            char *end = r.ptr;
            bool plain = true;
            for (const char *c = slot.Text; c != end; ++c)
                if (*c == '.' || *c == 'e') {
                    plain = false;
                    break;
                }
            // Real values always carry a point or an exponent: 123456 comes out of to_chars as
            // bare digits and becomes 123456.0, while 1e+05 stays as it is.
            if (plain) {
                *end++ = '.';
                *end++ = '0';
            }
            *end++ = '\n';
            slot.Bits = bits;
            slot.Length = std::uint8_t(end - slot.Text);
        }
        // Copying a constant 40 bytes is cheaper than a copy of variable length. Used moves on by
        // slot.Length only, so the surplus bytes are overwritten by what follows.
        std::memcpy(start, slot.Text, sizeof slot.Text);
        Used += slot.Length;
    }
    void H(int ACode, std::uint64_t AHandle)
    {
        code(ACode);
        char *const start = room(24);
        // to_chars gives lower-case hexadecimal, which the loop raises: 255 becomes ff and then
        // FF. A zero handle is written as 0 and stands for no object.
        const auto r = std::to_chars(start, start + 23, AHandle, 16);
        for (char *c = start; c != r.ptr; ++c)
            if (*c >= 'a')
                *c = char(*c - 'a' + 'A');
        *r.ptr = '\n';
        Used += qsizetype(r.ptr + 1 - start);
    }
    // The codes of Y and Z follow from that of X: 10 gives 10, 20 and 30, and 210 gives 210, 220
    // and 230. AZ is false for groups that are defined in the plane.
    void P(int ACode, const TFPoint &APoint, bool AZ = true)
    {
        R(ACode, APoint.X);
        R(ACode + 10, APoint.Y);
        if (AZ)
            R(ACode + 20, APoint.Z);
    }

private:
    QByteArray FBuffer;
    // Kept equal to FBuffer.data() by reserve() and cleared by take(); any other change to
    // FBuffer's storage would have to renew it.
    char *FData = nullptr;
    // The texts of values written lately, by a hash of their bits; each ends in its line end.
    struct TNumberText
    {
        std::uint64_t Bits = 0;
        std::uint8_t Length = 0; // 0: empty
        char Text[40] {};
    };
    // The table of 4096 slots lives on the heap, as each TOut owns one and the object itself would
    // otherwise grow by some 200 KB.
    static constexpr int NumberSlotBits = 12;
    std::unique_ptr<TNumberText[]> FNumbers
        = std::make_unique<TNumberText[]>(std::size_t(1) << NumberSlotBits);

    void grow(qsizetype AMore)
    {
        // Doubling keeps the total cost of copying in proportion to the output. Example: 65536
        // bytes with 65530 used and 24 more asked for grow to 131072, since the 65554 needed are
        // less than the doubled size.
        reserve(std::max<qsizetype>({ FBuffer.size() * 2, Used + AMore, 64 * 1024 }));
    }
};

// A row of the layer table to be written. Layer is null only for layer 0 when the drawing does not
// define it; tables() then uses default properties.
struct TLayerEntry
{
    QString Name;
    const TCadLayer *Layer = nullptr;
};

// Writes one output per object, because handles, layers, styles and pictures pile up in its
// members. Run does the whole job for a complete drawing; Begin, Add and End do it in steps and
// share the section methods with Run.
class TWriter
{
public:
    TWriter(const TCadDrawing &ADrawing,
        const std::unordered_map<const TCadEntity *, TDxfEntityExtras> &AExtras,
        const std::vector<TDxfEntityExtras> &AExtrasByPlace)
        : d(ADrawing)
        , extras(AExtras)
        , extrasByPlace(AExtrasByPlace)
    {
    }

    // The whole drawing; with a sink it is written there and nothing is returned.
    QByteArray Run(QIODevice *ASink = nullptr);

    // Entities handed over one by one: Begin before the first, with the drawing's layers
    // complete; each written at once into the file ASpill; End writes the file into ASink
    // around them.
    void Begin(QIODevice *ASpill);
    void Add(const TCadEntity &e, const TDxfEntityExtras *AExtras);
    void End(QIODevice *ASink);

private:
    // These three are references, and the lists below keep pointers into the drawing: its layers
    // and entities must stay where they are while the writer uses them.
    const TCadDrawing &d;
    const std::unordered_map<const TCadEntity *, TDxfEntityExtras> &extras;
    const std::vector<TDxfEntityExtras> &extrasByPlace;
    TOut out;
    // The entity section while entities are handed over one by one.
    TOut ents;
    // The output that the section methods write to. It points at out except while Add writes an
    // entity into ents.
    TOut *o = &out;
    // Starts at 1, as 0 is written where an object has no owner.
    std::uint64_t nextHandle = 1;
    std::uint64_t newHandle() { return nextHandle++; }

    // Handles given out before anything is written, so that tables and objects can refer
    // to each other.
    std::uint64_t hBlockRecordTable = 0, hModelRecord = 0, hPaperRecord = 0;
    std::uint64_t hModelBlock = 0, hModelEnd = 0, hPaperBlock = 0, hPaperEnd = 0;
    std::uint64_t hRootDict = 0, hGroupDict = 0, hLayoutDict = 0, hModelLayout = 0,
                  hPaperLayout = 0, hImageDict = 0, hRasterVars = 0;
    // Set by tables() when it writes the STYLE records, and needed by the DIMSTYLE record that
    // comes after them.
    std::uint64_t hStandardStyle = 0;
    std::vector<TLayerEntry> layers;
    QHash<QString, int> layerIndex; // lower-case name -> entry
    std::vector<QString> styles;
    // A picture with what its definition needs: the entity may be gone when the objects are
    // written.
    struct TImage
    {
        // Null when entities are handed over one by one, as the entity need not live beyond its
        // Add; what objects() needs is copied into the other fields.
        const TCadEntity *Entity;
        std::uint64_t Handle, Def, Reactor;
        QString File;
        TFPoint Size;
    };
    std::vector<TImage> images;
    // The styles of the MTexts handed over, first use first.
    std::vector<QString> mtextStyles;
    std::vector<const TCadEntity *> entities;
    std::vector<const TDxfEntityExtras *> entityExtras; // beside entities
    const TDxfEntityExtras *currentExtras = nullptr; // of the entity being written
    qint64 seedAt = 0; // where the header's handle seed goes, from the output's start

    QString layerOf(const QString &AName) const;
    // The table name of an entity's layer as written, looked up once per name.
    const QByteArray &layerBytesOf(const QString &AName);
    // Keyed by the name as the entity spells it, so two spellings of one layer have two entries
    // with the same bytes.
    QHash<QString, QByteArray> layerBytes;
    QString lastLayerName;
    // Optional, so that an entity with an empty layer name does not match the still empty
    // lastLayerName on the first call.
    std::optional<QByteArray> lastLayerBytes; // of lastLayerName
    // The extras of the drawing's entity at APlace.
    const TDxfEntityExtras *extrasOf(const TCadEntity &e, std::size_t APlace) const
    {
        // Extras set for the entity itself win over those given by place. APlace counts in the
        // drawing's full entity list, including entities that are not written.
        if (!extras.empty())
            if (const auto it = extras.find(&e); it != extras.end())
                return &it->second;
        return APlace < extrasByPlace.size() ? &extrasByPlace[APlace] : nullptr;
    }
    static bool writable(const TCadEntity &e);

    void collect();
    void collectLayers();
    void collectStyles();
    void addStyle(std::vector<QString> &AInto, const QString &AName) const;
    void assignFixedHandles();
    void header();
    void classes();
    void tables();
    void tableHead(const char *AName, std::uint64_t AHandle, int ACount);
    void blocks();
    void entitySection();
    void entity(const TCadEntity &e, std::uint64_t AHandle, const TImage *AImage);
    void common(
        const TCadEntity &e, const char *AType, std::uint64_t AHandle, const TImage *AImage);
    void hatch(const TCadEntity &e);
    void writeEdge(const TCadEdge &AEdge);
    void objects();
    void tail();
};

// A name without a table entry falls back to layer 0, so an entity never refers to a layer that
// the table lacks. The lookup ignores case and returns the spelling used in the table.
QString TWriter::layerOf(const QString &AName) const
{
    const int i = layerIndex.value(AName.toLower(), -1);
    return i < 0 ? QStringLiteral("0") : layers[std::size_t(i)].Name;
}

// The result refers to a member that the next call may overwrite, so it is to be used before that.
const QByteArray &TWriter::layerBytesOf(const QString &AName)
{
    // Entities come in runs of one layer.
    if (lastLayerBytes && AName == lastLayerName)
        return *lastLayerBytes;
    auto it = layerBytes.constFind(AName);
    if (it == layerBytes.cend())
        it = layerBytes.insert(AName, plainValue(layerOf(AName)).toUtf8());
    lastLayerName = AName;
    lastLayerBytes = *it;
    return *lastLayerBytes;
}

// Decides what reaches the file, in both ways of writing. entity() relies on it and does not check
// again: paper space entities, unknown kinds and shapes with missing parts stop here.
bool TWriter::writable(const TCadEntity &e)
{
    if (e.PaperSpace)
        return false;
    switch (e.EntType) {
    case ceLine:
    case ceCircle:
    case ceEllipse:
    case ceMText:
    case ceImageEnt:
        return true;
    case ceLWPolyline:
    case cePolyline:
        return !e.Vertices.empty();
    case ceSpline:
        // A spline needs more control points than its degree and exactly one knot per control
        // point plus degree + 1: degree 3 with 4 points takes 8 knots. Weights are either absent
        // or one per point, which lets entity() index them without a check.
        return e.Details().Degree >= 1
            && e.Details().Controls.size() > std::size_t(e.Details().Degree)
            && e.Details().Knots.size()
            == e.Details().Controls.size() + std::size_t(e.Details().Degree) + 1
            && (e.Details().Weights.empty()
                || e.Details().Weights.size() == e.Details().Controls.size());
    case ceHatch:
        return !e.Details().Paths.empty();
    default:
        return false;
    }
}

// Layer 0 is put first whether or not the drawing has it, since layerOf falls back to it.
void TWriter::collectLayers()
{
    layers.push_back({ QStringLiteral("0"), nullptr });
    layerIndex.insert(QStringLiteral("0"), 0);
    for (const TCadLayer &l : d.Layers) {
        const QString name = plainValue(l.Name);
        const QString key = name.toLower();
        if (name.isEmpty())
            continue;
        const auto it = layerIndex.constFind(key);
        // Names that differ in case alone are one layer, and the first definition counts: after
        // Walls, a later WALLS is dropped and entities on either are written to Walls. The entry
        // made above for layer 0 has no definition yet and takes the first one found.
        if (it != layerIndex.cend()) {
            if (!layers[std::size_t(*it)].Layer)
                layers[std::size_t(*it)].Layer = &l;
            continue;
        }
        layerIndex.insert(key, int(layers.size()));
        layers.push_back({ name, &l });
    }
}

void TWriter::addStyle(std::vector<QString> &AInto, const QString &AName) const
{
    const QString name = plainValue(AName);
    // Standard is left out because tables() writes that record itself, in front of these.
    if (name.isEmpty() || name.compare(QLatin1String("Standard"), Qt::CaseInsensitive) == 0)
        return;
    if (std::none_of(AInto.begin(), AInto.end(),
            [&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; }))
        AInto.push_back(name);
}

// The drawing's styles, then those only MTexts name.
void TWriter::collectStyles()
{
    // These go in first, so where an MText spells a style in another case the drawing's spelling
    // stays.
    for (const TCadStyle &s : d.Styles)
        addStyle(styles, s.Name);
    for (const QString &name : mtextStyles)
        addStyle(styles, name);
}

void TWriter::collect()
{
    collectLayers();
    for (std::size_t place = 0; place < d.Entities.size(); ++place) {
        const TCadEntityPtr &e = d.Entities[place];
        if (!writable(*e))
            continue;
        entities.push_back(e.get());
        // Looked up by the place in the drawing, which runs ahead of the place in entities once
        // something has been skipped.
        entityExtras.push_back(extrasOf(*e, place));
        if (e->EntType == ceMText)
            addStyle(mtextStyles, e->Style);
    }
    collectStyles();
}

// Both ways of writing call this before handing out any other handle, so these 14 take 1 to 14 and
// the first entity gets 15, written as F.
void TWriter::assignFixedHandles()
{
    hBlockRecordTable = newHandle();
    hModelRecord = newHandle();
    hPaperRecord = newHandle();
    hModelBlock = newHandle();
    hModelEnd = newHandle();
    hPaperBlock = newHandle();
    hPaperEnd = newHandle();
    hRootDict = newHandle();
    hGroupDict = newHandle();
    hLayoutDict = newHandle();
    hModelLayout = newHandle();
    hPaperLayout = newHandle();
    hImageDict = newHandle();
    hRasterVars = newHandle();
}

// Null when the drawing has no such style; tables() then writes default height and font.
const TCadStyle *styleNamed(const TCadDrawing &d, const QString &AName)
{
    for (const TCadStyle &s : d.Styles)
        if (s.Name.compare(AName, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QByteArray TWriter::Run(QIODevice *ASink)
{
    o->Sink = ASink;
    collect();
    // Fixed objects first, entities and pictures after them.
    assignFixedHandles();
    std::vector<std::uint64_t> handles;
    std::vector<int> imageOf; // beside entities: the picture's place in images, or -1
    handles.reserve(entities.size());
    imageOf.reserve(entities.size());
    // Handles are given to every entity before the first is written. The list of pictures is
    // complete after this loop, so the pointers into it passed to entity() below stay valid.
    for (const TCadEntity *e : entities) {
        handles.push_back(newHandle());
        imageOf.push_back(-1);
        if (e->EntType == ceImageEnt) {
            imageOf.back() = int(images.size());
            // Values in braces are evaluated from left to right, which fixes the order: a picture
            // with handle 15 gets 16 for its definition and 17 for its reactor.
            images.push_back({ e, handles.back(), newHandle(), newHandle(), e->Details().ImageFile,
                e->Details().Point3 });
        }
    }
    // With a sink, a quarter more than a chunk leaves space for the entity that crosses the limit.
    // In memory the guess is 320 bytes per entity, capped at 1 GiB; the buffer grows if that is
    // too little.
    o->reserve(ASink ? TOut::ChunkSize + (TOut::ChunkSize >> 2)
                     : qsizetype(std::min<std::size_t>(entities.size() * 320 + 16384, 1u << 30)));
    // The tables' handles are given out as they are written: the seed goes into the header
    // at the end, into room left for it.
    header();
    classes();
    tables();
    blocks();
    o->G(0, "SECTION");
    o->G(2, "ENTITIES");
    for (std::size_t i = 0; i < entities.size(); ++i) {
        currentExtras = entityExtras[i];
        entity(
            *entities[i], handles[i], imageOf[i] < 0 ? nullptr : &images[std::size_t(imageOf[i])]);
        // Called between entities, so the buffer holds little more than one chunk plus the entity
        // just written.
        o->spill();
    }
    tail();
    if (!ASink)
        return o->take();
    o->spill(true);
    return {};
}

// The end of the entity section, the objects and the handle seed.
void TWriter::tail()
{
    o->G(0, "ENDSEC");
    objects();
    o->G(0, "EOF");
    char seed[24];
    // The seed is the first handle not yet in use. It is settled only here, as tables() takes
    // handles while it writes.
    const auto r = std::to_chars(seed, seed + sizeof seed, nextHandle, 16);
    const qsizetype n = r.ptr - seed;
    for (qsizetype i = 0; i < n; ++i)
        seed[i] = char(std::toupper(static_cast<unsigned char>(seed[i])));
    // Places the digits at the right end of the 16 zeros left by header(): for 1A3, n is 3, the
    // patch starts at seedAt + 13 and the line reads 00000000000001A3.
    o->patch(seedAt + 16 - n, seed, n);
}

void TWriter::Begin(QIODevice *ASpill)
{
    // The layer list is fixed from here on. Entities resolve their layer against it in Add, and
    // the table is written from it in End; a layer added to the drawing in between would not be
    // found and its entities would go to layer 0.
    collectLayers();
    assignFixedHandles();
    ents.Sink = ASpill;
    ents.reserve(TOut::ChunkSize + (TOut::ChunkSize >> 2));
}

void TWriter::Add(const TCadEntity &e, const TDxfEntityExtras *AExtras)
{
    if (!writable(e))
        return;
    if (e.EntType == ceMText)
        addStyle(mtextStyles, e.Style);
    // Handles in the order the whole drawing's writer gives them: the entity's, then its
    // picture's definition and reactor.
    const std::uint64_t handle = newHandle();
    const TImage *image = nullptr;
    if (e.EntType == ceImageEnt) {
        images.push_back({ nullptr, handle, newHandle(), newHandle(), e.Details().ImageFile,
            e.Details().Point3 });
        // Valid until the next picture is added, as the vector may then move; it is used within
        // this call only.
        image = &images.back();
    }
    currentExtras = AExtras;
    // The section methods write through o, so it is turned to the entity output for this one call.
    // It is turned back before the spill, which can throw.
    o = &ents;
    entity(e, handle, image);
    o = &out;
    currentExtras = nullptr;
    ents.spill();
}

void TWriter::End(QIODevice *ASink)
{
    // Left until now because the MTexts handed over may name styles that the drawing does not
    // list.
    collectStyles();
    o->Sink = ASink;
    o->reserve(TOut::ChunkSize + (TOut::ChunkSize >> 2));
    header();
    classes();
    tables();
    blocks();
    o->G(0, "SECTION");
    o->G(2, "ENTITIES");
    // The entities were written before the tables and carry lower handles than they do; DXF does
    // not tie handles to the order in the file.
    o->append(ents);
    tail();
    o->spill(true);
}

void TWriter::header()
{
    const THeadVarStruct &h = d.HeadVarStruct;
    o->G(0, "SECTION");
    o->G(2, "HEADER");
    o->G(9, "$ACADVER");
    // From this format version on, strings in a DXF file are UTF-8, which is what S and
    // layerBytesOf produce. An older version here would make readers decode them by the code page
    // below.
    o->G(1, "AC1021");
    o->G(9, "$ACADMAINTVER");
    o->I(70, 0);
    o->G(9, "$DWGCODEPAGE");
    o->G(3, "ANSI_1252");
    o->G(9, "$INSBASE");
    o->P(10, {});
    o->G(9, "$EXTMIN");
    o->P(10, h.ExtMin);
    o->G(9, "$EXTMAX");
    o->P(10, h.ExtMax);
    o->G(9, "$LIMMIN");
    o->P(10, {}, false);
    o->G(9, "$LIMMAX");
    o->P(10, { 420, 297, 0 }, false);
    o->G(9, "$INSUNITS");
    o->I(70, h.InsUnits);
    o->G(9, "$MEASUREMENT");
    o->I(70, 1);
    o->G(9, "$LUNITS");
    o->I(70, 2);
    o->G(9, "$HANDSEED");
    o->code(5);
    // Taken after the code line, so it is the position of the first digit of the value.
    seedAt = o->Written();
    o->put("0000000000000000\n", 17);
    o->G(0, "ENDSEC");
}

void TWriter::classes()
{
    struct TClass
    {
        const char *Name, *CppName;
        int Flags;
        bool Entity;
    };
    // Announced whether or not the drawing has pictures. These names are the ones that entity()
    // and objects() use for the picture records.
    const TClass list[] = { { "IMAGE", "AcDbRasterImage", 2175, true },
        { "IMAGEDEF", "AcDbRasterImageDef", 0, false },
        { "IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", 1, false },
        { "RASTERVARIABLES", "AcDbRasterVariables", 0, false } };
    o->G(0, "SECTION");
    o->G(2, "CLASSES");
    for (const TClass &c : list) {
        o->G(0, "CLASS");
        o->S(1, c.Name);
        o->S(2, c.CppName);
        o->S(3, "ISM");
        o->I(90, c.Flags);
        o->I(91, 0);
        o->I(280, 0);
        o->I(281, c.Entity ? 1 : 0);
    }
    o->G(0, "ENDSEC");
}

// ACount must agree with the records the caller writes next, and the caller closes the table with
// ENDTAB. The owner is 0, as a table belongs to no other object.
void TWriter::tableHead(const char *AName, std::uint64_t AHandle, int ACount)
{
    o->G(0, "TABLE");
    o->S(2, AName);
    o->H(5, AHandle);
    o->H(330, 0);
    o->S(100, "AcDbSymbolTable");
    o->I(70, ACount);
}

void TWriter::tables()
{
    o->G(0, "SECTION");
    o->G(2, "TABLES");

    const std::uint64_t vportTable = newHandle();
    tableHead("VPORT", vportTable, 1);
    o->G(0, "VPORT");
    o->H(5, newHandle());
    o->H(330, vportTable);
    o->S(100, "AcDbSymbolTableRecord");
    o->S(100, "AcDbViewportTableRecord");
    o->S(2, "*Active");
    o->I(70, 0);
    o->P(10, {}, false);
    o->P(11, { 1, 1, 0 }, false);
    const TFPoint centre { (d.HeadVarStruct.ExtMin.X + d.HeadVarStruct.ExtMax.X) / 2,
        (d.HeadVarStruct.ExtMin.Y + d.HeadVarStruct.ExtMax.Y) / 2, 0 };
    o->P(12, centre, false);
    o->P(13, {}, false);
    o->P(14, { 0.5, 0.5, 0 }, false);
    o->P(15, { 0.5, 0.5, 0 }, false);
    o->P(16, { 0, 0, 1 });
    o->P(17, {});
    const double height = d.HeadVarStruct.ExtMax.Y - d.HeadVarStruct.ExtMin.Y;
    // The view shows the height of the drawing plus a tenth: extents from 0 to 200 give 220. An
    // empty, inverted or non-finite extent gives 10, as R would otherwise write a height of zero
    // or less that shows nothing.
    o->R(40, height > 0 && std::isfinite(height) ? height * 1.1 : 10);
    o->R(41, 1.5);
    o->R(42, 50);
    o->R(43, 0);
    o->R(44, 0);
    o->R(50, 0);
    o->R(51, 0);
    o->I(71, 0);
    o->I(72, 1000);
    o->I(73, 1);
    o->I(74, 3);
    o->I(75, 0);
    o->I(76, 0);
    o->I(77, 0);
    o->I(78, 0);
    o->G(0, "ENDTAB");

    const std::uint64_t ltypeTable = newHandle();
    tableHead("LTYPE", ltypeTable, 3);
    for (const char *name : { "ByBlock", "ByLayer", "Continuous" }) {
        o->G(0, "LTYPE");
        o->H(5, newHandle());
        o->H(330, ltypeTable);
        o->S(100, "AcDbSymbolTableRecord");
        o->S(100, "AcDbLinetypeTableRecord");
        o->S(2, name);
        o->I(70, 0);
        o->S(3, qstrcmp(name, "Continuous") == 0 ? "Solid line" : "");
        o->I(72, 65);
        o->I(73, 0);
        o->R(40, 0);
    }
    o->G(0, "ENDTAB");

    const std::uint64_t layerTable = newHandle();
    tableHead("LAYER", layerTable, int(layers.size()));
    for (const TLayerEntry &l : layers) {
        o->G(0, "LAYER");
        o->H(5, newHandle());
        o->H(330, layerTable);
        o->S(100, "AcDbSymbolTableRecord");
        o->S(100, "AcDbLayerTableRecord");
        o->S(2, l.Name);
        const bool frozen = l.Layer && l.Layer->Frozen;
        const bool locked = l.Layer && l.Layer->Locked;
        o->I(70, (frozen ? 1 : 0) | (locked ? 4 : 0));
        // Brings the index into the range that DXF allows: -3 becomes 3, 0 becomes 1 and 300
        // becomes 255. The sign is dropped here because the next group uses it for visibility.
        const int index = l.Layer ? std::clamp(std::abs(l.Layer->ColorIndex), 1, 255) : 7;
        const bool visible = !l.Layer || l.Layer->Visible;
        // DXF marks a layer that is switched off by a negative colour index.
        o->I(62, visible ? index : -index);
        // The drawing keeps red in the lowest byte, DXF in the highest of the three: 0x0000FF
        // turns into 0xFF0000. A colour outside this range adds no group 420, and the index alone
        // counts.
        if (l.Layer && l.Layer->Color >= 0 && l.Layer->Color <= 0xFFFFFF)
            o->I(420,
                ((l.Layer->Color & 0xFF) << 16) | (l.Layer->Color & 0xFF00)
                    | ((l.Layer->Color >> 16) & 0xFF));
        o->S(6, "Continuous");
        // The value -3 stands for the default line weight.
        o->I(370, -3);
        o->H(390, 0);
    }
    o->G(0, "ENDTAB");

    const std::uint64_t styleTable = newHandle();
    tableHead("STYLE", styleTable, int(styles.size()) + 1);
    std::vector<QString> all { QStringLiteral("Standard") };
    all.insert(all.end(), styles.begin(), styles.end());
    for (const QString &name : all) {
        // Also finds the drawing's own Standard in whatever case it is spelled, so its font and
        // height are kept although addStyle left the name out.
        const TCadStyle *s = styleNamed(d, name);
        const std::uint64_t handle = newHandle();
        if (name == QLatin1String("Standard"))
            hStandardStyle = handle;
        o->G(0, "STYLE");
        o->H(5, handle);
        o->H(330, styleTable);
        o->S(100, "AcDbSymbolTableRecord");
        o->S(100, "AcDbTextStyleTableRecord");
        o->S(2, name);
        o->I(70, 0);
        o->R(40, s ? s->FixedHeight : 0);
        o->R(41, 1);
        o->R(50, 0);
        o->I(71, 0);
        o->R(42, 2.5);
        QString font
            = s && !s->FontName.isEmpty() ? plainValue(s->FontName) : QStringLiteral("Arial");
        // A font name without a known extension is taken for a TrueType file: Arial becomes
        // Arial.ttf, while txt.shx stays as it is.
        o->S(3,
            font.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive)
                    || font.endsWith(QLatin1String(".shx"), Qt::CaseInsensitive)
                ? font
                : font + QStringLiteral(".ttf"));
        o->S(4, "");
    }
    o->G(0, "ENDTAB");

    // These two tables are written although they have no records.
    for (const char *empty : { "VIEW", "UCS" }) {
        tableHead(empty, newHandle(), 0);
        o->G(0, "ENDTAB");
    }

    const std::uint64_t appTable = newHandle();
    tableHead("APPID", appTable, 1);
    o->G(0, "APPID");
    o->H(5, newHandle());
    o->H(330, appTable);
    o->S(100, "AcDbSymbolTableRecord");
    o->S(100, "AcDbRegAppTableRecord");
    o->S(2, "ACAD");
    o->I(70, 0);
    o->G(0, "ENDTAB");

    const std::uint64_t dimTable = newHandle();
    tableHead("DIMSTYLE", dimTable, 1);
    o->S(100, "AcDbDimStyleTable");
    o->I(71, 0);
    o->G(0, "DIMSTYLE");
    // DIMSTYLE is the one table whose records carry their handle in group 105 instead of 5.
    o->H(105, newHandle());
    o->H(330, dimTable);
    o->S(100, "AcDbSymbolTableRecord");
    o->S(100, "AcDbDimStyleTableRecord");
    o->S(2, "Standard");
    o->I(70, 0);
    o->H(340, hStandardStyle);
    o->G(0, "ENDTAB");

    tableHead("BLOCK_RECORD", hBlockRecordTable, 2);
    const std::pair<const char *, std::uint64_t> records[]
        = { { "*Model_Space", hModelRecord }, { "*Paper_Space", hPaperRecord } };
    for (const auto &[name, handle] : records) {
        o->G(0, "BLOCK_RECORD");
        o->H(5, handle);
        o->H(330, hBlockRecordTable);
        o->S(100, "AcDbSymbolTableRecord");
        o->S(100, "AcDbBlockTableRecord");
        o->S(2, name);
        // The record and its layout name each other: objects() writes the handle of this record
        // into the layout.
        o->H(340, handle == hModelRecord ? hModelLayout : hPaperLayout);
        o->I(70, 0);
        o->I(280, 1);
        o->I(281, 0);
    }
    o->G(0, "ENDTAB");
    o->G(0, "ENDSEC");
}

// Both blocks stay empty. Model space entities go into the ENTITIES section and belong to the
// model record through their owner handle.
void TWriter::blocks()
{
    o->G(0, "SECTION");
    o->G(2, "BLOCKS");
    struct TBlock
    {
        const char *Name;
        std::uint64_t Record, Begin, End;
        bool Paper;
    };
    const TBlock list[] = { { "*Model_Space", hModelRecord, hModelBlock, hModelEnd, false },
        { "*Paper_Space", hPaperRecord, hPaperBlock, hPaperEnd, true } };
    for (const TBlock &b : list) {
        o->G(0, "BLOCK");
        o->H(5, b.Begin);
        o->H(330, b.Record);
        o->S(100, "AcDbEntity");
        // Group 67 marks what belongs to paper space; it is left out for model space, which is the
        // default.
        if (b.Paper)
            o->I(67, 1);
        o->S(8, "0");
        o->S(100, "AcDbBlockBegin");
        o->S(2, b.Name);
        o->I(70, 0);
        o->P(10, {});
        o->S(3, b.Name);
        o->S(1, "");
        o->G(0, "ENDBLK");
        o->H(5, b.End);
        o->H(330, b.Record);
        o->S(100, "AcDbEntity");
        if (b.Paper)
            o->I(67, 1);
        o->S(8, "0");
        o->S(100, "AcDbBlockEnd");
    }
    o->G(0, "ENDSEC");
}

void TWriter::common(
    const TCadEntity &e, const char *AType, std::uint64_t AHandle, const TImage *AImage)
{
    o->S(0, AType);
    o->H(5, AHandle);
    if (e.EntType == ceImageEnt && AImage) {
        // The picture's reactor lists the entity among its reactors.
        o->S(102, "{ACAD_REACTORS");
        o->H(330, AImage->Reactor);
        o->S(102, "}");
    }
    // The owner can be fixed, as writable() lets no paper space entity through.
    o->H(330, hModelRecord);
    o->S(100, "AcDbEntity");
    o->G(8, layerBytesOf(e.Layer));
    // The two special colours are tested before the plain RGB range. Any other value writes no
    // colour group, which in DXF means the colour of the layer.
    if (e.Color == clCadByBlock)
        o->I(62, 0);
    else if (e.Color == clCadForeground)
        o->I(62, 7);
    else if (e.Color >= 0 && e.Color <= 0xFFFFFF)
        o->I(420, ((e.Color & 0xFF) << 16) | (e.Color & 0xFF00) | ((e.Color >> 16) & 0xFF));
    // A negative weight, or one that is not a number, writes nothing, and the entity then takes
    // the weight of its layer.
    if (const TDxfEntityExtras *x = currentExtras; x && x->LineWeightMM >= 0)
        o->I(370, DxfLineWeight(x->LineWeightMM));
}

// Expects an entity that passed writable() and, for a picture, a matching AImage. The order of
// groups within a record matters, since codes such as 10 or 40 get their meaning from the subclass
// marker before them.
void TWriter::entity(const TCadEntity &e, std::uint64_t AHandle, const TImage *AImage)
{
    switch (e.EntType) {
    case ceLine:
        common(e, "LINE", AHandle, AImage);
        o->S(100, "AcDbLine");
        o->P(10, e.Point);
        o->P(11, e.Point1);
        break;
    case ceLWPolyline:
    case cePolyline:
        // Both kinds of polyline become the flat LWPOLYLINE, so the Z of the vertices is not
        // written.
        common(e, "LWPOLYLINE", AHandle, AImage);
        o->S(100, "AcDbPolyline");
        o->I(90, qint64(e.Vertices.size()));
        o->I(70, (e.Flags & 1) ? 1 : 0);
        o->R(43, 0);
        for (const TCadVertex &v : e.Vertices) {
            o->P(10, v.Point, false);
            // A bulge belongs to the vertex written just before it; without the group a reader
            // takes it as 0, a straight segment.
            if (v.Bulge != 0)
                o->R(42, v.Bulge);
        }
        break;
    case ceCircle:
        common(e, "CIRCLE", AHandle, AImage);
        o->S(100, "AcDbCircle");
        o->P(10, e.Point);
        o->R(40, e.Radius);
        break;
    case ceEllipse: {
        common(e, "ELLIPSE", AHandle, AImage);
        o->S(100, "AcDbEllipse");
        o->P(10, e.Point);
        o->P(11, e.Point1);
        o->P(210, { 0, 0, 1 });
        o->R(40, e.Details().Ratio);
        o->R(41, e.Details().StartParam);
        o->R(42, e.Details().EndParam);
        break;
    }
    case ceSpline:
        common(e, "SPLINE", AHandle, AImage);
        o->S(100, "AcDbSpline");
        o->P(210, { 0, 0, 1 });
        // Bit 8 says planar and bit 4 rational, so the value is 12 when weights follow and 8 when
        // they do not.
        o->I(70, 8 | (e.Details().Weights.empty() ? 0 : 4));
        o->I(71, e.Details().Degree);
        o->I(72, qint64(e.Details().Knots.size()));
        o->I(73, qint64(e.Details().Controls.size()));
        o->I(74, 0);
        o->R(42, 1e-10);
        o->R(43, 1e-10);
        for (const double k : e.Details().Knots)
            o->R(40, k);
        for (std::size_t i = 0; i < e.Details().Controls.size(); ++i) {
            o->P(10, e.Details().Controls[i]);
            if (!e.Details().Weights.empty())
                o->R(41, e.Details().Weights[i]);
        }
        break;
    case ceMText: {
        common(e, "MTEXT", AHandle, AImage);
        o->S(100, "AcDbMText");
        o->P(10, e.Point);
        o->R(40, e.Height);
        // A reference width of 0 turns off word wrapping, so lines break only at the paragraph
        // breaks in the text.
        o->R(41, 0);
        o->I(71, std::clamp(e.Details().AttachmentPoint, 1, 9));
        o->I(72, 1);
        const QByteArray text = mtextValue(e.Text).toUtf8();
        // Long texts in pieces of 250 bytes, never inside a character or a code.
        qsizetype at = 0;
        // Reading text[at + n] below stays within the text because more than 250 bytes are left
        // here; a rest of exactly 250 goes out whole as the last piece.
        while (text.size() - at > 250) {
            qsizetype n = 250;
            // Steps back while the next piece would start with a UTF-8 continuation byte. A
            // three-byte character at bytes 249 to 251 makes n 249, so it moves to the next piece
            // as a whole.
            while (n > 0 && (quint8(text[at + n]) & 0xC0) == 0x80)
                --n;
            // A backslash at the end of a piece moves on to the next, so it is not parted from the
            // character it introduces. The piece still keeps well over 200 bytes, so the loop
            // advances.
            if (text[at + n - 1] == '\\')
                --n;
            o->G(3, text.mid(at, n));
            at += n;
        }
        // Group 1 closes the text and is written even when the text is short or empty; the pieces
        // in group 3 come before it.
        o->G(1, text.mid(at));
        o->S(7, e.Style.isEmpty() ? QStringLiteral("Standard") : e.Style);
        o->P(210, { 0, 0, 1 });
        o->R(50, e.Rotation);
        o->I(73, 2);
        o->R(44, e.Details().LineSpacing);
        break;
    }
    case ceHatch:
        common(e, "HATCH", AHandle, AImage);
        hatch(e);
        break;
    case ceImageEnt: {
        common(e, "IMAGE", AHandle, AImage);
        // Must not be null here: Run and Add enter each picture into images before they call
        // entity().
        const TImage *img = AImage;
        o->S(100, "AcDbRasterImage");
        o->I(90, 0);
        o->P(10, e.Point);
        o->P(11, e.Point1);
        o->P(12, e.Details().Point2);
        o->P(13, e.Details().Point3, false);
        o->H(340, img->Def);
        o->I(70, 7);
        o->I(280, 0);
        o->I(281, 50);
        o->I(282, 50);
        o->I(283, 0);
        o->H(360, img->Reactor);
        o->I(71, 1);
        o->I(91, 2);
        // Opposite corners of the clipping rectangle in pixels. Whole numbers are pixel centres,
        // so a picture of 640 by 480 runs from -0.5, -0.5 to 639.5, 479.5, its full area.
        o->P(14, { -0.5, -0.5, 0 }, false);
        o->P(14, { e.Details().Point3.X - 0.5, e.Details().Point3.Y - 0.5, 0 }, false);
        break;
    }
    default:
        break;
    }
}

// Writes an edge in the form for boundary paths made of separate edges, where group 72 tells the
// kind. The angles go out as they are stored.
void TWriter::writeEdge(const TCadEdge &AEdge)
{
    switch (AEdge.Kind) {
    case TCadEdge::Line:
        o->I(72, 1);
        o->P(10, AEdge.Start, false);
        o->P(11, AEdge.End, false);
        break;
    case TCadEdge::Arc:
        o->I(72, 2);
        o->P(10, AEdge.Centre, false);
        o->R(40, AEdge.Radius);
        o->R(50, AEdge.StartAngle);
        o->R(51, AEdge.EndAngle);
        o->I(73, AEdge.CounterClockWise ? 1 : 0);
        break;
    case TCadEdge::Ellipse:
        o->I(72, 3);
        o->P(10, AEdge.Centre, false);
        o->P(11, AEdge.MajorAxis, false);
        o->R(40, AEdge.Ratio);
        o->R(50, AEdge.StartAngle);
        o->R(51, AEdge.EndAngle);
        o->I(73, AEdge.CounterClockWise ? 1 : 0);
        break;
    case TCadEdge::Spline:
        o->I(72, 4);
        o->I(94, AEdge.Degree);
        o->I(73, AEdge.Weights.empty() ? 0 : 1);
        o->I(74, AEdge.Periodic ? 1 : 0);
        // The counts come before the lists they describe, as a reader needs them to know where
        // knots and control points end.
        o->I(95, qint64(AEdge.Knots.size()));
        o->I(96, qint64(AEdge.Controls.size()));
        for (const double k : AEdge.Knots)
            o->R(40, k);
        for (std::size_t i = 0; i < AEdge.Controls.size(); ++i) {
            o->P(10, AEdge.Controls[i], false);
            if (!AEdge.Weights.empty())
                o->R(42, AEdge.Weights[i]);
        }
        break;
    case TCadEdge::Polyline:
        break;
    }
}

// A spline edge the file can hold: control points and a knot for each control point plus
// degree + 1.
bool writableEdge(const TCadEdge &AEdge)
{
    // Polyline edges are refused, as hatch() writes them in a path form of their own.
    if (AEdge.Kind != TCadEdge::Spline)
        return AEdge.Kind != TCadEdge::Polyline;
    return AEdge.Degree >= 1 && AEdge.Controls.size() > std::size_t(AEdge.Degree)
        && AEdge.Knots.size() == AEdge.Controls.size() + std::size_t(AEdge.Degree) + 1
        && (AEdge.Weights.empty() || AEdge.Weights.size() == AEdge.Controls.size());
}

void TWriter::hatch(const TCadEntity &e)
{
    o->S(100, "AcDbHatch");
    o->P(10, {});
    o->P(210, { 0, 0, 1 });
    // Most fills are solid: their name needs no conversion.
    if (e.Details().PatternName.isEmpty() || e.Details().PatternName == QLatin1String("SOLID"))
        o->G(2, "SOLID");
    else
        o->S(2, e.Details().PatternName);
    o->I(70, e.Details().SolidFill ? 1 : 0);
    o->I(71, 0);
    o->I(91, qint64(e.Details().Paths.size()));
    for (const TCadBoundaryPath &path : e.Details().Paths) {
        const TCadEdge *poly = nullptr;
        // If a path has several polyline edges, the last one is taken; its other edges are then
        // not written.
        for (const TCadEdge &edge : path.Edges)
            if (edge.Kind == TCadEdge::Polyline)
                poly = &edge;
        if (poly) {
            // A polyline path holds its one polyline.
            o->I(92, path.Flags | 2);
            // The flag applies to the whole path: once one bulge is not zero, each vertex gets a
            // group 42, with 0 where the list of bulges is shorter than that of the vertices.
            const bool bulges = std::any_of(
                poly->Bulges.begin(), poly->Bulges.end(), [](double b) { return b != 0; });
            o->I(72, bulges ? 1 : 0);
            o->I(73, poly->Closed ? 1 : 0);
            o->I(93, qint64(poly->Vertices.size()));
            for (std::size_t i = 0; i < poly->Vertices.size(); ++i) {
                o->P(10, poly->Vertices[i], false);
                if (bulges)
                    o->R(42, i < poly->Bulges.size() ? poly->Bulges[i] : 0);
            }
        } else {
            // Bit 2 of the flags announces the polyline form, so it is set above and cleared here
            // to match the data that follows, whatever the drawing holds: 5 becomes 7 for a
            // polyline path, and 7 becomes 5 for this one.
            o->I(92, path.Flags & ~2);
            // Counted with the same test that the loop uses, so the number written agrees with the
            // edges that follow even when some are skipped.
            const auto count = std::count_if(path.Edges.begin(), path.Edges.end(), writableEdge);
            o->I(93, count);
            for (const TCadEdge &edge : path.Edges)
                if (writableEdge(edge))
                    writeEdge(edge);
        }
        o->I(97, 0);
    }
    o->I(75, 0);
    o->I(76, 1);
    const TDxfEntityExtras *x = currentExtras;
    // A solid fill without pattern lines ends without this part. For a pattern fill without extras
    // the part is written with a count of 0.
    if (!e.Details().SolidFill || (x && !x->PatternLines.empty())) {
        o->R(52, 0);
        o->R(41, 1);
        o->I(77, 0);
        const std::size_t n = x ? x->PatternLines.size() : 0;
        o->I(78, qint64(n));
        for (std::size_t i = 0; i < n; ++i) {
            const TDxfPatternLine &l = x->PatternLines[i];
            o->R(53, l.Angle);
            o->R(43, l.Base.X);
            o->R(44, l.Base.Y);
            o->R(45, l.Offset.X);
            o->R(46, l.Offset.Y);
            o->I(79, qint64(l.Dashes.size()));
            for (const double dash : l.Dashes)
                o->R(49, dash);
        }
    }
    o->I(98, 0);
}

void TWriter::objects()
{
    o->G(0, "SECTION");
    o->G(2, "OBJECTS");
    // Writes one dictionary as pairs of an entry name and a handle. The objects behind the handles
    // are written elsewhere in this section.
    auto dictionary = [&](std::uint64_t AHandle, std::uint64_t AOwner,
                          const std::vector<std::pair<QString, std::uint64_t>> &AEntries) {
        o->G(0, "DICTIONARY");
        o->H(5, AHandle);
        o->H(330, AOwner);
        o->S(100, "AcDbDictionary");
        o->I(281, 1);
        for (const auto &[name, handle] : AEntries) {
            o->S(3, name);
            o->H(350, handle);
        }
    };
    std::vector<std::pair<QString, std::uint64_t>> root {
        { QStringLiteral("ACAD_GROUP"), hGroupDict }, { QStringLiteral("ACAD_LAYOUT"), hLayoutDict }
    };
    // Must agree with the test further down that writes the picture dictionary and the raster
    // variables, or the root would name objects that are not in the file.
    if (!images.empty()) {
        root.push_back({ QStringLiteral("ACAD_IMAGE_DICT"), hImageDict });
        root.push_back({ QStringLiteral("ACAD_IMAGE_VARS"), hRasterVars });
    }
    // The root dictionary has to be the first object of the section, as DXF readers find the
    // others through it.
    dictionary(hRootDict, 0, root);
    dictionary(hGroupDict, hRootDict, {});
    dictionary(hLayoutDict, hRootDict,
        { { QStringLiteral("Model"), hModelLayout }, { QStringLiteral("Layout1"), hPaperLayout } });

    const THeadVarStruct &h = d.HeadVarStruct;
    struct TLayout
    {
        const char *Name;
        std::uint64_t Handle, Record;
        int Tab;
    };
    const TLayout layouts[] = { { "Model", hModelLayout, hModelRecord, 0 },
        { "Layout1", hPaperLayout, hPaperRecord, 1 } };
    for (const TLayout &l : layouts) {
        o->G(0, "LAYOUT");
        o->H(5, l.Handle);
        o->S(102, "{ACAD_REACTORS");
        o->H(330, hLayoutDict);
        o->S(102, "}");
        o->H(330, hLayoutDict);
        o->S(100, "AcDbPlotSettings");
        o->S(1, "");
        o->S(2, "none_device");
        o->S(4, "");
        o->S(6, "");
        o->R(40, 0);
        o->R(41, 0);
        o->R(42, 0);
        o->R(43, 0);
        o->R(44, 0);
        o->R(45, 0);
        o->R(46, 0);
        o->R(47, 0);
        o->R(48, 0);
        o->R(49, 0);
        o->R(140, 0);
        o->R(141, 0);
        o->R(142, 1);
        o->R(143, 1);
        o->I(70, 688);
        o->I(72, 0);
        o->I(73, 0);
        o->I(74, 5);
        o->S(7, "");
        o->I(75, 16);
        o->R(147, 1);
        o->R(148, 0);
        o->R(149, 0);
        o->S(100, "AcDbLayout");
        o->S(1, l.Name);
        o->I(70, 1);
        o->I(71, l.Tab);
        o->P(10, {}, false);
        o->P(11, { 420, 297, 0 }, false);
        o->P(12, {});
        o->P(14, h.ExtMin);
        o->P(15, h.ExtMax);
        o->R(146, 0);
        o->P(13, {});
        o->P(16, { 1, 0, 0 });
        o->P(17, { 0, 1, 0 });
        o->I(76, 0);
        // After the AcDbLayout marker, group 330 names the block record of the layout; the one
        // before the first marker is the owner.
        o->H(330, l.Record);
    }
    if (!images.empty()) {
        std::vector<std::pair<QString, std::uint64_t>> names;
        for (std::size_t i = 0; i < images.size(); ++i) {
            QString name = plainValue(images[i].File);
            // Takes the file name without folder and extension: plans/site.photo.png becomes
            // site.photo. A dot in first place is no extension, and a path that ends in a slash
            // leaves an empty name, replaced below.
            name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot > 0)
                name.truncate(dot);
            if (name.isEmpty())
                name = QStringLiteral("Image");
            // Entries of one dictionary are unique.
            QString unique = name;
            // Counts up until the name is free, ignoring case: pictures logo, Logo and logo get
            // logo, Logo_2 and logo_3.
            for (int n = 2; std::any_of(names.begin(), names.end(),
                     [&](const auto &p) {
                         return p.first.compare(unique, Qt::CaseInsensitive) == 0;
                     });
                 ++n)
                unique = QStringLiteral("%1_%2").arg(name).arg(n);
            names.push_back({ unique, images[i].Def });
        }
        dictionary(hImageDict, hRootDict, names);
        o->G(0, "RASTERVARIABLES");
        o->H(5, hRasterVars);
        o->H(330, hRootDict);
        o->S(100, "AcDbRasterVariables");
        o->I(90, 0);
        o->I(70, 0);
        o->I(71, 1);
        o->I(72, 0);
        for (const TImage &i : images) {
            o->G(0, "IMAGEDEF");
            o->H(5, i.Def);
            o->S(102, "{ACAD_REACTORS");
            o->H(330, hImageDict);
            o->H(330, i.Reactor);
            o->S(102, "}");
            o->H(330, hImageDict);
            o->S(100, "AcDbRasterImageDef");
            o->I(90, 0);
            o->S(1, i.File);
            o->P(10, i.Size, false);
            // The size of one pixel with the picture taken as one unit wide and high: 640 pixels
            // give 0.0015625. A missing size gives 1 and avoids a division by zero.
            const double px = i.Size.X > 0 ? 1.0 / i.Size.X : 1;
            const double py = i.Size.Y > 0 ? 1.0 / i.Size.Y : 1;
            o->P(11, { px, py, 0 }, false);
            o->I(280, 1);
            o->I(281, 0);
            o->G(0, "IMAGEDEF_REACTOR");
            o->H(5, i.Reactor);
            // The reactor ties a definition to the entity that uses it; the entity names this
            // handle in its groups 330 and 360.
            o->H(330, i.Handle);
            o->S(100, "AcDbRasterImageDefReactor");
            o->I(90, 2);
            o->H(330, i.Handle);
        }
    }
    o->G(0, "ENDSEC");
}

} // namespace

TDxfWriter::TDxfWriter(const TCadDrawing &ADrawing)
    : FDrawing(ADrawing)
{
}

void TDxfWriter::SetExtras(const TCadEntity *AEntity, TDxfEntityExtras AExtras)
{
    // Keyed by the address of the entity, so it must be the very object in the drawing. A second
    // call for it replaces the first.
    FExtras[AEntity] = std::move(AExtras);
}

QByteArray TDxfWriter::Write() const
{
    // A new writer for each call, so handles start at 1 again and repeated calls do not affect one
    // another.
    return TWriter(FDrawing, FExtras, FExtrasByPlace).Run();
}

void TDxfWriter::SaveToFile(const QString &APath) const
{
    // Written into the temporary file chunk by chunk; a failure leaves the target alone (the
    // temporary file goes with the uncommitted QSaveFile).
    QSaveFile file(APath);
    if (!file.open(QIODevice::WriteOnly))
        throw ECadError(QStringLiteral("%1: %2").arg(APath, file.errorString()));
    try {
        TWriter(FDrawing, FExtras, FExtrasByPlace).Run(&file);
    } catch (const ECadError &) {
        // Thrown anew with the path in front. The exception leaves before commit(), so what has
        // been written so far is discarded.
        throw ECadError(QStringLiteral("%1: %2").arg(APath, file.errorString()));
    }
    // The target is replaced only at this point; errors that show up late, such as while flushing,
    // are reported here too.
    if (!file.commit())
        throw ECadError(QStringLiteral("%1: %2").arg(APath, file.errorString()));
}

struct TDxfStreamWriter::TImpl
{
    TImpl(const TCadDrawing &ADrawing, const QString &APath)
        : Writer(ADrawing, NoExtras, NoExtrasByPlace)
        , Path(APath)
        , Spill(QFileInfo(APath).absolutePath() + QStringLiteral("/.dxf-entities-XXXXXX"))
    {
    }
    // Writer keeps references to these two empty collections, so they are declared before it and
    // outlive it. Extras reach this writer through Add instead.
    const std::unordered_map<const TCadEntity *, TDxfEntityExtras> NoExtras;
    const std::vector<TDxfEntityExtras> NoExtrasByPlace;
    TWriter Writer;
    QString Path;
    // Lies in the folder of the target, normally on the same file system, which helps the kernel
    // copy in TOut::append. The file is removed when this object is destroyed.
    QTemporaryFile Spill;
    bool Ended = false;
};

TDxfStreamWriter::TDxfStreamWriter(const TCadDrawing &ADrawing, const QString &APath)
    : FImpl(std::make_unique<TImpl>(ADrawing, APath))
{
    if (!FImpl->Spill.open())
        throw ECadError(QStringLiteral("%1: %2").arg(APath, FImpl->Spill.errorString()));
    // The drawing's layers must be complete by now, as Begin collects them.
    FImpl->Writer.Begin(&FImpl->Spill);
}

// Defined here because TImpl is incomplete outside this source. Without a call to Finish the
// target is never opened, and just the temporary file goes away.
TDxfStreamWriter::~TDxfStreamWriter() = default;

void TDxfStreamWriter::Add(const TCadEntity &AEntity, const TDxfEntityExtras *AExtras)
{
    FImpl->Writer.Add(AEntity, AExtras);
}

void TDxfStreamWriter::Finish()
{
    if (FImpl->Ended)
        return;
    // Set before the work starts, because End cannot run twice on one writer: it would append to
    // output already begun. Further calls return at once, also after a failed attempt.
    FImpl->Ended = true;
    // As SaveToFile: a failure leaves the target alone.
    QSaveFile file(FImpl->Path);
    if (!file.open(QIODevice::WriteOnly))
        throw ECadError(QStringLiteral("%1: %2").arg(FImpl->Path, file.errorString()));
    try {
        FImpl->Writer.End(&file);
    } catch (const ECadError &) {
        throw ECadError(QStringLiteral("%1: %2").arg(FImpl->Path, file.errorString()));
    }
    if (!file.commit())
        throw ECadError(QStringLiteral("%1: %2").arg(FImpl->Path, file.errorString()));
}

int DxfLineWeight(double AMillimetres)
{
    // Written as a negated comparison so that a value that is not a number is caught along with
    // the negative ones.
    if (!(AMillimetres >= 0))
        return -1;
    const double hundredths = AMillimetres * 100;
    int best = standardWeights[0];
    // Example: 0.27 mm is 27 hundredths, 2 away from 25 and 3 from 30, so the result is 25.
    // Weights beyond the list end at 211.
    for (const int w : standardWeights)
        if (std::abs(w - hundredths) < std::abs(best - hundredths))
            best = w;
    return best;
}

} // namespace platform::cadkit
