#include "sync/ui/ServerButtonEdit.h"

#include <QAction>
#include <QApplication>
#include <QStyle>

namespace synchronisation {

TServerButtonEdit::TServerButtonEdit(QWidget *Parent)
    : QLineEdit(Parent)
{
    FErrorAction = new QAction(this);
    FErrorAction->setObjectName(QStringLiteral("validationError"));
    FErrorAction->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical));
    addAction(FErrorAction, QLineEdit::LeadingPosition);
    // The edit shows an action it is given; the error icon waits for a failed check.
    FErrorAction->setVisible(false);
}

QIcon TServerButtonEdit::ImageListIcon(int ImageIndex)
{
    QStyle *style = QApplication::style();
    switch (ImageIndex) {
    case 0:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case 1:
        return style->standardIcon(QStyle::SP_DialogCloseButton);
    case 2:
        return style->standardIcon(QStyle::SP_BrowserReload);
    default:
        return QIcon();
    }
}

int TServerButtonEdit::AddButton(int ImageIndex, const QString &Hint, int Tag)
{
    const int index = int(FButtons.size());
    auto *button = new QAction(this);
    button->setObjectName(QStringLiteral("button%1").arg(index));
    button->setProperty("Tag", Tag);
    button->setToolTip(Hint);
    addAction(button, QLineEdit::TrailingPosition);
    FButtons.append(button);
    SetButtonImageIndex(index, ImageIndex);
    connect(button, &QAction::triggered, this, [this, index] { Q_EMIT ButtonClicked(index); });
    return index;
}

int TServerButtonEdit::ButtonImageIndex(int Index) const
{
    QAction *button = Button(Index);
    return button ? button->property("ImageIndex").toInt() : -1;
}

void TServerButtonEdit::SetButtonImageIndex(int Index, int ImageIndex)
{
    if (QAction *button = Button(Index)) {
        button->setProperty("ImageIndex", ImageIndex);
        button->setIcon(ImageListIcon(ImageIndex));
    }
}

QString TServerButtonEdit::ButtonHint(int Index) const
{
    QAction *button = Button(Index);
    return button ? button->toolTip() : QString();
}

void TServerButtonEdit::SetButtonHint(int Index, const QString &Hint)
{
    if (QAction *button = Button(Index))
        button->setToolTip(Hint);
}

void TServerButtonEdit::SetValidationError(bool Error, const QString &ErrorText)
{
    FError = Error;
    FErrorText = Error ? ErrorText : QString();
    FErrorAction->setToolTip(FErrorText);
    FErrorAction->setVisible(Error);
}

void TServerButtonEdit::focusOutEvent(QFocusEvent *Event)
{
    QLineEdit::focusOutEvent(Event);
    Q_EMIT ValidateRequested(text());
    Q_EMIT Left();
}

} // namespace synchronisation

// The meta-object is compiled here rather than with the library's other ones, so that a
// program that compiles the window's sources in links the page without a second copy of the
// window's meta-object.
#include "moc_ServerButtonEdit.cpp"
