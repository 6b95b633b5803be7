// The recording register library's slots: each records its call and answers from the script.
#include "RegisterTestSupport.h"

namespace registertest {

// A test reads this call back as seven args and two buffers: args[4] is regEintragDatenSize,
// args[5] the handle and args[6] dbConfigSize, while the bytes lie in buffers[0] and buffers[1].
// The order of the chain fixes these positions, so a reordered step moves what a test finds at an
// index.
void TRecordingDorvLibrary::init(uint8_t app, int32_t jahr, int32_t unterversion, uint8_t distr,
    const uint8_t *regEintragDaten, int64_t regEintragDatenSize, int64_t handle,
    const uint8_t *dbConfig, int64_t dbConfigSize)
{
    // The slot number is also the key into the script's hashes, so it must stay unique per method.
    // The slots in this file run from 3 to 66 without a gap; setzeSprache records itself as 67.
    record(Call::Of(3, "init")
               .num(app)
               .num(jahr)
               .num(unterversion)
               .num(distr)
               .bytes(regEintragDaten, regEintragDatenSize)
               .num(handle)
               .bytes(dbConfig, dbConfigSize));
}

// With no arguments and no result, the record's slot and its place in calls are all that a test
// can check.
void TRecordingDorvLibrary::setzeMaximalesLogLevel()
{
    record(Call::Of(4, "setzeMaximalesLogLevel"));
}

// num takes a qlonglong, so the uint8_t values are stored as numbers and not as characters: a call
// with 2, 2015, 1, 1 leaves the args 2, 2015, 1, 1.
void TRecordingDorvLibrary::setzeProgrammAktivitaet(
    uint8_t app, int32_t jahr, int32_t unterversion, uint8_t status)
{
    record(Call::Of(5, "setzeProgrammAktivitaet").num(app).num(jahr).num(unterversion).num(status));
}

// The fake keeps no login state: einloggen and getLoginID answer from the script in the same way
// before and after this call.
void TRecordingDorvLibrary::ausloggen()
{
    record(Call::Of(6, "ausloggen"));
}

// schalter is kept as the number passed and not folded to true or false, so 1 and 255 stay
// distinct in the record.
void TRecordingDorvLibrary::zeigeMeldungen(uint8_t schalter)
{
    record(Call::Of(7, "zeigeMeldungen").num(schalter));
}

// The answer is scalars[8], or 0 when the test has set none.
int32_t TRecordingDorvLibrary::getAktuellsteVersion()
{
    record(Call::Of(8, "getAktuellsteVersion"));
    // The script holds 64-bit numbers, so a value must fit int32_t to come back unchanged. The
    // same holds for the other slots that return an int32_t.
    return int32_t(scalar(8));
}

// Works for a size query followed by a fill: with a null erg it returns the length of answers[9],
// with a buffer it copies into it. Each of the two calls leaves its own record, told apart by
// args[0], which is 0 for the query and 1 for the fill.
int64_t TRecordingDorvLibrary::getAktuelleProgrammSchluessel(uint8_t *erg, int64_t ergSize)
{
    // Recording comes before serving, so the call is logged even when the script holds nothing for
    // the slot.
    record(Call::Of(9, "getAktuelleProgrammSchluessel").out(erg, ergSize));
    return serve(9, erg, ergSize);
}

// No other slot sets or clears this number. A test that wants an error reported here must put it
// into scalars[10] itself.
int32_t TRecordingDorvLibrary::getLetzterFehler()
{
    record(Call::Of(10, "getLetzterFehler"));
    return int32_t(scalar(10));
}

// The bytes come from answers[11] and are not tied to scalars[10]; a test has to script both if
// number and message are to agree.
int64_t TRecordingDorvLibrary::getLetzteFehlerMeldung(uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(11, "getLetzteFehlerMeldung").out(erg, ergSize));
    return serve(11, erg, ergSize);
}

// Returns scalars[12], the same on each call until the test changes it.
int32_t TRecordingDorvLibrary::einloggen()
{
    record(Call::Of(12, "einloggen"));
    return int32_t(scalar(12));
}

