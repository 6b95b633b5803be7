#include "sync/texts/SyncLanguage.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace synchronisation;
using namespace Qt::StringLiterals;

namespace {

// Every test starts with the unit as the library load leaves it.
class SyncLanguage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TSyncAppData::SetDataType(syncVarnokData);
        InitializeLanguageUnit();
    }
    void TearDown() override
    {
        InitializeLanguageUnit();
        TSyncAppData::SetDataType(syncVarnokData);
    }

    // A handler that appends its name and the language code in force to the call log.
    TTranslateHandler recorder(const QString &name)
    {
        return MakeTranslateHandler([this, name] { calls << name + u':' + GetLanguageCode(); });
    }

    QStringList calls;
};

} // namespace

TEST_F(SyncLanguage, StartsEmptyAndZeroDoesNothingBeforeTheFirstSwitch)
{
    const auto handler = recorder(u"a"_s);
    RegisterTranslateHandler(handler);
    EXPECT_EQ(calls, QStringList { u"a:"_s }); // called at once, before any table exists
    calls.clear();

    SetLanguage(0);
    EXPECT_EQ(GetLanguage(), 0);
    EXPECT_TRUE(GetLanguageCode().isEmpty());
    EXPECT_TRUE(SyncText(sError).isEmpty());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(SyncRibbonHint(rhPinRibbon), u"Pin the Ribbon");
}

TEST_F(SyncLanguage, OnlyAChangeOfIdSwitches)
{
    struct Step
    {
        int id;
        int language;
        const char16_t *code;
        const char16_t *yes;
        bool handlersRun;
    };
    const Step steps[] = {
        { 1031, 1031, u"DE", u"Ja", true },
        { 1031, 1031, u"DE", u"Ja", false },
        { 1036, 1036, u"DE", u"Ja", true }, // any other id: German, id kept as given
        { 1031, 1031, u"DE", u"Ja", true }, // the id changed, so German loads again
        { 1033, 1033, u"EN", u"Yes", true },
        { 1033, 1033, u"EN", u"Yes", false },
        { 0, 0, u"DE", u"Ja", true },
    };
    const auto handler = recorder(u"a"_s);
    RegisterTranslateHandler(handler);
    for (const Step &step : steps) {
        calls.clear();
        SetLanguage(step.id);
        SCOPED_TRACE(step.id);
        EXPECT_EQ(GetLanguage(), step.language);
        EXPECT_EQ(GetLanguageCode(), QString::fromUtf16(step.code));
        EXPECT_EQ(SyncText(sYes), QString::fromUtf16(step.yes));
        EXPECT_EQ(calls.size(), step.handlersRun ? 1 : 0);
    }
}

TEST_F(SyncLanguage, HandlersRunOncePerSwitchInRegistrationOrder)
{
    const auto a = recorder(u"a"_s);
    const auto b = recorder(u"b"_s);
    SetLanguage(1031);
    RegisterTranslateHandler(a);
    RegisterTranslateHandler(b);
    RegisterTranslateHandler(a); // the same handler twice runs twice
    calls.clear();

    SetLanguage(1033);
    SetLanguage(1031);
    EXPECT_EQ(
        calls, (QStringList { u"a:EN"_s, u"b:EN"_s, u"a:EN"_s, u"a:DE"_s, u"b:DE"_s, u"a:DE"_s }));

    // One removal takes only the first entry; a handler with the same body is another one.
    UnregisterTranslateHandler(a);
    UnregisterTranslateHandler(recorder(u"b"_s));
    calls.clear();
    SetLanguage(1033);
    EXPECT_EQ(calls, (QStringList { u"b:EN"_s, u"a:EN"_s }));

    // A window that goes away takes its kept handler with it.
    UnregisterTranslateHandler(b);
    UnregisterTranslateHandler(a);
    UnregisterTranslateHandler(a); // not in the list any more: no error
    calls.clear();
    SetLanguage(1031);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SyncLanguage, AHandlerAddedDuringAPassRunsInIt)
{
    const auto late = recorder(u"late"_s);
    bool added = false;
    const auto adder = MakeTranslateHandler([&] {
        calls << u"adder"_s;
        if (GetLanguage() == 1033 && !added) {
            added = true;
            RegisterTranslateHandler(late); // calls it once at once, then once in the pass
        }
    });
    RegisterTranslateHandler(adder);
    SetLanguage(1031);
    calls.clear();

    SetLanguage(1033);
    EXPECT_EQ(calls, (QStringList { u"adder"_s, u"late:EN"_s, u"late:EN"_s }));
}

TEST_F(SyncLanguage, ARaisingHandlerStopsThePassWithTheNewLanguageInForce)
{
    const auto before = recorder(u"before"_s);
    const auto after = recorder(u"after"_s);
    bool raise = false;
    const auto raising = MakeTranslateHandler([&] {
        if (raise)
            throw std::runtime_error("label gone");
    });
    RegisterTranslateHandler(before);
    RegisterTranslateHandler(raising);
    RegisterTranslateHandler(after);
    calls.clear();

    raise = true;
    EXPECT_THROW(SetLanguage(1033), std::runtime_error);
    EXPECT_EQ(calls, QStringList { u"before:EN"_s });
    EXPECT_EQ(GetLanguage(), 1033);
    EXPECT_EQ(GetLanguageCode(), u"EN");
    EXPECT_EQ(SyncText(sCancel), u"Cancel");

    // Raising while being registered: the caller sees it and the handler stays listed.
    const auto raisingAtOnce = MakeTranslateHandler([&] {
        calls << u"once"_s;
        throw std::runtime_error("not ready");
    });
    EXPECT_THROW(RegisterTranslateHandler(raisingAtOnce), std::runtime_error);
    raise = false;
    calls.clear();
    EXPECT_THROW(SetLanguage(1031), std::runtime_error);
    EXPECT_EQ(calls, (QStringList { u"before:DE"_s, u"after:DE"_s, u"once"_s }));
}

