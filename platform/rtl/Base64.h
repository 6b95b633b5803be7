#pragma once

#include <QByteArray>
#include <QString>

namespace platform::rtl {

// Standard alphabet, '=' padding, no line breaks.
QString EncodeBase64(const QByteArray &bytes);

// MIME style: blanks and line breaks anywhere are skipped, missing padding is allowed;
// any other character outside the alphabet, or misplaced padding, raises EConvertError.
QByteArray DecodeBase64(const QString &text);

} // namespace platform::rtl
