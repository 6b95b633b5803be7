#pragma once

// App paths with the names each place reads them as: the rule of the device handlers and the
// backup folder's, side by side. Refused is marked by an empty list.
#include <QString>
#include <QStringList>

namespace apppaths {

struct Case
{
    QString path;
    QStringList device;
    QStringList backup;
};

inline const QStringList refused;

inline const Case Cases[] = {
    // What the records and storages pass, on both.
    { "AppData.db3", { "AppData.db3" }, { "AppData.db3" } },
    { "/SynData.db3", { "SynData.db3" }, { "SynData.db3" } },
    { "/Images/a.jpg", { "Images", "a.jpg" }, { "Images", "a.jpg" } },
    { "Plaene/Haus A/Plan 1.pdf", { "Plaene", "Haus A", "Plan 1.pdf" },
        { "Plaene", "Haus A", "Plan 1.pdf" } },
    { "/Images/..a.jpg", { "Images", "..a.jpg" }, { "Images", "..a.jpg" } },
    { "/Images/a:b.jpg", { "Images", "a:b.jpg" }, { "Images", "a:b.jpg" } },
    // Written by the Windows program or the app into a backup folder's database.
    { "\\Images\\a.jpg", refused, { "Images", "a.jpg" } },
    { "Images\\a.jpg", refused, { "Images", "a.jpg" } },
    { "/Images/./a.jpg", refused, { "Images", "a.jpg" } },
    { "./AppData.db3", refused, { "AppData.db3" } },
    { "/Images//a.jpg", refused, { "Images", "a.jpg" } },
    { "/Images/", refused, { "Images" } },
    // Leaving the app's folder, on both.
    { "", refused, refused },
    { "/", refused, refused },
    { "\\", refused, refused },
    { ".", refused, refused },
    { "..", refused, refused },
    { "../AppData.db3", refused, refused },
    { "/Images/../../x", refused, refused },
    { "/Images\\..\\..\\x", refused, refused },
    { "Images/../a.jpg", refused, refused },
    { "//server/share/x", refused, refused },
    { "\\\\server\\share\\x", refused, refused },
    { "C:/x", refused, refused },
    { "c:\\x", refused, refused },
    { "/C:x", refused, refused },
    { QStringLiteral("/Images/a") + QChar(0) + QStringLiteral(".jpg"), refused, refused },
    { QStringLiteral("AppData.db3") + QChar(0), refused, refused },
};

// The path as a test name shows it.
inline std::string Shown(const QString &Path)
{
    QString shown = Path;
    shown.replace(QChar(0), QStringLiteral("\\0"));
    return ("\"" + shown + "\"").toStdString();
}

} // namespace apppaths
