// The shipped synchronisation library shows a host its entry points and nothing else: the
// code linked into it from our static libraries stays hidden.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

TEST(SyncLibraryExportsTest, OnlyTheEntryPointsAreVisible)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"),
        {QStringLiteral("-D"), QStringLiteral("--defined-only"),
            QStringLiteral(ZOK_PROGRAM_DIR "/libSynchronisation.so")});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();

    QStringList functions;
    for (const QString &line : QString::fromUtf8(nm.readAllStandardOutput()).split('\n')) {
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        if (parts.size() == 3 && parts[1] == QLatin1String("T"))
            functions << parts[2];
    }
    functions.sort();
    const QStringList expected = {"CreateCallback", "Finalize", "Initialise", "InitialiseV2",
        "InitialiseV3", "InitialiseV4", "ShowForm", "ShowFormIcon", "ShowFormModal"};
    EXPECT_EQ(functions, expected) << functions.join(' ').toStdString();
}
