#pragma once

#include <QIcon>
#include <QStyle>

namespace platform::widgets {

// The application style's standard icon, made on first use: the style reads and decodes
// every size of the icon's pictures when it makes one, which the start of a window that is
// not shown yet should not pay for. The icon is not null from the start and draws as the
// style's icon.
QIcon StyleIcon(QStyle::StandardPixmap Icon);

} // namespace platform::widgets
