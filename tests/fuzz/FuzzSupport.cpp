#include "FuzzSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

// Qt, fontconfig and the translators keep caches until the process ends; they are no leaks
// of the code under test.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}

namespace fuzzsupport {

namespace {

// The code under test logs each input it rejects; under a fuzzer that is millions of
// lines a minute, which fill the disk and slow the runs. Only fatal messages are printed.
void dropMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

const QtMessageHandler previousHandler = qInstallMessageHandler(dropMessages);

// In memory where the system offers it: several targets write, sync and rename files for
// every input, which on a disk costs more than the code under test. Removed when the process
// ends normally.
QTemporaryDir *workDir()
{
    static QTemporaryDir dir = [] {
        const QFileInfo memory(QStringLiteral("/dev/shm"));
        return memory.isDir() && memory.isWritable()
            ? QTemporaryDir(QStringLiteral("/dev/shm/zok-fuzz-XXXXXX"))
            : QTemporaryDir();
    }();
    return &dir;
}

} // namespace

void StartApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Europe/Berlin");
    qputenv("QT_FONT_DPI", "96");
    tzset();
    // The machine key of stored passwords lives in the work folder, never in the system.
    qputenv("ZOK_MACHINE_KEY_FILE", QFile::encodeName(WorkFolder() + "/machine.key"));
    qputenv("ZOK_REGISTRY_FILE", QFile::encodeName(WorkFolder() + "/registry.ini"));
    qputenv("ZOK_MACHINE_REGISTRY_FILE", QFile::encodeName(WorkFolder() + "/machine.ini"));
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = { name, nullptr };
    new QApplication(argc, argv); // lives until the process ends
}

QString WorkFolder()
{
    return workDir()->path();
}

QString WriteWorkFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(WorkFolder()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Fail("cannot write a work file");
    return path;
}

void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace fuzzsupport
