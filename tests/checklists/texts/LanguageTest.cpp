/*
 * Exercises the form and data languages, the handlers told about a change, and the helpers that
 * put captions and hints on actions and buttons. SetLanguages stores both ids, then calls the
 * primary handler, which loads the texts, and after it the listed handlers in the order they were
 * registered. The fixture starts and ends the language and text units around each of its tests and
 * gathers the calls in one log. The later tests follow captions and descriptions into tooltips and
 * screen tips.
 */
#include "checklists/texts/Language.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/texts/ScreenTip.h"

#include <QAction>
#include <QPushButton>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace checklists;

namespace {

// The result goes into log entries such as "window:form"; "?" marks a value outside the three
// kinds.
QString kindName(TTranslateType kind)
{
    switch (kind) {
    case langForm:
        return QStringLiteral("form");
    case langData:
        return QStringLiteral("data");
    case langBoth:
        return QStringLiteral("both");
    }
    return QStringLiteral("?");
}

// A fresh language unit whose primary slot records its calls before it loads the texts,
// so the order of primary and listed handlers shows in one log.
class LanguageTest : public ::testing::Test
{
protected:
    // Both units are started before the primary handler is set, so the recording handler is the
    // one in place when the test begins. It has to call LoadTexts itself, because it fills the
    // slot through which the texts are loaded.
    void SetUp() override
    {
        StartLanguageUnit();
        StartTextUnit();
        SetPrimaryTranslateHandler(MakeTranslateHandler([this](TTranslateType kind) {
            log << QStringLiteral("primary:") + kindName(kind);
            LoadTexts(kind);
        }));
    }
    void TearDown() override
    {
        EndTextUnit();
        EndLanguageUnit();
    }

    // Each call makes a handler with an identity of its own, even for the same name. Keep the
    // returned handler if it is to be unregistered later.
    TTranslateHandler recorder(const QString &name)
    {
        return MakeTranslateHandler(
            [this, name](TTranslateType kind) { log << name + QLatin1Char(':') + kindName(kind); });
    }

    // Empties the log while returning it, so each check sees just the calls made since the
    // previous one.
    QStringList takeLog() { return std::exchange(log, {}); }

