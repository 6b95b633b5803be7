/*
 * Connects the network side's question service to the question window. InstallSyncAskService
 * creates one service and registers it; the service passes connections to the window, making it on
 * the first Add if there was no owner. The window is tracked by QPointer because a parent widget
 * may delete it first.
 */
#include "sync/ui/SyncAskService.h"

#include "sync/network/SyncQuestionService.h"
#include "sync/ui/SyncAskForm.h"

#include <QPointer>

namespace synchronisation {

namespace {

class TSyncAskService : public ISyncQuestionService
{
public:
    explicit TSyncAskService(QWidget *Owner)
    {
        if (Owner)
            FForm = new TSyncAskForm(Owner);
    }
    ~TSyncAskService() override { delete FForm.data(); }

    void SetOnAnswer(TOnConnectionAnswer Event) override
    {
        // Kept as well as passed on, so that a window made later gets the same event.
        FOnAnswer = std::move(Event);
        if (FForm)
            FForm->SetOnAnswer(FOnAnswer);
    }
    void Add(const std::shared_ptr<TSyncConnection> &Connection) override
    {
        if (FReleased)
            return;
        if (!FForm) {
            FForm = new TSyncAskForm();
            FForm->SetOnAnswer(FOnAnswer);
        }
        FForm->Add(Connection);
    }
    void Rem(TSyncConnection *Connection) override
    {
        if (FForm)
            FForm->Rem(Connection);
    }
    TSyncAskForm *Form() const { return FForm.data(); }
    // Frees the window; a reference still held elsewhere asks nobody from now on.
    void Release()
    {
        // Set before the delete, so a later Add through a reference held elsewhere cannot create a
        // new window.
        FReleased = true;
        delete FForm.data();
    }

private:
    bool FReleased = false;
    QPointer<TSyncAskForm> FForm;
    TOnConnectionAnswer FOnAnswer;
};

std::shared_ptr<TSyncAskService> Installed;

} // namespace

void InstallSyncAskService(QWidget *Owner)
{
    // A second install first takes down the earlier service and its window.
    ReleaseSyncAskService();
    Installed = std::make_shared<TSyncAskService>(Owner);
    SetSyncQuestionService(Installed);
}

void ReleaseSyncAskService()
{
    if (!Installed)
        return;
    // Another service registered in the meantime stays in place.
    if (SyncQuestionService() == Installed)
        SetSyncQuestionService(nullptr);
    Installed->Release();
    Installed.reset();
}

TSyncAskForm *SyncAskForm()
{
    return Installed ? Installed->Form() : nullptr;
}

} // namespace synchronisation
