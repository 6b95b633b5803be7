/*
 * Turns RTF bytes into the content of a RichDocument, in two stages. Reader::parse takes tokens
 * from the lexer and keeps a stack with one GroupState per open group; the top state decides where
 * words and text go, and its OnClose names the work due when the group ends. Paragraphs and table
 * rows gather in a Story for the body, the header or the footer. Only after a complete parse does
 * readInto pass styles, page setup, variables and stories on, while pictures enter the document
 * during parsing. The entry points at the end also take plain text, HTML files and RTF kept in
 * strings.
 */
#include "platform/richtext/RtfReader.h"

#include "platform/pictures/Metafiles.h"
#include "platform/richtext/RtfParser.h"
#include "platform/richtext/TextWalk.h"
#include "platform/rtl/Cp1252.h"

#include <QStringDecoder>

namespace platform::richtext {

namespace rtfread {

// Runs until the outermost group closes; whatever follows that brace is not read. Damaged input
// leaves through an ERtfError, which readInto uses to take back the pictures added so far.
void Reader::parse()
{
    {
        const RtfLexer::Token open = FLexer.next();
        const RtfLexer::Token rtf
            = open.kind == Kind::GroupStart ? FLexer.next() : RtfLexer::Token();
        if (rtf.kind != Kind::Word || rtf.Name != "rtf")
            throw ERtfError(QStringLiteral("The text is not RTF"));
        // The outermost state is made by hand, since groupStart copies the state above it and
        // there is none yet. Closing it as a Story saves a last paragraph without \par and any
        // table still open.
        GroupState top;
        top.Target = &FBody;
        top.OnClose = Closes::Story;
        FStack.push_back(top);
    }
    bool first = false;
    for (;;) {
        const RtfLexer::Token token = FLexer.next();
        // True only for the token right after an opening brace. The starred destinations, \pn,
        // \pntext and the ignored destinations are recognised only in that place.
        const bool groupFirst = first;
        first = false;
        switch (token.kind) {
        case Kind::End:
            fail(QStringLiteral("the text ends before its last group is closed"));
        case Kind::GroupStart:
            groupStart();
            first = true;
            break;
        case Kind::GroupEnd:
            groupEnd();
            if (FStack.empty())
                return;
            break;
        case Kind::Symbol:
            if (token.Symbol == '*' && groupFirst) {
                if (!starredDestination())
                    return;
                break;
            }
            symbol(token.Symbol);
            break;
        case Kind::Word:
            if (groupFirst && token.Name == "pn") {
                startListNumbering();
                break;
            }
            // The marker is read into the paragraph's runs like other text; groupEnd then measures
            // how much of it there is.
            if (groupFirst && token.Name == "pntext" && state().Target
                && state().Destination == Dest::Text) {
                // the marker as text for readers without lists; dropped for list items
                state().OnClose = Closes::ListText;
                // The paragraph's length before the marker, which groupEnd subtracts from the
                // length after it. With nothing before it and a marker of "1." and a tab, 3 - 0
                // gives 3 marker characters.
                FListTextStart = markerLength(state().Target->Para);
                break;
            }
            if (groupFirst && isIgnoredDestination(token.Name)) {
                skipDestination();
                break;
            }
            word(token);
            break;
        case Kind::Hex: {
            if (state().Destination == Dest::Pict)
                break; // not part of picture data
            text(QString(platform::rtl::Cp1252ToChar(token.Byte)));
            break;
        }
        case Kind::Text:
            if (state().Destination == Dest::Pict) {
                hexPicture(token.Data);
                break;
            }
            {
                QString chars(token.Data.size(), Qt::Uninitialized);
                for (qsizetype i = 0; i < token.Data.size(); ++i)
                    chars[i]
                        = platform::rtl::Cp1252ToChar(static_cast<unsigned char>(token.Data[i]));
                text(chars);
            }
            break;
        case Kind::Binary:
            if (state().Destination == Dest::Pict)
                FPict.Data.append(token.Data.data(), token.Data.size());
            else if (FPendingSkip > 0)
                --FPendingSkip;
            break;
        }
    }
}

// A new group starts as a copy of the enclosing state, so formatting, destination and target carry
// inwards and changes made inside end with the group. OnClose is reset, as otherwise each inner
// group would finish the outer group's work too early.
void Reader::groupStart()
{
    GroupState next = state();
    next.OnClose = Closes::Nothing;
    // Each group directly inside the style sheet is one style. It starts from default formatting,
    // so nothing set outside leaks into the style.
    if (next.Destination == Dest::StyleSheet) {
        next.Destination = Dest::StyleEntry;
        next.OnClose = Closes::StyleEntry;
        next.Chars = CharState();
        next.Par = ParState();
        FStyleName.clear();
        FStyleIndex = 0;
        FStyleIsParagraph = true;
        FStyleCell = CellDef();
    } else if (next.Destination == Dest::DocVar) {
        // The inner groups of a document variable are its parts: the first is read as the name and
        // the second as the value.
        next.Destination = Dest::DocVarPart;
        next.OnClose = Closes::DocVarPart;
        FVarPart.clear();
    }
    // The push can move the stack's storage, so a reference obtained from state() must not be used
    // across it.
    FStack.push_back(std::move(next));
    FPendingSkip = 0;
}

// Finishes what the closing group collected (while it is still the current state), then
// returns to the enclosing group.
void Reader::groupEnd()
{
    GroupState &closing = state();
    switch (closing.OnClose) {
    case Closes::Nothing:
        break;
    // A last paragraph that lacks its \par is kept when it has runs, while an empty one adds
    // nothing. Closing to level 0 then moves unfinished tables into the story's items.
    case Closes::Story: {
        Story &story = *closing.Target;
        if (!story.Para.Runs.empty())
            endParagraph(closing.Par.Itap);
        closeLevels(story, 0);
        break;
    }
    case Closes::StyleEntry:
        finishStyleEntry();
        break;
    case Closes::Pict:
        finishPicture();
        break;
    case Closes::Field:
        // Chars.Field counts from 1 so that 0 can mean no field; the vector counts from 0.
        finishField(closing.Chars.Field - 1);
        break;
    case Closes::DocVarPart:
        FVarParts.append(FVarPart);
        FVarPart.clear();
        break;
    case Closes::DocVar:
        // A variable without a second part gets an empty value, since value(1) returns an empty
        // string when the entry is absent.
        if (!FVarParts.isEmpty())
            FVariables.append({ FVarParts.value(0), FVarParts.value(1) });
        FVarParts.clear();
        break;
    case Closes::ListText:
        if (closing.Target && FListTextStart >= 0)
            closing.Target->Para.MarkerChars = markerLength(closing.Target->Para) - FListTextStart;
        // -1 says that no marker is being measured.
        FListTextStart = -1;
        break;
    case Closes::ShapeProp:
        finishShapeProperty();
        break;
    case Closes::Shape:
        finishShape();
        break;
    case Closes::DefaultChars:
        // Only a size given in the group replaces the default. The cached character format is
        // dropped because it may have been made with the former default.
        if (closing.Chars.Set & cbSize)
            FDefaultHalfPoints = closing.Chars.HalfPoints;
        FHasCache = false;
        break;
    }
    FStack.pop_back();
    FPendingSkip = 0;
}

void Reader::skipDestination()
{
    if (FStack.size() <= 1)
        fail(QStringLiteral("a destination word in the document's outermost group"));
    // skipGroup also consumes the closing brace, so no GroupEnd token will reach parse for this
    // group and groupEnd has to be called here. A GroupState reference taken earlier is dead
    // afterwards, which is why callers leave at once.
    FLexer.skipGroup();
    groupEnd();
}

// After "{\*": a destination we know, or the group is skipped. Returns false when the
// skipped group was the outermost one.
bool Reader::starredDestination()
{
    // This token is taken straight from the lexer, so parse never sees it; each path below must
    // deal with it fully.
    const RtfLexer::Token token = FLexer.next();
    if (token.kind == Kind::Word) {
        const QByteArrayView name = token.Name;
        GroupState &s = state();
        if (name == "docvar") {
            s.Destination = Dest::DocVar;
            s.OnClose = Closes::DocVar;
            FVarParts.clear();
            return true;
        }
        if (name == "fldinst") {
            s.Destination = Dest::FieldInst;
            return true;
        }
        // The group changes nothing in the state; a {\pict} inside it is read as usual.
        if (name == "shppict")
            return true;
        // Without an enclosing {\shp} there is no shape to fill, so the word falls through and the
        // whole group is skipped.
        if (name == "shpinst" && FInShape) {
            s.Destination = Dest::Shape;
            return true;
        }
        if (name == "nesttableprops") {
            s.InNestProps = true;
            return true;
        }
        if (name == "clbgpict") {
            s.CellPicture = true;
            return true;
        }
        if (name == "cellfmt") {
            s.Cells = CellTarget::Style;
            return true;
        }
        if (name == "pn") {
            startListNumbering();
            return true;
        }
        // StyleEntry lets word() go on to charWord, so the default formatting is read into Chars,
        // and groupEnd takes the size from there. The null Target keeps the group out of every
        // story.
        if (name == "defchp") {
            s.OnClose = Closes::DefaultChars;
            s.Chars = CharState();
            s.Destination = Dest::StyleEntry; // collects nothing: no text is expected
            s.Target = nullptr;
            return true;
        }
    }
    // For "{\*}" the closing brace has just been read, so only the state remains to be removed.
    if (token.kind == Kind::GroupEnd) {
        FStack.pop_back();
        return !FStack.empty();
    }
    // With "{\*{" a second group is already open in the lexer. It is skipped first, and the skip
    // below then ends the starred group itself.
    if (token.kind == Kind::GroupStart) {
        FLexer.skipGroup();
    }
    FLexer.skipGroup();
    FStack.pop_back();
    FPendingSkip = 0;
    return !FStack.empty();
}

// Changes the current group's state in place, so the new destination holds from this word to the
// closing brace and for the groups inside. A word that matches nothing is ignored and its group's
// text is read as before.
void Reader::destinationWord(const RtfLexer::Token &token)
{
    const QByteArrayView name = token.Name;
    GroupState &s = state();
    // Character formats are built from these tables, so one cached before they change must not be
    // used again.
    if (name == "fonttbl" || name == "colortbl" || name == "stylesheet")
        FHasCache = false;
    if (name == "fonttbl") {
        s.Destination = Dest::FontTable;
        FFontName.clear();
    } else if (name == "colortbl") {
        s.Destination = Dest::ColorTable;
        FColors.clear();
        FRed = -1;
    } else if (name == "stylesheet") {
        s.Destination = Dest::StyleSheet;
    } else if (name == "pict") {
        // FPict holds a single picture, so one nested inside another would overwrite the half-read
        // outer one.
        if (FInPict) {
            skipDestination();
            return;
        }
        s.Destination = Dest::Pict;
        s.OnClose = Closes::Pict;
        FPict = PictState();
        FInPict = true;
    } else if (name == "shp") {
        // FShape likewise holds one shape at a time. A shape inside a shape or a picture is
        // skipped with everything in it.
        if (FInShape || FInPict) {
            skipDestination();
            return;
        }
        FShape = ShapeState();
        FInShape = true;
        s.OnClose = Closes::Shape;
    } else if (name == "shprslt") {
        // the picture again for readers without shapes
        if (FInShape && FShape.HasPicture)
            skipDestination();
    } else if (name == "field") {
        FFields.push_back(FieldInfo());
        // The new size is the index plus 1. The instruction and result groups inherit this number
        // with Chars, which is how their text finds its field; a field nested in the result gets
        // its own number.
        s.Chars.Field = int(FFields.size());
        s.OnClose = Closes::Field;
    } else if (name == "fldinst") {
        s.Destination = Dest::FieldInst;
    } else if (name == "fldrslt") {
        s.Destination = Dest::Text;
    } else if (name == "header" || name == "headerr" || name == "footer" || name == "footerr") {
        const bool isHeader = name.startsWith("header");
        bool &seen = isHeader ? FHasHeader : FHasFooter;
        // The first header and the first footer win, whichever word of the pair opens them. Later
        // ones, and those not opened from the body, are skipped.
        if (seen || s.Target != &FBody) {
            skipDestination();
            return;
        }
        seen = true;
        s.Target = isHeader ? &FHeader : &FFooter;
        s.OnClose = Closes::Story;
        s.Destination = Dest::Text;
    }
}

// The order of the checks matters. Unicode characters and their fallback come first because they
// may occur in any destination; then destinations with words of their own take theirs, then come
// the formatting words, and last the words that produce text or open a destination.
void Reader::word(const RtfLexer::Token &token)
{
    const QByteArrayView name = token.Name;
    const bool has = token.HasParam;
    const int param = token.Param;
    GroupState &s = state();

    // The parameter is a signed 16-bit number, so characters from U+8000 are written as negatives:
    // -3913 & 0xFFFF is 61623, which is U+F0B7. The pending skip is cleared first, as text() would
    // otherwise drop this character as fallback of the one before.
    if (name == "u" && has) {
        FPendingSkip = 0;
        text(QString(QChar(static_cast<char16_t>(param & 0xFFFF))));
        FPendingSkip = s.UnicodeSkip;
        return;
    }
    // A whole control word counts as one fallback character and has no other effect.
    if (FPendingSkip > 0) {
        --FPendingSkip;
        return;
    }
    if (name == "uc") {
        s.UnicodeSkip = qBound(0, param, 16);
        return;
    }

    // Destinations that return here never see formatting or text words. Only StyleEntry and Text
    // go on below.
    switch (s.Destination) {
    case Dest::FontTable:
        if (name == "f")
            FFontIndex = param;
        return;
    case Dest::ColorTable:
        if (name == "red")
            FRed = qBound(0, param, 255);
        else if (name == "green")
            FGreen = qBound(0, param, 255);
        else if (name == "blue")
            FBlue = qBound(0, param, 255);
        return;
    case Dest::StyleSheet:
        return;
    case Dest::Pict:
        pictWord(name, has, param);
        return;
    case Dest::DocVar:
    case Dest::DocVarPart:
    case Dest::FieldInst:
        // In these groups only the characters matter, which text() collects.
        return;
    case Dest::Shape:
    case Dest::ShapeProp:
    case Dest::ShapePropName:
    case Dest::ShapePropValue:
        shapeWord(token);
        return;
    case Dest::ListNumbering:
    case Dest::ListTextBefore:
    case Dest::ListTextAfter:
        listWord(name, param);
        return;
    case Dest::StyleEntry:
    case Dest::Text:
        break;
    }

    // Inside the style sheet the number names the style being defined; in text it refers to one.
    if (name == "s") {
        if (s.Destination == Dest::StyleEntry)
            FStyleIndex = param;
        else
            s.Par.Style = param;
        return;
    }
    // Character, section and table styles are marked here so that finishStyleEntry leaves them
    // out.
    if (s.Destination == Dest::StyleEntry
        && (name == "cs" || name == "ds" || name == "ts" || name == "tsrowd")) {
        FStyleIsParagraph = false;
        return;
    }
    // The first handler that returns true has taken the word, and the ones after it are not asked.
    if (charWord(name, has, param) || parWord(name, has, param) || borderWord(name, has, param)
        || rowWord(name, has, param) || pageWord(name, has, param))
        return;

    // Past this point Target is not null. endParagraph, endCell, endRow and pageBreak use it
    // without a check of their own, so they must not be called from above.
    if (s.Destination != Dest::Text || !s.Target) {
        destinationWord(token);
        return;
    }
    if (name == "par") {
        // The nesting level comes from \itap; 0 puts the paragraph outside all tables.
        endParagraph(s.Par.Itap);
    } else if (name == "line") {
        text(QString(QChar::LineSeparator));
    } else if (name == "tab") {
        text(QStringLiteral("\t"));
    } else if (name == "cell" || name == "nestcell") {
        // A cell needs a level of at least 1, because endCell uses Levels[level - 1]. Without
        // \itap the cell belongs to the outermost table.
        endCell(qMax(1, s.Par.Itap));
    } else if (name == "row") {
        endRow(1);
    } else if (name == "nestrow") {
        // Level 1 rows end with \row, so a nested row lies at level 2 or deeper.
        endRow(qMax(2, s.Par.Itap));
    } else if (name == "page" || name == "sect") {
        // A section end is treated as a page break.
        pageBreak();
    } else if (const QChar ch = namedCharacter(name); !ch.isNull()) {
        text(QString(ch));
    } else {
        destinationWord(token);
    }
}

void Reader::symbol(char c)
{
    switch (c) {
    case '\\':
    case '{':
    case '}':
        text(QString(QLatin1Char(c)));
        break;
    case '~':
        text(QString(QChar::Nbsp));
        break;
    case '-':
        text(QString(QChar(0x00AD)));
        break;
    case '_':
        text(QString(QChar(0x2011)));
        break;
    default:
        if (FPendingSkip > 0)
            --FPendingSkip;
        break;
    }
}

// Every character of the input passes through here and goes where the current destination wants
// it. One text may arrive in several calls, so names, instructions and values are appended to, not
// assigned.
void Reader::text(const QString &input)
{
    QString chars = input;
    if (FPendingSkip > 0) {
        const int n = int(qMin<qsizetype>(FPendingSkip, chars.size()));
        chars.remove(0, n);
        FPendingSkip -= n;
    }
    if (chars.isEmpty())
        return;
    GroupState &s = state();
    switch (s.Destination) {
    case Dest::Text:
        if (s.Target)
            addRunText(chars);
        break;
    case Dest::FontTable:
        // A semicolon ends each font name, and the number from the last \f is its key.
        for (QChar ch : chars) {
            if (ch == u';') {
                FFonts.insert(FFontIndex, FFontName.trimmed());
                FFontName.clear();
            } else {
                FFontName += ch;
            }
        }
        break;
    case Dest::ColorTable:
        for (QChar ch : chars) {
            if (ch != u';')
                continue;
            // An entry without \red is the automatic colour and becomes an invalid QColor.
            // ";\red255\green0\blue0;" thus gives index 0 automatic and index 1 red. The entry is
            // added even when empty, since text refers to colours by position.
            FColors.append(FRed < 0 ? QColor() : QColor(FRed, FGreen, FBlue));
            FRed = -1;
            FGreen = FBlue = 0;
        }
        break;
    case Dest::StyleEntry:
        FStyleName += chars;
        break;
    case Dest::FieldInst:
        if (s.Chars.Field > 0)
            FFields[s.Chars.Field - 1].Instruction += chars;
        break;
    case Dest::DocVarPart:
        FVarPart += chars;
        break;
    case Dest::ListTextBefore:
    case Dest::ListTextAfter:
        // The text belongs to the list of the group that holds the {\pn}, found through
        // FListOwner, and not to any paragraph.
        if (FListOwner < FStack.size() && FStack[FListOwner].Par.List) {
            QTextListFormat &list = *FStack[FListOwner].Par.List;
            // The style read so far decides whether the text is a bullet or a part of the number,
            // so the style word has to come before the text. Without one the list is still
            // ListDisc from startListNumbering, and the text counts as a bullet.
            const int style = list.style();
            if (style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
                || style == QTextListFormat::ListSquare) {
                // the bullet character: o for circles, a section sign (Wingdings) for squares
                const QChar bullet = chars.trimmed().isEmpty() ? QChar() : chars.trimmed()[0];
                list.setStyle(bullet == u'o'                         ? QTextListFormat::ListCircle
                        : bullet == u'\u00A7' || bullet == u'\u25AA' ? QTextListFormat::ListSquare
                                                                     : QTextListFormat::ListDisc);
            } else if (s.Destination == Dest::ListTextBefore) {
                list.setNumberPrefix(list.numberPrefix() + chars);
            } else {
                list.setNumberSuffix(list.numberSuffix() + chars);
            }
        }
        break;
    case Dest::ShapePropName:
        FShape.PropName += chars;
        break;
    case Dest::ShapePropValue:
        FShape.PropValue += chars;
        break;
    case Dest::StyleSheet:
    case Dest::DocVar:
    case Dest::Pict:
    case Dest::ListNumbering:
    case Dest::Shape:
    case Dest::ShapeProp:
        break;
    }
}

void Reader::hexPicture(QByteArrayView data)
{
    for (char c : data) {
        if (c == ' ' || c == '\t')
            continue;
        const int v = hexValue(c);
        if (v < 0)
            fail(QStringLiteral("bad hexadecimal data in a picture"));
        if (FPict.HighNibble < 0) {
            FPict.HighNibble = v;
        } else {
            FPict.Data.append(char(FPict.HighNibble * 16 + v));
            FPict.HighNibble = -1;
        }
    }
}

void Reader::addRunText(const QString &chars)
{
    GroupState &s = state();
    Paragraph &para = s.Target->Para;
    const QTextCharFormat format = charFormat(s.Chars, false);
    // finishField adds text of its own only to a field that has shown none.
    if (s.Chars.Field > 0)
        FFields[s.Chars.Field - 1].HasResult = true;
    // Text of equal format joins the last run, so that a sentence split into many tokens stays one
    // run. A picture run is not extended, because its Text has to stay empty.
    if (!para.Runs.empty() && para.Runs.back().Image.isEmpty()
        && para.Runs.back().Format == format) {
        para.Runs.back().Text += chars;
        return;
    }
    Run run;
    run.Text = chars;
    run.Format = format;
    para.Runs.push_back(std::move(run));
}

void Reader::finishPicture()
{
    // Cleared before any early return; otherwise a picture that cannot be used would make
    // destinationWord skip all later ones.
    FInPict = false;
    GroupState &s = state();
    // of the other kinds, Windows metafiles (\wmetafile, \emfblip) are drawn
    const bool metafile = FPict.Type == PictState::Other
        && platform::pictures::MetafileKind(FPict.Data) != platform::pictures::TMetafileKind::None;
    if (FPict.Type != PictState::Png && FPict.Type != PictState::Jpeg && !metafile)
        return;
    // the shown size in twips: the goal, else the picture's own size (twips)
    auto shown = [](int goal, qint64 natural, int scale) {
        // A goal of 2880 twips at a scale of 50 percent gives 1440, one inch. The product is
        // formed in 64 bits and then bounded, so extreme values in the input cannot overflow the
        // int result or make it zero.
        const qint64 base = goal > 0 ? goal : natural;
        return int(qBound(qint64(1), base * qBound(1, scale, 10000) / 100, qint64(10000000)));
    };
    QString name;
    int w = 0, h = 0;
    if (metafile) {
        // a metafile's own size is in hundredths of a millimetre; it is drawn at twice the
        // screen's resolution for its shown size, its longer side at most MaxMetafileSide
        if ((FPict.GoalW <= 0 && FPict.PicW <= 0) || (FPict.GoalH <= 0 && FPict.PicH <= 0))
            return;
        // 2540 hundredths of a millimetre are one inch, or 1440 twips: a width of 5080 becomes
        // 2880.
        w = shown(FPict.GoalW, qint64(qMax(FPict.PicW, 0)) * 1440 / 2540, FPict.ScaleX);
        h = shown(FPict.GoalH, qint64(qMax(FPict.PicH, 0)) * 1440 / 2540, FPict.ScaleY);
        constexpr qint64 MaxMetafileSide = 4096;
        // At 15 twips per pixel, 2880 x 1440 twips are drawn as 384 x 192 pixels. A longer side of
        // 43200 twips would need 5760 pixels, so both sides shrink by 4096 / 5760 and the
        // proportions hold.
        const qint64 longer = qMax(w, h) * 2 / 15;
        const double reduce = longer > MaxMetafileSide ? double(MaxMetafileSide) / longer : 1.0;
        const QSize pixels(qMax(1, int(w * 2 / 15 * reduce)), qMax(1, int(h * 2 / 15 * reduce)));
        name = FDocument.addImage(platform::pictures::RenderMetafile(FPict.Data, pixels));
        if (name.isEmpty())
            return;
    } else {
        name = FDocument.addImage(FPict.Data);
        // An empty name means that the document took no picture, and nothing is added to the text.
        if (name.isEmpty())
            return;
        const QImage image = FDocument.image(name);
        // Without a goal, pixels count as 15 twips each, so a picture 200 pixels wide is shown at
        // 3000 twips. The size in the RTF goes before the decoded one.
        w = shown(
            FPict.GoalW, qint64(FPict.PicW > 0 ? FPict.PicW : image.width()) * 15, FPict.ScaleX);
        h = shown(
            FPict.GoalH, qint64(FPict.PicH > 0 ? FPict.PicH : image.height()) * 15, FPict.ScaleY);
    }
    // A cell background goes into the cell definition being collected and leaves no run in the
    // text. A mode already set on the cell is kept.
    if (s.CellPicture) {
        QTextTableCellFormat &cell = cellDef().Format;
        cell.setProperty(Prop::CellBackgroundImage, name);
        if (!cell.hasProperty(Prop::CellBackgroundMode))
            cell.setProperty(Prop::CellBackgroundMode, 144);
        return;
    }
    if (!s.Target)
        return;
    // Lets destinationWord skip the \shprslt copy, which would show the same picture twice.
    if (FInShape)
        FShape.HasPicture = true;
    Run run;
    run.Image = name;
    run.Width = w;
    run.Height = h;
    run.Format = charFormat(s.Chars, false);
    s.Target->Para.Runs.push_back(std::move(run));
}

namespace {

// One argument of a field instruction: a quoted text (with \" and \\ standing for a quote
// and a backslash) or a single word. A word that starts with a backslash is a switch.
struct InstructionPart
{
    QString Text;
    bool Quoted = false;

