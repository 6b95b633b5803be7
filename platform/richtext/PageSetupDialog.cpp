/*
 * Builds a form around a copy of a page setup and turns its state back into a setup on request.
 * Lengths are stored in twips but shown as centimetres with two decimals, so reading back compares
 * with the original values to avoid rounding drift. Positions in the paper box double as indices
 * into PaperList(), with one extra entry at the end for a custom size. Choosing a paper or an
 * orientation rewrites the width and height boxes; pageSetup() then combines the controls with the
 * copy.
 */
#include "platform/richtext/PageSetupDialog.h"

#include "platform/richtext/PaperList.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace platform::richtext {

namespace {

constexpr double TwipsPerCm = 1440 / 2.54;

QDoubleSpinBox *cmBox(const QString &name, int twips, double maximum)
{
    auto *box = new QDoubleSpinBox;
    box->setObjectName(name);
    box->setDecimals(2);
    box->setSingleStep(0.1);
    // The range has to be set before the value: a spin box clamps to its current range, and Qt's
    // default upper limit is 99.99.
    box->setRange(0, maximum);
    box->setSuffix(QStringLiteral(" cm"));
    box->setValue(twips / TwipsPerCm);
    return box;
}

// The box's length in twips; an untouched box gives back the exact length it was shown.
int twipsOf(const QDoubleSpinBox *box, int shown)
{
    // Two decimals are steps of about 5.67 twips, so rounding moves a value by half a step, 0.005
    // cm, at most. 1136 twips are 2.0038 cm and show as 2.00; converting that back would give
    // 1134, while this test returns 1136.
    if (std::abs(box->value() - shown / TwipsPerCm) < 0.005)
        return shown;
    return int(std::lround(box->value() * TwipsPerCm));
}

} // namespace

