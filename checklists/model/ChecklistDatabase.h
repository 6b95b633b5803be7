#pragma once

#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

class QImage;
class QWidget;

namespace db {
class TDatabaseHandler;
class TFormSaver;
} // namespace db

// The checklist program's folders, its one database handler and the small helpers that the
// content model and the windows share. Start-up calls InitDataFolders, then OpenDatabase;
// everything here runs on the main thread.
namespace checklists {

// Product year version, the registry value name of the product and the settings section.
inline constexpr int ProductYearVersion = 2022;
inline const QString ProductValueName = QStringLiteral("Pellix2022");
inline const QString DatabaseConfigSection = QStringLiteral("PX2022");
// The schema version kept under "version" in DatabaseMeta.
inline constexpr int ChecklistSchemaVersion = 1;
// The content version kept under "mayor" and "minor" in DatabaseMeta.
inline constexpr int ContentVersionMajor = 2022;
inline constexpr int ContentVersionMinor = 5;

// The program folder, with a trailing delimiter.
extern QString ProgramPath;
// The data folder, as the registry gives it.
extern QString DataPath;
// DataPath + "Temp": temporary files.
extern QString TempPath;
// DataPath + "Configs.ini": options, last-used lists, archive settings.
extern QString ConfigFile;
// The maker's archive folder + "Pellix2022"; DataPath + "Archiv" when the registry names
// no archive folder, so that backups never land in the working folder.
extern QString ArchivePath;
// The maker's common folder (dictionaries).
extern QString CommonPath;
// The maker's update folder.
extern QString UpdatePath;
// Form positions in DataPath + "Layout.ini"; none when that store could not be made.
extern std::unique_ptr<db::TFormSaver> FormSaver;
// The program's database, from OpenDatabase to the end of the run.
extern std::unique_ptr<db::TDatabaseHandler> ChecklistDatabase;
// The stored content version, read by OpenDatabase, and whether it is older than 2022/5.
extern bool ContentOutdated;
extern int ContentMajor;
extern int ContentMinor;

// Finds the data folder through "Regpath.ini" in the program folder and the maker's registry
// keys, makes its folder "Temp" when missing and sets up FormSaver. False when the data
// folder does not exist or Temp cannot be made; the reason has then been shown through the
// dialog service and the caller ends the program. Never raises. The first form takes the
// running program's folder, the second the given one.
bool InitDataFolders();
bool InitDataFolders(const QString &ProgramFolder);
// InitDataFolders in two steps, for a start that finds the folders before it can show a
// message: the search without a message, then the message of why the last search failed.
bool FindDataFolders(const QString &ProgramFolder);
void ReportDataFoldersMissing();

// Creates ChecklistDatabase from "serverdb.ini" in the data folder (written for a new
// installation), copies the template "Daten/Data.db3" of the program folder when the
// database is missing, creates the tables and reads the content version. Raises on every
// failure; a database file that this call created is removed again when its tables could not
// be made.
void OpenDatabase();
// The database file OpenDatabase opens (as "serverdb.ini" names it), for messages.
QString DatabaseFileName();

// Restore or store a window's position through FormSaver; never raise.
void LoadFormLayout(QWidget *Form);
void SaveFormLayout(QWidget *Form);

// Reads a picture from a file or from bytes with room for camera photos of 100 megapixels and
// more; with a valid Bound the picture is scaled to fit it while it is decoded, so a preview
// of a large photo needs little memory. A null image when it cannot be read.
QImage ReadPicture(const QString &File, const QSize &Bound = QSize());
QImage ReadPictureData(const QByteArray &Bytes, const QSize &Bound = QSize());

// Writes Source scaled so that its longer side is Size pixels: JPEG for a target ending in
// ".jpg" or ".jpeg" (any case), PNG otherwise. Raises platform::rtl::EReadError when the
// source is no picture and platform::rtl::EWriteError when the target cannot be written.
void SaveThumbnail(const QString &SourceFile, const QString &TargetFile, int Size);

// Colours are red in the lowest byte, then green, then blue; $1FFFFFFF is no colour.
inline constexpr int32_t ColorNone = 0x1FFFFFFF;
inline constexpr int32_t ColorBlack = 0x000000;
inline constexpr int32_t ColorWhite = 0xFFFFFF;
// R / 255 * 0.2126 + G / 255 * 0.7152 + B / 255 * 0.0722 of the colour's bytes as they are.
double Luminance(int32_t Color);
// Black text on light backgrounds (and for no colour), white on dark ones.
int32_t ContrastTextColor(int32_t Color);

// Frees FormSaver and ChecklistDatabase and clears the folder variables and the content
// version (the end of the run; tests use it to start afresh).
void FinalizeChecklistDatabase();

} // namespace checklists
