#pragma once

namespace plan {

class TZokCad;

// Empties the control's hatch library and fills it with the 58 predefined patterns, in
// their fixed order (the library index is how the default hatch and shapes refer to them).
void FillDefaultSchraffLibrary(TZokCad &AControl);

} // namespace plan
