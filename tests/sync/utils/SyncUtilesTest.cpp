/*
 * Covers the conversion between GUIDs and texts, the cutting of milliseconds and the two message
 * box functions. The GUID and time tests compare plain function results and keep no state. The
 * message box tests go through a scripted dialog service that records each call and hands out
 * prepared answers. That service and the application title are process-wide, so their fixture sets
 * both before a test and resets them after it.
 */
#include "sync/utils/SyncUtiles.h"

#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Exception.h"

#include <QCoreApplication>
#include <QSet>
#include <gtest/gtest.h>

using namespace synchronisation;
using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;
using platform::dialogs::TScriptedDialogService;

namespace {

const QString emptyGuidText = QStringLiteral("00000000-0000-0000-0000-000000000000");
const QUuid sample = QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));

TEST(GuidTextTest, GuidToTextIsLowerCaseWithoutBraces)
{
    // The second argument matters only for the null GUID: true gives an empty text, while false,
    // also the default, gives the zeros.
    EXPECT_EQ(GuIDToText(sample), "6f9619ff-8b86-d011-b42d-00c04fc964ff");
    EXPECT_EQ(GuIDToText(sample, true), "6f9619ff-8b86-d011-b42d-00c04fc964ff");
    EXPECT_EQ(GuIDToText(QUuid()), emptyGuidText);
    EXPECT_EQ(GuIDToText(QUuid(), false), emptyGuidText);
    EXPECT_EQ(GuIDToText(QUuid(), true), "");
}

TEST(GuidTextTest, TextToGuidAcceptsOnlyTheStandardForm)
{
    // Either case is accepted, as are braces if both are there. A text that is empty or only
    // blanks stands for the null GUID and is no error.
    const struct
    {
        QString text;
        QUuid expected;
    } valid[] = {
        { "6f9619ff-8b86-d011-b42d-00c04fc964ff", sample },
        { "6F9619FF-8B86-D011-B42D-00C04FC964FF", sample },
        { "{6f9619ff-8B86-d011-b42d-00c04fc964ff}", sample },
        { emptyGuidText, QUuid() },
        { "", QUuid() },
        { "   \t", QUuid() },
    };
    for (const auto &c : valid)
        EXPECT_EQ(TextToGuID(c.text), c.expected) << c.text.toStdString();

    // Blanks around a GUID are refused although a text of nothing but blanks is accepted. Braces
    // must come as exactly one matching pair.
    const QString invalid[] = {
        "6f9619ff-8b86-d011-b42d-00c04fc964f", // one digit short
        "6f9619ff-8b86-d011-b42d-00c04fc964ff0", // one digit too many
        "6f9619ff8b86d011b42d00c04fc964ff", // no dashes
        "6f9619ff-8b86-d011-b42d-00c04fc964fg", // not hex
        " 6f9619ff-8b86-d011-b42d-00c04fc964ff", // blanks are not trimmed
        "{6f9619ff-8b86-d011-b42d-00c04fc964ff",
        "6f9619ff-8b86-d011-b42d-00c04fc964ff}",
        "{{6f9619ff-8b86-d011-b42d-00c04fc964ff}}",
        "(6f9619ff-8b86-d011-b42d-00c04fc964ff)",
        "hello",
    };
    for (const QString &text : invalid) {
        // Caught by hand because the message is checked too: it quotes the text as it was given.
        // ADD_FAILURE does not end the test, so the remaining texts are still tried.
        try {
            TextToGuID(text);
            ADD_FAILURE() << "no exception for " << text.toStdString();
        } catch (const platform::rtl::EConvertError &e) {
            EXPECT_EQ(e.Message(), "'" + text + "' is not a valid GUID value");
        }
    }
}

TEST(GuidTextTest, NewGuidsAreRandomAndRoundTrip)
{
    QSet<QUuid> seen;
    for (int i = 0; i < 100; ++i) {
        const QUuid guid = NewGuID();
        EXPECT_FALSE(guid.isNull());
        EXPECT_EQ(guid.version(), QUuid::Random);
        // Writing and reading back must give the same GUID, which ties the two conversions
        // together.
        EXPECT_EQ(TextToGuID(GuIDToText(guid)), guid);
        seen.insert(guid);
    }
    // A set keeps equal values once, so 100 elements mean that no GUID was repeated.
    EXPECT_EQ(seen.size(), 100);
}

