/*
 * Fills one array of strings, indexed by TextId, with the texts of the form language. A
 * notification reaches LoadTexts through the primary handler slot; it picks a language, builds the
 * three derived texts and then copies the table column for that language. The language of the last
 * load is remembered, so that a new edition query can rebuild the derived texts alone. Ending the
 * unit clears the slot and the texts, after which ProgramText returns empty strings.
 */
#include "checklists/texts/ProgramTexts.h"

#include <array>
#include <iterator>

namespace checklists {

namespace {

struct TextEntry
{
    const char *German;
    const char *English;
};

// Entry i belongs to the id FirstTableIndex + i, because the header includes the same two files in
// the same order. The assertion below compares the counts but not the order, so swapped includes
// here would pair ids with foreign texts.
constexpr TextEntry TextTable[] = {
#define PROGRAM_TEXT(id, german, english) { german, english },
#include "checklists/texts/MessageTexts.inc"
#include "checklists/texts/ProgramTexts.inc"
#undef PROGRAM_TEXT
};

constexpr int FirstTableIndex = static_cast<int>(FirstTableText);
static_assert(FirstTableIndex + std::size(TextTable) == TextCount);

const char ProductPart[] = " Pellix ";
const char YearVersion[] = "2022";
const char ReleaseNumber[] = "5";

std::array<QString, TextCount> gTexts;
TEditionQuery gEditionQuery;
// The text unit's own reference to the loader it put into the primary slot.
TTranslateHandler gLoader;
// Which language the texts were last loaded in; none while they are empty.
std::optional<bool> gLoadedGerman;

QString &text(TextId id)
{
    return gTexts[static_cast<int>(id)];
}

void clearTexts()
{
    for (QString &value : gTexts)
        value.clear();
    gLoadedGerman.reset();
}

void loadDerivedTexts(bool german)
{
    QString title = QLatin1String(ProductPart) + QLatin1String(YearVersion);
    QString editionName;
    QString editionCode;
    // No query and a query without a value end up alike: the title stays bare, the edition name
    // empty and the version label "2022.5".
    if (const std::optional<bool> clientServer = gEditionQuery ? gEditionQuery() : std::nullopt) {
        if (*clientServer) {
            title += QStringLiteral(" (Client / Server)");
            editionName = QStringLiteral("Client / Server");
            editionCode = QStringLiteral("CS ");
        } else {
            title += german ? QStringLiteral(" (Einzelplatz)") : QStringLiteral(" (Single-User)");
            editionName = german ? QStringLiteral("Einzelplatz") : QStringLiteral("Single-User");
            editionCode = QStringLiteral("EP ");
        }
    }
    text(TextId::ProgramTitle) = title;
    text(TextId::EditionName) = editionName;
    text(TextId::VersionLabel) = editionCode + QLatin1String(YearVersion) + QLatin1Char('.')
        + QLatin1String(ReleaseNumber);
}

void loadTexts(bool german)
{
    loadDerivedTexts(german);
    gLoadedGerman = german;
    for (int i = 0; i < static_cast<int>(std::size(TextTable)); ++i) {
        const TextEntry &entry = TextTable[i];
        gTexts[FirstTableIndex + i] = QString::fromUtf8(german ? entry.German : entry.English);
    }
}

} // namespace

// The reference is to the live array element, so its content changes with the next load; copy it
// to keep the old text.
const QString &ProgramText(TextId id)
{
    static const QString empty;
    const int index = static_cast<int>(id);
    return index >= 0 && index < TextCount ? gTexts[index] : empty;
}

void LoadGermanTexts()
{
    loadTexts(true);
}

void LoadEnglishTexts()
{
    loadTexts(false);
}

void LoadTexts(TTranslateType kind)
{
    if (kind == langData)
        return;
    if (IsFormLanguageGerman())
        LoadGermanTexts();
    else
        LoadEnglishTexts();
}

int GetTextLanguage()
{
    return GetFormLanguage();
}

void SetEditionQuery(TEditionQuery query)
{
    gEditionQuery = std::move(query);
    if (gLoadedGerman)
        loadDerivedTexts(*gLoadedGerman);
}

TTranslateHandler TextLoader()
{
    return gLoader;
}

void StartTextUnit()
{
    clearTexts();
    gLoader = MakeTranslateHandler(&LoadTexts);
    SetPrimaryTranslateHandler(gLoader);
}

void EndTextUnit()
{
    SetPrimaryTranslateHandler(nullptr);
    clearTexts();
    gLoader.reset();
}

} // namespace checklists
