/*
 * Writes a RichDocument as one RTF text. The stories are walked recursively: writeChildren hands
 * paragraphs to writeParagraph and tables to writeTable, which comes back to writeChildren for the
 * content of its cells. On the way the property methods register fonts and colours in FFonts and
 * FColors and refer to them by index. The tables at the head of the file can therefore be written
 * only after the content and styles have been built, which is why write assembles its parts in
 * another order than it creates them.
 */
#include "platform/richtext/RtfWriter.h"

#include "platform/richtext/FlowLayout.h"
#include "platform/richtext/TextWalk.h"
#include "platform/rtl/Cp1252.h"

#include <QTextBlock>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

namespace platform::richtext {

namespace {

QByteArray num(qint64 value)
{
    return QByteArray::number(value);
}

// Escapes text for RTF. Words such as \tab end in a space that belongs to the word, so text
// following them is not read as part of its name.
void appendText(QByteArray &out, const QString &text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == QChar::LineSeparator || u == u'\n') {
            out += "\\line ";
        } else if (u == QChar::Nbsp) {
            out += "\\~";
        } else if (u == 0x00AD) {
            out += "\\-";
        } else if (u == 0x2011) {
            out += "\\_";
        } else if (u < 0x20) {
            // Control characters without an RTF form are dropped.
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else if (const char b = platform::rtl::CharToCp1252(ch); b != '?') {
            // A '?' from the code page lookup means no match; real ASCII was handled above. For
            // U+00E9 the two digits give \'e9.
            static const char digits[] = "0123456789abcdef";
            out += "\\'";
            out += digits[uchar(b) >> 4];
            out += digits[uchar(b) & 15];
        } else {
            out += "\\u" + num(u > 32767 ? int(u) - 65536 : int(u)) + '?';
        }
    }
}

// A field instruction's argument in quotes, with its quotes and backslashes escaped, so
// that a name or an address from outside stays one argument of the instruction.
QString quoted(QString argument)
{
    // Backslashes come first; the other way round, those added before the quotes would be doubled
    // as well. This is the escaping of the field instruction, and appendText later adds that of
    // RTF on top, so one backslash in a name ends up as four.
    argument.replace(u'\\', QStringLiteral("\\\\"));
    argument.replace(u'"', QStringLiteral("\\\""));
    return u'"' + argument + u'"';
}

// The address a run links to; empty for a run that is no hyperlink.
QString linkOf(const QTextCharFormat &format)
{
    return format.isAnchor() ? format.anchorHref() : QString();
}

// The start of a field up to its result: {\field{\*\fldinst instruction}{\fldrslt
QByteArray fieldStart(const QString &instruction)
{
    // Leaves two groups open, the field and its result, so the caller has to add two closing
    // braces after the result.
    QByteArray out = "{\\field{\\*\\fldinst ";
    appendText(out, instruction);
    out += "}{\\fldrslt";
    return out;
}

// Serves a single document and a single write, because the font, colour and shape numbers it hands
// out are kept in its fields.
class Writer
{
public:
    Writer(const RichDocument &document, RtfWriter::FieldResults results)
        : FDocument(document)
        , FResults(results)
    {
        // The default font has to be entry 0, the number that \deff0 in the head refers to.
        FFonts.append(document.defaultFont().family());
    }

