/*
 * Turns a document's text tree into one string of HTML with inline styles by walking it
 * recursively and appending to a single output buffer. The walk starts at the root frame;
 * paragraphs are written in place, while table cells and other frames send their own content back
 * through the same walk, so nesting in the document becomes nesting in the markup. Which list
 * element is open is shared state, brought up to date before a paragraph or a frame is written.
 * Small helpers turn formats into CSS declarations and text into plain ASCII. Output order is
 * document order, so an opening tag must be appended before the content it encloses.
 */
#include "platform/richtext/HtmlWriter.h"

#include "platform/richtext/TextWalk.h"

#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

namespace platform::richtext {

namespace {

// A twip is a twentieth of a point, so 567 becomes "28.35pt". Six significant digits keep
// fractions short and drop trailing zeros: 1440 gives "72pt".
QString pt(qreal twips)
{
    return QString::number(twips / 20.0, 'g', 6) + QStringLiteral("pt");
}

// Gives "#rrggbb"; the alpha channel is dropped, so a half-transparent colour comes out opaque.
QString cssColor(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

// Makes text fit for both element content and double-quoted attributes. In the switch, `continue`
// moves on to the next character of the loop; only characters without a case of their own reach
// the range tests below it.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        switch (u) {
        case u'&':
            out += QStringLiteral("&amp;");
            continue;
        case u'<':
            out += QStringLiteral("&lt;");
            continue;
        case u'>':
            out += QStringLiteral("&gt;");
            continue;
        case u'"':
            out += QStringLiteral("&quot;");
            continue;
        // Must stay ahead of the control character test below, which would drop the tab.
        case u'\t':
            out += QStringLiteral("&#9;");
            continue;
        case QChar::LineSeparator:
            out += QStringLiteral("<br>");
            continue;
        default:
            break;
        }
        // Other control characters, line feed and carriage return among them, are left out of the
        // output.
        if (u < 0x20)
            continue;
        if (u < 0x7F) {
            out += QChar(u);
            continue;
        }
        // Characters beyond the basic plane take two UTF-16 units but need one reference: D83D
        // DE00 combines to 0x1F600 and is written as "&#128512;". The extra step of i skips the
        // second unit, which would otherwise be written again by itself.
        char32_t code = u;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(u, text[i + 1].unicode());
            ++i;
        }
        out += QStringLiteral("&#%1;").arg(uint(code));
    }
    return out;
}

// A font name as a CSS string inside a style attribute: names come from outside text, so
// only characters that cannot end the string or the attribute are kept.
QString cssName(const QString &name)
{
    QString out;
    for (const QChar ch : name) {
        if (ch.isLetterOrNumber() || ch == u' ' || ch == u'-' || ch == u'_' || ch == u'.')
            out += ch;
    }
    // Letters outside ASCII pass the filter and become numeric references here; the HTML parser
    // decodes them before the style is read as CSS.
    return escaped(out);
}

// Indexed by the same number that is cast to Side in borderCss and that picks the padding property
// in writeTable, so the three orders must stay in step.
const char *const CssSides[] = { "left", "top", "right", "bottom" };

// Serves paragraphs and table cells alike. A side without a border adds nothing, and the result is
// empty when there is neither border nor shading.
QString borderCss(const QTextFormat &format)
{
    // Indexed by the line's Type, held to 0 through 6: a larger value is drawn dashed, a negative
    // one solid.
    static const char *const kinds[]
        = { "solid", "none", "double", "solid", "double", "dotted", "dashed" };
    QString css;
    for (int side = 0; side < 4; ++side) {
        if (auto line = border(format, static_cast<Side>(side))) {
            // A hairline that rounds to 0 pixels would vanish, so the width is at least 1.
            const int px = qMax(1, qRound(twipsToPx(line->Width)));
            css += QStringLiteral("border-%1:%2px %3 %4;")
                       .arg(QLatin1String(CssSides[side]))
                       .arg(px)
                       .arg(QLatin1String(kinds[qBound(0, line->Type, 6)]))
                       .arg(cssColor(line->Color));
        }
    }
    // CSS takes a single background colour, so the shading colour and its percentage are mixed
    // into one before writing.
    if (const QColor shade = shadingColor(format); shade.isValid())
        css += QStringLiteral("background-color:%1;")
                   .arg(cssColor(mixShading(shade, shadingPercent(format))));
    return css;
}

// Meant for one run: the output and the open list are members that are not reset, so a second
// write on the same object would append to the first result. The document is held by reference and
// must outlive the writer.
class Writer
{
public:
    explicit Writer(const RichDocument &document)
        : FDocument(document)
    {
    }

