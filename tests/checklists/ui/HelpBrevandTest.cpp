/*
 * Tests the hint balloon that points at the add buttons of the list-editing group, using a real
 * ribbon and popup in a shown window. The hint and any other message go through the same popup and
 * text view, so the tests tell them apart by the text and by whether the popup is open. A typical
 * run puts up one balloon, asks for the hint, closes the popup, lets the event loop run and looks
 * again. A waiting hint comes up by timer, so nothing happens between two checks unless events are
 * processed.
 */
#include "checklists/ui/HelpBrevand.h"
#include "checklists/ui/RibbonIcons.h"

#include "checklists/texts/Language.h"
#include "platform/widgets/CalloutPopup.h"
#include "platform/widgets/Ribbon.h"
#include "tests/checklists/ui/UiTestFixture.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace checklists;
using platform::widgets::RibbonItem;

namespace {

// A window with the list-editing group's two add buttons and the balloon.
class HelpBrevandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The languages are global state, so every test starts from German whatever ran before it.
        SetLanguages(LanguageGerman, LanguageGerman);
        window = std::make_unique<QMainWindow>();
        // The window is the parent of ribbon and popup and destroys them, which is why the fixture
        // keeps plain pointers to them.
        ribbon = new platform::widgets::Ribbon(window.get());
        window->setMenuWidget(ribbon);
        platform::widgets::RibbonGroup *group = ribbon->AddTab(QStringLiteral("TabAllgemein"))
                                                    ->AddGroup(QStringLiteral("ListEditMenuGroup"));
        split
            = group->AddSplitButton(QStringLiteral("InsertMainButton_Spl"), 10, RibbonItem::Large);
        split->SetCaption(QStringLiteral("Hinzufügen"));
        standard = group->AddButton(QStringLiteral("InsertMainButton_Std"), 10, RibbonItem::Large);
        standard->SetCaption(QStringLiteral("Hinzufügen"));
        // The split button is the visible one at the start; a test that wants the plain button has
        // to swap both flags.
        standard->SetVisible(false);
        popup = new platform::widgets::CalloutPopup(window.get());
        hint = std::make_unique<THelpBrevand>(ribbon, popup);
        window->resize(600, 300);
        window->show();
        // Lets the pending show and layout events run, so that the ribbon has real item bounds for
        // the balloon to point at.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The hint was given plain pointers to ribbon and popup, which go down with the window, so
        // it has to go first.
        hint.reset();
        window.reset();
    }

    // Another balloon (a node message) on screen.
    void showOtherBalloon()
    {
        // Goes through the hint's own ShowPopup, so this balloon occupies the very popup the
        // first-steps hint needs.
        hint->ShowPopup(QStringLiteral("Eine andere Meldung"), standard);
        ASSERT_TRUE(popup->IsPopupVisible());
    }
    QString shownText() const { return hint->TextView()->text(); }

    std::unique_ptr<QMainWindow> window;
    platform::widgets::Ribbon *ribbon = nullptr;
    platform::widgets::RibbonSplitButton *split = nullptr;
    platform::widgets::RibbonButton *standard = nullptr;
    platform::widgets::CalloutPopup *popup = nullptr;
    std::unique_ptr<THelpBrevand> hint;
};

TEST_F(HelpBrevandTest, PointsAtTheAddButtonInTheFormLanguage)
{
    const struct
    {
        int language;
        const char *text;
    } cases[] = {
        { LanguageGerman, "Gestalten Sie die\nListe indem Sie\nEinträge hinzufügen." },
        { LanguageEnglish, "Design the list by\nadding entries." },
    };
    for (const auto &c : cases) {
        // Only the first argument varies. With the second left at German, the English text can
        // come from the form language alone.
        SetLanguages(c.language, LanguageGerman);
        hint->ShowFirstStepsHint();
        ASSERT_TRUE(popup->IsPopupVisible()) << c.language;
        EXPECT_EQ(shownText(), QString::fromUtf8(c.text));
        EXPECT_EQ(hint->Target(), split);
        // The balloon's tip is at the button's bottom centre.
        const QRect bounds = ribbon->ItemBounds(split);
        // Item bounds are relative to the ribbon while the popup's position is on the screen, so
        // the point is mapped before the two are compared.
        const QPoint tip = ribbon->mapToGlobal(QPoint(bounds.center().x(), bounds.bottom()));
        EXPECT_EQ(popup->y(), tip.y());
        // Sideways the tip just has to lie within the balloon's width, so the balloon need not be
        // centred on the button.
        EXPECT_TRUE(popup->geometry().left() <= tip.x() && tip.x() <= popup->geometry().right());
        if (c.language == LanguageGerman) {
            QCoreApplication::processEvents();
            popup->grab().save(
                testsupport::artifactsDir(QStringLiteral("ui")) + "/first-steps-hint.png");
        }
        // An open balloon would make the next round's hint wait instead of showing at once.
        popup->ClosePopup();
    }
    SetLanguages(LanguageGerman, LanguageGerman);
}

