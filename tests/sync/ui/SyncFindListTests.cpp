// The find page filled from the comparison of a checklist database and an app database.

#include "SyncFindSupport.h"

#include "platform/dialogs/DialogService.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncFindPage.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace findtest;
using platform::dialogs::TScriptedDialogService;

namespace {

// The list as lines: group rows as they are, found rows indented, disabled ones marked.
QStringList Listed(const TSyncFindPage &Page)
{
    QStringList lines;
    const TSyncFindModel &model = *Page.FindModel();
    // Only two levels are read, groups and the rows under them; anything nested deeper would not
    // show up in the lines.
    for (int g = 0; g < model.rowCount(); ++g) {
        const QModelIndex group = model.index(g, 0);
        lines << group.data().toString();
        for (int r = 0; r < model.rowCount(group); ++r) {
            const QModelIndex row = model.index(r, 0, group);
            // The first bracketed text comes from the model, the last is added here: a disabled
            // row reads "  Zeile 6 (Typ unbekannt) (grau)".
            lines << QStringLiteral("  ") + row.data().toString()
                    + (model.flags(row).testFlag(Qt::ItemIsEnabled) ? QString()
                                                                    : QStringLiteral(" (grau)"));
        }
    }
    return lines;
}

// Fixture whose comparison holds at least one row for every kind of find list. The base class
// supplies the databases and differences; the remaining states are written straight onto the
// loaded rows, so a test that loaded again would lose them.
class FindList : public ComparedData
{
protected:
    // The order matters: the databases must exist before MakeDifferences, and MakeDifferences must
    // have stored the GUIDs and loaded the comparison before FillRow can find a row.
    void SetUp() override
    {
        ComparedData::SetUp();
        dialogs = std::make_shared<TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
        MakeDifferences();
        // States the checklist data cannot produce.
        Select(FillRow(Item));
        // Item was changed on the host only and R1 in the app only, so the two selected rows cover
        // one change from each side.
        Select(FillRow(R1));
        SetIgnored(FillRow(R5));
        SetUnsupported(FillRow(R6), syncUnsupported_Type, QStringLiteral("Typ unbekannt"));
        // S2 gets the one reason that keeps a row out of the "not supported" list; that is why
        // "Zeile 8" appears in no expected list.
        SetUnsupported(FillRow(S2), syncUnsupported_Parent, QString());
        TSyncTreeData *closing = FillRow(Closing);
        // The row is fetched before its GUID is cleared, because FillRow searches by that GUID.
        // The note "Notiz" must not appear in the list: for this reason the page shows its own
        // "Daten fehlerhaft", while R6 shows its note.
        closing->SetGuID(QUuid());
        SetUnsupported(closing, syncUnsupported_GuID, QStringLiteral("Notiz"));
        AddMissingFileRow(FillRow(Rubric), QStringLiteral("Bericht 1"));
        // Differs from "Daten", the word GetFindPath gives for no row, so a test can tell the
        // root's own caption from that fallback.
        comparison.Root()->Node()->SetText(0, QStringLiteral("Alle Daten"));
    }
    void TearDown() override
    {
        platform::dialogs::SetDialogService(nullptr);
        ComparedData::TearDown();
    }

    // The same object that is installed as the dialog service, kept here so that tests can read
    // and clear the recorded calls.
    std::shared_ptr<TScriptedDialogService> dialogs;
};

} // namespace

