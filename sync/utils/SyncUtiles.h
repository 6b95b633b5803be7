#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"

#include <QString>
#include <QUuid>

#include <cstdint>

// Small routines shared by the synchronisation library and the checklist program.
// (Not namespace "sync": that name is taken by the POSIX function sync() in <unistd.h>,
// which the standard library pulls into every translation unit.)
namespace synchronisation {

// A modal message box with an OK button through the dialog service; safe from any thread.
// An empty caption shows the application title. Kind: 0 information, 1 warning, 2 error,
// any other value no icon.
void ShowMessageBox(const QString &Text, const QString &Caption, int Kind);

// A modal Yes/No question (question icon, No is the default button); true for Yes.
// An empty caption shows the application title.
bool AskYesNo(const QString &Question, const QString &Caption);

// The value with its milliseconds cut off (date, hours, minutes and seconds kept); a negative
// value gives 0 and a value without milliseconds comes back unchanged.
platform::rtl::TDateTime TrimMilliseconds(platform::rtl::TDateTime Value);

// A new random GUID; raises platform::rtl::EOSError when none can be made.
QUuid NewGuID();

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case without braces; with EmptyAsBlank the
// empty GUID gives an empty text.
QString GuIDToText(const QUuid &Value, bool EmptyAsBlank = false);

// An empty or blank text gives the empty GUID. Otherwise the text, put in braces when it does
// not begin with "{", must be exactly "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with hex digits
// of either case; anything else raises platform::rtl::EConvertError.
QUuid TextToGuID(const QString &Text);

// The upper-case form in braces, 38 characters.
QString GuIDToString(const QUuid &Value);

// Lower-cased and trimmed, braces removed; with EmptyAsBlank an empty text or the empty GUID
// (with or without braces) gives an empty text.
QString NormaliseGuIDText(const QString &Text, bool EmptyAsBlank);

// "{" + Text + "}", unless Text is empty or already starts with "{".
QString AddGuIDBraces(const QString &Text);

// The date at midnight; a negative value gives 0.
platform::rtl::TDateTime DateOnly(platform::rtl::TDateTime Value);

// "dd.mm.yyyy", "yyyy-mm-dd" or "yyyy/mm/dd"; any other shape gives 2000-01-01. A non-digit
// or an impossible date raises platform::rtl::EConvertError.
platform::rtl::TDateTime ParseDateText(const QString &Text);
// "hh:mm" or "hh:mm:ss" (seconds 0 when the sixth character is a blank); any other length
// gives midnight. A non-digit or an impossible time raises platform::rtl::EConvertError.
platform::rtl::TDateTime ParseTimeText(const QString &Text);
// Both of the above added; the current date and time when either cannot be read.
platform::rtl::TDateTime ParseDateAndTime(const QString &DateText, const QString &TimeText);

// The characters from Start (0-based) on; Length 0 or less takes the rest.
QString SubString(const QString &Text, int Start, int Length);
// Text preceded by as many Fill characters as make it Length long.
QString PadLeft(const QString &Text, QChar Fill, int Length);
// A + Separator + B when both have text, the one that has text, else Default.
QString JoinTexts(
    const QString &A, const QString &B, const QString &Separator, const QString &Default);
// Splits at the first Separator; without one (or with an empty one) Left is the whole text
// and Right is empty.
void SplitText(
    const QString &Text, const QString &Separator, QString &Left, QString &Right, bool Trim);
// The first MaxLength - 3 characters and "..." when the text is longer than MaxLength.
QString ShortenText(const QString &Text, int MaxLength);
// Digit runs compared by value, letters without case ("Bericht 2" before "Bericht 10").
int CompareTextLogical(const QString &A, const QString &B);
// Conversion to and from 8-bit text in Windows-1252; characters it cannot hold become "?".
QByteArray TextToAnsi(const QString &Text);
QString AnsiToText(const QByteArray &Text);

// System facts (the database layer's readers).
QString ComputerName();
// Raises platform::rtl::EOSError when the user cannot be found.
QString CurrentUserName();
bool IsRemoteSession();
QString GetUserProfileFolder();
bool Is64BitBuild();
bool Is32BitBuild();

// The size of the file in bytes; a missing or unreadable file raises platform::rtl::EInOutError.
std::int64_t FileSizeOf(const QString &Path);

// The number of a report from its name under the numbering's prefix and suffix, and the
// number of a double in " (n)" at its end ("Bericht 12 (2)" gives 12 and 2). False when the
// name holds no number there.
bool GetNumberFromBerichtsName(const QString &Name, const QString &Prefix, const QString &Suffix,
    std::int32_t &Number, std::int32_t &DoubleNumber);

// The fixed English number and date format of stream values, and the date-time patterns of
// the windows and records.
const platform::rtl::TFormatSettings &SyncFormatSettings();
inline constexpr char16_t DateTimeFormatLong[] = u"dd.mm.yyyy hh:nn:ss";
inline constexpr char16_t DateTimeFormatShort[] = u"dd.mm.yyyy hh:nn";
inline constexpr char16_t DateFormat[] = u"dd.mm.yyyy";
inline constexpr char16_t TimeFormatLong[] = u"hh:nn:ss";
inline constexpr char16_t TimeFormatShort[] = u"hh:nn";

} // namespace synchronisation
