/*
 * Builds a TCadDrawing from the groups of a DXF file in one forward pass, followed by a step that
 * joins up references. Read walks the sections and hands each to its own reader; they share FCur,
 * the current group, and expect it to stand on a group 0 wherever a record starts. collect gathers
 * the groups of one record into a reused buffer and leaves FCur on the group 0 that ends it, so a
 * record's groups must be used before the next collect. Entities that refer to blocks, images or
 * other entities are queued in FPending, and finish resolves them once the sections are read, then
 * builds the layouts. Structural errors throw ECadFormatError, while an entity of unknown type or
 * with bad values is dropped and counted.
 */
#include "platform/cadkit/DxfReader.h"

#include "platform/cadkit/CadSpareLists.h"
#include "platform/rtl/Cp1252.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace platform::cadkit {

namespace {

// A process-wide pool of names, guarded by Lock. Characters is the sum of the lengths in Names and
// is what KeptName holds against its limit.
struct TKeptNames
{
    std::mutex Lock;
    QSet<QString> Names;
    qsizetype Characters = 0;
};

// Made once and never destroyed: strings over its characters may outlive static objects.
TKeptNames &keptNames()
{
    // The static's initialisation is thread-safe in C++, so two readers that start at once still
    // get the same pool; the lock inside it protects later use.
    static TKeptNames *const names = new TKeptNames;
    return *names;
}

} // namespace

// Returns a string over the pool's characters, adding the name to the pool if there is room. Equal
// names then share one address, which lets finish compare block names by pointer.
QString KeptName(const QString &name)
{
    // An empty or over-long name is handed back as it came and takes no room in the pool.
    if (name.isEmpty() || name.size() > KeptNameLength)
        return name;
    TKeptNames &kept = keptNames();
    std::lock_guard lock(kept.Lock);
    auto it = kept.Names.constFind(name);
    if (it == kept.Names.constEnd()) {
        // The limit is on the total number of characters. A name that would pass it is returned
        // unpooled, while names already in the pool are still found.
        if (kept.Characters + name.size() > KeptNameCharacters)
            return name;
        // A copy of its own, so that nothing the caller does with its string reaches it.
        it = kept.Names.insert(QString(name.constData(), name.size()));
        // Counted after the insert, so the sum matches what the set holds even if the insert
        // throws.
        kept.Characters += name.size();
    }
    // fromRawData neither copies the characters nor owns them. That holds because names are not
    // taken out of the pool here, and because growing the set moves its QString objects but not
    // the characters they point to.
    return QString::fromRawData(it->constData(), it->size());
}

// Takes the same lock as KeptName, so the sum is not read while another thread is adding to it.
qsizetype KeptNamesSize()
{
    TKeptNames &kept = keptNames();
    std::lock_guard lock(kept.Lock);
    return kept.Characters;
}

