#pragma once

#include <QIcon>
#include <QLineEdit>
#include <QList>

class QAction;

namespace synchronisation {

// A text edit with buttons at its right end, each with an image index from a small image
// list, a hint and a tag. A click on a button is reported with its index. Validation
// failures show an error icon with the error text as its hint and let the focus leave.
class TServerButtonEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TServerButtonEdit(QWidget *Parent = nullptr);

    // Appends a button; returns its index.
    int AddButton(int ImageIndex, const QString &Hint, int Tag = 0);
    int ButtonCount() const { return int(FButtons.size()); }
    QAction *Button(int Index) const { return FButtons.value(Index); }
    int ButtonImageIndex(int Index) const;
    void SetButtonImageIndex(int Index, int ImageIndex);
    QString ButtonHint(int Index) const;
    void SetButtonHint(int Index, const QString &Hint);

    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }

    // Shows or clears the error icon; the text is its hint.
    void SetValidationError(bool Error, const QString &ErrorText);
    bool HasValidationError() const { return FError; }
    const QString &ValidationErrorText() const { return FErrorText; }

    // Image 0 "show", 1 "hide", 2 "generate".
    static QIcon ImageListIcon(int ImageIndex);

Q_SIGNALS:
    void ButtonClicked(int ButtonIndex);
    // The edit lost the focus; the validation has run before.
    void Left();
    // Asks for a check of the shown text.
    void ValidateRequested(const QString &DisplayValue);

protected:
    void focusOutEvent(QFocusEvent *Event) override;

private:
    QList<QAction *> FButtons;
    QAction *FErrorAction = nullptr;
    int FTag = 0;
    bool FError = false;
    QString FErrorText;
};

} // namespace synchronisation
