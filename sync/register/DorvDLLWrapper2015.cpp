/*
 * Translates typed calls into the pointer-and-size slots of a register library and turns the bytes
 * that come back into Qt and record types. A typical call encodes its texts and lists into local
 * byte buffers, runs the slot through library() and hands the answer to a reader. Pure reads go
 * through fetchA, which runs the slot twice; operations that change the register run once and
 * collect their answer through fetchB. The library object is obtained in the constructor and used
 * by every later call, and no lock is held between the two calls that make up one answer.
 */
#include "sync/register/DorvDLLWrapper2015.h"

#include "sync/register/Wrapper.h"

#include <algorithm>
#include <vector>

namespace synchronisation {

namespace {

const QString unitName = QStringLiteral("DorvDLLWrapper");
const QString className = QStringLiteral("TDorvDLLWrapper2015");

using Bytes = std::vector<uint8_t>;

// The buffer of the connection settings, wiped when the call has ended.
struct SecretBytes
{
    // Must not grow once it is filled: a reallocation would free the old block without wiping it.
    Bytes bytes;
    ~SecretBytes() { WipeBuffer(bytes.data(), bytes.size()); }
};

// An answer buffer and the bytes of it the library says it filled (never more than it has).
struct Answer
{
    Bytes bytes;
    // Set by the fetch functions after the buffer is filled; until then it is 0, so a reader would
    // see an empty answer.
    int64_t used = 0;