namespace {

// Goes through memcpy because p may have any alignment; reading through a cast pointer would be
// undefined.
template <typename T> [[gnu::always_inline]] inline T loadBytes(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Names and keywords are short: compared in place, a few bytes at a time, without a call. From
// four bytes on, the first and last words cover the name between them (overlapping when its
// length is no multiple of the word).
[[gnu::always_inline]] inline bool is(std::string_view a, std::string_view b)
{
    // The lengths are compared first, so the loads below may use n for both strings. Two empty
    // strings pass every branch and are equal.
    const std::size_t n = a.size();
    if (n != b.size())
        return false;
    const char *x = a.data(), *y = b.data();
    if (n > 16)
        return std::memcmp(x, y, n) == 0;
    // With 11 bytes, the first load covers bytes 0 to 7 and the second bytes 3 to 10. Neither load
    // reaches outside the string, as n is at least 8.
    if (n >= 8)
        return loadBytes<std::uint64_t>(x) == loadBytes<std::uint64_t>(y)
            && loadBytes<std::uint64_t>(x + n - 8) == loadBytes<std::uint64_t>(y + n - 8);
    // The same with smaller words: for 6 bytes, bytes 0 to 3 and bytes 2 to 5.
    if (n >= 4)
        return loadBytes<std::uint32_t>(x) == loadBytes<std::uint32_t>(y)
            && loadBytes<std::uint32_t>(x + n - 4) == loadBytes<std::uint32_t>(y + n - 4);
    for (std::size_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

// Names compare without case where writers differ (section and table names).
bool same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts to unsigned char matter: toupper is undefined for the negative values that a
    // signed char gives for bytes from 0x80 on.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i]))
            != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Strips blanks and tabs from both ends by narrowing the view; the bytes are not copied, so the
// result lives as long as they do.
[[gnu::always_inline]] inline std::string_view trimmedView(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The values of hexadecimal digits; 16 for every other byte.
constexpr auto hexDigits = [] {
    // A lookup by byte value. The 16 lies just above the largest digit, so callers test for "no
    // digit" with a single comparison against 15.
    std::array<std::uint8_t, 256> t {};
    for (int c = 0; c < 256; ++c)
        t[std::size_t(c)] = c >= '0' && c <= '9' ? std::uint8_t(c - '0')
            : c >= 'a' && c <= 'f'               ? std::uint8_t(c - 'a' + 10)
            : c >= 'A' && c <= 'F'               ? std::uint8_t(c - 'A' + 10)
                                                 : 16;
    return t;
}();

// Every entity has a handle: read in place, sixteen digits at most fit.
std::uint64_t hexHandle(std::string_view s)
{
    // Blanks around a handle are rare: looked for only when it does not end in digits.
    if (!s.empty()
        && (hexDigits[static_cast<unsigned char>(s.front())] > 15
            || hexDigits[static_cast<unsigned char>(s.back())] > 15))
        s = trimmedView(s);
    // Sixteen digits of four bits fill the 64-bit value exactly; a longer string would push its
    // first digits out. Leading zeros count towards the length. The result 0 stands for "no
    // handle", which the readers of block records and image definitions test for.
    if (s.empty() || s.size() > 16)
        return 0;
    std::uint64_t v = 0;
    for (const char c : s) {
        const std::uint8_t digit = hexDigits[static_cast<unsigned char>(c)];
        // A stray byte in the middle makes the whole handle 0 instead of a shortened number that
        // could belong to another object.
        if (digit > 15)
            return 0;
        // For "1F" v is 1 after the first digit, then 1 shifted left by four with 15 added, which
        // is 31.
        v = v << 4 | digit;
    }
    return v;
}

// One row of the table that turns a type name from the file into an entity kind.
struct KindName
{
    std::string_view Name;
    TCadEntities Kind;
    // The name as entities keep it: static text, so copies share it without counting.
    QString Label;
};

// The name must be a string literal: it is used once as bytes to compare and once inside
// QStringLiteral, so the two spellings cannot drift apart.
#define ZOK_CAD_KIND(name, kind)                                                                   \
    {                                                                                              \
        name, kind, QStringLiteral(name)                                                           \
    }

// Searched from the front, so names near the top are found with fewer comparisons. The names
// differ from each other, so the order affects speed and not the result. The comparison is by
// exact case.
const KindName kinds[] = {
    ZOK_CAD_KIND("LINE", ceLine),
    ZOK_CAD_KIND("LWPOLYLINE", ceLWPolyline),
    ZOK_CAD_KIND("ARC", ceArc),
    ZOK_CAD_KIND("CIRCLE", ceCircle),
    ZOK_CAD_KIND("TEXT", ceText),
    ZOK_CAD_KIND("INSERT", ceInsert),
    ZOK_CAD_KIND("POLYLINE", cePolyline),
    ZOK_CAD_KIND("POINT", cePoint),
    ZOK_CAD_KIND("SOLID", ceSolid),
    ZOK_CAD_KIND("TRACE", ceTrace),
    ZOK_CAD_KIND("3DFACE", ce3dFace),
    ZOK_CAD_KIND("ELLIPSE", ceEllipse),
    ZOK_CAD_KIND("ATTDEF", ceAttdef),
    ZOK_CAD_KIND("ATTRIB", ceAttrib),
    ZOK_CAD_KIND("MTEXT", ceMText),
    ZOK_CAD_KIND("SPLINE", ceSpline),
    ZOK_CAD_KIND("HATCH", ceHatch),
    ZOK_CAD_KIND("MPOLYGON", ceMPolygon),
    ZOK_CAD_KIND("LEADER", ceLeader),
    ZOK_CAD_KIND("DIMENSION", ceDimension),
    ZOK_CAD_KIND("IMAGE", ceImageEnt),
    ZOK_CAD_KIND("OLE2FRAME", ceOle2Frame),
    ZOK_CAD_KIND("VIEWPORT", ceViewport),
    ZOK_CAD_KIND("WIPEOUT", ceWipeOut),
    ZOK_CAD_KIND("TOLERANCE", ceTolerance),
    ZOK_CAD_KIND("SHAPE", ceShape),
    ZOK_CAD_KIND("REGION", ceRegion),
    ZOK_CAD_KIND("BODY", ceBody),
    ZOK_CAD_KIND("3DSOLID", ce3DSolid),
    ZOK_CAD_KIND("ACAD_TABLE", ceACADTable),
    ZOK_CAD_KIND("MLINE", ceMLine),
    ZOK_CAD_KIND("RAY", ceRay),
    ZOK_CAD_KIND("XLINE", ceXLine),
    ZOK_CAD_KIND("HELIX", ceHelix),
    ZOK_CAD_KIND("MESH", ceMesh),
};

#undef ZOK_CAD_KIND

// The kind of a type name, with the name as the entity keeps it. Asked for every entity: the
// first letter sorts out most names before their bytes are compared.
const QString *kindOf(std::string_view name, TCadEntities &kind)
{
    // Needed before the loop, which reads the first byte of the name.
    if (name.empty())
        return nullptr;
    for (const KindName &k : kinds)
        if (k.Name[0] == name[0] && is(name, k.Name)) {
            kind = k.Kind;
            return &k.Label;
        }
    // The caller's kind is left untouched here, so readEntity keeps the ceEntity it started with.
    return nullptr;
}

// Sets one coordinate: axis 0 is X, 1 is Y and any other value Z. Callers derive the axis from the
// tens of a group code, so 10, 20 and 30 give 0, 1 and 2 by code / 10 - 1.
void setX(TFPoint &p, int axis, double v)
{
    (axis == 0 ? p.X : axis == 1 ? p.Y : p.Z) = v;
}

// Group codes 10..18 / 20..28 / 30..38 set point k (0..8) of an entity.
TFPoint *pointOf(TCadEntity &e, int k)
{
    switch (k) {
    case 0:
        return &e.Point;
    case 1:
        return &e.Point1;
    case 2:
        return &e.EditDetails().Point2;
    case 3:
        return &e.EditDetails().Point3;
    default:
        // The result is null from 4 on. interpret dereferences it without a test and may do so
        // because it asks here just for points 2 and 3.
        return nullptr;
    }
}

// One paragraph of an MText, without its formatting codes, as mtextLines hands it to
// makeMTextBlock.
struct MTextLine
{
    QString Text;
    bool NewColumn = false; // a column break stands before it
};

// MText inline codes removed, stacked fractions written a/b; one string per paragraph. A
// column break (\N) starts a new column when the text has columns, else it is dropped.
std::vector<MTextLine> mtextLines(const QString &raw, bool columnBreaks)
{
    // As an example, "a\Pb\Nc" gives a, b and c, with c marked as starting a column, when
    // columnBreaks is set. Without it the break vanishes and the lines are a and bc.
    std::vector<MTextLine> lines;
    QString cur;
    bool newColumn = false;
    const int n = int(raw.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = raw[i];
        // Bare braces only group formatting and are dropped. Escaped ones arrive through the
        // backslash branch below and are kept.
        if (c == QLatin1Char('{') || c == QLatin1Char('}'))
            continue;
        // A backslash that is the very last character has no code after it and is kept as text;
        // the test also keeps the read of the next character inside the string.
        if (c != QLatin1Char('\\') || i + 1 >= n) {
            cur += c;
            continue;
        }
        const QChar k = raw[++i];
        switch (k.unicode()) {
        case 'P':
            // Pushed even when cur is empty, so two breaks in a row leave a blank line that still
            // takes up a row.
            lines.push_back({ cur, newColumn });
            newColumn = false;
            cur.clear();
            break;
        case 'N':
            if (columnBreaks) {
                lines.push_back({ cur, newColumn });
                // The mark belongs to the line that comes after the break, so it is set after the
                // push and handed over by the next one.
                newColumn = true;
                cur.clear();
            }
            break;
        case '\\':
        case '{':
        case '}':
            cur += k;
            break;
        case '~':
            cur += QLatin1Char(' ');
            break;
        // Switches for lines over, under and through the text. They take no argument, so there is
        // no semicolon to look for and the text goes on at once.
        case 'L':
        case 'l':
        case 'O':
        case 'o':
        case 'K':
        case 'k':
            break;
        case 'S': {
            // \Sa^b; or \Sa/b; or \Sa#b;
            int j = i + 1;
            QString stacked;
            while (j < n && raw[j] != QLatin1Char(';')) {
                const QChar s = raw[j];
                stacked += (s == QLatin1Char('^') || s == QLatin1Char('#')) ? QLatin1Char('/') : s;
                ++j;
            }
            // Both "\S1^2;" and "\S1#2;" add 1/2 to the line. Without a closing semicolon the rest
            // of the text is taken as the fraction and the outer loop ends.
            cur += stacked;
            i = j;
            break;
        }
        default:
            // \A1; \C3; \fArial|b0; \H2.5x; \Q15; \T1.2; \W0.8; \p...; run to the semicolon.
            if (QStringLiteral("ACcfFHpQTW").contains(k)) {
                int j = i + 1;
                while (j < n && raw[j] != QLatin1Char(';'))
                    ++j;
                // Leaves i on the semicolon, which the loop then steps over: "\H2.5x;abc" yields
                // abc. If the semicolon is missing, j has run to n and the rest of the text is
                // dropped.
                i = j;
            } else {
                // An unknown code loses its backslash but keeps its letter.
                cur += k;
            }
            break;
        }
    }
    // A column break that ends the text opens no column.
    if (!(newColumn && cur.isEmpty()))
        lines.push_back({ cur, newColumn });
    // Holds at least one line: empty text gives one empty line, and a trailing column break is
    // left out only after an earlier push. makeMTextBlock thus has a first row to place.
    return lines;
}

// The plane of entities that name none.
constexpr TFPoint DefaultExtrusion { 0, 0, 1 };

// False for NaN and the infinities as well as for finite values beyond the limit.
bool usable(double v)
{
    return std::isfinite(v) && std::fabs(v) <= limits::MaxMagnitude;
}

// Columns with sizes that are no usable numbers are left out.
std::unique_ptr<TCadMTextColumns> checked(std::unique_ptr<TCadMTextColumns> c)
{
    // A type that is still None counts as having no columns, whatever sizes came with it.
    if (!c || c->Type == TCadMTextColumns::None)
        return nullptr;
    bool ok = usable(c->Width) && usable(c->Gutter) && usable(c->DefinedHeight) && c->Width >= 0
        && c->Gutter >= 0;
    // One bad height discards the whole column set; dropping just that height would shift the
    // later ones to the wrong columns. Negative heights pass, and makeMTextBlock treats them as
    // not known.
    for (const double h : c->Heights)
        ok = ok && usable(h);
    return ok ? std::move(c) : nullptr;
}

// The embedded object and the extended data number the same column values differently. Both are
// mapped to these names first, so that setColumnValue holds the conversions once.
enum class ColumnValue { None, Type, Count, Width, Gutter, DefinedHeight, AutoHeight, Reversed };

void setColumnValue(TCadMTextColumns &c, ColumnValue what, const TDxfGroup &v)
{
    switch (what) {
    case ColumnValue::Type:
        // A type other than 1 or 2 becomes None, which makes checked drop the columns.
        c.Type = v.Integer == 1 ? TCadMTextColumns::Static
            : v.Integer == 2    ? TCadMTextColumns::Dynamic
                                : TCadMTextColumns::None;
        break;
    case ColumnValue::Count:
        // Clamped while still a long long, so a huge or negative count cannot wrap on the way to
        // int. Zero sets no limit on the columns in makeMTextBlock.
        c.Count = int(std::clamp<long long>(v.Integer, 0, 1 << 20));
        break;
    case ColumnValue::Width:
        c.Width = v.Real;
        break;
    case ColumnValue::Gutter:
        c.Gutter = v.Real;
        break;
    case ColumnValue::DefinedHeight:
        c.DefinedHeight = v.Real;
        break;
    case ColumnValue::AutoHeight:
        c.AutoHeight = v.Integer != 0;
        break;
    case ColumnValue::Reversed:
        c.FlowReversed = v.Integer != 0;
        break;
    case ColumnValue::None:
        break;
    }
}

// An MText's columns as an embedded object (from R2018 on): the groups after the 101.
std::unique_ptr<TCadMTextColumns> embeddedColumns(TDxfGroups g, std::size_t from)
{
    // Starts at the group after the 101 and reads to the end of the entity, as the embedded object
    // is taken to run that far.
    auto c = std::make_unique<TCadMTextColumns>();
    for (std::size_t i = from; i < g.size(); ++i) {
        const TDxfGroup &x = g[i];
        // Heights are added in file order, and the position in the list is the column's index. The
        // group then goes on to setColumnValue as None, which does nothing.
        if (x.Code == 46)
            c->Heights.push_back(x.Real);
        setColumnValue(*c,
            x.Code == 71       ? ColumnValue::Type
                : x.Code == 72 ? ColumnValue::Count
                : x.Code == 44 ? ColumnValue::Width
                : x.Code == 45 ? ColumnValue::Gutter
                : x.Code == 41 ? ColumnValue::DefinedHeight
                : x.Code == 73 ? ColumnValue::AutoHeight
                : x.Code == 74 ? ColumnValue::Reversed
                               : ColumnValue::None,
            x);
    }
    return checked(std::move(c));
}

// An MText's columns in its extended data (files before R2018): pairs of a 1070 naming the
// value and the value; the heights follow their count.
std::unique_ptr<TCadMTextColumns> xdataColumns(TDxfGroups g)
{
    // Stays null until a column section is found, so an MText without one gets null back from
    // checked.
    std::unique_ptr<TCadMTextColumns> c;
    double defined = 0;
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (g[i].Code != 1000)
            continue;
        if (g[i].Text == "ACAD_MTEXT_COLUMN_INFO_BEGIN") {
            c = std::make_unique<TCadMTextColumns>();
            std::size_t j = i + 1;
            // Takes two groups at a time, the key and its value. It ends at the first group that
            // is not a 1070 key, such as the string that closes the section, or when no value can
            // follow.
            while (j + 1 < g.size() && g[j].Code == 1070) {
                const long long key = g[j].Integer;
                const TDxfGroup &v = g[j + 1];
                j += 2;
                // For key 50 the value is the number of heights. It is not used: the 1040 groups
                // that follow are taken for as long as they last, so a wrong count does not
                // matter.
                if (key == 50)
                    while (j < g.size() && g[j].Code == 1040)
                        c->Heights.push_back(g[j++].Real);
                setColumnValue(*c,
                    key == 75       ? ColumnValue::Type
                        : key == 76 ? ColumnValue::Count
                        : key == 48 ? ColumnValue::Width
                        : key == 49 ? ColumnValue::Gutter
                        : key == 79 ? ColumnValue::AutoHeight
                        : key == 78 ? ColumnValue::Reversed
                                    : ColumnValue::None,
                    v);
            }
            // The loop's own increment then lands on j, so the group that ended the pairs is
            // looked at itself and may open the next section.
            i = j - 1;
        } else if (g[i].Text == "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN" && i + 2 < g.size()
            && g[i + 1].Code == 1070 && g[i + 1].Integer == 46 && g[i + 2].Code == 1040) {
            defined = g[i + 2].Real;
        }
    }
    // The defined height has a section of its own, which may stand before or after the column
    // section, so it is put in after the loop. It stays 0 when absent, and interpret may then fill
    // it from group 46.
    if (c)
        c->DefinedHeight = defined;
    return checked(std::move(c));
}

// The bytes of a binary group: as they stand in a binary file, hex digits in a text file.
bool appendBinary(QByteArray &out, std::string_view value, bool raw)
{
    // A binary file gives the bytes themselves, of any length including none.
    if (raw) {
        out.append(value.data(), qsizetype(value.size()));
        return true;
    }
    value = trimmedView(value);
    // Two digits make one byte, so an odd number of them cannot be decoded.
    if (value.size() % 2)
        return false;
    auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0'
            : c >= 'A' && c <= 'F'  ? c - 'A' + 10
            : c >= 'a' && c <= 'f'  ? c - 'a' + 10
                                    : -1;
    };
    const qsizetype start = out.size();
    // Room for the decoded bytes is made once. The digits "4A3F" add two bytes, 0x4A and 0x3F.
    out.resize(start + qsizetype(value.size() / 2));
    for (std::size_t k = 0; k < value.size(); k += 2) {
        const int hi = nibble(value[k]), lo = nibble(value[k + 1]);
        // By now out has already grown and may hold part of the chunk. The caller marks the entity
        // invalid, so the partial data goes away with it.
        if (hi < 0 || lo < 0)
            return false;
        out[start + qsizetype(k / 2)] = char(hi << 4 | lo);
    }
    return true;
}

} // namespace

// The bytes must stay unchanged until Read returns, because the text of the groups points into
// them and is not copied.
TDxfReader::TDxfReader(const QByteArray &bytes, QString folder, TCadProgress progress)
    : FGroups(bytes)
    , FFolder(std::move(folder))
    , FProgress(std::move(progress))
    , FDrawing(new TCadDrawing)
{
    // Without a callback the threshold is out of reach, so the comparisons in next and collect are
    // the whole cost of progress, and the runs read by NextPlain are not cut short for it.
    if (!FProgress)
        FNextProgress = std::numeric_limits<long long>::max();
    FDrawing->Entities = TakeSpareList<TCadEntityPtr>();
}

void TDxfReader::fail(const QString &what) const
{
    // The place named is that of FCur. After a collect this is the group 0 that starts the next
    // record, not a group of the record just gathered.
    throw ECadFormatError(QStringLiteral("%1: %2").arg(FGroups.Where(FCur), what));
}

// Moves FCur on by one group. It returns false at the end of the bytes, which expectNext turns
// into an error.
bool TDxfReader::next()
{
    FHave = FGroups.Next(FCur);
    if (FGroups.Position() >= FNextProgress)
        progress();
    return FHave;
}

// For places where another group must follow: a file has to reach its EOF mark before its bytes
// run out.
void TDxfReader::expectNext()
{
    if (!next())
        throw ECadFormatError(QStringLiteral("%1: the file ends before its end-of-file mark")
                                  .arg(FGroups.WhereNow()));
}

void TDxfReader::progress()
{
    if (!FProgress || FGroups.Size() == 0)
        return;
    // The multiplication comes before the division, as the share would otherwise round to 0 until
    // the very end.
    const int percent = int(FGroups.Position() * 100 / FGroups.Size());
    if (percent >= FLastPercent + 5) {
        // Rounded down to a step of five, so a long jump reports once: at 237 of 1000 bytes the
        // share is 23 percent and 20 is reported.
        FLastPercent = percent - percent % 5;
        FProgress(psRunning, FLastPercent);
    }
    // Where the share read reaches the next step.
    FNextProgress = ((FLastPercent + 5) * FGroups.Size() + 99) / 100;
}

QString TDxfReader::text(std::string_view bytes)
{
    // Bytes below 0x80 mean the same in Latin-1, UTF-8 and code page 1252, so plain ASCII can take
    // the cheapest conversion.
    bool ascii = true;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    // FUtf8 is set by readHeader from the file's version, so this choice depends on the header
    // being read before the texts that need it.
    QString s = ascii ? QString::fromLatin1(bytes.data(), qsizetype(bytes.size()))
        : FUtf8       ? QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
                      : platform::rtl::Cp1252ToString(
                          QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
    // \U+XXXX stands for a character the code page lacks.
    if (bytes.find("\\U+") != std::string_view::npos) {
        QString out;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i] == QLatin1Char('\\') && i + 6 < s.size() + 1
                && s.mid(i, 3) == QLatin1String("\\U+")) {
                bool ok = false;
                // Near the end of the string mid may return fewer than four characters, and toUInt
                // would accept them; hence the check of the length as well as of ok.
                const uint code = s.mid(i + 3, 4).toUInt(&ok, 16);
                if (ok && s.mid(i + 3, 4).size() == 4) {
                    // Four digits give one UTF-16 unit, so "\U+00B0" becomes the degree sign. A
                    // character beyond that range works as two escapes in a row, whose units join
                    // in the output.
                    out += QChar(char16_t(code));
                    // Six here and one from the loop pass over the seven characters of the escape.
                    // An escape that does not parse is copied character by character.
                    i += 6;
                    continue;
                }
            }
            out += s[i];
        }
        s = out;
    }
    return s;
}