TEST_F(HelpBrevandTest, WaitsForAnotherBalloonAndShowsOncePerArming)
{
    showOtherBalloon();
    hint->ShowFirstStepsHint();
    EXPECT_TRUE(hint->IsWaiting());
    EXPECT_EQ(shownText(), QStringLiteral("Eine andere Meldung"));
    // A pass of the event loop with the other balloon still open must not replace its text.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownText(), QStringLiteral("Eine andere Meldung"));

    // The other balloon closes: the hint follows within the next 100 ms step.
    popup->ClosePopup();
    EXPECT_TRUE(uitest::waitFor([&] { return popup->IsPopupVisible(); }, 1000));
    EXPECT_TRUE(shownText().startsWith(QStringLiteral("Gestalten Sie die")));
    EXPECT_FALSE(hint->IsWaiting());

    // Closing the hint does not bring it back.
    popup->ClosePopup();
    // The condition is never true, so this simply runs the event loop for 250 ms. That covers two
    // of the 100 ms steps, in which a hint still armed would come back.
    uitest::waitFor([] { return false; }, 250);
    EXPECT_FALSE(popup->IsPopupVisible());

    // Arming again (the next new list) shows it again.
    hint->ShowFirstStepsHint();
    // With no balloon in the way the hint is up when the call returns, without a timer step.
    EXPECT_TRUE(popup->IsPopupVisible());
    popup->ClosePopup();
}

TEST_F(HelpBrevandTest, ANodeMessageBeforeTheHintDropsIt)
{
    showOtherBalloon();
    hint->ShowFirstStepsHint();
    ASSERT_TRUE(hint->IsWaiting());
    // The window's node message first hides any hint, then shows its own balloon.
    hint->HideHint();
    // Hiding has to end the wait too. Otherwise closing the node message below would bring up the
    // first-steps text.
    EXPECT_EQ(hint->Stage(), 0);
    EXPECT_FALSE(hint->IsWaiting());
    hint->ShowPopup(QStringLiteral("Knotenmeldung"), standard);
    popup->ClosePopup();
    uitest::waitFor([] { return false; }, 250);
    EXPECT_FALSE(popup->IsPopupVisible());
    // The text view keeps its last text after closing, so this also rules out a hint that came and
    // went during the wait.
    EXPECT_EQ(shownText(), QStringLiteral("Knotenmeldung"));
}

TEST_F(HelpBrevandTest, WithTheSplitButtonHiddenThePlainAddButtonIsTheTarget)
{
    // The buttons are swapped after the hint was made, so the target has to be chosen when the
    // hint is shown, not in the constructor.
    split->SetVisible(false);
    standard->SetVisible(true);
    QCoreApplication::processEvents();
    hint->ShowFirstStepsHint();
    EXPECT_EQ(hint->Target(), standard);
    EXPECT_TRUE(popup->IsPopupVisible());
    popup->ClosePopup();
}

} // namespace

// The balloon's info picture is drawn with its first hint, whichever way the hint comes: the
// balloon shows the same picture as one drawn when the hint was made.
TEST_F(HelpBrevandTest, EveryHintShowsTheInfoPicture)
{
    // Both pictures are brought to the same pixel format, because QImage compares unequal when the
    // formats differ.
    const QImage expected = RibbonIcon(RibbonGlyph::Info)
                                .pixmap(26, 26)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const struct
    {
        const char *name;
        std::function<void(THelpBrevand &)> show;
    } cases[] = {
        { "first steps", [](THelpBrevand &h) { h.ShowFirstStepsHint(); } },
        { "node message",
            [this](THelpBrevand &h) { h.ShowPopup(QStringLiteral("Text"), standard); } },
    };
    for (const auto &c : cases) {
        // A new hint for each case makes the tested call the first one on it. A reused one would
        // still have the picture from the case before.
        hint = std::make_unique<THelpBrevand>(ribbon, popup);
        c.show(*hint);
        ASSERT_TRUE(popup->IsPopupVisible()) << c.name;
        const auto *icon = hint->RootPanel()->findChild<QLabel *>(QStringLiteral("IconView"));
        ASSERT_NE(icon, nullptr) << c.name;
        EXPECT_EQ(
            icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected)
            << c.name;
        popup->ClosePopup();
    }
}
