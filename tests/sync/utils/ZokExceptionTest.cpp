/*
 * Checks how EZokException turns an error code into a text and how that text reaches the log. Each
 * test first fills the shared text table through SetZokErrorTexts, then builds exceptions and
 * compares their message, code, level or logged line. The log test also drives the static state of
 * TLogFileDorv, so it must close the log and reset the clock itself.
 */
#include "sync/utils/ZokException.h"

#include "platform/dialogs/DialogService.h"
#include "platform/rtl/DateTime.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

class ZokExceptionTest : public ::testing::Test
{
protected:
    // The text table outlives a single test, so it is emptied here to keep entries such as 1061
    // from leaking into the next one.
    void TearDown() override { SetZokErrorTexts({}); }
};

TEST_F(ZokExceptionTest, LanguageOffsetPicksTheText)
{
    SetZokErrorTexts(
        { { 1061, QStringLiteral("Datei fehlt") }, { 11061, QStringLiteral("File missing") },
            { 1062, QStringLiteral("Nur deutsch") }, { 1063, QString(300, u'x') } });
    // Offsets 1033, 33 and 2033 select the entry at code + 10000, so 1061 reads 11061; 1031 and 0
    // read 1061 itself.
    const struct
    {
        int code;
        int offset;
        QString message;
    } cases[] = {
        { 1061, 1033, QStringLiteral("File missing") },
        { 1061, 33, QStringLiteral("File missing") },
        { 1061, 2033, QStringLiteral("File missing") },
        { 1061, 1031, QStringLiteral("Datei fehlt") }, { 1061, 0, QStringLiteral("Datei fehlt") },
        { 1062, 1033, QStringLiteral("Nur deutsch") }, // falls back to the code itself
        { 1064, 1033, QString() }, // neither text exists
        { 1064, 0, QString() }, { 1063, 0, QString(255, u'x') }, // texts are cut at 255 characters
    };
    for (const auto &c : cases) {
        const EZokException e(logERR, c.code, "U", "C", "M", c.offset);
        EXPECT_EQ(e.Message(), c.message) << c.code << " offset " << c.offset;
        EXPECT_EQ(e.getFehlerCode(), c.code);
        EXPECT_EQ(e.getLogLevel(), logERR);
    }
}

TEST_F(ZokExceptionTest, CreateFmtFillsThePattern)
{
    SetZokErrorTexts({ { 500, QStringLiteral("Datei %s: %d Fehler, 100%%") },
        { 10500, QStringLiteral("File %s: %d errors") } });
    EXPECT_EQ(EZokException::CreateFmt(logWARN, 500, { QStringLiteral("a.txt"), 3 }, "U", "C", "M")
                  .Message(),
        QStringLiteral("Datei a.txt: 3 Fehler, 100%"));
    EXPECT_EQ(
        EZokException::CreateFmt(logWARN, 500, { QStringLiteral("a.txt"), 3 }, "U", "C", "M", 1033)
            .Message(),
        QStringLiteral("File a.txt: 3 errors"));
}

TEST_F(ZokExceptionTest, LogWritesMessageAndPlace)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("log.txt"));
    TLogFileDorv::logFileAbschliessen();
    TLogFileDorv::setClock([] { return platform::rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0); });
    TLogFileDorv::init(fileName);

    SetZokErrorTexts({ { 7, QStringLiteral("Kaputt") } });
    // Code 1061 has no text in this test, so the logged line goes straight from the level to
    // "(1061)".
    EXPECT_TRUE(EZokException(logWARN, 1061, "A", "B", "C").log());
    EXPECT_TRUE(EZokException(logCRIT, 7, "Unit", "TClass", "Method").log());
    EXPECT_FALSE(EZokException(logDEBUG, 7, "A", "B", "C").log()); // below the level
    // Closing comes before the read below, so the file is complete by then.
    TLogFileDorv::logFileAbschliessen();
    TLogFileDorv::setClock({});

    QFile f(fileName);
    // Opened without the Text flag, so the "\r\n" pairs survive for the comparison.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The level name is right-aligned to eight characters, hence two spaces before "Warnung" but
    // one before "Kritisch".
    EXPECT_TRUE(text.contains(
        "\r\n  05.03.2024 14:07:09 -  Warnung: (1061) --- in unit:A; class:B; method:C\r\n"))
        << text.constData();
    EXPECT_TRUE(text.contains(
        "\r\n  05.03.2024 14:07:09 - Kritisch: Kaputt(7) --- in unit:Unit; class:TClass; "
        "method:Method\r\n"));
}

} // namespace
