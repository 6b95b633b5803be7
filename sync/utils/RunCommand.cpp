#include "sync/utils/RunCommand.h"

#include <QProcess>

namespace synchronisation {

QString RunCommand(const QString &Program, const QStringList &Arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Program, Arguments);
    if (!process.waitForStarted(-1))
        return QString();
    process.closeWriteChannel();
    process.waitForFinished(-1);
    // Decoded once at the end, so a character split between two reads stays whole.
    return QString::fromLocal8Bit(process.readAll());
}

} // namespace synchronisation
