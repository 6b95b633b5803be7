// The control's picture dialogs go through the plan files' choosers; the tools' messages
// are shown by the dialog service.
#include "plan/files/PlanDialogHooks.h"

#include "plan/document/ZokCad.h"
#include "plan/files/PlanFileDialogs.h"

#include "platform/dialogs/DialogService.h"

namespace plan {

void InstallPlanDialogHooks()
{
    TZokCad::PictureFileLoader = &LoadGraphicFromFileDialog;
    TZokCad::PictureFileChooser = [](const QString &filter, int filterIndex) {
        return platform::dialogs::DialogService()->ChooseOpenFile(
            QString(), QString(), filter, filterIndex);
    };
    TZokCad::ToolMessage = [](const QString &AText) {
        platform::dialogs::DialogService()->ShowMessage(
            AText, QString(), platform::dialogs::TMessageKind::Information);
    };
}

namespace {

// Installed whenever this file is linked.
[[maybe_unused]] const bool planDialogHooksInstalled = (InstallPlanDialogHooks(), true);

} // namespace

} // namespace plan
