#pragma once

#include "sync/register/DorvDllInterface.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>

namespace registertest {

using namespace synchronisation;

// A register library that records every slot call with its arguments and the bytes of every
// buffer it was given, and answers from a script: per slot the bytes of its answer, the size
// it reports, or a number for slots that return one. Slots whose answer waits for a result
// slot report the size of that result slot's answer.
class TRecordingDorvLibrary : public IDorvDllInterface2015, public IDorvDllInterface2015::ISprache
{
public:
    // One logged call. The adders return a reference to the same record, so they can be chained,
    // and the order of the chain is the order in args.
    struct Call
    {
        // Identifies the method and matches the keys of the script's hashes; last and slotOrder go
        // by this number and not by the name.
        int slot = 0;
        QString name;
        QVariantList args; // scalars in order; a buffer gives its size here
        QList<QByteArray> buffers; // argument buffers in order

        // A slot's record, its arguments added in the slot's order.
        static Call Of(int Slot, const char *Name)
        {
            // Returned by value; the adders then work on that temporary, which record copies
            // before the full expression ends.
            return { Slot, QString::fromLatin1(Name), {}, {} };
        }
        // Takes the widest type, so that flags, years and handles are all stored alike and can be
        // compared as qlonglong.
        Call &num(qlonglong Value)
        {
            args << QVariant(Value);
            return *this;
        }
        // Stores the GUID as text, so the record does not depend on the caller's object living on.
        Call &guid(const TDorvGuid *Guid)
        {
            // "nil" keeps the argument's position filled when no GUID was passed, and differs from
            // the text of a GUID that is all zeros.
            args << (Guid ? Guid->toString() : QStringLiteral("nil"));
            return *this;
        }
        // An argument buffer: its bytes, and its size among the scalars.
        Call &bytes(const uint8_t *Data, int64_t Size)
        {
            // Makes a deep copy, so the caller may change or free its buffer after the call
            // without altering the record.
            buffers << QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size));
            args << QVariant(qlonglong(Size));
            return *this;
        }
        // A result buffer: whether one was given, and its size.
        Call &out(const uint8_t *Result, int64_t Size)
        {
            // Adds two args, first 1 or 0 for the pointer and then the size. The buffer's contents
            // are not kept, since the slot has not filled it yet.
            args << QVariant(qlonglong(Result != nullptr)) << QVariant(qlonglong(Size));
            return *this;
        }
    };

    // Grows with each call and is not cleared by the library itself; a test that wants to look at
    // one phase only must clear it first.
    QList<Call> calls;
    // A slot without an entry behaves as if its answer were empty and reports size 0.
    QHash<int, QByteArray> answers; // bytes a slot puts into a result buffer
    // Also read by the slots that only announce a size, such as 24 or 39, where it replaces the
    // length of the result slot's answer.
    QHash<int, int64_t> reportedSizes; // size a slot reports after filling, when not the bytes
    // Numbers returned by the slots without a byte answer; a missing entry counts as 0.
    QHash<int, int64_t> scalars;
    // Set to false to act as a library without the language interface: querySpracheInterface then
    // returns null.
    bool offersLanguage = true;
    // The codes passed to setzeSprache in order, the same values that its records hold in args[0].
    QList<int32_t> languages;

    // The slots in call order with repeats kept: two size queries and one fill of slot 9 give 9,
    // 9, 9.
    QList<int> slotOrder() const;
    // The newest record for the slot, or null if it was not called. The pointer leads into calls,
    // so it must not be used after a further call has been recorded or the list has been changed.
    const Call *last(int slot) const;

    void init(uint8_t app, int32_t jahr, int32_t unterversion, uint8_t distr,
        const uint8_t *regEintragDaten, int64_t regEintragDatenSize, int64_t handle,
        const uint8_t *dbConfig, int64_t dbConfigSize) override;
    void setzeMaximalesLogLevel() override;
    void setzeProgrammAktivitaet(
        uint8_t app, int32_t jahr, int32_t unterversion, uint8_t status) override;
    void ausloggen() override;
    void zeigeMeldungen(uint8_t schalter) override;
    // Slots with a plain return value take it from scalars, converted to the slot's own type.
    int32_t getAktuellsteVersion() override;
    // Slots with erg and ergSize serve bytes from answers. A null erg asks for the size, and a
    // buffer receives at most ergSize bytes.
    int64_t getAktuelleProgrammSchluessel(uint8_t *erg, int64_t ergSize) override;
    int32_t getLetzterFehler() override;
    int64_t getLetzteFehlerMeldung(uint8_t *erg, int64_t ergSize) override;
    int32_t einloggen() override;
    int64_t getLoginName(int32_t loginID, uint8_t *erg, int64_t ergSize) override;
    int32_t getLoginID() override;
    void passwortAendern() override;
    int64_t getProduktProgrammPfad(
        uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg, int64_t ergSize) override;
    int64_t getProduktProgrammPfadDistr(uint8_t app, int32_t jahr, int32_t unterversion,
        uint8_t distr, uint8_t *erg, int64_t ergSize) override;
    int64_t getProduktProgrammDateiName(
        uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg, int64_t ergSize) override;
    int64_t getVerzeichnisStruktur(
        uint8_t sortierung, uint8_t sortierungAufsteigend, uint8_t *erg, int64_t ergSize) override;
    int64_t getVerzeichnisStrukturProdukte(int32_t nutzer, uint8_t *erg, int64_t ergSize) override;
    int64_t getAlleProjekteVonProdukten(uint8_t *erg, int64_t ergSize) override;
    int64_t getNachfolgendeProjekteGUIDs(
        const TDorvGuid *ordnerGUID, uint8_t *erg, int64_t ergSize) override;
    uint8_t hasRechtAnAllenStdZet(const uint8_t *keys, int64_t keysSize, int32_t nutzer) override;
    // Exception to the usual use of erg: here it is left unwritten and the return value is the
    // size of the answer of getAdressDBReferenzErgebnis. Further slots with a partner ending in
    // Ergebnis work the same way.
    int64_t getAdressDBReferenz(int32_t vorauswahl, uint8_t *erg, int64_t ergSize) override;
    int64_t getAdressDBReferenzErgebnis(uint8_t *erg, int64_t ergSize) override;
    void bereinigeProjektbaum() override;
    int64_t getSharedDataReferenz(const TDorvGuid *projektGUID, const uint8_t *rolle,
        int64_t rolleSize, uint8_t *erg, int64_t ergSize) override;
    int64_t getSharedDataPerson(const TDorvGuid *projektGUID, const uint8_t *rolle,
        int64_t rolleSize, uint8_t *erg, int64_t ergSize) override;
    int64_t getSharedDataValue(const TDorvGuid *projektGUID, const uint8_t *rolle,
        int64_t rolleSize, const uint8_t *typ, int64_t typSize, uint8_t *erg,
        int64_t ergSize) override;
    uint8_t hasSharedDataValues(const TDorvGuid *projektGUID, const uint8_t *rolle,
        int64_t rolleSize, const uint8_t *typen, int64_t typenSize) override;
    uint8_t setSharedDataReferenz(const TDorvGuid *projektGUID, const uint8_t *rolle,
        int64_t rolleSize, const uint8_t *tabelle, int64_t tabelleSize, int32_t datenSatzID,
        uint8_t fixiertesUeberschreiben, uint8_t eintragFixieren) override;
    uint8_t setSharedDataValue(const TDorvGuid *projektGUID, const uint8_t *rolle,
        int64_t rolleSize, const uint8_t *typ, int64_t typSize, const uint8_t *wert,
        int64_t wertSize, uint8_t fixiertesUeberschreiben, uint8_t eintragFixieren) override;
    int64_t getProjektDaten(const TDorvGuid *guid, uint8_t *erg, int64_t ergSize) override;
    uint8_t isProjektNameInOrdner(
        const uint8_t *name, int64_t nameSize, const TDorvGuid *parentGuid) override;
    int64_t getVorhandeneProjekteVonProdukt(const uint8_t *guidListe, int64_t guidListeSize,
        uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg, int64_t ergSize) override;
    int64_t getNeuerProjektName(
        const TDorvGuid *parentGuid, uint8_t *erg, int64_t ergSize) override;
    int64_t getKindElementeSortiert(const TDorvGuid *guid, uint8_t sortierung,
        uint8_t sortRichtgAuf, uint8_t *erg, int64_t ergSize) override;
    int64_t getKindElementeProdukt(const TDorvGuid *guid, uint8_t app, int32_t jahr,
        int32_t unterversion, int32_t typ, int32_t nutzer, int32_t elementID, uint8_t *erg,
        int64_t ergSize) override;
    int64_t neuenOrdnerAnlegen(const TDorvGuid *parentGUID, const uint8_t *name, int64_t nameSize,
        int32_t ersteller, uint8_t oderVorhandenenNutzen, uint8_t *erg, int64_t ergSize) override;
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
    int64_t ordnerKopieren(const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer,
        uint8_t rekursiv, uint8_t *erg, int64_t ergSize) override;
    int64_t ordnerKopierenErgebnis(uint8_t *erg, int64_t ergSize) override;
    void elementAnzeigen(const TDorvGuid *elementGuid) override;
    void schalteElementAnzeige(const TDorvGuid *elementGuid, uint8_t app, int32_t jahr,
        int32_t unterversion, uint8_t schalter) override;
    void alleOrdnerAnzeigen(uint8_t alle) override;
    int32_t projektAenderungAnzeigen(const TDorvGuid *projektGUID, int32_t nutzer) override;
    // Keeps the addresses of both buffers in its record, unlike the other slots, which keep
    // contents or presence.
    int64_t universalVariant(int32_t methodenID, uint8_t *paramBuffer, int64_t paramSize,
        uint8_t *ergBuffer, int64_t ergSize) override;
    void freeProduktDlls() override;
    IDorvDllInterface2015::ISprache *querySpracheInterface() override
    {
        // The library is its own language interface, so the returned pointer is valid only as long
        // as the library and must not be deleted by the caller.
        return offersLanguage ? this : nullptr;
    }
    // Recorded as slot 67 in calls, so its place among the other slots can be checked, and also
    // added to languages.
    void setzeSprache(int32_t sprachCode) override;

