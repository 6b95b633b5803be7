// The qpdf headers ask users to say which pointer API they use.
#define POINTERHOLDER_TRANSITION 4

#include "platform/richtext/PdfTagger.h"

#include "platform/richtext/PdfExport.h"

#include <QRegularExpression>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

namespace platform::richtext {

namespace {

// Besides "not found", it stands for "nothing open" in the scanner's start offsets.
constexpr size_t npos = std::string::npos;

// One stretch of a content stream that becomes one marked-content sequence.
struct Mark
{
    // Text is a whole BT to ET object and Figure an image; Artifact is a painted path, a shading
    // or an external object that is not an image, and gets no marked-content id.
    enum Kind { Text, Figure, Artifact };
    // Byte offsets into the page content, end exclusive. The functions that insert the marks copy
    // the text between them, so marks must be in ascending order and must not overlap.
    size_t begin;
    size_t end;
    Kind kind;
    // where it is drawn in user space: the first glyph's origin, the picture's centre
    double x = 0;
    double y = 0;
};

// A PDF transformation matrix [a b c d e f]; points are row vectors.
struct Matrix
{
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // this, then m
    Matrix then(const Matrix &m) const
    {
        // With row vectors the transformation applied first stands on the left. A scale by 2
        // followed by a shift by 10 takes x = 3 to 16; the other order would give 26.
        return { a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d,
            e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f };
    }
    void map(double x, double y, double &outX, double &outY) const
    {
        outX = x * a + y * c + e;
        outY = x * b + y * d + f;
    }
};

// Finds the text objects, pictures and other painting operations of one page's content.
// Marks never start or end inside a graphics object, so they nest with BT/ET and q/Q
// exactly as the original operators do.
class ContentScanner
{
public:
    // Takes the page's /XObject resources, needed to tell images from other external objects.
    // Anything but a dictionary is accepted and means that no name counts as an image.
    explicit ContentScanner(QPDFObjectHandle xobjects)
        : FXObjects(std::move(xobjects))
    {
    }

    std::vector<Mark> Marks;
    // Set when a marked-content operator is met outside a text object; the caller then refuses the
    // page, because new ids could clash with those present.
    bool AlreadyMarked = false;

    // Walks the tokens of a content stream; only operators and their positions matter.
    void scan(const std::string &content)
    {
        const size_t n = content.size();
        size_t p = 0;
        // Offset of the first token of the current operation, so that a mark takes in the operands
        // too: for "/Im1 Do" it begins at the slash.
        size_t operationStart = npos;
        while (p < n) {
            const char c = content[p];
            if (isSpace(c)) {
                ++p;
                continue;
            }
            // A comment runs to the end of its line; words in it must not be taken for operators.
            if (c == '%') {
                while (p < n && content[p] != '\n' && content[p] != '\r')
                    ++p;
                continue;
            }
            const size_t start = p;
            if (operationStart == npos)
                operationStart = start;
            // Strings are skipped whole, as shown text may contain words such as "ET" or "Do".
            if (c == '(') {
                p = skipLiteralString(content, p);
            } else if (c == '<' && p + 1 < n && content[p + 1] != '<') {
                // A hexadecimal string; without a closing bracket the rest of the content is
                // skipped.
                const size_t close = content.find('>', p);
                p = close == npos ? n : close + 1;
            } else if (c == '<' || c == '>') {
                // Takes "<<" and ">>" as one token of two bytes.
                p += (p + 1 < n && content[p + 1] == c) ? 2 : 1;
            } else if (c == '[' || c == ']' || c == '{' || c == '}' || c == ')') {
                ++p;
            } else if (c == '/') {
                ++p;
                while (p < n && isRegular(content[p]))
                    ++p;
                // The leading slash stays, since qpdf's dictionary keys are written with it as
                // well.
                FLastName.assign(content, start, p - start);
            } else {
                while (p < n && isRegular(content[p]))
                    ++p;
                const std::string_view word(content.data() + start, p - start);
                if (isOperand(word)) {
                    // The words true, false and null convert to 0, which merely keeps their place
                    // among the operands. Names and strings are not stored here.
                    FOperands.push_back(std::strtod(std::string(word).c_str(), nullptr));
                    continue;
                }
                if (word == "ID") {
                    // Inline picture data runs to the first "EI" standing alone.
                    size_t end = p;
                    while ((end = content.find("EI", end)) != npos) {
                        // The search starts behind "ID", so there is a byte before the match.
                        // Requiring white space on both sides passes over an "EI" that is part of
                        // longer data.
                        const bool before = isSpace(content[end - 1]);
                        const bool after = end + 2 >= n || isSpace(content[end + 2]);
                        if (before && after)
                            break;
                        end += 2;
                    }
                    p = end == npos ? n : end + 2;
                    // The mark reaches back to the BI operator, so the picture's dictionary, data
                    // and EI stay in one sequence.
                    if (FInlineImageStart != npos)
                        Marks.push_back({ FInlineImageStart, p, Mark::Figure });
                    FInlineImageStart = npos;
                } else {
                    track(word);
                    handleOperator(word, operationStart, p);
                }
                // Reached only after an operator: operands gather over several tokens and are
                // dropped once it has used them.
                FOperands.clear();
                operationStart = npos;
            }
        }
    }

private:
    static bool isSpace(char c)
    {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
    }