// Fills one page with each kind in both languages and compares heading, rows, hint and expansion.
// A group path leaves out the row the list was filled from, except for that row's direct children:
// "Eintrag" stands under "Begehung (Kopie)", but "Zeile 1" under "Rubrik" alone.
TEST_F(FindList, EachKindListsItsRowsUnderTheCaptionPathOfTheirParent)
{
    // Zeile 4 was deleted on the host, the other three in the app, so this list mixes both sides
    // and the app-only list below lacks just Zeile 4. Zeile 7 interrupts the group "Rubrik", so
    // "Unterrubrik", which is listed after its own content, needs a new group row with the same
    // caption.
    const QStringList deleted = { QStringLiteral("Rubrik"), QStringLiteral("  Zeile 3"),
        QStringLiteral("  Zeile 4"), QStringLiteral("Rubrik -> Unterrubrik"),
        QStringLiteral("  Zeile 7"), QStringLiteral("Rubrik"), QStringLiteral("  Unterrubrik") };
    struct Case
    {
        const char *name;
        TSyncFindType kind;
        // Only the part before " - "; the caption of the row the list was filled from is appended
        // in the loop.
        QString headerDE, headerEN;
        // The rows as shown in German; the English ones are derived from them in the loop.
        QStringList rows;
    } cases[] = {
        { "selected", syncFindSelected, QStringLiteral("Ausgewählte Datensätze"),
            QStringLiteral("selected records"),
            { QStringLiteral("Begehung (Kopie)"), QStringLiteral("  Eintrag"),
                QStringLiteral("Rubrik"), QStringLiteral("  Zeile 1") } },
        { "conflicts", syncFindKonflikte, QStringLiteral("Datensätze mit Datensatzkonflikt"),
            QStringLiteral("records with version conflict"),
            { QStringLiteral("Rubrik"), QStringLiteral("  Zeile 2") } },
        // A subtree's rows before the row that holds them; its parent's second group row.
        { "deleted on either side", syncFindLocalDeleted,
            QStringLiteral("Anscheinend lokal gelöschte Datensätze"),
            QStringLiteral("apparently locally deleted records"), deleted },
        { "deleted on the app", syncFindOtherDeleted, QStringLiteral("Extern gelöschte Datensätze"),
            QStringLiteral("external deleted records"),
            { QStringLiteral("Rubrik"), QStringLiteral("  Zeile 3"),
                QStringLiteral("Rubrik -> Unterrubrik"), QStringLiteral("  Zeile 7"),
                QStringLiteral("Rubrik"), QStringLiteral("  Unterrubrik") } },
        { "ignored", syncFindIgnored, QStringLiteral("Ignorierte Berichte"),
            QStringLiteral("ignored reports"),
            { QStringLiteral("Rubrik"), QStringLiteral("  Zeile 5") } },
        // Rows not supported because of their parent are left out; the rest are disabled.
        { "not supported", syncFindUnsupported, QStringLiteral("\"nicht unterstützt\" Datensätze"),
            QStringLiteral("\"not supported\" records"),
            { QStringLiteral("Rubrik"), QStringLiteral("  Zeile 6 (Typ unbekannt) (grau)"),
                QStringLiteral("  Bericht 1 (Datei nicht gefunden) (grau)"),
                QStringLiteral("Begehung (Kopie)"),
                QStringLiteral("  [Abschlußtext] (Daten fehlerhaft) (grau)") } },
    };
    // One page serves all cases, so each fill also has to replace the rows of the one before.
    TSyncFindPage page;
    // The root's caption comes from the data.
    EXPECT_EQ(page.PanelFindHeader->textFormat(), Qt::PlainText);
    for (const Case &c : cases) {
        for (const int language : { SyncLanguageGerman, SyncLanguageEnglish }) {
            SCOPED_TRACE(std::string(c.name) + (language == SyncLanguageGerman ? " DE" : " EN"));
            SetLanguage(language);
            // A leftover text, so that the check for an empty hint proves that the fill cleared
            // it.
            page.SyncFindHint->setText(QStringLiteral("alt"));
            ASSERT_TRUE(page.FillFindList(c.kind, Fill()))
                << Dump().join(QLatin1Char('\n')).toStdString();
            const QString header = language == SyncLanguageGerman ? c.headerDE : c.headerEN;
            EXPECT_EQ(page.PanelFindHeader->text(), header + QStringLiteral(" - Begehung (Kopie)"));
            // Captions come from the data and "Typ unbekannt" is a note set by the fixture, so
            // both stay German; only the two reasons worded by the program change with the
            // language.
            QStringList rows = c.rows;
            if (language == SyncLanguageEnglish) {
                rows.replaceInStrings(
                    QStringLiteral("Datei nicht gefunden"), QStringLiteral("File not found"));
                rows.replaceInStrings(
                    QStringLiteral("Daten fehlerhaft"), QStringLiteral("corrupt data"));
            }
            EXPECT_EQ(Listed(page), rows);
            EXPECT_TRUE(page.SyncFindHint->text().isEmpty());
            const TSyncFindModel &model = *page.FindModel();
            // Found rows are visible without a click only if every group is expanded after the
            // fill.
            for (int g = 0; g < model.rowCount(); ++g)
                EXPECT_TRUE(page.SyncFindTree->isExpanded(model.index(g, 0))) << g;
        }
    }
    // A fill that finds rows must not open a message; checked once for all twelve fills.
    EXPECT_TRUE(dialogs->Calls().isEmpty());
}

