/*
 * Leaves the palette lookup to the CAD kit and keeps no state.
 */
#include "plan/exchange/DxfHelpClass.h"

#include "platform/cadkit/CadColors.h"

namespace plan::exchange {

platform::canvas::TColor TZok_DxfHelpClass::ColIdx2Rgb(int acadColIdx) const
{
    return platform::cadkit::AciToColor(acadColIdx);
}

} // namespace plan::exchange
