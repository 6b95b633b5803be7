/*
 * Turns SVG text into a drawing in millimetres with one layout, its y axis pointing up. Read pulls
 * XML tokens in a single pass and keeps a stack of open groups, whose frames carry the map, style
 * and layer that children inherit. For a drawn element frameOf builds a frame, shape collects
 * flattened points already mapped into the drawing, and output makes entities of them; text and
 * some unfilled circles make theirs directly. TScanner reads the numbers in lengths, point lists,
 * transforms and path data. Coordinates beyond the kit's magnitude cost only their element, while
 * damaged XML or too many elements or vertices end the load.
 */
#include "platform/cadkit/SvgReader.h"

#include <QColor>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace platform::cadkit {

namespace {

// SVG counts 96 user units to the inch, so one unit is 25.4 / 96, about 0.2646 mm; without a
// viewBox a length of 96 comes out 25.4 mm long.
constexpr double MmPerUserUnit = 25.4 / 96;
constexpr double Pi = 3.14159265358979323846;

// An affine map in SVG's form: x' = a x + c y + e, y' = b x + d y + f.
struct TAffine
{
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    TFPoint map(double x, double y) const { return { a * x + c * y + e, b * x + d * y + f, 0 }; }
    // This map after m: m is applied first.
    TAffine operator*(const TAffine &m) const
    {
        return { a * m.a + c * m.b, b * m.a + d * m.b, a * m.c + c * m.d, b * m.c + d * m.d,
            a * m.e + c * m.f + e, b * m.e + d * m.f + f };
    }
    bool finite() const
    {
        // The comparison is negated so that NaN is refused as well: NaN <= limit is false, whereas
        // a plain test with > would let it through.
        for (const double v : { a, b, c, d, e, f })
            if (!(std::fabs(v) <= limits::MaxTransformMagnitude))
                return false;
        return true;
    }
    // How much the map lengthens at most.
    double maxScale() const { return std::max(std::hypot(a, b), std::hypot(c, d)); }
    // True when the map keeps circles round: both axes are stretched alike and stay at right
    // angles. Mirroring passes, which matters because root() flips y. scale(2,1) fails, as the
    // squared lengths are 4 and 1. The tolerance is relative to the larger of them, so tiny and
    // huge scales are judged alike.
    bool similarity() const
    {
        const double s1 = a * a + b * b, s2 = c * c + d * d;
        return std::fabs(s1 - s2) <= 1e-9 * std::max(s1, s2)
            && std::fabs(a * c + b * d) <= 1e-9 * std::max(s1, s2);
    }
};

struct TPaint
{
    bool None = true;
    TColor Color = 0;
};

// The defaults are SVG's own: black fill, no stroke, text of 16 units. An element without any
// style is therefore a filled shape. Inheritance is nothing more than copying this struct from the
// parent's frame and changing the copy.
struct TStyle
{
    TPaint Fill { false, 0 };
    TPaint Stroke;
    TColor Current = 0; // the color property
    double FontSize = 16; // user units
    bool Visible = true;
};

// One open group: its map into the drawing, its style and the layer of its elements.
struct TFrame
{
    // Leads from the element's own user units straight to millimetres, with the transforms of the
    // open groups already multiplied in, so each point is mapped just once.
    TAffine Map;
    TStyle Style;
    QString Layer;
    // 0 for the root and one more for each group inside it. Read takes a parent at 0 as the sign
    // that a group stands directly below the root and names a layer.
    int Depth = 0;
};

// A number length or a number that is none.
class EBadValue
{
};

class TSvgReader
{
public:
    TSvgReader(const QByteArray &bytes, TCadProgress progress)
        : FBytes(bytes)
        , FProgress(std::move(progress))
        , FDrawing(std::make_unique<TCadDrawing>())
    {
    }
    std::unique_ptr<TCadDrawing> Read();

private:
    TFrame root();
    bool frameOf(const TFrame &AParent, TFrame &AFrame);
    void applyStyle(TStyle &AStyle, QStringView AName, QStringView AValue);
    bool transformOf(QStringView AText, TAffine &AMap) const;
    TPaint paintOf(QStringView AValue, const TPaint &AInherited, const TStyle &AStyle) const;
    double length(QStringView AName, double APercentOf, double ADefault = 0) const;
    void shape(const TFrame &AFrame, QStringView AName);
    void text(const TFrame &AFrame);
    // Subpaths in user units, closed ones flagged; their points mapped into the drawing.
    struct TSubpath
    {
        std::vector<TFPoint> Points; // in the drawing
        bool Closed = false;
    };
    void output(const TFrame &AFrame, QStringView AName, std::vector<TSubpath> &APaths);
    bool pathOf(QStringView AData, const TAffine &AMap, std::vector<TSubpath> &AOut);
    void addPoint(std::vector<TFPoint> &AInto, const TFPoint &APoint);
    void arcPoints(const TAffine &AMap, double cx, double cy, double rx, double ry, double phi,
        double from, double sweep, std::vector<TFPoint> &AInto);
    QString layerOf(const QString &AName);
    void progress();

    // Only a reference: the bytes must live until Read has returned.
    const QByteArray &FBytes;
    TCadProgress FProgress;
    std::unique_ptr<TCadDrawing> FDrawing;
    // Lists the entities by raw pointer while FDrawing owns them. It joins the drawing's layouts
    // only at the end of Read.
    std::unique_ptr<TCadLayout> FModel;
    QXmlStreamReader FXml;
    long long FElements = 0;
    long long FVertices = 0;
    // Raised before each use, so the first entity gets 1 and no handle comes twice within a
    // drawing.
    std::uint64_t FHandle = 0;
    // Set by root() before the first shape is read; length() takes percentages of them.
    double FViewWidth = 0, FViewHeight = 0; // user units, for percentages
    qint64 FNextProgress = 0;
};

// ---- Numbers ----

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
        || c == QLatin1Char('\r');
}

