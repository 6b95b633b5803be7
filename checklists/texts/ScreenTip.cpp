/*
 * Links a tip and an item in both directions, through the tip's FItem and the item's property, and
 * undoes both when the tip moves or dies.
 */
#include "checklists/texts/ScreenTip.h"

#include <QVariant>

namespace checklists {

namespace {
const char ScreenTipProperty[] = "screenTip";
}

TdxScreenTip::TdxScreenTip(QObject *parent)
    : QObject(parent)
{
}

TdxScreenTip::~TdxScreenTip()
{
    // The item may outlive the repository; it must not keep a dangling tip.
    AttachTo(nullptr);
}

void TdxScreenTip::AttachTo(QObject *item)
{
    if (FItem == item)
        return;
    if (FItem && ScreenTipOf(FItem) == this)
        FItem->setProperty(ScreenTipProperty, QVariant());
    FItem = item;
    if (!item)
        return;
    // The replaced tip forgets the item first, so its own later move or destruction leaves the new
    // tip's property alone.
    if (TdxScreenTip *old = ScreenTipOf(item))
        old->FItem = nullptr;
    item->setProperty(ScreenTipProperty, QVariant::fromValue<QObject *>(this));
}

TdxScreenTip *TdxScreenTipRepository::Add()
{
    return new TdxScreenTip(this);
}

TdxScreenTip *ScreenTipOf(const QObject *item)
{
    if (!item)
        return nullptr;
    return qobject_cast<TdxScreenTip *>(item->property(ScreenTipProperty).value<QObject *>());
}

} // namespace checklists
