/*
 * Checks the German and English loaders that fill a text table for a given data kind. The German
 * loader writes every row but one; the English one skips some more, so loading it over a German
 * table leaves German text in those rows. The tests find skipped rows with a marker value, compare
 * chosen texts letter by letter, and check the rows that depend on the product, such as captions
 * and help paragraphs. The tables are local values filled by direct calls, so no language switch
 * is involved and no test depends on another.
 */
#include "sync/texts/SyncTextTable.h"

#include <gtest/gtest.h>

#include <set>

using namespace synchronisation;
using namespace Qt::StringLiterals;

namespace {

// Marks a row that no loader has written. The hex escape ends before the "u", which is no hex
// digit, so the string is one control character followed by a word, and a readable text can't
// equal it.
const QString untouched = QStringLiteral("\x01untouched");

// Returns a table with the marker in every row. A default table wouldn't do, because a row that
// was skipped and a row that was set to an empty text would look the same. Only the rows are
// marked; the ribbon hints keep their defaults.
TSyncTextTable sentinelTable()
{
    TSyncTextTable table;
    table.rows.fill(untouched);
    return table;
}

// Collects the indexes of the rows that still hold the marker after a load. A row that a loader
// set to an empty text counts as written here, so emptiness needs a check of its own. The keys are
// kept as plain ints so that the result compares directly with a set built from key names.
std::set<int> untouchedKeys(const TSyncTextTable &table)
{
    std::set<int> keys;
    for (int i = 0; i < SyncTextCount; ++i)
        if (table.rows[i] == untouched)
            keys.insert(i);
    return keys;
}

// The rows that the English loader leaves alone: no English text of their own.
const std::set<int> rowsWithoutEnglish = { sErrBookOnDeviceOtherServer, sLocalDeleteByHost,
    sLogNotSupported, sFindClosedReportsHint, sFindClosedReports, sTypeCaptions, sGroupExternalDocs,
    sTypeExternalDoc, sTypeMinutes, sHelpSourceShort };

} // namespace

// The sum 538 + 7 + 25 gives 570 written rows, and the unnamed field makes SyncTextCount 571. A
// new row changes this sum and the one in the English test below. The count is asserted before the
// loaders run, so a changed enumeration is reported first.
TEST(SyncTextTable, GermanLoaderWritesEveryRowButTheUnnamedField)
{
    // The table's rows, seven of our own (the Dropbox sign-in again and the compare page's
    // two among them) and the developer window's 25.
    ASSERT_EQ(SyncTextCount - 1, 538 + 7 + 25);
    // The third value is neither of the two named kinds, so the loader's fallback for an unknown
    // product has to fill the same rows as well.
    for (auto dataType : { syncVarnokData, syncPellixData, TSyncAppDataType(2) }) {
        TSyncTextTable table = sentinelTable();
        LoadGermanTexts(table, dataType);
        // Comparing whole sets works both ways: it fails when a row is forgotten and also when the
        // unnamed field gets a text.
        EXPECT_EQ(untouchedKeys(table), std::set<int> { sFieldUnnamed }) << int(dataType);
        for (int i = 0; i < SyncTextCount; ++i) {
            if (i != sFieldUnnamed) {
                // The marker is gone from these rows, but a loader could still have written an
                // empty text. The setters treat an empty text as "keep the caption", so such a row
                // would never reach a control.
                EXPECT_FALSE(table.rows[i].isEmpty()) << "row " << i;
            }
        }
    }
}

// Ten listed rows and the unnamed field are left out, so 571 - 11 = 560 rows have an English text,
// which is 528 + 7 + 25. Giving one of the ten an English text means taking it off the list and
// raising the sum, or the set comparison fails.
TEST(SyncTextTable, EnglishLoaderLeavesTheRowsWithoutEnglishText)
{
    std::set<int> expected = rowsWithoutEnglish;
    expected.insert(sFieldUnnamed);
    ASSERT_EQ(SyncTextCount - int(expected.size()), 528 + 7 + 25);
    for (auto dataType : { syncVarnokData, syncPellixData, TSyncAppDataType(2) }) {
        TSyncTextTable table = sentinelTable();
        LoadEnglishTexts(table, dataType);
        EXPECT_EQ(untouchedKeys(table), expected) << int(dataType);
    }
}