    // A regular character is neither white space nor a delimiter; a run of them forms a number,
    // name or operator.
    static bool isRegular(char c)
    {
        return !isSpace(c) && std::string_view("()<>[]{}/%").find(c) == std::string_view::npos;
    }

    static bool isOperand(std::string_view word)
    {
        // The word is not empty: the scanner has already handled white space and delimiters, so at
        // least one regular character was read.
        const char c = word.front();
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || word == "true"
            || word == "false" || word == "null";
    }

    // Returns the offset behind the closing parenthesis. Balanced inner parentheses belong to the
    // string and a backslash hides the character after it: in "(a\)b(c))" the depth goes 1, 2, 1,
    // 0, and the escaped one is not counted.
    static size_t skipLiteralString(const std::string &content, size_t p)
    {
        int depth = 0;
        while (p < content.size()) {
            const char c = content[p++];
            if (c == '\\')
                ++p;
            else if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                break;
        }
        // A backslash as the last byte moves p one past the end.
        return qMin(p, content.size());
    }

    // Uses the last six numbers, the ones next to the operator; with fewer the result is the
    // identity, which changes nothing when concatenated.
    Matrix operandMatrix() const
    {
        const size_t n = FOperands.size();
        if (n < 6)
            return {};
        const double *v = FOperands.data() + n - 6;
        return { v[0], v[1], v[2], v[3], v[4], v[5] };
    }

    // Follows the graphics state's transformation and the text matrix far enough to know
    // where glyphs and pictures are drawn.
    void track(std::string_view op)
    {
        // q and Q save and restore the transformation as a stack; a Q with nothing saved leaves it
        // as it is.
        if (op == "q") {
            FSaved.push_back(FCtm);
        } else if (op == "Q") {
            if (!FSaved.empty()) {
                FCtm = FSaved.back();
                FSaved.pop_back();
            }
        } else if (op == "cm") {
            // The new matrix acts before the current one. Under a scale of 0.05, a cm that shifts
            // by 100 moves the origin by 5 units of user space.
            FCtm = operandMatrix().then(FCtm);
        } else if (op == "BT") {
            // A text object starts with both text matrices at the identity, whatever the one
            // before it set.
            FText = FLine = Matrix();
            FGlyphSeen = false;
        } else if (op == "Tm") {
            // Tm replaces the matrices; unlike cm it does not build on the earlier values.
            FText = FLine = operandMatrix();
        } else if ((op == "Td" || op == "TD") && FOperands.size() >= 2) {
            const double *v = FOperands.data() + FOperands.size() - 2;
            // The offset counts from the start of the current line, not from where the last glyph
            // ended, which is why the line matrix is kept apart from the text matrix.
            FLine = Matrix { 1, 0, 0, 1, v[0], v[1] }.then(FLine);
            FText = FLine;
        } else if ((op == "Tj" || op == "TJ" || op == "'" || op == "\"") && !FGlyphSeen) {
            // The text origin goes through the text matrix and then the page transformation. Only
            // the first showing operator of a text object is recorded, so the whole object is
            // placed by where its first glyph stands.
            FText.then(FCtm).map(0, 0, FGlyphX, FGlyphY);
            FGlyphSeen = true;
        }
    }

