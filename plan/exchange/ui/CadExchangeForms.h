#pragma once

namespace plan::exchange {

// Puts the settings dialog and the layout selector in place of the exchange's dialogs for
// this process. Whoever makes a plan control with a window calls it.
void InstallCadExchangeDialogs();

} // namespace plan::exchange