TEST(SyncTextTable, RowsWithoutEnglishKeepTheirGermanTextAfterASwitch)
{
    TSyncTextTable german;
    LoadGermanTexts(german, syncVarnokData);
    // The copy keeps the pure German rows at hand, so the rows that the English load leaves alone
    // can be compared with them.
    TSyncTextTable table = german;
    LoadEnglishTexts(table, syncVarnokData);

    for (int key : rowsWithoutEnglish)
        EXPECT_EQ(table.rows[key], german.rows[key]) << "row " << key;
    // Two of the kept rows are also compared with their literal text. The loop above only shows
    // that both tables agree, not what they say.
    EXPECT_EQ(table.rows[sTypeMinutes], u"Besprechungsprotokoll");
    EXPECT_EQ(table.rows[sGroupExternalDocs], u"Externe Dokumente");
    // The English loader itself sets the German wording of this one.
    EXPECT_EQ(table.rows[sLocalBooks], u"lokale Varnoks");
    // Neither loader writes this row, so it still has the empty default of a new table.
    EXPECT_TRUE(table.rows[sFieldUnnamed].isEmpty());
    // Shows that the English load did take place; without it, a loader that wrote nothing would
    // pass the loop above.
    EXPECT_EQ(table.rows[sError], u"Error");
}

