#include "platform/richtext/RtfReader.h"

#include "platform/richtext/RtfModel.h"
#include "platform/richtext/TextWalk.h"
#include "platform/rtl/Cp1252.h"

#include <QMap>
#include <QTextOption>

#include <vector>

namespace platform::richtext {

namespace {

using namespace rtfmodel;
using Kind = RtfLexer::Kind;

constexpr int MaxTableNesting = 64;

// Lengths are kept within about 17 metres, so that sums and differences stay in range.
int length(int twips)
{
    return qBound(-1000000, twips, 1000000);
}

enum CharBit : quint32 {
    cbFont = 1,
    cbSize = 2,
    cbBold = 4,
    cbItalic = 8,
    cbUnderline = 16,
    cbStrike = 32,
    cbFore = 64,
    cbBack = 128,
    cbVAlign = 256,
};

struct CharState
{
    quint32 Set = 0;
    int Font = 0;
    int HalfPoints = 24;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    int Fore = 0; // colour table index, 0 automatic
    int Back = 0;
    int VAlign = 0; // 0 normal, 1 subscript, 2 superscript
    int Field = 0; // 1 + index of the field whose result this text is

    bool operator==(const CharState &) const = default;
};

enum ParBit : quint32 {
    pbAlign = 1,
    pbLeft = 2,
    pbRight = 4,
    pbFirst = 8,
    pbBefore = 16,
    pbAfter = 32,
    pbLine = 64,
    pbTabs = 128,
    pbKeep = 256,
    pbKeepNext = 512,
    pbPageBefore = 1024,
    pbOutline = 2048,
    pbShading = 4096,
};

struct ParState
{
    quint32 Set = 0;
    int Align = 0;
    int Left = 0;
    int Right = 0;
    int First = 0;
    int Before = 0;
    int After = 0;
    int Line = 0;
    bool LineMultiple = false;
    QList<QTextOption::Tab> Tabs;
    QTextOption::TabType NextTabType = QTextOption::LeftTab;
    int Outline = 0;
    int ShadeColor = 0;
    int ShadePercent = 100;
    int Style = -1;
    int Itap = 0;
    std::optional<BorderLine> Borders[4];
};

enum class Dest {
    Text,
    FontTable,
    ColorTable,
    StyleSheet,
    StyleEntry,
    Pict,
    FieldInst,
    DocVar,
    DocVarPart,
};

// What has to be finished when a group closes.
enum class Closes { Nothing, Story, StyleEntry, Pict, Field, DocVar, DocVarPart, DefaultChars };

enum class CellTarget { Row, Style };

struct Level
{
    Table Tab;
    std::vector<Cell> RowCells;
    Cell Current;
};

struct Story
{
    std::vector<Item> Items;
    Paragraph Para;
    std::vector<Level> Levels;
    bool PageBreakPending = false;
};

struct GroupState
{
    Dest Destination = Dest::Text;
    Closes OnClose = Closes::Nothing;
    CharState Chars;
    ParState Par;
    int UnicodeSkip = 1;
    Story *Target = nullptr;
    bool InNestProps = false;
    bool CellPicture = false; // pictures of this group are a cell's background
    CellTarget Cells = CellTarget::Row;
};

struct FieldInfo
{
    QString Instruction;
    FieldKind Kind = FieldKind::None;
    QString Name;
    bool HasResult = false;
};

struct PictState
{
    enum { None, Png, Jpeg, Other } Type = None;
    int PicW = 0, PicH = 0, GoalW = 0, GoalH = 0, ScaleX = 100, ScaleY = 100;
    QByteArray Data;
    int HighNibble = -1;
};

struct PageWords
{
    bool Any = false;
    TPageSetup Setup;
};

class Reader
{
public:
    Reader(RichDocument &document, QByteArrayView rtf)
        : FDocument(document)
        , FLexer(rtf)
    {
        const QFont font = document.defaultFont();
        FDocFontFamily = font.family();
        FDocHalfPoints = qRound(font.pointSizeF() * 2);
    }

    void parse();

    Story &body() { return FBody; }
    bool hasHeader() const { return FHasHeader; }
    bool hasFooter() const { return FHasFooter; }
    Story &header() { return FHeader; }
    Story &footer() { return FFooter; }
    const PageWords &page() const { return FPage; }
    const QList<TParagraphStyle> &styles() const { return FStyles; }
    bool hasStyleSheet() const { return FHasStyleSheet; }
    const QList<QPair<QString, QString>> &variables() const { return FVariables; }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        throw ERtfError(
            QStringLiteral("Invalid RTF at byte %1: %2").arg(FLexer.position()).arg(what));
    }

