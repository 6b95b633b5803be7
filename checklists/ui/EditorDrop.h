#pragma once

#include "checklists/ui/EditorRuler.h"

#include <QObject>
#include <QStringList>

class QMimeData;
class QTextCursor;

namespace platform::richtext {
class RichDocument;
}

namespace checklists {

class TRichTextEdit;

// Inserts a picture the document holds at the cursor, shown at its natural size but at
// most as wide as the page's text (the proportions kept).
void InsertPictureScaled(
    platform::richtext::RichDocument &Document, QTextCursor &Cursor, const QString &Name);

// Files dropped onto the block editor's edit: pictures (png, jpg, bmp, gif files and
// picture data) and RTF files are inserted where they are dropped, as one undoable step;
// other files are refused (no drop cursor). Text and HTML drags stay the edit's own.
// Files are read with the program's limits for pictures and RTF; a file that cannot be
// read changes nothing and is reported through the edit runner.
class TEditorDrop : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Other, Refused, Files, PictureData };

    TEditorDrop(TRichTextEdit *Edit, QObject *parent = nullptr);

    void SetEditRunner(TEditorEditRunner Runner) { FRunner = std::move(Runner); }

    // What a drag carries, for the decision to take it; Files gives the local files.
    static Kind Classify(const QMimeData *Data, QStringList *Files = nullptr);

    // Inserts what the data carries at the cursor (the drop's work without the mouse).
    void InsertDropped(const QMimeData *Data, QTextCursor &Cursor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Piece;
    Piece readFile(const QString &path);

    TRichTextEdit *FEdit;
    TEditorEditRunner FRunner;
};

} // namespace checklists
