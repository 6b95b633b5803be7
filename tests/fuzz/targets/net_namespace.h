#pragma once

// Shared by the net_* targets: they listen and send on 127.0.0.1 only, and run only inside a
// private network namespace (scripts/lib/netns-run), where loopback is the only device.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace fuzznet {

inline bool InPrivateNetworkNamespace()
{
    QFile devices(QStringLiteral("/proc/net/dev"));
    if (!devices.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = devices.readAll().split('\n');
    QStringList names;
    for (const QByteArray &line : lines.mid(2)) {
        const QString name = QString::fromLatin1(line.split(':').first()).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names == QStringList { QStringLiteral("lo") };
}

// Every thread of the process with its state, kernel wait channel and system call, to
// stderr: what a stalled run was doing.
inline void DumpThreads()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto read = [&](const char *name) {
            QFile file(tasks.filePath(tid + QLatin1Char('/') + QLatin1String(name)));
            return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
        };
        std::fprintf(stderr, "thread %s: stat %s | wchan %s | syscall %s\n",
            qPrintable(tid), read("stat").constData(), read("wchan").constData(),
            read("syscall").constData());
    }
    std::fprintf(stderr, "open descriptors: %d\n",
        int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System)
                .size()));
}

} // namespace fuzznet