    // Turns finished operations into marks. The branch for an open text object stands before those
    // for paths and pictures, so nothing inside BT and ET can start a mark of its own.
    void handleOperator(std::string_view op, size_t start, size_t end)
    {
        if (op == "BT") {
            FTextStart = start;
        } else if (op == "ET") {
            if (FTextStart != npos)
                Marks.push_back({ FTextStart, end, Mark::Text, FGlyphX, FGlyphY });
            FTextStart = npos;
        } else if (FTextStart != npos) {
            // Text state and showing operators stay inside their text object.
        } else if (op == "BDC" || op == "BMC" || op == "EMC" || op == "MP" || op == "DP") {
            AlreadyMarked = true;
        } else if (op == "m" || op == "re") {
            // Further subpaths leave the start alone: "re re f" gives one mark over both
            // rectangles and the fill.
            if (FPathStart == npos)
                FPathStart = start;
        } else if (isPainting(op)) {
            // The operator n ends a path without painting it, as after setting a clip; there is
            // nothing visible to mark, so only the start is forgotten.
            if (FPathStart != npos && op != "n")
                Marks.push_back({ FPathStart, end, Mark::Artifact });
            FPathStart = npos;
        } else if (op == "Do") {
            Mark mark { start, end, isImage(FLastName) ? Mark::Figure : Mark::Artifact };
            // An image fills the unit square, so its centre is (0.5, 0.5) before the
            // transformation. With the matrix [200 0 0 100 50 300] that lands at (150, 350).
            FCtm.map(0.5, 0.5, mark.x, mark.y);
            Marks.push_back(mark);
        } else if (op == "sh") {
            Marks.push_back({ start, end, Mark::Artifact });
        } else if (op == "BI") {
            // The mark is added when scan has found the end of the data, since the bytes after ID
            // are not tokens.
            FInlineImageStart = start;
        }
    }

    // The operators that end a path; n is among them because it also closes the pending one.
    static bool isPainting(std::string_view op)
    {
        static const std::set<std::string_view> ops
            = { "S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n" };
        return ops.count(op) != 0;
    }

    // A name that is missing from the resources or does not lead to a stream is no image, and its
    // Do operation becomes an artifact.
    bool isImage(const std::string &name)
    {
        if (name.empty() || !FXObjects.isDictionary())
            return false;
        QPDFObjectHandle xobject = FXObjects.getKey(name);
        if (!xobject.isStream())
            return false;
        QPDFObjectHandle subtype = xobject.getDict().getKey("/Subtype");
        return subtype.isName() && subtype.getName() == "/Image";
    }

