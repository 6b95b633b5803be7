#pragma once

#include "platform/richtext/RichFormats.h"

#include <QColor>
#include <QTextCursor>

#include <optional>

namespace platform::richtext {

// Where borders and shading go: the selected text (its paragraphs, or its cells when it
// starts and ends in table cells), the current paragraph, or cells of the current table.
// The order is the one the borders dialog stores as the target menu's tags.
enum class BorderTarget : int {
    Selection = 0,
    Paragraph,
    Cell,
    Column,
    Row,
    Table,
    RowFirst,
    RowLast,
    RowOdd, // rows 1, 3, 5 ... counted from 1
    RowEven,
};

// What setBorderProperties takes from the attribute sets.
enum BorderApplyMode : int {
    bamFlags = 1, // edges on and off
    bamTypes = 2,
    bamWidths = 4,
    bamColors = 8,
    bamSpacing = 16, // accepted, nothing is written for it
    bamBackground = 32, // background colour (none removes the background)
    bamShading = 64, // shading percentage
};

// Borders and shading as attributes: what a paragraph or cell has, or what is to be set.
// An attribute that is not set leaves the document's value alone. For outer edges Flags
// holds bfLeft | bfTop | bfRight | bfBottom and the arrays are indexed by Side; for inner
// lines Flags holds 1 (vertical lines) and 2 (horizontal lines), vertical lines take the
// Left and horizontal lines the Top entries.
struct BorderAttributes
{
    std::optional<int> Flags;
    std::optional<int> Type[4]; // BorderType code; btNone or a negative value switches off
    std::optional<int> Width[4]; // twips
    std::optional<QColor> Color[4];
    std::optional<QColor> Background; // the colour before shading
    std::optional<int> ShadingValue; // 0..100

    bool operator==(const BorderAttributes &) const = default;
};

// Inner-line bits of BorderAttributes::Flags.
enum InnerFlag : int { ifVertical = 1, ifHorizontal = 2 };

// The attributes of a paragraph's block format or a table cell's format.
BorderAttributes readBorderAttributes(const QTextFormat &format);
// Takes the right and bottom edges (switch, type, colour, width) of the last cell of a
// range into the attributes read from its first cell.
void mergeLastCellEdges(BorderAttributes &attributes, const QTextFormat &lastCell);

// Reads what a target has now: outer edges and background, and inner lines, as the
// borders dialog shows them. Returns false for targets that are not read (columns and
// row sets), leaving outer and inner as they were.
bool loadTargetAttributes(const QTextCursor &cursor, BorderTarget target, BorderAttributes &outer,
    BorderAttributes &inner);

// Sets borders, inner lines and shading on a target; mode is a set of BorderApplyMode
// bits. Outer edges go around the target (around each row for the row sets), inner lines
// between its cells or paragraphs. One undo step.
void setBorderProperties(QTextCursor &cursor, const BorderAttributes &inner,
    const BorderAttributes &outer, BorderTarget target, int mode);

// Removes every border of the cells of the current row (Row) or of the whole current
// table (Table); other targets are left alone.
void clearRowBorders(QTextCursor &cursor, BorderTarget target);

} // namespace platform::richtext
