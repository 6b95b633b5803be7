#pragma once

namespace platform::richtext {

// The language (a Windows language id) of text that names none, as the program rules it:
// the editor and print hyphenate such text alike. The program installs its rule once; until
// it does, German.
using TextLanguageRule = int (*)();
void setUnnamedTextLanguageRule(TextLanguageRule rule);
int unnamedTextLanguage();

} // namespace platform::richtext
