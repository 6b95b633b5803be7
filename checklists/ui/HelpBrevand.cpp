/*
 * Opens a balloon that points at a ribbon item and runs the one hint step built on it.
 * ShowFirstStepsHint arms the state, NextHintStep picks target and text, waitStep polls until the
 * balloon is free, and ShowPopup sizes the panel and opens it. Stage 0 means disarmed. The
 * balloon's Hidden signal leads back into NextHintStep, so the step counter decides whether
 * anything more is shown.
 */
#include "checklists/ui/HelpBrevand.h"

#include "checklists/ui/RibbonIcons.h"
#include "checklists/ui/UiTexts.h"
#include "platform/widgets/CalloutPopup.h"
#include "platform/widgets/Ribbon.h"

#include <QCoreApplication>
#include <QLabel>

namespace checklists {

THelpBrevand::THelpBrevand(
    platform::widgets::Ribbon *Ribbon, platform::widgets::CalloutPopup *Popup, QObject *parent)
    : QObject(parent)
    , FRibbon(Ribbon)
    , FPopup(Popup)
{
    FRootPanel = new QWidget;
    FRootPanel->setObjectName(QStringLiteral("RootPanel"));
    FIconView = new QLabel(FRootPanel);
    FIconView->setObjectName(QStringLiteral("IconView"));
    // Its picture is drawn with the first hint: most starts show none.
    FIconView->setGeometry(10, 10, 26, 26);
    FTextView = new QLabel(FRootPanel);
    FTextView->setObjectName(QStringLiteral("TextView"));
    FTextView->move(45, 10);
    FTextView->setMargin(4);
    FPopup->SetPopupControl(FRootPanel);
    connect(FPopup, &platform::widgets::CalloutPopup::Hidden, this, &THelpBrevand::NextHintStep);
    FWait.setInterval(100);
    connect(&FWait, &QTimer::timeout, this, &THelpBrevand::waitStep);
}

THelpBrevand::~THelpBrevand()
{
    // A panel with a parent is deleted by that parent; only one without a parent is deleted here.
    if (!FRootPanel->parent())
        delete FRootPanel;
}

void THelpBrevand::ShowFirstStepsHint()
{
    FPopupInProgress = false;
    FStage = 1;
    FStepCount = 0;
    NextHintStep();
}

void THelpBrevand::NextHintStep()
{
    // A hide of the balloon while it is being opened is no step.
    if (FPopupInProgress)
        return;
    // Only step 1 of stage 1 has a text. A Hidden signal after it counts as step 2, finds the text
    // empty and shows nothing.
    ++FStepCount;
    FHintText.clear();
    if (FStage == 1 && FStepCount == 1) {
        platform::widgets::RibbonItem *split
            = FRibbon->FindItem(QStringLiteral("InsertMainButton_Spl"));
        FTarget = split && FRibbon->IsItemVisibleForUser(split)
            ? split
            : FRibbon->FindItem(QStringLiteral("InsertMainButton_Std"));
        FHintText = UiText(UiTextId::FirstStepsHint);
    }
    if (FTarget && !FHintText.isEmpty()) {
        // The wait keeps its own copy: a later step clears the hint text.
        FPendingText = FHintText;
        waitStep();
    }
}

void THelpBrevand::waitStep()
{
    if (FStage <= 0 || QCoreApplication::closingDown()) {
        FWait.stop();
        return;
    }
    if (FPopup->IsPopupVisible()) {
        if (!FWait.isActive())
            FWait.start();
        return;
    }
    FWait.stop();
    ShowPopup(FPendingText, FTarget);
}

void THelpBrevand::SetHintText(const QString &Text)
{
    QString shown = Text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (FIconView->pixmap().isNull())
        FIconView->setPixmap(RibbonIcon(RibbonGlyph::Info).pixmap(26, 26));
    FTextView->setText(shown);
    FTextView->adjustSize();
    // The icon spans y 10 to 35, so a text ending at 33 still gives bottom 35 and a panel height
    // of 10 + 35 = 45. The icon's x serves as the margin on both axes.
    const int bottom = qMax(FTextView->geometry().bottom(), FIconView->geometry().bottom());
    FRootPanel->setFixedSize(
        FIconView->x() + FTextView->geometry().right(), FIconView->x() + bottom);
}

void THelpBrevand::HideHint()
{
    // Disarm before closing: with stage 1 and the counter at 0, a Hidden signal from the close
    // would count as step 1 and bring the hint back.
    FStage = 0;
    FStepCount = 0;
    FWait.stop();
    if (FPopup->IsPopupVisible())
        FPopup->ClosePopup();
}

void THelpBrevand::ShowPopup(const QString &Text, platform::widgets::RibbonItem *Item)
{
    SetHintText(Text);
    FPopupInProgress = true;
    try {
        QRect bounds = FRibbon->ItemBounds(Item);
        if (bounds.isEmpty())
            bounds = QRect(FRibbon->rect().center(), QSize(1, 1));
        FPopup->Popup(FRibbon, bounds);
    } catch (...) {
        // If the flag stayed set, NextHintStep would ignore every later Hidden signal until the
        // hint is armed again.
        FPopupInProgress = false;
        throw;
    }
    FPopupInProgress = false;
}

} // namespace checklists