// loginID is recorded but does not choose the answer: the ids 1 and 2 both get answers[13]. It
// takes args[0], which moves the buffer flag to args[1] and the size to args[2].
int64_t TRecordingDorvLibrary::getLoginName(int32_t loginID, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(13, "getLoginName").num(loginID).out(erg, ergSize));
    return serve(13, erg, ergSize);
}

// Has its own script entry, scalars[14], and so does not follow what einloggen returned from
// scalars[12].
int32_t TRecordingDorvLibrary::getLoginID()
{
    record(Call::Of(14, "getLoginID"));
    return int32_t(scalar(14));
}

void TRecordingDorvLibrary::passwortAendern()
{
    record(Call::Of(15, "passwortAendern"));
}

// The answer hangs on the slot alone, not on app, jahr or unterversion. A test that needs two
// different paths must change answers[16] between the calls.
int64_t TRecordingDorvLibrary::getProduktProgrammPfad(
    uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(16, "getProduktProgrammPfad")
               .num(app)
               .num(jahr)
               .num(unterversion)
               .out(erg, ergSize));
    return serve(16, erg, ergSize);
}

// Compared with slot 16, distr is added at args[3], so the buffer flag and size sit at args[4] and
// args[5] instead of args[3] and args[4].
int64_t TRecordingDorvLibrary::getProduktProgrammPfadDistr(
    uint8_t app, int32_t jahr, int32_t unterversion, uint8_t distr, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(17, "getProduktProgrammPfadDistr")
               .num(app)
               .num(jahr)
               .num(unterversion)
               .num(distr)
               .out(erg, ergSize));
    return serve(17, erg, ergSize);
}

// Has the argument layout of slot 16 but an answer of its own. The bytes go out as scripted,
// without an added terminator: an answer of 9 bytes fills 9 bytes of erg.
int64_t TRecordingDorvLibrary::getProduktProgrammDateiName(
    uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(18, "getProduktProgrammDateiName")
               .num(app)
               .num(jahr)
               .num(unterversion)
               .out(erg, ergSize));
    return serve(18, erg, ergSize);
}

// The sort arguments are recorded, not applied: answers[19] comes back in the order in which the
// test wrote it.
int64_t TRecordingDorvLibrary::getVerzeichnisStruktur(
    uint8_t sortierung, uint8_t sortierungAufsteigend, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(19, "getVerzeichnisStruktur")
               .num(sortierung)
               .num(sortierungAufsteigend)
               .out(erg, ergSize));
    return serve(19, erg, ergSize);
}

// nutzer does not filter anything; it can only be checked afterwards, at args[0].
int64_t TRecordingDorvLibrary::getVerzeichnisStrukturProdukte(
    int32_t nutzer, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(20, "getVerzeichnisStrukturProdukte").num(nutzer).out(erg, ergSize));
    return serve(20, erg, ergSize);
}

// A buffer that is too small gets the front part of the answer: with 40 scripted bytes and an
// ergSize of 16, 16 bytes are copied and 16 is returned, unless reportedSizes[21] gives another
// size.
int64_t TRecordingDorvLibrary::getAlleProjekteVonProdukten(uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(21, "getAlleProjekteVonProdukten").out(erg, ergSize));
    return serve(21, erg, ergSize);
}

// The GUID is stored as text at args[0]. A null pointer becomes "nil", so a call without a GUID
// can be recorded too.
int64_t TRecordingDorvLibrary::getNachfolgendeProjekteGUIDs(
    const TDorvGuid *ordnerGUID, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(22, "getNachfolgendeProjekteGUIDs").guid(ordnerGUID).out(erg, ergSize));
    return serve(22, erg, ergSize);
}

// keys is copied into buffers[0] without being decoded; args holds keysSize and then nutzer.
uint8_t TRecordingDorvLibrary::hasRechtAnAllenStdZet(
    const uint8_t *keys, int64_t keysSize, int32_t nutzer)
{
    record(Call::Of(23, "hasRechtAnAllenStdZet").bytes(keys, keysSize).num(nutzer));
    // Narrowed to one byte: a scripted 256 would come back as 0, so values for the uint8_t slots
    // must lie between 0 and 255.
    return uint8_t(scalar(23));
}

