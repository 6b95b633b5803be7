/*
 * Measures and paints the two columns of a checklist tree, reading scale, colours and row heights
 * from the page. A row's indent has to be painted before its line cell, because DrawIndentCell
 * records two line rectangles that drawLineCell then draws and empties. The data cell goes from
 * drawDataCell either to a band, a marker or a rich text, or on to drawRowCells for entries with
 * columns. Laid-out rich texts, box images and the one-line height are kept in mutable members,
 * since Qt calls paint and sizeHint as const. Row text is drawn through LayoutRowText, so line
 * breaks depend on the same width and font that are passed to it here.
 */
#include "checklists/ui/CheckListItemDelegate.h"

#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/CheckListNode.h"
#include "checklists/model/ListColumn.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/OptionHash.h"
#include "checklists/ui/CheckListBasePage.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/UiTexts.h"

#include "platform/richtext/EditorDocumentLayout.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeView>

namespace checklists {

namespace {

const QColor GreyText(0x80, 0x80, 0x80);
const QColor TreeLineColor(0x80, 0x80, 0x80);
constexpr int HiddenCategoryFill = 15726069;
constexpr int ThirdLevelFill = 12632256;

// Every other pixel in each colour.
void halfTone(QPainter &Painter, const QRect &Rect, const QColor &Back, const QColor &Fore)
{
    // Cells can shrink to nothing at small widths, so an empty or negative rectangle is skipped
    // here and callers need no check of their own.
    if (Rect.width() <= 0 || Rect.height() <= 0)
        return;
    Painter.fillRect(Rect, Back);
    // The pattern brush leaves its gaps unpainted, so the solid fill has to come first to give
    // them the back colour.
    Painter.fillRect(Rect, QBrush(Fore, Qt::Dense4Pattern));
}

// The frame of a hidden entry; the caller fills the inside.
void halfToneFrame(QPainter &Painter, const QRect &Rect, const QColor &Back)
{
    halfTone(Painter, Rect, Back, Qt::black);
}

// Whether a row after Index under the same parent is shown.
bool hasShownSiblingBelow(const QTreeView &Tree, const QModelIndex &Index)
{
    // Hidden rows do not count, so a tree line is not drawn down towards an entry that does not
    // show. For a top-level row the parent is invalid, which the model takes as the root.
    const QModelIndex parent = Index.parent();
    const int rows = Tree.model()->rowCount(parent);
    for (int row = Index.row() + 1; row < rows; ++row) {
        if (!Tree.isRowHidden(row, parent))
            return true;
    }
    return false;
}

bool hasShownChildren(const QTreeView &Tree, const QModelIndex &Index)
{
    const int rows = Tree.model()->rowCount(Index);
    for (int row = 0; row < rows; ++row) {
        if (!Tree.isRowHidden(row, Index))
            return true;
    }
    return false;
}

// Gives the horizontal flag alone; drawRowCells adds the vertical one before it calls drawRowText.
int alignmentOf(TAlignment Align)
{
    switch (Align) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    case taLeftJustify:
        break;
    }
    return Qt::AlignLeft;
}

// Paints a row's text in Rect as the row was measured: laid out in lines of the rectangle's
// width (long words broken inside), placed by the vertical alignment and clipped to Rect.
void drawRowText(QPainter &Painter, const QRect &Rect, int Flags, const QString &Text)
{
    if (Text.isEmpty() || Rect.width() <= 0 || Rect.height() <= 0)
        return;
    QTextLayout layout(Text, Painter.font());
    // The layout is broken into lines here and the height that comes back places the block below.
    // Without this call the layout would have no lines to draw.
    const int height = LayoutRowText(layout, Rect.width(), Qt::Alignment(Flags));
    // Text taller than the rectangle starts above it when centred: with a height of 50 in 30
    // pixels the offset is (30 - 50) / 2 = -10, and the clip cuts both ends evenly.
    int top = Rect.top();
    if (Flags & Qt::AlignVCenter)
        top += (Rect.height() - height) / 2;
    else if (Flags & Qt::AlignBottom)
        top += Rect.height() - height;
    Painter.save();
    // Intersecting keeps the clip that paint has set for the whole cell; replacing it would let
    // text run over neighbouring cells.
    Painter.setClipRect(Rect, Qt::IntersectClip);
    layout.draw(&Painter, QPointF(Rect.left(), top));
    Painter.restore();
}

} // namespace

