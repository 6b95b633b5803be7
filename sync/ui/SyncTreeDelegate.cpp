/*
 * Paints the cells of the comparison tree. DrawTreeCell finds the node behind the index and
 * chooses by column between the status cell, the selection buttons and plain text. The layout
 * rests on one shared FMetrics, taken from the first cell that asks for it and then kept for all
 * rows. The hot and pressed cells are told from outside and only decide how a button looks, while
 * the icons come from the state images by index.
 */
#include "sync/ui/SyncTreeDelegate.h"

#include "platform/rtl/MathUtils.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/ui/SyncCompareTree.h"
#include "sync/ui/SyncTreeImages.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace synchronisation {

namespace {

// Folder rows show neither status nor buttons.
constexpr std::int32_t FolderGroupID = 100;
// The side of the two name cell images in pixels; unlike the state icons it does not grow with the
// row height.
constexpr int ImageSize = 16;

void drawText(QPainter &Painter, const QRect &Rect, const QString &Text, const QColor &Color,
    Qt::Alignment Align)
{
    // The width can drop to zero or below once margins or icon strips are taken off a narrow cell.
    if (Text.isEmpty() || Rect.width() <= 0)
        return;
    Painter.setPen(Color);
    const QString shown = Painter.fontMetrics().elidedText(Text, Qt::ElideRight, Rect.width());
    Painter.drawText(Rect, int(Align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

// True for an item that exists only locally while the other storage cannot be written; its text is
// greyed and its status text left out.
bool hidesOnlyLocal(const TSyncTreeData &Row, TSyncCompareTree &Tree)
{
    return Row.ItmStatus() == syncItmStat_OnlyLocal && Tree.CallIsOtherStorageReadOnly();
}

// Gives an index for DrawTreeStateImage, or -1 for no icon, which the callers test with icon >= 0.
int selectionImage(const TSyncTreeData &Row)
{
    switch (Row.SelectionIcon()) {
    case syncSelIcoSelect:
        return 19;
    case syncSelIcoDelete:
        return 17;
    case syncSelIcoBoth:
        return 20;
    default:
        return -1;
    }
}

} // namespace

TSyncDrawMetrics TSyncDrawMetrics::FromHeight(int CellHeight)
{
    TSyncDrawMetrics m;
    // A height of 12 counts as 20 and gives u 1. A height of 50 gives 2.5, rounded to the even 2,
    // so m2 is 4, m3 is 6, m4 is 8 and the icon side is 46. With H at least 20 the icon width is
    // positive, so Computed() holds afterwards.
    m.H = std::max(CellHeight, 20);
    m.u = std::max<int>(int(platform::rtl::Round(m.H / 20.0)), 1);
    m.m2 = std::max(2 * m.u, 2);
    m.m3 = std::max(3 * m.u, 3);
    m.m4 = std::max(4 * m.u, 4);
    m.IconRect = QRect(0, 0, m.H - 2 * m.u, m.H - 2 * m.u);
    return m;
}

TSyncTreeDelegate::TSyncTreeDelegate(TSyncCompareTree &Tree, QObject *Parent)
    : QStyledItemDelegate(Parent)
    , FTree(Tree)
{
}

void TSyncTreeDelegate::CalcDrawMetrics(const QRect &Cell) const
{
    // Later cells of another height do not change the metrics, so drawing and click rules keep
    // agreeing. FMetrics is mutable because painting is const.
    if (!FMetrics.Computed())
        FMetrics = TSyncDrawMetrics::FromHeight(Cell.height());
}

QRect TSyncTreeDelegate::StateImageRect(const QRect &NameCell)
{
    return QRect(NameCell.left() + 2, NameCell.top() + (NameCell.height() - ImageSize) / 2,
        ImageSize, ImageSize);
}

QRect TSyncTreeDelegate::NodeImageRect(const QRect &NameCell)
{
    return StateImageRect(NameCell).translated(ImageSize + 2, 0);
}

// For a name cell at 0, 0 and 24 high the state image covers x 2 to 17 from y 4, the node image x
// 20 to 35, and the text starts at 38. QRect::right() is the last pixel inside, hence 35 and not
// 36.
QRect TSyncTreeDelegate::NameTextCell(const QRect &NameCell)
{
    QRect cell = NameCell;
    cell.setLeft(NodeImageRect(NameCell).right() + 3);
    return cell;
}

void TSyncTreeDelegate::SetHotCell(const TSyncTreeNode *Node, int Column)
{
    // Only records the cell; repainting the old and the new one is left to the caller.
    FHotNode = Node;
    FHotColumn = Column;
}

void TSyncTreeDelegate::SetPressedCell(const TSyncTreeNode *Node, int Column)
{
    FPressedNode = Node;
    FPressedColumn = Column;
}

TSyncButtonState TSyncTreeDelegate::buttonState(const TSyncTreeNode *Node, int Column) const
{
    // Pressed is tested before hot, since the pressed cell is usually also under the mouse. The
    // null test keeps a missing node from matching the initial null pointers.
    if (Node && Node == FPressedNode && Column == FPressedColumn)
        return TSyncButtonState::Pressed;
    if (Node && Node == FHotNode && Column == FHotColumn)
        return TSyncButtonState::Hot;
    return TSyncButtonState::Normal;
}

QSize TSyncTreeDelegate::sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &) const
{
    // The minimum of 20 is the same as in TSyncDrawMetrics::FromHeight.
    return QSize(Option.rect.width(), std::max(Option.fontMetrics.height() + 6, 20));
}

void TSyncTreeDelegate::paint(
    QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    // DrawTreeCell changes the font and the pen and does not put them back, so the view's painter
    // is saved around it.
    Painter->save();
    DrawTreeCell(*Painter, Option, Index);
    Painter->restore();
}

void TSyncTreeDelegate::DrawStateIcon(QPainter &Painter, const QRect &Cell, int ImageIndex) const
{
    // The icon sits at the right end: in a cell 100 wide at 0, 0 with H 20 and u 1 it is an 18
    // pixel square at 80, 1.
    const QRect icon = FMetrics.IconRect.translated(
        Cell.left() + Cell.width() - FMetrics.H, Cell.top() + FMetrics.u);
    DrawTreeStateImage(Painter, icon, ImageIndex);
}

void TSyncTreeDelegate::DrawTreeCell(
    QPainter &Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    const QPalette &palette = Option.palette;
    const QRect cell = Option.rect;
    // Filled before any early return, so a cell with nothing to show is blank and keeps no old
    // picture.
    Painter.fillRect(cell, palette.color(QPalette::Base));
    TSyncTreeNode *node = FTree.NodeOf(Index);
    if (!node)
        return;
    TSyncTreeData *row = node->Data();
    const int column = Index.column();
    Painter.setFont(Option.font);
    // Folders and nodes without a row skip both special cells and are painted as text below.
    if (row && row->DataInfo()->GroupID() != FolderGroupID) {
        if (column == TSyncCompareTree::colStatus) {
            if (row->IsStatusVisible())
                DrawStatusCell(*row, Painter, cell, node->Text(2), palette);
            return;
        }
        if (column == TSyncCompareTree::colSel) {
            if (!row->IsButtonVisible())
                return;
            QWidget *widget = const_cast<QWidget *>(Option.widget);
            if (row->SelectButtons() == sbOne)
                DrawSelectionButton(
                    *row, Painter, cell, buttonState(node, column), palette, widget);
            else if (row->SelectButtons() == sbTwo)
                DrawSelectionButtons(
                    *row, Painter, cell, buttonState(node, column), palette, widget);
            return;
        }
    }
    QRect textCell = cell;
    if (column == TSyncCompareTree::colName) {
        DrawTreeStateImage(Painter, StateImageRect(cell), node->StateIndex());
        DrawTreeNodeImage(Painter, NodeImageRect(cell), node->ImageIndex());
        textCell = NameTextCell(cell);
    }
    QColor color = palette.color(QPalette::Text);
    if (row && (!row->IsUseable() || hidesOnlyLocal(*row, FTree)))
        color = palette.color(QPalette::Disabled, QPalette::Text);
    // The text margins use m3, and a text cell may be the first one painted.
    CalcDrawMetrics(cell);
    // Columns numbered above colStatus have no node text to show.
    const QString text = column <= TSyncCompareTree::colStatus ? node->Text(column) : QString();
    drawText(
        Painter, textCell.adjusted(FMetrics.m3, 0, -FMetrics.m3, 0), text, color, Qt::AlignLeft);
}

void TSyncTreeDelegate::DrawStatusCell(TSyncTreeData &Row, QPainter &Painter, const QRect &Cell,
    const QString &Text, const QPalette &Palette) const
{
    // The first match wins: an unsupported item that is in use or has a note, then conflicts, then
    // ignored items. An unsupported item with neither reason can still get one of the later icons.
    int icon = -1;
    if (Row.ItmStatus() == syncItmStat_Unsupported
        && (Row.Unsupport() == syncUnsupported_InUse || !Row.Note().isEmpty()))
        icon = 21;
    else if (Row.CountKonflikte() > 0)
        icon = 8;
    else if (Row.CountIgnored() > 0)
        icon = 18;
    QRect textRect = Cell;
    if (icon >= 0) {
        DrawStateIcon(Painter, Cell, icon);
        // The strip is taken off both sides although the icon is only on the right, so the text
        // stays centred in the cell: 100 wide with H 20 leaves 60.
        textRect.adjust(FMetrics.H, 0, -FMetrics.H, 0);
    }
    if (!Text.isEmpty() && !hidesOnlyLocal(Row, FTree))
        drawText(Painter, textRect, Text, Palette.color(QPalette::ButtonText), Qt::AlignHCenter);
}

void TSyncTreeDelegate::drawButton(QPainter &Painter, const QRect &Rect, TSyncButtonState State,
    const QString &Text, const QColor &TextColor, const QPalette &Palette, QWidget *Widget) const
{
    QStyleOptionButton option;
    option.rect = Rect;
    option.palette = Palette;
    option.state = QStyle::State_None;
    switch (State) {
    case TSyncButtonState::Pressed:
        option.state |= QStyle::State_Enabled | QStyle::State_Sunken;
        break;
    case TSyncButtonState::Hot:
        option.state |= QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_MouseOver;
        break;
    case TSyncButtonState::Normal:
        option.state |= QStyle::State_Enabled | QStyle::State_Raised;
        break;
    case TSyncButtonState::Disabled:
        option.palette.setCurrentColorGroup(QPalette::Disabled);
        break;
    }
    // The widget may be null; the application's style then draws the button.
    QStyle *style = Widget ? Widget->style() : QApplication::style();
    // The style draws only the bevel; the caption follows separately, so that it can be shortened
    // and take its own colour.
    style->drawControl(QStyle::CE_PushButtonBevel, &option, &Painter, Widget);
    drawText(Painter, Rect, Text, TextColor, Qt::AlignHCenter);
}

void TSyncTreeDelegate::DrawSelectionButton(TSyncTreeData &Row, QPainter &Painter,
    const QRect &Cell, TSyncButtonState State, const QPalette &Palette, QWidget *Widget) const
{
    CalcDrawMetrics(Cell);
    const TSyncDrawMetrics &m = FMetrics;
    QRect rect = Cell;
    QColor color;
    if (Row.ButtonOneEnabled()) {
        const int icon = selectionImage(Row);
        if (icon >= 0)
            DrawStateIcon(Painter, Cell, icon);
        // Leaves the icon strip free: a cell 100 wide with H 20 gives a button 77 wide starting at
        // 1. The disabled one below is 73 wide.
        rect.adjust(m.u, m.u, -(m.H + m.m2), -m.u);
        color = Palette.color(icon >= 0 ? QPalette::Link : QPalette::ButtonText);
    } else {
        if (Row.ButtonHint() == bhInUse)
            DrawStateIcon(Painter, Cell, 21);
        rect.adjust(m.m3, m.u, -(m.H + m.m4), -m.u);
        // Replaces the state passed in, so a disabled button never looks hot or pressed.
        State = TSyncButtonState::Disabled;
        color = Palette.color(QPalette::Disabled, QPalette::ButtonText);
    }
    drawButton(Painter, rect, State, Row.ButtonOneText(), color, Palette, Widget);
}

void TSyncTreeDelegate::DrawSelectionButtons(TSyncTreeData &Row, QPainter &Painter,
    const QRect &Cell, TSyncButtonState State, const QPalette &Palette, QWidget *Widget) const
{
    CalcDrawMetrics(Cell);
    const TSyncDrawMetrics &m = FMetrics;
    const int icon = selectionImage(Row);
    if (icon >= 0)
        DrawStateIcon(Painter, Cell, icon);
    const QRect area = Cell.adjusted(m.u, m.u, -(m.H + m.m2), -m.u);
    // Never negative, however narrow the cell. With a cell 100 wide and H 20 the area is 77 and w
    // is 38: the buttons are 37 wide and start at 1 and 40. The click code also turns to the right
    // button at offset 40 there.
    const int w = std::max(area.width(), 0) / 2;
    QRect rect(area.left(), area.top(), w - m.u, area.height());
    if (Row.ButtonOneEnabled())
        drawButton(Painter, rect, State, Row.ButtonOneText(),
            Palette.color(Row.IsOrHasToLocalSelected() ? QPalette::Link : QPalette::ButtonText),
            Palette, Widget);
    // A button that is not enabled is left out, not greyed, and the second keeps its place when
    // the first is missing. Both get the state of the whole cell, so they turn hot or pressed
    // together.
    if (Row.ButtonTwoEnabled()) {
        rect.translate(rect.width() + m.m2, 0);
        drawButton(Painter, rect, State, Row.ButtonTwoText(),
            Palette.color(Row.IsOrHasToOtherSelected() ? QPalette::Link : QPalette::ButtonText),
            Palette, Widget);
    }
}

} // namespace synchronisation
