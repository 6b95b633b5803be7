/*
 * Checks the small helpers of the database layer: size and date functions, path text rules, JSON
 * and Base64 readers, debug output and facts about the system. Most tests run a table of inputs
 * against expected results, with the input in the failure message. Two tests change process-wide
 * state, the Qt message handler and the environment, and put it back before they end.
 */
#include "db/BaseUtils.h"

#include "platform/rtl/Exception.h"

#include <QJsonDocument>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

using namespace db;
using platform::rtl::TFormatSettings;

// The unit follows from the unrounded size, and rounding to two decimals comes afterwards. So
// 1048575 stays in KB although it prints as 1,024.00, and one byte more prints as 1.00 MB. GB is
// the largest unit in the table: 1099511627776 bytes print as 1,024.00 GB.
TEST(BaseUtilsTest, FormatByteSize)
{
    struct Case
    {
        int64_t size;
        const char *english;
        const char *german;
    };
    const Case cases[] = {
        { 0, "0.00 Bytes", "0,00 Bytes" },
        { 1, "1.00 Bytes", "1,00 Bytes" },
        { 1023, "1,023.00 Bytes", "1.023,00 Bytes" },
        { 1024, "1.00 KB", "1,00 KB" },
        { 1536, "1.50 KB", "1,50 KB" },
        { 1048575, "1,024.00 KB", "1.024,00 KB" }, // 1023.999 KB rounds up in its unit
        { 1048576, "1.00 MB", "1,00 MB" },
        { 5347737, "5.10 MB", "5,10 MB" },
        { 1073741824, "1.00 GB", "1,00 GB" },
        { 1099511627776, "1,024.00 GB", "1.024,00 GB" },
        { -1, "-1.00 Bytes", "-1,00 Bytes" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FormatByteSize(c.size, TFormatSettings::English()), QString::fromUtf8(c.english))
            << c.size;
        EXPECT_EQ(FormatByteSize(c.size, TFormatSettings::German()), QString::fromUtf8(c.german))
            << c.size;
        // Without format settings the result must equal the German one, so this check depends on
        // the regional default being German.
        EXPECT_EQ(FormatByteSize(c.size), QString::fromUtf8(c.german)) << "regional default";
    }
}

// Control characters, quotes, asterisk, angle brackets and the vertical bar make a text invalid.
// Question mark, colon, backslash and umlauts are accepted, and so is an empty text; callers that
// need a path must check for emptiness themselves.
TEST(BaseUtilsTest, IsValidPathText)
{
    const std::pair<const char16_t *, bool> cases[] = {
        { u"", true },
        { u"/home/anna/Daten/Data.db3", true },
        { u"C:\\Daten\\Liste?.db3", true },
        { u"Grüße & Co (1).db3", true },
        { u"a*b", false },
        { u"a\tb", false },
        { u"a\nb", false },
        { u"\x1f", false },
        { u"\"quoted\"", false },
        { u"a<b", false },
        { u"a>b", false },
        { u"a|b", false },
    };
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(IsValidPathText(QString::fromUtf16(text)), valid)
            << QString::fromUtf16(text).toStdString();
}