QString TDxfReader::interned(std::string_view bytes)
{
    // A few names (layers, styles, line types, blocks) stand at most entities: a small cache
    // by length and first and last byte answers before the table is asked.
    const std::size_t slot = bytes.empty()
        ? 0
        : (bytes.size() * 0x9E37 + static_cast<unsigned char>(bytes.back()) * 31u
              + static_cast<unsigned char>(bytes.front()))
            % FInternCache.size();
    InternSlot &cached = FInternCache[slot];
    // Value is null in a slot not used yet. The key has to be compared in full, because the slot
    // depends on just the length and two bytes.
    if (cached.Value && is(cached.Key, bytes))
        return *cached.Value;
    // The key is the raw bytes, so a name is decoded once and later requests return a string that
    // shares the first one's characters.
    auto it = FInterned.find(std::string(bytes));
    if (it == FInterned.end())
        it = FInterned.emplace(std::string(bytes), KeptName(text(bytes))).first;
    // The table's nodes stay where they are, so the cache may point at them.
    cached = { it->first, &it->second };
    return it->second;
}

std::unique_ptr<TCadDrawing> TDxfReader::Read()
{
    if (FProgress)
        FProgress(psStarting, 0);
    // The loop below keeps one rule: at the top of each pass FCur is the group 0 that opens a
    // section or ends the file.
    bool sawEof = false;
    expectNext();
    while (FHave) {
        if (FCur.Code != 0)
            fail(QStringLiteral("a section was expected"));
        if (is(FCur.Text, "EOF")) {
            sawEof = true;
            break;
        }
        if (!is(FCur.Text, "SECTION"))
            fail(QStringLiteral("a section was expected"));
        expectNext();
        if (FCur.Code != 2)
            fail(QStringLiteral("the section has no name"));
        // Copied out because the next call replaces FCur. After it FCur is the first group behind
        // the section's name, where the section readers start.
        const std::string name(FCur.Text);
        expectNext();
        if (same(name, "HEADER"))
            readHeader();
        else if (same(name, "TABLES"))
            readTables();
        else if (same(name, "BLOCKS"))
            readBlocks();
        else if (same(name, "ENTITIES"))
            readEntitySection();
        else if (same(name, "OBJECTS"))
            readObjects();
        else
            skipSection();
        // The current group is the ENDSEC.
        if (!(FCur.Code == 0 && is(FCur.Text, "ENDSEC")))
            fail(QStringLiteral("the section does not end"));
        // Steps from the ENDSEC to the next SECTION or to the EOF mark.
        expectNext();
    }
    if (!sawEof)
        throw ECadFormatError(QStringLiteral("%1: the file ends before its end-of-file mark")
                                  .arg(FGroups.WhereNow()));
    // Runs last because an entity may refer to objects that stand in a later section, such as the
    // image definitions in OBJECTS.
    finish();
    if (FProgress)
        FProgress(psEnding, 100);
    // The drawing is moved out, so a reader serves for one call of Read.
    return std::move(FDrawing);
}