// Compares a choice of rows exactly: spelling, quote marks, placeholders, and blanks at either end
// or before a "\r" all count. Whoever edits one of these texts in a loader has to make the same
// edit here. The cases are grouped by the part of the program that shows them, with a note on what
// is peculiar to the text.
TEST(SyncTextTable, TextsStandAsQuoted)
{
    struct Case
    {
        TSyncTextKey key;
        const char16_t *german;
        const char16_t *english;
    };
    const Case cases[] = {
        // common words
        { sApply, u"Übernehmen", u"Apply" },
        { sClose, u"Schließen", u"Close" },
        // messages of the run: "%s" between plain quotes, a typo, "\r" after a blank
        { sFileNotWritten, u"Die Datei \"%s\" konnte nicht geschrieben werden.",
            u"The file \"%s\" couldn't be written." },
        { sErrDeviceDbCopyBack,
            u"Die aktualisierte Datenbank konnten nicht auf das Gerät kopiert werden.",
            u"The updated database couldn't be copyed back to the device." },
        { sErrBookDbCreate,
            u"Die Datenbank des Varnokes konnte nicht erstellt werden. \rBitte starten Sie das "
            u"Programm neu, wenn dieser Fehler weiterhin auftreten.",
            u"Varnok database could not be created. \rPlease restart the application if the "
            u"error continues to appear." },
        { sErrDeviceConnectionLost, u"Die Verbinding mit dem Gerät wurde unterbrochen.",
            u"The connection to the device was lost." },
        // project name dialog: two "%s" and low/high quotes in English only
        { sBookNameExists,
            u"Ein Varnok mit dem Namen \"%s\" ist bereits im lokalen Datenbestand vorhanden und "
            u"kann daher nicht übernommen werden.\rBitte benennen Sie das Varnok um.",
            u"A Varnok with the name „%s“ already exists in the local data pool, so that it "
            u"can't be applied.\rPlease rename the Varnok." },
        // USB hint
        { sUsbHintCloseApp,
            u"...schließen Sie die App \"Varnok Mobile\" auf dem Smartphone bzw. Tablet und "
            u"lassen Sie die App während der Synchronisation geschlossen.",
            u"...close the app „Varnok mobile“ on your smartphone or tablet and keep it closed "
            u"during the synchronization." },
        // tree information: leading blank, double full stop
        { sChildrenConflictMany, u" untergeordnete Datensätze haben einen Datensatzkonflikt.",
            u" subordinated records have a data conflict." },
        { sChildrenConflictOne, u"Ein untergeordneter Datensatz hat einen Datensatzkonflikt.",
            u"A subordinated record has a data conflict.." },
        // load failures: blank before "\r"
        { sLoadPleaseRefresh, u"Bitte aktualisieren Sie die \rDatenquelle und versuchen es erneut.",
            u"Please refresh the affected\rdata source and try again." },
        // Android device hint
        { sDroidRestartApp,
            u"Bitte ziehen Sie das Geräte vom USB-Kabel ab und starten darauf die App, bevor Sie "
            u"das Gerät wieder anstecken und erneut Synchronisieren.",
            u"Please remove the USB cable from the device and start the App on it before you "
            u"start the next sync proccess." },
        // server registration: no full stop at the end of the English text
        { sServerRegRefreshFirst,
            u"Bitte aktualisieren Sie die externe Datenquelle bevor Sie eine "
            u"Synchronisations-Server Registrierung durchführen.",
            u"Please refresh the external data-source before you try to register to the "
            u"sync-server" },
        { sInfoConflict, u"Hat einen Datensatzonflikt.", u"Has a data conflict." },
        // main window questions: "\r\r"
        { sConfirmDeletion,
            u"Es wurden Daten zum Löschen ausgewählt.\r\rSind Sie sicher, dass Sie mit der "
            u"Synchronisation fortfahren wollen?",
            u"Data where selected for deletion.\r\rAre you sure you want to continue?" },
        // text modules: "#1" and "#2"
        { sTransferTextsDone,
            u"Die auswählbaren Textbausteinen wurden erfolgreich auf das Gerät übertragen. Es "
            u"wurden #1 Textbausteinen in #2 Rubriken übertragen.\r\rSollten auf dem Gerät "
            u"weiterhin die alten Textbausteine angezeigt werde, starten Sie die App neu (über "
            u"den Taskmanager des Gerätes schließen) und updaten Sie diese bei gelegenheit.",
            u"The selectable text modules where transfered to the device. #1 text modules where "
            u"transfered into #2 categories.\r\rIf the new text modules doesn't appear on the "
            u"device: Restart the App (close it in the Taskmanager) and try to Update it." },
        // "&&"
        { sRemoteUsb, u"Geräte via USB && Remote", u"Device via USB && Remote" },
        { sIPAndPort, u"IP-Adresse && Port für Netzwerkverbindung",
            u"IP address && port for network connectivity" },
        // question window: "#"
        { sAskWantsSync, u"möchte sich mit # synchronisieren.", u"wants to synchronize with #." },
        // find list: a text that starts with a quote
        { sFindNotSupported, u"\"nicht unterstützt\" Datensätze", u"\"not supported\" records" },
        // info window
        { sInfoDateLabels, u"lokal:\rextern:\rPrüfdatum:", u"local:\rexternal:\rtesting date:" },
        // Dropbox account window
        { sDropboxDisplayName, u"Anzeigename", u"View name" },
        // data kinds: the same German word, two English texts
        { sTypeMeetingDetail, u"Besprechungsdetail", u"Meeting detail" },
        { sGroupMeetingDetails, u"Besprechungsdetail", u"Meeting details" },
        { sGroupContacts, u"Kontakte", u"Contakts" },
        { sNoCompany, u"<Keine Firma>", u"<no company>" },
        // state words
        { sActionNotPossible, u"nicht möglich", u"not posible" },
        { sStateClosed, u"abgeschlossen", u"compleated" },
        // legend
        { sLegendStates, u"identisch\r\rnur lokal\r\rnur extern\r\rverschieden\r\rhat Konflikt",
            u"identical\r\rlocal only\r\rexternal only\r\rdifferent\r\rhas conflict" },
        // main window captions: blanks on both ends, trailing blank
        { sNoDeviceFound, u"   - keine verbundene Geräte gefunden -   ",
            u"   - no connected device found -   " },
        { sOptionsLocked, u"Die Optionen können im Moment nicht geändert werden. ",
            u"The options cannot be changed at the moment. " },
        { sOptEasyViewHintBooks,
            u"Die Daten der Varnoks (Berichte, Besprechungen usw.) werden ausgeblendet, solange "
            u"kein Konflikt oder Fehler vorliegt.",
            u"The data of the Varnoks  (reports, meetings etc.) are hidden, as long as there is "
            u"no conflict or error." },
        { sListNotSupported, u"\"nicht unterstützt\" auflisten", u"list \"not supportd\"" },
        // help titles and texts
        { sHelpPath, u"\"Legende | Optionen | Hilfe\" > \"Hilfe\"",
            u"\"Legend | Options | Help\" > \"Help\"" },
        { sHelpInsertedByProgram, u"(vom Programm eingesetzt)", u"(used bei program)" },
        // record comparison
        { sFieldTemperature, u"Temperatur in °C", u"Temperature in °C" },
        { sFieldHumidity, u"Luftfeuchtigkeit (%)", u"Humidity (%)" },
        { sFieldDescription, u"Beschreibung", u"Desciption" },
        { sFieldMinuteTaker, u"Protokollführer", u"Minute taker" },
    };
    TSyncTextTable german;
    LoadGermanTexts(german, syncVarnokData);
    // Starts from the German rows, so a case whose English text wasn't loaded would show German
    // here and fail with its row number.
    TSyncTextTable english = german;
    LoadEnglishTexts(english, syncVarnokData);
    for (const Case &c : cases) {
        EXPECT_EQ(german.rows[c.key], QString::fromUtf16(c.german)) << "row " << c.key;
        EXPECT_EQ(english.rows[c.key], QString::fromUtf16(c.english)) << "row " << c.key;
    }
    // "\r" is one carriage return, not a backslash and a letter.
    EXPECT_EQ(german.rows[sInfoDateLabels].count(QChar(13)), 2);
    EXPECT_FALSE(german.rows[sInfoDateLabels].contains(u'\\'));
}

