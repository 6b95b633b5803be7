// RTF as the report and print path takes it: read, laid out on pages (page setup, tables,
// heading rows, keep rules, header and footer fields), the last page drawn and the
// tagging structure taken.
#include "../FuzzSupport.h"

#include "platform/richtext/Hyphenator.h"
#include "platform/richtext/Paginator.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"

#include <QImage>
#include <QPainter>

using namespace platform::richtext;

namespace {

// Reads, lays out and draws one RTF input; false when the reader refuses it.
bool layOut(const uint8_t *data, size_t size)
{
    RichDocument document;
    try {
        RtfReader::read(document, fuzzsupport::Bytes(data, size));
    } catch (const ERtfError &) {
        return false;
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
    return true;
}

} // namespace

// The hyphenation dictionaries and the first layout's fonts take seconds to load on a busy
// machine: loaded once before the inputs, so that no input's time limit pays for them.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::StartApplication();
    for (const int language : { 1031, 1033 })
        Hyphenator::instance().points(QStringLiteral("Silbentrennung"), language);
    static const char warmUp[] = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Silbentrennung im "
                                 "Pr\\'fcfbericht\\par}";
    layOut(reinterpret_cast<const uint8_t *>(warmUp), sizeof warmUp - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    layOut(data, size);
    return 0;
}
