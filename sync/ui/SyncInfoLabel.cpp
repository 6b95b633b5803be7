/*
 * Creates a label that belongs to parent, which deletes it; bold changes just that flag in a copy
 * of the inherited font.
 */
#include "sync/ui/SyncInfoLabel.h"

#include <QLabel>

namespace synchronisation {

QLabel *NewPlainTextLabel(QWidget *parent, const QString &name, bool bold)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

} // namespace synchronisation