// First half of a pair of slots: this one announces how many bytes answers[25] holds, and
// getAdressDBReferenzErgebnis hands them out. erg is noted in the record but not written, even
// when it is not null.
int64_t TRecordingDorvLibrary::getAdressDBReferenz(
    int32_t vorauswahl, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(24, "getAdressDBReferenz").num(vorauswahl).out(erg, ergSize));
    // An entry in reportedSizes[24] wins over the real length, so a test can announce 0 while
    // answers[25] holds 20 bytes.
    return sizeFor(24, 25);
}

// Serves answers[25] whether or not slot 24 was called before. Only the log shows the order, as
// 24, 25 in slotOrder().
int64_t TRecordingDorvLibrary::getAdressDBReferenzErgebnis(uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(25, "getAdressDBReferenzErgebnis").out(erg, ergSize));
    return serve(25, erg, ergSize);
}

void TRecordingDorvLibrary::bereinigeProjektbaum()
{
    record(Call::Of(26, "bereinigeProjektbaum"));
}

// The args are the GUID text, rolleSize, the buffer flag and ergSize; rolle itself is the single
// entry in buffers.
int64_t TRecordingDorvLibrary::getSharedDataReferenz(const TDorvGuid *projektGUID,
    const uint8_t *rolle, int64_t rolleSize, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(27, "getSharedDataReferenz")
               .guid(projektGUID)
               .bytes(rolle, rolleSize)
               .out(erg, ergSize));
    return serve(27, erg, ergSize);
}

// Takes the same arguments as slot 27, so only the slot and name in the record tell the two apart.
int64_t TRecordingDorvLibrary::getSharedDataPerson(const TDorvGuid *projektGUID,
    const uint8_t *rolle, int64_t rolleSize, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(28, "getSharedDataPerson")
               .guid(projektGUID)
               .bytes(rolle, rolleSize)
               .out(erg, ergSize));
    return serve(28, erg, ergSize);
}

// rolle is buffers[0] and typ is buffers[1], with their sizes at args[1] and args[2]. Both steps
// have the same types, so swapping them would still compile and would exchange the two in the
// record.
int64_t TRecordingDorvLibrary::getSharedDataValue(const TDorvGuid *projektGUID,
    const uint8_t *rolle, int64_t rolleSize, const uint8_t *typ, int64_t typSize, uint8_t *erg,
    int64_t ergSize)
{
    record(Call::Of(29, "getSharedDataValue")
               .guid(projektGUID)
               .bytes(rolle, rolleSize)
               .bytes(typ, typSize)
               .out(erg, ergSize));
    return serve(29, erg, ergSize);
}

// typen is recorded as one block, however many entries it holds, and scalars[30] gives one answer
// for the whole block.
uint8_t TRecordingDorvLibrary::hasSharedDataValues(const TDorvGuid *projektGUID,
    const uint8_t *rolle, int64_t rolleSize, const uint8_t *typen, int64_t typenSize)
{
    record(Call::Of(30, "hasSharedDataValues")
               .guid(projektGUID)
               .bytes(rolle, rolleSize)
               .bytes(typen, typenSize));
    return uint8_t(scalar(30));
}

// Nothing is stored for a later read: a test that wants to see the new value through
// getSharedDataReferenz must put it into answers[27] itself.
uint8_t TRecordingDorvLibrary::setSharedDataReferenz(const TDorvGuid *projektGUID,
    const uint8_t *rolle, int64_t rolleSize, const uint8_t *tabelle, int64_t tabelleSize,
    int32_t datenSatzID, uint8_t fixiertesUeberschreiben, uint8_t eintragFixieren)
{
    // datenSatzID ends up at args[3] and the two flags at args[4] and args[5], after the GUID text
    // and the two buffer sizes.
    record(Call::Of(31, "setSharedDataReferenz")
               .guid(projektGUID)
               .bytes(rolle, rolleSize)
               .bytes(tabelle, tabelleSize)
               .num(datenSatzID)
               .num(fixiertesUeberschreiben)
               .num(eintragFixieren));
    return uint8_t(scalar(31));
}

