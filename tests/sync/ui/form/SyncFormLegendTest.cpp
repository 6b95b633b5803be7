// The legend and the report sort option of the synchronisation window's backstage view in
// both languages: the status names after the kind of the external side, the explanations of
// the diary's "in edit" state, the four state pictures, and the sort items and caption.

#include "SyncFormSupport.h"

#include "platform/widgets/RibbonBackstage.h"
#include "sync/texts/SyncLanguage.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>

using namespace synchronisation;
using namespace synctest;

namespace {

// Compares the legend's labels, list lines and pictures, and the sort box, with fixed texts. The
// first test runs a table of language, data type and year: it sets the application-wide values,
// switches the language so that the texts are made from them, and reads the widgets back. The
// second loads one external source of each listed kind and reads the third status name. Both split
// the status names at blank lines, and both go back to German at the end of their switches. The
// helper here turns the carriage returns of an expected text into the line feeds the labels hold.
QString shown(const char16_t *Text)
{
    return QString::fromUtf16(Text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

// The translation puts the explanations, the pictures and the sort option of the current
// language on the widgets, for checklist and diary data and before and after year 2016.
TEST_F(FormTest, LegendAndSortOptionFollowTheLanguage)
{
    // One row of the table: the first three members are the state to set, the others the texts
    // expected from it. The two members ending in "End" are compared with the end of a label only,
    // so the lines before them are not checked here.
    struct Case
    {
        int language;
        TSyncAppDataType data;
        int year;
        QStringList icons;
        QStringList sorts;
        QString sortCaption;
        QString captionsEnd;
        QString valuesEnd;
    };
    const QStringList german { QStringLiteral("   Datenbestand wird aktualisiert."),
        QStringLiteral("   Dieses Element verursachte wärend der Synchronisation einen Fehler."),
        QStringLiteral("   Mindestens ein untergeordnetes Element verursachte einen Fehler."),
        QStringLiteral("   Kein besonderer Status vorhanden.") };
    const QStringList english { QStringLiteral("   Data are updating."),
        QStringLiteral("   This element caused an error during synchronization."),
        QStringLiteral("   At least one subordinate element caused an error."),
        QStringLiteral("   Element doesn't have a special state.") };
    const QStringList germanSorts { QStringLiteral(" nicht sortieren"),
        QStringLiteral(" nach Nummer sortieren"), QStringLiteral(" nach Datum sortieren"),
        QStringLiteral(" nach Text sortieren") };
    const QStringList englishSorts { QStringLiteral(" don't sort reports"),
        QStringLiteral(" sort by number"), QStringLiteral(" sort by date"),
        QStringLiteral(" sort by text") };
    // The two leading breaks belong to the expected ending: the diary's lines must follow the
    // other explanations after an empty line.
    const QString germanInEdit = shown(
        u"\r\rDas Varnok ist in einem Client zur Bearbeitung geöffnet.\rSollte dieser Status "
        u"angezeigt werden, obwohl das betroffene\rVarnok in keinem Client geöffnet ist, öffnen "
        u"Sie einen\rBaubericht aus diese Varnok und schließen diesen wieder.\r(Nicht mit dem "
        u"Abschließen eines Bauberichts verwechseln.)");
    const QString englishInEdit = shown(
        u"\r\rThis Varnok is opened in a client for processing.\rIf this status is displayed, "
        u"even though the affected\rVarnok is not opened in any of the clients, open\rone of "
        u"building report and after its fully loaded close it.\r(Do not confuse this with "
        u"completing a building report.)");
    // For checklist data the explanations must stop with this line, so a diary text added after it
    // would fail the check.
    const QString germanLast = QStringLiteral("\nverändert und können nicht automatisch "
                                              "synchronisiert werden.");
    const QString englishLast = QStringLiteral("\nand can not be synchronized automatically.");
    // The sort caption depends on the year and the ending of the legend on the data type,
    // independently of each other. The years 2015 and 2016 sit on both sides of the change: German
    // checklist data gives "Berichte sortieren" for 2015 and "Berichte / Besprechungen sortieren"
    // for 2016. The last row pairs diary data with 2015, so it expects the short caption "Sort
    // reports" together with the "in edit" lines.
    const Case cases[] = {
        { SyncLanguageGerman, syncPellixData, 2015, german, germanSorts,
            QStringLiteral("Berichte sortieren"), QStringLiteral("hat Konflikt"), germanLast },
        { SyncLanguageEnglish, syncPellixData, 2015, english, englishSorts,
            QStringLiteral("Sort reports"), QStringLiteral("has conflict"), englishLast },
        { SyncLanguageGerman, syncPellixData, 2016, german, germanSorts,
            QStringLiteral("Berichte / Besprechungen sortieren"), QStringLiteral("hat Konflikt"),
            germanLast },
        { SyncLanguageEnglish, syncPellixData, 2022, english, englishSorts,
            QStringLiteral("Sort reports / meeting minutes..."), QStringLiteral("has conflict"),
            englishLast },
        { SyncLanguageGerman, syncVarnokData, 2022, german, germanSorts,
            QStringLiteral("Berichte / Besprechungen sortieren"),
            QStringLiteral("hat Konflikt\n\n\nin Bearbeitung\n\n\n"), germanInEdit },
        { SyncLanguageEnglish, syncVarnokData, 2015, english, englishSorts,
            QStringLiteral("Sort reports"), QStringLiteral("has conflict\n\n\nin edit\n\n\n"),
            englishInEdit },
    };
    // Only the year is saved; the data type is set back to checklist data by name after the loop.
    const int oldYear = TAppContext::YearVersion;
    ShowAndLoad();
    // The user's sort mode stays through every switch, and the switches write no option.
    Form->AutoSort()->setCurrentIndex(1);
    // The widgets are looked up once and used for every case, so a switch has to change them in
    // place.
    QComboBox *sort = Form->AutoSort();
    auto *sortCaption = Form->findChild<QLabel *>(QStringLiteral("AutoSortCaption"));
    auto *captions = Form->findChild<QLabel *>(QStringLiteral("LegendStatusCaptions"));
    auto *values = Form->findChild<QLabel *>(QStringLiteral("LegendStatusValues"));
    auto *icons = Form->findChild<QListWidget *>(QStringLiteral("LegendIconsList"));
    ASSERT_TRUE(sortCaption && captions && values && icons);
    for (const Case &c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 %3").arg(c.language).arg(int(c.data)).arg(c.year).toStdString());
        // Both values have to be set before the switches, as the expected texts depend on them and
        // are read right after the second switch.
        TAppContext::AppDataType = c.data;
        TAppContext::YearVersion = c.year;
        // Each case starts from the other language, so the switch is a real one.
        SetLanguage(c.language == SyncLanguageGerman ? SyncLanguageEnglish : SyncLanguageGerman);
        SetLanguage(c.language);
        QStringList lines;
        for (int i = 0; i < icons->count(); ++i) {
            lines << icons->item(i)->text();
            // The plain state has an icon as well, though nothing is drawn in it; the pixel check
            // at the end tells the two apart.
            EXPECT_FALSE(icons->item(i)->icon().isNull()) << i;
        }
        EXPECT_EQ(lines, c.icons);
        QStringList items;
        for (int i = 0; i < sort->count(); ++i)
            items << sort->itemText(i);
        EXPECT_EQ(items, c.sorts);
        // Item 1 was chosen before the loop. The items change their texts with each switch, and
        // the selection must survive that.
        EXPECT_EQ(sort->currentIndex(), 1);
        EXPECT_EQ(sortCaption->text(), c.sortCaption);
        // The line breaks after "in edit" are part of the comparison, so a caption that lost them
        // would fail.
        EXPECT_TRUE(captions->text().endsWith(c.captionsEnd)) << captions->text().toStdString();
        EXPECT_TRUE(values->text().endsWith(c.valuesEnd)) << values->text().toStdString();
        // Two rows have diary data, one in each language, so the two pictures get different names
        // and neither overwrites the other.
        if (c.data == syncVarnokData) {
            // The diary's legend as the user sees it: the "in edit" name beside its lines.
            Form->SyncRibbonPanel()->SetActiveTab(Form->TabLegend());
            Form->SyncRibbonPanel()->ShowView(0);
            // Lets the opened view handle its pending events before the window is grabbed.
            QCoreApplication::processEvents();
            EXPECT_TRUE(Form->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
                + QStringLiteral("/form-backstage-legend-diary-")
                + (c.language == SyncLanguageGerman ? QStringLiteral("de") : QStringLiteral("en"))
                + QStringLiteral(".png")));
            // Closed again so that the next case does not start with the view open.
            Form->SyncRibbonPanel()->HideView();
        }
        // Five explanations, one per status name, before the diary's own lines.
        EXPECT_EQ(captions->text().split(QStringLiteral("\n\n")).first(),
            c.language == SyncLanguageGerman ? QStringLiteral("identisch")
                                             : QStringLiteral("identical"));
    }
    // These values are shared by the whole process, so they are put back for later tests, and
    // before the last switch, so that the window's texts are made from them too.
    TAppContext::AppDataType = syncPellixData;
    TAppContext::YearVersion = oldYear;
    SetLanguage(SyncLanguageGerman);
    // The four lines show the loading, failed, failed-below and plain state pictures: the
    // plain one is empty, the others are not.
    const auto painted = [&](int Row) {
        // A single pixel that is not fully transparent counts as drawn. A null image has no pixels
        // and would count as empty, but the loop above has already checked that no icon is null.
        const QImage image = icons->item(Row)->icon().pixmap(16, 16).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    return true;
        return false;
    };
    EXPECT_TRUE(painted(0));
    EXPECT_TRUE(painted(1));
    EXPECT_TRUE(painted(2));
    EXPECT_FALSE(painted(3));
}

// The third status name says where the rows of the external side only are, by its kind, in
// both languages; loading another source renames it.
TEST_F(FormTest, LegendNamesTheExternalSideByItsKind)
{
    // A kind of external storage and the third status name expected for it in each language.
    struct Case
    {
        TSyncStorageType type;
        QString german;
        QString english;
    };
    ShowAndLoad();
    auto *captions = Form->findChild<QLabel *>(QStringLiteral("LegendStatusCaptions"));
    ASSERT_TRUE(captions);
    // Reads the label afresh on each call. With fewer than three pieces value(2) gives an empty
    // string, so the comparison fails instead of reading past the end.
    const auto third = [&] { return captions->text().split(QStringLiteral("\n\n")).value(2); };
    // Before a source is chosen the name is the general one, the same as for a local source.
    EXPECT_EQ(third(), QStringLiteral("nur extern"));
    // Numbers the sources, so the names run from "Quelle1" to "Quelle7".
    int n = 0;
    for (const Case &c :
        { Case { syncNetwork, QStringLiteral("nur auf Gerät"), QStringLiteral("only on device") },
            Case {
                syncUSBApple, QStringLiteral("nur auf Gerät"), QStringLiteral("only on device") },
            Case {
                syncUSBDroid, QStringLiteral("nur auf Gerät"), QStringLiteral("only on device") },
            Case { syncCloud, QStringLiteral("nur in Dropbox"), QStringLiteral("only on dropbox") },
            Case { syncBackup, QStringLiteral("nur in Datei"), QStringLiteral("only in file") },
            Case { syncFile, QStringLiteral("nur in Datei"), QStringLiteral("only in file") },
            Case {
                syncLocal, QStringLiteral("nur extern"), QStringLiteral("only on external") } }) {
        SCOPED_TRACE(int(c.type));
        auto other = AddOther(
            QStringLiteral("Quelle%1").arg(++n), c.type, Rows(1, QStringLiteral("Liste")));
        Choose(other.get());
        // Checked without a language switch in between, so the loading itself must have renamed
        // the entry.
        EXPECT_EQ(third(), c.german);
        SetLanguage(SyncLanguageEnglish);
        EXPECT_EQ(third(), c.english);
        // Exactly five names: no piece may be lost or added when the third one changes.
        EXPECT_EQ(captions->text().split(QStringLiteral("\n\n")).size(), 5);
        // The next round expects the German name straight after loading, so the language has to be
        // German again by then.
        SetLanguage(SyncLanguageGerman);
    }
    // Takes the external source away and waits for the window to settle. The caption is then
    // renewed by a direct call, which has to cope with having no source and return to the general
    // name.
    Form->Storages().ApplyOtherStorage(nullptr);
    ASSERT_TRUE(WaitLoaded());
    Form->SetLegendeCap();
    EXPECT_EQ(third(), QStringLiteral("nur extern"));
}
