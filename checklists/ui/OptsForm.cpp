/*
 * Runs the program's options dialog and passes its settings on to the languages and the main
 * window's spell checker. The controls are the working copy: LoadOptions fills them from the ini
 * file, SaveOptions writes them back and ApplyOptions puts them into effect. While the dialog
 * shows, the spell checker is paused; done() switches it back on as the boxes say. The tool
 * buttons start database and sample jobs through runTool, which turns a standard exception into a
 * message box. The checker pointer and the two reload callbacks tie the dialog to windows that
 * register themselves from outside.
 */
#include "checklists/ui/OptsForm.h"

#include "db/BaseUtils.h"
#include "db/DatabaseHandler.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/SampleData.h"
#include "checklists/model/SampleLayouts.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/AdminDialogTexts.h"
#include "platform/ini/IniFile.h"
#include "platform/spelling/SpellChecker.h"
#include "sync/utils/SyncUtiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace checklists {

// Null until a dialog is assigned; SetMainSpellChecker tests for that before using it.
TOptsForm *OptsForm = nullptr;
std::function<void()> ReloadStructureTrees;
std::function<void(bool RefreshSelection)> LoadGlobalLayouts;

namespace {

// LoadOptions and SaveOptions share this section name, so a changed spelling would make previously
// stored options read as their defaults.
const QString General = QStringLiteral("General");
// Held but not owned. It is dereferenced whenever the dialog opens or closes, so the owner has to
// detach it with SetMainSpellChecker(nullptr) before destroying the checker.
platform::spelling::SpellChecker *SpellCheckerOfMainWindow = nullptr;

// Relies on item 0 being German, as buildGeneralPage and OnTranslate fill the boxes. Every other
// index, including -1 for no selection, gives English.
int languageId(const QComboBox *box)
{
    return box->currentIndex() == 0 ? LanguageGerman : LanguageEnglish;
}

// The parent takes ownership, so nothing here is deleted by hand. Several labels are stored in no
// member, which leaves the object name as the way to find them again later.
template <class W> W *named(QWidget *parent, const char *name)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel *wrappedLabel(QWidget *parent, const char *name)
{
    auto *label = named<QLabel>(parent, name);
    label->setWordWrap(true);
    return label;
}

QLabel *boldLabel(QWidget *parent, const char *name)
{
    auto *label = named<QLabel>(parent, name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A group with an explaining text and a button on its right.
QGroupBox *toolGroup(QWidget *parent, const char *name, const char *info, QPushButton *&button,
    const char *buttonName)
{
    // The button comes back through the reference parameter. The constructor connects these
    // buttons, so the pages have to be built before its connect calls.
    auto *group = named<QGroupBox>(parent, name);
    auto *layout = new QHBoxLayout(group);
    layout->addWidget(wrappedLabel(group, info), 1);
    button = named<QPushButton>(group, buttonName);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return group;
}

} // namespace

// The order matters: the build methods fill the member pointers, the connections then use them,
// and the translate handler is registered last because OnTranslate touches both language boxes.
// Connecting after the build also keeps the initial setChecked and setCurrentIndex calls from
// reaching DataLanguageChange.
TOptsForm::TOptsForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("OptsForm"));
    // With CustomizeWindowHint only the hints listed here apply, so the title bar is requested
    // without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(480, 540);

    auto *layout = new QVBoxLayout(this);
    OptsHeaderText = boldLabel(this, "OptsHeaderText");
    layout->addWidget(OptsHeaderText);
    PagesOptsClient = named<QTabWidget>(this, "PagesOptsClient");
    auto *general = named<QWidget>(PagesOptsClient, "TabGeneral");
    auto *database = named<QWidget>(PagesOptsClient, "TabDatabase");
    PagesOptsClient->addTab(general, QString());
    PagesOptsClient->addTab(database, QString());
    layout->addWidget(PagesOptsClient, 1);
    buildGeneralPage(general);
    buildDatabasePage(database);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    ButtonAccept = named<QPushButton>(this, "ButtonAccept");
    ButtonAccept->setDefault(true);
    ButtonCancel = named<QPushButton>(this, "ButtonCancel");
    footer->addWidget(ButtonAccept);
    footer->addWidget(ButtonCancel);
    layout->addLayout(footer);

