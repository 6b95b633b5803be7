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

#include <set>
#include <string_view>
#include <vector>

namespace platform::richtext {

namespace {

constexpr size_t npos = std::string::npos;

// One stretch of a content stream that becomes one marked-content sequence.
struct Mark
{
    enum Kind { Text, Figure, Artifact };
    size_t begin;
    size_t end;
    Kind kind;
};

// Finds the text objects, pictures and other painting operations of one page's content.
// Marks never start or end inside a graphics object, so they nest with BT/ET and q/Q
// exactly as the original operators do.
class ContentScanner
{
public:
    explicit ContentScanner(QPDFObjectHandle xobjects)
        : FXObjects(std::move(xobjects))
    {
    }

    std::vector<Mark> Marks;
    bool AlreadyMarked = false;

    // Walks the tokens of a content stream; only operators and their positions matter.
    void scan(const std::string &content)
    {
        const size_t n = content.size();
        size_t p = 0;
        size_t operationStart = npos;
        while (p < n) {
            const char c = content[p];
            if (isSpace(c)) {
                ++p;
                continue;
            }
            if (c == '%') {
                while (p < n && content[p] != '\n' && content[p] != '\r')
                    ++p;
                continue;
            }
            const size_t start = p;
            if (operationStart == npos)
                operationStart = start;
            if (c == '(') {
                p = skipLiteralString(content, p);
            } else if (c == '<' && p + 1 < n && content[p + 1] != '<') {
                const size_t close = content.find('>', p);
                p = close == npos ? n : close + 1;
            } else if (c == '<' || c == '>') {
                p += (p + 1 < n && content[p + 1] == c) ? 2 : 1;
            } else if (c == '[' || c == ']' || c == '{' || c == '}' || c == ')') {
                ++p;
            } else if (c == '/') {
                ++p;
                while (p < n && isRegular(content[p]))
                    ++p;
                FLastName.assign(content, start, p - start);
            } else {
                while (p < n && isRegular(content[p]))
                    ++p;
                const std::string_view word(content.data() + start, p - start);
                if (isOperand(word))
                    continue;
                if (word == "ID") {
                    // Inline picture data runs to the first "EI" standing alone.
                    size_t end = p;
                    while ((end = content.find("EI", end)) != npos) {
                        const bool before = isSpace(content[end - 1]);
                        const bool after = end + 2 >= n || isSpace(content[end + 2]);
                        if (before && after)
                            break;
                        end += 2;
                    }
                    p = end == npos ? n : end + 2;
                    if (FInlineImageStart != npos)
                        Marks.push_back({ FInlineImageStart, p, Mark::Figure });
                    FInlineImageStart = npos;
                } else {
                    handleOperator(word, operationStart, p);
                }
                operationStart = npos;
            }
        }
    }

private:
    static bool isSpace(char c)
    {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
    }

    static bool isRegular(char c)
    {
        return !isSpace(c) && std::string_view("()<>[]{}/%").find(c) == std::string_view::npos;
    }

    static bool isOperand(std::string_view word)
    {
        const char c = word.front();
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || word == "true"
            || word == "false" || word == "null";
    }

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
        return qMin(p, content.size());
    }

    void handleOperator(std::string_view op, size_t start, size_t end)
    {
        if (op == "BT") {
            FTextStart = start;
        } else if (op == "ET") {
            if (FTextStart != npos)
                Marks.push_back({ FTextStart, end, Mark::Text });
            FTextStart = npos;
        } else if (FTextStart != npos) {
            // Text state and showing operators stay inside their text object.
        } else if (op == "BDC" || op == "BMC" || op == "EMC" || op == "MP" || op == "DP") {
            AlreadyMarked = true;
        } else if (op == "m" || op == "re") {
            if (FPathStart == npos)
                FPathStart = start;
        } else if (isPainting(op)) {
            if (FPathStart != npos && op != "n")
                Marks.push_back({ FPathStart, end, Mark::Artifact });
            FPathStart = npos;
        } else if (op == "Do") {
            Marks.push_back({ start, end, isImage(FLastName) ? Mark::Figure : Mark::Artifact });
        } else if (op == "sh") {
            Marks.push_back({ start, end, Mark::Artifact });
        } else if (op == "BI") {
            FInlineImageStart = start;
        }
    }

