#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

namespace platform::rtl {

// Windows code page 1252. Every byte maps to one character; the five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the
// same value, so every byte string survives a round trip through text.
QString Cp1252ToString(const QByteArray &bytes);

// Characters the code page cannot hold become '?'.
QByteArray StringToCp1252(const QString &text);

// One byte's character, and one character's byte (or '?' when it has none).
QChar Cp1252ToChar(unsigned char byte);
char CharToCp1252(QChar ch);

} // namespace platform::rtl
