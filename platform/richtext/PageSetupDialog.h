#pragma once

#include "platform/richtext/RichDocument.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

namespace platform::richtext {

// The page properties of a document: paper (a standard size or custom width and height),
// orientation, the four margins and the distances of header and footer, in centimetres.
// Captions in German or English by the language code given (1031 German).
class PageSetupDialog : public QDialog
{
    Q_OBJECT
public:
    PageSetupDialog(const TPageSetup &setup, int languageCode, QWidget *parent = nullptr);

    // The page as the dialog shows it now.
    TPageSetup pageSetup() const;

private:
    void paperChosen();
    void orientationChosen();

    TPageSetup FSetup;
    QComboBox *FPaper;
    QDoubleSpinBox *FWidth;
    QDoubleSpinBox *FHeight;
    QRadioButton *FPortrait;
    QRadioButton *FLandscape;
    QDoubleSpinBox *FMargins[6]; // top, bottom, left, right, header, footer
};

} // namespace platform::richtext
