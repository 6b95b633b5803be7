// The output operations of TPrintContext: tables, bands, rows, text blocks, page breaks,
// page parts and the picture table, collected into the build's body.

#include "checklists/model/BoolsHash.h"
#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/CheckListNode.h"
#include "checklists/model/ListColumn.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/OptionHash.h"
#include "checklists/print/PrintContext.h"
#include "checklists/print/PrintModel.h"
#include "checklists/print/PrintTexts.h"
#include "checklists/texts/Language.h"
#include "checklists/texts/ProgramTexts.h"
#include "platform/richtext/RichFormats.h"
#include "platform/richtext/RtfReader.h"

#include <QBuffer>
#include <QTextCursor>

#include <cmath>

namespace checklists {

using namespace platform::richtext;

namespace {

// Stands for "no highlight". Only an entry's background colour is tested against it; once that is
// set, the entry's text colour is used as well.
constexpr int32_t NoColor = TCheckListData::ColorNoneValue;

// A node is printed when it and every row above it are shown.
bool isVisible(const TTreeListNode *Node)
{
    // The topmost node has no parent and ends the loop, so its own Visible is not asked.
    for (const TTreeListNode *n = Node; n && n->Parent(); n = n->Parent()) {
        if (!n->Visible())
            return false;
    }
    return true;
}

// The results are the values of Cell::Alignment; everything but right and centred counts as left.
int alignmentOf(TAlignment Align)
{
    switch (Align) {
    case taRightJustify:
        return 2;
    case taCenter:
        return 1;
    default:
        return 0;
    }
}

// Photos go into the document at no more pixels than this many per inch of their printed size.
constexpr int PictureDpi = 300;

// A picture for the document: JPEG for opaque pictures, PNG for those with transparency.
QByteArray compressed(const QImage &Image)
{
    // The test below looks at the image format, not at its pixels: a picture in a format with
    // alpha becomes PNG even when it is fully opaque.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (Image.hasAlphaChannel())
        Image.save(&buffer, "PNG");
    else
        Image.save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace

// --- body and tables ---

TPrintContext::Table &TPrintContext::currentTable()
{
    if (!FPageTable)
        OutputTable();
    return *FPageTable;
}

// The reference is good only until the next row is added to the table, because the vector may then
// move its rows.
TPrintContext::Row &TPrintContext::appendRow()
{
    Table &table = currentTable();
    table.Rows.emplace_back();
    return table.Rows.back();
}

// As with rows, adding another cell to the same row may invalidate the returned reference. Finish
// one cell before adding the next.
TPrintContext::Cell &TPrintContext::addCell(Row &Row, int Width, const QString &Style)
{
    Row.Cells.emplace_back();
    Cell &cell = Row.Cells.back();
    cell.Width = Width;
    cell.Style = Style;
    return cell;
}

// Hands a pending page break to the first cell, row or paragraph that asks, and clears it so that
// the break is made only once.
void TPrintContext::markNewPage(bool &Mark)
{
    if (FNewPage) {
        Mark = true;
        FNewPage = false;
    }
}

// The table itself stays in FBody; only the pointer to it is dropped. Whether an empty paragraph
// follows is fixed here, from the last state of FAddSpacer.
void TPrintContext::OutputTableEnd()
{
    if (!FPageTable)
        return;
    FPageTable->SpacerAfter = FAddSpacer;
    FPageTable = nullptr;
}

void TPrintContext::OutputTable()
{
    // The old table must be closed before FAddSpacer is set again, since closing reads the flag.
    OutputTableEnd();
    FAddSpacer = true;
    auto item = std::make_unique<BodyItem>();
    item->Tab = std::make_unique<Table>();
    // The table lives on the heap, so this pointer stays good while FBody grows and moves its
    // items.
    FPageTable = item->Tab.get();
    FBody.push_back(std::move(item));
}

void TPrintContext::OutputTable(const TCheckListNode *Node)
{
    OutputTable();
    if (Node)
        OutputTable(Node->Layout(), Node, nullptr, -1);
}

// Without a visible column no row is added. The highlighted column comes before the highlighted
// group, and all other cells get the table head colours.
void TPrintContext::OutputTable(const TListLayout *NodeTable, const TCheckListNode *Node,
    const TListColumn *HighlightColumn, int HighlightGroup)
{
    if (!NodeTable || !NodeTable->HasVisibleColumnsForPrint())
        return;
    Table &table = currentTable();
    // Inserted at the front, so the title stays the first row even if the table already has rows.
    // References to existing rows are invalid afterwards.
    table.Rows.emplace(table.Rows.begin());
    Row &row = table.Rows.front();
    for (const auto &column : *NodeTable) {
        if (!column->IsVisibleForPrint())
            continue;
        Cell &cell = addCell(row, column->SizeForPrint(), QStringLiteral("head_table"));
        if (column.get() == HighlightColumn) {
            cell.TextColor = PrintColor(int32_t(0xFF00000E));
            cell.BackColor = PrintColor(int32_t(0xFF00000D));
            borderComat(cell, -1);
        } else if (column->ColumnType() == lctBool && column->Group() == HighlightGroup) {
            cell.TextColor = PrintColor(int32_t(0xFF000009));
            cell.BackColor = PrintColor(int32_t(0xFF000002));
            borderComat(cell, -1);
        } else {
            borderComat(cell, 0);
        }
        cell.Kind = Cell::Text;
        // An entry's own text replaces the title of the main column, unless it is empty.
        cell.Value = column->ColumnType() == lctMain && Node && !Node->MainText().isEmpty()
            ? Node->MainText()
            : column->Title();
        // Only the first visible cell can receive the break, as it is cleared there.
        markNewPage(cell.NewPage);
    }
}

// Adds a thin empty row across the page, 113 twips (0.2 cm) high. With a page break pending it
// adds nothing and returns null, so the break is left for the next real row and no gap opens the
// new page. Callers must check the result.
TPrintContext::Row *TPrintContext::outputSpacerRow(bool KeepWithNext)
{
    if (FNewPage)
        return nullptr;
    Row &row = appendRow();
    row.KeepWithNext = KeepWithNext;
    Cell &cell = addCell(row, FPageSize, QString());
    cell.BoxMaxHeight = FCellSpace;
    cell.Protected = true;
    cell.KeepWithNext = KeepWithNext;
    row.BoxMaxHeight = FCellSpace;
    return &row;
}

// Sets explicit borders in compatibility mode and then the header colours. A negative Header
// leaves the colours alone, 0 to 2 pick a colour pair, and anything above gives a grey background
// with the style's text colour.
void TPrintContext::borderComat(Cell &Cell, int Header) const
{
    if (FBorderCompatMode)
        Cell.BorderFlags = bfAll;
    if (Header < 0)
        return;
    if (Header > 2) {
        Cell.BackColor = PrintColor(12632256);
        return;
    }
    const int32_t text[] = { FInfos ? FInfos->Header0TextColor : 0,
        FInfos ? FInfos->Header1TextColor : 0, FInfos ? FInfos->Header2TextColor : 0 };
    const int32_t back[] = { FInfos ? FInfos->Header0BackColor : 12900827,
        FInfos ? FInfos->Header1BackColor : 12900827,
        FInfos ? FInfos->Header2BackColor : 14806254 };
    Cell.TextColor = PrintColor(text[Header]);
    Cell.BackColor = PrintColor(back[Header]);
}

// --- bands, rows, text blocks, page breaks ---

void TPrintContext::OutputHead(const TCheckListNode *Node)
{
    if (!isVisible(Node))
        return;
    if (FPageTable)
        outputSpacerRow(false);
    else
        OutputTable();
    Row &row = appendRow();
    row.KeepWithNext = true;
    row.Style = QStringLiteral("head_level0");
    const int level = Node->HeaderLevel();
    Cell &cell = addCell(row, FPageSize,
        level <= 0       ? QStringLiteral("head_level1")
            : level == 1 ? QStringLiteral("head_level2")
                         : QStringLiteral("head_levelX"));
    cell.Kind = Cell::Text;
    cell.Value = Node->MainText();
    cell.KeepWithNext = true;
    if (Node->HighlightBack() == NoColor) {
        // Level 0 takes colour pair 1 and level 1 takes pair 2. Level 2 gives 3, which borderComat
        // turns into grey, matching head_levelX.
        borderComat(cell, qMax(0, level) + 1);
    } else {
        cell.TextColor = PrintColor(Node->HighlightText());
        cell.BackColor = PrintColor(Node->HighlightBack());
        borderComat(cell, -1);
    }
    if (FNewPage) {
        // The row reference is used before any spacer is appended, as that may move the rows.
        markNewPage(row.NewPage);
    } else if (Row *spacer = outputSpacerRow(false)) {
        // The band is kept with the spacer and the spacer with the row after it, so a band is not
        // left alone at the foot of a page.
        spacer->KeepWithNext = true;
        spacer->Cells.front().KeepWithNext = true;
    }
}

// Puts a pending page break on the first cell of the new row. If no row is written, the break
// stays pending for the next output.
void TPrintContext::OutputItem(const TCheckListNode *Node)
{
    if (!isVisible(Node))
        return;
    currentTable();
    Table *table = FPageTable;
    const size_t before = table->Rows.size();
    if (OutputItem(Node->Layout(), Node) && table->Rows.size() > before)
        markNewPage(table->Rows.back().Cells.front().NewPage);
}

// All reasons to refuse are checked before appendRow, so a refused entry leaves no empty row
// behind. No further row is added in the loop, which keeps the row reference good.
bool TPrintContext::OutputItem(const TListLayout *NodeTable, const TCheckListNode *Node)
{
    if (!NodeTable || !Node || !NodeTable->HasVisibleColumnsForPrint())
        return false;
    Row &row = appendRow();
    // A highlight colours the whole row; the cells themselves get no colour here.
    if (Node->HighlightBack() != NoColor) {
        row.TextColor = PrintColor(Node->HighlightText());
        row.BackColor = PrintColor(Node->HighlightBack());
    }
    const bool picture = Node->ItemType() == citImage;
    bool firstText = true;
    for (const auto &columnPtr : *NodeTable) {
        const TListColumn &column = *columnPtr;
        if (!column.IsVisibleForPrint())
            continue;
        Cell &cell = addCell(row, column.SizeForPrint(), QString());
        switch (column.ColumnType()) {
        case lctNumbers:
            cell.Style = QStringLiteral("item_mini");
            cell.Kind = Cell::Text;
            cell.Value = valueText(column, *Node);
            // In a picture row the number cell has no right border, the thumbnail cell no side
            // borders and the text cell no left one. Side by side in that order they look like one
            // frame.
            if (NodeTable->IsImageRow())
                cell.BorderFlags = bfLeft | bfTop | bfBottom;
            else
                borderComat(cell, -1);
            break;
        case lctBoolsList:
        case lctCheckList:
        case lctRadioList:
            cell.Style = QStringLiteral("item_list");
            fillOptions(cell, column, *Node);
            borderComat(cell, -1);
            break;
        case lctMain:
            if (picture) {
                cell.Style = QStringLiteral("item_thumb");
                cell.BorderFlags = bfTop | bfBottom;
                fillThumbnail(cell, *Node);
            } else {
                setIndentStyle(cell, *Node, firstText);
                cell.Kind = Cell::Text;
                cell.Value = valueText(column, *Node);
            }
            break;
        case lctText:
            setIndentStyle(cell, *Node, firstText);
            cell.Kind = Cell::Text;
            cell.Value = valueText(column, *Node);
            break;
        case lctBool:
            cell.Style = QStringLiteral("item_mini");
            fillCheck(cell, column, *Node);
            borderComat(cell, -1);
            break;
        case lctEdit:
        case lctDate:
        case lctTime:
            cell.Style = QStringLiteral("item_intent0");
            cell.Kind = Cell::Text;
            if (picture) {
                // The main column of a picture row holds the thumbnail, so the entry's text is
                // printed here.
                cell.Value = Node->MainText();
                cell.BorderFlags = bfTop | bfRight | bfBottom;
            } else {
                cell.Value = valueText(column, *Node);
                borderComat(cell, -1);
            }
            break;
        }
        // Check columns keep the alignment of their style.
        if (!column.IsBoolColumn())
            cell.Alignment = alignmentOf(column.Align());
    }
    return true;
}

// Only the first text cell of a row shows the entry's depth. With Intent 3 it gets item_intent3
// and later text cells item_intent0; a depth outside 1 to 5 gets item_intent0 as well.
void TPrintContext::setIndentStyle(Cell &Cell, const TCheckListNode &Node, bool &FirstText) const
{
    const int intent = Node.Intent();
    Cell.Style = FirstText && intent >= 1 && intent <= 5
        ? QStringLiteral("item_intent%1").arg(intent)
        : QStringLiteral("item_intent0");
    FirstText = false;
    borderComat(Cell, -1);
}

// A normal entry's main text is read directly; other columns, and all columns of a preview, go
// through GetText with the column's value ID and type.
QString TPrintContext::valueText(const TListColumn &Column, const TCheckListNode &Node) const
{
    if (!Node.IsPreview() && Column.ColumnType() == lctMain)
        return Node.MainText();
    return Node.GetText(Column.ValueID(), Column.ColumnType());
}

// Cells must get the name through this method: without the mark UpdateView would remove the
// picture from the document.
QString TPrintContext::sharedPicture(int Kind)
{
    FUsed[Kind] = true;
    return FShared[Kind];
}

// Adds the picture anew for each use, at the same pixel size as the shared ones. The printed size
// comes from the caller, which sets it to CheckSize.
QString TPrintContext::inlinePicture(int Kind)
{
    const QImage *images[] = { &FImages->Check_IsChecked, &FImages->Check_UnChecked,
        &FImages->Radio_IsChecked, &FImages->Radio_UnChecked };
    const int px = qMax(1, qRound(twipsToPx(CheckSize) * 4));
    return FPageEdit.addImage(
        images[Kind]->scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void TPrintContext::fillOptions(Cell &Cell, const TListColumn &Column, const TCheckListNode &Node)
{
    const TOptionList *list = nullptr;
    // A preview has no lists by column, so one of two fixed sample lists is shown, with nothing
    // ticked.
    if (Node.IsPreview()) {
        list = Node.Lists().Find(
            Column.ColumnType() == lctRadioList ? PreviewRadioListID : PreviewCheckListID);
    } else {
        list = Node.Lists().Find(Column.ValueID());
    }
    // The cell then stays empty but keeps its place and style in the row.
    if (!list || list->Count() == 0)
        return;
    // The list's own type decides between box and button; only for a list of neither type does the
    // column type count.
    const TListBoolType kind = list->ListType() == btRadio ? btRadio
        : list->ListType() == btCheck                      ? btCheck
                                      : ColumnTypeToBoolType(Column.ColumnType());
    Cell.Kind = Cell::Options;
    for (const auto &option : *list) {
        // Options marked for removal are not printed.
        if (option->EditState() == eaRemove)
            continue;
        const bool checked = !Node.IsPreview() && Node.Bools().GetValue(option->GuID());
        // The numbers are the indexes of FShared: a ticked radio button is 2, an empty check box
        // 1.
        const int picture = kind == btRadio ? (checked ? 2 : 3) : (checked ? 0 : 1);
        TPrintOption line;
        line.Picture = FImagesCompatMode ? inlinePicture(picture) : sharedPicture(picture);
        line.Size = CheckSize;
        line.Text = QStringLiteral(" ") + option->Value();
        Cell.OptionLines.push_back(line);
    }
}

// In compatibility mode the mark is the cell's content. Otherwise it is only the cell's
// background, and the content stays Empty.
void TPrintContext::fillCheck(Cell &Cell, const TListColumn &Column, const TCheckListNode &Node)
{
    const bool checked = !Node.IsPreview() && Node.Bools().GetValue(Column.ValueID());
    const int picture = checked ? 0 : 1;
    if (FImagesCompatMode) {
        Cell.Kind = Cell::CheckPicture;
        Cell.PictureName = inlinePicture(picture);
        Cell.PictureWidth = CheckSize;
        Cell.PictureHeight = CheckSize;
    } else {
        Cell.BackgroundPicture = sharedPicture(picture);
    }
}

// An entry without an icon leaves the cell empty. The width is fixed at ThumbSize and the height
// follows the proportions, rounded up: an icon of 160 by 107 pixels becomes 2268 by 1517 twips.
void TPrintContext::fillThumbnail(Cell &Cell, const TCheckListNode &Node)
{
    const auto *picture = dynamic_cast<const TCheckListBildNode *>(&Node);
    if (!picture || !picture->HasIcon())
        return;
    const QImage &icon = picture->Icon();
    // a thumbnail without width has no height to scale to
    if (icon.width() <= 0 || icon.height() <= 0)
        return;
    Cell.Kind = Cell::Thumbnail;
    Cell.PictureName = FPageEdit.addImage(compressed(icon), picture->FileName());
    Cell.PictureWidth = ThumbSize;
    Cell.PictureHeight = int(std::ceil(double(icon.height()) * ThumbSize / icon.width()));
}

// The text becomes a single cell across the page in the current table, so it stays in line with
// the rows around it.
void TPrintContext::OutputRichText(const TCheckListNode *Node)
{
    if (!isVisible(Node))
        return;
    Row &row = appendRow();
    Cell &cell = addCell(row, FPageSize, QString());
    cell.Kind = Cell::Rtf;
    cell.Value = Node->Texts(1);
    markNewPage(cell.NewPage);
    // No empty paragraph follows the table then. The flag holds until OutputTable starts another
    // one, even if more rows come after the text.
    FAddSpacer = false;
}

// The break is only noted here and is made by the next output that calls markNewPage. An open
// table gets a row in the page_break style at the point of the break.
void TPrintContext::OutputPageBreak(const TCheckListNode *Node)
{
    if (!isVisible(Node))
        return;
    if (FPageTable) {
        Row &row = appendRow();
        addCell(row, FPageSize, QStringLiteral("page_break"));
    }
    FAddSpacer = false;
    FNewPage = true;
}

// --- page parts ---

void TPrintContext::OutputPageFoot(const TCheckListNode *Node)
{
    QTextDocument *footer = FPageEdit.footer();
    // Old content goes first, so the cursor starts in an empty document on both paths.
    footer->clear();
    QTextCursor cursor(footer);
    if (Node) {
        RtfReader::insertStored(FPageEdit, cursor, Node->Texts(1));
        return;
    }
    QTextBlockFormat format;
    // Alignment 2 puts the default line on the right.
    setAttr(format, ParAttr::Alignment, 2);
    cursor.setBlockFormat(format);
    const bool german = IsDataLanguageGerman();
    cursor.insertText(PrintText(PrintTextId::PageOf1, german));
    RichDocument::insertField(cursor, FieldKind::PageNumber, QStringLiteral("1"));
    cursor.insertText(PrintText(PrintTextId::PageOf2, german));
    RichDocument::insertField(cursor, FieldKind::PageCount, QStringLiteral("1"));
}

// Needs an entry; UpdateOutput does not call it without one.
void TPrintContext::OutputPageHead(const TCheckListNode *Node)
{
    QTextDocument *header = FPageEdit.header();
    header->clear();
    QTextCursor cursor(header);
    RtfReader::insertStored(FPageEdit, cursor, Node->Texts(1));
    // the header margin follows the height of the header block
    TPageSetup page = FPageEdit.pageSetup();
    page.MarginHeader = pxToTwips(header->size().height());
    FPageEdit.setPageSetup(page);
    // Kept in step with the document, so ApplyEditPaperSizeToList passes on the new margin too.
    // Left and right margins are unchanged, so the page width of the running build still holds.
    FDefaultPage.MarginHeader = page.MarginHeader;
}

// Adds a paragraph straight to the body without closing the current table. Rows added afterwards
// would still go into that table, ahead of this text, so call it before the first row or after the
// last.
void TPrintContext::OutputFileHead(const TCheckListNode *Node)
{
    auto item = std::make_unique<BodyItem>();
    item->Rtf = Node->Texts(1);
    markNewPage(item->NewPage);
    FBody.push_back(std::move(item));
}

// --- the picture table ---

void TPrintContext::outputPictures(const std::vector<const TCheckListNode *> &Pictures)
{
    OutputTable();
    TListLayoutList *layouts = FInfos ? FInfos->LayoutList() : nullptr;
    const TListLayout *header = layouts ? layouts->HeaderLayout() : nullptr;
    const TListLayout *images = layouts ? layouts->ImagesLayout() : nullptr;
    auto firstWidth = [this](const TListLayout *Layout) {
        return Layout && Layout->ColumnCount() > 0 ? Layout->GetColumn(0)->SizeForPrint()
                                                   : FPageSize;
    };

    Row &title = appendRow();
    title.Heading = true;
    Cell &titleCell = addCell(title, firstWidth(header), QStringLiteral("head_table"));
    titleCell.Kind = Cell::Text;
    titleCell.Value = ProgramText(TextId::ColumnImages);
    borderComat(titleCell, 0);
    // the table starts a page of its own; a pending break stays pending
    titleCell.NewPage = true;
    // There is no spacer while a page break is pending.
    if (Row *spacer = outputSpacerRow(false))
        spacer->Heading = true;

    // Without an images layout the number column has no width and the picture gets the whole page.
    const int w0 = images && images->ColumnCount() > 0 ? images->GetColumn(0)->SizeForPrint() : 0;
    for (const TCheckListNode *node : Pictures) {
        const auto *bild = dynamic_cast<const TCheckListBildNode *>(node);
        Row &row = appendRow();
        Cell &number = addCell(row, w0, QStringLiteral("item_mini"));
        number.Alignment = 1;
        number.Kind = Cell::Text;
        number.Value = node->Number();
        borderComat(number, -1);
        Cell &image = addCell(row, FPageSize - w0, QStringLiteral("item_image"));
        image.Alignment = 1;
        borderComat(image, -1);
        // one picture at a time, decoded at no more pixels than its printed size needs at
        // print resolution; it is compressed into the document and freed at once
        const int cellWidth = image.Width;
        // Shrinks to the cell width but never enlarges. A picture of 12000 by 9000 twips in a cell
        // of 9000 becomes 9000 by 6750.
        auto printedSize = [cellWidth](const QSize &Full) {
            int width = pxToTwips(Full.width());
            int height = pxToTwips(Full.height());
            if (width > cellWidth) {
                height = int(std::floor(double(height) * cellWidth / width));
                width = cellWidth;
            }
            return QSize(width, height);
        };
        QSize fullSize;
        std::unique_ptr<QImage> full = bild
            ? bild->GetImage(
                  [&](const QSize &Full) {
                      const QSize printed = printedSize(Full);
                      // Twips over 1440 are inches, times 300 pixels: 9000 by 6750 twips need 1875
                      // by 1407 pixels, rounded up.
                      return QSize(int(std::ceil(double(printed.width()) * PictureDpi / 1440)),
                          int(std::ceil(double(printed.height()) * PictureDpi / 1440)));
                  },
                  &fullSize)
            : nullptr;
        // The row stays, with its number and an empty picture cell.
        if (!full || full->isNull() || full->width() <= 0)
            continue;
        // the printed size follows the picture's own pixels, not the ones decoded
        const QSize printed = printedSize(fullSize.isValid() ? fullSize : full->size());
        const int width = printed.width();
        const int height = printed.height();
        // The picture was decoded smaller than it is, so its resolution is set to 300 pixels per
        // inch, 11811 per metre. If GetImage gave no full size, fullSize is invalid with a width
        // of -1 and the resolution is left as it is.
        if (full->width() < fullSize.width()) {
            full->setDotsPerMeterX(qRound(PictureDpi / 0.0254));
            full->setDotsPerMeterY(qRound(PictureDpi / 0.0254));
        }
        image.Kind = Cell::Picture;
        image.PictureName = FPageEdit.addImage(compressed(*full), bild->FileName());
        image.PictureWidth = width;
        image.PictureHeight = height;
    }
}

} // namespace checklists