    // The signal fires only when the index really changes. Loading the value already selected
    // therefore triggers nothing, and ApplyOptions and showEvent call DataLanguageChange
    // themselves.
    connect(DataLanguageSelect, &QComboBox::currentIndexChanged, this,
        [this] { DataLanguageChange(); });
    connect(CheckBoxSpellCheck, &QCheckBox::toggled, this, [this] { DataLanguageChange(); });
    connect(ButtonAccept, &QPushButton::clicked, this, [this] { ButtonAcceptClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    connect(DatabaseRepair, &QPushButton::clicked, this, [this] { DatabaseRepairClick(); });
    connect(DatabaseShrink, &QPushButton::clicked, this, [this] { DatabaseShrinkClick(); });
    connect(SampleTemplatesButton, &QPushButton::clicked, this,
        [this] { SampleTemplatesButtonClick(); });
    connect(
        SampleLayoutsButton, &QPushButton::clicked, this, [this] { SampleLayoutsButtonClick(); });

    LoadFormLayout(this);
    FTranslateHandler = MakeTranslateHandler([this](TTranslateType What) { OnTranslate(What); });
    RegisterTranslateHandler(FTranslateHandler);
    if (GetFormLanguage() == 0)
        OnTranslate(langBoth); // no language set yet: captions until the options apply them
}

TOptsForm::~TOptsForm()
{
    // The handler's lambda captures this dialog, so it must be unregistered before the object is
    // gone; a later language change would otherwise call into freed memory.
    SaveFormLayout(this);
    UnregisterTranslateHandler(FTranslateHandler);
}

void TOptsForm::buildGeneralPage(QWidget *Page)
{
    auto *layout = new QVBoxLayout(Page);
    layout->addWidget(named<QLabel>(Page, "FormLanguageCaption"));
    FormLanguageSelect = named<QComboBox>(Page, "FormLanguageSelect");
    layout->addWidget(FormLanguageSelect);
    layout->addWidget(named<QLabel>(Page, "DataLanguageCaption"));
    DataLanguageSelect = named<QComboBox>(Page, "DataLanguageSelect");
    layout->addWidget(DataLanguageSelect);
    // The item order is part of the stored format: SaveOptions writes the index, and languageId
    // maps 0 to German. Reordering the items would change the meaning of existing ini files.
    for (QComboBox *box : { FormLanguageSelect, DataLanguageSelect }) {
        box->addItems({ QStringLiteral("Deutsch (German)"), QStringLiteral("Englisch (English)") });
        box->setCurrentIndex(0);
    }
    CheckBoxSpellCheck = named<QCheckBox>(Page, "CheckBoxSpellCheck");
    // These initial states agree with the defaults in LoadOptions; auto-correction is left
    // unchecked for the same reason.
    CheckBoxSpellCheck->setChecked(true);
    CheckBoxAutoCorrect = named<QCheckBox>(Page, "CheckBoxAutoCorrect");
    layout->addSpacing(8);
    layout->addWidget(CheckBoxSpellCheck);
    layout->addWidget(CheckBoxAutoCorrect);
    layout->addSpacing(8);
    layout->addWidget(boldLabel(Page, "StartupLabel"));
    StartupUpdate = named<QCheckBox>(Page, "StartupUpdate");
    StartupUpdate->setChecked(true);
    layout->addWidget(StartupUpdate);
    layout->addStretch(1);
}

void TOptsForm::buildDatabasePage(QWidget *Page)
{
    auto *layout = new QVBoxLayout(Page);
    DatabaseRepairGroup = toolGroup(
        Page, "DatabaseRepairGroup", "DatabaseRepairInfo", DatabaseRepair, "DatabaseRepair");
    layout->addWidget(DatabaseRepairGroup);
    auto *info = named<QWidget>(Page, "DatabaseInfo");
    auto *infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->addWidget(boldLabel(info, "DatabaseCaption"), 0, Qt::AlignTop);
    DatabaseValue = wrappedLabel(info, "DatabaseValue");
    infoLayout->addWidget(DatabaseValue, 1);
    layout->addWidget(info);
    layout->addWidget(boldLabel(Page, "DatabaseToolsCaption"));
    DatabaseShrinkGroup = toolGroup(
        Page, "DatabaseShrinkGroup", "DatabaseShrinkInfo", DatabaseShrink, "DatabaseShrink");
    layout->addWidget(DatabaseShrinkGroup);
    layout->addWidget(boldLabel(Page, "SamplesLabel"));
    layout->addWidget(toolGroup(Page, "SampleLayoutsGroup", "SampleLayoutsLabel",
        SampleLayoutsButton, "SampleLayoutsButton"));
    layout->addWidget(toolGroup(Page, "SampleTemplatesGroup", "SampleTemplatesLabel",
        SampleTemplatesButton, "SampleTemplatesButton"));
    layout->addStretch(1);
}

void TOptsForm::OnTranslate(TTranslateType What)
{
    // A change of the data language alone does not affect the dialog's own captions.
    if (What == langData)
        return;
    setWindowTitle(ProgramText(TextId::ProgramTitle).trimmed());
    ApplyAdminTexts(this);
    for (QComboBox *box : { FormLanguageSelect, DataLanguageSelect }) {
        // Replacing the items keeps the selected index.
        box->setItemText(0, AdminText("LanguageGermanItem"));
        box->setItemText(1, AdminText("LanguageEnglishItem"));
    }
}

void TOptsForm::LoadOptions()
{
    // These values repeat the defaults passed to the ini reads below, so a missing file and a
    // missing key give the same result. Change both places together.
    if (ConfigFile.isEmpty() || !QFileInfo::exists(ConfigFile)) {
        FormLanguageSelect->setCurrentIndex(0);
        DataLanguageSelect->setCurrentIndex(0);
        CheckBoxSpellCheck->setChecked(true);
        CheckBoxAutoCorrect->setChecked(false);
        StartupUpdate->setChecked(true);
        return;
    }
    const platform::ini::TIniFile ini(ConfigFile);
    // Folds every stored number into a valid item index: 0 or a missing key gives 0, and 1 or a
    // stray 7 both give 1. The box therefore cannot end up without a selection.
    const auto index = [&](const char *key) {
        return ini.ReadInteger(General, QLatin1String(key), 0) == 0 ? 0 : 1;
    };
    FormLanguageSelect->setCurrentIndex(index("LanguageForm"));
    DataLanguageSelect->setCurrentIndex(index("LanguageData"));
    CheckBoxSpellCheck->setChecked(ini.ReadBool(General, QStringLiteral("SpellCheck"), true));
    CheckBoxAutoCorrect->setChecked(ini.ReadBool(General, QStringLiteral("AutoCorrect"), false));
    StartupUpdate->setChecked(ini.ReadBool(General, QStringLiteral("UpdateOnStart"), true));
}

void TOptsForm::SaveOptions()
{
    // Only these keys change; other sections written meanwhile by others are kept.
    platform::ini::TMemIniFile ini(ConfigFile);
    ini.WriteInteger(General, QStringLiteral("LanguageForm"), FormLanguageSelect->currentIndex());
    ini.WriteInteger(General, QStringLiteral("LanguageData"), DataLanguageSelect->currentIndex());
    ini.WriteBool(General, QStringLiteral("SpellCheck"), CheckBoxSpellCheck->isChecked());
    ini.WriteBool(General, QStringLiteral("AutoCorrect"), CheckBoxAutoCorrect->isChecked());
    ini.WriteBool(General, QStringLiteral("UpdateOnStart"), StartupUpdate->isChecked());
    ini.UpdateFile();
}

// DataLanguageChange has to run before ApplySpellchecker, which looks at whether the boxes are
// enabled. When called from ButtonAcceptClick the dialog is still visible, so the checker stays
// paused until done() applies the switches.
void TOptsForm::ApplyOptions()
{
    SetLanguages(languageId(FormLanguageSelect), languageId(DataLanguageSelect));
    DataLanguageChange();
    if (!isVisible())
        ApplySpellchecker();
}

void TOptsForm::ApplySpellchecker()
{
    if (!SpellCheckerOfMainWindow)
        return;
    // The enabled state counts as well as the tick. With English as the data language a ticked box
    // is disabled, so checking is off although the user's choice stays stored in the box.
    SpellCheckerOfMainWindow->CheckAsYouType
        = CheckBoxSpellCheck->isChecked() && CheckBoxSpellCheck->isEnabled();
    SpellCheckerOfMainWindow->AutoCorrect
        = CheckBoxAutoCorrect->isChecked() && CheckBoxAutoCorrect->isEnabled();
}

// Changes only the checker, not the boxes, so ApplySpellchecker can restore the switches from them
// afterwards.
void TOptsForm::PauseSpellChecker()
{
    if (!SpellCheckerOfMainWindow)
        return;
    SpellCheckerOfMainWindow->CheckAsYouType = false;
    SpellCheckerOfMainWindow->AutoCorrect = false;
}

int TOptsForm::ShowNormal()
{
    return exec();
}

// The database groups and the size are refreshed on each showing, because the open database may
// have changed since the last time. Without a database both groups are hidden and the value is
// cleared.
void TOptsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    PauseSpellChecker();
    const db::TDatabaseHandler *database = ChecklistDatabase.get();
    DatabaseRepairGroup->setVisible(database && database->CanRepairDatabase());
    DatabaseShrinkGroup->setVisible(database && database->CanShrinkDatabase());
    fillDatabaseValue();
    OnTranslate(langForm);
    DataLanguageChange();
}

// Both accept() and reject() end here. The base call hides the dialog first, then the checker
// resumes with whatever the boxes hold at that moment.
void TOptsForm::done(int result)
{
    QDialog::done(result);
    ApplySpellchecker();
}

// Spell checking is offered for German data only, and auto-correction additionally needs the spell
// check box ticked. Only the enabled state changes; the ticks survive a switch to English and back
// and are still saved.
void TOptsForm::DataLanguageChange()
{
    const bool german = DataLanguageSelect->currentIndex() == 0;
    CheckBoxSpellCheck->setEnabled(german);
    CheckBoxAutoCorrect->setEnabled(german && CheckBoxSpellCheck->isChecked());
}

void TOptsForm::fillDatabaseValue()
{
    db::TDatabaseHandler *database = ChecklistDatabase.get();
    if (!database) {
        DatabaseValue->clear();
        return;
    }
    // Gives the server label on one line and the size on the next, followed by " / " and the limit
    // when the database has one.
    QString text = database->ServerLabel() + QLatin1Char('\n')
        + db::FormatByteSize(database->DatabaseSize());
    if (database->HasSizeLimit())
        text += QStringLiteral(" / ") + db::FormatByteSize(database->SizeLimit());
    DatabaseValue->setText(text);
}

void TOptsForm::ButtonAcceptClick()
{
    // Saving comes first, so a failed write leaves the active languages unchanged. On an error the
    // dialog stays open with the user's entries, and accept() is reached only after both steps
    // succeed.
    try {
        SaveOptions();
        ApplyOptions();
    } catch (...) {
        synchronisation::ShowMessageBox(ProgramText(TextId::MsgSaveOptionsFailed),
            ProgramText(TextId::ProgramTitle).trimmed(), 2);
        return;
    }
    accept();
}

void TOptsForm::ButtonCancelClick()
{
    // Rereads the stored options to drop the edits. This has to happen before reject(), because
    // done() sets the spell checker from the boxes.
    LoadOptions();
    reject();
}

// An exception ends the tool at the point where it was raised, so later steps in the same lambda,
// such as a refresh, do not run. The exception text is read as UTF-8.
void TOptsForm::runTool(const std::function<void()> &Tool)
{
    try {
        Tool();
    } catch (const std::exception &e) {
        synchronisation::ShowMessageBox(
            QString::fromUtf8(e.what()), ProgramText(TextId::ProgramTitle).trimmed(), 2);
    }
}

void TOptsForm::DatabaseRepairClick()
{
    runTool([this] {
        if (ChecklistDatabase)
            ChecklistDatabase->RepairDatabase();
        // Repairing may change the file size, so the displayed value is read again once the repair
        // has returned.
        fillDatabaseValue();
    });
}

void TOptsForm::DatabaseShrinkClick()
{
    runTool([this] {
        if (ChecklistDatabase)
            ChecklistDatabase->ShrinkDatabase();
        fillDatabaseValue();
    });
}

void TOptsForm::SampleTemplatesButtonClick()
{
    runTool([] {
        CreateSampleData(true, true);
        // Calling an empty std::function would throw, hence the test. The trees are reloaded after
        // the data exists, and not at all if creating it failed.
        if (ReloadStructureTrees)
            ReloadStructureTrees();
    });
}

void TOptsForm::SampleLayoutsButtonClick()
{
    runTool([] {
        CreateSampleLayouts();
        if (LoadGlobalLayouts)
            LoadGlobalLayouts(true);
    });
}

// The pointer is stored before the dialog is consulted, since both methods below work on the
// stored one. Passing null simply detaches, as both then return early. Without a dialog the new
// checker keeps its own switches until ApplySpellchecker or PauseSpellChecker next runs.
void SetMainSpellChecker(platform::spelling::SpellChecker *Checker)
{
    SpellCheckerOfMainWindow = Checker;
    if (!OptsForm)
        return;
    if (OptsForm->isVisible())
        OptsForm->PauseSpellChecker();
    else
        OptsForm->ApplySpellchecker();
}

platform::spelling::SpellChecker *MainSpellChecker()
{
    return SpellCheckerOfMainWindow;
}

} // namespace checklists