// The group captions run from the top down and stop at the row the list was filled from; from
// the tree's root they stop before the root itself.
TEST_F(FindList, GroupCaptionsStopAtTheFindRoot)
{
    // The captions between "Projekte" and "Rubrik". Filled from the fill itself none of them
    // appear; filled from "Projekte" the group reads "Baustellen -> Neubau Halle 3 -> Begehung
    // (Kopie) -> Rubrik"; from the tree root "Projekte -> " comes in front.
    const QString above = QStringLiteral("Baustellen -> Neubau Halle 3 -> Begehung (Kopie) -> ");
    struct Case
    {
        const char *name;
        TSyncTreeData *root;
        QString header;
        QString prefix;
    } cases[] = {
        { "fill", Fill(), QStringLiteral("Begehung (Kopie)"), QString() },
        { "top row", TopRow(1), QStringLiteral("Projekte"), above },
        { "tree root", comparison.Root(), QStringLiteral("Alle Daten"),
            QStringLiteral("Projekte -> ") + above },
    };
    TSyncFindPage page;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The conflict kind has a single row, Zeile 2, so the list is one group and one row and
        // just the path varies between the cases.
        ASSERT_TRUE(page.FillFindList(syncFindKonflikte, c.root));
        EXPECT_EQ(page.PanelFindHeader->text(),
            QStringLiteral("Datensätze mit Datensatzkonflikt - ") + c.header);
        EXPECT_EQ(Listed(page),
            QStringList({ c.prefix + QStringLiteral("Rubrik"), QStringLiteral("  Zeile 2") }));
    }
}

// A fill without a hit returns false, shows one message and leaves rows and heading alone, even
// when the language has changed since the list was filled.
TEST_F(FindList, NothingToListShowsTheKindsMessageAndKeepsThePreviousList)
{
    struct Case
    {
        TSyncFindType kind;
        QString de, en;
    } cases[] = {
        { syncFindSelected, QStringLiteral("Es wurden keine ausgewählten Datensätze gefunden."),
            QStringLiteral("There aren't any selected records.") },
        { syncFindKonflikte, QStringLiteral("Es wurden keine Datensätze mit Konflikten gefunden."),
            QStringLiteral("There aren't any selected records with version conflict.") },
        { syncFindLocalDeleted,
            QStringLiteral("Es wurden keine lokal gelöschter Datensatz gefunden."),
            QStringLiteral("There aren't any localyl deleted records.") },
        // No text of its own: the locally-deleted one.
        { syncFindOtherDeleted,
            QStringLiteral("Es wurden keine lokal gelöschter Datensatz gefunden."),
            QStringLiteral("There aren't any localyl deleted records.") },
        { syncFindIgnored, QStringLiteral("Es wurden keine ausgefilterten Berichte gefunden."),
            QStringLiteral("There aren't any strained records.") },
        { syncFindUnsupported,
            QStringLiteral(
                "Es wurden keine Datensatz mit dem Status \"nicht unterstützt\" gefunden."),
            QStringLiteral("There aren't any unsupported records.") },
    };
    TSyncFindPage page;
    // The list needs content first, otherwise keeping the previous list could not be told from
    // clearing it.
    ASSERT_TRUE(page.FillFindList(syncFindKonflikte, Fill()));
    const QStringList before = Listed(page);
    const QString header = page.PanelFindHeader->text();
    // The list designs hold none of these states.
    TSyncTreeData *designs = TopRow(0);
    for (const Case &c : cases) {
        for (const int language : { SyncLanguageGerman, SyncLanguageEnglish }) {
            // Kind and language share one number in the trace: the kind is multiplied by 10000 and
            // the language added.
            SCOPED_TRACE(int(c.kind) * 10000 + language);
            SetLanguage(language);
            // Drops the call of the previous round, so that the count of one below belongs to this
            // fill alone.
            dialogs->ClearCalls();
            EXPECT_FALSE(page.FillFindList(c.kind, designs));
            const QList<platform::dialogs::TDialogCall> calls = dialogs->Calls();
            // Stops the test here when no call was made, because the next lines read the first
            // element.
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].operation, platform::dialogs::TDialogCall::ShowMessage);
            EXPECT_EQ(calls[0].text, language == SyncLanguageGerman ? c.de : c.en);
            EXPECT_EQ(Listed(page), before);
            EXPECT_EQ(page.PanelFindHeader->text(), header);
        }
    }
    // No root, or a kind the list does not handle: false without a message.
    dialogs->ClearCalls();
    // The three calls differ in cause: no row to search from, the value for no kind, and a kind
    // that is valid elsewhere but has no list here.
    EXPECT_FALSE(page.FillFindList(syncFindSelected, nullptr));
    EXPECT_FALSE(page.FillFindList(syncFindNone, Fill()));
    EXPECT_FALSE(page.FillFindList(syncFindCompleated, Fill()));
    EXPECT_TRUE(dialogs->Calls().isEmpty());
    EXPECT_EQ(Listed(page), before);
}