// Walks over attribute text without copying it. It holds only a view, so the text must outlive the
// scanner. At the end peek and take give a null QChar, which is neither digit nor letter nor
// bracket, so tests on the next character simply fail there.
class TScanner
{
public:
    explicit TScanner(QStringView AText)
        : FText(AText)
    {
    }
    void skipSeparators()
    {
        while (FPos < FText.size() && (isSpace(FText[FPos]) || FText[FPos] == QLatin1Char(',')))
            ++FPos;
    }
    void skipSpaces()
    {
        while (FPos < FText.size() && isSpace(FText[FPos]))
            ++FPos;
    }
    bool atEnd() const { return FPos >= FText.size(); }
    QChar peek() const { return atEnd() ? QChar() : FText[FPos]; }
    QChar take() { return atEnd() ? QChar() : FText[FPos++]; }
    bool startsNumber() const
    {
        const QChar c = peek();
        return c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+')
            || c == QLatin1Char('.');
    }
    // The next number; false when none follows. Raises ECadFormatError beyond the length.
    bool number(double &AValue)
    {
        skipSeparators();
        const qsizetype start = FPos;
        // p runs ahead while FPos stays put, so when no number follows the scanner still stands on
        // the character that stopped it, with a lone sign left unread.
        qsizetype p = FPos;
        auto digits = [&] {
            const qsizetype s = p;
            while (p < FText.size() && FText[p].isDigit())
                ++p;
            return p > s;
        };
        if (p < FText.size() && (FText[p] == QLatin1Char('-') || FText[p] == QLatin1Char('+')))
            ++p;
        bool any = digits();
        if (p < FText.size() && FText[p] == QLatin1Char('.')) {
            ++p;
            // digits() has to stand first: behind the || it would be skipped once the whole part
            // had digits, and the decimals would stay unread. Digits on one side are enough, so .5
            // and 5. both count. A second point ends the number: 1.5.5 reads as 1.5 and then .5.
            any = digits() || any;
        }
        if (!any)
            return false;
        if (p < FText.size() && (FText[p] == QLatin1Char('e') || FText[p] == QLatin1Char('E'))) {
            qsizetype q = p + 1;
            if (q < FText.size() && (FText[q] == QLatin1Char('-') || FText[q] == QLatin1Char('+')))
                ++q;
            // An e belongs to the number only if digits follow it. In 2em the number is 2 and the
            // rest is the unit em; in 2e3 it is 2000.
            if (q < FText.size() && FText[q].isDigit()) {
                p = q;
                digits();
            }
        }
        // Has to come before the copy, since the buffer below has room for just this many
        // characters.
        if (p - start > svglimits::MaxNumberLength)
            throw ECadFormatError(QStringLiteral("An SVG number longer than %1 characters")
                                      .arg(svglimits::MaxNumberLength));
        char buffer[svglimits::MaxNumberLength + 1];
        int n = 0;
        // from_chars refuses a leading plus, and an exponent means the same without one, so +1e+3
        // is passed on as 1e3.
        for (qsizetype i = start; i < p; ++i)
            if (FText[i] != QLatin1Char('+'))
                buffer[n++] = char(FText[i].unicode());
        double v = 0;
        const auto result = std::from_chars(buffer, buffer + n, v);
        FPos = p;
        // A number too large for a double still counts as read, but as infinity, so the caller's
        // usable() test refuses it instead of taking it for the end of the list.
        AValue = result.ec == std::errc::result_out_of_range ? HUGE_VAL : v;
        return result.ec == std::errc() || result.ec == std::errc::result_out_of_range;
    }
    // An arc flag: a single 0 or 1, also without separators.
    bool flag(bool &AValue)
    {
        // Takes just one character, because path data may run flags and numbers together: in 0110
        // the two flags are 0 and 1 and the number after them is 10. number() would swallow all
        // four digits.
        skipSeparators();
        const QChar c = peek();
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return false;
        ++FPos;
        AValue = c == QLatin1Char('1');
        return true;
    }
    QStringView rest() const { return FText.mid(FPos); }
    qsizetype FPos = 0;

private:
    QStringView FText;
};

bool usable(double v)
{
    // False for NaN and infinity as well, so a value that passed can go on into the geometry.
    return std::fabs(v) <= limits::MaxMagnitude;
}

// A length with its unit, in user units; percentages of APercentOf.
bool parseLength(QStringView AText, double APercentOf, double AFontSize, double &AValue)
{
    TScanner s(AText.trimmed());
    double v = 0;
    if (!s.number(v))
        return false;
    // Whatever follows the number is the unit, in either case and with blanks before it allowed.
    // An unknown unit fails the whole length, and the callers then fall back on their default.
    const QString unit = s.rest().trimmed().toString().toLower();
    // Each factor leads to user units: 25.4mm gives 25.4 * 96 / 25.4 = 96, 72pt gives 72 * 96 / 72
    // = 96, and 50% of a base of 200 gives 50 * 200 / 100 = 100.
    double factor = 1;
    if (unit.isEmpty() || unit == QLatin1String("px"))
        factor = 1;
    else if (unit == QLatin1String("mm"))
        factor = 96 / 25.4;
    else if (unit == QLatin1String("cm"))
        factor = 96 / 2.54;
    else if (unit == QLatin1String("in"))
        factor = 96;
    else if (unit == QLatin1String("pt"))
        factor = 96.0 / 72;
    else if (unit == QLatin1String("pc"))
        factor = 16;
    else if (unit == QLatin1String("em"))
        factor = AFontSize;
    else if (unit == QLatin1String("ex"))
        factor = AFontSize / 2;
    else if (unit == QLatin1String("%"))
        factor = APercentOf / 100;
    else
        return false;
    AValue = v * factor;
    return true;
}

TColor fromQColor(const QColor &c)
{
    // Red sits in the lowest byte and blue in the third, the reverse of the usual #RRGGBB: red 255
    // with green 128 gives 0x0080FF. paintOf packs its rgb() channels the same way.
    return TColor(c.red() | c.green() << 8 | c.blue() << 16);
}

// ---- The reader ----

