#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <exception>

namespace db {

// Size in bytes as text with two decimals and thousand separators: " Bytes", " KB", " MB"
// or " GB" in steps of 1024 (" GB" also for a terabyte and more). The one-argument form
// uses the regional (German) format.
QString FormatByteSize(int64_t Size);
QString FormatByteSize(int64_t Size, const platform::rtl::TFormatSettings &FormatSettings);

// This computer's host name as the system reports it; empty when it cannot be read.
QString ReadComputerName();
// The current user's home folder; empty when it cannot be found.
QString ReadUserProfileFolder();
// The name of the user the program runs as; raises platform::rtl::EOSError when none is found.
QString ReadUserName();
// True when the program runs in a remote session (see the rule in BaseUtils.cpp).
bool DetectRemoteSession();
constexpr bool Is64BitTarget()
{
    return sizeof(void *) == 8;
}
constexpr bool Is32BitTarget()
{
    return !Is64BitTarget();
}

// Writes Caption + " # " + the exception's message + two line breaks + Tail to the debugger
// output (qDebug, stderr by default). Never raises.
void DebugOutputException(
    const QString &Caption, const std::exception &E, const QString &Tail = QString()) noexcept;
// The same; the tail is written only when WithTail is set.
void DebugOutputException(
    const QString &Caption, const std::exception &E, bool WithTail, const QString &Tail) noexcept;

// JSON member helpers. Name is a path: a dot separates nested member names. A missing member
// or one of another JSON kind gives the default.
void JsonAddGuid(QJsonObject &Obj, const QString &Name, const QUuid &Value);
// A number member as an integer; raises platform::rtl::EConvertError for a number that is
// not whole or does not fit 32 bits.
int32_t JsonGetInt(const QJsonValue &Obj, const QString &Name, int32_t Default);
// A string member, or the text of a number member.
QString JsonGetString(const QJsonValue &Obj, const QString &Name, const QString &Default);
// A string (or number) member parsed as a GUID text; the empty GUID when absent. Raises
// platform::rtl::EConvertError when the text is no GUID.
QUuid JsonGetGuid(const QJsonValue &Obj, const QString &Name);

// False when Text holds "*", a control character (0 to 31), '"', '<', '>' or '|'.
bool IsValidPathText(const QString &Text);

// MIME Base64 text decoded and read as UTF-8; never raises.
QString DecodeBase64Text(const QString &Text);

platform::rtl::TDateTime MaxDateTime(platform::rtl::TDateTime A, platform::rtl::TDateTime B);
platform::rtl::TDateTime MaxDateTime3(
    platform::rtl::TDateTime A, platform::rtl::TDateTime B, platform::rtl::TDateTime C);

} // namespace db
