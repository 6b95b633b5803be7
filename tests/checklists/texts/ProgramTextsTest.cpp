/*
 * Checks the program texts in both form languages, 1031 (German) and 1033 (English), by reading
 * them through ProgramText. What it returns depends on process-wide state: the language unit, the
 * text unit and the edition query, which the fixture sets up before a test and takes down in
 * reverse order. A test picks a language with SetLanguages or ChangeFormLanguage and compares the
 * texts; until such a call has loaded them they are empty. Tests that need a first load again
 * restart both units themselves.
 */
#include "checklists/texts/ProgramTexts.h"
#include "checklists/texts/Language.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace checklists;

namespace {

// Names for failure messages, indexed by TextId: three written by hand, then one for each
// PROGRAM_TEXT line, of which the macro keeps the id and drops both texts. The order has to match
// the enum, or a failure would name the wrong text.
const char *const TextNames[] = {
    "ProgramTitle",
    "EditionName",
    "VersionLabel",
#define PROGRAM_TEXT(id, german, english) #id,
#include "checklists/texts/MessageTexts.inc"
#include "checklists/texts/ProgramTexts.inc"
#undef PROGRAM_TEXT
};
// Compares the number of names with the number of ids, not their order.
static_assert(std::size(TextNames) == TextCount);

QStringList allTexts()
{
    QStringList texts;
    for (int i = 0; i < TextCount; ++i)
        texts << ProgramText(static_cast<TextId>(i));
    return texts;
}

// A fresh start of both units, as at program start, with a single-user database.
class ProgramTextsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLanguageUnit();
        StartTextUnit();
        // An edition of false means a database that is not client/server; an empty optional means
        // that no database handler is there yet.
        SetEditionQuery([] { return std::optional<bool>(false); });
    }
    void TearDown() override
    {
        // Cleared before the units end, since a test's query may refer to that test's local
        // variables, as in DerivedTitleEditionAndVersion.
        SetEditionQuery(nullptr);
        EndTextUnit();
        EndLanguageUnit();
    }
};

TEST_F(ProgramTextsTest, EveryTextHasAGermanAndAnEnglishValue)
{
    for (const int language : { 1031, 1033 }) {
        // The restart makes the second language a first load too; without it, 1033 would be
        // reached by a change from 1031.
        StartLanguageUnit();
        StartTextUnit();
        EXPECT_TRUE(ProgramText(TextId::Close).isEmpty()) << "empty before the first load";
        SetLanguages(language, language);
        for (int i = 0; i < TextCount; ++i)
            EXPECT_FALSE(ProgramText(static_cast<TextId>(i)).isEmpty())
                << TextNames[i] << " in " << language;
    }
}

TEST_F(ProgramTextsTest, SwitchingBackAndForthGivesTheSameTexts)
{
    SetLanguages(1031, 1031);
    const QStringList german = allTexts();
    ChangeFormLanguage(1033);
    const QStringList english = allTexts();
    ChangeFormLanguage(1031);
    EXPECT_EQ(allTexts(), german);
    ChangeFormLanguage(1033);
    EXPECT_EQ(allTexts(), english);

    StartLanguageUnit();
    StartTextUnit();
    // English is now the first language loaded, so its texts cannot rest on an earlier German
    // load.
    SetLanguages(1033, 1031);
    EXPECT_EQ(allTexts(), english) << "same as a start in English";
    EXPECT_NE(german, english);
}

TEST_F(ProgramTextsTest, FormLanguageAloneDecides)
{
    SetLanguages(1033, 1033);
    EXPECT_EQ(ProgramText(TextId::EditionName), QStringLiteral("Single-User"));
    EXPECT_EQ(ProgramText(TextId::VersionLabel), QStringLiteral("EP 2022.5"));
    const QStringList english = allTexts();

    SetLanguages(1033, 1031);
    EXPECT_EQ(allTexts(), english) << "a change of the data language leaves the texts";

    // The reverse pair: form language German, data language English. The first argument decides,
    // so the German texts appear.
    SetLanguages(1031, 1033);
    EXPECT_EQ(ProgramText(TextId::DeleteEntryButtonCaption), QStringLiteral("Eintrag löschen"));
    EXPECT_EQ(ProgramText(TextId::EditionName), QStringLiteral("Einzelplatz"));
    EXPECT_EQ(GetTextLanguage(), 1031);
}

