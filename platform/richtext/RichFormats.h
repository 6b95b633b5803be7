#pragma once

#include <QColor>
#include <QString>
#include <QTextFormat>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

class QTextTableCell;

// The vocabulary of the rich-text model: custom format property ids and helpers for what
// QTextFormat has no words for (fields, named styles, per-side border kinds, shading,
// cell background pictures, keep rules). Lengths in this API are twips (1/1440 inch);
// lengths stored in Qt's own properties are layout pixels at 96 dpi (15 twips each).

namespace platform::richtext {

constexpr qreal TwipsPerPixel = 15.0;

inline qreal twipsToPx(qreal twips)
{
    return twips / TwipsPerPixel;
}

// A length beyond what an int holds (a huge border or size in pasted text) saturates, so that
// it still compares as larger than any page; a length that is not a number counts as none.
inline int pxToTwips(qreal px)
{
    const qreal twips = px * TwipsPerPixel;
    if (std::isnan(twips))
        return 0;
    constexpr qreal Largest = qreal(std::numeric_limits<int>::max() - 1);
    return qRound(std::clamp(twips, -Largest, Largest));
}

// Kind of a field run: a character run whose text is a placeholder that is replaced when
// the document is laid out page by page.
enum class FieldKind {
    None = 0,
    PageNumber = 1, // current page number
    PageCount = 2, // number of pages of the document
    Variable = 3, // a document variable, FieldName is its name
    TextObject = 4, // a named text object filled through the text-object event
};

// Custom property ids (QTextFormat::UserProperty range).
namespace Prop {
enum : int {
    // character formats
    FieldKind = QTextFormat::UserProperty + 0x100, // int, FieldKind
    FieldName, // QString

    // block formats
    StyleName, // QString: name of the paragraph style the paragraph was given
    KeepWithNext, // bool (ParKeepN)
    Protected, // bool (ParProtected)
    SpaceBelowCell, // int twips (CellSpaceB)

    // borders of a paragraph or a cell, per side (index Side): type code, width twips, colour
    BorderTypeBase, // + side, int BorderType code
    BorderWidthBase = BorderTypeBase + 4, // + side, int twips
    BorderColorBase = BorderWidthBase + 4, // + side, QColor

    // shading of a paragraph or a cell
    ShadingColor = BorderColorBase + 4, // QColor: the background colour before shading
    ShadingPercent, // int 0..100 (100 = the full colour)

    // table cells
    CellBackgroundImage, // QString: image resource name drawn as the cell's background
    CellBackgroundMode, // int: background drawing mode (144 = stretched)
    RowKeep, // bool: the row is kept together (on every cell of the row)
    RowKeepWithNext, // bool: the row is kept with the next one
    RowHeight, // int twips: > 0 at least, < 0 exactly (BoxMaxHeight)
    CellFiller, // bool: a grid cell no row cell covers (rows of different widths)
    // bool, block format: an empty paragraph before a table that opens a cell or story,
    // or after one that ends a story, is text of its own, not the paragraph Qt always
    // keeps there
    ExplicitParagraph,
    // bool, block format: the empty paragraph Qt keeps between two parts of one table
    // (a table whose rows have too many different cell edges to share one grid); it takes
    // no room and is not written
    TableJoin,
    // int, table format: a hash of the column widths of a table built from RTF. Qt tells
    // formats apart by a hash that sees only the length of the column-width list, so the
    // many tables of one ragged table would all be compared with each other
    TableGridKey,

    // picture placement (image formats), see ObjectPlacement
    ObjectWrap, // int, ObjectWrap
    ObjectPageAnchor, // bool: the offset is from the page's text area, not the paragraph
    ObjectBehind, // bool: drawn behind the text
    ObjectLeft, // int twips: horizontal offset from the anchor
    ObjectTop, // int twips: vertical offset from the anchor

    // character formats: the text's language as a Windows language id (1031 German)
    Language,
};
} // namespace Prop

// Table sides in the order of the per-side properties.
enum class Side { Left = 0, Top = 1, Right = 2, Bottom = 3 };

// Bits of the BorderFlags attribute.
enum BorderFlag : int { bfLeft = 1, bfTop = 2, bfRight = 4, bfBottom = 8, bfAll = 15 };

// Border line kinds by their stored codes.
enum BorderType : int {
    btSingle = 0,
    btNone = 1,
    btDoubleWide = 2,
    btShadow = 3,
    btDouble = 4,
    btDotted = 5,
    btDashed = 6,
};

struct BorderLine
{
    int Type = btSingle; // BorderType code
    int Width = 10; // twips
    QColor Color = Qt::black;

