/*
 * Runs a QTextEdit on a layout that works at 100 % and is only drawn zoomed, so cursor, scrolling,
 * mouse and picture code here converts between three measures: layout pixels, zoomed content
 * coordinates, and viewport coordinates, which are content less the scroll bar values. A typed key
 * first leaves a field it stands beside, then goes to QTextEdit inside guardOnePage, which can
 * take the edit back, and last may correct the word it ended. Floating pictures bypass the text
 * selection: a mouse press stores the picture's document position in FSelectedFloat, moves change
 * only FDragRect, and the release writes the result into the picture's format. Page setup and zoom
 * take effect through applyLayoutDevice, so a change to either has to end there.
 */
#include "checklists/ui/RichTextEdit.h"

#include "checklists/ui/EditorSpelling.h"
#include "checklists/ui/WPLanguageControl.h"
#include "platform/richtext/RichFormats.h"
#include "platform/spelling/SpellChecker.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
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

// Both setZoom and pageWidthZoom clamp to these limits, so a zoom computed from the view's width
// is one that setZoom takes unchanged.
constexpr int MinZoom = 25;
constexpr int MaxZoom = 500;

// The same font serves as the document's default and as the explicit format of new text, in the
// constructor and again in clearContent.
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
    // Keeps the editor, not its checker: the checker is asked for at each block, so one set later
    // needs only a rehighlight.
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
        // Returning early leaves the block without marks, because QSyntaxHighlighter drops a
        // block's earlier formats before it applies what this call sets. That is how marks vanish
        // when the checker is removed or its switch is turned off.
        const platform::spelling::SpellChecker *checker = FEdit->spellChecker();
        if (!checker || !checker->isLoaded() || !checker->CheckAsYouType)
            return;
        // Splits the block into runs of word characters. In "teh cat" the first run is 0 to 3, the
        // blank at 3 is skipped, and the second run is 4 to 7; start and length of each run go to
        // the checker.
        qsizetype i = 0;
        while (i < text.size()) {
            if (!IsSpellWordChar(text[i])) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < text.size() && IsSpellWordChar(text[end]))
                ++end;
            // The false stands where autoCorrectBefore passes FCanAutoCorrect: marking must not
            // ask for a replacement. Only the Misspelled result is underlined.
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

namespace {

// Size of the square a picture's corner handle is grabbed by, in pixels of the view.
constexpr qreal HandleSize = 8;

} // namespace

// The layout is installed on the body before the view takes the document, and applyLayoutDevice
// comes last because it needs the layout, the page setup and the view together.
TRichTextEdit::TRichTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    FDocument.setDefaultFont(editorFont());
    // The layout fetches pictures by name through this callback, which reads FDocument; the layout
    // therefore must not be used after FDocument is gone.
    FLayout = new EditorDocumentLayout(
        FDocument.body(), [this](const QString &name) { return FDocument.image(name); });
    FDocument.body()->setDocumentLayout(FLayout);
    FLayout->setLanguage(RichTextDialogLanguage());
    setDocument(FDocument.body());
    FHighlighter = new TSpellHighlighter(FDocument.body(), this);
    setAcceptRichText(true);
    // The wrap width is a fixed number that applyLayoutDevice sets from the page, so resizing the
    // widget does not rewrap the text.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setCurrentCharFormat([] {
        QTextCharFormat format;
        format.setFont(editorFont());
        return format;
    }());
    takeViewRequests();
    applyLayoutDevice();
}

