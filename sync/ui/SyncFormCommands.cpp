// The commands of the window's data tab: the menus of the chosen source, the selection and
// the deletion, reloading, closing a file, selecting and marking rows, the find lists.
#include "sync/ui/SyncForm.h"

#include "platform/dialogs/DialogService.h"
#include "platform/widgets/Ribbon.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/network/SyncLanIOHandler.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/CompareView.h"
#include "sync/ui/RecordCompare.h"
#include "sync/ui/SyncFindPage.h"
#include "sync/ui/SyncTreeClick.h"
#include "sync/ui/SyncTreeLock.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace synchronisation {

using namespace platform::widgets;

namespace {

// Looks the child up by its object name on each call, so a renamed ribbon entry breaks only at run
// time. findChild gives null when no child has that name or its type is not T: connectCommands
// tests for this, while the popup handlers use the result at once and so need their entries to
// exist.
template <class T> T *item(TSyncForm &Form, const char *Name)
{
    return Form.findChild<T *>(QString::fromLatin1(Name));
}

// Row types of the diary's books, reports and minutes (2014 and 2017 forms).
constexpr int BookType = 10001;
// Second choice after BookType: nearestRow and btnDeletePopup ask for this type only when no row
// of type 10001 is found. FormReportType stands in the same relation to ReportType.
constexpr int FormBookType = 10400;
constexpr int ReportType = 10100;
constexpr int FormReportType = 10401;
constexpr int MinutesType2014 = 10201;
constexpr int MinutesType2017 = 10210;

// The minutes the delete command takes: the 2014 form up to year version 2016.
int minutesType()
{
    // With YearVersion 2016 this gives 10201, with 2017 it gives 10210. The delete menu and the
    // delete command both ask here, so they agree on the type.
    return TAppContext::YearVersion <= 2016 ? MinutesType2014 : MinutesType2017;
}

} // namespace

// Wires the ribbon to the handlers, each run through guarded with a caption naming the command. To
// be called once per window: connections to lambdas are not made unique, so a second call would
// run each command twice per click.
void TSyncForm::connectCommands()
{
    // Skips an entry that is null, so a ribbon without it still gets the others wired. Caption is
    // kept as a bare pointer until the click, so it has to be a string literal or something that
    // lives as long as the window.
    const auto on = [this](RibbonItem *Item, const char *Caption, void (TSyncForm::*Handler)()) {
        if (!Item)
            return;
        connect(Item, &RibbonItem::Click, this, [this, Caption, Handler] {
            guarded(Caption, [this, Handler] { (this->*Handler)(); });
        });
    };
    connect(btnCfg(), &RibbonSubMenu::Popup, this,
        [this] { guarded("btnCfgPopup", [this] { btnCfgPopup(); }); });
    connect(btnSelect(), &RibbonSubMenu::Popup, this,
        [this] { guarded("btnSelectPopup", [this] { btnSelectPopup(); }); });
    connect(btnDelete(), &RibbonSubMenu::Popup, this,
        [this] { guarded("btnDeletePopup", [this] { btnDeletePopup(); }); });
    on(btnStart(), "btnStartSyncClick", &TSyncForm::btnStartSyncClick);
    on(item<RibbonItem>(*this, "btnCloseFile"), "btnCloseFileClick", &TSyncForm::btnCloseFileClick);
    on(item<RibbonItem>(*this, "btnUpdLocal"), "btnUpdLocalClick", &TSyncForm::btnUpdLocalClick);
    on(item<RibbonItem>(*this, "btnUpdOther"), "btnUpdOtherClick", &TSyncForm::btnUpdOtherClick);
    on(item<RibbonItem>(*this, "btnSelSub"), "btnSelSubClick", &TSyncForm::btnSelSubClick);
    on(item<RibbonItem>(*this, "btnUnselSub"), "btnUnselSubClick", &TSyncForm::btnUnselSubClick);
    on(item<RibbonItem>(*this, "btnSelAll"), "btnSelAllClick", &TSyncForm::btnSelAllClick);
    on(item<RibbonItem>(*this, "btnUnselAll"), "btnUnselAllClick", &TSyncForm::btnUnselAllClick);
    on(btnInfoToggle(), "btnInfoToggleClick", &TSyncForm::btnInfoToggleClick);
    on(btnCompare(), "btnCompareClick", &TSyncForm::btnCompareClick);
    on(btnServerReg(), "btnServerRegClick", &TSyncForm::btnServerRegClick);
    int target = 0;
    // The position in this list is the Target that btnDelClick switches on: 0 the selected row, 1
    // the report, 2 the minutes, 3 the book. Reordering the names means changing that switch too.
    for (const char *name : { "btnDelItm", "btnDelBer", "btnDelPrt", "btnDelBok" }) {
        if (RibbonItem *del = item<RibbonItem>(*this, name))
            connect(del, &RibbonItem::Click, this, [this, target] {
                guarded("btnDelClick", [this, target] { btnDelClick(target); });
            });
        // Counted even when the button was not found, so the later ones keep their numbers:
        // without btnDelPrt, btnDelBok still sends 3.
        ++target;
    }
    const std::pair<const char *, TSyncFindType> finds[]
        = { { "btnFindKonflikte", syncFindKonflikte }, { "btnFindDeleted", syncFindLocalDeleted },
              { "btnFindOtherDeleted", syncFindOtherDeleted },
              { "btnFindUnsupported", syncFindUnsupported } };
    for (const auto &[name, kind] : finds) {
        // The kind is copied into the handler, since the table is gone by the time of the click.
        // The tree root is read at the click instead, so the search runs on the tree current then.
        if (RibbonItem *find = item<RibbonItem>(*this, name))
            connect(find, &RibbonItem::Click, this, [this, kind] {
                guarded("ShowFindDataPanel",
                    [this, kind] { ShowFindDataPanel(kind, FStorages->CurrentTreeRoot()); });
            });
    }
}