    // Reads from local copies of pointer and size, so the Answer keeps its own state while the
    // reader advances. The size passed is used, not the capacity, which keeps zero bytes behind
    // the reported end out of the record.
    template <typename T> T readRecord() const
    {
        T value;
        const uint8_t *p = bytes.data();
        int64_t size = used;
        value.read(p, size);
        return value;
    }
    // The list is owned by a unique_ptr before it is read, so it is freed when read throws. The
    // result is never null; the Answer is usually a temporary that ends with the calling
    // statement, so the list must not keep pointers into its bytes.
    template <typename L> std::unique_ptr<L> readList() const
    {
        auto list = std::make_unique<L>();
        const uint8_t *p = bytes.data();
        int64_t size = used;
        list->read(p, size);
        return list;
    }
    // The text starts out empty, and that is what the caller gets if tryRead leaves it untouched.
    QString readText() const
    {
        QString value;
        const uint8_t *p = bytes.data();
        int64_t size = used;
        TWrapper::tryRead(p, value, size);
        return value;
    }
};

// A negative size counts as 0, because converting it to size_t would ask for an enormous buffer:
// -1 gives an empty buffer, 40 gives 40 zero bytes.
Answer allocate(int64_t n)
{
    Answer a;
    a.bytes.assign(size_t(std::max<int64_t>(n, 0)), 0);
    return a;
}

// Limits the length reported by the library to the buffer that exists. With 40 bytes, a reported
// 36 stays 36, 50 becomes 40 and -1 becomes 0, so a reader is never told of bytes outside the
// vector.
int64_t clampUsed(int64_t reported, const Bytes &bytes)
{
    return std::clamp<int64_t>(reported, 0, int64_t(bytes.size()));
}

// Protocol A: the size with no buffer, then the same call with a buffer of that size.
template <typename Call> Answer fetchA(Call call)
{
    // The callable runs twice, so it may only wrap slots that can be repeated without a further
    // effect. Changing operations belong in fetchB.
    const int64_t n = call(nullptr, 0);
    Answer a = allocate(n);
    // The second call takes place even when the size was 0 or negative, then with nullptr and 0.
    // Its return value decides the length, so an answer that has become shorter since the first
    // call is read at its new length.
    a.used = clampUsed(
        call(a.bytes.empty() ? nullptr : a.bytes.data(), int64_t(a.bytes.size())), a.bytes);
    return a;
}

// Protocol B: the operation gave the size, its result slot fills the buffer.
template <typename Result>
TErstelltesElement fetchB(int64_t n, Result result, bool readWithFirstSize = false)
{
    // The operation itself has already run in the caller; only its answer is fetched here, so n
    // must be the value that this very operation returned.
    Answer a = allocate(n);
    // The result slot is called in both modes, since it is what fills the buffer;
    // readWithFirstSize only changes which number is taken as the length.
    const int64_t reported
        = result(a.bytes.empty() ? nullptr : a.bytes.data(), int64_t(a.bytes.size()));
    // Example with n = 30 and a result slot that returns 0: normally used is 0, with
    // readWithFirstSize it is 30.
    a.used = clampUsed(readWithFirstSize ? n : reported, a.bytes);
    return a.readRecord<TErstelltesElement>();
}

// Gives nullptr for an empty buffer, because vector::data() may return a non-null pointer there.
// This overload is chosen for const vectors; for a non-const one, argument-dependent lookup
// prefers std::data, which returns a writable pointer.
const uint8_t *data(const Bytes &b)
{
    return b.empty() ? nullptr : b.data();
}
// The slots count in signed 64-bit values, while the vector's own size is unsigned.
int64_t size(const Bytes &b)
{
    return int64_t(b.size());
}

} // namespace

// Expands to three arguments, which a function could not do. The argument is evaluated three
// times, so pass a plain variable and no call with side effects.
#define KEY(k) uint8_t((k).app), (k).jahr, (k).unterversion
// Expands to the pointer and size pair that the slots expect for an input range. The buffer has to
// be a named local, so that the pointer is still valid while the slot runs.
#define BUF(b) data(b), size(b)

TDorvDLLWrapper2015::TDorvDLLWrapper2015(const TDorvModule &handle)
{
    // Only the object that the export hands out is kept, not the module reference, so this class
    // does not itself keep the module loaded.
    const TCreateDorvInstance create = handle.FindExport(DorvCreateExportName);
    if (create)
        create(FMeinDorvInterface2015);
    // Covers both a missing export and a create function that left the pointer empty. As the
    // constructor throws, no wrapper exists without a library object, and library() can
    // dereference without a check.
    if (!FMeinDorvInterface2015)
        throw EZokException::CreateFmt(logERR, 1061,
            QVariantList { DorvCreateExportName, DorvLibraryName }, unitName, className,
            QStringLiteral("LoadDorvModule"));
}

TDorvDLLWrapper2015::~TDorvDLLWrapper2015() = default;

void TDorvDLLWrapper2015::init(const TProgKey &key, TDistribution distr,
    const QString &regEintragDaten, int64_t handle, const db::TDatabaseConfig &dbConfig)
{
    const Bytes reg = TextBytes(regEintragDaten);
    // The braces build the vector directly in config, so no second copy of the settings is left
    // behind. Its destructor wipes the bytes on leaving the function, also when the slot throws.
    SecretBytes config { WrapperBytes(
        [&](uint8_t *&p, int64_t &s) { return WriteDatabaseConfig(dbConfig, p, s); }) };
    library().init(KEY(key), uint8_t(distr), BUF(reg), handle, BUF(config.bytes));
}

void TDorvDLLWrapper2015::setzeMaximalesLogLevel()
{
    library().setzeMaximalesLogLevel();
}

void TDorvDLLWrapper2015::setzeProgrammAktivitaet(const TProgKey &key, bool status)
{
    // The flag travels as one byte, 1 for true and 0 for false, as do the other switches in this
    // class.
    library().setzeProgrammAktivitaet(KEY(key), uint8_t(status));
}

void TDorvDLLWrapper2015::ausloggen()
{
    library().ausloggen();
}

void TDorvDLLWrapper2015::zeigeMeldungen(bool schalter)
{
    library().zeigeMeldungen(uint8_t(schalter));
}

int32_t TDorvDLLWrapper2015::getAktuellsteVersion()
{
    return library().getAktuellsteVersion();
}

std::unique_ptr<TDllKeys> TDorvDLLWrapper2015::getAktuelleProgrammSchluessel()
{
    // The lambda captures by reference, which is fine because fetchA finishes both calls before
    // this statement ends. The Answer is a temporary that lives just long enough for the reader
    // called on it.
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getAktuelleProgrammSchluessel(b, s);
    }).readList<TDllKeys>();
}

