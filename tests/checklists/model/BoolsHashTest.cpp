/*
 * Checks a set of ticked columns keyed by GUID: reading and setting ticks, writing them as the
 * JSON text of the Bool column, loading that text again and telling whether anything changed.
 * Ticks enter through SetValue or LoadJsonText; ApplyChanges accepts the current ticks as the
 * state that HasChanged compares with and RevertChanges goes back to. Each test builds its own
 * hashes, so no state passes from one test to another.
 */
#include "checklists/model/BoolsHash.h"

#include <gtest/gtest.h>

using namespace checklists;

namespace {

const QUuid A = QUuid(QStringLiteral("{a1111111-2222-4333-8444-555555555555}"));
const QUuid B = QUuid(QStringLiteral("{b1111111-2222-4333-8444-555555555555}"));
// The GUIDs above without braces and in lower case, the form ToJsonText writes.
const QString AText = QStringLiteral("a1111111-2222-4333-8444-555555555555");
const QString BText = QStringLiteral("b1111111-2222-4333-8444-555555555555");

} // namespace

TEST(BoolsHashTest, GetValueOfAnUnknownColumnIsFalseAndAddsNothing)
{
    TBoolsHash hash(nullptr);
    EXPECT_FALSE(hash.GetValue(A));
    EXPECT_EQ(hash.Count(), 0);
    hash.SetValue(A, true);
    hash.SetValue(B, false);
    // Two columns were set but one is ticked, so the count is of ticks.
    EXPECT_EQ(hash.TrueCount(), 1);
}

// The Bool column: ticked, not removed columns in hash order; NULL (empty text) when nothing
// is ticked; an empty array when only removed columns are ticked.
TEST(BoolsHashTest, BoolColumnNullAndArrayRules)
{
    struct Case
    {
        const char *name;
        bool a, b;
        bool removeA;
        QString expected;
    };
    const Case cases[] = {
        { "nothing ticked", false, false, false, QString() },
        { "one ticked", true, false, false, QStringLiteral("[\"%1\"]").arg(AText) },
        { "both ticked", true, true, false, QStringLiteral("[\"%1\",\"%2\"]").arg(AText, BText) },
        { "ticked but removed", true, false, true, QStringLiteral("[]") },
        { "removed and other ticked", true, true, true, QStringLiteral("[\"%1\"]").arg(BText) },
    };
    for (const Case &c : cases) {
        TBoolsHash hash(nullptr);
        hash.SetValue(A, c.a);
        hash.SetValue(B, c.b);
        if (c.removeA)
            hash.Find(A)->SetEditState(eaRemove);
        EXPECT_EQ(hash.ToJsonText(), c.expected) << c.name;
    }
}

TEST(BoolsHashTest, ReadingTheBoolColumn)
{
    struct Case
    {
        QString text;
        int ticked;
    };
    // GUIDs are read with or without braces and in either letter case, so the row with both forms
    // gives two ticks.
    const Case cases[] = {
        { QString(), 0 }, { QStringLiteral("[]"), 0 },
        { QStringLiteral("[\"%1\",\"{%2}\"]").arg(AText, BText.toUpper()), 2 },
        { QStringLiteral("{\"a\":1}"), 0 }, { QStringLiteral("[\"%1\""), 0 }, // not JSON
        { QStringLiteral("[\"kein guid\",\"%1\",17]").arg(BText), 1 }, // bad elements skipped
    };
    for (const Case &c : cases) {
        TBoolsHash hash(nullptr);
        hash.LoadJsonText(c.text);
        EXPECT_EQ(hash.TrueCount(), c.ticked) << c.text.toStdString();
    }
    TBoolsHash hash(nullptr);
    hash.LoadJsonText(QStringLiteral("[\"%1\"]").arg(AText));
    // Accepts the loaded ticks, so that HasChanged has them as its base and reports nothing.
    hash.ApplyChanges();
    EXPECT_TRUE(hash.GetValue(A));
    EXPECT_FALSE(hash.HasChanged(false));
}

TEST(BoolsHashTest, ChangesAreWhatTheBoolColumnWouldShow)
{
    TBoolsHash hash(nullptr);
    hash.SetValue(A, true);
    hash.ApplyChanges();
    EXPECT_FALSE(hash.HasChanged(false));
    // Clearing the other box of a selection group that was never ticked changes nothing.
    hash.SetValue(B, false);
    EXPECT_FALSE(hash.HasChanged(false));
    hash.SetValue(B, true);
    EXPECT_TRUE(hash.HasChanged(false));
    // Ticking and clearing B leaves A as the one tick again, which equals the accepted state.
    hash.SetValue(B, false);
    EXPECT_FALSE(hash.HasChanged(false));
    hash.SetValue(A, false);
    EXPECT_TRUE(hash.HasChanged(false));
    hash.RevertChanges();
    EXPECT_TRUE(hash.GetValue(A));

    TBoolsHash copy(nullptr);
    // CopyFrom brings the ticks but not their accepted state, so the copy counts as changed
    // although its source was just reverted.
    copy.CopyFrom(hash);
    EXPECT_TRUE(copy.GetValue(A));
    EXPECT_TRUE(copy.HasChanged(false));
}