TEST(BaseUtilsTest, JsonReaders)
{
    const QJsonObject obj = QJsonDocument::fromJson(R"({
        "int": 5, "text": "5", "big": 3000000000, "frac": 5.5, "neg": -12,
        "flag": true, "none": null, "arr": [1], "obj": {"inner": {"n": 7, "s": "x"}},
        "guid": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
        "braced": "{6f9619ff-8b86-d011-b42d-00c04fc964ff}", "blank": "  ", "bad": "no guid",
        "dotted.name": 9
    })")
                                .object();
    const QJsonValue v(obj);

    struct IntCase
    {
        const char *name;
        int expected;
    };
    // The default -1 occurs nowhere in the object, so it shows that nothing usable was found. Text
    // is not converted ("5" gives -1). A dot in the name steps into a nested object, which is why
    // the key that itself contains a dot is not found.
    for (const IntCase &c : { IntCase { "int", 5 }, { "neg", -12 }, { "text", -1 }, { "flag", -1 },
             { "none", -1 }, { "arr", -1 }, { "obj", -1 }, { "missing", -1 }, { "obj.inner.n", 7 },
             { "obj.inner.s", -1 }, { "obj.x.n", -1 }, { "dotted.name", -1 } })
        EXPECT_EQ(JsonGetInt(v, QString::fromUtf8(c.name), -1), c.expected) << c.name;
    // A number that does not fit raises instead of giving the default: 5.5 has a fraction, and
    // 3000000000 is above the 32-bit maximum of 2147483647.
    EXPECT_THROW(JsonGetInt(v, QStringLiteral("frac"), 0), platform::rtl::EConvertError);
    EXPECT_THROW(JsonGetInt(v, QStringLiteral("big"), 0), platform::rtl::EConvertError);
    EXPECT_EQ(JsonGetInt(QJsonValue(5), QStringLiteral("int"), 3), 3) << "not an object";

    struct StringCase
    {
        const char *name;
        const char *expected;
    };
    // Unlike the integer reader, the string reader converts: numbers become text, with 3000000000
    // written without an exponent. Booleans, null, arrays and objects still give the default.
    for (const StringCase &c : { StringCase { "int", "5" }, { "frac", "5.5" },
             { "big", "3000000000" }, { "text", "5" }, { "flag", "def" }, { "none", "def" },
             { "arr", "def" }, { "obj", "def" }, { "missing", "def" }, { "obj.inner.s", "x" } })
        EXPECT_EQ(JsonGetString(v, QString::fromUtf8(c.name), QStringLiteral("def")),
            QString::fromUtf8(c.expected))
            << c.name;

    const QUuid expected(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
    EXPECT_EQ(JsonGetGuid(v, QStringLiteral("guid")), expected);
    EXPECT_EQ(JsonGetGuid(v, QStringLiteral("braced")), expected);
    EXPECT_TRUE(JsonGetGuid(v, QStringLiteral("blank")).isNull());
    EXPECT_TRUE(JsonGetGuid(v, QStringLiteral("missing")).isNull());
    // A boolean counts as absent and gives a null GUID, while the number 5 raises below. That
    // matches JsonGetString, where a number becomes the text "5" and a boolean falls back to the
    // default.
    EXPECT_TRUE(JsonGetGuid(v, QStringLiteral("flag")).isNull());
    EXPECT_THROW(JsonGetGuid(v, QStringLiteral("bad")), platform::rtl::EConvertError);
    EXPECT_THROW(JsonGetGuid(v, QStringLiteral("int")), platform::rtl::EConvertError);
}