// No other method here looks at this code, so callers have to ask for it after an operation if
// they want to tell a failure from an empty answer.
int32_t TDorvDLLWrapper2015::getLetzterFehler()
{
    return library().getLetzterFehler();
}

QString TDorvDLLWrapper2015::getLetzteFehlerMeldung()
{
    // Both passes ask for the last error message, so the library must not clear it when only its
    // size is queried.
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getLetzteFehlerMeldung(b, s);
    }).readText();
}

int32_t TDorvDLLWrapper2015::einloggen()
{
    return library().einloggen();
}

QString TDorvDLLWrapper2015::getLoginName(int32_t loginID)
{
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getLoginName(loginID, b, s);
    }).readText();
}

int32_t TDorvDLLWrapper2015::getLoginID()
{
    return library().getLoginID();
}

void TDorvDLLWrapper2015::passwortAendern()
{
    library().passwortAendern();
}

QString TDorvDLLWrapper2015::getProduktProgrammPfad(const TProgKey &key)
{
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getProduktProgrammPfad(KEY(key), b, s);
    }).readText();
}

// Goes to a slot with a name of its own, since the library interface separates the variant with a
// distribution while the C++ side overloads one name.
QString TDorvDLLWrapper2015::getProduktProgrammPfad(const TProgKey &key, TDistribution distr)
{
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getProduktProgrammPfadDistr(KEY(key), uint8_t(distr), b, s);
    }).readText();
}

QString TDorvDLLWrapper2015::getProduktProgrammDateiName(const TProgKey &key)
{
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getProduktProgrammDateiName(KEY(key), b, s);
    }).readText();
}

std::unique_ptr<TProjektListe2015> TDorvDLLWrapper2015::getVerzeichnisStruktur(
    TSortierung sortierung, bool sortierungAufsteigend)
{
    // The sort order is cut to one byte, so values of TSortierung have to stay within 0 to 255.
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getVerzeichnisStruktur(
            uint8_t(sortierung), uint8_t(sortierungAufsteigend), b, s);
    }).readList<TProjektListe2015>();
}

std::unique_ptr<TProgrammVerzeichnisStrukturen2015>
TDorvDLLWrapper2015::getVerzeichnisStrukturProdukte(int32_t nutzer)
{
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getVerzeichnisStrukturProdukte(nutzer, b, s);
    }).readList<TProgrammVerzeichnisStrukturen2015>();
}

std::unique_ptr<TProgrammVerzeichnisStrukturen2015>
TDorvDLLWrapper2015::getAlleProjekteVonProdukten()
{
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getAlleProjekteVonProdukten(b, s);
    }).readList<TProgrammVerzeichnisStrukturen2015>();
}

std::unique_ptr<TGUIDListe> TDorvDLLWrapper2015::getNachfolgendeProjekteGUIDs(
    const QUuid &ordnerGUID)
{
    // The address of the caller's QUuid is passed on without a copy; it remains valid because both
    // passes end before this method returns.
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getNachfolgendeProjekteGUIDs(&ordnerGUID, b, s);
    }).readList<TGUIDListe>();
}

bool TDorvDLLWrapper2015::hasRechtAnAllenStdZet(const TDllKeys &keys, int32_t nutzer)
{
    const Bytes k = RecordBytes(keys);
    // Any non-zero byte counts as true, not just 1.
    return library().hasRechtAnAllenStdZet(BUF(k), nutzer) != 0;
}