// Records three buffers: rolle, typ and wert. An empty wert still takes its place as buffers[2],
// with size 0 at args[3], so the flags stay at args[4] and args[5].
uint8_t TRecordingDorvLibrary::setSharedDataValue(const TDorvGuid *projektGUID,
    const uint8_t *rolle, int64_t rolleSize, const uint8_t *typ, int64_t typSize,
    const uint8_t *wert, int64_t wertSize, uint8_t fixiertesUeberschreiben, uint8_t eintragFixieren)
{
    record(Call::Of(32, "setSharedDataValue")
               .guid(projektGUID)
               .bytes(rolle, rolleSize)
               .bytes(typ, typSize)
               .bytes(wert, wertSize)
               .num(fixiertesUeberschreiben)
               .num(eintragFixieren));
    return uint8_t(scalar(32));
}

// One answer serves all GUIDs; args[0] shows which one was asked for.
int64_t TRecordingDorvLibrary::getProjektDaten(const TDorvGuid *guid, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(33, "getProjektDaten").guid(guid).out(erg, ergSize));
    return serve(33, erg, ergSize);
}

// The buffer comes before the GUID here, so args[0] is nameSize and args[1] the GUID text, the
// reverse of the slots that take a GUID first.
uint8_t TRecordingDorvLibrary::isProjektNameInOrdner(
    const uint8_t *name, int64_t nameSize, const TDorvGuid *parentGuid)
{
    record(Call::Of(34, "isProjektNameInOrdner").bytes(name, nameSize).guid(parentGuid));
    return uint8_t(scalar(34));
}

// guidListe is input and is copied to buffers[0]. erg is output, so only its presence and size are
// kept, at args[4] and args[5].
int64_t TRecordingDorvLibrary::getVorhandeneProjekteVonProdukt(const uint8_t *guidListe,
    int64_t guidListeSize, uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg,
    int64_t ergSize)
{
    record(Call::Of(35, "getVorhandeneProjekteVonProdukt")
               .bytes(guidListe, guidListeSize)
               .num(app)
               .num(jahr)
               .num(unterversion)
               .out(erg, ergSize));
    return serve(35, erg, ergSize);
}

// No name is made up or checked for being free: two calls in a row return the same answers[36].
int64_t TRecordingDorvLibrary::getNeuerProjektName(
    const TDorvGuid *parentGuid, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(36, "getNeuerProjektName").guid(parentGuid).out(erg, ergSize));
    return serve(36, erg, ergSize);
}

// As in slot 19, nothing is sorted here; sortierung and sortRichtgAuf only reach args[1] and
// args[2].
int64_t TRecordingDorvLibrary::getKindElementeSortiert(
    const TDorvGuid *guid, uint8_t sortierung, uint8_t sortRichtgAuf, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(37, "getKindElementeSortiert")
               .guid(guid)
               .num(sortierung)
               .num(sortRichtgAuf)
               .out(erg, ergSize));
    return serve(37, erg, ergSize);
}

// Leaves nine args, with typ at args[4], nutzer at args[5] and elementID at args[6]. These three
// share the type int32_t, so the compiler accepts them in a wrong order and only the record shows
// it.
int64_t TRecordingDorvLibrary::getKindElementeProdukt(const TDorvGuid *guid, uint8_t app,
    int32_t jahr, int32_t unterversion, int32_t typ, int32_t nutzer, int32_t elementID,
    uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(38, "getKindElementeProdukt")
               .guid(guid)
               .num(app)
               .num(jahr)
               .num(unterversion)
               .num(typ)
               .num(nutzer)
               .num(elementID)
               .out(erg, ergSize));
    return serve(38, erg, ergSize);
}

