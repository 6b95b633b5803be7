#include "platform/richtext/TextLanguage.h"

namespace platform::richtext {

namespace {

constexpr int German = 1031;

// constant-initialised, so that a rule installed while the program starts is kept
TextLanguageRule Rule = nullptr;

} // namespace

void setUnnamedTextLanguageRule(TextLanguageRule rule)
{
    Rule = rule;
}

int unnamedTextLanguage()
{
    const int language = Rule ? Rule() : 0;
    return language > 0 ? language : German;
}

} // namespace platform::richtext