// Red sits in the low byte and blue in the third, the reverse of Qt's QRgb. 12632256 is 0xC0C0C0
// and gives 192 for each part. Bits above the third byte are dropped, so a value that means no
// colour must be tested before the conversion, as the highlight code does.
QColor StoredColor(int Value)
{
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

// The inverse of StoredColor for opaque colours; alpha is not kept. Red 255, green 128, blue 0
// gives 255 + 128 * 256 = 33023.
int ToStoredColor(const QColor &Color)
{
    return Color.red() | (Color.green() << 8) | (Color.blue() << 16);
}

TCheckListItemDelegate::TCheckListItemDelegate(TCheckListBasePage *Page, QObject *Parent)
    : QStyledItemDelegate(Parent)
    , FPage(Page)
{
}

TCheckListItemDelegate::~TCheckListItemDelegate() = default;

// Draws through the viewport's style, so boxes look native. Asking the style for each box of a
// long list is slow compared with copying an image, hence the cache by size, fill and state.
void TCheckListItemDelegate::drawBox(QPainter &Painter, const QRect &Box, bool Radio, bool Checked,
    bool Enabled, const QColor &Back) const
{
    const QWidget *widget = FPage->Tree()->viewport();
    QStyle *style = widget->style();
    QStyleOptionButton option;
    option.rect = Box;
    option.state = (Checked ? QStyle::State_On : QStyle::State_Off)
        | (Enabled ? QStyle::State_Enabled : QStyle::State_None);
    const QStyle::PrimitiveElement element
        = Radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox;
    // A box painted once on its cell's fill is copied from then on; only where the copy gives
    // the very same pixels: whole-pixel placement on a plain device.
    const QTransform &transform = Painter.transform();
    // Scaling, rotation, a fractional offset or a high-resolution device would resample the image,
    // and a missing or translucent fill would make its background wrong. In those cases the style
    // paints straight onto the target.
    const bool plain = transform.type() <= QTransform::TxTranslate
        && transform.dx() == std::floor(transform.dx())
        && transform.dy() == std::floor(transform.dy())
        && Painter.device()->devicePixelRatioF() == 1.0 && Back.isValid() && Back.alpha() == 255;
    if (!plain || Box.isEmpty()) {
        style->drawPrimitive(element, &option, &Painter, widget);
        return;
    }
    // Each value that changes the pixels of the copy is part of the key, the fill included,
    // because the image holds the background too.
    const BoxKey key { Box.size(), Back.rgb(), Radio, Checked, Enabled };
    auto cached = FBoxes.constFind(key);
    if (cached == FBoxes.cend()) {
        QImage image(Box.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Back);
        QPainter boxPainter(&image);
        // The image has its own origin, so the box moves to 0, 0; the real position comes back in
        // the drawImage call below.
        option.rect = QRect(QPoint(0, 0), Box.size());
        style->drawPrimitive(element, &option, &boxPainter, widget);
        // Painting must be finished before the image is copied into the hash, as a copy made under
        // an active painter would have to be detached.
        boxPainter.end();
        cached = FBoxes.insert(key, image);
    }
    Painter.drawImage(Box.topLeft(), *cached);
}

// Gives the parsed document of the node, reading it again only when the node's text differs from
// the one it was read from. The cache owns the document, so the pointer is good until the next
// call that finds a changed text, and callers should not keep it.
platform::richtext::RichDocument *TCheckListItemDelegate::richText(const TCheckListNode *Node) const
{
    const QString text = Node->Texts(1);
    RichCache &cache = FRichTexts[Node];
    // The first request for a node has just created an empty entry, so the missing document is
    // tested as well as the text; an empty text alone would look unchanged.
    if (!cache.Document || cache.Text != text) {
        cache.Text = text;
        cache.Document = std::make_shared<platform::richtext::RichDocument>();
        try {
            platform::richtext::RtfReader::read(*cache.Document, text.toLatin1());
        } catch (const std::exception &) {
            // A damaged text shows as what could be read of it.
        }
        // laid out as the editor and print lay it out: text around floating pictures,
        // which are drawn where they are placed
        platform::richtext::RichDocument *document = cache.Document.get();
        // The body takes ownership of the layout. The lambda looks pictures up by name in the
        // document and holds a plain pointer, so the layout does not count as a further owner of
        // the document.
        document->body()->setDocumentLayout(new platform::richtext::EditorDocumentLayout(
            document->body(), [document](const QString &Name) { return document->image(Name); }));
    }
    return cache.Document.get();
}

// Sets the width on the cached document and returns it, so measuring and painting share one
// layout. A call with another width changes what earlier callers see, which is why drawDataCell
// asks for it again with its own width.
QTextDocument *TCheckListItemDelegate::richBody(const TCheckListNode *Node, int Width) const
{
    QTextDocument *body = richText(Node)->body();
    // the row's width holds the text and the document's margins on both sides
    if (auto *layout
        = dynamic_cast<platform::richtext::EditorDocumentLayout *>(body->documentLayout()))
        layout->setTextWidth(std::max<qreal>(1, Width - 2 * body->documentMargin()));
    return body;
}

// Rounds up, so that a fractional height such as 40.2 gives 41 and the last line is not cut off.
int TCheckListItemDelegate::RichTextHeight(const TCheckListNode *Node, int Width) const
{
    return int(std::ceil(
        richBody(Node, std::max(1, Width))->documentLayout()->documentSize().height()));
}

int TCheckListItemDelegate::controlHeight(const QStyleOptionViewItem &Option) const
{
    // The style is asked once per font, as this runs for each cell that is measured.
    if (FControlHeight <= 0 || Option.font != FControlFont) {
        // The entries paint themselves: the cell's own text does not count, only the height
        // of one line as the style lays it out.
        QStyleOptionViewItem line = Option;
        // The option arrives filled for a real cell; leaving just the display feature, one letter
        // and no icon keeps the entry's content out of the measured height.
        line.features = QStyleOptionViewItem::HasDisplay;
        line.text = QStringLiteral("X");
        line.icon = QIcon();
        line.decorationSize = QSize();
        const QWidget *widget = Option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const int styled
            = style->sizeFromContents(QStyle::CT_ItemViewItem, &line, QSize(), widget).height();
        FControlFont = Option.font;
        // The style's answer is not allowed below the font height plus 4 pixels, so a line of text
        // fits whatever the style returns.
        FControlHeight = std::max(styled, QFontMetrics(Option.font).height() + 4);
    }
    return FControlHeight;
}

QSize TCheckListItemDelegate::sizeHint(
    const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    auto *tree = FPage->Tree();
    auto *node = dynamic_cast<TCheckListNode *>(tree->ListModel()->NodeAt(index));
    if (!node)
        return QStyledItemDelegate::sizeHint(option, index);
    const int control = controlHeight(option);
    // The line cell asks for a single line and no width. A taller data cell sets the row's height,
    // since the view takes the largest hint of the row.
    if (index.column() == 0)
        return QSize(0, control);
    if (IsRichTextItemType(node->ItemType())) {
        // The data column takes what the line column leaves of the viewport, at the width the
        // rows are measured for (less a scroll bar about to be shown).
        const QRect &client = FPage->Scale().ClientBounds;
        const int viewport
            = FPage->Scale().LastClientSize > 0 ? client.width() : tree->viewport()->width();
        // With a viewport of 600 and a line column of 30 the text is measured at 570. It has to
        // match the width the data cell is painted at, or the text would end above or below the
        // row's edge.
        const int width = viewport - tree->header()->sectionSize(0);
        return QSize(0, std::max(control, RichTextHeight(node, width)));
    }
    // The page does the measuring for rows with columns; the one-line height is handed to it.
    return QSize(0, FPage->NodeHeight(node, control));
}

void TCheckListItemDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    auto *node = dynamic_cast<TCheckListNode *>(FPage->Tree()->ListModel()->NodeAt(index));
    if (!node) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    // Keeps bands, arrows and frames inside the cell. The restore at the end also undoes the pens,
    // fonts and translation that the two draw methods leave set.
    painter->setClipRect(option.rect);
    if (index.column() == 0)
        drawLineCell(*painter, option.rect, node,
            option.state & (QStyle::State_Selected | QStyle::State_HasFocus));
    else
        drawDataCell(*painter, option.rect, node);
    painter->restore();
}