    QString write()
    {
        writeChildren(textChildren(FDocument.body()->rootFrame()->begin()));
        return FOut;
    }

private:
    // Writes mostly what the format sets itself, including explicit "normal" values, which can
    // undo a style coming from outside. A format with none of these properties gives an empty
    // string, which writeParagraph takes as a sign to leave out the span.
    static QString charCss(const QTextCharFormat &f)
    {
        QString css;
        if (f.hasProperty(QTextFormat::FontFamilies)) {
            // `value(0)` gives an empty string for an empty list, so a format with no family names
            // adds no declaration.
            const QStringList families = f.fontFamilies().toStringList();
            const QString family = families.value(0);
            if (!family.isEmpty())
                css += QStringLiteral("font-family:'%1';").arg(cssName(family));
        }
        if (f.hasProperty(QTextFormat::FontPointSize))
            css += QStringLiteral("font-size:%1pt;").arg(f.fontPointSize());
        // CSS gets two weights only: 600 (DemiBold) and above is bold, so 500 is written as
        // normal.
        if (f.hasProperty(QTextFormat::FontWeight))
            css += f.fontWeight() >= QFont::DemiBold ? QStringLiteral("font-weight:bold;")
                                                     : QStringLiteral("font-weight:normal;");
        if (f.hasProperty(QTextFormat::FontItalic))
            css += f.fontItalic() ? QStringLiteral("font-style:italic;")
                                  : QStringLiteral("font-style:normal;");
        // Both lines have to go into one declaration, because a second text-decoration would
        // replace the first: underlined and struck text gives "underline line-through".
        QStringList decoration;
        if (f.fontUnderline())
            decoration << QStringLiteral("underline");
        if (f.fontStrikeOut())
            decoration << QStringLiteral("line-through");
        if (!decoration.isEmpty())
            css += QStringLiteral("text-decoration:%1;").arg(decoration.join(u' '));
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            css += QStringLiteral("color:%1;").arg(cssColor(f.foreground().color()));
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            css += QStringLiteral("background-color:%1;").arg(cssColor(f.background().color()));
        if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
            css += QStringLiteral("vertical-align:sub;");
        else if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            css += QStringLiteral("vertical-align:super;");
        return css;
    }

    static QString blockCss(const QTextBlockFormat &f)
    {
        // Resets the browser's own paragraph margins. It has to come first, since a later
        // margin-left or margin-top in the same style overrides it.
        QString css = QStringLiteral("margin:0;");
        static const char *const aligns[] = { "left", "center", "right", "justify" };
        if (auto a = getAttr(f, ParAttr::Alignment))
            css += QStringLiteral("text-align:%1;").arg(QLatin1String(aligns[qBound(0, *a, 3)]));
        struct Length
        {
            ParAttr attr;
            const char *css;
        };
        static const Length lengths[] = {
            { ParAttr::IndentLeft, "margin-left" },
            { ParAttr::IndentRight, "margin-right" },
            { ParAttr::IndentFirst, "text-indent" },
            { ParAttr::SpaceBefore, "margin-top" },
            { ParAttr::SpaceAfter, "margin-bottom" },
        };
        for (const Length &l : lengths) {
            // A zero length is skipped; for the four margins the reset above already says the
            // same.
            if (auto v = getAttr(f, l.attr); v && *v != 0)
                css += QStringLiteral("%1:%2;").arg(QLatin1String(l.css), pt(*v));
        }
        // A percentage line height wins over a fixed distance. The distance's sign is dropped, so
        // -240 and 240 both give 12pt.
        if (auto h = getAttr(f, ParAttr::LineHeight))
            css += QStringLiteral("line-height:%1%;").arg(*h);
        else if (auto b = getAttr(f, ParAttr::SpaceBetween))
            css += QStringLiteral("line-height:%1;").arg(pt(qAbs(*b)));
        css += borderCss(f);
        return css;
    }

