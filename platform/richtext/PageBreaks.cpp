#include "platform/richtext/PageBreaks.h"

#include "platform/richtext/FlowLayout.h"

namespace platform::richtext {

namespace {

constexpr qreal Epsilon = 0.01;

} // namespace

std::vector<PageBand> breakIntoPages(const FlowLayout &layout, qreal bodyHeight)
{
    std::vector<PageBand> pages;
    const std::vector<FlowLayout::Unit> &units = layout.units();
    const int count = int(units.size());
    int i = 0;
    qreal y = count ? units[0].top : 0;
    while (i < count) {
        PageBand page { y, y, -1 };
        qreal room = bodyHeight;
        const FlowLayout::Unit &opening = units[i];
        // A page that opens inside a table, past its heading rows, repeats them.
        if (opening.table >= 0 && !opening.headingRow) {
            const qreal heading = layout.headingHeight(opening.table);
            const bool continues = i > 0 && units[i - 1].table == opening.table;
            if (continues && heading > 0 && heading < bodyHeight / 2) {
                page.repeatTable = opening.table;
                room -= heading;
            }
        }
        const qreal limit = y + room;
        int next = i;
        while (next < count && units[next].bottom <= limit + Epsilon
            && !(next > i && units[next].breakBefore))
            ++next;
        // A unit taller than a whole page starts at once and is cut where each page ends.
        const bool oversized = next < count && !(next > i && units[next].breakBefore)
            && units[next].bottom - units[next].top > bodyHeight + Epsilon;
        if (next == i || oversized) {
            page.end = limit;
            pages.push_back(page);
            i = next;
            y = limit;
            continue;
        }
        if (next < count && !units[next].breakBefore) {
            int keep = next;
            while (keep - 1 > i && units[keep - 1].keepWithNext)
                --keep;
            if (keep > i && units[keep - 1].keepWithNext == false)
                next = keep;
        }
        page.end = units[next - 1].bottom;
        pages.push_back(page);
        i = next;
        if (i < count)
            y = units[i].top;
    }
    if (pages.empty())
        pages.push_back({ 0, 0, -1 });
    // floating pictures below the last text still show on the last page, as far as it goes
    PageBand &last = pages.back();
    last.end = qMax(last.end, qMin(layout.height(), last.start + bodyHeight));
    return pages;
}

} // namespace platform::richtext
