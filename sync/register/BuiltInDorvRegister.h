/*
 * Puts a local project register behind the same slot interface that an external register library
 * offers, so TDorvDLLWrapper2015 can drive either one. The slots come in three shapes: plain calls
 * that answer a number, read slots that take an answer buffer and are called twice (size first,
 * then data), and changing operations whose answer is fetched afterwards from a partner slot
 * ending in "Ergebnis". That last pair shares state in the object, so the partner call has to
 * follow its operation before another operation is started. The free functions at the end choose
 * the file and make the register available to the module lookup.
 */
#pragma once

#include "sync/register/DorvDllInterface.h"
#include "sync/register/DorvRegisterStore.h"

#include <QMutex>
#include <QString>

#include <vector>

namespace synchronisation {

// The project register that comes with the library, so that every year version has one: the
// folders and projects live in a SQLite file of its own (see TDorvRegisterStore). It serves
// the register library's slots; what has no meaning here (login, display switches, address
// and shared data, program paths) answers a valid empty result and sets the last error to
// "not supported". Errors never leave a slot: they are kept as the last error.
class TBuiltInDorvRegister : public IDorvDllInterface2015, public IDorvDllInterface2015::ISprache
{
public:
    // Takes the path by value, so the constructor owns its copy whatever the caller does with the
    // original. It is explicit so that a bare QString is not silently turned into a register.
    explicit TBuiltInDorvRegister(QString filePath);
    ~TBuiltInDorvRegister() override;

