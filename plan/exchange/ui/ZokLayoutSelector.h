#pragma once

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace plan::exchange {

// The choice of the layout to import from a drawing with several layouts. It holds no code
// of its own: the caller fills the list and reads the selection after OK.
class TZokLayoutSelector : public QDialog
{
public:
    explicit TZokLayoutSelector(QWidget *parent = nullptr);

    int Language = 0; // set by the exchange; the texts stay German

    QFrame *Panel1;
    QLabel *cxLabel1, *cxLabel2;
    QComboBox *cxComboBox1;
    QFrame *Panel2;
    QFrame *Bevel1;
    QPushButton *cxButton1, *cxButton2;
};

} // namespace plan::exchange
