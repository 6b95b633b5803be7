/*
 * Turns RTF control words into reader state, and that state into Qt formats. The methods that
 * return bool test a name, change the state and answer false for a word that is not theirs, so a
 * caller can offer it elsewhere. charFormat and blockFormat later build formats from what the Set
 * bits mark as named. Border words share FBorderTarget, FBorderSide and FLine, and borderWord has
 * to see a word before rowWord, which claims the names starting with tr or cl.
 */
#include "platform/richtext/RtfParser.h"

#include <string_view>

namespace platform::richtext::rtfread {

namespace {

// A language id as the text's language: 1024 stands for no language, and ids beyond the
// 16 bits Windows gives them are damage.
int languageId(int param)
{
    return param > 0 && param != 1024 && param <= 0xFFFF ? param : 0;
}

} // namespace

// Accepted words other than \plain store a value in the group's CharState and set its bit in Set.
// The bit tells an explicit off from silence: \b0 leaves Bold false with cbBold set, so charFormat
// writes normal weight.
bool Reader::charWord(QByteArrayView name, bool has, int param)
{
    CharState &c = state().Chars;
    const bool on = !has || param != 0;
    if (name == "plain") {
        // Being inside a field is no character format, so \plain keeps it; a link would otherwise
        // end at the first \plain in its result.
        const int field = c.Field;
        c = CharState();
        c.Field = field;
    } else if (name == "f") {
        c.Font = param;
        c.Set |= cbFont;
    } else if (name == "fs") {
        // Counted in half points: \fs without a number means 24, which is 12 pt, and \fs0 is
        // raised to 2 so that the size stays positive.
        c.HalfPoints = qBound(2, has ? param : 24, 3276);
        c.Set |= cbSize;
    } else if (name == "b") {
        c.Bold = on;
        c.Set |= cbBold;
    } else if (name == "i") {
        c.Italic = on;
        c.Set |= cbItalic;
    } else if (name == "ul" || name == "ulw" || name == "uld" || name == "uldb" || name == "ulth"
        || name == "uldash" || name == "ulwave") {
        c.Underline = on;
        c.Set |= cbUnderline;
    } else if (name == "ulnone") {
        c.Underline = false;
        c.Set |= cbUnderline;
    } else if (name == "strike") {
        c.Strike = on;
        c.Set |= cbStrike;
    } else if (name == "cf") {
        c.Fore = qMax(0, param);
        c.Set |= cbFore;
    } else if (name == "highlight" || name == "chcbpat" || name == "cb") {
        c.Back = qMax(0, param);
        c.Set |= cbBack;
    } else if (name == "sub") {
        c.VAlign = 1;
        c.Set |= cbVAlign;
    } else if (name == "super") {
        c.VAlign = 2;
        c.Set |= cbVAlign;
    } else if (name == "nosupersub") {
        c.VAlign = 0;
        c.Set |= cbVAlign;
    } else if (name == "lang" || name == "langnp") {
        // \langnp names the language of text outside East Asian scripts, as \lang does;
        // \langfe (East Asian text) says nothing about the words hyphenation sees
        c.Language = languageId(param);
        c.Set |= cbLanguage;
    } else {
        return false;
    }
    return true;
}

// Collects paragraph words in the group's ParState. blockFormat evaluates them later, so words
// that depend on one another, such as \sl and \slmult, may come in either order.
bool Reader::parWord(QByteArrayView name, bool has, int param)
{
    ParState &p = state().Par;
    if (name == "pard") {
        // \pard also drops tabs, borders, style and table level. Without a border target, \brdr
        // words have no effect until a side word names one.
        p = ParState();
        FBorderTarget = BorderNone;
    } else if (name == "ql" || name == "qc" || name == "qr" || name == "qj") {
        p.Align = name == "ql" ? 0 : name == "qc" ? 1 : name == "qr" ? 2 : 3;
        p.Set |= pbAlign;
    } else if (name == "li") {
        p.Left = length(param);
        p.Set |= pbLeft;
    } else if (name == "ri") {
        p.Right = length(param);
        p.Set |= pbRight;
    } else if (name == "fi") {
        p.First = length(param);
        p.Set |= pbFirst;
    } else if (name == "sb") {
        p.Before = length(param);
        p.Set |= pbBefore;
    } else if (name == "sa") {
        p.After = length(param);
        p.Set |= pbAfter;
    } else if (name == "sl") {
        p.Line = length(param);
        p.Set |= pbLine;
    } else if (name == "slmult") {
        p.LineMultiple = param != 0;
    } else if (name == "tqr" || name == "tqc" || name == "tqdec") {
        // The type word precedes its position and is remembered until the next \tx. In
        // \tqr\tx2880\tx4320 the first stop is right aligned and the second left, because
        // NextTabType is reset.
        p.NextTabType = name == "tqr" ? QTextOption::RightTab
            : name == "tqc"           ? QTextOption::CenterTab
                                      : QTextOption::DelimiterTab;
    } else if (name == "tx" || name == "tb") {
        QTextOption::Tab tab(twipsToPx(length(param)), p.NextTabType);
        if (p.NextTabType == QTextOption::DelimiterTab)
            tab.delimiter = QLatin1Char(',');
        p.Tabs.append(tab);
        p.NextTabType = QTextOption::LeftTab;
        p.Set |= pbTabs;
    } else if (name == "keep") {
        // For \keep, \keepn and \pagebb the bit in Set is itself the value, so \keep0 reads the
        // same as a paragraph that never named \keep.
        p.Set = (has && param == 0) ? p.Set & ~pbKeep : p.Set | pbKeep;
    } else if (name == "keepn") {
        p.Set = (has && param == 0) ? p.Set & ~pbKeepNext : p.Set | pbKeepNext;
    } else if (name == "pagebb") {
        p.Set = (has && param == 0) ? p.Set & ~pbPageBefore : p.Set | pbPageBefore;
    } else if (name == "outlinelevel") {
        p.Outline = qBound(0, param, 8);
        p.Set |= pbOutline;
    } else if (name == "intbl") {
        // \intbl means at least level 1 and must not lower a level already given: \itap2\intbl
        // stays at 2.
        p.Itap = qMax(p.Itap, 1);
    } else if (name == "itap") {
        if (param > MaxTableNesting)
            fail(QStringLiteral("tables nested too deeply"));
        p.Itap = qMax(0, param);
    } else if (name == "cbpat") {
        p.ShadeColor = param;
        p.Set |= pbShading;
    } else if (name == "shading") {
        // Hundredths of a percent, so \shading2500 is 25. The percentage does not set pbShading;
        // it takes effect together with a \cbpat colour.
        p.ShadePercent = qBound(0, param / 100, 100);
    } else {
        return false;
    }
    return true;
}

// A side word selects the target and starts a fresh line; the \brdr words after it change FLine,
// which is stored again after each of them. No closing word is needed: after \brdrl\brdrs\brdrw15
// the left side already holds a single line of width 15.
bool Reader::borderWord(QByteArrayView name, bool has, int param)
{
    // The index in both tables is cast to Side, so the order left, top, right, bottom must match
    // that enum.
    static const char *const parSides[] = { "brdrl", "brdrt", "brdrr", "brdrb" };
    static const char *const cellSides[] = { "clbrdrl", "clbrdrt", "clbrdrr", "clbrdrb" };
    for (int side = 0; side < 4; ++side) {
        if (name == QByteArrayView(parSides[side])) {
            FBorderTarget = BorderPar;
            FBorderSide = side;
            FLine = BorderLine();
            state().Par.Borders[side] = FLine;
            return true;
        }
        if (name == QByteArrayView(cellSides[side])) {
            FBorderTarget = BorderCell;
            FBorderSide = side;
            FLine = BorderLine();
            setBorder(cellDef().Format, static_cast<Side>(side), FLine);
            return true;
        }
    }
    if (name == "box") {
        // the border words after \box describe all four sides
        FBorderTarget = BorderBox;
        FLine = BorderLine();
        for (auto &b : state().Par.Borders)
            b = FLine;
        return true;
    }
    // \brsp is accepted but leaves FLine as it is. Other \brdr names that the chain below does not
    // list become a single line.
    if (!name.startsWith("brdr") && name != "brsp")
        return false;
    if (name == "brdrw")
        FLine.Width = qBound(0, param, 10000);
    else if (name == "brdrcf")
        FLine.Color = color(param).isValid() ? color(param) : QColor(Qt::black);
    else if (name == "brdrnone")
        FLine.Type = btNone;
    else if (name == "brdrdb")
        FLine.Type = btDouble;
    else if (name == "brdrthtnsg")
        FLine.Type = btDoubleWide;
    else if (name == "brdrsh")
        FLine.Type = btShadow;
    else if (name == "brdrdot")
        FLine.Type = btDotted;
    else if (name == "brdrdash")
        FLine.Type = btDashed;
    else if (name != "brsp")
        FLine.Type = btSingle;
    Q_UNUSED(has);
    const auto line = FLine.Type == btNone ? std::nullopt : std::optional<BorderLine>(FLine);
    if (FBorderTarget == BorderPar) {
        state().Par.Borders[FBorderSide] = line;
    } else if (FBorderTarget == BorderBox) {
        for (auto &b : state().Par.Borders)
            b = line;
    } else if (FBorderTarget == BorderCell) {
        setBorder(cellDef().Format, static_cast<Side>(FBorderSide), FLine);
    }
    return true;
}

CellDef &Reader::cellDef()
{
    if (state().Cells == CellTarget::Style)
        return FStyleCell;
    return rowDef(FRowDefLevel).Pending;
}

RowDef &Reader::rowDef(int level)
{
    if (level >= int(FRowDefs.size()))
        FRowDefs.resize(level + 1);
    return FRowDefs[level];
}

// Fills the row definition of the current level. Names starting with tr or cl are claimed even
// when no branch handles them, so \trpaddfl3 passes without effect.
bool Reader::rowWord(QByteArrayView name, bool has, int param)
{
    if (name == "trowd") {
        const GroupState &s = state();
        // Inside \nesttableprops the row belongs to the paragraph's nesting level, at least 2;
        // elsewhere it is the outer table. The level then stays for the words that follow.
        FRowDefLevel = s.InNestProps ? qMax(2, s.Par.Itap) : 1;
        // Without this reset the cells of the previous row would stay and the new \cellx entries
        // would be appended after them.
        rowDef(FRowDefLevel) = RowDef();
        FBorderTarget = BorderNone;
        return true;
    }
    if (!name.startsWith("tr") && !name.startsWith("cl") && name != "cellx")
        return false;
    // Ends a border description in progress. \trbrdrt comes through here, so the \brdrs after it
    // finds no target and does not change the last cell side.
    FBorderTarget = BorderNone;
    RowDef &row = rowDef(FRowDefLevel);
    QTextTableCellFormat &cell = cellDef().Format;
    if (name == "cellx") {
        // \cellx closes a cell: the words before it described Pending, and its parameter is the
        // right edge as a position, not a width. A new Pending keeps merge flags, borders and
        // shading from leaking into the next cell.
        row.Pending.Right = length(param);
        row.Cells.push_back(std::move(row.Pending));
        row.Pending = CellDef();
        FBorderTarget = BorderNone;
    } else if (name == "trleft") {
        row.Left = length(param);
    } else if (name == "trrh") {
        row.Height = length(param);
    } else if (name == "trhdr") {
        row.Header = !has || param != 0;
    } else if (name == "trkeep") {
        row.Keep = !has || param != 0;
    } else if (name == "trkeepfollow") {
        row.KeepNext = !has || param != 0;
    } else if (name == "trql" || name == "trqc" || name == "trqr") {
        row.Align = name == "trql" ? 0 : name == "trqc" ? 1 : 2;
    } else if (name == "trspdl") {
        // \trspdl gives half of the space between two cells, so \trspdl30 means 60. Clamping
        // before doubling keeps the product within int.
        row.Spacing = qBound(0, param, 1000000) * 2;
    } else if (name == "trpaddl" || name == "trpaddt" || name == "trpaddr" || name == "trpaddb") {
        static const char sides[] = "ltrb";
        // The seventh letter names the side: \trpaddr gives index 2.
        const int side = int(std::string_view(sides).find(name[6]));
        row.Padding[side] = qBound(0, param, 100000);
    } else if (name == "trgaph") {
        row.Gap = qBound(0, param, 100000);
    } else if (name == "clvertalt" || name == "clvertalc" || name == "clvertalb") {
        cell.setVerticalAlignment(name == "clvertalt" ? QTextCharFormat::AlignTop
                : name == "clvertalc"                 ? QTextCharFormat::AlignMiddle
                                                      : QTextCharFormat::AlignBottom);
    } else if (name == "clpadl") {
        cell.setLeftPadding(twipsToPx(length(param)));
    } else if (name == "clpadt") {
        cell.setTopPadding(twipsToPx(length(param)));
    } else if (name == "clpadr") {
        cell.setRightPadding(twipsToPx(length(param)));
    } else if (name == "clpadb") {
        cell.setBottomPadding(twipsToPx(length(param)));
    } else if (name == "clcbpat") {
        // Colour and percentage may come in either order. For \clshdng2500\clcbpat3 the 25 is
        // first kept as a bare property and picked up here; in the other order the next branch
        // sets the known colour again with the new percentage.
        const QColor c = color(param);
        if (c.isValid())
            setShading(cell, c, shadingPercent(cell));
    } else if (name == "clshdng") {
        const int percent = qBound(0, param / 100, 100);
        if (shadingColor(cell).isValid())
            setShading(cell, shadingColor(cell), percent);
        else
            cell.setProperty(Prop::ShadingPercent, percent);
    } else if (name == "clvmgf") {
        cellDef().VMerge = mkFirst;
    } else if (name == "clvmrg") {
        cellDef().VMerge = mkContinue;
    } else if (name == "clmgf") {
        cellDef().HMerge = mkFirst;
    } else if (name == "clmrg") {
        cellDef().HMerge = mkContinue;
    } else if (name == "clbgmode") {
        cell.setProperty(Prop::CellBackgroundMode, param);
    }
    return true;
}

// Follows the nesting of a shape: \sp opens a property, and within it \sn and \sv open its name
// and value. The destination changes in the current group's state. Inside a value \pict is the one
// word that counts.
void Reader::shapeWord(const RtfLexer::Token &token)
{
    const QByteArrayView name = token.Name;
    const int param = token.Param;
    GroupState &s = state();
    if (s.Destination == Dest::ShapePropValue) {
        if (name == "pict")
            destinationWord(token);
        return;
    }
    if (s.Destination == Dest::ShapeProp) {
        if (name == "sn") {
            s.Destination = Dest::ShapePropName;
        } else if (name == "sv") {
            s.Destination = Dest::ShapePropValue;
        }
        return;
    }
    if (s.Destination != Dest::Shape)
        return;
    // offsets beyond a few metres are damage, not placement
    const int offset = qBound(-200000, param, 200000);
    if (name == "sp") {
        // OnClose marks the group as a property to finish at its end. Clearing both strings keeps
        // a property without \sv from taking over the value of the one before.
        s.Destination = Dest::ShapeProp;
        s.OnClose = Closes::ShapeProp;
        FShape.PropName.clear();
        FShape.PropValue.clear();
    } else if (name == "shptxt") {
        skipDestination();
    } else if (name == "shpleft") {
        FShape.Left = offset;
    } else if (name == "shptop") {
        FShape.Top = offset;
    } else if (name == "shpright") {
        FShape.Right = offset;
    } else if (name == "shpbottom") {
        FShape.Bottom = offset;
    } else if (name == "shpbxpage" || name == "shpbxmargin") {
        FShape.PageX = true;
        FShape.EdgeX = name == "shpbxpage";
    } else if (name == "shpbypage" || name == "shpbymargin") {
        FShape.PageY = true;
        FShape.EdgeY = name == "shpbypage";
    } else if (name == "shpbxcolumn") {
        FShape.PageX = FShape.EdgeX = false;
    } else if (name == "shpbypara") {
        FShape.PageY = FShape.EdgeY = false;
    } else if (name == "shpwr") {
        FShape.Wrap = param;
    } else if (name == "shpwrk") {
        FShape.WrapSide = param;
    } else if (name == "shpfblwtxt") {
        FShape.Behind = param != 0;
    }
}

// A property of the shape other than its picture: behind the text, and where the offsets
// are measured from (posrelh/posrelv: 0 margins, 1 page edges, 2 column or paragraph).
void Reader::finishShapeProperty()
{
    const QString name = FShape.PropName.trimmed();
    const QString value = FShape.PropValue.trimmed();
    if (name == u"fBehindDocument") {
        FShape.Behind = value == u"1";
    } else if (name == u"posrelh") {
        FShape.PageX = value == u"0" || value == u"1";
        FShape.EdgeX = value == u"1";
    } else if (name == u"posrelv") {
        FShape.PageY = value == u"0" || value == u"1";
        FShape.EdgeY = value == u"1";
    }
    FShape.PropName.clear();
    FShape.PropValue.clear();
}

// Gives the shape's picture its placement. The picture is expected as the last run of the open
// paragraph; if the shape had none, or that run is no image, the paragraph stays unchanged.
void Reader::finishShape()
{
    FInShape = false;
    GroupState &s = state();
    if (!FShape.HasPicture || !s.Target || s.Target->Para.Runs.empty()
        || s.Target->Para.Runs.back().Image.isEmpty())
        return;
    Run &run = s.Target->Para.Runs.back();
    ObjectPlacement placement;
    // 3 and 5 let the text run through the picture. Other numbers wrap the text around it, on both
    // sides for \shpwrk0 and on the larger side otherwise.
    switch (FShape.Wrap) {
    case 1:
        placement.Wrap = ObjectWrap::TopBottom;
        break;
    case 3:
    case 5:
        placement.Wrap = ObjectWrap::Through;
        break;
    default:
        placement.Wrap = FShape.WrapSide == 0 ? ObjectWrap::Both : ObjectWrap::Largest;
        break;
    }
    placement.PageAnchor = FShape.PageY;
    placement.Behind = FShape.Behind && placement.Wrap == ObjectWrap::Through;
    // offsets from the page's edges become offsets from its text area
    const TPageSetup &page = FPage.Any ? FPage.Setup : FDocument.pageSetup();
    // With a left margin of 1440, a picture 1800 from the page's edge gets Left 360. Offsets from
    // margins or column are taken unchanged.
    placement.Left = FShape.Left - (FShape.EdgeX ? page.LeftMargin : 0);
    placement.Top = FShape.Top - (FShape.EdgeY ? page.TopMargin : 0);
    const int width = FShape.Right - FShape.Left, height = FShape.Bottom - FShape.Top;
    if (width > 0 && height > 0) {
        run.Width = width;
        run.Height = height;
    }
    setObjectPlacement(run.Format, placement);
}

bool Reader::pictWord(QByteArrayView name, bool has, int param)
{
    Q_UNUSED(has);
    if (name == "pngblip")
        FPict.Type = PictState::Png;
    else if (name == "jpegblip")
        FPict.Type = PictState::Jpeg;
    else if (name == "wmetafile" || name == "emfblip" || name == "macpict" || name == "dibitmap"
        || name == "wbitmap" || name == "pmmetafile")
        FPict.Type = PictState::Other;
    else if (name == "picw")
        FPict.PicW = param;
    else if (name == "pich")
        FPict.PicH = param;
    else if (name == "picwgoal")
        FPict.GoalW = param;
    else if (name == "pichgoal")
        FPict.GoalH = param;
    else if (name == "picscalex")
        FPict.ScaleX = param;
    else if (name == "picscaley")
        FPict.ScaleY = param;
    else
        return false;
    return true;
}

bool Reader::pageWord(QByteArrayView name, bool has, int param)
{
    Q_UNUSED(has);
    if (state().Target != &FBody)
        return false;
    if (name == "deff") {
        FDefaultFont = param;
        // charFormat falls back on this default, so a cached format may be out of date even though
        // the CharState is equal.
        FHasCache = false;
        return true;
    }
    if (name == "deflang") {
        FDefaultLanguage = languageId(param);
        FHasCache = false;
        return true;
    }
    // A document word and its section word write the same field, so the later one wins. \headery
    // and \footery have a single form, which fills both columns.
    struct Word
    {
        const char *name;
        const char *section;
        int TPageSetup::*field;
    };
    static const Word words[] = {
        { "paperw", "pgwsxn", &TPageSetup::PageWidth },
        { "paperh", "pghsxn", &TPageSetup::PageHeight },
        { "margl", "marglsxn", &TPageSetup::LeftMargin },
        { "margr", "margrsxn", &TPageSetup::RightMargin },
        { "margt", "margtsxn", &TPageSetup::TopMargin },
        { "margb", "margbsxn", &TPageSetup::BottomMargin },
        { "headery", "headery", &TPageSetup::MarginHeader },
        { "footery", "footery", &TPageSetup::MarginFooter },
    };
    const bool landscape = name == "landscape" || name == "lndscpsxn";
    const Word *found = nullptr;
    for (const Word &w : words) {
        if (name == QByteArrayView(w.name) || name == QByteArrayView(w.section))
            found = &w;
    }
    if (!found && !landscape)
        return false;
    if (!FPage.Any) {
        // the first page word: start from the document's own setup, portrait
        FPage.Setup = FDocument.pageSetup();
        // The words can turn landscape on but not off, so without this a portrait text would
        // inherit landscape from the target document.
        FPage.Setup.Landscape = false;
        FPage.Any = true;
    }
    if (landscape)
        FPage.Setup.Landscape = true;
    else
        FPage.Setup.*(found->field) = qBound(0, param, 1000000);
    return true;
}

// Builds the Qt format for a CharState. A style gets what was named, without defaults or a field;
// text also gets the RTF's default font, size and language where they apply. The last text format
// is cached, so neighbouring pieces with equal state reuse it.
QTextCharFormat Reader::charFormat(const CharState &c, bool forStyle)
{
    if (!forStyle && FHasCache && c == FCachedChars)
        return FCachedFormat;
    QTextCharFormat f;
    // Text without \f takes the default font, and its family is written out when it differs from
    // FDocFontFamily. A number missing from the font table leaves the font unset.
    const int font = (c.Set & cbFont) ? c.Font : FDefaultFont;
    const QString family = FFonts.value(font);
    if ((c.Set & cbFont) || (!forStyle && !family.isEmpty() && family != FDocFontFamily)) {
        if (!family.isEmpty())
            f.setFontFamilies({ family });
    }
    // a size equal to the default is the default (writers repeat it after every \plain)
    if ((c.Set & cbSize) && (forStyle || c.HalfPoints != FDefaultHalfPoints))
        f.setFontPointSize(c.HalfPoints / 2.0);
    else if (!forStyle && FDefaultHalfPoints != FDocHalfPoints)
        f.setFontPointSize(FDefaultHalfPoints / 2.0);
    if (c.Set & cbBold)
        f.setFontWeight(c.Bold ? QFont::Bold : QFont::Normal);
    if (c.Set & cbItalic)
        f.setFontItalic(c.Italic);
    if (c.Set & cbUnderline)
        f.setFontUnderline(c.Underline);
    if (c.Set & cbStrike)
        f.setFontStrikeOut(c.Strike);
    if ((c.Set & cbFore) && color(c.Fore).isValid())
        f.setForeground(color(c.Fore));
    if ((c.Set & cbBack) && color(c.Back).isValid())
        f.setBackground(color(c.Back));
    if (c.Set & cbVAlign) {
        static const QTextCharFormat::VerticalAlignment aligns[] = { QTextCharFormat::AlignNormal,
            QTextCharFormat::AlignSubScript, QTextCharFormat::AlignSuperScript };
        f.setVerticalAlignment(aligns[c.VAlign]);
    }
    // text without a language of its own has the document's
    const int language = (c.Set & cbLanguage) ? c.Language : forStyle ? 0 : FDefaultLanguage;
    if (language > 0)
        f.setProperty(Prop::Language, language);
    // Field counts from 1, with 0 for text outside a field. A field of no known kind can still be
    // a hyperlink, which becomes an anchor; one with neither keeps just its text.
    if (!forStyle && c.Field > 0) {
        const FieldInstruction &field = fieldInstruction(c.Field - 1);
        if (field.Kind != FieldKind::None) {
            setField(f, field.Kind, field.Name);
        } else if (!field.Href.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(field.Href);
        }
    }
    if (!forStyle) {
        FCachedChars = c;
        FCachedFormat = f;
        FHasCache = true;
    }
    return f;
}

// Writes the attributes whose bit is set, so one the RTF did not name stays absent instead of
// becoming zero.
QTextBlockFormat Reader::blockFormat(const ParState &p, bool forStyle) const
{
    QTextBlockFormat f;
    if (p.Set & pbAlign)
        setAttr(f, ParAttr::Alignment, p.Align);
    if (p.Set & pbLeft)
        setAttr(f, ParAttr::IndentLeft, p.Left);
    if (p.Set & pbRight)
        setAttr(f, ParAttr::IndentRight, p.Right);
    if (p.Set & pbFirst)
        setAttr(f, ParAttr::IndentFirst, p.First);
    if (p.Set & pbBefore)
        setAttr(f, ParAttr::SpaceBefore, p.Before);
    if (p.Set & pbAfter)
        setAttr(f, ParAttr::SpaceAfter, p.After);
    // \sl0 writes nothing. With \slmult1 a single line is 240, so \sl360 becomes 150 percent;
    // otherwise the number goes into SpaceBetween.
    if ((p.Set & pbLine) && p.Line != 0) {
        if (p.LineMultiple)
            setAttr(f, ParAttr::LineHeight, qRound(p.Line * 100.0 / 240.0));
        else
            setAttr(f, ParAttr::SpaceBetween, p.Line);
    }
    if (p.Set & pbTabs)
        f.setTabPositions(p.Tabs);
    if (p.Set & pbKeep)
        f.setNonBreakableLines(true);
    if (p.Set & pbKeepNext)
        f.setProperty(Prop::KeepWithNext, true);
    if (p.Set & pbPageBefore)
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // RTF counts outline levels from 0 and NumberLevel from 1, so \outlinelevel0 becomes 1.
    if (p.Set & pbOutline)
        setAttr(f, ParAttr::NumberLevel, p.Outline + 1);
    if ((p.Set & pbShading) && color(p.ShadeColor).isValid())
        setShading(f, color(p.ShadeColor), p.ShadePercent);
    for (int side = 0; side < 4; ++side) {
        if (p.Borders[side])
            setBorder(f, static_cast<Side>(side), *p.Borders[side]);
    }
    if (!forStyle && p.Style >= 0 && FStyleNames.contains(p.Style))
        setStyleName(f, FStyleNames.value(p.Style));
    return f;
}

} // namespace platform::richtext::rtfread
