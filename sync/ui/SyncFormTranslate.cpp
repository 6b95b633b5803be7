// The texts of the synchronisation window in the current language.
#include "sync/ui/SyncForm.h"

#include "platform/widgets/Ribbon.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncStorage.h"
#include "sync/texts/SyncTextSetters.h"
#include "sync/ui/SyncCompareTree.h"
#include "sync/ui/SyncFormLegend.h"
#include "sync/utils/SyncLog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHash>
#include <QLabel>

namespace synchronisation {

using namespace platform::widgets;

namespace {

// Ties the object name of a control to the key of its text. Rows are plain data, so a new control
// needs just a row here and no code, provided setText knows its kind.
struct TextRow
{
    // Must equal the control's objectName exactly, including case; a row whose name is not found
    // has no effect.
    const char *control;
    TSyncTextKey key;
};

// Controls and their rows, in the order they are set.
const TextRow ControlTexts[] = {
    { "cxLabel11", sDeleteKeepsDesktopData },
    { "cxLabel19", sHelpWhere },
    { "cxLabel13", sHelpPath },
    { "Label10", sStep1 },
    { "Label11", sStep2 },
    { "Label9", sStep3 },
    { "Label16", sMoreHintsAt },
    { "Label18", sIPAndPort },
    { "cxLabel1", sHelpUsbTitle },
    { "cxLabel2", sHelpSourceTitle },
    { "LabelHelpDropbox", sHelpDropboxTitle },
    { "LabelHelpSyncFile", sHelpMailTitle },
    { "cxLabel6", sHelpNetworkTitle },
    { "cxLabel16", sHelpSelectTitle },
    { "cxLabel3", sHelpContactsTitle },
    { "cxLabel4", sHelpStartTitle },
    { "btnHelp", sHelp },
    { "HowToCaption", sHelpHowTitle },
    { "TabLegend", sLegend },
    { "TabOptions", sOptions },
    { "AutoName", sOptDuplicateNumbers },
    { "AutoSortCaption", sOptSortReports },
    { "AutoReload", sOptAutoReload },
    { "EasyView", sOptEasyView },
    { "FindConflicts", sOptFindConflicts },
    { "JitLoading", sOptJitLoading },
    { "USBApple", sOptAppleSupport },
    { "USBDroid", sOptDroidSupport },
    { "barSources", sExternalSource },
    { "NteNoDevices", sNoDeviceFound },
    { "btnCfg", sSelectedSource },
    { "BtnSelectFile", sSelectFile },
    { "btnCloseFile", sCloseFile },
    { "BtnAddDropbox", sAddDropboxAccount },
    { "btnCompare", sCompareRecords },
    { "HelpLinkComp", sHelpCompareTitle },
    { "LabelCompReadonly", sCompareReadOnlyNote },
    { "LabelLocal", sLocalRecord },
    { "LabelOther", sExternalRecord },
    { "MemoSve", sApply },
    { "MemoAbr", sCancel },
    { "ButtonCompSve", sSave },
    { "ButtonComp", sClose },
    { "btnDBRemove", sRemoveDropboxAccount },
    { "btnDelBer", sCurrentReport },
    { "btnDelBok", sCurrentBook },
    { "btnDelete", sDelete },
    { "btnDelItm", sMarkedItem },
    { "btnDelPrt", sCurrentMinutes },
    { "btnFindDeleted", sListLocalDeleted },
    { "btnFindUnsupported", sListNotSupported },
    { "btnFindOtherDeleted", sListExternalDeleted },
    { "btnFindKonflikte", sListConflicts },
    { "btnInfoToggle", sShowInfoBox },
    { "btnSelAll", sAutoSelect },
    { "btnSelBt", sAutoSelect },
    { "btnSelect", sSelect },
    { "btnSelSub", sAutoSelect },
    { "btnServerReg", sSetupSyncServer },
    { "btnStart", sStartSync },
    { "btnUnselAll", sClearSelection },
    { "btnUnselBt", sClearSelection },
    { "btnUnselSub", sClearSelection },
    { "btnUpdLocal", sLocalData },
    { "btnUpdOther", sExternalData },
    { "dxBarStatic1", sNetworkStatus },
    { "sepDelSub", sDeleteExternalData },
    { "sepFind", sFindSpecialData },
    { "sepRefresh", sRefreshView },
    { "sepSelBt", sMarkedBook },
    { "sepSelSub", sMarkedRecord },
    { "WinClose", sCloseWindow },
    { "iTunesWarningCap", sAppleUsb },
    { "iTunesWarningVal", sITunesStoreWarning },
    { "iTunesWarningLnk", sHelpITunesDownload },
    { "RemoteWarningCap", sRemoteUsb },
    { "RemoteWarningVal", sRemoteUsbHint },
    { "RemoteWarningLnk", sMore },
    { "PanelSyncHeaderCaption", sSyncRunning },
    { "LabelLocal", sLocalRecord },
    { "LabelOther", sExternalRecord },
    { "MemoSve", sApply },
    { "MemoAbr", sCancel },
    { "ButtonCompSve", sSave },
    { "ButtonComp", sClose },
};

// Like TextRow, but for the hover tip of a ribbon item, which has a header and a description. An
// item can stand in both tables, as btnDelete does: one sets its caption, the other its tip.
struct ScreenTipRow
{
    const char *item;
    TSyncTextKey header;
    TSyncTextKey description;
};

// Names here have to belong to a RibbonItem; the loop in translate passes over other kinds of
// object.
const ScreenTipRow ScreenTips[] = {
    { "btnDelete", sDeleteData, sDeleteDataTip },
    { "BtnSource", sExternalSource, sExternalSourceTip },
    { "btnCfg", sSelectedSource, sSelectedSourceTip },
    { "btnStart", sStartSync, sStartSyncTip },
    { "btnSelect", sSelect, sAutoSelectTip },
    { "btnInfoToggle", sShowInfoWindow, sShowInfoWindowTip },
    { "btnCompare", sCompare, sCompareTip },
    { "btnCloseFile", sCloseFile, sCloseFileTip },
    { "WinClose", sCloseWindow, sCloseWindowTip },
    { "btnUpdLocal", sRefresh, sRefreshLocalTip },
    { "btnUpdOther", sRefresh, sRefreshExternalTip },
};

// One text on whatever kind of control carries the name; an empty text changes nothing.
void setText(QObject *control, const QString &text)
{
    // Null is an ordinary case here: the name lookup in translate gives null for a control that
    // does not exist.
    if (!control || text.isEmpty())
        return;
    // The first matching cast decides which setter is used. An object of none of these kinds keeps
    // its text, without a log entry.
    if (auto *item = qobject_cast<RibbonItem *>(control))
        SetControlText(item, text);
    else if (auto *tab = qobject_cast<RibbonTab *>(control))
        SetControlText(tab, text);
    else if (auto *group = qobject_cast<RibbonGroup *>(control))
        SetControlText(group, text);
    else if (auto *page = qobject_cast<RibbonBackstageTab *>(control))
        page->SetCaption(text);
    else if (auto *label = qobject_cast<QLabel *>(control))
        // A label shows a doubled ampersand of the texts as one.
        SetControlText(label, QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")));
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        SetControlText(button, text);
}

// The named objects below Parent, each name with the object findChild gives for it: the
// direct children come before their own children.
void collectNamed(const QObject *Parent, QHash<QString, QObject *> &Names)
{
    // Two passes are needed: descending in the first one would let a grandchild take a name before
    // a later direct child. If the first child holds an "A" of its own and the second child is
    // called "A", the second child wins.
    const QObjectList &children = Parent->children();
    for (QObject *child : children) {
        const QString name = child->objectName();
        // The first object found keeps the name; a later one of the same name is not reached
        // through the map.
        if (!name.isEmpty() && !Names.contains(name))
            Names.insert(name, child);
    }
    // Children without a name are walked too, since named controls may sit inside them.
    for (QObject *child : children)
        collectNamed(child, Names);
}

} // namespace

void TSyncForm::TranslateElements()
{
    translate(true);
}

// Sets the title first, then, if the content exists, the captions, the tables, the tips and the
// texts that depend on the data type, the source or the language. It can run again at each
// language change, because it overwrites texts and does not create controls. With RefreshNetwork
// false the network display is left alone, except while the content is still to be made.
void TSyncForm::translate(bool RefreshNetwork)
{
    // An exception ends the pass at that point: controls already handled have the new texts, the
    // rest keep the old ones, and the error goes to the log instead of the caller.
    try {
        // One walk over the window's objects instead of a search for each name.
        QHash<QString, QObject *> names;
        collectNamed(this, names);
        const auto named = [&names](const char *name) {
            return names.value(QString::fromLatin1(name), nullptr);
        };
        setWindowTitle(SyncText(sSynchronisation) + QStringLiteral(" (")
            + QStringLiteral("  1.102").trimmed() + QLatin1Char(')'));
        // Controls made later take the texts then.
        FTranslatePending = !isContentMade();
        // Without content just the title and the network display can be brought up to date; the
        // flag records that the rest is still owed.
        if (FTranslatePending) {
            RefreshNetworkDisplay();
            return;
        }
        SyncRibbonMenu()->SetApplicationButtonText(SyncText(sLegendOptionsHelp));
        UpdateDocumentName();
        // Chooses between two wordings: with syncPellixData the hints speak of lists and data,
        // with any other data type of books.
        const bool lists = TAppContext::AppDataType == syncPellixData;
        setText(named("OptionsViewHint"),
            SyncText(lists ? sOptEasyViewHintLists : sOptEasyViewHintBooks));
        setText(named("OptionsLocalNote1"),
            SyncText(lists ? sOptAutoReloadHintData : sOptAutoReloadHintBooks));
        setText(named("OptionsLocalNote2"),
            SyncText(lists ? sOptJitLoadingHintLists : sOptJitLoadingHintBooks));
        const QString data = SyncText(lists ? sData : sBooks);
        // The tools bar, the tab and its page get the same word, so they have to change together.
        setText(barTools(), data);
        setText(bookTab(), data);
        bookPage()->setWindowTitle(data);
        // This text comes from the application context and not from the text keys.
        setText(named("sepSelAll"), TAppContext::SelectRootText);
        // The tree's status and selection columns.
        if (FTree)
            FTree->TranslateElements();
        // Runs before the special cases below, which may replace what a row has set.
        for (const TextRow &row : ControlTexts)
            setText(named(row.control), SyncText(row.key));
        // The prompt to choose is set just while no source is chosen; otherwise the button keeps
        // the caption it has.
        if (!FStorages || !FStorages->CurrentOtherStorage())
            setText(BtnSource(), SyncText(sChooseOrAdd));
        for (const ScreenTipRow &row : ScreenTips) {
            // The cast gives null both for a missing name and for an object that is no ribbon
            // item, so either is skipped.
            if (auto *item = qobject_cast<RibbonItem *>(named(row.item)))
                SetScreenTipTexts(item, SyncText(row.header), SyncText(row.description), QString());
        }
        setText(btnTxts(), SyncText(sTransferTexts));
        setText(named("btnTxtsDe"), SyncText(sGermanTexts));
        setText(btnTxtsEn(), SyncText(sEnglishTexts));
        setText(named("LegendStatusCaption"), SyncText(sStatusInfo));
        setText(named("LegendIconsCaption"), SyncText(sSymbols));
        setText(named("LegendServerCaption"), SyncText(sServerUsage));
        // Separate from the other legend texts because one of its lines depends on the chosen
        // source as well as on the language.
        SetLegendeCap();
        setText(named("OptionsNa"), SyncText(sOptionsLocked));
        setText(named("OptionsUsbCaption"), SyncText(sSyncViaUsb));
        setText(named("OptionsUsbHint"), SyncText(sOptRestartNeeded));
        setText(named("OptionsLanCaption"), SyncText(sSyncViaNetwork));
        setText(named("OptionsViewCaption"), SyncText(sView));
        setText(named("OptionsLocalCaption"), SyncText(sLocalSources));
        setText(named("OptionsLocalNote3"), SyncText(sOptDuplicateNumbersHint));
        setText(named("OptionsStatusCaption"), SyncText(sStatusDetection));
        setText(named("OptionsStatusNote"), SyncText(sOptFindConflictsHint));
        const bool english = GetLanguage() == SyncLanguageEnglish;
        setText(named("LegendStatusValues"),
            LegendStatusValuesText(SyncText(sLegendExplanations),
                TAppContext::AppDataType == syncVarnokData, english));
        FillLegendIconsList(FLegendIcons, english);
        // In place, so that the chosen sort mode stays and no option is written.
        const QStringList sorts = AutoSortItems(english);
        QComboBox *sortBox = FBackstage.AutoSort;
        // The shorter of the two lists sets the limit: a box with 3 entries and 4 texts gets texts
        // 0 to 2. A null box ends the loop before its first step.
        for (int i = 0; sortBox && i < sortBox->count() && i < sorts.size(); ++i)
            sortBox->setItemText(i, sorts[i]);
        // ControlTexts has already put the plain sOptSortReports on this label. This call must
        // come later, as it replaces that with the caption built from the language and the year
        // version.
        setText(named("AutoSortCaption"),
            AutoSortCaption(SyncText(sOptSortReports), english, TAppContext::YearVersion));
        if (RefreshNetwork)
            RefreshNetworkDisplay();
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncForm.TranslateElements"), ex);
    } catch (...) {
        // Catches what is not derived from std::exception; there is no message to read from it, so
        // a fixed one is logged.
        LogMessage(syncLogErrors, QStringLiteral("TSyncForm.TranslateElements"),
            QStringLiteral("Unbekannter Fehler"));
    }
}

// Builds the legend's state captions as one text, in which the third entry names the place where a
// record exists alone: Dropbox, a device, a file, or just the external side. It reads the current
// source, so its result is out of date once another source is chosen.
void TSyncForm::SetLegendeCap()
{
    // Stays in force when there is no source and for storage types the switch does not list.
    TSyncTextKey only = sStateOnlyExternal;
    // The storages may not exist yet when the texts are set, hence the test before asking for the
    // current one.
    if (const TSyncStorage *other = FStorages ? FStorages->CurrentOtherStorage() : nullptr) {
        switch (other->StorageType()) {
        case syncCloud:
            only = sStateOnlyInDropbox;
            break;
        case syncUSBApple:
        case syncUSBDroid:
        case syncNetwork:
            only = sStateOnlyOnDevice;
            break;
        case syncBackup:
        case syncFile:
            only = sStateOnlyInFile;
            break;
        default:
            break;
        }
    }
    // The states come as one text with a double carriage return between entries. For a cloud
    // source "A\r\rB\r\rC\r\rD" becomes A, B, the Dropbox wording, D.
    QStringList names = SyncText(sLegendStates).split(QStringLiteral("\r\r"));
    // With fewer than three entries there is nothing to replace, and the index would lie outside
    // the list.
    if (names.size() > 2)
        names[2] = SyncText(only);
    // Joined with the separator it was split by, so the entries keep their spacing.
    QString captions = names.join(QStringLiteral("\r\r"));
    // This data type has one more state; its entry is set off by three carriage returns on both
    // sides instead of two.
    if (TAppContext::AppDataType == syncVarnokData)
        captions += QStringLiteral("\r\r\r") + SyncText(sStateInEdit) + QStringLiteral("\r\r\r");
    setText(FLegendCaptions, captions);
}

} // namespace synchronisation
