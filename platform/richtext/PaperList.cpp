/*
 * Builds a table of Qt's predefined page sizes once, on first use, converted to twips and turned
 * to portrait. The name lookup searches that same table from the front, so when several sizes lie
 * within the tolerance the earlier entry gives the name.
 */
#include "platform/richtext/PaperList.h"

#include <QPageSize>
#include <QSizeF>

#include <cmath>

namespace platform::richtext {

const QList<TPaper> &PaperList()
{
    static const QList<TPaper> papers = [] {
        QList<TPaper> list;
        for (int id = 0; id < int(QPageSize::LastPageSize); ++id) {
            const auto pageId = QPageSize::PageSizeId(id);
            if (pageId == QPageSize::Custom)
                continue;
            const QPageSize size(pageId);
            // the definition size is exact (mm or inch); other units would round
            const QSizeF defined = size.definitionSize();
            // A twip is 1/1440 inch, so A4 at 210 x 297 mm becomes 11906 x 16838 after rounding.
            const double perUnit = size.definitionUnits() == QPageSize::Millimeter ? 1440 / 25.4
                : size.definitionUnits() == QPageSize::Inch                        ? 1440.0
                                                                                   : 20.0;
            TPaper paper { size.name(), int(std::lround(defined.width() * perUnit)),
                int(std::lround(defined.height() * perUnit)) };
            if (paper.Width > paper.Height)
                std::swap(paper.Width, paper.Height);
            list.append(paper);
        }
        return list;
    }();
    return papers;
}

QString PaperName(int WidthTwips, int HeightTwips)
{
    // 1440 / 25.4 is 56.7, rounded up; both sides must match within it.
    const int tolerance = 57; // one millimetre
    for (const TPaper &paper : PaperList()) {
        if (std::abs(paper.Width - WidthTwips) <= tolerance
            && std::abs(paper.Height - HeightTwips) <= tolerance)
            return paper.Name;
    }
    return QString();
}

} // namespace platform::richtext