    bool isSwitch(QStringView name) const
    {
        // The lengths must agree, so "\l" matches the switch l but "\lang" does not. Quoted text
        // is never a switch, even with a backslash in front.
        return !Quoted && Text.size() == name.size() + 1 && Text.startsWith(u'\\')
            && QStringView(Text).mid(1).compare(name, Qt::CaseInsensitive) == 0;
    }
};

// HYPERLINK "a b" \l "x" gives four parts: the word, the quoted text with its space, the switch
// and its quoted argument.
QList<InstructionPart> instructionParts(QStringView text)
{
    QList<InstructionPart> parts;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        InstructionPart part;
        if (text[i] == u'"') {
            part.Quoted = true;
            for (++i; i < text.size() && text[i] != u'"'; ++i) {
                // Only a backslash before a quote or another backslash is dropped; any other stays
                // in the text.
                if (text[i] == u'\\' && i + 1 < text.size()
                    && (text[i + 1] == u'"' || text[i + 1] == u'\\'))
                    ++i;
                part.Text += text[i];
            }
            // When the quote is never closed, this moves one past the end, which the loop's
            // condition allows for.
            ++i; // the closing quote
        } else {
            const qsizetype start = i;
            while (i < text.size() && !text[i].isSpace())
                ++i;
            part.Text = text.mid(start, i - start).toString();
        }
        parts.append(part);
    }
    return parts;
}

// The address of a hyperlink field: its target, with the place in it (\l) as the fragment;
// a link to a place in the document itself is the fragment alone. The tooltip (\o) and the
// window (\t) are not part of the address.
QString hyperlinkAddress(const QList<InstructionPart> &parts)
{
    QString target, place;
    // Part 0 is the field's own name.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const InstructionPart &part = parts[i];
        if (part.isSwitch(u"l")) {
            if (i + 1 < parts.size())
                place = parts[++i].Text;
        } else if (part.isSwitch(u"o") || part.isSwitch(u"t")) {
            // Steps over the switch's argument, which would otherwise be taken for the target.
            ++i;
        } else if (!part.Quoted && part.Text.startsWith(u'\\')) {
            continue; // \m, \n, \h: no argument
        } else if (target.isEmpty()) {
            target = part.Text;
        }
    }
    // The target "page.htm" with the place "top" gives "page.htm#top".
    return place.isEmpty() ? target : target + u'#' + place;
}

} // namespace

