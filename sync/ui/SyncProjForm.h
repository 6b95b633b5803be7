#pragma once

#include "sync/texts/SyncLanguage.h"

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace synchronisation {

// The question for a new project number and name when a diary from the app cannot be taken
// over under its own. The caller fills the message and both edits, shows the dialog modally
// and reads the edits back; the dialog only trims them and refuses an empty name.
class TSyncProjForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSyncProjForm(QWidget *parent = nullptr);
    ~TSyncProjForm() override;

    // The message above the edits; a carriage return in the library's texts starts a new line.
    void SetCaptionText(const QString &text);

    // Applies the texts of the current language; an error is logged and goes no further.
    void TranslateElements();

    QFrame *Panel1;
    QLabel *LabelCaption;
    QLabel *Label1;
    QLineEdit *EditProj;
    QLabel *Label2;
    QLineEdit *EditName;
    QFrame *Panel2;
    QPushButton *Button1;

private:
    void Button1Click();

    TTranslateHandler FTranslateHandler;
};

} // namespace synchronisation
