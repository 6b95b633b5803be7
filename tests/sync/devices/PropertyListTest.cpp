/*
 * Checks the typed wrappers over libplist nodes, the decoder for raw number bytes and the text
 * conversions. Most tests build real nodes, lay a dictionary wrapper over them and read the values
 * back through it. Such a wrapper only refers to its node, so the owner of the node has to outlive
 * it; a dictionary made by CreateNew owns its node instead. The last test feeds in a binary list
 * that must be rewritten before it may be wrapped.
 */
#include "sync/devices/PropertyList.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace synchronisation::apple::direct;

namespace {

// Places the value at the start of a 16-byte buffer in the machine's own byte order and leaves the
// rest zero. Size must not exceed 16.
QByteArray sixteen(const void *Value, std::size_t Size)
{
    QByteArray bytes(16, '\0');
    std::memcpy(bytes.data(), Value, Size);
    return bytes;
}

// A dictionary node the test owns, with one wrapper over it.
struct Dictionary
{
    TPlistPtr Node { plist_new_dict() };
    // The dictionary takes over Value, so the tests never free the nodes they pass in; freeing
    // Node frees them all.
    void Set(const char *Key, plist_t Value) { plist_dict_set_item(Node.get(), Key, Value); }
};

} // namespace

TEST(AppleNumberDecoder, EveryKindOfTheTableAndNoOther)
{
    const std::int16_t i16 = -1234;
    const std::int32_t i32 = -123456789;
    const std::int64_t i64 = -1234567890123LL;
    const float single = 0.1f;
    const double real = 2.5;
    struct Case
    {
        std::int32_t Type;
        QByteArray Bytes;
        // The variant compares the held type as well as the number, so a right value in the wrong
        // width fails. Singles are expected widened to double.
        TAppleNumberValue Expected;
    };
    // Negative integers expose a wrong width: on a little-endian machine the two bytes of -1234
    // followed by zeros would read as 64302 if four bytes were taken.
    const Case cases[] = {
        { 2, sixteen(&i16, 2), i16 },
        { 3, sixteen(&i32, 4), i32 },
        { 9, sixteen(&i32, 4), i32 },
        { 4, sixteen(&i64, 8), i64 },
        { 5, sixteen(&single, 4), double(single) },
        { 12, sixteen(&single, 4), double(single) },
        { 6, sixteen(&real, 8), real },
        { 13, sixteen(&real, 8), real },
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeAppleNumber(c.Type, c.Bytes), c.Expected) << "type " << c.Type;
    // 0.1 as a single reads as the double nearest to the single.
    EXPECT_DOUBLE_EQ(
        std::get<double>(DecodeAppleNumber(5, sixteen(&single, 4))), 0.100000001490116119384765625);

    // These are the gaps between the decoded types 2 to 6, 9, 12 and 13, together with values
    // below and above them. An unknown type must throw and not yield some default number.
    for (const std::int32_t type : { 0, 1, 7, 8, 10, 11, 14, 15, -1 }) {
        try {
            DecodeAppleNumber(type, QByteArray(16, '\0'));
            ADD_FAILURE() << "type " << type << " was decoded";
        } catch (const platform::rtl::Exception &ex) {
            // The message ends after the colon; the type number is not part of it.
            EXPECT_EQ(ex.Message(), QStringLiteral("CFNumberType not implemented: ")) << type;
        }
    }
}

