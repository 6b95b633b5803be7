#pragma once

class QComboBox;
class QLabel;
class QWidget;

namespace platform::widgets {
class CalloutPopup;
}

// Controls the entry editor and the row-layout editor share.
namespace checklists {

// The footer's insert position: a label and a drop-down list, filled and read by the page.
struct TInsertPanel
{
    QWidget *Panel;
    QLabel *Label;
    QComboBox *Box;
};
TInsertPanel MakeInsertPanel(QWidget *Parent);

// The warning callout for switching from multiple to single choice (its text is set by the
// window's translation).
struct TWarnCallout
{
    QWidget *Panel;
    QLabel *Text;
    platform::widgets::CalloutPopup *Popup;
};
TWarnCallout MakeWarnCallout(QWidget *Owner);

} // namespace checklists