PageSetupDialog::PageSetupDialog(const TPageSetup &setup, int languageCode, QWidget *parent)
    : QDialog(parent)
    , FSetup(setup)
{
    const bool german = languageCode == 1031;
    auto tr
        = [german](const char *de, const char *en) { return QString::fromUtf8(german ? de : en); };
    setObjectName(QStringLiteral("PageSetupDlg"));
    setWindowTitle(tr("Seite einrichten", "Page Setup"));

    FPaper = new QComboBox;
    FPaper->setObjectName(QStringLiteral("PaperBox"));
    for (const TPaper &paper : PaperList())
        FPaper->addItem(paper.Name);
    FPaper->addItem(tr("Benutzerdefiniert", "Custom"));
    // Papers are looked up upright: a sheet of 16838 x 11906 twips is searched as 11906 x 16838. A
    // size without an entry selects the custom one, added last so that the others keep their
    // indices.
    const int portraitWidth = qMin(setup.PageWidth, setup.PageHeight);
    const int portraitHeight = qMax(setup.PageWidth, setup.PageHeight);
    const int found = FPaper->findText(PaperName(portraitWidth, portraitHeight));
    FPaper->setCurrentIndex(found >= 0 ? found : FPaper->count() - 1);
    FWidth = cmBox(QStringLiteral("PageWidthBox"), setup.PageWidth, 200);
    FHeight = cmBox(QStringLiteral("PageHeightBox"), setup.PageHeight, 200);
    FPortrait = new QRadioButton(tr("Hochformat", "Portrait"));
    FPortrait->setObjectName(QStringLiteral("PortraitButton"));
    FLandscape = new QRadioButton(tr("Querformat", "Landscape"));
    FLandscape->setObjectName(QStringLiteral("LandscapeButton"));
    (setup.Landscape ? FLandscape : FPortrait)->setChecked(true);

    auto *paperGroup = new QGroupBox(tr("Papier", "Paper"));
    auto *paperForm = new QFormLayout(paperGroup);
    paperForm->addRow(tr("Format:", "Size:"), FPaper);
    paperForm->addRow(tr("Breite:", "Width:"), FWidth);
    paperForm->addRow(tr("Höhe:", "Height:"), FHeight);
    auto *orientation = new QHBoxLayout;
    orientation->addWidget(FPortrait);
    orientation->addWidget(FLandscape);
    paperForm->addRow(tr("Ausrichtung:", "Orientation:"), orientation);

    auto *marginGroup = new QGroupBox(tr("Ränder", "Margins"));
    auto *marginForm = new QFormLayout(marginGroup);
    // These three arrays and FMargins share one order, which pageSetup() relies on when it reads
    // the boxes by index.
    const int values[] = { setup.TopMargin, setup.BottomMargin, setup.LeftMargin, setup.RightMargin,
        setup.MarginHeader, setup.MarginFooter };
    const char *names[] = { "TopMarginBox", "BottomMarginBox", "LeftMarginBox", "RightMarginBox",
        "HeaderMarginBox", "FooterMarginBox" };
    const QString captions[]
        = { tr("Oben:", "Top:"), tr("Unten:", "Bottom:"), tr("Links:", "Left:"),
              tr("Rechts:", "Right:"), tr("Kopfzeile:", "Header:"), tr("Fußzeile:", "Footer:") };
    for (int i = 0; i < 6; ++i) {
        FMargins[i] = cmBox(QString::fromLatin1(names[i]), values[i], 20);
        marginForm->addRow(captions[i], FMargins[i]);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen", "Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    auto *groups = new QHBoxLayout;
    groups->addWidget(paperGroup);
    groups->addWidget(marginGroup);
    layout->addLayout(groups);
    layout->addWidget(buttons);

    // Connected after the controls are filled, so that setting them up does not run the handlers
    // and replace the sizes of the given setup.
    connect(FPaper, &QComboBox::currentIndexChanged, this, [this] { paperChosen(); });
    // The two radio buttons share a parent and exclude each other, so a change of orientation also
    // toggles this one.
    connect(FPortrait, &QRadioButton::toggled, this, [this] { orientationChosen(); });
}

void PageSetupDialog::paperChosen()
{
    const int index = FPaper->currentIndex();
    // The custom entry has index PaperList().size() and ends here, leaving the boxes as they are.
    if (index < 0 || index >= PaperList().size())
        return;
    const TPaper &paper = PaperList()[index];
    const bool landscape = FLandscape->isChecked();
    FWidth->setValue((landscape ? paper.Height : paper.Width) / TwipsPerCm);
    FHeight->setValue((landscape ? paper.Width : paper.Height) / TwipsPerCm);
}

void PageSetupDialog::orientationChosen()
{
    const bool landscape = FLandscape->isChecked();
    // Both values are read first, since writing one box would lose the number the other needs.
    // 21.00 x 29.70 becomes 29.70 x 21.00 for landscape; a square page or one that already fits
    // the orientation stays.
    const double width = FWidth->value(), height = FHeight->value();
    if ((landscape && width < height) || (!landscape && width > height)) {
        FWidth->setValue(height);
        FHeight->setValue(width);
    }
}

TPageSetup PageSetupDialog::pageSetup() const
{
    // Starting from the copy keeps whatever the setup holds that has no control here.
    TPageSetup setup = FSetup;
    setup.Landscape = FLandscape->isChecked();
    const int index = FPaper->currentIndex();
    if (index >= 0 && index < PaperList().size()) {
        // a standard paper keeps its exact size
        const TPaper &paper = PaperList()[index];
        setup.PageWidth = setup.Landscape ? paper.Height : paper.Width;
        setup.PageHeight = setup.Landscape ? paper.Width : paper.Height;
    } else {
        setup.PageWidth = twipsOf(FWidth, FSetup.PageWidth);
        setup.PageHeight = twipsOf(FHeight, FSetup.PageHeight);
    }
    setup.TopMargin = twipsOf(FMargins[0], FSetup.TopMargin);
    setup.BottomMargin = twipsOf(FMargins[1], FSetup.BottomMargin);
    setup.LeftMargin = twipsOf(FMargins[2], FSetup.LeftMargin);
    setup.RightMargin = twipsOf(FMargins[3], FSetup.RightMargin);
    setup.MarginHeader = twipsOf(FMargins[4], FSetup.MarginHeader);
    setup.MarginFooter = twipsOf(FMargins[5], FSetup.MarginFooter);
    return setup;
}

} // namespace platform::richtext
