#pragma once

#include "checklists/texts/Language.h"

#include <QString>

namespace checklists {

// A text of the user interface in German and in English, as UTF-8.
struct TTextPair
{
    const char *German;
    const char *English;
};

inline QString PickText(const TTextPair &pair, bool german)
{
    return QString::fromUtf8(german ? pair.German : pair.English);
}

// The text in the language of the user interface.
inline QString FormText(const TTextPair &pair)
{
    return PickText(pair, IsFormLanguageGerman());
}

} // namespace checklists
