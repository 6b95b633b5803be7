/*
 * Shows a plain text edit with a column of buttons at its right edge. The edit asks its memo how
 * to treat keys and pasted text, and both mouse clicks and the click key end in ClickButton, which
 * emits the button's index. FButtons and FInfos run in parallel, so an index means the same button
 * in both and they must change together.
 */
#include "platform/widgets/ButtonMemo.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform::widgets {

namespace {

QString withoutLineBreaks(QString Text)
{
    // The pair is replaced first so that "a\r\nb" becomes "a b" with one blank; the
    // single-character passes would give two.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    Text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char(' '));
    Text.replace(QChar(QChar::LineSeparator), QLatin1Char(' '));
    return Text;
}

bool isReturn(const QKeyEvent *Event)
{
    return Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
}

} // namespace

TButtonMemoEdit::TButtonMemoEdit(TcxButtonMemo *Memo)
    : QPlainTextEdit(Memo)
    , FMemo(Memo)
{
    setTabChangesFocus(true);
}

void TButtonMemoEdit::keyPressEvent(QKeyEvent *Event)
{
    const QKeySequence pressed(Event->keyCombination());
    // Tested before the Return handling, so a click key that contains Return works whatever
    // WantReturns says. Modifiers are part of the comparison.
    if (!FMemo->ClickKey().isEmpty() && pressed == FMemo->ClickKey()) {
        FMemo->ClickButton(FMemo->DefaultButton());
        Event->accept();
        return;
    }
    if (isReturn(Event) && !FMemo->WantReturns()) {
        // An ignored key event goes on to the parent widgets, so a dialog around the memo can
        // still react to Return.
        Event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
}

void TButtonMemoEdit::insertFromMimeData(const QMimeData *Source)
{
    if (FMemo->WantReturns() || !Source->hasText()) {
        QPlainTextEdit::insertFromMimeData(Source);
        return;
    }
    insertPlainText(withoutLineBreaks(Source->text()));
}

TcxButtonMemo::TcxButtonMemo(QWidget *Parent)
    : QFrame(Parent)
    , FEdit(new TButtonMemoEdit(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(FEdit, 1);
    FButtonLayout = new QVBoxLayout;
    FButtonLayout->setContentsMargins(0, 0, 0, 0);
    FButtonLayout->setSpacing(1);
    // The stretch stays the last item and pushes the buttons to the top.
    FButtonLayout->addStretch(1);
    layout->addLayout(FButtonLayout);
    setFocusProxy(FEdit);
    connect(FEdit, &QPlainTextEdit::textChanged, this, &TcxButtonMemo::Changed);
    TEditButton ellipsis;
    ellipsis.Default = true;
    AddButton(ellipsis);
}

void TcxButtonMemo::LoadButtons(const QList<TEditButton> &Buttons)
{
    // The first load drops the ellipsis from the constructor and any button added since; later
    // loads append.
    if (!FAreButtonsLoaded) {
        ClearButtons();
        FAreButtonsLoaded = true;
    }
    for (const TEditButton &button : Buttons)
        AddButton(button);
}

void TcxButtonMemo::AddButton(const TEditButton &Button)
{
    QToolButton *tool = makeButton(Button);
    // Inserts just before the stretch: with two buttons count() is 3, so the new one gets index 2,
    // its index in FButtons too.
    FButtonLayout->insertWidget(FButtonLayout->count() - 1, tool);
    FButtons.append(tool);
    FInfos.append(Button);
}

void TcxButtonMemo::ClearButtons()
{
    qDeleteAll(FButtons);
    FButtons.clear();
    FInfos.clear();
}

void TcxButtonMemo::SetButton(int Index, const TEditButton &Button)
{
    if (Index < 0 || Index >= FButtons.size())
        return;
    FInfos[Index] = Button;
    applyButton(FButtons[Index], Button);
}

int TcxButtonMemo::DefaultButton() const
{
    // The first button marked as default wins; -1 means there is none.
    for (int i = 0; i < FInfos.size(); ++i) {
        if (FInfos[i].Default)
            return i;
    }
    return -1;
}

QString TcxButtonMemo::Text() const
{
    return FEdit->toPlainText();
}

void TcxButtonMemo::SetText(const QString &Text)
{
    FEdit->setPlainText(FWantReturns ? Text : withoutLineBreaks(Text));
}

bool TcxButtonMemo::ReadOnly() const
{
    return FEdit->isReadOnly();
}

void TcxButtonMemo::SetReadOnly(bool Value)
{
    FEdit->setReadOnly(Value);
}

void TcxButtonMemo::ClickButton(int Index)
{
    QToolButton *tool = Button(Index);
    // The click key does not pass through the tool button, so the enabled state has to be checked
    // here.
    if (tool && tool->isEnabled())
        emit ButtonClick(Index);
}

QToolButton *TcxButtonMemo::makeButton(const TEditButton &Button)
{
    auto *tool = new QToolButton(this);
    tool->setFocusPolicy(Qt::NoFocus);
    tool->setAutoRaise(false);
    applyButton(tool, Button);
    // The index is looked up at the time of the click, not stored, so it follows the button's
    // current place in the list.
    connect(
        tool, &QToolButton::clicked, this, [this, tool] { ClickButton(FButtons.indexOf(tool)); });
    return tool;
}

void TcxButtonMemo::applyButton(QToolButton *Tool, const TEditButton &Button)
{
    // SetButton may change the kind of an existing button, so the text kinds clear an earlier
    // icon. A glyph button may keep its old text, which the icon-only style hides.
    switch (Button.Kind) {
    case TEditButton::Ellipsis:
        Tool->setIcon(QIcon());
        Tool->setText(QStringLiteral("..."));
        Tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
        break;
    case TEditButton::GlyphButton:
        Tool->setIcon(Button.Glyph);
        Tool->setIconSize(QSize(14, 14));
        Tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
        break;
    case TEditButton::TextButton:
        Tool->setIcon(QIcon());
        Tool->setText(Button.Caption);
        Tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
        break;
    }
    Tool->setEnabled(Button.Enabled);
    Tool->setToolTip(Button.Hint);
}

} // namespace platform::widgets
