#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace checklists {

// The one-line prompt for every name the user types in: layouts, folders, projects, lists
// and header templates. One instance serves the whole program (InputForm()); it keeps the
// text of its last use until the next prompt overwrites it.
class TInputForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInputForm(QWidget *parent = nullptr);

    QLabel *HeaderText() const { return FHeaderText; }
    QLineEdit *TextEdit() const { return FTextEdit; }
    QPushButton *ButtonAccept() const { return FButtonAccept; }
    QPushButton *ButtonCancel() const { return FButtonCancel; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *FHeaderText;
    QLineEdit *FTextEdit;
    QPushButton *FButtonAccept;
    QPushButton *FButtonCancel;
};

// The program's prompt, created on first use and destroyed before the application object.
TInputForm *InputForm();

// Shows the prompt with the header and the text; on OK the text as typed (untrimmed) goes
// into Text and the result is true; otherwise Text stays as it was.
bool InputText(const QString &Header, QString &Text);

} // namespace checklists
