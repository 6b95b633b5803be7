/*
 * Checks a JSON value that keeps object members in insertion order and writes one compact form, so
 * that parsing a text already in that form and writing it again changes nothing. Most tests
 * compare parse and toText with literal texts; the later ones convert to and from Qt's JSON types
 * or work with thousands of members. Unreadable text, missing members and wrong kinds do not
 * throw: they give an undefined value or the caller's fallback. Copies are independent, so a
 * nested value that was changed has to be inserted into its parent again.
 */
#include "checklists/model/MetaJson.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using checklists::MetaJson;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(MetaJsonTest, WritesCompactInInsertionOrderWithUpperCaseEscapes)
{
    MetaJson column = MetaJson::object();
    column.insert(u("ValID"), u("00000000-0000-0000-0000-000000000000"));
    column.insert(u("Type"), 5);
    column.insert(u("Title"), u("Maßnahme \"A\"\\B"));
    column.insert(u("Align"), 1);
    // Starts undefined; the first insert turns it into an object.
    MetaJson root;
    root.insert(u("Zeta"), true);
    root.insert(u("Columns"), MetaJson::array());
    // This is a copy, so the appended column reaches root through the second insert of "Columns".
    // That insert replaces the member where it stands, which keeps it between "Zeta" and "Alpha".
    MetaJson columns = root.value(u("Columns"));
    columns.append(column);
    root.insert(u("Columns"), columns);
    root.insert(u("Alpha"), nullptr);

    EXPECT_EQ(root.toText(),
        u("{\"Zeta\":true,\"Columns\":[{\"ValID\":\"00000000-0000-0000-0000-000000000000\","
          "\"Type\":5,\"Title\":\"Ma\\u00DFnahme \\\"A\\\"\\\\B\",\"Align\":1}],"
          "\"Alpha\":null}"));
}

TEST(MetaJsonTest, EscapesEveryCharacterBelow32AndAbove127)
{
    struct Case
    {
        QString text;
        const char *written;
    };
    const Case cases[] = {
        { u("a\nb\tc\r"), "\"a\\u000Ab\\u0009c\\u000D\"" },
        { QString(QChar(0x01)) + QChar(0x1F), "\"\\u0001\\u001F\"" },
        { QString(QChar(0x7F)), "\"\x7F\"" },
        { u("Zuständig"), "\"Zust\\u00E4ndig\"" },
        { u("€"), "\"\\u20AC\"" },
        { QString::fromUcs4(U"\U0001F600"), "\"\\uD83D\\uDE00\"" },
        { u("/ plain ascii ~"), "\"/ plain ascii ~\"" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MetaJson(c.text).toText(), u(c.written)) << c.written;
        // The opposite direction: reading the escaped text must give back the same characters.
        EXPECT_EQ(MetaJson::parse(u(c.written)).toString(), c.text) << c.written;
    }
}

TEST(MetaJsonTest, ParsedTextIsWrittenBackByteForByte)
{
    // These texts are already in the compact form. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, so it survives just if integers are not kept as floating point.
    const char *texts[] = {
        "{\"Columns\":[{\"ValID\":\"541a07ab-0c39-4a9b-8997-92f68dca0304\",\"Type\":8,\"Unit\":1,"
        "\"Size\":10,\"Group\":0,\"Title\":\"Zust\\u00E4ndig\",\"Align\":1}]}",
        "{\"b\":1,\"a\":[true,false,null,-3,1.5,\"x\"],\"c\":{}}",
        "[]",
        "[[[]],{\"Intent\":2}]",
        "\"\\uD83D\\uDE00\"",
        "-0.25",
        "9007199254740993",
    };
    for (const char *text : texts)
        EXPECT_EQ(MetaJson::parse(u(text)).toText(), u(text)) << text;
}

TEST(MetaJsonTest, ReadsWhitespaceAndOtherEscapesButWritesTheCompactForm)
{
    const MetaJson value
        = MetaJson::parse(u(" { \"a\" : [ 1 , 2 ] ,\n\"b\":\"\\/\\b\\f\\n\\u00df\" } "));
    ASSERT_TRUE(value.isObject());
    EXPECT_EQ(value.toText(), u("{\"a\":[1,2],\"b\":\"/\\u0008\\u000C\\u000A\\u00DF\"}"));
}

