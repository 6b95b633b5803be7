#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "platform/widgets/RibbonItem.h"

class QLabel;
class QWidget;

namespace platform::widgets {
class CalloutPopup;
class Ribbon;
class RibbonItem;
} // namespace platform::widgets

namespace checklists {

// The first-steps hint: after a new list design opened empty, a balloon points at the
// ribbon's add button and says how to start. The balloon's content is RootPanel (an icon
// and a text). The wait until no other balloon is on screen runs as a 100 ms timer on the
// main thread. The main window owns it and uses the same balloon for its node messages,
// calling HideHint first.
class THelpBrevand : public QObject
{
    Q_OBJECT
public:
    THelpBrevand(platform::widgets::Ribbon *Ribbon, platform::widgets::CalloutPopup *Popup,
        QObject *parent = nullptr);
    ~THelpBrevand() override;

    // Arms the hint and runs its first step.
    void ShowFirstStepsHint();
    // Runs one step: the first after arming starts waiting for the balloon to be free.
    void NextHintStep();
    void SetHintText(const QString &Text);
    // Disarms the hint and closes the balloon when it is shown.
    void HideHint();
    // Points the balloon at an item with a text (the hint and the window's node messages).
    void ShowPopup(const QString &Text, platform::widgets::RibbonItem *Item);

    int Stage() const { return FStage; }
    bool IsWaiting() const { return FWait.isActive(); }
    platform::widgets::RibbonItem *Target() const { return FTarget; }
    QWidget *RootPanel() const { return FRootPanel; }
    QLabel *TextView() const { return FTextView; }

private:
    void waitStep();

    platform::widgets::Ribbon *FRibbon;
    platform::widgets::CalloutPopup *FPopup;
    QWidget *FRootPanel;
    QLabel *FIconView;
    QLabel *FTextView;
    QTimer FWait;
    bool FPopupInProgress = false;
    int FStage = 0;
    int FStepCount = 0;
    QString FHintText;
    QString FPendingText;
    QPointer<platform::widgets::RibbonItem> FTarget;
};

} // namespace checklists
