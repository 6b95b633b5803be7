#pragma once

#include "platform/rtl/DateTime.h"

#include <QString>
#include <QUuid>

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

} // namespace synchronisation
