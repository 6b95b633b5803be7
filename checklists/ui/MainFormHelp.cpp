// The main window's help tab: the about box, the updater, the support programs, the two
// documents and the maker's web pages.

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/InfoForm.h"
#include "checklists/ui/LinkForm.h"
#include "checklists/ui/MainForm.h"
#include "platform/dialogs/DialogService.h"
#include "platform/widgets/Ribbon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The maker's web pages; set at configuration time.
#ifndef ZOK_URL_UPDATE_NEWS
#define ZOK_URL_UPDATE_NEWS "https://www.tarrow-software.example/pellix/neuigkeiten"
#endif
#ifndef ZOK_URL_SUPPORT_REQUEST
#define ZOK_URL_SUPPORT_REQUEST "https://www.tarrow-software.example/support/pellix-einzelplatz"
#endif
#ifndef ZOK_URL_FEEDBACK
#define ZOK_URL_FEEDBACK "https://www.tarrow-software.example/ideen/pellix-einzelplatz"
#endif
#ifndef ZOK_URL_PRODUCT
#define ZOK_URL_PRODUCT "https://www.tarrow-software.example/pellix"
#endif
#ifndef ZOK_URL_ONLINE_HELP
#define ZOK_URL_ONLINE_HELP "https://www.tarrow-software.example/hilfe/pellix/2022"
#endif

namespace checklists {

using platform::dialogs::DialogService;
using platform::dialogs::TMessageKind;

// Runs Action and hands any std::exception to ApplyError, with its what() text read as UTF-8.
// Other exception types pass through. Slots that call throwing page code go through here, because
// an exception must not escape into the Qt event loop.
void TMainForm::runGuarded(const std::function<void()> &Action)
{
    try {
        Action();
    } catch (const std::exception &error) {
        ApplyError(error, QString::fromUtf8(error.what()));
    }
}

// Created on first use and kept as a child of the main window, so later calls return the same
// dialog. Code that must not create it tests FLinkForm directly, as OpenStrukture does.
TLinkForm *TMainForm::LinkForm()
{
    if (!FLinkForm)
        FLinkForm = new TLinkForm(this);
    return FLinkForm;
}

TInfoForm *TMainForm::InfoForm()
{
    if (!FInfoForm)
        FInfoForm = new TInfoForm(this);
    return FInfoForm;
}

// Returns false without a message when no update folder is set or the program is not a regular
// file there; true means that the start was requested.
bool TMainForm::StartUpdater(const QString &Mode)
{
    // An empty UpdatePath would make this a path relative to the working directory, which is why
    // the test below checks the folder as well as the file.
    const QString updater = QDir(UpdatePath).filePath(QStringLiteral("ZokUpdate"));
    if (UpdatePath.isEmpty() || !QFileInfo(updater).isFile())
        return false;
    // Language 1033 gives "English"; any other form language gives "German".
    const QString language
        = GetFormLanguage() == 1033 ? QStringLiteral("English") : QStringLiteral("German");
    // The updater's arguments are positional: this application's path, the mode, then the
    // language.
    DialogService()->StartProgram(
        updater, { QCoreApplication::applicationFilePath(), Mode, language });
    return true;
}

// File is resolved against ProgramPath. If it is not a regular file there, the text Missing is
// shown as a warning and nothing is started.
void TMainForm::StartHelpProgram(const QString &File, TextId Missing)
{
    const QString program = QDir(ProgramPath).filePath(File);
    if (!QFileInfo(program).isFile()) {
        DialogService()->ShowMessage(ProgramText(Missing), windowTitle(), TMessageKind::Warning);
        return;
    }
    DialogService()->StartProgram(program, {});
}

// Works like StartHelpProgram but resolves File against DataPath and passes it to OpenDocument.
// File may contain a subfolder, as "Hilfe/HB_Pellix.pdf" does.
void TMainForm::OpenHelpDocument(const QString &File, TextId Missing)
{
    const QString document = QDir(DataPath).filePath(File);
    if (!QFileInfo(document).isFile()) {
        DialogService()->ShowMessage(ProgramText(Missing), windowTitle(), TMessageKind::Warning);
        return;
    }
    DialogService()->OpenDocument(document);
}

void TMainForm::HelpButtonClick(platform::widgets::RibbonItem *Item)
{
    // The tags link the ribbon items to these cases, so a renumbered item needs its case changed
    // too. An unknown tag does nothing.
    switch (Item->Tag()) {
    case 0:
        InfoForm()->exec();
        break;
    case 1:
        StartHelpProgram(QStringLiteral("TeamViewerQS_de.exe"), TextId::MsgSupportModuleMissing);
        break;
    case 2:
        StartUpdater(QStringLiteral("MenuAufruf"));
        break;
    case 3:
        DialogService()->OpenDocument(QStringLiteral(ZOK_URL_UPDATE_NEWS));
        break;
    case 4:
        DialogService()->OpenDocument(QStringLiteral(ZOK_URL_SUPPORT_REQUEST));
        break;
    case 5:
        StartHelpProgram(QStringLiteral("Helpdock.exe"), TextId::MsgHelpdockMissing);
        break;
    case 6:
        DialogService()->OpenDocument(QStringLiteral(ZOK_URL_FEEDBACK));
        break;
    case 7:
        DialogService()->OpenDocument(QStringLiteral(ZOK_URL_PRODUCT));
        break;
    case 8:
        OpenHelpDocument(QStringLiteral("Bestellschein.pdf"), TextId::MsgOrderFormMissing);
        break;
    case 9:
        DialogService()->OpenDocument(QStringLiteral(ZOK_URL_ONLINE_HELP));
        break;
    case 10:
        OpenHelpDocument(QStringLiteral("Hilfe/HB_Pellix.pdf"), TextId::MsgManualMissing);
        break;
    default:
        break;
    }
}

} // namespace checklists
