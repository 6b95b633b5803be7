#pragma once

#include "platform/richtext/RichDocument.h"

#include <QImage>
#include <QTextEdit>

#include <functional>

namespace platform::spelling {
class SpellChecker;
}

namespace checklists {

class TSpellHighlighter;

// The text edit of the rich-text block editor: a QTextEdit on the body of its own
// RichDocument that shows what prints. It draws the paragraph borders Qt's layout leaves
// out, zooms the whole layout (text, indents, tables) by laying it out for a device of the
// zoomed resolution, keeps the text to one page of the document's page setup, marks
// misspelled words and corrects a word when the user ends it with a separator.
class TRichTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TRichTextEdit(QWidget *parent = nullptr);
    ~TRichTextEdit() override;

    platform::richtext::RichDocument &richDocument() { return FDocument; }

    // Empties the document and sets the writing attributes to Arial 10.
    void clearContent();
    // True when the body holds no text, picture or table.
    bool isEmpty() const { return FDocument.isEmpty(); }

    // The spell checker the words are checked with (none: nothing is marked).
    void setSpellChecker(platform::spelling::SpellChecker *checker);
    platform::spelling::SpellChecker *spellChecker() const { return FChecker; }
    // Automatic correction is allowed (false while a text is loaded).
    bool canAutoCorrect() const { return FCanAutoCorrect; }
    void setCanAutoCorrect(bool value) { FCanAutoCorrect = value; }
    // Marks the words anew (after the checker's switches or dictionaries changed).
    void recheckSpelling();
    // Whether the word text[start, start + length) of a block is shown as misspelled.
    bool isMarkedMisspelled(const QTextBlock &block, int start, int length) const;

    // Zoom in percent of the natural size (25..500).
    int zoom() const { return FZoom; }
    void setZoom(int percent);
    // The zoom at which the page's width fills the view.
    int pageWidthZoom() const;

    void setPageSetup(const platform::richtext::TPageSetup &setup);

    // Keeps user edits to one page: an edit that makes the text taller than the page's text
    // height is taken back. Loading a text is not limited.
    bool onePageLimit() const { return FOnePage; }
    void setOnePageLimit(bool value) { FOnePage = value; }
    // Height of the laid-out text in twips.
    int contentHeightTwips() const;

    void setShowMargins(bool value);
    void setShowGrid(bool value);
    void setShowControls(bool value);

    // Undo and redo of one step, as the buttons and the keyboard do them; each reports
    // what it did.
    void undoStep();
    void redoStep();

signals:
    void stepUndone();
    void stepRedone();
    // A right click: the editor's context menu is to open at the global position.
    void contextMenuWanted(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void applyLayoutDevice();
    void guardOnePage(const std::function<void()> &edit);
    void autoCorrectBefore(int position);
    void leaveField();

    platform::richtext::RichDocument FDocument;
    platform::spelling::SpellChecker *FChecker = nullptr;
    TSpellHighlighter *FHighlighter;
    QImage FLayoutDevice;
    int FZoom = 100;
    bool FOnePage = true;
    bool FCanAutoCorrect = true;
    bool FShowMargins = true;
    bool FShowGrid = false;
};

} // namespace checklists
