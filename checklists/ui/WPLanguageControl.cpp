/*
 * Holds the language and wording of the rich-text components and makes one control reachable
 * program-wide through a guarded pointer. Constructing a control does not register it;
 * SetRichTextLocalisation must be called for that. Dialog language queries ask the registered
 * control first and fall back to the form language.
 */
#include "checklists/ui/WPLanguageControl.h"

#include "checklists/texts/Language.h"
#include "platform/richtext/TextLanguage.h"

#include <QPointer>

namespace checklists {

namespace {

// Does not own the control; QPointer turns null when the object is destroyed.
QPointer<TWPLanguageControl> Localisation;

// Print hyphenates text that names no language by the same rule as the editor.
[[maybe_unused]] const bool PrintFollowsTheEditor = [] {
    // Runs during static initialisation; the constant exists only for this side effect. The
    // function itself is handed over, not its current result.
    platform::richtext::setUnnamedTextLanguageRule(&RichTextDialogLanguage);
    return true;
}();

} // namespace

TWPLanguageControl::TWPLanguageControl(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("WPLanguageControl"));
    ApplyFormLanguage(false);
}

TWPLanguageControl::~TWPLanguageControl()
{
    // Clears the pointer before the QObject base is torn down, and only if this control is the
    // registered one, so a successor stays in place.
    if (Localisation == this)
        Localisation = nullptr;
}

void TWPLanguageControl::SetLanguage(const QString &Value)
{
    FLanguage = Value.trimmed().toUpper();
}

int TWPLanguageControl::DialogLanguage() const
{
    // Expects the normalised code: " de " was stored as "DE" and gives 1031, while "DE-AT" gives
    // 1033.
    return FLanguage == QLatin1String("DE") ? 1031 : 1033;
}

void TWPLanguageControl::SetWords(const QStringList &LineSpacing, const QStringList &Alignment)
{
    FLineSpacingWords = LineSpacing;
    FAlignmentWords = Alignment;
}

void TWPLanguageControl::ApplyFormLanguage(bool German)
{
    if (German) {
        SetLanguage(QStringLiteral("DE"));
        SetWords(
            { QStringLiteral("Mehrfach"), QStringLiteral("Mindestens"), QStringLiteral("Genau") },
            { QStringLiteral("Links"), QStringLiteral("Zentriert"), QStringLiteral("Rechts"),
                QStringLiteral("Blocksatz") });
    } else {
        SetLanguage(QStringLiteral("EN"));
        SetWords(
            { QStringLiteral("Multiple"), QStringLiteral("At least"), QStringLiteral("Exact") },
            { QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right"),
                QStringLiteral("Justified") });
    }
}

TWPLanguageControl *RichTextLocalisation()
{
    return Localisation.data();
}

void SetRichTextLocalisation(TWPLanguageControl *Control)
{
    Localisation = Control;
}

int RichTextDialogLanguage()
{
    if (const TWPLanguageControl *control = RichTextLocalisation())
        return control->DialogLanguage();
    return GetFormLanguage();
}

} // namespace checklists