TPersonSharedData TDorvDLLWrapper2015::getAdressDBReferenz(int32_t vorauswahl)
{
    // Follows the pattern of fetchB, written out because fetchB always reads a TErstelltesElement
    // and this answer is a TPersonSharedData. The selection is requested once, and its answer is
    // collected by the result slot.
    Answer a = allocate(library().getAdressDBReferenz(vorauswahl, nullptr, 0));
    // The vector is not const, so data() resolves to std::data and gives the writable pointer that
    // the slot needs; the local data() would return a pointer to const. The call is complete
    // before clampUsed limits the length.
    a.used
        = clampUsed(library().getAdressDBReferenzErgebnis(data(a.bytes), size(a.bytes)), a.bytes);
    return a.readRecord<TPersonSharedData>();
}

void TDorvDLLWrapper2015::bereinigeProjektbaum()
{
    library().bereinigeProjektbaum();
}

TReferenzSharedData TDorvDLLWrapper2015::getSharedDataReferenz(
    const QUuid &projektGUID, const QString &rolle)
{
    // Encoded once, outside the lambda, so that the size pass and the data pass receive identical
    // input.
    const Bytes r = TextBytes(rolle);
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getSharedDataReferenz(&projektGUID, BUF(r), b, s);
    }).readRecord<TReferenzSharedData>();
}

TPersonSharedData TDorvDLLWrapper2015::getSharedDataPerson(
    const QUuid &projektGUID, const QString &rolle)
{
    const Bytes r = TextBytes(rolle);
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getSharedDataPerson(&projektGUID, BUF(r), b, s);
    }).readRecord<TPersonSharedData>();
}

TWertSharedData TDorvDLLWrapper2015::getSharedDataValue(
    const QUuid &projektGUID, const QString &rolle, const QString &typ)
{
    const Bytes r = TextBytes(rolle);
    const Bytes t = TextBytes(typ);
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getSharedDataValue(&projektGUID, BUF(r), BUF(t), b, s);
    }).readRecord<TWertSharedData>();
}

bool TDorvDLLWrapper2015::hasSharedDataValues(
    const QUuid &projektGUID, const QString &rolle, const QStringList &typen)
{
    const Bytes r = TextBytes(rolle);
    // Writes the number of texts as a 32-bit integer and then the texts in order. An empty list is
    // therefore still sent, as a count of 0.
    const Bytes t = WrapperBytes([&](uint8_t *&p, int64_t &s) {
        int64_t n = TWrapper::write(p, int32_t(typen.size()), s);
        // The sizes of all writes are added up: two types make three writes, one for the count 2
        // and two for the texts. Leaving one out of n would give a total that does not match the
        // data.
        for (const QString &typ : typen)
            n += TWrapper::write(p, typ, s);
        return n;
    });
    return library().hasSharedDataValues(&projektGUID, BUF(r), BUF(t)) != 0;
}

bool TDorvDLLWrapper2015::setSharedDataReferenz(const QUuid &projektGUID, const QString &rolle,
    const QString &tabelle, int32_t datenSatzID, bool fixiertesUeberschreiben, bool eintragFixieren)
{
    const Bytes r = TextBytes(rolle);
    const Bytes t = TextBytes(tabelle);
    return library().setSharedDataReferenz(&projektGUID, BUF(r), BUF(t), datenSatzID,
               uint8_t(fixiertesUeberschreiben), uint8_t(eintragFixieren))
        != 0;
}

bool TDorvDLLWrapper2015::setSharedDataValue(const QUuid &projektGUID, const QString &rolle,
    const QString &typ, const QString &wert, bool fixiertesUeberschreiben, bool eintragFixieren)
{
    const Bytes r = TextBytes(rolle);
    const Bytes t = TextBytes(typ);
    const Bytes w = TextBytes(wert);
    return library().setSharedDataValue(&projektGUID, BUF(r), BUF(t), BUF(w),
               uint8_t(fixiertesUeberschreiben), uint8_t(eintragFixieren))
        != 0;
}

