// What a load gives every entity, field by field, over seeded random drawings of every kind the
// reader knows: the rare values present and absent, numbers in every spelling the reader
// takes, followers, blocks, images and leaders that refer elsewhere. Each drawing's dump of
// every field is pinned by its digest in EntityRecordDigests.txt, so that a change to how the
// record keeps its values cannot change what a load gives. A change of what the reader gives
// on purpose writes the digests again: ZOK_CAD_WRITE_RECORD_DIGESTS=<file>.
#include "platform/cadkit/CadDrawing.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include <bit>
#include <cstdint>
#include <map>
#include <random>

using namespace platform::cadkit;

namespace {

// Seeds run from 1 to this number and the digest file must hold one line for each, so a new value
// needs the digests written again. The limits on errors and entities at the end scale with it.
constexpr int DrawingCount = 400;

// The values few entities have, as the record gives them.
const TCadEntityDetails &details(const TCadEntity &e)
{
    return e.Details();
}

// Writes one random DXF text from a seed. Each choice takes the next number from FRng, so adding,
// dropping or reordering a single pick shifts what follows in that drawing and changes its digest.
// Drawing() sets the file's style, then appends section after section to FOut through pair();
// entity() puts together one entity from common(), kindGroups() and generic(). FOut and FHandle
// are not reset, so an object serves for one drawing.
class Generator
{
public:
    explicit Generator(unsigned seed)
        : FRng(seed)
    {
    }