// The first part selects the kind, in upper or lower case. A variable or merge field without a
// name stays unknown, so that only its result text is shown.
FieldInstruction parseInstruction(const QString &instruction)
{
    FieldInstruction field;
    const QList<InstructionPart> parts = instructionParts(instruction);
    if (parts.isEmpty() || parts.first().Quoted)
        return field;
    const QString head = parts.first().Text.toUpper();
    const QString argument = parts.value(1).Text;
    if (head == u"PAGE") {
        field.Kind = FieldKind::PageNumber;
    } else if (head == u"NUMPAGES") {
        field.Kind = FieldKind::PageCount;
    } else if (head == u"DOCVARIABLE" && !argument.isEmpty()) {
        field.Kind = FieldKind::Variable;
        field.Name = argument;
    } else if (head == u"MERGEFIELD" && !argument.isEmpty()) {
        field.Kind = FieldKind::TextObject;
        field.Name = argument;
    } else if (head == u"HYPERLINK") {
        field.Href = hyperlinkAddress(parts);
    }
    return field;
}

const FieldInstruction &Reader::fieldInstruction(int index)
{
    // The reference returned points into FFields, and the next \field may move that storage, so it
    // must not be kept.
    FieldInfo &field = FFields[index];
    if (!field.Parsed.known())
        field.Parsed = parseInstruction(field.Instruction);
    return field.Parsed;
}

