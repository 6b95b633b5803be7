/*
 * Locates the program's folders through the registry, opens the one database with its tables and
 * versions, and offers picture and colour helpers. A folder search fills the path variables and
 * opening the database then reads them, so the search has to succeed first. Opening works through
 * the settings, an optional template copy, the handler and the version check in turn, and removes
 * its new files again on failure. The paths, the layout store and the database handler are plain
 * globals without locks. The picture and colour helpers use none of them and work without a
 * search.
 */
#include "checklists/model/ChecklistDatabase.h"

#include "checklists/model/ChecklistSchema.h"

#include "db/DatabaseConfig.h"
#include "db/DatabaseExceptions.h"
#include "db/DatabaseHandler.h"
#include "db/FormSaver.h"

#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Paths.h"
#include "sync/utils/SyncUtiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <exception>
#include <utility>

namespace checklists {

// FindDataFolders sets these paths. All but ProgramPath are emptied right before the registry is
// read, so a folder from an earlier search cannot pass for a new result.
QString ProgramPath;
QString DataPath;
QString TempPath;
QString ConfigFile;
QString ArchivePath;
QString CommonPath;
QString UpdatePath;
// Both pointers own their objects. A new search resets FormSaver and a new OpenDatabase call
// resets ChecklistDatabase, so a raw pointer taken from either must not be kept across those
// calls.
std::unique_ptr<db::TFormSaver> FormSaver;
std::unique_ptr<db::TDatabaseHandler> ChecklistDatabase;
bool ContentOutdated = false;
int ContentMajor = 0;
int ContentMinor = 0;

namespace {

using platform::registry::TRegistry;
using platform::registry::TRootKey;
using platform::rtl::IncludeTrailingPathDelimiter;
using platform::rtl::JoinPath;

const QString InstallKey = QStringLiteral("\\SOFTWARE\\Zok GmbH\\Installdir");
const QString CommonKey = QStringLiteral("\\SOFTWARE\\Zok GmbH\\Common");
const QString InstallKey32 = QStringLiteral("\\SOFTWARE\\WOW6432Node\\Zok GmbH\\Installdir");
const QString CommonKey32 = QStringLiteral("\\SOFTWARE\\WOW6432Node\\Zok GmbH\\Common");

const QString DataFolderMissingText = QStringLiteral(
    "The program was not installed correctly and the data folder can not be found. Therefore "
    "the program is now terminated.\r\rDas Program wurde nicht richtig installiert und der "
    "Daten-Orner wurde nicht gefunden, daher wird das Programm jetzt beendet.");
const QString TempFolderMissingText = QStringLiteral(
    "The folder for temporary files could not be created. Therefore the program is now "
    "terminated. Please check the access rights on the data directory,\r\rDer Ordner für "
    "temporäre Dateien konnte nicht erstellt werden, daher wird das Programm jetzt beendet. "
    "Bitte überprüfen Sie die Zugriffsrechte auf den Daten-Ordner.");

// Leaves ProgramPath alone, because FindDataFolders sets it before this call and
// readRegistryFolders compares against it afterwards.
void clearFolders()
{
    DataPath.clear();
    TempPath.clear();
    ConfigFile.clear();
    ArchivePath.clear();
    CommonPath.clear();
    UpdatePath.clear();
}

// A value names the program folder when, with a trailing delimiter, it equals ProgramPath
// without regard to case.
bool namesProgramFolder(const TRegistry &registry, const QString &name)
{
    if (!registry.ValueExists(name))
        return false;
    const QString value = registry.ReadString(name);
    return !value.isEmpty()
        && IncludeTrailingPathDelimiter(value).compare(ProgramPath, Qt::CaseInsensitive) == 0;
}

// Common and archive folder from an open Common key, each only when asked for.
void readCommonKey(const TRegistry &registry, bool common, bool archive)
{
    // A folder whose flag is false keeps its value. This lets the second call, on the 32-bit key,
    // fill gaps without replacing what the first one found.
    if (common && registry.ValueExists(QStringLiteral("Common")))
        CommonPath = registry.ReadString(QStringLiteral("Common"));
    if (archive && registry.ValueExists(QStringLiteral("Archiv")))
        ArchivePath = JoinPath(registry.ReadString(QStringLiteral("Archiv")), ProductValueName);
}

// The data folder and the maker's folders from the registry.
void readRegistryFolders(QString name)
{
    TRegistry registry(TRootKey::HKEY_LOCAL_MACHINE, true);
    if (registry.OpenKeyReadOnly(InstallKey)) {
        if (registry.ValueExists(QStringLiteral("Update")))
            UpdatePath = registry.ReadString(QStringLiteral("Update"));
        // The name from Regpath.ini points straight at the value holding the data folder. Without
        // such a value the program folder decides: if Pellix2022_CS holds this program's folder,
        // Pellix2022_CS_Daten gives the data folder; otherwise Pellix2022 and Pellix2022_Daten are
        // tried.
        if (!name.isEmpty() && registry.ValueExists(name)) {
            DataPath = registry.ReadString(name);
        } else {
            name = ProductValueName;
            QString dataValue;
            for (const QString &candidate : { name + QStringLiteral("_CS"), name }) {
                if (namesProgramFolder(registry, candidate)) {
                    dataValue = candidate + QStringLiteral("_Daten");
                    break;
                }
            }
            // Without a match DataPath stays empty, and FindDataFolders then fails at its isFolder
            // test.
            if (!dataValue.isEmpty() && registry.ValueExists(dataValue))
                DataPath = registry.ReadString(dataValue);
        }
        registry.CloseKey();
    }
    if (registry.OpenKeyReadOnly(CommonKey)) {
        readCommonKey(registry, true, true);
        registry.CloseKey();
    }
    // The data folder is never taken from the 32-bit view of the registry.
    if (UpdatePath.isEmpty() && registry.OpenKeyReadOnly(InstallKey32)) {
        if (registry.ValueExists(QStringLiteral("Update")))
            UpdatePath = registry.ReadString(QStringLiteral("Update"));
        registry.CloseKey();
    }
    // With CommonPath found and ArchivePath still empty, the call below passes false and true, so
    // just the archive folder is read.
    if ((CommonPath.isEmpty() || ArchivePath.isEmpty()) && registry.OpenKeyReadOnly(CommonKey32)) {
        readCommonKey(registry, CommonPath.isEmpty(), ArchivePath.isEmpty());
        registry.CloseKey();
    }
}

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The file itself and the side files SQLite may leave next to it.
QStringList databaseFiles(const QString &file)
{
    return { file, file + QStringLiteral("-journal"), file + QStringLiteral("-wal"),
        file + QStringLiteral("-shm") };
}

// A stored number; raises EConvertError for any other text, the empty one included.
int storedInteger(const QString &text)
{
    bool ok = false;
    // toInt also fails on a number outside the int range, so 99999999999 raises just as abc does.
    const int value = text.toInt(&ok);
    if (!ok)
        throw platform::rtl::EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// Reads the content version; false when it is not older than 2022/5, also when a stored
// part is no number. The version is ordered by year first, then step: 2023/0 is newer than
// 2022/5 and 2021/9 older.
bool checkContentOutdated(db::TDatabaseHandler &database)
{
    try {
        // An empty part takes its default before the number check. Two empty parts give 2022/0,
        // which is older than 2022/5 and so counts as outdated.
        const auto readPart = [&](const char *key, int whenEmpty) {
            const QString text = GetDatabaseMeta(database, QLatin1String(key));
            return text.isEmpty() ? whenEmpty : storedInteger(text);
        };
        ContentMajor = readPart("mayor", ContentVersionMajor);
        ContentMinor = readPart("minor", 0);
        // Pairs compare their second parts only when the first parts are equal: 2022/4 is
        // outdated, 2022/5 is not.
        return std::pair(ContentMajor, ContentMinor)
            < std::pair(ContentVersionMajor, ContentVersionMinor);
    } catch (const std::exception &) {
        return false;
    }
}

// Reads the versions of the connected database and makes its tables when they are older.
void prepareTables(db::TDatabaseHandler &database)
{
    // Zero is below ChecklistSchemaVersion, so a database without DatabaseMeta goes on to the
    // table creation below.
    int version = 0;
    if (database.TableExists(QStringLiteral("DatabaseMeta"))) {
        // Unlike a bad content version, a schema version that is empty or no number raises here
        // and ends the opening.
        version = storedInteger(GetDatabaseMeta(database, QStringLiteral("version")));
        ContentOutdated = checkContentOutdated(database);
    } else {
        ContentOutdated = true;
        ContentMajor = ContentVersionMajor;
        ContentMinor = 0;
        // The meta table has to exist before SetDatabaseMeta can write to it. The stored 0 stays
        // on record until the creation has succeeded.
        database.ExecSQL(DatabaseMetaTableStatement());
        SetDatabaseMeta(database, QStringLiteral("version"), QStringLiteral("0"));
    }
    if (version < ChecklistSchemaVersion) {
        try {
            CreateChecklistTables(database, false);
            // Raised only after the creation has returned, so the handler below still sees the old
            // number.
            version = ChecklistSchemaVersion;
        } catch (...) {
            // The old number goes back, then the creation's error goes on.
            try {
                SetDatabaseMeta(database, QStringLiteral("version"), QString::number(version));
            } catch (...) {
            }
            throw;
        }
    }
    // Also runs when nothing was created: a stored version above ChecklistSchemaVersion is written
    // back unchanged, not lowered.
    SetDatabaseMeta(database, QStringLiteral("version"), QString::number(version));
    // Stands outside the version test, so a database whose tables already exist gets missing
    // indexes at its next opening too.
    CreateChecklistIndexes(database);
}

} // namespace

bool InitDataFolders()
{
    return InitDataFolders(QCoreApplication::applicationDirPath());
}

bool InitDataFolders(const QString &ProgramFolder)
{
    if (FindDataFolders(ProgramFolder))
        return true;
    // The message is chosen from DataPath and TempPath as the search left them, so nothing may
    // change them in between.
    ReportDataFoldersMissing();
    return false;
}

bool FindDataFolders(const QString &ProgramFolder)
{
    bool result = false;
    // The old store belongs to the data folder of the earlier search and must not survive if this
    // search fails.
    FormSaver.reset();
    try {
        // Has to be set before the registry is read, where namesProgramFolder compares against it.
        ProgramPath = IncludeTrailingPathDelimiter(ProgramFolder);
        QString name;
        const QString regPathFile = JoinPath(ProgramPath, QStringLiteral("Regpath.ini"));
        if (QFileInfo::exists(regPathFile)) {
            name = platform::ini::TIniFile(regPathFile)
                       .ReadString(QStringLiteral("Registry"), QStringLiteral("Key"), QString());
        }
        clearFolders();
        readRegistryFolders(name);
        if (isFolder(DataPath)) {
            ConfigFile = JoinPath(DataPath, QStringLiteral("Configs.ini"));
            TempPath = JoinPath(DataPath, QStringLiteral("Temp"));
            // Trimming makes a value of mere blanks count as no archive folder.
            if (ArchivePath.trimmed().isEmpty())
                ArchivePath = JoinPath(DataPath, QStringLiteral("Archiv"));
            if (!isFolder(TempPath))
                QDir().mkpath(TempPath);
            // The folder itself is tested instead of the result of mkpath, so a Temp that already
            // existed and one just made are treated alike, and a plain file of that name fails.
            result = isFolder(TempPath);
        }
    } catch (...) {
        result = false;
    }

    if (result) {
        // A separate try block, because a missing layout store costs just the window positions and
        // must not turn a successful search into a failed one.
        try {
            FormSaver = std::make_unique<db::TFormSaver>(
                JoinPath(DataPath, QStringLiteral("Layout.ini")), db::stIni);
        } catch (...) {
            FormSaver.reset();
        }
    }
    return result;
}

void ReportDataFoldersMissing()
{
    // The data folder is tested first, since TempPath lies inside it and is empty when the data
    // folder was not found.
    if (!isFolder(DataPath))
        synchronisation::ShowMessageBox(DataFolderMissingText, QString(), 2);
    else if (!isFolder(TempPath))
        synchronisation::ShowMessageBox(TempFolderMissingText, QString(), 2);
}

namespace {

// The database settings of the data folder; a new installation gets them written.
db::TDatabaseConfig databaseConfig(bool WriteMissing)
{
    const QString settingsFile = JoinPath(DataPath, QStringLiteral("serverdb.ini"));
    const QString databaseFile = JoinPath(DataPath, QStringLiteral("Data.db3"));
    db::TDatabaseConfig config;
    if (QFileInfo::exists(settingsFile)) {
        config.Load(settingsFile, DatabaseConfigSection);
    } else {
        config = db::TDatabaseConfig::FromFile(db::dftSqlite, databaseFile);
        config.Options.SqliteDateTimeFormat = db::dtfString;
        config.Options.SqliteGuidFormat = db::guiString;
        // Saving on request lets DatabaseFileName ask for the name without creating the settings
        // file.
        if (WriteMissing)
            config.Save(settingsFile, DatabaseConfigSection, 10);
    }
    return config;
}

} // namespace

QString DatabaseFileName()
{
    // A message needs some file name even when the settings cannot be read, so a failure gives the
    // default file of the data folder.
    try {
        const db::TDatabaseConfig config = databaseConfig(false);
        return JoinPath(config.HostName, config.DatabaseName);
    } catch (const std::exception &) {
        return JoinPath(DataPath, QStringLiteral("Data.db3"));
    }
}

void OpenDatabase()
{
    const QString databaseFile = JoinPath(DataPath, QStringLiteral("Data.db3"));
    db::TDatabaseConfig config = databaseConfig(true);
    // Raised before the template copy and the reset below, so a handler from an earlier call stays
    // in place.
    if (db::IsClientServerType(config.DatabaseType))
        throw db::ENotImplemented(QStringLiteral("CS NOT IMPLEMENTED!"));

    // Whatever of the opened file and its side files did not exist before this call is
    // removed again when the tables cannot be made, so that the next start begins afresh
    // instead of finding a half-made database.
    const QString openedFile = JoinPath(config.HostName, config.DatabaseName);
    // Listed before the template copy, because a Data.db3 copied by this call would otherwise
    // count as already existing and be kept after a failure. On a first start with the default
    // settings all four names are listed.
    QStringList newFiles;
    if (config.DatabaseType == db::dctSqlite && !config.DatabaseName.isEmpty()) {
        for (const QString &file : databaseFiles(openedFile)) {
            if (!QFileInfo::exists(file))
                newFiles << file;
        }
    }

    const QString templateFile = JoinPath(ProgramPath, QStringLiteral("Daten/Data.db3"));
    // An existing Data.db3 is left as it is. Without a template the opening simply goes on, and
    // prepareTables makes the tables.
    if (!QFileInfo::exists(databaseFile) && QFileInfo::exists(templateFile)) {
        QFile source(templateFile);
        if (!source.copy(databaseFile))
            throw platform::rtl::EInOutError(source.errorString());
    }

    // The earlier handler is released first, so the old and the new one are not open on the file
    // together.
    ChecklistDatabase.reset();
    try {
        ChecklistDatabase = db::TDatabaseHandler::FromConfig(config, {}, db::llNormal);
        prepareTables(*ChecklistDatabase);
    } catch (...) {
        if (!newFiles.isEmpty()) {
            // The handler has to go before the files, since deleting a file that is still open can
            // fail.
            ChecklistDatabase.reset();
            for (const QString &file : std::as_const(newFiles)) {
                if (QFileInfo(file).isFile())
                    QFile::remove(file);
            }
        }
        throw;
    }
}

void LoadFormLayout(QWidget *Form)
{
    try {
        // FormSaver is null before a successful search and when the store could not be made; the
        // window is then left alone.
        if (FormSaver && Form)
            FormSaver->LoadFormState(Form);
    } catch (...) {
        // A layout file that cannot be read leaves the window where it is.
    }
}

void SaveFormLayout(QWidget *Form)
{
    try {
        if (FormSaver && Form)
            FormSaver->SaveFormState(Form);
    } catch (...) {
        // A layout file that cannot be written only costs the stored position.
    }
}

namespace {

// Qt refuses pictures above 128 MB by default (about 33 megapixels); a 108-megapixel photo
// needs 432 MB decoded.
constexpr int PictureAllocationLimitMB = 2048;

QImage readPicture(QImageReader &Reader, const QSize &Bound)
{
    // The limit is static in Qt, so it holds for later readers in the whole process and not just
    // for this one.
    QImageReader::setAllocationLimit(PictureAllocationLimitMB);
    if (Bound.isValid()) {
        const QSize size = Reader.size();
        // Pictures that already fit are not enlarged. With a bound of 300 x 300, an 8000 x 6000
        // photo is decoded at 300 x 225. For 10000 x 10 the height would come to 0, and expandedTo
        // raises it to 1.
        if (size.isValid() && (size.width() > Bound.width() || size.height() > Bound.height()))
            Reader.setScaledSize(size.scaled(Bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image;
    if (!Reader.read(&image))
        return QImage();
    return image;
}

} // namespace

QImage ReadPicture(const QString &File, const QSize &Bound)
{
    QImageReader reader(File);
    return readPicture(reader, Bound);
}

QImage ReadPictureData(const QByteArray &Bytes, const QSize &Bound)
{
    // The reader keeps a pointer to the buffer, so the buffer is declared first and destroyed
    // last.
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readPicture(reader, Bound);
}

void SaveThumbnail(const QString &SourceFile, const QString &TargetFile, int Size)
{
    // Decoded at about twice the thumbnail's size, so the smooth scaling below still has
    // pixels to work with.
    QImage source = Size > 0 ? ReadPicture(SourceFile, QSize(Size * 2, Size * 2)) : QImage();
    // A Size of 0 or less skips the reading and ends in the same error as an unreadable picture.
    if (source.isNull() || Size <= 0)
        throw platform::rtl::EReadError(
            QStringLiteral("The picture \"%1\" cannot be read.").arg(SourceFile));
    source = source.convertToFormat(QImage::Format_ARGB32);

    // The longer side becomes Size; the other is rounded up (integer arithmetic, so that
    // 400 x 300 gives exactly 150 x 113).
    // The picture's own size, not the reduced one it was decoded at.
    QSize full = QImageReader(SourceFile).size();
    // When the reader cannot tell the size without decoding, the decoded size serves for the
    // proportions.
    if (!full.isValid())
        full = source.size();
    // 64-bit values keep the products of side and Size below from overflowing an int.
    const qint64 width = full.width();
    const qint64 height = full.height();
    int targetWidth = Size;
    int targetHeight = Size;
    // With Size 150, a 400 x 300 picture takes this branch: (300 * 150 + 399) / 400 = 113.
    // Rounding up also keeps the shorter side at 1 or more, so 10000 x 1 gives 150 x 1. A square
    // picture takes the other branch and gets Size on both sides.
    if (width > height)
        targetHeight = int((height * Size + width - 1) / width);
    else
        targetWidth = int((width * Size + height - 1) / height);
    const QImage scaled
        = source.scaled(targetWidth, targetHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const QString extension = QFileInfo(TargetFile).suffix().toLower();
    const bool jpeg = extension == QLatin1String("jpg") || extension == QLatin1String("jpeg");
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed write
    // leaves an existing thumbnail untouched.
    QSaveFile target(TargetFile);
    bool written = target.open(QIODevice::WriteOnly);
    if (written) {
        QImageWriter writer(&target, jpeg ? QByteArrayLiteral("jpg") : QByteArrayLiteral("png"));
        // JPEG stores no transparency, hence the format without alpha; PNG keeps the alpha
        // channel.
        written = jpeg ? writer.write(scaled.convertToFormat(QImage::Format_RGB32))
                       : writer.write(scaled);
        written = written && target.commit();
    }
    if (!written)
        throw platform::rtl::EWriteError(
            QStringLiteral("The picture \"%1\" cannot be written.").arg(TargetFile));
}

double Luminance(int32_t Color)
{
    const auto value = uint32_t(Color);
    // The weights add up to 1, so the result runs from 0 for black to 1 for white. Pure red,
    // 0x0000FF, gives 0.2126 because red sits in the lowest byte. The top byte is ignored.
    const double r = double(value & 0xFF) / 255.0;
    const double g = double((value >> 8) & 0xFF) / 255.0;
    const double b = double((value >> 16) & 0xFF) / 255.0;
    return r * 0.2126 + g * 0.7152 + b * 0.0722;
}

int32_t ContrastTextColor(int32_t Color)
{
    if (Color == ColorNone)
        return ColorBlack;
    // Mid grey, 0x808080, gives 128 / 255 = 0.50 and so black text; pure red gives 0.21 and white
    // text.
    return Luminance(Color) >= 0.46 ? ColorBlack : ColorWhite;
}

void FinalizeChecklistDatabase()
{
    FormSaver.reset();
    ChecklistDatabase.reset();
    // Cleared separately because clearFolders leaves it out. After this call a new search has to
    // run before OpenDatabase can be used again.
    ProgramPath.clear();
    clearFolders();
    ContentOutdated = false;
    ContentMajor = 0;
    ContentMinor = 0;
}

} // namespace checklists
