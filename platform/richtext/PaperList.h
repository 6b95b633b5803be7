#pragma once

#include <QList>
#include <QString>

namespace platform::richtext {

struct TPaper
{
    QString Name; // display name, "A4"
    int Width = 0; // portrait, twips
    int Height = 0;
};

// The standard paper sizes a page can take, portrait, in the order they are offered.
const QList<TPaper> &PaperList();
// The name of the standard paper of that portrait size (within a millimetre), or an
// empty text.
QString PaperName(int WidthTwips, int HeightTwips);

} // namespace platform::richtext