void Reader::finishField(int index)
{
    if (index < 0 || index >= int(FFields.size()))
        return;
    const FieldInstruction &field = fieldInstruction(index);
    // When the field has shown a result, its runs exist already. The group being closed is still
    // the current state here, so the new run lands where the field stood.
    if (!field.known() || FFields[index].HasResult || !state().Target
        || state().Destination != Dest::Text)
        return;
    // a field without a shown result still needs a run to carry it; a hyperlink shows its
    // address
    CharState chars = state().Chars;
    chars.Field = index + 1;
    Run run;
    // Page fields get "1", a field with a name shows the name, and a link shows its address.
    run.Text = field.Kind == FieldKind::PageNumber || field.Kind == FieldKind::PageCount
        ? QStringLiteral("1")
        : field.Kind == FieldKind::None ? field.Href
                                        : field.Name;
    run.Format = charFormat(chars, false);
    state().Target->Para.Runs.push_back(std::move(run));
}

// The entry's text is its name with a closing semicolon, "Heading 1;" for example, while its
// formats come from the state of the closing group. Entries without a name are dropped, and one
// without \s has the number 0 from groupStart.
void Reader::finishStyleEntry()
{
    const GroupState &s = state();
    QString name = FStyleName.trimmed();
    if (name.endsWith(u';'))
        name.chop(1);
    name = name.trimmed();
    if (FStyleIsParagraph && !name.isEmpty()) {
        TParagraphStyle style;
        style.Name = name;
        style.BlockFormat = blockFormat(s.Par, true);
        style.CharFormat = charFormat(s.Chars, true);
        style.CellFormat = FStyleCell.Format;
        FStyleNames.insert(FStyleIndex, name);
        FStyles.append(style);
    }
}

