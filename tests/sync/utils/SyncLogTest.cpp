/*
 * Checks which entries the logging functions let through to the installed sink, and that logging
 * does not raise. A fake sink turns each call it receives into one line of text, and the test
 * compares these lines, including their order, with a list built from the rules. The sink is
 * registered for the whole process, so the fixture sets it before each test and removes it
 * afterwards.
 */
#include "sync/utils/SyncLog.h"

#include "platform/rtl/Exception.h"
#include "sync/utils/SyncUtiles.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace synchronisation;

namespace {

// debug is the answer to the question whether debug entries are wanted, and fail makes both
// logging methods throw before they record anything. The prefixes "text" and "ex" show which of
// the two methods was reached.
class FakeSink : public ISyncLogSink
{
public:
    bool debug = false;
    bool fail = false;
    QStringList entries;

    bool DebugLogging() const override { return debug; }
    void Log(TSyncLogLevel Level, const QString &Caption, const QString &Text) override
    {
        if (fail)
            throw std::runtime_error("sink broken");
        // Caption and text go into one arg call, so a "%1" inside the caption would not be
        // replaced by the text.
        entries << QStringLiteral("text %1 %2 %3").arg(int(Level)).arg(Caption, Text);
    }
    void LogEx(TSyncLogLevel Level, const QString &Caption, const std::exception &Ex,
        const QString &ExtraText) override
    {
        if (fail)
            throw std::runtime_error("sink broken");
        entries << QStringLiteral("ex %1 %2 %3 %4")
                       .arg(int(Level))
                       .arg(Caption, QString::fromUtf8(Ex.what()), ExtraText);
    }
};

class SyncLogTest : public ::testing::Test
{
protected:
    void SetUp() override { SetSyncLogSink(sink); }
    void TearDown() override { SetSyncLogSink(nullptr); }
    std::shared_ptr<FakeSink> sink = std::make_shared<FakeSink>();
};

TEST_F(SyncLogTest, EntriesPassOnlyAtTheirLevels)
{
    const std::runtime_error error("boom");
    for (const bool debug : { false, true }) {
        // The flag changes while the sink stays installed; the level has to follow it without a
        // new SetSyncLogSink.
        sink->debug = debug;
        sink->entries.clear();
        EXPECT_EQ(CurrentLogLevel(), debug ? syncLogDebug : syncLogNotes);
        // Counts in int because an enum has no ++, and relies on the levels having consecutive
        // values from critical to debug.
        for (int level = syncLogCritical; level <= syncLogDebug; ++level) {
            const auto l = TSyncLogLevel(level);
            LogMessage(l, QStringLiteral("C"), QStringLiteral("T"));
            LogCaption(l, QStringLiteral("C"));
            LogException(l, QStringLiteral("C"), error);
            LogExceptionText(QStringLiteral("C"), error, l, QStringLiteral("X"));
        }
        QStringList expected;
        for (int level = syncLogCritical; level <= syncLogDebug; ++level) {
            if (level <= syncLogNotes || debug) {
                // LogCaption arrives as an entry with empty text, which leaves the blank at the
                // end. The order is that of the four calls above.
                expected << QStringLiteral("text %1 C T").arg(level)
                         << QStringLiteral("text %1 C ").arg(level);
            }
            if (level != syncLogDebug) // exception entries never at the debug level
                expected << QStringLiteral("ex %1 C boom ").arg(level)
                         << QStringLiteral("ex %1 C boom X").arg(level);
        }
        EXPECT_EQ(sink->entries, expected) << "debug " << debug;
    }
}

TEST_F(SyncLogTest, NeverRaises)
{
    // The sink throws on each entry, yet the error must not reach the caller, who may already be
    // handling another exception.
    sink->fail = true;
    EXPECT_NO_THROW(LogMessage(syncLogErrors, "C", "T"));
    EXPECT_NO_THROW(LogException(syncLogErrors, "C", std::runtime_error("x")));

    // Without a sink, entries are dropped silently and the level falls back to notes.
    SetSyncLogSink(nullptr);
    EXPECT_NO_THROW(LogMessage(syncLogCritical, "C", "T"));
    EXPECT_NO_THROW(LogExceptionText("C", std::runtime_error("x"), syncLogCritical, "X"));
    EXPECT_EQ(CurrentLogLevel(), syncLogNotes);
}

} // namespace