std::unique_ptr<TCadDrawing> TSvgReader::Read()
{
    if (FProgress)
        FProgress(psStarting, 0);
    FModel = std::make_unique<TCadLayout>();
    FModel->Name = QStringLiteral("Model");
    FModel->IsModel = true;
    // Has to agree with root(), whose map turns user units into millimetres.
    FDrawing->HeadVarStruct.InsUnits = 4;
    FXml.addData(FBytes);
    std::vector<TFrame> frames;
    bool rootSeen = false;
    while (!FXml.atEnd()) {
        const QXmlStreamReader::TokenType token = FXml.readNext();
        if (FProgress && FXml.characterOffset() >= FNextProgress)
            progress();
        if (token == QXmlStreamReader::EndElement) {
            // Only the root and groups get here. Drawn and skipped elements have their end tag
            // consumed by skipCurrentElement or readElementText, so one pop per end tag keeps the
            // stack in step with the open groups.
            if (!frames.empty())
                frames.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Counts the start tags this loop sees; what lies inside a skipped element passes by
        // uncounted.
        if (++FElements > svglimits::MaxElements)
            throw ECadLimit(QStringLiteral("The SVG drawing has more than %1 elements")
                                .arg(svglimits::MaxElements));
        const QStringView name = FXml.name();
        if (!rootSeen) {
            if (name != QLatin1String("svg"))
                throw ECadFormatError(
                    QStringLiteral("The drawing's root is not svg but %1").arg(name.toString()));
            rootSeen = true;
            frames.push_back(root());
            continue;
        }
        if (frames.empty())
            break;
        // The reference is good only until frames grows, so nothing may read parent after the
        // push_back further down.
        const TFrame &parent = frames.back();
        if (parent.Depth + 1 > svglimits::MaxDepth)
            throw ECadLimit(
                QStringLiteral("SVG elements nested deeper than %1").arg(svglimits::MaxDepth));
        const bool group = name == QLatin1String("g") || name == QLatin1String("a")
            || name == QLatin1String("switch") || name == QLatin1String("svg");
        const bool drawn = name == QLatin1String("line") || name == QLatin1String("polyline")
            || name == QLatin1String("polygon") || name == QLatin1String("rect")
            || name == QLatin1String("circle") || name == QLatin1String("ellipse")
            || name == QLatin1String("path") || name == QLatin1String("text");
        if (!group && !drawn) {
            // Definitions, pictures, references, styles and what the reader does not know.
            static const char *const silent[] = { "defs", "title", "desc", "metadata", "style",
                "linearGradient", "radialGradient", "clipPath", "mask", "pattern", "marker",
                "symbol", "filter" };
            // Elements that draw nothing by themselves are passed over in silence; others, such as
            // image or use, are counted so the user can learn that something is absent from the
            // drawing.
            if (std::none_of(std::begin(silent), std::end(silent),
                    [&](const char *s) { return name == QLatin1String(s); }))
                ++FDrawing->Skipped.UnknownEntities;
            FXml.skipCurrentElement();
            continue;
        }
        TFrame frame;
        const bool ok = frameOf(parent, frame);
        if (group) {
            // Only groups directly below the root name a layer, by their id or 0 without one.
            // Deeper groups keep the layer copied from their parent, and elements directly below
            // the root stay on 0.
            if (parent.Depth == 0) {
                const QString id = FXml.attributes().value(QLatin1String("id")).toString();
                frame.Layer = id.isEmpty() ? QStringLiteral("0") : id;
            }
            // A group with an unreadable transform still gets its frame, because its end tag will
            // pop one. Hiding it hides its content too, as children copy the style.
            if (!ok)
                frame.Style.Visible = false;
            frames.push_back(frame);
            continue;
        }
        if (!ok || !frame.Style.Visible) {
            if (!ok)
                ++FDrawing->Skipped.InvalidValues;
            FXml.skipCurrentElement();
            continue;
        }
        if (name == QLatin1String("text")) {
            text(frame);
            continue;
        }
        // A bad value costs this one element, which is counted, and reading goes on with the next.
        // ECadLimit and ECadFormatError are not caught here and end the load.
        try {
            shape(frame, name);
        } catch (const EBadValue &) {
            ++FDrawing->Skipped.InvalidValues;
        }
        // Must follow shape(), which reads the attributes of the current start tag; this call
        // moves the XML reader on to the matching end tag.
        FXml.skipCurrentElement();
    }
    // A parse error makes atEnd() true and so ends the loop like a normal end would; only this
    // test tells the two apart. The entities read so far are given up with the exception.
    if (FXml.hasError())
        throw ECadFormatError(QStringLiteral("The SVG drawing is damaged at line %1: %2")
                                  .arg(FXml.lineNumber())
                                  .arg(FXml.errorString()));
    if (!rootSeen)
        throw ECadFormatError(QStringLiteral("The file holds no SVG drawing"));
    FDrawing->Layouts.push_back(std::move(FModel));
    if (FProgress)
        FProgress(psEnding, 100);
    // The move is needed because FDrawing is a member and no local. It leaves the reader empty, so
    // one reader serves one call of Read.
    return std::move(FDrawing);
}

void TSvgReader::progress()
{
    const qint64 size = std::max<qint64>(FBytes.size(), 1);
    // The offset counts characters and the size bytes, so the share is an estimate; the minimum
    // holds it at 100 percent or below.
    const qint64 done = std::min<qint64>(FXml.characterOffset(), size);
    FProgress(psRunning, int(done * 100 / size));
    // The next report is due one percent further on, but at least 64 K characters. A file of
    // 10,000,000 bytes reports about every 100,000 characters, and one below 64 K just once while
    // running.
    FNextProgress = done + std::max<qint64>(size / 100, 64 * 1024);
}

// Builds the frame all others descend from: a map from user units to millimetres that puts the
// bottom edge of the page at y = 0 and its top edge at the page height, since SVG counts y
// downwards.
TFrame TSvgReader::root()
{
    const QXmlStreamAttributes attributes = FXml.attributes();
    double vb[4] {};
    bool viewBox = false;
    if (attributes.hasAttribute(QLatin1String("viewBox"))) {
        TScanner s(attributes.value(QLatin1String("viewBox")));
        int n = 0;
        // An overlong number here only drops the viewBox; elsewhere the same exception ends the
        // load.
        try {
            while (n < 4 && s.number(vb[n]))
                ++n;
        } catch (const ECadFormatError &) {
            n = 0;
        }
        viewBox = n == 4 && vb[2] > 0 && vb[3] > 0 && usable(vb[0]) && usable(vb[1])
            && usable(vb[2]) && usable(vb[3]);
    }
    double width = 0, height = 0;
    // A percentage refers to a window that a file does not have, so it counts as no width at all
    // and the viewBox decides, one unit of it being one user unit.
    const bool hasWidth = parseLength(attributes.value(QLatin1String("width")), 0, 16, width)
        && width > 0 && usable(width) && !attributes.value(QLatin1String("width")).endsWith(u'%');
    const bool hasHeight = parseLength(attributes.value(QLatin1String("height")), 0, 16, height)
        && height > 0 && usable(height)
        && !attributes.value(QLatin1String("height")).endsWith(u'%');
    if (!hasWidth)
        width = viewBox ? vb[2] : 0;
    if (!hasHeight)
        height = viewBox ? vb[3] : 0;
    const double widthMm = width * MmPerUserUnit, heightMm = height * MmPerUserUnit;
    TAffine m;
    if (viewBox) {
        FViewWidth = vb[2];
        FViewHeight = vb[3];
        // With viewBox 0 0 100 50 on a page of 200mm by 200mm, sx is 2 and sy is 4. The default
        // fit takes the smaller, 2, which leaves spareY = 200 - 50 * 2 = 100, and half of that,
        // 50, becomes ty. The picture then spans y = 50 to 150 in the middle of the page.
        double sx = widthMm / vb[2], sy = heightMm / vb[3];
        double tx = 0, ty = 0;
        const QString aspect
            = attributes.value(QLatin1String("preserveAspectRatio")).toString().simplified();
        if (aspect != QLatin1String("none")) {
            // slice takes the larger scale so that the page is covered. The spare room then turns
            // negative and the picture juts out over the edges.
            const bool slice = aspect.contains(QLatin1String("slice"));
            const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
            const double spareX = widthMm - vb[2] * s, spareY = heightMm - vb[3] * s;
            const double ax = aspect.contains(QLatin1String("xMin")) ? 0
                : aspect.contains(QLatin1String("xMax"))             ? 1
                                                                     : 0.5;
            const double ay = aspect.contains(QLatin1String("YMin")) ? 0
                : aspect.contains(QLatin1String("YMax"))             ? 1
                                                                     : 0.5;
            sx = sy = s;
            tx = spareX * ax;
            ty = spareY * ay;
        }
        // The viewBox corner is moved to the page's upper left: y = vb[1] gives heightMm - ty, and
        // growing y leads downwards from there.
        m = { sx, 0, 0, -sy, tx - vb[0] * sx, heightMm - ty + vb[1] * sy };
    } else {
        FViewWidth = width;
        FViewHeight = height;
        m = { MmPerUserUnit, 0, 0, -MmPerUserUnit, 0, heightMm };
    }
    TFrame frame;
    frame.Map = m;
    frame.Layer = QStringLiteral("0");
    TFrame styled;
    // Style and transform may stand on the root tag itself. If its transform is unreadable, the
    // plain frame stays in use and the drawing is still read.
    if (frameOf(frame, styled))
        frame = styled;
    // frameOf has counted the root as a child, so its depth is put back to 0, on which the layer
    // rule in Read depends.
    frame.Depth = 0;
    return frame;
}

// Gives AFrame the parent's values changed by the current tag's attributes. False means a
// transform that cannot be read or grows beyond bounds; the style is complete even then.
bool TSvgReader::frameOf(const TFrame &AParent, TFrame &AFrame)
{
    AFrame = AParent;
    AFrame.Depth = AParent.Depth + 1;
    const QXmlStreamAttributes attributes = FXml.attributes();
    // Attributes come first and the style attribute after them, so that a declaration in style
    // wins: fill="red" style="fill:blue" ends up blue.
    for (const QXmlStreamAttribute &a : attributes)
        applyStyle(AFrame.Style, a.name(), a.value());
    const QStringView style = attributes.value(QLatin1String("style"));
    for (const QStringView declaration : style.split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon > 0)
            applyStyle(AFrame.Style, declaration.left(colon).trimmed(),
                declaration.mid(colon + 1).trimmed());
    }
    if (attributes.hasAttribute(QLatin1String("transform"))) {
        TAffine local;
        if (!transformOf(attributes.value(QLatin1String("transform")), local))
            return false;
        AFrame.Map = AParent.Map * local;
        if (!AFrame.Map.finite())
            return false;
    }
    return true;
}

