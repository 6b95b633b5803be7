/*
 * Checks the bytes that the register wrapper writes, the errors it raises, and the records and
 * lists that are stored with it. Layout tests pass a write callback to bytesOf and compare with
 * hex; failing reads go through expectReadError, which hands its callback a pointer and a
 * remaining size by reference. Round trips write with RecordBytes and read back through the same
 * pair of pointer and size. The texts set by SetZokErrorTexts stay in force until they are
 * replaced, so tests that compare messages need them empty when they start.
 */
#include "sync/register/Wrapper.h"
#include "sync/register/RegisterLists.h"
#include "sync/register/RegisterRecords.h"

#include "db/DatabaseConfig.h"

#include <gtest/gtest.h>

#include <QByteArray>

using namespace synchronisation;

namespace {

// QByteArray copies the bytes, so the result outlives the local buffer that WrapperBytes returned.
template <typename Write> QByteArray bytesOf(Write write)
{
    const auto bytes = WrapperBytes(write);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// Two digits stand for one byte in buffer order, so a 32-bit number has its low byte first: 2015
// is 0x7DF and reads df070000.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Reads with a buffer of exactly the given bytes and expects code 1230 with the text.
template <typename Read>
void expectReadError(const QByteArray &bytes, Read read, const QString &expected)
{
    // The callback may change p and size, as both are local to this call; bytes stays as it was
    // for the failure messages.
    const uint8_t *p = reinterpret_cast<const uint8_t *>(bytes.constData());
    int64_t size = bytes.size();
    try {
        read(p, size);
        // FAIL returns from this helper alone, so the calling test goes on with its next buffer.
        FAIL() << "no error for " << bytes.toHex().constData();
    } catch (const EZokWrapperException &e) {
        EXPECT_EQ(e.getFehlerCode(), 1230);
        EXPECT_EQ(e.Message(), expected) << bytes.toHex().constData();
    }
}

} // namespace

TEST(WrapperTest, WritesTheBytesOfEachValueKind)
{
    // Written as three 32-bit numbers, which gives 06000000, df070000 and 00000000 below.
    TProgKey key;
    key.app = Varnok;
    key.jahr = 2015;
    key.unterversion = 0;
    struct Case
    {
        const char *name;
        QByteArray actual;
        QByteArray expected;
    };
    // A text is a 32-bit count of UTF-16 units, then the units, then a zero unit that the count
    // leaves out: abc gives 03000000, 6100 6200 6300 and 0000. An empty text therefore still takes
    // six bytes. The QString and the char16 overload must agree.
    const Case cases[] = {
        { "empty string",
            bytesOf([](uint8_t *&p, int64_t &s) { return TWrapper::write(p, QString(), s); }),
            hex("000000000000") },
        { "abc", bytesOf([](uint8_t *&p, int64_t &s) {
             return TWrapper::write(p, QStringLiteral("abc"), s);
         }),
            hex("030000006100620063000000") },
        { "char16 abc",
            bytesOf([](uint8_t *&p, int64_t &s) { return TWrapper::write(p, u"abc", s); }),
            hex("030000006100620063000000") },
        { "key 6/2015/0", bytesOf([&](uint8_t *&p, int64_t &s) { return key.write(p, s); }),
            hex("06000000df07000000000000") },
        { "true", bytesOf([](uint8_t *&p, int64_t &s) { return TWrapper::write(p, true, s); }),
            hex("01") },
        { "integer -2",
            bytesOf([](uint8_t *&p, int64_t &s) { return TWrapper::write(p, int32_t(-2), s); }),
            hex("feffffff") },
        { "guid", bytesOf([](uint8_t *&p, int64_t &s) {
             // The first three fields of a GUID are written low byte first and the last eight
             // bytes as they stand: 11990CE6 becomes e60c9911 and 6EF3 becomes f36e, but 9E40
             // stays 9e40.
             return TWrapper::write(
                 p, QUuid(QStringLiteral("{11990CE6-6EF3-4887-9E40-5993693979E1}")), s);
         }),
            hex("e60c9911f36e87489e405993693979e1") },
    };
    // Compared as hex so that a failure prints readable digits beside the name of the case.
    for (const Case &c : cases)
        EXPECT_EQ(c.actual.toHex(), c.expected.toHex()) << c.name;
}

// With a null pointer, write returns the number of bytes the value needs and leaves size alone.
// With a real buffer that is too small it raises 1220 instead.
TEST(WrapperTest, NullBufferOnlyCountsAndAShortBufferRaises1220)
{
    uint8_t *none = nullptr;
    int64_t size = 3;
    // 4 bytes of count, 3 units of 2 bytes and a zero unit of 2 bytes make 12. The size is only 3,
    // so counting must not depend on the room left.
    EXPECT_EQ(TWrapper::write(none, QStringLiteral("abc"), size), 12);
    EXPECT_EQ(TWrapper::write(none, 1.5, size), 8);
    EXPECT_EQ(TWrapper::write(none, QUuid(), size), 16);
    EXPECT_EQ(size, 3);

    TListenElement2015 empty;
    // The length of a record with nothing set. A field added to the written form, or taken from
    // it, changes this number.
    EXPECT_EQ(empty.write(none, size), 110);
    EXPECT_EQ(size, 3);

    // Five bytes have room for the count but not for the whole text of 12. That p and size are
    // unmoved afterwards shows that a failed write doesn't leave the caller partway through a
    // value.
    uint8_t room[5] = {};
    uint8_t *p = room;
    size = sizeof room;
    try {
        TWrapper::write(p, QStringLiteral("abc"), size);
        FAIL() << "a string of 12 bytes went into 5";
    } catch (const EZokWrapperException &e) {
        EXPECT_EQ(e.getFehlerCode(), 1220);
        EXPECT_EQ(e.MethodName(), QStringLiteral("write"));
        EXPECT_EQ(e.getLogLevel(), logCRIT);
    }
    EXPECT_EQ(p, room);
    EXPECT_EQ(size, 5);
}

TEST(WrapperTest, ReadFailuresRaise1230WithTheirDetail)
{
    // The text registered for a code stands after the first blank. None is registered here, which
    // is why two blanks come before the bracketed detail.
    const QString lengthMismatch = QStringLiteral(
        "WrapperException:  (angegebene Länge des Strings stimmt nicht mit Länge des "
        "nullterminierten Strings überein)");
    const QString notTerminated = QStringLiteral(
        "WrapperException:  (nicht im allozierten Bereich des Speichers terminiert)");
    // The first two buffers have room for what their count asks: 3 units need 4 + 6 + 2 = 12
    // bytes, 1 unit needs 8. What fails there is the place of the zero unit, and the message says
    // so in its detail. A count that doesn't fit the buffer fails without a detail.
    auto readString = [](const uint8_t *&p, int64_t &s) {
        QString v;
        TWrapper::tryRead(p, v, s);
    };
    // Count 3, but the zero unit follows after two units.
    expectReadError(hex("03000000610062000000ffff"), readString, lengthMismatch);
    // Count 1 and no zero unit anywhere in the buffer.
    expectReadError(hex("010000006100620063006400"), readString, notTerminated);
    // Count bigger than the bytes left.
    expectReadError(hex("0500000061000000"), readString, QStringLiteral("WrapperException: "));
    // As a signed number this count is -1, which must not pass as small enough for the buffer.
    expectReadError(hex("ffffffff61000000"), readString, QStringLiteral("WrapperException: "));
    expectReadError(
        hex("010203"),
        [](const uint8_t *&p, int64_t &s) {
            int32_t v;
            TWrapper::tryRead(p, v, s);
        },
        QStringLiteral("WrapperException: "));
}

// A failed read must leave p and size at the start of the value, and the exception has to name the
// method, unit and class it came from.
TEST(WrapperTest, ShortReadsNameTheirTypeAndLeaveTheBufferAlone)
{
    const QByteArray three = hex("010203");
    const uint8_t *p = reinterpret_cast<const uint8_t *>(three.constData());
    int64_t size = 3;
    int32_t value = 0;
    try {
        TWrapper::tryRead(p, value, size);
        FAIL();
    } catch (const EZokWrapperException &e) {
        EXPECT_EQ(e.getFehlerCode(), 1230);
        EXPECT_EQ(e.MethodName(), QStringLiteral("tryRead"));
        EXPECT_EQ(e.UnitName(), QStringLiteral("uBasisWrapper"));
        EXPECT_EQ(e.ClassName(), QStringLiteral("TWrapper"));
    }
    EXPECT_EQ(size, 3);
    EXPECT_EQ(p, reinterpret_cast<const uint8_t *>(three.constData()));

    // The detail form records the exception's own class at error level.
    const EZokWrapperException detailed(1230, QStringLiteral("tryRead"),
        QVariantList { QStringLiteral("String") }, QStringLiteral("x"));
    EXPECT_EQ(detailed.ClassName(), QStringLiteral("EZokWrapperException"));
    EXPECT_EQ(detailed.getLogLevel(), logERR);
}

// The %s in the registered text is filled with the name of the type to be read, TDateTime here,
// although the variable is a plain double. One byte is too short for the value, so the read fails.
TEST(WrapperTest, ReadsCodeMessagesWithTheirArguments)
{
    SetZokErrorTexts({ { 1230, QStringLiteral("Lesefehler beim Typ %s") } });
    const QByteArray one = hex("01");
    const uint8_t *p = reinterpret_cast<const uint8_t *>(one.constData());
    int64_t size = 1;
    double d = 0;
    try {
        TWrapper::tryReadDateTime(p, d, size);
        FAIL();
    } catch (const EZokWrapperException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("WrapperException: Lesefehler beim Typ TDateTime"));
    }
    // Removes the text again, because other tests in the same process expect messages without it.
    SetZokErrorTexts({});
}

