/*
 * Filters wheel events on a scroll area's viewport and moves the vertical scroll bar itself, so
 * the area's own wheel handling does not run.
 */
#include "sync/ui/SyncWheelScroll.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace synchronisation {

namespace {

constexpr int StepsPerNotch = 3;
constexpr int NotchDelta = 120;

class TWheelScroll : public QObject
{
public:
    // The scroll area is also the parent, so it deletes the filter and FBox stays valid for the
    // filter's working life.
    explicit TWheelScroll(QAbstractScrollArea *Box)
        : QObject(Box)
        , FBox(Box)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const int delta = wheel->angleDelta().y();
        if (delta == 0)
            return false;
        QScrollBar *bar = FBox->verticalScrollBar();
        // A delta of 240 is two notches, hence six single steps up. Smaller deltas from
        // fine-grained devices would divide to 0, so they count as one full notch: -30 gives -1,
        // three steps down. setValue keeps the result within the bar's range.
        const int notches = delta / NotchDelta != 0 ? delta / NotchDelta : (delta > 0 ? 1 : -1);
        bar->setValue(bar->value() - notches * StepsPerNotch * bar->singleStep());
        return true;
    }

private:
    QAbstractScrollArea *FBox;
};

} // namespace

void InstallWheelScroll(QAbstractScrollArea *Box)
{
    Box->viewport()->installEventFilter(new TWheelScroll(Box));
}

} // namespace synchronisation
