#include "checklists/ui/RichTextEdit.h"

#include "checklists/ui/EditorSpelling.h"
#include "platform/richtext/BorderPainter.h"
#include "platform/richtext/RichFormats.h"
#include "platform/spelling/SpellChecker.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

namespace checklists {

using namespace platform::richtext;

namespace {

constexpr int MinZoom = 25;
constexpr int MaxZoom = 500;

QFont editorFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    return font;
}

} // namespace

// Underlines the words the spell checker rejects; the marks live in the layout only and
// never reach the document's formats.
class TSpellHighlighter : public QSyntaxHighlighter
{
public:
    TSpellHighlighter(QTextDocument *document, TRichTextEdit *edit)
        : QSyntaxHighlighter(document)
        , FEdit(edit)
    {
        FFormat.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        FFormat.setUnderlineColor(Qt::red);
    }

protected:
    void highlightBlock(const QString &text) override
    {
        const platform::spelling::SpellChecker *checker = FEdit->spellChecker();
        if (!checker || !checker->isLoaded() || !checker->CheckAsYouType)
            return;
        qsizetype i = 0;
        while (i < text.size()) {
            if (!IsSpellWordChar(text[i])) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < text.size() && IsSpellWordChar(text[end]))
                ++end;
            if (CheckSpellWord(*checker, text, i, end - i, false).kind
                == TSpellWordResult::Misspelled)
                setFormat(int(i), int(end - i), FFormat);
            i = end;
        }
    }

private:
    TRichTextEdit *FEdit;
    QTextCharFormat FFormat;
};

TRichTextEdit::TRichTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    FDocument.setDefaultFont(editorFont());
    setDocument(FDocument.body());
    FHighlighter = new TSpellHighlighter(FDocument.body(), this);
    setAcceptRichText(true);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setCurrentCharFormat([] {
        QTextCharFormat format;
        format.setFont(editorFont());
        return format;
    }());
    applyLayoutDevice();
}

TRichTextEdit::~TRichTextEdit()
{
    // the highlighter and the layout go with the document; the document outlives the view
    // only as a member, so detach the view first
    blockSignals(true);
    delete FHighlighter;
    setDocument(nullptr);
}

void TRichTextEdit::clearContent()
{
    FDocument.clear();
    QTextCharFormat format;
    format.setFont(editorFont());
    QTextCursor cursor(FDocument.body());
    cursor.setCharFormat(format);
    setTextCursor(cursor);
    setCurrentCharFormat(format);
    applyLayoutDevice();
}

void TRichTextEdit::setSpellChecker(platform::spelling::SpellChecker *checker)
{
    FChecker = checker;
    recheckSpelling();
}

void TRichTextEdit::recheckSpelling()
{
    FHighlighter->rehighlight();
}

bool TRichTextEdit::isMarkedMisspelled(const QTextBlock &block, int start, int length) const
{
    if (!block.layout())
        return false;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline
            && range.start <= start && range.start + range.length >= start + length)
            return true;
    }
    return false;
}

void TRichTextEdit::setZoom(int percent)
{
    percent = qBound(MinZoom, percent, MaxZoom);
    if (percent == FZoom)
        return;
    FZoom = percent;
    applyLayoutDevice();
}

int TRichTextEdit::pageWidthZoom() const
{
    const qreal page = twipsToPx(FDocument.pageSetup().PageWidth);
    const int available = viewport()->width() - 2 * int(document()->documentMargin());
    if (page <= 0 || available <= 0)
        return 100;
    return qBound(MinZoom, int(available * 100 / page), MaxZoom);
}

void TRichTextEdit::setPageSetup(const TPageSetup &setup)
{
    FDocument.setPageSetup(setup);
    applyLayoutDevice();
}