TEST(AppleWrappers, ValuesTextsAndKindsOfRealNodes)
{
    Dictionary d;
    d.Set("Name", plist_new_string("Ελληνικά 日本語のデバイス"));
    d.Set("Shared", plist_new_bool(1));
    d.Set("Count", plist_new_uint(42));
    d.Set("Ratio", plist_new_real(0.5));
    d.Set("Bytes", plist_new_data("abc", 3));
    plist_t list = plist_new_array();
    // The array takes over its items just as the dictionary takes over the array, so one owner at
    // the top is enough.
    plist_array_append_item(list, plist_new_string("x"));
    plist_array_append_item(list, plist_new_bool(0));
    d.Set("List", list);

    TAppleDictionary dictionary(d.Node.get());
    ASSERT_EQ(dictionary.Count(), 6);
    EXPECT_EQ(dictionary.ToString(), QStringLiteral("[Dictionary: 6 Pairs]"));

    // A cast to a reference throws when the wrapper has another kind, so a wrong mapping from node
    // to wrapper ends the test here.
    auto &name = dynamic_cast<TAppleString &>(dictionary.GetItem(QStringLiteral("Name")));
    EXPECT_EQ(name.Value(), QStringLiteral("Ελληνικά 日本語のデバイス"));
    EXPECT_EQ(name.ObjectType(), AppleTypeString);
    EXPECT_EQ(
        dictionary.GetItem(QStringLiteral("Shared")).ToString(), QStringLiteral("[Boolean: True]"));
    auto &count = dynamic_cast<TAppleNumber &>(dictionary.GetItem(QStringLiteral("Count")));
    // An integer node reports type 4 and a real node type 6, the numbers under which the decoder
    // test reads eight-byte integers and doubles.
    EXPECT_EQ(count.NumberTyp(), 4);
    EXPECT_EQ(count.ToString(), QStringLiteral("[Int64: 42]"));
    auto &ratio = dynamic_cast<TAppleNumber &>(dictionary.GetItem(QStringLiteral("Ratio")));
    EXPECT_EQ(ratio.NumberTyp(), 6);
    EXPECT_EQ(std::get<double>(ratio.Value()), 0.5);
    auto &bytes = dynamic_cast<TAppleData &>(dictionary.GetItem(QStringLiteral("Bytes")));
    EXPECT_EQ(bytes.ToString(), QStringLiteral("[Data: 3 Bytes]"));
    EXPECT_EQ(bytes.Value(), QByteArray("abc"));
    auto &array = dynamic_cast<TAppleArray &>(dictionary.GetItem(QStringLiteral("List")));
    EXPECT_EQ(array.ToString(), QStringLiteral("[Array: 2 Items]"));
    EXPECT_EQ(array.GetItem(1)->ToString(), QStringLiteral("[Boolean: False]"));
    // An index past the end gives null for an array, whereas a dictionary throws for it.
    EXPECT_EQ(array.GetItem(2), nullptr);

    // Each value is wrapped once.
    EXPECT_EQ(&dictionary.GetItem(QStringLiteral("Name")), &name);

    // The same values through the wrappers' interfaces.
    const auto *shared = dynamic_cast<const IAppleBoolean *>(&dictionary.GetItem(QStringLiteral("Shared")));
    // ASSERT because the pointer is dereferenced right after.
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->Value());
    EXPECT_EQ(shared->ObjectType(), dictionary.GetItem(QStringLiteral("Shared")).ObjectType());
    const IAppleNumber &number = count;
    EXPECT_EQ(number.NumberTyp(), 4);
    EXPECT_EQ(std::get<std::int64_t>(number.Value()), 42);
    const IAppleString &text = name;
    EXPECT_EQ(text.Value(), name.Value());
    IAppleData &data = bytes;
    EXPECT_EQ(data.Length(), 3);
    EXPECT_EQ(data.Value(), QByteArray("abc"));
    EXPECT_EQ(dynamic_cast<const IAppleBoolean *>(&array), nullptr) << "an array has no interface of its own";

    // The enumerator walks every pair once and then stays at the end.
    TAppleDictionaryValEnumerator walk = dictionary.GetEnumerator();
    int pairs = 0;
    // The enumerator starts before the first pair, so MoveNext has to succeed before Current is
    // read.
    while (walk.MoveNext()) {
        // Compares addresses: the walk must hand out the same wrappers as GetItem, not new ones
        // over the same nodes.
        EXPECT_EQ(walk.Current().second, &dictionary.GetItem(walk.Current().first));
        ++pairs;
    }
    EXPECT_EQ(pairs, 6);
    EXPECT_FALSE(walk.MoveNext());
}