TEST(TrimMillisecondsTest, CutsMillisecondsOnly)
{
    constexpr double msPerDay = 86400000.0;
    // 2022-05-17 = day 44698; 13:45:12 = 49512 s.
    const double whole = 44698 + 49512000 / msPerDay;
    // The last two rows are 0.014 ms off a whole second. Both must give that second, so the value
    // is rounded to milliseconds before the cut; cutting at once would turn the lower one into the
    // second before. The last millisecond of a day, 86399999, becomes 86399000 and stays on its
    // day. Negative values give 0.
    const struct
    {
        const char *name;
        double value;
        double expected;
    } cases[] = {
        { "no milliseconds", whole, whole },
        { "midnight", 44698.0, 44698.0 },
        { "zero", 0.0, 0.0 },
        { "1 ms", whole + 1 / msPerDay, whole },
        { "999 ms", whole + 999 / msPerDay, whole },
        { "500 ms on day 0", 0.5 / 86400, 0.0 },
        { "last millisecond of a day", 44698 + (msPerDay - 1) / msPerDay,
            44698 + (msPerDay - 1000) / msPerDay },
        { "negative", -1.25, 0.0 },
        { "tiny negative", -1e-9, 0.0 },
        { "14 microseconds above a whole second", whole + 0.014 / msPerDay, whole },
        { "14 microseconds below a whole second", whole - 0.014 / msPerDay, whole },
    };
    // Exact comparison of doubles works only if the function ends in the same double as day +
    // milliseconds / 86400000 does here.
    for (const auto &c : cases)
        EXPECT_EQ(TrimMilliseconds(c.value), c.expected) << c.name; // bit for bit: compared with ==
    EXPECT_EQ(TrimMilliseconds(whole), whole) << "returned unchanged, bit for bit";
}

// Each test gets a new fixture object and so an empty list of calls and answers.
class MessageBoxTest : public ::testing::Test
{
protected:
    std::shared_ptr<TScriptedDialogService> dialogs = std::make_shared<TScriptedDialogService>();

    void SetUp() override
    {
        platform::dialogs::SetDialogService(dialogs);
        platform::dialogs::SetApplicationTitle("Pellix");
    }
    void TearDown() override
    {
        platform::dialogs::SetDialogService(nullptr);
        platform::dialogs::SetApplicationTitle(QString());
    }
};

TEST_F(MessageBoxTest, KindChoosesTheIconAndEmptyCaptionShowsTheTitle)
{
    // 0, 1 and 2 choose an icon; any other number, negative ones included, shows the box without
    // one and is no error.
    const struct
    {
        int kind;
        TMessageKind expected;
    } cases[] = {
        { 0, TMessageKind::Information },
        { 1, TMessageKind::Warning },
        { 2, TMessageKind::Error },
        { 3, TMessageKind::None },
        { -1, TMessageKind::None },
    };
    // Only the first case passes an empty caption, so calls[0] must show the application title and
    // calls[1] its own caption.
    for (const auto &c : cases)
        ShowMessageBox("Text", c.kind == 0 ? "" : "Own", c.kind);
    const auto calls = dialogs->Calls();
    // The loop below indexes calls by the position of the case, so the sizes must agree first.
    ASSERT_EQ(calls.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(calls[i].operation, platform::dialogs::TDialogCall::ShowMessage);
        EXPECT_EQ(calls[i].kind, cases[i].expected) << "kind " << cases[i].kind;
        EXPECT_EQ(calls[i].text, "Text");
    }
    EXPECT_EQ(calls[0].caption, "Pellix");
    EXPECT_EQ(calls[1].caption, "Own");
}

TEST_F(MessageBoxTest, AskYesNoIsTrueOnlyForYes)
{
    // The answers are used up in this order, one for each question.
    dialogs->AddAnswer(TDialogResult::Yes);
    dialogs->AddAnswer(TDialogResult::No);
    dialogs->AddAnswer(TDialogResult::Cancel);
    EXPECT_TRUE(AskYesNo("Delete the layout?", "Row layouts"));
    EXPECT_FALSE(AskYesNo("Delete the layout?", ""));
    // A box closed without a choice counts as No, so only an explicit Yes lets the caller go
    // ahead.
    EXPECT_FALSE(AskYesNo("Closed without answer?", ""));
    const auto calls = dialogs->Calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].buttons, QList<TDialogResult>({ TDialogResult::Yes, TDialogResult::No }));
    // No is preselected, so confirming without reading does not agree to a deletion.
    EXPECT_EQ(calls[0].defaultButton, TDialogResult::No);
    EXPECT_EQ(calls[0].kind, TMessageKind::Question);
    EXPECT_EQ(calls[0].caption, "Row layouts");
    EXPECT_EQ(calls[1].caption, "Pellix");
}

} // namespace
