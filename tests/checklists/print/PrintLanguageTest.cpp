/*
 * Checks which language id unnamedTextLanguage reports as the form language and a rich-text
 * language control change in turn, 1033 for English and 1031 for German.
 */
#include "checklists/texts/Language.h"
#include "checklists/ui/WPLanguageControl.h"
#include "platform/richtext/TextLanguage.h"

#include <gtest/gtest.h>

using namespace checklists;

// Print hyphenates text that names no language in the editor's language: the rich-text
// language control's, else the user-interface language.
TEST(PrintLanguageTest, UnnamedTextIsPrintedInTheEditorsLanguage)
{
    const int before = GetFormLanguage();
    SetFormLanguage(LanguageEnglish);
    EXPECT_EQ(platform::richtext::unnamedTextLanguage(), RichTextDialogLanguage());
    EXPECT_EQ(platform::richtext::unnamedTextLanguage(), 1033);
    {
        TWPLanguageControl control;
        control.ApplyFormLanguage(true);
        SetRichTextLocalisation(&control);
        EXPECT_EQ(platform::richtext::unnamedTextLanguage(), 1031);
        control.ApplyFormLanguage(false);
        EXPECT_EQ(platform::richtext::unnamedTextLanguage(), 1033);
    }
    SetFormLanguage(LanguageGerman);
    EXPECT_EQ(platform::richtext::unnamedTextLanguage(), 1031);
    // A saved 0 means no language had been set; handing it back would store English, so German is
    // set instead.
    SetFormLanguage(before ? before : LanguageGerman);
}