TEST(WrapperTest, ProgKeyCodeAndComparer)
{
    TProgKey key { Varnok, 2015, 0 };
    // 2015 is 0x7DF, and the 6 of Varnok fills the lowest byte: 2015 * 256 + 6 = 515846. setCode
    // has to undo this.
    EXPECT_EQ(key.getCode(), 515846);
    EXPECT_EQ(key.getCode(), 0x7DF06);
    TProgKey back;
    back.setCode(515846);
    EXPECT_TRUE(back.isEqual(key));
    EXPECT_EQ(key.getKnotenName(), QStringLiteral("Varnok 2015"));

    const TProgKey older { Varnok, 2014, 2 };
    // The result has a size and not just a sign: one more in jahr and two less in unterversion
    // give 8, and swapping the keys only turns the sign.
    EXPECT_EQ(TProgKeyComparer::Compare(key, older), 8);
    EXPECT_EQ(TProgKeyComparer::Compare(older, key), -8);
    EXPECT_FALSE(TProgKeyComparer::Equals(key, older));
}

TEST(WrapperTest, GuidComparerOrdersFieldByFieldUnsigned)
{
    // Read as signed, 0x80000000 would be negative and sort before 1. The 0xffff in the second
    // field must not matter, since the first field has already decided.
    const QUuid low(0x00000001, 0xffff, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const QUuid high(0x80000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_LT(TGuidComparer::Compare(low, high), 0);
    EXPECT_GT(TGuidComparer::Compare(high, low), 0);
    // These differ only in the last of the eight single bytes, so the comparison has to go through
    // to the end.
    const QUuid d4a(1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1);
    const QUuid d4b(1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 2);
    EXPECT_LT(TGuidComparer::Compare(d4a, d4b), 0);
    EXPECT_EQ(TGuidComparer::Compare(d4a, d4a), 0);
}

TEST(WrapperTest, RecordsAndListsRoundTrip)
{
    TListenElement2015 element;
    // New on each run, so the test compares with the element itself and not with fixed bytes.
    element.guid = QUuid::createUuid();
    element.parentGUID = QUuid::createUuid();
    element.id = 7;
    element.name = QStringLiteral("Halle Süd");
    element.projektNummer = QStringLiteral("12");
    element.createdTime = 45000.5;
    element.bool_ = true;
    element.link2 = QStringLiteral("x");
    element.gueltig = true;
    element.programmCode = 515846;

    TProjektListe2015 list;
    list.Add(element);
    TListenElement2015 second = element;
    second.id = 8;
    list.Add(second);
    const auto bytes = RecordBytes(list);
    TProjektListe2015 back;
    const uint8_t *p = bytes.data();
    int64_t size = int64_t(bytes.size());
    EXPECT_TRUE(back.read(p, size));
    // Bytes left over would mean that reading and writing disagree about the length of an element.
    EXPECT_EQ(size, 0);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back[0], element);
    EXPECT_EQ(back[1], second);

    TPersonSharedData person;
    person.gueltigesErgebnis = true;
    person.funktelefon = QStringLiteral("0170");
    person.referenzID = 4;
    person.letzteAenderung = 1.25;
    const auto personBytes = RecordBytes(person);
    TPersonSharedData personBack;
    p = personBytes.data();
    size = int64_t(personBytes.size());
    personBack.read(p, size);
    EXPECT_EQ(personBack, person);
    personBack.reset();
    EXPECT_EQ(personBack, TPersonSharedData());

    TProgrammVerzeichnisStrukturen2015 structures;
    auto inner = std::make_unique<TProjektListe2015>();
    inner->Add(element);
    structures.Add(TProgKey { Varnok, 2022, 0 }, std::move(inner));
    // A key with an empty list must survive the round trip too, as a list with a count of 0.
    structures.Add(TProgKey { Varnok, 2015, 0 }, std::make_unique<TProjektListe2015>());
    const auto structureBytes = RecordBytes(structures);
    TProgrammVerzeichnisStrukturen2015 structuresBack;
    p = structureBytes.data();
    size = int64_t(structureBytes.size());
    structuresBack.read(p, size);
    ASSERT_EQ(structuresBack.Count(), 2);
    ASSERT_NE(structuresBack.Find(TProgKey { Varnok, 2022, 0 }), nullptr);
    EXPECT_EQ(structuresBack.Find(TProgKey { Varnok, 2022, 0 })->Count(), 1);
    EXPECT_EQ(structuresBack.Find(TProgKey { Varnok, 2015, 0 })->Count(), 0);
}

TEST(WrapperTest, UniqueListsDropRepeatedValues)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    TGUIDListe list;
    EXPECT_TRUE(list.Add(a));
    // Add reports a repeated value by returning false and leaves the list as it is.
    EXPECT_FALSE(list.Add(a));
    EXPECT_EQ(list.Count(), 1);

    TGUIDListe other;
    other.AddRange(QList<QUuid> { b, a, b });
    // a is already in the list, so only b is appended, and a keeps its place.
    list.AddList(other);
    EXPECT_EQ(list.Items(), (QList<QUuid> { a, b }));

    // The a in the middle is skipped because the list has it, and the other two go in at the front
    // in their order. A null GUID counts as a value like any other.
    list.InsertRange(0, QList<QUuid> { QUuid(), a, QUuid(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) });
    EXPECT_EQ(
        list.Items(), (QList<QUuid> { QUuid(), QUuid(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), a, b }));

    // A buffer with a repeated GUID reads it once.
    TGUIDListe repeated;
    repeated.AddRange(QList<QUuid> { a, b });
    auto bytes = RecordBytes(repeated);
    // The count takes bytes 0 to 3, the first GUID 4 to 19 and the second 20 to 35. The count
    // still says 2, yet the list must end up with one item.
    std::copy(bytes.begin() + 4, bytes.begin() + 20, bytes.begin() + 20); // b := a
    TGUIDListe read;
    const uint8_t *p = bytes.data();
    int64_t size = int64_t(bytes.size());
    read.read(p, size);
    EXPECT_EQ(read.Items(), QList<QUuid> { a });

    TDllKeys keys;
    keys.AddRange(QList<TProgKey> {
        { Varnok, 2015, 0 }, { zpProdukt1, 2015, 0 }, { Varnok, 2022, 0 }, { Varnok, 2015, 0 } });
    EXPECT_EQ(keys.Count(), 3);
    // Picks the keys of one app and keeps their order; the zpProdukt1 key is left out.
    const auto diary = keys.getProgrammKategorie(Varnok);
    EXPECT_EQ(diary->Items(), (QList<TProgKey> { { Varnok, 2015, 0 }, { Varnok, 2022, 0 } }));
}

