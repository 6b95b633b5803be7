// The values of the texts' path and file fields, and the switch of the dynamic group.
#include "plan/document/ZokCad.h"

namespace plan {

void TZokCad::SetAutoFieldPathFileValues(const QString &APath, const QString &AFile)
{
    FBasePath = APath;
    FBaseFile = AFile;
    UpdateTextAfterRatioChanged();
}

void TZokCad::SwitchDynamicGroupMode()
{
    UseDynamicGroup = !UseDynamicGroup;
    if (!FSelectionEventMutex && OnSelectionChanged)
        OnSelectionChanged(this);
}

} // namespace plan