void TDxfReader::skipSection()
{
    // Stops at an EOF mark too. Read then finds no ENDSEC and reports the unfinished section
    // instead of running to the end of the bytes.
    while (!(FCur.Code == 0 && (is(FCur.Text, "ENDSEC") || is(FCur.Text, "EOF"))))
        expectNext();
}

void TDxfReader::collect()
{
    // Read in place: the groups land where they are kept, over those of the last call, so that
    // no group is cleared first.
    TDxfGroup *kept = FBuffer.data();
    // The buffer does not shrink between calls. FBufferCount, not the buffer's size, tells how
    // many of its groups belong to the current record; those behind it are left over from earlier
    // ones.
    std::size_t n = 0, room = FBuffer.size();
    for (;; ++n) {
        if (n == room) {
            FBuffer.emplace_back();
            // Growing may move the buffer, so the pointer and the room are fetched again.
            kept = FBuffer.data();
            room = FBuffer.size();
        }
        // Most groups come in runs of the common form, read without a call each; the last
        // group of a run is looked at as a single group is.
        if (const std::size_t run = FGroups.NextPlain(kept + n, room - n, FNextProgress)) {
            // Sets n to the last group of the run, and the loop's increment moves past it. With n
            // at 4 and a run of 3, slots 4 to 6 are filled, slot 6 is examined and reading goes on
            // at 7.
            n += run - 1;
        } else if (!FGroups.Next(kept[n])) {
            FBufferCount = n;
            FHave = false;
            throw ECadFormatError(QStringLiteral("%1: the file ends before its end-of-file mark")
                                      .arg(FGroups.WhereNow()));
        }
        const TDxfGroup &g = kept[n];
        // NextPlain stops once the position reaches the threshold, so the check after each run
        // comes in time.
        if (FGroups.Position() >= FNextProgress)
            progress();
        // A run ends after a group 0, so such a group can only be its last one; testing kept[n]
        // alone cannot miss the end of the record.
        if (g.Code == 0) {
            // Copied, because the next collect overwrites its slot. It is not counted in n: it
            // belongs to the next record.
            FCur = g;
            FHave = true;
            FBufferCount = n;
            return;
        }
    }
}

void TDxfReader::readHeader()
{
    THeadVarStruct &h = FDrawing->HeadVarStruct;
    // Holds the name from the last group 9; the value groups that follow belong to that variable
    // until the next 9 arrives.
    std::string var;
    while (!(FCur.Code == 0)) {
        if (FCur.Code == 9) {
            var = FCur.Text;
        } else if (var == "$ACADVER" && FCur.Code == 1) {
            h.AcadVer
                = QString::fromLatin1(FCur.Text.data(), qsizetype(FCur.Text.size())).trimmed();
            // Version marks have equal length, so comparing them as text orders them: AC1018 is
            // below AC1021 and AC1027 above. From AC1021 on, DXF text is UTF-8.
            FUtf8 = h.AcadVer >= QLatin1String("AC1021");
        } else if (var == "$INSUNITS" && FCur.Code == 70) {
            h.InsUnits = int(FCur.Integer);
        } else if (var == "$DWGCODEPAGE" && FCur.Code == 3) {
            h.CodePage
                = QString::fromLatin1(FCur.Text.data(), qsizetype(FCur.Text.size())).trimmed();
        } else if ((var == "$EXTMIN" || var == "$EXTMAX") && FCur.Code >= 10 && FCur.Code <= 30
            && FCur.Code % 10 == 0 && std::isfinite(FCur.Real)) {
            // Group 20 gives axis 1, which is Y. A coordinate that is not finite is passed over,
            // and the extent keeps the value it had there.
            setX(var == "$EXTMIN" ? h.ExtMin : h.ExtMax, FCur.Code / 10 - 1, FCur.Real);
        }
        expectNext();
    }
}

void TDxfReader::readTables()
{
    // TABLE, 2 name, table groups, then entries, ENDTAB; until ENDSEC.
    while (!(FCur.Code == 0 && is(FCur.Text, "ENDSEC"))) {
        if (FCur.Code != 0 || !is(FCur.Text, "TABLE"))
            fail(QStringLiteral("a table was expected"));
        // Gathers the table's own head, up to its first entry or its ENDTAB.
        collect();
        std::string table;
        for (const TDxfGroup &g : groups())
            if (g.Code == 2) {
                table = g.Text;
                // The first group 2 is the table's name; later ones in the head are not looked at.
                break;
            }
        while (!(FCur.Code == 0 && (is(FCur.Text, "ENDTAB") || is(FCur.Text, "ENDSEC")))) {
            // The entry's type must be saved before collect, which moves FCur to the entry after
            // it.
            const std::string entry(FCur.Text);
            collect();
            if (same(entry, "LAYER") && same(table, "LAYER")) {
                TCadLayer layer;
                // Groups 62 and 420 may come in either order. This flag makes the true colour win
                // in both cases.
                bool trueColor = false;
                for (const TDxfGroup &g : groups()) {
                    switch (g.Code) {
                    case 2:
                        layer.Name = text(g.Text);
                        break;
                    case 62:
                        layer.ColorIndex = int(g.Integer);
                        // A negative index means that the layer is switched off: -7 is colour 7 on
                        // a hidden layer. ColorIndex keeps the sign.
                        layer.Visible = g.Integer >= 0;
                        if (!trueColor)
                            layer.Color
                                = ColorFromAci(int(std::clamp<long long>(g.Integer, -257, 257)));
                        // A layer is never by layer or by block: such an index draws in the
                        // foreground colour.
                        if (layer.Color == clCadByLayer || layer.Color == clCadByBlock
                            || layer.Color == clCadEmpty)
                            layer.Color = clCadForeground;
                        break;
                    case 420:
                        layer.Color = ColorFromTrueColor(g.Integer);
                        trueColor = true;
                        break;
                    case 70:
                        // Group 70 is a set of bits: 1 stands for frozen and 4 for locked, so a
                        // value of 5 sets both.
                        layer.Frozen = g.Integer & 1;
                        layer.Locked = g.Integer & 4;
                        break;
                    case 6:
                        layer.LineType = text(g.Text);
                        break;
                    default:
                        break;
                    }
                }
                FDrawing->Layers.push_back(std::move(layer));
            } else if (same(entry, "STYLE") && same(table, "STYLE")) {
                TCadStyle style;
                for (const TDxfGroup &g : groups()) {
                    if (g.Code == 2)
                        style.Name = text(g.Text);
                    else if (g.Code == 40 && std::isfinite(g.Real))
                        style.FixedHeight = g.Real;
                    else if (g.Code == 3)
                        style.FontName = text(g.Text);
                }
                FDrawing->Styles.push_back(std::move(style));
            } else if (same(entry, "BLOCK_RECORD")) {
                std::uint64_t handle = 0;
                QString name;
                for (const TDxfGroup &g : groups()) {
                    if (g.Code == 5)
                        handle = hexHandle(g.Text);
                    else if (g.Code == 2)
                        name = text(g.Text);
                }
                // A record whose handle is absent or unreadable is left out, since buildLayouts
                // looks records up by handle and 0 would match layouts that have none.
                if (handle)
                    FBlockRecords[handle] = name;
            }
        }
        // Reads past the groups of the ENDTAB to the next TABLE or the ENDSEC. If the entries were
        // ended by an ENDSEC, it is left in place for the outer loop.
        if (FCur.Code == 0 && is(FCur.Text, "ENDTAB"))
            collect();
    }
}

void TDxfReader::readBlocks()
{
    while (!(FCur.Code == 0 && is(FCur.Text, "ENDSEC"))) {
        if (FCur.Code != 0 || !is(FCur.Text, "BLOCK"))
            fail(QStringLiteral("a block was expected"));
        auto block = std::make_unique<TCadBlock>();
        // The head of the block, up to its first entity or its ENDBLK.
        collect();
        for (const TDxfGroup &g : groups()) {
            if (g.Code == 2)
                block->Name = text(g.Text);
            else if (g.Code == 8)
                block->Layer = text(g.Text);
            else if (g.Code == 70)
                block->Flags = int(g.Integer);
            else if (g.Code >= 10 && g.Code <= 30 && g.Code % 10 == 0 && std::isfinite(g.Real)
                && std::fabs(g.Real) <= limits::MaxMagnitude)
                setX(block->BasePoint, g.Code / 10 - 1, g.Real);
        }
        // No list for paper space is passed: the indexes in FPaperEntities count in the drawing's
        // own entity list and would mean nothing for a block.
        readEntities(block->Entities, "ENDBLK");
        // readEntities also stops at an ENDSEC, which in this place means that the ENDBLK is
        // absent.
        if (!(FCur.Code == 0 && is(FCur.Text, "ENDBLK")))
            fail(QStringLiteral("the block does not end"));
        // Takes in the ENDBLK's own groups and leaves FCur on the next BLOCK or the ENDSEC.
        collect();
        FDrawing->Blocks.push_back(std::move(block));
    }
}