    // The wrapper unpacks one TProgKey into app, jahr and unterversion, in that order. The two
    // byte ranges are pointer and size pairs that live only as long as the call; their content
    // must be copied if it is needed later.
    void init(uint8_t app, int32_t jahr, int32_t unterversion, uint8_t distr,
        const uint8_t *regEintragDaten, int64_t regEintragDatenSize, int64_t handle,
        const uint8_t *dbConfig, int64_t dbConfigSize) override;
    void setzeMaximalesLogLevel() override;
    void setzeProgrammAktivitaet(uint8_t, int32_t, int32_t, uint8_t) override;
    void ausloggen() override;
    void zeigeMeldungen(uint8_t) override;
    int32_t getAktuellsteVersion() override;
    // Read slot: the wrapper calls it with nullptr and 0 to learn the size, then again with a
    // buffer of that size. The first call must therefore write nothing and change nothing that the
    // second one depends on.
    int64_t getAktuelleProgrammSchluessel(uint8_t *erg, int64_t ergSize) override;
    // The wrapper does not ask for this code by itself after an operation, so a failed slot is
    // noticed only when the caller queries it.
    int32_t getLetzterFehler() override;
    // The text takes two calls to fetch, so the size query must leave the stored message in place
    // for the second call.
    int64_t getLetzteFehlerMeldung(uint8_t *erg, int64_t ergSize) override;
    int32_t einloggen() override;
    int64_t getLoginName(int32_t, uint8_t *erg, int64_t ergSize) override;
    int32_t getLoginID() override;
    void passwortAendern() override;
    int64_t getProduktProgrammPfad(
        uint8_t, int32_t, int32_t, uint8_t *erg, int64_t ergSize) override;
    int64_t getProduktProgrammPfadDistr(
        uint8_t, int32_t, int32_t, uint8_t, uint8_t *erg, int64_t ergSize) override;
    int64_t getProduktProgrammDateiName(
        uint8_t, int32_t, int32_t, uint8_t *erg, int64_t ergSize) override;
    int64_t getVerzeichnisStruktur(
        uint8_t sortierung, uint8_t aufsteigend, uint8_t *erg, int64_t ergSize) override;
    int64_t getVerzeichnisStrukturProdukte(int32_t nutzer, uint8_t *erg, int64_t ergSize) override;
    int64_t getAlleProjekteVonProdukten(uint8_t *erg, int64_t ergSize) override;
    // The wrapper passes the address of its caller's QUuid. The pointer holds for the duration of
    // the call, so a slot that needs the id later has to copy the value.
    int64_t getNachfolgendeProjekteGUIDs(
        const TDorvGuid *ordnerGUID, uint8_t *erg, int64_t ergSize) override;
    uint8_t hasRechtAnAllenStdZet(const uint8_t *, int64_t, int32_t) override;
    int64_t getAdressDBReferenz(int32_t, uint8_t *erg, int64_t ergSize) override;
    // Fetches what getAdressDBReferenz prepared; it takes no selection of its own and so depends
    // on that call having come directly before.
    int64_t getAdressDBReferenzErgebnis(uint8_t *erg, int64_t ergSize) override;
    void bereinigeProjektbaum() override;
    int64_t getSharedDataReferenz(
        const TDorvGuid *, const uint8_t *, int64_t, uint8_t *erg, int64_t ergSize) override;
    int64_t getSharedDataPerson(
        const TDorvGuid *, const uint8_t *, int64_t, uint8_t *erg, int64_t ergSize) override;
    int64_t getSharedDataValue(const TDorvGuid *, const uint8_t *, int64_t, const uint8_t *,
        int64_t, uint8_t *erg, int64_t ergSize) override;
    uint8_t hasSharedDataValues(
        const TDorvGuid *, const uint8_t *, int64_t, const uint8_t *, int64_t) override;
    uint8_t setSharedDataReferenz(const TDorvGuid *, const uint8_t *, int64_t, const uint8_t *,
        int64_t, int32_t, uint8_t, uint8_t) override;
    uint8_t setSharedDataValue(const TDorvGuid *, const uint8_t *, int64_t, const uint8_t *,
        int64_t, const uint8_t *, int64_t, uint8_t, uint8_t) override;
    int64_t getProjektDaten(const TDorvGuid *guid, uint8_t *erg, int64_t ergSize) override;
    uint8_t isProjektNameInOrdner(
        const uint8_t *name, int64_t nameSize, const TDorvGuid *parentGuid) override;
    int64_t getVorhandeneProjekteVonProdukt(const uint8_t *guidListe, int64_t guidListeSize,
        uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg, int64_t ergSize) override;
    int64_t getNeuerProjektName(
        const TDorvGuid *parentGuid, uint8_t *erg, int64_t ergSize) override;
    // This slot and getKindElementeProdukt serve the two getKindElemente overloads of the wrapper:
    // here the caller picks the order, there a program key and further filters are passed.
    int64_t getKindElementeSortiert(const TDorvGuid *guid, uint8_t sortierung,
        uint8_t sortRichtgAuf, uint8_t *erg, int64_t ergSize) override;
    int64_t getKindElementeProdukt(const TDorvGuid *guid, uint8_t app, int32_t jahr,
        int32_t unterversion, int32_t typ, int32_t nutzer, int32_t elementID, uint8_t *erg,
        int64_t ergSize) override;
    // Changing operation: the wrapper calls it once, with nullptr and 0, and takes the return
    // value as the size of the buffer for neuenOrdnerAnlegenErgebnis. Calling it twice like a read
    // slot would ask for the folder twice.
    int64_t neuenOrdnerAnlegen(const TDorvGuid *parentGUID, const uint8_t *name, int64_t nameSize,
        int32_t ersteller, uint8_t oderVorhandenenNutzen, uint8_t *erg, int64_t ergSize) override;
    // Has no id or handle to say which operation is meant, so it can only refer to the one that
    // ran last on this object.
    int64_t neuenOrdnerAnlegenErgebnis(uint8_t *erg, int64_t ergSize) override;
    int64_t neuesProjektAnlegen(const TDorvGuid *parentGUID, const uint8_t *name, int64_t nameSize,
        int32_t ersteller, uint8_t oderVorhandenesNutzen, const uint8_t *projektNummer,
        int64_t projektNummerSize, uint8_t *erg, int64_t ergSize) override;
    int64_t neuesProjektAnlegenErgebnis(uint8_t *erg, int64_t ergSize) override;
    int64_t projektUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
        int64_t neuerNameSize, const uint8_t *projektNummer, int64_t projektNummerSize,
        int32_t nutzer, uint8_t *erg, int64_t ergSize) override;
    int64_t projektUmbenennenErgebnis(uint8_t *erg, int64_t ergSize) override;
    int64_t ordnerUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName, int64_t neuerNameSize,
        int32_t nutzer, uint8_t *erg, int64_t ergSize) override;
    int64_t ordnerUmbenennenErgebnis(uint8_t *erg, int64_t ergSize) override;
    int64_t elementUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
        int64_t neuerNameSize, const uint8_t *projektNummer, int64_t projektNummerSize,
        int32_t nutzer, uint8_t *erg, int64_t ergSize) override;
    int64_t elementUmbenennenErgebnis(uint8_t *erg, int64_t ergSize) override;
    // The delete and move slots answer with a number alone; the wrapper returns it to its caller
    // unchanged and does not turn it into an exception.
    int32_t projektLoeschen(const TDorvGuid *guid, int32_t nutzer, uint8_t nurFallsLeer) override;
    int32_t produktProjektLoeschen(const TDorvGuid *guid, int32_t nutzer, uint8_t app, int32_t jahr,
        int32_t unterversion) override;
    int32_t ordnerLoeschen(const TDorvGuid *guid, int32_t nutzer, uint8_t nurFallsLeer) override;
    int32_t multiAuswahlLoeschen(
        const uint8_t *guids, int64_t guidsSize, int32_t nutzer, uint8_t nurFallsLeer) override;
    int32_t projektVerschieben(
        const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer) override;
    int32_t produktProjektVerschieben(const TDorvGuid *elementGUID, const TDorvGuid *zielGUID,
        int32_t nutzer, uint8_t app, int32_t jahr, int32_t unterversion) override;
    int32_t ordnerVerschieben(
        const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer) override;
    int64_t projektKopieren(const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer,
        uint8_t *erg, int64_t ergSize) override;
    int64_t projektKopierenErgebnis(uint8_t *erg, int64_t ergSize) override;
    int32_t produktProjektKopieren(const TDorvGuid *elementGUID, const TDorvGuid *zielGUID,
        int32_t nutzer, uint8_t app, int32_t jahr, int32_t unterversion) override;
    // For this operation the wrapper trusts the size returned here as the length of the answer,
    // not the one that ordnerKopierenErgebnis reports, so this value must be exact.
    int64_t ordnerKopieren(const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer,
        uint8_t rekursiv, uint8_t *erg, int64_t ergSize) override;
    int64_t ordnerKopierenErgebnis(uint8_t *erg, int64_t ergSize) override;
    void elementAnzeigen(const TDorvGuid *) override;
    void schalteElementAnzeige(const TDorvGuid *, uint8_t, int32_t, int32_t, uint8_t) override;
    void alleOrdnerAnzeigen(uint8_t) override;
    int32_t projektAenderungAnzeigen(const TDorvGuid *, int32_t) override;
    int64_t universalVariant(int32_t, uint8_t *, int64_t, uint8_t *, int64_t) override;
    void freeProduktDlls() override;

    // The object is its own language interface, so the result is never null and is valid exactly
    // as long as the register. Callers must not delete it.
    IDorvDllInterface2015::ISprache *querySpracheInterface() override { return this; }
    void setzeSprache(int32_t sprachCode) override;

    // Last error codes: 0 none, 1 not found, 2 not empty, 3 wrong kind, 4 bad target,
    // 5 not supported, 6 failed (see TDorvStoreResult), 7 bad argument buffer.
    static constexpr int32_t ErrBadArgument = 7;