// The reader is strict: trailing commas, leading zeros, single quotes, text behind the value and a
// raw tab inside a string are refused, and so is an empty text.
TEST(MetaJsonTest, InvalidTextsGiveAnUndefinedValue)
{
    const char *texts[] = { "", "{", "[1,]", "{\"a\" 1}", "tru", "\"\\x\"", "{} x", "{\"a\":1,}",
        "01", "1.", "\"a", "[1 2]", "{'a':1}", "\"\\u12G4\"", "-", "nul", "\"tab\t\"" };
    for (const char *text : texts)
        EXPECT_TRUE(MetaJson::parse(u(text)).isUndefined()) << text;

    QString deep;
    for (int i = 0; i < 300; ++i)
        deep += QLatin1Char('[');
    // The closing brackets make the text well formed, so its 300 levels of nesting are the one
    // reason left for refusing it.
    for (int i = 0; i < 300; ++i)
        deep += QLatin1Char(']');
    EXPECT_TRUE(MetaJson::parse(deep).isUndefined());
}

TEST(MetaJsonTest, MembersKeepTheirPlaceWhenReplacedAndMissingOnesAreUndefined)
{
    MetaJson root = MetaJson::parse(u("{\"a\":1,\"b\":2,\"c\":3}"));
    root.insert(u("a"), u("x"));
    root.remove(u("b"));
    root.insert(u("d"), 4);
    // "a" was replaced and keeps its first place, "b" is gone and "d" was appended, so position 1
    // now belongs to "c".
    EXPECT_EQ(root.toText(), u("{\"a\":\"x\",\"c\":3,\"d\":4}"));
    EXPECT_TRUE(root.value(u("b")).isUndefined());
    EXPECT_TRUE(root.value(u("A")).isUndefined()); // names compare exactly
    EXPECT_TRUE(root.at(7).isUndefined());
    EXPECT_EQ(root.nameAt(1), u("c"));
    // Asking a number for a member is allowed and gives undefined, so callers need not test the
    // kind first.
    EXPECT_TRUE(MetaJson(5).value(u("a")).isUndefined());
}

// What counts is the value and not the spelling: 12.0 is an integer and 1e3 reads as 1000. A
// fraction or a string is not converted, and toInt64 returns the fallback, so 12.5 gives -1 and
// not 12.
TEST(MetaJsonTest, NumbersKeepTheirKind)
{
    EXPECT_TRUE(MetaJson::parse(u("12")).isInteger());
    EXPECT_EQ(MetaJson::parse(u("12")).toInt64(), 12);
    EXPECT_FALSE(MetaJson::parse(u("12.5")).isInteger());
    EXPECT_EQ(MetaJson::parse(u("12.5")).toInt64(-1), -1);
    EXPECT_TRUE(MetaJson::parse(u("12.0")).isInteger());
    EXPECT_EQ(MetaJson::parse(u("1e3")).toInt64(), 1000);
    EXPECT_EQ(MetaJson::parse(u("\"5\"")).toInt64(-1), -1);
    EXPECT_EQ(MetaJson(0.1).toText(), u("0.1"));
    EXPECT_EQ(MetaJson(int64_t(-9000000000)).toText(), u("-9000000000"));
}

// A trip through Qt's JSON loses the insertion order, so "b" before "a" comes back as "a" before
// "b".
TEST(MetaJsonTest, ConvertsToAndFromQtJson)
{
    const MetaJson value = MetaJson::parse(u("{\"b\":[1,\"x\",null],\"a\":{\"c\":true}}"));
    const QJsonValue qt = value.toQJsonValue();
    ASSERT_TRUE(qt.isObject());
    EXPECT_EQ(qt.toObject().value(u("a")).toObject().value(u("c")).toBool(), true);
    // Qt orders members by name.
    EXPECT_EQ(
        MetaJson::fromQJsonValue(qt).toText(), u("{\"a\":{\"c\":true},\"b\":[1,\"x\",null]}"));
    // Undefined is something other than null: it has no text at all, where null is written as
    // "null".
    EXPECT_TRUE(MetaJson().toQJsonValue().isUndefined());
    EXPECT_EQ(MetaJson().toText(), QString());
}

