#pragma once

#include "platform/canvas/Graphics.h"

namespace plan::exchange {

// Turns colour indexes of CAD drawings into colours: the standard colour index palette,
// black for 0, 7 and every index outside 1 to 255.
class TZok_DxfHelpClass
{
public:
    int m_iColorSource = 0;
    platform::canvas::TColor ColIdx2Rgb(int acadColIdx) const;
};

} // namespace plan::exchange
