/*
 * Builds two small groups of controls and hands them back as structs of plain pointers. The
 * widgets belong to the Qt parent passed in, so the structs own nothing and must not be used after
 * that parent is gone. Both panels start hidden.
 */
#include "checklists/ui/LayoutFormParts.h"

#include "platform/widgets/CalloutPopup.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace checklists {

TInsertPanel MakeInsertPanel(QWidget *Parent)
{
    TInsertPanel parts;
    parts.Panel = new QWidget(Parent);
    parts.Panel->setObjectName(QStringLiteral("InsertPanel"));
    auto *layout = new QHBoxLayout(parts.Panel);
    layout->setContentsMargins(0, 0, 0, 0);
    parts.Label = new QLabel(parts.Panel);
    parts.Label->setObjectName(QStringLiteral("InsertLabel"));
    parts.Box = new QComboBox(parts.Panel);
    parts.Box->setObjectName(QStringLiteral("InsertAt"));
    layout->addWidget(parts.Label);
    layout->addWidget(parts.Box);
    parts.Panel->hide();
    return parts;
}

TWarnCallout MakeWarnCallout(QWidget *Owner)
{
    TWarnCallout parts;
    parts.Panel = new QWidget(Owner);
    parts.Panel->setObjectName(QStringLiteral("WarnPanel"));
    auto *layout = new QHBoxLayout(parts.Panel);
    auto *icon = new QLabel(parts.Panel);
    icon->setObjectName(QStringLiteral("WarnIcon"));
    icon->setPixmap(Owner->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
    parts.Text = new QLabel(parts.Panel);
    parts.Text->setObjectName(QStringLiteral("WarnText"));
    // The fixed width makes the wrapped text grow in height only, so a longer translation gives a
    // taller callout, not a wider one.
    parts.Text->setFixedWidth(400);
    parts.Text->setWordWrap(true);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(parts.Text, 1);
    parts.Panel->hide();
    parts.Popup = new platform::widgets::CalloutPopup(Owner);
    parts.Popup->setObjectName(QStringLiteral("ListWarnPopup"));
    // The popup gets the finished panel as its content; callers change the message through the
    // returned Text label.
    parts.Popup->SetPopupControl(parts.Panel);
    return parts;
}

} // namespace checklists
