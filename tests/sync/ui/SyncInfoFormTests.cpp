// The information window on rows of a compared checklist and app database, driven offscreen.

#include "SyncFindSupport.h"

#include "platform/rtl/DateTime.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/texts/SyncTextSetters.h"
#include "sync/ui/SyncInfoForm.h"
#include "sync/ui/SyncInfoInstance.h"
#include "sync/ui/SyncInfoTimes.h"
#include "tests/support/TestSupport.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace synchronisation;
using namespace findtest;
using platform::rtl::EncodeDateTime;

namespace {

// Keeps what the find callback last received and how often it ran. The count tells a call with
// syncFindNone from no call at all, and assigning {} brings back the state before any call.
struct FindRequest
{
    TSyncFindType Find = syncFindNone;
    TSyncTreeData *Item = nullptr;
    int Calls = 0;
};

// Joins the compared databases with one window and a recorder for its callback. Tests hand a row
// to ShowInfo and put their checks into While, which runs while the window is up; what the window
// leaves behind, Find() and request, is checked after ShowInfo has returned.
class InfoWindow : public ComparedData
{
protected:
    void SetUp() override
    {
        // gtest calls only this override, so the base setup has to be called by hand, and before
        // MakeDifferences, which edits the databases it prepares.
        ComparedData::SetUp();
        MakeDifferences();
        // The callback only notes its arguments. They are compared after the window has closed, so
        // a failing check cannot disturb the modal display.
        form.SetOnShowFindDataPanel([this](TSyncFindType Find, TSyncTreeData *Item) {
            request.Find = Find;
            request.Item = Item;
            ++request.Calls;
        });
    }

    // Shows the window for Row and runs While inside its modal display; the window is closed
    // with "OK" afterwards unless While closed it.
    void ShowInfo(TSyncTreeData *Row, const std::function<void()> &While)
    {
        // The checks of most tests sit in While. Without this flag a show that never reached its
        // event loop would pass with nothing checked.
        bool ran = false;
        // Info blocks until the window closes, so the work is queued beforehand and runs from the
        // event loop inside Info. The captures by reference hold because this function does not
        // return before Info does.
        QTimer::singleShot(0, &form, [&] {
            ran = true;
            if (form.isVisible())
                While();
            // Asked a second time because While may have closed the window itself. If it did not,
            // this click ends the modal display; otherwise Info would not return.
            if (form.isVisible())
                form.Button1->click();
        });
        form.Info(Row);
        EXPECT_TRUE(ran);
    }

    // The rubric has a row of every kind below it: one selected, one conflict, one deleted on
    // the host, three deleted on the app, three ignored.
    TSyncTreeData *EveryPanelRow()
    {
        // Selecting R1 gives the rubric its one selected row. The conflict and the deletions are
        // already in the data from MakeDifferences.
        Select(FillRow(R1));
        // S2 lies below Sub, R5 and R6 directly below the rubric. So the rubric counts 3 ignored
        // rows and Sub counts 1, which PanelsFollowTheRow relies on.
        for (const QString &guid : { R5, R6, S2 })
            SetIgnored(FillRow(guid));
        return FillRow(Rubric);
    }

    // Every shown label has the height its wrapped text needs.
    void ExpectNothingCut()
    {
        // Takes labels at any depth, as findChildren searches recursively. Hidden labels are left
        // out because their size need not be up to date.
        for (const QLabel *label : form.findChildren<QLabel *>()) {
            if (label->isVisible() && label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height())
                    << label->objectName().toStdString() << ": " << label->text().toStdString();
            }
        }
    }

    // Folds visibility and text into one string, so a single comparison covers both. isVisibleTo
    // also reports a label as hidden when a panel between it and the window is hidden.
    static QString Shown(const QLabel *Label)
    {
        return Label->isVisibleTo(Label->window()) ? Label->text() : QStringLiteral("<hidden>");
    }

    // One window serves all shows of a test, so a second ShowInfo also tests that nothing is left
    // over from the first.
    TSyncInfoForm form;
    FindRequest request;
};

} // namespace

