#pragma once

#include <QFont>
#include <QStringList>

namespace synchronisation {

// The synchronisation windows' font, Tahoma. Where it is missing, DejaVu Sans Condensed comes
// closest to its narrow widths, so that captions laid out for Tahoma still fit.
inline QStringList SyncWindowFontFamilies(const QString &Fallback)
{
    return { QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), Fallback };
}

inline QFont SyncWindowFont(int PointSize)
{
    QFont font;
    font.setFamilies(SyncWindowFontFamilies(font.family()));
    font.setPointSize(PointSize);
    return font;
}

} // namespace synchronisation
