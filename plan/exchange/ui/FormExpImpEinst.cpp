/*
 * Builds the settings dialog in code and moves the options between its widgets and a record of its
 * own. Picking a unit or scale writes that record at once, while the radio choice and the check
 * box are read only when the import values are fetched. The lists start empty, so
 * InitComboBoxValues has to run after Language is set and before SetImportValues or
 * SetExportValues, which look entries up by their data. Import and export share one units list,
 * which moves between two headers. Texts and the visibility of the unit and scale rows are settled
 * each time the dialog is shown.
 */
#include "plan/exchange/ui/FormExpImpEinst.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace plan::exchange {

namespace {

// The code travels as item data behind the text, so a lookup works the same in both languages.
struct TUnitEntry
{
    const char16_t *English;
    const char16_t *German;
    TsgInsUnits Code;
};

// The order counts: InitComboBoxValues preselects position 6, the meter, counting from 0.
const TUnitEntry unitEntries[] = {
    { u"None", u"Ohne", iuUnitless },
    { u"nanometer", u"Nanometer", iuNanometers },
    { u"micrometer", u"Micrometer", iuMicrons },
    { u"millimeter", u"Millimeter", iuMillimeters },
    { u"centimeter", u"Zentimeter", iuCentimeters },
    { u"decimeter", u"Dezimeter", iuDecimeters },
    { u"meter", u"Meter", iuMeters },
    { u"kilometer", u"Kilometer", iuKilometers },
};

// Position 2, the scale 100, is the one preselected.
const int scaleEntries[] = { 10, 50, 100, 500, 1000, 5000, 10000 };

// Returns the widget it was given, so that naming fits inside the expression that creates it.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// The window hints leave a title bar without a close button. Widgets are created with a parent, so
// Qt deletes them with the dialog.
TFormExpImpEinst::TFormExpImpEinst(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FormExpImpEinst"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    // These values stand until SetImportValues, SetExportValues or a pick in a list replaces them;
    // filling the lists does not touch them.
    m_recDxfImpExpOpt.sgInsUnits = iuUnitless;
    m_recDxfImpExpOpt.dbMassstab = 500.0;
    m_recDxfImpExpOpt.iImpVariante = 0;
    m_recDxfImpExpOpt.iZokExpAciBlack = 39;
    m_recDxfImpExpOpt.iZokExpAciWhite = 9;

    auto *top = new QVBoxLayout(this);
    // The rows fit the dialog's fixed 153 pixels only when packed closely.
    top->setContentsMargins(4, 3, 4, 4);
    top->setSpacing(1);
    FPanelGroup = named(new QFrame(this), "PanelGruppe");
    auto *groupRow = new QHBoxLayout(FPanelGroup);
    groupRow->setContentsMargins(0, 0, 0, 0);
    cxCheckBox1 = named(
        new QCheckBox(QStringLiteral("Importierte Elemente in Gruppe zusammenfassen"), FPanelGroup),
        "cxCheckBox1");
    groupRow->addWidget(cxCheckBox1);
    top->addWidget(FPanelGroup);

    cxRadioGroup1 = named(new QGroupBox(QStringLiteral("Skalierung"), this), "cxRadioGroup1");
    auto *radioRows = new QVBoxLayout(cxRadioGroup1);
    radioRows->setContentsMargins(6, 0, 6, 0);
    radioRows->setSpacing(0);
    FItem0 = named(new QRadioButton(QStringLiteral("auf Blattgröße einlesen"), cxRadioGroup1),
        "cxRadioGroup1Item0");
    FItem1 = named(new QRadioButton(
                       QStringLiteral("Quell-Maßeinheit und Ziel-Maßstab anpassen"), cxRadioGroup1),
        "cxRadioGroup1Item1");
    // The group makes the two buttons exclusive across the layout, and its ids 0 and 1 are what
    // GetImportValues returns as the import variant.
    FRadioItems = new QButtonGroup(this);
    FRadioItems->addButton(FItem0, 0);
    FRadioItems->addButton(FItem1, 1);
    FItem0->setChecked(true);
    radioRows->addWidget(FItem0);
    radioRows->addWidget(FItem1);
    top->addWidget(cxRadioGroup1);

    PanelKopfImport = named(new QFrame(this), "PanelKopfImport");
    auto *head = new QGridLayout(PanelKopfImport);
    head->setContentsMargins(0, 0, 0, 0);
    head->setVerticalSpacing(1);
    cxLabelMasseinheit
        = named(new QLabel(QStringLiteral("Maßeinheit  der Zeichnung:"), PanelKopfImport),
            "cxLabelMasseinheit");
    cxLabelMassstab
        = named(new QLabel(QStringLiteral("Maßstab:"), PanelKopfImport), "cxLabelMassstab");
    cxLabelMasseinheit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cxLabelMassstab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cxComboBoxMasseinheiten = named(new QComboBox(PanelKopfImport), "cxComboBoxMasseinheiten");
    cxComboBoxMasseinheiten->setFixedSize(133, 20);
    cxCbxAuswahlMassstab = named(new QComboBox(PanelKopfImport), "cxCbxAuswahlMassstab");
    cxCbxAuswahlMassstab->setFixedSize(63, 20);
    head->addWidget(cxLabelMasseinheit, 0, 0);
    head->addWidget(cxComboBoxMasseinheiten, 0, 1);
    head->addWidget(cxLabelMassstab, 1, 0);
    head->addWidget(cxCbxAuswahlMassstab, 1, 1, Qt::AlignLeft);
    top->addWidget(PanelKopfImport);

    // The export page lives on a panel that stays hidden; only its header takes the units
    // list in export mode.
    PanelHidden = named(new QFrame(this), "PanelVersteckt");
    PanelHidden->hide();
    auto *hiddenLayout = new QVBoxLayout(PanelHidden);
    cxPageControl1 = named(new QStackedWidget(PanelHidden), "cxPageControl1");
    hiddenLayout->addWidget(cxPageControl1);
    // Page 0 is import and page 1 export; SetDialogMode and pageChanged rely on this order of
    // adding.
    cxPageControl1->addWidget(named(new QWidget(cxPageControl1), "cxTabSheetImport"));
    auto *exportPage = named(new QWidget(cxPageControl1), "cxTabSheetExport");
    auto *exportLayout = new QVBoxLayout(exportPage);
    PanelKopfExport = named(new QFrame(exportPage), "PanelKopfExport");
    auto *exportHead = new QHBoxLayout(PanelKopfExport);
    cxLabelMasseinheitExport
        = named(new QLabel(QStringLiteral("Maßeinheit  der Zeichnung:"), PanelKopfExport),
            "cxLabelMasseinheitExport");
    exportHead->addWidget(cxLabelMasseinheitExport);
    exportLayout->addWidget(PanelKopfExport);
    cxPageControl1->addWidget(exportPage);
    top->addWidget(PanelHidden);
    top->addStretch(1);
    // The layout must not impose its own minimum size, because the dialog's size is set outright
    // here and in SetDialogMode.
    top->setSizeConstraint(QLayout::SetNoConstraint);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cxButtonAbbrechen
        = named(new QPushButton(QStringLiteral("Abbrechen"), this), "cxButtonAbbrechen");
    // The button stays connected though hidden; the Escape key still rejects the dialog.
    cxButtonAbbrechen->setVisible(false);
    cxButtonOK = named(new QPushButton(QStringLiteral("OK"), this), "cxButtonOK");
    cxButtonOK->setDefault(true);
    cxButtonOK->setFixedHeight(23);
    buttons->addWidget(cxButtonAbbrechen);
    buttons->addWidget(cxButtonOK);
    top->addLayout(buttons);
    connect(cxButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cxButtonAbbrechen, &QPushButton::clicked, this, &QDialog::reject);

    // This signal comes from clicks only, not from setChecked, which is why showEvent calls
    // radioChanged itself.
    connect(FRadioItems, &QButtonGroup::idClicked, this, [this] { radioChanged(); });
    // The activated signal fires for a choice by the user, not for setCurrentIndex. Preselecting
    // an entry in code therefore leaves the record alone, and whoever does so must set the record
    // too, as SetImportValues does.
    connect(cxComboBoxMasseinheiten, &QComboBox::activated, this, [this](int index) {
        m_recDxfImpExpOpt.sgInsUnits
            = TsgInsUnits(cxComboBoxMasseinheiten->itemData(index).toInt());
    });
    connect(cxCbxAuswahlMassstab, &QComboBox::activated, this, [this](int index) {
        m_recDxfImpExpOpt.dbMassstab = cxCbxAuswahlMassstab->itemData(index).toDouble();
    });
    setFixedSize(301, 153);
}

void TFormExpImpEinst::InitComboBoxValues()
{
    // Clearing first allows a second call, for instance after a change of Language, but it also
    // resets both selections.
    cxComboBoxMasseinheiten->clear();
    for (const TUnitEntry &u : unitEntries)
        cxComboBoxMasseinheiten->addItem(
            QString::fromUtf16(Language == 1 ? u.English : u.German), int(u.Code));
    cxComboBoxMasseinheiten->setCurrentIndex(6);
    cxCbxAuswahlMassstab->clear();
    for (const int s : scaleEntries)
        cxCbxAuswahlMassstab->addItem(QString::number(s), double(s));
    cxCbxAuswahlMassstab->setCurrentIndex(2);
}

void TFormExpImpEinst::SetDialogMode(int iMode)
{
    // Mode 1 shows page 0 and mode 2 page 1 with 34 pixels more height. Another value is stored
    // but keeps the page and size in use.
    m_iDlgMode = iMode;
    if (iMode == 1) {
        cxPageControl1->setCurrentIndex(0);
        setFixedSize(301, 153);
    } else if (iMode == 2) {
        cxPageControl1->setCurrentIndex(1);
        setFixedSize(301, 187);
    }
    pageChanged();
}

void TFormExpImpEinst::pageChanged()
{
    // The units list sits on the header of the page in use.
    if (cxPageControl1->currentIndex() == 1) {
        // Adding the list to this layout also takes it out of the other header and makes this
        // panel its parent, so its entries and selection survive the move.
        PanelKopfExport->layout()->addWidget(cxComboBoxMasseinheiten);
    } else {
        // The cast holds because the constructor gives this panel a grid layout; row 0, column 1
        // is the list's original cell.
        auto *grid = static_cast<QGridLayout *>(PanelKopfImport->layout());
        grid->addWidget(cxComboBoxMasseinheiten, 0, 1);
    }
}

// The variant restarts at 0 whatever the caller passes. A unit or scale that the lists lack, such
// as 200, leaves the selection as it was, while the record keeps the value and returns it unless
// the user picks an entry.
void TFormExpImpEinst::SetImportValues(const TRecDxfImpExpOpt &rec)
{
    m_recDxfImpExpOpt.sgInsUnits = rec.sgInsUnits;
    m_recDxfImpExpOpt.dbMassstab = rec.dbMassstab;
    m_recDxfImpExpOpt.iImpVariante = 0;
    const int unit = cxComboBoxMasseinheiten->findData(int(rec.sgInsUnits));
    if (unit >= 0)
        cxComboBoxMasseinheiten->setCurrentIndex(unit);
    // Comparing doubles exactly works here, since the entries are whole numbers that a double
    // holds without rounding.
    for (int i = 0; i < cxCbxAuswahlMassstab->count(); ++i)
        if (cxCbxAuswahlMassstab->itemData(i).toDouble() == rec.dbMassstab)
            cxCbxAuswahlMassstab->setCurrentIndex(i);
    FItem0->setChecked(true);
    cxCheckBox1->setChecked(rec.bMakeGroup);
    // With the group disabled, the item checked above stays chosen, so the variant comes back as
    // 0.
    if (rec.bImportIntoRect) {
        cxRadioGroup1->setEnabled(false);
        FItem0->setText(QStringLiteral("In ausgewählten Bereich einpassen"));
    }
    // Hiding the group also tells showEvent to skip radioChanged, so the unit and scale rows
    // hidden here are left alone.
    if (rec.bImportFromPDF) {
        cxRadioGroup1->setVisible(false);
        cxRadioGroup1->setEnabled(false);
        setWindowTitle(QStringLiteral("Einstellungen (PDF öffnen ...)"));
        PanelKopfImport->setVisible(false);
    }
}

// Does not check how the dialog was closed; that is up to the caller. Fields of rec not assigned
// here keep their values, and the result is 0 in every case.
int TFormExpImpEinst::GetImportValues(TRecDxfImpExpOpt &rec)
{
    m_recDxfImpExpOpt.iImpVariante = RadioItemIndex();
    rec.sgInsUnits = m_recDxfImpExpOpt.sgInsUnits;
    rec.dbMassstab = m_recDxfImpExpOpt.dbMassstab;
    rec.iImpVariante = m_recDxfImpExpOpt.iImpVariante;
    rec.bMakeGroup = cxCheckBox1->isChecked();
    return 0;
}

void TFormExpImpEinst::SetExportValues(const TRecDxfImpExpOpt &rec)
{
    m_recDxfImpExpOpt.iZokExpAciBlack = rec.iZokExpAciBlack;
    m_recDxfImpExpOpt.iZokExpAciWhite = rec.iZokExpAciWhite;
    m_recDxfImpExpOpt.sgInsUnits = rec.sgInsUnits;
    const int unit = cxComboBoxMasseinheiten->findData(int(rec.sgInsUnits));
    if (unit >= 0)
        cxComboBoxMasseinheiten->setCurrentIndex(unit);
}

int TFormExpImpEinst::GetExportValues(TRecDxfImpExpOpt &rec)
{
    // No widget changes the two ACI values: they come back as SetExportValues stored them, or as
    // 39 and 9 from the constructor.
    rec.iZokExpAciBlack = m_recDxfImpExpOpt.iZokExpAciBlack;
    rec.iZokExpAciWhite = m_recDxfImpExpOpt.iZokExpAciWhite;
    rec.sgInsUnits = m_recDxfImpExpOpt.sgInsUnits;
    return 0;
}

// Runs on each showing. The entries of the units list are not covered, as InitComboBoxValues
// chooses their language.
void TFormExpImpEinst::Translate()
{
    if (Language != 1)
        return;
    setWindowTitle(QStringLiteral("Import settings"));
    cxCheckBox1->setText(QStringLiteral("Group imported elements"));
    cxRadioGroup1->setTitle(QStringLiteral("Scaling"));
    FItem0->setText(QStringLiteral("Scale to page size"));
    FItem1->setText(QStringLiteral("Adjust scale"));
    cxLabelMasseinheit->setText(QStringLiteral("Unit of the drawing:"));
    cxLabelMasseinheitExport->setText(QStringLiteral("Unit of the drawing:"));
    cxLabelMassstab->setText(QStringLiteral("Scale:"));
    cxButtonAbbrechen->setText(QStringLiteral("Cancel"));
}

// One item is checked from construction on, so this gives 0 or 1.
int TFormExpImpEinst::RadioItemIndex() const
{
    return FRadioItems->checkedId();
}

void TFormExpImpEinst::radioChanged()
{
    // Unit and scale are offered only for item 1, which adapts them; item 0 reads to sheet size.
    PanelKopfImport->setVisible(RadioItemIndex() == 1);
}

void TFormExpImpEinst::showEvent(QShowEvent *event)
{
    // isHidden asks whether the group was hidden explicitly. isVisible would not do, being false
    // for every child until the dialog itself is on screen.
    if (!cxRadioGroup1->isHidden())
        radioChanged();
    Translate();
    QDialog::showEvent(event);
}

} // namespace plan::exchange
