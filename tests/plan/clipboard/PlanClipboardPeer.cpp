// The other program of the clipboard tests between programs: it reads what the test program
// put on the system clipboard.
//   plan_clipboard_peer probe              prints the private format's bytes in hexadecimal
//   plan_clipboard_peer paste FILE DX DY   pastes the plan shapes, moves them by (DX, DY)
//                                          metres and saves the plan as FILE
#include "plan/document/SystemClipboard.h"
#include "plan/document/ZokCad.h"

#include "platform/canvas/ScreenDensity.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include <cstdio>

namespace {

// Waits, serving events, until the clipboard offers the private format.
bool waitForFormat()
{
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (plan::systemclipboard::HasFormat(plan::systemclipboard::ZokFormatMimeType()))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || !waitForFormat()) {
        std::fprintf(stderr, "no plan shapes on the clipboard\n");
        return 2;
    }
    if (args[0] == QLatin1String("probe")) {
        QByteArray bytes;
        qsizetype size = 0;
        if (!plan::systemclipboard::Data(
                plan::systemclipboard::ZokFormatMimeType(), 1 << 20, bytes, size))
            return 3;
        std::printf("%s\n", bytes.toHex().constData());
        return 0;
    }
    if (args[0] == QLatin1String("paste") && args.size() == 4) {
        plan::TZokCad cad(&platform::canvas::ConverterScreenDensity());
        cad.SetRatio(100);
        cad.PasteShapesFromClipboard2();
        if (cad.OperationMode() != plan::omPasteShapesFromClipboard || cad.OperationShapes.isEmpty())
            return 4;
        cad.MoveShapesRelative(args[2].toDouble(), args[3].toDouble(), cad.OperationShapes, false);
        cad.InsertOperationShapes(nullptr);
        cad.ClearOperationShapes();
        cad.SaveToFileRAW(args[1]);
        std::printf("%lld\n", static_cast<long long>(cad.Shapes.size()));
        return 0;
    }
    return 1;
}
