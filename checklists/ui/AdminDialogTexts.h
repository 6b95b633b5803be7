#pragma once

#include <QString>

class QWidget;

// Captions of the backup assistant and the options dialog, German and English, keyed by the
// object name of the control (or by a name of its own for texts that are no control's).
namespace checklists {

// The text for the current form language (German for 1031, English otherwise); empty for an
// unknown key.
QString AdminText(const char *Key);

// Sets every control below Form whose object name has a caption in the table to that caption
// (labels, buttons, check boxes, group boxes; tab titles of a QTabWidget's pages).
void ApplyAdminTexts(QWidget *Form);

} // namespace checklists