    GroupState &state() { return FStack.back(); }

    void groupStart();
    void groupEnd();
    void destinationWord(const RtfLexer::Token &token);
    bool starredDestination();
    void word(const RtfLexer::Token &token);
    bool charWord(QByteArrayView name, bool has, int param);
    bool parWord(QByteArrayView name, bool has, int param);
    bool borderWord(QByteArrayView name, bool has, int param);
    bool rowWord(QByteArrayView name, bool has, int param);
    bool pictWord(QByteArrayView name, bool has, int param);
    bool pageWord(QByteArrayView name, bool has, int param);
    void symbol(char c);
    void text(const QString &chars);
    void hexPicture(QByteArrayView data);
    void addRunText(const QString &chars);
    void finishPicture();
    void finishField(int index);
    void finishStyleEntry();

    // tables and paragraphs of the story being read
    void endParagraph(int level);
    void endCell(int level);
    void endRow(int level);
    void openLevels(Story &story, int level);
    void closeLevels(Story &story, int level);
    void pageBreak();

    QTextCharFormat charFormat(const CharState &chars, bool forStyle);
    QTextBlockFormat blockFormat(const ParState &par, bool forStyle) const;
    QColor color(int index) const
    {
        return index > 0 && index < FColors.size() ? FColors[index] : QColor();
    }
    CellDef &cellDef();
    RowDef &rowDef(int level);

    RichDocument &FDocument;
    RtfLexer FLexer;
    std::vector<GroupState> FStack;
    int FPendingSkip = 0;

    Story FBody, FHeader, FFooter;
    bool FHasHeader = false, FHasFooter = false;

    QMap<int, QString> FFonts;
    int FFontIndex = 0;
    int FDefaultFont = 0;
    QString FFontName;
    QList<QColor> FColors;
    int FRed = -1, FGreen = 0, FBlue = 0;

    bool FHasStyleSheet = false;
    QList<TParagraphStyle> FStyles;
    QMap<int, QString> FStyleNames;
    int FStyleIndex = 0;
    bool FStyleIsParagraph = true;
    QString FStyleName;
    CellDef FStyleCell;

    std::vector<FieldInfo> FFields;
    PictState FPict;
    bool FInPict = false;

    QList<QPair<QString, QString>> FVariables;
    QStringList FVarParts;
    QString FVarPart;

    std::vector<RowDef> FRowDefs { RowDef(), RowDef() };
    int FRowDefLevel = 1;
    BorderLine FLine;
    enum { BorderNone, BorderPar, BorderCell } FBorderTarget = BorderNone;
    int FBorderSide = 0;

    PageWords FPage;
    QString FDocFontFamily;
    int FDocHalfPoints = 20;
    int FDefaultHalfPoints = 24;

    CharState FCachedChars;
    QTextCharFormat FCachedFormat;
    bool FHasCache = false;
};

void Reader::parse()
{
    {
        const RtfLexer::Token open = FLexer.next();
        const RtfLexer::Token rtf
            = open.kind == Kind::GroupStart ? FLexer.next() : RtfLexer::Token();
        if (rtf.kind != Kind::Word || rtf.Name != "rtf")
            throw ERtfError(QStringLiteral("The text is not RTF"));
        GroupState top;
        top.Target = &FBody;
        top.OnClose = Closes::Story;
        FStack.push_back(top);
    }
    bool first = false;
    for (;;) {
        const RtfLexer::Token token = FLexer.next();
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
            if (groupFirst && isIgnoredDestination(token.Name)) {
                FLexer.skipGroup();
                groupEnd();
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

void Reader::groupStart()
{
    GroupState next = state();
    next.OnClose = Closes::Nothing;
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
        next.Destination = Dest::DocVarPart;
        next.OnClose = Closes::DocVarPart;
        FVarPart.clear();
    }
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
        finishField(closing.Chars.Field - 1);
        break;
    case Closes::DocVarPart:
        FVarParts.append(FVarPart);
        FVarPart.clear();
        break;
    case Closes::DocVar:
        if (!FVarParts.isEmpty())
            FVariables.append({ FVarParts.value(0), FVarParts.value(1) });
        FVarParts.clear();
        break;
    case Closes::DefaultChars:
        if (closing.Chars.Set & cbSize)
            FDefaultHalfPoints = closing.Chars.HalfPoints;
        FHasCache = false;
        break;
    }
    FStack.pop_back();
    FPendingSkip = 0;
}

// After "{\*": a destination we know, or the group is skipped. Returns false when the
// skipped group was the outermost one.
bool Reader::starredDestination()
{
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
        if (name == "shppict")
            return true;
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
        if (name == "defchp") {
            s.OnClose = Closes::DefaultChars;
            s.Chars = CharState();
            s.Destination = Dest::StyleEntry; // collects nothing: no text is expected
            s.Target = nullptr;
            return true;
        }
    }
    if (token.kind == Kind::GroupEnd) {
        FStack.pop_back();
        return !FStack.empty();
    }
    if (token.kind == Kind::GroupStart) {
        FLexer.skipGroup();
    }
    FLexer.skipGroup();
    FStack.pop_back();
    FPendingSkip = 0;
    return !FStack.empty();
}

void Reader::destinationWord(const RtfLexer::Token &token)
{
    const QByteArrayView name = token.Name;
    GroupState &s = state();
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
        FHasStyleSheet = true;
    } else if (name == "pict") {
        if (FInPict) {
            FLexer.skipGroup();
            groupEnd();
            return;
        }
        s.Destination = Dest::Pict;
        s.OnClose = Closes::Pict;
        FPict = PictState();
        FInPict = true;
    } else if (name == "field") {
        FFields.push_back(FieldInfo());
        s.Chars.Field = int(FFields.size());
        s.OnClose = Closes::Field;
    } else if (name == "fldinst") {
        s.Destination = Dest::FieldInst;
    } else if (name == "fldrslt") {
        s.Destination = Dest::Text;
    } else if (name == "header" || name == "headerr" || name == "footer" || name == "footerr") {
        const bool isHeader = name.startsWith("header");
        bool &seen = isHeader ? FHasHeader : FHasFooter;
        if (seen || s.Target != &FBody) {
            FLexer.skipGroup();
            groupEnd();
            return;
        }
        seen = true;
        s.Target = isHeader ? &FHeader : &FFooter;
        s.OnClose = Closes::Story;
        s.Destination = Dest::Text;
    }
}