void TDxfReader::readEntitySection()
{
    // Collects the indexes of the paper space entities in rising order, as buildLayouts needs
    // them.
    readEntities(FDrawing->Entities, "ENDSEC", &FPaperEntities);
}

void TDxfReader::readEntities(
    std::vector<TCadEntityPtr> &into, std::string_view stop, std::vector<std::size_t> *paperSpace)
{
    // The stop group is left as the current one, so that the caller can check which mark ended the
    // list.
    while (!(FCur.Code == 0 && (is(FCur.Text, stop) || is(FCur.Text, "ENDSEC")))) {
        if (FCur.Code != 0)
            fail(QStringLiteral("an entity was expected"));
        if (is(FCur.Text, "EOF"))
            fail(QStringLiteral("the section does not end"));
        // A null result means that the entity was dropped and has been counted; FCur already
        // stands on the next record, so the loop just goes on.
        if (auto e = readEntity()) {
            // The size before the push is the index the entity is about to get. Dropped entities
            // take no index, so the numbers match the finished list.
            if (paperSpace && e->PaperSpace)
                paperSpace->push_back(into.size());
            into.push_back(std::move(e));
        }
    }
}

// Starts with FCur on the entity's group 0 and returns with FCur on the first group 0 that belongs
// to neither the entity nor its followers, also when the entity is dropped.
TCadEntityPtr TDxfReader::readEntity()
{
    const std::string_view name = FCur.Text; // stays in the file's bytes
    TCadEntities kind = ceEntity;
    const QString *kindName = kindOf(name, kind);
    const bool known = kindName != nullptr;
    collect();
    auto e = FDrawing->NewEntity();
    e->EntType = kind;
    if (known)
        e->EntName = QString(*kindName); // a static text: moved in, nothing counted
    // Must come before the followers are read, because their collect calls overwrite the buffer
    // that groups() shows.
    bool valid = known && interpret(*e, groups());
    // Followers: an insert's attributes and a polyline's vertices, up to their SEQEND.
    const bool hasFollowers = (kind == ceInsert && e->Flags == 1) || kind == cePolyline;
    // For an insert, interpret keeps group 66, the sign that attributes follow, in Flags. It has
    // served its purpose by now and is cleared, while other kinds keep their group 70 there.
    e->Flags = kind == ceInsert ? 0 : e->Flags;
    // An insert followed by an ATTRIB takes it in even when its group 66 does not announce it;
    // otherwise the attribute would be read as an entity of its own.
    if (hasFollowers || (kind == ceInsert && FCur.Code == 0 && is(FCur.Text, "ATTRIB"))) {
        while (FCur.Code == 0 && (is(FCur.Text, "ATTRIB") || is(FCur.Text, "VERTEX"))) {
            const bool vertex = is(FCur.Text, "VERTEX");
            const std::string sub(FCur.Text);
            collect();
            if (vertex) {
                TCadVertex v;
                bool ok = true;
                for (const TDxfGroup &g : groups()) {
                    // Codes from 1000 on are extended data, which is not used for a vertex, so odd
                    // values there do not count against it.
                    if (DxfValueType(g.Code) == TDxfValueType::Real && g.Code < 1000
                        && (!std::isfinite(g.Real) || std::fabs(g.Real) > limits::MaxMagnitude))
                        ok = false;
                    if (g.Code >= 10 && g.Code <= 30 && g.Code % 10 == 0)
                        setX(v.Point, g.Code / 10 - 1, g.Real);
                    else if (g.Code == 42)
                        v.Bulge = g.Real;
                    else if (g.Code == 70)
                        v.Flags = int(g.Integer);
                    else if (g.Code >= 71 && g.Code <= 74 && g.Integer != 0)
                        e->EditDetails().HasPolyFaceIndexes = true;
                }
                // A bad vertex condemns the whole polyline, as leaving the vertex out would change
                // its shape. A bad attribute, below, is dropped alone and its insert stays.
                if (!ok)
                    valid = false;
                // Spline frame points are not part of the computed curve.
                if (!(v.Flags & 16))
                    e->Vertices.push_back(v);
            } else {
                auto a = FDrawing->NewEntity();
                a->EntType = ceAttrib;
                a->EntName = QStringLiteral("ATTRIB");
                // An attribute is read like an entity but joins neither the entity list nor
                // FPending; the insert owns it.
                if (interpret(*a, groups()))
                    e->Attribs.push_back(std::move(a));
                else
                    ++FDrawing->Skipped.InvalidValues;
            }
        }
        // The SEQEND is taken in when present, but its absence is no error.
        if (FCur.Code == 0 && is(FCur.Text, "SEQEND"))
            collect();
    }
    // Tested before valid, which is false for unknown types too, so that such an entity is counted
    // once and under the right heading.
    if (!known) {
        ++FDrawing->Skipped.UnknownEntities;
        return nullptr;
    }
    if (!valid) {
        ++FDrawing->Skipped.InvalidValues;
        return nullptr;
    }
    // What refers to other parts of the file is resolved once everything is read.
    switch (kind) {
    case ceInsert:
    case ceDimension:
    case ceImageEnt:
    case ceWipeOut:
    case ceMText:
    case ceLeader:
        // Plain pointers suffice: the entity is returned to a list that keeps it, and moving its
        // owning pointer does not move the entity. Dropped entities have returned before this
        // point, so none of them is queued.
        FPending.push_back(e.get());
        break;
    default:
        break;
    }
    return e;
}