TEST_F(InfoWindow, NoRowShowsNothingAndCallsNothing)
{
    // Called directly and not through ShowInfo: without a row there is no modal display, so the
    // queued work would have no event loop to run in.
    form.Info(nullptr);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(request.Calls, 0);
    EXPECT_EQ(form.Find(), syncFindNone);
}

// For each kind of difference, the button beside its count has to close the window, leave its kind
// in Find() and run the callback exactly once with the shown row.
TEST_F(InfoWindow, EachCountButtonClosesAndAsksForItsList)
{
    TSyncTreeData *row = EveryPanelRow();
    // Pairs each button with its panel and kind. The numbers in the names do not run in parallel:
    // Button4 belongs to PanelCount0, Button2 to PanelCount1.
    struct Case
    {
        QPushButton *button;
        QFrame *panel;
        TSyncFindType find;
    } cases[] = {
        { form.Button4, form.PanelCount0, syncFindSelected },
        { form.Button2, form.PanelCount1, syncFindKonflikte },
        { form.Button3, form.PanelCount2, syncFindLocalDeleted },
        { form.Button6, form.PanelCountOtherDeleted, syncFindOtherDeleted },
        { form.Button5, form.PanelIgnored, syncFindIgnored },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        // Cleared for each case, so that Calls counts this show alone.
        request = {};
        // Starts as true, so the case also fails if the click was never made.
        bool stillOpen = true;
        ShowInfo(row, [&] {
            EXPECT_TRUE(c.panel->isVisible());
            // From the second case on, this shows that Info resets the result of the previous
            // show.
            EXPECT_EQ(form.Find(), syncFindNone);
            // mouseClick delivers press and release before it returns, so the visibility can be
            // read in the next line. ShowInfo then finds the window closed and leaves "OK" alone.
            QTest::mouseClick(c.button, Qt::LeftButton);
            stillOpen = form.isVisible();
        });
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(form.Find(), c.find);
        EXPECT_EQ(request.Calls, 1);
        EXPECT_EQ(request.Find, c.find);
        EXPECT_EQ(request.Item, row);
    }
}

// The counterpart of the count buttons: each way of closing without a choice leaves Find() at
// syncFindNone and the callback uncalled, although the row has every panel.
TEST_F(InfoWindow, OkAndTheTitleBarCallNothing)
{
    TSyncTreeData *row = EveryPanelRow();
    const std::pair<const char *, std::function<void()>> closings[] = {
        { "OK", [this] { QTest::mouseClick(form.Button1, Qt::LeftButton); } },
        { "title bar", [this] { form.close(); } },
        { "Escape", [this] { QTest::keyClick(&form, Qt::Key_Escape); } },
    };
    for (const auto &[name, close] : closings) {
        SCOPED_TRACE(name);
        request = {};
        bool stillOpen = true;
        ShowInfo(row, [&] {
            close();
            stillOpen = form.isVisible();
        });
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(form.Find(), syncFindNone);
        EXPECT_EQ(request.Calls, 0);
    }
}