// QTextEdit's text control measures the cursor and the selection on the lines of the 100 %
// layout, not as the zoom shows them: its requests to repaint a part of the view and to
// scroll a rectangle into view would miss the shown text. The editor answers them itself:
// it repaints the whole view and shows the cursor as it is drawn.
void TRichTextEdit::takeViewRequests()
{
    // Qt's text control has no public class, so it is recognised among the children by having both
    // signals. For the same reason the connections use signal and slot names as strings: renaming
    // showCursorRequested would still compile and fail only at run time.
    for (QObject *child : children()) {
        const QMetaObject *meta = child->metaObject();
        if (meta->indexOfSignal("visibilityRequest(QRectF)") < 0
            || meta->indexOfSignal("updateRequest(QRectF)") < 0)
            continue;
        // With a null receiver this cuts every connection of the signal, QTextEdit's own included;
        // otherwise both answers would run and the view would also scroll to the unzoomed place.
        disconnect(child, SIGNAL(visibilityRequest(QRectF)), nullptr, nullptr);
        disconnect(child, SIGNAL(updateRequest(QRectF)), nullptr, nullptr);
        connect(child, SIGNAL(visibilityRequest(QRectF)), this, SLOT(showCursorRequested()));
        connect(child, SIGNAL(updateRequest(QRectF)), viewport(), SLOT(update()));
    }
}

// A null cursor, or one from another document, gives an empty rectangle, since its position would
// mean nothing to this layout.
QRect TRichTextEdit::cursorRect(const QTextCursor &cursor) const
{
    if (cursor.isNull() || cursor.document() != document())
        return QRect();
    return FLayout->cursorRect(cursor.position())
        .toRect()
        .translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void TRichTextEdit::ensureCursorVisible()
{
    // the cursor with a little room beside it, as QTextEdit shows it
    const QRect rect = FLayout->cursorRect(textCursor().position()).adjusted(-5, 0, 5, 0).toRect();
    // Everything here is in content coordinates, the same measure as the scroll bar values, so no
    // conversion is needed.
    QScrollBar *horizontal = horizontalScrollBar();
    QScrollBar *vertical = verticalScrollBar();
    const QSize visible = viewport()->size();
    if (rect.left() < horizontal->value())
        horizontal->setValue(rect.left());
    else if (rect.left() + rect.width() > horizontal->value() + visible.width())
        horizontal->setValue(rect.left() + rect.width() - visible.width());
    // Scrolls by the least amount that shows the cursor. With a view 400 high scrolled to 0 and a
    // cursor from 500 to 520, the bar goes to 120 and the cursor sits at the lower edge.
    if (rect.top() < vertical->value())
        vertical->setValue(rect.top());
    else if (rect.top() + rect.height() > vertical->value() + visible.height())
        vertical->setValue(rect.top() + rect.height() - visible.height());
}

// QTextEdit would answer with its own rectangle on the 100 % lines, and input method windows would
// open away from the shown cursor.
QVariant TRichTextEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle)
        return QRectF(cursorRect());
    return QTextEdit::inputMethodQuery(query);
}

TRichTextEdit::~TRichTextEdit()
{
    // the highlighter and the layout go with the document; the document outlives the view
    // only as a member, so detach the view first
    blockSignals(true);
    // The highlighter still works on the document when it is deleted, so it goes while the body is
    // alive.
    delete FHighlighter;
    // Members are destroyed before the QTextEdit base, so without this the base destructor would
    // run on a view whose document no longer exists.
    setDocument(nullptr);
}

void TRichTextEdit::clearContent()
{
    // The selected float is a document position and means nothing once the text is gone, so it and
    // a drag under way are dropped before clearing. The fields are set directly, so
    // pictureSelectionChanged is not emitted.
    FSelectedFloat = -1;
    FDrag = Drag::None;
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
    // Only the pointer is kept and the editor does not delete it: the checker has to live until
    // another one, or null, is set here or the editor is gone.
    FChecker = checker;
    recheckSpelling();
}

void TRichTextEdit::recheckSpelling()
{
    FHighlighter->rehighlight();
}

bool TRichTextEdit::isMarkedMisspelled(const QTextBlock &block, int start, int length) const
{
    // Marks are read from the block's layout, where the highlighter puts them. One marked range
    // has to cover the whole word: a mark on 0 to 3 answers true for start 0, length 3 and false
    // for length 4.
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
    // Clamped before the comparison, so asking for 600 while the zoom is already 500 causes no new
    // layout.
    percent = qBound(MinZoom, percent, MaxZoom);
    if (percent == FZoom)
        return;
    FZoom = percent;
    applyLayoutDevice();
}

