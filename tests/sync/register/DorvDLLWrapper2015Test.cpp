/*
 * Runs TDorvDLLWrapper2015 against a recording fake library and checks what crosses the boundary
 * in both directions. A test scripts answers, scalars or reported sizes by slot number, calls a
 * wrapper method and then compares the recorded slots, arguments and buffers. Two call patterns
 * matter: one slot called twice, first for the size and then with a buffer, and a working slot
 * followed by a separate result slot. Other tests pin the errors for a missing library, a refused
 * language and answers that are too short.
 */
#include "RegisterTestSupport.h"

#include "sync/register/DorvDLLWrapper2015.h"
#include "sync/register/Wrapper.h"

#include "db/DatabaseConfig.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace registertest;

namespace {

QByteArray qbytes(const std::vector<uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray textBytes(const QString &text)
{
    return qbytes(TextBytes(text));
}

// The member order matters: scope puts the fake library in place before wrapper is built, because
// the wrapper's constructor raises 1061 when it finds none. Destruction runs the other way round,
// so the wrapper goes first. Tests script and inspect the same object through library.
struct WrapperFixture : ::testing::Test
{
    std::shared_ptr<TRecordingDorvLibrary> library = std::make_shared<TRecordingDorvLibrary>();
    TFakeLibraryScope scope { library };
    TDorvDLLWrapper2015 wrapper { TDorvModule::Instance() };
};

} // namespace

TEST(DorvDLLWrapper2015Test, MissingExportRaises1061)
{
    TNoLibraryScope none;
    try {
        TDorvDLLWrapper2015 wrapper(TDorvModule::Instance());
        FAIL() << "a wrapper without a library";
    } catch (const EZokException &e) {
        EXPECT_EQ(e.getFehlerCode(), 1061);
        EXPECT_EQ(e.getLogLevel(), logERR);
        EXPECT_EQ(e.MethodName(), QStringLiteral("LoadDorvModule"));
        EXPECT_EQ(e.ClassName(), QStringLiteral("TDorvDLLWrapper2015"));
    }
}

TEST_F(WrapperFixture, LanguageSwitchMapsCodesAndRefusesOthers)
{
    wrapper.setzeSprache(QStringLiteral("en"));
    wrapper.setzeSprache(QStringLiteral("De"));
    // Code 0 is accepted without an error but records no language: the list below holds just 1033
    // for "en" and 1031 for "De", whose mixed case shows that the match ignores case.
    wrapper.setzeSprache(int32_t(0));
    EXPECT_EQ(library->languages, (QList<int32_t> { 1033, 1031 }));
    EXPECT_EQ(library->slotOrder(), (QList<int> { 67, 67 }));

    try {
        wrapper.setzeSprache(QStringLiteral("FR"));
        FAIL();
    } catch (const EZokException &e) {
        EXPECT_EQ(e.getFehlerCode(), 1281);
        EXPECT_EQ(e.getLogLevel(), logERR);
    }

    // From here the library refuses a language. That gives 1292 as a warning, while the unknown
    // name above gives 1281 as an error, and the refused code is not added to languages.
    library->offersLanguage = false;
    try {
        wrapper.setzeSprache(int32_t(1033));
        FAIL();
    } catch (const EZokException &e) {
        EXPECT_EQ(e.getFehlerCode(), 1292);
        EXPECT_EQ(e.getLogLevel(), logWARN);
    }
    EXPECT_EQ(library->languages.size(), 2);
}

TEST_F(WrapperFixture, ProtocolACallsTwiceAndReadsTheFilledBuffer)
{
    library->answers[11] = textBytes(QStringLiteral("x"));
    // Four bytes of count, one two-byte unit and a two-byte zero at the end make 8, the size the
    // second call has to pass.
    EXPECT_EQ(library->answers[11].size(), 8);
    EXPECT_EQ(wrapper.getLetzteFehlerMeldung(), QStringLiteral("x"));
    ASSERT_EQ(library->calls.size(), 2);
    // First pass: no buffer and size 0; second: a buffer of the reported size.
    EXPECT_EQ(library->calls[0].args, (QVariantList { 0LL, 0LL }));
    EXPECT_EQ(library->calls[1].args, (QVariantList { 1LL, 8LL }));

    TListenElement2015 element;
    element.name = QStringLiteral("Halle");
    TProjektListe2015 list;
    list.Add(element);
    library->answers[19] = qbytes(RecordBytes(list));
    // Forgets the two calls of the text read, so that slotOrder() and calls[1] below speak of the
    // list read alone.
    library->calls.clear();
    const auto read = wrapper.getVerzeichnisStruktur(tsAenderungsDatum, true);
    ASSERT_EQ(read->Count(), 1);
    EXPECT_EQ((*read)[0].name, QStringLiteral("Halle"));
    EXPECT_EQ(library->slotOrder(), (QList<int> { 19, 19 }));
    // The method's own two arguments come first, then 1 for a buffer being present and the size of
    // that buffer.
    EXPECT_EQ(library->calls[1].args,
        (QVariantList {
            qlonglong(tsAenderungsDatum), 1LL, 1LL, qlonglong(library->answers[19].size()) }));
}

TEST_F(WrapperFixture, ArgumentsKeepTheLibrarysOrder)
{
    const QUuid parent = QUuid::createUuid();
    library->scalars[34] = 1;
    EXPECT_TRUE(wrapper.isProjektNameInOrdner(QStringLiteral("Halle"), parent));
    const auto *call = library->last(34);
    ASSERT_NE(call, nullptr);
    // The name buffer comes before the GUID here, unlike everywhere else.
    EXPECT_EQ(call->buffers, QList<QByteArray> { textBytes(QStringLiteral("Halle")) });
    EXPECT_EQ(call->args,
        (QVariantList { qlonglong(textBytes(QStringLiteral("Halle")).size()), parent.toString() }));

    db::TDatabaseConfig config
        = db::TDatabaseConfig::Create(db::dctSqlite, QStringLiteral("reg.db3"),
            QStringLiteral("/data"), QString(), QStringLiteral("geheim"), false);
    wrapper.init(TProgKey { Varnok, 2022, 0 }, TDistribution::Einzelplatz,
        QStringLiteral("Varnok2022_Daten"), 77, config);
    call = library->last(3);
    ASSERT_NE(call, nullptr);
    const QByteArray reg = textBytes(QStringLiteral("Varnok2022_Daten"));
    const QByteArray cfg = qbytes(
        WrapperBytes([&](uint8_t *&p, int64_t &s) { return WriteDatabaseConfig(config, p, s); }));
    // The program key is spread over three numbers (6, 2022, 0) and followed by 1 for Einzelplatz.
    // Both byte buffers appear here just as their sizes, on either side of the 77; their contents
    // are recorded separately in buffers, in the same order.
    EXPECT_EQ(call->args,
        (QVariantList {
            6LL, 2022LL, 0LL, 1LL, qlonglong(reg.size()), 77LL, qlonglong(cfg.size()) }));
    EXPECT_EQ(call->buffers, (QList<QByteArray> { reg, cfg }));

    wrapper.schalteElementAnzeige(parent, TProgKey { Varnok, 2015, 1 }, true);
    // The key again takes three places, 6, 2015 and 1, between the GUID and the flag.
    EXPECT_EQ(library->last(62)->args, (QVariantList { parent.toString(), 6LL, 2015LL, 1LL, 1LL }));
}

TEST_F(WrapperFixture, ProtocolBReadsTheResultSlot)
{
    const TErstelltesElement created { QUuid::createUuid(), QStringLiteral("12"),
        QStringLiteral("Halle") };
    library->answers[42] = qbytes(RecordBytes(created));
    const QUuid parent = QUuid::createUuid();
    EXPECT_EQ(
        wrapper.neuesProjektAnlegen(parent, QStringLiteral("Halle"), 5, true, QStringLiteral("12")),
        created);
    // Creating goes through slot 41 and its result is fetched from slot 42. The first call ends
    // with 0 and 0, no buffer and no size, and the second passes 1 and the full size of the
    // scripted answer.
    EXPECT_EQ(library->slotOrder(), (QList<int> { 41, 42 }));
    const auto &first = library->calls[0];
    EXPECT_EQ(first.args,
        (QVariantList { parent.toString(), qlonglong(textBytes("Halle").size()), 5LL, 1LL,
            qlonglong(textBytes("12").size()), 0LL, 0LL }));
    EXPECT_EQ(first.buffers, (QList<QByteArray> { textBytes("Halle"), textBytes("12") }));
    EXPECT_EQ(
        library->calls[1].args, (QVariantList { 1LL, qlonglong(library->answers[42].size()) }));

    // The folder copy reads with the size of its first call, whatever the result slot says.
    library->answers[60] = library->answers[42];
    // With 0 reported here the copy can succeed only if the wrapper ignores this value.
    library->reportedSizes[60] = 0;
    EXPECT_EQ(wrapper.ordnerKopieren(parent, QUuid(), 1, true), created);
    // Any other result slot is read with the size it reports.
    library->reportedSizes[44] = 0;
    library->answers[44] = library->answers[42];
    // The bytes in slot 44 are complete, but a reported size of 0 leaves nothing to parse, so the
    // rename raises.
    EXPECT_THROW(wrapper.projektUmbenennen(parent, "a", "b", 1), EZokWrapperException);
}

TEST_F(WrapperFixture, ShortOrEmptyAnswersRaise1230)
{
    // Nothing scripted: every buffered result gets size 0, lists included.
    EXPECT_THROW(wrapper.getVerzeichnisStruktur(tsName, true), EZokWrapperException);
    EXPECT_THROW(wrapper.getProjektDaten(QUuid()), EZokWrapperException);
    EXPECT_THROW(wrapper.getAktuelleProgrammSchluessel(), EZokWrapperException);
    EXPECT_THROW(wrapper.neuesProjektAnlegen(QUuid(), "a", 1, true, "1"), EZokWrapperException);

    // A list answer cut short inside its second element.
    TGUIDListe list;
    list.AddRange(QList<QUuid> { QUuid::createUuid(), QUuid::createUuid() });
    library->answers[22] = qbytes(RecordBytes(list)).left(30);
    try {
        wrapper.getNachfolgendeProjekteGUIDs(QUuid());
        FAIL();
    } catch (const EZokWrapperException &e) {
        EXPECT_EQ(e.getFehlerCode(), 1230);
    }
    // A library that claims to have written more than the buffer holds is read only as far
    // as the buffer goes: an unterminated text fails inside it.
    library->answers[11] = textBytes("abc");
    // 1 << 20 claims 1048576 bytes, while the answer holds 12: the count, three units and the
    // closing zero.
    library->reportedSizes[11] = 1 << 20;
    EXPECT_EQ(wrapper.getLetzteFehlerMeldung(), QStringLiteral("abc"));
    // Ten bytes keep the count and all three units but lose the closing zero.
    library->answers[11] = textBytes("abc").left(10);
    EXPECT_THROW(wrapper.getLetzteFehlerMeldung(), EZokWrapperException);
}
