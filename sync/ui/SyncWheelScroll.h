#pragma once

class QAbstractScrollArea;

namespace synchronisation {

// The mouse wheel over a scroll box or anything inside it moves the box's vertical scroll
// bar by three steps per wheel notch, whatever the desktop's setting.
void InstallWheelScroll(QAbstractScrollArea *Box);

} // namespace synchronisation