int TRichTextEdit::pageWidthZoom() const
{
    // A page 800 pixels wide with 620 free in the view gives 77: 77.5 rounded down. A view too
    // narrow to leave room beside the document margins, or a page without width, gives 100.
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

// The layout lays the text out at the page's text width as print does and draws it zoomed.
void TRichTextEdit::applyLayoutDevice()
{
    // The layout gets the page's text width unzoomed, while the view's wrap width gets it zoomed:
    // 600 pixels at 150 % are 600 for the layout and 900 for the view. textArea reads the zoomed
    // number back.
    FLayout->setZoom(FZoom / 100.0);
    const qreal width = twipsToPx(FDocument.pageSetup().textWidth());
    FLayout->setTextWidth(width);
    setLineWrapColumnOrWidth(qRound(width * zoomScale()));
    // Marks the whole document dirty so that text already laid out is laid out again.
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

void TRichTextEdit::setHyphenationLanguage(int language)
{
    // From now on showEvent leaves the language alone; nothing here sets the flag back.
    FOwnLanguage = true;
    FLayout->setLanguage(language);
}

void TRichTextEdit::showEvent(QShowEvent *event)
{
    // the program's rich-text language may have changed while the editor was hidden
    if (!FOwnLanguage)
        FLayout->setLanguage(RichTextDialogLanguage());
    QTextEdit::showEvent(event);
}

int TRichTextEdit::contentHeightTwips() const
{
    // The layout reports its height zoomed; dividing by the scale makes the result the same at
    // every zoom, so guardOnePage can compare it with the page.
    return pxToTwips(FLayout->textHeight() / zoomScale());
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
    // Starts from the present option and switches just three flags, so the document's other text
    // options stay as they are.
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
    // the layout draws text, borders and pictures as print does
    QTextEdit::paintEvent(event);
    // Opened only after the base has painted: a viewport takes one active painter at a time, and
    // the frames must lie over the text. The translation lets the drawing below use content
    // coordinates.
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    drawSelectedPicture(painter);
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const QPen dotted(QColor(Qt::lightGray), 1, Qt::DotLine);
    painter.setPen(dotted);
    painter.setBrush(Qt::NoBrush);
    if (FShowMargins)
        painter.drawRect(textArea());
    if (FShowGrid) {
        // Takes the tables that stand directly in the body; one nested in a cell is not a child of
        // the root frame.
        for (QTextFrame *frame : document()->rootFrame()->childFrames()) {
            if (auto *table = qobject_cast<QTextTable *>(frame)) {
                for (int r = 0; r < table->rows(); ++r) {
                    for (int c = 0; c < table->columns(); ++c) {
                        const QTextTableCell cell = table->cellAt(r, c);
                        // cellAt returns a merged cell for every grid place it covers. A cell
                        // spanning columns 0 and 1 is drawn at column 0 and skipped at column 1.
                        if (cell.row() != r || cell.column() != c)
                            continue;
                        QRectF rect;
                        // The cell's rectangle is the union of its paragraphs. Where the iterator
                        // stands on a nested frame there is no valid block, and it adds nothing.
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

// Runs the edit as one undo step, measures the text again and undoes the step when it pushed a
// fitting text over the limit. With a limit of 14000 twips, 13900 growing to 14200 is undone,
// while 14500 shrinking to 14300 stays.
void TRichTextEdit::guardOnePage(const std::function<void()> &edit)
{
    // Without the limit, or when read-only, the edit runs directly, with no grouping and no
    // measuring.
    if (!FOnePage || isReadOnly()) {
        edit();
        return;
    }
    const int limit = FDocument.pageSetup().textHeight();
    const bool fitted = contentHeightTwips() <= limit;
    // The count is compared after the edit: an edit that recorded nothing must not lead to an undo
    // that takes back an earlier one.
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
    // Changes only the format for text still to be typed; the field's own characters keep theirs.
    // keyPressEvent and insertFromMimeData call this before the text goes in.
    QTextCharFormat format = currentCharFormat();
    if (textCursor().hasSelection() || fieldKind(format) == FieldKind::None)
        return;
    clearField(format);
    setCurrentCharFormat(format);
}

void TRichTextEdit::undoStep()
{
    // Checked first so that stepUndone is emitted only when there was a step to undo. guardOnePage
    // comes through here too, so listeners also hear of edits it takes back.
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
    if (selectedPicture() >= 0 && FSelectedFloat >= 0) {
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            // A floating picture is one character of the text, and the text cursor may be
            // elsewhere, so a cursor of its own removes that character. The selection is dropped
            // afterwards because the position now belongs to other text.
            QTextCursor cursor(document());
            cursor.setPosition(FSelectedFloat);
            cursor.setPosition(FSelectedFloat + 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            selectFloat(-1);
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            selectFloat(-1);
            return;
        }
    }
    // Shift extends the selection and the keypad flag can accompany arrow keys, so both are let
    // through; with Ctrl or Alt the key goes on to QTextEdit.
    const bool vertical = (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        && (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
    if (vertical) {
        // When there is no line in that direction the key falls through to QTextEdit, and the
        // remembered x is kept.
        if (moveByLine(event->key() == Qt::Key_Up, event->modifiers() & Qt::ShiftModifier))
            return;
    } else {
        FLineGoal = -1;
    }
    // Undo and redo are caught before guardOnePage, so they never run inside its edit block, and
    // they report through the signals.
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
    // The cursor now stands behind the separator. After "teh" and a blank it is at 4, so position
    // 3 is passed. Enter and Tab are named because isPrint is false for them.
    if (typed.size() == 1 && !IsSpellWordChar(typed[0])
        && (typed[0].isPrint() || typed[0] == u'\r' || typed[0] == u'\t'))
        autoCorrectBefore(textCursor().position() - 1);
}

void TRichTextEdit::insertFromMimeData(const QMimeData *source)
{
    // Qt's text control reads the first format of the data without looking whether there is
    // one: a paste from an empty clipboard would crash it.
    if (!source || source->formats().isEmpty())
        return;
    // Paste and drop both arrive here, so both stay out of a neighbouring field and fall under the
    // one-page limit.
    leaveField();
    guardOnePage([&] { QTextEdit::insertFromMimeData(source); });
}

void TRichTextEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click without a selection first moves the cursor under the mouse, so the menu
    // applies to the clicked place. A menu opened by the keyboard leaves the cursor where it is.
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
    // Offset of the separator in its block, which is also the end of the word. After Enter the
    // separator is the paragraph's end, so an offset equal to the text's length is valid; at 0
    // there is no word before it.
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
    // A separate cursor replaces the word, so the user's own cursor stays behind the separator and
    // Qt shifts it by the difference in length.
    QTextCursor cursor(document());
    cursor.setPosition(block.position() + int(start));
    cursor.setPosition(block.position() + int(end), QTextCursor::KeepAnchor);
    cursor.insertText(result.replacement);
}

// ---------------------------------------------------------------------------------------------
// Pictures

qreal TRichTextEdit::zoomScale() const
{
    return FZoom / 100.0;
}

QRectF TRichTextEdit::textArea() const
{
    // The margin and the height are scaled here, but the width is not: applyLayoutDevice stored it
    // already zoomed.
    const qreal scale = zoomScale();
    const qreal margin = document()->documentMargin() * scale;
    return QRectF(margin, margin, lineWrapColumnOrWidth(),
        twipsToPx(FDocument.pageSetup().textHeight()) * scale);
}

bool TRichTextEdit::moveByLine(bool up, bool select)
{
    QTextCursor cursor = textCursor();
    // The x is taken once, at the first of a run of vertical moves. Going from x 300 through a
    // line that ends at 80 therefore comes back to 300 on the next long line. Other keys and mouse
    // presses reset it to -1.
    if (FLineGoal < 0)
        FLineGoal = cursorRect(cursor).left() + horizontalScrollBar()->value();
    const int target = FLayout->lineNextTo(cursor.position(), FLineGoal, up);
    if (target < 0)
        return false;
    cursor.setPosition(target, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    // The goal is put back afterwards, so it survives whatever the cursor change sets off.
    const qreal goal = FLineGoal;
    setTextCursor(cursor);
    FLineGoal = goal;
    ensureCursorVisible();
    return true;
}

QSizeF TRichTextEdit::pictureSize(const QTextImageFormat &format) const
{
    return pictureShownSize(format, [this, &format] { return FDocument.image(format.name()); });
}

// Content coordinates, unlike pictureRect, which subtracts the scroll position.
QRectF TRichTextEdit::floatRect(int position) const
{
    for (const auto &[at, rect] : floatingPictures()) {
        if (at == position)
            return rect;
    }
    return QRectF();
}

std::vector<std::pair<int, QRectF>> TRichTextEdit::floatingPictures() const
{
    // The result is in drawing order. A picture in front at position 5 and one behind the text at
    // 9 come out as 9, 5; mousePressEvent walks the list backwards to find the topmost.
    std::vector<std::pair<int, QRectF>> behind, front;
    for (const FlowLayout::Float &f : FLayout->floatingPictures())
        (f.Placement.Behind ? behind : front).emplace_back(f.Position, f.Rect);
    behind.insert(behind.end(), front.begin(), front.end());
    return behind;
}

QRectF TRichTextEdit::pictureRect(int position) const
{
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (const auto &[at, rect] : floatingPictures()) {
        if (at == position)
            return rect.translated(-scroll);
    }
    return QRectF();
}

// The frame and corner handle of the selected floating picture; while it is dragged, the
// picture where it would go.
void TRichTextEdit::drawSelectedPicture(QPainter &painter) const
{
    for (const auto &[position, placed] : floatingPictures()) {
        if (position != FSelectedFloat)
            continue;
        const bool dragged = FDrag != Drag::None;
        const QRectF rect = dragged ? FDragRect : placed;
        if (dragged) {
            QTextCursor cursor(document());
            // A cursor's charFormat is that of the character before it, so the picture at position
            // is read from position + 1. The other picture methods do the same.
            cursor.setPosition(position + 1);
            const QImage image = FDocument.image(cursor.charFormat().toImageFormat().name());
            painter.save();
            painter.setOpacity(0.6);
            if (!image.isNull())
                painter.drawImage(rect, image);
            painter.restore();
        }
        {
            painter.save();
            painter.setPen(QPen(Qt::darkBlue, 1, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect);
            // The filled square has to match the handle rectangle that mousePressEvent tests.
            painter.fillRect(QRectF(rect.bottomRight() - QPointF(HandleSize, HandleSize),
                                 QSizeF(HandleSize, HandleSize)),
                Qt::darkBlue);
            painter.restore();
        }
    }
}

int TRichTextEdit::selectedPicture() const
{
    // FSelectedFloat can outlive an edit that moved or removed the picture, so the position is
    // checked before use: it must lie in the document and hold an object character with an image
    // format.
    auto pictureAt = [this](int position) {
        if (position < 0 || position + 1 >= document()->characterCount())
            return false;
        QTextCursor cursor(document());
        cursor.setPosition(position + 1);
        return cursor.charFormat().isImageFormat()
            && document()->characterAt(position) == QChar::ObjectReplacementCharacter;
    };
    if (FSelectedFloat >= 0 && pictureAt(FSelectedFloat))
        return FSelectedFloat;
    // With no valid float, a text selection of exactly one character counts when that character is
    // a picture.
    const QTextCursor cursor = textCursor();
    if (cursor.selectionEnd() - cursor.selectionStart() == 1 && pictureAt(cursor.selectionStart()))
        return cursor.selectionStart();
    return -1;
}

int TRichTextEdit::selectedPictureMode() const
{
    const int position = selectedPicture();
    if (position < 0)
        return 0;
    QTextCursor cursor(document());
    cursor.setPosition(position + 1);
    return commandForPlacement(objectPlacement(cursor.charFormat()));
}

bool TRichTextEdit::selectedPictureBehind() const
{
    const int position = selectedPicture();
    if (position < 0)
        return false;
    QTextCursor cursor(document());
    cursor.setPosition(position + 1);
    return objectPlacement(cursor.charFormat()).Behind;
}

void TRichTextEdit::selectFloat(int position)
{
    // Repaints even when the selection stays the same, because the frame may have to be drawn
    // elsewhere; the signal is sent only on a change.
    viewport()->update();
    if (position == FSelectedFloat)
        return;
    FSelectedFloat = position;
    emit pictureSelectionChanged();
}

bool TRichTextEdit::setPictureFormat(int position, const QTextImageFormat &format)
{
    // The given format replaces the character's whole format, so callers read the present one,
    // change it and pass it back; otherwise the picture's other properties would be lost.
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
    viewport()->update();
    return true;
}

bool TRichTextEdit::applyImageMode(int command)
{
    const int position = selectedPicture();
    if (position < 0 || command < 401 || command > 406)
        return false;
    QTextCursor cursor(document());
    cursor.setPosition(position + 1);
    QTextImageFormat format = cursor.charFormat().toImageFormat();
    const ObjectPlacement current = objectPlacement(format);
    ObjectPlacement next = placementForCommand(current, command);
    // Offsets are worked out anew only when the picture starts to float or changes its anchor;
    // otherwise Left and Top stay valid. This happens before the format is set, while the layout
    // still shows the old place.
    if (next.floating() && (!current.floating() || current.PageAnchor != next.PageAnchor)) {
        // the picture stays where it is shown: its offset from the new anchor
        const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
        QRectF shown;
        if (current.floating()) {
            shown = floatRect(position);
        } else {
            // A picture in the line stands on the line's bottom, so its top is that bottom less
            // the shown height.
            QTextCursor at(document());
            at.setPosition(position);
            const QRectF line = QRectF(cursorRect(at)).translated(scroll);
            const QSizeF size = pictureSize(format) * zoomScale();
            shown = QRectF(QPointF(line.left(), line.bottom() - size.height()), size);
        }
        const qreal scale = zoomScale();
        const qreal margin = document()->documentMargin() * scale;
        // Top counts from the page's margin or from the top of the picture's paragraph, depending
        // on the anchor.
        const qreal anchorTop = next.PageAnchor
            ? margin
            : document()
                  ->documentLayout()
                  ->blockBoundingRect(document()->findBlock(position))
                  .top();
        // Undoes the zoom before converting. A picture shown at x 156 with a margin of 4 at 150 %
        // gives (156 - 6) / 1.5 = 100 pixels, stored as twips.
        next.Left = pxToTwips((shown.left() - margin) / scale);
        next.Top = pxToTwips((shown.top() - anchorTop) / scale);
    }
    setObjectPlacement(format, next);
    setPictureFormat(position, format);
    // A floating picture is selected by position, one in the line by the text selection below.
    // Either way selectedPicture finds it again, so another command can follow.
    selectFloat(next.floating() ? position : -1);
    if (!next.floating()) {
        QTextCursor select(document());
        select.setPosition(position);
        select.setPosition(position + 1, QTextCursor::KeepAnchor);
        setTextCursor(select);
    }
    return true;
}

void TRichTextEdit::mousePressEvent(QMouseEvent *event)
{
    FLineGoal = -1;
    const QPointF point
        = event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (event->button() == Qt::LeftButton) {
        const auto pictures = floatingPictures();
        // the topmost picture under the mouse: those in front are drawn last
        for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
            const QRectF rect = it->second;
            const QRectF handle(rect.bottomRight() - QPointF(HandleSize, HandleSize),
                QSizeF(HandleSize, HandleSize));
            // The handle answers only on a picture already selected, so a first press on the
            // corner starts a move. It reaches 2 pixels beyond the picture, which is why it is
            // tested apart from the picture's rectangle.
            const bool onHandle
                = it->first == FSelectedFloat && handle.adjusted(-2, -2, 2, 2).contains(point);
            if (!onHandle && !rect.contains(point))
                continue;
            selectFloat(it->first);
            FDrag = onHandle ? Drag::Resize : Drag::Move;
            FDragStart = point;
            FDragRect = rect;
            viewport()->update();
            event->accept();
            return;
        }
    }
    // A press that hits no picture, or one with another button, ends the picture selection and
    // goes to the text.
    selectFloat(-1);
    QTextEdit::mousePressEvent(event);
}

void TRichTextEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (FDrag == Drag::None || FSelectedFloat < 0) {
        QTextEdit::mouseMoveEvent(event);
        return;
    }
    const QPointF point
        = event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The picture's placed rectangle, back in content coordinates. Each move is computed from it
    // and the whole way of the mouse, so rounding does not add up during a drag.
    const QRectF start
        = pictureRect(FSelectedFloat)
              .translated(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // the picture stays inside the margins; one larger than the text area keeps to its
    // top left corner
    const QRectF area = textArea();
    if (FDrag == Drag::Move) {
        QRectF moved = start.translated(point - FDragStart);
        // The outer qMax wins. In an area from 6 to 606, a picture 200 wide dragged to 500 stops
        // at 406; for one 700 wide the inner value is at most -94, so it stays at 6.
        moved.moveLeft(qMax(area.left(), qMin(moved.left(), area.right() - moved.width())));
        moved.moveTop(qMax(area.top(), qMin(moved.top(), area.bottom() - moved.height())));
        FDragRect = moved;
    } else if (start.width() > 0 && start.height() > 0) {
        // the corner follows the mouse; the proportions stay
        qreal width = start.width() + point.x() - FDragStart.x();
        width = qMin(width, area.right() - start.left());
        // The height limit expressed as a width: a 200 by 100 picture with 150 free from its top
        // down may become 300 wide.
        width = qMin(width, (area.bottom() - start.top()) * start.width() / start.height());
        // Applied last, so the smallest width of 16 holds even where the margins leave less room.
        width = qMax<qreal>(HandleSize * 2, width);
        FDragRect = QRectF(start.topLeft(), QSizeF(width, width * start.height() / start.width()));
    }
    viewport()->update();
    event->accept();
}

void TRichTextEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (FDrag == Drag::None || FSelectedFloat < 0) {
        QTextEdit::mouseReleaseEvent(event);
        return;
    }
    const Drag drag = FDrag;
    // Ended before the format changes, so the next paint shows the placed picture and not the drag
    // rectangle; this also covers the early returns below.
    FDrag = Drag::None;
    event->accept();
    const int position = FSelectedFloat;
    QTextCursor cursor(document());
    cursor.setPosition(position + 1);
    QTextImageFormat format = cursor.charFormat().toImageFormat();
    const QRectF start = pictureRect(position).translated(
        horizontalScrollBar()->value(), verticalScrollBar()->value());
    const qreal scale = zoomScale();
    if (drag == Drag::Move) {
        // The distance in layout pixels. Less than one counts as a plain click and leaves no undo
        // step: a single pixel of the mouse at 200 % is 0.5.
        const QPointF moved = (FDragRect.topLeft() - start.topLeft()) / scale;
        if (moved.manhattanLength() < 1) {
            viewport()->update();
            return;
        }
        // The offsets are relative to the anchor, so adding the distance is right for paragraph
        // and page anchors alike.
        ObjectPlacement placement = objectPlacement(format);
        placement.Left += pxToTwips(moved.x());
        placement.Top += pxToTwips(moved.y());
        setObjectPlacement(format, placement);
    } else {
        const QSizeF size = FDragRect.size() / scale;
        // Comparing the width is enough, as the height follows it in fixed proportion.
        if (qAbs(size.width() - start.width() / scale) < 1) {
            viewport()->update();
            return;
        }
        format.setWidth(size.width());
        format.setHeight(size.height());
    }
    // A move or resize that makes a fitting text too long for the page is undone, and the picture
    // returns to its former place or size.
    guardOnePage([&] { setPictureFormat(position, format); });
}

} // namespace checklists
