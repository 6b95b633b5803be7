// Hint texts for the host: the editor's tools tell the user what the next step does.
#include "plan/document/ZokCad.h"

namespace plan {

void TZokCad::ShowHintMessage(const QString &AText)
{
    if (OnSetHintMessage)
        OnSetHintMessage(this, AText);
}

} // namespace plan