// Draws one step of tree lines per level and then works out how those lines continue in the line
// cell, which the view paints separately.
void TCheckListItemDelegate::DrawIndentCell(
    QPainter &Painter, const QRect &Rect, const QModelIndex &Index) const
{
    const QTreeView &tree = *FPage->Tree();
    const QColor treeColor = StoredColor(FPage->TreeColor());
    // Emptied before the early return below, so that a row without tree lines does not pass on the
    // rectangles of the row painted before it.
    FHorzLineRect = FVertLineRect = QRect();
    Painter.fillRect(Rect, treeColor);
    const int indent = tree.indentation();
    const QModelIndex node = Index.siblingAtColumn(0);
    if (indent <= 0 || !node.isValid() || Rect.width() < indent)
        return;

    // One indent step per level; the last is the node's own, those before it its parents'.
    QList<QModelIndex> levels;
    // Walks up from the node and prepends, which puts the top-level entry first and the node
    // itself last.
    for (QModelIndex at = node; at.isValid(); at = at.parent())
        levels.prepend(at);
    const int steps = Rect.width() / indent;
    // With fewer steps than levels the outermost levels are left out. For three levels, an indent
    // of 20 and a width of 40, steps is 2 and skipped is 1, so the parent is drawn at x = 10 and
    // the node at x = 30.
    const int skipped = std::max<int>(0, int(levels.size()) - steps);
    const int line = std::max(1, FPage->Scale().Scale01);
    const int middle = Rect.top() + Rect.height() / 2;
    int ownX = Rect.left();
    for (int step = 0; step + skipped < levels.size(); ++step) {
        const QModelIndex &at = levels[step + skipped];
        const int x = Rect.left() + step * indent + indent / 2;
        const bool own = step + skipped == levels.size() - 1;
        const bool below = hasShownSiblingBelow(tree, at);
        if (!own) {
            // An ancestor's line passes through this row only if it still has a shown sibling
            // further down to reach; otherwise its step stays empty.
            if (below)
                halfTone(
                    Painter, QRect(x, Rect.top(), line, Rect.height()), treeColor, TreeLineColor);
            continue;
        }
        ownX = x;
        // The last shown sibling ends at the middle of the row and forms a corner; the others run
        // on to the next row. QRect's bottom is inclusive, hence the + 1 in the height below.
        const int bottom = below ? Rect.bottom() : middle;
        halfTone(
            Painter, QRect(x, Rect.top(), line, bottom - Rect.top() + 1), treeColor, TreeLineColor);
        halfTone(Painter, QRect(x, middle, Rect.right() - x + 1, line), treeColor, TreeLineColor);
    }

    // Hidden children count for the button, while the line down to the children further below
    // needs one that is shown.
    const bool children = tree.model()->rowCount(node) > 0;
    if (children) {
        const int size = std::min(indent, 11);
        const QRect button(ownX - size / 2, middle - size / 2, size, size);
        // Clears the crossing of the lines, so they do not show through the indicator that the
        // style draws there.
        Painter.fillRect(button, treeColor);
        QStyleOption option;
        option.initFrom(&tree);
        // The style gets the whole indent step as its area, centred on the node's own line.
        option.rect = QRect(ownX - indent / 2, Rect.top(), indent, Rect.height());
        option.state = QStyle::State_Children | QStyle::State_Enabled
            | (tree.isExpanded(node) ? QStyle::State_Open : QStyle::State_None);
        tree.style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &Painter, &tree);
    }

    // The line cell carries the node's line across and, over an expanded node's children, the
    // start of their line one step to the right.
    const int lineRight = tree.columnViewportPosition(0) + tree.columnWidth(0);
    // The line cell begins one pixel after Rect. With a right edge of 39 and the column ending at
    // 100 the width is 100 - 39 - 1 = 60, covering x 40 to 99. A column that ends earlier gives
    // width 0, which drawLineCell skips.
    FHorzLineRect
        = QRect(Rect.right() + 1, middle, std::max(0, lineRight - Rect.right() - 1), line);
    // One indent further right is where the children's rows put their own line, so both parts meet
    // at the row border.
    if (children && tree.isExpanded(node) && hasShownChildren(tree, node))
        FVertLineRect = QRect(ownX + indent, middle, line, Rect.bottom() - middle + 1);
}