TEST(WrapperTest, ListCountsAreCheckedBeforeAnythingIsReserved)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // The last case has 16 bytes after its count, too few for two items of each list type tried:
    // even two keys of 12 bytes need 24.
    const Case cases[] = {
        { "count 0x7FFFFFFF", hex("ffffff7f") },
        { "negative count", hex("ffffffff") },
        { "two GUIDs promised, one there", hex("02000000") + QByteArray(16, 'x') },
    };
    // Only EZokWrapperException is caught in expectReadError, so a failed allocation for a huge
    // count would make the test fail.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectReadError(
            c.bytes, [](const uint8_t *&p, int64_t &s) { TGUIDListe().read(p, s); },
            QStringLiteral("WrapperException: "));
        expectReadError(
            c.bytes, [](const uint8_t *&p, int64_t &s) { TProjektListe2015().read(p, s); },
            QStringLiteral("WrapperException: "));
        expectReadError(
            c.bytes, [](const uint8_t *&p, int64_t &s) { TDllKeys().read(p, s); },
            QStringLiteral("WrapperException: "));
        expectReadError(
            c.bytes,
            [](const uint8_t *&p, int64_t &s) { TProgrammVerzeichnisStrukturen2015().read(p, s); },
            QStringLiteral("WrapperException: "));
    }
}

TEST(WrapperTest, DatabaseConfigIsWrittenInItsOrder)
{
    // The letters show the order: Create takes D before H, U and P, but D is written after them.
    // The type comes first as 04000000 and the flag last as one byte.
    const db::TDatabaseConfig config = db::TDatabaseConfig::Create(db::dctMySql,
        QStringLiteral("D"), QStringLiteral("H"), QStringLiteral("U"), QStringLiteral("P"), true);
    const QByteArray bytes
        = bytesOf([&](uint8_t *&p, int64_t &s) { return WriteDatabaseConfig(config, p, s); });
    EXPECT_EQ(bytes.toHex(),
        (hex("04000000") + hex("0100000048000000") + hex("0100000055000000")
            + hex("0100000050000000") + hex("0100000044000000") + hex("01"))
            .toHex());
}