// Covers the rows whose wording depends on the data kind: the product name, the window captions,
// and the help paragraphs that name the program, its port or its data. Long paragraphs are only
// searched for the part that varies, so the rest of their wording can change without touching this
// test.
TEST(SyncTextTable, ProductRowsFollowTheDataKind)
{
    struct Case
    {
        TSyncAppDataType dataType;
        const char16_t *product;
        const char16_t *germanProgram;
        const char16_t *englishProgram;
        // nullptr: no product port is looked for in the help text.
        const char16_t *port;
        // Looked for in the German text only, since the English paragraph doesn't vary with the
        // product.
        const char16_t *finishedItems;
        const char16_t *trackingList; // nullptr: the German text has no list
    };
    const Case cases[] = {
        { syncVarnokData, u"Varnok", u"Varnok-Anwendung", u"Varnok application", u"8279",
            u"Berichte / Tagebücher", u"(und Bilddateien, externe Dokumente usw.)" },
        { syncPellixData, u"Pellix", u"Pellix-Anwendung", u"\"Pellix\" application", u"18279",
            u"Projekte", u"(Bemerkungen, Bilddateien usw.)" },
        { TSyncAppDataType(2), u"?", u"Desktop-Anwendung", u"desktop application", nullptr,
            u"Datensätze", nullptr },
    };
    for (const Case &c : cases) {
        const QString product = QString::fromUtf16(c.product);
        TSyncTextTable german;
        LoadGermanTexts(german, c.dataType);
        TSyncTextTable english = german;
        LoadEnglishTexts(english, c.dataType);
        const auto &de = german.rows;
        const auto &en = english.rows;
        // Adds the data kind to each failure message, because all the checks below run once per
        // kind.
        SCOPED_TRACE(int(c.dataType));

        EXPECT_EQ(de[sProductName], product);
        EXPECT_EQ(en[sProductName], product);
        EXPECT_EQ(de[sWindowCaption], product + u" - Synchronisation"_s);
        EXPECT_EQ(en[sWindowCaption], product + u" - Synchronization"_s);
        EXPECT_EQ(de[sInlineHelpCaption], product + u" - Synchronisation - Kurzhilfe"_s);
        // The English caption has an en dash before its last part, where the German one has a
        // plain hyphen.
        EXPECT_EQ(en[sInlineHelpCaption], product + u" - Synchronization \u2013 Short help"_s);

        const QString germanProgram = QString::fromUtf16(c.germanProgram);
        const QString englishProgram = QString::fromUtf16(c.englishProgram);
        // The broadcast paragraph uses the plural, made by adding the ending to the singular:
        // "Varnok-Anwendung" gives "Varnok-Anwendungen". The English check below adds an "s" in
        // the same way, giving "Varnok applications".
        EXPECT_TRUE(de[sHelpNetworkBroadcast].contains(germanProgram + u"en"_s));
        EXPECT_TRUE(de[sHelpNetworkNotListed].contains(germanProgram));
        EXPECT_TRUE(en[sHelpNetworkBroadcast].contains(englishProgram + u"s"_s));
        EXPECT_TRUE(en[sHelpNetworkNotListed].contains(englishProgram));
        if (c.port) {
            // The number is searched together with the words that follow it, for example "18279
            // (TCP" for syncPellixData, so it has to stand as a TCP port and not just somewhere in
            // the paragraph.
            const QString tcp = QString::fromUtf16(c.port) + u" (TCP"_s;
            EXPECT_TRUE(de[sHelpNetworkNotListed].contains(tcp))
                << de[sHelpNetworkNotListed].toStdString();
            EXPECT_TRUE(en[sHelpNetworkNotListed].contains(tcp));
        }
        // These two numbers belong in the paragraph for all three kinds and in both languages,
        // whatever the product port is.
        for (const QString &text : { de[sHelpNetworkNotListed], en[sHelpNetworkNotListed] }) {
            EXPECT_TRUE(text.contains(u"8289") && text.contains(u"8299"));
        }

        EXPECT_TRUE(de[sHelpDeleteReason2].contains(QString::fromUtf16(c.finishedItems)));
        if (c.trackingList) {
            EXPECT_TRUE(de[sHelpDeleteTracking].contains(QString::fromUtf16(c.trackingList)));
        } else {
            // Without a list the paragraph has no opening parenthesis at all, so an empty pair of
            // brackets would fail here too.
            EXPECT_FALSE(de[sHelpDeleteTracking].contains(u'('));
        }
    }

    // The English deletion paragraphs are one text for every product.
    TSyncTextTable diary, checklists;
    // Loaded without German rows beneath, which is enough because both paragraphs have an English
    // text.
    LoadEnglishTexts(diary, syncVarnokData);
    LoadEnglishTexts(checklists, syncPellixData);
    EXPECT_EQ(diary.rows[sHelpDeleteReason2], checklists.rows[sHelpDeleteReason2]);
    EXPECT_EQ(diary.rows[sHelpDeleteTracking], checklists.rows[sHelpDeleteTracking]);
}