// Large objects (a device may send 10,000 members in a row's Meta) are looked up through an
// index: it must agree with the member order through reads, replacements and removals.
TEST(MetaJsonTest, LargeObjectsKeepOrderAndLastValueOfRepeatedNames)
{
    constexpr int Count = 10000;
    QString text = QStringLiteral("{");
    for (int i = 0; i < Count; ++i)
        text += QStringLiteral("\"m%1\":%1,").arg(i);
    // A repeated name keeps its first position and takes the last value, so the count stays at
    // 10000.
    text += QStringLiteral("\"m17\":\"again\",\"m9999\":null}"); // repeated names
    const MetaJson parsed = MetaJson::parse(text);
    ASSERT_TRUE(parsed.isObject());
    ASSERT_EQ(parsed.count(), Count);
    EXPECT_EQ(parsed.nameAt(17), "m17");
    EXPECT_EQ(parsed.value("m17").toString(), "again");
    EXPECT_TRUE(parsed.value("m9999").isNull());
    EXPECT_EQ(parsed.value("m5000").toInt64(), 5000);
    EXPECT_TRUE(parsed.value("m10000").isUndefined());

    MetaJson edited = parsed;
    edited.remove("m0");
    edited.remove("m5000");
    edited.insert("m1", "first"); // replaced in place
    edited.insert("new", true); // appended
    // Two members removed and one added make 9999, with "new" at the last index, 9998.
    ASSERT_EQ(edited.count(), Count - 1);
    EXPECT_EQ(edited.nameAt(0), "m1");
    EXPECT_EQ(edited.value("m1").toString(), "first");
    // Without "m0" names move down by one, so index 4998 holds "m4999"; the gap left by "m5000"
    // shifts the rest by two, so index 4999 holds "m5001".
    EXPECT_EQ(edited.nameAt(4998), "m4999");
    EXPECT_EQ(edited.nameAt(4999), "m5001");
    EXPECT_EQ(edited.value("m5001").toInt64(), 5001);
    EXPECT_TRUE(edited.value("m5000").isUndefined());
    EXPECT_EQ(edited.nameAt(Count - 2), "new");
    EXPECT_EQ(parsed.value("m0").toInt64(), 0) << "the copy is independent";
    EXPECT_EQ(MetaJson::parse(edited.toText()), edited);

    // Shrinking below the indexed size and growing again.
    MetaJson small = MetaJson::object();
    for (int i = 0; i < 40; ++i)
        small.insert(QStringLiteral("k%1").arg(i), i);
    for (int i = 0; i < 38; ++i)
        small.remove(QStringLiteral("k%1").arg(i));
    // "k39" was the last of 40 and now stands second, so a position remembered from before the
    // removals would miss it. "k0" was removed and must be appended like a new name.
    small.insert("k39", "x");
    small.insert("k0", 0);
    EXPECT_EQ(small.toText(), "{\"k38\":38,\"k39\":\"x\",\"k0\":0}");
}

// A large object goes to Qt through Qt's own reader (inserting member by member moves the
// later members every time): the result must be the object that inserting member by member
// gives, for every kind of value.
TEST(MetaJsonTest, LargeObjectsConvertToTheQtObjectOfTheirMembers)
{
    MetaJson large = MetaJson::object();
    QJsonObject expected;
    for (int i = 0; i < 300; ++i) {
        // Inserted from "m299" down to "m0", so insertion order and Qt's order of names clearly
        // differ.
        const QString name = QStringLiteral("m%1").arg(299 - i);
        large.insert(name, i);
        expected.insert(name, i);
    }
    MetaJson nested = MetaJson::object();
    nested.insert("x", 1.5);
    nested.insert("Maßnahme", "\"Zitat\"\n€");
    MetaJson list = MetaJson::array();
    list.append(true);
    list.append(nullptr);
    list.append(int64_t(1) << 60);
    list.append(-0.125);
    list.append(nested);
    large.insert("list", list);
    large.insert("gone", MetaJson()); // an undefined member: a Qt object drops it
    large.insert("m5", "replaced");
    large.insert("", "empty name");

    QJsonObject qtNested;
    qtNested.insert("x", 1.5);
    qtNested.insert(QStringLiteral("Maßnahme"), QStringLiteral("\"Zitat\"\n€"));
    expected.insert("list",
        QJsonArray({ true, QJsonValue(QJsonValue::Null), qint64(1) << 60, -0.125, qtNested }));
    expected.insert("m5", "replaced");
    expected.insert("", "empty name");

    const QJsonValue converted = large.toQJsonValue();
    ASSERT_TRUE(converted.isObject());
    EXPECT_EQ(converted.toObject(), expected);
    // 300 numbered members plus "list" and the empty name make 302: "m5" replaced an existing one
    // and "gone" was dropped.
    EXPECT_EQ(converted.toObject().size(), 302);
    EXPECT_EQ(converted.toObject().value("list").toArray().at(2).toInteger(), qint64(1) << 60);
    // Back again, in Qt's order of names.
    EXPECT_EQ(MetaJson::fromQJsonValue(converted).value("m5").toString(), "replaced");

    // A text Qt's reader refuses (a lone surrogate) is converted member by member instead.
    MetaJson lone = large;
    // Half a surrogate pair has no valid UTF-8 form, yet the string must arrive unchanged along
    // with the 302 other members.
    lone.insert("lone", QString(QChar(0xD800)));
    const QJsonObject withLone = lone.toQJsonValue().toObject();
    EXPECT_EQ(withLone.size(), 303);
    EXPECT_EQ(withLone.value("lone").toString(), QString(QChar(0xD800)));
}