void TCheckListItemDelegate::drawLineCell(
    QPainter &Painter, const QRect &Rect, const TCheckListNode *Node, bool Selected) const
{
    const TScaleMeasurement &scale = FPage->Scale();
    const QColor treeColor = StoredColor(FPage->TreeColor());
    Painter.fillRect(Rect, treeColor);
    // Emptying each rectangle after use ties it to one row; a line cell painted again without its
    // indent draws no lines from another row.
    for (QRect *recorded : { &FHorzLineRect, &FVertLineRect }) {
        if (recorded->width() > 0)
            halfTone(Painter, *recorded, treeColor, TreeLineColor);
        *recorded = QRect();
    }
    if (!Selected)
        return;
    QRect area = Rect;
    if (Node->ItemType() == citTableHeader)
        area.setTop(area.top() + scale.Scale05);
    const int right = area.right() + 1;
    const int height = std::min(scale.Scale40, area.height());
    const QRect box(QPoint(right - scale.Scale20, area.center().y() - height / 2),
        QPoint(right + scale.Scale05, area.center().y() + height / 2));
    // The arrow's half height, taken from the smaller side of the box. With scale values 20, 5 and
    // 40, a right edge of 100 and a middle of 50, the box is 26 by 41, tip is 13, and the points
    // are (87, 37), (99, 50) and (87, 63).
    const int tip = std::min(box.height(), box.width()) / 2;
    const QPoint centre(box.left() + tip, box.center().y());
    const QPolygon arrow({ QPoint(centre.x() - tip / 2, centre.y() - tip),
        QPoint(centre.x() + tip / 2, centre.y()), QPoint(centre.x() - tip / 2, centre.y() + tip) });
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Qt::black);
    Painter.drawPolygon(arrow);
}

