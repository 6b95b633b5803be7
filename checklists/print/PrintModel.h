#pragma once

// What a build collects before UpdateView writes it into the document: the body as
// paragraphs and tables, tables as rows of cells of their own widths.

#include "checklists/print/PrintContext.h"

#include <QColor>

#include <optional>

namespace checklists {

// One line of an option list: a check or radio picture and the option's text.
struct TPrintOption
{
    QString Picture; // picture name in the document
    int Size = 0; // twips, square
    QString Text;
};

struct TPrintContext::Cell
{
    enum Content { Empty, Text, Rtf, Options, Thumbnail, Picture, CheckPicture };

    int Width = 0; // twips
    QString Style;
    std::optional<int> BorderFlags; // explicit sides, overriding the style's
    std::optional<QColor> TextColor;
    std::optional<QColor> BackColor;
    std::optional<int> Alignment; // 0 left, 1 centred, 2 right
    bool NewPage = false;
    bool KeepWithNext = false;
    bool Protected = false;
    int BoxMaxHeight = 0; // twips, exact height of the cell's paragraph
    QString BackgroundPicture; // drawn stretched over the cell (mode 144)

    Content Kind = Empty;
    QString Value; // text, or RTF
    std::vector<TPrintOption> OptionLines;
    QString PictureName; // thumbnail, picture or inline check picture
    int PictureWidth = 0; // twips
    int PictureHeight = 0;
};

struct TPrintContext::Row
{
    std::vector<Cell> Cells;
    QString Style;
    bool KeepWithNext = false;
    bool Heading = false;
    bool NewPage = false;
    int BoxMaxHeight = 0;
    std::optional<QColor> TextColor;
    std::optional<QColor> BackColor;
};

struct TPrintContext::Table
{
    std::vector<Row> Rows;
    bool SpacerAfter = false; // an empty paragraph follows the table
};

struct TPrintContext::BodyItem
{
    std::unique_ptr<Table> Tab; // a table, else a paragraph of RTF
    QString Rtf;
    bool NewPage = false;
};

// $00BBGGRR colours (and the system colours $FF0000nn the builder uses) as QColor.
QColor PrintColor(int32_t Value);

} // namespace checklists
