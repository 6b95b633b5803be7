/*
 * Gives a label the look of a link, underlined and in the palette's link colour, and turns a left
 * click on it into a call of OnClick.
 */
#include "sync/ui/SyncHelpLinkLabel.h"

#include "sync/utils/SyncLog.h"

#include <QMouseEvent>

namespace synchronisation {

TSyncHelpLinkLabel::TSyncHelpLinkLabel(
    const QString &Name, int Tag, const QString &Text, QWidget *parent)
    : QLabel(Text, parent)
    , FTag(Tag)
{
    setObjectName(Name);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setCursor(Qt::PointingHandCursor);
    QFont linkFont = font();
    linkFont.setUnderline(true);
    setFont(linkFont);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Link));
    setPalette(colours);
}

void TSyncHelpLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // The release must lie inside the label, so moving off it before letting go cancels the click.
    // An unset OnClick is skipped.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())
        || !OnClick)
        return;
    try {
        // Exceptions are logged here because they must not pass through Qt's event handling.
        OnClick(this);
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncInlineHelp.OnHelpLink"), ex);
    }
}

} // namespace synchronisation
