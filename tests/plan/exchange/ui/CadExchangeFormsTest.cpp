// The settings dialog and the layout selector offscreen, in German and English, and a full
// import through them.
#include "plan/exchange/ui/CadExchangeForms.h"
#include "plan/document/ZokCad.h"
#include "plan/exchange/CadExchangeDialogs.h"
#include "plan/exchange/CadImportEntry.h"
#include "plan/exchange/ui/FormExpImpEinst.h"
#include "plan/exchange/ui/ZokLayoutSelector.h"
#include "plan/shapes/GroupedObject.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/dialogs/DialogService.h"
#include "tests/platform/cadkit/CadTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace plan;
using namespace plan::exchange;

namespace {

// Searches the whole widget tree by class and object name, so an object of that name but of
// another class counts as missing. EXPECT is used because ASSERT can't stand in a function that
// returns a value; a miss therefore records a failure and still returns null.
template <typename T> T *child(QWidget &w, const char *name)
{
    T *found = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
}

// A click on the indicator of a radio button or check box (its middle may lie beyond the
// text).
void clickIndicator(QWidget *button)
{
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(button);
    // Six pixels in from the left edge at half height; a button 20 pixels high is hit at (6, 10).
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Renders the widget into the artifacts folder. The suffix of the name selects the image format,
// and the picture is only written, not compared with anything.
void save(QWidget &w, const QString &name)
{
    const QString path
        = testsupport::artifactsDir(QStringLiteral("plan")) + QLatin1Char('/') + name;
    EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
}

// Runs f on the modal dialog once it shows.
void whenModal(const std::function<void(QWidget &)> &f)
{
    // exec() blocks its caller, so the action has to be queued before the dialog opens and then
    // runs inside the dialog's own event loop. The lambda holds a copy of f, since the caller's
    // function may be gone by then.
    QTimer::singleShot(0, [f] {
        QWidget *modal = QApplication::activeModalWidget();
        // No modal dialog yet: queue again and look on the next pass of the event loop. Call this
        // only where a modal dialog is sure to follow.
        if (!modal) {
            whenModal(f);
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(modal));
        f(*modal);
    });
}

// The caller's options as handed to the form. Fields not set here, such as iImpVariante, keep the
// defaults of the record.
TRecDxfImpExpOpt importOptions(double scale, bool range = false, bool pdf = false)
{
    TRecDxfImpExpOpt o;
    o.sgInsUnits = iuMillimeters;
    o.dbMassstab = scale;
    o.bMakeGroup = true;
    o.bImportIntoRect = range;
    o.bImportFromPDF = pdf;
    return o;
}

TEST(FormExpImpEinst, ListsInBothLanguages)
{
    // 0 is German, 1 is English. The language is set before the lists are filled, and the expected
    // entry texts follow it.
    for (const int language : { 0, 1 }) {
        TFormExpImpEinst form;
        form.Language = language;
        form.InitComboBoxValues();
        auto *units = child<QComboBox>(form, "cxComboBoxMasseinheiten");
        auto *scales = child<QComboBox>(form, "cxCbxAuswahlMassstab");
        ASSERT_EQ(units->count(), 8);
        EXPECT_EQ(
            units->currentText(), language ? QStringLiteral("meter") : QStringLiteral("Meter"));
        EXPECT_EQ(units->itemText(2),
            language ? QStringLiteral("micrometer") : QStringLiteral("Micrometer"));
        // The data of an entry is not its row: row 1 carries 12 and row 5 carries 14. Code that
        // wants the unit has to read the data and not the index.
        EXPECT_EQ(units->itemData(1).toInt(), 12);
        EXPECT_EQ(units->itemData(5).toInt(), 14);
        ASSERT_EQ(scales->count(), 7);
        EXPECT_EQ(scales->currentText(), QStringLiteral("100"));
        EXPECT_EQ(units->width(), 133);
        EXPECT_EQ(scales->width(), 63);
    }
}

// Confirming without touching the lists returns the caller's values, a scale without an
// entry included; the radio change shows the unit and scale; a list pick changes the unit.
TEST(FormExpImpEinst, ImportValuesAndChanges)
{
    for (const int language : { 0, 1 }) {
        TFormExpImpEinst form;
        form.Language = language;
        form.InitComboBoxValues();
        form.SetDialogMode(1);
        // 250 has no entry in the scale list, so the box stays on 100 while the form has to keep
        // 250 aside for GetImportValues.
        form.SetImportValues(importOptions(250));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.size(), QSize(301, 153));
        EXPECT_EQ(form.windowTitle(),
            language ? QStringLiteral("Import settings") : QStringLiteral("Einstellungen"));
        // isVisible() is true only when all parents are shown too, so these checks mean something
        // only after the form is exposed.
        auto *head = child<QWidget>(form, "PanelKopfImport");
        EXPECT_FALSE(head->isVisible()) << "item 0 hides unit and scale";
        EXPECT_TRUE(child<QCheckBox>(form, "cxCheckBox1")->isChecked());
        EXPECT_FALSE(child<QPushButton>(form, "cxButtonAbbrechen")->isVisible());
        EXPECT_EQ(child<QCheckBox>(form, "cxCheckBox1")->text(),
            language ? QStringLiteral("Group imported elements")
                     : QStringLiteral("Importierte Elemente in Gruppe zusammenfassen"));
        save(form,
            language ? QStringLiteral("exchange-settings-en.png")
                     : QStringLiteral("exchange-settings-de.png"));

        // A fresh record, so the 250 below can only have come from the form.
        TRecDxfImpExpOpt out;
        form.GetImportValues(out);
        EXPECT_EQ(out.dbMassstab, 250);
        EXPECT_EQ(out.sgInsUnits, iuMillimeters);
        EXPECT_EQ(out.iImpVariante, 0);
        EXPECT_TRUE(out.bMakeGroup);

        // Item 1 is what turns iImpVariante from 0 to 1.
        clickIndicator(child<QRadioButton>(form, "cxRadioGroup1Item1"));
        EXPECT_TRUE(head->isVisible());
        auto *units = child<QComboBox>(form, "cxComboBoxMasseinheiten");
        EXPECT_EQ(units->currentText(),
            language ? QStringLiteral("millimeter") : QStringLiteral("Millimeter"));
        units->setFocus();
        QTest::keyClick(units, Qt::Key_Down); // centimetres
        auto *scales = child<QComboBox>(form, "cxCbxAuswahlMassstab");
        scales->setFocus();
        QTest::keyClick(scales, Qt::Key_Up); // 50 below the unchanged 100
        // bMakeGroup came in as true, so one click clears it.
        clickIndicator(child<QCheckBox>(form, "cxCheckBox1"));
        save(form,
            language ? QStringLiteral("exchange-settings-scale-en.png")
                     : QStringLiteral("exchange-settings-scale-de.png"));
        // The record still holds 250, millimetres, variant 0 and true from the first read. All
        // four expected values differ from these, so a field that GetImportValues failed to write
        // would show up.
        form.GetImportValues(out);
        EXPECT_EQ(out.sgInsUnits, iuCentimeters);
        EXPECT_EQ(out.dbMassstab, 50);
        EXPECT_EQ(out.iImpVariante, 1);
        EXPECT_FALSE(out.bMakeGroup);
    }
}

TEST(FormExpImpEinst, RangeAndPdfWording)
{
    struct Case
    {
        int language;
        bool range, pdf;
        QString title, item0;
        const char *picture;
    };
    // Each row sets exactly one of range and pdf. In German the two modes differ in title and
    // first item; in English both share the same wording.
    const Case cases[] = {
        { 0, true, false, "Einstellungen", "In ausgewählten Bereich einpassen",
            "exchange-range-de.png" },
        { 1, true, false, "Import settings", "Scale to page size", "exchange-range-en.png" },
        { 0, false, true, "Einstellungen (PDF öffnen ...)", "auf Blattgröße einlesen",
            "exchange-pdf-de.png" },
        { 1, false, true, "Import settings", "Scale to page size", "exchange-pdf-en.png" },
    };
    for (const Case &c : cases) {
        TFormExpImpEinst form;
        form.Language = c.language;
        form.InitComboBoxValues();
        form.SetDialogMode(1);
        form.SetImportValues(importOptions(100, c.range, c.pdf));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        auto *radio = child<QGroupBox>(form, "cxRadioGroup1");
        EXPECT_EQ(form.windowTitle(), c.title) << c.picture;
        // The text can be read even in the PDF rows, where the radio group is hidden.
        EXPECT_EQ(child<QRadioButton>(form, "cxRadioGroup1Item0")->text(), c.item0) << c.picture;
        // The choice is locked in both modes, but a range import still shows it greyed out, while
        // a PDF import hides it. With item 0 in force, the unit and scale panel stays hidden as
        // well.
        EXPECT_FALSE(radio->isEnabled()) << c.picture;
        EXPECT_EQ(radio->isVisible(), !c.pdf) << c.picture;
        EXPECT_FALSE(child<QWidget>(form, "PanelKopfImport")->isVisible()) << c.picture;
        EXPECT_TRUE(child<QCheckBox>(form, "cxCheckBox1")->isVisible()) << c.picture;
        EXPECT_TRUE(child<QPushButton>(form, "cxButtonOK")->isVisible()) << c.picture;
        save(form, QString::fromLatin1(c.picture));
    }
}

TEST(FormExpImpEinst, EscapeCancelsAndExportKeepsItsValues)
{
    TFormExpImpEinst form;
    form.InitComboBoxValues();
    form.SetDialogMode(1);
    form.SetImportValues(importOptions(100));
    whenModal([](QWidget &w) { QTest::keyClick(&w, Qt::Key_Escape); });
    EXPECT_EQ(form.exec(), QDialog::Rejected);

    TFormExpImpEinst exportForm;
    // Mode 2 is the export layout, 34 pixels higher than the import one (187 against 153) at the
    // same width. InitComboBoxValues is not called for this form, yet the unit must come back as
    // given.
    exportForm.SetDialogMode(2);
    EXPECT_EQ(exportForm.size(), QSize(301, 187));
    TRecDxfImpExpOpt given;
    given.sgInsUnits = iuCentimeters;
    given.iZokExpAciBlack = 250;
    given.iZokExpAciWhite = 7;
    exportForm.SetExportValues(given);
    auto *units = child<QComboBox>(exportForm, "cxComboBoxMasseinheiten");
    // The unit box is found by name wherever it sits; in export mode its parent has to be the
    // export panel.
    EXPECT_EQ(units->parentWidget(), child<QWidget>(exportForm, "PanelKopfExport"));
    whenModal(
        [](QWidget &w) { QTest::mouseClick(child<QPushButton>(w, "cxButtonOK"), Qt::LeftButton); });
    EXPECT_EQ(exportForm.exec(), QDialog::Accepted);
    TRecDxfImpExpOpt out;
    exportForm.GetExportValues(out);
    EXPECT_EQ(out.iZokExpAciBlack, 250);
    EXPECT_EQ(out.iZokExpAciWhite, 7);
    EXPECT_EQ(out.sgInsUnits, iuCentimeters);
    // A form that was given no export values writes its own defaults: 39 and 9 replace the 250 and
    // 7 still in the record.
    TFormExpImpEinst fresh;
    fresh.GetExportValues(out);
    EXPECT_EQ(out.iZokExpAciBlack, 39);
    EXPECT_EQ(out.iZokExpAciWhite, 9);
}

TEST(ZokLayoutSelector, Layout)
{
    TZokLayoutSelector form;
    form.cxComboBox1->addItems({ "Model", "Plan A" });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.size(), QSize(324, 140));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Layout auswählen"));
    // The trailing space belongs to the expected text.
    EXPECT_EQ(form.cxLabel1->text(), QStringLiteral("Die Zeichnung enthält mehrere Layouts. "));
    EXPECT_EQ(form.cxLabel1->pos(), QPoint(16, 16));
    EXPECT_EQ(form.cxLabel2->pos(), QPoint(16, 39));
    EXPECT_EQ(form.cxComboBox1->geometry().topLeft(), QPoint(16, 64));
    EXPECT_EQ(form.cxComboBox1->width(), 291);
    EXPECT_EQ(form.Panel2->height(), 41);
    EXPECT_EQ(form.cxButton1->size(), QSize(75, 25));
    EXPECT_EQ(form.cxButton1->x(), 161);
    EXPECT_EQ(form.cxButton2->x(), 242);
    EXPECT_EQ(form.cxButton1->text(), QStringLiteral("Abbrechen"));
    save(form, QStringLiteral("exchange-layout-selector.png"));
}

