/*
 * Moves bytes and pictures to and from the system clipboard through Qt. The functions that touch
 * it go through clipboard(), and its null result becomes false or a null image. The content is
 * looked up anew on each call, so Data checks the format itself instead of relying on an earlier
 * HasFormat.
 */
#include "plan/document/SystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include <memory>

namespace plan::systemclipboard {

namespace {

QClipboard *clipboard()
{
    // The cast gives null without an application and also for a plain QCoreApplication.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    return QGuiApplication::clipboard();
}

} // namespace

QString ZokFormatMimeType()
{
    return QStringLiteral("application/x-qt-windows-mime;value=\"ZokCADCLPDATA\"");
}

bool Available()
{
    return clipboard() != nullptr;
}

bool HasFormat(const QString &AMimeType)
{
    QClipboard *board = clipboard();
    if (!board)
        return false;
    const QMimeData *data = board->mimeData();
    return data && data->hasFormat(AMimeType);
}

bool Data(const QString &AMimeType, qsizetype AMaxBytes, QByteArray &ABytes, qsizetype &ASize)
{
    ABytes.clear();
    ASize = 0;
    QClipboard *board = clipboard();
    const QMimeData *data = board ? board->mimeData() : nullptr;
    if (!data || !data->hasFormat(AMimeType))
        return false;
    QByteArray offered = data->data(AMimeType);
    // Set before the limit is checked, so the caller can tell oversized data (ASize above
    // AMaxBytes) from a missing format (ASize 0).
    ASize = offered.size();
    if (ASize > AMaxBytes)
        return false;
    ABytes = std::move(offered);
    return true;
}

bool SetData(const QString &AMimeType, const QByteArray &ABytes)
{
    QClipboard *board = clipboard();
    if (!board)
        return false;
    auto data = std::make_unique<QMimeData>();
    data->setData(AMimeType, ABytes);
    // The clipboard takes the data over.
    board->setMimeData(data.release());
    return true;
}

QImage Image()
{
    QClipboard *board = clipboard();
    return board ? board->image() : QImage();
}

} // namespace plan::systemclipboard
