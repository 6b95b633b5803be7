// The window's options: read from the network handler's configuration values at the first
// show, written back on every change after it, and what each option changes; the USB boxes
// keep their state in marker files for the next start.
#include "sync/ui/SyncForm.h"

#include "platform/rtl/Paths.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncValues.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/network/SyncHandler.h"
#include "sync/utils/SyncLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>

namespace synchronisation {

namespace {

// The check boxes stored as "1" / "0" under their keys.
struct CheckOption
{
    // Object name under which findChild reaches the box.
    const char *control;
    // Key in the handler's configuration values.
    const char *key;
};
// Reading and connecting both loop over this table, while applyOptions looks up its boxes by name;
// a new option that must act on the window needs a line there too.
constexpr CheckOption CheckOptions[] = { { "EasyView", "easyview" }, { "AutoReload", "autoreload" },
    { "JitLoading", "jitloading" }, { "FindConflicts", "conflicts" } };

} // namespace

// A key that is not stored leaves its control as it was. Setting a control can fire the signals
// linked in connectOptions; writeOption ignores them while FConfigsLoaded is false, so reading
// does not write the values straight back.
void TSyncForm::readOptions()
{
    TSyncHandler *handler = SyncHandler();
    if (!handler)
        return;
    const TSyncValues &configs = handler->Configs();
    QString value;
    for (const CheckOption &option : CheckOptions) {
        if (configs.TryGetValue(QString::fromLatin1(option.key), value))
            if (auto *box = findChild<QCheckBox *>(QString::fromLatin1(option.control)))
                box->setChecked(value == QStringLiteral("1"));
    }
    if (configs.TryGetValue(QStringLiteral("autosort"), value)) {
        bool ok = false;
        const int index = value.toInt(&ok);
        // Text that is no number or an index outside the list is ignored: with four entries, "3"
        // is accepted and "4" is not.
        if (ok && index >= 0 && index < AutoSort()->count())
            AutoSort()->setCurrentIndex(index);
    }
    // The stored key is the negative: "1" turns the note off, while a missing key or another value
    // leaves it on.
    ShowUSBNote = !(
        configs.TryGetValue(QStringLiteral("nousbnote"), value) && value == QStringLiteral("1"));
    applyOptions();
}

// Copies the controls into the shared options and the tree data's pending settings. The boxes must
// exist before this runs.
void TSyncForm::applyOptions()
{
    TSyncWindowOptions &options = SyncWindowOptions();
    options.EasyView = EasyView()->isChecked();
    options.JitLoading = findChild<QCheckBox *>(QStringLiteral("JitLoading"))->isChecked();
    options.FindConflicts = findChild<QCheckBox *>(QStringLiteral("FindConflicts"))->isChecked();
    options.AutoSort = AutoSort()->currentIndex();
    // Detail view is the opposite of the easy view: a ticked box passes false.
    TSyncTreeData::SetPendingDetailView(!options.EasyView);
    TSyncTreeData::SetPendingReportSortMode(options.AutoSort);
}

// Stores the value, applies it, then refreshes the tree, in that order, so that the refresh
// already works with the new setting. If the value cannot be stored because the handler is not
// initialised, it still takes effect in the window.
void TSyncForm::writeOption(const QString &Key, const QString &Value, bool RefreshStatus)
{
    if (!FConfigsLoaded)
        return;
    // A handler not yet started has no database to write to.
    if (TSyncHandler *handler = SyncHandler(); handler && handler->IsInitialised()) {
        handler->Configs().AddOrSetValue(Key, Value);
        handler->SaveConfigs();
    }
    applyOptions();
    if (!RefreshStatus)
        return;
    TSyncTreeRoot *root = FStorages ? FStorages->CurrentTreeRoot() : nullptr;
    if (!root)
        return;
    // The update must be closed on both ways out; after a failure the exception still travels on
    // to the caller.
    BeginTreeUpdate();
    try {
        root->RefreshStatus(true);
    } catch (...) {
        EndTreeUpdate();
        throw;
    }
    EndTreeUpdate();
}

// The marker means "off", so the box is inverted: ticking removes the file and unticking creates
// it. createDeviceSupport tests for the file before creating a handler, so a handler that already
// exists is not touched. A failure is logged and the box keeps its new state.
void TSyncForm::setUsbMarker(const char *Name, bool Checked, const char *Caption)
{
    if (!FConfigsLoaded)
        return;
    const QString path = platform::rtl::JoinPath(TAppContext::TempPath, QString::fromLatin1(Name));
    try {
        QFile file(path);
        if (Checked && file.exists() && !file.remove())
            throw ESyncException(file.errorString());
        // Opening for writing is what creates the file; the checks before it leave an existing
        // marker alone.
        if (!Checked && !file.exists() && !file.open(QIODevice::WriteOnly))
            throw ESyncException(file.errorString());
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QString::fromLatin1(Caption), ex);
    }
}

void TSyncForm::connectOptions()
{
    for (const CheckOption &option : CheckOptions) {
        auto *box = findChild<QCheckBox *>(QString::fromLatin1(option.control));
        const QString key = QString::fromLatin1(option.key);
        // Among the check boxes only this one changes the status shown in the tree; the sort
        // option below always refreshes.
        const bool refresh = key == QStringLiteral("easyview");
        connect(box, &QCheckBox::toggled, this, [this, key, refresh](bool Checked) {
            guarded("OptionChanged", [&, this] {
                writeOption(key, Checked ? QStringLiteral("1") : QStringLiteral("0"), refresh);
            });
        });
    }
    connect(FBackstage.AutoSort, &QComboBox::currentIndexChanged, this, [this](int Index) {
        guarded("AutoSortClick",
            [&, this] { writeOption(QStringLiteral("autosort"), QString::number(Index), true); });
    });
    connect(FBackstage.USBApple, &QCheckBox::toggled, this, [this](bool Checked) {
        guarded("USBApplePropertiesEditValueChanged",
            [&, this] { setUsbMarker("noappleusb", Checked, "Option Apple-USB-Support"); });
    });
    connect(FBackstage.USBDroid, &QCheckBox::toggled, this, [this](bool Checked) {
        guarded("USBDroidPropertiesEditValueChanged",
            [&, this] { setUsbMarker("nodroidusb", Checked, "Option Droid-USB-Support"); });
    });
}

} // namespace synchronisation