    // Opens or closes <ul>/<ol> so that the block's list (or none) is the open one.
    void switchList(const QTextList *list)
    {
        // Lists are compared by pointer, so successive blocks of one QTextList stay inside one
        // element, and two lists of equal style that follow each other still get separate
        // elements.
        if (list == FList)
            return;
        // The closing tag is worked out from the format of the list being left, so this must run
        // before FList is replaced.
        if (FList)
            FOut += FList->format().isValid() && isNumbered(FList->format().style())
                ? QStringLiteral("</ol>\n")
                : QStringLiteral("</ul>\n");
        FList = list;
        if (!list)
            return;
        const QTextListFormat format = list->format();
        // An indent below 1 counts as 1, which leaves room for the marker now that the padding is
        // set to 0. With an indent of 2 and an indent width of 40 pixels the margin stands for 80
        // pixels.
        const QString margin
            = QStringLiteral("margin:0;margin-left:%1;padding-left:0;")
                  .arg(pt(pxToTwips(qMax(1, format.indent()) * FDocument.body()->indentWidth())));
        static const char *const kinds[] = { "disc", "circle", "square", "decimal", "lower-alpha",
            "upper-alpha", "lower-roman", "upper-roman" };
        // Qt numbers the styles downwards, so the sign is turned and shifted: ListDecimal is -4,
        // giving index 3, "decimal". Values outside the table are held to its ends.
        const int style = -int(format.style()) - 1; // ListDisc = -1 ... ListUpperRoman = -8
        const QString type = QLatin1String(kinds[qBound(0, style, 7)]);
        FOut += QStringLiteral("<%1 style=\"%2list-style-type:%3;\">\n")
                    .arg(isNumbered(format.style()) ? QStringLiteral("ol") : QStringLiteral("ul"),
                        margin, type);
    }

    // Used for opening and closing a list alike, which keeps the two tags matched.
    static bool isNumbered(QTextListFormat::Style style)
    {
        return style != QTextListFormat::ListDisc && style != QTextListFormat::ListCircle
            && style != QTextListFormat::ListSquare;
    }

