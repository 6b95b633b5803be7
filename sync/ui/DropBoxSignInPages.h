#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QSize>

// What the Dropbox sign-in shows: the pages its listener answers the browser with and the
// service's logo, drawn here in blue or, after a failure, in black.
namespace synchronisation {

enum class TDropBoxSignInPage { Continue, UnknownRequest };

// A whole HTML page in UTF-8.
QByteArray DropBoxSignInPage(TDropBoxSignInPage Page, bool English);

QPixmap DropBoxLogoPicture(bool Black, const QSize &Size, qreal DevicePixelRatio);

} // namespace synchronisation