    QStringList log;
};

TEST_F(LanguageTest, SetLanguagesNotifiesOnceWithWhatChanged)
{
    struct Step
    {
        int form;
        int data;
        QStringList expected;
        int formAfter;
        bool dataGermanAfter;
    };
    // The rows build on each other: each starts from the languages the row before left. In the
    // second row the form goes from 1031 to 1033 while the data stays 1031, so the kind is "form".
    // In the last row the data id 0 counts as a change although English is already stored, which
    // makes it "both".
    const Step steps[] = {
        { 1031, 1031, { "primary:both", "window:both" }, 1031, true },
        { 1033, 1031, { "primary:form", "window:form" }, 1033, true },
        { 1033, 1033, { "primary:data", "window:data" }, 1033, false },
        { 1033, 1033, {}, 1033, false },
        // Any other id is stored as English but always counts as a change.
        { 2057, 1033, { "primary:form", "window:form" }, 1033, false },
        { 1031, 0, { "primary:both", "window:both" }, 1031, false },
    };
    // 0 means no language has been set yet; a handler registered in this state is not called at
    // once.
    EXPECT_EQ(GetFormLanguage(), 0);
    RegisterTranslateHandler(recorder(QStringLiteral("window")));
    EXPECT_TRUE(takeLog().isEmpty()) << "registered before any language was set";
    int index = 0;
    for (const Step &step : steps) {
        SetLanguages(step.form, step.data);
        EXPECT_EQ(takeLog(), step.expected) << "step " << index;
        EXPECT_EQ(GetFormLanguage(), step.formAfter) << "step " << index;
        EXPECT_EQ(IsDataLanguageGerman(), step.dataGermanAfter) << "step " << index;
        ++index;
    }
}

TEST_F(LanguageTest, SetLanguageStoresOnlyGermanOrEnglish)
{
    struct Case
    {
        int stored;
        int requested;
        bool changed;
        int after;
    };
    const Case cases[] = {
        { 0, 1031, true, 1031 },
        { 1031, 1031, false, 1031 },
        { 1031, 1033, true, 1033 },
        { 1033, 2057, true, 1033 },
        { 1031, 0, true, 1033 },
        { 0, -1, true, 1033 },
    };
    for (const Case &c : cases) {
        // The unit is started anew for each row, and a stored value of 0 leaves the language
        // unset. The row 1033 -> 2057 reports a change although 1033 is stored before and after.
        StartLanguageUnit();
        if (c.stored)
            SetFormLanguage(c.stored);
        EXPECT_EQ(SetFormLanguage(c.requested), c.changed) << c.stored << " -> " << c.requested;
        EXPECT_EQ(GetFormLanguage(), c.after) << c.stored << " -> " << c.requested;
        EXPECT_EQ(IsFormLanguageGerman(), c.after == 1031);
        EXPECT_TRUE(takeLog().isEmpty()) << "setting a language alone notifies nobody";
    }
}

TEST_F(LanguageTest, ChangeFormLanguageNotifiesOnlyOnChange)
{
    RegisterTranslateHandler(recorder(QStringLiteral("window")));
    ChangeFormLanguage(1031);
    EXPECT_EQ(takeLog(), QStringList({ "primary:form", "window:form" }));
    ChangeFormLanguage(1031);
    EXPECT_TRUE(takeLog().isEmpty());
    EXPECT_FALSE(IsDataLanguageGerman());
}

TEST_F(LanguageTest, HandlerRegisteredAfterFirstChangeIsCalledAtOnce)
{
    SetLanguages(1033, 1031);
    // Drops the primary call made by SetLanguages, so the log shows only what registering causes.
    takeLog();
    RegisterTranslateHandler(recorder(QStringLiteral("late")));
    EXPECT_EQ(takeLog(), QStringList({ "late:both" })) << "the loader must not run again";
}

TEST_F(LanguageTest, HandlersAreCountedByIdentity)
{
    const TTranslateHandler twice = recorder(QStringLiteral("twice"));
    const TTranslateHandler other = recorder(QStringLiteral("other"));
    // Registering a handler twice lists it twice, and it is called once for each place, in list
    // order.
    RegisterTranslateHandler(twice);
    RegisterTranslateHandler(other);
    RegisterTranslateHandler(twice);
    NotifyTranslateHandlers(langData);
    EXPECT_EQ(takeLog(), QStringList({ "primary:data", "twice:data", "other:data", "twice:data" }));

    // Removes one entry, the earliest: "twice, other, twice" becomes "other, twice".
    UnregisterTranslateHandler(twice);
    NotifyTranslateHandlers(langData);
    EXPECT_EQ(takeLog(), QStringList({ "primary:data", "other:data", "twice:data" }));

    // A handler with the same callable but another shared object is another handler.
    UnregisterTranslateHandler(recorder(QStringLiteral("other")));
    // The first call removes the last entry of this handler; the second finds none and changes
    // nothing.
    UnregisterTranslateHandler(twice);
    UnregisterTranslateHandler(twice);
    NotifyTranslateHandlers(langForm);
    EXPECT_EQ(takeLog(), QStringList({ "primary:form", "other:form" }));
}

TEST_F(LanguageTest, HandlerRegisteredDuringNotificationIsReachedInTheSameWalk)
{
    const TTranslateHandler late = recorder(QStringLiteral("late"));
    bool registered = false;
    RegisterTranslateHandler(MakeTranslateHandler([&](TTranslateType kind) {
        log << QStringLiteral("first:") + kindName(kind);
        // The flag keeps the handler from adding "late" again if it is called more than once.
        if (!registered) {
            registered = true;
            RegisterTranslateHandler(late);
        }
    }));
    SetLanguages(1031, 1031);
    // The new handler is called at once on registering and then by the walk itself.
    EXPECT_EQ(takeLog(), QStringList({ "primary:both", "first:both", "late:both", "late:both" }));
}

TEST_F(LanguageTest, ExceptionFromHandlerEndsTheNotification)
{
    RegisterTranslateHandler(recorder(QStringLiteral("before")));
    RegisterTranslateHandler(MakeTranslateHandler([this](TTranslateType) {
        log << QStringLiteral("failing");
        throw std::runtime_error("relabel failed");
    }));
    RegisterTranslateHandler(recorder(QStringLiteral("after")));
    // The exception reaches the caller of SetLanguages, and the handler listed after the failing
    // one is not called.
    EXPECT_THROW(SetLanguages(1031, 1031), std::runtime_error);
    EXPECT_EQ(takeLog(), QStringList({ "primary:both", "before:both", "failing" }));
    EXPECT_EQ(GetFormLanguage(), 1031) << "the languages stay set";
}

TEST_F(LanguageTest, NothingIsListedAfterTheUnitEnded)
{
    const TTranslateHandler window = recorder(QStringLiteral("window"));
    RegisterTranslateHandler(window);
    // After this, registering, unregistering and setting languages must all still be possible,
    // with nobody called. TearDown ends the unit a second time.
    EndLanguageUnit();
    RegisterTranslateHandler(recorder(QStringLiteral("late")));
    UnregisterTranslateHandler(window);
    SetLanguages(1031, 1031);
    EXPECT_TRUE(takeLog().isEmpty());
    EXPECT_EQ(PrimaryTranslateHandler(), nullptr);
}

TEST_F(LanguageTest, WindowHandlersSeeTextsAlreadyInTheNewLanguage)
{
    // Both units start again, and the recording handler from SetUp is not set again. The handler
    // below reads a text at the moment it is called, so a list notified before the texts were
    // loaded would show the previous language.
    StartLanguageUnit();
    StartTextUnit();
    QStringList seen;
    RegisterTranslateHandler(MakeTranslateHandler(
        [&](TTranslateType) { seen << ProgramText(TextId::DeleteEntryButtonCaption); }));
    SetLanguages(1033, 1033);
    SetLanguages(1031, 1033);
    EXPECT_EQ(seen, QStringList({ "Delete row", "Eintrag löschen" }));
}

TEST_F(LanguageTest, BarItemTexts)
{
    TdxScreenTipRepository repository;
    QAction item;

    SetBarItemTexts(&item, QString(), QStringLiteral("ignored"), QStringLiteral("ignored"));
    EXPECT_TRUE(item.text().isEmpty());
    EXPECT_EQ(ScreenTipOf(&item), nullptr) << "an empty caption changes nothing";

    // In Qt captions "&&" stands for a literal ampersand. The caption keeps it doubled, while the
    // plain hint gets a single one.
    SetBarItemTexts(&item, QStringLiteral("Print && Export"), QString(), QString());
    EXPECT_EQ(item.text(), QStringLiteral("Print && Export"));
    EXPECT_EQ(item.toolTip(), QStringLiteral("Print & Export"));
    EXPECT_EQ(ScreenTipOf(&item), nullptr) << "no tip without a description";

    // No repository known: the description becomes the hint.
    SetScreenTipRepository(nullptr);
    SetBarItemTexts(&item, QStringLiteral("Save"), QStringLiteral("Saves the list."), QString());
    EXPECT_EQ(item.toolTip(), QStringLiteral("Saves the list."));
    EXPECT_EQ(ScreenTipOf(&item), nullptr);

    SetScreenTipRepository(&repository);
    // With a repository known, a tip is created as its child and takes the caption as header,
    // again with a single ampersand.
    SetBarItemTexts(&item, QStringLiteral("Print && Export"), QStringLiteral("Prints the list."),
        QStringLiteral("F1 for help"));
    TdxScreenTip *tip = ScreenTipOf(&item);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->parent(), &repository);
    EXPECT_EQ(tip->Band(stbHeader), QStringLiteral("Print & Export"));
    EXPECT_EQ(tip->Band(stbDescription), QStringLiteral("Prints the list."));
    EXPECT_EQ(tip->Band(stbFooter), QStringLiteral("F1 for help"));
    EXPECT_EQ(item.toolTip(), QStringLiteral("Prints the list."));

