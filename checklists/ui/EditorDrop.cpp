/*
 * Takes over drops of picture files, RTF files and bare picture data on a rich-text editor and
 * leaves other drops to the editor itself. The event filter on the viewport classifies the data
 * during the drag and again at the drop, then passes it on with a cursor at the drop point. Files
 * are read and checked before the text changes, and the insertions form one undo step. That step
 * is taken back if it pushes a one-page text over its page.
 */
#include "checklists/ui/EditorDrop.h"

#include "checklists/texts/Language.h"
#include "checklists/ui/HeadFormTexts.h"
#include "checklists/ui/RichTextEdit.h"
#include "platform/pictures/PictureFiles.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichFormats.h"
#include "platform/richtext/RtfReader.h"

#include <QBuffer>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QScopeGuard>
#include <QUrl>

#include <stdexcept>

namespace checklists {

using namespace platform::richtext;

namespace {

bool isPictureFile(const QString &path)
{
    // Only the last suffix counts, in any case: "plan.v2.JPG" gives "jpg". The content is checked
    // later, when the file is read.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("png") || suffix == QLatin1String("jpg")
        || suffix == QLatin1String("jpeg") || suffix == QLatin1String("bmp")
        || suffix == QLatin1String("gif");
}

bool isRtfFile(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0;
}

[[noreturn]] void unreadable(const QString &path)
{
    // The message names the file without its folder. The exception ends the drop, so callers need
    // no return after this call.
    throw std::runtime_error(HeadFormText(HeadFormTextId::DropUnreadable, IsFormLanguageGerman())
                                 .arg(QFileInfo(path).fileName())
                                 .toStdString());
}

// Whether the bytes decode as a picture within the program's limits for outside pictures
// (a damaged or hostile header cannot make it allocate without bound).
bool decodesWithinLimits(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Must be set before the read below, which is what allocates the picture.
    reader.setAllocationLimit(platform::pictures::PictureAllocationLimitMB);
    const QSize size = reader.size();
    if (!size.isValid()
        || qint64(size.width()) * size.height() > platform::pictures::MaxPicturePixels)
        return false;
    QImage image;
    // A full decode, since a valid header says nothing about the data after it.
    return reader.read(&image) && !image.isNull();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        unreadable(path);
    return file.readAll();
}

} // namespace

void InsertPictureScaled(RichDocument &Document, QTextCursor &Cursor, const QString &Name)
{
    const QImage picture = Document.image(Name);
    int width = pxToTwips(picture.width());
    int height = pxToTwips(picture.height());
    const int available = Document.pageSetup().textWidth();
    // Pictures are only shrunk, not enlarged. With 9000 twips available, one of 12000 x 8000
    // becomes 9000 x 6000. The height is computed first because it needs the old width, and the
    // test for a width above 0 keeps the division from zero.
    if (width > available && width > 0) {
        height = int(qint64(height) * available / width);
        width = available;
    }
    RichDocument::insertImage(Cursor, Name, width, height);
}

TEditorDrop::TEditorDrop(TRichTextEdit *Edit, QObject *parent)
    : QObject(parent)
    , FEdit(Edit)
{
    // A scroll area's drag and drop events arrive at its viewport, so a filter on the editor
    // itself would miss them.
    FEdit->viewport()->installEventFilter(this);
}

// Other leaves the data to the editor, while Refused blocks it. One unsuitable entry refuses the
// whole drop: a png with a txt file, or a local file with a web link, is Refused, but a web link
// alone is Other. Files is filled only when the result is Kind::Files.
TEditorDrop::Kind TEditorDrop::Classify(const QMimeData *Data, QStringList *Files)
{
    if (!Data)
        return Kind::Other;
    QStringList files;
    bool other = false;
    for (const QUrl &url : Data->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
        else
            other = true;
    }
    if (!files.isEmpty()) {
        if (other)
            return Kind::Refused;
        for (const QString &file : files) {
            if (!isPictureFile(file) && !isRtfFile(file))
                return Kind::Refused;
        }
        if (Files)
            *Files = files;
        return Kind::Files;
    }
    // Picture data that comes with any URL is not taken here and counts as Other.
    if (!Data->hasUrls() && Data->hasImage())
        return Kind::PictureData;
    return Kind::Other;
}

// A dropped file read and checked: RTF text or a picture's bytes.
struct TEditorDrop::Piece
{
    bool rtf = false;
    QByteArray bytes;
    QString picture; // the picture's name in the document
};

TEditorDrop::Piece TEditorDrop::readFile(const QString &path)
{
    Piece piece;
    piece.bytes = readAll(path);
    if (isRtfFile(path)) {
        piece.rtf = true;
        // read once on the side, so that a damaged file is refused before the text changes
        RichDocument check;
        // Only the reader's own error is translated; the runtime_error from unreadable passes
        // through this catch unchanged.
        try {
            if (!RtfReader::isRtf(QByteArrayView(piece.bytes)))
                unreadable(path);
            RtfReader::read(check, piece.bytes);
        } catch (const ERtfError &) {
            unreadable(path);
        }
        return piece;
    }
    if (!decodesWithinLimits(piece.bytes))
        unreadable(path);
    return piece;
}

void TEditorDrop::InsertDropped(const QMimeData *Data, QTextCursor &Cursor)
{
    QStringList files;
    const Kind kind = Classify(Data, &files);
    if (kind != Kind::Files && kind != Kind::PictureData)
        return;
    // Captures the locals by reference, so it must run before InsertDropped returns.
    const auto edit = [&] {
        // every file is read before the text changes: one that cannot be read stops the drop
        RichDocument &document = FEdit->richDocument();
        QList<Piece> pieces;
        try {
            for (const QString &file : files) {
                pieces << readFile(file);
                Piece &piece = pieces.last();
                if (!piece.rtf) {
                    piece.picture = document.addImage(piece.bytes);
                    if (piece.picture.isEmpty())
                        unreadable(file);
                }
            }
        } catch (...) {
            // Takes back the pictures already added. If the third of a.png, b.rtf and c.png fails,
            // a.png's picture is removed, b.rtf has no name and is skipped, and the text is still
            // untouched.
            for (const Piece &piece : pieces) {
                if (!piece.picture.isEmpty())
                    document.removeImage(piece.picture);
            }
            throw;
        }
        const int limit = document.pageSetup().textHeight();
        // Measured before the edit: a text that was already too long does not cause the drop to be
        // undone.
        const bool fitted = FEdit->contentHeightTwips() <= limit;
        // Compared after the edit, so that a drop that added no undo step does not cost the user
        // an earlier change.
        const int steps = FEdit->document()->availableUndoSteps();
        {
            // Joins all insertions into one undo step, so a single undo removes the whole drop.
            // The guard closes the block even when an insertion throws, and the inner scope closes
            // it before the height is measured again.
            Cursor.beginEditBlock();
            const auto ended = qScopeGuard([&] { Cursor.endEditBlock(); });
            if (kind == Kind::PictureData) {
                const QString name = document.addImage(qvariant_cast<QImage>(Data->imageData()));
                if (!name.isEmpty())
                    InsertPictureScaled(document, Cursor, name);
            }
            for (const Piece &piece : pieces) {
                if (piece.rtf) {
                    RtfReader::insert(document, Cursor, piece.bytes);
                } else {
                    InsertPictureScaled(document, Cursor, piece.picture);
                }
            }
        }
        FEdit->setTextCursor(Cursor);
        // the text is kept to one page as typing keeps it
        if (FEdit->onePageLimit() && fitted && FEdit->contentHeightTwips() > limit
            && FEdit->document()->availableUndoSteps() > steps)
            FEdit->undoStep();
    };
    const QString step = HeadFormText(HeadFormTextId::StepDrop, IsFormLanguageGerman());
    // A runner that is set must call the edit before it returns, because the edit refers to locals
    // of this method.
    if (FRunner)
        FRunner(step, edit);
    else
        edit();
}

bool TEditorDrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FEdit->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Drag enter and drag move events both derive from QDropEvent, so one cast serves both
        // cases.
        auto *drag = static_cast<QDropEvent *>(event);
        const Kind kind = Classify(drag->mimeData());
        if (kind == Kind::Other)
            break;
        if (kind == Kind::Refused || FEdit->isReadOnly()) {
            drag->ignore();
        } else {
            // Copy is forced so that the drag's source is not told its files were moved and may be
            // deleted.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const Kind kind = Classify(drop->mimeData());
        if (kind == Kind::Other)
            break;
        if (kind == Kind::Refused || FEdit->isReadOnly()) {
            // Returning true after ignoring keeps the editor from handling the refused drop in its
            // own way.
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The event was sent to the viewport, so its position is already in the coordinates
        // cursorForPosition expects.
        QTextCursor cursor = FEdit->cursorForPosition(drop->position().toPoint());
        InsertDropped(drop->mimeData(), cursor);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace checklists
