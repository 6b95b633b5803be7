#pragma once

namespace plan {

// Installs the plan files' picture loader and file chooser as the control's picture dialogs
// (TZokCad::PictureFileLoader, TZokCad::PictureFileChooser). Safe to call more than once.
void InstallPictureFileDialogs();

} // namespace plan
