/*
 * Splits, joins and edits '/'-separated paths purely as text, without touching the file system.
 * The extraction functions rest on nameStart and extensionDot, so they agree on where the name and
 * its extension begin.
 */
#include "platform/rtl/Paths.h"

namespace platform::rtl {

namespace {

// Index just past the last delimiter (0 when there is none): where the file name starts.
qsizetype nameStart(const QString &fileName)
{
    return fileName.lastIndexOf(PathDelim) + 1;
}

// Index of the extension's dot, or -1.
qsizetype extensionDot(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot in a directory does not count: "dir.d/name" has its dot at 3 but its name at 6. A
    // leading dot does, so ".profile" is all extension.
    return dot >= nameStart(fileName) ? dot : -1;
}

} // namespace

QString JoinPath(const QString &first, const QString &second)
{
    if (second.isEmpty())
        return first;
    if (first.isEmpty() || second.startsWith(PathDelim))
        return second;
    if (first.endsWith(PathDelim))
        return first + second;
    return first + PathDelim + second;
}

QString IncludeTrailingPathDelimiter(const QString &path)
{
    if (path.isEmpty() || path.endsWith(PathDelim))
        return path;
    return path + PathDelim;
}

QString ExcludeTrailingPathDelimiter(const QString &path)
{
    // Only one delimiter goes, so "dir//" becomes "dir/".
    if (path.size() > 1 && path.endsWith(PathDelim))
        return path.left(path.size() - 1);
    return path;
}

QString ExtractFilePath(const QString &fileName)
{
    return fileName.left(nameStart(fileName));
}

QString ExtractFileDir(const QString &fileName)
{
    // "/name" gives "/", a bare "name" gives an empty string.
    return ExcludeTrailingPathDelimiter(ExtractFilePath(fileName));
}

QString ExtractFileName(const QString &fileName)
{
    return fileName.mid(nameStart(fileName));
}

QString ExtractFileExt(const QString &fileName)
{
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? QString() : fileName.mid(dot);
}

QString ChangeFileExt(const QString &fileName, const QString &extension)
{
    const qsizetype dot = extensionDot(fileName);
    // Only the last extension is replaced: "a.tar.gz" with ".zip" gives "a.tar.zip".
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

} // namespace platform::rtl