    static bool isPainting(std::string_view op)
    {
        static const std::set<std::string_view> ops
            = { "S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n" };
        return ops.count(op) != 0;
    }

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
    size_t FTextStart = npos;
    size_t FPathStart = npos;
    size_t FInlineImageStart = npos;
};

// A structure element of one page: a paragraph or a figure with its marked-content ids.
struct Element
{
    bool figure;
    std::vector<int> mcids;
};

std::string pageContent(QPDFPageObjectHelper &page)
{
    Pl_Buffer buffer("page content");
    page.pipeContents(&buffer);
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
    int mcid = 0;
    bool lastWasText = false;
    for (const Mark &mark : marks) {
        out.append(content, copied, mark.begin - copied);
        switch (mark.kind) {
        case Mark::Text:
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
    out.append(content, copied, npos);
    return out;
}

QPDFObjectHandle mcidList(const std::vector<int> &mcids)
{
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
    std::shared_ptr<Buffer> raw = metadata.getStreamData(qpdf_dl_all);
    QString xmp = QString::fromUtf8(
        reinterpret_cast<const char *>(raw->getBuffer()), qsizetype(raw->getSize()));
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
    metadata.replaceStreamData(
        xmp.toUtf8().toStdString(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

// Replaces the destination U+0009 by U+0020 in a ToUnicode map: QPdfWriter maps the space
// glyph to the tab character, so copied text would hold tabs instead of spaces.
std::string spacesForTabs(const std::string &cmap)
{
    std::string out;
    out.reserve(cmap.size());
    enum { Outside, Chars, Ranges } section = Outside;
    size_t p = 0;
    while (p < cmap.size()) {
        size_t end = cmap.find('\n', p);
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
            for (int i = 0; i < (section == Chars ? 1 : 2) && at != npos; ++i) {
                at = line.find('>', at);
                at = at == npos ? npos : at + 1;
            }
            while (at != npos && (at = line.find("<0009>", at)) != npos) {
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
    std::set<QPDFObjGen> done;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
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
            if (mended != text)
                map.replaceStreamData(
                    mended, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        }
    }
}

QByteArray tag(const QByteArray &input, const QString &language)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("export", input.constData(), size_t(input.size()));
    QPDFObjectHandle root = pdf.getRoot();
    if (root.hasKey("/StructTreeRoot"))
        throw EPdfExportError(QStringLiteral("The PDF file is tagged already"));

    QPDFObjectHandle treeRoot
        = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructTreeRoot >>"));
    QPDFObjectHandle document
        = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructElem /S /Document >>"));
    document.replaceKey("/P", treeRoot);
    QPDFObjectHandle documentKids = QPDFObjectHandle::newArray();
    QPDFObjectHandle nums = QPDFObjectHandle::newArray();
    int parentKey = 0;

    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        const std::string content = pageContent(page);
        ContentScanner scanner(page.getAttribute("/Resources", false).getKey("/XObject"));
        scanner.scan(content);
        if (scanner.AlreadyMarked)
            throw EPdfExportError(QStringLiteral("The PDF page has marked content already"));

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
            for (size_t i = 0; i < element.mcids.size(); ++i)
                parents.appendItem(item);
        }
        pageObject.replaceKey("/StructParents", QPDFObjectHandle::newInteger(parentKey));
        nums.appendItem(QPDFObjectHandle::newInteger(parentKey));
        nums.appendItem(pdf.makeIndirectObject(parents));
        ++parentKey;
    }

    document.replaceKey("/K", documentKids);
    QPDFObjectHandle parentTree = QPDFObjectHandle::newDictionary();
    parentTree.replaceKey("/Nums", nums);
    treeRoot.replaceKey("/K", document);
    treeRoot.replaceKey("/ParentTree", pdf.makeIndirectObject(parentTree));
    treeRoot.replaceKey("/ParentTreeNextKey", QPDFObjectHandle::newInteger(parentKey));

    root.replaceKey("/StructTreeRoot", treeRoot);
    root.replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked true >>"));
    root.replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(language.toStdString()));
    markXmpLevelA(pdf);

    mendSpaceMappings(pdf);

    // PDF/A-1 allows neither object streams nor cross-reference streams, and wants an end
    // of line before every "endstream".
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.setNewlineBeforeEndstream(true);
    writer.write();
    std::unique_ptr<Buffer> output(writer.getBuffer());
    return QByteArray(
        reinterpret_cast<const char *>(output->getBuffer()), qsizetype(output->getSize()));
}

} // namespace

QByteArray PdfTagger::Tag(const QByteArray &pdfA1b, const QString &language)
{
    try {
        return tag(pdfA1b, language);
    } catch (const QPDFExc &e) {
        throw EPdfExportError(QStringLiteral("The PDF file cannot be read: %1")
                                  .arg(QString::fromStdString(e.getMessageDetail())));
    } catch (const std::runtime_error &e) {
        throw EPdfExportError(
            QStringLiteral("The PDF file cannot be tagged: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace platform::richtext