void Reader::word(const RtfLexer::Token &token)
{
    const QByteArrayView name = token.Name;
    const bool has = token.HasParam;
    const int param = token.Param;
    GroupState &s = state();

    if (name == "u" && has) {
        FPendingSkip = 0;
        text(QString(QChar(static_cast<char16_t>(param & 0xFFFF))));
        FPendingSkip = s.UnicodeSkip;
        return;
    }
    if (FPendingSkip > 0) {
        --FPendingSkip;
        return;
    }
    if (name == "uc") {
        s.UnicodeSkip = qBound(0, param, 16);
        return;
    }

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
        return;
    case Dest::StyleEntry:
    case Dest::Text:
        break;
    }

    if (name == "s") {
        if (s.Destination == Dest::StyleEntry)
            FStyleIndex = param;
        else
            s.Par.Style = param;
        return;
    }
    if (s.Destination == Dest::StyleEntry
        && (name == "cs" || name == "ds" || name == "ts" || name == "tsrowd")) {
        FStyleIsParagraph = false;
        return;
    }
    if (charWord(name, has, param) || parWord(name, has, param) || borderWord(name, has, param)
        || rowWord(name, has, param) || pageWord(name, has, param))
        return;

    if (s.Destination != Dest::Text || !s.Target) {
        destinationWord(token);
        return;
    }
    if (name == "par") {
        endParagraph(s.Par.Itap);
    } else if (name == "line") {
        text(QString(QChar::LineSeparator));
    } else if (name == "tab") {
        text(QStringLiteral("\t"));
    } else if (name == "cell" || name == "nestcell") {
        endCell(qMax(1, s.Par.Itap));
    } else if (name == "row") {
        endRow(1);
    } else if (name == "nestrow") {
        endRow(qMax(2, s.Par.Itap));
    } else if (name == "page" || name == "sect") {
        pageBreak();
    } else if (const QChar ch = namedCharacter(name); !ch.isNull()) {
        text(QString(ch));
    } else {
        destinationWord(token);
    }
}

bool Reader::charWord(QByteArrayView name, bool has, int param)
{
    CharState &c = state().Chars;
    const bool on = !has || param != 0;
    if (name == "plain") {
        const int field = c.Field;
        c = CharState();
        c.Field = field;
    } else if (name == "f") {
        c.Font = param;
        c.Set |= cbFont;
    } else if (name == "fs") {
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
    } else {
        return false;
    }
    return true;
}

