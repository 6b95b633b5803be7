#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace plan {

// The system clipboard as the plan editor uses it: the bytes of one private format and
// pictures, through the GUI application's clipboard. Without a GUI application, or off its
// thread, there is no clipboard: nothing is offered and nothing can be put on it.
namespace systemclipboard {

// The MIME type of the plan editor's private format, under the name Qt gives a format that
// Windows programs register as "ZokCADCLPDATA", so that both sides meet on one format.
QString ZokFormatMimeType();

// Whether a clipboard is reachable from the calling thread.
bool Available();
bool HasFormat(const QString &AMimeType);
// The bytes offered under the type. False, with ABytes emptied, when none are offered or
// when they are more than AMaxBytes (then ASize tells how many they were).
bool Data(const QString &AMimeType, qsizetype AMaxBytes, QByteArray &ABytes, qsizetype &ASize);
// Replaces the clipboard's content by the bytes under the type; false without a clipboard.
bool SetData(const QString &AMimeType, const QByteArray &ABytes);
// The picture offered; null when there is none.
QImage Image();

} // namespace systemclipboard

} // namespace plan
