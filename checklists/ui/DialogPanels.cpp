/*
 * Builds two small pieces for dialogs, a coloured band and a bold label, each owned by the parent
 * passed in.
 */
#include "checklists/ui/DialogPanels.h"

#include <QLabel>
#include <QWidget>

namespace checklists {

QWidget *DialogBand(QWidget *Parent, const char *Name, int Height, const QColor &Color)
{
    auto *band = new QWidget(Parent);
    band->setObjectName(QLatin1String(Name));
    if (Height > 0)
        band->setFixedHeight(Height);
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, Color);
    band->setPalette(palette);
    // Without this a plain child widget does not paint its Window colour, and the parent's
    // background would show through.
    band->setAutoFillBackground(true);
    return band;
}

QLabel *BoldLabel(QWidget *Parent, const char *Name)
{
    auto *label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace checklists