// Qt's document layout scales fonts, indents, margins and table measures to its paint
// device; a device of the zoomed resolution zooms the whole text.
void TRichTextEdit::applyLayoutDevice()
{
    const qreal dpi = 96.0 * FZoom / 100.0;
    FLayoutDevice = QImage(1, 1, QImage::Format_RGB32);
    FLayoutDevice.setDotsPerMeterX(qRound(dpi / 0.0254));
    FLayoutDevice.setDotsPerMeterY(qRound(dpi / 0.0254));
    document()->documentLayout()->setPaintDevice(&FLayoutDevice);
    const qreal scale = FLayoutDevice.logicalDpiX() / 96.0;
    setLineWrapColumnOrWidth(qRound(twipsToPx(FDocument.pageSetup().textWidth()) * scale));
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

int TRichTextEdit::contentHeightTwips() const
{
    const qreal scale = FLayoutDevice.logicalDpiY() / 96.0;
    const qreal height = document()->documentLayout()->documentSize().height() / scale
        - 2 * document()->documentMargin();
    return pxToTwips(height);
}

void TRichTextEdit::setShowMargins(bool value)
{
    FShowMargins = value;
    viewport()->update();
}

void TRichTextEdit::setShowGrid(bool value)
{
    FShowGrid = value;
    viewport()->update();
}

void TRichTextEdit::setShowControls(bool value)
{
    QTextOption option = document()->defaultTextOption();
    QTextOption::Flags flags = option.flags();
    flags.setFlag(QTextOption::ShowTabsAndSpaces, value);
    flags.setFlag(QTextOption::ShowLineAndParagraphSeparators, value);
    flags.setFlag(QTextOption::ShowDocumentTerminator, value);
    option.setFlags(flags);
    document()->setDefaultTextOption(option);
}

void TRichTextEdit::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const qreal scale = FLayoutDevice.logicalDpiX() / 96.0;
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (borderFlags(block.blockFormat()) == 0)
            continue;
        drawParagraphBorders(
            &painter, layout->blockBoundingRect(block), block.blockFormat(), scale / TwipsPerPixel);
    }
    const QPen dotted(QColor(Qt::lightGray), 1, Qt::DotLine);
    painter.setPen(dotted);
    painter.setBrush(Qt::NoBrush);
    if (FShowMargins) {
        const qreal margin = document()->documentMargin() * scale;
        const qreal width = lineWrapColumnOrWidth();
        const qreal height = twipsToPx(FDocument.pageSetup().textHeight()) * scale;
        painter.drawRect(QRectF(margin, margin, width, height));
    }
    if (FShowGrid) {
        for (QTextFrame *frame : document()->rootFrame()->childFrames()) {
            if (auto *table = qobject_cast<QTextTable *>(frame)) {
                for (int r = 0; r < table->rows(); ++r) {
                    for (int c = 0; c < table->columns(); ++c) {
                        const QTextTableCell cell = table->cellAt(r, c);
                        if (cell.row() != r || cell.column() != c)
                            continue;
                        QRectF rect;
                        for (auto it = cell.begin(); !it.atEnd(); ++it) {
                            if (it.currentBlock().isValid())
                                rect |= layout->blockBoundingRect(it.currentBlock());
                        }
                        painter.drawRect(rect);
                    }
                }
            }
        }
    }
}

void TRichTextEdit::guardOnePage(const std::function<void()> &edit)
{
    if (!FOnePage || isReadOnly()) {
        edit();
        return;
    }
    const int limit = FDocument.pageSetup().textHeight();
    const bool fitted = contentHeightTwips() <= limit;
    const int steps = document()->availableUndoSteps();
    QTextCursor group(document());
    group.beginEditBlock();
    edit();
    group.endEditBlock();
    // a text that was already too long (loaded so) may still be shortened
    if (fitted && contentHeightTwips() > limit && document()->availableUndoSteps() > steps)
        undoStep();
}

// Typed text next to a field or placeholder is text of its own, never part of the field.
void TRichTextEdit::leaveField()
{
    QTextCharFormat format = currentCharFormat();
    if (textCursor().hasSelection() || fieldKind(format) == FieldKind::None)
        return;
    clearField(format);
    setCurrentCharFormat(format);
}

void TRichTextEdit::undoStep()
{
    if (!document()->isUndoAvailable())
        return;
    undo();
    emit stepUndone();
}

void TRichTextEdit::redoStep()
{
    if (!document()->isRedoAvailable())
        return;
    redo();
    emit stepRedone();
}

void TRichTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Undo) {
        undoStep();
        return;
    }
    if (event == QKeySequence::Redo) {
        redoStep();
        return;
    }
    const QString typed = event->text();
    if (!typed.isEmpty())
        leaveField();
    guardOnePage([&] { QTextEdit::keyPressEvent(event); });
    if (typed.size() == 1 && !IsSpellWordChar(typed[0])
        && (typed[0].isPrint() || typed[0] == u'\r' || typed[0] == u'\t'))
        autoCorrectBefore(textCursor().position() - 1);
}

void TRichTextEdit::insertFromMimeData(const QMimeData *source)
{
    leaveField();
    guardOnePage([&] { QTextEdit::insertFromMimeData(source); });
}

void TRichTextEdit::contextMenuEvent(QContextMenuEvent *event)
{
    if (!textCursor().hasSelection() && event->reason() == QContextMenuEvent::Mouse)
        setTextCursor(cursorForPosition(event->pos()));
    emit contextMenuWanted(event->globalPos());
}

// The user ended a word with the separator at position: the word before it is checked and,
// when the rules say so, replaced by the first suggestion.
void TRichTextEdit::autoCorrectBefore(int position)
{
    if (!FChecker || position <= 0)
        return;
    const QTextBlock block = document()->findBlock(position);
    const QString text = block.text();
    const qsizetype end = position - block.position();
    if (end <= 0 || end > text.size() || !IsSpellWordChar(text[end - 1]))
        return;
    qsizetype start = end;
    while (start > 0 && IsSpellWordChar(text[start - 1]))
        --start;
    const TSpellWordResult result
        = CheckSpellWord(*FChecker, text, start, end - start, FCanAutoCorrect);
    if (result.kind != TSpellWordResult::Replaced)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(block.position() + int(start));
    cursor.setPosition(block.position() + int(end), QTextCursor::KeepAnchor);
    cursor.insertText(result.replacement);
}

} // namespace checklists