// Creates nothing, so the slots that list contents keep their scripted answers. The return value
// only announces the result that neuenOrdnerAnlegenErgebnis serves.
int64_t TRecordingDorvLibrary::neuenOrdnerAnlegen(const TDorvGuid *parentGUID, const uint8_t *name,
    int64_t nameSize, int32_t ersteller, uint8_t oderVorhandenenNutzen, uint8_t *erg,
    int64_t ergSize)
{
    record(Call::Of(39, "neuenOrdnerAnlegen")
               .guid(parentGUID)
               .bytes(name, nameSize)
               .num(ersteller)
               .num(oderVorhandenenNutzen)
               .out(erg, ergSize));
    // The first number picks the override, the second the answer to measure: with 24 bytes in
    // answers[40] and no reportedSizes[39], this returns 24.
    return sizeFor(39, 40);
}

// A null erg returns the length of answers[40] and passes over reportedSizes[40]; that override
// counts only when a buffer is given.
int64_t TRecordingDorvLibrary::neuenOrdnerAnlegenErgebnis(uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(40, "neuenOrdnerAnlegenErgebnis").out(erg, ergSize));
    return serve(40, erg, ergSize);
}

// projektNummer follows two plain numbers, so its size is at args[4] while its bytes are at
// buffers[1]. An index into args therefore does not carry over to buffers.
int64_t TRecordingDorvLibrary::neuesProjektAnlegen(const TDorvGuid *parentGUID, const uint8_t *name,
    int64_t nameSize, int32_t ersteller, uint8_t oderVorhandenesNutzen,
    const uint8_t *projektNummer, int64_t projektNummerSize, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(41, "neuesProjektAnlegen")
               .guid(parentGUID)
               .bytes(name, nameSize)
               .num(ersteller)
               .num(oderVorhandenesNutzen)
               .bytes(projektNummer, projektNummerSize)
               .out(erg, ergSize));
    return sizeFor(41, 42);
}

// Serving copies the answer and does not use it up: asked twice, the slot gives the same bytes
// twice.
int64_t TRecordingDorvLibrary::neuesProjektAnlegenErgebnis(uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(42, "neuesProjektAnlegenErgebnis").out(erg, ergSize));
    return serve(42, erg, ergSize);
}

// A rename leaves answers[33] as it is, so getProjektDaten goes on serving the data scripted
// before.
int64_t TRecordingDorvLibrary::projektUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
    int64_t neuerNameSize, const uint8_t *projektNummer, int64_t projektNummerSize, int32_t nutzer,
    uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(43, "projektUmbenennen")
               .guid(guid)
               .bytes(neuerName, neuerNameSize)
               .bytes(projektNummer, projektNummerSize)
               .num(nutzer)
               .out(erg, ergSize));
    return sizeFor(43, 44);
}

// Takes no GUID; which rename the result belongs to can only be seen from the slot 43 record
// before it in calls.
int64_t TRecordingDorvLibrary::projektUmbenennenErgebnis(uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(44, "projektUmbenennenErgebnis").out(erg, ergSize));
    return serve(44, erg, ergSize);
}

// Has no projektNummer, so nutzer is at args[2] here but at args[3] in slots 43 and 47.
int64_t TRecordingDorvLibrary::ordnerUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
    int64_t neuerNameSize, int32_t nutzer, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(45, "ordnerUmbenennen")
               .guid(guid)
               .bytes(neuerName, neuerNameSize)
               .num(nutzer)
               .out(erg, ergSize));
    return sizeFor(45, 46);
}

// An override applies after the copy: with an answer of 10 bytes and reportedSizes[46] set to 12,
// erg receives 10 bytes and the call returns 12.
int64_t TRecordingDorvLibrary::ordnerUmbenennenErgebnis(uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(46, "ordnerUmbenennenErgebnis").out(erg, ergSize));
    return serve(46, erg, ergSize);
}

// Has the same parameters as projektUmbenennen; last(43) and last(47) show which of the two the
// caller chose.
int64_t TRecordingDorvLibrary::elementUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
    int64_t neuerNameSize, const uint8_t *projektNummer, int64_t projektNummerSize, int32_t nutzer,
    uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(47, "elementUmbenennen")
               .guid(guid)
               .bytes(neuerName, neuerNameSize)
               .bytes(projektNummer, projektNummerSize)
               .num(nutzer)
               .out(erg, ergSize));
    // Each slot that announces a size is paired with the slot right after it, here 47 with 48.
    return sizeFor(47, 48);
}

