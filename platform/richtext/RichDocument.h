#pragma once

#include "platform/richtext/RichFormats.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTableCell>
#include <QTextTableCellFormat>

#include <functional>
#include <memory>

namespace platform::richtext {

// Page properties of a document, all lengths in twips. PageWidth and PageHeight are the
// sheet as it lies (a landscape A4 page is 16838 wide).
struct TPageSetup
{
    int PageWidth = 11906;
    int PageHeight = 16838;
    bool Landscape = false;
    int MarginHeader = 709; // distance of the header block from the top edge
    int MarginFooter = 709; // distance of the footer block from the bottom edge
    int TopMargin = 1134;
    int BottomMargin = 1134;
    int LeftMargin = 1134;
    int RightMargin = 1134;

    int textWidth() const { return PageWidth - LeftMargin - RightMargin; }
    int textHeight() const { return PageHeight - TopMargin - BottomMargin; }
    bool operator==(const TPageSetup &) const = default;
};

// A named paragraph style: the formats a paragraph (and, for a table cell, its cell) takes
// when the style is applied. Empty formats leave the target's attributes alone.
struct TParagraphStyle
{
    QString Name;
    QTextBlockFormat BlockFormat;
    QTextCharFormat CharFormat;
    QTextTableCellFormat CellFormat;

    bool operator==(const TParagraphStyle &other) const;
};

// A rich-text document: the body as a QTextDocument plus what it lacks: page setup, one
// page header and one page footer block (each its own QTextDocument), named paragraph
// styles, document variables, named text objects and the pictures they all share.
// The RichDocument owns its three QTextDocuments.
class RichDocument
{
public:
    // Asked for the text of a named text object when the document is printed; gets the
    // object's name and its current (display) text and returns the text to show.
    using TextObjectEvent = std::function<QString(const QString &name, const QString &text)>;

    RichDocument();
    ~RichDocument();
    RichDocument(const RichDocument &) = delete;
    RichDocument &operator=(const RichDocument &) = delete;

    QTextDocument *body() const { return FBody.get(); }
    QTextDocument *header() const { return FHeader.get(); }
    QTextDocument *footer() const { return FFooter.get(); }

    // Empties body, header and footer, styles, variables and pictures; keeps page setup,
    // default font and the text-object event.
    void clear();
    // True when the body holds no text, no picture and no table.
    bool isEmpty() const;
    // Removes spaces, tabs and empty paragraphs at the end of the body.
    void removeTrailingSpaces();

    const TPageSetup &pageSetup() const { return FPageSetup; }
    void setPageSetup(const TPageSetup &setup);
    // Width the body is laid out at, in layout pixels.
    qreal layoutWidth() const;

    // Font for text that carries none (all three blocks).
    QFont defaultFont() const;
    void setDefaultFont(const QFont &font);

    // Named paragraph styles in definition order; defining an existing name replaces it.
    void defineStyle(const TParagraphStyle &style);
    const TParagraphStyle *style(const QString &name) const;
    const QList<TParagraphStyle> &styles() const { return FStyles; }
    void clearStyles();
    // Gives the current paragraph (or the selected ones) the style: merges its formats and
    // records its name. Unknown names only record the name.
    void applyStyle(QTextCursor &cursor, const QString &name) const;
    // The same for a table cell: the cell format and every paragraph of the cell.
    void applyStyle(QTextTableCell &cell, const QString &name) const;

    // Document variables, name → text; names compare exactly.
    void setVariable(const QString &name, const QString &value);
    QString variable(const QString &name) const;
    bool hasVariable(const QString &name) const { return FVariables.contains(name); }
    const QMap<QString, QString> &variables() const { return FVariables; }
    void clearVariables() { FVariables.clear(); }

    void setTextObjectEvent(TextObjectEvent event) { FTextObjectEvent = std::move(event); }
    const TextObjectEvent &textObjectEvent() const { return FTextObjectEvent; }

    // Inserts a field run at the cursor: the placeholder text with the cursor's character
    // format plus the field kind and name.
    static void insertField(QTextCursor &cursor, FieldKind kind, const QString &placeholder,
        const QString &name = QString());
    // Inserts a named text object with its display text.
    static void insertTextObject(
        QTextCursor &cursor, const QString &name, const QString &displayText);
    // The text a field run shows on a page: page number or count as decimal text, the
    // variable's value (the placeholder when the variable is not set), the text-object
    // event's answer (the placeholder without an event). Other runs keep their text.
    QString fieldText(
        const QTextCharFormat &format, const QString &placeholder, int page, int pageCount) const;

    // Pictures. Encoded PNG or JPEG bytes are kept as they are (written back unchanged);
    // other pictures are stored as PNG. Returns the resource name, registered in all
    // three blocks. Bytes that are not a readable picture give an empty name.
    QString addImage(const QByteArray &encoded, const QString &name = QString());
    QString addImage(const QImage &image, const QString &name = QString());
    // The encoded picture: the registered bytes, or for a picture that reached the text
    // through Qt's own resources (QTextDocument::addResource, ":/" files) a PNG of it.
    // Empty when there is no such picture.
    QByteArray imageData(const QString &name) const;
    QImage image(const QString &name) const;
    QStringList imageNames() const { return FImageOrder; }
    // Takes a registered picture out of the document (text that still shows it shows an
    // empty frame).
    void removeImage(const QString &name);
    // Inserts a registered picture at the cursor with its shown size in twips.
    static void insertImage(
        QTextCursor &cursor, const QString &name, int widthTwips, int heightTwips);

private:
    void registerImage(const QString &name, const QImage &image);

    std::unique_ptr<QTextDocument> FBody;
    std::unique_ptr<QTextDocument> FHeader;
    std::unique_ptr<QTextDocument> FFooter;
    TPageSetup FPageSetup;
    QList<TParagraphStyle> FStyles;
    QHash<QString, qsizetype> FStyleIndex; // name -> position in FStyles
    QMap<QString, QString> FVariables;
    TextObjectEvent FTextObjectEvent;
    QHash<QString, QByteArray> FImages;
    QStringList FImageOrder;
    int FImageCounter = 0;
};

} // namespace platform::richtext
