// Files the rich-text editor loads or has dropped on it (RTF, HTML or plain text in UTF-8,
// UTF-16 or the ANSI code page) and entry texts as the database keeps them, read into a
// document. Only RTF can be damaged; whatever was read is written as RTF and reads again;
// plain ASCII text comes in line by line, unchanged.
#include "../FuzzSupport.h"

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QTextCursor>

using namespace platform::richtext;

namespace {

void writtenRtfReadsAgain(const RichDocument &document)
{
    RichDocument again;
    try {
        RtfReader::read(again, RtfWriter::write(document));
    } catch (const ERtfError &) {
        fuzzsupport::Fail("the RTF written of a document read from a file does not read");
    }
}

// Text of printable ASCII, tabs and line ends that is neither RTF nor mark-up.
bool isPlainAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c == '<' || ((c < ' ' || c > '~') && c != '\t' && c != '\r' && c != '\n'))
            return false;
    }
    return !RtfReader::isRtf(QByteArrayView(bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    const QByteArray bytes = fuzzsupport::Bytes(data, size);

    RichDocument file;
    try {
        RtfReader::readFile(file, bytes);
        writtenRtfReadsAgain(file);
    } catch (const ERtfError &) {
        FUZZ_CHECK(RtfReader::isRtf(QByteArrayView(bytes)));
    }
    if (isPlainAscii(bytes)) {
        QString lines = QString::fromLatin1(bytes);
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        FUZZ_CHECK(file.body()->toPlainText() == lines);
    }

    const QString stored = fuzzsupport::Utf8Text(data, size);
    RichDocument entry;
    try {
        RtfReader::readStored(entry, stored);
        writtenRtfReadsAgain(entry);
    } catch (const ERtfError &) {
        FUZZ_CHECK(RtfReader::isRtf(stored));
    }
    RichDocument target;
    QTextCursor cursor(target.body());
    cursor.insertText(QStringLiteral("Vor dem Baustein "));
    try {
        RtfReader::insertStored(target, cursor, stored);
    } catch (const ERtfError &) {
        FUZZ_CHECK(RtfReader::isRtf(stored));
    }
    return 0;
}