// The view changes only when FillFindList returns true; without a root or with a false result the
// present page and ribbon tab stay as they are.
void TSyncForm::ShowFindDataPanel(TSyncFindType Kind, TSyncTreeData *Root)
{
    if (Root && findPageList()->FillFindList(Kind, Root)) {
        FShow = vcFind;
        bookTab()->SetTabVisible(false);
        SyncRibbonMenu()->SetActiveTab(nullptr);
        ShowViewPage();
    }
}

void TSyncForm::btnCompareClick()
{
    if (CanInteract())
        ShowComparePanel(SelectedTreeData());
    else
        platform::dialogs::DialogService()->ShowMessage(
            SyncText(sAppBusy), QString(), platform::dialogs::TMessageKind::None);
}

// Starts the loading and returns before the records are shown; the callback finishes the work.
// With no row, no compare object or one that is still busy, nothing happens and no message
// appears.
void TSyncForm::ShowComparePanel(TSyncTreeData *Row)
{
    if (!Row || !FRecordCompare || FRecordCompare->IsBusy())
        return;
    LoadingBar()->setProperty("marquee", true);
    FMarquee->start();
    ShowMsg(SyncText(sLoadingData), QString(), true);
    // Whatever the outcome, the callback first enables the ribbon and stops the progress bar. Then
    // exactly one of three ends follows: closing the window, showing the records, or reporting the
    // error.
    FRecordCompare->ShowCompare(Row, [this](bool Success) {
        SyncRibbonMenu()->setEnabled(true);
        FMarquee->stop();
        LoadingBar()->setProperty("marquee", false);
        LoadingBar()->setValue(0);
        // Asked to close meanwhile: the window closes instead of showing the records, unless
        // a storage still loads (its end closes it).
        if (FWansClose) {
            FRecordCompare->ClearCompare();
            if (!IsTreeLocked() && !FStorages->IsLoadingStorage())
                closeAsAsked();
            return;
        }
        if (Success) {
            FShow = vcComp;
            bookTab()->SetTabVisible(false);
            SyncRibbonMenu()->SetActiveTab(nullptr);
            ShowViewPage();
            ButtonCompSve()->setEnabled(true);
            ButtonComp()->setEnabled(true);
            CompareView()->setEnabled(true);
            return;
        }
        // FShow is left untouched on failure, so the view from before the attempt stays current
        // once the message is answered and the dialog hidden.
        platform::dialogs::DialogService()->ShowMessage(FRecordCompare->LastErrorText(),
            SyncText(sCompare) + QStringLiteral(" - ") + SyncText(sLoadingData),
            platform::dialogs::TMessageKind::Error);
        HideDlg();
    });
}

