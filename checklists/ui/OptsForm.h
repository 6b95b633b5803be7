#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;

namespace checklists {

// The program's options (section "General" of "Configs.ini"): the two languages, spell
// checking, auto-correction and the update notice at start. The controls hold the current
// values; the start-up creates the dialog first, loads the options and applies the languages.
class TOptsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOptsForm(QWidget *parent = nullptr);

    // Reads the five keys into the controls when "Configs.ini" exists; otherwise the
    // controls keep their values (German, spell checking on, auto-correction off, update
    // notice on).
    void LoadOptions();
    // Sets both languages at once; while the dialog is not showing, the spell checker too.
    void ApplyOptions();
    // The main window's spell checker follows the two switches (once it has one).
    void ApplySpellchecker();

    QComboBox *FormLanguageSelect;
    QComboBox *DataLanguageSelect;
    QCheckBox *CheckBoxSpellCheck;
    QCheckBox *CheckBoxAutoCorrect;
    QCheckBox *StartupUpdate;
};

// The options dialog of the running program, or none.
extern TOptsForm *OptsForm;

} // namespace checklists