// GetFindPath names the row itself as the last part and begins below the tree root, so a top row
// gives its caption alone.
TEST_F(FindList, PathsOfRowsWithAndWithoutNode)
{
    TSyncTreeData *rubric = FillRow(Rubric);
    // A row that has had no status pass yet has no node.
    auto *bare = new TSyncTreeData(TDataInfo::Get(pxListItemProject), rubric, QUuid::createUuid(),
        QUuid::createUuid(), nullptr);
    // The precondition of the cases below: if the constructor made a node, the placeholder caption
    // would not be tested.
    ASSERT_EQ(bare->Node(), nullptr);
    const QString path
        = QStringLiteral("Projekte -> Baustellen -> Neubau Halle 3 -> Begehung (Kopie) -> Rubrik");
    TSyncFindPage page;
    struct Case
    {
        const char *name;
        TSyncTreeData *row;
        QString path;
    } cases[] = {
        { "no row: the data word of the tree root", nullptr, QStringLiteral("Daten") },
        { "a row", FillRow(R3), path + QStringLiteral(" -> Zeile 3") },
        { "a row without node", bare, path + QStringLiteral(" -> <unbekannte Bezeichnung>") },
        { "a top row", TopRow(1), QStringLiteral("Projekte") },
    };
    // The node supplies the caption, but the parents are still followed without one: the bare row
    // gets the full path of "Rubrik" and then the placeholder.
    for (const Case &c : cases)
        EXPECT_EQ(page.GetFindPath(c.row), c.path) << c.name;

    // A row without node is never listed.
    page.AddFindItem(bare);
    // Not even a group row may be left behind for a row that was turned away.
    EXPECT_EQ(page.FindModel()->rowCount(), 0);
    // No fill has run on this page, so no find root shortens the path and the group shows it from
    // "Projekte" down.
    page.AddFindItem(FillRow(R3));
    EXPECT_EQ(Listed(page), QStringList({ path, QStringLiteral("  Zeile 3") }));
}

// Saves one picture of the filled page per language; the assertion covers only the fill, the look
// is for a person to judge.
TEST_F(FindList, FilledPageScreenshots)
{
    TSyncFindPage page;
    page.resize(640, 320);
    page.SetImages([](int Index) {
        QPixmap pixmap(16, 16);
        // Spreads the image numbers over the colour circle so that neighbours look different: 1
        // gives hue 37, 2 gives 74, and 10 gives 370 % 360 = 10.
        pixmap.fill(QColor::fromHsv((Index * 37) % 360, 160, 220));
        return QIcon(pixmap);
    });
    const QString dir = testsupport::artifactsDir(QStringLiteral("sync")) + QLatin1Char('/');
    for (const int language : { SyncLanguageGerman, SyncLanguageEnglish }) {
        SetLanguage(language);
        ASSERT_TRUE(page.FillFindList(syncFindLocalDeleted, TopRow(1)));
        page.show();
        page.grab().save(dir
            + (language == SyncLanguageGerman ? QStringLiteral("SyncFindPage_de.png")
                                              : QStringLiteral("SyncFindPage_en.png")));
    }
}