// Fills the entity from its groups in file order and returns false if a value is unusable. It goes
// on after a bad value, so the caller must drop the entity by the result. Codes that mean the same
// for the kinds handled here come first, then those that depend on the kind.
bool TDxfReader::interpret(TCadEntity &e, TDxfGroups g)
{
    bool valid = true;
    bool trueColor = false;
    QString mtext;
    double definedHeight = 0;
    const TCadEntities k = e.EntType;
    // The plane and thickness are kept only when they are not the default.
    TFPoint extrusion = DefaultExtrusion;
    double thickness = 0;
    TCadOleObject *ole = nullptr;
    if (k == ceOle2Frame)
        ole = (e.EditDetails().OleObject = std::make_unique<TCadOleObject>()).get();
    // The vertices present, counted once, so that the list is made in one piece.
    if (k == ceLWPolyline || k == ceLeader)
        e.Vertices.reserve(std::size_t(
            std::count_if(g.begin(), g.end(), [](const TDxfGroup &x) { return x.Code == 10; })));
    // Walked by pointer: the place is asked for only where a list of paths or an embedded
    // object follows.
    const TDxfGroup *const first = g.data(), *const last = first + g.size();
    for (const TDxfGroup *at = first; at < last; ++at) {
        const TDxfGroup &x = *at;
        const int c = x.Code;
        // Extended data and the marks of application groups are not properties of the entity.
        // xdataColumns goes through the same groups again for an MText.
        if (c >= 1000 || c == 102)
            continue;
        // An embedded object repeats codes with other meanings; an MText keeps its columns
        // there.
        if (c == 101) {
            if (k == ceMText)
                if (auto columns = embeddedColumns(g, std::size_t(at - first) + 1))
                    e.EditDetails().Columns = std::move(columns);
            // Ends the walk for other kinds too: a group 71 or 41 behind the 101 would otherwise
            // overwrite the entity's own value.
            break;
        }
        // Most values are within the limit: the type is asked only for those that are not.
        if (!(std::fabs(x.Real) <= limits::MaxMagnitude) && DxfValueType(c) == TDxfValueType::Real)
            valid = false;
        // The cases here leave by continue, so a code handled in this switch does not reach the
        // one by kind.
        switch (c) {
        case 5:
            e.Handle = hexHandle(x.Text);
            // The highest handle met so far. makeMTextBlock numbers its generated texts upwards
            // from it.
            FMaxHandle = std::max(FMaxHandle, e.Handle);
            continue;
        case 8:
            e.Layer = interned(x.Text);
            continue;
        case 6:
            e.LineType = interned(x.Text);
            continue;
        // As with layers, a true colour wins over the index whichever of them comes first.
        case 62:
            if (!trueColor)
                e.Color = ColorFromAci(int(std::clamp<long long>(x.Integer, -257, 257)));
            continue;
        case 420:
            e.Color = ColorFromTrueColor(x.Integer);
            trueColor = true;
            continue;
        case 67:
            e.PaperSpace = x.Integer == 1;
            continue;
        case 39:
            thickness = x.Real;
            continue;
        case 210:
        case 220:
        case 230:
            // The codes 210, 220 and 230 give axes 0, 1 and 2: 220 / 10 - 21 is 1, so Y.
            setX(extrusion, c / 10 - 21, x.Real);
            continue;
        default:
            break;
        }
        switch (k) {
        case ceLWPolyline:
            // Group 10 opens a vertex, and the 20 and 42 after it complete the last one opened. A
            // 20 or 42 that comes before the first 10 has no vertex to go to and is ignored.
            if (c == 10)
                e.Vertices.push_back({ { x.Real, 0, 0 }, 0, 0 });
            else if (c == 20 && !e.Vertices.empty())
                e.Vertices.back().Point.Y = x.Real;
            else if (c == 42 && !e.Vertices.empty())
                e.Vertices.back().Bulge = x.Real;
            else if (c == 38)
                e.Point.Z = x.Real;
            else if (c == 70)
                e.Flags = int(x.Integer);
            break;
        case ceLeader:
            if (c == 10)
                e.Vertices.push_back({ { x.Real, 0, 0 }, 0, 0 });
            else if ((c == 20 || c == 30) && !e.Vertices.empty())
                setX(e.Vertices.back().Point, c / 10 - 1, x.Real);
            else if (c == 72)
                e.EditDetails().IsSpline = x.Integer == 1;
            else if (c == 340)
                e.EditDetails().AnnotationHandle = hexHandle(x.Text);
            else if (c == 3)
                e.Style = interned(x.Text);
            break;
        case ceSpline:
            // Control points and fit points are told apart by the last digit of the code, 0 or 1.
            // As with vertices, the X opens a point and the Y and Z complete it.
            if (c == 10)
                e.EditDetails().Controls.push_back({ x.Real, 0, 0 });
            else if ((c == 20 || c == 30) && !e.Details().Controls.empty())
                setX(e.EditDetails().Controls.back(), c / 10 - 1, x.Real);
            else if (c == 11)
                e.EditDetails().FitPoints.push_back({ x.Real, 0, 0 });
            else if ((c == 21 || c == 31) && !e.Details().FitPoints.empty())
                setX(e.EditDetails().FitPoints.back(), c / 10 - 1, x.Real);
            else if (c == 40)
                e.EditDetails().Knots.push_back(x.Real);
            else if (c == 41)
                e.EditDetails().Weights.push_back(x.Real);
            else if (c == 70)
                e.Flags = int(x.Integer);
            else if (c == 71)
                e.EditDetails().Degree = int(std::clamp<long long>(x.Integer, 0, 64));
            break;
        case ceHatch:
        case ceMPolygon:
            if (c == 91) {
                std::size_t i = std::size_t(at - first) + 1;
                readHatchPaths(e, g, i);
                // readHatchPaths leaves i on the first group it did not use. One is taken off
                // because the loop adds it again; when i is at the end of the groups, the loop
                // stops.
                at = first + i - 1;
            } else if (c == 10 || c == 20 || c == 30) {
                setX(e.Point, c / 10 - 1, x.Real);
            } else if (c == 2) {
                e.EditDetails().PatternName = interned(x.Text);
            } else if (c == (k == ceHatch ? 70 : 71)) {
                // A polygon's 70 is its version.
                e.EditDetails().SolidFill = x.Integer == 1;
            } else if (c == 78) {
                e.EditDetails().HasPatternData = k == ceHatch || x.Integer > 0;
            }
            break;
        case ceOle2Frame:
            if (c == 310) {
                // The data comes in many 310 groups, which are appended in file order. Whether
                // they are raw bytes or digits depends on the form of the file.
                if (!appendBinary(ole->Data, x.Text, FGroups.IsBinary()))
                    valid = false;
            } else if (c == 10 || c == 20 || c == 30 || c == 11 || c == 21 || c == 31) {
                // The last digit picks the point and the tens the axis: 21 sets the Y of Point1,
                // 20 the Y of Point.
                setX(c % 10 ? e.Point1 : e.Point, c / 10 - 1, x.Real);
            } else if (c == 70) {
                ole->Version = int(x.Integer);
                e.Flags = int(x.Integer);
            } else if (c == 71) {
                ole->ObjectType = int(x.Integer);
            } else if (c == 72) {
                ole->TileMode = int(x.Integer);
            } else if (c == 3) {
                ole->TypeName = text(x.Text);
            }
            break;
        default:
            // Points 0 to 3 by groups 10..13, 20..23 and 30..33, in one table of cases with
            // the other codes; the first two, which most entities have, without a look-up.
            switch (c) {
            case 10:
            case 20:
            case 30:
                setX(e.Point, c / 10 - 1, x.Real);
                break;
            case 11:
            case 21:
            case 31:
                setX(e.Point1, c / 10 - 1, x.Real);
                break;
            case 12:
            case 22:
            case 32:
            case 13:
            case 23:
            case 33:
                // Code 23 gives point 3 and axis 1, so the Y of Point3.
                setX(*pointOf(e, c % 10), c / 10 - 1, x.Real);
                break;
            case 1:
                if (k == ceMText)
                    mtext += text(x.Text);
                else
                    e.Text = text(x.Text);
                break;
            case 3:
                // Long MText is split into 3 groups with the remainder in a 1. Both are appended
                // in the order of the file, which puts the text together again.
                if (k == ceMText)
                    mtext += text(x.Text);
                break;
            case 2:
                if (k == ceInsert || k == ceDimension)
                    e.BlockName = interned(x.Text);
                else if (k == ceAttrib || k == ceAttdef)
                    e.EditDetails().Tag = text(x.Text);
                break;
            case 7:
                e.Style = interned(x.Text);
                break;
            case 40:
                // Group 40 is a height, a ratio, a width or a radius depending on the kind, so a
                // new kind that lands in this switch needs its meaning checked here.
                if (k == ceText || k == ceAttrib || k == ceAttdef || k == ceMText)
                    e.Height = x.Real;
                else if (k == ceEllipse)
                    e.EditDetails().Ratio = x.Real;
                else if (k == ceViewport)
                    e.EditDetails().Width = x.Real;
                else
                    e.Radius = x.Real;
                break;
            case 41:
                if (k == ceInsert)
                    e.Scale.X = x.Real;
                else if (k == ceEllipse)
                    e.EditDetails().StartParam = x.Real;
                else if (k == ceViewport)
                    e.EditDetails().ViewHeight = x.Real;
                else if (k == ceText || k == ceAttrib || k == ceAttdef)
                    e.WidthFactor = x.Real;
                else if (k == ceMText)
                    e.EditDetails().Width = x.Real;
                break;
            case 42:
                if (k == ceInsert)
                    e.Scale.Y = x.Real;
                else if (k == ceEllipse)
                    e.EditDetails().EndParam = x.Real;
                break;
            case 43:
                if (k == ceInsert)
                    e.Scale.Z = x.Real;
                break;
            case 44:
                if (k == ceInsert)
                    e.EditDetails().ColSpacing = x.Real;
                else if (k == ceMText)
                    e.EditDetails().LineSpacing = x.Real;
                break;
            case 45:
                if (k == ceInsert)
                    e.EditDetails().RowSpacing = x.Real;
                break;
            case 46:
                // Held back until the loop is over, because it is used only if the columns bring
                // no defined height of their own.
                if (k == ceMText)
                    definedHeight = x.Real;
                break;
            case 50:
                if (k == ceArc)
                    e.StartAngle = x.Real;
                else
                    e.Rotation = x.Real;
                break;
            case 51:
                if (k == ceArc)
                    e.EndAngle = x.Real;
                break;
            case 66:
                // Borrowed to tell readEntity about followers, which resets it. An insert's group
                // 70 therefore goes to ColCount and not to Flags.
                if (k == ceInsert)
                    e.Flags = int(x.Integer); // attributes follow
                break;
            case 69:
                e.EditDetails().ViewportId = int(x.Integer);
                break;
            case 70:
                if (k == ceInsert)
                    e.EditDetails().ColCount = int(std::clamp<long long>(x.Integer, 0, 1 << 20));
                else
                    e.Flags = int(x.Integer);
                break;
            case 71:
                // Clamped to 0 to 1048576 before narrowing, like the column count, so that the
                // value cannot wrap.
                if (k == ceInsert)
                    e.EditDetails().RowCount = int(std::clamp<long long>(x.Integer, 0, 1 << 20));
                else if (k == ceMText)
                    e.EditDetails().AttachmentPoint = int(x.Integer);
                break;
            case 72:
                e.HAlign = int(x.Integer);
                break;
            case 73:
                // TEXT gives its vertical alignment in group 73, attributes give theirs in 74.
                if (k == ceText)
                    e.VAlign = int(x.Integer);
                break;
            case 74:
                if (k == ceAttrib || k == ceAttdef)
                    e.VAlign = int(x.Integer);
                break;
            case 340:
                if (k == ceImageEnt || k == ceWipeOut)
                    e.EditDetails().ImageDefHandle = hexHandle(x.Text);
                break;
            default:
                break;
            }
            break;
        }
    }
    // Compared byte by byte, so a negative zero counts as different from the default and is kept
    // as the file gave it.
    if (std::memcmp(&extrusion, &DefaultExtrusion, sizeof extrusion) != 0)
        e.EditDetails().Extrusion = extrusion;
    if (std::bit_cast<std::uint64_t>(thickness) != 0)
        e.EditDetails().Thickness = thickness;
    if (k == ceMText) {
        // Stored with its formatting codes; makeMTextBlock removes them when it builds the lines.
        e.Text = mtext;
        // Columns from the embedded object take precedence; the extended data is searched only
        // when there are none.
        if (!e.Details().Columns)
            if (auto columns = xdataColumns(g))
                e.EditDetails().Columns = std::move(columns);
        if (TCadMTextColumns *columns = e.Details().Columns.get();
            columns && columns->DefinedHeight == 0 && usable(definedHeight))
            columns->DefinedHeight = definedHeight;
    }
    if (k == ceInsert && (!std::isfinite(e.Scale.X) || !std::isfinite(e.Scale.Y)))
        valid = false;
    if (k == ceEllipse) {
        // Point1 holds the end of the major axis seen from the centre, so its length is the larger
        // radius.
        e.Radius = Length(e.Point1);
        e.StartAngle = e.Details().StartParam * 180 / 3.141592653589793;
        e.EndAngle = e.Details().EndParam * 180 / 3.141592653589793;
        // Keeps the end above the start: an arc from 270 to 90 degrees becomes 270 to 450, and
        // equal angles become a full turn.
        if (e.EndAngle <= e.StartAngle)
            e.EndAngle += 360;
    }
    // Without a direction the rotation turns the text in the plane of its extrusion.
    if (k == ceMText && !e.Point1.X && !e.Point1.Y && !e.Point1.Z
        && (e.Rotation != 0 || !IsIdentityExtrusion(extrusion))) {
        const double r = e.Rotation * 3.141592653589793 / 180;
        // A rotation of 90 degrees gives the direction (0, 1, 0) in the text's own plane, which
        // the matrix then turns into world coordinates. A direction given in the file is left as
        // it is.
        e.Point1 = VecXMat({ std::cos(r), std::sin(r), 0 }, OcsToWcsMatrix(extrusion));
    }
    return valid;
}

