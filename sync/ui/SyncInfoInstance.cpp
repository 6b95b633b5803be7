#include "sync/ui/SyncInfoInstance.h"

#include "sync/ui/SyncInfoForm.h"

#include <QApplication>
#include <QPointer>

namespace synchronisation {

namespace {

// A QPointer, because an owner window frees the window with itself.
QPointer<TSyncInfoForm> Instance;

} // namespace

void CreateSyncInfoForm(QWidget *Owner)
{
    if (Instance || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    Instance = new TSyncInfoForm(Owner);
}

TSyncInfoForm *SyncInfoForm()
{
    return Instance.data();
}

void FreeSyncInfoForm()
{
    delete Instance.data();
    Instance = nullptr;
}

} // namespace synchronisation
