#pragma once

#include "checklists/texts/Language.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace platform::spelling {
class SpellChecker;
}

namespace checklists {

// The program's options (section "General" of "Configs.ini"): the two languages, spell
// checking, auto-correction and the update notice at start, plus the database tools (repair,
// shrink) and the restoring of the sample lists and layouts. The controls hold the current
// values; the start-up creates the dialog first, loads the options and applies the languages.
class TOptsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOptsForm(QWidget *parent = nullptr);
    ~TOptsForm() override;

    // Reads the five keys into the controls when "Configs.ini" exists; without the file the
    // controls get the defaults (German, spell checking on, auto-correction off, update
    // notice on).
    void LoadOptions();
    // Writes the five keys (the language boxes as their indexes); raises when the file
    // cannot be written.
    void SaveOptions();
    // Sets both languages at once; while the dialog is not showing, the spell checker too.
    void ApplyOptions();
    // The main window's spell checker follows the two switches: each is on exactly when its
    // box is checked and enabled.
    void ApplySpellchecker();
    // Switches the main window's checking and auto-correction off while the dialog is open.
    void PauseSpellChecker();
    // Shows the dialog modally; the modal result.
    int ShowNormal();

    QTabWidget *PagesOptsClient;
    QLabel *OptsHeaderText;
    QComboBox *FormLanguageSelect;
    QComboBox *DataLanguageSelect;
    QCheckBox *CheckBoxSpellCheck;
    QCheckBox *CheckBoxAutoCorrect;
    QCheckBox *StartupUpdate;
    QGroupBox *DatabaseRepairGroup;
    QGroupBox *DatabaseShrinkGroup;
    QLabel *DatabaseValue;
    QPushButton *DatabaseRepair;
    QPushButton *DatabaseShrink;
    QPushButton *SampleTemplatesButton;
    QPushButton *SampleLayoutsButton;
    QPushButton *ButtonAccept;
    QPushButton *ButtonCancel;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildGeneralPage(QWidget *Page);
    void buildDatabasePage(QWidget *Page);
    void OnTranslate(TTranslateType What);
    void DataLanguageChange();
    void ButtonAcceptClick();
    void ButtonCancelClick();
    void DatabaseRepairClick();
    void DatabaseShrinkClick();
    void SampleTemplatesButtonClick();
    void SampleLayoutsButtonClick();
    void fillDatabaseValue();
    // Runs a tool; its error is shown, never thrown out of the slot.
    void runTool(const std::function<void()> &Tool);

    TTranslateHandler FTranslateHandler;
};

// The options dialog of the running program, or none.
extern TOptsForm *OptsForm;

// The main window's spell checker, once it has one (none to detach). The stored switches
// reach it at once: paused while the options dialog is showing, else as the dialog's boxes
// say.
void SetMainSpellChecker(platform::spelling::SpellChecker *Checker);
platform::spelling::SpellChecker *MainSpellChecker();

// What the sample buttons refresh besides the database: the main window's structure trees
// and the row-layout dialog's global layouts (with its selection). The windows that own them
// set these; unset ones are skipped.
extern std::function<void()> ReloadStructureTrees;
extern std::function<void(bool RefreshSelection)> LoadGlobalLayouts;

} // namespace checklists