// Reads boundary paths starting at group i and leaves i on the first group that belongs to none of
// them. The format is positional: the same code means different things in different places, so the
// order of the reads below follows the file's order and must be kept.
void TDxfReader::readHatchPaths(TCadEntity &e, TDxfGroups g, std::size_t &i)
{
    // The one place that checks the end of the groups. The reads here go through it first, so a
    // list that breaks off simply ends.
    auto at = [&](int code) { return i < g.size() && g[i].Code == code; };
    auto real = [&](int code, double &out) {
        // A missing group consumes nothing and leaves out at the value it had.
        if (at(code)) {
            out = g[i].Real;
            ++i;
        }
    };
    auto point = [&](int code, TFPoint &p) {
        // The Y is optional, but an X that is present is always consumed, so the loops that call
        // this while an X follows come to an end.
        if (at(code)) {
            p.X = g[i++].Real;
            if (at(code + 10))
                p.Y = g[i++].Real;
        }
    };
    // Every list runs as long as its groups do; the counts in the file are passed over.
    while (at(92)) {
        TCadBoundaryPath path;
        path.Flags = int(g[i++].Integer);
        // Bit 2 marks a path written as a single polyline; without it the path is a list of
        // separate edges.
        if (path.Flags & 2) {
            TCadEdge edge;
            edge.Kind = TCadEdge::Polyline;
            bool hasBulge = false;
            // Hatches write the bulge flag first, polygons the closed flag.
            for (int k = 0; k < 2; ++k) {
                // Two rounds accept the flags in either order, and a flag that is missing is
                // skipped.
                if (at(72))
                    hasBulge = g[i++].Integer != 0;
                else if (at(73))
                    edge.Closed = g[i++].Integer != 0;
            }
            if (at(93))
                ++i;
            while (at(10)) {
                TFPoint p;
                point(10, p);
                edge.Vertices.push_back(p);
                // With the flag set a bulge is stored for each vertex, 0 where the file has none,
                // so that Bulges and Vertices stay in step.
                if (hasBulge) {
                    double b = 0;
                    real(42, b);
                    edge.Bulges.push_back(b);
                }
            }
            path.Edges.push_back(std::move(edge));
        } else {
            if (at(93))
                ++i;
            // Each edge opens with a 72 that names its type, and the groups up to the next 72 are
            // the edge's own.
            while (at(72)) {
                TCadEdge edge;
                const long long type = g[i++].Integer;
                switch (type) {
                case 1:
                    edge.Kind = TCadEdge::Line;
                    point(10, edge.Start);
                    point(11, edge.End);
                    break;
                case 2:
                    edge.Kind = TCadEdge::Arc;
                    point(10, edge.Centre);
                    real(40, edge.Radius);
                    real(50, edge.StartAngle);
                    real(51, edge.EndAngle);
                    if (at(73))
                        edge.CounterClockWise = g[i++].Integer != 0;
                    break;
                case 3:
                    edge.Kind = TCadEdge::Ellipse;
                    point(10, edge.Centre);
                    point(11, edge.MajorAxis);
                    real(40, edge.Ratio);
                    real(50, edge.StartAngle);
                    real(51, edge.EndAngle);
                    if (at(73))
                        edge.CounterClockWise = g[i++].Integer != 0;
                    // Worked out from the axis, as the file gives just its end point and the ratio
                    // of the axes.
                    edge.Radius = Length(edge.MajorAxis);
                    break;
                case 4: {
                    edge.Kind = TCadEdge::Spline;
                    if (at(94))
                        edge.Degree = int(std::clamp<long long>(g[i++].Integer, 0, 64));
                    if (at(73))
                        edge.Rational = g[i++].Integer != 0;
                    if (at(74))
                        edge.Periodic = g[i++].Integer != 0;
                    if (at(95))
                        ++i;
                    if (at(96))
                        ++i;
                    while (at(40))
                        edge.Knots.push_back(g[i++].Real);
                    while (at(10)) {
                        TFPoint p;
                        point(10, p);
                        edge.Controls.push_back(p);
                        // The weight stands directly behind its control point, so it must be taken
                        // before the next 10 is looked for.
                        if (at(42))
                            edge.Weights.push_back(g[i++].Real);
                    }
                    // If the spline has no fit data, this 97 may be the path's own count of source
                    // objects. That does no harm, since the 330 groups behind it are passed over
                    // with or without a count.
                    if (at(97))
                        ++i;
                    while (at(11)) {
                        TFPoint p;
                        point(11, p);
                        edge.FitPoints.push_back(p);
                    }
                    TFPoint tangent;
                    // The start and end tangents are not kept. They are read so that i moves past
                    // them; left in place, they would hide the next edge.
                    point(12, tangent);
                    point(13, tangent);
                    break;
                }
                default:
                    // An edge type the kit does not know: its groups cannot be told apart.
                    path.Edges.clear();
                    // Moving i to the end also ends the walk in interpret. The path is kept
                    // without edges, and the paths read before it stay as they are.
                    i = g.size();
                    e.EditDetails().Paths.push_back(std::move(path));
                    return;
                }
                path.Edges.push_back(std::move(edge));
            }
        }
        // Source boundary objects.
        if (at(97))
            ++i;
        // References to the objects the boundary was made from are not kept, but must be stepped
        // over to reach the 92 of the next path.
        while (at(330))
            ++i;
        e.EditDetails().Paths.push_back(std::move(path));
    }
}

void TDxfReader::readObjects()
{
    while (!(FCur.Code == 0 && is(FCur.Text, "ENDSEC"))) {
        if (FCur.Code != 0)
            fail(QStringLiteral("an object was expected"));
        if (is(FCur.Text, "EOF"))
            fail(QStringLiteral("the section does not end"));
        const std::string name(FCur.Text);
        collect();
        if (name == "LAYOUT") {
            LayoutObject layout;
            // A LAYOUT object begins with plot settings, which use some of the same codes. Only
            // groups behind the AcDbLayout marker describe the layout itself, and another marker
            // ends them.
            bool inLayout = false;
            for (const TDxfGroup &g : groups()) {
                if (g.Code == 100)
                    inLayout = g.Text == "AcDbLayout";
                else if (inLayout && g.Code == 1)
                    layout.Name = text(g.Text);
                else if (inLayout && g.Code == 71)
                    layout.TabOrder = int(g.Integer);
                else if (inLayout && g.Code == 330)
                    layout.BlockRecord = hexHandle(g.Text);
            }
            FLayoutObjects.push_back(std::move(layout));
        } else if (name == "IMAGEDEF") {
            std::uint64_t handle = 0;
            QString file;
            for (const TDxfGroup &g : groups()) {
                if (g.Code == 5)
                    handle = hexHandle(g.Text);
                else if (g.Code == 1)
                    file = text(g.Text);
            }
            // An image refers to its definition by handle, so a definition without one could not
            // be found and is left out.
            if (handle)
                FImageDefs[handle] = file;
        }
    }
}