// A picture counts as one character. dropMarker counts in the same way, and the two must agree or
// it would cut into the item's text.
int Reader::markerLength(const Paragraph &para)
{
    int length = 0;
    for (const Run &run : para.Runs)
        length += int(run.Text.size()) + (run.Image.isEmpty() ? 0 : 1);
    return length;
}

// Takes the marker text of a list item (its {\pntext}) off the start of its runs.
void Reader::dropMarker(Paragraph &para)
{
    int left = para.MarkerChars;
    auto run = para.Runs.begin();
    while (left > 0 && run != para.Runs.end()) {
        const int size = run->Image.isEmpty() ? int(run->Text.size()) : 1;
        // The marker may be runs of its own or joined with the text. With 3 marker characters, a
        // run of "1." and a tab is erased whole, while a run that goes on with "Text" loses its
        // first three characters. A picture has size 1, so it never reaches the else branch.
        if (size <= left) {
            left -= size;
            run = para.Runs.erase(run);
        } else {
            run->Text.remove(0, left);
            left = 0;
        }
    }
    para.MarkerChars = 0;
}

// {\pn ...}: the current group describes the list item its parent group's paragraph is.
void Reader::startListNumbering()
{
    if (FStack.size() < 2)
        fail(QStringLiteral("list numbering outside a paragraph"));
    // The top of the stack is the \pn group itself and the one below it holds the paragraph. The
    // list is stored there because it has to outlive this group.
    FListOwner = FStack.size() - 2;
    QTextListFormat list;
    list.setStyle(QTextListFormat::ListDisc);
    list.setIndent(1);
    FStack[FListOwner].Par.List = list;
    state().Destination = Dest::ListNumbering;
    // Keeps the text of the group out of the paragraph.
    state().Target = nullptr;
}