TEST(BaseUtilsTest, JsonAddGuidWritesLowerCaseWithoutBraces)
{
    QJsonObject obj;
    JsonAddGuid(obj, QStringLiteral("ValID"),
        QUuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")));
    // A null GUID is written as zeros and not left out, so the key exists in the object either
    // way.
    JsonAddGuid(obj, QStringLiteral("Empty"), QUuid());
    EXPECT_EQ(obj.value(QStringLiteral("ValID")).toString(),
        QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    EXPECT_EQ(obj.value(QStringLiteral("Empty")).toString(),
        QStringLiteral("00000000-0000-0000-0000-000000000000"));
    EXPECT_EQ(JsonGetGuid(QJsonValue(obj), QStringLiteral("ValID")).toString(QUuid::WithoutBraces),
        QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
}

TEST(BaseUtilsTest, DecodeBase64Text)
{
    const std::pair<const char *, const char16_t *> cases[] = {
        { "", u"" }, { "SGFsbG8gV8O2cmxk", u"Hallo Wörld" },
        { "SGFs\r\nbG8g\nV8O2cmxk", u"Hallo Wörld" }, // MIME line breaks
        { "e1xydGYxXGFuc2kgw6TDtsO8fQ==", u"{\\rtf1\\ansi äöü}" },
        { "SGFsbG8", u"Hallo" }, // missing padding
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(DecodeBase64Text(QString::fromUtf8(text)), QString::fromUtf16(expected)) << text;
    // Neither bad characters nor bytes that are no UTF-8 raise.
    EXPECT_NO_THROW(DecodeBase64Text(QStringLiteral("%%%not*base64!")));
    // A byte that cannot be UTF-8 turns into one replacement character, so damaged input yields
    // visible text and no exception.
    EXPECT_EQ(DecodeBase64Text(QStringLiteral("/w==")), QString(QChar(0xFFFD)));
}

TEST(BaseUtilsTest, MaxDateTime)
{
    struct Case
    {
        double a, b, c, max2, max3;
    };
    // The third row holds negative values only, which would expose a maximum that starts from 0:
    // -3 and -2 must give -2, and with -1 added the result is -1. The loop also swaps the
    // arguments, so the order must not matter.
    const Case cases[] = {
        { 1.5, 2.5, 0.5, 2.5, 2.5 },
        { 45000.25, 45000.75, 45001.0, 45000.75, 45001.0 },
        { -3.0, -2.0, -1.0, -2.0, -1.0 },
        { 7.0, 7.0, 7.0, 7.0, 7.0 },
        { 0.0, 0.0, 44000.0, 0.0, 44000.0 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MaxDateTime(c.a, c.b), c.max2);
        EXPECT_EQ(MaxDateTime(c.b, c.a), c.max2);
        EXPECT_EQ(MaxDateTime3(c.a, c.b, c.c), c.max3);
        EXPECT_EQ(MaxDateTime3(c.c, c.a, c.b), c.max3);
    }
}

namespace {
// A Qt message handler is a plain function without a context argument, so the captured texts have
// to live in a global list.
QStringList capturedDebug;
void captureDebug(QtMsgType, const QMessageLogContext &, const QString &text)
{
    capturedDebug << text;
}
} // namespace

TEST(BaseUtilsTest, DebugOutputException)
{
    capturedDebug.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    DebugOutputException(QStringLiteral("Load SpellChecker-Dictionary"),
        platform::rtl::Exception(QStringLiteral("Datei fehlt: ä.dic")), QStringLiteral("tail"));
    DebugOutputException(QStringLiteral("Cap"), std::runtime_error("plain"));
    // The false flag suppresses the extra text, yet the two line breaks after the message remain,
    // just as in the call that passes no extra text.
    DebugOutputException(
        QStringLiteral("Cap"), std::runtime_error("flag"), false, QStringLiteral("dropped"));
    // The old handler returns before the comparison, so messages from later code no longer land in
    // the list.
    qInstallMessageHandler(previous);
    EXPECT_EQ(capturedDebug,
        QStringList({ "Load SpellChecker-Dictionary # Datei fehlt: ä.dic\n\ntail",
            "Cap # plain\n\n", "Cap # flag\n\n" }));
}

TEST(BaseUtilsTest, RemoteSessionRule)
{
    const char *vars[]
        = { "SSH_CONNECTION", "SSH_CLIENT", "XRDP_SESSION", "CHROME_REMOTE_DESKTOP_SESSION" };
    QList<QByteArray> saved;
    QList<bool> wasSet;
    for (const char *name : vars) {
        // qgetenv gives an empty result for both an unset and an empty variable, so whether it was
        // set is remembered separately.
        wasSet << qEnvironmentVariableIsSet(name);
        saved << qgetenv(name);
        qunsetenv(name);
    }
    EXPECT_FALSE(DetectRemoteSession()) << "a local session";
    for (const char *name : vars) {
        // Every variable is tested while the other three are unset, which proves that each one
        // alone is enough. Its content does not matter as long as it is not empty.
        qputenv(name, "10.0.0.1 50000 10.0.0.2 22");
        EXPECT_TRUE(DetectRemoteSession()) << name;
        qputenv(name, "");
        EXPECT_FALSE(DetectRemoteSession()) << name << " set but empty";
        qunsetenv(name);
    }
    // The loop above left all variables unset, so only those that existed before need to be
    // written back. The checks are EXPECT and not ASSERT, so a failure still gets here.
    for (int i = 0; i < int(std::size(vars)); ++i)
        if (wasSet[i])
            qputenv(vars[i], saved[i]);
}

TEST(BaseUtilsTest, SystemNames)
{
    // The expected values come from the system's user database for the effective user, not from
    // environment variables, which can be changed.
    const passwd *pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(ReadUserName(), QString::fromLocal8Bit(pw->pw_name));
    EXPECT_EQ(ReadUserProfileFolder(), QString::fromLocal8Bit(pw->pw_dir));
    EXPECT_EQ(ReadComputerName(), QSysInfo::machineHostName());
    // Evaluated at compile time: both functions must stay constexpr, and a build for a 32-bit
    // target stops here.
    static_assert(Is64BitTarget() && !Is32BitTarget());
}
