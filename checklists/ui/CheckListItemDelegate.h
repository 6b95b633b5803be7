#pragma once

#include <QHash>
#include <QStyledItemDelegate>

#include <memory>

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

private:
    void drawLineCell(
        QPainter &Painter, const QRect &Rect, const TCheckListNode *Node, bool Selected) const;
    bool drawDataCell(QPainter &Painter, const QRect &Rect, TCheckListNode *Node) const;
    void drawRowCells(QPainter &Painter, const QRect &Rect, TCheckListNode *Node) const;
    platform::richtext::RichDocument *richText(const TCheckListNode *Node) const;

    TCheckListBasePage *FPage;
    struct RichCache
    {
        QString Text;
        std::shared_ptr<platform::richtext::RichDocument> Document;
    };
    mutable QHash<const TCheckListNode *, RichCache> FRichTexts;
};

// A stored colour ($00BBGGRR) as a Qt colour.
QColor StoredColor(int Value);

} // namespace checklists
