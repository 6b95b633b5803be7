#pragma once

#include "sync/network/SyncQuestionService.h"
#include "sync/texts/SyncLanguage.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QTabBar;

namespace synchronisation {

class TSyncConnection;

// The answer event of the question window.
using TSyncAskEvent = TOnConnectionAnswer;

// One device waiting for the user's answer, with the peer address read when its tab came.
struct TSyncAskEntry
{
    std::shared_ptr<TSyncConnection> Connection;
    QString Address;
};

// Asks the user whether a device that opened a network connection may synchronise. Every
// waiting device has a tab; the buttons answer the device of the selected tab, and the
// window stays open while others wait. The answer event and the window's modal display are
// posted to the window: they never run inside the locked section, and they are dropped when
// the window is freed. Every member is called on the main thread.
class TSyncAskForm : public QDialog
{
public:
    // The modal result that ends the display when the last device has gone.
    static constexpr int mrClose = 8;

    explicit TSyncAskForm(QWidget *parent = nullptr);
    ~TSyncAskForm() override;

    void SetOnAnswer(TSyncAskEvent Event) { FOnAnswer = std::move(Event); }
    void Add(const std::shared_ptr<TSyncConnection> &Item);
    void Rem(TSyncConnection *Item);
    void Answer(int Index, bool Allow, bool Activate);
    void TranslateElements();

    // The waiting devices in tab order (a copy).
    std::vector<TSyncAskEntry> WaitingConnections() const;

    QLabel *Image1 = nullptr;
    QTabBar *Tabs = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QFrame *Panel1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Expects FLockObject to be held.
    void DeleteConnection(int Index);
    void TabsChange();
    void AcceptClick();
    void CancelClick();
    void ShowDevice(int Index);
    void BuildControls();

    mutable std::recursive_mutex FLockObject;
    TSyncAskEvent FOnAnswer;
    std::vector<TSyncAskEntry> Connections;
    TTranslateHandler FTranslateHandler;
};

} // namespace synchronisation
