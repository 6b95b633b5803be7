// The synchronisation run of the window: its start with the checks and the deletion
// question, the run page over the run's progress models, the run's events, cancelling and
// the way back to the data tree.
#include "sync/ui/SyncForm.h"

#include "platform/dialogs/DialogService.h"
#include "platform/widgets/Ribbon.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncFullProcess.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/ui/SyncTreeLock.h"
#include "sync/utils/SyncLog.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

namespace synchronisation {

namespace {

// A colour of the resource, stored as $00BBGGRR.
QColor resourceColour(std::uint32_t Value)
{
    // Red sits in the lowest byte, the reverse of the usual RRGGBB order: 4105706 is 0x3EA5EA,
    // which gives red 234, green 165 and blue 62.
    return QColor(int(Value & 0xFF), int((Value >> 8) & 0xFF), int((Value >> 16) & 0xFF));
}

using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;

} // namespace

bool TSyncForm::ShouldRefuseConnectionThreadSave()
{
    return SyncRunRegister::IsRunning();
}

// Creates the two progress models together with the widgets that display them. The models belong
// to the window and are reused: StartSync clears them for a new run instead of making new ones.
void TSyncForm::buildRunPage()
{
    FProgressTree = std::make_unique<TSyncProgressTree>();
    FProgressBar = std::make_unique<TSyncProgressBar>();
    auto *layout = new QVBoxLayout(syncPage());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FContent.PanelSyncHeader = new QFrame(syncPage());
    PanelSyncHeader()->setObjectName(QStringLiteral("PanelSyncHeader"));
    auto *header = new QHBoxLayout(PanelSyncHeader());
    auto *caption = new QLabel(PanelSyncHeader());
    caption->setObjectName(QStringLiteral("PanelSyncHeaderCaption"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    header->addWidget(caption);
    layout->addWidget(PanelSyncHeader());

    FContent.SyncProgressTree = new QTreeWidget(syncPage());
    SyncProgressTree()->setObjectName(QStringLiteral("SyncProgressTree"));
    SyncProgressTree()->setHeaderHidden(true);
    SyncProgressTree()->setColumnCount(1);
    SyncProgressTree()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SyncProgressTree()->setWordWrap(true);
    SyncProgressTree()->setUniformRowHeights(false);
    SyncProgressTree()->header()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(SyncProgressTree(), 1);

    FContent.SyncProgressBar = new QProgressBar(syncPage());
    SyncProgressBar()->setObjectName(QStringLiteral("SyncProgressBar"));
    SyncProgressBar()->setTextVisible(true);
    SyncProgressBar()->setAlignment(Qt::AlignCenter);
    // The two colours come out as #eaa53e on the left and #ffdca8 on the right.
    SyncProgressBar()->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid #a0a0a0; text-align: center; }"
                       "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, "
                       "y2:0, stop:0 %1, stop:1 %2); }")
            .arg(resourceColour(4105706).name(), resourceColour(11066623).name()));
    layout->addWidget(SyncProgressBar());

    FContent.PanelSyncFooter = new QFrame(syncPage());
    PanelSyncFooter()->setObjectName(QStringLiteral("PanelSyncFooter"));
    auto *footer = new QHBoxLayout(PanelSyncFooter());
    footer->addStretch(1);
    FContent.ButtonSync = new QPushButton(PanelSyncFooter());
    ButtonSync()->setObjectName(QStringLiteral("ButtonSync"));
    ButtonSync()->setFixedSize(150, 26);
    footer->addWidget(ButtonSync());
    layout->addWidget(PanelSyncFooter());
    connect(ButtonSync(), &QPushButton::clicked, this,
        [this] { guarded("ButtonSyncClick", [this] { ButtonSyncClick(); }); });

    // Created stopped: StartSync starts it once a process exists and OnProcessEvent stops it at
    // the end. The page thus polls the models ten times a second instead of reacting to each
    // change.
    FRunRefresh = new QTimer(this);
    FRunRefresh->setInterval(100);
    connect(FRunRefresh, &QTimer::timeout, this, [this] { RefreshRunPage(); });
}

// Copies the models into the widgets. It runs once before the process is created, then on each
// timer tick, and a last time after the end.
void TSyncForm::RefreshRunPage()
{
    if (auto *caption
        = PanelSyncHeader()->findChild<QLabel *>(QStringLiteral("PanelSyncHeaderCaption")))
        caption->setText(SyncText(sSyncRunning));
    // Nodes only ever join the tree during a run: each new one gets its item.
    const std::vector<std::pair<TSyncProgressNode *, int>> nodes = FProgressTree->Flatten();
    QTreeWidgetItem *last = nullptr;
    for (const auto &[node, depth] : nodes) {
        (void)depth;
        // A reference into the map: an unknown node gets a null entry here, and the assignment
        // below fills that same entry.
        QTreeWidgetItem *&item = FProgressItems[node];
        if (!item) {
            // Relies on parents coming before their children in the flattened list; a child whose
            // parent has no item yet would land at the top level. Nodes directly below the root
            // become top-level items, as the root itself is not shown.
            QTreeWidgetItem *parent = node->Parent() && node->Parent() != FProgressTree->Root()
                ? FProgressItems[node->Parent()]
                : nullptr;
            if (parent)
                item = new QTreeWidgetItem(parent);
            else
                item = new QTreeWidgetItem(SyncProgressTree());
            if (parent)
                parent->setExpanded(true);
            last = item;
        }
        item->setText(0, node->Text());
        item->setData(0, Qt::UserRole, node->StateIndex());
        // The run's states: 0 plain, 1 running, 2 done, 3 a note, 4 failed.
        const QStyle::StandardPixmap icons[]
            = { QStyle::SP_FileIcon, QStyle::SP_ArrowForward, QStyle::SP_DialogApplyButton,
                  QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxCritical };
        const int state = node->StateIndex();
        // A state outside 0 to 4 gets an empty icon instead of reading past the array.
        item->setIcon(0,
            state >= 0 && state < int(std::size(icons)) ? style()->standardIcon(icons[state])
                                                        : QIcon());
    }
    // Scrolls only when a node has joined, so that a user who scrolled back is not pulled down on
    // every tick.
    if (last)
        SyncProgressTree()->scrollToItem(last);
    // A maximum of 0, as at the start of a run, makes the Qt bar show a busy indicator instead of
    // a percentage.
    SyncProgressBar()->setMaximum(std::max(FProgressBar->Max, 0));
    // Set after the maximum, because QProgressBar ignores values outside its range; a position of
    // 12 with a maximum of 10 is shown as 10.
    SyncProgressBar()->setValue(std::min(FProgressBar->Position, SyncProgressBar()->maximum()));
    SyncProgressBar()->setFormat(FProgressBar->Text);
}

void TSyncForm::btnStartSyncClick()
{
    if (synchronisation::IsTreeLocked(true))
        return;
    TSyncTreeRoot *root = FStorages->CurrentTreeRoot();
    if (!root)
        return;
    // Selected deletions on either side need a confirmation. No is the default, and any answer
    // other than Yes ends the start before anything has changed.
    if (root->IsOrHasDeleteLocalSelects() || root->IsOrHasDeleteOtherSelects()) {
        const TDialogResult answer = platform::dialogs::DialogService()->Ask(
            SyncText(sConfirmDeletion), SyncText(sDeleteExternalData),
            { TDialogResult::Yes, TDialogResult::No }, TDialogResult::No, TMessageKind::Question);
        if (answer != TDialogResult::Yes)
            return;
    }
    StartSync(root);
}

// All checks come before BeginTreeUpdate, so their early returns have nothing to undo. From there
// on the tree stays locked for the whole run: a failed process creation releases it below, and a
// normal run releases it in OnProcessEvent.
void TSyncForm::StartSync(TSyncTreeRoot *Root)
{
    if (synchronisation::IsTreeLocked(true) || FStorages->IsLoadingStorage() || !Root)
        return;
    if (!FStorages->IsLocalStorageReady(false) || !FStorages->IsOtherStorageReady(false)) {
        platform::dialogs::DialogService()->ShowMessage(
            SyncText(sSyncNotLoaded), SyncText(sSyncNotPossible), TMessageKind::Warning);
        return;
    }
    // The other storage may refuse the start; no message is shown from here in that case.
    if (!FStorages->CurrentOtherStorage()->CanStartSync())
        return;
    if (!Root->IsOrHasToLocalSelected() && !Root->IsOrHasToOtherSelected()) {
        platform::dialogs::DialogService()->ShowMessage(SyncText(sSyncNothingSelected),
            SyncText(sSyncCancelledTitle), TMessageKind::Information);
        return;
    }
    BeginTreeUpdate();
    // Notes that this run still owes one EndTreeUpdate; whoever settles it clears the flag first.
    FRunLock = true;
    ClearSelectedTreeData();
    Root->ResetFailed();
    FShow = vcSync;
    bookTab()->SetTabVisible(false);
    SyncRibbonMenu()->SetActiveTab(nullptr);
    ShowViewPage();
    SyncProgressTree()->clear();
    // Goes together with the clearing of the widget and the model: the map's keys are nodes of the
    // old run and its values are items that clear() has just deleted.
    FProgressItems.clear();
    FProgressTree->Clear();
    FProgressBar->Max = 0;
    FProgressBar->Position = 0;
    FProgressBar->Text = SyncText(sSyncStarting);
    ButtonSync()->setText(SyncText(sCancel));
    // Puts the starting text on the page before the process is created.
    RefreshRunPage();
    try {
        // The process gets plain pointers to the models, so the window must keep both alive while
        // it runs.
        FProcess = TAppContext::GetProcess(
            Root,
            [this](std::int32_t State) {
                guarded("OnProcessEvent", [this, State] { OnProcessEvent(State); });
            },
            FProgressBar.get(), FProgressTree.get());
    } catch (...) {
        // No run: the window goes back to the tree with the lock released.
        FRunLock = false;
        EndTreeUpdate();
        HideRibbonlessDlg();
        throw;
    }
    // Needed from the second run on, as the OK click that left the previous run page disabled the
    // button.
    ButtonSync()->setEnabled(true);
    FRunRefresh->start();
}

// State 1 blocks the button, state 2 ends the run, and other values are ignored. The end runs in
// separately caught steps, so that a failing status refresh cannot keep the tree locked or leave
// the page without its OK button.
void TSyncForm::OnProcessEvent(int State)
{
    if (State == 1) {
        ButtonSync()->setEnabled(false);
        return;
    }
    if (State != 2)
        return;
    try {
        if (TSyncTreeRoot *root = FStorages->CurrentTreeRoot())
            root->RefreshStatus(true);
    } catch (...) {
    }
    try {
        if (FRunLock) {
            // Cleared before the call, so a repeated end event cannot release the lock a second
            // time.
            FRunLock = false;
            EndTreeUpdate();
        }
    } catch (...) {
    }
    // With the pointer null, the next click on the button leaves the page instead of cancelling.
    FProcess = nullptr;
    FRunRefresh->stop();
    // One more refresh after the timer has stopped picks up what changed since the last tick, up
    // to 100 milliseconds earlier.
    RefreshRunPage();
    ButtonSync()->setText(QStringLiteral("OK"));
    ButtonSync()->setEnabled(true);
}

// One button with two meanings, told apart by FProcess: it cancels while a process is set and
// otherwise returns to the tree.
void TSyncForm::ButtonSyncClick()
{
    // Disabled first, so that a second click cannot send another cancel request.
    ButtonSync()->setEnabled(false);
    if (FProcess) {
        // Enabled again when the run reports its end.
        FProcess->Cancel(false, QString());
        return;
    }
    HideRibbonlessDlg();
    // Without another storage there is no counterpart to synchronise with, so the first steps are
    // shown.
    if (!FStorages->CurrentOtherStorage())
        SetFirstSteps(true);
}

} // namespace synchronisation