TListenElement2015 TDorvDLLWrapper2015::getProjektDaten(const QUuid &guid)
{
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getProjektDaten(&guid, b, s);
    }).readRecord<TListenElement2015>();
}

bool TDorvDLLWrapper2015::isProjektNameInOrdner(const QString &name, const QUuid &parentGuid)
{
    const Bytes n = TextBytes(name);
    return library().isProjektNameInOrdner(BUF(n), &parentGuid) != 0;
}

std::unique_ptr<TGUIDListe> TDorvDLLWrapper2015::getVorhandeneProjekteVonProdukt(
    const TGUIDListe &guidListe, const TProgKey &key)
{
    // The list must outlive both passes, so it is held in a local and not built inside the lambda.
    const Bytes g = RecordBytes(guidListe);
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getVorhandeneProjekteVonProdukt(BUF(g), KEY(key), b, s);
    }).readList<TGUIDListe>();
}

QString TDorvDLLWrapper2015::getNeuerProjektName(const QUuid &parentGuid)
{
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getNeuerProjektName(&parentGuid, b, s);
    }).readText();
}

std::unique_ptr<TProjektListe2015> TDorvDLLWrapper2015::getKindElemente(
    const QUuid &guid, TSortierung sortierung, bool sortRichtgAuf)
{
    // Sorted variant; the overload below calls a different slot and passes a program key and
    // filter numbers in place of an order.
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getKindElementeSortiert(
            &guid, uint8_t(sortierung), uint8_t(sortRichtgAuf), b, s);
    }).readList<TProjektListe2015>();
}

std::unique_ptr<TProjektListe2015> TDorvDLLWrapper2015::getKindElemente(
    const QUuid &guid, const TProgKey &key, int32_t typ, int32_t nutzer, int32_t elementID)
{
    return fetchA([&](uint8_t *b, int64_t s) {
        return library().getKindElementeProdukt(&guid, KEY(key), typ, nutzer, elementID, b, s);
    }).readList<TProjektListe2015>();
}

TErstelltesElement TDorvDLLWrapper2015::neuenOrdnerAnlegen(
    const QUuid &parentGUID, const QString &name, int32_t ersteller, bool oderVorhandenenNutzen)
{
    const Bytes n = TextBytes(name);
    // This call carries out the operation, although it passes no answer buffer; the number it
    // returns is only the space the answer needs. It must not be repeated to fetch the data.
    const int64_t needed = library().neuenOrdnerAnlegen(
        &parentGUID, BUF(n), ersteller, uint8_t(oderVorhandenenNutzen), nullptr, 0);
    // Has to come directly after the operation, because the result slot is given nothing that
    // names the folder it should report on.
    return fetchB(
        needed, [&](uint8_t *b, int64_t s) { return library().neuenOrdnerAnlegenErgebnis(b, s); });
}

TErstelltesElement TDorvDLLWrapper2015::neuesProjektAnlegen(const QUuid &parentGUID,
    const QString &name, int32_t ersteller, bool oderVorhandenesNutzen,
    const QString &projektNummer)
{
    const Bytes n = TextBytes(name);
    const Bytes p = TextBytes(projektNummer);
    // The project number follows the flag in the slot's argument list but comes last in this
    // method's signature. Both texts are pointer and size pairs, so the compiler would not notice
    // if they were swapped.
    const int64_t needed = library().neuesProjektAnlegen(
        &parentGUID, BUF(n), ersteller, uint8_t(oderVorhandenesNutzen), BUF(p), nullptr, 0);
    return fetchB(
        needed, [&](uint8_t *b, int64_t s) { return library().neuesProjektAnlegenErgebnis(b, s); });
}