TEST_F(ProgramTextsTest, DerivedTitleEditionAndVersion)
{
    struct Case
    {
        std::optional<bool> clientServer; // no value: no database handler yet
        int language;
        const char *title;
        const char *edition;
        const char *version;
    };
    // Title, edition and version follow from the edition query. In English, false gives
    // "(Single-User)" and "EP 2022.5"; true gives "Client / Server" and "CS" in both languages; no
    // value drops the bracket, the name and the prefix and leaves "2022.5".
    const Case cases[] = {
        { false, 1031, " Pellix 2022 (Einzelplatz)", "Einzelplatz", "EP 2022.5" },
        { false, 1033, " Pellix 2022 (Single-User)", "Single-User", "EP 2022.5" },
        { true, 1031, " Pellix 2022 (Client / Server)", "Client / Server", "CS 2022.5" },
        { true, 1033, " Pellix 2022 (Client / Server)", "Client / Server", "CS 2022.5" },
        { std::nullopt, 1031, " Pellix 2022", "", "2022.5" },
    };
    for (const Case &c : cases) {
        // Set before the restart so that the first load already sees this case. The lambda refers
        // to an element of cases, so it must not be called after the test has ended.
        SetEditionQuery([&c] { return c.clientServer; });
        StartLanguageUnit();
        StartTextUnit();
        SetLanguages(c.language, c.language);
        const std::string what = std::to_string(c.language) + " client/server "
            + (c.clientServer ? std::to_string(*c.clientServer) : "none");
        EXPECT_EQ(ProgramText(TextId::ProgramTitle), QString::fromUtf8(c.title)) << what;
        EXPECT_EQ(ProgramText(TextId::EditionName), QString::fromUtf8(c.edition)) << what;
        EXPECT_EQ(ProgramText(TextId::VersionLabel), QString::fromUtf8(c.version)) << what;
    }
}

TEST_F(ProgramTextsTest, UnitsMayStartInEitherOrder)
{
    // Each start sequence, run after a full end of both units, then one language change.
    using Step = void (*)();
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "language, text", { &StartLanguageUnit, &StartTextUnit } },
        { "text, language", { &StartTextUnit, &StartLanguageUnit } },
        { "language again after both", { &StartLanguageUnit, &StartTextUnit, &StartLanguageUnit } },
    };
    for (const Case &c : cases) {
        EndTextUnit();
        EndLanguageUnit();
        for (Step step : c.steps)
            step();
        // The slot holds the text unit's loader. In the second and third case the language unit
        // starts after the text unit and must leave the slot filled.
        EXPECT_NE(PrimaryTranslateHandler(), nullptr) << c.name;
        SetLanguages(1031, 1031);
        EXPECT_EQ(ProgramText(TextId::Ok), QStringLiteral("OK")) << c.name;
        EXPECT_EQ(ProgramText(TextId::ProgramTitle), QStringLiteral(" Pellix 2022 (Einzelplatz)"))
            << c.name;
    }
    // The language unit alone, started again while the text unit runs, keeps the loader.
    StartLanguageUnit();
    SetLanguages(1033, 1033);
    EXPECT_EQ(ProgramText(TextId::ProgramTitle), QStringLiteral(" Pellix 2022 (Single-User)"));
}

