#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace checklists {

// The about box: program title, rights notice and warning, the maker's contact entries and
// the version. Each showing takes the texts of the current language.
class TInfoForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInfoForm(QWidget *parent = nullptr);
    ~TInfoForm() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *FHeaderText;
    QLabel *FTitle;
    QLabel *FRights;
    QLabel *FWarning;
    QLabel *FContactTitles[5];
    QLabel *FContactValues[5];
    QLabel *FVersion;
    QPushButton *FButtonAccept;
};

} // namespace checklists