TErstelltesElement TDorvDLLWrapper2015::projektUmbenennen(
    const QUuid &guid, const QString &neuerName, const QString &projektNummer, int32_t nutzer)
{
    const Bytes n = TextBytes(neuerName);
    const Bytes p = TextBytes(projektNummer);
    // Name and project number are both passed as byte ranges, so their order matters: name first,
    // number second.
    const int64_t needed = library().projektUmbenennen(&guid, BUF(n), BUF(p), nutzer, nullptr, 0);
    return fetchB(
        needed, [&](uint8_t *b, int64_t s) { return library().projektUmbenennenErgebnis(b, s); });
}

TErstelltesElement TDorvDLLWrapper2015::ordnerUmbenennen(
    const QUuid &guid, const QString &neuerName, int32_t nutzer)
{
    const Bytes n = TextBytes(neuerName);
    const int64_t needed = library().ordnerUmbenennen(&guid, BUF(n), nutzer, nullptr, 0);
    return fetchB(
        needed, [&](uint8_t *b, int64_t s) { return library().ordnerUmbenennenErgebnis(b, s); });
}

TErstelltesElement TDorvDLLWrapper2015::elementUmbenennen(
    const QUuid &guid, const QString &neuerName, const QString &projektNummer, int32_t nutzer)
{
    const Bytes n = TextBytes(neuerName);
    const Bytes p = TextBytes(projektNummer);
    // Has its own operation and result slot; the result must come from elementUmbenennenErgebnis
    // and not from the project or folder variant.
    const int64_t needed = library().elementUmbenennen(&guid, BUF(n), BUF(p), nutzer, nullptr, 0);
    return fetchB(
        needed, [&](uint8_t *b, int64_t s) { return library().elementUmbenennenErgebnis(b, s); });
}

int32_t TDorvDLLWrapper2015::projektLoeschen(const QUuid &guid, int32_t nutzer, bool nurFallsLeer)
{
    // The library's number is returned as it is. Nothing is thrown here for a refusal, so the
    // caller has to check the value.
    return library().projektLoeschen(&guid, nutzer, uint8_t(nurFallsLeer));
}

int32_t TDorvDLLWrapper2015::produktProjektLoeschen(
    const QUuid &guid, int32_t nutzer, const TProgKey &key)
{
    return library().produktProjektLoeschen(&guid, nutzer, KEY(key));
}

int32_t TDorvDLLWrapper2015::ordnerLoeschen(const QUuid &guid, int32_t nutzer, bool nurFallsLeer)
{
    return library().ordnerLoeschen(&guid, nutzer, uint8_t(nurFallsLeer));
}

int32_t TDorvDLLWrapper2015::multiAuswahlLoeschen(
    const TGUIDListe &guids, int32_t nutzer, bool nurFallsLeer)
{
    // The ids are sent as one encoded list in a single call, so handling a partly failed selection
    // is up to the library.
    const Bytes g = RecordBytes(guids);
    return library().multiAuswahlLoeschen(BUF(g), nutzer, uint8_t(nurFallsLeer));
}

int32_t TDorvDLLWrapper2015::projektVerschieben(
    const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer)
{
    // The element comes first and the target second; both have the same type, so a swap would
    // compile and move the wrong item.
    return library().projektVerschieben(&elementGUID, &zielGUID, nutzer);
}

int32_t TDorvDLLWrapper2015::produktProjektVerschieben(
    const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer, const TProgKey &key)
{
    return library().produktProjektVerschieben(&elementGUID, &zielGUID, nutzer, KEY(key));
}

int32_t TDorvDLLWrapper2015::ordnerVerschieben(
    const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer)
{
    return library().ordnerVerschieben(&elementGUID, &zielGUID, nutzer);
}

TErstelltesElement TDorvDLLWrapper2015::projektKopieren(
    const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer)
{
    const int64_t needed = library().projektKopieren(&elementGUID, &zielGUID, nutzer, nullptr, 0);
    return fetchB(
        needed, [&](uint8_t *b, int64_t s) { return library().projektKopierenErgebnis(b, s); });
}

