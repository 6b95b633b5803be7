// RTF as the report and print path takes it: read, laid out on pages (page setup, tables,
// heading rows, keep rules, header and footer fields), the last page drawn and the
// tagging structure taken.
#include "../FuzzSupport.h"

#include "platform/richtext/Paginator.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"

#include <QImage>
#include <QPainter>

using namespace platform::richtext;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    RichDocument document;
    try {
        RtfReader::read(document, fuzzsupport::Bytes(data, size));
    } catch (const ERtfError &) {
        return 0;
    }
    Paginator paginator(document);
    paginator.setHeaderFooterInPageMargins(size % 2);
    paginator.setRowHeightsHonoured(size % 3 != 0);
    const int pages = paginator.PageCount();
    FUZZ_CHECK(pages >= 1);
    const QRectF body = paginator.bodyRect();
    FUZZ_CHECK(body.height() > 0);

    // Drawn small: the painter clips whatever lies outside the picture.
    QImage sheet(48, 64, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    // the last page (with a page count of 1 it is the first)
    {
        QPainter painter(&sheet);
        painter.scale(0.005, 0.005);
        paginator.DrawPage(painter, pages - 1);
    }
    const TagStructure structure = paginator.Structure();
    for (size_t i = 0; i < structure.Elements.size(); ++i)
        FUZZ_CHECK(structure.Elements[i].Parent < int(i)); // parents before their parts
    for (const TagBox &box : structure.Boxes) {
        FUZZ_CHECK(box.Element >= 0 && size_t(box.Element) < structure.Elements.size());
        FUZZ_CHECK(box.Page >= 0 && box.Page < pages);
    }
    return 0;
}
