#pragma once

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichFormats.h"

#include <QImage>
#include <QTextCursor>

// Floating pictures for tests of the layout and of the views that show it.
namespace floatsample {

// The closure text of a checklist: a line, an empty line and the signature table.
inline constexpr char ClosureText[] = R"({\rtf1\ansi\ansicpg1252\deff0\uc1{\fonttbl{\f0\fswiss\fcharset0 Arial;}}
{\colortbl;\red0\green0\blue0;}
\pard\plain\f0\fs20\b M\'e4ngel abgestellt:\par\pard\plain\f0\fs20\par
\trowd\trgaph108\trleft0\clvertalb\cellx2409\clvertalb\cellx4819\clvertalb\cellx7228\clvertalb\cellx9638
\pard\plain\intbl\qc\f0\fs20 ____________________\par\pard\plain\intbl\qc\f0\fs14 (Ort/Datum/Zeit)\cell
\pard\plain\intbl\qc\f0\fs20 ____________________\par\pard\plain\intbl\qc\f0\fs14 (Unterschrift Brandschutzwart)\cell
\pard\plain\intbl\qc\f0\fs20 ____________________\par\pard\plain\intbl\qc\f0\fs14 (Ort/Datum/Zeit)\cell
\pard\plain\intbl\qc\f0\fs20 ____________________\par\pard\plain\intbl\qc\f0\fs14 (Unterschrift Pr\'fcfer)\cell
\row
\pard\plain\f0\fs20\par
})";

// The placement of a picture command (401..406) at the offsets (twips).
inline platform::richtext::ObjectPlacement placed(int command, int left, int top)
{
    using namespace platform::richtext;
    ObjectPlacement p = placementForCommand(ObjectPlacement(), command);
    p.Left = left;
    p.Top = top;
    return p;
}

// Inserts a red picture of 150 x 120 layout pixels at the cursor, placed as given; returns
// its document position. The cursor ends after it.
inline int insertRedPicture(platform::richtext::RichDocument &doc, QTextCursor &cursor,
    const platform::richtext::ObjectPlacement &placement)
{
    using namespace platform::richtext;
    QImage red(150, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString name = doc.addImage(red);
    const int position = cursor.position();
    RichDocument::insertImage(cursor, name, pxToTwips(150), pxToTwips(120));
    QTextCursor picture(cursor.document());
    picture.setPosition(position);
    picture.setPosition(position + 1, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    setObjectPlacement(format, placement);
    picture.mergeCharFormat(format);
    return position;
}

} // namespace floatsample
