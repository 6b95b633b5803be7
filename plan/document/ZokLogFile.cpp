/*
 * Writes a text dump of errors together with the state of the plan, and saves one emergency copy
 * of the plan beside it. Initialize must first find a usable directory, as FEnabled gates all
 * later writing. Log then appends stamped lines, and the first of them creates the file with its
 * header. Handle_DrawEx ties it together for a failed drawing: it logs the message and the shape's
 * own dump, starts the backup and throws the message on.
 */
#include "plan/document/ZokLogFile.h"

#include "plan/document/ZokCad.h"
#include "plan/shapes/BaseShape.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdlib>
#include <memory>
#include <sys/sysinfo.h>

namespace plan {

namespace {

const QString lineEnd = QStringLiteral("\r\n");

// "y/m/d h:n:s:ms" or "y_m_d_h_n_s": numbers in decimal without leading zeros.
QString timeStamp(platform::rtl::TDateTime value, bool forFileName)
{
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    platform::rtl::DecodeDate(value, y, m, d);
    platform::rtl::DecodeTime(value, h, n, s, ms);
    // The file name form has no slashes or colons and drops the milliseconds: 9:07:02 ends the
    // name as 9_7_2.
    if (forFileName)
        return QStringLiteral("%1_%2_%3_%4_%5_%6").arg(y).arg(m).arg(d).arg(h).arg(n).arg(s);
    return QStringLiteral("%1/%2/%3 %4:%5:%6:%7").arg(y).arg(m).arg(d).arg(h).arg(n).arg(s).arg(ms);
}

// The memory line of the header: RAM and swap together stand for the virtual memory that
// the system can still hand out. False when the system does not tell.
bool memoryLine(QString &ALine)
{
    struct sysinfo info
    {
    };
    if (sysinfo(&info) != 0)
        return false;
    constexpr unsigned long long mib = 1048576;
    // The counts come in blocks of mem_unit bytes, and 0 is taken as 1. Widening before the sum
    // keeps large values from overflowing: 1048576 free blocks of 4096 bytes give 4096 MB. The
    // division drops any fraction of a MB.
    const unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
    const unsigned long long freeBytes
        = (static_cast<unsigned long long>(info.freeram) + info.freeswap) * unit;
    const unsigned long long totalBytes
        = (static_cast<unsigned long long>(info.totalram) + info.totalswap) * unit;
    ALine = QStringLiteral("    Free virtual memory :%1 MB / von Total virtual memory :%2 MB")
                .arg(freeBytes / mib)
                .arg(totalBytes / mib);
    return true;
}

// The library's own exception hands over its text as a QString; for others the bytes of what() are
// read as UTF-8.
QString messageOf(const std::exception &E)
{
    if (const auto *own = dynamic_cast<const platform::rtl::Exception *>(&E))
        return own->Message();
    return QString::fromUtf8(E.what());
}

// Puts a flag back however the scope ends.
class TFlagRestore
{
public:
    TFlagRestore(bool &AFlag, bool AValue)
        : FFlag(AFlag)
        , FHeld(AFlag)
    {
        // FHeld has already copied the old value in the initialiser list, so the flag may be
        // overwritten now. The flag must outlive this object, since the destructor writes to it.
        FFlag = AValue;
    }
    ~TFlagRestore() { FFlag = FHeld; }
    TFlagRestore(const TFlagRestore &) = delete;
    TFlagRestore &operator=(const TFlagRestore &) = delete;

private:
    bool &FFlag;
    bool FHeld;
};

} // namespace

TZokLogFile::TZokLogFile(TZokCad *AOwner)
    : FOwner(AOwner)
{
}

// Sets the time and the plan name in any case, but without an existing directory it returns before
// enabling the log. No file is created here; that waits for the first logged line.
void TZokLogFile::Initialize(const QString &ADirectory, const QString &APlanName)
{
    FInitTime = platform::rtl::Now();
    FPlanName = APlanName;
    if (ADirectory.isEmpty() || !QFileInfo(ADirectory).isDir())
        return;
    QString folder = ADirectory;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    FFullFileName = folder + QStringLiteral("ErrorDump_") + timeStamp(FInitTime, true)
        + QStringLiteral(".txt");
    FEnabled = true;
}

// Built when the file is first written, so counts, zoom and modes show the plan at that moment,
// while the time is that of Initialize. Without an owner the settings section keeps only its
// title.
QByteArray TZokLogFile::Header_DUMP() const
{
    const platform::rtl::TFormatSettings format = platform::rtl::RegionalSettings();
    QStringList lines;
    lines << QStringLiteral(
        "ZOK CAD ERROR DUMP --------------------------------------------------");
    lines << platform::rtl::DateTimeToStr(FInitTime, format);
    lines << QString() << QStringLiteral("Memory:");
    QString memory;
    if (memoryLine(memory))
        lines << memory;
    lines << QString() << QStringLiteral("Global settings:");
    if (FOwner) {
        const TZokCad &cad = *FOwner;
        lines << QStringLiteral("    Version : %1").arg(cad.Version);
        lines << QStringLiteral("    Plan : ") + FPlanName;
        lines << QStringLiteral("    Anzahl der Objekte : %1").arg(cad.CountAllShapes());
        lines << QStringLiteral("    Maßstab : 1 zu ")
                + platform::rtl::FloatToStr(double(cad.Ratio()), format);
        // The zoom is stored as a factor: 1.5 is written as 150 Prozent.
        lines << QStringLiteral("    Zoom : ")
                + platform::rtl::FloatToStr(double(cad.Zoom()) * 100, format)
                + QStringLiteral(" Prozent");
        // The count is tested first, as there is no average to divide out before any drawing was
        // timed.
        lines << (cad.FAvgDrawingTimeCnt != 0 ? QStringLiteral("    AVG Draw Time : ")
                    + platform::rtl::FloatToStr(
                        cad.FAvgDrawingTimeSum / cad.FAvgDrawingTimeCnt, format)
                    + QStringLiteral(" ms")
                                              : QStringLiteral("    AVG Draw Time : (empty)"));
        lines << QStringLiteral("    Operation Mode : ")
                + cad.OperationModeToString(cad.OperationMode());
        QString last;
        cad.GetLastOperation(last);
        lines << QStringLiteral("    Last Operation Mode : ") + last;
    }
    lines << QString() << QString(50, QLatin1Char('-')) << QString();
    return platform::rtl::StringToCp1252(lines.join(lineEnd) + lineEnd);
}

void TZokLogFile::appendToFile(const QByteArray &ALines)
{
    // This has to be asked before opening, because opening for append creates a missing file and
    // the header would then never be written.
    const bool isNew = !QFileInfo::exists(FFullFileName);
    QFile file(FFullFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    if (isNew)
        file.write(Header_DUMP());
    file.write(ALines);
    // Opening and closing for each call hands the text to the system at once, so lines already
    // logged survive if the program ends abruptly. If the file cannot be opened, the line is
    // dropped silently.
    file.close();
}

void TZokLogFile::Log(const QString &AText)
{
    if (!FEnabled)
        return;
    try {
        // The parts are joined with + and not with arg(), so a percent sign in the plan name or
        // text stays as it is.
        const QString line = timeStamp(platform::rtl::Now(), false) + QStringLiteral(" [")
            + FPlanName + QStringLiteral("] >") + AText + lineEnd;
        appendToFile(platform::rtl::StringToCp1252(line));
    } catch (...) {
        // The dump is written while something else already failed: it never adds a failure.
    }
}

// Collects the shape's lines first and logs them afterwards, each with its own time stamp.
void TZokLogFile::DumpShape(const TBaseShape *AShape)
{
    if (!FEnabled || !AShape)
        return;
    QStringList lines;
    try {
        AShape->Dump_Error(&lines);
    } catch (...) {
        // Whatever the shape could still say before it failed is written.
    }
    for (const QString &line : std::as_const(lines))
        Log(line);
}

void TZokLogFile::BackUP()
{
    if (FBackUpSaved || !FEnabled)
        return;
    if (FOwner && FBackUpWriter) {
        TZokCad &cad = *FOwner;
        const qsizetype dot = FFullFileName.lastIndexOf(QLatin1Char('.'));
        // The copy takes the dump's name with another ending, so the two files sit side by side.
        // Without a dot the whole name is kept and the ending is added.
        const QString backupName
            = (dot > 0 ? FFullFileName.left(dot) : FFullFileName) + QStringLiteral(".zokcad");
        // The copy is no save of the user's plan: it keeps counting as modified, so closing
        // the program still asks to save it. Drawing stays locked while the plan is written
        // and returns to the state it had.
        TFlagRestore lockDrawing(cad.FLockDrawing, true);
        TFlagRestore keepModified(cad.FDocumentModifiedMutex, true);
        try {
            FBackUpWriter(backupName);
        } catch (...) {
            // An emergency copy that cannot be written is simply not there.
        }
    }
    // Set even when the write failed or no writer was given, so that a run of drawing errors does
    // not try again each time.
    FBackUpSaved = true;
}

// Does not return normally: it ends by throwing a new exception that keeps the message but not the
// original type. The text is logged before BackUP starts, so it is already in the file if saving
// the plan goes wrong too.
void TZokLogFile::Handle_DrawEx(const std::exception &E, const TBaseShape *AObject)
{
    const QString message = messageOf(E);
    Log(QString());
    Log(QString(77, QLatin1Char('-')));
    Log(QStringLiteral("EXCEPTION ON DRAWING :") + message + QStringLiteral(" ON OBJECT ")
        + ShapeClassName(AObject) + QStringLiteral("Marker=") + FMarker);
    DumpShape(AObject);
    Log(QString(77, QLatin1Char('-')));
    BackUP();
    throw platform::rtl::Exception(message);
}

} // namespace plan
