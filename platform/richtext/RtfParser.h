#pragma once

// The RTF reader's parser: group states, destinations and the stories it collects. Split
// over RtfReader.cpp (groups, destinations, text, tables) and RtfReaderWords.cpp (the
// formatting control words and the formats they make).

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfLexer.h"
#include "platform/richtext/RtfModel.h"

#include <QMap>
#include <QPair>
#include <QTextListFormat>
#include <QTextOption>

#include <optional>
#include <vector>

namespace platform::richtext::rtfread {

using namespace rtfmodel;
using Kind = RtfLexer::Kind;

inline constexpr int MaxTableNesting = 64;

// Lengths are kept within about 17 metres, so that sums and differences stay in range.
inline int length(int twips)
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
    cbLanguage = 512,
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
    int Language = 0; // Windows language id; 0 with cbLanguage: none (\lang1024)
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
    std::optional<QTextListFormat> List;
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
    ListNumbering, // {\*\pn ...}: the paragraph is a list item
    ListTextBefore, // {\pntxtb ...}
    ListTextAfter, // {\pntxta ...}
    Shape, // {\*\shpinst ...}: a drawing shape's properties
    ShapeProp, // {\sp ...}: one property of a shape
    ShapePropName, // {\sn ...}
    ShapePropValue, // {\sv ...}
};

// What has to be finished when a group closes.
enum class Closes {
    Nothing,
    Story,
    StyleEntry,
    Pict,
    Field,
    DocVar,
    DocVarPart,
    DefaultChars,
    ListText,
    Shape,
    ShapeProp,
};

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

// What a field instruction asks for: a field of the document model (Kind, Name) or a
// hyperlink to Href. An instruction of neither kind only shows its result.
struct FieldInstruction
{
    FieldKind Kind = FieldKind::None;
    QString Name;
    QString Href;

    bool known() const { return Kind != FieldKind::None || !Href.isEmpty(); }
};

struct FieldInfo
{
    QString Instruction;
    FieldInstruction Parsed;
    bool HasResult = false;
};

struct PictState
{
    enum { None, Png, Jpeg, Other } Type = None;
    int PicW = 0, PicH = 0, GoalW = 0, GoalH = 0, ScaleX = 100, ScaleY = 100;
    QByteArray Data;
    int HighNibble = -1;
};

// A drawing shape being read: its box (twips from its anchor), anchor, wrap and the property
// that is read at the moment. A shape that carries a picture makes that picture float.
struct ShapeState
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool PageX = false, PageY = false; // anchored to the page's margins (or edges)
    bool EdgeX = false, EdgeY = false; // offsets from the page's edges, not its margins
    int Wrap = 2; // \shpwrN
    int WrapSide = 0; // \shpwrkN
    bool Behind = false;
    bool HasPicture = false;
    QString PropName, PropValue;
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
    Story &header() { return FHeader; }
    Story &footer() { return FFooter; }
    const PageWords &page() const { return FPage; }
    const QList<TParagraphStyle> &styles() const { return FStyles; }
    const QList<QPair<QString, QString>> &variables() const { return FVariables; }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        throw ERtfError(
            QStringLiteral("Invalid RTF at byte %1: %2").arg(FLexer.position()).arg(what));
    }

    GroupState &state()
    {
        if (FStack.empty())
            fail(QStringLiteral("text after the document's last group"));
        return FStack.back();
    }
    // Skips the rest of the current group, which a destination word opened; refuses to
    // skip the document's outermost group, as the text after it would have no group.
    void skipDestination();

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
    void listWord(QByteArrayView name, int param);
    void startListNumbering();
    static int markerLength(const Paragraph &para);
    static void dropMarker(Paragraph &para);
    void symbol(char c);
    void text(const QString &chars);
    void hexPicture(QByteArrayView data);
    void addRunText(const QString &chars);
    void finishPicture();
    void shapeWord(const RtfLexer::Token &token);
    void finishShapeProperty();
    void finishShape();
    void finishField(int index);
    // The field's instruction, read once it is known (an unknown one is read again, as its
    // text may still grow).
    const FieldInstruction &fieldInstruction(int index);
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
    int FDefaultLanguage = 0; // \deflang
    QString FFontName;
    QList<QColor> FColors;
    int FRed = -1, FGreen = 0, FBlue = 0;

    QList<TParagraphStyle> FStyles;
    QMap<int, QString> FStyleNames;
    int FStyleIndex = 0;
    bool FStyleIsParagraph = true;
    QString FStyleName;
    CellDef FStyleCell;

    std::vector<FieldInfo> FFields;
    PictState FPict;
    bool FInPict = false;
    ShapeState FShape;
    bool FInShape = false;

    QList<QPair<QString, QString>> FVariables;
    QStringList FVarParts;
    QString FVarPart;

    std::vector<RowDef> FRowDefs { RowDef(), RowDef() };
    int FRowDefLevel = 1;
    BorderLine FLine;
    enum { BorderNone, BorderPar, BorderBox, BorderCell } FBorderTarget = BorderNone;
    int FBorderSide = 0;

    // the group whose paragraph a {\*\pn} group describes, and the marker text of {\pntext}
    size_t FListOwner = 0;
    int FListTextStart = -1;

    PageWords FPage;
    QString FDocFontFamily;
    int FDocHalfPoints = 20;
    int FDefaultHalfPoints = 24;

    CharState FCachedChars;
    QTextCharFormat FCachedFormat;
    bool FHasCache = false;
};

FieldInstruction parseInstruction(const QString &instruction);

} // namespace platform::richtext::rtfread