void Reader::listWord(QByteArrayView name, int param)
{
    // The owner may have closed or lost its list in the meantime.
    if (FListOwner >= FStack.size() || !FStack[FListOwner].Par.List)
        return;
    QTextListFormat &list = *FStack[FListOwner].Par.List;
    struct Style
    {
        const char *word;
        QTextListFormat::Style style;
    };
    static const Style styles[] = {
        { "pnlvlblt", QTextListFormat::ListDisc },
        { "pnlvlbody", QTextListFormat::ListDecimal },
        { "pndec", QTextListFormat::ListDecimal },
        { "pnlcltr", QTextListFormat::ListLowerAlpha },
        { "pnucltr", QTextListFormat::ListUpperAlpha },
        { "pnlcrm", QTextListFormat::ListLowerRoman },
        { "pnucrm", QTextListFormat::ListUpperRoman },
    };
    for (const Style &style : styles) {
        if (name == QByteArrayView(style.word)) {
            list.setStyle(style.style);
            return;
        }
    }
    if (name == "pntxtb") {
        // Switches the group the word stands in, whose characters text() then adds to the list
        // format.
        state().Destination = Dest::ListTextBefore;
    } else if (name == "pntxta") {
        state().Destination = Dest::ListTextAfter;
    } else if (name == "pnlvl") {
        // A provisional value: endParagraph sets the indent again from the paragraph's left
        // indent.
        list.setIndent(qBound(1, param, 9));
    }
}

// Levels[0] is the outermost table. Adding a level can move the others, so references to a Level
// must be taken after this call.
void Reader::openLevels(Story &story, int level)
{
    while (int(story.Levels.size()) < level)
        story.Levels.emplace_back();
}