    QPDFObjectHandle FXObjects;
    std::string FLastName;
    std::vector<double> FOperands;
    // Maps the coordinates in force to the page's default user space, the space in which marks
    // give their position.
    Matrix FCtm;
    std::vector<Matrix> FSaved;
    // The text matrix and the matrix of the current line's start; text-positioning operators set
    // both.
    Matrix FText, FLine;
    bool FGlyphSeen = false;
    double FGlyphX = 0, FGlyphY = 0;
    // This start and the two after it are npos while no such object is open.
    size_t FTextStart = npos;
    size_t FPathStart = npos;
    size_t FInlineImageStart = npos;
};

// A structure element of one page: a paragraph or a figure with its marked-content ids.
struct Element
{
    bool figure;
    // A figure has one id; a paragraph has one for each of its text objects.
    std::vector<int> mcids;
};

// Joins the page's content streams, as an operation or a text object may begin in one and end in
// another.
std::string pageContent(QPDFPageObjectHelper &page)
{
    Pl_Buffer buffer("page content");
    page.pipeContents(&buffer);
    // getBuffer passes ownership to the caller, hence the unique_ptr.
    std::unique_ptr<Buffer> data(buffer.getBuffer());
    return std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
}

// Wraps the marks of one page into marked-content sequences and collects its elements.
// Consecutive text objects with no picture or drawing between them form one paragraph.
std::string markContent(
    const std::string &content, const std::vector<Mark> &marks, std::vector<Element> &elements)
{
    std::string out;
    out.reserve(content.size() + marks.size() * 32);
    size_t copied = 0;
    // Ids count from 0 on each page and rise with the order of elements; the parent tree is built
    // on that order.
    int mcid = 0;
    bool lastWasText = false;
    for (const Mark &mark : marks) {
        // Operators between marks, such as q, cm or colour settings, are copied unmarked.
        out.append(content, copied, mark.begin - copied);
        switch (mark.kind) {
        case Mark::Text:
            // The marks Text, Text, Figure, Text give a paragraph with ids 0 and 1, a figure with
            // 2 and a new paragraph with 3.
            if (!lastWasText)
                elements.push_back({ false, {} });
            elements.back().mcids.push_back(mcid);
            out += "\n/P <</MCID " + std::to_string(mcid++) + ">> BDC\n";
            break;
        case Mark::Figure:
            elements.push_back({ true, { mcid } });
            out += "\n/Figure <</MCID " + std::to_string(mcid++) + ">> BDC\n";
            break;
        case Mark::Artifact:
            out += "\n/Artifact BMC\n";
            break;
        }
        lastWasText = mark.kind == Mark::Text;
        out.append(content, mark.begin, mark.end - mark.begin);
        out += "\nEMC\n";
        copied = mark.end;
    }
    // Copies what follows the last mark, or the whole content when there are no marks.
    out.append(content, copied, npos);
    return out;
}

QPDFObjectHandle mcidList(const std::vector<int> &mcids)
{
    // /K may hold a single id directly; an array is needed only for several.
    if (mcids.size() == 1)
        return QPDFObjectHandle::newInteger(mcids.front());
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    for (int id : mcids)
        list.appendItem(QPDFObjectHandle::newInteger(id));
    return list;
}

// Sets conformance level A in the XMP packet; the packet must already name PDF/A part 1.
void markXmpLevelA(QPDF &pdf)
{
    QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
    if (!metadata.isStream())
        throw EPdfExportError(QStringLiteral("The PDF file has no XMP metadata"));
    // Decodes the stream's filters, so the search below sees plain XML.
    std::shared_ptr<Buffer> raw = metadata.getStreamData(qpdf_dl_all);
    QString xmp = QString::fromUtf8(
        reinterpret_cast<const char *>(raw->getBuffer()), qsizetype(raw->getSize()));
    // XMP allows a property as an attribute or as an element, so both forms are looked for. The
    // back reference makes the closing quote match the opening one.
    static const QRegularExpression attribute(
        QStringLiteral("pdfaid:conformance\\s*=\\s*([\"'])[A-Za-z]\\1"));
    static const QRegularExpression element(
        QStringLiteral("<pdfaid:conformance>\\s*[A-Za-z]\\s*</pdfaid:conformance>"));
    if (!xmp.contains(QLatin1String("pdfaid:part")))
        throw EPdfExportError(QStringLiteral("The PDF file is not identified as PDF/A"));
    if (xmp.contains(attribute))
        xmp.replace(attribute, QStringLiteral("pdfaid:conformance=\"A\""));
    else if (xmp.contains(element))
        xmp.replace(element, QStringLiteral("<pdfaid:conformance>A</pdfaid:conformance>"));
    else
        throw EPdfExportError(QStringLiteral("The PDF/A identification has no conformance level"));
    // The null filter and parameters declare the new data as unencoded, replacing what described
    // the old bytes.
    metadata.replaceStreamData(
        xmp.toUtf8().toStdString(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

// Replaces the destination U+0009 by U+0020 in a ToUnicode map: QPdfWriter maps the space
// glyph to the tab character, so copied text would hold tabs instead of spaces.
std::string spacesForTabs(const std::string &cmap)
{
    std::string out;
    out.reserve(cmap.size());
    // Mappings are changed only between a begin and an end line; code space ranges and other parts
    // of the map pass through.
    enum { Outside, Chars, Ranges } section = Outside;
    size_t p = 0;
    while (p < cmap.size()) {
        size_t end = cmap.find('\n', p);
        // The line keeps its line feed, so joining the pieces gives back the same text; a last
        // line without one is taken to the end.
        end = end == npos ? cmap.size() : end + 1;
        std::string line = cmap.substr(p, end - p);
        p = end;
        if (line.find("beginbfchar") != npos) {
            section = Chars;
        } else if (line.find("beginbfrange") != npos) {
            section = Ranges;
        } else if (line.find("endbfchar") != npos || line.find("endbfrange") != npos) {
            section = Outside;
        } else if (section != Outside) {
            // the source codes come first: one in a bfchar line, two in a bfrange line
            size_t at = 0;
            // Moves behind the source codes, which may themselves be 0009: "<0009> <0041>" in a
            // bfchar section stays, while "<0003> <0009>" becomes "<0003> <0020>".
            for (int i = 0; i < (section == Chars ? 1 : 2) && at != npos; ++i) {
                at = line.find('>', at);
                at = at == npos ? npos : at + 1;
            }
            while (at != npos && (at = line.find("<0009>", at)) != npos) {
                // Both strings have six characters, so the search position remains right after the
                // replacement.
                line.replace(at, 6, "<0020>");
                at += 6;
            }
        }
        out += line;
    }
    return out;
}

// Mends the ToUnicode maps of every font the pages use.
void mendSpaceMappings(QPDF &pdf)
{
    // Pages often share fonts; the object number keeps a map from being processed again for a
    // later page.
    std::set<QPDFObjGen> done;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // getAttribute also finds resources inherited from the page tree; false asks for no
        // private copy, as the dictionary is only read here.
        QPDFObjectHandle fonts = page.getAttribute("/Resources", false).getKey("/Font");
        if (!fonts.isDictionary())
            continue;
        for (const std::string &key : fonts.getKeys()) {
            QPDFObjectHandle map = fonts.getKey(key).getKey("/ToUnicode");
            if (!map.isStream() || !done.insert(map.getObjGen()).second)
                continue;
            std::shared_ptr<Buffer> data = map.getStreamData(qpdf_dl_all);
            const std::string text(
                reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
            const std::string mended = spacesForTabs(text);
            // A map without such an entry keeps its original stream.
            if (mended != text)
                map.replaceStreamData(
                    mended, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        }
    }
}

// The element of the innermost box of the page that holds the point (twips), -1 for none.
// A box holds its left edge, not its right one: text starts at the left edge of a cell
// without padding, which is the right edge of the cell before. The page gives positions a
// little off the layout's, so an edge stands for the twip on either side of it. Of boxes of
// one size the later, a part of the earlier, wins.
int elementAt(const std::vector<const TagBox *> &boxes, double x, double y)
{
    int found = -1;
    double area = 0;
    for (const TagBox *box : boxes) {
        const QRectF &r = box->Rect;
        // For cells from 0 to 1000 and from 1000 to 2000, a text start at 999.5 or 1000 falls in
        // the second alone, since the first ends at 999. Top and bottom are both widened by a
        // twip.
        if (x < r.left() - 1 || x >= r.right() - 1 || y < r.top() - 1 || y > r.bottom() + 1)
            continue;
        const double a = r.width() * r.height();
        // The smallest area stands for the innermost box; the equal sign lets a later box of the
        // same size win.
        if (found < 0 || a <= area) {
            found = box->Element;
            area = a;
        }
    }
    return found;
}

// Marks the page's content by the structure: returns the marked content and, for each
// marked-content id in order, the element it belongs to.
std::string markByStructure(const std::string &content, const std::vector<Mark> &marks,
    const TagStructure &structure, const std::vector<const TagBox *> &boxes, double pageTop,
    std::vector<int> &owners)
{
    std::string out;
    out.reserve(content.size() + marks.size() * 32);
    size_t copied = 0;
    for (const Mark &mark : marks) {
        out.append(content, copied, mark.begin - copied);
        int element = -1;
        // Converts points to twips and flips the vertical axis: with the page top at 842, a y of
        // 742 lies 100 points below it, which is 2000 twips in the layout.
        if (mark.kind != Mark::Artifact) {
            // user space has its origin at the bottom-left corner, in points
            element = elementAt(boxes, mark.x * 20, (pageTop - mark.y) * 20);
            const bool figure = element >= 0 && structure.Elements[element].Type == "Figure";
            // A picture needs a Figure element and text needs any other kind; a mismatch is
            // handled like a point outside all boxes.
            if (mark.kind == Mark::Figure ? !figure : figure)
                element = -1; // a background picture, or text in no paragraph
        }
        if (element < 0) {
            out += "\n/Artifact BMC\n";
        } else {
            // The number of owners so far is the next id, so owners[id] names the element. The
            // caller must pass an empty vector for a new page.
            out += "\n/" + structure.Elements[element].Type.toStdString() + " <</MCID "
                + std::to_string(owners.size()) + ">> BDC\n";
            owners.push_back(element);
        }
        out.append(content, mark.begin, mark.end - mark.begin);
        out += "\nEMC\n";
        copied = mark.end;
    }
    out.append(content, copied, npos);
    return out;
}

// The file as qpdf writes it. PDF/A-1 allows neither object streams nor cross-reference
// streams, and wants an end of line before every "endstream"; plain PDF takes the same.
QByteArray written(QPDF &pdf)
{
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.setNewlineBeforeEndstream(true);
    writer.write();
    // The buffer is available only after write, and is handed over to the caller.
    std::unique_ptr<Buffer> output(writer.getBuffer());
    return QByteArray(
        reinterpret_cast<const char *>(output->getBuffer()), qsizetype(output->getSize()));
}

// Adds the structure tree, parent tree, language and level A to a PDF/A-1b file. With a structure,
// the content is matched to its boxes and the elements are built after all pages are marked; with
// a null pointer, paragraphs and figures are derived page by page from the drawing order.
QByteArray tag(const QByteArray &input, const QString &language, const TagStructure *structure)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // qpdf reads from this memory without copying it, so the input must outlive the QPDF object.
    pdf.processMemoryFile("export", input.constData(), size_t(input.size()));
    QPDFObjectHandle root = pdf.getRoot();
    if (root.hasKey("/StructTreeRoot"))
        throw EPdfExportError(QStringLiteral("The PDF file is tagged already"));

    // Indirect objects, because the tree and its elements refer to each other in both directions.
    QPDFObjectHandle treeRoot
        = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructTreeRoot >>"));
    QPDFObjectHandle document
        = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructElem /S /Document >>"));
    document.replaceKey("/P", treeRoot);
    QPDFObjectHandle documentKids = QPDFObjectHandle::newArray();
    QPDFObjectHandle nums = QPDFObjectHandle::newArray();
    // Links a page's /StructParents to its entry in the parent tree. Pages without ids use no key:
    // if only the first and third of three pages have some, they get 0 and 1.
    int parentKey = 0;

    // with the document's structure: marked-content ids per page and their elements
    std::vector<std::vector<const TagBox *>> boxesOfPage;
    std::vector<std::vector<int>> ownersOfPage;
    std::vector<QPDFObjectHandle> pageObjects;
    if (structure) {
        for (const TagBox &box : structure->Boxes) {
            // A box without a valid page or element is left out, so the indices can be used
            // unchecked later.
            if (box.Page < 0 || box.Element < 0 || box.Element >= int(structure->Elements.size()))
                continue;
            // Grows only to the last page that has a box; pages beyond it use the empty list
            // below.
            if (size_t(box.Page) >= boxesOfPage.size())
                boxesOfPage.resize(box.Page + 1);
            boxesOfPage[box.Page].push_back(&box);
        }
    }

    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        const std::string content = pageContent(page);
        ContentScanner scanner(page.getAttribute("/Resources", false).getKey("/XObject"));
        scanner.scan(content);
        if (scanner.AlreadyMarked)
            throw EPdfExportError(QStringLiteral("The PDF page has marked content already"));

        if (structure) {
            // The count of pages handled so far is the 0-based page number that the boxes use.
            const size_t index = pageObjects.size();
            pageObjects.push_back(page.getObjectHandle());
            static const std::vector<const TagBox *> none;
            // The media box is [left bottom right top], so item 3 is the upper edge from which
            // layout positions are measured.
            const double top = page.getMediaBox().getArrayItem(3).getNumericValue();
            ownersOfPage.emplace_back();
            const std::string marked = markByStructure(content, scanner.Marks, *structure,
                index < boxesOfPage.size() ? boxesOfPage[index] : none, top, ownersOfPage.back());
            // One new stream takes the place of the page's earlier content.
            page.getObjectHandle().replaceKey("/Contents", pdf.newStream(marked));
            continue;
        }

        std::vector<Element> elements;
        const std::string marked = markContent(content, scanner.Marks, elements);
        QPDFObjectHandle pageObject = page.getObjectHandle();
        pageObject.replaceKey("/Contents", pdf.newStream(marked));
        if (elements.empty())
            continue;

        // The parent tree maps each marked-content id of the page to its element.
        QPDFObjectHandle parents = QPDFObjectHandle::newArray();
        for (const Element &element : elements) {
            QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            item.replaceKey("/Type", QPDFObjectHandle::newName("/StructElem"));
            item.replaceKey("/S", QPDFObjectHandle::newName(element.figure ? "/Figure" : "/P"));
            item.replaceKey("/P", document);
            item.replaceKey("/Pg", pageObject);
            item.replaceKey("/K", mcidList(element.mcids));
            if (element.figure)
                item.replaceKey("/Alt",
                    QPDFObjectHandle::newUnicodeString(PdfTagger::FigureAltText.toStdString()));
            documentKids.appendItem(item);
            // The array is indexed by id, so an element appears once per id: a paragraph with 0
            // and 1 and a figure with 2 give paragraph, paragraph, figure.
            for (size_t i = 0; i < element.mcids.size(); ++i)
                parents.appendItem(item);
        }
        pageObject.replaceKey("/StructParents", QPDFObjectHandle::newInteger(parentKey));
        nums.appendItem(QPDFObjectHandle::newInteger(parentKey));
        nums.appendItem(pdf.makeIndirectObject(parents));
        ++parentKey;
    }

    if (structure) {
        // elements that hold marked content, and every element around them
        const std::vector<TagElement> &all = structure->Elements;
        // Children by element index: first the marked content found on the pages, then the nested
        // elements added further down.
        std::vector<std::vector<QPDFObjectHandle>> kids(all.size());
        std::vector<bool> used(all.size(), false);
        for (size_t p = 0; p < ownersOfPage.size(); ++p) {
            for (size_t id = 0; id < ownersOfPage[p].size(); ++id) {
                QPDFObjectHandle reference = QPDFObjectHandle::newDictionary();
                reference.replaceKey("/Type", QPDFObjectHandle::newName("/MCR"));
                // An element may continue on another page and ids restart there, so the reference
                // names its page as well.
                reference.replaceKey("/Pg", pageObjects[p]);
                reference.replaceKey("/MCID", QPDFObjectHandle::newInteger(long(id)));
                kids[ownersOfPage[p][id]].push_back(reference);
                // Climbs to the outermost element and stops at one already in use, whose ancestors
                // were marked when it was.
                for (int e = ownersOfPage[p][id]; e >= 0 && !used[e]; e = all[e].Parent)
                    used[e] = true;
            }
        }
        // a table keeps all its rows and cells, also the empty ones
        for (size_t e = 0; e < all.size(); ++e) {
            const QByteArray &type = all[e].Type;
            const int parent = all[e].Parent;
            // The parent stands before its child in the list, so one pass is enough: a table in
            // use brings in its empty row, and that row then brings in its cells.
            if ((type == "TR" || type == "TD" || type == "TH") && parent >= 0 && parent < int(e)
                && used[parent])
                used[e] = true;
        }
        std::vector<QPDFObjectHandle> objects(all.size());
        for (size_t e = 0; e < all.size(); ++e) {
            if (!used[e])
                continue;
            QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            item.replaceKey("/Type", QPDFObjectHandle::newName("/StructElem"));
            item.replaceKey("/S", QPDFObjectHandle::newName("/" + all[e].Type.toStdString()));
            const int parent = all[e].Parent;
            // Needs the parent's object, which exists by now only if the parent came earlier and
            // is in use; otherwise the element hangs directly under the document.
            const bool nested = parent >= 0 && parent < int(e) && used[parent];
            item.replaceKey("/P", nested ? objects[parent] : document);
            if (all[e].Type == "Figure") {
                // A figure without a description of its own gets the general text, so /Alt is not
                // left empty for lack of one.
                const QString alt = all[e].Alt.isEmpty() ? PdfTagger::FigureAltText : all[e].Alt;
                item.replaceKey("/Alt", QPDFObjectHandle::newUnicodeString(alt.toStdString()));
            }
            objects[e] = item;
            if (nested)
                kids[parent].push_back(item);
            else
                documentKids.appendItem(item);
        }
        // A second pass, because an element's children come after it and its list is complete only
        // when all have been visited.
        for (size_t e = 0; e < all.size(); ++e) {
            if (used[e])
                objects[e].replaceKey("/K", QPDFObjectHandle::newArray(kids[e]));
        }
        for (size_t p = 0; p < ownersOfPage.size(); ++p) {
            if (ownersOfPage[p].empty())
                continue;
            QPDFObjectHandle parents = QPDFObjectHandle::newArray();
            // Follows the ids of the page. The owners were marked as used above, so their objects
            // exist.
            for (int owner : ownersOfPage[p])
                parents.appendItem(objects[owner]);
            pageObjects[p].replaceKey("/StructParents", QPDFObjectHandle::newInteger(parentKey));
            nums.appendItem(QPDFObjectHandle::newInteger(parentKey));
            nums.appendItem(pdf.makeIndirectObject(parents));
            ++parentKey;
        }
    }

    document.replaceKey("/K", documentKids);
    QPDFObjectHandle parentTree = QPDFObjectHandle::newDictionary();
    // A flat number tree of alternating keys and values; its keys must ascend, which the running
    // parentKey ensures.
    parentTree.replaceKey("/Nums", nums);
    treeRoot.replaceKey("/K", document);
    treeRoot.replaceKey("/ParentTree", pdf.makeIndirectObject(parentTree));
    // The first key not yet taken, for whoever adds entries later.
    treeRoot.replaceKey("/ParentTreeNextKey", QPDFObjectHandle::newInteger(parentKey));

    root.replaceKey("/StructTreeRoot", treeRoot);
    root.replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked true >>"));
    root.replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(language.toStdString()));
    // Level A is declared only once the structure it promises is in place.
    markXmpLevelA(pdf);

    mendSpaceMappings(pdf);
    return written(pdf);
}

// The rewrite for files that get no tags: only the fonts' text mappings change before qpdf writes
// the file anew.
QByteArray mendSpaces(const QByteArray &input)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("export", input.constData(), size_t(input.size()));
    mendSpaceMappings(pdf);
    return written(pdf);
}

} // namespace

namespace {

// Runs a rewrite of the file; qpdf's errors become the export's own.
template <class Rewrite> QByteArray guarded(Rewrite &&rewrite)
{
    // QPDFExc derives from std::runtime_error, so its handler must stand first or the more general
    // one would take its errors.
    try {
        return rewrite();
    } catch (const QPDFExc &e) {
        throw EPdfExportError(QStringLiteral("The PDF file cannot be read: %1")
                                  .arg(QString::fromStdString(e.getMessageDetail())));
    } catch (const std::runtime_error &e) {
        throw EPdfExportError(
            QStringLiteral("The PDF file cannot be tagged: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

QByteArray PdfTagger::Tag(const QByteArray &pdfA1b, const QString &language)
{
    return guarded([&] { return tag(pdfA1b, language, nullptr); });
}

QByteArray PdfTagger::Tag(
    const QByteArray &pdfA1b, const QString &language, const TagStructure &structure)
{
    // The lambda runs before guarded returns, so references to the arguments remain valid.
    return guarded([&] { return tag(pdfA1b, language, &structure); });
}

QByteArray PdfTagger::MendSpaces(const QByteArray &pdf)
{
    return guarded([&] { return mendSpaces(pdf); });
}

} // namespace platform::richtext