    QByteArray Drawing();

private:
    // Gives 0 to n - 1; n must be above 0. The plain remainder keeps to mt19937's numbers, which
    // the C++ standard fixes, while the standard distributions may differ between libraries.
    int pick(int n) { return int(FRng() % unsigned(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    // A DXF group is two lines, the code and its value, and the generator writes its groups
    // through here. In drawings that pad, one code in ten gets two blanks before it or one after;
    // the value is left as it is.
    void pair(int code, const QByteArray &value)
    {
        QByteArray c = QByteArray::number(code);
        if (FPadCodes && chance(10))
            c = chance(50) ? "  " + c : c + " ";
        FOut += c + FEnd + value + FEnd;
    }
    void real(int code) { pair(code, realText()); }
    void integer(int code) { pair(code, integerText()); }
    void point(int code, int axes = 3)
    {
        for (int a = 0; a < axes; ++a)
            real(code + 10 * a);
    }

    QByteArray realText()
    {
        // Spellings a number parser may stumble on: signs, blanks, a missing digit on either side
        // of the dot, negative zero, more digits than a double holds, and exponents beyond its
        // range both ways.
        static const char *const awkward[] = { "+1.5", " 2.25", "2.25 ", ".5", "-.5", "5.", "1e3",
            "1E-2", "-0", "-0.0", "0.000", "123456789012.345678", "0.1234567890123456789", "1e999",
            "-1e999", "1e-999", "7", "-12.375", "1.0E+2", "\t3.5" };
        if (chance(FAwkward))
            return awkward[pick(int(std::size(awkward)))];
        // A whole number from -20000 to 20000 divided by 1, 2, 4, 8, 16 or 32 is exact in a
        // double; 5 / 2 gives 2.5. The random precision then rounds the text, and with one digit
        // 12345 turns into "1e+04".
        const double v = (pick(40001) - 20000) / double(1 << pick(6));
        return QByteArray::number(v, 'g', 1 + pick(17));
    }
    QByteArray integerText()
    {
        static const char *const values[]
            = { "0", "1", "2", "3", "4", "5", "7", "16", "64", "-5", "+2", " 3", "1.0", "100" };
        return values[pick(int(std::size(values)))];
    }
    QByteArray handle() { return QByteArray::number(++FHandle, 16).toUpper(); }
    // Refers to a handle already given out, from 20 hex to the last one, or to FFFFF, which no
    // drawing reaches. With FHandle at 0x25, pick(6) covers 0x20 to 0x25. The test against 0x20
    // also keeps pick from being called with 0 before the first handle. The digits are lower case
    // while handle() writes upper case, so equal handles can differ as text.
    QByteArray knownHandle()
    {
        return chance(80) && FHandle > 0x20
            ? QByteArray::number(0x20 + pick(int(FHandle - 0x1F)), 16)
            : QByteArray("FFFFF");
    }
    QByteArray name(const char *const *names, int n) { return names[pick(n)]; }
    QByteArray textValue()
    {
        // One text has its umlaut in UTF-8, one has the same letter as a single byte that is not
        // valid UTF-8, one has a \U+ escape, and others hold MTEXT codes for breaks, fonts and
        // stacks. The choice does not look at the drawing's version, so text and encoding may
        // disagree.
        static const char *const texts[] = { "Raum 1", "T\xC3\xBCr", "T\xFCr", "a\\U+00E4b",
            "Zeile 1\\PZeile 2", "{\\fArial|b0;Fett}\\PZwei", "\\A1;x\\S1^2;y", "%%c 40",
            "Spalte\\NNeu", "", "  blank  " };
        return texts[pick(int(std::size(texts)))];
    }

    void common();
    void entity(bool inBlock);
    void kindGroups(const QByteArray &kind);
    void generic(int count);
    void hatchPaths();
    void mtextColumns();

    std::mt19937 FRng;
    QByteArray FOut;
    QByteArray FEnd = "\n";
    bool FPadCodes = false;
    int FAwkward = 10;
    // The last handle given out. Starting at 0x1F leaves the numbers below 0x20 to the fixed
    // handles of the image definitions and the two block records.
    std::uint64_t FHandle = 0x1F;
};

const char *const Layers[] = { "0", "Walls", "walls", "Lage \xC3\xA4", "Doors" };
// Drawing() defines these blocks by index and leaves out index 3, so "Missing" is a reference that
// leads nowhere. A new name must not move that index.
const char *const Blocks[] = { "Door", "door", "Win", "Missing", "*Paper_Space" };
const char *const Kinds[] = { "LINE", "LWPOLYLINE", "ARC", "CIRCLE", "TEXT", "INSERT", "POLYLINE",
    "POINT", "SOLID", "TRACE", "3DFACE", "ELLIPSE", "ATTDEF", "ATTRIB", "MTEXT", "SPLINE", "HATCH",
    "MPOLYGON", "LEADER", "DIMENSION", "IMAGE", "OLE2FRAME", "VIEWPORT", "WIPEOUT", "TOLERANCE",
    "SHAPE", "REGION", "BODY", "3DSOLID", "ACAD_TABLE", "MLINE", "RAY", "XLINE", "HELIX", "MESH",
    "FOOBAR" };

// Groups any entity may carry. Each is left out part of the time, so that the reader's defaults
// are pinned beside the values it reads.
void Generator::common()
{
    if (chance(90))
        pair(5, handle());
    if (chance(30))
        pair(102, "{ACAD_REACTORS"), pair(330, "1F"), pair(102, "}");
    if (chance(90))
        pair(8, name(Layers, int(std::size(Layers))));
    if (chance(20))
        pair(6, chance(50) ? "DASHED" : "Strich");
    if (chance(25))
        integer(62);
    if (chance(8))
        pair(420, QByteArray::number(pick(1 << 24)));
    if (chance(10))
        pair(67, chance(70) ? "1" : "0");
    if (chance(12))
        real(39);
    if (chance(25)) {
        // The default plane written out, a mirror, a tilt or a signed zero.
        switch (pick(4)) {
        case 0:
            pair(210, "0"), pair(220, "0"), pair(230, "1");
            break;
        case 1:
            pair(210, "0"), pair(220, "0"), pair(230, "-1");
            break;
        case 2:
            pair(210, "-0.0"), pair(220, "0"), pair(230, "1.0");
            break;
        default:
            real(210), real(220), real(230);
            break;
        }
    }
}

// Groups of any code the reader interprets, in any order: each kind takes what it takes.
void Generator::generic(int count)
{
    // Code 0 is not among them, as it would start a new entity. The counts in the nineties are
    // left to the functions that write the matching items.
    static const int codes[] = { 1, 2, 3, 7, 10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33, 14, 24,
        38, 39, 40, 41, 42, 43, 44, 45, 46, 50, 51, 66, 69, 70, 71, 72, 73, 74, 340 };
    for (int i = 0; i < count; ++i) {
        const int c = codes[pick(int(std::size(codes)))];
        // The value follows the code: text for 1 and 3, a block name for 2 and 7, a handle for
        // 340, integers from 60 to 79 and reals for the rest. These groups come after the kind's
        // own, so a code may repeat one of those.
        if (c == 1 || c == 3)
            pair(c, textValue());
        else if (c == 2 || c == 7)
            pair(c, name(Blocks, int(std::size(Blocks))));
        else if (c == 340)
            pair(c, knownHandle());
        else if (c >= 60 && c < 80)
            integer(c);
        else
            real(c);
    }
}

// Writes the boundary as a HATCH holds it: the number of paths, then for each path its flags, its
// edges and its source handles. The counts match what follows, since a reader goes through these
// groups in order and the same code means different things from place to place.
void Generator::hatchPaths()
{
    const int paths = pick(4);
    pair(91, QByteArray::number(paths));
    for (int p = 0; p < paths; ++p) {
        const bool polyline = chance(40);
        // Flag 2 marks a polyline path. The polyline branch gives 2 or 3, the other 0, 1, 4 or 5,
        // so the flag fits the layout that follows.
        pair(92, QByteArray::number(polyline ? 2 | pick(2) : pick(2) | 4 * pick(2)));
        if (polyline) {
            const bool bulge = chance(50);
            pair(72, bulge ? "1" : "0");
            pair(73, QByteArray::number(pick(2)));
            const int n = pick(5);
            pair(93, QByteArray::number(n));
            for (int k = 0; k < n; ++k) {
                point(10, 2);
                if (bulge)
                    real(42);
            }
        } else {
            const int n = pick(4);
            pair(93, QByteArray::number(n));
            for (int k = 0; k < n; ++k) {
                // Three in a hundred edges have type 5, which DXF does not define; the default
                // case gives it a single point.
                const int type = chance(3) ? 5 : 1 + pick(4);
                pair(72, QByteArray::number(type));
                switch (type) {
                case 1:
                    point(10, 2), point(11, 2);
                    break;
                case 2:
                    point(10, 2), real(40), real(50), real(51), pair(73, "1");
                    break;
                case 3:
                    point(10, 2), point(11, 2), real(40), real(50), real(51);
                    if (chance(50))
                        pair(73, "0");
                    break;
                case 4: {
                    pair(94, "3"), pair(73, QByteArray::number(pick(2))), pair(74, "0");
                    // Knots (0 to 8) and controls (0 to 5) are drawn apart, so most pairs do not
                    // fit degree 3, where 8 knots need 4 controls. The groups written do match the
                    // two announced counts.
                    const int knots = pick(9), controls = pick(6);
                    pair(95, QByteArray::number(knots)), pair(96, QByteArray::number(controls));
                    for (int j = 0; j < knots; ++j)
                        real(40);
                    for (int j = 0; j < controls; ++j) {
                        point(10, 2);
                        if (chance(30))
                            real(42);
                    }
                    if (chance(50)) {
                        // Here 97 counts the fit points, and the tangents in 12 and 13 follow,
                        // while the 97 after a path's last edge counts source handles. Without
                        // this block a spline that ends its path is followed directly by the
                        // latter.
                        pair(97, "2"), point(11, 2), point(11, 2), point(12, 2), point(13, 2);
                    }
                    break;
                }
                default:
                    point(10, 2);
                    break;
                }
            }
        }
        const int sources = pick(3);
        pair(97, QByteArray::number(sources));
        for (int s = 0; s < sources; ++s)
            pair(330, knownHandle());
    }
}

// Column settings of an MTEXT come in two forms: an embedded object after group 101, or extended
// data under "ACAD". One call writes one of them.
void Generator::mtextColumns()
{
    if (chance(50)) {
        pair(101, "Embedded Object"), pair(70, "1"), point(10), point(11), real(40), real(41);
        integer(71), integer(72), real(44), real(45), integer(73), integer(74), real(46);
        for (int i = pick(3); i > 0; --i)
            real(46);
        return;
    }
    pair(1001, "ACAD"), pair(1000, "ACAD_MTEXT_COLUMN_INFO_BEGIN");
    // Extended data has no separate code for each setting: a 1070 names the setting and the next
    // group holds its value.
    pair(1070, "75"), integer(1070), pair(1070, "76"), integer(1070);
    pair(1070, "78"), integer(1070), pair(1070, "79"), integer(1070);
    pair(1070, "48"), real(1040), pair(1070, "49"), real(1040);
    if (chance(50)) {
        pair(1070, "50"), pair(1070, "2"), real(1040), real(1040);
    }
    pair(1000, "ACAD_MTEXT_COLUMN_INFO_END");
    if (chance(50))
        pair(1000, "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN"), pair(1070, "46"), real(1040),
            pair(1000, "ACAD_MTEXT_DEFINED_HEIGHT_END");
}

// Where a count goes before its items, as 90 in LWPOLYLINE or 76 in LEADER, it is the true one.
// Flags mostly come from integerText() and need not make sense for the kind. A kind without a
// branch of its own gets one point.
void Generator::kindGroups(const QByteArray &kind)
{
    if (kind == "LWPOLYLINE") {
        const int n = pick(6);
        pair(90, QByteArray::number(n)), integer(70);
        if (chance(20))
            real(38);
        for (int k = 0; k < n; ++k) {
            point(10, 2);
            if (chance(30))
                real(42);
            if (chance(10))
                real(40), real(41);
        }
    } else if (kind == "LEADER") {
        pair(3, "Standard"), integer(71), pair(72, QByteArray::number(pick(2))), integer(73);
        const int n = pick(5);
        pair(76, QByteArray::number(n));
        for (int k = 0; k < n; ++k)
            point(10);
        if (chance(60))
            pair(340, knownHandle());
    } else if (kind == "SPLINE") {
        integer(70), pair(71, QByteArray::number(pick(4))), integer(72), integer(73);
        for (int k = pick(10); k > 0; --k)
            real(40);
        for (int k = pick(4); k > 0; --k)
            real(41);
        for (int k = pick(6); k > 0; --k)
            point(10);
        for (int k = pick(4); k > 0; --k)
            point(11);
    } else if (kind == "HATCH" || kind == "MPOLYGON") {
        point(10);
        pair(2, chance(50) ? "SOLID" : "ANSI31");
        integer(70), integer(71);
        hatchPaths();
        integer(75), integer(76);
        if (chance(40))
            pair(78, "1"), real(53), real(43), real(44), real(45), real(46), pair(79, "0");
    } else if (kind == "MTEXT") {
        point(10), real(40), real(41), integer(71), integer(72);
        for (int k = pick(3); k > 0; --k)
            pair(3, textValue());
        pair(1, textValue());
        if (chance(40))
            point(11);
        if (chance(30))
            real(50);
        if (chance(30))
            real(44);
        if (chance(20))
            real(46);
        if (chance(40))
            mtextColumns();
    } else if (kind == "OLE2FRAME") {
        integer(70), pair(3, "Paintbrush Picture"), point(10), point(11), integer(71), integer(72);
        const int n = pick(3);
        // Each chunk "D0CF11E0" is 4 bytes, hence n * 4. One in twenty is "ABC" instead, three hex
        // digits that make no whole number of bytes and leave the data short of the announced
        // size.
        pair(90, QByteArray::number(n * 4));
        for (int k = 0; k < n; ++k)
            pair(310, chance(5) ? "ABC" : "D0CF11E0");
        pair(1, "OLE");
    } else if (kind == "IMAGE" || kind == "WIPEOUT") {
        point(10), point(11), point(12), point(13, 2);
        // Handles 10 to 13 in hex, of which Drawing() defines 10 to 12, so about one reference in
        // four has no definition. One time in five the group is left out.
        if (chance(80))
            pair(340, QByteArray::number(0x10 + pick(4), 16));
        integer(70);
    } else if (kind == "DIMENSION") {
        pair(2, name(Blocks, int(std::size(Blocks))));
        point(10), point(11), point(12), point(13), point(14), integer(70), pair(1, "<>");
    } else if (kind == "VIEWPORT") {
        point(10), real(40), real(41), integer(68), integer(69);
    } else if (kind == "TEXT" || kind == "ATTDEF" || kind == "ATTRIB") {
        point(10), real(40), pair(1, textValue());
        if (kind != "TEXT")
            pair(2, "TAG"), integer(70), integer(74);
        if (chance(40))
            real(50);
        if (chance(30))
            real(41);
        if (chance(30))
            pair(7, "Standard");
        if (chance(40))
            integer(72), point(11);
        if (chance(30))
            integer(73);
    } else if (kind == "INSERT") {
        // The name may be one no block has, and inside a block it may be the block's own name or
        // that of a block that inserts it back.
        pair(2, name(Blocks, int(std::size(Blocks))));
        point(10);
        if (chance(40))
            real(41), real(42), real(43);
        if (chance(40))
            real(50);
        if (chance(15))
            integer(70), integer(71), real(44), real(45);
    } else if (kind == "POLYLINE") {
        pair(66, "1"), point(10), integer(70);
        if (chance(20))
            integer(71), integer(72);
    } else if (kind == "ARC" || kind == "CIRCLE") {
        point(10), real(40);
        if (kind == "ARC")
            real(50), real(51);
    } else if (kind == "ELLIPSE") {
        point(10), point(11), real(40), real(41), real(42);
    } else if (kind == "LINE" || kind == "RAY" || kind == "XLINE") {
        point(10), point(11);
    } else if (kind == "SOLID" || kind == "TRACE" || kind == "3DFACE") {
        point(10), point(11), point(12), point(13);
    } else {
        point(10);
    }
}

// An entity is its kind, the common groups, those of the kind, zero to three stray ones, sometimes
// extended data, then its followers. Followers start with a group 0 of their own, so nothing of
// the parent may come after them.
void Generator::entity(bool inBlock)
{
    QByteArray kind = Kinds[pick(int(std::size(Kinds)))];
    // Half of the references inside blocks become lines, which thins out nesting and cycles
    // between blocks but leaves some for the reader.
    if (inBlock && (kind == "INSERT" || kind == "DIMENSION") && chance(50))
        kind = "LINE";
    pair(0, kind);
    common();
    kindGroups(kind);
    generic(pick(4));
    if (chance(15))
        pair(1001, "APP"), pair(1000, "x"), real(1040), integer(1070);
    if (kind == "POLYLINE") {
        for (int v = pick(6); v > 0; --v) {
            pair(0, "VERTEX"), pair(5, handle()), pair(8, "0"), point(10);
            if (chance(30))
                real(42);
            if (chance(30))
                pair(70, chance(50) ? "16" : "128");
            if (chance(20))
                integer(71), integer(72), integer(73), integer(74);
        }
        pair(0, "SEQEND"), pair(5, handle());
    } else if (kind == "INSERT" && chance(30)) {
        // 66 may announce attributes and none follow, as pick(3) can be 0; SEQEND closes the list
        // all the same. Attributes draw their own common groups, so layer and plane may differ
        // from the insert's.
        pair(66, "1");
        for (int a = pick(3); a > 0; --a) {
            pair(0, "ATTRIB");
            common();
            kindGroups("ATTRIB");
        }
        pair(0, "SEQEND");
    }
}

QByteArray Generator::Drawing()
{
    static const char *const versions[] = { "AC1009", "AC1015", "AC1018", "AC1021", "AC1032" };
    FEnd = chance(20) ? "\r\n" : "\n";
    FPadCodes = chance(30);
    FAwkward = chance(50) ? 3 : 25;
    pair(999, "a comment");
    pair(0, "SECTION"), pair(2, "HEADER");
    pair(9, "$ACADVER"), pair(1, versions[pick(int(std::size(versions)))]);
    pair(9, "$INSUNITS"), integer(70);
    pair(9, "$EXTMIN"), point(10);
    pair(0, "ENDSEC");
    pair(0, "SECTION"), pair(2, "TABLES");
    pair(0, "TABLE"), pair(2, "LAYER");
    for (const char *l : Layers) {
        pair(0, "LAYER"), pair(2, l), integer(62), integer(70);
        if (chance(20))
            pair(420, QByteArray::number(pick(1 << 24)));
    }
    pair(0, "ENDTAB");
    pair(0, "TABLE"), pair(2, "STYLE");
    pair(0, "STYLE"), pair(2, "Standard"), real(40), pair(3, "arial.ttf");
    pair(0, "ENDTAB");
    pair(0, "TABLE"), pair(2, "BLOCK_RECORD");
    pair(0, "BLOCK_RECORD"), pair(5, "1A"), pair(2, "*Model_Space");
    pair(0, "BLOCK_RECORD"), pair(5, "1B"), pair(2, "*Paper_Space");
    pair(0, "ENDTAB");
    pair(0, "ENDSEC");
    pair(0, "SECTION"), pair(2, "BLOCKS");
    for (int b = 0; b < 4; ++b) {
        // b = 3 gives index 4, so the blocks are "Door", "door", "Win" and "*Paper_Space", while
        // "Missing" is never defined.
        pair(0, "BLOCK"), pair(2, Blocks[b == 3 ? 4 : b]), pair(8, "0"), point(10), pair(70, "0");
        for (int i = pick(4); i > 0; --i)
            entity(true);
        pair(0, "ENDBLK");
    }
    pair(0, "ENDSEC");
    pair(0, "SECTION"), pair(2, "ENTITIES");
    for (int i = 4 + pick(24); i > 0; --i)
        entity(false);
    pair(0, "ENDSEC");
    pair(0, "SECTION"), pair(2, "OBJECTS");
    static const char *const files[] = { "pics/a.png", "C:\\plans\\b.png", "../up.png" };
    // The definitions come after the entities that refer to them, so a reader can settle the links
    // only once it has got this far. The paths are relative, absolute in Windows form, and up one
    // folder.
    for (int i = 0; i < 3; ++i)
        pair(0, "IMAGEDEF"), pair(5, QByteArray::number(0x10 + i, 16)), pair(1, files[i]);
    if (chance(50)) {
        pair(0, "LAYOUT"), pair(5, handle()), pair(100, "AcDbLayout"), pair(1, "Plan");
        pair(71, "1"), pair(330, "1B");
        pair(0, "LAYOUT"), pair(5, handle()), pair(100, "AcDbLayout"), pair(1, "Model");
        pair(71, "0"), pair(330, "1A");
    }
    pair(0, "ENDSEC");
    // A few drawings end too early or carry a number that is none.
    if (chance(3))
        FOut.chop(pick(int(FOut.size() / 2)));
    else if (chance(3))
        pair(40, chance(50) ? "1,5" : "0x10");
    pair(0, "EOF");
    return FOut;
}

// Every field of the record as text: doubles by their bits, strings by their UTF-16 units.
class Dump
{
public:
    // Named values one after another, in the fixed order of the calls. A renamed, added or moved
    // field changes the digests just as a changed value does.
    QByteArray Out;

    // Rounded decimal text would hide the last bits of a value; the bit pattern in hex does not,
    // and it keeps -0 apart from 0. The number 1 is written as 3ff0000000000000.
    void field(const char *name, double v)
    {
        Out += name;
        Out += '=';
        Out += QByteArray::number(std::bit_cast<std::uint64_t>(v), 16);
        Out += ' ';
    }
    // Integers, flags and enums are cast to long long by the callers, since an int would fit this
    // overload and the one for double equally well and not compile.
    void field(const char *name, long long v)
    {
        Out += name;
        Out += '=';
        Out += QByteArray::number(v);
        Out += ' ';
    }
    void field(const char *name, const QString &s)
    {
        Out += name;
        Out += s.isNull() ? "=null[" : "=[";
        for (const QChar c : s)
            Out += c.unicode() < 0x80 && c.unicode() >= 0x20
                ? QByteArray(1, char(c.unicode()))
                : "\\u" + QByteArray::number(c.unicode(), 16);
        Out += "] ";
    }
    void field(const char *name, const TFPoint &p)
    {
        Out += name;
        Out += '(';
        field("x", p.X), field("y", p.Y), field("z", p.Z);
        Out += ") ";
    }
    void points(const char *name, const std::vector<TFPoint> &list)
    {
        Out += name;
        Out += '{';
        for (const TFPoint &p : list)
            field("", p);
        Out += "} ";
    }
    void reals(const char *name, const std::vector<double> &list)
    {
        Out += name;
        Out += '{';
        for (const double v : list)
            field("", v);
        Out += "} ";
    }
    void matrix(const char *name, const TFMatrix &m)
    {
        Out += name;
        field("ex", m.EX), field("ey", m.EY), field("ez", m.EZ), field("e0", m.E0);
    }

    void edge(const TCadEdge &g)
    {
        field("kind", (long long)g.Kind);
        points("vertices", g.Vertices), reals("bulges", g.Bulges);
        field("closed", (long long)g.Closed);
        field("start", g.Start), field("end", g.End), field("centre", g.Centre);
        field("major", g.MajorAxis), field("radius", g.Radius), field("ratio", g.Ratio);
        field("sa", g.StartAngle), field("ea", g.EndAngle),
            field("ccw", (long long)g.CounterClockWise);
        field("degree", (long long)g.Degree), field("rational", (long long)g.Rational);
        field("periodic", (long long)g.Periodic), reals("knots", g.Knots);
        reals("weights", g.Weights), points("controls", g.Controls), points("fits", g.FitPoints);
    }

    void entity(const TCadEntity &e)
    {
        const auto &d = details(e);
        Out += "\n  ";
        field("EntType", (long long)e.EntType), field("EntName", e.EntName);
        field("PaperSpace", (long long)e.PaperSpace);
        field("HasPolyFaceIndexes", (long long)d.HasPolyFaceIndexes);
        field("HasPatternData", (long long)d.HasPatternData);
        field("SolidFill", (long long)d.SolidFill), field("IsSpline", (long long)d.IsSpline);
        field("Color", (long long)e.Color), field("Flags", (long long)e.Flags);
        field("HAlign", (long long)e.HAlign), field("VAlign", (long long)e.VAlign);
        field("AttachmentPoint", (long long)d.AttachmentPoint);
        field("Degree", (long long)d.Degree), field("ViewportId", (long long)d.ViewportId);
        field("ColCount", (long long)d.ColCount), field("RowCount", (long long)d.RowCount);
        field("Handle", (long long)e.Handle), field("Extrusion", d.Extrusion);
        field("Point", e.Point), field("Point1", e.Point1), field("Point2", d.Point2);
        field("Point3", d.Point3), field("Radius", e.Radius), field("StartAngle", e.StartAngle);
        field("EndAngle", e.EndAngle), field("Ratio", d.Ratio), field("StartParam", d.StartParam);
        field("EndParam", d.EndParam), field("Thickness", d.Thickness);
        field("Height", e.Height), field("Rotation", e.Rotation);
        field("WidthFactor", e.WidthFactor), field("LineSpacing", d.LineSpacing);
        field("AnnotationHandle", (long long)d.AnnotationHandle);
        // The linked entity appears by its handle, not its address, which could differ from run to
        // run; -1 stands for no link.
        field("Annotation", d.Annotation ? (long long)d.Annotation->Handle : -1);
        field("ImageDefHandle", (long long)d.ImageDefHandle);
        field("Width", d.Width), field("ViewHeight", d.ViewHeight);
        // Only the name of the block: the block table's contents are printed with the table, and
        // following them here might not end when blocks insert each other.
        field("Block", e.Block ? e.Block->Name : QStringLiteral("<none>"));
        field("Scale", e.Scale), field("ColSpacing", d.ColSpacing);
        field("RowSpacing", d.RowSpacing), field("Layer", e.Layer);
        field("LineType", e.LineType);
        Out += "Vertices{";
        for (const TCadVertex &v : e.Vertices)
            field("", v.Point), field("b", v.Bulge), field("f", (long long)v.Flags);
        Out += "} ";
        field("Text", e.Text), field("Tag", d.Tag), field("Style", e.Style);
        if (const TCadMTextColumns *c = d.Columns.get()) {
            field("ColumnType", (long long)c->Type), field("ColumnCount", (long long)c->Count);
            field("AutoHeight", (long long)c->AutoHeight);
            field("FlowReversed", (long long)c->FlowReversed);
            field("ColumnWidth", c->Width), field("Gutter", c->Gutter);
            field("DefinedHeight", c->DefinedHeight), reals("Heights", c->Heights);
        }
        reals("Knots", d.Knots), reals("Weights", d.Weights);
        points("Controls", d.Controls), points("FitPoints", d.FitPoints);
        for (const TCadBoundaryPath &p : d.Paths.Items()) {
            Out += "\n    path ";
            field("flags", (long long)p.Flags);
            for (const TCadEdge &g : p.Edges)
                edge(g);
        }
        field("PatternName", d.PatternName), field("ImageFile", d.ImageFile);
        if (const TCadOleObject *o = d.OleObject.get()) {
            Out += "Ole " + o->Data.toHex() + ' ';
            field("Version", (long long)o->Version), field("ObjectType", (long long)o->ObjectType);
            field("TileMode", (long long)o->TileMode), field("Aspect", (long long)o->Aspect);
            field("TypeName", o->TypeName);
        }
        field("BlockName", e.BlockName);
        field("UsesOcs", (long long)e.UsesOcs()),
            field("IsInsertLike", (long long)e.IsInsertLike());
        matrix("InsertMatrix", e.InsertMatrix(0, 0));
        points("PolyPoints", e.PolyPoints());
        for (const auto &a : e.Attribs.Items()) {
            Out += "\n   attrib";
            entity(*a);
        }
        // The blocks made for MText are not in the block table.
        if (e.EntType == ceMText && e.Block)
            for (const auto &inner : e.Block->Entities) {
                Out += "\n   line";
                entity(*inner);
            }
    }

    void drawing(const TCadDrawing &d)
    {
        const THeadVarStruct &h = d.HeadVarStruct;
        field("AcadVer", h.AcadVer), field("InsUnits", (long long)h.InsUnits);
        field("CodePage", h.CodePage), field("ExtMin", h.ExtMin), field("ExtMax", h.ExtMax);
        for (const TCadLayer &l : d.Layers) {
            Out += "\nlayer ";
            field("Name", l.Name), field("Color", (long long)l.Color);
            field("Index", (long long)l.ColorIndex), field("Visible", (long long)l.Visible);
            field("Frozen", (long long)l.Frozen), field("Locked", (long long)l.Locked);
            field("LineType", l.LineType);
        }
        for (const TCadStyle &s : d.Styles) {
            Out += "\nstyle ";
            field("Name", s.Name), field("FixedHeight", s.FixedHeight), field("Font", s.FontName);
        }
        for (const auto &b : d.Blocks) {
            Out += "\nblock ";
            field("Name", b->Name), field("Base", b->BasePoint),
                field("Flags", (long long)b->Flags);
            field("Layer", b->Layer);
            for (const auto &e : b->Entities)
                entity(*e);
        }
        Out += "\nentities";
        for (const auto &e : d.Entities)
            entity(*e);
        for (int i = 0; i < d.LayoutsCount(); ++i) {
            const TCadLayout &l = *d.GetLayout(i);
            Out += "\nlayout ";
            field("Name", l.Name), field("TabOrder", (long long)l.TabOrder);
            field("IsModel", (long long)l.IsModel);
            for (const TCadEntity *e : l.Entities)
                field("", (long long)e->Handle);
        }
        Out += "\nskipped ";
        field("Unknown", (long long)d.Skipped.UnknownEntities);
        field("Invalid", (long long)d.Skipped.InvalidValues);
    }
};

// A drawing the reader rejects with a format error is pinned by its message in place of its
// fields. Other exceptions are not caught and fail the test. The folder is a fixed text, so image
// paths do not depend on where the test runs.
QByteArray dumpOf(const QByteArray &bytes)
{
    Dump dump;
    try {
        dump.drawing(*LoadDxf(bytes, QStringLiteral("/nonexistent/drawings")));
    } catch (const ECadFormatError &e) {
        dump.Out = "error " + e.Message().toUtf8();
    }
    return dump.Out;
}

QByteArray digestOf(const QByteArray &dump)
{
    return QCryptographicHash::hash(dump, QCryptographicHash::Sha256).toHex().left(32);
}

// Reads lines of a seed and a digest with one blank between; lines of another form, such as an
// empty last one, are passed over. A file that does not open gives an empty map, which the test
// reports as missing digests.
std::map<int, QByteArray> pinnedDigests()
{
    std::map<int, QByteArray> digests;
    QFile file(QStringLiteral(ZOK_CAD_RECORD_DIGESTS));
    if (!file.open(QIODevice::ReadOnly))
        return digests;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2)
            digests[parts[0].toInt()] = parts[1];
    }
    return digests;
}

TEST(EntityRecordRead, RandomDrawingsGiveThePinnedFields)
{
    // When set, the run compares nothing with the pinned digests and writes new ones to this path
    // instead.
    const QByteArray writeTo = qgetenv("ZOK_CAD_WRITE_RECORD_DIGESTS");
    const std::map<int, QByteArray> pinned = pinnedDigests();
    if (writeTo.isEmpty()) {
        ASSERT_EQ(int(pinned.size()), DrawingCount)
            << "digests missing: " << ZOK_CAD_RECORD_DIGESTS;
    }
    QByteArray written;
    int errors = 0, entities = 0;
    for (int seed = 1; seed <= DrawingCount; ++seed) {
        const QByteArray bytes = Generator(unsigned(seed)).Drawing();
        const QByteArray dump = dumpOf(bytes);
        errors += dump.startsWith("error ");
        entities += int(dump.count("\n  "));
        const QByteArray digest = digestOf(dump);
        written += QByteArray::number(seed) + ' ' + digest + '\n';
        if (writeTo.isEmpty()) {
            const auto it = pinned.find(seed);
            // Stops at the first drawing that differs and prints both its text and its new dump,
            // as the digest alone cannot tell which field changed.
            ASSERT_TRUE(it != pinned.end() && it->second == digest)
                << "drawing " << seed << " reads otherwise:\n"
                << bytes.toStdString() << "\n---- now reads:\n"
                << dump.toStdString();
        }
    }
    // The drawings reach the paths they are made for: most load, some fail.
    EXPECT_GT(errors, 0);
    // With 400 drawings fewer than 80 may fail, and the entity count must pass 4000, so the
    // generator cannot decay into input that is mostly rejected.
    EXPECT_LT(errors, DrawingCount / 5);
    EXPECT_GT(entities, DrawingCount * 10);
    if (!writeTo.isEmpty()) {
        QFile out(QString::fromLocal8Bit(writeTo));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(written);
    }
}

} // namespace