// The captions join the product name with a word from the same table, so a loader has to write
// those parts before it joins them. Joined too early, the caption would take the word of the
// language loaded before, such as "Pellix - Synchronisation" after an English load.
TEST(SyncTextTable, ComposedRowsUseTheLanguageJustLoaded)
{
    // An English load over German rows: both captions are built from the English rows.
    TSyncTextTable table;
    LoadGermanTexts(table, syncPellixData);
    LoadEnglishTexts(table, syncPellixData);
    EXPECT_EQ(table.rows[sWindowCaption], u"Pellix - Synchronization");
    // The way back matters as well: German loaded over English rows must not pick up
    // "Synchronization".
    LoadGermanTexts(table, syncPellixData);
    EXPECT_EQ(table.rows[sInlineHelpCaption], u"Pellix - Synchronisation - Kurzhilfe");
}

TEST(SyncTextTable, FormattingPutsThePathBetweenTheQuotes)
{
    TSyncTextTable table;
    LoadGermanTexts(table, syncVarnokData);
    LoadEnglishTexts(table, syncVarnokData);
    const QString path = QStringLiteral("/home/anna/Daten/Liste 1.db3");
    // The row is copied first because replace changes the string it is called on, and the table
    // must keep its placeholder. QString's arg wouldn't work here, as it looks for numbered
    // markers such as %1 and not for "%s".
    EXPECT_EQ(QString(table.rows[sFileNotWritten]).replace(u"%s"_s, path),
        u"The file \""_s + path + u"\" couldn't be written."_s);
}

// The hints lie in an array of their own beside the rows, indexed by the hint value, so the row
// checks above don't cover them.
TEST(SyncTextTable, RibbonHintsInBothLanguages)
{
    struct Case
    {
        TSyncRibbonHint hint;
        // The text that comes from RibbonHintOwnText, without a table. It can differ from the
        // English one: rhDisplayOptions has "Ribbon Display Options" here but "Fullscreen" in the
        // English table.
        const char16_t *own;
        const char16_t *german;
        const char16_t *english;
    };
    const Case cases[] = {
        { rhClose, u"Close", u"Schließen", u"Close" },
        { rhDisplayOptions, u"Ribbon Display Options", u"Vollbild", u"Fullscreen" },
        { rhHelp, u"Help", u"Hilfe", u"Help" },
        { rhMaximize, u"Maximize", u"Maximieren", u"Maximize" },
        { rhMinimize, u"Minimize", u"Minimieren", u"Minimize" },
        { rhRestoreDown, u"Restore Down", u"Verkleinern", u"Restore Down" },
        { rhRestoreUp, u"Restore Up", u"Vergrößern", u"Restore Up" },
        { rhCollapseRibbon, u"Collapse the Ribbon", u"Menüband minimieren",
            u"Collapse the Ribbon" },
        { rhPinRibbon, u"Pin the Ribbon", u"Menüband anheften", u"Pin the Ribbon" },
    };
    // Two separate tables: the English hints are loaded into an empty one, so each hint has to
    // come from the English loader itself and can't be a German text left in place.
    TSyncTextTable german, english;
    LoadGermanTexts(german, syncVarnokData);
    LoadEnglishTexts(english, syncVarnokData);
    for (const Case &c : cases) {
        EXPECT_EQ(RibbonHintOwnText(c.hint), QString::fromUtf16(c.own));
        EXPECT_EQ(german.ribbonHints[c.hint], QString::fromUtf16(c.german));
        EXPECT_EQ(english.ribbonHints[c.hint], QString::fromUtf16(c.english));
    }
}