// A full import through the installed forms (not into a range, where the scaling is fixed):
// the settings confirmed with "Adjust scale", the layout "Plan A" picked; one group of its two shapes at the plan's scale.
TEST(CadExchangeForms, FullImportThroughTheForms)
{
    // Both the dialog service and the exchange dialogs are registered globally, which is why the
    // end of the test resets them.
    auto service = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(service);
    InstallCadExchangeDialogs();
    // A fixed density keeps the result independent of the screen. The plan receives its address,
    // so it is declared first and destroyed last.
    const platform::canvas::FixedScreenDensity density(96);
    TZokCad cad(&density);
    cad.SetRatio(200);
    QStringList seen;
    whenModal([&](QWidget &settings) {
        seen << settings.objectName();
        clickIndicator(child<QRadioButton>(settings, "cxRadioGroup1Item1"));
        // Queued from inside the first dialog, because the import opens the selector as soon as
        // the settings close. OK follows at once, with no event loop pass in between, so the timer
        // can't find the settings still modal.
        whenModal([&](QWidget &selector) {
            seen << selector.objectName();
            auto *layouts = child<QComboBox>(selector, "cxComboBox1");
            // The third entry of this drawing's list, checked below to be "Plan A".
            layouts->setCurrentIndex(2);
            QTest::mouseClick(child<QPushButton>(selector, "cxButton2"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(settings, "cxButtonOK"), Qt::LeftButton);
    });
    // Returns only after both dialogs are closed, so the checks can follow directly.
    ImportFromDXF(cad, cadtest::fixtureDir() + QStringLiteral("/r2000.dxf"), MyPoint(0, 0),
        MyPoint(10, 10), false, false, true, true, false);
    // Proves the order of the dialogs as well as that each was handled exactly once.
    EXPECT_EQ(seen, QStringList({ "FormExpImpEinst", "ZokLayoutSelector" }));
    EXPECT_EQ(cad.DXFImportLayoutInfo.Layout(), QStringLiteral("Plan A"));
    // The size is asserted before the first shape is accessed.
    ASSERT_EQ(cad.Shapes.size(), 1);
    auto *group = dynamic_cast<TGroupedObject *>(cad.Shapes[0]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Childs().size(), 2);
    // Own coordinates in millimetres: the line of 10 mm is 0.01 m long.
    EXPECT_NEAR(group->Childs()[0]->Points[1].X - group->Childs()[0]->Points[0].X, 0.01, 1e-6);
    SetCadExchangeDialogs(nullptr);
    platform::dialogs::SetDialogService(nullptr);
}

} // namespace
