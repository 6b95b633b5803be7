/*
 * Turns the bytes of an HP-GL/2 plot, bare or wrapped in PCL and PJL, into a kit drawing in
 * millimetres. Read walks the bytes once: outside HP-GL/2 it looks for the switch into it, inside
 * it hands two-letter mnemonics to instruction, which reads the parameters and changes the plotter
 * state or draws. Positions are kept in plotter units before rotation and converted when geometry
 * is made. Pen-down moves gather in one run of vertices, which has to be flushed before the state
 * its entity depends on changes, or the line would get the wrong pen or layer. In polygon mode the
 * same moves fill a buffer that is edged or filled later.
 */
#include "platform/cadkit/HpglReader.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>

namespace platform::cadkit {

namespace {

// A plotter unit is a fortieth of a millimetre, so the default P2 of 10365 by 7962 units lies at
// 259.125 by 199.05 mm.
constexpr double MmPerUnit = 0.025;
constexpr double DegPerRad = 57.29577951308232;
constexpr char Esc = '\x1b';
// The first plotter's hard-clip limits, which P1 and P2 start from.
constexpr double DefaultP2X = 10'365, DefaultP2Y = 7'962;

// The colours of pens 0 to 7 before any PC; higher pens draw black.
TColor defaultPenColor(int pen)
{
    // The first channel sits in the low byte, the same layout that PC builds, so 0x0000FF is full
    // in its first channel.
    static constexpr TColor palette[]
        = { 0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00 };
    return pen >= 0 && pen < 8 ? palette[pen] : 0x000000;
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isSeparator(char c)
{
    return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n';
}

// Written as "at most" so that NaN, for which every comparison is false, is turned down along with
// values that are too large.
bool usable(double v)
{
    return std::fabs(v) <= limits::MaxMagnitude;
}

bool usable(const TFPoint &p)
{
    return usable(p.X) && usable(p.Y);
}

class THpglReader
{
public:
    // Keeps raw pointers into the bytes, not a copy, so the array must outlive the reader.
    THpglReader(const QByteArray &bytes, TCadProgress progress)
        : FBegin(bytes.constData())
        , FPos(bytes.constData())
        , FEnd(bytes.constData() + bytes.size())
        , FProgress(std::move(progress))
        , FDrawing(std::make_unique<TCadDrawing>())
    {
    }

    // Works once per reader: the model layout and the drawing are moved out at the end.
    std::unique_ptr<TCadDrawing> Read();

private:
    // ---- Input ----
    void skipSeparators()
    {
        while (FPos < FEnd && isSeparator(*FPos))
            ++FPos;
    }
    // The next parameter, when one follows before the next instruction.
    bool number(double &AValue);
    // Up to count numbers; the rest of the instruction's numbers are passed over.
    int numbers(double *AValues, int ACount);
    void skipParameters();
    void escape();
    void skipPcl();
    void instruction(char A, char B);
    void progress();

    // ---- State ----
    struct TScale
    {
        // Cleared by updateScale when the given ranges yield no usable factors; the conversions
        // then pass user units through as plotter units.
        bool On = false;
        int Type = 0;
        // For types 0 and 1: x minimum, x maximum, y minimum, y maximum, then the left and bottom
        // shares in per cent. For type 2 the second and fourth entries are the factors themselves.
        double Params[7] {};
    };
    void reset(bool AAll);
    void updateScale();
    // User units to plotter units, and plotter units to the drawing.
    TFPoint toPlotter(double AX, double AY) const
    {
        if (!FScale.On)
            return { AX, AY, 0 };
        return { FOX + AX * FSX, FOY + AY * FSY, 0 };
    }
    // A distance takes the factors but not the origin, so that relative moves are not shifted by
    // P1.
    TFPoint deltaToPlotter(double AX, double AY) const
    {
        if (!FScale.On)
            return { AX, AY, 0 };
        return { AX * FSX, AY * FSY, 0 };
    }
    TFPoint toDrawing(const TFPoint &APlotter) const;
    double userLength(double ALength) const
    {
        // Lengths follow the x factor alone, without its sign, so a circle stays a circle even
        // when the two axes are scaled differently.
        return FScale.On ? ALength * std::fabs(FSX) : ALength;
    }

    // ---- Drawing ----
    void moves(const char *AName, bool ARelative);
    void moveTo(const TFPoint &ATarget, const char *AName);
    void addVertex(std::vector<TFPoint> &AInto, const TFPoint &APoint);
    // Vertices made, also copies of the polygon buffer: every one counts towards the bound.
    void countVertices(long long ACount);
    void flushRun();
    void polygonMode(int AMode);
    void closeSubpolygon();
    void edgePolygon();
    void fillPolygon(const char *AName);
    void circle();
    void arc(bool ARelative);
    void rectangle(bool ARelative, bool AFill, const char *AName);
    void label();
    void encodedPolyline();
    void selectPen(int APen);
    TCadEntityPtr newEntity(TCadEntities AKind, const char *AName);
    void add(TCadEntityPtr AEntity);
    QString penLayer();

    const char *FBegin, *FPos, *FEnd;
    TCadProgress FProgress;
    // The byte offset at which the next progress report is due.
    long long FNextProgress = 0;
    std::unique_ptr<TCadDrawing> FDrawing;
    std::unique_ptr<TCadLayout> FModel;
    // Instructions recognised so far; zero at the end means that the bytes were no plot.
    long long FKnown = 0;
    long long FVertices = 0;
    std::uint64_t FHandle = 0;
    // Starts true, so a bare plot without any PCL or PJL in front is read from its first byte.
    bool FHpgl = true;

    // Plotter state, positions in plotter units before rotation.
    TFPoint FCurrent;
    bool FPenDown = false;
    bool FRelative = false;
    int FPen = 1;
    TFPoint FP1 { 0, 0, 0 }, FP2 { DefaultP2X, DefaultP2Y, 0 };
    TScale FScale;
    // Factors and origin derived from FScale, FP1 and FP2; updateScale has to run after a change
    // to any of these.
    double FSX = 1, FSY = 1, FOX = 0, FOY = 0;
    int FRotation = 0;
    char FTerminator = '\x03';
    double FCharWidth = 0.187, FCharHeight = 0.269; // centimetres
    double FDirection = 0; // degrees
    std::map<int, TColor> FPenColors;
    std::map<int, double> FPenWidths; // millimetres
    // The layer name of each pen that has made an entity. It survives a reset, so a pen does not
    // get a second layer of the same name.
    std::map<int, QString> FPenLayers;

    std::vector<TCadVertex> FRun; // in the drawing; handed to its polyline whole
    // The instruction that began the run; its polyline carries this name even when other
    // instructions extend it.
    const char *FRunName = "PD";
    bool FPolygonMode = false;
    std::vector<std::vector<TFPoint>> FPolygon; // closed or open subpolygons, in the drawing
};

std::unique_ptr<TCadDrawing> THpglReader::Read()
{
    if (FProgress)
        FProgress(psStarting, 0);
    // The model layout must exist before the loop, because add writes into it.
    FModel = std::make_unique<TCadLayout>();
    FModel->Name = QStringLiteral("Model");
    FModel->IsModel = true;
    FDrawing->HeadVarStruct.InsUnits = 4;
    reset(true);
    while (FPos < FEnd) {
        if (FProgress && FPos - FBegin >= FNextProgress)
            progress();
        if (!FHpgl) {
            skipPcl();
            continue;
        }
        const char c = *FPos;
        if (c == Esc) {
            escape();
            continue;
        }
        // Two letters in a row start an instruction. A single letter falls through to the one-byte
        // step below, so the search resumes at the very next byte.
        if (isLetter(c) && FPos + 1 < FEnd && isLetter(FPos[1])) {
            // Clearing bit 0x20 folds ASCII letters to upper case, so "pd" is read as "PD".
            const char a = char(c & ~0x20), b = char(FPos[1] & ~0x20);
            FPos += 2;
            instruction(a, b);
            continue;
        }
        ++FPos;
    }
    // A plot may end with the pen down; without this its last line would be lost.
    flushRun();
    if (FKnown == 0)
        throw ECadFormatError(QStringLiteral("The plot holds no HP-GL/2 instruction"));
    FDrawing->Layouts.push_back(std::move(FModel));
    if (FProgress)
        FProgress(psEnding, 100);
    return std::move(FDrawing);
}

void THpglReader::progress()
{
    const long long size = FEnd - FBegin;
    const long long done = FPos - FBegin;
    FProgress(psRunning, int(done * 100 / std::max<long long>(size, 1)));
    // The next report comes after one per cent of the data but not before 64 KiB more: a file of
    // 10,000,000 bytes reports about every 100,000 bytes, a small one perhaps just once.
    FNextProgress = done + std::max<long long>(size / 100, 64 * 1024);
}

// Reads a sign, digits and points, without exponents. On false AValue is untouched; a value beyond
// the range of a double comes back as infinity with true, for the callers' range checks to reject.
bool THpglReader::number(double &AValue)
{
    skipSeparators();
    if (FPos >= FEnd)
        return false;
    const char *start = FPos;
    const char *p = FPos;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    const char *digits = p;
    // Plots give whole numbers mostly: those up to 15 digits are exact without a conversion.
    long long whole = 0;
    while (p < FEnd && *p >= '0' && *p <= '9') {
        // Digits past the fifteenth are not added, which keeps the sum from overflowing; such
        // numbers go through from_chars below.
        if (p - digits < 15)
            whole = whole * 10 + (*p - '0');
        ++p;
    }
    const bool fraction = p < FEnd && *p == '.';
    while (p < FEnd && ((*p >= '0' && *p <= '9') || *p == '.'))
        ++p;
    // No digit or point follows, so FPos stays put and the caller can examine the character, for
    // instance a ";" or the next mnemonic.
    if (p == digits)
        return false;
    if (p - start > hpgllimits::MaxNumberLength)
        throw ECadFormatError(QStringLiteral("A number longer than %1 characters at byte %2")
                                  .arg(hpgllimits::MaxNumberLength)
                                  .arg(start - FBegin));
    // Fifteen decimal digits stay below 2^53, so the conversion to double loses nothing.
    if (!fraction && p - digits <= 15) {
        FPos = p;
        AValue = negative ? -double(whole) : double(whole);
        return true;
    }
    // from_chars accepts a leading minus but no plus, so the plus is stepped over.
    const char *from = *start == '+' ? start + 1 : start;
    double v = 0;
    const auto result = std::from_chars(from, p, v);
    FPos = p;
    if (result.ec == std::errc::result_out_of_range) {
        AValue = HUGE_VAL;
        return true;
    }
    if (result.ec != std::errc() || result.ptr != p) {
        // A point too many ("1.2.3"): the rest is the next number.
        FPos = result.ec == std::errc() ? result.ptr : p;
        // Points without a digit, such as a lone ".", are consumed but give no number.
        if (result.ec != std::errc())
            return false;
    }
    AValue = v;
    return true;
}

// Returns how many values were stored, at most ACount. Entries without a number keep what the
// caller put there, which is why callers start from zeroed arrays.
int THpglReader::numbers(double *AValues, int ACount)
{
    int n = 0;
    double v = 0;
    while (number(v)) {
        if (n < ACount)
            AValues[n] = v;
        ++n;
    }
    return std::min(n, ACount);
}

// Ends an instruction: a ";" is consumed, while a letter or an escape is left for the main loop
// because it starts the next instruction or sequence.
void THpglReader::skipParameters()
{
    while (FPos < FEnd) {
        const char c = *FPos;
        if (c == ';') {
            ++FPos;
            return;
        }
        if (isLetter(c) || c == Esc)
            return;
        // Quoted text may hold letters and semicolons that must not be taken for an instruction; a
        // quote without its partner runs to the end of the data.
        if (c == '"') {
            const char *close = std::find(FPos + 1, FEnd, '"');
            FPos = close < FEnd ? close + 1 : FEnd;
            continue;
        }
        ++FPos;
    }
}

void THpglReader::skipPcl()
{
    // Outside HP-GL/2 everything up to the next escape is data or PJL.
    while (FPos < FEnd && *FPos != Esc) {
        // A PJL line is taken whole, so that its words can be searched. One that holds both ENTER
        // and HPGL switches the reader to HP-GL/2; others are passed over.
        if (*FPos == '@' && FEnd - FPos >= 4 && std::equal(FPos, FPos + 4, "@PJL")) {
            const char *eol = std::find(FPos, FEnd, '\n');
            const QByteArray line = QByteArray(FPos, int(eol - FPos)).toUpper();
            FPos = eol;
            if (line.contains("ENTER") && line.contains("HPGL")) {
                FHpgl = true;
                return;
            }
            continue;
        }
        ++FPos;
    }
    if (FPos < FEnd)
        escape();
}

// Reads one escape sequence with FPos on the escape byte. It serves both modes, since a sequence
// can enter HP-GL/2 as well as leave it.
void THpglReader::escape()
{
    ++FPos; // the escape
    if (FPos >= FEnd)
        return;
    const char kind = *FPos++;
    if (kind >= 0x30 && kind <= 0x7E) {
        // A two-character sequence; ESC E resets the printer.
        if (kind == 'E')
            FHpgl = false;
        return;
    }
    if (kind < 0x21 || kind > 0x2F)
        return;
    // The group character is optional: "*b40W" has the group "b", while "%0B" goes straight to its
    // value.
    if (FPos < FEnd && *FPos >= 0x60 && *FPos <= 0x7E)
        ++FPos; // the group
    // Value fields with their parameter characters; an upper-case one ends the sequence.
    while (FPos < FEnd) {
        const char *start = FPos;
        if (*FPos == '+' || *FPos == '-')
            ++FPos;
        while (FPos < FEnd && ((*FPos >= '0' && *FPos <= '9') || *FPos == '.')
            && FPos - start <= hpgllimits::MaxNumberLength)
            ++FPos;
        // Stays zero when the field has no digits, since from_chars leaves the value alone on
        // failure.
        double value = 0;
        const char *from = *start == '+' ? start + 1 : start;
        std::from_chars(from, FPos, value);
        if (FPos >= FEnd)
            return;
        const char p = *FPos++;
        // One sequence may chain several fields: in "*b3m20W" the lower-case "m" carries on and
        // the upper-case "W" ends it.
        const bool last = p >= 0x40 && p <= 0x5E;
        if (!last && !(p >= 0x60 && p <= 0x7E)) {
            // Not a parameter character: it is put back, so that for example an escape here can
            // begin its own sequence.
            --FPos;
            return;
        }
        // Folded to upper case, as a field in the middle of a chain has the same meaning as one at
        // the end.
        const char upper = char(p & ~0x20);
        if (kind == '%' && upper == 'B') {
            FHpgl = true;
        } else if (kind == '%' && upper == 'A') {
            FHpgl = false;
        } else if (kind == '%' && upper == 'X') {
            FHpgl = false; // universal exit to PJL
        } else if (upper == 'W' || (kind == '&' && upper == 'X')) {
            // Binary data of the value's length follows (raster rows, fonts, patterns).
            const double length = std::clamp(value, 0.0, double(FEnd - FPos));
            // The data has to be jumped over, because raster bytes can look like escapes or
            // mnemonics. The length was clamped to what is left, so FPos cannot pass the end.
            FPos += qsizetype(length);
        }
        if (last)
            return;
    }
}

// With AAll this is IN, otherwise DF, which keeps the pen's position and state, P1 and P2, the
// rotation and the pen colours and widths.
void THpglReader::reset(bool AAll)
{
    // Comes first, because the pending run still needs the pen colours that are cleared further
    // down.
    flushRun();
    FPolygonMode = false;
    FPolygon.clear();
    FRelative = false;
    FScale = TScale();
    // May run before P1 and P2 are restored, since with scaling off they are not used.
    updateScale();
    FTerminator = '\x03';
    FCharWidth = 0.187;
    FCharHeight = 0.269;
    FDirection = 0;
    if (AAll) {
        FPenDown = false;
        FCurrent = {};
        FP1 = { 0, 0, 0 };
        FP2 = { DefaultP2X, DefaultP2Y, 0 };
        FRotation = 0;
        FPenColors.clear();
        FPenWidths.clear();
    }
}

// Finds the factors and origin so that plotter = origin + user * factor. With P1 at 0,0, the
// default P2 and ranges 0 to 1000 on both axes, type 0 gives factors of 10.365 and 7.962.
void THpglReader::updateScale()
{
    FSX = FSY = 1;
    FOX = FOY = 0;
    if (!FScale.On)
        return;
    const double *s = FScale.Params;
    const double dx = FP2.X - FP1.X, dy = FP2.Y - FP1.Y;
    if (FScale.Type == 2) {
        // Type 2 states the plotter units per user unit directly; P1 is where the user point of
        // the first and third values lands, and P2 has no say.
        FSX = s[1];
        FSY = s[3];
        FOX = FP1.X - s[0] * FSX;
        FOY = FP1.Y - s[2] * FSY;
    } else {
        // An empty range divides by zero here; the infinity or NaN is caught by the check at the
        // end.
        FSX = dx / (s[1] - s[0]);
        FSY = dy / (s[3] - s[2]);
        FOX = FP1.X - s[0] * FSX;
        FOY = FP1.Y - s[2] * FSY;
        if (FScale.Type == 1) {
            // One scale for both axes; the spare room split by the left and bottom shares.
            const double m = std::min(std::fabs(FSX), std::fabs(FSY));
            // The smaller factor serves both axes, each keeping its sign so that a mirrored axis
            // stays mirrored. For ranges of 0 to 1000 between the default P1 and P2, both become
            // 7.962, and 10365 - 7962 = 2403 units are spare in x; a left share of 50 puts the
            // origin at 1201.5.
            const double sx = std::copysign(m, FSX), sy = std::copysign(m, FSY);
            const double spareX = dx - (s[1] - s[0]) * sx, spareY = dy - (s[3] - s[2]) * sy;
            FSX = sx;
            FSY = sy;
            FOX = FP1.X + spareX * s[4] / 100 - s[0] * FSX;
            FOY = FP1.Y + spareY * s[5] / 100 - s[2] * FSY;
        }
    }
    if (!(std::isfinite(FSX) && std::isfinite(FSY) && std::isfinite(FOX) && std::isfinite(FOY))
        || FSX == 0 || FSY == 0) {
        // A range of no width: scaling stays off.
        FScale.On = false;
        FSX = FSY = 1;
        FOX = FOY = 0;
    }
}

// Turns counter-clockwise about the plotter's origin, then scales to millimetres: at 90 degrees
// the point 400,200 becomes -200,400 and so -5,10 mm. The arc and label code hold the inverse of
// these cases, so a change here needs the same change there.
TFPoint THpglReader::toDrawing(const TFPoint &APlotter) const
{
    double x = APlotter.X, y = APlotter.Y;
    switch (FRotation) {
    case 90:
        std::swap(x, y);
        x = -x;
        break;
    case 180:
        x = -x;
        y = -y;
        break;
    case 270:
        std::swap(x, y);
        y = -y;
        break;
    default:
        break;
    }
    return { x * MmPerUnit, y * MmPerUnit, 0 };
}

TCadEntityPtr THpglReader::newEntity(TCadEntities AKind, const char *AName)
{
    TCadEntityPtr e = FDrawing->NewEntity();
    e->EntType = AKind;
    e->EntName = QLatin1String(AName);
    e->Handle = ++FHandle;
    // Must precede the look-up below, since it creates the layer on the pen's first entity.
    e->Layer = penLayer();
    const TColor colour = FPenColors.count(FPen) ? FPenColors[FPen] : defaultPenColor(FPen);
    const TCadLayer *layer = FDrawing->LayerByName(e->Layer);
    // The entity follows its layer while the colours agree. If PC changes the pen after its layer
    // was made, the new colour is stored with the entity instead.
    e->Color = layer && layer->Color == colour ? clCadByLayer : colour;
    return e;
}

void THpglReader::add(TCadEntityPtr AEntity)
{
    // The drawing owns the entity and the layout just points to it. The pointer is taken first,
    // because the move on the next line empties AEntity.
    FModel->Entities.push_back(AEntity.get());
    FDrawing->Entities.push_back(std::move(AEntity));
}

// Makes the layer at the pen's first entity, so pens that are selected but draw nothing leave none
// behind. Colour and width are taken as they stand at that moment, 0.35 mm when PW set none.
QString THpglReader::penLayer()
{
    const auto found = FPenLayers.find(FPen);
    if (found != FPenLayers.end())
        return found->second;
    TCadLayer layer;
    layer.Name = QStringLiteral("Pen %1").arg(FPen);
    layer.Color = FPenColors.count(FPen) ? FPenColors[FPen] : defaultPenColor(FPen);
    layer.LineWeight = FPenWidths.count(FPen) ? FPenWidths[FPen] : 0.35;
    FDrawing->Layers.push_back(layer);
    FPenLayers.emplace(FPen, layer.Name);
    return layer.Name;
}

void THpglReader::countVertices(long long ACount)
{
    FVertices += ACount;
    if (FVertices > hpgllimits::MaxVertices)
        throw ECadLimit(
            QStringLiteral("The plot has more than %1 vertices").arg(hpgllimits::MaxVertices));
}

void THpglReader::addVertex(std::vector<TFPoint> &AInto, const TFPoint &APoint)
{
    countVertices(1);
    AInto.push_back(APoint);
}

void THpglReader::flushRun()
{
    // A single point makes no line and is dropped, as happens to the start left over when a run is
    // split at its limit and nothing follows.
    if (FRun.size() >= 2) {
        TCadEntityPtr e = newEntity(cePolyline, FRunName);
        e->Vertices = std::move(FRun);
        add(std::move(e));
    }
    // Also needed after the move, which leaves the vector in an unspecified state.
    FRun.clear();
}

void THpglReader::selectPen(int APen)
{
    // Selecting the current pen again must not break the line in two.
    if (APen == FPen)
        return;
    // Before FPen changes, because newEntity takes layer and colour from it.
    flushRun();
    FPen = APen;
}

// The common end of plotted moves: takes a target in plotter units and, by pen and mode, extends
// the polygon buffer, extends the run or just moves. A target out of range is counted and leaves
// the pen where it was.
void THpglReader::moveTo(const TFPoint &ATarget, const char *AName)
{
    const TFPoint to = toDrawing(ATarget);
    if (!usable(ATarget) || !usable(to)) {
        ++FDrawing->Skipped.InvalidValues;
        return;
    }
    if (FPolygonMode) {
        if (FPolygon.empty())
            FPolygon.emplace_back();
        std::vector<TFPoint> *sub = &FPolygon.back();
        if (!FPenDown) {
            // A pen-up move starts the next subpolygon.
            if (sub->size() > 1) {
                FPolygon.emplace_back();
                sub = &FPolygon.back();
            }
            // Drops a lone start point, so that the subpolygon begins at this move's target. After
            // PM0 at 0,0, a pen-up move to 400,0 and a pen-down move to 400,400 give 10,0 and
            // 10,10 mm, without the origin.
            sub->clear();
        } else if (sub->empty()) {
            // An empty subpolygon, as a circle leaves behind, starts from where the pen stands.
            addVertex(*sub, toDrawing(FCurrent));
        }
        addVertex(*sub, to);
    } else if (FPenDown && FPen != 0) {
        // A run needs its start as well as its target; later moves add their targets alone.
        if (FRun.empty()) {
            FRunName = AName;
            FRun.reserve(128);
            countVertices(1);
            FRun.push_back({ toDrawing(FCurrent), 0, 0 });
        }
        countVertices(1);
        FRun.push_back({ to, 0, 0 });
        // A very long line is split into several polylines. The next one begins with the last
        // vertex of this one, so no gap shows between them.
        if (int(FRun.size()) >= hpgllimits::MaxRunVertices) {
            flushRun();
            countVertices(1);
            FRun.push_back({ to, 0, 0 });
        }
    } else {
        // Pen up, or pen 0, which moves without drawing: the line so far is finished.
        flushRun();
    }
    FCurrent = ATarget;
}

// Takes coordinate pairs until the numbers run out; an x without its y is ignored. Relative pairs
// add up, as each starts from the position the one before it reached.
void THpglReader::moves(const char *AName, bool ARelative)
{
    double x = 0, y = 0;
    while (number(x)) {
        if (!number(y))
            break;
        if (!usable(x) || !usable(y)) {
            ++FDrawing->Skipped.InvalidValues;
            // Just this pair is dropped; the pairs after it are still read.
            continue;
        }
        TFPoint target;
        if (ARelative) {
            const TFPoint d = deltaToPlotter(x, y);
            target = { FCurrent.X + d.X, FCurrent.Y + d.Y, 0 };
        } else {
            target = toPlotter(x, y);
        }
        moveTo(target, AName);
    }
}

// Leaves a last subpolygon of no more than one point, ready for use. One that is already so short
// is kept instead of adding another.
void THpglReader::closeSubpolygon()
{
    if (!FPolygon.empty() && FPolygon.back().size() > 1)
        FPolygon.emplace_back();
}

// 0 starts a new buffer at the pen's position, 1 closes the current subpolygon, and 2 leaves the
// mode but keeps the buffer, so that EP and FP can both use it afterwards.
void THpglReader::polygonMode(int AMode)
{
    switch (AMode) {
    case 0:
        flushRun();
        FPolygonMode = true;
        FPolygon.clear();
        FPolygon.emplace_back();
        addVertex(FPolygon.back(), toDrawing(FCurrent));
        break;
    case 1:
        if (FPolygonMode) {
            closeSubpolygon();
            if (FPolygon.back().empty())
                addVertex(FPolygon.back(), toDrawing(FCurrent));
        }
        break;
    case 2:
        FPolygonMode = false;
        break;
    default:
        break;
    }
}

void THpglReader::edgePolygon()
{
    flushRun();
    for (const std::vector<TFPoint> &sub : FPolygon) {
        if (sub.size() < 2)
            continue;
        countVertices(qint64(sub.size()));
        TCadEntityPtr e = newEntity(cePolyline, "EP");
        // Marks the polyline as closed, so the start vertex need not be repeated.
        e->Flags = 1;
        for (const TFPoint &p : sub)
            e->Vertices.push_back({ p, 0, 0 });
        add(std::move(e));
    }
}

void THpglReader::fillPolygon(const char *AName)
{
    flushRun();
    TCadEntityPtr e = newEntity(ceCurvePolygon, AName);
    e->EditDetails().SolidFill = true;
    // Each subpolygon becomes a path of one and the same entity, not an entity of its own. Fewer
    // than three points enclose no area and are passed over.
    for (const std::vector<TFPoint> &sub : FPolygon) {
        if (sub.size() < 3)
            continue;
        countVertices(qint64(sub.size()));
        TCadBoundaryPath path;
        TCadEdge edge;
        edge.Kind = TCadEdge::Polyline;
        edge.Closed = true;
        edge.Vertices = sub;
        path.Edges.push_back(std::move(edge));
        e->EditDetails().Paths.push_back(std::move(path));
    }
    // With no path there is nothing to fill, and the entity is dropped instead of added.
    if (!e->Details().Paths.empty())
        add(std::move(e));
}

// Draws around the current position without moving the pen and whether the pen is up or down. A
// radius of 400 unscaled units gives 10 mm; a second parameter is read but not used.
void THpglReader::circle()
{
    double v[2] {};
    if (numbers(v, 2) < 1)
        return;
    const double r = userLength(v[0]) * MmPerUnit;
    const TFPoint centre = toDrawing(FCurrent);
    if (!usable(v[0]) || !usable(r) || !usable(centre) || r == 0) {
        ++FDrawing->Skipped.InvalidValues;
        return;
    }
    if (FPolygonMode) {
        // The circle gets a subpolygon of its own, and a fresh one is opened after it, so that
        // neighbouring moves do not join it.
        closeSubpolygon();
        std::vector<TFPoint> &sub = FPolygon.back();
        sub.clear();
        for (const TFPoint &p : ArcPoints(centre, std::fabs(r), 0, 360))
            addVertex(sub, p);
        FPolygon.emplace_back();
        return;
    }
    flushRun();
    if (FPen == 0)
        return;
    TCadEntityPtr e = newEntity(ceCircle, "CI");
    e->Point = centre;
    e->Radius = std::fabs(r);
    add(std::move(e));
}

// Needs a centre and a sweep in degrees; the radius is the distance from the centre to the pen.
// With the pen at 400,0, a centre of 0,0 and a sweep of 90, the radius is 10 mm and the pen ends
// at 0,400.
void THpglReader::arc(bool ARelative)
{
    double v[4] {};
    if (numbers(v, 4) < 3)
        return;
    // Written as "not at most" so that a NaN sweep is refused too.
    if (!usable(v[0]) || !usable(v[1]) || !(std::fabs(v[2]) <= 3600)) {
        ++FDrawing->Skipped.InvalidValues;
        return;
    }
    TFPoint centre;
    if (ARelative) {
        const TFPoint d = deltaToPlotter(v[0], v[1]);
        centre = { FCurrent.X + d.X, FCurrent.Y + d.Y, 0 };
    } else {
        centre = toPlotter(v[0], v[1]);
    }
    // Worked out in drawing coordinates, so that scaling and rotation are already in the radius
    // and the start angle.
    const TFPoint c = toDrawing(centre), s = toDrawing(FCurrent);
    const double r = std::hypot(s.X - c.X, s.Y - c.Y);
    if (!usable(c) || !usable(r)) {
        ++FDrawing->Skipped.InvalidValues;
        return;
    }
    // A mirroring scale turns the sweep the other way.
    const double sweep = FSX * FSY < 0 ? -v[2] : v[2];
    const double start = std::atan2(s.Y - c.Y, s.X - c.X) * DegPerRad;
    const double end = start + sweep;
    const double endRad = end / DegPerRad;
    const TFPoint endPoint { c.X + r * std::cos(endRad), c.Y + r * std::sin(endRad), 0 };
    if (FPolygonMode || FPenDown) {
        std::vector<TFPoint> points
            = sweep >= 0 ? ArcPoints(c, r, start, end) : ArcPoints(c, r, end, start);
        // ArcPoints is given the smaller angle first; a clockwise arc is turned round so that its
        // points run from the pen onwards.
        if (sweep < 0)
            std::reverse(points.begin(), points.end());
        if (FPolygonMode) {
            if (FPolygon.empty())
                FPolygon.emplace_back();
            for (const TFPoint &p : points)
                addVertex(FPolygon.back(), p);
        } else if (FPen != 0 && r > 0 && sweep != 0) {
            flushRun();
            TCadEntityPtr e = newEntity(ceArc, ARelative ? "AR" : "AA");
            e->Point = c;
            e->Radius = r;
            // The entity runs from the smaller angle to the larger: a sweep of -90 from 0 is
            // stored as -90 to 0.
            e->StartAngle = sweep >= 0 ? start : end;
            e->EndAngle = sweep >= 0 ? end : start;
            // One full turn or more is the whole circle, stored as 0 to 360 instead of overlapping
            // itself.
            if (std::fabs(sweep) >= 360) {
                e->StartAngle = 0;
                e->EndAngle = 360;
            }
            add(std::move(e));
        }
    }
    // The pen stands at the arc's end, in plotter units.
    const double inv = 1 / MmPerUnit;
    TFPoint back { endPoint.X * inv, endPoint.Y * inv, 0 };
    // Undoes the rotation of toDrawing, because FCurrent is kept before rotation.
    switch (FRotation) {
    case 90:
        back = { back.Y, -back.X, 0 };
        break;
    case 180:
        back = { -back.X, -back.Y, 0 };
        break;
    case 270:
        back = { -back.Y, back.X, 0 };
        break;
    default:
        break;
    }
    FCurrent = back;
}

// The pen stands at one corner and the parameters give the opposite one. The pen does not move,
// and its being up or down does not matter.
void THpglReader::rectangle(bool ARelative, bool AFill, const char *AName)
{
    double v[2] {};
    if (numbers(v, 2) < 2)
        return;
    if (!usable(v[0]) || !usable(v[1])) {
        ++FDrawing->Skipped.InvalidValues;
        return;
    }
    TFPoint corner;
    if (ARelative) {
        const TFPoint d = deltaToPlotter(v[0], v[1]);
        corner = { FCurrent.X + d.X, FCurrent.Y + d.Y, 0 };
    } else {
        corner = toPlotter(v[0], v[1]);
    }
    const TFPoint a = FCurrent;
    // The corners are built in plotter units, before rotation, so that the sides turn with the
    // plot. With the pen at 0,0 and the corner at 400,200 this makes 10 by 5 mm.
    const std::vector<TFPoint> ring { toDrawing(a), toDrawing({ corner.X, a.Y, 0 }),
        toDrawing(corner), toDrawing({ a.X, corner.Y, 0 }) };
    for (const TFPoint &p : ring)
        if (!usable(p)) {
            ++FDrawing->Skipped.InvalidValues;
            return;
        }
    flushRun();
    if (FPen == 0)
        return;
    countVertices(4);
    if (AFill) {
        TCadEntityPtr e = newEntity(ceCurvePolygon, AName);
        e->EditDetails().SolidFill = true;
        TCadBoundaryPath path;
        TCadEdge edge;
        edge.Kind = TCadEdge::Polyline;
        edge.Closed = true;
        edge.Vertices = ring;
        path.Edges.push_back(std::move(edge));
        e->EditDetails().Paths.push_back(std::move(path));
        add(std::move(e));
    } else {
        TCadEntityPtr e = newEntity(cePolyline, AName);
        e->Flags = 1;
        for (const TFPoint &p : ring)
            e->Vertices.push_back({ p, 0, 0 });
        add(std::move(e));
    }
}

// Takes the raw bytes up to the terminator, or to the end of the data when there is none, and
// makes one text entity for each line that is not blank.
void THpglReader::label()
{
    const char *start = FPos;
    const char *stop = std::find(FPos, FEnd, FTerminator);
    if (stop - start > hpgllimits::MaxLabelLength)
        throw ECadFormatError(QStringLiteral("A label longer than %1 characters at byte %2")
                                  .arg(hpgllimits::MaxLabelLength)
                                  .arg(start - FBegin));
    FPos = stop < FEnd ? stop + 1 : FEnd;
    flushRun();
    const double height = FCharHeight * 10; // millimetres
    const double width = FCharWidth * 10;
    const double angle = (FDirection + FRotation) / DegPerRad;
    const TFPoint dir { std::cos(angle), std::sin(angle), 0 };
    // The text direction turned clockwise by a right angle, the way in which further lines are
    // set.
    const TFPoint down { dir.Y, -dir.X, 0 };
    TFPoint origin = toDrawing(FCurrent);
    const QList<QByteArray> lines = QByteArray(start, int(stop - start)).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        line.replace('\r', QByteArray());
        // Lines lie two character heights apart: 5.38 mm for the default height of 0.269 cm. The
        // index counts blank lines too, so they leave their gap.
        const TFPoint at = Add(origin, Scaled(down, 2 * height * i));
        if (line.trimmed().isEmpty() || FPen == 0)
            continue;
        if (!usable(at) || !usable(height)) {
            // Huge character sizes push the lines beyond the drawing's range.
            ++FDrawing->Skipped.InvalidValues;
            continue;
        }
        TCadEntityPtr e = newEntity(ceText, "LB");
        e->Text = QString::fromLatin1(line);
        e->Point = at;
        e->Height = height;
        e->Rotation = FDirection + FRotation;
        add(std::move(e));
    }
    // The pen ends after the last line's characters, each a cell of 1.5 widths.
    const QByteArray last = lines.isEmpty() ? QByteArray() : lines.last();
    // With the default width of 0.187 cm a cell is 2.805 mm, so a last line of two characters
    // moves the pen by 5.61 mm.
    const TFPoint end = Add(Add(origin, Scaled(down, 2 * height * (lines.size() - 1))),
        Scaled(dir, 1.5 * width * last.size()));
    const TFPoint plotter { end.X / MmPerUnit, end.Y / MmPerUnit, 0 };
    if (!usable(plotter)) {
        // The pen stays where the label began rather than leave the plotter's range.
        ++FDrawing->Skipped.InvalidValues;
        return;
    }
    // Back to plotter units before rotation, by the same inverse that the arc uses.
    switch (FRotation) {
    case 90:
        FCurrent = { plotter.Y, -plotter.X, 0 };
        break;
    case 180:
        FCurrent = { -plotter.X, -plotter.Y, 0 };
        break;
    case 270:
        FCurrent = { -plotter.Y, plotter.X, 0 };
        break;
    default:
        FCurrent = plotter;
        break;
    }
}

// PE: flags and numbers in base 64 (or 32 after '7'), least significant digit first, the
// sign in the lowest bit. Coordinates are relative unless '=' precedes them, pen-down unless
// '<' does; ':' selects a pen and '>' the number of fractional bits.
void THpglReader::encodedPolyline()
{
    bool base32 = false;
    int fractionBits = 0;
    enum TNext { None, Pen, Fraction };
    TNext next = None;
    // Both flags hold for the next coordinate pair and are cleared once it has been plotted.
    bool penUp = false, absolute = false;
    bool haveX = false;
    double x = 0;
    long long value = 0, scale = 1;
    int digits = 0;
    FPenDown = true;
    auto finishNumber = [&](long long raw) {
        // The lowest bit is the sign and the rest the size: raw 20 is 10 and raw 21 is -10.
        const double magnitude = double(raw >> 1);
        const double v = (raw & 1) ? -magnitude : magnitude;
        if (next == Pen) {
            if (v >= 0 && v <= hpgllimits::MaxPen)
                selectPen(int(v));
            next = None;
            return;
        }
        if (next == Fraction) {
            // The bound keeps the shift below valid. With 2 fractional bits a decoded 10 stands
            // for 2.5.
            fractionBits = int(std::clamp(v, 0.0, 26.0));
            next = None;
            return;
        }
        const double c = v / double(1LL << fractionBits);
        if (!haveX) {
            x = c;
            haveX = true;
            return;
        }
        haveX = false;
        TFPoint target;
        if (absolute) {
            target = toPlotter(x, c);
        } else {
            const TFPoint d = deltaToPlotter(x, c);
            target = { FCurrent.X + d.X, FCurrent.Y + d.Y, 0 };
        }
        // moveTo decides by FPenDown whether to draw, so the flag is set for this move and put
        // back to pen-down afterwards.
        FPenDown = !penUp;
        moveTo(target, "PE");
        penUp = false;
        absolute = false;
        FPenDown = true;
    };
    while (FPos < FEnd) {
        // Unsigned, because closing digits in base 64 are bytes from 191 up, which would be
        // negative in a signed char.
        const auto c = static_cast<unsigned char>(*FPos);
        if (c == ';' || c == 0x1b)
            break;
        ++FPos;
        // Flags count just between numbers; inside one, the same characters are no digits and are
        // skipped.
        if (digits == 0) {
            if (c == ':') {
                next = Pen;
                continue;
            }
            if (c == '<') {
                penUp = true;
                continue;
            }
            if (c == '>') {
                next = Fraction;
                continue;
            }
            if (c == '=') {
                absolute = true;
                continue;
            }
            if (c == '7') {
                base32 = true;
                continue;
            }
        }
        int digit = -1;
        bool last = false;
        // The range of the byte tells whether it is the number's last digit. In base 64 the bytes
        // 71 and 194 are the digits 8 and 3 with the second closing, so the raw value is 8 + 3 *
        // 64 = 200, which finishNumber turns into 100.
        if (base32) {
            if (c >= 63 && c <= 94)
                digit = c - 63;
            else if (c >= 95 && c <= 126) {
                digit = c - 95;
                last = true;
            }
        } else {
            if (c >= 63 && c <= 126)
                digit = c - 63;
            else if (c >= 191 && c <= 254) {
                digit = c - 191;
                last = true;
            }
        }
        if (digit < 0)
            continue;
        // Nine digits in base 64 are 54 bits, so the value and scale stay within a long long; a
        // tenth digit raises an error.
        if (++digits > 9)
            throw ECadFormatError(
                QStringLiteral("An encoded number too long at byte %1").arg(FPos - FBegin));
        value += digit * scale;
        scale *= base32 ? 32 : 64;
        if (last) {
            finishNumber(value);
            value = 0;
            scale = 1;
            digits = 0;
        }
    }
    if (FPos < FEnd && *FPos == ';')
        ++FPos;
}

// Runs one instruction with FPos just after its mnemonic. Most branches read their numbers and
// fall through to the final skipParameters, which takes up the rest along with the ";".
void THpglReader::instruction(char A, char B)
{
    const int code = A * 256 + B;
    auto is = [code](const char *name) { return code == name[0] * 256 + name[1]; };
    ++FKnown;
    double v[8] {};
    if (is("PU") || is("PD")) {
        // PU may come without coordinates and then never reaches moveTo, so the line is ended
        // here.
        const bool down = B == 'D';
        if (down != FPenDown && !down && !FPolygonMode)
            flushRun();
        FPenDown = down;
        moves(down ? "PD" : "PU", FRelative);
    } else if (is("PA") || is("PR")) {
        FRelative = B == 'R';
        moves(FPenDown ? (FRelative ? "PR" : "PA") : "PU", FRelative);
    } else if (is("PE")) {
        encodedPolyline();
        // Its end has already been consumed, as it is for LB, so there are no parameters left to
        // skip.
        return;
    } else if (is("LB")) {
        label();
        return;
    } else if (is("DT")) {
        // The terminator is the character right after the mnemonic.
        if (FPos < FEnd && *FPos != ';') {
            FTerminator = *FPos++;
        } else {
            FTerminator = '\x03';
        }
    } else if (is("IN")) {
        reset(true);
    } else if (is("DF")) {
        reset(false);
    } else if (is("SP")) {
        const int n = numbers(v, 1);
        // SP without a number puts the pen away: pen 0 moves but draws no lines.
        if (n == 0)
            selectPen(0);
        else if (v[0] >= 0 && v[0] <= hpgllimits::MaxPen)
            selectPen(int(v[0]));
        else
            ++FDrawing->Skipped.InvalidValues;
    } else if (is("PC")) {
        const int n = numbers(v, 4);
        if (n == 0) {
            FPenColors.clear();
        } else if (v[0] >= 0 && v[0] <= hpgllimits::MaxPen) {
            const int pen = int(v[0]);
            if (n >= 4) {
                // Clamped before the shift, so that one channel cannot spill into the next:
                // 255,0,0 gives 0x0000FF.
                auto channel = [](double c) { return int(std::clamp(c, 0.0, 255.0)); };
                FPenColors[pen] = channel(v[1]) | channel(v[2]) << 8 | channel(v[3]) << 16;
            } else {
                FPenColors.erase(pen);
            }
            if (pen == FPen)
                flushRun();
        }
    } else if (is("PW")) {
        const int n = numbers(v, 2);
        const double width = n >= 1 && usable(v[0]) ? std::fabs(v[0]) : 0.35;
        // With a second number the width is for that pen alone: "PW0.5,2" gives pen 2 half a
        // millimetre. Without it, pens 0 to 256 take the width.
        if (n >= 2) {
            if (v[1] >= 0 && v[1] <= hpgllimits::MaxPen)
                FPenWidths[int(v[1])] = width;
        } else {
            for (int pen = 0; pen <= 256; ++pen)
                FPenWidths[pen] = width;
        }
    } else if (is("NP") || is("LT")) {
        // Read without effect, but counted as known, so they do not show up among the skipped
        // instructions.
        numbers(v, 3);
    } else if (is("CI")) {
        circle();
    } else if (is("AA") || is("AR")) {
        arc(B == 'R');
    } else if (is("EA") || is("ER")) {
        rectangle(B == 'R', false, B == 'R' ? "ER" : "EA");
    } else if (is("RA") || is("RR")) {
        rectangle(B == 'R', true, B == 'R' ? "RR" : "RA");
    } else if (is("PM")) {
        const int n = numbers(v, 1);
        // No number means 0. The clamp makes the conversion to int valid, and the values -1 and 3
        // that it can yield do nothing in polygonMode.
        polygonMode(n == 0 ? 0 : int(std::clamp(v[0], -1.0, 3.0)));
    } else if (is("EP")) {
        edgePolygon();
    } else if (is("FP")) {
        numbers(v, 1);
        fillPolygon("FP");
    } else if (is("SI")) {
        if (numbers(v, 2) == 2 && usable(v[0]) && usable(v[1])) {
            FCharWidth = v[0];
            FCharHeight = v[1];
        } else {
            FCharWidth = 0.187;
            FCharHeight = 0.269;
        }
    } else if (is("SR")) {
        if (numbers(v, 2) == 2 && usable(v[0]) && usable(v[1])) {
            // Per cent of P2 - P1, in centimetres.
            FCharWidth = v[0] / 100 * std::fabs(FP2.X - FP1.X) * MmPerUnit / 10;
            FCharHeight = v[1] / 100 * std::fabs(FP2.Y - FP1.Y) * MmPerUnit / 10;
        } else {
            FCharWidth = 0.75 / 100 * std::fabs(FP2.X - FP1.X) * MmPerUnit / 10;
            // With the default P1 and P2 the height is 1.5 per cent of 7962 units, 119.43 units or
            // about 0.299 cm.
            FCharHeight = 1.5 / 100 * std::fabs(FP2.Y - FP1.Y) * MmPerUnit / 10;
        }
    } else if (is("DI") || is("DR")) {
        // Two zeros give no direction and fall back to horizontal.
        if (numbers(v, 2) == 2 && usable(v[0]) && usable(v[1]) && (v[0] != 0 || v[1] != 0)) {
            double run = v[0], rise = v[1];
            if (B == 'R') {
                // DR measures its run and rise as shares of the P1 to P2 distances: 1,1 is 45
                // degrees for DI but about 37.5 degrees for DR with the default limits.
                run *= std::fabs(FP2.X - FP1.X);
                rise *= std::fabs(FP2.Y - FP1.Y);
            }
            FDirection = std::atan2(rise, run) * DegPerRad;
        } else {
            FDirection = 0;
        }
    } else if (is("SC")) {
        const int n = numbers(v, 7);
        // Fewer than four numbers turn scaling off. A value out of range, in contrast, leaves the
        // earlier scale in force.
        if (n < 4) {
            FScale.On = false;
        } else {
            bool ok = true;
            for (int i = 0; i < n; ++i)
                ok = ok && usable(v[i]);
            if (ok) {
                FScale.On = true;
                FScale.Type = n >= 5 ? int(std::clamp(v[4], -1.0, 3.0)) : 0;
                std::copy(v, v + 4, FScale.Params);
                // The shares default to 50, which centres the drawing in the spare room.
                FScale.Params[4] = n >= 6 ? v[5] : 50;
                FScale.Params[5] = n >= 7 ? v[6] : 50;
            } else {
                ++FDrawing->Skipped.InvalidValues;
            }
        }
        updateScale();
    } else if (is("IP") || is("IR")) {
        const int n = numbers(v, 4);
        bool ok = true;
        for (int i = 0; i < n; ++i)
            ok = ok && usable(v[i]);
        if (!ok) {
            ++FDrawing->Skipped.InvalidValues;
        } else if (n < 2) {
            FP1 = { 0, 0, 0 };
            FP2 = { DefaultP2X, DefaultP2Y, 0 };
        } else {
            auto point = [&](double a, double b) {
                // IR gives per cent of the default limits: 25,25,75,75 puts P1 at 2591.25,1990.5
                // and P2 at 7773.75,5971.5.
                return B == 'R' ? TFPoint { a / 100 * DefaultP2X, b / 100 * DefaultP2Y, 0 }
                                : TFPoint { a, b, 0 };
            };
            // Taken before P1 changes: when just P1 is given, P2 moves along and the distance
            // between them stays the same.
            const TFPoint size = Sub(FP2, FP1);
            FP1 = point(v[0], v[1]);
            FP2 = n >= 4 ? point(v[2], v[3]) : Add(FP1, size);
        }
        // The factors depend on P1 and P2, so they are worked out again.
        updateScale();
    } else if (is("RO")) {
        numbers(v, 1);
        // The check comes first, as the remainder of an infinite value is NaN and has no valid
        // int. Whole turns fall away, so 450 counts as 90; angles other than quarter turns become
        // 0.
        const int angle = usable(v[0]) ? int(std::fmod(std::fabs(v[0]), 360.0)) : 0;
        flushRun();
        FRotation = angle == 90 || angle == 180 || angle == 270 ? angle : 0;
    } else {
        // Takes back the count made above, so that text which merely looks like mnemonics does not
        // pass for a plot.
        --FKnown;
        ++FDrawing->Skipped.UnknownEntities;
        // The symbol may be a letter, which skipParameters would leave as the start of a mnemonic.
        if (is("SM") && FPos < FEnd && *FPos != ';')
            ++FPos; // the symbol
        skipParameters();
        return;
    }
    skipParameters();
}

} // namespace

// The bytes need to stay valid just for the call. Raises ECadFormatError when no instruction is
// recognised or a number or label is too long, and ECadLimit when there are too many vertices.
std::unique_ptr<TCadDrawing> LoadHpgl(const QByteArray &bytes, const TCadProgress &progress)
{
    THpglReader reader(bytes, progress);
    return reader.Read();
}

std::unique_ptr<TCadDrawing> LoadHpglFile(const QString &path, const TCadProgress &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ECadFormatError(QStringLiteral("The drawing cannot be opened: %1").arg(path));
    // Checked before reading, so that an oversized file is not loaded into memory first.
    if (file.size() > hpgllimits::MaxFileBytes)
        throw ECadLimit(QStringLiteral("The drawing is larger than %1 bytes: %2")
                            .arg(hpgllimits::MaxFileBytes)
                            .arg(path));
    return LoadHpgl(file.readAll(), progress);
}

} // namespace platform::cadkit
