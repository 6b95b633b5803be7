#pragma once

#include <QFrame>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QPlainTextEdit>

class QToolButton;
class QVBoxLayout;

namespace platform::widgets {

// One edit button of a button memo.
struct TEditButton
{
    enum TKind { Ellipsis, GlyphButton, TextButton };
    TKind Kind = Ellipsis;
    QString Caption; // Text buttons
    QIcon Glyph; // Glyph buttons
    bool Default = false;
    bool Enabled = true;
    QString Hint;
};

class TcxButtonMemo;

// The memo's text area: refuses line breaks (typed or pasted) unless the memo wants them, and
// clicks the memo's default button on the click key. Enter without WantReturns passes on to
// the window, so the dialog's default button reacts as it does outside the memo.
class TButtonMemoEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TButtonMemoEdit(TcxButtonMemo *Memo);

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void insertFromMimeData(const QMimeData *Source) override;

private:
    TcxButtonMemo *FMemo;
};

// A multi-line text editor with edit buttons at its right edge. One made in code starts with
// one ellipsis button, the default button; LoadButtons (the buttons a window stores for it)
// replaces that default set the first time and adds to it afterwards. A click on a button, or
// the click key (Ctrl+Enter) for the default button, raises ButtonClick with the button's
// index. Tag is free for the owner (the entry editor keeps its group position there).
class TcxButtonMemo : public QFrame
{
    Q_OBJECT
public:
    explicit TcxButtonMemo(QWidget *Parent = nullptr);

    // The buttons of a window's stored description: the first call empties the default set.
    void LoadButtons(const QList<TEditButton> &Buttons);
    void AddButton(const TEditButton &Button);
    void ClearButtons();
    int ButtonCount() const { return int(FButtons.size()); }
    QToolButton *Button(int Index) const { return FButtons.value(Index); }
    const TEditButton &ButtonInfo(int Index) const { return FInfos.at(Index); }
    // Changes kind, glyph and state of a button in place.
    void SetButton(int Index, const TEditButton &Button);
    // The index of the default button; -1 when none.
    int DefaultButton() const;
    bool AreButtonsLoaded() const { return FAreButtonsLoaded; }

    QString Text() const;
    void SetText(const QString &Text);
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool Value) { FWantReturns = Value; }
    const QKeySequence &ClickKey() const { return FClickKey; }
    void SetClickKey(const QKeySequence &Value) { FClickKey = Value; }
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }
    QPlainTextEdit *Memo() const { return FEdit; }
    // Clicks a button as the user would (nothing for a disabled one).
    void ClickButton(int Index);

signals:
    void ButtonClick(int Index);
    void Changed();

private:
    QToolButton *makeButton(const TEditButton &Button);
    void applyButton(QToolButton *Tool, const TEditButton &Button);

    TButtonMemoEdit *FEdit;
    QVBoxLayout *FButtonLayout;
    QList<QToolButton *> FButtons;
    QList<TEditButton> FInfos;
    bool FAreButtonsLoaded = false;
    bool FWantReturns = true;
    QKeySequence FClickKey { Qt::CTRL | Qt::Key_Return };
    int FTag = 0;
};

} // namespace platform::widgets