// Sender decides between saving and discarding: only the ButtonCompSve button, with a row being
// compared, saves. Any other sender, null included, drops the compared records.
void TSyncForm::HideComparePanel(QObject *Sender)
{
    // Disabled before the save starts, so the buttons cannot be pressed a second time while it
    // runs. ShowComparePanel enables all three again after the next successful load.
    CompareView()->setEnabled(false);
    ButtonCompSve()->setEnabled(false);
    ButtonComp()->setEnabled(false);
    HideRibbonlessDlg();
    if (!FRecordCompare)
        return;
    if (Sender != ButtonCompSve() || !FRecordCompare->CompareRow()) {
        FRecordCompare->ClearCompare();
        return;
    }
    LoadingBar()->setProperty("marquee", true);
    FMarquee->start();
    ShowMsg(SyncText(sSavingData), QString(), true);
    // The records are cleared in the callback and not right after this call, because the save
    // reports back later through it.
    FRecordCompare->SaveCompare([this](bool Success) {
        FMarquee->stop();
        LoadingBar()->setProperty("marquee", false);
        LoadingBar()->setValue(0);
        FRecordCompare->ClearCompare();
        HideDlg();
        if (!Success)
            platform::dialogs::DialogService()->ShowMessage(FRecordCompare->LastErrorText(),
                SyncText(sCompare) + QStringLiteral(" - ") + SyncText(sSavingData),
                platform::dialogs::TMessageKind::Error);
        // Asked to close meanwhile: after the save (and its failure told) the window closes.
        if (FWansClose && !IsTreeLocked() && !FStorages->IsLoadingStorage())
            closeAsAsked();
    });
}

// Sets up the menu each time it opens, from the storage current at that moment. Without another
// storage the entries keep their last state.
void TSyncForm::btnCfgPopup()
{
    TSyncStorage *other = FStorages->CurrentOtherStorage();
    if (!other)
        return;
    auto *closeFile = item<RibbonItem>(*this, "btnCloseFile");
    auto *removeAccount = item<RibbonItem>(*this, "btnDBRemove");
    // By the storage's file access, or its type where it has none of its own.
    const bool network = other->StorageType() == syncNetwork
        || dynamic_cast<TSyncLanIOHandler *>(other->IOHandler()) != nullptr;
    const bool cloud = other->StorageType() == syncCloud;
    const bool file = other->StorageType() == syncFile || other->StorageType() == syncBackup
        || dynamic_cast<TSyncHddIOHandler *>(other->IOHandler()) != nullptr;
    // Network outranks cloud, and cloud outranks file, so at most one of the two entries shows. A
    // storage of type syncFile with a LAN handler counts as both network and file, and gets
    // neither.
    closeFile->SetVisible(!network && !cloud && file);
    removeAccount->SetVisible(!network && cloud);
    const bool locked = IsTreeLocked();
    const bool busy = locked || FStorages->IsLoadingStorage();
    closeFile->SetEnabled(!busy);
    removeAccount->SetEnabled(!busy);
    // The two reload entries use the tree lock and the readiness of their own storage, not the
    // busy flag above, so one can be enabled while the other is not.
    item<RibbonItem>(*this, "btnUpdLocal")
        ->SetEnabled(!locked && FStorages->IsLocalStorageReady(true));
    item<RibbonItem>(*this, "btnUpdOther")
        ->SetEnabled(!locked && FStorages->IsOtherStorageReady(true));
}

// Hides six entries on each opening whatever the state, then enables or disables the find and
// select-all entries together.
void TSyncForm::btnSelectPopup()
{
    for (const char *name :
        { "sepSelBt", "btnSelBt", "btnUnselBt", "sepSelSub", "btnSelToLocal", "btnSelToOther" })
        item<RibbonItem>(*this, name)->SetVisible(false);
    // The qualified name calls the namespace's function, even where the class has a member of the
    // same name that would otherwise be found first.
    const bool usable = FStorages->IsOtherStorageReady(false)
        && !synchronisation::IsTreeLocked(false) && !FStorages->IsLoadingStorage();
    for (const char *name : { "btnFindKonflikte", "btnFindDeleted", "sepFind", "sepSelAll",
             "btnSelAll", "btnUnselAll" })
        item<RibbonItem>(*this, name)->SetEnabled(usable);
}

// The order of Types outranks nearness: for { ReportType, FormReportType } a 10100 row found by
// GetParent wins even if a 10401 row lies closer. Gives null without a selection or a match.
TSyncTreeData *TSyncForm::nearestRow(std::initializer_list<int> Types) const
{
    TSyncTreeData *row = SelectedTreeData();
    if (!row)
        return nullptr;
    for (int type : Types) {
        if (TSyncTreeData *found = row->GetParent(type, true, false))
            return found;
    }
    return nullptr;
}