    QByteArray write()
    {
        // Built first although it goes last, since writing it fills the font and colour tables.
        QByteArray content;
        const TPageSetup &page = FDocument.pageSetup();
        content += "\\paperw" + num(page.PageWidth) + "\\paperh" + num(page.PageHeight) + "\\margl"
            + num(page.LeftMargin) + "\\margr" + num(page.RightMargin) + "\\margt"
            + num(page.TopMargin) + "\\margb" + num(page.BottomMargin) + "\\headery"
            + num(page.MarginHeader) + "\\footery" + num(page.MarginFooter);
        if (page.Landscape)
            content += "\\landscape";
        content += "\n";
        // An empty header or footer writes no group at all.
        if (!FDocument.header()->isEmpty()) {
            content += "{\\header ";
            writeStory(content, FDocument.header());
            content += "}\n";
        }
        if (!FDocument.footer()->isEmpty()) {
            content += "{\\footer ";
            writeStory(content, FDocument.footer());
            content += "}\n";
        }
        writeStory(content, FDocument.body());

        QByteArray styles;
        if (!FDocument.styles().isEmpty()) {
            styles += "{\\stylesheet\n";
            int index = 1;
            for (const TParagraphStyle &style : FDocument.styles()) {
                // The style number is the position in the list counted from 1; parProps derives
                // the \s of a paragraph the same way, so both must change together.
                styles += "{\\s" + num(index++) + parProps(style.BlockFormat, true)
                    + charProps(style.CharFormat);
                // RTF has no cell format in a paragraph style, so it goes into a starred group
                // that other readers skip.
                const QByteArray cell = cellProps(style.CellFormat);
                if (!cell.isEmpty())
                    styles += "{\\*\\cellfmt" + cell + "}";
                styles += ' ';
                appendText(styles, style.Name);
                styles += ";}\n";
            }
            styles += "}\n";
        }

        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < FFonts.size(); ++i) {
            out += "{\\f" + num(i) + "\\fnil\\fcharset0 ";
            appendText(out, FFonts[i]);
            out += ";}";
        }
        // The empty first entry is colour 0, the automatic colour, so the listed colours start at
        // 1 as colorIndex counts them.
        out += "}\n{\\colortbl;";
        for (const QColor &c : FColors)
            out += "\\red" + num(c.red()) + "\\green" + num(c.green()) + "\\blue" + num(c.blue())
                + ';';
        out += "}\n";
        const QFont font = FDocument.defaultFont();
        // Font sizes in RTF are half points: 10.5 pt is written as 21.
        out += "{\\*\\defchp\\fs" + num(qRound(font.pointSizeF() * 2)) + "}\n";
        out += styles;
        for (auto it = FDocument.variables().cbegin(); it != FDocument.variables().cend(); ++it) {
            out += "{\\*\\docvar {";
            appendText(out, it.key());
            out += "}{";
            appendText(out, it.value());
            out += "}}\n";
        }
        out += content;
        out += "}";
        return out;
    }

private:
    // \plain sets the size to 12 pt; the document's default size follows it, as readers
    // that skip our {\*\defchp} group would show everything at 12 pt
    QByteArray plain() const
    {
        return "\\plain\\fs" + num(qRound(FDocument.defaultFont().pointSizeF() * 2));
    }

    // Looks a family up and adds it if new. Indexes already written into the content stay valid
    // because entries are only appended.
    int fontIndex(const QString &family)
    {
        int i = FFonts.indexOf(family);
        if (i < 0) {
            FFonts.append(family);
            i = FFonts.size() - 1;
        }
        return i;
    }

    // Gives the position counted from 1, as entry 0 is the automatic colour. The comparison uses
    // rgb(), which leaves out transparency, so colours that differ just in alpha share an entry.
    int colorIndex(const QColor &color)
    {
        const QColor rgb = color.toRgb();
        for (int i = 0; i < FColors.size(); ++i) {
            if (FColors[i].rgb() == rgb.rgb())
                return i + 1;
        }
        FColors.append(rgb);
        return FColors.size();
    }

    // The words that follow a side word. The table is indexed by the numeric border type, so its
    // order has to follow that enum; a type outside 0 to 6 is written as a single line.
    QByteArray borderProps(const BorderLine &line)
    {
        static const char *const kinds[] = { "\\brdrs", "\\brdrnone", "\\brdrthtnsg", "\\brdrsh",
            "\\brdrdb", "\\brdrdot", "\\brdrdash" };
        const char *kind = line.Type >= 0 && line.Type <= 6 ? kinds[line.Type] : kinds[0];
        return kind + QByteArray("\\brdrw") + num(line.Width) + "\\brdrcf"
            + num(colorIndex(line.Color));
    }

    // Writes a word for a property that is present and nothing for one that is absent, so an
    // explicit off such as \b0 survives and can override a style. The result has no trailing
    // space; a caller that puts text behind it must add one.
    QByteArray charProps(const QTextCharFormat &f)
    {
        QByteArray p;
        if (f.hasProperty(QTextFormat::FontFamilies)) {
            // \f names one font, so just the first family of the list is kept.
            const QStringList families = f.fontFamilies().toStringList();
            const QString family = families.value(0);
            if (!family.isEmpty())
                p += "\\f" + num(fontIndex(family));
        }
        if (f.hasProperty(QTextFormat::FontPointSize))
            p += "\\fs" + num(qRound(f.fontPointSize() * 2));
        // RTF knows bold or not bold. DemiBold and heavier count as bold, so a medium weight of
        // 500 becomes \b0.
        if (f.hasProperty(QTextFormat::FontWeight))
            p += f.fontWeight() >= QFont::DemiBold ? "\\b" : "\\b0";
        if (f.hasProperty(QTextFormat::FontItalic))
            p += f.fontItalic() ? "\\i" : "\\i0";
        // Qt can hold underlining under either of these two properties, so both are tested.
        if (f.hasProperty(QTextFormat::FontUnderline)
            || f.hasProperty(QTextFormat::TextUnderlineStyle))
            p += f.fontUnderline() ? "\\ul" : "\\ulnone";
        if (f.hasProperty(QTextFormat::FontStrikeOut))
            p += f.fontStrikeOut() ? "\\strike" : "\\strike0";
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            p += "\\cf" + num(colorIndex(f.foreground().color()));
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            p += "\\highlight" + num(colorIndex(f.background().color()));
        if (f.hasProperty(QTextFormat::TextVerticalAlignment)) {
            switch (f.verticalAlignment()) {
            case QTextCharFormat::AlignSubScript:
                p += "\\sub";
                break;
            case QTextCharFormat::AlignSuperScript:
                p += "\\super";
                break;
            default:
                p += "\\nosupersub";
                break;
            }
        }
        if (const int language = f.intProperty(Prop::Language); language > 0)
            p += "\\lang" + num(language);
        return p;
    }

