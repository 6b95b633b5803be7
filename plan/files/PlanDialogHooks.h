#pragma once

namespace plan {

// Installs the plan files' picture loader and file chooser as the control's picture dialogs
// (TZokCad::PictureFileLoader, TZokCad::PictureFileChooser) and the dialog service as the
// tools' message box (TZokCad::ToolMessage). Safe to call more than once.
void InstallPlanDialogHooks();

} // namespace plan
