// Commands of the chosen source's menu that hand data to it or take it away: the transfer of
// the host's text modules to an app database, and removing a Dropbox account.
#include "sync/ui/SyncForm.h"

#include "platform/dialogs/DialogService.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncSQLiteStorage.h"
#include "sync/core/SyncStorage.h"
#include "sync/network/SyncSettingsTable.h"
#include "sync/ui/SyncTextProcess.h"
#include "sync/ui/SyncTreeLock.h"

namespace synchronisation {

using namespace platform::widgets;
using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;

// Both language buttons share one handler, which tells them apart by their Tag. A name that is not
// found is passed over, so the window also works without that button.
void TSyncForm::connectTexts()
{
    for (const char *name : { "btnTxtsDe", "btnTxtsEn" }) {
        if (auto *button = findChild<RibbonButton *>(QString::fromLatin1(name)))
            connect(button, &RibbonItem::Click, this, [this, button] {
                // The button travels in the capture because the handler reads the language from
                // it.
                guarded("btnTxtsDeClick", [this, button] { btnTxtsDeClick(button); });
            });
    }
    if (auto *remove = findChild<RibbonItem *>(QStringLiteral("btnDBRemove")))
        connect(remove, &RibbonItem::Click, this,
            [this] { guarded("btnDBRemoveClick", [this] { btnDBRemoveClick(); }); });
}

void TSyncForm::btnTxtsDeClick(QObject *Sender)
{
    TSyncStorage *other = FStorages->CurrentOtherStorage();
    // The cast also gives null when no source is chosen, so that case ends with the same message
    // as a source of another kind.
    if (!dynamic_cast<TSyncSQLiteStorage *>(other)) {
        platform::dialogs::DialogService()->ShowMessage(
            SyncText(sTransferTextsNotSupported), QString(), TMessageKind::None);
        return;
    }
    auto *button = qobject_cast<RibbonButton *>(Sender);
    // A set FTextProcess means a transfer is still running; a second click is dropped without a
    // message.
    if (!button || FTextProcess)
        return;
    const int language = button->Tag();
    // No is the default answer, and anything but Yes leaves the source untouched.
    if (platform::dialogs::DialogService()->Ask(SyncText(sTransferTextsConfirm),
            SyncText(sTransferTexts), { TDialogResult::Yes, TDialogResult::No }, TDialogResult::No,
            TMessageKind::Question)
        != TDialogResult::Yes)
        return;
    std::shared_ptr<TSyncTextProcess> process = CreateSyncTextProcess(other, language);
    if (!process) {
        platform::dialogs::DialogService()->ShowMessage(
            SyncText(sTransferTextsNotSupported), QString(), TMessageKind::None);
        return;
    }
    ShowPrg(SyncText(sTransferTextsRunning), QString());
    // The member is set before Start, so that TextsFinished finds the process there however early
    // its end is reported.
    FTextProcess = process;
    process->Start([this](TSyncTextProcess *Done) {
        guarded("TextsFinished", [this, Done] { TextsFinished(Done); });
    });
}

void TSyncForm::TextsFinished(TSyncTextProcess *Process)
{
    // The process is freed once its end is shown.
    std::shared_ptr<TSyncTextProcess> own;
    // The swap empties FTextProcess, which lets a new transfer begin, while own keeps the process
    // alive for the reads of FFailed and the counts below.
    if (FTextProcess.get() == Process)
        own.swap(FTextProcess);
    HideDlg();
    if (Process->FFailed) {
        platform::dialogs::DialogService()->ShowMessage(
            SyncText(sTransferTextsFailed), SyncText(sTransferTexts), TMessageKind::Error);
        return;
    }
    // With FCountTxt 12 and FCountCat 3, a text "#1 / #2" becomes "12 / 3".
    const QString text = SyncText(sTransferTextsDone)
                             .replace(QStringLiteral("#1"), QString::number(Process->FCountTxt))
                             .replace(QStringLiteral("#2"), QString::number(Process->FCountCat));
    platform::dialogs::DialogService()->ShowMessage(
        text, SyncText(sTransferTexts), TMessageKind::Information);
}

void TSyncForm::btnDBRemoveClick()
{
    // Storages must not be removed while the tree is locked or a storage is still loading.
    if (synchronisation::IsTreeLocked(true) || FStorages->IsLoadingStorage())
        return;
    TSyncStorage *other = FStorages->CurrentOtherStorage();
    if (!other || other->StorageType() != syncCloud)
        return;
    // The external side goes first (which frees the storage), then the account's data.
    TSyncAccountInfo *account = other->Account();
    FStorages->RemoveStorage(other);
    if (!account)
        return;
    // The guard hands the account to FreeAccount on leaving the method, thus after Delete has run
    // and also when Delete throws.
    const std::unique_ptr<TSyncAccountInfo, void (*)(TSyncAccountInfo *)> freed(
        account, &TSyncSettingsTable::FreeAccount);
    account->Delete();
}

} // namespace synchronisation
