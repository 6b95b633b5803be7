// The system clipboard between two programs on one X display: what this program copies,
// another program reads and pastes. Run on the xcb platform under Xvfb (the offscreen
// platform has no clipboard shared between processes).
#include "tests/plan/clipboard/PlanShapesText.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/SystemClipboard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>


using namespace plan;
using namespace plantest;

namespace {

// Runs the other program and serves the clipboard to it until it ends.
struct PeerRun
{
    int Exit = -1;
    QByteArray Output;
    QByteArray Errors;
};
PeerRun runPeer(const QStringList &AArgs)
{
    QProcess peer;
    peer.start(QStringLiteral(PLAN_CLIPBOARD_PEER), AArgs);
    PeerRun run;
    if (!peer.waitForStarted(10000))
        return run;
    QDeadlineTimer deadline(60000);
    while (!peer.waitForFinished(10) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (peer.state() != QProcess::NotRunning) {
        peer.kill();
        peer.waitForFinished(5000);
        return run;
    }
    run.Exit = peer.exitStatus() == QProcess::NormalExit ? peer.exitCode() : -1;
    run.Output = peer.readAllStandardOutput().trimmed();
    run.Errors = peer.readAllStandardError();
    return run;
}

TEST(PlanClipboardPrograms, RunsOnAnXDisplay)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

// The probe: seven bytes under the private format reach the other program unchanged.
TEST(PlanClipboardPrograms, PrivateFormatCrossesToAnotherProgram)
{
    const QByteArray payload("ZOK\x01\x02\x03\xff", 7);
    ASSERT_TRUE(systemclipboard::SetData(systemclipboard::ZokFormatMimeType(), payload));
    const PeerRun run = runPeer({ QStringLiteral("probe") });
    ASSERT_EQ(run.Exit, 0) << run.Errors.constData();
    EXPECT_EQ(run.Output, payload.toHex());
}

// Shapes copied here are pasted there and saved: the other program's plan file holds the same
// shapes with GUIDs of their own.
TEST(PlanClipboardPrograms, ShapesCopiedHereArePastedThere)
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    cad.SetRatio(100);
    addBasicShapes(cad, 2, 3);
    addAnnotationShapes(cad, 2, 3);
    for (TBaseShape *s : cad.Shapes)
        s->SetSelected(true);
    cad.CopySelectedShapesToClipboard2();
    ASSERT_TRUE(cad.ClipboardHasZokFormat());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("pasted.zokcad"));
    const PeerRun run = runPeer({ QStringLiteral("paste"), file,
        QString::number(cad.FPasteOffset.X, 'g', 9), QString::number(cad.FPasteOffset.Y, 'g', 9) });
    ASSERT_EQ(run.Exit, 0) << run.Errors.constData();
    EXPECT_EQ(run.Output.toInt(), cad.Shapes.size());

    ConverterFixture reader;
    ASSERT_TRUE(reader.cad->LoadFromFileRAW(file));
    ASSERT_EQ(reader.cad->Shapes.size(), cad.Shapes.size());
    for (int i = 0; i < cad.Shapes.size(); ++i)
        EXPECT_NE(reader.cad->Shapes[i]->FGUID, cad.Shapes[i]->FGUID);
    EXPECT_EQ(pastedShapesText(*reader.cad).toStdString(), pastedShapesText(cad).toStdString());
}

} // namespace
