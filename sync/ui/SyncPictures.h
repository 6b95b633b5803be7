#pragma once

#include "sync/texts/SyncAppDataType.h"

#include <QPixmap>

namespace synchronisation {

// The kinds of device a USB hint shows.
enum TSyncDeviceType : int { syncDeviceDroid = 0, syncDeviceApple = 1 };

// The pictures of the library's windows, drawn at run time.

// The question window's picture before a product is known.
QPixmap DefaultLogo();
// The logo of the construction-diary product (LogoVK) and of the checklist product (LogoPX).
QPixmap LogoVK();
QPixmap LogoPX();
// An Android phone (ImgDroid) and an Apple phone (ImgApple), 345 x 300.
QPixmap ImgDroid();
QPixmap ImgApple();
// A small picture for a help page: a window outline with a caption line.
QPixmap HelpPicture(const QString &caption);

} // namespace synchronisation