// Turns an MText into a block of single-line TEXT entities, one for each line, set in columns
// around the origin.
void TDxfReader::makeMTextBlock(TCadEntity &e)
{
    auto block = std::make_unique<TCadBlock>();
    // The handle in hexadecimal tells the generated names apart: handle 47 gives "*MText2f".
    block->Name = QStringLiteral("*MText%1").arg(e.Handle, 0, 16);
    const TCadEntityDetails &details = e.Details();
    const TCadMTextColumns *columns = details.Columns.get();
    const std::vector<MTextLine> lines = mtextLines(e.Text, columns != nullptr);
    // The distance between baselines is five thirds of the text height, times the spacing factor:
    // a height of 3 with factor 1 gives 5. A factor of zero or less counts as 1.
    const double lineHeight
        = e.Height * 5.0 / 3.0 * (details.LineSpacing > 0 ? details.LineSpacing : 1);
    const int ap = std::clamp(details.AttachmentPoint, 1, 9);
    // The attachment points run row by row from the top left. Point 6 gives column 2 and row 1, so
    // right and middle; point 8 gives centre and bottom.
    const int hcol = (ap - 1) % 3, vrow = (ap - 1) / 3;
    // The column and row of every line: a column break or a full column (when its height is
    // known) goes on in the next column, as far as the column count allows.
    std::vector<std::pair<int, int>> places;
    places.reserve(lines.size());
    int col = 0, row = 0, rows = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The first line stays in the first column even if a column break stands before it.
        if (i > 0) {
            bool advance = lines[i].NewColumn;
            // When the last allowed column is full the lines run on below its height. An explicit
            // column break is not held to the count.
            if (!advance && columns && lineHeight > 0
                && (columns->Count == 0 || col + 1 < columns->Count)) {
                // A column without a height of its own uses the common defined height; if that is
                // not positive either, only explicit breaks end the column.
                const double height = std::size_t(col) < columns->Heights.size()
                    ? columns->Heights[std::size_t(col)]
                    : columns->DefinedHeight;
                if (height > 0)
                    advance = row >= std::max(1.0, std::floor(height / lineHeight + 1e-9));
            }
            if (advance) {
                ++col;
                row = 0;
            }
        }
        places.emplace_back(col, row++);
        // The row count of the longest column, by which the vertical shift is measured.
        rows = std::max(rows, row);
    }
    // The lines stand in the MText's own frame: the first line's anchor at the origin, the
    // others below it; a middle or bottom attachment shifts the columns up, a centred or right
    // one shifts them left by the share of the width of all columns.
    const double shift = vrow == 0 ? 0
        : vrow == 1                ? lineHeight * (rows - 1) / 2.0
                                   : lineHeight * (rows - 1);
    const int used = col + 1;
    const double width = columns ? columns->Width : 0, gutter = columns ? columns->Gutter : 0;
    const double share = hcol / 2.0;
    // The anchor within the first column less the same share of the total width. Two centred
    // columns of 40 with a gutter of 5 give 20 - 42.5 = -22.5, and the second anchor is 45 further
    // on at 22.5. A single column gives 0.
    const double left = share * width - share * (used * width + (used - 1) * gutter);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto t = FDrawing->NewEntity();
        t->EntType = ceText;
        t->EntName = QStringLiteral("TEXT");
        // finish runs after the reading is done, so FMaxHandle already covers the handles
        // interpret has stored, and the new ones lie above them.
        t->Handle = ++FMaxHandle;
        t->Layer = QStringLiteral("0");
        // Colour by block, together with layer 0, lets the text take on the look of the MText that
        // stands for it.
        t->Color = clCadByBlock;
        t->Text = lines[i].Text;
        t->Height = e.Height;
        t->Style = e.Style;
        t->HAlign = hcol;
        // Rows 0, 1 and 2 become 3, 2 and 1, the codes TEXT uses for top, middle and bottom.
        t->VAlign = 3 - vrow;
        const auto [c, r] = places[i];
        // An aligned TEXT is placed by its second point, so both points are given the same
        // position.
        t->Point = t->Point1 = { left + c * (width + gutter), shift - lineHeight * r, 0 };
        block->Entities.push_back(std::move(t));
    }
    // Taken before the owning pointer is moved into the drawing; the block itself stays where it
    // is.
    e.Block = block.get();
    FDrawing->FGeneratedBlocks.push_back(std::move(block));
}

void TDxfReader::finish()
{
    TCadDrawing &d = *FDrawing;
    // The names must be in the index before the pass below asks for blocks by name.
    for (std::size_t i = 0; i < d.Blocks.size(); ++i)
        d.FBlockIndex.insert(d.Blocks[i]->Name, int(i));
    // One pass over what refers elsewhere; leaders last, as they may point at an MText's
    // text.
    std::vector<TCadEntity *> leaders;
    QString lastName;
    const TCadBlock *lastBlock = nullptr;
    for (TCadEntity *e : FPending) {
        switch (e->EntType) {
        case ceInsert:
        case ceDimension:
            // Inserts of one block share the interned name's characters.
            if (!lastName.isNull() && e->BlockName.constData() == lastName.constData()
                && e->BlockName.size() == lastName.size()) {
                // Comparing addresses saves a lookup for runs of inserts of one block. If KeptName
                // or the intern table gave separate characters, the test would just fail and the
                // lookup follow. lastName keeps the characters in being between rounds.
                e->Block = lastBlock;
            } else {
                e->Block = lastBlock = d.BlockByName(e->BlockName);
                lastName = e->BlockName;
            }
            break;
        case ceImageEnt:
        case ceWipeOut: {
            auto it = FImageDefs.find(e->Details().ImageDefHandle);
            // Without a matching definition the entity stays in the drawing with its ImageFile
            // unset.
            if (it != FImageDefs.end())
                e->EditDetails().ImageFile = ResolveImagePath(FFolder, it->second);
            break;
        }
        case ceMText:
            makeMTextBlock(*e);
            break;
        case ceLeader:
            if (e->Details().AnnotationHandle)
                leaders.push_back(e);
            break;
        default:
            break;
        }
    }
    for (TCadEntity *e : leaders)
        e->EditDetails().Annotation = d.EntityByHandle(e->Details().AnnotationHandle);
    buildLayouts();
}

// Sorts the entities into a model layout and the paper layouts. The layouts hold plain pointers,
// while the drawing and its blocks own the entities.
void TDxfReader::buildLayouts()
{
    TCadDrawing &d = *FDrawing;
    auto model = std::make_unique<TCadLayout>();
    model->Name = QStringLiteral("Model");
    model->IsModel = true;
    std::vector<std::unique_ptr<TCadLayout>> papers;
    std::vector<QString> paperBlocks;
    for (const LayoutObject &o : FLayoutObjects) {
        const auto it = FBlockRecords.find(o.BlockRecord);
        const QString block = it != FBlockRecords.end() ? it->second : QString();
        // The layout tied to the model space block only lends its name to the model layout made
        // above; it does not become a paper.
        if (block.compare(QLatin1String("*Model_Space"), Qt::CaseInsensitive) == 0) {
            model->Name = o.Name.isEmpty() ? model->Name : o.Name;
            continue;
        }
        auto layout = std::make_unique<TCadLayout>();
        layout->Name = o.Name;
        layout->TabOrder = o.TabOrder;
        papers.push_back(std::move(layout));
        // Runs parallel to papers: the entry at an index names the block whose entities belong to
        // the paper at the same index.
        paperBlocks.push_back(block);
    }
    if (papers.empty()) {
        // Drawings before R2000 have one paper space.
        auto layout = std::make_unique<TCadLayout>();
        layout->Name = QStringLiteral("Layout1");
        layout->TabOrder = 1;
        papers.push_back(std::move(layout));
        paperBlocks.push_back(QStringLiteral("*Paper_Space"));
    }
    // The entities in paper space were noted while reading: no need to visit them all again.
    // Most drawings hold none: then all of them stand in the model.
    model->Entities = TakeSpareList<const TCadEntity *>();
    // FPaperEntities holds indexes into this very list, each once, so the difference cannot go
    // below zero.
    model->Entities.reserve(d.Entities.size() - FPaperEntities.size());
    // A merge of two rising sequences. With paper indexes 2 and 5, the walk passes over those two
    // entities and takes the others, with a single comparison for each entity.
    for (std::size_t i = 0, paper = 0; i < d.Entities.size(); ++i) {
        if (paper < FPaperEntities.size() && FPaperEntities[paper] == i)
            ++paper;
        else
            model->Entities.push_back(d.Entities[i].get());
    }
    if (const TCadBlock *b = d.BlockByName(QStringLiteral("*Model_Space")))
        for (const auto &e : b->Entities)
            model->Entities.push_back(e.get());
    for (std::size_t i = 0; i < papers.size(); ++i) {
        // Paper space entities from the ENTITIES section belong to the layout whose block is
        // exactly *Paper_Space. Other layouts, with blocks such as *Paper_Space0, get theirs from
        // those blocks.
        const bool active
            = paperBlocks[i].compare(QLatin1String("*Paper_Space"), Qt::CaseInsensitive) == 0;
        if (active)
            for (const std::size_t k : FPaperEntities)
                papers[i]->Entities.push_back(d.Entities[k].get());
        const TCadBlock *b = nullptr;
        for (const auto &blk : d.Blocks)
            if (blk->Name.compare(paperBlocks[i], Qt::CaseInsensitive) == 0) {
                b = blk.get();
                break;
            }
        // A layout whose block record was not found has an empty name here and could match a
        // nameless block, so it is given no entities from one.
        if (b && !paperBlocks[i].isEmpty())
            for (const auto &e : b->Entities)
                papers[i]->Entities.push_back(e.get());
    }
    // Sorted after the filling, because moving the papers earlier would break their match with
    // paperBlocks. Layouts with equal tab order keep the order of the file.
    std::stable_sort(papers.begin(), papers.end(),
        [](const auto &a, const auto &b) { return a->TabOrder < b->TabOrder; });
    // The model layout goes in ahead of the papers, whatever their tab order.
    d.Layouts.push_back(std::move(model));
    for (auto &p : papers)
        d.Layouts.push_back(std::move(p));
}

} // namespace platform::cadkit
