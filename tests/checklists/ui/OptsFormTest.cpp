// The options dialog: the keys of section "General", OK and Cancel, the spelling switches
// that reach the main window's checker, the database tools and the sample buttons.
#include "checklists/ui/OptsForm.h"

#include "checklists/texts/ProgramTexts.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ini/IniFile.h"
#include "platform/spelling/SpellChecker.h"
#include "tests/checklists/model/RowTestFixture.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {

using namespace checklists;

// Each test gets a scripted dialog service, a settings path in the test's data folder and one
// options form, which is also set as the global OptsForm. Much of this is process-wide state, so
// whatever a test or SetUp registers globally has to be undone in TearDown, or it would carry over
// into the next test.
class OptsFormTest : public rowtest::RowTestBase
{
protected:
    void SetUp() override
    {
        RowTestBase::SetUp();
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
        // Only the path is set here and no file is created, so a test starts without stored
        // settings unless it writes some itself.
        ConfigFile = DataPath + QStringLiteral("/Configs.ini");
        form = std::make_unique<TOptsForm>();
        OptsForm = form.get();
    }

    void TearDown() override
    {
        // The spelling test registers a checker that lives on its own stack and is gone by the
        // time this runs, so the global pointer is cleared before anything else is torn down.
        SetMainSpellChecker(nullptr);
        // OptsForm does not own the form; it is cleared first so that it never points to a
        // destroyed one.
        OptsForm = nullptr;
        form.reset();
        // The database test's hook captures a local counter by reference, so it must not outlive
        // that test.
        ReloadStructureTrees = nullptr;
        platform::dialogs::SetDialogService(nullptr);
        ConfigFile.clear();
        SetLanguages(LanguageGerman, LanguageGerman);
        RowTestBase::TearDown();
    }

