#pragma once

#include <QByteArray>
#include <QString>

namespace platform::richtext {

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
};

} // namespace platform::richtext
