/*
 * Adapts the two Qt forms to the dialog interfaces the exchange works with and hands it a factory
 * for them. Each request builds a new adapter that holds its form as a member, so the choices can
 * still be read after the modal run has closed the form. The language has to be set before the
 * lists are filled, and the lists filled before the import values, which select entries in them.
 */
#include "plan/exchange/ui/CadExchangeForms.h"

#include "plan/exchange/CadExchangeDialogs.h"
#include "plan/exchange/ui/FormExpImpEinst.h"
#include "plan/exchange/ui/ZokLayoutSelector.h"

#include <QApplication>
#include <QComboBox>

namespace plan::exchange {

namespace {

class TSettingsForm : public TCadImportSettingsDialog
{
public:
    void SetLanguage(int ALanguage) override { FForm.Language = ALanguage; }
    void InitComboBoxValues() override { FForm.InitComboBoxValues(); }
    void SetDialogMode(int AMode) override { FForm.SetDialogMode(AMode); }
    void SetImportValues(const TRecDxfImpExpOpt &AOptions) override
    {
        FForm.SetImportValues(AOptions);
    }
    bool ShowModal() override { return FForm.exec() == QDialog::Accepted; }
    void GetImportValues(TRecDxfImpExpOpt &AOptions) override { FForm.GetImportValues(AOptions); }

private:
    // The window active at construction becomes the parent; with none active the form has no
    // parent.
    TFormExpImpEinst FForm { QApplication::activeWindow() };
};

class TSelectorForm : public TCadLayoutSelector
{
public:
    void SetLanguage(int ALanguage) override { FForm.Language = ALanguage; }
    void SetLayouts(const QStringList &ALayouts, int ASelected) override
    {
        // Clearing first makes a second call replace the names instead of adding to them.
        FForm.cxComboBox1->clear();
        FForm.cxComboBox1->addItems(ALayouts);
        FForm.cxComboBox1->setCurrentIndex(ASelected);
    }
    bool ShowModal() override { return FForm.exec() == QDialog::Accepted; }
    // Gives -1 while nothing is selected, as with an empty list.
    int SelectedIndex() const override { return FForm.cxComboBox1->currentIndex(); }

private:
    TZokLayoutSelector FForm { QApplication::activeWindow() };
};

class TFormDialogs : public TCadExchangeDialogs
{
public:
    std::unique_ptr<TCadImportSettingsDialog> NewImportSettingsDialog() override
    {
        return std::make_unique<TSettingsForm>();
    }
    std::unique_ptr<TCadLayoutSelector> NewLayoutSelector() override
    {
        return std::make_unique<TSelectorForm>();
    }
};

} // namespace

void InstallCadExchangeDialogs()
{
    SetCadExchangeDialogs(std::make_shared<TFormDialogs>());
}

} // namespace plan::exchange