bool Reader::parWord(QByteArrayView name, bool has, int param)
{
    ParState &p = state().Par;
    if (name == "pard") {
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
        p.Set = (has && param == 0) ? p.Set & ~pbKeep : p.Set | pbKeep;
    } else if (name == "keepn") {
        p.Set = (has && param == 0) ? p.Set & ~pbKeepNext : p.Set | pbKeepNext;
    } else if (name == "pagebb") {
        p.Set = (has && param == 0) ? p.Set & ~pbPageBefore : p.Set | pbPageBefore;
    } else if (name == "outlinelevel") {
        p.Outline = qBound(0, param, 8);
        p.Set |= pbOutline;
    } else if (name == "intbl") {
        p.Itap = qMax(p.Itap, 1);
    } else if (name == "itap") {
        if (param > MaxTableNesting)
            fail(QStringLiteral("tables nested too deeply"));
        p.Itap = qMax(0, param);
    } else if (name == "cbpat") {
        p.ShadeColor = param;
        p.Set |= pbShading;
    } else if (name == "shading") {
        p.ShadePercent = qBound(0, param / 100, 100);
    } else {
        return false;
    }
    return true;
}

bool Reader::borderWord(QByteArrayView name, bool has, int param)
{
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
        FBorderTarget = BorderNone;
        for (auto &b : state().Par.Borders)
            b = BorderLine();
        return true;
    }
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
    if (FBorderTarget == BorderPar) {
        auto &slot = state().Par.Borders[FBorderSide];
        slot = FLine.Type == btNone ? std::nullopt : std::optional<BorderLine>(FLine);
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

bool Reader::rowWord(QByteArrayView name, bool has, int param)
{
    if (name == "trowd") {
        const GroupState &s = state();
        FRowDefLevel = s.InNestProps ? qMax(2, s.Par.Itap) : 1;
        rowDef(FRowDefLevel) = RowDef();
        FBorderTarget = BorderNone;
        return true;
    }
    if (!name.startsWith("tr") && !name.startsWith("cl") && name != "cellx")
        return false;
    FBorderTarget = BorderNone;
    RowDef &row = rowDef(FRowDefLevel);
    QTextTableCellFormat &cell = cellDef().Format;
    if (name == "cellx") {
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
        row.Spacing = qBound(0, param, 1000000) * 2;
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
        FHasCache = false;
        return true;
    }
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
        FPage.Setup.Landscape = false;
        FPage.Any = true;
    }
    if (landscape)
        FPage.Setup.Landscape = true;
    else
        FPage.Setup.*(found->field) = qBound(0, param, 1000000);
    return true;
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
    case Dest::StyleSheet:
    case Dest::DocVar:
    case Dest::Pict:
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
    if (s.Chars.Field > 0)
        FFields[s.Chars.Field - 1].HasResult = true;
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
    FInPict = false;
    GroupState &s = state();
    if (FPict.Type != PictState::Png && FPict.Type != PictState::Jpeg)
        return;
    const QString name = FDocument.addImage(FPict.Data);
    if (name.isEmpty())
        return;
    const QImage image = FDocument.image(name);
    auto shown = [](int goal, int pixels, int scale) {
        const qint64 base = goal > 0 ? goal : qint64(pixels) * 15;
        return int(qBound(qint64(1), base * qBound(1, scale, 10000) / 100, qint64(10000000)));
    };
    const int w = shown(FPict.GoalW, FPict.PicW > 0 ? FPict.PicW : image.width(), FPict.ScaleX);
    const int h = shown(FPict.GoalH, FPict.PicH > 0 ? FPict.PicH : image.height(), FPict.ScaleY);
    if (s.CellPicture) {
        QTextTableCellFormat &cell = cellDef().Format;
        cell.setProperty(Prop::CellBackgroundImage, name);
        if (!cell.hasProperty(Prop::CellBackgroundMode))
            cell.setProperty(Prop::CellBackgroundMode, 144);
        return;
    }
    if (!s.Target)
        return;
    Run run;
    run.Image = name;
    run.Width = w;
    run.Height = h;
    run.Format = charFormat(s.Chars, false);
    s.Target->Para.Runs.push_back(std::move(run));
}

FieldKind parseInstruction(const QString &instruction, QString &name)
{
    const QStringList words = instruction.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return FieldKind::None;
    const QString head = words.first().toUpper();
    auto argument = [&words]() {
        QString arg = words.value(1);
        if (arg.startsWith(u'"'))
            arg = arg.mid(1);
        if (arg.endsWith(u'"'))
            arg.chop(1);
        return arg;
    };
    if (head == u"PAGE")
        return FieldKind::PageNumber;
    if (head == u"NUMPAGES")
        return FieldKind::PageCount;
    if (head == u"DOCVARIABLE") {
        name = argument();
        return name.isEmpty() ? FieldKind::None : FieldKind::Variable;
    }
    if (head == u"MERGEFIELD") {
        name = argument();
        return name.isEmpty() ? FieldKind::None : FieldKind::TextObject;
    }
    return FieldKind::None;
}

