#pragma once

#include <QString>

namespace platform::rtl {

inline constexpr QChar PathDelim = QLatin1Char('/');

// Joins two parts of a path: a rooted second part (starting with '/') replaces the first,
// otherwise one delimiter is put between them unless the first already ends in one.
// An empty part gives the other one unchanged.
QString JoinPath(const QString &first, const QString &second);

// Adds or removes one trailing '/' (the root "/" keeps its delimiter).
QString IncludeTrailingPathDelimiter(const QString &path);
QString ExcludeTrailingPathDelimiter(const QString &path);

// "dir/sub/name.ext": ExtractFilePath "dir/sub/", ExtractFileName "name.ext",
// ExtractFileExt ".ext" (with the dot, "" when none); ChangeFileExt replaces or adds the
// extension (extension given with its dot, "" removes it).
QString ExtractFilePath(const QString &fileName);
QString ExtractFileDir(const QString &fileName);
QString ExtractFileName(const QString &fileName);
QString ExtractFileExt(const QString &fileName);
QString ChangeFileExt(const QString &fileName, const QString &extension);

} // namespace platform::rtl
