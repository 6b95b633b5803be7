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
            // the definition size is exact (mm or inch); points would round
            const QSizeF inch = size.size(QPageSize::Inch);
            TPaper paper { size.name(), int(std::lround(inch.width() * 1440)),
                int(std::lround(inch.height() * 1440)) };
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
    const int tolerance = 57; // one millimetre
    for (const TPaper &paper : PaperList()) {
        if (std::abs(paper.Width - WidthTwips) <= tolerance
            && std::abs(paper.Height - HeightTwips) <= tolerance)
            return paper.Name;
    }
    return QString();
}

} // namespace platform::richtext