    // Expects switchList to have been called for this block, since an <li> relies on its list
    // element being open already.
    void writeParagraph(const QTextBlock &block)
    {
        const bool item = block.textList() != nullptr;
        FOut += QStringLiteral("<%1 style=\"%2\">")
                    .arg(item ? QStringLiteral("li") : QStringLiteral("p"),
                        blockCss(block.blockFormat()));
        // Stays false for a paragraph without fragments, which then gets a <br>; an empty element
        // would collapse to no height.
        bool any = false;
        QString link; // address of the link element open, if one is
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            any = true;
            const QTextCharFormat format = fragment.charFormat();
            // runs of one link share one element
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            // Only a change of address closes or opens the element. A bold "Ho" and a plain "me"
            // with the same address become two runs inside one <a>; a run without a link has an
            // empty address and so ends it.
            if (href != link) {
                if (!link.isEmpty())
                    FOut += QStringLiteral("</a>");
                if (!href.isEmpty())
                    FOut += QStringLiteral("<a href=\"%1\">").arg(escaped(href));
                link = href;
            }
            // A picture's fragment text is just a placeholder character, so it is replaced by the
            // image element. This comes after the link handling so that a picture can lie inside a
            // link.
            if (format.isImageFormat()) {
                writeImage(format.toImageFormat());
                continue;
            }
            // The two-argument form of arg below fills both places at once, so a "%1" in the
            // document's text is not taken for a place to fill.
            const QString css = charCss(format);
            if (css.isEmpty())
                FOut += escaped(fragment.text());
            else
                FOut += QStringLiteral("<span style=\"%1\">%2</span>")
                            .arg(css, escaped(fragment.text()));
        }
        if (!link.isEmpty())
            FOut += QStringLiteral("</a>");
        if (!any)
            FOut += QStringLiteral("<br>");
        FOut += item ? QStringLiteral("</li>\n") : QStringLiteral("</p>\n");
    }

    // Embeds the bytes in the tag itself, so the HTML needs no separate picture files. A picture
    // without data writes nothing.
    void writeImage(const QTextImageFormat &image)
    {
        const QByteArray bytes = FDocument.imageData(image.name());
        if (bytes.isEmpty())
            return;
        // FF D8 opens a JPEG stream; other data is labelled as PNG.
        const char *type = bytes.startsWith("\xff\xd8") ? "image/jpeg" : "image/png";
        FOut += QStringLiteral("<img src=\"data:%1;base64,%2\"")
                    .arg(QLatin1String(type), QString::fromLatin1(bytes.toBase64()));
        if (image.hasProperty(QTextFormat::ImageWidth))
            FOut += QStringLiteral(" width=\"%1\"").arg(qRound(image.width()));
        if (image.hasProperty(QTextFormat::ImageHeight))
            FOut += QStringLiteral(" height=\"%1\"").arg(qRound(image.height()));
        FOut += QStringLiteral(">");
    }

    void writeTable(QTextTable *table)
    {
        const QTextTableFormat tf = table->format();
        QString css = QStringLiteral("border-collapse:collapse;");
        // A margin of zero or less is left out.
        if (tf.leftMargin() > 0)
            css += QStringLiteral("margin-left:%1;").arg(pt(pxToTwips(tf.leftMargin())));
        FOut += QStringLiteral("<table style=\"%1\">\n").arg(css);
        const QList<QTextLength> widths = tf.columnWidthConstraints();
        for (int r = 0; r < table->rows(); ++r) {
            FOut += QStringLiteral("<tr>");
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                const QTextTableCellFormat format = cell.format().toTableCellFormat();
                // For a merged cell, cellAt returns the same cell at each grid position it covers.
                // Only its top left position writes a <td>; the others are covered by colspan and
                // rowspan, and writing them again would push the row's later cells to the right.
                if (cell.row() != r || cell.column() != c || isEmptyFiller(cell))
                    continue;
                // Adds up the fixed widths of the columns the cell spans: 100 and 50 pixels give
                // 150. Columns of another length type, or past the end of the list, add nothing,
                // and a sum of 0 leaves the width to the browser.
                qreal width = 0;
                for (int k = c; k < c + cell.columnSpan(); ++k) {
                    const QTextLength l = widths.value(k);
                    if (l.type() == QTextLength::FixedLength)
                        width += l.rawValue();
                }
                QString cellCss = borderCss(format);
                if (width > 0)
                    cellCss += QStringLiteral("width:%1;").arg(pt(pxToTwips(width)));
                // Top is written out as well, because browsers centre cell content vertically by
                // default.
                if (format.verticalAlignment() == QTextCharFormat::AlignMiddle)
                    cellCss += QStringLiteral("vertical-align:middle;");
                else if (format.verticalAlignment() == QTextCharFormat::AlignBottom)
                    cellCss += QStringLiteral("vertical-align:bottom;");
                else
                    cellCss += QStringLiteral("vertical-align:top;");
                static const int paddings[]
                    = { QTextFormat::TableCellLeftPadding, QTextFormat::TableCellTopPadding,
                          QTextFormat::TableCellRightPadding, QTextFormat::TableCellBottomPadding };
                for (int side = 0; side < 4; ++side) {
                    // Only paddings that are set are written, an explicit 0 included; the rest
                    // stay with the browser's default.
                    if (format.hasProperty(paddings[side]))
                        cellCss += QStringLiteral("padding-%1:%2;")
                                       .arg(QLatin1String(CssSides[side]),
                                           pt(pxToTwips(format.doubleProperty(paddings[side]))));
                }
                FOut += QStringLiteral("<td");
                if (cell.columnSpan() > 1)
                    FOut += QStringLiteral(" colspan=\"%1\"").arg(cell.columnSpan());
                if (cell.rowSpan() > 1)
                    FOut += QStringLiteral(" rowspan=\"%1\"").arg(cell.rowSpan());
                FOut += QStringLiteral(" style=\"%1\">").arg(cellCss);
                // Cell content takes the same path as the body, so tables within cells come out as
                // nested tables.
                writeChildren(textChildren(cell.begin()));
                FOut += QStringLiteral("</td>");
            }
            FOut += QStringLiteral("</tr>\n");
        }
        FOut += QStringLiteral("</table>\n");
    }

    // Handles one level of the tree and recurses for frames and, through writeTable, for cells.
    void writeChildren(const std::vector<TextChild> &items)
    {
        // Each level begins with no list open and closes its own before returning, so a list
        // element cannot straddle the edge of a cell or frame.
        const QTextList *outer = FList;
        FList = nullptr;
        for (const TextChild &item : items) {
            if (const QTextBlock *block = std::get_if<QTextBlock>(&item)) {
                // A length of 1 is the paragraph mark alone. A marked paragraph that holds text or
                // a picture is still written.
                if (block->length() == 1 && block->blockFormat().boolProperty(Prop::TableJoin))
                    continue; // between two parts of one table
                switchList(block->textList());
                writeParagraph(*block);
                continue;
            }
            // A table or frame ends the open list, so a list that goes on after it is opened again
            // as a new element.
            switchList(nullptr);
            QTextFrame *frame = std::get<QTextFrame *>(item);
            // The cast gives null for a frame that is no table; its content is then written in
            // place, without an element around it.
            if (auto *table = qobject_cast<QTextTable *>(frame))
                writeTable(table);
            else
                writeChildren(textChildren(frame->begin()));
        }
        // Closes a list that runs up to the last item; no later block would do so.
        switchList(nullptr);
        FList = outer;
    }

    const RichDocument &FDocument;
    QString FOut;
    const QTextList *FList = nullptr; // the list whose <ul> or <ol> is open
};

} // namespace

QString HtmlWriter::writeBody(const RichDocument &document)
{
    if (document.isEmpty())
        return QString();
    // Trimming removes the line break after the last closing tag. Spaces in the text lie between
    // tags and are kept.
    return Writer(document).write().trimmed();
}

} // namespace platform::richtext
