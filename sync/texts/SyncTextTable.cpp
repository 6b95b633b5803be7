/*
 * Fills a text table for one language and one data kind. Both public loaders run the same routine,
 * which writes product name, ribbon hints, general pairs and product paragraphs, and composes the
 * captions last from rows already in place.
 */
#include "sync/texts/SyncTextTable.h"

#include "sync/texts/SyncProductTexts.h"
#include "sync/texts/SyncTextRows.h"

namespace synchronisation {

using namespace Qt::StringLiterals;

namespace {

struct RibbonHintTexts
{
    const char16_t *own;
    const char16_t *german;
    const char16_t *english;
};

// Indexed by TSyncRibbonHint, so the entries must keep the enum's order; a new hint needs its
// entry at the same position.
const RibbonHintTexts ribbonHintTexts[SyncRibbonHintCount] = {
    { u"Close", u"Schließen", u"Close" },
    { u"Ribbon Display Options", u"Vollbild", u"Fullscreen" },
    { u"Help", u"Hilfe", u"Help" },
    { u"Maximize", u"Maximieren", u"Maximize" },
    { u"Minimize", u"Minimieren", u"Minimize" },
    { u"Restore Down", u"Verkleinern", u"Restore Down" },
    { u"Restore Up", u"Vergrößern", u"Restore Up" },
    { u"Collapse the Ribbon", u"Menüband minimieren", u"Collapse the Ribbon" },
    { u"Pin the Ribbon", u"Menüband anheften", u"Pin the Ribbon" },
};

void loadTexts(TSyncTextTable &table, bool english, TSyncAppDataType dataType)
{
    auto &rows = table.rows;
    rows[sProductName] = ProductName(dataType);

    for (int i = 0; i < SyncRibbonHintCount; ++i) {
        const RibbonHintTexts &hint = ribbonHintTexts[i];
        table.ribbonHints[i] = QString::fromUtf16(english ? hint.english : hint.german);
    }

    for (int i = 0; i < SyncTextPairCount; ++i) {
        const TSyncTextPair &pair = SyncTextPairs[i];
        const char16_t *text = english ? pair.english : pair.german;
        // A missing English text leaves the row as it came in: German after a switch from 1031 to
        // 1033, but empty when English is the first language loaded.
        if (text)
            rows[pair.key] = QString::fromUtf16(text);
    }
    SetProductHelpTexts(table, english, dataType);

    // Must follow the pair loop, which can set either row read here; composed earlier, the caption
    // could carry the previous language's word.
    const QString caption = rows[sProductName] + u" - "_s + rows[sSynchronisation];
    rows[sInlineHelpCaption] = caption + (english ? u" \u2013 Short help"_s : u" - Kurzhilfe"_s);
    rows[sWindowCaption] = caption;
}

} // namespace

QString RibbonHintOwnText(TSyncRibbonHint hint)
{
    if (hint >= SyncRibbonHintCount)
        return QString();
    return QString::fromUtf16(ribbonHintTexts[hint].own);
}

void LoadGermanTexts(TSyncTextTable &table, TSyncAppDataType dataType)
{
    loadTexts(table, false, dataType);
}

void LoadEnglishTexts(TSyncTextTable &table, TSyncAppDataType dataType)
{
    loadTexts(table, true, dataType);
}

} // namespace synchronisation