private:
    // Takes the record by value and moves it into the log; chained records arrive as a copy, the
    // one of universalVariant by move.
    void record(Call c) { calls.append(std::move(c)); }
    // Copies the slot's answer into erg and returns the number of bytes copied, or the
    // reportedSizes entry if there is one. With a null erg it returns the answer's full length.
    int64_t serve(int slot, uint8_t *erg, int64_t ergSize);
    // Returns a size without touching a buffer: the override for slot if set, else the length of
    // the answer stored under resultSlot.
    int64_t sizeFor(int slot, int resultSlot);
    int64_t scalar(int slot) const { return scalars.value(slot, 0); }
};

// Registers the fake as the process's register library until the guard ends; the guard
// also restores whatever was registered before.
class TFakeLibraryScope
{
public:
    // The guard shares ownership of the library with the test, which keeps its own pointer to
    // script answers and read calls.
    explicit TFakeLibraryScope(std::shared_ptr<TRecordingDorvLibrary> library);
    ~TFakeLibraryScope();

private:
    // What was registered before the guard began; empty if there was nothing, in which case the
    // destructor unregisters.
    TCreateDorvInstance FPrevious;
};

// Removes every register library for the guard's lifetime ("no library installed"); what
// the guarded code registers is removed again at its end.
class TNoLibraryScope
{
public:
    // Saves the current creator before removing it; the other way round there would be nothing
    // left to restore.
    TNoLibraryScope();
    ~TNoLibraryScope();

private:
    // Put back by the destructor, replacing whatever was registered during the guard's lifetime.
    TCreateDorvInstance FPrevious;
};

} // namespace registertest
