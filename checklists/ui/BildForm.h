#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;

namespace checklists {

// The large view of one picture: callers put the picture and a header text in and show it
// modally. Its context menu copies the picture or saves it to a file. One instance for the
// program; its position is kept between runs.
class TBildForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBildForm(QWidget *Parent = nullptr);
    ~TBildForm() override;

    void SetPicture(const QImage &Picture);
    const QImage &Picture() const { return FPicture; }
    void SetHeaderText(const QString &Text);
    QLabel *HeaderText() const { return FHeaderText; }

protected:
    void showEvent(QShowEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void showPicture();
    void copyPicture();
    void savePicture();

    QImage FPicture;
    QLabel *FHeaderText;
    QLabel *FImageView;
    QPushButton *FButtonAccept;
};

// The program's picture view; nullptr outside a program run.
extern TBildForm *BildForm;

} // namespace checklists