void TSvgReader::applyStyle(TStyle &AStyle, QStringView AName, QStringView AValue)
{
    const TStyle before = AStyle;
    if (AName == QLatin1String("fill")) {
        AStyle.Fill = paintOf(AValue, before.Fill, before);
    } else if (AName == QLatin1String("stroke")) {
        AStyle.Stroke = paintOf(AValue, before.Stroke, before);
    } else if (AName == QLatin1String("color")) {
        const TPaint p = paintOf(AValue, { false, before.Current }, before);
        if (!p.None)
            AStyle.Current = p.Color;
    } else if (AName == QLatin1String("font-size")) {
        double v = 0;
        // Both em and % refer to the inherited size: at 16, 150% gives 24 and 2em gives 32. Zero,
        // negative or unreadable sizes leave the inherited one in place.
        if (parseLength(AValue, before.FontSize, before.FontSize, v) && v > 0 && usable(v))
            AStyle.FontSize = v;
    } else if (AName == QLatin1String("display")) {
        if (AValue.trimmed() == QLatin1String("none"))
            AStyle.Visible = false;
    } else if (AName == QLatin1String("visibility")) {
        const QStringView v = AValue.trimmed();
        if (v == QLatin1String("hidden") || v == QLatin1String("collapse"))
            AStyle.Visible = false;
    }
}

// Gives the colour for one fill, stroke or color value. A value that cannot be read yields
// AInherited, as if the declaration were absent, so a typing error in a file keeps the colour
// instead of dropping the shape.
TPaint TSvgReader::paintOf(QStringView AValue, const TPaint &AInherited, const TStyle &AStyle) const
{
    QStringView v = AValue.trimmed();
    if (v == QLatin1String("none"))
        return { true, 0 };
    if (v == QLatin1String("inherit"))
        return AInherited;
    if (v == QLatin1String("currentColor"))
        return { false, AStyle.Current };
    if (v.startsWith(QLatin1String("url("))) {
        // A gradient or pattern: its fallback colour, or nothing.
        const qsizetype close = v.indexOf(u')');
        if (close < 0)
            return AInherited;
        // For "url(#g) red" the fallback is red and is read as a paint of its own; for "url(#g)"
        // alone nothing is painted.
        const QStringView fallback = v.mid(close + 1).trimmed();
        if (fallback.isEmpty())
            return { true, 0 };
        return paintOf(fallback, AInherited, AStyle);
    }
    if (v.startsWith(QLatin1String("rgb("), Qt::CaseInsensitive) && v.endsWith(u')')) {
        // Cuts off the 4 characters of "rgb(" and the closing bracket, 5 in all: "rgb(1,2,3)" has
        // 10 characters and leaves the 5 of "1,2,3".
        const QList<QStringView> parts = v.mid(4, v.size() - 5).split(u',');
        if (parts.size() != 3)
            return AInherited;
        int channel[3] {};
        for (int i = 0; i < 3; ++i) {
            const QStringView p = parts[i].trimmed();
            bool ok = false;
            double c = 0;
            if (p.endsWith(u'%')) {
                c = p.chopped(1).toDouble(&ok) * 255 / 100;
            } else {
                c = p.toDouble(&ok);
            }
            // NaN has to be caught here, as clamp would hand it on unchanged and lround has no
            // valid result for it.
            if (!ok || !std::isfinite(c))
                return AInherited;
            // Values outside the range are pulled to its ends, and 50% becomes 127.5 and rounds to
            // 128.
            channel[i] = int(std::lround(std::clamp(c, 0.0, 255.0)));
        }
        return { false, TColor(channel[0] | channel[1] << 8 | channel[2] << 16) };
    }
    const QColor colour = QColor::fromString(v);
    if (!colour.isValid())
        return AInherited;
    return { false, fromQColor(colour) };
}