TEST_F(ProgramTextsTest, EditionSetAfterTheTextsLoadedTakesEffectAtOnce)
{
    // Without a query the title has no edition in brackets, the same as with a query that returns
    // no value.
    SetEditionQuery(nullptr);
    SetLanguages(1031, 1031);
    ASSERT_EQ(ProgramText(TextId::ProgramTitle), QStringLiteral(" Pellix 2022"));
    // The start-up code learns the edition from the database handler after the first load.
    SetEditionQuery([] { return std::optional<bool>(true); });
    EXPECT_EQ(ProgramText(TextId::ProgramTitle), QStringLiteral(" Pellix 2022 (Client / Server)"));
    EXPECT_EQ(ProgramText(TextId::EditionName), QStringLiteral("Client / Server"));
    EXPECT_EQ(ProgramText(TextId::VersionLabel), QStringLiteral("CS 2022.5"));
    EXPECT_EQ(ProgramText(TextId::Ok), QStringLiteral("OK"));
    SetEditionQuery([] { return std::optional<bool>(false); });
    EXPECT_EQ(ProgramText(TextId::ProgramTitle), QStringLiteral(" Pellix 2022 (Einzelplatz)"));

    // Before any load the texts stay empty.
    EndTextUnit();
    StartTextUnit();
    // The language unit still has its language from above, but the restarted text unit has loaded
    // nothing, and setting a query must not cause a load.
    SetEditionQuery([] { return std::optional<bool>(false); });
    EXPECT_TRUE(ProgramText(TextId::ProgramTitle).isEmpty());
}

TEST_F(ProgramTextsTest, TextsKeepTheirSpecialCharacters)
{
    SetLanguages(1031, 1031);
    EXPECT_EQ(ProgramText(TextId::GridNoColumns), QStringLiteral("═══ keine Spalten ═══"));
    // In a Qt menu "&&" shows one ampersand; a single one would mark the next letter as the
    // shortcut.
    EXPECT_EQ(ProgramText(TextId::HeadFootEntriesMenu), QStringLiteral("Kopf- && Fußelemente"));
    EXPECT_EQ(ProgramText(TextId::AskOverwriteFile),
        QStringLiteral("Eine Datei mit diesem Namen existiert bereits.\n\nSoll die existierende "
                       "Datei überschieben werden?"));
    EXPECT_EQ(ProgramText(TextId::ListOptionsHeading), QStringLiteral("Eigenschaften der Liste: "));
    EXPECT_EQ(ProgramText(TextId::AskDeleteRow),
        QStringLiteral("Wollen Sie diese Zeile wirklich löschen?\r\rNach dem Speichern kann dies "
                       "nicht rückgängig gemacht werden."));
    ChangeFormLanguage(1033);
    EXPECT_EQ(ProgramText(TextId::UpdateToolButtonHint),
        QStringLiteral("Starts the \"Zok Update\" program and searches updates for this "
                       "application."));
    EXPECT_EQ(ProgramText(TextId::MsgCannotDeleteLastLayout),
        QStringLiteral("The selected layout cannot be deleted, because at least one layout must "
                       "exist. "));
    // replace changes a string in place, so it works on a copy; "List of %s" becomes "List of
    // Brandschutz".
    EXPECT_EQ(QString(ProgramText(TextId::ListOfFill)).replace("%s", "Brandschutz"),
        QStringLiteral("List of Brandschutz"));
}

TEST_F(ProgramTextsTest, UnitEndEmptiesTheTextsAndFreesTheSlot)
{
    SetLanguages(1031, 1031);
    ASSERT_FALSE(ProgramText(TextId::Ok).isEmpty());
    // TearDown ends the text unit once more after this, so ending it twice has to work.
    EndTextUnit();
    EXPECT_EQ(PrimaryTranslateHandler(), nullptr);
    for (int i = 0; i < TextCount; ++i)
        EXPECT_TRUE(ProgramText(static_cast<TextId>(i)).isEmpty()) << TextNames[i];
    ChangeFormLanguage(1033);
    EXPECT_TRUE(ProgramText(TextId::Ok).isEmpty()) << "no loader any more";
}

} // namespace
