// What other programs hand the block editor: pastes and drops of text, HTML, pictures and
// files (RTF and pictures) with any bytes. The first byte picks the formats the data offers,
// the second paste or drop and where; then each chosen format's bytes behind a 16-bit
// length. Files named by the data are written to the work folder first.
#include "../FuzzSupport.h"

#include "checklists/ui/EditorDrop.h"
#include "checklists/ui/RichTextEdit.h"
#include "platform/richtext/Hyphenator.h"

#include <QImage>
#include <QMimeData>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <stdexcept>

using namespace checklists;

namespace {

class TEdit : public TRichTextEdit
{
public:
    void paste(const QMimeData *source) { insertFromMimeData(source); }
};

struct Reader
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    QByteArray piece()
    {
        if (at + 2 > size) {
            at = size;
            return {};
        }
        size_t length = data[at] | size_t(data[at + 1]) << 8;
        at += 2;
        length = std::min(length, size - at);
        const QByteArray bytes(reinterpret_cast<const char *>(data + at), qsizetype(length));
        at += length;
        return bytes;
    }
};

const char *const Formats[] = { "text/plain", "text/html", "text/rtf", "Rich Text Format",
    "application/x-qt-image", "image/png", "image/jpeg" };
constexpr size_t PictureData = 4;
const char *const FileNames[] = { "drop.rtf", "drop.png", "drop.JPG", "drop.txt" };

TEdit *editor()
{
    fuzzsupport::StartApplication();
    static TEdit *edit = [] {
        // The program loads the German dictionary ahead at its start; here the first
        // input would wait seconds for it.
        platform::richtext::Hyphenator::instance().points(QStringLiteral("Silbentrennung"), 1031);
        auto *e = new TEdit;
        e->resize(600, 400);
        return e;
    }();
    return edit;
}

} // namespace

// The application, the dictionary and the editor are made before the inputs, so that no
// input's time limit pays for them on a busy machine.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    editor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    TEdit *edit = editor();
    static TEditorDrop *drop = new TEditorDrop(edit);

    edit->clearContent();
    QTextCursor start(edit->document());
    start.insertText(QStringLiteral("Prüfbericht Halle 3\nMängel: keine"));
    edit->document()->clearUndoRedoStacks();

    const uint8_t formats = data[0];
    const uint8_t mode = data[1];
    Reader input { data, size, 2 };
    QMimeData mime;
    for (size_t i = 0; i < std::size(Formats); ++i) {
        if (!(formats & (1u << i)))
            continue;
        const QByteArray bytes = input.piece();
        // Picture data arrives decoded, as the system's clipboard hands it over.
        if (i == PictureData)
            mime.setImageData(QImage::fromData(bytes));
        else
            mime.setData(QLatin1String(Formats[i]), bytes);
    }
    if (formats & 0x80) {
        // A file list: each file's name picked by a byte, its content the next piece; a
        // byte of 0xFF stands for a link to another computer.
        QList<QUrl> urls;
        const QByteArray choice = input.piece().left(4);
        for (char c : choice) {
            if (uint8_t(c) == 0xFF) {
                urls << QUrl(QStringLiteral("https://example.invalid/a.png"));
                continue;
            }
            const QString name = QLatin1String(FileNames[uint8_t(c) % std::size(FileNames)]);
            urls << QUrl::fromLocalFile(fuzzsupport::WriteWorkFile(name, input.piece()));
        }
        mime.setUrls(urls);
    }

    const QString before = edit->toPlainText();
    const int limit = edit->richDocument().pageSetup().textHeight();
    const int steps = edit->document()->availableUndoSteps();
    QTextCursor cursor(edit->document());
    cursor.setPosition((mode >> 1) % edit->document()->characterCount());
    edit->setTextCursor(cursor);
    if (mode & 1) {
        edit->paste(&mime);
    } else {
        try {
            drop->InsertDropped(&mime, cursor);
        } catch (const std::runtime_error &) {
            // a file it cannot read: the window reports it, the text stays
            FUZZ_CHECK(edit->toPlainText() == before);
        }
    }

    // The text stays on its page, and one undo gives the text back.
    FUZZ_CHECK(edit->contentHeightTwips() <= limit);
    if (edit->document()->availableUndoSteps() > steps)
        edit->undoStep();
    FUZZ_CHECK(edit->toPlainText() == before);
    return 0;
}