    // An empty footer keeps the earlier one; the same tip is used again.
    tip->SetUseHintAsHeader(true);
    SetBarItemTexts(
        &item, QStringLiteral("Drucken"), QStringLiteral("Druckt die Liste."), QString());
    EXPECT_EQ(ScreenTipOf(&item), tip);
    EXPECT_EQ(repository.findChildren<TdxScreenTip *>().size(), 1);
    EXPECT_EQ(tip->Band(stbHeader), QStringLiteral("Drucken"));
    EXPECT_EQ(tip->Band(stbDescription), QStringLiteral("Druckt die Liste."));
    EXPECT_EQ(tip->Band(stbFooter), QStringLiteral("F1 for help"));
    EXPECT_EQ(item.toolTip(), QStringLiteral("Drucken")) << "hint as header";
    // The tip can also be reached through Qt properties, from the item's "screenTip" to the tip's
    // "footer".
    EXPECT_EQ(item.property("screenTip").value<QObject *>()->property("footer").toString(),
        QStringLiteral("F1 for help"));
}

TEST_F(LanguageTest, CaptionButtonAndDialogButtonTexts)
{
    TdxScreenTipRepository repository;
    QAction cornerButton;
    SetScreenTipRepository(nullptr);
    // Unlike SetBarItemTexts, this leaves the action's text empty, and without a repository the
    // hint is the caption with "&&" unchanged, not the description.
    SetCaptionButtonTexts(&cornerButton, QStringLiteral("Page && Layout"),
        QStringLiteral("Opens the page settings."), QString());
    EXPECT_TRUE(cornerButton.text().isEmpty()) << "the corner button shows no caption";
    EXPECT_EQ(cornerButton.toolTip(), QStringLiteral("Page && Layout"))
        << "without a tip the hint stays the caption";

    SetScreenTipRepository(&repository);
    SetCaptionButtonTexts(&cornerButton, QStringLiteral("Page && Layout"),
        QStringLiteral("Opens the page settings."), QStringLiteral("More"));
    ASSERT_NE(ScreenTipOf(&cornerButton), nullptr);
    EXPECT_EQ(ScreenTipOf(&cornerButton)->Header(), QStringLiteral("Page & Layout"));
    EXPECT_EQ(cornerButton.toolTip(), QStringLiteral("Opens the page settings."));

    QPushButton button;
    // Without a description the caption serves as the hint, with "&&" reduced to "&". An empty
    // caption, as in the last call, leaves the button's text alone.
    SetButtonTexts(&button, QStringLiteral("Save && Close"), QString());
    EXPECT_EQ(button.text(), QStringLiteral("Save && Close"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Save & Close"));
    SetButtonTexts(&button, QStringLiteral("OK"), QStringLiteral("Applies the changes."));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Applies the changes."));
    SetButtonTexts(&button, QString(), QStringLiteral("ignored"));
    EXPECT_EQ(button.text(), QStringLiteral("OK"));
    // The repository is local to this test, so the shared pointer to it is cleared before it is
    // destroyed.
    SetScreenTipRepository(nullptr);
}

TEST(ScreenTip, ItemForgetsATipThatIsDestroyed)
{
    QAction item;
    {
        // The inner scope destroys the repository and its tip while the item lives on; the lookup
        // must then give null, not a stale pointer.
        TdxScreenTipRepository repository;
        repository.Add()->AttachTo(&item);
        EXPECT_NE(ScreenTipOf(&item), nullptr);
    }
    EXPECT_EQ(ScreenTipOf(&item), nullptr);
}

} // namespace