// Closes the tables deeper than `level`: each goes into the cell (or story) around it.
void Reader::closeLevels(Story &story, int level)
{
    // Works from the deepest level outwards. With three levels open and level 1 asked for, the
    // third table goes into the second's current cell, and the second table then into the first's.
    while (int(story.Levels.size()) > level) {
        // Taken before the level is removed, because rowDef needs the depth of the table being
        // closed.
        const int depth = int(story.Levels.size());
        Level closing = std::move(story.Levels.back());
        story.Levels.pop_back();
        // Content without its \cell, and cells without their \row, still become the last cell and
        // the last row, so no text is lost.
        if (!closing.Current.Items.empty())
            closing.RowCells.push_back(std::move(closing.Current));
        if (!closing.RowCells.empty()) {
            Row row;
            row.Cells = std::move(closing.RowCells);
            row.Def = rowDef(depth);
            closing.Tab.Rows.push_back(std::move(row));
        }
        // A level that never received a cell leaves no empty table behind.
        if (closing.Tab.Rows.empty())
            continue;
        Item item;
        item.Tab = std::make_unique<Table>(std::move(closing.Tab));
        if (story.Levels.empty())
            story.Items.push_back(std::move(item));
        else
            story.Levels.back().Current.Items.push_back(std::move(item));
    }
}

// Moves the collected runs into an item, using the formats in force at the end of the paragraph,
// and files it at the given table depth. An empty paragraph is kept too.
void Reader::endParagraph(int level)
{
    GroupState &s = state();
    Story &story = *s.Target;
    Item item;
    item.Para = std::make_unique<Paragraph>(std::move(story.Para));
    // A moved-from Paragraph has no dependable content, so the next one starts from a fresh
    // object.
    story.Para = Paragraph();
    item.Para->Format = blockFormat(s.Par, false);
    item.Para->MarkFormat = charFormat(s.Chars, false);
    if (s.Par.List) {
        dropMarker(*item.Para);
        item.Para->List = s.Par.List;
        // the list's indentation is part of the paragraph's left indent in RTF
        const int step = pxToTwips(FDocument.body()->indentWidth());
        const int left = s.Par.Set & pbLeft ? s.Par.Left : 0;
        // With a step of 600 twips, a left indent of 1300 gives list indent 2 and leaves 100 on
        // the paragraph. A left indent of 300 gives 0, raised to 1, and nothing is left over.
        const int indent = qBound(1, step > 0 ? left / step : 1, 9);
        item.Para->List->setIndent(indent);
        if (left - indent * step > 0)
            setAttr(item.Para->Format, ParAttr::IndentLeft, left - indent * step);
        else
            delAttr(item.Para->Format, ParAttr::IndentLeft);
        if ((s.Par.Set & pbFirst) && s.Par.First < 0)
            delAttr(item.Para->Format, ParAttr::IndentFirst); // the marker hangs left
    }
    // typing at the end of the paragraph makes no field and no link
    clearField(item.Para->MarkFormat);
    item.Para->MarkFormat.clearProperty(QTextFormat::IsAnchor);
    item.Para->MarkFormat.clearProperty(QTextFormat::AnchorHref);
    // The break waits for the next paragraph of the same story, since Qt keeps page breaks in the
    // block format.
    if (story.PageBreakPending) {
        item.Para->Format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        story.PageBreakPending = false;
    }
    if (level <= 0) {
        // Closing the tables first puts them before this paragraph in the story.
        closeLevels(story, 0);
        story.Items.push_back(std::move(item));
        return;
    }
    // After both calls exactly `level` levels are open. A deeper table that has just ended goes
    // into the current cell first, and the paragraph follows it.
    openLevels(story, level);
    closeLevels(story, level);
    story.Levels[level - 1].Current.Items.push_back(std::move(item));
}

void Reader::endCell(int level)
{
    Story &story = *state().Target;
    // Called even when there is no text, so each cell ended here holds at least one paragraph. It
    // also opens the level, so the reference below may only be taken afterwards.
    endParagraph(level);
    Level &l = story.Levels[level - 1];
    l.RowCells.push_back(std::move(l.Current));
    l.Current = Cell();
}

void Reader::endRow(int level)
{
    Story &story = *state().Target;
    // Text after the last \cell counts as one more cell of the row.
    if (!story.Para.Runs.empty())
        endParagraph(level);
    openLevels(story, level);
    closeLevels(story, level);
    Level &l = story.Levels[level - 1];
    if (!l.Current.Items.empty()) {
        l.RowCells.push_back(std::move(l.Current));
        l.Current = Cell();
    }
    Row row;
    row.Cells = std::move(l.RowCells);
    l.RowCells.clear();
    // Copied, so the same definition can serve a following row that brings none of its own.
    row.Def = rowDef(level);
    // These attributes wait for a \cellx that never came and are no part of the finished row.
    row.Def.Pending = CellDef();
    if (!row.Cells.empty())
        l.Tab.Rows.push_back(std::move(row));
}

void Reader::pageBreak()
{
    Story &story = *state().Target;
    if (!story.Para.Runs.empty())
        endParagraph(state().Par.Itap);
    // Only a flag, so two breaks with nothing between them count as one.
    story.PageBreakPending = true;
}

} // namespace rtfread