// Chooses the drawing by item type: bands and page breaks first, then rich text, then rows with
// columns. The whole cell is filled with the tree colour beforehand, so gaps beside bands and
// frames show it.
bool TCheckListItemDelegate::drawDataCell(
    QPainter &Painter, const QRect &Rect, TCheckListNode *Node) const
{
    const TScaleMeasurement &scale = FPage->Scale();
    const TListInfos &infos = FPage->ListInfos();
    const QColor treeColor = StoredColor(FPage->TreeColor());
    Painter.fillRect(Rect, treeColor);
    switch (Node->ItemType()) {
    case citCategory: {
        // No margin on the left, so the band touches the line cell and the tree line runs right up
        // to it.
        QRect band = Rect.adjusted(0, scale.Scale05, -scale.Scale05, -scale.Scale05);
        QColor back;
        QColor text;
        // The hidden state outranks a highlight, and a highlight outranks the colours of the
        // header level.
        if (Node->IsHiddenStukture()) {
            halfToneFrame(Painter, band, treeColor);
            band.adjust(scale.BorderSize, scale.BorderSize, -scale.BorderSize, -scale.BorderSize);
            back = StoredColor(HiddenCategoryFill);
            text = GreyText;
        } else {
            // The frame is what remains of this black fill once the smaller inner band is painted
            // over it.
            Painter.fillRect(band, Qt::black);
            band.adjust(scale.BorderSize, scale.BorderSize, -scale.BorderSize, -scale.BorderSize);
            if (Node->HighlightBack() != TCheckListData::ColorNoneValue) {
                back = StoredColor(Node->HighlightBack());
                text = StoredColor(Node->HighlightText());
            } else if (Node->HeaderLevel() == 0) {
                back = StoredColor(infos.Header1BackColor);
                text = StoredColor(infos.Header1TextColor);
            } else if (Node->HeaderLevel() == 1) {
                back = StoredColor(infos.Header2BackColor);
                text = StoredColor(infos.Header2TextColor);
            } else {
                back = StoredColor(ThirdLevelFill);
                text = Qt::black;
            }
        }
        Painter.fillRect(band, back);
        QFont bold = Painter.font();
        bold.setBold(true);
        Painter.setFont(bold);
        Painter.setPen(text);
        Painter.drawText(band.adjusted(scale.HeaderOffset, 0, -scale.Scale05, 0),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Node->MainText());
        return true;
    }
    case citPageBreak:
        Painter.setPen(GreyText);
        Painter.drawText(Rect, Qt::AlignCenter, UiText(UiTextId::PageBreakMarker));
        return true;
    default:
        break;
    }
    if (IsRichTextItemType(Node->ItemType())) {
        // Laid out again for the painted width, since measuring may have used another one.
        QTextDocument *body = richBody(Node, Rect.width());
        Painter.translate(Rect.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        // The painter now has its origin at the cell's corner, so the clip starts at 0, 0 and not
        // at Rect's position.
        context.clip = QRectF(0, 0, Rect.width(), Rect.height());
        body->documentLayout()->draw(&Painter, context);
        return true;
    }
    const TListLayout *layout = Node->Layout();
    // Without a column to show the row would be blank, so a grey marker stands in its place.
    if (!layout || !layout->HasVisibleColumnsForPixel()) {
        Painter.setPen(GreyText);
        Painter.drawText(Rect, Qt::AlignCenter, UiText(UiTextId::NoColumnsMarker));
        return true;
    }
    drawRowCells(Painter, Rect, Node);
    return true;
}

// Goes through the visible columns from the frame inwards: border, fill, then text or boxes. Cells
// that draw boxes or a picture finish inside the switch; the others set a text that the end of the
// loop draws.
void TCheckListItemDelegate::drawRowCells(
    QPainter &Painter, const QRect &Rect, TCheckListNode *Node) const
{
    const TScaleMeasurement &scale = FPage->Scale();
    const TListInfos &infos = FPage->ListInfos();
    const QColor treeColor = StoredColor(FPage->TreeColor());
    const bool hidden = Node->IsHiddenStukture();
    const bool tableHead = Node->ItemType() == citTableHeader;
    const bool highlight = Node->HighlightBack() != TCheckListData::ColorNoneValue;
    const bool design = FPage->CopyState() == csItem;
    // Hidden rows turn the text grey but keep their fill, so a hidden highlighted row shows grey
    // text on the highlight colour.
    const QColor textColor = hidden ? GreyText
        : highlight                 ? StoredColor(Node->HighlightText())
        : tableHead                 ? StoredColor(infos.Header0TextColor)
                                    : QColor(Qt::black);
    const QColor fill = highlight ? StoredColor(Node->HighlightBack())
        : tableHead               ? StoredColor(infos.Header0BackColor)
                                  : QColor(Qt::white);
    const auto *picture = dynamic_cast<const TCheckListBildNode *>(Node);
    bool indentPending = Node->Intent() > 0;
    for (const auto &column : *Node->Layout()) {
        if (!column->IsVisibleForPixel())
            continue;
        const QRect frame = column->FrameBounds(scale, Rect, false, Node);
        // A column without room in this row is left out before its border is painted.
        if (frame.isEmpty())
            continue;
        if (hidden)
            halfToneFrame(Painter, frame, treeColor);
        else
            Painter.fillRect(frame, Qt::black);
        // Starts as the frame and is narrowed twice: first to the area inside the border, which
        // takes the fill, then to the area for the text.
        QRect inner = frame;
        column->ToOuterBounds(scale, inner, false, Node);
        Painter.fillRect(inner, fill);
        QRect textRect = inner;
        column->ToInnerBounds(scale, textRect, false, Node);
        Painter.setPen(textColor);

        QString text;
        int align = alignmentOf(column->Align());
        if (tableHead) {
            // A head row's own text replaces the title of the main column; the other columns keep
            // their titles.
            text = column->ColumnType() == lctMain && !Node->MainText().isEmpty() ? Node->MainText()
                                                                                  : column->Title();
            align = Qt::AlignHCenter;
        } else {
            switch (column->ColumnType()) {
            case lctNumbers:
                text = Node->Number();
                break;
            case lctBoolsList:
            case lctCheckList:
            case lctRadioList: {
                TOptionList *list = Node->GetList(column->ValueID(), column->ColumnType());
                // A list without a type of its own takes it from the column: radio buttons for a
                // radio column, check boxes otherwise.
                const TListBoolType kind = list->ListType() != btNone
                    ? list->ListType()
                    : (column->ColumnType() == lctRadioList ? btRadio : btCheck);
                for (const auto &option : *list) {
                    // Options marked as removed are still in the list but take no part in the
                    // drawing.
                    if (option->EditState() == eaRemove)
                        continue;
                    // The offset counts from the top of the frame: with a top of 100, an offset of
                    // 20 and a Scale02 of 2 the box starts at y = 122.
                    const QRect box(frame.left() + scale.Scale04,
                        frame.top() + option->Offset() + scale.Scale02, scale.CheckSize,
                        scale.CheckSize);
                    // In design state and preview the boxes stay empty whatever value is stored;
                    // in design state they are drawn disabled too.
                    const bool ticked
                        = !design && !Node->IsPreview() && Node->GetBool(option->GuID());
                    // The cached image brings its own background, so it may be used only where the
                    // whole box lies on the fill. A box reaching over the border gets an invalid
                    // colour and is painted directly.
                    if (inner.contains(box))
                        drawBox(Painter, box, kind == btRadio, ticked, !design, fill);
                    else
                        drawBox(Painter, box, kind == btRadio, ticked, !design, QColor());
                    QRect optionText = frame;
                    option->ToTextRect(optionText, scale, false);
                    Painter.setPen(textColor);
                    drawRowText(Painter, optionText, Qt::AlignLeft | Qt::AlignTop, option->Value());
                }
                // Continues with the next column, as a switch is no loop. The indent stays pending
                // for a later text column.
                continue;
            }
            case lctBool: {
                const QRect box(frame.center().x() - scale.CheckSize / 2,
                    frame.center().y() - scale.CheckSize / 2, scale.CheckSize, scale.CheckSize);
                const bool ticked
                    = !design && !Node->IsPreview() && Node->GetBool(column->ValueID());
                drawBox(
                    Painter, box, false, ticked, !design, inner.contains(box) ? fill : QColor());
                continue;
            }
            case lctMain:
                if (picture) {
                    const QImage &icon = picture->Icon();
                    if (!icon.isNull() && icon.width() > 0 && icon.height() > 0) {
                        // Fits the picture into the cell with its proportions kept, enlarging
                        // small ones. A 200 by 100 icon in a cell of 100 by 80 becomes 100 by 50
                        // and moves down by 15.
                        const QSize size = icon.size().scaled(inner.size(), Qt::KeepAspectRatio);
                        const QRect target(inner.left() + (inner.width() - size.width()) / 2,
                            inner.top() + (inner.height() - size.height()) / 2, size.width(),
                            size.height());
                        Painter.drawImage(target, icon);
                    }
                    continue;
                }
                text = Node->MainText();
                break;
            default:
                // In a picture entry the main column holds the image, so its main text appears in
                // the remaining text columns.
                text = picture ? Node->MainText()
                               : Node->GetText(column->ValueID(), column->ColumnType());
                break;
            }
        }
        // The same column as the row's height was measured with: the first main or text
        // column takes the indent.
        if (indentPending && !tableHead
            && (column->ColumnType() == lctMain || column->ColumnType() == lctText)) {
            indentPending = false;
            // Only the left edge moves, so the lines get shorter: an Intent of 2 with an
            // IntentSize of 10 takes 20 pixels from the width.
            textRect.setLeft(textRect.left() + scale.IntentSize * Node->Intent());
        }
        drawRowText(Painter, textRect, align | Qt::AlignVCenter, text);
    }
}

} // namespace checklists