    // A missing or unreadable file gives an empty array, so a comparison of two results only means
    // something once a test has written the file.
    QByteArray configText() const
    {
        QFile file(ConfigFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString general(const char *Key) const
    {
        return platform::ini::TIniFile(ConfigFile)
            .ReadString(QStringLiteral("General"), QLatin1String(Key), QStringLiteral("<none>"));
    }

    // Held here as well as handed to SetDialogService, so that tests can read the recorded calls.
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    std::unique_ptr<TOptsForm> form;
};

TEST_F(OptsFormTest, GeneralKeysRoundTripAndOtherSectionsStay)
{
    // There is no settings file yet, so the values checked next are the defaults: index 0 (German)
    // for both languages, spell checking and start-up update on, auto-correction off.
    form->LoadOptions();
    EXPECT_EQ(form->FormLanguageSelect->currentIndex(), 0);
    EXPECT_EQ(form->DataLanguageSelect->currentIndex(), 0);
    EXPECT_TRUE(form->CheckBoxSpellCheck->isChecked());
    EXPECT_FALSE(form->CheckBoxAutoCorrect->isChecked());
    EXPECT_TRUE(form->StartupUpdate->isChecked());

    // Others write their sections between the dialog's saves.
    platform::ini::TIniFile(ConfigFile)
        .WriteString(QStringLiteral("Archive"), QStringLiteral("Last"), QStringLiteral("/a.pxa"));
    form->show();
    form->FormLanguageSelect->setCurrentIndex(1);
    form->CheckBoxAutoCorrect->setChecked(true);
    form->StartupUpdate->setChecked(false);
    // Written while the dialog is already open: a save that put back a copy of the file read
    // earlier would lose this key.
    platform::ini::TIniFile(ConfigFile)
        .WriteString(QStringLiteral("LastUsed"), QStringLiteral("Count"), QStringLiteral("1"));
    // The form is opened with show() rather than exec(), so the test keeps control, and the click
    // has saved, applied and closed by the time it returns.
    form->ButtonAccept->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(GetFormLanguage(), LanguageEnglish);
    EXPECT_TRUE(IsDataLanguageGerman());

    // All five keys are expected, including the untouched LanguageData and SpellCheck. Languages
    // are stored as the combo box index, so index 1 gives "1", and switches as 1 or 0.
    const struct
    {
        const char *key;
        const char *value;
    } keys[] = { { "LanguageForm", "1" }, { "LanguageData", "0" }, { "SpellCheck", "1" },
        { "AutoCorrect", "1" }, { "UpdateOnStart", "0" } };
    for (const auto &k : keys)
        EXPECT_EQ(general(k.key), QLatin1String(k.value)) << k.key;
    const platform::ini::TIniFile ini(ConfigFile);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Archive"), QStringLiteral("Last"), QString()),
        QStringLiteral("/a.pxa"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("LastUsed"), QStringLiteral("Count"), QString()),
        QStringLiteral("1"));

    // A fresh form can take these values only from the file, not from the first form's widgets.
    TOptsForm second;
    second.LoadOptions();
    EXPECT_EQ(second.FormLanguageSelect->currentIndex(), 1);
    EXPECT_TRUE(second.CheckBoxAutoCorrect->isChecked());
    EXPECT_FALSE(second.StartupUpdate->isChecked());
    // The item texts follow the form language and keep the choice.
    EXPECT_EQ(second.FormLanguageSelect->currentText(), QStringLiteral("English (Englisch)"));
}

TEST_F(OptsFormTest, CancelPutsTheStoredValuesBack)
{
    // Without a settings file: the defaults.
    form->show();
    form->FormLanguageSelect->setCurrentIndex(1);
    form->CheckBoxSpellCheck->setChecked(false);
    form->ButtonCancel->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(form->FormLanguageSelect->currentIndex(), 0);
    EXPECT_TRUE(form->CheckBoxSpellCheck->isChecked());
    EXPECT_FALSE(QFile::exists(ConfigFile));

    // With one: its values, and neither the language nor the file changes.
    platform::ini::TIniFile(ConfigFile)
        .WriteInteger(QStringLiteral("General"), QStringLiteral("LanguageData"), 1);
    form->LoadOptions();
    // Taken after the key is written, so the later comparison shows byte for byte that Cancel
    // wrote nothing.
    const QByteArray stored = configText();
    form->show();
    form->FormLanguageSelect->setCurrentIndex(1);
    form->DataLanguageSelect->setCurrentIndex(0);
    form->ButtonCancel->click();
    EXPECT_EQ(form->FormLanguageSelect->currentIndex(), 0);
    EXPECT_EQ(form->DataLanguageSelect->currentIndex(), 1);
    EXPECT_EQ(GetFormLanguage(), LanguageGerman);
    EXPECT_EQ(configText(), stored);
}

TEST_F(OptsFormTest, SpellingSwitchesReachTheMainWindowsChecker)
{
    platform::ini::TIniFile ini(ConfigFile);
    ini.WriteBool(QStringLiteral("General"), QStringLiteral("SpellCheck"), false);
    // As at start-up: the options apply before the main window has its checker.
    form->LoadOptions();
    // No checker is registered yet, so the applied switches have to be kept until
    // SetMainSpellChecker hands one over.
    form->ApplyOptions();
    platform::spelling::SpellChecker checker;
    // A new checker starts with checking on; only because of that does the "false" after
    // registration prove that the stored switch was passed on.
    ASSERT_TRUE(checker.CheckAsYouType);
    SetMainSpellChecker(&checker);
    EXPECT_FALSE(checker.CheckAsYouType) << "the stored switch reaches the new checker";
    EXPECT_FALSE(checker.AutoCorrect);

    // Paused while the dialog is open; unchecking spell checking disables auto-correction.
    form->CheckBoxSpellCheck->setChecked(true);
    form->CheckBoxAutoCorrect->setChecked(true);
    EXPECT_TRUE(form->CheckBoxAutoCorrect->isEnabled());
    form->CheckBoxSpellCheck->setChecked(false);
    EXPECT_FALSE(form->CheckBoxAutoCorrect->isEnabled());
    form->CheckBoxSpellCheck->setChecked(true);
    // Showing the form does not reload the file: it still holds SpellCheck off, yet the boxes
    // ticked above keep their state until OK. Auto-correction also kept its tick while it was
    // disabled.
    form->show();
    EXPECT_FALSE(checker.CheckAsYouType);
    EXPECT_FALSE(checker.AutoCorrect);
    form->ButtonAccept->click();
    EXPECT_TRUE(checker.CheckAsYouType);
    EXPECT_TRUE(checker.AutoCorrect);

    // English data: both off although checked; German again restores them.
    form->show();
    // The box is disabled as soon as the choice changes, before OK, but keeps its tick. The
    // checker gets the tick combined with German data, so ticked plus English gives off, and going
    // back to German needs no new tick.
    form->DataLanguageSelect->setCurrentIndex(1);
    EXPECT_FALSE(form->CheckBoxSpellCheck->isEnabled());
    EXPECT_TRUE(form->CheckBoxSpellCheck->isChecked());
    form->ButtonAccept->click();
    EXPECT_FALSE(checker.CheckAsYouType);
    EXPECT_FALSE(checker.AutoCorrect);
    EXPECT_FALSE(IsDataLanguageGerman());
    form->show();
    form->DataLanguageSelect->setCurrentIndex(0);
    form->ButtonAccept->click();
    EXPECT_TRUE(checker.CheckAsYouType);
    EXPECT_TRUE(checker.AutoCorrect);
}

TEST_F(OptsFormTest, UnchangedLanguagesNotifyNobodyButTheFileIsWritten)
{
    form->LoadOptions();
    // Brings the active languages in line with the boxes, so that the later OK changes neither of
    // them.
    form->ApplyOptions();
    int calls = 0;
    auto handler = MakeTranslateHandler([&](TTranslateType) { ++calls; });
    RegisterTranslateHandler(handler);
    // Drops any call made during registration; only those caused by OK count.
    calls = 0;
    form->show();
    form->ButtonAccept->click();
    // The handler refers to the local counter, so it is removed before the test ends.
    UnregisterTranslateHandler(handler);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(general("LanguageForm"), QStringLiteral("0"));
}

TEST_F(OptsFormTest, ASaveThatFailsKeepsTheDialogOpen)
{
    // The settings file's folder is a file: nothing can be written there.
    QFile blocker(DataPath + QStringLiteral("/kein-ordner"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The form already exists when the path changes, so this relies on the save reading ConfigFile
    // at that moment.
    ConfigFile = blocker.fileName() + QStringLiteral("/Configs.ini");
    form->show();
    form->ButtonAccept->click();
    EXPECT_TRUE(form->isVisible());
    // An assertion that stops the test, because first() must not be called on an empty list.
    ASSERT_EQ(dialogs->Calls().size(), 1);
    EXPECT_EQ(dialogs->Calls().first().text,
        QStringLiteral("Die Einstellungen konnten nicht gespeichert werden."));
    EXPECT_EQ(dialogs->Calls().first().kind, platform::dialogs::TMessageKind::Error);
    form->hide();
}

TEST_F(OptsFormTest, DatabasePageAndSampleButtons)
{
    int reloads = 0;
    ReloadStructureTrees = [&] { ++reloads; };
    form->show();
    form->PagesOptsClient->setCurrentIndex(0);
    form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/options-general.png");
    // isVisible() is true only for widgets on the current page of a shown form, so the page is
    // switched before the groups are checked.
    form->PagesOptsClient->setCurrentIndex(1);
    EXPECT_FALSE(form->DatabaseRepairGroup->isVisible()) << "SQLite cannot repair";
    EXPECT_TRUE(form->DatabaseShrinkGroup->isVisible());
    EXPECT_TRUE(form->DatabaseValue->text().startsWith(QStringLiteral("SQLite")));
    EXPECT_TRUE(form->DatabaseValue->text().contains(QStringLiteral(" KB")))
        << form->DatabaseValue->text().toStdString();
    form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/options-database.png");

    form->DatabaseShrink->click();
    EXPECT_TRUE(dialogs->Calls().isEmpty());
    form->SampleTemplatesButton->click();
    EXPECT_EQ(reloads, 1);
    // Exactly one row with this ID may exist whose State is not 1; IFNULL makes a row without a
    // State count as 0 and so be included.
    EXPECT_EQ(
        ChecklistDatabase->CalcInt64(
            QStringLiteral("SELECT COUNT(*) FROM Strukture WHERE UniqueID = "
                           "'fe3ec7d7-be15-44dd-95e8-1185937cd0da' AND IFNULL(State, 0) <> 1"),
            0),
        1);
    form->SampleLayoutsButton->click();
    EXPECT_GT(ChecklistDatabase->CalcInt64(QStringLiteral("SELECT COUNT(*) FROM [Tables]"), 0), 0);
    EXPECT_TRUE(dialogs->Calls().isEmpty());

    // The dialog stays open here: its tab and button texts must change with the form language
    // alone, while the data language remains German.
    SetLanguages(LanguageEnglish, LanguageGerman);
    EXPECT_EQ(form->PagesOptsClient->tabText(1), QStringLiteral("Database"));
    EXPECT_EQ(form->DatabaseShrink->text(), QStringLiteral("Reorganize"));
    form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/options-database-en.png");
    form->hide();
}

} // namespace