// Reads a list such as "translate(10) scale(2)" into one map. An empty text gives the identity.
// One unknown name, wrong count of numbers or oversized value fails the whole list, as applying
// half of it would put the element in a wrong place.
bool TSvgReader::transformOf(QStringView AText, TAffine &AMap) const
{
    AMap = TAffine();
    TScanner s(AText);
    int count = 0;
    while (true) {
        s.skipSeparators();
        if (s.atEnd())
            return true;
        QString name;
        while (!s.atEnd() && s.peek().isLetter())
            name += s.take();
        s.skipSpaces();
        if (name.isEmpty() || s.take() != QLatin1Char('('))
            return false;
        if (++count > svglimits::MaxTransforms)
            return false;
        double v[6] {};
        int n = 0;
        while (n < 6 && s.number(v[n]))
            ++n;
        s.skipSeparators();
        // Also refuses surplus numbers: the loop stops after six, and a seventh then stands where
        // the bracket is expected.
        if (s.take() != QLatin1Char(')'))
            return false;
        for (int i = 0; i < n; ++i)
            if (!usable(v[i]))
                return false;
        TAffine t;
        if (name == QLatin1String("matrix") && n == 6) {
            t = { v[0], v[1], v[2], v[3], v[4], v[5] };
        } else if (name == QLatin1String("translate") && (n == 1 || n == 2)) {
            t.e = v[0];
            t.f = n == 2 ? v[1] : 0;
        } else if (name == QLatin1String("scale") && (n == 1 || n == 2)) {
            t.a = v[0];
            t.d = n == 2 ? v[1] : v[0];
        } else if (name == QLatin1String("rotate") && (n == 1 || n == 3)) {
            const double r = v[0] * Pi / 180;
            const TAffine turn { std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0 };
            if (n == 3) {
                // Turning about a point means moving it to the origin, turning and moving it back;
                // the rightmost map acts first. rotate(90,10,0) takes (11,0) to (1,0), then to
                // (0,1), then to (10,1).
                const TAffine to { 1, 0, 0, 1, v[1], v[2] }, back { 1, 0, 0, 1, -v[1], -v[2] };
                t = to * turn * back;
            } else {
                t = turn;
            }
        } else if (name == QLatin1String("skewX") && n == 1) {
            t.c = std::tan(v[0] * Pi / 180);
        } else if (name == QLatin1String("skewY") && n == 1) {
            t.b = std::tan(v[0] * Pi / 180);
        } else {
            return false;
        }
        // New maps go on the right, so the last one in the list is the first to act on a point.
        // With "translate(10) scale(2)", x = 3 becomes 6 and then 16; the other order would give
        // 26.
        AMap = AMap * t;
        if (!AMap.finite())
            return false;
    }
}

// Reads a length from the current start tag, so it works only before the XML reader moves on. An
// absent or unreadable length gives the default, whereas one beyond the kit's magnitude raises
// EBadValue and drops the element.
double TSvgReader::length(QStringView AName, double APercentOf, double ADefault) const
{
    const QXmlStreamAttributes attributes = FXml.attributes();
    const QStringView text = attributes.value(AName.toString());
    if (text.isEmpty())
        return ADefault;
    double v = 0;
    if (!parseLength(text, APercentOf, 16, v))
        return ADefault;
    if (!usable(v))
        throw EBadValue();
    return v;
}

// Makes the layer when an element first asks for it, so a group without drawn elements leaves no
// empty layer behind.
QString TSvgReader::layerOf(const QString &AName)
{
    if (!FDrawing->LayerByName(AName)) {
        TCadLayer layer;
        layer.Name = AName;
        FDrawing->Layers.push_back(layer);
    }
    return AName;
}

// The gate for flattened points: one outside the kit's magnitude drops its element, while too many
// in the whole drawing end the load. Points of elements dropped later still count.
void TSvgReader::addPoint(std::vector<TFPoint> &AInto, const TFPoint &APoint)
{
    if (!(std::fabs(APoint.X) <= limits::MaxMagnitude
            && std::fabs(APoint.Y) <= limits::MaxMagnitude))
        throw EBadValue();
    if (++FVertices > svglimits::MaxVertices)
        throw ECadLimit(QStringLiteral("The SVG drawing has more than %1 vertices")
                            .arg(svglimits::MaxVertices));
    AInto.push_back(APoint);
}

// Adds points along an ellipse arc whose axes are turned by phi. The angles are radians in user
// units. Counting starts at i = 1, so the arc's start is not added; for rounded corners and path
// arcs it is in the list already.
void TSvgReader::arcPoints(const TAffine &AMap, double cx, double cy, double rx, double ry,
    double phi, double from, double sweep, std::vector<TFPoint> &AInto)
{
    const double r = std::max(rx, ry) * AMap.maxScale();
    // A chord over the angle step lies r * (1 - cos(step / 2)) away from its arc; solved for the
    // tolerance this gives the line below. With r at 50 tolerances, step is 2 * acos(0.98), about
    // 0.40, and a quarter turn takes 1.571 / 0.40, rounded up to 4 segments. Below one tolerance
    // acos would leave its range, hence the fixed quarter turn.
    const double step = r > svglimits::FlatteningTolerance
        ? 2 * std::acos(1 - svglimits::FlatteningTolerance / r)
        : Pi / 2;
    // In doubles first: a huge radius makes the step vanish.
    const double segments
        = step > 0 && std::isfinite(sweep) ? std::ceil(std::fabs(sweep) / step) : 1024;
    const int n = int(std::clamp(segments, 2.0, 1024.0));
    const double cp = std::cos(phi), sp = std::sin(phi);
    for (int i = 1; i <= n; ++i) {
        const double t = from + sweep * i / n;
        const double x = rx * std::cos(t), y = ry * std::sin(t);
        addPoint(AInto, AMap.map(cx + cp * x - sp * y, cy + sp * x + cp * y));
    }
}

