/*
 * Abstract boundary between the project register and its callers: there are only pure virtual
 * methods here, so behaviour comes entirely from the implementing class. Elements are addressed by
 * QUuid and products by TProgKey, lists come back in unique_ptr and small records by value. The
 * language switch sits in a second interface that does not derive from the first. An object may
 * therefore offer one without the other, and code holding an IDorvInterface2015 pointer has to ask
 * for the second with a cast.
 */
#pragma once

#include "sync/register/RegisterLists.h"
#include "sync/register/RegisterRecords.h"
#include "sync/register/ZokProducts.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <memory>

namespace db {
// A forward declaration is enough because init takes the configuration by reference; code that
// builds or reads one needs the full definition.
struct TDatabaseConfig;
}

namespace synchronisation {

// The project register as the rest of the library sees it: plain arguments, results the
// caller owns. Errors of the register itself are read with getLetzterFehler and
// getLetzteFehlerMeldung; broken answers raise EZokWrapperException.
class IDorvInterface2015
{
public:
    // Virtual so that deleting an implementation through this interface runs the destructor of the
    // derived class.
    virtual ~IDorvInterface2015() = default;

    virtual void init(const TProgKey &key, TDistribution distr, const QString &regEintragDaten,
        int64_t handle, const db::TDatabaseConfig &dbConfig)
        = 0;
    virtual void setzeMaximalesLogLevel() = 0;
    virtual void setzeProgrammAktivitaet(const TProgKey &key, bool status) = 0;
    virtual void ausloggen() = 0;
    virtual void zeigeMeldungen(bool schalter) = 0;
    virtual int32_t getAktuellsteVersion() = 0;
    // The caller takes ownership. A unique_ptr can be empty, so test it before use; the same goes
    // for the other list results below.
    virtual std::unique_ptr<TDllKeys> getAktuelleProgrammSchluessel() = 0;
    virtual int32_t getLetzterFehler() = 0;
    virtual QString getLetzteFehlerMeldung() = 0;
    virtual int32_t einloggen() = 0;
    virtual QString getLoginName(int32_t loginID) = 0;
    virtual int32_t getLoginID() = 0;
    virtual void passwortAendern() = 0;
    virtual QString getProduktProgrammPfad(const TProgKey &key) = 0;
    // A concrete class has to override both overloads; with only one of them it stays abstract.
    virtual QString getProduktProgrammPfad(const TProgKey &key, TDistribution distr) = 0;
    virtual QString getProduktProgrammDateiName(const TProgKey &key) = 0;
    virtual std::unique_ptr<TProjektListe2015> getVerzeichnisStruktur(
        TSortierung sortierung, bool sortierungAufsteigend)
        = 0;
    virtual std::unique_ptr<TProgrammVerzeichnisStrukturen2015> getVerzeichnisStrukturProdukte(
        int32_t nutzer)
        = 0;
    virtual std::unique_ptr<TProgrammVerzeichnisStrukturen2015> getAlleProjekteVonProdukten() = 0;
    virtual std::unique_ptr<TGUIDListe> getNachfolgendeProjekteGUIDs(const QUuid &ordnerGUID) = 0;
    virtual bool hasRechtAnAllenStdZet(const TDllKeys &keys, int32_t nutzer) = 0;
    virtual TPersonSharedData getAdressDBReferenz(int32_t vorauswahl) = 0;
    virtual void bereinigeProjektbaum() = 0;
    virtual TReferenzSharedData getSharedDataReferenz(
        const QUuid &projektGUID, const QString &rolle)
        = 0;
    virtual TPersonSharedData getSharedDataPerson(const QUuid &projektGUID, const QString &rolle)
        = 0;
    virtual TWertSharedData getSharedDataValue(
        const QUuid &projektGUID, const QString &rolle, const QString &typ)
        = 0;
    virtual bool hasSharedDataValues(
        const QUuid &projektGUID, const QString &rolle, const QStringList &typen)
        = 0;
    // The two flags at the end are plain bools next to each other: the first concerns overwriting
    // a fixed entry, the second fixing this one. Swapped arguments still compile, so check the
    // order at each call.
    virtual bool setSharedDataReferenz(const QUuid &projektGUID, const QString &rolle,
        const QString &tabelle, int32_t datenSatzID, bool fixiertesUeberschreiben,
        bool eintragFixieren)
        = 0;
    virtual bool setSharedDataValue(const QUuid &projektGUID, const QString &rolle,
        const QString &typ, const QString &wert, bool fixiertesUeberschreiben, bool eintragFixieren)
        = 0;
    virtual TListenElement2015 getProjektDaten(const QUuid &guid) = 0;
    virtual bool isProjektNameInOrdner(const QString &name, const QUuid &parentGuid) = 0;
    // The list passed in is const and stays as it is; the answer is a separate list that belongs
    // to the caller.
    virtual std::unique_ptr<TGUIDListe> getVorhandeneProjekteVonProdukt(
        const TGUIDListe &guidListe, const TProgKey &key)
        = 0;
    virtual QString getNeuerProjektName(const QUuid &parentGuid) = 0;
    virtual std::unique_ptr<TProjektListe2015> getKindElemente(
        const QUuid &guid, TSortierung sortierung, bool sortRichtgAuf)
        = 0;
    // This overload is told apart from the previous one by its second argument, a product key
    // instead of a sort order. It takes no sort order, so callers that depend on one need the
    // other overload.
    virtual std::unique_ptr<TProjektListe2015> getKindElemente(
        const QUuid &guid, const TProgKey &key, int32_t typ, int32_t nutzer, int32_t elementID)
        = 0;
    // The answer is a record without an error code. With oderVorhandenenNutzen set, a returned
    // GUID does not prove that a new folder was made.
    virtual TErstelltesElement neuenOrdnerAnlegen(
        const QUuid &parentGUID, const QString &name, int32_t ersteller, bool oderVorhandenenNutzen)
        = 0;
    virtual TErstelltesElement neuesProjektAnlegen(const QUuid &parentGUID, const QString &name,
        int32_t ersteller, bool oderVorhandenesNutzen, const QString &projektNummer)
        = 0;
    virtual TErstelltesElement projektUmbenennen(
        const QUuid &guid, const QString &neuerName, const QString &projektNummer, int32_t nutzer)
        = 0;
    virtual TErstelltesElement ordnerUmbenennen(
        const QUuid &guid, const QString &neuerName, int32_t nutzer)
        = 0;
    virtual TErstelltesElement elementUmbenennen(
        const QUuid &guid, const QString &neuerName, const QString &projektNummer, int32_t nutzer)
        = 0;
    // Unlike the create and rename calls, the deletes answer with a bare number, which is the only
    // direct sign of the outcome.
    virtual int32_t projektLoeschen(const QUuid &guid, int32_t nutzer, bool nurFallsLeer) = 0;
    virtual int32_t produktProjektLoeschen(const QUuid &guid, int32_t nutzer, const TProgKey &key)
        = 0;
    virtual int32_t ordnerLoeschen(const QUuid &guid, int32_t nutzer, bool nurFallsLeer) = 0;
    virtual int32_t multiAuswahlLoeschen(const TGUIDListe &guids, int32_t nutzer, bool nurFallsLeer)
        = 0;
    // Element and target are both QUuid, so the compiler cannot notice swapped arguments: the
    // element comes first, then the target. The same order holds for the other move and copy
    // calls.
    virtual int32_t projektVerschieben(
        const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer)
        = 0;
    virtual int32_t produktProjektVerschieben(
        const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer, const TProgKey &key)
        = 0;
    virtual int32_t ordnerVerschieben(
        const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer)
        = 0;
    virtual TErstelltesElement projektKopieren(
        const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer)
        = 0;
    // Answers a number where projektKopieren answers a record, so the GUID of the copy does not
    // come back from this call.
    virtual int32_t produktProjektKopieren(
        const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer, const TProgKey &key)
        = 0;
    virtual TErstelltesElement ordnerKopieren(
        const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer, bool rekursiv)
        = 0;
    virtual void elementAnzeigen(const QUuid &elementGuid) = 0;
    virtual void schalteElementAnzeige(const QUuid &elementGuid, const TProgKey &key, bool schalter)
        = 0;
    virtual void alleOrdnerAnzeigen(bool alle) = 0;
    virtual int32_t projektAenderungAnzeigen(const QUuid &projektGUID, int32_t nutzer) = 0;
    // Both buffers are raw memory with their lengths passed beside them. The caller provides them,
    // and each size has to match what was really allocated, since nothing in the signature can
    // check it.
    virtual int64_t universalVariant(int32_t methodenID, uint8_t *paramBuffer, int64_t paramSize,
        uint8_t *ergBuffer, int64_t ergSize)
        = 0;
    virtual void freeProduktDlls() = 0;
};

// The language switch of the register.
class IDorvInterface2015V2
{
public:
    // Needs its own virtual destructor because this interface shares no base class with
    // IDorvInterface2015.
    virtual ~IDorvInterface2015V2() = default;
    // "EN" (1033) or "DE" (1031), without regard to case; anything else raises code 1281.
    virtual void setzeSprache(const QString &sprachKuerzel) = 0;
    // 0 does nothing; raises code 1292 when the register has no language switch.
    virtual void setzeSprache(int32_t sprachCode) = 0;
};

} // namespace synchronisation