    // Whether an empty paragraph's mark has formats a user gave it; its language alone
    // comes from where the paragraph was typed.
    bool formatsText(QTextCharFormat mark)
    {
        // The mark is passed by value, so the block's own format keeps its language.
        mark.clearProperty(Prop::Language);
        return !charProps(mark).isEmpty();
    }

    // Writes the paragraph words for a text paragraph or, with forStyle, for a style definition,
    // which must not name a style itself. Attributes that were never set write nothing.
    QByteArray parProps(const QTextBlockFormat &f, bool forStyle)
    {
        QByteArray p;
        static const char *const aligns[] = { "\\ql", "\\qc", "\\qr", "\\qj" };
        if (auto a = getAttr(f, ParAttr::Alignment))
            p += aligns[qBound(0, *a, 3)];
        struct Length
        {
            ParAttr attr;
            const char *word;
        };
        static const Length lengths[] = {
            { ParAttr::IndentLeft, "\\li" },
            { ParAttr::IndentRight, "\\ri" },
            { ParAttr::IndentFirst, "\\fi" },
            { ParAttr::SpaceBefore, "\\sb" },
            { ParAttr::SpaceAfter, "\\sa" },
        };
        for (const Length &l : lengths) {
            if (auto v = getAttr(f, l.attr))
                p += l.word + num(*v);
        }
        // A proportional line height wins over a fixed distance, as \sl can carry one of them. 240
        // stands for a single line, so 150 percent becomes \sl360\slmult1.
        if (auto h = getAttr(f, ParAttr::LineHeight))
            p += "\\sl" + num(qRound(*h * 240.0 / 100.0)) + "\\slmult1";
        else if (auto b = getAttr(f, ParAttr::SpaceBetween))
            p += "\\sl" + num(*b) + "\\slmult0";
        // The type word has to stand before the position it applies to. A left tab has none, as it
        // is RTF's default.
        for (const QTextOption::Tab &tab : f.tabPositions()) {
            if (tab.type == QTextOption::RightTab)
                p += "\\tqr";
            else if (tab.type == QTextOption::CenterTab)
                p += "\\tqc";
            else if (tab.type == QTextOption::DelimiterTab)
                p += "\\tqdec";
            p += "\\tx" + num(pxToTwips(tab.position));
        }
        if (f.nonBreakableLines())
            p += "\\keep";
        if (f.boolProperty(Prop::KeepWithNext))
            p += "\\keepn";
        if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            p += "\\pagebb";
        // RTF counts outline levels from 0 to 8: level 1 is written as \outlinelevel0, and levels
        // above 9 are written as 8. Level 0 writes nothing.
        if (auto level = getAttr(f, ParAttr::NumberLevel); level && *level >= 1)
            p += "\\outlinelevel" + num(qMin(*level, 9) - 1);
        // The side word must come directly before the words of its line, as those apply to the
        // side named last.
        static const char *const sides[] = { "\\brdrl", "\\brdrt", "\\brdrr", "\\brdrb" };
        for (int side = 0; side < 4; ++side) {
            if (auto line = border(f, static_cast<Side>(side)))
                p += sides[side] + borderProps(*line);
        }
        // \shading counts hundredths of a percent, so 25 becomes \shading2500. Full shading is
        // left to the colour alone.
        if (const QColor shade = shadingColor(f); shade.isValid()) {
            p += "\\cbpat" + num(colorIndex(shade));
            if (shadingPercent(f) != 100)
                p += "\\shading" + num(shadingPercent(f) * 100);
        }
        if (!forStyle) {
            const QString style = styleName(f);
            // A style name that is not in the document's list writes no \s word.
            for (int i = 0; i < FDocument.styles().size(); ++i) {
                if (FDocument.styles()[i].Name == style)
                    p += "\\s" + num(i + 1);
            }
        }
        return p;
    }