void TSvgReader::shape(const TFrame &AFrame, QStringView AName)
{
    const TAffine &m = AFrame.Map;
    std::vector<TSubpath> paths;
    // SVG's base for percentages that belong to neither axis, here the radius of a circle. A view
    // of 100 by 700 gives sqrt((10000 + 490000) / 2) = 500, so r="10%" is 50.
    const double diagonal = std::sqrt((FViewWidth * FViewWidth + FViewHeight * FViewHeight) / 2);
    auto pointList = [&](bool closed) {
        const QXmlStreamAttributes attributes = FXml.attributes();
        TScanner s(attributes.value(QLatin1String("points")));
        TSubpath sub;
        sub.Closed = closed;
        double x = 0, y = 0;
        int count = 0;
        // Stops at the first incomplete pair: "0,0 10,0 10" gives two points and the odd 10 is
        // dropped.
        while (s.number(x) && s.number(y)) {
            if (++count > svglimits::MaxPathCommands)
                throw EBadValue();
            if (!usable(x) || !usable(y))
                throw EBadValue();
            addPoint(sub.Points, m.map(x, y));
        }
        if (sub.Points.size() >= 2)
            paths.push_back(std::move(sub));
    };
    if (AName == QLatin1String("line")) {
        TSubpath sub;
        addPoint(sub.Points, m.map(length(u"x1", FViewWidth), length(u"y1", FViewHeight)));
        addPoint(sub.Points, m.map(length(u"x2", FViewWidth), length(u"y2", FViewHeight)));
        paths.push_back(std::move(sub));
        // A line has no inside.
        TFrame stroked = AFrame;
        stroked.Style.Fill.None = true;
        output(stroked, AName, paths);
        return;
    }
    if (AName == QLatin1String("polyline")) {
        pointList(false);
    } else if (AName == QLatin1String("polygon")) {
        pointList(true);
    } else if (AName == QLatin1String("rect")) {
        const double x = length(u"x", FViewWidth), y = length(u"y", FViewHeight);
        const double w = length(u"width", FViewWidth), h = length(u"height", FViewHeight);
        // A rectangle without area draws nothing by SVG's rules and is not counted as invalid. The
        // negated test catches zero and negative sizes alike.
        if (!(w > 0 && h > 0))
            return;
        // -1 stands for an absent radius. If only one is given, the other takes its value; if both
        // are absent, the corners are sharp.
        double rx = length(u"rx", FViewWidth, -1), ry = length(u"ry", FViewHeight, -1);
        if (rx < 0 && ry < 0)
            rx = ry = 0;
        else if (rx < 0)
            rx = ry;
        else if (ry < 0)
            ry = rx;
        // Caps the radii after the copying above, so that opposite corners cannot overlap: with w
        // = 10 a radius of 8 becomes 5 across.
        rx = std::min(rx, w / 2);
        ry = std::min(ry, h / 2);
        TSubpath sub;
        sub.Closed = true;
        if (rx <= 0 || ry <= 0) {
            addPoint(sub.Points, m.map(x, y));
            addPoint(sub.Points, m.map(x + w, y));
            addPoint(sub.Points, m.map(x + w, y + h));
            addPoint(sub.Points, m.map(x, y + h));
        } else {
            // Runs round the outline from the left end of the top edge. Each corner arc starts
            // where the side before it ended, and the last one returns to the first point.
            addPoint(sub.Points, m.map(x + rx, y));
            addPoint(sub.Points, m.map(x + w - rx, y));
            arcPoints(m, x + w - rx, y + ry, rx, ry, 0, -Pi / 2, Pi / 2, sub.Points);
            addPoint(sub.Points, m.map(x + w, y + h - ry));
            arcPoints(m, x + w - rx, y + h - ry, rx, ry, 0, 0, Pi / 2, sub.Points);
            addPoint(sub.Points, m.map(x + rx, y + h));
            arcPoints(m, x + rx, y + h - ry, rx, ry, 0, Pi / 2, Pi / 2, sub.Points);
            addPoint(sub.Points, m.map(x, y + ry));
            arcPoints(m, x + rx, y + ry, rx, ry, 0, Pi, Pi / 2, sub.Points);
            sub.Points.pop_back(); // back at the first point
        }
        paths.push_back(std::move(sub));
    } else if (AName == QLatin1String("circle") || AName == QLatin1String("ellipse")) {
        const bool circle = AName == QLatin1String("circle");
        const double cx = length(u"cx", FViewWidth), cy = length(u"cy", FViewHeight);
        const double rx = circle ? length(u"r", diagonal) : length(u"rx", FViewWidth);
        const double ry = circle ? rx : length(u"ry", FViewHeight);
        if (!(rx > 0 && ry > 0))
            return;
        // A real circle entity is possible only without a fill and when the map keeps it round. In
        // other cases the circle is flattened like an ellipse, so that output can fill it.
        if (circle && AFrame.Style.Fill.None && !AFrame.Style.Stroke.None && m.similarity()) {
            TCadEntityPtr e = FDrawing->NewEntity();
            e->EntType = ceCircle;
            e->EntName = AName.toString();
            e->Handle = ++FHandle;
            e->Layer = layerOf(AFrame.Layer);
            e->Color = AFrame.Style.Stroke.Color;
            e->Point = m.map(cx, cy);
            // The map stretches in both directions alike here, so the length of its x column is
            // the scale: r = 10 at 96 units to the inch gives about 2.646 mm.
            e->Radius = rx * std::hypot(m.a, m.b);
            if (!usable(e->Point.X) || !usable(e->Point.Y) || !usable(e->Radius))
                throw EBadValue();
            // The raw pointer has to be taken before the next line moves the entity into the
            // drawing.
            FModel->Entities.push_back(e.get());
            FDrawing->Entities.push_back(std::move(e));
            return;
        }
        TSubpath sub;
        sub.Closed = true;
        arcPoints(m, cx, cy, rx, ry, 0, 0, 2 * Pi, sub.Points);
        sub.Points.pop_back();
        paths.push_back(std::move(sub));
    } else if (AName == QLatin1String("path")) {
        if (!pathOf(FXml.attributes().value(QLatin1String("d")), m, paths))
            throw EBadValue();
    }
    output(AFrame, AName, paths);
}

void TSvgReader::output(const TFrame &AFrame, QStringView AName, std::vector<TSubpath> &APaths)
{
    // A lone M leaves a subpath of one point, which has neither a line nor an area.
    APaths.erase(std::remove_if(APaths.begin(), APaths.end(),
                     [](const TSubpath &s) { return s.Points.size() < 2; }),
        APaths.end());
    if (APaths.empty())
        return;
    const QString layer = layerOf(AFrame.Layer);
    const QString name = AName.toString();
    // The fill is added before the strokes, in the order in which SVG paints them. All subpaths go
    // into one entity, since a hole in SVG is just another subpath of the same shape.
    if (!AFrame.Style.Fill.None) {
        TCadEntityPtr e = FDrawing->NewEntity();
        e->EntType = ceCurvePolygon;
        e->EntName = name;
        e->Handle = ++FHandle;
        e->Layer = layer;
        e->Color = AFrame.Style.Fill.Color;
        e->EditDetails().SolidFill = true;
        for (const TSubpath &sub : APaths) {
            if (sub.Points.size() < 3)
                continue;
            TCadBoundaryPath path;
            TCadEdge edge;
            edge.Kind = TCadEdge::Polyline;
            // SVG fills an open subpath as if a line joined its ends, so the edge is closed here
            // whatever sub.Closed says; the stroke below keeps the difference.
            edge.Closed = true;
            edge.Vertices = sub.Points;
            path.Edges.push_back(std::move(edge));
            e->EditDetails().Paths.push_back(std::move(path));
        }
        // With no subpath of three points there is nothing to fill, and the entity is dropped. Its
        // handle is used up, so handles may have gaps.
        if (!e->Details().Paths.empty()) {
            FModel->Entities.push_back(e.get());
            FDrawing->Entities.push_back(std::move(e));
        }
    }
    if (!AFrame.Style.Stroke.None) {
        for (TSubpath &sub : APaths) {
            TCadEntityPtr e = FDrawing->NewEntity();
            e->EntType = cePolyline;
            e->EntName = name;
            e->Handle = ++FHandle;
            e->Layer = layer;
            e->Color = AFrame.Style.Stroke.Color;
            e->Flags = sub.Closed ? 1 : 0;
            e->Vertices.reserve(sub.Points.size());
            for (const TFPoint &p : sub.Points)
                e->Vertices.push_back({ p, 0, 0 });
            FModel->Entities.push_back(e.get());
            FDrawing->Entities.push_back(std::move(e));
        }
    }
}

