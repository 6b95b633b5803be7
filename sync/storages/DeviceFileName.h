#pragma once

#include <QString>

// The app keeps a picture's file name in its database; the name is joined to the pictures
// folder of the app's files, so only a bare file name may come from there.
namespace synchronisation {

// Raises EFileException unless Name is a bare file name: no path separator of either kind,
// not "." or "..", no drive or absolute form, no control character, not empty.
void EnsureBareDeviceFileName(const QString &Name);

} // namespace synchronisation