    // Cell words for a row definition and for the cell format of a style; they must come before
    // the \cellx that closes the cell.
    QByteArray cellProps(const QTextTableCellFormat &f)
    {
        QByteArray p;
        if (f.hasProperty(QTextFormat::TextVerticalAlignment)) {
            switch (f.verticalAlignment()) {
            case QTextCharFormat::AlignMiddle:
                p += "\\clvertalc";
                break;
            case QTextCharFormat::AlignBottom:
                p += "\\clvertalb";
                break;
            default:
                p += "\\clvertalt";
                break;
            }
        }
        struct Padding
        {
            int property;
            const char *word;
        };
        static const Padding paddings[] = {
            { QTextFormat::TableCellLeftPadding, "\\clpadl" },
            { QTextFormat::TableCellTopPadding, "\\clpadt" },
            { QTextFormat::TableCellRightPadding, "\\clpadr" },
            { QTextFormat::TableCellBottomPadding, "\\clpadb" },
        };
        for (const Padding &pad : paddings) {
            if (f.hasProperty(pad.property)) {
                // The last letter of the word names the side and is used again for the unit word,
                // where 3 means twips. A left padding of 90 twips becomes \clpadl90\clpadfl3.
                const QByteArray word(pad.word);
                p += word + num(pxToTwips(f.doubleProperty(pad.property))) + "\\clpadf"
                    + word.right(1) + "3";
            }
        }
        static const char *const sides[] = { "\\clbrdrl", "\\clbrdrt", "\\clbrdrr", "\\clbrdrb" };
        for (int side = 0; side < 4; ++side) {
            if (auto line = border(f, static_cast<Side>(side)))
                p += sides[side] + borderProps(*line);
        }
        // Colour and percentage are written independently, so a percentage without a colour is
        // kept too.
        if (const QColor shade = shadingColor(f); shade.isValid())
            p += "\\clcbpat" + num(colorIndex(shade));
        if (f.hasProperty(Prop::ShadingPercent))
            p += "\\clshdng" + num(shadingPercent(f) * 100);
        // The background picture sits in a starred group, so readers that do not know it skip it
        // along with its picture data.
        const QString picture = f.stringProperty(Prop::CellBackgroundImage);
        if (!picture.isEmpty()) {
            p += "{\\*\\clbgpict\\clbgmode" + num(f.intProperty(Prop::CellBackgroundMode));
            p += pictureGroup(picture, 0, 0);
            p += "}";
        }
        return p;
    }

