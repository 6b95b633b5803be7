#pragma once

#include <QRect>
#include <QStyledItemDelegate>

class QPainter;

// The comparison tree's cell drawing: the status cell (text and state icon), the selection
// cell (one button or a pair with a selection icon) and the text cells, greyed for rows that
// cannot be used. The metrics are computed once, from the first cell that needs them; the
// click rules use the same values.
namespace synchronisation {

class TSyncCompareTree;
class TSyncTreeData;
class TSyncTreeNode;

struct TSyncDrawMetrics
{
    int H = 0; // the cell height, at least 20
    int u = 0; // H / 20 rounded half to even, at least 1
    int m2 = 0;
    int m3 = 0;
    int m4 = 0;
    QRect IconRect; // a square of side H - 2u; width 0 while not computed

    bool Computed() const { return IconRect.width() > 0; }
    static TSyncDrawMetrics FromHeight(int CellHeight);
};

enum class TSyncButtonState { Normal, Hot, Pressed, Disabled };

class TSyncTreeDelegate : public QStyledItemDelegate
{
public:
    explicit TSyncTreeDelegate(TSyncCompareTree &Tree, QObject *Parent = nullptr);

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option,
        const QModelIndex &Index) const override;
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;

    const TSyncDrawMetrics &Metrics() const { return FMetrics; }
    // Computes the metrics from a cell when they are not computed yet.
    void CalcDrawMetrics(const QRect &Cell) const;

    // The parts of a name cell: state image, node image, and the text cell after them.
    static QRect StateImageRect(const QRect &NameCell);
    static QRect NodeImageRect(const QRect &NameCell);
    static QRect NameTextCell(const QRect &NameCell);

    // The cell under the mouse and the cell the mouse button went down on (the view tells);
    // compared only, never followed.
    void SetHotCell(const TSyncTreeNode *Node, int Column);
    void SetPressedCell(const TSyncTreeNode *Node, int Column);

    // The cell kinds, also for tests that paint a single cell.
    void DrawTreeCell(
        QPainter &Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const;
    void DrawStatusCell(TSyncTreeData &Row, QPainter &Painter, const QRect &Cell,
        const QString &Text, const QPalette &Palette) const;
    void DrawSelectionButton(TSyncTreeData &Row, QPainter &Painter, const QRect &Cell,
        TSyncButtonState State, const QPalette &Palette, QWidget *Widget) const;
    void DrawSelectionButtons(TSyncTreeData &Row, QPainter &Painter, const QRect &Cell,
        TSyncButtonState State, const QPalette &Palette, QWidget *Widget) const;
    void DrawStateIcon(QPainter &Painter, const QRect &Cell, int ImageIndex) const;

private:
    TSyncButtonState buttonState(const TSyncTreeNode *Node, int Column) const;
    void drawButton(QPainter &Painter, const QRect &Rect, TSyncButtonState State,
        const QString &Text, const QColor &TextColor, const QPalette &Palette,
        QWidget *Widget) const;

    TSyncCompareTree &FTree;
    mutable TSyncDrawMetrics FMetrics;
    const TSyncTreeNode *FHotNode = nullptr;
    int FHotColumn = -1;
    const TSyncTreeNode *FPressedNode = nullptr;
    int FPressedColumn = -1;
};

} // namespace synchronisation
