// The control's picture dialogs go through the plan files' choosers.
#include "plan/files/PictureFileHooks.h"

#include "plan/document/ZokCad.h"
#include "plan/files/PlanFileDialogs.h"

#include "platform/dialogs/DialogService.h"

namespace plan {

void InstallPictureFileDialogs()
{
    TZokCad::PictureFileLoader = &LoadGraphicFromFileDialog;
    TZokCad::PictureFileChooser = [](const QString &filter, int filterIndex) {
        return platform::dialogs::DialogService()->ChooseOpenFile(
            QString(), QString(), filter, filterIndex);
    };
}

namespace {

// Installed whenever this file is linked.
[[maybe_unused]] const bool pictureDialogsInstalled = (InstallPictureFileDialogs(), true);

} // namespace

} // namespace plan