int64_t TRecordingDorvLibrary::elementUmbenennenErgebnis(uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(48, "elementUmbenennenErgebnis").out(erg, ergSize));
    return serve(48, erg, ergSize);
}

// Returns scalars[49] and removes nothing. nurFallsLeer is recorded at args[2] but does not affect
// the result.
int32_t TRecordingDorvLibrary::projektLoeschen(
    const TDorvGuid *guid, int32_t nutzer, uint8_t nurFallsLeer)
{
    record(Call::Of(49, "projektLoeschen").guid(guid).num(nutzer).num(nurFallsLeer));
    return int32_t(scalar(49));
}

// nutzer comes before the product's numbers here: it is args[1], and app, jahr and unterversion
// follow at args[2] to args[4].
int32_t TRecordingDorvLibrary::produktProjektLoeschen(
    const TDorvGuid *guid, int32_t nutzer, uint8_t app, int32_t jahr, int32_t unterversion)
{
    record(Call::Of(50, "produktProjektLoeschen")
               .guid(guid)
               .num(nutzer)
               .num(app)
               .num(jahr)
               .num(unterversion));
    return int32_t(scalar(50));
}

// Laid out like slot 49 but with its own scalar, so a test can let one deletion fail and the other
// succeed.
int32_t TRecordingDorvLibrary::ordnerLoeschen(
    const TDorvGuid *guid, int32_t nutzer, uint8_t nurFallsLeer)
{
    record(Call::Of(51, "ordnerLoeschen").guid(guid).num(nutzer).num(nurFallsLeer));
    return int32_t(scalar(51));
}

// The GUIDs are kept as raw bytes in buffers[0] and not as texts in args. args[0] is their size in
// bytes, not their number.
int32_t TRecordingDorvLibrary::multiAuswahlLoeschen(
    const uint8_t *guids, int64_t guidsSize, int32_t nutzer, uint8_t nurFallsLeer)
{
    record(
        Call::Of(52, "multiAuswahlLoeschen").bytes(guids, guidsSize).num(nutzer).num(nurFallsLeer));
    return int32_t(scalar(52));
}

// The element is args[0] and the target args[1]. Both have the same type, so it is the record that
// reveals a swapped pair.
int32_t TRecordingDorvLibrary::projektVerschieben(
    const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer)
{
    record(Call::Of(53, "projektVerschieben").guid(elementGUID).guid(zielGUID).num(nutzer));
    return int32_t(scalar(53));
}

// Adds app, jahr and unterversion to the layout of slot 53, at args[3] to args[5].
int32_t TRecordingDorvLibrary::produktProjektVerschieben(const TDorvGuid *elementGUID,
    const TDorvGuid *zielGUID, int32_t nutzer, uint8_t app, int32_t jahr, int32_t unterversion)
{
    record(Call::Of(54, "produktProjektVerschieben")
               .guid(elementGUID)
               .guid(zielGUID)
               .num(nutzer)
               .num(app)
               .num(jahr)
               .num(unterversion));
    return int32_t(scalar(54));
}

int32_t TRecordingDorvLibrary::ordnerVerschieben(
    const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer)
{
    record(Call::Of(55, "ordnerVerschieben").guid(elementGUID).guid(zielGUID).num(nutzer));
    return int32_t(scalar(55));
}

// Announces the size of slot 57's answer, whereas the product variant in slot 58 returns a
// scripted number directly.
int64_t TRecordingDorvLibrary::projektKopieren(const TDorvGuid *elementGUID,
    const TDorvGuid *zielGUID, int32_t nutzer, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(56, "projektKopieren")
               .guid(elementGUID)
               .guid(zielGUID)
               .num(nutzer)
               .out(erg, ergSize));
    return sizeFor(56, 57);
}

