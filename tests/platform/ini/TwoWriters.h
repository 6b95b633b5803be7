#pragma once

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

// Runs two settings_writer processes at the same time on one file and section, one writing
// the keys a0..aN-1, the other b0..bN-1, and waits for both. mode: "ini" or "registry".
inline void RunTwoWriters(
    const QString &mode, const QString &file, const QString &section, int count)
{
    QProcess first;
    QProcess second;
    const QStringList common = { mode, file, section };
    first.start(QStringLiteral(SETTINGS_WRITER),
        common + QStringList { QStringLiteral("a"), QString::number(count) });
    second.start(QStringLiteral(SETTINGS_WRITER),
        common + QStringList { QStringLiteral("b"), QString::number(count) });
    ASSERT_TRUE(first.waitForFinished(240000));
    ASSERT_TRUE(second.waitForFinished(240000));
    ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    ASSERT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
}
