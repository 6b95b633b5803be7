#pragma once

#include "checklists/ui/RichTextEdit.h"
#include "platform/richtext/FlowLayout.h"
#include "platform/richtext/RichFormats.h"

#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <memory>

namespace checklists::editortest {

// Puts a red picture of 150 x 120 layout pixels at the editor's cursor, placed by a picture
// command (401..406) at offsets in twips; the cursor ends after it.
inline void insertRedPicture(
    TRichTextEdit &edit, QTextCursor &cursor, int command, int left = 0, int top = 0)
{
    using namespace platform::richtext;
    QImage red(150, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString name = edit.richDocument().addImage(red);
    RichDocument::insertImage(cursor, name, pxToTwips(150), pxToTwips(120));
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    ObjectPlacement placement = placementForCommand(ObjectPlacement(), command);
    placement.Left = left;
    placement.Top = top;
    setObjectPlacement(format, placement);
    cursor.mergeCharFormat(format);
    cursor.movePosition(QTextCursor::End);
}

// Lays a copy of the editor's body out as print does, into copy and layout.
inline void layOutForPrint(TRichTextEdit &edit, std::unique_ptr<QTextDocument> &copy,
    platform::richtext::FlowLayout &layout)
{
    using namespace platform::richtext;
    copy.reset(edit.document()->clone());
    copy->setDocumentMargin(0);
    const RichDocument *document = &edit.richDocument();
    copy->setDocumentLayout(new PrintDocumentLayout(
        copy.get(), [document](const QString &name) { return document->image(name); }));
    layout.layout(copy.get(), document->layoutWidth());
}

// A viewport point on the left part of the character at position, as the zoomed view shows
// it: a click there puts the cursor before the character.
inline QPoint pointOnCharacter(const TRichTextEdit &edit, int position)
{
    const QTextBlock block = edit.document()->findBlock(position);
    const QTextLayout *layout = block.layout();
    const int in = position - block.position();
    const QTextLine line = layout->lineForTextPosition(in);
    const qreal x = line.cursorToX(in) + (line.cursorToX(in + 1) - line.cursorToX(in)) / 4;
    const QPointF at = layout->position() + QPointF(x, line.y() + line.height() / 2);
    const QPointF scroll(edit.horizontalScrollBar()->value(), edit.verticalScrollBar()->value());
    return (at * (edit.zoom() / 100.0) - scroll).toPoint();
}

} // namespace checklists::editortest