    // {\pict ...} of a registered picture shown at the given size in twips (0: its own).
    QByteArray pictureGroup(const QString &name, int widthTwips, int heightTwips)
    {
        // A picture without registered bytes writes nothing, instead of an empty \pict group.
        const QByteArray bytes = FDocument.imageData(name);
        if (bytes.isEmpty())
            return QByteArray();
        const QImage image = QImage::fromData(bytes);
        // The two bytes FF D8 open a JPEG file; anything else is labelled as PNG.
        const bool jpeg = bytes.startsWith("\xff\xd8");
        QByteArray p = "{\\pict";
        p += jpeg ? "\\jpegblip" : "\\pngblip";
        p += "\\picw" + num(image.width()) + "\\pich" + num(image.height());
        // 15 twips a pixel corresponds to 96 dpi, so a picture 200 pixels wide without a given
        // width gets a goal of 3000 twips.
        p += "\\picwgoal" + num(widthTwips > 0 ? widthTwips : image.width() * 15);
        p += "\\pichgoal" + num(heightTwips > 0 ? heightTwips : image.height() * 15);
        const QByteArray hex = bytes.toHex();
        // Breaks the hex digits into lines of 128, which is 64 bytes each; line breaks inside the
        // data carry no meaning in RTF.
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            p += '\n';
            p += hex.mid(i, 128);
        }
        p += "}";
        return p;
    }

    // A floating picture as a drawing shape, the form other word processors place too:
    // the box relative to its anchor, the anchor (paragraph column or page margins), the
    // wrap kind and side, and behind or in front of the text.
    QByteArray shapeGroup(const QTextImageFormat &image, const ObjectPlacement &placement)
    {
        // The shape's right and bottom edges follow from position and size: Left 720 and a width
        // of 2880 give \shpright3600. The reader takes the size back from their difference.
        const int w = pxToTwips(image.width()), h = pxToTwips(image.height());
        QByteArray p = "{\\shp{\\*\\shpinst";
        p += "\\shpleft" + num(placement.Left) + "\\shptop" + num(placement.Top);
        p += "\\shpright" + num(placement.Left + w) + "\\shpbottom" + num(placement.Top + h);
        p += "\\shpfhdr0";
        p += placement.PageAnchor ? "\\shpbxmargin\\shpbymargin" : "\\shpbxcolumn\\shpbypara";
        switch (placement.Wrap) {
        case ObjectWrap::TopBottom:
            p += "\\shpwr1";
            break;
        case ObjectWrap::Through:
            p += "\\shpwr3";
            break;
        default:
            // 3 asks for the larger side and 0 for both sides, the values finishShape in the
            // reader tells apart.
            p += "\\shpwr2\\shpwrk" + num(placement.Wrap == ObjectWrap::Largest ? 3 : 0);
            break;
        }
        p += placement.Behind ? "\\shpfblwtxt1" : "\\shpfblwtxt0";
        // One counter gives stacking order and shape id, so later shapes lie above earlier ones
        // and ids do not repeat within the file.
        p += "\\shpz" + num(FShapeCount) + "\\shplid" + num(1025 + FShapeCount);
        ++FShapeCount;
        // Writes one shape property as a group with a name group and a value group, the nesting
        // the reader's shapeWord follows.
        auto prop = [&p](const char *name, const QByteArray &value) {
            p += "{\\sp{\\sn ";
            p += name;
            p += "}{\\sv " + value + "}}";
        };
        prop("shapeType", "75");
        prop("fBehindDocument", placement.Behind ? "1" : "0");
        // Repeats the anchor given by the \shpbx and \shpby words above, 0 for the margins and 2
        // for column or paragraph. The two statements must agree, because the reader lets the
        // later one win.
        prop("posrelh", placement.PageAnchor ? "0" : "2");
        prop("posrelv", placement.PageAnchor ? "0" : "2");
        prop("fLayoutInCell", "1");
        // The picture itself is the value of this property, with the same width and height as the
        // shape's box.
        prop("pib", pictureGroup(image.name(), w, h));
        p += "}}";
        return p;
    }

    // Consecutive runs that link to one address make one hyperlink field, whose result
    // holds them with their own formats.
    void writeRuns(QByteArray &out, const QTextBlock &block)
    {
        QString link;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            // A change of address closes the field that is open and opens a new one if the run has
            // a link. Runs with the same address stay in one field, even when their formats
            // differ.
            if (linkOf(format) != link) {
                if (!link.isEmpty())
                    out += "}}";
                link = linkOf(format);
                if (!link.isEmpty())
                    out += fieldStart(QStringLiteral("HYPERLINK ") + quoted(link)) + ' ';
            }
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                // 0 tells pictureGroup to use the picture's own size.
                const int w
                    = image.hasProperty(QTextFormat::ImageWidth) ? pxToTwips(image.width()) : 0;
                const int h
                    = image.hasProperty(QTextFormat::ImageHeight) ? pxToTwips(image.height()) : 0;
                const ObjectPlacement placement = objectPlacement(image);
                // Qt joins neighbouring objects of equal format into one fragment, one character
                // for each, so the picture is written as often as the fragment is long.
                for (int i = 0; i < fragment.length(); ++i) {
                    if (placement.floating())
                        out += shapeGroup(image, placement);
                    else
                        out += pictureGroup(image.name(), w, h);
                }
                continue;
            }
            QByteArray props = charProps(format);
            QByteArray text;
            const FieldKind kind = fieldKind(format);
            // Current values replace the stored text of variables and text objects only. Page
            // numbers and page counts keep the text they have in the document.
            const bool current = FResults == RtfWriter::FieldResults::CurrentValues
                && (kind == FieldKind::Variable || kind == FieldKind::TextObject);
            appendText(text,
                current ? FDocument.fieldText(format, fragment.text(), 1, 1) : fragment.text());
            // Without the space the text would run into the last control word: \b followed by
            // Hello would read as the word \bHello.
            if (!props.isEmpty())
                props += ' ';
            if (kind == FieldKind::None) {
                // The braces limit the format to this run, so the next one starts from the
                // paragraph's \plain again.
                out += '{' + props + text + '}';
                continue;
            }
            QString instruction;
            switch (kind) {
            case FieldKind::PageNumber:
                instruction = QStringLiteral("PAGE");
                break;
            case FieldKind::PageCount:
                instruction = QStringLiteral("NUMPAGES");
                break;
            case FieldKind::Variable:
                instruction = QStringLiteral("DOCVARIABLE ") + quoted(fieldName(format));
                break;
            case FieldKind::TextObject:
                instruction = QStringLiteral("MERGEFIELD ") + quoted(fieldName(format));
                break;
            case FieldKind::None:
                break;
            }
            // The three braces close the run, the field result and the field. A link around this
            // field stays open.
            out += fieldStart(instruction) + '{' + props + text + "}}}";
        }
        // A link that reaches the end of the block is closed here, so that no field spans the
        // paragraph mark.
        if (!link.isEmpty())
            out += "}}";
    }

    // Writes one paragraph, from its reset to the word that ends it. That word is chosen by the
    // caller: \par in running text, \cell or \nestcell for the last paragraph of a cell.
    void writeParagraph(QByteArray &out, const QTextBlock &block, int level, const char *end)
    {
        // \pard and \plain clear what the paragraph before left behind, so absent properties need
        // no words of their own.
        out += "\\pard" + plain();
        if (level > 0)
            out += "\\intbl\\itap" + num(level);
        if (const QTextList *list = block.textList()) {
            out += listProps(block, *list);
        } else {
            out += parProps(block.blockFormat(), false);
            // Ends the last control word before the runs. The list branch needs no space, since
            // its words end with a closing brace.
            out += ' ';
        }
        writeRuns(out, block);
        QByteArray markProps;
        // In Qt the character format of a cell's first block is that of the cell itself and says
        // nothing about the paragraph mark, so it is left out there.
        if (!startsCell(block)) {
            QTextCharFormat mark = block.charFormat();
            // The mark is no part of a field, even when the text before it was one.
            clearField(mark);
            markProps = charProps(mark);
        }
        out += plain() + markProps + end + "\n";
    }

    // `available`: the width in layout pixels the items are laid out at.
    // A list item: its paragraph format with the list's indentation added to the left
    // indent and the first line hanging by the marker's room, the list as {\*\pn} (which
    // RTF readers know since the first lists) and the marker as {\pntext} for the others.
    QByteArray listProps(const QTextBlock &block, const QTextList &list)
    {
        const QTextListFormat format = list.format();
        QTextBlockFormat paragraph = block.blockFormat();
        const int step = pxToTwips(FDocument.body()->indentWidth());
        // Qt keeps the list's indentation apart from the paragraph's own, while RTF has one left
        // indent, so the two are added. A list without an indent still counts as one step.
        const int left
            = getAttr(paragraph, ParAttr::IndentLeft).value_or(0) + qMax(1, format.indent()) * step;
        setAttr(paragraph, ParAttr::IndentLeft, left);
        // The first line hangs by 360 twips, but by no more than the indent itself: with an indent
        // of 300 it hangs by 300 and does not start left of the text area. An explicit first-line
        // indent is kept.
        if (!getAttr(paragraph, ParAttr::IndentFirst))
            setAttr(paragraph, ParAttr::IndentFirst, -qMin(360, left));
        QByteArray p = parProps(paragraph, false);

        QByteArray pn = "{\\*\\pn";
        QString marker;
        switch (format.style()) {
        case QTextListFormat::ListCircle:
            // Asking for the index also enters the bullet's font in the font table, even if no
            // text in the document uses it.
            pn += "\\pnlvlblt\\pnf" + num(fontIndex(QStringLiteral("Courier New")))
                + "{\\pntxtb o}";
            marker = QStringLiteral("o");
            break;
        case QTextListFormat::ListSquare:
            pn += "\\pnlvlblt\\pnf" + num(fontIndex(QStringLiteral("Wingdings")))
                + "{\\pntxtb \\'a7}";
            marker = QStringLiteral("\u25AA");
            break;
        case QTextListFormat::ListDecimal:
        case QTextListFormat::ListLowerAlpha:
        case QTextListFormat::ListUpperAlpha:
        case QTextListFormat::ListLowerRoman:
        case QTextListFormat::ListUpperRoman: {
            // The order of these words belongs to the numbers that the choice below assigns to the
            // list styles.
            static const char *const words[]
                = { "\\pndec", "\\pnlcltr", "\\pnucltr", "\\pnlcrm", "\\pnucrm" };
            const int kind = format.style() == QTextListFormat::ListDecimal ? 0
                : format.style() == QTextListFormat::ListLowerAlpha         ? 1
                : format.style() == QTextListFormat::ListUpperAlpha         ? 2
                : format.style() == QTextListFormat::ListLowerRoman         ? 3
                                                                            : 4;
            pn += QByteArray("\\pnlvlbody") + words[kind] + "\\pnstart1";
            if (!format.numberPrefix().isEmpty()) {
                pn += "{\\pntxtb ";
                appendText(pn, format.numberPrefix());
                pn += '}';
            }
            pn += "{\\pntxta ";
            appendText(pn, format.numberSuffix());
            pn += '}';
            // The marker Qt shows for this item, with prefix and suffix, so that readers ignoring
            // the starred group still show the right number.
            marker = list.itemText(block);
            break;
        }
        default:
            // Discs and list styles not named above become a round bullet.
            pn += "\\pnlvlblt\\pnf" + num(fontIndex(QStringLiteral("Symbol"))) + "{\\pntxtb \\'b7}";
            marker = QStringLiteral("\u2022");
            break;
        }
        pn += "\\pnindent" + num(qMin(360, left)) + "}";
        QByteArray text;
        appendText(text, marker);
        return p + pn + "{\\pntext " + text + "\\tab}";
    }

    // Writes the blocks and frames of one story, cell or frame. The last item, if it is a
    // paragraph, ends with lastEnd and the others with \par, so the word that closes a cell comes
    // right after its final text.
    void writeChildren(QByteArray &out, const std::vector<TextChild> &items, int level,
        const char *lastEnd, qreal available)
    {
        for (size_t i = 0; i < items.size(); ++i) {
            const bool last = i + 1 == items.size();
            // A block's length counts its separator, so a length of 1 in the tests below means an
            // empty paragraph.
            const QTextBlock *block = std::get_if<QTextBlock>(&items[i]);
            // Qt keeps an empty paragraph before a table that opens a story or a cell
            // and after one that ends a story; the reader makes them again
            const bool structural = block && block->length() == 1
                && !block->blockFormat().boolProperty(Prop::ExplicitParagraph)
                && (startsCell(*block) || !formatsText(block->charFormat()));
            if (structural && i == 0 && !last && std::holds_alternative<QTextFrame *>(items[1]))
                continue;
            // Applies to stories alone: in a cell the paragraph after a nested table carries the
            // word that ends the cell, and leaving it out would leave the cell open.
            if (structural && level == 0 && last && i > 0
                && std::holds_alternative<QTextFrame *>(items[i - 1]))
                continue;
            // between two parts of one table: their rows are written as one table
            if (block && block->length() == 1 && block->blockFormat().boolProperty(Prop::TableJoin))
                continue;
            if (block) {
                writeParagraph(out, *block, level, last ? lastEnd : "\\par");
                continue;
            }
            // A frame that is no table has no form here, so its content is written in place at the
            // same level. A table raises the nesting level by one.
            QTextFrame *frame = std::get<QTextFrame *>(items[i]);
            if (auto *table = qobject_cast<QTextTable *>(frame))
                writeTable(out, table, level + 1, available);
            else
                writeChildren(out, textChildren(frame->begin()), level, "\\par", available);
        }
    }

    void writeStory(QByteArray &out, QTextDocument *document)
    {
        writeChildren(
            out, textChildren(document->rootFrame()->begin()), 0, "\\par", FDocument.layoutWidth());
    }

    // Right edges of the table's columns in twips, from the table's left edge, as the
    // table is laid out in `available` layout pixels: percentages and free columns are
    // resolved against the page's text or the cell around a nested table.
    std::vector<int> columnEdges(QTextTable *table, qreal available)
    {
        // Edges are rounded from the running sum, so rounding errors do not add up from column to
        // column. Each one is at least 1 twip beyond the one before, because edges must rise: two
        // columns of width 0 get the edges 1 and 2.
        std::vector<int> edges;
        qreal x = 0;
        for (const qreal width : tableColumnWidths(table, available)) {
            x += width;
            edges.push_back(qMax(pxToTwips(x), edges.empty() ? 1 : edges.back() + 1));
        }
        return edges;
    }

    // Builds the words from \trowd to the last \cellx. The cells described here must match, in
    // number and order, the cell ends that writeTable writes for the same row.
    QByteArray rowDefinition(QTextTable *table, int row, const std::vector<int> &edges)
    {
        const QTextTableFormat tf = table->format();
        const int left = pxToTwips(tf.leftMargin());
        QByteArray p = "\\trowd";
        if (left != 0)
            p += "\\trleft" + num(left);
        if (tf.alignment() & Qt::AlignHCenter)
            p += "\\trqc";
        else if (tf.alignment() & Qt::AlignRight)
            p += "\\trqr";
        if (row < tf.headerRowCount())
            p += "\\trhdr";
        // the table's cell padding, also for readers that know only the gap
        const QByteArray pad = num(pxToTwips(qMax<qreal>(0, tf.cellPadding())));
        p += "\\trgaph" + pad + "\\trpaddl" + pad + "\\trpaddt" + pad + "\\trpaddr" + pad
            + "\\trpaddb" + pad + "\\trpaddfl3\\trpaddft3\\trpaddfr3\\trpaddfb3";
        if (tf.cellSpacing() > 0 && !tf.borderCollapse()) {
            // RTF gives the space on each side of a cell, so a spacing of 60 twips is written as
            // 30; the reader doubles \trspdl again.
            const QByteArray half = num(qRound(pxToTwips(tf.cellSpacing()) / 2.0));
            p += "\\trspdl" + half + "\\trspdt" + half + "\\trspdr" + half + "\\trspdb" + half
                + "\\trspdfl3\\trspdft3\\trspdfr3\\trspdfb3";
        }
        // Qt has no row format, so height and keep flags of the row are stored in the format of
        // its first cell.
        const QTextTableCellFormat first = table->cellAt(row, 0).format().toTableCellFormat();
        if (first.boolProperty(Prop::RowKeep))
            p += "\\trkeep";
        if (first.boolProperty(Prop::RowKeepWithNext))
            p += "\\trkeepfollow";
        if (first.hasProperty(Prop::RowHeight))
            p += "\\trrh" + num(first.intProperty(Prop::RowHeight));
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(row, c);
            if (cell.column() != c)
                continue; // inside a cell that spans columns
            // writeTable skips the same filler cells; a difference between the two tests would
            // shift the content into other columns.
            if (isEmptyFiller(cell))
                continue;
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            // cellAt returns the spanning cell for the rows it covers, so a cell that started
            // higher up is written as a continuation, and its first row as the start of the merge.
            if (cell.row() != row)
                p += "\\clvmrg";
            else if (cell.rowSpan() > 1)
                p += "\\clvmgf";
            p += cellProps(format);
            // A spanning cell ends where its last column ends: one that starts in column 1 and
            // spans 2 takes edges[2].
            p += "\\cellx" + num(left + edges[c + cell.columnSpan() - 1]);
        }
        return p;
    }

    // Writes a table row by row. Level 1 uses \cell and \row with the definition ahead of the
    // cells; deeper levels use \nestcell and put the definition after the cells.
    void writeTable(QByteArray &out, QTextTable *table, int level, qreal available)
    {
        const std::vector<int> edges = columnEdges(table, available);
        const char *cellEnd = level > 1 ? "\\nestcell" : "\\cell";
        for (int r = 0; r < table->rows(); ++r) {
            const QByteArray definition = rowDefinition(table, r, edges);
            if (level == 1)
                out += definition + "\n";
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.column() != c || isEmptyFiller(cell))
                    continue;
                // A cell covered from above has a \cellx in this row and so needs an end of its
                // own, with an empty paragraph. Its content was written in the row where it
                // starts.
                if (cell.row() != r) {
                    out += "\\pard" + plain() + "\\intbl\\itap" + num(level) + ' ' + cellEnd + "\n";
                    continue;
                }
                // The width inside the cell is passed on, because a nested table resolves its
                // columns against it.
                writeChildren(out, textChildren(cell.begin()), level, cellEnd,
                    cellContentWidth(table, cell, available));
            }
            // For a nested row the starred group holds the definition and \nestrow. Readers
            // without nested tables skip it and take the \par from \nonesttables instead, so the
            // rows stay on separate lines.
            if (level == 1)
                out += "\\row\n";
            else
                out += "{\\*\\nesttableprops" + definition + "\\nestrow}{\\nonesttables\\par}\n";
        }
    }

    // Held by reference, so the document has to outlive the writer.
    const RichDocument &FDocument;
    const RtfWriter::FieldResults FResults;
    int FShapeCount = 0;
    // The position of an entry is the number written into the text, so entries must not be sorted
    // or removed during a write.
    QStringList FFonts;
    QList<QColor> FColors;
};

} // namespace

// A fresh Writer for each call starts with empty colour and shape numbering, so one result does
// not depend on another.
QByteArray RtfWriter::write(const RichDocument &document, FieldResults results)
{
    return Writer(document, results).write();
}

} // namespace platform::richtext
