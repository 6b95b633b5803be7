#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>

#include <memory>

class QTextDocument;

namespace platform::richtext {
class RichDocument;
}

namespace checklists {

class TCheckListBasePage;
class TCheckListNode;

// Paints the entries of a checklist page: the line column with the tree lines and the focus
// marker, and in the data column each entry by its kind (category bands, page breaks, rich
// text, the cells of rows, notes, pictures and table heads with their option boxes). Sizes
// come from the page's measurements; row heights from the page. Keeps the laid-out rich texts
// of the rich-text entries, dropped when their text changes.
class TCheckListItemDelegate : public QStyledItemDelegate
{
public:
    TCheckListItemDelegate(TCheckListBasePage *Page, QObject *Parent);
    ~TCheckListItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The height a rich-text entry takes at the width.
    int RichTextHeight(const TCheckListNode *Node, int Width) const;

    // Paints the indent area left of a row's line cell in the tree colour with the tree lines
    // and the expand button, and records the lines the row's line cell carries on: across the
    // cell at the height of the row's line and, for an expanded node with children, down from
    // there to the bottom of the row where its children's line runs.
    void DrawIndentCell(QPainter &Painter, const QRect &Rect, const QModelIndex &Index) const;
    // The lines recorded for the line cell painted next (empty when none).
    QRect HorzLineRect() const { return FHorzLineRect; }
    QRect VertLineRect() const { return FVertLineRect; }

private:
    void drawLineCell(
        QPainter &Painter, const QRect &Rect, const TCheckListNode *Node, bool Selected) const;
    bool drawDataCell(QPainter &Painter, const QRect &Rect, TCheckListNode *Node) const;
    void drawRowCells(QPainter &Painter, const QRect &Rect, TCheckListNode *Node) const;
    // A check or radio box; Back is the opaque fill under it when it lies wholly on it (an
    // invalid colour otherwise).
    void drawBox(QPainter &Painter, const QRect &Box, bool Radio, bool Checked, bool Enabled,
        const QColor &Back) const;
    platform::richtext::RichDocument *richText(const TCheckListNode *Node) const;
    // The rich text laid out at the width (laid out again only when the width changes).
    QTextDocument *richBody(const TCheckListNode *Node, int Width) const;
    // The height the view gives a cell of one text line in the font.
    int controlHeight(const QStyleOptionViewItem &Option) const;

    TCheckListBasePage *FPage;
    struct RichCache
    {
        QString Text;
        std::shared_ptr<platform::richtext::RichDocument> Document;
    };
    mutable QHash<const TCheckListNode *, RichCache> FRichTexts;
    struct BoxKey
    {
        QSize Size;
        QRgb Back;
        bool Radio;
        bool Checked;
        bool Enabled;
        bool operator==(const BoxKey &) const = default;
    };
    friend size_t qHash(const BoxKey &Key, size_t Seed)
    {
        return qHashMulti(Seed, Key.Size.width(), Key.Size.height(), Key.Back, Key.Radio,
            Key.Checked, Key.Enabled);
    }
    mutable QHash<BoxKey, QImage> FBoxes;
    mutable QFont FControlFont;
    mutable int FControlHeight = 0;
    // Painting scratch: set by DrawIndentCell, drawn and emptied by the line cell.
    mutable QRect FHorzLineRect;
    mutable QRect FVertLineRect;
};

// A stored colour ($00BBGGRR) as a Qt colour, and back.
QColor StoredColor(int Value);
int ToStoredColor(const QColor &Color);

} // namespace checklists
