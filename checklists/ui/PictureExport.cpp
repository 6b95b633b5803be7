/*
 * Turns the name stored with a picture into a plain file name and writes the picture's bytes to
 * disk. A name with nothing usable left falls back to the ID plus a suffix probed from the bytes.
 * Numbering then works against the caller's set, which carries the taken names from one call to
 * the next.
 */
#include "checklists/ui/PictureExport.h"

#include "platform/rtl/Exception.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

namespace checklists {

QString PictureFormatSuffix(const QByteArray &Bytes)
{
    QByteArray data = Bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QString format = QString::fromLatin1(QImageReader::imageFormat(&buffer)).toLower();
    if (format == QLatin1String("jpeg"))
        format = QStringLiteral("jpg");
    return format;
}

QString PictureExportName(const QString &StoredName, int64_t PictureID, const QByteArray &Bytes)
{
    QString name = StoredName;
    // A missing separator gives -1, so the larger index is the last one of either kind:
    // "a/b\c.png" cuts at 3 and leaves "c.png".
    const int cut
        = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : std::as_const(name)) {
        if (c.category() != QChar::Other_Control)
            clean.append(c);
    }
    clean = clean.trimmed();
    bool dotsOnly = true;
    for (const QChar c : std::as_const(clean))
        dotsOnly = dotsOnly && c == QLatin1Char('.');
    if (!dotsOnly)
        return clean;
    QString suffix = PictureFormatSuffix(Bytes);
    if (suffix.isEmpty())
        suffix = QStringLiteral("bin");
    return QString::number(PictureID) + QLatin1Char('.') + suffix;
}

QString UniqueExportName(const QString &Name, QSet<QString> &Taken)
{
    QString result = Name;
    const QFileInfo info(Name);
    const QString suffix = info.suffix();
    // The extra 1 drops the dot: "a.b.png" has the stem "a.b" and becomes "a.b (2).png".
    const QString stem = suffix.isEmpty() ? Name : Name.left(Name.size() - suffix.size() - 1);
    for (int i = 2; Taken.contains(result.toLower()); ++i) {
        result = stem + QStringLiteral(" (%1)").arg(i);
        if (!suffix.isEmpty())
            result += QLatin1Char('.') + suffix;
    }
    Taken.insert(result.toLower());
    return result;
}

void WriteExportFile(const QString &Path, const QByteArray &Bytes)
{
    // Without a successful commit the temporary file is discarded, so the throw needs no clean-up.
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size() || !file.commit())
        throw platform::rtl::EWriteError(
            QStringLiteral("\"%1\": %2").arg(Path, file.errorString()));
}

} // namespace checklists