// Turns path data into subpaths mapped into the drawing. True means that AOut may be drawn, even
// if the data broke off early, as SVG wants a path shown up to its first error. False, for too
// many commands, and EBadValue both drop the whole element.
bool TSvgReader::pathOf(QStringView AData, const TAffine &m, std::vector<TSubpath> &AOut)
{
    TScanner s(AData);
    double cx = 0, cy = 0; // the current point, user units
    double sx = 0, sy = 0; // the subpath's start
    double lastCx = 0, lastCy = 0; // the last control point for S and T
    QChar previous;
    QChar command;
    int commands = 0;
    const double tolerance = svglimits::FlatteningTolerance;
    auto current = [&]() -> TSubpath & {
        if (AOut.empty() || AOut.back().Closed) {
            AOut.emplace_back();
            addPoint(AOut.back().Points, m.map(cx, cy));
        }
        return AOut.back();
    };
    auto check = [](std::initializer_list<double> values) {
        for (const double v : values)
            if (!usable(v))
                throw EBadValue();
    };
    auto bezier = [&](const TFPoint *p, int degree) {
        // Segments by the curve's second differences in the drawing (Wang's bound).
        double dd = 0;
        for (int i = 0; i + 2 <= degree; ++i)
            dd = std::max(dd,
                std::hypot(
                    p[i].X - 2 * p[i + 1].X + p[i + 2].X, p[i].Y - 2 * p[i + 1].Y + p[i + 2].Y));
        // The factor is degree * (degree - 1) / 8, so 6 / 8 for a cubic and 2 / 8 for a quadratic.
        // A cubic whose dd is 300 tolerances takes sqrt(0.75 * 300) = 15 segments; a straight one
        // has dd = 0 and takes 1.
        const double k = degree == 3 ? 0.75 : 0.25;
        const int n = int(std::clamp(std::ceil(std::sqrt(k * dd / tolerance)), 1.0, 1024.0));
        // current() supplies the curve's first point, which is why the loop starts at 1.
        TSubpath &sub = current();
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            TFPoint q;
            if (degree == 3) {
                const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
                q = { b0 * p[0].X + b1 * p[1].X + b2 * p[2].X + b3 * p[3].X,
                    b0 * p[0].Y + b1 * p[1].Y + b2 * p[2].Y + b3 * p[3].Y, 0 };
            } else {
                const double b0 = u * u, b1 = 2 * u * t, b2 = t * t;
                q = { b0 * p[0].X + b1 * p[1].X + b2 * p[2].X,
                    b0 * p[0].Y + b1 * p[1].Y + b2 * p[2].Y, 0 };
            }
            addPoint(sub.Points, q);
        }
    };
    while (true) {
        s.skipSeparators();
        if (s.atEnd())
            break;
        if (s.peek().isLetter()) {
            // A letter sets a new command; a number without one repeats the last, so "L 1 1 2 2"
            // draws two lines.
            command = s.take();
        } else if (command.isNull() || !s.startsNumber()) {
            return true;
        }
        if (++commands > svglimits::MaxPathCommands)
            return false;
        const bool relative = command.isLower();
        const char c = char(command.toUpper().unicode());
        // Lower-case commands count from the current point, which is fixed here for the whole
        // command: the control points and the end of a relative curve share this one origin.
        const double ox = relative ? cx : 0, oy = relative ? cy : 0;
        double v[7] {};
        auto numbers = [&](int count) {
            for (int i = 0; i < count; ++i)
                if (!s.number(v[i]))
                    return false;
            for (int i = 0; i < count; ++i)
                check({ v[i] });
            return true;
        };
        bool ok = true;
        switch (c) {
        case 'M':
            if (!(ok = numbers(2)))
                break;
            cx = ox + v[0];
            cy = oy + v[1];
            sx = cx;
            sy = cy;
            AOut.emplace_back();
            addPoint(AOut.back().Points, m.map(cx, cy));
            // Further pairs are lines.
            command = relative ? QLatin1Char('l') : QLatin1Char('L');
            break;
        case 'L':
            if (!(ok = numbers(2)))
                break;
            cx = ox + v[0];
            cy = oy + v[1];
            addPoint(current().Points, m.map(cx, cy));
            break;
        case 'H':
            if (!(ok = numbers(1)))
                break;
            cx = ox + v[0];
            addPoint(current().Points, m.map(cx, cy));
            break;
        case 'V':
            if (!(ok = numbers(1)))
                break;
            cy = oy + v[0];
            addPoint(current().Points, m.map(cx, cy));
            break;
        case 'C':
        case 'S':
        case 'Q':
        case 'T': {
            // Cubic and quadratic curves; the smooth ones reflect the last control point of
            // a curve of their kind before them.
            const bool cubic = c == 'C' || c == 'S';
            const bool smooth = c == 'S' || c == 'T';
            // Gives 6 numbers for C, 4 for S and Q, and 2 for T: each point takes two, and the
            // smooth forms leave out their first control point.
            if (!(ok = numbers((cubic ? 4 : 2) + (smooth ? 0 : 2))))
                break;
            double x1, y1;
            int k = 0;
            if (smooth) {
                const QChar p = previous.toUpper();
                const bool reflect = cubic ? p == QLatin1Char('C') || p == QLatin1Char('S')
                                           : p == QLatin1Char('Q') || p == QLatin1Char('T');
                // Mirrors the last control point at the current point so that the curve goes on
                // without a kink: at (10,0) after a control point (8,3) it is (12,-3). After a
                // command of another kind the current point itself serves.
                x1 = reflect ? 2 * cx - lastCx : cx;
                y1 = reflect ? 2 * cy - lastCy : cy;
            } else {
                x1 = ox + v[0];
                y1 = oy + v[1];
                k = 2;
            }
            if (cubic) {
                const double x2 = ox + v[k], y2 = oy + v[k + 1];
                const double x = ox + v[k + 2], y = oy + v[k + 3];
                // The control points are mapped before flattening, which is exact for an affine
                // map, so the tolerance holds in drawing units whatever the scale.
                const TFPoint p[4] = { m.map(cx, cy), m.map(x1, y1), m.map(x2, y2), m.map(x, y) };
                // Runs before cx and cy move on, because after a Z it opens the new subpath at the
                // point they hold.
                bezier(p, 3);
                lastCx = x2;
                lastCy = y2;
                cx = x;
                cy = y;
            } else {
                const double x = ox + v[k], y = oy + v[k + 1];
                const TFPoint p[3] = { m.map(cx, cy), m.map(x1, y1), m.map(x, y) };
                bezier(p, 2);
                // For T this keeps the mirrored point, so a chain of T commands goes on reflecting
                // from one to the next.
                lastCx = x1;
                lastCy = y1;
                cx = x;
                cy = y;
            }
            break;
        }
        case 'A': {
            bool large = false, sweep = false;
            // The flags have to go through flag(), as they may stand without separators; && keeps
            // the reading in order and stops at the first gap.
            if (!(s.number(v[0]) && s.number(v[1]) && s.number(v[2]) && s.flag(large)
                    && s.flag(sweep) && s.number(v[3]) && s.number(v[4]))) {
                ok = false;
                break;
            }
            check({ v[0], v[1], v[2], v[3], v[4] });
            const double x = ox + v[3], y = oy + v[4];
            double rx = std::fabs(v[0]), ry = std::fabs(v[1]);
            // SVG leaves out an arc that ends where it starts; its centre could not be determined
            // either.
            if ((x == cx && y == cy)) {
                cx = x;
                cy = y;
                break;
            }
            if (rx == 0 || ry == 0) {
                cx = x;
                cy = y;
                addPoint(current().Points, m.map(cx, cy));
                break;
            }
            // The centre of the arc from its end points.
            const double phi = std::fmod(v[2], 360.0) * Pi / 180;
            const double cp = std::cos(phi), sp = std::sin(phi);
            const double dx = (cx - x) / 2, dy = (cy - y) / 2;
            const double x1 = cp * dx + sp * dy, y1 = -sp * dx + cp * dy;
            const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
            // The radii are too small to span the ends, so both grow until they just reach. Radius
            // 2 for ends 10 apart gives lambda = 25 / 4 = 6.25, whose root 2.5 makes the radius 5,
            // half the distance.
            if (lambda > 1) {
                rx *= std::sqrt(lambda);
                ry *= std::sqrt(lambda);
            }
            const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
            const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
            // After such growth num should be 0, but rounding can leave it slightly negative;
            // without the maximum the root would be NaN and spoil the centre.
            double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
            // Two ellipses fit the same ends; the sign picks the centre that the two flags ask
            // for.
            if (large == sweep)
                coef = -coef;
            const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
            const double ccx = cp * cxp - sp * cyp + (cx + x) / 2;
            const double ccy = sp * cxp + cp * cyp + (cy + y) / 2;
            const double t1 = std::atan2((y1 - cyp) / ry, (x1 - cxp) / rx);
            double dt = std::atan2((-y1 - cyp) / ry, (-x1 - cxp) / rx) - t1;
            // The difference of two atan2 angles may point the wrong way round, and a full turn
            // sets it right. From 170 to -170 degrees dt is -340; with the sweep flag set it
            // becomes 20.
            if (sweep && dt < 0)
                dt += 2 * Pi;
            else if (!sweep && dt > 0)
                dt -= 2 * Pi;
            check({ ccx, ccy, rx, ry });
            TSubpath &sub = current();
            arcPoints(m, ccx, ccy, rx, ry, phi, t1, dt, sub.Points);
            // The arc ends on the given point exactly.
            sub.Points.back() = m.map(x, y);
            cx = x;
            cy = y;
            break;
        }
        case 'Z':
            if (!AOut.empty() && !AOut.back().Closed)
                AOut.back().Closed = true;
            cx = sx;
            cy = sy;
            break;
        default:
            // An unknown command ends the path; what came before is drawn.
            return true;
        }
        if (!ok)
            return true; // a command without its numbers ends the path
        previous = QLatin1Char(c);
    }
    return true;
}