// What each panel shows for rows of the compared databases.
TEST_F(InfoWindow, PanelsFollowTheRow)
{
    const QString hidden = QStringLiteral("<hidden>");
    TSyncTreeData *rubric = EveryPanelRow();
    TSyncTreeData *sub = FillRow(Sub);
    TSyncTreeData *linked = Row(pxListLink, pellixtest::LinkFillGuID);
    TSyncTreeData *design = Row(pxListTemplate, NewDesign);
    ASSERT_NE(linked, nullptr);
    ASSERT_NE(design, nullptr);
    // These conditions give the hidden panels below their meaning. Both rows have deletions below
    // them, so their panels stay hidden because the rows are deleted themselves, not because the
    // count is 0.
    ASSERT_EQ(linked->ItmStatus(), syncItmStat_DeletedLocal);
    ASSERT_GT(linked->CountDeletedLocal(), 0);
    ASSERT_EQ(sub->ItmStatus(), syncItmStat_DeletedOther);
    ASSERT_GT(sub->CountDeletedOther(), 0);
    ASSERT_EQ(design->OtherItem(), nullptr);
    // The 123 milliseconds must not appear: the expected text ends at 14:07:09.
    design->LocalItem()->SetMyEditTime(EncodeDateTime(2024, 3, 5, 14, 7, 9, 123));

    struct Case
    {
        const char *name;
        TSyncTreeData *row;
        QString selected, conflicts, deletedLocal, deletedOther, ignored;
        QString dates; // LabelDates, or hidden
    } cases[] = {
        { "rubric", rubric,
            QStringLiteral("Ein untergeordneter Datensatz ist für die Synchronisation ausgewählt."),
            QStringLiteral("Ein untergeordneter Datensatz hat einen Datensatzkonflikt."),
            QStringLiteral("Ein untergeordneter Datensatz wurde scheinbar aus dem lokalen "
                           "Datenbestand gelöscht."),
            // Zeile 3, the subrubric and both rows below it (a row below a deleted row
            // counts as deleted with it).
            QStringLiteral("4 untergeordnete Datensätze wurden aus dem externem Datenbestand "
                           "gelöscht."),
            QStringLiteral("3 Berichte werden ignoriert."), QString() },
        // Deleted on the app itself: no panel for the app's deletions below it.
        { "subrubric", sub, hidden, hidden, hidden, hidden,
            QStringLiteral("Ein Bericht wird ignoriert."), QString() },
        // Deleted on the host itself: no panel for the host's deletions below it.
        { "linked fill", linked, hidden, hidden, hidden, hidden, hidden, QString() },
        // Only on the host: its own time and "-" for the app's two.
        { "new design", design, hidden, hidden, hidden, hidden, hidden,
            QStringLiteral("05.03.2024 14:07:09\n-\n-") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShowInfo(c.row, [&] {
            EXPECT_EQ(Shown(form.LabelCount0), c.selected);
            EXPECT_EQ(Shown(form.LabelCount1), c.conflicts);
            EXPECT_EQ(Shown(form.LabelCount2), c.deletedLocal);
            EXPECT_EQ(Shown(form.LabelCountOtherDeleted), c.deletedOther);
            EXPECT_EQ(Shown(form.LabelIgnored), c.ignored);
            // An empty string leaves the times unchecked, for rows where the test sets none.
            if (!c.dates.isEmpty()) {
                EXPECT_EQ(Shown(form.LabelDates), c.dates);
            }
            // Label1 is the heading of the times and must not stand alone when their panel is
            // hidden.
            EXPECT_EQ(form.Label1->isVisible(), form.PanelDates->isVisible());
            // The width stays the same for every row; only the height may follow the panels shown.
            EXPECT_EQ(form.width(), 360);
        });
    }
}

// More than one selected row below: the number directly before the text, which brings its
// own blank.
TEST_F(InfoWindow, SeveralSelectedRowsShowTheirNumber)
{
    // One row changed on the app, one deleted there and one deleted on the host, so the total may
    // be spread over both selection counters; only their sum is required to be 3.
    for (const QString &guid : { R1, R3, R4 })
        Select(FillRow(guid));
    TSyncTreeData *rubric = FillRow(Rubric);
    ASSERT_EQ(rubric->CountSelectLocal() + rubric->CountSelectOther(), 3)
        << Dump().join(QLatin1Char('\n')).toStdString();
    ShowInfo(rubric, [&] {
        EXPECT_EQ(Shown(form.LabelCount0),
            QStringLiteral("3 untergeordnete Datensätze sind für die Synchronisation ausgewählt."));
    });
    // Switched between two shows of the same row, so the second show has to build the counter text
    // anew and not reuse the German one.
    SetLanguage(SyncLanguageEnglish);
    ShowInfo(rubric, [&] {
        EXPECT_EQ(Shown(form.LabelCount0),
            QStringLiteral("3 subordinated records are chosen for the synchronization."));
    });
    // The language outlives the fixture, and other tests here expect German.
    SetLanguage(SyncLanguageGerman);
}

// The panel disappears only when all three times are missing. A single missing time shows as "-",
// as for the new design in PanelsFollowTheRow.
TEST_F(InfoWindow, DatesOfRowsWithoutTimesAreHidden)
{
    TSyncTreeData *row = FillRow(R1);
    ASSERT_NE(row->OtherItem(), nullptr);
    ShowInfo(row, [&] {
        EXPECT_TRUE(form.PanelDates->isVisible());
        // Two line breaks make three lines: the local time and the two times of the other side.
        EXPECT_EQ(form.LabelDates->text().count(QLatin1Char('\n')), 2);
    });
    // Uses both forms of a missing time, zero and a negative value.
    row->LocalItem()->SetMyEditTime(0);
    row->OtherItem()->SetMyEditTime(-1);
    row->OtherItem()->SetPcEditTime(0);
    ShowInfo(row, [&] {
        EXPECT_FALSE(form.PanelDates->isVisible());
        EXPECT_FALSE(form.Label1->isVisible());
    });
}

TEST_F(InfoWindow, TopLevelRowShowsDashes)
{
    TSyncTreeData *top = TopRow(1);
    ASSERT_EQ(top->Node()->Level(), 0);
    // The error is set on purpose: its panel must stay hidden for a top-level row even when there
    // is something to report.
    top->SetIsFailed(QStringLiteral("Fehler oben"));
    ShowInfo(top, [&] {
        EXPECT_EQ(form.InfoText->text(), QStringLiteral("-\n-"));
        EXPECT_EQ(form.InfoNote->text(), QStringLiteral("-"));
        EXPECT_FALSE(form.PanelError->isVisible());
    });
}

// Row, error and name texts come from device and file data: they show as typed.
TEST_F(InfoWindow, TextsWithMarkupShowAsTyped)
{
    TSyncTreeData *row = FillRow(R1);
    const QString error = QStringLiteral("<b>Fehler</b> & <i>mehr</i>");
    row->SetIsFailed(error);
    ShowInfo(row, [&] {
        EXPECT_TRUE(form.PanelError->isVisible());
        EXPECT_EQ(form.InfoNote->text(), error);
        EXPECT_EQ(form.InfoText->text(), DisplayText(row->GetText()));
        // A QLabel guesses the format by default and would render the tags. Comparing text() alone
        // would not notice, since it returns the source text either way.
        for (const QLabel *label : { form.InfoText, form.InfoNote, form.LabelCaption })
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    });
}

TEST_F(InfoWindow, LanguageSwitchWhileShownRetextsIt)
{
    TSyncTreeData *row = EveryPanelRow();
    FillRow(R2)->SetIsFailed(QString());
    row->SetIsFailed(QStringLiteral("Die Datei konnte nicht gelesen werden."));
    // The pictures are for looking at; no check reads them.
    const QString dir = testsupport::artifactsDir(QStringLiteral("sync")) + QLatin1Char('/');
    ShowInfo(row, [&] {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Pellix - Synchronisation"));
        ExpectNothingCut();
        form.grab().save(dir + QStringLiteral("SyncInfoForm_every_panel_de.png"));
        // Switched inside the modal display, so the texts have to change without another call of
        // Info.
        SetLanguage(SyncLanguageEnglish);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Pellix - Synchronization"));
        EXPECT_EQ(form.Label1->text(), QStringLiteral("last changes"));
        EXPECT_EQ(form.LabelCaption->text(), QStringLiteral("Selected record"));
        EXPECT_EQ(form.LabelError->text(), QStringLiteral("Error:"));
        // Label2 names the two lines of InfoText and Label4 the three lines of LabelDates, so a
        // translation has to keep the number of lines.
        EXPECT_EQ(form.Label2->text(), QStringLiteral("Type:\nStatus:"));
        EXPECT_EQ(form.Label4->text(), QStringLiteral("local:\nexternal:\ntesting date:"));
        for (QPushButton *button :
            { form.Button2, form.Button3, form.Button4, form.Button5, form.Button6 })
            EXPECT_EQ(button->text(), QStringLiteral("Show"));
        ExpectNothingCut();
    });
    // Shown again in English: the counters in English too.
    ShowInfo(row, [&] {
        EXPECT_EQ(form.LabelIgnored->text(), QStringLiteral("3 Reports are being ignored."));
        ExpectNothingCut();
        form.grab().save(dir + QStringLiteral("SyncInfoForm_every_panel_en.png"));
    });
    ShowInfo(TopRow(1), [&] {
        ExpectNothingCut();
        form.grab().save(dir + QStringLiteral("SyncInfoForm_top_en.png"));
    });
    // The same row again in German: the window fits the longer texts.
    SetLanguage(SyncLanguageGerman);
    ShowInfo(TopRow(1), [&] {
        ExpectNothingCut();
        form.grab().save(dir + QStringLiteral("SyncInfoForm_top_de.png"));
    });
}

// The window fits its height for its first show: a language switch before it leaves the
// window fitting the new texts.
TEST_F(InfoWindow, LanguageSwitchBeforeTheFirstShowFitsTheNewTexts)
{
    TSyncTreeData *row = EveryPanelRow();
    row->SetIsFailed(QStringLiteral("Die Datei konnte nicht gelesen werden."));
    // The window was already built by the fixture, in German, but has not been shown yet.
    SetLanguage(SyncLanguageEnglish);
    ShowInfo(row, [&] {
        EXPECT_EQ(form.width(), 360);
        EXPECT_EQ(form.Label2->text(), QStringLiteral("Type:\nStatus:"));
        EXPECT_EQ(form.Label4->text(), QStringLiteral("local:\nexternal:\ntesting date:"));
        EXPECT_EQ(form.LabelIgnored->text(), QStringLiteral("3 Reports are being ignored."));
        ExpectNothingCut();
        // Nothing visible stands out below the window's edge.
        for (const QWidget *child : form.findChildren<QWidget *>()) {
            // The lower edge is converted to window coordinates, since a child's own position is
            // relative to its parent. A label 20 high at y 5 in a panel at y 300 ends at 325.
            if (child->isVisible()) {
                EXPECT_LE(child->mapTo(&form, QPoint(0, child->height())).y(), form.height())
                    << child->objectName().toStdString();
            }
        }
    });
    SetLanguage(SyncLanguageGerman);
}

// Covers the one shared window: creating it again keeps the existing one, and freeing it is
// allowed when there is none.
TEST(InfoWindowInstance, MadeOnceAndFreed)
{
    EXPECT_EQ(SyncInfoForm(), nullptr);
    CreateSyncInfoForm();
    TSyncInfoForm *made = SyncInfoForm();
    ASSERT_NE(made, nullptr);
    CreateSyncInfoForm();
    EXPECT_EQ(SyncInfoForm(), made);
    FreeSyncInfoForm();
    EXPECT_EQ(SyncInfoForm(), nullptr);
    FreeSyncInfoForm();

    // An owner that goes first takes the window with it.
    auto owner = std::make_unique<QWidget>();
    CreateSyncInfoForm(owner.get());
    // The owner is the Qt parent, so deleting it deletes the window too. The accessor must then
    // return null, and the last call of FreeSyncInfoForm must not delete it again.
    EXPECT_EQ(SyncInfoForm()->parent(), owner.get());
    owner.reset();
    EXPECT_EQ(SyncInfoForm(), nullptr);
    FreeSyncInfoForm();
}

TEST(InfoEditTimes, DebugLevelAddsMilliseconds)
{
    const platform::rtl::TDateTime time = EncodeDateTime(2024, 3, 5, 14, 7, 9, 123);
    // TDateTime counts days from 30.12.1899, so 0.5 is noon of that day. Zero and negative values
    // mean no time and give "-" with or without the debug level. Milliseconds are padded to three
    // digits: 7 becomes 007.
    const struct
    {
        platform::rtl::TDateTime value;
        bool debug;
        QString shown;
    } cases[] = {
        { time, true, QStringLiteral("05.03.2024 14:07:09:123") },
        { time, false, QStringLiteral("05.03.2024 14:07:09") },
        { EncodeDateTime(2024, 3, 5, 9, 0, 0, 7), true, QStringLiteral("05.03.2024 09:00:00:007") },
        { 0.5, false, QStringLiteral("30.12.1899 12:00:00") },
        { 0, true, QStringLiteral("-") },
        { -1.25, false, QStringLiteral("-") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(InfoEditTimeText(c.value, c.debug), c.shown) << c.value << " " << c.debug;
}
