#pragma once

#include <QtGlobal>

#include <vector>

namespace platform::richtext {

class FlowLayout;

// One page of a layout split into pages: the band [start, end) of the layout it shows, and
// the top-level table whose heading rows open it (-1 for none).
struct PageBand
{
    qreal start;
    qreal end;
    int repeatTable;
};

// Splits a layout into pages of bodyHeight: page breaks, rows never split, keep-with-next,
// heading rows of tables repeated on the pages they continue on; a unit taller than a page
// is cut where each page ends. Floating pictures below the last text still show on the
// last page, as far as it goes. Always at least one page.
std::vector<PageBand> breakIntoPages(const FlowLayout &layout, qreal bodyHeight);

} // namespace platform::richtext
