#pragma once

#include <QDialog>

class QTableWidget;

namespace checklists {

// Picks one special character for the rich-text block editor: a grid of the Latin-1 and
// Latin Extended-A letters and common symbols in the editor's font.
class TSymbolDialog : public QDialog
{
    Q_OBJECT
public:
    TSymbolDialog(const QFont &font, const QString &caption, QWidget *parent = nullptr);

    // The chosen character, empty when none is chosen.
    QString Symbol() const;
    QTableWidget *Grid() const { return FGrid; }

    // All characters the grid offers, in grid order.
    static QString Characters();

private:
    QTableWidget *FGrid;
};

} // namespace checklists
