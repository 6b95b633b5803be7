#include "checklists/ui/OptsForm.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/texts/Language.h"
#include "platform/ini/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>

namespace checklists {

TOptsForm *OptsForm = nullptr;

namespace {

const QString General = QStringLiteral("General");

int languageId(const QComboBox *box)
{
    return box->currentIndex() == 0 ? LanguageGerman : LanguageEnglish;
}

QComboBox *languageBox(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems({ QStringLiteral("Deutsch (German)"), QStringLiteral("Englisch (English)") });
    box->setCurrentIndex(0);
    return box;
}

QCheckBox *checkBox(QWidget *parent, const char *name, bool checked)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

} // namespace

TOptsForm::TOptsForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("OptsForm"));
    FormLanguageSelect = languageBox(this, "FormLanguageSelect");
    DataLanguageSelect = languageBox(this, "DataLanguageSelect");
    CheckBoxSpellCheck = checkBox(this, "CheckBoxSpellCheck", true);
    CheckBoxAutoCorrect = checkBox(this, "CheckBoxAutoCorrect", false);
    StartupUpdate = checkBox(this, "StartupUpdate", true);
}

void TOptsForm::LoadOptions()
{
    if (ConfigFile.isEmpty() || !QFileInfo::exists(ConfigFile))
        return;
    const platform::ini::TIniFile ini(ConfigFile);
    const auto index = [&](const char *key) {
        return ini.ReadInteger(General, QLatin1String(key), 0) == 0 ? 0 : 1;
    };
    FormLanguageSelect->setCurrentIndex(index("LanguageForm"));
    DataLanguageSelect->setCurrentIndex(index("LanguageData"));
    CheckBoxSpellCheck->setChecked(ini.ReadBool(General, QStringLiteral("SpellCheck"), true));
    CheckBoxAutoCorrect->setChecked(ini.ReadBool(General, QStringLiteral("AutoCorrect"), false));
    StartupUpdate->setChecked(ini.ReadBool(General, QStringLiteral("UpdateOnStart"), true));
}

void TOptsForm::ApplyOptions()
{
    SetLanguages(languageId(FormLanguageSelect), languageId(DataLanguageSelect));
    if (!isVisible())
        ApplySpellchecker();
}

void TOptsForm::ApplySpellchecker()
{
    // The main window gets its spell checker together with the list editors; until then
    // the switches only live in the controls.
}

} // namespace checklists
