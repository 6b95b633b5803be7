#pragma once

#include <QByteArray>
#include <QString>

#include <QRectF>

#include <vector>

namespace platform::richtext {

// The logical structure of a paginated document, for tagging: elements in reading order
// (parents before their parts) and the boxes they cover on the pages.
struct TagElement
{
    QByteArray Type; // structure type: P, H1..H6, Table, TR, TH, TD, Figure
    QString Alt; // alternative text of a figure
    int Parent = -1; // index of the enclosing element, -1 for the document
};

struct TagBox
{
    int Element;
    int Page; // 0-based
    QRectF Rect; // twips from the sheet's top-left corner
};

struct TagStructure
{
    std::vector<TagElement> Elements;
    std::vector<TagBox> Boxes;
};

// Adds the logical structure that PDF/A level A asks for to a PDF/A-1b file written by
// QPdfWriter: every text object becomes marked content of a paragraph element, every
// picture a figure element, every other drawing an artifact; the catalogue gets
// /MarkInfo, /StructTreeRoot with its /ParentTree and /Lang, and the XMP identification
// moves from conformance B to A. Everything else of the input is kept as it is.
class PdfTagger
{
public:
    // Text of the /Alt entry of figure elements (pictures carry no description of their own).
    static inline const QString FigureAltText = QStringLiteral("Bild");

    // Returns the tagged file. Raises EPdfExportError when the input is no PDF/A file
    // that can be read, or is tagged already.
    static QByteArray Tag(const QByteArray &pdfA1b, const QString &language);
    // The same, with the document's own structure: every text object and picture belongs
    // to the innermost element whose box holds where it is drawn; what lies in no box
    // (page headers and footers, heading rows repeated on later pages, backgrounds and
    // lines) is an artifact. Figures without a text of their own get FigureAltText.
    static QByteArray Tag(
        const QByteArray &pdfA1b, const QString &language, const TagStructure &structure);
    // Makes the ToUnicode maps of every font map the space glyph to U+0020 (QPdfWriter maps
    // it to U+0009), leaving everything else as it is. Tag does this itself.
    static QByteArray MendSpaces(const QByteArray &pdf);
};

} // namespace platform::richtext