private:
    void setError(int32_t code, const QString &detail = QString());
    void notSupported(const char *operation);
    // R is deduced from onError unless it is named: a plain 0 makes it int, so a slot that returns
    // a 64-bit size needs int64_t(0) or guarded<int64_t>. The template is only declared here, so
    // it can be used just where its definition is visible.
    template <typename R, typename F> R guarded(R onError, F body);
    // Counterpart for slots without a return value, where there is nothing to hand back on an
    // error.
    template <typename F> void guardedVoid(F body);
    // Protocol B: the answer waits for the result slot.
    int64_t keepAnswer(std::vector<uint8_t> bytes);
    int64_t giveAnswer(uint8_t *erg, int64_t ergSize);
    int32_t storeResult(TDorvStoreResult result);

    // A default QMutex is not recursive: code that holds it and calls another function that locks
    // it again would block forever.
    QMutex FLock;
    // Members are built in the order of declaration, so FStore exists before FFilePath; its
    // initialiser must use the constructor argument and not FFilePath.
    TDorvRegisterStore FStore;
    QString FFilePath;
    TProgKey FKey;
    // The code the wrapper sends for "DE"; it applies until setzeSprache sets another.
    int32_t FLanguage = 1031;
    int32_t FLastError = 0;
    QString FLastErrorText;
    // There is one buffer per register, not one per operation, so it can hold the answer of a
    // single operation at a time.
    std::vector<uint8_t> FPendingAnswer;
};

// The register file of the built-in register: DataPath + fileName. fileName comes from the
// settings and must be a plain file name; anything else (a folder part, "..") gives the
// default "Projektregister.db3".
QString BuiltInDorvRegisterFile(const QString &dataPath, const QString &fileName);
// Defined in a source file and built at run time, so static initialisers in other source files
// must not rely on it being ready.
extern const QString DefaultDorvRegisterFileName;

// Registers the built-in register under "createDorvInstance2015" in the process's register
// module; each created register keeps its projects in filePath.
void RegisterBuiltInDorvRegister(const QString &filePath);

} // namespace synchronisation