// All four flags start false, so with no selection, a locked tree or a storage not ready or still
// loading, the book entry is disabled and the other three are hidden.
void TSyncForm::btnDeletePopup()
{
    bool book = false, report = false, minutes = false, single = false;
    TSyncTreeData *row = SelectedTreeData();
    if (FStorages->IsOtherStorageReady(false) && row && !synchronisation::IsTreeLocked(false)
        && !FStorages->IsLoadingStorage()) {
        const auto supports = [](TSyncTreeData *Row) { return Row && Row->SupportsDelete(); };
        // The form type counts only if no BookType row exists. A 10001 row that refuses deletion
        // therefore gives false even with a 10400 row that allows it, matching the row btnDelClick
        // would pick.
        book = supports(nearestRow({ BookType }))
            || (!nearestRow({ BookType }) && supports(nearestRow({ FormBookType })));
        report = supports(nearestRow({ ReportType }))
            || (!nearestRow({ ReportType }) && supports(nearestRow({ FormReportType })));
        // The menu offers the minutes the command takes.
        minutes = supports(nearestRow({ minutesType() }));
        // A row without DataInfo counts as type 0, which is none of the types excluded below, so
        // SupportsDelete alone decides on its single entry.
        const int own = row->DataInfo() ? row->TypeID() : 0;
        // Rows of the listed types are kept out of the single entry: a selected 10100 row, for
        // example, is offered through the report entry instead.
        single = own != BookType && own != ReportType && own != MinutesType2014
            && own != MinutesType2017 && own != FormBookType && row->SupportsDelete();
    }
    item<RibbonItem>(*this, "btnDelBok")->SetEnabled(book);
    item<RibbonItem>(*this, "btnDelBer")->SetVisible(report);
    item<RibbonItem>(*this, "btnDelPrt")->SetVisible(minutes);
    item<RibbonItem>(*this, "btnDelItm")->SetVisible(single);
}

// Checks selection, lock and loading again, since the state can change between opening the menu
// and the click. Target comes from the button order in connectCommands; if no row of the wanted
// type is found, nothing is deleted.
void TSyncForm::btnDelClick(int Target)
{
    if (!SelectedTreeData() || synchronisation::IsTreeLocked(true) || FStorages->IsLoadingStorage())
        return;
    TSyncTreeData *row = nullptr;
    switch (Target) {
    case 0:
        row = SelectedTreeData();
        break;
    case 1:
        row = nearestRow({ ReportType, FormReportType });
        break;
    case 2:
        row = nearestRow({ minutesType() });
        break;
    default:
        row = nearestRow({ BookType, FormBookType });
        break;
    }
    if (row)
        DeleteOtherForSync(row);
}

void TSyncForm::btnCloseFileClick()
{
    if (synchronisation::IsTreeLocked(true) || FStorages->IsLoadingStorage())
        return;
    FStorages->RemoveStorage(FStorages->CurrentOtherStorage());
}

// A compare worker uses both storages as a locked tree does: no reload meanwhile.
void TSyncForm::btnUpdLocalClick()
{
    // The lock is tested before the storage is asked whether it is ready, and a refusal is
    // signalled by a beep rather than a message.
    if (IsTreeLocked()) {
        platform::dialogs::DialogService()->Beep();
        return;
    }
    if (FStorages->IsLocalStorageReady(true))
        FStorages->UpdateStorage(FStorages->CurrentLocalStorage());
}

void TSyncForm::btnUpdOtherClick()
{
    if (IsTreeLocked()) {
        platform::dialogs::DialogService()->Beep();
        return;
    }
    if (FStorages->IsOtherStorageReady(true))
        FStorages->UpdateStorage(FStorages->CurrentOtherStorage());
}

void TSyncForm::btnSelSubClick()
{
    if (TSyncTreeData *row = SelectedTreeData())
        SelectForSync(row, syncToAuto);
}

void TSyncForm::btnUnselSubClick()
{
    if (TSyncTreeData *row = SelectedTreeData())
        UnselectForSync(row, syncToAuto);
}

void TSyncForm::btnSelAllClick()
{
    TSyncTreeRoot *root = FStorages->CurrentTreeRoot();
    if (!root)
        return;
    // Selection starts at the first child of type SelectRootTypeID, not at the root itself;
    // without such a child nothing is selected.
    if (TSyncTreeData *top = root->GetFirstChild(TAppContext::SelectRootTypeID, 0, false))
        SelectForSync(top, syncToAuto);
}

void TSyncForm::btnUnselAllClick()
{
    // Unlike selecting all, this starts at the root itself, so it does not depend on a
    // SelectRootTypeID child being present.
    if (TSyncTreeRoot *root = FStorages->CurrentTreeRoot())
        UnselectForSync(root, syncToAuto);
}

void TSyncForm::btnInfoToggleClick()
{
    if (TSyncTreeData *row = SelectedTreeData())
        ShowTreeDataInfo(row);
}

} // namespace synchronisation
