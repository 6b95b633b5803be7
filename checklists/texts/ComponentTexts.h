#pragma once

#include <QString>

namespace checklists {

// German texts of the widget toolkit: Qt's own German translation (qtbase) for its
// widgets and dialogs, plus a table of German texts for the strings our own widgets
// show. Our widgets read such a string with ComponentText (QCoreApplication::translate)
// under their context and read it again on QEvent::LanguageChange, which Qt sends to
// every widget, already created ones included, on each switch. Main thread only.

// Adds (or replaces) the German text of one built-in text of a widget context.
void AddGermanComponentText(const char *context, const char *builtInText, const QString &german);
// Adds every entry of the German table; runs once by itself before the first switch.
void FillGermanComponentTexts();

// Switches the toolkit's texts to German / back to the built-in texts. Each call
// switches again, also when that set is already shown; neither reports an error
// (without Qt's German translation file only our own table is switched). The default
// locale switches with the texts (German for Germany, and back to the locale that was the
// default before), so date and calendar widgets, also existing ones, show German month and
// day names; widgets given a locale of their own keep it.
void ApplyGermanComponentTexts();
void RestoreComponentTexts();
bool AreGermanComponentTextsApplied();

// The text a widget shows for a built-in text under the current switch.
QString ComponentText(const char *context, const char *builtInText);

} // namespace checklists