TEST_F(SyncLanguage, AHandlerMayUnregisterItselfDuringThePass)
{
    TTranslateHandler self;
    self = MakeTranslateHandler([&] {
        calls << u"self"_s;
        if (GetLanguage() == 1033)
            UnregisterTranslateHandler(self);
    });
    RegisterTranslateHandler(self);
    calls.clear();
    std::weak_ptr<const std::function<void()>> watch = self;
    self.reset(); // the list's reference keeps it alive until it removes itself
    ASSERT_FALSE(watch.expired());
    self = watch.lock();

    SetLanguage(1033);
    SetLanguage(1031);
    EXPECT_EQ(calls, QStringList { u"self"_s });
}

TEST_F(SyncLanguage, AfterTheUnitsEndRowsAreEmptyAndRegisteringDoesNothing)
{
    const auto listed = recorder(u"listed"_s);
    RegisterTranslateHandler(listed);
    SetLanguage(1033);
    std::weak_ptr<const std::function<void()>> watch;
    {
        auto onlyInList = recorder(u"onlyInList"_s);
        RegisterTranslateHandler(onlyInList);
        watch = onlyInList;
    }
    ASSERT_FALSE(watch.expired());
    const TSyncTextSnapshot before = SyncTexts();

    FinalizeLanguageUnit();
    EXPECT_TRUE(watch.expired()); // the list released its handlers
    EXPECT_TRUE(GetLanguageCode().isEmpty());
    for (int i = 0; i < SyncTextCount; ++i)
        EXPECT_TRUE(SyncText(TSyncTextKey(i)).isEmpty()) << "row " << i;
    // A copy taken earlier stays as it was.
    EXPECT_EQ(before.Text(sYes), u"Yes");

    calls.clear();
    const auto late = recorder(u"late"_s);
    RegisterTranslateHandler(late);
    UnregisterTranslateHandler(listed);
    EXPECT_TRUE(calls.isEmpty());
    SetLanguage(1031);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SyncLanguage, TheDataKindInForceAtTheSwitchChoosesTheProductRows)
{
    TSyncAppData::SetDataType(syncPellixData);
    SetLanguage(1031);
    EXPECT_EQ(SyncText(sWindowCaption), u"Pellix - Synchronisation");
    TSyncAppData::SetDataType(TSyncAppDataType(7));
    SetLanguage(1033);
    EXPECT_EQ(SyncText(sProductName), u"?");
    EXPECT_EQ(SyncText(sInlineHelpCaption), u"? - Synchronization \u2013 Short help");
    EXPECT_EQ(SyncRibbonHint(rhDisplayOptions), u"Fullscreen");
}

TEST_F(SyncLanguage, AReaderThreadSeesTheRowsOfOneTableOnly)
{
    SetLanguage(1031);
    std::atomic<bool> done { false };
    std::atomic<int> mixed { 0 };
    std::atomic<int> reads { 0 };
    std::thread reader([&] {
        while (!done.load()) {
            const TSyncTextSnapshot texts = SyncTexts();
            const bool english = texts.LanguageCode() == u"EN";
            const bool consistent = english
                ? texts.Text(sYes) == u"Yes" && texts.Text(sNo) == u"No"
                    && texts.Text(sWindowCaption) == u"Varnok - Synchronization"
                    && texts.Language() == 1033
                : texts.Text(sYes) == u"Ja" && texts.Text(sNo) == u"Nein"
                    && texts.Text(sWindowCaption) == u"Varnok - Synchronisation"
                    && texts.Language() == 1031;
            if (!consistent)
                ++mixed;
            // Single rows are whole texts of one language or the other.
            const QString cancel = SyncText(sCancel);
            if (cancel != u"Abbrechen" && cancel != u"Cancel")
                ++mixed;
            ++reads;
        }
    });
    for (int i = 0; i < 2000; ++i)
        SetLanguage(i % 2 ? 1031 : 1033);
    while (reads.load() < 100)
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
}

// A thread that read rows before a switch reads the new table's rows after it, and the
// emptied rows after the unit's end.
TEST_F(SyncLanguage, AThreadReadsTheNewRowsOnceASwitchIsDone)
{
    SetLanguage(1031);
    std::atomic<int> step { 0 };
    QString before, after, afterEnd;
    std::thread reader([&] {
        before = SyncText(sYes);
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        after = SyncText(sYes);
        step = 3;
        while (step.load() != 4)
            std::this_thread::yield();
        afterEnd = SyncText(sNo);
    });
    while (step.load() != 1)
        std::this_thread::yield();
    SetLanguage(1033);
    step = 2;
    while (step.load() != 3)
        std::this_thread::yield();
    FinalizeLanguageUnit();
    step = 4;
    reader.join();
    EXPECT_EQ(before, u"Ja");
    EXPECT_EQ(after, u"Yes");
    EXPECT_TRUE(afterEnd.isEmpty()) << afterEnd.toStdString();
}