void Reader::finishField(int index)
{
    if (index < 0 || index >= int(FFields.size()))
        return;
    FieldInfo &field = FFields[index];
    if (field.Kind == FieldKind::None)
        field.Kind = parseInstruction(field.Instruction, field.Name);
    if (field.Kind == FieldKind::None || field.HasResult || !state().Target
        || state().Destination != Dest::Text)
        return;
    // a field without a shown result still needs a run to carry it
    CharState chars = state().Chars;
    chars.Field = index + 1;
    Run run;
    run.Text = field.Kind == FieldKind::PageNumber || field.Kind == FieldKind::PageCount
        ? QStringLiteral("1")
        : field.Name;
    run.Format = charFormat(chars, false);
    state().Target->Para.Runs.push_back(std::move(run));
}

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

QTextCharFormat Reader::charFormat(const CharState &c, bool forStyle)
{
    if (!forStyle && FHasCache && c == FCachedChars)
        return FCachedFormat;
    QTextCharFormat f;
    const int font = (c.Set & cbFont) ? c.Font : FDefaultFont;
    const QString family = FFonts.value(font);
    if ((c.Set & cbFont) || (!forStyle && !family.isEmpty() && family != FDocFontFamily)) {
        if (!family.isEmpty())
            f.setFontFamilies({ family });
    }
    if (c.Set & cbSize)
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
    if (!forStyle && c.Field > 0) {
        FieldInfo &field = FFields[c.Field - 1];
        if (field.Kind == FieldKind::None)
            field.Kind = parseInstruction(field.Instruction, field.Name);
        setField(f, field.Kind, field.Name);
    }
    if (!forStyle) {
        FCachedChars = c;
        FCachedFormat = f;
        FHasCache = true;
    }
    return f;
}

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

void Reader::openLevels(Story &story, int level)
{
    while (int(story.Levels.size()) < level)
        story.Levels.emplace_back();
}

// Closes the tables deeper than `level`: each goes into the cell (or story) around it.
void Reader::closeLevels(Story &story, int level)
{
    while (int(story.Levels.size()) > level) {
        const int depth = int(story.Levels.size());
        Level closing = std::move(story.Levels.back());
        story.Levels.pop_back();
        if (!closing.Current.Items.empty())
            closing.RowCells.push_back(std::move(closing.Current));
        if (!closing.RowCells.empty()) {
            Row row;
            row.Cells = std::move(closing.RowCells);
            row.Def = rowDef(depth);
            closing.Tab.Rows.push_back(std::move(row));
        }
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

void Reader::endParagraph(int level)
{
    GroupState &s = state();
    Story &story = *s.Target;
    Item item;
    item.Para = std::make_unique<Paragraph>(std::move(story.Para));
    story.Para = Paragraph();
    item.Para->Format = blockFormat(s.Par, false);
    item.Para->MarkFormat = charFormat(s.Chars, false);
    clearField(item.Para->MarkFormat);
    if (story.PageBreakPending) {
        item.Para->Format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        story.PageBreakPending = false;
    }
    if (level <= 0) {
        closeLevels(story, 0);
        story.Items.push_back(std::move(item));
        return;
    }
    openLevels(story, level);
    closeLevels(story, level);
    story.Levels[level - 1].Current.Items.push_back(std::move(item));
}

void Reader::endCell(int level)
{
    Story &story = *state().Target;
    endParagraph(level);
    Level &l = story.Levels[level - 1];
    l.RowCells.push_back(std::move(l.Current));
    l.Current = Cell();
}

void Reader::endRow(int level)
{
    Story &story = *state().Target;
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
    row.Def = rowDef(level);
    row.Def.Pending = CellDef();
    if (!row.Cells.empty())
        l.Tab.Rows.push_back(std::move(row));
}

void Reader::pageBreak()
{
    Story &story = *state().Target;
    if (!story.Para.Runs.empty())
        endParagraph(state().Par.Itap);
    story.PageBreakPending = true;
}

} // namespace

namespace {

void readInto(RichDocument &document, QByteArrayView rtf, QTextCursor *insertAt)
{
    Reader reader(document, rtf);
    reader.parse();
    for (const TParagraphStyle &style : reader.styles()) {
        if (!insertAt || !document.style(style.Name))
            document.defineStyle(style);
    }
    if (insertAt) {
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
    document.clear();
    readInto(document, rtf, nullptr);
}

void RtfReader::insert(RichDocument &document, QTextCursor &cursor, QByteArrayView rtf)
{
    readInto(document, rtf, &cursor);
}

} // namespace platform::richtext
