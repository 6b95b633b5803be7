#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>

namespace synchronisation {

// The project register library's object, operation by operation in the library's slot order
// (slots 3 to 66). Conventions at this boundary: a GUID by pointer, a product key as three
// arguments (app as a byte, year, sub-version), Booleans and the sort and distribution
// enumerations as one byte, texts and structured values as a buffer and its size written with
// TWrapper, sizes as 64 bits.
//
// Result protocol A: called with a null result buffer and size 0 the operation returns the
// bytes its result needs; called again with every argument and a buffer of that size it fills
// the buffer and returns the bytes it wrote. Protocol B: the operation returns the size and
// keeps its answer; its result slot fills the buffer and returns the bytes written.
using TDorvGuid = QUuid;

class IDorvDllInterface2015
{
public:
    virtual ~IDorvDllInterface2015() = default;

    /* 3 */ virtual void init(uint8_t app, int32_t jahr, int32_t unterversion, uint8_t distr,
        const uint8_t *regEintragDaten, int64_t regEintragDatenSize, int64_t handle,
        const uint8_t *dbConfig, int64_t dbConfigSize)
        = 0;
    /* 4 */ virtual void setzeMaximalesLogLevel() = 0;
    /* 5 */ virtual void setzeProgrammAktivitaet(
        uint8_t app, int32_t jahr, int32_t unterversion, uint8_t status)
        = 0;
    /* 6 */ virtual void ausloggen() = 0;
    /* 7 */ virtual void zeigeMeldungen(uint8_t schalter) = 0;
    /* 8 */ virtual int32_t getAktuellsteVersion() = 0;
    /* 9 */ virtual int64_t getAktuelleProgrammSchluessel(uint8_t *erg, int64_t ergSize) = 0;
    /* 10 */ virtual int32_t getLetzterFehler() = 0;
    /* 11 */ virtual int64_t getLetzteFehlerMeldung(uint8_t *erg, int64_t ergSize) = 0;
    /* 12 */ virtual int32_t einloggen() = 0;
    /* 13 */ virtual int64_t getLoginName(int32_t loginID, uint8_t *erg, int64_t ergSize) = 0;
    /* 14 */ virtual int32_t getLoginID() = 0;
    /* 15 */ virtual void passwortAendern() = 0;
    /* 16 */ virtual int64_t getProduktProgrammPfad(
        uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 17 */ virtual int64_t getProduktProgrammPfadDistr(uint8_t app, int32_t jahr,
        int32_t unterversion, uint8_t distr, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 18 */ virtual int64_t getProduktProgrammDateiName(
        uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 19 */ virtual int64_t getVerzeichnisStruktur(
        uint8_t sortierung, uint8_t sortierungAufsteigend, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 20 */ virtual int64_t getVerzeichnisStrukturProdukte(
        int32_t nutzer, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 21 */ virtual int64_t getAlleProjekteVonProdukten(uint8_t *erg, int64_t ergSize) = 0;
    /* 22 */ virtual int64_t getNachfolgendeProjekteGUIDs(
        const TDorvGuid *ordnerGUID, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 23 */ virtual uint8_t hasRechtAnAllenStdZet(
        const uint8_t *keys, int64_t keysSize, int32_t nutzer)
        = 0;
    /* 24 */ virtual int64_t getAdressDBReferenz(int32_t vorauswahl, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 25 */ virtual int64_t getAdressDBReferenzErgebnis(uint8_t *erg, int64_t ergSize) = 0;
    /* 26 */ virtual void bereinigeProjektbaum() = 0;
    /* 27 */ virtual int64_t getSharedDataReferenz(const TDorvGuid *projektGUID,
        const uint8_t *rolle, int64_t rolleSize, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 28 */ virtual int64_t getSharedDataPerson(const TDorvGuid *projektGUID, const uint8_t *rolle,
        int64_t rolleSize, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 29 */ virtual int64_t getSharedDataValue(const TDorvGuid *projektGUID, const uint8_t *rolle,
        int64_t rolleSize, const uint8_t *typ, int64_t typSize, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 30 */ virtual uint8_t hasSharedDataValues(const TDorvGuid *projektGUID, const uint8_t *rolle,
        int64_t rolleSize, const uint8_t *typen, int64_t typenSize)
        = 0;
    /* 31 */ virtual uint8_t setSharedDataReferenz(const TDorvGuid *projektGUID,
        const uint8_t *rolle, int64_t rolleSize, const uint8_t *tabelle, int64_t tabelleSize,
        int32_t datenSatzID, uint8_t fixiertesUeberschreiben, uint8_t eintragFixieren)
        = 0;
    /* 32 */ virtual uint8_t setSharedDataValue(const TDorvGuid *projektGUID, const uint8_t *rolle,
        int64_t rolleSize, const uint8_t *typ, int64_t typSize, const uint8_t *wert,
        int64_t wertSize, uint8_t fixiertesUeberschreiben, uint8_t eintragFixieren)
        = 0;
    /* 33 */ virtual int64_t getProjektDaten(const TDorvGuid *guid, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 34 */ virtual uint8_t isProjektNameInOrdner(
        const uint8_t *name, int64_t nameSize, const TDorvGuid *parentGuid)
        = 0;
    /* 35 */ virtual int64_t getVorhandeneProjekteVonProdukt(const uint8_t *guidListe,
        int64_t guidListeSize, uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg,
        int64_t ergSize)
        = 0;
    /* 36 */ virtual int64_t getNeuerProjektName(
        const TDorvGuid *parentGuid, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 37 */ virtual int64_t getKindElementeSortiert(const TDorvGuid *guid, uint8_t sortierung,
        uint8_t sortRichtgAuf, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 38 */ virtual int64_t getKindElementeProdukt(const TDorvGuid *guid, uint8_t app,
        int32_t jahr, int32_t unterversion, int32_t typ, int32_t nutzer, int32_t elementID,
        uint8_t *erg, int64_t ergSize)
        = 0;
    /* 39 */ virtual int64_t neuenOrdnerAnlegen(const TDorvGuid *parentGUID, const uint8_t *name,
        int64_t nameSize, int32_t ersteller, uint8_t oderVorhandenenNutzen, uint8_t *erg,
        int64_t ergSize)
        = 0;
    /* 40 */ virtual int64_t neuenOrdnerAnlegenErgebnis(uint8_t *erg, int64_t ergSize) = 0;
    /* 41 */ virtual int64_t neuesProjektAnlegen(const TDorvGuid *parentGUID, const uint8_t *name,
        int64_t nameSize, int32_t ersteller, uint8_t oderVorhandenesNutzen,
        const uint8_t *projektNummer, int64_t projektNummerSize, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 42 */ virtual int64_t neuesProjektAnlegenErgebnis(uint8_t *erg, int64_t ergSize) = 0;
    /* 43 */ virtual int64_t projektUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
        int64_t neuerNameSize, const uint8_t *projektNummer, int64_t projektNummerSize,
        int32_t nutzer, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 44 */ virtual int64_t projektUmbenennenErgebnis(uint8_t *erg, int64_t ergSize) = 0;
    /* 45 */ virtual int64_t ordnerUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
        int64_t neuerNameSize, int32_t nutzer, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 46 */ virtual int64_t ordnerUmbenennenErgebnis(uint8_t *erg, int64_t ergSize) = 0;
    /* 47 */ virtual int64_t elementUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
        int64_t neuerNameSize, const uint8_t *projektNummer, int64_t projektNummerSize,
        int32_t nutzer, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 48 */ virtual int64_t elementUmbenennenErgebnis(uint8_t *erg, int64_t ergSize) = 0;
    /* 49 */ virtual int32_t projektLoeschen(
        const TDorvGuid *guid, int32_t nutzer, uint8_t nurFallsLeer)
        = 0;
    /* 50 */ virtual int32_t produktProjektLoeschen(
        const TDorvGuid *guid, int32_t nutzer, uint8_t app, int32_t jahr, int32_t unterversion)
        = 0;
    /* 51 */ virtual int32_t ordnerLoeschen(
        const TDorvGuid *guid, int32_t nutzer, uint8_t nurFallsLeer)
        = 0;
    /* 52 */ virtual int32_t multiAuswahlLoeschen(
        const uint8_t *guids, int64_t guidsSize, int32_t nutzer, uint8_t nurFallsLeer)
        = 0;
    /* 53 */ virtual int32_t projektVerschieben(
        const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer)
        = 0;
    /* 54 */ virtual int32_t produktProjektVerschieben(const TDorvGuid *elementGUID,
        const TDorvGuid *zielGUID, int32_t nutzer, uint8_t app, int32_t jahr, int32_t unterversion)
        = 0;
    /* 55 */ virtual int32_t ordnerVerschieben(
        const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer)
        = 0;
    /* 56 */ virtual int64_t projektKopieren(const TDorvGuid *elementGUID,
        const TDorvGuid *zielGUID, int32_t nutzer, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 57 */ virtual int64_t projektKopierenErgebnis(uint8_t *erg, int64_t ergSize) = 0;
    /* 58 */ virtual int32_t produktProjektKopieren(const TDorvGuid *elementGUID,
        const TDorvGuid *zielGUID, int32_t nutzer, uint8_t app, int32_t jahr, int32_t unterversion)
        = 0;
    /* 59 */ virtual int64_t ordnerKopieren(const TDorvGuid *elementGUID, const TDorvGuid *zielGUID,
        int32_t nutzer, uint8_t rekursiv, uint8_t *erg, int64_t ergSize)
        = 0;
    /* 60 */ virtual int64_t ordnerKopierenErgebnis(uint8_t *erg, int64_t ergSize) = 0;
    /* 61 */ virtual void elementAnzeigen(const TDorvGuid *elementGuid) = 0;
    /* 62 */ virtual void schalteElementAnzeige(const TDorvGuid *elementGuid, uint8_t app,
        int32_t jahr, int32_t unterversion, uint8_t schalter)
        = 0;
    /* 63 */ virtual void alleOrdnerAnzeigen(uint8_t alle) = 0;
    /* 64 */ virtual int32_t projektAenderungAnzeigen(const TDorvGuid *projektGUID, int32_t nutzer)
        = 0;
    /* 65 */ virtual int64_t universalVariant(int32_t methodenID, uint8_t *paramBuffer,
        int64_t paramSize, uint8_t *ergBuffer, int64_t ergSize)
        = 0;
    /* 66 */ virtual void freeProduktDlls() = 0;

    // The library's second interface, which adds the language switch; null when the object
    // does not offer it.
    class ISprache
    {
    public:
        virtual ~ISprache() = default;
        /* 67 */ virtual void setzeSprache(int32_t sprachCode) = 0;
    };
    virtual ISprache *querySpracheInterface() { return nullptr; }
};

// The procedure a register library exports under "createDorvInstance2015": it hands out the
// library object.
using TCreateDorvInstance = std::function<void(std::shared_ptr<IDorvDllInterface2015> &)>;

// What stands for the loaded register library: its exports by name. The process has one
// such module; the built-in register and test fakes register their creator in it.
class TDorvModule
{
public:
    static TDorvModule &Instance();

    void RegisterExport(const QString &name, TCreateDorvInstance proc);
    void UnregisterExport(const QString &name);
    // The export, or an empty function when the module has none of that name.
    TCreateDorvInstance FindExport(const QString &name) const;
};

extern const QString DorvCreateExportName; // "createDorvInstance2015"
extern const QString DorvLibraryName; // "dorv.dll"

} // namespace synchronisation