// Makes one text entity from the element and its children. Unlike shape() it runs outside Read's
// try, so it handles bad values itself, and it must leave the XML reader at the end tag on each
// way out.
void TSvgReader::text(const TFrame &AFrame)
{
    double x = 0, y = 0;
    try {
        // The position has to be read first, because readElementText moves past the start tag and
        // its attributes.
        x = length(u"x", FViewWidth);
        y = length(u"y", FViewHeight);
    } catch (const EBadValue &) {
        ++FDrawing->Skipped.InvalidValues;
        FXml.skipCurrentElement();
        return;
    }
    // Child elements such as tspan give only their words, joined into one line; simplified() turns
    // line breaks and runs of blanks into single blanks.
    const QString content
        = FXml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
    if (content.isEmpty() || AFrame.Style.Fill.None)
        return;
    const TAffine &m = AFrame.Map;
    TCadEntityPtr e = FDrawing->NewEntity();
    e->EntType = ceText;
    e->EntName = QStringLiteral("text");
    e->Handle = ++FHandle;
    e->Layer = layerOf(AFrame.Layer);
    e->Color = AFrame.Style.Fill.Color;
    e->Text = content;
    e->Point = m.map(x, y);
    // The height along the map's upward direction; the turn of its X axis.
    e->Height = AFrame.Style.FontSize * std::hypot(m.c, m.d);
    // Because y is flipped, SVG's clockwise turn comes out negative: under rotate(90) m.a is 0 and
    // m.b is below 0, which gives -90 degrees.
    e->Rotation = std::atan2(m.b, m.a) * 180 / Pi;
    if (!usable(e->Point.X) || !usable(e->Point.Y) || !usable(e->Height)) {
        ++FDrawing->Skipped.InvalidValues;
        return;
    }
    FModel->Entities.push_back(e.get());
    FDrawing->Entities.push_back(std::move(e));
}

} // namespace

// Uses a new reader for each call, since the reader's counters, handles and drawing serve one file
// only.
std::unique_ptr<TCadDrawing> LoadSvg(const QByteArray &bytes, const TCadProgress &progress)
{
    TSvgReader reader(bytes, progress);
    return reader.Read();
}

std::unique_ptr<TCadDrawing> LoadSvgFile(const QString &path, const TCadProgress &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ECadFormatError(QStringLiteral("The drawing cannot be opened: %1").arg(path));
    // Tested before readAll, so that an oversized file is refused without being loaded into
    // memory.
    if (file.size() > svglimits::MaxFileBytes)
        throw ECadLimit(QStringLiteral("The drawing is larger than %1 bytes: %2")
                            .arg(svglimits::MaxFileBytes)
                            .arg(path));
    return LoadSvg(file.readAll(), progress);
}

} // namespace platform::cadkit