    bool operator==(const BorderLine &) const = default;
};

// Paragraph and cell attributes by their stored codes (those that have one).
enum class ParAttr : int {
    IndentLeft = 17,
    IndentRight = 18,
    IndentFirst = 19,
    SpaceBefore = 20,
    SpaceAfter = 21,
    LineHeight = 22, // percent
    SpaceBetween = 23, // twips: > 0 at least, < 0 exactly
    Alignment = 29, // 0 left, 1 centre, 2 right, 3 justified
    NumberLevel = 32, // outline level 1..9
    ShadingValue = 52, // 0..100
    BorderTypeL = 60,
    BorderTypeT = 61,
    BorderTypeR = 62,
    BorderTypeB = 63,
    BorderWidthL = 66,
    BorderWidthT = 67,
    BorderWidthR = 68,
    BorderWidthB = 69,
    BorderFlags = 90,
};

// Integer attribute access on block formats (paragraphs) and table cell formats (cells).
// The getters give nothing when the attribute is not set. Alignment, indents, spacing and
// line spacing live in block formats; borders and shading in either.
std::optional<int> getAttr(const QTextFormat &format, ParAttr attr);
void setAttr(QTextFormat &format, ParAttr attr, int value);
void delAttr(QTextFormat &format, ParAttr attr);

// Borders per side of a paragraph or a cell. A side without a border gives nothing.
// For table cell formats the Qt border properties are kept in step so that Qt draws them.
std::optional<BorderLine> border(const QTextFormat &format, Side side);
void setBorder(QTextFormat &format, Side side, const BorderLine &line);
void clearBorder(QTextFormat &format, Side side);
// BorderFlags: which sides have a border (bfLeft | bfTop | ...).
int borderFlags(const QTextFormat &format);
// Switches sides on (with `line` where a side had none) and off as `flags` says.
void setBorderFlags(QTextFormat &format, int flags, const BorderLine &line = BorderLine());

// Background of a paragraph or a cell: colour and shading percentage (100 = the colour
// itself, 0 = white). Sets the Qt background to the mixed colour.
void setShading(QTextFormat &format, const QColor &color, int percent = 100);
void clearShading(QTextFormat &format);
QColor shadingColor(const QTextFormat &format); // invalid when none
int shadingPercent(const QTextFormat &format); // 100 when not set
QColor mixShading(const QColor &color, int percent);

// Field runs.
FieldKind fieldKind(const QTextCharFormat &format);
QString fieldName(const QTextCharFormat &format);
void setField(QTextCharFormat &format, FieldKind kind, const QString &name = QString());
void clearField(QTextCharFormat &format);

QString styleName(const QTextBlockFormat &format);
void setStyleName(QTextBlockFormat &format, const QString &name);

// How a picture sits in the text: in the line of characters, or floating at an offset from
// its anchor (the top left of its paragraph's text column, or of the page's text area) with
// the text flowing around it as Wrap says.
enum class ObjectWrap : int {
    Inline = 0, // a character of the line
    Largest = 1, // text beside it on its wider side only
    Both = 2, // text on both sides
    TopBottom = 3, // no text beside it
    Through = 4, // the text runs over it (the picture lies behind or in front of it)
};

struct ObjectPlacement
{
    ObjectWrap Wrap = ObjectWrap::Inline;
    bool PageAnchor = false;
    bool Behind = false;
    int Left = 0; // twips from the anchor
    int Top = 0;

    bool floating() const { return Wrap != ObjectWrap::Inline; }
    bool operator==(const ObjectPlacement &) const = default;
};

ObjectPlacement objectPlacement(const QTextFormat &format);
// Writes the placement; an inline placement removes every placement property.
void setObjectPlacement(QTextFormat &format, const ObjectPlacement &placement);
// The placement after one of the editor's picture commands 401..406 (others change
// nothing): 401 in the line, 402 one side and 403 both sides anchored to the paragraph, 404
// no text beside and 405 both sides anchored to the page, 406 lets the text run over it and
// toggles between behind and in front of the text. Offsets are kept.
ObjectPlacement placementForCommand(const ObjectPlacement &current, int command);
// The command (401..406) whose placement the picture has.
int commandForPlacement(const ObjectPlacement &placement);

// A grid cell that only pads a short row of a table out to the grid. Once text has been
// typed into it, it is a cell of its own.
bool isEmptyFiller(const QTextTableCell &cell);

} // namespace platform::richtext