namespace {

using namespace rtfmodel;

// Without `insertAt` the parsed text becomes the whole document; with it only the body's content
// and new styles are taken over. Nothing is built before parse has returned, so failing input
// leaves the text at the cursor as it was.
void readInto(RichDocument &document, QByteArrayView rtf, QTextCursor *insertAt)
{
    rtfread::Reader reader(document, rtf);
    const qsizetype picturesBefore = document.imageNames().size();
    try {
        reader.parse();
    } catch (...) {
        // nothing of damaged text stays behind, not even its pictures
        // (new pictures come after the ones the document had)
        const QStringList names = document.imageNames();
        for (qsizetype i = picturesBefore; i < names.size(); ++i)
            document.removeImage(names[i]);
        throw;
    }
    for (const TParagraphStyle &style : reader.styles()) {
        // When inserting, a style the document already has under that name wins over the one in
        // the text.
        if (!insertAt || !document.style(style.Name))
            document.defineStyle(style);
    }
    if (insertAt) {
        // Header, footer, page setup and variables of inserted text are left aside, as they
        // describe a whole document.
        buildItems(
            document, *insertAt, reader.body().Items, true, true, startsCell(insertAt->block()));
        return;
    }
    if (reader.page().Any)
        document.setPageSetup(reader.page().Setup);
    for (const auto &[name, value] : reader.variables())
        document.setVariable(name, value);
    auto build = [&document](QTextDocument *target, const std::vector<Item> &items) {
        const bool undo = target->isUndoRedoEnabled();
        // Switching undo off also clears Qt's undo stack, so reading a document is not a step the
        // user can take back. The former setting returns after the build.
        target->setUndoRedoEnabled(false);
        QTextCursor cursor(target);
        cursor.beginEditBlock();
        buildItems(document, cursor, items, true, true);
        cursor.endEditBlock();
        target->setUndoRedoEnabled(undo);
    };
    build(document.body(), reader.body().Items);
    build(document.header(), reader.header().Items);
    build(document.footer(), reader.footer().Items);
}

} // namespace

void RtfReader::read(RichDocument &document, QByteArrayView rtf)
{
    // The old content goes before parsing starts, so a failed read leaves an empty document.
    document.clear();
    readInto(document, rtf, nullptr);
}

void RtfReader::insert(RichDocument &document, QTextCursor &cursor, QByteArrayView rtf)
{
    readInto(document, rtf, &cursor);
}

QByteArray RtfReader::storedBytes(const QString &stored)
{
    QByteArray bytes;
    bytes.reserve(stored.size());
    for (const QChar ch : stored) {
        if (ch.unicode() < 0x80) {
            bytes.append(char(ch.unicode()));
            continue;
        }
        const char byte = platform::rtl::CharToCp1252(ch);
        // A '?' here can only mean that the character has no byte, since a real question mark is
        // ASCII and was handled above.
        if (byte != '?') {
            bytes.append(byte);
            continue;
        }
        // \u takes a signed 16-bit number; the '?' is what readers without Unicode show.
        bytes.append("\\u");
        bytes.append(QByteArray::number(int(int16_t(ch.unicode()))));
        bytes.append('?');
    }
    return bytes;
}

namespace {

QByteArrayView withoutLeadingSpace(QByteArrayView bytes)
{
    qsizetype start = 0;
    while (start < bytes.size()
        && (bytes[start] == ' ' || bytes[start] == '\t' || bytes[start] == '\r'
            || bytes[start] == '\n'))
        ++start;
    return bytes.sliced(start);
}

// Plain text at the cursor: one paragraph per line, the cursor's formats kept.
void insertPlainLines(QTextCursor &cursor, const QString &text)
{
    QString lines = text;
    // Pairs are replaced first, as the next step would otherwise turn each into two line ends.
    // "a\r\nb\rc" becomes three paragraphs.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList parts = lines.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(parts.at(i));
    }
}

bool looksLikeHtml(QByteArrayView bytes)
{
    // Only the first 1024 bytes are copied and searched, in lower case so that tags match however
    // they are written.
    const QByteArray head
        = bytes.first(qMin<qsizetype>(bytes.size(), 1024)).toByteArray().toLower();
    return head.startsWith("<!doctype html") || head.startsWith("<html") || head.contains("<html")
        || head.contains("<body");
}

// A byte order mark decides first. Without one the text counts as UTF-8 if it decodes without
// error, and otherwise as code page 1252, which is tried last because it has no such test. A byte
// E9 before an ASCII letter is invalid UTF-8, so the whole text is then read as 1252.
QString decodeText(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder::decoderForHtml(bytes);
        return decoder.isValid() ? decoder.decode(bytes) : QString();
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return platform::rtl::Cp1252ToString(bytes.toByteArray());
}

} // namespace

bool RtfReader::isRtf(const QString &stored)
{
    return stored.trimmed().startsWith(QLatin1String("{\\rtf"));
}

bool RtfReader::isRtf(QByteArrayView bytes)
{
    return withoutLeadingSpace(bytes).startsWith("{\\rtf");
}

void RtfReader::insertStored(RichDocument &document, QTextCursor &cursor, const QString &stored)
{
    // isRtf ignores space around the text, so the same trimming is needed here: parse expects the
    // opening brace as its first token.
    if (isRtf(stored))
        insert(document, cursor, storedBytes(stored.trimmed()));
    else
        insertPlainLines(cursor, stored);
}

void RtfReader::readStored(RichDocument &document, const QString &stored)
{
    if (isRtf(stored)) {
        read(document, storedBytes(stored.trimmed()));
        return;
    }
    // read() clears the document itself; the plain text path has to do it here.
    document.clear();
    QTextCursor cursor(document.body());
    insertPlainLines(cursor, stored);
}

// Tries RTF, then HTML, and takes everything else as plain text, so input of an unknown kind is
// shown as lines and not refused.
void RtfReader::readFile(RichDocument &document, QByteArrayView bytes)
{
    if (isRtf(bytes)) {
        read(document, withoutLeadingSpace(bytes));
        return;
    }
    document.clear();
    QTextCursor cursor(document.body());
    if (looksLikeHtml(bytes)) {
        // The decoder follows the byte order mark or the charset the HTML names; when that yields
        // no valid decoder, decodeText chooses from the bytes.
        auto decoder = QStringDecoder::decoderForHtml(bytes);
        const QString html = decoder.isValid() ? decoder.decode(bytes) : decodeText(bytes);
        cursor.insertHtml(html);
    } else {
        insertPlainLines(cursor, decodeText(bytes));
    }
}

} // namespace platform::richtext
