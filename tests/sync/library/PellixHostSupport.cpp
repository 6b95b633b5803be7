#include "PellixHostSupport.h"

#include "platform/registry/Registry.h"
#include "platform/rtl/Cp1252.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QThread>
#include <QWidget>

namespace pellixhost {

Installation::Installation()
{
    for (const char *name : { "SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "XRDP_SESSION",
             "CHROME_REMOTE_DESKTOP_SESSION" })
        qunsetenv(name);
    const QString program = ProgramFolder();
    if (!FDir.isValid() || !QDir().mkpath(program + QStringLiteral("/Hilfe"))
        || !QDir().mkpath(DataFolder()))
        return;
    for (const char *page : { "FirstSteps_DE.htm", "FirstSteps_EN.htm" })
        QFile::copy(QStringLiteral(ZOK_PROGRAM_DIR "/Hilfe/") + QLatin1String(page),
            program + QStringLiteral("/Hilfe/") + QLatin1String(page));
    const QString registry = FDir.path() + QStringLiteral("/registry.ini");
    QFile file(registry);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream(&file) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zok GmbH\\Installdir]\n"
                       << "Pellix2022=" << program << "/\n"
                       << "Pellix2022_Daten=" << DataFolder() << "/\n";
    file.close();
    qputenv("ZOK_REGISTRY_FILE", registry.toUtf8());
    qputenv("ZOK_MACHINE_REGISTRY_FILE", (FDir.path() + QStringLiteral("/none.ini")).toUtf8());
    platform::registry::SetRegistryStore(nullptr);
    FReady = true;
}

Installation::~Installation()
{
    platform::registry::SetRegistryStore(nullptr);
}

QString Installation::LibraryLog() const
{
    QFile log(DataFolder() + QStringLiteral("/Log/Logfile_Synchronisation.txt"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return platform::rtl::Cp1252ToString(log.readAll());
}

QWidget *TopLevel(const QString &Name)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == Name)
            return widget;
    return nullptr;
}

QString Deep(const QString &Text)
{
    return QString(Text.constData(), Text.size());
}

bool ServeUntil(const std::function<bool()> &Condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!Condition()) {
        if (timer.elapsed() > 60000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Nothing queued: the other threads get the processor meanwhile.
        QThread::msleep(1);
    }
    return true;
}

void RowsOf(const QAbstractItemModel &Model, const QModelIndex &Parent, QStringList &Out, int Level)
{
    for (int row = 0; row < Model.rowCount(Parent); ++row) {
        const QModelIndex index = Model.index(row, 0, Parent);
        QStringList columns;
        for (int column = 0; column < Model.columnCount(Parent); ++column)
            columns << Deep(Model.index(row, column, Parent).data().toString());
        Out << QString(2 * Level, u' ') + Deep(columns.join(u'|'));
        RowsOf(Model, index, Out, Level + 1);
    }
}

} // namespace pellixhost