int64_t TRecordingDorvLibrary::projektKopierenErgebnis(uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(57, "projektKopierenErgebnis").out(erg, ergSize));
    return serve(57, erg, ergSize);
}

// Has no result slot and no result buffer; scalars[58] is the whole answer.
int32_t TRecordingDorvLibrary::produktProjektKopieren(const TDorvGuid *elementGUID,
    const TDorvGuid *zielGUID, int32_t nutzer, uint8_t app, int32_t jahr, int32_t unterversion)
{
    record(Call::Of(58, "produktProjektKopieren")
               .guid(elementGUID)
               .guid(zielGUID)
               .num(nutzer)
               .num(app)
               .num(jahr)
               .num(unterversion));
    return int32_t(scalar(58));
}

// rekursiv sits at args[3], so the buffer flag is at args[4] and not at args[3] as in slot 56.
int64_t TRecordingDorvLibrary::ordnerKopieren(const TDorvGuid *elementGUID,
    const TDorvGuid *zielGUID, int32_t nutzer, uint8_t rekursiv, uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(59, "ordnerKopieren")
               .guid(elementGUID)
               .guid(zielGUID)
               .num(nutzer)
               .num(rekursiv)
               .out(erg, ergSize));
    return sizeFor(59, 60);
}

int64_t TRecordingDorvLibrary::ordnerKopierenErgebnis(uint8_t *erg, int64_t ergSize)
{
    record(Call::Of(60, "ordnerKopierenErgebnis").out(erg, ergSize));
    return serve(60, erg, ergSize);
}

void TRecordingDorvLibrary::elementAnzeigen(const TDorvGuid *elementGuid)
{
    record(Call::Of(61, "elementAnzeigen").guid(elementGuid));
}

// schalter is the last of five args, at args[4], after the GUID text and the three product
// numbers.
void TRecordingDorvLibrary::schalteElementAnzeige(
    const TDorvGuid *elementGuid, uint8_t app, int32_t jahr, int32_t unterversion, uint8_t schalter)
{
    record(Call::Of(62, "schalteElementAnzeige")
               .guid(elementGuid)
               .num(app)
               .num(jahr)
               .num(unterversion)
               .num(schalter));
}

void TRecordingDorvLibrary::alleOrdnerAnzeigen(uint8_t alle)
{
    record(Call::Of(63, "alleOrdnerAnzeigen").num(alle));
}

// Returns scalars[64]; a test that needs a value other than 0 must set it before the call.
int32_t TRecordingDorvLibrary::projektAenderungAnzeigen(
    const TDorvGuid *projektGUID, int32_t nutzer)
{
    record(Call::Of(64, "projektAenderungAnzeigen").guid(projektGUID).num(nutzer));
    return int32_t(scalar(64));
}

// Records both pointers as addresses, so a test can check that exactly its own buffers were passed
// on. Call::bytes would copy the contents instead, and Call::out would keep only whether there was
// a pointer. Neither buffer is read or written here.
int64_t TRecordingDorvLibrary::universalVariant(int32_t methodenID, uint8_t *paramBuffer,
    int64_t paramSize, uint8_t *ergBuffer, int64_t ergSize)
{
    // The last member, buffers, stays empty for this slot; all five arguments go into args in
    // parameter order.
    Call c { 65, QStringLiteral("universalVariant"), {}, {} };
    c.args << QVariant(qlonglong(methodenID));
    // A pointer has to pass through quintptr to become a number; a test must convert its own
    // pointer in the same way to compare the two.
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(paramBuffer)));
    c.args << QVariant(qlonglong(paramSize));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(ergBuffer)));
    c.args << QVariant(qlonglong(ergSize));
    record(std::move(c));
    // The number comes from scalars[65], not from answers, so entries for slot 65 in answers or
    // reportedSizes have no effect.
    return int64_t(scalar(65));
}

// Frees nothing; slotOrder() shows whether the call came after the other slots, as 66 at the end.
void TRecordingDorvLibrary::freeProduktDlls()
{
    record(Call::Of(66, "freeProduktDlls"));
}

} // namespace registertest
