/*
 * Encodes a picture into a QSaveFile and commits it, so a failure at any step leaves an existing
 * file of that name untouched.
 */
#include "plan/files/PictureWriter.h"

#include "platform/rtl/Exception.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

namespace plan {

void WritePictureFile(
    const QImage &Picture, const QString &AFileName, const char *Format, int Quality)
{
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw platform::rtl::EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                               .arg(AFileName, file.errorString()));
    QImageWriter writer(&file, Format);
    // A negative quality is not passed on, which leaves the writer at its default.
    if (Quality >= 0)
        writer.setQuality(Quality);
    if (!writer.write(Picture)) {
        file.cancelWriting();
        // The reason comes from the image writer here, since encoding can fail without a file
        // error.
        throw platform::rtl::EFCreateError(QStringLiteral("Cannot write file \"%1\". %2")
                                               .arg(AFileName, writer.errorString()));
    }
    if (!file.commit())
        throw platform::rtl::EFCreateError(QStringLiteral("Cannot write file \"%1\". %2")
                                               .arg(AFileName, file.errorString()));
}

} // namespace plan