int32_t TDorvDLLWrapper2015::produktProjektKopieren(
    const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer, const TProgKey &key)
{
    return library().produktProjektKopieren(&elementGUID, &zielGUID, nutzer, KEY(key));
}

TErstelltesElement TDorvDLLWrapper2015::ordnerKopieren(
    const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer, bool rekursiv)
{
    // The only operation whose answer is read with the size returned here. The true passed to
    // fetchB below selects that, and the length returned by the result slot is then ignored.
    const int64_t needed
        = library().ordnerKopieren(&elementGUID, &zielGUID, nutzer, uint8_t(rekursiv), nullptr, 0);
    return fetchB(
        needed, [&](uint8_t *b, int64_t s) { return library().ordnerKopierenErgebnis(b, s); },
        true);
}

void TDorvDLLWrapper2015::elementAnzeigen(const QUuid &elementGuid)
{
    library().elementAnzeigen(&elementGuid);
}

void TDorvDLLWrapper2015::schalteElementAnzeige(
    const QUuid &elementGuid, const TProgKey &key, bool schalter)
{
    library().schalteElementAnzeige(&elementGuid, KEY(key), uint8_t(schalter));
}

void TDorvDLLWrapper2015::alleOrdnerAnzeigen(bool alle)
{
    library().alleOrdnerAnzeigen(uint8_t(alle));
}

int32_t TDorvDLLWrapper2015::projektAenderungAnzeigen(const QUuid &projektGUID, int32_t nutzer)
{
    return library().projektAenderungAnzeigen(&projektGUID, nutzer);
}

int64_t TDorvDLLWrapper2015::universalVariant(int32_t methodenID, uint8_t *paramBuffer,
    int64_t paramSize, uint8_t *ergBuffer, int64_t ergSize)
{
    // Hands the caller's buffers straight through: nothing is allocated, encoded or clamped, and
    // the meaning of both ranges and of the return value is a matter between caller and library.
    return library().universalVariant(methodenID, paramBuffer, paramSize, ergBuffer, ergSize);
}

void TDorvDLLWrapper2015::freeProduktDlls()
{
    library().freeProduktDlls();
}

void TDorvDLLWrapper2015::setzeSprache(const QString &sprachKuerzel)
{
    // The whole text is compared, ignoring case: "en" and "EN" give 1033, "de" gives 1031, while
    // "en-US" or an empty text ends in error 1281. The int32_t values select the numeric overload,
    // which does the actual work.
    if (sprachKuerzel.compare(QLatin1String("EN"), Qt::CaseInsensitive) == 0)
        setzeSprache(int32_t(1033));
    else if (sprachKuerzel.compare(QLatin1String("DE"), Qt::CaseInsensitive) == 0)
        setzeSprache(int32_t(1031));
    else
        throw EZokException::CreateFmt(logERR, 1281, QVariantList { sprachKuerzel }, unitName,
            className, QStringLiteral("setzeSprache"));
}

void TDorvDLLWrapper2015::setzeSprache(int32_t sprachCode)
{
    // Code 0 means no change, and the library is not even asked for its language interface, so 0
    // also works with a library that has none.
    if (sprachCode == 0)
        return;
    // A raw pointer owned by the library; it is fetched anew for each change, neither stored nor
    // deleted here.
    IDorvDllInterface2015::ISprache *sprache = library().querySpracheInterface();
    // A library without language support is reported at warning level, but it is still an
    // exception, so callers must be ready to catch it even for a language that is already in use.
    if (!sprache)
        throw EZokException(
            logWARN, 1292, unitName, className, QStringLiteral("setzeSprache"), sprachCode);
    sprache->setzeSprache(sprachCode);
}

#undef KEY
#undef BUF

} // namespace synchronisation
