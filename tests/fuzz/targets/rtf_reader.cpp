// RTF from archives, templates and synchronised rows, read into a document and written again.
#include "../FuzzSupport.h"

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QTextCursor>

using namespace platform::richtext;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    const QByteArray rtf = fuzzsupport::Bytes(data, size);
    RichDocument document;
    bool readable = true;
    try {
        RtfReader::read(document, rtf);
    } catch (const ERtfError &) {
        readable = false;
    }
    if (readable) {
        // Whatever was read can be written, and what we write we read again.
        const QByteArray written = RtfWriter::write(document);
        RichDocument again;
        try {
            RtfReader::read(again, written);
        } catch (const ERtfError &) {
            fuzzsupport::Fail("the RTF we wrote does not read again");
        }
    }
    RichDocument target;
    QTextCursor cursor(target.body());
    try {
        RtfReader::insert(target, cursor, rtf);
    } catch (const ERtfError &) {
    }
    return 0;
}
