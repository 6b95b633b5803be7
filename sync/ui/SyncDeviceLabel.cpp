#include "sync/ui/SyncDeviceLabel.h"

#include <QFontMetrics>

namespace synchronisation {

QString DeviceCaption(
    const QString &Name, const QString &Address, const QFontMetrics &Metrics, int Width)
{
    // Line breaks and tabs in a name would push the address out of a one-line label.
    QString name = Name;
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    const QString suffix
        = Address.isEmpty() ? QString() : QStringLiteral(" (") + Address + QLatin1Char(')');
    const int room = Width - Metrics.horizontalAdvance(suffix);
    return Metrics.elidedText(name, Qt::ElideRight, std::max(room, 0)) + suffix;
}

} // namespace synchronisation
