#pragma once

#include "platform/richtext/EditorDocumentLayout.h"
#include "platform/richtext/RichDocument.h"

#include <QImage>
#include <QTextEdit>
#include <QTextImageFormat>

#include <functional>
#include <memory>
#include <vector>

namespace platform::spelling {
class SpellChecker;
}

namespace checklists {

class TSpellHighlighter;

// The text edit of the rich-text block editor: a QTextEdit on the body of its own
// RichDocument that shows what prints: it lays the text out as print does (text around
// floating pictures, hyphenation in the text's language, borders), at 100 % whatever the
// zoom, and draws that layout zoomed, so that each line breaks where it breaks in print.
// Cursor rectangles, hit tests and scrolling go through the zoom. It keeps the text to one
// page of the document's page setup, marks misspelled words and corrects a word when the
// user ends it with a separator.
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

    // The text cursor as the zoomed view shows it, in viewport coordinates. They stand in
    // for QTextEdit's own, which measure the 100 % lines without the zoom.
    QRect cursorRect(const QTextCursor &cursor) const;
    QRect cursorRect() const { return cursorRect(textCursor()); }
    // Scrolls the view so that the text cursor is shown.
    void ensureCursorVisible();
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // Zoom in percent of the natural size (25..500).
    int zoom() const { return FZoom; }
    // The editor's own layout of its document.
    platform::richtext::EditorDocumentLayout *editorLayout() const { return FLayout; }
    // Language (Windows language id) that hyphenates text that names none; by default the
    // rich-text language of the program.
    void setHyphenationLanguage(int language);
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

    // Pictures. The selected picture is the floating picture the user clicked, or an
    // in-line picture that the text selection holds alone; -1 / 0 when there is none.
    int selectedPicture() const;
    // The picture command (401..406) whose placement the selected picture has, 0 for none.
    int selectedPictureMode() const;
    bool selectedPictureBehind() const;
    // Applies picture command 401..406 to the selected picture as one undo step: 401 in the
    // line, 402 one side and 403 both sides anchored to the paragraph, 404 nothing beside
    // and 405 both sides anchored to the page, 406 toggles behind / in front of the text.
    // A picture that starts floating stays where it was shown. False (nothing changes)
    // when no picture is selected.
    bool applyImageMode(int command);
    // Where the floating picture at a document position lies, in viewport coordinates; an
    // empty rectangle for other positions.
    QRectF pictureRect(int position) const;

signals:
    void stepUndone();
    void stepRedone();
    // A right click: the editor's context menu is to open at the global position.
    void contextMenuWanted(const QPoint &globalPos);
    // A floating picture was selected by the mouse, or its selection ended.
    void pictureSelectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    // The text control asks for the cursor to be shown.
    void showCursorRequested() { ensureCursorVisible(); }

private:
    void takeViewRequests();
    // Moves the cursor to the line above or below as the lines are shown (beside floating
    // pictures, in table cells); false when there is none.
    bool moveByLine(bool up, bool select);
    void applyLayoutDevice();
    void guardOnePage(const std::function<void()> &edit);
    void autoCorrectBefore(int position);
    void leaveField();
    qreal zoomScale() const;
    // The shown size of a picture in layout pixels of 1/96 inch.
    QSizeF pictureSize(const QTextImageFormat &format) const;
    // Floating pictures in drawing order (behind the text first): document position and
    // rectangle in content coordinates.
    std::vector<std::pair<int, QRectF>> floatingPictures() const;
    QRectF floatRect(int position) const;
    // The text area inside the page margins, in content coordinates.
    QRectF textArea() const;
    void drawSelectedPicture(QPainter &painter) const;
    bool setPictureFormat(int position, const QTextImageFormat &format);
    void selectFloat(int position);

    platform::richtext::RichDocument FDocument;
    platform::spelling::SpellChecker *FChecker = nullptr;
    TSpellHighlighter *FHighlighter;
    platform::richtext::EditorDocumentLayout *FLayout; // owned by the document
    int FZoom = 100;
    bool FOwnLanguage = false;
    qreal FLineGoal = -1; // the x that moves by line keep to, in document coordinates
    bool FOnePage = true;
    bool FCanAutoCorrect = true;
    bool FShowMargins = true;
    bool FShowGrid = false;
    // the floating picture the user clicked, and a move or resize of it under way
    int FSelectedFloat = -1;
    enum class Drag { None, Move, Resize } FDrag = Drag::None;
    QPointF FDragStart;
    QRectF FDragRect; // where the picture is shown while it is dragged (content coordinates)
};

} // namespace checklists
