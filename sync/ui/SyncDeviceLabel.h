#pragma once

#include <QString>

class QFontMetrics;

namespace synchronisation {

// "<name> (<address>)" as it fits into Width pixels: only the name is cut, with an
// ellipsis at its end, so the address always stays whole. Without an address the name alone.
QString DeviceCaption(
    const QString &Name, const QString &Address, const QFontMetrics &Metrics, int Width);

} // namespace synchronisation
