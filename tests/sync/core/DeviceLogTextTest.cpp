#include "sync/core/DeviceLogText.h"

#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

TEST(DeviceLogTextTest, UnicodeOrCodePageAndACharacterCutAtTheEnd)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString text;
    };
    const QChar cut = QChar::ReplacementCharacter;
    const Case cases[] = {
        { "UTF-8", "Gel\xC3\xA4nder", QStringLiteral("Geländer") },
        { "byte order mark", "\xEF\xBB\xBFStart", QStringLiteral("Start") },
        { "beyond the basic plane", "Foto \xF0\x9F\x93\xB7", QStringLiteral("Foto \U0001F4F7") },
        { "code page", "Gel\xE4nder \x80", QStringLiteral("Geländer €") },
        { "empty", QByteArray(), QString() },
        // a log fetched while the app wrote it
        { "two-byte character cut", "Gel\xC3", QStringLiteral("Gel") + cut },
        { "three-byte character cut after two", "Preis \xE2\x82", QStringLiteral("Preis ") + cut },
        { "four-byte character cut after one", "Foto \xF0", QStringLiteral("Foto ") + cut },
        { "four-byte character cut after three", "\xC3\xA4 \xF0\x9F\x93",
            QStringLiteral("ä ") + cut },
        // bytes that are no UTF-8 anywhere else keep the code page, the end included
        { "code page ending in a lead byte", "K\xE4se \xC3", QStringLiteral("Käse Ã") },
        { "no lead at all", "Ende \xFF", QStringLiteral("Ende ÿ") },
        { "continuation bytes alone", "a\x80\x80", QStringLiteral("a€€") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeDeviceLog(c.bytes), c.text) << c.what;
}

} // namespace
