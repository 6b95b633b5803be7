/*
 * Turns mouse events on the edit's viewport into link and field actions through an event filter. A
 * point is first mapped to one character, and that character's fragment, joined with its
 * neighbours of the same kind and name, gives the field. A press on a link is only remembered and
 * the link opens at the release, while a press on a field selects it at once and is kept from the
 * edit. Moves without a button switch the pointer's shape.
 */
#include "checklists/ui/EditorFieldClicks.h"

#include "checklists/ui/RichTextEdit.h"
#include "platform/dialogs/DialogService.h"
#include "platform/richtext/RichFormats.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>

namespace checklists {

using namespace platform::richtext;

namespace {

// Both kind and name must match, so two different placeholders standing side by side stay two
// fields. Neighbours with equal kind and name count as one.
bool sameField(const QTextCharFormat &a, const QTextCharFormat &b)
{
    return fieldKind(a) == fieldKind(b)
        && a.stringProperty(Prop::FieldName) == b.stringProperty(Prop::FieldName);
}

} // namespace

TEditorFieldClicks::TEditorFieldClicks(TRichTextEdit *Edit, QObject *parent)
    : QObject(parent)
    , FEdit(Edit)
{
    // the hand over links and fields needs the moves without a button
    FEdit->viewport()->setMouseTracking(true);
    // A scroll area gets its mouse events on the viewport, so a filter on the edit itself would
    // not see them.
    FEdit->viewport()->installEventFilter(this);
}

bool TEditorFieldClicks::MayOpen(const QString &Url)
{
    // Strict mode makes a malformed address invalid, where the default mode would try to repair it
    // first.
    const QUrl url(Url, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mail address has no host; its recipient is the path, so a bare "mailto:" is refused.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    // The host is required too: "https:page" has the right scheme but names no server.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

QString TEditorFieldClicks::LinkAt(const QPoint &ViewportPos) const
{
    return FEdit->anchorAt(ViewportPos);
}

// The character whose glyph holds the point, -1 for none (the space beside the text,
// between lines, beyond a line's end).
int TEditorFieldClicks::characterAt(const QPoint &viewportPos) const
{
    // Scroll offsets turn the viewport point into the document position that the layout's hit test
    // expects.
    const QPointF point(viewportPos.x() + FEdit->horizontalScrollBar()->value(),
        viewportPos.y() + FEdit->verticalScrollBar()->value());
    QTextDocument *document = FEdit->document();
    const int hit = document->documentLayout()->hitTest(point, Qt::FuzzyHit);
    if (hit < 0)
        return -1;
    // the lines are laid out at 100 % and shown zoomed
    const QPointF at = point / (FEdit->zoom() / 100.0);
    // The fuzzy hit is a cursor position between characters. A point on the right half of
    // character 7 can give 8, so the character before the hit is tried as well.
    for (int candidate : { hit, hit - 1 }) {
        const QTextBlock block = document->findBlock(candidate);
        if (!block.isValid() || !block.layout() || candidate < block.position()
            || candidate >= block.position() + block.length() - 1)
            continue;
        const QTextLayout *layout = block.layout();
        const int inBlock = candidate - block.position();
        const QTextLine line = layout->lineForTextPosition(inBlock);
        if (!line.isValid())
            continue;
        const QPointF origin = layout->position();
        const qreal top = origin.y() + line.y();
        if (at.y() < top || at.y() >= top + line.height())
            continue;
        const qreal x1 = origin.x() + line.cursorToX(inBlock);
        const qreal x2 = origin.x() + line.cursorToX(inBlock + 1);
        // In right-to-left text the next cursor position lies to the left, hence the minimum and
        // maximum. The right edge is excluded so that a point between two characters belongs to
        // one of them.
        if (at.x() >= qMin(x1, x2) && at.x() < qMax(x1, x2))
            return candidate;
    }
    return -1;
}

QTextCursor TEditorFieldClicks::FieldAt(const QPoint &ViewportPos) const
{
    const int at = characterAt(ViewportPos);
    if (at < 0)
        return QTextCursor();
    const QTextBlock block = FEdit->document()->findBlock(at);
    // the field is the run of fragments with its kind and name around the character
    QList<QTextFragment> fragments;
    // Stays -1 when no fragment of the block holds the character; the result is then a null
    // cursor.
    int hitIndex = -1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(at))
            hitIndex = int(fragments.size());
        fragments << fragment;
    }
    if (hitIndex < 0)
        return QTextCursor();
    const QTextCharFormat format = fragments[hitIndex].charFormat();
    if (fieldKind(format) == FieldKind::None)
        return QTextCursor();
    // A field formatted in parts spans several fragments, so the run grows both ways from the hit.
    // With text, field, field in bold, text and a hit on index 2, first becomes 1 and last stays
    // 2. It cannot leave the block, as only its fragments were collected.
    int first = hitIndex, last = hitIndex;
    while (first > 0 && sameField(fragments[first - 1].charFormat(), format))
        --first;
    while (last + 1 < fragments.size() && sameField(fragments[last + 1].charFormat(), format))
        ++last;
    QTextCursor cursor(FEdit->document());
    cursor.setPosition(fragments[first].position());
    cursor.setPosition(
        fragments[last].position() + fragments[last].length(), QTextCursor::KeepAnchor);
    return cursor;
}

void TEditorFieldClicks::open(const QString &url)
{
    // The check sits directly before the opening; an address that fails it is dropped without a
    // message.
    if (!MayOpen(url))
        return;
    platform::dialogs::DialogService()->OpenDocument(url);
}

bool TEditorFieldClicks::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FEdit->viewport())
        return QObject::eventFilter(watched, event);
    // Qt does not support exceptions leaving an event handler, so they end here.
    try {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        // The second press of a double click arrives as its own event type. Treating it alike
        // keeps the field selected instead of letting the edit select a word.
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton
                || (mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
                break;
            const QPoint pos = mouse->position().toPoint();
            // Stored even when empty, so that a press beside a link forgets an earlier one.
            FPressedLink = LinkAt(pos);
            FPressPos = pos;
            if (!FPressedLink.isEmpty())
                break;
            const QTextCursor field = FieldAt(pos);
            if (field.isNull())
                break;
            // The press is consumed, since the edit would otherwise set a plain cursor and lose
            // this selection.
            FEdit->setTextCursor(field);
            FEdit->setFocus(Qt::MouseFocusReason);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Taken and cleared in one step, so one press opens a link at most once.
            const QString link = std::exchange(FPressedLink, QString());
            const QPoint pos = mouse->position().toPoint();
            // Opening needs the same link under the pointer and less than a drag's distance, so
            // selecting text across a link does not open it.
            if (mouse->button() == Qt::LeftButton && !link.isEmpty()
                && (pos - FPressPos).manhattanLength() < QApplication::startDragDistance()
                && LinkAt(pos) == link)
                open(link);
            break;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->buttons() != Qt::NoButton)
                break;
            const QPoint pos = mouse->position().toPoint();
            const bool hand = !LinkAt(pos).isEmpty() || !FieldAt(pos).isNull();
            // Moves come in quick succession; the cursor is set only when the state changes.
            if (hand != FHandCursor) {
                FHandCursor = hand;
                FEdit->viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::IBeamCursor);
            }
            break;
        }
        default:
            break;
        }
    } catch (...) {
        // a click that cannot be understood is left to the edit
    }
    return QObject::eventFilter(watched, event);
}

} // namespace checklists
