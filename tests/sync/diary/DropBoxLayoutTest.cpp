// The paths of a diary's Dropbox folder: the table of rubric file numbers and file contents,
// and pieces that are no GUID text refused before any path is made.
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncDropBoxStorageLayout.h"
#include "sync/diary/SyncVarnokType.h"

#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

// The three texts differ, so swapped arguments show up in an expected path. Each is in the
// accepted form: lowercase hex digits and hyphens, without braces.
const QString B = QStringLiteral("5b1d4e2a-7c3f-4a11-9e2d-0c6b7a8f9001");
const QString I = QStringLiteral("6a0e0000-0000-4000-8000-000000000002");
const QString R = QStringLiteral("6a0e0000-0000-4000-8000-00000000000f");

} // namespace

TEST(DropBoxLayout, RubricFilesAndFileContentsByType)
{
    const struct
    {
        // Types 40 apart can share a number: 10111 and 10151 both give "0001". The number is not
        // simply the type minus 10110, since 10125 gives "0018", so each expected value is spelled
        // out.
        std::int32_t Type;
        const char *Number;
    } numbers[] = { { 10111, "0001" }, { 10151, "0001" }, { 10115, "0005" }, { 10155, "0005" },
        { 10120, "0010" }, { 10123, "0013" }, { 10163, "0013" }, { 10125, "0018" },
        { 10165, "0018" }, { 10164, "????" }, { 10150, "????" }, { 10108, "????" } };
    for (const auto &n : numbers) {
        EXPECT_EQ(DropBoxRubricNumber(n.Type), QLatin1String(n.Number)) << n.Type;
        EXPECT_EQ(DropBoxDataFilePath(B, I, n.Type),
            u'/' + B + u'/' + I + u'/' + QLatin1String(n.Number) + QStringLiteral(".data"));
    }
    const struct
    {
        std::int32_t Type;
        // An empty path is expected for types that have no content file of their own. QString's
        // comparison treats null and empty as equal, so either result passes.
        QString Path;
    } files[] = {
        { vkRepoFile, u'/' + B + u'/' + I + u'/' + R + QStringLiteral(".file") },
        { vkBild, u'/' + B + u'/' + I + u'/' + R + QStringLiteral(".bild") },
        { vkTalkBild, u'/' + B + u'/' + I + u'/' + R + QStringLiteral(".bild") },
        { vkTalkBild2017, u'/' + B + u'/' + I + u'/' + R + QStringLiteral(".bild") },
        { vkMVBild, u'/' + B + u'/' + I + u'/' + R + QStringLiteral(".bild") },
        { vkMVPlan, u'/' + B + u'/' + R + QStringLiteral(".plan") },
        { vkWitterung, QString() },
        { vkKontakt, QString() },
    };
    for (const auto &f : files)
        EXPECT_EQ(DropBoxFilePath(f.Type, B, I, R), f.Path) << f.Type;
    EXPECT_EQ(DropBoxBookPath(B), u'/' + B + u'/' + B + QStringLiteral(".data"));
    EXPECT_EQ(DropBoxContactsPath(B), u'/' + B + u'/' + B + QStringLiteral(".adds"));
    EXPECT_EQ(DropBoxPlansPath(B), u'/' + B + u'/' + B + QStringLiteral(".mvpl"));
    EXPECT_EQ(DropBoxFormReportPath(B, I), u'/' + B + u'/' + I + QStringLiteral(".data"));
    EXPECT_EQ(DropBoxItemPath(B, I), u'/' + B + u'/' + I + QStringLiteral("/item.data"));
    EXPECT_EQ(DropBoxTalk2017Path(B, I), u'/' + B + u'/' + I + QStringLiteral("/2017.data"));
}

TEST(DropBoxLayout, OnlyGuidTextsMakePaths)
{
    // The last two texts have the full 36 characters, with a slash in place of a hex digit or a
    // hyphen, so a length check alone would let them through.
    const QString bad[] = { QString(), QStringLiteral("../x"), QStringLiteral("../../x"),
        QStringLiteral("{5b1d4e2a-7c3f-4a11-9e2d-0c6b7a8f9001}"),
        QStringLiteral("5B1D4E2A-7C3F-4A11-9E2D-0C6B7A8F9001"),
        QStringLiteral("5b1d4e2a-7c3f-4a11-9e2d-0c6b7a8f900/"),
        QStringLiteral("5b1d4e2a/7c3f-4a11-9e2d-0c6b7a8f9001") };
    for (const QString &text : bad) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(IsDropBoxGuIDText(text));
        EXPECT_THROW(DropBoxBookPath(text), ERefsException);
        EXPECT_THROW(DropBoxItemPath(B, text), ERefsException);
        // The other arguments are valid here, so the exception must come from the bad text.
        EXPECT_THROW(DropBoxDataFilePath(text, I, 10111), ERefsException);
        EXPECT_THROW(DropBoxFilePath(vkBild, B, I, text), ERefsException);
        EXPECT_THROW(DropBoxFilePath(vkMVPlan, B, I, text), ERefsException);
    }
    // Without this line, a check that refuses every text would pass the loop's first expectation.
    EXPECT_TRUE(IsDropBoxGuIDText(B));
}