TEST(AppleWrappers, LookupsAreExactAndDefaultsCoverMissingAndMistypedKeys)
{
    Dictionary d;
    d.Set("Path", plist_new_string("/var/app"));
    d.Set("Flag", plist_new_bool(1));
    TAppleDictionary dictionary(d.Node.get());

    EXPECT_TRUE(dictionary.ContainsKey(QStringLiteral("Path")));
    EXPECT_FALSE(dictionary.ContainsKey(QStringLiteral("path")));
    EXPECT_THROW(
        dictionary.GetItem(QStringLiteral("path")), platform::rtl::EArgumentOutOfRangeException);
    // With two pairs the valid indices are 0 and 1, so 2 is the first one outside.
    EXPECT_THROW(dictionary.GetItem(2), platform::rtl::EArgumentOutOfRangeException);
    EXPECT_THROW(dictionary.GetKey(-1), platform::rtl::EArgumentOutOfRangeException);

    // Wrappers over null are allowed and read as empty text and as false, which makes them usable
    // as defaults.
    TAppleString noText(nullptr);
    TAppleBoolean no(nullptr);
    EXPECT_EQ(dictionary.GetValue<TAppleString>(QStringLiteral("Path"), noText).Value(),
        QStringLiteral("/var/app"));
    EXPECT_EQ(
        dictionary.GetValue<TAppleString>(QStringLiteral("Missing"), noText).Value(), QString());
    // A boolean where a text is expected gives the default, and the other way round.
    EXPECT_EQ(&dictionary.GetValue<TAppleString>(QStringLiteral("Flag"), noText), &noText);
    // "Path" holds a text that is not empty; it must not be converted to true but replaced by the
    // default.
    EXPECT_FALSE(dictionary.GetValue<TAppleBoolean>(QStringLiteral("Path"), no).Value());
    TAppleDictionary *inner = nullptr;
    EXPECT_FALSE(dictionary.TryGetValue<TAppleDictionary>(QStringLiteral("Path"), inner));
    EXPECT_EQ(inner, nullptr);

    TAppleDictionary empty(nullptr);
    TAppleObject *found = nullptr;
    // A null node counts as a dictionary without pairs: TryGetValue answers false, while GetItem
    // throws as for any missing key.
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_FALSE(empty.TryGetValue(QStringLiteral("Path"), found));
    EXPECT_THROW(
        empty.GetItem(QStringLiteral("Path")), platform::rtl::EArgumentOutOfRangeException);
    // A node of another kind reads as an empty dictionary.
    TAppleDictionary mistyped(dictionary.GetItem(QStringLiteral("Path")).Handle());
    EXPECT_EQ(mistyped.Count(), 0);
}

TEST(AppleWrappers, ConversionsAndNewDictionary)
{
    // A null QString gives no node, whichever way the flag is set.
    EXPECT_EQ(CreateCFString(QString(), false), nullptr);
    EXPECT_EQ(CreateCFString(QString(), true), nullptr);
    plist_t text = CreateCFString(QStringLiteral("Gerät Ωμέγα"), false);
    EXPECT_EQ(CFStringToString(text), QStringLiteral("Gerät Ωμέγα"));
    // Releasing also sets the variable to null, which is why the second release below has nothing
    // left to free.
    ReleaseCF(text);
    EXPECT_EQ(text, nullptr);
    ReleaseCF(text);

    // The ö becomes the two bytes C3 B6, so "/Dö" takes four bytes, and the second argument adds
    // the closing zero as a fifth.
    EXPECT_EQ(
        StringToBytes(QStringLiteral("/Dö"), true, false), QByteArray("/D\xC3\xB6", 4) + '\0');
    EXPECT_EQ(StringToBytes(QStringLiteral("ab"), false, true), QByteArray("ab"));
    EXPECT_EQ(CFStringToString(nullptr), QString());

    // The new dictionary owns its node (the leak check of the sanitized run sees it freed).
    std::unique_ptr<TAppleDictionary> created = TAppleDictionary::CreateNew();
    ASSERT_NE(created->Handle(), nullptr);
    EXPECT_EQ(plist_get_node_type(created->Handle()), PLIST_DICT);
    EXPECT_EQ(created->Count(), 0);
}

// A binary list from outside whose key holds a NUL character: libplist reads it, but its own
// key reading stops the process on it. Rewritten first, the list reads like any other.
TEST(AppleWrappers, OutsideListWithANulInsideAKey)
{
    // {"Ä\0b": "v", "Name": "x"}, the first key in UTF-16.
    const QByteArray binary(
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd2\x01\x02\x03\x04\x54\x4e\x61\x6d\x65\x63\x00"
        "\xc4\x00\x00\x00\x62\x51\x78\x51\x76\x08\x0d\x12\x19\x1b\x00\x00\x00\x00\x00\x00"
        "\x01\x01\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x1d",
        66);
    // The size is passed along because the list contains zero bytes and cannot be measured as a C
    // string.
    plist_t root = nullptr;
    plist_from_memory(binary.constData(), std::uint32_t(binary.size()), &root);
    ASSERT_NE(root, nullptr);
    // root is not freed here: the call takes it over, and the node it returns belongs to list. The
    // rewriting has to come before the wrapper, which reads the keys.
    TPlistPtr list(NormalisedPropertyList(root));
    TAppleDictionary dictionary(list.get());
    // The pair with the odd key is kept, not dropped, so both still count.
    ASSERT_EQ(dictionary.Count(), 2);
    TAppleString noText(nullptr);
    EXPECT_EQ(dictionary.GetValue<TAppleString>(QStringLiteral("Name"), noText).Value(),
        QStringLiteral("x"));
    // The lookup by C string and the wrapper must arrive at the very same node, not at equal
    // copies.
    EXPECT_EQ(
        DictionaryItem(list.get(), "Name"), dictionary.GetItem(QStringLiteral("Name")).Handle());
}
