#pragma once

#include <QString>

class QImage;

namespace plan {

// Writes the picture in Format ("JPEG", "BMP", "PNG"; Quality -1: the format's default)
// through a temporary file that replaces AFileName only when complete. Raises EFCreateError
// with the reason when it cannot be written.
void WritePictureFile(const QImage &Picture, const QString &AFileName, const char *Format,
    int Quality);

} // namespace plan
