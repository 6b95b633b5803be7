/*
 * Holds body, header and footer as separate QTextDocuments and keeps them alike: text width,
 * default font and registered pictures go to all of them, since each lays out its own text. Styles
 * and fields live as properties on the text's formats, written through a QTextCursor; fieldText
 * later turns a field run into its page text without changing the document. Added pictures are
 * held twice, as encoded bytes in FImages for writing out and as decoded QImage resources for Qt
 * to draw, with FImageOrder keeping the order of names.
 */
#include "platform/richtext/RichDocument.h"

#include <QBuffer>
#include <QTextBlock>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>

namespace platform::richtext {

namespace {

std::unique_ptr<QTextDocument> newBlock()
{
    auto doc = std::make_unique<QTextDocument>();
    // The margin is zero so that the text width set by setPageSetup goes entirely to text; a
    // QTextDocument otherwise keeps a margin inside it.
    doc->setDocumentMargin(0);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    doc->setDefaultFont(font);
    return doc;
}

// Looks at the leading signature only, so a match does not prove that the picture decodes; callers
// test that with QImage::fromData.
bool isPngOrJpeg(const QByteArray &bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xff\xd8\xff");
}

} // namespace

bool TParagraphStyle::operator==(const TParagraphStyle &other) const
{
    return Name == other.Name && BlockFormat == other.BlockFormat && CharFormat == other.CharFormat
        && CellFormat == other.CellFormat;
}

RichDocument::RichDocument()
    : FBody(newBlock())
    , FHeader(newBlock())
    , FFooter(newBlock())
{
    setPageSetup(FPageSetup);
}

RichDocument::~RichDocument() = default;

void RichDocument::clear()
{
    for (QTextDocument *doc : { body(), header(), footer() })
        doc->clear();
    clearStyles();
    FVariables.clear();
    FImages.clear();
    FImageOrder.clear();
}

bool RichDocument::isEmpty() const
{
    return FBody->isEmpty();
}

// Walks back from the final paragraph mark, which a QTextDocument cannot lose, then deletes the
// blanks in one edit. For "ab" followed by two spaces the character count is 5, so end is 4, pos
// stops at 2 and the range from 2 to 4 is removed.
void RichDocument::removeTrailingSpaces()
{
    QTextDocument *doc = body();
    const int end = doc->characterCount() - 1; // the final paragraph mark
    int pos = end;
    while (pos > 0) {
        const QChar ch = doc->characterAt(pos - 1);
        const bool blank = ch == u' ' || ch == u'\t' || ch == QChar::ParagraphSeparator
            || ch == QChar::LineSeparator || ch == QChar::Nbsp;
        if (!blank)
            break;
        // Blanks in a table cell stop the walk, so the deletion cannot reach into a table.
        QTextCursor probe(doc);
        probe.setPosition(pos - 1);
        if (probe.currentTable())
            break;
        --pos;
    }
    if (pos < end) {
        QTextCursor cursor(doc);
        cursor.setPosition(pos);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

void RichDocument::setPageSetup(const TPageSetup &setup)
{
    FPageSetup = setup;
    const qreal width = layoutWidth();
    for (QTextDocument *doc : { body(), header(), footer() })
        doc->setTextWidth(width);
}

qreal RichDocument::layoutWidth() const
{
    // The default setup gives 11906 - 1134 - 1134 = 9638 twips. Margins that use up the sheet
    // still yield 1 twip, since QTextDocument takes a text width of -1 as no wrapping at all.
    return twipsToPx(qMax(1, FPageSetup.textWidth()));
}

QFont RichDocument::defaultFont() const
{
    return FBody->defaultFont();
}

void RichDocument::setDefaultFont(const QFont &font)
{
    for (QTextDocument *doc : { body(), header(), footer() })
        doc->setDefaultFont(font);
}

void RichDocument::defineStyle(const TParagraphStyle &style)
{
    const auto it = FStyleIndex.constFind(style.Name);
    if (it != FStyleIndex.constEnd()) {
        // Replacing in place keeps the style's position, so the index and the definition order
        // stay right.
        FStyles[*it] = style;
        return;
    }
    FStyleIndex.insert(style.Name, FStyles.size());
    FStyles.append(style);
}

// The pointer leads into FStyles, so it must not be kept across defineStyle or clearStyles.
const TParagraphStyle *RichDocument::style(const QString &name) const
{
    const auto it = FStyleIndex.constFind(name);
    return it == FStyleIndex.constEnd() ? nullptr : &FStyles.at(*it);
}

void RichDocument::clearStyles()
{
    FStyles.clear();
    FStyleIndex.clear();
}

void RichDocument::applyStyle(QTextCursor &cursor, const QString &name) const
{
    const TParagraphStyle *s = style(name);
    QTextBlockFormat block = s ? s->BlockFormat : QTextBlockFormat();
    setStyleName(block, name);
    cursor.mergeBlockFormat(block);
    if (!s || s->CharFormat.properties().isEmpty())
        return;
    // The block's own character format is what an empty paragraph uses, so it is merged even where
    // there is no text to format.
    cursor.mergeBlockCharFormat(s->CharFormat);
    if (cursor.hasSelection()) {
        cursor.mergeCharFormat(s->CharFormat);
        return;
    }
    // Without a selection the whole paragraph is formatted through a copy, leaving the caller's
    // cursor where it is; the last merge below sets the format for text typed next.
    QTextCursor text(cursor);
    text.movePosition(QTextCursor::StartOfBlock);
    text.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    if (text.hasSelection())
        text.mergeCharFormat(s->CharFormat);
    cursor.mergeCharFormat(s->CharFormat);
}

void RichDocument::applyStyle(QTextTableCell &cell, const QString &name) const
{
    if (const TParagraphStyle *s = style(name)) {
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        format.merge(s->CellFormat);
        cell.setFormat(format);
    }
    QTextCursor cursor = cell.firstCursorPosition();
    // Selecting from the first to the last position covers each paragraph of the cell; an empty
    // cell gives no selection and takes the single-paragraph path of applyStyle.
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    applyStyle(cursor, name);
}

void RichDocument::setVariable(const QString &name, const QString &value)
{
    FVariables.insert(name, value);
}

QString RichDocument::variable(const QString &name) const
{
    return FVariables.value(name);
}

void RichDocument::insertField(
    QTextCursor &cursor, FieldKind kind, const QString &placeholder, const QString &name)
{
    const QTextCharFormat before = cursor.charFormat();
    QTextCharFormat format = before;
    setField(format, kind, name);
    cursor.insertText(placeholder, format);
    // The field properties are taken off the cursor again, otherwise text inserted next would
    // become part of the field. This also holds when the cursor stood in a field before.
    QTextCharFormat after = before;
    clearField(after);
    cursor.setCharFormat(after);
}

void RichDocument::insertTextObject(
    QTextCursor &cursor, const QString &name, const QString &displayText)
{
    insertField(cursor, FieldKind::TextObject, displayText, name);
}

QString RichDocument::fieldText(
    const QTextCharFormat &format, const QString &placeholder, int page, int pageCount) const
{
    switch (fieldKind(format)) {
    case FieldKind::PageNumber:
        return QString::number(page);
    case FieldKind::PageCount:
        return QString::number(pageCount);
    case FieldKind::Variable: {
        // Looked up with constFind so that a variable set to an empty text shows as empty and only
        // an unset one shows the placeholder.
        const auto it = FVariables.constFind(fieldName(format));
        return it == FVariables.constEnd() ? placeholder : *it;
    }
    case FieldKind::TextObject:
        return FTextObjectEvent ? FTextObjectEvent(fieldName(format), placeholder) : placeholder;
    case FieldKind::None:
        break;
    }
    return placeholder;
}

QString RichDocument::addImage(const QByteArray &encoded, const QString &name)
{
    QImage image = QImage::fromData(encoded);
    if (image.isNull())
        return QString();
    // Other formats take the QImage overload, which encodes them as PNG and calls back here; the
    // PNG signature then ends the detour.
    if (!isPngOrJpeg(encoded))
        return addImage(image, name);
    const QString resource
        = name.isEmpty() ? QStringLiteral("richimage%1").arg(++FImageCounter) : name;
    if (!FImages.contains(resource))
        FImageOrder.append(resource);
    FImages.insert(resource, encoded);
    registerImage(resource, image);
    return resource;
}

QString RichDocument::addImage(const QImage &image, const QString &name)
{
    if (image.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return addImage(png, name);
}

QByteArray RichDocument::imageData(const QString &name) const
{
    const auto it = FImages.constFind(name);
    if (it != FImages.constEnd())
        return *it;
    if (name.isEmpty())
        return QByteArray();
    // Pictures that were not registered are sought in the blocks' own resources, the body first;
    // PNG or JPEG bytes that decode are returned unchanged, the rest re-encoded as PNG.
    for (QTextDocument *doc : { body(), header(), footer() }) {
        const QVariant resource = doc->resource(QTextDocument::ImageResource, QUrl(name));
        QImage image;
        if (resource.userType() == QMetaType::QByteArray) {
            const QByteArray bytes = resource.toByteArray();
            if (isPngOrJpeg(bytes) && !QImage::fromData(bytes).isNull())
                return bytes;
            image = QImage::fromData(bytes);
        } else if (resource.canConvert<QImage>()) {
            image = resource.value<QImage>();
        }
        if (image.isNull())
            continue;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }
    return QByteArray();
}

void RichDocument::removeImage(const QString &name)
{
    if (!FImages.remove(name))
        return;
    FImageOrder.removeAll(name);
    // Qt keeps resources until the document is cleared: an invalid value hides the picture
    for (QTextDocument *doc : { body(), header(), footer() })
        doc->addResource(QTextDocument::ImageResource, QUrl(name), QVariant());
}

QImage RichDocument::image(const QString &name) const
{
    return FBody->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
}

void RichDocument::registerImage(const QString &name, const QImage &image)
{
    for (QTextDocument *doc : { body(), header(), footer() })
        doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
}

void RichDocument::insertImage(
    QTextCursor &cursor, const QString &name, int widthTwips, int heightTwips)
{
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(twipsToPx(widthTwips));
    format.setHeight(twipsToPx(heightTwips));
    cursor.insertImage(format);
}

} // namespace platform::richtext
